// LaneDispatch: picks, once at load, the widest form of a loop set that this
// build has and this processor runs: eight lanes (AVX), four (SSE2) or one.
// Every form computes per lane what the one-sample loop does, so the choice
// never changes a result; tests narrow it to compare the forms.
//
//   const LaneDispatch<Loops> loops(&kOne, kFourOrNull, kEightOrNull);
//   loops.Current().scale(...);   // [audio thread] one relaxed load
#pragma once

#include "framework/ProcessorFeatures.h"

#include <atomic>
#include <cstdint>

template <class Loops>
class LaneDispatch {
public:
    // `one` must exist; `four` and `eight` are null where the build lacks them.
    // `eight` is only taken where the processor has AVX.
    LaneDispatch(const Loops* one, const Loops* four, const Loops* eight)
        : forms{one, four, ProcessorHasAvx() ? eight : nullptr}, current{Widest()} {}
    LaneDispatch(const LaneDispatch&) = delete;
    LaneDispatch& operator=(const LaneDispatch&) = delete;

    const Loops& Current() const { return *current.load(std::memory_order_relaxed); }

    // Makes the form of `lanes` (1, 4 or 8) current and answers `lanes`; 0
    // goes back to the widest and answers 0. A form this build or processor
    // lacks answers 0 and nothing changes.
    int32_t SelectForTesting(int32_t lanes) {
        const Loops* chosen = lanes == 0 ? Widest() : nullptr;
        for (int32_t k = 0; k < kForms; ++k)
            if (lanes != 0 && lanes == kLanes[k])
                chosen = forms[k];
        if (chosen == nullptr)
            return 0;
        current.store(chosen);
        return lanes;
    }

private:
    static constexpr int32_t kForms = 3;
    static constexpr int32_t kLanes[kForms] = {1, 4, 8};

    const Loops* Widest() const {
        for (int32_t k = kForms - 1; k > 0; --k)
            if (forms[k] != nullptr)
                return forms[k];
        return forms[0];
    }

    const Loops* const forms[kForms];   // by kLanes; null: not runnable here
    std::atomic<const Loops*> current;
};
