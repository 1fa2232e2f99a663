#pragma once

#include "grid/LGridNestedScope.h"

#include <cstdint>

// Whether the grid is reloading: from a reload's start to its end, however it ends (an
// exception raised inside it included), and a reload run from inside another (a client
// callback reloading the grid) leaves the outer one running. While a reload runs, the panes'
// scroll callbacks pass nothing on (the reload places every pane itself) and an interaction
// ending asks for no layout pass of its own (the reload is that pass).
//
// Main thread only.
class LGridReloadProgress {
public:
    // A reload runs while the returned scope lives.
    [[nodiscard]] LGridNestedScope reloadStarted() { return LGridNestedScope(m_running); }

    bool reloading() const { return m_running > 0; }

private:
    uint32_t m_running { 0 };
};
