#include "app/demo/KESTDetailScreensDemo.h"

#include "app/core/KESTAirport.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/demo/KESTDemoRun.h"
#include "app/view-controllers/airport/KESTAirportViewCell.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/gallery/KESTGalleryFullScreenViewController.h"
#include "app/view-controllers/gallery/KESTGalleryViewController.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "mapkit/MKMapView.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIImageView.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISegmentedControl.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace KESTDetailScreensDemo {

namespace {

void closePopover(const Ref<KESTAppleMapViewController>& screen)
{
    if (auto popover = screen->mapViewPOC()) {
        popover->dismissPopoverAnimated(false);
        screen->popoverControllerDidDismissPopover(popover);
    }
}

} // namespace

static bool writeScreens(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTPlane>& plane,
    const std::function<bool(const std::string&)>& write, const std::function<void(double)>& run);

// The plane with a flight number on the map nearest `plane`, whose schedule the detail shows
// (the route's progress among it): one at cruising height when there is one, else one in the
// air at all; `plane` itself when no plane on the map has a flight number.
Ref<KESTPlane> scheduledPlaneNear(const Ref<KESTPlane>& plane)
{
    Ref<KESTPlane> scheduled;
    double best = 1e9;
    KESTLocation center = plane->coordinate();
    for (const auto& annotation : KESTMapController::sharedInstance()->customAnnotations()) {
        auto candidate = std::dynamic_pointer_cast<KESTPlane>(annotation);
        if (!candidate || candidate->fltno().empty() || candidate->altitude() <= 0)
            continue;
        KESTLocation at = candidate->coordinate();
        double d = std::hypot(at.latitude - center.latitude, at.longitude - center.longitude);
        // Lower planes count as farther, so one at cruising height is preferred.
        if (candidate->altitude() < 3000)
            d += 1000;
        if (d < best) {
            best = d;
            scheduled = candidate;
        }
    }
    return scheduled ? scheduled : plane;
}

bool writeAll(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTPlane>& plane,
    const std::function<bool(const std::string&)>& write, const std::function<void(double)>& run)
{
    return writeScreens(screen, scheduledPlaneNear(plane), write, run);
}

static bool writeScreens(const Ref<KESTAppleMapViewController>& screen, const Ref<KESTPlane>& plane,
    const std::function<bool(const std::string&)>& write, const std::function<void(double)>& run)
{
    bool ok = true;
    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
    run(2);
    screen->showDetailScreenForAnnotation(plane);
    run(4);
    auto detail = screen->activePlaneDetailVC();
    if (!detail)
        return KESTDemoRun::notShown(
            "detail-overview.png and the other detail screens", "the plane's detail popover did not open");
    const char* names[] = { "detail-overview.png", "detail-flight.png", "detail-aircraft.png" };
    for (uint32_t tab = 0; tab < 3; ++tab) {
        detail->userSelectedIndex(tab);
        run(tab == 1 ? 3 : 1.5);
        ok = write(names[tab]) && ok;
    }

    // The aircraft's past flights, then the first one's track.
    auto navigation = detail->navigationController();
    auto aircraft = std::dynamic_pointer_cast<KESTAircraftDetailViewController>(detail->selectedViewController());
    if (navigation && aircraft) {
        aircraft->showHistory();
        run(3);
        auto history = std::dynamic_pointer_cast<KESTHistoryViewController>(navigation->topViewController());
        if (history && history->flightAt(0, 0)) {
            history->tableViewDidSelectRowAtIndexPath(
                history->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
            run(4);
            ok = write("history.png") && ok;
        } else {
            ok = KESTDemoRun::notShown("history.png", "the aircraft's history listed no past flight");
        }
        navigation->popToRootViewControllerAnimated(false);
        run(1);
    } else {
        ok = KESTDemoRun::notShown("history.png", "the plane's aircraft tab did not open");
    }

    // The photo grid, from the overview's header.
    detail->userSelectedIndex(0);
    run(1);
    if (auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->selectedViewController())) {
        overview->galleryPress(nullptr);
        run(4);
        std::vector<Ref<UIViewController>> presenters { overview, detail, detail->navigationController() };
        bool gridShown = false;
        // The second photo of the grid, full screen in the pager, as a tap on it opens it.
        for (const auto& presenter : presenters) {
            auto sheet = presenter
                ? std::dynamic_pointer_cast<UINavigationController>(presenter->presentedViewController())
                : nullptr;
            auto grid
                = sheet ? std::dynamic_pointer_cast<KESTGalleryViewController>(sheet->topViewController()) : nullptr;
            if (!grid || !grid->collectionView())
                continue;
            gridShown = true;
            ok = write("gallery.png") && ok;
            int32_t photos = grid->collectionViewNumberOfItemsInSection(grid->collectionView(), 0);
            grid->collectionViewDidSelectItemAtIndexPath(
                grid->collectionView(), NSIndexPath::indexPathForItemInSection(photos > 1 ? 1 : 0, 0));
            run(4);
            if (std::dynamic_pointer_cast<KESTGalleryFullScreenViewController>(sheet->topViewController()))
                ok = write("photo.png") && ok;
            else
                ok = KESTDemoRun::notShown("photo.png", "a tap on a photo of the grid did not open it full screen");
            break;
        }
        if (!gridShown) {
            KESTDemoRun::notShown("gallery.png", "the overview's photo button did not open the photo grid");
            ok = KESTDemoRun::notShown("photo.png", "the photo grid did not open");
        }
        for (const auto& presenter : presenters) {
            if (presenter && presenter->presentedViewController())
                presenter->dismissViewControllerAnimatedCompletion(false, nullptr);
        }
        run(1);
    } else {
        KESTDemoRun::notShown("gallery.png", "the plane's overview tab did not open");
        ok = KESTDemoRun::notShown("photo.png", "the plane's overview tab did not open");
    }
    closePopover(screen);
    screen->mapView()->setSelectedAnnotations({});
    screen->deselectAnnotation(plane);
    run(1);

    // The board of the busiest airport of the area.
    Ref<KESTAirport> board;
    for (const auto& airport : KESTAirport::airportsFromBundle()) {
        if (airport->iata() == "LHR") {
            board = airport;
            break;
        }
    }
    if (!board)
        return KESTDemoRun::notShown("airport-board.png", "the bundle's airports have no LHR");
    screen->showDetailScreenForAnnotation(board);
    run(4);
    auto boardNavigation = screen->mapViewPOC()
        ? std::dynamic_pointer_cast<UINavigationController>(screen->mapViewPOC()->contentViewController())
        : nullptr;
    auto boardScreen = boardNavigation
        ? std::dynamic_pointer_cast<KESTAirportViewController>(boardNavigation->topViewController())
        : nullptr;
    // The board's flights come from the service, then the open row asks for its airline's logo:
    // each step waits for what it needs rather than for a fixed time. Only a flight whose plane
    // is live names its airline (a landed one shows no logo), so the row opened is the first
    // such flight, or the first row when none is in the air. A board listing a single flight,
    // as the hours of the day bring, has that row opened.
    auto table = boardScreen ? boardScreen->tableView() : nullptr;
    auto liveRow = [&]() -> Ref<NSIndexPath> {
        const Value& flights = boardScreen->results().objectForKey(boardScreen->currentKey());
        for (size_t row = 0; flights.isArray() && row < flights.count(); ++row) {
            const Value& adshex = flights[row].objectForKey("adshex");
            auto plane
                = adshex.isString() ? KESTLiveDataManager::sharedInstance()->planeWithADSHEX(adshex.string()) : nullptr;
            if (plane && !plane->airlineICAO().value_or("").empty())
                return NSIndexPath::indexPathForRowInSection(int32_t(row), 0);
        }
        return nullptr;
    };
    // In the night an airport may list departures only (or arrivals only): once the board has
    // come, it is switched to the side that lists flights, as a user would switch it.
    auto listed = [&](const std::string& key) -> size_t {
        const Value& flights = boardScreen->results().objectForKey(key);
        return flights.isArray() ? flights.count() : 0;
    };
    if (table && KESTDemoRun::runUntil(run, 10, [&] {
            return boardScreen->results().objectForKey("arr").isArray()
                || boardScreen->results().objectForKey("dep").isArray();
        })) {
        std::string other = boardScreen->currentKey() == "dep" ? "arr" : "dep";
        if (listed(boardScreen->currentKey()) == 0 && listed(other) > 0) {
            if (auto toggle = boardScreen->toggleControl())
                toggle->setSelectedSegmentIndex(other == "arr" ? 0 : 1);
            boardScreen->switchBoard(boardScreen->toggleControl());
        }
    }
    if (table
        && KESTDemoRun::runUntil(run, 10, [&] { return boardScreen->tableViewNumberOfRowsInSection(table, 0) > 0; })) {
        auto open = liveRow();
        bool live = open != nullptr;
        if (!live)
            open = NSIndexPath::indexPathForRowInSection(0, 0);
        boardScreen->tableViewDidSelectRowAtIndexPath(table, open);
        table->scrollToRowAtIndexPathAtScrollPositionAnimated(open, UITableViewScrollPositionNone, false);
        bool logo = live && KESTDemoRun::runUntil(run, 10, [&] {
            auto cell = std::dynamic_pointer_cast<KESTAirportViewCell>(table->cellForRowAtIndexPath(open));
            return cell && cell->airlineLogo() && cell->airlineLogo()->image();
        });
        if (live && !logo)
            std::fprintf(stderr, "volantrix: the open row of the airport board showed no airline logo\n");
        // The row's opening animation.
        run(0.5);
        ok = write("airport-board.png") && ok;
    } else {
        ok = KESTDemoRun::notShown("airport-board.png", "the airport board listed no flight");
    }
    closePopover(screen);
    run(1);
    return ok;
}

} // namespace KESTDetailScreensDemo
