#include "charts/LChartDiscontinuousDateTimeAxis.h"

#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSkip.h"
#include "charts/LChartSkipList.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"

#include <algorithm>

namespace {

Ref<NSDate> dateOf(const Value& value)
{
    return NSDate::dateWithTimeIntervalSince1970(value.isDate() ? value.dateValue() : value.doubleValue());
}

// Occurrences of a repeated period a rebuild may turn into skips; far beyond any real data.
constexpr int32_t kMaxOccurrences = 1000000;

// A backward step that lands in skipped time steps again from the skip's start, until it lands
// outside every skip, so no tick lies inside one. `secondsOf` reads a (present) result's
// seconds since 1970; `step` steps back from a skip's start.
template <typename Result, typename SecondsOf, typename Step>
Result stepBackOutOfSkips(const LChartSkipList& skips, Result result, SecondsOf secondsOf, Step step)
{
    for (int32_t n = 0; result && n < kMaxOccurrences; ++n) {
        auto skip = skips.skipContaining(secondsOf(result));
        if (!skip)
            break;
        result = step(skip->start());
    }
    return result;
}

} // namespace

Ref<LChartDiscontinuousDateTimeAxis> LChartDiscontinuousDateTimeAxis::init()
{
    auto axis = make<LChartDiscontinuousDateTimeAxis>();
    axis->initialise();
    axis->initialiseDateTimeAxis();
    return axis;
}

void LChartDiscontinuousDateTimeAxis::addExcludedTimePeriod(const Ref<LChartTimePeriod>& period)
{
    if (!period)
        return;
    m_singleSkips.push_back(period);
    std::stable_sort(m_singleSkips.begin(), m_singleSkips.end(),
        [](const auto& a, const auto& b) { return a->compare(*b) == NSOrderedAscending; });
    m_needSkipUpdate = true;
}

void LChartDiscontinuousDateTimeAxis::addExcludedRepeatedTimePeriod(const Ref<LChartRepeatedTimePeriod>& period)
{
    if (!period)
        return;
    if (!period->canStep()) {
        LatticeChartLog::logMessageFromSource(
            "Excluded repeated time period cannot be stepped by the calendar; it is ignored", this);
        return;
    }
    m_repeatedSkips.push_back(period);
    m_needSkipUpdate = true;
}

void LChartDiscontinuousDateTimeAxis::removeExcludedTimePeriod(const Ref<LChartTimePeriod>& period)
{
    std::erase_if(m_singleSkips, [&](const auto& known) { return known->isEqual(period.get()); });
    m_needSkipUpdate = true;
}

void LChartDiscontinuousDateTimeAxis::removeExcludedRepeatedTimePeriod(const Ref<LChartRepeatedTimePeriod>& period)
{
    std::erase_if(m_repeatedSkips, [&](const auto& known) { return known->isEqual(period.get()); });
    m_needSkipUpdate = true;
}

void LChartDiscontinuousDateTimeAxis::configureWithDataMinAndDataMax(const Value& dataMin, const Value& dataMax)
{
    m_dataMin = dateOf(dataMin);
    m_dataMax = dateOf(dataMax);
    m_needSkipUpdate = true;
    updateAllSkips();
}

void LChartDiscontinuousDateTimeAxis::updateAllSkips()
{
    if (!m_needSkipUpdate)
        return;
    m_needSkipUpdate = false;
    clearSkips();
    std::vector<Span> spans;
    collectDateSkips(spans);
    collectRepeatedDateSkips(spans);
    layMergedSkips(std::move(spans));
}

void LChartDiscontinuousDateTimeAxis::updateDateSkips()
{
    std::vector<Span> spans;
    collectDateSkips(spans);
    layMergedSkips(std::move(spans));
}

void LChartDiscontinuousDateTimeAxis::updateRepeatedDateSkips()
{
    std::vector<Span> spans;
    collectRepeatedDateSkips(spans);
    layMergedSkips(std::move(spans));
}

void LChartDiscontinuousDateTimeAxis::collectDateSkips(std::vector<Span>& spans) const
{
    for (const auto& period : m_singleSkips)
        spans.emplace_back(
            period->periodStart()->timeIntervalSince1970(), period->periodEnd()->timeIntervalSince1970());
}

void LChartDiscontinuousDateTimeAxis::collectRepeatedDateSkips(std::vector<Span>& spans) const
{
    if (!m_dataMin || !m_dataMax)
        return;
    for (const auto& period : m_repeatedSkips) {
        period->positionBefore(m_dataMin);
        for (int32_t n = 0; period->isBefore(m_dataMax) && n < kMaxOccurrences; ++n) {
            double start = period->periodStart()->timeIntervalSince1970();
            spans.emplace_back(start, period->periodEnd()->timeIntervalSince1970());
            period->hopForward();
            // A step the calendar cannot take would lay the same occurrence again.
            if (!(period->periodStart()->timeIntervalSince1970() > start))
                break;
        }
    }
}

void LChartDiscontinuousDateTimeAxis::layMergedSkips(std::vector<Span> spans)
{
    for (const auto& skip : skipList()->skips())
        spans.emplace_back(skip->start(), skip->end());
    std::erase_if(spans, [](const Span& span) { return !(span.first < span.second); });
    std::sort(spans.begin(), spans.end());
    clearSkips();
    // Spans that overlap become one; spans that only touch stay two, as the list allows.
    for (size_t i = 0; i < spans.size();) {
        Span merged = spans[i];
        for (++i; i < spans.size() && spans[i].first < merged.second; ++i)
            merged.second = std::max(merged.second, spans[i].second);
        addSkipFromTo(merged.first, merged.second);
    }
}

bool LChartDiscontinuousDateTimeAxis::isSkippedData(const Value& value) const
{
    if (value.isNil())
        return false;
    Ref<NSDate> date = dateOf(value);
    if (LChartAxis::isSkippedData(Value::date(date->timeIntervalSince1970())))
        return true;
    return std::any_of(
        m_repeatedSkips.begin(), m_repeatedSkips.end(), [&](const auto& period) { return period->skipsOver(date); });
}

Value LChartDiscontinuousDateTimeAxis::transformValueToInternal(const Value& value) const
{
    if (value.isNil())
        return {};
    return LChartDateTimeAxis::transformValueToInternal(transformValueFromDiscontinous(value));
}

Value LChartDiscontinuousDateTimeAxis::transformValueToExternal(const Value& value) const
{
    if (value.isNil())
        return {};
    return transformValueToDiscontinous(LChartDateTimeAxis::transformValueToExternal(value));
}

Ref<NSDate> LChartDiscontinuousDateTimeAxis::dateFromApplyingComponentsToDateGoingBackwardsMajor(
    const Ref<NSDateComponents>& components, const Ref<NSDate>& date, bool backwards, bool major) const
{
    Ref<NSDate> result
        = LChartDateTimeAxis::dateFromApplyingComponentsToDateGoingBackwardsMajor(components, date, backwards, major);
    if (!backwards)
        return result;
    return stepBackOutOfSkips(
        *skipList(), result, [](const Ref<NSDate>& d) { return d->timeIntervalSince1970(); },
        [&](double start) {
            return LChartDateTimeAxis::dateFromApplyingComponentsToDateGoingBackwardsMajor(
                components, NSDate::dateWithTimeIntervalSince1970(start), backwards, major);
        });
}

std::optional<LChartDateTimeAxis::AnchoredTick> LChartDiscontinuousDateTimeAxis::tickBeside(
    double seconds, const LChartDateFrequency& frequency, std::optional<AnchoredTick> known, bool backwards) const
{
    auto tick = LChartDateTimeAxis::tickBeside(seconds, frequency, known, backwards);
    if (!backwards)
        return tick;
    return stepBackOutOfSkips(
        *skipList(), tick, [](const std::optional<AnchoredTick>& t) { return t->seconds; },
        [&](double start) { return LChartDateTimeAxis::tickBeside(start, frequency, std::nullopt, true); });
}

Ref<LChartAxis> LChartDiscontinuousDateTimeAxis::stubCopyOfAxisForDataLoading() const
{
    auto copy
        = std::static_pointer_cast<LChartDiscontinuousDateTimeAxis>(LChartDateTimeAxis::stubCopyOfAxisForDataLoading());
    // Repeated periods move as they are walked over the data, so the copy a load works on gets
    // periods of its own; single periods never change and are shared.
    copy->m_repeatedSkips.clear();
    for (const auto& period : m_repeatedSkips)
        copy->m_repeatedSkips.push_back(period->copy());
    copy->m_singleSkips = m_singleSkips;
    return copy;
}

void LChartDiscontinuousDateTimeAxis::reconfigureFromStubbedAxisCopy(const LChartAxis& copy)
{
    LChartDateTimeAxis::reconfigureFromStubbedAxisCopy(copy);
    if (auto* discontinuous = dynamic_cast<const LChartDiscontinuousDateTimeAxis*>(&copy)) {
        m_repeatedSkips = discontinuous->m_repeatedSkips;
        m_singleSkips = discontinuous->m_singleSkips;
    }
}
