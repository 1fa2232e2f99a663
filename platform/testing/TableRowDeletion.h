#pragma once

// For test programs that link UIKit: a table row's delete affordances as a user finds and uses
// them, through the key window: the minus sign at the left of a row while its table edits, the
// leftward swipe across a row outside editing mode, and the "Delete" button either shows.
// Header-only, like TouchSynthesis.h. Main thread only.

#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UITableViewCell.h"

namespace TableRowDeletion {

// The red of the minus sign and of the delete button.
inline constexpr ScreenProbe::Colour kDeleteRed { 255, 59, 48 };

// The "Delete" button shown inside `view` (a row), if any.
inline Ref<UIButton> deleteButtonIn(const Ref<UIView>& view)
{
    if (!view || view->isHidden())
        return nullptr;
    if (auto button = std::dynamic_pointer_cast<UIButton>(view);
        button && button->titleLabel() && button->titleLabel()->text() == "Delete")
        return button;
    for (const auto& subview : view->subviews()) {
        if (auto found = deleteButtonIn(subview))
            return found;
    }
    return nullptr;
}

// Where the row's minus sign stands while its table edits, in window coordinates: the middle of
// the room its content leaves at its left.
inline CGPoint minusSignOf(const Ref<UITableViewCell>& row)
{
    return row->convertPointToView(CGPointMake(19, row->bounds().size.height / 2), nullptr);
}

// Whether the row draws its red minus sign, as the key window shows it now.
inline bool drawsAMinusSign(const Ref<UITableViewCell>& row)
{
    CGRect gap = row->convertRectToView(CGRectMake(4, 4, 30, row->bounds().size.height - 8), nullptr);
    return ScreenProbe().pixelsOfColour(gap, kDeleteRed, 40) > 20;
}

// A tap in the middle of the view.
inline void tapOn(const Ref<UIView>& view)
{
    CGRect bounds = view->bounds();
    TouchSynthesis::tap(view->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr));
}

// A stroke across the row at its middle height, from `fromX` to `toX` in the row's own space
// (turned with the interface), in six moves.
inline void strokeAcross(const Ref<UITableViewCell>& row, CGFloat fromX, CGFloat toX, CGFloat dy = 0)
{
    CGFloat middle = row->bounds().size.height / 2;
    TouchSynthesis::Finger finger(row->convertPointToView(CGPointMake(fromX, middle), nullptr));
    finger.moveTo(row->convertPointToView(CGPointMake(toX, middle + dy), nullptr), 6, 0.02);
    finger.lift();
}

// The leftward swipe that shows a row's delete button outside editing mode: 120 points from
// near its right edge.
inline void swipeLeftAcross(const Ref<UITableViewCell>& row)
{
    CGFloat width = row->bounds().size.width;
    strokeAcross(row, width - 40, width - 160);
}

} // namespace TableRowDeletion
