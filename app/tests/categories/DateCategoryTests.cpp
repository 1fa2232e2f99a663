/*
 * Checks the date helpers: relative texts, date arithmetic, calendar comparisons and edits, and
 * reformatting of date strings. Every test first installs a virtual clock that stands at the start
 * of 2014, so helpers that read the present give exact results. Dates are written as offsets from
 * that moment through at().
 */
#include "app/categories/NSDate+Extension.h"
#include "app/categories/NSDateFormatter+Extension.h"

#include "testing/FixedClock.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

using namespace NSDate_Extension;

namespace {

// 2014-01-01 00:00:00 UTC, a Wednesday; the testing main pins the zone to UTC and en_US.
constexpr double epoch = VirtualClock::defaultWallEpoch;

// Positive offsets lie after the starting moment and negative ones before it, whatever the clock
// has been advanced to since.
Ref<NSDate> at(double secondsSinceEpoch)
{
    return NSDate::dateWithTimeIntervalSince1970(epoch + secondsSinceEpoch);
}

} // namespace

TEST(NSDate_Extension, RelativeTimeTexts)
{
    ScopedVirtualClock clock;
    // Each age in seconds sits at a limit between units. Seconds are cut off, so 45.9 gives 45,
    // while larger units are rounded: 89 seconds is 1 minute, 90 is 2, and 3599 is 60 minutes
    // because the hour starts only at 3600. Less than a second, a future time, and 2629743 seconds
    // or more give "never".
    const std::pair<double, const char*> cases[] = {
        { 0.5, "never" },
        { -10, "never" },
        { 1, "1 secs ago" },
        { 45.9, "45 secs ago" },
        { 60, "1 min ago" },
        { 89, "1 min ago" },
        { 90, "2 mins ago" },
        { 3599, "60 mins ago" },
        { 3600, "1 hour ago" },
        { 5400, "2 hours ago" },
        { 86400, "1 day ago" },
        { 129600, "2 days ago" },
        { 2629742, "30 days ago" },
        { 2629743, "never" },
    };
    for (auto [ago, text] : cases) {
        SCOPED_TRACE(ago);
        EXPECT_EQ(timeAgoSince(at(-ago)), text);
    }
    EXPECT_EQ(timeAgoSince(nullptr), "never");
}

// Ages measured against another clock's present (the service's): a time up to a minute ahead of
// it, or less than a second old, is "just now", whatever the device's clock says.
TEST(NSDate_Extension, RelativeTimeTextsAgainstAnotherPresent)
{
    ScopedVirtualClock clock;
    // The other clock runs two hours ahead of the device's.
    const double present = epoch + 7200;
    // A negative age lies ahead of the given present: 59 seconds ahead is still accepted, 60 is
    // not. Half a second gives "just now" here, where the test above expects "never".
    const std::pair<double, const char*> cases[] = {
        { 0, "just now" },
        { 0.5, "just now" },
        { -0.5, "just now" },
        { -59, "just now" },
        { -60, "never" },
        { -3600, "never" },
        { 1, "1 secs ago" },
        { 10, "10 secs ago" },
        { 90, "2 mins ago" },
        { 5400, "2 hours ago" },
        { 2629743, "never" },
    };
    for (auto [ago, text] : cases) {
        SCOPED_TRACE(ago);
        // An age of 0 is two hours in the future by the device's clock, so the expected text
        // appears only if the passed present is used.
        EXPECT_EQ(timeAgoSinceAt(NSDate::dateWithTimeIntervalSince1970(present - ago), present), text);
    }
    EXPECT_EQ(timeAgoSinceAt(nullptr, present), "never");
}

TEST(NSDate_Extension, ArithmeticStaysExactBeyondThirtyTwoBits)
{
    // Must come before the table, whose entries already read the present while it is being built.
    ScopedVirtualClock clock;
    struct Case {
        const char* name;
        Ref<NSDate> date;
        double expected;
    };
    // A signed 32-bit count of seconds ends at 2147483647. 24855 days are 2147472000 seconds and
    // just fit, while 24856 days are 2147558400 and do not. The hour and minute entries at the end
    // pass the limit too, for example 600000 * 3600 = 2160000000.
    const Case cases[] = {
        { "days from now", dateWithDaysFromNow(3), 3 * 86400.0 },
        { "days before now", dateWithDaysBeforeNow(2), -2 * 86400.0 },
        { "hours from now", dateWithHoursFromNow(5), 5 * 3600.0 },
        { "minutes before now", dateWithMinutesBeforeNow(7), -7 * 60.0 },
        { "tomorrow", dateTomorrow(), 86400.0 },
        { "yesterday", dateYesterday(), -86400.0 },
        { "limit", dateWithDaysFromNow(24855), 24855 * 86400.0 },
        { "past the limit", dateWithDaysFromNow(24856), 24856 * 86400.0 },
        { "far past the limit", dateWithDaysBeforeNow(100000), -100000 * 86400.0 },
        { "adding days", dateByAddingDays(at(0), 30000), 30000 * 86400.0 },
        { "subtracting hours", dateBySubtractingHours(at(0), 600000), -600000 * 3600.0 },
        { "adding minutes", dateByAddingMinutes(at(0), 40000000), 40000000 * 60.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.date);
        // Compared without a tolerance, as a double holds whole seconds of this size exactly.
        EXPECT_EQ(c.date->timeIntervalSince1970() - epoch, c.expected);
    }
    // Differences count whole units and are cut towards zero: 3 days and 100 seconds is 3, 7199
    // seconds is 1 hour, and -119 seconds is -1 minute.
    EXPECT_EQ(daysAfterDate(at(86400 * 3 + 100), at(0)), 3);
    EXPECT_EQ(daysBeforeDate(at(86400 * 3 + 100), at(0)), -3);
    EXPECT_EQ(hoursBeforeDate(at(0), at(7199)), 1);
    EXPECT_EQ(minutesAfterDate(at(-119), at(0)), -1);
}

TEST(NSDate_Extension, CalendarComparisonsAndEdits)
{
    ScopedVirtualClock clock;
    auto now = at(0);
    EXPECT_TRUE(isToday(at(3600)));
    EXPECT_TRUE(isTomorrow(at(86400 + 5)));
    // One second before the start is already the previous day, and further down the previous year
    // as well.
    EXPECT_TRUE(isYesterday(at(-1)));
    EXPECT_TRUE(isThisWeek(at(86400 * 2))); // Friday of the same week
    EXPECT_FALSE(isThisWeek(at(86400 * 4))); // the next Sunday starts a new week
    EXPECT_TRUE(isNextWeek(at(86400 * 4)));
    EXPECT_TRUE(isLastWeek(at(-86400 * 7)));
    // The same week number a year apart is not the same week.
    EXPECT_FALSE(isSameWeekAsDate(now, at(-86400 * 364)));
    // Thirty days on is 31 January, and one day more is 1 February.
    EXPECT_TRUE(isThisMonth(at(86400 * 30)));
    EXPECT_FALSE(isThisMonth(at(86400 * 31)));
    EXPECT_TRUE(isLastYear(at(-1)));
    EXPECT_TRUE(isNextYear(at(86400 * 365)));
    EXPECT_TRUE(isThisYear(at(86400 * 364)));
    EXPECT_TRUE(isEarlierThanDate(at(-1), now));
    EXPECT_TRUE(isLaterThanDate(at(1), now));
    EXPECT_TRUE(isLaterThanOrEqualToDate(now, at(0)));
    EXPECT_FALSE(isTypicallyWeekend(now));
    EXPECT_TRUE(isTypicallyWeekend(at(86400 * 3))); // Saturday
    EXPECT_TRUE(isTypicallyWorkday(now));
    // Weekdays are numbered from Sunday as 1, which makes Wednesday 4.
    EXPECT_EQ(weekday(now), 4);
    EXPECT_EQ(year(now), 2014);
    EXPECT_EQ(nearestHour(at(-86400 * 50)), 0);
    // Half past midnight rounds up to hour 1. The null argument shows that the hour comes from the
    // clock and not from the date passed in.
    clock.advance(1800);
    EXPECT_EQ(nearestHour(nullptr), 1);

    // 2014-01-15 10:20:30 and 2016-02-01 08:00:00 (a leap year).
    auto midJanuary = at(14 * 86400 + 10 * 3600 + 20 * 60 + 30);
    auto firstFebruary2016 = NSDate::dateWithTimeIntervalSince1970(utcTime(2016, 2, 1, 8));
    // The end of a day or month is its last whole second, one before the next begins. For February
    // 2016 that is one second before 1 March, which takes in the 29th.
    const std::pair<Ref<NSDate>, double> edits[] = {
        { dateAtStartOfDay(midJanuary), epoch + 14 * 86400 },
        { dateWithoutTime(midJanuary), epoch + 14 * 86400 },
        { dateAtEndOfDay(midJanuary), epoch + 14 * 86400 + 86399 },
        { dateAtStartOfMonth(midJanuary), epoch },
        { dateAtEndOfMonth(midJanuary), epoch + 31 * 86400 - 1 },
        { dateAtEndOfMonth(firstFebruary2016), utcTime(2016, 3, 1) - 1 },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(edits[i].first);
        EXPECT_EQ(edits[i].first->timeIntervalSince1970(), edits[i].second);
    }
    // The difference is 14 days, 10 hours, 20 minutes and 30 seconds, split from the largest unit
    // down.
    auto offset = componentsWithOffsetFromDate(midJanuary, now);
    ASSERT_TRUE(offset);
    EXPECT_EQ(offset->week(), 2); // whole weeks are taken before days
    EXPECT_EQ(offset->day(), 0);
    EXPECT_EQ(offset->hour(), 10);

    // Months count from 1 to 12, and a number just outside on either side gives no name.
    EXPECT_EQ(nameOfMonth(1), "January");
    EXPECT_EQ(nameOfMonth(12), "December");
    EXPECT_EQ(nameOfMonth(0), std::nullopt);
    EXPECT_EQ(nameOfMonth(13), std::nullopt);

    using NSDateFormatter_Extension::dateStringFromStringSourceFormatDestinationFormat;
    EXPECT_EQ(
        dateStringFromStringSourceFormatDestinationFormat("2014-03-05", "yyyy-MM-dd", "dd/MM/yyyy"), "05/03/2014");
    // A text that does not match the source format gives no result instead of being passed
    // through.
    EXPECT_EQ(dateStringFromStringSourceFormatDestinationFormat("junk", "yyyy-MM-dd", "dd/MM/yyyy"), std::nullopt);
}
