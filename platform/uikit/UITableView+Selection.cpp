// UITableView: selection, in code and by tap, and scrolling to rows.
#include "uikit/UITableView.h"

#include "foundation/NSException.h"
#include "foundation/ThreadChecks.h"
#include "uikit/UITableViewInternal.h"

#include <algorithm>

using UITableViewInternal::toIndexPath;

// Selection

Ref<NSIndexPath> UITableView::indexPathForSelectedRow() const
{
    // With nothing selected there is no first path, so the result is null.
    auto first = m_selection.first();
    return first ? toIndexPath(*first) : nullptr;
}

std::vector<Ref<NSIndexPath>> UITableView::indexPathsForSelectedRows() const
{
    return m_selection.sortedIndexPaths();
}

// Selects one row in code without asking or telling the delegate; those calls belong to taps, in
// userSelectRowAtIndexPath. An index path outside the table clears the selection just as nil does.
void UITableView::selectRowAtIndexPathAnimatedScrollPosition(
    const Ref<NSIndexPath>& indexPath, bool animated, UITableViewScrollPosition position)
{
    assertIsMainThread();
    auto path = validPath(indexPath);
    if (!path) {
        // Selecting nil clears the selection.
        m_selection.clear();
        return;
    }
    // A table selects in code even when it does not allow selection by taps.
    m_selection.select(*path);
    // None means no scrolling here. It must be filtered out, because the scroll method given None
    // still brings the row into view.
    if (position != UITableViewScrollPositionNone)
        scrollToRowAtIndexPathAtScrollPositionAnimated(indexPath, position, animated);
}

void UITableView::deselectRowAtIndexPathAnimated(const Ref<NSIndexPath>& indexPath, bool)
{
    assertIsMainThread();
    // A nil or unknown row is ignored here, whereas the select method treats it as a request to
    // clear everything.
    if (auto path = validPath(indexPath))
        m_selection.set(*path, false);
}

void UITableView::userSelectRowAtIndexPath(const Ref<NSIndexPath>& indexPath)
{
    assertIsMainThread();
    // The delegate calls below can run arbitrary code, so this reference is held until they are
    // over.
    auto self = protectedTable();
    if (!allowsSelection() || (m_editing && !m_allowsSelectionDuringEditing))
        return;
    auto tapped = validPath(indexPath);
    if (!tapped)
        return;
    // The delegate may answer another row to select or deselect than the one asked about, or
    // none; the answer must be a row the table has.
    m_selection.tap(*tapped,
        { .willSelect =
                [&](Path p) {
                    // The delegate is looked up afresh in each callback, since an earlier one may
                    // have replaced it. Its answer goes through validPath because it may be nil,
                    // or the rows may have changed meanwhile. Without a delegate the row itself is
                    // the answer.
                    auto* d = tableDelegate();
                    return validPath(d ? d->tableViewWillSelectRowAtIndexPath(self, toIndexPath(p)) : toIndexPath(p));
                },
            .didSelect =
                [&](Path p) {
                    if (auto* d = tableDelegate())
                        d->tableViewDidSelectRowAtIndexPath(self, toIndexPath(p));
                },
            .willDeselect =
                [&](Path p) {
                    auto* d = tableDelegate();
                    return validPath(d ? d->tableViewWillDeselectRowAtIndexPath(self, toIndexPath(p)) : toIndexPath(p));
                },
            .didDeselect =
                [&](Path p) {
                    if (auto* d = tableDelegate())
                        d->tableViewDidDeselectRowAtIndexPath(self, toIndexPath(p));
                } });
}

void UITableView::touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    assertIsMainThread();
    // A touch that lifts without having dragged is a tap on the row under it.
    bool tap = isTapInProgress();
    // The tap state was read above, before the base class handles the end of the touch and can
    // change it.
    UIScrollView::touchesEnded(touches, event);
    if (auto point = UIItemSelection::tapLocation(tap, touches, protectedTable())) {
        // A tap on a header, a footer or the space around the rows finds no index path and does
        // nothing.
        if (auto indexPath = indexPathForRowAtPoint(*point)) {
            auto cell = cellForRowAtIndexPath(indexPath);
            // The point is in the table's coordinates and the button test needs the cell's. A tap
            // on the detail button goes to the delegate and leaves the selection alone.
            if (cell && cell->detailButtonContainsPoint(convertPointToView(*point, cell))) {
                if (auto* d = tableDelegate())
                    d->tableViewAccessoryButtonTappedForRowWithIndexPath(protectedTable(), indexPath);
            } else {
                userSelectRowAtIndexPath(indexPath);
            }
        }
    }
}

// Scrolling to rows

void UITableView::scrollToRowAtIndexPathAtScrollPositionAnimated(
    const Ref<NSIndexPath>& indexPath, UITableViewScrollPosition position, bool animated)
{
    assertIsMainThread();
    // Checking the path also brings the geometry up to date, which rowRect relies on. The raise
    // does not return, so the path holds a value from there on.
    auto path = validPath(indexPath);
    if (!path)
        NSException::raise(NSRangeException,
            "attempt to scroll to invalid index path: "
                + (indexPath ? indexPath->description() : std::string("(null)")));
    CGRect rect = rowRect(*path);
    CGFloat height = bounds().size.height;
    CGPoint offset = contentOffset();
    switch (position) {
    case UITableViewScrollPositionNone:
        scrollRectToVisibleAnimated(rect, animated);
        return;
    case UITableViewScrollPositionTop:
        offset.y = rect.origin.y;
        break;
    case UITableViewScrollPositionMiddle:
        // For a row at 400 that is 44 high in a table 480 high, the middle position gives 422 -
        // 240 = 182, top gives 400 and bottom gives 444 - 480 = -36.
        offset.y = CGRectGetMidY(rect) - height / 2;
        break;
    case UITableViewScrollPositionBottom:
        offset.y = CGRectGetMaxY(rect) - height;
        break;
    }
    CGPoint min = minimumContentOffset();
    CGPoint max = maximumContentOffset();
    // Rows near either end cannot reach the asked position, so the offset stops at the scrolling
    // limits: with a minimum of 0, the -36 above becomes 0. The horizontal offset is kept.
    offset.y = std::clamp(offset.y, min.y, max.y);
    setContentOffsetAnimated(offset, animated);
}

void UITableView::scrollToNearestSelectedRowAtScrollPositionAnimated(UITableViewScrollPosition position, bool animated)
{
    assertIsMainThread();
    // With nothing selected the table stays where it is, so the range exception for nil cannot
    // come from here.
    if (auto selected = indexPathForSelectedRow())
        scrollToRowAtIndexPathAtScrollPositionAnimated(selected, position, animated);
}
