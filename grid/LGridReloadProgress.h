#pragma once

#include "grid/LGridNestedScope.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A moment among the client's reloads: a caller whose call-out must stay re-entrant takes one
// before it and asks it afterwards whether the client asked for a reload since (waiting or run).
class LGridReloadEpoch {
public:
    explicit LGridReloadEpoch(const uint64_t& reloads)
        : m_reloads(&reloads)
        , m_taken(reloads)
    {
    }
    bool clientReloadedSince() const { return *m_reloads != m_taken; }

private:
    const uint64_t* m_reloads;
    uint64_t m_taken;
};

// The grid runs to completion: whatever it does that calls out to its client (a reload, a layout
// pass, a scroll's step of the window, a redraw of lines, a tap's, a selection's or an edit's news,
// a drag's or a resize's step, a toggle's end) is one operation, and a reload, a collapse, a
// scroll, a selection, a frame or a column change the client asks for from inside a call-out
// waits here, to run once the outermost operation has returned, in the order asked. While a client
// reload waits, the counts the grid holds are no longer the client's: the grid asks its client
// nothing until it has run (LatticeGrid::mayAskClient). A client reload asked for while a reload
// or a scroll's step of the window runs waits the same way, however it was asked (a cell of the
// client's own calling the grid). While a reload runs, the panes' scroll callbacks pass
// nothing on (the reload places every pane itself) and an interaction ending asks for no layout
// pass of its own (the reload is that pass).
//
// Main thread only.
class LGridReloadProgress {
public:
    // The client asks for a reload (run at once or waiting): every epoch taken before is past.
    void clientAskedForReload() { ++m_clientReloads; }
    [[nodiscard]] LGridReloadEpoch epoch() const { return LGridReloadEpoch(m_clientReloads); }

    // A reload runs while the returned scope lives.
    [[nodiscard]] LGridNestedScope reloadStarted() { return LGridNestedScope(m_running); }

    bool reloading() const { return m_running > 0; }
    // The grid reports an edit's end while the returned scope lives.
    [[nodiscard]] LGridNestedScope editReportStarted() { return LGridNestedScope(m_editReports); }
    // Whether the grid is reporting an edit's end.
    bool reportingAnEdit() const { return m_editReports > 0; }

    // The grid calls out to its client (LatticeGrid::CallOut), or runs an operation that may
    // (LatticeGrid::Operation), from the first call to the second.
    void callOutBegan() { ++m_callOuts; }
    void callOutEnded() { --m_callOuts; }
    void operationBegan() { ++m_operations; }
    void operationEnded() { --m_operations; }
    // Whether the grid is inside a call-out to its client: a call made now is the client's, asked
    // from inside the grid's operation.
    bool callingClient() const { return m_callOuts > 0; }
    // Whether the grid is busy, so that a client reload asked for now waits: an operation, a
    // call-out, a reload or an edit's report runs.
    bool clientReloadMustWait() const
    {
        return m_running > 0 || m_editReports > 0 || m_callOuts > 0 || m_operations > 0;
    }

    // The client asked for a reload while the grid is busy: it runs in its turn among the calls
    // waiting (answers whether no reload waited already).
    bool clientReloadAsked() { return !std::exchange(m_clientReloadWaits, true); }
    // A client reload waits for the grid's operation to end.
    bool clientReloadWaits() const { return m_clientReloadWaits; }
    // Answers whether a client reload waits, and forgets it: it runs now.
    bool takeWaitingClientReload() { return std::exchange(m_clientReloadWaits, false); }

    // A call the client asked for while the grid was busy: it runs once the grid is not, in the
    // order the calls came.
    void holdCall(std::function<void()> call) { m_heldCalls.push_back(std::move(call)); }
    // Once the grid is not busy and is not running the calls that waited already: the first call
    // waiting, which is forgotten here (none otherwise). The calls run one at a time, so that one
    // asked for from inside another runs after those asked before it.
    std::function<void()> takeHeldCall()
    {
        if (clientReloadMustWait() || m_runningHeldCalls > 0 || m_heldCalls.empty())
            return nullptr;
        auto call = std::move(m_heldCalls.front());
        m_heldCalls.erase(m_heldCalls.begin());
        return call;
    }
    // Whether calls wait.
    bool callsWait() const { return !m_heldCalls.empty(); }
    // A call that waited runs while the returned scope lives.
    [[nodiscard]] LGridNestedScope heldCallRuns() { return LGridNestedScope(m_runningHeldCalls); }

private:
    uint64_t m_clientReloads { 0 };
    uint32_t m_running { 0 };
    uint32_t m_editReports { 0 };
    uint32_t m_callOuts { 0 };
    uint32_t m_operations { 0 };
    uint32_t m_runningHeldCalls { 0 };
    bool m_clientReloadWaits { false };
    std::vector<std::function<void()>> m_heldCalls;
};
