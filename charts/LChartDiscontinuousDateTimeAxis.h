#pragma once

#include "charts/LChartDateTimeAxis.h"

#include <deque>
#include <optional>
#include <utility>
#include <vector>

class LChartDateFrequency;
class LChartRepeatedTimePeriod;
class LChartTimePeriod;

// A date-time axis that leaves out time periods: single ones, and repeated ones (nights,
// weekends) whose occurrences over the data's extent become skips. Internal values are
// compressed by the skipped time below them; ticks step in calendar time and a backward step
// never lands inside skipped time. Main thread only, except the stub copy made for loading.
class LChartDiscontinuousDateTimeAxis final : public LChartDateTimeAxis {
    VX_OBJECT(LChartDiscontinuousDateTimeAxis, LChartDateTimeAxis)
public:
    explicit LChartDiscontinuousDateTimeAxis(Passkey key)
        : LChartDateTimeAxis(key)
    {
    }
    static Ref<LChartDiscontinuousDateTimeAxis> init();

    // Single periods are kept sorted by start.
    void addExcludedTimePeriod(const Ref<LChartTimePeriod>& period);
    // A period whose frequency the calendar cannot step is refused with a log line.
    void addExcludedRepeatedTimePeriod(const Ref<LChartRepeatedTimePeriod>& period);
    void removeExcludedTimePeriod(const Ref<LChartTimePeriod>& period);
    void removeExcludedRepeatedTimePeriod(const Ref<LChartRepeatedTimePeriod>& period);
    const std::vector<Ref<LChartTimePeriod>>& excludedTimePeriods() const { return m_singleSkips; }
    const std::vector<Ref<LChartRepeatedTimePeriod>>& excludedRepeatedTimePeriods() const { return m_repeatedSkips; }
    bool needSkipUpdate() const { return m_needSkipUpdate; }
    // The occurrences of repeated periods computed since the axis was made; tests read it to
    // check what a load costs.
    uint64_t occurrencesComputed() const { return m_occurrencesComputed; }
    // The occurrences one axis lays, shared among its repeated periods: 250,000 unless a test
    // (or the fuzz target, which bounds what one input may cost) lowers it; nullopt restores it.
    // Set while no chart loads.
    static void setMaxOccurrencesForTesting(std::optional<double> count);

    // The data's extent on this axis (dates or seconds since 1970); brings the skips up to it.
    void configureWithDataMinAndDataMax(const Value& dataMin, const Value& dataMax) override;
    // The union of the extent held and the one given (an end without a value widens nothing);
    // the skips are laid again only when it grew.
    void widenDataExtentToDataMinAndDataMax(const Value& dataMin, const Value& dataMax) override;
    // The data's extent the skips were laid over (seconds since 1970), nullopt before any.
    std::optional<std::pair<double, double>> dataExtent() const;
    // Brings the skip list up to the periods and the data's extent when either changed.
    // Occurrences that overlap (a night running into a weekend, a period longer than a short
    // day) become one skip. Occurrences once computed are kept, so a load over the same data
    // computes none and one over a little more data only those it adds; the skips are always
    // those a fresh axis would lay. Each repeated period lays at most its share of 250,000
    // occurrences (setMaxOccurrencesForTesting), with a log line when the data's extent holds
    // more.
    void updateAllSkips();
    // Add the single periods, and the occurrences of the repeated ones over the data's extent,
    // merged with the skips already laid.
    void updateDateSkips();
    void updateRepeatedDateSkips();
    bool isSkippedData(const Value& value) const override;
    // No point given on the axis was kept: the series on it hold none, or the data's extent
    // starts and ends in skips with nothing kept between them.
    bool dataAllLeftOut() const override;
    Ref<LChartRange> rangeOfDataLeftOut() const override;

    Value transformValueToInternal(const Value& value) const override;
    Value transformValueToExternal(const Value& value) const override;
    Ref<NSDate> dateFromApplyingComponentsToDateGoingBackwardsMajor(
        const Ref<NSDateComponents>& components, const Ref<NSDate>& date, bool backwards, bool major) const override;
    Ref<LChartAxis> stubCopyOfAxisForDataLoading() const override;
    void reconfigureFromStubbedAxisCopy(const LChartAxis& copy) override;

protected:
    Ref<LChartAxis> makeEmptyAxis() const override { return init(); }
    // Backwards, a tick inside skipped time gives way to one step back from the skip's start;
    // forwards, to the first kept multiple after the skip.
    std::optional<AnchoredTick> tickBeside(double seconds, const LChartDateFrequency& frequency,
        std::optional<AnchoredTick> known, bool backwards) const override;
    // A tick in skipped time gives way to the first of the anchor's multiples after the skip
    // that is kept (to the skip's end for a tick off the multiples).
    std::optional<AnchoredTick> keptTickAtOrAfter(
        std::optional<AnchoredTick> tick, const LChartDateFrequency& frequency) const override;
    // Where skipped time holds the visible range's end, the range ends where that time starts:
    // the kept time after it, drawn at the same place, lies past the range.
    bool standsPastTheVisibleEnd(double value) const override;
    // Past the visible end the walk to a kept multiple stops (see keptTickAtOrAfter), so the
    // multiple it stops at may lie in left-out time.
    bool leftOutPastTheVisibleEnd(double value) const override;

private:
    using Span = std::pair<double, double>;
    // The occurrences of one repeated period computed so far: those numbered first to
    // first + spans.size() - 1, as start and end (seconds since 1970).
    struct Occurrences {
        double first { 0 };
        std::deque<Span> spans;
        // The period's length and frequency when they were computed: a period changed in place
        // since is computed again.
        Ref<LChartDateFrequency> length;
        Ref<LChartDateFrequency> frequency;
    };
    // Numbers of the occurrences of one repeated period over the data: from to to - 1.
    struct Numbers {
        double from { 0 };
        double to { 0 };
    };

    void periodsChanged();
    void singlePeriodsChanged();
    // The occurrences each repeated period may lay.
    double shareOfOccurrences() const;
    // The occurrences of each repeated period over the data's extent, computing those not yet
    // known.
    std::vector<Numbers> occurrencesOverTheData();
    // Widens `numbers` by the occurrences that start within left-out time running on past the
    // data's end `last`, up to each period's `share`.
    void reachThroughLeftOutTimeAfter(double last, std::vector<Numbers>& numbers, double share);
    // The occurrence of period i with that number, computed when not known; nullopt where the
    // calendar cannot count that far.
    std::optional<Span> occurrenceOf(size_t i, double number);
    const Span& known(size_t i, double number) const;
    void addRepeatedDateSkips(size_t i, Numbers numbers);
    // Whether a known occurrence of period i says if it covers the seconds; nullopt when none
    // does.
    std::optional<bool> knownToCover(size_t i, double seconds) const;
    // Where the left-out time holding the seconds ends (skips laid over the data, else the
    // periods walked to the moment, as many as meet end to end); nullopt when none holds them.
    std::optional<double> endOfLeftOutTimeAt(double seconds) const;

    std::vector<Ref<LChartRepeatedTimePeriod>> m_repeatedSkips;
    std::vector<Ref<LChartTimePeriod>> m_singleSkips;
    bool m_needSkipUpdate { false };
    Ref<NSDate> m_dataMin;
    Ref<NSDate> m_dataMax;
    // Parallel to m_repeatedSkips: what is known of each period, and the occurrences the skip
    // list holds (none when the list must be laid again from the periods).
    std::vector<Occurrences> m_occurrences;
    std::optional<std::vector<Numbers>> m_laid;
    uint64_t m_occurrencesComputed { 0 };
};
