#include "charts/LChartDiscontinuousDateTimeAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSkipList.h"
#include "charts/LChartTickMark.h"
#include "charts/LChartTickStyle.h"
#include "charts/LChartTimePeriod.h"
#include "charts/tests/ChartAxisFixtures.h"
#include "charts/tests/ChartTestSupport.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "graphics/UIFont.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kDaySeconds = 86400;
// Wednesday 2014-01-01 00:00 UTC, and the Saturday before it.
constexpr double kWednesday = 1388534400;
constexpr double kSaturday = kWednesday - 4 * kDaySeconds;

struct WeekendAxis {
    WeekendAxis()
    {
        NSTimeZone::setDefaultTimeZoneForTesting("UTC");
        axis->setCal(NSCalendar::currentCalendar());
        axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            NSDate::dateWithTimeIntervalSince1970(kSaturday + 70 * kDaySeconds), LChartDateFrequency::initWithDay(2),
            LChartDateFrequency::initWithDay(7)));
        axis->setRefDate(kWednesday);
        // Data from a Wednesday to the Wednesday two weeks later.
        axis->configureWithDataMinAndDataMax(Value::date(kWednesday), Value::date(kWednesday + 14 * kDaySeconds));
    }
    ~WeekendAxis() { NSTimeZone::resetForTesting(); }

    Ref<LChartDiscontinuousDateTimeAxis> axis { LChartDiscontinuousDateTimeAxis::init() };
};

} // namespace

TEST(LChartDiscontinuousDateTimeAxis, TurnsTheWeekendsAroundTheDataIntoSkips)
{
    WeekendAxis f;
    const auto& skips = f.axis->skipList()->skips();
    ASSERT_EQ(skips.size(), 3u);
    for (size_t i = 0; i < skips.size(); ++i) {
        EXPECT_EQ(skips[i]->start(), kSaturday + 7 * kDaySeconds * i) << i;
        EXPECT_EQ(skips[i]->length(), 2 * kDaySeconds) << i;
    }
    EXPECT_FALSE(f.axis->needSkipUpdate());
    EXPECT_TRUE(f.axis->isSkippedData(Value::date(kWednesday + 3 * kDaySeconds + 3600))); // Saturday 01:00
    EXPECT_TRUE(f.axis->isSkippedData(Value(kWednesday + 60 * kDaySeconds + 3600))); // a weekend beyond the data
    EXPECT_FALSE(f.axis->isSkippedData(Value::date(kWednesday + 5 * kDaySeconds))); // Monday 00:00
    EXPECT_FALSE(f.axis->isSkippedData(Value()));

    f.axis->removeExcludedRepeatedTimePeriod(f.axis->excludedRepeatedTimePeriods().front());
    EXPECT_TRUE(f.axis->needSkipUpdate());
    f.axis->addExcludedTimePeriod(LChartTimePeriod::initWithStartAndLength(
        NSDate::dateWithTimeIntervalSince1970(kWednesday + kDaySeconds), LChartDateFrequency::initWithHour(6)));
    f.axis->updateAllSkips();
    ASSERT_EQ(f.axis->skipList()->skips().size(), 1u);
    EXPECT_EQ(f.axis->skipList()->skips()[0]->length(), 6 * 3600);
}

TEST(LChartDiscontinuousDateTimeAxis, CompressesSkippedTimeAndStepsBackOverIt)
{
    WeekendAxis f;
    struct Case {
        const char* name;
        double real;
        double internal;
    } cases[] = {
        // The weekend before the data already lies below every data point.
        { "first point", kWednesday, -2 * kDaySeconds },
        { "Friday noon", kWednesday + 2.5 * kDaySeconds, 0.5 * kDaySeconds },
        { "Monday", kWednesday + 5 * kDaySeconds, kDaySeconds },
        { "next Monday", kWednesday + 12 * kDaySeconds, 6 * kDaySeconds },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.axis->transformValueToInternal(Value::date(c.real)).doubleValue(), c.internal);
        EXPECT_EQ(f.axis->transformValueToExternal(Value(c.internal)).doubleValue(), c.real);
    }
    // Saturday noon compresses onto the weekend's start.
    EXPECT_EQ(f.axis->transformValueToInternal(Value(kWednesday + 3.5 * kDaySeconds)).doubleValue(), kDaySeconds);

    // Daily ticks: a backward step into the weekend continues from the weekend's start.
    f.axis->setMajorTickFrequency(Value(LChartDateFrequency::initWithDay(1)));
    auto day = LChartDateFrequency::initWithDay(1);
    auto back = f.axis->dateFromApplyingComponentsToDateGoingBackwardsMajor(day->getNegativeDateComponents(),
        NSDate::dateWithTimeIntervalSince1970(kWednesday + 5 * kDaySeconds + 12 * 3600), true, true);
    EXPECT_EQ(back->timeIntervalSince1970(), kWednesday + 2 * kDaySeconds); // Friday 00:00
    auto forward = f.axis->dateFromApplyingComponentsToDateGoingBackwardsMajor(
        day->dateComponents(), NSDate::dateWithTimeIntervalSince1970(kWednesday + 2 * kDaySeconds), false, true);
    EXPECT_EQ(forward->timeIntervalSince1970(), kWednesday + 3 * kDaySeconds); // forwards lands where it lands
    // The first daily tick at or after Friday noon is found in real time from the anchor (the
    // Wednesday of the reference date), not by dividing compressed time: Saturday 00:00, which
    // lies in the weekend and so stands at the weekend's place.
    f.axis->setAnimationEnabled(false);
    f.axis->setAllowPanningOutOfMaxRange(true);
    f.axis->setRangeInternalWithMinimumAndMaximum(Value(0.5 * kDaySeconds), Value(6 * kDaySeconds));
    f.axis->setInternalMajorTickFrequency(Value(LChartDateFrequency::initWithDay(1)));
    EXPECT_EQ(f.axis->firstMajorTick().doubleValue(), kDaySeconds);
    f.axis->setRangeInternalWithMinimumAndMaximum(Value(1.5 * kDaySeconds), Value(6 * kDaySeconds));
    EXPECT_EQ(f.axis->firstMajorTick().doubleValue(), 2 * kDaySeconds); // Tuesday 00:00

    auto stub = std::dynamic_pointer_cast<LChartDiscontinuousDateTimeAxis>(f.axis->stubCopyOfAxisForDataLoading());
    ASSERT_TRUE(stub);
    // The stub carries equal periods (objects of its own: see the next test).
    const auto& copied = stub->excludedRepeatedTimePeriods();
    const auto& live = f.axis->excludedRepeatedTimePeriods();
    ASSERT_EQ(copied.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i)
        EXPECT_TRUE(copied[i]->isEqual(live[i].get())) << i;
}

TEST(LChartDiscontinuousDateTimeAxis, ALoadCopyMovesItsOwnRepeatedPeriods)
{
    WeekendAxis f;
    const auto& live = f.axis->excludedRepeatedTimePeriods();
    ASSERT_EQ(live.size(), 1u);
    double start = live.front()->periodStart()->timeIntervalSince1970();
    auto copy = std::dynamic_pointer_cast<LChartDiscontinuousDateTimeAxis>(f.axis->stubCopyOfAxisForDataLoading());
    ASSERT_TRUE(copy);
    const auto& copied = copy->excludedRepeatedTimePeriods();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_NE(copied.front(), live.front());
    EXPECT_TRUE(copied.front()->isEqual(live.front().get()));
    // Loading walks the copy's period along the data; the live axis' period stays put.
    copied.front()->positionBefore(NSDate::dateWithTimeIntervalSince1970(kWednesday + 300 * kDaySeconds));
    EXPECT_EQ(live.front()->periodStart()->timeIntervalSince1970(), start);
}

// Weekends first excluded 300,000 years before (or after) the data still become the skips
// around it, without walking the weeks between.
TEST(LChartDiscontinuousDateTimeAxis, ExcludesPeriodsThatStartFarFromTheData)
{
    // 109,572,750 days: a whole number of weeks.
    const double farYears = 300000 * 365.2425 * kDaySeconds;
    for (double offset : { -farYears, farYears }) {
        SCOPED_TRACE(offset);
        HangGuard guard(std::chrono::seconds(20), "laying skips for weekends that start far from the data");
        NSTimeZone::setDefaultTimeZoneForTesting("UTC");
        auto axis = LChartDiscontinuousDateTimeAxis::init();
        axis->setCal(NSCalendar::currentCalendar());
        axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            NSDate::dateWithTimeIntervalSince1970(kSaturday + offset), LChartDateFrequency::initWithDay(2),
            LChartDateFrequency::initWithDay(7)));
        axis->setRefDate(kWednesday);
        axis->configureWithDataMinAndDataMax(Value::date(kWednesday), Value::date(kWednesday + 14 * kDaySeconds));
        const auto& skips = axis->skipList()->skips();
        ASSERT_EQ(skips.size(), 3u);
        for (size_t i = 0; i < skips.size(); ++i)
            EXPECT_EQ(skips[i]->start(), kSaturday + 7 * kDaySeconds * i) << i;
        EXPECT_TRUE(axis->isSkippedData(Value::date(kWednesday + 3 * kDaySeconds + 3600)));
        NSTimeZone::resetForTesting();
    }
}

namespace {

// A discontinuous axis on a New York calendar whose periods are made in New York time.
struct NewYorkAxis {
    NewYorkAxis()
    {
        NSTimeZone::setDefaultTimeZoneForTesting("America/New_York");
        axis->setCal(NSCalendar::currentCalendar());
    }
    ~NewYorkAxis() { NSTimeZone::resetForTesting(); }
    void exclude(double start, Ref<LChartDateFrequency> length, Ref<LChartDateFrequency> frequency)
    {
        axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            NSDate::dateWithTimeIntervalSince1970(start), std::move(length), std::move(frequency)));
    }
    // Lays the skips for data from `from` to `to`.
    void layOver(double from, double to)
    {
        axis->setRefDate(from);
        axis->configureWithDataMinAndDataMax(Value::date(from), Value::date(to));
    }

    Ref<LChartDiscontinuousDateTimeAxis> axis { LChartDiscontinuousDateTimeAxis::init() };
};

constexpr double kNewYorkMarch1 = 1772341200; // 2026-03-01 00:00 EST; clocks go forward on 8 March
constexpr double kNewYorkMarch8 = 1772946000; // 00:00 EST
constexpr double kNewYorkMarch9 = 1773028800; // 00:00 EDT

} // namespace

// Occurrences of repeated periods that overlap (a period longer than a short day, nights
// running into weekends) become one skip covering them all, not two skips that end the process.
TEST(LChartDiscontinuousDateTimeAxis, MergesOverlappingOccurrencesIntoOneSkip)
{
    using D = LChartDateFrequency;
    FatalErrorsThrow fatal;
    struct Case {
        const char* name;
        std::function<void(NewYorkAxis&)> exclude;
        double from, to;
        std::pair<double, double> merged; // one skip the overlapping occurrences make
        size_t skips;
    };
    const Case cases[] = {
        { "23.5 hours every day across the 23-hour day",
            [](NewYorkAxis& f) { f.exclude(kNewYorkMarch1 + 900, D::initWithMinute(1410), D::initWithDay(1)); },
            kNewYorkMarch1 + 4 * kDaySeconds, kNewYorkMarch1 + 11 * kDaySeconds,
            // 8 March 00:15 EST to 9 March 23:45 EDT.
            { kNewYorkMarch8 + 900, kNewYorkMarch9 + 85500 }, 8 },
        { "nights and weekends",
            [](NewYorkAxis& f) {
                f.exclude(kNewYorkMarch1 + 18 * 3600, D::initWithHour(14), D::initWithDay(1));
                f.exclude(kNewYorkMarch1 - kDaySeconds, D::initWithDay(2), D::initWithDay(7)); // Saturday 28 February
            },
            kNewYorkMarch1 + kDaySeconds, kNewYorkMarch1 + 15 * kDaySeconds,
            // Friday 6 March 18:00 EST to Monday 9 March 08:00 EDT.
            { kNewYorkMarch8 - 2 * kDaySeconds + 18 * 3600, kNewYorkMarch9 + 8 * 3600 }, 11 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewYorkAxis f;
        c.exclude(f);
        EXPECT_NO_THROW(f.layOver(c.from, c.to));
        const auto& skips = f.axis->skipList()->skips();
        EXPECT_EQ(skips.size(), c.skips);
        for (size_t i = 1; i < skips.size(); ++i)
            EXPECT_LT(skips[i - 1]->end(), skips[i]->start()) << i;
        auto merged = f.axis->skipList()->skipContaining(c.merged.first);
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->start(), c.merged.first);
        EXPECT_EQ(merged->end(), c.merged.second);
        // Skipped time is left out once: the merged stretch compresses to a single point.
        double at = f.axis->transformValueToInternal(Value(c.merged.first)).doubleValue();
        EXPECT_EQ(f.axis->transformValueToInternal(Value(c.merged.second - 1)).doubleValue(), at);
        EXPECT_EQ(f.axis->transformValueToInternal(Value(c.merged.second + 60)).doubleValue(), at + 60);
        EXPECT_TRUE(f.axis->isSkippedData(Value(c.merged.second - 1)));
        EXPECT_FALSE(f.axis->isSkippedData(Value(c.merged.second)));
    }
}

// A period whose frequency the calendar cannot step (2^31 - 1 years) is refused with a log line
// instead of laying the same skip twice.
TEST(LChartDiscontinuousDateTimeAxis, RefusesAPeriodTheCalendarCannotStep)
{
    LogCapture log;
    FatalErrorsThrow fatal;
    NewYorkAxis f;
    f.exclude(kNewYorkMarch1, LChartDateFrequency::initWithDay(1), LChartDateFrequency::initWithYear(2147483647));
    EXPECT_NO_THROW(f.layOver(kNewYorkMarch1 - 10 * kDaySeconds, kNewYorkMarch1 + 10 * kDaySeconds));
    EXPECT_TRUE(f.axis->excludedRepeatedTimePeriods().empty());
    EXPECT_TRUE(f.axis->skipList()->isEmpty());
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0].rfind("Excluded repeated time period cannot be stepped by the calendar; it is ignored", 0), 0u);
}

namespace {

std::vector<std::pair<double, double>> boundsOf(const LChartSkipList& list)
{
    std::vector<std::pair<double, double>> bounds;
    for (const auto& skip : list.skips())
        bounds.emplace_back(skip->start(), skip->end());
    return bounds;
}

constexpr double kYear = 365.2425 * kDaySeconds;

} // namespace

// Loads that follow the first compute only the occurrences they add: the same extent again
// none, data a few days longer (or starting a few days earlier) those few days' nights and
// weekends, on either load path. Whatever came before, the skips are those a fresh axis lays
// over the same extent. The device's zone moves away from New York after the periods are made:
// they, and the copies a load on the loading queue works on, keep the calendar they were made
// with.
TEST(LChartDiscontinuousDateTimeAxis, LoadsComputeOnlyTheOccurrencesTheyAdd)
{
    using D = LChartDateFrequency;
    NewYorkAxis f;
    auto excludeNightsAndWeekends = [](NewYorkAxis& axis) {
        axis.exclude(kNewYorkMarch1 + 18 * 3600, D::initWithHour(14), D::initWithDay(1));
        axis.exclude(kNewYorkMarch1 - kDaySeconds, D::initWithDay(2), D::initWithDay(7));
    };
    excludeNightsAndWeekends(f);
    const double from = kNewYorkMarch1 - 15 * kYear, to = kNewYorkMarch1 + 15 * kYear;
    struct Step {
        const char* name;
        double from, to;
        bool onTheLoadingQueue;
        uint64_t mostComputed;
    };
    const Step steps[] = {
        { "first load, 30 years", from, to, false, 30 * 366 * 2 },
        { "the same extent", from, to, false, 0 },
        { "the same extent on the loading queue", from, to, true, 0 },
        { "three days more", from, to + 3 * kDaySeconds, false, 6 },
        { "three days earlier, on the loading queue", from - 3 * kDaySeconds, to + 3 * kDaySeconds, true, 6 },
        { "a week more on the loading queue", from - 3 * kDaySeconds, to + 10 * kDaySeconds, true, 14 },
        { "the first extent again", from, to, false, 0 },
        { "ten years in the middle", kNewYorkMarch1 - 5 * kYear, kNewYorkMarch1 + 5 * kYear, false, 0 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        NSTimeZone::setDefaultTimeZoneForTesting("Asia/Tokyo");
        f.axis->setRefDate(step.from);
        uint64_t computed;
        if (step.onTheLoadingQueue) {
            auto copy
                = std::static_pointer_cast<LChartDiscontinuousDateTimeAxis>(f.axis->stubCopyOfAxisForDataLoading());
            copy->setRefDate(step.from);
            uint64_t before = copy->occurrencesComputed();
            copy->configureWithDataMinAndDataMax(Value::date(step.from), Value::date(step.to));
            computed = copy->occurrencesComputed() - before;
            f.axis->reconfigureFromStubbedAxisCopy(*copy);
        } else {
            uint64_t before = f.axis->occurrencesComputed();
            f.layOver(step.from, step.to);
            computed = f.axis->occurrencesComputed() - before;
        }
        EXPECT_LE(computed, step.mostComputed);

        NewYorkAxis fresh;
        excludeNightsAndWeekends(fresh);
        fresh.layOver(step.from, step.to);
        EXPECT_GT(fresh.axis->skipList()->count(), 0u);
        EXPECT_EQ(boundsOf(*f.axis->skipList()), boundsOf(*fresh.axis->skipList()));
        for (double at : { step.from + 0.37 * kDaySeconds, (step.from + step.to) / 2, step.to - 1.5 * kDaySeconds })
            EXPECT_EQ(f.axis->transformValueToInternal(Value(at)).doubleValue(),
                fresh.axis->transformValueToInternal(Value(at)).doubleValue());
    }
}

// Repeated periods over data spanning thousands of years lay at most 250,000 occurrences
// between them, with a log line naming each period cut short; time beyond is not compressed,
// but points in its occurrences are still left out of the data. A load of the same data again
// computes nothing.
TEST(LChartDiscontinuousDateTimeAxis, LaysAtMostAQuarterMillionOccurrencesOverAnyExtent)
{
    using D = LChartDateFrequency;
    HangGuard guard(std::chrono::seconds(60), "laying three daily periods over 9,500 years");
    LogCapture log;
    NewYorkAxis f;
    for (int hour : { 1, 5, 9 })
        f.exclude(kNewYorkMarch1 + hour * 3600, D::initWithHour(2), D::initWithDay(1));
    const double from = 0.1, to = 3e11; // 1970 to the year 11,476
    f.layOver(from, to);
    EXPECT_LE(f.axis->occurrencesComputed(), 250000u);
    EXPECT_LE(f.axis->skipList()->count(), 250000u);
    EXPECT_GE(f.axis->skipList()->count(), 240000u);
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    for (const auto& message : messages)
        EXPECT_EQ(message.find("LChartRepeatedTimePeriod: "), 0u) << message;
    EXPECT_NE(messages[0].find(" recurs more than 83333 times over the data; its later occurrences are not "
                               "compressed"),
        std::string::npos)
        << messages[0];
    uint64_t computed = f.axis->occurrencesComputed();
    f.layOver(from, to);
    EXPECT_EQ(f.axis->occurrencesComputed(), computed);
    // 1:30 a.m. (or 2:30 in summer time) New York time on a day in the year 11,000 is still left
    // out of the data; noon is not.
    double late
        = std::floor((to - 400 * kYear - kNewYorkMarch1) / kDaySeconds) * kDaySeconds + kNewYorkMarch1 + 1.5 * 3600;
    EXPECT_TRUE(f.axis->isSkippedData(Value::date(late)));
    EXPECT_FALSE(f.axis->isSkippedData(Value::date(late + 10.5 * 3600)));
}

// A lowered cap (the fuzz target's, which bounds what one input may cost) is shared among the
// periods the same way, and the default comes back when it is lifted.
TEST(LChartDiscontinuousDateTimeAxis, ALoweredCapOfOccurrencesBoundsWhatALoadLays)
{
    using D = LChartDateFrequency;
    LogCapture log;
    LChartDiscontinuousDateTimeAxis::setMaxOccurrencesForTesting(3000);
    NewYorkAxis f;
    for (int hour : { 1, 5, 9 })
        f.exclude(kNewYorkMarch1 + hour * 3600, D::initWithHour(2), D::initWithDay(1));
    f.layOver(0.1, 3e11);
    LChartDiscontinuousDateTimeAxis::setMaxOccurrencesForTesting(std::nullopt);
    EXPECT_LE(f.axis->occurrencesComputed(), 3000u);
    EXPECT_GE(f.axis->skipList()->count(), 2900u);
    auto messages = log.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find(" recurs more than 1000 times over the data"), std::string::npos) << messages[0];

    NewYorkAxis lifted;
    lifted.exclude(kNewYorkMarch1 + 3600, D::initWithHour(2), D::initWithDay(1));
    lifted.layOver(0.1, kNewYorkMarch1 + 20 * kYear);
    EXPECT_GT(lifted.axis->skipList()->count(), 3000u);
}

// Nights (18:00 to 08:00) and weekends left out of two weeks of data. Whoever chooses the ticks
// (the axis, the caller with a frequency and anchor of its own, the chart's data source with
// dates), a tick stands for its own date: each tick, major or minor, is kept time, one of the
// anchor's multiples of its frequency (or a date the data source gave), and within the dates the
// range shows, and every kept multiple there has its tick. A range whose end lies in a weekend
// ends where the weekend starts: the Monday after it is not a date the range reaches.
TEST(LChartDiscontinuousDateTimeAxis, TicksStandOnlyForKeptDatesOfTheirFrequency)
{
    using D = LChartDateFrequency;
    constexpr double kHour = 3600;
    constexpr double kMonday = kSaturday + 2 * kDaySeconds;
    struct Ticks {
        const char* name;
        std::function<Ref<D>()> major; // unset: chosen by the axis
        std::function<Ref<D>()> minor;
        double anchor;
        bool fromDataSource;
    };
    const Ticks tickings[] = {
        { "automatic", nullptr, nullptr, kMonday + 9 * kHour, false }, // the reference date
        { "every 5 hours from a Saturday midnight", [] { return D::initWithHour(5); }, nullptr, kSaturday, false },
        { "every 3 hours from 01:00, minor every 30 minutes", [] { return D::initWithHour(3); },
            [] { return D::initWithMinute(30); }, kSaturday + kHour, false },
        { "daily at 09:00, minor hourly", [] { return D::initWithDay(1); }, [] { return D::initWithHour(1); },
            kSaturday + 9 * kHour, false },
        { "daily at midnight, always left out", [] { return D::initWithDay(1); }, nullptr, kSaturday, false },
        { "hourly dates from the data source", [] { return D::initWithHour(1); }, nullptr, kSaturday, true },
    };
    struct Range {
        const char* name;
        double from;
        double to;
    };
    const Range ranges[] = {
        { "two weeks", kMonday + 9 * kHour, kMonday + 11 * kDaySeconds + 17 * kHour },
        { "ending inside a weekend", kMonday + 9 * kHour, kMonday + 5 * kDaySeconds + 12 * kHour },
        { "ending inside a night", kMonday + 9 * kHour, kMonday + 3 * kDaySeconds + 22 * kHour },
    };
    for (const auto& range : ranges) {
        for (const auto& ticking : tickings) {
            SCOPED_TRACE(std::string(range.name) + ", " + ticking.name);
            LogCapture log;
            WeekendAxis f;
            auto& axis = *f.axis;
            axis.addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                NSDate::dateWithTimeIntervalSince1970(kSaturday + 18 * kHour), D::initWithHour(14), D::initWithDay(1)));
            axis.setRefDate(range.from);
            axis.configureWithDataMinAndDataMax(Value::date(range.from), Value::date(range.to));
            FakeAxisChart chart;
            axis.setChart(&chart);
            axis.setAnimationEnabled(false);
            axis.setAllowPanningOutOfMaxRange(true);
            axis.style()->majorTickStyle()->setShowTicks(true);
            axis.style()->minorTickStyle()->setShowTicks(true);
            axis.setRangeInternalWithMinimumAndMaximum(
                axis.transformValueToInternal(Value(range.from)), axis.transformValueToInternal(Value(range.to)));
            // The dates the range shows: from its start to its end, an end inside left-out time
            // being where that time starts.
            double last = range.to;
            if (auto skip = axis.skipList()->skipContaining(range.to))
                last = skip->start();
            if (ticking.major) {
                axis.setMajorTickFrequency(Value(ticking.major()));
                if (ticking.minor)
                    axis.setMinorTickFrequency(Value(ticking.minor()));
                axis.setAnchorPoint(Value::date(ticking.anchor));
            }
            // The anchor's multiples of a frequency from the range's start to its end.
            auto multiples = [&](const D& frequency) {
                std::vector<double> all;
                auto first = frequency.firstMultipleAtOrAfter(*axis.cal(), ticking.anchor, range.from);
                for (double k = first ? first->multiples : 0; first; ++k) {
                    auto at = frequency.multipleFrom(*axis.cal(), ticking.anchor, k);
                    if (!at || *at > last)
                        break;
                    all.push_back(*at);
                }
                return all;
            };
            if (ticking.fromDataSource) {
                chart.tickValues.emplace();
                for (double at : multiples(*ticking.major()))
                    chart.tickValues->push_back(Value::date(at));
            }
            axis.drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(chart.frame, &chart.drawer, true);

            // The ticks drawn, and those made within the range (disabled ones among them: a
            // label that overlaps another is hidden, its tick kept).
            std::vector<double> majors;
            std::vector<double> minors;
            std::vector<double> madeMajors;
            std::vector<double> madeMinors;
            for (const auto& tick : axis.tickMarks()) {
                if (tick->value() > axis.axisRangeInternal()->max())
                    continue;
                double t = axis.transformValueToExternal(Value(tick->value())).doubleValue();
                (tick->isMajor() ? madeMajors : madeMinors).push_back(t);
                if (tick->tickEnabled())
                    (tick->isMajor() ? majors : minors).push_back(t);
            }
            auto check = [&](const char* kind, const std::vector<double>& ticks, const D& frequency) {
                SCOPED_TRACE(kind);
                std::vector<double> kept;
                for (double at : multiples(frequency))
                    if (!axis.skipList()->skipContaining(at))
                        kept.push_back(at);
                const auto& made = &ticks == &majors ? madeMajors : madeMinors;
                for (double t : ticks) {
                    EXPECT_FALSE(axis.skipList()->skipContaining(t)) << "in left-out time: " << std::fixed << t;
                    EXPECT_TRUE(std::find(kept.begin(), kept.end(), t) != kept.end())
                        << "not a kept multiple within the range: " << std::fixed << t;
                }
                for (double at : kept)
                    EXPECT_TRUE(std::find(made.begin(), made.end(), at) != made.end())
                        << "a kept multiple without a tick: " << std::fixed << at;
            };
            // The axis' own frequencies count from the reference date, the range's start.
            auto major = ticking.fromDataSource ? ticking.major() : axis.internalMajorFrequency();
            auto minor = axis.internalMinorFrequency();
            ASSERT_TRUE(major);
            check("majors", majors, *major);
            if (minor && !ticking.fromDataSource)
                check("minors", minors, *minor);
            for (double t : majors)
                EXPECT_LE(t, last) << "beyond the range's end: " << std::fixed << t;
            axis.setChart(nullptr);
        }
    }
}

namespace {

// Draws the ticks of a frequency and anchor chosen at random over a few days of the data
// (from and to, seconds since 1970), set on the axis or given as dates by the chart, and checks
// that each major tick drawn stands for a kept date among the anchor's multiples of the
// frequency within the range, and that each kept multiple there has its tick.
void checkUserTicks(LChartDiscontinuousDateTimeAxis& axis, Walk& walk, double from, double to)
{
    using D = LChartDateFrequency;
    const std::function<Ref<D>()> frequencies[] = {
        [] { return D::initWithHour(1); },
        [] { return D::initWithHour(5); },
        [] { return D::initWithMinute(90); },
        [] { return D::initWithHour(7); },
        [] { return D::initWithDay(1); },
        [] { return D::initWithWeek(1); },
        [] { return D::initWithWeek(2); },
    };
    auto frequency = frequencies[walk.below(std::size(frequencies))]();
    double anchor = walk.within(from - 400 * kDaySeconds, to + 400 * kDaySeconds);
    // Half the time the anchor itself lies in left-out time (when the periods leave any out
    // within two days of it).
    if (walk.below(2))
        for (int hours = 0; hours < 48 && !axis.isSkippedData(Value::date(anchor)); ++hours)
            anchor += 3600;
    double lo = axis.transformValueToInternal(Value(walk.within(from, to))).doubleValue();
    const double shown = frequency->toSeconds() >= 7 * kDaySeconds ? 60 * kDaySeconds : 3 * kDaySeconds;
    double hi = std::min(lo + shown, axis.transformValueToInternal(Value(to)).doubleValue());
    if (!(lo < hi))
        return;
    SCOPED_TRACE(testing::Message() << "ticks every " << frequency->toSeconds() << " s from " << std::fixed << anchor
                                    << " over " << lo << ".." << hi);
    FakeAxisChart chart;
    if (walk.below(2)) {
        // Given as dates by the chart's data source instead: the multiples over the range.
        double last = axis.transformValueToExternal(Value(hi)).doubleValue();
        auto multiple = frequency->firstMultipleAtOrAfter(
            *axis.cal(), anchor, axis.transformValueToExternal(Value(lo)).doubleValue());
        chart.tickValues.emplace();
        for (double k = multiple ? multiple->multiples : 0; multiple && chart.tickValues->size() < 500; ++k) {
            auto at = frequency->multipleFrom(*axis.cal(), anchor, k);
            if (!at || *at > last)
                break;
            chart.tickValues->push_back(Value::date(*at));
        }
    }
    axis.setChart(&chart);
    axis.setAnimationEnabled(false);
    axis.setAllowPanningOutOfMaxRange(true);
    axis.style()->majorTickStyle()->setShowTicks(true);
    axis.setRangeInternalWithMinimumAndMaximum(Value(lo), Value(hi));
    axis.setMajorTickFrequency(Value(frequency));
    axis.setAnchorPoint(Value::date(anchor));
    axis.drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(chart.frame, &chart.drawer, false);
    // A tick's date comes back from compressed time, which over seconds counted in billions
    // (and an anchor at a fraction of a second) may move it by a few units in the last place.
    constexpr double kSameTick = 1e-5;
    // The dates the range shows: from where kept time starts at its start to its end, an end
    // inside left-out time being where that time starts.
    double first = axis.transformValueToExternal(Value(lo)).doubleValue();
    double last = axis.transformValueToExternal(Value(hi)).doubleValue();
    while (auto skip = axis.skipList()->skipContaining(std::nextafter(last, -INFINITY)))
        last = skip->start();
    std::vector<double> made;
    for (const auto& tick : axis.tickMarks()) {
        if (!tick->isMajor() || tick->value() > axis.axisRangeInternal()->max())
            continue;
        double t = axis.transformValueToExternal(Value(tick->value())).doubleValue();
        made.push_back(t);
        if (!tick->tickEnabled())
            continue;
        EXPECT_FALSE(axis.isSkippedData(Value::date(t))) << "a tick in left-out time at " << std::fixed << t;
        auto multiple = frequency->firstMultipleAtOrAfter(*axis.cal(), anchor, t - kSameTick);
        EXPECT_TRUE(multiple && std::fabs(multiple->seconds - t) <= kSameTick)
            << "a tick off the anchor's multiples at " << std::fixed << t;
        EXPECT_LE(t, last + kSameTick) << "a tick past the range's end at " << std::fixed << t;
    }
    // Every kept multiple the range shows has its tick (one whose label another hides among
    // them), unless the data source's list was cut short.
    if (!chart.tickValues || chart.tickValues->size() < 500) {
        auto multiple = frequency->firstMultipleAtOrAfter(*axis.cal(), anchor, first);
        for (double k = multiple ? multiple->multiples : 0; multiple; ++k) {
            auto at = frequency->multipleFrom(*axis.cal(), anchor, k);
            if (!at || *at > last)
                break;
            if (!axis.isSkippedData(Value::date(*at))) {
                EXPECT_TRUE(
                    std::any_of(made.begin(), made.end(), [&](double t) { return std::fabs(t - *at) <= kSameTick; }))
                    << "a kept multiple without a tick at " << std::fixed << *at;
            }
        }
    }
    axis.setMajorTickFrequency(Value());
    axis.setAnchorPoint(Value());
    axis.setChart(nullptr);
}

} // namespace

// One axis driven through random loads over a few repeated periods (nights, weekends, month
// ends, every six hours) in zones with and without daylight saving: extents that grow a little
// at either end, shrink, jump years away and come back, on either load path, and periods added
// and removed between loads (single ones too), several series on the axis, appended to into and
// out of left-out time, more series wholly in it, and ticks at frequencies and anchors the caller
// sets. After every load the skips are those a fresh axis lays over the same extent, values
// compress as they do there, a point is left out of the data exactly when one of the periods,
// walked to it on its own, covers it, and the caller's ticks stand on the kept multiples the
// range shows, each of them. VX_CHART_SEEDS=n runs n seeds (VX_CHART_FIRST_SEED=k starts at k).
TEST(LChartDiscontinuousDateTimeAxis, RandomLoadsLayWhatAFreshAxisLays)
{
    using D = LChartDateFrequency;
    const char* zones[] = { "UTC", "America/New_York", "Australia/Lord_Howe" };
    struct Kind {
        const char* name;
        std::function<Ref<D>()> length, frequency;
        double offset; // from a midnight in the zone
    };
    const Kind kinds[] = {
        { "nights", [] { return D::initWithHour(14); }, [] { return D::initWithDay(1); }, 18 * 3600 },
        { "weekends", [] { return D::initWithDay(2); }, [] { return D::initWithDay(7); }, -kDaySeconds },
        { "month ends", [] { return D::initWithDay(1); }, [] { return D::initWithMonth(1); }, 30 * kDaySeconds },
        { "six-hourly", [] { return D::initWithMinute(90); }, [] { return D::initWithHour(6); }, 2 * 3600 },
        { "23.5 hours a day", [] { return D::initWithMinute(1410); }, [] { return D::initWithDay(1); }, 900 },
    };
    uint32_t count = environmentCount("VX_CHART_SEEDS", 6), first = environmentCount("VX_CHART_FIRST_SEED", 1);
    for (uint32_t seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Walk walk(seed);
        const char* zone = zones[walk.below(std::size(zones))];
        NSTimeZone::setDefaultTimeZoneForTesting(zone);
        struct Chosen {
            double start;
            size_t kind;
        };
        std::vector<Chosen> chosen;
        for (uint32_t n = 1 + walk.below(3); n > 0; --n)
            chosen.push_back({ kNewYorkMarch1 + walk.below(3) * 7 * kDaySeconds, walk.below(std::size(kinds)) });
        auto periodOf = [&](const Chosen& c) {
            const auto& kind = kinds[c.kind];
            return LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                NSDate::dateWithTimeIntervalSince1970(c.start + kind.offset), kind.length(), kind.frequency());
        };
        // Single periods: start and hours.
        std::vector<std::pair<double, int32_t>> singles;
        auto singleOf = [](const std::pair<double, int32_t>& single) {
            return LChartTimePeriod::initWithStartAndLength(
                NSDate::dateWithTimeIntervalSince1970(single.first), D::initWithHour(single.second));
        };
        auto makeAxis = [&] {
            auto axis = LChartDiscontinuousDateTimeAxis::init();
            axis->setCal(NSCalendar::currentCalendar());
            for (const auto& c : chosen)
                axis->addExcludedRepeatedTimePeriod(periodOf(c));
            for (const auto& single : singles)
                axis->addExcludedTimePeriod(singleOf(single));
            return axis;
        };
        auto axis = makeAxis();
        double from = kNewYorkMarch1 + walk.within(-30, 30) * kYear;
        double to = from + walk.within(0, 2) * kYear;
        // An occurrence of one of the periods, as start and end (seconds since 1970), at or
        // before the moment.
        auto occurrenceAt = [&](double at) -> std::optional<std::pair<double, double>> {
            if (chosen.empty())
                return std::nullopt;
            auto period = periodOf(chosen[walk.below(static_cast<uint32_t>(chosen.size()))]);
            period->positionBefore(NSDate::dateWithTimeIntervalSince1970(at));
            return std::pair { period->periodStart()->timeIntervalSince1970(),
                period->periodEnd()->timeIntervalSince1970() };
        };
        // The extent of each series on the axis: a load gives it one, appends and more series
        // add to them.
        axis->setRefDate(from);
        axis->configureWithDataMinAndDataMax(Value::date(from), Value::date(to));
        std::vector<std::pair<double, double>> series { { from, to } };
        for (int step = 0; step < 20; ++step) {
            SCOPED_TRACE(testing::Message() << zone << ", step " << step);
            // A series appended to, or one more series on the axis, widens the extent the axis
            // holds as the loader widens it, by that series' extent.
            std::optional<std::pair<double, double>> widened;
            switch (walk.below(8)) {
            case 0: // a little more at the end
                to += walk.within(0, 5) * kDaySeconds;
                break;
            case 1: // a little more at the start
                from -= walk.within(0, 5) * kDaySeconds;
                break;
            case 2: { // shrinks
                double middle = walk.within(from, to);
                (walk.below(2) ? from : to) = middle;
                break;
            }
            case 3: { // jumps
                double span = walk.within(0, 2) * kYear;
                from += walk.within(-300, 300) * kYear;
                to = from + span;
                break;
            }
            case 4: // the periods change between loads, once or twice
                for (uint32_t changes = 1 + walk.below(2); changes > 0; --changes) {
                    if (walk.below(3) == 0) {
                        singles.emplace_back(walk.within(from, to), 1 + static_cast<int32_t>(walk.below(100)));
                        axis->addExcludedTimePeriod(singleOf(singles.back()));
                    } else if (chosen.size() < 3 && walk.below(2)) {
                        chosen.push_back(
                            { kNewYorkMarch1 + walk.below(3) * 7 * kDaySeconds, walk.below(std::size(kinds)) });
                        axis->addExcludedRepeatedTimePeriod(periodOf(chosen.back()));
                    } else if (!chosen.empty()) {
                        // Removed by an equal period made afresh: every period of the same series goes.
                        auto gone = periodOf(chosen[walk.below(static_cast<uint32_t>(chosen.size()))]);
                        axis->removeExcludedRepeatedTimePeriod(gone);
                        std::erase_if(chosen, [&](const Chosen& c) { return periodOf(c)->isEqual(gone.get()); });
                    }
                }
                ASSERT_EQ(axis->excludedRepeatedTimePeriods().size(), chosen.size());
                break;
            case 6: { // a series appended to, its last point in left-out time or in kept time
                auto& appended = series[walk.below(static_cast<uint32_t>(series.size()))];
                double end = appended.second + walk.within(0, 4) * kDaySeconds;
                if (walk.below(2))
                    if (auto occurrence = occurrenceAt(end))
                        end = std::max(appended.second, (occurrence->first + occurrence->second) / 2);
                appended.second = end;
                widened = appended;
                break;
            }
            case 7: { // one more series, every point of it in one stretch of left-out time
                auto occurrence = occurrenceAt(walk.within(from - 5 * kDaySeconds, to + 5 * kDaySeconds));
                if (!occurrence)
                    break;
                double first = walk.within(occurrence->first, occurrence->second);
                series.emplace_back(first, walk.within(first, occurrence->second));
                widened = series.back();
                break;
            }
            default: // the same again
                break;
            }
            if (widened) {
                from = std::min(from, widened->first);
                to = std::max(to, widened->second);
            }
            if (to < from)
                std::swap(from, to);
            // Anything else loads the data again: one series over the whole extent.
            if (!widened)
                series.assign(1, { from, to });
            axis->setRefDate(from);
            if (widened) {
                axis->widenDataExtentToDataMinAndDataMax(Value::date(widened->first), Value::date(widened->second));
            } else if (walk.below(2)) {
                auto copy = axis->stubCopyOfAxisForDataLoading();
                copy->setRefDate(from);
                copy->configureWithDataMinAndDataMax(Value::date(from), Value::date(to));
                axis->reconfigureFromStubbedAxisCopy(*copy);
            } else {
                axis->configureWithDataMinAndDataMax(Value::date(from), Value::date(to));
            }
            auto fresh = makeAxis();
            fresh->setRefDate(from);
            fresh->configureWithDataMinAndDataMax(Value::date(from), Value::date(to));
            ASSERT_EQ(boundsOf(*axis->skipList()), boundsOf(*fresh->skipList()));
            // Random moments, and the edges of a few skips.
            std::vector<double> probes;
            for (int probe = 0; probe < 20; ++probe)
                probes.push_back(walk.within(from - 3 * kDaySeconds, to + 3 * kDaySeconds));
            auto skips = fresh->skipList()->skips();
            for (int probe = 0; probe < 4 && !skips.empty(); ++probe) {
                const auto& skip = skips[walk.below(static_cast<uint32_t>(skips.size()))];
                probes.insert(probes.end(), { skip->start(), skip->end() - 0.5, skip->end() });
            }
            for (double at : probes) {
                ASSERT_EQ(axis->transformValueToInternal(Value(at)).doubleValue(),
                    fresh->transformValueToInternal(Value(at)).doubleValue())
                    << std::fixed << at;
                auto date = NSDate::dateWithTimeIntervalSince1970(at);
                bool covered = false;
                for (const auto& c : chosen)
                    covered = covered || periodOf(c)->skipsOver(date);
                for (const auto& single : singles) {
                    auto period = singleOf(single);
                    covered = covered
                        || (period->periodStart()->timeIntervalSince1970() <= at
                            && at < period->periodEnd()->timeIntervalSince1970());
                }
                ASSERT_EQ(axis->isSkippedData(Value::date(at)), covered) << std::fixed << at;
            }
            // Ticks at a frequency and anchor the caller sets, over a few days of the data:
            // each major tick drawn stands for a kept date among the anchor's multiples.
            if (walk.below(2))
                checkUserTicks(*axis, walk, from, to);
        }
        NSTimeZone::resetForTesting();
    }
}

// A period's length or frequency changed in place after a load takes effect at the next load,
// as it did when every load laid the skips afresh: the occurrences known from before are
// dropped.
TEST(LChartDiscontinuousDateTimeAxis, APeriodChangedInPlaceIsLaidAgainAtTheNextLoad)
{
    WeekendAxis f;
    ASSERT_EQ(f.axis->skipList()->count(), 3u);
    const auto& period = f.axis->excludedRepeatedTimePeriods().front();
    struct Change {
        const char* name;
        std::function<void()> apply;
        std::vector<std::pair<double, double>> skips;
    };
    const Change changes[] = {
        { "every other week", [&] { period->frequency()->setDay(14); },
            { { kSaturday, kSaturday + 2 * kDaySeconds },
                { kSaturday + 14 * kDaySeconds, kSaturday + 16 * kDaySeconds } } },
        { "one day long", [&] { period->periodLength()->setDay(1); },
            { { kSaturday, kSaturday + kDaySeconds },
                { kSaturday + 14 * kDaySeconds, kSaturday + 15 * kDaySeconds } } },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        change.apply();
        f.axis->configureWithDataMinAndDataMax(Value::date(kWednesday), Value::date(kWednesday + 14 * kDaySeconds));
        EXPECT_EQ(boundsOf(*f.axis->skipList()), change.skips);
    }
}

// Two stretches of left-out time that meet: a single period of 31 hours that ends at 18:00 New
// York time, where a night from 18:00 to 08:00 begins, with the data's last point inside the
// long period. The night after it is left out as well, so no tick just past the data, major or
// minor, stands for a time inside either.
TEST(LChartDiscontinuousDateTimeAxis, LeftOutTimeThatMeetsMoreAtTheDatasEndIsLeftOutWhole)
{
    NSTimeZone::setDefaultTimeZoneForTesting("America/New_York");
    auto newYork = NSCalendar::currentCalendar();
    constexpr double kHour = 3600;
    // Friday 1 January 2016, 18:00 New York time; Tuesday 5 January, 18:00.
    constexpr double kFirstNight = 1451689200;
    constexpr double kTuesdayEvening = 1452034800;
    struct Case {
        const char* name;
        double lastPoint;
        int32_t hours;
    };
    const Case cases[] = {
        { "the last point an hour before the night, hourly ticks", kTuesdayEvening - kHour, 1 },
        { "the last point an hour before the night, six-hourly ticks", kTuesdayEvening - kHour, 6 },
        { "the last point a day into the long period, six-hourly ticks", kTuesdayEvening - 30 * kHour, 6 },
        { "the last point at the night's start, three-hourly ticks", kTuesdayEvening, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAxisChart chart;
        auto axis = LChartDiscontinuousDateTimeAxis::init();
        axis->setChart(&chart);
        axis->setCal(newYork);
        axis->setAnimationEnabled(false);
        axis->setAllowPanningOutOfMaxRange(true);
        axis->style()->majorTickStyle()->setShowTicks(true);
        axis->style()->minorTickStyle()->setShowTicks(true);
        axis->setRefDate(kFirstNight);
        axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            NSDate::dateWithTimeIntervalSince1970(kFirstNight), LChartDateFrequency::initWithHour(14),
            LChartDateFrequency::initWithDay(1)));
        axis->addExcludedTimePeriod(LChartTimePeriod::initWithStartAndLength(
            NSDate::dateWithTimeIntervalSince1970(kTuesdayEvening - 31 * kHour),
            LChartDateFrequency::initWithHour(31)));
        axis->configureWithDataMinAndDataMax(Value::date(kFirstNight - 2 * 24 * kHour), Value::date(c.lastPoint));
        // From a day before the data's end to a few hours past it.
        double end = axis->transformValueToInternal(Value::date(c.lastPoint)).doubleValue();
        axis->setRangeInternalWithMinimumAndMaximum(Value(end - 24 * kHour), Value(end + 5 * kHour));
        axis->setMajorTickFrequency(Value(LChartDateFrequency::initWithHour(c.hours)));
        axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(chart.frame, &chart.drawer, false);
        int32_t shown = 0;
        for (const auto& tick : axis->tickMarks()) {
            if (tick->value() > axis->axisRangeInternal()->max())
                continue;
            ++shown;
            double seconds = axis->transformValueToExternal(Value(tick->value())).doubleValue();
            EXPECT_FALSE(axis->isSkippedData(Value::date(seconds)))
                << (tick->isMajor() ? "major" : "minor") << " tick at " << std::fixed << seconds;
        }
        EXPECT_GT(shown, 0);
        axis->setChart(nullptr);
    }
    NSTimeZone::resetForTesting();
}

// Labels too wide for every tick stand on every n-th multiple of the tick frequency counted from
// the anchor, as on an axis that leaves nothing out: a multiple dropped in left-out time still
// counts, so the weekends do not shift the labels of the weeks after them.
// New York nights of 1,077 minutes from 20:00 and two-day weekends repeating from a Saturday
// after the data, over a year and a half of data, with major ticks every two weeks from an anchor
// that falls in a night: no major tick stands in left-out time, over the whole data, weeks inside
// it (the anchor's among them) and ranges that run past its end, where no skips are laid.
TEST(LChartDiscontinuousDateTimeAxis, TicksFromAnAnchorInLeftOutTimeStandOnlyInKeptTime)
{
    using D = LChartDateFrequency;
    constexpr double kFrom = 1709125200, kTo = kFrom + 4.07e7, kAnchor = 1709182800;
    const struct {
        const char* name;
        double from;
        double to;
    } ranges[] = {
        { "the whole data", kFrom, kTo },
        { "the first six weeks", kFrom, kFrom + 42 * kDaySeconds },
        { "four weeks from the anchor", kAnchor, kAnchor + 28 * kDaySeconds },
        { "a month across the end of the data", kTo - 20 * kDaySeconds, kTo + 10 * kDaySeconds },
        { "a box zoom past the data", 1763000000, 1765000000 },
    };
    for (const auto& range : ranges) {
        SCOPED_TRACE(range.name);
        NewYorkAxis f;
        f.exclude(1709082000, D::initWithMinute(1077), D::initWithDay(1));
        f.exclude(1772254800, D::initWithDay(2), D::initWithWeek(1));
        f.layOver(kFrom, kTo);
        auto& axis = *f.axis;
        FakeAxisChart chart;
        axis.setChart(&chart);
        axis.setAnimationEnabled(false);
        axis.setAllowPanningOutOfMaxRange(true);
        axis.style()->majorTickStyle()->setShowTicks(true);
        axis.setMajorTickFrequency(Value(D::initWithWeek(2)));
        axis.setAnchorPoint(Value::date(kAnchor));
        axis.setRangeInternalWithMinimumAndMaximum(
            axis.transformValueToInternal(Value(range.from)), axis.transformValueToInternal(Value(range.to)));
        axis.drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(chart.frame, &chart.drawer, true);
        size_t majors = 0;
        for (const auto& tick : axis.tickMarks()) {
            if (!tick->isMajor() || !tick->tickEnabled() || tick->value() > axis.axisRangeInternal()->max())
                continue;
            ++majors;
            double t = axis.transformValueToExternal(Value(tick->value())).doubleValue();
            EXPECT_FALSE(axis.isSkippedData(Value::date(t))) << "a major tick in left-out time at " << std::fixed << t;
            EXPECT_FALSE(axis.skipList()->skipContaining(t)) << "a major tick inside a skip at " << std::fixed << t;
        }
        // Every multiple falls on a midnight, inside a night: each is left out.
        EXPECT_EQ(majors, 0u);
        axis.setChart(nullptr);
    }
}

TEST(LChartDiscontinuousDateTimeAxis, LabelsKeepTheirStrideOverTicksDroppedInLeftOutTime)
{
    using D = LChartDateFrequency;
    constexpr double kMonday = kSaturday + 2 * kDaySeconds;
    struct Case {
        const char* name;
        CGFloat width; // of the plot: the narrower, the longer the stride
        double anchor;
        double start; // of the range, from a Monday's midnight
    };
    const Case cases[] = {
        { "from a Monday, wide", 600, kMonday, 0 },
        { "from a Monday, narrow", 300, kMonday, 0 },
        { "from a Wednesday, narrow", 300, kMonday + 2 * kDaySeconds, 0 },
        { "from a Sunday, narrower", 200, kSaturday + kDaySeconds, 0 },
        { "from a Tuesday, the range starting on a Saturday", 300, kMonday + kDaySeconds, -1.5 * kDaySeconds },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeekendAxis f;
        auto& axis = *f.axis;
        const double from = kMonday + 7 * kDaySeconds + c.start, to = from + 8 * 7 * kDaySeconds;
        axis.setRefDate(from);
        axis.configureWithDataMinAndDataMax(Value::date(from), Value::date(to));
        FakeAxisChart chart;
        chart.drawer.frameRect.size.width = c.width;
        axis.setChart(&chart);
        axis.setAnimationEnabled(false);
        axis.setAllowPanningOutOfMaxRange(true);
        axis.setAxisOrientation(0);
        axis.style()->majorTickStyle()->setShowTicks(true);
        axis.style()->majorTickStyle()->setShowLabels(true);
        axis.style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
        axis.setRangeInternalWithMinimumAndMaximum(
            axis.transformValueToInternal(Value(from)), axis.transformValueToInternal(Value(to)));
        axis.setMajorTickFrequency(Value(D::initWithDay(1)));
        axis.setAnchorPoint(Value::date(c.anchor));
        // Drawn twice: the first pass measures the labels the second spaces.
        for (int pass = 0; pass < 2; ++pass)
            axis.drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(chart.frame, &chart.drawer, true);

        // The labelled ticks, as days from the anchor.
        std::vector<int64_t> labelled;
        size_t majors = 0;
        for (const auto& tick : axis.tickMarks()) {
            if (!tick->isMajor() || tick->value() > axis.axisRangeInternal()->max())
                continue;
            ++majors;
            if (!tick->tickLabel())
                continue;
            double t = axis.transformValueToExternal(Value(tick->value())).doubleValue();
            labelled.push_back(std::llround((t - c.anchor) / kDaySeconds));
        }
        ASSERT_GE(labelled.size(), 3u);
        std::string days;
        for (auto d : labelled)
            days += std::to_string(d) + " ";
        // Consecutive labels lie a stride apart, or a whole number of strides where the label's
        // multiple fell in a weekend; the stride is the smallest gap.
        int64_t stride = INT64_MAX;
        for (size_t i = 1; i < labelled.size(); ++i)
            stride = std::min(stride, labelled[i] - labelled[i - 1]);
        ASSERT_GT(stride, 0) << days;
        EXPECT_LT(labelled.size(), majors) << "every tick labelled: no stride to check";
        for (size_t i = 1; i < labelled.size(); ++i)
            EXPECT_EQ((labelled[i] - labelled[i - 1]) % stride, 0) << "labels on days " << days;
        // As with nothing left out, the labelled multiples are those a whole number of strides
        // from the anchor's.
        EXPECT_EQ(((labelled.front() % stride) + stride) % stride, 0) << "labels on days " << days;
        axis.setChart(nullptr);
    }
}
