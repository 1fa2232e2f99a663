#pragma once

#include "charts/LChartAxis.h"
#include "charts/LChartDateFrequency.h"

#include <limits>
#include <optional>

class NSCalendar;
class NSDate;
class NSDateFormatter;

// The axis over dates. Data values are dates or seconds since 1970; internal values are
// seconds from a reference date set once from the first data point. Tick frequencies are
// calendar intervals chosen from a table of steps until the labels fit, ticks step by calendar
// arithmetic, and the label format follows the frequency unless the user chose one.
class LChartDateTimeAxis : public LChartAxis {
    VX_OBJECT(LChartDateTimeAxis, LChartAxis)
public:
    explicit LChartDateTimeAxis(Passkey key)
        : LChartAxis(key)
    {
    }
    static Ref<LChartDateTimeAxis> init();
    static Ref<LChartDateTimeAxis> initWithRange(const Ref<LChartRange>& range);

    // Nil clears it; a date or number of seconds is stored as seconds; anything else is fatal.
    void setAnchorPoint(const Value& anchor) override;
    Ref<LChartRange> getNewRangeWithMinimumWithMaximum(const Value& minimum, const Value& maximum) const override;
    bool rangePaddingValueIsValid(const Value& padding) const override;
    Ref<LChartRange> rangeFromRangeWithUserPadding(const Ref<LChartRange>& range) const override;
    bool zoomingIn(const Value& previousFrequency) const override;
    // Only date frequencies; nil is ignored.
    void setMajorTickFrequency(const Value& frequency) override;
    void setMinorTickFrequency(const Value& frequency) override;
    Ref<LChartDateFrequency> internalMajorFrequency() const;
    Ref<LChartDateFrequency> internalMinorFrequency() const;
    Value longestLabel() override;
    // The data source's tick values (dates or seconds since 1970) in internal units.
    std::optional<std::vector<double>> manualGenerateTickMarks() override;
    // The index among the first n ticks of the one whose distance from the anchor's tick is a
    // whole number of n-tick strides.
    int32_t indexOfFirstLabel(int32_t n) override;
    std::optional<double> majorTickMultiple(double value) const override;
    void updateInternalTickFrequencies(CGSize* labelSize) override;
    // A tick among the anchor's calendar multiples of a frequency: its seconds since 1970 and
    // how many frequencies it lies from the anchor.
    using AnchoredTick = LChartDateFrequency::Multiple;
    // The first of the anchor's multiples of the frequency at or after the given seconds since
    // 1970, computed with a few calendar operations however far the anchor lies; nullopt when
    // the calendar cannot count that far from the anchor.
    std::optional<AnchoredTick> firstAnchoredTickAtOrAfter(double seconds, const LChartDateFrequency& frequency) const;
    // The first tick at or after the visible minimum (internal units).
    Value firstTickIsMajor(bool major);
    Value firstMajorTick() override { return firstTickIsMajor(true); }
    Value firstMinorTick() override { return firstTickIsMajor(false); }
    bool isOverAlternate(double value) const override;
    double incrementTickMarkValueIsMajor(double value, bool major) const override;
    double decrementTickMarkValueIsMajor(double value, bool major) const override;
    virtual Ref<NSDate> dateFromApplyingComponentsToDateGoingBackwardsMajor(
        const Ref<NSDateComponents>& components, const Ref<NSDate>& date, bool backwards, bool major) const;
    std::string stringForValue(double value) override;
    std::string stringForId(const Value& value) override;
    void updateTickLabelConfiguration();
    // The empty string is ignored; a format the formatter cannot read back is dropped with a
    // warning.
    void setLabelFormatString(const std::string& format);
    Value doubleToData(double value) const override { return Value::date(value); }
    Value transformValueToInternal(const Value& value) const override;
    Value transformValueToExternal(const Value& value) const override;
    bool usesReferenceDate() const override { return true; }
    bool refDateInitialised() const override { return m_refDateInitialised; }
    void setRefDate(double seconds) override;
    double refDate() const { return m_refDate; }
    const Ref<NSCalendar>& cal() const { return m_cal; }
    void setCal(const Ref<NSCalendar>& calendar) { m_cal = calendar; }
    // Ranges starting before the year 100 are refused.
    bool setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
        const Value& minimum, const Value& maximum, bool animate, bool bounceLimits) override;
    bool setRangeWithMinimumAndMaximumWithAnimationUsingBounceLimits(
        const Value& minimum, const Value& maximum, bool animate, bool bounceLimits) override;
    Ref<LChartAxis> stubCopyOfAxisForDataLoading() const override;
    void reconfigureFromStubbedAxisCopy(const LChartAxis& copy) override;

protected:
    Ref<LChartAxis> makeEmptyAxis() const override { return init(); }
    void initialiseDateTimeAxis();
    Ref<NSDateFormatter> dateFormatter() const;
    double alterInternalTickMarkValue(double value, bool major, bool negate) const;
    // The anchor in seconds since 1970 (the reference date when none is set).
    double anchorSeconds() const;
    // The tick one frequency after (or, backwards, before) the given seconds since 1970. A
    // tick on the anchor's multiples (`known` when the walk that reached it says which) moves
    // to the next multiple, computed from the anchor, so no tick depends on where a walk
    // started; any other value moves one calendar step (its result's multiples are NaN).
    // nullopt when the calendar cannot take the step.
    virtual std::optional<AnchoredTick> tickBeside(
        double seconds, const LChartDateFrequency& frequency, std::optional<AnchoredTick> known, bool backwards) const;
    // The first of the anchor's multiples strictly after the seconds.
    std::optional<AnchoredTick> multipleAfter(double seconds, const LChartDateFrequency& frequency) const;
    // The tick itself, or on an axis that leaves time out, the first tick at or after it that
    // stands in kept time.
    virtual std::optional<AnchoredTick> keptTickAtOrAfter(
        std::optional<AnchoredTick> tick, const LChartDateFrequency&) const
    {
        return tick;
    }

private:
    // The multiple a walk's last step reached, when `value` (internal) is where it left it.
    std::optional<AnchoredTick> walkedTick(bool major, const LChartDateFrequency& frequency, double value) const;
    void rememberWalkedTick(bool major, const LChartDateFrequency& frequency, double internal, AnchoredTick tick) const;

    bool m_userHasSetFormatString { false };
    bool m_formatStringSetInternally { false };
    double m_refDate { 0 };
    bool m_refDateInitialised { false };
    Ref<NSCalendar> m_cal;
    // The last tick each walk (major, minor) reached, so the next step from it costs one
    // calendar sum instead of a search for its multiple.
    struct WalkedTick {
        double internal { 0 };
        AnchoredTick tick { 0, std::numeric_limits<double>::quiet_NaN() };
        double anchor { 0 };
        int32_t unit { -1 };
        int32_t count { 0 };
        const NSCalendar* calendar { nullptr };
    };
    mutable WalkedTick m_walkedTicks[2];
};

// The seconds since 1970 of a date value, or the number a number value holds: what a date axis
// reads from either.
double LChartSecondsOfDateValue(const Value& value);
