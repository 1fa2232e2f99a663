/*
 * Drives the settings table in two ways: by setting controls and calling the row handler directly,
 * and by synthesised touches on rows, segments, switches and buttons. Changed values are read back
 * from the shared settings manager; rows that open something are judged by the navigation stack,
 * the presented controllers or the visible alert. The fixture shows a fresh settings screen for
 * each test, and settle() finishes the work a tap or selection starts before its result is read.
 * Rows are addressed by number, so moving one in the table means changing the cases here too.
 */
#include "app/view-controllers/settings/KESTSettingsViewController.h"

#include "app/core/KESTServiceEndpoints.h"
#include "app/core/KESTSettingsManager.h"
#include "app/tests/settings/SettingsTestSupport.h"
#include "app/view-controllers/account/KESTAuthMenuView.h"
#include "app/view-controllers/common/KESTWebViewController.h"
#include "app/view-controllers/settings/KESTLegalViewController.h"
#include "app/view-controllers/settings/KESTSettingsCells.h"
#include "foundation/NSLocale.h"
#include "net/NSURL.h"
#include "testing/LogCapture.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "testing/URLStubs.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UIStepper.h"
#include "uikit/UISwitch.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Adds a grouped settings screen inside a navigation controller to the shared fixture. Pushed
// pages show up as the top controller of m_navigation, so tests compare it with m_screen to tell
// whether the settings are in front again.
class SettingsTest : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        // The base goes first, because show() presents on the root controller that it creates.
        SettingsScreenTest::SetUp();
        MFMailComposeViewController::resetForTesting();
        m_screen = KESTSettingsViewController::initWithStyle(UITableViewStyleGrouped);
        m_navigation = show(m_screen);
    }
    void TearDown() override
    {
        MFMailComposeViewController::resetForTesting();
        // Some tests empty the language list or set it to German; putting English back keeps that
        // from reaching the next test. The base teardown runs last, since it settles and resets
        // the application host.
        NSLocale::setPreferredLanguagesForTesting({ "en" });
        SettingsScreenTest::TearDown();
    }
    // Takes the row before the section, the reverse of the order in the case tables below: cell(0,
    // 5) is the first row of the sixth section. The row is scrolled to the middle and laid out
    // first, because a table view returns a cell only for rows that are currently visible.
    Ref<UITableViewCell> cell(int32_t row, int32_t section)
    {
        auto path = NSIndexPath::indexPathForRowInSection(row, section);
        auto table = m_screen->tableView();
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(path, UITableViewScrollPositionMiddle, false);
        table->layoutIfNeeded();
        return table->cellForRowAtIndexPath(path);
    }
    // Calls the delegate method directly, so it works for rows that are off screen and does not
    // show that a finger could reach them; the touch tests cover that.
    void select(int32_t row, int32_t section)
    {
        m_screen->tableViewDidSelectRowAtIndexPath(
            m_screen->tableView(), NSIndexPath::indexPathForRowInSection(row, section));
        settle();
    }
    Ref<KESTSettingsViewController> m_screen;
    Ref<UINavigationController> m_navigation;
};

// Walks a table of rows, sets each control in code, sends its change event, and then checks both
// the stored setting and the number of update notifications. Since each case reads through its own
// getter, a control wired to a neighbour's setting fails on its own row.
TEST_F(SettingsTest, EveryControlWritesItsOwnSetting)
{
    auto settings = KESTSettingsManager::sharedInstance();
    int notes = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "com.kestravon.volantrix.setting.updated", nullptr, nullptr, [&](const Ref<NSNotification>&) { ++notes; });
    struct Case {
        // Section comes first here: { 0, 1, 2, ... } is section 0, row 1, with segment 2 chosen.
        // For a switch the value is 0 for off and 1 for on, which is why the boolean getters are
        // cast to int32_t.
        int32_t section, row;
        int32_t value; // segment index or switch state
        std::function<int32_t()> read;
    } cases[] = {
        { 0, 1, 2, [&] { return settings->mapType(); } },
        { 0, 2, 0, [&] { return int32_t(settings->screenSleep()); } },
        { 1, 0, 0, [&] { return int32_t(settings->showPlaneLabels()); } },
        { 1, 1, 1, [&] { return settings->planeLabelContent(); } },
        { 2, 0, 0, [&] { return int32_t(settings->movePlanes()); } },
        { 2, 1, 0, [&] { return settings->faaData(); } },
        { 2, 2, 0, [&] { return int32_t(settings->showFlightPaths()); } },
        { 2, 3, 1, [&] { return int32_t(settings->followPlane()); } },
        { 2, 4, 0, [&] { return int32_t(settings->showAirports()); } },
        { 2, 5, 3, [&] { return settings->planeColor(); } },
        { 3, 0, 2, [&] { return settings->speedUnit(); } },
        { 3, 1, 1, [&] { return settings->altitudeUnit(); } },
        { 3, 2, 1, [&] { return settings->distanceUnit(); } },
        { 3, 3, 0, [&] { return settings->icaoType(); } },
    };
    int expectedNotes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + "," + std::to_string(c.row));
        auto row = cell(c.row, c.section);
        ASSERT_TRUE(row);
        Ref<UIControl> control;
        // The rows carry their control in one of three places: a segmented cell's own member, a
        // switch cell's own member, or a segmented control set as the accessory view of some other
        // cell. A row with none of these fails at the assertion in the last branch.
        if (auto segmented = std::dynamic_pointer_cast<KESTSettingsSegmentedCell>(row)) {
            segmented->cellSegmentedControl->setSelectedSegmentIndex(c.value);
            control = segmented->cellSegmentedControl;
        } else if (auto switchCell = std::dynamic_pointer_cast<KESTSettingsSwitchCell>(row)) {
            switchCell->cellSwitch->setOn(c.value != 0);
            control = switchCell->cellSwitch;
        } else {
            auto segmented = std::dynamic_pointer_cast<UISegmentedControl>(row->accessoryView());
            ASSERT_TRUE(segmented);
            segmented->setSelectedSegmentIndex(c.value);
            control = segmented;
        }
        // The assignments above change only what the control shows; the setting is written by the
        // action bound to this event.
        control->sendActionsForControlEvents(UIControlEventValueChanged);
        EXPECT_EQ(c.read(), c.value);
        // gtest evaluates each argument once, so the expected count rises by one per row: after
        // the third case exactly three notifications must have arrived. A control that wrote
        // twice, or also wrote another setting, would put the count ahead.
        EXPECT_EQ(notes, ++expectedNotes) << "one write per change";
        // Shown again (after scrolling away and back) the control reads the stored value.
        cell(0, 5);
        auto again = cell(c.row, c.section);
        if (auto switchCell = std::dynamic_pointer_cast<KESTSettingsSwitchCell>(again)) {
            EXPECT_EQ(switchCell->cellSwitch->isOn(), c.value != 0);
        }
    }
    // The observer's block refers to the local counter, so it must not outlive this test.
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

// Compares two rows that use the same cell class. The provider row is disabled, stays on segment 0
// and carries the view tagged 50; the row below must have an enabled control and no such view, so
// neither trait may follow a cell when the table reuses it.
TEST_F(SettingsTest, MapProviderIsFixedAndBadgedOnItsOwnRow)
{
    auto provider = std::dynamic_pointer_cast<KESTSettingsSegmentedCell>(cell(0, 0));
    ASSERT_TRUE(provider);
    EXPECT_FALSE(provider->cellSegmentedControl->isEnabled());
    EXPECT_EQ(provider->cellSegmentedControl->selectedSegmentIndex(), 0);
    EXPECT_TRUE(provider->contentView()->viewWithTag(50));
    auto style = std::dynamic_pointer_cast<KESTSettingsSegmentedCell>(cell(1, 0));
    EXPECT_TRUE(style->cellSegmentedControl->isEnabled());
    EXPECT_FALSE(style->contentView()->viewWithTag(50));
    EXPECT_EQ(m_screen->numberOfSectionsInTableView(m_screen->tableView()), 6);
}

TEST_F(SettingsTest, ARRangeStepperUpdatesItsDescriptionAtOnce)
{
    auto row = std::dynamic_pointer_cast<KESTStepperCell>(cell(0, 4));
    ASSERT_TRUE(row);
    // 4 is also the stepper's maximum, checked at the end, so this tries the top of the range.
    row->cellStepper->setValue(4);
    row->cellStepper->sendActionsForControlEvents(UIControlEventValueChanged);
    settle();
    EXPECT_EQ(KESTSettingsManager::sharedInstance()->arRange(), 4);
    // The cell is fetched again rather than reused from above, because the table may have replaced
    // it while updating the description.
    auto reloaded = std::dynamic_pointer_cast<KESTStepperCell>(cell(0, 4));
    EXPECT_EQ(reloaded->descriptionLabel->text(), KESTSettingsManager::sharedInstance()->realARRangeString());
    EXPECT_EQ(reloaded->cellStepper->maximumValue(), 4);
}

TEST_F(SettingsTest, SupportMailNeedsAnAccountAndIsLoggedEitherWay)
{
    // Without a mail account the row must show an alert instead of the composer. The second pass
    // turns mail on, and the event count of 2 shows that both attempts were logged, including the
    // one that failed.
    MFMailComposeViewController::setCanSendMailForTesting(false);
    select(0, 5);
    EXPECT_EQ(alertText(), "Error: Your device doesn't have a mail account setup");
    UIAlertView::resetForTesting();
    MFMailComposeViewController::setCanSendMailForTesting(true);
    // With no preferred language the body has to print (null) for the language and still give the
    // region locale, as in "Locale:(null)/en_US".
    NSLocale::setPreferredLanguagesForTesting({});
    select(0, 5);
    EXPECT_EQ(KESTAnalyticsManager::sharedInstance()->eventCount("Email Support"), 2u);
    auto mail = std::dynamic_pointer_cast<MFMailComposeViewController>(m_navigation->presentedViewController());
    ASSERT_TRUE(mail);
    // rfind with position 0 can match only at the very start, so a result of 0 means the subject
    // begins with this text, whatever follows the bracket.
    EXPECT_EQ(mail->subject().rfind("Volantrix HD In App Support (", 0), 0u);
    EXPECT_EQ(mail->toRecipients(), std::vector<std::string> { "support@kestravon.com" });
    EXPECT_FALSE(mail->isBodyHTML());
    EXPECT_NE(
        mail->messageBody().find("question:\n\n\n\n\n\n\n\n\n\n\n\nDevice: iPad\niOS Version:"), std::string::npos)
        << mail->messageBody();
    EXPECT_NE(mail->messageBody().find("\nLocale:(null)/en_US\nToken:(null)"), std::string::npos);
    LogCapture log;
    // Ends the composer directly with a result, so that only the screen's handling of it is
    // tested; the next test reaches the same results through the buttons.
    mail->finishWithResult(MFMailComposeResultSent);
    EXPECT_TRUE(log.contains("Mail send: the email message is queued in the outbox. It is ready to send."));
}

// With a mail account, a tap on "Contact Support" opens the support mail over the settings; the
// mail's own buttons send it, keep it as a draft or throw it away, each closing the mail with the
// settings below as they were; a tap beside the draft's choices leaves the mail up to go on.
TEST_F(SettingsTest, SupportMailIsSentSavedOrDeletedByTouch)
{
    struct Case {
        const char* name;
        std::vector<std::string> taps; // the buttons tapped, in order; "" taps beside the choices
        std::optional<MFMailComposeResult> result; // nothing: the mail stays up
        const char* logged;
    };
    // Cancel alone does not finish the mail: it opens a sheet of choices, so the draft cases need
    // two taps. The last case taps beside that sheet, which must close the sheet and keep the
    // mail.
    const Case cases[] = {
        { "sent", { "Send" }, MFMailComposeResultSent,
            "Mail send: the email message is queued in the outbox. It is ready to send." },
        { "saved", { "Cancel", "Save Draft" }, MFMailComposeResultSaved,
            "Mail saved: you saved the email message in the drafts folder." },
        { "deleted", { "Cancel", "Delete Draft" }, MFMailComposeResultCancelled,
            "Mail cancelled: you cancelled the operation and no email message was queued." },
        { "back to the mail", { "Cancel", "" }, std::nullopt, "" },
    };
    auto table = m_screen->tableView();
    auto supportRow = NSIndexPath::indexPathForRowInSection(0, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record of finished mails between cases, so that the count of exactly one
        // below belongs to this case alone.
        MFMailComposeViewController::resetForTesting();
        ASSERT_TRUE(TouchSynthesis::scrollRowIntoReach(table, supportRow));
        ASSERT_TRUE(TouchSynthesis::tapRow(table, supportRow)) << "the support row is out of reach";
        settle();
        auto composers = MFMailComposeViewController::presentedComposers();
        ASSERT_EQ(composers.size(), 1u) << "a tap on the row opened no mail";
        auto mail = composers.front();
        EXPECT_EQ(mail->toRecipients(), std::vector<std::string> { "support@kestravon.com" });
        LogCapture log;
        for (const auto& title : c.taps) {
            SCOPED_TRACE(title);
            // Read again before each tap, because the tap before it may have opened a sheet. In
            // the "saved" case no sheet is up for "Cancel", so the button is looked for in the
            // mail; one is up for "Save Draft", so it is looked for there.
            auto sheets = UIActionSheet::visibleActionSheets();
            if (title.empty()) {
                ASSERT_EQ(sheets.size(), 1u);
                CGRect panel = sheets.back()->convertRectToView(sheets.back()->bounds(), nullptr);
                // The panel is in window coordinates, and 60 points below its lower edge lies
                // outside it: a panel ending at y = 500 is tapped at y = 560.
                TouchSynthesis::tap(CGPointMake(CGRectGetMidX(panel), CGRectGetMaxY(panel) + 60));
            } else {
                Ref<UIView> where = sheets.empty() ? mail->view() : Ref<UIView>(sheets.back());
                auto button = TouchSynthesis::buttonTitled(where, title);
                ASSERT_TRUE(button) << "the mail shows no \"" << title << "\"";
                EXPECT_TRUE(TouchSynthesis::tapInReach(button)) << "\"" << title << "\" is out of reach";
            }
            settle();
        }
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
        // The case without a result needs one more step: the mail must still be open and usable,
        // and sending it now brings it to the same finished state as the others. That is why the
        // result check below falls back to "sent" when the case names none.
        if (!c.result) {
            EXPECT_FALSE(mail->isFinished());
            EXPECT_EQ(MFMailComposeViewController::presentedComposers().size(), 1u) << "the mail went";
            // It is still worked by touch: "Send" sends it.
            EXPECT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(mail->view(), "Send")));
            settle();
        }
        EXPECT_TRUE(mail->isFinished());
        ASSERT_EQ(MFMailComposeViewController::finishedMails().size(), 1u);
        EXPECT_EQ(
            MFMailComposeViewController::finishedMails().back().result, c.result.value_or(MFMailComposeResultSent));
        // An empty text means that the case expects no particular log line, so the check is
        // skipped.
        if (c.logged[0]) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        EXPECT_TRUE(MFMailComposeViewController::presentedComposers().empty()) << "the mail stays up";
        EXPECT_EQ(m_navigation->topViewController(), m_screen);
        // Being the top controller is not enough: something left lying over the table would still
        // catch the touches, so the row itself has to be reachable again.
        EXPECT_TRUE(TouchSynthesis::pointInReach(table->cellForRowAtIndexPath(supportRow)))
            << "the settings are not back in reach";
    }
}

TEST_F(SettingsTest, HelpAccountAndLegalRows)
{
    URLStubs stubs;
    auto spec = URLStubSpec::htmlPage(KESTServiceEndpoints::productSiteBaseURL() + "apphelp/",
        "<p><b>Help</b></p><p>Only planes with a recent position report are shown.</p>");
    // The requested address goes on after "apphelp/" with a page name and a language, so the stub
    // has to match by prefix. It must be in place before the row is selected, as that starts the
    // load.
    spec.matchPrefix = true;
    auto helpPage = stubs.add(spec);
    NSLocale::setPreferredLanguagesForTesting({ "de" });
    select(1, 5);
    auto web = std::dynamic_pointer_cast<KESTWebViewController>(m_navigation->topViewController());
    ASSERT_TRUE(web);
    EXPECT_NE(web->loadURL()->absoluteString().find("apphelp/faqv7.php?lang=de"), std::string::npos);
    EXPECT_EQ(KESTAnalyticsManager::sharedInstance()->eventCount("View Help"), 1u);
    // The help page the service sent is on screen.
    EXPECT_EQ(helpPage->requestCount(), 1u);
    // Lets the loaded page finish its layout and drawing before the screen is probed.
    UIApplicationHost::runUntilIdle();
    ScreenProbe probe;
    CGRect page = ScreenProbe::frameInWindow(web->webView());
    // Some ink anywhere in the page would also be found if the text began too high or too low, so
    // the narrow strip checked next settles where it starts.
    EXPECT_TRUE(probe.drawsInside(page));
    // Its first line lies right below the bar, not under it.
    CGFloat barBottom = CGRectGetMaxY(ScreenProbe::frameInWindow(m_navigation->navigationBar()));
    EXPECT_TRUE(probe.drawsInside(CGRectMake(page.origin.x, barBottom, page.size.width, 24)));
    m_navigation->popViewControllerAnimated(false);
    NSLocale::setPreferredLanguagesForTesting({});
    // With an empty language list the address must fall back to English instead of carrying an
    // empty language.
    EXPECT_NE(KESTSettingsViewController::helpURL().find("lang=en"), std::string::npos);

    select(3, 5);
    auto legal = std::dynamic_pointer_cast<KESTLegalViewController>(m_navigation->topViewController());
    ASSERT_TRUE(legal);
    // The legal page's first notice, too, lies right below the bar, not a bar's height further down.
    UIApplicationHost::runUntilIdle();
    CGRect legalPage = ScreenProbe::frameInWindow(legal->webView);
    // The strip is 24 points high and starts at the bar's lower edge. Text hidden under the bar,
    // or pushed down by the bar's height a second time, would leave it blank.
    EXPECT_TRUE(ScreenProbe().drawsInside(CGRectMake(legalPage.origin.x, barBottom, legalPage.size.width, 24)));
    m_navigation->popViewControllerAnimated(false);
    settle();
    select(2, 5);
    // The account menu is presented, not pushed, and the presentation may be recorded on the
    // screen or on the navigation controller around it, so both are asked.
    auto presented = m_screen->presentedViewController() ? m_screen->presentedViewController()
                                                         : m_navigation->presentedViewController();
    auto account = std::dynamic_pointer_cast<UINavigationController>(presented);
    ASSERT_TRUE(account);
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTAuthMenuView>(account->topViewController()));
}

// Every control worked by a finger, the rows below the first screen brought up by dragging the
// table: a tap on a segment selects it and writes it, a tap on a switch turns it over and writes
// it, a tap on the stepper's right half raises the AR range and its row says so at once; the help
// rows open their pages, left again by the bar's back button, "Kestravon Account" opens the
// account menu, put away by its "Close", and "Contact Support" without a mail account shows the
// error, taken away by its button.
TEST_F(SettingsTest, EveryControlAndRowIsWorkedByTouch)
{
    auto settings = KESTSettingsManager::sharedInstance();
    auto table = m_screen->tableView();
    // Returns null when the row cannot be dragged into reach, which the callers assert on. Like
    // cell(), it takes the row before the section.
    auto shown = [&](int32_t row, int32_t section) -> Ref<UITableViewCell> {
        auto path = NSIndexPath::indexPathForRowInSection(row, section);
        if (!TouchSynthesis::scrollRowIntoReach(table, path))
            return nullptr;
        return table->cellForRowAtIndexPath(path);
    };
    // A span holds a segment's start and its width, so the tap lands in the middle: a segment
    // starting at 100 and 50 wide is tapped at x = 125, halfway down the control.
    auto tapSegment = [&](const Ref<UISegmentedControl>& control, int32_t segment) {
        auto span = control->segmentSpans().at(size_t(segment));
        return TouchSynthesis::tapInReach(
            control, CGPointMake(span.first + span.second / 2, control->bounds().size.height / 2));
    };

    struct Case {
        int32_t section, row;
        // A switch has no target value here, because a tap can only turn it over; the expected
        // value is worked out from the one read just before the tap.
        int32_t segment; // the segment tapped; -1 for a switch, which turns over
        std::function<int32_t()> read;
    } cases[] = {
        { 0, 1, 2, [&] { return settings->mapType(); } },
        { 0, 2, -1, [&] { return int32_t(settings->screenSleep()); } },
        { 1, 0, 0, [&] { return int32_t(settings->showPlaneLabels()); } },
        { 1, 1, 1, [&] { return settings->planeLabelContent(); } },
        { 2, 0, -1, [&] { return int32_t(settings->movePlanes()); } },
        { 2, 1, -1, [&] { return int32_t(settings->faaData() != 0); } },
        { 2, 2, -1, [&] { return int32_t(settings->showFlightPaths()); } },
        { 2, 3, -1, [&] { return int32_t(settings->followPlane()); } },
        { 2, 4, -1, [&] { return int32_t(settings->showAirports()); } },
        { 2, 5, 3, [&] { return settings->planeColor(); } },
        { 3, 0, 2, [&] { return settings->speedUnit(); } },
        { 3, 1, 1, [&] { return settings->altitudeUnit(); } },
        { 3, 2, 1, [&] { return settings->distanceUnit(); } },
        { 3, 3, 0, [&] { return settings->icaoType(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + "," + std::to_string(c.row));
        auto row = shown(c.row, c.section);
        ASSERT_TRUE(row) << "the row cannot be brought into reach";
        if (c.segment < 0) {
            auto switchCell = std::dynamic_pointer_cast<KESTSettingsSwitchCell>(row);
            ASSERT_TRUE(switchCell);
            int32_t before = c.read();
            EXPECT_TRUE(TouchSynthesis::tapInReach(switchCell->cellSwitch)) << "the switch is out of reach";
            settle();
            // Turning over maps 0 to 1 and 1 to 0, whatever the setting was at the start. The
            // switch on screen must agree with the stored value.
            EXPECT_EQ(c.read(), 1 - before);
            EXPECT_EQ(int32_t(switchCell->cellSwitch->isOn()), 1 - before);
            continue;
        }
        auto segmentedCell = std::dynamic_pointer_cast<KESTSettingsSegmentedCell>(row);
        auto control = segmentedCell ? segmentedCell->cellSegmentedControl
                                     : std::dynamic_pointer_cast<UISegmentedControl>(row->accessoryView());
        ASSERT_TRUE(control);
        EXPECT_TRUE(tapSegment(control, c.segment)) << "the segment is out of reach";
        settle();
        EXPECT_EQ(c.read(), c.segment);
        EXPECT_EQ(control->selectedSegmentIndex(), c.segment);
    }

    // The map provider cannot be changed: a tap on "Google" leaves "Apple".
    auto provider = std::dynamic_pointer_cast<KESTSettingsSegmentedCell>(shown(0, 0));
    ASSERT_TRUE(provider);
    // Whether the tap landed is not asserted, since the control is disabled; what counts is that
    // the stored provider stays 0.
    tapSegment(provider->cellSegmentedControl, 1);
    settle();
    EXPECT_EQ(settings->mapProvider(), 0);

    auto stepper = std::dynamic_pointer_cast<KESTStepperCell>(shown(0, 4));
    ASSERT_TRUE(stepper);
    int32_t range = settings->arRange();
    // At 4, the stepper's maximum, a tap on plus could not raise the range, and the check for
    // range + 1 would mean nothing.
    ASSERT_LT(range, 4);
    CGRect bounds = stepper->cellStepper->bounds();
    EXPECT_TRUE(
        TouchSynthesis::tapInReach(stepper->cellStepper, CGPointMake(bounds.size.width * 0.75, bounds.size.height / 2)))
        << "the stepper's plus is out of reach";
    settle();
    EXPECT_EQ(settings->arRange(), range + 1);
    auto reloaded = std::dynamic_pointer_cast<KESTStepperCell>(shown(0, 4));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->descriptionLabel->text(), settings->realARRangeString());

    URLStubs stubs;
    auto spec = URLStubSpec::htmlPage(KESTServiceEndpoints::productSiteBaseURL() + "apphelp/", "<p>Help</p>");
    spec.matchPrefix = true;
    stubs.add(spec);
    // Pairs each row of section 5 that pushes a page with a test for the page's class. Each round
    // has to go back to the settings, or the next row would be covered by the page.
    const struct {
        int32_t row;
        std::function<bool(const Ref<UIViewController>&)> opened;
    } pages[] = {
        { 1, [](auto& c) { return bool(std::dynamic_pointer_cast<KESTWebViewController>(c)); } },
        { 3, [](auto& c) { return bool(std::dynamic_pointer_cast<KESTLegalViewController>(c)); } },
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.row);
        ASSERT_TRUE(shown(page.row, 5));
        EXPECT_TRUE(TouchSynthesis::tapRow(table, NSIndexPath::indexPathForRowInSection(page.row, 5)));
        settle();
        EXPECT_TRUE(page.opened(m_navigation->topViewController()));
        EXPECT_TRUE(TouchSynthesis::tapInReach(m_navigation->navigationBar()->backButton()))
            << "the back button is out of reach";
        settle();
        EXPECT_EQ(m_navigation->topViewController(), m_screen);
    }

    // "Kestravon Account" opens the account menu over the settings; its "Close" puts it away.
    ASSERT_TRUE(shown(2, 5));
    EXPECT_TRUE(TouchSynthesis::tapRow(table, NSIndexPath::indexPathForRowInSection(2, 5)));
    settle();
    // Looked up on both controllers, as in the test above; after "Close" neither may still be
    // presenting anything.
    auto presented = m_screen->presentedViewController() ? m_screen->presentedViewController()
                                                         : m_navigation->presentedViewController();
    auto account = std::dynamic_pointer_cast<UINavigationController>(presented);
    ASSERT_TRUE(account) << "the account row opened nothing";
    auto menu = std::dynamic_pointer_cast<KESTAuthMenuView>(account->topViewController());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(TouchSynthesis::tapBarItem(account->navigationBar(), menu->navigationItem()->leftBarButtonItem()))
        << "the account menu's Close is out of reach";
    settle();
    EXPECT_FALSE(m_screen->presentedViewController());
    EXPECT_FALSE(m_navigation->presentedViewController());
    EXPECT_EQ(m_navigation->topViewController(), m_screen);

    MFMailComposeViewController::setCanSendMailForTesting(false);
    ASSERT_TRUE(shown(0, 5));
    EXPECT_TRUE(TouchSynthesis::tapRow(table, NSIndexPath::indexPathForRowInSection(0, 5)));
    settle();
    EXPECT_EQ(alertText(), "Error: Your device doesn't have a mail account setup");
    auto alerts = UIAlertView::visibleAlerts();
    // Exactly one alert may be up, so the button found next belongs to the error just checked.
    ASSERT_EQ(alerts.size(), 1u);
    auto ok = TouchSynthesis::buttonTitled(alerts.front(), "OK");
    EXPECT_TRUE(TouchSynthesis::tapInReach(ok)) << "the alert's OK is out of reach";
    settle();
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

} // namespace
