// The grid engine at the size of the aircraft list: what a frame of interaction pays.
#include "GridBenchSupport.h"

#include "foundation/NSObject.h"
#include "graphics/UIColor.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCollapsedRuns.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSource.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/LatticeGrid.h"
#include "grid/NSValue+LGridRow.h"
#include "grid/tests/LatticeGridTestSeam.h"
#include "testing/TouchSynthesis.h"
#include "testing/VirtualClock.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace GridBench;

// ---- 20 sections of 2,000 rows and 40 columns (columns 120 points wide, rows 40 high, a 30-point
// ---- header a section) in a 768 x 1024 view: what a frame of interaction pays. Each must fit in
// ---- a 16 ms frame; a client reload, held or not, within 3x a layout pass. Each runs with empty
// ---- cells and no styles (cells argument 0) and with the aircraft list's kind of client (1): text
// ---- cells with their item's text, a row style on every odd row and a style for each column, the
// ---- grid in a key window, each event timed with the frame's drawing that follows it (the
// ---- screen's layout and display pass). With text cells and styles every event must still
// ---- fit in a frame, a client reload must not grow with the rows (it asks the row styles of what
// ---- it shows, "stylesPerEvent"), and a layout pass must stay within 3x the empty grid's.
// ---- 2026-12-15, one run, load 10.9-11.6 on 8 cores, CPU time: a layout pass 1.23 ms (1.33 ms at
// ---- 20,000 rows a section), a turn 2.51 ms at rest and 2.26 ms with a row held, a jump to the
// ---- end and back with 10 sections collapsed 2.04 ms, a one-row reload 0.07 ms, a client reload
// ---- 1.70 ms (1.77 ms), the held reload at a collapse's end 1.72 ms (1.84 ms): all met.
// ---- 2026-12-16, the mean of three runs pinned to one core, load 3.2-4.0 on 8 cores, CPU time: a
// ---- layout pass 1.09 ms (1.03 ms at 20,000 rows a section), a turn 1.60 ms at rest and 2.41 ms
// ---- with a row held, the jump there and back 1.88 ms, a one-row reload 0.06 ms, a client reload
// ---- 1.44 ms (1.44 ms; 1.3x a layout pass), the held reload at a collapse's end 1.49 ms (1.62 ms;
// ---- 1.4x and 1.6x): all met.
// ---- 2026-12-17, the client of text cells with their item's text, odd-row and column styles, in
// ---- a key window, each event with its frame's drawing, medians of three runs pinned to one core,
// ---- load 18.5-18.9 on 8 cores, thread CPU time: a layout pass 6.36 ms (6.43 ms at 20,000 rows a
// ---- section), a turn 7.22 ms at rest and 7.34 ms with a row held, the jump there and back
// ---- 11.6 ms (two frames), a one-row reload 0.59 ms, a client reload 14.2 ms (14.9 ms; 2.2x and
// ---- 2.3x a layout pass), the held reload at a collapse's end 14.3 ms (14.4 ms; 2.2x), a step
// ---- measuring rows again 2.27 ms (1.42 ms; 8.6 and 97 steps a reload): all met.

constexpr int32_t kBigSections = 20;
constexpr int32_t kBigRows = 2000;
constexpr int32_t kBigColumns = 40;

// The client of the Big benchmarks; `cells` is the benchmark's argument that says which kind
// (BenchCells: 0 empty cells, 1 text cells with row styles).
Ref<WideBenchClient> makeBigClient(int64_t cells, int32_t rows = kBigRows)
{
    return WideBenchClient::make(kBigColumns, kBigSections, rows, static_cast<BenchCells>(cells));
}

// A Big benchmark's grid. With the aircraft list's kind of client (`cells` 1) it stands in a key
// window the size of the screen, as the list does; the window goes with it.
class BigGrid {
public:
    BigGrid(const Ref<WideBenchClient>& client, int64_t cells)
    {
        if (static_cast<BenchCells>(cells) == BenchCells::TextWithRowStyles) {
            m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
            m_window->makeKeyAndVisible();
        }
        grid = makeGrid(client);
        if (m_window) {
            m_window->addSubview(grid);
            grid->layoutIfNeeded();
            draw();
        }
    }
    ~BigGrid()
    {
        if (grid)
            grid->removeFromSuperview();
        grid = nullptr;
        m_window = nullptr;
        LGridCellPool::reset();
    }
    BigGrid(const BigGrid&) = delete;
    BigGrid& operator=(const BigGrid&) = delete;

    // The frame's drawing after an event: the screen's layout and display pass, which draws what
    // the event changed (nothing without a window). Events the run loop's clock runs draw in it.
    // The grid is drawn once as it is made, as the screen shows it before any event: the first
    // display of a process (its first text, and views not yet known to draw nothing, drawn into
    // bitmaps of the screen's size) is no event's.
    void draw() const
    {
        if (m_window)
            UIViewUpdateCycle::run();
    }

    Ref<LatticeGrid> grid;

private:
    Ref<UIWindow> m_window;
};

// The row styles asked per timed event under the counter "stylesPerEvent".
void reportStylesPer(benchmark::State& state, const Ref<WideBenchClient>& client, int64_t before)
{
    state.counters["stylesPerEvent"]
        = static_cast<double>(client->rowStylesAskedFor() - before) / static_cast<double>(state.iterations());
}

// One layout pass (setNeedsLayout, then layoutIfNeeded) at the top; the first argument is the
// rows a section (2,000 and 20,000), the third the client's cells.
void BM_BigLayoutPass(benchmark::State& state)
{
    auto client = makeBigClient(state.range(2), static_cast<int32_t>(state.range(0)));
    BigGrid big(client, state.range(2));
    for (auto _ : state) {
        big.grid->setNeedsLayout();
        big.grid->layoutIfNeeded();
        big.draw();
    }
    state.counters["visibleRows"] = static_cast<double>(big.grid->visibleRows().size());
}
BENCHMARK(BM_BigLayoutPass)
    ->ArgsProduct({ { kBigRows, 10 * kBigRows }, { 0 }, { 0, 1 } })
    ->Unit(benchmark::kMillisecond);

// A quarter turn: the orientation notification, the frame swapping its sides and the layout pass
// that follows, at rest (argument 0) or while a finger holds row 3 of section 0 (1; the turn ends
// the drag, so each iteration picks the row up again, untimed). The grid is in a key window, as
// touches need. The second argument is the client's cells.
void BM_BigTurn(benchmark::State& state)
{
    const bool midDrag = state.range(0) != 0;
    ScopedVirtualClock clock;
    auto client = makeBigClient(state.range(1));
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 1024, 1024));
    window->makeKeyAndVisible();
    auto grid = makeGrid(client);
    window->addSubview(grid);
    grid->setDefaultPermittedDragDirection(2);
    grid->layoutIfNeeded();
    bool portrait = true;
    int64_t held = 0;
    for (auto _ : state) {
        std::optional<TouchSynthesis::Finger> finger;
        if (midDrag) {
            state.PauseTiming();
            finger.emplace(CGPointMake(180, 30 + 41 * 3 + 20));
            finger->hold(0.6);
            finger->moveBy(0, 12);
            held += grid->lineDrag().userDragging() ? 1 : 0;
            state.ResumeTiming();
        }
        portrait = !portrait;
        grid->orientationChanged();
        grid->setFrame(portrait ? CGRectMake(0, 0, 768, 1024) : CGRectMake(0, 0, 1024, 768));
        grid->layoutIfNeeded();
        // The frame's drawing, as BigGrid::draw.
        if (static_cast<BenchCells>(state.range(1)) == BenchCells::TextWithRowStyles)
            UIViewUpdateCycle::run();
        if (midDrag) {
            state.PauseTiming();
            finger.reset();
            clock.advance(1);
            state.ResumeTiming();
        }
    }
    state.counters["heldShare"] = static_cast<double>(held) / static_cast<double>(state.iterations());
    grid->removeFromSuperview();
    grid = nullptr;
    window = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_BigTurn)->ArgsProduct({ { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// A jump to the end of 20 columns of 10,000 rows, in a key window, with no row held (argument 0)
// or while a finger holds row 3 and has moved it 12 points (1): the window holds the rows in sight
// and the held one, so the jump costs the same either way. The press and the lift and the jump
// back are untimed; "cellsPerJump" counts the cells asked for.
void BM_JumpToEndWithARowHeld(benchmark::State& state)
{
    const bool held = state.range(0) != 0;
    ScopedVirtualClock clock;
    auto client = WideBenchClient::make(kColumns, 1, 10000);
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto grid = makeGrid(client);
    window->addSubview(grid);
    grid->setDefaultPermittedDragDirection(2);
    grid->layoutIfNeeded();
    const CGPoint end = CGPointMake(0, grid->contentSize().height - grid->bounds().size.height);
    int64_t cells = 0;
    int64_t dragging = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<TouchSynthesis::Finger> finger;
        if (held) {
            finger.emplace(CGPointMake(180, 41 * 3 + 20));
            finger->hold(0.6);
            finger->moveBy(0, 12);
            dragging += grid->lineDrag().userDragging() ? 1 : 0;
        }
        const int64_t before = client->cellsAskedFor();
        state.ResumeTiming();
        grid->setContentOffsetAnimated(end, false);
        state.PauseTiming();
        cells += client->cellsAskedFor() - before;
        finger.reset();
        clock.advance(1);
        grid->setContentOffset(CGPointZero);
        clock.advance(1);
        state.ResumeTiming();
    }
    state.counters["cellsPerJump"] = static_cast<double>(cells) / static_cast<double>(state.iterations());
    state.counters["heldShare"] = static_cast<double>(dragging) / static_cast<double>(state.iterations());
    grid->removeFromSuperview();
    grid = nullptr;
    window = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_JumpToEndWithARowHeld)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

// With sections 0 to 9 collapsed, a programmatic jump to the end of the content and one back to
// the top (the figure is the pair). The argument is the client's cells.
void BM_BigJumpToEndWithCollapsedSections(benchmark::State& state)
{
    ScopedVirtualClock clock;
    auto client = makeBigClient(state.range(0));
    BigGrid big(client, state.range(0));
    auto grid = big.grid;
    for (uint32_t section = 0; section < 10; ++section) {
        grid->setSectionAtIndexAsCollapsed(section, true);
        clock.advance(1.0);
    }
    const CGPoint end = CGPointMake(0, grid->contentSize().height - grid->bounds().size.height);
    runMovePairs(state, client, grid, "cellsPerJump", [end, &big](const Ref<LatticeGrid>& grid) {
        grid->setContentOffset(end);
        big.draw();
        grid->setContentOffset(CGPointZero);
        big.draw();
    });
}
BENCHMARK(BM_BigJumpToEndWithCollapsedSections)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A client's reload of one row in sight (row 5 of section 0). The argument is the client's cells.
void BM_BigOneRowReload(benchmark::State& state)
{
    auto client = makeBigClient(state.range(0));
    BigGrid big(client, state.range(0));
    auto grid = big.grid;
    const Value rows = Value::array({ NSValue_LGridRow::valueWithRow(LGridRowMake(5, 0)) });
    for (auto _ : state) {
        grid->reloadRows(rows);
        big.draw();
    }
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_BigOneRowReload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A client reload at the top (2,000 and 20,000 rows a section; the second argument is the
// client's cells), with the row styles it asks for.
void BM_BigClientReload(benchmark::State& state)
{
    auto client = makeBigClient(state.range(1), static_cast<int32_t>(state.range(0)));
    BigGrid big(client, state.range(1));
    auto grid = big.grid;
    const int64_t before = client->rowStylesAskedFor();
    for (auto _ : state) {
        grid->reload();
        big.draw();
    }
    reportStylesPer(state, client, before);
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_BigClientReload)->ArgsProduct({ { kBigRows, 10 * kBigRows }, { 0, 1 } })->Unit(benchmark::kMillisecond);

// The steps that measure the rows again after a client reload, one a frame (2,000 and 20,000 rows
// a section, the text and styles client; the second argument is 1): the figure is one step, which
// must fit in a frame whatever the rows; "stepsPerReload" counts the steps a reload leaves,
// "stylesPerEvent" the row styles a step asks for. The reloads are untimed.
void BM_BigRemeasuringStep(benchmark::State& state)
{
    ScopedVirtualClock clock;
    auto client = makeBigClient(state.range(1), static_cast<int32_t>(state.range(0)));
    BigGrid big(client, state.range(1));
    auto grid = big.grid;
    int64_t reloads = 0;
    int64_t reloadStyles = 0;
    const int64_t before = client->rowStylesAskedFor();
    for (auto _ : state) {
        if (!grid->remeasuringRows()) {
            state.PauseTiming();
            int64_t asked = client->rowStylesAskedFor();
            grid->reload();
            reloadStyles += client->rowStylesAskedFor() - asked;
            ++reloads;
            state.ResumeTiming();
        }
        clock.advance(LatticeGrid::kRemeasuringInterval);
    }
    state.counters["stepsPerReload"] = static_cast<double>(state.iterations()) / static_cast<double>(reloads);
    state.counters["stylesPerEvent"] = static_cast<double>(client->rowStylesAskedFor() - before - reloadStyles)
        / static_cast<double>(state.iterations());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_BigRemeasuringStep)->ArgsProduct({ { kBigRows, 10 * kBigRows }, { 1 } })->Unit(benchmark::kMillisecond);

// A client reload held while section 1 collapses, timed as the collapse's end runs it (the clock
// moving from just before the animation's end to just past it, before the first step that
// measures rows again: those are BM_BigRemeasuringStep's; the slide's frames before its end are
// untimed, each a frame of its own); the section is expanded again untimed. 2,000 and 20,000
// rows a section; the second argument is the client's cells. "ranShare" is the share of
// iterations whose held reload ran in the timed part. Thirty iterations: the untimed collapse and
// expansion cost many times the timed part.
void BM_BigHeldReloadAtCollapseEnd(benchmark::State& state)
{
    ScopedVirtualClock clock;
    auto client = makeBigClient(state.range(1), static_cast<int32_t>(state.range(0)));
    BigGrid big(client, state.range(1));
    auto grid = big.grid;
    int64_t held = 0;
    int64_t ran = 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid->setSectionAtIndexAsCollapsed(1, true);
        grid->reload();
        clock.advance(0.2);
        held += grid->sectionAnimationGate().reloadHeld() ? 1 : 0;
        // The animation ends 0.5 s after the collapse began: the frames of the slide before its
        // end are left out (each is a frame of its own, with nothing of the reload in it).
        clock.advance(0.29);
        state.ResumeTiming();
        clock.advance(0.02);
        state.PauseTiming();
        ran += grid->sectionAnimationGate().reloadHeld() ? 0 : 1;
        clock.advance(0.49);
        grid->setSectionAtIndexAsCollapsed(1, false);
        clock.advance(1.0);
        state.ResumeTiming();
    }
    state.counters["heldShare"] = static_cast<double>(held) / static_cast<double>(state.iterations());
    state.counters["ranShare"] = static_cast<double>(ran) / static_cast<double>(state.iterations());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_BigHeldReloadAtCollapseEnd)
    ->ArgsProduct({ { kBigRows, 10 * kBigRows }, { 0, 1 } })
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

// ---- Every frame of what a collapse or a client reload sets going, each on the virtual clock's
// ---- 1/60 s with the frame's drawing, timed by the thread's CPU time: the figure (manual time)
// ---- is an iteration's longest frame, which must fit in a 16 ms frame; "frames" counts an
// ---- iteration's frames, "meanFrame" is their mean in ms.

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Frames {
    double longest = 0;
    double total = 0;
    int count = 0;
};

// Runs the frame `event` (the user's tap or the client's call) and then frames of 1/60 s until
// `settled` holds, at most `limit` of them.
template <typename Event, typename Settled>
Frames runFrames(ScopedVirtualClock& clock, const BigGrid& big, Event event, Settled settled, int limit = 600)
{
    Frames frames;
    auto frame = [&](auto work) {
        double start = threadSeconds();
        work();
        big.draw();
        double spent = threadSeconds() - start;
        frames.longest = std::max(frames.longest, spent);
        frames.total += spent;
        ++frames.count;
    };
    frame(event);
    while (frames.count < limit && !settled())
        frame([&] { clock.advance(1.0 / 60); });
    return frames;
}

void reportFrames(benchmark::State& state, const Frames& sum, int64_t iterations)
{
    state.counters["frames"] = static_cast<double>(sum.count) / static_cast<double>(iterations);
    state.counters["meanFrame"] = sum.total * 1000 / std::max(1, sum.count);
}

// Runs a Big grid of the benchmark's rows a section (first argument) and cells (second) through
// `sequence` each iteration, timed by its longest frame (the time the mean of those, the counter
// longestFrame the longest of all, in ms): `sequence(grid)` gives the event that
// starts it and whether it has settled; `after` puts the grid back, untimed. With a third
// argument of 1 the client's data changes every text before each event (every cell in sight is
// drawn again, as every cell was at each reload before a reload handed each cell what it showed
// already); 0 leaves the data as it was, which the grid now draws nothing again for.
template <typename Sequence, typename After>
void runFrameSequences(benchmark::State& state, Sequence sequence, After after)
{
    ScopedVirtualClock clock;
    auto client = makeBigClient(state.range(1), static_cast<int32_t>(state.range(0)));
    BigGrid big(client, state.range(1));
    auto grid = big.grid;
    Frames sum;
    for (auto _ : state) {
        if (state.range(2) != 0)
            client->changeTexts();
        auto [event, settled] = sequence(grid);
        Frames frames = runFrames(clock, big, event, settled);
        state.SetIterationTime(frames.longest);
        sum.longest = std::max(sum.longest, frames.longest);
        sum.total += frames.total;
        sum.count += frames.count;
        after(clock, grid);
    }
    reportFrames(state, sum, state.iterations());
    state.counters["longestFrame"] = sum.longest * 1000;
    grid = nullptr;
    LGridCellPool::reset();
}

// A section collapsed while the client reloads (the reload held until the slide ends), every frame
// until the slide has ended, the held reload has run and the rows are measured again; the section
// is expanded again untimed. 2,000 and 20,000 rows a section, the text and styles client.
// "heldShare" is the share of iterations whose reload the collapse held.
void BM_BigCollapseWithHeldReloadFrames(benchmark::State& state)
{
    int64_t held = 0;
    runFrameSequences(
        state,
        [&held](const Ref<LatticeGrid>& grid) {
            auto event = [grid, &held] {
                grid->setSectionAtIndexAsCollapsed(1, true);
                grid->reload();
                held += grid->sectionAnimationGate().reloadHeld() ? 1 : 0;
            };
            auto settled = [grid] {
                return !grid->sectionAnimationGate().animating() && !grid->sectionAnimationGate().reloadHeld()
                    && !grid->remeasuringRows();
            };
            return std::make_pair(event, settled);
        },
        [](ScopedVirtualClock& clock, const Ref<LatticeGrid>& grid) {
            grid->setSectionAtIndexAsCollapsed(1, false);
            clock.advance(1.0);
            while (grid->remeasuringRows())
                clock.advance(LatticeGrid::kRemeasuringInterval);
        });
    state.counters["heldShare"] = static_cast<double>(held) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BigCollapseWithHeldReloadFrames)
    ->ArgsProduct({ { kBigRows, 10 * kBigRows }, { 1 }, { 0, 1 } })
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A client reload at the top, every frame until the rows are measured again. 2,000 and 20,000 rows
// a section, the text and styles client.
void BM_BigClientReloadFrames(benchmark::State& state)
{
    runFrameSequences(
        state,
        [](const Ref<LatticeGrid>& grid) {
            return std::make_pair([grid] { grid->reload(); }, [grid] { return !grid->remeasuringRows(); });
        },
        [](ScopedVirtualClock&, const Ref<LatticeGrid>&) {});
}
BENCHMARK(BM_BigClientReloadFrames)
    ->ArgsProduct({ { kBigRows, 10 * kBigRows }, { 1 }, { 0, 1 } })
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
