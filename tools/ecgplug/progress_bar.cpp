/*
 * Redraws a status line on standard error as update() brings new counts. printLine() takes the bar
 * away, writes to standard output and draws it again. shown_ tells whether the bar is on screen,
 * and finish() clears it along with enabled_, so later updates draw nothing.
 */
#include "progress_bar.h"

#include <cstdio>
#include <string>

#include "console.h"

namespace ecgcli {

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressBar::ProgressBar(std::size_t total, bool enabled)
    : total_(total), enabled_(enabled && isTerminal(stderr)), started_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(std::size_t done, std::size_t bad) {
    done_ = done;
    bad_ = bad;
    const auto now = std::chrono::steady_clock::now();
    // The last update is drawn even inside the interval, so that the bar ends full.
    if (!enabled_ || (now - lastDraw_ < kRedrawInterval && done != total_)) return;
    lastDraw_ = now;
    draw();
}

void ProgressBar::printLine(std::string_view line) {
    if (shown_) clear();
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    if (shown_) draw();
}

void ProgressBar::finish() {
    if (shown_) clear();
    shown_ = false;
    enabled_ = false;
}

void ProgressBar::draw() {
    // With 7 of 20 files done, 7 * 30 / 20 gives 10 marks. A total of zero counts as full, which
    // avoids dividing by zero.
    const std::size_t filled = total_ == 0 ? kBarWidth : done_ * kBarWidth / total_;
    std::string bar(filled, '#');
    bar.resize(kBarWidth, '.');
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_) / seconds : 0.0;
    std::fprintf(stderr, "\r[%s] %zu/%zu files, %zu bad", bar.c_str(), done_, total_, bad_);
    if (rate > 0) {
        // Adding 0.5 rounds to whole seconds: 50 files left at 0.4 per second make 125 seconds,
        // shown as 2:05.
        const auto left = static_cast<long>(static_cast<double>(total_ - done_) / rate + 0.5);
        std::fprintf(stderr, ", %.1f/s, %ld:%02ld left", rate, left / 60, left % 60);
    }
    std::fflush(stderr);
    shown_ = true;
}

void ProgressBar::clear() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

}  // namespace ecgcli
