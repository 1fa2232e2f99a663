#pragma once

#include "grid/LGridNestedScope.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Whether the grid is reloading: from a reload's start to its end, however it ends (an
// exception raised inside it included), and a reload run from inside another (a layout pass a
// callback asks for) leaves the outer one running. A client reload asked for while one runs (a
// client callback of the reload reloading the grid) waits here until the running one ends, and
// then runs: run at once, it would rebuild the window the running one is loading. So does one
// asked for while a scroll's step of the window runs (the client reloading from inside its answer
// for a cell the step loads): the step would go on with the lines of the data it began with. So
// does one asked for while the grid reports an edit's end (from inside the client's answers
// whether the edited place is still in its data, or inside the news): the edit ended before it,
// so the client stays askable until the report is over, and a reload run at once would give the
// edited cell to another place before it is reported. While a reload
// runs, the panes' scroll callbacks pass nothing on (the reload places every pane itself) and an
// interaction ending asks for no layout pass of its own (the reload is that pass).
//
// Main thread only.
class LGridReloadProgress {
public:
    // A reload runs while the returned scope lives.
    [[nodiscard]] LGridNestedScope reloadStarted() { return LGridNestedScope(m_running); }

    bool reloading() const { return m_running > 0; }
    // A scroll's step of the window, which loads the lines coming into sight, or a reload of
    // lines runs while the returned scope lives.
    [[nodiscard]] LGridNestedScope windowStepStarted() { return LGridNestedScope(m_windowSteps); }
    // The grid reports an edit's end while the returned scope lives.
    class EditReport {
    public:
        explicit EditReport(LGridReloadProgress& progress)
            : m_progress(progress)
        {
            ++m_progress.m_editReports;
        }
        ~EditReport()
        {
            // A client reload asked for during the report waits from now on as any other does.
            if (--m_progress.m_editReports == 0 && std::exchange(m_progress.m_clientReloadAskedInReport, false))
                m_progress.m_clientReloadWaits = true;
        }
        EditReport(const EditReport&) = delete;
        EditReport& operator=(const EditReport&) = delete;

    private:
        LGridReloadProgress& m_progress;
    };
    [[nodiscard]] EditReport editReportStarted() { return EditReport(*this); }
    // Whether the grid is reporting an edit's end.
    bool reportingAnEdit() const { return m_editReports > 0; }
    // Whether a client reload asked for now waits: a reload, a window step or an edit's report runs.
    bool clientReloadMustWait() const { return m_running > 0 || m_windowSteps > 0 || m_editReports > 0; }

    // The client asked for a reload while one runs: it runs when that one ends. Asked for during
    // an edit's report, it waits without keeping the client from being asked until the report ends.
    void clientReloadAsked()
    {
        if (m_editReports > 0)
            m_clientReloadAskedInReport = true;
        else
            m_clientReloadWaits = true;
    }
    // A client reload waits for the running one to end.
    bool clientReloadWaits() const { return m_clientReloadWaits; }
    // Once no reload and no window step runs: answers whether a client reload waits, and
    // forgets it.
    bool takeWaitingClientReload()
    {
        bool waits = m_clientReloadWaits && !clientReloadMustWait();
        if (waits)
            m_clientReloadWaits = false;
        return waits;
    }

    // A call the grid may not act on while a reload or a window step runs: it runs once neither
    // does, after the client reload waiting.
    void holdCall(std::function<void()> call) { m_heldCalls.push_back(std::move(call)); }
    // Once no reload and no window step runs: the calls held, in the order they came, which are
    // forgotten here.
    std::vector<std::function<void()>> takeHeldCalls()
    {
        if (clientReloadMustWait())
            return {};
        return std::exchange(m_heldCalls, {});
    }

private:
    uint32_t m_running { 0 };
    uint32_t m_windowSteps { 0 };
    uint32_t m_editReports { 0 };
    bool m_clientReloadWaits { false };
    bool m_clientReloadAskedInReport { false };
    std::vector<std::function<void()>> m_heldCalls;
};
