/*
 * Shows action sheets as panels in one shared window and reports their course to a delegate. Both
 * ways of showing record the source view and rect, then go through present(), which stacks the
 * sheet on a shared list, builds its rows, places it and tells the delegate. Button presses and
 * the dismiss calls end in dismiss(), which takes the sheet off the list and brings back the one
 * below. The m_visible flag guards both ends, so a repeated show or dismissal, even from inside a
 * delegate call, does nothing. Layout must come before placing, because placing reads the panel's
 * size.
 */
#include "uikit/UIActionSheet.h"

#include "foundation/NSNotificationCenter.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/AlertPanelStyle.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UITouch.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kSheetPanelWidth = 272;
constexpr CGFloat kSheetButtonHeight = 44;
// The room kept between the panel and what it was shown from, and between it and the screen's
// edges.
constexpr CGFloat kGap = 8;
constexpr CGFloat kMargin = 10;
// Each button's tag is its index moved past the tags a caller might give the panel's views.
constexpr int32_t kSheetButtonTagBase = 0x42000;

// The sheets now up, oldest first and the front one last. These strong references keep a sheet
// alive while it is up, even if its caller drops it.
std::vector<Ref<UIActionSheet>>& visibleSheets()
{
    static std::vector<Ref<UIActionSheet>> s_visible;
    return s_visible;
}

// Above the application's windows, the screen behind not dimmed: the sheets stand in an upright
// view the interface's size, turned with the interface. While a sheet is up it takes every
// touch; one that lands beside the front sheet's panel cancels that sheet.
class SheetWindow final : public UIWindow {
    VX_OBJECT(SheetWindow, UIWindow)
public:
    explicit SheetWindow(Passkey key)
        : UIWindow(key)
    {
    }
    static Ref<SheetWindow> initWithFrame(CGRect frame)
    {
        auto window = makeWindow<SheetWindow>(frame);
        // One step under the alert level, so a window at that level stays above the sheets.
        window->setWindowLevel(UIWindowLevelAlert - 1);
        window->setOpaque(false);
        window->setBackgroundColor(UIColor::clearColor());
        window->m_interface = UIView::initWithFrame(frame);
        window->m_interface->setBackgroundColor(UIColor::clearColor());
        window->addSubview(window->m_interface);
        return window;
    }
    const Ref<UIView>& interface() const { return m_interface; }
    // Turns the upright view to the interface's orientation over the whole screen.
    void turn()
    {
        CGRect screen = UIScreen::mainScreen()->bounds();
        setFrame(screen);
        auto app = UIApplication::sharedApplication();
        auto orientation = app ? app->statusBarOrientation() : UIInterfaceOrientationPortrait;
        bool landscape
            = orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
        m_interface->setTransform(CGAffineTransformIdentity);
        // In landscape the sides are swapped, so that the view fills the screen once turned: a 768
        // by 1024 screen gives a 1024 by 768 view, and a quarter turn about the shared centre
        // covers the screen again.
        m_interface->setBounds(CGRectMake(0, 0, landscape ? screen.size.height : screen.size.width,
            landscape ? screen.size.width : screen.size.height));
        m_interface->setCenter(CGPointMake(CGRectGetMidX(screen), CGRectGetMidY(screen)));
        m_interface->setTransform(
            CGAffineTransformMakeRotation(UIApplicationHost::interfaceRotationAngle(orientation)));
    }
    void touchesEnded(const UITouchSet& touches, const Ref<UIEvent>&) override
    {
        // A copy, so that the front sheet and the reference to it last through tapOutside() even
        // if the list changes meanwhile.
        auto sheets = visibleSheets();
        if (sheets.empty() || touches.empty())
            return;
        // A tap on the panel's title or between its rows chooses nothing.
        const auto& front = sheets.back();
        if (CGRectContainsPoint(front->bounds(), (*touches.begin())->locationInView(front)))
            return;
        front->tapOutside();
    }

private:
    Ref<UIView> m_interface;
};

// Made by the first present(), hidden rather than dropped when the last sheet goes, and null again
// after resetForTesting().
Ref<SheetWindow>& sheetWindow()
{
    static Ref<SheetWindow> s_window;
    return s_window;
}

} // namespace

Ref<UIActionSheet> UIActionSheet::initWithTitle(const std::string& title, UIActionSheetDelegate* delegate,
    Weak<NSObject> delegateOwner, const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
    const std::vector<std::string>& otherButtonTitles)
{
    auto sheet = makeView<UIActionSheet>(CGRectMake(0, 0, 272, 44));
    sheet->m_title = title;
    sheet->setDelegate(delegate, std::move(delegateOwner));
    // The order of these steps fixes the indexes the delegate is given: destructive first, then
    // the others, then cancel. With a destructive title, two others and a cancel title they are 0,
    // 1 and 2, and 3. An empty destructive or cancel title adds no button and leaves its index as
    // it was.
    if (!destructiveButtonTitle.empty())
        sheet->m_destructiveButtonIndex = sheet->addButtonWithTitle(destructiveButtonTitle);
    for (const auto& other : otherButtonTitles)
        sheet->addButtonWithTitle(other);
    if (!cancelButtonTitle.empty())
        sheet->m_cancelButtonIndex = sheet->addButtonWithTitle(cancelButtonTitle);
    return sheet;
}

int32_t UIActionSheet::addButtonWithTitle(const std::string& title)
{
    m_buttons.push_back(title);
    return numberOfButtons() - 1;
}

std::string UIActionSheet::buttonTitleAtIndex(int32_t index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttons[size_t(index)] : std::string();
}

int32_t UIActionSheet::firstOtherButtonIndex() const
{
    for (int32_t i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelButtonIndex && i != m_destructiveButtonIndex)
            return i;
    }
    // There is no button besides cancel and destructive.
    return -1;
}

void UIActionSheet::showInView(const Ref<UIView>& view)
{
    m_fromView = view;
    // The view's own coordinates; place() converts them each time, so the sheet follows a view
    // that has moved by then.
    m_fromRect = view ? view->bounds() : CGRectZero;
    m_inView = true;
    present(true);
}

void UIActionSheet::showFromRectInViewAnimated(CGRect rect, const Ref<UIView>& view, bool animated)
{
    m_fromView = view;
    m_fromRect = rect;
    m_inView = false;
    present(animated);
}

void UIActionSheet::layOutPanel()
{
    // Clears the rows of an earlier showing. The loop runs over a copy because each removal
    // changes the subviews.
    for (const auto& view : std::vector<Ref<UIView>>(subviews()))
        view->removeFromSuperview();
    AlertPanelStyle::stylePanel(*this);
    CGFloat y = 0;
    if (!m_title.empty()) {
        auto title = UILabel::initWithFrame(CGRectMake(16, 0, kSheetPanelWidth - 32, 0));
        title->setText(m_title);
        title->setFont(UIFont::systemFontOfSize(13));
        title->setTextColor(UIColor::colorWithWhiteAlpha(0.45f, 1));
        title->setTextAlignment(NSTextAlignmentCenter);
        title->setNumberOfLines(0);
        // Measured at the label's width of 240 with ample height, then rounded up so the last line
        // is not cut. With 14 above and below, a text 16 high puts the first button at y = 44.
        CGFloat height = std::ceil(title->sizeThatFits(CGSizeMake(kSheetPanelWidth - 32, 10000)).height);
        title->setFrame(CGRectMake(16, 14, kSheetPanelWidth - 32, height));
        addSubview(title);
        y = CGRectGetMaxY(title->frame()) + 14;
    }
    // On the tablet the cancel button is not shown: a tap beside the sheet cancels it.
    auto blue = AlertPanelStyle::buttonColor();
    auto red = UIColor::colorWithRedGreenBlueAlpha(1, 59 / 255.0f, 48 / 255.0f, 1);
    for (int32_t index = 0; index < numberOfButtons(); ++index) {
        // Skipping cancel leaves the other indexes alone: each button's tag carries its place in
        // m_buttons, not its row on the panel.
        if (index == m_cancelButtonIndex)
            continue;
        CGRect frame = CGRectMake(0, y, kSheetPanelWidth, kSheetButtonHeight);
        // Without a title the first button starts at the panel's top edge and needs no line above
        // it.
        if (y > 0)
            addSubview(AlertPanelStyle::separator(CGRectMake(0, y, kSheetPanelWidth, 0.5f)));
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(frame);
        button->setTitleForState(m_buttons[size_t(index)], UIControlStateNormal);
        button->setTitleColorForState(index == m_destructiveButtonIndex ? red : blue, UIControlStateNormal);
        if (auto label = button->titleLabel())
            label->setFont(UIFont::systemFontOfSize(17));
        button->setTag(kSheetButtonTagBase + index);
        button->addTarget(
            self<UIActionSheet>(), &UIActionSheet::buttonPressed, "buttonPressed:", UIControlEventTouchUpInside);
        addSubview(button);
        y += kSheetButtonHeight;
    }
    // Sets the size only; place() sets the position. Three shown buttons and no title give 3 * 44
    // = 132, and a sheet with no rows still gets one row's height.
    setBounds(CGRectMake(0, 0, kSheetPanelWidth, std::max<CGFloat>(y, kSheetButtonHeight)));
}

void UIActionSheet::buttonPressed(const Ref<NSObject>& sender)
{
    // Undoes the shift made in layOutPanel(): tag 0x42002 is button 2.
    if (auto button = std::dynamic_pointer_cast<UIView>(sender))
        tapButtonAtIndex(button->tag() - kSheetButtonTagBase);
}

void UIActionSheet::place()
{
    // The window must exist by now: present() makes it before placing, and interfaceDidTurn()
    // checks for it. It is turned first because everything below is measured in its upright view.
    auto& window = sheetWindow();
    window->turn();
    const auto& interface = window->interface();
    CGRect room = CGRectInset(interface->bounds(), kMargin, kMargin);
    CGSize size = bounds().size;
    CGRect panel = CGRectMake(0, 0, size.width, size.height);
    // Held weakly, so the source view may be gone or out of any window. The whole interface then
    // stands in for it.
    auto from = m_fromView.lock();
    // Where it was shown from, in the interface's upright coordinates (the key window's own
    // coordinates, as the screen's, turned).
    CGRect anchor = from && from->window()
        ? interface->convertRectFromView(from->convertRectToView(m_fromRect, nullptr), nullptr)
        : interface->bounds();
    if (m_inView) {
        // In the middle of the view it was shown in.
        panel.origin = CGPointMake(CGRectGetMidX(anchor) - size.width / 2, CGRectGetMidY(anchor) - size.height / 2);
    } else {
        // Under the rect, or above it where there is more room above.
        panel.origin.x = CGRectGetMidX(anchor) - size.width / 2;
        // In an interface 1024 high, a rect from y = 900 to 940 leaves 1014 - 948 = 66 below and
        // 900 - 8 - 10 = 882 above, so a panel 132 high goes above, at 760. On a tie it goes
        // below, and the clamp further down pulls it back into the room.
        CGFloat below = CGRectGetMaxY(room) - (CGRectGetMaxY(anchor) + kGap);
        CGFloat above = CGRectGetMinY(anchor) - kGap - CGRectGetMinY(room);
        panel.origin.y = below >= size.height || below >= above ? CGRectGetMaxY(anchor) + kGap
                                                                : CGRectGetMinY(anchor) - kGap - size.height;
    }
    // The inner max keeps the upper limit from falling under the lower one, which std::clamp
    // requires. A panel larger than the room is aligned to its left or top edge.
    panel.origin.x = std::clamp(
        panel.origin.x, CGRectGetMinX(room), std::max(CGRectGetMinX(room), CGRectGetMaxX(room) - size.width));
    panel.origin.y = std::clamp(
        panel.origin.y, CGRectGetMinY(room), std::max(CGRectGetMinY(room), CGRectGetMaxY(room) - size.height));
    setFrame(panel);
}

void UIActionSheet::interfaceDidTurn(const Ref<NSNotification>&)
{
    // Covered sheets observe the turn too, so they are already in place when they come to the
    // front.
    if (m_visible && sheetWindow())
        place();
}

void UIActionSheet::present(bool animated)
{
    if (m_visible)
        return;
    auto self_ = self<UIActionSheet>();
    m_visible = true;
    // Only the front sheet is drawn and reached: the one it covers waits hidden until it goes.
    if (!visibleSheets().empty())
        visibleSheets().back()->setHidden(true);
    visibleSheets().push_back(self_);
    layOutPanel();
    NSNotificationCenter::defaultCenter()->addObserver(
        self_, &UIActionSheet::interfaceDidTurn, std::string(UIApplicationHostInterfaceDidTurnNotification), nullptr);
    auto& shownIn = sheetWindow();
    // The window is made on first use and must be there before the sheet is added and placed.
    if (!shownIn)
        shownIn = SheetWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    shownIn->interface()->addSubview(self_);
    // A sheet dismissed while another covered it was left hidden, so showing it again has to undo
    // that.
    setHidden(false);
    place();
    shownIn->setHidden(false);
    if (auto* d = delegate())
        d->willPresentActionSheet(self_);
    UIViewController::finishTransition(animated, [self_] {
        // The delegate or other code may have dismissed the sheet before the transition ended; it
        // is then not reported as presented.
        if (!self_->m_visible)
            return;
        if (auto* d = self_->delegate())
            d->didPresentActionSheet(self_);
    });
}

void UIActionSheet::tapButtonAtIndex(int32_t index)
{
    if (!m_visible || index >= numberOfButtons())
        return;
    // Keeps the sheet alive through the delegate's calls, which may drop other references to it.
    auto self_ = self<UIActionSheet>();
    if (auto* d = delegate())
        d->actionSheetClickedButtonAtIndex(self_, index);
    // If the delegate already dismissed the sheet while handling the click, this call finds it no
    // longer visible and does nothing, so the dismissal is reported once.
    dismiss(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndexAnimated(int32_t index, bool animated)
{
    dismiss(index, animated);
}

void UIActionSheet::dismiss(int32_t index, bool animated)
{
    if (!m_visible)
        return;
    auto self_ = self<UIActionSheet>();
    // Cleared before the delegate is told, so that a dismissal it starts from there returns at the
    // check above.
    m_visible = false;
    if (auto* d = delegate())
        d->actionSheetWillDismissWithButtonIndex(self_, index);
    auto& list = visibleSheets();
    // Read after the delegate's call, which may have shown another sheet. That one is then in
    // front, and this one goes without uncovering anything.
    bool wasFront = !list.empty() && list.back() == self_;
    list.erase(std::remove(list.begin(), list.end(), self_), list.end());
    NSNotificationCenter::defaultCenter()->removeObserver(self_);
    removeFromSuperview();
    if (wasFront && !list.empty()) {
        list.back()->setHidden(false);
        // Placed afresh, since the view it was shown from may have moved while it was covered.
        list.back()->place();
    }
    // Hidden once no sheet is left, so that the window stops taking the application's touches.
    if (list.empty() && sheetWindow())
        sheetWindow()->setHidden(true);
    UIViewController::finishTransition(animated, [self_, index] {
        if (auto* d = self_->delegate())
            d->actionSheetDidDismissWithButtonIndex(self_, index);
    });
}

std::vector<Ref<UIActionSheet>> UIActionSheet::visibleActionSheets()
{
    return visibleSheets();
}

void UIActionSheet::cancelSheetsCoveredBy(const Ref<UIView>& covered, const Ref<UIView>& cover)
{
    if (!covered)
        return;
    // A copy: each dismissal takes its sheet off the list.
    for (const auto& sheet : std::vector<Ref<UIActionSheet>>(visibleSheets())) {
        auto from = sheet->shownFromView();
        // Picks sheets shown from inside the covered view, leaving those whose source lies in the
        // cover itself. A sheet whose source view is gone stays up.
        if (!from || !from->isDescendantOfView(covered) || from->isDescendantOfView(cover))
            continue;
        if (auto* d = sheet->delegate())
            d->actionSheetCancel(sheet);
        // The delegate hears of the cancel and then of the dismissal with the cancel button's
        // index, but of no click.
        sheet->dismiss(sheet->m_cancelButtonIndex, false);
    }
}

Ref<UIWindow> UIActionSheet::sheetsWindow()
{
    return sheetWindow();
}

void UIActionSheet::resetForTesting()
{
    // The list is emptied before the loop, which walks the old contents. Delegates are told
    // nothing, and clearing m_visible silences a presentation report still waiting on its
    // transition.
    for (const auto& sheet : std::exchange(visibleSheets(), {})) {
        NSNotificationCenter::defaultCenter()->removeObserver(sheet);
        sheet->m_visible = false;
        sheet->removeFromSuperview();
    }
    sheetWindow() = nullptr;
}

VX_REGISTER_CLASS(UIActionSheet);
