#pragma once

#include "uikit/UIView.h"

// The frame a popover draws around its content. Its class answers the measures a popover is laid
// out by, those of the platform's own popover: how far the arrow reaches from the panel towards
// what it points at, and how wide the arrow is where it meets the panel. Main thread only.
class UIPopoverBackgroundView : public UIView {
    VX_OBJECT(UIPopoverBackgroundView, UIView)
public:
    explicit UIPopoverBackgroundView(Passkey key)
        : UIView(key)
    {
    }

    static constexpr CGFloat arrowHeight() { return 13; }
    static constexpr CGFloat arrowBase() { return 26; }
};
