// Internal to the converters: one decoded record as a host has read it through
// the library's exports. The converters write open formats from this alone, so
// they know nothing of the record's bytes or of the item codes behind a field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "format/leads.h"
#include "format/samples.h"
#include "format/scale.h"

namespace ecgplug::convert {

// What a decode delivers.
using format::kLeadCount;
using format::kSampleRate;
inline constexpr int kRhythmSamples = format::kFullRateSamples;        // per lead
inline constexpr int kReferenceSamples = format::kFullRateBeatSamples;  // per lead

// Decoded units and microvolts, as encode, decode and plot use them.
using format::kReferenceMicrovoltsPerUnit;
using format::kRhythmMicrovoltsPerUnit;

// Leads in the usual reading order. Every output uses this order.
inline constexpr const auto& kLeadNames = format::kReadingOrderLeadNames;

using Leads = std::array<std::vector<std::int16_t>, kLeadCount>;  // by kLeadNames

struct Beat {
    int sample = 0;           // full-rate sample of the beat, from the record's start
    bool dominant = false;    // of the shape the record's reference beat shows
};

struct StartTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
};

// One field as the host read it: `item` is {"name", "form", "value", ...}
// exactly as `ecgplug info --json` shows it; `display` its value as one line.
struct FieldValue {
    std::uint16_t code = 0;
    std::string name;
    nlohmann::json item;
    std::string display;
};

// Record facts that are not fields: how the file and its checksum look.
struct RecordFacts {
    std::int64_t fileBytes = 0;
    bool valid = false;
    std::string layout;
    std::optional<std::uint16_t> totalLength;
    bool truncated = false;
    std::optional<std::uint16_t> storedChecksum;
    std::optional<std::uint16_t> recomputedChecksum;
    std::vector<std::string> warnings;  // what the host found doubtful (a checksum that differs)
};

// What the patient and recording headers of EDF+ ask for; empty when unknown.
struct Identity {
    std::string patientCode;
    std::string patientName;
    std::string pseudonym;  // de-identified: the patient's keyed pseudonym (the record's id), for formats that link records
    std::optional<StartTime> start;  // only a real calendar date and time
};

struct RecordContent {
    std::string source;   // the input file, as named (de-identified: its file name alone)
    std::string digest;   // SHA-256 of the record bytes as converted (32 bytes): what identifiers derive from
    // The host de-identified the record before reading it: every field, the
    // identity and the source are de-identified values already. A format with
    // a mark for this (DICOM's Patient Identity Removed) sets it.
    bool deidentified = false;
    RecordFacts facts;
    Leads rhythm;         // kRhythmSamples per lead
    Leads reference;      // kReferenceSamples per lead
    std::vector<Beat> beats;
    Identity identity;
    std::vector<FieldValue> fields;        // in catalogue order
    std::vector<std::uint16_t> unanswered; // codes the record did not answer
};

}  // namespace ecgplug::convert
