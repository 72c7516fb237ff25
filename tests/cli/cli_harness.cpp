/*
 * Runs shell commands for the tests and hands back exit status, output and error text, and reads
 * the same records through the release library for comparison. runTool and runShell only build a
 * command line; both pass it to runCaptured, which sends the two streams to files in a scratch
 * folder and reads them back before that folder goes. LibraryView reads an item in two steps,
 * first its size and then its bytes, and keeps the wave block that decode fills.
 */
#include "cli_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>

#include "support/library.h"

namespace clitest {

// Inside single quotes only the quote itself is special to the shell, so it is written by closing,
// adding an escaped quote and opening again: it's becomes 'it'\''s'. An empty word becomes '' and
// still counts as an argument.
std::string quotedForShell(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

unsigned modeOf(const fs::path& path) {
    // Zeroed first, so that a path that stat cannot read gives mode 0.
    struct stat info {};
    ::stat(path.c_str(), &info);
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type:
    // 0100644 gives 0644.
    return info.st_mode & 07777u;
}

namespace {

ToolRun runCaptured(const std::string& commandLine) {
    ScratchFolder capture;
    const fs::path out = capture / "out";
    const fs::path err = capture / "err";
    // The parentheses make the redirections cover the whole line. Without them, in "a && b" only b
    // would be captured.
    const std::string command = "(" + commandLine + ") </dev/null >" + quotedForShell(out.string()) + " 2>" +
                                quotedForShell(err.string());

    ToolRun run;
    const int status = std::system(command.c_str());
    // When the shell sees its command killed it exits with 128 + signal itself, which this branch
    // passes on; the next one gives the same number when the shell is the one killed. SIGINT (2)
    // gives 130 either way. If no shell could be started, exitCode stays -1.
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
    run.out = readText(out);
    run.err = readText(err);
    return run;
}

}  // namespace

std::string toolPath() {
    const char* chosen = std::getenv("ECGPLUG_TOOL");
    // A variable that is set but empty counts as not set.
    return chosen != nullptr && *chosen != 0 ? chosen : ECGPLUG_TOOL;
}

bool toolIsSanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    const char* sanitized = std::getenv("ECGPLUG_TOOL_SANITIZED");
    return sanitized != nullptr && *sanitized != 0;
#endif
}

ToolRun runTool(const std::vector<std::string>& arguments, const std::vector<std::string>& wrapper) {
    std::string command;
    for (const std::string& word : wrapper) command += quotedForShell(word) + " ";
    command += quotedForShell(toolPath());
    for (const std::string& argument : arguments) command += " " + quotedForShell(argument);
    return runCaptured(command);
}

ToolRun runShell(const std::string& commandLine) {
    std::string command = commandLine;
    // Each TOOL is replaced wherever it stands, also within quotes or a longer word, so a command
    // line must not use these four letters for anything else.
    for (std::size_t at; (at = command.find("TOOL")) != std::string::npos;)
        command.replace(at, 4, quotedForShell(toolPath()));
    return runCaptured(command);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A final line end adds no empty line: "a\nb\n" gives two lines and an empty text none, while
    // blank lines in between are kept.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "ecgplug-cli-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in `pattern`, so path_ can be set only after the
    // call.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal there instead of throwing, since an
    // exception leaving a destructor would end the test program.
    fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readBytes(const fs::path& path) {
    // A file that cannot be opened gives empty Bytes, not an error; a test that must tell the two
    // apart has to ask whether the file exists.
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string readText(const fs::path& path) {
    const Bytes bytes = readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

LibraryView::LibraryView(const Bytes& file) : host_(file), waveBlock_(ECGPLUG_WAVEBLOCK_SIZE, 0) {
    // The host record gets a bare pointer into waveBlock_, so the vector must not be resized
    // afterwards. decode passes the same block as its buffer.
    host_.setWaveBlock(waveBlock_.data());
}

bool LibraryView::valid() {
    return ecgtest::releaseLibrary().getData(host_.ctx(), ECGPLUG_ITEM_VALIDITY, 0, nullptr, 0) == 1;
}

bool LibraryView::decode() {
    return ecgtest::releaseLibrary().getData(host_.ctx(), ECGPLUG_ITEM_DECODE, 0, waveBlock_.data(),
                                             ECGPLUG_WAVEBLOCK_SIZE) == ECGPLUG_WAVEBLOCK_SIZE;
}

std::int32_t LibraryView::sizeOf(std::uint16_t code, std::int32_t index) {
    return ecgtest::releaseLibrary().getData(host_.ctx(), code, index, nullptr, 0);
}

std::optional<Bytes> LibraryView::item(std::uint16_t code, std::int32_t index, std::int32_t extra) {
    const std::int32_t size = sizeOf(code, index);
    if (size <= 0) return std::nullopt;
    // The buffer starts as zeros and is returned whole, not cut to the count the library answers:
    // size 10 with extra 1 gives 11 bytes.
    Bytes buffer(static_cast<std::size_t>(size + extra), 0);
    const std::int32_t got = ecgtest::releaseLibrary().getData(host_.ctx(), code, index, buffer.data(),
                                                                static_cast<std::int32_t>(buffer.size()));
    if (got <= 0) return std::nullopt;
    return buffer;
}

std::optional<std::string> LibraryView::text(std::uint16_t code) {
    const auto bytes = item(code, 0, code == ECGPLUG_ITEM_VARIABLE_TEXT ? 1 : 0);
    if (!bytes) return std::nullopt;
    // Without a 0 byte the search ends at the end of the buffer and the whole item is the text.
    const auto zero = std::find(bytes->begin(), bytes->end(), 0);
    return std::string(bytes->begin(), zero);
}

std::vector<std::int16_t> LibraryView::samples(std::uint16_t code) {
    const auto bytes = item(code);
    std::vector<std::int16_t> values;
    if (!bytes) return values;
    // Two bytes make a sample; an odd last byte is dropped, so 5 bytes give 2 samples.
    values.resize(bytes->size() / 2);
    std::memcpy(values.data(), bytes->data(), values.size() * 2);
    return values;
}

std::vector<fs::path> allSamples() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::path(ECGPLUG_SOURCE_DIR) / "examples"))
        if (entry.path().extension() == ".rec") found.push_back(entry.path());
    // A directory iterator has no fixed order. Sorting makes decodableSamples().at(0) the same
    // record in each run.
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<fs::path> decodableSamples() {
    std::vector<fs::path> found;
    for (const fs::path& path : allSamples()) {
        LibraryView view(readBytes(path));
        // decode is asked only of a record that is valid. The files come sorted from allSamples,
        // so this list is sorted too.
        if (view.valid() && view.decode()) found.push_back(path);
    }
    return found;
}


}  // namespace clitest
