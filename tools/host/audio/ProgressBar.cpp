/*
 * Draws a labelled bar on stderr, redrawn in place by a carriage return, and wipes it on Finish or
 * destruction.
 */
#include "tools/host/audio/ProgressBar.h"

#include <cstdio>

namespace {
constexpr int kWidth = 30;
}

ProgressBar::ProgressBar(std::string text, bool on) : label(std::move(text)), enabled(on) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done, int64_t total) {
    if (!enabled || total <= 0)
        return;
    const int percent = static_cast<int>(done * 100 / total);
    // Redraws only when the whole percentage changes, so frequent calls stay cheap.
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    char bar[kWidth + 1];
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", label.c_str(), bar, percent);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (!enabled)
        return;
    // Label, bar and 7 further characters make the line; 8 blanks cover them with one to spare.
    if (lastPercent >= 0)
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(label.size()) + kWidth + 8, "");
    std::fflush(stderr);
    enabled = false;
}
