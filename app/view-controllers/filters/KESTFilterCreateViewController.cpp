/*
 * Edits a filter as a table whose section number is also the condition type: sections 0 to 3 hold
 * lists of conditions, 4 and 5 one range each. viewDidLoad sorts the filter's conditions into
 * m_sections, which the table callbacks read and change, and edits ask for a new match count made
 * on a scratch copy. Stored conditions are edited in place, while new ones stay drafts outside the
 * managed object context until saved. A snapshot of stored values and a list of pending deletions
 * let an unsaved exit be undone, so saving must empty the list and retake the snapshot.
 */
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"

#include "app/core/KESTURLEscaping.h"

#include "app/core/KESTFilter.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTFilterDetail.h"
#include "app/core/KESTFlightDataManager.h"
#include "app/view-controllers/filters/KESTFilterHeadingCell.h"
#include "app/widgets/KESTRangeSlider.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UINib.h"
#include "uikit/UISegmentedControl.h"
#include "uikit/UITextField.h"

VX_REGISTER_CLASS(KESTFilterCreateViewController);

namespace {

// The tags tell the two name prompts apart when their shared answer arrives in
// alertViewClickedButtonAtIndex.
constexpr int32_t kSaveTag = 100;
constexpr int32_t kRenameTag = 101;

// Takes a snapshot of one condition, keyed by condition key, which revertUnsavedEdits can compare
// as a whole and write back key by key.
Value conditionValues(const Ref<KESTFilterDetail>& detail)
{
    Value values = Value::mutableDictionary();
    for (const auto& key : KESTFilterDetail::conditionKeys())
        values.setObjectForKey(detail->valueForKey(key), Value(key));
    return values;
}

// The link to a filter is left to the callers, which attach the copy in different ways.
void copyConditionValues(const Ref<KESTFilterDetail>& from, const Ref<KESTFilterDetail>& to)
{
    for (const auto& key : KESTFilterDetail::conditionKeys())
        to->setValueForKey(from->valueForKey(key), key);
}

} // namespace

Ref<KESTFilterCreateViewController> KESTFilterCreateViewController::initWithNibNameBundle(
    const std::string& nibName, const Ref<NSBundle>& bundle)
{
    auto controller = makeController<KESTFilterCreateViewController>(
        nibName.empty() ? std::string("KESTFilterCreateViewController") : nibName, bundle);
    // The position in this list is the section number and the condition type, so reordering it
    // would put headings over the wrong conditions.
    for (const char* heading : { "Airline", "Aircraft", "Airport", "Squawk", "Altitude", "Speed" })
        controller->m_headings.push_back(NSLocalizedString(heading));
    // The same title for new and stored filters.
    controller->setTitle(NSLocalizedString("Create"));
    return controller;
}

void KESTFilterCreateViewController::viewDidLoad()
{
    KESTBaseViewController::viewDidLoad();
    if (auto table = tableView()) {
        table->setDataSource(this, weak_from_this());
        table->setTableDelegate(this, weak_from_this());
        table->registerClassForCellReuseIdentifier<KESTFilterHeadingCell>("KESTFilterHeadingCell");
        for (const char* name : { "KESTFilterDataCell", "KESTFilterAirportCell", "KESTFilterRangeSliderCell" })
            table->registerNibForCellReuseIdentifier(UINib::nibWithNibNameBundle(name, nullptr), name);
        // An empty footer stops the table from drawing separators for blank rows below the last
        // section.
        table->setTableFooterView(UIView::initWithFrame(CGRectZero));
    }
    // The button's closure holds the controller weakly, so the controller's own navigation item
    // doesn't keep it alive.
    Weak<KESTFilterCreateViewController> weak = self<KESTFilterCreateViewController>();
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::initWithTitleStyleTargetAction(NSLocalizedString(m_parentFilter ? "Save" : "Create"),
            UIBarButtonItemStyleDone, self<NSObject>(), [weak](const Ref<UIBarButtonItem>&) {
                if (auto self = weak.lock())
                    self->donePress();
            }));
    // A new filter has no stored object yet to rename or share.
    if (!m_parentFilter) {
        if (m_renameButton)
            m_renameButton->setEnabled(false);
        if (m_shareButton)
            m_shareButton->setEnabled(false);
    }
    if (m_parentFilter) {
        // Groups the stored conditions by type; a condition of type 2, for example, becomes a row
        // of section 2. Those without a type have no section to go in and are passed over.
        for (const auto& detail : m_parentFilter->childFilter()) {
            Value type = detail->filterDetailType();
            if (type.isNil())
                continue;
            m_sections[type.intValue()].push_back(detail);
        }
    }
    // Range sections always show one row, so each needs a condition behind it. Where the filter
    // has none, a draft with limits 0 and 1 is added; a stored one is kept as it is.
    auto ensureRange = [&](int32_t type, const char* title, const char* data) {
        if (m_sections.count(type))
            return;
        auto draft = filterDetailTemplateObject();
        if (!draft)
            return;
        draft->setFilterDetailType(Value(type));
        draft->setFilterLowerLimit(Value(0.0f));
        draft->setFilterUpperLimit(Value(1.0f));
        draft->setFilterTitle(Value(title));
        draft->setFilterDetail(Value(data));
        m_sections[type].push_back(draft);
    };
    ensureRange(4, "ALTITUDETITLE", "ALTITUDEDATA");
    ensureRange(5, "SPEEDTITLE", "SPEEDDATA");
    // The snapshot has to be taken after the sections are filled and before the user can edit
    // anything.
    rememberStoredState();
    updateLabel();
}

void KESTFilterCreateViewController::viewWillAppear(bool animated)
{
    KESTBaseViewController::viewWillAppear(animated);
    // Colour components run from 0 to 1, so a byte value such as 246 becomes about 0.965.
    if (auto table = tableView())
        table->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(246 / 255.0f, 245 / 255.0f, 241 / 255.0f, 1));
}

// Leaving the screen by any route drops unsaved edits, because stored conditions are changed in
// place and would otherwise keep the new values.
void KESTFilterCreateViewController::viewWillDisappear(bool animated)
{
    KESTBaseViewController::viewWillDisappear(animated);
    // After a save nothing is pending and this changes nothing.
    revertUnsavedEdits();
}

// Replaces the snapshot with the present values of the stored conditions. Drafts have no context
// and are left out: there is no stored state to return them to.
void KESTFilterCreateViewController::rememberStoredState()
{
    m_storedState.clear();
    for (const auto& [type, details] : m_sections) {
        for (const auto& detail : details) {
            if (detail->managedObjectContext())
                m_storedState.emplace_back(detail, conditionValues(detail));
        }
    }
    // Conditions waiting for deletion have already left m_sections, so they are added from their
    // own list.
    for (const auto& [detail, filter] : m_pendingDeletions)
        m_storedState.emplace_back(detail, conditionValues(detail));
}

// Marks the removed conditions for deletion in the context and empties the list, after which they
// can no longer be reattached. The store itself changes only at the next save, so callers follow
// this with saveMainContext.
void KESTFilterCreateViewController::applyPendingDeletions()
{
    if (m_managedObjectContext) {
        for (const auto& [detail, filter] : m_pendingDeletions)
            m_managedObjectContext->deleteObject(detail);
    }
    m_pendingDeletions.clear();
}

// Undoes edits in two steps: detached conditions go back to the filter noted when they were
// removed, then stored values that differ from the snapshot are restored. The filter cache is
// rebuilt only if one of these steps had work to do.
void KESTFilterCreateViewController::revertUnsavedEdits()
{
    bool changed = !m_pendingDeletions.empty();
    for (const auto& [detail, filter] : m_pendingDeletions) {
        if (!detail->isDeleted() && filter)
            detail->setParentFilter(filter);
    }
    for (const auto& [detail, values] : m_storedState) {
        if (detail->isDeleted())
            continue;
        // Writing only on a difference avoids marking untouched objects as changed and leaves the
        // flag false after a save.
        if (conditionValues(detail) == values)
            continue;
        for (const auto& key : KESTFilterDetail::conditionKeys())
            detail->setValueForKey(values[key], key);
        changed = true;
    }
    m_pendingDeletions.clear();
    if (changed)
        KESTFilterDataManager::sharedInstance()->recacheFilters();
}

// Returns whether the save went through; having no context counts as failure.
bool KESTFilterCreateViewController::saveMainContext()
{
    if (!m_managedObjectContext)
        return false;
    Ref<NSError> error;
    return m_managedObjectContext->save(&error);
}

// Makes a draft. The context serves only to look up the entity, and the object is inserted into
// none, so a null managedObjectContext marks a draft in the rest of this class. Returns null
// without a context or entity.
Ref<KESTFilterDetail> KESTFilterCreateViewController::filterDetailTemplateObject() const
{
    if (!m_managedObjectContext)
        return nullptr;
    auto entity = NSEntityDescription::entityForNameInManagedObjectContext("KESTFilterDetail", m_managedObjectContext);
    if (!entity)
        return nullptr;
    return std::dynamic_pointer_cast<KESTFilterDetail>(
        NSManagedObject::initWithEntityInsertIntoManagedObjectContext(entity, nullptr));
}

// The same for a whole filter; updateLabel uses it as scratch, so counting matches adds nothing to
// the store.
Ref<KESTFilter> KESTFilterCreateViewController::filterTemplateObject() const
{
    if (!m_managedObjectContext)
        return nullptr;
    auto entity = NSEntityDescription::entityForNameInManagedObjectContext("KESTFilter", m_managedObjectContext);
    if (!entity)
        return nullptr;
    return std::dynamic_pointer_cast<KESTFilter>(
        NSManagedObject::initWithEntityInsertIntoManagedObjectContext(entity, nullptr));
}

// Copies one condition for the scratch filter. With a null parent the copy is returned unattached;
// with a null draft, or when no copy can be made, the result is null.
Ref<KESTFilterDetail> KESTFilterCreateViewController::mockFilterDetailObjectWithDraftAndParent(
    const Ref<KESTFilterDetail>& draft, const Ref<KESTFilter>& parent) const
{
    auto copy = filterDetailTemplateObject();
    if (!copy || !draft)
        return nullptr;
    copyConditionValues(draft, copy);
    if (parent)
        parent->addChildFilterObject(copy);
    return copy;
}

// Builds a temporary active filter from the conditions on screen, drafts included, and has its
// matches counted. Without a context there is nothing to build it from and the label keeps its
// text.
void KESTFilterCreateViewController::updateLabel()
{
    auto filter = filterTemplateObject();
    if (!filter)
        return;
    filter->setFilterActive(Value(true));
    filter->setFilterName(Value("MOCK"));
    // Copies are attached rather than the conditions themselves, which stay with their own filter.
    for (const auto& [type, details] : m_sections) {
        for (const auto& detail : details)
            mockFilterDetailObjectWithDraftAndParent(detail, filter);
    }
    Weak<KESTFilterCreateViewController> weak = self<KESTFilterCreateViewController>();
    // Counts run side by side in the background and may come back in any order: only the one
    // for the latest edit is shown.
    uint64_t count = ++m_countsAsked;
    KESTFilterDataManager::sharedInstance()->calculateNumberOfPlanesWithCallback(
        filter, [weak, count](int32_t matches) {
            // If counts 7 and 8 are both running and 7 comes back last, m_countsAsked is 8 and the
            // result of 7 is dropped. A controller that has gone by then is skipped as well.
            auto self = weak.lock();
            if (!self || self->m_countsAsked != count)
                return;
            if (auto label = self->matchesLabel())
                label->setText(NSString::stringWithFormat(NSLocalizedString("%i matches"), matches));
        });
    // The count has taken the filter's text already. The scratch filter and its copies are
    // outside any context, where a filter and its conditions hold each other: unlink them so
    // they go when this method returns.
    for (const auto& copy : filter->childFilter())
        copy->setParentFilter(nullptr);
}

// Called back by the airport and slider cells, which get this controller as delegate.
void KESTFilterCreateViewController::updateUI()
{
    updateLabel();
}

// Plain text rows get no delegate when their cells are set up, so their new text is counted here,
// once typing ends.
void KESTFilterCreateViewController::keyboardWasHidden(const Ref<NSNotification>&)
{
    updateLabel();
}

// Both kinds of button call the same handler, which goes by the row tapped: a heading row adds, a
// row below it deletes. If the image can't be loaded, the frame falls back to 24 by 24.
Ref<UIButton> KESTFilterCreateViewController::makeDetailDisclosureButtonWithDelete(bool withDelete)
{
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    auto image = UIImage::imageNamed(withDelete ? "deleteButton" : "plusButton");
    CGSize size = image ? image->size() : CGSizeMake(24, 24);
    button->setFrame(CGRectMake(0, 0, size.width, size.height));
    button->setBackgroundImageForState(image, UIControlStateNormal);
    button->setBackgroundColor(UIColor::clearColor());
    button->setTag(withDelete ? 1 : 0);
    button->addTarget(self<KESTFilterCreateViewController>(), &KESTFilterCreateViewController::accessoryButtonTapped,
        "accessoryButtonTapped:withEvent:", UIControlEventTouchUpInside);
    return button;
}

void KESTFilterCreateViewController::accessoryButtonTapped(const Ref<NSObject>& sender)
{
    auto button = std::dynamic_pointer_cast<UIView>(sender);
    auto table = tableView();
    if (!button || !table)
        return;
    // The row is looked up at tap time from the button's centre, in table coordinates, because
    // inserting and deleting rows shifts the others. For a 24 by 24 button the point converted is
    // (12, 12).
    CGRect bounds = button->bounds();
    auto indexPath = table->indexPathForRowAtPoint(
        button->convertPointToView(CGPointMake(bounds.size.width / 2, bounds.size.height / 2), table));
    if (indexPath)
        tableViewAccessoryButtonTappedForRowWithIndexPath(table, indexPath);
}

// Sections 0 to 3 have a heading row plus one row per condition, so two conditions give three
// rows. The range sections have a single row and no heading.
int32_t KESTFilterCreateViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t section)
{
    if (section >= 4)
        return 1;
    auto found = m_sections.find(section);
    return 1 + (found == m_sections.end() ? 0 : static_cast<int32_t>(found->second.size()));
}

std::optional<CGFloat> KESTFilterCreateViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    // Airport conditions and ranges carry a control besides their text and get double height; the
    // airport heading stays at 44.
    if (indexPath->section() >= 4 || (indexPath->section() == 2 && indexPath->row() > 0))
        return 88;
    return 44;
}

Ref<UITableViewCell> KESTFilterCreateViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    int32_t section = indexPath->section();
    int32_t row = indexPath->row();
    // The clamp keeps the index within the six headings.
    const std::string& heading = m_headings[std::clamp(section, 0, 5)];
    if (section >= 4) {
        auto cell = std::dynamic_pointer_cast<KESTFilterRangeSliderCell>(
            tableView->dequeueReusableCellWithIdentifierForIndexPath("KESTFilterRangeSliderCell", indexPath));
        if (!cell)
            return UITableViewCell::initWithStyleReuseIdentifier(
                UITableViewCellStyleDefault, "KESTFilterRangeSliderCell");
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        if (auto title = cell->cellTitle())
            title->setText(heading);
        // The slider's span is shown in the user's units: 60000 feet and 600 knots are converted
        // before they become the upper end.
        auto units = KESTFlightDataManager::sharedInstance();
        if (section == 4)
            cell->setCellRangesWithMinAndMaxAndUnit(
                0, float(units->convertedAltitudeWithFeet(60000)), units->formattedAltitudeUnit());
        else
            cell->setCellRangesWithMinAndMaxAndUnit(
                0, float(units->convertedSpeedWithKnots(600)), units->formattedSpeedUnit());
        auto& details = m_sections[section];
        // A cell that already has a condition attached is left alone, so its slider is set from
        // the limits once and not on every pass.
        if (!cell->attachedFilter() && !details.empty()) {
            auto detail = details[0];
            cell->setAttachedFilter(detail);
            cell->slider()->setMin(detail->filterLowerLimit().floatValue());
            cell->slider()->setMax(detail->filterUpperLimit().floatValue());
            cell->setDelegate(this, weak_from_this());
            cell->updateCellLabel();
        }
        return cell;
    }
    if (row == 0) {
        auto cell = tableView->dequeueReusableCellWithIdentifierForIndexPath("KESTFilterHeadingCell", indexPath);
        if (!cell)
            cell = KESTFilterHeadingCell::initWithStyleReuseIdentifier(
                UITableViewCellStyleDefault, "KESTFilterHeadingCell");
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->textLabel()->setText(heading);
        cell->setAccessoryView(makeDetailDisclosureButtonWithDelete(false));
        return cell;
    }
    auto& details = m_sections[section];
    // Row 0 is the heading, so row 3 shows details[2]. A row past the end of the list gets a blank
    // cell instead of an invalid read.
    if (row - 1 >= static_cast<int32_t>(details.size()))
        return UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, "");
    auto detail = details[row - 1];
    const char* identifier = section == 2 ? "KESTFilterAirportCell" : "KESTFilterDataCell";
    auto cell = std::dynamic_pointer_cast<KESTFilterDataCell>(
        tableView->dequeueReusableCellWithIdentifierForIndexPath(identifier, indexPath));
    if (!cell)
        return UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setAttachedFilter(detail);
    if (auto field = cell->textInput()) {
        // A new draft has no title yet; the empty string also clears text left in a reused cell.
        Value title = detail->filterTitle();
        field->setText(title.isString() ? title.stringValue() : std::string());
        // Section 3 is "Squawk", whose codes consist of digits.
        field->setKeyboardType(section == 3 ? UIKeyboardTypeNumberPad : UIKeyboardTypeDefault);
    }
    if (auto airport = std::dynamic_pointer_cast<KESTFilterAirportCell>(cell)) {
        if (auto segment = airport->airportSegment())
            segment->setSelectedSegmentIndex(detail->filterAirportType().intValue());
        airport->setDelegate(this, weak_from_this());
    }
    cell->setAccessoryView(makeDetailDisclosureButtonWithDelete(true));
    return cell;
}

// Tapping anywhere on a heading row does the same as its plus button.
void KESTFilterCreateViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    if (indexPath->section() < 4 && indexPath->row() == 0)
        tableViewAccessoryButtonTappedForRowWithIndexPath(tableView, indexPath);
}

// Adds a draft from a heading row or removes the condition of any other row. In both cases
// m_sections changes before the table is told, because the table then asks for the row count and
// expects it to match the rows inserted or deleted.
void KESTFilterCreateViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    int32_t section = indexPath->section();
    if (section >= 4)
        return;
    auto& details = m_sections[section];
    int32_t count = static_cast<int32_t>(details.size());
    if (indexPath->row() == 0) {
        auto draft = filterDetailTemplateObject();
        if (!draft)
            return;
        draft->setFilterDetailType(Value(section));
        details.push_back(draft);
        // The count was taken before the draft went in. With two conditions in rows 1 and 2, it is
        // 2 and the new row is 3, just after them.
        auto newRow = NSIndexPath::indexPathForRowInSection(count + 1, section);
        tableView->insertRowsAtIndexPathsWithRowAnimation({ newRow }, UITableViewRowAnimationAutomatic);
        if (auto cell = std::dynamic_pointer_cast<KESTFilterDataCell>(tableView->cellForRowAtIndexPath(newRow))) {
            cell->setAttachedFilter(draft);
            if (auto field = cell->textInput())
                field->becomeFirstResponder();
        }
        tableView->scrollToRowAtIndexPathAtScrollPositionAnimated(newRow, UITableViewScrollPositionMiddle, true);
    } else {
        int32_t index = indexPath->row() - 1;
        if (index >= count)
            return;
        // Editing ends while the condition is still in the list, before its row goes.
        if (auto cell = std::dynamic_pointer_cast<KESTFilterDataCell>(tableView->cellForRowAtIndexPath(indexPath))) {
            if (auto field = cell->textInput())
                field->resignFirstResponder();
        }
        // This copy of the reference keeps the condition alive after it is erased from the list.
        auto detail = details[index];
        details.erase(details.begin() + index);
        deleteWithObject(detail);
        tableView->beginUpdates();
        tableView->deleteRowsAtIndexPathsWithRowAnimation({ indexPath }, UITableViewRowAnimationAutomatic);
        tableView->endUpdates();
    }
    updateLabel();
}

void KESTFilterCreateViewController::deleteWithObject(const Ref<KESTFilterDetail>& detail)
{
    // A draft simply goes. A stored condition is detached from its filter at once, so the map
    // stops applying it; it leaves the store when the filter is saved (or renamed), and leaving
    // the editor unsaved attaches it again.
    if (detail && detail->managedObjectContext() && detail->managedObjectContext() == m_managedObjectContext) {
        // The parent is noted before the next line clears it, as revertUnsavedEdits needs it to
        // reattach the condition.
        m_pendingDeletions.emplace_back(detail, detail->parentFilter());
        detail->setParentFilter(nullptr);
    }
    KESTFilterDataManager::sharedInstance()->recacheFilters();
}

// Text editing is ended first, so that its end-of-editing handling runs before conditions are
// stored. A filter that exists is saved and the screen closed; a new one needs a name first, and
// the work goes on in alertViewClickedButtonAtIndex.
void KESTFilterCreateViewController::donePress()
{
    if (auto root = view())
        root->endEditing(true);
    if (m_parentFilter) {
        addFiltersWithParent(m_parentFilter);
        if (auto navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        return;
    }
    showNamePrompt("Save", "", kSaveTag);
}

void KESTFilterCreateViewController::renamePress(const Ref<NSObject>&)
{
    if (!m_parentFilter)
        return;
    Value name = m_parentFilter->filterName();
    showNamePrompt(NSLocalizedString("Rename"), name.isString() ? name.stringValue() : std::string(), kRenameTag);
}

// Only shows the prompt and returns; the tag carries what the name is for until the answer comes.
void KESTFilterCreateViewController::showNamePrompt(const std::string& title, const std::string& name, int32_t tag)
{
    auto alert = UIAlertView::initWithTitle(
        title, "Please set a name for this filter", this, weak_from_this(), "Cancel", { "OK" });
    alert->setAlertViewStyle(UIAlertViewStylePlainTextInput);
    if (auto field = alert->textFieldAtIndex(0)) {
        field->setAutocapitalizationType(UITextAutocapitalizationTypeSentences);
        field->setText(name);
    }
    alert->setTag(tag);
    alert->show();
}

void KESTFilterCreateViewController::alertViewClickedButtonAtIndex(const Ref<UIAlertView>& alert, int32_t index)
{
    // Button 0 is "Cancel" and 1 is "OK", so cancelling leaves everything as it was.
    if (index != 1 || !m_managedObjectContext)
        return;
    auto field = alert->textFieldAtIndex(0);
    std::string name = field ? field->text() : std::string();
    if (alert->tag() == kSaveTag) {
        // The filter is created only once a name is confirmed, so cancelling the prompt leaves no
        // empty filter behind.
        if (!m_parentFilter) {
            m_parentFilter = std::dynamic_pointer_cast<KESTFilter>(
                NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext(
                    "KESTFilter", m_managedObjectContext));
            if (!m_parentFilter)
                return;
            m_parentFilter->setFilterActive(Value(true));
        }
        m_parentFilter->setFilterName(Value(name));
        // The named filter is saved before its conditions are added, each of which triggers a save
        // of its own.
        saveMainContext();
        addFiltersWithParent(m_parentFilter);
        KESTFilterDataManager::sharedInstance()->recacheFilters();
        if (auto navigation = navigationController())
            navigation->popViewControllerAnimated(true);
        return;
    }
    // This is the rename prompt, which renamePress shows only when m_parentFilter is set.
    m_parentFilter->setFilterName(Value(name));
    // Renaming stores the edits made so far; drafts stay drafts.
    applyPendingDeletions();
    saveMainContext();
    // With a new snapshot, leaving the editor after a rename doesn't take back the edits just
    // stored.
    rememberStoredState();
    KESTFilterDataManager::sharedInstance()->recacheFilters();
}

// Stores everything on screen: deletions and changes to stored conditions go in with the first
// save, then each draft is turned into a stored condition.
void KESTFilterCreateViewController::addFiltersWithParent(const Ref<KESTFilter>& filter)
{
    applyPendingDeletions();
    saveMainContext();
    for (const auto& [type, details] : m_sections) {
        for (const auto& detail : details)
            filterDetailObjectWithDraftAndParent(detail, filter);
    }
    // The caller closes the screen next, and viewWillDisappear must then find nothing that differs
    // from the snapshot.
    rememberStoredState();
    KESTFilterDataManager::sharedInstance()->recacheFilters();
}

// Turns a draft into a stored condition of the given filter. True means there was nothing to do or
// the save succeeded; false means the insert or the save failed.
bool KESTFilterCreateViewController::filterDetailObjectWithDraftAndParent(
    const Ref<KESTFilterDetail>& draft, const Ref<KESTFilter>& parent)
{
    // A row added but never given a title is skipped, which doesn't count as an error.
    if (!draft || !draft->filterTitle().isString())
        return true;
    // The title stands in for a missing detail: a draft titled "BAW" gets "BAW" as its detail too.
    if (!draft->filterDetail().isString())
        draft->setFilterDetail(draft->filterTitle());
    // A stored condition was saved with the context.
    if (draft->managedObjectContext() == m_managedObjectContext)
        return true;
    // The draft itself stays outside the context; a new object inserted there takes over its
    // values.
    auto stored = std::dynamic_pointer_cast<KESTFilterDetail>(
        NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext(
            "KESTFilterDetail", m_managedObjectContext));
    if (!stored)
        return false;
    copyConditionValues(draft, stored);
    stored->setParentFilter(parent);
    bool saved = saveMainContext();
    KESTFilterDataManager::sharedInstance()->recacheFilters();
    return saved;
}

void KESTFilterCreateViewController::sharePress(const Ref<NSObject>&)
{
    // Only a filter with an object behind it can be shared. Drafts get no link to it before
    // saving, so they are not among its conditions here.
    if (!m_parentFilter)
        return;
    // Base64's "+", "/" and "=" are escaped, so that the link handler reads the payload back
    // whole (its padding included).
    std::string link = NSString::stringWithFormat(
        "vxvolantrix://?addfilter=%@", KESTURLEscaping::escapedValue(m_parentFilter->serializedObject()));
    std::vector<Value> items { Value("Check out this filter I created in Volantrix") };
    // The text is shared even when the link can't be turned into a URL.
    if (auto url = NSURL::URLWithString(link))
        items.push_back(Value(url));
    auto sheet = UIActivityViewController::initWithActivityItemsApplicationActivities(items, {});
    sheet->setExcludedActivityTypes({ UIActivityTypePostToWeibo, UIActivityTypeAssignToContact, UIActivityTypePrint,
        UIActivityTypeCopyToPasteboard });
    presentViewControllerAnimatedCompletion(sheet, true, nullptr);
}
