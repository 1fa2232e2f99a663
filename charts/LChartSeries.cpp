/*
 * Keeps the state that the series kinds share: the data points, the bins they are grouped in, the
 * styles, and the entry and exit animations. An added point gets a running index and joins the
 * last bin or opens a new one keyed by its changed value; each bin touched is marked invalid until
 * clearInvalidBins. Lookups by value halve over the bin keys and so count on ascending order.
 * setHidden starts one animation in place of the other, updateAnimation advances it frame by
 * frame, and animationEnded settles the flags. initSeries must run before the rest is used.
 */
#include "charts/LChartSeries.h"

#include "charts/LChartAxis.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartMutableOrderedSet.h"
#include "charts/LChartOrderedDictionary.h"
#include "charts/LChartRange.h"
#include "charts/LChartSeriesDataBin.h"
#include "charts/LChartSeriesStyle.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"
#include "uikit/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

VX_REGISTER_CLASS(LChartSeries);

LChartSeries::LChartSeries(Passkey key)
    : NSObject(key)
{
}

LChartSeries::~LChartSeries()
{
    // The animations keep the series unretained; they may outlive it in a caller's hands.
    if (m_entryAnimation)
        m_entryAnimation->setSeries(nullptr);
    if (m_exitAnimation)
        m_exitAnimation->setSeries(nullptr);
}

// Hands over the current data and puts fresh containers in its place; clearing the old ones would
// empty what the caller receives. The running point indices are not reset: the next addDataPoint
// finds no points and moves the start index up to the end index.
LChartSeries::HeldData LChartSeries::takeData()
{
    HeldData held { m_dataSeries, m_dataBins, m_invalidBins };
    m_dataSeries = LChartDataSeries::initWithErrorHandler(m_errorHandler);
    m_dataBins = LChartOrderedDictionary::dictionary();
    m_invalidBins = LChartMutableOrderedSet::orderedSet();
    return held;
}

void LChartSeries::initSeries(std::shared_ptr<LChartErrorHandler> errorHandler)
{
    // Without a handler of its own, the series reports to the shared logger, so later code can
    // call m_errorHandler without a null test.
    m_errorHandler
        = errorHandler ? std::move(errorHandler) : std::shared_ptr<LChartErrorHandler>(LatticeChartLog::logger());
    m_showInLegend = true;
    m_selectionMode = 0;
    m_dataSeries = LChartDataSeries::initWithErrorHandler(m_errorHandler);
    m_hidden = false;
    m_requiresRecalculation = true;
    m_entryAnimation = LChartAnimation::init();
    m_exitAnimation = LChartAnimation::init();
    m_entryAnimation->setSeries(this);
    m_exitAnimation->setSeries(this);
    m_isEntering = m_isExiting = m_shouldReenter = m_delayAnimation = false;
    m_animationEnabled = false;
    // The x, y and general value keys all start out as the same list, the one the series kind
    // names for its data values.
    auto keys = orderedKeysForDataValues();
    m_dataSeries->setYValueKeys(keys);
    m_dataSeries->setXValueKeys(keys);
    m_dataSeries->setValueKeys(keys);
    clearAppendFlags();
    m_dataBins = LChartOrderedDictionary::dictionary();
    m_invalidBins = LChartMutableOrderedSet::orderedSet();
    m_startDataPointIndex = m_endDataPointIndex = 0;
}

int32_t LChartSeries::numberOfDataPointsInBin() const
{
    return m_maxNumberOfPointsInBin.intValue();
}

void LChartSeries::setNumberOfDataPointsInBin(int32_t size)
{
    // Only bins created afterwards take this size; those already there keep theirs.
    m_maxNumberOfPointsInBin = Value(size);
}

// Data and bins.

void LChartSeries::addDataPoint(const Ref<LChartInternalDataPoint>& point)
{
    // Indices run on and are not reused after removals: after five points are added and two
    // removed from the start, the start index is 2 and the next point gets 5.
    // dataBinForDataPointIndex relies on this numbering.
    point->setSChartDataPointIndex(m_endDataPointIndex);
    // In an empty series the first index held is that of the point now being added, whatever was
    // held before.
    if (m_dataSeries->dataPoints().empty())
        m_startDataPointIndex = m_endDataPointIndex;
    m_endDataPointIndex += 1;
    m_dataSeries->appendDataPoint(point);
    auto bin = nextAvailableDataBin();
    if (!bin) {
        // A new bin's key is the point's changed value. When a bin already has that key (more
        // than a bin's worth of equal values, or an unsorted series), the point goes to the last
        // bin instead, so no bin is ever replaced and its points lost.
        Value key = changedValueOfDataPoint(*point);
        if (m_dataBins->objectForKey(key) && m_dataBins->count() > 0)
            bin = m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(static_cast<uint32_t>(m_dataBins->count() - 1));
        else
            bin = addDataBinToContainDataPoint(*point);
    }
    bin->addDataPoint(point);
    invalidateBin(bin);
}

void LChartSeries::removeDataPoint(const Ref<LChartInternalDataPoint>& given)
{
    // A copy: the caller may hand in a reference into the very array the point leaves.
    const Ref<LChartInternalDataPoint> point = given;
    // The bin must be looked up before the start index moves, as the lookup counts from that
    // index. The index goes up by one whichever point is given, so the counting stays right only
    // when points leave from the front.
    auto bin = dataBinForDataPointIndex(point->sChartDataPointIndex());
    m_startDataPointIndex += 1;
    auto& points = m_dataSeries->mutableDataPoints();
    auto found = std::find(points.begin(), points.end(), point);
    if (found != points.end())
        points.erase(found);
    if (bin) {
        bin->removeDataPoint(point);
        invalidateBin(bin);
    }
}

// Drops the oldest points and returns them. Bins that become empty stay in the dictionary and are
// skipped by dataBinHoldingPoint.
std::vector<Ref<LChartInternalDataPoint>> LChartSeries::removeDataPointsFromStart(int32_t count)
{
    auto removed = m_dataSeries->removeSourcePointsFromStart(count);
    // Carried from point to point, so that bins already emptied are not walked again for each one.
    uint32_t firstBin = 0;
    for (const auto& point : removed) {
        auto bin = dataBinHoldingPoint(point, firstBin);
        m_startDataPointIndex += 1;
        if (bin) {
            bin->removeDataPoint(point);
            invalidateBin(bin);
        }
    }
    return removed;
}

// Finds a point's bin in three steps, from cheapest to dearest: the front of the first bin that
// has points, the bin found by counting, then every bin. firstBin is both read and moved forward,
// so a caller starts it at 0 and passes the same variable while it removes points.
Ref<LChartSeriesDataBin> LChartSeries::dataBinHoldingPoint(
    const Ref<LChartInternalDataPoint>& point, uint32_t& firstBin) const
{
    while (firstBin < m_dataBins->count()
        && m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(firstBin)->dataPoints().empty())
        ++firstBin;
    if (firstBin < m_dataBins->count()) {
        auto bin = m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(firstBin);
        if (bin->dataPoints().front() == point)
            return bin;
    }
    // Points binned out of order (an unsorted series): the bin found by counting, or any
    // that holds the point.
    auto holds = [&](const Ref<LChartSeriesDataBin>& bin) {
        const auto& points = bin->dataPoints();
        return std::find(points.begin(), points.end(), point) != points.end();
    };
    // Counting can name a bin that does not hold the point, so the result is accepted only after
    // looking inside it.
    if (auto bin = dataBinForDataPointIndex(point->sChartDataPointIndex()); bin && holds(bin))
        return bin;
    for (uint32_t i = 0; i < m_dataBins->count(); ++i)
        if (auto bin = m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(i); holds(bin))
            return bin;
    return nullptr;
}

namespace {

// Announcements add up until the next load reads them; a sum past the integers stops at their
// ends rather than wrapping to a count of the other sign.
int32_t addedCount(int32_t total, int32_t count)
{
    // The sum is made in 64 bits, where two 32-bit values cannot overflow: 2147483000 plus 1000 is
    // first formed in full and then held at 2147483647.
    int64_t sum = static_cast<int64_t>(total) + count;
    return static_cast<int32_t>(
        std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// Only records the announcement and sets the flag; no point is added here, and repeated calls add
// up.
void LChartSeries::appendNumberOfDataPoints(int32_t count)
{
    m_dataToAppendOrRemove = true;
    m_numberOfNewDataPoints = addedCount(m_numberOfNewDataPoints, count);
}

// Records how many points are to leave from the start, again without touching the data. The cap
// applies to the running total, not to the single call: with 10 points, two calls of 6 add up to
// 12, which is reported and cut to 10.
void LChartSeries::removeNumberOfDataPoints(int32_t count)
{
    m_numberOfPointsToRemoveFromStart = addedCount(m_numberOfPointsToRemoveFromStart, count);
    // The source's points read, those left out among them, or the points held when more.
    auto held = static_cast<int32_t>(std::min<int64_t>(
        std::max<int64_t>(static_cast<int64_t>(m_dataSeries->dataPoints().size()), m_dataSeries->sourcePointCount()),
        std::numeric_limits<int32_t>::max()));
    if (m_numberOfPointsToRemoveFromStart > held) {
        m_errorHandler->handleErrorWithMessageFromSource(
            NSString::stringWithFormat(
                "Unable to remove %ld data points, as the series only contains %ld data points.  Will "
                "remove %ld points from the series.",
                static_cast<long>(m_numberOfPointsToRemoveFromStart), static_cast<long>(held), static_cast<long>(held)),
            this);
        m_numberOfPointsToRemoveFromStart = held;
    }
    m_dataToAppendOrRemove = true;
}

void LChartSeries::clearAppendFlags()
{
    m_dataToAppendOrRemove = false;
    m_numberOfNewDataPoints = 0;
    m_numberOfPointsToRemoveFromStart = 0;
}

void LChartSeries::calcMinMax()
{
    m_dataSeries->updateRangesFromDataPoints();
}

const LChartOrderedDictionary& LChartSeries::dataBins() const
{
    return *m_dataBins;
}

// The bin's own flag and its place in the set go together; clearInvalidBins reaches the flags
// through the set, so a bin flagged elsewhere would not be reset by it.
void LChartSeries::invalidateBin(const Ref<LChartSeriesDataBin>& bin)
{
    bin->setInvalid(true);
    m_invalidBins->addObject(bin);
}

void LChartSeries::invalidateBinContainingDataPoint(const LChartInternalDataPoint& point)
{
    // The bin is found by the point's current value, not its index; a value that no bin covers
    // invalidates nothing.
    if (auto found = dataBinContainingChangedValue(changedValueOfDataPoint(point)))
        invalidateBin(found->first);
}

void LChartSeries::invalidateAllBins()
{
    for (uint32_t i = 0; i < m_dataBins->count(); ++i)
        invalidateBin(m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(i));
}

void LChartSeries::clearInvalidBins()
{
    // The flags are reset before the set is emptied, since the set is what tells which bins carry
    // them.
    for (const auto& object : *m_invalidBins)
        std::static_pointer_cast<LChartSeriesDataBin>(object)->setInvalid(false);
    m_invalidBins->removeAllObjects();
}

Ref<LChartSeriesDataBin> LChartSeries::dataBinWithStartValue(const Value& value)
{
    return LChartSeriesDataBin::initWithStartValueDataPointValueConverter(value, this);
}

Ref<LChartSeriesDataBin> LChartSeries::createAndInitialiseDataBinWithStartValue(const Value& value)
{
    auto bin = dataBinWithStartValue(value);
    // When no size has been set for the series, the bin keeps its own default.
    if (!m_maxNumberOfPointsInBin.isNilOrNull())
        bin->setMaxBinSize(m_maxNumberOfPointsInBin.intValue());
    return bin;
}

Ref<LChartSeriesDataBin> LChartSeries::addDataBinWithStartValue(const Value& value)
{
    auto bin = createAndInitialiseDataBinWithStartValue(value);
    // The bin is stored under its start value, which is what the lookups search by. addDataPoint
    // checks first that the key is free, as storing under a taken key would replace the bin there.
    m_dataBins->setObjectForKey(bin, value);
    return bin;
}

Ref<LChartSeriesDataBin> LChartSeries::addDataBinToContainDataPoint(const LChartInternalDataPoint& point)
{
    return addDataBinWithStartValue(changedValueOfDataPoint(point));
}

// Only the last bin is considered, so room left in earlier bins by removals is not filled again
// and points keep their order across bins. Null means that there are no bins or the last one is
// full.
Ref<LChartSeriesDataBin> LChartSeries::nextAvailableDataBin() const
{
    if (m_dataBins->count() == 0)
        return nullptr;
    auto last = m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(static_cast<uint32_t>(m_dataBins->count() - 1));
    return static_cast<int32_t>(last->dataPoints().size()) < last->maxBinSize() ? last : nullptr;
}

// Adds up bin sizes from the start index until they pass the index. With a start of 20 and bins of
// 10 and 5 points, index 29 falls in the first bin, 30 in the second, and 35 gives null. An index
// below the start gives the first bin.
Ref<LChartSeriesDataBin> LChartSeries::dataBinForDataPointIndex(int32_t index) const
{
    int64_t total = m_startDataPointIndex;
    for (uint32_t i = 0; i < m_dataBins->count(); ++i) {
        auto bin = m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(i);
        total += static_cast<int64_t>(bin->dataPoints().size());
        if (index < total)
            return bin;
    }
    return nullptr;
}

std::optional<std::pair<Ref<LChartSeriesDataBin>, int32_t>> LChartSeries::closestDataBinLessThanChangedValue(
    const Value& value) const
{
    // The bin returned starts strictly below the value. With keys 0, 10 and 20, the value 15 gives
    // the bin at position 1, while 10 gives position 0 and 0 gives none.
    const auto& keys = m_dataBins->allKeys();
    auto position = std::lower_bound(
        keys.begin(), keys.end(), value, [](const Value& a, const Value& b) { return compareValues(a, b) < 0; });
    auto i = static_cast<int32_t>(position - keys.begin());
    if (i == 0)
        return std::nullopt;
    return std::pair { m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(static_cast<uint32_t>(i - 1)), i - 1 };
}

std::optional<std::pair<Ref<LChartSeriesDataBin>, int32_t>> LChartSeries::dataBinContainingChangedValue(
    const Value& value) const
{
    const auto& keys = m_dataBins->allKeys();
    if (keys.empty())
        return std::nullopt;
    auto position = std::lower_bound(
        keys.begin(), keys.end(), value, [](const Value& a, const Value& b) { return compareValues(a, b) < 0; });
    // A value equal to a bin's start needs its own test, because
    // closestDataBinLessThanChangedValue would give the bin before it.
    if (position != keys.end() && compareValues(*position, value) == 0) {
        auto i = static_cast<uint32_t>(position - keys.begin());
        return std::pair { m_dataBins->objectAtIndexAs<LChartSeriesDataBin>(i), static_cast<int32_t>(i) };
    }
    auto closest = closestDataBinLessThanChangedValue(value);
    // A value may fall in the gap between two bins: if a bin runs from 0 to 8 and the next starts
    // at 10, then 8 belongs to the first and 9 to neither.
    if (closest && closest->first->endValue().doubleValue() >= value.doubleValue())
        return closest;
    return std::nullopt;
}

Ref<LChartSeriesDataBin> LChartSeries::dataBinWithStartingValue(const Value& value) const
{
    return m_dataBins->objectForKeyAs<LChartSeriesDataBin>(value);
}

int32_t LChartSeries::indexOfDataBin(const LChartSeriesDataBin& bin) const
{
    // The keys are in ascending order: found by halving, as every bin of a first frame asks for
    // the bin before it.
    const auto& keys = m_dataBins->allKeys();
    auto position = std::lower_bound(keys.begin(), keys.end(), bin.startValue(),
        [](const Value& a, const Value& b) { return compareValues(a, b) < 0; });
    if (position != keys.end() && compareValues(*position, bin.startValue()) == 0)
        return static_cast<int32_t>(position - keys.begin());
    // In an unsorted series the keys may be out of order and the halving can miss a key that is
    // there, so a miss is settled by a full scan; -1 then means that no bin starts at that value.
    for (size_t i = 0; i < keys.size(); ++i)
        if (compareValues(keys[i], bin.startValue()) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Drops the bins but leaves the points in the data series. The invalid set is emptied too, or it
// would still refer to bins the series no longer has.
void LChartSeries::clearDataBins()
{
    m_dataBins->removeAllObjects();
    m_invalidBins->removeAllObjects();
}

// The changed value is the one points are binned along: x at orientation 0, y otherwise. The
// measured value is the other of the two, and the two setters below must follow the same rule.
Value LChartSeries::changedValueOfDataPoint(const LChartInternalDataPoint& point) const
{
    return orientation() == 0 ? point.xValue() : point.yValue();
}

Value LChartSeries::measuredValueOfDataPoint(const LChartInternalDataPoint& point) const
{
    return orientation() == 0 ? point.yValue() : point.xValue();
}

void LChartSeries::setChangedValueOfDataPoint(const Value& value, LChartInternalDataPoint& point) const
{
    if (orientation() == 0)
        point.setXValue(value);
    else
        point.setYValue(value);
}

void LChartSeries::setMeasuredValueOfDataPoint(const Value& value, LChartInternalDataPoint& point) const
{
    if (orientation() == 0)
        point.setYValue(value);
    else
        point.setXValue(value);
}

// Visibility and animation.

void LChartSeries::startAnimation(LChartAnimation& starting, const LChartAnimation& stopping)
{
    // Start from where the other animation had got to, so the series turns around smoothly.
    double stoppingElapsed = stopping.timeElapsed().doubleValue();
    double stoppingDuration = stopping.duration().doubleValue();
    // Only an animation that is active and not yet at its end counts as interrupted; the test for
    // a positive duration also guards the division below.
    bool unfinished = m_activeAnimation == &stopping && stoppingElapsed < stoppingDuration && stoppingDuration > 0;
    // The share still to run is mirrored and scaled to the new duration: an exit stopped at 0.25
    // of 1 second starts a 2 second entry at 2 * (1 - 0.25) = 1.5, with only the last quarter left
    // to play.
    double elapsed = unfinished ? starting.duration().doubleValue() * (1 - stoppingElapsed / stoppingDuration) : 0;
    starting.setTimeElapsed(Value(elapsed));
    m_activeAnimation = &starting;
}

void LChartSeries::setHidden(bool hidden)
{
    // A repeated call changes nothing, so it does not restart an animation that is already
    // running.
    if (hidden == m_hidden)
        return;
    // The hidden state changes at once, while m_isExiting tells that the series is still on its
    // way out.
    m_hidden = hidden;
    m_delayAnimation = false;
    m_requiresRecalculation = true;
    if (hidden) {
        startAnimation(*m_exitAnimation, *m_entryAnimation);
        m_exitAnimation->setReverse(true);
        m_isEntering = false;
        m_isExiting = true;
    } else {
        startAnimation(*m_entryAnimation, *m_exitAnimation);
        m_entryAnimation->setReverse(false);
        m_isExiting = false;
        m_isEntering = true;
    }
    // A step of 0 lets an animation of zero length end right here, since its elapsed time is not
    // below its duration. When no animation can run, no frames would come to finish it, so it is
    // ended directly.
    if (animationCanRun())
        updateAnimation(0);
    else
        endAnimationAtOnce();
}

void LChartSeries::setAnimationEnabled(bool enabled)
{
    m_animationEnabled = enabled;
    // Switching animation off in mid-course must finish the entry or exit, or its flag would stay
    // set. Switching it on starts nothing by itself.
    if (!enabled && (m_isEntering || m_isExiting))
        endAnimationAtOnce();
}

bool LChartSeries::animationCanRun() const
{
    // Frames are asked for only while an animated series enters or leaves, and a series without
    // points draws nothing that could show the animation.
    return m_animationEnabled && m_dataSeries && !m_dataSeries->dataPoints().empty();
}

void LChartSeries::endAnimationAtOnce()
{
    // With no active animation there is nothing to run to its end, so just the flags are cleared.
    if (!m_activeAnimation) {
        m_isEntering = m_isExiting = false;
        return;
    }
    m_delayAnimation = false;
    // The pointer stays set after the end; the full elapsed time is what tells startAnimation that
    // nothing was interrupted.
    m_activeAnimation->setTimeElapsed(m_activeAnimation->duration());
    animationEnded(*m_activeAnimation);
}

void LChartSeries::finishEntryOrExit()
{
    // An exit that ends with a re-entry starts the entry: that ends too.
    for (int round = 0; round < 2 && (m_isEntering || m_isExiting); ++round)
        endAnimationAtOnce();
}

void LChartSeries::updateAnimation(double seconds)
{
    // While the delay flag is set, the time passed is dropped and not made up later.
    if (m_delayAnimation || !m_activeAnimation)
        return;
    auto* animation = m_activeAnimation;
    // The argument is the step since the last call, not a point in time; it is added to the
    // elapsed time.
    animation->setTimeElapsed(Value(animation->timeElapsed().floatValue() + static_cast<float>(seconds)));
    // Read in the precision the time is kept and drawn in: a duration a float holds only
    // rounded is reached once the float sum reaches it, where the drawing shows the end. Read
    // as doubles, the series went on entering or leaving after that until another frame came.
    if (animation->timeElapsed().floatValue() < animation->duration().floatValue())
        return;
    animationEnded(*animation);
}

void LChartSeries::animationEnded(const LChartAnimation& animation)
{
    // The animation is recognised by its address, so one that is neither the current exit nor the
    // current entry animation changes nothing.
    if (&animation == m_exitAnimation.get()) {
        m_isExiting = false;
        if (m_shouldReenter) {
            // The request is used up here, so that a later exit does not bring the series back
            // again. setHidden then starts the entry, which may itself end at once if animation
            // cannot run.
            m_shouldReenter = false;
            setHidden(false);
        }
    } else if (&animation == m_entryAnimation.get()) {
        m_isEntering = false;
    }
}

void LChartSeries::setEntryAnimation(const Ref<LChartAnimation>& animation)
{
    // The active pointer does not own its animation, so whether it points to the old one must be
    // settled before that is replaced. The old animation is detached before the new one is
    // attached; this order also works when the same object is passed again.
    bool active = m_activeAnimation && m_activeAnimation == m_entryAnimation.get();
    if (m_entryAnimation)
        m_entryAnimation->setSeries(nullptr);
    m_entryAnimation = animation;
    if (animation)
        animation->setSeries(this);
    // A running entry goes on with the new animation, at that animation's own elapsed time. With
    // null there is no active animation left, and endAnimationAtOnce then only clears the flags.
    if (active)
        m_activeAnimation = animation.get();
}

void LChartSeries::setExitAnimation(const Ref<LChartAnimation>& animation)
{
    bool active = m_activeAnimation && m_activeAnimation == m_exitAnimation.get();
    if (m_exitAnimation)
        m_exitAnimation->setSeries(nullptr);
    m_exitAnimation = animation;
    if (animation)
        animation->setSeries(this);
    // As with the entry, the active pointer has to follow, or it would keep pointing to an
    // animation that may be gone.
    if (active)
        m_activeAnimation = animation.get();
}

void LChartSeries::sendAnimationDidFinishCallback(LChartAnimation&)
{
    // FIXME: tell the chart's delegate (series did finish animating) once the chart view exists.
}

float LChartSeries::resolutionScale() const
{
    auto screen = UIScreen::mainScreen();
    // Without a main screen, one point counts as one pixel.
    return screen ? static_cast<float>(screen->scale()) : 1.0f;
}

// Styles and keys.

void LChartSeries::applyStylesFromThemeAtStyleIndexPreservingSetValues(
    const LChartTheme& theme, int32_t index, bool preservingSetValues)
{
    auto normal = themeStyle(theme, index, false);
    auto selected = themeStyle(theme, index, true);
    // Without preserving, the theme's styles replace the current ones outright, and changes made
    // to those are lost to the series; otherwise the theme's styles are only handed on as a
    // supplement.
    if (!preservingSetValues) {
        m_style = normal;
        m_selectedStyle = selected;
        return;
    }
    supplementStylesFromStyles(normal, selected);
}

std::string LChartSeries::stringForKeyWithDataPoint(const std::string& key, const LChartDataPoint*) const
{
    // The label is the key with a colon and a space: "Open" becomes "Open: ". This version does
    // not use the data point, so callers can pass null for it.
    return NSString::stringWithFormat("%@: ", key);
}

// Despite its parameter's name, this compares labels: the argument must equal what
// stringForKeyWithDataPoint makes of a key. A match gives the key's position from 0, and no match
// gives an empty value.
Value LChartSeries::intRepresentationFromKey(const std::string& key) const
{
    auto keys = orderedKeysForDataValues();
    for (size_t i = 0; i < keys.size(); ++i)
        if (stringForKeyWithDataPoint(keys[i], nullptr) == key)
            return Value(static_cast<int32_t>(i));
    return {};
}

std::vector<std::string> LChartSeries::xValueKeys() const
{
    return m_dataSeries->xValueKeys();
}

std::vector<std::string> LChartSeries::yValueKeys() const
{
    return m_dataSeries->yValueKeys();
}

std::vector<std::string> LChartSeries::valueKeys() const
{
    return m_dataSeries->valueKeys();
}

std::optional<std::string> LChartSeries::stringForValueWithKeyWithDataPoint(
    const std::string& key, LChartDataPoint& point, LChartAxis* axis) const
{
    // The axis decides whether the point is asked for an x or a y value, and also formats it. A
    // point that cannot answer for that axis gives nullopt; the general value is not tried in its
    // place.
    if (axis) {
        if (axis->isXAxis()) {
            if (point.respondsToSChartXValueForKey())
                return axis->stringForId(point.sChartXValueForKey(key));
        } else if (point.respondsToSChartYValueForKey()) {
            return axis->stringForId(point.sChartYValueForKey(key));
        }
        return std::nullopt;
    }
    if (point.respondsToSChartValueForKey())
        return NSString::stringWithFormat("%@", point.sChartValueForKey(key));
    return std::nullopt;
}

// The comparator orders labels by the position of their key in the series' own list. It holds a
// copy of the labels, so it does not need the series to stay alive, and it does not follow later
// changes to the keys.
std::function<int(const std::string&, const std::string&)> LChartSeries::comparatorForValueKeys() const
{
    // The positions are looked up once, so sorting does not relabel every key per comparison.
    std::vector<std::string> labels;
    for (const auto& key : orderedKeysForDataValues())
        labels.push_back(stringForKeyWithDataPoint(key, nullptr));
    return [labels = std::move(labels)](const std::string& a, const std::string& b) {
        auto position = [&](const std::string& label) {
            // A label that is not in the list gets the position just past the end, so it sorts
            // after all known ones: with two known labels, theirs are 0 and 1 and an unknown one
            // gets 2.
            return static_cast<size_t>(std::find(labels.begin(), labels.end(), label) - labels.begin());
        };
        size_t pa = position(a);
        size_t pb = position(b);
        if (pa != pb)
            return pa < pb ? -1 : 1;
        if (pa < labels.size())
            return 0;
        // Both labels are unknown here and share that last position, so they are ordered as text
        // to keep the sorting consistent.
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    };
}

// The base leaves the distance info as the caller set it.
void LChartSeries::distanceInfoToPointInChartIsOnlySeries(
    LChartSeriesDistanceInfo&, LChartPoint, const LChartHitTestHost&, bool)
{
}

// Reports a fatal error when a geometry question reaches the base class. The four methods below
// call it, so each concrete kind must answer them itself.
void LChartSeries::assertIsGenericSeries() const
{
    errorHandler()->handleFatalErrorWithMessageFromSource(
        "A generic LChartSeries has been created, use a subclass instead", this);
}

Value LChartSeries::centreXOfDataPointAtIndexOnChart(int32_t, const LChartHitTestHost&) const
{
    assertIsGenericSeries();
    // Only reached if the error handler returns; the caller then gets an empty value instead of a
    // position.
    return {};
}

Value LChartSeries::centreYOfDataPointAtIndexOnChart(int32_t, const LChartHitTestHost&) const
{
    assertIsGenericSeries();
    return {};
}

Value LChartSeries::widthOfDataPointAtIndexOnChart(int32_t, const LChartHitTestHost&) const
{
    assertIsGenericSeries();
    return {};
}

Value LChartSeries::heightOfDataPointAtIndexOnChart(int32_t, const LChartHitTestHost&) const
{
    assertIsGenericSeries();
    return {};
}
