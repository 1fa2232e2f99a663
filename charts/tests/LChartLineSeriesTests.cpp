/*
 * Checks how line and step-line series turn data points into vertices, draw calls and crosshair
 * positions. The points carry preset drawing coordinates, so expected results can be worked out by
 * hand. The geometry tests ask a series for the vertices of one data bin, the drawing test sends a
 * whole series to a recording drawer, and the last two tests pass touches through interpolation
 * and hit testing.
 */
#include "charts/LChartLineSeries.h"

#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLightTheme.h"
#include "charts/LChartOrderedDictionary.h"
#include "charts/LChartPointSeriesStyle.h"
#include "charts/LChartSeriesDataBin.h"
#include "charts/LChartStepLineSeries.h"
#include "charts/tests/ChartSeriesFixtures.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/tests/RecordingDrawer.h"
#include "graphics/UIColor.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A point whose drawing coordinates equal its values, as an identity mapping gives them.
Ref<LChartInternalDataPoint> point(double x, double y)
{
    auto p = LChartInternalDataPoint::init();
    p->setXValue(Value(x));
    p->setYValue(Value(y));
    p->setXCoord(x);
    p->setYCoord(y);
    return p;
}

template <typename Series> Ref<Series> seriesWith(std::initializer_list<std::pair<double, double>> points)
{
    auto series = Series::init();
    for (auto [x, y] : points)
        series->addDataPoint(point(x, y));
    return series;
}

} // namespace

TEST(LChartLineSeries, VerticesCrossTheBaselineTwiceAndStepLinesTurnCorners)
{
    auto line = seriesWith<LChartLineSeries>({ { 0, 2 }, { 4, -2 } });
    auto bin = line->dataBins().objectAtIndexAs<LChartSeriesDataBin>(0);
    // Falling from y 2 to -2 between x 0 and 4, the line meets the baseline 0 at x = 2. That
    // crossing is emitted twice, so the parts above and below have a vertex each.
    EXPECT_EQ(line->renderDataPointsForDataBin(*bin, 0, 1).points, (std::vector<float> { 0, 2, 2, 0, 2, 0, 4, -2 }));

    auto step = seriesWith<LChartStepLineSeries>({ { 0, 2 }, { 4, -2 } });
    EXPECT_TRUE(step->stepLine());
    // The step holds y 2 until x = 4 and turns at the corner (4, 2). The drop then crosses the
    // baseline there, giving (4, 0) twice before the end point.
    EXPECT_EQ(step->renderDataPointsForDataBin(*step->dataBins().objectAtIndexAs<LChartSeriesDataBin>(0), 0, 1).points,
        (std::vector<float> { 0, 2, 4, 2, 4, 0, 4, 0, 4, -2 }));

    // A point on the baseline counts as above it.
    auto touching = seriesWith<LChartLineSeries>({ { 0, 0 }, { 1, 3 } });
    EXPECT_EQ(touching->renderDataPointsForDataBin(*touching->dataBins().objectAtIndexAs<LChartSeriesDataBin>(0), 0, 1)
                  .points.size(),
        4u);
}

TEST(LChartLineSeries, ALaterBinStartsAtThePreviousBinsLastPoint)
{
    auto line = LChartLineSeries::init();
    line->setNumberOfDataPointsInBin(2);
    for (int i = 0; i < 4; ++i)
        line->addDataPoint(point(i, i + 1));
    auto first = line->dataBins().objectAtIndexAs<LChartSeriesDataBin>(0);
    auto second = line->dataBins().objectAtIndexAs<LChartSeriesDataBin>(1);
    EXPECT_EQ(line->renderDataPointsForDataBin(*first, 0, 1).points, (std::vector<float> { 0, 1, 1, 2 }));
    // The leading (1, 2) belongs to the first bin. Without it this bin's strip would start at (2,
    // 3) and leave a gap after x = 1.
    EXPECT_EQ(line->renderDataPointsForDataBin(*second, 0, 1).points, (std::vector<float> { 1, 2, 2, 3, 3, 4 }));
}

TEST(LChartLineSeries, FillOffsetsOnlyGrow)
{
    auto line = LChartLineSeries::init();
    // Both points lie under the baseline 10, by 5 and by 2, and the larger gap is kept. Nothing
    // lies above it, yet that side reads 0.01, not 0.
    EXPECT_TRUE(line->updateMaxOffsetsFromBaselineWithDataPoints({ point(0, 5), point(1, 8) }, 10));
    EXPECT_FLOAT_EQ(line->maxOffsetAboveBaseline(), 0.01f);
    EXPECT_FLOAT_EQ(line->maxOffsetBelowBaseline(), 5);
    // A y of 7 is 3 below the baseline, within the 5 already held, so nothing changes.
    EXPECT_FALSE(line->updateMaxOffsetsFromBaselineWithDataPoints({ point(0, 7) }, 10));
}

TEST(LChartLineSeries, DrawsEachBinAsAFillAndALineInItsStylesColours)
{
    auto line = seriesWith<LChartLineSeries>({ { 0, 1 }, { 1, 3 }, { 2, 2 } });
    line->applyStylesFromThemeAtStyleIndexPreservingSetValues(*LChartLightTheme::init(), 0, false);
    line->style()->setShowFill(true);
    RecordingDrawer drawer;
    line->drawWithDrawerWithGLBaselineAndGLTranslation(drawer, 0, {});
    // The fill, the line, then the scatter markers: outer and inner, unselected and selected.
    ASSERT_EQ(drawer.calls.size(), 6u);
    EXPECT_EQ(drawer.calls[0].primitive, "horizontalFill");
    EXPECT_EQ(drawer.calls[1].primitive, "drawLineStrip");
    EXPECT_EQ(drawer.calls[5].primitive, "drawDataPoints");
    EXPECT_EQ(line->nextAvailableRenderDataIndices().at("Points"), 5);
    EXPECT_EQ(drawer.calls[1].data.size(), 6u);
    EXPECT_EQ(line->nextAvailableRenderDataIndices().at("Lines"), 1);
    EXPECT_EQ(line->nextAvailableRenderDataIndices().at("Triangles"), 1);
}

TEST(LChartLineSeries, CrosshairInterpolatesAlongTheTraceCoordinate)
{
    auto line = seriesWith<LChartLineSeries>({ { 1, 10 }, { 2, 20 }, { 3, 5 } });
    auto step = seriesWith<LChartStepLineSeries>({ { 1, 10 }, { 2, 20 }, { 3, 5 } });
    // At x 1.5 the line is halfway from 10 to 20, while the step still holds 10. At y 12 the
    // rising part is crossed at 1 + 2/10 = 1.2 and the falling part at 2 + 8/15, about 2.53, so a
    // touch at 2.9 picks the second and one at 1.1 the first.
    const struct {
        LChartLineSeries* series;
        int32_t trace;
        LChartPoint touch;
        LChartPoint expected;
    } cases[] = {
        { line.get(), 0, { 1.5, 0 }, { 1.5, 15 } },
        { step.get(), 0, { 1.5, 0 }, { 1.5, 10 } },
        // Tracing y, the line passes y 12 twice; the crossing nearest the touch in x wins.
        { line.get(), 1, { 2.9, 12 }, { 2 + 8.0 / 15, 12 } },
        { line.get(), 1, { 1.1, 12 }, { 1.2, 12 } },
        // Outside the line's reach the point itself is the answer.
        { line.get(), 0, { 9, 0 }, { 1, 10 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.trace) + " " + std::to_string(c.touch.x));
        c.series->style()->setLineCrosshairTraceStyle(c.trace);
        EXPECT_EQ(c.series->distanceComparisonModeForPoint(), c.trace + 1);
        // The first data point is passed in as the fallback, which is why a touch at x 9 gives (1,
        // 10).
        LChartPoint at = c.series->interpolatePointForCoord(*c.series->dataSeries()->dataPoints()[0], c.touch);
        EXPECT_NEAR(at.x, c.expected.x, 1e-5);
        EXPECT_NEAR(at.y, c.expected.y, 1e-5);
    }

    // A trace style outside 0 and 1 is logged and traced as 0, along x; the process goes on.
    FatalErrorsThrow fatal;
    LogCapture log;
    line->style()->setLineCrosshairTraceStyle(2);
    EXPECT_EQ(line->distanceComparisonModeForPoint(), 1);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("bad line trace mode 2: the crosshair traces along x", 0), 0u);
}

TEST(LChartLineSeries, NearestPointGoesByDrawingPositionAndTheCrosshairFollowsTheLine)
{
    // Stacking raised the second point's drawing position above its own value.
    auto line = seriesWith<LChartLineSeries>({ { 0, 0 }, { 10, 10 } });
    line->dataSeries()->dataPoints()[1]->setYCoord(50);
    FakeHitTestChart chart(0, 100, 0, 100);

    LChartSeriesDistanceInfo info;
    line->distanceInfoToPointInChartIsOnlySeries(info, { 6, 40 }, chart, false);
    EXPECT_EQ(info.dataPoint, line->dataSeries()->dataPoints()[1]);
    // The gaps are scaled by the chart's span of 100: (10 - 6) / 100 and (50 - 40) / 100.
    // Measuring from the value 10 would make the second 0.3.
    EXPECT_NEAR(info.distance, std::hypot(0.04, 0.1), 1e-12);
    EXPECT_NEAR(info.resolvedPoint.x, 6, 1e-6);
    // The crosshair also runs along drawing positions: six tenths of the way from 0 to 50 is 30,
    // where the values would give 6.
    EXPECT_NEAR(info.resolvedPoint.y, 30, 1e-5);

    // Alone it is measured along x; without interpolation the crosshair sits on the point.
    chart.interpolates = false;
    LChartSeriesDistanceInfo only;
    line->distanceInfoToPointInChartIsOnlySeries(only, { 4, 40 }, chart, true);
    EXPECT_EQ(only.dataPoint, line->dataSeries()->dataPoints()[0]);
    // Only the x gap counts, 4 / 100; the y gap of 40 drops out, and the other point is 6 away.
    EXPECT_DOUBLE_EQ(only.distance, 0.04);
    EXPECT_EQ(only.resolvedPoint.x, 0);
    EXPECT_EQ(only.resolvedPoint.y, 0);
}
