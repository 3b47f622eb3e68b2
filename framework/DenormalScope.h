// DenormalScope: flush-to-zero and denormals-are-zero for as long as an engine
// renders audio (a processed block, a tail), so that feedback lines and filter
// states decaying into silence neither slow down on subnormal numbers nor hand
// them to the host. The caller's MXCSR, flags included, is put back when the
// scope ends, and for the length of every call the engine makes into the host
// (HostCall), so the host never runs under the module's floating-point mode.
// Without SSE there is nothing to switch and both scopes do nothing.
#pragma once

#include <cstdint>

class DenormalScope {
public:
    // An inactive scope changes nothing: for code that cannot make subnormal
    // numbers of its own (no feedback, no filter state), where switching the
    // mode twice would cost more than a short block's work.
    explicit DenormalScope(bool isActive = true) : active(isActive) {
        if (active)
            Enter();
    }
    ~DenormalScope() {
        if (active)
            Leave();
    }
    DenormalScope(const DenormalScope&) = delete;
    DenormalScope& operator=(const DenormalScope&) = delete;

    // Around a call into the host from inside a DenormalScope: the host's own
    // MXCSR while it runs, the engine's again afterwards.
    class HostCall {
    public:
        HostCall();
        ~HostCall();
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

    private:
        uint32_t inner = 0;
        bool active = false;
    };

private:
    void Enter();
    void Leave();

    DenormalScope* outer = nullptr;   // the thread's scope around this one
    uint32_t saved = 0;               // the caller's MXCSR
    bool active = true;
};
