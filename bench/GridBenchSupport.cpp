/*
 * Drives a grid through scroll steps or layout passes inside a benchmark's loop, and supplies the
 * client that feeds it generated cells and styles. The kind of cells picked at construction
 * decides which selectors the client answers to, which cells it hands out and whether it holds
 * column styles. Texts are computed from the coordinate alone, apart from a mark that depends on
 * the change count. The request counters only grow, so a caller takes the difference of two
 * readings.
 */
#include "GridBenchSupport.h"

#include "graphics/UIColor.h"
#include "grid/LGridCell.h"
#include "grid/LGridCoord.h"
#include "grid/LGridSelector.h"
#include "grid/LGridTextCell.h"
#include "grid/NSValue+LGridRow.h"

#include <malloc.h>

namespace GridBench {

size_t heapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void scrollStepByStep(benchmark::State& state, const Ref<LatticeGrid>& grid)
{
    int32_t step = 0;
    int32_t direction = 1;
    for (auto _ : state) {
        // Steps run 1 to 200, then back to 0, so a full cycle takes 400 iterations and offsets
        // stay between 0.5 and 8200.5. The half point keeps an offset off the exact row boundary.
        step += direction;
        if (step == kSteps || step == 0)
            direction = -direction;
        grid->setContentOffset(CGPointMake(0, 41.0f * static_cast<float>(step) + 0.5f));
    }
}

void runLayoutPasses(benchmark::State& state, Ref<LatticeGrid> grid, float y)
{
    if (state.range(1))
        grid->setContentOffset(CGPointMake(0, y));
    for (auto _ : state) {
        grid->setNeedsLayout();
        grid->layoutIfNeeded();
    }
    state.counters["visibleRows"] = static_cast<double>(grid->visibleRows().size());
    // Drops only this function's reference: the grid dies here only if the caller kept none. The
    // visible rows must be read before this.
    grid = nullptr;
    LGridCellPool::reset();
}

WideBenchClient::WideBenchClient(
    Passkey key, int32_t columns, int32_t sections, int32_t rowsPerSection, BenchCells cells)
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
        auto look = LGridCellStyle::styleWithBackgroundColorWithTextColorWithFont(
            nullptr, UIColor::colorWithRedGreenBlueAlpha(0.1f * static_cast<float>(c % 10), 0.3f, 0.6f, 1), nullptr);
        m_columnStyles.push_back(LGridColRowStyle::styleWithSizeWithCellStyle(120.0f, look));
    }
}

bool WideBenchClient::respondsToSelector(std::string_view selector) const
{
    // A client with one section doesn't claim the section count method, though it implements it.
    if (m_sections != 1 && selector == LGridSelector::numberOfSectionsInLatticeGrid)
        return true;
    return m_cells == BenchCells::TextWithRowStyles
        && (selector == LGridSelector::latticeGridStyleForRowAtIndexInSection
            || selector == LGridSelector::latticeGridStyleForColAtIndex);
}

Ref<LGridCell> WideBenchClient::latticeGridCellForGridCoord(const Ref<LatticeGrid>& grid, const Ref<LGridCoord>& coord)
{
    ++m_cellsAskedFor;
    if (m_cells == BenchCells::Empty) {
        auto cell = grid->dequeueReusableCellWithIdentifier(std::string("Cell"));
        return cell ? cell : LGridCell::initWithReuseIdentifier("Cell");
    }
    auto cell = std::dynamic_pointer_cast<LGridTextCell>(grid->dequeueReusableCellWithIdentifier(std::string("Text")));
    // The cast gives null both for no cell and for one of another type, so either way a new cell
    // is made.
    if (!cell)
        cell = LGridTextCell::initWithReuseIdentifier("Text");
    std::string text = itemText(coord->column(), coord->row());
    // Every other change of the data marks each text, so that every cell in sight shows another.
    if (m_textChanges % 2 == 1)
        text += " *";
    cell->setText(text);
    return cell;
}

Ref<LGridColRowStyle> WideBenchClient::latticeGridStyleForColAtIndex(const Ref<LatticeGrid>&, int32_t column)
{
    return column >= 0 && static_cast<size_t>(column) < m_columnStyles.size()
        ? m_columnStyles[static_cast<size_t>(column)]
        : nullptr;
}

Ref<LGridColRowStyle> WideBenchClient::latticeGridStyleForRowAtIndexInSection(
    const Ref<LatticeGrid>&, int32_t index, int32_t)
{
    // Counted before the parity test, so even rows that get no style count too.
    ++m_rowStylesAskedFor;
    if (index % 2 == 0)
        return nullptr;
    return LGridColRowStyle::styleWithSizeWithCellStyle(kRowHeight, m_alternate);
}

std::string WideBenchClient::itemText(int32_t column, LGridRow row)
{
    // The factor exceeds the benchmarks' row counts, so items differ between sections. Section 1,
    // row 5 is item 100008, giving "KST2008", "10296 ft" or "216 kt" by column. Items above
    // 58040098 would overflow the multiplication by 37.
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

} // namespace GridBench
