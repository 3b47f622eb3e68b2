// The part of the OS seam both builds share: the files an interrupt removes.
#include "tools/host/platform/Platform.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace platform {

std::string DefaultModulePath() { return JoinPath(ExecutableDirectory(), ModuleFileName()); }

namespace {

// Fixed slots, so that a handler only reads memory and removes files: one per
// output a batch may have open at a time (fxhost process -j takes at most 1024).
constexpr int kInterruptSlots = 1024;
struct InterruptSlot {
    std::atomic<bool> used{false};
    char path[4096] = {};
};
InterruptSlot interruptSlots[kInterruptSlots];
// Taken by the threads that register and forget files, never by the handler:
// a slot's path is written only while the slot is not in use.
std::mutex registry;
int registered = 0;
bool handlersInstalled = false;

}   // namespace

void RemoveInterruptFiles() {
    for (InterruptSlot& slot : interruptSlots)
        if (slot.used.load(std::memory_order_acquire))
            RemoveFileNow(slot.path);
}

void RemoveOnInterrupt(const std::string& path) {
    if (path.size() >= sizeof interruptSlots[0].path)
        return;
    const std::lock_guard<std::mutex> hold(registry);
    for (InterruptSlot& slot : interruptSlots) {
        if (slot.used.load(std::memory_order_relaxed))
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true, std::memory_order_release);
        if (++registered == 1 && !handlersInstalled)
            handlersInstalled = InstallInterruptHandlers(true);
        return;
    }
}

void ForgetOnInterrupt(const std::string& path) {
    const std::lock_guard<std::mutex> hold(registry);
    for (InterruptSlot& slot : interruptSlots) {
        if (slot.used.load(std::memory_order_relaxed) && path == slot.path) {
            slot.used.store(false, std::memory_order_release);
            --registered;
            break;
        }
    }
    if (registered == 0 && handlersInstalled) {
        InstallInterruptHandlers(false);
        handlersInstalled = false;
    }
}

}   // namespace platform
