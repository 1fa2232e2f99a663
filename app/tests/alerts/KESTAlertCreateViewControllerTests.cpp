/*
 * Drives the alert editor through its whole life: opened empty, on a stored alert or from the
 * share sheet, filled in, and then saved or left. Some tests call the editor's handlers directly
 * to check exact values, while others tap, drag and type to show that the controls can be reached.
 * Saving goes through a name prompt, and the outcome is read from the alert manager or from the
 * stored alert itself. Much of the editor's work is queued or timed, so the tests drain the queue,
 * and where needed advance the test clock, before checking.
 */
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"

#include "app/tests/RequestAddress.h"
#include "app/tests/alerts/AlertTestSupport.h"
#include "app/view-controllers/alerts/KESTAlertActivity.h"
#include "app/widgets/KESTTokenButton.h"
#include "mapkit/MKMapView.h"
#include "testing/LogCapture.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

namespace {

// Answers the name prompt, so donePress must already have run and left exactly one alert view
// open. A failed ASSERT returns from this helper only; the calling test carries on.
void saveAs(const std::string& name)
{
    auto alerts = UIAlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "Please set a name for this alert");
    alerts[0]->textFieldAtIndex(0)->setText(name);
    alerts[0]->tapButtonAtIndex(1);
    // The save's queued work has to finish before the caller looks at the store or the navigation
    // stack.
    drainAll();
}

TEST(KESTAlertCreateViewController, SavesANewAlertAnywhereWithSuggestions)
{
    AlertScreenScope scope;
    ScreenHost host;
    // Two of the four elements are usable. The second has a number for its title and no data, and
    // the third is a bare string.
    auto search = scope.stub("APPAPIv2/alertSearch.php?searchText=BA&searchType=5",
        R"([{"title":"British Airways","data":"BAW"},{"title":7},"x",{"title":"BA Cityflyer","data":"CFE"}])");
    auto editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(scope.context());
    host.push(editor);
    // Covering the editor and coming back makes it appear a second time, so the checks below hold
    // for a return as well as for a first showing.
    host.push(UIViewController::init());
    host.back(); // the editor is not the root: no Close button
    EXPECT_EQ(editor->title(), "Add Alert");
    EXPECT_FALSE(editor->navigationItem()->leftBarButtonItem());
    EXPECT_FALSE(editor->dismissAfterSave());

    editor->alertTypeSegmentedControl()->setSelectedSegmentIndex(2);
    // Setting the index in code sends no action, as in UIKit, so the handler is called by hand to
    // switch the editor to airlines.
    editor->alertTypeSegmentChange(nullptr);
    auto field = editor->alertTextField();
    EXPECT_EQ(field->placeholder(), "Enter part or full airline code");
    // An empty replacement over the range (0, 0) is what a backspace in an empty field looks like
    // to the delegate.
    EXPECT_FALSE(editor->textFieldShouldChangeCharactersInRangeReplacementString(field, NSMakeRange(0, 0), ""));
    EXPECT_EQ(search->requestCount(), 0u) << "a backspace in an empty field asks nothing";
    EXPECT_TRUE(editor->textFieldShouldChangeCharactersInRangeReplacementString(field, NSMakeRange(0, 0), "BA"));
    // Checked before draining, so the service's answer cannot have arrived yet and the single
    // entry is the typed text.
    EXPECT_EQ(editor->autocompleteBar()->suggestions().size(), 1u) << "the typed text at once";
    drainAll();
    auto suggestions = editor->autocompleteBar()->suggestions();
    // One entry for the typed text plus the two usable results makes 3, which puts British Airways
    // at index 1.
    ASSERT_EQ(suggestions.size(), 3u) << "malformed elements skipped";
    EXPECT_EQ(suggestions[1]->titleForState(UIControlStateNormal), "British Airways");
    // The button shows the title, but choosing it puts the result's data, the code BAW, into the
    // field.
    editor->autocompleteBarDidSelectSuggestion(editor->autocompleteBar(), suggestions[1]);
    EXPECT_EQ(field->text(), "BAW");

    editor->donePress(nullptr);
    // A new alert has no name yet, so the prompt offers its value as a starting point.
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->textFieldAtIndex(0)->text(), "BAW");
    saveAs("Speedbird");
    EXPECT_EQ(host.navigation->topViewController(), host.home);
    Value alerts = KESTAlertManager::sharedInstance()->alerts();
    ASSERT_EQ(alerts.count(), 1u);
    auto alert = alerts[0].objectAs<KESTAlert>();
    EXPECT_EQ(alert->alertName(), Value("Speedbird"));
    EXPECT_EQ(alert->alertValue(), Value("BAW"));
    // Segment 2 is stored as type 5, the same number the search sent as searchType. Segment
    // positions and stored types are different numberings.
    EXPECT_EQ(alert->alertType(), Value(5));
    EXPECT_EQ(alert->alertMaxLat().doubleValue(), 180);
    EXPECT_EQ(alert->alertMinLon().doubleValue(), -180);
    // A UUID in text form has 32 hexadecimal digits and 4 hyphens, 36 characters in all.
    EXPECT_EQ(alert->alertuuid().stringValue().size(), 36u);
}

// Whatever the user types reaches the service as typed: the search text the service reads back
// from the query is the text in the field, and the request keeps exactly its two fields.
TEST(KESTAlertCreateViewController, SendsTheTypedTextAsTyped)
{
    AlertScreenScope scope;
    ScreenHost host;
    // Matched by prefix because the query differs for each text.
    auto search = scope.stub("APPAPIv2/alertSearch.php", "[]", true);
    auto editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(scope.context());
    host.push(editor);
    editor->alertTypeSegmentedControl()->setSelectedSegmentIndex(2);
    editor->alertTypeSegmentChange(nullptr);
    auto field = editor->alertTextField();
    for (const auto& text : typedSearchTexts()) {
        SCOPED_TRACE(text);
        // The stub keeps counting across the rounds, so each round compares with its own starting
        // count.
        size_t before = search->requestCount();
        // Emptying the field makes the replacement at (0, 0) the entire search text, with nothing
        // left from the round before.
        field->setText("");
        EXPECT_TRUE(editor->textFieldShouldChangeCharactersInRangeReplacementString(field, NSMakeRange(0, 0), text));
        drainAll();
        ASSERT_EQ(search->requestCount(), before + 1);
        auto address = RequestAddress::read(search->requests().back().url);
        // A raw # in the text would end the query and start a fragment, and a raw & would split
        // the text into further fields. Comparing the complete field list catches both losses and
        // additions.
        EXPECT_FALSE(address.hasFragment);
        EXPECT_EQ(address.fields,
            (std::vector<std::pair<std::string, std::string>> { { "searchText", text }, { "searchType", "5" } }));
    }
}

TEST(KESTAlertCreateViewController, EditsAnAreaAlertAndLeavingKeepsOtherUnsavedWork)
{
    AlertScreenScope scope;
    ScreenHost host;
    // The bounds run maxLat, minLat, maxLon, minLon, so this area spans latitude 50 to 52 and
    // longitude -2 to 2.
    auto stored = scope.addAlert("G-ABCD", 0, 4, 52, 50, 2, -2);
    EXPECT_TRUE(KESTAlertCreateViewController::isLocationSpecific(stored));
    auto anywhere = scope.addAlert("7700", 3);
    EXPECT_FALSE(KESTAlertCreateViewController::isLocationSpecific(anywhere));
    auto unrelated = scope.addAlert("B744", 4);
    // addAlert has already saved, so this rename is left pending in the context that the editor
    // shares. An editor that rolled the whole context back on leaving would wipe it out.
    unrelated->setValueForKey(Value("changed elsewhere"), "alertName");

    auto editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(scope.context());
    editor->setExistingAlert(stored);
    host.push(editor);
    // Type 0 appears as segment 3, the reverse of the translation made when saving.
    EXPECT_EQ(editor->alertTypeSegmentedControl()->selectedSegmentIndex(), 3);
    EXPECT_EQ(editor->mapSegmentedControl()->selectedSegmentIndex(), 1);
    EXPECT_FALSE(editor->mapView()->isHidden());
    MKCoordinateRegion region = editor->mapView()->region();
    // The map centres on the middle of the stored area: (52 + 50) / 2 = 51 and (2 + -2) / 2 = 0.
    EXPECT_NEAR(region.center.latitude, 51, 1e-6);
    EXPECT_NEAR(region.center.longitude, 0, 1e-6);
    KESTMapBounds bounds = editor->currentMapBounds();
    // The visible bounds must come within 0.1 degree of the stored edges or reach past them, since
    // fitting an area to the map's shape can show more than was asked for.
    EXPECT_GT(bounds.north, 51.9);
    EXPECT_LT(bounds.south, 50.1);

    editor->alertTextField()->setText("G-WXYZ");
    // Leaves with typed text in the field and without pressing Done, so the stored value must stay
    // as it was.
    host.back();
    EXPECT_EQ(stored->alertValue(), Value("G-ABCD")) << "nothing saved";
    EXPECT_EQ(unrelated->alertName(), Value("changed elsewhere")) << "another screen's unsaved change survives";
    EXPECT_TRUE(scope.context()->hasChanges());

    // Saving with "Anywhere" stores the anywhere bounds whatever the map shows.
    editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(scope.context());
    editor->setExistingAlert(stored);
    host.push(editor);
    // The area alert opened on "Location", so this switches it to "Anywhere", which hides the map.
    editor->mapSegmentedControl()->setSelectedSegmentIndex(0);
    editor->mapSegmentChange(nullptr);
    EXPECT_TRUE(editor->mapView()->isHidden());
    editor->donePress(nullptr);
    // addAlert stored G-ABCD as both name and value, and the text abandoned in the first editor
    // has left no trace.
    EXPECT_EQ(UIAlertView::visibleAlerts()[0]->textFieldAtIndex(0)->text(), "G-ABCD");
    saveAs("Mine");
    EXPECT_EQ(stored->alertName(), Value("Mine"));
    EXPECT_EQ(stored->alertMaxLat().doubleValue(), 180);
    // With 180 in place of 52 and the other bounds widened likewise, the alert no longer counts as
    // tied to a place.
    EXPECT_FALSE(KESTAlertCreateViewController::isLocationSpecific(stored));
}

TEST(KESTAlertCreateViewController, AddAlertOpensTheEditorForThePlaneAndFinishesWhenItCloses)
{
    AlertScreenScope scope;
    ScreenHost host;
    auto activity = KESTAlertActivity::init();
    activity->setManagedObjectContext(scope.context());
    // The hex code is set before the sheet runs the activity, and it becomes the editor's text.
    activity->setHexCode("400A0B");
    EXPECT_EQ(activity->activityType(), "com.kestravon.addalert.activity");
    EXPECT_EQ(activity->activityTitle(), "Add Alert");
    EXPECT_TRUE(activity->activityImage());
    EXPECT_TRUE(activity->canPerformWithActivityItems({}));

    auto sheet = UIActivityViewController::initWithActivityItemsApplicationActivities({ Value("x") }, { activity });
    // Recording every call lets one comparison check both that the handler ran exactly once and
    // what it was told.
    std::vector<bool> finished;
    sheet->setCompletionHandler([&](const std::string&, bool completed) { finished.push_back(completed); });
    host.home->presentViewControllerAnimatedCompletion(sheet, false, nullptr);
    drainAll();
    sheet->chooseActivity(activity->activityType());
    // Time is advanced before draining, so that timed steps of the presentation are due when the
    // queue runs.
    scope.filters.map().clock().advance(1);
    drainAll();
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(sheet->presentedViewController());
    ASSERT_TRUE(navigation);
    auto editor = std::dynamic_pointer_cast<KESTAlertCreateViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->alertTextField()->text(), "400A0B");
    EXPECT_EQ(editor->alertTypeSegmentedControl()->selectedSegmentIndex(), 4);
    // Here the editor is the root of its own navigation controller and has no back button, so it
    // offers Close and dismisses itself after a save instead of popping.
    ASSERT_TRUE(editor->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(editor->navigationItem()->leftBarButtonItem()->title(), "Close");
    EXPECT_TRUE(editor->dismissAfterSave());

    editor->close();
    scope.filters.map().clock().advance(1);
    drainAll();
    // The activity reports completion when the editor goes away, whether or not an alert was
    // stored, and the sheet then leaves the home screen too.
    EXPECT_EQ(finished, (std::vector<bool> { true })) << "closing without saving still succeeds";
    EXPECT_FALSE(host.home->presentedViewController());
}

TEST(KESTAlertCreateViewController, AnOpenedAlertDrawsWhereItApplies)
{
    AlertScreenScope scope;
    ScreenHost host;
    auto editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(scope.context());
    editor->setExistingAlert(scope.addAlert("7700", 3));
    host.push(editor);
    drainAll();
    // A low minimum is enough to tell a drawn control from one that is laid out but blank, without
    // tying the test to its exact look.
    ScreenProbe ink;
    // The "Anywhere" / "Location" choice under the alert's text.
    EXPECT_GT(ink.inkShare(editor->mapSegmentedControl()), 0.05);
}

// Every type can be chosen and the value typed, whether the editor fills the screen below the
// navigation bar or a popover: a tap at each segment's centre selects that segment, and the
// segments and the field lie below the bar, where a tap reaches them.
TEST(KESTAlertCreateViewController, EveryTypeAndTheFieldTakeTapsBelowTheBar)
{
    enum class Host { FullScreen, Popover };
    // Each round builds its own scope and host, so nothing chosen in one carries over to the
    // other.
    for (Host where : { Host::FullScreen, Host::Popover }) {
        SCOPED_TRACE(where == Host::FullScreen ? "full screen" : "popover");
        AlertScreenScope scope;
        ScreenHost host;
        auto editor = KESTAlertCreateViewController::init();
        editor->setManagedObjectContext(scope.context());
        Ref<UINavigationController> navigation = host.navigation;
        Ref<UIPopoverController> popover;
        if (where == Host::Popover) {
            // The popover gets its own navigation controller with a plain root, so the editor is
            // pushed in both cases and meets a navigation bar above it.
            navigation = UINavigationController::initWithRootViewController(UIViewController::init());
            popover = UIPopoverController::initWithContentViewController(navigation);
            popover->setPopoverContentSize(CGSizeMake(320, 500));
            popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
                CGRectMake(700, 30, 30, 30), host.home->view(), UIPopoverArrowDirectionAny, false);
            drainAll();
        }
        navigation->pushViewControllerAnimated(editor, false);
        // Lets the push settle before any frame is measured; the taps below are aimed from those
        // frames.
        scope.filters.map().clock().advance(1);
        drainAll();

        auto types = editor->alertTypeSegmentedControl();
        auto field = editor->alertTextField();
        EXPECT_TRUE(ScreenProbe::isBelow(ScreenProbe::frameInWindow(types), navigation->navigationBar()));
        EXPECT_TRUE(ScreenProbe::isBelow(ScreenProbe::frameInWindow(field), navigation->navigationBar()));
        CGRect segments = ScreenProbe::frameInWindow(types);
        // Neighbouring entries differ, so after the first tap one that does nothing leaves the
        // previous index in place and fails.
        for (int32_t segment : { 2, 4, 1, 3, 0 }) {
            SCOPED_TRACE(segment);
            // Five equal segments are assumed: segment 2 is tapped at 2.5 / 5, the middle of the
            // control.
            CGFloat width = segments.size.width / 5;
            TouchSynthesis::tap(
                CGPointMake(segments.origin.x + width * (CGFloat(segment) + 0.5f), CGRectGetMidY(segments)));
            drainAll();
            EXPECT_EQ(types->selectedSegmentIndex(), segment);
        }
        CGRect box = ScreenProbe::frameInWindow(field);
        // Hit testing starts at the window, so a view lying over the field would be returned in
        // its place.
        auto hit = host.window->hitTest(CGPointMake(CGRectGetMidX(box), CGRectGetMidY(box)), nullptr);
        EXPECT_EQ(hit, field) << "the value field takes a tap at its centre";
        if (popover) {
            // Closed and drained while this round's window still exists.
            popover->dismissPopoverAnimated(false);
            drainAll();
        }
    }
}

// A new alert made with a finger and the keys alone: the airline segment, the value typed and a
// suggestion taken from the bar over the keys, "Location" chosen and the map dragged, "Save",
// the name typed into the prompt and its "OK" tapped. The alert is stored as the screen showed
// it, for the area the map showed.
TEST(KESTAlertCreateViewController, ANewAlertIsMadeByTouchAndTheKeys)
{
    AlertScreenScope scope;
    ScreenHost host;
    scope.stub("APPAPIv2/alertSearch.php?searchText=BA&searchType=5", R"([{"title":"British Airways","data":"BAW"}])");
    auto editor = KESTAlertCreateViewController::init();
    editor->setManagedObjectContext(scope.context());
    // Puts the editor at index 2 of the stack, above the home screen at 0 and this plain screen at
    // 1.
    host.push(UIViewController::init());
    host.push(editor);
    // Run after each gesture, so that the next one meets a screen that has stopped changing.
    auto settle = [&] {
        scope.filters.map().clock().advance(1);
        drainAll();
    };
    settle();
    auto tapSegment = [&](const Ref<UISegmentedControl>& control, int32_t segment) {
        // A span is a segment's start and width, so start plus half the width is its centre even
        // when the segments differ in width.
        auto span = control->segmentSpans().at(size_t(segment));
        return TouchSynthesis::tapInReach(
            control, CGPointMake(span.first + span.second / 2, control->bounds().size.height / 2));
    };

    ASSERT_TRUE(tapSegment(editor->alertTypeSegmentedControl(), 2)) << "the airline segment is out of reach";
    settle();
    EXPECT_EQ(editor->alertTextField()->placeholder(), "Enter part or full airline code");
    ASSERT_TRUE(TouchSynthesis::tapInReach(editor->alertTextField())) << "the value field is out of reach";
    settle();
    ASSERT_TRUE(UIKeyboard::typeText("BA"));
    settle();
    auto suggestions = editor->autocompleteBar()->suggestions();
    // The typed text comes first and the service's one result second.
    ASSERT_EQ(suggestions.size(), 2u);
    ASSERT_TRUE(TouchSynthesis::tapInReach(suggestions[1])) << "the suggestion is out of reach";
    settle();
    EXPECT_EQ(editor->alertTextField()->text(), "BAW");

    ASSERT_TRUE(tapSegment(editor->mapSegmentedControl(), 1)) << "\"Location\" is out of reach";
    settle();
    ASSERT_FALSE(editor->mapView()->isHidden()) << "\"Location\" showed no map";
    // Asks for a point that a touch can actually reach, since other views may cover part of the
    // map.
    auto onMap = TouchSynthesis::pointInReach(editor->mapView());
    ASSERT_TRUE(onMap) << "the map is out of reach";
    TouchSynthesis::drag(*onMap, CGPointMake(onMap->x - 40, onMap->y + 30));
    settle();
    // Read after the drag and before saving, because the saved bounds must match the moved map and
    // not the one first shown.
    MKCoordinateRegion shown = editor->mapView()->region();

    ASSERT_TRUE(
        TouchSynthesis::tapBarItem(host.navigation->navigationBar(), editor->navigationItem()->rightBarButtonItem()))
        << "Save is out of reach";
    settle();
    auto prompts = UIAlertView::visibleAlerts();
    ASSERT_EQ(prompts.size(), 1u) << "Save asked for no name";
    auto nameField = prompts[0]->textFieldAtIndex(0);
    ASSERT_TRUE(TouchSynthesis::tapInReach(nameField)) << "the name field is out of reach";
    // The prompt already holds BAW, so typing a space and the word at its end gives "BAW
    // Heathrow".
    ASSERT_TRUE(UIKeyboard::typeText(" Heathrow"));
    auto ok = TouchSynthesis::buttonTitled(prompts[0], "OK");
    ASSERT_TRUE(TouchSynthesis::tapInReach(ok)) << "the prompt's OK is out of reach";
    settle();

    // A successful save pops the editor and uncovers the plain screen at index 1.
    EXPECT_EQ(host.navigation->topViewController(), host.navigation->viewControllers()[1]) << "the editor stayed";
    Value alerts = KESTAlertManager::sharedInstance()->alerts();
    ASSERT_EQ(alerts.count(), 1u);
    auto alert = alerts[0].objectAs<KESTAlert>();
    EXPECT_EQ(alert->alertName(), Value("BAW Heathrow"));
    EXPECT_EQ(alert->alertValue(), Value("BAW"));
    EXPECT_EQ(alert->alertType(), Value(5));
    // An edge lies half a span from the centre: a map centred on latitude 51 with a span of 2
    // reaches up to 52.
    EXPECT_NEAR(alert->alertMaxLat().doubleValue(), shown.center.latitude + shown.span.latitudeDelta / 2, 1e-6);
    EXPECT_NEAR(alert->alertMinLon().doubleValue(), shown.center.longitude - shown.span.longitudeDelta / 2, 1e-6);
}

} // namespace
