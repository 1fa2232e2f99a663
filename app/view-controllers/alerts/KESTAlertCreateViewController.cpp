/*
 * Edits one alert, new or existing: a value, its type and an optional map area. viewDidLoad fills
 * the controls from m_existingAlert, if there is one; viewWillAppear then fills in the passed text
 * and type when the editor is the root of its navigation controller. Typing sends the text to the
 * suggestion bar. Save asks for a name, and the answer to that question writes the alert, saves
 * the context and leaves the screen. If the save fails, the changes are undone as the screen
 * disappears.
 */
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"

#include "app/core/KESTAlert.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTURLEscaping.h"
#include "app/view-controllers/alerts/KESTAlertActivity.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/widgets/KESTTokenButton.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "mapkit/MKMapView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UISegmentedControl.h"

VX_REGISTER_CREATABLE_CLASS(KESTAlertCreateViewController);

namespace {

// The alert type of each segment, in the segments' order. kTitles and kPlaceholders follow the
// same order, and numberToSectionTranslation holds the inverse, so all four must change together.
constexpr int32_t kTypes[] = { 3, 4, 5, 0, 2 };
const char* const kTitles[] = { "Squawk", "Type", "Airline", "Reg", "Hex" };
const char* const kPlaceholders[] = { "Enter part or full squawk", "Enter part or full aircraft type",
    "Enter part or full airline code", "Enter full aircraft registration", "Enter full aircraft hex code" };
// The fields that saving writes and that undoing restores. A field written on save but absent here
// would keep its new value after a failed save.
const char* const kAlertKeys[]
    = { "alertName", "alertValue", "alertType", "alertMaxLat", "alertMinLat", "alertMaxLon", "alertMinLon" };

} // namespace

Ref<KESTAlertCreateViewController> KESTAlertCreateViewController::init()
{
    auto controller = makeController<KESTAlertCreateViewController>("KESTAlertCreateViewController", nullptr);
    controller->setTitle(NSLocalizedString("Add Alert"));
    // The type segments and the value field start below the navigation bar, where taps reach
    // them, rather than under it.
    controller->setEdgesForExtendedLayout(UIRectEdgeNone);
    // The bar must exist before the view loads, since viewDidLoad makes it the text field's
    // accessory view and each edit of the text uses it.
    controller->m_autocompleteBar = KESTAutocompleteBarView::initWithFrame(CGRectMake(0, 0, 0, 55));
    controller->m_autocompleteBar->setDelegate(controller.get(), controller);
    return controller;
}

// Only stores the two values. They reach the controls in viewWillAppear, and only when the editor
// is the root of its navigation controller; a pushed editor leaves them unused.
Ref<KESTAlertCreateViewController> KESTAlertCreateViewController::initWithPlaceHolderTextAndIndex(
    const std::string& text, int32_t index)
{
    auto controller = init();
    controller->m_passedString = text;
    controller->m_passedInt = index;
    return controller;
}

// Turns a segment into an alert type: segment 4, "Hex", gives 2. Anything outside 0 to 4 gives 0,
// the type of "Reg"; that includes the -1 callers pass when there is no segmented control.
int32_t KESTAlertCreateViewController::sectionToNumberTranslation(int32_t section)
{
    return section >= 0 && section < 5 ? kTypes[section] : 0;
}

// The inverse of kTypes: type 5 gives segment 2, "Airline". Type 1 has no segment and gives 0, as
// does a number out of range.
int32_t KESTAlertCreateViewController::numberToSectionTranslation(int32_t number)
{
    constexpr int32_t kSections[] = { 3, 0, 4, 0, 1, 2 };
    return number >= 0 && number <= 5 ? kSections[number] : 0;
}

void KESTAlertCreateViewController::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    // Starts as false for a pushed editor; viewWillAppear, which runs later, sets it when the
    // editor is the root.
    m_dismissAfterSave = false;
    auto field = alertTextField();
    if (field) {
        field->setPlaceholder(NSLocalizedString(kPlaceholders[0]));
        field->setInputAccessoryView(m_autocompleteBar);
        field->setDelegate(this, weak_from_this());
    }
    auto self = this->self<KESTAlertCreateViewController>();
    if (auto map = mapSegmentedControl()) {
        map->setTitleForSegmentAtIndex(NSLocalizedString("Anywhere"), 0);
        map->setTitleForSegmentAtIndex(NSLocalizedString("Location"), 1);
        map->addTarget(
            self, &KESTAlertCreateViewController::mapSegmentChange, "mapSegmentChange:", UIControlEventValueChanged);
    }
    if (auto types = alertTypeSegmentedControl()) {
        for (int32_t i = 0; i < 5; ++i)
            types->setTitleForSegmentAtIndex(NSLocalizedString(kTitles[i]), i);
        types->addTarget(self, &KESTAlertCreateViewController::alertTypeSegmentChange,
            "alertTypeSegmentChange:", UIControlEventValueChanged);
    }
    // The controller holds its bar button and the button holds the block, so a strong capture
    // would keep the editor alive for good.
    Weak<KESTAlertCreateViewController> weak = self;
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithTitleStyleTargetAction(
        NSLocalizedString("Save"), UIBarButtonItemStyleDone, self, [weak](const Ref<UIBarButtonItem>& sender) {
            if (auto self = weak.lock())
                self->donePress(sender);
        }));
    auto map = mapView();
    if (map) {
        auto facade = KESTMapController::sharedInstance();
        // The area starts as what the main map shows, or as an empty rectangle when there is no
        // main map. An existing alert with its own area replaces it further down.
        map->setVisibleMapRect(facade->mapView() ? facade->visibleMapRectWithPadding(0) : MKMapRectMake(0, 0, 0, 0));
    }
    if (m_existingAlert) {
        if (auto types = alertTypeSegmentedControl())
            types->setSelectedSegmentIndex(numberToSectionTranslation(m_existingAlert->alertType().intValue()));
        Value value = m_existingAlert->alertValue();
        if (field)
            field->setText(value.isString() ? value.stringValue() : std::string());
        // Selecting a segment from code doesn't send its change event, so the map is unhidden here
        // as well. The keyboard comes up at once only for an alert without an area.
        if (isLocationSpecific(m_existingAlert)) {
            if (map)
                map->setHidden(false);
            if (auto segment = mapSegmentedControl())
                segment->setSelectedSegmentIndex(1);
            setMapBoundsWithAlert(m_existingAlert);
        } else if (field) {
            field->becomeFirstResponder();
        }
    }
    // Comes after the type has been selected, because the keyboard depends on the selected
    // segment.
    setupKeyboard();
}

void KESTAlertCreateViewController::viewWillAppear(bool animated)
{
    KESTBaseViewController::viewWillAppear(animated);
    auto navigation = navigationController();
    // As the root there is no previous screen and so no back button: the editor adds its own
    // "Close", and saving must dismiss it instead of popping it.
    if (navigation && navigation->viewControllers().size() < 2) {
        Weak<KESTAlertCreateViewController> weak = self<KESTAlertCreateViewController>();
        navigationItem()->setLeftBarButtonItem(
            UIBarButtonItem::initWithTitleStyleTargetAction(NSLocalizedString("Close"), UIBarButtonItemStylePlain,
                self<NSObject>(), [weak](const Ref<UIBarButtonItem>&) {
                    if (auto self = weak.lock())
                        self->close();
                }));
        m_dismissAfterSave = true;
        if (auto field = alertTextField())
            field->setText(m_passedString);
        if (auto types = alertTypeSegmentedControl())
            types->setSelectedSegmentIndex(m_passedInt);
    }
}

// Takes back the changes of a failed save. Left in the context, they would be written by the next
// successful save of anything else.
void KESTAlertCreateViewController::viewWillDisappear(bool animated)
{
    KESTBaseViewController::viewWillDisappear(animated);
    if (m_undoUnsaved) {
        // The undo is moved out and the field cleared before it runs, so it can't run twice. The
        // explicit nullptr is needed because a moved-from std::function isn't sure to be empty.
        auto undo = std::move(m_undoUnsaved);
        m_undoUnsaved = nullptr;
        undo();
    }
}

// Squawk codes consist of digits, so segment 0 gets the number pad; the other types need letters
// too. Must run after each change of type.
void KESTAlertCreateViewController::setupKeyboard()
{
    auto field = alertTextField();
    if (!field)
        return;
    field->setAutocapitalizationType(UITextAutocapitalizationTypeAllCharacters);
    auto types = alertTypeSegmentedControl();
    bool squawk = types && types->selectedSegmentIndex() == 0;
    field->setKeyboardType(squawk ? UIKeyboardTypeNumberPad : UIKeyboardTypeDefault);
}

void KESTAlertCreateViewController::alertTypeSegmentChange(const Ref<NSObject>&)
{
    auto types = alertTypeSegmentedControl();
    auto field = alertTextField();
    if (types && field) {
        int32_t index = types->selectedSegmentIndex();
        // A segmented control with nothing selected reports -1, which must not be used as an
        // index.
        if (index >= 0 && index < 5)
            field->setPlaceholder(NSLocalizedString(kPlaceholders[index]));
    }
    setupKeyboard();
}

// Segment 1 is "Location". The user's position is shown only while the map is. Going back to
// "Anywhere" leaves the map's region as it was, but currentMapBounds then ignores it.
void KESTAlertCreateViewController::mapSegmentChange(const Ref<NSObject>&)
{
    auto segment = mapSegmentedControl();
    auto map = mapView();
    if (!segment || !map)
        return;
    bool location = segment->selectedSegmentIndex() == 1;
    map->setHidden(!location);
    map->setShowsUserLocation(location);
}

// The field calls this before its text changes, so the new text is worked out here: "AB" with "C"
// put in at location 2, length 0, is searched as "ABC". Deleting the last character searches for
// an empty text.
bool KESTAlertCreateViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    const Ref<UITextField>& field, NSRange range, const std::string& replacement)
{
    std::string text = NSString::stringByReplacingCharactersInRange(field->text(), range, replacement);
    // An empty replacement in an empty field changes nothing, so it is refused without a search.
    if (text.empty() && range.location == 0 && range.length == 0)
        return false;
    auto types = alertTypeSegmentedControl();
    searchForDataWithTextAndType(text, sectionToNumberTranslation(types ? types->selectedSegmentIndex() : -1));
    return true;
}

bool KESTAlertCreateViewController::textFieldShouldReturn(const Ref<UITextField>& field)
{
    field->resignFirstResponder();
    return true;
}

void KESTAlertCreateViewController::autocompleteBarDidSelectSuggestion(
    const Ref<KESTAutocompleteBarView>&, const Ref<KESTTokenButton>& suggestion)
{
    auto field = alertTextField();
    if (!field)
        return;
    Value value = suggestion->representedObject();
    // A suggestion that isn't a string is entered as its description. Setting the text from code
    // doesn't go through the change check above, so it starts no new search.
    field->setText(value.isString() ? value.stringValue() : value.description());
    field->resignFirstResponder();
}

// The type is the alert type, not the segment index: with "Squawk" selected the query carries 3.
void KESTAlertCreateViewController::searchForDataWithTextAndType(const std::string& text, int32_t type)
{
    // The typed text is escaped as a query value, so the service reads it as typed: "&", "#",
    // "+" and the like in it neither add fields nor end the query.
    m_autocompleteBar->showSuggestionsForTextFromURL(text,
        NSString::stringWithFormat("%@APPAPIv2/alertSearch.php?searchText=%@&searchType=%i",
            KESTLiveDataManager::serviceBaseURL(), KESTURLEscaping::escapedValue(text), type));
}

// Only asks for the name; nothing is written until alertViewClickedButtonAtIndex gets the answer.
// An existing alert offers its current name, a new one the typed value.
void KESTAlertCreateViewController::donePress(const Ref<NSObject>&)
{
    auto alert
        = UIAlertView::initWithTitle(NSLocalizedString("Save"), NSLocalizedString("Please set a name for this alert"),
            this, weak_from_this(), NSLocalizedString("Cancel"), { NSLocalizedString("OK") });
    alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
    if (auto name = alert->textFieldAtIndex(0)) {
        name->setAutocapitalizationType(UITextAutocapitalizationTypeSentences);
        auto field = alertTextField();
        Value existing = m_existingAlert ? m_existingAlert->alertName() : Value();
        name->setText(m_existingAlert ? (existing.isString() ? existing.stringValue() : std::string())
                                      : (field ? field->text() : std::string()));
    }
    alert->show();
}

// Button 0 is "Cancel" and button 1 "OK". Without an object context nothing is written and the
// editor stays open.
void KESTAlertCreateViewController::alertViewClickedButtonAtIndex(const Ref<UIAlertView>& alert, int32_t index)
{
    if (index != 1 || !m_managedObjectContext)
        return;
    KESTMapBounds bounds = currentMapBounds();
    auto target = m_existingAlert;
    std::function<void()> undo;
    // The undo is prepared before the first write, since it needs the old values. An existing
    // alert gets them back; a newly inserted one is deleted from the context.
    if (target) {
        std::vector<std::pair<std::string, Value>> before;
        for (const char* key : kAlertKeys)
            before.emplace_back(key, target->valueForKey(key));
        undo = [target, before] {
            for (const auto& [key, value] : before)
                target->setValueForKey(value, key);
        };
    } else {
        target = KESTAlert::insertInManagedObjectContext(m_managedObjectContext);
        if (!target)
            return;
        undo = [target, context = m_managedObjectContext] { context->deleteObject(target); };
    }
    auto nameField = alert->textFieldAtIndex(0);
    auto field = alertTextField();
    auto types = alertTypeSegmentedControl();
    target->setValueForKey(Value(nameField ? nameField->text() : std::string()), "alertName");
    target->setValueForKey(Value(field ? field->text() : std::string()), "alertValue");
    target->setValueForKey(Value(sectionToNumberTranslation(types ? types->selectedSegmentIndex() : -1)), "alertType");
    target->setValueForKey(Value(bounds.north), "alertMaxLat");
    target->setValueForKey(Value(bounds.south), "alertMinLat");
    target->setValueForKey(Value(bounds.east), "alertMaxLon");
    target->setValueForKey(Value(bounds.west), "alertMinLon");
    Ref<NSError> error;
    if (!m_managedObjectContext->save(&error)) {
        NSLog("Whoops, couldn't save: %@", error ? error->localizedDescription() : std::string());
        // Must be stored before the editor leaves: it leaves after a failed save too, and
        // viewWillDisappear then runs the undo.
        m_undoUnsaved = std::move(undo);
    }
    if (m_dismissAfterSave) {
        close();
    } else if (auto navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// Without an activity, as when the editor wasn't opened from the share sheet, it is only
// dismissed. Closing without saving also reports the activity as finished with success.
void KESTAlertCreateViewController::close()
{
    if (m_activity)
        m_activity->activityDidFinish(true);
    dismissViewControllerAnimatedCompletion(true, nullptr);
}

// An area of 180 and -180 on both axes stands for "anywhere"; isLocationSpecific tests for exactly
// these numbers, so both must change together. Otherwise the edges lie half a span from the
// centre: latitude 51 with a span of 2 gives 52 and 50.
KESTMapBounds KESTAlertCreateViewController::currentMapBounds() const
{
    auto segment = mapSegmentedControl();
    auto map = mapView();
    if (!segment || segment->selectedSegmentIndex() != 1 || !map)
        return { 180, -180, 180, -180 };
    MKCoordinateRegion region = map->region();
    return { region.center.latitude + region.span.latitudeDelta / 2,
        region.center.latitude - region.span.latitudeDelta / 2,
        region.center.longitude + region.span.longitudeDelta / 2,
        region.center.longitude - region.span.longitudeDelta / 2 };
}

// One differing edge is enough to make the alert specific to a place. Exact comparison works
// because 180 has an exact double value.
bool KESTAlertCreateViewController::isLocationSpecific(const Ref<KESTAlert>& alert)
{
    if (!alert)
        return false;
    return !(alert->alertMaxLat().doubleValue() == 180 && alert->alertMinLat().doubleValue() == -180
        && alert->alertMaxLon().doubleValue() == 180 && alert->alertMinLon().doubleValue() == -180);
}

void KESTAlertCreateViewController::setMapBoundsWithAlert(const Ref<KESTAlert>& alert)
{
    auto map = mapView();
    if (!map || !alert)
        return;
    double maxLat = alert->alertMaxLat().doubleValue(), minLat = alert->alertMinLat().doubleValue();
    double maxLon = alert->alertMaxLon().doubleValue(), minLon = alert->alertMinLon().doubleValue();
    // Turns the edges back into a centre and a span: latitudes 52 and 50 give centre 51 and span
    // 1.998, just inside the stored area.
    MKCoordinateRegion region = MKCoordinateRegionMake(
        CLLocationCoordinate2DMake(maxLat - (maxLat - minLat) / 2, maxLon - (maxLon - minLon) / 2),
        MKCoordinateSpanMake(0.999 * (maxLat - minLat), 0.999 * (maxLon - minLon)));
    map->setRegionAnimated(region, true);
    // A map may adjust a region to fit its own shape. If the latitude span isn't the one asked
    // for, the region is set once more, without a further check.
    if (map->region().span.latitudeDelta != region.span.latitudeDelta)
        map->setRegionAnimated(region, true);
}
