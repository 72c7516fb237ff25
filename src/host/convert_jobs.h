// A conversion run as jobs: which record file goes where, which jobs must not
// run (their outputs would replace an input or another job's outputs), and one
// job done. The tool's `convert` and Python's batch conversion (one process or a
// cluster) plan and convert through these, so that both make the same files and
// the same report for the same inputs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/convert_output.h"
#include "host/convert_report.h"
#include "host/fault.h"
#include "host/file_walk.h"
#include "host/host_record.h"

namespace ecgplug::host {

struct ConvertJob {
    std::string input;
    std::filesystem::path folder;  // where its outputs go
    std::string stem;              // their name without extension
    std::string refusal;           // set when the job must not run: why (a walk problem, a clash)
};

struct ConvertOutcome {
    ConvertStatus status = ConvertStatus::Failed;
    std::string reason;  // why it failed; for a converted record its warnings, if any
    Fault fault = Fault::none;
    // Set when the jobs after this one would fail the same way (the disk is
    // full, the quota or the memory ran out): a run had better stop.
    bool stopsRun = false;
    nlohmann::json audit;  // the audit log's line for a de-identified conversion; null otherwise
};

inline ConvertOutcome outcomeOf(ConvertStatus status, std::string reason = "", Fault fault = Fault::none) {
    ConvertOutcome outcome;
    outcome.status = status;
    outcome.reason = std::move(reason);
    outcome.fault = fault;
    return outcome;
}

// "wfdb", "edf", "csv", "json", "dicom" or "aecg"; nothing for any other name.
std::optional<ConvertFormat> convertFormatNamed(std::string_view name);
const char* convertFormatName(ConvertFormat format);

// One job per record file of `paths` (files named as they are, folders walked
// for *.rec, or every file with `everyFile`). Files named as they are go to
// `outputFolder` itself; a folder's files keep their place under it, relative to
// the folder. A walk passes over an output folder inside the folder walked, where
// an earlier run's outputs lie. What the walk could not reach comes as a job with
// a refusal, in its place.
std::vector<ConvertJob> listConvertJobs(const std::vector<std::string>& paths, const std::string& outputFolder,
                                        bool everyFile);

// The same, a folder's files chosen by `wanted` (the signal files `encode` takes).
std::vector<ConvertJob> listConvertJobs(const std::vector<std::string>& paths, const std::string& outputFolder,
                                        const WantedFile& wanted);

// Refuses jobs whose outputs would replace an input (by its name or another name
// of it: a link), `report`, or the outputs of an earlier job (two inputs that
// differ only in their extension, say).
void refuseClashes(std::vector<ConvertJob>& jobs, const OutputSettings& settings,
                   const std::filesystem::path& report);

// The same for jobs whose outputs `outputsOf(stem)` names.
using OutputNames = std::function<std::vector<std::string>(const std::string& stem)>;
void refuseClashes(std::vector<ConvertJob>& jobs, const OutputNames& outputsOf, const std::filesystem::path& report);

// The job that `report` would replace (by its name or another name of it), or null.
const ConvertJob* inputNamedByReport(const std::vector<ConvertJob>& jobs, const std::filesystem::path& report);

// Converts one job: up to date (unless `force`), converted, or failed with why.
// A damaged record is converted, its warnings in the reason. The outputs carry
// the modification time of the input as it was read; an input that changed
// while it was converted is converted again, once. Out of memory is a failure
// that stops the run, not an exception.
ConvertOutcome convertOne(const ConvertJob& job, const OutputSettings& settings, bool force, HostRecord& record);

}  // namespace ecgplug::host
