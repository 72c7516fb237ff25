// An output file that appears whole or not at all: bytes go to a temporary file
// in the target's folder, which commit() flushes to disk and renames over the
// target. A PendingFile dropped without commit() removes its temporary file.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace ecgcli {

class PendingFile {
public:
    // Opens the temporary file for `target`; on failure `error` says why.
    static std::optional<PendingFile> open(const std::string& target, std::string& error);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    ~PendingFile();

    // For writers that want a stream (cairo, CSV). Errors show in commit().
    std::FILE* stream() { return stream_; }
    void write(std::span<const unsigned char> bytes);
    void write(std::string_view text);

    // Flushes, syncs and renames over the target. The target gets `mode` when
    // given, else the permissions a newly created file would get.
    bool commit(std::string& error, std::optional<mode_t> mode = std::nullopt);

private:
    PendingFile(std::string target, std::string temporary, std::FILE* stream);
    void abandon();

    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
};

// Writes `bytes` to `target` through a PendingFile.
bool writeWholeFile(const std::string& target, std::span<const unsigned char> bytes, std::string& error,
                    std::optional<mode_t> mode = std::nullopt);

}  // namespace ecgcli
