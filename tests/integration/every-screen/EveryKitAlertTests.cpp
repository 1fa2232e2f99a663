#include "net/NSURL.h"
#include "sdk/HBRAttributedLabel.h"
#include "sdk/HBRFeedbackListViewController.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRFeedbackMessage.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRUpdateManager.h"
#include "servicesim/SimFault.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIAlertView.h"

#include <gtest/gtest.h>

#include <string>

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

// The alerts of the kit's feedback, each in the four orientations and answered as a user answers
// it: the developer's answer arriving while the thread is closed, read; in the thread, a tap on
// the link in that answer; the thread's "delete all". No control of each can be out of sight or
// reach, and no text cut off or run into other text.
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

} // namespace
