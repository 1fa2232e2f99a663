/*
 * Fetches the flight list of one aircraft as JSON, groups it by day and serves it as the table's
 * sections and rows. Loading the view starts the request, and its answer goes to parseJSON, which
 * builds a fresh day-to-flights dictionary, puts it in place of the old one and reloads the table.
 * The table callbacks read that dictionary through index-checked lookups, so before an answer, or
 * after a failed request, the table has no sections. A tapped row hands its record to the detail
 * screen.
 */
#include "app/view-controllers/history/KESTHistoryViewController.h"

#include "app/core/KESTHistoricFlight.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTURLEscaping.h"
#include "app/core/OrderedDictionary.h"
#include "app/view-controllers/history/KESTHistoryDetailViewController.h"
#include "app/widgets/PHProgressHUD.h"
#include "foundation/Dispatch.h"
#include "foundation/NSBundle.h"
#include "foundation/NSString.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNJSONResponseSerializer.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"

VX_REGISTER_CLASS(KESTHistoryViewController);

namespace {

// Strings pass unchanged and numbers become their text, so a field may arrive quoted or unquoted.
// Null, a missing key, a list or a dictionary gives an empty string.
std::string textOf(const Value& value)
{
    return value.isString() ? value.string() : value.isNumber() ? value.stringValue() : std::string();
}

} // namespace

Ref<KESTHistoryViewController> KESTHistoryViewController::initWithADSHEX(const std::string& adshex)
{
    auto screen = makeTableController<KESTHistoryViewController>(UITableViewStylePlain);
    screen->setTitle(NSLocalizedString("History"));
    // Must be set before the view loads, because viewDidLoad puts it into the request's address.
    screen->m_adshex = adshex;
    // The content starts below the navigation bar, as the platform's automatic insets would
    // place it.
    screen->setEdgesForExtendedLayout(UIRectEdgeNone);
    return screen;
}

void KESTHistoryViewController::viewDidLoad()
{
    KESTBaseTableViewController::viewDidLoad();
    PHProgressHUD::showHUDAddedToAnimated(view(), true);
    // Both blocks hold a strong reference because they use the screen's view without a check when
    // the answer comes.
    auto screen = self<KESTHistoryViewController>();
    auto success = [screen](const Ref<VNHTTPRequestOperation>&, const Value& answer) {
        PHProgressHUD::hideHUDForViewAnimated(screen->view(), true);
        screen->parseJSON(answer);
    };
    // Only the progress display goes away: m_flights stays nil, so the table remains empty.
    auto failure = [screen](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>&) {
        PHProgressHUD::hideHUDForViewAnimated(screen->view(), true);
    };
    auto url
        = NSURL::URLWithString(NSString::stringWithFormat("%@APPAPIv2/getHistoryForPlane.php?querytype=1&adshex=%@",
            KESTLiveDataManager::serviceBaseURL(), KESTURLEscaping::escapedValue(m_adshex)));
    if (!url) {
        // An address that is no URL fails as a failed request would, on a later turn.
        dispatch_async(dispatch_get_main_queue(), [failure] { failure(nullptr, nullptr); });
        return;
    }
    auto operation = VNHTTPRequestOperation::initWithRequest(
        DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kServiceAnswer));
    operation->setResponseSerializer(VNJSONResponseSerializer::serializer());
    // Both blocks have to be attached before start, so that either outcome finds its handler and
    // the progress display is taken down.
    operation->setCompletionBlockWithSuccessFailure(success, failure);
    operation->start();
}

// Builds the whole result aside, so a second call replaces the earlier flights instead of adding
// to them. The answer is taken item by item in its own order; nothing is sorted here.
void KESTHistoryViewController::parseJSON(const Value& answer)
{
    auto result = OrderedDictionary::dictionary();
    const Value& items = answer.objectForKey("flights");
    // The flight number of the last listed item; none when it came without one, which no
    // "flightno" repeats.
    std::optional<std::string> last = std::string();
    // A "flights" that is no list gives an empty table; items without a "flight" are skipped.
    for (const auto& item : items.isArray() ? items.elements() : std::vector<Value> {}) {
        const Value& flight = item.objectForKey("flight");
        if (!flight.isDictionary())
            continue;
        // Dropped when its flight number repeats the last listed one (or is empty while
        // nothing is listed yet).
        const Value& flightno = flight.objectForKey("flightno");
        // Only a text value is compared, so a "flightno" sent as a number is never dropped here.
        if (last && flightno.isString() && flightno.string() == *last)
            continue;
        auto record = KESTHistoricFlight::init();
        // A missing or null value leaves the record without a flight number, while a value that is
        // neither text nor number sets an empty one. The cell code treats these two cases
        // differently.
        const Value& flightNumber = flight.objectForKey("flightno_new");
        if (!flightNumber.isNilOrNull())
            record->setFltno(textOf(flightNumber));
        // The service's "flightno" is kept as the callsign, which titles the row when the flight
        // number is empty.
        record->setCallsign(textOf(flight.objectForKey("flightno")));
        record->setRoute(textOf(flight.objectForKey("route")));
        record->setTimeStamp(textOf(flight.objectForKey("timestamp")));
        record->setFlightID(textOf(flight.objectForKey("primary_key")));
        // A time stamp shorter than a date is its own day key.
        std::string day = record->timeStamp().size() >= 10 ? NSString::substringToIndex(record->timeStamp(), 10)
                                                           : record->timeStamp();
        // The day's list is read, copied, extended and stored back under the same key. Three items
        // of days A, A and B thus give A two flights and B one.
        Value existing = result->objectForKey(Value(day));
        Value list = existing.isArray() ? existing.mutableCopy() : Value::mutableArray();
        list.addObject(Value::object(record));
        result->setObjectForKey(list.copy(), Value(day));
        // Skipped items never reach this line, so the next comparison is against the last listed
        // item. It holds the value from "flightno_new": after an item listed with "AB12" there, a
        // following item whose "flightno" is "AB12" is dropped.
        last = record->hasFltno() ? std::optional<std::string>(record->fltno()) : std::nullopt;
    }
    // Assigned only once complete, so the table callbacks never see a half-filled dictionary.
    m_flights = result;
    // Without a loaded view there is nothing to refresh; the table reads m_flights when it first
    // asks for its sections.
    if (isViewLoaded())
        tableView()->reloadData();
}

// Section n is the n-th day key. No answer yet or an index out of range gives a nil Value, which
// callers detect with isArray.
Value KESTHistoryViewController::flightsInSection(int32_t section) const
{
    if (!m_flights || section < 0 || static_cast<uint32_t>(section) >= m_flights->count())
        return Value();
    return m_flights->objectForKey(m_flights->keyAtIndex(static_cast<uint32_t>(section)));
}

// The section is checked by flightsInSection and the row here, so any index pair may be passed;
// one that fits no flight gives nullptr.
Ref<KESTHistoricFlight> KESTHistoryViewController::flightAt(int32_t section, int32_t row) const
{
    Value list = flightsInSection(section);
    if (!list.isArray() || row < 0 || static_cast<size_t>(row) >= list.count())
        return nullptr;
    return list.objectAtIndex(static_cast<size_t>(row)).objectAs<KESTHistoricFlight>();
}

int32_t KESTHistoryViewController::numberOfSectionsInTableView(const Ref<UITableView>&)
{
    return m_flights ? static_cast<int32_t>(m_flights->count()) : 0;
}

int32_t KESTHistoryViewController::tableViewNumberOfRowsInSection(const Ref<UITableView>&, int32_t section)
{
    Value list = flightsInSection(section);
    return list.isArray() ? static_cast<int32_t>(list.count()) : 0;
}

// The heading is the day key itself, normally the first ten characters of the time stamp.
std::optional<std::string> KESTHistoryViewController::tableViewTitleForHeaderInSection(
    const Ref<UITableView>&, int32_t section)
{
    if (!m_flights || section < 0 || static_cast<uint32_t>(section) >= m_flights->count())
        return std::nullopt;
    return m_flights->keyAtIndex(static_cast<uint32_t>(section)).stringValue();
}

Ref<UITableViewCell> KESTHistoryViewController::tableViewCellForRowAtIndexPath(
    const Ref<UITableView>& table, const Ref<NSIndexPath>& indexPath)
{
    auto cell = table->dequeueReusableCellWithIdentifier("HistoryCell");
    // The style and the arrow are set only on creation, since a reused cell keeps them; the texts
    // are set for each record shown.
    if (!cell) {
        cell = UITableViewCell::initWithStyleReuseIdentifier(UITableViewCellStyleSubtitle, "HistoryCell");
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
    if (auto record = flightAt(indexPath->section(), indexPath->row())) {
        // The callsign stands in for an empty flight number, not for a missing one.
        cell->textLabel()->setText(
            record->hasFltno() && record->fltno().empty() ? record->callsign() : record->fltno());
        cell->detailTextLabel()->setText(record->route());
    }
    return cell;
}

void KESTHistoryViewController::tableViewDidSelectRowAtIndexPath(
    const Ref<UITableView>&, const Ref<NSIndexPath>& indexPath)
{
    auto record = flightAt(indexPath->section(), indexPath->row());
    if (!record)
        return;
    // Outside a navigation controller a tap opens nothing.
    if (auto navigation = navigationController())
        navigation->pushViewControllerAnimated(KESTHistoryDetailViewController::initWithHistoricFlight(record), true);
}
