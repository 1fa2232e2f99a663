// Tick generation of LChartAxis and the views that show ticks, labels, gridlines, stripes and
// the axis line.

#include "charts/LChartAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartCategoryAxis.h"
#include "charts/LChartDashedLineView.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDrawer.h"
#include "charts/LChartRange.h"
#include "charts/LChartSkipList.h"
#include "charts/LChartTickMark.h"
#include "charts/LChartTitle.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSString.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/UIColor.h"
#include "uikit/UILabel.h"
#include "uikit/UIView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Every autoresizing bit: tick views follow the canvas as it resizes.
constexpr UIViewAutoresizing kAllAutoresizing = 0x3F;
// A pass makes at most this many major (or minor) ticks, whatever the frequency: a tiny user
// frequency over a wide span would otherwise make views without end.
constexpr int32_t kMaxTicksPerPass = 1000;

// Shared by all axes, so the label warning is logged once until the flag is reset. It is atomic
// because the test and the setting must be one step if axes are drawn on several threads.
std::atomic<bool> s_tickLabelWarningGiven { false };

CGRect glViewFrame(const LChartAxisHost* chart)
{
    LChartDrawer* view = chart ? chart->glView() : nullptr;
    return view ? view->frame() : CGRect {};
}

float floatOf(const Value& value)
{
    return value.floatValue();
}

Ref<UIColor> orWhite(const Ref<UIColor>& color)
{
    return color ? color : UIColor::whiteColor();
}

CGPoint point(double x, double y)
{
    return { static_cast<CGFloat>(x), static_cast<CGFloat>(y) };
}

CGSize size(double w, double h)
{
    return { static_cast<CGFloat>(w), static_cast<CGFloat>(h) };
}

void place(UIView& view, CGPoint centre, CGSize size)
{
    view.setCenter(centre);
    view.setBounds({ { 0, 0 }, size });
}

} // namespace

// Converting a double outside the integer's range is undefined in C++, so the limits are applied
// first: 1e17 becomes 2147483647, NaN becomes 0, and 12.9 is cut to 12.
int32_t LChartAxis::clampedTickCount(double count)
{
    if (std::isnan(count))
        return 0;
    if (!(count > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (!(count < std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(count);
}

// Gives a frequency as one number for comparing and dividing. A date frequency counts in seconds;
// anything that is neither a number nor a date frequency counts as 1. A number is passed on as it
// is, even 0.
double LChartAxis::frequencyMeasure(const Value& frequency)
{
    if (frequency.isNumber())
        return frequency.doubleValue();
    if (auto date = frequency.objectAs<LChartDateFrequency>())
        return date->toSeconds();
    return 1;
}

void LChartAxis::setAnchorPoint(const Value& anchor)
{
    // Whether each side is nil is compared as well, so that changing between nil and a value that
    // compares equal to it still takes effect.
    if (anchor.isEqual(m_anchorPoint) && anchor.isNil() == m_anchorPoint.isNil())
        return;
    if (!anchor.isNil() && !anchor.isNumber() && !anchor.isDate())
        LatticeChartLog::fatalLogMessageFromSource("Anchor point must respond to the doubleValue selector", this);
    // Every tick is counted from the anchor: one without a finite place would put them all at NaN.
    double at = anchor.isDate() ? anchor.dateValue() : anchor.doubleValue();
    // A refused anchor leaves the previous one in force.
    if (!anchor.isNil() && !std::isfinite(at)) {
        LatticeChartLog::logMessageFromSource("Ignoring an anchor point that is not a finite value", this);
        return;
    }
    m_anchorPoint = anchor;
}

void LChartAxis::resetTickLabelWarningForTesting()
{
    s_tickLabelWarningGiven = false;
}

// Runs one whole tick pass: takes away what the style switches off, generates the tick list, then
// brings the views of each tick in line with it. Generation decides which ticks exist, where they
// stand and which are disabled; the loop at the end turns that into lines, labels, gridlines and
// stripes.
void LChartAxis::drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(CGRect g, LChartDrawer*, bool redraw)
{
    if (!m_style)
        return;
    if (dataAllLeftOut()) {
        // The views are taken off before the list lets go of the ticks, as afterwards the axis
        // could no longer reach them.
        for (const auto& tick : m_tickMarks) {
            tick->removeLabel();
            tick->removeTickMarkView();
            tick->removeGridLineView();
            tick->removeGridStripeView();
        }
        m_tickMarks.clear();
        return;
    }
    auto major = m_style->majorTickStyle();
    auto minor = m_style->minorTickStyle();
    auto grid = m_style->majorGridLineStyle();
    auto stripes = m_style->gridStripeStyle();
    bool showLabels = major && major->showLabels();
    bool showTicks = major && major->showTicks();
    if (!showLabels) {
        for (const auto& tick : m_tickMarks)
            tick->removeLabel();
    }
    if (!showTicks) {
        for (const auto& tick : m_tickMarks)
            tick->removeTickMarkView();
    }
    if (!showLabels && !showTicks)
        m_tickMarks.clear();
    bool showGrid = grid && grid->showMajorGridLines();
    bool showMinor = minor && minor->showTicks();
    if (!showLabels && !showTicks && !showGrid && !showMinor)
        return;

    generateTickMarks(redraw);
    // This is a warning and nothing more: the ticks are drawn all the same.
    if (!m_axisWidthIsSufficient && !(m_chart && m_chart->isRadial()))
        LatticeChartLog::logMessageFromSource(
            "Axis width does not provide enough space to fit the tickmarks and ticklabels.", this);

    // Tick points lie at the label's end of the tick, so the offset first crosses the gap and the
    // change then runs towards the axis line. For an X axis below a plot ending at 200, with line
    // width 1, length 5 and gap 2, the tick point is at 208 and the line runs from 206 to 201.
    double length = major ? floatOf(major->lineLength()) : 0;
    double gap = major ? floatOf(major->tickGap()) : 0;
    double yChange = 0, yOffset = 0, xChange = 0, xOffset = 0;
    bool normal = m_axisPosition == 0;
    if (isXAxis()) {
        yChange = normal ? length : -length;
        yOffset = normal ? -gap : gap;
    } else {
        xChange = normal ? length : -length;
        xOffset = normal ? gap : -gap;
    }

    // Stripes reach back to the previous major tick in the list, so the order matters below. The
    // automatic pass clears this flag; the pass over given values sets it.
    if (m_needToSortTickMarks) {
        bool x = isXAxis();
        std::stable_sort(m_tickMarks.begin(), m_tickMarks.end(),
            [x](const auto& a, const auto& b) { return (x ? a->compareForXAxis(*b) : a->compareForYAxis(*b)) < 0; });
    }

    Ref<UIView> overlay = m_chart ? m_chart->canvasOverlay() : nullptr;
    double visibleMax = m_axisRangeInternal ? m_axisRangeInternal->max() : 0;
    bool showStripes = stripes && stripes->showGridStripes();
    for (size_t i = 0; i < m_tickMarks.size(); ++i) {
        Ref<LChartTickMark> tick = m_tickMarks[i];
        // Such a tick loses its line and gridline but still goes through the stripe step below.
        // That way the stretch between the last visible tick and the plot's edge gets its stripe.
        if (tick->value() > visibleMax || !tick->tickEnabled()) {
            tick->removeTickMarkView();
            tick->removeGridLineView();
        } else {
            const auto& style = tick->isMajor() ? major : minor;
            if (style && style->showTicks())
                updateTickMarkView(*tick, yChange, yOffset, xChange, xOffset);
            else
                tick->removeTickMarkView();
            if (showLabels && tick->tickLabel()) {
                rotateLabel(*tick->tickLabel());
                if (overlay)
                    overlay->addSubview(tick->tickLabel());
            }
            if (tick->isMajor() && showGrid)
                updateGridLineViewForTickMark(*tick, g);
            else
                tick->removeGridLineView();
        }
        bool placed = false;
        if (tick->isMajor() && showStripes) {
            CGPoint lower {};
            CGPoint upper {};
            updateGridStripeLimits(static_cast<int32_t>(i), &lower, g, *tick, &upper);
            // A stripe needs some extent: rightwards on an X axis, upwards on a Y axis, where the
            // upper end has the smaller pixel. Otherwise any stripe view left from an earlier pass
            // is removed.
            if (isXAxis() ? lower.x < upper.x : lower.y > upper.y) {
                updateGridStripeView(lower, upper, g, *tick);
                placed = true;
            }
        }
        if (!placed)
            tick->removeGridStripeView();
    }
}

void LChartAxis::generateTickMarks(bool redrawLabels)
{
    // Without a drawing surface of some size there is nowhere to put ticks, and label spacing
    // would divide by zero.
    CGRect g = glViewFrame(m_chart);
    if (g.size.width <= 0 || g.size.height <= 0 || !m_axisRangeInternal)
        return;
    // Values given by the host take precedence, and the frequencies are then not consulted at all.
    auto values = manualGenerateTickMarks();
    if (!values) {
        autoGenerateTickMarks(redrawLabels);
        return;
    }
    CGSize size = sizeCustomTickLabels(*values);
    double visibleMin = m_axisRangeInternal->min();
    size_t i = 0;
    // Skips the values below the visible range. The scan stops at the first one inside, so the
    // values are expected in ascending order: with a minimum of 0, the list -5, 0, 5 starts at
    // index 1.
    while (i < values->size() && (*values)[i] < visibleMin)
        ++i;
    int32_t ghosts = 0;
    int32_t j = 0;
    bool alternate = false;
    // j is both the count of ticks made and their index in m_tickMarks, while i stays at the first
    // visible value. The second ghost ends the pass, as in the automatic one.
    while (i + j < values->size()) {
        addOrReplaceTickMarkForValue(
            (*values)[i + j], true, alternate, true, true, { { 0, 0 }, size }, true, 1, j, &ghosts);
        ++j;
        alternate = !alternate;
        if (ghosts > 1)
            break;
    }
    // Ticks beyond j are left from an earlier pass that made more of them.
    if (static_cast<size_t>(j) < m_tickMarks.size())
        m_tickMarks.erase(m_tickMarks.begin() + j, m_tickMarks.end());
    m_needToSortTickMarks = true;
}

// No value from the host means that ticks are generated automatically. An empty list is something
// else: it stands, and the axis ends up without ticks.
std::optional<std::vector<double>> LChartAxis::manualGenerateTickMarks()
{
    auto values = m_chart ? m_chart->majorTickValuesForAxis(*this) : std::nullopt;
    if (!values)
        return std::nullopt;
    std::vector<double> internal;
    internal.reserve(values->size());
    for (const auto& value : *values)
        internal.push_back(value.doubleValue());
    return internal;
}

// Settles the frequency, measures the labels, then walks the major ticks from the first one until
// two ghosts are counted, and after them the minor ones. One index runs through both walks, so
// m_tickMarks holds the majors first and the minors behind them. Ticks of the last pass with the
// same value are reused along with their views.
void LChartAxis::autoGenerateTickMarks(bool redraw)
{
    m_needToSortTickMarks = false;
    // A category axis works out its own frequency even if one has been set, unless the host
    // chooses one below.
    bool autoCalc = m_majorTickFrequency.isNil() || isKindOfClass(LChartCategoryAxis::classObject());
    double visibleMin = m_axisRangeInternal->min();
    double visibleMax = m_axisRangeInternal->max();
    // Ticks that have left the visible range go first, so that the remaining ones can be matched
    // by value as the walk proceeds.
    std::erase_if(
        m_tickMarks, [&](const auto& tick) { return tick->value() < visibleMin || tick->value() > visibleMax; });

    if (m_chart) {
        if (auto chosen = m_chart->tickFrequenciesOnGeneratingTickMarksForAxis(*this)) {
            // The host's choice goes through the setters, so it replaces the axis' own frequencies
            // beyond this pass too.
            setMajorTickFrequency(chosen->first);
            setMinorTickFrequency(chosen->second);
            autoCalc = false;
        }
    }
    CGSize labelSize {};
    if (autoCalc) {
        updateInternalTickFrequencies(&labelSize);
        m_previousMajorTickFrequency = m_internalMajorTickFrequency;
    } else {
        m_internalMajorTickFrequency = m_majorTickFrequency;
        labelSize = sizeTickLabels();
    }
    auto major = m_style ? m_style->majorTickStyle() : nullptr;
    if (!major || (!major->showTicks() && !major->showLabels()))
        return;

    // Reused labels keep their text unless redraw is set. A new label size or, further down, a new
    // frequency can change how values are written, so either one forces the texts to be set again.
    if (labelSize.width != m_lastTickLabelSize.width || labelSize.height != m_lastTickLabelSize.height) {
        redraw = true;
        m_lastTickLabelSize = labelSize;
    }
    double frequency = frequencyMeasure(m_internalMajorTickFrequency);
    if (frequency != m_lastTickFreq) {
        redraw = true;
        m_lastTickFreq = frequency;
    }

    Value firstValue = firstMajorTick();
    if (firstValue.isNil())
        return;
    double first = firstValue.doubleValue();
    // No tick without a finite place: whatever the frequency and anchor, the pass draws none.
    if (!std::isfinite(first)) {
        LatticeChartLog::logMessageFromSource("No tick marks: the first tick has no finite place", this);
        return;
    }
    bool alternate = isOverAlternate(first);

    // With an automatic frequency n stays 1 and t stays 0, so the label counter is 0 throughout
    // and every tick asks for a label.
    int32_t n = 1;
    int32_t t = 0;
    if (!autoCalc) {
        CGRect g = glViewFrame(m_chart);
        // The tick count is an integer: a span of a million over a frequency of 1e-11 makes
        // 1e17, beyond any integer, so it is clamped before the conversion (and then gives a
        // label stride far beyond the ticks a pass makes).
        int32_t k = clampedTickCount(std::ceil((visibleMax - visibleMin) / frequency));
        float d = static_cast<float>(isXAxis() ? g.size.width : g.size.height);
        float e = isXAxis() ? m_largestLabelWidth : m_largestLabelHeight;
        // The stride is the label extent divided by the room per tick, rounded up. A range of 100
        // at frequency 5 has 20 ticks; over 400 pixels each has 20, so a label of 50 needs 2.5
        // ticks and every third one is labelled.
        float labelsPer = std::ceil(1.0f / (d / e / static_cast<float>(k)));
        // No label extent (or no ticks) would give a stride of 0: label every tick.
        n = std::isfinite(labelsPer) && labelsPer >= 1 ? static_cast<int32_t>(std::min(labelsPer, 1e6f)) : 1;
        t = indexOfFirstLabel(n);
    }

    int32_t ghosts = 0;
    int32_t i = 0;
    int32_t c = 0;
    double v = first;
    // Ghosts are counted in addOrReplaceTickMarkForValue, mostly for ticks that run past an end of
    // the axis. Walking on to the second one leaves a tick beyond the edge for the last stripe to
    // end at.
    while (ghosts < 2) {
        if (i >= kMaxTicksPerPass) {
            LatticeChartLog::logMessageFromSource("Too many major ticks for the axis range; stopping at 1000", this);
            break;
        }
        addOrReplaceTickMarkForValue(
            v, true, alternate, autoCalc, redraw, { { 0, 0 }, labelSize }, t == c, n, i, &ghosts);
        // Taken before and after the step, because a single increment may pass over several
        // multiples of the frequency. With n = 3 and c = 2, a step over two multiples gives (2 +
        // 2) mod 3 = 1.
        auto from = majorTickMultiple(v);
        double next = incrementTickMarkValueIsMajor(v, true);
        alternate = !alternate;
        ++i;
        // Labels stand on every n-th step of the frequency, counting steps whose ticks were
        // dropped, as they would with none dropped.
        auto to = majorTickMultiple(next);
        double steps = from && to && *to > *from ? *to - *from : 1;
        c = static_cast<int32_t>(std::fmod(c + (std::isfinite(steps) ? steps : 1), n));
        // A frequency below the float resolution of v makes no new tick; one past the largest
        // double none with a place.
        if (!(next > v) || !std::isfinite(next))
            break;
        v = next;
    }
    // Takes out majors left from an earlier pass and stops at the first minor tick, so that the
    // minors behind them can still be reused.
    while (static_cast<size_t>(i) < m_tickMarks.size() && m_tickMarks[i]->isMajor())
        m_tickMarks.erase(m_tickMarks.begin() + i);

    // A major frequency that was set brings the set minor frequency with it. If that one is nil,
    // the axis gets no minor ticks.
    if (!m_majorTickFrequency.isNil())
        m_internalMinorTickFrequency = m_minorTickFrequency;

    auto minor = m_style->minorTickStyle();
    if (!m_internalMinorTickFrequency.isNil() && minor && minor->showTicks()) {
        Value firstMinor = firstMinorTick();
        if (!firstMinor.isNil()) {
            v = firstMinor.doubleValue();
            // The minors have a limit of their own, since i already counts the majors.
            int32_t made = 0;
            while (v <= visibleMax && !standsPastTheVisibleEnd(v) && made < kMaxTicksPerPass) {
                addOrReplaceTickMarkForValue(v, false, alternate, autoCalc, redraw, {}, false, n, i, &ghosts);
                double next = incrementTickMarkValueIsMajor(v, false);
                ++i;
                ++made;
                if (!(next > v) || !std::isfinite(next))
                    break;
                v = next;
            }
        }
    }
    // With both walks done, whatever lies behind i belongs to an earlier pass.
    if (static_cast<size_t>(i) < m_tickMarks.size())
        m_tickMarks.erase(m_tickMarks.begin() + i, m_tickMarks.end());

    // The label stride assumes ticks spread evenly over the extent. With skipped stretches that no
    // longer holds, so the label frames are compared with each other.
    if (m_skipList && !m_skipList->isEmpty())
        removeOverlappingTickmarks();
}

// Finds which of the first n ticks gets a label, so that labels stay on the same values while the
// range scrolls. With the anchor at 0, frequency 10, first tick 20 and n = 3, j is -2 and the
// result 1: the labels stand on 30, 60, 90, all a multiple of three steps from the anchor.
int32_t LChartAxis::indexOfFirstLabel(int32_t n)
{
    double f = frequencyMeasure(m_internalMajorTickFrequency);
    double a = m_anchorPoint.isNil() ? 0 : transformValueToInternal(m_anchorPoint).doubleValue();
    // The anchor may miss the computed tick by up to a third of a step and still count as lying on
    // it.
    double e = f / 3;
    double first = firstMajorTick().doubleValue();
    if (n < 1)
        return 0;
    // Ticks lie at first + j × f. The label stride starts at the tick whose index has the same
    // remainder modulo n as the tick on the anchor; computing j directly keeps the pass
    // independent of how far the anchor lies from the visible range.
    double j = std::round((a - first) / f);
    // A frequency of 0 makes j infinite or NaN, which this check sends to the fallback.
    if (std::isfinite(j) && std::fabs(first + j * f - a) <= e) {
        double r = std::fmod(j, static_cast<double>(n));
        // fmod keeps the sign of j, so a negative remainder is moved up by n into 0 to n - 1.
        return static_cast<int32_t>(r < 0 ? r + n : r);
    }
    if (!s_tickLabelWarningGiven.exchange(true))
        LatticeChartLog::logMessageFromSource("Warning: Tick Label Inconsistency", this);
    // Without a tick on the anchor, the labels start at the second tick, or at the first when n is
    // 1.
    return (n + 1) % n;
}

// Puts the tick for v at index k, reusing the one already there if its value is the same. For a
// major tick it also decides whether the label fits, whether the tick is disabled and whether it
// counts as a ghost. Callers must go through ascending values with k rising by one, as the
// matching relies on both.
void LChartAxis::addOrReplaceTickMarkForValue(double v, bool isMajor, bool isAlternate, bool, bool shouldUpdateText,
    CGRect labelFrame, bool showLabel, int32_t, int32_t k, int32_t* ghosts)
{
    auto at = [&](int32_t index) -> Ref<LChartTickMark> {
        if (index < 0 || static_cast<size_t>(index) >= m_tickMarks.size())
            return nullptr;
        const auto& tick = m_tickMarks[index];
        // A major tick must not take over a minor one: meeting a minor at k means that the
        // reusable majors have come to an end.
        return isMajor && !tick->isMajor() ? nullptr : tick;
    };
    Ref<LChartTickMark> existing = at(k);
    // Ticks with smaller values were passed over and are stale. With 0, 5, 10 in the list and 10
    // wanted at index 1, 5 is erased and 10 reused; with 0, 10 in the list and 5 wanted, 10 stays
    // and a new tick goes in before it.
    while (existing && v > existing->value()) {
        m_tickMarks.erase(m_tickMarks.begin() + k);
        existing = at(k);
    }
    if (existing && existing->value() != v)
        existing = nullptr;
    bool isNew = !existing;

    Ref<LChartTickMark> tick;
    if (!isMajor) {
        tick = createTickMarkWithFrame(labelFrame, existing, v, false, showLabel, isAlternate, shouldUpdateText);
    } else {
        auto dropLabel = [&] {
            if (existing) {
                existing->removeLabel();
                existing->setTickLabel(nullptr);
            }
        };
        if (!showLabel)
            dropLabel();
        auto* category = dynamic_cast<LChartCategoryAxis*>(this);
        const auto& data = category ? dataRangeInternal() : nullptr;
        // The integer part of the data maximum, kept as a double: a data range may reach past
        // any 32-bit integer.
        double dataMax = data ? std::trunc(data->max()) : 0;
        bool disable = false;
        if (category && v > dataMax + 2) {
            // A ghost beyond the categories: no label, out of use.
            ++*ghosts;
            dropLabel();
            tick = createTickMarkWithFrame(labelFrame, existing, v, true, false, isAlternate, shouldUpdateText);
            disable = true;
        } else {
            CGRect g = glViewFrame(m_chart);
            float tickLineWidth
                = m_style && m_style->majorTickStyle() ? floatOf(m_style->majorTickStyle()->lineWidth()) : 0;
            double p = getPixelforTick(v);
            // On a Y axis the far end is the bottom, where the low values lie. That is why the
            // high and low clipping modes change places between the two orientations below.
            double far = isXAxis() ? g.size.width + tickLineWidth / 2 : g.size.height - tickLineWidth / 2;
            double extent = isXAxis() ? m_largestLabelWidth : m_largestLabelHeight;
            int32_t farMode = isXAxis() ? m_tickLabelClippingModeHigh : m_tickLabelClippingModeLow;
            int32_t nearMode = isXAxis() ? m_tickLabelClippingModeLow : m_tickLabelClippingModeHigh;
            // Tick pixels are shifted by half the tick line width (the line's centre), so the
            // near end of a Y axis lies at -lwT/2 as its far end lies at height - lwT/2: a tick
            // on the axis maximum is inside, whatever the width of the tick lines.
            double near = isXAxis() ? 0 : -tickLineWidth / 2;
            // Modes 1 and 2 ask for room for the whole label, mode 0 just for the tick itself.
            // With a width of 300, a tick line of 2 and a label of 40, a tick at 290 reaches 310,
            // past the far end at 301, and is clipped in modes 1 and 2 but not in 0.
            bool farClipped = ((farMode == 1 || farMode == 2) && p + extent / 2 > far) || (farMode == 0 && p > far);
            bool nearClipped
                = ((nearMode == 1 || nearMode == 2) && p - extent / 2 < near) || (nearMode == 0 && p < near);
            // The previous label against where this label will stand along the axis (its
            // frame as passed lies at the origin, which would make every label near the
            // canvas' top-left corner collide with it).
            bool overlaps = false;
            if (k > 0 && static_cast<size_t>(k - 1) < m_tickMarks.size()) {
                const auto& previous = m_tickMarks[k - 1]->tickLabel();
                CGRect placed = previous ? previous->frame() : CGRect {};
                // The previous label's frame serves as a start, so that the two agree across the
                // axis. Size and position along the axis are then replaced, and the intersection
                // measures just how far they meet along it.
                placed.size = labelFrame.size;
                if (isXAxis())
                    placed.origin.x
                        = static_cast<CGFloat>(p + g.origin.x - labelFrame.size.width / 2 - tickLineWidth / 2);
                else
                    placed.origin.y
                        = static_cast<CGFloat>(p + g.origin.y - labelFrame.size.height / 2 + tickLineWidth / 2);
                // Labels that touch, or meet by a rounded pixel, do not overlap.
                CGRect common = previous ? CGRectIntersection(previous->frame(), placed) : CGRect {};
                double depth = isXAxis() ? common.size.width : common.size.height;
                // Only a label can overlap a label.
                // The tick is still put in its place in the list (disabled): left out, the
                // list would fall out of step with the tick index, and the next tick would be
                // matched against the wrong one (two majors at one value, minors among majors).
                if (showLabel && previous && previous->superview() && !CGRectIsNull(common) && depth > 1) {
                    overlaps = true;
                    // Treating the overlap as clipped leads to the branch that keeps the tick in
                    // the list but takes its label away.
                    farClipped = true;
                }
            }
            if (isXAxis() && farClipped)
                ++*ghosts;
            // A mode that never drops labels would never count the ticks past the end of the
            // axis, and generation would not stop: those ticks still count as ghosts.
            bool keepsLabels = isXAxis() ? farMode < 0 || farMode > 2 : nearMode < 0 || nearMode > 2;
            if (keepsLabels && !farClipped && !nearClipped && (isXAxis() ? p > far : p < 0))
                ++*ghosts;
            if (!farClipped && !nearClipped) {
                tick = createTickMarkWithFrame(labelFrame, existing, v, true, showLabel, isAlternate, shouldUpdateText);
            } else {
                if (!isXAxis())
                    ++*ghosts;
                dropLabel();
                tick = createTickMarkWithFrame(labelFrame, existing, v, true, false, isAlternate, shouldUpdateText);
                // Mode 2 puts the whole tick out of use when it is clipped, whereas mode 1 takes
                // just the label. A tick clipped at both ends goes by the far mode.
                disable = overlaps || (nearClipped && !farClipped && nearMode == 2) || (farClipped && farMode == 2);
            }
        }
        // These ticks stay in the list, disabled: the index keeps in step and a stripe can still
        // end at them.
        if ((category && v > dataMax) || standsPastTheVisibleEnd(v) || leftOutPastTheVisibleEnd(v))
            disable = true;
        if (disable)
            tick->disableTick(this);
    }
    if (isNew) {
        tick->setValue(v);
        // The index is held within the list, so a k beyond its end appends.
        auto index = std::min(static_cast<size_t>(std::max(k, 0)), m_tickMarks.size());
        m_tickMarks.insert(m_tickMarks.begin() + index, tick);
    }
}

// Works out where the label and the tick point stand, then updates the existing tick or makes a
// new one. The tick point is the middle of the label edge that faces the axis; tick lines,
// gridlines and stripes are later placed from it. Showing and disabling are left to the callers.
Ref<LChartTickMark> LChartAxis::createTickMarkWithFrame(CGRect frame, const Ref<LChartTickMark>& existing, double v,
    bool asMajor, bool shouldCreateLabel, bool isOverAlternateStripe, bool shouldUpdateText)
{
    CGRect g = glViewFrame(m_chart);
    auto major = m_style ? m_style->majorTickStyle() : nullptr;
    auto minor = m_style ? m_style->minorTickStyle() : nullptr;
    float lwA = m_style ? floatOf(m_style->lineWidth()) : 0;
    float lwT = major ? floatOf(major->lineWidth()) : 0;
    double w = frame.size.width;
    double h = frame.size.height;

    double p = getPixelforTick(v);
    // The label's distance from the axis line is the tick's length plus its gap. Minor ticks set
    // it if the major ones are hidden, and it is 0 if neither kind is shown.
    double s = 0;
    if (major && major->showTicks())
        s = floatOf(major->lineLength()) + floatOf(major->tickGap());
    else if (minor && minor->showTicks())
        s = floatOf(minor->lineLength()) + floatOf(minor->tickGap());
    // An axis placed at a data value moves off the plot's edge by b, and its labels and ticks move
    // with it.
    double b = 0;
    if (!m_axisPositionValue.isNil() && !m_seriesOnAxis.empty())
        b = getBaselineOffsetForSeries(m_seriesOnAxis.front());
    bool normal = m_axisPosition == 0;
    double k = normal ? 0.5 : -0.5;
    double o = m_secondaryAxisOffset;
    bool fixed = !m_axisPositionValue.isNil() && m_axisLabelsAreFixed;
    int32_t orientation = tickLabelOrientation();

    double labelX, labelY, tickX, tickY;
    if (isXAxis()) {
        // The tick pixel includes half the tick line's width, which is taken off again here. With
        // p = 100, an origin of 20, a label of 40 and a line of 2, the label starts at 99 and the
        // tick point is at 119.
        labelX = p + g.origin.x - w / 2 - lwT / 2;
        tickX = labelX + w / 2;
        labelY = normal ? b + (g.origin.y + g.size.height + lwA + s + o) : b + (g.origin.y - lwA - s + o - h);
        tickY = normal ? labelY : labelY + h;
        // Fixed labels stay at the plot's edge while the ticks follow the axis, so b is taken off
        // after the tick point has been derived from the label.
        if (fixed)
            labelY -= b;
        // A label turns about its centre, which changes how far it reaches towards the axis. It is
        // therefore moved by half a difference of extents, and the sign of k turns the move round
        // for an axis on the opposite side.
        if (orientation == 2)
            labelY += k * (m_largestLabelHeight - m_largestLabelWidth);
        else if (orientation == 1)
            labelY += k * (m_largestLabelHeight - h);
    } else {
        labelX = normal ? b + (g.origin.x - lwA - s - w) - o : b + (g.origin.x + g.size.width + lwA + s) - o;
        tickX = normal ? labelX + w : labelX;
        labelY = p + g.origin.y - h / 2 + lwT / 2;
        tickY = labelY + h / 2;
        if (fixed)
            labelX -= b;
        if (orientation == 2)
            labelX += k * (m_largestLabelHeight - m_largestLabelWidth);
        else if (orientation == 1)
            labelX -= k * (m_largestLabelWidth - w);
    }

    std::string text;
    // The text is formed just when it will be used: for a label about to be made, or an existing
    // one whose text is to be updated. Passes that merely move labels skip the formatting.
    if (shouldCreateLabel && !(!shouldUpdateText && existing && existing->tickLabel())) {
        text = NSString::stringByTrimmingCharactersInSet(
            stringForId(transformValueToExternal(Value(v))), NSCharacterSet::whitespaceAndNewlineCharacterSet());
        if (text.empty())
            text.assign(1, ' ');
    }
    CGRect labelFrame { point(labelX, labelY), size(w, h) };
    auto styleNewLabel = [&](LChartTickMark& tick) {
        const auto& label = tick.tickLabel();
        label->setBackgroundColor(UIColor::clearColor());
        if (major)
            tick.styleTickLabel(*major);
        label->setShadowOffset({ 0, 1.0 });
        label->setMinimumFontSize(0.1);
        label->setAutoresizingMask(kAllAutoresizing);
    };

    Ref<LChartTickMark> tick;
    if (!asMajor) {
        tick = existing ? existing : LChartTickMark::init();
    } else if (existing) {
        tick = existing;
        // The tick may have been disabled in an earlier pass. It starts out enabled here, and
        // addOrReplaceTickMarkForValue disables it again if that still applies.
        tick->setTickEnabled(true);
        if (const auto& label = tick->tickLabel()) {
            // The label may be rotated, and a view's frame is not meaningful under a transform.
            // Centre and bounds place it correctly whatever its turn.
            label->setCenter(point(labelX + w / 2, labelY + h / 2));
            label->setBounds({ { 0, 0 }, size(w, h) });
            if (shouldUpdateText) {
                if (major)
                    tick->styleTickLabel(*major);
                label->setText(text);
            }
        } else if (shouldCreateLabel) {
            auto label = UILabel::initWithFrame(labelFrame);
            label->setText(text);
            label->setUserInteractionEnabled(false);
            tick->setTickLabel(label);
            styleNewLabel(*tick);
        }
    } else {
        tick = shouldCreateLabel ? LChartTickMark::initWithLabelAndText(labelFrame, text) : LChartTickMark::init();
        if (tick->tickLabel())
            styleNewLabel(*tick);
    }
    if (asMajor)
        tick->setIsMajor(true);
    tick->setTickMarkX(static_cast<float>(tickX));
    tick->setTickMarkY(static_cast<float>(tickY));
    tick->setOverAlternateStripe(isOverAlternateStripe);
    alterTickMark(*tick);
    return tick;
}

void LChartAxis::alterTickMark(LChartTickMark& tick)
{
    if (m_chart)
        m_chart->alterTickMarkBeforeAddingToAxis(tick, *this);
}

// Tells how far an axis placed at a data value stands from its usual edge of the plot. The value
// is turned into a pixel by the crossing axis that shares the series; without such an axis the
// offset is 0. X offsets count downwards and Y offsets to the right, ready to be added to a
// coordinate.
double LChartAxis::getBaselineOffsetForSeries(const Ref<LChartAxisSeries>& series) const
{
    if (!m_chart)
        return 0;
    LChartAxis* other = nullptr;
    // The crossing axes are searched, as the position is a value on their scale. The first one
    // linked to the series is taken.
    for (LChartAxis* axis : isXAxis() ? m_chart->allYAxes() : m_chart->allXAxes()) {
        if (axis && axis->isLinkedToSeries(series)) {
            other = axis;
            break;
        }
    }
    if (!other)
        return 0;
    CGRect g = glViewFrame(m_chart);
    double d = other->mapPixelValueForDataValueUsingSeries(axisPositionValueInternal().doubleValue(), nullptr);
    double o = m_secondaryAxisOffset;
    double r;
    bool normal = m_axisPosition == 0;
    if (isXAxis() && !normal) {
        r = d - (g.origin.y + o);
        // A position before the axis' own edge counts as 0 and one beyond the opposite edge stops
        // there, so the axis does not leave the plot.
        r = r < 0 ? 0 : std::min(r, g.size.height - o);
    } else if (isXAxis()) {
        r = (g.origin.y + g.size.height + o) - d;
        // An axis at the bottom moves up, hence the negative result: with the plot's bottom at 200
        // and the position at pixel 150, the distance is 50 and the offset -50.
        r = r < 0 ? 0 : std::max(-r, -(g.size.height + o));
    } else if (normal) {
        r = d - (g.origin.x - o);
        r = r < 0 ? 0 : std::min(r, g.size.width + o);
    } else {
        r = (g.origin.x + g.size.width - o) - d;
        r = r < 0 ? 0 : std::max(-r, o - g.size.width);
    }
    return r;
}

// Draws the tick as a thin view between two points counted from the tick point, which lies at the
// label's end. The view is made once and then moved in later passes.
void LChartAxis::updateTickMarkView(LChartTickMark& tick, double yc, double yo, double xc, double xo)
{
    auto major = m_style ? m_style->majorTickStyle() : nullptr;
    float lwT = major ? floatOf(major->lineWidth()) : 0;
    double m = tick.tickLengthModifier();
    double x = tick.tickMarkX();
    double y = tick.tickMarkY();
    // A major tick runs from 0 to m times the length, a minor one from m to 2m. With m = 0.5 the
    // minor tick covers the second half of the length, so it is shorter but still touches the axis
    // line.
    double inner = tick.isMajor() ? 0 : m;
    double outer = tick.isMajor() ? m : 2 * m;
    CGPoint from = point(x + xo + inner * xc, y + yo - inner * yc);
    CGPoint to = point(x + xo + outer * xc, y + yo - outer * yc);
    if (!tick.tickMarkView()) {
        auto view = UIView::init();
        view->setAutoresizingMask(kAllAutoresizing);
        if (auto overlay = m_chart ? m_chart->canvasOverlay() : nullptr)
            overlay->addSubview(view);
        tick.setTickMarkView(view);
    }
    const auto& view = tick.tickMarkView();
    // The ends may come in either order depending on the axis' side, so the extent is the absolute
    // difference.
    CGSize extent = isXAxis() ? size(lwT, std::fabs(to.y - from.y)) : size(std::fabs(to.x - from.x), lwT);
    place(*view, point((from.x + to.x) / 2, (from.y + to.y) / 2), extent);
    view->setBackgroundColor(orWhite(major ? major->lineColor() : nullptr));
}

void LChartAxis::updateGridLineViewForTickMark(LChartTickMark& tick, CGRect g)
{
    auto grid = m_style ? m_style->majorGridLineStyle() : nullptr;
    if (!grid)
        return;
    float lwG = floatOf(grid->lineWidth());
    double o = m_secondaryAxisOffset;
    bool normal = m_axisPosition == 0;
    CGPoint from;
    CGPoint to;
    if (isXAxis()) {
        double x = tick.tickMarkX();
        // The line covers the plot from the side opposite the axis, and on to a secondary axis
        // that stands o away from the plot's edge.
        from = point(x, normal ? g.origin.y : g.origin.y + g.size.height);
        to = point(x, normal ? g.origin.y + g.size.height + o : g.origin.y + o);
    } else {
        double y = tick.tickMarkY();
        from = point(normal ? g.origin.x + g.size.width : g.origin.x, y);
        to = point(normal ? g.origin.x - o : g.origin.x + g.size.width - o, y);
    }
    // Colour and dashes are read just when the view is made. A change of grid style shows on an
    // existing line only after its view has been removed and made again.
    if (!tick.gridLineView()) {
        Ref<UIView> view;
        Ref<UIColor> colour = orWhite(grid->lineColor());
        if (grid->dashedMajorGridLines()) {
            auto dashed = LChartDashedLineView::initWithFrame(CGRectZero);
            dashed->setColor(colour);
            dashed->setBackgroundColor(UIColor::clearColor());
            dashed->setDashes(grid->dashStyle());
            view = dashed;
        } else {
            view = UIView::init();
            view->setBackgroundColor(colour);
        }
        view->setAutoresizingMask(kAllAutoresizing);
        if (auto underlay = m_chart ? m_chart->canvasUnderlay() : nullptr)
            underlay->addSubview(view);
        tick.setGridLineView(view);
    }
    CGSize extent = isXAxis() ? size(lwG, std::fabs(to.y - from.y)) : size(std::fabs(to.x - from.x), lwG);
    place(*tick.gridLineView(), point((from.x + to.x) / 2, (from.y + to.y) / 2), extent);
}

// Finds the stretch between the previous major tick and this one. Without an earlier major it
// starts at the plot's lower left corner, so the part before the first tick is covered as well.
void LChartAxis::updateGridStripeLimits(
    int32_t index, CGPoint* lower, CGRect g, const LChartTickMark& tick, CGPoint* upper) const
{
    *lower = { g.origin.x, g.origin.y + g.size.height };
    // Goes backwards past minor ticks, which do not bound stripes. This relies on the list being
    // in order of value among the majors.
    for (int32_t i = std::min(index, static_cast<int32_t>(m_tickMarks.size())) - 1; i >= 0; --i) {
        if (m_tickMarks[i]->isMajor()) {
            *lower = { m_tickMarks[i]->tickMarkX(), m_tickMarks[i]->tickMarkY() };
            break;
        }
    }
    *upper = { tick.tickMarkX(), tick.tickMarkY() };
    double right = g.origin.x + g.size.width;
    // The last tick may stand beyond the plot, so both ends are held at the right and top edges.
    // With the previous tick at 280, this one at 340 and the edge at 300, the stripe covers 280 to
    // 300.
    upper->x = std::min<double>(upper->x, right);
    upper->y = std::max<double>(upper->y, g.origin.y);
    lower->x = std::min<double>(lower->x, right);
    lower->y = std::max<double>(lower->y, g.origin.y);
}

// Spans the limits along the axis and the plot's full extent across it, widened or shortened by o
// in the same way as a gridline's end at the axis.
void LChartAxis::updateGridStripeView(CGPoint lower, CGPoint upper, CGRect g, LChartTickMark& tick)
{
    auto stripes = m_style ? m_style->gridStripeStyle() : nullptr;
    if (!stripes)
        return;
    double o = m_secondaryAxisOffset;
    bool normal = m_axisPosition == 0;
    double x0, x1, y0, y1;
    if (isXAxis()) {
        x0 = lower.x;
        x1 = upper.x;
        y0 = normal ? g.origin.y : g.origin.y + o;
        y1 = normal ? g.origin.y + g.size.height + o : g.origin.y + g.size.height;
    } else {
        y0 = lower.y;
        y1 = upper.y;
        x0 = normal ? g.origin.x - o : g.origin.x + g.size.width - o;
        x1 = normal ? g.origin.x + g.size.width : g.origin.x;
    }
    if (!tick.gridStripeView()) {
        auto view = UIView::init();
        if (auto underlay = m_chart ? m_chart->canvasUnderlay() : nullptr)
            underlay->addSubview(view);
        tick.setGridStripeView(view);
    }
    const auto& view = tick.gridStripeView();
    place(*view, point((x0 + x1) / 2, (y0 + y1) / 2), size(std::fabs(x1 - x0), std::fabs(y1 - y0)));
    // Set in every pass, since a reused tick can change between the plain and the alternate
    // stripe.
    view->setBackgroundColor(
        orWhite(tick.overAlternateStripe() ? stripes->alternateStripeColor() : stripes->stripeColor()));
}

// Shows the axis line as a thin view just outside the plot's edge, moved by the baseline offset
// and by the distance of a secondary axis. The view is made on the first call and repositioned
// afterwards.
void LChartAxis::drawAxisWithGLFrameUsingAxisDrawer(CGRect g, LChartDrawer*)
{
    float lwA = m_style ? floatOf(m_style->lineWidth()) : 0;
    double b = 0;
    if (!m_axisPositionValue.isNil() && !m_seriesOnAxis.empty())
        b = getBaselineOffsetForSeries(m_seriesOnAxis.front());
    double o = m_secondaryAxisOffset;
    bool normal = m_axisPosition == 0;
    CGPoint centre;
    CGSize extent;
    if (isXAxis()) {
        centre = point(g.origin.x + g.size.width / 2,
            normal ? b + o + g.origin.y + g.size.height + lwA / 2 : b + o + g.origin.y - lwA / 2);
        extent = size(std::fabs(g.size.width), lwA);
    } else {
        // A Y axis is lengthened to close the corners: upwards by the line width of the first X
        // axis at position 1, downwards by its own width. With a height of 200, a width of 2 and r
        // = 1, it runs from -1 to 202, a length of 203.
        double r = 0;
        if (m_chart) {
            for (LChartAxis* axis : m_chart->allXAxes()) {
                if (axis && axis->axisPosition() == 1) {
                    r = axis->style() ? floatOf(axis->style()->lineWidth()) : 0;
                    break;
                }
            }
        }
        double top = g.origin.y - r;
        double bottom = g.origin.y + g.size.height + lwA;
        centre = point(
            normal ? b - o + g.origin.x - lwA / 2 : b - o + g.origin.x + g.size.width + lwA / 2, (top + bottom) / 2);
        extent = size(lwA, g.size.height + lwA + r);
    }
    if (!m_axisLineView) {
        m_axisLineView = UIView::init();
        if (auto overlay = m_chart ? m_chart->canvasOverlay() : nullptr)
            overlay->addSubview(m_axisLineView);
    }
    place(*m_axisLineView, centre, extent);
    m_axisLineView->setBackgroundColor(m_style ? m_style->lineColor() : nullptr);
}

// Goes through neighbouring labels and disables one tick of each pair whose frames meet. Mode 0
// gives up the earlier tick and mode 1 the later one; in any other mode both stay.
void LChartAxis::removeOverlappingTickmarks()
{
    // Works on a separate list, because sorting by label position would upset the order of
    // m_tickMarks, where the majors stand before the minors.
    std::vector<Ref<LChartTickMark>> enabled;
    for (const auto& tick : m_tickMarks) {
        if (tick->tickEnabled())
            enabled.push_back(tick);
    }
    if (enabled.empty())
        return;
    auto frameOf = [](const LChartTickMark& tick) { return tick.tickLabel() ? tick.tickLabel()->frame() : CGRect {}; };
    bool x = isXAxis();
    std::stable_sort(enabled.begin(), enabled.end(), [&](const auto& a, const auto& b) {
        CGRect fa = frameOf(*a);
        CGRect fb = frameOf(*b);
        return x ? fa.origin.x < fb.origin.x : fa.origin.y < fb.origin.y;
    });
    // The pairs are settled before the loop, so a tick disabled by one pair is still compared with
    // its next neighbour. Writing the bound as i + 1 avoids wrapping below zero for short lists.
    for (size_t i = 0; i + 1 < enabled.size(); ++i) {
        if (!enabled[i]->tickLabel() || !enabled[i + 1]->tickLabel())
            continue;
        if (!CGRectIntersectsRect(frameOf(*enabled[i]), frameOf(*enabled[i + 1])))
            continue;
        if (m_discontinuousTickLabelClipping == 0)
            enabled[i]->disableTick(this);
        else if (m_discontinuousTickLabelClipping == 1)
            enabled[i + 1]->disableTick(this);
    }
}

// Sets alignment and turn by the label orientation: 1 turns by 315 degrees and 2 by 270, given in
// radians. Any other orientation resets the transform, so a label turned earlier becomes upright
// again.
void LChartAxis::rotateLabel(UILabel& label) const
{
    NSTextAlignment alignment = isXAxis() ? NSTextAlignmentCenter : NSTextAlignmentRight;
    CGAffineTransform turn = CGAffineTransformIdentity;
    switch (tickLabelOrientation()) {
    case 1:
        alignment = NSTextAlignmentCenter;
        turn = CGAffineTransformMakeRotation(5.497787f);
        break;
    case 2:
        alignment = isXAxis() ? NSTextAlignmentLeft : NSTextAlignmentCenter;
        turn = CGAffineTransformMakeRotation(4.712389f);
        break;
    default:
        break;
    }
    // Every tick pass turns its labels: a label set again to the alignment it has would draw its
    // text again for nothing, every frame a rolling window moves its ticks.
    if (label.textAlignment() != alignment)
        label.setTextAlignment(alignment);
    if (!CGAffineTransformEqualToTransform(label.transform(), turn))
        label.setTransform(turn);
}

// Applies the major tick style to the ticks at hand without generating them again. Their positions
// and the label stride are not worked out anew here.
void LChartAxis::restyleTickLabels()
{
    auto major = m_style ? m_style->majorTickStyle() : nullptr;
    if (!major)
        return;
    for (const auto& tick : m_tickMarks)
        tick->styleTickLabel(*major);
}

void LChartAxis::configureTitle()
{
    const auto& title = titleLabel();
    title->sizeTitleToFit();
    title->setAdjustsFontSizeToFitWidth(true);
    // Orientation 1 turns the title a quarter turn. No other orientation touches the transform, so
    // a turn made earlier remains.
    if (m_style && m_style->titleStyle() && m_style->titleStyle()->titleOrientation() == 1)
        title->setTransform(CGAffineTransformMakeRotation(-1.5707964f));
}

// Takes the axis' views off the canvas but keeps the references to them. The drawing methods add
// lines, gridlines and stripes to the canvas just when they create them, so a view that is still
// referenced is not added again by a later pass.
void LChartAxis::removeViews()
{
    for (const auto& tick : m_tickMarks) {
        // The label is cast to the base type because the braced list needs one common element
        // type.
        for (const Ref<UIView>& view : { std::static_pointer_cast<UIView>(tick->tickLabel()), tick->tickMarkView(),
                 tick->gridLineView(), tick->gridStripeView() }) {
            if (view)
                view->removeFromSuperview();
        }
    }
    if (m_axisLineView)
        m_axisLineView->removeFromSuperview();
    if (m_titleLabel)
        m_titleLabel->removeFromSuperview();
}
