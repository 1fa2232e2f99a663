/*
 * Tests the search screen from phrase to result rows and on to what a tap does. A search combines
 * local matches among loaded planes and airports, places from the geocoder and a schedule request
 * answered by a stub. Results are kept in eight numbered sections, but the table shows just the
 * non-empty ones, so the tests check both numberings. Work is queued, so a test drains it before
 * reading results, and delayed replies need the virtual clock moved as well.
 */
#include "app/core/KESTPlane.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/search/KESTSearchViewController.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSJSONSerialization.h"
#include "graphics/UIColor.h"
#include "location/CLGeocoder.h"
#include "location/CLPlacemark.h"
#include "networking/VNNetworkReachabilityManager.h"
#include "testing/ScreenProbe.h"
#include "testing/URLStubs.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UILabel.h"
#include "uikit/UITableView.h"
#include "uikit/UITableViewCell.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// The info array is read by position: route, registration and callsign sit at 1, 2 and 3 and the
// flight number comes last, at 12. The hex id is passed apart from it.
Ref<KESTPlane> plane(const std::string& hex, const std::string& fltno, const std::string& callsign,
    const std::string& reg, const std::string& route = "LHR-JFK")
{
    return KESTPlane::initWithAdshexAndInfo(hex,
        Value::array({ "B738", route, reg, callsign, 51.0, -0.5, 35000, 90, 450, 1388534400.0, "1234", 0, fltno }));
}

Ref<KESTAirport> airport(const std::string& name, const std::string& iata, const std::string& icao)
{
    return KESTAirport::initWithData(Value::array({ name, "City", "Land", iata, icao, 47.0, 8.0, 1 }));
}

// Every record of a result set as "section key title | detail".
std::vector<std::string> rows(const Value& set)
{
    // Each element of the set is a pair with its records at index 1. A section without records
    // adds no line, so the expected lists need not mention empty sections.
    std::vector<std::string> out;
    for (const auto& entry : set.elements()) {
        for (const auto& record : entry[1].elements())
            out.push_back(std::to_string(record["flag"].intValue()) + " " + record["key"].string() + " "
                + KESTSearchViewController::titleForRecord(record) + " | " + record["detail"].string());
    }
    return out;
}

// Fields are tried in a fixed order and the first match decides the section: BA117 also has a
// matching callsign but is listed under its flight number. A plane with no flight number, such as
// BAW9, falls through to its callsign.
TEST(KESTSearchViewController, LocalSearchListsEachObjectOnceUnderItsFirstMatch)
{
    AppTestScope scope;
    std::vector<Ref<KESTPlane>> planes = {
        plane("400abc", "BA117", "BAW117", "G-STBA"),
        plane("400abd", "", "BAW9", "G-EUPT", "LHR-GVA"),
        plane("3c6444", "LH400", "DLH400", "D-ABYA", "FRA-JFK"),
        plane("ba0001", "XY1", "XYZ1", "N1"),
    };
    std::vector<Ref<KESTAirport>> airports
        = { airport("Zürich", "ZRH", "LSZH"), airport("Basel", "BSL", "LFSB"), airport("Bangor", "BGR", "KBGR") };
    struct Case {
        std::string phrase;
        std::vector<std::string> expected;
    };
    // Matching ignores case and accents, so "zur" finds Zürich. The phrase has to fit in the
    // field, not the other way round: "BA1170" does not find BA117. For "bgr" the airport is
    // listed by its three-letter code, although KBGR holds the same letters.
    const std::vector<Case> cases = {
        { "ba",
            { "0 fltno BA117 | G-STBA | LHR-JFK", "1 callsign BAW9 | G-EUPT | LHR-GVA",
                "3 adshex ba0001 | XY1 | LHR-JFK", "4 name Basel | City, Land", "4 name Bangor | City, Land" } },
        { "BA1170", {} },
        { "d-ab", { "2 reg D-ABYA | LH400 | FRA-JFK" } },
        { "zur", { "4 name Zürich | City, Land" } },
        { "lszh", { "4 icao LSZH | Zürich" } },
        { "bgr", { "4 iata BGR | Bangor" } },
        { "kbgr", { "4 icao KBGR | Bangor" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phrase);
        Value set = KESTSearchViewController::localSearch(c.phrase, planes, airports);
        // All eight sections are present even when the phrase finds nothing.
        ASSERT_EQ(set.count(), 8u);
        EXPECT_EQ(rows(set), c.expected);
    }
    // An airport whose name and codes all match is listed once, by name.
    Value once = KESTSearchViewController::localSearch("b", {}, { airport("Bbb", "BBB", "BBBB") });
    EXPECT_EQ(rows(once), (std::vector<std::string> { "4 name Bbb | City, Land" }));
}

class KESTSearchViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        // The service address is global, so it is saved before it is replaced and TearDown can put
        // it back for later tests.
        m_previousBase = KESTLiveDataManager::serviceBaseURL();
        m_scope = std::make_unique<MapTestScope>();
        // A bundle without an airport list, so only the planes below are found.
        NSBundle::setMainBundlePath(m_scope->app().sandbox().path("bundle"));
        KESTLiveDataManager::resetSharedInstanceForTesting();
        KESTLiveDataManager::setServiceBaseURL("http://service.test/");
        // Places come from a small table of our own.
        std::string places = m_scope->app().sandbox().path("places.csv");
        // One place is enough: a phrase that starts like Zürich gets a place row and the other
        // phrases used here get none.
        NSData::writeToFile(
            Value("name,country code,latitude,longitude,population\nZürich,CH,47.3769,8.5417,400000\n"), places, true);
        CLGeocoder::setPlaceDataPath(places);
        // Two planes keyed by hex id, with the fields in the same order as in the plane helper
        // above. They are the planes that local matching finds in the tests below.
        auto json
            = R"({"planes":{"400abc":["B738","LHR-JFK","G-STBA","BAW117",51.0,-0.5,35000,90,450,1388534400,"1234",0,"BA117"],
            "3c6444":["A388","FRA-JFK","D-AIMA","DLH400",50.0,8.5,37000,270,480,1388534400,"2000",0,"LH400"]}})";
        KESTLiveDataManager::sharedInstance()->parsePlaneDataResponse(
            NSJSONSerialization::JSONObjectWithData(std::string_view(json), 0, nullptr), true, nullptr, nullptr);
        drainAll();
        m_search = KESTSearchViewController::initWithNibNameBundle("ignored", nullptr);
    }
    void TearDown() override
    {
        // Queued work runs out while the screen and the map scope still exist; then the screen is
        // released before the scope it was built in.
        drainAll();
        m_search = nullptr;
        CLGeocoder::setPlaceDataPath({});
        m_scope = nullptr;
        NSBundle::setMainBundlePath({});
        VNNetworkReachabilityManager::resetSharedManagerForTesting();
        KESTLiveDataManager::setServiceBaseURL(m_previousBase);
        UIApplicationHost::resetForTesting();
    }
    // Builds the reply for one phrase. The phrase goes into the address unchanged, so it must be
    // spelled as the test searches for it, capitals included. The delay is in seconds of the
    // virtual clock.
    URLStubSpec schedule(const std::string& phrase, const std::string& body, double delay = 0)
    {
        URLStubSpec spec;
        spec.method = "GET";
        spec.url = "http://service.test/APPAPI/flightSchedule.php?icao=" + phrase;
        spec.headers = { { "Content-Type", "application/json" } };
        spec.body = body;
        spec.delay = delay;
        return spec;
    }

    std::string m_previousBase;
    std::unique_ptr<MapTestScope> m_scope;
    Ref<KESTSearchViewController> m_search;
};

TEST_F(KESTSearchViewControllerTest, ScheduleRepliesBecomeCodesharesOrFlightsNotInTheAir)
{
    URLStubs stubs;
    // The reply mixes usable and malformed entries. BA5 is too short, "BA7" is no array, and the
    // entries with a number as flight, origin or fifth field are dropped too. BA6 stays although
    // its second field is a number, so that field's type does not matter.
    auto request = stubs.add(schedule("BA", R"([["BA117","x","LHR","JFK",null],["AA6135","x","LHR","JFK","BAW117"],
        ["BA999","x","LHR","CDG",null],["BA5","x","LHR"],["BA6",1,"LHR","JFK",null],[7,"x","LHR","JFK",null],"BA7",
        ["BA8","x",3,"JFK",null],["BA9","x","LHR","JFK",4]])"));
    EXPECT_EQ(m_search->planes().size(), 2u);
    m_search->performSearchWithPhrase("BA");
    drainAll();
    EXPECT_EQ(request->requestCount(), 1u);
    // BA117 is already listed as a flying plane, so its schedule entry adds no second row. An
    // entry whose fifth field is null goes to section 6; AA6135 names BAW117 there and becomes a
    // codeshare in section 7.
    EXPECT_EQ(rows(m_search->results()),
        (std::vector<std::string> {
            "0 fltno BA117 | G-STBA | LHR-JFK",
            "6 icao BA999 | LHR - CDG",
            "6 icao BA6 | LHR - JFK",
            "7 searchCodeshare AA6135 | Operating as BAW117",
        }));
    // Sections shown are the non-empty ones in index order.
    EXPECT_EQ(m_search->numberOfSectionsInTableView(nullptr), 3);
    // Table sections 0, 1 and 2 stand for result sections 0, 6 and 7. A table section past the
    // last one gives 0 instead of failing.
    EXPECT_EQ(m_search->indexForSection(0), 0);
    EXPECT_EQ(m_search->indexForSection(1), 6);
    EXPECT_EQ(m_search->indexForSection(2), 7);
    EXPECT_EQ(m_search->indexForSection(3), 0);
    EXPECT_EQ(m_search->tableViewTitleForHeaderInSection(nullptr, 1), "Not currently in the air");
    EXPECT_EQ(m_search->tableViewNumberOfRowsInSection(nullptr, 1), 2);
    // The results use sections 0 to 7; a number beyond them still gets a title.
    EXPECT_EQ(KESTSearchViewController::titleForSectionIndex(9), "Misc");

    // The path takes the row first and the section second, so this is the codeshare, the first row
    // of table section 2. The data source is asked directly, with no table behind it.
    auto cell = m_search->tableViewCellForRowAtIndexPath(nullptr, NSIndexPath::indexPathForRowInSection(0, 2));
    EXPECT_EQ(cell->reuseIdentifier(), "SearchCell");
    EXPECT_EQ(cell->textLabel()->text(), "AA6135");
    EXPECT_EQ(cell->detailTextLabel()->text(), "Operating as BAW117");
    EXPECT_TRUE(cell->accessoryView());
    auto scheduled = m_search->tableViewCellForRowAtIndexPath(nullptr, NSIndexPath::indexPathForRowInSection(0, 1));
    EXPECT_FALSE(scheduled->accessoryView());
}

TEST_F(KESTSearchViewControllerTest, AnswersOfAnEarlierPhraseNeverReachTheNewerResults)
{
    URLStubs stubs;
    stubs.add(schedule("DL", R"([["DL1","x","ATL","JFK",null]])", 5.0));
    stubs.add(schedule("Zu", R"([["ZU2","x","ZRH","GVA",null]])"));
    m_search->performSearchWithPhrase("DL");
    // The second search starts while the first one's reply is still 5 seconds away.
    m_search->performSearchWithPhrase("Zu");
    drainAll();
    // The place row shows the country's name for the code CH and its coordinates rounded to three
    // decimals: 47.3769 becomes 47.377 and 8.5417 becomes 8.542.
    EXPECT_EQ(rows(m_search->results()),
        (std::vector<std::string> { "5 locality Zürich | Switzerland (47.377, 8.542)", "6 icao ZU2 | ZRH - GVA" }));
    // Moves 6 seconds on, past the 5 second delay, so the DL reply is due. Were it accepted, a row
    // for DL1 would appear in section 6.
    m_scope->clock().advance(6.0);
    drainAll();
    EXPECT_EQ(rows(m_search->results()),
        (std::vector<std::string> { "5 locality Zürich | Switzerland (47.377, 8.542)", "6 icao ZU2 | ZRH - GVA" }));

    // A failing schedule request and an empty phrase leave what is shown.
    URLStubSpec failing = schedule("LH", "");
    failing.statusCode = 500;
    stubs.add(failing);
    m_search->performSearchWithPhrase("LH");
    drainAll();
    // The local match has replaced the Zürich rows; the failed request just adds nothing to it.
    EXPECT_EQ(rows(m_search->results()), (std::vector<std::string> { "0 fltno LH400 | D-AIMA | FRA-JFK" }));
    m_search->performSearchWithPhrase("");
    drainAll();
    EXPECT_EQ(rows(m_search->results()), (std::vector<std::string> { "0 fltno LH400 | D-AIMA | FRA-JFK" }));
}

// Stands in for the map screen: it records the annotations it is told to select and counts how
// often the map controller is asked for, which tells the two kinds of row apart.
class RecordingDelegate : public KESTSearchDelegate {
public:
    void selectAnnotationMakeVisible(const Ref<KESTAnnotation>& annotation, bool makeVisible) override
    {
        selected.push_back({ annotation, makeVisible });
    }
    Ref<KESTMapController> mapController() override
    {
        ++mapControllerCalls;
        return KESTMapController::sharedInstance();
    }
    std::vector<std::pair<Ref<KESTAnnotation>, bool>> selected;
    int mapControllerCalls { 0 };
};

TEST_F(KESTSearchViewControllerTest, SelectingARowActsByTheKindOfResult)
{
    URLStubs stubs;
    stubs.add(schedule("Zu", R"([["ZU2","x","ZRH","GVA",null]])"));
    stubs.add(schedule("LH", "[]"));
    auto delegate = std::make_shared<RecordingDelegate>();
    m_search->setDelegate(delegate);

    m_search->performSearchWithPhrase("LH");
    drainAll();
    // A plane row hands its plane to the delegate and asks for it to be made visible.
    m_search->tableViewDidSelectRowAtIndexPath(nullptr, NSIndexPath::indexPathForRowInSection(0, 0));
    ASSERT_EQ(delegate->selected.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<KESTPlane>(delegate->selected[0].first)->fltno(), "LH400");
    EXPECT_TRUE(delegate->selected[0].second);

    m_search->performSearchWithPhrase("Zu");
    drainAll();
    // For "Zu" table section 0 holds the place. Selecting it asks the delegate for the map
    // controller; the count of 1 also shows that the plane row before it did not.
    m_search->tableViewDidSelectRowAtIndexPath(nullptr, NSIndexPath::indexPathForRowInSection(0, 0));
    EXPECT_EQ(delegate->mapControllerCalls, 1);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    // Table section 1 holds ZU2, which has no plane to select, so the user gets a message naming
    // the flight and both airports. The selection count checked at the end is still 1, from the
    // plane row.
    m_search->tableViewDidSelectRowAtIndexPath(nullptr, NSIndexPath::indexPathForRowInSection(0, 1));
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "Not currently tracked");
    EXPECT_EQ(alerts[0]->message(), "Flight ZU2 from ZRH to GVA is out of range or not currently tracked.");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "Continue");
    alerts[0]->tapButtonAtIndex(0);
    EXPECT_EQ(delegate->selected.size(), 1u);
}

TEST_F(KESTSearchViewControllerTest, ResultRowsDrawTheirNamesAndDetails)
{
    URLStubs stubs;
    stubs.add(schedule("BA", R"([["BA999","x","LHR","CDG",null]])"));
    m_search->performSearchWithPhrase("BA");
    drainAll();
    // Section 0 has the flying BA117 and section 1 the scheduled BA999, so both kinds of row get
    // drawn.
    ASSERT_EQ(m_search->numberOfSectionsInTableView(nullptr), 2);

    // The results in a table of the size the results popover gives them, drawn with the
    // assembled bundle's fonts.
    NSBundle::setMainBundlePath({});
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    auto root = UIViewController::init();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setBackgroundColor(UIColor::whiteColor());
    auto table = UITableView::initWithFrame(CGRectMake(100, 100, 320, 480));
    table->setDataSource(m_search.get(), m_search);
    root->view()->addSubview(table);
    // The rows must be loaded and laid out and the queued work done before the probe measures
    // them.
    table->reloadData();
    table->layoutIfNeeded();
    drainAll();

    ScreenProbe ink;
    struct Row {
        int32_t section, row;
    };
    for (auto at : { Row { 0, 0 }, Row { 1, 0 } }) {
        SCOPED_TRACE(at.section);
        // The table returns a cell just for a row it currently shows, so the check for null below
        // also proves that the row is on screen. Row and section swap places here compared with
        // the struct.
        auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(at.row, at.section));
        ASSERT_TRUE(cell);
        // Text that failed to draw would leave the label blank, so more than 0.02 of it must be
        // ink.
        EXPECT_GT(ink.inkShare(cell->textLabel()), 0.02);
        EXPECT_GT(ink.inkShare(cell->detailTextLabel()), 0.02);
    }
    // The window goes before TearDown releases the search screen, which is the data source of the
    // table inside it.
    window = nullptr;
    drainAll();
}

} // namespace
