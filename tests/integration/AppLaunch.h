#pragma once

#include "app/application/KESTAppDelegate.h"
#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "foundation/Clock.h"
#include "sdk/HBRHarborHelper.h"
#include "servicesim/ServiceSimulator.h"
#include "testing/Drain.h"
#include "testing/VirtualClock.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// Simulated traffic gathered round London Heathrow at a fixed moment, as the map tests use it.
inline ServiceSimulator::Options heathrowTraffic(uint64_t seed, int aircraft)
{
    ServiceSimulator::Options options;
    options.seed = seed;
    options.aircraft = aircraft;
    options.hotspot = std::array<double, 2> { 51.47, -0.45 };
    options.fixedTime = Clock::wallTime();
    return options;
}

// Lets the loopback answers arrive: the network thread runs in real time, so the virtual clock
// moves in small steps with the queues drained between them.
inline void settleLoopback(ScopedVirtualClock& clock)
{
    clock.advanceInSteps(1.0);
}

// The application launched as the system launches it, and the map screen it opens on. On a
// failure `screen` is empty and the failure is already reported.
struct LaunchedApp {
    Ref<KESTAppDelegate> delegate;
    Ref<UIApplication> application;
    Ref<KESTMapContainerViewController> container;
    Ref<KESTAppleMapViewController> screen;
};

inline LaunchedApp launchOntoTheMap()
{
    LaunchedApp app;
    app.delegate = KESTAppDelegate::init();
    app.application = UIApplicationHost::launchWithDelegate(app.delegate);
    EXPECT_TRUE(app.application);
    if (!app.application)
        return app;
    app.container
        = std::dynamic_pointer_cast<KESTMapContainerViewController>(app.delegate->window()->rootViewController());
    EXPECT_TRUE(app.container);
    if (app.container)
        app.screen = std::dynamic_pointer_cast<KESTAppleMapViewController>(app.container->mapViewController());
    EXPECT_TRUE(app.screen);
    return app;
}

// After a first launch the first-run tour stands over the map: a tap on its "Jump in" button, as
// a user going on to the map gives it. Nothing when no tour is up.
inline void jumpPastTheFirstRunTour(const LaunchedApp& app)
{
    for (const auto& child :
        app.container ? app.container->childViewControllers() : std::vector<Ref<UIViewController>>()) {
        auto intro = std::dynamic_pointer_cast<KESTIntroViewController>(child);
        auto button = intro && intro->isViewLoaded() && intro->view()->superview() ? intro->jumpInButton() : nullptr;
        if (!button)
            continue;
        CGRect bounds = button->bounds();
        UIApplicationHost::tap(
            button->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr));
    }
}

// The simulated services offer a newer version, and the kit raises its offer in an alert by
// itself once it has heard of it; while the alert is up it takes every tap. Turns the offer down
// as a user going on with the application would, with the alert's cancel button; its dismissal
// ends as the clock next moves.
inline void turnDownTheKitsOffer()
{
    for (const auto& alert : UIAlertView::visibleAlerts()) {
        if (alert->title() == HBRLocalizedString(std::string("UpdateAvailable")))
            alert->tapButtonAtIndex(alert->cancelButtonIndex());
    }
}

// Ends the application as the system ends it and takes its map screen down, with the live
// feed's timers, so that nothing of it runs on into the next test.
inline void closeTheApp(const LaunchedApp& app)
{
    UIApplicationHost::terminate();
    app.container->teardownVisibleMapController();
    KESTLiveDataManager::sharedInstance()->invalidateTimers();
    drainAll();
}

// Centres the map on Heathrow at `zoom` and lets the first polls for that view arrive.
inline void showHeathrowAndPoll(const LaunchedApp& app, ScopedVirtualClock& clock, double zoom)
{
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(app.screen->mapView(), { 51.47, -0.45 }, zoom, false);
    settleLoopback(clock);
    clock.advance(1);
    settleLoopback(clock);
}
