#pragma once

#include "app/demo/KESTDemoRun.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIWindow.h"

#include <functional>
#include <string>

namespace KESTDemoRun {

// Goes past the first-run tour over the map as a user goes past it, with a tap on its "Jump in"
// button, running the main run loop through `run`. The tour fades its controls in and out with
// animations, and a short or busy run can come here before the button takes a tap (a control
// still fading in is not hit) or before the tour has faded out, so the tap waits for the button
// and the step waits for the tour to go, up to 10 seconds each. Returns an empty text when no
// tour stands over the map any more, else why it stayed. Defined here, so that the checks that
// walk the application's screens go past the tour the same way without linking the demo run.
inline std::string goPastFirstRunTour(const Ref<UIApplication>& app, const std::function<void(double)>& run)
{
    constexpr double limit = 10;
    auto window = app->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return "the application has no window with a root screen";
    std::string stayed;
    // A copy: the tour leaves its parent's children once it has gone.
    auto children = root->childViewControllers();
    for (const auto& child : children) {
        auto intro = std::dynamic_pointer_cast<KESTIntroViewController>(child);
        if (!intro || !intro->isViewLoaded() || !intro->view()->superview() || !intro->jumpInButton())
            continue;
        auto button = intro->jumpInButton();
        auto buttonCenter = [&] {
            CGRect bounds = button->bounds();
            return button->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr);
        };
        bool tappable = runUntil(run, limit, [&] {
            auto hit = window->hitTest(buttonCenter(), nullptr);
            return hit && hit->isDescendantOfView(button);
        });
        if (!tappable) {
            stayed = "the tour's \"Jump in\" button did not come up";
            continue;
        }
        UIApplicationHost::tap(buttonCenter());
        auto introView = intro->view();
        if (!runUntil(run, limit, [&] { return !introView->superview(); }))
            stayed = "the tour stayed over the map after a tap on \"Jump in\"";
    }
    return stayed;
}

} // namespace KESTDemoRun
