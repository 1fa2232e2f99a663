/*
 * Opens a plane's detail screen against stubbed services and checks what its overview, flight and
 * aircraft tabs show, along with some of their table cells on their own. Most tests make a
 * DetailTestScope, register answers, build a plane with detailPlane, open it with openDetail, pick
 * a tab with tabOf and then ask that tab for rows and heights. Answers have to be registered
 * before openDetail, which drains the queue and so lets undelayed ones arrive; a delayed answer
 * needs the virtual clock advanced and another drain. Cells come in two ways: straight from the
 * tab's data source, enough to check how a row is built, or from the laid out table, needed where
 * a cell already on screen has to change.
 */
#include "app/core/KESTPlaneServices.h"
#include "app/tests/WholeTextSupport.h"
#include "app/tests/detail/DetailTestSupport.h"
#include "app/view-controllers/cockpit/KESTCockpitViewController.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTAircraftOverviewViewCell.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightCodeshareViewCell.h"
#include "app/view-controllers/detail/KESTFlightDaysOfOperationViewCell.h"
#include "app/view-controllers/detail/KESTFlightDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightGraphViewController.h"
#include "app/view-controllers/detail/KESTFlightScheduledViewCell.h"
#include "app/view-controllers/detail/KESTGeneralOverviewViewCell.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/detail/KESTPlaneHeaderViewCell.h"
#include "app/view-controllers/detail/KESTSingleColumnViewCell.h"
#include "app/view-controllers/detail/KESTThreeColumnViewCell.h"
#include "app/view-controllers/gallery/KESTNoImageWarningView.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "app/widgets/KESTRouteProgressView.h"
#include "foundation/NSBundle.h"
#include "graphics/CADisplayLink.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIFont.h"
#include "mapkit/MKMapCamera.h"
#include "mapkit/MKMapView.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "testing/ScreenUsability.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINib.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace {

// Finds the tab by its class, so tests do not depend on the order of the tabs. Gives the first
// child that is a Tab or derives from it, and null when there is none, which is why callers assert
// on the result before going on.
template <typename Tab> Ref<Tab> tabOf(const Ref<KESTDetailViewController>& detail)
{
    for (const auto& child : detail->viewControllers()) {
        if (auto tab = std::dynamic_pointer_cast<Tab>(child))
            return tab;
    }
    return nullptr;
}

// The overview's table laid out as shown, 320 x 500, and the cell its header row shows in.
Ref<KESTPlaneHeaderViewCell> shownHeader(const Ref<KESTOverviewDetailViewController>& overview)
{
    // The order matters here: a table makes cells for the rows inside its bounds, so the frame
    // comes before the reload, and the forced layout makes the cells at once. Without it
    // cellForRowAtIndexPath could find no cell for row 0. The result is also null if the row holds
    // another class of cell.
    auto table = overview->tableView();
    table->setFrame(CGRectMake(0, 0, 320, 500));
    table->reloadData();
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<KESTPlaneHeaderViewCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)));
}

// Asks the tab's data source directly, so the table need not be laid out and the cell need not be
// the one on screen. A row built from another class gives null, so naming the Cell also checks
// which kind of cell the tab chose for its present data.
template <typename Cell, typename Tab> Ref<Cell> row(const Ref<Tab>& tab, int32_t index)
{
    return std::dynamic_pointer_cast<Cell>(
        tab->tableViewCellForRowAtIndexPath(tab->tableView(), NSIndexPath::indexPathForRowInSection(index, 0)));
}

// The tab has to answer with a height for the row, as the optional it returns is dereferenced.
template <typename Tab> CGFloat height(const Ref<Tab>& tab, int32_t index)
{
    return *tab->tableViewHeightForRowAtIndexPath(tab->tableView(), NSIndexPath::indexPathForRowInSection(index, 0));
}

// The detail screen in its navigation controller, which the test keeps alive.
struct OpenDetail {
    // Held here so that the stack outlives openDetail; tests that push screens read its
    // topViewController.
    Ref<UINavigationController> navigation;
    Ref<KESTDetailViewController> detail;
    // Lets a test write detail->title() as if it held the controller itself, and detail.navigation
    // for the stack around it.
    KESTDetailViewController* operator->() const { return detail.get(); }
    // Lets an OpenDetail be passed straight to tabOf, whose parameter is a Ref to the controller.
    // The conversion works there because Tab is named by the caller and not deduced from the
    // argument.
    operator Ref<KESTDetailViewController>() const { return detail; }
};

// Puts the plane's detail screen at the root of a navigation stack 320 x 600 points in size, with
// no window. The drain at the end delivers the answers that have no delay, so a test sees the
// screen with those in place and the delayed ones still outstanding.
OpenDetail openDetail(const Ref<KESTPlane>& plane)
{
    auto detail = KESTDetailViewController::initWithPlane(plane);
    auto navigation = UINavigationController::initWithRootViewController(detail);
    navigation->view()->setFrame(CGRectMake(0, 0, 320, 600));
    drainAll();
    return { navigation, detail };
}

// The aircraft names (maker and model, as the aircraft tab shows them) of the bundle's type list
// that are widest in the headline font, widest first, each with a type designator it has.
std::vector<std::pair<std::string, std::string>> widestAircraftNames(size_t count)
{
    // The designators are read here over a connection of its own, but their names come from the
    // shared data manager. The two agree only if the manager is on the bundle's database too, so
    // the caller has to switch it before calling this.
    std::vector<std::string> types;
    sqlite3* db = nullptr;
    std::string path = NSBundle::mainBundle()->resourcePath() + "/vxlookup.db";
    // If the database does not open or the query does not prepare, the list of types stays empty
    // and so does the result; the caller's check on the number of names then reports it.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "select distinct TypeDesignator from Aircraft", -1, &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                types.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        // Finalizing accepts a null statement, so this also holds when preparing failed. It has to
        // come before the close, which SQLite refuses while a statement is still open.
        sqlite3_finalize(statement);
    }
    // Outside the success branch on purpose: SQLite can hand back a connection even when opening
    // fails, and that one needs closing as well.
    sqlite3_close(db);
    auto font = UIFont::preferredFontForTextStyle(UIFontTextStyleHeadline);
    std::vector<std::tuple<CGFloat, std::string, std::string>> named;
    for (const auto& type : types) {
        // A designator the manager has no names for is passed over. The two parts are joined with
        // a space to give the text the label is later compared with, and it is that joined text
        // which is measured.
        if (auto names = KESTFlightDataManager::sharedInstance()->getAircraftFullNameArray(type)) {
            std::string name = (*names)[0] + " " + (*names)[1];
            named.emplace_back(NSString_Drawing::sizeWithFont(name, font).width, type, name);
        }
    }
    // Widest first, by width alone: names of equal width come in no fixed order.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::vector<std::pair<std::string, std::string>> widest;
    // Stops at count or at the end of the list, so fewer pairs than asked for can come back. The
    // width is dropped and each pair is designator, then name.
    for (size_t i = 0; i < named.size() && widest.size() < count; ++i)
        widest.emplace_back(std::get<1>(named[i]), std::get<2>(named[i]));
    return widest;
}
} // namespace

// Covers a plane about which little is known: no flight number, placeholder registration and
// callsign, a route of two entries instead of a full record, and a photo search that takes five
// virtual seconds. The placeholder callsign appears as it stands in the title but as "N/A" in its
// row.
TEST(KESTOverviewDetailViewController, ShowsPhotoStateNamesAndArrivalTimes)
{
    DetailTestScope scope;
    auto metadata = scope.json(
        "APPAPIv2/planeMetaData.php", R"({"route":["a","b"],"status":[1,"1230",0,1],"aircraft":{"country":"G"}})");
    scope.json("searchPhotos.php", "[]", 5);
    auto plane = detailPlane("400001", "B738", "LHR-JFK", "z.NO-REG", "z.NO-CALL", "");
    auto detail = openDetail(plane);
    auto overview = tabOf<KESTOverviewDetailViewController>(detail);
    ASSERT_TRUE(overview);
    overview->viewWillAppear(false);
    EXPECT_EQ(detail->title(), "z.NO-CALL") << "no flight number: the callsign alone";

    // Before the photo search answers: neither photo action nor warning.
    auto header = row<KESTPlaneHeaderViewCell>(overview, 0);
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->noImageView()->isHidden());
    EXPECT_TRUE(header->galleryImageView()->isHidden());
    scope.clock().advance(5);
    drainAll();
    // The header is built anew after the answer, so this checks how a header starts out once the
    // result is known. Changing one already on screen is checked by the next test.
    header = row<KESTPlaneHeaderViewCell>(overview, 0);
    EXPECT_FALSE(header->noImageView()->isHidden()) << "an empty answer shows the warning";

    auto general = row<KESTGeneralOverviewViewCell>(overview, 1);
    EXPECT_EQ(general->callsignValueLabel()->text(), "N/A");
    EXPECT_EQ(general->regValueLabel()->text(), "N/A");
    EXPECT_EQ(height(overview, 1), 63) << "no airline logo";

    // The route is too short to hold the scheduled time: "Estimated" shows, "Scheduled" does not.
    auto arrival = row<KESTFlightScheduledViewCell>(overview, 4);
    // The time comes from the second entry of the status array, "1230", with a colon put in. The
    // row beside it has no scheduled time to draw on and falls back to "N/A".
    EXPECT_EQ(arrival->scheduledArrivalDayValueLabel()->text(), "12:30");
    EXPECT_EQ(arrival->elapsedJourneyTimeValueLabel()->text(), "N/A");
    EXPECT_EQ(row<KESTSingleColumnViewCell>(overview, 5)->valueLabel()->text(), "0007");

    // Without a schedule record the progress bar is drawn at half opacity.
    row<UITableViewCell>(overview, 2);
    // The row request above is made for its effect: its cell is dropped, and the progress view is
    // looked at only after it.
    ASSERT_TRUE(overview->progressView());
    EXPECT_EQ(overview->progressView()->alpha(), 0.5f);
    overview->viewWillDisappear(false);
    // viewWillAppear earlier in the test is the counterpart of this: the timer must be gone once
    // the overview leaves the screen.
    EXPECT_FALSE(overview->timestampUpdateTimer());
}

// The photo search answers after the overview is on screen: the header shown then takes the
// answer (here the warning that there is no photo) without waiting for another reload.
TEST(KESTOverviewDetailViewController, TheShownHeaderTakesALatePhotoAnswer)
{
    // The overview is laid out before the clock moves, so its header exists while the search is
    // still open. That is what sets this test apart from asking the data source for a fresh cell.
    DetailTestScope scope;
    scope.json("APPAPIv2/planeMetaData.php", "{}");
    scope.json("searchPhotos.php", "[]", 5);
    auto detail = openDetail(detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    auto overview = tabOf<KESTOverviewDetailViewController>(detail);
    ASSERT_TRUE(overview);
    auto header = shownHeader(overview);
    ASSERT_TRUE(header && header->noImageView());
    EXPECT_TRUE(header->noImageView()->isHidden()) << "no answer yet";
    scope.clock().advance(5);
    drainAll();
    overview->tableView()->layoutIfNeeded();
    // Looked up again instead of using the earlier reference, since the table may have put another
    // cell in the row when the answer came. What counts is the cell now on show.
    header = std::dynamic_pointer_cast<KESTPlaneHeaderViewCell>(
        overview->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)));
    ASSERT_TRUE(header);
    EXPECT_FALSE(header->noImageView()->isHidden()) << "the shown header did not take the empty photo answer";
}

// The opposite of the sparse plane above: a full schedule record, an airline logo and one photo,
// all answered without delay and so in place when openDetail returns. The estimate is null,
// though, and must read "N/A" and not as a time.
TEST(KESTOverviewDetailViewController, NullEstimateShowsNotAvailableAndLogoGrowsTheRow)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/planeMetaData.php",
        R"({"route":)" + scheduleRecordJSON(0, "Y") + R"(,"status":[0,null,0,1],"airlineICAO":"BAW"})");
    scope.json("searchPhotos.php", R"([{"id":"p1","filename":"f.jpg","author":"A","NINGURL":"u"}])");
    scope.image("v1/getLogo.php");
    auto detail = openDetail(detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    auto overview = tabOf<KESTOverviewDetailViewController>(detail);
    auto arrival = row<KESTFlightScheduledViewCell>(overview, 4);
    EXPECT_EQ(arrival->scheduledArrivalDayValueLabel()->text(), "N/A");
    EXPECT_EQ(arrival->elapsedJourneyTimeValueLabel()->text(), "N/A");
    ASSERT_TRUE(detail->airlineImage());
    // Twice the 63 points the same row takes without a logo. The assertion before it makes sure
    // the logo really arrived, so a wrong height here is a matter of layout.
    EXPECT_EQ(height(overview, 1), 126);
    auto header = row<KESTPlaneHeaderViewCell>(overview, 0);
    EXPECT_FALSE(header->galleryImageView()->isHidden());
    EXPECT_TRUE(header->noImageView()->isHidden());
}

// Follows the age text of the header on screen across a tick of the timer and past its stop. The
// virtual clock drives both the timer and the age, so the seconds are exact: 10, then 11 after one
// second, and still 11 five seconds after the overview has gone.
TEST(KESTOverviewDetailViewController, LastUpdatedTicksEverySecondWhileShown)
{
    DetailTestScope scope;
    scope.json("", "{}");
    auto plane = detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117");
    // Set before the screen opens, and on the virtual clock, so that the age starts at exactly 10
    // seconds.
    plane->setMtime(scope.clock().clock().wallTime() - 10);
    auto detail = openDetail(plane);
    auto overview = tabOf<KESTOverviewDetailViewController>(detail);
    // Taken from the laid out table, because the text is expected to change in the cell on show; a
    // cell from the data source alone would not prove that.
    auto visible = shownHeader(overview);
    overview->viewWillAppear(false);
    auto header = row<KESTPlaneHeaderViewCell>(overview, 0);
    ASSERT_TRUE(overview->timestampUpdateTimer());
    ASSERT_TRUE(visible);
    overview->updateTimestamp();
    EXPECT_EQ(visible->updateTimestampLabel()->text(), "Last updated 10 secs ago");
    scope.clock().advance(1);
    EXPECT_EQ(visible->updateTimestampLabel()->text(), "Last updated 11 secs ago");
    overview->viewWillDisappear(false);
    scope.clock().advance(5);
    EXPECT_EQ(visible->updateTimestampLabel()->text(), "Last updated 11 secs ago") << "stopped off screen";
}

// The plane's report time is on the service's clock: its age is measured against the service's
// present, not the device's, wherever the device's clock stands.
TEST(KESTOverviewDetailViewController, LastUpdatedIsMeasuredOnTheServicesClock)
{
    DetailTestScope scope;
    scope.json("", "{}");
    // The service's clock runs an hour ahead of the device's (serverTime is device less service).
    struct ServiceAhead final : KESTPlaneServices {
        double serverTime() const override { return -3600; }
    };
    // The live feed, made first, installs its own services; these stand in for them.
    KESTLiveDataManager::sharedInstance();
    // Kept so the services can be put back at the end; the installed object is shared by the whole
    // program and would otherwise shift the ages in later tests by an hour.
    auto previous = KESTPlaneServices::shared();
    KESTPlaneServices::install(std::make_shared<ServiceAhead>());
    // With serverTime at -3600, service time is device time plus 3600. A report stamped 10 seconds
    // before that lies 3590 seconds ahead of the device's clock, and must still read "10 secs
    // ago".
    double servicePresent = scope.clock().clock().wallTime() + 3600;
    // The edges of the wording: an age of zero and a report half a second in the future both read
    // "just now", and 150 seconds, two and a half minutes, reads as 3 minutes.
    const std::pair<double, const char*> cases[] = {
        { 10, "Last updated 10 secs ago" },
        { 0, "Last updated just now" },
        { -0.5, "Last updated just now" },
        { 150, "Last updated 3 mins ago" },
    };
    for (auto [ago, text] : cases) {
        SCOPED_TRACE(ago);
        auto plane = detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117");
        plane->setMtime(servicePresent - ago);
        auto detail = openDetail(plane);
        auto header = shownHeader(tabOf<KESTOverviewDetailViewController>(detail));
        ASSERT_TRUE(header);
        tabOf<KESTOverviewDetailViewController>(detail)->updateTimestamp();
        EXPECT_EQ(header->updateTimestampLabel()->text(), text);
    }
    // Undoes the install above once the cases are through.
    KESTPlaneServices::install(previous);
}

TEST(KESTFlightDetailViewController, FollowsThePlaneAndShowsTheScheduleRows)
{
    // A plane's altitude and the camera altitude expected for it. The cases settle the edges of
    // the band: 5000, 7500 and 10000 come back unchanged, while 3000 below it gives 1000 and 12000
    // above it gives 5000.
    struct Altitude {
        double feet, camera;
    };
    for (auto c : { Altitude { 12000, 5000 }, Altitude { 7500, 7500 }, Altitude { 3000, 1000 }, Altitude { 5000, 5000 },
             Altitude { 10000, 10000 } })
        EXPECT_EQ(KESTFlightDetailViewController::cameraAltitudeForRealAltitude(c.feet), c.camera) << c.feet;

    DetailTestScope scope;
    // Four codeshares and the two classes F and Y, which the row heights below depend on.
    std::string record = scheduleRecordJSON(4, "FY");
    // Days of operation with other characters among the digits.
    record.replace(record.find("\"1357\""), 6, "\"1x3 5,7\"");
    scope.json("APPAPIv2/planeMetaData.php",
        R"({"route":)" + record
            + R"(,"graph":{"2":{"prikey":2,"altitude":3000,"speed":200},"10":{"prikey":10,"altitude":9000,"speed":400},"1":{"prikey":1,"altitude":1000,"speed":150}}})");
    scope.json("searchPhotos.php", "[]");
    auto plane = detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117");
    auto detail = openDetail(plane);
    auto flight = tabOf<KESTFlightDetailViewController>(detail);
    ASSERT_TRUE(flight);
    ASSERT_TRUE(flight->proxyPlane());

    // Samples in text order of their keys: 1, 10, 2.
    const Value& chart = flight->chartData();
    // The order is that of text, not of numbers: "10" sorts before "2", so the sample with prikey
    // 10 sits in the middle although it is the highest. The service's own order in the answer, 2,
    // 10, 1, is not kept either.
    ASSERT_EQ(chart.count(), 3u);
    EXPECT_EQ(chart.objectAtIndex(1).objectForKey("prikey").intValue(), 10);
    EXPECT_EQ(chart.objectAtIndex(2).objectForKey("prikey").intValue(), 2);
    EXPECT_EQ(flight->chartDataKeys().objectAtIndex(0).string(), "Altitude");

    // Agrees with what the codeshare cell's own test expects for a list of four.
    EXPECT_EQ(height(flight, 6), 100) << "four codeshares";
    EXPECT_EQ(height(flight, 9), 101) << "two passenger classes";
    auto days = row<KESTFlightDaysOfOperationViewCell>(flight, 3);
    ASSERT_TRUE(days);
    auto active = UIImage::imageNamed("daysOfOperationActive");
    // One character for each day from 1 to 7: its digit if the day shows the active image, a dash
    // if not. The dashes in "1-3-5-7" are therefore days 2, 4 and 6 being inactive, not
    // separators, and show that the "x", space and comma in the field were skipped.
    std::string marked;
    for (int32_t day = 1; day <= 7; ++day)
        marked += days->dayImageView(day)->image() == active ? std::to_string(day) : "-";
    EXPECT_EQ(marked, "1-3-5-7");

    // Before the tab has appeared the camera is left alone; afterwards updates glide it.
    EXPECT_NE(flight->mapView()->camera()->pitch(), 70);
    flight->viewDidAppear(false);
    EXPECT_TRUE(flight->hasPerformedInitialLoad());
    plane->setHeading(200);
    flight->liveDataDidUpdate();
    drainAll();
    // Enough virtual time for the glide to end. The heading and pitch are compared exactly, so a
    // camera still on its way would fail.
    scope.clock().advance(12.5);
    EXPECT_EQ(flight->mapView()->camera()->heading(), 200);
    EXPECT_EQ(flight->mapView()->camera()->pitch(), 70);

    // After cleanup the tab must have let go of both its map view and the display link.
    detail->cleanup();
    EXPECT_FALSE(flight->mapView());
    EXPECT_FALSE(flight->displayLink());
}

// The flight tab's map looks at the ground ahead from behind and above the plane: the near
// ground shows clear at the bottom of the map, the far ground fades into a pale haze towards
// the top, instead of one flat colour throughout.
TEST(KESTFlightDetailViewController, TheTiltedMapShowsTheGroundAheadUpToAHaze)
{
    // Needs a window, unlike most tests here, because it reads the colours actually drawn. The
    // flight tab is at index 1 and has to be selected and settled before the map has its place on
    // screen.
    DetailTestScope scope;
    scope.json("APPAPIv2/planeMetaData.php", "{}");
    scope.json("searchPhotos.php", "[]");
    HostedWindow host(HostedWindow::Window::Key, CGSizeMake(320, 600));
    auto detail = openDetail(detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    host.present(detail.navigation);
    detail->userSelectedIndex(1);
    host.settle(1);
    auto flight = tabOf<KESTFlightDetailViewController>(detail);
    ASSERT_TRUE(flight && flight->mapView());
    ASSERT_EQ(flight->mapView()->camera()->pitch(), 70);
    CGRect map = ScreenProbe::frameInWindow(flight->mapView());
    // The strips measured below are laid out for a map of this height; the near one runs from
    // about 115 to 131 points below the top. A map of another size would put them over other
    // ground.
    ASSERT_NEAR(map.size.height, 135, 0.5);

    ScreenProbe probe;
    // The mean brightness of a strip of the map, `from` and `to` points below its top.
    auto brightness = [&](CGFloat from, CGFloat to) {
        // Samples a grid, every second point down and every eighth across, instead of each pixel.
        // On a map 320 points wide the ten-point strip gives 5 rows of 39 samples, 195 in all. The
        // edges are kept out by about four points on either side, and a strip with no samples
        // gives 0 instead of dividing by it.
        double sum = 0;
        int count = 0;
        for (CGFloat y = map.origin.y + from + 0.5f; y < map.origin.y + to; y += 2)
            for (CGFloat x = map.origin.x + 4.5f; x < CGRectGetMaxX(map) - 4; x += 8, ++count)
                sum += probe.colourAt(CGPointMake(x, y)).brightness();
        return count ? sum / count : 0;
    };
    // Two conditions are needed: the difference of 40 rules out one flat colour, and the limit of
    // 110 at the bottom rules out haze over the whole map that merely thickens towards the top.
    double far = brightness(0, 10), near = brightness(map.size.height - 20, map.size.height - 4);
    EXPECT_GT(far, near + 40) << far << " at the top, " << near << " at the bottom";
    EXPECT_LT(near, 110) << "the near ground is not hazy";
    host.dismiss();
    detail->cleanup();
}

// The speed and the altitude rows open the flight's graph with the tab's samples and titles.
TEST(KESTFlightDetailViewController, SpeedAndAltitudeRowsOpenTheFlightGraph)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/planeMetaData.php",
        R"({"graph":{"00":{"prikey":0,"altitude":0,"speed":160},"01":{"prikey":1,"altitude":8000,"speed":300}}})");
    scope.json("searchPhotos.php", "[]");
    auto detail = openDetail(detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    auto flight = tabOf<KESTFlightDetailViewController>(detail);
    ASSERT_TRUE(flight);
    ASSERT_EQ(flight->chartData().count(), 2u);
    // Rows 1 and 2 open the graph; 0, 3 and 9 stand for the rows that must leave the stack as it
    // is.
    for (int32_t index : { 1, 2, 0, 3, 9 }) {
        SCOPED_TRACE("row " + std::to_string(index));
        flight->tableViewDidSelectRowAtIndexPath(flight->tableView(), NSIndexPath::indexPathForRowInSection(index, 0));
        drainAll();
        auto graph = std::dynamic_pointer_cast<KESTFlightGraphViewController>(detail.navigation->topViewController());
        if (index != 1 && index != 2) {
            // Nothing was pushed, so the detail screen is still on top.
            EXPECT_EQ(detail.navigation->topViewController(), detail.detail);
            continue;
        }
        ASSERT_TRUE(graph);
        EXPECT_TRUE(graph->chartData() == flight->chartData());
        EXPECT_TRUE(graph->chartDataKeys() == flight->chartDataKeys());
        // Brings the detail screen back to the top before the next row is tried. Left in place,
        // this graph would be taken for one the following row had opened.
        detail.navigation->popViewControllerAnimated(false);
        drainAll();
    }
}

// Samples the service sends malformed are left out of the graph; the others are plotted.
TEST(KESTFlightDetailViewController, MalformedGraphSamplesAreLeftOutOfTheGraph)
{
    // Each sample but the first and the last is broken in one way: prikey missing, null, an array
    // or an object; altitude text or missing; speed null; or the sample itself a string or an
    // array.
    DetailTestScope scope;
    scope.json("APPAPIv2/planeMetaData.php",
        R"({"graph":{
            "01":{"prikey":1,"altitude":1000,"speed":150},
            "02":{"altitude":2000,"speed":200},
            "03":{"prikey":null,"altitude":2100,"speed":210},
            "04":"sample",
            "05":{"prikey":[5],"altitude":2500,"speed":220},
            "06":{"prikey":{"x":6},"altitude":2600,"speed":230},
            "07":{"prikey":7,"altitude":"high","speed":240},
            "08":{"prikey":8,"speed":250},
            "09":{"prikey":9,"altitude":2900,"speed":null},
            "10":[10,3000,260],
            "11":{"prikey":"11","altitude":3100,"speed":270}}})");
    scope.json("searchPhotos.php", "[]");
    auto detail = openDetail(detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    auto flight = tabOf<KESTFlightDetailViewController>(detail);
    ASSERT_TRUE(flight);
    const Value& chart = flight->chartData();
    std::vector<std::string> plotted;
    for (const auto& row : chart.elements())
        plotted.push_back(row.objectForKey("prikey").stringValue());
    // Sample "11" stays although its prikey is text, so a position may be a number or a string.
    // Altitude and speed are held to a stricter rule: the text "high" is enough to drop sample
    // "07".
    EXPECT_EQ(plotted, (std::vector<std::string> { "1", "11" }));

    // The graph opens on what is left, every point with its position and both values.
    flight->tableViewDidSelectRowAtIndexPath(flight->tableView(), NSIndexPath::indexPathForRowInSection(1, 0));
    drainAll();
    auto graph = std::dynamic_pointer_cast<KESTFlightGraphViewController>(detail.navigation->topViewController());
    ASSERT_TRUE(graph);
    ASSERT_TRUE(graph->chartData() == chart);
    // Checks the rule on whatever reached the graph: a position that is neither missing nor null,
    // and two real numbers to plot against it.
    for (const auto& row : graph->chartData().elements()) {
        SCOPED_TRACE(row.description());
        EXPECT_FALSE(row.objectForKey("prikey").isNilOrNull());
        EXPECT_TRUE(row.objectForKey("altitude").isNumber());
        EXPECT_TRUE(row.objectForKey("speed").isNumber());
    }
}

// The empty answer leaves the tab without a schedule record, so the rows shrink to their smallest:
// 64 instead of the 100 for four codeshares, and 61 instead of the 101 for two classes.
TEST(KESTFlightDetailViewController, WithoutScheduleTheRowsShowNotAvailable)
{
    DetailTestScope scope;
    scope.json("", "{}");
    auto detail = openDetail(detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    auto flight = tabOf<KESTFlightDetailViewController>(detail);
    EXPECT_EQ(height(flight, 6), 64);
    EXPECT_EQ(height(flight, 9), 61);
    auto codeshares = row<KESTFlightCodeshareViewCell>(flight, 6);
    EXPECT_EQ(codeshares->codeshareLabel(1)->text(), "N/A");
    EXPECT_TRUE(codeshares->codeshareLabel(2)->isHidden());
    // With no classes to list, row 9 is a plain single-column cell; another class of cell would
    // come back from row() as null.
    EXPECT_EQ(row<KESTSingleColumnViewCell>(flight, 9)->valueLabel()->text(), "N/A");
    EXPECT_EQ(row<KESTFlightScheduledViewCell>(flight, 5)->scheduledArrivalDayValueLabel()->text(), "N/A");
}

TEST(KESTAircraftDetailViewController, ShowsTheAirframeAndOpensItsHistory)
{
    // The metadata is held back five seconds and the clock is never advanced, so the first screen
    // stays in its state before the answer for the whole test. The full record is checked on a
    // second plane.
    DetailTestScope scope;
    scope.json("APPAPIv2/planeMetaData.php", "{}", 5);
    scope.json("searchPhotos.php", "[]");
    scope.json("APPAPIv2/getHistoryForPlane.php", R"({"flights":[]})");
    auto detail = openDetail(detailPlane("4ca123", "B738", "LHR-JFK", "G-STBA", "XQX1", "BA117"));
    auto aircraft = tabOf<KESTAircraftDetailViewController>(detail);
    ASSERT_TRUE(aircraft);
    auto dates = row<KESTThreeColumnViewCell>(aircraft, 2);
    EXPECT_EQ(dates->col1ValueLabel()->text(), "N/A") << "before the metadata answer";
    EXPECT_EQ(row<KESTSingleColumnViewCell>(aircraft, 7)->valueLabel()->text(), "N/A");

    // An airline known by name but not by callsign: "Name (N/A)".
    const auto& data = KESTFlightDataManager::sharedInstance();
    // Makes sure the lookup knows no callsign for XQX, the letters both planes' callsigns start
    // with. The airline shown further down must then come from the metadata's airlineICAO, BAW.
    EXPECT_FALSE(data->getAirlineCallsign("XQX"));
    // Added for the same address as the delayed stub above, and expected to answer in its place.
    // It has no delay, so the second screen has its metadata as soon as openDetail returns.
    scope.stubs().add([] {
        URLStubSpec spec;
        spec.url = std::string(DetailTestScope::kBase) + "APPAPIv2/planeMetaData.php";
        spec.matchPrefix = true;
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body
            = R"({"aircraft":{"country":"G","Operator":"Owner Ltd","ff":"","REGON":"2004","rollout":"01-02-03","Con No":"123"},"airlineICAO":"BAW"})";
        return spec;
    }());
    auto second = openDetail(detailPlane("4ca124", "B738", "LHR-JFK", "G-STBB", "XQX2", "BA118"));
    auto tab = tabOf<KESTAircraftDetailViewController>(second);
    dates = row<KESTThreeColumnViewCell>(tab, 2);
    // Three treatments of a date: empty gives "N/A", "2004" cannot be parsed and is shown
    // unchanged, and "01-02-03" is parsed and written again as "2/1/03", with the first two parts
    // changing places and the leading zeros gone.
    EXPECT_EQ(dates->col1ValueLabel()->text(), "N/A") << "an empty first-flight date";
    EXPECT_EQ(dates->col2ValueLabel()->text(), "2004") << "a date that does not parse is shown as it is";
    EXPECT_EQ(dates->col3ValueLabel()->text(), "2/1/03");
    EXPECT_EQ(row<KESTThreeColumnViewCell>(tab, 3)->col1ValueLabel()->text(), "123");
    EXPECT_EQ(row<KESTThreeColumnViewCell>(tab, 4)->col3ValueLabel()->text(), "4ca124");
    EXPECT_EQ(row<KESTSingleColumnViewCell>(tab, 6)->valueLabel()->text(), "British Airways (SPEEDBIRD)");
    EXPECT_EQ(row<KESTSingleColumnViewCell>(tab, 7)->valueLabel()->text(), "Owner Ltd");

    tab->showHistory();
    auto history
        = std::dynamic_pointer_cast<KESTHistoryViewController>(second->navigationController()->topViewController());
    ASSERT_TRUE(history);
    // The history has to be opened for the second plane, whose address differs from the first's in
    // its last digit.
    EXPECT_EQ(history->adshex(), "4ca124");
}

TEST(KESTFlightCodeshareViewCell, ShowsUpToFifteenAndSizesByLines)
{
    AppTestScope scope;
    auto objects
        = UINib::nibWithNibNameBundle("KESTFlightCodeshareViewCell", nullptr)->instantiateWithOwnerOptions(nullptr, {});
    auto cell = objects.at(0).objectAs<KESTFlightCodeshareViewCell>();
    ASSERT_TRUE(cell);
    // Makes n different codes, AA100, AA101 and so on, and hands out an immutable copy.
    auto list = [](int n) {
        Value codes = Value::mutableArray();
        for (int i = 0; i < n; ++i)
            codes.addObject(Value("AA" + std::to_string(100 + i)));
        return codes.copy();
    };
    // From two codes up, the heights fit 32 points plus 34 for each line of three: 4 codes take
    // two lines, 100, and 15 take five, 202. None or one gives 64. The height for 17 counts all
    // six lines, 236, though the cell has labels for 15.
    struct Case {
        int count;
        float height;
        int visible;
    };
    for (auto c : { Case { 0, 64, 1 }, Case { 1, 64, 1 }, Case { 2, 66, 2 }, Case { 4, 100, 4 }, Case { 15, 202, 15 },
             Case { 17, 236, 15 }, Case { 3, 66, 3 } }) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(KESTFlightCodeshareViewCell::heightWithData(list(c.count)), c.height);
        // The same cell is filled for case after case, and 3 codes follow 17 so that labels left
        // visible by the longer list would be counted. An empty list still shows one label.
        cell->setData(Value::array({ list(c.count) }));
        int shown = 0;
        for (int32_t i = 1; i <= 15; ++i)
            shown += cell->codeshareLabel(i)->isHidden() ? 0 : 1;
        EXPECT_EQ(shown, c.visible) << "a reused cell hides what a longer list showed";
    }
}

// An aircraft's engines and age fill one line of a 320-point detail view: a long description
// shrinks to fit it rather than being cut off.
TEST(KESTAircraftOverviewViewCell, ALongDescriptionShowsWhole)
{
    AppTestScope scope;
    auto objects = UINib::nibWithNibNameBundle("KESTAircraftOverviewViewCell", nullptr)
                       ->instantiateWithOwnerOptions(nullptr, {});
    auto cell = objects.at(0).objectAs<KESTAircraftOverviewViewCell>();
    ASSERT_TRUE(cell);
    // Width and text are set before the layout, because whether the text fits can be judged only
    // once the label has its final size.
    cell->setFrame(CGRectMake(0, 0, 320, 126));
    cell->aircraftNameLabel()->setText("Bombardier Dash 8");
    cell->aircraftDetailsLabel()->setText("Twin Turboprop Engines | 15 years old");
    cell->layoutIfNeeded();
    auto details = cell->aircraftDetailsLabel();
    EXPECT_FALSE(ScreenUsability::textIsCutOff(details)) << "in " << NSStringFromCGSize(details->bounds().size);
    EXPECT_TRUE(CGRectContainsRect(cell->contentView()->bounds(), details->frame()));
    // On screen, the line is drawn to its end.
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 126));
    // The measurements above need no window, but checking what is drawn does.
    window->makeKeyAndVisible();
    window->addSubview(cell);
    EXPECT_TRUE(WholeText::labelDrawsWhole(details));
}

// The aircraft tab names the airframe by its maker and model beside the history button. The
// widest names of the bundle's type list, too wide for one line there, show whole in the detail
// popover in each orientation the interface turns to, inside their row and clear of the engines
// and age under them; a short name keeps its one line and the row its height.
TEST(KESTAircraftDetailViewController, TheWidestAircraftNamesShowWholeInThePopover)
{
    DetailTestScope scope;
    // The bundle's lookup database, with its whole type list.
    KESTFlightDataManager::setDatabasePathForTesting(std::nullopt);
    scope.json("", "{}");
    HostedWindow host;
    // Comes after the switch to the bundle's database, since the names are looked up through the
    // shared manager.
    auto cases = widestAircraftNames(3);
    ASSERT_EQ(cases.size(), 3u);
    // A name that fits on one line goes through the same steps, to show that making room for long
    // names leaves ordinary rows as they were.
    cases.emplace_back("B738", "Boeing 737-800");
    // The names describe the interface and the values the device. In UIKit the two landscapes are
    // opposite: a device turned left shows its interface landscape right.
    const std::pair<const char*, UIDeviceOrientation> turns[] = {
        { "portrait", UIDeviceOrientationPortrait },
        { "landscape right", UIDeviceOrientationLandscapeLeft },
        { "upside down", UIDeviceOrientationPortraitUpsideDown },
        { "landscape left", UIDeviceOrientationLandscapeRight },
    };
    for (const auto& [type, name] : cases) {
        SCOPED_TRACE(name);
        auto detail
            = KESTDetailViewController::initWithPlane(detailPlane("4ca125", type, "LHR-JFK", "G-STBC", "BAW1", "BA1"));
        auto navigation = UINavigationController::initWithRootViewController(detail);
        auto popover = UIPopoverController::initWithContentViewController(navigation);
        popover->setPopoverContentSize(CGSizeMake(320, 568));
        // The popover is presented and settled before the tab is chosen, so the aircraft tab at
        // index 2 is laid out at the width it really gets there.
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            CGRectMake(300, 460, 40, 40), host.root()->view(), UIPopoverArrowDirectionLeft, false);
        host.settle(1);
        detail->userSelectedIndex(2);
        host.settle(1);
        auto aircraft = tabOf<KESTAircraftDetailViewController>(detail);
        ASSERT_TRUE(aircraft);
        for (const auto& [orientation, device] : turns) {
            SCOPED_TRACE(orientation);
            UIApplicationHost::setDeviceOrientation(device);
            host.settle(1);
            // Looked up after every turn, as the table may have laid its rows out anew and the
            // cell from the last orientation may no longer be the one shown.
            auto cell = std::dynamic_pointer_cast<KESTAircraftOverviewViewCell>(
                aircraft->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(1, 0)));
            ASSERT_TRUE(cell);
            const auto& label = cell->aircraftNameLabel();
            const auto& details = cell->aircraftDetailsLabel();
            EXPECT_EQ(label->text(), name);
            EXPECT_FALSE(ScreenUsability::textIsCutOff(label)) << "in " << NSStringFromCGSize(label->bounds().size);
            CGRect row = cell->contentView()->bounds();
            EXPECT_TRUE(CGRectContainsRect(row, label->frame())) << NSStringFromCGRect(label->frame());
            EXPECT_TRUE(CGRectContainsRect(row, details->frame())) << NSStringFromCGRect(details->frame());
            // The frames are compared directly, which works because they are checked against the
            // same content view: a name on two lines must push the details down and must not run
            // under the button.
            EXPECT_FALSE(CGRectIntersectsRect(label->frame(), details->frame()));
            EXPECT_FALSE(CGRectIntersectsRect(label->frame(), cell->historyButton()->frame()));
            EXPECT_TRUE(WholeText::labelDrawsWhole(label));
            if (type == std::string("B738")) {
                EXPECT_EQ(label->frame().size.height, 22) << "a short name keeps one line";
                EXPECT_EQ(cell->frame().size.height, height(aircraft, 1));
                // A maker's logo doubles the row from 63 to 126 points, so the expected height
                // depends on whether one was found.
                EXPECT_EQ(height(aircraft, 1), detail->manufacturerImage() ? 126 : 63);
            }
        }
        // The orientation belongs to the application, not to this popover, so it is turned back
        // before the next name and before whatever test comes after.
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        host.settle(1);
        popover->dismissPopoverAnimated(false);
        host.settle(1);
    }
}

TEST(KESTFlightDetailViewController, CockpitButtonOpensTheCockpitView)
{
    DetailTestScope scope;
    scope.json("", "{}");
    HostedWindow host(HostedWindow::Window::Key, CGSizeMake(320, 600));
    auto detail = openDetail(detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    host.window()->setRootViewController(detail.navigation);
    drainAll();
    auto flight = tabOf<KESTFlightDetailViewController>(detail);
    // Asked for so that the cell holding the button is made; the button is checked only after
    // that.
    row<UITableViewCell>(flight, 0);
    ASSERT_TRUE(flight->cockpitButton());
    flight->cockpitButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto cockpit = std::dynamic_pointer_cast<KESTCockpitViewController>(detail.navigation->topViewController());
    ASSERT_TRUE(cockpit);
    // The cockpit shows the very plane object of the detail screen, not another one with the same
    // values.
    EXPECT_EQ(cockpit->plane(), detail->plane());

    // Leaving it stops its display link, which held it: nothing is left redrawing.
    Weak<KESTCockpitViewController> left = cockpit;
    // The test's own strong reference has to go before the check, or the controller would stay
    // alive whatever the screen did.
    cockpit = nullptr;
    host.settle();
    detail.navigation->popViewControllerAnimated(true);
    // The pop is animated, so the controller is still in use until the transition is over;
    // settling lets it finish before the weak reference is tested.
    host.settle();
    EXPECT_TRUE(left.expired());
}
