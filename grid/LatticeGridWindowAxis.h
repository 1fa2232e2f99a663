#pragma once

#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridSection.h"
#include "grid/LatticeGrid.h"

#include <algorithm>
#include <optional>
#include <vector>

// The two directions of the window. Rows and columns are handled by the same routines; what
// differs between them (the window's list, what is frozen, the next and previous line, where a
// line starts) is answered here. A line is a row, or for columns a column index held in a row
// record's index with section 0, so that both directions share one set of steps.
// Private to the grid's window and reload code, which makes one with `LatticeGrid::windowAxis`
// and hands it the window's lists of lines and its data-source manager (the data's counts and the
// section objects); everything else it asks the grid through its public interface. Main thread only; made for one call
// and kept no longer than the grid it refers to.
class LatticeGridWindowAxis {
public:
    using Axis = LatticeGrid::WindowAxis;

    // `rows` and `columns` are the grid's lists of the window's lines, which the grid hands over.
    LatticeGridWindowAxis(LatticeGrid& grid, LGridDataSourceDelegateManager& manager, Axis axis,
        std::vector<LGridRow>& rows, std::vector<int32_t>& columns)
        : m_grid(grid)
        , m_manager(manager)
        , m_rows(axis == Axis::Rows)
        , m_windowRows(rows)
        , m_windowColumns(columns)
    {
    }

    static LGridRow column(int32_t index) { return LGridRowMake(index, 0); }

    // The window's lines.
    size_t size() const { return m_rows ? m_windowRows.size() : m_windowColumns.size(); }
    LGridRow at(size_t i) const { return m_rows ? m_windowRows[i] : column(m_windowColumns[i]); }
    bool contains(LGridRow line) const
    {
        if (m_rows)
            return std::find(m_windowRows.begin(), m_windowRows.end(), line) != m_windowRows.end();
        return std::find(m_windowColumns.begin(), m_windowColumns.end(), line.index) != m_windowColumns.end();
    }
    void insert(size_t i, LGridRow line)
    {
        if (m_rows)
            m_windowRows.insert(m_windowRows.begin() + static_cast<std::ptrdiff_t>(i), line);
        else
            m_windowColumns.insert(m_windowColumns.begin() + static_cast<std::ptrdiff_t>(i), line.index);
    }
    void erase(size_t i)
    {
        if (m_rows)
            m_windowRows.erase(m_windowRows.begin() + static_cast<std::ptrdiff_t>(i));
        else
            m_windowColumns.erase(m_windowColumns.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // The lines of the other direction's window.
    std::vector<LGridRow> across() const
    {
        if (!m_rows)
            return m_windowRows;
        std::vector<LGridRow> columns;
        for (int32_t c : m_windowColumns)
            columns.push_back(column(c));
        return columns;
    }
    bool acrossIsEmpty() const { return m_rows ? m_windowColumns.empty() : m_windowRows.empty(); }
    // The first line of the other direction's window, against which edges are measured.
    LGridRow acrossReference() const
    {
        return m_rows ? column(m_grid.firstVisibleColumnIndex()) : m_grid.firstVisibleRow();
    }
    // The position of the first line after the frozen ones (size() when there is none).
    size_t firstScrolledPosition() const
    {
        int32_t position = 0;
        if (m_rows)
            m_grid.firstVisibleNonFrozenRowAndVisibleIndex(&position);
        else
            m_grid.firstVisibleNonFrozenColumnIndexAndVisibleIndex(&position);
        return static_cast<size_t>(std::max(position, 0));
    }

    // The ends of the window's run of lines. A line a finger holds stays in the window wherever
    // its place is, and only it: once the lines between it and the view left, it stands apart at
    // one end of the window, and the run the edge passes step ends at the line inside it.
    // The position of the line that ends the run at `edge` (the window holds a scrolled line).
    size_t runEnd(LatticeGrid::WindowEdge edge) const
    {
        size_t first = firstScrolledPosition();
        size_t last = size() - 1;
        if (edge == LatticeGrid::WindowEdge::Near) {
            if (first < last && held(at(first)) && standsApart(at(first + 1), after(at(first))))
                return first + 1;
            return first;
        }
        if (last > first && held(at(last)) && standsApart(at(last - 1), before(at(last))))
            return last - 1;
        return last;
    }
    // The position of the outermost line at `edge` that no finger holds, and how many scrolled
    // lines no finger holds the window has: the held line never leaves at an edge.
    size_t outermostFree(LatticeGrid::WindowEdge edge) const
    {
        size_t first = firstScrolledPosition();
        size_t position = edge == LatticeGrid::WindowEdge::Near ? first : size() - 1;
        if (held(at(position)))
            position = edge == LatticeGrid::WindowEdge::Near ? position + 1 : position - 1;
        return position;
    }
    size_t freeScrolledLines() const
    {
        size_t first = firstScrolledPosition();
        if (first >= size())
            return 0;
        size_t lines = size() - first;
        // The held line stands at an end, or inside the run with free lines at both ends.
        if (held(at(first)) || held(at(size() - 1)))
            --lines;
        return lines;
    }

    // The grid's lines.
    bool isFrozen(LGridRow line) const
    {
        if (!m_rows)
            return static_cast<uint32_t>(line.index) < m_grid.innerNumberOfFrozenColumns();
        return m_grid.innerNumberOfFrozenRows() != 0 && !LGridRowGreaterThanRow(line, m_grid.lastFrozenRow());
    }
    // Whether line `a` comes before line `b`.
    bool precedes(LGridRow a, LGridRow b) const { return m_rows ? LGridRowLessThanRow(a, b) : a.index < b.index; }
    // How many lines the grid has: no window holds more.
    int64_t count() const { return m_rows ? m_manager.totalNumberOfRowsInGrid() : m_grid.numberOfColumns(); }
    bool sectionIsCollapsed(int32_t section) const
    {
        // Asking does not make the section: one never made is not collapsed.
        auto object = m_manager.existingSectionAtIndex(section);
        return object && object->isCollapsed();
    }
    // The next line shown after `line` (rows of collapsed sections are not shown).
    std::optional<LGridRow> after(LGridRow line) const
    {
        if (!m_rows) {
            if (line.index + 1 >= m_grid.numberOfColumns())
                return std::nullopt;
            return column(line.index + 1);
        }
        int32_t sections = m_grid.numberOfSections();
        LGridRow next = m_grid.findRowAfterRow(line);
        // A run of collapsed sections is leapt over at once.
        m_grid.countSectionsVisited(1);
        if (int32_t shown = m_manager.firstExpandedSectionFrom(next.section); shown != next.section)
            next = LGridRowMake(0, shown);
        if (next.section < 0 || next.section >= sections)
            return std::nullopt;
        return next;
    }
    // The line shown before `line`.
    std::optional<LGridRow> before(LGridRow line) const
    {
        if (!m_rows) {
            if (line.index <= 0)
                return std::nullopt;
            return column(line.index - 1);
        }
        if (line.index < 0 || line.section < 0 || line == LGridRowMake(0, 0))
            return std::nullopt;
        LGridRow previous = m_grid.findRowBeforeRow(line);
        m_grid.countSectionsVisited(1);
        int32_t shown = m_manager.lastExpandedSectionUpTo(previous.section);
        if (shown == previous.section)
            return previous;
        if (shown < 0)
            return std::nullopt;
        return LGridRowMake(m_manager.numberOfRowsInSection(shown) - 1, shown);
    }
    // The first line after the frozen ones.
    std::optional<LGridRow> firstScrolledLine() const
    {
        if (!m_rows) {
            auto frozen = static_cast<int32_t>(m_grid.innerNumberOfFrozenColumns());
            return frozen < m_grid.numberOfColumns() ? std::optional<LGridRow>(column(frozen)) : std::nullopt;
        }
        if (m_grid.innerNumberOfFrozenRows() != 0)
            return after(m_grid.lastFrozenRow());
        return firstShownLine();
    }
    // The first line shown at all.
    std::optional<LGridRow> firstShownLine() const
    {
        if (!m_rows)
            return m_grid.numberOfColumns() > 0 ? std::optional<LGridRow>(column(0)) : std::nullopt;
        if (m_grid.numberOfSections() <= 0)
            return std::nullopt;
        if (!sectionIsCollapsed(0))
            return LGridRowMake(0, 0);
        return after(LGridRowMake(m_manager.numberOfRowsInSection(0) - 1, 0));
    }

    // Geometry along the direction.
    CGFloat start(CGRect frame) const { return m_rows ? frame.origin.y : frame.origin.x; }
    CGFloat extent(CGRect frame) const { return m_rows ? frame.size.height : frame.size.width; }
    // The offset the window is laid out for: content pulled past its near edge springs back to
    // it, so it counts as resting there, and the window holds all that the view will show then
    // (a view that grows meanwhile, a fling that crossed the edge in one step).
    CGFloat offset() const
    {
        return std::max<CGFloat>(0, m_rows ? m_grid.contentOffset().y : m_grid.contentOffset().x);
    }
    CGFloat lastOffset() const
    {
        return std::max<CGFloat>(0, m_rows ? m_grid.lastContentOffset().y : m_grid.lastContentOffset().x);
    }
    CGFloat view() const { return extent(m_grid.frame()); }
    CGFloat content() const { return m_rows ? m_grid.contentSize().height : m_grid.contentSize().width; }
    // A line at the far edge is dropped once it starts past the view: a column already when it
    // starts at the view's edge, a row only beyond it.
    bool pastFarEdge(CGFloat startInView) const { return m_rows ? startInView > view() : startInView >= view(); }
    // From the start of line `a` to the start of a later line `b`, headers crossed included.
    double distance(LGridRow a, LGridRow b) const
    {
        if (m_rows)
            return m_grid.distanceFromRowToRow(a, b);
        return m_grid.widthOfColumnsBefore(b.index) - m_grid.widthOfColumnsBefore(a.index);
    }
    // Where a line starts in the content.
    double lineStart(LGridRow line) const
    {
        if (!m_rows)
            return m_grid.widthOfLeftBorder() + m_grid.widthOfColumnsBefore(line.index);
        return m_grid.widthOfLeftBorder() + m_grid.headerHeightOfSection(0)
            + m_grid.distanceFromRowToRow(LGridRowMake(0, 0), line);
    }
    // The shown line at content position `position`.
    std::optional<LGridRow> lineAt(double position) const
    {
        if (!m_rows) {
            if (m_grid.numberOfColumns() <= 0)
                return std::nullopt;
            return column(m_grid.columnAtContentX(position));
        }
        LGridRow row = m_grid.rowAtContentY(static_cast<float>(position));
        if (row.section < 0)
            return std::nullopt;
        return row;
    }

    // The drag: whether it holds `line`, and whether the cell of `line` in line `across` is under
    // the finger (its line or the line across held).
    bool held(LGridRow line) const
    {
        return m_rows ? m_grid.lineDrag().holdsRow(line) : m_grid.lineDrag().holdsColumn(line.index);
    }
    bool cellHeld(LGridRow line, LGridRow across) const
    {
        return m_rows ? m_grid.cellIsHeld(across.index, line) : m_grid.cellIsHeld(line.index, across);
    }

    // Cells.
    Ref<LGridCell> cell(LGridRow line, LGridRow across) const
    {
        return m_rows ? m_grid.loadAndRetrieveCellAtColAtRow(across.index, line)
                      : m_grid.loadAndRetrieveCellAtColAtRow(line.index, across);
    }
    void place(const Ref<LGridCell>& cell, LGridRow line, LGridRow across, double lineStart, CGFloat acrossStart) const
    {
        auto along = static_cast<CGFloat>(lineStart);
        if (m_rows)
            m_grid.prepareNewCellAtPointAtColumnAndRow(cell, CGPointMake(acrossStart, along), across.index, line);
        else
            m_grid.prepareNewCellAtPointAtColumnAndRow(cell, CGPointMake(along, acrossStart), line.index, across);
    }
    // The sections let go of a line that left the window.
    void forget(LGridRow line) const
    {
        auto& manager = m_manager;
        if (m_rows) {
            if (auto section = manager.sectionAtIndex(line.section))
                section->removeRowRemoveFromView(line, false);
            manager.forgetRowStyle(line);
            return;
        }
        for (const auto& section : sectionsOfRows(manager, m_windowRows))
            section->removeColAtIndexRemoveFromView(line.index, false);
    }

    // The sections with rows in the window, each once. The window's rows are in row order; a
    // section between two of them without rows of its own has no loaded cells and is left out,
    // so that the cost follows the window, not the number of sections.
    static std::vector<Ref<LGridSection>> sectionsOfRows(
        LGridDataSourceDelegateManager& manager, const std::vector<LGridRow>& rows)
    {
        std::vector<Ref<LGridSection>> sections;
        int32_t last = -1;
        for (LGridRow row : rows) {
            if (row.section == last)
                continue;
            last = row.section;
            if (auto section = manager.sectionAtIndex(row.section))
                sections.push_back(section);
        }
        return sections;
    }

private:
    // Whether a held line stands apart from `inside`, the run's line next to it: whether `next`,
    // the line shown next to the held one towards the run, is another.
    static bool standsApart(LGridRow inside, std::optional<LGridRow> next) { return !next || !(*next == inside); }

    LatticeGrid& m_grid;
    LGridDataSourceDelegateManager& m_manager;
    bool m_rows;
    std::vector<LGridRow>& m_windowRows;
    std::vector<int32_t>& m_windowColumns;
};
