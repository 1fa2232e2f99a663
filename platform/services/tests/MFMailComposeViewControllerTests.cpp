/*
 * Checks the mail composer from both sides: what the application gets back when a composition
 * ends, and what the user sees while it is open. Each test presents composers from the fixture's
 * root controller and moves a virtual clock forward, so no real time is waited for. The first test
 * closes its composers through a delegate that dismisses them; the second sets no delegate and
 * dismisses them itself. Both walk a table of cases, and each case must leave the root free for
 * the next presentation.
 */
#include "services/tests/ServicesTestFixture.h"
#include "testing/ScreenProbe.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

// Dismisses the composer it is told about, as screens do, and remembers the result.
class MailScreen : public NSObject, public MFMailComposeViewControllerDelegate {
    VX_OBJECT(MailScreen, NSObject)
public:
    explicit MailScreen(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<MailScreen> init() { return make<MailScreen>(); }
    void mailComposeControllerDidFinishWithResultError(const Ref<MFMailComposeViewController>& composer,
        MFMailComposeResult result, const Ref<NSError>& error) override
    {
        results.push_back(result);
        errors.push_back(error);
        composer->dismissViewControllerAnimatedCompletion(true, nullptr);
    }
    // Filled in step with errors, one entry for each finish, so back() of both describes the
    // latest composition.
    std::vector<MFMailComposeResult> results;
    std::vector<Ref<NSError>> errors;
};

} // namespace

// Adds nothing to ServicesTest, whose TearDown forgets the finished mails and allows sending again
// between tests.
class MFMailComposeViewControllerTest : public ServicesTest { };

TEST_F(MFMailComposeViewControllerTest, ComposerKeepsTheMessageAndReportsTheChosenResult)
{
    struct Case {
        const char* name;
        MFMailComposeResult result;
        // The test passes no error itself, so one is expected only where the composer supplies its
        // own, for the failed result.
        bool error; // the delegate hears an error
    };
    const Case cases[] = {
        { "sent", MFMailComposeResultSent, false },
        { "cancelled", MFMailComposeResultCancelled, false },
        { "saved", MFMailComposeResultSaved, false },
        { "failed", MFMailComposeResultFailed, true },
    };
    // One screen serves all the cases, so its results add up across the loop and can be counted at
    // the end.
    auto screen = MailScreen::init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MFMailComposeViewController::canSendMail());
        auto composer = MFMailComposeViewController::init();
        composer->setMailComposeDelegate(screen.get(), screen);
        composer->setSubject("Support (7.0)");
        composer->setToRecipients({ "support@example.test" });
        composer->setMessageBodyIsHTML("Device: iPad", false);
        composer->setModalPresentationStyle(UIModalPresentationFormSheet);
        m_root->presentViewControllerAnimatedCompletion(composer, true, nullptr);
        // Lets the animated presentation move on before the presented composers are listed.
        m_clock.advance(1);
        ASSERT_THAT(MFMailComposeViewController::presentedComposers(), ElementsAre(composer));
        EXPECT_EQ(composer->subject(), "Support (7.0)");
        EXPECT_THAT(composer->toRecipients(), ElementsAre("support@example.test"));
        EXPECT_FALSE(composer->isBodyHTML());

        EXPECT_TRUE(composer->finishWithResult(c.result));
        // Asks for "sent" whatever the case was, so a second finish that got through would replace
        // the expected last result in three cases and raise the final count in all four.
        EXPECT_FALSE(composer->finishWithResult(MFMailComposeResultSent)) << "finished once";
        m_clock.advance(1);
        // Nothing in the loop dismisses the composer directly; it is gone because MailScreen did
        // so when it was told the result.
        EXPECT_TRUE(MFMailComposeViewController::presentedComposers().empty());
        EXPECT_EQ(screen->results.back(), c.result);
        EXPECT_EQ(screen->errors.back() != nullptr, c.error);
        EXPECT_EQ(MFMailComposeViewController::finishedMails().back().result, c.result);
        EXPECT_EQ(MFMailComposeViewController::finishedMails().back().body, "Device: iPad");
    }
    // Four cases with one notification each; the refused second finishes must not add to this.
    EXPECT_EQ(screen->results.size(), 4u);

    // Comes after the loop because each case asserts that mail can be sent. TearDown restores the
    // default.
    MFMailComposeViewController::setCanSendMailForTesting(false);
    EXPECT_FALSE(MFMailComposeViewController::canSendMail());
}

namespace {

// The label on screen that shows `text` in `view`'s tree, or nullptr.
Ref<UILabel> labelShowing(const Ref<UIView>& view, const std::string& text)
{
    // The whole text must match, and a label outside any window is passed over, since the user
    // could not see it. The view must not be null, because its subviews are read next.
    if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && label->text() == text && label->window())
        return label;
    // Searches depth first in subview order, so the first match wins when several labels show the
    // same text.
    for (const auto& sub : view->subviews()) {
        if (auto found = labelShowing(sub, text))
            return found;
    }
    return nullptr;
}

} // namespace

// The message shows its fields as the user sees them under the bar, each drawn on the screen
// within the sheet: "To:", "Cc/Bcc:" and "Subject:" with their texts, and the body (an HTML body
// as its text, with the attachment's name under it), in the sheet and as a full screen.
TEST_F(MFMailComposeViewControllerTest, TheMessageShowsItsFieldsOnTheScreen)
{
    struct Case {
        const char* name;
        UIModalPresentationStyle style;
        bool html;
    };
    // Style and body kind change together, so two cases cover both values of each without trying
    // every pairing.
    const Case cases[] = {
        { "a form sheet, a text body", UIModalPresentationFormSheet, false },
        { "full screen, an HTML body", UIModalPresentationFullScreen, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto composer = MFMailComposeViewController::init();
        composer->setSubject("Support (7.0)");
        composer->setToRecipients({ "support@example.test", "desk@example.test" });
        composer->setCcRecipients({ "pilot@example.test" });
        // Both forms must read "Device: iPad" once shown, which lets the two cases share one list
        // of expected texts.
        composer->setMessageBodyIsHTML(c.html ? "<p>Device: <b>iPad</b></p>" : std::string("Device: iPad"), c.html);
        composer->addAttachmentDataMimeTypeFileName(Value(std::string("log")), "text/plain", "console.log");
        composer->setModalPresentationStyle(c.style);
        m_root->presentViewControllerAnimatedCompletion(composer, true, nullptr);
        m_clock.advance(1);
        drainAll();

        // Sheet, bar and label frames are all taken in window coordinates, so they can be compared
        // directly.
        CGRect sheet = ScreenProbe::frameInWindow(composer->view());
        CGRect bar = ScreenProbe::frameInWindow(composer->navigationBar());
        ScreenProbe probe;
        // Two recipients are joined with a comma and a space. The Cc/Bcc row shows just the Cc
        // address, as no Bcc is set, and the body's label ends with a blank line and the
        // attachment's file name in brackets.
        const std::string shown[] = { "To:", "support@example.test, desk@example.test", "Cc/Bcc:", "pilot@example.test",
            "Subject:", "Support (7.0)", "Device: iPad\n\n[console.log]" };
        for (const auto& text : shown) {
            SCOPED_TRACE(text);
            auto label = labelShowing(composer->view(), text);
            // Stops the test here, since the checks below need the label's frame.
            ASSERT_TRUE(label) << "the mail does not show it";
            CGRect frame = ScreenProbe::frameInWindow(label);
            EXPECT_TRUE(CGRectContainsRect(sheet, frame)) << "it lies outside the sheet";
            // Y grows downwards, so the label's top edge must be at or below the bar's bottom
            // edge.
            EXPECT_GE(CGRectGetMinY(frame), CGRectGetMaxY(bar)) << "it lies under the bar";
            // A label can be in the tree with a fitting frame and still not be painted, so the
            // drawn output is checked as well.
            EXPECT_TRUE(probe.drawsInside(frame, 20)) << "nothing is drawn where it is";
        }
        // No delegate is set in this test, so finishing does not take the composer down; the
        // explicit dismissal frees the root for the next case.
        composer->finishWithResult(MFMailComposeResultCancelled);
        composer->dismissViewControllerAnimatedCompletion(false, nullptr);
        m_clock.advance(1);
        drainAll();
    }
}
