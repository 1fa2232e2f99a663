#include "sdk/HBRAppVersionMetaInfo.h"
#include "sdk/HBRUpdateManager.h"
#include "sdk/HBRUpdateViewController.h"
#include "sdk/tests/HarborTestSupport.h"

#include "foundation/NSBundle.h"
#include "foundation/NSJSONSerialization.h"
#include "net/DownloadLimits.h"
#include "testing/PeakMemory.h"
#include "testing/Sanitizers.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWebViewPage.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const std::string kUpdateVersionsURL = std::string(kTestServerURL) + "api/2/apps/" + kTestBetaIdentifier;

// A release note of about `bytes` bytes: a list of one short item after another, as a long
// changelog has, or paragraphs of running text.
enum class NoteShape { ShortItems, Paragraphs };
std::string releaseNote(size_t bytes, NoteShape shape)
{
    const bool items = shape == NoteShape::ShortItems;
    std::string note = items ? "<ul>" : "";
    note.reserve(bytes + 200);
    for (int n = 0; note.size() + 200 < bytes; ++n)
        note += items ? std::string("<li>Fixed a crash")
                      : "<p>Build " + std::to_string(n)
                + " shows each flight's track on the map as it climbs through the clouds and turns "
                  "east over the coast, and keeps its place when the screen turns.</p>";
    return note + (items ? "</ul>" : "");
}

class HBRUpdateViewControllerTest : public HarborTest {
protected:
    void SetUp() override
    {
        HarborTest::SetUp();
        HBRUpdateManager::setExecutableUUIDForTesting("0badc0de0badc0de0badc0de0badc0de0badc0de");
        m_window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
        m_root = UIViewController::init();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        m_manager = configuredManager()->updateManager();
        m_manager->setServerURL(kTestServerURL);
        m_current = m_manager->currentAppVersion();
    }

    void TearDown() override
    {
        m_window = nullptr;
        m_root = nullptr;
        m_manager = nullptr;
        HBRUpdateManager::setExecutableUUIDForTesting("");
        HarborTest::TearDown();
    }

    static Value entry(
        const std::string& build, int64_t id, const std::string& notes = "<p>Notes</p>", bool mandatory = false)
    {
        return Value::dictionary({ { "title", "Volantrix" }, { "version", build }, { "shortversion", "" },
            { "minimum_os_version", Value::null() }, { "notes", notes }, { "timestamp", 1388534400 },
            { "appsize", 1048576 }, { "mandatory", mandatory }, { "id", id }, { "uuids", Value::dictionary() } });
    }

    void setVersions(const std::vector<Value>& entries)
    {
        std::vector<Ref<HBRAppVersionMetaInfo>> records;
        for (const auto& e : entries)
            records.push_back(HBRAppVersionMetaInfo::appVersionMetaInfoFromDict(e));
        m_manager->setAppVersions(records);
    }

    Ref<HBRUpdateViewController> presentedScreen()
    {
        m_manager->showUpdateView();
        advance(1.0);
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(m_root->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<HBRUpdateViewController>(navigation->topViewController())
                          : nullptr;
    }

    static std::vector<std::string> contents(const Ref<HBRUpdateViewController>& screen)
    {
        std::vector<std::string> shown;
        for (const auto& cell : screen->cells())
            shown.push_back(cell->webViewContent());
        return shown;
    }

    Ref<UIWindow> m_window;
    Ref<UIViewController> m_root;
    Ref<HBRUpdateManager> m_manager;
    std::string m_current;
};

TEST_F(HBRUpdateViewControllerTest, ListsNewerVersionsAndRevealsTheOlderOnes)
{
    setVersions({ entry("9999", 3), entry(m_current, 2), entry("1", 1) });
    auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(m_manager->currentHarborViewController(), screen);
    auto shown = contents(screen);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("<p><b>" + m_manager->appVersions()[0]->versionString() + "</b><br/><small>", 0), 0u);
    EXPECT_NE(shown[0].find("</small></p><p><p>Notes</p></p>"), std::string::npos);
    auto table = screen->tableView();
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(table, 0), 1);
    ASSERT_TRUE(table->tableFooterView());

    // The button under the newest version, tapped through the window, lists the older ones.
    auto button = TouchSynthesis::buttonTitled(
        table->tableFooterView(), HBRLocalizedString(std::string("UpdateShowPreviousVersions")));
    ASSERT_TRUE(button);
    EXPECT_TRUE(TouchSynthesis::tapInReach(button)) << "the button for the older versions is out of reach";
    advance(1.0);
    shown = contents(screen);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[1].find("<span style=\"float:right;\"><b>" + HBRLocalizedString(std::string("UpdateInstalled"))
                  + "</b></span>"),
        std::string::npos);
    EXPECT_EQ(shown[2].find("float:right"), std::string::npos);
    EXPECT_FALSE(table->tableFooterView());
}

// Each version's row says to a screen reader what it shows: the version, its date and size, the
// installed mark and the note as text (entities read, no markup), and the new note after the
// list changes.
TEST_F(HBRUpdateViewControllerTest, EachRowSaysWhatItShowsToAScreenReader)
{
    setVersions(
        { entry("9999", 3, "<p>Fixed <b>crashes</b> &amp; turns</p>"), entry(m_current, 2, "<ul><li>Maps</li></ul>") });
    auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    auto button = TouchSynthesis::buttonTitled(
        screen->tableView()->tableFooterView(), HBRLocalizedString(std::string("UpdateShowPreviousVersions")));
    ASSERT_TRUE(button && TouchSynthesis::tapInReach(button));
    advance(1.0);
    auto cells = screen->cells();
    ASSERT_EQ(cells.size(), 2u);
    const auto& versions = m_manager->appVersions();
    const struct {
        std::vector<std::string> says;
    } rows[] = {
        { { versions[0]->versionString(), versions[0]->dateString(), "Fixed crashes & turns" } },
        { { versions[1]->versionString(), HBRLocalizedString(std::string("UpdateInstalled")), "Maps" } },
    };
    for (size_t row = 0; row < cells.size(); ++row) {
        SCOPED_TRACE(row);
        auto label = cells[row]->accessibilityLabel();
        for (const auto& text : rows[row].says)
            EXPECT_NE(label.find(text), std::string::npos) << "\"" << label << "\" does not say \"" << text << "\"";
        EXPECT_EQ(label.find('<'), std::string::npos) << label;
    }

    setVersions({ entry("9999", 4, "<p>Night mode</p>"), entry(m_current, 2) });
    advance(1.0);
    ASSERT_FALSE(screen->cells().empty());
    EXPECT_NE(screen->cells()[0]->accessibilityLabel().find("Night mode"), std::string::npos);
}

// The rows a redraw drops are let go: the table keeps no more of them for reuse than it shows at
// once, whatever the number of redraws.
TEST_F(HBRUpdateViewControllerTest, RowsDroppedByRedrawsAreLetGo)
{
    auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    std::vector<Weak<HBRWebTableViewCell>> made;
    size_t shown = 0;
    for (int redraw = 0; redraw < 30; ++redraw) {
        setVersions({ entry("9999", 10 + redraw, "<p>Build " + std::to_string(redraw) + "</p>"),
            entry("9998", 5, "<p>Older</p>"), entry(m_current, 1) });
        advance(1.0);
        for (const auto& cell : screen->cells())
            made.push_back(cell);
        shown = std::max(shown, screen->tableView()->visibleCells().size());
    }
    ASSERT_EQ(shown, 2u);
    size_t alive = size_t(std::count_if(made.begin(), made.end(), [](const auto& cell) { return !cell.expired(); }));
    EXPECT_LE(alive, 2 * shown) << "rows kept of " << made.size() << " made";
}

TEST_F(HBRUpdateViewControllerTest, MandatoryUpdateCannotBeClosed)
{
    setVersions({ entry("9999", 2, "<p>Must</p>", true), entry(m_current, 1) });
    ASSERT_TRUE(m_manager->hasNewerMandatoryVersion());
    auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->isMandatoryUpdate());
    EXPECT_FALSE(screen->navigationItem()->leftBarButtonItem());

    setVersions({ entry("9999", 2), entry(m_current, 1) });
    auto optional = HBRUpdateViewController::initWithModalStyle(true);
    optional->viewWillAppear(false);
    EXPECT_TRUE(optional->navigationItem()->leftBarButtonItem());
}

TEST_F(HBRUpdateViewControllerTest, WhichVersionsGetARow)
{
    const struct {
        const char* name;
        std::vector<std::string> builds; // "current" stands for the running build
        size_t rows;
        bool footer;
    } cases[] = {
        { "only the running build", { "current" }, 1, false },
        { "running build not listed", { "9999", "9998", "9997" }, 3, true },
        { "running build is the newest", { "current", "1" }, 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> entries;
        int64_t id = 10;
        for (const auto& build : c.builds)
            entries.push_back(entry(build == "current" ? m_current : build, id--));
        setVersions(entries);
        auto screen = HBRUpdateViewController::initWithModalStyle(true);
        screen->view();
        screen->redrawTableView();
        EXPECT_EQ(screen->cells().size(), c.rows);
        EXPECT_EQ(bool(screen->tableView()->tableFooterView()), c.footer);
    }
}

TEST_F(HBRUpdateViewControllerTest, NewestWithoutNotesShowsOnlyTheCentredNote)
{
    setVersions({ entry("9999", 2, ""), entry("9998", 1, "") });
    auto screen = HBRUpdateViewController::initWithModalStyle(true);
    screen->view();
    screen->redrawTableView();
    auto shown = contents(screen);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0],
        "<div style=\"min-height:130px;vertical-align:middle;text-align:center;\">"
            + HBRLocalizedString(std::string("UpdateNoReleaseNotesAvailable")) + "</div>");
    // An older version without notes keeps its heading.
    EXPECT_EQ(shown[1].rfind("<p><b>" + m_manager->appVersions()[1]->versionString() + "</b>", 0), 0u);
}

// The version text comes from the service and is shown as text; release notes are HTML by
// design, but a style value in them cannot make a row endless or empty.
TEST_F(HBRUpdateViewControllerTest, VersionTextIsEscapedAndStyleValuesAreBounded)
{
    Value hostile = entry("9999<script>", 3).mutableCopy();
    hostile.setObjectForKey(Value("1.0 <b>&amp;</b> \"x\""), Value("shortversion"));
    setVersions({ hostile, entry("9998", 2, "<div style=\"min-height:1e9px\">Tall</div>"),
        entry("9997", 1, "<div style=\"min-height:inf\">Endless</div>") });
    auto screen = HBRUpdateViewController::initWithModalStyle(true);
    screen->view();
    screen->redrawTableView();
    auto shown = contents(screen);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].rfind("<p><b>" + HBRLocalizedString(std::string("UpdateVersion"))
                      + " 1.0 &lt;b&gt;&amp;amp;&lt;/b&gt; &quot;x&quot; (9999&lt;script&gt;)</b>",
                  0),
        0u)
        << shown[0];
    advance(1.0);
    auto table = screen->tableView();
    for (int32_t row = 1; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto answer = screen->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(row, 0));
        ASSERT_TRUE(answer);
        CGFloat height = *answer;
        EXPECT_TRUE(std::isfinite(height));
        EXPECT_GT(height, 44);
        EXPECT_LE(height, 10000 + 16);
    }
}

TEST_F(HBRUpdateViewControllerTest, RowsAreProvisionalUntilTheirPagesAreMeasured)
{
    setVersions({ entry("9999", 2), entry("9998", 1) });
    auto screen = HBRUpdateViewController::initWithModalStyle(true);
    screen->view();
    screen->redrawTableView();
    auto table = screen->tableView();
    auto height = [&](int32_t row) {
        return screen->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(row, 0));
    };
    EXPECT_EQ(height(0), 250);
    EXPECT_EQ(height(1), 44);
    table->reloadData();
    EXPECT_EQ(table->rectForSection(0).size.height, 250 + 44);
    advance(1.0);
    for (int32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        CGFloat measured = screen->cells()[size_t(row)]->webViewSize().height;
        EXPECT_GT(measured, 0);
        EXPECT_EQ(height(row), measured);
    }
    // The page is a strict XHTML document with the row's content; a tapped link goes nowhere.
    auto cell = screen->cells()[0];
    auto page = cell->webView()->loads().back().content();
    EXPECT_NE(page.find("<html xmlns=\"http://www.w3.org/1999/xhtml\">"), std::string::npos);
    EXPECT_NE(page.find("<body>" + cell->webViewContent() + "</body>"), std::string::npos);
    EXPECT_FALSE(cell->webViewShouldStartLoadWithRequestNavigationType(
        cell->webView(), nullptr, UIWebViewNavigationTypeLinkClicked));
    EXPECT_TRUE(
        cell->webViewShouldStartLoadWithRequestNavigationType(cell->webView(), nullptr, UIWebViewNavigationTypeOther));
}

// Versions with long notes, each in its row, stay shown while the list is dragged and when the
// screen turns: no row loads its page again, and neither costs the process more than a page's
// limit. Where the turn changes the screen's width (shown full screen on a phone), each loaded
// page is laid out again for the new width and the row takes the height the page has there, so
// the notes wrap to the width they now have; a form sheet on a pad keeps its width and its rows.
TEST_F(HBRUpdateViewControllerTest, ATurnWhileTheScreenIsUpLaysEachPageOutAgain)
{
    const size_t bytes = 256 * 1024;
    // A list of short items is as high at any width; paragraphs wrap.
    const NoteShape shapes[] = { NoteShape::ShortItems, NoteShape::Paragraphs, NoteShape::Paragraphs };
    setVersions({ entry("9999", 4, releaseNote(bytes, shapes[0])), entry("9998", 3, releaseNote(bytes, shapes[1])),
        entry("9997", 2, releaseNote(bytes, shapes[2])), entry(m_current, 1) });
    m_window->setFrame(UIScreen::mainScreen()->bounds());
    const struct {
        const char* name;
        UIUserInterfaceIdiom idiom;
        UIModalPresentationStyle style;
        bool widthChanges;
    } cases[] = {
        { "pad, form sheet", UIUserInterfaceIdiomPad, UIModalPresentationFormSheet, false },
        { "phone, full screen", UIUserInterfaceIdiomPhone, UIModalPresentationFullScreen, true },
    };
    auto device = UIDevice::currentDevice();
    const UIUserInterfaceIdiom idiom = device->userInterfaceIdiom();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->setUserInterfaceIdiom(c.idiom);
        m_manager->setModalPresentationStyle(c.style);
        auto screen = presentedScreen();
        ASSERT_TRUE(screen);
        advance(1.0);
        auto table = screen->tableView();
        const auto cells = screen->cells();
        ASSERT_EQ(cells.size(), 3u);
        // Each row shows its page, laid out at the row's width and as high as the row. The screen
        // is looked at outside the stretches whose memory counts: a picture of it is megabytes.
        auto expectShownAtTheirWidth = [&](const char* when, bool lookAtScreen = true) {
            SCOPED_TRACE(when);
            table->layoutIfNeeded();
            for (size_t row = 0; row < cells.size(); ++row) {
                SCOPED_TRACE(row);
                auto webView = cells[row]->webView();
                ASSERT_TRUE(webView);
                EXPECT_FALSE(webView->isHidden());
                EXPECT_EQ(webView->loads().size(), 1u) << "the row loaded its page again";
                EXPECT_EQ(webView->frame().size.width, table->bounds().size.width);
                EXPECT_EQ(cells[row]->webViewSize().width, table->bounds().size.width);
                EXPECT_EQ(cells[row]->webViewSize().height, std::round(webView->contentHeight()));
                EXPECT_GT(cells[row]->webViewSize().height, 10000);
                EXPECT_EQ(
                    table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(int32_t(row), 0)).size.height,
                    cells[row]->webViewSize().height);
            }
            if (lookAtScreen) {
                EXPECT_TRUE(ScreenProbe().drawsInside(ScreenProbe::frameInWindow(table))) << "no note shows";
            }
        };
        expectShownAtTheirWidth("shown");
        const CGFloat upright = table->bounds().size.width;
        std::vector<CGFloat> heights;
        for (const auto& cell : cells)
            heights.push_back(cell->webViewSize().height);

        PeakMemory memory;
        auto middle = TouchSynthesis::pointInReach(table);
        ASSERT_TRUE(middle);
        for (int drag = 0; drag < 3; ++drag) {
            TouchSynthesis::drag(*middle, CGPointMake(middle->x, middle->y - 300));
            advance(3.0);
        }
        EXPECT_GT(table->contentOffset().y, 300);
        expectShownAtTheirWidth("dragged", false);
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
        advance(1.0);
        int64_t growth = memory.growth();
        EXPECT_EQ(table->bounds().size.width != upright, c.widthChanges);
        expectShownAtTheirWidth("turned");
        for (size_t row = 0; row < cells.size(); ++row) {
            if (c.widthChanges && shapes[row] == NoteShape::Paragraphs) {
                EXPECT_LT(cells[row]->webViewSize().height, heights[row]) << "row " << row << " kept its height";
            } else {
                EXPECT_EQ(cells[row]->webViewSize().height, heights[row]) << "row " << row;
            }
        }
        std::printf("%s: three notes of %zu KB dragged and turned; the process grew by %.1f MB\n", c.name, bytes / 1024,
            double(growth) / 1e6);
#ifndef VX_UNDER_A_SANITIZER
        EXPECT_LE(growth, DownloadLimit::kWebPage) << "the process grew by " << growth;
#endif
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        advance(1.0);
        expectShownAtTheirWidth("turned back");
        for (size_t row = 0; row < cells.size(); ++row)
            EXPECT_EQ(cells[row]->webViewSize().height, heights[row]) << "row " << row;
        m_root->dismissViewControllerAnimatedCompletion(false, nullptr);
        advance(1.0);
    }
    device->setUserInterfaceIdiom(idiom);
}

// A release note near the largest answer the kit reads, made of many short items, is shown with
// one load of its page, laid out once, and what the screen costs the process while it loads, lays
// out and draws the note stays within a page's limit and 16 MiB, as a web view alone showing it
// does: the row's web view does not load the page again for the height its own load gives the
// row, the row it replaces lets go of its page, and the page, taller than any picture, is not
// drawn whole for nothing. What the process pays once for a page of that size (the heap it grows
// to read and lay it out) is paid before it counts, by a note of long paragraphs.
TEST_F(HBRUpdateViewControllerTest, ALongReleaseNoteCostsAtMostAPagesLimit)
{
    const size_t bytes = size_t(DownloadLimit::kWebPage) - 100 * 1024;
    setVersions({ entry("9999", 2, releaseNote(bytes, NoteShape::Paragraphs)), entry(m_current, 1) });
    auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    advance(1.0);
    ASSERT_EQ(screen->cells().size(), 1u);
    ASSERT_GT(screen->cells()[0]->webViewSize().height, 10000);

    const std::vector<Value> versions { entry("9999", 3, releaseNote(bytes, NoteShape::ShortItems)),
        entry(m_current, 1) };
    Weak<UIWebView> replaced = screen->cells()[0]->webView();
    const uint64_t laidOut = UIWebViewPage::unitsLaidOut();
    PeakMemory memory;
    setVersions(versions);
    EXPECT_TRUE(replaced.expired()) << "the page of the note replaced is kept";
    advance(1.0);
    UIApplicationHost::runUntilIdle();
    int64_t growth = memory.growth();
    ASSERT_EQ(screen->cells().size(), 1u);
    auto cell = screen->cells()[0];
    ASSERT_TRUE(cell->webView());
    EXPECT_FALSE(cell->webView()->isHidden());
    EXPECT_EQ(cell->webView()->loads().size(), 1u) << "the row loaded its page again";
    EXPECT_GT(cell->webViewSize().height, 100000);
    // Its text, in UTF-16 units, is shorter than its bytes: more is a second layout of the page.
    EXPECT_LE(UIWebViewPage::unitsLaidOut() - laidOut, bytes) << "UTF-16 units laid out";
    EXPECT_TRUE(ScreenProbe().drawsInside(ScreenProbe::frameInWindow(cell)));
    std::printf("%.1f MB release note of short items: the process grew by %.1f MB over %zu loads of its page\n",
        double(bytes) / 1e6, double(growth) / 1e6, cell->webView()->loads().size());
#ifndef VX_UNDER_A_SANITIZER
    EXPECT_LE(growth, DownloadLimit::kWebPage + 16 * DownloadLimit::kMiB) << "the process grew by " << growth;
#endif
}

TEST_F(HBRUpdateViewControllerTest, UpdateButtonInstallsOnlyWhenThePlatformTakesTheLink)
{
    URLStubs stubs;
    URLStubSpec spec;
    spec.url = kUpdateVersionsURL;
    spec.matchPrefix = true;
    Value answer = Value::dictionary(
        { { "versions", Value::array({ entry("9999", 2), entry(m_current, 1) }) }, { "company", "Kestravon" } });
    Value data = NSJSONSerialization::dataWithJSONObject(answer, 0, nullptr);
    spec.body = std::string(data.bytes().begin(), data.bytes().end());
    stubs.add(spec);
    m_manager->checkForUpdateShowFeedback(false);
    drainAll();
    for (const auto& alert : UIAlertView::visibleAlerts())
        alert->tapButtonAtIndex(alert->cancelButtonIndex());
    advance(1.0);
    ASSERT_TRUE(m_manager->isUpdateAvailable());
    auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->appStoreButtonState(), HBRUpdateViewController::Update);
    EXPECT_EQ(screen->appStoreHeader()->headerText(), "Volantrix");
    EXPECT_EQ(screen->appStoreHeader()->subHeaderText(), "Kestravon");

    UIApplication::sharedApplication()->setCanOpenURLAnswer(false);
    screen->storeButtonFired(*screen->appStoreButton());
    EXPECT_EQ(screen->appStoreButtonState(), HBRUpdateViewController::Update);
    UIApplication::sharedApplication()->setCanOpenURLAnswer(true);
    screen->storeButtonFired(*screen->appStoreButton());
    EXPECT_EQ(screen->appStoreButtonState(), HBRUpdateViewController::Installing);
    EXPECT_FALSE(screen->appStoreButton()->isEnabled());
    EXPECT_EQ(
        screen->appStoreButton()->buttonData()->label(), HBRLocalizedString(std::string("UpdateButtonInstalling")));
    // Coming back to the application offers the update again.
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    drainAll();
    EXPECT_EQ(screen->appStoreButtonState(), HBRUpdateViewController::Update);
}

} // namespace
