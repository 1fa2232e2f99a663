/*
 * Runs the feedback list screen, a grouped table with the messages and the buttons for writing,
 * user data and deleting. The table callbacks read the messages from the feedback manager, so the
 * table has to be reloaded when the manager's data changes. Two notifications report loading: one
 * starts the refresh control, the other rebuilds the table. A first visit can lead through the
 * user-data form to the compose screen, presented or pushed, and one flag tells the returning
 * callbacks that this flow is running. Alerts and action sheets end in one shared handler, which
 * tells them apart by tag.
 */
#include "sdk/HBRFeedbackListViewController.h"

#include "foundation/NSDate.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "net/NSURL.h"
#include "sdk/HBRFeedbackListViewCell.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UIRefreshControl.h"
#include "uikit/UIWindow.h"

#include <algorithm>

VX_REGISTER_CLASS(HBRFeedbackListViewController);

namespace {

constexpr const char* kMessagesLoadingStarted = "HBRHarborFeedbackMessagesLoadingStarted";
constexpr const char* kMessagesLoadingFinished = "HBRHarborFeedbackMessagesLoadingFinished";
constexpr const char* kShowDelayedUserData = "showDelayedUserDataViewController";

// Takes components from 0 to 255. Dividing by a float keeps the fraction, so 35 becomes about
// 0.137 and not 0.
Ref<UIColor> rgb(int r, int g, int b)
{
    return UIColor::colorWithRedGreenBlueAlpha(r / 255.0f, g / 255.0f, b / 255.0f, 1);
}

Ref<UIColor> buttonColor()
{
    return rgb(35, 111, 251);
}
Ref<UIColor> deleteColor()
{
    return rgb(251, 35, 35);
}
Ref<UIColor> headerColor()
{
    return rgb(75, 75, 75);
}
Ref<UIColor> lineColor()
{
    return rgb(215, 215, 215);
}

bool onPad()
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad;
}

// Finds the separator line again inside a reused message cell. It must not be 0, the tag views
// start with, or the lookup could return another view.
constexpr int32_t kLineTag = 0x4842;

} // namespace

// The shared manager may be absent. The screen still opens then, but with no messages and with a
// write button that does nothing, which is why the methods below test manager() before using it.
Ref<HBRFeedbackListViewController> HBRFeedbackListViewController::initWithStyleModal(UITableViewStyle style, bool modal)
{
    auto screen = HBRHarborBaseViewController::initWithStyleModal<HBRFeedbackListViewController>(style, modal);
    if (auto harbor = HBRHarborManager::existingSharedHarborManager())
        screen->m_manager = harbor->feedbackManager();
    screen->m_lastUpdateDateFormatter = NSDateFormatter::init();
    screen->m_lastUpdateDateFormatter->setDateStyle(NSDateFormatterShortStyle);
    screen->m_lastUpdateDateFormatter->setTimeStyle(NSDateFormatterShortStyle);
    return screen;
}

// Both calls identify the screen by its bare address, since no new strong reference to it can be
// made during destruction. The second one drops a delayed user-data form that has not been shown
// yet.
HBRFeedbackListViewController::~HBRFeedbackListViewController()
{
    NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const NSObject*>(this));
    cancelPreviousPerformRequestsWithTarget(static_cast<const NSObject*>(this));
}

void HBRFeedbackListViewController::viewDidLoad()
{
    HBRHarborBaseViewController::viewDidLoad();
    auto center = NSNotificationCenter::defaultCenter();
    // The callbacks below capture the screen weakly. The refresh control is held by the screen, so
    // a strong capture there would form a cycle, and one in the notification centre would keep the
    // screen alive until its observers were removed.
    auto me = self<HBRFeedbackListViewController>();
    center->addObserver(
        me,
        [weak = Weak<HBRFeedbackListViewController>(me)](const Ref<NSNotification>&) {
            if (auto screen = weak.lock())
                screen->startLoadingIndicator();
        },
        std::string(kMessagesLoadingStarted), nullptr);
    center->addObserver(
        me,
        [weak = Weak<HBRFeedbackListViewController>(me)](const Ref<NSNotification>&) {
            if (auto screen = weak.lock())
                screen->updateList();
        },
        std::string(kMessagesLoadingFinished), nullptr);
    setTitle(HBRLocalizedString(std::string("HarborFeedbackListTitle")));
    auto table = tableView();
    table->setTableDelegate(this, me);
    table->setDataSource(this, me);
    table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // The grouped table's light grey behind the sections.
    table->setBackgroundColor(rgb(239, 239, 244));
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_refreshControl = UIRefreshControl::init();
    // A pull by the user sends the value-changed event and so starts a load. The matching end
    // comes from the finished notification, through updateList.
    m_refreshControl->addTargetActionForControlEvents(
        me, "reloadList",
        [weak = Weak<HBRFeedbackListViewController>(me)](const Ref<UIControl>&, const Ref<UIEvent>&) {
            if (auto screen = weak.lock())
                screen->reloadList();
        },
        UIControlEventValueChanged);
    table->addSubview(m_refreshControl);
}

void HBRFeedbackListViewController::viewDidAppear(bool animated)
{
    // The flag is cleared before the conditions below are tested, so each appearance decides
    // afresh whether the flow runs.
    if (m_userDataComposeFlow)
        m_userDataComposeFlow = false;
    auto feedback = manager();
    if (feedback) {
        feedback->setCurrentFeedbackListViewController(self<UIViewController>());
        feedback->updateMessagesListIfRequired();
    }
    if (feedback && feedback->numberOfMessages() == 0 && feedback->askManualUserDataAvailable()
        && feedback->requireManualUserDataMissing() && !feedback->didAskUserData()) {
        // Set before the form opens, because the form's callbacks read it to decide whether the
        // compose screen comes next or the form is just closed.
        m_userDataComposeFlow = true;
        if (feedback->showFirstRequiredPresentationModal()) {
            setUserDataAction();
        } else {
            // A delay of 0 does not call at once but on a later turn of the run loop, so the push
            // does not start inside this appearance callback. The weak capture lets the screen go
            // away in the meantime.
            Weak<HBRFeedbackListViewController> weak = self<HBRFeedbackListViewController>();
            performSelectorAfterDelay(
                self<NSObject>(), kShowDelayedUserData,
                [weak] {
                    if (auto screen = weak.lock())
                        screen->showDelayedUserDataViewController();
                },
                0);
        }
    } else {
        // Messages or user data may have changed while another screen covered the list, so the
        // rows and button titles are read again.
        tableView()->reloadData();
    }
    HBRHarborBaseViewController::viewDidAppear(animated);
}

void HBRFeedbackListViewController::viewWillDisappear(bool animated)
{
    // Undoes the registration made in viewDidAppear, so the manager holds this screen as the
    // current list only while it shows.
    if (auto feedback = manager())
        feedback->setCurrentFeedbackListViewController(nullptr);
    HBRHarborBaseViewController::viewWillDisappear(animated);
}

// Sections: write button, messages, the user-data button (when there is user data to show),
// then delete-all (when there are messages).
int32_t HBRFeedbackListViewController::numberOfSectionsInTableView(const Ref<UITableView>&)
{
    // Recomputed each time the table asks, since both buttons come and go; cell creation and row
    // selection rely on the result. The value -1 matches no section. With user data and messages
    // there are 4 sections, user data at 2 and delete at 3. Without user data there are 3, and
    // delete moves up to 2.
    m_userButtonSection = -1;
    m_deleteButtonSection = -1;
    auto feedback = manager();
    int32_t count = 2;
    if (feedback && (feedback->isManualUserDataAvailable() || feedback->didAskUserData())) {
        m_userButtonSection = 2;
        count = 3;
    }
    if (feedback && feedback->numberOfMessages() > 0) {
        m_deleteButtonSection = count;
        return count + 1;
    }
    return count;
}

int32_t HBRFeedbackListViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t section)
{
    // Must agree with the manager at the moment the table asks, also right after a deletion. The
    // other sections hold a single button row.
    if (section == 1) {
        auto feedback = manager();
        return feedback ? int32_t(feedback->numberOfMessages()) : 0;
    }
    return 1;
}

// Picks the first rule that fits: a required name, an optional name that is set, a required email,
// an optional email that is set, and last an invitation to enter one. A required value that is
// missing shows as a dash. For example, an optional name not yet set with a required email not yet
// set gives the email title with a dash, not the invitation to set a name.
std::string HBRFeedbackListViewController::userDataButtonTitle() const
{
    auto feedback = manager();
    if (!feedback)
        return {};
    auto withName = [](const std::optional<std::string>& value) {
        return NSString::stringWithFormat(
            HBRLocalizedString(std::string("HarborFeedbackListButonUserDataWithName")), value.value_or("-"));
    };
    auto withEmail = [](const std::optional<std::string>& value) {
        return NSString::stringWithFormat(
            HBRLocalizedString(std::string("HarborFeedbackListButonUserDataWithEmail")), value.value_or("-"));
    };
    if (feedback->requireUserName() == HBRFeedbackUserDataElementRequired)
        return withName(feedback->userName());
    if (feedback->requireUserName() == HBRFeedbackUserDataElementOptional && feedback->userName())
        return withName(feedback->userName());
    if (feedback->requireUserEmail() == HBRFeedbackUserDataElementRequired)
        return withEmail(feedback->userEmail());
    if (feedback->requireUserEmail() == HBRFeedbackUserDataElementOptional && feedback->userEmail())
        return withEmail(feedback->userEmail());
    if (feedback->requireUserName() == HBRFeedbackUserDataElementOptional)
        return HBRLocalizedString(std::string("HarborFeedbackListButonUserDataSetName"));
    return HBRLocalizedString(std::string("HarborFeedbackListButonUserDataSetEmail"));
}

Ref<UITableViewCell> HBRFeedbackListViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    auto feedback = manager();
    int32_t section = indexPath->section();
    int32_t row = indexPath->row();
    if (section == 1) {
        auto cell = std::dynamic_pointer_cast<HBRFeedbackListViewCell>(
            table->dequeueReusableCellWithIdentifier("MessageCell"));
        if (!cell) {
            cell = HBRFeedbackListViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "MessageCell");
            cell->setAccessoryType(UITableViewCellAccessoryNone);
            cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        }
        // A dequeued cell still carries its previous row's values, so everything that depends on
        // the row is set each time. The layout requested by setMessage picks up both styles.
        cell->setBackgroundStyle(row % 2 == 0 ? 1 : 0);
        cell->setStyle(1);
        cell->setMessage(feedback ? feedback->messageAtIndex(uint32_t(row)) : nullptr);
        // Taps on links in the text come back through attributedLabelDidSelectLinkWithURL.
        cell->labelText()->setDelegate(this, self<NSObject>());
        cell->labelText()->setUserInteractionEnabled(true);
        // A thin line separates a message from the one above it.
        auto line = cell->viewWithTag(kLineTag);
        // A cell first used for row 0 has no line and gets one when it is reused for, say, row 3.
        // If it later returns to row 0, the line is kept but hidden, so a cell never collects more
        // than one.
        if (row > 0 && !line) {
            line = UIView::initWithFrame(CGRectMake(0, 0, cell->frame().size.width, 1));
            line->setTag(kLineTag);
            line->setBackgroundColor(lineColor());
            line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            cell->addSubview(line);
        }
        if (line)
            line->setHidden(row == 0);
        return cell;
    }
    // Each kind of button has its own reuse identifier. Text and colour are still set on every
    // pass, because the write and user-data titles depend on the manager's current state.
    std::string identifier = section == 0 ? "ButtonTopCell"
        : section == m_userButtonSection  ? "ButtonBottomCell"
                                          : "ButtonDeleteCell";
    auto cell = table->dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, identifier);
        cell->textLabel()->setFont(UIFont::systemFontOfSize(14));
        cell->textLabel()->setNumberOfLines(0);
        cell->setAccessoryType(UITableViewCellAccessoryNone);
        cell->setSelectionStyle(UITableViewCellSelectionStyleGray);
        // Rows of a grouped table stand out white from its background.
        cell->setBackgroundColor(UIColor::whiteColor());
    }
    if (section == 0) {
        bool none = !feedback || feedback->numberOfMessages() == 0;
        cell->textLabel()->setText(HBRLocalizedString(
            std::string(none ? "HarborFeedbackListButonWriteFeedback" : "HarborFeedbackListButonWriteResponse")));
        cell->textLabel()->setTextColor(buttonColor());
    } else if (section == m_userButtonSection) {
        cell->textLabel()->setText(userDataButtonTitle());
        cell->textLabel()->setTextColor(buttonColor());
    } else {
        cell->textLabel()->setText(HBRLocalizedString(std::string("HarborFeedbackListButonDeleteAllMessages")));
        cell->textLabel()->setTextColor(deleteColor());
    }
    return cell;
}

// Uses the same measurement as the cell's own layout, so the text label fits the row it is given.
// Button rows, and a message row whose message cannot be found, are 44 points high.
std::optional<CGFloat> HBRFeedbackListViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    if (indexPath->section() != 1)
        return 44;
    auto feedback = manager();
    auto message = feedback ? feedback->messageAtIndex(uint32_t(indexPath->row())) : nullptr;
    if (!message)
        return 44;
    return HBRFeedbackListViewCell::heightForRowWithMessageTableViewWidth(message, view()->frame().size.width);
}

std::optional<CGFloat> HBRFeedbackListViewController::tableViewHeightForHeaderInSection(
    const Ref<UITableView>&, int32_t section)
{
    if (section == 0)
        return 30;
    return std::nullopt;
}

Ref<UIView> HBRFeedbackListViewController::tableViewViewForHeaderInSection(const Ref<UITableView>&, int32_t section)
{
    if (section != 0)
        return nullptr;
    CGFloat width = view()->frame().size.width;
    auto header = UIView::initWithFrame(CGRectMake(0, 0, width, 30));
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Sixteen points are left free on either side: a width of 320 gives a label of 288. The lower
    // limit of 0 avoids a negative width while the view is narrower than 32 points.
    auto label = UILabel::initWithFrame(CGRectMake(16, 5, std::max<CGFloat>(0, width - 32), 25));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label->setFont(UIFont::systemFontOfSize(10));
    label->setTextColor(headerColor());
    label->setBackgroundColor(UIColor::clearColor());
    auto feedback = manager();
    // The last check is held in seconds since 1970. Before the first check there is no value, and
    // the "never" text takes the date's place in the same sentence.
    std::string when = feedback && feedback->lastCheck()
        ? m_lastUpdateDateFormatter->stringFromDate(NSDate::dateWithTimeIntervalSince1970(*feedback->lastCheck()))
        : HBRLocalizedString(std::string("HarborFeedbackListNeverUpdated"));
    label->setText(NSString::stringWithFormat(HBRLocalizedString(std::string("HarborFeedbackListLastUpdated")), when));
    header->addSubview(label);
    return header;
}

void HBRFeedbackListViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    // Message rows in section 1 match no branch, so tapping one outside a link does nothing. A
    // button that is not shown has section -1 and cannot match either.
    int32_t section = indexPath->section();
    if (section == 0)
        newFeedbackAction();
    else if (section == m_userButtonSection)
        setUserDataAction();
    else if (section == m_deleteButtonSection)
        deleteAllMessagesAction();
}

bool HBRFeedbackListViewController::tableViewCanEditRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    return indexPath->section() == 1;
}

void HBRFeedbackListViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    const Ref<UITableView>& table, UITableViewCellEditingStyle style, const Ref<NSIndexPath>& indexPath)
{
    auto feedback = manager();
    if (style != UITableViewCellEditingStyleDelete || !feedback || indexPath->section() != 1)
        return;
    // The manager must drop the message before the table is told, because the table compares its
    // new row count with the data source. If the manager refuses, the table stays as it is.
    if (!feedback->deleteMessageAtIndex(uint32_t(indexPath->row())))
        return;
    // When the last message goes, the delete-all section goes with it. Deleting only the row would
    // then contradict the new section count, so the whole table is reloaded.
    if (feedback->numberOfMessages() > 0)
        table->deleteRowsAtIndexPathsWithRowAnimation({ indexPath }, UITableViewRowAnimationAutomatic);
    else
        table->reloadData();
}

// Actions

void HBRFeedbackListViewController::newFeedbackAction()
{
    auto feedback = manager();
    if (!feedback)
        return;
    auto compose = HBRFeedbackComposeViewController::init();
    auto navigation = feedback->customNavigationControllerWithRootViewControllerPresentationStyle(
        compose, UIModalPresentationFormSheet);
    presentViewControllerAnimatedCompletion(navigation, true, nullptr);
}

// Serves both the button row and the presented variant of the first-visit flow. The form reports
// back through userDataUpdateFinished or userDataUpdateCancelled, where the flow flag separates
// the two cases.
void HBRFeedbackListViewController::setUserDataAction()
{
    auto feedback = manager();
    if (!feedback)
        return;
    auto form = HBRFeedbackUserDataViewController::initWithStyle(UITableViewStyleGrouped);
    form->setDelegate(this, self<NSObject>());
    auto navigation = feedback->customNavigationControllerWithRootViewControllerPresentationStyle(
        form, UIModalPresentationFormSheet);
    presentViewControllerAnimatedCompletion(navigation, true, nullptr);
}

// The pushed counterpart of setUserDataAction. Since the form lands on this screen's own
// navigation stack, it has to be left by popping, not by dismissing.
void HBRFeedbackListViewController::showDelayedUserDataViewController()
{
    auto form = HBRFeedbackUserDataViewController::initWithStyle(UITableViewStyleGrouped);
    form->setDelegate(this, self<NSObject>());
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(form, true);
}

void HBRFeedbackListViewController::reloadList()
{
    // Only starts the load. The indicator keeps turning until the finished notification reaches
    // updateList.
    startLoadingIndicator();
    if (auto feedback = manager())
        feedback->updateMessagesList();
}

void HBRFeedbackListViewController::deleteAllMessages()
{
    if (auto feedback = manager())
        feedback->deleteAllMessages();
    tableView()->reloadData();
}

// Follows the chain of presented controllers from the window's root to the topmost one, since a
// sheet shown in a covered view would not be visible. Without a key window or root controller it
// falls back to this screen's view.
Ref<UIView> HBRFeedbackListViewController::viewForShowingActionSheetOnPhone()
{
    auto window = UIApplication::sharedApplication()->keyWindow();
    Ref<UIViewController> top = window ? window->rootViewController() : nullptr;
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top ? top->view() : view();
}

// Nothing is deleted here. Tag 0 marks the question, and the deletion follows in choiceMade once
// the user has confirmed. The iPad gets an alert, other devices an action sheet.
void HBRFeedbackListViewController::deleteAllMessagesAction()
{
    if (onPad()) {
        auto alert
            = UIAlertView::initWithTitle(HBRLocalizedString(std::string("HarborFeedbackListButonDeleteAllMessages")),
                HBRLocalizedString(std::string("HarborFeedbackListDeleteAllTitle")), this, self<NSObject>(),
                HBRLocalizedString(std::string("HarborFeedbackListDeleteAllCancel")),
                { HBRLocalizedString(std::string("HarborFeedbackListDeleteAllDelete")) });
        alert->setTag(0);
        alert->show();
        return;
    }
    auto sheet = UIActionSheet::initWithTitle(HBRLocalizedString(std::string("HarborFeedbackListDeleteAllTitle")), this,
        self<NSObject>(), HBRLocalizedString(std::string("HarborFeedbackListDeleteAllCancel")),
        HBRLocalizedString(std::string("HarborFeedbackListDeleteAllDelete")), {});
    sheet->setTag(0);
    sheet->showInView(viewForShowingActionSheetOnPhone());
}

bool HBRFeedbackListViewController::attributedLabelDidSelectLinkWithURL(HBRAttributedLabel&, const Ref<NSURL>& url)
{
    // The address travels as the title of the alert or sheet and is read back from there by
    // linkAction, so changing the displayed title would change what is opened or copied.
    std::string title = url ? url->absoluteString() : std::string();
    std::string cancel = HBRLocalizedString(std::string("HarborFeedbackListLinkActionCancel"));
    // The order matters: the first entry is recognised as "open", and any other choice but cancel
    // means "copy".
    std::vector<std::string> others = { HBRLocalizedString(std::string("HarborFeedbackListLinkActionOpen")),
        HBRLocalizedString(std::string("HarborFeedbackListLinkActionCopy")) };
    if (onPad()) {
        auto alert = UIAlertView::initWithTitle(title, "", this, self<NSObject>(), cancel, others);
        alert->setTag(1);
        alert->show();
    } else {
        auto sheet = UIActionSheet::initWithTitle(title, this, self<NSObject>(), cancel, "", others);
        sheet->setTag(1);
        sheet->showInView(viewForShowingActionSheetOnPhone());
    }
    return true;
}

void HBRFeedbackListViewController::linkAction(const std::string& title, bool open)
{
    if (open)
        UIApplication::sharedApplication()->openURL(title);
    else
        UIPasteboard::generalPasteboard()->setURL(title);
}

// Tag 0 is the delete question and tag 1 the link menu. For a link, firstOther true opens it and
// false copies it; for the delete question only deleteChosen counts. Cancel is filtered out by
// both callers.
void HBRFeedbackListViewController::choiceMade(
    int32_t tag, const std::string& title, bool deleteChosen, bool firstOther)
{
    if (tag == 0 && deleteChosen)
        deleteAllMessages();
    else if (tag == 1)
        linkAction(title, firstOther);
}

void HBRFeedbackListViewController::alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>& alert, int32_t index)
{
    // An alert built here has no separate destructive button, so the first other button stands for
    // both answers: "delete" under tag 0 and "open" under tag 1. The tag decides which of the two
    // is used.
    if (alert && index != alert->cancelButtonIndex())
        choiceMade(alert->tag(), alert->title(), index == alert->firstOtherButtonIndex(),
            index == alert->firstOtherButtonIndex());
}

void HBRFeedbackListViewController::actionSheetDidDismissWithButtonIndex(const Ref<UIActionSheet>& sheet, int32_t index)
{
    // Unlike the alert, a sheet has its own destructive button, so the two answers come from
    // different indexes.
    if (sheet && index != sheet->cancelButtonIndex())
        choiceMade(sheet->tag(), sheet->title(), index == sheet->destructiveButtonIndex(),
            index == sheet->firstOtherButtonIndex());
}

// Loading

void HBRFeedbackListViewController::startLoadingIndicator()
{
    // The control exists only after viewDidLoad, hence the test here and in stopLoadingIndicator.
    if (m_refreshControl)
        m_refreshControl->beginRefreshing();
}

void HBRFeedbackListViewController::stopLoadingIndicator()
{
    if (m_refreshControl)
        m_refreshControl->endRefreshing();
}

bool HBRFeedbackListViewController::isRefreshingWithNewControl() const
{
    return m_refreshControl && m_refreshControl->isRefreshing();
}

void HBRFeedbackListViewController::updateList()
{
    // Height and offset must be taken before the reload, as they describe what the reader sees
    // now. If the content grows from 600 to 700 in a table 480 high, an offset of 50 becomes 150
    // and the same messages stay in view. The position is left alone on a first fill, when the
    // content still fits or did not grow, and while the refresh control is turning.
    auto table = tableView();
    CGFloat before = table->contentSize().height;
    CGPoint offset = table->contentOffset();
    table->reloadData();
    // The rows are measured now, so the new content height is known.
    table->layoutIfNeeded();
    CGFloat after = table->contentSize().height;
    // New messages above keep the ones the reader looks at in place.
    if (before > 0 && after > table->frame().size.height && after > before && !isRefreshingWithNewControl())
        table->setContentOffsetAnimated(CGPointMake(offset.x, offset.y + after - before), false);
    // Has to come after the test above, which asks whether the control is still refreshing.
    stopLoadingIndicator();
    table->flashScrollIndicators();
}

void HBRFeedbackListViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation, double)
{
    // An empty update makes the table ask for the row heights of the new width.
    tableView()->beginUpdates();
    tableView()->endUpdates();
}

// Returning from the form and the compose screen

void HBRFeedbackListViewController::endFlowStep()
{
    auto feedback = manager();
    // There are three ways back. Outside the first-visit flow the presented screen is dismissed.
    // In the presented flow it is dismissed too, and the table is then reloaded. In the pushed
    // flow the navigation stack is popped down to this screen, which removes the form and the
    // compose screen together.
    if (!m_userDataComposeFlow) {
        dismissViewControllerAnimatedCompletion(true, nullptr);
    } else if (feedback && feedback->showFirstRequiredPresentationModal()) {
        Weak<HBRFeedbackListViewController> weak = self<HBRFeedbackListViewController>();
        dismissViewControllerAnimatedCompletion(true, [weak] {
            if (auto screen = weak.lock())
                screen->tableView()->reloadData();
        });
    } else if (auto navigation = navigationController()) {
        navigation->popToViewControllerAnimated(self<UIViewController>(), true);
    }
}

void HBRFeedbackListViewController::userDataUpdateCancelled()
{
    endFlowStep();
}

void HBRFeedbackListViewController::userDataUpdateFinished()
{
    auto feedback = manager();
    // Saved before the branches below, so the new user data is handled the same way whether or not
    // the flow goes on.
    if (feedback)
        feedback->saveMessages();
    if (!m_userDataComposeFlow) {
        dismissViewControllerAnimatedCompletion(true, nullptr);
        return;
    }
    if (feedback && feedback->showFirstRequiredPresentationModal()) {
        // The compose screen is opened from the completion callback, because a new presentation
        // cannot start properly while the form is still being dismissed.
        Weak<HBRFeedbackListViewController> weak = self<HBRFeedbackListViewController>();
        dismissViewControllerAnimatedCompletion(true, [weak] {
            if (auto screen = weak.lock())
                screen->newFeedbackAction();
        });
    } else if (auto navigation = navigationController()) {
        // Pushed on top of the form, not in its place. The delegate is needed so that finishing
        // the message calls endFlowStep, which returns past both screens to the list.
        auto compose = HBRFeedbackComposeViewController::init();
        compose->setDelegate(this, self<NSObject>());
        navigation->pushViewControllerAnimated(compose, true);
    }
}

bool HBRFeedbackListViewController::feedbackComposeViewControllerDidFinishWithResult(
    HBRFeedbackComposeViewController&, HBRFeedbackComposeOutcome)
{
    // The outcome is not looked at: a cancelled and a submitted message both lead back to the
    // list. Returning true tells the compose screen that this callback is implemented.
    endFlowStep();
    return true;
}
