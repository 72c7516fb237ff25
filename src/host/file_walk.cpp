/*
 * Expands the paths of a command into a flat list of files. expandPaths keeps named files as they
 * are and hands folders to walkFolder, which recurses and asks a WantedFile predicate about each
 * entry that is not a folder. Problems join the same list as entries, so one bad folder does not
 * end the walk.
 */
#include "host/file_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ecgplug::host {

namespace {

namespace fs = std::filesystem;

// Only the last extension counts, in any ASCII case: "a.b.REC" matches, "a.rec.gz" does not.
bool hasRecordExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".rec";
}

void walkFolder(const fs::path& folder, const WantedFile& wanted, std::vector<WalkedPath>& found) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        found.push_back({folder.string(), "cannot read the folder: " + error.message()});
        return;
    }
    std::vector<fs::path> folders;
    // An increment that fails sets `error` and ends the loop; entries found so far are kept and
    // the error is reported below.
    for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
        const fs::path path = entries->path();
        std::error_code statError;
        // Looks at the link itself, so a link to a folder is not taken for a folder and the
        // recursion cannot circle.
        const fs::file_status link = entries->symlink_status(statError);
        // Reported without asking `wanted`, since the entry might be a folder with wanted files in
        // it.
        if (statError) {
            found.push_back({path.string(), "cannot read: " + statError.message()});
            continue;
        }
        if (fs::is_directory(link)) {
            folders.push_back(path);
            continue;
        }
        const bool taken = wanted(path);
        const fs::file_status target = fs::status(path, statError);
        // Tested before statError, which a missing target can set too. Problems of files nobody
        // wanted stay silent.
        if (fs::is_symlink(link) && !fs::exists(target)) {
            if (taken) found.push_back({path.string(), "dangling link"});
            continue;
        }
        if (statError) {
            if (taken) found.push_back({path.string(), "cannot read: " + statError.message()});
            continue;
        }
        // Links to folders, pipes and devices drop out here.
        if (taken && fs::is_regular_file(target)) found.push_back({path.string(), ""});
    }
    if (error) found.push_back({folder.string(), "cannot read the folder: " + error.message()});
    for (const fs::path& sub : folders) walkFolder(sub, wanted, found);
}

}  // namespace

// The flag is captured by value, so the predicate can outlive this call.
WantedFile recordFiles(bool everyFile) {
    return [everyFile](const fs::path& path) { return everyFile || hasRecordExtension(path); };
}

std::vector<WalkedPath> expandPaths(const std::vector<std::string>& paths, bool everyFile) {
    return expandPaths(paths, recordFiles(everyFile));
}

std::vector<WalkedPath> expandPaths(const std::vector<std::string>& paths, const WantedFile& wanted) {
    std::vector<WalkedPath> files;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_directory(path, error)) {
            files.push_back({path, ""});
            continue;
        }
        std::vector<WalkedPath> found;
        walkFolder(path, wanted, found);
        // Directory order is unspecified; sorting each named folder's entries makes runs
        // repeatable while the arguments keep their order.
        std::sort(found.begin(), found.end(),
                  [](const WalkedPath& a, const WalkedPath& b) { return a.path < b.path; });
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

}  // namespace ecgplug::host
