/*
 * Checks the app list screen at two levels: the group filter called directly on parsed JSON, and
 * the whole screen shown against stubbed HTTP answers. The same JSON reply feeds both the filter
 * test and the successful fetch. The screen tests share a fixture that points the process-wide
 * service address at a stub host and puts the old one back afterwards. In each of them the stubs
 * go in before the screen is shown, and settle() runs before the results are read.
 */
#include "app/view-controllers/apps/KESTAppsViewController.h"

#include "app/core/KESTLiveDataManager.h"
#include "app/tests/settings/SettingsTestSupport.h"
#include "foundation/NSJSONSerialization.h"
#include "testing/TouchSynthesis.h"
#include "testing/URLStubs.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationItem.h"

#include <gtest/gtest.h>

namespace {

// Each entry exercises one filter rule: an app for both device kinds, an iPad app that carries the
// caller's own bundle ID, a group with only an iPhone app, and a string where a group belongs. The
// store IDs come both as a number (11) and as strings.
constexpr const char* kReply = R"([
  {"name": "Flight", "apps": [
     {"appName": "Pad App", "description": "For tablets", "appIcon": "http://icons.test/a.png", "appStoreID": 11,
      "bundleID": "com.example.pad", "devices": ["ipad", "iphone"]},
     {"appName": "Self", "description": "This one", "appIcon": "http://icons.test/s.png", "appStoreID": "12",
      "bundleID": "SELF", "devices": ["ipad"]}]},
  {"name": "Phones only", "apps": [
     {"appName": "Phone App", "description": "x", "appIcon": "", "appStoreID": "13", "bundleID": "p",
      "devices": ["iphone"]}]},
  "not a group"
])";

TEST(KESTAppsViewController, KeepsAppsForThisDeviceExceptItself)
{
    Ref<NSError> error;
    Value reply = NSJSONSerialization::JSONObjectWithData(std::string_view(kReply), 0, &error);
    // For "ipad", "Self" lists the right device and falls out by its bundle ID alone. "Phones
    // only" is left with no apps, so the whole group goes, and the string entry is skipped: one
    // group with one app remains.
    Value pad = KESTAppsViewController::filteredGroups(reply, "ipad", "SELF");
    ASSERT_EQ(pad.count(), 1u);
    EXPECT_EQ(pad[0]["name"].stringValue(), "Flight");
    ASSERT_EQ(pad[0]["apps"].count(), 1u);
    EXPECT_EQ(pad[0]["apps"][0]["appName"].stringValue(), "Pad App");
    // For "iphone" both groups survive: "Flight" through Pad App, which lists both devices, and
    // "Phones only" through Phone App.
    EXPECT_EQ(KESTAppsViewController::filteredGroups(reply, "iphone", "SELF").count(), 2u);
    // A reply that is no array at all gives an empty result.
    EXPECT_EQ(KESTAppsViewController::filteredGroups(Value("nonsense"), "ipad", "SELF").count(), 0u);
}

class AppsTest : public SettingsScreenTest {
protected:
    void SetUp() override
    {
        SettingsScreenTest::SetUp();
        // Read before the next line overwrites it, since TearDown has to restore this value.
        m_base = KESTLiveDataManager::serviceBaseURL();
        KESTLiveDataManager::setServiceBaseURL("http://apps.test/");
        SKStoreProductViewController::resetForTesting();
    }
    void TearDown() override
    {
        KESTLiveDataManager::setServiceBaseURL(m_base);
        SettingsScreenTest::TearDown();
    }
    std::string m_base;
    // Outlives TearDown, as members are destroyed only after it has run, so the stubs still stand
    // while the base class cleans up.
    URLStubs m_stubs;
};

TEST_F(AppsTest, FetchesOnAppearanceAndOpensTheProductSheet)
{
    URLStubSpec list;
    list.url = "http://apps.test/APPAPIv2/kestAppsInfo.php?l=en&d=0";
    list.headers = { { "Content-Type", "application/json" } };
    list.body = kReply;
    auto stub = m_stubs.add(list);
    // The icons' host is not there: the list shows without them.
    m_stubs.add(URLStubSpec::hostNotFound("http://icons.test/"));
    auto apps = KESTAppsViewController::init();
    auto navigation = show(apps);
    settle();
    EXPECT_EQ(stub->requestCount(), 1u);
    EXPECT_EQ(KESTAnalyticsManager::sharedInstance()->eventCount("KESTAppsViewController"), 1u);
    EXPECT_TRUE(apps->navigationItem()->leftBarButtonItem()) << "the root list can be closed";
    auto table = apps->tableView();
    EXPECT_FALSE(table->tableHeaderView()) << "a list that came says nothing of a failure";
    // On a tablet the phone-only group is gone.
    ASSERT_EQ(apps->numberOfSectionsInTableView(table), 1);
    auto path = NSIndexPath::indexPathForRowInSection(0, 0);
    auto cell = apps->tableViewCellForRowAtIndexPath(table, path);
    EXPECT_EQ(cell->textLabel()->text(), "Pad App");
    EXPECT_EQ(cell->detailTextLabel()->text(), "For tablets");
    // The result is dereferenced, so the controller must supply a height for this row.
    EXPECT_GE(*apps->tableViewHeightForRowAtIndexPath(table, path), 45);

    // A tap on the app's row opens its store sheet; the sheet's "Cancel" puts it away, the list
    // below as it was.
    ASSERT_TRUE(TouchSynthesis::tapRow(table, path)) << "the app's row is out of reach";
    settle();
    EXPECT_EQ(KESTAnalyticsManager::sharedInstance()->eventCount("Pad App"), 1u);
    // The cast gives null both when nothing is presented and when something other than a store
    // sheet is, so the next assertion covers both.
    auto sheet = std::dynamic_pointer_cast<SKStoreProductViewController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet) << "a tap on the row opened no store sheet";
    // Pad App's ID is the JSON number 11, and it must reach the sheet as a number.
    EXPECT_EQ(sheet->loadedParameters().at(0)[SKStoreProductParameterITunesItemIdentifier], Value(11));
    EXPECT_TRUE(sheet->isLoaded());
    auto cancel = TouchSynthesis::buttonTitled(sheet->view(), "Cancel");
    ASSERT_TRUE(cancel) << "the store sheet has no button to close it";
    EXPECT_TRUE(TouchSynthesis::tapInReach(cancel)) << "the store sheet's \"Cancel\" is out of reach";
    settle();
    EXPECT_FALSE(navigation->presentedViewController()) << "the store sheet stays";
    EXPECT_EQ(navigation->topViewController(), apps);
    EXPECT_TRUE(TouchSynthesis::pointInReach(table->cellForRowAtIndexPath(path))) << "the list is not back in reach";
}

// A list that cannot be fetched is not left as an empty sheet: a line on the screen says so.
TEST_F(AppsTest, AListThatCannotBeFetchedSaysSo)
{
    const std::string address = "http://apps.test/APPAPIv2/kestAppsInfo.php?l=en&d=0";
    struct Case {
        const char* name;
        URLStubSpec answer;
    };
    URLStubSpec notAList;
    notAList.url = address;
    notAList.headers = { { "Content-Type", "application/json" } };
    // The closing brace is missing, so the JSON content type is right and only the parsing can
    // fail.
    notAList.body = "{\"error\": \"nope\"";
    for (const auto& c : { Case { "no host", URLStubSpec::hostNotFound("http://apps.test/") },
             Case { "an HTML page", URLStubSpec::htmlPage(address, "<html><body>Down</body></html>") },
             Case { "broken JSON", notAList } }) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so one case's answer cannot serve the next. Declared before the
        // screen, it is also destroyed after this scope's references to it.
        URLStubs stubs;
        stubs.add(c.answer);
        auto apps = KESTAppsViewController::init();
        auto navigation = show(apps);
        settle();
        EXPECT_TRUE(apps->fetchFailed());
        // Null when there is no header or it is not a label. The checks below also want it in a
        // window, not hidden and with some width, because the right text alone would not prove
        // that it shows.
        auto line = std::dynamic_pointer_cast<UILabel>(apps->tableView()->tableHeaderView());
        ASSERT_TRUE(line) << "nothing on the screen says why the list is empty";
        EXPECT_EQ(line->text(), "The list of apps could not be loaded. Please try again later.");
        EXPECT_TRUE(line->window()) << "the line is not on the screen";
        EXPECT_FALSE(line->isHidden());
        EXPECT_GT(line->bounds().size.width, 0);
        // Puts this case's screen away without animation before the next case shows its own.
        navigation->dismissViewControllerAnimatedCompletion(false, nullptr);
        settle();
    }
}

} // namespace
