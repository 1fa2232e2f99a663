/*
 * Runs one popover at a time, from present() until dismiss(), userDismissed() or the next
 * present(). The popover and its anchor are held together, because the popover's placement on a
 * turn is answered by the anchor, either directly as delegate or through willReposition().
 */
#include "app/view-controllers/map/KESTMapBarPopover.h"

#include "app/view-controllers/map/KESTBarPopoverAnchor.h"
#include "uikit/UIViewController.h"

void KESTMapBarPopover::present(const Ref<UIViewController>& content, CGSize size, UIEdgeInsets margins,
    std::function<CGRect()> anchor, const Ref<UIView>& view, UIPopoverControllerDelegate* delegate,
    const Ref<NSObject>& owner, std::function<void()> userClosed)
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
    m_popover = UIPopoverController::initWithContentViewController(content);
    m_popover->setPopoverContentSize(size);
    m_popover->setPopoverLayoutMargins(margins);
    // The rectangle must be read before the next line, which moves `anchor` away and leaves
    // nothing to call.
    CGRect rect = anchor();
    // Made even when the caller brings a delegate, since willReposition() needs it; `userClosed`
    // is then not reached through the popover.
    m_anchor = KESTBarPopoverAnchor::initWithAnchor(std::move(anchor), std::move(userClosed));
    // Without a delegate of the caller's the anchor is the popover's delegate, which answers
    // nothing but where the button now is and passes the user's dismissal on.
    if (delegate)
        m_popover->setDelegate(delegate, owner);
    else
        m_popover->setDelegate(m_anchor.get(), m_anchor);
    m_popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
        rect, view, UIPopoverArrowDirectionAny, true);
}

void KESTMapBarPopover::dismiss()
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(false);
    m_popover = nullptr;
    m_anchor = nullptr;
}

bool KESTMapBarPopover::userDismissed(const Ref<UIPopoverController>& popover)
{
    if (!holds(popover))
        return false;
    // The anchor stays until the next present() or dismiss(); holds() keeps it from being asked
    // meanwhile.
    m_popover = nullptr;
    return true;
}

void KESTMapBarPopover::willReposition(const Ref<UIPopoverController>& popover, CGRect& rect, Ref<UIView>& view)
{
    if (holds(popover) && m_anchor)
        m_anchor->popoverControllerWillRepositionPopoverToRectInView(popover, rect, view);
}

std::optional<CGRect> KESTMapBarPopover::shownFrame() const
{
    // A popover the user closed can still be held here, so having one does not prove that it
    // shows.
    if (!m_popover || !m_popover->isPopoverVisible())
        return std::nullopt;
    return m_popover->popoverFrame();
}
