// LatticeGrid: the visible window. Queries on it, the edge tests that decide when a row or
// column leaves or enters it, the passes that park and pool what leaves and load what enters,
// and the tidying after deceleration and reloads.
#include "grid/LatticeGrid.h"

#include "grid/LGridBorderStyle.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LatticeGridWindowAxis.h"

#include <algorithm>
#include <set>

// Queries

std::vector<LGridRow> LatticeGrid::visibleRowsPrivate(bool isPrivate)
{
    if (!isPrivate)
        return m_visibleRowIndexes;
    std::vector<LGridRow> rows;
    for (LGridRow row : m_visibleRowIndexes) {
        if (!m_dataSourceDelegateManager->sectionIsEmpty(row.section))
            rows.push_back(row);
    }
    return rows;
}

int32_t LatticeGrid::firstVisibleColumnIndex() const
{
    return m_visibleColIndexes.empty() ? 0 : m_visibleColIndexes.front();
}

int32_t LatticeGrid::lastVisibleColumnIndex() const
{
    return m_visibleColIndexes.empty() ? 0 : m_visibleColIndexes.back();
}

LGridRow LatticeGrid::firstVisibleRow() const
{
    return m_visibleRowIndexes.empty() ? LGridRowMake(0, 0) : m_visibleRowIndexes.front();
}

LGridRow LatticeGrid::lastVisibleRow() const
{
    return m_visibleRowIndexes.empty() ? LGridRowMake(0, 0) : m_visibleRowIndexes.back();
}

LGridRow LatticeGrid::firstVisibleNonFrozenRowAndVisibleIndex(int32_t* position)
{
    if (m_visibleRowIndexes.empty()) {
        if (position)
            *position = 0;
        return LGridRowMake(0, 0);
    }
    LGridRow last = lastFrozenRow();
    for (size_t i = 0; i < m_visibleRowIndexes.size(); ++i) {
        if (LGridRowGreaterThanRow(m_visibleRowIndexes[i], last)) {
            if (position)
                *position = static_cast<int32_t>(i);
            return m_visibleRowIndexes[i];
        }
    }
    if (position)
        *position = static_cast<int32_t>(m_visibleRowIndexes.size());
    return m_visibleRowIndexes.back();
}

int32_t LatticeGrid::firstVisibleNonFrozenColumnIndexAndVisibleIndex(int32_t* position) const
{
    if (m_visibleColIndexes.empty()) {
        if (position)
            *position = 0;
        return firstVisibleColumnIndex();
    }
    for (size_t i = 0; i < m_visibleColIndexes.size(); ++i) {
        if (static_cast<uint32_t>(m_visibleColIndexes[i]) >= m_innerNumberOfFrozenColumns) {
            if (position)
                *position = static_cast<int32_t>(i);
            return m_visibleColIndexes[i];
        }
    }
    if (position)
        *position = static_cast<int32_t>(m_visibleColIndexes.size());
    return m_visibleColIndexes.back();
}

bool LatticeGrid::allSectionsAreCollapsed()
{
    return static_cast<int32_t>(numberOfSectionsCollapsed()) == numberOfSections();
}

float LatticeGrid::widthOfVerticalGridLineAtIndex(uint32_t column)
{
    return m_dataSourceDelegateManager->gridLineSizeVerticalAtIndex(static_cast<int32_t>(column));
}

float LatticeGrid::widthOfLeftBorder() const
{
    return m_defaultBorderStyle ? m_defaultBorderStyle->width() : 0;
}

namespace {

void parkAndPool(const Ref<LGridCell>& cell)
{
    if (!cell)
        return;
    if (auto pane = cell->owningContentPane())
        pane->removeCell(cell);
    LGridCellPool::returnCell(cell);
}

} // namespace

// Edge tests. A line leaves at an edge once it lies wholly outside the view, and never when it
// is the last line after the frozen ones; a line is added at an edge while the line there is
// still in sight and the grid has a shown line beyond it that the window does not hold yet.
// A line a finger holds stays, its cells under the finger, wherever its place is, but the lines
// beside it leave as any line does: the window then holds the lines in sight and the held one
// apart, and the edges are those of the run of lines in sight.

bool LatticeGrid::lineNeedsRemoved(WindowAxis axis, WindowEdge edge)
{
    auto window = windowAxis(axis);
    if (window.freeScrolledLines() < 2 || window.acrossIsEmpty())
        return false;
    LGridRow line = window.at(window.outermostFree(edge));
    auto cell = window.cell(line, window.acrossReference());
    if (!cell)
        return false;
    CGRect frame = cell->frame();
    if (edge == WindowEdge::Near)
        return window.start(frame) + window.extent(frame) - window.offset() <= 0;
    return window.pastFarEdge(window.start(frame) - window.offset());
}

std::optional<LGridRow> LatticeGrid::lineToAdd(WindowAxis axis, WindowEdge edge)
{
    auto window = windowAxis(axis);
    if (window.firstScrolledPosition() >= window.size())
        return std::nullopt;
    LGridRow end = window.at(window.runEnd(edge));
    auto line = edge == WindowEdge::Near ? window.before(end) : window.after(end);
    if (!line || window.isFrozen(*line) || window.contains(*line))
        return std::nullopt;
    return line;
}

std::optional<LGridRow> LatticeGrid::lineToAddInSight(WindowAxis axis, WindowEdge edge)
{
    auto window = windowAxis(axis);
    if (window.acrossIsEmpty() || allSectionsAreCollapsed())
        return std::nullopt;
    auto toAdd = lineToAdd(axis, edge);
    if (!toAdd)
        return std::nullopt;
    LGridRow line = window.at(window.runEnd(edge));
    auto cell = window.cell(line, window.acrossReference());
    if (!cell)
        return std::nullopt;
    // A held line is measured at its place, not where the finger has it.
    CGRect frame = cell->frame();
    if (window.cellHeld(line, window.acrossReference()))
        frame.origin = originOfCell(cell);
    bool inSight = edge == WindowEdge::Near ? window.start(frame) + window.extent(frame) - window.offset() >= 0
                                            : window.start(frame) - window.offset() <= window.view();
    return inSight ? toAdd : std::nullopt;
}

// Passes

bool LatticeGrid::removeLine(WindowAxis axis, WindowEdge edge)
{
    auto window = windowAxis(axis);
    if (window.freeScrolledLines() < 2)
        return false;
    size_t position = window.outermostFree(edge);
    LGridRow line = window.at(position);
    for (LGridRow across : window.across())
        parkAndPool(window.cell(line, across));
    window.erase(position);
    window.forget(line);
    return true;
}

bool LatticeGrid::addLine(WindowAxis axis, WindowEdge edge)
{
    auto line = lineToAdd(axis, edge);
    if (!line)
        return false;
    addLineAt(axis, edge, *line);
    return true;
}

void LatticeGrid::addLineAt(WindowAxis axis, WindowEdge edge, LGridRow line)
{
    // The line's cells are asked of the client: a client reloading from inside its answer waits
    // until the line is in (run at once, it would rebuild the window this goes on inserting into,
    // past its new end), and then runs.
    auto operation = this->operation();
    addLineAtNow(axis, edge, line);
}

void LatticeGrid::addLineAtNow(WindowAxis axis, WindowEdge edge, LGridRow line)
{
    auto window = windowAxis(axis);
    size_t end = window.runEnd(edge);
    // The new line goes against its loaded neighbour in each line across, so that it stays in
    // step with what is on screen even while the neighbour is being dragged.
    LGridRow neighbour = window.at(end);
    double step = edge == WindowEdge::Near ? -window.distance(line, neighbour) : window.distance(neighbour, line);
    for (LGridRow across : window.across()) {
        auto next = window.cell(neighbour, across);
        auto cell = window.cell(line, across);
        if (!next || !cell)
            continue;
        // A new row's cell in a held column (a new column's cell in a held row) belongs to the
        // held line: it stands under the finger with the others and is dragged with them. (As
        // when a drag marks its line, the placeholder row of an empty section is left out.) Any
        // other cell goes where its neighbour belongs, not where a finger holds it.
        bool joinsHeldLine = window.cellHeld(line, across) && !window.held(line);
        CGPoint shown = next->frame().origin;
        CGPoint home = window.cellHeld(neighbour, across) ? originOfCell(next) : shown;
        CGPoint acrossFrom = joinsHeldLine ? shown : home;
        CGFloat acrossStart = axis == WindowAxis::Rows ? acrossFrom.x : acrossFrom.y;
        window.place(cell, line, across, (axis == WindowAxis::Rows ? home.y : home.x) + step, acrossStart);
        if (joinsHeldLine)
            m_lineDrag.cellJoinedHeldLine(cell);
    }
    window.insert(edge == WindowEdge::Near ? end : end + 1, line);
}

void LatticeGrid::growWindowDownToRow(LGridRow row)
{
    while (std::find(m_visibleRowIndexes.begin(), m_visibleRowIndexes.end(), row) == m_visibleRowIndexes.end()
        && LGridRowGreaterThanRow(row, lastVisibleRow())) {
        if (!addLine(WindowAxis::Rows, WindowEdge::Far))
            break;
    }
}

void LatticeGrid::slideWindow(WindowAxis axis, WindowEdge leaving)
{
    auto window = windowAxis(axis);
    WindowEdge entering = leaving == WindowEdge::Near ? WindowEdge::Far : WindowEdge::Near;
    // Each turn takes one line out of the window or puts one line that it does not hold in, so
    // neither loop can run more often than the grid has lines.
    auto removeLeaving = [&] {
        while (lineNeedsRemoved(axis, leaving)) {
            if (!removeLine(axis, leaving))
                break;
        }
    };
    removeLeaving();
    for (int64_t added = 0; added < window.count(); ++added) {
        auto line = lineToAddInSight(axis, entering);
        if (!line)
            break;
        addLineAt(axis, entering, *line);
    }
    // The last line after the frozen ones stays while the window has no other; once lines came
    // in at the other edge, it goes too if it left the view.
    removeLeaving();
}

void LatticeGrid::removeRowsFromTopAddToBottomIfNeeded()
{
    slideWindow(WindowAxis::Rows, WindowEdge::Near);
}
void LatticeGrid::removeRowsFromBottomAddToTopIfNeeded()
{
    slideWindow(WindowAxis::Rows, WindowEdge::Far);
}
void LatticeGrid::removeColsFromLeftAddToRightIfNeeded()
{
    slideWindow(WindowAxis::Columns, WindowEdge::Near);
}
void LatticeGrid::removeColsFromRightAddToLeftIfNeeded()
{
    slideWindow(WindowAxis::Columns, WindowEdge::Far);
}
void LatticeGrid::addNewBottomRowToGrid()
{
    addLine(WindowAxis::Rows, WindowEdge::Far);
}
void LatticeGrid::addNewTopRowToGrid()
{
    addLine(WindowAxis::Rows, WindowEdge::Near);
}
void LatticeGrid::addNewRightColumnToGrid()
{
    addLine(WindowAxis::Columns, WindowEdge::Far);
}
void LatticeGrid::addNewLeftColumnToGrid()
{
    addLine(WindowAxis::Columns, WindowEdge::Near);
}

bool LatticeGrid::reanchorIfOutOfSight(WindowAxis axis)
{
    auto window = windowAxis(axis);
    if (aSectionIsCollapsing() || window.acrossIsEmpty())
        return false;
    size_t first = window.firstScrolledPosition();
    if (first >= window.size())
        return false;
    LGridRow reference = window.acrossReference();
    auto firstCell = window.cell(window.at(window.runEnd(WindowEdge::Near)), reference);
    auto lastCell = window.cell(window.at(window.runEnd(WindowEdge::Far)), reference);
    if (!firstCell || !lastCell)
        return false;
    // A held line's cells follow the finger: the run is measured at their place.
    auto frameOf = [&](const Ref<LGridCell>& cell, size_t position) {
        CGRect frame = cell->frame();
        if (window.cellHeld(window.at(position), reference))
            frame.origin = originOfCell(cell);
        return frame;
    };
    // Within a screen of the window the edge passes step there line by line.
    CGFloat offset = window.offset();
    CGFloat view = window.view();
    CGRect nearFrame = frameOf(firstCell, window.runEnd(WindowEdge::Near));
    CGRect farFrame = frameOf(lastCell, window.runEnd(WindowEdge::Far));
    CGFloat nearEnd = window.start(nearFrame);
    CGFloat farEnd = window.start(farFrame) + window.extent(farFrame);
    if (farEnd >= offset - view && nearEnd <= offset + 2 * view)
        return false;
    auto anchor = window.lineAt(offset);
    if (!anchor)
        return false;
    // Frozen lines stay where they are; the scrolled run starts after them.
    if (window.isFrozen(*anchor))
        anchor = window.firstScrolledLine();
    if (!anchor)
        return false;
    // The lines across keep their place; only the anchor's start along this direction is new.
    // (Across a held line, the place its cells have under the finger, which the anchor's cell
    // in it takes too.)
    std::vector<std::pair<LGridRow, CGFloat>> across;
    for (LGridRow line : window.across()) {
        auto cell = window.cell(window.at(first), line);
        CGFloat start = 0;
        if (cell)
            start = axis == WindowAxis::Rows ? cell->frame().origin.x : cell->frame().origin.y;
        across.emplace_back(line, start);
    }
    // Every scrolled line goes but a held one, which stays under the finger.
    for (size_t position = window.size(); position-- > first;) {
        LGridRow line = window.at(position);
        if (window.held(line))
            continue;
        for (auto [other, start] : across)
            parkAndPool(window.cell(line, other));
        window.erase(position);
        window.forget(line);
    }
    if (window.contains(*anchor))
        return true;
    double start = window.lineStart(*anchor);
    bool afterHeld = window.size() > first && window.precedes(window.at(first), *anchor);
    window.insert(afterHeld ? first + 1 : first, *anchor);
    for (auto [other, acrossStart] : across) {
        auto cell = window.cell(*anchor, other);
        if (!cell)
            continue;
        window.place(cell, *anchor, other, start, acrossStart);
        if (window.cellHeld(*anchor, other))
            m_lineDrag.cellJoinedHeldLine(cell);
    }
    return true;
}

LatticeGridWindowAxis LatticeGrid::windowAxis(WindowAxis axis)
{
    return LatticeGridWindowAxis(*this, *m_dataSourceDelegateManager, axis, m_visibleRowIndexes, m_visibleColIndexes);
}

void LatticeGrid::manageEdgeCells(WindowAxis axis)
{
    if (allSectionsAreCollapsed())
        return;
    auto window = windowAxis(axis);
    CGFloat offset = window.offset();
    CGFloat last = window.lastOffset();
    // Past the end of the content (a bounce, or an offset the client set there) the window waits
    // for the offset to come back. Content shorter than the view ends at offset 0, not at a
    // negative one: measured from there, every offset was past its end, and the window never
    // came back from an offset past it.
    const CGFloat end = std::max<CGFloat>(0, window.content() - window.view()) + 2;
    if (offset > end)
        return;
    // Back from past the end, the window stands where it was laid out before the offset left the
    // content, not at the offset it waited at: the offset now may lie on either side of it, and
    // the window slides both ways.
    const bool backFromPastTheEnd = last > end;
    if (offset != last && reanchorIfOutOfSight(axis)) {
        // The window is one line at the new offset: grow it forwards, and after a jump back
        // also backwards, so that it has the shape scrolling that way would have given it.
        slideWindow(axis, WindowEdge::Near);
        if (offset < last)
            slideWindow(axis, WindowEdge::Far);
        for (const auto& section :
            LatticeGridWindowAxis::sectionsOfRows(*m_dataSourceDelegateManager, m_visibleRowIndexes))
            section->sortVisibleRows();
        return;
    }
    if (offset > last || backFromPastTheEnd)
        slideWindow(axis, WindowEdge::Near);
    if (offset < last || backFromPastTheEnd)
        slideWindow(axis, WindowEdge::Far);
}

void LatticeGrid::manageTopAndBottomEdgeCells()
{
    manageEdgeCells(WindowAxis::Rows);
}
void LatticeGrid::manageLeftAndRightEdgeCells()
{
    manageEdgeCells(WindowAxis::Columns);
}

void LatticeGrid::tidyRowAndColEdges()
{
    // A client reload held for a section animation (or waiting for the reload running) lays the
    // window out when it runs; until then the lines the window would gain may be gone from the
    // client's data (a fling or a drag can end meanwhile).
    if (!mayAskClient() || allSectionsAreCollapsed())
        return;
    m_dataSourceDelegateManager->trimSectionsOfNonVisibleCells();
    if (m_visibleRowIndexes.empty())
        return;
    removeRowsFromBottomAddToTopIfNeeded();
    removeRowsFromTopAddToBottomIfNeeded();
    removeColsFromLeftAddToRightIfNeeded();
    removeColsFromRightAddToLeftIfNeeded();
    // Once the window has its final columns, the cells of columns it no longer holds go too (the
    // trimming above leaves a column that does not end its row, such as the spare one at the
    // near edge, which the passes may take back into the window).
    m_dataSourceDelegateManager->discardColumnsOutsideWindow();
    for (const auto& section : LatticeGridWindowAxis::sectionsOfRows(*m_dataSourceDelegateManager, m_visibleRowIndexes))
        section->sortVisibleRows();
}

void LatticeGrid::lineSizeChangedBy(WindowAxis axis, LGridRow line, double delta)
{
    if (delta == 0)
        return;
    bool rows = axis == WindowAxis::Rows;
    auto by = static_cast<float>(delta);
    // Each cell moves once, however many times the row stores list it. A held line's cells stay
    // under the finger along the drag and follow the lines' sizes across it (a held column's cell
    // in an empty section's placeholder row is carried by no finger: it moves as any other).
    std::set<LGridCell*> moved;
    auto heldAlong = [&](const Ref<LGridCoord>& coord) {
        return cellIsHeld(coord->column(), coord->row()) && m_lineDrag.holdsRow(coord->row()) == rows;
    };
    for (const auto& section : m_dataSourceDelegateManager->sectionsHoldingRows()) {
        if (rows && section->index() < line.section)
            continue;
        for (const auto& cell : section->visibleCells()) {
            auto coord = cell->gridCoord();
            if (!coord || heldAlong(coord) || !moved.insert(cell.get()).second)
                continue;
            bool after = rows ? LGridRowGreaterThanRow(coord->row(), line) : coord->column() > line.index;
            if (!after)
                continue;
            CGRect frame = cell->frame();
            (rows ? frame.origin.y : frame.origin.x) += by;
            cell->setFrame(frame);
        }
    }
    if (rows) {
        auto& manager = m_dataSourceDelegateManager;
        for (int32_t s : m_sectionsWithHeadersShown) {
            if (s <= line.section)
                continue;
            if (auto section = manager->sectionAtIndex(s); section && section->existingHeader())
                section->existingHeader()->adjustYPositionOfCentreBy(by);
        }
    }
    recalculateContentSize();
    // That measures every section expanded; the content is as high as the sections are now,
    // collapsed ones by their header alone, as a reload leaves it.
    setContentSize(CGSizeMake(contentSize().width, currentContentHeightForAllSections()));
    keepContentOffsetInsideContent();
    // The window is tidied around this offset. A client scrolling from inside news the tidying
    // tells (an edit ended as its line left the window) moves the panes alone, and the window is
    // still laid out for the offset before, from which it steps to the client's once the lines
    // are redrawn.
    CGPoint tidiedFor = contentOffset();
    // While a section slides its cells stand where the slide puts them, not where the geometry
    // does, and the window would take in every line between the two: the layout pass at the
    // slide's end lays the window out.
    if (!aSectionIsCollapsing())
        tidyRowAndColEdges();
    if (m_scrollPosition.windowLaidOutFor(tidiedFor))
        showFrozenShade(true);
}

void LatticeGrid::removeSectionFromVisibleRows(int32_t section)
{
    std::erase_if(m_visibleRowIndexes, [section](LGridRow row) { return row.section == section; });
}
