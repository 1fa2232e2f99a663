/*
 * Builds the map screen inside its container and window for each test, and offers helpers that
 * drive it and measure its bars. SetUp registers a feed answer before any controller exists, then
 * shows the window and lets pending work finish. The helpers act on that live screen, and time
 * moves only when settle() advances the virtual clock held by the scope. TearDown undoes the
 * hierarchy from the outermost presentation inwards before the shared objects are reset.
 */
#pragma once

#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTAirport.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "testing/Drain.h"
#include "testing/URLStubs.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISearchBar.h"
#include "uikit/UITextField.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"
#include "vxbuild/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The map screen inside the root container in a key window, as the application runs it.
class KESTMapViewControllerBarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        URLStubSpec quiet = quietFeedStub();
        quiet.headers = { { "Content-Type", "application/json" } };
        stubs.add(quiet);
        // The flag is the inverse of the hook: the default showsIntro() of false stores true, so
        // the intro counts as already shown. It has to be set before the controllers are created
        // and displayed.
        KESTSettingsManager::sharedInstance()->setHasShownIntroView(!showsIntro());
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 1024, 768));
        container = KESTMapContainerViewController::initWithNibNameBundle({}, nullptr);
        window->setRootViewController(container);
        screen = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
        container->setVisibleMapController(screen);
        window->makeKeyAndVisible();
        settle();
    }
    void TearDown() override
    {
        // Anything presented is dismissed without animation while the screen and container are
        // still held, since both are reached through them.
        if (screen->poc())
            screen->poc()->dismissPopoverAnimated(false);
        if (container->presentedViewController())
            container->dismissViewControllerAnimatedCompletion(false, nullptr);
        settle();
        container->teardownVisibleMapController();
        window->setRootViewController(nullptr);
        screen = nullptr;
        container = nullptr;
        window = nullptr;
        // Drained after the references are dropped, so work queued by the teardown runs before the
        // shared state is cleared.
        drainAll();
        KESTFilterDataManager::sharedInstance()->setManagedObjectContext(nullptr);
        UIApplicationHost::resetForTesting();
    }
    // Override to return true for a test that needs the intro. SetUp calls it on the fully built
    // fixture, so the override takes effect.
    virtual bool showsIntro() const { return false; }

    // Where the bar buttons stand in the window, as the bars are laid out now.
    using BarItem = const Ref<UIBarButtonItem>& (KESTMapViewController::*)() const;
    // Takes a getter of the screen, calls it through the member pointer and converts the view's
    // own bounds; a null target view means window coordinates. The item must have a custom view.
    CGRect customItemInWindow(BarItem item) const
    {
        auto view = ((*screen).*item)()->customView();
        return view->convertRectToView(view->bounds(), nullptr);
    }
    CGRect settingsItemInWindow() const
    {
        // Found by position: the item must be the seventh in the bottom toolbar, so adding or
        // reordering items before it changes what is measured.
        auto toolbar = screen->bottomToolbar();
        return toolbar->convertRectToView(toolbar->frameForItem(toolbar->items()[6]), nullptr);
    }

    // The first drain lets queued work schedule its timers before the clock moves; the second runs
    // what the advance made due.
    void settle(double seconds = 1)
    {
        drainAll();
        scope.clock().advance(seconds);
        drainAll();
    }
    // The application's own store, handed to the filters and the screen as the launch hands it.
    Ref<NSManagedObjectContext> useTheApplicationsStore()
    {
        // The bundle path points at the source resources only while the delegate produces its
        // context, so later bundle lookups don't depend on it.
        NSBundle::setMainBundlePath(VX_SOURCE_DIR "/resources");
        auto context = KESTAppDelegate::init()->managedObjectContext();
        NSBundle::setMainBundlePath({});
        KESTFilterDataManager::sharedInstance()->setManagedObjectContext(context);
        screen->setManagedObjectContext(context);
        return context;
    }
    // The tablet's upright window, the interface turned with it (the fixture's is on its side).
    void holdUpright()
    {
        // Width and height swap from the 1024 by 768 of SetUp. Nothing is drained here, so callers
        // settle before measuring.
        window->setFrame(CGRectMake(0, 0, 768, 1024));
        UIApplicationHost::rotateInterface(UIInterfaceOrientationPortrait);
    }
    // The airport of the bundled list with this code, or nullptr.
    static Ref<KESTAirport> listedAirport(const std::string& icao)
    {
        // Exact, case-sensitive comparison; the first match wins.
        for (const auto& airport : KESTLiveDataManager::sharedInstance()->airportArray()) {
            if (airport->icao() == icao)
                return airport;
        }
        return nullptr;
    }
    // The tablet's upright window, and a feed of one plane, "A1" at (51.5, -0.5): the plane.
    Ref<KESTPlane> uprightWithOnePlane()
    {
        holdUpright();
        // The answer is parsed directly instead of being fetched. Its record is keyed by "A1"
        // while its callsign is "CA1", so the lookup below must use the hex.
        KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
            feedAnswer({ { "A1", 51.5, -0.5 } }), true, nullptr, nullptr);
        settle(2);
        return KESTLiveDataManager::sharedInstance()->planeWithADSHEX("A1");
    }
    void type(const std::string& text)
    {
        // Inserts into the field, so successive calls build up the text. The clock stays still;
        // work waiting on a delay needs settle().
        screen->searchBar()->searchField()->insertText(text);
        drainAll();
    }
    // Every schedule search finds nothing.
    void stubEmptySchedules()
    {
        URLStubSpec schedule;
        schedule.url = "http://feed.invalid/APPAPI/flightSchedule.php";
        // Prefix matching lets one stub cover requests whose query differs, such as "?icao=" with
        // various phrases. The SetUp stub's prefix covers this address too, but answers with an
        // object rather than an array.
        schedule.matchPrefix = true;
        schedule.headers = { { "Content-Type", "application/json" } };
        schedule.body = "[]";
        stubs.add(schedule);
    }
    std::vector<std::string> schedulePhrases() const
    {
        std::vector<std::string> phrases;
        // Keeps whatever follows the marker, to the end of the URL and without decoding:
        // "flightSchedule.php?icao=EGLL" yields "EGLL". Requests without the marker are skipped.
        const std::string marker = "flightSchedule.php?icao=";
        for (const auto& record : stubs.allRequests()) {
            auto at = record.url.find(marker);
            if (at != std::string::npos)
                phrases.push_back(record.url.substr(at + marker.size()));
        }
        return phrases;
    }

    // Declared first so that it is built before the other members and destroyed after them; its
    // destructor resets the application's singletons.
    MapTestScope scope;
    URLStubs stubs;
    Ref<UIWindow> window;
    Ref<KESTMapContainerViewController> container;
    Ref<KESTAppleMapViewController> screen;
};
