// What an encoder accepts, from whatever a caller read: samples per lead, the
// leads' names, the sampling rate, the units and a window start. The answer is
// the 10 s, 500 Hz microvolt signal of the eight stored leads, with warnings, or
// a refusal that says what is wrong and where. The tool's `encode` and the
// Python binding both go through prepareSignal, so that a record is never made
// from input it cannot hold faithfully.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "format/leads.h"
#include "writer/wave_encoder.h"

namespace ecgplug::writer {

enum class SignalUnits {
    Detect,       // microvolts, but refuse a signal that looks like millivolts
    Microvolts,
    Millivolts,
    Volts,
};

// What a source says about its recording besides the samples. The id, name and
// date have fields of their own in a record; every other fact goes to its
// variable text as "Label: value".
struct SourceFields {
    std::string id;                  // the patient's or subject's id, or the record's name
    std::string name;                // the patient's or subject's name
    std::string dateTime;            // when recorded: "YYYY-MM-DDTHH:MM[:SS]", empty when unknown
    std::vector<std::string> notes;  // "Label: value", in the source's order
};

struct SignalInput {
    std::vector<std::vector<double>> leads;  // samples per lead, all of one length
    std::vector<std::string> leadNames;      // one per lead; matched without regard to case
    double samplesPerSecond = 500.0;         // other rates are resampled to 500 Hz
    SignalUnits units = SignalUnits::Detect;
    double startSeconds = 0.0;               // where the 10 s window begins in a longer signal
    std::string sourceName;                  // starts every message, e.g. the file's name
    int firstRow = 1;                        // the row that sample 0 came from, for messages
    std::string rowWord = "row";             // what messages call a row: "row", "sample"
    SourceFields fields;                     // what the source says about the recording
};

// Why a signal was refused, for callers that say how to mend it.
enum class SignalRefusal {
    None,
    Leads,         // a lead missing or twice, leads of different lengths, a name short
    NotFinite,     // a nan or inf sample
    Rate,          // not a sampling rate an ECG is recorded at
    TooShort,      // less than 10 s at the given rate
    Window,        // the window start is no time, or the window runs past the end
    LooksLikeMillivolts,
    MostlyClipped,
    Resampler,     // libsoxr failed
};

struct PreparedSignal {
    std::unique_ptr<StoredLeads> leads;      // null when refused
    SignalRefusal reason = SignalRefusal::None;
    std::string refusal;                     // "SOURCE: reason" when refused
    std::vector<std::string> warnings;       // "SOURCE: warning: ..." lines, in order
    int clippedSamples[kStoredLeadCount] = {};  // per stored lead, stream order
};

PreparedSignal prepareSignal(const SignalInput& input);

// Units from a word: "uV" (or "µV"), "mV", "V"; false for anything else.
bool signalUnitsFromText(const std::string& text, SignalUnits& units);

// The stored leads' names in stream order: I, II, V1 to V6.
using format::kStoredLeadNames;

}  // namespace ecgplug::writer
