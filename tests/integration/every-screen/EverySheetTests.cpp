#include "app/core/KESTLiveDataManager.h"
#include "app/view-controllers/alerts/KESTAlertActivity.h"
#include "app/view-controllers/apps/KESTAppsViewController.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/gallery/KESTGalleryFullScreenViewController.h"
#include "app/view-controllers/gallery/KESTGalleryViewController.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "app/widgets/PHProgressHUD.h"
#include "net/NSURL.h"
#include "services/SKStoreProductViewController.h"
#include "testing/HeldURLAnswers.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UICollectionView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EveryScreen;

// The detail's overview, its photo button pressed (once the plane's photos have come), or nullptr
// when the overview did not open.
Ref<KESTOverviewDetailViewController> openThePhotos(ScreenTour& tour, const Ref<KESTDetailViewController>& detail)
{
    detail->userSelectedIndex(0);
    tour.run(1);
    auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->selectedViewController());
    if (!overview)
        return nullptr;
    for (int waited = 0; waited < 10 && !detail->planeImages().isArray(); ++waited)
        tour.run(1);
    overview->galleryPress(nullptr);
    tour.run(4);
    return overview;
}

// The screen of kind `Shown` the photo button opened in its sheet, or nullptr.
template <typename Shown>
Ref<Shown> shownPhotos(
    const Ref<KESTDetailViewController>& detail, const Ref<KESTOverviewDetailViewController>& overview)
{
    for (const Ref<UIViewController>& presenter :
        std::vector<Ref<UIViewController>> { overview, detail, detail->navigationController() }) {
        auto sheet = std::dynamic_pointer_cast<UINavigationController>(topmost(presenter));
        if (auto shown = sheet ? std::dynamic_pointer_cast<Shown>(sheet->topViewController()) : nullptr)
            return shown;
    }
    return nullptr;
}

void closeThePhotos(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen,
    const Ref<KESTDetailViewController>& detail, const Ref<KESTOverviewDetailViewController>& overview)
{
    for (const Ref<UIViewController>& presenter :
        std::vector<Ref<UIViewController>> { overview, detail, detail->navigationController() })
        dismissAllFrom(tour, presenter);
    closeDetail(tour, screen);
}

// The share sheets, each in the four orientations: the map's, a plane detail's and the Add Alert
// activity it offers (the alert editor for the plane), and a photo's from the pager; then the
// store's sheet a row of the maker's other apps opens. No control of each can be out of sight or
// reach, and no text cut off or run into other text.
TEST(EveryScreenState, ShareSheetsAddAlertAndStoreSheet)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();
    auto root = app.app().application->keyWindow()->rootViewController();

    auto mapSheet = showMapShareSheet(tour, screen, root);
    ASSERT_TRUE(mapSheet) << "the map's share button showed no share sheet";
    tour.look("map-share-sheet", [&] { return topmost(root) == Ref<UIViewController>(mapSheet); });
    mapSheet->cancel();
    tour.run(1);
    dismissAllFrom(tour, root);

    auto detail = openDetailOfAPlane(tour, screen, 0);
    ASSERT_TRUE(detail) << "no plane's detail opened";
    detail->showShareOptions();
    tour.run(2);
    auto detailSheet = detail->lastShareSheet();
    ASSERT_TRUE(detailSheet && detailSheet->presentingViewController()) << "the detail showed no share sheet";
    auto sharedFrom = detailSheet->presentingViewController();
    tour.look("detail-share-sheet", [&] { return topmost(sharedFrom) == Ref<UIViewController>(detailSheet); });
    std::string addAlert;
    for (const auto& activity : detailSheet->applicationActivities()) {
        if (std::dynamic_pointer_cast<KESTAlertActivity>(activity))
            addAlert = activity->activityType();
    }
    ASSERT_FALSE(addAlert.empty()) << "the detail's share sheet offers no Add Alert";
    EXPECT_TRUE(detailSheet->chooseActivity(addAlert));
    tour.run(2);
    auto added = topmost(sharedFrom);
    EXPECT_TRUE(added != sharedFrom && added != Ref<UIViewController>(detailSheet)) << "Add Alert opened nothing";
    tour.look("detail-add-alert", [&] { return topmost(sharedFrom) == added; });
    dismissAllFrom(tour, sharedFrom);

    auto overview = openThePhotos(tour, detail);
    ASSERT_TRUE(overview) << "the plane's overview tab did not open";
    auto grid = shownPhotos<KESTGalleryViewController>(detail, overview);
    ASSERT_TRUE(grid && grid->collectionView()) << "the overview's photo button opened no photo grid";
    grid->collectionViewDidSelectItemAtIndexPath(grid->collectionView(), NSIndexPath::indexPathForItemInSection(0, 0));
    tour.run(4);
    auto pager = std::dynamic_pointer_cast<KESTGalleryFullScreenViewController>(
        grid->navigationController()->topViewController());
    ASSERT_TRUE(pager) << "a tap on a photo did not open it full screen";
    pager->sharePress(nullptr);
    tour.run(2);
    auto photoSheet = std::dynamic_pointer_cast<UIActivityViewController>(topmost(pager->navigationController()));
    EXPECT_TRUE(photoSheet) << "the photo's share button showed no share sheet";
    tour.look("photo-share-sheet",
        [&] { return photoSheet && topmost(pager->navigationController()) == Ref<UIViewController>(photoSheet); });
    if (photoSheet)
        photoSheet->cancel();
    tour.run(1);
    closeThePhotos(tour, screen, detail, overview);

    screen->showKESTApps();
    tour.run(3);
    auto appsNavigation = std::dynamic_pointer_cast<UINavigationController>(topmost(root));
    auto apps = appsNavigation ? std::dynamic_pointer_cast<KESTAppsViewController>(appsNavigation->topViewController())
                               : nullptr;
    ASSERT_TRUE(apps && apps->tableView()) << "the maker's other apps did not open";
    for (int waited = 0; waited < 10 && apps->numberOfSectionsInTableView(apps->tableView()) == 0; ++waited)
        tour.run(1);
    ASSERT_GT(apps->numberOfSectionsInTableView(apps->tableView()), 0) << "the other apps list no app";
    apps->tableViewDidSelectRowAtIndexPath(apps->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
    tour.run(2);
    EXPECT_TRUE(std::dynamic_pointer_cast<SKStoreProductViewController>(topmost(root)))
        << "a row of the other apps opened no store sheet";
    tour.look("apps-store-sheet",
        [&] { return std::dynamic_pointer_cast<SKStoreProductViewController>(topmost(root)) != nullptr; });
    dismissAllFrom(tour, appsNavigation);
    dismissAllFrom(tour, root);

    app.expectNoOffenders();
}

// The augmented-reality view's share sheet, the camera's still under the view's labels, as its
// share button shows it over the view the menu opens, in the four orientations. No control of it
// can be out of sight or reach, and no text cut off or run into other text.
TEST(EveryScreenState, AugmentedRealityShareSheet)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 5);
    auto wrapper = std::dynamic_pointer_cast<UINavigationController>(topmost(menu->navigationController()));
    auto view = wrapper ? std::dynamic_pointer_cast<KESTARViewController>(wrapper->topViewController()) : nullptr;
    ASSERT_TRUE(view) << "the menu's row opened no augmented-reality view";
    view->sharePress();
    tour.run(2);
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(topmost(wrapper));
    ASSERT_TRUE(sheet) << "the augmented-reality view's share button showed no share sheet";
    tour.look("ar-share-sheet", [&] { return topmost(wrapper) == Ref<UIViewController>(sheet); });
    sheet->cancel();
    tour.run(1);
    dismissAllFrom(tour, wrapper);
    closeMenu(tour, screen);

    app.expectNoOffenders();
}

// A plane's detail in the map's popover, opened as a tap on its callout opens it, while the plane
// leaves the feed under it (it lands, or its transponder goes quiet) and a full poll drops it:
// the popover goes with the plane's marker, and the map it leaves is looked at in the four
// orientations. No control of it can be out of sight or reach, and no text cut off or run into
// other text.
TEST(EveryScreenState, DetailGoesWithAPlaneThatLeftTheFeed)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto detail = openDetailOfAPlane(tour, screen, 0);
    ASSERT_TRUE(detail && detail->plane()) << "no plane's detail opened";
    std::string hex = detail->plane()->adshex();
    app.services().sim().setLeftOutOfFeed(hex, true);
    KESTLiveDataManager::sharedInstance()->performFullPoll();
    tour.run(3);
    ASSERT_FALSE(KESTLiveDataManager::sharedInstance()->planeWithADSHEX(hex)) << hex << " stayed in the feed";
    auto detailGone = [&] {
        auto popover = screen->mapViewPOC();
        return !popover || !popover->isPopoverVisible();
    };
    EXPECT_TRUE(detailGone()) << "the detail stayed up over a marker that went";
    tour.look("map-detail-plane-left-the-feed", detailGone);
    closeDetail(tour, screen);
    app.services().sim().setLeftOutOfFeed(hex, false);

    app.expectNoOffenders();
}

// A plane with one photo: the overview's photo button opens that photo full screen, with no grid
// before it, in the four orientations. No control of it can be out of sight or reach, and no text
// cut off or run into other text.
TEST(EveryScreenState, OnePhotoPager)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto plane = aPlaneWithARegistration(0);
    ASSERT_TRUE(plane) << "the feed has no plane with a registration";
    app.services().sim().setPhotoCount(plane->reg(), 1);
    auto detail = openDetailOfAPlane(tour, screen, 0);
    ASSERT_TRUE(detail) << "no plane's detail opened";
    auto overview = openThePhotos(tour, detail);
    ASSERT_TRUE(overview) << "the plane's overview tab did not open";
    ASSERT_TRUE(detail->planeImages().isArray() && detail->planeImages().count() == 1)
        << "the plane's photos are not the one photo the service answers";
    auto pager = shownPhotos<KESTGalleryFullScreenViewController>(detail, overview);
    ASSERT_TRUE(pager) << "the photo button of a plane with one photo did not open it full screen";
    tour.look("photo-pager-one-photo",
        [&] { return shownPhotos<KESTGalleryFullScreenViewController>(detail, overview) == pager; });
    closeThePhotos(tour, screen, detail, overview);

    app.expectNoOffenders();
}

// The progress overlay a plane's screens put up while the service's answer is on its way, held
// back so that it can be looked at in the four orientations: over the aircraft's history while
// its past flights come, and over the photo pager of a plane with one photo while the photo
// comes. Once the answer comes the overlay goes and the history lists its flights. No control of
// either can be out of sight or reach, and no text cut off or run into other text.
TEST(EveryScreenState, ProgressOverlayOverTheHistoryAndThePhotoCanBeSeenUntilTheAnswerComes)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto plane = aPlaneWithARegistration(0);
    ASSERT_TRUE(plane) << "the feed has no plane with a registration";
    app.services().sim().setPhotoCount(plane->reg(), 1);
    auto detail = openDetailOfAPlane(tour, screen, 0);
    ASSERT_TRUE(detail) << "no plane's detail opened";
    auto overlayUp = [](const Ref<UIViewController>& over) {
        auto overlay = PHProgressHUD::HUDForView(over->view());
        return overlay && !overlay->isHidden() && overlay->alpha() > 0.99f;
    };

    {
        detail->userSelectedIndex(2);
        tour.run(1);
        auto aircraft = std::dynamic_pointer_cast<KESTAircraftDetailViewController>(detail->selectedViewController());
        ASSERT_TRUE(aircraft && detail->navigationController()) << "the plane's aircraft tab did not open";
        HeldURLAnswers answers;
        answers.hold("/APPAPIv2/getHistoryForPlane.php");
        aircraft->showHistory();
        tour.run(2);
        auto history
            = std::dynamic_pointer_cast<KESTHistoryViewController>(detail->navigationController()->topViewController());
        ASSERT_TRUE(history) << "the aircraft's history did not open";
        ASSERT_EQ(answers.held(), 1u) << "the history sent no request for the past flights";
        ASSERT_TRUE(overlayUp(history)) << "no progress overlay is up over the history";
        tour.look("progress-over-history", [&] { return overlayUp(history); });
        answers.release();
        tour.run(3);
        EXPECT_FALSE(PHProgressHUD::HUDForView(history->view())) << "the overlay stayed once the flights came";
        EXPECT_TRUE(history->flightAt(0, 0)) << "the history lists no past flight";
        detail->navigationController()->popToRootViewControllerAnimated(false);
        tour.run(1);
    }

    detail->userSelectedIndex(0);
    tour.run(1);
    auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->selectedViewController());
    ASSERT_TRUE(overview) << "the plane's overview tab did not open";
    for (int waited = 0; waited < 10 && !detail->planeImages().isArray(); ++waited)
        tour.run(1);
    ASSERT_TRUE(detail->planeImages().isArray() && detail->planeImages().count() == 1)
        << "the plane's photos are not the one photo the service answers";
    auto photo = NSURL::URLWithString(detail->planeImages().objectAtIndex(0).objectForKey("fullsize").stringValue());
    ASSERT_TRUE(photo) << "the photo has no address";
    HeldURLAnswers answers;
    answers.hold(photo->path());
    overview->galleryPress(nullptr);
    tour.run(2);
    auto pager = shownPhotos<KESTGalleryFullScreenViewController>(detail, overview);
    ASSERT_TRUE(pager) << "the photo button of a plane with one photo did not open it full screen";
    ASSERT_GE(answers.held(), 1u) << "the pager sent no request for the photo";
    ASSERT_TRUE(overlayUp(pager)) << "no progress overlay is up over the photo pager";
    tour.look("progress-over-photo-pager", [&] { return overlayUp(pager); });
    answers.release();
    tour.run(3);
    EXPECT_FALSE(PHProgressHUD::HUDForView(pager->view())) << "the overlay stayed once the photo came";
    closeThePhotos(tour, screen, detail, overview);

    app.expectNoOffenders();
}

} // namespace
