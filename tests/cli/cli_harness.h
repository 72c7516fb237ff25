// Test support for the command-line tool: running the built program, a scratch
// folder per test, and the release library's own answers about a record file
// (loaded at run time, independent of the tool's code) to compare with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/host_record.h"
#include "support/record_builder.h"

namespace clitest {

using ecgtest::Bytes;
namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;  // the program's status; 128 + signal when it was killed
    std::string out;    // standard output
    std::string err;    // standard error
};

// The tool under test: the one this program was built with, or the one that
// ECGPLUG_TOOL names (the sanitizer run points the release tests at its
// instrumented tool).
std::string toolPath();

// True when the tool under test is built with a sanitizer (ECGPLUG_TOOL_SANITIZED
// set, or this program itself sanitized): it cannot start under an address-space
// limit.
bool toolIsSanitized();

// `word` in single quotes, which keep every character as it is in the shell.
std::string quotedForShell(const std::string& word);

// The permission bits of a file's mode.
unsigned modeOf(const fs::path& path);

// Runs the tool with `arguments` (each passed as one word), standard input empty,
// under `wrapper` when given (a command such as setpriv that runs the tool).
ToolRun runTool(const std::vector<std::string>& arguments, const std::vector<std::string>& wrapper = {});

// Runs a shell command line in which TOOL stands for the tool's path.
ToolRun runShell(const std::string& commandLine);

// The lines of a text, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

// A fresh folder that is removed with everything in it at the end of the test.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Names of the entries in the folder, sorted.
    std::vector<std::string> entries() const;

private:
    fs::path path_;
};

Bytes readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const Bytes& bytes);
std::string readText(const fs::path& path);

// The release library's view of a record: a host record of the file's bytes
// with a WaveBlock, asked through the real exports.
class LibraryView {
public:
    explicit LibraryView(const Bytes& file);

    bool valid();
    bool decode();
    // The item's bytes after a size query and a read with a buffer of that size
    // (plus `extra`); nothing when either answers 0.
    std::optional<Bytes> item(std::uint16_t code, std::int32_t index = 0, std::int32_t extra = 0);
    // The text of a text item, up to its 0 byte.
    std::optional<std::string> text(std::uint16_t code);
    std::vector<std::int16_t> samples(std::uint16_t code);
    // Answer of a size query, for the catalogue scan.
    std::int32_t sizeOf(std::uint16_t code, std::int32_t index = 0);
    ecgtest::HostRecord& host() { return host_; }

private:
    ecgtest::HostRecord host_;
    std::vector<std::uint8_t> waveBlock_;
};

// Sample records shipped in examples/ whose waveforms decode, sorted; and all
// of examples/*.rec.
std::vector<fs::path> decodableSamples();
std::vector<fs::path> allSamples();

// The record shipped for field tests (no waveforms).

}  // namespace clitest
