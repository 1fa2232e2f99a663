#include "charts/LChartRepeatedTimePeriod.h"

#include "charts/LChartDateFrequency.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSString.h"

Ref<LChartRepeatedTimePeriod> LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
    const Ref<NSDate>& start, const Ref<LChartDateFrequency>& length, const Ref<LChartDateFrequency>& frequency)
{
    auto period = make<LChartRepeatedTimePeriod>();
    period->initialiseWithStartAndLength(start, length);
    if (!frequency)
        LatticeChartLog::fatalLogMessageFromSource(
            NSString::stringWithFormat("%@: frequency is nil", period->className()), period.get());
    if (!(frequency->toSeconds() > 0))
        LatticeChartLog::fatalLogMessageFromSource(
            NSString::stringWithFormat("%@: frequency must be greater than zero", period->className()), period.get());
    if (!(length->toSeconds() < frequency->toSeconds()))
        LatticeChartLog::fatalLogMessageFromSource(
            NSString::stringWithFormat("%@: length must be shorter than frequency", period->className()), period.get());
    period->m_frequency = frequency;
    period->m_first = start->timeIntervalSince1970();
    return period;
}

Ref<LChartRepeatedTimePeriod> LChartRepeatedTimePeriod::copy() const
{
    auto period
        = initWithStartAndLengthAndFrequency(NSDate::dateWithTimeIntervalSince1970(m_first), m_length, m_frequency);
    // The calendar the period was made with, not today's: the device's zone may have moved since.
    period->m_cal = m_cal ? m_cal->copy() : nullptr;
    period->m_start = m_start;
    period->m_index = m_index;
    return period;
}

Ref<LChartRepeatedTimePeriod> LChartRepeatedTimePeriod::initWithStartAndLength(
    const Ref<NSDate>&, const Ref<LChartDateFrequency>&)
{
    LatticeChartLog::fatalLogMessageFromSource(NSString::stringWithFormat("You must initialise a repeated date period "
                                                                          "using %@",
                                                   "initWithStart:andLength:andFrequency:"),
        nullptr);
}

bool LChartRepeatedTimePeriod::isEqual(const NSObject* other) const
{
    auto* period = dynamic_cast<const LChartRepeatedTimePeriod*>(other);
    if (!period || !m_frequency || !period->m_frequency || !m_length->isEqual(period->m_length.get())
        || !m_frequency->isEqual(period->m_frequency.get()))
        return false;
    return period == this || (startsAt(period->m_first) && period->startsAt(m_first));
}

std::string LChartRepeatedTimePeriod::description() const
{
    return NSString::stringWithFormat(
        "%@ x %@", LChartTimePeriod::description(), m_frequency ? m_frequency->description() : std::string("(null)"));
}

std::optional<double> LChartRepeatedTimePeriod::occurrenceStart(double index) const
{
    if (!m_cal || !m_frequency)
        return std::nullopt;
    return m_frequency->multipleFrom(*m_cal, m_first, index);
}

std::optional<std::pair<double, double>> LChartRepeatedTimePeriod::occurrence(double index) const
{
    auto start = occurrenceStart(index);
    auto end = start ? m_length->multipleFrom(*m_cal, *start, 1) : std::nullopt;
    if (!end)
        return std::nullopt;
    return std::pair { *start, *end };
}

bool LChartRepeatedTimePeriod::startsAt(double seconds) const
{
    if (!m_cal || !m_frequency)
        return false;
    auto found = m_frequency->firstMultipleAtOrAfter(*m_cal, m_first, seconds);
    return found && found->seconds == seconds;
}

void LChartRepeatedTimePeriod::moveTo(double index, double start)
{
    m_index = index;
    m_start = NSDate::dateWithTimeIntervalSince1970(start);
}

bool LChartRepeatedTimePeriod::canStep() const
{
    if (!m_start)
        return false;
    double start = m_start->timeIntervalSince1970();
    auto later = occurrenceStart(m_index + 1);
    auto earlier = occurrenceStart(m_index - 1);
    return later && earlier && *later > start && *earlier < start;
}

void LChartRepeatedTimePeriod::hop(bool forward)
{
    // Counted from the first start, not stepped from the current one: a step from 29 February
    // would otherwise carry the 29th on into every later month.
    double index = m_index + (forward ? 1 : -1);
    auto start = occurrenceStart(index);
    double current = m_start->timeIntervalSince1970();
    if (start && (forward ? *start > current : *start < current))
        moveTo(index, *start);
}

bool LChartRepeatedTimePeriod::isBefore(const Ref<NSDate>& date) const
{
    return m_start->timeIntervalSince1970() < date->timeIntervalSince1970();
}

void LChartRepeatedTimePeriod::positionBefore(const Ref<NSDate>& date)
{
    // The occurrence wanted is computed in a few calendar sums rather than walked to one
    // frequency at a time, which from a start years away would not end. The last occurrence at
    // or before the date is the first at or after it, or the one before that. A date the
    // calendar cannot count to from the first start leaves the period where it is.
    double target = date->timeIntervalSince1970();
    if (!m_cal)
        return;
    auto after = m_frequency->firstMultipleAtOrAfter(*m_cal, m_first, target);
    if (!after)
        return;
    if (after->seconds <= target) {
        moveTo(after->multiples, after->seconds);
        return;
    }
    if (auto before = occurrenceStart(after->multiples - 1))
        moveTo(after->multiples - 1, *before);
}

bool LChartRepeatedTimePeriod::skipsOver(const Ref<NSDate>& date)
{
    positionBefore(date);
    double seconds = date->timeIntervalSince1970();
    return m_start->timeIntervalSince1970() <= seconds && seconds < periodEnd()->timeIntervalSince1970();
}
