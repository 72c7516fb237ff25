// Progress of a run over many files, on standard error: on a terminal a
// one-line bar with the rate and the time left, redrawn at most ten times a
// second; elsewhere (a batch job's log) nothing, unless asked for, and then a
// line every few seconds and one at the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace ecgcli {

class ProgressBar {
public:
    // `enabled`: unless --no-progress; `forced`: --progress, also off a terminal.
    ProgressBar(std::string command, std::size_t total, bool enabled, bool forced = false);
    ~ProgressBar();

    // `done` files, `bad` of them failed, `skipped` of them needed no work
    // (up to date): those are left out of the rate, which would make the time
    // left look shorter than it is.
    void update(std::size_t done, std::size_t bad, std::size_t skipped = 0);
    // Prints a line on standard output without tearing the bar.
    void printLine(std::string_view line);
    void finish();

private:
    std::string status() const;
    void draw();
    void clear();

    std::string command_;
    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t bad_ = 0;
    std::size_t skipped_ = 0;
    bool enabled_;
    bool asLines_;  // not a terminal: whole lines, no redrawing
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace ecgcli
