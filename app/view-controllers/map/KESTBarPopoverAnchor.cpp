/*
 * Two optional callbacks answer for a popover's delegate: one supplies a fresh rectangle each time
 * the popover is about to be placed again, the other hears that it was dismissed.
 */
#include "app/view-controllers/map/KESTBarPopoverAnchor.h"

VX_REGISTER_CLASS(KESTBarPopoverAnchor);

Ref<KESTBarPopoverAnchor> KESTBarPopoverAnchor::initWithAnchor(
    std::function<CGRect()> anchor, std::function<void()> dismissed)
{
    auto result = make<KESTBarPopoverAnchor>();
    result->m_anchor = std::move(anchor);
    result->m_dismissed = std::move(dismissed);
    return result;
}

void KESTBarPopoverAnchor::popoverControllerDidDismissPopover(const Ref<UIPopoverController>&)
{
    if (m_dismissed)
        m_dismissed();
}

void KESTBarPopoverAnchor::popoverControllerWillRepositionPopoverToRectInView(
    const Ref<UIPopoverController>&, CGRect& rect, Ref<UIView>&)
{
    // Calling an empty std::function throws, so without an anchor `rect` stays as it came.
    if (!m_anchor)
        return;
    CGRect now = m_anchor();
    if (!CGRectIsNull(now))
        rect = now;
}
