// A one-line progress bar on a terminal's standard error, with the rate and the
// time left, redrawn at most ten times a second. Does nothing when standard error is not a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

namespace ecgcli {

class ProgressBar {
public:
    ProgressBar(std::size_t total, bool enabled);
    ~ProgressBar();

    void update(std::size_t done, std::size_t bad);
    // Prints a line on standard output without tearing the bar.
    void printLine(std::string_view line);
    void finish();

private:
    void draw();
    void clear();

    std::size_t total_;
    std::size_t done_ = 0;
    std::size_t bad_ = 0;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace ecgcli
