/*
 * Builds the view trees of the four account screens in code and registers each builder under a
 * layout name. A builder casts the owner it is given to its screen class, fills a pane through the
 * label, field and button helpers and, if the cast succeeded, stores the controls and then the
 * root view in the owner. With a null owner or one of another class the tree is still built and
 * returned, but without button targets or field delegates. The helpers write frames for a
 * 320-point width; the pane replaces x and width when it lays out, so y and height are the parts
 * that last.
 */
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthForgottenPasswordView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/account/KESTAuthMenuView.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINib.h"
#include "uikit/UITextField.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The four account screens: a column of a heading, a description, the form's fields (tagged 1,
// 2, ... in the order they are filled in) and the buttons, on the grouped background.
namespace {

// Width the frames are first built for; it does not limit the finished form, whose width comes
// from the pane's bounds.
constexpr CGFloat kWidth = 320;
constexpr CGFloat kMargin = 20;
// The widest the column grows: on a tablet's screen the form stands in the middle rather than
// stretching its fields and buttons from edge to edge.
constexpr CGFloat kColumnWidth = 440;
// The screens open under a navigation bar (and the status bar above it).
constexpr CGFloat kTop = 64;

// The screen's view: lays the form's views across the column, the pane's width less the margins
// and at most kColumnWidth, centred; heights and places down the column stay as built. Views
// added to it otherwise (the progress overlay over the form) keep their own layout.
class FormPane : public UIView {
    VX_OBJECT(FormPane, UIView)
public:
    explicit FormPane(Passkey key)
        : UIView(key)
    {
    }
    static Ref<FormPane> initWithFrame(CGRect frame) { return makeView<FormPane>(frame); }

    // Views can be added in any order, because the place down the column comes from each view's
    // own y and not from its position in the list.
    void addToColumn(const Ref<UIView>& view)
    {
        addSubview(view);
        m_column.push_back(view);
    }

    void layoutSubviews() override
    {
        UIView::layoutSubviews();
        // A 320-point pane gives min(440, 280) = 280 at x = 20; a 768-point pane gives min(440,
        // 728) = 440 at x = 164.
        CGFloat width = std::min(kColumnWidth, bounds().size.width - 2 * kMargin);
        // Rounding keeps the left edge on a whole point: a 481-point pane would put a 440-point
        // column at 20.5, which becomes 21.
        CGFloat x = std::round((bounds().size.width - width) / 2);
        for (const auto& held : m_column) {
            auto view = held.lock();
            // A view that has been destroyed, or that now sits in another parent, is passed over.
            // Its entry stays in the list, so a view put back into this pane is laid out again.
            if (!view || view->superview().get() != this)
                continue;
            // The current frame is read afresh on each pass, so a y or height changed after
            // building is kept.
            CGRect frame = view->frame();
            view->setFrame(CGRectMake(x, frame.origin.y, width, frame.size.height));
        }
    }

private:
    // Weak, so the list does not keep a removed view alive.
    std::vector<Weak<UIView>> m_column;
};

Ref<FormPane> pane()
{
    // The height of 480 is only a starting value; the flexible mask lets the pane follow its
    // superview.
    auto view = FormPane::initWithFrame(CGRectMake(0, 0, kWidth, 480));
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->setBackgroundColor(UIColor::groupTableViewBackgroundColor());
    return view;
}

Ref<UILabel> label(const Ref<FormPane>& parent, CGFloat y, CGFloat height, const Ref<UIFont>& font)
{
    auto label = UILabel::initWithFrame(CGRectMake(kMargin, y, kWidth - 2 * kMargin, height));
    label->setFont(font);
    // Zero means no limit on lines, so text wraps, but within the fixed height the caller gave:
    // the label does not grow and nothing below it moves down.
    label->setNumberOfLines(0);
    label->setTextColor(UIColor::darkGrayColor());
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addToColumn(label);
    return label;
}

// The delegate and the owner are the same object seen through two types. The delegate pointer is
// null when the builder's cast failed, and the field then gets none.
Ref<UITextField> field(const Ref<FormPane>& parent, CGFloat y, int32_t tag, const std::string& placeholder, bool secure,
    UITextFieldDelegate* delegate, const Ref<NSObject>& owner)
{
    auto field = UITextField::initWithFrame(CGRectMake(kMargin, y, kWidth - 2 * kMargin, 36));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setBackgroundColor(UIColor::whiteColor());
    field->setPlaceholder(placeholder);
    field->setSecureTextEntry(secure);
    field->setTag(tag);
    field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    if (delegate)
        field->setDelegate(delegate, owner);
    parent->addToColumn(field);
    return field;
}

// T is deduced from both the target and the action, so the handler must be a member of the very
// class the target Ref names. The action's name is passed as text beside the member pointer, and
// the two have to be kept in step by hand.
template <typename T>
Ref<UIButton> button(const Ref<FormPane>& parent, CGFloat y, const Ref<T>& target,
    void (T::*action)(const Ref<NSObject>&), const std::string& actionName)
{
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    button->setFrame(CGRectMake(kMargin, y, kWidth - 2 * kMargin, 44));
    button->setBackgroundColor(UIColor::whiteColor());
    button->layer()->setCornerRadius(6);
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    if (target)
        button->addTarget(target, action, actionName, UIControlEventTouchUpInside);
    parent->addToColumn(button);
    return button;
}

// Makes two alternative panes for one screen, one for each login state, and returns both, the
// logged-out one first.
std::vector<Value> buildMenu(const Ref<NSObject>& owner, const Value&)
{
    auto menu = std::dynamic_pointer_cast<KESTAuthMenuView>(owner);
    auto loggedOut = pane();
    auto loggedIn = pane();
    // Tops 54 points apart with 44-point buttons leave gaps of 10: the three buttons start at 94,
    // 148 and 202.
    auto login = button(loggedOut, kTop + 30, menu, &KESTAuthMenuView::pressedLogin, "pressedLogin:");
    auto create
        = button(loggedOut, kTop + 84, menu, &KESTAuthMenuView::pressedCreateNewAccount, "pressedCreateNewAccount:");
    auto forgotten
        = button(loggedOut, kTop + 138, menu, &KESTAuthMenuView::pressedForgottenPassword, "pressedForgottenPassword:");
    auto loggedInAs = label(loggedIn, kTop + 30, 44, UIFont::systemFontOfSize(16));
    auto logout = button(loggedIn, kTop + 84, menu, &KESTAuthMenuView::pressedLogout, "pressedLogout:");
    if (menu) {
        menu->loginButton = login;
        menu->createAccountButton = create;
        menu->forgottenPasswordButton = forgotten;
        menu->logoutButton = logout;
        menu->loggedInAsLabel = loggedInAs;
        menu->loggedOutView = loggedOut;
        menu->loggedInView = loggedIn;
        // The menu starts on the logged-out pane. The logged-in pane has no superview yet and is
        // reached through loggedInView or the returned list.
        menu->setView(loggedOut);
    }
    return { Value(loggedOut), Value(loggedIn) };
}

// With kTop at 64 the column runs: heading 84 to 108, description 112 to 152, email 164 to 200,
// password 208 to 244, login button 260 to 304, forgotten-password button 314 to 358. Changing one
// height means shifting the offsets below it.
std::vector<Value> buildLogin(const Ref<NSObject>& owner, const Value&)
{
    auto screen = std::dynamic_pointer_cast<KESTAuthLoginView>(owner);
    auto view = pane();
    auto heading = label(view, kTop + 20, 24, UIFont::boldSystemFontOfSize(18));
    auto description = label(view, kTop + 48, 40, UIFont::systemFontOfSize(13));
    auto email = field(view, kTop + 100, 1, "Email", false, screen.get(), owner);
    email->setKeyboardType(UIKeyboardTypeEmailAddress);
    auto password = field(view, kTop + 144, 2, "Password", true, screen.get(), owner);
    auto login = button(view, kTop + 196, screen, &KESTAuthLoginView::pressedLoginButton, "pressedLoginButton:");
    auto forgotten
        = button(view, kTop + 250, screen, &KESTAuthLoginView::pressedForgottenPassword, "pressedForgottenPassword:");
    if (screen) {
        screen->loginLabel = heading;
        screen->loginDescriptionLabel = description;
        screen->emailTextField = email;
        screen->passwordTextField = password;
        screen->loginButton = login;
        screen->forgottenPasswordButton = forgotten;
        screen->setView(view);
    }
    return { Value(view) };
}

// Uses the same offsets as the login form down to its single button, so the two screens line up.
std::vector<Value> buildCreateAccount(const Ref<NSObject>& owner, const Value&)
{
    auto screen = std::dynamic_pointer_cast<KESTAuthCreateAccountView>(owner);
    auto view = pane();
    auto heading = label(view, kTop + 20, 24, UIFont::boldSystemFontOfSize(18));
    auto description = label(view, kTop + 48, 40, UIFont::systemFontOfSize(13));
    auto email = field(view, kTop + 100, 1, "Email", false, screen.get(), owner);
    email->setKeyboardType(UIKeyboardTypeEmailAddress);
    auto password = field(view, kTop + 144, 2, "Password", true, screen.get(), owner);
    auto create
        = button(view, kTop + 196, screen, &KESTAuthCreateAccountView::pressedCreateAccount, "pressedCreateAccount:");
    if (screen) {
        screen->createAccountLabel = heading;
        screen->createAccountDescriptionLabel = description;
        screen->emailTextField = email;
        screen->passwordTextField = password;
        screen->createAccountButton = create;
        screen->setView(view);
    }
    return { Value(view) };
}

std::vector<Value> buildForgottenPassword(const Ref<NSObject>& owner, const Value&)
{
    auto screen = std::dynamic_pointer_cast<KESTAuthForgottenPasswordView>(owner);
    auto view = pane();
    auto heading = label(view, kTop + 20, 24, UIFont::boldSystemFontOfSize(18));
    // At 64 points this description is 24 taller than on the other forms, which is why the field
    // below starts at kTop + 124 instead of kTop + 100.
    auto description = label(view, kTop + 48, 64, UIFont::systemFontOfSize(13));
    auto email = field(view, kTop + 124, 1, "Email", false, screen.get(), owner);
    email->setKeyboardType(UIKeyboardTypeEmailAddress);
    auto reset = button(view, kTop + 176, screen, &KESTAuthForgottenPasswordView::pressedForgottenPassword,
        "pressedForgottenPassword:");
    if (screen) {
        screen->forgottenPasswordLabel = heading;
        screen->forgottenPasswordDescriptionLabel = description;
        screen->emailTextField = email;
        screen->forgottenPasswordButton = reset;
        screen->setView(view);
    }
    return { Value(view) };
}

} // namespace

// Each string is the key its builder is registered under; renaming a class does not change it.
VX_REGISTER_LAYOUT("KESTAuthMenuView", buildMenu);
VX_REGISTER_LAYOUT("KESTAuthLoginView", buildLogin);
VX_REGISTER_LAYOUT("KESTAuthCreateAccountView", buildCreateAccount);
VX_REGISTER_LAYOUT("KESTAuthForgottenPasswordView", buildForgottenPassword);
