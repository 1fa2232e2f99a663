/*
 * Checks the date formatter in both directions, from date to text and from text to date. Expected
 * instants come from utcSeconds, which does its own calendar arithmetic, so they do not depend on
 * the classes under test. Each test holds a PinnedTime for its whole length, because the default
 * locale and zone, the two-digit year window and the names of nearby days all depend on the
 * surroundings or on now.
 */
#include "foundation/NSDateFormatter.h"

#include "foundation/NSDate.h"
#include "testing/FixedClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Turns a Gregorian date and time in UTC into seconds since 1970. For 1 January 1970 the shifted
// year is 1969, era 4, yoe 369, doy 306 and doe 135080, so days is 584388 + 135080 - 719468 = 0.
constexpr double utcSeconds(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    // January and February count as the last months of the year before, which puts the leap day at
    // the very end of a year.
    y -= m <= 2;
    // Integer division rounds towards zero, so negative years are moved down first: year -1 gives
    // era -1 and yoe 399, not a negative yoe.
    int era = (y >= 0 ? y : y - 399) / 400;
    int yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April, 61 for May.
    int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 1 March of
    // year 0 to 1 January 1970. The sum is a double because seconds after January 2038, such as
    // those for 2094 below, do not fit in an int.
    double days = era * 146097.0 + doe - 719468;
    return days * 86400 + h * 3600 + mi * 60 + s;
}

Ref<NSDate> dateAt(double seconds)
{
    return NSDate::dateWithTimeIntervalSince1970(seconds);
}

// Sets locale, zone and pattern explicitly, so what it writes does not hang on the pinned
// defaults.
Ref<NSDateFormatter> formatter(const char* pattern, const char* locale, const char* zone)
{
    auto f = NSDateFormatter::init();
    f->setLocale(NSLocale::localeWithLocaleIdentifier(locale));
    f->setTimeZone(NSTimeZone::timeZoneWithName(zone));
    f->setDateFormat(pattern);
    return f;
}

} // namespace

TEST(NSDateFormatter, WritesPatternsInLocaleAndZone)
{
    PinnedTime pinned("en_US", "UTC", utcSeconds(2014, 6, 1));
    // 07:00 UTC on 9 March 2014 is the moment New York goes from 02:00 to 03:00 daylight time, so
    // its rows read 03:00:00 with offset -0400. Berlin is still one hour ahead at 08:00, and
    // Kolkata, at five and a half hours, reads 12:30.
    struct Case {
        const char* pattern;
        const char* locale;
        const char* zone;
        // May be negative or have a fraction. -0.001 lies in the last second of 1969, so its
        // seconds read 59.999; rounding towards zero would give the wrong second.
        double date;
        const char* expected;
    } cases[] = {
        { "yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "UTC", utcSeconds(2014, 3, 9, 7), "2014-03-09 07:00:00" },
        { "yyyy-MM-dd HH:mm:ss", "en_US_POSIX", "America/New_York", utcSeconds(2014, 3, 9, 7), "2014-03-09 03:00:00" },
        { "yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", "America/New_York", utcSeconds(2014, 3, 9, 7),
            "2014-03-09T03:00:00-0400" },
        { "dd-MM-yy", "en_US_POSIX", "UTC", utcSeconds(2014, 3, 9, 7), "09-03-14" },
        // Week-based year: the last days of December can belong to the next year's week 1.
        { "Y-MM-d HH-mm-ss-SSS", "en_US", "UTC", utcSeconds(2014, 12, 31, 23, 59, 59) + 0.123,
            "2015-12-31 23-59-59-123" },
        { "yyyy-MM-d HH-mm-ss-SSS", "en_US", "UTC", utcSeconds(2014, 12, 31, 23, 59, 59) + 0.123,
            "2014-12-31 23-59-59-123" },
        { "ss.SSS", "en_US_POSIX", "UTC", 1.001, "01.001" },
        { "ss.SSS", "en_US_POSIX", "UTC", -0.001, "59.999" },
        { "EEE HH:mm", "en_US", "UTC", utcSeconds(2014, 3, 9, 7), "Sun 07:00" },
        { "EEE HH:mm", "de_DE", "Europe/Berlin", utcSeconds(2014, 3, 9, 7), "So. 08:00" },
        { "MMM yy", "fr_FR", "UTC", utcSeconds(2014, 3, 9, 7), "mars 14" },
        { "dd MMM", "en_GB", "UTC", utcSeconds(2014, 3, 9, 7), "09 Mar" },
        { "HH:mm:ss", "en_US", "Asia/Kolkata", utcSeconds(2014, 3, 9, 7), "12:30:00" },
        { "", "en_US", "UTC", utcSeconds(2014, 3, 9, 7), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.locale + " " + c.zone);
        EXPECT_EQ(formatter(c.pattern, c.locale, c.zone)->stringFromDate(dateAt(c.date)), c.expected);
    }
    EXPECT_EQ(formatter("yyyy", "en_US", "UTC")->stringFromDate(nullptr), "");
    // Not-a-number has no calendar fields, so it gives the same empty text as a null date.
    EXPECT_EQ(formatter("yyyy", "en_US", "UTC")->stringFromDate(dateAt(std::nan(""))), "");
}

TEST(NSDateFormatter, WritesLocaleStyles)
{
    PinnedTime pinned("en_US", "UTC", utcSeconds(2014, 6, 1));
    struct Case {
        const char* locale;
        NSDateFormatterStyle date;
        NSDateFormatterStyle time;
        const char* expected;
    } cases[] = {
        { "en_US", NSDateFormatterShortStyle, NSDateFormatterNoStyle, "3/9/14" },
        { "en_US", NSDateFormatterMediumStyle, NSDateFormatterNoStyle, "Mar 9, 2014" },
        { "en_US", NSDateFormatterLongStyle, NSDateFormatterNoStyle, "March 9, 2014" },
        { "en_US", NSDateFormatterNoStyle, NSDateFormatterShortStyle, "7:05 PM" },
        { "en_GB", NSDateFormatterShortStyle, NSDateFormatterNoStyle, "09/03/2014" },
        { "de_DE", NSDateFormatterShortStyle, NSDateFormatterNoStyle, "09.03.14" },
        { "en_US", NSDateFormatterNoStyle, NSDateFormatterNoStyle, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.date) + "/" + std::to_string(c.time));
        // No zone is set on this formatter, so the pinned UTC default is what makes 19:05 come out
        // as 7:05 PM.
        auto f = NSDateFormatter::init();
        f->setLocale(NSLocale::localeWithLocaleIdentifier(c.locale));
        f->setDateStyle(c.date);
        f->setTimeStyle(c.time);
        EXPECT_EQ(f->stringFromDate(dateAt(utcSeconds(2014, 3, 9, 19, 5))), c.expected);
    }
    // A new formatter uses the current locale and the default zone; a pattern set later wins.
    auto f = NSDateFormatter::init();
    // Setting a style also determines the pattern that dateFormat reads back, here the short one
    // of the pinned en_US locale.
    f->setDateStyle(NSDateFormatterShortStyle);
    EXPECT_EQ(f->dateFormat(), "M/d/yy");
    f->setDateFormat("yyyy");
    EXPECT_EQ(f->stringFromDate(dateAt(utcSeconds(2014, 3, 9))), "2014");
    // A template only names the wanted fields; their order and punctuation come from the locale.
    EXPECT_EQ(
        NSDateFormatter::dateFormatFromTemplateOptionsLocale("yMMMd", 0, NSLocale::localeWithLocaleIdentifier("en_US")),
        "MMM d, y");
}

TEST(NSDateFormatter, ParsesStrictlyWithTheTwoDigitYearWindow)
{
    // Now is 1 June 2014: two-digit years fall between 1 June 1934 and 31 May 2034.
    PinnedTime pinned("en_US", "UTC", utcSeconds(2014, 6, 1));
    // The year 34 becomes 2034 for 1 January and 31 May, but 1 July 2034 would lie past the
    // window, so that row lands in 1934. The rows without a date cover leftover text (even one
    // space), other separators, a day or month out of range, and 29 February in a year that is not
    // a leap year.
    struct Case {
        const char* text;
        std::optional<double> expected; // none: no date
    } cases[] = {
        { "09-03-14", utcSeconds(2014, 3, 9) },
        { "15-06-94", utcSeconds(1994, 6, 15) },
        { "01-01-34", utcSeconds(2034, 1, 1) },
        { "01-07-34", utcSeconds(1934, 7, 1) },
        { "31-05-34", utcSeconds(2034, 5, 31) },
        { "", std::nullopt },
        { "09-03-14x", std::nullopt },
        { "09-03-14 ", std::nullopt },
        { "9/3/14", std::nullopt },
        { "32-01-14", std::nullopt },
        { "09-13-14", std::nullopt },
        { "29-02-13", std::nullopt },
        { "unknown", std::nullopt },
    };
    auto f = formatter("dd-MM-yy", "en_US_POSIX", "UTC");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        auto date = f->dateFromString(c.text);
        if (!c.expected) {
            // The streamed description is evaluated only when the check fails, which means date is
            // set, so a null date is not dereferenced here.
            EXPECT_EQ(date, nullptr) << date->description();
        } else {
            ASSERT_TRUE(date);
            EXPECT_EQ(date->timeIntervalSince1970(), *c.expected) << date->description();
        }
    }
    // A start date set on the formatter moves the window.
    f->setTwoDigitStartDate(dateAt(utcSeconds(2000, 1, 1)));
    // The same text gave 1994 in the table above; with a window starting in 2000 it gives 2094.
    // This has to follow the loop, whose rows rely on the default window.
    EXPECT_EQ(f->dateFromString("15-06-94")->timeIntervalSince1970(), utcSeconds(2094, 6, 15));

    auto iso = formatter("yyyy-MM-dd'T'HH:mm:ssZ", "en_US_POSIX", "UTC");
    ASSERT_TRUE(iso->dateFromString("2014-03-09T03:00:00-0400"));
    // The offset in the text outranks the formatter's own UTC zone: 03:00 at -0400 is 07:00 UTC.
    EXPECT_EQ(iso->dateFromString("2014-03-09T03:00:00-0400")->timeIntervalSince1970(), utcSeconds(2014, 3, 9, 7));
    // Round trip through the same formatter.
    auto stamp = formatter("Y-MM-d HH-mm-ss-SSS", "en_US_POSIX", "UTC");
    // A quarter second is exact both as the three digits 250 and as a double, so strict equality
    // holds. Y is the week-based year, which matches the calendar year in March.
    EXPECT_EQ(
        stamp->dateFromString(stamp->stringFromDate(dateAt(utcSeconds(2014, 3, 9, 7) + 0.25)))->timeIntervalSince1970(),
        utcSeconds(2014, 3, 9, 7) + 0.25);
}

TEST(NSDateFormatter, RelativeFormattingNamesNearbyDays)
{
    // Now is 9 March 2014, 02:00 UTC, which is still 8 March in New York.
    PinnedTime pinned("en_US", "UTC", utcSeconds(2014, 3, 9, 2));
    // Days are compared as calendar dates in the formatter's zone, not by hours elapsed: 23:00 is
    // 21 hours ahead and still today. In New York now is 21:00 on 8 March, so noon UTC on 9 March,
    // 08:00 there, is tomorrow.
    struct Case {
        const char* locale;
        const char* zone;
        // With a time style set, the day's name replaces only the date part and the time follows
        // it.
        NSDateFormatterStyle time;
        double date;
        const char* expected;
    } cases[] = {
        { "en_US", "UTC", NSDateFormatterNoStyle, utcSeconds(2014, 3, 9, 23), "Today" },
        { "en_US", "UTC", NSDateFormatterNoStyle, utcSeconds(2014, 3, 8), "Yesterday" },
        { "en_US", "UTC", NSDateFormatterNoStyle, utcSeconds(2014, 3, 10, 12), "Tomorrow" },
        { "en_US", "UTC", NSDateFormatterNoStyle, utcSeconds(2014, 3, 7, 12), "Mar 7, 2014" },
        { "en_US", "America/New_York", NSDateFormatterNoStyle, utcSeconds(2014, 3, 8, 12), "Today" },
        { "en_US", "America/New_York", NSDateFormatterNoStyle, utcSeconds(2014, 3, 9, 12), "Tomorrow" },
        { "de_DE", "UTC", NSDateFormatterNoStyle, utcSeconds(2014, 3, 8), "Gestern" },
        { "en_US", "UTC", NSDateFormatterShortStyle, utcSeconds(2014, 3, 9, 19, 5), "Today, 7:05 PM" },
        { "en_US", "UTC", NSDateFormatterShortStyle, utcSeconds(2014, 3, 1, 19, 5), "Mar 1, 2014, 7:05 PM" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto f = NSDateFormatter::init();
        f->setLocale(NSLocale::localeWithLocaleIdentifier(c.locale));
        f->setTimeZone(NSTimeZone::timeZoneWithName(c.zone));
        // The medium style supplies the text for days that have no name here, such as "Mar 7,
        // 2014" for two days ago.
        f->setDateStyle(NSDateFormatterMediumStyle);
        f->setTimeStyle(c.time);
        f->setDoesRelativeDateFormatting(true);
        EXPECT_EQ(f->stringFromDate(dateAt(c.date)), c.expected);
    }
}
