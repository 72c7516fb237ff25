// Records made from signals: a 12-lead CSV, WFDB record, DICOM waveform or HL7
// aECG read into what the encoder's input rules take, those rules applied
// (rate, units, the 10 s window), the leads encoded and written as the bytes of a whole record. The
// tool's `encode` and Python's ecgplug.encode both make records through here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/fault.h"
#include "writer/input/signal_input.h"
#include "writer/wave_encoder.h"

namespace ecgplug::host {

using SignalInput = writer::SignalInput;
using SignalRefusal = writer::SignalRefusal;
using SignalUnits = writer::SignalUnits;

inline constexpr int kStoredLeadCount = writer::kStoredLeadCount;
inline constexpr int kLowestQuality = writer::kMinQuality;
inline constexpr int kHighestQuality = writer::kMaxQuality;
inline constexpr int kLeastEffort = writer::kLeastEffort;
inline constexpr int kMostEffort = writer::kMostEffort;

// The stored leads' names in stream order: I, II, V1 to V6.
const char* storedLeadName(int lead);

// Units from a word: "uV" (or "µV"), "mV", "V"; false for anything else.
bool unitsFromText(const std::string& text, SignalUnits& units);

// True for a path that names a WFDB record (its .hea, .dat or .mat file).
bool isWfdbInput(const std::string& path);

// The files a signal is read from: a WFDB record's header and signal files, or
// the one file.
std::vector<std::string> signalInputFiles(const std::string& path);

// Reads a 12-lead CSV ("-": standard input), a WFDB record, a DICOM waveform or
// an HL7 aECG file (told apart by their content) into `input`, with what the
// source says about the recording in `input.fields`.
// False with `error` (one phrase) and `fault` (file: cannot be read; record: not
// a signal the encoder takes).
bool readSignalFile(const std::string& path, SignalInput& input, std::string& error, Fault& fault);

struct EncodeSettings {
    int quality = 0;                  // 1 to 100; 0: the encoder's default
    std::optional<int> effort;        // 0 (fastest) to 8 (smallest records); none: the encoder's default
    std::optional<double> maxError;   // microvolts: the lowest quality whose worst error is within it
    bool extendedLayout = false;      // the Extended layout instead of Compact
};

struct EncodedRecord {
    std::vector<std::uint8_t> bytes;   // the whole record; empty on failure
    Fault fault = Fault::none;
    std::string problem;               // why not, in one phrase
    SignalRefusal refusal = SignalRefusal::None;  // when the input rules refused the signal
    std::vector<std::string> warnings;            // what the input rules changed, one line each
    std::array<int, kStoredLeadCount> inputClipped{};  // per stored lead: samples the input rules clipped
    std::array<int, kStoredLeadCount> codeClipped{};   // per stored lead: samples beyond the record's range
    int beatCount = 0;
    int dominantBeats = 0;             // beats whose reference beat is re-inserted
    int quality = 0;                   // with maxError: the quality it was made at
    double worstMicrovolts = 0.0;      // with maxError: the record's worst decoded error
};

// Applies the input rules to `input` and encodes it. Runs without touching any
// shared state: callers may encode on several threads (Python releases the GIL).
EncodedRecord encodeSignal(const SignalInput& input, const EncodeSettings& settings);

}  // namespace ecgplug::host
