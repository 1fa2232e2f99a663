#pragma once

// What the grid benchmarks share: the clients that feed their grids, the grid they lay out, and
// the loops and counters more than one file of them runs.
#include "foundation/NSObject.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridDataSource.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridRow.h"
#include "grid/LatticeGrid.h"

#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GridBench {

inline constexpr int32_t kColumns = 20;
inline constexpr float kRowHeight = 40;
inline constexpr int32_t kSteps = 200;

// Bytes the allocator has handed out, counting the large blocks it maps on its own: without
// them the figure depends on what ran before and on the allocator's mapping threshold.
size_t heapInUse();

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
void scrollStepByStep(benchmark::State& state, const Ref<LatticeGrid>& grid);

// Layout passes of `grid` at the top (second argument 0) or scrolled down to content y `y` (1);
// the grid is let go afterwards, before its client.
void runLayoutPasses(benchmark::State& state, Ref<LatticeGrid> grid, float y);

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
    WideBenchClient(Passkey key, int32_t columns, int32_t sections, int32_t rowsPerSection, BenchCells cells);
    static Ref<WideBenchClient> make(
        int32_t columns, int32_t sections, int32_t rowsPerSection, BenchCells cells = BenchCells::Empty)
    {
        return NSObject::make<WideBenchClient>(columns, sections, rowsPerSection, cells);
    }
    bool respondsToSelector(std::string_view selector) const override;
    int32_t numberOfColsForLatticeGrid(const Ref<LatticeGrid>&) override { return m_columns; }
    int32_t numberOfSectionsInLatticeGrid(const Ref<LatticeGrid>&) override { return m_sections; }
    int32_t latticeGridNumberOfRowsInSection(const Ref<LatticeGrid>&, int32_t) override { return m_rowsPerSection; }
    Ref<LGridCell> latticeGridCellForGridCoord(const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord) override;
    Ref<LGridColRowStyle> latticeGridStyleForColAtIndex(const Ref<LatticeGrid>&, int32_t column) override;
    Ref<LGridColRowStyle> latticeGridStyleForRowAtIndexInSection(
        const Ref<LatticeGrid>&, int32_t index, int32_t) override;
    int64_t cellsAskedFor() const { return m_cellsAskedFor; }
    // The data changes so that every cell's text is another, for the client's next reload.
    void changeTexts() { ++m_textChanges; }
    int64_t rowStylesAskedFor() const { return m_rowStylesAskedFor; }

private:
    // The text of the item at a place, as the list formats a plane's field: a flight number, a
    // height or a speed with its unit.
    static std::string itemText(int32_t column, LGridRow row);

    int32_t m_columns;
    int32_t m_sections;
    int32_t m_rowsPerSection;
    BenchCells m_cells;
    Ref<LGridCellStyle> m_alternate;
    std::vector<Ref<LGridColRowStyle>> m_columnStyles;
    int64_t m_cellsAskedFor { 0 };
    int64_t m_rowStylesAskedFor { 0 };
    int64_t m_textChanges { 0 };
};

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

} // namespace GridBench
