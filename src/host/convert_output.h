// The files `convert` makes for one record: their names, whether they are
// already there and up to date, and writing them so that each appears whole or
// not at all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "convert/record_content.h"
#include "host/deid_policy.h"

namespace ecgplug::host {

enum class ConvertFormat { Wfdb, Edf, Csv, Json, Dicom, Aecg };

struct OutputSettings {
    ConvertFormat format = ConvertFormat::Wfdb;
    bool referenceRecord = false;  // WFDB: the reference beats as a second record
    mode_t fileMode = 0666;        // permissions of every file made, less the umask
    // When set, each record is de-identified before any output is written, and
    // every conversion runs again (an earlier output may hold what is removed now).
    const DeidSettings* deid = nullptr;
};

// Names of the files for a record whose outputs are called `stem`, in the order
// they are written; the one a reader opens first comes last.
std::vector<std::string> outputNames(const std::string& stem, const OutputSettings& settings);

// Every output exists as a regular file whose modification time is the
// input's: the time convertOne gives the outputs of the version it converted.
bool outputsUpToDate(const std::filesystem::path& input, const std::filesystem::path& folder,
                     const std::vector<std::string>& names);

// Writes the outputs into `folder` (made when missing). Each goes to a hidden
// temporary file first, renamed over its name when whole. On failure errno
// says why, when the system said (ENOSPC, say).
bool writeOutputs(const ecgplug::convert::RecordContent& content, const std::filesystem::path& folder,
                  const std::string& stem, const OutputSettings& settings, std::string& error);

// Removes the hidden temporary files (".NAME.part-HOST-PID-N") in `folder` that
// a run on this machine left when it was killed: those whose process is gone.
// The number removed.
std::size_t removeDeadPartFiles(const std::filesystem::path& folder);

// `bytes` to `target` through a hidden temporary file beside it.
bool writeFileWhole(const std::filesystem::path& target, const std::string& bytes, mode_t mode, std::string& error);

}  // namespace ecgplug::host
