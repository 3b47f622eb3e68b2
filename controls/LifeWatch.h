// LifeWatch: tells code further up a thread's stack that an object was
// destroyed under it. The object holds a LifeWatch; code that calls out of it
// into something that can re-enter and destroy it (a message sent to a parent
// window, a modal loop) holds a Guard across the call and asks Survived()
// before it touches the object again. Guards nest; object and guards belong to
// one thread, the one whose window procedures run them.
#pragma once

class LifeWatch {
public:
    class Guard {
    public:
        explicit Guard(LifeWatch* watched)
            : watch(watched), outer(watched != nullptr ? watched->innermost : nullptr) {
            if (watch != nullptr)
                watch->innermost = this;
        }
        ~Guard() {
            if (watch != nullptr)
                watch->innermost = outer;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // False once the watched object is gone (or when there was none).
        bool Survived() const { return watch != nullptr; }

    private:
        friend class LifeWatch;
        LifeWatch* watch;   // cleared when the object goes
        Guard* outer;       // the next guard further up the stack
    };

    LifeWatch() = default;
    LifeWatch(const LifeWatch&) = delete;
    LifeWatch& operator=(const LifeWatch&) = delete;
    ~LifeWatch() {
        for (Guard* guard = innermost; guard != nullptr; guard = guard->outer)
            guard->watch = nullptr;
    }

private:
    Guard* innermost = nullptr;
};
