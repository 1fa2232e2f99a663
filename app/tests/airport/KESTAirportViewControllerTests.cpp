#include "app/view-controllers/airport/KESTAirportViewController.h"

#include "app/core/KESTAirport.h"
#include "app/tests/RequestAddress.h"
#include "app/tests/detail/DetailTestSupport.h"
#include "app/view-controllers/airport/KESTAirportViewCell.h"
#include "app/view-controllers/search/KESTSearchDelegate.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSUserDefaults.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "testing/ScreenUsability.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

std::string boardItem(const char* fltno, const char* status, const char* extra = "")
{
    return std::string(R"({"fltno":")") + fltno + R"(","callsign":"C","reg":"G-X","adshex":"400001","carrierName":"N",)"
        + R"("flightStatusV2":)" + status + R"(,"flightETAV2":"Landed","legDepApt":"CDG","legArrApt":"LHR",)"
        + R"("legDepTrm":"2E","legArrTrm":"5","legArrTim":"1405")" + extra + "}";
}

Ref<KESTAirport> heathrow()
{
    return KESTAirport::initWithData(
        Value::array({ "Heathrow", "London", "United Kingdom", "LHR", "EGLL", 51.47, -0.46, 1 }));
}

struct Board {
    Ref<UINavigationController> navigation;
    Ref<KESTAirportViewController> board;
};

Board openBoard()
{
    auto board = KESTAirportViewController::initWithAirport(heathrow());
    auto navigation = UINavigationController::initWithRootViewController(board);
    navigation->view()->setFrame(CGRectMake(0, 0, 320, 600));
    board->viewWillAppear(false);
    drainAll();
    return { navigation, board };
}

// A live feed of its own for the test: planes made live here do not outlive it.
struct FreshLiveFeed {
    FreshLiveFeed() { KESTLiveDataManager::resetSharedInstanceForTesting(); }
    ~FreshLiveFeed()
    {
        drainAll();
        KESTLiveDataManager::resetSharedInstanceForTesting();
    }
};

// Makes the planes live in the feed, each with the callsign its airline code is read from.
void publishLivePlanes(const std::vector<std::pair<std::string, std::string>>& planes)
{
    std::string json = R"({"planes":{)";
    for (const auto& [hex, callsign] : planes) {
        json += (json.back() == '{' ? "\"" : ",\"") + hex + R"(":["B738","CDG-LHR","G-TEST",")" + callsign
            + R"(",51.0,0.0,30000,90,400,1388534390,"7",0,"BA1"])";
    }
    json += "}}";
    KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
        NSJSONSerialization::JSONObjectWithData(
            std::string_view(json), NSJSONSerialization::NSJSONReadingMutableContainers, nullptr),
        true, nullptr, nullptr);
    drainAll();
}

// Records the planes the board asks the map to show.
class RecordingSearchDelegate : public KESTSearchDelegate {
public:
    void selectAnnotationMakeVisible(const Ref<KESTAnnotation>& annotation, bool makeVisible) override
    {
        auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation);
        selected.push_back((plane ? plane->adshex() : std::string("?")) + (makeVisible ? " visible" : ""));
    }
    Ref<KESTMapController> mapController() override { return nullptr; }
    std::vector<std::string> selected;
};

// A logo image of the given width, answered after `delay`, or a failure without an image.
URLStubSpec logoAnswer(const std::string& airline, int width, double delay, bool fail = false)
{
    URLStubSpec spec;
    spec.url = std::string(DetailTestScope::kBase) + "v1/getLogo.php?airlineCode=" + airline;
    spec.delay = delay;
    if (fail) {
        spec.statusCode = 404;
        return spec;
    }
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, 20), true, 1);
    auto picture = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    Value png = UIImagePNGRepresentation(picture);
    spec.headers = { { "Content-Type", "image/png" } };
    spec.body.assign(png.bytes().begin(), png.bytes().end());
    return spec;
}

CGFloat rowHeight(const Ref<KESTAirportViewController>& board, int32_t row)
{
    return *board->tableViewHeightForRowAtIndexPath(board->tableView(), NSIndexPath::indexPathForRowInSection(row, 0));
}

// A row of the board's usual width and the given height, in the host's window.
Ref<KESTAirportViewCell> rowInWindow(HostedWindow& host, CGFloat height)
{
    auto cell = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "FlightCell");
    cell->setFrame(CGRectMake(0, 0, 320, height));
    host.window()->addSubview(cell);
    return cell;
}

} // namespace

// The column titles stand in a 22-point strip above the rows, with rows and without.
TEST(KESTAirportViewController, ShowsTheColumnTitlesAboveTheRows)
{
    for (bool rows : { true, false }) {
        SCOPED_TRACE(rows);
        DetailTestScope scope;
        scope.json("APPAPIv2/airportInfo.php?iata=LHR",
            rows ? R"({"arr":[)" + boardItem("BA1", "0") + "," + boardItem("BA2", "1") + R"(],"dep":[]})"
                 : std::string(R"({"arr":[],"dep":[]})"));
        auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        auto [navigation, board] = openBoard();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        drainAll();
        auto table = board->tableView();
        EXPECT_EQ(table->rectForHeaderInSection(0).size.height, 22);
        ScreenProbe probe;
        // Four titles in white across the strip, the "From" one among them.
        CGRect strip = ScreenProbe::frameInWindow(board->tableHeaderView());
        EXPECT_TRUE(ScreenProbe::isBelow(strip, navigation->navigationBar())) << NSStringFromCGRect(strip);
        EXPECT_EQ(strip.size.height, 22);
        EXPECT_GT(probe.pixelsOfColour(strip, { 255, 255, 255 }, 40), 4 * 12u);
        EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(board->directionHeaderLabel())));
        if (auto first = ScreenProbe::firstRowFrame(table)) {
            EXPECT_GE(CGRectGetMinY(*first), CGRectGetMaxY(strip));
        }
        board->viewWillDisappear(false);
    }
}

TEST(KESTAirportViewController, RemembersTheModeAndSwitchesWithoutARequest)
{
    DetailTestScope scope;
    auto request = scope.json("APPAPIv2/airportInfo.php?iata=LHR",
        R"({"arr":[)" + boardItem("BA1", "0") + "," + boardItem("BA2", "1") + R"(],"dep":[)" + boardItem("BA3", "2")
            + "]}");
    auto [navigation, board] = openBoard();
    EXPECT_EQ(board->currentKey(), "arr");
    EXPECT_EQ(board->toggleControl()->selectedSegmentIndex(), 0);
    EXPECT_EQ(board->directionHeaderLabel()->text(), "FROM");
    EXPECT_EQ(board->tableViewNumberOfRowsInSection(board->tableView(), 0), 2);
    EXPECT_EQ(request->requestCount(), 1u);

    board->switchBoard(nullptr);
    EXPECT_EQ(board->currentKey(), "dep");
    EXPECT_EQ(board->directionHeaderLabel()->text(), "TO");
    EXPECT_EQ(board->tableViewNumberOfRowsInSection(board->tableView(), 0), 1);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->objectForKey("airportBoardMode").string(), "dep");
    drainAll();
    EXPECT_EQ(request->requestCount(), 1u);
    board->viewWillDisappear(false);

    auto [navigation2, second] = openBoard();
    EXPECT_EQ(second->currentKey(), "dep");
    EXPECT_EQ(second->toggleControl()->selectedSegmentIndex(), 1);
    second->viewWillDisappear(false);
}

TEST(KESTAirportViewController, OpensOneRowAtATimeAndRefreshesOnlyWhileAllAreClosed)
{
    DetailTestScope scope;
    auto request = scope.json(
        "APPAPIv2/airportInfo.php", R"({"arr":[)" + boardItem("BA1", "0") + "," + boardItem("BA2", "1") + "]}");
    auto [navigation, board] = openBoard();
    auto table = board->tableView();
    EXPECT_EQ(rowHeight(board, 0), 54);
    board->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(0, 0));
    EXPECT_EQ(rowHeight(board, 0), 300);
    board->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(1, 0));
    EXPECT_EQ(rowHeight(board, 0), 54);
    EXPECT_EQ(rowHeight(board, 1), 300);
    EXPECT_FALSE(board->updateTimer());

    size_t before = request->requestCount();
    scope.clock().advance(600);
    drainAll();
    EXPECT_EQ(request->requestCount(), before) << "no refresh while a row is open";

    board->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(1, 0));
    EXPECT_EQ(rowHeight(board, 1), 54);
    scope.clock().advance(60);
    drainAll();
    EXPECT_EQ(request->requestCount(), before + 1) << "closing the row restarts the minute timer";
    board->viewWillDisappear(false);
    scope.clock().advance(120);
    drainAll();
    EXPECT_EQ(request->requestCount(), before + 1);
}

TEST(KESTAirportViewController, TheOpenRowShowsItsAirlinesLogoAndTheOtherRowsStayListed)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/airportInfo.php",
        R"({"arr":[)" + boardItem("BA1", "0") + "," + boardItem("BA2", "1") + "," + boardItem("BA3", "0") + "]}");
    // A green logo, to find on the board's dark row.
    scope.image("v1/getLogo.php", 200, 40, UIColor::greenColor());

    auto board = KESTAirportViewController::initWithAirport(heathrow());
    auto navigation = UINavigationController::initWithRootViewController(board);
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 600));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    drainAll();
    auto table = board->tableView();
    auto first = NSIndexPath::indexPathForRowInSection(0, 0);
    board->tableViewDidSelectRowAtIndexPath(table, first);
    scope.clock().advance(1);
    drainAll();
    table->layoutIfNeeded();

    ScreenProbe ink;
    auto open = std::dynamic_pointer_cast<KESTAirportViewCell>(table->cellForRowAtIndexPath(first));
    ASSERT_TRUE(open);
    CGRect logoFrame = open->airlineLogo()->convertRectToView(open->airlineLogo()->bounds(), nullptr);
    auto middle = ink.colourAt(CGPointMake(CGRectGetMidX(logoFrame), CGRectGetMidY(logoFrame)));
    EXPECT_TRUE(middle.green > 200 && middle.red < 80 && middle.blue < 80)
        << middle.red << "," << middle.green << "," << middle.blue;
    // The closed rows below it still show their flight numbers.
    for (int32_t row = 1; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto cell = std::dynamic_pointer_cast<KESTAirportViewCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)));
        ASSERT_TRUE(cell);
        EXPECT_GT(ink.inkShare(cell->flightNoLabel()), 0.02);
    }
    window = nullptr;
    drainAll();
}

// The board worked by a finger: the segments switch arrivals and departures, a tap on a row opens
// it and another on the open row closes it, and the open row's "View on map" shows its flight's
// live plane on the map.
TEST(KESTAirportViewController, RowsAndModesAndViewOnMapAreReachedByTouch)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/airportInfo.php",
        R"({"arr":[)" + boardItem("BA1", "0") + "," + boardItem("BA2", "1") + R"(],"dep":[)" + boardItem("BA3", "2")
            + "]}");
    FreshLiveFeed feed;
    publishLivePlanes({ { "400001", "BAW1" } });
    auto board = KESTAirportViewController::initWithAirport(heathrow());
    auto delegate = std::make_shared<RecordingSearchDelegate>();
    board->setDelegate(delegate);
    auto navigation = UINavigationController::initWithRootViewController(board);
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 600));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto settle = [&] {
        drainAll();
        scope.clock().advance(1);
        drainAll();
    };
    settle();
    auto table = board->tableView();
    auto modes = board->toggleControl();
    auto tapSegment = [&](int32_t segment) {
        auto span = modes->segmentSpans().at(size_t(segment));
        return TouchSynthesis::tapInReach(
            modes, CGPointMake(span.first + span.second / 2, modes->bounds().size.height / 2));
    };
    ASSERT_TRUE(tapSegment(1)) << "the departures segment is out of reach";
    settle();
    EXPECT_EQ(board->currentKey(), "dep");
    EXPECT_EQ(board->tableViewNumberOfRowsInSection(table, 0), 1);
    ASSERT_TRUE(tapSegment(0)) << "the arrivals segment is out of reach";
    settle();
    EXPECT_EQ(board->currentKey(), "arr");

    auto first = NSIndexPath::indexPathForRowInSection(0, 0);
    ASSERT_TRUE(TouchSynthesis::tapRow(table, first)) << "the first row is out of reach";
    settle();
    EXPECT_EQ(table->rectForRowAtIndexPath(first).size.height, 300) << "a tap did not open the row";
    ASSERT_TRUE(TouchSynthesis::tapRow(table, first));
    settle();
    EXPECT_EQ(table->rectForRowAtIndexPath(first).size.height, 54) << "a tap on the open row did not close it";

    ASSERT_TRUE(TouchSynthesis::tapRow(table, first));
    settle();
    auto open = std::dynamic_pointer_cast<KESTAirportViewCell>(table->cellForRowAtIndexPath(first));
    ASSERT_TRUE(open);
    ASSERT_TRUE(TouchSynthesis::tapInReach(open->actionButton())) << "\"View on map\" is out of reach";
    settle();
    EXPECT_EQ(delegate->selected, (std::vector<std::string> { "400001 visible" }));
    board->viewWillDisappear(false);
    window = nullptr;
    drainAll();
}

// A refresh can shorten the list under an open row: "View on map" then does nothing.
TEST(KESTAirportViewController, ViewOnMapChecksTheOpenRowAgainstTheList)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/airportInfo.php", R"({"arr":[)" + boardItem("BA1", "0") + "," + boardItem("BA2", "1") + "]}");
    auto [navigation, board] = openBoard();
    board->tableViewDidSelectRowAtIndexPath(board->tableView(), NSIndexPath::indexPathForRowInSection(1, 0));
    scope.stubs().add([] {
        URLStubSpec spec;
        spec.url = std::string(DetailTestScope::kBase) + "APPAPIv2/airportInfo.php";
        spec.matchPrefix = true;
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body = R"({"arr":[]})";
        return spec;
    }());
    // While the open row is in the list, "View on map" shows its live plane.
    FreshLiveFeed feed;
    publishLivePlanes({ { "400001", "BAW1" } });
    auto delegate = std::make_shared<RecordingSearchDelegate>();
    board->setDelegate(delegate);
    board->showFlight(nullptr);
    EXPECT_EQ(delegate->selected, (std::vector<std::string> { "400001 visible" }));

    board->updateBoard();
    drainAll();
    EXPECT_EQ(board->tableViewNumberOfRowsInSection(board->tableView(), 0), 0);
    board->showFlight(nullptr); // must not read past the list
    EXPECT_EQ(delegate->selected.size(), 1u) << "a row no longer listed shows nothing";
    board->viewWillDisappear(false);
}

// The airport's code goes into the board's address percent-encoded: the request keeps its one
// field, which reads back as the code.
TEST(KESTAirportViewController, EscapesTheAirportCodeOfTheBoardRequest)
{
    DetailTestScope scope;
    auto request = scope.json("APPAPIv2/airportInfo.php", R"({"arr":[]})");
    for (const auto& code : hostileURLValues()) {
        SCOPED_TRACE(code);
        auto airport = KESTAirport::initWithData(
            Value::array({ "Heathrow", "London", "United Kingdom", Value(code), "EGLL", 51.47, -0.46, 1 }));
        ASSERT_TRUE(airport);
        size_t before = request->requestCount();
        auto board = KESTAirportViewController::initWithAirport(airport);
        drainAll();
        board->viewWillDisappear(false);
        // Every case runs: an address that could not be formed sends nothing.
        EXPECT_EQ(request->requestCount(), before + 1);
        if (request->requestCount() != before + 1)
            continue;
        auto address = RequestAddress::read(request->requests().back().url);
        EXPECT_FALSE(address.hasFragment);
        EXPECT_EQ(address.fields, (std::vector<std::pair<std::string, std::string>> { { "iata", code } }));
    }
}

// The airline code read from a live plane's callsign goes into the logo address percent-encoded.
TEST(KESTAirportViewCell, EscapesTheAirlineCodeOfTheLogoRequest)
{
    DetailTestScope scope;
    FreshLiveFeed feed;
    auto logo = scope.json("v1/getLogo.php", "{}");
    auto cell = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "FlightCell");
    auto queue = NSOperationQueue::init();
    // The code is a run of two or three letters of the callsign, or without one its first two
    // characters.
    for (const char* callsign : { "A&1", "A=1", "A#1", "A/1", "A?1", "A 1", "A%1", "A+1", "\xC3\x84;1" }) {
        SCOPED_TRACE(callsign);
        // A plane of its own for each callsign: a plane keeps the airline code it read first.
        KESTLiveDataManager::resetSharedInstanceForTesting();
        publishLivePlanes({ { "400001", callsign } });
        auto plane = KESTLiveDataManager::sharedInstance()->planeWithADSHEX("400001");
        ASSERT_TRUE(plane);
        std::string airline = plane->airlineICAO().value_or("");
        size_t before = logo->requestCount();
        cell->fillFromItemModeOpen(
            NSJSONSerialization::JSONObjectWithData(boardItem("BA1", "0"), 0, nullptr), "arr", true, queue);
        drainAll();
        ASSERT_EQ(logo->requestCount(), before + 1);
        auto address = RequestAddress::read(logo->requests().back().url);
        EXPECT_FALSE(address.hasFragment);
        EXPECT_EQ(address.fields, (std::vector<std::pair<std::string, std::string>> { { "airlineCode", airline } }));
    }
}

// A logo the service answered 404 for is not asked for again soon by any part of the app: not by
// the same row filled again, another row, or the map's markers, however it was first asked for.
TEST(KESTAirportViewCell, ALogoTheServiceLacksIsNotAskedForAgainSoonByAnyone)
{
    DetailTestScope scope;
    FreshLiveFeed feed;
    auto queue = NSOperationQueue::init();
    publishLivePlanes({ { "400001", "AFR2" } });
    URLStubSpec missing = logoAnswer("AFR", 0, 0, true);
    missing.matchPrefix = true;
    auto logo = scope.stubs().add(missing);
    auto item = NSJSONSerialization::JSONObjectWithData(boardItem("AF2", "0"), 0, nullptr);
    auto row = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "FlightCell");
    auto other = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "FlightCell");
    row->fillFromItemModeOpen(item, "arr", true, queue);
    drainAll();
    ASSERT_EQ(logo->requestCount(), 1u);
    for (const auto& cell : { row, other }) {
        cell->fillFromItemModeOpen(item, "arr", true, queue);
        drainAll();
    }
    EXPECT_FALSE(KESTPlaneMarkerManager::sharedInstance()->fetchAirlineImageOnRemoteFetchCompletion("AFR", nullptr));
    drainAll();
    EXPECT_EQ(logo->requestCount(), 1u);
    // Once the miss is forgotten, the next ask goes out.
    scope.clock().advance(KESTAirlineLogoFetcher::kMissingLogoRetryInterval);
    row->fillFromItemModeOpen(item, "arr", true, queue);
    drainAll();
    EXPECT_EQ(logo->requestCount(), 2u);
}

// A reused row shows only the logo of the flight it now shows: the previous flight's logo goes
// when the new request fails, and a logo that arrives late for a flight it no longer shows is
// dropped.
TEST(KESTAirportViewCell, AReusedRowShowsOnlyItsOwnFlightsLogo)
{
    DetailTestScope scope;
    FreshLiveFeed feed;
    auto queue = NSOperationQueue::init();
    auto item = [](const char* hex) {
        std::string text = boardItem("BA1", "0");
        text.replace(text.find("400001"), 6, hex);
        return NSJSONSerialization::JSONObjectWithData(text, 0, nullptr);
    };
    publishLivePlanes({ { "400001", "BAW1" }, { "400002", "AFR2" }, { "400003", "DLH3" } });
    scope.stubs().add(logoAnswer("BAW", 60, 0));
    scope.stubs().add(logoAnswer("AFR", 0, 0, true));
    scope.stubs().add(logoAnswer("DLH", 80, 10));
    auto cell = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "FlightCell");
    auto shownWidth = [&]() -> CGFloat {
        auto image = cell->airlineLogo()->image();
        return image ? image->size().width : 0;
    };

    cell->fillFromItemModeOpen(item("400001"), "arr", true, queue);
    drainAll();
    EXPECT_GT(shownWidth(), 0) << "the first flight's logo";

    // Reused for a flight whose logo cannot be had.
    cell->fillFromItemModeOpen(item("400002"), "arr", true, queue);
    drainAll();
    EXPECT_EQ(shownWidth(), 0) << "not the previous flight's logo";

    // Reused for a slow logo, then for the failing one again before it comes.
    cell->fillFromItemModeOpen(item("400003"), "arr", true, queue);
    drainAll();
    cell->fillFromItemModeOpen(item("400002"), "arr", true, queue);
    drainAll();
    scope.clock().advance(10);
    drainAll();
    EXPECT_EQ(shownWidth(), 0) << "the late logo is another flight's";
}

TEST(KESTAirportViewCell, FillsFromItemsWithStatusColoursAndNulls)
{
    DetailTestScope scope;
    auto cell = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "FlightCell");
    auto colour = [](int r, int g, int b) {
        return UIColor::colorWithRedGreenBlueAlpha(r / 255.0f, g / 255.0f, b / 255.0f, 1);
    };
    struct Case {
        const char* name;
        std::string item;
        const char* mode;
        Ref<UIColor> status;
        const char* direction;
        const char* flight;
    };
    const Case cases[] = {
        { "landed arrival", boardItem("BA1", "0"), "arr", colour(31, 149, 217), "CDG", "BA1" },
        { "delayed departure", boardItem("BA2", "\"1\""), "dep", colour(217, 31, 31), "LHR", "BA2" },
        { "class 5 after red", boardItem("BA3", "5"), "arr", colour(247, 208, 2), "CDG", "BA3" },
        { "missing status", R"({"fltno":null,"legDepApt":null})", "arr", colour(247, 208, 2), "N/A", "N/A" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cell->fillFromItemModeOpen(NSJSONSerialization::JSONObjectWithData(c.item, 0, nullptr), c.mode, false, nullptr);
        EXPECT_TRUE(cell->statusLabel()->textColor()->isEqual(c.status.get()));
        EXPECT_EQ(cell->directionLabel()->text(), c.direction);
        EXPECT_EQ(cell->flightNoLabel()->text(), c.flight);
        EXPECT_EQ(cell->timeLabel()->text(), c.item.find("1405") != std::string::npos ? "1405" : "N/A");
    }

    // Open rows ask for the airline logo (with an empty code when the plane is not live) and
    // name the airports from the lookup database.
    auto logo = scope.json("v1/getLogo.php", "{}");
    cell->fillFromItemModeOpen(NSJSONSerialization::JSONObjectWithData(boardItem("BA1", "0"), 0, nullptr), "arr", true,
        NSOperationQueue::init());
    drainAll();
    EXPECT_EQ(logo->requestCount(), 1u);
    EXPECT_EQ(cell->lastLogoAirlineCode(), "");
    EXPECT_EQ(cell->arrAirportNameLabel()->text(), "Heathrow");
    EXPECT_EQ(cell->depAirportNameLabel()->text(), "Charles de Gaulle");
    EXPECT_TRUE(cell->isExtended());
    for (const auto& view : cell->secondSection())
        EXPECT_EQ(view->alpha(), 1);
    cell->showExtendedSectionDuration(false, 0.25f);
    EXPECT_EQ(cell->callsignLabel()->alpha(), 0) << "the fade ends hidden";
}

// A row shows the whole status text in its column, however long the service's words: the last
// thing drawn at the column's right end is the text's last letter, not an ellipsis's dots.
TEST(KESTAirportViewCell, ShowsTheWholeStatusText)
{
    DetailTestScope scope;
    HostedWindow host;
    auto cell = rowInWindow(host, 54);
    const ScreenProbe::Colour green { 140, 200, 35 };
    for (const char* status : { "Landed", "En Route", "Scheduled", "Diverted" }) {
        SCOPED_TRACE(status);
        std::string item = R"({"fltno":"BA1","flightStatusV2":2,"flightETAV2":")" + std::string(status) + R"("})";
        cell->fillFromItemModeOpen(NSJSONSerialization::JSONObjectWithData(item, 0, nullptr), "arr", false, nullptr);
        host.settle();
        ScreenProbe probe;
        CGRect column = ScreenProbe::frameInWindow(cell->statusLabel());
        CGRect ink = probe.boundsOfColour(CGRectInset(column, 0, -4), green, 60);
        ASSERT_FALSE(CGRectIsNull(ink)) << "the status is drawn";
        CGRect end
            = probe.boundsOfColour(CGRectMake(CGRectGetMaxX(ink) - 3, ink.origin.y, 3, ink.size.height), green, 60);
        EXPECT_GE(end.size.height, 5) << "ends in dots at " << NSStringFromCGRect(end);
    }
}

// The closed row's third column holds the other airport's code, but a service may put a longer
// text there ("N/A", a name): whatever it holds, the column's text ends before the status text
// begins, at a readable size, and the column keeps its place as the row widens.
TEST(KESTAirportViewCell, TheOtherAirportNeverRunsIntoTheStatus)
{
    DetailTestScope scope;
    HostedWindow host;
    const ScreenProbe::Colour yellow { 247, 208, 2 }, green { 140, 200, 35 };
    const char* texts[] = { "LHR", "EGLL", "N/A", "Heathrow", "Astana International Airport, Tselinograd" };
    for (CGFloat width : { 320.0f, 540.0f }) {
        // Made at the table's usual width, then widened as a wider table would.
        auto cell = KESTAirportViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "FlightCell");
        cell->setFrame(CGRectMake(0, 0, 320, 54));
        cell->setFrame(CGRectMake(0, 0, width, 54));
        host.window()->addSubview(cell);
        // Where a 75-point column with flexible margins on both sides stands in a row of this
        // width, as it stood 186 points in at 320.
        CGFloat columnX = 186 + (width - 320) * 186 / (320 - 75);
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(int(width)));
            // The status that fills its whole column, the nearest it comes.
            std::string item = std::string(R"({"fltno":"BA1","legArrTim":"1405","flightStatusV2":3,"legDepApt":")")
                + text + R"(","flightETAV2":"Scheduled"})";
            cell->fillFromItemModeOpen(
                NSJSONSerialization::JSONObjectWithData(item, 0, nullptr), "arr", false, nullptr);
            host.settle();
            auto direction = cell->directionLabel();
            EXPECT_NEAR(direction->frame().origin.x, columnX, 0.5f) << "the column left its place";
            EXPECT_GE(direction->fittedFont()->pointSize(), 9) << "shrunk past reading";
            if (std::string(text).size() <= 4) {
                EXPECT_FALSE(ScreenUsability::textIsCutOff(direction)) << "a code is drawn whole";
            }
            if (width > 320)
                continue;
            ScreenProbe probe;
            CGRect row = ScreenProbe::frameInWindow(cell);
            CGFloat from = ScreenProbe::frameInWindow(direction).origin.x;
            CGRect strip = CGRectMake(from, row.origin.y + 8, CGRectGetMaxX(row) - from, 30);
            CGRect other = probe.boundsOfColour(strip, yellow, 80);
            CGRect state = probe.boundsOfColour(strip, green, 40);
            ASSERT_FALSE(CGRectIsNull(other)) << "the other airport is drawn";
            ASSERT_FALSE(CGRectIsNull(state)) << "the status is drawn";
            EXPECT_LE(CGRectGetMaxX(other) + 2, CGRectGetMinX(state))
                << "the other airport's text " << NSStringFromCGRect(other) << " runs into the status's "
                << NSStringFromCGRect(state);
        }
        cell->removeFromSuperview();
    }
}

// The open row's two airport names are set in one size, whatever their lengths: a long name
// does not leave one of them small beside the other at full size. The size is readable (no
// smaller than 13 points); a name too long for its line at that size is cut short.
TEST(KESTAirportViewCell, BothAirportNamesShareOneReadableSize)
{
    DetailTestScope scope;
    HostedWindow host;
    auto cell = rowInWindow(host, 300);
    const struct {
        const char* departs;
        const char* arrives;
    } cases[] = {
        { "Payam International Airport", "London Heathrow Airport" },
        { "Astana International Airport, Tselinograd", "London Heathrow Airport" },
        { "London Heathrow Airport", "Astana International Airport, Tselinograd" },
        { "Aeroporto Internazionale di Milano Malpensa, Ferno, Lombardia", "Oslo" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.departs) + " to " + c.arrives);
        std::string item
            = std::string(R"({"fltno":"BA1","legDepApt":")") + c.departs + R"(","legArrApt":")" + c.arrives + R"("})";
        cell->fillFromItemModeOpen(NSJSONSerialization::JSONObjectWithData(item, 0, nullptr), "arr", true, nullptr);
        host.settle();
        const auto& departs = cell->depAirportNameLabel();
        const auto& arrives = cell->arrAirportNameLabel();
        const CGFloat from = departs->fittedFont()->pointSize(), to = arrives->fittedFont()->pointSize();
        EXPECT_EQ(from, to) << "the departure's name is " << from << " pt beside the arrival's " << to << " pt";
        EXPECT_GE(std::min(from, to), 11) << "shrunk past reading";
        EXPECT_LE(std::max(from, to), 16);
        // A name takes a second line only when it is too long for one at the smallest size.
        for (const auto& label : { departs, arrives }) {
            bool oneLine = NSString_Drawing::sizeWithFont(label->text(), UIFont::systemFontOfSize(11)).width
                <= label->frame().size.width;
            EXPECT_EQ(label->numberOfLines(), oneLine ? 1 : 2) << label->text();
        }
    }
}

// The open row's airport names shrink to fit their line, but no smaller than the 11 points of the
// titles above them: a name too long for its line at that size takes two lines, shown whole
// above the title under it, and its white letters are drawn as tall as those of the smallest
// size allowed.
TEST(KESTAirportViewCell, LongAirportNamesStayReadable)
{
    DetailTestScope scope;
    HostedWindow host;
    auto cell = rowInWindow(host, 300);
    const ScreenProbe::Colour white { 255, 255, 255 };
    const std::string names[] = {
        "Heathrow Airport",
        "Astana International Airport, Tselinograd",
        "Aeroporto Internazionale di Milano Malpensa, Ferno, Lombardia",
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::string item = R"({"fltno":"BA1","legDepApt":")" + name + R"(","legArrApt":")" + name + R"("})";
        cell->fillFromItemModeOpen(NSJSONSerialization::JSONObjectWithData(item, 0, nullptr), "arr", true, nullptr);
        host.settle();
        const std::pair<Ref<UILabel>, Ref<UIView>> shown[] = {
            { cell->depAirportNameLabel(), cell->arrAirportHeaderLabel() },
            { cell->arrAirportNameLabel(), cell->actionButton() },
        };
        for (const auto& [label, under] : shown) {
            EXPECT_EQ(label->text(), name);
            EXPECT_GE(label->fittedFont()->pointSize(), 11) << "shrunk past reading";
            EXPECT_FALSE(ScreenUsability::textIsCutOff(label))
                << "cut off in " << NSStringFromCGRect(label->frame()) << " at " << label->font()->pointSize() << " pt";
            EXPECT_LE(CGRectGetMaxY(label->frame()), CGRectGetMinY(under->frame())) << "runs into what is under it";
            ScreenProbe probe;
            CGRect ink = probe.boundsOfColour(ScreenProbe::frameInWindow(label), white, 60);
            ASSERT_FALSE(CGRectIsNull(ink)) << "the name is drawn";
            // The white of an 11-point name spans 7 points of the render; of a 7-point one, 4.
            EXPECT_GE(ink.size.height, 6) << "the name's letters are " << ink.size.height << " points tall";
        }
    }
}
