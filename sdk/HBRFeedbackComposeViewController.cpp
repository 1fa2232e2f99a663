/*
 * Lets the user write a feedback message, starting from prepared texts and links, and hands it to
 * the feedback manager. Prepared text is gathered before the screen appears and copied into the
 * editor as it does. Appearing also registers the keyboard observers and changes the status bar,
 * and disappearing undoes both. If user details are still wanted, their form is presented over
 * this screen before the editor takes the focus. Sending and cancelling both leave through
 * dismissWithResult, where the delegate may take over the dismissal.
 */
#include "sdk/HBRFeedbackComposeViewController.h"

#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "graphics/NSValue.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "net/NSURL.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "uikit/UIApplication.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIDevice.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIScreen.h"

#undef HBR_LOG_CLASS
#define HBR_LOG_CLASS "HBRFeedbackComposeViewController"

VX_REGISTER_CLASS(HBRFeedbackComposeViewController);

namespace {
}

Ref<HBRFeedbackComposeViewController> HBRFeedbackComposeViewController::init()
{
    auto screen = makeController<HBRFeedbackComposeViewController>({}, nullptr);
    screen->setTitle(HBRLocalizedString(std::string("HarborFeedbackComposeTitle")));
    // The manager is held weakly and stays empty when there is no shared one, so each use locks
    // and tests it.
    if (auto harbor = HBRHarborManager::existingSharedHarborManager())
        screen->m_manager = harbor->feedbackManager();
    return screen;
}

// Pieces are joined with one space and added to those of earlier calls: "Hello" and then "World"
// give "Hello World". Unknown items are logged and skipped, and m_text stays unset until a first
// piece arrives. Call this before the screen appears, since the editor takes the text then.
void HBRFeedbackComposeViewController::prepareWithItems(const std::vector<Value>& items)
{
    for (const auto& item : items) {
        std::optional<std::string> piece;
        if (item.isString())
            piece = item.string();
        else if (auto url = item.objectAs<NSURL>())
            piece = url->absoluteString();
        if (!piece) {
            HBRLog("Unknown item type %@", item.description());
            continue;
        }
        m_text = NSString::stringWithFormat("%@%@", m_text ? *m_text + " " : std::string(), *piece);
    }
}

Ref<UIBarButtonItem> HBRFeedbackComposeViewController::sendButton()
{
    return navigationItem()->rightBarButtonItem();
}

void HBRFeedbackComposeViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    // The button actions hold the screen weakly, so that they neither keep it alive nor touch it
    // once it is gone.
    Weak<HBRFeedbackComposeViewController> weak = self<HBRFeedbackComposeViewController>();
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemCancel, self<HBRFeedbackComposeViewController>(), [weak](const Ref<UIBarButtonItem>&) {
            if (auto screen = weak.lock())
                screen->dismissAction();
        }));
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::initWithTitleStyleTargetAction(HBRLocalizedString(std::string("HarborFeedbackComposeSend")),
            UIBarButtonItemStyleDone, self<HBRFeedbackComposeViewController>(), [weak](const Ref<UIBarButtonItem>&) {
                if (auto screen = weak.lock())
                    screen->sendAction();
            }));
    // The text fills the screen's view, whatever size the sheet gives it, down to the keys while
    // they are up (keyboardWasShown).
    m_textView = UITextView::initWithFrame(view()->bounds());
    m_textView->setFont(UIFont::systemFontOfSize(17));
    m_textView->setTextViewDelegate(this, self<HBRFeedbackComposeViewController>());
    m_textView->setBackgroundColor(UIColor::whiteColor());
    m_textView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_textView);
}

void HBRFeedbackComposeViewController::viewWillAppear(bool animated)
{
    auto center = NSNotificationCenter::defaultCenter();
    Weak<HBRFeedbackComposeViewController> weak = self<HBRFeedbackComposeViewController>();
    // The tests keep a repeated appearance from registering a second observer while the first is
    // still in place.
    if (!m_keyboardShownObserver)
        m_keyboardShownObserver = center->addObserverForName(
            std::string(UIKeyboardDidShowNotification), nullptr, nullptr, [weak](const Ref<NSNotification>& note) {
                if (auto screen = weak.lock())
                    screen->keyboardWasShown(note);
            });
    if (!m_keyboardHiddenObserver)
        m_keyboardHiddenObserver = center->addObserverForName(
            std::string(UIKeyboardWillHideNotification), nullptr, nullptr, [weak](const Ref<NSNotification>& note) {
                if (auto screen = weak.lock())
                    screen->keyboardWillBeHidden(note);
            });
    if (auto manager = m_manager.lock())
        manager->setCurrentFeedbackComposeViewController(self<HBRFeedbackComposeViewController>());
    UIViewController::viewWillAppear(animated);
    auto application = UIApplication::sharedApplication();
    // Remembered before the style is changed below, so that viewWillDisappear can put it back.
    m_statusBarStyle = application->statusBarStyle();
    // Light text over a dark bar, dark text over the default one.
    auto navigation = navigationController();
    auto bar = navigation ? navigation->navigationBar() : nullptr;
    application->setStatusBarStyle(
        bar && bar->barStyle() != UIBarStyleDefault ? UIStatusBarStyleLightContent : UIStatusBarStyleDefault);
    m_textView->setFrame(view()->bounds());
    if (m_text) {
        m_textView->setText(*m_text);
        sendButton()->setEnabled(true);
    } else {
        sendButton()->setEnabled(false);
    }
}

void HBRFeedbackComposeViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    auto manager = m_manager.lock();
    // The form is due when the manager allows asking and either required details are missing or
    // the user was never asked. While it is due the editor does not take the focus, even if the
    // form is blocked after a cancel.
    if (manager && manager->askManualUserDataAvailable()
        && (manager->requireManualUserDataMissing() || !manager->didAskUserData())) {
        if (!m_blockUserDataScreen)
            setUserDataAction();
        return;
    }
    Weak<UITextView> weak = m_textView;
    // The zero delay moves the focus change to a later turn of the run loop, after this callback
    // has returned. The editor is held weakly in case the screen is gone by then.
    performSelectorAfterDelay(
        self<HBRFeedbackComposeViewController>(), "becomeFirstResponder",
        [weak] {
            if (auto textView = weak.lock())
                textView->becomeFirstResponder();
        },
        0);
}

void HBRFeedbackComposeViewController::viewWillDisappear(bool animated)
{
    auto center = NSNotificationCenter::defaultCenter();
    // The loop goes over pointers to the members so that the members themselves are cleared;
    // otherwise the tests in viewWillAppear would prevent registering again.
    for (auto* observer : { &m_keyboardShownObserver, &m_keyboardHiddenObserver }) {
        if (*observer)
            center->removeObserver(*observer);
        *observer = nullptr;
    }
    if (auto manager = m_manager.lock())
        manager->setCurrentFeedbackComposeViewController(nullptr);
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle(m_statusBarStyle));
}

// Works out how much editor height is left above the keyboard. In landscape the keyboard's width
// is taken as its height. On a pad the view is treated as centred in the screen: in portrait, with
// a screen height of 1024, a bar of 44, a view of 620 and a keyboard of 264, the result is 960 -
// 192 - 264 = 504. On other devices the keyboard is simply subtracted from the view's height, so
// 416 and 216 give 200.
float HBRFeedbackComposeViewController::editorHeightForKeyboardFrame(CGRect keyboard) const
{
    auto* self = const_cast<HBRFeedbackComposeViewController*>(this);
    CGRect frame = self->view()->frame();
    float boundsHeight = self->view()->bounds().size.height;
    CGRect screen = UIScreen::mainScreen()->bounds();
    auto navigation = self->navigationController();
    float barHeight = navigation && navigation->navigationBar() ? navigation->navigationBar()->frame().size.height : 0;
    auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    bool portrait
        = orientation == UIInterfaceOrientationPortrait || orientation == UIInterfaceOrientationPortraitUpsideDown;
    if (UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad) {
        if (portrait)
            return (screen.size.height - 20 - barHeight) - ((screen.size.height - 20) - boundsHeight) * 0.5f
                - keyboard.size.height;
        // When the room beside the keyboard is smaller than the view, a fixed margin replaces the
        // centred one. With a screen width of 768, a keyboard width of 352 and a view of 620, the
        // room is 396, so the margin is 30 and, with a bar of 44, the height is 342.
        float margin = screen.size.width - 20 - keyboard.size.width < boundsHeight
            ? 30.0f
            : ((screen.size.width - 20) - boundsHeight) * 0.5f;
        return screen.size.width - barHeight - margin - keyboard.size.width;
    }
    return portrait ? frame.size.height - keyboard.size.height : frame.size.height - keyboard.size.width;
}

void HBRFeedbackComposeViewController::keyboardWasShown(const Ref<NSNotification>& notification)
{
    auto value = notification->userInfo()[UIKeyboardFrameBeginUserInfoKey].objectAs<NSValue>();
    // Without a keyboard frame or an editor the layout is left as it is.
    if (!value || !m_textView)
        return;
    float height = editorHeightForKeyboardFrame(value->CGRectValue());
    m_textView->setFrame(CGRectMake(0, 0, view()->frame().size.width, height));
}

void HBRFeedbackComposeViewController::keyboardWillBeHidden(const Ref<NSNotification>&)
{
    if (m_textView)
        m_textView->setFrame(view()->bounds());
}

// Only the length counts, so a message of spaces alone can be sent.
void HBRFeedbackComposeViewController::textViewDidChange(const Ref<UITextView>& textView)
{
    sendButton()->setEnabled(!textView->text().empty());
}

void HBRFeedbackComposeViewController::sendAction()
{
    // The text is handed over before the dismissal, while the editor is certain to exist.
    if (auto manager = m_manager.lock())
        manager->submitMessageWithText(m_textView->text());
    dismissWithResult(HBRFeedbackComposeOutcomeSubmitted);
}

void HBRFeedbackComposeViewController::dismissAction()
{
    dismissWithResult(HBRFeedbackComposeOutcomeCancelled);
}

void HBRFeedbackComposeViewController::setUserDataAction()
{
    auto form = HBRFeedbackUserDataViewController::initWithStyle(UITableViewStyleGrouped);
    form->setDelegate(this, self<HBRFeedbackComposeViewController>());
    auto manager = m_manager.lock();
    // Without a manager there is no navigation controller to hold the form, so it is dropped and
    // nothing is presented.
    if (!manager)
        return;
    auto navigation = manager->customNavigationControllerWithRootViewControllerPresentationStyle(
        form, UIModalPresentationFormSheet);
    presentViewControllerAnimatedCompletion(navigation, true, nullptr);
}

void HBRFeedbackComposeViewController::userDataUpdateCancelled()
{
    // Set before the form goes away, because this screen then appears again and viewDidAppear
    // would otherwise open the form once more.
    m_blockUserDataScreen = true;
    auto manager = m_manager.lock();
    if (manager && manager->requireManualUserDataMissing()) {
        Weak<HBRFeedbackComposeViewController> weak = self<HBRFeedbackComposeViewController>();
        // Without the required details the compose screen closes as well. It waits for the form's
        // dismissal to complete, since the same call first removes the form presented over this
        // screen and then the screen itself.
        dismissViewControllerAnimatedCompletion(true, [weak] {
            if (auto screen = weak.lock())
                screen->dismissViewControllerAnimatedCompletion(true, nullptr);
        });
        return;
    }
    dismissViewControllerAnimatedCompletion(true, nullptr);
}

void HBRFeedbackComposeViewController::userDataUpdateFinished()
{
    if (auto manager = m_manager.lock())
        manager->saveMessages();
    dismissViewControllerAnimatedCompletion(true, nullptr);
}

// The delegate is asked first with the outcome and then, if it declines, through the call without
// one. A true from either means that it deals with the dismissal; otherwise the screen dismisses
// itself.
void HBRFeedbackComposeViewController::dismissWithResult(HBRFeedbackComposeOutcome outcome)
{
    // Keeps the screen alive to the end of the method, since a delegate may drop the last other
    // reference during its call.
    auto protectedThis = self<HBRFeedbackComposeViewController>();
    if (auto target = m_delegate.get()) {
        if (target->feedbackComposeViewControllerDidFinishWithResult(*this, outcome))
            return;
        if (target->feedbackComposeViewControllerDidFinish(*this))
            return;
    }
    dismissViewControllerAnimatedCompletion(true, nullptr);
}
