// ecgplug deid: record files de-identified into a folder or in place, with an
// audit log; and the check of such a log. Its options, as command_line.cpp
// fills them in, and the runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/deid_policy.h"

namespace ecgcli {

struct DeidOptions {
    std::vector<std::string> paths;
    std::string keyFile;
    std::string outputFolder;        // empty with --in-place
    bool inPlace = false;
    std::vector<std::string> keep;   // texts kept, by code or name
    std::string log;                 // empty: OUTDIR/deid-log.jsonl
    std::string verify;              // a log to check instead
    bool everyFile = false;
    bool noBackup = false;
    bool force = false;
    bool quiet = false;
};

int runDeid(const DeidOptions& options);

// The key and the kept texts, or nothing with the reason already reported
// (and `exitCode` set). Shared with `convert --deid`.
std::optional<ecgplug::host::DeidSettings> deidSettingsFrom(const std::string& keyFile,
                                                            const std::vector<std::string>& keep, int& exitCode);

}  // namespace ecgcli
