#pragma once

#include <utility>

// Holds an object that lives until the process ends: made where the holder is made, and never
// destroyed, not even by exit().
//
// For every process-wide object a thread may still reach while the process ends (a queue other
// threads post to, a lock, a shared instance). A plain static is destroyed by exit() while the
// threads that are not joined (pool workers, the network thread, a client's own) go on using it:
// a shared pointer copied while its static is destroyed frees what it points to twice ("free():
// double free detected in tcache 2"), a lock destroyed under a waiter is undefined. Nothing is
// leaked by it: the memory goes with the process.
//
// A function's static holder is made on its first call, once, whichever thread calls first; one
// at namespace scope whose object is made by a constant expression (a std::mutex) is made before
// any code runs. Any thread.
template <typename T> class LivesUntilExit {
public:
    template <typename... Arguments>
    constexpr explicit LivesUntilExit(Arguments&&... arguments)
        : m_object(std::forward<Arguments>(arguments)...)
    {
    }

    // Leaves the object as it is: the process is ending, and other threads may still hold it.
    constexpr ~LivesUntilExit() { }

    LivesUntilExit(const LivesUntilExit&) = delete;
    LivesUntilExit& operator=(const LivesUntilExit&) = delete;

    T& get() { return m_object; }
    const T& get() const { return m_object; }
    T& operator*() { return m_object; }
    const T& operator*() const { return m_object; }
    T* operator->() { return &m_object; }
    const T* operator->() const { return &m_object; }

private:
    // In a union, whose members are destroyed only when its owner says so.
    union {
        T m_object;
    };
};
