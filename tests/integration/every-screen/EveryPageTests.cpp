#include "app/core/KESTMessagingManager.h"
#include "app/view-controllers/common/KESTWebViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/gallery/KESTGalleryViewController.h"
#include "app/view-controllers/gallery/KESTNoImageWarningView.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborManager.h"
#include "servicesim/SimFault.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIWebView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EveryScreen;

// Whether `view` or a view inside it, shown, says there is no photo.
bool showsNoImageWarning(const Ref<UIView>& view)
{
    if (!view || view->isHidden())
        return false;
    if (std::dynamic_pointer_cast<KESTNoImageWarningView>(view))
        return true;
    for (const auto& subview : view->subviews()) {
        if (showsNoImageWarning(subview))
            return true;
    }
    return false;
}

// The pages the application shows of itself, each in the four orientations: the in-app message
// (its close button usable after five seconds), loaded and failed to load, and the page of a
// newer version, each as the service's answer to the message poll opens it over the whole
// application; the kit's feedback
// thread with no message yet; and a plane's overview when the photo service has no photo of it,
// with the photo grid its photo button opens. No control of each can be out of sight or reach,
// and no text cut off or run into other text.
TEST(EveryScreenState, MessagePagesEmptyFeedbackAndNoPhoto)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    auto root = app.app().application->keyWindow()->rootViewController();
    std::string page = app.services().baseUrl() + "apphelp/faqv7.php?lang=en";

    // Nothing listens on the loopback's port 1: the page there fails to load.
    std::string nowhere = "http://127.0.0.1:1/message";
    auto message = [](int32_t id, const std::string& url) {
        return Value::dictionary({ { "message", Value::dictionary({ { "messageID", id }, { "messageURL", url } }) } });
    };
    const struct {
        const char* name;
        Value answer;
        int32_t lastMessage, seenVersion;
    } polls[] = {
        { "in-app-message", message(7, page), 6, 0 },
        { "in-app-message-failed-to-load", message(8, nowhere), 7, 0 },
        { "in-app-version-page",
            Value::dictionary({ { "version", Value::dictionary({ { "latestVersion", 9 }, { "versionURL", page } }) } }),
            0, 8 },
    };
    for (const auto& poll : polls) {
        SCOPED_TRACE(poll.name);
        app.app().delegate->messagingManager()->handleAnswer(poll.answer, poll.lastMessage, poll.seenVersion);
        tour.run(3);
        auto shown = std::dynamic_pointer_cast<KESTWebViewController>(topmost(root));
        ASSERT_TRUE(shown && shown->webView()) << "the poll's answer opened no page";
        EXPECT_FALSE(shown->webView()->isLoading()) << "the page is still loading";
        // A page that loads shows itself; one that fails, a line saying it could not be loaded.
        EXPECT_GT(shown->webView()->contentHeight(), 0) << "the page shows nothing";
        tour.run(5);
        tour.look(poll.name, [&] { return topmost(root) == Ref<UIViewController>(shown); });
        dismissAllFrom(tour, root);
    }

    auto feedback = HBRHarborManager::sharedHarborManager()->feedbackManager();
    ASSERT_TRUE(feedback) << "the kit's feedback component is not running";
    feedback->showFeedbackListView();
    tour.run(3);
    EXPECT_TRUE(feedback->currentFeedbackListViewController()) << "the feedback thread did not open";
    tour.look("feedback-empty", [&] { return feedback->currentFeedbackListViewController() && topmost(root) != root; });
    dismissAllFrom(tour, root);
    feedback->setCurrentFeedbackListViewController(nullptr);

    SimFault noPhoto;
    noPhoto.path = "/searchPhotos.php";
    noPhoto.body = SimFault::Body::EmptyArray;
    app.services().sim().addFault(noPhoto);
    auto detail = openDetailOfAPlane(tour, screen, 0);
    ASSERT_TRUE(detail) << "no plane's detail opened";
    detail->userSelectedIndex(0);
    tour.run(2);
    auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->selectedViewController());
    ASSERT_TRUE(overview) << "the plane's overview tab did not open";
    // The photo service's empty answer comes after the overview has opened.
    for (int waited = 0; waited < 10 && !showsNoImageWarning(detail->view()); ++waited)
        tour.run(1);
    EXPECT_TRUE(showsNoImageWarning(detail->view())) << "the overview does not say there is no photo";
    tour.look("detail-overview-no-photo", [&] { return showsNoImageWarning(detail->view()); });
    overview->galleryPress(nullptr);
    tour.run(3);
    auto gridUp = [&] {
        for (const Ref<UIViewController>& presenter :
            std::vector<Ref<UIViewController>> { overview, detail, detail->navigationController() }) {
            auto sheet = std::dynamic_pointer_cast<UINavigationController>(topmost(presenter));
            if (sheet && std::dynamic_pointer_cast<KESTGalleryViewController>(sheet->topViewController()))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(gridUp()) << "the photo button of a plane with no photo opened no photo grid";
    tour.look("gallery-no-photo", gridUp);
    for (const Ref<UIViewController>& presenter :
        std::vector<Ref<UIViewController>> { overview, detail, detail->navigationController() })
        dismissAllFrom(tour, presenter);
    closeDetail(tour, screen);
    app.services().sim().clearFaults();

    app.expectNoOffenders();
}

} // namespace
