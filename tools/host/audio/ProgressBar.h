// ProgressBar: a one-line bar on stderr for long runs, drawn only when
// stderr is a terminal so that logs and pipes stay clean.
#pragma once

#include <cstdint>
#include <string>

class ProgressBar {
public:
    // `enabled` false draws nothing (e.g. a short run).
    ProgressBar(std::string label, bool enabled);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void Update(int64_t done, int64_t total);
    void Finish();

private:
    std::string label;
    bool enabled;
    int lastPercent = -1;
};
