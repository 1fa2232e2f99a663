// The grid engine sideways and with many sections, as with many rows: a far jump across 10,000
// columns or down 10,000 sections must cost what the visible window costs (within 1.5x of 100
// columns or sections), and a layout pass of 10,000 sections within 3x of one of 100.
//
// Costs that must not grow with the column or section count (each within 1.5x between 100 and
// 100,000 columns or sections in one run, the cells asked for per pass bounded by what is
// visible): a layout pass scrolled sideways, selecting and deselecting one row, a scroll step
// with selected rows, a layout pass of many sections, collapsing and expanding the top section
// (100 and 10,000 sections), a scroll step below half of 100 or 10,000 sections collapsed (the
// count of collapsed sections it asks for is kept by the manager; beside it, that count kept
// against counted on every ask). The heap held per section and per column is reported too; a
// section must cost under 64 bytes. A layout pass followed by a client reload with the default
// sizes stays within 3x from 100 to 100,000 rows, columns or sections. Collapsing half of the
// sections one at a time costs the same per section collapsed with 100 and with 10,000 of them.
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

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace GridBench;

// One programmatic jump nine tenths of the way across a grid of 40 rows and one back to the
// left edge, with 100 and with 10,000 columns. The cost and the cells asked for per jump must
// follow what is visible, not the column count.
void BM_SidewaysFarJump(benchmark::State& state)
{
    const auto columns = static_cast<int32_t>(state.range(0));
    auto client = WideBenchClient::make(columns, 1, 40);
    auto grid = makeGrid(client);
    // Columns are 121 points apart (120 plus a 1-point line).
    const float far = 121.0f * static_cast<float>(columns / 10 * 9) + 0.5f;
    const int64_t before = client->cellsAskedFor();
    for (auto _ : state) {
        grid->setContentOffset(CGPointMake(far, 0));
        grid->setContentOffset(CGPointMake(0, 0));
    }
    const auto jumps = static_cast<double>(2 * state.iterations());
    state.counters["cellsPerJump"] = static_cast<double>(client->cellsAskedFor() - before) / jumps;
    state.counters["visibleCells"]
        = static_cast<double>(grid->visibleRows().size() * grid->visibleColumnIndexes().size());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_SidewaysFarJump)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Sections of ten rows, each under a 30-point header: 440 points a section.
constexpr int32_t kRowsPerSection = 10;
constexpr float kSectionHeight = 30.0f + 41.0f * kRowsPerSection;

// One programmatic jump nine tenths of the way down a grid of 100 and of 10,000 sections and
// one back to the top.
void BM_SectionFarJump(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    auto client = WideBenchClient::make(kColumns, sections, kRowsPerSection);
    const float far = kSectionHeight * static_cast<float>(sections / 10 * 9) + 100.5f;
    runMovePairs(state, client, makeGrid(client), "cellsPerJump", [far](const Ref<LatticeGrid>& grid) {
        grid->setContentOffset(CGPointMake(0, far));
        grid->setContentOffset(CGPointMake(0, 0));
    });
}
BENCHMARK(BM_SectionFarJump)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One layout pass of a grid of 100 and of 10,000 sections, at the top (second argument 0) or
// scrolled half way down (1).
void BM_SectionLayoutPass(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    auto client = WideBenchClient::make(kColumns, sections, kRowsPerSection);
    runLayoutPasses(state, makeGrid(client), kSectionHeight * static_cast<float>(sections / 2) + 100.5f);
}
BENCHMARK(BM_SectionLayoutPass)
    ->Args({ 100, 0 })
    ->Args({ 10000, 0 })
    ->Args({ 100000, 0 })
    ->Args({ 100, 1 })
    ->Args({ 10000, 1 })
    ->Args({ 100000, 1 })
    ->Unit(benchmark::kMicrosecond);

// Layout passes of a grid of 40 rows and 100 or 100,000 columns, scrolled half way across
// (no frozen column), counting the cells asked for per pass.
void BM_SidewaysLayoutPass(benchmark::State& state)
{
    const auto columns = static_cast<int32_t>(state.range(0));
    auto client = WideBenchClient::make(columns, 1, 40);
    auto grid = makeGrid(client);
    grid->setContentOffset(CGPointMake(121.0f * static_cast<float>(columns / 2) + 0.5f, 0));
    const int64_t before = client->cellsAskedFor();
    for (auto _ : state) {
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
    }
    state.counters["cellsPerPass"]
        = static_cast<double>(client->cellsAskedFor() - before) / static_cast<double>(state.iterations());
    state.counters["visibleCells"]
        = static_cast<double>(grid->visibleRows().size() * grid->visibleColumnIndexes().size());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_SidewaysLayoutPass)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Selecting one row and deselecting it again, in the multiple-rows mode, with 100 and 100,000
// columns.
void BM_SelectRow(benchmark::State& state)
{
    const auto columns = static_cast<int32_t>(state.range(0));
    auto client = WideBenchClient::make(columns, 1, 40);
    auto grid = makeGrid(client);
    grid->setSelectionMode(LGridSelectionModeMultipleRows);
    for (auto _ : state) {
        grid->setRowAsSelectedAnimated(LGridRowMake(3, 0), true, false);
        grid->setRowAsSelectedAnimated(LGridRowMake(3, 0), false, false);
    }
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_SelectRow)->Arg(100)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Scrolling one row at a time through 200 rows of which every fourth is selected (multiple-rows
// mode), with 100 and 100,000 columns: each row coming into sight asks whether it is selected.
void BM_ScrollStepWithSelectedRows(benchmark::State& state)
{
    const auto columns = static_cast<int32_t>(state.range(0));
    auto client = WideBenchClient::make(columns, 1, 1000);
    auto grid = makeGrid(client);
    grid->setSelectionMode(LGridSelectionModeMultipleRows);
    for (int32_t r = 0; r < 240; r += 4)
        grid->setRowAsSelectedAnimated(LGridRowMake(r, 0), true, false);
    scrollStepByStep(state, grid);
    state.counters["selectedRows"] = static_cast<double>(grid->selectedRowList().size());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_ScrollStepWithSelectedRows)->Arg(100)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Collapsing section 0 at the top of a grid of 100 and of 10,000 sections and expanding it
// again, each run to its end on a virtual clock (the fade, the slide and the closing relayout),
// counting the cells asked for.
void BM_CollapseExpandTopSection(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    ScopedVirtualClock clock;
    auto client = WideBenchClient::make(kColumns, sections, kRowsPerSection);
    runMovePairs(state, client, makeGrid(client), "cellsPerToggle", [&clock](const Ref<LatticeGrid>& grid) {
        grid->setSectionAtIndexAsCollapsed(0, true);
        clock.advance(1.0);
        grid->setSectionAtIndexAsCollapsed(0, false);
        clock.advance(1.0);
    });
}
BENCHMARK(BM_CollapseExpandTopSection)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A laid-out grid over `client` (which the caller keeps: the grid holds its client weakly) whose
// first half of sections are collapsed, their animations ended.
Ref<LatticeGrid> gridWithFirstHalfCollapsed(ScopedVirtualClock& clock, const Ref<WideBenchClient>& client)
{
    auto grid = makeGrid(client);
    const int32_t sections = grid->numberOfSections();
    for (int32_t section = 0; section < sections / 2; ++section)
        grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(section), true);
    clock.advance(1.0);
    return grid;
}

// Scrolling one row at a time below 50 and 5,000 collapsed sections (the first half of 100 and of
// 10,000 sections of ten rows), 200 rows down and back: a scroll step asks whether every section
// is collapsed, and the answer must not cost more with more collapsed sections above.
void BM_ScrollStepBelowCollapsedSections(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    ScopedVirtualClock clock;
    auto client = WideBenchClient::make(kColumns, sections, kRowsPerSection);
    auto grid = gridWithFirstHalfCollapsed(clock, client);
    // Collapsed sections show their 30-point headers alone.
    const float top = 30.0f * static_cast<float>(sections / 2) + 30.0f;
    int32_t step = 0;
    int32_t direction = 1;
    for (auto _ : state) {
        step += direction;
        if (step == kSteps || step == 0)
            direction = -direction;
        // Every tenth row starts the next section, under its header.
        grid->setContentOffset(CGPointMake(0, top + 41.0f * static_cast<float>(step) + 0.5f));
    }
    state.counters["collapsed"] = static_cast<double>(grid->numberOfSectionsCollapsed());
    state.counters["visibleRows"] = static_cast<double>(grid->visibleRows().size());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_ScrollStepBelowCollapsedSections)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The count of collapsed sections a scroll step asks for, with half of 100 and of 10,000 sections
// collapsed: kept by the manager between changes (second argument 1) against counted over the
// section objects on every ask (0), the plain way.
void BM_CollapsedSectionCount(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    const bool kept = state.range(1) != 0;
    ScopedVirtualClock clock;
    auto client = WideBenchClient::make(kColumns, sections, kRowsPerSection);
    auto grid = gridWithFirstHalfCollapsed(clock, client);
    auto manager = LatticeGridTestSeam::manager(grid);
    uint32_t collapsed = 0;
    for (auto _ : state) {
        collapsed = kept ? manager->numberOfCollapsedSections() : manager->countCollapsedSections();
        benchmark::DoNotOptimize(collapsed);
    }
    state.counters["collapsed"] = static_cast<double>(collapsed);
    manager = nullptr;
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_CollapsedSectionCount)->ArgsProduct({ { 100, 10000 }, { 0, 1 } });

// Collapsing the first half of 100 and of 10,000 sections of ten rows one at a time, all
// animating at once, to the end of their slides on a virtual clock; the time is per section
// collapsed, and must not grow with the section count (each slide's end lays the window out
// once, and the steps past the collapsed sections leap them).
void BM_CollapseHalfOfSections(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ScopedVirtualClock clock;
        auto client = WideBenchClient::make(kColumns, sections, kRowsPerSection);
        auto grid = makeGrid(client);
        state.ResumeTiming();
        for (int32_t section = 0; section < sections / 2; ++section)
            grid->setSectionAtIndexAsCollapsed(static_cast<uint32_t>(section), true);
        clock.advance(1.0);
        state.PauseTiming();
        grid = nullptr;
        LGridCellPool::reset();
        state.ResumeTiming();
    }
    state.counters["perSection"] = benchmark::Counter(
        static_cast<double>(sections / 2), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CollapseHalfOfSections)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The next section shown at or after the first of a run of collapsed sections (the first half of
// 100 and of 10,000), as a step from a row to the next one shown asks it: the collapsed ones kept
// as runs (second argument 1) against a walk over a flag per section (0), the plain way at its
// cheapest (the grid's own walk asked each section object).
void BM_NextShownSectionPastCollapsed(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    const bool runs = state.range(1) != 0;
    LGridCollapsedRuns collapsedRuns;
    std::vector<bool> collapsed(static_cast<size_t>(sections), false);
    for (int32_t section = 0; section < sections / 2; ++section) {
        collapsedRuns.setCollapsed(section, true);
        collapsed[static_cast<size_t>(section)] = true;
    }
    int32_t shown = 0;
    for (auto _ : state) {
        if (runs) {
            shown = collapsedRuns.firstNotCollapsedFrom(0);
        } else {
            shown = 0;
            while (shown < sections && collapsed[static_cast<size_t>(shown)])
                ++shown;
        }
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_NextShownSectionPastCollapsed)->ArgsProduct({ { 100, 10000 }, { 0, 1 } });

// Heap held by a laid-out grid of 100 and of 100,000 sections of ten rows, per section.
void BM_MemoryPerSection(benchmark::State& state)
{
    const auto sections = static_cast<int32_t>(state.range(0));
    measureHeapPer(
        state, "bytesPerSection", [sections] { return WideBenchClient::make(kColumns, sections, kRowsPerSection); });
}
BENCHMARK(BM_MemoryPerSection)->Arg(100)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Heap held by a laid-out grid of 40 rows and 100 or 100,000 columns, per column.
void BM_MemoryPerColumn(benchmark::State& state)
{
    const auto columns = static_cast<int32_t>(state.range(0));
    measureHeapPer(state, "bytesPerColumn", [columns] { return WideBenchClient::make(columns, 1, 40); });
}
BENCHMARK(BM_MemoryPerColumn)->Arg(100)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- The window's anchor after a layout pass: frozen columns scrolled sideways, and frozen
// ---- rows over many sections scrolled to a row whose index in its section is below the
// ---- frozen count. The pass and the cells it asks for must not grow with what was scrolled
// ---- past (100 and 100,000 columns or sections; a client reload asks for every cell again).

// Layout passes of a grid with three frozen columns scrolled nine tenths of the way across
// (first argument: the column count), or with three frozen rows scrolled nine tenths of the way
// down sections of ten rows to the third row of a section (first argument: the section count;
// second argument 1). With a third argument of 1 each pass is followed by a client reload, which
// asks the data source for its counts and sizes again.
void BM_AnchoredReload(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const bool sections = state.range(1) != 0;
    const bool reload = state.range(2) != 0;
    auto client
        = sections ? WideBenchClient::make(kColumns, count, kRowsPerSection) : WideBenchClient::make(count, 1, 40);
    auto grid = makeGrid(client);
    if (sections)
        grid->setNumberOfFrozenRows(3);
    else
        grid->setNumberOfFrozenColumns(3);
    grid->setNeedsLayout();
    grid->layoutIfNeeded();
    const CGPoint far = sections
        ? CGPointMake(0, kSectionHeight * static_cast<float>(count / 10 * 9) + 30 + 41 * 2 + 1.5f)
        : CGPointMake(121.0f * static_cast<float>(count / 10 * 9) + 0.5f, 0);
    grid->setContentOffset(far);
    const int64_t before = client->cellsAskedFor();
    for (auto _ : state) {
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        if (reload)
            grid->reload();
    }
    state.counters["cellsPerPass"]
        = static_cast<double>(client->cellsAskedFor() - before) / static_cast<double>(state.iterations());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_AnchoredReload)->ArgsProduct({ { 100, 100000 }, { 0, 1 }, { 0, 1 } })->Unit(benchmark::kMicrosecond);

// ---- End of the window's anchor block.

// A layout pass followed by a client reload, at the top of a grid whose sizes are all the
// defaults: 100 and 100,000 rows of 20 columns (second argument 0), columns of 40 rows (1), or
// sections of ten rows (2). The reload asks the data source for its counts again; measuring the
// rows and columns must cost what the visible window costs, so the pair stays within 3x from
// 100 to 100,000.
void BM_LayoutPassAndClientReload(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const auto kind = state.range(1);
    auto client = kind == 0 ? WideBenchClient::make(kColumns, 1, count)
        : kind == 1         ? WideBenchClient::make(count, 1, 40)
                            : WideBenchClient::make(kColumns, count, kRowsPerSection);
    auto grid = makeGrid(client);
    const int64_t before = client->cellsAskedFor();
    for (auto _ : state) {
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
        grid->reload();
    }
    state.counters["cellsPerPass"]
        = static_cast<double>(client->cellsAskedFor() - before) / static_cast<double>(state.iterations());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_LayoutPassAndClientReload)->ArgsProduct({ { 100, 100000 }, { 0, 1, 2 } })->Unit(benchmark::kMicrosecond);

} // namespace
