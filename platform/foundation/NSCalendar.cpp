/*
 * Turns instants into calendar components and back, and does date arithmetic, by driving ICU
 * calendars set up from an NSCalendar's identifier, locale, zone and week settings. Most
 * operations borrow the calling thread's ICU calendar from reusedIcuCalendar, which calls
 * makeIcuCalendar when the settings differ from the last use; it still holds the previous
 * operation's time, so setTime must come first. ICU counts in milliseconds, so splitInstant sets
 * the finer remainder aside for the operations that need it. ICU errors gather in one status that
 * is checked at the end and becomes an empty result.
 */
#include "foundation/NSCalendar.h"

#include "foundation/NSDate.h"
#include "foundation/NSLocale.h"
#include "foundation/NSLocaleInternal.h"
#include "foundation/NSTimeZone.h"

#include <cmath>
#include <cstdio>

VX_REGISTER_CLASS(NSCalendar);

using namespace IcuSupport;

namespace IcuSupport {

// Splits into whole milliseconds and a remainder in seconds that is not negative, even before
// 1970. 1.0015 s gives 1001 ms and 0.0005 s; -0.0005 s gives -1 ms and 0.0005 s, because floor
// rounds down and not toward zero.
SplitInstant splitInstant(double secondsSince1970)
{
    // Round to the microsecond first so 1.001 s is 1001 ms and not 1000.999...
    double micro = std::round(secondsSince1970 * 1e6);
    double ms = std::floor(micro / 1000.0);
    double rest = (micro - ms * 1000.0) / 1e6;
    return { ms, rest < 0 ? 0 : rest };
}

} // namespace IcuSupport

namespace {

constexpr const char* kKnownIdentifiers[]
    = { "gregorian", "iso8601", "buddhist", "japanese", "hebrew", "islamic", "islamic-civil", "islamic-umalqura",
          "islamic-tbla", "chinese", "dangi", "persian", "indian", "coptic", "ethiopic", "ethiopic-amete-alem", "roc" };

bool isDefined(NSInteger v)
{
    return v != NSUndefinedDateComponent;
}

// A date the calendar can place: not nil, not NaN and not infinite.
bool isUsable(const Ref<NSDate>& date)
{
    return date && std::isfinite(date->timeIntervalSince1970());
}

// The component units that are a single ICU field, largest first, as arithmetic applies them.
struct UnitField {
    NSCalendarUnit unit;
    UCalendarDateFields field;
};

// The order changes results: 30 January plus one month and one day is 28 February, then 1 March in
// a common year, while adding the day first would end on 28 February. Units not listed, such as
// weekday and quarter, take no part in adding.
constexpr UnitField kArithmeticOrder[] = {
    { NSCalendarUnitEra, UCAL_ERA },
    { NSCalendarUnitYear, UCAL_YEAR },
    { NSCalendarUnitMonth, UCAL_MONTH },
    { NSWeekCalendarUnit, UCAL_WEEK_OF_YEAR },
    { NSCalendarUnitWeekOfYear, UCAL_WEEK_OF_YEAR },
    { NSCalendarUnitWeekOfMonth, UCAL_WEEK_OF_MONTH },
    { NSCalendarUnitDay, UCAL_DATE },
    { NSCalendarUnitHour, UCAL_HOUR_OF_DAY },
    { NSCalendarUnitMinute, UCAL_MINUTE },
    { NSCalendarUnitSecond, UCAL_SECOND },
};

} // namespace

// The identifier does not change after construction, so the methods read it without m_lock.
NSCalendar::NSCalendar(Passkey key, std::string identifier)
    : NSObject(key)
    , m_identifier(std::move(identifier))
{
}

Ref<NSCalendar> NSCalendar::calendarWithIdentifier(const std::string& identifier)
{
    // The match is exact, including case.
    for (const char* known : kKnownIdentifiers) {
        if (identifier == known)
            return make<NSCalendar>(identifier);
    }
    return nullptr;
}

Ref<NSCalendar> NSCalendar::currentCalendar()
{
    auto locale = NSLocale::currentLocale();
    auto calendar = calendarWithIdentifier(locale->objectForKey(NSLocaleCalendar).string());
    // A locale may name a calendar that is not in the known list; Gregorian then stands in, so the
    // result is not null.
    if (!calendar)
        calendar = make<NSCalendar>(NSCalendarIdentifierGregorian);
    // Storing both fixes them for this object. Left unset, locale() and timeZone() would look up
    // the current ones at each call.
    calendar->setLocale(locale);
    calendar->setTimeZone(NSTimeZone::defaultTimeZone());
    return calendar;
}

Ref<NSCalendar> NSCalendar::copy() const
{
    auto other = make<NSCalendar>(m_identifier);
    // Only the source needs locking, as no other thread can see the new object yet. Unset settings
    // are copied as unset, so the copy goes on following the defaults as well.
    std::lock_guard guard(m_lock);
    other->m_locale = m_locale;
    other->m_timeZone = m_timeZone;
    other->m_firstWeekday = m_firstWeekday;
    other->m_minimumDaysInFirstWeek = m_minimumDaysInFirstWeek;
    return other;
}

Ref<NSLocale> NSCalendar::locale() const
{
    std::lock_guard guard(m_lock);
    // A null m_locale means the current locale, looked up anew at each call; timeZone() treats a
    // null zone the same way with the default zone.
    return m_locale ? m_locale : NSLocale::currentLocale();
}

void NSCalendar::setLocale(Ref<NSLocale> locale)
{
    std::lock_guard guard(m_lock);
    m_locale = std::move(locale);
}

Ref<NSTimeZone> NSCalendar::timeZone() const
{
    std::lock_guard guard(m_lock);
    return m_timeZone ? m_timeZone : NSTimeZone::defaultTimeZone();
}

void NSCalendar::setTimeZone(Ref<NSTimeZone> zone)
{
    std::lock_guard guard(m_lock);
    m_timeZone = std::move(zone);
}

NSUInteger NSCalendar::firstWeekday() const
{
    // Asks the ICU calendar and not m_firstWeekday, so that the locale's own value comes back when
    // none was set. m_lock must not be held here, because reusedIcuCalendar takes it.
    return reusedIcuCalendar().calendar->getFirstDayOfWeek();
}

void NSCalendar::setFirstWeekday(NSUInteger weekday)
{
    std::lock_guard guard(m_lock);
    // A value outside 1 to 7 is ignored and the earlier setting stays, so passing 0 does not bring
    // back the locale's default.
    if (weekday >= 1 && weekday <= 7)
        m_firstWeekday = weekday;
}

NSUInteger NSCalendar::minimumDaysInFirstWeek() const
{
    return reusedIcuCalendar().calendar->getMinimalDaysInFirstWeek();
}

void NSCalendar::setMinimumDaysInFirstWeek(NSUInteger days)
{
    std::lock_guard guard(m_lock);
    if (days >= 1 && days <= 7)
        m_minimumDaysInFirstWeek = days;
}

std::unique_ptr<NSCalendar::IcuCalendar> NSCalendar::makeIcuCalendar() const
{
    icu::Locale base = icuLocale(locale());
    // The base name carries no keywords, so a calendar named in the locale itself cannot compete
    // with m_identifier. Locale en_US with hebrew becomes "en_US@calendar=hebrew".
    std::string name = std::string(base.getBaseName()) + "@calendar=" + m_identifier;
    UErrorCode status = U_ZERO_ERROR;
    auto result = std::make_unique<IcuCalendar>();
    result->calendar.reset(icu::Calendar::createInstance(
        cloneZone(timeZone()).release(), icu::Locale::createFromName(name.c_str()), status));
    if (U_FAILURE(status) || !result->calendar) {
        // ICU calls do nothing when handed a failed status, so it is reset before the retry with
        // the root locale. createInstance takes ownership of the zone it is given, which is why
        // the retry clones another.
        status = U_ZERO_ERROR;
        result->calendar.reset(
            icu::Calendar::createInstance(cloneZone(timeZone()).release(), icu::Locale::getRoot(), status));
    }
    // Locked only now because locale() and timeZone() above take the same non-recursive mutex.
    std::lock_guard guard(m_lock);
    // When unset, ICU keeps the value it derived from the locale.
    if (m_firstWeekday)
        result->calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*m_firstWeekday));
    if (m_minimumDaysInFirstWeek)
        result->calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(*m_minimumDaysInFirstWeek));
    return result;
}

NSCalendar::IcuCalendar& NSCalendar::reusedIcuCalendar() const
{
    // One per thread, so no lock is held while it is used; the settings it was made with are
    // compared by identity (locales and zones do not change once made).
    struct Reused {
        std::string identifier;
        Ref<NSLocale> locale;
        Ref<NSTimeZone> zone;
        std::optional<NSUInteger> firstWeekday;
        std::optional<NSUInteger> minimumDaysInFirstWeek;
        std::unique_ptr<IcuCalendar> calendar;
    };
    // Shared by all NSCalendar objects on the thread, so switching between two with different
    // settings rebuilds it each time. The returned reference must not be kept across a call that
    // may ask for another calendar's ICU object, since a rebuild destroys the one it points to.
    thread_local Reused reused;
    // Resolved before the comparison, so a calendar with no locale or zone of its own is rebuilt
    // once the current locale or default zone becomes a different object.
    Ref<NSLocale> currentLocale = locale();
    Ref<NSTimeZone> currentZone = timeZone();
    std::optional<NSUInteger> weekday;
    std::optional<NSUInteger> minimumDays;
    {
        std::lock_guard guard(m_lock);
        weekday = m_firstWeekday;
        minimumDays = m_minimumDaysInFirstWeek;
    }
    if (!reused.calendar || reused.identifier != m_identifier || reused.locale != currentLocale
        || reused.zone != currentZone || reused.firstWeekday != weekday
        || reused.minimumDaysInFirstWeek != minimumDays) {
        reused.calendar = makeIcuCalendar();
        reused.identifier = m_identifier;
        reused.locale = std::move(currentLocale);
        reused.zone = std::move(currentZone);
        reused.firstWeekday = weekday;
        reused.minimumDaysInFirstWeek = minimumDays;
    }
    return *reused.calendar;
}

Ref<NSDateComponents> NSCalendar::componentsFromDate(NSCalendarUnit units, const Ref<NSDate>& date) const
{
    if (!isUsable(date))
        return nullptr;
    // It starts by setting the time, so the thread's reused calendar serves.
    icu::Calendar& cal = *reusedIcuCalendar().calendar;
    auto instant = splitInstant(date->timeIntervalSince1970());
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(instant.milliseconds, status);
    auto components = NSDateComponents::init();
    // The reads share one status: after a failure the later ones do nothing, and the check at the
    // end discards the partly filled components.
    auto get = [&](UCalendarDateFields field) { return static_cast<NSInteger>(cal.get(field, status)); };
    if (units & NSCalendarUnitEra)
        components->setEra(get(UCAL_ERA));
    if (units & NSCalendarUnitYear)
        components->setYear(get(UCAL_YEAR));
    if (units & NSCalendarUnitMonth) {
        // ICU numbers months from 0, so January is read as 0 and stored as 1. The leap flag goes
        // with it because some calendars, such as the Chinese one, repeat a month number.
        components->setMonth(get(UCAL_MONTH) + 1);
        components->setLeapMonth(get(UCAL_IS_LEAP_MONTH) != 0);
    }
    if (units & NSCalendarUnitDay)
        components->setDay(get(UCAL_DATE));
    if (units & NSCalendarUnitHour)
        components->setHour(get(UCAL_HOUR_OF_DAY));
    if (units & NSCalendarUnitMinute)
        components->setMinute(get(UCAL_MINUTE));
    if (units & NSCalendarUnitSecond)
        components->setSecond(get(UCAL_SECOND));
    // Joins the milliseconds ICU holds with the remainder it never saw: for 1.0015 s that is 1 *
    // 1000000 + 500000 = 1500000.
    if (units & NSCalendarUnitNanosecond)
        components->setNanosecond(
            get(UCAL_MILLISECOND) * 1000000 + static_cast<NSInteger>(std::round(instant.restSeconds * 1e9)));
    if (units & NSWeekCalendarUnit)
        components->setWeek(get(UCAL_WEEK_OF_YEAR));
    if (units & NSCalendarUnitWeekOfYear)
        components->setWeekOfYear(get(UCAL_WEEK_OF_YEAR));
    if (units & NSCalendarUnitWeekOfMonth)
        components->setWeekOfMonth(get(UCAL_WEEK_OF_MONTH));
    if (units & NSCalendarUnitYearForWeekOfYear)
        components->setYearForWeekOfYear(get(UCAL_YEAR_WOY));
    if (units & NSCalendarUnitWeekday)
        components->setWeekday(get(UCAL_DAY_OF_WEEK));
    if (units & NSCalendarUnitWeekdayOrdinal)
        components->setWeekdayOrdinal(get(UCAL_DAY_OF_WEEK_IN_MONTH));
    // Works from the 0-based month: May is 4, and 4 / 3 + 1 = 2. Calendars other than these two
    // report 0.
    if (units & NSCalendarUnitQuarter)
        components->setQuarter(m_identifier == "gregorian" || m_identifier == "iso8601" ? get(UCAL_MONTH) / 3 + 1 : 0);
    // A copy, so later changes to this calendar's settings do not reach the components.
    if (units & NSCalendarUnitCalendar)
        components->setCalendar(copy());
    if (units & NSCalendarUnitTimeZone)
        components->setTimeZone(timeZone());
    if (U_FAILURE(status))
        return nullptr;
    return components;
}

NSInteger NSCalendar::componentFromDate(NSCalendarUnit unit, const Ref<NSDate>& date) const
{
    auto components = componentsFromDate(unit, date);
    // A date that cannot be used gives no components, which becomes the undefined marker here.
    return components ? components->valueForComponent(unit) : NSUndefinedDateComponent;
}

Ref<NSDateComponents> NSCalendar::componentsFromDateToDateOptions(
    NSCalendarUnit units, const Ref<NSDate>& from, const Ref<NSDate>& to, NSCalendarOptions) const
{
    if (!isUsable(from) || !isUsable(to))
        return nullptr;
    // It starts by setting the time, so the thread's reused calendar serves.
    icu::Calendar& cal = *reusedIcuCalendar().calendar;
    auto start = splitInstant(from->timeIntervalSince1970());
    auto end = splitInstant(to->timeIntervalSince1970());
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(start.milliseconds, status);
    auto components = NSDateComponents::init();
    bool weekDone = false;
    // fieldDifference returns the whole units up to the end and also moves cal forward by them, so
    // each unit counts only what the larger ones left. From 15 January to 20 March, months and
    // days give 2 and 5; days alone give 64 in a common year.
    for (const auto& [unit, field] : kArithmeticOrder) {
        if (!(units & unit))
            continue;
        if (field == UCAL_WEEK_OF_YEAR || field == UCAL_WEEK_OF_MONTH) {
            // Every week unit counts the same whole weeks; only the first one asked takes them.
            NSInteger weeks = weekDone ? 0 : cal.fieldDifference(end.milliseconds, UCAL_WEEK_OF_YEAR, status);
            weekDone = true;
            components->setValueForComponent(weeks, unit);
            continue;
        }
        components->setValueForComponent(cal.fieldDifference(end.milliseconds, field, status), unit);
    }
    if (units & NSCalendarUnitNanosecond) {
        // cal now stands where the counted units brought it, so this is the time they did not
        // cover. From 0 s to 1.0025 s with seconds and nanoseconds asked, 2 ms and 0.0005 s are
        // left, which makes 2500000.
        double restMs = end.milliseconds - cal.getTime(status);
        components->setNanosecond(
            static_cast<NSInteger>(std::llround(restMs * 1e6 + (end.restSeconds - start.restSeconds) * 1e9)));
    }
    // These units are positions and not lengths of time, so a requested one is reported as 0 and
    // not left undefined.
    for (NSCalendarUnit unit : { NSCalendarUnitWeekday, NSCalendarUnitWeekdayOrdinal, NSCalendarUnitQuarter,
             NSCalendarUnitYearForWeekOfYear }) {
        if (units & unit)
            components->setValueForComponent(0, unit);
    }
    if (U_FAILURE(status))
        return nullptr;
    return components;
}

Ref<NSDate> NSCalendar::dateFromComponents(const Ref<NSDateComponents>& c) const
{
    if (!c)
        return nullptr;
    // Built for this call and not borrowed, because the components may bring their own zone and
    // adopting it would alter the calendar the thread keeps.
    auto holder = makeIcuCalendar();
    icu::Calendar& cal = *holder->calendar;
    if (c->timeZone())
        cal.adoptTimeZone(cloneZone(c->timeZone()).release());
    // A new ICU calendar starts at the current time; without clearing, fields not set below would
    // take their values from now.
    cal.clear();
    // Lenient mode is what lets out-of-range values carry over, such as month 13 or day 0.
    cal.setLenient(true);
    if (isDefined(c->era()))
        cal.set(UCAL_ERA, c->era());
    // With only a week-based year given, UCAL_YEAR stays unset so that the default year 1 cannot
    // compete with it.
    bool weekBased = isDefined(c->yearForWeekOfYear()) && !isDefined(c->year());
    if (isDefined(c->year()))
        cal.set(UCAL_YEAR, c->year());
    else if (!weekBased)
        cal.set(UCAL_YEAR, 1);
    if (isDefined(c->yearForWeekOfYear()))
        cal.set(UCAL_YEAR_WOY, c->yearForWeekOfYear());
    // From here the order matters: when fields describe the day in conflicting ways, ICU goes by
    // those set most recently. The month is therefore set before the week fields, and an explicit
    // day after them.
    cal.set(UCAL_MONTH, isDefined(c->month()) ? c->month() - 1 : 0);
    if (c->isLeapMonth())
        cal.set(UCAL_IS_LEAP_MONTH, 1);
    // weekOfYear wins over week when both are set, as they fill the same ICU field.
    if (isDefined(c->weekOfYear()))
        cal.set(UCAL_WEEK_OF_YEAR, c->weekOfYear());
    else if (isDefined(c->week()))
        cal.set(UCAL_WEEK_OF_YEAR, c->week());
    if (isDefined(c->weekOfMonth()))
        cal.set(UCAL_WEEK_OF_MONTH, c->weekOfMonth());
    if (isDefined(c->weekdayOrdinal()))
        cal.set(UCAL_DAY_OF_WEEK_IN_MONTH, c->weekdayOrdinal());
    if (isDefined(c->weekday()))
        cal.set(UCAL_DAY_OF_WEEK, c->weekday());
    // An explicit day wins over week-based fields; with neither, the first of the month.
    bool hasWeekFields = isDefined(c->weekday()) || isDefined(c->weekOfYear()) || isDefined(c->week())
        || isDefined(c->weekOfMonth()) || isDefined(c->weekdayOrdinal());
    if (isDefined(c->day()) || !hasWeekFields)
        cal.set(UCAL_DATE, isDefined(c->day()) ? c->day() : 1);
    cal.set(UCAL_HOUR_OF_DAY, isDefined(c->hour()) ? c->hour() : 0);
    cal.set(UCAL_MINUTE, isDefined(c->minute()) ? c->minute() : 0);
    cal.set(UCAL_SECOND, isDefined(c->second()) ? c->second() : 0);
    double nanos = isDefined(c->nanosecond()) ? c->nanosecond() : 0;
    // floor keeps the remainder from going negative: -1500000 ns becomes -2 ms plus 500000 ns. The
    // whole milliseconds may be negative or above 999 and carry into the seconds.
    double wholeMs = std::floor(nanos / 1e6);
    cal.set(UCAL_MILLISECOND, static_cast<int32_t>(wholeMs));
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = cal.getTime(status);
    if (U_FAILURE(status))
        return nullptr;
    return NSDate::dateWithTimeIntervalSince1970(ms / 1000.0 + (nanos - wholeMs * 1e6) / 1e9);
}

Ref<NSDate> NSCalendar::dateByAddingComponentsToDateOptions(
    const Ref<NSDateComponents>& c, const Ref<NSDate>& date, NSCalendarOptions options) const
{
    if (!c || !isUsable(date))
        return nullptr;
    icu::Calendar& cal = *reusedIcuCalendar().calendar;
    auto instant = splitInstant(date->timeIntervalSince1970());
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(instant.milliseconds, status);
    // Wrapping rolls a field without touching larger ones: 31 December plus one day becomes 1
    // December of the same year, while a plain add gives 1 January of the next.
    bool wrap = options & NSCalendarWrapComponents;
    for (const auto& [unit, field] : kArithmeticOrder) {
        NSInteger amount = c->valueForComponent(unit);
        // Unset and zero amounts are skipped, so the undefined marker is never added as a number.
        if (!isDefined(amount) || amount == 0)
            continue;
        if (wrap)
            cal.roll(field, amount, status);
        else
            cal.add(field, amount, status);
    }
    // The part below a millisecond stays outside ICU and is added back to the final time.
    double extra = instant.restSeconds;
    if (isDefined(c->nanosecond()) && c->nanosecond() != 0) {
        if (wrap) {
            // Rolling the nanoseconds keeps the whole second.
            double within = cal.get(UCAL_MILLISECOND, status) / 1000.0 + instant.restSeconds;
            // 0.9 s plus 300000000 ns is 1.2, which wraps to 0.2 in the same second. fmod keeps
            // the sign, so 0.1 s minus 0.3 s gives -0.2 and needs the 1.0 added to become 0.8.
            double rolled = std::fmod(within + c->nanosecond() / 1e9, 1.0);
            if (rolled < 0)
                rolled += 1.0;
            // The milliseconds are already part of the rolled fraction and would be counted twice
            // if left in cal.
            cal.set(UCAL_MILLISECOND, 0);
            extra = rolled;
        } else {
            extra += c->nanosecond() / 1e9;
        }
    }
    UDate ms = cal.getTime(status);
    if (U_FAILURE(status))
        return nullptr;
    return NSDate::dateWithTimeIntervalSince1970(ms / 1000.0 + extra);
}

NSRange NSCalendar::rangeOfUnitInUnitForDate(
    NSCalendarUnit smaller, NSCalendarUnit larger, const Ref<NSDate>& date) const
{
    constexpr NSRange notFound { static_cast<NSUInteger>(NSNotFound), 0 };
    if (!isUsable(date))
        return notFound;
    auto isWeek = [](NSCalendarUnit u) {
        return u == NSWeekCalendarUnit || u == NSCalendarUnitWeekOfYear || u == NSCalendarUnitWeekOfMonth;
    };
    // Stays empty for a pair that is not handled, which ends in notFound before any calendar is
    // used.
    std::optional<UCalendarDateFields> field;
    // Moves ICU's 0-based months to the 1-based numbers used here.
    int offset = 0;
    if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth)
        field = UCAL_DATE;
    else if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitYear)
        field = UCAL_DAY_OF_YEAR;
    else if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear)
        field = UCAL_MONTH, offset = 1;
    else if (smaller == NSCalendarUnitHour && larger == NSCalendarUnitDay)
        field = UCAL_HOUR_OF_DAY;
    else if (smaller == NSCalendarUnitMinute && larger == NSCalendarUnitHour)
        field = UCAL_MINUTE;
    else if (smaller == NSCalendarUnitSecond && larger == NSCalendarUnitMinute)
        field = UCAL_SECOND;
    else if (smaller == NSCalendarUnitWeekday && isWeek(larger))
        field = UCAL_DAY_OF_WEEK;
    else if (smaller == NSCalendarUnitWeekOfMonth && larger == NSCalendarUnitMonth)
        field = UCAL_WEEK_OF_MONTH;
    else if ((smaller == NSCalendarUnitWeekOfYear || smaller == NSWeekCalendarUnit) && larger == NSCalendarUnitYear)
        field = UCAL_WEEK_OF_YEAR;
    if (!field)
        return notFound;
    // It starts by setting the time, so the thread's reused calendar serves.
    icu::Calendar& cal = *reusedIcuCalendar().calendar;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(splitInstant(date->timeIntervalSince1970()).milliseconds, status);
    // The actual limits depend on the date set above: in February of a leap year the days run from
    // 1 to 29, giving {1, 29}. Gregorian months run from 0 to 11, and the offset turns that into
    // {1, 12}.
    int32_t minimum = cal.getActualMinimum(*field, status);
    int32_t maximum = cal.getActualMaximum(*field, status);
    if (U_FAILURE(status) || maximum < minimum)
        return notFound;
    return { static_cast<NSUInteger>(minimum + offset), static_cast<NSUInteger>(maximum - minimum + 1) };
}

Ref<NSDate> NSCalendar::startOfDayForDate(const Ref<NSDate>& date) const
{
    if (!isUsable(date))
        return nullptr;
    // It starts by setting the time, so the thread's reused calendar serves.
    icu::Calendar& cal = *reusedIcuCalendar().calendar;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(splitInstant(date->timeIntervalSince1970()).milliseconds, status);
    // Clearing clock fields in the calendar's zone, and not rounding to 86400 seconds, keeps the
    // result right on days of 23 or 25 hours. The remainder from splitInstant is dropped, as it
    // belongs to the time of day.
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    UDate ms = cal.getTime(status);
    if (U_FAILURE(status))
        return nullptr;
    return NSDate::dateWithTimeIntervalSince1970(ms / 1000.0);
}

bool NSCalendar::isEqual(const NSObject* other) const
{
    auto* calendar = dynamic_cast<const NSCalendar*>(other);
    if (!calendar)
        return false;
    if (calendar == this)
        return true;
    // Compares the values in effect, so a first weekday left to the locale equals the same one set
    // by hand. The accessors release their lock before returning, so two threads comparing the
    // same pair in opposite order cannot deadlock.
    return calendar->m_identifier == m_identifier && calendar->timeZone()->isEqual(timeZone().get())
        && calendar->locale()->isEqual(locale().get()) && calendar->firstWeekday() == firstWeekday()
        && calendar->minimumDaysInFirstWeek() == minimumDaysInFirstWeek();
}

size_t NSCalendar::hash() const
{
    // Equal calendars have equal identifiers, so their hashes agree. Leaving out the other
    // settings keeps the hash unchanged when a setter is called; calendars that differ only there
    // collide and isEqual tells them apart.
    return std::hash<std::string> {}(m_identifier);
}

std::string NSCalendar::description() const
{
    // Holds just the fixed text and the pointer; the identifier is appended as a string, so its
    // length does not matter here.
    char head[48];
    std::snprintf(head, sizeof head, "<NSCalendar: %p>", static_cast<const void*>(this));
    return std::string(head) + "{identifier = '" + m_identifier + "'}";
}
