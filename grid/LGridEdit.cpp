// Editing: the edited cell's coordinate, ending an edit wherever its cell now is, and keeping the
// edited text cell clear of the keyboard.

#include "grid/LGridEdit.h"

#include "foundation/NSNotification.h"
#include "graphics/NSValue.h"
#include "grid/LGridCell.h"
#include "grid/LGridCellHost.h"
#include "grid/LGridCoord.h"
#include "grid/LGridEditHost.h"
#include "grid/LGridTextInputCell.h"
#include "uikit/UIApplication.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

namespace {

UIInterfaceOrientation interfaceOrientation()
{
    auto app = UIApplication::sharedApplication();
    auto window = app ? app->keyWindow() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    return root ? root->interfaceOrientation() : UIInterfaceOrientationPortrait;
}

CGRect rectFromUserInfo(const Value& info, const char* key)
{
    auto value = info[key].objectAs<NSValue>();
    return value ? value->CGRectValue() : CGRectZero;
}

} // namespace

LGridEdit::LGridEdit(LGridEditHost& grid)
    : m_grid(grid)
{
}

void LGridEdit::began(const Ref<LGridCoord>& coord, const Ref<LGridTextInputCell>& cell)
{
    m_editedCoord = coord ? coord->copy() : nullptr;
    m_editedCell = cell;
}

void LGridEdit::cancel()
{
    if (!m_editedCoord)
        return;
    // The cell that began the edit ends it while it still stands for the edited place with the
    // keyboard: a collapsing section lets it go to slide away, and the section expanding again
    // meanwhile (or a resize's start, for its picture) may load another cell for the same place,
    // which never had the keyboard and whose resigning would leave the edit going.
    Ref<LGridCell> cell;
    if (auto began = m_editedCell.lock();
        began && began->gridCoord() && began->gridCoord()->isEqual(m_editedCoord.get())) {
        if (auto input = began->textInput(); input && input->isFirstResponder())
            cell = began;
    }
    if (!cell)
        cell = m_grid.visibleCellAtCoord(m_editedCoord);
    if (!cell) {
        // The window may no longer count the edited cell's row or column as shown (new frozen
        // counts came into force): the cell is found where it is loaded, so that the edit still
        // ends and is reported.
        cell = m_grid.loadedCellAtCoord(m_editedCoord);
    }
    // A collapsing section has let go of its cells while they slide away, the edited one with
    // them: the edit is still the grid's, and ends in the cell holding the first responder.
    if (!cell) {
        auto responder = std::dynamic_pointer_cast<UIView>(UIResponder::currentFirstResponder());
        for (auto view = responder; view && !cell; view = view->superview()) {
            auto input = std::dynamic_pointer_cast<LGridTextInputCell>(view);
            auto inputGrid = input ? input->owningGrid() : nullptr;
            if (inputGrid && inputGrid->gridView() == m_grid.gridView())
                cell = input;
        }
    }
    // An edit still beginning (its client being told, its input not the first responder yet)
    // whose section collapses meanwhile ends in the cell that began it, while that cell still
    // stands for the edited place.
    if (!cell) {
        auto began = m_editedCell.lock();
        if (began && began->gridCoord() && began->gridCoord()->isEqual(m_editedCoord.get()))
            cell = began;
    }
    if (cell)
        cell->resignFirstResponder();
}

void LGridEdit::keyboardWillShow(const Ref<NSNotification>& notification)
{
    auto view = m_grid.gridView();
    if (m_keyboardShowing)
        return;
    // A keyboard for some other input than one of this grid's cells needs no room here.
    auto cell = m_editedCoord ? m_grid.visibleCellAtCoord(m_editedCoord) : nullptr;
    if (cell && cell->superview() && notification) {
        CGRect k = rectFromUserInfo(notification->userInfo(), UIKeyboardFrameEndUserInfoKey);
        CGRect frame = cell->frame();
        CGPoint p = CGPointMake(frame.origin.x + frame.size.width, frame.origin.y + frame.size.height);
        p = cell->superview()->convertPointToView(p, view);
        p = view->convertPointToView(p, nullptr);
        auto window = view->window();
        CGRect windowFrame = window ? window->frame() : CGRectZero;
        CGFloat w = windowFrame.size.width;
        CGFloat h = windowFrame.size.height;
        switch (interfaceOrientation()) {
        case UIInterfaceOrientationLandscapeLeft:
            k = CGRectMake(k.origin.y, k.origin.x, k.size.height, k.size.width);
            p = CGPointMake(p.y, p.x);
            break;
        case UIInterfaceOrientationLandscapeRight:
            k = CGRectMake(k.origin.y, w - k.size.width, k.size.height, k.size.width);
            p = CGPointMake(p.y, w - p.x);
            break;
        case UIInterfaceOrientationPortraitUpsideDown:
            k.origin.y = h - k.size.height;
            p.y = h - p.y;
            break;
        default:
            break;
        }
        if (p.y > k.origin.y) {
            CGFloat d = p.y - k.origin.y;
            UIEdgeInsets inset { 0, 0, static_cast<float>(d), 0 };
            m_grid.setContentInset(inset);
            m_grid.setScrollIndicatorInsets(inset);
            CGPoint offset = m_grid.contentOffset();
            m_grid.setContentOffsetAnimated(CGPointMake(offset.x, offset.y + d), true);
        }
    }
    m_keyboardShowing = true;
}

void LGridEdit::keyboardWillHide(const Ref<NSNotification>& notification)
{
    // The grid is kept alive across the animation's calls.
    auto view = m_grid.gridView();
    double duration = 0.25;
    int32_t curve = 0;
    if (notification) {
        const Value& info = notification->userInfo();
        duration = info[UIKeyboardAnimationDurationUserInfoKey].doubleValue();
        curve = info[UIKeyboardAnimationCurveUserInfoKey].intValue();
    }
    UIView::beginAnimations("", nullptr);
    UIView::setAnimationDuration(duration);
    UIView::setAnimationCurve(static_cast<UIViewAnimationCurve>(curve));
    m_grid.setContentInset(UIEdgeInsets {});
    m_grid.setScrollIndicatorInsets(UIEdgeInsets {});
    UIView::commitAnimations();
    m_keyboardShowing = false;
}
