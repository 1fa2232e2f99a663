// LatticeGrid: set-up and teardown, properties, cells, counts, frozen rows and columns,
// sections, row stepping, orientation and the selection record.
#include "grid/LatticeGrid.h"

#include "grid/LGridDoubleTapGestureRecognizer.h"
#include "grid/LGridMultiTouchRecognizer.h"
#include "uikit/UILongPressGestureRecognizer.h"

#include "foundation/NSException.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/ThreadChecks.h"
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "grid/LGridBlockQueue.h"
#include "grid/LGridBorderStyle.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridColourBlender.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSource.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLayer.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LGridStyleMerge.h"
#include "grid/LGridTextInputCell.h"
#include "grid/LGridViewTinter.h"
#include "grid/LatticeGridLog.h"
#include "uikit/UIDevice.h"
#include "uikit/UIKeyboard.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr const char* kLibraryVersion = "2.0.2";

Ref<UIColor> orange()
{
    return UIColor::colorWithRedGreenBlueAlpha(255 / 255.0f, 104 / 255.0f, 35 / 255.0f, 1);
}

} // namespace

Ref<LatticeGrid> LatticeGrid::initWithFrame(CGRect frame)
{
    auto grid = makeScrollView<LatticeGrid>(frame);
    grid->commonInit();
    return grid;
}

LatticeGrid::~LatticeGrid()
{
    cancelPreviousPerformRequestsWithTarget(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    m_dataSourceDelegateManager = nullptr;
    LGridCellPool::reset();
}

LGridCounts& LatticeGrid::counts()
{
    return m_dataSourceDelegateManager->counts();
}

LGridStyles& LatticeGrid::styles()
{
    return m_dataSourceDelegateManager->styles();
}

LGridSections& LatticeGrid::sections()
{
    return m_dataSourceDelegateManager->sections();
}

Ref<LGridCell> LatticeGrid::loadedCellAtCoord(const Ref<LGridCoord>& coord)
{
    return coord ? loadedCellAtColAtRow(coord->column(), coord->row()) : nullptr;
}

Ref<LGridCell> LatticeGrid::loadedCellAtColAtRow(int32_t column, LGridRow row)
{
    const auto& section = m_dataSourceDelegateManager->existingSectionAtIndex(row.section);
    return section ? section->visibleCellAtColAtRowIndex(column, row.index) : nullptr;
}

std::string LatticeGrid::getInfo()
{
    std::string version = kLibraryVersion;
    return NSString::stringWithFormat(
        "Version: %s, Edition: %@", version.empty() ? "Unversioned" : version.c_str(), Value("Standard"));
}

void LatticeGrid::commonInit()
{
    auto self = protectedGrid();
    m_delayUntilReloadQueue = LGridBlockQueue::init();
    m_dataSourceDelegateManager = LGridDataSourceDelegateManager::initWithGrid(self, hostRef<LGridSectionHost>());
    m_defaultBorderStyle = LGridBorderStyle::init();
    UIScrollView::setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(26 / 255.0f, 25 / 255.0f, 25 / 255.0f, 1));
    m_defaultGridLineStyle = LGridLineStyle::init();
    m_defaultSectionHeaderStyle = LGridSectionHeaderStyle::init();
    m_defaultRowStyle = LGridColRowStyle::init();
    startObservingSize(m_defaultRowStyle);
    m_initialDefaultRowHeight = m_defaultRowStyle->size();
    m_defaultColumnStyle = LGridColRowStyle::init();
    startObservingSize(m_defaultColumnStyle);
    m_initialDefaultColWidth = m_defaultColumnStyle->size();
    m_defaultSelectedCellStyle = LGridCellStyle::init();
    m_defaultSelectedCellStyle->setBackgroundColor(orange());
    UIScrollView::setDelegate(this, self);
    UIScrollView::setScrollEnabled(false);
    m_masterContent = UIView::init();
    UIScrollView::setShowsVerticalScrollIndicator(false);
    UIScrollView::setShowsHorizontalScrollIndicator(false);
    auto layerHost = hostRef<LGridLayerHost>();
    m_verticallyFrozenLayer = LGridLayer::initWithFreezeWithGrid(LGridFreezeTypeVertical, layerHost);
    m_verticallyFrozenLayer->setDelegate(this, self);
    m_horizontallyFrozenLayer = LGridLayer::initWithFreezeWithGrid(LGridFreezeTypeHorizontal, layerHost);
    m_horizontallyFrozenLayer->setDelegate(this, self);
    m_staticLayer = LGridLayer::initWithFreezeWithGrid(LGridFreezeTypeStatic, layerHost);
    m_staticLayer->setDelegate(this, self);
    m_liquidLayer = LGridLayer::initWithFreezeWithGrid(LGridFreezeTypeNone, layerHost);
    m_liquidLayer->setDelegate(this, self);
    m_verticalScrollIndicatorLayer = LGridScrollIndicatorLayer::initAsVerticalIndicatorWithGrid(true, layerHost);
    m_horizontalScrollIndicatorLayer = LGridScrollIndicatorLayer::initAsVerticalIndicatorWithGrid(false, layerHost);
    setScrollsToTop(false);
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(self, &LatticeGrid::keyboardWillShow, std::string(UIKeyboardWillShowNotification), nullptr);
    center->addObserver(self, &LatticeGrid::keyboardWillHide, std::string(UIKeyboardWillHideNotification), nullptr);
    UIDevice::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    center->addObserver(self, &LatticeGrid::handleOrientationNotification,
        std::string(UIDeviceOrientationDidChangeNotification), nullptr);
    m_columnResize.addFloaterTo(m_masterContent, orange());
    m_blendsDelegateRowStylesWithDefaultRowStyle = true;
    m_enableBlending = false;
    m_backgroundColorBlender = LGridColourBlender::init();
    m_textColorBlender = LGridColourBlender::init();
    m_tinter = LGridViewTinter::init();
    m_tinter->moveToView(m_liquidLayer);
    setTintColor(nullptr);
    setDirectionalLockAllowDiagonalPanning(true);
    setAutoresizesSubviews(false);
    m_initialLoad = true;
    m_defaultColumnStyle->setMinimumSize(60.0f);
    m_defaultRowStyle->setMinimumSize(60.0f);
    setUpGestureRecognizers();
}

// Data source and delegate

Ref<LGridDataSource> LatticeGrid::dataSource() const
{
    return m_dataSourceDelegateManager->dataSource();
}

void LatticeGrid::setDataSource(const Ref<LGridDataSource>& dataSource)
{
    m_dataSourceDelegateManager->setDataSource(dataSource);
}

Ref<LGridDelegate> LatticeGrid::delegate() const
{
    return m_dataSourceDelegateManager ? m_dataSourceDelegateManager->delegate() : nullptr;
}

void LatticeGrid::setDelegate(const Ref<LGridDelegate>& delegate)
{
    m_dataSourceDelegateManager->setDelegate(delegate);
    if (m_dataSourceDelegateManager->hasDataSource()) {
        if ((m_defaultPermittedDragDirection & 1)
            && !(delegate
                && delegate->respondsToSelector(LGridSelector::latticeGridColAtIndexHasBeenSwitchedWithColAtIndex)))
            LatticeGridLog::logMessageFromSource(
                "Ensure that the delegate method latticeGrid:colAtIndex:hasBeenSwitchedWithColAtIndex: is implemented "
                "so that you can keep your data source updated with column switching.",
                this);
        if ((m_defaultPermittedDragDirection & 2)
            && !(delegate && delegate->respondsToSelector(LGridSelector::latticeGridRowHasBeenSwitchedWithRow)))
            LatticeGridLog::logMessageFromSource(
                "Ensure that the delegate method latticeGrid:row:hasBeenSwitchedWithRow: is implemented so that you "
                "can keep your data source updated with row switching.",
                this);
    }
    setHoldToOrderEnabledAppropriately();
}

void LatticeGrid::setZoomDelegate(UIScrollViewDelegate* delegate, Weak<NSObject> owner)
{
    UIScrollView::setDelegate(delegate, std::move(owner));
}

// Cells

Ref<LGridCell> LatticeGrid::dequeueReusableCellWithIdentifier(const std::optional<std::string>& identifier)
{
    if (!identifier)
        LatticeGridLog::fatalLogMessageFromSource(
            "dequeueReusableCellWithIdentifier: identifier must not be nil", this);
    m_poolDequeCalled = true;
    return LGridCellPool::getCellWithIdentifier(*identifier, m_placeAsked.get());
}

Ref<LGridCell> LatticeGrid::visibleCellAtColAndRowPrivate(int32_t column, LGridRow row, bool isPrivate)
{
    if (!isPrivate && m_dataSourceDelegateManager->sectionIsEmpty(row.section))
        return nullptr;
    if (!cellCoordIsValidAtColAndRow(column, row))
        return nullptr;
    if (sectionAtIndexIsCollapsed(static_cast<uint32_t>(row.section)))
        return nullptr;
    // A cell the client gave as it asked for a reload is shown until the reload runs.
    return m_dataSourceDelegateManager->loadAndRetrieveCellAtColAtRow(column, row).givenOr(nullptr);
}

Ref<LGridCell> LatticeGrid::visibleCellAtCoord(const Ref<LGridCoord>& coord)
{
    return coord ? visibleCellAtColAndRowPrivate(coord->column(), coord->row(), true) : nullptr;
}

void LatticeGrid::editOfCellEnded(const Ref<LGridTextInputCell>& cell)
{
    // The place is held on its own, not read from the cell, which a reload may give to another place.
    if (auto coord = cell->gridCoord())
        tellEditEnded(cell, LGridCoord::initWithColumnWithRow(coord->column(), coord->row()), cell->text(), false);
}

void LatticeGrid::tellEditEnded(
    const Ref<LGridTextInputCell>& cell, const Ref<LGridCoord>& place, std::string text, bool afterReload)
{
    auto operation = this->operation();
    // A reload the client asks for meanwhile waits until the client has been told, since the edit
    // ended before it and, run at once, it would give the cell to another place first.
    auto reporting = m_reloadProgress.editReportStarted();
    // The data may have lost the edited place meanwhile: its counts are asked afresh, and nothing
    // is reported for a place that is gone.
    auto has = m_dataSourceDelegateManager->dataSourceHasColumnAtRow(place->column(), place->row());
    if (has.clientReloaded()) {
        // The client reloaded from inside one of those counts and was asked no other: the end is
        // told once its reload has run (it waits for this operation), for the place checked
        // against the counts of its new data, which it may no longer hold.
        holdClientCall([weak = weak_from_this(), cell, place, text = std::move(text)] {
            if (auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock()))
                grid->tellEditEnded(cell, place, text, true);
        });
        return;
    }
    // That reload is held for a section's slide meanwhile, and the client may change its data
    // again before the slide ends: the place is checked now against the counts its data has, each
    // asked past the shut door (whatever the client asks for from inside them waits as well).
    if (afterReload && has.wasNotAsked())
        has = m_dataSourceDelegateManager->dataSourceHasColumnAtRow(place->column(), place->row(), true);
    if (!has.givenOr(false))
        return;
    // The client is told of the cell at the place, with the text typed: a reload meanwhile may have
    // given the place the client's text again, or the edited cell another place (a collapse of
    // its section let it go). A cell elsewhere is lent the place and the text for the news alone:
    // whatever the client asks for from inside it waits for the news to end.
    auto told = cell;
    auto stands = cell->gridCoord();
    bool lent = stands && !stands->isEqual(place.get());
    auto shown = std::make_pair(
        lent ? LGridCoord::initWithColumnWithRow(stands->column(), stands->row()) : nullptr, cell->text());
    if (lent) {
        if (auto atPlace = std::dynamic_pointer_cast<LGridTextInputCell>(visibleCellAtCoord(place))) {
            told = atPlace;
            lent = false;
        }
    }
    told->setGridCoord(place);
    if (told->text() != text)
        told->setText(text);
    m_dataSourceDelegateManager->tellPastShutDoor(LGridSelector::latticeGridDidFinishEditingAutoCell,
        [&](LGridDelegate& delegate, auto& grid) { delegate.latticeGridDidFinishEditingAutoCell(grid, told); });
    if (lent) {
        cell->setGridCoord(shown.first);
        if (cell->text() != shown.second)
            cell->setText(shown.second);
    }
}

Ref<LGridCell> LatticeGrid::loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row)
{
    return m_dataSourceDelegateManager->loadAndRetrieveCellAtColAtRow(column, row).givenOr(nullptr);
}

std::vector<Ref<LGridCellStyle>> LatticeGrid::unselectedStyleHierarchyForCell(const Ref<LGridCell>& cell)
{
    return m_dataSourceDelegateManager->unselectedStyleHierarchyForCell(cell);
}

Ref<LGridCellStyle> LatticeGrid::blendedStyleFromHierarchyCellIsSelected(
    const std::vector<Ref<LGridCellStyle>>& hierarchy, bool)
{
    return blendedStyleFromHierarchy(hierarchy, *m_backgroundColorBlender, *m_textColorBlender);
}

// Reload and redraw

// While a client reload waits (on a section animation, or for the reload running), the lines
// given are the client's new data's, which the grid's counts do not hold yet: the waiting reload
// asks for every line again, so these calls have nothing left to do.

void LatticeGrid::reloadRows(const Value& rows)
{
    if (clientCallWaits([this, rows] { reloadRows(rows); }))
        return;
    redrawLines([&] {
        m_dataSourceDelegateManager->redrawRowsForceDataSourceCheck(rows, true);
        m_lineDrag.lineReloaded();
    });
}

void LatticeGrid::reloadColsAtIndices(const Value& columns)
{
    if (clientCallWaits([this, columns] { reloadColsAtIndices(columns); }))
        return;
    redrawLines([&] {
        m_dataSourceDelegateManager->redrawColsAtIndicesForceDataSourceCheck(columns, true);
        m_lineDrag.lineReloaded();
    });
}

void LatticeGrid::redrawRows(const Value& rows)
{
    if (clientCallWaits([this, rows] { redrawRows(rows); }))
        return;
    redrawLines([&] { m_dataSourceDelegateManager->redrawRowsForceDataSourceCheck(rows, false); });
}

void LatticeGrid::redrawColsAtIndices(const Value& columns)
{
    if (clientCallWaits([this, columns] { redrawColsAtIndices(columns); }))
        return;
    redrawLines([&] { m_dataSourceDelegateManager->redrawColsAtIndicesForceDataSourceCheck(columns, false); });
}

void LatticeGrid::redrawLines(const std::function<void()>& redraw)
{
    if (!mayAskClient())
        return;
    // A client reloading from inside its answer for a cell or a style the lines ask for waits
    // for them to be done, as for a scroll's step of the window: the lines after them move by
    // the sizes the old data gave.
    auto operation = this->operation();
    {
        auto scrollWaits = m_scrollPosition.windowStepStarted();
        redraw();
    }
    // The offset moved meanwhile (a client scrolling from inside the news of an edit the redraw
    // ended, the offset brought inside content the lines made smaller): the window follows it
    // now that the lines are drawn, as a scroll's step does.
    if (!CGPointEqualToPoint(contentOffset(), m_scrollPosition.windowOffset()) && !m_reloadProgress.reloading()
        && !aSectionIsCollapsing())
        windowFollowsContentOffset();
}

void LatticeGrid::setNeedsDisplay()
{
    UIScrollView::setNeedsDisplay();
    for (const auto& layer : layers())
        layer->setNeedsDisplay();
}

// Counts

int32_t LatticeGrid::numberOfColumns()
{
    return m_dataSourceDelegateManager->totalNumberOfColumnsInGrid();
}

int32_t LatticeGrid::numberOfSections()
{
    return m_dataSourceDelegateManager->totalNumberOfSectionsInGrid();
}

uint32_t LatticeGrid::numberOfRowsForSectionPrivate(int32_t section, bool isPrivate)
{
    if (section < 0 || section >= numberOfSections())
        return NSNotFound;
    if (!isPrivate && m_dataSourceDelegateManager->sectionIsEmpty(section))
        return 0;
    return static_cast<uint32_t>(m_dataSourceDelegateManager->numberOfRowsInSection(section));
}

// Frozen rows and columns, validity

bool LatticeGrid::rowIsFrozen(LGridRow row)
{
    // Compared with the last frozen row, found from the top, rather than by counting the rows of
    // every section above `row`.
    if (m_numberOfFrozenRows == 0)
        return false;
    LGridRow last = m_dataSourceDelegateManager->gridRowForRowWithAbsoluteIndex(m_numberOfFrozenRows - 1);
    if (last.section < 0)
        return true;
    return !LGridRowGreaterThanRow(row, last);
}

LGridRow LatticeGrid::lastFrozenRow()
{
    if (m_innerNumberOfFrozenRows != 0 && numberOfColumns() > 0)
        return m_dataSourceDelegateManager->gridRowForRowWithAbsoluteIndex(m_innerNumberOfFrozenRows - 1);
    return LGridRowMake(-1, -1);
}

void LatticeGrid::freezeRowsAboveAndIncludingRow(LGridRow row)
{
    setNumberOfFrozenRows(m_dataSourceDelegateManager->absoluteIndexForGridRow(row) + 1);
}

bool LatticeGrid::rowIsValidAndVisible(LGridRow row, bool visible)
{
    uint32_t count = numberOfRowsForSection(row.section);
    if (count == NSNotFound || row.index < 0 || static_cast<uint32_t>(row.index) >= count)
        return false;
    if (!visible || rowIsFrozen(row))
        return true;
    return LGridRowGreaterThanOrEqualToRow(row, firstVisibleNonFrozenRow())
        && LGridRowLessThanOrEqualToRow(row, lastVisibleRow());
}

bool LatticeGrid::colIsValidAndVisible(int32_t column, bool visible)
{
    if (column < 0 || column >= numberOfColumns())
        return false;
    if (!visible || colIsFrozen(column))
        return true;
    return column >= firstVisibleNonFrozenColumnIndex() && column <= lastVisibleColumnIndex();
}

bool LatticeGrid::cellCoordIsValidAtColAndRow(int32_t column, LGridRow row)
{
    return rowIsValidAndVisible(row, true) && colIsValidAndVisible(column, true);
}

void LatticeGrid::setNumberOfFrozenRows(uint32_t count)
{
    if (clientCallWaits([this, count] { setNumberOfFrozenRows(count); }))
        return;
    if (count == m_numberOfFrozenRows)
        return;
    m_numberOfFrozenRows = count;
}

void LatticeGrid::setNumberOfFrozenColumns(uint32_t count)
{
    if (clientCallWaits([this, count] { setNumberOfFrozenColumns(count); }))
        return;
    if (count == m_numberOfFrozenColumns)
        return;
    m_numberOfFrozenColumns = count;
}

// Sections

bool LatticeGrid::sectionIsValidWithIndex(uint32_t index)
{
    int32_t sections = m_dataSourceDelegateManager->totalNumberOfSectionsInGrid();
    return sections > 0 && index < static_cast<uint32_t>(sections);
}

void LatticeGrid::assertSectionIndexValid(uint32_t index)
{
    if (sectionIsValidWithIndex(index))
        return;
    LatticeGridLog::fatalLogMessageFromSource(
        NSString::stringWithFormat("The method %s cannot take an index that does not exist in the LatticeGrid - "
                                   "section at index %lu does not exist in this LatticeGrid.",
            "-[LatticeGrid assertSectionIndexValid:]", index),
        this);
}

void LatticeGrid::setSectionAtIndexAsCollapsedQueueIfInvalid(uint32_t index, bool collapsed, bool queueIfInvalid)
{
    // Queued if invalid, the call waits for the data: while the grid holds no row yet (before its
    // first load), for the next layout pass; while a client reload waits (on a section animation,
    // or for the reload running), for that reload; for an index the counts the grid holds lack (a
    // section the client added and has not reloaded yet), for the client's next reload. The index
    // is checked then: one the data still lacks is logged and dropped.
    bool afterClientReload = !mayAskClient();
    // Asked for while the grid is busy (the client answering a question of its operation, or told
    // news from inside it), the toggle waits for the operation to end: begun now, it would collapse
    // or expand a section the running one walks. The index is checked then.
    if (m_reloadProgress.clientReloadMustWait()) {
        holdClientCall([weak = weak_from_this(), index, collapsed, queueIfInvalid] {
            auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock());
            if (grid && grid->toggledSectionRemains(index))
                grid->setSectionAtIndexAsCollapsedQueueIfInvalid(index, collapsed, queueIfInvalid);
        });
        return;
    }
    // A grid whose every section is collapsed has loaded its data though its window holds no
    // row: it takes the call at once.
    bool loaded = !m_visibleRowIndexes.empty() || !m_visibleColIndexes.empty();
    if (queueIfInvalid && (afterClientReload || !sectionIsValidWithIndex(index) || !loaded)) {
        // The reload it waits for runs later (a held one at the animation's end, on the run
        // loop): an exception would reach no caller, so a section the data lacks then is logged
        // and left alone.
        auto toggle = [weak = weak_from_this(), index, collapsed] {
            auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock());
            if (grid && grid->toggledSectionRemains(index))
                grid->setSectionAtIndexAsCollapsedQueueIfInvalid(index, collapsed, false);
        };
        if (loaded && !afterClientReload)
            m_togglesForClientReload.push_back(std::move(toggle));
        else
            m_delayUntilReloadQueue->addBlock(std::move(toggle));
        return;
    }
    assertSectionIndexValid(index);
    auto section = m_dataSourceDelegateManager->sectionAtIndex(static_cast<int32_t>(index));
    if (section && section->isCollapsed() != collapsed)
        section->collapseOrExpandProgrammaticWithCompletion(true, nullptr);
}

bool LatticeGrid::toggledSectionRemains(uint32_t index)
{
    if (sectionIsValidWithIndex(index))
        return true;
    LatticeGridLog::logMessageFromSource(
        NSString::stringWithFormat("Section at index %lu does not exist in this LatticeGrid after its "
                                   "reload; it is neither collapsed nor expanded.",
            index),
        this);
    return false;
}

bool LatticeGrid::sectionAtIndexIsCollapsed(uint32_t index)
{
    // While a client reload waits (held for a section animation, or for the reload running) the
    // answer is what the grid shows. An index of the client's new data that the grid does not show
    // is no error (a collapse or an expansion of it waits for the reload): the grid shows no such
    // section collapsed. So while a reload runs (a client asking from inside news the reload tells
    // before it takes the new counts, an edit's end or a deselection) or another operation does: a
    // toggle waits for it then, and its index is checked once it has ended.
    if ((!mayAskClient() || m_reloadProgress.clientReloadMustWait()) && !sectionIsValidWithIndex(index))
        return false;
    assertSectionIndexValid(index);
    // A section not made yet has never been collapsed.
    auto section = m_dataSourceDelegateManager->existingSectionAtIndex(static_cast<int32_t>(index));
    return section && section->isCollapsed();
}

void LatticeGrid::sectionToggleEnded(uint32_t index, bool expanded)
{
    // The index is the grid's numbering, which a client reload waiting makes old: the news waits
    // for that reload (once).
    if (!mayAskClient()) {
        m_delayUntilReloadQueue->addBlock([weak = weak_from_this(), index, expanded] {
            auto grid = std::static_pointer_cast<LatticeGrid>(weak.lock());
            if (grid)
                grid->sectionToggleEnded(index, expanded);
        });
        return;
    }
    // The grid keeps a section's collapsed state by its index across a reload: the section at
    // the index in the client's data now is the one shown toggled. A section the data no longer
    // has is not told of: the client could not read its index.
    if (!sectionIsValidWithIndex(index)) {
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat("Section at index %lu does not exist in this LatticeGrid after its reload; "
                                       "the end of its %s is not told.",
                index, expanded ? "expansion" : "collapse"),
            this);
        return;
    }
    auto self = protectedGrid();
    m_dataSourceDelegateManager->tellDelegate(expanded ? LGridSelector::latticeGridDidExpandSectionAtIndex
                                                       : LGridSelector::latticeGridDidCollapseSectionAtIndex,
        [&](LGridDelegate& delegate, auto& grid) {
            if (expanded)
                delegate.latticeGridDidExpandSectionAtIndex(grid, index);
            else
                delegate.latticeGridDidCollapseSectionAtIndex(grid, index);
        });
}

Ref<LGridSection> LatticeGrid::firstUncollapsedSection()
{
    int32_t s = m_dataSourceDelegateManager->firstExpandedSectionFrom(0);
    countSectionsVisited(1);
    return s < numberOfSections() ? m_dataSourceDelegateManager->sectionAtIndex(s) : nullptr;
}

Ref<LGridSection> LatticeGrid::lastUncollapsedSection()
{
    int32_t s = m_dataSourceDelegateManager->lastExpandedSectionUpTo(numberOfSections() - 1);
    countSectionsVisited(1);
    return s >= 0 ? m_dataSourceDelegateManager->sectionAtIndex(s) : nullptr;
}

bool LatticeGrid::rowIsInLastUncollapsedSection(LGridRow row)
{
    auto section = lastUncollapsedSection();
    return section && row.section == section->index() && row.index == section->numberOfRows() - 1;
}

uint32_t LatticeGrid::numberOfSectionsCollapsed() const
{
    return m_dataSourceDelegateManager->numberOfCollapsedSections();
}

// Stepping from row to row

LGridRow LatticeGrid::findRowAfterRow(LGridRow row)
{
    if (row.index < 0 || row.section < 0)
        return LGridRowMake(0, 0);
    auto section = m_dataSourceDelegateManager->sectionAtIndex(row.section);
    int32_t count = section ? section->numberOfRows() : 0;
    if (row.index == count - 1)
        return LGridRowMake(0, row.section + 1);
    if (row.index >= count - 1)
        throw NSException("Row Search", "Something went wrong when finding next row");
    return LGridRowMake(row.index + 1, row.section);
}

LGridRow LatticeGrid::findRowBeforeRow(LGridRow row)
{
    if (row.index > 0)
        return LGridRowMake(row.index - 1, row.section);
    if (row.index < 0)
        throw NSException("Row Search", "Something went wrong when finding prev row");
    if (row.section <= 0)
        return LGridRowMake(0, 0);
    int32_t previous = row.section - 1;
    return LGridRowMake(m_dataSourceDelegateManager->numberOfRowsInSection(previous) - 1, previous);
}

LGridRow LatticeGrid::findRowAfterRowIgnoringCollapsedSections(LGridRow row, bool ignoring)
{
    LGridRow next = findRowAfterRow(row);
    if (!ignoring)
        return next;
    // The rows of a run of collapsed sections are leapt over at once.
    countSectionsVisited(1);
    int32_t shown = std::min(m_dataSourceDelegateManager->firstExpandedSectionFrom(next.section), numberOfSections());
    return shown == next.section ? next : LGridRowMake(0, shown);
}

LGridRow LatticeGrid::findRowBeforeRowIgnoringCollapsedSections(LGridRow row, bool ignoring)
{
    LGridRow previous = findRowBeforeRow(row);
    if (!ignoring)
        return previous;
    countSectionsVisited(1);
    int32_t shown = m_dataSourceDelegateManager->lastExpandedSectionUpTo(previous.section);
    if (shown == previous.section)
        return previous;
    if (shown < 0)
        return LGridRowMake(-1, -1);
    return LGridRowMake(m_dataSourceDelegateManager->numberOfRowsInSection(shown) - 1, shown);
}

// Zoom

void LatticeGrid::setMinimumZoomScale(float)
{
    UIScrollView::setMinimumZoomScale(1.0f);
    LatticeGridLog::logMessageFromSource("Zooming is not currently supported by LatticeGrids.", this);
}

void LatticeGrid::setMaximumZoomScale(float)
{
    UIScrollView::setMaximumZoomScale(1.0f);
    LatticeGridLog::logMessageFromSource("Zooming is not currently supported by LatticeGrids.", this);
}

// Touches

Ref<UIView> LatticeGrid::hitTest(CGPoint point, const Ref<UIEvent>& event)
{
    auto hit = UIScrollView::hitTest(point, event);
    // The panes lie in a view as large as the content: beside content smaller than the grid a
    // finger would reach the grid itself, which never scrolls. The liquid pane, which scrolls for
    // the whole grid, takes it there.
    if (hit.get() == this && m_liquidLayer && m_liquidLayer->isUserInteractionEnabled() && !m_liquidLayer->isHidden())
        return m_liquidLayer;
    return hit;
}

// Orientation

void LatticeGrid::handleOrientationNotification(const Ref<NSNotification>&)
{
    auto orientation = static_cast<int32_t>(UIDevice::currentDevice()->orientation());
    if (orientation == m_lastOrientation || orientation < 1 || orientation > 4)
        return;
    m_lastOrientation = orientation;
    orientationChanged();
}

void LatticeGrid::orientationChanged()
{
    ++m_orientationChangeCount;
    cancelEditing();
    m_lineDrag.orientationChanged();
    cancelGestures();
}

namespace {

// Ends what `recognizers` recognise in progress: each is turned off and back to what it was.
void resetRecognizers(std::initializer_list<Ref<UIGestureRecognizer>> recognizers)
{
    for (const auto& recognizer : recognizers) {
        if (!recognizer)
            continue;
        bool enabled = recognizer->isEnabled();
        recognizer->setEnabled(false);
        recognizer->setEnabled(enabled);
    }
}

} // namespace

void LatticeGrid::cancelGestures()
{
    m_lineDrag.gesturesCancelled();
    resetRecognizers({ m_doubleTapToEdit, m_singleTapToSelect, m_holdToReorder, m_resizeGesture });
    m_lineDrag.recognizersReset();
    m_directionLock.forget();
}

void LatticeGrid::cancelTaps()
{
    resetRecognizers({ m_singleTapToSelect, m_doubleTapToEdit });
}

// Properties

void LatticeGrid::setDefaultGridLineStyle(const Ref<LGridLineStyle>& style)
{
    if (!style)
        LatticeGridLog::fatalLogMessageFromSource(
            NSString::stringWithFormat("%s: style can't be nil", "-[LatticeGrid setDefaultGridLineStyle:]"), this);
    m_defaultGridLineStyle = style;
}

void LatticeGrid::setDefaultRowStyle(const Ref<LGridColRowStyle>& style)
{
    float v = 0;
    if (style && style->size())
        v = *style->size();
    else if (m_defaultRowStyle && m_defaultRowStyle->minimumSize())
        v = *m_defaultRowStyle->minimumSize();
    if (!style || v <= 0) {
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat(
                "An attempt to set defaultRowStyle.size to %f has been made.\ndefaultRowStyle.size "
                "must be a positive non-zero number. %s will be used instead.",
                static_cast<double>(v), m_defaultRowStyle->size() ? "Default row size" : "Auto-size"),
            this);
        return;
    }
    privateSetDefaultRowStyle(style);
    m_userSetDefaultRowStyle = true;
}

void LatticeGrid::setDefaultColumnStyle(const Ref<LGridColRowStyle>& style)
{
    float v = 0;
    if (style && style->size())
        v = *style->size();
    else if (m_defaultColumnStyle && m_defaultColumnStyle->minimumSize())
        v = *m_defaultColumnStyle->minimumSize();
    if (!style || v <= 0) {
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat("An attempt to set defaultColumnStyles.size to %f has been "
                                       "made.\ndefaultColumnStyles.size must be a positive non-zero number. %s will be "
                                       "used instead.",
                static_cast<double>(v), m_defaultColumnStyle->size() ? "Default column size" : "Auto-size"),
            this);
        return;
    }
    privateSetDefaultColStyle(style);
    m_userSetDefaultColStyle = true;
}

void LatticeGrid::stopObservingSize(const Ref<LGridColRowStyle>& style)
{
    if (style)
        style->removeObserver(self<LatticeGrid>(), "size");
}

void LatticeGrid::startObservingSize(const Ref<LGridColRowStyle>& style)
{
    if (style)
        style->addObserver(self<LatticeGrid>(), "size", NSObject::NSKeyValueObservingOptionNew, nullptr);
}

void LatticeGrid::privateSetDefaultRowStyle(const Ref<LGridColRowStyle>& style)
{
    if (style == m_defaultRowStyle)
        return;
    stopObservingSize(m_defaultRowStyle);
    m_defaultRowStyle = style;
    startObservingSize(m_defaultRowStyle);
}

void LatticeGrid::privateSetDefaultColStyle(const Ref<LGridColRowStyle>& style)
{
    if (style == m_defaultColumnStyle)
        return;
    stopObservingSize(m_defaultColumnStyle);
    m_defaultColumnStyle = style;
    startObservingSize(m_defaultColumnStyle);
}

void LatticeGrid::observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>& object, const Value&, void*)
{
    if (keyPath != "size")
        return;
    if (object == m_defaultRowStyle) {
        m_initialDefaultRowHeight = m_defaultRowStyle->size();
        m_userSetDefaultRowStyle = true;
    } else if (object == m_defaultColumnStyle) {
        m_initialDefaultColWidth = m_defaultColumnStyle->size();
        m_userSetDefaultColStyle = true;
    }
}

std::optional<float> LatticeGrid::minimumRowHeight() const
{
    return m_defaultRowStyle->minimumSize();
}

void LatticeGrid::setMinimumRowHeight(std::optional<float> height)
{
    if (!height || *height <= 0) {
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat("minimumRowHeight must be a value greater than 0. Using %f as minimumRowHeight "
                                       "instead.",
                static_cast<double>(m_defaultRowStyle->minimumSize().value_or(0))),
            this);
        return;
    }
    m_defaultRowStyle->setMinimumSize(height);
}

std::optional<float> LatticeGrid::minimumColWidth() const
{
    return m_defaultColumnStyle->minimumSize();
}

void LatticeGrid::setMinimumColWidth(std::optional<float> width)
{
    if (!width || *width <= 0) {
        LatticeGridLog::logMessageFromSource(
            NSString::stringWithFormat("minimumColWidth must be a value greater than 0. Using %f as minimumColWidth "
                                       "instead.",
                static_cast<double>(m_defaultColumnStyle->minimumSize().value_or(0))),
            this);
        return;
    }
    m_defaultColumnStyle->setMinimumSize(width);
}

void LatticeGrid::setEnableBlending(bool enable)
{
    if (enable == m_enableBlending)
        return;
    m_enableBlending = enable;
    m_backgroundColorBlender->setShouldBlend(enable);
    m_textColorBlender->setShouldBlend(enable);
}

bool LatticeGrid::blendLayeredStyleBackgroundColors() const
{
    return m_backgroundColorBlender->shouldBlend();
}

void LatticeGrid::setBlendLayeredStyleBackgroundColors(bool blend)
{
    m_backgroundColorBlender->setShouldBlend(blend);
}

bool LatticeGrid::blendLayeredStyleTextColors() const
{
    return m_textColorBlender->shouldBlend();
}

void LatticeGrid::setBlendLayeredStyleTextColors(bool blend)
{
    m_textColorBlender->setShouldBlend(blend);
}

void LatticeGrid::setDefaultPermittedDragDirection(int32_t direction)
{
    m_defaultPermittedDragDirection = direction;
    setHoldToOrderEnabledAppropriately();
}

bool LatticeGrid::canReorderColsViaLongPress() const
{
    return m_defaultPermittedDragDirection == 1 || m_defaultPermittedDragDirection == 3;
}

void LatticeGrid::setCanReorderColsViaLongPress(bool v)
{
    m_defaultPermittedDragDirection
        = v ? (m_defaultPermittedDragDirection | 1) : (m_defaultPermittedDragDirection & ~1);
    setHoldToOrderEnabledAppropriately();
}

bool LatticeGrid::canReorderRowsViaLongPress() const
{
    return m_defaultPermittedDragDirection == 2 || m_defaultPermittedDragDirection == 3;
}

void LatticeGrid::setCanReorderRowsViaLongPress(bool v)
{
    m_defaultPermittedDragDirection
        = v ? (m_defaultPermittedDragDirection | 2) : (m_defaultPermittedDragDirection & ~2);
    setHoldToOrderEnabledAppropriately();
}

void LatticeGrid::setHoldToOrderEnabledAppropriately()
{
    m_holdToReorderEnabled = m_defaultPermittedDragDirection != 0
        || (m_dataSourceDelegateManager
            && m_dataSourceDelegateManager->delegateAnswers(
                LGridSelector::latticeGridPermittedDragDirectionForCellAtCoord));
    if (m_holdToReorder)
        m_holdToReorder->setEnabled(m_holdToReorderEnabled);
}
