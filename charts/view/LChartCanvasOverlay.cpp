/*
 * Turns touches on the plot area into axis movement, selection and crosshair movement. The
 * recognisers call back into handlers that map pixels to data values through the axes, change axes
 * or series, ask the chart for a layout or redraw and tell the delegate. A pan or pinch runs
 * through a start, changes and a release that may leave axes coasting; the axes then report back
 * as they stop. The pan type decides whether a drag moves the axes or draws a zoom box, and a
 * tracking crosshair is placed again from its data values after the axes move.
 */
#include "charts/view/LChartCanvasOverlay.h"

#include "charts/LChartAngler.h"
#include "charts/LChartAxis.h"
#include "charts/LChartBoxGestureStyle.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDonutSeries.h"
#include "charts/LChartDonutSeriesStyle.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartRange.h"
#include "charts/LChartSeries.h"
#include "charts/LChartTheme.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartBoxGestureRecogniser.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCrosshair.h"
#include "charts/view/LChartDelegate.h"
#include "charts/view/LChartPinchPanGestureRecogniser.h"
#include "charts/view/LatticeChart.h"
#include "foundation/NSRunLoop.h"
#include "graphics/CALayer.h"
#include "graphics/UIColor.h"
#include "uikit/UILongPressGestureRecognizer.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <tuple>

VX_REGISTER_CLASS(LChartCanvasOverlay);

namespace {

// Pushing an axis further past its limits moves it this many times less than the finger.
constexpr double kBeyondLimitsResistance = 3;
constexpr int32_t kZoomBoxLines = 4;

} // namespace

Ref<LChartCanvasOverlay> LChartCanvasOverlay::initWithFrameUsingChartAndCanvas(
    CGRect frame, LatticeChart* chart, LChartCanvas* canvas)
{
    auto overlay = makeView<LChartCanvasOverlay>(frame);
    overlay->m_chart = chart;
    overlay->m_canvas = canvas;
    // Comes after the chart is set, because creating the recognisers ends by reading the chart's
    // flags to decide which of them start enabled.
    overlay->createGestureRecognizers();
    return overlay;
}

LChartCanvasOverlay::~LChartCanvasOverlay()
{
    // Delayed calls aimed at this overlay are dropped first, so that none of them fires on a
    // destroyed object.
    cancelPreviousPerformRequestsWithTarget(this);
    removeZoomBox();
}

void LChartCanvasOverlay::createGestureRecognizers()
{
    auto self = std::static_pointer_cast<LChartCanvasOverlay>(shared_from_this());
    // The overlay owns its recognisers and they own these actions, so a strong capture would form
    // a cycle and the overlay would never be destroyed.
    Weak<LChartCanvasOverlay> weak = self;
    // Each action runs its handler on the overlay while it lives, with the recogniser as it is.
    auto action = [weak]<typename R>(void (LChartCanvasOverlay::*handler)(R&)) {
        return [weak, handler](const Ref<UIGestureRecognizer>& recogniser) {
            auto overlay = weak.lock();
            // The cast is unchecked: a handler must be registered only on a recogniser of the type
            // its parameter names.
            if (overlay)
                (overlay.get()->*handler)(static_cast<R&>(*recogniser));
        };
    };
    m_pinchAndPanGesture = LChartPinchPanGestureRecogniser::initWithTargetAction(
        self, "handlePinchAndPanGesture:", action(&LChartCanvasOverlay::handlePinchAndPanGesture));
    m_boxGesture = LChartBoxGestureRecogniser::initWithTargetAction(
        self, "handleBoxGesture:", action(&LChartCanvasOverlay::handleBoxGesture));
    m_longPressGesture = UILongPressGestureRecognizer::init();
    m_doubleTapGesture = UITapGestureRecognizer::init();
    m_doubleTapGesture->setNumberOfTapsRequired(2);
    m_doubleTapGesture->addTargetAction(
        self, "handleDoubleTapGesture:", action(&LChartCanvasOverlay::handleDoubleTapGesture));
    m_longPressGesture->addTargetAction(
        self, "handleLongPressGesture:", action(&LChartCanvasOverlay::handleLongPressGesture));
    m_singleTapGesture = UITapGestureRecognizer::init();
    m_singleTapGesture->setNumberOfTapsRequired(1);
    m_singleTapGesture->addTargetAction(
        self, "handleSingleTapGesture:", action(&LChartCanvasOverlay::handleSingleTapGesture));
    m_radialTapGesture = UITapGestureRecognizer::init();
    m_radialTapGesture->addTargetAction(
        self, "handleRadialTapGesture:", action(&LChartCanvasOverlay::handleRadialTapGesture));
    m_radialRotationGesture = UIPanGestureRecognizer::init();
    m_radialRotationGesture->addTargetAction(
        self, "handleRadialRotationGesture:", action(&LChartCanvasOverlay::handleRadialRotationGesture));
    // The box and the single tap wait until a double tap is ruled out, so the first tap of a pair
    // does not select a series. In the same way a ring starts to rotate only once the touch can no
    // longer be a tap.
    m_boxGesture->requireGestureRecognizerToFail(m_doubleTapGesture);
    m_singleTapGesture->requireGestureRecognizerToFail(m_doubleTapGesture);
    m_radialRotationGesture->requireGestureRecognizerToFail(m_radialTapGesture);
    // Has to follow the creation of the whole set, since it dereferences the seven recognisers
    // without checking them.
    enableAppropriateGestureRecognisers();
    addGestureRecognizer(m_pinchAndPanGesture);
    addGestureRecognizer(m_boxGesture);
    addGestureRecognizer(m_longPressGesture);
    addGestureRecognizer(m_doubleTapGesture);
    addGestureRecognizer(m_singleTapGesture);
    addGestureRecognizer(m_radialTapGesture);
    addGestureRecognizer(m_radialRotationGesture);
}

// Builds a new list on each call, x axes first and then y axes. The pointers do not own the axes,
// so use the list at once rather than keep it. Without a chart it is empty, and the loops over it
// do nothing.
std::vector<LChartAxis*> LChartCanvasOverlay::allAxes() const
{
    if (!m_chart)
        return {};
    std::vector<LChartAxis*> axes = m_chart->allXAxes();
    for (LChartAxis* axis : m_chart->allYAxes())
        axes.push_back(axis);
    return axes;
}

// Calls the given member test on the axes until one holds. With no chart or no axes the answer is
// false, which the callers read as nothing moving any more.
bool LChartCanvasOverlay::anyAxis(bool (LChartAxis::*test)() const) const
{
    std::vector<LChartAxis*> axes = allAxes();
    return std::any_of(axes.begin(), axes.end(), [test](LChartAxis* axis) { return (axis->*test)(); });
}

// Type 2 draws a zoom box, 1 pinches and pans, 0 does neither; another value is stored but
// switches nothing. The zoom box views belong to type 2 and are removed on a change to 1 or 0. The
// check for an existing box keeps a repeated 2 from adding a second set of views.
void LChartCanvasOverlay::setGesturePanType(int32_t type)
{
    m_gesturePanType = type;
    switch (type) {
    case 2:
        m_boxGesture->setEnabled(true);
        m_pinchAndPanGesture->setEnabled(false);
        if (!m_zoomBoxView)
            addZoomBox();
        break;
    case 1:
        m_boxGesture->setEnabled(false);
        m_pinchAndPanGesture->setEnabled(true);
        removeZoomBox();
        break;
    case 0:
        m_boxGesture->setEnabled(false);
        m_pinchAndPanGesture->setEnabled(false);
        removeZoomBox();
        break;
    default:
        break;
    }
}

// Returns the recogniser that the current pan type uses, or null for a type other than 1 and 2, so
// callers must check the result.
Ref<UIGestureRecognizer> LChartCanvasOverlay::activePanGestureRecognizer() const
{
    if (m_gesturePanType == 2)
        return m_boxGesture;
    if (m_gesturePanType == 1)
        return m_pinchAndPanGesture;
    return nullptr;
}

void LChartCanvasOverlay::enablePanning(bool enable)
{
    // A visible crosshair keeps the recogniser enabled even when panning is turned off, because
    // the pinch and pan handler also moves a tracking crosshair with one finger.
    if (auto recogniser = activePanGestureRecognizer())
        recogniser->setEnabled(enable || crosshairIsVisible());
}

bool LChartCanvasOverlay::gesturePinchAspectLock() const
{
    return m_pinchAndPanGesture->aspectLock();
}

void LChartCanvasOverlay::setGesturePinchAspectLock(bool lock)
{
    m_pinchAndPanGesture->setAspectLock(lock);
}

// Works out the enabled state of the recognisers from the chart's kind, its flags and its series.
// The radial pair and the others exclude each other. The flags are read only at the time of the
// call, so it has to run again after the series or their settings change. Without a chart the tap,
// press and radial recognisers go off, while the box and pan ones still follow the pan type.
void LChartCanvasOverlay::enableAppropriateGestureRecognisers()
{
    bool radial = m_chart && m_chart->isRadial();
    bool crosshair = false;
    bool selection = false;
    if (m_chart) {
        for (const auto& series : m_chart->series()) {
            crosshair = crosshair || series->crosshairEnabled();
            selection = selection || series->selectionMode() != 0;
        }
    }
    bool doubleTap = m_chart && m_chart->gestureDoubleTapEnabled();
    bool radialTap = m_chart && m_chart->radialTapEnabled();
    bool radialRotation = m_chart && m_chart->radialRotationEnabled();
    m_longPressGesture->setEnabled(!radial && crosshair);
    m_doubleTapGesture->setEnabled(!radial && doubleTap);
    // The single tap serves two purposes, selecting series or points and telling the crosshair
    // where the tap was, so either one is enough to enable it.
    m_singleTapGesture->setEnabled(!radial && (selection || crosshair));
    m_radialTapGesture->setEnabled(radial && radialTap);
    m_radialRotationGesture->setEnabled(radial && radialRotation);
    m_boxGesture->setEnabled(!radial && m_gesturePanType == 2);
    m_pinchAndPanGesture->setEnabled(!radial && m_gesturePanType == 1);
}

void LChartCanvasOverlay::cancelMomentumGestures()
{
    for (LChartAxis* axis : allAxes())
        axis->cancelGestures();
}

void LChartCanvasOverlay::viewStartRotateWithDuration(double duration)
{
    // The animation block captures the overlay weakly, so an overlay that goes away during the
    // rotation is neither kept alive nor touched. The fade takes a quarter of the duration: 0.125
    // s for a turn of 0.5 s.
    Weak<LChartCanvasOverlay> weak = std::static_pointer_cast<LChartCanvasOverlay>(shared_from_this());
    UIView::animateWithDurationDelayOptions(
        duration / 4, 0, UIViewAnimationOptionCurveEaseInOut,
        [weak] {
            if (auto overlay = weak.lock())
                overlay->setAlpha(0);
        },
        nullptr);
}

void LChartCanvasOverlay::viewEndRotateWithDuration(double duration)
{
    // The crosshair is placed for the new layout before the fade in begins, so it does not appear
    // at its old pixel and then jump.
    positionCrosshairIfVisible();
    Weak<LChartCanvasOverlay> weak = std::static_pointer_cast<LChartCanvasOverlay>(shared_from_this());
    UIView::animateWithDurationDelayOptions(
        duration / 4, 0, UIViewAnimationOptionCurveEaseInOut,
        [weak] {
            if (auto overlay = weak.lock())
                overlay->setAlpha(1);
        },
        nullptr);
}

void LChartCanvasOverlay::axisIsZooming(LChartAxis&)
{
    if (!m_chart)
        return;
    // The movement information carries true here, where an axis reports its own movement, and
    // false in processGestureStateChanged, where the fingers drive it. The delegate can tell the
    // two apart by that.
    if (LChartDelegate* delegate = m_chart->chartDelegate())
        delegate->sChartIsZoomingWithChartMovementInformation(*m_chart, LChartMovementInformation { true });
}

void LChartCanvasOverlay::axisIsPanning(LChartAxis&)
{
    if (!m_chart)
        return;
    if (LChartDelegate* delegate = m_chart->chartDelegate())
        delegate->sChartIsPanningWithChartMovementInformation(*m_chart, LChartMovementInformation { true });
}

void LChartCanvasOverlay::axisFinishedMomentumZooming(LChartAxis& axis)
{
    if (!m_chart)
        return;
    // Axes of the same orientation stop together. Those of the other orientation keep going, and
    // the check below then holds the report back: if x stops while y still zooms, it is the stop
    // of y that reaches the delegate.
    for (LChartAxis* other : axis.axisOrientation() == 0 ? m_chart->allXAxes() : m_chart->allYAxes())
        if (other != &axis && other->isMomentumZooming())
            other->stopMomentumZooming();
    // One finish per gesture: the last axis to stop reports it, and none while the release
    // hands out momentum (an axis given none stops at once).
    if (m_releasing || anyAxis(&LChartAxis::isMomentumZooming))
        return;
    if (LChartDelegate* delegate = m_chart->chartDelegate())
        delegate->sChartDidFinishZooming(*m_chart);
}

void LChartCanvasOverlay::axisFinishedMomentumPanning(LChartAxis& axis)
{
    if (!m_chart)
        return;
    for (LChartAxis* other : axis.axisOrientation() == 0 ? m_chart->allXAxes() : m_chart->allYAxes())
        if (other != &axis && other->isMomentumPanning())
            other->stopMomentumPanning();
    // While the release hands out momentum, releasePinchAndPan makes this check itself afterwards,
    // so a report from here in that span would reach the delegate as well as its own.
    if (m_releasing || anyAxis(&LChartAxis::isMomentumPanning))
        return;
    if (LChartDelegate* delegate = m_chart->chartDelegate())
        delegate->sChartDidFinishPanning(*m_chart);
}

void LChartCanvasOverlay::setPinchOrPanInProgress(bool inProgress)
{
    if (m_chart)
        m_chart->setPinchOrPanInProgress(inProgress);
}

void LChartCanvasOverlay::handlePinchAndPanGesture(LChartPinchPanGestureRecogniser& recogniser)
{
    if (!m_chart)
        return;
    auto protectedThis = shared_from_this();
    // Stops axes still coasting from an earlier release as soon as a new touch arrives. At the end
    // of a gesture it runs before releasePinchAndPan, so it does not cancel the momentum given out
    // there.
    cancelMomentumGestures();
    // When the crosshair takes the pan, the axes stay where they are and the state handling below
    // is skipped, including its delegate calls.
    if (crosshairFollowsPan(recogniser))
        return;
    // Asked every time, so that the touches that began the gesture do not restart the next
    // step from where it already is.
    bool touchesChanged = recogniser.touchStateChanged();
    // A finger that lands or lifts can shift the reported location at once. If one finger at 100
    // is joined by another at 200, the location moves to 150, and without a new base the axes
    // would jump by 50 points.
    if (recogniser.state() == UIGestureRecognizerStateBegan || touchesChanged) {
        m_prevScale = recogniser.scale();
        m_lastPanPoint = recogniser.locationInView(recogniser.view());
    }
    LChartDelegate* delegate = m_chart->chartDelegate();
    switch (recogniser.state()) {
    case UIGestureRecognizerStateBegan:
        setPinchOrPanInProgress(true);
        if (delegate)
            delegate->sChartDidStartPanning(*m_chart);
        // Zero stands for no zoom step so far. The release tests for a factor above zero, so a
        // value left from the previous gesture would give momentum to a plain pan.
        m_prevZoomFactor = CGPointZero;
        m_zoomStartedThisGesture = false;
        if (recogniser.hasZoomCentre()) {
            if (delegate)
                delegate->sChartDidStartZooming(*m_chart);
            m_zoomStartedThisGesture = true;
        }
        break;
    case UIGestureRecognizerStateChanged:
        // The beginning may have been skipped while the crosshair followed the finger. A pinch
        // later in the same gesture then gets through to here, and the chart still has to learn
        // that it is in progress.
        if (!m_chart->pinchOrPanInProgress())
            setPinchOrPanInProgress(true);
        // The second finger may land long after the pan began, so the start of zooming is also
        // looked for here. The flag keeps it to one report per gesture.
        if (recogniser.hasZoomCentre() && !m_zoomStartedThisGesture) {
            if (delegate)
                delegate->sChartDidStartZooming(*m_chart);
            m_zoomStartedThisGesture = true;
        }
        processGestureStateChanged(recogniser);
        break;
    case UIGestureRecognizerStateEnded:
        releasePinchAndPan(recogniser);
        break;
    case UIGestureRecognizerStateCancelled:
    case UIGestureRecognizerStateFailed:
        // A cancelled or failed gesture only clears the progress flag: the axes stay where the
        // last step left them and get no momentum.
        setPinchOrPanInProgress(false);
        break;
    default:
        break;
    }
    positionCrosshairIfVisible();
}

// Applies one step of a gesture: first the zoom about the pinch centre, then the pan. The order
// matters, because the pan maps its pixels through the ranges that the zoom has just set. One
// layout request at the end covers both.
void LChartCanvasOverlay::processGestureStateChanged(LChartPinchPanGestureRecogniser& recogniser)
{
    if (!m_chart)
        return;
    Ref<UIView> view = recogniser.view();
    LChartDelegate* delegate = m_chart->chartDelegate();
    std::vector<LChartAxis*> axes = allAxes();
    bool zoomed = false;
    if (recogniser.hasZoomCentre()) {
        CGPoint centre = recogniser.zoomCentreInView(view);
        CGPoint scale = recogniser.scale();
        // The factor is the change since the last applied step, not since the start. A scale going
        // from 1.2 to 1.5 gives 1.25, so an axis at zoom 2 goes to 2.5. A previous scale of zero
        // gives 1 instead of a division by zero.
        double fx = m_prevScale.x > 0 ? scale.x / m_prevScale.x : 1;
        double fy = m_prevScale.y > 0 ? scale.y / m_prevScale.y : 1;
        for (LChartAxis* axis : axes) {
            if (!axis->enableGestureZooming())
                continue;
            bool x = axis->isXAxis();
            double factor = x ? fx : fy;
            // The data value under the pinch centre is read before this axis changes, and the axis
            // zooms from that position.
            double anchor = axis->mapDataValueForPixelValue(x ? centre.x : centre.y);
            // The call stands to the left of the or. Put the other way round, the first axis that
            // zoomed would short-circuit the call for the rest.
            if (factor > 0)
                zoomed
                    = axis->setZoomFromPositionWithAnimationAndBounceLimits(factor * axis->zoom(), &anchor, false, true)
                    || zoomed;
        }
        if (zoomed) {
            // The base scale moves on only if an axis took the step. A refused step is not lost
            // but becomes part of the next factor.
            m_prevScale = scale;
            // Keeps the last factor that changed something. Fingers that rest for one callback
            // before lifting would otherwise wipe out the zoom momentum.
            if (fx != 1 || fy != 1)
                m_prevZoomFactor = CGPointMake(static_cast<float>(fx), static_cast<float>(fy));
            if (delegate) {
                delegate->sChartIsZooming(*m_chart);
                delegate->sChartIsZoomingWithChartMovementInformation(*m_chart, LChartMovementInformation { false });
            }
        }
    }
    CGPoint point = recogniser.locationInView(view);
    bool panned = false;
    for (LChartAxis* axis : axes) {
        if (!axis->enableGesturePanning())
            continue;
        bool x = axis->isXAxis();
        // The shift is the old value minus the new one. On an x axis showing 0 to 100 over 200
        // points, a finger moving from 100 to 120 goes from value 50 to 60, which is a shift of
        // -10: the range moves against the finger and the content with it.
        double shift = axis->mapDataValueForPixelValue(x ? m_lastPanPoint.x : m_lastPanPoint.y)
            - axis->mapDataValueForPixelValue(x ? point.x : point.y);
        if (axis->beyondAxisLimits()) {
            bool beyondMinimum = axis->beyondAxisMinLimit();
            // Only movement further out is slowed. Past the maximum a shift of 6 becomes 2, while
            // -6, which leads back, is applied in full; past the minimum the signs are the other
            // way round.
            if ((!beyondMinimum && shift > 0) || (beyondMinimum && shift < 0))
                shift /= kBeyondLimitsResistance;
        }
        panned = axis->panByValueWithAnimationWithBounceLimitsAndRedraw(shift, false, true, true) || panned;
    }
    if (panned) {
        // As with the scale, the base point stays put when no axis moved, so the distance carries
        // over to the next step.
        m_lastPanPoint = point;
        if (delegate) {
            delegate->sChartIsPanning(*m_chart);
            delegate->sChartIsPanningWithChartMovementInformation(*m_chart, LChartMovementInformation { false });
        }
    }
    if (zoomed || panned) {
        m_chart->setNeedsLayoutIfHaveAxesAndData();
        positionCrosshairIfVisible();
    }
}

// Ends a gesture in two rounds, panning and then zooming. Each hands momentum to the axes that
// allow it and then reports the finish itself if nothing is left moving. If axes are still
// coasting, the last one to stop reports through axisFinishedMomentumPanning or
// axisFinishedMomentumZooming. The caller must have checked the chart.
void LChartCanvasOverlay::releasePinchAndPan(LChartPinchPanGestureRecogniser& recogniser)
{
    Ref<UIView> view = recogniser.view();
    CGPoint velocity = recogniser.velocityInView(view);
    std::vector<LChartAxis*> axes = allAxes();
    bool redraw = false;
    m_releasing = true;
    for (LChartAxis* axis : axes) {
        // An axis dragged past its limits gets its range rechecked instead of momentum, which
        // would carry it on from a place outside those limits.
        if (axis->beyondAxisLimits()) {
            axis->recheckAxisRange();
            redraw = true;
        } else if (axis->enableGesturePanning() && axis->enableMomentumPanning()) {
            // The signs differ because y values grow upwards while screen y grows downwards. A
            // flick to the right at 300 points per second becomes -300 for an x axis, the same
            // direction as the shift of a drag to the right.
            double pixels = axis->axisOrientation() == 0 ? -velocity.x : velocity.y;
            axis->panWithMomentumStartingAt(axis->scaleDataValueForPixelValue(pixels));
        }
    }
    m_releasing = false;
    LChartDelegate* delegate = m_chart->chartDelegate();
    if (!anyAxis(&LChartAxis::isMomentumPanning) && delegate)
        delegate->sChartDidFinishPanning(*m_chart);
    bool hasCentre = recogniser.hasZoomCentre();
    m_releasing = true;
    // Zoom momentum needs both a zoom step made during this gesture and a pinch centre that is
    // still known, as that centre is the anchor.
    if ((m_prevZoomFactor.x > 0 || m_prevZoomFactor.y > 0) && hasCentre) {
        CGPoint centre = recogniser.zoomCentreInView(view);
        for (LChartAxis* axis : axes) {
            if (!axis->enableGestureZooming() || !axis->enableMomentumZooming())
                continue;
            bool x = axis->isXAxis();
            double component = x ? m_prevZoomFactor.x : m_prevZoomFactor.y;
            double factor = component > 0 ? component : 1;
            double anchor = axis->mapDataValueForPixelValue(x ? centre.x : centre.y);
            axis->zoomWithMomentumFromPosition(factor, anchor);
        }
    }
    m_releasing = false;
    // Cleared once used, so that the factor cannot count towards a later release.
    m_prevZoomFactor = CGPointZero;
    if (hasCentre && !anyAxis(&LChartAxis::isMomentumZooming) && delegate)
        delegate->sChartDidFinishZooming(*m_chart);
    setPinchOrPanInProgress(false);
    if (redraw)
        m_chart->redrawChartIncludePlotArea(false);
}

void LChartCanvasOverlay::handleBoxGesture(LChartBoxGestureRecogniser& recogniser)
{
    if (!m_chart || !m_canvas)
        return;
    auto protectedThis = shared_from_this();
    CGRect box = recogniser.boxInView(std::static_pointer_cast<UIView>(shared_from_this()));
    CGRect gl = m_canvas->glView()->frame();
    // Fit the box into the plot area by moving it, keeping its size where it fits.
    box.size.width = std::min(box.size.width, gl.size.width);
    // For example, in a plot area from x 40 to 340, a box at 300 with a width of 80 would end at
    // 380. It moves to 260 and keeps its width. The check of the left edge follows, so that edge
    // wins.
    if (CGRectGetMaxX(box) > CGRectGetMaxX(gl))
        box.origin.x = CGRectGetMaxX(gl) - box.size.width;
    if (box.origin.x < gl.origin.x)
        box.origin.x = gl.origin.x;
    box.size.height = std::min(box.size.height, gl.size.height);
    if (CGRectGetMaxY(box) > CGRectGetMaxY(gl))
        box.origin.y = CGRectGetMaxY(gl) - box.size.height;
    if (box.origin.y < gl.origin.y)
        box.origin.y = gl.origin.y;
    if (recogniser.state() == UIGestureRecognizerStateEnded) {
        // The axes change only here. While the finger moves, just the stored box and its views are
        // updated, so a gesture that never ends normally leaves the ranges alone.
        zoomAxesInZoomBoxWithAnimation(allAxes(), box, m_chart->animateBoxGesture());
        m_chart->redrawChartIncludePlotArea(false);
        hideZoomBox();
        if (LChartDelegate* delegate = m_chart->chartDelegate())
            delegate->sChartDidBoxZoom(*m_chart);
    } else if (recogniser.state() == UIGestureRecognizerStateChanged) {
        m_lastZoomBox = box;
        updateZoomBox();
    }
}

void LChartCanvasOverlay::zoomAxesInZoomBoxWithAnimation(const std::vector<LChartAxis*>& axes, CGRect box, bool animate)
{
    for (LChartAxis* axis : axes) {
        if (!axis->enableGestureZooming())
            continue;
        double minimum;
        double maximum;
        if (axis->isXAxis()) {
            minimum = axis->mapDataValueForPixelValue(box.origin.x);
            maximum = minimum + axis->scaleDataValueForPixelValue(box.size.width);
        } else {
            // The top edge of the box is the maximum, since screen y grows downwards. On a y axis
            // showing 0 to 100 over 200 points from pixel 0, a box at 50 with a height of 100
            // gives a maximum of 75 and a minimum of 25.
            maximum = axis->mapDataValueForPixelValue(box.origin.y);
            minimum = maximum - axis->scaleDataValueForPixelValue(box.size.height);
        }
        axis->setRangeInternalWithMinimumAndMaximumWithAnimation(
            Value(static_cast<float>(minimum)), Value(static_cast<float>(maximum)), animate);
    }
}

// Adds four tracking lines and then the box above them, hidden until the first drag. There must be
// no box yet: the fields would let go of the old views, which would still be subviews of the
// overlay.
void LChartCanvasOverlay::addZoomBox()
{
    m_zoomBoxView = UIView::initWithFrame(CGRectZero);
    m_zoomBoxLines.clear();
    for (int32_t i = 0; i < kZoomBoxLines; ++i) {
        auto line = UIView::initWithFrame(CGRectZero);
        line->setHidden(true);
        // Without user interaction the line is passed over in hit testing, so touches still land
        // on the overlay and its recognisers.
        line->setUserInteractionEnabled(false);
        addSubview(line);
        m_zoomBoxLines.push_back(line);
    }
    m_zoomBoxView->setHidden(true);
    m_zoomBoxView->setUserInteractionEnabled(false);
    addSubview(m_zoomBoxView);
}

void LChartCanvasOverlay::hideZoomBox()
{
    if (m_zoomBoxView)
        m_zoomBoxView->setHidden(true);
    for (const auto& line : m_zoomBoxLines)
        line->setHidden(true);
}

// Clears the fields as well as the view tree. After that, hideZoomBox and updateZoomBox find
// nothing to work on and do nothing, so calling this twice does no harm.
void LChartCanvasOverlay::removeZoomBox()
{
    if (m_zoomBoxView)
        m_zoomBoxView->removeFromSuperview();
    for (const auto& line : m_zoomBoxLines)
        line->removeFromSuperview();
    m_zoomBoxView = nullptr;
    m_zoomBoxLines.clear();
}

// Places and styles the box and its lines from the last stored box. It relies on addZoomBox having
// filled the list of lines whenever the box view exists, as the loop indexes it without a check.
void LChartCanvasOverlay::updateZoomBox()
{
    if (!m_zoomBoxView || !m_canvas)
        return;
    const Ref<LChartBoxGestureStyle>& style
        = m_chart && m_chart->theme() ? m_chart->theme()->boxGestureStyle() : Ref<LChartBoxGestureStyle>();
    // A missing theme, style or colour falls back to black; without a style both widths are 1.
    Ref<UIColor> boxColour = style && style->boxLineColor() ? style->boxLineColor() : UIColor::blackColor();
    Ref<UIColor> lineColour = style && style->trackingLineColor() ? style->trackingLineColor() : UIColor::blackColor();
    CGFloat boxWidth = style ? style->boxLineWidth() : 1;
    CGFloat lineWidth = style ? style->trackingLineWidth() : 1;
    CGRect box = m_lastZoomBox;
    CGRect gl = m_canvas->glView()->frame();
    m_zoomBoxView->setFrame(box);
    m_zoomBoxView->layer()->setBorderColor(boxColour->CGColor());
    m_zoomBoxView->layer()->setBorderWidth(boxWidth);
    // The order is bottom, right, top, left. The lines run across the whole plot area, not just
    // along the box. The bottom and right ones sit one point inside: a box ending at y 150 has its
    // bottom line at 149.
    const CGRect lines[kZoomBoxLines] = {
        CGRectMake(gl.origin.x, CGRectGetMaxY(box) - 1, gl.size.width, lineWidth),
        CGRectMake(CGRectGetMaxX(box) - 1, gl.origin.y, lineWidth, gl.size.height),
        CGRectMake(gl.origin.x, box.origin.y, gl.size.width, lineWidth),
        CGRectMake(box.origin.x, gl.origin.y, lineWidth, gl.size.height),
    };
    for (int32_t i = 0; i < kZoomBoxLines; ++i) {
        m_zoomBoxLines[i]->setFrame(lines[i]);
        m_zoomBoxLines[i]->setBackgroundColor(lineColour);
        m_zoomBoxLines[i]->setHidden(false);
    }
    m_zoomBoxView->setHidden(false);
}

void LChartCanvasOverlay::handleDoubleTapGesture(UITapGestureRecognizer& recogniser)
{
    if (!m_chart)
        return;
    auto protectedThis = shared_from_this();
    cancelMomentumGestures();
    CGPoint point = recogniser.locationInView(std::static_pointer_cast<UIView>(shared_from_this()));
    bool resets = m_chart->gestureDoubleTapResetsZoom();
    bool changed = false;
    for (LChartAxis* axis : allAxes()) {
        // In reset mode an axis takes part if it can be zoomed or panned, since panning alone also
        // moves it off its range. Zooming in further down asks for gesture zooming only.
        if ((axis->enableGestureZooming() || axis->enableGesturePanning()) && resets) {
            changed = axis->resetZoomLevelWithAnimation(m_chart->animateZoomGesture()) || changed;
        } else if (axis->enableGestureZooming() && !resets) {
            double value = axis->mapDataValueForPixelValue(axis->isXAxis() ? point.x : point.y);
            const Ref<LChartRange>& range = axis->axisRangeInternal();
            // A quarter of the range goes on each side of the tapped value, so the new range is
            // half as long. With 0 to 100 showing and a tap at 30, half is 25 and the axis goes to
            // 5 to 55.
            double half = (range->max() - range->min()) * 0.5 * 0.5;
            changed = axis->setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
                          Value(value - half), Value(value + half), m_chart->animateZoomGesture(), false)
                || changed;
        }
    }
    // If no axis changed, for instance because none allows gestures, there is no layout and the
    // delegate hears nothing.
    if (!changed)
        return;
    m_chart->setNeedsLayoutIfHaveAxesAndData();
    positionCrosshairIfVisible();
    if (LChartDelegate* delegate = m_chart->chartDelegate()) {
        if (resets)
            delegate->sChartDidResetZoom(*m_chart);
        else
            delegate->sChartDidFinishZooming(*m_chart);
    }
}

bool LChartCanvasOverlay::crosshairIsVisible() const
{
    return m_chart && m_chart->crosshair() && !m_chart->crosshair()->isHidden();
}

// Returns true if the crosshair claims the gesture, which needs a tracking crosshair and no pinch
// so far. One finger then moves it, while more fingers are claimed without moving it. Otherwise
// the crosshair is told of the pan and may be removed. The chart and its crosshair must exist, as
// they are dereferenced unchecked.
bool LChartCanvasOverlay::crosshairFollowsPan(LChartPinchPanGestureRecogniser& recogniser)
{
    LChartCrosshair& crosshair = *m_chart->crosshair();
    if (crosshair.crosshairShouldKeepTracking() && !recogniser.hasPinched()) {
        if (recogniser.numberOfTouches() == 1)
            positionCrosshairFromGestureGestureJustStarted(recogniser, false);
        return true;
    }
    crosshair.crosshairChartGotPinchAndPan();
    if (m_chart->gesturePanCancelsCrosshairDeprecated())
        crosshair.removeCrosshair();
    return false;
}

// Constraint 1 looks only at series that can be selected, 0 at those with a crosshair, and another
// value at the whole list. The result has no series when nothing qualifies, so callers test that
// first.
LChartSeriesDistanceInfo LChartCanvasOverlay::closestSeriesToPixelPointSeriesConstraints(
    CGPoint point, int32_t constraint) const
{
    LChartSeriesDistanceInfo closest;
    if (!m_chart)
        return closest;
    for (const auto& series : m_chart->series()) {
        bool allowed = constraint == 1 ? series->selectionMode() != 0
            : constraint == 0          ? series->crosshairEnabled()
                                       : true;
        if (!allowed)
            continue;
        LChartSeriesDistanceInfo info = distanceInfoForSeriesToPixelPointIsOnlySeries(series, point, false);
        // The comparison is strict, so on a tie the earlier series wins. A series without axes
        // keeps the default distance, which is not below the starting one, and so is not chosen.
        if (info.distance < closest.distance)
            closest = info;
    }
    return closest;
}

LChartSeriesDistanceInfo LChartCanvasOverlay::distanceInfoForSeriesToPixelPointIsOnlySeries(
    const Ref<LChartSeries>& series, CGPoint point, bool isOnlySeries) const
{
    LChartSeriesDistanceInfo info;
    if (!m_chart || !series)
        return info;
    // A series no axis holds yet (a chart without axes whose data has no point with a place) has
    // no place on the plot area: a touch finds nothing there.
    auto [x, y] = m_chart->linkedAxesForSeries(series.get());
    if (!x || !y)
        return info;
    // The touch is mapped through the series' own axes, as the same pixel stands for different
    // values on a primary and a secondary axis.
    LChartPoint touch { x->mapDataValueForPixelValue(point.x), y->mapDataValueForPixelValue(point.y) };
    info.series = series;
    series->distanceInfoToPointInChartIsOnlySeries(info, touch, *m_chart, isOnlySeries);
    return info;
}

namespace {

// The series as the axes see it, for the offsets some series add to their pixels.
const LChartAxisSeries* axisSeries(const Ref<LChartSeries>& series)
{
    // Gives null for a null series or one that is not an LChartAxisSeries; pixelPoint hands that
    // null on to the axes.
    return dynamic_cast<const LChartAxisSeries*>(series.get());
}

// Where a point in a series' internal units lies on the plot area, in overlay pixels.
CGPoint pixelPoint(LChartPoint point, LChartAxis* x, LChartAxis* y, const Ref<LChartSeries>& series)
{
    return CGPointMake(x->mapPixelValueForDataValueUsingSeries(point.x, axisSeries(series)),
        y->mapPixelValueForDataValueUsingSeries(point.y, axisSeries(series)));
}

} // namespace

void LChartCanvasOverlay::handleSingleTapGesture(UITapGestureRecognizer& recogniser)
{
    if (!m_chart)
        return;
    auto protectedThis = shared_from_this();
    cancelMomentumGestures();
    CGPoint point = recogniser.locationInView(recogniser.view());
    LChartSeriesDistanceInfo info = closestSeriesToPixelPointSeriesConstraints(point, 1);
    // Comes before the check for a series, so the crosshair also learns of taps that hit nothing.
    m_chart->crosshair()->crosshairChartGotTapAt(point);
    Ref<LChartSeries> series = info.series;
    if (!series)
        return;
    LChartDelegate* delegate = m_chart->chartDelegate();
    // Runs when called, which is after the selection has changed. If the series has no axes it
    // falls back to an empty data point and the place of the tap.
    auto publicPointAndPixel = [&]() {
        auto [x, y] = m_chart->linkedAxesForSeries(series.get());
        if (!x || !y)
            return std::make_pair(LChartDataPoint::init(), recogniser.locationInView(recogniser.view()));
        Ref<LChartDataPoint> external = info.dataPoint
            ? LChartInternalDataPoint::getExternalDatapointFromInternalWithXAxisAndYAxis(*info.dataPoint, x, y)
            : LChartDataPoint::init();
        return std::make_pair(external, pixelPoint(info.resolvedPoint, x, y, series));
    };
    if (series->selectionMode() == 1) {
        // With toggling on, a series flips on its own and several can be selected. Otherwise there
        // is at most one: if A is selected, a tap on B clears A and selects B, and a second tap on
        // B leaves none.
        if (series->toggleSelection()) {
            series->setSelected(!series->selected());
        } else if (series->selected()) {
            series->setSelected(false);
        } else {
            for (const auto& other : m_chart->series()) {
                if (other->selected()) {
                    // The tapped series has its bins invalidated further down; the others that
                    // lose their selection need it here, or they would keep being drawn as
                    // selected.
                    other->invalidateAllBins();
                    other->setSelected(false);
                }
            }
            series->setSelected(true);
        }
        if (delegate) {
            auto [external, pixel] = publicPointAndPixel();
            delegate->sChartToggledSelectionForSeriesNearPointAtPixelCoordinate(*m_chart, *series, external, pixel);
        }
        series->invalidateAllBins();
    } else if (series->selectionMode() == 2 && info.dataPoint) {
        // The same rules for single points, but within the tapped series only: selected points in
        // other series stay selected. Just the bins of points that changed are invalidated, not
        // the whole series.
        const Ref<LChartInternalDataPoint>& chosen = info.dataPoint;
        if (series->togglePointSelection()) {
            chosen->setSelected(!chosen->selected());
        } else if (chosen->selected()) {
            chosen->setSelected(false);
        } else {
            if (LChartDataSeries* data = series->dataSeries()) {
                for (const auto& other : data->dataPoints()) {
                    if (other->selected()) {
                        other->setSelected(false);
                        series->invalidateBinContainingDataPoint(*other);
                    }
                }
            }
            chosen->setSelected(true);
        }
        if (delegate) {
            auto [external, pixel] = publicPointAndPixel();
            delegate->sChartToggledSelectionForPointInSeriesAtPixelCoordinate(*m_chart, external, *series, pixel);
        }
        series->invalidateBinContainingDataPoint(*chosen);
    }
    // The plot area is included because the selection changes how the series themselves are drawn,
    // not just the axes around them.
    if (series->selectionMode() != 0)
        m_chart->redrawChartIncludePlotArea(true);
}

void LChartCanvasOverlay::handleLongPressGesture(UILongPressGestureRecognizer& recogniser)
{
    if (!m_chart)
        return;
    if (recogniser.state() == UIGestureRecognizerStateBegan) {
        m_chart->crosshair()->crosshairChartGotLongPressAt(recogniser.locationInView(recogniser.view()));
        // The start of the press searches for the closest series again. Later moves pass false and
        // stay with the series being tracked, even when another comes closer.
        positionCrosshairFromGestureGestureJustStarted(recogniser, true);
    } else if (recogniser.state() == UIGestureRecognizerStateChanged) {
        positionCrosshairFromGestureGestureJustStarted(recogniser, false);
    }
}

void LChartCanvasOverlay::positionCrosshairFromGestureGestureJustStarted(UIGestureRecognizer& gesture, bool justStarted)
{
    if (!m_chart)
        return;
    CGPoint point = gesture.locationInView(gesture.view());
    Ref<LChartCrosshair> crosshair = m_chart->crosshair();
    // In mode 1 the crosshair floats freely at the finger; in mode 0 it sticks to a series. Other
    // modes ignore the gesture.
    if (crosshair->mode() == 1) {
        if (crosshair->isHidden())
            crosshair->showCrosshair();
        crosshair->moveToFloatingPixelPosition(point);
        return;
    }
    if (crosshair->mode() != 0)
        return;
    LChartSeriesDistanceInfo info = !justStarted && crosshair->trackingSeries()
        ? distanceInfoForSeriesToPixelPointIsOnlySeries(crosshair->trackingSeries(), point, true)
        : closestSeriesToPixelPointSeriesConstraints(point, 0);
    if (!info.series)
        return;
    positionCrosshairAtPositionOnSeriesOnDatapoint(info.resolvedPoint, info.series, info.dataPoint);
}

// Takes a position in the axes' internal units and derives two forms from it: the pixel where the
// crosshair goes and the external values it shows. A given data point supplies the shown values;
// without one they come from the position itself. Without a series the chart's main axes are used.
void LChartCanvasOverlay::positionCrosshairAtPositionOnSeriesOnDatapoint(
    LChartPoint position, const Ref<LChartSeries>& series, const Ref<LChartInternalDataPoint>& point)
{
    if (!m_chart || !m_canvas)
        return;
    CGRect gl = m_canvas->glView()->frame();
    LChartAxis* x = m_chart->xAxis();
    LChartAxis* y = m_chart->yAxis();
    if (series)
        std::tie(x, y) = m_chart->linkedAxesForSeries(series.get());
    if (!x || !y)
        return;
    Ref<LChartDataPoint> external = point
        ? LChartInternalDataPoint::getExternalDatapointFromInternalWithXAxisAndYAxis(*point, x, y)
        : LChartDataPoint::init();
    CGPoint pixel = pixelPoint(position, x, y, series);
    double ex = x->transformValueToExternal(Value(position.x)).doubleValue();
    double ey = y->transformValueToExternal(Value(position.y)).doubleValue();
    if (point) {
        external->setXValue(x->doubleToData(external->xValue().doubleValue()));
        external->setYValue(y->doubleToData(external->yValue().doubleValue()));
    } else {
        external->setXValue(x->doubleToData(ex));
        external->setYValue(y->doubleToData(ey));
    }
    Ref<LChartCrosshair> crosshair = m_chart->crosshair();
    if (crosshair->isHidden())
        crosshair->showCrosshair();
    // The edges count as inside: in a plot area from x 40 with a width of 300, both 40 and 340 are
    // in range.
    bool outside = pixel.x < gl.origin.x || pixel.x - gl.origin.x > gl.size.width || pixel.y < gl.origin.y
        || pixel.y - gl.origin.y > gl.size.height;
    if (outside)
        crosshair->crosshairMovedOutOfRange();
    else
        crosshair->crosshairMovedInsideRange();
    crosshair->moveToPositionAndDisplayDataPointFromSeriesAndSeriesDataPoint(
        LChartPoint { pixel.x, pixel.y }, LChartPoint { ex, ey }, series, external);
    // Outside the plot area the crosshair still gets its new position, so it can return when the
    // axes move back, but the delegate is not told.
    if (outside)
        return;
    if (LChartDelegate* delegate = m_chart->chartDelegate())
        delegate->sChartCrosshairMovedToXValueAndYValue(*m_chart, x->doubleToData(ex), y->doubleToData(ey));
}

void LChartCanvasOverlay::positionCrosshairIfVisible()
{
    if (!m_chart || !crosshairIsVisible())
        return;
    Ref<LChartCrosshair> crosshair = m_chart->crosshair();
    if (!crosshair->crosshairShouldKeepTracking() || !crosshair->trackingSeries())
        return;
    // The tracking point holds the values shown, in the axes' own terms (dates as seconds since
    // 1970); the axes place their internal values.
    const Ref<LChartSeries> series = crosshair->trackingSeries();
    auto [x, y] = m_chart->linkedAxesForSeries(series.get());
    if (!x || !y) {
        // The chart no longer holds the series (its data was replaced): nothing to follow.
        crosshair->removeCrosshair();
        return;
    }
    const LChartPoint shown = crosshair->trackingPoint();
    // The shown values are converted back to internal ones and mapped afresh, so the crosshair
    // stays on its value while the pixel changes. The null data point makes the shown values come
    // from that position.
    positionCrosshairAtPositionOnSeriesOnDatapoint({ x->transformValueToInternal(Value(shown.x)).doubleValue(),
                                                       y->transformValueToInternal(Value(shown.y)).doubleValue() },
        series, nullptr);
}

void LChartCanvasOverlay::crosshairFollowsTheAxes()
{
    if (!m_chart || !crosshairIsVisible())
        return;
    Ref<LChartCrosshair> crosshair = m_chart->crosshair();
    const Ref<LChartSeries> series = crosshair->trackingSeries();
    if (!crosshair->crosshairShouldKeepTracking() || !series)
        return;
    auto [x, y] = m_chart->linkedAxesForSeries(series.get());
    if (!x || !y) {
        crosshair->removeCrosshair();
        return;
    }
    const LChartPoint shown = crosshair->trackingPoint();
    CGPoint pixel = pixelPoint({ x->transformValueToInternal(Value(shown.x)).doubleValue(),
                                   y->transformValueToInternal(Value(shown.y)).doubleValue() },
        x, y, series);
    // Most frames leave it where it is, its values labelled as they were: no redraw and no
    // delegate call for those. Axes whose ticks changed may label the same values otherwise.
    if (!CGPointEqualToPoint(pixel, crosshair->crosshairCentre())
        || m_chart->stringForXAndYUsingSeries(shown.x, shown.y, series.get()) != crosshair->valuesText())
        positionCrosshairIfVisible();
}

void LChartCanvasOverlay::plotAreaDidChange()
{
    if (!m_chart || !crosshairIsVisible())
        return;
    Ref<LChartCrosshair> crosshair = m_chart->crosshair();
    // A crosshair on a series can be placed again from its data values. A floating one has only a
    // pixel, which means nothing in the new plot area, so it is removed.
    if (crosshair->trackingSeries())
        positionCrosshairIfVisible();
    else
        crosshair->removeCrosshair();
}

CGPoint LChartCanvasOverlay::donutCentre() const
{
    CGRect b = bounds();
    // Rounds down to a whole point and adds a half, so the centre lies in the middle of a point:
    // bounds of 301 by 200 at the origin give (150.5, 100.5).
    return CGPointMake(
        std::floor((b.origin.x + b.size.width) * 0.5) + 0.5, std::floor((b.origin.y + b.size.height) * 0.5) + 0.5);
}

LChartDonutSeries* LChartCanvasOverlay::seriesFromRadialPoint(CGPoint point) const
{
    if (!m_chart)
        return nullptr;
    CGPoint centre = donutCentre();
    double distance = std::hypot(point.x - centre.x, point.y - centre.y);
    for (const auto& series : m_chart->series()) {
        auto* donut = dynamic_cast<LChartDonutSeries*>(series.get());
        if (!donut)
            continue;
        float normal = donut->style() ? donut->style()->protrusion() : 0;
        float selected = donut->selectedStyle() ? donut->selectedStyle()->protrusion() : 0;
        // The inner edge is excluded and the outer one included, widened by the larger protrusion
        // so that a slice pushed outwards can still be hit. With radii 40 and 80 and protrusions 0
        // and 10, distances above 40 and up to 90 hit. If rings overlap, the first series in the
        // chart's order wins.
        if (donut->innerRadius() < distance && distance <= donut->outerRadius() + std::max(normal, selected))
            return donut;
    }
    return nullptr;
}

// Leaves both outputs untouched when no ring or slice is hit, so the caller has to set them to
// null and -1 beforehand.
void LChartCanvasOverlay::radialPointToSliceSliceIndex(
    CGPoint point, Ref<LChartInternalDataPoint>& slice, int32_t& index) const
{
    LChartDonutSeries* series = seriesFromRadialPoint(point);
    if (!series || !series->dataSeries())
        return;
    CGPoint centre = donutCentre();
    // Angles start at the top and grow anticlockwise on the screen: top 0, left a quarter turn,
    // bottom a half, right three quarters. The wrap brings the result into the same range as the
    // slice angles below.
    float angle
        = LChartAngler::wrap2PI(static_cast<float>(std::atan2(point.y - centre.y, -(point.x - centre.x)) + M_PI / 2));
    const auto& points = series->dataSeries()->dataPoints();
    for (size_t i = 0; i < points.size(); ++i) {
        // Within a donut, a point's two coordinates hold the start and end angle of its slice
        // before rotation. Wrapping can put the end before the start: a slice from 6.0 to 0.5
        // contains 6.2 and 0.2 but not 3.
        float start = LChartAngler::wrap2PI(series->rotation() + static_cast<float>(points[i]->xCoord()));
        float end = LChartAngler::wrap2PI(series->rotation() + static_cast<float>(points[i]->yCoord()));
        // A slice across the top (angle 0) starts after it ends.
        bool inside = start > end ? angle > start || angle < end : start < angle && angle < end;
        if (inside) {
            slice = points[i];
            index = static_cast<int32_t>(i);
            return;
        }
    }
}
