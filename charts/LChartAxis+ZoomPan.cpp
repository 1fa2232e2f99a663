// Zoom, pan and momentum of LChartAxis.

#include "charts/LChartAxis.h"

#include "charts/LChartRange.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns zoom and pan requests into new minimum and maximum values for the internal range, and
// keeps both going with momentum after a gesture. A momentum start method checks its input,
// cancels what is running, sets up the state and takes the first step; each step then schedules
// its successor until the motion dies out. The momentum flags and the pending delayed calls belong
// together, so stopping has to clear both.
constexpr double kZoomStopDistance = 0.0010000000474974513;
constexpr double kZoomFrame = 0.033330000936985016;
// Panning is simulated in fixed slices of this many seconds, so the decay does not depend on how
// often frames arrive.
constexpr double kPanStep = 0.004999999888241291;

// The value pulled into [low, high]; NaN keeps `current`, since it has no side to be pulled to.
double clampTo(double value, double low, double high, double current)
{
    if (std::isnan(value))
        return current;
    return std::clamp(value, low, high);
}

} // namespace

bool LChartAxis::setZoomFromPositionWithAnimationAndBounceLimits(
    double zoom, const double* position, bool animate, bool bounceLimits)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(zoom > 0) || !std::isfinite(zoom)) {
        LatticeChartLog::logMessageFromSource("Zoom must be greater than 0 and a real number", this);
        return false;
    }
    double min = m_axisRangeInternal ? m_axisRangeInternal->min() : 0;
    double span = m_axisRangeInternal ? m_axisRangeInternal->max() - min : 0;
    double c = position ? *position : min + span * 0.5;
    // f is how far along the visible range the position lies, and keeping it fixed holds that
    // value still on screen. With 0 to 10 visible, a default span of 20, zoom 4 and position 2.5,
    // f is 0.25 and s is 5, giving 1.25 to 6.25. Zoom is relative to the default span, not the
    // visible one.
    double f = (c - min) / span;
    double defaultSpan = m_defaultRangeInternal ? m_defaultRangeInternal->max() - m_defaultRangeInternal->min() : 0;
    double s = defaultSpan / zoom;
    return setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
        Value(c - f * s), Value(c + s * (1 - f)), animate, bounceLimits);
}

bool LChartAxis::setZoomLevel(int32_t level)
{
    bool animate = m_chart ? m_chart->animateZoomGesture() : true;
    switch (level) {
    case 0:
        return resetZoomLevel();
    case 1:
        return setZoomWithAnimation(m_zoom * 2, animate);
    case 2:
        return setZoomWithAnimation(m_zoom * 0.5, animate);
    default:
        LatticeChartLog::logMessageFromSource(
            NSString::stringWithFormat("Ignoring zoom level %d: it must be 0, 1 or 2", level), this);
        if (m_chart)
            m_chart->setNeedsLayoutIfHaveAxesAndData();
        return false;
    }
}

bool LChartAxis::resetZoomLevelWithAnimation(bool animate)
{
    // Cancelling comes first, or a pending momentum step could move the range again after the
    // reset.
    cancelGestures();
    m_zoom = m_initialZoom;
    if (!m_defaultRangeInternal)
        return false;
    return setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
        m_defaultRangeInternal->minimum(), m_defaultRangeInternal->maximum(), animate, true);
}

bool LChartAxis::resetZoomLevel()
{
    bool result = resetZoomLevelWithAnimation(m_chart ? m_chart->animateZoomGesture() : true);
    if (m_chart)
        m_chart->setNeedsLayoutIfHaveAxesAndData();
    return result;
}

void LChartAxis::zoomToPointWithRangeWithAnimationUsingBounceLimits(
    double centre, double span, bool animate, bool bounceLimits)
{
    setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
        Value(centre - span / 2), Value(centre + span / 2), animate, bounceLimits);
}

// Both ends move by the same distance, so the requested span is unchanged. The result is false for
// a zero distance or when there is no range yet.
bool LChartAxis::panByValueWithAnimationWithBounceLimitsAndRedraw(
    double distance, bool animate, bool bounceLimits, bool redraw)
{
    if (distance == 0 || !m_axisRangeInternal)
        return false;
    bool changed = setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
        Value(m_axisRangeInternal->min() + distance), Value(m_axisRangeInternal->max() + distance), animate,
        bounceLimits);
    if (changed && redraw && m_chart)
        m_chart->redrawChartIncludePlotArea(false);
    return changed;
}

bool LChartAxis::panToWithAnimation(int32_t target, bool animate)
{
    if (!m_axisRangeInternal)
        return false;
    const Ref<LChartRange>& data = dataRangeInternal();
    // With data 0 to 100 and 20 to 40 visible, distance is -20 and slack is 80. Target 1 therefore
    // shows 80 to 100, target 2 the middle at 40 to 60, and other targets the start at 0 to 20.
    double distance = data->min() - m_axisRangeInternal->min();
    double slack = (data->max() - data->min()) - (m_axisRangeInternal->max() - m_axisRangeInternal->min());
    if (target == 1)
        distance += slack;
    else if (target == 2)
        distance += slack / 2;
    return panByValueWithAnimationWithBounceLimitsAndRedraw(distance, animate, false, false);
}

bool LChartAxis::zoomWithMomentumFromPosition(double factor, double position)
{
    if (!m_enableMomentumZooming || beyondAxisLimitsOnBothSides())
        return false;
    if (!(factor > 0) || !std::isfinite(factor) || !std::isfinite(position)) {
        LatticeChartLog::logMessageFromSource(
            "Momentum zoom needs a factor greater than 0 and a position that are real numbers", this);
        return false;
    }
    // Runs after the checks, so bad input leaves a running gesture alone, and before the flag is
    // set, since cancelGestures clears it.
    cancelGestures();
    m_isMomentumZooming = true;
    m_zoomMomentumCentre = position;
    m_zoomMomentumCurrent = factor;
    m_lastMomentumZoomFrame = now();
    return zoomWithMomentum();
}

bool LChartAxis::zoomWithMomentum()
{
    double t = now();
    double dt = t - m_lastMomentumZoomFrame;
    m_lastMomentumZoomFrame = t;
    double k = m_zoomMomentumCurrent;
    bool changed = false;
    if (std::fabs(k - 1) > kZoomStopDistance) {
        // Only the part of the factor above or below 1 decays, by elapsed time rather than by step
        // count. With a momentum factor of 0.5, 1.2 becomes 1.1 after one kZoomFrame. The
        // undecayed k is used for this step.
        m_zoomMomentumCurrent = (k - 1) * std::pow(m_zoomMomentumFactor, dt / kZoomFrame) + 1;
        if (k * m_zoom != 1) {
            double centre = m_zoomMomentumCentre;
            changed = setZoomFromPosition(k * m_zoom, &centre);
        }
    }
    // A cleared flag means the momentum was stopped, so no redraw, chart notification or further
    // step follows.
    if (!m_isMomentumZooming)
        return changed;
    if (m_chart)
        m_chart->redrawChartIncludePlotArea(false);
    if (changed) {
        if (m_chart)
            m_chart->axisIsZooming(*this);
        // At most a step per frame, as for panning below.
        performSelectorAfterDelay(
            shared_from_this(), "zoomWithMomentum",
            [weak = weak_from_this()] {
                // The weak pointer lets a step that fires after the axis is gone do nothing.
                if (auto self = std::static_pointer_cast<LChartAxis>(weak.lock()))
                    self->zoomWithMomentum();
            },
            std::max(m_zoomMomentumDelay, kFrameInterval));
    } else {
        // Reached when the factor is close enough to 1 or the range no longer changes, for
        // instance at a limit.
        m_isMomentumZooming = false;
        if (m_chart)
            m_chart->axisFinishedMomentumZooming(*this);
    }
    return changed;
}

bool LChartAxis::panWithMomentumStartingAt(double velocity)
{
    if (!m_enableMomentumPanning)
        return false;
    if (!std::isfinite(velocity)) {
        LatticeChartLog::logMessageFromSource("Momentum pan needs a velocity that is a real number", this);
        return false;
    }
    cancelGestures();
    m_isMomentumPanning = true;
    m_panMomentumCurrent = velocity * 1.25;
    m_panMomentumLimit = std::fabs(velocity * 0.012);
    m_numMomentumPanFrames = 0;
    m_momentumPanFrameAccum = 0;
    // Backdating the last frame gives the first step about 0.02 seconds, or four slices, to cover.
    // With no elapsed time its distance would come out as 0, which ends the momentum at once.
    m_lastMomentumPanFrame = now() - 0.02;
    return panWithMomentum();
}

bool LChartAxis::panWithMomentum()
{
    double t = now();
    double dt = t - m_lastMomentumPanFrame;
    m_lastMomentumPanFrame = t;
    // The weights run 1, 1/2, 1/3 and then stay at 1/4, because the count is capped at 3. The
    // first frames are averaged evenly and later ones smoothed, so a single late frame does not
    // make the pan jump.
    double w = 1.0 / (m_numMomentumPanFrames + 1);
    m_momentumPanFrameAccum = dt * w + (1 - w) * m_momentumPanFrameAccum;
    m_numMomentumPanFrames = std::min(m_numMomentumPanFrames + 1, 3);

    // Caps the catch-up after a long pause at one second of motion.
    double remaining = std::min(m_momentumPanFrameAccum, 1.0);
    double distance = 0;
    if (remaining >= 0) {
        double previousDistance = 0;
        double previousVelocity = m_panMomentumCurrent;
        while (m_isMomentumPanning) {
            previousDistance = distance;
            previousVelocity = m_panMomentumCurrent;
            // Below the limit the velocity adds no more distance. Once a whole step adds none,
            // distance is 0 and the momentum finishes below.
            if (std::fabs(m_panMomentumCurrent) > m_panMomentumLimit) {
                distance += m_panMomentumCurrent * kPanStep;
                m_panMomentumCurrent *= m_panMomentumFactor;
            }
            remaining -= kPanStep;
            if (!(remaining >= 0))
                break;
        }
        // The last slice usually overshoots the time left, so q is the fraction of it that counts.
        // For 0.012 seconds, three slices leave -0.003 and q is 0.4, which makes 2.4 slices.
        // Distance and velocity are both blended this way.
        double q = remaining / kPanStep + 1;
        distance = q * distance + (1 - q) * previousDistance;
        m_panMomentumCurrent = q * m_panMomentumCurrent + (1 - q) * previousVelocity;
    }
    if (distance == 0) {
        m_isMomentumPanning = false;
        if (m_chart)
            m_chart->axisFinishedMomentumPanning(*this);
        m_lastMomentumPanFrame = 0;
    } else {
        panByValue(distance);
        if (m_chart) {
            m_chart->setNeedsLayoutIfHaveAxesAndData();
            m_chart->axisIsPanning(*this);
        }
    }
    // The next step waits at least for the next frame: each step draws the chart, and steps any
    // closer than that would redraw without showing anything new. With no time passed between
    // them the decay would not advance either, so a momentum on a clock that stands still would
    // run until the range gives out.
    if (m_isMomentumPanning) {
        // The flag is tested after the chart calls above, so a pan stopped during them schedules
        // nothing more. The selector name must match the one stopMomentumPanning cancels.
        performSelectorAfterDelay(
            shared_from_this(), "panWithMomentum",
            [weak = weak_from_this()] {
                if (auto self = std::static_pointer_cast<LChartAxis>(weak.lock()))
                    self->panWithMomentum();
            },
            std::max(m_panMomentumDelay, kFrameInterval));
    }
    return m_isMomentumPanning;
}

// Stops without telling the chart, whereas cancelGestures reports the finish.
void LChartAxis::stopMomentumZooming()
{
    m_isMomentumZooming = false;
    cancelPreviousPerformRequestsWithTargetSelector(shared_from_this(), "zoomWithMomentum");
}

void LChartAxis::stopMomentumPanning()
{
    m_isMomentumPanning = false;
    cancelPreviousPerformRequestsWithTargetSelector(shared_from_this(), "panWithMomentum");
}

void LChartAxis::cancelGestures()
{
    cancelPreviousPerformRequestsWithTarget(this);
    if (m_isMomentumZooming) {
        // The flag is cleared before the chart is told, so a nested cancelGestures from that call
        // does not report the finish twice.
        m_isMomentumZooming = false;
        if (m_chart)
            m_chart->axisFinishedMomentumZooming(*this);
    }
    if (m_isMomentumPanning) {
        m_isMomentumPanning = false;
        if (m_chart)
            m_chart->axisFinishedMomentumPanning(*this);
    }
    // If a range animation was under way with the axis beyond its limits, it is taken up again
    // after the cancel, unless panning out of both ranges is allowed.
    if (m_animatingRange && !(m_allowPanningOutOfMaxRange && m_allowPanningOutOfDefaultRange) && beyondAxisLimits())
        animateRangeChange();
}

float LChartAxis::momentumModifierForVelocityWithInitialVelocity(float velocity, float initialVelocity)
{
    // Gives 1 at the initial velocity, about 0.17 at half of it and practically 0 at rest. The
    // initial velocity must not be zero.
    float t = std::tan(static_cast<float>(M_PI / 4) * (2.0f - velocity / initialVelocity));
    return 1.0f / (t * t);
}

void LChartAxis::setEnableGesturePanning(bool enable)
{
    m_enableGesturePanning = enable;
    if (m_chart)
        m_chart->axisPanningChanged();
}

void LChartAxis::setZoomMomentumFactor(double factor)
{
    // Staying below 1 makes the momentum die out; a NaN leaves the old factor in place.
    m_zoomMomentumFactor = clampTo(factor, 0.01, 0.9, m_zoomMomentumFactor);
}

void LChartAxis::setPanMomentumFactor(double factor)
{
    m_panMomentumFactor = clampTo(factor, 0.01, 0.9, m_panMomentumFactor);
}

void LChartAxis::setZoomMomentumDelay(double delay)
{
    // Values below kFrameInterval are stored but have no effect on the pace, since
    // zoomWithMomentum waits at least that long.
    m_zoomMomentumDelay = clampTo(delay, 0.0001, 0.1, m_zoomMomentumDelay);
}

void LChartAxis::setPanMomentumDelay(double delay)
{
    m_panMomentumDelay = clampTo(delay, 0.0001, 0.1, m_panMomentumDelay);
}
