// The C library's allocator and mutex lock, replaced for the whole program:
// the dynamic linker binds a module's calls (and those of libstdc++ on its
// behalf, and its own __tls_get_addr) to these definitions of the executable,
// which count and hand on to glibc's own entry points.
#include "HeapCount.h"

#include <dlfcn.h>   // RTLD_NEXT
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);
}

namespace heap_count {

namespace {

std::atomic<pthread_t> marked{};

// glibc keeps no public alias of its mutex functions to link to; looked up
// at first use (dlsym takes the loader's own lock, not this one).
using MutexFunction = int (*)(pthread_mutex_t*);
MutexFunction Next(std::atomic<MutexFunction>& cached, const char* name) {
    MutexFunction f = cached.load(std::memory_order_acquire);
    if (f == nullptr) {
        f = reinterpret_cast<MutexFunction>(dlsym(RTLD_NEXT, name));
        cached.store(f, std::memory_order_release);
    }
    return f;
}
std::atomic<MutexFunction> nextLock{nullptr};
std::atomic<MutexFunction> nextTryLock{nullptr};

}   // namespace

void MarkThisThread() { marked.store(pthread_self(), std::memory_order_relaxed); }
bool IsMarkedThread() {
    return pthread_equal(marked.load(std::memory_order_relaxed), pthread_self()) != 0;
}

// The stand-ins below are the process's own: nothing to redirect.
bool Watch(void* module, std::string& failure) {
    if (module == nullptr)
        failure = "no module";
    return module != nullptr;
}
void TakeThreadBlockSlots() {}
void FreeThreadBlockSlots() {}

}   // namespace heap_count

using heap_count::detail::CountFree;
using heap_count::detail::CountHeap;
using heap_count::detail::CountLock;
using heap_count::Next;
using heap_count::nextLock;
using heap_count::nextTryLock;

extern "C" {

void* malloc(size_t size) noexcept { return CountHeap() ? nullptr : __libc_malloc(size); }
void* calloc(size_t count, size_t size) noexcept {
    return CountHeap() ? nullptr : __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) noexcept {
    return CountHeap() ? nullptr : __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) noexcept {
    return CountHeap() ? nullptr : __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return CountHeap() ? nullptr : __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    if (CountHeap())
        return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *block = p;
    return 0;
}
void* valloc(size_t size) noexcept { return CountHeap() ? nullptr : __libc_valloc(size); }
void* pvalloc(size_t size) noexcept { return CountHeap() ? nullptr : __libc_pvalloc(size); }
void free(void* block) noexcept {
    CountFree(block);
    __libc_free(block);
}

int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept {
    CountLock(mutex);
    return Next(nextLock, "pthread_mutex_lock")(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) noexcept {
    CountLock(mutex);
    return Next(nextTryLock, "pthread_mutex_trylock")(mutex);
}

}   // extern "C"
