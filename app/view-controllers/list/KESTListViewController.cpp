#include "app/view-controllers/list/KESTListViewController.h"

#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewController.h"
#include "foundation/NSBundle.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridTextField.h"
#include "grid/datagrid/LDataGridCellStyle.h"
#include "grid/datagrid/LDataGridColumn.h"
#include "grid/datagrid/LDataGridCoord.h"
#include "grid/datagrid/LDataGridRow.h"
#include "grid/datagrid/LDataGridSelector.h"
#include "grid/datagrid/LDataGridTextCell.h"
#include "grid/datagrid/LatticeDataGrid.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITextField.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>

VX_REGISTER_CREATABLE_CLASS(KESTListViewController);

namespace {

using Field = KESTListViewController::Field;

// The registration the feed gives a plane that has none.
constexpr const char* kListNoRegistration = "z.NO-REG";

struct ColumnSpec {
    const char* title;
    std::optional<float> width;
    bool sortable;
};

// The columns in display order, indexed by Field. A cell's text stands 22 points in from either
// side of its column; the longitude's widest text, "-1dd.ddd" west of 100 W, needs 130 points
// where the latitude's "-dd.ddd" fits 110, and the widest registrations, a four-letter
// nationality mark and three letters ("RDPL-WWW"), 150.
constexpr ColumnSpec kColumns[KESTListViewController::kFieldCount] = {
    { "ADSHEX", 150, true },
    { "Reg", 150, true },
    { "Callsign", std::nullopt, true },
    { "Lat", 110, false },
    { "Lon", 130, false },
    { "Altitude", 140, true },
    { "Heading", 150, false },
    { "Speed", 130, false },
    { "Type", 120, false },
    { "Route", 210, false },
    { "Squawk", std::nullopt, true },
    { "Flight No", std::nullopt, true },
};

std::string localized(const std::string& key)
{
    return NSBundle::mainBundle()->localizedStringForKey(key, "", "");
}

// The values a column sorts by, one a plane, read from the planes on the main thread: a sort
// reads only these, so it runs on the sort queue while the planes stay the list's.
struct SortKeys {
    bool byNumber = false;
    std::vector<double> numbers;
    std::vector<std::string> texts;
};

SortKeys sortKeysOf(const std::vector<Ref<KESTPlane>>& planes, Field field)
{
    SortKeys keys;
    keys.byNumber = KESTListViewController::sortsByNumber(field);
    if (keys.byNumber) {
        keys.numbers.reserve(planes.size());
        for (const auto& plane : planes)
            keys.numbers.push_back(KESTListViewController::sortNumber(plane, field));
    } else {
        keys.texts.reserve(planes.size());
        for (const auto& plane : planes)
            keys.texts.push_back(KESTListViewController::sortText(plane, field));
    }
    return keys;
}

// The planes' places in the order of `before` over their records; equal keys keep the planes'
// order whichever the direction. The sort moves small records (a number, or a text's first eight
// bytes, with the plane's place) rather than indexes into the keys, so a comparison rarely reads
// past the two records it holds (bench/AircraftListBench.cpp times it beside the plain way, at
// 20,000 and 100,040 planes).
template <typename Record, typename Before>
std::vector<uint32_t> orderOfRecords(std::vector<Record> records, bool ascending, Before before)
{
    if (ascending)
        std::stable_sort(records.begin(), records.end(), before);
    else
        std::stable_sort(
            records.begin(), records.end(), [&](const Record& a, const Record& b) { return before(b, a); });
    std::vector<uint32_t> order;
    order.reserve(records.size());
    for (const auto& record : records)
        order.push_back(record.index);
    return order;
}

struct NumberRecord {
    double key;
    uint32_t index;
};

// Numbers in their order, NaN above every number (and equal to another NaN), so the order is
// total whatever the values.
bool numberBefore(const NumberRecord& a, const NumberRecord& b)
{
    if (std::isnan(a.key))
        return false;
    return std::isnan(b.key) || a.key < b.key;
}

struct TextRecord {
    uint64_t prefix; // the text's first eight bytes, the first the most significant, zeros after its end
    uint32_t index;
};

uint64_t prefixOf(const std::string& text)
{
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return prefix;
}

// The planes' places in the order of their keys: numbers by value, texts in the order of their
// bytes (as std::string compares them; two records whose first eight bytes differ are told apart
// by those, the whole texts only where they are the same). Reads only the keys: any thread.
std::vector<uint32_t> orderOf(const SortKeys& keys, bool ascending)
{
    if (keys.byNumber) {
        std::vector<NumberRecord> records;
        records.reserve(keys.numbers.size());
        for (uint32_t i = 0; i < keys.numbers.size(); ++i)
            records.push_back({ keys.numbers[i], i });
        return orderOfRecords(std::move(records), ascending, numberBefore);
    }
    const auto& texts = keys.texts;
    std::vector<TextRecord> records;
    records.reserve(texts.size());
    for (uint32_t i = 0; i < texts.size(); ++i)
        records.push_back({ prefixOf(texts[i]), i });
    return orderOfRecords(std::move(records), ascending, [&texts](const TextRecord& a, const TextRecord& b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        return texts[a.index] < texts[b.index];
    });
}

std::vector<Ref<KESTPlane>> inOrder(const std::vector<Ref<KESTPlane>>& planes, const std::vector<uint32_t>& order)
{
    std::vector<Ref<KESTPlane>> sorted;
    sorted.reserve(order.size());
    for (uint32_t index : order)
        sorted.push_back(planes[index]);
    return sorted;
}

bool within(double value, double low, double high)
{
    return value >= low && value <= high;
}

} // namespace

bool KESTListViewController::sortsByNumber(Field field)
{
    switch (field) {
    case Field::Lat:
    case Field::Lon:
    case Field::Altitude:
    case Field::Heading:
    case Field::Speed:
        return true;
    default:
        return false;
    }
}

double KESTListViewController::sortNumber(const Ref<KESTPlane>& plane, Field field)
{
    switch (field) {
    case Field::Lat:
        return plane->lat();
    case Field::Lon:
        return plane->lon();
    case Field::Altitude:
        return plane->altitude();
    case Field::Heading:
        return plane->heading();
    case Field::Speed:
        return plane->speed();
    default:
        return 0;
    }
}

std::string KESTListViewController::sortText(const Ref<KESTPlane>& plane, Field field)
{
    switch (field) {
    case Field::Adshex:
        return plane->adshex();
    case Field::Reg:
        return plane->reg();
    case Field::Callsign:
        return plane->callsign();
    case Field::Type:
        return plane->type();
    case Field::Route:
        return plane->route();
    case Field::Squawk:
        return plane->squawk();
    case Field::Fltno:
        return plane->fltno();
    default:
        return {};
    }
}

Ref<KESTListViewController> KESTListViewController::initWithNibNameBundle(
    const std::string& nibName, const Ref<NSBundle>& bundle)
{
    auto controller = makeController<KESTListViewController>(nibName, bundle);
    controller->setTitle(localized("Plane List"));
    controller->m_boundsArray = KESTMapController::sharedInstance()->currentMapBounds(0);
    for (size_t i = 0; i < kFieldCount; ++i)
        controller->m_localizedTitles[i] = localized(kColumns[i].title);
    return controller;
}

void KESTListViewController::viewDidLoad()
{
    KESTBaseCustomViewController::viewDidLoad();
    loadGlobalData();

    m_gridView = LatticeDataGrid::initWithFrame(view()->bounds());
    m_gridView->setDataSource(self<KESTListViewController>());
    m_gridView->setDelegate(self<KESTListViewController>());

    if (auto header = m_gridView->defaultCellStyleForHeaderRow()) {
        header->setBackgroundColor(UIColor::darkGrayColor());
        header->setTextColor(UIColor::whiteColor());
        header->setFont(UIFont::preferredFontForTextStyle(UIFontTextStyleHeadline));
        header->setTextAlignment(NSTextAlignmentLeft);
    }
    if (auto rows = m_gridView->defaultCellStyleForRows()) {
        rows->setTextAlignment(NSTextAlignmentLeft);
        rows->setFont(UIFont::preferredFontForTextStyle(UIFontTextStyleBody));
        rows->setTextColor(UIColor::darkGrayColor());
    }

    m_gridView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth
        | UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight
        | UIViewAutoresizingFlexibleBottomMargin);
    setEdgesForExtendedLayout(UIRectEdgeNone);

    auto navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        Weak<KESTListViewController> weak = self<KESTListViewController>();
        navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithTitleStyleTargetAction(
            localized("Close"), UIBarButtonItemStylePlain, self<NSObject>(), [weak](const Ref<UIBarButtonItem>& item) {
                if (auto screen = weak.lock())
                    screen->closePress(item);
            }));
    }
    view()->addSubview(m_gridView);
    populateColumns();
}

void KESTListViewController::viewWillAppear(bool animated)
{
    KESTBaseCustomViewController::viewWillAppear(animated);
    if (m_gridView)
        m_gridView->setFrame(view()->bounds());
    Weak<KESTListViewController> weak = self<KESTListViewController>();
    m_filterButton = UIBarButtonItem::initWithTitleStyleTargetAction(
        localized("Nearby"), UIBarButtonItemStyleBordered, self<NSObject>(), [weak](const Ref<UIBarButtonItem>& item) {
            if (auto screen = weak.lock())
                screen->toggleLocalArea(item);
        });
    // The button names the mode a tap switches to, also when the screen comes back in Nearby.
    updateFilterButtonTitle();
    navigationItem()->setRightBarButtonItem(m_filterButton);
}

void KESTListViewController::toggleLocalArea(const Ref<NSObject>&)
{
    if (m_localFilter)
        loadGlobalData();
    else
        loadNearbyData();
}

std::vector<Ref<KESTPlane>> KESTListViewController::sortedByRegistration(std::vector<Ref<KESTPlane>> planes)
{
    return planesSortedByField(planes, Field::Reg, true);
}

void KESTListViewController::loadGlobalData()
{
    showContent(sortedByRegistration(snapshotOf(KESTLiveDataManager::sharedInstance()->planeArray())), false);
}

void KESTListViewController::loadNearbyData()
{
    std::vector<Ref<KESTPlane>> nearby;
    for (const auto& plane : KESTLiveDataManager::sharedInstance()->planeArray()) {
        if (planeIsInsideBounds(plane, m_boundsArray))
            nearby.push_back(plane);
    }
    showContent(sortedByRegistration(snapshotOf(nearby)), true);
}

std::vector<Ref<KESTPlane>> KESTListViewController::snapshotOf(const std::vector<Ref<KESTPlane>>& planes)
{
    std::vector<Ref<KESTPlane>> copies;
    copies.reserve(planes.size());
    for (const auto& plane : planes) {
        if (plane)
            copies.push_back(KESTPlane::initWithAdshexAndFields(plane->adshex(), plane->fields()));
    }
    return copies;
}

void KESTListViewController::setGridContent(std::vector<Ref<KESTPlane>> planes)
{
    showContent(std::move(planes), m_localFilter);
}

void KESTListViewController::showContent(std::vector<Ref<KESTPlane>> planes, bool local)
{
    m_gridContent = std::move(planes);
    showUnsorted();
    // A column the user sorted keeps its order and arrow across mode switches: the new planes
    // come in that order once sorted.
    if (auto sorted = sortedColumn())
        sortBy(sorted->first, sorted->second);
    m_localFilter = local;
    updateFilterButtonTitle();
}

std::vector<Ref<KESTPlane>> KESTListViewController::sortedGridContent() const
{
    return inOrder(m_gridContent, m_order);
}

const Ref<KESTPlane>* KESTListViewController::planeAtRow(int32_t row) const
{
    if (row < 0 || static_cast<size_t>(row) >= m_order.size())
        return nullptr;
    return &m_gridContent[m_order[static_cast<size_t>(row)]];
}

std::optional<std::pair<Field, bool>> KESTListViewController::sortedColumn() const
{
    if (!m_gridView)
        return std::nullopt;
    for (const auto& column : m_gridView->columns()) {
        int32_t order = column ? column->sortOrder() : LDataGridColumnSortOrderNone;
        auto field = column ? fieldForTitle(column->title().value_or("")) : std::nullopt;
        if (order != LDataGridColumnSortOrderNone && field && kColumns[static_cast<size_t>(*field)].sortable)
            return std::pair { *field, order == LDataGridColumnSortOrderAscending };
    }
    return std::nullopt;
}

void KESTListViewController::showUnsorted()
{
    ++*m_ordersAsked;
    m_order.resize(m_gridContent.size());
    std::iota(m_order.begin(), m_order.end(), 0u);
    if (m_gridView)
        m_gridView->reload();
}

void KESTListViewController::sortBy(Field field, bool ascending)
{
    uint64_t sort = ++*m_ordersAsked;
    Weak<KESTListViewController> weak = self<KESTListViewController>();
    dispatch_async(
        sortQueue(), [asked = m_ordersAsked, sort, keys = sortKeysOf(m_gridContent, field), ascending, weak] {
            // Another order asked for, or other planes shown, since: this one would never be shown.
            if (asked->load() != sort)
                return;
            dispatch_async(dispatch_get_main_queue(), [weak, sort, order = orderOf(keys, ascending)]() mutable {
                if (auto list = weak.lock())
                    list->swapInOrder(sort, std::move(order));
            });
        });
}

void KESTListViewController::swapInOrder(uint64_t sort, std::vector<uint32_t> order)
{
    if (sort != m_ordersAsked->load() || order.size() != m_gridContent.size())
        return;
    m_order = std::move(order);
    if (m_gridView)
        m_gridView->reload();
}

void KESTListViewController::updateFilterButtonTitle()
{
    if (m_filterButton)
        m_filterButton->setTitle(localized(m_localFilter ? "Global" : "Nearby"));
}

bool KESTListViewController::planeIsInsideBounds(const Ref<KESTPlane>& plane, const KESTMapBounds& bounds)
{
    if (!plane || !within(plane->lat(), bounds.south, bounds.north))
        return false;
    double lon = plane->lon();
    return within(lon, bounds.west, bounds.east) || within(lon + 360, bounds.west, bounds.east)
        || within(lon - 360, bounds.west, bounds.east);
}

void KESTListViewController::populateColumns()
{
    if (!m_gridView)
        return;
    for (size_t i = 0; i < kFieldCount; ++i) {
        auto column = LDataGridColumn::columnWithTitle(m_localizedTitles[i]);
        if (kColumns[i].width)
            column->setWidth(kColumns[i].width);
        if (kColumns[i].sortable)
            column->setSortMode(LDataGridColumnSortModeCycle);
        column->setCanReorderViaLongPress(true);
        m_gridView->addColumn(column);
    }
}

std::optional<Field> KESTListViewController::fieldForTitle(const std::string& title) const
{
    for (size_t i = 0; i < kFieldCount; ++i) {
        if (m_localizedTitles[i] == title)
            return static_cast<Field>(i);
    }
    return std::nullopt;
}

std::string KESTListViewController::textForField(const Ref<KESTPlane>& plane, Field field)
{
    if (!plane)
        return {};
    switch (field) {
    case Field::Lat:
        return NSString::stringWithFormat("%0.3f", plane->lat());
    case Field::Lon:
        return NSString::stringWithFormat("%0.3f", plane->lon());
    case Field::Altitude:
        // A unit setting the formatter does not know shows an empty cell.
        return KESTFlightDataManager::sharedInstance()->formattedAltitudeWithFeet(plane->altitude()).value_or("");
    case Field::Heading:
        return NSString::stringWithFormat("%.0f", plane->heading());
    case Field::Speed:
        return KESTFlightDataManager::sharedInstance()->formattedSpeedWithKnots(plane->speed()).value_or("");
    default:
        return sortText(plane, field);
    }
}

std::vector<Ref<KESTPlane>> KESTListViewController::planesSortedByField(
    const std::vector<Ref<KESTPlane>>& planes, Field field, bool ascending)
{
    return inOrder(planes, orderOf(sortKeysOf(planes, field), ascending));
}

dispatch_queue_t KESTListViewController::sortQueue()
{
    static dispatch_queue_t queue = dispatch_queue_create("com.kestravon.volantrix.list-sort", DISPATCH_QUEUE_SERIAL);
    return queue;
}

bool KESTListViewController::respondsToSelector(std::string_view selector) const
{
    return selector == LDataGridSelector::latticeDataGridDidSelectRow
        || selector == LDataGridSelector::latticeDataGridDidChangeSortOrderForColumnFrom;
}

uint32_t KESTListViewController::latticeDataGridNumberOfRowsInSection(const Ref<LatticeDataGrid>&, int32_t)
{
    return static_cast<uint32_t>(m_order.size());
}

void KESTListViewController::latticeDataGridPrepareCellForDisplay(
    const Ref<LatticeDataGrid>&, const Ref<LDataGridCell>& cell)
{
    auto text = std::dynamic_pointer_cast<LDataGridTextCell>(cell);
    auto coord = cell ? cell->coordinate() : nullptr;
    if (!text || !coord || !coord->column())
        return;
    const auto* plane = planeAtRow(coord->rowIndex());
    if (!plane)
        return;
    auto field = fieldForTitle(coord->column()->title().value_or(""));
    if (!field)
        return;
    if (auto textField = text->textField())
        textField->setText(textForField(*plane, *field));
}

void KESTListViewController::latticeDataGridDidSelectRow(const Ref<LatticeDataGrid>&, const Ref<LDataGridRow>& row)
{
    const auto* rowPlane = row ? planeAtRow(row->rowIndex()) : nullptr;
    if (!rowPlane)
        return;
    // The rows hold copies taken when the mode loaded; the map shows the live plane of the same
    // address, if the feed still has it.
    const auto& shown = *rowPlane;
    auto plane = KESTLiveDataManager::sharedInstance()->planeWithADSHEX(shown->adshex());
    if (!plane) {
        // Named as its row names it: by its registration, else (the feed's placeholder) by its
        // flight number, its callsign or at the last its address.
        std::string name = shown->adshex();
        for (const auto& known : { shown->callsign(), shown->fltno(), shown->reg() }) {
            if (!known.empty() && known != kListNoRegistration)
                name = known;
        }
        auto alert = UIAlertView::initWithTitle(localized("Not currently tracked"),
            NSString::stringWithFormat(localized("%@ is no longer in the live feed."), name), nullptr, {},
            localized("Continue"), {});
        alert->show();
        return;
    }
    // The user is shown the plane: the list goes with whatever else covers the map (the menu's
    // popover it was opened from among them).
    if (auto map = KESTMapController::sharedInstance()->mapViewController()) {
        map->bringMapToFront();
        map->selectAnnotationMakeVisible(plane, true);
    } else if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimatedCompletion(true, nullptr);
    } else {
        dismissViewControllerAnimatedCompletion(true, nullptr);
    }
}

void KESTListViewController::latticeDataGridDidChangeSortOrderForColumnFrom(
    const Ref<LatticeDataGrid>&, const Ref<LDataGridColumn>& column, int32_t)
{
    if (!column)
        return;
    int32_t order = column->sortOrder();
    if (order == LDataGridColumnSortOrderNone) {
        // A column reset beside the one now sorted leaves that one's order.
        if (!sortedColumn())
            showUnsorted();
    } else if (auto field = fieldForTitle(column->title().value_or(""));
               field && kColumns[static_cast<size_t>(*field)].sortable) {
        sortBy(*field, order == LDataGridColumnSortOrderAscending);
    }
}
