/*
 * Turns reported positions into a visible marker: a move stores the centre, updates the tooltip
 * and requests a redraw, and drawRect later paints the lines and circle from that stored state.
 * Tracked and floating moves both end in positionWithBlock, which unhides the view and applies the
 * change directly or inside an animation. Only tracked moves look at the in-range flag, so
 * crosshairMovedInsideRange() has to come before them unless the out-of-range behaviour is 0. The
 * tracked series is held by reference but looked up in the chart again before its axes are used.
 */
#include "charts/view/LChartCrosshair.h"

#include "charts/LChartAxis.h"
#include "charts/LChartCrosshairStyle.h"
#include "charts/LChartLineSeries.h"
#include "charts/LatticeChartLog.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCrosshairTooltip.h"
#include "charts/view/LatticeChart.h"
#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"

#include <algorithm>

VX_REGISTER_CLASS(LChartCrosshair);

namespace {

// Half the side of the square the circle is drawn in; the lines start at its edge.
constexpr CGFloat kCircleRadius = 2.5;

} // namespace

Ref<LChartCrosshair> LChartCrosshair::initWithChart(LatticeChart* chart)
{
    auto crosshair = makeView<LChartCrosshair>(chart ? chart->frame() : CGRectZero);
    if (chart)
        crosshair->m_chart = chart->self<LatticeChart>();
    // Written to the field, not through setEnableCrosshairLines(), so the "set" flag stays false
    // and tracked moves can still choose the lines by series type.
    crosshair->m_enableCrosshairLines = true;
    crosshair->m_outOfRangeBehavior = 1;
    crosshair->m_interpolatePoints = true;
    crosshair->setBackgroundColor(UIColor::clearColor());
    crosshair->setHidden(true);
    crosshair->setTooltip(LChartCrosshairTooltip::init());
    crosshair->m_animationOptions = UIViewAnimationOptionCurveEaseOut;
    crosshair->m_animationDuration = 0.2f;
    crosshair->m_animationDelay = 0;
    return crosshair;
}

Ref<LChartCrosshair> LChartCrosshair::initWithFrameUsingChart(CGRect, LatticeChart* chart)
{
    auto crosshair = initWithChart(chart);
    LatticeChartLog::logMessageFromSource("Deprecated method initWithFrame:usingChart: called", crosshair.get());
    return crosshair;
}

Ref<LChartCrosshair> LChartCrosshair::init()
{
    LatticeChartLog::fatalLogMessageFromSource("init called - use -initWithChart: instead", nullptr);
}

void LChartCrosshair::setEnableCrosshairLines(bool enable)
{
    m_enableCrosshairLines = enable;
    m_enableCrosshairLinesSet = true;
}

void LChartCrosshair::setTooltip(const Ref<LChartCrosshairTooltip>& tooltip)
{
    // Passing the tooltip already in place does not take it out of the view first; passing null
    // just removes the old one.
    if (m_tooltip && m_tooltip != tooltip)
        m_tooltip->removeFromSuperview();
    m_tooltip = tooltip;
    if (m_tooltip)
        addSubview(m_tooltip);
}

void LChartCrosshair::showCrosshair()
{
    setHidden(false);
}

bool LChartCrosshair::removeCrosshair()
{
    setHidden(true);
    // Dropping the series while the view is hidden makes crosshairShouldKeepTracking() false in
    // either mode. The last values and their text stay readable.
    m_trackingSeries = nullptr;
    return false;
}

void LChartCrosshair::moveToPositionAndDisplayDataPointFromSeriesAndSeriesDataPoint(
    LChartPoint position, LChartPoint values, const Ref<LChartSeries>& series, const Ref<LChartDataPoint>& point)
{
    // The flag starts out false, so under the default behaviour 1 even the first tracked move is
    // dropped until the position has been reported inside. Returning here leaves the previous
    // series, values and tooltip as they were.
    if (m_outOfRangeBehavior != 0 && !m_inRange)
        return;
    auto chart = this->chart();
    m_trackingSeries = series;
    m_trackingPoint = values;
    m_valuesText = chart ? chart->stringForXAndYUsingSeries(values.x, values.y, series.get()) : std::string();
    if (m_tooltip) {
        // The style goes first because a tooltip may build its labels from it. The multi-value
        // tooltip ignores the resolved values and does its work in the data point call, creating
        // labels with the style's font and colours.
        m_tooltip->setTooltipStyle(m_style);
        m_tooltip->setResolvedDataPointFromSeriesFromChart(values, series.get(), chart.get());
        m_tooltip->setDataPointFromSeriesFromChart(point, series.get(), chart.get());
    }
    positionWithBlock([this, position, series, chart] {
        m_crosshairCentre = CGPointMake(static_cast<CGFloat>(position.x), static_cast<CGFloat>(position.y));
        if (m_tooltip)
            m_tooltip->setPositionOnCanvas(position, chart ? chart->canvas().get() : nullptr);
        // Unless the caller fixed the lines, they follow the series of each move: on for a line
        // series, off for any other type or a null series.
        if (!m_enableCrosshairLinesSet)
            m_enableCrosshairLines = dynamic_cast<LChartLineSeries*>(series.get()) != nullptr;
        setNeedsDisplay();
    });
}

void LChartCrosshair::moveToFloatingPixelPosition(CGPoint position)
{
    m_crosshairCentre = position;
    auto chart = this->chart();
    positionWithBlock([this, position, chart] {
        m_crosshairCentre = position;
        if (m_tooltip) {
            m_tooltip->setPositionOnCanvas({ position.x, position.y }, chart ? chart->canvas().get() : nullptr);
            m_tooltip->setTooltipStyle(m_style);
            m_tooltip->floatingAt(position);
        }
        setNeedsDisplay();
    });
}

void LChartCrosshair::moveToFloatingPositionOnXAxisOnYAxis(LChartPoint values, LChartAxis* xAxis, LChartAxis* yAxis)
{
    if (!xAxis || !yAxis)
        return;
    // Each axis maps its own value without a series, and the rest is an ordinary pixel move.
    // Unlike a tracked move, this path does not test the in-range flag.
    moveToFloatingPixelPosition(
        CGPointMake(static_cast<CGFloat>(xAxis->mapPixelValueForDataValueUsingSeries(values.x, nullptr)),
            static_cast<CGFloat>(yAxis->mapPixelValueForDataValueUsingSeries(values.y, nullptr))));
}

void LChartCrosshair::positionWithBlock(const std::function<void()>& block)
{
    // The block may drop the last outside reference to the crosshair (through the chart).
    auto protectedThis = self<LChartCrosshair>();
    // Unhiding happens outside the block, so it takes effect at once and is not part of the
    // animated change.
    showCrosshair();
    if (m_animationEnabled) {
        // Beginning from the current state lets a move that arrives during an earlier animation
        // continue from what is on screen instead of jumping to that animation's end.
        UIView::animateWithDurationDelayOptions(m_animationDuration, m_animationDelay,
            m_animationOptions | UIViewAnimationOptionBeginFromCurrentState, block, nullptr);
    } else {
        block();
    }
}

void LChartCrosshair::crosshairMovedOutOfRange()
{
    m_inRange = false;
    // Behaviour 1 hides the view but keeps the series, so tracking goes on and the crosshair can
    // reappear once the position is back inside. Behaviour 2 also forgets the series, which ends
    // tracking.
    if (m_outOfRangeBehavior == 2)
        removeCrosshair();
    else if (m_outOfRangeBehavior == 1)
        setHidden(true);
}

bool LChartCrosshair::crosshairShouldKeepTracking() const
{
    return m_trackingSeries || (m_mode == Floating && !isHidden());
}

bool LChartCrosshair::shouldDrawCrosshairLinesForPointInFrame(CGPoint point, CGRect frame)
{
    // The left and top edges count as inside, the right and bottom ones do not: for x 10 and width
    // 100, 10 is contained and 110 is not.
    return CGRectContainsPoint(frame, point);
}

void LChartCrosshair::drawRect(CGRect)
{
    if (!isHidden())
        drawCrosshairLines();
}

LChartSeries* LChartCrosshair::chartTrackingSeries(const LatticeChart& chart) const
{
    if (!m_trackingSeries)
        return nullptr;
    const auto& all = chart.series();
    // The reference keeps the series alive even after the chart has dropped it, so membership is
    // checked before the chart is asked for its axes.
    return std::find(all.begin(), all.end(), m_trackingSeries) == all.end() ? nullptr : m_trackingSeries.get();
}

void LChartCrosshair::drawCrosshairLines()
{
    auto chart = this->chart();
    if (!chart || !chart->canvas() || !chart->canvas()->glView())
        return;
    const auto& glView = chart->canvas()->glView();
    // The frame gives the plot's origin in canvas coordinates, the same ones the centre uses; the
    // bounds supply its size.
    const CGRect frame = glView->UIView::frame();
    const CGRect bounds = glView->bounds();
    const CGPoint c = m_crosshairCentre;
    if (!shouldDrawCrosshairLinesForPointInFrame(c, frame))
        return;
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;

    const auto& lineColor = m_style ? m_style->lineColor() : nullptr;
    CGContextSetStrokeColorWithColor(context, (lineColor ? lineColor : UIColor::blueColor())->CGColor());
    // Without a width in the style, the context's current line width stays in force.
    if (m_style && !m_style->lineWidth().isNilOrNull())
        CGContextSetLineWidth(context, m_style->lineWidth().floatValue());

    // Where the lines end: at the tracked series' axes (or where they cross the plot), else at
    // the plot area's bottom and left edges.
    CGFloat verticalEnd = frame.origin.y + bounds.size.height;
    CGFloat horizontalEnd = frame.origin.x;
    if (LChartSeries* series = chartTrackingSeries(*chart)) {
        auto [xAxis, yAxis] = chart->linkedAxesForSeries(series);
        const auto* axisSeries = dynamic_cast<const LChartAxisSeries*>(series);
        if (xAxis && yAxis) {
            // The x axis' crossing is a value on the y axis, so the y axis maps it to a pixel.
            // Clamping keeps the end within the plot: with origin 20, height 200 and pixel 260,
            // 240 is cut to 200 and the line ends at 220, the bottom edge.
            Value xCrossing = xAxis->axisPositionValueInternal();
            if (!xCrossing.isNilOrNull()) {
                double pixel = yAxis->mapPixelValueForDataValueUsingSeries(xCrossing.doubleValue(), axisSeries);
                verticalEnd = frame.origin.y
                    + std::clamp(static_cast<CGFloat>(pixel) - frame.origin.y, CGFloat(0), bounds.size.height);
            } else if (xAxis->axisPosition() == 1) {
                verticalEnd = frame.origin.y + xAxis->secondaryAxisOffset();
            } else {
                verticalEnd = frame.origin.y + bounds.size.height + xAxis->secondaryAxisOffset();
            }
            Value yCrossing = yAxis->axisPositionValueInternal();
            // The same rule with the axes swapped. Without a crossing value, position 1 means the
            // right edge and others the left, with the offset subtracted in both cases: origin 50,
            // width 300 and offset 10 give 340 or 40.
            if (!yCrossing.isNilOrNull()) {
                double pixel = xAxis->mapPixelValueForDataValueUsingSeries(yCrossing.doubleValue(), axisSeries);
                horizontalEnd = frame.origin.x
                    + std::clamp(static_cast<CGFloat>(pixel) - frame.origin.x, CGFloat(0), bounds.size.width);
            } else if (yAxis->axisPosition() == 1) {
                horizontalEnd = frame.origin.x + bounds.size.width - yAxis->secondaryAxisOffset();
            } else {
                horizontalEnd = frame.origin.x - yAxis->secondaryAxisOffset();
            }
        }
    }

    if (m_enableCrosshairLines) {
        CGContextBeginPath(context);
        CGContextMoveToPoint(context, c.x, c.y + kCircleRadius);
        CGContextAddLineToPoint(context, c.x, verticalEnd);
        CGContextMoveToPoint(context, c.x - kCircleRadius, c.y);
        CGContextAddLineToPoint(context, horizontalEnd, c.y);
        CGContextStrokePath(context);
    }
    // Drawn even when the lines are off. A centre of (100, 60) gives a 5 by 5 square starting at
    // (97.5, 57.5).
    CGContextStrokeEllipseInRect(
        context, CGRectMake(c.x - kCircleRadius, c.y - kCircleRadius, 2 * kCircleRadius, 2 * kCircleRadius));
}
