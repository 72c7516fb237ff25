/*
 * Turns the paths given to a command into a flat list of files, replacing each directory by the
 * matching files below it.
 */
#include "file_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ecgcli {

namespace {

bool hasRecordExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    // Case does not matter, so "A.REC" passes; a file named just ".rec" has no extension and does
    // not.
    return extension == ".rec";
}

}  // namespace

std::vector<std::string> expandPaths(const std::vector<std::string>& paths, bool everyFile) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        // False for a missing path too, which is how that path stays in the list.
        if (!fs::is_directory(path, error)) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        // Links to directories are not followed, so a circle of links cannot trap the walk.
        fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
        for (const fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
            if (walk->is_regular_file(error) && (everyFile || hasRecordExtension(walk->path())))
                found.push_back(walk->path().string());
        }
        // Directory iteration has no defined order; sorting makes the result repeatable.
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

}  // namespace ecgcli
