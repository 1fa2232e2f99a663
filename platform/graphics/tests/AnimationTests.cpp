/*
 * Checks when the callbacks of animations, transactions and display links run, and how often. Each
 * test holds a ScopedVirtualClock and moves time with advance, so durations are met without real
 * waiting. The callbacks record into local variables, which are compared after each step; those
 * locals must outlive whatever can still call back.
 */
#include "foundation/NSRunLoop.h"
#include "graphics/CAAnimation.h"
#include "graphics/CADisplayLink.h"
#include "graphics/CALayer.h"
#include "graphics/CATransaction.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>
#include <vector>

// The animations set their own durations, 0.3 and 1.0, so the transaction's 0.5 does not decide
// its end. At 0.31 only the fade has finished; at 1.01 the border has too, and the transaction's
// block follows.
TEST(CATransaction, CompletionWaitsForTheLongestAnimation)
{
    ScopedVirtualClock clock;
    auto layer = CALayer::layer();
    std::vector<std::string> events;
    CATransaction::begin();
    CATransaction::setAnimationDuration(0.5);
    EXPECT_EQ(CATransaction::animationDuration(), 0.5);
    CATransaction::setCompletionBlock([&] { events.push_back("transaction"); });
    auto fade = CABasicAnimation::animationWithKeyPath("opacity");
    fade->setDuration(0.3);
    fade->setCompletion([&](bool finished) { events.push_back(finished ? "fade done" : "fade cut"); });
    layer->addAnimation(fade, "fade");
    auto border = CABasicAnimation::animationWithKeyPath("borderColor");
    border->setDuration(1.0);
    // An animation that stays on its layer must still count as ended for the transaction, or the
    // completion block would never run.
    border->setRemovedOnCompletion(false);
    border->setFillMode("forwards");
    layer->addAnimation(border, "border");
    layer->setOpacity(0); // the model value changes at once
    CATransaction::commit();
    EXPECT_EQ(layer->opacity(), 0);

    clock.advance(0.31);
    EXPECT_EQ(events, (std::vector<std::string> { "fade done" }));
    EXPECT_FALSE(layer->animationForKey("fade"));
    clock.advance(0.7);
    EXPECT_EQ(events, (std::vector<std::string> { "fade done", "transaction" }));
    // Kept at its end value: the animation stays on the layer.
    EXPECT_TRUE(layer->animationForKey("border"));
}

TEST(CATransaction, NestedSettingsAndImmediateCompletion)
{
    ScopedVirtualClock clock;
    int completions = 0;
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    CATransaction::begin();
    // The inner transaction starts from the default rather than from the outer one's setting, and
    // committing it brings the outer value back.
    EXPECT_FALSE(CATransaction::disableActions());
    CATransaction::setCompletionBlock([&] { ++completions; });
    CATransaction::commit();
    EXPECT_TRUE(CATransaction::disableActions());
    CATransaction::commit();
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_EQ(completions, 0); // runs on the next pass, not inside commit
    // The inner transaction holds no animations, so one run loop pass is enough and the clock need
    // not move.
    NSRunLoop::mainRunLoop()->runPass(NSDefaultRunLoopMode);
    EXPECT_EQ(completions, 1);

    // Replacing an animation under the same key cuts the old one short.
    auto layer = CALayer::layer();
    std::vector<bool> results;
    auto first = CABasicAnimation::animationWithKeyPath("position");
    first->setCompletion([&](bool finished) { results.push_back(finished); });
    layer->addAnimation(first, "move");
    // The second animation has no completion, so the single false recorded below can come only
    // from the first.
    layer->addAnimation(CABasicAnimation::animationWithKeyPath("position"), "move");
    clock.advance(1);
    EXPECT_EQ(results, (std::vector<bool> { false }));
}

// An animation ends exactly once: finished when it runs its time, not finished when it is removed
// or its layer goes away first. A completion that runs as the layer goes away finds it gone.
TEST(CALayer, EveryAnimationCompletesOnceWhateverBecomesOfItsLayer)
{
    ScopedVirtualClock clock;
    struct Case {
        const char* name;
        // Both animations last 0.3 seconds, so 0.1 catches them running and 0.5 finds them
        // finished.
        double before; // seconds on the clock before the layer goes
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        { "the layer goes while both run", 0.1, { "fade false", "border false" } },
        { "the layer goes after the fade, the border kept", 0.5, { "fade true", "border true" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events;
        auto layer = CALayer::layer();
        // A weak reference lets the completions ask whether the layer is still reachable without
        // keeping it alive themselves.
        Weak<CALayer> weak = layer;
        auto ended = [&](const char* name) {
            return [&events, &weak, name](bool finished) {
                events.push_back(std::string(name) + (finished ? " true" : " false"));
                if (!finished) {
                    EXPECT_FALSE(weak.lock()) << "the dying layer is reachable from a completion";
                }
            };
        };
        auto fade = CABasicAnimation::animationWithKeyPath("opacity");
        fade->setDuration(0.3);
        fade->setCompletion(ended("fade"));
        layer->addAnimation(fade, "fade");
        auto border = CABasicAnimation::animationWithKeyPath("borderColor");
        border->setDuration(0.3);
        border->setRemovedOnCompletion(false);
        border->setCompletion(ended("border"));
        layer->addAnimation(border, "border");
        clock.advance(c.before);
        // This drops the test's only strong reference, which must end whatever still runs. The
        // further second on the clock would bring out a completion that fires twice.
        layer = nullptr;
        clock.advance(1);
        EXPECT_EQ(events, c.expected);
    }

    // A finished animation kept on its layer has ended: removing it does not end it again.
    std::vector<bool> results;
    auto layer = CALayer::layer();
    auto kept = CABasicAnimation::animationWithKeyPath("position");
    kept->setDuration(0.2);
    kept->setRemovedOnCompletion(false);
    kept->setCompletion([&](bool finished) { results.push_back(finished); });
    layer->addAnimation(kept, "move");
    clock.advance(0.5);
    layer->removeAnimationForKey("move");
    // Adding the same object again starts a new run with an end of its own. Two runs give two true
    // entries, and neither removal adds a false.
    layer->addAnimation(kept, "move");
    clock.advance(0.5);
    layer->removeAllAnimations();
    EXPECT_EQ(results, (std::vector<bool> { true, true }));
}

TEST(CADisplayLink, TicksAtTheFrameIntervalOnTheClock)
{
    ScopedVirtualClock clock;
    auto target = NSObject::init();
    std::vector<double> stamps;
    auto link = CADisplayLink::displayLinkWithTargetSelector(
        target, [&](const Ref<CADisplayLink>& l) { stamps.push_back(l->timestamp()); });
    link->setFrameInterval(2);
    link->setFrameInterval(0); // ignored
    EXPECT_EQ(link->frameInterval(), 2);
    link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    double start = CACurrentMediaTime();
    // At 60 frames a second and an interval of 2, one second holds 30 ticks, 2/60 apart. The extra
    // microsecond keeps the last tick inside the span despite rounding.
    clock.advance(1.0 + 1e-6);
    ASSERT_EQ(stamps.size(), 30u);
    EXPECT_NEAR(stamps[1] - stamps[0], 2.0 / 60, 1e-6);
    EXPECT_GT(stamps.front(), start);

    link->setPaused(true);
    clock.advance(0.5);
    EXPECT_EQ(stamps.size(), 30u);
    link->setPaused(false);
    // The link is resumed before it is invalidated, so the silence that follows is due to the
    // invalidation and not to the pause.
    link->invalidate();
    clock.advance(0.5);
    EXPECT_EQ(stamps.size(), 30u);
    // Invalidation releases the target.
    Weak<NSObject> weakTarget = target;
    target.reset();
    EXPECT_TRUE(weakTarget.expired());
}
