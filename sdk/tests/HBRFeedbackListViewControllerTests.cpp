/*
 * Exercises the feedback thread screen against a stubbed service: its sections, links, deletion
 * and refresh, and the compose and user-data screens it opens. The fixture shows a window whose
 * root controller the manager presents the list over. A typical test seeds the thread with
 * sendAndReceive, fetches the screen with presentedList and then either calls the list's delegate
 * methods directly or works it by synthesised touches and keys. The messages and the user's data
 * live in the manager, where results are read back. Steps that animate or wait for the service
 * need a drainAll or an advance before their outcome is checked.
 */
#include "sdk/HBRFeedbackComposeViewController.h"
#include "sdk/HBRFeedbackListViewCell.h"
#include "sdk/HBRFeedbackListViewController.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRFeedbackMessage.h"
#include "sdk/HBRFeedbackUserDataViewController.h"
#include "sdk/tests/HarborTestSupport.h"

#include "foundation/NSString.h"
#include "graphics/UIFont.h"
#include "net/NSURL.h"
#include "testing/TableRowDeletion.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UIRefreshControl.h"
#include "uikit/UIScreen.h"
#include "uikit/UITextField.h"
#include "uikit/UITextView.h"
#include "uikit/UIWindow.h"

#include <cmath>

namespace {

// Sending and fetching both go to this address. The stubs match it as a prefix, so a longer
// address that begins with it is answered too.
const std::string kFeedbackURL = std::string(kTestServerURL) + "api/2/apps/" + kTestBetaIdentifier + "/feedback";

// Gives each test a key window with a plain root controller and a manager pointed at the test
// server. The window has to be visible and have a root, since presentedList finds the list as the
// screen which that root presents.
class HBRFeedbackListViewControllerTest : public HarborTest {
protected:
    void SetUp() override
    {
        HarborTest::SetUp();
        // The screen's size, so that touches reach the screens shown in it.
        m_window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
        m_root = UIViewController::init();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        // The name and address requirements stay as configuredManager leaves them; a test that
        // wants no form in its way turns them off before it opens a screen.
        m_manager = configuredManager()->feedbackManager();
        m_manager->setServerURL(kTestServerURL);
    }

    void TearDown() override
    {
        // The fixture lets go of the window, its root and the manager before the base class tears
        // down, so that none of them is still held from here while that runs.
        m_window = nullptr;
        m_root = nullptr;
        m_manager = nullptr;
        HarborTest::TearDown();
    }

    // Sends one message of the user; the service answers with the given messages of the
    // developer.
    void sendAndReceive(URLStubs& stubs, const std::string& developerMessages)
    {
        // The argument is spliced unchanged into a JSON array, so it has to be a comma-separated
        // list of objects. An empty string gives an empty array and leaves "Hello" as the one
        // message; a single object makes the count two.
        URLStubSpec spec;
        spec.url = kFeedbackURL;
        spec.matchPrefix = true;
        spec.body = R"({"status":"success","token":"abc","feedback":{"messages":[)" + developerMessages + "]}}";
        // The stub set belongs to the caller, so the stub outlives this helper and can answer
        // requests that the screens make later. It has to be in place before the message is
        // submitted.
        stubs.add(spec);
        m_manager->submitMessageWithText("Hello");
        drainAll();
        // The alert announcing the developer's answer is not what these tests look at.
        for (const auto& alert : UIAlertView::visibleAlerts())
            alert->tapButtonAtIndex(alert->cancelButtonIndex());
        // The dismissed alerts get time to leave. Tests that go on to expect exactly one visible
        // alert would otherwise count this one as well.
        advance(1.0);
    }

    // Unwraps the list from the navigation controller that the root presents, after a second for
    // the presentation to finish. If nothing is presented, or another kind of screen is on top,
    // the result is nullptr, which callers stop at with ASSERT_TRUE.
    Ref<HBRFeedbackListViewController> presentedList()
    {
        m_manager->showFeedbackListView();
        advance(1.0);
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(m_root->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<HBRFeedbackListViewController>(navigation->topViewController())
                          : nullptr;
    }

    // Asks the list itself for the cell, as the table would, so the text can be read without the
    // table having laid out its rows. A missing cell gives an empty string, which fails the
    // comparison instead of crashing.
    std::string buttonText(const Ref<HBRFeedbackListViewController>& list, int32_t section)
    {
        auto cell = list->tableViewCellForRowAtIndexPath(
            list->tableView(), NSIndexPath::indexPathForRowInSection(0, section));
        return cell ? cell->textLabel()->text() : std::string();
    }

    Ref<UIWindow> m_window;
    Ref<UIViewController> m_root;
    Ref<HBRFeedbackManager> m_manager;
};

TEST_F(HBRFeedbackListViewControllerTest, SectionsFollowTheMessagesAndTheUserData)
{
    auto list = HBRFeedbackListViewController::initWithStyleModal(UITableViewStyleGrouped, true);
    list->view();
    auto table = list->tableView();
    // An empty thread still has two sections: the write button's at 0 and the messages' at 1,
    // which has no rows. A section number of -1 says that the section is not there at present.
    EXPECT_EQ(list->numberOfSectionsInTableView(table), 2);
    EXPECT_EQ(list->deleteButtonSection(), -1);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(table, 1), 0);
    EXPECT_EQ(buttonText(list, 0), HBRLocalizedString(std::string("HarborFeedbackListButonWriteFeedback")));
    // The table asks the screen for its header, whose text tells of the last check.
    table->reloadData();
    EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 30);
    auto header = list->tableViewViewForHeaderInSection(table, 0);
    ASSERT_EQ(header->subviews().size(), 1u);
    auto headerLabel = std::dynamic_pointer_cast<UILabel>(header->subviews()[0]);
    ASSERT_TRUE(headerLabel);
    // Nothing has been fetched yet, so the format is filled with the text for "never updated" in
    // place of a date.
    EXPECT_EQ(headerLabel->text(),
        NSString::stringWithFormat(HBRLocalizedString(std::string("HarborFeedbackListLastUpdated")),
            HBRLocalizedString(std::string("HarborFeedbackListNeverUpdated"))));

    URLStubs stubs;
    sendAndReceive(stubs, R"({"id":7,"text":"Thanks!","created_at":"2014-01-01T10:00:00Z","name":"Dev"})");
    // The two are "Hello" and the developer's answer. Having messages brings in the delete section
    // at 2 and turns the write button's title into the one for a response, while the user-data
    // section stays out until the user has been asked.
    ASSERT_EQ(m_manager->numberOfMessages(), 2u);
    EXPECT_EQ(list->numberOfSectionsInTableView(table), 3);
    EXPECT_EQ(list->userButtonSection(), -1);
    EXPECT_EQ(list->deleteButtonSection(), 2);
    EXPECT_EQ(buttonText(list, 0), HBRLocalizedString(std::string("HarborFeedbackListButonWriteResponse")));

    // The user-data section comes in at 2, ahead of the delete section, which moves from 2 to 3. A
    // section number kept from before such a change would point at the wrong button, so it has to
    // be asked for each time.
    m_manager->updateDidAskUserData();
    EXPECT_EQ(list->numberOfSectionsInTableView(table), 4);
    EXPECT_EQ(list->userButtonSection(), 2);
    EXPECT_EQ(list->deleteButtonSection(), 3);
    EXPECT_EQ(buttonText(list, 3), HBRLocalizedString(std::string("HarborFeedbackListButonDeleteAllMessages")));

    // Each case pairs two requirement levels and two stored values with the title they lead to. In
    // these cases a name level above 0 makes the title speak of the name, and 0 turns it to the
    // address. A stored value is shown after its label; without one, level 2 shows a dash and
    // level 1 offers to set it.
    const struct {
        int32_t name, email;
        std::optional<std::string> userName, userEmail;
        std::string expected;
    } cases[] = {
        { 2, 1, std::nullopt, std::nullopt, "Name: -" },
        { 1, 1, std::string("Pat"), std::nullopt, "Name: Pat" },
        { 0, 2, std::nullopt, std::string("pat@example.com"), "E-Mail: pat@example.com" },
        { 1, 1, std::nullopt, std::nullopt, "Set User Name" },
        { 0, 1, std::nullopt, std::nullopt, "Set User E-Mail" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        m_manager->setRequireUserName(c.name);
        m_manager->setRequireUserEmail(c.email);
        // The empty values are set as well, so nothing carries over between cases: the "Pat" of
        // the second is gone by the fourth, which expects no name.
        m_manager->setUserName(c.userName);
        m_manager->setUserEmail(c.userEmail);
        EXPECT_EQ(list->userDataButtonTitle(), c.expected);
    }
}

TEST_F(HBRFeedbackListViewControllerTest, MessageRowsAreOneLineOfTextPlusTheirMargins)
{
    auto message = HBRFeedbackMessage::init();
    message->text = std::string("Short message");
    // A row is one line of 15-point text, rounded up, plus 38 points. The bounds leave one point
    // of play, so the exact rounding of the measured text does not matter.
    CGFloat line = std::ceil(UIFont::systemFontOfSize(15)->lineHeight());
    float height = HBRFeedbackListViewCell::heightForRowWithMessageTableViewWidth(message, 320);
    EXPECT_GE(height, line + 38);
    EXPECT_LE(height, line + 39);
    // 200 letters without a space offer no word to break at, yet they have to wrap within a width
    // of 320, so the row must be taller than two lines and the margins.
    message->text = std::string(200, 'w');
    EXPECT_GT(HBRFeedbackListViewCell::heightForRowWithMessageTableViewWidth(message, 320), 2 * line + 38);

    // The cell shows its message with the status line and colours of its kind.
    auto cell = HBRFeedbackListViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "MessageCell");
    cell->setFrame(CGRectMake(0, 0, 320, 80));
    message->text = std::string("Mine");
    // The user's own message is set to the right, and while it is pending the title label says so.
    // The text begins at 25, below that title.
    message->userMessage = true;
    message->status = HBRFeedbackMessageStatusPending;
    cell->setMessage(message);
    // The cell is in no table that would lay it out, so the pass is forced before the label's
    // frame is read.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->labelTitle()->text(), HBRLocalizedString(std::string("Pending")));
    EXPECT_EQ(cell->labelText()->textAlignment(), NSTextAlignmentRight);
    EXPECT_EQ(cell->labelText()->text(), "Mine");
    EXPECT_EQ(cell->labelText()->frame().origin.y, 25);
}

TEST_F(HBRFeedbackListViewControllerTest, LinkInAMessageCanBeOpenedOrCopied)
{
    URLStubs stubs;
    sendAndReceive(stubs, R"({"id":7,"text":"See https://air.example/help","created_at":"2014-01-01T10:00:00Z"})");
    auto list = presentedList();
    ASSERT_TRUE(list);
    EXPECT_EQ(m_manager->currentFeedbackListViewController(), list);
    // The developer's message is a row whose label found the link.
    Ref<HBRFeedbackListViewCell> linked;
    for (int32_t row = 0; row < list->tableViewNumberOfRowsInSection(list->tableView(), 1); ++row) {
        auto cell = std::dynamic_pointer_cast<HBRFeedbackListViewCell>(
            list->tableViewCellForRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(row, 1)));
        ASSERT_TRUE(cell);
        cell->layoutIfNeeded();
        if (!cell->labelText()->links().empty())
            linked = cell;
    }
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->labelText()->links()[0].URL, "https://air.example/help");
    // The list is the delegate of the label, which is how a tapped link reaches
    // attributedLabelDidSelectLinkWithURL, called directly below.
    EXPECT_EQ(linked->labelText()->delegate(), static_cast<HBRAttributedLabelDelegate*>(list.get()));

    const struct {
        int32_t button;
        bool opens;
    } cases[] = { { 1, true }, { 2, false } };
    // Button 1 opens the link and button 2 copies it. Either one closes the alert, so the link is
    // selected afresh in each pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        list->attributedLabelDidSelectLinkWithURL(
            *linked->labelText(), NSURL::URLWithString("https://air.example/help"));
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "https://air.example/help");
        // The link's alert carries tag 1 and the delete-all alert tag 0, so the two can be told
        // apart.
        EXPECT_EQ(alerts[0]->tag(), 1);
        alerts[0]->tapButtonAtIndex(c.button);
        advance(1.0);
        auto opened = UIApplication::sharedApplication()->openedURLs();
        if (c.opens) {
            ASSERT_FALSE(opened.empty());
            EXPECT_EQ(opened.back(), "https://air.example/help");
        } else {
            EXPECT_EQ(UIPasteboard::generalPasteboard()->URL(), "https://air.example/help");
        }
    }
}

TEST_F(HBRFeedbackListViewControllerTest, DeletingTheLastMessageDropsTheDeleteSection)
{
    URLStubs stubs;
    sendAndReceive(stubs, "");
    ASSERT_EQ(m_manager->numberOfMessages(), 1u);
    auto list = presentedList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    EXPECT_EQ(list->numberOfSectionsInTableView(table), 3);
    // The write button's row is not a message, so it must not be open to editing.
    EXPECT_FALSE(list->tableViewCanEditRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(0, 0)));
    // A row past the end is refused and changes nothing.
    list->tableViewCommitEditingStyleForRowAtIndexPath(
        table, UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRowInSection(5, 1));
    EXPECT_EQ(m_manager->numberOfMessages(), 1u);
    // Removing the one message there is takes away its row and the whole delete section in a
    // single step, from three sections to two.
    list->tableViewCommitEditingStyleForRowAtIndexPath(
        table, UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRowInSection(0, 1));
    EXPECT_EQ(m_manager->numberOfMessages(), 0u);
    // This count comes from the table and not from the list, so it shows that the table was told
    // of the lost section too. UITableView insists that its own counts and its data source's agree
    // after a deletion.
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(list->deleteButtonSection(), -1);
}

TEST_F(HBRFeedbackListViewControllerTest, DeleteAllAsksFirstOnAPad)
{
    URLStubs stubs;
    sendAndReceive(stubs, R"({"id":7,"text":"Answer"})");
    auto list = presentedList();
    ASSERT_TRUE(list);
    // The action by itself deletes nothing. The first round answers with the cancel button and
    // must leave both messages; the second asks again and confirms.
    list->deleteAllMessagesAction();
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->tag(), 0);
    alerts[0]->tapButtonAtIndex(alerts[0]->cancelButtonIndex());
    advance(1.0);
    EXPECT_EQ(m_manager->numberOfMessages(), 2u);
    list->deleteAllMessagesAction();
    // The alerts are fetched anew, as the earlier vector still holds the one that was dismissed.
    alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    alerts[0]->tapButtonAtIndex(alerts[0]->firstOtherButtonIndex());
    advance(1.0);
    EXPECT_EQ(m_manager->numberOfMessages(), 0u);
}

TEST_F(HBRFeedbackListViewControllerTest, RequiredAddressOpensTheFormBeforeTheFirstMessage)
{
    // This has to come before the list is presented: it is on appearing, with an empty thread and
    // no address stored, that the list goes straight on to the form.
    m_manager->setRequireUserEmail(HBRFeedbackUserDataElementRequired);
    auto list = presentedList();
    ASSERT_TRUE(list);
    // The flag stands while the form is a step on the way to composing. The presenter is kept for
    // the end of the test, because the compose screen must appear over it in the form's place.
    EXPECT_TRUE(list->userDataComposeFlow());
    auto presenter = list->navigationController();
    ASSERT_TRUE(presenter);
    auto formNavigation = std::dynamic_pointer_cast<UINavigationController>(presenter->presentedViewController());
    ASSERT_TRUE(formNavigation);
    auto form = std::dynamic_pointer_cast<HBRFeedbackUserDataViewController>(formNavigation->topViewController());
    ASSERT_TRUE(form);
    form->userEmailEntered("pat@example.com");
    form->saveAction();
    advance(1.0);
    // Saving leads on to the compose screen.
    auto composeNavigation = std::dynamic_pointer_cast<UINavigationController>(presenter->presentedViewController());
    ASSERT_TRUE(composeNavigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<HBRFeedbackComposeViewController>(composeNavigation->topViewController()));
}

TEST_F(HBRFeedbackListViewControllerTest, RefreshKeepsTheReadersPlaceUnlessThePullIsRunning)
{
    URLStubs stubs;
    sendAndReceive(stubs, R"({"id":1,"text":"One"})");
    auto list = presentedList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    // The loading notification begins refreshing; a pull still running keeps the offset, while
    // an ended one lets the offset follow the rows added above.
    const struct {
        bool pullEnded;
    } cases[] = { { true }, { false } };
    // The ids run on through both passes, 101 to 130 and then 131 to 160. Repeated ids could be
    // taken for messages the thread already has, and the second pass would then add no rows.
    int64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pullEnded);
        std::string more;
        for (int i = 0; i < 30; ++i) {
            ++id;
            more += std::string(more.empty() ? "" : ",") + R"({"id":)" + std::to_string(id)
                + R"(,"text":"Answer number )" + std::to_string(id) + R"("})";
        }
        // This set lives for one pass. It covers the same address as the stub from sendAndReceive,
        // and the pass counts on it giving the answer.
        URLStubs answers;
        URLStubSpec spec;
        spec.url = kFeedbackURL;
        spec.matchPrefix = true;
        // The delay keeps the request open through drainAll, which leaves time to end the
        // indicator, measure the table and set the offset. The later advance of a second lets the
        // answer in.
        spec.delay = 1;
        spec.body = R"({"status":"success","token":"abc","feedback":{"messages":[)" + more + "]}}";
        answers.add(spec);
        m_manager->fetchMessageUpdates();
        drainAll();
        EXPECT_TRUE(list->isRefreshingWithNewControl());
        // Stopping the indicator leaves the request itself running, so its answer arrives with no
        // pull in progress.
        if (c.pullEnded)
            list->stopLoadingIndicator();
        // The table is laid out before its height is taken. A stale height would put the growth,
        // and with it the expected offset, out by the difference.
        table->reloadData();
        table->layoutIfNeeded();
        table->setContentOffset(CGPointMake(0, 40));
        CGFloat before = table->contentSize().height;
        advance(1.0);
        CGFloat after = table->contentSize().height;
        ASSERT_GT(after, before);
        EXPECT_FALSE(list->isRefreshingWithNewControl());
        // With the pull ended, the offset grows by just the height that was added. If the content
        // went from 500 to 2300, for example, 40 would become 1840 and the same rows would stay in
        // view. With the pull still running it stays at 40.
        EXPECT_FLOAT_EQ(table->contentOffset().y, c.pullEnded ? 40 + after - before : 40);
    }
}

// The thread worked as a user works it, by touch and the keys alone: the write row opens the
// compose screen, whose text takes a tap and the keys and whose "Send" sends; the user-data row
// opens the form, whose fields take taps and the keys and whose "Save" keeps them; a tap on the
// link in the developer's answer offers to open or copy it; a pull past the top asks the service
// again; a message swiped across shows its delete button, which deletes it; the delete-all row
// asks first, and its "Cancel" keeps the messages and "Delete" drops them.
TEST_F(HBRFeedbackListViewControllerTest, TheThreadIsWorkedByTouchAndTheKeys)
{
    URLStubs stubs;
    sendAndReceive(stubs, R"({"id":7,"text":"See https://air.example/help","created_at":"2014-01-01T10:00:00Z"})");
    auto list = presentedList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    auto navigation = list->navigationController();
    ASSERT_TRUE(navigation);
    // This count is kept in step by hand: renewed after the send, lowered by the swipe deletion,
    // and at the end the number that "Cancel" must leave.
    size_t messages = m_manager->numberOfMessages();
    ASSERT_EQ(messages, 2u);
    // The screen presented over the thread's own, or nullptr.
    auto presentedOver = [&]() -> Ref<UINavigationController> {
        // Either the list or its navigation controller may be the presenter, so both are asked. A
        // presented screen that is not a navigation controller gives nullptr as well.
        auto shown
            = list->presentedViewController() ? list->presentedViewController() : navigation->presentedViewController();
        return std::dynamic_pointer_cast<UINavigationController>(shown);
    };
    // The row is scrolled into reach first, because a touch can only land on a row that is on
    // screen. If the scrolling fails, the tap is not tried.
    auto tapRowOf = [&](int32_t section) {
        auto path = NSIndexPath::indexPathForRowInSection(0, section);
        EXPECT_TRUE(TouchSynthesis::scrollRowIntoReach(table, path) && TouchSynthesis::tapRow(table, path))
            << "section " << section << "'s row is out of reach";
        advance(1.0);
    };

    // The user-data form in front: a tap on the field of `row`, the keys, then "Save".
    auto fillTheForm = [&](const Ref<UINavigationController>& formNavigation, int32_t row, const std::string& typed) {
        // The ASSERT macros return from this lambda alone and not from the test, so callers check
        // for themselves that the form has gone. Row 0 holds the name and row 1 the address.
        auto form = formNavigation
            ? std::dynamic_pointer_cast<HBRFeedbackUserDataViewController>(formNavigation->topViewController())
            : nullptr;
        ASSERT_TRUE(form) << "the user-data form is not in front";
        auto cell = form->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0));
        ASSERT_TRUE(cell);
        // The field is searched for among the cell's subviews. If there were several, the last
        // would be taken; with none, the assertion ends the filling here.
        Ref<UITextField> input;
        for (const auto& subview : cell->contentView()->subviews()) {
            if (auto field = std::dynamic_pointer_cast<UITextField>(subview))
                input = field;
        }
        ASSERT_TRUE(input);
        EXPECT_TRUE(TouchSynthesis::tapInReach(input)) << "the form's field is out of reach";
        advance(1.0);
        EXPECT_TRUE(UIKeyboard::typeText(typed));
        EXPECT_TRUE(
            TouchSynthesis::tapBarItem(formNavigation->navigationBar(), form->navigationItem()->rightBarButtonItem()))
            << "\"Save\" is out of reach";
        advance(1.0);
    };

    // Write and send: the compose screen asks for the name first, as the user was never asked.
    tapRowOf(0);
    auto composeNavigation = presentedOver();
    ASSERT_TRUE(composeNavigation) << "the write row opened nothing";
    auto compose = std::dynamic_pointer_cast<HBRFeedbackComposeViewController>(composeNavigation->topViewController());
    ASSERT_TRUE(compose);
    // This time the form stands over the compose screen's navigation controller and not over the
    // thread's, so presentedOver would find the compose screen instead.
    fillTheForm(std::dynamic_pointer_cast<UINavigationController>(composeNavigation->presentedViewController()), 0,
        "Pat Flyer");
    EXPECT_FALSE(composeNavigation->presentedViewController()) << "the form stayed up after saving";
    EXPECT_EQ(m_manager->userName(), std::optional<std::string>("Pat Flyer"));
    // Once the form has gone, the compose screen is in reach again. The text view is tapped so
    // that the keys go to it.
    EXPECT_TRUE(TouchSynthesis::tapInReach(compose->textView())) << "the compose screen's text is out of reach";
    advance(1.0);
    EXPECT_TRUE(compose->textView()->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::typeText("The arrivals board lags too."));
    EXPECT_TRUE(TouchSynthesis::tapBarItem(composeNavigation->navigationBar(), compose->sendButton()))
        << "\"Send\" is out of reach";
    advance(1.0);
    EXPECT_FALSE(presentedOver()) << "the compose screen stayed up after sending";
    // The stub answers this send with the same developer message, id 7, as before. The thread
    // still grows by one only, so a message that comes again is not added twice.
    ASSERT_EQ(m_manager->numberOfMessages(), messages + 1);
    messages = m_manager->numberOfMessages();
    // The new message is looked for by its text, so the test does not depend on where in the
    // thread it is placed.
    bool sent = false;
    for (size_t i = 0; i < messages; ++i) {
        auto message = m_manager->messageAtIndex(uint32_t(i));
        sent = sent || (message && message->text && *message->text == "The arrivals board lags too.");
    }
    EXPECT_TRUE(sent) << "the typed message is not in the thread";

    // The user-data row opens the form again: the address added.
    ASSERT_GE(list->userButtonSection(), 0) << "the thread offers no user-data row";
    tapRowOf(list->userButtonSection());
    fillTheForm(presentedOver(), 1, "pat@example.com");
    EXPECT_FALSE(presentedOver()) << "the form stayed up after saving";
    // The second visit typed into the address field only, so this shows that saving again keeps
    // the name entered earlier.
    EXPECT_EQ(m_manager->userName(), std::optional<std::string>("Pat Flyer"));
    EXPECT_EQ(m_manager->userEmail(), std::optional<std::string>("pat@example.com"));

    // The link in the developer's answer: "Open", then "Copy".
    for (const char* choice : { "Open", "Copy" }) {
        SCOPED_TRACE(choice);
        // The cell is looked up in each pass, as the table may have put another in its place
        // since. Only visible cells are searched, since the link is to be tapped.
        Ref<HBRFeedbackListViewCell> linked;
        for (const auto& cell : table->visibleCells()) {
            auto row = std::dynamic_pointer_cast<HBRFeedbackListViewCell>(cell);
            if (row && !row->labelText()->links().empty())
                linked = row;
        }
        ASSERT_TRUE(linked) << "no row on screen shows the link";
        auto label = linked->labelText();
        // The middle of the points where the label draws the link.
        std::vector<CGPoint> onTheLink;
        CGRect bounds = label->bounds();
        // The label is sampled at every second point, row by row. The middle entry of the list is
        // itself a point on the link, which the centre of a box drawn around a wrapped link need
        // not be.
        for (CGFloat y = 1; y < bounds.size.height; y += 2) {
            for (CGFloat x = 1; x < bounds.size.width; x += 2) {
                if (label->linkAtPoint(CGPointMake(x, y)))
                    onTheLink.push_back(CGPointMake(x, y));
            }
        }
        bool found = !onTheLink.empty();
        // With nine points, the one at index 4 is used. An empty list has no valid index, so a
        // zero point stands in until the assertion on the next line stops the test.
        CGPoint at = found ? onTheLink[onTheLink.size() / 2] : CGPointZero;
        ASSERT_TRUE(found) << "the label draws no link";
        EXPECT_TRUE(TouchSynthesis::tapInReach(label, at)) << "the link is out of reach";
        advance(1.0);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "a tap on the link offered nothing";
        EXPECT_EQ(alerts[0]->title(), "https://air.example/help");
        EXPECT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(alerts[0], choice)));
        advance(1.0);
        if (std::string(choice) == "Open") {
            auto opened = UIApplication::sharedApplication()->openedURLs();
            ASSERT_FALSE(opened.empty());
            EXPECT_EQ(opened.back(), "https://air.example/help");
        } else {
            EXPECT_EQ(UIPasteboard::generalPasteboard()->URL(), "https://air.example/help");
        }
    }

    // A pull past the top asks the service for the thread again.
    size_t asked = stubs.allRequests().size();
    // The pull has to start from the top: further down, the same drag would only scroll the rows.
    table->setContentOffset(CGPointMake(0, 0));
    // Converting to a null view gives window coordinates, which is where the touch is placed. The
    // drag begins 120 points below the table's top edge, well inside it, and runs 300 points down.
    CGRect frame = table->convertRectToView(table->bounds(), nullptr);
    CGPoint top = CGPointMake(CGRectGetMidX(frame), CGRectGetMinY(frame) + 120);
    TouchSynthesis::drag(top, CGPointMake(top.x, top.y + 300), 20, 0.016);
    EXPECT_TRUE(list->isRefreshingWithNewControl()) << "the pull did not begin a refresh";
    // The refresh is checked before time moves on, because these two seconds let the answer arrive
    // and the indicator end.
    advance(2.0);
    EXPECT_GT(stubs.allRequests().size(), asked) << "the pull asked the service nothing";
    EXPECT_FALSE(list->isRefreshingWithNewControl());

    // One message swiped across shows its delete button; a tap on it deletes the message alone,
    // and the labels of its row stay clear of the button while it shows.
    Ref<HBRFeedbackListViewCell> swiped;
    // The first message row on screen is taken, whatever it says, as the deletion is checked by
    // count alone.
    for (const auto& cell : table->visibleCells()) {
        if (auto row = std::dynamic_pointer_cast<HBRFeedbackListViewCell>(cell); row && !swiped)
            swiped = row;
    }
    ASSERT_TRUE(swiped);
    TableRowDeletion::swipeLeftAcross(swiped);
    advance(1.0);
    auto deleteButton = TableRowDeletion::deleteButtonIn(swiped);
    ASSERT_TRUE(deleteButton) << "the swipe showed no delete button";
    CGFloat buttonLeft = CGRectGetMinX(deleteButton->frame());
    EXPECT_LE(CGRectGetMaxX(swiped->labelText()->frame()), buttonLeft);
    EXPECT_LE(CGRectGetMaxX(swiped->labelTitle()->frame()), buttonLeft);
    EXPECT_TRUE(TouchSynthesis::tapInReach(deleteButton)) << "the delete button is out of reach";
    advance(1.0);
    // The expected count is lowered in the same expression, so exactly one message must have gone,
    // and the delete-all steps below start from the new number.
    EXPECT_EQ(m_manager->numberOfMessages(), --messages);

    // Delete all: "Cancel" keeps the messages, "Delete" drops them.
    for (const char* choice : { "Cancel", "Delete" }) {
        SCOPED_TRACE(choice);
        ASSERT_GE(list->deleteButtonSection(), 0);
        tapRowOf(list->deleteButtonSection());
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "the delete-all row asked nothing";
        EXPECT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(alerts[0], choice)));
        advance(1.0);
        EXPECT_EQ(m_manager->numberOfMessages(), std::string(choice) == "Cancel" ? messages : 0u);
    }
    EXPECT_EQ(list->deleteButtonSection(), -1);
}

} // namespace

// The compose screen's text stands inside the screen in every phase of its keys: as the screen
// comes up (before the keys do), with the keys up (above them), and once they go again. Its
// bottom never runs past the screen's own view, nor past the window's bottom edge, where a line
// typed there could not be seen.
TEST_F(HBRFeedbackListViewControllerTest, TheComposeTextStaysOnTheScreenWithAndWithoutTheKeys)
{
    // Not asked for a name or an address: the compose screen comes straight up.
    m_manager->setRequireUserName(HBRFeedbackUserDataElementDontShow);
    m_manager->setRequireUserEmail(HBRFeedbackUserDataElementDontShow);
    URLStubs stubs;
    sendAndReceive(stubs, "");
    auto list = presentedList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    auto path = NSIndexPath::indexPathForRowInSection(0, 0);
    ASSERT_TRUE(TouchSynthesis::scrollRowIntoReach(table, path) && TouchSynthesis::tapRow(table, path));
    // The screen is up; the keys are on their way, and the text view has heard nothing of them.
    drainAll();
    auto navigation = list->navigationController();
    auto shown
        = list->presentedViewController() ? list->presentedViewController() : navigation->presentedViewController();
    auto composeNavigation = std::dynamic_pointer_cast<UINavigationController>(shown);
    ASSERT_TRUE(composeNavigation) << "the write row opened nothing";
    auto compose = std::dynamic_pointer_cast<HBRFeedbackComposeViewController>(composeNavigation->topViewController());
    ASSERT_TRUE(compose);
    auto text = compose->textView();
    // The text, its screen and the keyboard are compared in window coordinates, with half a point
    // of tolerance for rounding. The test against the keyboard's top edge applies only while the
    // keyboard is visible.
    auto check = [&](const char* phase) {
        SCOPED_TRACE(phase);
        CGRect frame = text->convertRectToView(text->bounds(), nullptr);
        CGRect screen = compose->view()->convertRectToView(compose->view()->bounds(), nullptr);
        EXPECT_LE(CGRectGetMaxY(frame), CGRectGetMaxY(screen) + 0.5f)
            << "the text " << NSStringFromCGRect(frame) << " runs past its screen " << NSStringFromCGRect(screen);
        EXPECT_LE(CGRectGetMaxY(frame), CGRectGetMaxY(m_window->bounds()) + 0.5f)
            << "the text " << NSStringFromCGRect(frame) << " runs past the window's bottom";
        // A text view squeezed to nothing would satisfy the upper bounds, so a least height is
        // asked for too.
        EXPECT_GT(frame.size.height, 40) << "the text has no room: " << NSStringFromCGRect(frame);
        if (UIKeyboard::isVisible()) {
            EXPECT_LE(CGRectGetMaxY(frame), CGRectGetMinY(UIKeyboard::frame()) + 0.5f)
                << "the text " << NSStringFromCGRect(frame) << " runs under the keys "
                << NSStringFromCGRect(UIKeyboard::frame());
        }
    };
    check("as the screen comes up");
    advance(1.0);
    ASSERT_TRUE(text->isFirstResponder());
    // If the keyboard were not up here, the check would skip its keyboard part and this phase
    // would pass without having tested it.
    ASSERT_TRUE(UIKeyboard::isVisible());
    check("with the keys up");
    // Only the keys are sent away. The compose screen stays up, so the last phase measures the
    // same text view again.
    text->resignFirstResponder();
    advance(1.0);
    ASSERT_FALSE(UIKeyboard::isVisible());
    check("once the keys have gone");
}

namespace {

// The compose screen left while its text has the keys, by each of its bar's buttons: the screen
// goes, nothing out of the window keeps the keys, the keyboard goes with it, and the thread's
// rows under where the keys were take a tap again.
TEST_F(HBRFeedbackListViewControllerTest, TheComposeScreenLeftWhileTypingTakesTheKeyboardWithIt)
{
    // With no form to fill in first, the write row leads straight to the compose screen with its
    // text ready for the keys.
    m_manager->setRequireUserName(HBRFeedbackUserDataElementDontShow);
    m_manager->setRequireUserEmail(HBRFeedbackUserDataElementDontShow);
    URLStubs stubs;
    sendAndReceive(stubs, "");
    // Pairs a button's name with a function that finds it on a given compose screen. The button
    // cannot be stored in the table, as the screen does not exist until its pass has opened it.
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Way {
        const char* name;
        Ref<UIBarButtonItem> (*button)(const Ref<HBRFeedbackComposeViewController>&);
    };
    const Way ways[] = {
        { "Cancel",
            [](const Ref<HBRFeedbackComposeViewController>& c) { return c->navigationItem()->leftBarButtonItem(); } },
        { "Send", [](const Ref<HBRFeedbackComposeViewController>& c) { return c->sendButton(); } },
    };
    // The list is presented once and serves both passes, so the second also shows that leaving by
    // "Cancel" left the thread in working order.
    auto list = presentedList();
    ASSERT_TRUE(list);
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto table = list->tableView();
        auto path = NSIndexPath::indexPathForRowInSection(0, 0);
        ASSERT_TRUE(TouchSynthesis::scrollRowIntoReach(table, path) && TouchSynthesis::tapRow(table, path));
        advance(1.0);
        auto shown = list->presentedViewController() ? list->presentedViewController()
                                                     : list->navigationController()->presentedViewController();
        auto composeNavigation = std::dynamic_pointer_cast<UINavigationController>(shown);
        ASSERT_TRUE(composeNavigation) << "the write row opened nothing";
        auto compose
            = std::dynamic_pointer_cast<HBRFeedbackComposeViewController>(composeNavigation->topViewController());
        ASSERT_TRUE(compose);
        ASSERT_TRUE(compose->textView()->isFirstResponder());
        ASSERT_TRUE(UIKeyboard::typeText("Hello again"));
        // The keyboard has to be up before the button is tapped; otherwise finding it gone
        // afterwards would prove nothing.
        ASSERT_TRUE(UIKeyboard::isVisible());

        ASSERT_TRUE(TouchSynthesis::tapBarItem(composeNavigation->navigationBar(), way.button(compose)))
            << "the button is out of reach";
        advance(1.0);

        // The reference held here keeps the compose screen alive after it is dismissed, so its
        // text view can still be asked. Having no window means that it has left the screen.
        EXPECT_FALSE(compose->textView()->window()) << "the compose screen stayed up";
        EXPECT_FALSE(compose->textView()->isFirstResponder()) << "the text out of the window kept the keys";
        EXPECT_FALSE(UIKeyboard::isVisible()) << "the keyboard stayed up";
        // The row is looked at without being tapped, so no new compose screen is opened. A
        // keyboard or a screen left lying over the thread would keep touches from it.
        EXPECT_TRUE(TouchSynthesis::pointInReach(table->cellForRowAtIndexPath(path)))
            << "the write row is out of reach";
    }
}

} // namespace
