#include "app/core/KESTSettingsManager.h"
#include "app/core/RatePrompt.h"
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"
#include "app/view-controllers/alerts/KESTAlertViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/list/KESTListViewController.h"
#include "app/view-controllers/search/KESTSearchViewController.h"
#include "app/view-controllers/settings/KESTLegalViewController.h"
#include "app/view-controllers/settings/KESTSettingsViewController.h"
#include "coredata/tests/StoredTable.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "location/LocationSimulator.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRUpdateManager.h"
#include "services/MFMailComposeViewController.h"
#include "services/SKStoreProductViewController.h"
#include "servicesim/TrafficSimulation.h"
#include "testing/TouchSynthesis.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "tests/integration/every-screen/TouredApp.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UISearchBar.h"
#include "uikit/UISearchDisplayController.h"
#include "uikit/UITableViewCell.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace EveryScreen;

// The editor the menu's row opens over its list when nothing is stored yet, or nullptr.
template <typename Editor>
Ref<Editor> openTheFirstEditor(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, int32_t row)
{
    auto menu = openMenu(tour, screen);
    EXPECT_TRUE(menu) << "the menu did not open";
    if (!menu)
        return nullptr;
    chooseMenuRow(tour, menu, row);
    return menuTop<Editor>(screen);
}

// The empty list under `editor`, looked at once the editor is put away, and then the menu closed.
template <typename List>
void lookAtTheListUnder(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen,
    const Ref<UIViewController>& editor, const std::string& name)
{
    editor->navigationController()->popViewControllerAnimated(false);
    tour.run(1);
    EXPECT_TRUE(menuTop<List>(screen)) << "the list is not under its editor: " << name;
    tour.look(name, [&] { return menuTop<List>(screen) != nullptr; });
    closeMenu(tour, screen);
}

// A push alert as the service sends it while the application is in front.
void receivePush(const TouredApp& app, const Value& payload)
{
    app.app().delegate->applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        app.app().application, payload, [](UIBackgroundFetchResult) {});
}

// A push in the service's format: its alert text a format of the string table ("loc-key") and
// the texts that fill it ("loc-args"), and what the application does with it ("custom").
Value pushOf(const std::string& format, const std::vector<std::string>& args, const Value& custom)
{
    Value filling = Value::mutableArray();
    for (const auto& arg : args)
        filling.addObject(Value(arg));
    return Value::dictionary(
        { { "aps",
              Value::dictionary(
                  { { "alert", Value::dictionary({ { "loc-key", Value(format) }, { "loc-args", filling } }) } }) },
            { "custom", custom } });
}

// A departure of a flight the feed does not carry, as the service pushes it.
Value departurePush()
{
    return pushOf("%@ from %@ to %@ has departed", { "BAW123", "London Heathrow", "New York JFK" },
        Value::dictionary({ { "adshex", "ZZZZZZ" } }));
}
constexpr const char* kDepartureText = "BAW123 from London Heathrow to New York JFK has departed";

// A chart message, as the service pushes it.
Value chartMessagePush()
{
    return pushOf("%@", { "New charts" },
        Value::dictionary({ { "chart", 1 }, { "message", "New approach charts are ready for London" } }));
}

// The alerts that reach the user over the map, each in the four orientations and answered as a
// user answers it: a flight alert pushed while the application is in front, and the "Not
// currently tracked" its "View" raises for a plane the feed no longer has; a chart message and
// the chart list its "OK" opens; the rating prompt and the store's sheet its "Rate" opens. No
// control of each can be out of sight or reach, no text cut off or run into other text, and
// the chart list shows its charts.
TEST(EveryScreenState, AlertsOverTheMapCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();

    receivePush(app, departurePush());
    tour.run(1);
    auto pushed = lookAtTheAlert(tour, "alert-pushed-flight", "Alert");
    EXPECT_EQ(pushed ? pushed->message() : "", kDepartureText) << "the pushed alert does not tell of the flight";
    answer(tour, pushed, "View");
    tour.run(6);
    answer(tour, lookAtTheAlert(tour, "alert-pushed-flight-not-tracked", "Not currently tracked"), "Continue");

    receivePush(app, chartMessagePush());
    tour.run(1);
    auto message = lookAtTheAlert(tour, "alert-chart-message", "Message");
    EXPECT_FALSE(message && message->message().empty()) << "the chart message says nothing";
    answer(tour, message, "OK");
    auto charts = presentedNavigation(app.screen());
    auto chartList = charts ? std::dynamic_pointer_cast<KESTChartView>(charts->topViewController()) : nullptr;
    ASSERT_TRUE(chartList) << "the chart message's \"OK\" opened no chart list";
    EXPECT_GT(chartList->tableViewNumberOfRowsInSection(nullptr, 0), 0) << "the chart list lists no chart";
    tour.look("charts-from-chart-message", [&] { return presentedNavigation(app.screen()) == charts; });
    charts->dismissViewControllerAnimatedCompletion(false, nullptr);
    tour.run(1);

    RatePrompt::setOpenInAppStore(false);
    RatePrompt::sharedInstance()->showRatingAlert();
    tour.run(1);
    auto rating = lookAtTheAlert(tour, "alert-rating", "");
    ASSERT_TRUE(rating);
    answer(tour, rating, rating->buttonTitleAtIndex(rating->firstOtherButtonIndex()));
    auto window = app.app().application->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    Ref<UIViewController> store = root ? root->presentedViewController() : nullptr;
    EXPECT_TRUE(std::dynamic_pointer_cast<SKStoreProductViewController>(store)) << "\"Rate\" opened no store sheet";
    tour.look("rating-store-sheet", [&] { return store && topmost(root) == store; });
    auto cancel = store ? TouchSynthesis::buttonTitled(store->view(), "Cancel") : nullptr;
    EXPECT_TRUE(cancel && TouchSynthesis::tapInReach(cancel)) << "the store sheet's \"Cancel\" is out of reach";
    tour.run(1);
    EXPECT_FALSE(root && root->presentedViewController()) << "the store sheet's \"Cancel\" left it up";
    RatePrompt::setOpenInAppStore(true);

    app.expectNoOffenders();
}

// The alerts of the menu's routes with nothing stored: the filter editor over the empty filter
// list and its name prompt, the alert editor over the empty alert list and its name prompt, the
// settings' "no mail account" alert and, with a mail account, its mail form, and the cache alert
// of the legal page. Each empty list is looked at once its editor has been put away.
TEST(EveryScreenState, AlertsOfTheMenusRoutesCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto filterEditor = openTheFirstEditor<KESTFilterCreateViewController>(tour, screen, 0);
    ASSERT_TRUE(filterEditor) << "with no filter stored, the filters opened no editor";
    tour.look(
        "filter-editor-first-filter", [&] { return menuTop<KESTFilterCreateViewController>(screen) == filterEditor; });
    filterEditor->donePress();
    tour.run(1);
    answer(tour, lookAtTheAlert(tour, "alert-filter-name", ""), "Cancel");
    lookAtTheListUnder<KESTFilterViewController>(tour, screen, filterEditor, "filters-none");

    auto alertEditor = openTheFirstEditor<KESTAlertCreateViewController>(tour, screen, 1);
    ASSERT_TRUE(alertEditor) << "with no alert stored, the alerts opened no editor";
    alertEditor->donePress(nullptr);
    tour.run(1);
    answer(tour, lookAtTheAlert(tour, "alert-alert-name", "Save"), "Cancel");
    lookAtTheListUnder<KESTAlertViewController>(tour, screen, alertEditor, "alerts-none");

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 6);
    auto settings = menuTop<KESTSettingsViewController>(screen);
    ASSERT_TRUE(settings) << "the settings did not open";
    MFMailComposeViewController::setCanSendMailForTesting(false);
    settings->emailSupport();
    tour.run(1);
    answer(tour, lookAtTheAlert(tour, "alert-no-mail-account", "Error"), "OK");
    MFMailComposeViewController::setCanSendMailForTesting(true);
    settings->emailSupport();
    tour.run(2);
    auto mail = settings->navigationController()->presentedViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<MFMailComposeViewController>(mail)) << "the support mail's form did not open";
    tour.look("settings-mail-compose",
        [&] { return mail && settings->navigationController()->presentedViewController() == mail; });
    if (mail)
        settings->navigationController()->dismissViewControllerAnimatedCompletion(false, nullptr);
    tour.run(1);
    MFMailComposeViewController::resetForTesting();

    settings->tableViewDidSelectRowAtIndexPath(settings->tableView(), NSIndexPath::indexPathForRowInSection(3, 5));
    tour.run(2);
    auto legal = menuTop<KESTLegalViewController>(screen);
    ASSERT_TRUE(legal) << "the legal page did not open";
    legal->respondToTapGesture();
    tour.run(1);
    answer(tour, lookAtTheAlert(tour, "alert-cache", "Cache"), "OK");
    closeMenu(tour, screen);

    app.expectNoOffenders();
}

// A stored filter's editor, opened from its row in the filter list: the share sheet its share
// button shows and the name prompt its rename button raises with the stored name in its field,
// each in the four orientations. The filter is made as a user makes a first one: the editor the
// filters open with none stored, named in the prompt its "Create" raises.
TEST(EveryScreenState, StoredFiltersShareSheetAndRenamePrompt)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto first = openTheFirstEditor<KESTFilterCreateViewController>(tour, screen, 0);
    ASSERT_TRUE(first) << "with no filter stored, the filters opened no editor";
    first->donePress();
    tour.run(1);
    auto prompts = UIAlertView::visibleAlerts();
    ASSERT_EQ(prompts.size(), 1u) << "\"Create\" raised no name prompt";
    auto field = prompts.front()->textFieldAtIndex(0);
    ASSERT_TRUE(field) << "the name prompt has no field";
    const std::string name = "Heavy jets over the Thames estuary";
    field->setText(name);
    answer(tour, prompts.front(), "OK");
    auto list = menuTop<KESTFilterViewController>(screen);
    ASSERT_TRUE(list && list->tableView()) << "the saved filter's editor did not go back to the filter list";
    ASSERT_GT(list->tableViewNumberOfRowsInSection(list->tableView(), 0), 0) << "the filter list lists no filter";
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
    tour.run(2);
    auto editor = menuTop<KESTFilterCreateViewController>(screen);
    ASSERT_TRUE(editor) << "the stored filter's editor did not open";
    auto navigation = editor->navigationController();

    editor->sharePress(nullptr);
    tour.run(2);
    auto shownSheet = [&] {
        for (const auto& presenter : std::vector<Ref<UIViewController>> { editor, navigation }) {
            if (auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(topmost(presenter)))
                return sheet;
        }
        return Ref<UIActivityViewController>();
    };
    auto sheet = shownSheet();
    ASSERT_TRUE(sheet) << "the filter's share button showed no share sheet";
    tour.look("filter-share-sheet", [&] { return shownSheet() == sheet; });
    sheet->cancel();
    tour.run(1);
    dismissAllFrom(tour, editor);
    dismissAllFrom(tour, navigation);
    ASSERT_EQ(menuTop<KESTFilterCreateViewController>(screen), editor) << "the filter's editor went with its sheet";

    editor->renamePress(nullptr);
    tour.run(1);
    auto rename = lookAtTheAlert(tour, "alert-filter-rename", "Rename");
    ASSERT_TRUE(rename);
    auto renamed = rename->textFieldAtIndex(0);
    EXPECT_TRUE(renamed && renamed->text() == name) << "the rename prompt does not hold the stored name";
    answer(tour, rename, "Cancel");
    closeMenu(tour, screen);

    app.expectNoOffenders();
}

// Alerts that come while another alert or a sheet is up, as they come to a user. A flight pushed
// while the alert editor's name prompt is up stands in front of it alone (the tour's look finds
// any alert drawn or reached behind the one in front), and once it is answered the prompt comes
// back in front with its field taking the keys. A chart message that comes while the chart
// list's options sheet is up stands over the sheet, and its "OK", which opens the chart list full
// screen, takes away the sheet of the list underneath (the look finds any sheet that does not
// belong to the screen in front).
TEST(EveryScreenState, AlertsThatComeWhileAnotherAlertOrASheetIsUp)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto alertEditor = openTheFirstEditor<KESTAlertCreateViewController>(tour, screen, 1);
    ASSERT_TRUE(alertEditor) << "with no alert stored, the alerts opened no editor";
    alertEditor->donePress(nullptr);
    tour.run(1);
    auto prompts = UIAlertView::visibleAlerts();
    ASSERT_EQ(prompts.size(), 1u) << "the editor raised no name prompt";
    auto prompt = prompts.front();
    receivePush(app, departurePush());
    tour.run(1);
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 2u) << "the pushed alert did not come over the prompt";
    EXPECT_EQ(alerts.back()->message(), kDepartureText);
    tour.look("alert-pushed-flight-over-the-alert-name", [&] { return UIAlertView::visibleAlerts() == alerts; });
    answer(tour, alerts.back(), "Cancel");
    auto field = prompt->textFieldAtIndex(0);
    EXPECT_TRUE(field && field->isFirstResponder()) << "the prompt came back without the keys";
    answer(tour, lookAtTheAlert(tour, "alert-alert-name-after-the-push", "Save"), "Cancel");
    closeMenu(tour, screen);

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    chooseMenuRow(tour, menu, 3);
    auto list = menuTop<KESTChartView>(screen);
    ASSERT_TRUE(list) << "the chart list did not open";
    list->optionsPress(nullptr);
    tour.run(1);
    ASSERT_EQ(UIActionSheet::visibleActionSheets().size(), 1u) << "the options did not show";
    receivePush(app, chartMessagePush());
    tour.run(1);
    answer(tour, lookAtTheAlert(tour, "alert-chart-message-over-the-charts-options", "Message"), "OK");
    auto charts = presentedNavigation(screen);
    ASSERT_TRUE(charts && std::dynamic_pointer_cast<KESTChartView>(charts->topViewController()))
        << "the chart message's \"OK\" opened no chart list";
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty()) << "the options sheet of the list underneath stayed up";
    tour.look(
        "charts-from-chart-message-over-the-charts-options", [&] { return presentedNavigation(screen) == charts; });
    charts->dismissViewControllerAnimatedCompletion(false, nullptr);
    tour.run(1);
    for (const auto& sheet : UIActionSheet::visibleActionSheets())
        sheet->tapOutside();
    closeMenu(tour, screen);

    app.expectNoOffenders();
}

// The alert the map raises at launch when the user has refused the application the device's
// location and set no home bookmark, in the four orientations and answered.
TEST(EveryScreenState, LocationAlertAtLaunchCanBeSeenAndAnswered)
{
    struct Restored {
        ~Restored() { LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusAuthorized); }
    } restored;
    TouredApp app(600, [] {
        LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusDenied);
        // A user past the first-run tour, on a later launch.
        KESTSettingsManager::sharedInstance()->setValueForSetting(Value(true), "kHasShownIntroView");
    });
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    answer(tour, lookAtTheAlert(tour, "alert-location-refused", "Alert"), "OK");
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "the location alert came again";

    app.expectNoOffenders();
}

// At a launch where the user has refused the application the device's location and the kit
// knows of a newer version, the location alert and the kit's offer come up together: only the
// one in front is drawn and reached (the tour's look finds any alert behind it that is), and
// once it is answered the other comes back in front, to be looked at and answered in turn.
TEST(EveryScreenState, LocationAlertAndKitsOfferAtOneLaunchStandOneInFront)
{
    struct Restored {
        ~Restored() { LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusAuthorized); }
    } restored;
    TouredApp app(
        600,
        [] {
            LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusDenied);
            KESTSettingsManager::sharedInstance()->setValueForSetting(Value(true), "kHasShownIntroView");
        },
        nullptr, TouredApp::KitsOffer::Kept);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 2u) << "the location alert and the kit's offer did not come up together";
    tour.look("alerts-location-refused-and-kit-update-offer", [&] { return UIAlertView::visibleAlerts() == alerts; });
    auto front = alerts.back();
    answer(tour, front, front->buttonTitleAtIndex(front->cancelButtonIndex() >= 0 ? front->cancelButtonIndex() : 0));
    auto behind = lookAtTheAlert(tour, "alert-behind-at-launch", alerts.front()->title());
    EXPECT_EQ(behind, alerts.front());
    if (behind)
        answer(tour, behind,
            behind->buttonTitleAtIndex(behind->cancelButtonIndex() >= 0 ? behind->cancelButtonIndex() : 0));
    tour.keepTheKitsOffer(false);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    app.expectNoOffenders();
}

// The kit's offer of a newer version, which the tour turns down everywhere else, raised again as
// the kit raises it once it knows of one, in the four orientations and turned down.
TEST(EveryScreenState, KitsUpdateOfferCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    auto updates = HBRHarborManager::sharedHarborManager()->updateManager();
    ASSERT_TRUE(updates && updates->newestAppVersion()) << "the kit heard of no newer version";

    tour.keepTheKitsOffer(true);
    updates->showCheckForUpdateAlert();
    tour.run(1);
    auto offer = lookAtTheAlert(tour, "alert-kit-update-offer", HBRLocalizedString(std::string("UpdateAvailable")));
    ASSERT_TRUE(offer);
    answer(tour, offer, offer->buttonTitleAtIndex(offer->cancelButtonIndex()));
    tour.keepTheKitsOffer(false);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "the offer stayed up once turned down";

    app.expectNoOffenders();
}

// The search's "Not currently tracked", in the four orientations and answered: the search for a
// flight the service schedules but the feed does not carry (it flies far from the map), and its
// row chosen.
TEST(EveryScreenState, SearchAlertForAFlightNotTrackedCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    std::string flight;
    auto& sim = app.services().sim();
    for (const auto& plane : sim.traffic().planesAt(sim.now())) {
        if (plane.flightNumber.size() > 3 && !KESTLiveDataManager::sharedInstance()->planeWithADSHEX(plane.hex)) {
            flight = plane.flightNumber;
            break;
        }
    }
    ASSERT_FALSE(flight.empty()) << "every scheduled flight is in the feed";
    auto search = screen->searchVC();
    auto display = screen->searchController();
    ASSERT_TRUE(search && display) << "the map has no search";
    display->setActive(true);
    screen->searchBar()->setText(flight);
    search->performSearchWithPhrase(flight);
    tour.run(2);
    auto table = display->searchResultsTableView();
    Ref<NSIndexPath> row;
    for (int32_t section = 0; !row && section < search->numberOfSectionsInTableView(table); ++section) {
        for (int32_t index = 0; !row && index < search->tableViewNumberOfRowsInSection(table, section); ++index) {
            auto at = NSIndexPath::indexPathForRowInSection(index, section);
            auto cell = search->tableViewCellForRowAtIndexPath(table, at);
            if (cell && cell->textLabel() && cell->textLabel()->text() == flight)
                row = at;
        }
    }
    ASSERT_TRUE(row) << "the search lists no row for " << flight;
    search->tableViewDidSelectRowAtIndexPath(table, row);
    tour.run(1);
    answer(tour, lookAtTheAlert(tour, "alert-search-flight-not-tracked", "Not currently tracked"), "Continue");
    display->setActive(false);
    tour.run(1);

    app.expectNoOffenders();
}

// The notice the application gives at launch when its store is found damaged: the bookmarks
// stored at a first launch, their table's first page damaged while the application is closed,
// and the application launched again in the same sandbox. The notice, which names where the
// damaged file is kept, is looked at in the four orientations and answered.
TEST(EveryScreenState, NoticeOfAStoreFoundDamagedAtLaunchCanBeSeenAndAnswered)
{
    TemporarySandbox sandbox;
    std::string store;
    {
        TouredApp first(600, nullptr, &sandbox);
        ASSERT_TRUE(first.launched());
        store = first.app().delegate->applicationDocumentsDirectory() + "/Volantrix.sqlite";
    }
    auto bookmarks = storedTable(store, "vx_KESTBookmark");
    ASSERT_TRUE(bookmarks) << "the first launch stored no bookmarks in " << store;
    std::string bytes;
    {
        std::ifstream file(store, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), bookmarks->firstPageOffset());
    bytes[bookmarks->firstPageOffset()] = 0; // not a kind of page
    {
        std::ofstream file(store, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
    }

    TouredApp app(600, nullptr, &sandbox);
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    auto notice = lookAtTheAlert(tour, "alert-store-set-aside", "Stored items set aside");
    ASSERT_TRUE(notice);
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(store).parent_path())) {
        if (entry.path().filename().string().rfind("Volantrix.sqlite.unreadable-", 0) == 0)
            kept = entry.path().string();
    }
    ASSERT_FALSE(kept.empty()) << "the damaged file was not kept";
    EXPECT_NE(notice->message().find(kept), std::string::npos) << notice->message();
    answer(tour, notice, "OK");
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << "the notice stayed up once answered";

    app.expectNoOffenders();
}

// The aircraft list's "Not currently tracked", in the four orientations and answered: a plane
// the list shows (one without a registration where the feed has one) leaves the feed while the
// list is up, the application's next full poll drops it, and its row is chosen. The message names
// the plane as its row does, never by the feed's placeholder registration, and the list stays up.
TEST(EveryScreenState, ListAlertForAPlaneThatLeftTheFeedCanBeSeenAndAnswered)
{
    TouredApp app;
    ASSERT_TRUE(app.launched());
    auto& tour = app.tour();
    const auto& screen = app.screen();

    auto menu = openMenu(tour, screen);
    ASSERT_TRUE(menu) << "the menu did not open";
    auto list = openAircraftList(tour, menu);
    ASSERT_TRUE(list && list->gridView()) << "the aircraft list did not open";
    auto navigation = list->navigationController();
    const auto& rows = list->sortedGridContent();
    // A plane the feed gives no registration, with a flight number if one has it, else any.
    auto rank = [](const Ref<KESTPlane>& plane) {
        bool placeholder = plane->reg() == "z.NO-REG";
        return placeholder && !plane->fltno().empty() ? 2 : placeholder && !plane->callsign().empty() ? 1 : 0;
    };
    std::optional<size_t> chosen;
    for (size_t index = 0; index < rows.size(); ++index) {
        if (!chosen || rank(rows[index]) > rank(rows[*chosen]))
            chosen = index;
    }
    ASSERT_TRUE(chosen) << "the aircraft list shows no plane";
    auto shown = rows[*chosen];
    std::string hex = shown->adshex();

    app.services().sim().setLeftOutOfFeed(hex, true);
    // Only a full answer drops the planes it no longer lists; the application asks for one every
    // two minutes.
    for (int waited = 0; waited < 150 && KESTLiveDataManager::sharedInstance()->planeWithADSHEX(hex); waited += 5)
        tour.run(5);
    ASSERT_FALSE(KESTLiveDataManager::sharedInstance()->planeWithADSHEX(hex)) << hex << " stayed in the feed";
    ASSERT_EQ(navigation->topViewController(), list) << "the aircraft list went while the feed changed";
    ASSERT_EQ(list->sortedGridContent()[*chosen]->adshex(), hex) << "the list's rows changed under it";

    list->gridView()->setRowAsSelectedAnimated(
        LDataGridRow::rowWithRowIndexSectionIndex(int32_t(*chosen), 0), true, false);
    tour.run(1);
    auto alert = lookAtTheAlert(tour, "alert-list-plane-left-the-feed", "Not currently tracked");
    ASSERT_TRUE(alert);
    std::string message = alert->message();
    EXPECT_EQ(message.find("z.NO-REG"), std::string::npos) << message;
    bool namedAsShown = false;
    for (auto field : { KESTListViewController::Field::Reg, KESTListViewController::Field::Fltno,
             KESTListViewController::Field::Callsign }) {
        std::string text = KESTListViewController::textForField(shown, field);
        namedAsShown = namedAsShown || (!text.empty() && message.rfind(text + " ", 0) == 0);
    }
    EXPECT_TRUE(namedAsShown) << "\"" << message << "\" does not name the plane as its row shows it";
    answer(tour, alert, "Continue");
    EXPECT_EQ(navigation->topViewController(), list) << "the aircraft list closed for a plane it could not show";
    EXPECT_EQ(topmost(menu->navigationController()), navigation) << "the aircraft list closed";
    navigation->dismissViewControllerAnimatedCompletion(false, nullptr);
    tour.run(1);
    closeMenu(tour, screen);
    app.services().sim().setLeftOutOfFeed(hex, false);

    app.expectNoOffenders();
}

} // namespace
