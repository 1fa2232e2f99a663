#pragma once

#include "app/core/KESTAirport.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/demo/KESTFirstRunTour.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/list/KESTListViewController.h"
#include "sdk/HBRHarborManager.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenUsability.h"
#include "testing/TableRowDeletion.h"
#include "testing/TemporarySandbox.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "tests/integration/every-screen/ScreenTour.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITableView.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace EveryScreen {

// The application launched onto the map over Heathrow against the simulated services, past its
// first-run tour as a user goes past it, and a tour to look at its screens: where each check of
// one state of the application starts. The application ends with it.
class TouredApp {
public:
    // `aircraft`: the planes the simulated feed flies round Heathrow; `beforeLaunch`, when given,
    // sets the device and the stored settings up just before the application launches;
    // `sandbox`, when given, is where the application keeps its files (what an earlier launch in
    // it stored is found again), else a sandbox of its own that goes with it; `offer` Kept leaves
    // the kit's offer of a newer version up from the launch on (see ScreenTour::run), so that
    // what comes up with it at launch can be looked at; `traffic`, when given, changes the
    // simulated services' settings before they start (the seasonal visitor flown, say).
    enum class KitsOffer { TurnedDown, Kept };
    explicit TouredApp(int aircraft = 600, const std::function<void()>& beforeLaunch = nullptr,
        const TemporarySandbox* sandbox = nullptr, KitsOffer offer = KitsOffer::TurnedDown,
        const std::function<void(ServiceSimulator::Options&)>& traffic = nullptr)
        : m_host(HostedWindow::Window::None)
    {
        if (!sandbox)
            sandbox = &m_ownSandbox.emplace();
        UIPasteboard::resetForTesting();
        UIPasteboard::setSharedRoot(sandbox->root());
        resetAppSingletonsForTesting();
        // A fresh kit: it asks for versions once a day, and raises its offer of a newer one.
        HBRHarborManager::resetSharedHarborManagerForTesting();
        auto options = heathrowTraffic(11, aircraft);
        if (traffic)
            traffic(options);
        m_services.emplace(options);
        EXPECT_TRUE(m_services->started());
        KESTPlaneMarkerManager::setLogoServiceBaseURL(m_services->baseUrl());
        if (beforeLaunch)
            beforeLaunch();
        m_app = launchOntoTheMap();
        if (!m_app.screen)
            return;
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(m_app.screen->mapView(), { 51.47, -0.45 }, 7, false);
        m_tour.emplace(m_app.application, m_host.clock());
        m_tour->keepTheKitsOffer(offer == KitsOffer::Kept);
        m_tour->run(3);
        jumpIn();
    }

    ~TouredApp()
    {
        if (m_app.screen)
            closeTheApp(m_app);
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
    }

    TouredApp(const TouredApp&) = delete;
    TouredApp& operator=(const TouredApp&) = delete;

    bool launched() const { return m_tour.has_value(); }
    ScreenTour& tour() { return *m_tour; }
    const Ref<KESTAppleMapViewController>& screen() const { return m_app.screen; }
    const LaunchedApp& app() const { return m_app; }
    ServiceSimScope& services() { return *m_services; }

    // Reports every offender the tour found, each described, as one failure.
    void expectNoOffenders() const
    {
        std::string found;
        for (const auto& offender : m_tour->offenders())
            found += "\n  " + ScreenUsability::describe(offender);
        EXPECT_TRUE(m_tour->offenders().empty())
            << m_tour->offenders().size() << " controls cannot be seen or tapped:" << found;
    }

private:
    // Past the first-run tour, as a user goes past it.
    void jumpIn()
    {
        std::string stayed
            = KESTDemoRun::goPastFirstRunTour(m_app.application, [this](double seconds) { m_tour->run(seconds); });
        EXPECT_TRUE(stayed.empty()) << stayed;
        // The map settles under where the tour was before the checks begin.
        m_tour->run(3);
    }

    std::optional<TemporarySandbox> m_ownSandbox;
    HostedWindow m_host;
    std::optional<ServiceSimScope> m_services;
    LaunchedApp m_app;
    std::optional<ScreenTour> m_tour;
};

// The bundle's airport with the code `iata`, or nullptr.
inline Ref<KESTAirport> airportWithCode(const std::string& iata)
{
    for (const auto& airport : KESTAirport::airportsFromBundle()) {
        if (airport->iata() == iata)
            return airport;
    }
    return nullptr;
}

// The top of the navigation in the map's popover, as `Controller`, or nullptr.
template <typename Controller> Ref<Controller> mapPopoverTop(const Ref<KESTAppleMapViewController>& screen)
{
    auto popover = screen->mapViewPOC();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    return navigation ? std::dynamic_pointer_cast<Controller>(navigation->topViewController()) : nullptr;
}

// The deepest screen presented from `presenter` on, or `presenter` itself.
inline Ref<UIViewController> topmost(Ref<UIViewController> presenter)
{
    while (presenter && presenter->presentedViewController())
        presenter = presenter->presentedViewController();
    return presenter;
}

// Takes down what `presenter` and the screens it presented present.
inline void dismissAllFrom(ScreenTour& tour, const Ref<UIViewController>& presenter)
{
    if (presenter && presenter->presentedViewController())
        presenter->dismissViewControllerAnimatedCompletion(false, nullptr);
    tour.run(1);
}

// The map's share sheet, shown as its share button shows it over `root`; nullptr when none
// came up.
inline Ref<UIActivityViewController> showMapShareSheet(
    ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, const Ref<UIViewController>& root)
{
    screen->showShareOptions();
    tour.run(2);
    return std::dynamic_pointer_cast<UIActivityViewController>(topmost(root));
}

// The aircraft list, opened from the menu's third row: the menu presents it in a navigation
// controller from the one in its popover. nullptr when it did not open.
inline Ref<KESTListViewController> openAircraftList(ScreenTour& tour, const Ref<KESTMenuViewController>& menu)
{
    chooseMenuRow(tour, menu, 2);
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(topmost(menu->navigationController()));
    return navigation ? std::dynamic_pointer_cast<KESTListViewController>(navigation->topViewController()) : nullptr;
}

// The plane of the feed with a registration after `skip` others, or nullptr.
inline Ref<KESTPlane> aPlaneWithARegistration(size_t skip)
{
    for (const auto& shown : KESTLiveDataManager::sharedInstance()->unfilteredPlaneArray()) {
        auto plane = std::dynamic_pointer_cast<KESTPlane>(shown);
        if (plane && !plane->reg().empty() && plane->reg() != "z.NO-REG" && skip-- == 0)
            return plane;
    }
    return nullptr;
}

// A plane of the feed with a registration (the one aPlaneWithARegistration(skip) names), its
// detail opened in the map's popover as a tap on its callout opens it; nullptr when none opened.
inline Ref<KESTDetailViewController> openDetailOfAPlane(
    ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen, size_t skip)
{
    auto plane = aPlaneWithARegistration(skip);
    if (!plane)
        return nullptr;
    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
    tour.run(2);
    screen->showDetailScreenForAnnotation(plane);
    tour.run(4);
    return screen->activePlaneDetailVC();
}

inline void closeDetail(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    if (auto popover = screen->mapViewPOC())
        popover->dismissPopoverAnimated(false);
    tour.run(1);
}

// The login form over the map, as the account's menu item presents it, and the navigation it is
// the first screen of; both nullptr when it did not open with its two fields.
struct OpenedLogin {
    Ref<UINavigationController> navigation;
    Ref<KESTAuthLoginView> login;
};

inline OpenedLogin openLoginForm(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    KESTAuthManager::sharedInstance()->presentLoginInControllerCompletionFailure(screen, nullptr, nullptr);
    tour.run(2);
    auto navigation = presentedNavigation(screen);
    auto login = navigation ? std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController()) : nullptr;
    if (!login || !login->emailTextField || !login->passwordTextField)
        return {};
    return { navigation, login };
}

// The one alert up, titled `title` (any title when empty), looked at in the four orientations
// as the tour looks at a screen, or nullptr when none or more than one is up.
inline Ref<UIAlertView> lookAtTheAlert(ScreenTour& tour, const std::string& name, const std::string& title)
{
    auto alerts = UIAlertView::visibleAlerts();
    EXPECT_EQ(alerts.size(), 1u) << "the alert \"" << title << "\" is not the one alert up for " << name;
    if (alerts.size() != 1)
        return nullptr;
    if (!title.empty()) {
        EXPECT_EQ(alerts.front()->title(), title) << name;
    }
    tour.look(name, [&] { return alerts.front()->isVisible(); });
    return alerts.front();
}

// Answers the alert with its button called `button`, as a tap on it does.
inline void answer(ScreenTour& tour, const Ref<UIAlertView>& alert, const std::string& button)
{
    if (!alert)
        return;
    for (int32_t index = 0; index < alert->numberOfButtons(); ++index) {
        if (alert->buttonTitleAtIndex(index) == button) {
            alert->tapButtonAtIndex(index);
            tour.run(2);
            return;
        }
    }
    ADD_FAILURE() << "the alert \"" << alert->title() << "\" has no button \"" << button << "\"";
}

// Shows the delete button of the table's first row on screen that may be deleted, as the user
// does: a tap on the row's minus sign while the table edits, a leftward swipe across the row
// otherwise. Looks at it in the four orientations as `name`, the button up throughout, and
// hides it again with a tap on the row beside it.
inline void lookAtTheDeleteButton(ScreenTour& tour, const Ref<UITableView>& table, const std::string& name)
{
    Ref<UITableViewCell> row;
    for (const auto& cell : table->visibleCells()) {
        if (cell->editingStyle() == UITableViewCellEditingStyleDelete) {
            row = cell;
            break;
        }
    }
    ASSERT_TRUE(row) << name << ": no row on screen may be deleted";
    if (table->isEditing())
        TouchSynthesis::tap(TableRowDeletion::minusSignOf(row));
    else
        TableRowDeletion::swipeLeftAcross(row);
    tour.run(1);
    ASSERT_TRUE(row->showingDeleteConfirmation()) << name << ": the row shows no delete button";
    tour.look(name, [&] { return row->showingDeleteConfirmation(); });
    TouchSynthesis::tap(row->convertPointToView(CGPointMake(60, row->bounds().size.height / 2), nullptr));
    tour.run(1);
    EXPECT_FALSE(row->showingDeleteConfirmation()) << name << ": a tap beside the delete button left it";
}

} // namespace EveryScreen
