// DenormalScope: flush-to-zero and denormals-are-zero for as long as an engine
// renders audio (a processed block, a tail), so that feedback lines and filter
// states decaying into silence neither slow down on subnormal numbers nor hand
// them to the host. The caller's MXCSR, flags included, is put back when the
// scope ends, and for the length of every call the engine makes into the host
// from inside it (HostCall, handed the scope), so the host never runs under
// the module's floating-point mode. A caller that flushes already has the
// mode a block needs: the register is then read once and never written, and
// the flags the block raises stay raised, as the caller's own arithmetic
// leaves them (they are sticky and masked; the mode bits are all the caller's). The scope lives on the stack of the entry
// that renders and keeps no record per thread: thread-local storage in a
// module loaded at run time would allocate on each new thread's first block.
// Without SSE there is nothing to switch and both scopes do nothing.
#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define CORVANDEL_HAS_MXCSR 1
#endif

class DenormalScope {
public:
    // An inactive scope changes nothing: for code that cannot make subnormal
    // numbers of its own (no feedback, no filter state), where switching the
    // mode twice would cost more than a short block's work.
    explicit DenormalScope(bool isActive = true) : active(isActive) {
        if (active)
            Enter();
    }

    // The mode the blocks of one engine ran in, kept from block to block: a
    // caller keeps its mode, so the next entry loads that word into MXCSR
    // straight from here, without waiting for the read of the caller's MXCSR
    // and without a store just before the load (a store reloaded at once by
    // ldmxcsr cost about 100 cycles in some code placements). The read still
    // decides: a caller whose mode changed gets the mode its block needs
    // written again, and its own MXCSR back at the end, flags included.
    // Zero until a block switched; after that only modes with every exception
    // masked are kept, and it never goes back to zero, so whatever another
    // thread running the same engine at the same time left here is a mode a
    // block may safely run in.
    class Memo {
    public:
        Memo() = default;
        Memo(const Memo&) = delete;
        Memo& operator=(const Memo&) = delete;

    private:
        friend class DenormalScope;
        uint32_t written = 0;   // read and written with __atomic builtins
    };

    DenormalScope(bool isActive, Memo& memo) : active(isActive) {
        if (active)
            EnterRemembering(memo);
    }
    ~DenormalScope() {
        if (active)
            Leave();
    }
    DenormalScope(const DenormalScope&) = delete;
    DenormalScope& operator=(const DenormalScope&) = delete;

    // Around a call into the host from inside `scope`: the host's own MXCSR
    // while it runs, the engine's again afterwards. A scope opened by the host
    // in between (a block of another engine) restores the host's mode itself.
    class HostCall {
    public:
        explicit HostCall(const DenormalScope& scope) : active(scope.active) {
            if (!active)
                return;
            inner = Read();
            Switch(inner, scope.saved);
        }
        ~HostCall() {
            if (active)
                Switch(Read(), inner);
        }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

    private:
        uint32_t inner = 0;
        const bool active;
    };

private:
#ifdef CORVANDEL_HAS_MXCSR
    static constexpr uint32_t kFlushToZero = 0x8000;        // MXCSR bit 15
    static constexpr uint32_t kDenormalsAreZero = 0x0040;   // MXCSR bit 6
    static constexpr uint32_t kModeBits = 0xFFC0;           // above the six flags
    static constexpr uint32_t kExceptionMasks = 0x1F80;     // bits 7-12
    static uint32_t Read() { return _mm_getcsr(); }
    static void Write(uint32_t value) { _mm_setcsr(value); }
    // _mm_setcsr stores its value to the stack and ldmxcsr loads it straight
    // back. At the end of a block that round trip cost about 100 cycles in
    // some code placements (one library base in two: the StereoExpander's
    // 16-frame LV2 block took 3.2 ns/frame, not 0.97), so Leave loads the
    // word stmxcsr wrote on entry, stored long before.
    static void ReadInto(uint32_t& place) { __asm__ volatile("stmxcsr %0" : "=m"(place)); }
    static void WriteFrom(const uint32_t& place) { __asm__ volatile("ldmxcsr %0" : : "m"(place)); }
#else
    static constexpr uint32_t kFlushToZero = 0;
    static constexpr uint32_t kDenormalsAreZero = 0;
    static constexpr uint32_t kModeBits = 0;
    static constexpr uint32_t kExceptionMasks = 0;
    static uint32_t Read() { return 0; }
    static void Write(uint32_t) {}
    static void ReadInto(uint32_t& place) { place = 0; }
    static void WriteFrom(const uint32_t&) {}
#endif
    // A write of MXCSR costs more than a read, so it is skipped when nothing would change.
    static void Switch(uint32_t from, uint32_t to) {
        if (from != to)
            Write(to);
    }

    void Enter() {
        saved = Read();
        const uint32_t flushing = saved | kFlushToZero | kDenormalsAreZero;
        switched = flushing != saved;
        if (switched)
            Write(flushing);
    }
    void EnterRemembering(Memo& memo) {
        const uint32_t remembered = __atomic_load_n(&memo.written, __ATOMIC_RELAXED);
        if (remembered == 0) {
            Enter();
            if (switched)
                Remember(memo, saved | kFlushToZero | kDenormalsAreZero);
            return;
        }
        ReadInto(saved);
        WriteFrom(memo.written);   // stored by an earlier block: the load waits for nothing
        switched = true;
        const uint32_t flushing = saved | kFlushToZero | kDenormalsAreZero;
        // The caller's mode changed since the last block: the mode this block
        // needs (the caller's own when it flushes now; Leave writes it again).
        if (((flushing ^ remembered) & kModeBits) != 0) {
            Write(flushing);
            Remember(memo, flushing);
        }
    }
    static void Remember(Memo& memo, uint32_t mode) {
        if ((mode & kExceptionMasks) == kExceptionMasks)
            __atomic_store_n(&memo.written, mode, __ATOMIC_RELAXED);
    }
    // After a switch the caller's MXCSR comes back whole, flags raised inside
    // not left behind, written unread: it differs for sure. Without one
    // nothing is written: a second read, to compare the flags, costs about as
    // much as the read on entry (bench/Kernels.cpp, BM_DenormalScope).
    void Leave() {
        if (switched)
            WriteFrom(saved);
    }

    uint32_t saved = 0;   // the caller's MXCSR
    bool switched = false;
    const bool active;
};
