// LatticeGrid: the layout pass, the reload, cutting the window back to its anchor and growing it
// again, preparing loaded cells and choosing their pane, section headers and the scroll-view
// settings passed on to the panes.
#include "grid/LatticeGrid.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/ThreadChecks.h"
#include "foundation/Value.h"
#include "grid/LGridBlockQueue.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGridLog.h"
#include "grid/LatticeGridWindowAxis.h"

#include <algorithm>
#include <utility>

void LatticeGrid::layoutSubviews()
{
    assertIsMainThread();
    if (deferredLayout()) {
        performSelectorAfterDelay(
            protectedGrid(), "layoutSubviews",
            [weak = weak_from_this()] {
                if (auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock()))
                    grid->layoutSubviews();
            },
            0.0);
        m_initialLoad = false;
        return;
    }
    if (clientCallWaits([this] { layoutSubviews(); }))
        return;
    auto operation = this->operation();
    UIScrollView::layoutSubviews();
    reloadInternal(true);
    tellLayoutFinished();
}

LatticeGrid::Operation::Operation(LatticeGrid& grid)
    : m_grid(grid)
    , m_protected(grid.weak_from_this().lock())
    , m_exceptions(std::uncaught_exceptions())
{
    m_grid.m_reloadProgress.operationBegan();
}

LatticeGrid::Operation::~Operation() noexcept(false)
{
    m_grid.m_reloadProgress.operationEnded();
    if (std::uncaught_exceptions() == m_exceptions)
        m_grid.runWaitingClientReload();
}

bool LatticeGrid::clientCallWaits(std::function<void()> call)
{
    if (!m_reloadProgress.callingClient())
        return false;
    holdClientCall(std::move(call));
    return true;
}

void LatticeGrid::holdClientCall(std::function<void()> call)
{
    bool first = !m_reloadProgress.callsWait();
    m_reloadProgress.holdCall(std::move(call));
    // Each operation runs the calls waiting as it returns; one that ends some other way (the
    // client calling the grid from inside a question the client's own call asked) leaves them to
    // the run loop's next turn.
    if (first)
        performSelectorAfterDelay(
            protectedGrid(), "runWaitingClientReload",
            [weak = weak_from_this()] {
                if (auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock()))
                    grid->runWaitingClientReload();
            },
            0.0);
}

void LatticeGrid::tellLayoutFinished()
{
    // A layout pass while the grid may not ask its client lays nothing out: the reload that waits
    // does, and the news waits for it (once, however many passes meanwhile).
    if (!mayAskClient()) {
        if (m_layoutNewsWaits)
            return;
        m_layoutNewsWaits = true;
        m_delayUntilReloadQueue->addBlock([weak = weak_from_this()] {
            if (auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock())) {
                grid->m_layoutNewsWaits = false;
                grid->tellLayoutFinished();
            }
        });
        return;
    }
    m_dataSourceDelegateManager->tellDelegate(LGridSelector::didFinishLayingOutLatticeGrid,
        [](LGridDelegate& delegate, auto& grid) { delegate.didFinishLayingOutLatticeGrid(grid); });
}

void LatticeGrid::reloadInternal(bool internal)
{
    // A client reload asked for while the grid is busy (from inside a call-out, a running reload
    // or a scroll's step of the window) waits for the outermost operation to end: run at once, it
    // would rebuild the window the running one goes on loading into. An edit going on ends now,
    // reported, as a reload run at once ends it: while the reload waits the client is told
    // nothing, and the step going on may let the edited cell go meanwhile. (An edit whose end is
    // being reported has ended already.)
    if (!internal)
        m_reloadProgress.clientAskedForReload();
    if (!internal && m_reloadProgress.clientReloadMustWait()) {
        if (!m_reloadProgress.reportingAnEdit())
            cancelEditing();
        if (m_reloadProgress.clientReloadAsked())
            holdClientCall([this] {
                if (m_reloadProgress.takeWaitingClientReload())
                    reloadOnce(false);
            });
        return;
    }
    auto operation = this->operation();
    reloadOnce(internal);
}

void LatticeGrid::runWaitingClientReload()
{
    // The calls the client asked for while the grid was busy (a reload among them) run one at a
    // time, in the order asked; one asked for from inside another runs after those before it.
    while (auto call = m_reloadProgress.takeHeldCall()) {
        auto running = m_reloadProgress.heldCallRuns();
        call();
    }
}

void LatticeGrid::reloadOnce(bool internal)
{
    // The client's data has changed: while a section animates, the reload at the end of the
    // animation asks for it. A line drag or a column resize in progress ends now, as when the
    // reload runs at once: the line held or the column stretched is known only in the numbering
    // the data has lost, and the drag's reveal scroll or the fingers' lift would tell the client of
    // it meanwhile.
    // An edit going on ends now too, reported as a reload run at once reports it: once the reload
    // is held the grid tells the client of no position until it runs.
    // The client's data is new already while the reload is not yet held: the calls the client
    // makes from inside the edit's news (a section's toggle) wait for the reload to be held, and
    // then for the reload itself, rather than run on the counts the grid shows.
    if (!internal && m_sectionAnimationGate.animating()) {
        auto reporting = m_reloadProgress.editReportStarted();
        cancelEditing();
    }
    if (!internal && m_sectionAnimationGate.holdClientReload()) {
        LatticeGridLog::logMessageFromSource("Cannot call reload on a grid that is about to expand/collapse a section "
                                             "as a grid internally reloads itself at the appropriate time.",
            this);
        m_lineDrag.clientReloaded();
        m_columnResize.clientReloaded();
        return;
    }
    // Until that reload runs, the counts the grid holds are no longer the client's: a layout pass
    // would ask for styles and cells of lines the data may have lost. The grid keeps what it shows,
    // and the held reload lays everything out for the data, the frame and the offset it then finds.
    // So for a layout pass run inside a reload after the client asked for one of its own: that one
    // runs next.
    if (internal && !mayAskClient())
        return;
    auto protectedThis = protectedGrid();
    // However the reload ends, a fatal error raised inside it must not leave the grid marked as
    // reloading or animations off.
    auto reloading = m_reloadProgress.reloadStarted();
    struct RestoreAnimations {
        bool animations;
        ~RestoreAnimations() { UIView::setAnimationsEnabled(animations); }
    } restoreAnimations { UIView::areAnimationsEnabled() };
    // The client's data may have gained, lost or moved any line: the grid cannot tell which line
    // a finger holds now or which column two fingers stretch, so a drag or a resize in progress
    // ends (the resize without a new width), a tap in progress selects and edits nothing (it would
    // land on whatever line the data put under the finger), and every cell goes to its new place.
    if (!internal) {
        m_lineDrag.clientReloaded();
        m_columnResize.clientReloaded();
        cancelTaps();
    }
    UIView::setAnimationsEnabled(false);
    cancelEditing();
    if (!internal)
        clearAllSelectedCellsWithAnimationWithDelegateCallbacksForQueueIfInvalid(false, 2, false);
    m_dataSourceDelegateManager->prepareForReloadFlushingStylesRefreshDatasource(!internal, !internal);
    // The frozen counts are checked against the counts the data has now, which a client reload
    // has just asked for again (the collapsed sections are counted from the section objects, of
    // the sections the data has, whenever asked).
    validateFrozenColumnsAndRows();
    // A client reload measures again the rows of one run from the top; the rest keep their
    // heights until measured (the rows it shows, next, and later steps).
    if (!internal)
        remeasureRows(kRowsRemeasuredPerStep, false);
    moveOffsetForRemeasuredRows(internal);
    // The section sums are rebuilt only when the data is asked again (the manager drops them
    // then) or the row geometry changed; a layout pass keeps them, as they follow every change
    // in between.
    updateDatasourceCounts(false);
    if (!internal)
        remeasureRowsInSight();
    // Whether the content scrolls past the frozen lines, with the counts just taken.
    updateUserCanScroll();
    for (const auto& content : layerContents())
        content->prepareForReload();
    recalculateContentSize();
    loadAndLayoutVisibleData();
    // The first load is done once a reload has laid the window out: a deferral set later defers
    // nothing, as it would leave the grid without a row until the next layout pass.
    if (!deferredLayout())
        m_initialLoad = false;
    generateSectionHeaders();
    tidyRowAndColEdges();
    windowLaidOutForContentOffset();
    // Toggles of sections the grid did not hold when asked wait for the client's next reload.
    if (!internal)
        for (auto& toggle : std::exchange(m_togglesForClientReload, {}))
            m_delayUntilReloadQueue->addBlock(std::move(toggle));
    // Calls queued for the client's data wait for its reload when one waits for this one to end,
    // also when one of them makes a reload wait (a client told of a selection reloads).
    m_delayUntilReloadQueue->executeQueueWhile([this] { return mayAskClient(); });
    // A client scrolling from inside one of them (the news of a section's toggle's end, which
    // waited for this reload) moved the panes while the reload runs, whose scroll callbacks lay
    // nothing out: the window steps to the new offset here, as the scroll's own step would.
    if (!CGPointEqualToPoint(contentOffset(), m_scrollPosition.windowOffset()) && mayAskClient()
        && !aSectionIsCollapsing() && !m_visibleRowIndexes.empty())
        stepWindowToContentOffset();
    windowLaidOutForContentOffset();
    if (internal)
        m_lineDrag.layoutPassEnded();
    scheduleRemeasuringStep(kRemeasuringInterval);
}

void LatticeGrid::sectionAnimationWillStart()
{
    m_sectionAnimationGate.animationStarted();
    setLayersUserInteractionEnabled(false);
    m_lineDrag.sectionAnimationStarted();
}

void LatticeGrid::sectionAnimationDidEnd(bool ran)
{
    auto protectedThis = protectedGrid();
    if (!m_sectionAnimationGate.animationEnded()) {
        if (ran)
            reloadInternal(true);
        return;
    }
    // The grid is idle before the reload, so that a reload that fails leaves it taking touches
    // and reloads.
    setLayersUserInteractionEnabled(true);
    if (m_sectionAnimationGate.takeHeldReload())
        reloadInternal(false);
    else if (ran)
        reloadInternal(true);
}

void LatticeGrid::keepContentOffsetInsideContent()
{
    // The content as the data and the collapsed sections now make it (the content size itself
    // is set later in the reload).
    double border = widthOfLeftBorder();
    double width = 2 * border + widthOfColumnsBefore(numberOfColumns());
    double height = currentContentHeightForAllSections();
    CGPoint offset = contentOffset();
    CGSize size = bounds().size;
    CGFloat maxX = std::max<CGFloat>(0, static_cast<CGFloat>(width) - size.width);
    CGFloat maxY = std::max<CGFloat>(0, static_cast<CGFloat>(height) - size.height);
    if (offset.x <= maxX && offset.y <= maxY)
        return;
    CGPoint inside = CGPointMake(std::min(offset.x, maxX), std::min(offset.y, maxY));
    // Scroll callbacks are off while reloading; the panes take the offset as scrolling does.
    for (const auto& layer : layers())
        layer->setContentOffset(inside);
    m_directionLock.offsetKeptInside(inside);
}

void LatticeGrid::updateDatasourceCounts(bool)
{
    // The window is cut back to the frozen rows and columns the counts in force give and one
    // anchor each way: the row and the column at the content offset, or the first after the
    // frozen ones when the offset is on those. Taken from the offset rather than from the old
    // window, the anchor costs the same however far the grid was scrolled, and it is in sight
    // whatever the data, the frozen counts or the collapsed sections did meanwhile.
    m_visibleRowIndexes.clear();
    m_visibleColIndexes.clear();
    // Every cell leaves the view; loading the window puts back those it still holds, so that
    // no cell of a row or column that left the window (or the data) stays in sight.
    for (const auto& layer : { m_liquidLayer, m_horizontallyFrozenLayer, m_verticallyFrozenLayer, m_staticLayer })
        layer->content()->takeCellsOutOfSight();
    auto& manager = m_dataSourceDelegateManager;
    if (manager->totalNumberOfSectionsInGrid() <= 0 || manager->totalNumberOfColumnsInGrid() <= 0)
        return;
    if (deferredLayout())
        return;
    keepContentOffsetInsideContent();
    CGPoint offset = contentOffset();
    auto rows = windowAxis(WindowAxis::Rows);
    auto columns = windowAxis(WindowAxis::Columns);
    auto anchorRow = rows.lineAt(std::max<CGFloat>(0, offset.y));
    if (anchorRow && rows.isFrozen(*anchorRow))
        anchorRow = rows.firstScrolledLine();
    auto anchorColumn = columns.lineAt(std::max<CGFloat>(0, offset.x));
    if (anchorColumn && columns.isFrozen(*anchorColumn))
        anchorColumn = columns.firstScrolledLine();
    for (uint32_t c = 0; c < m_innerNumberOfFrozenColumns; ++c)
        m_visibleColIndexes.push_back(static_cast<int32_t>(c));
    if (anchorColumn)
        m_visibleColIndexes.push_back(anchorColumn->index);
    if (m_innerNumberOfFrozenRows != 0) {
        LGridRow lastFrozen = lastFrozenRow();
        for (std::optional<LGridRow> row = rows.firstShownLine(); row && !LGridRowGreaterThanRow(*row, lastFrozen);
             row = rows.after(*row))
            m_visibleRowIndexes.push_back(*row);
    }
    if (anchorRow)
        m_visibleRowIndexes.push_back(*anchorRow);
}

void LatticeGrid::loadAndLayoutVisibleData()
{
    assertValid();
    if (!m_lineDrag.reordering()) {
        stretchColsIfNeeded();
        stretchRowsIfNeeded();
    }
    CGSize size = contentSize();
    m_masterContent->setFrame(CGRectMake(0, 0, size.width, size.height));
    if (m_masterContent->superview().get() == this)
        bringSubviewToFront(m_masterContent);
    else
        addSubview(m_masterContent);
    for (const auto& layer : layers()) {
        layer->content()->setFrame(CGRectMake(0, 0, size.width, size.height));
        if (!layer->superview())
            m_masterContent->addSubview(layer);
    }
    CGPoint origin = CGPointZero;
    bool moreRows = true;
    LGridRow row = firstVisibleRow();
    auto& manager = m_dataSourceDelegateManager;
    CGRect frame = this->frame();
    // A client asking for a reload from a cell's callback stops the load: its reload, next, loads
    // the window from its new data, and the cells left are not asked for.
    while (static_cast<int32_t>(m_visibleRowIndexes.size()) <= manager->totalNumberOfRowsInGrid()
        && row.section < manager->totalNumberOfSectionsInGrid() && moreRows && mayAskClient()) {
        if (!sectionAtIndexIsCollapsed(static_cast<uint32_t>(row.section))) {
            if (std::find(m_visibleRowIndexes.begin(), m_visibleRowIndexes.end(), row) == m_visibleRowIndexes.end())
                m_visibleRowIndexes.push_back(row);
            bool moreCols = true;
            bool originKnown = false;
            int32_t column = firstVisibleColumnIndex();
            Ref<LGridCell> last;
            bool isFirstRow = row == firstVisibleRow();
            while (column < manager->totalNumberOfColumnsInGrid() && moreCols) {
                if (std::find(m_visibleColIndexes.begin(), m_visibleColIndexes.end(), column)
                    == m_visibleColIndexes.end())
                    m_visibleColIndexes.push_back(column);
                // Placed also when the client asked for a reload from inside its answer; the loop
                // ends there.
                auto cell = manager->loadAndRetrieveCellAtColAtRow(column, row).givenOr(nullptr);
                if (!cell)
                    break;
                if (originKnown) {
                    origin.x = xPosOfCell(cell);
                } else {
                    origin = originOfCell(cell);
                    originKnown = true;
                }
                prepareNewCellAtPointAtColumnAndRow(cell, origin, column, row);
                cell->setNeedsLayout();
                cell->setNeedsDisplay();
                last = cell;
                CGPoint inGrid = cell->owningContentPane()
                    ? cell->owningContentPane()->convertPointToView(origin, self<LatticeGrid>())
                    : origin;
                // The columns the window starts with are loaded even where frozen columns fill
                // the view.
                if (isFirstRow)
                    moreCols = inGrid.x < frame.size.width || column != m_visibleColIndexes.back();
                else
                    moreCols = m_visibleColIndexes.back() != column;
                column = incrementColIndexToNextVisibleColIndex(column);
            }
            if (last && last->owningContentPane()) {
                CGPoint inGrid = last->owningContentPane()->convertPointToView(origin, self<LatticeGrid>());
                // The rows the window starts with are loaded even where frozen rows fill the view.
                moreRows = inGrid.y < frame.size.height || row != m_visibleRowIndexes.back();
            }
        } else {
            // A collapsed section's rows are passed over at once.
            row = LGridRowMake(0, row.section + 1);
            continue;
        }
        row = incrementRowToNextVisibleRow(row);
    }
    setContentSize(CGSizeMake(contentSize().width, currentContentHeightForAllSections()));
    setNeedsDisplay();
    for (const auto& layer : layers())
        layer->setFrame(bounds());
}

void LatticeGrid::generateSectionHeaders()
{
    showSectionHeaders(sectionsWithHeadersInSight(), true);
}

std::vector<int32_t> LatticeGrid::sectionsWithHeadersInSight()
{
    std::vector<int32_t> sections;
    int32_t count = numberOfSections();
    if (count <= 0)
        return sections;
    // The headers of sections with frozen rows stay at the top with those rows.
    int32_t frozenThrough = m_innerNumberOfFrozenRows != 0 ? std::min(lastFrozenRow().section, count - 1) : -1;
    for (int32_t s = 0; s <= frozenThrough; ++s)
        sections.push_back(s);
    double top = contentOffset().y;
    int32_t first = std::max(sectionAtContentY(top), frozenThrough + 1);
    int32_t last = sectionAtContentY(top + bounds().size.height);
    for (int32_t s = first; s <= last; ++s)
        sections.push_back(s);
    return sections;
}

void LatticeGrid::showSectionHeaders(
    const std::vector<int32_t>& sections, bool regenerate, int32_t slidingBelow, double from)
{
    auto& manager = m_dataSourceDelegateManager;
    int32_t count = numberOfSections();
    // Headers that left the sight leave their panes; the others are not touched.
    for (int32_t s : m_sectionsWithHeadersShown) {
        if (s >= count || std::binary_search(sections.begin(), sections.end(), s))
            continue;
        if (auto section = manager->sectionAtIndex(s); section && section->header())
            section->header()->removeFromContent();
    }
    for (int32_t s : sections) {
        if (!regenerate && std::binary_search(m_sectionsWithHeadersShown.begin(), m_sectionsWithHeadersShown.end(), s))
            continue;
        auto section = manager->sectionAtIndex(s);
        if (!section)
            continue;
        auto y = static_cast<float>(topOfSection(s) + (s > slidingBelow ? from : 0));
        for (const auto& content : layerContents())
            content->generateSectionHeadersForSectionAtOrigin(section, y);
    }
    m_sectionsWithHeadersShown = sections;
}

void LatticeGrid::showSectionHeadersForSlideBelow(int32_t section, double from)
{
    int32_t count = numberOfSections();
    if (m_reloadProgress.reloading() || count <= 0)
        return;
    // The headers in sight where the slide ends, and those already shown, which slide along.
    auto sections = sectionsWithHeadersInSight();
    for (int32_t s : m_sectionsWithHeadersShown) {
        if (s < count)
            sections.push_back(s);
    }
    // A section below sweeps, in the coordinates where the slide ends, its band stretched by
    // `from` towards where it starts: it is in sight at some moment when that stretch meets the
    // visible part of the content.
    double top = contentOffset().y;
    double bottom = top + bounds().size.height;
    int32_t first = std::max(sectionAtContentY(top - std::max(0.0, from)), section + 1);
    int32_t last = sectionAtContentY(bottom - std::min(0.0, from));
    for (int32_t s = first; s <= last; ++s)
        sections.push_back(s);
    std::sort(sections.begin(), sections.end());
    sections.erase(std::unique(sections.begin(), sections.end()), sections.end());
    UIView::performWithoutAnimation([&] { showSectionHeaders(sections, false, section, from); });
}

void LatticeGrid::showSectionHeadersInSight()
{
    if (m_reloadProgress.reloading() || aSectionIsCollapsing() || numberOfSections() <= 0)
        return;
    auto sections = sectionsWithHeadersInSight();
    if (sections != m_sectionsWithHeadersShown)
        showSectionHeaders(sections, false);
}

void LatticeGrid::prepareNewCellAtPointAtColumnAndRow(
    const Ref<LGridCell>& cell, CGPoint origin, int32_t column, LGridRow row)
{
    prepareNewCellWithFrameAtColumnAndRow(
        cell, CGRectMake(origin.x, origin.y, colStyleSizeForColIndex(column), rowStyleSizeForRow(row)), column, row);
}

void LatticeGrid::prepareNewCellWithFrameAtColumnAndRow(const Ref<LGridCell>& cell, CGRect frame, int32_t, LGridRow row)
{
    if (!cell)
        return;
    cell->setFrame(frame);
    if (!m_lineDrag.currentlyDragging())
        cell->shadeIfFrozen();
    addCellToAppropriateLayer(cell);
    cell->applyStyle(m_dataSourceDelegateManager->styleForCell(cell));
    auto selected = selectedGridCoord();
    bool showsSelected = false;
    switch (static_cast<uint32_t>(m_selectionMode)) {
    case LGridSelectionModeSingleCell:
        showsSelected = selected && cell->gridCoord() && cell->gridCoord()->isEqual(selected.get());
        break;
    case LGridSelectionModeMultipleCells:
        showsSelected = isCoordSelected(cell->gridCoord());
        break;
    case LGridSelectionModeSingleRow:
        showsSelected = selected && cell->gridCoord() && cell->gridCoord()->hasRow(selected->row());
        break;
    case LGridSelectionModeMultipleRows:
        showsSelected = isRowSelected(row);
        break;
    case LGridSelectionModeNone:
        break;
    default:
        LatticeGridLog::fatalLogMessageFromSource(NSString::stringWithFormat("LGridSelectionMode not recognised in %s",
                                                      "-[LatticeGrid prepareNewCell:withFrame:atColumn:andRow:]"),
            this);
    }
    if (selected && showsSelected)
        cell->setSelectedAnimatedNeedsDelegateCallBacksFor(true, false, 2);
    else if (!showsSelected && cell->selected())
        // A cell kept loaded out of sight while its row or coordinate was deselected.
        cell->setSelectedAnimatedNeedsDelegateCallBacksFor(false, false, 2);
}

Ref<LGridLayer> LatticeGrid::layerForCell(const Ref<LGridCell>& cell)
{
    if (!cell || !cell->gridCoord())
        return m_liquidLayer;
    // Both ways, so that a cell of a row or column that is no longer frozen (the counts went
    // down, or the cell was loaded again elsewhere) leaves the frozen panes.
    cell->setVerticallyFrozen(!cell->gridCoord()->hasRowGreaterThanRow(lastFrozenRow()));
    cell->setHorizontallyFrozen(static_cast<uint32_t>(cell->gridCoord()->column()) < m_innerNumberOfFrozenColumns);
    if (cell->verticallyFrozen() && cell->horizontallyFrozen())
        return m_staticLayer;
    if (cell->verticallyFrozen())
        return m_verticallyFrozenLayer;
    if (cell->horizontallyFrozen())
        return m_horizontallyFrozenLayer;
    return m_liquidLayer;
}

void LatticeGrid::addCellToAppropriateLayer(const Ref<LGridCell>& cell)
{
    auto layer = layerForCell(cell);
    cell->setOwningLayer(layer);
    layer->content()->addCell(cell);
}

LGridRow LatticeGrid::incrementRowToNextVisibleRow(LGridRow row)
{
    if (shouldSkipToFirstVisibleRowFromRow(row))
        return skipToFirstVisibleRowFromRow();
    auto found = std::find(m_visibleRowIndexes.begin(), m_visibleRowIndexes.end(), row);
    auto position = static_cast<size_t>(found - m_visibleRowIndexes.begin());
    if (position + 1 < m_visibleRowIndexes.size())
        return m_visibleRowIndexes[position + 1];
    return findRowAfterRow(row);
}

bool LatticeGrid::shouldSkipToFirstVisibleRowFromRow(LGridRow row)
{
    auto section = m_dataSourceDelegateManager->sectionAtIndex(row.section);
    if (section && section->isCollapsed())
        return false;
    return m_numberOfFrozenRows != 0 && row == lastFrozenRow() && visibleRows().size() == m_numberOfFrozenRows + 1;
}

LGridRow LatticeGrid::skipToFirstVisibleRowFromRow()
{
    return visibleRows()[m_numberOfFrozenRows];
}

int32_t LatticeGrid::incrementColIndexToNextVisibleColIndex(int32_t column) const
{
    auto found = std::find(m_visibleColIndexes.begin(), m_visibleColIndexes.end(), column);
    auto position = static_cast<size_t>(found - m_visibleColIndexes.begin());
    if (position + 1 < m_visibleColIndexes.size())
        return m_visibleColIndexes[position + 1];
    return column + 1;
}

bool LatticeGrid::contentOffsetIsNegative() const
{
    CGPoint offset = contentOffset();
    return offset.x < 0 || offset.y < 0;
}

void LatticeGrid::printVisibleIndexDebugInfo()
{
    LatticeGridLog::logMessageFromSource(
        NSString::stringWithFormat("visibleColIndexes count: %lu", static_cast<uint32_t>(m_visibleColIndexes.size())),
        this);
    std::vector<Value> columns;
    for (int32_t c : m_visibleColIndexes)
        columns.emplace_back(c);
    LatticeGridLog::logMessageFromSource(NSString::stringWithFormat("%@", Value::array(columns)), this);
    LatticeGridLog::logMessageFromSource(NSString::stringWithFormat("\n\nvisibleRowIndexes count: %lu",
                                             static_cast<uint32_t>(m_visibleRowIndexes.size())),
        this);
    for (LGridRow row : m_visibleRowIndexes)
        LatticeGridLog::logMessageFromSource(NSString::stringWithFormat("{%ld,%ld}", row.index, row.section), this);
}

// Panes

std::vector<Ref<LGridLayer>> LatticeGrid::layers() const
{
    std::vector<Ref<LGridLayer>> result;
    for (const Ref<LGridLayer>& layer :
        { m_liquidLayer, m_horizontallyFrozenLayer, m_verticallyFrozenLayer, m_staticLayer,
            Ref<LGridLayer>(m_horizontalScrollIndicatorLayer), Ref<LGridLayer>(m_verticalScrollIndicatorLayer) }) {
        if (!layer)
            break;
        result.push_back(layer);
    }
    return result;
}

std::vector<Ref<LGridLayerContent>> LatticeGrid::layerContents() const
{
    std::vector<Ref<LGridLayerContent>> result;
    for (const auto& layer : layers())
        result.push_back(layer->content());
    return result;
}

std::vector<Ref<LGridScrollIndicatorLayer>> LatticeGrid::scrollIndicatorLayers() const
{
    std::vector<Ref<LGridScrollIndicatorLayer>> result;
    if (m_verticalScrollIndicatorLayer)
        result.push_back(m_verticalScrollIndicatorLayer);
    if (m_horizontalScrollIndicatorLayer)
        result.push_back(m_horizontalScrollIndicatorLayer);
    return result;
}

void LatticeGrid::setLayersUserInteractionEnabled(bool enabled)
{
    for (const auto& layer : layers())
        layer->setUserInteractionEnabled(enabled);
}

void LatticeGrid::setScrollEnabled(bool v)
{
    m_paneScrolling.clientSet(v);
    applyPaneScrolling();
}

void LatticeGrid::keyboardWillShow(const Ref<NSNotification>& notification)
{
    m_edit.keyboardWillShow(notification);
    applyPaneScrolling();
}

void LatticeGrid::keyboardWillHide(const Ref<NSNotification>& notification)
{
    m_edit.keyboardWillHide(notification);
    applyPaneScrolling();
}

void LatticeGrid::applyPaneScrolling()
{
    bool keyboard = m_edit.keyboardShowing();
    for (const auto& layer : layers())
        layer->UIScrollView::setScrollEnabled(layer == m_liquidLayer ? m_paneScrolling.liquidPaneScrolls(keyboard)
                                                                     : m_paneScrolling.panesScroll(keyboard));
}

// Scroll-view settings passed on to the panes

void LatticeGrid::setContentInset(UIEdgeInsets inset)
{
    UIScrollView::setContentInset(inset);
    for (const auto& layer : { m_liquidLayer, m_staticLayer, m_horizontallyFrozenLayer, m_verticallyFrozenLayer }) {
        if (layer)
            layer->setContentInset(inset);
    }
}

void LatticeGrid::setScrollsToTop(bool v)
{
    UIScrollView::setScrollsToTop(v);
    for (const auto& layer : { m_staticLayer, m_horizontallyFrozenLayer, m_verticallyFrozenLayer, m_liquidLayer }) {
        if (layer)
            layer->setScrollsToTop(v);
    }
}

void LatticeGrid::scrollRectToVisibleAnimated(CGRect rect, bool)
{
    if (m_liquidLayer)
        m_liquidLayer->scrollRectToVisibleAnimated(rect, true);
}

void LatticeGrid::setIndicatorStyle(UIScrollViewIndicatorStyle style)
{
    for (const auto& layer : scrollIndicatorLayers())
        layer->setIndicatorStyle(style);
}

UIScrollViewIndicatorStyle LatticeGrid::indicatorStyle() const
{
    return m_verticalScrollIndicatorLayer->indicatorStyle();
}

void LatticeGrid::setScrollIndicatorInsets(UIEdgeInsets insets)
{
    for (const auto& layer : scrollIndicatorLayers())
        layer->setScrollIndicatorInsets(insets);
}

UIEdgeInsets LatticeGrid::scrollIndicatorInsets() const
{
    return m_verticalScrollIndicatorLayer->scrollIndicatorInsets();
}

void LatticeGrid::setShowsHorizontalScrollIndicator(bool v)
{
    m_horizontalScrollIndicatorLayer->setShowsHorizontalScrollIndicator(v);
}

bool LatticeGrid::showsHorizontalScrollIndicator() const
{
    return m_horizontalScrollIndicatorLayer->showsHorizontalScrollIndicator();
}

void LatticeGrid::setShowsVerticalScrollIndicator(bool v)
{
    m_verticalScrollIndicatorLayer->setShowsVerticalScrollIndicator(v);
}

bool LatticeGrid::showsVerticalScrollIndicator() const
{
    return m_verticalScrollIndicatorLayer->showsVerticalScrollIndicator();
}

void LatticeGrid::flashScrollIndicators()
{
    for (const auto& layer : scrollIndicatorLayers())
        layer->flashScrollIndicators();
}
