// ecgplug convert: records to open formats, folder trees at a time.
// Its options, as command_line.cpp fills them in, and the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ecgcli {

struct ConvertOptions {
    std::vector<std::string> paths;
    std::string outputFolder;
    std::string format = "wfdb";
    std::string report;        // empty: OUTDIR/convert-report.csv
    std::string inputName;     // the outputs' name for standard input (-), which has none
    unsigned jobs = 0;         // 0: one per core
    bool everyFile = false;
    bool referenceRecord = false;
    bool force = false;        // convert again even when the outputs are up to date
    bool quiet = false;
    bool progress = true;
    std::optional<std::string> deidKey;  // a key file: de-identify before writing
    std::vector<std::string> deidKeep;  // texts kept
    std::string deidLog;                // empty: OUTDIR/deid-log.jsonl
    bool forceProgress = false;  // also when standard error is not a terminal
};

// Converts every file, bad ones reported and passed over; the worst exit code.
int runConvert(const ConvertOptions& options);

}  // namespace ecgcli
