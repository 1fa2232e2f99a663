#include "charts/LChartDiscontinuousDateTimeAxis.h"

#include "charts/LChartDateFrequency.h"
#include "charts/LChartRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSkip.h"
#include "charts/LChartSkipList.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

namespace {

Ref<NSDate> dateOf(const Value& value)
{
    return NSDate::dateWithTimeIntervalSince1970(LChartSecondsOfDateValue(value));
}

// Occurrences of the repeated periods one axis lays, shared among them: weekends over 4,800
// years, nights over 680, hours over 28; far beyond any real data.
constexpr double kMaxOccurrences = 250000;
// The cap in force; tests and the fuzz target lower it to bound what one chart may cost.
std::atomic<double> s_maxOccurrences { kMaxOccurrences };
// Occurrences a load adds to the skips one by one; more lay the list again at once.
constexpr double kMostJoinedOneByOne = 1024;
// Backward steps out of skips before a tick search gives up.
constexpr int32_t kMaxStepsBack = 1000000;

// A backward step that lands in skipped time steps again from the skip's start, until it lands
// outside every skip, so no tick lies inside one. `secondsOf` reads a (present) result's
// seconds since 1970; `step` steps back from a skip's start.
template <typename Result, typename SecondsOf, typename Step>
Result stepBackOutOfSkips(const LChartSkipList& skips, Result result, SecondsOf secondsOf, Step step)
{
    for (int32_t n = 0; result && n < kMaxStepsBack; ++n) {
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
    singlePeriodsChanged();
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
    periodsChanged();
}

void LChartDiscontinuousDateTimeAxis::removeExcludedTimePeriod(const Ref<LChartTimePeriod>& period)
{
    std::erase_if(m_singleSkips, [&](const auto& known) { return known->isEqual(period.get()); });
    singlePeriodsChanged();
}

void LChartDiscontinuousDateTimeAxis::removeExcludedRepeatedTimePeriod(const Ref<LChartRepeatedTimePeriod>& period)
{
    std::erase_if(m_repeatedSkips, [&](const auto& known) { return known->isEqual(period.get()); });
    periodsChanged();
}

void LChartDiscontinuousDateTimeAxis::singlePeriodsChanged()
{
    noteSettingsChanged();
    // The repeated periods' occurrences stay known; the list is laid again from them.
    m_needSkipUpdate = true;
    m_laid.reset();
}

void LChartDiscontinuousDateTimeAxis::periodsChanged()
{
    noteSettingsChanged();
    m_needSkipUpdate = true;
    m_occurrences.clear();
    m_laid.reset();
}

void LChartDiscontinuousDateTimeAxis::configureWithDataMinAndDataMax(const Value& dataMin, const Value& dataMax)
{
    m_dataMin = dateOf(dataMin);
    m_dataMax = dateOf(dataMax);
    m_needSkipUpdate = true;
    updateAllSkips();
}

void LChartDiscontinuousDateTimeAxis::widenDataExtentToDataMinAndDataMax(const Value& dataMin, const Value& dataMax)
{
    auto held = dataExtent();
    if (!held) {
        configureWithDataMinAndDataMax(dataMin, dataMax);
        return;
    }
    double from = dataMin.isNil() ? held->first : std::min(held->first, LChartSecondsOfDateValue(dataMin));
    double to = dataMax.isNil() ? held->second : std::max(held->second, LChartSecondsOfDateValue(dataMax));
    if (from == held->first && to == held->second && !m_needSkipUpdate)
        return;
    configureWithDataMinAndDataMax(Value::date(from), Value::date(to));
}

std::optional<std::pair<double, double>> LChartDiscontinuousDateTimeAxis::dataExtent() const
{
    if (!m_dataMin || !m_dataMax)
        return std::nullopt;
    return std::pair { m_dataMin->timeIntervalSince1970(), m_dataMax->timeIntervalSince1970() };
}

void LChartDiscontinuousDateTimeAxis::updateAllSkips()
{
    if (!m_needSkipUpdate)
        return;
    m_needSkipUpdate = false;
    if (m_occurrences.size() != m_repeatedSkips.size())
        m_occurrences.assign(m_repeatedSkips.size(), {});
    for (size_t i = 0; i < m_repeatedSkips.size(); ++i) {
        const auto& period = m_repeatedSkips[i];
        auto& known = m_occurrences[i];
        if (known.length && known.length->isEqual(period->periodLength().get()) && known.frequency
            && known.frequency->isEqual(period->frequency().get()))
            continue;
        known = { 0, {}, period->periodLength()->copy(), period->frequency()->copy() };
        m_laid.reset();
    }
    auto numbers = occurrencesOverTheData();
    // A few occurrences added at either end join the list as it is; any taken away, or many
    // added, lay it again at once.
    bool fresh = !m_laid || m_laid->size() != numbers.size();
    double added = 0;
    for (size_t i = 0; !fresh && i < numbers.size(); ++i) {
        fresh = numbers[i].from > (*m_laid)[i].from || numbers[i].to < (*m_laid)[i].to;
        added += ((*m_laid)[i].from - numbers[i].from) + (numbers[i].to - (*m_laid)[i].to);
    }
    fresh = fresh || added > kMostJoinedOneByOne;
    if (fresh) {
        // Every stretch at once, sorted, overlapping ones made one; stretches that only touch
        // stay two, as the list allows.
        std::vector<Span> spans;
        for (const auto& period : m_singleSkips)
            spans.emplace_back(
                period->periodStart()->timeIntervalSince1970(), period->periodEnd()->timeIntervalSince1970());
        for (size_t i = 0; i < numbers.size(); ++i)
            for (double number = numbers[i].from; number < numbers[i].to; ++number)
                spans.push_back(known(i, number));
        std::erase_if(spans, [](const Span& span) { return !(span.first < span.second); });
        std::sort(spans.begin(), spans.end());
        std::vector<Span> merged;
        for (const auto& span : spans) {
            if (!merged.empty() && span.first < merged.back().second)
                merged.back().second = std::max(merged.back().second, span.second);
            else
                merged.push_back(span);
        }
        skipList()->setSkips(merged);
    } else {
        for (size_t i = 0; i < numbers.size(); ++i) {
            addRepeatedDateSkips(i, { numbers[i].from, (*m_laid)[i].from });
            addRepeatedDateSkips(i, { (*m_laid)[i].to, numbers[i].to });
        }
    }
    m_laid = numbers;
    // The known occurrences of a period are kept for the next load, up to twice its share; past
    // that, only those over this data and the one after.
    double share = shareOfOccurrences();
    for (size_t i = 0; i < numbers.size(); ++i) {
        auto& known = m_occurrences[i];
        if (static_cast<double>(known.spans.size()) <= 2 * share)
            continue;
        while (!known.spans.empty() && known.first < numbers[i].from) {
            known.spans.pop_front();
            ++known.first;
        }
        while (!known.spans.empty() && known.first + static_cast<double>(known.spans.size()) > numbers[i].to + 1)
            known.spans.pop_back();
    }
}

void LChartDiscontinuousDateTimeAxis::setMaxOccurrencesForTesting(std::optional<double> count)
{
    s_maxOccurrences = count && *count >= 1 ? std::floor(*count) : kMaxOccurrences;
}

double LChartDiscontinuousDateTimeAxis::shareOfOccurrences() const
{
    return std::floor(s_maxOccurrences.load() / static_cast<double>(std::max<size_t>(m_repeatedSkips.size(), 1)));
}

void LChartDiscontinuousDateTimeAxis::updateRepeatedDateSkips()
{
    if (m_occurrences.size() != m_repeatedSkips.size())
        m_occurrences.assign(m_repeatedSkips.size(), {});
    auto numbers = occurrencesOverTheData();
    for (size_t i = 0; i < numbers.size(); ++i)
        addRepeatedDateSkips(i, numbers[i]);
}

void LChartDiscontinuousDateTimeAxis::updateDateSkips()
{
    for (const auto& period : m_singleSkips) {
        double start = period->periodStart()->timeIntervalSince1970();
        double end = period->periodEnd()->timeIntervalSince1970();
        if (start < end)
            skipList()->addSkipJoiningOverlaps(start, end);
    }
}

void LChartDiscontinuousDateTimeAxis::addRepeatedDateSkips(size_t i, Numbers numbers)
{
    for (double number = numbers.from; number < numbers.to; ++number) {
        const Span& span = known(i, number);
        if (span.first < span.second)
            skipList()->addSkipJoiningOverlaps(span.first, span.second);
    }
}

const LChartDiscontinuousDateTimeAxis::Span& LChartDiscontinuousDateTimeAxis::known(size_t i, double number) const
{
    const auto& occurrences = m_occurrences[i];
    return occurrences.spans[static_cast<size_t>(number - occurrences.first)];
}

std::optional<LChartDiscontinuousDateTimeAxis::Span> LChartDiscontinuousDateTimeAxis::occurrenceOf(
    size_t i, double number)
{
    auto& known = m_occurrences[i];
    double end = known.first + static_cast<double>(known.spans.size());
    if (number >= known.first && number < end)
        return known.spans[static_cast<size_t>(number - known.first)];
    auto span = m_repeatedSkips[i]->occurrence(number);
    ++m_occurrencesComputed;
    if (!span)
        return std::nullopt;
    // Kept only while the known occurrences stay numbered without a gap and in ascending order.
    if (known.spans.empty()) {
        known.first = number;
        known.spans.push_back(*span);
    } else if (number == end && span->first > known.spans.back().first) {
        known.spans.push_back(*span);
    } else if (number == known.first - 1 && span->first < known.spans.front().first) {
        known.spans.push_front(*span);
        known.first = number;
    }
    return span;
}

std::vector<LChartDiscontinuousDateTimeAxis::Numbers> LChartDiscontinuousDateTimeAxis::occurrencesOverTheData()
{
    std::vector<Numbers> numbers(m_repeatedSkips.size());
    if (!m_dataMin || !m_dataMax)
        return numbers;
    double share = shareOfOccurrences();
    double last = m_dataMax->timeIntervalSince1970();
    for (size_t i = 0; i < m_repeatedSkips.size(); ++i) {
        const auto& period = m_repeatedSkips[i];
        auto& known = m_occurrences[i];
        // The occurrence at or before the data's start (or where the period is, when the
        // calendar cannot count that far).
        period->positionBefore(m_dataMin);
        double from = period->occurrenceIndex();
        // Known occurrences within a share of it are reached by filling the gap, so they stay
        // numbered without one; from further away they are dropped.
        double end = known.first + static_cast<double>(known.spans.size());
        if (!known.spans.empty() && (from < known.first - share || from > end + share)) {
            known.spans.clear();
            known.first = from;
        }
        for (double number = known.first - 1; !known.spans.empty() && number >= from; --number) {
            if (!occurrenceOf(i, number) || known.first != number)
                break;
        }
        for (double number = end; !known.spans.empty() && number < from; ++number) {
            if (!occurrenceOf(i, number) || known.first + static_cast<double>(known.spans.size()) != number + 1)
                break;
        }
        if (!known.spans.empty() && known.first > from)
            from = known.first;
        // Then on while they start before the data's end.
        double number = from;
        for (double previous = -INFINITY;; ++number) {
            if (number - from >= share) {
                LatticeChartLog::logMessageFromSource(
                    NSString::stringWithFormat(
                        "%@ recurs more than %.0f times over the data; its later occurrences are "
                        "not compressed out of the axis",
                        period->description(), share),
                    this);
                break;
            }
            auto span = occurrenceOf(i, number);
            // A step the calendar cannot take would lay the same occurrence again.
            if (!span || !(span->first > previous) || !(span->first < last))
                break;
            previous = span->first;
        }
        numbers[i] = { from, number };
    }
    reachThroughLeftOutTimeAfter(last, numbers, share);
    return numbers;
}

void LChartDiscontinuousDateTimeAxis::reachThroughLeftOutTimeAfter(
    double last, std::vector<Numbers>& numbers, double share)
{
    // The data's end may lie in left-out time that runs on past it, through stretches that meet
    // end to end (a long period that ends where a night begins). The occurrences that start
    // within that run are laid too: otherwise the time just after the data, still left out,
    // would stand on the axis as if it were kept. A round that finds nothing new ends it, and
    // each period lays no more than its share.
    double reach = last;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& period : m_singleSkips) {
            double start = period->periodStart()->timeIntervalSince1970();
            double end = period->periodEnd()->timeIntervalSince1970();
            if (start <= reach && end > reach) {
                reach = end;
                grew = true;
            }
        }
        for (size_t i = 0; i < numbers.size(); ++i) {
            // The last occurrence laid, and those that start within the reach (in ascending
            // order: a step the calendar cannot take would give the same one again).
            double previous = -INFINITY;
            if (numbers[i].to > numbers[i].from) {
                if (auto span = occurrenceOf(i, numbers[i].to - 1)) {
                    previous = span->first;
                    if (span->first <= reach && span->second > reach) {
                        reach = span->second;
                        grew = true;
                    }
                }
            }
            while (numbers[i].to - numbers[i].from < share) {
                auto span = occurrenceOf(i, numbers[i].to);
                if (!span || !(span->first > previous) || !(span->first <= reach))
                    break;
                previous = span->first;
                ++numbers[i].to;
                if (span->second > reach) {
                    reach = span->second;
                    grew = true;
                }
            }
        }
    }
}

std::optional<bool> LChartDiscontinuousDateTimeAxis::knownToCover(size_t i, double seconds) const
{
    if (i >= m_occurrences.size())
        return std::nullopt;
    const auto& spans = m_occurrences[i].spans;
    // Between the first known start and the last, the last occurrence starting at or before the
    // seconds is known.
    if (spans.empty() || !(seconds >= spans.front().first) || !(seconds < spans.back().first))
        return std::nullopt;
    auto after = std::upper_bound(
        spans.begin(), spans.end(), seconds, [](double value, const Span& span) { return value < span.first; });
    return seconds < std::prev(after)->second;
}

bool LChartDiscontinuousDateTimeAxis::dataAllLeftOut() const
{
    auto extent = dataExtent();
    if (!extent)
        return false;
    // Series on the axis, none holding a kept point: every point given was left out, though
    // kept time may lie between the first and the last (two weekends a week apart).
    if (!ownedSeries().empty() && chart() && !visibleRangeInternal())
        return true;
    const auto& skips = skipList();
    if (!skips || !skips->skipContaining(extent->first) || !skips->skipContaining(extent->second))
        return false;
    // Kept time between the two ends would part their compressed places.
    return extent->first - skips->sumOfSkipsUpTo(extent->first)
        == extent->second - skips->sumOfSkipsUpTo(extent->second);
}

Ref<LChartRange> LChartDiscontinuousDateTimeAxis::rangeOfDataLeftOut() const
{
    auto extent = dataExtent();
    if (!extent || !dataAllLeftOut())
        return nullptr;
    double min = transformValueToInternal(Value::date(extent->first)).doubleValue();
    double max = transformValueToInternal(Value::date(extent->second)).doubleValue();
    if (!std::isfinite(min) || !std::isfinite(max) || max < min)
        return nullptr;
    // Left-out time that holds all of the data is compressed to one place: the range is about it,
    // as about a single date.
    if (!(min < max)) {
        min -= 0.5;
        max += 0.5;
    }
    return LChartRange::initWithMinimumAndMaximum(Value(min), Value(max));
}

bool LChartDiscontinuousDateTimeAxis::isSkippedData(const Value& value) const
{
    if (value.isNil())
        return false;
    double seconds = LChartSecondsOfDateValue(value);
    if (LChartAxis::isSkippedData(Value::date(seconds)))
        return true;
    // Over the data the known occurrences answer; elsewhere the period walks to the date.
    for (size_t i = 0; i < m_repeatedSkips.size(); ++i) {
        auto covered = knownToCover(i, seconds);
        if (covered ? *covered : m_repeatedSkips[i]->skipsOver(NSDate::dateWithTimeIntervalSince1970(seconds)))
            return true;
    }
    return false;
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
        return keptTickAtOrAfter(tick, frequency);
    return stepBackOutOfSkips(
        *skipList(), tick, [](const std::optional<AnchoredTick>& t) { return t->seconds; },
        [&](double start) { return LChartDateTimeAxis::tickBeside(start, frequency, std::nullopt, true); });
}

std::optional<LChartDateTimeAxis::AnchoredTick> LChartDiscontinuousDateTimeAxis::keptTickAtOrAfter(
    std::optional<AnchoredTick> tick, const LChartDateFrequency& frequency) const
{
    // A multiple in skipped time is dropped, not drawn at the skip's edge: there it would stand
    // under the label of a date that is none of the frequency's, or share its place with the
    // kept multiple after the skip. The walk goes on from the first multiple after the skip
    // that is kept, found by jumping from skip to skip rather than by stepping through the
    // multiples inside each (a second's frequency over a weekend would take 172,800 steps). A
    // frequency none of whose multiples is kept leaves the skipped stretch of the axis without
    // ticks. Skips never overlap, so each round lands past one more of them.
    // Beyond the skips laid over the data the periods still leave time out (a range panned past
    // the data shows it), so they are asked there. A multiple past the visible range's end is
    // not drawn: the walk stops there, as it would run on for ever where every multiple is left
    // out (midnights every other week under nightly periods).
    const auto& range = axisRangeInternal();
    const double shownEnd = range ? transformValueToExternal(range->maximum()).doubleValue() : INFINITY;
    for (int32_t n = 0; tick && n < kMaxStepsBack && !(tick->seconds > shownEnd); ++n) {
        auto end = endOfLeftOutTimeAt(tick->seconds);
        if (!end)
            break;
        if (!std::isfinite(tick->multiples)) {
            // Off the anchor's multiples (an anchor beyond the calendar's reach) there is no
            // multiple to look for: the first kept moment stands in for it.
            tick->seconds = *end;
            continue;
        }
        auto after = firstAnchoredTickAtOrAfter(*end, frequency);
        // The calendar cannot count that far: no later multiple, so the walk ends here.
        if (!after || !(after->seconds > tick->seconds))
            return std::nullopt;
        tick = after;
    }
    return tick;
}

std::optional<double> LChartDiscontinuousDateTimeAxis::endOfLeftOutTimeAt(double seconds) const
{
    std::optional<double> end;
    double at = seconds;
    // Each round moves past one more stretch; stretches that meet end to end are walked over.
    for (int32_t round = 0; round < 64; ++round) {
        std::optional<double> past;
        if (auto skip = skipList()->skipContaining(at)) {
            past = skip->end();
        } else {
            const auto date = NSDate::dateWithTimeIntervalSince1970(at);
            // Copies walk to the moment: the axis' own periods keep their places for the loads.
            for (const auto& period : m_repeatedSkips) {
                auto walker = period->copy();
                if (walker->skipsOver(date))
                    past = std::max(past.value_or(at), walker->periodEnd()->timeIntervalSince1970());
            }
            for (const auto& period : m_singleSkips) {
                const double start = period->periodStart()->timeIntervalSince1970();
                const double stop = period->periodEnd()->timeIntervalSince1970();
                if (start <= at && at < stop)
                    past = std::max(past.value_or(at), stop);
            }
        }
        if (!past || !(*past > at))
            break;
        end = at = *past;
    }
    return end;
}

bool LChartDiscontinuousDateTimeAxis::leftOutPastTheVisibleEnd(double value) const
{
    const auto& range = axisRangeInternal();
    if (!range || !(value > range->max()))
        return false;
    return endOfLeftOutTimeAt(transformValueToExternal(Value(value)).doubleValue()).has_value();
}

bool LChartDiscontinuousDateTimeAxis::standsPastTheVisibleEnd(double value) const
{
    const auto& range = axisRangeInternal();
    if (!range || !skipList() || skipList()->isEmpty() || value < range->max())
        return false;
    // The range's end read back into data time lies where the time after the skip holding it
    // starts; the moment just before that is then skipped.
    double end = transformValueToExternal(range->maximum()).doubleValue();
    return skipList()->skipContaining(std::nextafter(end, -INFINITY)) != nullptr;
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
    // What is known and laid goes with the copy's skip list, so a load on the loading queue
    // computes and lays only what it adds.
    copy->m_occurrences = m_occurrences;
    copy->m_laid = m_laid;
    copy->m_occurrencesComputed = m_occurrencesComputed;
    copy->m_needSkipUpdate = m_needSkipUpdate;
    return copy;
}

void LChartDiscontinuousDateTimeAxis::reconfigureFromStubbedAxisCopy(const LChartAxis& copy)
{
    LChartDateTimeAxis::reconfigureFromStubbedAxisCopy(copy);
    if (auto* discontinuous = dynamic_cast<const LChartDiscontinuousDateTimeAxis*>(&copy)) {
        m_repeatedSkips = discontinuous->m_repeatedSkips;
        m_singleSkips = discontinuous->m_singleSkips;
        m_occurrences = discontinuous->m_occurrences;
        m_laid = discontinuous->m_laid;
        m_occurrencesComputed = discontinuous->m_occurrencesComputed;
        m_needSkipUpdate = discontinuous->m_needSkipUpdate;
        m_dataMin = discontinuous->m_dataMin;
        m_dataMax = discontinuous->m_dataMax;
    }
}
