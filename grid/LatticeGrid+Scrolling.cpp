// LatticeGrid: one offset for all panes, the directional lock, the scroll callbacks from the
// panes and what they pass on, frozen-edge shadows and the validation of the frozen counts.
#include "grid/LatticeGrid.h"

#include "grid/LGridCell.h"
#include "grid/LGridCompositeSectionHeader.h"
#include "grid/LGridCoord.h"
#include "grid/LGridDataSourceDelegateManager.h"
#include "grid/LGridDelegate.h"
#include "grid/LGridLayer.h"
#include "grid/LGridSection.h"
#include "grid/LGridSelector.h"
#include "grid/LatticeGridLog.h"

#include <algorithm>
#include <cmath>

CGPoint LatticeGrid::contentOffset() const
{
    return m_liquidLayer ? m_liquidLayer->contentOffset() : CGPointZero;
}

void LatticeGrid::setContentOffset(CGPoint offset)
{
    // Before the panes exist (while the scroll view itself is set up) there is nothing to move.
    if (!m_liquidLayer) {
        UIScrollView::setContentOffset(offset);
        return;
    }
    // A scroll the client asks for from inside a call-out runs once the operation returns, held
    // inside the content as it is then: the operation may have made the content smaller (a column
    // reloaded narrower), and had the scroll run at once, the content's change would have brought
    // the offset back inside.
    if (clientCallWaits([this, offset] { setContentOffset(offsetInsideContent(offset)); }))
        return;
    auto operation = this->operation();
    directionLockContentOffset(&offset);
    m_liquidLayer->setContentOffset(offset);
    panesFollowContentOffset();
}

CGPoint LatticeGrid::offsetInsideContent(CGPoint offset) const
{
    CGSize content = contentSize();
    CGSize size = bounds().size;
    return CGPointMake(std::clamp<CGFloat>(offset.x, 0, std::max<CGFloat>(0, content.width - size.width)),
        std::clamp<CGFloat>(offset.y, 0, std::max<CGFloat>(0, content.height - size.height)));
}

void LatticeGrid::panesFollowContentOffset()
{
    CGPoint offset = m_liquidLayer->contentOffset();
    for (const auto& layer : layers()) {
        if (layer != m_liquidLayer)
            layer->setContentOffset(offset);
    }
}

void LatticeGrid::setFrame(CGRect frame)
{
    if (!clientCallWaits([this, frame] { setFrame(frame); }))
        UIScrollView::setFrame(frame);
}

void LatticeGrid::setBounds(CGRect bounds)
{
    if (clientCallWaits([this, bounds] { setBounds(bounds); }))
        return;
    // The scroll view would pass the bounds' origin on as a content offset, which here would
    // move every pane back to the origin whenever the grid is resized.
    bool resized = !CGSizeEqualToSize(bounds.size, this->bounds().size);
    UIView::setBounds(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
    if (!resized || !m_liquidLayer)
        return;
    m_lineDrag.frameChanged();
    m_columnResize.frameChanged();
}

void LatticeGrid::setContentOffsetAnimated(CGPoint offset, bool animated)
{
    if (clientCallWaits([this, offset, animated] { setContentOffsetAnimated(offsetInsideContent(offset), animated); }))
        return;
    directionLockContentOffset(&offset);
    if (m_liquidLayer)
        m_liquidLayer->setContentOffsetAnimated(offset, animated);
}

void LatticeGrid::setDirectionalLockEnabled(bool v)
{
    UIScrollView::setDirectionalLockEnabled(v);
    for (const auto& layer : layers())
        layer->setDirectionalLockEnabled(v);
}

void LatticeGrid::setBounces(bool v)
{
    UIScrollView::setBounces(v);
    for (const auto& layer : layers())
        layer->setBounces(v);
}

void LatticeGrid::setAlwaysBounceHorizontal(bool v)
{
    UIScrollView::setAlwaysBounceHorizontal(v);
    for (const auto& layer : layers())
        layer->setAlwaysBounceHorizontal(v);
}

void LatticeGrid::setAlwaysBounceVertical(bool v)
{
    UIScrollView::setAlwaysBounceVertical(v);
    for (const auto& layer : layers())
        layer->setAlwaysBounceVertical(v);
}

void LatticeGrid::setDecelerationRate(float rate)
{
    UIScrollView::setDecelerationRate(rate);
    for (const auto& layer : layers())
        layer->setDecelerationRate(rate);
}

// Directional lock

void LatticeGrid::fakePanDecisionAndLastContentOffset(LGridDirectionLock::Decision decision, CGPoint offset)
{
    m_directionLock.fake(decision, offset);
    m_scrollPosition.fake(offset);
}

// Scroll callbacks

void LatticeGrid::passScrollCallbackToDelegate(
    const Ref<UIScrollView>& scrollView, std::string_view selector, const std::function<void(LGridDelegate&)>& call)
{
    if (scrollView != m_liquidLayer)
        return;
    m_dataSourceDelegateManager->tellPastShutDoor(selector, [&](LGridDelegate& delegate, auto&) { call(delegate); });
}

void LatticeGrid::scrollViewDidScroll(const Ref<UIScrollView>& scrollView)
{
    // The grid's own scroll view (never scrolled by the user) and the zoom callbacks end here.
    auto pane = std::dynamic_pointer_cast<LGridLayer>(scrollView);
    if (!pane)
        return;
    if (m_scrollPosition.answeringCallback() && scrollView != m_liquidLayer)
        return;
    // A reload places every pane itself.
    if (m_reloadProgress.reloading())
        return;
    // While a section collapses or expands the window waits for the layout pass at the animation's
    // end, but the content may still move (the client's animated offset, a fling, a reveal
    // scroll): every pane follows it at once all the same.
    bool busy = aSectionIsCollapsing();
    auto protectedThis = protectedGrid();
    auto operation = this->operation();
    auto answering = m_scrollPosition.answerCallback();
    if (!busy)
        passScrollCallbackToDelegate(scrollView, LGridSelector::scrollViewDidScroll,
            [&](LGridDelegate& d) { d.scrollViewDidScroll(protectedThis); });
    switch (pane->freezeType()) {
    case LGridFreezeTypeNone:
        setContentOffset(pane->contentOffset());
        break;
    case LGridFreezeTypeVertical:
        m_liquidLayer->setContentOffset(CGPointMake(pane->contentOffset().x, m_liquidLayer->contentOffset().y));
        return;
    case LGridFreezeTypeHorizontal:
        m_liquidLayer->setContentOffset(CGPointMake(m_liquidLayer->contentOffset().x, pane->contentOffset().y));
        return;
    default:
        return;
    }
    // The layout pass at the animation's end lays the window out for the offset it then finds;
    // until then the window stays laid out for the offset it was, from which the scrolls after
    // it start unless that pass runs.
    if (busy)
        return;
    // A client scrolling from inside news a step of the window or a redraw of lines tells (the
    // end of an edit whose cell left sight or whose line was reloaded) moves the panes alone: the
    // window goes on to the offset once the step or the redraw is done.
    if (m_scrollPosition.steppingWindow())
        return;
    windowFollowsContentOffset();
}

void LatticeGrid::windowFollowsContentOffset()
{
    if (!m_visibleRowIndexes.empty())
        stepWindowToContentOffset();
    m_lineDrag.scrolled(contentOffset());
    windowLaidOutForContentOffset();
}

void LatticeGrid::stepWindowToContentOffset()
{
    // A client reloading from inside its answer for a cell the step loads waits for the step to
    // end; meanwhile the step asks the client nothing more.
    auto scrollStep = m_scrollPosition.windowStepStarted();
    bool animations = UIView::areAnimationsEnabled();
    UIView::setAnimationsEnabled(false);
    // A client scrolling from inside news the step tells (an edit ended as its cell left sight)
    // moves the content on meanwhile: the window steps again, from the offset it was laid out
    // for, to the one the content then has. A client scrolling again from inside every step is
    // followed a few times at the most, so that the grid never steps without end.
    for (int32_t pass = 0; pass < kMostWindowStepsForOneScroll; ++pass) {
        CGPoint at = contentOffset();
        manageTopAndBottomEdgeCells();
        manageLeftAndRightEdgeCells();
        if (contentOffset().y != m_scrollPosition.windowOffset().y)
            showSectionHeadersInSight();
        if (CGPointEqualToPoint(contentOffset(), at))
            break;
        if (m_scrollPosition.windowLaidOutFor(at))
            showFrozenShade(true);
    }
    UIView::setAnimationsEnabled(animations);
}

void LatticeGrid::windowLaidOutForContentOffset()
{
    if (m_scrollPosition.windowLaidOutFor(contentOffset()))
        showFrozenShade(true);
}

void LatticeGrid::scrollViewWillBeginDragging(const Ref<UIScrollView>& scrollView)
{
    auto protectedThis = protectedGrid();
    CGPoint offset = contentOffset();
    float maxX = contentSize().width - bounds().size.width;
    float maxY = contentSize().height - bounds().size.height;
    m_directionLock.panBegan(offset, offset.x >= 0 && offset.x <= maxX + 2 && offset.y >= 0 && offset.y <= maxY + 2);
    for (const auto& indicator : scrollIndicatorLayers())
        indicator->scrollViewWillBeginDragging(indicator);
    passScrollCallbackToDelegate(scrollView, LGridSelector::scrollViewWillBeginDragging,
        [&](LGridDelegate& d) { d.scrollViewWillBeginDragging(protectedThis); });
}

void LatticeGrid::scrollViewWillEndDraggingWithVelocityTargetContentOffset(
    const Ref<UIScrollView>& scrollView, CGPoint velocity, CGPoint* target)
{
    auto protectedThis = protectedGrid();
    passScrollCallbackToDelegate(
        scrollView, LGridSelector::scrollViewWillEndDraggingWithVelocityTargetContentOffset, [&](LGridDelegate& d) {
            d.scrollViewWillEndDraggingWithVelocityTargetContentOffset(protectedThis, velocity, target);
        });
}

void LatticeGrid::scrollViewDidEndDraggingWillDecelerate(const Ref<UIScrollView>& scrollView, bool decelerate)
{
    auto protectedThis = protectedGrid();
    for (const auto& indicator : scrollIndicatorLayers())
        indicator->scrollViewDidEndDraggingWillDecelerate(indicator, decelerate);
    passScrollCallbackToDelegate(scrollView, LGridSelector::scrollViewDidEndDraggingWillDecelerate,
        [&](LGridDelegate& d) { d.scrollViewDidEndDraggingWillDecelerate(protectedThis, decelerate); });
}

void LatticeGrid::scrollViewWillBeginDecelerating(const Ref<UIScrollView>& scrollView)
{
    auto protectedThis = protectedGrid();
    passScrollCallbackToDelegate(scrollView, LGridSelector::scrollViewWillBeginDecelerating,
        [&](LGridDelegate& d) { d.scrollViewWillBeginDecelerating(protectedThis); });
}

void LatticeGrid::scrollViewDidEndDecelerating(const Ref<UIScrollView>& scrollView)
{
    auto protectedThis = protectedGrid();
    for (const auto& indicator : scrollIndicatorLayers())
        indicator->scrollViewDidEndDecelerating(indicator);
    if (scrollView != m_liquidLayer)
        return;
    passScrollCallbackToDelegate(scrollView, LGridSelector::scrollViewDidEndDecelerating,
        [&](LGridDelegate& d) { d.scrollViewDidEndDecelerating(protectedThis); });
    tidyRowAndColEdges();
}

void LatticeGrid::scrollViewDidEndScrollingAnimation(const Ref<UIScrollView>& scrollView)
{
    auto protectedThis = protectedGrid();
    // A client reload that made the content shorter while the scroll ran leaves the scroll's end
    // past the content: the content comes to rest inside it, where a reload puts it (a section's
    // slide does so in its own layout pass).
    if (scrollView == m_liquidLayer && !m_reloadProgress.reloading() && !aSectionIsCollapsing()) {
        CGPoint offset = contentOffset();
        CGPoint inside = offsetInsideContent(offset);
        if (inside.x != offset.x || inside.y != offset.y)
            setContentOffset(inside);
    }
    for (const auto& indicator : scrollIndicatorLayers())
        indicator->scrollViewDidEndScrollingAnimation(indicator);
    passScrollCallbackToDelegate(scrollView, LGridSelector::scrollViewDidEndScrollingAnimation,
        [&](LGridDelegate& d) { d.scrollViewDidEndScrollingAnimation(protectedThis); });
    if (scrollView == m_liquidLayer)
        runAsOneOperation([this] { m_lineDrag.scrollAnimationEnded(); });
}

bool LatticeGrid::scrollViewShouldScrollToTop(const Ref<UIScrollView>&)
{
    return scrollsToTop();
}

void LatticeGrid::scrollViewDidScrollToTop(const Ref<UIScrollView>& scrollView)
{
    auto protectedThis = protectedGrid();
    passScrollCallbackToDelegate(scrollView, LGridSelector::scrollViewDidScrollToTop,
        [&](LGridDelegate& d) { d.scrollViewDidScrollToTop(protectedThis); });
}

// Frozen-edge shadows

void LatticeGrid::showFrozenShade(bool show)
{
    if (m_lineDrag.currentlyDragging() && show)
        return;
    auto rows = visibleRowsPrivate(true);
    auto columns = m_visibleColIndexes;
    // The cells the window has loaded: loading one here would ask the client for it, and a drag
    // ends here as a client reload starts, when the window's lines are still those of the data
    // the client has just changed.
    for (LGridRow row : rows) {
        for (int32_t column : columns) {
            if (auto cell = loadedCellAtCoord(LGridCoord::initWithColumnWithRow(column, row)))
                cell->showShadows(show);
        }
    }
    if (innerNumberOfFrozenColumns() == 0)
        return;
    if (show)
        show = contentOffset().x > 0;
    auto& manager = m_dataSourceDelegateManager;
    int32_t sections = manager->totalNumberOfSectionsInGrid();
    // Only headers already made can show a shadow; sections out of sight are not made for it.
    for (int32_t i = 0; i < sections; ++i) {
        if (auto section = manager->existingSectionAtIndex(i); section && section->existingHeader())
            section->existingHeader()->setShowShadow(show);
    }
}

// Frozen counts

void LatticeGrid::validateFrozenColumnsAndRows()
{
    // Checked at every reload, not only when the client set a count: the data may have lost
    // rows or columns since, and a count not below the number of rows (columns) freezes none.
    int32_t rows = m_dataSourceDelegateManager->totalNumberOfRowsInGrid();
    m_innerNumberOfFrozenRows
        = m_numberOfFrozenRows < static_cast<uint32_t>(std::max(rows, 0)) ? m_numberOfFrozenRows : 0;
    int32_t columns = m_dataSourceDelegateManager->totalNumberOfColumnsInGrid();
    m_innerNumberOfFrozenColumns
        = m_numberOfFrozenColumns < static_cast<uint32_t>(std::max(columns, 0)) ? m_numberOfFrozenColumns : 0;
}

void LatticeGrid::updateUserCanScroll()
{
    if (!m_dataSourceDelegateManager->hasDataSource())
        return;
    int32_t sections = numberOfSections();
    if (sections <= 0)
        return;
    LGridRow last = LGridRowMake(m_dataSourceDelegateManager->numberOfRowsInSection(sections - 1) - 1, sections - 1);
    bool canScroll = static_cast<int64_t>(m_innerNumberOfFrozenColumns) - 1 < numberOfColumns()
        && LGridRowLessThanRow(lastFrozenRow(), last);
    m_paneScrolling.frozenLinesChecked(canScroll);
    applyPaneScrolling();
}

void LatticeGrid::assertValid()
{
    CGRect frame = this->frame();
    if (frame.size.width <= 0 || frame.size.height <= 0)
        LatticeGridLog::fatalLogMessageFromSource(
            "LGrid must have a non-empty frame assigned to produce a grid.", this);
    m_dataSourceDelegateManager->assertDataSourceExists();
}
