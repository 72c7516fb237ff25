// The files a command goes through: files named as they are, directories walked
// for record files (*.rec, or every regular file when asked).
#pragma once

#include <string>
#include <vector>

namespace ecgcli {

// In argument order; the files of one directory sorted by path. A path that does
// not exist stays in the list, for the caller to report.
std::vector<std::string> expandPaths(const std::vector<std::string>& paths, bool everyFile);

}  // namespace ecgcli
