// Internal to the writer: a 12-lead CSV in microvolts (a header line of lead
// names, then one row per sample) read into the eight stored leads. The
// columns I, II and V1 to V6 are found by name; III, aVR, aVL and aVF are not
// stored (the decoder derives them from I and II) but, when all four are there,
// read too, so that I and II can be chosen for them.
#pragma once

#include <cstddef>

#include "wave_encoder.h"
#include "writer_error.h"

namespace ecgplug::writer {

struct CsvResult {
    WriterError error;   // BadSignal: a lead missing, more than 32 columns, a cell that is no
                         // number, a row of another width, or other than 5000 rows
    int rows;            // data rows read
    int line;            // for BadSignal: the line (1-based) at fault, 0 when none
};

CsvResult parseEcgCsv(const char* text, std::size_t length, StoredLeads& leads);

}  // namespace ecgplug::writer
