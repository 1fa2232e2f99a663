#include "charts/LChartRepeatedTimePeriod.h"

#include "charts/LChartDateFrequency.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartSkip.h"
#include "charts/LChartSkipList.h"
#include "charts/tests/ChartTestSupport.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr double kDay = 86400;
// Saturday 2013-12-28 00:00 UTC.
constexpr double kSaturday = 1388188800;

Ref<NSDate> at(double seconds)
{
    return NSDate::dateWithTimeIntervalSince1970(seconds);
}

struct UtcZone {
    UtcZone() { NSTimeZone::setDefaultTimeZoneForTesting("UTC"); }
    ~UtcZone() { NSTimeZone::resetForTesting(); }
};

} // namespace

TEST(LChartRepeatedTimePeriod, WalksToTheOccurrenceAroundADate)
{
    UtcZone zone;
    auto weekend = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        at(kSaturday), LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithDay(7));
    EXPECT_EQ(weekend->periodEnd()->timeIntervalSince1970(), kSaturday + 2 * kDay);

    struct Case {
        double date;
        bool skipped;
        double occurrence;
    } cases[] = {
        { kSaturday + 7 * kDay + 12 * 3600, true, kSaturday + 7 * kDay }, // the next Saturday noon
        { kSaturday + 9 * kDay, false, kSaturday + 7 * kDay }, // Monday 00:00: the end is open
        { kSaturday + 6 * kDay, false, kSaturday }, // Friday
        { kSaturday - 6 * kDay, true, kSaturday - 7 * kDay }, // the Sunday before
        { kSaturday + 70 * kDay, true, kSaturday + 70 * kDay }, // exactly on a start
    };
    for (const auto& c : cases) {
        EXPECT_EQ(weekend->skipsOver(at(c.date)), c.skipped) << c.date;
        EXPECT_EQ(weekend->periodStart()->timeIntervalSince1970(), c.occurrence) << c.date;
    }
    EXPECT_TRUE(weekend->isEqual(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        at(kSaturday + 70 * kDay), LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithDay(7))
                                     .get()));
}

TEST(LChartRepeatedTimePeriod, RefusesPeriodsThatCannotRepeat)
{
    LogCapture log;
    FatalErrorsThrow fatal;
    auto week = LChartDateFrequency::initWithDay(7);
    EXPECT_THROW(
        LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(at(kSaturday), week, week), ChartFatalError);
    EXPECT_THROW(
        LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(at(kSaturday), week, nullptr), ChartFatalError);
    EXPECT_THROW(LChartRepeatedTimePeriod::initWithStartAndLength(at(kSaturday), week), ChartFatalError);
    EXPECT_THROW(LChartTimePeriod::initWithStartAndLength(nullptr, week), ChartFatalError);
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[1].rfind("LChartRepeatedTimePeriod: frequency is nil", 0), 0u);
    EXPECT_EQ(
        messages[2].rfind("You must initialise a repeated date period using initWithStart:andLength:andFrequency:", 0),
        0u);
    EXPECT_EQ(messages[3].rfind("LChartTimePeriod: start-date is nil", 0), 0u);
}

namespace {

// Where stepping a period one frequency at a time from its start leaves it for a date: on
// past the date, then back to the last start at or before it.
double steppedOccurrence(
    double start, const Ref<LChartDateFrequency>& length, const Ref<LChartDateFrequency>& frequency, double date)
{
    auto period = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(at(start), length, frequency);
    while (period->periodStart()->timeIntervalSince1970() < date)
        period->hopForward();
    while (period->periodStart()->timeIntervalSince1970() > date)
        period->hopBackward();
    return period->periodStart()->timeIntervalSince1970();
}

} // namespace

// Near the start, positioning lands where stepping one frequency at a time does, in every
// unit and both directions.
TEST(LChartRepeatedTimePeriod, PositionsWhereSteppingWould)
{
    UtcZone zone;
    struct Case {
        const char* name;
        Ref<LChartDateFrequency> length;
        Ref<LChartDateFrequency> frequency;
        double offset;
    };
    const Case cases[] = {
        { "seconds, ahead", LChartDateFrequency::initWithSecond(1), LChartDateFrequency::initWithSecond(3), 100 },
        { "seconds, behind", LChartDateFrequency::initWithSecond(1), LChartDateFrequency::initWithSecond(3), -100 },
        { "minutes, ahead", LChartDateFrequency::initWithMinute(5), LChartDateFrequency::initWithMinute(15), 7201 },
        { "hours, behind", LChartDateFrequency::initWithHour(1), LChartDateFrequency::initWithHour(8), -90001 },
        { "days, ahead", LChartDateFrequency::initWithHour(12), LChartDateFrequency::initWithDay(1), 10.5 * kDay },
        { "weeks, behind", LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithWeek(1), -40 * kDay },
        { "months, ahead", LChartDateFrequency::initWithDay(3), LChartDateFrequency::initWithMonth(1), 400 * kDay },
        { "months, behind", LChartDateFrequency::initWithDay(3), LChartDateFrequency::initWithMonth(2), -400 * kDay },
        { "years, ahead", LChartDateFrequency::initWithMonth(1), LChartDateFrequency::initWithYear(1), 3000 * kDay },
        { "years, behind", LChartDateFrequency::initWithMonth(1), LChartDateFrequency::initWithYear(1), -3000 * kDay },
        { "exactly on a start", LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithWeek(1), 70 * kDay },
        { "at the start", LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithWeek(1), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double date = kSaturday + c.offset;
        auto period
            = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(at(kSaturday), c.length, c.frequency);
        period->positionBefore(at(date));
        EXPECT_EQ(
            period->periodStart()->timeIntervalSince1970(), steppedOccurrence(kSaturday, c.length, c.frequency, date));
    }
}

// However far the date lies from the period's start, positioning takes a few calendar sums:
// a start 300,000 years away, or a 2-second period walked from 1970 to 2026.
TEST(LChartRepeatedTimePeriod, PositionsFarFromItsStartWithoutWalkingThere)
{
    UtcZone zone;
    // 109,572,750 days: a whole number of weeks.
    const double farYears = 300000 * 365.2425 * kDay;
    // 2026-01-01 00:00:00 UTC, an even number of seconds from 1970.
    const double newYear2026 = 1767225600;
    struct Case {
        const char* name;
        double start;
        Ref<LChartDateFrequency> length;
        Ref<LChartDateFrequency> frequency;
        double date;
        double occurrence;
        bool skipped;
    };
    const Case cases[] = {
        { "weekends 300,000 years ahead", kSaturday, LChartDateFrequency::initWithDay(2),
            LChartDateFrequency::initWithDay(7), kSaturday + farYears + 3 * kDay, kSaturday + farYears, false },
        { "weekends 300,000 years behind", kSaturday, LChartDateFrequency::initWithDay(2),
            LChartDateFrequency::initWithWeek(1), kSaturday - farYears + kDay, kSaturday - farYears, true },
        { "every other second from 1970 to 2026", 0, LChartDateFrequency::initWithSecond(1),
            LChartDateFrequency::initWithSecond(2), newYear2026 + 1.5, newYear2026, false },
        { "every other second from 2026 back to 1970", newYear2026, LChartDateFrequency::initWithSecond(1),
            LChartDateFrequency::initWithSecond(2), 0.5, 0, true },
        { "hours 340,000 years ahead", kSaturday, LChartDateFrequency::initWithHour(1),
            LChartDateFrequency::initWithHour(3), kSaturday + 3 * 3600 * 1e9 + 10, kSaturday + 3 * 3600 * 1e9, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HangGuard guard(std::chrono::seconds(20), std::string("positioning a repeated period, ") + c.name);
        auto period = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(at(c.start), c.length, c.frequency);
        EXPECT_EQ(period->skipsOver(at(c.date)), c.skipped);
        EXPECT_EQ(period->periodStart()->timeIntervalSince1970(), c.occurrence);
    }
}

// Every occurrence is the first start plus a whole number of frequencies, computed from that
// start: a monthly period from the 31st ends each month on its last day rather than sliding to
// the 28th after February, and a yearly one from 29 February comes back to 29 February in leap
// years. The walk gives the same dates forwards, backwards and from wherever it is positioned,
// and an axis lays its skips on them.
TEST(LChartRepeatedTimePeriod, OccurrencesAreMultiplesOfTheFirstStartWhereverTheWalkBegins)
{
    struct Case {
        const char* name;
        const char* zone;
        double start;
        Ref<LChartDateFrequency> frequency;
        std::vector<double> occurrences; // in order; the walk starts from the first
    };
    const Case cases[] = {
        { "monthly from 31 January 2024", "UTC", 1706659200, LChartDateFrequency::initWithMonth(1),
            // 31 Jan, 29 Feb, 31 Mar, 30 Apr, 31 May, 30 Jun 2024
            { 1706659200, 1709164800, 1711843200, 1714435200, 1717113600, 1719705600 } },
        { "monthly from 31 May 2024, walked from its start", "UTC", 1717113600, LChartDateFrequency::initWithMonth(1),
            { 1709164800, 1711843200, 1714435200, 1717113600, 1719705600 } },
        { "yearly from 29 February 2024", "UTC", 1709164800, LChartDateFrequency::initWithYear(1),
            // 29 Feb 2024, 28 Feb 2025, 2026, 2027, 29 Feb 2028
            { 1709164800, 1740700800, 1772236800, 1803772800, 1835395200 } },
        { "monthly New York midnights from 31 January 2026", "America/New_York", 1769835600,
            LChartDateFrequency::initWithMonth(1),
            // 31 Jan, 28 Feb (EST), 31 Mar, 30 Apr (EDT: clocks went forward on 8 March)
            { 1769835600, 1772254800, 1774929600, 1777521600 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSTimeZone::setDefaultTimeZoneForTesting(c.zone);
        auto length = LChartDateFrequency::initWithHour(6);
        auto period = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(at(c.start), length, c.frequency);
        const auto& want = c.occurrences;
        // Forwards from the first, and backwards from the last.
        period->positionBefore(at(want.front()));
        for (size_t i = 0; i < want.size(); ++i, period->hopForward())
            EXPECT_EQ(period->periodStart()->timeIntervalSince1970(), want[i]) << "forwards " << i;
        period->positionBefore(at(want.back() + 3600));
        for (size_t i = want.size(); i-- > 0; period->hopBackward())
            EXPECT_EQ(period->periodStart()->timeIntervalSince1970(), want[i]) << "backwards " << i;
        // Positioned anywhere, the walk is on the same dates.
        for (size_t i = 0; i < want.size(); ++i) {
            period->positionBefore(at(want[i] + 7200));
            EXPECT_EQ(period->periodStart()->timeIntervalSince1970(), want[i]) << "positioned " << i;
            EXPECT_TRUE(period->skipsOver(at(want[i] + 3600))) << i;
        }
        // An axis lays one skip on each occurrence over the data.
        auto axis = LChartDiscontinuousDateTimeAxis::init();
        axis->setCal(NSCalendar::currentCalendar());
        axis->addExcludedRepeatedTimePeriod(
            LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(at(c.start), length, c.frequency));
        axis->setRefDate(want.front());
        axis->configureWithDataMinAndDataMax(Value::date(want.front() + 3600), Value::date(want.back() + 3600));
        auto skips = axis->skipList()->skips();
        ASSERT_EQ(skips.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(skips[i]->start(), want[i]) << "skip " << i;
            EXPECT_EQ(skips[i]->length(), 6 * 3600) << "skip " << i;
        }
        NSTimeZone::resetForTesting();
    }
}

// A repeated period stands for its series of occurrences: after a load has walked it (or
// replaced it with the load copy's walked period), an equal period made by the caller still
// finds and removes it, and one on other dates does not.
TEST(LChartRepeatedTimePeriod, AnEqualPeriodRemovesItAfterLoadsHaveWalkedIt)
{
    UtcZone zone;
    auto weekend = [](double start) {
        return LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            at(start), LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithDay(7));
    };
    auto monthly = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        at(1706659200), LChartDateFrequency::initWithDay(1), LChartDateFrequency::initWithMonth(1)); // from 31 Jan
    auto fromThe29th = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        at(1709164800), LChartDateFrequency::initWithDay(1), LChartDateFrequency::initWithMonth(1)); // from 29 Feb
    EXPECT_TRUE(weekend(kSaturday)->isEqual(weekend(kSaturday + 700 * kDay).get()));
    EXPECT_FALSE(weekend(kSaturday)->isEqual(weekend(kSaturday + kDay).get()));
    // 29 February is an occurrence of the period from 31 January, but not the other way round.
    EXPECT_FALSE(monthly->isEqual(fromThe29th.get()));
    EXPECT_FALSE(fromThe29th->isEqual(monthly.get()));

    for (bool onTheLoadingQueue : { false, true }) {
        SCOPED_TRACE(onTheLoadingQueue ? "loading queue" : "layout pass");
        auto axis = LChartDiscontinuousDateTimeAxis::init();
        axis->setCal(NSCalendar::currentCalendar());
        axis->addExcludedRepeatedTimePeriod(weekend(kSaturday));
        axis->addExcludedRepeatedTimePeriod(monthly);
        axis->setRefDate(kSaturday + 300 * kDay);
        auto from = Value::date(kSaturday + 300 * kDay), to = Value::date(kSaturday + 400 * kDay);
        if (onTheLoadingQueue) {
            auto copy = axis->stubCopyOfAxisForDataLoading();
            copy->configureWithDataMinAndDataMax(from, to);
            axis->reconfigureFromStubbedAxisCopy(*copy);
        } else {
            axis->configureWithDataMinAndDataMax(from, to);
        }
        axis->removeExcludedRepeatedTimePeriod(fromThe29th);
        EXPECT_EQ(axis->excludedRepeatedTimePeriods().size(), 2u);
        axis->removeExcludedRepeatedTimePeriod(weekend(kSaturday - 70 * kDay));
        axis->removeExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            at(1706659200), LChartDateFrequency::initWithDay(1), LChartDateFrequency::initWithMonth(1)));
        EXPECT_TRUE(axis->excludedRepeatedTimePeriods().empty());
    }
}

// A period whose frequency is changed in place counts its occurrences anew the next time it is
// positioned, even when it stands on the date already.
TEST(LChartRepeatedTimePeriod, PositioningAfterTheFrequencyChangesCountsAnew)
{
    UtcZone zone;
    auto period = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        at(kSaturday), LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithDay(7));
    period->positionBefore(at(kSaturday + 70 * kDay));
    EXPECT_EQ(period->occurrenceIndex(), 10);
    period->frequency()->setDay(14);
    period->positionBefore(at(kSaturday + 70 * kDay));
    EXPECT_EQ(period->occurrenceIndex(), 5);
    period->hopForward();
    EXPECT_EQ(period->periodStart()->timeIntervalSince1970(), kSaturday + 84 * kDay);
}
