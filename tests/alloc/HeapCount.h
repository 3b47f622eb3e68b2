// HeapCount: sees the heap and lock calls of a module loaded at run time, on
// the one thread that counts. Natively the test program's own malloc family
// and pthread_mutex_lock stand in for the C library's in the whole process
// (HeapCount_native.cpp); on Windows the module's imports of the C runtime's
// heap functions and of the kernel's lock and wait functions are pointed at
// counting stand-ins (HeapCount_win32.cpp). Either way no heap request of the
// module through the C runtime passes the counter, whoever makes it: operator
// new, the thread-local storage of its runtime. (The DLL imports no other
// heap function; what Windows allocates inside its own calls is not seen.)
#pragma once

#include <ostream>
#include <string>

namespace heap_count {

struct Counts {
    long long heapCalls = 0;   // malloc, calloc, realloc, aligned forms, free of a block
    long long lockCalls = 0;   // mutex locks natively; critical sections and waits on Windows
    int distinctLocks = 0;     // how many different lock objects those calls took
};
std::ostream& operator<<(std::ostream& os, const Counts& c);   // for a failed expectation

// Makes the heap and lock calls of a module just loaded countable; false,
// with the reason, when they cannot be seen.
bool Watch(void* module, std::string& failure);

// On Windows, takes the thread block's 64 TLS slots, as a host with many
// modules loaded has, so that a slot a module asks for while they are taken
// lies beyond them; natively nothing.
void TakeThreadBlockSlots();
void FreeThreadBlockSlots();

// Counting on the calling thread only, from Begin to End. With refuseAfter
// >= 0, that many heap requests succeed and the next one fails (once).
void Begin(long long refuseAfter = -1);
Counts End();
// Whether a request was refused since the last Begin.
bool Refused();

// The host's side of a test: its work is not counted while one lives.
class Paused {
public:
    Paused();
    ~Paused();
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    bool was;
};

// Shared by both halves: the state of the counting thread.
namespace detail {
bool OnCountingThread();   // counting is on and this is its thread
bool CountHeap();          // counts one heap request; true when it must fail
void CountFree(const void* block);
void CountLock(const void* lock);
}   // namespace detail

}   // namespace heap_count
