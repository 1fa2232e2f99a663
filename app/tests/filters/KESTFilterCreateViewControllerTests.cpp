/*
 * Drives the filter editor screen against a small set of live planes and checks what it shows,
 * what it stores and what the map's plane feed then lets through. The tests work on two levels:
 * some call the editor's own methods, others use touches and key presses on the laid-out screen.
 * Both go through the shared filter data manager, whose cached predicate decides which planes the
 * feed hands out, so a test can compare the editor's match count, the stored conditions and the
 * visible planes. Counts and key handling finish later on the main queue or a virtual clock, so
 * the queue has to be drained, and often the clock advanced, before a result is read.
 */
#include "app/application/KESTAppDelegate.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"

#include "app/tests/filters/FilterTestSupport.h"
#include "app/view-controllers/filters/KESTFilterAirportCell.h"
#include "app/view-controllers/filters/KESTFilterDataCell.h"
#include "app/view-controllers/filters/KESTFilterRangeSliderCell.h"
#include "app/widgets/KESTAutocompleteBarView.h"
#include "app/widgets/KESTRangeSlider.h"
#include "app/widgets/KESTTokenButton.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSData+Base64.h"
#include "foundation/NSJSONSerialization.h"
#include "net/NSURL.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "testing/URLStubs.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UITextField.h"
#include "uikit/UIToolbar.h"

#include <gtest/gtest.h>

namespace {

// Fixture holding the live feed, the store and a window for the editor, with helpers to open it,
// read its match count, answer its name prompt and flatten stored conditions into comparable
// strings.
class FilterEditor : public ::testing::Test {
protected:
    // The expected counts in these tests rest on these three planes. "B744", "JFK" and "baw" each
    // pick A2 alone, "UAE" picks A1 alone, and A3, with altitude and speed 0, falls outside even
    // the default ranges. Changing a value here shifts expectations throughout the fixture's
    // tests.
    void SetUp() override
    {
        scope.publish({ { "A1", "A388", "DXB-LHR", "UAE1", "7700", "EK1", 38000, 480 },
            { "A2", "B744", "LHR-JFK", "BAW117", "1774", "BA117", 35000, 500 },
            { "A3", "B738", "CDG-LHR", "RYR12", "2000", "FR12", 0, 0 } });
    }
    // Opens the editor on a stored filter, or on a new one when the argument is null. The context
    // and the filter are handed over before the push, because the push brings the view up and
    // drains the queue, and by then the editor needs both.
    Ref<KESTFilterCreateViewController> open(const Ref<KESTFilter>& filter = nullptr)
    {
        auto editor = KESTFilterCreateViewController::init();
        editor->setManagedObjectContext(scope.context());
        editor->setParentFilter(filter);
        host.push(editor);
        return editor;
    }
    // The count comes back through the main queue, so reading the label without draining first
    // could give the text of the previous count.
    std::string matches(const Ref<KESTFilterCreateViewController>& editor)
    {
        drainAll();
        return editor->matchesLabel()->text();
    }
    // Replaces whatever the name field holds and confirms with the button at index 1. A failed
    // ASSERT leaves only this helper, not the calling test, which then runs on and fails at its
    // own checks.
    void answerPrompt(const std::string& name)
    {
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        alerts[0]->textFieldAtIndex(0)->setText(name);
        alerts[0]->tapButtonAtIndex(1);
        drainAll();
    }
    // The stored filter of that name with its conditions as "type:detail" strings.
    static std::vector<std::string> conditionsOf(const Ref<KESTFilter>& filter)
    {
        // Each string also carries the limits, as in "4:ALTITUDEDATA:0-1". Sorting makes the
        // comparison independent of the order in which the relationship yields its conditions.
        std::vector<std::string> out;
        for (const auto& detail : filter->childFilter())
            out.push_back(detail->filterDetailType().description() + ":" + detail->filterDetail().stringValue() + ":"
                + detail->filterLowerLimit().description() + "-" + detail->filterUpperLimit().description());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Members are destroyed in reverse order, so the host drops its window and screens while the
    // scope's context still exists. Swapping the two would leave an open editor holding objects of
    // a context already taken down.
    FilterTestScope scope;
    ScreenHost host;
};

// Follows a new filter from an untouched editor to the map: the prompt supplies the name, and the
// two range conditions are stored although no row was edited.
TEST_F(FilterEditor, ANewFilterIsSavedWithItsRangesAndIsActiveAtOnce)
{
    auto editor = open();
    EXPECT_EQ(editor->title(), "Create");
    EXPECT_EQ(editor->navigationItem()->rightBarButtonItem()->title(), "Create");
    EXPECT_FALSE(editor->renameButton()->isEnabled());
    EXPECT_FALSE(editor->shareButton()->isEnabled());
    EXPECT_EQ(matches(editor), "2 matches") << "A3 on the ground is outside the default ranges";

    // For a new filter this only brings up the name prompt; the save and the pop follow once the
    // prompt is answered.
    editor->donePress();
    answerPrompt("Heavies");
    EXPECT_EQ(host.navigation->topViewController(), host.home) << "popped after saving";
    // Passing false leaves inactive filters out, so finding the filter here shows that it was
    // stored as active without being switched on.
    Value stored = KESTFilterDataManager::sharedInstance()->filtersIncludingInactive(false);
    ASSERT_EQ(stored.count(), 1u);
    auto filter = stored[0].objectAs<KESTFilter>();
    EXPECT_EQ(filter->filterName(), Value("Heavies"));
    EXPECT_EQ(conditionsOf(filter), (std::vector<std::string> { "4:ALTITUDEDATA:0-1", "5:SPEEDDATA:0-1" }));
    // No pending changes means that the filter reached the store and was not merely inserted in
    // the context.
    EXPECT_FALSE(scope.context()->hasChanges());
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A1", "A2" }));
}

// The match count sits in the toolbar between the rename and share buttons, so it covers none
// of the rows (the speed range row scrolls up to the toolbar) and none of the buttons.
TEST_F(FilterEditor, TheMatchCountCoversNothing)
{
    auto editor = open();
    auto view = editor->view();
    auto table = editor->tableView();
    auto label = editor->matchesLabel();
    Ref<UIToolbar> toolbar;
    for (const auto& subview : view->subviews()) {
        if (auto bar = std::dynamic_pointer_cast<UIToolbar>(subview))
            toolbar = bar;
    }
    ASSERT_TRUE(toolbar);
    drainAll();
    EXPECT_EQ(label->text(), "2 matches");
    // Without a shared window the conversions below would have no common ground, and the overlap
    // checks could pass on meaningless rectangles.
    ASSERT_TRUE(label->window());
    // The label, the table and the buttons are compared in the coordinates of the editor's view.
    // This rectangle also keeps the label's laid-out width, which the check for a longer text uses
    // further down.
    CGRect count = label->convertRectToView(label->bounds(), view);
    EXPECT_TRUE(CGRectContainsRect(toolbar->frame(), count)) << NSStringFromCGRect(count);
    EXPECT_FALSE(CGRectIntersectsRect(table->frame(), count));
    EXPECT_EQ(CGRectGetMaxY(table->frame()), CGRectGetMinY(toolbar->frame())) << "the rows reach the toolbar";
    for (const auto& button : { editor->renameButton(), editor->shareButton() }) {
        CGRect frame = toolbar->convertRectToView(toolbar->frameForItem(button), view);
        EXPECT_FALSE(CGRectIsEmpty(frame));
        EXPECT_FALSE(CGRectIntersectsRect(frame, count)) << NSStringFromCGRect(frame);
    }
    // Measured before the text is replaced, and with ample space, so the result is the natural
    // size of "2 matches". It only proves that measuring gives a real width; a label that measured
    // 0 would satisfy the check on the larger count too.
    CGSize text = label->sizeThatFits(CGSizeMake(1000, 1000));
    label->setText("12345 matches");
    EXPECT_LE(label->sizeThatFits(CGSizeMake(1000, 1000)).width, count.size.width) << "room for a large count";
    EXPECT_GT(text.width, 0);
}

// Adds an airline condition through the editor's methods and follows the typed value into the
// count, the store and the map.
TEST_F(FilterEditor, AddingConditionsRecountsAndTypedValuesAreStored)
{
    auto editor = open();
    auto table = editor->tableView();
    // A new airline row without a value matches nothing.
    editor->tableViewAccessoryButtonTappedForRowWithIndexPath(table, NSIndexPath::indexPathForRowInSection(0, 0));
    // Row 0 of a condition section is its heading, whose accessory adds a row, so one condition
    // makes two rows.
    EXPECT_EQ(editor->tableViewNumberOfRowsInSection(table, 0), 2);
    EXPECT_EQ(matches(editor), "0 matches");
    auto cell = std::dynamic_pointer_cast<KESTFilterDataCell>(ScreenHost::cellAt(table, 1, 0));
    ASSERT_TRUE(cell);
    auto field = cell->textInput();
    EXPECT_TRUE(field->isFirstResponder()) << "the keyboard opens on the new row";
    // Setting the text alone does not end the editing. Giving up first responder does, and the
    // recount expected below hangs on that.
    field->setText("baw");
    field->resignFirstResponder();
    // Moves the virtual clock so that work delayed by up to a second runs; draining alone does not
    // make time pass.
    scope.map().clock().advance(1);
    EXPECT_EQ(matches(editor), "1 matches") << "recounted when the keyboard went away";

    editor->donePress();
    answerPrompt("Speedbird");
    auto filter = KESTFilterDataManager::sharedInstance()->filtersIncludingInactive(true)[0].objectAs<KESTFilter>();
    // The value is stored as typed, in lower case, yet it matches callsign BAW117: the comparison
    // ignores case, and the store does not normalise the text.
    EXPECT_EQ(
        conditionsOf(filter), (std::vector<std::string> { "0:baw:0-1", "4:ALTITUDEDATA:0-1", "5:SPEEDDATA:0-1" }));
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A2" }));
}

// Checks that going back undoes the editor's own edits and nothing else in the shared context,
// then that the same removal lasts when it is saved.
TEST_F(FilterEditor, LeavingUnsavedPutsBackOnlyWhatTheEditorChanged)
{
    auto filter = scope.addFilter("Mine", Value(true), withRanges({ { 1, "B744" } }));
    // The filter is saved before the editor opens, so there is a stored state to return to. The
    // manager's cache is then rebuilt, because the map reads the cached predicate and not the
    // filter itself.
    ASSERT_TRUE(scope.context()->save(nullptr));
    scope.context()->processPendingChanges();
    KESTFilterDataManager::sharedInstance()->recacheFilters();
    // Unrelated work another screen has not saved yet.
    auto other = scope.addFilter("Unsaved elsewhere", Value(false), {});

    auto editor = open(filter);
    EXPECT_EQ(editor->title(), "Create");
    EXPECT_EQ(editor->navigationItem()->rightBarButtonItem()->title(), "Save");
    EXPECT_TRUE(editor->renameButton()->isEnabled());
    EXPECT_EQ(editor->tableViewNumberOfRowsInSection(editor->tableView(), 1), 2);
    EXPECT_EQ(matches(editor), "1 matches");

    // Remove the type condition and move the altitude slider, then go back.
    auto table = editor->tableView();
    // Row 1 of section 1 is the "B744" condition, below its heading. On a condition row the same
    // accessory removes it, where on the heading it adds one.
    editor->tableViewAccessoryButtonTappedForRowWithIndexPath(table, NSIndexPath::indexPathForRowInSection(1, 1));
    auto range = std::dynamic_pointer_cast<KESTFilterRangeSliderCell>(ScreenHost::cellAt(table, 0, 4));
    ASSERT_TRUE(range);
    // Setting the value in code is followed by the two calls a finger would cause: one while the
    // thumb moves and one when it is let go.
    range->slider()->setMin(0.6f);
    range->valuesChanged(range->slider());
    range->finishedTouches(range->slider());
    // The number is the same as before the edits but stands for another plane. With "B744" gone
    // and the altitude starting at 0.6 of its range, A2 at 35000 ft drops out and A1 stays.
    EXPECT_EQ(matches(editor), "1 matches") << "A1 at 38000 ft";
    host.back();

    EXPECT_EQ(
        conditionsOf(filter), (std::vector<std::string> { "1:B744:0-1", "4:ALTITUDEDATA:0-1", "5:SPEEDDATA:0-1" }));
    EXPECT_FALSE(other->isDeleted());
    // Rolling back the whole context would also restore the edited filter, but it would throw away
    // this insertion. The editor therefore has to undo its changes one by one.
    EXPECT_TRUE(other->isInserted()) << "the other screen's unsaved filter survives";
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A2" }));

    // The same edits, saved this time.
    editor = open(filter);
    table = editor->tableView();
    editor->tableViewAccessoryButtonTappedForRowWithIndexPath(table, NSIndexPath::indexPathForRowInSection(1, 1));
    // A filter that already has a name is saved at once, so no prompt is answered here.
    editor->donePress();
    drainAll();
    // Only the removal was repeated, not the slider move, so the altitude limits are still 0-1.
    EXPECT_EQ(conditionsOf(filter), (std::vector<std::string> { "4:ALTITUDEDATA:0-1", "5:SPEEDDATA:0-1" }));
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A1", "A2" }));
}

// Removing a stored condition changes what the map shows at once; leaving without saving puts
// the condition back in the store and on the map, and saving removes it for good.
TEST_F(FilterEditor, RemovingAStoredConditionFiltersTheMapAtOnce)
{
    // Conditions of different types must hold together. A2 is the only B744, but its squawk 1774
    // does not contain "70", so the filter lets no plane through at the start.
    auto filter = scope.addFilter("Mine", Value(true), withRanges({ { 1, "B744" }, { 3, "70" } }));
    ASSERT_TRUE(scope.context()->save(nullptr));
    scope.context()->processPendingChanges();
    KESTFilterDataManager::sharedInstance()->recacheFilters();
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> {}));
    const std::vector<std::string> stored { "1:B744:0-1", "3:70:0-1", "4:ALTITUDEDATA:0-1", "5:SPEEDDATA:0-1" };

    // The unsaved round has to come first: it ends with the stored conditions restored, which is
    // the state the saving round starts from. In the other order the rows to remove would already
    // be gone.
    for (bool save : { false, true }) {
        SCOPED_TRACE(save ? "saved" : "left unsaved");
        auto editor = open(filter);
        auto table = editor->tableView();
        // The squawk condition first: the type one alone lets A2 through.
        editor->tableViewAccessoryButtonTappedForRowWithIndexPath(table, NSIndexPath::indexPathForRowInSection(1, 3));
        EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A2" }));
        // With the type condition gone too, only the two ranges remain, and they let A1 and A2
        // through while still keeping out A3.
        editor->tableViewAccessoryButtonTappedForRowWithIndexPath(table, NSIndexPath::indexPathForRowInSection(1, 1));
        EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A1", "A2" }));
        if (!save) {
            host.back();
            EXPECT_EQ(conditionsOf(filter), stored);
            EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> {}));
            continue;
        }
        editor->donePress();
        drainAll();
        EXPECT_EQ(conditionsOf(filter), (std::vector<std::string> { "4:ALTITUDEDATA:0-1", "5:SPEEDDATA:0-1" }));
        EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A1", "A2" }));
        EXPECT_FALSE(scope.context()->hasChanges());
    }
}

// Renames a stored filter, shares it by a real tap and unpacks the link down to the single
// conditions.
TEST_F(FilterEditor, RenamesAndSharesAStoredFilterAsALink)
{
    auto filter = scope.addFilter("Heavies", Value(true), withRanges({}));
    ASSERT_TRUE(scope.context()->save(nullptr));
    auto editor = open(filter);
    editor->renamePress(nullptr);
    auto prompt = UIAlertView::visibleAlerts();
    ASSERT_EQ(prompt.size(), 1u);
    EXPECT_EQ(prompt[0]->textFieldAtIndex(0)->text(), "Heavies");
    // The new name has a letter outside ASCII, so the checks on the payload also cover its way
    // through JSON, Base64 and the link.
    answerPrompt("Schwere Jungs \u00fc");
    EXPECT_EQ(filter->filterName(), Value("Schwere Jungs \u00fc"));
    EXPECT_EQ(host.navigation->topViewController(), editor) << "renaming keeps the editor open";

    // The share control is seen in the toolbar, and a tap on it opens the share sheet.
    Ref<UIToolbar> toolbar;
    for (const auto& view : editor->view()->subviews()) {
        if (auto found = std::dynamic_pointer_cast<UIToolbar>(view))
            toolbar = found;
    }
    ASSERT_TRUE(toolbar);
    Ref<UIBarButtonItem> shareItem;
    for (const auto& item : toolbar->items()) {
        if (item->systemItem() == UIBarButtonSystemItemAction)
            shareItem = item;
    }
    ASSERT_TRUE(shareItem);
    // Item frames are only dependable after layout. Converting to a null view gives window
    // coordinates, which both the drawing probe and the tap take.
    toolbar->layoutIfNeeded();
    CGRect shareFrame = toolbar->convertRectToView(toolbar->frameForItem(shareItem), nullptr);
    EXPECT_TRUE(ScreenProbe().drawsInside(shareFrame)) << NSStringFromCGRect(shareFrame);
    UIApplicationHost::tap(CGPointMake(CGRectGetMidX(shareFrame), CGRectGetMidY(shareFrame)));
    drainAll();
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(host.navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->activityItems().size(), 2u);
    EXPECT_EQ(sheet->activityItems()[0], Value("Check out this filter I created in Volantrix"));
    auto url = sheet->activityItems()[1].objectAs<NSURL>();
    std::string link = url->absoluteString();
    const std::string prefix = "vxvolantrix://?addfilter=";
    // Searching backwards from position 0 can only match at the start, so this is a "starts with"
    // test.
    ASSERT_EQ(link.rfind(prefix, 0), 0u);
    // The link is taken apart with the app's own query parser, so escaping and unescaping are
    // checked as a pair.
    Value shared = KESTAppDelegate::parseQueryString(url->query())["addfilter"];
    ASSERT_TRUE(shared.isString());
    auto bytes = NSData_Base64::dataFromBase64String(shared.string());
    ASSERT_TRUE(bytes);
    // The decoded payload is an object with the filter's name as its one key and the list of
    // conditions as its value.
    Value payload = NSJSONSerialization::JSONObjectWithData(*bytes, 0, nullptr);
    ASSERT_EQ(payload.count(), 1u);
    Value conditions = payload["Schwere Jungs \u00fc"];
    ASSERT_EQ(conditions.count(), 2u);
    for (const auto& condition : conditions.elements()) {
        EXPECT_EQ(condition.count(), 6u);
        // Only the two range conditions were stored, so a type other than 4 must be the speed one.
        // The order within the list is not relied on.
        bool altitude = condition["filterDetailType"].intValue() == 4;
        EXPECT_EQ(condition["filterTitle"], condition["filterDetail"]);
        EXPECT_EQ(condition["filterDetail"], Value(altitude ? "ALTITUDEDATA" : "SPEEDDATA"));
        EXPECT_EQ(condition["filterLowerLimit"].doubleValue(), 0);
        EXPECT_EQ(condition["filterUpperLimit"].doubleValue(), 1);
        EXPECT_EQ(condition["filterAirportType"].intValue(), 0);
    }
    EXPECT_EQ(sheet->excludedActivityTypes().size(), 4u);
}

// A filter made and changed with a finger and the keys alone: the airline heading's add button
// opens a row with the keys up, the value is typed and the return key ends it; an aircraft row
// is added and taken away again by its delete button; an airport row gets "Outbound";
// "Create", the name typed into the prompt and its "OK".
// Opened again, the stored filter is renamed from the toolbar's rename button and shared from
// its share button.
TEST_F(FilterEditor, AFilterIsMadeAndChangedByTouchAndTheKeys)
{
    URLStubs stubs; // the service's suggestions for what is typed are not there
    stubs.add(URLStubSpec::hostNotFound("http://feed.invalid/"));
    auto editor = open();
    auto table = editor->tableView();
    // Lets a second of virtual time pass and then empties the queue, so that delayed and queued
    // work after a touch is done before the next check.
    auto settle = [&] {
        scope.map().clock().advance(1);
        drainAll();
    };
    // Returns false when the row has no cell or its accessory cannot be touched. It settles in
    // either case, so the caller can assert on the result straight away.
    auto tapAccessory = [&](int32_t row, int32_t section) {
        auto cell = ScreenHost::cellAt(table, row, section);
        bool tapped = cell && TouchSynthesis::tapInReach(cell->accessoryView());
        settle();
        return tapped;
    };
    // Unlike the fixture's answerPrompt, this types at the keyboard, so the text is added to what
    // the field already holds. A failed ASSERT returns from the lambda alone.
    auto prompt = [&](const std::string& typed) {
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << "no name prompt";
        ASSERT_TRUE(TouchSynthesis::tapInReach(alerts[0]->textFieldAtIndex(0))) << "the name field is out of reach";
        ASSERT_TRUE(UIKeyboard::typeText(typed));
        auto ok = TouchSynthesis::buttonTitled(alerts[0], "OK");
        ASSERT_TRUE(TouchSynthesis::tapInReach(ok)) << "the prompt's OK is out of reach";
        settle();
    };

    ASSERT_TRUE(tapAccessory(0, 0)) << "the airline heading's add button is out of reach";
    ASSERT_EQ(editor->tableViewNumberOfRowsInSection(table, 0), 2);
    ASSERT_TRUE(UIKeyboard::isVisible()) << "the new row did not take the keys";
    ASSERT_TRUE(UIKeyboard::typeText("baw"));
    ASSERT_TRUE(UIKeyboard::pressReturn());
    settle();
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_EQ(matches(editor), "1 matches");

    ASSERT_TRUE(tapAccessory(0, 1)) << "the aircraft heading's add button is out of reach";
    ASSERT_EQ(editor->tableViewNumberOfRowsInSection(table, 1), 2);
    ASSERT_TRUE(tapAccessory(1, 1)) << "the aircraft row's delete button is out of reach";
    // Only the heading is left, so the deleted draft must not appear among the stored conditions
    // either.
    EXPECT_EQ(editor->tableViewNumberOfRowsInSection(table, 1), 1);

    ASSERT_TRUE(tapAccessory(0, 2)) << "the airport heading's add button is out of reach";
    ASSERT_TRUE(UIKeyboard::typeText("LHR"));
    ASSERT_TRUE(UIKeyboard::pressReturn());
    settle();
    auto airport = std::dynamic_pointer_cast<KESTFilterAirportCell>(ScreenHost::cellAt(table, 1, 2));
    ASSERT_TRUE(airport);
    auto direction = airport->airportSegment();
    // A span is a start and a width, so the start plus half the width is the middle of the
    // segment: a span of (100, 80) is tapped at 140.
    auto outbound = direction->segmentSpans().at(1);
    ASSERT_TRUE(TouchSynthesis::tapInReach(
        direction, CGPointMake(outbound.first + outbound.second / 2, direction->bounds().size.height / 2)))
        << "\"Outbound\" is out of reach";
    settle();
    EXPECT_EQ(direction->selectedSegmentIndex(), 1);

    ASSERT_TRUE(
        TouchSynthesis::tapBarItem(host.navigation->navigationBar(), editor->navigationItem()->rightBarButtonItem()))
        << "\"Create\" is out of reach";
    settle();
    prompt("Outbound BA");
    EXPECT_EQ(host.navigation->topViewController(), host.home) << "the editor stayed after saving";
    Value stored = KESTFilterDataManager::sharedInstance()->filtersIncludingInactive(false);
    ASSERT_EQ(stored.count(), 1u);
    auto filter = stored[0].objectAs<KESTFilter>();
    EXPECT_EQ(filter->filterName(), Value("Outbound BA"));
    std::vector<std::string> kinds;
    for (const auto& detail : filter->childFilter()) {
        // Here the title is compared instead of the detail, together with the airport direction,
        // so "2:LHR:1" is airport LHR with "Outbound" selected.
        kinds.push_back(detail->filterDetailType().description() + ":" + detail->filterTitle().stringValue() + ":"
            + detail->filterAirportType().description());
    }
    std::sort(kinds.begin(), kinds.end());
    // No entry begins with "1:", since the aircraft row was deleted before saving.
    EXPECT_EQ(kinds, (std::vector<std::string> { "0:baw:0", "2:LHR:1", "4:ALTITUDETITLE:0", "5:SPEEDTITLE:0" }));

    editor = open(filter);
    Ref<UIToolbar> toolbar;
    for (const auto& view : editor->view()->subviews()) {
        if (auto found = std::dynamic_pointer_cast<UIToolbar>(view))
            toolbar = found;
    }
    ASSERT_TRUE(toolbar);
    ASSERT_TRUE(TouchSynthesis::tapBarItem(toolbar, editor->renameButton())) << "rename is out of reach";
    settle();
    // The prompt opens with the current name, so typing " 2" extends it to "Outbound BA 2".
    prompt(" 2");
    EXPECT_EQ(filter->filterName(), Value("Outbound BA 2"));
    EXPECT_EQ(host.navigation->topViewController(), editor);
    ASSERT_TRUE(TouchSynthesis::tapBarItem(toolbar, editor->shareButton())) << "share is out of reach";
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<UIActivityViewController>(host.navigation->presentedViewController()))
        << "share opened no sheet";
}

// A suggestion in the bar over the keys, tapped while a new airline, aircraft or airport
// condition is typed, puts its title in the row's field and its code in the condition: the keys
// go and the editor counts the planes by the code, where the typed text alone matches none.
TEST_F(FilterEditor, ASuggestionOverTheKeysIsTakenByTouch)
{
    // One condition type to try, with the text typed and the title and code its suggestion
    // carries.
    struct Case {
        const char* name;
        int32_t section; // the heading's section, which is also the condition's type
        const char* typed;
        const char* title;
        const char* code;
    };
    const Case cases[] = {
        { "airline", 0, "emir", "Emirates", "UAE" },
        { "aircraft", 1, "jumbo", "Boeing 747-400", "B744" },
        { "airport", 2, "kennedy", "New York John F Kennedy", "JFK" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop so that one case's canned reply is gone before the next case
        // begins.
        URLStubs stubs;
        stubs.add(URLStubSpec::hostNotFound("http://feed.invalid/")); // shorter texts find nothing
        URLStubSpec reply;
        // The reply is bound to the URL of the complete text. Typing "emir" also passes through
        // "e", "em" and "emi", and requests for those meet the failing host.
        reply.url = std::string("http://feed.invalid/APPAPIv2/filterSearch.php?searchText=") + c.typed
            + "&searchType=" + std::to_string(c.section) + "&codeType=IATA";
        reply.headers = { { "Content-Type", "application/json" } };
        reply.body = std::string(R"([{"title":")") + c.title + R"(","data":")" + c.code + R"("}])";
        stubs.add(reply);
        auto editor = open();
        auto table = editor->tableView();
        auto settle = [&] {
            scope.map().clock().advance(1);
            drainAll();
        };
        auto heading = ScreenHost::cellAt(table, 0, c.section);
        ASSERT_TRUE(heading && TouchSynthesis::tapInReach(heading->accessoryView()))
            << "the heading's add button is out of reach";
        settle();
        ASSERT_TRUE(UIKeyboard::isVisible()) << "the new row did not take the keys";
        ASSERT_TRUE(UIKeyboard::typeText(c.typed));
        settle();
        auto row = std::dynamic_pointer_cast<KESTFilterDataCell>(ScreenHost::cellAt(table, 1, c.section));
        ASSERT_TRUE(row);
        auto suggestions = row->autocompleteBar()->suggestions();
        // The bar offers the typed text first and the service's entry second, hence index 1 below.
        ASSERT_EQ(suggestions.size(), 2u) << "the typed text and the service's suggestion";
        EXPECT_EQ(suggestions[1]->titleForState(UIControlStateNormal), c.title);
        ScreenProbe seen;
        EXPECT_GT(seen.inkShare(suggestions[1]), 0.02) << "the suggestion is not drawn over the keys";
        ASSERT_TRUE(TouchSynthesis::tapInReach(suggestions[1])) << "the suggestion is out of reach";
        settle();
        EXPECT_FALSE(UIKeyboard::isVisible()) << "the keys stayed after the choice";
        EXPECT_EQ(row->textInput()->text(), c.title);
        auto condition = row->attachedFilter();
        ASSERT_TRUE(condition);
        // Title and code part ways here: the title is what the row shows, the detail is what
        // planes are compared with.
        EXPECT_EQ(condition->filterTitle(), Value(c.title));
        EXPECT_EQ(condition->filterDetail(), Value(c.code));
        // "UAE" finds A1 by its callsign UAE1, "B744" finds A2 by type, and "JFK" finds A2 by its
        // route LHR-JFK.
        EXPECT_EQ(matches(editor), "1 matches");
        // Left without saving, so the next case opens a new filter with no condition carried over.
        host.back();
        settle();
    }
}

// The range rows' thumbs are dragged with a finger inside the editor's table: the altitude's low
// thumb dragged a quarter of the way along sets the lower limit to a quarter, and the table stays
// where it was.
TEST_F(FilterEditor, ARangeThumbIsDraggedAlongItsRow)
{
    auto editor = open();
    auto table = editor->tableView();
    auto path = NSIndexPath::indexPathForRowInSection(0, 4);
    ASSERT_TRUE(TouchSynthesis::scrollRowIntoReach(table, path));
    auto altitude = std::dynamic_pointer_cast<KESTFilterRangeSliderCell>(table->cellForRowAtIndexPath(path));
    ASSERT_TRUE(altitude);
    auto slider = altitude->slider();
    // The thumbs are taken to be as wide as the slider is high, so with the lower limit at 0 the
    // low thumb's centre is half that side in from the left.
    CGFloat side = slider->bounds().size.height;
    auto low = TouchSynthesis::pointInReach(slider, CGPointMake(side / 2, side / 2));
    ASSERT_TRUE(low) << "the low thumb is out of reach";
    // Read after the row was scrolled into reach, so that only movement caused by the drag counts.
    CGPoint offset = table->contentOffset();
    // The way a thumb can travel leaves out one thumb width at each end. A slider 300 wide and 30
    // high gives 240, and a quarter of that is a drag of 60 points.
    CGFloat length = slider->bounds().size.width - 2 * side;
    TouchSynthesis::drag(*low, CGPointMake(low->x + length / 4, low->y));
    scope.map().clock().advance(3);
    drainAll();
    EXPECT_NEAR(slider->min(), 0.25f, 0.02f);
    EXPECT_NEAR(altitude->attachedFilter()->filterLowerLimit().doubleValue(), 0.25, 0.02);
    EXPECT_EQ(table->contentOffset().y, offset.y) << "the drag scrolled the table";
}

// The payload's Base64 holds "+", "/" and "=": the link escapes them, so the link handler reads
// back exactly the payload, padding included.
TEST_F(FilterEditor, ASharedLinkCarriesThePayloadUnchanged)
{
    // The names vary in length and bytes, which changes the Base64 padding and characters. The
    // check after the loop proves that the set really produces the ones in need of escaping.
    const char* names[] = { "Heavies", "Schwere Jungs \u00fc", "?? ?>>> ~~~", "\u00ff\u00fe\u00fd", "a", "ab", "abc" };
    std::string seen;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto filter = scope.addFilter(name, Value(true), withRanges({ { 2, "LHR", 0, 1, 1 } }));
        ASSERT_TRUE(scope.context()->save(nullptr));
        auto editor = open(filter);
        editor->sharePress(nullptr);
        auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(host.navigation->presentedViewController());
        ASSERT_TRUE(sheet);
        ASSERT_EQ(sheet->activityItems().size(), 2u);
        auto url = sheet->activityItems()[1].objectAs<NSURL>();
        ASSERT_TRUE(url);
        std::string payload = filter->serializedObject();
        seen += payload;
        EXPECT_EQ(KESTAppDelegate::parseQueryString(url->query())["addfilter"], Value(payload));
        // The sheet is dismissed before the editor is popped, so the next round can present its
        // own and does not find this one.
        host.navigation->dismissViewControllerAnimatedCompletion(false, nullptr);
        host.navigation->popToRootViewControllerAnimated(false);
        drainAll();
    }
    // The names above give payloads with every character that needs escaping.
    for (char c : { '+', '/', '=' })
        EXPECT_NE(seen.find(c), std::string::npos) << c;
}

} // namespace

namespace {

// Opens a filter with several stored conditions and checks that each lands in the section of its
// type, with its direction or text in the row.
TEST_F(FilterEditor, ShowsStoredConditionsGroupedWithTheirAirportDirections)
{
    auto filter = scope.addFilter(
        "Heathrow", Value(true), withRanges({ { 2, "LHR", 0, 1, 1 }, { 2, "LGW", 0, 1, 2 }, { 3, "7700" } }));
    ASSERT_TRUE(scope.context()->save(nullptr));
    auto editor = open(filter);
    auto table = editor->tableView();
    EXPECT_EQ(editor->tableViewNumberOfRowsInSection(table, 2), 3);
    EXPECT_EQ(editor->tableViewNumberOfRowsInSection(table, 3), 2);
    // The altitude section has no heading, only the slider row, which is why that slider is found
    // at row 0 elsewhere.
    EXPECT_EQ(editor->tableViewNumberOfRowsInSection(table, 4), 1);
    std::vector<int32_t> directions;
    for (int32_t row = 1; row <= 2; ++row) {
        auto index = NSIndexPath::indexPathForRowInSection(row, 2);
        // An airport row is twice the height of a heading because it holds the direction control
        // as well as the text field.
        EXPECT_EQ(editor->tableViewHeightForRowAtIndexPath(table, index), 88);
        auto cell
            = std::dynamic_pointer_cast<KESTFilterAirportCell>(editor->tableViewCellForRowAtIndexPath(table, index));
        ASSERT_TRUE(cell);
        directions.push_back(cell->airportSegment()->selectedSegmentIndex());
    }
    // The two airports may come out of the store in either order, so the directions are compared
    // as a sorted set.
    std::sort(directions.begin(), directions.end());
    EXPECT_EQ(directions, (std::vector<int32_t> { 1, 2 }));
    EXPECT_EQ(editor->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(0, 2)), 44);
    auto squawk = std::dynamic_pointer_cast<KESTFilterDataCell>(
        editor->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(1, 3)));
    ASSERT_TRUE(squawk);
    EXPECT_EQ(squawk->textInput()->keyboardType(), UIKeyboardTypeNumberPad);
    EXPECT_EQ(squawk->textInput()->text(), "7700");
}

} // namespace

namespace {

// The editor counts through a scratch filter made outside any context, holding copies of the
// conditions, and keeps drafts of new conditions outside any context too. None of them may
// outlive the editor: they hold the model's entities, so once the editor, the application and
// its context are gone and the queues drained, the model must be gone as well.
TEST(FilterEditorObjects, NothingOutlivesTheEditorAndItsContext)
{
    // This test does not use the fixture, because scope and host must be destroyed inside the test
    // body for the weak references to be checked afterwards.
    for (bool storedFilter : { false, true }) {
        SCOPED_TRACE(storedFilter ? "a stored filter" : "a new filter");
        Weak<NSManagedObjectModel> model;
        Weak<NSEntityDescription> filterEntity;
        Weak<KESTFilterCreateViewController> openedEditor;
        std::vector<Weak<KESTFilterDetail>> drafts;
        {
            // The scope is declared before the host, so the window and its screens are released
            // first and the context after them.
            FilterTestScope scope;
            ScreenHost host;
            scope.publish({ { "A1", "A388", "DXB-LHR", "UAE1", "7700", "EK1", 38000, 480 },
                { "A2", "B744", "LHR-JFK", "BAW117", "1774", "BA117", 35000, 500 } });
            Ref<KESTFilter> filter;
            if (storedFilter) {
                filter = scope.addFilter("Mine", Value(true), withRanges({ { 1, "B744" } }));
                ASSERT_TRUE(scope.context()->save(nullptr));
            }
            model = scope.context()->persistentStoreCoordinator()->managedObjectModel();
            filterEntity = NSEntityDescription::entityForNameInManagedObjectContext("KESTFilter", scope.context());
            // A weak reference that was empty from the start would make the final checks pass
            // without proving anything.
            ASSERT_FALSE(model.expired());
            ASSERT_FALSE(filterEntity.expired());

            auto editor = KESTFilterCreateViewController::init();
            editor->setManagedObjectContext(scope.context());
            editor->setParentFilter(filter);
            host.push(editor);
            // A new airline row (a draft) and a recount with it.
            auto table = editor->tableView();
            editor->tableViewAccessoryButtonTappedForRowWithIndexPath(
                table, NSIndexPath::indexPathForRowInSection(0, 0));
            drainAll();
            EXPECT_EQ(editor->matchesLabel()->text(), "0 matches");
            for (const auto& [type, details] : editor->sections()) {
                for (const auto& detail : details) {
                    // Drafts are told from stored conditions by having no context. Only weak
                    // references are kept, so the list does not keep them alive itself.
                    if (!detail->managedObjectContext())
                        drafts.push_back(detail);
                }
            }
            EXPECT_FALSE(drafts.empty());
            openedEditor = editor;
            // The local reference is dropped before going back; otherwise the editor would outlive
            // the pop merely because the test still held it.
            editor = nullptr;
            host.back();
        }
        // Queued blocks may still hold the editor or its objects, so they have to run and be
        // released before the checks.
        drainAll();
        EXPECT_TRUE(openedEditor.expired()) << "the editor outlived its screen";
        for (size_t i = 0; i < drafts.size(); ++i)
            EXPECT_TRUE(drafts[i].expired()) << "draft " << i;
        EXPECT_TRUE(filterEntity.expired()) << "an object of the model outlived the editor and its context";
        EXPECT_TRUE(model.expired());
    }
}

} // namespace

// Typed text reads as typed, not as a placeholder: an airline typed into a new condition's
// field is drawn clearly darker than the same letters drawn as the field's placeholder, while
// the field has the keys and after Return.
TEST_F(FilterEditor, TypedTextIsDrawnDarkerThanAPlaceholder)
{
    URLStubs stubs; // the service's suggestions for what is typed are not there
    stubs.add(URLStubSpec::hostNotFound("http://feed.invalid/"));
    auto editor = open();
    auto settle = [&] {
        scope.map().clock().advance(1);
        drainAll();
    };
    auto heading = ScreenHost::cellAt(editor->tableView(), 0, 0);
    ASSERT_TRUE(heading && TouchSynthesis::tapInReach(heading->accessoryView()))
        << "the airline heading's add button is out of reach";
    settle();
    // The new row's field is taken from the responder chain, which also confirms that adding the
    // row gave it the keys.
    auto field = std::dynamic_pointer_cast<UITextField>(UIResponder::currentFirstResponder());
    ASSERT_TRUE(field) << "the new row did not take the keys";
    // The darkest grey drawn inside the field, its border left out: the core of the letters.
    auto darkestInk = [&] {
        ScreenProbe probe;
        CGRect inside = CGRectInset(ScreenProbe::frameInWindow(field), 3, 3);
        int darkest = 255;
        // Quarter-point steps are finer than the strokes of the letters, so the scan meets their
        // darkest part and not just their soft edges. The result starts at 255, so an empty field
        // gives its background.
        for (CGFloat y = CGRectGetMinY(inside); y < CGRectGetMaxY(inside); y += 0.25f) {
            for (CGFloat x = CGRectGetMinX(inside); x < CGRectGetMaxX(inside); x += 0.25f)
                darkest = std::min(darkest, probe.colourAt(CGPointMake(x, y)).brightness());
        }
        return darkest;
    };
    // Draws the same letters as a placeholder in the same field, so font, size and background are
    // equal and only the colour can differ. The text is put back afterwards, because the test goes
    // on with it.
    auto placeholderInk = [&] {
        std::string typed = field->text();
        field->setText("");
        field->setPlaceholder(typed);
        int ink = darkestInk();
        field->setPlaceholder("");
        field->setText(typed);
        return ink;
    };

    ASSERT_TRUE(UIKeyboard::typeText("FC"));
    settle();
    ASSERT_EQ(field->text(), "FC");
    int whileTyping = darkestInk();
    int asPlaceholder = placeholderInk();
    // The margin of 60 brightness steps asks for a plain difference: with a placeholder at 180,
    // the typed text must come out below 120.
    EXPECT_LT(whileTyping, asPlaceholder - 60)
        << "typed \"FC\" is drawn as light as a placeholder: " << whileTyping << " against " << asPlaceholder;

    ASSERT_TRUE(UIKeyboard::pressReturn());
    settle();
    ASSERT_FALSE(field->isFirstResponder());
    int afterReturn = darkestInk();
    // The placeholder is measured again, now without the keys, so both values come from the same
    // state of the field.
    EXPECT_LT(afterReturn, placeholderInk() - 60)
        << "the stored \"FC\" is drawn as light as a placeholder: " << afterReturn;
}
