/*
 * Fills and refreshes the overview table from the plane detail screen, which owns the plane,
 * images and metadata; the tab itself keeps only its timer. Rows are built on demand from whatever
 * detailVC() holds at that moment. After that, refreshes are narrow: live data reloads row 3 and
 * the route progress, metadata renews the route progress, and a one-second timer rewrites one
 * label in row 0. The timer starts in viewWillAppear and is stopped in viewWillDisappear, so those
 * two must stay paired.
 */
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"

#include "app/categories/NSDate+Extension.h"
#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTPlaneServices.h"
#include "app/view-controllers/detail/KESTDetailCellStyle.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightScheduledViewCell.h"
#include "app/view-controllers/detail/KESTGeneralOverviewViewCell.h"
#include "app/view-controllers/detail/KESTPlaneHeaderViewCell.h"
#include "app/view-controllers/detail/KESTSingleColumnViewCell.h"
#include "app/view-controllers/detail/KESTThreeColumnViewCell.h"
#include "app/view-controllers/gallery/KESTGalleryFullScreenViewController.h"
#include "app/view-controllers/gallery/KESTGalleryViewController.h"
#include "app/view-controllers/gallery/KESTNoImageWarningView.h"
#include "app/widgets/KESTRouteProgressView.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSDate.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "graphics/UIColor.h"
#include "net/NSURL.h"
#include "networking/UIImageView+VNNetworking.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINib.h"

VX_REGISTER_CLASS(KESTOverviewDetailViewController);

namespace {

// Each name serves both as the nib's name and as its reuse identifier, so it must match the string
// passed to dequeueCell for that row. Row 2 is missing from the list because routeBarCell supplies
// its cell.
const char* const kOverviewCellNibs[] = { "KESTPlaneHeaderViewCell", "KESTThreeColumnViewCell",
    "KESTGeneralOverviewViewCell", "KESTSingleColumnViewCell", "KESTFlightScheduledViewCell" };

} // namespace

// The tab bar item is installed at creation, not in viewDidLoad, so the title and icons are there
// before the tab's view is loaded.
Ref<KESTOverviewDetailViewController> KESTOverviewDetailViewController::initWithStyle(UITableViewStyle style)
{
    auto tab = makeDetailTab<KESTOverviewDetailViewController>(style);
    tab->installTabBarItem("Overview", "overviewTabInactive", "overviewTabActive");
    return tab;
}

void KESTOverviewDetailViewController::viewDidLoad()
{
    KESTDetailBaseViewController::viewDidLoad();
    for (const char* nib : kOverviewCellNibs)
        tableView()->registerNibForCellReuseIdentifier(UINib::nibWithNibNameBundle(nib, nullptr), nib);
}

void KESTOverviewDetailViewController::viewWillAppear(bool animated)
{
    KESTDetailBaseViewController::viewWillAppear(animated);
    // Reloads row 3 and the route progress, so that the tab shows the detail screen's current
    // values and not those from when it was last visible.
    liveDataDidUpdate();
    // The guard keeps a single timer running if the tab appears twice without disappearing in
    // between.
    if (!m_timestampUpdateTimer) {
        // The block holds the tab weakly, so the capture does not keep the tab alive; a tick after
        // the tab is gone does nothing.
        Weak<KESTOverviewDetailViewController> weak = self<KESTOverviewDetailViewController>();
        m_timestampUpdateTimer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
            1.0, self<KESTOverviewDetailViewController>(),
            [weak](const Ref<NSTimer>&) {
                if (auto tab = weak.lock())
                    tab->updateTimestamp();
            },
            Value(), true);
    }
    // Writes the age at once; otherwise the old text would stay until the first tick, a second
    // later.
    updateTimestamp();
    auto detail = detailVC();
    if (detail && detail->plane()) {
        const auto& plane = detail->plane();
        // A flight number "AB12" with callsign "XYZ12" gives "AB12 - XYZ12"; with an empty flight
        // number the title is the callsign alone.
        detail->setTitle(!plane->fltno().empty()
                ? NSString::stringWithFormat("%@ - %@", plane->fltno(), plane->callsign())
                : NSString::stringWithFormat("%@", plane->callsign()));
    }
}

void KESTOverviewDetailViewController::viewWillDisappear(bool animated)
{
    KESTDetailBaseViewController::viewWillDisappear(animated);
    // A repeating timer fires until it is invalidated, so dropping the reference is not enough.
    // Setting the member to null afterwards is what lets the next viewWillAppear start a new one.
    if (m_timestampUpdateTimer)
        m_timestampUpdateTimer->invalidate();
    m_timestampUpdateTimer = nullptr;
}

void KESTOverviewDetailViewController::liveDataDidUpdate()
{
    KESTDetailBaseViewController::liveDataDidUpdate();
    Weak<KESTOverviewDetailViewController> weak = self<KESTOverviewDetailViewController>();
    // The table is touched only in a later turn of the main queue. The tab may be gone by then,
    // hence the weak reference, and its view may not be loaded yet, hence the check before the
    // reload.
    dispatch_async(dispatch_get_main_queue(), [weak] {
        auto tab = weak.lock();
        if (!tab)
            return;
        if (tab->isViewLoaded())
            tab->tableView()->reloadRowsAtIndexPathsWithRowAnimation(
                { NSIndexPath::indexPathForRowInSection(3, 0) }, UITableViewRowAnimationNone);
        tab->updateProgressView();
    });
}

void KESTOverviewDetailViewController::metadataDidUpdate()
{
    KESTDetailBaseViewController::metadataDidUpdate();
    updateProgressView();
}

std::string KESTOverviewDetailViewController::timestampText() const
{
    auto detail = detailVC();
    double mtime = detail && detail->plane() ? detail->plane()->mtime() : 0;
    // The report time is on the service's clock, so its age is taken against the service's
    // present, the device's clock now less the offset the live feed measured between the two:
    // the device's clock may stand far from the service's.
    double servicePresent = NSDate::date()->timeIntervalSince1970() - KESTPlaneServices::shared()->serverTime();
    return NSString::stringWithFormat(NSLocalizedString("Last updated %@"),
        NSDate_Extension::timeAgoSinceAt(NSDate::dateWithTimeIntervalSince1970(mtime), servicePresent));
}

// Runs on each timer tick and writes straight into the visible label instead of reloading row 0,
// which would request the photo again and set up the button every second.
void KESTOverviewDetailViewController::updateTimestamp()
{
    if (!isViewLoaded())
        return;
    // The table returns no cell for a row that is scrolled out of view, so the cast gives null and
    // the tick is skipped. The row gets a fresh text when it is next built.
    auto header = std::dynamic_pointer_cast<KESTPlaneHeaderViewCell>(
        tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, 0)));
    if (header && header->updateTimestampLabel())
        header->updateTimestampLabel()->setText(timestampText());
}

// Live data, metadata and the building of row 2 all come through here, so the route progress is
// drawn the same way whichever of them arrives first.
void KESTOverviewDetailViewController::updateProgressView()
{
    showRouteProgress();
}

// Opens the plane's pictures. The button has this action only while row 0 was built with at least
// one image, but the list is read again at the press, so it reflects the detail screen's present
// state.
void KESTOverviewDetailViewController::galleryPress(const Ref<NSObject>&)
{
    auto detail = detailVC();
    if (!detail)
        return;
    const Value& images = detail->planeImages();
    Ref<UIViewController> gallery;
    // A single picture goes straight to the full-screen view at index 0, as a grid of one would
    // only add a tap; any other value goes to the grid.
    if (images.isArray() && images.count() == 1) {
        gallery = KESTGalleryFullScreenViewController::initWithImagesSelected(images, 0);
    } else {
        auto grid = KESTGalleryViewController::init();
        grid->setPlaneImages(images);
        gallery = grid;
    }
    // The navigation controller gives either gallery screen a navigation bar inside the form
    // sheet.
    auto navigation = UINavigationController::initWithRootViewController(gallery);
    navigation->setModalPresentationStyle(UIModalPresentationFormSheet);
    presentViewControllerAnimatedCompletion(navigation, true, nullptr);
}

// The heights follow the same row numbers as the cell switch below, so the two must be changed
// together.
std::optional<CGFloat> KESTOverviewDetailViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    switch (indexPath->row()) {
    case 0:
        return 135;
    case 1: {
        auto detail = detailVC();
        // The taller row makes room for the airline logo above the labels; without a logo the row
        // has the standard 63 points.
        return detail && detail->airlineImage() ? 126 : 63;
    }
    case 2:
        // The route's bar under the airports' names, and the plane's marker on it.
        return 84;
    default:
        return 63;
    }
}

// Builds and fills one row. The detail screen or its plane may be absent, so rows check for what
// they read and return the cell unfilled if it is missing: rows 0, 3 and 4 need the detail screen,
// row 5 the plane, row 1 both.
Ref<UITableViewCell> KESTOverviewDetailViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    auto detail = detailVC();
    auto plane = detail ? detail->plane() : nullptr;
    // Shades rows 2 and 4, while rows 1, 3 and 5 are white, which gives the table its alternating
    // bands.
    auto grey = KESTDetailCellStyle::shadedRowColor();
    switch (indexPath->row()) {
    case 0: {
        auto cell = dequeueCell<KESTPlaneHeaderViewCell>(table, "KESTPlaneHeaderViewCell", indexPath);
        if (!cell || !detail)
            return cell;
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        const Value& images = detail->planeImages();
        auto button = cell->galleryButton();
        // There are three cases: a filled array shows the first thumbnail and the gallery
        // controls, an empty array shows the no-image warning, and a value that is not an array
        // shows neither.
        if (images.isArray() && images.count() > 0) {
            auto url = NSURL::URLWithString(images.objectAtIndex(0).objectForKey("thumbnail").stringValue());
            if (url && cell->planeImageView())
                UIImageView_VNNetworking::setImageWithURL(cell->planeImageView(), url);
            if (button) {
                // The row is filled again whenever it is rebuilt, so the earlier registration is
                // removed first; the target and the name "galleryPress:" must be the same in both
                // calls for the removal to match.
                button->removeTargetActionForControlEvents(
                    self<NSObject>(), "galleryPress:", UIControlEventTouchUpInside);
                button->addTarget(self<KESTOverviewDetailViewController>(),
                    &KESTOverviewDetailViewController::galleryPress, "galleryPress:", UIControlEventTouchUpInside);
            }
            if (cell->galleryImageView())
                cell->galleryImageView()->setHidden(false);
            if (cell->dimmerView())
                cell->dimmerView()->setHidden(false);
            if (cell->noImageView())
                cell->noImageView()->setHidden(true);
        } else {
            // Only an actual empty array means that there are no pictures; any other value keeps
            // the warning hidden.
            if (cell->noImageView())
                cell->noImageView()->setHidden(!images.isArray());
            if (button)
                button->removeTargetActionForControlEvents(
                    self<NSObject>(), "galleryPress:", UIControlEventTouchUpInside);
            if (cell->galleryImageView())
                cell->galleryImageView()->setHidden(true);
        }
        const auto& aircraft = detail->aircraftData();
        // The label joins the first two entries, so at least two are required; with fewer, its
        // text is left as it is.
        if (aircraft.size() > 1 && cell->aircraftLabel())
            cell->aircraftLabel()->setText(NSString::stringWithFormat("%@ %@", aircraft[0], aircraft[1]));
        if (cell->updateTimestampLabel())
            cell->updateTimestampLabel()->setText(timestampText());
        return cell;
    }
    case 1: {
        auto cell = dequeueCell<KESTGeneralOverviewViewCell>(table, "KESTGeneralOverviewViewCell", indexPath);
        if (!cell || !detail || !plane)
            return cell;
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->airlineImageView()->setImage(detail->airlineImage());
        cell->flightNoHeaderLabel()->setText(NSLocalizedString("Flight No."));
        cell->flightNoValueLabel()->setText(plane->fltno());
        cell->callsignHeaderLabel()->setText(NSLocalizedString("Callsign"));
        std::string callsign = plane->callsign();
        // The placeholder tests differ: a callsign counts as missing if it contains "z.NO-"
        // anywhere, a registration only if it equals "z.NO-REG" exactly.
        cell->callsignValueLabel()->setText(
            NSString::containsString(callsign, "z.NO-") ? NSLocalizedString("N/A") : callsign);
        cell->regHeaderLabel()->setText(NSLocalizedString("Reg"));
        cell->regValueLabel()->setText(plane->reg() == "z.NO-REG" ? NSLocalizedString("N/A") : plane->reg());
        return cell;
    }
    case 2: {
        auto cell = routeBarCell(table, grey, [](const Ref<KESTRouteProgressView>& view) {
            view->setShowTerminals(true);
            view->setShowAirportNameUnderTitle(true);
        });
        // Called after the cell has been obtained and its bar configured, so that the progress is
        // applied to a row being built and not only at the next data update.
        updateProgressView();
        return cell;
    }
    case 3: {
        auto cell = dequeueCell<KESTThreeColumnViewCell>(table, "KESTThreeColumnViewCell", indexPath);
        if (!cell || !detail)
            return cell;
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->col1HeaderLabel()->setText(NSLocalizedString("Altitude"));
        cell->col1ValueLabel()->setText(detail->altitude());
        cell->col2HeaderLabel()->setText(NSLocalizedString("Speed"));
        cell->col2ValueLabel()->setText(detail->speed());
        cell->col3HeaderLabel()->setText(NSLocalizedString("Course"));
        cell->col3ValueLabel()->setText(detail->course());
        return cell;
    }
    case 4: {
        auto cell = dequeueCell<KESTFlightScheduledViewCell>(table, "KESTFlightScheduledViewCell", indexPath);
        if (!cell || !detail)
            return cell;
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setBackgroundColor(grey);
        cell->scheduledArrivalDayHeaderLabel()->setText(NSLocalizedString("Estimated"));
        cell->elapsedJourneyTimeHeaderLabel()->setText(NSLocalizedString("Scheduled"));
        auto formatter = KESTFlightDataManager::sharedInstance();
        const Value& status = detail->metadata().objectForKey("status");
        // The estimate is the second entry of "status", so the array must have at least two; that
        // also covers the read of entry 0 for the colour. Binding the result to a const reference
        // keeps the empty Value alive for the rest of the block.
        const Value& estimated = status.isArray() && status.count() > 1 ? status.objectAtIndex(1) : Value();
        if (!estimated.isNilOrNull()) {
            cell->scheduledArrivalDayValueLabel()->setTextColor(
                formatter->colorForFlightStatus(status.objectAtIndex(0)));
            // The formatter returns an empty optional when it has no time to give, and the label
            // then reads "N/A".
            cell->scheduledArrivalDayValueLabel()->setText(
                formatter->formattedHHMMTimeWithValue(estimated.stringValue()).value_or(NSLocalizedString("N/A")));
            const Value& route = detail->metadata().objectForKey("route");
            std::optional<std::string> scheduled;
            // The scheduled time is entry 13, so the route must have at least 14 entries; a route
            // of 13 leaves `scheduled` empty and the label reads "N/A".
            if (route.isArray() && route.count() >= 14)
                scheduled = formatter->formattedHHMMTimeWithValue(route.objectAtIndex(13).stringValue());
            cell->elapsedJourneyTimeValueLabel()->setText(scheduled.value_or(NSLocalizedString("N/A")));
        } else {
            // Without an estimate both columns read "N/A"; the route's scheduled time is not
            // looked up.
            cell->scheduledArrivalDayValueLabel()->setText(NSLocalizedString("N/A"));
            cell->elapsedJourneyTimeValueLabel()->setText(NSLocalizedString("N/A"));
        }
        return cell;
    }
    // With six rows in the table, only row 5 gets here. It reads the plane alone, so the detail
    // screen needs no check of its own.
    default: {
        auto cell = dequeueCell<KESTSingleColumnViewCell>(table, "KESTSingleColumnViewCell", indexPath);
        if (!cell || !plane)
            return cell;
        cell->setBackgroundColor(UIColor::whiteColor());
        cell->headerLabel()->setText(NSLocalizedString("Squawk"));
        cell->valueLabel()->setText(plane->paddedSquawk());
        return cell;
    }
    }
}
