#include "charts/LChartDateFrequency.h"

#include "charts/LatticeChartLog.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSString.h"

#include <cmath>
#include <limits>

namespace {

constexpr const char* kUnitNames[] = { "second", "minute", "hour", "day", "week", "month", "year" };
constexpr double kSecondsPerUnit[] = { 1, 60, 3600, 86400, 604800, 2419200, 31536000 };

// The mean length of each unit over the calendar's long run, to estimate how many steps lie
// between two dates; months and years vary about it by less than a step over any run.
constexpr double kMeanSecondsPerUnit[] = { 1, 60, 3600, 86400, 604800, 2629746, 31556952 };
// Multiples of a frequency beyond this are not counted exactly in doubles.
constexpr double kLargestExactMultiple = 9007199254740992.0;
// One-step corrections an estimated multiple may need (daylight saving moves days and weeks by
// an hour; month and year lengths stray from their mean).
constexpr int kMaxCorrections = 4;

} // namespace

Ref<LChartDateFrequency> LChartDateFrequency::init()
{
    auto frequency = make<LChartDateFrequency>();
    LatticeChartLog::fatalLogMessageFromSource(
        "An LChartDateFrequency cannot be initialized without any values. Use one "
        "of the other provided initializers such as 'initWithYear:'",
        frequency.get());
}

Ref<LChartDateFrequency> LChartDateFrequency::withUnit(Denomination unit, int32_t count)
{
    auto frequency = make<LChartDateFrequency>();
    frequency->setUnit(unit, count);
    return frequency;
}

void LChartDateFrequency::setUnit(Denomination unit, int32_t count)
{
    if (count <= 0) {
        LatticeChartLog::logMessageFromSource(
            NSString::stringWithFormat(
                "Attempt to set %s of LChartDateFrequency object to negative or zero - a default "
                "of 1 has been set.",
                kUnitNames[unit]),
            this);
        count = 1;
    }
    for (auto& c : m_counts)
        c = 0;
    m_counts[unit] = count;
    m_denomination = unit;
}

Ref<NSDateComponents> LChartDateFrequency::dateComponents() const
{
    return dateComponentsTimes(1);
}

Ref<NSDateComponents> LChartDateFrequency::getNegativeDateComponents() const
{
    return dateComponentsTimes(-1);
}

Ref<NSDateComponents> LChartDateFrequency::dateComponentsTimes(int64_t factor) const
{
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max();
    if (factor > kLargest || factor < -kLargest)
        return nullptr;
    int32_t times[7];
    for (size_t unit = 0; unit < 7; ++unit) {
        int64_t count = m_counts[unit] * factor;
        if (count > kLargest || count < -kLargest)
            return nullptr;
        times[unit] = static_cast<int32_t>(count);
    }
    auto components = NSDateComponents::init();
    components->setSecond(times[Second]);
    components->setMinute(times[Minute]);
    components->setHour(times[Hour]);
    components->setDay(times[Day]);
    components->setWeek(times[Week]);
    components->setMonth(times[Month]);
    components->setYear(times[Year]);
    return components;
}

double LChartDateFrequency::toSeconds() const
{
    if (m_denomination < Second || m_denomination > Year) {
        LatticeChartLog::fatalLogMessageFromSource(
            NSString::stringWithFormat("toSeconds does not cater for denomination: %d", m_denomination), this);
    }
    return m_counts[m_denomination] * kSecondsPerUnit[m_denomination];
}

Ref<LChartDateFrequency> LChartDateFrequency::copy() const
{
    if (m_denomination < Second || m_denomination > Year)
        LatticeChartLog::fatalLogMessageFromSource("Copying LChartDateFrequency failed", this);
    auto other = initWithSecond(1);
    other->setUnit(static_cast<Denomination>(m_denomination), m_counts[m_denomination]);
    return other;
}

bool LChartDateFrequency::isEqual(const NSObject* other) const
{
    auto* frequency = dynamic_cast<const LChartDateFrequency*>(other);
    if (!frequency)
        return false;
    for (int i = 0; i < 7; ++i) {
        if (m_counts[i] != frequency->m_counts[i])
            return false;
    }
    return true;
}

std::string LChartDateFrequency::description() const
{
    return NSString::stringWithFormat("LChartDateFrequency = { Y=%ld, M=%ld, W=%ld, D=%ld, h=%ld, m=%ld, s=%ld }",
        static_cast<long>(year()), static_cast<long>(month()), static_cast<long>(week()), static_cast<long>(day()),
        static_cast<long>(hour()), static_cast<long>(minute()), static_cast<long>(second()));
}

std::optional<double> LChartDateFrequency::multipleFrom(
    const NSCalendar& calendar, double anchor, double multiples) const
{
    if (multiples == 0)
        return anchor;
    if (!(std::fabs(multiples) <= kLargestExactMultiple))
        return std::nullopt;
    double seconds;
    if (m_denomination <= Hour) {
        // Seconds, minutes and hours are durations in any calendar.
        seconds = anchor + multiples * toSeconds();
    } else {
        auto components = dateComponentsTimes(static_cast<int64_t>(multiples));
        auto date = components
            ? calendar.dateByAddingComponentsToDateOptions(components, NSDate::dateWithTimeIntervalSince1970(anchor))
            : nullptr;
        if (!date)
            return std::nullopt;
        seconds = date->timeIntervalSince1970();
    }
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

std::optional<LChartDateFrequency::Multiple> LChartDateFrequency::firstMultipleAtOrAfter(
    const NSCalendar& calendar, double anchor, double seconds) const
{
    if (m_denomination < Second || m_denomination > Year || !std::isfinite(seconds) || !std::isfinite(anchor))
        return std::nullopt;
    double step = kMeanSecondsPerUnit[m_denomination] * m_counts[m_denomination];
    if (!(step > 0))
        return std::nullopt;
    // An estimate in one calendar sum, refined by what it missed (months and years of a
    // calendar's Julian past stray from the mean by years over long runs), then a few single
    // corrections: the same few calendar operations whether the anchor lies a day or a million
    // years away.
    double k = std::ceil((seconds - anchor) / step);
    auto t = multipleFrom(calendar, anchor, k);
    for (int i = 0; t && i < kMaxCorrections; ++i) {
        double missed = std::round((seconds - *t) / step);
        if (missed == 0 || !std::isfinite(missed))
            break;
        k += missed;
        t = multipleFrom(calendar, anchor, k);
    }
    for (int i = 0; t && *t < seconds && i < kMaxCorrections; ++i)
        t = multipleFrom(calendar, anchor, ++k);
    // Step back while the multiple before is still at or after the seconds, so the result is
    // the first. Where a step no longer moves the date (the calendar's first and last dates),
    // no multiple can be told from its neighbours and none is counted.
    bool first = false;
    for (int i = 0; t && i <= kMaxCorrections; ++i) {
        auto before = multipleFrom(calendar, anchor, k - 1);
        if (!before || *before < seconds) {
            first = true;
            break;
        }
        if (!(*before < *t))
            return std::nullopt;
        t = before;
        --k;
    }
    if (!t || !first || *t < seconds)
        return std::nullopt;
    return Multiple { *t, k };
}
