#include "grid/LGridSection.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellBorder.h"
#include "grid/LGridCellClient.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridCounts.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSectionHost.h"
#include "grid/LGridSections.h"
#include "grid/LGridStyles.h"
#include "grid/LatticeGridLog.h"
#include "grid/NSArray+LGridBinarySearch.h"

#include <algorithm>
#include <set>

LGridSection::~LGridSection()
{
    cancelPreviousPerformRequestsWithTarget(this);
    removeSubHeaders();
}

Ref<LGridSection> LGridSection::initWithGridWithIndex(const Ref<LGridSectionHost>& grid, int32_t index)
{
    auto section = make<LGridSection>();
    section->m_owningGrid = grid;
    section->m_index = index;
    return section;
}

const Ref<LGridCompositeSectionHeader>& LGridSection::header()
{
    if (!m_header)
        m_header = LGridCompositeSectionHeader::initWithOwningSection(self<LGridSection>());
    return m_header;
}

int32_t LGridSection::numberOfCols() const
{
    auto grid = owningGrid();
    return grid ? grid->counts().totalNumberOfColumnsInGrid() : 0;
}

int32_t LGridSection::numberOfRows() const
{
    auto grid = owningGrid();
    return grid ? grid->counts().numberOfRowsInSection(m_index) : 0;
}

LGridRow LGridSection::lastPossibleRowInSection() const
{
    return LGridRowMake(numberOfRows() - 1, m_index);
}

std::string LGridSection::description() const
{
    std::string rows;
    for (const auto& row : m_visibleRows) {
        rows += "(";
        for (const auto& cell : row)
            rows += (cell->gridCoord() ? cell->gridCoord()->description() : std::string("(null)")) + " ";
        rows += ")";
    }
    return NSString::stringWithFormat("<Section at index: %ld\n visibleRows: <%@>>", m_index, Value(rows));
}

// Row store

int32_t LGridSection::visibleRowIndexFromRow(LGridRow row) const
{
    // The row's own array wherever it stands, else the first free slot, else the end: a free
    // slot that sorting moved in front of the row's array must not hide it, or the row would
    // be filed twice and its cells shown twice.
    int32_t freeSlot = -1;
    for (size_t i = 0; i < m_visibleRows.size(); ++i) {
        const auto& cells = m_visibleRows[i];
        if (cells.empty()) {
            if (freeSlot < 0)
                freeSlot = static_cast<int32_t>(i);
            continue;
        }
        if (cells.back()->gridCoord() && cells.back()->gridCoord()->hasRow(row))
            return static_cast<int32_t>(i);
    }
    return freeSlot >= 0 ? freeSlot : static_cast<int32_t>(m_visibleRows.size());
}

int32_t LGridSection::visibleColIndexFromColIndexForRow(int32_t column, const RowArray& row)
{
    int32_t found = NSArray_LGridBinarySearch::binarySearchNSArrayOfCellsForCol(row, column);
    return found == NSArray_LGridBinarySearch::notFound ? static_cast<int32_t>(row.size()) : found;
}

LGridSection::RowArray& LGridSection::getVisibleRowArrayAtRow(LGridRow row)
{
    auto position = static_cast<size_t>(visibleRowIndexFromRow(row));
    if (position == m_visibleRows.size()) {
        if (m_visibleRows.empty()) {
            if (auto grid = owningGrid())
                grid->sections().noteSectionHoldsRows(m_index);
        }
        m_visibleRows.emplace_back();
        m_visibleRowsNeedSorted = true;
    }
    return m_visibleRows[position];
}

LGridSection::RowArray* LGridSection::getRow(LGridRow row)
{
    auto position = static_cast<size_t>(visibleRowIndexFromRow(row));
    return position == m_visibleRows.size() ? nullptr : &m_visibleRows[position];
}

void LGridSection::replaceRowWithRow(const RowArray& oldRow, const RowArray& newRow)
{
    LatticeGridLog::assertWithFailMsg(!oldRow.empty() && !newRow.empty(), "Test cell should not be nil");
    auto found = std::find(m_visibleRows.begin(), m_visibleRows.end(), oldRow);
    if (found == m_visibleRows.end())
        return;
    *found = newRow;
    m_visibleRowsNeedSorted = true;
}

void LGridSection::addCell(const Ref<LGridCell>& cell)
{
    if (!cell || !cell->gridCoord())
        return;
    auto& row = getVisibleRowArrayAtRow(cell->gridCoord()->row());
    if (!row.empty())
        LatticeGridLog::assertWithFailMsg(row.back()->gridCoord()->rowIndex() == cell->gridCoord()->rowIndex(),
            "Cells of one row must share a row index");
    int32_t column = cell->gridCoord()->column();
    auto position = std::upper_bound(row.begin(), row.end(), column,
        [](int32_t c, const Ref<LGridCell>& x) { return c < x->gridCoord()->column(); });
    row.insert(position, cell);
}

Ref<LGridCell> LGridSection::visibleCellAtColAtRowIndex(int32_t column, int32_t rowIndex)
{
    auto& row = getVisibleRowArrayAtRow(LGridRowMake(rowIndex, m_index));
    int32_t position = visibleColIndexFromColIndexForRow(column, row);
    if (row.empty() || position < 0 || position == static_cast<int32_t>(row.size()))
        return nullptr;
    return row[static_cast<size_t>(position)];
}

std::vector<Ref<LGridCell>> LGridSection::visibleCells() const
{
    std::vector<Ref<LGridCell>> cells;
    for (const auto& row : m_visibleRows)
        cells.insert(cells.end(), row.begin(), row.end());
    return cells;
}

void LGridSection::sortVisibleRows()
{
    if (!m_visibleRowsNeedSorted)
        return;
    auto rowOf = [](const RowArray& cells) {
        return cells.empty() || !cells.back()->gridCoord() ? LGridRowMake(0, 0) : cells.back()->gridCoord()->row();
    };
    std::stable_sort(m_visibleRows.begin(), m_visibleRows.end(),
        [&](const RowArray& a, const RowArray& b) { return LGridRowLessThanRow(rowOf(a), rowOf(b)); });
    m_visibleRowsNeedSorted = false;
}

int32_t LGridSection::indexFromColAndRow(int32_t column, int32_t rowIndex) const
{
    return column + rowIndex * numberOfCols();
}

int32_t LGridSection::indexOfCellForThisSection(const Ref<LGridCell>& cell) const
{
    return indexFromColAndRow(cell->gridCoord()->column(), cell->gridCoord()->rowIndex());
}

void LGridSection::removeRowRemoveFromView(LGridRow row, bool removeFromView)
{
    auto found = std::find_if(m_visibleRows.begin(), m_visibleRows.end(), [&](const RowArray& cells) {
        return !cells.empty() && cells.front()->gridCoord() && cells.front()->gridCoord()->hasRow(row);
    });
    if (found == m_visibleRows.end())
        return;
    if (removeFromView) {
        for (const auto& cell : *found)
            cell->removeFromSuperview();
    }
    m_visibleRows.erase(found);
}

void LGridSection::removeColAtIndexRemoveFromView(int32_t column, bool removeFromView)
{
    for (auto& row : m_visibleRows) {
        if (row.empty())
            continue;
        auto position = static_cast<size_t>(visibleColIndexFromColIndexForRow(column, row));
        if (position == row.size())
            continue;
        if (removeFromView)
            row[position]->removeFromSuperview();
        row.erase(row.begin() + static_cast<std::ptrdiff_t>(position));
    }
    std::erase_if(m_visibleRows, [](const RowArray& row) { return row.empty(); });
}

void LGridSection::discardAllRowsExcept(const std::vector<LGridRow>& keep)
{
    if (auto grid = owningGrid())
        grid->countSectionsVisited(1);
    std::vector<LGridRow> drop;
    for (const auto& row : m_visibleRows) {
        if (row.empty() || !row.back()->gridCoord())
            continue;
        LGridRow r = row.back()->gridCoord()->row();
        if (std::find(keep.begin(), keep.end(), r) == keep.end())
            drop.push_back(r);
    }
    for (LGridRow r : drop)
        removeRowRemoveFromView(r, true);
    // Slots left empty by lookups go too, so that a section outside the window holds nothing.
    std::erase_if(m_visibleRows, [](const RowArray& row) { return row.empty(); });
}

void LGridSection::discardAllColumnsExcept(const std::vector<int32_t>& keep)
{
    // Any cell of a row may belong to a column that left: a cell loaded outside the window
    // (a neighbour a drag or a resize looked at, a column no longer frozen) sits among the others.
    std::vector<int32_t> drop;
    for (const auto& row : m_visibleRows) {
        for (const auto& cell : row) {
            if (!cell || !cell->gridCoord())
                continue;
            int32_t column = cell->gridCoord()->column();
            if (std::find(keep.begin(), keep.end(), column) == keep.end()
                && std::find(drop.begin(), drop.end(), column) == drop.end())
                drop.push_back(column);
        }
    }
    for (int32_t column : drop)
        removeColAtIndexRemoveFromView(column, true);
}

void LGridSection::discardEveryColumnExcept(const std::vector<int32_t>& keep)
{
    std::set<int32_t> drop;
    for (const auto& row : m_visibleRows) {
        for (const auto& cell : row) {
            if (auto coord = cell->gridCoord();
                coord && std::find(keep.begin(), keep.end(), coord->column()) == keep.end())
                drop.insert(coord->column());
        }
    }
    for (int32_t column : drop)
        removeColAtIndexRemoveFromView(column, true);
}

void LGridSection::prepareForReload()
{
    removeSubHeaders();
    for (const auto& cell : visibleCells())
        LGridCellPool::returnCell(cell);
    m_visibleRows.clear();
}

bool LGridSection::containsFrozenRows() const
{
    for (const auto& row : m_visibleRows) {
        for (const auto& cell : row) {
            if (cell->verticallyFrozen())
                return true;
        }
    }
    return false;
}

void LGridSection::returnCellToPool(const Ref<LGridCell>& cell)
{
    LGridCellPool::returnCell(cell);
}

void LGridSection::removeSubHeaders()
{
    if (m_header)
        m_header->removeSubHeaders();
}

void LGridSection::bringElementToFront(const Ref<LGridCell>& cell)
{
    if (cell)
        cell->bringToFront();
}

// Heights

float LGridSection::headerHeight() const
{
    auto grid = owningGrid();
    if (!grid)
        return 0;
    auto style = grid->styles().sectionHeaderStyleAtIndex(m_index);
    return style ? style->height() : 0;
}

float LGridSection::currentContentHeight() const
{
    return m_collapsed ? headerHeight() : expandedContentHeight();
}

float LGridSection::expandedContentHeight() const
{
    auto grid = owningGrid();
    float height = headerHeight();
    if (!grid)
        return height;
    return height + static_cast<float>(const_cast<LGridSection*>(this)->heightOfAllRows());
}

float LGridSection::loadRowStylesAndReturnSectionHeight() const
{
    return expandedContentHeight();
}

LGridRunningSums& LGridSection::rowHeights()
{
    auto grid = owningGrid();
    if (!grid)
        return m_rowHeights;
    uint64_t generation = grid->rowHeightsGeneration();
    int32_t rows = std::max(numberOfRows(), 0);
    if (generation == m_rowHeightsGeneration && m_rowHeights.count() == static_cast<size_t>(rows))
        return m_rowHeights;
    std::vector<float> heights(static_cast<size_t>(rows));
    if (generation == m_rowHeightsGeneration && grid->remeasuringRows()) {
        // A client reload changed the row count while the rows are measured again: the rows
        // kept stand at their heights, the rows added at the default height, until measured.
        size_t kept = std::min(heights.size(), m_rowHeights.count());
        for (size_t i = 0; i < kept; ++i)
            heights[i] = m_rowHeights.sizeAt(i);
        std::fill(
            heights.begin() + static_cast<std::ptrdiff_t>(kept), heights.end(), grid->estimatedRowHeight(m_index));
        m_rowHeights.assign(heights);
        return m_rowHeights;
    }
    // A row keeps the height the layout holds for it until the client reloads it: the heights
    // kept for a section that had no object stand, whatever the client's styles say meanwhile.
    heights = grid->rowHeightsHeldForSection(m_index, rows);
    m_rowHeights.assign(heights);
    m_rowHeightsGeneration = generation;
    // The section sums may hold what a reload let stand for these rows.
    grid->sectionRowsMeasured(m_index, m_rowHeights.total());
    return m_rowHeights;
}

float LGridSection::rowHeightAtIndex(int32_t index)
{
    auto& heights = rowHeights();
    if (index < 0 || static_cast<size_t>(index) >= heights.count()) {
        auto grid = owningGrid();
        return grid ? grid->measureRowHeight(LGridRowMake(index, m_index)) : 0;
    }
    return heights.sizeAt(static_cast<size_t>(index));
}

double LGridSection::heightOfRowsBefore(int32_t index)
{
    return rowHeights().sumBefore(static_cast<size_t>(std::max(index, 0)));
}

double LGridSection::heightOfAllRows()
{
    return rowHeights().total();
}

double LGridSection::heightOfAllRowsMeasuredFor(uint64_t generation, int32_t rows)
{
    if (generation == m_rowHeightsGeneration && m_rowHeights.count() == static_cast<size_t>(std::max(rows, 0)))
        return m_rowHeights.total();
    return heightOfAllRows();
}

int32_t LGridSection::rowIndexAtOffset(double offset)
{
    auto& heights = rowHeights();
    if (heights.count() == 0)
        return 0;
    return static_cast<int32_t>(heights.indexAtOffset(offset));
}

double LGridSection::remeasureRowAtIndex(int32_t index)
{
    auto grid = owningGrid();
    if (!grid || m_rowHeightsGeneration != grid->rowHeightsGeneration() || index < 0
        || static_cast<size_t>(index) >= m_rowHeights.count())
        return 0;
    auto position = static_cast<size_t>(index);
    float before = m_rowHeights.sizeAt(position);
    float after = grid->measureRowHeight(LGridRowMake(index, m_index));
    if (after == before)
        return 0;
    m_rowHeights.setSizeAt(position, after);
    double delta = static_cast<double>(after) - static_cast<double>(before);
    grid->sectionHeightChangedBy(m_index, delta);
    return delta;
}

float LGridSection::sumOfRowHeights()
{
    auto grid = owningGrid();
    if (!grid)
        return 0;
    int32_t column = grid->firstVisibleColumnIndex();
    float sum = 0;
    for (const auto& row : m_visibleRows) {
        auto position = static_cast<size_t>(visibleColIndexFromColIndexForRow(column, row));
        if (position < row.size())
            sum += row[position]->frame().size.height;
    }
    return sum;
}

void LGridSection::collectNumberOfUnspecifiedHeightsAndSpecifiedHeightsAndNumberOfSpecifiedHeights(
    int32_t& unspecified, float& specifiedHeight, int32_t& specified) const
{
    auto grid = owningGrid();
    if (!grid)
        return;
    int32_t rows = numberOfRows();
    for (int32_t i = 0; i < rows; ++i) {
        LGridRow row = LGridRowMake(i, m_index);
        auto style = grid->styles().styleOfCellAtRow(row);
        if (style && style->size() && *style->size() > 0) {
            specifiedHeight += grid->rowStyleSizeForRow(row);
            ++specified;
        } else {
            ++unspecified;
        }
    }
}

// Collapsing

void LGridSection::collapseOrExpandProgrammaticWithCompletion(bool programmatic, std::function<void()> completion)
{
    auto grid = owningGrid();
    if (!grid)
        return;
    auto protectedThis = self<LGridSection>();
    grid->sectionAnimationWillStart();
    auto index = static_cast<uint32_t>(m_index);
    bool expanding = m_collapsed;
    if (!programmatic && !grid->cellClient().shouldToggleSectionAtIndex(index, expanding)) {
        grid->sectionAnimationDidEnd(false);
        return;
    }
    grid->cellClient().willToggleSectionAtIndex(index, expanding);
    // The end of the animation belongs to the grid, not to this section object: a reload may
    // drop or replace the section meanwhile, and the grid must still lay itself out and take
    // touches and reloads again. Only a grid that is gone skips it.
    auto finish = [weakGrid = Weak<LGridSectionHost>(grid), completion = std::move(completion), expanding, index] {
        auto grid = weakGrid.lock();
        if (!grid)
            return;
        grid->sectionAnimationDidEnd(true);
        if (completion)
            completion();
        grid->sectionToggleEnded(index, expanding);
    };
    if (expanding)
        expandWithCompletion(finish);
    else
        collapseWithCompletion(finish);
}

void LGridSection::setCollapsedState(bool collapsed)
{
    m_collapsed = collapsed;
    if (auto grid = owningGrid())
        grid->sections().sectionCollapsedStateChanged(m_index, collapsed);
}

void LGridSection::collapseWithCompletion(const std::function<void()>& completion)
{
    setCollapsedState(true);
    if (auto grid = owningGrid()) {
        grid->sectionCollapseChanged(m_index);
        // The sections below start lower by this section's rows and slide up.
        grid->showSectionHeadersForSlideBelow(m_index, expandedContentHeight() - headerHeight());
    }
    if (m_header)
        m_header->bringToFront();
    UIView::animateWithDurationDelayOptions(
        0.3, 0.2, 0,
        [weak = weak_from_this()] {
            auto self = std::static_pointer_cast<LGridSection>(weak.lock());
            auto grid = self ? self->owningGrid() : nullptr;
            if (!grid)
                return;
            float height = self->loadRowStylesAndReturnSectionHeight();
            float rows = height - (self->m_header ? self->m_header->height() : 0);
            self->shiftSectionsBelowBy(-rows);
            grid->setContentSize(CGSizeMake(grid->contentSize().width, grid->currentContentHeightForAllSections()));
        },
        nullptr);
    endSlideAfter(0.2 + 0.3, completion);
    hideMovables();
}

void LGridSection::hideMovables()
{
    auto protectedThis = self<LGridSection>();
    for (const auto& cell : visibleCells()) {
        UIView::beginAnimations("", nullptr);
        UIView::setAnimationCurve(UIViewAnimationCurveEaseInOut);
        UIView::setAnimationDelay(0);
        UIView::setAnimationDuration(0.3);
        cell->setCollapsed(true);
        performSelectorAfterDelay(
            protectedThis, "returnCellToPool:",
            [weak = weak_from_this(), cell] {
                if (auto self = std::static_pointer_cast<LGridSection>(weak.lock()))
                    self->returnCellToPool(cell);
            },
            0.3);
        UIView::commitAnimations();
        if (auto pane = cell->owningContentPane())
            pane->removeCell(cell);
    }
    m_visibleRows.clear();
    if (auto grid = owningGrid())
        grid->removeSectionFromVisibleRows(m_index);
}

void LGridSection::expandWithCompletion(const std::function<void()>& completion)
{
    setCollapsedState(false);
    // Cells of the section loaded while it was collapsed (its frozen rows, say) were made
    // see-through then; they show again.
    for (const auto& cell : visibleCells())
        cell->setCollapsed(false);
    if (auto grid = owningGrid()) {
        grid->sectionCollapseChanged(m_index);
        // The sections below start higher by this section's rows and slide down.
        grid->showSectionHeadersForSlideBelow(m_index, headerHeight() - expandedContentHeight());
    }
    UIView::animateWithDurationDelayOptions(
        0.3, 0, 0,
        [weak = weak_from_this()] {
            auto self = std::static_pointer_cast<LGridSection>(weak.lock());
            auto grid = self ? self->owningGrid() : nullptr;
            if (!grid)
                return;
            CGSize size = grid->contentSize();
            float height = grid->currentContentHeightForAllSections();
            grid->setContentSize(CGSizeMake(size.width, height));
            self->shiftSectionsBelowBy(height - size.height);
        },
        nullptr);
    endSlideAfter(0.3, completion);
}

void LGridSection::endSlideAfter(double seconds, const std::function<void()>& completion)
{
    // The end comes on the run loop's clock, not from the views' animations: a view that goes
    // away mid-slide (the cells of a column the client reloads) takes its animation with it,
    // and the slide must still end. It comes during a touch too.
    if (!completion)
        return;
    NSRunLoop::mainRunLoop()->addDelayedPerform(
        nullptr, "sectionSlideEnded", [completion] { completion(); }, seconds, { NSRunLoopCommonModes });
}

void LGridSection::shiftSectionsBelowBy(float delta)
{
    auto grid = owningGrid();
    if (!grid)
        return;
    // Only what the panes show moves: the headers shown (every header in sight during the slide
    // is put in its pane before it starts) and the loaded cells of the window's sections. A
    // header shown later is placed from the section sums, which already hold the new heights.
    auto& store = grid->sections();
    int32_t sections = grid->counts().totalNumberOfSectionsInGrid();
    int32_t lastVisibleSection = grid->lastVisibleRow().section;
    for (int32_t j : grid->sectionsWithHeadersShown()) {
        if (j <= m_index || j >= sections)
            continue;
        grid->countSectionsVisited(1);
        if (auto section = store.sectionAtIndex(j); section && section->header())
            section->header()->adjustYPositionOfCentreBy(delta);
    }
    for (const auto& section : store.sectionsHoldingRows()) {
        if (section->index() <= m_index || section->index() > lastVisibleSection)
            continue;
        grid->countSectionsVisited(1);
        for (const auto& cell : section->visibleCells()) {
            // A row a finger holds stays under the finger; a held column's cells go with their rows.
            if (auto coord = cell->gridCoord(); coord && grid->rowIsHeld(coord->row()))
                continue;
            cell->adjustYPositionOfCentreBy(delta);
        }
    }
}

void LGridSection::switchDragginColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
    int32_t target, float originX, bool fromCurrentState)
{
    auto grid = owningGrid();
    if (!grid)
        return;
    const int32_t dragged = grid->draggingIndex()->column();
    const int32_t columns = numberOfCols();
    // A cell moved into or out of the first or last column gains or loses the outer border.
    const bool atAnEdge = target == 0 || dragged == 0 || target + 1 == columns || dragged + 1 == columns;
    // Each row's two cells are found by their columns, not by the columns' places in the window:
    // a row may hold other columns than the window's, or only some of them (the held cell alone,
    // loaded again for the drag in a row the window has not taken in yet, as a section expands),
    // and the switch must still give the cells it finds their new columns. A row holding one of
    // the two cells gives it the other's column; no cell lies between two neighbouring columns,
    // so the row stays in the order of its columns.
    for (auto& cells : m_visibleRows) {
        int32_t pt = NSArray_LGridBinarySearch::binarySearchNSArrayOfCellsForCol(cells, target);
        int32_t pd = NSArray_LGridBinarySearch::binarySearchNSArrayOfCellsForCol(cells, dragged);
        auto t = pt == NSArray_LGridBinarySearch::notFound ? nullptr : cells[static_cast<size_t>(pt)];
        auto d = pd == NSArray_LGridBinarySearch::notFound ? nullptr : cells[static_cast<size_t>(pd)];
        if ((!t && !d) || (t && t->horizontallyFrozen()))
            continue;
        auto draggedCoord = d ? d->gridCoord()->copy() : nullptr;
        if (t) {
            grid->animateGridElementToPositionInFrontFromCurrentState(
                t, CGPointMake(originX + t->frame().size.width / 2, t->center().y), false, fromCurrentState);
            auto targetCoord = t->gridCoord()->copy();
            if (d) {
                std::swap(cells[static_cast<size_t>(pd)], cells[static_cast<size_t>(pt)]);
                t->setGridCoord(draggedCoord);
                d->setGridCoord(targetCoord);
            } else {
                t->setGridCoord(LGridCoord::initWithColumnWithRow(dragged, targetCoord->row()));
            }
        } else {
            d->setGridCoord(LGridCoord::initWithColumnWithRow(target, draggedCoord->row()));
        }
        // A cell of the dragged column that no finger carries (the placeholder row of an empty
        // section) goes to the column's new place at once, as the static cell went to its. The
        // drag holds the column at its index from before the switch until the switch is done, so
        // it is asked with the cell's coordinate from before the switch.
        if (d && !grid->cellIsHeld(draggedCoord->column(), draggedCoord->row()))
            grid->animateGridElementToPositionInFrontFromCurrentState(d,
                CGPointMake(grid->xPosOfCell(d) + d->frame().size.width / 2, d->center().y), false, fromCurrentState);
        if (atAnEdge) {
            for (const auto& cell : { t, d }) {
                if (cell)
                    cell->border()->refreshBorderWithFrameRestyleBorders(cell->frame(), true);
            }
        }
    }
}
