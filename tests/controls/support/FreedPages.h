// While a FreedPages::Armed lives, every allocation of the test program gets
// pages of its own, and freeing it makes those pages inaccessible for good
// instead of handing them back to the heap. An object touched after it was
// destroyed then faults at once, with a message naming the address, whatever
// the heap would have put into the freed memory: the win32 tests have no
// sanitizer, and a use after free that only faults when the heap happens to
// reuse the block passes by chance.
#pragma once

namespace freed_pages {

class Armed {
public:
    Armed();
    ~Armed();
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// Whether `pointer` lies in pages that were freed while armed.
bool Freed(const void* pointer);

}   // namespace freed_pages
