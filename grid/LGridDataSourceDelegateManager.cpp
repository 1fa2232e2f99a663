/*
 * Stands between the grid and its client: it asks the data source for counts and cells, tells the
 * delegate news, and caches what comes back. Calls out go through callOut, which may refuse while
 * the grid's door is shut; an answer therefore says whether it was given, refused, or given while
 * the client asked for a reload. Counts hold kUnset until first needed and are dropped by
 * prepareForReloadFlushingStylesRefreshDatasource. Cells come from loadAndRetrieveCellAtColAtRow,
 * which the redraw methods also use. The grid, data source and delegate are held weakly, so
 * methods lock them first and treat null as an ordinary case.
 */
#include "grid/LGridDataSourceDelegateManager.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/ThreadChecks.h"
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellPool.h"
#include "grid/LGridCellStyle.h"
#include "grid/LGridColRowStyle.h"
#include "grid/LGridCoord.h"
#include "grid/LGridCoordMutable.h"
#include "grid/LGridDataSource.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLineStyle.h"
#include "grid/LGridSection.h"
#include "grid/LGridSectionHeaderStyle.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGrid.h"
#include "grid/LatticeGridLog.h"
#include "grid/NSValue+LGridRow.h"

#include <algorithm>

namespace {

// Shared by all managers in the process, so the missing-dequeue warning is logged once rather than
// for each cell or grid.
bool s_loggedMissingDequeue = false;

Ref<UIColor> placeholderColour()
{
    return UIColor::colorWithRedGreenBlueAlpha(26 / 255.0f, 25 / 255.0f, 25 / 255.0f, 1);
}

} // namespace

// What the grid's own scroll view tells its delegate, passed on through the manager's door: the
// zoom question and the zoom's news as questions (asked only while the grid may ask its client;
// else the grid answers the zoom question itself), the scroll's news as the grid's panes pass
// theirs. The manager owns it and outlives it, and the scroll view holds it weakly.
class LGridZoomDelegateForwarder final : public NSObject, public UIScrollViewDelegate {
    VX_OBJECT(LGridZoomDelegateForwarder, NSObject)
public:
    explicit LGridZoomDelegateForwarder(Passkey key)
        : NSObject(key)
    {
    }
    // The methods below use this pointer without a test, so it has to be set before the forwarder
    // is handed to the grid; setDelegate does so in that order.
    const LGridDataSourceDelegateManager* manager { nullptr };

    Ref<UIView> viewForZoomingInScrollView(const Ref<UIScrollView>& scrollView) override
    {
        Ref<UIView> view;
        // The grid's own answer stands in for the client's it did not ask, and for one given with a
        // reload, whose view may be of the data before.
        if (manager
                ->askDelegate(LGridSelector::viewForZoomingInScrollView,
                    [&](LGridDelegate& d, auto&) { view = d.viewForZoomingInScrollView(scrollView); })
                .isAnswered())
            return view;
        // Reached when the client was not asked, does not answer the selector, or asked for a
        // reload during its answer. Null if the grid is already gone, which means no zooming.
        auto grid = manager->owningGrid();
        return grid ? grid->viewForZoomingInScrollView(scrollView) : nullptr;
    }
    void scrollViewWillBeginZoomingWithView(const Ref<UIScrollView>& scrollView, const Ref<UIView>& view) override
    {
        manager->tellDelegate(LGridSelector::scrollViewWillBeginZoomingWithView,
            [&](LGridDelegate& d, auto&) { d.scrollViewWillBeginZoomingWithView(scrollView, view); });
    }
    void scrollViewDidZoom(const Ref<UIScrollView>& scrollView) override
    {
        manager->tellDelegate(
            LGridSelector::scrollViewDidZoom, [&](LGridDelegate& d, auto&) { d.scrollViewDidZoom(scrollView); });
    }
    void scrollViewDidEndZoomingWithViewAtScale(
        const Ref<UIScrollView>& scrollView, const Ref<UIView>& view, CGFloat scale) override
    {
        manager->tellDelegate(LGridSelector::scrollViewDidEndZoomingWithViewAtScale,
            [&](LGridDelegate& d, auto&) { d.scrollViewDidEndZoomingWithViewAtScale(scrollView, view, scale); });
    }

    void scrollViewDidScroll(const Ref<UIScrollView>& scrollView) override
    {
        manager->tellPastShutDoor(
            LGridSelector::scrollViewDidScroll, [&](LGridDelegate& d, auto&) { d.scrollViewDidScroll(scrollView); });
    }
    void scrollViewWillBeginDragging(const Ref<UIScrollView>& scrollView) override
    {
        manager->tellPastShutDoor(LGridSelector::scrollViewWillBeginDragging,
            [&](LGridDelegate& d, auto&) { d.scrollViewWillBeginDragging(scrollView); });
    }
    void scrollViewWillEndDraggingWithVelocityTargetContentOffset(
        const Ref<UIScrollView>& scrollView, CGPoint velocity, CGPoint* target) override
    {
        // The target pointer is passed on as received, so a delegate that writes through it
        // changes where the scroll view comes to rest.
        manager->tellPastShutDoor(
            LGridSelector::scrollViewWillEndDraggingWithVelocityTargetContentOffset, [&](LGridDelegate& d, auto&) {
                d.scrollViewWillEndDraggingWithVelocityTargetContentOffset(scrollView, velocity, target);
            });
    }
    void scrollViewDidEndDraggingWillDecelerate(const Ref<UIScrollView>& scrollView, bool decelerate) override
    {
        manager->tellPastShutDoor(LGridSelector::scrollViewDidEndDraggingWillDecelerate,
            [&](LGridDelegate& d, auto&) { d.scrollViewDidEndDraggingWillDecelerate(scrollView, decelerate); });
    }
    void scrollViewWillBeginDecelerating(const Ref<UIScrollView>& scrollView) override
    {
        manager->tellPastShutDoor(LGridSelector::scrollViewWillBeginDecelerating,
            [&](LGridDelegate& d, auto&) { d.scrollViewWillBeginDecelerating(scrollView); });
    }
    void scrollViewDidEndDecelerating(const Ref<UIScrollView>& scrollView) override
    {
        manager->tellPastShutDoor(LGridSelector::scrollViewDidEndDecelerating,
            [&](LGridDelegate& d, auto&) { d.scrollViewDidEndDecelerating(scrollView); });
    }
    void scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>& scrollView) override
    {
        manager->tellPastShutDoor(LGridSelector::scrollViewDidEndScrollingAnimation,
            [&](LGridDelegate& d, auto&) { d.scrollViewDidEndScrollingAnimation(scrollView); });
    }
    bool scrollViewShouldScrollToTop(const Ref<UIScrollView>& scrollView) override
    {
        // Stays true when there is no delegate, the grid is gone, or the delegate does not answer
        // the selector; the tap then scrolls to the top, as UIKit does by default.
        bool should = true;
        manager->tellPastShutDoor(LGridSelector::scrollViewShouldScrollToTop,
            [&](LGridDelegate& d, auto&) { should = d.scrollViewShouldScrollToTop(scrollView); });
        return should;
    }
    void scrollViewDidScrollToTop(const Ref<UIScrollView>& scrollView) override
    {
        manager->tellPastShutDoor(LGridSelector::scrollViewDidScrollToTop,
            [&](LGridDelegate& d, auto&) { d.scrollViewDidScrollToTop(scrollView); });
    }
};

LGridDataSourceDelegateManager::~LGridDataSourceDelegateManager()
{
    // A section can outlive the manager if something else still holds it, so its pending delayed
    // calls are cancelled and its link to the grid is cut. Slots are null for sections that were
    // never asked for, since sectionAtIndex makes them on demand.
    for (const auto& section : m_allSections) {
        if (!section)
            continue;
        cancelPreviousPerformRequestsWithTarget(section);
        section->setOwningGrid(nullptr);
    }
}

// Both arguments are kept as weak references, so the manager does not keep its grid alive and
// there is no ownership cycle between the two through these members.
Ref<LGridDataSourceDelegateManager> LGridDataSourceDelegateManager::initWithGrid(
    const Ref<LatticeGrid>& grid, const Ref<LGridSectionHost>& sectionHost)
{
    auto manager = make<LGridDataSourceDelegateManager>();
    manager->m_owningGrid = grid;
    manager->m_sectionHost = sectionHost;
    return manager;
}

void LGridDataSourceDelegateManager::resetForTesting()
{
    s_loggedMissingDequeue = false;
}

// Null once the grid is gone. Callers keep the returned reference for the length of their work, so
// the grid cannot vanish halfway through a call to the client.
Ref<LatticeGrid> LGridDataSourceDelegateManager::grid() const
{
    return m_owningGrid.lock();
}

bool LGridDataSourceDelegateManager::mayAskClient() const
{
    return doorOpen(grid());
}

// A missing grid counts as an open door. Code that also needs the grid must test it separately, as
// callDelegate and dataSourceHasColumnAtRow do.
bool LGridDataSourceDelegateManager::doorOpen(const Ref<LatticeGrid>& grid)
{
    return !grid || grid->mayAskClient();
}

LGridAnswer<void> LGridDataSourceDelegateManager::askDelegate(std::string_view selector, const DelegateCall& call) const
{
    return callDelegate(selector, call, false);
}

// The outcome is dropped. A caller that wants a value captures a variable in the call and gives it
// a default beforehand, as scrollViewShouldScrollToTop does.
void LGridDataSourceDelegateManager::tellPastShutDoor(std::string_view selector, const DelegateCall& call) const
{
    static_cast<void>(callDelegate(selector, call, true));
}

// The one path to the delegate for both askDelegate and tellPastShutDoor. Delegate and grid are
// locked before the call and stay held until it returns, so a client that releases either from
// inside its callback does not pull it away. A missing delegate, a missing grid or an unanswered
// selector all come back as "not asked", leaving the caller's default in force.
LGridAnswer<void> LGridDataSourceDelegateManager::callDelegate(
    std::string_view selector, const DelegateCall& call, bool pastShutDoor) const
{
    auto delegate = m_delegate.lock();
    auto owner = grid();
    if (!delegate || !owner || !delegate->respondsToSelector(selector))
        return LGridAnswer<void>::notAsked();
    return callOut(
        owner, [&] { call(*delegate, owner); }, pastShutDoor);
}

// Brackets one call to the client. The epoch is read before the call begins, so a reload the
// client asks for from inside the call can be told apart from one asked for earlier.
LGridDataSourceDelegateManager::CallOut::CallOut(const Ref<LatticeGrid>& grid)
    : m_grid(grid)
{
    if (m_grid) {
        m_epoch = m_grid->reloadProgress().epoch();
        m_grid->clientCallOutBegan();
    }
}

// Ending the bracket in the destructor keeps began and ended paired even when the call leaves by
// an exception. Without the pair the grid would go on believing that a client call is running.
LGridDataSourceDelegateManager::CallOut::~CallOut()
{
    if (m_grid)
        m_grid->clientCallOutEnded();
}

// Tests the selector only. It neither looks at the door nor runs the client's method, so a true
// result does not promise that a later askDelegate will be let through.
bool LGridDataSourceDelegateManager::delegateAnswers(std::string_view selector) const
{
    auto delegate = m_delegate.lock();
    return delegate && delegate->respondsToSelector(selector);
}

// Setting the same live data source again does nothing. Null always goes through, because an
// expired weak reference also locks to null and the flag and row heights of the source that went
// away must still be reset. Cached counts are not cleared here; a refresh does that.
void LGridDataSourceDelegateManager::setDataSource(const Ref<LGridDataSource>& dataSource)
{
    if (dataSource == m_dataSource.lock() && dataSource)
        return;
    m_dataSource = dataSource;
    m_respondsToDatasourceNumberOfSectionsSelector
        = dataSource && dataSource->respondsToSelector(LGridSelector::numberOfSectionsInLatticeGrid);
    if (auto owner = grid())
        owner->invalidateRowHeights();
}

// As in setDataSource, a repeated non-null delegate is ignored while null always goes through, so
// the flags below cannot stay true for a delegate that has died.
void LGridDataSourceDelegateManager::setDelegate(const Ref<LGridDelegate>& delegate)
{
    if (delegate == m_delegate.lock() && delegate)
        return;
    if (auto owner = grid()) {
        // The scroll view calls its delegate directly: a client's delegate is reached through
        // the forwarder, which passes every call through the door.
        if (delegate && delegate->respondsToSelector(LGridSelector::viewForZoomingInScrollView)) {
            // One forwarder serves every later delegate, because it looks up the manager's current
            // delegate at each call. A delegate that does not answer the zoom question gets no
            // forwarder: the grid itself becomes the scroll view's delegate again.
            if (!m_zoomForwarder) {
                m_zoomForwarder = make<LGridZoomDelegateForwarder>();
                m_zoomForwarder->manager = this;
            }
            owner->setZoomDelegate(m_zoomForwarder.get(), m_zoomForwarder);
        } else
            owner->setZoomDelegate(owner.get(), owner);
    }
    m_delegate = delegate;
    // Each answer is looked up once and kept as a flag. With a null delegate all of them become
    // false.
    auto responds = [&](std::string_view selector) { return delegate && delegate->respondsToSelector(selector); };
    m_respondsToDelegateColStyleSelector = responds(LGridSelector::latticeGridStyleForColAtIndex);
    m_respondsToDelegateRowStyleSelector = responds(LGridSelector::latticeGridStyleForRowAtIndexInSection);
    m_respondsToDelegateHorizontalGridLineStyleSelector
        = responds(LGridSelector::latticeGridStyleForHorizontalGridLineAtIndexInSection);
    m_respondsToDelegateVerticalGridLineStyleSelector
        = responds(LGridSelector::latticeGridStyleForVerticalGridLineAtIndex);
    m_respondsToDelegateSectionHeaderStyleSelector = responds(LGridSelector::latticeGridStyleForSectionHeaderAtIndex);
    // Row heights measured under the previous delegate may rest on its row styles, so they are not
    // carried over.
    if (auto owner = grid())
        owner->invalidateRowHeights();
}

// loadAndRetrieveCellAtColAtRow calls this first because it later uses dataSource() without
// testing it. The message prints the grid's address, to tell several grids apart in a log.
void LGridDataSourceDelegateManager::assertDataSourceExists() const
{
    if (hasDataSource())
        return;
    auto owner = grid();
    LatticeGridLog::fatalLogMessageFromSource(
        NSString::stringWithFormat(
            "dataSource has not been set for LatticeGrid at %p", static_cast<const void*>(owner.get())),
        this);
}

// Counts

int32_t LGridDataSourceDelegateManager::totalNumberOfColumnsInGrid()
{
    // kUnset means "not asked yet" and differs from 0, which means "known to be empty". A refused
    // question returns 0 but caches nothing, so the next call tries again. A given 0, or a missing
    // data source, marks the whole grid empty and that 0 stays until the next refresh.
    if (m_totalNumberOfColumnsInGrid != kUnset)
        return m_totalNumberOfColumnsInGrid;
    auto dataSource = this->dataSource();
    auto owner = grid();
    auto answer = dataSource && owner ? callOut(owner, [&] { return dataSource->numberOfColsForLatticeGrid(owner); })
                                      : LGridAnswer<int32_t>::answered(0);
    // A count not taken yet is not asked for while the client may not be asked: none is known. One
    // the client gave as it asked for a reload is its new data's, which the reload asks again.
    if (answer.wasNotAsked())
        return 0;
    int32_t count = answer.givenOr(0);
    if (count < 0)
        LatticeGridLog::fatalLogMessageFromSource(
            NSString::stringWithFormat(
                "Number of columns was returned as %ld. The number of columns must be greater than, or 0.", count),
            this);
    if (count == 0) {
        setupPropertiesForEmptyGrid();
        return 0;
    }
    m_totalNumberOfColumnsInGrid = count;
    return count;
}

// May return kUnset itself, when the grid is gone or its layout is deferred. Callers must
// therefore expect a value below zero: the collapsed counts clamp it with std::max and
// totalNumberOfRowsInGrid tests for it. A shut door gives 0 instead, uncached.
int32_t LGridDataSourceDelegateManager::totalNumberOfSectionsInGrid()
{
    if (m_totalNumberOfSectionsInGrid != kUnset)
        return m_totalNumberOfSectionsInGrid;
    auto owner = grid();
    if (!owner || owner->deferredLayout())
        return m_totalNumberOfSectionsInGrid;
    if (!mayAskClient())
        return 0;
    auto epoch = owner->reloadProgress().epoch();
    // Columns are asked first because a grid without columns is empty whatever its sections, and
    // the client is then spared the second question. The epoch is read beforehand so that it
    // covers this call.
    if (totalNumberOfColumnsInGrid() == 0) {
        setupPropertiesForEmptyGrid();
        return 0;
    }
    // A client that reloaded from inside its answer for the columns is asked nothing more: its
    // reload waits for the running one.
    if (epoch.clientReloadedSince())
        return 0;
    // The sections method is optional; a data source without it has a single section.
    int32_t count = 1;
    auto dataSource = this->dataSource();
    if (dataSource && m_respondsToDatasourceNumberOfSectionsSelector) {
        auto answer = callOut(owner, [&] { return dataSource->numberOfSectionsInLatticeGrid(owner); });
        if (answer.wasNotAsked())
            return 0;
        count = answer.givenOr(0);
        if (count < 0)
            LatticeGridLog::fatalLogMessageFromSource(
                "numberOfSectionsInLatticeGrid must be greater than, or zero", this);
        if (count == 0) {
            setupPropertiesForEmptyGrid();
            return 0;
        }
    }
    // The vector grows but is not cut back here, so after a drop from 5 sections to 3 the old ones
    // at 3 and 4 remain. Code that walks it has to stop at the current count, as
    // countCollapsedSections does. Sections already made are kept across reloads.
    m_totalNumberOfSectionsInGrid = count;
    if (m_allSections.size() < static_cast<size_t>(count))
        m_allSections.resize(static_cast<size_t>(count));
    return count;
}

int32_t LGridDataSourceDelegateManager::numberOfRowsInSection(int32_t section)
{
    return numberOfRowsInSectionAskingOf(section, nullptr, nullptr);
}

// Returns the cached row count of a section, asking the client the first time. Null for source or
// grid means "look it up here"; a walk over many sections passes its own to avoid locking the weak
// references each time. A refused question returns 0 and leaves the entry unset.
int32_t LGridDataSourceDelegateManager::numberOfRowsInSectionAskingOf(
    int32_t section, const Ref<LGridDataSource>& source, const Ref<LatticeGrid>& grid)
{
    if (section < 0)
        LatticeGridLog::fatalLogMessageFromSource(NSString::stringWithFormat("invalid section index %ld in %s", section,
                                                      "-[LGridDataSourceDelegateManager numberOfRowsInSection:]"),
            this);
    auto index = static_cast<size_t>(section);
    if (m_numberOfRowsInASection.size() <= index)
        m_numberOfRowsInASection.resize(index + 1);
    auto& entry = m_numberOfRowsInASection[index];
    if (!entry) {
        // Taken here only when the caller has not: a walk over every section passes them.
        Ref<LGridDataSource> ownSource = source ? nullptr : this->dataSource();
        Ref<LatticeGrid> ownGrid = grid ? nullptr : this->grid();
        const Ref<LGridDataSource>& dataSource = source ? source : ownSource;
        const Ref<LatticeGrid>& owner = grid ? grid : ownGrid;
        if (!dataSource || !owner)
            return 0;
        auto answer = callOut(owner, [&] { return dataSource->latticeGridNumberOfRowsInSection(owner, section); });
        // A section whose count was not taken has, while the client may not be asked, no row known.
        if (answer.wasNotAsked())
            return 0;
        int32_t count = answer.givenOr(0);
        // An empty section still takes up one placeholder row. If the client answers 0 for section
        // 2, the cached count becomes 1 and m_emptySections holds 2, which is how the real
        // emptiness is remembered.
        if (count == 0) {
            m_emptySections.insert(section);
            count = 1;
        }
        if (count < 1)
            LatticeGridLog::fatalLogMessageFromSource(
                NSString::stringWithFormat("The number of rows in a section was returned as %ld. The number of rows "
                                           "in a section must be greater than 0.",
                    count),
                this);
        entry = count;
    }
    return *entry;
}

// Placeholder rows are included: sections of 3, 0 and 2 rows make 3 + 1 + 2 = 6.
int32_t LGridDataSourceDelegateManager::totalNumberOfRowsInGrid()
{
    if (m_totalNumberOfRowsInGrid != kUnset)
        return m_totalNumberOfRowsInGrid;
    int32_t sections = totalNumberOfSectionsInGrid();
    // Summed in 64 bits so that an overflow can be seen: two sections of 2,000,000,000 rows reach
    // 4,000,000,000, above INT32_MAX, and are reported instead of wrapping to a negative total.
    int64_t total = 0;
    // The data source and the grid are taken once for the whole walk.
    auto source = dataSource();
    auto owner = grid();
    // Sized once up front, so the calls in the loop need not grow it one section at a time.
    if (sections > 0 && m_numberOfRowsInASection.size() < static_cast<size_t>(sections))
        m_numberOfRowsInASection.resize(static_cast<size_t>(sections));
    for (int32_t s = 0; s < sections; ++s)
        total += numberOfRowsInSectionAskingOf(s, source, owner);
    if (total < 0 || total > INT32_MAX)
        LatticeGridLog::fatalLogMessageFromSource(
            "latticeGrid:numberOfRowsInSection: must return a value greater than, or zero", this);
    // The section count is still kUnset here, so the 0 returned is not cached as a real total.
    if (sections < 0)
        return 0;
    // A total taken while the client may not be asked may lack sections whose counts were never
    // taken: it is not kept.
    if (!mayAskClient())
        return static_cast<int32_t>(total);
    m_totalNumberOfRowsInGrid = static_cast<int32_t>(total);
    return m_totalNumberOfRowsInGrid;
}

// Checks a position against what the data source says now, not against the cached counts, so it
// can tell whether a cell still exists in data that changed since the last reload. Negative
// positions and a missing source are answered false without asking. With pastShutDoor the
// questions are put even while the door is shut.
LGridAnswer<bool> LGridDataSourceDelegateManager::dataSourceHasColumnAtRow(
    int32_t column, LGridRow row, bool pastShutDoor)
{
    auto source = dataSource();
    auto owner = grid();
    if (row.section < 0 || row.index < 0 || column < 0 || !source)
        return LGridAnswer<bool>::answered(false);
    if (!owner || (!pastShutDoor && !mayAskClient()))
        return LGridAnswer<bool>::notAsked();
    // Each count passes the door alone: once the client asked for a reload from inside one, it is
    // asked no other, and the counts the grid holds stand in for them.
    auto epoch = owner->reloadProgress().epoch();
    // held is a function so that the stored count is worked out only when the question was
    // refused.
    auto count = [&](auto ask, auto held) {
        auto answer = callOut(owner, ask, pastShutDoor);
        return answer.wasNotAsked() ? held() : answer.givenOr(0);
    };
    // The order of the && terms matters: the row count is requested only for a section inside the
    // range just reported, and the columns only once the row exists. The held row count for an
    // empty section is given as 0, not its placeholder 1, to match what the client itself would
    // say.
    bool has = row.section < (source->respondsToSelector(LGridSelector::numberOfSectionsInLatticeGrid)
                       ? count([&] { return source->numberOfSectionsInLatticeGrid(owner); },
                           [&] { return totalNumberOfSectionsInGrid(); })
                       : 1)
        && row.index < count([&] { return source->latticeGridNumberOfRowsInSection(owner, row.section); },
               [&] { return sectionIsEmpty(row.section) ? 0 : numberOfRowsInSection(row.section); })
        && column < count(
               [&] { return source->numberOfColsForLatticeGrid(owner); }, [&] { return totalNumberOfColumnsInGrid(); });
    // The reload mark warns the caller that the answer may mix the counts of old and new data.
    return epoch.clientReloadedSince() ? LGridAnswer<bool>::withReload(has) : LGridAnswer<bool>::answered(has);
}

// Adds the rows of all earlier sections, placeholders included. With sections of 3, 1 and 4 rows,
// index 2 in section 2 becomes 2 + 3 + 1 = 6. The row is not checked against its section's size,
// and a first call may ask the client for counts.
uint32_t LGridDataSourceDelegateManager::absoluteIndexForGridRow(LGridRow row)
{
    int64_t index = row.index;
    for (int32_t s = 0; s < row.section; ++s)
        index += numberOfRowsInSection(s);
    return static_cast<uint32_t>(index);
}

// The inverse of absoluteIndexForGridRow. With sections of 3, 1 and 4 rows, 6 becomes 3 after
// section 0 and 2 after section 1; 2 is below 4, so the result is index 2 in section 2. Index 8 is
// past the end and gives (-1, -1), as does any index while the section count is unset.
LGridRow LGridDataSourceDelegateManager::gridRowForRowWithAbsoluteIndex(uint32_t index)
{
    int32_t sections = totalNumberOfSectionsInGrid();
    uint32_t remainder = index;
    for (int32_t s = 0; s < sections; ++s) {
        auto rows = static_cast<uint32_t>(numberOfRowsInSection(s));
        if (remainder < rows)
            return LGridRowMake(static_cast<int32_t>(remainder), s);
        remainder -= rows;
    }
    return LGridRowMake(-1, -1);
}

// Reads m_collapsedRuns instead of visiting the sections, so the runs must be kept in step with
// the sections' own collapsed flags. An unset section count is clamped to 0.
uint32_t LGridDataSourceDelegateManager::numberOfCollapsedSections()
{
    return static_cast<uint32_t>(m_collapsedRuns.countBelow(std::max(totalNumberOfSectionsInGrid(), 0)));
}

// Counts the flags on the section objects themselves. A slot that holds no section counts as not
// collapsed.
uint32_t LGridDataSourceDelegateManager::countCollapsedSections()
{
    auto sections = static_cast<size_t>(std::max(totalNumberOfSectionsInGrid(), 0));
    uint32_t collapsed = 0;
    for (size_t s = 0; s < sections && s < m_allSections.size(); ++s) {
        if (m_allSections[s] && m_allSections[s]->isCollapsed())
            ++collapsed;
    }
    return collapsed;
}

// The totals become 0, not kUnset, so later calls return at once without asking the client until a
// refresh. Section objects go too, and their collapsed state with them; the two index sets are
// cleared alongside because they refer to positions in m_allSections.
void LGridDataSourceDelegateManager::setupPropertiesForEmptyGrid()
{
    m_totalNumberOfColumnsInGrid = 0;
    m_totalNumberOfSectionsInGrid = 0;
    m_totalNumberOfRowsInGrid = 0;
    m_allSections.clear();
    m_collapsedRuns.clear();
    m_sectionsHoldingRows.clear();
}

// Sections and cells

Ref<LGridSection> LGridDataSourceDelegateManager::sectionAtIndex(int32_t index)
{
    // Null for an index outside the grid, including every index while the section count is unset
    // or the door hides it. This check can run the client and resize or clear m_allSections, so it
    // has to come before the reference into the vector is taken.
    if (index < 0 || index >= totalNumberOfSectionsInGrid())
        return nullptr;
    auto position = static_cast<size_t>(index);
    if (m_allSections.size() <= position)
        m_allSections.resize(position + 1);
    auto& section = m_allSections[position];
    if (!section)
        section = LGridSection::initWithGridWithIndex(m_sectionHost.lock(), index);
    return section;
}

// Returns a separate vector of strong references, which lets callers erase from
// m_sectionsHoldingRows while they loop over the result, as trimSectionsOfNonVisibleCells does.
// Indexes whose section no longer exists are dropped along the way.
std::vector<Ref<LGridSection>> LGridDataSourceDelegateManager::sectionsHoldingRows()
{
    std::vector<Ref<LGridSection>> sections;
    for (auto it = m_sectionsHoldingRows.begin(); it != m_sectionsHoldingRows.end();) {
        auto position = static_cast<size_t>(*it);
        if (position < m_allSections.size() && m_allSections[position]) {
            sections.push_back(m_allSections[position]);
            ++it;
        } else {
            it = m_sectionsHoldingRows.erase(it);
        }
    }
    return sections;
}

LGridAnswer<Ref<LGridCell>> LGridDataSourceDelegateManager::loadAndRetrieveCellAtColAtRow(int32_t column, LGridRow row)
{
    using Answer = LGridAnswer<Ref<LGridCell>>;
    assertDataSourceExists();
    auto owner = grid();
    auto section = sectionAtIndex(row.section);
    if (!section || !owner)
        return Answer::answered(nullptr);
    auto cell = section->visibleCellAtColAtRowIndex(column, row.index);
    Ref<LGridCoord> coord;
    // The position asked for overrides the one the cell carries, and its existing coordinate
    // object is changed rather than replaced.
    if (cell && cell->gridCoord()) {
        coord = cell->gridCoord();
        coord->mutateColumnTo(column);
        coord->mutateRowTo(row);
    } else {
        coord = LGridCoord::initWithColumnWithRow(column, row);
    }
    if (cell) {
        cell->setGridCoord(coord);
        return Answer::answered(cell);
    }
    // A cell not loaded is the client's to make: none is made while it may not be asked.
    if (!mayAskClient())
        return Answer::notAsked();
    auto answer = Answer::answered(nullptr);
    // The placeholder row of an empty section does not exist in the client's data, so the client
    // is not asked for it and cell stays null for the branch below.
    if (!sectionIsEmpty(row.section)) {
        // Set just before the call and cleared just after, so the grid knows the position in
        // question only while the client is answering.
        owner->cellAskedAt(coord);
        // A client reloading from inside its answer has its reload wait for the grid's operation,
        // which lays everything out again when it runs.
        answer = callOut(owner, [&] { return dataSource()->latticeGridCellForGridCoord(owner, coord); });
        owner->cellAskedAt(nullptr);
        cell = answer.givenOr(nullptr);
        if (!owner->poolDequeCalled() && !s_loggedMissingDequeue) {
            s_loggedMissingDequeue = true;
            LatticeGridLog::logMessageFromSource("LatticeGrid's datasource should call "
                                                 "dequeueReusableCellWithIdentifier: for efficient grid-cell pooling "
                                                 "(from latticeGrid:cellForGridCoord:)",
                this);
        }
    }
    if (!cell) {
        cell = owner->dequeueReusableCellWithIdentifier(std::string("NIL"));
        if (!cell)
            cell = LGridCell::initWithReuseIdentifier("NIL");
        auto children = cell->subviews();
        for (const auto& child : children)
            child->removeFromSuperview();
        cell->setBackgroundColor(placeholderColour());
        cell->setUserInteractionEnabled(false);
    } else if (cell->reuseIdentifier().empty()) {
        // The pool finds cells by identifier, so a cell without one could not be dequeued again.
        LatticeGridLog::fatalLogMessageFromSource("A cell must have a reuse identifier. Please use the "
                                                  "initWithReuseIdentifier: method to initialize your cells.",
            this);
    }
    // The coordinate is set before the cell is filed because addCell receives only the cell and
    // has no other source for its position.
    cell->setGridCoord(coord);
    section->addCell(cell);
    owner->addCellToAppropriateLayer(cell);
    cell->setCollapsed(section->isCollapsed());
    // Passes the reload mark on, so the caller knows that this cell will be replaced by the
    // waiting reload.
    return answer.clientReloaded() ? Answer::withReload(cell) : Answer::answered(cell);
}

// Reload and redraw

void LGridDataSourceDelegateManager::prepareForReloadFlushingStylesRefreshDatasource(bool flushStyles, bool refresh)
{
    // The two flags work independently: refresh drops what came from the data (counts, header
    // titles and views), flushStyles drops the cached styles. The section objects and
    // m_collapsedRuns survive both, so collapsed sections stay collapsed.
    if (refresh) {
        for (const auto& section : m_allSections) {
            if (section)
                section->prepareForReload();
        }
        m_sectionsHoldingRows.clear();
        m_liquidSectionHeaderTitles.clear();
        m_frozenSectionHeaderTitles.clear();
        // Clearing the map alone would leave the headers on screen, since a superview holds its
        // subviews.
        for (auto* views : { &m_liquidSectionHeaderViews, &m_frozenSectionHeaderViews }) {
            for (auto& [index, view] : *views)
                view->removeFromSuperview();
            views->clear();
        }
        if (auto owner = grid()) {
            owner->invalidateSectionHeights();
            owner->invalidateColumnWidths();
        }
        // kUnset rather than 0, so the next count call asks the client again; 0 would be taken as
        // a known empty grid.
        m_totalNumberOfColumnsInGrid = kUnset;
        m_totalNumberOfSectionsInGrid = kUnset;
        m_totalNumberOfRowsInGrid = kUnset;
        m_numberOfRowsInASection.clear();
        m_emptySections.clear();
    }
    if (flushStyles) {
        // Column widths and row heights can come from styles, so the grid has to forget what it
        // measured with the old ones.
        if (auto owner = grid()) {
            owner->rowStylesFlushed();
            owner->invalidateColumnWidths();
        }
        m_colStyles.clear();
        m_rowStyles.clear();
        m_horizontalGridLineStylesGroupedBySection.clear();
        m_verticalGridLineStyles.clear();
        m_headerStyles.clear();
    }
}

// With force the row's cells are thrown away and asked for again; without it the loaded cells are
// restyled and resized. An entry that is not a row is logged and skipped, and the rest are still
// handled.
void LGridDataSourceDelegateManager::redrawRowsForceDataSourceCheck(const Value& rows, bool force)
{
    auto owner = grid();
    if (!owner)
        return;
    for (size_t i = 0; i < rows.count(); ++i) {
        auto row = NSValue_LGridRow::rowValue(rows[i]);
        if (!row) {
            LatticeGridLog::logMessageFromSource(
                NSString::stringWithFormat("`rows` cannot contain an %@ object in method %@. This method can only "
                                           "take an NSArray of NSValues",
                    Value(LatticeGridLog::classNameOfValue(rows[i])), Value("redrawRows:forceDataSourceCheck:")),
                this);
            continue;
        }
        // Read again for each row, because resizing the row before it may have changed which rows
        // are visible.
        auto shown = owner->visibleRows();
        bool isShown = std::find(shown.begin(), shown.end(), *row) != shown.end();
        // The cached style goes before the row is measured, otherwise the old style would give the
        // old height and the delta would be 0.
        m_rowStyles.erase(std::make_pair(row->section, row->index));
        double delta = owner->remeasureRowHeight(*row);
        if (force && isShown) {
            // An edit in the row ends (and is reported) before its cells go.
            if (auto edited = owner->editedCellCoord(); edited && edited->row() == *row)
                owner->cancelEditing();
            // Without this removal loadAndRetrieveCellAtColAtRow would find the loaded cells and
            // return them without asking the client.
            if (auto section = sectionAtIndex(row->section))
                section->removeRowRemoveFromView(*row, true);
        }
        // A row out of the window has no cells to reload.
        if (isShown) {
            for (int32_t column : owner->visibleColumnIndexes())
                reloadOrRedrawCellAtRowColIndexNumberCheckDataSource(*row, column, force);
        }
        // A forced row had its visible cells placed anew above, so the grid is told just the
        // change in height. The other path must first resize the existing cells, which
        // resizeRedrawnLine does before telling the grid.
        if (force)
            owner->lineSizeChangedBy(LatticeGrid::WindowAxis::Rows, *row, delta);
        else
            resizeRedrawnLine(*row, true, delta);
    }
}

// The column counterpart of redrawRowsForceDataSourceCheck, with the same meaning of force and the
// same skipping of wrong entries.
void LGridDataSourceDelegateManager::redrawColsAtIndicesForceDataSourceCheck(const Value& columns, bool force)
{
    auto owner = grid();
    if (!owner)
        return;
    for (size_t i = 0; i < columns.count(); ++i) {
        const Value& entry = columns[i];
        if (!entry.isNumber()) {
            LatticeGridLog::logMessageFromSource(
                NSString::stringWithFormat("`colIndices` cannot contain an %@ object in method %@. This method can "
                                           "only take an NSArray of NSNumbers",
                    Value(LatticeGridLog::classNameOfValue(entry)), Value("redrawColsAtIndices:forceDataSourceCheck:")),
                this);
            continue;
        }
        int32_t column = entry.intValue();
        auto shown = owner->visibleColumnIndexes();
        bool isShown = std::find(shown.begin(), shown.end(), column) != shown.end();
        // A width is the difference of two running sums: if the columns before 3 take 200 and
        // those before 4 take 280, column 3 is 80 wide. If it measures 100 after restyling, delta
        // is 20.
        auto widthOf
            = [&owner](int32_t c) { return owner->widthOfColumnsBefore(c + 1) - owner->widthOfColumnsBefore(c); };
        // A column outside the grid has no width to compare, so its delta is 0, though its cached
        // style is still dropped.
        bool inGrid = column >= 0 && column < totalNumberOfColumnsInGrid();
        double before = inGrid ? widthOf(column) : 0;
        m_colStyles.erase(column);
        owner->remeasureColumnWidth(column);
        double delta = inGrid ? widthOf(column) - before : 0;
        if (force && isShown) {
            if (auto edited = owner->editedCellCoord(); edited && edited->column() == column)
                owner->cancelEditing();
            // A column crosses all sections, so its cells are removed from each one that holds
            // rows; a row lies in just one.
            for (const auto& section : sectionsHoldingRows())
                section->removeColAtIndexRemoveFromView(column, true);
        }
        if (isShown) {
            for (LGridRow row : owner->visibleRows())
                reloadOrRedrawCellAtRowColIndexNumberCheckDataSource(row, column, force);
        }
        if (force)
            owner->lineSizeChangedBy(LatticeGrid::WindowAxis::Columns, LGridRowMake(column, 0), delta);
        else
            resizeRedrawnLine(LGridRowMake(column, 0), false, delta);
    }
}

// For a column, line.index is the column and its section is unused, which lets one function serve
// both directions. A delta of 0 ends it at once, without telling the grid.
void LGridDataSourceDelegateManager::resizeRedrawnLine(LGridRow line, bool rows, double delta)
{
    auto owner = grid();
    if (!owner || delta == 0)
        return;
    auto shown = owner->visibleRows();
    auto columns = owner->visibleColumnIndexes();
    bool isShown = rows ? std::find(shown.begin(), shown.end(), line) != shown.end()
                        : std::find(columns.begin(), columns.end(), line.index) != columns.end();
    if (isShown) {
        float size = rows ? owner->rowStyleSizeForRow(line) : owner->colStyleSizeForColIndex(line.index);
        auto resize = [&](int32_t column, LGridRow row) {
            // A cell the client gave as it asked for a reload takes the size too: the reload
            // places it anew.
            auto cell = loadAndRetrieveCellAtColAtRow(column, row).givenOr(nullptr);
            // A held cell keeps its present frame.
            if (!cell || owner->cellIsHeld(column, row))
                return;
            // Only the height of a row's cell or the width of a column's cell changes; the origin
            // is left as it was.
            CGRect frame = cell->frame();
            (rows ? frame.size.height : frame.size.width) = size;
            cell->setFrame(frame);
        };
        if (rows) {
            for (int32_t column : columns)
                resize(column, line);
        } else {
            for (LGridRow row : shown)
                resize(line.index, row);
        }
    }
    // The grid is told even when the line is out of the window, because its size still counts in
    // the positions of the lines after it.
    owner->lineSizeChangedBy(rows ? LatticeGrid::WindowAxis::Rows : LatticeGrid::WindowAxis::Columns, line, delta);
}

// With checkDataSource the cell is prepared as a new one at its present origin; otherwise just its
// style is applied again, with animation.
void LGridDataSourceDelegateManager::reloadOrRedrawCellAtRowColIndexNumberCheckDataSource(
    LGridRow row, int32_t column, bool checkDataSource)
{
    auto owner = grid();
    if (!owner)
        return;
    // Both callers pass positions of the window only; taken from the section stores, the
    // placeholder row of an empty section is reloaded like any other. A cell the client gave as
    // it asked for a reload is placed as any other, and then anew by the reload.
    auto cell = loadAndRetrieveCellAtColAtRow(column, row).givenOr(nullptr);
    if (!cell)
        return;
    if (checkDataSource) {
        CGPoint origin = owner->originOfCell(cell);
        owner->prepareNewCellAtPointAtColumnAndRow(cell, origin, column, row);
        return;
    }
    UIView::animateWithDuration(0.3, [this, cell, owner] {
        // A selected cell needs the selected look blended over its refreshed base style. The last
        // level of the hierarchy is left out, and the emptiness test guards pop_back, which is
        // undefined on an empty vector. The flag is lowered before the cell is selected again, so
        // the selection is made from an unselected state.
        if (cell->selected()) {
            auto hierarchy = unselectedStyleHierarchyForCell(cell);
            if (!hierarchy.empty())
                hierarchy.pop_back();
            cell->applyStyle(owner->blendedStyleFromHierarchyCellIsSelected(hierarchy, true));
            cell->setSelected(false);
            cell->setSelectedAnimatedWithSelectedStyleNeedsDelegateCallBacksFor(
                true, false, owner->defaultSelectedCellStyle(), 2);
        } else {
            cell->applyStyle(styleForCell(cell));
        }
    });
}

// Unloads cells outside the window, rows first and then columns. A section left without rows
// leaves m_sectionsHoldingRows, so later walks skip it.
void LGridDataSourceDelegateManager::trimSectionsOfNonVisibleCells()
{
    auto owner = grid();
    if (!owner)
        return;
    auto rows = owner->visibleRows();
    auto columns = owner->visibleColumnIndexes();
    for (const auto& section : sectionsHoldingRows()) {
        section->discardAllRowsExcept(rows);
        section->discardAllColumnsExcept(columns);
        if (section->rowStore().empty())
            m_sectionsHoldingRows.erase(section->index());
    }
    // Row styles are kept for the loaded rows only.
    std::erase_if(m_rowStyles, [&](const auto& entry) {
        // The map key is (section, index) while LGridRowMake takes the index first, hence the
        // swap: key (2, 5) is row 5 of section 2.
        LGridRow row = LGridRowMake(entry.first.second, entry.first.first);
        // The style for an empty section's placeholder row is kept even when that row is out of
        // the window.
        return !sectionIsEmpty(row.section) && std::find(rows.begin(), rows.end(), row) == rows.end();
    });
}

// Trims by column alone and leaves row styles untouched. A section can still end up with no rows,
// so the set of holding sections is updated here too.
void LGridDataSourceDelegateManager::discardColumnsOutsideWindow()
{
    auto owner = grid();
    if (!owner)
        return;
    auto columns = owner->visibleColumnIndexes();
    for (const auto& section : sectionsHoldingRows()) {
        section->discardEveryColumnExcept(columns);
        if (section->rowStore().empty())
            m_sectionsHoldingRows.erase(section->index());
    }
}

// Dragged rows and columns

void LGridDataSourceDelegateManager::exchangeRowStyleAtRowWithRowStyleAtRow(LGridRow a, LGridRow b)
{
    // With no row styles kept there is nothing to exchange, and the client is not asked for any.
    if (m_rowStyles.empty())
        return;
    auto owner = grid();
    if (!owner)
        return;
    // Either style may be asked of the client (a row's style is kept only while the row is
    // loaded), and a client reloading from inside its answer has numbered the rows by its new
    // data, whose styles its reload takes: nothing is exchanged then.
    auto epoch = owner->reloadProgress().epoch();
    auto styleA = styleOfCellAtRow(a);
    auto styleB = styleOfCellAtRow(b);
    if (epoch.clientReloadedSince())
        return;
    // Both styles were read before either is written; storing one first would overwrite the
    // other's source. The keys are crossed: a's style goes to b and b's to a.
    m_rowStyles[std::make_pair(b.section, b.index)] = styleA;
    m_rowStyles[std::make_pair(a.section, a.index)] = styleB;
    // The rows may lie in different sections and their heights can follow the styles, so each is
    // measured again in its own section.
    for (LGridRow row : { a, b }) {
        if (auto section = sectionAtIndex(row.section))
            section->remeasureRowAtIndex(row.index);
    }
}

// Both styles are read before the map is written, as with rows, but here each column receives its
// own copy, so later changes to one style object do not show in the other. A null style is stored
// as null.
void LGridDataSourceDelegateManager::switchColStyleAtIndexWithColStyleAtIndex(int32_t a, int32_t b)
{
    if (m_colStyles.empty())
        return;
    auto styleA = styleOfCellAtCol(a);
    auto styleB = styleOfCellAtCol(b);
    auto copyOf = [](const Ref<LGridColRowStyle>& style) {
        return style ? std::static_pointer_cast<LGridColRowStyle>(style->copy()) : nullptr;
    };
    m_colStyles[b] = copyOf(styleA);
    m_colStyles[a] = copyOf(styleB);
    // The measured widths trade places along with the styles, so neither column needs measuring
    // again.
    if (auto owner = grid())
        owner->exchangeColumnWidths(a, b);
}

// Needs a column drag in progress: draggingIndex() is used below without a null test.
void LGridDataSourceDelegateManager::switchDraggingColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
    int32_t target, float originX, bool fromCurrentState)
{
    auto owner = grid();
    if (!owner)
        return;
    // The placeholder row of an empty section switches too: its cells stand in the columns like
    // every other row's.
    for (const auto& section : sectionsHoldingRows())
        section->switchDragginColWithColAtIndexWithNewOriginOfColToSwitchWithFromCurrentState(
            target, originX, fromCurrentState);
    // The selection trades places as well, so a selected column remains selected at its new
    // position.
    owner->switchSelectedColumns(owner->draggingIndex()->column(), target);
}
