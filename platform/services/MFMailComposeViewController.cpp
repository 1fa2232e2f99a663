#include "services/MFMailComposeViewController.h"

#include "uikit/UIApplication.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIWindow.h"

VX_REGISTER_CLASS(MFMailComposeViewController);

namespace {
bool s_canSendMail = true;
std::vector<MFMailComposeViewController::Record> s_finished;
// The error of a failed send that came without one.
constexpr int32_t kSendFailedCode = 1;
} // namespace

Ref<MFMailComposeViewController> MFMailComposeViewController::init()
{
    auto composer = makeController<MFMailComposeViewController>({}, nullptr);
    // The message form is the composer's only screen.
    auto form = UIViewController::init();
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
    if (m_finished)
        return;
    auto sheet = UIActionSheet::initWithTitle("", this, self<NSObject>(), "Cancel", "Delete Draft", { "Save Draft" });
    auto bar = navigationBar();
    sheet->showFromRectInViewAnimated(bar->frameForItem(cancel), bar, true);
}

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

bool MFMailComposeViewController::finishWithResult(MFMailComposeResult result, const Ref<NSError>& error)
{
    if (m_finished)
        return false;
    m_finished = true;
    auto self_ = self<MFMailComposeViewController>();
    s_finished.push_back({ m_subject, m_to, m_cc, m_bcc, m_body, m_bodyIsHTML, m_attachments.size(), result });
    Ref<NSError> reported = error;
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
    for (; controller; controller = controller->presentedViewController()) {
        if (auto composer = std::dynamic_pointer_cast<MFMailComposeViewController>(controller))
            composers.push_back(composer);
    }
    return composers;
}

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
