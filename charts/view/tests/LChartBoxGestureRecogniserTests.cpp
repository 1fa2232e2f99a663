/*
 * Checks the box that a one- or two-finger drag spans, and the states the recogniser passes
 * through on the way. The fixture attaches the recogniser to a view and records its state and box
 * at every action call. The tests send synthesised touches and compare the records with the
 * expected sequence and rectangles.
 */
#include "charts/view/LChartBoxGestureRecogniser.h"

#include "testing/HostedWindow.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UITapGestureRecognizer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class LChartBoxGestureRecogniserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view = UIView::initWithFrame(CGRectMake(0, 0, 400, 300));
        // The view fills the window from its origin, so touch points and box coordinates can be
        // written with the same numbers.
        m_host.window()->addSubview(m_view);
        m_recogniser = LChartBoxGestureRecogniser::init();
        // State and box are recorded together in one call, so the last entry of each list belongs
        // to the same event.
        m_recogniser->addTargetAction(nullptr, "record", [this](const Ref<UIGestureRecognizer>&) {
            states.push_back(m_recogniser->state());
            boxes.push_back(m_recogniser->boxInView(m_view));
        });
        m_view->addGestureRecognizer(m_recogniser);
    }

    HostedWindow m_host { HostedWindow::Window::Key, CGSizeMake(400, 300) };
    Ref<UIView> m_view;
    Ref<LChartBoxGestureRecogniser> m_recogniser;
    std::vector<UIGestureRecognizerState> states;
    std::vector<CGRect> boxes;
};

void expectBoxRect(CGRect actual, CGRect expected)
{
    EXPECT_TRUE(CGRectEqualToRect(actual, expected))
        << actual.origin.x << "," << actual.origin.y << " " << actual.size.width << "x" << actual.size.height;
}

} // namespace

TEST_F(LChartBoxGestureRecogniserTest, OneFingerSpansFromWhereItCameDown)
{
    TouchSynthesis::Finger finger(CGPointMake(200, 150));
    // With no movement yet, the box already has its smallest size, 10 by 10, with its origin at
    // the touch.
    expectBoxRect(m_recogniser->boxInView(m_view), CGRectMake(200, 150, 10, 10));
    // Two moves and a lift give three calls: the first move begins the gesture, the second changes
    // it and the lift ends it.
    finger.moveTo(CGPointMake(120, 200), 2);
    finger.lift();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0], UIGestureRecognizerStateBegan);
    EXPECT_EQ(states[1], UIGestureRecognizerStateChanged);
    EXPECT_EQ(states[2], UIGestureRecognizerStateEnded);
    // The finger went left and down, so the origin takes the smaller x, 120, and the starting y,
    // 150; the size is 200 - 120 by 200 - 150.
    expectBoxRect(boxes.back(), CGRectMake(120, 150, 80, 50));
    // A thin drag still gives a box 10 points high.
    states.clear();
    m_host.settle(0);
    TouchSynthesis::Finger thin(CGPointMake(100, 100));
    thin.moveTo(CGPointMake(180, 102));
    // The drag is 2 points high, from 100 to 102, and is raised to the minimum.
    expectBoxRect(boxes.back(), CGRectMake(100, 100, 80, 10));
}

TEST_F(LChartBoxGestureRecogniserTest, TwoFingersSpanTheBoxBetweenThem)
{
    TouchSynthesis::TwoFingers fingers(CGPointMake(100, 200), CGPointMake(250, 120));
    fingers.moveTo(CGPointMake(90, 210), CGPointMake(260, 110));
    // The corners come from the smaller and larger coordinates of both fingers: x 90 to 260 and y
    // 110 to 210.
    expectBoxRect(boxes.back(), CGRectMake(90, 110, 170, 100));
    // One finger lifting does not end the gesture; the last one does.
    size_t before = states.size();
    fingers.liftFinger(0);
    EXPECT_EQ(states.size(), before);
    fingers.lift();
    EXPECT_EQ(states.back(), UIGestureRecognizerStateEnded);
}

TEST_F(LChartBoxGestureRecogniserTest, ALiftWithoutMovementOrAThirdFingerFails)
{
    // A tap that waits for the box to fail sees it fail.
    int taps = 0;
    auto tap = UITapGestureRecognizer::init();
    tap->addTargetAction(nullptr, "tap", [&](const Ref<UIGestureRecognizer>&) { ++taps; });
    // The tap can fire only after the box recogniser has failed, so the count of 1 below proves
    // the failure.
    tap->requireGestureRecognizerToFail(m_recogniser);
    m_view->addGestureRecognizer(tap);
    TouchSynthesis::tap(CGPointMake(200, 150));
    // A failure does not call the action, so nothing is recorded.
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(taps, 1);
    m_host.settle(0);

    TouchSynthesis::TwoFingers fingers(CGPointMake(100, 100), CGPointMake(200, 200));
    fingers.moveTo(CGPointMake(110, 100), CGPointMake(200, 210));
    EXPECT_EQ(m_recogniser->state(), UIGestureRecognizerStateBegan);
    // The third finger lands when the two-finger gesture has already begun, and still makes it
    // fail.
    TouchSynthesis::Finger third(CGPointMake(300, 250));
    EXPECT_EQ(m_recogniser->state(), UIGestureRecognizerStateFailed);
}
