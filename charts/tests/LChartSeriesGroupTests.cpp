/*
 * Exercises a group that coordinates several series sharing one x and one y axis: it numbers slots
 * and stacks, maps points, draws, holds series back during entrances, picks baselines and reports
 * ranges. The earlier tests use fake series with freely settable state that write the calls they
 * receive into a shared log, so the order of work is compared as strings. The later ones use real
 * line and column series and compare coordinates. Whole-group mapping and drawing come after the
 * series are added and setStacks has numbered them.
 */
#include "charts/LChartSeriesGroup.h"

#include "charts/LChartColumnSeries.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartNumberRange.h"
#include "charts/LChartOrderedDictionary.h"
#include "charts/LChartSeriesDataBin.h"
#include "charts/LatticeChartLog.h"
#include "charts/tests/ChartAxisFixtures.h"
#include "charts/tests/ChartTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A series as its group sees it; it records what the group asks of it into a shared log.
class FakeGroupedSeries final : public LChartGroupedSeries {
public:
    // The log is borrowed, so it must outlive the series.
    FakeGroupedSeries(std::string name, std::vector<std::string>* log)
        : name(std::move(name))
        , log(log)
    {
    }

    std::string name;
    std::vector<std::string>* log;
    // The class checks need a class, a subclass of it and a stranger; LChartRange,
    // LChartNumberRange and LChartAxis fill those parts.
    Class cls { LChartRange::classObject() };
    Ref<LChartDataSeries> data { LChartDataSeries::init() };
    int32_t seriesOrientation { 0 };
    bool barColumn { false };
    Value stack;
    // Slot 0 is a real slot, so -1 marks a series that has not been numbered.
    int32_t slot { -1 };
    int32_t count { 0 };
    bool stacked { false };
    bool isHidden { false };
    bool entering { false };
    bool exiting { false };
    bool recalc { false };
    bool reenter { false };
    bool delay { false };
    Value ownBaseline;
    Ref<LChartRange> visible;
    std::vector<Value> bins;
    // NAN equals nothing, so a baseline check fails if the series was never drawn.
    float drawnBaseline { NAN };
    // Weak, because the group already holds its series and a strong reference back would keep both
    // alive for good.
    Weak<LChartSeriesGroup> group;

    LChartDataSeries* dataSeries() const override { return data.get(); }
    bool isBarColumnSeries() const override { return barColumn; }
    int32_t orientation() const override { return seriesOrientation; }
    int32_t numSeries() const override { return count; }
    int32_t index() const override { return slot; }
    Class seriesClass() const override { return cls; }
    Value stackIndex() const override { return stack; }
    void setStackIndex(const Value& value) override { stack = value; }
    void setIndex(int32_t value) override { slot = value; }
    void setNumSeries(int32_t value) override { count = value; }
    bool isStacked() const override { return stacked; }
    void setIsStacked(bool value) override { stacked = value; }
    bool hidden() const override { return isHidden; }
    void setHidden(bool value) override { isHidden = value; }
    bool isEntering() const override { return entering; }
    bool isExiting() const override { return exiting; }
    bool requiresRecalculation() const override { return recalc; }
    void setRequiresRecalculation(bool value) override { recalc = value; }
    bool shouldReenter() const override { return reenter; }
    void setShouldReenter(bool value) override { reenter = value; }
    bool delayAnimation() const override { return delay; }
    void setDelayAnimation(bool value) override { delay = value; }
    Value baseline() const override { return ownBaseline; }
    void setSeriesGroup(const Weak<LChartSeriesGroup>& value) override { group = value; }
    std::vector<Value> invalidBinKeys() const override { return bins; }
    void clearStackedRange() override { }
    void mapDataPointOnXAxisAndYAxis(LChartInternalDataPoint&, LChartAxis&, LChartAxis&) override
    {
        log->push_back("single " + name);
    }
    void mapWithStackedSeriesOnXAxisAndYAxis(
        const std::vector<Ref<LChartGroupedSeries>>& list, LChartAxis&, LChartAxis&) override
    {
        log->push_back("stack " + names(list));
    }
    // Logs how many bin keys arrived, then the stack members in the order given, as in "bins 2
    // ab".
    void mapInvalidBinsWithStackedSeriesOnXAxisAndYAxis(const std::vector<Value>& invalid,
        const std::vector<Ref<LChartGroupedSeries>>& list, LChartAxis&, LChartAxis&) override
    {
        log->push_back("bins " + std::to_string(invalid.size()) + " " + names(list));
    }
    // The entering flag doubles as the answer to whether another frame is wanted, which lets a
    // test steer the group's own answer.
    bool drawWithDrawerWithGLBaselineAndGLTranslation(
        LChartDrawer&, float baseline, const LChartGLTranslation&) override
    {
        drawnBaseline = baseline;
        log->push_back("draw " + name);
        return entering;
    }
    void updateWithDrawerAndGLTranslation(LChartDrawer&, const LChartGLTranslation&) override { }
    Ref<LChartRange> visibleRangeOnAxis(const LChartAxis&) const override { return visible; }

    // The static_cast is valid only while each series in the list is a fake, so a test that mixes
    // real series into such a group must not reach this.
    static std::string names(const std::vector<Ref<LChartGroupedSeries>>& list)
    {
        std::string text;
        for (const auto& entry : list)
            text += static_cast<FakeGroupedSeries&>(*entry).name;
        return text;
    }
};

// Member order matters here: the axes exist before the constructor body builds the group from
// them, and the log, declared first, is destroyed after the group that holds the series writing to
// it.
struct GroupFixture {
    std::vector<std::string> log;
    Ref<LChartAxis> x { LChartNumberAxis::init() };
    Ref<LChartAxis> y { LChartNumberAxis::init() };
    FakeAxisChart chart;
    Ref<LChartSeriesGroup> group;

    GroupFixture() { group = LChartSeriesGroup::initWithXAxisAndYAxisErrorHandler(x, y, LatticeChartLog::logger()); }

    // A stack index also marks the series as stacked, while the default nil leaves it single. The
    // one blank point gives mapping something to work on, so a single series leaves exactly one
    // "single" entry per mapping.
    std::shared_ptr<FakeGroupedSeries> add(const std::string& name, Value stack = {})
    {
        auto series = std::make_shared<FakeGroupedSeries>(name, &log);
        series->stack = stack;
        series->stacked = !stack.isNil();
        series->data->mutableDataPoints().push_back(LChartInternalDataPoint::init());
        group->addSeries(series);
        return series;
    }
};

} // namespace

TEST(LChartSeriesGroup, NumbersSlotsAndStacks)
{
    struct Case {
        const char* name;
        std::vector<Value> stacks;
        std::vector<int32_t> slots;
        int32_t numStacks;
    };
    // Members of a stack share one slot and an unstacked series takes its own. Slots follow first
    // appearance, not the size of the index: with 2, 1 and 2.0 the first series gets slot 0, the
    // second slot 1, and the third joins slot 0 because 2 and 2.0 compare equal.
    const Case cases[] = {
        { "two share a stack", { Value(1), Value(1), Value() }, { 0, 0, 1 }, 1 },
        { "two stacks", { Value(1), Value(2) }, { 0, 1 }, 2 },
        { "equal numbers of two kinds share", { Value(2), Value(1), Value(2.0) }, { 0, 1, 0 }, 2 },
        { "none stacked", { Value(), Value() }, { 0, 1 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFixture f;
        std::vector<std::shared_ptr<FakeGroupedSeries>> series;
        for (size_t i = 0; i < c.stacks.size(); ++i)
            series.push_back(f.add(std::string(1, char('a' + i)), c.stacks[i]));
        f.group->setStacks();
        // Slots count from 0, so the total is the highest one plus 1: { 0, 0, 1 } gives 2. Each
        // series is told this total, not its own position.
        int32_t slots = *std::max_element(c.slots.begin(), c.slots.end()) + 1;
        for (size_t i = 0; i < series.size(); ++i) {
            EXPECT_EQ(series[i]->slot, c.slots[i]) << i;
            EXPECT_EQ(series[i]->count, slots) << i;
            if (c.stacks[i].isNil()) {
                EXPECT_FALSE(series[i]->stacked);
            }
        }
        // Counts distinct stack indexes only. The first row has two slots but one stack, as its
        // unstacked series does not count.
        EXPECT_EQ(f.group->numStacks(), c.numStacks);
        EXPECT_EQ(f.group->seriesAreStacked(), c.numStacks > 0);
        EXPECT_EQ(series.front()->group.lock(), f.group);
    }
}

TEST(LChartSeriesGroup, TakesClassAndOrientationFromTheFirstSeriesAndRefusesForeignClasses)
{
    GroupFixture f;
    auto first = std::make_shared<FakeGroupedSeries>("a", &f.log);
    // Differs from the default of 0, so the check below can tell an adopted orientation from an
    // untouched one.
    first->seriesOrientation = 1;
    f.group->addSeries(first);
    EXPECT_EQ(f.group->seriesClass(), LChartRange::classObject());
    EXPECT_EQ(f.group->seriesOrientation(), 1);

    auto subclass = std::make_shared<FakeGroupedSeries>("b", &f.log);
    subclass->cls = LChartNumberRange::classObject();
    f.group->addSeries(subclass);
    EXPECT_EQ(f.group->groupedSeries().size(), 2u);
    // The second series has orientation 0, yet the group keeps the one it took from the first.
    EXPECT_EQ(f.group->seriesOrientation(), 1);

    // While this object lives, a fatal error arrives as a ChartFatalError that the test can catch.
    FatalErrorsThrow fatal;
    auto foreign = std::make_shared<FakeGroupedSeries>("c", &f.log);
    foreign->cls = LChartAxis::classObject();
    try {
        f.group->addSeries(foreign);
        FAIL() << "a foreign series was added";
    } catch (const ChartFatalError& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot add series of type LChartAxis to group of type LChartRange"),
            std::string::npos);
    }
}

TEST(LChartSeriesGroup, DrawsStacksLastMemberFirstAndSingleSlotsInGroupOrder)
{
    {
        GroupFixture f;
        f.add("a", Value(1));
        f.add("b", Value(1));
        f.add("c");
        f.group->setStacks();
        f.group->drawSeriesOnChart(&f.chart);
        // The stack of a and b holds the first slot and is drawn whole, from its last member back
        // to its first, before c in the next slot.
        EXPECT_EQ(f.log, (std::vector<std::string> { "draw b", "draw a", "draw c" }));
    }
    {
        GroupFixture f;
        f.add("a", Value(1));
        f.add("b", Value(2));
        f.group->setStacks();
        f.group->drawSeriesOnChart(&f.chart);
        // Two stacks of one member each keep the group order; the reversal applies only inside a
        // stack.
        EXPECT_EQ(f.log, (std::vector<std::string> { "draw a", "draw b" }));
    }
}

TEST(LChartSeriesGroup, AnswersWhetherAnotherFrameIsWantedAndSkipsDelayedSeries)
{
    GroupFixture f;
    auto a = f.add("a");
    auto b = f.add("b");
    f.group->setStacks();
    // A delayed series is passed over when drawing, which is why b is missing from the log.
    b->delay = true;
    EXPECT_FALSE(f.group->drawSeriesOnChart(&f.chart));
    EXPECT_EQ(f.log, (std::vector<std::string> { "draw a" }));
    // The group's answer comes from what its drawn series return, and the fake returns this flag.
    a->entering = true;
    EXPECT_TRUE(f.group->drawSeriesOnChart(&f.chart));
}

TEST(LChartSeriesGroup, MapsStacksTogetherAndDropsStacksOnLogarithmicAxes)
{
    {
        GroupFixture f;
        f.add("a", Value(1));
        f.add("b");
        f.add("c", Value(1));
        auto hidden = f.add("d", Value(1));
        hidden->isHidden = true;
        f.group->setStacks();
        f.group->mapSeries();
        // Single series are mapped before stacks, so b comes first although a was added earlier.
        // The hidden d is left out of the list handed to the stack.
        EXPECT_EQ(f.log, (std::vector<std::string> { "single b", "stack ac" }));
    }
    {
        GroupFixture f;
        f.y = LChartLogarithmicAxis::init();
        // The group received its axes when it was built, so changing f.y alone would not reach it.
        // The new group must also be in place before add, which puts series into whatever group
        // the fixture holds.
        f.group = LChartSeriesGroup::initWithXAxisAndYAxisErrorHandler(f.x, f.y, LatticeChartLog::logger());
        auto a = f.add("a", Value(1));
        a->recalc = true;
        f.group->setStacks();
        // Numbering still counts the stack on a logarithmic axis; it is mapSeries that dissolves
        // it.
        EXPECT_EQ(f.group->numStacks(), 1);
        f.group->mapSeries();
        // The series loses both its stack index and its stacked flag and is then mapped as a
        // single one, which the log confirms.
        EXPECT_TRUE(a->stack.isNil());
        EXPECT_FALSE(a->stacked);
        EXPECT_EQ(f.group->numStacks(), 0);
        // Mapping also clears the request for recalculation, so the same work is not asked for
        // again.
        EXPECT_FALSE(a->recalc);
        EXPECT_EQ(f.log, (std::vector<std::string> { "single a" }));
    }
}

TEST(LChartSeriesGroup, MapsAppendedPointsOfAStackThroughItsInvalidBins)
{
    GroupFixture f;
    auto a = f.add("a", Value(1));
    // 1.0 equals 1, so b belongs to a's stack, whereas c with index 2 does not.
    f.add("b", Value(1.0));
    f.add("c", Value(2));
    f.add("d", Value(1))->isHidden = true;
    auto single = f.add("e");
    // Only a has invalid bins, so the two keys in the log are its own.
    a->bins = { Value(0), Value(64) };
    // For a stacked series the group passes on the invalid bin keys and the visible members of
    // that stack instead of the points. For an unstacked one it maps the given points one by one.
    f.group->mapDataPointsInSeries(a->data->dataPoints(), a);
    f.group->mapDataPointsInSeries(single->data->dataPoints(), single);
    EXPECT_EQ(f.log, (std::vector<std::string> { "bins 2 ab", "single e" }));
}

TEST(LChartSeriesGroup, HidesTheRestOfAStackWhileAMemberEntersAndReleasesItAfterwards)
{
    GroupFixture f;
    auto a = f.add("a", Value(1));
    auto b = f.add("b", Value(1));
    auto c = f.add("c", Value(1));
    // One member of a stack of three starts to enter while the other two are showing.
    b->entering = true;
    b->recalc = true;
    // These queries do more than read: once they have run, a and c are hidden and marked to
    // re-enter, and b is delayed. A caller that leaves one out or reorders them may change what
    // gets drawn.
    EXPECT_TRUE(f.group->requiresRecalculation());
    EXPECT_TRUE(f.group->aSeriesIsEntering());
    // True although no member has its exiting flag set.
    EXPECT_TRUE(f.group->aSeriesIsExiting());
    EXPECT_TRUE(a->isHidden);
    EXPECT_TRUE(a->reenter);
    EXPECT_TRUE(c->isHidden);
    EXPECT_FALSE(b->isHidden);
    EXPECT_TRUE(b->delay);

    // Once nothing asks for re-mapping and nothing exits, the entering member goes ahead.
    b->recalc = false;
    // Hidden by hand, so the check below shows that the group itself brings the member back.
    b->isHidden = true;
    EXPECT_FALSE(f.group->requiresRecalculation());
    EXPECT_FALSE(f.group->aSeriesIsExiting());
    EXPECT_FALSE(b->isHidden);
    EXPECT_FALSE(b->delay);
}

TEST(LChartSeriesGroup, ChoosesEachSeriesBaseline)
{
    struct Case {
        const char* name;
        bool log;
        Value own;
        bool stacked;
        bool barColumn;
        double expected;
    };
    // With a default range of 10 to 50, a plain line starts at 10 and a column at the linear axis
    // baseline 0. The logarithmic axis has baseline 1. An own baseline of 100 on a single series
    // is converted to log10(100) = 2, while a stacked series keeps the 100 unconverted.
    const Case cases[] = {
        { "line without a baseline starts at the default minimum", false, Value(), false, false, 10 },
        { "column without a baseline uses the axis baseline", false, Value(), false, true, 0 },
        { "stacked without a baseline uses the axis baseline", true, Value(), true, false, 1 },
        { "own baseline, stacked, is taken as it is", true, Value(100), true, false, 100 },
        { "own baseline, single, goes through the axis", true, Value(100), false, false, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFixture f;
        if (c.log) {
            f.y = LChartLogarithmicAxis::init();
            f.group = LChartSeriesGroup::initWithXAxisAndYAxisErrorHandler(f.x, f.y, LatticeChartLog::logger());
        }
        // Set after the axis may have been replaced, otherwise the range would stay behind on the
        // discarded one.
        f.y->setDefaultRangeInternal(LChartNumberRange::initWithMinimumAndMaximum(Value(10), Value(50)));
        auto series = f.add("a");
        series->ownBaseline = c.own;
        series->stacked = c.stacked;
        series->barColumn = c.barColumn;
        EXPECT_DOUBLE_EQ(f.group->baselineForSeries(*series), c.expected);
        f.group->setStacks();
        // The series has no stack index, so setStacks clears its stacked flag; the flag has to be
        // put back for drawing to see the same case as the direct call above.
        series->stacked = c.stacked;
        f.group->drawSeriesOnChart(&f.chart);
        // Drawing passes the baseline on as a float, hence the conversion and the looser
        // comparison.
        EXPECT_FLOAT_EQ(series->drawnBaseline, static_cast<float>(c.expected));
    }
}

TEST(LChartSeriesGroup, TranslatesTheVisibleRangesIntoTheDrawingSurface)
{
    GroupFixture f;
    f.x->setAxisRangeInternal(LChartNumberRange::initWithMinimumAndMaximum(Value(20), Value(120)));
    f.y->setAxisRangeInternal(LChartNumberRange::initWithMinimumAndMaximum(Value(-4), Value(6)));
    f.chart.drawer.bounds = { { 0, 0 }, { 200, 100 } };
    LChartGLTranslation t = f.group->translationForChart(&f.chart);
    // The scale is half the axis range: (120 - 20) / 2 = 50 on x and (6 + 4) / 2 = 5 on y. The
    // offset is the axis minimum less the middle of the surface: 20 - 100 = -80 and -4 - 50 = -54.
    EXPECT_FLOAT_EQ(t.xScale, 50);
    EXPECT_FLOAT_EQ(t.xOffset, -80);
    EXPECT_FLOAT_EQ(t.yScale, 5);
    EXPECT_FLOAT_EQ(t.yOffset, -54);

    // The constant surface of the chart view: clip x = (c - xOffset) / xScale - 1.
    f.chart.drawer.bounds = { { -500, -500 }, { 500, 500 } };
    t = f.group->translationForChart(&f.chart);
    // Both ends of the axis must meet the clip edges, which together hold only for a scale of 50
    // and an offset of 20: (120 - 20) / 50 - 1 = 1.
    EXPECT_FLOAT_EQ((20 - t.xOffset) / t.xScale - 1, -1);
    EXPECT_FLOAT_EQ((120 - t.xOffset) / t.xScale - 1, 1);

    // No surface size yet: finite values, the same as the limit of the formula.
    f.chart.drawer.bounds = { { 0, 0 }, { 0, 0 } };
    t = f.group->translationForChart(&f.chart);
    EXPECT_FLOAT_EQ(t.xScale, 50);
    EXPECT_FLOAT_EQ(t.xOffset, 20);
    // Without a view the result is the same as for an empty surface: half the range as scale and
    // the bare axis minimum as offset.
    f.chart.hasView = false;
    t = f.group->translationForChart(&f.chart);
    EXPECT_FLOAT_EQ(t.yScale, 5);
    EXPECT_FLOAT_EQ(t.yOffset, -4);
}

TEST(LChartSeriesGroup, ReportsTheRangeItsShownSeriesCover)
{
    GroupFixture f;
    auto a = f.add("a");
    a->visible = LChartNumberRange::initWithMinimumAndMaximum(Value(3), Value(8));
    // Hidden and not exiting, so its 3 to 8 does not count. The group still returns a range
    // object, but with nil ends.
    a->isHidden = true;
    auto range = f.group->visibleRangeForAxis(*f.y);
    EXPECT_TRUE(range->minimum().isNil());
    EXPECT_TRUE(range->maximum().isNil());

    // An exiting series counts even while hidden. Joined with b's -2 to 5 this gives -2 to 8, and
    // c, which has no range, is skipped.
    a->exiting = true;
    auto b = f.add("b");
    b->visible = LChartNumberRange::initWithMinimumAndMaximum(Value(-2), Value(5));
    f.add("c");
    range = f.group->visibleRangeForAxis(*f.y);
    EXPECT_DOUBLE_EQ(range->min(), -2);
    EXPECT_DOUBLE_EQ(range->max(), 8);
}

namespace {

// A series of the kind through the points, with the stack index when one is given.
template <typename Series>
Ref<Series> seriesThrough(const std::vector<std::pair<double, double>>& points, Value stack = {})
{
    // The points are added in the order given, so the tests can address them by index afterwards.
    auto series = Series::init();
    for (auto [x, y] : points) {
        auto p = LChartInternalDataPoint::init();
        p->setXValue(Value(x));
        p->setYValue(Value(y));
        series->addDataPoint(p);
    }
    if (!stack.isNil())
        series->setStackIndex(stack);
    return series;
}

} // namespace

TEST(LChartSeriesGroup, GroupsMapsAndDrawsRealLineSeries)
{
    GroupFixture f;
    f.x->setChart(&f.chart);
    f.y->setChart(&f.chart);
    f.y->setAxisOrientation(1);
    auto lower = seriesThrough<LChartLineSeries>({ { 0, 1 }, { 1, 2 }, { 2, 3 } });
    auto upper = seriesThrough<LChartLineSeries>({ { 0, 0 }, { 2, -1 }, { 4, -2 } });
    f.group->addSeries(lower);
    f.group->addSeries(upper);
    EXPECT_EQ(f.group->seriesClass(), LChartLineSeries::classObject());
    EXPECT_EQ(lower->seriesGroup().lock(), f.group);

    f.group->setStacks();
    EXPECT_EQ(upper->index(), 1);
    EXPECT_EQ(upper->numSeries(), 2);
    lower->calcMinMax();
    upper->calcMinMax();
    f.group->mapSeries();
    const auto& mapped = upper->dataSeries()->dataPoints();
    // Neither series is stacked, so the drawing coordinates equal the data values.
    EXPECT_DOUBLE_EQ(mapped[2]->xCoord(), 4);
    EXPECT_DOUBLE_EQ(mapped[2]->yCoord(), -2);

    // The group's ranges cover both series on each axis.
    auto onX = f.group->visibleRangeForAxis(*f.x);
    auto onY = f.group->visibleRangeForAxis(*f.y);
    ASSERT_TRUE(onX && onY);
    EXPECT_DOUBLE_EQ(onX->min(), 0);
    EXPECT_DOUBLE_EQ(onX->max(), 4);
    EXPECT_DOUBLE_EQ(onY->min(), -2);
    EXPECT_DOUBLE_EQ(onY->max(), 3);

    // Drawing hands both series' lines to the surface once; a second pass has nothing invalid.
    f.group->drawSeriesOnChart(&f.chart);
    // Calls from this index on belong to the second pass, which may only update the translation
    // because the first pass left no invalid bins.
    size_t drawn = f.chart.drawer.calls.size();
    EXPECT_GT(drawn, 0u);
    EXPECT_TRUE(lower->invalidBinKeys().empty());
    f.group->drawSeriesOnChart(&f.chart);
    for (size_t i = drawn; i < f.chart.drawer.calls.size(); ++i)
        EXPECT_EQ(f.chart.drawer.calls[i].primitive, "updateSeriesWithTranslation");

    // A column series is not a line series.
    FatalErrorsThrow fatal;
    // The first series fixed the group's class as LChartLineSeries, and a column series does not
    // descend from it.
    EXPECT_THROW(f.group->addSeries(LChartColumnSeries::init()), ChartFatalError);
}

TEST(LChartSeriesGroup, StacksRealLineSeriesOnTheSeriesBelow)
{
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> lower;
        std::vector<double> upperCoords;
        std::vector<double> lowCoords;
    };
    // The upper series is 10, 20, 30 at x 1, 2, 3 in both rows. In the second row the lower series
    // has no point at x 2, so its height is taken halfway between 1 and 3, which is 2, and the sum
    // is again 22.
    const Case cases[] = {
        { "points at every x", { { 1, 1 }, { 2, 2 }, { 3, 3 } }, { 11, 22, 33 }, { 1, 2, 3 } },
        { "the lower series interpolated where it has no point", { { 1, 1 }, { 3, 3 } }, { 11, 22, 33 }, { 1, 2, 3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GroupFixture f;
        f.y->setAxisOrientation(1);
        auto lower = seriesThrough<LChartLineSeries>(c.lower, Value(1));
        auto upper = seriesThrough<LChartLineSeries>({ { 1, 10 }, { 2, 20 }, { 3, 30 } }, Value(1));
        f.group->addSeries(lower);
        f.group->addSeries(upper);
        f.group->setStacks();
        lower->calcMinMax();
        upper->calcMinMax();
        f.group->mapSeries();

        const auto& points = upper->dataSeries()->dataPoints();
        auto bin = upper->dataBins().objectAtIndexAs<LChartSeriesDataBin>(0);
        // Low points run parallel to the points, one per index, and hold the top of the series
        // below, which is where the filled area starts.
        ASSERT_EQ(bin->lowDataPoints().size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(points[i]->yCoord(), c.upperCoords[i]) << i;
            // The point keeps its own value; only its drawing position is raised.
            EXPECT_DOUBLE_EQ(points[i]->yValue().doubleValue(), 10.0 * (i + 1)) << i;
            EXPECT_DOUBLE_EQ(bin->lowDataPoints()[i]->yCoord(), c.lowCoords[i]) << i;
        }
        ASSERT_TRUE(upper->stackedRange());
        // The stacked range runs from the lowest low coordinate, 1, to the highest raised one, 33.
        // It leaves out the baseline, which the group's range adds further down.
        EXPECT_DOUBLE_EQ(upper->stackedRange()->min(), 1);
        EXPECT_DOUBLE_EQ(upper->stackedRange()->max(), 33);
        EXPECT_TRUE(upper->isStacked());
        // The group's range on y covers the top of the stack and the baseline.
        auto onY = f.group->visibleRangeForAxis(*f.y);
        EXPECT_DOUBLE_EQ(onY->min(), 0);
        EXPECT_DOUBLE_EQ(onY->max(), 33);
    }

    // A point appended to the upper series is stacked through its invalid bin alone.
    {
        GroupFixture f;
        f.y->setAxisOrientation(1);
        auto lower = seriesThrough<LChartLineSeries>({ { 1, 1 }, { 2, 2 }, { 4, 4 } }, Value(1));
        auto upper = seriesThrough<LChartLineSeries>({ { 1, 10 }, { 2, 20 } }, Value(1));
        f.group->addSeries(lower);
        f.group->addSeries(upper);
        f.group->setStacks();
        f.group->mapSeries();
        // Forgets the bins marked while the series was filled, so that only the bin touched by the
        // next point counts as invalid.
        upper->clearInvalidBins();
        auto added = LChartInternalDataPoint::init();
        added->setXValue(Value(4));
        added->setYValue(Value(40));
        upper->addDataPoint(added);
        f.group->mapDataPointsInSeries({ added }, upper);
        // The lower series has 4 at x 4, so the sum is 40 + 4. The earlier point stays at 20 + 2 =
        // 22: positions are worked out from the point's own value, so mapping again does not raise
        // it twice.
        EXPECT_DOUBLE_EQ(added->yCoord(), 44);
        EXPECT_DOUBLE_EQ(upper->dataSeries()->dataPoints()[1]->yCoord(), 22);
    }

    // A stack of one is mapped through the stacking pass but is not marked stacked.
    GroupFixture f;
    f.y->setAxisOrientation(1);
    auto alone = seriesThrough<LChartLineSeries>({ { 1, 5 } }, Value(2));
    f.group->addSeries(alone);
    f.group->setStacks();
    alone->calcMinMax();
    f.group->mapSeries();
    EXPECT_FALSE(alone->isStacked());
    EXPECT_DOUBLE_EQ(alone->dataSeries()->dataPoints()[0]->yCoord(), 5);
}

// A stacked member without points (a series whose data has not come yet, for one) leaves the
// members above it standing on those below it. Its point finder, which has no first bin to start
// from, logs that it found none; nothing else is logged.
TEST(LChartSeriesGroup, AStackedMemberWithoutPointsLeavesTheStackAboveItInPlace)
{
    for (bool line : { false, true }) {
        SCOPED_TRACE(line ? "lines" : "columns");
        // The return type is spelled out because the two branches return different series types;
        // the common base also lets both kinds share one list.
        auto member = [line](const std::vector<std::pair<double, double>>& points) -> Ref<LChartCartesianSeries> {
            if (line)
                return seriesThrough<LChartLineSeries>(points, Value(1));
            return seriesThrough<LChartColumnSeries>(points, Value(1));
        };
        GroupFixture f;
        f.y->setAxisOrientation(1);
        auto lower = member({ { 1, 2 }, { 2, 4 } });
        auto empty = member({});
        auto upper = member({ { 1, 5 }, { 2, -1 } });
        for (const auto& series : { lower, empty, upper })
            f.group->addSeries(series);
        f.group->setStacks();
        for (const auto& series : { lower, empty, upper })
            series->calcMinMax();
        // Created after calcMinMax, so only messages from mapping and drawing are captured.
        LogCapture log;
        f.group->mapSeries();
        f.group->drawSeriesOnChart(&f.chart);
        for (const auto& message : log.messages())
            EXPECT_EQ(message.rfind("Ordered dictionary doesn't have key at index 0\n", 0), 0u) << message;
        const auto& points = upper->dataSeries()->dataPoints();
        // The upper series stands directly on the lower one, as if the empty member were not
        // there: 2 + 5 = 7 and 4 - 1 = 3.
        EXPECT_DOUBLE_EQ(points[0]->yCoord(), 7);
        EXPECT_DOUBLE_EQ(points[1]->yCoord(), 3);
    }
}

TEST(LChartSeriesGroup, StacksColumnsAndPlacesSideBySideColumnsInTheirSlots)
{
    auto column = [](const std::vector<std::pair<double, double>>& points, Value stack) {
        return seriesThrough<LChartColumnSeries>(points, stack);
    };
    {
        GroupFixture f;
        f.y->setAxisOrientation(1);
        auto lower = column({ { 1, 2 }, { 2, 4 } }, Value(1));
        auto upper = column({ { 1, 5 }, { 2, -1 } }, Value(1));
        f.group->addSeries(lower);
        f.group->addSeries(upper);
        f.group->setStacks();
        lower->calcMinMax();
        upper->calcMinMax();
        f.group->mapSeries();
        const auto& points = upper->dataSeries()->dataPoints();
        // Values are added with their sign, 2 + 5 = 7 and 4 + (-1) = 3, so a negative value ends
        // below the top of the column beneath it.
        EXPECT_DOUBLE_EQ(points[0]->yCoord(), 7);
        EXPECT_DOUBLE_EQ(points[1]->yCoord(), 3);
        auto bin = upper->dataBins().objectAtIndexAs<LChartSeriesDataBin>(0);
        ASSERT_EQ(bin->lowDataPoints().size(), 2u);
        // Low points are the lower column's tops, 2 and 4; the second upper column therefore spans
        // 4 down to 3.
        EXPECT_DOUBLE_EQ(bin->lowDataPoints()[0]->yCoord(), 2);
        EXPECT_DOUBLE_EQ(bin->lowDataPoints()[1]->yCoord(), 4);
        // On y the stack reaches from the baseline to its top.
        auto onY = f.group->visibleRangeForAxis(*f.y);
        EXPECT_DOUBLE_EQ(onY->min(), 0);
        EXPECT_DOUBLE_EQ(onY->max(), 7);
    }
    {
        // Two unstacked columns split a slot; on x their range grows by half a slot each way.
        GroupFixture f;
        f.y->setAxisOrientation(1);
        auto left = column({ { 1, 2 }, { 2, 4 } }, Value());
        auto right = column({ { 1, 3 }, { 2, 1 } }, Value());
        f.group->addSeries(left);
        f.group->addSeries(right);
        f.group->setStacks();
        f.x->setBarColSpacing(1);
        // With a spacing of 1 and two slots, each column is 0.5 wide and its centre lies 0.25 from
        // the data value, to the left for the first slot and to the right for the second.
        EXPECT_DOUBLE_EQ(left->dataValueAdjustForAxis(*f.x), -0.25);
        EXPECT_DOUBLE_EQ(right->dataValueAdjustForAxis(*f.x), 0.25);
        // The shift applies only along the axis on which the columns stand side by side.
        EXPECT_DOUBLE_EQ(right->dataValueAdjustForAxis(*f.y), 0);
        left->calcMinMax();
        auto onX = left->visibleRangeOnAxis(*f.x);
        // The points lie at 1 and 2, so the range becomes 1 - 0.5 to 2 + 0.5.
        EXPECT_DOUBLE_EQ(onX->min(), 0.5);
        EXPECT_DOUBLE_EQ(onX->max(), 2.5);
    }
}
