#include "charts/LChartRepeatedTimePeriod.h"

#include "charts/LChartDateFrequency.h"
#include "charts/tests/ChartTestSupport.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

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
