// Tick frequency and label helpers of LChartAxis that the axis kinds build on.

#include "charts/LChartAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartDrawer.h"
#include "charts/LChartRange.h"
#include "charts/LChartTickLabelFormatter.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"
#include "graphics/NSString+Drawing.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures tick labels, places ticks in pixels and decides whether labels fit the axis. A sizing
// method measures the text and passes the size to setLargestLabelExtentsForSize, which stores the
// extents after allowing for label orientation. The fit tests spaceForLabelsWithLabelSizeScalers
// and firstTickInsideChart read those stored extents, so a sizing call has to come first. The
// methods at the end do no work of their own beyond calling assertIsGenericAxis.
constexpr float kDiagonal = 0.8509035f;

} // namespace

Value LChartAxis::longestLabel()
{
    if (!m_chart)
        return {};
    auto label = m_chart->longestLabelStringOnAxis(*this);
    return label ? Value(*label) : Value();
}

// Measures just the one string the chart reports as longest. Without a label or font the size
// stays zero and is still stored, which replaces extents left from an earlier pass.
CGSize LChartAxis::sizeTickLabels()
{
    CGSize size {};
    Value label = longestLabel();
    auto tick = m_style ? m_style->majorTickStyle() : nullptr;
    if (label.isString() && tick && tick->labelFont())
        size = NSString_Drawing::sizeWithFont(label.string(), tick->labelFont());
    setLargestLabelExtentsForSize(size);
    return size;
}

// Width and height are maximised separately, so the result may match no single label: 40x10 and
// 30x12 give 40x12. An empty list stores zero extents.
CGSize LChartAxis::sizeCustomTickLabels(const std::vector<double>& values)
{
    CGSize size {};
    auto tick = m_style ? m_style->majorTickStyle() : nullptr;
    if (tick && tick->labelFont()) {
        for (double value : values) {
            CGSize one = NSString_Drawing::sizeWithFont(stringForId(Value(value)), tick->labelFont());
            size.width = std::max(size.width, one.width);
            size.height = std::max(size.height, one.height);
        }
    }
    setLargestLabelExtentsForSize(size);
    return size;
}

int32_t LChartAxis::tickLabelOrientation() const
{
    const int32_t orientation
        = m_style && m_style->majorTickStyle() ? m_style->majorTickStyle()->tickLabelOrientation() : 0;
    if (orientation >= 0 && orientation <= 2)
        return orientation;
    // Remembering the last refused value keeps repeated layout passes from logging the same
    // message again; a different bad value is logged anew.
    if (m_refusedLabelOrientation != orientation) {
        m_refusedLabelOrientation = orientation;
        LatticeChartLog::logMessageFromSource(
            NSString::stringWithFormat(
                "Unrecognised tickLabelOrientation %d: the labels are drawn horizontally", orientation),
            this);
    }
    return 0;
}

void LChartAxis::setLargestLabelExtentsForSize(CGSize size)
{
    float w = static_cast<float>(size.width);
    float h = static_cast<float>(size.height);
    int32_t orientation = tickLabelOrientation();
    if (orientation == 2) {
        m_largestLabelWidth = h;
        m_largestLabelHeight = w;
    } else if (orientation == 1) {
        // For a 40x10 label, a is about 42.5 and c about 8.5. The smaller value goes along the
        // axis, as width on an x axis and height on a y axis, so diagonal labels can stand closer
        // together.
        float a = (w + h) * kDiagonal;
        float c = std::min(w, h) * kDiagonal;
        m_largestLabelWidth = isXAxis() ? c : a;
        m_largestLabelHeight = isXAxis() ? a : c;
    } else {
        m_largestLabelWidth = w;
        m_largestLabelHeight = h;
    }
}

bool LChartAxis::spaceForLabelsWithLabelSizeScalers(int32_t n, CGPoint scalers)
{
    if (n < 0)
        return false;
    // Zooming in demands 30 percent more room. Seven labels 40 wide with a scaler of 1 need 280
    // and fit a 300 wide frame, but while zooming in they need 364 and do not.
    double z = zoomingIn(m_previousMajorTickFrequency) ? static_cast<double>(1.3f) : 1.0;
    CGRect frame = LChartAxisHostGLFrame(m_chart);
    if (isXAxis())
        return n * m_largestLabelWidth * scalers.x * z <= frame.size.width;
    return n * m_largestLabelHeight * scalers.y * z <= frame.size.height;
}

double LChartAxis::getPixelforTick(double value) const
{
    if (!m_axisRangeInternal)
        return 0;
    CGRect frame = LChartAxisHostGLFrame(m_chart);
    double min = m_axisRangeInternal->min();
    double max = m_axisRangeInternal->max();
    double span = max - min;
    float lineWidth = m_style && m_style->majorTickStyle() ? m_style->majorTickStyle()->lineWidth().floatValue() : 0;
    // With range 0 to 10, width 200 and line width 2, the value 2.5 lands on 50 + 1 = 51.
    // Narrowing to float before ceil drops tiny double remainders that would otherwise push the
    // result up a whole pixel.
    if (isXAxis())
        return std::ceil(static_cast<float>((value - min) / span * frame.size.width + lineWidth * 0.5));
    // Pixels run downwards from the maximum, so the value is subtracted from max and the half line
    // width changes sign.
    return std::ceil(static_cast<float>((max - value) / span * frame.size.height - lineWidth * 0.5));
}

// Tests whether a label centred on the tick stays clear of the chart edge: the left edge for an x
// axis, where space taken by the y axes counts as extra room, and the bottom for a y axis, less
// the space for reverse x axes.
bool LChartAxis::firstTickInsideChart(double value) const
{
    double p = getPixelforTick(value);
    bool diagonal = m_style && m_style->majorTickStyle() && m_style->majorTickStyle()->tickLabelOrientation() == 1;
    if (isXAxis()) {
        double q = diagonal ? -kDiagonal * 0.5 * m_largestLabelHeight : -0.5 * m_largestLabelWidth;
        double yAxes = m_chart ? m_chart->spaceRequiredForYAxesNormal() : 0;
        return p + yAxes + q > 0;
    }
    double q = diagonal ? p + kDiagonal * 0.5 * m_largestLabelWidth : p + 0.5 * m_largestLabelHeight;
    double height = m_chart ? m_chart->chartFrame().size.height - m_chart->spaceRequiredForXAxesReverse() : 0;
    return q <= height;
}

Value LChartAxis::appropriateFormat(const Value& value) const
{
    return m_labelFormatter ? m_labelFormatter->stringForObjectValueOnAxis(value, this) : Value();
}

// This and the methods below have no generic answer. Yet spaceForLabelsWithLabelSizeScalers
// depends on zoomingIn and sizeCustomTickLabels on stringForId, so an axis kind using those
// helpers has to supply both.
void LChartAxis::updateInternalTickFrequencies(CGSize*)
{
    assertIsGenericAxis();
}

Value LChartAxis::firstMajorTick()
{
    assertIsGenericAxis();
}

Value LChartAxis::firstMinorTick()
{
    assertIsGenericAxis();
}

bool LChartAxis::isOverAlternate(double) const
{
    assertIsGenericAxis();
}

bool LChartAxis::zoomingIn(const Value&) const
{
    assertIsGenericAxis();
}

double LChartAxis::incrementTickMarkValueIsMajor(double, bool) const
{
    assertIsGenericAxis();
}

double LChartAxis::decrementTickMarkValueIsMajor(double, bool) const
{
    assertIsGenericAxis();
}

std::string LChartAxis::stringForValue(double)
{
    assertIsGenericAxis();
}

std::string LChartAxis::stringForId(const Value&)
{
    assertIsGenericAxis();
}
