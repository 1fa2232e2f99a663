/*
 * Fetches the list of chart products, turns it into chart objects and restores which of them the
 * user had switched on. A good answer goes to rebuildChartsWithProducts, which replaces the whole
 * list, prunes the saved selection and sorts the result. A failed request or an answer of the
 * wrong shape goes to scheduleRetry, which fetches again later with the same callbacks and a
 * growing delay. The list and the timer have no lock: the methods that use them assert the main
 * thread instead.
 */
#include "app/core/KESTChartManager.h"

#include "app/core/KESTChartObject.h"
#include "app/core/KESTLiveDataManager.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/ThreadChecks.h"
#include "net/DownloadLimits.h"
#include "net/NSURLError.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNHTTPRequestOperationManager.h"
#include "networking/VNJSONResponseSerializer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>

VX_REGISTER_CLASS(KESTChartManager);

namespace {

std::mutex s_sharedLock;
Ref<KESTChartManager> s_shared;

// The wait before fetching again after a failure, doubled after each failure in a row.
constexpr double kFirstRetryDelay = 5;
constexpr double kLongestRetryDelay = 300;

// Splits at every ",", keeping empty parts.
std::vector<std::string> splitAtCommas(const std::string& text)
{
    // "1,,2" gives "1", "" and "2", and an empty text gives one empty part, so the result is never
    // empty.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

// A component of "bounds": a decimal number, blanks around it allowed.
std::optional<double> numberIn(const std::string& text)
{
    // strtod skips leading blanks and stops at the first character it cannot use. " 12.5 " is
    // accepted as 12.5, while "12.5x" is refused for the text left over and "" because nothing was
    // read.
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start)
        return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    // The finite check turns away "nan" and "inf", which strtod accepts, and numbers such as
    // "1e999" that overflow to infinity. One of these would spoil the rectangle computed from it.
    if (*end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

struct ChartGeometry {
    MKMapRect bounds;
    CLLocationCoordinate2D coordinate;
};

// The area and centre of a product; nullopt when its "bounds" cannot give two corners.
std::optional<ChartGeometry> geometryForRecord(const Value& record)
{
    const Value& metadata = record["product_metadata"];
    if (metadata.isNil()) {
        // No metadata: the whole world, shifted as the service's older clients expect.
        MKMapRect world = MKMapRectWorld;
        world.origin = { 1048600, 1048600 };
        return ChartGeometry { world, CLLocationCoordinate2D { 0, 0 } };
    }
    // These values stand when the metadata has no "bounds": both corners then coincide and the
    // area is an empty rectangle at latitude 0, longitude 0.
    CLLocationCoordinate2D cornerA { 0, 0 }, cornerB { 0, 0 };
    const Value& bounds = metadata["bounds"];
    if (!bounds.isNil()) {
        if (!bounds.isString())
            return std::nullopt;
        auto parts = splitAtCommas(bounds.string());
        // Parts after the fourth are ignored; fewer than four reject the product.
        if (parts.size() < 4)
            return std::nullopt;
        double numbers[4];
        for (size_t i = 0; i < 4; ++i) {
            auto number = numberIn(parts[i]);
            if (!number)
                return std::nullopt;
            // Read at single precision, as the service's bounds always have been.
            numbers[i] = static_cast<double>(static_cast<float>(*number));
        }
        // The text lists longitude before latitude, while the coordinate takes latitude first.
        // "-10,40,5,50" gives corners at latitude 40, longitude -10 and latitude 50, longitude 5.
        cornerA = { numbers[1], numbers[0] };
        cornerB = { numbers[3], numbers[2] };
    }
    MKMapPoint a = MKMapPointForCoordinate(cornerA);
    MKMapPoint b = MKMapPointForCoordinate(cornerB);
    // Taking the smaller x and y and the absolute differences lets the two corners come in either
    // order. It also allows for map y growing southwards, where the northern corner has the
    // smaller y.
    MKMapRect rect = MKMapRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(a.x - b.x), std::fabs(a.y - b.y));
    // The centre is taken on the projected map and then converted back. Averaging the latitudes
    // would miss the drawn middle, because the projection stretches distances towards the poles.
    MKMapPoint middle { rect.origin.x + rect.size.width * 0.5, rect.origin.y + rect.size.height * 0.5 };
    return ChartGeometry { rect, MKCoordinateForMapPoint(middle) };
}

} // namespace

Ref<KESTChartManager> KESTChartManager::sharedInstance()
{
    // The lock covers both the test and the creation, so two threads asking at once get the same
    // manager.
    std::lock_guard guard(s_sharedLock);
    if (!s_shared)
        s_shared = make<KESTChartManager>();
    return s_shared;
}

void KESTChartManager::resetSharedInstanceForTesting()
{
    std::lock_guard guard(s_sharedLock);
    s_shared = nullptr;
}

std::string KESTChartManager::productListURL()
{
    // Put together on each call, so a changed base address applies from the next fetch. The parts
    // are joined as they are, and the base has to end with "/".
    return KESTLiveDataManager::serviceBaseURL() + "charts/products";
}

Ref<VNHTTPRequestOperationManager> KESTChartManager::manager()
{
    assertIsMainThread();
    if (!m_manager) {
        m_manager = VNHTTPRequestOperationManager::manager();
        m_manager->requestSerializer()->setMaximumResponseLength(DownloadLimit::kServiceAnswer);
        m_manager->setResponseSerializer(VNJSONResponseSerializer::serializer());
    }
    return m_manager;
}

void KESTChartManager::getChartsWithSuccess(SuccessBlock success, ErrorBlock error)
{
    assertIsMainThread();
    // This fetch takes the place of a waiting retry.
    if (m_retryTimer) {
        // Left running, the old timer would start a second fetch alongside this one.
        m_retryTimer->invalidate();
        m_retryTimer = nullptr;
    }
    Weak<KESTChartManager> weak = self<KESTChartManager>();
    manager()->GETParametersSuccessFailure(
        productListURL(), Value(),
        [weak, success, error](const Ref<VNHTTPRequestOperation>&, const Value& products) {
            auto self = weak.lock();
            if (!self)
                return;
            // A request can succeed and still carry JSON of another shape. That is treated as a
            // failure, and the charts already held stay in place.
            if (!products.isArray()) {
                // The error carries no description: the line says what was wrong.
                self->m_outage.failed(std::string("the answer is not a list of products"));
                if (error)
                    error(NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotParseResponse));
                self->scheduleRetry(success, error);
                return;
            }
            // Zero marks that there is no run of failures, so the next failure starts again from
            // the shortest delay.
            self->m_retryDelay = 0;
            self->m_outage.succeeded();
            self->rebuildChartsWithProducts(products);
            if (success)
                success();
        },
        [weak, success, error](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>& failure) {
            if (auto self = weak.lock())
                self->m_outage.failed(failure);
            if (error)
                error(failure);
            // Locked a second time because the error callback may have released the last reference
            // to the manager.
            if (auto self = weak.lock())
                self->scheduleRetry(success, error);
        });
}

void KESTChartManager::scheduleRetry(SuccessBlock success, ErrorBlock error)
{
    assertIsMainThread();
    // One retry waits at a time, and returning here also keeps the delay from doubling twice for
    // the same wait.
    if (m_retryTimer)
        return;
    // Failures in a row wait 5, 10, 20, 40, 80 and 160 seconds; the next doubling, 320, is cut to
    // 300 and stays there.
    m_retryDelay = m_retryDelay == 0 ? kFirstRetryDelay : std::min(m_retryDelay * 2, kLongestRetryDelay);
    Weak<KESTChartManager> weak = self<KESTChartManager>();
    m_retryTimer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(
        m_retryDelay, false, [weak, success = std::move(success), error = std::move(error)](const Ref<NSTimer>&) {
            if (auto self = weak.lock()) {
                // Cleared before the fetch, so getChartsWithSuccess does not find this timer and
                // cancel it while its own block is running.
                self->m_retryTimer = nullptr;
                self->getChartsWithSuccess(success, error);
            }
        });
}

void KESTChartManager::rebuildChartsWithProducts(const Value& products)
{
    assertIsMainThread();
    // One bad record costs only itself: it is logged and skipped, and the remaining products are
    // still built.
    std::vector<Ref<KESTChartObject>> built;
    for (const auto& record : products.elements()) {
        if (!record.isDictionary()) {
            NSLog("Skipping a chart product that is not an object: %@", record.description());
            continue;
        }
        auto geometry = geometryForRecord(record);
        if (!geometry) {
            NSLog("Skipping chart product %@: its bounds are not four numbers",
                record["product_description"].description());
            continue;
        }
        built.push_back(KESTChartObject::initWithChartUrl(record, geometry->bounds, geometry->coordinate));
    }
    m_charts = built;

    auto defaults = NSUserDefaults::standardUserDefaults();
    Value stored = defaults->objectForKey("vxActiveCharts");
    if (!stored.isArray())
        stored = Value();
    // Collects the saved entries whose chart is still offered. An entry for a withdrawn product is
    // dropped, so it would not come back on even if the product returned later.
    Value pruned = Value::mutableArray();
    for (const auto& entry : stored.elements()) {
        const Value& name = entry["name"];
        bool listed = std::any_of(m_charts.begin(), m_charts.end(), [&](const Ref<KESTChartObject>& chart) {
            auto chartName = chart->name();
            return chartName && name.isString() && name.string() == *chartName;
        });
        if (listed)
            pruned.addObject(entry);
    }

    for (const auto& chart : m_charts) {
        // Each chart starts switched off, and a saved entry with exactly the same name switches it
        // on and gives it its order. Charts without a name cannot be matched and stay off.
        chart->setActive(false);
        if (stored.count() == 0)
            continue;
        auto chartName = chart->name();
        if (!chartName)
            continue;
        for (const auto& entry : stored.elements()) {
            const Value& name = entry["name"];
            if (name.isString() && name.string() == *chartName) {
                chart->setActive(true);
                chart->setOrder(entry["order"].intValue());
                // With duplicate entries for one name, the first decides the order.
                break;
            }
        }
    }

    defaults->setObjectForKey(pruned, "vxActiveCharts");

    // Order first, then name by plain comparison (capitals before small letters).
    std::vector<Ref<KESTChartObject>> sorted = m_charts;
    // The sort is stable, so charts equal in both order and name keep the sequence the service
    // sent.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Ref<KESTChartObject>& a, const Ref<KESTChartObject>& b) {
        if (a->order() != b->order())
            return a->order() < b->order();
        auto nameA = a->name(), nameB = b->name();
        // A chart without a name goes before one with a name, and two without names count as
        // equal. The sort needs this consistency: claiming each comes before the other would break
        // its ordering rule.
        if (!nameA || !nameB)
            return !nameA && nameB;
        return *nameA < *nameB;
    });
    m_charts = std::move(sorted);
}

std::vector<Ref<KESTChartObject>> KESTChartManager::activeCharts() const
{
    assertIsMainThread();
    std::vector<Ref<KESTChartObject>> active;
    // Walks the sorted list, so the active charts come out in the same sequence.
    for (const auto& chart : m_charts) {
        if (chart->active())
            active.push_back(chart);
    }
    return active;
}
