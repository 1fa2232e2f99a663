/*
 * Drives a stack of alerts through pseudo-random events and compares what the alert code does with
 * a small model the test keeps beside it. The model is the list of alerts made plus counts of
 * shows and dismissals by tag; a delegate shared by the alerts of one seed counts the callbacks it
 * gets, under the same tags. Each turn fires a few events with no draining between them, then
 * drains the queued work, moves the clock past the transitions and checks each alert against the
 * model. A failure ends the walk after its turn, once the leftover alerts and the window are
 * cleared away.
 */
#include "testing/HostedWindow.h"

#include "testing/TestEnvironment.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UITextField.h"
#include "uikit/UIViewController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Counts what each alert (by tag) is told, and may show another alert from inside a click, as an
// application that answers one alert with the next does.
class WalkAlertDelegate : public NSObject, public UIAlertViewDelegate {
    VX_OBJECT(WalkAlertDelegate, NSObject)
public:
    explicit WalkAlertDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<WalkAlertDelegate> init() { return make<WalkAlertDelegate>(); }

    // Counts start at zero, so indexing the map with a tag not seen before gives an alert that has
    // been told nothing.
    struct Told {
        int willPresent = 0;
        int didPresent = 0;
        int clicked = 0;
        int willDismiss = 0;
        int didDismiss = 0;
    };
    std::map<int32_t, Told> told;
    // May be empty. It runs inside the click callback, before control returns to whoever tapped
    // the button.
    std::function<void(const Ref<UIAlertView>&)> onClick;

    void alertViewClickedButtonAtIndex(const Ref<UIAlertView>& alert, int32_t) override
    {
        ++told[alert->tag()].clicked;
        if (onClick)
            onClick(alert);
    }
    void willPresentAlertView(const Ref<UIAlertView>& alert) override { ++told[alert->tag()].willPresent; }
    void didPresentAlertView(const Ref<UIAlertView>& alert) override { ++told[alert->tag()].didPresent; }
    void alertViewWillDismissWithButtonIndex(const Ref<UIAlertView>& alert, int32_t) override
    {
        ++told[alert->tag()].willDismiss;
    }
    void alertViewDidDismissWithButtonIndex(const Ref<UIAlertView>& alert, int32_t) override
    {
        ++told[alert->tag()].didDismiss;
    }
};

// Adds nothing to the hosted window fixture; it gives the walk a suite name of its own to run or
// filter by.
class UIAlertWalkTest : public HostedWindowTest { };

} // namespace

// Random walks over alerts that come and go several in one turn, whoever shows or dismisses
// them: alerts shown over others, the one in front tapped, one behind dismissed by its
// application, an alert shown from inside another's click, alerts shown again after they went,
// typing and turns between. After each turn, once things come to rest: only the front alert is
// drawn, every alert behind it is hidden and out of reach of a tap, the front alert's field has
// the keys (or, with no field, no alert's field has them; with no alert up, the application's
// field has them back), typing goes where the keys are, and each alert has been told of each
// showing and each dismissal once. By default it walks seeds 1 to 60;
// VX_UIKIT_WALK_SEEDS=n walks n seeds from VX_UIKIT_WALK_FIRST_SEED (1).
TEST_F(UIAlertWalkTest, AlertsComingAndGoingSeveralInOneTurnLeaveOneInFront)
{
    int seeds = 60, first = 1;
    // A count of 0 keeps the default. The caps keep first + seeds within an int: at most
    // 1,001,000,000.
    if (uint32_t count = TestEnvironment::count("VX_UIKIT_WALK_SEEDS", 0))
        seeds = int(std::min(count, 1000000u));
    if (uint32_t from = TestEnvironment::count("VX_UIKIT_WALK_FIRST_SEED", 0))
        first = int(std::min(from, 1000000000u));
    const UIDeviceOrientation orientations[] = { UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
        UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationLandscapeRight };
    for (int seed = first; seed < first + seeds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(static_cast<uint32_t>(seed));
        // Takes the generator's raw output modulo the bound, so pick(6) gives 0 to 5. The standard
        // fixes what mt19937 yields for a seed but not how its distributions map it, so this draws
        // the same numbers with each library. The bound must not be 0, which is why callers check
        // for empty lists first.
        auto pick = [&](size_t below) { return static_cast<size_t>(random() % static_cast<uint32_t>(below)); };
        UIKeyboard::resetForTesting();
        auto window = makeKeyWindow();
        auto root = UIViewController::init();
        window->setRootViewController(root);
        auto appField = UITextField::initWithFrame(CGRectMake(20, 40, 300, 31));
        root->view()->addSubview(appField);
        drainAll();
        // The application's field has the keys before any alert comes, so there is something to
        // take them from and give them back to.
        ASSERT_TRUE(appField->becomeFirstResponder());
        auto delegate = WalkAlertDelegate::init();
        // Keeps a reference to each alert of this seed, gone or not, so that one can be shown
        // again later and still be checked after it went.
        std::vector<Ref<UIAlertView>> made;
        std::map<int32_t, int> shows, dismissals;
        std::string steps;

        auto showNew = [&](bool withField) {
            auto alert = UIAlertView::initWithTitle(
                "Alert " + std::to_string(made.size() + 1), "", delegate.get(), delegate, "Cancel", { "OK" });
            // Tags follow the order of making, from 1, and are read before the alert joins the
            // list: the third alert finds two made and gets tag 3. They are the keys of all the
            // counts, so they must stay unique within a seed.
            alert->setTag(int32_t(made.size() + 1));
            if (withField)
                alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
            made.push_back(alert);
            ++shows[alert->tag()];
            alert->show();
        };
        // A click shows another alert from inside it, one click in three.
        delegate->onClick = [&](const Ref<UIAlertView>& clicked) {
            // This captures locals of the current seed by reference, so it may only be called
            // while that seed's pass lasts. The number logged is read before showNew adds the
            // alert, so it matches the new alert's tag.
            if (pick(3) == 0) {
                steps += " (its click shows alert " + std::to_string(made.size() + 1) + ")";
                showNew(pick(2));
            }
        };
        // Call this before the tap or dismissal itself: it looks the alert up among the visible
        // ones, and afterwards the alert may have left that list and would go uncounted.
        auto dismissed = [&](const Ref<UIAlertView>& alert) {
            // An alert already gone is told nothing more.
            auto shown = UIAlertView::visibleAlerts();
            if (std::find(shown.begin(), shown.end(), alert) != shown.end())
                ++dismissals[alert->tag()];
        };

        for (int turn = 0; turn < 30; ++turn) {
            steps += " [" + std::to_string(turn + 1) + "]";
            size_t events = 1 + pick(4);
            for (size_t e = 0; e < events; ++e) {
                // Read anew for each event, as the events before it in the same turn may have
                // changed the stack. The last entry is the front alert.
                auto shown = UIAlertView::visibleAlerts();
                switch (pick(6)) {
                case 0:
                case 1: {
                    bool withField = pick(2);
                    steps += " show alert " + std::to_string(made.size() + 1) + (withField ? " with a field" : "");
                    showNew(withField);
                    break;
                }
                case 2: {
                    // Only alerts that are not up are candidates: with 1, 2 and 3 made and 1 and 3
                    // up, only 2 can be shown again. Showing one that is already up would raise
                    // its show count with no dismissal to match, and the balance checked after the
                    // turn would no longer be 0 or 1.
                    std::vector<Ref<UIAlertView>> gone;
                    for (const auto& alert : made)
                        if (std::find(shown.begin(), shown.end(), alert) == shown.end())
                            gone.push_back(alert);
                    if (gone.empty()) {
                        steps += " show again (none)";
                        break;
                    }
                    auto alert = gone[pick(gone.size())];
                    steps += " show alert " + std::to_string(alert->tag()) + " again";
                    ++shows[alert->tag()];
                    alert->show();
                    break;
                }
                case 3: {
                    if (shown.empty()) {
                        steps += " tap (none)";
                        break;
                    }
                    auto front = shown.back();
                    auto button = int32_t(pick(size_t(front->numberOfButtons())));
                    steps += " tap button " + std::to_string(button) + " of alert " + std::to_string(front->tag());
                    // Counted first, since the tap dismisses the alert and may also show another
                    // from inside the click.
                    dismissed(front);
                    front->tapButtonAtIndex(button);
                    break;
                }
                case 4: {
                    if (shown.empty()) {
                        steps += " dismiss (none)";
                        break;
                    }
                    // Any visible alert may be chosen, the front one included, so this covers
                    // dismissal both in front and behind.
                    auto alert = shown[pick(shown.size())];
                    bool animated = pick(2);
                    steps += " dismiss alert " + std::to_string(alert->tag()) + (animated ? " animated" : "");
                    dismissed(alert);
                    alert->dismissWithClickedButtonIndexAnimated(0, animated);
                    break;
                }
                default: {
                    // Reached when the pick is 5, one event in six, and split evenly between
                    // turning the device and typing.
                    if (pick(2)) {
                        size_t to = pick(4);
                        steps += " turn " + std::to_string(to);
                        UIApplicationHost::setDeviceOrientation(orientations[to]);
                        break;
                    }
                    // The keys go to the front alert's field, to nothing when it has none, and
                    // to the application's field with no alert up.
                    Ref<UITextField> expected = shown.empty() ? appField : shown.back()->textFieldAtIndex(0);
                    std::string before = expected ? expected->text() : "";
                    steps += " type";
                    // Nothing has been drained since the earlier events of this turn, so the keys
                    // must already have moved when show or dismiss returns. With no field
                    // expected, typeText must report that nothing took the text.
                    bool typed = UIKeyboard::typeText("k");
                    EXPECT_EQ(typed, bool(expected)) << "typing after" << steps;
                    if (expected) {
                        EXPECT_EQ(expected->text(), before + "k") << "the keys went elsewhere after" << steps;
                    }
                    break;
                }
                }
            }
            steps += ";";
            // The first drain runs what the turn queued, the clock then passes the length of a
            // transition, and the second drain runs what that set off. Without the advance an
            // animated dismissal could still be under way, and the didDismiss count would lag
            // behind the model.
            drainAll();
            m_clock.advance(UIViewControllerTransitionDuration);
            drainAll();

            auto shown = UIAlertView::visibleAlerts();
            auto alertsWindow = UIAlertView::alertsWindow();
            // The window must exist exactly while some alert is up.
            EXPECT_EQ(bool(alertsWindow), !shown.empty()) << "the alerts' window after" << steps;
            for (size_t i = 0; i < shown.size(); ++i) {
                const auto& alert = shown[i];
                bool front = i + 1 == shown.size();
                EXPECT_EQ(alert->superview(), alertsWindow)
                    << "alert " << alert->tag() << " is not in the alerts' window after" << steps;
                EXPECT_EQ(alert->isHidden(), !front)
                    << "alert " << alert->tag() << (front ? " in front" : " behind")
                    << (alert->isHidden() ? " is hidden" : " is drawn") << " after" << steps;
                if (!front && alertsWindow) {
                    // Probes the middle of the hidden alert's panel, in the window's coordinates.
                    // A hit on nothing or on the front alert is fine; only a view inside the alert
                    // behind counts as reaching it.
                    CGRect panel = alert->convertRectToView(alert->bounds(), alertsWindow);
                    auto hit = alertsWindow->hitTest(CGPointMake(CGRectGetMidX(panel), CGRectGetMidY(panel)), nullptr);
                    EXPECT_FALSE(hit && hit->isDescendantOfView(alert))
                        << "alert " << alert->tag() << " behind is reached after" << steps;
                }
            }
            for (const auto& alert : made) {
                bool up = std::find(shown.begin(), shown.end(), alert) != shown.end();
                if (!up) {
                    // An alert that went may still sit in a window as long as it is hidden; being
                    // in one and unhidden is the failure.
                    EXPECT_FALSE(alert->window() && !alert->isHidden())
                        << "alert " << alert->tag() << " is gone but drawn after" << steps;
                }
                if (auto field = alert->textFieldAtIndex(0)) {
                    // Alerts that are gone are checked too, so a dismissed alert's field must have
                    // given up the keys.
                    bool shouldHaveKeys = !shown.empty() && shown.back() == alert;
                    EXPECT_EQ(field->isFirstResponder(), shouldHaveKeys)
                        << "alert " << alert->tag() << "'s field " << (shouldHaveKeys ? "lacks" : "has")
                        << " the keys after" << steps;
                }
                const auto& told = delegate->told[alert->tag()];
                EXPECT_EQ(told.willPresent, shows[alert->tag()])
                    << "alert " << alert->tag() << " told of its showings after" << steps;
                EXPECT_EQ(told.willDismiss, dismissals[alert->tag()])
                    << "alert " << alert->tag() << " told of its dismissals after" << steps;
                EXPECT_EQ(told.didDismiss, dismissals[alert->tag()])
                    << "alert " << alert->tag() << " told its dismissals ended after" << steps;
                // Holds the model's own counts against the visible list: an alert shown twice and
                // dismissed once leaves 1 and must be up, one shown twice and dismissed twice
                // leaves 0 and must be gone.
                EXPECT_EQ(shows[alert->tag()] - dismissals[alert->tag()], up ? 1 : 0)
                    << "alert " << alert->tag() << " shown and dismissed after" << steps;
            }
            EXPECT_EQ(appField->isFirstResponder(), shown.empty())
                << "the application's field " << (shown.empty() ? "did not get" : "kept") << " the keys after" << steps;
            // The checks do not stop the test themselves, so the walk ends here and the steps in
            // the messages finish with the turn that failed.
            if (::testing::Test::HasFailure())
                break;
        }
        // Runs after a failed walk as well, so that no alert outlives the window and locals of its
        // seed. The dismissals are not animated, and the model no longer counts them.
        for (const auto& alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndexAnimated(0, false);
        clearWindow(window, UIViewControllerTransitionDuration);
        UIKeyboard::resetForTesting();
        if (::testing::Test::HasFailure())
            break;
    }
}
