/*
 * Drives a confirm button with synthetic taps inside a real host window, on a clock that moves
 * only when a test advances it. Each button goes through place(), whose action counts firings in
 * m_fired; the tests then compare that count with the button's selection, title, frame and
 * overlay. Taps run queued work but leave the animation where it is, so finishAnimation() has to
 * come between two taps that should both be taken.
 */
#include "app/widgets/TSConfirmButton.h"

#include "testing/Drain.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// googletest builds a new fixture for each test, so m_fired starts at 0 and the window is fresh
// every time.
class ConfirmButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        m_window->setRootViewController(UIViewController::init());
        m_window->makeKeyAndVisible();
        m_parent = m_window->rootViewController()->view();
    }
    void TearDown() override
    {
        // Work still queued by the test runs before the host it may depend on is reset.
        drainAll();
        UIApplicationHost::resetForTesting();
    }
    // The action captures the fixture, and every button placed in one test adds to the same
    // m_fired.
    Ref<TSConfirmButton> place(Ref<TSConfirmButton> button, CGPoint topRight)
    {
        m_parent->addSubview(button);
        button->setAnchor(topRight);
        button->addTargetActionForControlEvents(
            nullptr, "fire", [this](const Ref<UIControl>&, const Ref<UIEvent>&) { ++m_fired; },
            UIControlEventTouchUpInside);
        return button;
    }
    // The frame is in the superview's coordinates, so its centre is converted by the superview,
    // with null meaning the window. Only the queue is drained here, not the clock, which lets a
    // test tap again in mid-animation.
    void tapOn(const Ref<UIView>& view)
    {
        CGRect frame = view->frame();
        UIApplicationHost::tap(
            view->superview()->convertPointToView(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr));
        drainAll();
    }
    // Assumes that no toggle animation lasts longer than 0.3 seconds; the drain then runs whatever
    // the new time has released.
    void finishAnimation()
    {
        m_clock.advance(0.3);
        drainAll();
    }
    // Declared first, so it is destroyed last and outlasts the window and view references below.
    ScopedVirtualClock m_clock;
    Ref<UIWindow> m_window;
    Ref<UIView> m_parent;
    int m_fired { 0 };
};

// Four taps give counts of 0, 0, 1 and 1: the first asks, the second comes too early, the third
// confirms and the fourth finds the button already confirmed.
TEST_F(ConfirmButtonTest, OnlyTheConfirmingTapFires)
{
    auto button = place(TSConfirmButton::buttonWithTitleConfirm("Delete", "Really delete?"), CGPointMake(400, 200));
    // Read before the first tap, because the change of title also changes the width.
    CGFloat right = CGRectGetMaxX(button->frame());
    tapOn(button);
    EXPECT_EQ(m_fired, 0);
    EXPECT_TRUE(button->isSelected());
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "Really delete?");
    ASSERT_TRUE(button->cancelOverlay());
    // A second tap while the width still changes is ignored.
    tapOn(button);
    EXPECT_EQ(m_fired, 0);
    finishAnimation();
    EXPECT_FLOAT_EQ(CGRectGetMaxX(button->frame()), right) << "anchoring 0 keeps the right edge";
    tapOn(button);
    EXPECT_EQ(m_fired, 1);
    EXPECT_TRUE(button->isConfirmed());
    EXPECT_FALSE(button->cancelOverlay());
    tapOn(button);
    EXPECT_EQ(m_fired, 1) << "a confirmed button no longer reacts";
}

TEST_F(ConfirmButtonTest, ATapElsewhereCancelsAndCentreAnchoringKeepsTheCentre)
{
    auto button = place(TSConfirmButton::buttonWithTitleConfirm("Go", "Yes, go now"), CGPointMake(400, 200));
    // Mode 2 holds the centre while the width changes, where mode 0 in the test above holds the
    // right edge.
    button->setToggleAnimation(2);
    CGFloat centre = CGRectGetMidX(button->frame());
    tapOn(button);
    finishAnimation();
    EXPECT_NEAR(CGRectGetMidX(button->frame()), centre, 0.5);
    // A point inside the 768 by 1024 window but far from the button anchored at (400, 200).
    UIApplicationHost::tap(CGPointMake(700, 900));
    drainAll();
    finishAnimation();
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "Go");
    EXPECT_EQ(m_fired, 0);
}

TEST_F(ConfirmButtonTest, ADisabledButtonIgnoresTouchesAndShowsNoPress)
{
    auto button = place(TSConfirmButton::buttonWithDisabledTitle("Unavailable"), CGPointMake(400, 200));
    // Press and release are sent separately so that the darkening can be checked while the finger
    // is still down.
    auto touch
        = UIApplicationHost::touchDown(CGPointMake(CGRectGetMidX(button->frame()), CGRectGetMidY(button->frame())));
    EXPECT_FALSE(button->darkenLayer());
    UIApplicationHost::touchUp(touch);
    drainAll();
    EXPECT_EQ(m_fired, 0);
    EXPECT_FALSE(button->isSelected());
}

// A disabled button is disabled whatever its disabled text, the empty one included, and however
// it came to be disabled: made disabled, or disabled from its normal or its confirming state.
// Two taps on it fire nothing, select nothing and show no press.
TEST_F(ConfirmButtonTest, EveryWayToDisableDisablesWhateverTheText)
{
    enum class Way { Made, FromNormal, FromConfirming };
    const std::pair<Way, const char*> ways[] = {
        { Way::Made, "made disabled" },
        { Way::FromNormal, "disabled from its normal state" },
        { Way::FromConfirming, "disabled while confirming" },
    };
    // Three ways by two texts make six cases in one window, so each case has to clear its own
    // views away.
    for (const auto& [way, wayName] : ways) {
        for (const char* text : { "Unavailable", "" }) {
            SCOPED_TRACE(std::string(wayName) + ", text \"" + text + "\"");
            Ref<TSConfirmButton> button;
            if (way == Way::Made) {
                button = place(TSConfirmButton::buttonWithDisabledTitle(text), CGPointMake(400, 200));
            } else {
                button
                    = place(TSConfirmButton::buttonWithTitleConfirm("Delete", "Really delete?"), CGPointMake(400, 200));
                if (way == Way::FromConfirming) {
                    tapOn(button);
                    finishAnimation();
                    ASSERT_TRUE(button->isSelected());
                }
                button->disableWithTitle(text);
                // Lets the change settle, so that an ignored tap below is due to the disabled
                // state and not to a running animation.
                finishAnimation();
            }
            // The count then covers only the two taps on the disabled button.
            m_fired = 0;
            for (int tap = 0; tap < 2; ++tap) {
                CGPoint centre = button->superview()->convertPointToView(
                    CGPointMake(CGRectGetMidX(button->frame()), CGRectGetMidY(button->frame())), nullptr);
                auto touch = UIApplicationHost::touchDown(centre);
                EXPECT_FALSE(button->darkenLayer()) << "a press shows on a disabled button";
                UIApplicationHost::touchUp(touch);
                drainAll();
                // Without this, a button that wrongly began confirming on the first tap could
                // ignore the second as too early, and the fault would go unseen.
                finishAnimation();
            }
            EXPECT_EQ(m_fired, 0);
            // A button disabled while confirming was already selected before these taps, so
            // selection is checked only for the other two ways.
            if (way != Way::FromConfirming) {
                EXPECT_FALSE(button->isSelected());
            }
            EXPECT_EQ(button->titleForState(UIControlStateNormal), text);
            button->removeFromSuperview();
            // The overlay is removed separately from the button; one left behind could take the
            // taps of the next case.
            if (button->cancelOverlay())
                button->cancelOverlay()->removeFromSuperview();
        }
    }
}

} // namespace
