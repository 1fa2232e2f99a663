#include "foundation/NSString.h"
#include "net/NSURL.h"
#include "sdk/HBRAppVersionMetaInfo.h"
#include "sdk/HBRAttributedLabel.h"
#include "sdk/HBRFeedbackListViewController.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRFeedbackMessage.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRStoreButton.h"
#include "sdk/HBRUpdateManager.h"
#include "sdk/HBRUpdateViewController.h"
#include "servicesim/ServiceSimulator.h"
#include "servicesim/SimFault.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EveryScreen;

// The first label inside `view` that shows a link, or nullptr.
Ref<HBRAttributedLabel> labelWithALink(const Ref<UIView>& view)
{
    if (!view || view->isHidden())
        return nullptr;
    if (auto label = std::dynamic_pointer_cast<HBRAttributedLabel>(view); label && !label->links().empty())
        return label;
    for (const auto& subview : view->subviews()) {
        if (auto found = labelWithALink(subview))
            return found;
    }
    return nullptr;
}

// The button of `alert` titled `title`, or nullptr.
Ref<UIButton> buttonOfTheAlert(const Ref<UIAlertView>& alert, const std::string& title)
{
    for (const auto& subview : alert ? alert->subviews() : std::vector<Ref<UIView>> {}) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(subview); button && button->currentTitle() == title)
            return button;
    }
    return nullptr;
}

// A tap at the centre of `view`, as a finger gives it, when a finger can reach it there (the tap
// lands on it); false, tapping nothing, when it cannot.
bool tapAtCentreInReach(ScreenTour& tour, const Ref<UIView>& view)
{
    auto window = view ? view->window() : nullptr;
    if (!window || view->isHidden())
        return false;
    CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    CGPoint centre = CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame));
    auto hit = window->hitTest(centre, nullptr);
    if (!hit || (hit != view && !hit->isDescendantOfView(view)))
        return false;
    UIApplicationHost::tap(centre);
    tour.run(2);
    return true;
}

// The kit's update screen in front, or nullptr.
Ref<HBRUpdateViewController> updateScreenInFront(const Ref<HBRUpdateManager>& updates)
{
    return std::dynamic_pointer_cast<HBRUpdateViewController>(updates->currentHarborViewController());
}

// The user leaves the application and comes back to it, which has the kit ask for versions again.
void leaveAndComeBack(ScreenTour& tour)
{
    UIApplicationHost::sendToBackground();
    tour.run(1);
    UIApplicationHost::bringToForeground();
    tour.run(3);
}

// The alerts of the kit's feedback, each in the four orientations and answered as a user answers
// it: the developer's answer arriving while the thread is closed, read; in the thread, a tap on
// the link in that answer; a message's delete button, shown by a swipe; the thread's "delete
// all". No control of each can be out of sight or reach, and no text cut off or run into other
// text.
TEST(EveryScreenState, KitsFeedbackAlertsCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    auto feedback = HBRHarborManager::sharedHarborManager()->feedbackManager();
    ASSERT_TRUE(feedback) << "the kit's feedback component is not running";

    feedback->setUserName(std::string("Demo Pilot"));
    feedback->submitMessageWithText("The departures board at Heathrow lags behind the gates.");
    tour.run(3);
    ASSERT_TRUE(feedback->token()) << "the message opened no thread with the feedback service";
    const std::string link = "https://volantrix.example/help/boards";
    ASSERT_TRUE(app.services().sim().addFeedbackReply(
        *feedback->token(), "Thank you: the boards now follow the gates. More at " + link));
    feedback->updateMessagesList();
    tour.run(3);
    answer(tour, lookAtTheAlert(tour, "alert-feedback-new-answer", HBRLocalizedString("HarborFeedbackNewMessageTitle")),
        HBRLocalizedString("HarborFeedbackShow"));
    auto list = std::dynamic_pointer_cast<HBRFeedbackListViewController>(feedback->currentFeedbackListViewController());
    ASSERT_TRUE(list) << "reading the answer opened no feedback thread";

    auto label = labelWithALink(list->view());
    ASSERT_TRUE(label) << "the thread shows no link";
    // As the label tells its delegate of a tap on the link.
    list->attributedLabelDidSelectLinkWithURL(*label, NSURL::URLWithString(link));
    tour.run(1);
    answer(tour, lookAtTheAlert(tour, "alert-feedback-link", link),
        HBRLocalizedString("HarborFeedbackListLinkActionCancel"));

    // A message of the thread swiped across shows its delete button.
    lookAtTheDeleteButton(tour, list->tableView(), "feedback-thread-delete-button");

    list->deleteAllMessagesAction();
    tour.run(1);
    answer(tour,
        lookAtTheAlert(
            tour, "alert-feedback-delete-all", HBRLocalizedString("HarborFeedbackListButonDeleteAllMessages")),
        HBRLocalizedString("HarborFeedbackListDeleteAllCancel"));
    EXPECT_FALSE(feedback->messagesWithStatus(HBRFeedbackMessageStatusDelivered).empty())
        << "the thread's messages went though \"delete all\" was cancelled";

    auto root = app.app().application->keyWindow()->rootViewController();
    dismissAllFrom(tour, root);
    feedback->setCurrentFeedbackListViewController(nullptr);

    app.expectNoOffenders();
}

// The kit's "Update Error", in the four orientations and answered: a check for a newer version
// that the user asks for (as the update screen's check button asks), answered by the update
// service with something that is not a version list.
TEST(EveryScreenState, KitsUpdateErrorCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    auto updates = HBRHarborManager::sharedHarborManager()->updateManager();
    ASSERT_TRUE(updates) << "the kit's update component is not running";

    SimFault garbled;
    garbled.path = "/api/2/apps/" + HBRHarborManager::sharedHarborManager()->appIdentifier();
    garbled.body = SimFault::Body::Malformed;
    app.services().sim().addFault(garbled);
    updates->checkForUpdateShowFeedback(true);
    tour.run(3);
    answer(tour, lookAtTheAlert(tour, "alert-kit-update-error", HBRLocalizedString(std::string("UpdateError"))),
        HBRLocalizedString(std::string("OK")));
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "the error stayed up once answered";
    app.services().sim().clearFaults();

    app.expectNoOffenders();
}

// The kit's "No Update", in the four orientations and answered: the update service lists
// nothing newer than the application any more (the newer version withdrawn), the kit hears so
// when the user comes back to the application, and the user, on the kit's update screen, taps
// its check button, the one place the application offers to ask for a check.
TEST(EveryScreenState, KitsNoUpdateAvailableCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    auto updates = HBRHarborManager::sharedHarborManager()->updateManager();
    ASSERT_TRUE(updates) << "the kit's update component is not running";

    app.services().sim().setNewerVersion(ServiceSimulator::NewerVersion::None);
    leaveAndComeBack(tour);
    ASSERT_FALSE(updates->isUpdateAvailable()) << "the kit still offers the withdrawn version";
    updates->showUpdateView();
    tour.run(3);
    auto screen = updateScreenInFront(updates);
    ASSERT_TRUE(screen) << "the update screen did not open";
    ASSERT_EQ(screen->appStoreButtonState(), HBRUpdateViewController::Check)
        << "the update screen offers no check for a newer version";
    ASSERT_TRUE(tapAtCentreInReach(tour, screen->appStoreButton())) << "the check button is out of reach";
    tour.run(2);

    auto alert
        = lookAtTheAlert(tour, "alert-kit-no-update", HBRLocalizedString(std::string("UpdateNoUpdateAvailableTitle")));
    ASSERT_TRUE(alert);
    EXPECT_NE(alert->message().find("7.0"), std::string::npos)
        << "the answer does not name the installed version: " << alert->message();
    EXPECT_TRUE(tapAtCentreInReach(tour, buttonOfTheAlert(alert, HBRLocalizedString(std::string("HarborOK")))))
        << "the answer's OK is out of reach";
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "the answer stayed up once tapped away";
    EXPECT_EQ(updateScreenInFront(updates), screen) << "answering the alert took the update screen down";
    EXPECT_EQ(screen->appStoreButtonState(), HBRUpdateViewController::Check);

    dismissAllFrom(tour, app.app().application->keyWindow()->rootViewController());
    app.expectNoOffenders();
}

// The kit's offer of a newer version the user must install, in the four orientations: raised as
// the kit raises it when it hears of one (the user coming back to the application), it cannot be
// put aside (it has no cancel button, and the tour's turning down of offers leaves it up), and
// each of its buttons can be tapped: "Show" opens the update screen, which cannot be closed
// either, and "Install" asks the system to install the newer version.
TEST(EveryScreenState, KitsMandatoryUpdateOfferCannotBePutAsideAndItsButtonsCanBeTapped)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    auto updates = HBRHarborManager::sharedHarborManager()->updateManager();
    ASSERT_TRUE(updates) << "the kit's update component is not running";

    app.services().sim().setNewerVersion(ServiceSimulator::NewerVersion::Mandatory);
    leaveAndComeBack(tour);
    const std::string title = HBRLocalizedString(std::string("UpdateAvailable"));
    const std::string show = HBRLocalizedString(std::string("UpdateShow"));
    const std::string install = HBRLocalizedString(std::string("UpdateInstall"));
    auto offer = lookAtTheAlert(tour, "alert-kit-update-mandatory", title);
    ASSERT_TRUE(offer);
    auto newest = updates->newestAppVersion();
    ASSERT_TRUE(newest);
    EXPECT_EQ(offer->message(),
        NSString::stringWithFormat(
            HBRLocalizedString(std::string("UpdateAlertMandatoryTextWithAppVersion")), newest->nameAndVersionString()));
    EXPECT_EQ(offer->cancelButtonIndex(), -1) << "the mandatory offer can be cancelled";
    std::vector<std::string> buttons;
    for (int32_t index = 0; index < offer->numberOfButtons(); ++index)
        buttons.push_back(offer->buttonTitleAtIndex(index));
    EXPECT_EQ(buttons, (std::vector<std::string> { show, install }));
    // The tour turns every offer down as it runs, with the offer's cancel button.
    tour.run(2);
    EXPECT_TRUE(offer->isVisible()) << "the mandatory offer was put aside";

    ASSERT_TRUE(tapAtCentreInReach(tour, buttonOfTheAlert(offer, show))) << "\"" << show << "\" is out of reach";
    tour.run(1);
    EXPECT_FALSE(offer->isVisible());
    auto screen = updateScreenInFront(updates);
    ASSERT_TRUE(screen) << "\"" << show << "\" opened no update screen";
    EXPECT_TRUE(screen->isMandatoryUpdate());
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem()) << "the mandatory update screen can be closed";
    EXPECT_EQ(screen->appStoreButtonState(), HBRUpdateViewController::Update);
    tour.look("kit-update-mandatory", [&] { return updateScreenInFront(updates) == screen; });
    dismissAllFrom(tour, app.app().application->keyWindow()->rootViewController());

    // Back again, the kit raises the offer again at once.
    leaveAndComeBack(tour);
    auto again = UIAlertView::visibleAlerts();
    ASSERT_EQ(again.size(), 1u) << "the mandatory offer was not raised again";
    ASSERT_EQ(again.front()->title(), title);
    auto opened = app.app().application->openedURLs().size();
    ASSERT_TRUE(tapAtCentreInReach(tour, buttonOfTheAlert(again.front(), install)))
        << "\"" << install << "\" is out of reach";
    EXPECT_FALSE(again.front()->isVisible());
    const auto& urls = app.app().application->openedURLs();
    ASSERT_EQ(urls.size(), opened + 1) << "\"" << install << "\" asked the system to install nothing";
    EXPECT_EQ(urls.back().rfind("itms-services://?action=download-manifest&url=", 0), 0u) << urls.back();

    app.expectNoOffenders();
}

} // namespace
