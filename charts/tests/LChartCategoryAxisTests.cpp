/*
 * Drives a category axis through adding categories, converting between names and positions,
 * setting ranges, finding the first tick and measuring labels. A category's internal value is its
 * position in the list of names, so the tests add names first and then convert them or set ranges
 * in positions. Log checks count messages and compare only their start, up to "From: ". The custom
 * tick warning is shared by all axes, so the test that counts it resets it before and after.
 */
#include "charts/LChartCategoryAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartNumberRange.h"
#include "charts/LChartTickStyle.h"
#include "charts/tests/ChartAxisFixtures.h"
#include "foundation/NSString.h"
#include "graphics/UIFont.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

TEST(LChartCategoryAxis, CategoriesByDescriptionInOrderOfArrival)
{
    LogCapture log;
    auto axis = LChartCategoryAxis::init();
    for (const char* day : { "Mon", "Tue", "Mon" })
        axis->willAddDataPointToSeriesWithValue(Value(day));
    EXPECT_EQ(axis->categories(), (std::vector<std::string> { "Mon", "Tue" }));
    EXPECT_EQ(axis->transformValueToInternal(Value("Tue")).intValue(), 1);
    EXPECT_EQ(axis->transformValueToInternal(Value(5)).intValue(), 5);
    EXPECT_TRUE(axis->transformValueToInternal(Value("Sun")).isNil());
    EXPECT_EQ(axis->transformValueToExternal(Value(0)), Value("Mon"));
    EXPECT_TRUE(axis->doubleToData(7).isNil());

    // Categories are told apart by their text, so "5" and 5 share one entry. The number 5 then
    // converts to 0, the position of that entry; on the axis above, where no category matches, 5
    // stays 5.
    auto numbers = LChartCategoryAxis::init();
    numbers->addCategoryForValue(Value("5"));
    numbers->addCategoryForValue(Value(5));
    EXPECT_EQ(numbers->categories().size(), 1u);
    EXPECT_EQ(numbers->transformValueToInternal(Value(5)).intValue(), 0);

    // Two categories give the valid positions 0 and 1, so -1 and 2 are the nearest misses on
    // either side. Clearing the log each round lets the test ask for one message per index.
    for (int32_t bad : { -1, 2 }) {
        log.clear();
        EXPECT_TRUE(axis->categoryNameFromIndex(Value(bad)).isNil());
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].rfind(
                      NSString::stringWithFormat("Unable to get category name for index %d\nFrom: ", bad), 0),
            0u);
    }
    EXPECT_EQ(axis->stringForValue(1), "Tue");
    EXPECT_EQ(axis->stringForId(Value("text")), "text");
}

TEST(LChartCategoryAxis, RefusesWhatCategoriesCannotDo)
{
    LogCapture log;
    auto axis = LChartCategoryAxis::init();
    // The frequency is refused without a message: the public value stays nil and the internal step
    // stays at one category, so the tick after 3 is 4.
    axis->setMajorTickFrequency(Value(2));
    EXPECT_TRUE(axis->majorTickFrequency().isNil());
    EXPECT_EQ(axis->internalMajorTickFrequency().intValue(), 1);
    EXPECT_EQ(axis->incrementTickMarkValueIsMajor(3, true), 4);
    EXPECT_FALSE(axis->allowsInterpolation());
    EXPECT_TRUE(axis->isOverAlternate(2));
    EXPECT_FALSE(axis->isOverAlternate(3));

    EXPECT_FALSE(
        axis->setRangeWithMinimumAndMaximumWithAnimationUsingBounceLimits(Value("a"), Value("b"), false, true));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Unable to set range between a and b.  The axis doesn't contain categories with "
                                      "these values, and the range is not numeric.\nFrom: ",
                  0),
        0u);

    log.clear();
    // The warning is given once for all axes: three calls on two axes, one of them with nil, leave
    // a single message. Without the reset, a warning from an earlier test in the same process
    // would leave none.
    LChartCategoryAxis::resetCustomTickWarningForTesting();
    auto other = LChartCategoryAxis::init();
    axis->manualGenerateTickMarks(Value::array({ Value(1) }));
    other->manualGenerateTickMarks(Value::array({ Value(2) }));
    axis->manualGenerateTickMarks(Value());
    EXPECT_EQ(log.messages().size(), 1u);
    EXPECT_TRUE(axis->allowsStacking());
    EXPECT_EQ(log.messages().size(), 2u);
    LChartCategoryAxis::resetCustomTickWarningForTesting();
}

TEST(LChartCategoryAxis, SavedRangeWaitsForTheFirstUpdateAndFirstTickFollowsTheData)
{
    FakeAxisChart chart;
    chart.drawer.frameRect.size = { 1000, 100 };
    auto axis = LChartCategoryAxis::initWithRange(LChartNumberRange::initWithMinimumAndMaximum(Value(2), Value(5)));
    axis->setChart(&chart);
    axis->setAnimationEnabled(false);
    axis->setAllowPanningOutOfMaxRange(true);
    // The range 2 to 5 given at creation is not in force yet. It shows up after the points are
    // mapped and both update calls have run.
    EXPECT_EQ(axis->defaultRangeInternal()->max(), 1);
    FakeAxisSeries series;
    for (int i = 0; i < 10; ++i) {
        auto p = LChartInternalDataPoint::init();
        // The category is added before it is converted, since an unknown name converts to nil.
        // Point i gets x = i, so the data spans 0 to 9.
        axis->willAddDataPointToSeriesWithValue(Value(NSString::stringWithFormat("c%d", i)));
        p->setXValue(axis->transformValueToInternal(Value(NSString::stringWithFormat("c%d", i))));
        axis->mapCoordinatesForDataPointInSeries(*p, series);
    }
    axis->updateGlRange();
    axis->updateRanges();
    EXPECT_EQ(axis->defaultRangeInternal()->min(), 2);
    EXPECT_EQ(axis->defaultRangeInternal()->max(), 5);

    axis->setRangeInternalWithMinimumAndMaximum(Value(0.3), Value(4.6));
    EXPECT_EQ(axis->firstMajorTick().intValue(), 1);
    // For a range that starts below the data, the end decides: at 4.6, inside the data, there is
    // no first tick; at 12, past the last position 9, it is 0.
    axis->setRangeInternalWithMinimumAndMaximum(Value(-3.5), Value(4.6));
    EXPECT_TRUE(axis->firstMajorTick().isNil());
    axis->setRangeInternalWithMinimumAndMaximum(Value(-3.5), Value(12));
    EXPECT_EQ(axis->firstMajorTick().intValue(), 0);
    axis->setChart(nullptr);
}

// The widest category is measured once: a tick pass that keeps the categories and the label font
// measures nothing again, a new category is measured alone, and a new font or a new list of
// categories measures every one again. The answer is always the one a fresh axis gives.
TEST(LChartCategoryAxis, LongestLabelMeasuresOnlyWhatChanged)
{
    auto axis = LChartCategoryAxis::init();
    axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
    for (const char* name : { "a", "wide category", "mid one" })
        axis->addCategoryForValue(Value(name));
    // The reference is an axis with nothing measured yet, given the same font and names. Its
    // measuring does not show in the counts below, which are kept per axis.
    auto freshAnswer = [&] {
        auto fresh = LChartCategoryAxis::init();
        fresh->style()->majorTickStyle()->setLabelFont(axis->style()->majorTickStyle()->labelFont());
        fresh->setCategories(axis->categories());
        return fresh->longestLabel();
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        size_t measured;
    };
    // The cases run in order on one axis and build on each other: three names grow to five, so the
    // larger font measures 5.
    const Case cases[] = {
        { "the first pass", [] {}, 3 },
        { "nothing changed", [] {}, 0 },
        { "a wider category", [&] { axis->addCategoryForValue(Value("the widest category of all")); }, 1 },
        { "a narrower category", [&] { axis->addCategoryForValue(Value("b")); }, 1 },
        { "a known category", [&] { axis->addCategoryForValue(Value("b")); }, 0 },
        { "a larger font", [&] { axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(20)); }, 5 },
        { "an equal font", [&] { axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(20)); }, 0 },
        { "new categories",
            [&] {
                axis->setCategories({ "x", "much wider", "y" });
            },
            3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        const size_t before = axis->labelsMeasuredForTesting();
        EXPECT_EQ(axis->longestLabel(), freshAnswer());
        EXPECT_EQ(axis->labelsMeasuredForTesting() - before, c.measured);
    }
}
