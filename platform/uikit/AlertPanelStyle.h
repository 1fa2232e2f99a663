#pragma once

// The look alerts and action sheets share, private to them: a light panel with rounded corners
// and its contents cut to them, hairlines between its rows, and buttons titled in blue. Main
// thread only.

#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "uikit/UIView.h"

namespace AlertPanelStyle {

inline void stylePanel(UIView& panel)
{
    panel.setBackgroundColor(UIColor::colorWithWhiteAlpha(0.97f, 1));
    panel.layer()->setCornerRadius(7);
    panel.setClipsToBounds(true);
}

// A hairline between the panel's text and its buttons, and between the buttons.
inline Ref<UIView> separator(CGRect frame)
{
    auto line = UIView::initWithFrame(frame);
    line->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.78f, 1));
    line->setUserInteractionEnabled(false);
    return line;
}

inline Ref<UIColor> buttonColor()
{
    return UIColor::colorWithRedGreenBlueAlpha(0, 122 / 255.0f, 1, 1);
}

} // namespace AlertPanelStyle
