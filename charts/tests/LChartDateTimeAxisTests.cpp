#include "charts/LChartDateTimeAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartDateRange.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSkip.h"
#include "charts/LChartSkipList.h"
#include "charts/LChartTickLabelFormatter.h"
#include "charts/LChartTickMark.h"
#include "charts/tests/ChartAxisFixtures.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/tests/TickOrder.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSDateFormatter.h"
#include "foundation/NSTimeZone.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>

namespace {

constexpr double kDay = 86400;
// 2014-01-01 00:00:00 UTC.
constexpr double kNewYear2014 = 1388534400;

class LabelChart : public FakeAxisChart {
public:
    std::optional<std::string> longestLabelStringOnAxis(const LChartAxis&) const override { return "00:00:00"; }
};

Ref<LChartDateTimeAxis> axisOver(LabelChart& chart, double start, double span)
{
    auto axis = LChartDateTimeAxis::init();
    axis->setChart(&chart);
    axis->setAnimationEnabled(false);
    axis->setAllowPanningOutOfMaxRange(true);
    axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
    axis->setRefDate(start);
    axis->setRangeInternalWithMinimumAndMaximum(Value(0.0), Value(span));
    return axis;
}

// A date-time axis (or a discontinuous one) in the chart, counting in the calendar, that shows
// major ticks with labels and minor ticks.
Ref<LChartDateTimeAxis> tickingAxis(LabelChart& chart, const Ref<NSCalendar>& calendar, bool discontinuous)
{
    Ref<LChartDateTimeAxis> axis = discontinuous ? LChartDiscontinuousDateTimeAxis::init() : LChartDateTimeAxis::init();
    axis->setChart(&chart);
    axis->setCal(calendar);
    axis->setAnimationEnabled(false);
    axis->setAllowPanningOutOfMaxRange(true);
    axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
    axis->style()->majorTickStyle()->setShowTicks(true);
    axis->style()->majorTickStyle()->setShowLabels(true);
    axis->style()->minorTickStyle()->setShowTicks(true);
    return axis;
}

} // namespace

// Hand-worked choices from seconds to centuries: with room the first table row decides (and
// the minor is the ladder's partner); without room the ladder climbs past the span.
TEST(LChartDateTimeAxis, ChoosesCalendarFrequencies)
{
    struct Case {
        const char* name;
        double span;
        bool room;
        const char* major;
        const char* minor;
        const char* format;
    } cases[] = {
        { "a minute", 60, true, "s=1 }", "s=1 }", "HH:mm:ss" },
        { "two hours", 7200, true, "m=1,", "s=30 }", "HH:mm:ss" },
        { "a day", kDay, true, "h=1,", "m=30,", "EEE HH:mm" },
        { "thirty days", 30 * kDay, true, "D=1,", "h=12,", "dd MMM" },
        { "two hundred years", 200 * 365.25 * kDay, true, "Y=5,", "Y=1,", "yyyy" },
        { "a day without room", kDay, false, "D=7,", "D=1,", "dd MMM" },
        { "twenty days without room", 20 * kDay, false, "M=1,", "D=7,", "MMM yy" },
        { "two hundred days without room", 200 * kDay, false, "Y=1,", "M=3,", "yyyy" },
        { "forty years without room", 40 * 365.0 * kDay, false, "Y=50,", "Y=10,", "yyyy" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelChart chart;
        chart.drawer.frameRect.size = c.room ? CGSize { 1e7, 1e7 } : CGSize { 0, 0 };
        auto axis = axisOver(chart, kNewYear2014, c.span);
        axis->updateInternalTickFrequencies(nullptr);
        EXPECT_NE(axis->internalMajorFrequency()->description().find(c.major), std::string::npos)
            << axis->internalMajorFrequency()->description();
        EXPECT_NE(axis->internalMinorFrequency()->description().find(c.minor), std::string::npos)
            << axis->internalMinorFrequency()->description();
        axis->updateTickLabelConfiguration();
        EXPECT_EQ(
            std::dynamic_pointer_cast<NSDateFormatter>(axis->labelFormatter()->formatter())->dateFormat(), c.format);
        axis->setChart(nullptr);
    }
}

TEST(LChartDateTimeAxis, StepsByTheCalendarAcrossMonthEndsAndDaylightSaving)
{
    // Twenty days without room for labels climbs to one month.
    LabelChart chart;
    chart.drawer.frameRect.size = { 0, 0 };
    auto axis = LChartDateTimeAxis::init();
    axis->setRefDate(0);
    axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
    axis->setChart(&chart);
    axis->setAnimationEnabled(false);
    axis->setAllowPanningOutOfMaxRange(true);
    axis->setRangeInternalWithMinimumAndMaximum(Value(kNewYear2014), Value(kNewYear2014 + 20 * kDay));
    axis->updateInternalTickFrequencies(nullptr);
    ASSERT_EQ(axis->internalMajorFrequency()->denomination(), LChartDateFrequency::Month);

    auto utc = NSCalendar::calendarWithIdentifier("gregorian");
    utc->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    axis->setCal(utc);
    double jan31 = kNewYear2014 + 30 * kDay;
    EXPECT_EQ(axis->incrementTickMarkValueIsMajor(jan31, true), kNewYear2014 + 58 * kDay); // 28 February
    EXPECT_EQ(axis->decrementTickMarkValueIsMajor(kNewYear2014 + 58 * kDay, true), kNewYear2014 + 27 * kDay);

    // A day in New York across the spring change is 23 hours long.
    auto newYork = NSCalendar::calendarWithIdentifier("gregorian");
    newYork->setTimeZone(NSTimeZone::timeZoneWithName("America/New_York"));
    double march8Noon = 1394298000; // 2014-03-08 12:00 EST
    auto daily = LChartDateTimeAxis::init();
    daily->setRefDate(0);
    daily->setCal(newYork);
    daily->setChart(&chart);
    daily->setAnimationEnabled(false);
    daily->setAllowPanningOutOfMaxRange(true);
    daily->setRangeInternalWithMinimumAndMaximum(Value(march8Noon), Value(march8Noon + 30 * kDay));
    chart.drawer.frameRect.size = { 1e7, 1e7 };
    daily->updateInternalTickFrequencies(nullptr);
    ASSERT_EQ(daily->internalMajorFrequency()->denomination(), LChartDateFrequency::Day);
    EXPECT_EQ(daily->incrementTickMarkValueIsMajor(march8Noon, true) - march8Noon, 23 * 3600);
    axis->setChart(nullptr);
    daily->setChart(nullptr);
}

TEST(LChartDateTimeAxis, ReferenceDateAnchorsTicksAndRangesStartAfterTheYear100)
{
    LogCapture log;
    auto axis = LChartDateTimeAxis::init();
    EXPECT_FALSE(axis->refDateInitialised());
    axis->setRefDate(kNewYear2014);
    EXPECT_EQ(axis->anchorPoint().doubleValue(), kNewYear2014);
    EXPECT_EQ(axis->transformValueToInternal(Value::date(kNewYear2014)).doubleValue(), 0);
    EXPECT_EQ(axis->transformValueToExternal(Value(60.0)).doubleValue(), kNewYear2014 + 60);
    axis->setRefDate(kNewYear2014 + 10);
    EXPECT_EQ(axis->anchorPoint().doubleValue(), kNewYear2014 + 10);

    auto early = LChartDateTimeAxis::init();
    early->setAllowPanningOutOfMaxRange(true);
    early->setAnimationEnabled(false);
    EXPECT_FALSE(early->setRangeInternalWithMinimumAndMaximum(Value(-59011459201.0), Value(0.0)));
    EXPECT_TRUE(early->setRangeInternalWithMinimumAndMaximum(Value(-59011459200.0), Value(0.0)));
    EXPECT_TRUE(log.messages().empty());

    early->setMajorTickFrequency(Value(5));
    early->setRangePaddingLow(Value(5));
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(
        log.messages()[0].rfind("Tick Frequencies for Date-Time Axes must be of type: LChartDateFrequency", 0), 0u);
    EXPECT_EQ(log.messages()[1].rfind("Range Paddings for Date-Time Axes must be of type: LChartDateFrequency", 0), 0u);
    early->setRangePaddingLow(Value(LChartDateFrequency::initWithDay(1)));
    auto padded
        = early->rangeFromRangeWithUserPadding(LChartDateRange::initWithMinimumAndMaximum(Value(0.0), Value(10.0)));
    EXPECT_EQ(padded->min(), -kDay);
    EXPECT_TRUE(padded->isMemberOfClass(LChartDateRange::classObject()));

    // A format the user chose is kept and stops the automatic choice.
    early->setLabelFormatString("yyyy-MM-dd");
    early->updateTickLabelConfiguration();
    EXPECT_EQ(
        std::dynamic_pointer_cast<NSDateFormatter>(early->labelFormatter()->formatter())->dateFormat(), "yyyy-MM-dd");
}

TEST(LChartDateTimeAxis, DailyTicksFollowLocalMidnightAcrossTheSpringChange)
{
    LabelChart chart;
    chart.drawer.frameRect = { { 0, 0 }, { 100000, 300 } };
    chart.yAxesSpace = 100;
    auto newYork = NSCalendar::calendarWithIdentifier("gregorian");
    newYork->setTimeZone(NSTimeZone::timeZoneWithName("America/New_York"));
    constexpr double march1 = 1393650000; // 2014-03-01 00:00 EST; clocks go forward on 9 March
    auto axis = axisOver(chart, march1, 20 * kDay);
    axis->setCal(newYork);
    axis->style()->majorTickStyle()->setShowTicks(true);
    axis->style()->majorTickStyle()->setShowLabels(true);
    axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(chart.drawer.frameRect, &chart.drawer, false);
    ASSERT_EQ(axis->internalMajorFrequency()->denomination(), LChartDateFrequency::Day);

    std::vector<double> gaps;
    const auto& ticks = axis->tickMarks();
    ASSERT_GT(ticks.size(), 20u);
    EXPECT_EQ(ticks.front()->value(), 0);
    for (size_t i = 1; i < ticks.size() && ticks[i]->value() <= 20 * kDay; ++i)
        gaps.push_back(ticks[i]->value() - ticks[i - 1]->value());
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), 23 * 3600.0), 1);
    EXPECT_EQ(std::count(gaps.begin(), gaps.end(), kDay), static_cast<long>(gaps.size()) - 1);
    EXPECT_EQ(gaps[8], 23 * 3600.0); // 9 March to 10 March
    axis->setChart(nullptr);
}

TEST(LChartDateTimeAxis, TakesDatesAndSecondsFromTheDataSource)
{
    LabelChart chart;
    auto axis = axisOver(chart, kNewYear2014, kDay);
    EXPECT_FALSE(axis->manualGenerateTickMarks());
    chart.tickValues = std::vector<Value> { Value::date(kNewYear2014 + 3600), Value(kNewYear2014 + 7200) };
    auto values = axis->manualGenerateTickMarks();
    ASSERT_TRUE(values);
    EXPECT_EQ(*values, (std::vector<double> { 3600, 7200 }));

    chart.tickValues->push_back(Value("noon"));
    LogCapture log;
    FatalErrorsThrow fatal;
    EXPECT_THROW(axis->manualGenerateTickMarks(), ChartFatalError);
    EXPECT_EQ(log.messages().back().rfind("object noon at index 2 for sChart:majorTickValuesForAxis: doesn't respond "
                                          "to doubleValue nor timeIntervalSince1970",
                  0),
        0u);
    axis->setChart(nullptr);
}

TEST(LChartDateTimeAxis, LabelStrideStartsAtTheTickOnTheAnchor)
{
    auto utc = NSCalendar::calendarWithIdentifier("gregorian");
    utc->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    struct Case {
        const char* name;
        double rangeStartDays;
        double anchorDays;
        int32_t index;
    } cases[] = {
        { "anchor on the first tick", 0, 0, 0 },
        { "anchor on the second tick", 0, 31, 1 },
        // 31 January steps to 28 February and back to 28 January, but ticks are counted as
        // multiples of the anchor (31 March is its second): labels fall on even multiples.
        { "anchor on the 31st, which calendar steps cannot retrace", 59, 30, 0 },
        { "anchor on the 31st, an odd number of months before the range", 90, 30, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelChart chart;
        chart.drawer.frameRect.size = { 1e7, 1e7 };
        auto axis = axisOver(chart, kNewYear2014, 700 * kDay);
        axis->setCal(utc);
        // 641 days: monthly ticks.
        axis->setRangeInternalWithMinimumAndMaximum(
            Value(c.rangeStartDays * kDay), Value((c.rangeStartDays + 641) * kDay));
        axis->updateInternalTickFrequencies(nullptr);
        ASSERT_EQ(axis->internalMajorFrequency()->description().find("M=1,") != std::string::npos, true);
        axis->setAnchorPoint(Value(kNewYear2014 + c.anchorDays * kDay));
        EXPECT_EQ(axis->indexOfFirstLabel(2), c.index);
        axis->setChart(nullptr);
    }
}

TEST(LChartDateTimeAxis, CanCountTheVisibleSpanWithoutItsSkippedTime)
{
    struct Case {
        const char* name;
        double skipFrom, skipTo;
        bool subtract;
        const char* major;
    } cases[] = {
        { "skips ignored", 6 * 3600, 18 * 3600, false, "h=1," },
        { "half the day skipped", 6 * 3600, 18 * 3600, true, "m=30," },
        { "a skip before the range", -2 * kDay, -kDay, true, "h=1," },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelChart chart;
        chart.drawer.frameRect.size = { 1e7, 1e7 };
        auto axis = axisOver(chart, kNewYear2014, kDay);
        axis->addSkipFromTo(kNewYear2014 + c.skipFrom, kNewYear2014 + c.skipTo);
        axis->setCalculateMajorTickFrequencyFromDiscontinuousRange(c.subtract);
        axis->updateInternalTickFrequencies(nullptr);
        EXPECT_NE(axis->internalMajorFrequency()->description().find(c.major), std::string::npos)
            << axis->internalMajorFrequency()->description();
        axis->setChart(nullptr);
    }
}

TEST(LChartDateTimeAxis, TickPassesEndWhateverTheAnchorFrequencyAndRange)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    auto utc = NSCalendar::calendarWithIdentifier("gregorian");
    utc->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    constexpr double kMarch2026 = 1773100800; // 2026-03-10 00:00:00 UTC, a Tuesday
    constexpr double kYear2000 = 946684800;
    constexpr double kSaturday = 946684800 + kDay; // 2000-01-01 was a Saturday; this is the Sunday
    struct Anchor {
        const char* name;
        double seconds;
        bool withinTheCalendar; // whether the calendar can count from it to the range
    };
    const Anchor anchors[] = {
        { "in 1970", 0, true },
        { "at the start of the year 0", -62167219200, true },
        { "inside the range, off the hour", kMarch2026 + 45296, true }, // 12:34:56
        { "300,000 years before 1970", -9.46728e12, true },
        { "300,000 years after 1970", 9.46728e12, true },
        { "beyond the calendar's reach", -1e300, false },
    };
    using D = LChartDateFrequency;
    struct Frequency {
        const char* name;
        std::function<Ref<D>()> make; // unset: chosen by the axis, with the minor it pairs
        std::function<Ref<D>()> minor; // unset with a major set: no minor ticks
    };
    const Frequency frequencies[] = {
        { "automatic", nullptr, nullptr },
        { "1 second", [] { return D::initWithSecond(1); }, nullptr },
        { "15 minutes, minor 5", [] { return D::initWithMinute(15); }, [] { return D::initWithMinute(5); } },
        { "6 hours, minor 1", [] { return D::initWithHour(6); }, [] { return D::initWithHour(1); } },
        { "1 day, minor 6 hours", [] { return D::initWithDay(1); }, [] { return D::initWithHour(6); } },
        { "1 week, minor 1 day", [] { return D::initWithWeek(1); }, [] { return D::initWithDay(1); } },
        { "1 month, minor 1 week", [] { return D::initWithMonth(1); }, [] { return D::initWithWeek(1); } },
        { "2 years, minor 3 months", [] { return D::initWithYear(2); }, [] { return D::initWithMonth(3); } },
    };
    const std::pair<double, double> ranges[]
        = { { kMarch2026, kMarch2026 + kDay }, { kYear2000, kYear2000 + 30 * 365.25 * kDay } };
    auto units = static_cast<NSCalendarUnit>(NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth
        | NSCalendarUnitDay | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond);
    for (bool discontinuous : { false, true }) {
        for (const auto& anchor : anchors) {
            for (const auto& frequency : frequencies) {
                for (const auto& [from, to] : ranges) {
                    std::string name = std::string(discontinuous ? "discontinuous axis" : "axis") + ", anchor "
                        + anchor.name + ", " + frequency.name + ", " + (to - from > kDay ? "thirty years" : "a day");
                    SCOPED_TRACE(name);
                    LabelChart chart;
                    chart.drawer.frameRect = { { 40, 10 }, { 400, 300 } };
                    auto axis = tickingAxis(chart, utc, discontinuous);
                    axis->setRefDate(from);
                    axis->setAnchorPoint(Value(anchor.seconds));
                    if (auto* gaps = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(axis.get())) {
                        // Nights from 20:00 to 06:00 and weekends, over the range.
                        gaps->addExcludedRepeatedTimePeriod(
                            LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                                NSDate::dateWithTimeIntervalSince1970(kYear2000 + 20 * 3600), D::initWithHour(10),
                                D::initWithDay(1)));
                        gaps->addExcludedRepeatedTimePeriod(
                            LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                                NSDate::dateWithTimeIntervalSince1970(kSaturday - kDay), D::initWithDay(2),
                                D::initWithDay(7)));
                        gaps->configureWithDataMinAndDataMax(Value(from), Value(to));
                    }
                    // The visible range is the data's (compressed on the discontinuous axis); it
                    // shows from `lo` to `hi` (where a skip holds an end, from the skip's end).
                    axis->setRangeInternalWithMinimumAndMaximum(
                        axis->transformValueToInternal(Value(from)), axis->transformValueToInternal(Value(to)));
                    double lo = axis->transformValueToExternal(axis->axisRangeInternal()->minimum()).doubleValue();
                    double hi = axis->transformValueToExternal(axis->axisRangeInternal()->maximum()).doubleValue();
                    if (frequency.make)
                        axis->setMajorTickFrequency(Value(frequency.make()));
                    if (frequency.minor)
                        axis->setMinorTickFrequency(Value(frequency.minor()));
                    {
                        HangGuard guard(std::chrono::seconds(20), "a date-axis drawing pass, " + name);
                        axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(
                            chart.drawer.frameRect, &chart.drawer, true);
                    }
                    EXPECT_FALSE(axis->tickMarks().empty());
                    EXPECT_LE(axis->tickMarks().size(), 2000u);
                    EXPECT_TRUE(ticksInOrder(axis->tickMarks())) << tickList(axis->tickMarks());
                    auto major = axis->internalMajorFrequency();
                    ASSERT_TRUE(major);
                    auto minor = axis->internalMinorFrequency();
                    EXPECT_EQ(static_cast<bool>(minor), !frequency.make || frequency.minor);
                    std::vector<double> majors;
                    std::vector<double> minors;
                    for (const auto& tick : axis->tickMarks())
                        (tick->isMajor() ? majors : minors)
                            .push_back(axis->transformValueToExternal(Value(tick->value())).doubleValue());
                    axis->setChart(nullptr);
                    ASSERT_FALSE(majors.empty());
                    // On the discontinuous axis a tick stands only on a kept multiple: counted
                    // from an anchor the calendar reaches, the ticks are exactly the kept
                    // multiples, so the checks below ask that none is missed where the
                    // continuous axis asks for a tick every step.
                    bool keptMultiples = discontinuous && anchor.withinTheCalendar;

                    auto start = utc->componentsFromDate(units, NSDate::dateWithTimeIntervalSince1970(anchor.seconds));
                    // Years before the common era count down from 1 (1 BC is the year 0).
                    auto year = [](const NSDateComponents& c) {
                        return c.era() == 0 ? 1 - int64_t(c.year()) : int64_t(c.year());
                    };
                    // Each kind of tick on its own: in order, a multiple of the anchor at its
                    // frequency, never inside a skip, and no gap wider than a step plus the time
                    // skipped in it (on the discontinuous axis: no kept multiple left out
                    // between two ticks); the first lies within a step of the range's start.
                    // Majors run on past the range's end and minors stop at it, each within a
                    // step, unless the pass stopped at its tick limit.
                    auto checkTicks = [&](const char* kind, const std::vector<double>& ticks, const D& f) {
                        SCOPED_TRACE(kind);
                        // The first kept multiple of f from `a` (included) to `b` (excluded),
                        // found in each stretch of kept time between them.
                        auto keptMultipleBetween = [&](double a, double b) -> std::optional<double> {
                            const auto& skips = axis->skipList()->skips();
                            auto next = std::upper_bound(skips.begin(), skips.end(), a,
                                [](double value, const auto& skip) { return value < skip->start(); });
                            double at = a;
                            if (next != skips.begin() && std::prev(next)->get()->end() > at)
                                at = std::prev(next)->get()->end();
                            while (at < b) {
                                double stretchEnd = next == skips.end() ? b : std::min(b, (*next)->start());
                                auto multiple = f.firstMultipleAtOrAfter(*utc, anchor.seconds, at);
                                if (multiple && multiple->seconds < stretchEnd)
                                    return multiple->seconds;
                                if (next == skips.end())
                                    break;
                                at = (*next)->end();
                                ++next;
                            }
                            return std::nullopt;
                        };
                        if (ticks.empty()) {
                            // Only where no kept multiple lies in the range.
                            ASSERT_TRUE(keptMultiples);
                            auto missed = keptMultipleBetween(lo, hi);
                            EXPECT_FALSE(missed) << std::fixed << *missed;
                            return;
                        }
                        // A step of the frequency at its longest (months of 31 days, years of 366).
                        double step = f.denomination() == D::Month ? f.month() * 31 * kDay
                            : f.denomination() == D::Year          ? f.year() * 366 * kDay
                                                                   : f.toSeconds();
                        // Whether the seconds are one of the anchor's calendar multiples of f.
                        auto isMultiple = [&](double seconds) {
                            if (f.denomination() <= D::Week)
                                return std::fmod(seconds - anchor.seconds, f.toSeconds()) == 0;
                            auto tick = utc->componentsFromDate(units, NSDate::dateWithTimeIntervalSince1970(seconds));
                            int64_t months = (year(*tick) - year(*start)) * 12 + tick->month() - start->month();
                            // The anchor's day, or the month's last day where the month is shorter.
                            NSRange days = utc->rangeOfUnitInUnitForDate(
                                NSCalendarUnitDay, NSCalendarUnitMonth, NSDate::dateWithTimeIntervalSince1970(seconds));
                            return months % (f.denomination() == D::Month ? f.month() : 12 * f.year()) == 0
                                && tick->day() == std::min<NSInteger>(start->day(), static_cast<NSInteger>(days.length))
                                && tick->hour() * 3600 + tick->minute() * 60 + tick->second()
                                == start->hour() * 3600 + start->minute() * 60 + start->second();
                        };
                        auto skipped
                            = [&](double from, double to) { return axis->skipList()->sumOfSkipsBetweenAnd(from, to); };
                        // A kept multiple from a to b that has no tick, as a failure message.
                        auto noneMissed = [&](double a, double b) {
                            auto missed = keptMultipleBetween(a, b);
                            return missed ? ::testing::AssertionFailure()
                                    << "kept multiple without a tick at " << std::fixed << *missed
                                          : ::testing::AssertionSuccess();
                        };
                        EXPECT_GE(ticks.front(), lo) << std::fixed << ticks.front();
                        if (keptMultiples) {
                            EXPECT_TRUE(noneMissed(lo, ticks.front()));
                        } else {
                            EXPECT_LT(ticks.front() - step - skipped(lo, ticks.front()), lo)
                                << std::fixed << ticks.front();
                        }
                        for (size_t i = 0; i < ticks.size(); ++i) {
                            double t = ticks[i];
                            EXPECT_FALSE(axis->skipList()->skipContaining(t)) << std::fixed << t;
                            if (anchor.withinTheCalendar) {
                                EXPECT_TRUE(isMultiple(t)) << std::fixed << t << " (tick " << i << ")";
                            }
                            if (i == 0)
                                continue;
                            EXPECT_GT(t, ticks[i - 1]) << i;
                            if (keptMultiples) {
                                EXPECT_TRUE(noneMissed(std::nextafter(ticks[i - 1], INFINITY), t)) << "tick " << i;
                            } else {
                                EXPECT_LE(t - ticks[i - 1], step + skipped(ticks[i - 1], t))
                                    << std::fixed << t << " (tick " << i << ")";
                            }
                        }
                        if (ticks.size() >= 1000)
                            return;
                        if (&ticks == &majors) {
                            EXPECT_GE(ticks.back(), hi);
                        } else {
                            EXPECT_LE(ticks.back(), hi) << std::fixed << ticks.back();
                            if (keptMultiples) {
                                EXPECT_TRUE(noneMissed(std::nextafter(ticks.back(), INFINITY), hi));
                            } else if (discontinuous) {
                                // An end in skipped time is where that time starts: the next
                                // step may land on the skip's end, the place shown as `hi`,
                                // which lies past the range.
                                EXPECT_GE(ticks.back() + step + skipped(ticks.back(), hi), hi)
                                    << std::fixed << ticks.back();
                            } else {
                                EXPECT_GT(ticks.back() + step + skipped(ticks.back(), hi), hi)
                                    << std::fixed << ticks.back();
                            }
                        }
                    };
                    checkTicks("majors", majors, *major);
                    // Thirty years hold minors of any frequency here (on the discontinuous axis,
                    // unless no multiple is kept time); a day may hold none.
                    if (minor && (!minors.empty() || (to - from > kDay && keptMultiples)))
                        checkTicks("minors", minors, *minor);
                    if (minor && to - from > kDay && !keptMultiples) {
                        EXPECT_FALSE(minors.empty());
                    }
                }
            }
        }
    }
    NSTimeZone::resetForTesting();
}

// Every major tick is the anchor plus a whole number of frequencies, each computed from the
// anchor: month ends and leap days fall where the calendar puts them, and a window that starts
// elsewhere shows the same dates. Dates worked out by hand.
TEST(LChartDateTimeAxis, TicksAreTheAnchorsCalendarMultiplesWhereverTheWindowStarts)
{
    using D = LChartDateFrequency;
    constexpr double jan31 = 1706659200; // 2024-01-31 00:00 UTC
    constexpr double feb29 = 1709164800; // 2024-02-29
    constexpr double mar1 = 1709251200, mar31 = 1711843200, apr30 = 1714435200, may31 = 1717113600;
    constexpr double jun30 = 1719705600;
    constexpr double newYorkJan31 = 1769835600; // 2026-01-31 00:00 EST
    constexpr double newYorkMar6 = 1772773200; // 2026-03-06 00:00 EST; clocks go forward on 8 March
    struct Case {
        const char* name;
        const char* zone;
        double anchor;
        std::function<Ref<D>()> frequency;
        double from, to;
        std::vector<double> ticks; // the majors from `from` to `to`
    };
    const Case cases[] = {
        { "monthly from 31 January", "UTC", jan31, [] { return D::initWithMonth(1); }, jan31, jun30,
            { jan31, feb29, mar31, apr30, may31 } },
        { "monthly from 31 January, window from 1 March", "UTC", jan31, [] { return D::initWithMonth(1); }, mar1, jun30,
            { mar31, apr30, may31 } },
        { "yearly from 29 February 2024", "UTC", feb29, [] { return D::initWithYear(1); }, feb29, 1866931200,
            { feb29, 1740700800, 1772236800, 1803772800, 1835395200 } },
        { "yearly from 29 February 2024, window from 2027", "UTC", feb29, [] { return D::initWithYear(1); },
            1803772800 - kDay, 1866931200, { 1803772800, 1835395200 } },
        { "monthly in New York across the spring change", "America/New_York", newYorkJan31,
            [] { return D::initWithMonth(1); }, newYorkJan31 + kDay, 1777521600 + kDay,
            { 1772254800, 1774929600, 1777521600 } },
        { "daily New York midnights across the spring change", "America/New_York", newYorkMar6,
            [] { return D::initWithDay(1); }, newYorkMar6 + 3600, newYorkMar6 + 4 * kDay,
            { 1772859600, 1772946000, 1773028800, 1773115200 } },
        { "every 2 days in New York, window from 7 March", "America/New_York", newYorkMar6 - 2 * kDay,
            [] { return D::initWithDay(2); }, 1772859600, newYorkMar6 + 5 * kDay, { 1772946000, 1773115200 } },
    };
    for (bool discontinuous : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(discontinuous ? "discontinuous axis, " : "axis, ") + c.name);
            LabelChart chart;
            chart.drawer.frameRect = { { 0, 0 }, { 4000, 300 } };
            Ref<LChartDateTimeAxis> axis
                = discontinuous ? LChartDiscontinuousDateTimeAxis::init() : LChartDateTimeAxis::init();
            auto calendar = NSCalendar::calendarWithIdentifier("gregorian");
            calendar->setTimeZone(NSTimeZone::timeZoneWithName(c.zone));
            axis->setCal(calendar);
            axis->setChart(&chart);
            axis->setAnimationEnabled(false);
            axis->setAllowPanningOutOfMaxRange(true);
            axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
            axis->style()->majorTickStyle()->setShowTicks(true);
            axis->setRefDate(c.from);
            axis->setAnchorPoint(Value(c.anchor));
            axis->setMajorTickFrequency(Value(c.frequency()));
            axis->setRangeInternalWithMinimumAndMaximum(Value(0.0), Value(c.to - c.from));
            axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(
                chart.drawer.frameRect, &chart.drawer, true);
            std::vector<double> majors;
            for (const auto& tick : axis->tickMarks()) {
                if (tick->isMajor() && tick->value() + c.from < c.to)
                    majors.push_back(tick->value() + c.from);
            }
            EXPECT_EQ(majors, c.ticks);
            axis->setChart(nullptr);
        }
    }
}

// The ladder of frequencies stops: where skipped time outweighs the compressed visible span
// (the span left is not positive) at the first table row, and where no count of years leaves
// room for the labels at its top.
TEST(LChartDateTimeAxis, TheFrequencyLadderEndsWhateverTheSpan)
{
    struct Case {
        const char* name;
        std::function<Ref<LChartDateTimeAxis>(LabelChart&)> make;
        const char* major;
    } cases[] = {
        { "skipped time outweighing the span",
            [](LabelChart& chart) -> Ref<LChartDateTimeAxis> {
                auto axis = LChartDiscontinuousDateTimeAxis::init();
                axis->setChart(&chart);
                axis->setAnimationEnabled(false);
                axis->setAllowPanningOutOfMaxRange(true);
                axis->addExcludedTimePeriod(LChartTimePeriod::initWithStartAndLength(
                    NSDate::dateWithTimeIntervalSince1970(kNewYear2014 + kDay), LChartDateFrequency::initWithDay(8)));
                axis->setRefDate(kNewYear2014);
                axis->configureWithDataMinAndDataMax(Value(kNewYear2014), Value(kNewYear2014 + 10 * kDay));
                // Two days of the ten are shown; eight are skipped.
                axis->setRangeInternalWithMinimumAndMaximum(Value(0.0), Value(2 * kDay));
                axis->setCalculateMajorTickFrequencyFromDiscontinuousRange(true);
                return axis;
            },
            "s=1 }" },
        { "a span beyond any count of years",
            [](LabelChart& chart) -> Ref<LChartDateTimeAxis> { return axisOver(chart, 0, 1e300); }, "Y=1000000000," },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelChart chart;
        chart.drawer.frameRect.size = { 0, 0 };
        auto axis = c.make(chart);
        {
            HangGuard guard(std::chrono::seconds(20), std::string("choosing a frequency, ") + c.name);
            axis->updateInternalTickFrequencies(nullptr);
        }
        EXPECT_NE(axis->internalMajorFrequency()->description().find(c.major), std::string::npos)
            << axis->internalMajorFrequency()->description();
        axis->setChart(nullptr);
    }
}

// A step the calendar cannot take (past its last date, or from no date at all) leaves the
// value where it is, which ends a walk of ticks.
TEST(LChartDateTimeAxis, AStepTheCalendarCannotTakeLeavesTheValue)
{
    auto utc = NSCalendar::calendarWithIdentifier("gregorian");
    utc->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    using D = LChartDateFrequency;
    for (const auto& frequency : { D::initWithMonth(1), D::initWithYear(1), D::initWithDay(1) }) {
        SCOPED_TRACE(frequency->description());
        auto axis = LChartDateTimeAxis::init();
        axis->setCal(utc);
        axis->setRefDate(0);
        axis->setInternalMajorTickFrequency(Value(frequency));
        EXPECT_EQ(axis->incrementTickMarkValueIsMajor(1e17, true), 1e17);
        EXPECT_TRUE(std::isnan(axis->incrementTickMarkValueIsMajor(std::nan(""), true)));
        EXPECT_TRUE(std::isnan(axis->decrementTickMarkValueIsMajor(std::nan(""), true)));
    }
}

// Tick marks stay majors first in ascending value, then minors, with no two of a kind at one
// value, while the range moves under the ticks kept from the pass before; and they are the ticks
// a fresh axis gives for the range. A label that overlapped its neighbour once left its tick out
// of the list, which fell out of step with the tick index: minors among the majors, a major
// missing, and two majors at one value on a discontinuous axis.
TEST(LChartDateTimeAxis, TickMarksStayInOrderAsTheRangeMoves)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    auto utc = NSCalendar::calendarWithIdentifier("gregorian");
    utc->setTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    constexpr double kFriday = kNewYear2014 + 2 * kDay;
    struct Case {
        const char* name;
        bool weekends;
        // Successive visible ranges: 3.6 hours from Friday 00:00, moved by these shares of it.
        std::vector<double> moves;
    };
    const Case cases[] = {
        { "UTC, 3.6 hours moved back a fifth", false, { 0, 0, -0.2, 0 } },
        { "weekends left out, 3.6 hours moved on three fifths", true, { 0, 0, 0.6 } },
    };
    auto makeAxis = [&](LabelChart& chart, bool weekends) {
        chart.drawer.frameRect = { { 40, 10 }, { 160, 300 } };
        auto axis = tickingAxis(chart, utc, weekends);
        axis->setRefDate(kFriday);
        if (auto* gaps = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(axis.get())) {
            gaps->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                NSDate::dateWithTimeIntervalSince1970(kFriday + kDay), LChartDateFrequency::initWithDay(2),
                LChartDateFrequency::initWithDay(7)));
            gaps->configureWithDataMinAndDataMax(Value(kFriday - 30 * kDay), Value(kFriday + 60 * kDay));
        }
        return axis;
    };
    // The values of one kind of tick within the visible range (past it, a pass ends after two
    // ticks that do not fit, and a label overlapping its neighbour counts as one).
    auto valuesOf = [](const LChartDateTimeAxis& axis, bool major) {
        std::vector<double> values;
        for (const auto& tick : axis.tickMarks())
            if (tick->isMajor() == major && tick->value() <= axis.axisRangeInternal()->max())
                values.push_back(tick->value());
        return values;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelChart chart;
        auto axis = makeAxis(chart, c.weekends);
        double lo = axis->transformValueToInternal(Value(kFriday)).doubleValue();
        double span = axis->transformValueToInternal(Value(kFriday + 3.6 * 3600)).doubleValue() - lo;
        for (double move : c.moves) {
            double from = lo + move * span;
            SCOPED_TRACE("range moved by " + std::to_string(move));
            axis->setRangeInternalWithMinimumAndMaximum(Value(from), Value(from + span));
            axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(
                chart.drawer.frameRect, &chart.drawer, false);
            EXPECT_TRUE(ticksInOrder(axis->tickMarks())) << tickList(axis->tickMarks());

            LabelChart freshChart;
            auto fresh = makeAxis(freshChart, c.weekends);
            fresh->setRangeInternalWithMinimumAndMaximum(Value(from), Value(from + span));
            fresh->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(
                freshChart.drawer.frameRect, &freshChart.drawer, false);
            EXPECT_EQ(valuesOf(*axis, true), valuesOf(*fresh, true));
            EXPECT_EQ(valuesOf(*axis, false), valuesOf(*fresh, false));
            fresh->setChart(nullptr);
        }
        axis->setChart(nullptr);
    }
    NSTimeZone::resetForTesting();
}
