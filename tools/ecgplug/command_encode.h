// ecgplug encode: records from 12-lead CSV, WFDB, DICOM waveform and HL7 aECG
// files, one file or folders at a time. Its options, as command_line.cpp fills
// them in, and the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/encode_jobs.h"

namespace ecgcli {

struct EncodeOptions {
    std::vector<std::string> inputs;
    std::string output;                 // the record; a folder for many inputs, a folder, or an existing folder
    std::string layout = "compact";
    std::vector<std::string> sets;
    std::string units;                  // uV, mV or V; empty: microvolts, refusing what looks like millivolts
    std::optional<double> fs;           // samples per second of the input
    double start = 0.0;                 // seconds: where the 10 s window of a longer input begins
    bool force = false;                 // replace a read-only output; in a batch, encode again what is up to date
    int quality = 0;                    // 1 to 100; 0: the encoder's default
    std::optional<int> effort;          // 0 (fastest) to 8 (smallest records); none: the encoder's default
    std::optional<double> maxError;     // microvolts: the lowest quality whose worst decoded error is within it
    unsigned jobs = 0;                  // a batch: files at once, 0 for one per core
    std::string report;                 // a batch: empty for OUTDIR/encode-report.csv
    bool quiet = false;
    bool progress = true;
    bool forceProgress = false;  // also when standard error is not a terminal
    std::optional<std::string> deidKey;  // a key file: de-identify each record before it is saved
    std::vector<std::string> deidKeep;   // texts kept
    std::string deidLog;                 // empty: deid-log.jsonl beside the record, or in OUTDIR
};

int runEncode(const EncodeOptions& options);

// The batch run (command_encode_batch.cpp): every input into the folder
// `options.output`, bad ones reported and passed over; the worst exit code.
int runEncodeBatch(const EncodeOptions& options, const ecgplug::host::EncodeRequest& request);

// Where a de-identified encode appends its audit lines.
std::string encodeDeidLog(const EncodeOptions& options, bool batch);

}  // namespace ecgcli
