#pragma once

#include "foundation/NSObject.h"
#include "uikit/UIPopoverController.h"

#include <functional>
#include <optional>

class KESTBarPopoverAnchor;
class UIView;
class UIViewController;

// The popover a button of the map screen's bars opens (the menu, the bookmarks, the filters, the
// settings): one at a time, the one shown going when the next opens. It stands clear of the bars
// by the margins the screen gives, its arrow on the button through every turn of the interface,
// and it is kept until the user closes it or the next replaces it.
//
// Main thread only.
class KESTMapBarPopover {
public:
    KESTMapBarPopover() = default;
    KESTMapBarPopover(const KESTMapBarPopover&) = delete;
    KESTMapBarPopover& operator=(const KESTMapBarPopover&) = delete;

    // Dismisses the popover shown and presents one with `content` of `size` within `margins`,
    // from the rectangle `anchor` gives in `view`, which gives it again when the interface turns.
    // With a `delegate` (kept alive by `owner`) the delegate hears of the user's dismissal and
    // is asked where the popover goes on a turn; without, only `userClosed` is told of the first.
    void present(const Ref<UIViewController>& content, CGSize size, UIEdgeInsets margins,
        std::function<CGRect()> anchor, const Ref<UIView>& view, UIPopoverControllerDelegate* delegate,
        const Ref<NSObject>& owner, std::function<void()> userClosed);

    // Takes the popover off the screen at once and forgets it: its screen is going.
    void dismiss();
    // Whether `popover` is the one this holds.
    bool holds(const Ref<UIPopoverController>& popover) const { return popover && popover == m_popover; }
    // The user closed `popover`: when it is this one it is forgotten, and the answer is true.
    bool userDismissed(const Ref<UIPopoverController>& popover);
    // On a turn, puts the button's rectangle as it now stands in `rect` when `popover` is this one.
    void willReposition(const Ref<UIPopoverController>& popover, CGRect& rect, Ref<UIView>& view);
    // The panel's frame in window coordinates while it shows.
    std::optional<CGRect> shownFrame() const;

    const Ref<UIPopoverController>& popover() const { return m_popover; }

private:
    Ref<UIPopoverController> m_popover;
    Ref<KESTBarPopoverAnchor> m_anchor;
};
