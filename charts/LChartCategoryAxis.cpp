/*
 * Places category names on a numeric axis by using each name's position in `m_categories` as its
 * internal coordinate. Names enter through `addCategoryForValue` or `setCategories`; values and
 * range ends coming in are turned into indices, while labels and values going out are turned back
 * into names. A default range given at creation is held until `updateRanges`, because names can
 * only be resolved once the list is filled. The label measurements in `longestLabel` are cached
 * against the same list, so replacing it has to go through `setCategories`.
 */
#include "charts/LChartCategoryAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartNumberRange.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"
#include "graphics/NSString+Drawing.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace {
// Shared by all category axes in the process, so the custom tick warning is given once, not once
// per axis.
std::atomic<bool> s_customTickWarningGiven { false };
}

Ref<LChartCategoryAxis> LChartCategoryAxis::init()
{
    return initWithErrorHandler(LatticeChartLog::logger());
}

Ref<LChartCategoryAxis> LChartCategoryAxis::initWithErrorHandler(std::shared_ptr<LChartErrorHandler> handler)
{
    auto axis = make<LChartCategoryAxis>();
    axis->initialise();
    // One index step per major tick, which is one tick per category; the minor frequency stays
    // nil.
    axis->m_internalMajorTickFrequency = Value(1);
    axis->m_internalMinorTickFrequency = Value();
    axis->m_errorHandler = std::move(handler);
    return axis;
}

Ref<LChartCategoryAxis> LChartCategoryAxis::initWithRange(const Ref<LChartRange>& range)
{
    auto axis = init();
    // Refused now, with the same word as later: the range waits for the categories of the data.
    if (range && axis->refusesMissingRangeEnd(range->minimum(), range->maximum()))
        return axis;
    axis->m_savedDefaultRange = range;
    return axis;
}

void LChartCategoryAxis::addCategoryForValue(const Value& value)
{
    // Categories are compared by their description, so two values that describe themselves alike
    // share one index. A repeat is ignored and the first position stands, which keeps indices
    // already handed out valid.
    std::string name = value.description();
    if (std::find(m_categories.begin(), m_categories.end(), name) == m_categories.end())
        m_categories.push_back(name);
}

void LChartCategoryAxis::setCategories(std::vector<std::string> categories)
{
    m_categories = std::move(categories);
    // The cached widest index belongs to the old list. Zero makes `longestLabel` start over, even
    // when the new list is as long as the old one.
    m_categoriesMeasured = 0;
}

Value LChartCategoryAxis::indexOfCategory(const Value& value) const
{
    auto found = std::find(m_categories.begin(), m_categories.end(), value.description());
    if (found == m_categories.end())
        return {};
    return Value(static_cast<int32_t>(found - m_categories.begin()));
}

Value LChartCategoryAxis::categoryNameFromIndex(const Value& index)
{
    // Unlike `transformValueToExternal`, which quietly answers nil, a nil or out-of-range index is
    // also reported to the error handler here.
    int32_t i = index.intValue();
    if (!index.isNil() && i >= 0 && static_cast<size_t>(i) < m_categories.size())
        return Value(m_categories[static_cast<size_t>(i)]);
    if (m_errorHandler) {
        m_errorHandler->handleErrorWithMessageFromSource(
            NSString::stringWithFormat("Unable to get category name for index %d", i), this);
    }
    return {};
}

void LChartCategoryAxis::updateRanges()
{
    // The saved range is applied after the base update and then dropped, so later updates do not
    // impose it again.
    LChartAxis::updateRanges();
    if (m_savedDefaultRange) {
        setDefaultRange(m_savedDefaultRange);
        m_savedDefaultRange = nullptr;
    }
}

Ref<LChartRange> LChartCategoryAxis::getNewRangeWithMinimumWithMaximum(const Value& minimum, const Value& maximum) const
{
    return LChartNumberRange::initWithMinimumAndMaximum(minimum, maximum);
}

Ref<LChartRange> LChartCategoryAxis::transformRangeToExternal(const Ref<LChartRange>& range) const
{
    if (!range)
        return nullptr;
    // The ends stay indices here; they are not turned into names as `transformValueToExternal`
    // does for a single value.
    return LChartNumberRange::initWithMinimumAndMaximum(range->minimum(), range->maximum());
}

Value LChartCategoryAxis::transformValueToInternal(const Value& value) const
{
    if (value.isNil())
        return {};
    // A category match wins over the numeric reading. With categories "A" and "B", "B" gives 1,
    // the number 7 matches no name and passes through as 7, and the string "C" gives nil.
    Value index = indexOfCategory(value);
    if (!index.isNil())
        return index;
    return value.isNumber() ? value : Value();
}

Value LChartCategoryAxis::transformValueToExternal(const Value& value) const
{
    if (value.isNil())
        return {};
    int32_t i = value.intValue();
    if (i >= 0 && static_cast<size_t>(i) < m_categories.size())
        return Value(m_categories[static_cast<size_t>(i)]);
    return {};
}

Value LChartCategoryAxis::doubleToData(double value) const
{
    // An index outside the categories answers nil rather than reading past the list.
    return transformValueToExternal(Value(value));
}

std::string LChartCategoryAxis::stringForValue(double value)
{
    Value name = categoryNameFromIndex(Value(value));
    return name.isString() ? name.string() : std::string();
}

std::string LChartCategoryAxis::stringForId(const Value& value)
{
    if (value.isNil())
        return {};
    // A string is taken to be the label already and is not checked against the categories.
    if (value.isString())
        return value.string();
    Value name = categoryNameFromIndex(value);
    return name.isString() ? name.string() : std::string();
}

bool LChartCategoryAxis::setRangeWithMinimumAndMaximumWithAnimationUsingBounceLimits(
    const Value& minimum, const Value& maximum, bool animate, bool bounceLimits)
{
    if (refusesMissingRangeEnd(minimum, maximum))
        return false;
    // Each end is translated on its own, so a name and a number may be mixed. With categories "A",
    // "B" and "C", the range "A" to "C" becomes 0 to 2. If either end stays nil, the range is left
    // alone and the error reported.
    Value min = transformValueToInternal(minimum);
    Value max = transformValueToInternal(maximum);
    if (!min.isNil() && !max.isNil())
        return setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(min, max, animate, bounceLimits);
    if (m_errorHandler) {
        m_errorHandler->handleErrorWithMessageFromSource(
            NSString::stringWithFormat("Unable to set range between %@ and %@.  The axis doesn't contain categories "
                                       "with these values, and the range is not numeric.",
                minimum, maximum),
            this);
    }
    return false;
}

Value LChartCategoryAxis::longestLabel()
{
    Value delegateLabel = LChartAxis::longestLabel();
    if (!delegateLabel.isNil())
        return delegateLabel;
    if (m_categories.empty())
        return {};
    auto font = style() && style()->majorTickStyle() ? style()->majorTickStyle()->labelFont() : nullptr;
    const bool sameFont = font == m_measuredFont || (font && m_measuredFont && font->isEqual(m_measuredFont.get()));
    // Widths hold for one font only, and a count beyond the list's end means the list has shrunk;
    // either one forces a full measurement.
    if (!sameFont || m_categoriesMeasured > m_categories.size()) {
        m_measuredFont = font;
        m_categoriesMeasured = 0;
    }
    // Categories are only ever added at the end, so those measured before keep their widths.
    if (m_categoriesMeasured == 0) {
        m_widest = 0;
        // Below any real width, so the first label is taken even when it measures 0, as all do
        // without a font.
        m_widestWidth = -1;
    }
    for (size_t i = m_categoriesMeasured; i < m_categories.size(); ++i) {
        CGFloat width = font ? NSString_Drawing::sizeWithFont(m_categories[i], font).width : 0;
        ++m_labelsMeasured;
        // On a tie the earlier label stays. Widths 30, 52, 52 give index 1; a fourth category
        // added later is measured alone against 52.
        if (width > m_widestWidth) {
            m_widestWidth = width;
            m_widest = i;
        }
    }
    m_categoriesMeasured = m_categories.size();
    return Value(m_categories[m_widest]);
}

void LChartCategoryAxis::updateInternalTickFrequencies(CGSize* labelSize)
{
    // No frequency is worked out from the label size; it is only passed back when the caller
    // supplies a pointer.
    CGSize size = sizeTickLabels();
    if (labelSize)
        *labelSize = size;
}

bool LChartCategoryAxis::zoomingIn(const Value& previousFrequency) const
{
    // A shrinking frequency means zooming in: from 2 to 1 is true, an unchanged frequency is
    // false.
    return previousFrequency.doubleValue() > internalMajorTickFrequency().doubleValue();
}

Value LChartCategoryAxis::firstMajorTick()
{
    if (!axisRangeInternal())
        return {};
    double lo = axisRangeInternal()->min();
    double hi = axisRangeInternal()->max();
    const auto& data = dataRangeInternal();
    // The integer parts of the data's ends, kept as doubles: a range may reach past any 32-bit
    // integer.
    double dlo = std::trunc(data->min());
    double dhi = std::trunc(data->max());
    double t;
    if (std::ceil(lo) < dlo) {
        if (std::floor(hi) < dhi)
            return {};
        t = dlo;
    } else {
        // The first whole index in view: a range starting at 1.3 over data starting at 0 gives 2.
        t = std::ceil(lo);
    }
    if (!firstTickInsideChart(t))
        t += 1;
    // Converting a double outside the 32-bit range to `int32_t` is undefined, so such a tick stays
    // a double.
    if (t > std::numeric_limits<int32_t>::min() && t < std::numeric_limits<int32_t>::max())
        return Value(static_cast<int32_t>(t));
    return Value(t);
}

Value LChartCategoryAxis::manualGenerateTickMarks(const Value& dataSourceValues)
{
    // The nil test comes before the exchange, so a call without custom values does not use up the
    // single warning.
    if (!dataSourceValues.isNil() && !s_customTickWarningGiven.exchange(true) && m_errorHandler) {
        m_errorHandler->handleErrorWithMessageFromSource(
            "Warning: Category axes ignore custom tick labels (from 'sChart:majorTickValuesForAxis:')", this);
    }
    return {};
}

std::optional<std::vector<double>> LChartCategoryAxis::manualGenerateTickMarks()
{
    // The chart is asked for custom values only so that the warning can be given; the answer is
    // empty either way.
    if (auto values = m_chart ? m_chart->majorTickValuesForAxis(*this) : std::nullopt)
        manualGenerateTickMarks(Value::array(*values));
    return std::nullopt;
}

void LChartCategoryAxis::resetCustomTickWarningForTesting()
{
    s_customTickWarningGiven = false;
}

bool LChartCategoryAxis::isOverAlternate(double index) const
{
    // True for even indices such as 0 and 2; false for odd and fractional ones.
    return std::fmod(index, 2) == 0;
}

bool LChartCategoryAxis::allowsStacking()
{
    // Stacking is still allowed, and the warning is repeated on each call, unlike the one for
    // custom ticks.
    if (m_errorHandler) {
        m_errorHandler->handleErrorWithMessageFromSource(
            "Warning: You're stacking category values on top of each other.  It is possible that the axis tick marks "
            "won't line up with your chart data points, as the tick marks can't be shifted to match the offset of "
            "your data points due to stacking.",
            this);
    }
    return true;
}

void LChartCategoryAxis::reconfigureFromStubbedAxisCopy(const LChartAxis& copy)
{
    LChartAxis::reconfigureFromStubbedAxisCopy(copy);
    // A copy that is not a category axis leaves the present categories in place. Going through
    // `setCategories` also discards the old label measurements.
    if (auto* categories = dynamic_cast<const LChartCategoryAxis*>(&copy))
        setCategories(categories->m_categories);
}
