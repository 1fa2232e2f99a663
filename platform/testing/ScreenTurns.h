#pragma once

#include "testing/ScreenUsability.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Whether every screen in the key window has turned with the interface: the root's, each one
// presented wherever it was presented from, and a popover's content.
namespace ScreenTurns {

struct Problem {
    Ref<UIView> view;
    std::string what;
    std::string problem;
};

// The controllers whose views stand in the window on their own: the root, those presented and
// those shown in popovers (none of them a child of another controller).
inline std::vector<Ref<UIViewController>> screensIn(const Ref<UIView>& view)
{
    std::vector<Ref<UIViewController>> found;
    if (view->isHidden())
        return found;
    if (auto controller = view->viewController();
        controller && controller->view() == view && !controller->parentViewController())
        found.push_back(controller);
    for (const auto& subview : view->subviews()) {
        auto inner = screensIn(subview);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// The interface is turned to `interface`, and every screen in the key window stands turned as it
// is, lies inside the window and, when it covers the screen, takes the interface's size.
inline std::vector<Problem> check(const Ref<UIApplication>& application, UIInterfaceOrientation interface)
{
    std::vector<Problem> problems;
    auto window = application->keyWindow();
    if (!window)
        return problems;
    if (application->statusBarOrientation() != interface) {
        problems.push_back({ window, "the interface", "did not turn" });
        return problems;
    }
    CGFloat expected = UIApplicationHost::interfaceRotationAngle(interface);
    CGRect windowBounds = window->bounds();
    bool sideways
        = interface == UIInterfaceOrientationLandscapeLeft || interface == UIInterfaceOrientationLandscapeRight;
    CGSize interfaceSize = sideways ? CGSizeMake(windowBounds.size.height, windowBounds.size.width) : windowBounds.size;
    for (const auto& controller : screensIn(window)) {
        auto view = controller->view();
        std::string what = controller->className() + " view";
        CGPoint origin = view->convertPointToView(CGPointMake(0, 0), nullptr);
        CGPoint across = view->convertPointToView(CGPointMake(1, 0), nullptr);
        CGFloat angle = std::atan2(across.y - origin.y, across.x - origin.x);
        if (std::abs(std::remainder(angle - expected, 2 * M_PI)) > 0.01) {
            char problem[96];
            std::snprintf(problem, sizeof problem, "stands turned by %.0f degrees in an interface turned by %.0f",
                double(angle * 180 / M_PI), double(expected * 180 / M_PI));
            problems.push_back({ view, what, problem });
            continue;
        }
        CGRect frame = ScreenUsability::detail::frameInWindow(view);
        if (!CGRectContainsRect(CGRectInset(windowBounds, -0.5f, -0.5f), frame)) {
            problems.push_back({ view, what, "reaches outside the window" });
            continue;
        }
        bool coversTheScreen = controller == window->rootViewController()
            || (controller->presentingViewController()
                && controller->modalPresentationStyle() == UIModalPresentationFullScreen);
        CGSize size = view->bounds().size;
        if (coversTheScreen
            && (std::abs(size.width - interfaceSize.width) > 0.5f
                || std::abs(size.height - interfaceSize.height) > 0.5f))
            problems.push_back({ view, what,
                "lays out at " + NSStringFromCGSize(size) + " in an interface of "
                    + NSStringFromCGSize(interfaceSize) });
    }
    return problems;
}

// The interface a device held in `device` shows: the device turned to its left shows the
// interface turned to the right.
inline UIInterfaceOrientation interfaceFor(UIDeviceOrientation device)
{
    switch (device) {
    case UIDeviceOrientationLandscapeLeft:
        return UIInterfaceOrientationLandscapeRight;
    case UIDeviceOrientationLandscapeRight:
        return UIInterfaceOrientationLandscapeLeft;
    case UIDeviceOrientationPortraitUpsideDown:
        return UIInterfaceOrientationPortraitUpsideDown;
    default:
        return UIInterfaceOrientationPortrait;
    }
}

// Each problem `check` finds, in a line: what stands wrong, where, and how.
inline std::vector<std::string> describe(const std::vector<Problem>& problems)
{
    std::vector<std::string> lines;
    for (const auto& p : problems)
        lines.push_back(p.what + " at "
            + ScreenUsability::detail::describeRect(ScreenUsability::detail::frameInWindow(p.view)) + ": " + p.problem);
    return lines;
}

} // namespace ScreenTurns
