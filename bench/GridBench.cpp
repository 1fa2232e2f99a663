// The grid engine's scrolling cost: a 20-column grid in a 768 x 1024 view scrolled one row at a
// time, 200 rows down and 200 rows back, with 1,000 rows and with 1,000,000 rows. The cost per
// step must not grow with the row count. Also the first layout of a full visible window, and the
// heap the million-row grid holds once laid out (the engine keeps loaded rows only).
//
// The same grid with a delegate that answers row styles the way the data grid does (a new style
// for every odd row, none for the even ones): a programmatic jump far down and back, a layout
// pass (what a rotation, a frame change or a collapse pays), and the heap per row. A jump and a
// layout pass must cost what the visible window costs, whatever the row count.
//
// Sideways and with many sections the same holds: a far jump across 10,000 columns or down
// 10,000 sections must cost what the visible window costs (within 1.5x of 100 columns or
// sections), and a layout pass of 10,000 sections within 3x of one of 100.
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

// Bytes the allocator has handed out, counting the large blocks it maps on its own: without
// them the figure depends on what ran before and on the allocator's mapping threshold.
size_t heapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

constexpr int32_t kColumns = 20;
constexpr float kRowHeight = 40;
constexpr int32_t kSteps = 200;

class BenchClient : public NSObject, public LGridDataSource, public LGridDelegate {
    VX_OBJECT(BenchClient, NSObject)
public:
    BenchClient(Passkey key, int32_t rows)
        : NSObject(key)
        , m_rows(rows)
    {
    }
    static Ref<BenchClient> make(int32_t rows) { return NSObject::make<BenchClient>(rows); }
    int32_t numberOfColsForLatticeGrid(const Ref<LatticeGrid>&) override { return kColumns; }
    Ref<LGridCell> latticeGridCellForGridCoord(const Ref<LatticeGrid>& grid, const Ref<LGridCoord>&) override
    {
        auto cell = grid->dequeueReusableCellWithIdentifier(std::string("Cell"));
        return cell ? cell : LGridCell::initWithReuseIdentifier("Cell");
    }
    int32_t latticeGridNumberOfRowsInSection(const Ref<LatticeGrid>&, int32_t) override { return m_rows; }

private:
    int32_t m_rows;
};

// Answers row styles as the data grid does: alternate rows get a fresh style with their height
// and a cell style, the others none.
class StyledBenchClient final : public BenchClient {
    VX_OBJECT(StyledBenchClient, BenchClient)
public:
    StyledBenchClient(Passkey key, int32_t rows)
        : BenchClient(key, rows)
        , m_alternate(LGridCellStyle::styleWithBackgroundColorWithTextColorWithFont(
              UIColor::colorWithRedGreenBlueAlpha(0.2f, 0.2f, 0.25f, 1), UIColor::whiteColor(), nullptr))
    {
    }
    static Ref<StyledBenchClient> make(int32_t rows) { return NSObject::make<StyledBenchClient>(rows); }
    bool respondsToSelector(std::string_view selector) const override
    {
        return selector == LGridSelector::latticeGridStyleForRowAtIndexInSection;
    }
    Ref<LGridColRowStyle> latticeGridStyleForRowAtIndexInSection(
        const Ref<LatticeGrid>&, int32_t index, int32_t) override
    {
        if (index % 2 == 0)
            return nullptr;
        return LGridColRowStyle::styleWithSizeWithCellStyle(kRowHeight, m_alternate);
    }

private:
    Ref<LGridCellStyle> m_alternate;
};

// A 768 x 1024 grid with 120-point columns and 40-point rows, laid out, fed by `client` (a data
// source and delegate).
template <typename Client> Ref<LatticeGrid> makeGrid(const Ref<Client>& client)
{
    auto grid = LatticeGrid::initWithFrame(CGRectMake(0, 0, 768, 1024));
    grid->setDataSource(client);
    grid->setDelegate(client);
    grid->setDefaultColumnStyle(LGridColRowStyle::styleWithSizeWithCellStyle(120.0f, nullptr));
    grid->setDefaultRowStyle(LGridColRowStyle::styleWithSizeWithCellStyle(kRowHeight, nullptr));
    grid->setMinimumRowHeight(10.0f);
    grid->layoutIfNeeded();
    return grid;
}

// Heap held by a grid laid out for the client `makeClient` makes, in all and per unit of the
// benchmark's argument (rows, sections or columns) under the counter `perUnit`.
template <typename MakeClient> void measureHeapPer(benchmark::State& state, const char* perUnit, MakeClient makeClient)
{
    double bytes = 0;
    for (auto _ : state) {
        auto client = makeClient();
        size_t before = heapInUse();
        auto grid = makeGrid(client);
        size_t after = heapInUse();
        bytes = static_cast<double>(after - before);
        grid = nullptr;
        LGridCellPool::reset();
    }
    state.counters["bytes"] = bytes;
    state.counters[perUnit] = bytes / static_cast<double>(state.range(0));
}

// One row down per iteration, kSteps rows down and back up again. The rows are 41 points apart
// (40 plus a 1-point line).
void scrollStepByStep(benchmark::State& state, const Ref<LatticeGrid>& grid)
{
    int32_t step = 0;
    int32_t direction = 1;
    for (auto _ : state) {
        step += direction;
        if (step == kSteps || step == 0)
            direction = -direction;
        grid->setContentOffset(CGPointMake(0, 41.0f * static_cast<float>(step) + 0.5f));
    }
}

void BM_ScrollStep(benchmark::State& state)
{
    auto client = BenchClient::make(static_cast<int32_t>(state.range(0)));
    auto grid = makeGrid(client);
    scrollStepByStep(state, grid);
    state.counters["visibleRows"] = static_cast<double>(grid->visibleRows().size());
    state.counters["rows"] = static_cast<double>(state.range(0));
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_ScrollStep)->Arg(1000)->Arg(1000000);

void BM_FirstLayout(benchmark::State& state)
{
    auto client = BenchClient::make(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        auto grid = makeGrid(client);
        benchmark::DoNotOptimize(grid.get());
        state.PauseTiming();
        grid = nullptr;
        LGridCellPool::reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstLayout)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Heap held by a laid-out grid, per row of the data.
void BM_MemoryPerRow(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    measureHeapPer(state, "bytesPerRow", [rows] { return BenchClient::make(rows); });
}
BENCHMARK(BM_MemoryPerRow)->Arg(1000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One programmatic jump to nine tenths of the way down and one back to the top.
void BM_FarJumpWithRowStyles(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    auto client = StyledBenchClient::make(rows);
    auto grid = makeGrid(client);
    const float far = 41.0f * static_cast<float>(rows / 10 * 9) + 0.5f;
    for (auto _ : state) {
        grid->setContentOffset(CGPointMake(0, far));
        grid->setContentOffset(CGPointMake(0, 0));
    }
    state.counters["visibleRows"] = static_cast<double>(grid->visibleRows().size());
    grid = nullptr;
    LGridCellPool::reset();
}
BENCHMARK(BM_FarJumpWithRowStyles)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Layout passes of `grid` at the top (second argument 0) or scrolled down to content y `y` (1);
// the grid is let go afterwards, before its client.
void runLayoutPasses(benchmark::State& state, Ref<LatticeGrid> grid, float y)
{
    if (state.range(1))
        grid->setContentOffset(CGPointMake(0, y));
    for (auto _ : state) {
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
    }
    state.counters["visibleRows"] = static_cast<double>(grid->visibleRows().size());
    grid = nullptr;
    LGridCellPool::reset();
}

// One layout pass of a grid at the top (second argument 0) or scrolled half way down (1).
void BM_LayoutPassWithRowStyles(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    auto client = StyledBenchClient::make(rows);
    runLayoutPasses(state, makeGrid(client), 41.0f * static_cast<float>(rows / 2) + 0.5f);
}
BENCHMARK(BM_LayoutPassWithRowStyles)
    ->Args({ 1000, 0 })
    ->Args({ 1000000, 0 })
    ->Args({ 1000, 1 })
    ->Args({ 1000000, 1 })
    ->Unit(benchmark::kMicrosecond);

// Heap held by a laid-out grid whose delegate answers row styles, per row of the data.
void BM_MemoryPerRowWithRowStyles(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    measureHeapPer(state, "bytesPerRow", [rows] { return StyledBenchClient::make(rows); });
}
BENCHMARK(BM_MemoryPerRowWithRowStyles)->Arg(1000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a WideBenchClient's cells are: empty cells and no styles, or the aircraft list's kind of
// client: text cells (LGridTextCell, as the data grid's text cells are) showing their item's
// text, a row style of its height and an alternate cell style on every odd row (a new one each
// time it is asked), and a style for each column, as the list's columns have (the Big
// benchmarks put that grid in a key window, as the list is).
enum class BenchCells { Empty = 0, TextWithRowStyles = 1 };

// A grid of any number of columns and sections of equal row counts, counting the cells and the
// row styles it is asked for.
class WideBenchClient final : public NSObject, public LGridDataSource, public LGridDelegate {
    VX_OBJECT(WideBenchClient, NSObject)
public:
    WideBenchClient(Passkey key, int32_t columns, int32_t sections, int32_t rowsPerSection, BenchCells cells)
        : NSObject(key)
        , m_columns(columns)
        , m_sections(sections)
        , m_rowsPerSection(rowsPerSection)
        , m_cells(cells)
        , m_alternate(LGridCellStyle::styleWithBackgroundColorWithTextColorWithFont(
              UIColor::colorWithRedGreenBlueAlpha(0.2f, 0.2f, 0.25f, 1), UIColor::whiteColor(), nullptr))
    {
        if (cells != BenchCells::TextWithRowStyles)
            return;
        // Each column's look: its width and its text's colour, kept as the list keeps its columns.
        for (int32_t c = 0; c < columns; ++c) {
            auto look = LGridCellStyle::styleWithBackgroundColorWithTextColorWithFont(nullptr,
                UIColor::colorWithRedGreenBlueAlpha(0.1f * static_cast<float>(c % 10), 0.3f, 0.6f, 1), nullptr);
            m_columnStyles.push_back(LGridColRowStyle::styleWithSizeWithCellStyle(120.0f, look));
        }
    }
    static Ref<WideBenchClient> make(
        int32_t columns, int32_t sections, int32_t rowsPerSection, BenchCells cells = BenchCells::Empty)
    {
        return NSObject::make<WideBenchClient>(columns, sections, rowsPerSection, cells);
    }
    bool respondsToSelector(std::string_view selector) const override
    {
        if (m_sections != 1 && selector == LGridSelector::numberOfSectionsInLatticeGrid)
            return true;
        return m_cells == BenchCells::TextWithRowStyles
            && (selector == LGridSelector::latticeGridStyleForRowAtIndexInSection
                || selector == LGridSelector::latticeGridStyleForColAtIndex);
    }
    int32_t numberOfColsForLatticeGrid(const Ref<LatticeGrid>&) override { return m_columns; }
    int32_t numberOfSectionsInLatticeGrid(const Ref<LatticeGrid>&) override { return m_sections; }
    int32_t latticeGridNumberOfRowsInSection(const Ref<LatticeGrid>&, int32_t) override { return m_rowsPerSection; }
    Ref<LGridCell> latticeGridCellForGridCoord(const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) override
    {
        ++m_cellsAskedFor;
        if (m_cells == BenchCells::Empty) {
            auto cell = grid->dequeueReusableCellWithIdentifier(std::string("Cell"));
            return cell ? cell : LGridCell::initWithReuseIdentifier("Cell");
        }
        auto cell
            = std::dynamic_pointer_cast<LGridTextCell>(grid->dequeueReusableCellWithIdentifier(std::string("Text")));
        if (!cell)
            cell = LGridTextCell::initWithReuseIdentifier("Text");
        cell->setText(itemText(coord->column(), coord->row()));
        return cell;
    }
    Ref<LGridColRowStyle> latticeGridStyleForColAtIndex(const Ref<LatticeGrid>&, int32_t column) override
    {
        return column >= 0 && static_cast<size_t>(column) < m_columnStyles.size()
            ? m_columnStyles[static_cast<size_t>(column)]
            : nullptr;
    }
    Ref<LGridColRowStyle> latticeGridStyleForRowAtIndexInSection(
        const Ref<LatticeGrid>&, int32_t index, int32_t) override
    {
        ++m_rowStylesAskedFor;
        if (index % 2 == 0)
            return nullptr;
        return LGridColRowStyle::styleWithSizeWithCellStyle(kRowHeight, m_alternate);
    }
    int64_t cellsAskedFor() const { return m_cellsAskedFor; }
    int64_t rowStylesAskedFor() const { return m_rowStylesAskedFor; }

private:
    // The text of the item at a place, as the list formats a plane's field: a flight number, a
    // height or a speed with its unit.
    static std::string itemText(int32_t column, LGridRow row)
    {
        int32_t item = row.section * 100003 + row.index;
        switch (column % 3) {
        case 0:
            return "KST" + std::to_string(1000 + item % 9000);
        case 1:
            return std::to_string(item * 37 % 41000) + " ft";
        default:
            return std::to_string(120 + item * 7 % 380) + " kt";
        }
    }

    int32_t m_columns;
    int32_t m_sections;
    int32_t m_rowsPerSection;
    BenchCells m_cells;
    Ref<LGridCellStyle> m_alternate;
    std::vector<Ref<LGridColRowStyle>> m_columnStyles;
    int64_t m_cellsAskedFor { 0 };
    int64_t m_rowStylesAskedFor { 0 };
};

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

// Runs `moves` (a move there and one back) on `grid` each iteration and reports the cells the
// client was asked for per move under `perMove`; the grid is let go afterwards, before its
// client.
template <typename Moves>
void runMovePairs(benchmark::State& state, const Ref<WideBenchClient>& client, Ref<LatticeGrid> grid,
    const char* perMove, Moves moves)
{
    const int64_t before = client->cellsAskedFor();
    for (auto _ : state)
        moves(grid);
    state.counters[perMove]
        = static_cast<double>(client->cellsAskedFor() - before) / static_cast<double>(2 * state.iterations());
    grid = nullptr;
    LGridCellPool::reset();
}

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

} // namespace
