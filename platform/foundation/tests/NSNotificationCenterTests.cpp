/*
 * Checks which observers a notification center calls, on which thread, and when they stop being
 * called. Most tests use a fixture with its own center, register Listener methods or blocks, post
 * by name and sender, then compare what was recorded. Blocks given a queue run only once that
 * queue gets to them, so their results are read after drainAll(). The last test works on the
 * default center in a child process, because what it checks happens while the process exits.
 */
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSThread.h"
#include "testing/Drain.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

class Listener : public NSObject {
    VX_OBJECT(Listener, NSObject)

public:
    // Construction needs a Passkey, which NSObject::make supplies, so listeners are created
    // through make().
    explicit Listener(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<Listener> make() { return NSObject::make<Listener>(); }
    void heard(const Ref<NSNotification>& note) { received.push_back(note->name()); }
    std::vector<std::string> received;
};

// gtest calls TearDown before it destroys the fixture's members, so work still queued runs while
// the center and the virtual clock exist.
class NSNotificationCenterTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Drain first, so that leftover work does not run after the reset.
        drainAll();
        resetForTesting();
    }

    ScopedVirtualClock m_clock;
    // A center of its own keeps registrations made on the default center out of the counts.
    Ref<NSNotificationCenter> m_center = NSNotificationCenter::init();
};

} // namespace

TEST_F(NSNotificationCenterTest, DeliveryFiltersByNameAndSender)
{
    auto sender = NSObject::init();
    auto other = NSObject::init();
    struct Case {
        const char* label;
        std::optional<std::string> name;
        Ref<NSObject> object;
        // For example, "any name, from sender" hears A and B from sender but not A from other or A
        // without a sender, which makes 2.
        int expected; // of the four posts below
    };
    const Case cases[] = {
        { "any name, any sender", std::nullopt, nullptr, 4 },
        { "name A, any sender", "A", nullptr, 3 },
        { "any name, from sender", std::nullopt, sender, 2 },
        { "name A from sender", "A", sender, 1 },
        { "name B from other", "B", other, 0 },
    };
    std::vector<Ref<Listener>> listeners;
    for (auto& c : cases) {
        auto listener = Listener::make();
        m_center->addObserver(listener, &Listener::heard, c.name, c.object);
        // Keeps the listener alive past this iteration, so that it can receive the posts and be
        // read afterwards.
        listeners.push_back(listener);
    }
    m_center->postNotificationName("A", sender);
    m_center->postNotificationName("A", other);
    m_center->postNotificationName("A", nullptr);
    m_center->postNotificationName("B", sender, Value::dictionary({ { Value("k"), Value(1) } }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(static_cast<int>(listeners[i]->received.size()), cases[i].expected);
    }
}

TEST_F(NSNotificationCenterTest, RemovingAnObserverKeepsTheBlockTokensItHolds)
{
    auto screen = Listener::make();
    int blockCalls = 0;
    m_center->addObserver(screen, &Listener::heard, "A", nullptr);
    m_center->addObserver(screen, &Listener::heard, "B", nullptr);
    auto token = m_center->addObserverForName("A", nullptr, nullptr, [&](auto&) { ++blockCalls; });
    screen->setAssociatedObject(&blockCalls, Value(token)); // the screen holds its token

    // Takes off only the registration for B; the one for A stays until the call without a name
    // removes whatever is left for the screen.
    m_center->removeObserver(screen, "B", nullptr);
    m_center->postNotificationName("B", nullptr);
    EXPECT_TRUE(screen->received.empty());

    m_center->removeObserver(screen);
    m_center->postNotificationName("A", nullptr);
    EXPECT_TRUE(screen->received.empty());
    // The block is registered under its token, not under the screen that holds it, so it still ran
    // once. Only removing the token stops it.
    EXPECT_EQ(blockCalls, 1);

    m_center->removeObserver(token);
    m_center->postNotificationName("A", nullptr);
    EXPECT_EQ(blockCalls, 1);
}

TEST_F(NSNotificationCenterTest, DestroyedAndRemovedObserversAreNotCalled)
{
    auto gone = Listener::make();
    m_center->addObserver(gone, &Listener::heard, "A", nullptr);
    // Drops the test's only reference. The post below must then get past this registration without
    // calling into a destroyed listener.
    gone = nullptr;

    // An observer removed by an earlier observer of the same post is not called.
    auto late = Listener::make();
    // Registered before late, so that it runs first in the same post. The returned token is
    // dropped, yet the registration stays active.
    m_center->addObserverForName("A", nullptr, nullptr, [&](auto&) { m_center->removeObserver(late); });
    m_center->addObserver(late, &Listener::heard, "A", nullptr);
    m_center->postNotificationName("A", nullptr);
    EXPECT_TRUE(late->received.empty());
}

TEST_F(NSNotificationCenterTest, BlocksWithAQueueAreDeliveredThereAndOthersOnThePostingThread)
{
    auto background = NSOperationQueue::init();
    std::vector<std::string> mainDeliveries;
    // Atomic because the background queue's block writes it from another thread; the other two
    // results are written on the main thread.
    std::atomic<bool> backgroundDelivered { false };
    bool syncOnPoster = false;
    m_center->addObserverForName("A", nullptr, NSOperationQueue::mainQueue(), [&](const Ref<NSNotification>& note) {
        mainDeliveries.push_back(note->name() + (NSThread::isMainThread() ? " on main" : " elsewhere"));
    });
    m_center->addObserverForName(
        "A", nullptr, background, [&](auto&) { backgroundDelivered = !NSThread::isMainThread(); });
    m_center->addObserverForName("A", nullptr, nullptr, [&](auto&) { syncOnPoster = NSThread::isMainThread(); });

    m_center->postNotificationName("A", nullptr);
    EXPECT_TRUE(syncOnPoster);
    // Even a post made on the main thread does not run a main-queue block inline; it waits for the
    // drain.
    EXPECT_TRUE(mainDeliveries.empty());
    // Must happen inside the test body: the blocks capture locals by reference, and those are gone
    // by the time TearDown drains.
    drainAll();
    EXPECT_EQ(mainDeliveries, (std::vector<std::string> { "A on main" }));
    EXPECT_TRUE(backgroundDelivered);
}

// A block that holds the last reference to something whose destructor takes a registration off
// the default center (as observers let go do) is let go when the process exits and the center
// with it: that call must find a center still whole, where it copied the center's last
// reference as it was being destroyed, destroyed it a second time and corrupted the heap (the
// application's tests aborted now and then at exit with "free(): corrupted unsorted chunks").
TEST(NSNotificationCenterExitTest, ABlockLetGoAtExitMayStillTakeItsRegistrationOff)
{
    // The threadsafe style runs the binary again for the child instead of continuing from a plain
    // fork, so the child starts without this process's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TakesItsRegistrationOff {
        Ref<NSObject> token;
        ~TakesItsRegistrationOff()
        {
            // A holder exists before its token is assigned, so one without a token has nothing to
            // take off.
            if (token)
                NSNotificationCenter::defaultCenter()->removeObserver(token);
        }
    };
    EXPECT_EXIT(
        {
            for (int i = 0; i < 64; ++i) {
                // Once the iteration ends, the block's copy of this pointer is the last one, so
                // the destructor runs when the center lets the block go.
                auto holder = std::make_shared<TakesItsRegistrationOff>();
                holder->token = NSNotificationCenter::defaultCenter()->addObserverForName(
                    "com.example.exit", nullptr, nullptr, [holder](const Ref<NSNotification>&) {});
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
