/*
 * Downloads a list of app groups, narrows it to other apps that run on this kind of device, and
 * shows each group as a table section whose rows open a store sheet. Every appearance starts a
 * fetch; a reply replaces m_data and reloads the table, while a failure leaves m_data alone and
 * puts a line of text above the rows. The row methods read entries through app(), which turns a
 * bad index or shape into an empty value. Downloaded icons are kept by their address text, and the
 * cell class places icon, title and wrapped description to fit the row height computed by the
 * controller.
 */
#include "app/view-controllers/apps/KESTAppsViewController.h"

#include "app/core/KESTAnalyticsManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLocale.h"
#include "foundation/NSString.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/UIImageView+VNNetworking.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNJSONResponseSerializer.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIDevice.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"

#include <cmath>

VX_REGISTER_CLASS(KESTAppsViewController);
VX_REGISTER_CLASS(KESTAppsViewCell);

namespace {

constexpr const char* kCellIdentifier = "KESTAppCell";

std::string localized(const std::string& key)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "");
}

// Accepts numbers as well as strings, so a field sent in either form can be shown or compared as
// text; other kinds, a missing field included, become an empty string.
std::string textOf(const Value& value)
{
    return value.isString() ? value.stringValue() : value.isNumber() ? value.description() : std::string();
}

// Only the width limits the text, as 100000 points is far taller than a description needs. The
// line-fragment option makes the measurement wrap over several lines; without it the text would be
// measured as a single line.
CGFloat wrappedHeight(const std::string& text, const Ref<UIFont>& font, CGFloat width)
{
    return NSString_Drawing::boundingRectWithSize(text, CGSizeMake(width, 100000),
        NSStringDrawingUsesLineFragmentOrigin, Value::dictionary({ { NSFontAttributeName, Value(font) } }))
        .size.height;
}

} // namespace

Ref<KESTAppsViewController> KESTAppsViewController::initWithNibNameBundle(
    const std::string& nibName, const Ref<NSBundle>& bundle)
{
    auto controller = makeTableController<KESTAppsViewController>(UITableViewStylePlain, nibName, bundle);
    controller->setTitle(localized("Kestravon Apps"));
    return controller;
}

// Asks in the user's first preferred language, or "en" if none is set, with d as 0 on an iPad and
// 1 on other devices. A first language of "de" on a phone gives l=de&d=1.
std::string KESTAppsViewController::requestURL()
{
    auto languages = NSLocale::preferredLanguages();
    std::string language = languages.empty() ? std::string("en") : languages.front();
    long device = UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? 0 : 1;
    return NSString::stringWithFormat(
        "%@APPAPIv2/kestAppsInfo.php?l=%@&d=%ld", KESTLiveDataManager::serviceBaseURL(), language, device);
}

// Works from its arguments alone and skips entries of the wrong shape instead of failing on them.
// With "iphone", a group of an iPad-only app, this app itself and one other iPhone app comes out
// with just the last of the three.
Value KESTAppsViewController::filteredGroups(
    const Value& reply, const std::string& deviceWord, const std::string& bundleIdentifier)
{
    auto groups = Value::mutableArray();
    if (!reply.isArray())
        return groups.copy();
    for (const auto& group : reply.elements()) {
        if (!group.isDictionary() || !group["apps"].isArray())
            continue;
        auto kept = Value::mutableArray();
        for (const auto& app : group["apps"].elements()) {
            if (!app.isDictionary())
                continue;
            // Stays false when the devices list is missing or not an array, so such an app is left
            // out.
            bool runsHere = false;
            if (app["devices"].isArray()) {
                for (const auto& device : app["devices"].elements())
                    runsHere = runsHere || (device.isString() && device.stringValue() == deviceWord);
            }
            if (runsHere && textOf(app["bundleID"]) != bundleIdentifier)
                kept.addObject(app);
        }
        // A group with nothing left is dropped, or the table would show its header with no rows
        // beneath.
        if (kept.count() == 0)
            continue;
        // Copies the group so that its other fields, such as the name used for the section header,
        // survive while only "apps" is exchanged.
        auto copy = group.mutableCopy();
        copy.setObjectForKey(kept.copy(), "apps");
        groups.addObject(copy.copy());
    }
    return groups.copy();
}

void KESTAppsViewController::viewWillAppear(bool animated)
{
    KESTBaseTableViewController::viewWillAppear(animated);
    auto navigation = navigationController();
    // As the root of its navigation controller, or without one, the screen has no back button, so
    // it gets a Close button instead.
    if (!navigation || navigation->viewControllers().size() < 2) {
        // This controller owns the navigation item and through it the button's block, so a strong
        // capture would be a cycle that never frees the screen.
        Weak<KESTAppsViewController> weak = self<KESTAppsViewController>();
        navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithTitleStyleTargetAction(
            localized("Close"), UIBarButtonItemStylePlain, self<NSObject>(), [weak](const Ref<UIBarButtonItem>&) {
                if (auto screen = weak.lock())
                    screen->close();
            }));
    }
    tableView()->setBackgroundColor(UIColor::whiteColor());
    fetch();
    KESTAnalyticsManager::sharedInstance()->logEventWithNameWithCount(NSString::stringWithFormat("%@", className()), 1);
}

void KESTAppsViewController::fetch()
{
    auto url = NSURL::URLWithString(requestURL());
    if (!url)
        return;
    // The same test as in requestURL: whatever is not an iPad counts as a phone, so the request
    // and the filter agree on the device.
    bool phone = UIDevice::currentDevice()->userInterfaceIdiom() != UIUserInterfaceIdiomPad;
    auto operation = VNHTTPRequestOperation::initWithRequest(
        DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kServiceAnswer));
    operation->setResponseSerializer(VNJSONResponseSerializer::serializer());
    Weak<KESTAppsViewController> weak = self<KESTAppsViewController>();
    operation->setCompletionBlockWithSuccessFailure(
        [weak, phone](const Ref<VNHTTPRequestOperation>&, const Value& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            // Replaced before the reload below, because the table methods read m_data as soon as
            // the table asks again. A reply that is not an array leaves an empty list and so no
            // sections.
            self->m_data = filteredGroups(
                reply, phone ? "iphone" : "ipad", NSBundle::mainBundle()->bundleIdentifier().value_or(""));
            self->showFetchFailed(false);
            if (auto table = self->tableView())
                table->reloadData();
        },
        [weak](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {
            if (auto self = weak.lock())
                self->showFetchFailed(true);
        });
    // Cleared before the start so that it cannot overwrite the outcome set by a completion block.
    // A failure line already on show stays until the answer arrives.
    m_fetchFailed = false;
    operation->start();
}

void KESTAppsViewController::showFetchFailed(bool failed)
{
    // Recorded ahead of the table check, so the flag holds the outcome even when there is no table
    // to show it.
    m_fetchFailed = failed;
    auto table = tableView();
    if (!table)
        return;
    // A list that could not be fetched says so above its (empty or last) rows, rather than
    // leaving the user an empty sheet; the line goes with the next list that comes.
    if (!failed) {
        // Takes away only the line put there by this method; a different header view would be left
        // in place.
        if (table->tableHeaderView() == m_failureLine)
            table->setTableHeaderView(nullptr);
        m_failureLine = nullptr;
        return;
    }
    // A repeated failure reuses the label built for the first one.
    if (!m_failureLine) {
        constexpr CGFloat kLineHeight = 60;
        // A table takes its header's height from the view's frame, so the 60 points are set before
        // the label is handed over. The flexible width lets it follow a rotation.
        auto line = UILabel::initWithFrame(CGRectMake(0, 0, table->bounds().size.width, kLineHeight));
        line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        line->setNumberOfLines(0);
        line->setTextAlignment(NSTextAlignmentCenter);
        line->setText(localized("The list of apps could not be loaded. Please try again later."));
        m_failureLine = line;
    }
    table->setTableHeaderView(m_failureLine);
}

// Returns an empty value before the first reply, for a null path and for an index out of range.
// Callers look up fields in the result without checking it first, and textOf turns what they then
// get into empty text.
Value KESTAppsViewController::app(const Ref<NSIndexPath>& indexPath) const
{
    if (!m_data.isArray() || !indexPath || indexPath->section() < 0 || size_t(indexPath->section()) >= m_data.count())
        return {};
    const Value& apps = m_data[size_t(indexPath->section())]["apps"];
    if (!apps.isArray() || indexPath->row() < 0 || size_t(indexPath->row()) >= apps.count())
        return {};
    return apps[size_t(indexPath->row())];
}

int32_t KESTAppsViewController::numberOfSectionsInTableView(const Ref<UITableView>&)
{
    return m_data.isArray() ? int32_t(m_data.count()) : 0;
}

int32_t KESTAppsViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t section)
{
    if (!m_data.isArray() || section < 0 || size_t(section) >= m_data.count())
        return 0;
    const Value& apps = m_data[size_t(section)]["apps"];
    return apps.isArray() ? int32_t(apps.count()) : 0;
}

std::optional<std::string> KESTAppsViewController::tableViewTitleForHeaderInSection(
    const Ref<UITableView>&, int32_t section)
{
    if (!m_data.isArray() || section < 0 || size_t(section) >= m_data.count())
        return std::nullopt;
    return textOf(m_data[size_t(section)]["name"]);
}

// The description starts 35 points down in the cell, so adding 45 leaves 10 below it: text 51 high
// gives a row of 96 and ends at 86. The 14-point font must stay equal to the one the cell sets, or
// the measured and drawn heights part.
std::optional<CGFloat> KESTAppsViewController::tableViewHeightForRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    Value description = app(indexPath)["description"];
    if (!description.isString())
        return 45;
    auto orientation = interfaceOrientation();
    bool landscape
        = orientation == UIInterfaceOrientationLandscapeLeft || orientation == UIInterfaceOrientationLandscapeRight;
    return wrappedHeight(description.stringValue(), UIFont::systemFontOfSize(14), landscape ? 360 : 225) + 45;
}

Ref<UITableViewCell> KESTAppsViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    auto cell
        = std::dynamic_pointer_cast<KESTAppsViewCell>(tableView->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = KESTAppsViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, kCellIdentifier);
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    Value entry = app(indexPath);
    cell->textLabel()->setText(textOf(entry["appName"]));
    cell->detailTextLabel()->setText(textOf(entry["description"]));
    std::string icon = textOf(entry["appIcon"]);
    // A known icon is set at once, with no request. The reload after a download also ends up here.
    auto cached = m_appIcons.find(icon);
    if (cached != m_appIcons.end()) {
        cell->imageView()->setImage(cached->second);
        return cell;
    }
    auto url = NSURL::URLWithString(icon);
    if (!url) {
        // A reused cell may still hold the icon of another row, so it is cleared when this entry
        // has no usable address.
        cell->imageView()->setImage(nullptr);
        return cell;
    }
    Weak<KESTAppsViewController> weak = self<KESTAppsViewController>();
    // The download may outlast the cell, so it is held weakly; the icon is still stored if the
    // cell has gone. A failed download stores nothing, so the next request for the row tries
    // again.
    Weak<KESTAppsViewCell> weakCell = cell;
    UIImageView_VNNetworking::setImageWithURLRequestPlaceholderImageSuccessFailure(
        cell->imageView(), DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kPhoto), nullptr,
        [weak, weakCell, icon](const Ref<NSURLRequest>&, const Ref<NSHTTPURLResponse>&, const Ref<UIImage>& image) {
            auto self = weak.lock();
            if (!self)
                return;
            // Must come before the row reload below: that reload builds the cell again, and
            // finding the icon here is what keeps it from starting another download.
            self->m_appIcons[icon] = image;
            auto cell = weakCell.lock();
            if (!cell)
                return;
            cell->imageView()->setImage(image);
            auto table = self->tableView();
            // The path is null when the cell is not in the table at that moment, and then there is
            // no row to reload.
            if (auto path = table ? table->indexPathForCell(cell) : nullptr)
                table->reloadRowsAtIndexPathsWithRowAnimation({ path }, UITableViewRowAnimationNone);
        },
        nullptr);
    return cell;
}

void KESTAppsViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>& tableView, const Ref<NSIndexPath>& indexPath)
{
    tableView->deselectRowAtIndexPathAnimated(indexPath, true);
    Value entry = app(indexPath);
    KESTAnalyticsManager::sharedInstance()->logEventWithNameWithCount(textOf(entry["appName"]), 1);
    auto sheet = SKStoreProductViewController::init();
    // The store sheet does not close itself; it reports to its delegate, and
    // productViewControllerDidFinish dismisses it.
    sheet->setDelegate(this, self<NSObject>());
    sheet->loadProductWithParametersCompletionBlock(
        Value::dictionary({ { SKStoreProductParameterITunesItemIdentifier, entry["appStoreID"] } }), nullptr);
    if (auto navigation = navigationController())
        navigation->presentViewControllerAnimatedCompletion(sheet, true, nullptr);
}

// Dismisses through the same navigation controller that presented the sheet.
void KESTAppsViewController::productViewControllerDidFinish(const Ref<SKStoreProductViewController>&)
{
    if (auto navigation = navigationController())
        navigation->dismissViewControllerAnimatedCompletion(true, nullptr);
}

Ref<KESTAppsViewCell> KESTAppsViewCell::initWithStyleReuseIdentifier(
    UITableViewCellStyle style, const std::string& reuseIdentifier)
{
    auto cell = makeCell<KESTAppsViewCell>(style, reuseIdentifier);
    cell->setBackgroundColor(UIColor::whiteColor());
    cell->textLabel()->setBackgroundColor(UIColor::clearColor());
    if (auto detail = cell->detailTextLabel()) {
        detail->setFont(UIFont::systemFontOfSize(14));
        // Zero means no limit on lines, so the description can wrap to the full height the
        // controller reserved for it.
        detail->setNumberOfLines(0);
        detail->setLineBreakMode(NSLineBreakByWordWrapping);
        detail->setBackgroundColor(UIColor::clearColor());
    }
    return cell;
}

void KESTAppsViewCell::layoutSubviews()
{
    // Has to run first: the base class places the same views and would undo the frames set below,
    // and the title keeps the height it was given there.
    UITableViewCell::layoutSubviews();
    CGFloat width = bounds().size.width;
    imageView()->setFrame(CGRectMake(10, 10, 35, 35));
    // Text starts 10 points after the icon, which ends at 45, and stops 40 short of the right
    // edge: a cell 320 wide leaves 225, the portrait width used for the row height.
    textLabel()->setFrame(CGRectMake(55, 10, width - 95, textLabel()->frame().size.height));
    if (auto detail = detailTextLabel()) {
        // Measured 4 points narrower than the frame, so the text wraps at least as early in the
        // measurement as on screen and the last line is not cut off.
        CGFloat height = wrappedHeight(detail->text(), detail->font(), width - 99);
        detail->setFrame(CGRectMake(55, 35, width - 95, height));
    }
}
