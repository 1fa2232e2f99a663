#pragma once

#include "foundation/NSObject.h"
#include "uikit/UIPopoverController.h"

#include <functional>

// Keeps a bar popover's arrow on its bar button: when the interface turns and the popover is about
// to be placed again, it names the button's rectangle as it now stands (the bars have been laid
// out for the new shape) in place of the one worked out when the popover opened. It lets every
// dismissal be, as a popover without a delegate does, and only passes the news of the user's on
// to `dismissed`, when given, so that what made room for the panel can take its place again. The
// owner keeps it alive while the popover shows (a popover holds its delegate weakly). Main
// thread only.
class KESTBarPopoverAnchor : public NSObject, public UIPopoverControllerDelegate {
    VX_OBJECT(KESTBarPopoverAnchor, NSObject)
public:
    explicit KESTBarPopoverAnchor(Passkey key)
        : NSObject(key)
    {
    }
    // `anchor` gives the button's rectangle in the popover's view, or a null rect when the
    // button is gone (the popover then stays against its last rectangle).
    static Ref<KESTBarPopoverAnchor> initWithAnchor(
        std::function<CGRect()> anchor, std::function<void()> dismissed = nullptr);

    void popoverControllerWillRepositionPopoverToRectInView(
        const Ref<UIPopoverController>& popover, CGRect& rect, Ref<UIView>& view) override;
    void popoverControllerDidDismissPopover(const Ref<UIPopoverController>& popover) override;

private:
    std::function<CGRect()> m_anchor;
    std::function<void()> m_dismissed;
};
