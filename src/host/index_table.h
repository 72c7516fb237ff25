// An index's rows as CSV (a header line, then a row per file, quoted as
// RFC 4180 quotes) or as JSON lines (one object per file, numbers and flags
// typed, missing values null), and both read back, for a run that resumes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/record_index.h"

namespace ecgplug::host {

std::string indexCsv(const std::vector<IndexRow>& rows);
std::string indexJsonLines(const std::vector<IndexRow>& rows);

// The rows of an index written by indexCsv or indexJsonLines (told apart by
// the first character). False with `error` for text that is neither, or whose
// columns are not this version's.
bool readIndex(std::string_view text, PreviousIndex& rows, std::string& error);

// readIndex on the file at `path`; true with no rows when there is no such file.
bool readIndexFile(const std::string& path, PreviousIndex& rows, std::string& error);

}  // namespace ecgplug::host
