// The part of the OS seam both builds share: the files an interrupt removes.
#include "tools/host/Platform.h"

#include <atomic>
#include <cstring>

namespace platform {

namespace {

// Fixed slots, so that a handler only reads memory and removes files.
constexpr int kInterruptSlots = 8;
struct InterruptSlot {
    std::atomic<bool> used{false};
    char path[4096] = {};
};
InterruptSlot interruptSlots[kInterruptSlots];
bool handlersInstalled = false;

}  // namespace

void RemoveInterruptFiles() {
    for (InterruptSlot& slot : interruptSlots)
        if (slot.used.load())
            RemoveFileNow(slot.path);
}

void RemoveOnInterrupt(const std::string& path) {
    for (InterruptSlot& slot : interruptSlots) {
        if (slot.used.load() || path.size() >= sizeof slot.path)
            continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true);
        if (!handlersInstalled)
            handlersInstalled = InstallInterruptHandlers(true);
        return;
    }
}

void ForgetOnInterrupt(const std::string& path) {
    bool any = false;
    for (InterruptSlot& slot : interruptSlots) {
        if (slot.used.load() && path == slot.path)
            slot.used.store(false);
        any = any || slot.used.load();
    }
    if (!any && handlersInstalled) {
        InstallInterruptHandlers(false);
        handlersInstalled = false;
    }
}

}  // namespace platform
