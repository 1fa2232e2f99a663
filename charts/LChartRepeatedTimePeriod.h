#pragma once

#include "charts/LChartTimePeriod.h"

#include <optional>
#include <utility>

// A time period that recurs every `frequency` (weekends, nights). Its occurrences are the first
// start plus whole multiples of the frequency, each computed from that first start, so a
// monthly period from the 31st ends every month rather than sliding to the 28th after
// February. Positioning moves the current start along the time line, so one object walks over
// the occurrences. Main thread, or the loading queue for a stub copy's own periods.
class LChartRepeatedTimePeriod final : public LChartTimePeriod {
    VX_OBJECT(LChartRepeatedTimePeriod, LChartTimePeriod)
public:
    explicit LChartRepeatedTimePeriod(Passkey key)
        : LChartTimePeriod(key)
    {
    }
    // A nil frequency, one of no length, or a length not shorter than the frequency is fatal.
    static Ref<LChartRepeatedTimePeriod> initWithStartAndLengthAndFrequency(
        const Ref<NSDate>& start, const Ref<LChartDateFrequency>& length, const Ref<LChartDateFrequency>& frequency);
    // A repeated period needs its frequency: this is fatal.
    static Ref<LChartRepeatedTimePeriod> initWithStartAndLength(
        const Ref<NSDate>& start, const Ref<LChartDateFrequency>& length);

    const Ref<LChartDateFrequency>& frequency() const { return m_frequency; }
    // The same series of occurrences: equal lengths and frequencies, and each period's first
    // start is an occurrence of the other (so walking a period leaves it equal to itself).
    bool isEqual(const NSObject* other) const override;
    // A new period with the same first start, length, frequency and calendar, at the same
    // occurrence.
    Ref<LChartRepeatedTimePeriod> copy() const;
    // "<period> x <frequency>".
    std::string description() const override;

    // Whether the calendar can move the start one frequency either way (a count of years
    // beyond its reach cannot).
    bool canStep() const;
    // Moves the start to the next or the previous occurrence; a step the calendar cannot take
    // leaves it where it is.
    void hop(bool forward);
    void hopForward() { hop(true); }
    void hopBackward() { hop(false); }
    bool isBefore(const Ref<NSDate>& date) const;
    // Moves to the last occurrence that starts at or before the date.
    void positionBefore(const Ref<NSDate>& date);
    // Whether the occurrence around the date covers it (start ≤ date < end).
    bool skipsOver(const Ref<NSDate>& date);

    // The current occurrence's number: 0 for the first start, negative before it.
    double occurrenceIndex() const { return m_index; }
    // The start and end (seconds since 1970) of the occurrence with the given number; nullopt
    // where the calendar cannot count that far.
    std::optional<std::pair<double, double>> occurrence(double index) const;

private:
    // Where the occurrence with the given number starts.
    std::optional<double> occurrenceStart(double index) const;
    // Whether an occurrence starts exactly at the given seconds since 1970.
    bool startsAt(double seconds) const;
    void moveTo(double index, double start);

    Ref<LChartDateFrequency> m_frequency;
    // The first start (seconds since 1970), which every occurrence is counted from, and the
    // current occurrence's number.
    double m_first { 0 };
    double m_index { 0 };
};
