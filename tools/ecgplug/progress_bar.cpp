/*
 * Keeps the latest counts of a run and shows them on standard error, as a bar redrawn in place or
 * as whole lines. Each update stores its counts, then draws only if enough time has passed since
 * the last drawing. Ordinary output goes through printLine(), which takes the bar away and puts it
 * back.
 */
#include "progress_bar.h"

#include <cstdio>
#include <string>
#include <utility>

#include "console.h"

namespace ecgcli {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr auto kLineInterval = std::chrono::seconds(10);

}  // namespace

ProgressBar::ProgressBar(std::string command, std::size_t total, bool enabled, bool forced)
    : command_(std::move(command)),
      total_(total),
      enabled_(enabled && (forced || isTerminal(stderr))),
      asLines_(!isTerminal(stderr)),
      started_(std::chrono::steady_clock::now()) {
    // Counting from the start means a run shorter than the interval shows no early line.
    lastDraw_ = started_;
}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(std::size_t done, std::size_t bad, std::size_t skipped) {
    done_ = done;
    bad_ = bad;
    skipped_ = skipped;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (asLines_) {
        if (now - lastDraw_ < kLineInterval) return;
    } else if (now - lastDraw_ < kRedrawInterval && done != total_) {
        return;
    }
    lastDraw_ = now;
    draw();
}

void ProgressBar::printLine(std::string_view line) {
    if (shown_ && !asLines_) clear();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (shown_ && !asLines_) draw();
}

// Ends the display for good: with both flags cleared, a second call, such as the destructor's,
// prints nothing.
void ProgressBar::finish() {
    if (enabled_ && asLines_) draw();  // where the run ended, for the log
    if (shown_ && !asLines_) clear();
    shown_ = false;
    enabled_ = false;
}

std::string ProgressBar::status() const {
    char text[160];
    std::snprintf(text, sizeof text, "%zu/%zu files, %zu bad", done_, total_, bad_);
    std::string line = text;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // With 10 done, 4 of them skipped, after 3 seconds, the rate is 2 per second; with 100 in
    // total, the 90 left show as 0:45.
    const double rate = seconds > 0 ? static_cast<double>(done_ - skipped_) / seconds : 0.0;
    if (rate > 0 && done_ < total_) {
        const auto left = static_cast<long>(static_cast<double>(total_ - done_) / rate + 0.5);
        std::snprintf(text, sizeof text, ", %.1f/s, %ld:%02ld left", rate, left / 60, left % 60);
        line += text;
    }
    return line;
}

void ProgressBar::draw() {
    if (asLines_) {
        std::fprintf(stderr, "ecgplug %s: %s\n", command_.c_str(), status().c_str());
    } else {
        // 7 of 20 files fill 7 * 30 / 20 = 10 cells, rounding down. An empty run shows a full bar
        // instead of dividing by zero.
        const std::size_t filled = total_ == 0 ? kBarWidth : done_ * kBarWidth / total_;
        std::string bar(filled, '#');
        bar.resize(kBarWidth, '.');
        std::fprintf(stderr, "\r[%s] %s", bar.c_str(), status().c_str());
    }
    std::fflush(stderr);
    shown_ = true;
}

// Returns to the first column and erases to the line's end. shown_ stays set, which is how
// printLine() knows to redraw.
void ProgressBar::clear() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace ecgcli
