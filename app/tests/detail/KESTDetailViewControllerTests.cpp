/*
 * Checks the detail screen's controller through its own calls: which requests a plane causes, how
 * answers are stored and announced, how the chosen tab is remembered, what is shared and when the
 * screen is released. A test registers stubbed answers on a `DetailTestScope`, creates the screen
 * with `initWithPlane` and drains the queue, after which requests and results can be read.
 * `countPosted` wraps such a run to count notifications, and `requested` searches the recorded
 * addresses. The user defaults and the notification center are shared between screens, which is
 * how a second plane sees the first one's tab and how a posted live update reaches the screen.
 */
#include "app/view-controllers/detail/KESTDetailViewController.h"

#include "app/tests/RequestAddress.h"
#include "app/tests/detail/DetailTestSupport.h"
#include "app/view-controllers/alerts/KESTAlertActivity.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTDetailActivityProvider.h"
#include "app/view-controllers/detail/KESTFlightDetailViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/detail/KESTThreeColumnViewCell.h"
#include "app/view-controllers/gallery/KESTGalleryViewController.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSUserDefaults.h"
#include "media/AVAudioPlayer.h"
#include "net/NSURL.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActivity.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts only what is posted while `action` runs, so an action that waits for an answer has to
// drain the queue itself before it returns.
size_t countPosted(const std::string& name, const std::function<void()>& action)
{
    size_t count = 0;
    auto center = NSNotificationCenter::defaultCenter();
    auto token = center->addObserverForName(name, nullptr, nullptr, [&count](const Ref<NSNotification>&) { ++count; });
    action();
    // The observer writes to the local `count` by reference, so it has to be gone before this
    // function returns.
    center->removeObserver(token);
    return count;
}

// `rfind` from position 0 can match only at the start, so this is a prefix test. What follows the
// prefix is not looked at: a search for "flightno=BA117" would also accept "flightno=BA1179". An
// empty list gives false.
bool requested(const std::vector<std::string>& paths, const std::string& prefix)
{
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return p.rfind(prefix, 0) == 0; });
}

} // namespace

// Covers fixed placeholder callsigns, a callsign equal to the registration, and "AMX123", which
// counts although it has nothing in common with "VH-ABC". The last row is an ordinary airline
// flight, so an answer that is always true would fail.
TEST(KESTDetailViewController, DecidesWhenAPlaneFliesForNoAirline)
{
    struct Case {
        const char* callsign;
        const char* reg;
        bool noAirline;
    };
    const Case cases[] = {
        { "GOTO FMS", "G-ABCD", true },
        { "G-ABCD", "G-ABCD", true },
        { "z.NO-CALL", "G-ABCD", true },
        { "AMX123", "VH-ABC", true },
        { "AMX1", "VH-", false }, // a registration shorter than four characters
        { "BAW117", "G-STBA", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callsign);
        // Type, route and flight number stay the same in all rows, so only the callsign and the
        // registration can decide the result.
        auto plane = detailPlane("400001", "B738", "LHR-JFK", c.reg, c.callsign, "BA1");
        EXPECT_EQ(KESTDetailViewController::planeHasNoAirline(plane), c.noAirline);
    }
}

// Which of the five requests a plane sends, and how their values go into the addresses.
TEST(KESTDetailViewController, QueuesItsRequestsByThePlanesValues)
{
    DetailTestScope scope;
    scope.json("", "{}");
    struct Case {
        const char* name;
        const char* type;
        const char* reg;
        const char* callsign;
        // These flags say which of the optional requests are expected. The metadata request has no
        // flag because every case sends it, and the photo search depends on the registration
        // alone.
        bool manufacturer, drawing, airlineLogo;
    };
    // An unknown type costs only the manufacturer's logo. A callsign equal to the registration
    // names no airline, so the drawing and the airline logo both fall away. With "<gnd>" the
    // airline logo is left out, while the drawing is still asked for.
    const Case cases[] = {
        { "airliner", "B738", "G-STBA", "BAW117", true, true, true },
        { "unknown type", "ZZZZ", "G-STBA", "BAW117", false, true, true },
        { "callsign is the registration", "B738", "G-STBA", "G-STBA", true, false, false },
        { "on the ground", "B738", "<gnd>", "BAW117", true, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One scope serves all the cases and its record keeps growing, so the length is noted here
        // and earlier requests are cut off below. This relies on `requestedPaths` listing one
        // entry per request in the same order.
        size_t before = scope.stubs().allRequests().size();
        auto detail = KESTDetailViewController::initWithPlane(
            detailPlane("400001", c.type, "LHR-JFK", c.reg, c.callsign, "BA117"));
        drainAll();
        auto all = scope.requestedPaths();
        std::vector<std::string> paths(all.begin() + static_cast<long>(before), all.end());
        EXPECT_TRUE(requested(paths, "APPAPIv2/planeMetaData.php?adshex=400001&flightno=BA117"));
        // "<gnd>" cannot be put into an address: that search fails without a request.
        EXPECT_EQ(requested(paths, std::string("searchPhotos.php?querytext=") + c.reg), c.reg != std::string("<gnd>"));
        EXPECT_EQ(requested(paths, "APPAPIv2/getManufacturerLogo.php?manufacturer=Boeing"), c.manufacturer);
        // The airline code is the start of the callsign: "BAW117" gives "BAW". The address is
        // compared only up to the type's field, so one prefix serves both types in the table.
        EXPECT_EQ(requested(paths, "v1/getImage.php?airlineCode=BAW&aircraftType="), c.drawing);
        EXPECT_EQ(requested(paths, "v1/getLogo.php?airlineCode=BAW"), c.airlineLogo);
        if (c.airlineLogo) {
            EXPECT_EQ(detail->airlineSQLName(), "British Airways");
        }
    }
    // A type with "?" is sent with "z" in its place.
    KESTDetailViewController::initWithPlane(detailPlane("400002", "B7?8", "LHR-JFK", "G-STBB", "BAW118", "BA118"));
    // The screen just made is not kept by the test, yet its request must be on record after the
    // drain. Searching the whole record is fine here, since no earlier case sends "B7z8".
    drainAll();
    EXPECT_TRUE(requested(scope.requestedPaths(), "v1/getImage.php?airlineCode=BAW&aircraftType=B7z8&skipFuzzy=1"));
}

// Values from the feed or a service go into the addresses percent-encoded: each request keeps
// exactly its fields, and each field reads back as the value. Besides the plane's own values:
// the airline code the metadata names (its logo), a photo's id (its thumbnail, as the gallery
// asks for it) and the flight number in the shared flight page.
TEST(KESTDetailViewController, EscapesThePlanesValuesInEveryRequest)
{
    DetailTestScope scope;
    scope.json("", "{}");
    scope.image("640thumbs/");
    for (const auto& hostile : hostileURLValues()) {
        SCOPED_TRACE(hostile);
        size_t before = scope.stubs().allRequests().size();
        // Each value gets a first letter of its own, so one that ended up in another's field would
        // not compare equal.
        std::string type = "T" + hostile, reg = "R" + hostile, fltno = "F" + hostile;
        std::string metadataAirline = "L" + hostile, photoID = "I" + hostile;
        // Both answers are registered anew in each round to carry that round's values. The text is
        // pasted into the JSON as it is, so a value with a double quote or a backslash would
        // change the body itself.
        scope.json("APPAPIv2/planeMetaData.php", R"({"airlineICAO":")" + metadataAirline + R"("})");
        scope.json("searchPhotos.php", R"([{"id":")" + photoID + R"(","filename":"p.jpg"}])");
        auto plane = detailPlane(hostile, type, "LHR-JFK", reg, hostile, fltno);
        auto detail = KESTDetailViewController::initWithPlane(plane);
        drainAll();
        // The gallery is given the detail's photos and laid out in a real frame so that it asks
        // for the thumbnail, the last of the expected requests.
        auto gallery = KESTGalleryViewController::init();
        gallery->setPlaneImages(detail->planeImages());
        auto navigation = UINavigationController::initWithRootViewController(gallery);
        navigation->view()->setFrame(CGRectMake(0, 0, 540, 620));
        navigation->view()->layoutIfNeeded();
        drainAll();
        // The code is read from the plane instead of being spelled out, because it is derived from
        // a callsign that here is the awkward value itself.
        std::string airline = plane->airlineICAO().value_or("");
        std::string drawnType = type;
        std::replace(drawnType.begin(), drawnType.end(), '?', 'z');
        using Fields = std::vector<std::pair<std::string, std::string>>;
        // An address is matched by the end of its path and then compared field by field, in order,
        // with the decoded values.
        struct Expected {
            std::vector<std::string> path; // the last segments
            Fields fields;
        } expected[] = {
            { { "planeMetaData.php" }, { { "adshex", hostile }, { "flightno", fltno } } },
            { { "searchPhotos.php" }, { { "querytext", reg } } },
            { { "getImage.php" }, { { "airlineCode", airline }, { "aircraftType", drawnType }, { "skipFuzzy", "1" } } },
            { { "getLogo.php" }, { { "airlineCode", metadataAirline } } },
            { { "640thumbs", photoID + ".jpg" }, {} },
        };
        auto requests = scope.stubs().allRequests();
        for (const auto& e : expected) {
            SCOPED_TRACE(e.path.back());
            std::vector<RequestAddress> sent;
            for (size_t i = before; i < requests.size(); ++i) {
                auto address = RequestAddress::read(requests[i].url);
                const auto& segments = address.pathSegments;
                // The length is checked first because stepping back further than the path is long
                // would leave the vector. For the thumbnail the last two segments must be
                // "640thumbs" and the file name, so a slash let through from the id would spoil
                // the match.
                if (segments.size() >= e.path.size()
                    && std::equal(e.path.begin(), e.path.end(), segments.end() - static_cast<long>(e.path.size())))
                    sent.push_back(address);
            }
            // Every case runs: an address that could not be formed sends nothing.
            EXPECT_EQ(sent.size(), 1u);
            // EXPECT lets the test go on, so this keeps `sent[0]` from being read when nothing was
            // sent.
            if (sent.size() != 1)
                continue;
            EXPECT_FALSE(sent[0].hasFragment);
            // The whole list is compared, so a value that splits into an extra field fails just as
            // a wrong value does.
            EXPECT_EQ(sent[0].fields, e.fields);
        }

        // The shared flight page: one path segment after "flight", nothing else.
        detail->showShareOptions();
        ASSERT_TRUE(detail->lastShareSheet());
        // The sheet's presentation, under way until the clock moves, holds the screen (and its
        // flight tab's display link): it finishes, so the screen goes with the iteration.
        scope.clock().advance(1);
        // The page is found by its type among the shared items, not by position, and stays null if
        // no address could be formed.
        Ref<NSURL> page;
        for (const auto& item : detail->lastShareSheet()->activityItems()) {
            if (auto url = item.objectAs<NSURL>())
                page = url;
        }
        EXPECT_TRUE(page) << "the flight page address could not be formed";
        if (!page)
            continue;
        auto address = RequestAddress::read(page->absoluteString());
        EXPECT_FALSE(address.hasFragment);
        EXPECT_TRUE(address.fields.empty());
        // The flight number must come back as one segment; a slash left unescaped in it would show
        // up as a third.
        EXPECT_EQ(address.pathSegments, (std::vector<std::string> { "flight", fltno }));
    }
}

// Metadata answers of every shape: the live values, the hop figures and the notification.
TEST(KESTDetailViewController, StoresMetadataAndRecomputesProgress)
{
    // `stored` tells whether the answer is kept as a dictionary and `posted` how many
    // notifications it causes. A hop figure of -1 means that no progress is expected at all,
    // unlike 0, which is a real figure.
    struct Case {
        const char* name;
        std::string body;
        bool stored;
        size_t posted;
        int32_t currentHop, totalHops;
    };
    std::string route = scheduleRecordJSON(1, "FY");
    // The hop figures are the third and fourth status entries: [1,"1230",1,3] gives hop 1 of 3. If
    // they are absent, or are "x" and null, both read as 0. An answer that is not an object is
    // dropped but still announced, while an empty body announces nothing.
    const Case cases[] = {
        { "full",
            R"({"route":)" + route + R"(,"status":[1,"1230",1,3],"aircraft":{"country":"G","Operator":"Speedbird"}})",
            true, 1, 1, 3 },
        { "short status", R"({"route":)" + route + R"(,"status":[1,"1230"]})", true, 1, 0, 0 },
        { "odd status", R"({"route":)" + route + R"(,"status":[1,"1230","x",null]})", true, 1, 0, 0 },
        { "no status", R"({"route":)" + route + "}", true, 1, 0, 0 },
        { "not an object", "[1,2,3]", false, 1, -1, -1 },
        { "empty body", "", false, 0, -1, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DetailTestScope scope;
        scope.json("APPAPIv2/planeMetaData.php", c.body);
        scope.json("searchPhotos.php", "[]");
        Ref<KESTDetailViewController> detail;
        // The screen is created inside the counted action because its answer arrives during the
        // drain, when the observer must already be listening.
        size_t posted = countPosted(KESTDetailViewController::kMetadataUpdatedNotification, [&] {
            detail = KESTDetailViewController::initWithPlane(
                detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
            drainAll();
        });
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(detail->metadata().isDictionary(), c.stored);
        // Altitude and course come from the plane and not from the answer, so they hold in every
        // case, even with an empty body.
        EXPECT_EQ(detail->altitude(), "12,000ft");
        EXPECT_EQ(detail->course(), "85°");
        if (c.currentHop < 0) {
            EXPECT_TRUE(detail->progressData().isNil()) << "no schedule record, no progress";
            continue;
        }
        ASSERT_TRUE(detail->progressData().isDictionary());
        EXPECT_EQ(detail->progressData().objectForKey("currentHop").intValue(), c.currentHop);
        EXPECT_EQ(detail->progressData().objectForKey("totalHops").intValue(), c.totalHops);
        // Only a lower bound is checked, which is enough to show that the distance between the two
        // airports was worked out.
        EXPECT_GT(detail->progressData().objectForKey("totalDistance").doubleValue(), 3000);
    }
}

// Three kinds of bad input in turn: a list with unusable elements, an answer that is no list, and
// a registration that fits into no address. None of them may leave half-read photos behind.
TEST(KESTDetailViewController, PhotoAnswersAndUnformableAddressesFailSafely)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/planeMetaData.php", "{}");
    // Of the three elements the bare 7 is skipped without leaving a gap, so "p2" moves up to index
    // 1. It has only an id, which is why its author reads as empty.
    scope.json("searchPhotos.php?querytext=G-STBA",
        R"([{"id":"p1","filename":"photos/p1.jpg","author":"Ann","NINGURL":"http://x/p1"},7,{"id":"p2"}])");
    scope.json("searchPhotos.php?querytext=G-NONE", R"({"not":"a list"})");
    auto detail = KESTDetailViewController::initWithPlane(
        detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    drainAll();
    const Value& photos = detail->planeImages();
    ASSERT_EQ(photos.count(), 2u) << "elements that are not objects are skipped";
    // The thumbnail's address is built from the photo's id, the full-size one from its file name.
    EXPECT_EQ(photos.objectAtIndex(0).objectForKey("thumbnail").string(), "http://detail.test/640thumbs/p1.jpg");
    EXPECT_EQ(photos.objectAtIndex(0).objectForKey("fullsize").string(), "http://detail.test/photos/p1.jpg");
    EXPECT_EQ(photos.objectAtIndex(1).objectForKey("author").string(), "") << "missing texts read as empty";

    auto notList = KESTDetailViewController::initWithPlane(
        detailPlane("400002", "B738", "LHR-JFK", "G-NONE", "BAW118", "BA118"));
    drainAll();
    EXPECT_TRUE(notList->planeImages().isNil());

    // A registration with a blank cannot form an address: the photo search fails on a later
    // turn, with its notification, and the metadata request still goes out.
    Ref<KESTDetailViewController> blank;
    // Creation and drain are counted together, so a failure announced twice would show here just
    // as one never announced would.
    size_t posted = countPosted(KESTDetailViewController::kPhotosUpdatedNotification, [&] {
        blank = KESTDetailViewController::initWithPlane(
            detailPlane("400003", "B738", "LHR-JFK", "G ABC", "BAW119", "BA119"));
        drainAll();
    });
    EXPECT_EQ(posted, 1u);
    EXPECT_TRUE(blank->planeImages().isNil());
}

// The service's file names go into the full-size address escaped, segment by segment: a name with
// a blank, "#", "?", "%", "+" or a dot segment cannot end the path, start a query or a fragment,
// or climb out of the image folder.
TEST(KESTDetailViewController, PhotoAddressesEscapeTheServicesFileNames)
{
    struct Case {
        const char* filename;
        const char* fullsize;
    };
    // A slash stays a separator while everything inside a segment is escaped. A ".." becomes
    // "%2E%2E" and is no longer a step upwards, "100%+1&x" becomes "100%25%2B1%26x", and "é" turns
    // into its two UTF-8 bytes, "%C3%A9".
    const Case cases[] = {
        { "photos/p1.jpg", "http://detail.test/photos/p1.jpg" },
        { "photos/a b#c?d=e.jpg", "http://detail.test/photos/a%20b%23c%3Fd%3De.jpg" },
        { "photos/100%+1&x.jpg", "http://detail.test/photos/100%25%2B1%26x.jpg" },
        { "photos/../../secret.jpg", "http://detail.test/photos/%2E%2E/%2E%2E/secret.jpg" },
        { "./p\u00e9.jpg", "http://detail.test/%2E/p%C3%A9.jpg" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filename);
        DetailTestScope scope;
        scope.json("APPAPIv2/planeMetaData.php", "{}");
        // The list is built as values and serialized, so the file names reach the body with proper
        // JSON quoting and the test concerns only the address.
        Value list = Value::array({ Value::dictionary({ { Value("id"), Value("p1") },
            { Value("filename"), Value(c.filename) }, { Value("author"), Value("Ann") } }) });
        Value body = NSJSONSerialization::dataWithJSONObject(list, 0, nullptr);
        scope.json("searchPhotos.php?querytext=G-STBA", std::string(body.bytes().begin(), body.bytes().end()));
        auto detail = KESTDetailViewController::initWithPlane(
            detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
        drainAll();
        ASSERT_EQ(detail->planeImages().count(), 1u);
        EXPECT_EQ(detail->planeImages().objectAtIndex(0).objectForKey("fullsize").string(), c.fullsize);
    }
}

// A screen let go without `cleanup` (its popover went with its window) still stops its tabs, so
// nothing keeps the flight tab and its spark lines alive.
TEST(KESTDetailViewController, ItsTabsGoWithItWhenItIsLetGoWithoutCleanup)
{
    DetailTestScope scope;
    scope.json("", "{}");
    // Weak references watch the screen and its flight tab without keeping them alive.
    Weak<KESTDetailViewController> detail;
    Weak<UIViewController> flight;
    {
        auto screen = KESTDetailViewController::initWithPlane(
            detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
        // Loading the view, letting it appear and choosing index 1 really brings the flight tab
        // into use, so there is something running that could hold it.
        screen->view();
        screen->viewWillAppear(false);
        screen->userSelectedIndex(1);
        drainAll();
        detail = screen;
        flight = screen->viewControllers()[1];
        ASSERT_TRUE(std::dynamic_pointer_cast<KESTFlightDetailViewController>(flight.lock()));
    }
    // The last strong reference of the test ended with the block above. Queued work may still hold
    // the screen, so it is run before the weak references are checked.
    drainAll();
    EXPECT_TRUE(detail.expired());
    EXPECT_TRUE(flight.expired());
}

TEST(KESTDetailViewController, RemembersTheTabAndPlaysTheSeasonalSoundOnce)
{
    DetailTestScope scope;
    scope.json("", "{}");
    // The player's record is static, so it is cleared here to keep other tests' events out of the
    // count below.
    AVAudioPlayer::resetRecordForTesting();
    auto first = KESTDetailViewController::initWithPlane(
        detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
    first->view();
    first->viewWillAppear(false);
    EXPECT_EQ(first->selectedIndex(), 0u) << "no stored choice: the overview";
    // Goes through the call for a user's choice, which also stores the index for the next plane.
    first->userSelectedIndex(2);
    EXPECT_EQ(
        NSUserDefaults::standardUserDefaults()->objectForKey(KESTDetailViewController::kSelectedTabKey).intValue(), 2);

    auto santa = KESTDetailViewController::initWithPlane(detailPlane("s4n7a", "SLEI", "", "SANTA", "SANTA1", "", 99));
    santa->view();
    santa->viewWillAppear(false);
    EXPECT_EQ(santa->selectedIndex(), 2u) << "the next plane opens on the tab last chosen";
    ASSERT_TRUE(santa->backgroundMusicPlayer());
    // A loop count of -1 makes an `AVAudioPlayer` repeat until it is stopped, so `cleanup` has to
    // end it.
    EXPECT_EQ(santa->backgroundMusicPlayer()->numberOfLoops(), -1);
    // Appearing a second time must not start the sound again; that would put a further "play" into
    // the record and break the count of two.
    santa->viewWillAppear(false);
    santa->cleanup();
    auto events = AVAudioPlayer::recordedEvents();
    // ASSERT, because the two lines below index into the list.
    ASSERT_EQ(events.size(), 2u) << "played once, stopped once";
    EXPECT_EQ(events[0].rfind("play ", 0), 0u);
    EXPECT_EQ(events[1].rfind("stop ", 0), 0u);
    EXPECT_TRUE(santa->isCleanedUp());
    drainAll();
}

// A live update reaches the tabs before the values are recomputed; their reloads run later and
// see the new values. A metadata answer recomputes first.
TEST(KESTDetailViewController, RoutesLiveUpdatesToTheTabs)
{
    DetailTestScope scope;
    scope.json("", "{}");
    auto plane = detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117");
    auto detail = KESTDetailViewController::initWithPlane(plane);
    // The first requests and reloads are finished before the update, so what is seen later comes
    // from the update alone.
    drainAll();
    auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->viewControllers()[0]);
    ASSERT_TRUE(overview);
    auto table = overview->tableView();
    // Changing the plane alone tells the screen nothing; the notification posted next makes it
    // read the new altitude.
    plane->setAltitude(15000);
    NSNotificationCenter::defaultCenter()->postNotificationName(KESTLiveDataUpdatedNotification, nullptr);
    // Checked before any drain: the screen recomputes its values while the notification is being
    // posted. The row is read only after the drain, when the tabs' own queued work has run.
    EXPECT_EQ(detail->altitude(), "15,000ft");
    drainAll();
    // The cell is asked for directly from the controller, so the check does not depend on the
    // table being laid out or on row 3 being visible.
    auto row = std::dynamic_pointer_cast<KESTThreeColumnViewCell>(
        overview->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(3, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->col1ValueLabel()->text(), "15,000ft");

    // After close, notifications no longer reach the screen.
    detail->close();
    // The screen would recompute during the post, as seen above, so no drain is needed to show
    // that 15,000 stays although the plane is now at 16,000.
    plane->setAltitude(16000);
    NSNotificationCenter::defaultCenter()->postNotificationName(KESTLiveDataUpdatedNotification, nullptr);
    EXPECT_EQ(detail->altitude(), "15,000ft");
}

// The flight number is left empty on purpose: the shared text then relies on registration and
// callsign, and the page's address ends right after "flight/".
TEST(KESTDetailViewController, SharesTextPictureAndFlightPage)
{
    DetailTestScope scope;
    scope.json("", "{}");
    auto plane = detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "");
    auto detail = KESTDetailViewController::initWithPlane(plane);
    // The picture takes its size from the selected tab's view, so the screen needs a frame and a
    // layout before anything is shared.
    detail->view()->setFrame(CGRectMake(0, 0, 320, 600));
    detail->view()->layoutIfNeeded();
    drainAll();
    auto table = std::dynamic_pointer_cast<KESTDetailBaseViewController>(detail->selectedViewController())->tableView();
    // An offset other than zero is needed to notice a table that is not put back after it was
    // drawn for the picture.
    table->setContentOffset(CGPointMake(0, 40));
    detail->showShareOptions();
    auto sheet = detail->lastShareSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(table->contentOffset().y, 40) << "the table is put back after the drawing";
    const auto& items = sheet->activityItems();
    // The order matters below: the text provider comes first, then the picture, then the page.
    ASSERT_EQ(items.size(), 3u);
    auto provider = items[0].objectAs<KESTDetailActivityProvider>();
    ASSERT_TRUE(provider);
    // The provider words its text by the chosen activity: mail gets the plain name, Twitter the
    // handle.
    EXPECT_EQ(provider->activityViewControllerItemForActivityType(sheet, UIActivityTypeMail).string(),
        "Spotted! G-STBA (BAW117) using Volantrix");
    EXPECT_EQ(provider->activityViewControllerItemForActivityType(sheet, UIActivityTypePostToTwitter).string(),
        "Spotted! G-STBA (BAW117) using @volantrix");
    auto picture = items[1].objectAs<UIImage>();
    ASSERT_TRUE(picture);
    auto logo = UIImage::imageNamed("shareLogo");
    ASSERT_TRUE(logo);
    // No map snapshot: as wide as the tab and as high as the tab plus the logo.
    EXPECT_EQ(picture->size().width, detail->selectedViewController()->view()->bounds().size.width);
    // The logo adds to the height only: a tab 500 points high with a logo of 40 would give a
    // picture of 540.
    EXPECT_EQ(
        picture->size().height, detail->selectedViewController()->view()->bounds().size.height + logo->size().height);
    EXPECT_EQ(items[2].objectAs<NSURL>()->absoluteString(), "https://volantrix.example/flight/");
    auto excluded = sheet->excludedActivityTypes();
    // Only these four types are required; the check does not mind if the sheet excludes others as
    // well.
    for (const char* type : { UIActivityTypePostToWeibo, UIActivityTypeAssignToContact, UIActivityTypePrint,
             UIActivityTypeCopyToPasteboard })
        EXPECT_NE(std::find(excluded.begin(), excluded.end(), type), excluded.end())
            << type; // Add Alert is offered for this plane's address.
    ASSERT_EQ(sheet->applicationActivities().size(), 1u);
    auto addAlert = std::dynamic_pointer_cast<KESTAlertActivity>(sheet->applicationActivities()[0]);
    ASSERT_TRUE(addAlert);
    EXPECT_EQ(addAlert->hexCode(), "400001");

    // Once the sheet is up, nothing holds the screen past its last reference: it goes, and its
    // flight tab's display link stops with it.
    scope.clock().advance(1);
    drainAll();
    Weak<KESTDetailViewController> weakDetail = detail;
    // The table, the text provider, the picture and the alert activity are still held by this
    // test, so the check below also proves that none of them keeps the screen alive.
    detail = nullptr;
    sheet = nullptr;
    EXPECT_TRUE(weakDetail.expired()) << "the detail screen that shared is kept alive";
}
