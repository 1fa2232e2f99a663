#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/demo/KESTDemoRun.h"
#include "app/view-controllers/account/KESTAuthCreateAccountView.h"
#include "app/view-controllers/account/KESTAuthLoginView.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "mapkit/MKMapView.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenUsability.h"
#include "testing/TemporarySandbox.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UIResponder.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// Looks at each screen the demonstration run shows, as it shows it, in portrait and turned to
// landscape, and again with each of its text inputs being edited (the keyboard up), and keeps
// what the usability check finds.
class ScreenTour {
public:
    ScreenTour(const Ref<UIApplication>& application, VirtualClock& clock)
        : m_application(application)
        , m_clock(clock)
    {
    }

    // Lets the application run for `seconds` on the virtual clock in short steps, the loopback
    // answers arriving in between.
    void run(double seconds) { m_clock.advanceInSteps(seconds); }

    // Looks at the key window's screen in both orientations, and at its editing.
    void look(const std::string& screen)
    {
        m_screens.insert(screen);
        struct Turn {
            const char* name;
            UIDeviceOrientation device;
        } turns[] = { { "portrait", UIDeviceOrientationPortrait }, { "landscape", UIDeviceOrientationLandscapeLeft } };
        for (const auto& turn : turns) {
            UIApplicationHost::setDeviceOrientation(turn.device);
            run(1);
            lookAsShown(screen, turn.name);
        }
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        run(1);
    }

    const std::vector<ScreenUsability::Offender>& offenders() const { return m_offenders; }
    size_t controls() const { return m_controls; }
    size_t looks() const { return m_looks; }
    const std::set<std::string>& screens() const { return m_screens; }

private:
    // While a field is being edited the keyboard may cover the rest of the screen (the user puts
    // it away to reach it), but not the field.
    void record(const std::string& screen, const std::string& orientation, const Ref<UIView>& edited = nullptr)
    {
        auto findings = ScreenUsability::check(m_application->keyWindow(), screen, orientation);
        m_controls += findings.controls;
        ++m_looks;
        for (const auto& offender : findings.offenders) {
            if (!offender.underKeyboard || !edited || offender.view == edited)
                m_offenders.push_back(offender);
        }
    }

    // The screen as it is, then with each of its inputs being edited in turn; the input that was
    // being edited before is edited again afterwards.
    void lookAsShown(const std::string& screen, const std::string& orientation)
    {
        auto window = m_application->keyWindow();
        auto inputs = ScreenUsability::editableInputs(window);
        Ref<UIView> editing;
        for (const auto& input : inputs) {
            if (input->isFirstResponder())
                editing = input;
        }
        record(screen, orientation, editing);
        for (const auto& input : inputs) {
            if (input == editing)
                continue;
            if (!input->becomeFirstResponder())
                continue;
            run(1);
            record(screen + ", editing " + ScreenUsability::detail::describeView(input), orientation, input);
        }
        if (editing)
            editing->becomeFirstResponder();
        else if (UIKeyboard::isVisible())
            window->endEditing(true);
        run(1);
    }

    Ref<UIApplication> m_application;
    VirtualClock& m_clock;
    std::vector<ScreenUsability::Offender> m_offenders;
    std::set<std::string> m_screens;
    size_t m_controls = 0;
    size_t m_looks = 0;
};

// The navigation controller presented over the map screen or one of its containers.
Ref<UINavigationController> presentedNavigation(const Ref<KESTAppleMapViewController>& screen)
{
    for (auto presenter = Ref<UIViewController>(screen); presenter; presenter = presenter->parentViewController()) {
        if (auto presented = presenter->presentedViewController())
            return std::dynamic_pointer_cast<UINavigationController>(presented);
    }
    return nullptr;
}

// The forms the login form opens: the forgotten password and a new account, each pushed as its
// button pushes it and looked at, then popped again.
void lookAtAccountForms(ScreenTour& tour, const Ref<KESTAppleMapViewController>& screen)
{
    auto navigation = presentedNavigation(screen);
    auto login = navigation ? std::dynamic_pointer_cast<KESTAuthLoginView>(navigation->topViewController()) : nullptr;
    ASSERT_TRUE(login) << "the login form is not showing";
    login->pressedForgottenPassword(nullptr);
    tour.run(1);
    tour.look("account-forgotten-password");
    navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
    navigation->pushViewControllerAnimated(
        KESTAuthCreateAccountView::initWithCompletionBlockFailureBlock(nullptr, nullptr), false);
    tour.run(1);
    tour.look("account-create");
    navigation->popToRootViewControllerAnimated(false);
    tour.run(1);
}

// Every control a user taps or reads on every screen the demonstration run writes (and the
// account forms the login form opens), in portrait and landscape and with each text input being
// edited, lies inside the screen and its popover and takes a tap at its centre and corners with
// nothing over it.
TEST(EveryScreenUsability, EveryControlOfEveryScreenCanBeSeenAndTapped)
{
    TemporarySandbox pasteboards;
    UIPasteboard::resetForTesting();
    UIPasteboard::setSharedRoot(pasteboards.root());
    HostedWindow host(HostedWindow::Window::None);
    resetAppSingletonsForTesting();
    ServiceSimScope services(heathrowTraffic(11, 2000));
    ASSERT_TRUE(services.started());
    KESTPlaneMarkerManager::setLogoServiceBaseURL(services.baseUrl());

    auto app = launchOntoTheMap();
    ASSERT_TRUE(app.screen);
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, 7, false);
    ScreenTour tour(app.application, host.clock());
    tour.run(3);

    KESTDemoRun::Screens screens;
    screens.center = std::pair<double, double>(51.47, -0.45);
    screens.intro = screens.selectPlane = screens.zoomedView = screens.detailScreens = screens.filterScreens
        = screens.menuScreens = screens.arView = screens.listScreen = screens.kitScreens = screens.graphScreens
        = screens.mapScreens = true;
    auto write = [&](const std::string& name) {
        std::string screen = name.substr(0, name.rfind(".png"));
        tour.look(screen);
        if (screen == "account")
            lookAtAccountForms(tour, app.screen);
        return true;
    };
    EXPECT_TRUE(KESTDemoRun::writeScreens(app.application, screens, write, [&](double s) { tour.run(s); }));

    std::string found;
    for (const auto& offender : tour.offenders())
        found += "\n  " + ScreenUsability::describe(offender);
    std::printf("The usability check looked at %zu screens (%zu looks, orientations and editing included) and "
                "%zu controls, and found %zu offenders.\n",
        tour.screens().size(), tour.looks(), tour.controls(), tour.offenders().size());
    std::string names;
    for (const auto& screen : tour.screens())
        names += (names.empty() ? "" : ", ") + screen;
    std::printf("The screens: %s.\n", names.c_str());
    // The demonstration writes 42 screens; the account forms add two.
    EXPECT_GE(tour.screens().size(), 44u);
    EXPECT_TRUE(tour.offenders().empty()) << tour.offenders().size() << " controls cannot be seen or tapped:" << found;
}

} // namespace
