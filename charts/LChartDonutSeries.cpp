/*
 * Lays the data points out as slices of a ring and keeps the ring's rotation and each slice's way
 * out of it. Drawing and updating both start with prepareFrame, then walk the slices from
 * m_rotation, each starting where the last one ended. That walk stores each slice's angles,
 * without the rotation, in its data point; hit testing, label placement and turning a slice to an
 * angle read them there, so they need a frame to have been laid first. Between frames,
 * rotateWithStep advances a spin or a programmatic turn, and moveInOutWithStep moves slices
 * towards their selected or unselected place. Selecting a slice makes the selection animation
 * active and, once a selected position has been set, turns the ring as well.
 */
#include "charts/LChartDonutSeries.h"

#include "charts/LChartAngler.h"
#include "charts/LChartAnimationCurve.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDonutSeriesStyle.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartMultiYDataPoint.h"
#include "charts/LChartTheme.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UILabel.h"

#include <cmath>
#include <map>

VX_REGISTER_CLASS(LChartDonutSeries);

LChartDonutSeries::LChartDonutSeries(Passkey key)
    : LChartSeries(key)
{
}

Ref<LChartDonutSeries> LChartDonutSeries::init(std::shared_ptr<LChartErrorHandler> errorHandler)
{
    auto series = make<LChartDonutSeries>();
    series->initDonutSeries(std::move(errorHandler));
    return series;
}

void LChartDonutSeries::initDonutSeries(std::shared_ptr<LChartErrorHandler> errorHandler)
{
    initSeries(std::move(errorHandler));
    setBaseStyle(LChartDonutSeriesStyle::init());
    setBaseSelectedStyle(LChartDonutSeriesStyle::init());
    // Rings grow in and out of view.
    setEntryAnimation(LChartAnimation::growAnimation());
    setExitAnimation(LChartAnimation::growAnimation());
    // Needs the entry animation set above, as the active animation is passed as a bare pointer to
    // it.
    setActiveAnimation(entryAnimation().get());
    m_selectionAnimation = LChartAnimation::radialSelection();
    m_selectionAnimation->setSeries(this);
    // A new donut does not turn its selected slices.
    setSelectedPosition(Value(0.0));
    // The setter above raises this flag, so it has to be lowered afterwards. Until a caller sets a
    // position, selecting a slice leaves the rotation alone.
    m_selectedPositionSet = false;
    m_labelFormatString = "%.2f";
}

LChartDonutSeries::~LChartDonutSeries()
{
    // The labels may sit in a superview that outlives the series.
    removeLabels();
}

Ref<LChartDonutSeriesStyle> LChartDonutSeries::style() const
{
    // The cast is unchecked: the base style has to be a donut style, as initDonutSeries makes it.
    return std::static_pointer_cast<LChartDonutSeriesStyle>(baseStyle());
}

Ref<LChartDonutSeriesStyle> LChartDonutSeries::selectedStyle() const
{
    return std::static_pointer_cast<LChartDonutSeriesStyle>(baseSelectedStyle());
}

Ref<LChartSeriesStyle> LChartDonutSeries::themeStyle(const LChartTheme& theme, int32_t index, bool selected) const
{
    return theme.donutSeriesStyleForSeriesAtIndex(index, selected);
}

void LChartDonutSeries::setInnerRadius(float radius)
{
    m_innerRadius = radius;
    m_innerRadiusSet = true;
}

void LChartDonutSeries::setOuterRadius(float radius)
{
    m_outerRadius = radius;
    m_outerRadiusSet = true;
}

void LChartDonutSeries::setRotation(float rotation)
{
    // A refused angle leaves the rotation as it was; NaN here would spread to every slice's
    // angles.
    if (!std::isfinite(rotation)) {
        errorHandler()->handleErrorWithMessageFromSource("rotation must be a finite angle", this);
        return;
    }
    m_rotation = LChartAngler::wrap2PI(rotation);
}

void LChartDonutSeries::resetSelectedStatus()
{
    const auto& points = dataSeries()->dataPoints();
    // Puts the slices straight at their final place, 1 for fully out and 0 for home, with no
    // movement between.
    m_selectedStatus.assign(points.size(), 0);
    for (size_t i = 0; i < points.size(); ++i)
        m_selectedStatus[i] = points[i]->selected() ? 1 : 0;
}

void LChartDonutSeries::setSelectedStatusAtIndex(size_t index, float status)
{
    // Slices between the old end and this index start at 0, not selected.
    if (index >= m_selectedStatus.size())
        m_selectedStatus.resize(index + 1, 0);
    m_selectedStatus[index] = status;
}

double LChartDonutSeries::sliceValue(size_t index) const
{
    double value = dataSeries()->dataPoints()[index]->yValue().doubleValue();
    // Negative, infinite and NaN values count as 0: the slice keeps its index but gets no sweep.
    return std::isfinite(value) ? std::max(0.0, value) : 0.0;
}

float LChartDonutSeries::sliceEndAngle(size_t index, float start, double total)
{
    auto& point = *dataSeries()->dataPoints()[index];
    // The share is taken of values scaled by the largest one (prepareFrame), so values near the
    // largest double neither overflow the total nor make an infinite angle.
    double sweep = sliceValue(index) / m_largestSliceValue / total * 6.283185307179586;
    float end;
    // The lower angle goes to the x coordinate and the upper to the y coordinate in both
    // directions. Both are stored without the rotation, so they stay true while the ring turns.
    // For values 1 and 3 the largest is 3 and the total 4/3, so the first slice sweeps (1/3) /
    // (4/3), a quarter turn, and gets 0 and 1.571 in direction 0.
    if (m_drawDirection == 0) {
        end = static_cast<float>(start + sweep);
        point.setXCoord(start - m_rotation);
        point.setYCoord(end - m_rotation);
    } else {
        end = static_cast<float>(start - sweep);
        point.setYCoord(start - m_rotation);
        point.setXCoord(end - m_rotation);
    }
    return end;
}

float LChartDonutSeries::datapointProtrusion(size_t index) const
{
    float p0 = style() ? style()->protrusion() : 0;
    float p1 = selectedStyle() ? selectedStyle()->protrusion() : 0;
    // A slice without a status yet counts as not selected. The status is the time fed to the
    // curve: with protrusions 0 and 10, a curve value of 0.5 gives 5.
    float status = index < m_selectedStatus.size() ? m_selectedStatus[index] : 0;
    float curve = m_selectionAnimation && m_selectionAnimation->radiusCurve()
        ? m_selectionAnimation->radiusCurve()->valueAtTime(status)
        : status;
    return p0 + curve * (p1 - p0);
}

Ref<LChartDonutSeriesStyle> LChartDonutSeries::styleOfSlice(size_t index) const
{
    const auto& points = dataSeries()->dataPoints();
    bool sliceSelected = index < points.size() && points[index]->selected();
    // Without a selected style a selected slice keeps the normal one.
    return sliceSelected && selectedStyle() ? selectedStyle() : style();
}

double LChartDonutSeries::prepareFrame()
{
    // The style's initial rotation is taken once, at the first frame; after that m_rotation
    // belongs to spins, turns and setRotation.
    if (m_firstRender) {
        m_rotation = style() ? style()->initialRotation().floatValue() : 0;
        m_firstRender = false;
    }
    // The total of the slices' values, each divided by the largest: at most the number of
    // slices, whatever the values.
    const auto& points = dataSeries()->dataPoints();
    m_largestSliceValue = 0;
    for (size_t i = 0; i < points.size(); ++i)
        m_largestSliceValue = std::max(m_largestSliceValue, sliceValue(i));
    // With no slice above 0 the division below would be 0 / 0. The callers take a total of 0 as
    // nothing to draw.
    if (!(m_largestSliceValue > 0))
        return 0;
    double total = 0;
    for (size_t i = 0; i < points.size(); ++i)
        total += sliceValue(i) / m_largestSliceValue;
    return total;
}

void LChartDonutSeries::drawWithDrawer(LChartDrawer& drawer)
{
    if (auto* animation = activeAnimation())
        animation->setSeries(this);
    CGRect frame = drawer.frame();
    // Set before the early return below, so getSliceCenter has a centre even when no slice is
    // drawn. It lands on a half: a frame from 0 that is 320 wide gives 160.5.
    m_donutCenter = CGPointMake(std::floor((frame.origin.x + frame.size.width) * 0.5) + 0.5,
        std::floor((frame.origin.y + frame.size.height) * 0.5) + 0.5);
    double total = prepareFrame();
    const auto& points = dataSeries()->dataPoints();
    // Without a total every angle would be NaN: nothing is drawn.
    if (points.empty() || !(total > 0))
        return;
    const auto clear = UIColor::clearColor();
    float start = m_rotation;
    for (size_t i = 0; i < points.size(); ++i) {
        // Reported only: the slice is still handed to the drawer, with no sweep, so the indexes of
        // the others hold.
        if (points[i]->yValue().doubleValue() < 0)
            errorHandler()->handleErrorWithMessageFromSource("Datapoint.yValue must be positive.", this);
        auto sliceStyle = styleOfSlice(i);
        float end = sliceEndAngle(i, start, total);
        auto index = static_cast<int32_t>(i);
        // A fill or crust that is switched off, or has no colour, is drawn clear rather than left
        // out.
        auto fill = sliceStyle->showFlavour() ? sliceStyle->flavourColorAtIndex(index) : clear;
        auto line = sliceStyle->showCrust() ? sliceStyle->crustColorAtIndex(index) : clear;
        drawer.drawRadialSlice(index, this, start, end, m_donutCenter, m_innerRadius, m_outerRadius,
            datapointProtrusion(i), (fill ? fill : clear).get(), (line ? line : clear).get(),
            sliceStyle->crustThickness().floatValue() * resolutionScale(), sliceStyle->chartEffect());
        start = end;
    }
}

void LChartDonutSeries::updateWithDrawer(LChartDrawer& drawer)
{
    // Sends positions and line widths only, not colours or radii. The slices' angles are worked
    // out anew, so changed values and a turned ring show up.
    double total = prepareFrame();
    const auto& points = dataSeries()->dataPoints();
    if (points.empty() || !(total > 0))
        return;
    const float scale = resolutionScale();
    // A pie (any subclass of the donut) draws its outer arc at half width, whatever its radii.
    const bool pie = !isMemberOfClass(LChartDonutSeries::classObject());
    float start = m_rotation;
    for (size_t i = 0; i < points.size(); ++i) {
        float width = styleOfSlice(i)->crustThickness().floatValue() * scale;
        float end = sliceEndAngle(i, start, total);
        // The direction in which the slice is displaced: its middle, a quarter turn on. A slice
        // from 0 to 1.571 gives 0.785 + 1.571 = 2.356.
        float angle = static_cast<float>(start + (end - start) * 0.5f) + static_cast<float>(M_PI / 2);
        float displacement = scale * datapointProtrusion(i);
        // Each slice takes three numbers in a row in the drawer: slice 2 has 6, 7 and 8.
        auto slice = static_cast<int32_t>(3 * i);
        // Fill and effect, the arcs, the edges.
        drawer.updateRadialSeries(this, slice, displacement, angle, width);
        drawer.updateRadialSeries(this, slice + 1, displacement, angle, pie ? width / 2 : width);
        drawer.updateRadialSeries(this, slice + 2, displacement, angle, width / 2);
        start = end;
    }
}

void LChartDonutSeries::supplementStylesFromStyles(
    const Ref<LChartSeriesStyle>& normal, const Ref<LChartSeriesStyle>& selected)
{
    supplementStylesOfClass<LChartDonutSeriesStyle>(normal, selected);
}

// Spinning, programmatic rotation and selection.

namespace {

constexpr double kTwoPi = 6.283185307179586;

} // namespace

bool LChartDonutSeries::isEnteringOrLeaving() const
{
    auto* active = activeAnimation();
    if (!animationEnabled() || !active || (active != entryAnimation().get() && active != exitAnimation().get()))
        return false;
    // An entry or exit animation stays active after it has run out, so being active is not enough:
    // it must have time left.
    return active->timeElapsed().doubleValue() < active->duration().doubleValue();
}

void LChartDonutSeries::setRotationFriction(float friction)
{
    // Written as a negation so that NaN is refused too.
    if (!(friction > 0)) {
        errorHandler()->handleErrorWithMessageFromSource("rotationFriction must be greater than zero", this);
        return;
    }
    // A frame keeps 1 - friction of the spin: from 2 on that is the whole spin or more, turned
    // back and forth for good. The most a frame can take is the whole spin.
    if (friction >= 2) {
        errorHandler()->handleErrorWithMessageFromSource(
            "rotationFriction of 2 or more never lets a spin slow down: 1 is used", this);
        friction = 1;
    }
    m_rotationFriction = friction;
}

void LChartDonutSeries::setVelocity(float velocity)
{
    // A spin without a speed would turn the ring to no angle and never slow down.
    if (!std::isfinite(velocity)) {
        errorHandler()->handleErrorWithMessageFromSource("A spin's speed must be finite", this);
        return;
    }
    m_rotationVelocity = velocity;
}

void LChartDonutSeries::setSelectedPosition(const Value& angle)
{
    // A nil or null angle is ignored, so a position once set cannot be taken back through here.
    if (angle.isNilOrNull())
        return;
    m_selectedPosition = angle;
    m_selectedPositionSet = true;
}

void LChartDonutSeries::setAnimationDuration(float duration)
{
    m_animationDuration = duration;
    m_selectionAnimation->setDuration(Value(static_cast<double>(duration)));
}

void LChartDonutSeries::setAnimationCurveType(int32_t type)
{
    m_animationCurveType = type;
    m_selectionAnimation->animationWithCurve(type);
}

void LChartDonutSeries::sendDidEndDeceleratingCallback()
{
    if (m_canvas)
        m_canvas->radialSeriesDidEndDecelerating(*this);
}

bool LChartDonutSeries::rotateWithStep(double seconds)
{
    if (m_rotationVelocity != 0) {
        // The speed is in radians per second. At speed 2 and friction 0.1, a frame of 0.1 s turns
        // the ring by 0.2 and leaves a speed of 1.8.
        m_rotation
            = LChartAngler::wrap2PI(static_cast<float>(static_cast<double>(m_rotation) + m_rotationVelocity * seconds));
        // Friction is taken once per frame, whatever the frame's length.
        setVelocity(m_rotationVelocity * (1 - m_rotationFriction));
        // Friction alone never brings the speed to exactly 0, so a slow spin is cut off here: from
        // 2, with friction 0.1, after 22 frames. The resting angle is kept as the one a turn is
        // measured from.
        if (std::fabs(m_rotationVelocity) < 0.2f) {
            setVelocity(0);
            m_selectionStartAngle = m_rotation;
            sendDidEndDeceleratingCallback();
        }
        return true;
    }
    auto* pan = m_programmaticPanUserAnimation.get();
    // Reached only when the ring is not spinning: a spin goes before a programmatic turn. A turn
    // whose animation is no longer the active one stops where it is.
    if (pan && activeAnimation() == pan && pan->timeElapsed().doubleValue() < pan->duration().doubleValue()) {
        m_rotation = LChartAngler::wrap2PI(m_selectionStartAngle + m_selectionSpan * pan->currentAngleScaleValue());
        return true;
    }
    return false;
}

bool LChartDonutSeries::moveInOutWithStep(double seconds)
{
    auto* active = activeAnimation();
    // Slices stay put while the entry or exit animation is the active one, even when its time is
    // up. Selecting a slice makes another animation active, which frees them.
    if (animationEnabled() && active && (active == entryAnimation().get() || active == exitAnimation().get()))
        return false;
    const auto& points = dataSeries()->dataPoints();
    if (points.empty())
        return false;
    // When the number of points has changed, the old statuses may belong to other slices, so all
    // jump to their final places.
    if (m_selectedStatus.size() != points.size())
        resetSelectedStatus();
    double duration = (active ? active : m_selectionAnimation.get())->duration().doubleValue();
    // With no duration a slice moves all the way at once.
    double step = duration > 0 ? seconds / duration : 1;
    bool moved = false;
    for (size_t i = 0; i < points.size(); ++i) {
        float status = m_selectedStatus[i];
        float next = status;
        if (points[i]->selected() && status < 1)
            next = static_cast<float>(std::min(1.0, status + step));
        else if (!points[i]->selected() && status > 0)
            // Slices move back three times as fast as they come out.
            next = static_cast<float>(std::max(0.0, status - 3 * step));
        if (next != status) {
            m_selectedStatus[i] = next;
            moved = true;
        }
        // A slice still on its way asks for another frame even when this frame's step was 0
        // (the first frame after a selection restarts the frame clock), or it would never move.
        if (points[i]->selected() ? next < 1 : next > 0)
            moved = true;
    }
    return moved;
}

void LChartDonutSeries::rotateSliceAtIndexToAngleWithAnimation(
    int32_t index, double angle, const Ref<LChartAnimation>& animation)
{
    const auto& points = dataSeries()->dataPoints();
    if (!std::isfinite(angle)) {
        errorHandler()->handleErrorWithMessageFromSource("A slice can only be rotated to a finite angle", this);
        return;
    }
    if (hidden() || index < 0 || static_cast<size_t>(index) >= points.size())
        return;
    // The member owns the animation, since the active one is set through a bare pointer. Without
    // one from the caller a default is used.
    m_programmaticPanUserAnimation = animation ? animation : LChartAnimation::init();
    setActiveAnimation(m_programmaticPanUserAnimation.get());
    // A running spin would go before the turn in rotateWithStep, so it is stopped first, and the
    // canvas is told.
    if (m_rotationVelocity != 0) {
        setVelocity(0);
        sendDidEndDeceleratingCallback();
    }
    const auto& point = *points[index];
    float a0 = LChartAngler::wrap2PI(static_cast<float>(m_rotation + point.xCoord()));
    float a1 = LChartAngler::wrap2PI(static_cast<float>(m_rotation + point.yCoord()));
    // The slice lies across angle 0. From 6.0 to 0.5 the start becomes -0.283, which puts the
    // middle at 0.108 rather than on the far side of the ring.
    if (a0 > a1)
        a0 -= static_cast<float>(kTwoPi);
    float middle = a0 + (a1 - a0) * 0.5f;
    // The rotation that brings the slice's middle to `angle`. With rotation 1, middle 3 and angle
    // 0 the slice sits 2 past the rotation, so the target is 6.283 - 2 = 4.283. That is 3.283
    // ahead, more than half a turn, so the span becomes 4.283 - 6.283 - 1 = -3.
    float target = LChartAngler::wrap2PI(
        LChartAngler::wrap2PI(static_cast<float>(kTwoPi - (middle - m_rotation))) + static_cast<float>(angle));
    m_selectionStartAngle = m_rotation;
    // The short way round.
    if (target > m_rotation && target - m_rotation > M_PI)
        m_selectionSpan = target - static_cast<float>(kTwoPi) - m_rotation;
    else if (target <= m_rotation && m_rotation - target > M_PI)
        m_selectionSpan = target - (m_rotation - static_cast<float>(kTwoPi));
    else
        m_selectionSpan = target - m_rotation;
    // The animation may have run before, as the selection animation does for each tap, so its
    // clock starts again.
    m_programmaticPanUserAnimation->setTimeElapsed(Value(0.0));
}

void LChartDonutSeries::endAnimation()
{
    // Runs the animation to its end instead of dropping it: the checks of elapsed time against
    // duration then see it as finished.
    if (auto* active = activeAnimation())
        active->setTimeElapsed(active->duration());
}

void LChartDonutSeries::setSliceAsSelectedWithTapLocation(int32_t index, bool selected, CGPoint tap)
{
    if (isEnteringOrLeaving() || hidden())
        return;
    const auto& points = dataSeries()->dataPoints();
    if (index < 0 || static_cast<size_t>(index) >= points.size())
        return;
    // A tap on a spinning ring only stops it.
    if (!m_selectionEnabledDuringPanning && m_rotationVelocity != 0) {
        setVelocity(0);
        sendDidEndDeceleratingCallback();
        return;
    }
    // Has to replace a finished entry animation, or moveInOutWithStep would not move the slice.
    setActiveAnimation(m_selectionAnimation.get());
    bool changed = points[index]->selected() != selected;
    if (changed)
        points[index]->setSelected(selected);
    // Does not depend on `changed`: selecting a slice that is already selected turns the ring to
    // it again.
    if (selected && m_selectedPositionSet)
        rotateSliceAtIndexToAngleWithAnimation(index, m_selectedPosition.doubleValue(), m_selectionAnimation);
    // Told only of a real change, and after the point holds its new state. The redraw below is
    // asked for either way.
    if (changed && m_canvas)
        m_canvas->radialSeriesToggledSelection(*this, index, tap);
    if (m_canvas)
        m_canvas->radialSeriesNeedsRedraw();
}

int32_t LChartDonutSeries::indexOfSliceAtAngle(double angle) const
{
    const auto& points = dataSeries()->dataPoints();
    // Taking the rotation off brings the angle into the terms of the stored coordinates. On an
    // edge shared by two slices the lower index wins, and -1 means no slice was hit.
    double relative = LChartAngler::wrap2PI(static_cast<float>(angle - m_rotation));
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i]->xCoord() <= relative && relative <= points[i]->yCoord())
            return static_cast<int32_t>(i);
    return -1;
}

// Labels.

void LChartDonutSeries::removeLabels()
{
    for (const auto& label : m_labels)
        if (label)
            label->removeFromSuperview();
    m_labels.clear();
}

namespace {

// Sizes a fresh label to fit its text, measuring each text in each font once: a large pie's
// labels repeat a few values many times over.
void fitLabel(UILabel& label, std::map<std::pair<std::string, const UIFont*>, CGSize>& fitted)
{
    // Fonts are told apart by pointer, so equal fonts held in different objects are measured
    // separately.
    auto key = std::pair { label.text(), label.font().get() };
    auto found = fitted.find(key);
    if (found == fitted.end()) {
        label.sizeToFit();
        fitted.emplace(std::move(key), label.bounds().size);
        return;
    }
    // Only the size is replaced; the label keeps its origin.
    CGRect frame = label.frame();
    frame.size = found->second;
    label.setFrame(frame);
}

} // namespace

void LChartDonutSeries::createLabelsOnChart(LChartDatasource* datasource, LChartLoaderHost& chart)
{
    // Adds one label per slice to m_labels, so the list has to be empty beforehand for its indexes
    // to match the slices.
    const auto& points = dataSeries()->dataPoints();
    std::map<std::pair<std::string, const UIFont*>, CGSize> fitted;
    for (size_t i = 0; i < points.size(); ++i) {
        auto index = static_cast<int32_t>(i);
        std::optional<Ref<UILabel>> offered;
        if (datasource)
            offered = datasource->sChartLabelForSliceAtIndexInRadialSeries(chart, index, *this);
        // No answer at all leads on to the older method. An answer that holds a null label does
        // not: it goes straight to the series' own label.
        if (!offered && datasource) {
            offered = datasource->getLabelsForRadialChartSeriesForIndex(*this, index);
            if (offered && !m_warnedOfDeprecatedLabels) {
                m_warnedOfDeprecatedLabels = true;
                errorHandler()->handleErrorWithMessageFromSource(
                    "getLabelsForRadialChartSeries: forIndex: is deprecated, use "
                    "sChart:labelForSliceAtIndex:inRadialSeries: instead",
                    this);
            }
        }
        if (offered && *offered) {
            m_labels.push_back(*offered);
            continue;
        }
        // The series' own label: the value in the label format, in the slice's style.
        auto label = UILabel::initWithFrame(CGRectZero);
        // The format has to take a single double: "%.2f" turns 2.5 into 2.50.
        label->setText(NSString::stringWithFormat(m_labelFormatString, points[i]->yValue().doubleValue()));
        auto sliceStyle = styleOfSlice(i);
        if (sliceStyle)
            label->setFont(sliceStyle->labelFont());
        // Comes after the text and font are set, as both decide the size and form the key it is
        // kept under.
        fitLabel(*label, fitted);
        if (sliceStyle) {
            label->setTextColor(sliceStyle->labelFontColor());
            label->setBackgroundColor(sliceStyle->labelBackgroundColor());
        }
        m_labels.push_back(label);
    }
}

CGPoint LChartDonutSeries::getSliceCenter(int32_t index) const
{
    const auto& points = dataSeries()->dataPoints();
    // An index without a slice gives the middle of the ring.
    if (index < 0 || static_cast<size_t>(index) >= points.size())
        return m_donutCenter;
    const auto& point = *points[index];
    auto middle = static_cast<float>(point.xCoord() + (point.yCoord() - point.xCoord()) * 0.5);
    // Halfway across the ring, moved out with the slice: radii 40 and 100 give 70 plus the
    // protrusion.
    float radius = m_innerRadius + (m_outerRadius - m_innerRadius) * 0.5f + datapointProtrusion(index);
    // The angles are negated for the label's place. With no rotation, a middle of 0 gives -pi/2, a
    // point whose y is smaller than the centre's by the radius; a middle of pi/2 gives -pi, a
    // point whose x is smaller by the radius.
    double angle = -static_cast<double>(middle) - m_rotation - M_PI / 2;
    double sx = 1;
    double sy = 1;
    // Labels follow a ring that is still growing or shrinking.
    auto* active = activeAnimation();
    if (animationEnabled() && active && active->timeElapsed().doubleValue() < active->duration().doubleValue()) {
        sx = active->currentXScaleValue();
        sy = active->currentYScaleValue();
    }
    return CGPointMake(
        m_donutCenter.x + radius * sx * std::cos(angle), m_donutCenter.y + radius * sy * std::sin(angle));
}
