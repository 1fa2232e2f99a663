#include "uikit/UIAlertView.h"

#include "foundation/NSNotificationCenter.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/AlertPanelStyle.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UIResponder.h"
#include "uikit/UIScreen.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

constexpr CGFloat kAlertPanelWidth = 270;
constexpr CGFloat kPanelInset = 16;
constexpr CGFloat kFieldHeight = 29;
constexpr CGFloat kAlertButtonHeight = 44;
// Each button's tag is its index moved past the tags a caller might give the panel's views.
constexpr int32_t kAlertButtonTagBase = 0x41000;

std::vector<Ref<UIAlertView>>& shownAlerts()
{
    static std::vector<Ref<UIAlertView>> s_visible;
    return s_visible;
}

// Above the application's windows: the screen dimmed behind the alerts, which stand in the
// middle of the interface, turned with it. While an alert is up it takes every touch: those
// beside the panels land on the dimming and reach nothing.
class AlertWindow final : public UIWindow {
    VX_OBJECT(AlertWindow, UIWindow)
public:
    explicit AlertWindow(Passkey key)
        : UIWindow(key)
    {
    }
    bool coversTheFirstResponder() const override { return false; }
    static Ref<AlertWindow> initWithFrame(CGRect frame)
    {
        auto window = makeWindow<AlertWindow>(frame);
        window->setWindowLevel(UIWindowLevelAlert);
        window->setOpaque(false);
        window->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.4f));
        auto center = NSNotificationCenter::defaultCenter();
        center->addObserver(window, &AlertWindow::interfaceDidTurn,
            std::string(UIApplicationHostInterfaceDidTurnNotification), nullptr);
        // The keys coming up, moving with a turn or going down move the alerts up with them.
        for (const char* name : { UIKeyboardWillShowNotification, UIKeyboardDidShowNotification })
            center->addObserver(window, &AlertWindow::interfaceDidTurn, std::string(name), nullptr);
        center->addObserver(window, &AlertWindow::keysWillGoDown, std::string(UIKeyboardWillHideNotification), nullptr);
        center->addObserver(
            window, &AlertWindow::interfaceDidTurn, std::string(UIKeyboardDidHideNotification), nullptr);
        return window;
    }
    // The alerts up turn with the interface.
    void interfaceDidTurn(const Ref<NSNotification>&)
    {
        for (const auto& alert : shownAlerts())
            place(alert);
    }
    void keysWillGoDown(const Ref<NSNotification>&)
    {
        for (const auto& alert : shownAlerts())
            place(alert, false);
    }
    // Places the alert upright in the interface, in the middle of the room the keyboard leaves
    // on screen (the whole screen while the keys are down), so its field and buttons stay in
    // sight while it is typed into.
    void place(const Ref<UIAlertView>& alert, bool keysCount = true)
    {
        setFrame(UIScreen::mainScreen()->bounds());
        auto app = UIApplication::sharedApplication();
        auto orientation = app ? app->statusBarOrientation() : UIInterfaceOrientationPortrait;
        alert->setTransform(CGAffineTransformMakeRotation(UIApplicationHost::interfaceRotationAngle(orientation)));
        CGRect b = bounds();
        CGRect room = b;
        CGRect keys = CGRectIntersection(UIKeyboard::frame(), b);
        if (keysCount && UIKeyboard::isVisible() && !CGRectIsEmpty(keys)) {
            // The keys stand along one edge of the screen: the room is the widest band beside them.
            const CGRect bands[] = {
                CGRectMake(b.origin.x, b.origin.y, CGRectGetMinX(keys) - b.origin.x, b.size.height),
                CGRectMake(CGRectGetMaxX(keys), b.origin.y, CGRectGetMaxX(b) - CGRectGetMaxX(keys), b.size.height),
                CGRectMake(b.origin.x, b.origin.y, b.size.width, CGRectGetMinY(keys) - b.origin.y),
                CGRectMake(b.origin.x, CGRectGetMaxY(keys), b.size.width, CGRectGetMaxY(b) - CGRectGetMaxY(keys)),
            };
            room = *std::max_element(std::begin(bands), std::end(bands), [](const CGRect& x, const CGRect& y) {
                return x.size.width * x.size.height < y.size.width * y.size.height;
            });
        }
        // Within the screen even when the room is smaller than the alert.
        CGRect shown = alert->convertRectToView(alert->bounds(), nullptr);
        CGFloat halfWidth = std::min(shown.size.width, b.size.width) / 2;
        CGFloat halfHeight = std::min(shown.size.height, b.size.height) / 2;
        alert->setCenter(
            CGPointMake(std::clamp(CGRectGetMidX(room), CGRectGetMinX(b) + halfWidth, CGRectGetMaxX(b) - halfWidth),
                std::clamp(CGRectGetMidY(room), CGRectGetMinY(b) + halfHeight, CGRectGetMaxY(b) - halfHeight)));
    }
};

Ref<AlertWindow>& alertWindow()
{
    static Ref<AlertWindow> s_window;
    return s_window;
}

// What had the keys before the first alert came up: it takes them back once the last has gone.
Weak<UIResponder>& responderBehindAlerts()
{
    static Weak<UIResponder> s_responder;
    return s_responder;
}

Ref<UILabel> panelLabel(const std::string& text, const Ref<UIFont>& font, CGFloat top)
{
    auto label = UILabel::initWithFrame(CGRectMake(kPanelInset, top, kAlertPanelWidth - 2 * kPanelInset, 0));
    label->setText(text);
    label->setFont(font);
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
    label->setTextColor(UIColor::blackColor());
    CGSize fitted = label->sizeThatFits(CGSizeMake(kAlertPanelWidth - 2 * kPanelInset, 10000));
    label->setFrame(CGRectMake(kPanelInset, top, kAlertPanelWidth - 2 * kPanelInset, std::ceil(fitted.height)));
    return label;
}

} // namespace

Ref<UIAlertView> UIAlertView::initWithTitle(const std::string& title, const std::string& message,
    UIAlertViewDelegate* delegate, Weak<NSObject> delegateOwner, const std::string& cancelButtonTitle,
    const std::vector<std::string>& otherButtonTitles)
{
    auto alert = makeView<UIAlertView>(CGRectMake(0, 0, 270, 150));
    alert->m_title = title;
    alert->m_message = message;
    alert->setDelegate(delegate, std::move(delegateOwner));
    if (!cancelButtonTitle.empty())
        alert->m_cancelButtonIndex = alert->addButtonWithTitle(cancelButtonTitle);
    for (const auto& other : otherButtonTitles)
        alert->addButtonWithTitle(other);
    return alert;
}

int32_t UIAlertView::addButtonWithTitle(const std::string& title)
{
    m_buttons.push_back(title);
    return numberOfButtons() - 1;
}

std::string UIAlertView::buttonTitleAtIndex(int32_t index) const
{
    return index >= 0 && index < numberOfButtons() ? m_buttons[size_t(index)] : std::string();
}

int32_t UIAlertView::firstOtherButtonIndex() const
{
    for (int32_t i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelButtonIndex)
            return i;
    }
    return -1;
}

void UIAlertView::layOutPanel()
{
    for (const auto& view : std::vector<Ref<UIView>>(subviews()))
        view->removeFromSuperview();
    AlertPanelStyle::stylePanel(*this);
    CGFloat y = 20;
    if (!m_title.empty()) {
        auto title = panelLabel(m_title, UIFont::boldSystemFontOfSize(17), y);
        addSubview(title);
        y = CGRectGetMaxY(title->frame()) + 4;
    }
    if (!m_message.empty()) {
        auto message = panelLabel(m_message, UIFont::systemFontOfSize(13), y);
        addSubview(message);
        y = CGRectGetMaxY(message->frame()) + 4;
    }
    for (int32_t i = 0; textFieldAtIndex(i); ++i) {
        auto field = textFieldAtIndex(i);
        field->setBorderStyle(UITextBorderStyleLine);
        field->setBackgroundColor(UIColor::whiteColor());
        field->setFrame(CGRectMake(kPanelInset - 4, y + 8, kAlertPanelWidth - 2 * (kPanelInset - 4), kFieldHeight));
        addSubview(field);
        y = CGRectGetMaxY(field->frame());
    }
    y += 16;
    // Two buttons stand side by side, cancel on the left; any other number one above another,
    // cancel last.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < numberOfButtons(); ++i) {
        if (i != m_cancelButtonIndex)
            order.push_back(i);
    }
    if (m_cancelButtonIndex >= 0 && m_cancelButtonIndex < numberOfButtons())
        order.insert(numberOfButtons() == 2 ? order.begin() : order.end(), m_cancelButtonIndex);
    bool sideBySide = order.size() == 2;
    auto blue = AlertPanelStyle::buttonColor();
    for (size_t n = 0; n < order.size(); ++n) {
        int32_t index = order[n];
        CGRect frame = sideBySide
            ? CGRectMake(CGFloat(n) * kAlertPanelWidth / 2, y, kAlertPanelWidth / 2, kAlertButtonHeight)
            : CGRectMake(0, y + CGFloat(n) * kAlertButtonHeight, kAlertPanelWidth, kAlertButtonHeight);
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(frame);
        button->setTitleForState(m_buttons[size_t(index)], UIControlStateNormal);
        button->setTitleColorForState(blue, UIControlStateNormal);
        if (auto label = button->titleLabel())
            label->setFont(
                index == m_cancelButtonIndex ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
        button->setTag(kAlertButtonTagBase + index);
        button->addTarget(
            self<UIAlertView>(), &UIAlertView::buttonPressed, "buttonPressed:", UIControlEventTouchUpInside);
        addSubview(AlertPanelStyle::separator(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, 0.5f)));
        if (sideBySide && n == 1)
            addSubview(AlertPanelStyle::separator(CGRectMake(frame.origin.x, frame.origin.y, 0.5f, frame.size.height)));
        addSubview(button);
    }
    CGFloat height = y + (sideBySide ? kAlertButtonHeight : CGFloat(order.size()) * kAlertButtonHeight);
    setBounds(CGRectMake(0, 0, kAlertPanelWidth, height));
}

void UIAlertView::buttonPressed(const Ref<NSObject>& sender)
{
    if (auto button = std::dynamic_pointer_cast<UIView>(sender))
        tapButtonAtIndex(button->tag() - kAlertButtonTagBase);
}

bool UIAlertView::isFieldOfAnAlertUp(const Ref<UIResponder>& responder)
{
    return std::any_of(shownAlerts().begin(), shownAlerts().end(), [&](const Ref<UIAlertView>& alert) {
        return std::find(alert->m_textFields.begin(), alert->m_textFields.end(), responder)
            != alert->m_textFields.end();
    });
}

void UIAlertView::takeKeys()
{
    // The field of an alert this one covers is not what the application had the keys in.
    auto behind = UIResponder::currentFirstResponder();
    if (behind && !isFieldOfAnAlertUp(behind))
        responderBehindAlerts() = behind;
    // The alert's first field takes the typing (the one behind resigns as it does); with none,
    // the one behind resigns and the keyboard goes down.
    if (auto field = textFieldAtIndex(0); field && field->becomeFirstResponder())
        return;
    if (behind && behind->isFirstResponder())
        behind->resignFirstResponder();
}

void UIAlertView::giveKeysBack()
{
    // Only once no alert is left, and while it is still on screen; taking them resigns the
    // alert's field without the keyboard going down in between.
    if (shownAlerts().empty()) {
        auto behind = std::exchange(responderBehindAlerts(), {}).lock();
        auto view = std::dynamic_pointer_cast<UIView>(behind);
        if (behind && (!view || view->window()))
            behind->becomeFirstResponder();
    }
    for (const auto& field : m_textFields) {
        if (field->isFirstResponder())
            field->resignFirstResponder();
    }
}

Ref<UIWindow> UIAlertView::alertsWindow()
{
    // The window stays made (hidden) between alerts; the host draws and hit-tests it only
    // while one is up.
    return shownAlerts().empty() ? nullptr : alertWindow();
}

void UIAlertView::show()
{
    if (m_visible)
        return;
    auto self_ = self<UIAlertView>();
    m_visible = true;
    // Only the front alert is drawn and reached: the one it covers waits hidden until it goes.
    if (!shownAlerts().empty())
        shownAlerts().back()->setHidden(true);
    shownAlerts().push_back(self_);
    layOutPanel();
    auto& shownIn = alertWindow();
    if (!shownIn)
        shownIn = AlertWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    shownIn->addSubview(self_);
    setHidden(false);
    shownIn->place(self_);
    shownIn->setHidden(false);
    takeKeys();
    if (auto* d = delegate())
        d->willPresentAlertView(self_);
    UIViewController::finishTransition(true, [self_] {
        if (!self_->m_visible)
            return;
        if (auto* d = self_->delegate())
            d->didPresentAlertView(self_);
    });
}

void UIAlertView::tapButtonAtIndex(int32_t index)
{
    if (!m_visible || index < 0 || index >= numberOfButtons())
        return;
    auto self_ = self<UIAlertView>();
    if (auto* d = delegate())
        d->alertViewClickedButtonAtIndex(self_, index);
    dismiss(index, true);
}

void UIAlertView::dismissWithClickedButtonIndexAnimated(int32_t index, bool animated)
{
    dismiss(index, animated);
}

void UIAlertView::dismiss(int32_t index, bool animated)
{
    if (!m_visible)
        return;
    auto self_ = self<UIAlertView>();
    m_visible = false;
    if (auto* d = delegate())
        d->alertViewWillDismissWithButtonIndex(self_, index);
    auto& list = shownAlerts();
    // The alert this one covered comes back in front and takes the keys, its field the typing,
    // while this one's field still counts as an alert's.
    if (list.size() > 1 && list.back() == self_) {
        auto next = list[list.size() - 2];
        next->setHidden(false);
        if (alertWindow())
            alertWindow()->place(next);
        next->takeKeys();
    }
    list.erase(std::remove(list.begin(), list.end(), self_), list.end());
    giveKeysBack();
    removeFromSuperview();
    if (list.empty() && alertWindow())
        alertWindow()->setHidden(true);
    UIViewController::finishTransition(animated, [self_, index] {
        if (auto* d = self_->delegate())
            d->alertViewDidDismissWithButtonIndex(self_, index);
    });
}

std::vector<Ref<UIAlertView>> UIAlertView::visibleAlerts()
{
    return shownAlerts();
}

void UIAlertView::forgetResponderBehindAlertsWithin(const Ref<UIView>& view)
{
    auto behind = std::dynamic_pointer_cast<UIView>(responderBehindAlerts().lock());
    if (behind && view && behind->isDescendantOfView(view))
        responderBehindAlerts().reset();
}

void UIAlertView::resetForTesting()
{
    // The system takes every alert away: each delegate hears that its alert was cancelled.
    auto alerts = std::exchange(shownAlerts(), {});
    alertWindow() = nullptr;
    responderBehindAlerts().reset();
    for (const auto& alert : alerts) {
        alert->m_visible = false;
        alert->removeFromSuperview();
        if (auto* d = alert->delegate())
            d->alertViewCancel(alert);
    }
}

VX_REGISTER_CLASS(UIAlertView);

Ref<UITextField> UIAlertView::textFieldAtIndex(int32_t index)
{
    size_t count = m_style == UIAlertViewStyleDefault ? 0 : m_style == UIAlertViewStyleLoginAndPasswordInput ? 2 : 1;
    if (index < 0 || static_cast<size_t>(index) >= count)
        return nullptr;
    while (m_textFields.size() < count) {
        auto field = UITextField::initWithFrame(CGRectMake(0, 0, 260, 29));
        bool secure = m_style == UIAlertViewStyleSecureTextInput
            || (m_style == UIAlertViewStyleLoginAndPasswordInput && m_textFields.size() == 1);
        field->setSecureTextEntry(secure);
        m_textFields.push_back(field);
    }
    return m_textFields[index];
}
