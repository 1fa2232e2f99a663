#pragma once

#include <cstdint>

// Counts one run of something that may start again before it ends (a reload run from inside a
// reload, a scroll callback answered from inside another): the counter is one higher while the
// scope lives, so that the outer run is still counted when an inner one ends.
//
// Main thread only.
class LGridNestedScope {
public:
    explicit LGridNestedScope(uint32_t& counter)
        : m_counter(counter)
    {
        ++m_counter;
    }
    ~LGridNestedScope() { --m_counter; }
    LGridNestedScope(const LGridNestedScope&) = delete;
    LGridNestedScope& operator=(const LGridNestedScope&) = delete;

private:
    uint32_t& m_counter;
};
