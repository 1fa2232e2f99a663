/*
 * Presents a mail composer whose single screen shows the message read-only and whose buttons
 * decide how it ends. No mail leaves here: finishWithResult records the message and its result in
 * a process-wide list and tells the delegate. Send calls it directly, while Cancel first opens a
 * sheet to delete or save the draft, and tests can call it with a result of their own. Whichever
 * way comes first wins, because a composer finishes only once.
 */
#include "services/MFMailComposeViewController.h"

#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UIApplication.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIWebViewPage.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <limits>

VX_REGISTER_CLASS(MFMailComposeViewController);

namespace {
// Shared by all composers in the process, like the list below; resetForTesting puts both back.
bool s_canSendMail = true;
std::vector<MFMailComposeViewController::Record> s_finished;
// The error of a failed send that came without one.
constexpr int32_t kSendFailedCode = 1;

constexpr CGFloat kFieldHeight = 44;
constexpr CGFloat kMargin = 15;
constexpr CGFloat kCaptionWidth = 70;

// Puts the separator before each address but the first, so "a" and "b" give "a, b" and an empty
// list gives an empty text.
std::string joined(const std::vector<std::string>& addresses)
{
    std::string text;
    for (const auto& address : addresses)
        text += (text.empty() ? "" : ", ") + address;
    return text;
}

// The message form, as the user sees it under the bar: a line for each field ("To:", "Cc/Bcc:"
// when there are copies, "Subject:"), each with its caption in grey and its text, a hairline
// under each, then the body's text (an HTML body as the text it shows) and the names of the
// attachments. It shows what the composer holds each time it appears.
class MailForm final : public UIViewController {
    VX_OBJECT(MailForm, UIViewController)
public:
    explicit MailForm(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<MailForm> init(const Ref<MFMailComposeViewController>& composer)
    {
        auto form = makeController<MailForm>({}, nullptr);
        form->m_composer = composer;
        return form;
    }
    // Only the body label is made once here. The field lines depend on the message and are rebuilt
    // at each appearance.
    void viewDidLoad() override
    {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::whiteColor());
        m_body = UILabel::initWithFrame(CGRectZero);
        m_body->setNumberOfLines(0);
        m_body->setFont(UIFont::systemFontOfSize(15));
        view()->addSubview(m_body);
    }
    void viewWillAppear(bool animated) override
    {
        UIViewController::viewWillAppear(animated);
        auto composer = m_composer.lock();
        if (!composer)
            return;
        // The lines of the last appearance go first; otherwise each return to the form would stack
        // a second set over them.
        for (const auto& line : m_lines)
            line.removeFromSuperview();
        m_lines.clear();
        addLine("To:", joined(composer->toRecipients()));
        // A copy, because the blind copies are appended to it and the composer's own list must
        // stay as it is.
        std::vector<std::string> copies = composer->ccRecipients();
        copies.insert(copies.end(), composer->bccRecipients().begin(), composer->bccRecipients().end());
        if (!copies.empty())
            addLine("Cc/Bcc:", joined(copies));
        addLine("Subject:", composer->subject());
        std::string body
            = composer->isBodyHTML() ? UIWebViewPage(composer->messageBody()).text() : composer->messageBody();
        // An attachment without a file name is shown by its MIME type, for example "[image/png]",
        // on its own paragraph after the body.
        for (const auto& attachment : composer->attachments())
            body += "\n\n[" + (attachment.fileName.empty() ? attachment.mimeType : attachment.fileName) + "]";
        m_body->setText(body);
        // New lines start with empty frames and become visible only once a layout pass places
        // them.
        view()->setNeedsLayout();
    }
    void viewDidLayoutSubviews() override
    {
        UIViewController::viewDidLayoutSubviews();
        CGFloat y = 0;
        if (auto navigation = navigationController(); navigation && !navigation->isNavigationBarHidden()) {
            auto bar = navigation->navigationBar();
            // The bar's lower edge in this view's coordinates. It is held at 0 or more, since a
            // view that already begins below the bar would otherwise get a negative start.
            y = std::max<CGFloat>(0, CGRectGetMaxY(bar->convertRectToView(bar->bounds(), view())));
        }
        CGFloat width = view()->bounds().size.width;
        // At a width of 320 the caption starts at 15, the text at 85 with a width of 220, and the
        // hairline runs from 15 to the right edge in the row's last half point.
        for (const auto& line : m_lines) {
            line.caption->setFrame(CGRectMake(kMargin, y, kCaptionWidth, kFieldHeight));
            line.text->setFrame(CGRectMake(
                kMargin + kCaptionWidth, y, std::max<CGFloat>(0, width - 2 * kMargin - kCaptionWidth), kFieldHeight));
            line.rule->setFrame(
                CGRectMake(kMargin, y + kFieldHeight - 0.5f, std::max<CGFloat>(0, width - kMargin), 0.5f));
            y += kFieldHeight;
        }
        CGFloat bodyWidth = std::max<CGFloat>(0, width - 2 * kMargin);
        // Asks for the full height the wrapped text would take; the frame below cuts it to the
        // room left. With a height of 480, a bar ending at 64 and three lines, y is 196 and the
        // room 254.
        CGSize fits = m_body->sizeThatFits(CGSizeMake(bodyWidth, std::numeric_limits<CGFloat>::max()));
        CGFloat room = std::max<CGFloat>(0, view()->bounds().size.height - y - 2 * kMargin);
        m_body->setFrame(CGRectMake(kMargin, y + kMargin, bodyWidth, std::min(fits.height, room)));
    }

private:
    struct Line {
        Ref<UILabel> caption, text;
        Ref<UIView> rule;
        void removeFromSuperview() const
        {
            caption->removeFromSuperview();
            text->removeFromSuperview();
            rule->removeFromSuperview();
        }
    };
    void addLine(const std::string& caption, const std::string& text)
    {
        Line line { UILabel::initWithFrame(CGRectZero), UILabel::initWithFrame(CGRectZero),
            UIView::initWithFrame(CGRectZero) };
        line.caption->setText(caption);
        line.caption->setFont(UIFont::systemFontOfSize(15));
        line.caption->setTextColor(UIColor::grayColor());
        line.text->setText(text);
        line.text->setFont(UIFont::systemFontOfSize(15));
        line.rule->setBackgroundColor(UIColor::colorWithWhiteAlpha(0.8f, 1));
        // The labels are converted so that all elements of the list have one type. The loop
        // variable hides the method view(), hence this->view().
        for (const auto& view : { Ref<UIView>(line.caption), Ref<UIView>(line.text), line.rule })
            this->view()->addSubview(view);
        m_lines.push_back(std::move(line));
    }

    // Weak because the composer holds this form in its controller stack; a strong reference back
    // would keep both alive for good.
    Weak<MFMailComposeViewController> m_composer;
    std::vector<Line> m_lines;
    Ref<UILabel> m_body;
};
} // namespace

Ref<MFMailComposeViewController> MFMailComposeViewController::init()
{
    auto composer = makeController<MFMailComposeViewController>({}, nullptr);
    // The message form is the composer's only screen.
    auto form = MailForm::init(composer);
    // The composer owns the form and through it the buttons, so their handlers hold it weakly to
    // avoid a cycle, and do nothing once it is gone.
    Weak<MFMailComposeViewController> weak = composer;
    form->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemCancel, composer, [weak](const Ref<UIBarButtonItem>& cancel) {
            if (auto mail = weak.lock())
                mail->offerDraftChoices(cancel);
        }));
    form->navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithTitleStyleTargetAction(
        "Send", UIBarButtonItemStyleDone, composer, [weak](const Ref<UIBarButtonItem>&) {
            if (auto mail = weak.lock())
                mail->finishWithResult(MFMailComposeResultSent);
        }));
    composer->setViewControllersAnimated({ form }, false);
    return composer;
}

void MFMailComposeViewController::offerDraftChoices(const Ref<UIBarButtonItem>& cancel)
{
    // A composer that has finished offers no more choices.
    if (m_finished)
        return;
    auto sheet = UIActionSheet::initWithTitle("", this, self<NSObject>(), "Cancel", "Delete Draft", { "Save Draft" });
    auto bar = navigationBar();
    sheet->showFromRectInViewAnimated(bar->frameForItem(cancel), bar, true);
}

// The sheet's Cancel button matches neither index, so the message stays open for the user to go on
// with.
void MFMailComposeViewController::actionSheetClickedButtonAtIndex(const Ref<UIActionSheet>& sheet, int32_t index)
{
    if (index == sheet->destructiveButtonIndex())
        finishWithResult(MFMailComposeResultCancelled);
    else if (index == sheet->firstOtherButtonIndex())
        finishWithResult(MFMailComposeResultSaved);
}

bool MFMailComposeViewController::canSendMail()
{
    return s_canSendMail;
}

// Ends the composer once: the first call returns true, later ones return false and neither record
// nor report anything. It does not dismiss the composer.
bool MFMailComposeViewController::finishWithResult(MFMailComposeResult result, const Ref<NSError>& error)
{
    if (m_finished)
        return false;
    // Set before the delegate is called, so a delegate that finishes the composer again gets false
    // and not a second round.
    m_finished = true;
    // Holds the composer until this method returns, even if the delegate lets go of the last other
    // reference.
    auto self_ = self<MFMailComposeViewController>();
    // Recorded before the delegate hears of it, and also when there is no delegate. Of the
    // attachments only the number is kept.
    s_finished.push_back({ m_subject, m_to, m_cc, m_bcc, m_body, m_bodyIsHTML, m_attachments.size(), result });
    Ref<NSError> reported = error;
    // A failure always reaches the delegate with an error, while other results pass on whatever
    // was given, usually null.
    if (result == MFMailComposeResultFailed && !reported)
        reported = NSError::errorWithDomain(MFMailComposeErrorDomain, kSendFailedCode);
    if (auto* d = mailComposeDelegate())
        d->mailComposeControllerDidFinishWithResultError(self_, result, reported);
    return true;
}

std::vector<Ref<MFMailComposeViewController>> MFMailComposeViewController::presentedComposers()
{
    std::vector<Ref<MFMailComposeViewController>> composers;
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    // Follows the chain of presented controllers up from the root, so the composers come out
    // lowest first. Without a key window the list is empty.
    for (; controller; controller = controller->presentedViewController()) {
        if (auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(controller))
            composers.push_back(composer);
    }
    return composers;
}

// Refers to the live list: it grows with each finished composer and is emptied by resetForTesting,
// so copy it to keep a state.
const std::vector<MFMailComposeViewController::Record>& MFMailComposeViewController::finishedMails()
{
    return s_finished;
}

void MFMailComposeViewController::setCanSendMailForTesting(bool canSend)
{
    s_canSendMail = canSend;
}

void MFMailComposeViewController::resetForTesting()
{
    s_canSendMail = true;
    s_finished.clear();
}
