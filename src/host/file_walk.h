// The files a command goes through: files named as they are, directories walked
// for record files (*.rec, or every regular file when asked). What the walk
// cannot go through (a folder it may not read, a dangling link, an I/O error)
// comes back as an entry with a problem, in its place, to be reported and
// counted like a bad file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ecgplug::host {

struct WalkedPath {
    std::string path;
    std::string problem;  // empty for a file to open; otherwise why it was not reached
};

// In argument order; the entries of one directory sorted by path. A named path
// that does not exist stays in the list, for the caller to report when it opens
// it. Links to folders are not followed (a tree may link to itself).
std::vector<WalkedPath> expandPaths(const std::vector<std::string>& paths, bool everyFile);

// Which files of a walked folder a command takes.
using WantedFile = std::function<bool(const std::filesystem::path&)>;

// Record files: *.rec in any case, or every file with `everyFile`.
WantedFile recordFiles(bool everyFile);

// The same as above, a folder's files chosen by `wanted`.
std::vector<WalkedPath> expandPaths(const std::vector<std::string>& paths, const WantedFile& wanted);

}  // namespace ecgplug::host
