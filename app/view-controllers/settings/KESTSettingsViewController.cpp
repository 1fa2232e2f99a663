/*
 * Drives a grouped settings table from one static list of rows. The index path finds the row, the
 * row's kind picks the cell, and its English title serves both as localization key and as the key
 * for reading the current value. A changed control calls the row's action, which writes to the
 * shared settings manager; the cell shows that value when it is next built. The help and debug
 * rows have no control and act on selection instead, by fixed section and row numbers.
 */
#include "app/view-controllers/settings/KESTSettingsViewController.h"

#include "app/application/KESTAppDelegate.h"
#include "app/categories/UILabel+DynamicSizing.h"
#include "app/core/KESTAlertManager.h"
#include "app/core/KESTAnalyticsManager.h"
#include "app/core/KESTAuthManager.h"
#include "app/core/KESTServiceEndpoints.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/common/KESTWebViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "app/view-controllers/settings/KESTLegalViewController.h"
#include "app/view-controllers/settings/KESTSettingsCells.h"
#include "app/view-controllers/settings/KESTSettingsDebugViewController.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLocale.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINib.h"

VX_REGISTER_CLASS(KESTSettingsViewController);

namespace {

std::string localizedSettingText(const std::string& key)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "");
}

using Action = void (KESTSettingsViewController::*)(const Ref<NSObject>&);

// Segmented puts the control below the title in a cell of its own class, while Unit puts it in the
// accessory view of a plain cell. Help has no control and responds to selection.
enum class Kind { Segmented, Switch, Unit, Stepper, Help };

// Which fields must be filled depends on the kind. A Switch row needs a description, because the
// cell code turns it into a string unchecked; Segmented and Unit rows need segments; every kind
// except Help needs an action with its name.
struct Row {
    Kind kind;
    const char* title;
    const char* description;
    std::vector<const char*> segments;
    Action action;
    const char* actionName;
    CGFloat height;
};

// The rows of each section, in order.
const std::vector<std::vector<Row>>& rows()
{
    using S = KESTSettingsViewController;
    // Positions matter outside this list. The section titles run parallel to it, selection tests
    // for sections 5 and 6 and for rows 0 to 3 of section 5, and the range handler reloads section
    // 4. The order of the segments matters too, since the index of the chosen one is what gets
    // stored.
    static const std::vector<std::vector<Row>> s_rows = {
        {
            { Kind::Segmented, "Map Provider", nullptr, { "Apple", "Google" }, &S::mapProviderSettingChanged,
                "mapProviderSettingChanged:", 87 },
            { Kind::Segmented, "Map Style", nullptr, { "Standard", "Satellite", "Hybrid" }, &S::mapTypeSettingChanged,
                "mapTypeSettingChanged:", 87 },
            { Kind::Switch, "Screen Sleep", "Allows the screen to turn off", {}, &S::screenSleepSettingChanged,
                "screenSleepSettingChanged:", 60 },
        },
        {
            { Kind::Segmented, "Aircraft Labels", nullptr, { "Off", "On" }, &S::showLabelsSettingChanged,
                "showLabelsSettingChanged:", 87 },
            { Kind::Segmented, "Label Data", nullptr, { "Reg", "Flight No", "Callsign", "Logo" },
                &S::labelDataSettingChanged, "labelDataSettingChanged:", 87 },
        },
        {
            { Kind::Switch, "Animate Planes", "Planes animate between updates", {}, &S::movePlanesSettingChanged,
                "movePlanesSettingChanged:", 60 },
            { Kind::Switch, "Show Scheduled Flights", "Shows non ADSB traffic", {}, &S::showFAASettingChanged,
                "showFAASettingChanged:", 60 },
            { Kind::Switch, "Show Flight Paths", "Adds path behind aircraft", {}, &S::showFlightPathsSettingChanged,
                "showFlightPathsSettingChanged:", 60 },
            { Kind::Switch, "Follow Plane", "Screen follows selected plane", {}, &S::followPlaneSettingChanged,
                "followPlaneSettingChanged:", 60 },
            { Kind::Switch, "Show Airports", "Adds airport markers to map", {}, &S::showAirportsSettingChanged,
                "showAirportsSettingChanged:", 60 },
            { Kind::Segmented, "Plane Colour", nullptr, { "Red", "Yellow", "Black", "White" },
                &S::planeColourSettingChanged, "planeColourSettingChanged:", 87 },
        },
        {
            { Kind::Unit, "Speed", nullptr, { "Kts", "MPH", "KM/H" }, &S::speedUnitSettingChanged,
                "speedUnitSettingChanged:", 44 },
            { Kind::Unit, "Altitude", nullptr, { "Feet", "Meters" }, &S::altitudeUnitSettingChanged,
                "altitudeUnitSettingChanged:", 44 },
            { Kind::Unit, "Distances", nullptr, { "Miles", "Kilometers" }, &S::distanceUnitSettingChanged,
                "distanceUnitSettingChanged:", 44 },
            { Kind::Unit, "Airport Codes", nullptr, { "ICAO", "IATA" }, &S::icaoTypeSettingChanged,
                "icaoTypeSettingChanged:", 44 },
        },
        {
            { Kind::Stepper, "AR Range", nullptr, {}, &S::arRangeSettingChanged, "arRangeSettingChanged:", 60 },
        },
        {
            { Kind::Help, "Contact Support", nullptr, {}, nullptr, nullptr, 44 },
            { Kind::Help, "Open Help", nullptr, {}, nullptr, nullptr, 44 },
            { Kind::Help, "Kestravon Account", nullptr, {}, nullptr, nullptr, 44 },
            { Kind::Help, "Legal", nullptr, {}, nullptr, nullptr, 44 },
        },
        {
            { Kind::Help, "Debugging Controls", nullptr, {}, nullptr, nullptr, 44 },
        },
    };
    return s_rows;
}

// One title per section of the row list, in the same order. The header method checks its index
// against 6, the last one here, so a new section needs a change in all three places.
const char* const s_headers[]
    = { "General Settings", "Label Settings", "Marker Settings", "Unit Settings", "AR Settings", "Help", "Debug" };

// Finds the row for an index path, or null when the path is null or out of range.
const Row* rowAt(const Ref<NSIndexPath>& indexPath)
{
    if (!indexPath)
        return nullptr;
    // A negative index turns into a huge unsigned number, so the single upper bound below rejects
    // it as well: -1 is never less than the section count.
    size_t section = size_t(indexPath->section());
    size_t row = size_t(indexPath->row());
    if (section >= rows().size() || row >= rows()[section].size())
        return nullptr;
    return &rows()[section][row];
}

// The current value of a control row.
int32_t currentValue(const std::string& title)
{
    auto settings = KESTSettingsManager::sharedInstance();
    // Keyed by the untranslated title, so a row renamed in the list must be renamed here as well
    // or its control will show 0. Booleans come back as 0 or 1, choices as the segment index.
    static const std::map<std::string, std::function<int32_t(const Ref<KESTSettingsManager>&)>> s_values = {
        { "Map Provider", [](auto& s) { return s->mapProvider(); } },
        { "Map Style", [](auto& s) { return s->mapType(); } },
        { "Screen Sleep", [](auto& s) { return int32_t(s->screenSleep()); } },
        { "Aircraft Labels", [](auto& s) { return int32_t(s->showPlaneLabels()); } },
        { "Label Data", [](auto& s) { return s->planeLabelContent(); } },
        { "Animate Planes", [](auto& s) { return int32_t(s->movePlanes()); } },
        { "Show Scheduled Flights", [](auto& s) { return s->faaData(); } },
        { "Show Flight Paths", [](auto& s) { return int32_t(s->showFlightPaths()); } },
        { "Follow Plane", [](auto& s) { return int32_t(s->followPlane()); } },
        { "Show Airports", [](auto& s) { return int32_t(s->showAirports()); } },
        { "Plane Colour", [](auto& s) { return s->planeColor(); } },
        { "Speed", [](auto& s) { return s->speedUnit(); } },
        { "Altitude", [](auto& s) { return s->altitudeUnit(); } },
        { "Distances", [](auto& s) { return s->distanceUnit(); } },
        { "Airport Codes", [](auto& s) { return s->icaoType(); } },
        { "AR Range", [](auto& s) { return s->arRange(); } },
    };
    // Help rows have no entry and get 0, which their cells do not use.
    auto it = s_values.find(title);
    return it == s_values.end() ? 0 : it->second(settings);
}

// Keeps the order of the keys, so a segment's index means the same choice in every language.
std::vector<std::string> localizedAll(const std::vector<const char*>& keys)
{
    std::vector<std::string> texts;
    for (const char* key : keys)
        texts.push_back(localizedSettingText(key));
    return texts;
}

// Stores the index of the chosen segment as a number: picking "Hybrid" under "Map Style" writes 2.
// A sender of another type is ignored and the setting stays as it was.
void writeSegment(const Ref<NSObject>& sender, const char* key)
{
    if (auto control = std::dynamic_pointer_cast<UISegmentedControl>(sender))
        KESTSettingsManager::sharedInstance()->setValueForSetting(Value(control->selectedSegmentIndex()), key);
}

// Stores a boolean, unlike the segment writer, which stores a number. A sender that is not a
// switch changes nothing.
void writeSwitch(const Ref<NSObject>& sender, const char* key)
{
    if (auto control = std::dynamic_pointer_cast<UISwitch>(sender))
        KESTSettingsManager::sharedInstance()->setValueForSetting(Value(control->isOn()), key);
}

} // namespace

// The requested style is ignored; the table is grouped whatever the caller passes.
Ref<KESTSettingsViewController> KESTSettingsViewController::initWithStyle(UITableViewStyle)
{
    auto controller = makeTableController<KESTSettingsViewController>(UITableViewStyleGrouped);
    controller->setTitle(localizedSettingText("Settings"));
    return controller;
}

void KESTSettingsViewController::viewWillAppear(bool animated)
{
    KESTBaseTableViewController::viewWillAppear(animated);
}

void KESTSettingsViewController::viewDidLoad()
{
    KESTBaseTableViewController::viewDidLoad();
    auto table = tableView();
    // Two identifiers for the same plain class keep two reuse pools. Unit rows leave a segmented
    // control in the accessory view of their cells, and help rows, drawing from the other pool, do
    // not get those cells back.
    table->registerClassForCellReuseIdentifier<UITableViewCell>("SettingsCell");
    table->registerClassForCellReuseIdentifier<UITableViewCell>("SettingsCellSTD");
    // Each name is at once the nib's name, the cell's class name and the reuse identifier used
    // when the cell is asked for.
    for (const char* name : { "KESTSettingsSwitchCell", "KESTSettingsSegmentedCell", "KESTStepperCell" })
        table->registerNibForCellReuseIdentifier(UINib::nibWithNibNameBundle(name, NSBundle::mainBundle()), name);
}

int32_t KESTSettingsViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t section)
{
    // The sign is tested before the conversion to an unsigned index; an unknown section has no
    // rows.
    return section >= 0 && size_t(section) < rows().size() ? int32_t(rows()[size_t(section)].size()) : 0;
}

std::optional<std::string> KESTSettingsViewController::tableViewTitleForHeaderInSection(
    const Ref<UITableView>&, int32_t section)
{
    if (section < 0 || section > 6)
        return std::nullopt;
    return localizedSettingText(s_headers[section]);
}

std::optional<CGFloat> KESTSettingsViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    const Row* row = rowAt(indexPath);
    // 44 is also the height of the plain rows in the list, so a path without a row measures the
    // same as one of those.
    return row ? row->height : 44;
}

// Builds the cell from the row's kind and fills in everything that differs between rows, since a
// recycled cell may come from another row of the same kind. The current value is read from the
// settings manager on each call, so reloading a row is enough to show a changed setting.
Ref<UITableViewCell> KESTSettingsViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    const Row* row = rowAt(indexPath);
    if (!row)
        return tableView->dequeueReusableCellWithIdentifierForIndexPath("SettingsCellSTD", indexPath);
    auto self = this->self<KESTSettingsViewController>();
    // Each control carries only its own row's action, also in a reused cell.
    auto wire = [&](const Ref<UIControl>& control) {
        // Removal has to come first; after the new target was added it would strip that one too.
        control->removeTargetActionForControlEvents(nullptr, "", UIControlEventValueChanged);
        control->addTarget(self, row->action, row->actionName, UIControlEventValueChanged);
    };
    int32_t value = currentValue(row->title);
    switch (row->kind) {
    case Kind::Segmented: {
        auto cell = std::dynamic_pointer_cast<KESTSettingsSegmentedCell>(
            tableView->dequeueReusableCellWithIdentifierForIndexPath("KESTSettingsSegmentedCell", indexPath));
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->titleLabel->setText(localizedSettingText(row->title));
        // The setter below overwrites the field without taking the old control out of the view. A
        // cell that still has one would end up with two controls on top of each other.
        if (cell->cellSegmentedControl)
            cell->cellSegmentedControl->removeFromSuperview();
        cell->setSegmentedControlWithItemsAndSelected(localizedAll(row->segments), value);
        wire(cell->cellSegmentedControl);
        // The segmented rows share one pool of cells, so the badge is found again by its tag: it
        // is added once for "Map Provider" and taken off when the cell serves another row.
        auto badge = cell->contentView()->viewWithTag(50);
        // Compares the untranslated title, so the test holds in every language.
        if (std::string(row->title) == "Map Provider") {
            // A disabled control ignores touches. The state needs no reset for other rows, because
            // each of them gets a new control.
            cell->cellSegmentedControl->setEnabled(false);
            if (!badge) {
                auto image = UIImage::imageNamed("backSoon");
                auto badgeView = UIImageView::initWithImage(image);
                CGRect control = cell->cellSegmentedControl->frame();
                // Without the image the badge gets an empty size instead of a null access.
                CGSize size = image ? image->size() : CGSizeMake(0, 0);
                // Places the badge over the control's top right corner, 10 points beyond it both
                // ways. With a control at x 16, y 43 and 288 wide, a 40-point-wide badge starts at
                // 16 + 288 - 40 + 10 = 274 and y 33, and ends at 314, where the control ends at
                // 304.
                badgeView->setFrame(CGRectMake(control.origin.x + control.size.width - size.width + 10,
                    control.origin.y - 10, size.width, size.height));
                badgeView->setTag(50);
                // The left margin gives way when the cell widens, so the badge stays at the right
                // edge of the control, which stretches with the cell.
                badgeView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
                cell->contentView()->addSubview(badgeView);
            }
        } else if (badge) {
            badge->removeFromSuperview();
        }
        return cell;
    }
    case Kind::Switch: {
        auto cell = std::dynamic_pointer_cast<KESTSettingsSwitchCell>(
            tableView->dequeueReusableCellWithIdentifierForIndexPath("KESTSettingsSwitchCell", indexPath));
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->titleLabel->setText(localizedSettingText(row->title));
        cell->descriptionLabel->setText(localizedSettingText(row->description));
        // Any value other than 0 shows as on, which also covers settings that are read as a
        // number, such as the one for scheduled flights.
        cell->cellSwitch->setOn(value != 0);
        wire(cell->cellSwitch);
        return cell;
    }
    case Kind::Unit: {
        auto cell = tableView->dequeueReusableCellWithIdentifierForIndexPath("SettingsCell", indexPath);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        UILabel_DynamicSizing::usePreferredFontForTextStyle(cell->textLabel(), UIFontTextStyleBody);
        cell->textLabel()->setText(localizedSettingText(row->title));
        auto control = UISegmentedControl::initWithItems(localizedAll(row->segments));
        control->setSelectedSegmentIndex(value);
        wire(control);
        // The accessory view holds a single view, so the new control replaces the one a recycled
        // cell brought along.
        cell->setAccessoryView(control);
        return cell;
    }
    case Kind::Stepper: {
        auto cell = std::dynamic_pointer_cast<KESTStepperCell>(
            tableView->dequeueReusableCellWithIdentifierForIndexPath("KESTStepperCell", indexPath));
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->titleLabel->setText(localizedSettingText(row->title));
        // The description comes from the settings manager as text for the current range, not from
        // the row, whose description is null. With no text the label is emptied, so a recycled
        // cell does not keep an old one.
        cell->descriptionLabel->setText(KESTSettingsManager::sharedInstance()->realARRangeString().value_or(""));
        cell->cellStepper->setValue(value);
        wire(cell->cellStepper);
        return cell;
    }
    case Kind::Help:
        // The other kinds have returned by now; help rows leave the switch and get the plain cell
        // with an arrow below.
        break;
    }
    auto cell = tableView->dequeueReusableCellWithIdentifierForIndexPath("SettingsCellSTD", indexPath);
    UILabel_DynamicSizing::usePreferredFontForTextStyle(cell->textLabel(), UIFontTextStyleBody);
    cell->textLabel()->setText(localizedSettingText(row->title));
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

// Acts on sections 5 and 6 only; rows elsewhere are changed through their controls. Screens that
// are pushed need a navigation controller, and without one the tap opens nothing.
void KESTSettingsViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    auto analytics = KESTAnalyticsManager::sharedInstance();
    if (indexPath->section() == 5) {
        // The cases follow the order of the help rows in the list: support mail, help page,
        // account, legal notices.
        switch (indexPath->row()) {
        case 0:
            analytics->logEventWithNameWithCount("Email Support", 1);
            emailSupport();
            break;
        case 1: {
            auto web = KESTWebViewController::initWithNibNameBundleWithURLCloseEnableDelayWithCloseButton(
                "KESTWebViewController", nullptr, NSURL::URLWithString(helpURL()), 0, false);
            analytics->logEventWithNameWithCount("View Help", 1);
            if (auto navigation = navigationController())
                navigation->pushViewControllerAnimated(web, true);
            break;
        }
        case 2:
            KESTAuthManager::sharedInstance()->presentManagerInControllerCompletionFailure(
                self<UIViewController>(), nullptr, nullptr);
            break;
        case 3:
            if (auto navigation = navigationController())
                navigation->pushViewControllerAnimated(KESTLegalViewController::init(), true);
            break;
        default:
            break;
        }
    } else if (indexPath->section() == 6) {
        if (auto navigation = navigationController())
            navigation->pushViewControllerAnimated(KESTSettingsDebugViewController::init(), true);
    }
    (void)tableView;
}

std::string KESTSettingsViewController::helpURL()
{
    // With no preferred language the help page is asked for in English, as the apps list does.
    auto languages = NSLocale::preferredLanguages();
    std::string language = languages.empty() ? std::string("en") : languages.front();
    // The path is appended without a separator, so the base address has to end in a slash. The
    // language goes in as the system gives it, for example "en-GB", not cut to "en".
    return KESTServiceEndpoints::productSiteBaseURL()
        + NSString::stringWithFormat("apphelp/faqv7.php?lang=%@", language);
}

void KESTSettingsViewController::emailSupport()
{
    // This check has to come before the composer is created, since a device without a mail account
    // cannot present one. The alert takes its place and the method ends there.
    if (!MFMailComposeViewController::canSendMail()) {
        UIAlertView::initWithTitle(localizedSettingText("Error"),
            localizedSettingText("Your device doesn't have a mail account setup"), nullptr, {},
            localizedSettingText("OK"), {})
            ->show();
        return;
    }
    auto mail = MFMailComposeViewController::init();
    // The composer does not close itself: the delegate callback dismisses it, so without this line
    // it would stay on screen after sending or cancelling.
    mail->setMailComposeDelegate(this, self<NSObject>());
    auto bundle = NSBundle::mainBundle();
    mail->setSubject(NSString::stringWithFormat(
        "Volantrix HD In App Support (%@)", bundle->objectForInfoDictionaryKey("CFBundleShortVersionString")));
    mail->setToRecipients({ KESTServiceEndpoints::supportEmail() });
    auto languages = NSLocale::preferredLanguages();
    // A missing language, like a missing device token below, goes into the text as a null value,
    // so the mail can still be written.
    Value language = languages.empty() ? Value() : Value(languages.front());
    auto token = KESTAlertManager::sharedInstance()->storedDeviceToken();
    auto device = UIDevice::currentDevice();
    // The line breaks are part of the localization key, so changing their number here loses the
    // translation unless the string tables change with it. They also leave room to write above the
    // device details.
    std::string body = localizedSettingText("Please describe your problem or question:\n\n\n\n\n\n\n\n\n\n\n\n")
        + NSString::stringWithFormat("Device: %@\niOS Version:%@\nLocale:%@/%@\nToken:%@", device->model(),
            device->systemVersion(), language, NSLocale::currentLocale()->localeIdentifier(),
            token ? Value(*token) : Value());
    // Sent as plain text, so the line breaks in the body hold without any markup.
    mail->setMessageBodyIsHTML(body, false);
    mail->setModalPresentationStyle(UIModalPresentationFormSheet);
    presentViewControllerAnimatedCompletion(mail, true, nullptr);
}

// Logs the outcome and closes the composer in every case, including a failure; the error itself is
// not looked at.
void KESTSettingsViewController::mailComposeControllerDidFinishWithResultError(
    const Ref<MFMailComposeViewController>& controller, MFMailComposeResult result, const Ref<NSError>&)
{
    switch (result) {
    case MFMailComposeResultCancelled:
        NSLog("Mail cancelled: you cancelled the operation and no email message was queued.");
        break;
    case MFMailComposeResultSaved:
        NSLog("Mail saved: you saved the email message in the drafts folder.");
        break;
    case MFMailComposeResultSent:
        NSLog("Mail send: the email message is queued in the outbox. It is ready to send.");
        break;
    case MFMailComposeResultFailed:
        NSLog("Mail failed: the email message was not saved or queued, possibly due to an error.");
        break;
    default:
        NSLog("Mail not sent.");
        break;
    }
    if (controller)
        controller->dismissViewControllerAnimatedCompletion(true, nullptr);
}

// Stores the choice and closes the settings first. The map is replaced in the completion, when
// this screen no longer covers it; that block captures nothing, so it does not depend on this
// controller still being alive.
void KESTSettingsViewController::mapProviderSettingChanged(const Ref<NSObject>& sender)
{
    writeSegment(sender, "kMapProvider");
    dismissViewControllerAnimatedCompletion(true, [] {
        auto application = UIApplication::sharedApplication();
        auto delegate = application ? dynamic_cast<KESTAppDelegate*>(application->delegate()) : nullptr;
        // Each missing link, from application to delegate to container, ends in a null container.
        // The swap is then skipped, but the notification still goes out.
        auto container = delegate
            ? std::dynamic_pointer_cast<KESTMapContainerViewController>(delegate->mapContainerVC())
            : nullptr;
        if (container) {
            // The old map controller is torn down while it is still the container's visible one,
            // before the new one takes its place.
            container->teardownVisibleMapController();
            container->setVisibleMapController(KESTAppleMapViewController::initWithNibNameBundle({}, nullptr));
        }
        NSNotificationCenter::defaultCenter()->postNotificationName(
            "com.kestravon.volantrix.livedata.updated", nullptr);
    });
}

// This handler and those down to the airport codes just store the new value under their own key.
// They reload no rows, because the touched control already shows the choice.
void KESTSettingsViewController::mapTypeSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kMapType");
}
void KESTSettingsViewController::screenSleepSettingChanged(const Ref<NSObject>& s)
{
    writeSwitch(s, "kScreenSleep");
}
// "Off" and "On" are segments here, not a switch, so 0 or 1 is stored as a number.
void KESTSettingsViewController::showLabelsSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kShowPlaneLabels");
}
// Stores 0 for registration, 1 for flight number, 2 for callsign and 3 for logo, following the
// order of the segments.
void KESTSettingsViewController::labelDataSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kPlaneLabelContent");
}
void KESTSettingsViewController::movePlanesSettingChanged(const Ref<NSObject>& s)
{
    writeSwitch(s, "kMovePlanes");
}
// Written as a boolean but read back as a number, where the cell takes anything other than 0 as
// on.
void KESTSettingsViewController::showFAASettingChanged(const Ref<NSObject>& s)
{
    writeSwitch(s, "kFAAData");
}
void KESTSettingsViewController::showFlightPathsSettingChanged(const Ref<NSObject>& s)
{
    writeSwitch(s, "kShowFlightPaths");
}
void KESTSettingsViewController::followPlaneSettingChanged(const Ref<NSObject>& s)
{
    writeSwitch(s, "kFollowPlane");
}
void KESTSettingsViewController::showAirportsSettingChanged(const Ref<NSObject>& s)
{
    writeSwitch(s, "kShowAirports");
}
// Stores the position in the row's list: 0 red, 1 yellow, 2 black, 3 white. A new colour belongs
// at the end, or stored choices change their meaning.
void KESTSettingsViewController::planeColourSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kPlaneColour");
}
void KESTSettingsViewController::speedUnitSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kSpeedUnit");
}
void KESTSettingsViewController::altitudeUnitSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kAltitudeUnit");
}
void KESTSettingsViewController::distanceUnitSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kDistanceUnit");
}
// ICAO is 0 and IATA is 1, in the order of the row's segments.
void KESTSettingsViewController::icaoTypeSettingChanged(const Ref<NSObject>& s)
{
    writeSegment(s, "kICAOType");
}

// Cuts the stepper's value to a whole number and stores it before the reload, because the rebuilt
// cell reads both the range text and the stepper position back from the settings manager.
void KESTSettingsViewController::arRangeSettingChanged(const Ref<NSObject>& sender)
{
    if (auto stepper = std::dynamic_pointer_cast<UIStepper>(sender))
        KESTSettingsManager::sharedInstance()->setValueForSetting(Value(int32_t(stepper->value())), "kARRange");
    // Section 4 is the AR section of the row list. The stepper updates itself, but the range text
    // beside it changes only when the cell is built again.
    tableView()->reloadSectionsWithRowAnimation({ 4 }, UITableViewRowAnimationFade);
}
