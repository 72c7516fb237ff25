// Test support: waveform sections (block 3) with a valid structure and
// pseudo-random code bytes, so that every decode stage runs on them. The same seed
// always gives the same section.
#pragma once

#include <cstdint>

#include "record_builder.h"

namespace ecgtest {

struct RandomSectionSpec {
    std::uint32_t seed = 1;
    int longGroups = 0;             // 0 to 4 long header groups
    bool group5 = false;            // the short group behind the long groups
    int beats = 8;                  // beat-table entries (at most 255 for a decode)
    int marks = 3;                  // mark-table entries (at most 511 for a decode)
    int referenceCodeBytes = 600;   // code bytes of the reference stream
    int leadCodeBytes = 400;        // code bytes of each lead stream
};

// Beats lie at increasing half-rate positions below 2500, with pseudo-random
// kinds and phases; the code bytes are pseudo-random too.
Bytes buildRandomSection(const RandomSectionSpec& spec);

}  // namespace ecgtest
