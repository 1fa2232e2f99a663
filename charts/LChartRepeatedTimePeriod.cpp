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
    return period && LChartTimePeriod::isEqual(other) && m_frequency && m_frequency->isEqual(period->m_frequency.get());
}

std::string LChartRepeatedTimePeriod::description() const
{
    return NSString::stringWithFormat(
        "%@ x %@", LChartTimePeriod::description(), m_frequency ? m_frequency->description() : std::string("(null)"));
}

bool LChartRepeatedTimePeriod::canStep() const
{
    if (!m_cal || !m_start)
        return false;
    double start = m_start->timeIntervalSince1970();
    auto later = m_frequency->multipleFrom(*m_cal, start, 1);
    auto earlier = m_frequency->multipleFrom(*m_cal, start, -1);
    return later && earlier && *later > start && *earlier < start;
}

void LChartRepeatedTimePeriod::hop(bool forward)
{
    auto components = forward ? m_frequency->dateComponents() : m_frequency->getNegativeDateComponents();
    if (auto moved = m_cal->dateByAddingComponentsToDateOptions(components, m_start))
        m_start = moved;
}

bool LChartRepeatedTimePeriod::isBefore(const Ref<NSDate>& date) const
{
    return m_start->timeIntervalSince1970() < date->timeIntervalSince1970();
}

void LChartRepeatedTimePeriod::positionBefore(const Ref<NSDate>& date)
{
    // The occurrences are the start's calendar multiples of the frequency, so the one wanted
    // is computed in a few calendar sums rather than walked to one frequency at a time, which
    // from a start years away would not end. The last multiple at or before the date is the
    // first at or after it, or the one before that. A date the calendar cannot count to from
    // the start leaves the period where it is.
    double target = date->timeIntervalSince1970();
    double start = m_start->timeIntervalSince1970();
    if (!m_cal || start == target)
        return;
    auto after = m_frequency->firstMultipleAtOrAfter(*m_cal, start, target);
    if (!after)
        return;
    std::optional<double> occurrence = after->seconds;
    if (after->seconds > target)
        occurrence = m_frequency->multipleFrom(*m_cal, start, after->multiples - 1);
    if (occurrence)
        m_start = NSDate::dateWithTimeIntervalSince1970(*occurrence);
}

bool LChartRepeatedTimePeriod::skipsOver(const Ref<NSDate>& date)
{
    positionBefore(date);
    double seconds = date->timeIntervalSince1970();
    return m_start->timeIntervalSince1970() <= seconds && seconds < periodEnd()->timeIntervalSince1970();
}
