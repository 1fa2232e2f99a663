#pragma once

#include "charts/LChartDateTimeAxis.h"

#include <utility>
#include <vector>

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

    // The data's extent on this axis (dates or seconds since 1970); rebuilds the skips.
    void configureWithDataMinAndDataMax(const Value& dataMin, const Value& dataMax) override;
    // Rebuilds the skip list from the periods when they changed. Occurrences that overlap (a
    // night running into a weekend, a period longer than a short day) become one skip.
    void updateAllSkips();
    // Add the single periods, and the occurrences of the repeated ones over the data's extent,
    // merged with the skips already laid.
    void updateDateSkips();
    void updateRepeatedDateSkips();
    bool isSkippedData(const Value& value) const override;

    Value transformValueToInternal(const Value& value) const override;
    Value transformValueToExternal(const Value& value) const override;
    Ref<NSDate> dateFromApplyingComponentsToDateGoingBackwardsMajor(
        const Ref<NSDateComponents>& components, const Ref<NSDate>& date, bool backwards, bool major) const override;
    Ref<LChartAxis> stubCopyOfAxisForDataLoading() const override;
    void reconfigureFromStubbedAxisCopy(const LChartAxis& copy) override;

protected:
    Ref<LChartAxis> makeEmptyAxis() const override { return init(); }
    // Backwards, a tick inside skipped time gives way to one step back from the skip's start.
    std::optional<AnchoredTick> tickBeside(double seconds, const LChartDateFrequency& frequency,
        std::optional<AnchoredTick> known, bool backwards) const override;

private:
    using Span = std::pair<double, double>;
    void collectDateSkips(std::vector<Span>& spans) const;
    void collectRepeatedDateSkips(std::vector<Span>& spans) const;
    // Lays the spans and the skips already in the list as one list, overlapping ones merged.
    void layMergedSkips(std::vector<Span> spans);

    std::vector<Ref<LChartRepeatedTimePeriod>> m_repeatedSkips;
    std::vector<Ref<LChartTimePeriod>> m_singleSkips;
    bool m_needSkipUpdate { false };
    Ref<NSDate> m_dataMin;
    Ref<NSDate> m_dataMax;
};
