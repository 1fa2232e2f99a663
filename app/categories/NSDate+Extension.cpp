/*
 * Turns dates into relative-age texts, shifted dates, calendar comparisons and single calendar
 * fields. Two kinds of arithmetic live side by side: offsets and whole-unit differences count
 * fixed numbers of seconds, while comparisons, day and month bounds and the field getters split a
 * date through the current calendar. Everything calendar-based passes through one mask of units
 * and one helper that reads them. No state is kept between calls, so "now" and the calendar are
 * read afresh each time.
 */
#include "app/categories/NSDate+Extension.h"

#include "foundation/NSBundle.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSString.h"

#include <cmath>

namespace NSDate_Extension {

namespace {

// How far ahead of the present a date may lie and still read "just now".
constexpr double kJustNowReach = 60;

// A field can be read from the split components only if its unit is in this mask: week() relies on
// NSWeekCalendarUnit and nthWeekday() on NSCalendarUnitWeekdayOrdinal. A getter for a further
// field needs its unit added here.
constexpr NSCalendarUnit componentFlags = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay
    | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond | NSWeekCalendarUnit | NSCalendarUnitWeekday
    | NSCalendarUnitWeekdayOrdinal;

Ref<NSCalendar> calendar()
{
    return NSCalendar::currentCalendar();
}

// Falls back to an empty components object when the calendar returns none, so callers can
// dereference the result without a check of their own.
Ref<NSDateComponents> components(const Ref<NSDate>& date)
{
    auto parts = calendar()->componentsFromDate(componentFlags, date);
    return parts ? parts : NSDateComponents::init();
}

// The offset is made in 64 bits: a count times the unit's seconds cannot wrap around.
Ref<NSDate> offsetFromNow(int64_t count, int64_t unitSeconds)
{
    return NSDate::dateWithTimeIntervalSinceNow(static_cast<double>(count * unitSeconds));
}

// Moves by elapsed seconds, not by calendar days: a "day" is 86400 seconds, so across a
// daylight-saving change the wall-clock time shifts by the hour gained or lost. A null date stays
// null.
Ref<NSDate> offsetFrom(const Ref<NSDate>& date, int64_t count, int64_t unitSeconds)
{
    if (!date)
        return nullptr;
    return date->dateByAddingTimeInterval(static_cast<double>(count * unitSeconds));
}

// Rounds to the nearest unit and picks the text by the rounded count: 80 seconds in minutes is
// 1.33, so n is 1 and the singular is used; 100 seconds is 1.67, so n is 2 and the plural is used.
std::string countText(const char* singular, const char* plural, double t, double unit)
{
    auto n = static_cast<int32_t>(std::lround(t / unit));
    return NSString::stringWithFormat(NSLocalizedString(n < 2 ? singular : plural), n);
}

// Rebuilds a date from its year, month and day, which drops its own time of day either way.
// keepTime says whether the hour, minute and second passed in are set; without it those fields are
// left unset.
Ref<NSDate> dateWithParts(const Ref<NSDate>& date, bool keepTime, int32_t hour, int32_t minute, int32_t second)
{
    if (!date)
        return nullptr;
    auto parts = components(date);
    auto result = NSDateComponents::init();
    result->setYear(parts->year());
    result->setMonth(parts->month());
    result->setDay(parts->day());
    if (keepTime) {
        result->setHour(hour);
        result->setMinute(minute);
        result->setSecond(second);
    }
    return calendar()->dateFromComponents(result);
}

// The result is signed and the cast cuts towards zero: 90 seconds in minutes gives 1, and -90
// gives -1. A null date gives 0, which a caller cannot tell from two dates less than a unit apart.
int64_t wholeUnits(const Ref<NSDate>& later, const Ref<NSDate>& earlier, int64_t unit)
{
    if (!later || !earlier)
        return 0;
    return static_cast<int64_t>(later->timeIntervalSinceDate(earlier) / static_cast<double>(unit));
}

// The text for a date t seconds old (t of one second or more).
std::string textForAge(double t)
{
    // The limits are tested in rising order, so each branch relies on the ones before it. Seconds
    // are cut rather than rounded: 59.9 reads as 59.
    if (t < D_MINUTE)
        return NSString::stringWithFormat(NSLocalizedString("%d secs ago"), static_cast<int32_t>(t));
    if (t < D_HOUR)
        return countText("%d min ago", "%d mins ago", t, D_MINUTE);
    if (t < D_DAY)
        return countText("%d hour ago", "%d hours ago", t, D_HOUR);
    // The limit is about 30.4 days, so the largest count shown here is 30.
    if (t < D_TOO_OLD)
        return countText("%d day ago", "%d days ago", t, D_DAY);
    return NSLocalizedString("never");
}

} // namespace

std::string timeAgoSince(const Ref<NSDate>& date)
{
    // The interval since now is negative for a past date, so it is negated to give an age. A null
    // date gets age 0 and leaves through the test below.
    double t = date ? -date->timeIntervalSinceNow() : 0;
    if (t < 1)
        return "never";
    return textForAge(t);
}

std::string timeAgoSinceAt(const Ref<NSDate>& date, double present)
{
    if (!date)
        return "never";
    // With present at 1000, a date at 1030 gives t = -30 and reads "just now"; one at 1060 gives
    // -60, which is no longer above the limit, and reads "never".
    double t = present - date->timeIntervalSince1970();
    if (t >= 1)
        return textForAge(t);
    if (t > -kJustNowReach)
        return NSLocalizedString("just now");
    return "never";
}

Ref<NSDate> dateWithDaysFromNow(int64_t days)
{
    return offsetFromNow(days, D_DAY);
}
Ref<NSDate> dateWithDaysBeforeNow(int64_t days)
{
    return offsetFromNow(-days, D_DAY);
}
Ref<NSDate> dateWithHoursFromNow(int64_t hours)
{
    return offsetFromNow(hours, D_HOUR);
}
Ref<NSDate> dateWithHoursBeforeNow(int64_t hours)
{
    return offsetFromNow(-hours, D_HOUR);
}
Ref<NSDate> dateWithMinutesFromNow(int64_t minutes)
{
    return offsetFromNow(minutes, D_MINUTE);
}
Ref<NSDate> dateWithMinutesBeforeNow(int64_t minutes)
{
    return offsetFromNow(-minutes, D_MINUTE);
}
// The same time of day 24 hours on, not the midnight that starts the next day; dateYesterday
// mirrors it.
Ref<NSDate> dateTomorrow()
{
    return dateWithDaysFromNow(1);
}
Ref<NSDate> dateYesterday()
{
    return dateWithDaysBeforeNow(1);
}

Ref<NSDate> dateByAddingDays(const Ref<NSDate>& date, int64_t days)
{
    return offsetFrom(date, days, D_DAY);
}
Ref<NSDate> dateBySubtractingDays(const Ref<NSDate>& date, int64_t days)
{
    return offsetFrom(date, -days, D_DAY);
}
Ref<NSDate> dateByAddingHours(const Ref<NSDate>& date, int64_t hours)
{
    return offsetFrom(date, hours, D_HOUR);
}
Ref<NSDate> dateBySubtractingHours(const Ref<NSDate>& date, int64_t hours)
{
    return offsetFrom(date, -hours, D_HOUR);
}
Ref<NSDate> dateByAddingMinutes(const Ref<NSDate>& date, int64_t minutes)
{
    return offsetFrom(date, minutes, D_MINUTE);
}
Ref<NSDate> dateBySubtractingMinutes(const Ref<NSDate>& date, int64_t minutes)
{
    return offsetFrom(date, -minutes, D_MINUTE);
}

// Compares calendar days, not elapsed time: 23:59 and 00:01 two minutes later are different days,
// while 00:01 and 23:59 of one day are equal.
bool isEqualToDateIgnoringTime(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    if (!date || !other)
        return false;
    auto a = components(date);
    auto b = components(other);
    return a->year() == b->year() && a->month() == b->month() && a->day() == b->day();
}

bool isToday(const Ref<NSDate>& date)
{
    return isEqualToDateIgnoringTime(date, NSDate::date());
}
bool isTomorrow(const Ref<NSDate>& date)
{
    return isEqualToDateIgnoringTime(date, dateTomorrow());
}
bool isYesterday(const Ref<NSDate>& date)
{
    return isEqualToDateIgnoringTime(date, dateYesterday());
}

bool isSameWeekAsDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    if (!date || !other)
        return false;
    // Years are deliberately not compared: a week that spans New Year has one week number but days
    // in two years.
    if (components(date)->week() != components(other)->week())
        return false;
    // The same week number a year apart is not the same week.
    auto apart = static_cast<int64_t>(date->timeIntervalSinceDate(other));
    return std::llabs(apart) < D_WEEK;
}

bool isThisWeek(const Ref<NSDate>& date)
{
    return isSameWeekAsDate(date, NSDate::date());
}
bool isNextWeek(const Ref<NSDate>& date)
{
    return isSameWeekAsDate(date, offsetFromNow(1, D_WEEK));
}
bool isLastWeek(const Ref<NSDate>& date)
{
    return isSameWeekAsDate(date, offsetFromNow(-1, D_WEEK));
}

// The year is compared as well, since March of one year is not March of the next.
bool isSameMonthAsDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    if (!date || !other)
        return false;
    auto a = components(date);
    auto b = components(other);
    return a->month() == b->month() && a->year() == b->year();
}

bool isThisMonth(const Ref<NSDate>& date)
{
    return isSameMonthAsDate(date, NSDate::date());
}

bool isSameYearAsDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    if (!date || !other)
        return false;
    return components(date)->year() == components(other)->year();
}

bool isThisYear(const Ref<NSDate>& date)
{
    return isSameYearAsDate(date, NSDate::date());
}
// Only year numbers count, so on 31 December the following day is already next year. year() gives
// 0 for null, hence the separate null test.
bool isNextYear(const Ref<NSDate>& date)
{
    return date && year(date) == year(NSDate::date()) + 1;
}
bool isLastYear(const Ref<NSDate>& date)
{
    return date && year(NSDate::date()) == year(date) + 1;
}

// A null on either side makes this and the two comparisons below false, so negating one of them
// does not give its opposite unless both dates are present.
bool isEarlierThanDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return date && other && date->compare(other) == NSOrderedAscending;
}

bool isLaterThanDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return date && other && date->compare(other) == NSOrderedDescending;
}

bool isLaterThanOrEqualToDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return date && other && date->compare(other) != NSOrderedAscending;
}

bool isTypicallyWeekend(const Ref<NSDate>& date)
{
    if (!date)
        return false;
    auto day = components(date)->weekday();
    // Weekdays are numbered from 1 for Sunday to 7 for Saturday. The days are fixed here, so
    // regions with another weekend are not reflected.
    return day == 1 || day == 7;
}

// Null is neither weekend nor workday; without the first test the negation would turn it into a
// workday.
bool isTypicallyWorkday(const Ref<NSDate>& date)
{
    return date && !isTypicallyWeekend(date);
}

Ref<NSDate> dateWithoutTime(const Ref<NSDate>& date)
{
    return dateWithParts(date, false, 0, 0, 0);
}
Ref<NSDate> dateAtStartOfDay(const Ref<NSDate>& date)
{
    return dateWithParts(date, true, 0, 0, 0);
}
// Gives the last whole second of the day, so an instant within the final second, such as
// 23:59:59.5, is later than this result.
Ref<NSDate> dateAtEndOfDay(const Ref<NSDate>& date)
{
    return dateWithParts(date, true, 23, 59, 59);
}

Ref<NSDate> dateAtStartOfMonth(const Ref<NSDate>& date)
{
    // This call handles a null date as well as removing the time.
    auto start = dateAtStartOfDay(date);
    if (!start)
        return nullptr;
    auto parts = components(start);
    auto result = NSDateComponents::init();
    result->setYear(parts->year());
    result->setMonth(parts->month());
    result->setDay(1);
    return calendar()->dateFromComponents(result);
}

Ref<NSDate> dateAtEndOfMonth(const Ref<NSDate>& date)
{
    if (!date)
        return nullptr;
    auto parts = components(date);
    NSRange days = calendar()->rangeOfUnitInUnitForDate(NSCalendarUnitDay, NSCalendarUnitMonth, date);
    auto result = NSDateComponents::init();
    result->setYear(parts->year());
    result->setMonth(parts->month());
    // The range holds the month's day numbers: location 1 and length 31 give 1 + 31 - 1 = 31, so
    // month lengths and leap years come from the calendar.
    result->setDay(static_cast<NSInteger>(days.location + days.length - 1));
    result->setHour(23);
    result->setMinute(59);
    result->setSecond(59);
    return calendar()->dateFromComponents(result);
}

Ref<NSDateComponents> componentsWithOffsetFromDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    // The calendar takes the start first and the end second, so the arguments are swapped; the
    // fields are positive when date is the later one.
    return calendar()->componentsFromDateToDateOptions(componentFlags, other, date);
}

int64_t minutesAfterDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return wholeUnits(date, other, D_MINUTE);
}
// The "before" forms swap the operands of the "after" forms, so each is the other's negation.
int64_t minutesBeforeDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return wholeUnits(other, date, D_MINUTE);
}
int64_t hoursAfterDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return wholeUnits(date, other, D_HOUR);
}
int64_t hoursBeforeDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return wholeUnits(other, date, D_HOUR);
}
int64_t daysAfterDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return wholeUnits(date, other, D_DAY);
}
int64_t daysBeforeDate(const Ref<NSDate>& date, const Ref<NSDate>& other)
{
    return wholeUnits(other, date, D_DAY);
}

// This and the getters below give 0 for null. For hour, minute and second 0 is also a real value,
// so a caller that must tell them apart has to test the date first.
int32_t hour(const Ref<NSDate>& date)
{
    return date ? components(date)->hour() : 0;
}
int32_t minute(const Ref<NSDate>& date)
{
    return date ? components(date)->minute() : 0;
}
int32_t seconds(const Ref<NSDate>& date)
{
    return date ? components(date)->second() : 0;
}
int32_t day(const Ref<NSDate>& date)
{
    return date ? components(date)->day() : 0;
}
int32_t month(const Ref<NSDate>& date)
{
    return date ? components(date)->month() : 0;
}
int32_t week(const Ref<NSDate>& date)
{
    return date ? components(date)->week() : 0;
}
int32_t weekday(const Ref<NSDate>& date)
{
    return date ? components(date)->weekday() : 0;
}
int32_t nthWeekday(const Ref<NSDate>& date)
{
    return date ? components(date)->weekdayOrdinal() : 0;
}
int32_t year(const Ref<NSDate>& date)
{
    return date ? components(date)->year() : 0;
}

int32_t nearestHour(const Ref<NSDate>&)
{
    // Adding half an hour and dropping the minutes rounds to the nearest hour: 14:20 becomes 14:50
    // and gives 14, 14:40 becomes 15:10 and gives 15, and 23:45 wraps to 0.
    return components(NSDate::dateWithTimeIntervalSinceNow(D_MINUTE * 30))->hour();
}

std::optional<std::string> nameOfMonth(int32_t month)
{
    static const char* const names[] = { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    // Checked before the array is indexed; month 1 maps to index 0. The English names serve as
    // localization keys.
    if (month < 1 || month > 12)
        return std::nullopt;
    return NSLocalizedString(names[month - 1]);
}

} // namespace NSDate_Extension
