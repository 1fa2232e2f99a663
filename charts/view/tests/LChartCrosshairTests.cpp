#include "charts/view/LChartCrosshair.h"

#include "charts/LChartAxis.h"
#include "charts/LChartBandSeries.h"
#include "charts/LChartCartesianSeries.h"
#include "charts/LChartCategoryAxis.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartCrosshairStyle.h"
#include "charts/LChartDarkTheme.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartMultiYDataPoint.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSkipList.h"
#include "charts/LChartTheme.h"
#include "charts/LChartTickMark.h"
#include "charts/gl/LChartGLView.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/view/LChartAnnotation.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCanvasOverlay.h"
#include "charts/view/LChartCrosshairMultiValueTooltip.h"
#include "charts/view/LChartCrosshairTooltip.h"
#include "charts/view/LChartDelegate.h"
#include "charts/view/LChartLegend.h"
#include "charts/view/LatticeChart.h"
#include "foundation/NSDate.h"
#include "gles/SoftwareRendering.h"
#include "graphics/CGContext.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/Drain.h"
#include "testing/GoldenImage.h"
#include "testing/HostedWindow.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// One series of points (x, y), or of bands (x, high, low) when the series is a band series.
class CrosshairSource final : public LChartDatasource {
public:
    struct Series {
        std::function<Ref<LChartLoadableSeries>()> make;
        std::vector<std::vector<double>> points;
        // Category names that stand for the x values, when given.
        std::vector<std::string> names {};
        // The x values as dates (seconds since 1970).
        bool dates { false };
    };
    std::vector<Series> series;
    // The y axis the source chooses for a series; unset or null: the chart's choice.
    std::function<Ref<LChartAxis>(int32_t)> yAxisFor;

    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return static_cast<int32_t>(series.size()); }
    Ref<LChartAxis> sChartYAxisForSeriesAtIndex(LChartLoaderHost&, int32_t index) override
    {
        return yAxisFor ? yAxisFor(index) : nullptr;
    }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t index) override
    {
        return series[index].make();
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t index) override
    {
        return static_cast<int32_t>(series[index].points.size());
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t which) override
    {
        const auto& values = series[which].points[index];
        const auto& names = series[which].names;
        Value x = !names.empty()  ? Value(names[index])
            : series[which].dates ? Value::date(values[0])
                                  : Value(values[0]);
        if (values.size() == 3) {
            auto band = LChartMultiYDataPoint::init();
            band->setXValue(x);
            band->setYValues(Value::dictionary({ { "High", Value(values[1]) }, { "Low", Value(values[2]) } }));
            return band;
        }
        auto point = LChartDataPoint::init();
        point->setXValue(x);
        point->setYValue(Value(values[1]));
        return point;
    }
};

// Whether a logged message starts with the text (chart logs add the source after it).
bool logged(const LogCapture& log, const std::string& text)
{
    for (const auto& message : log.messages())
        if (message.rfind(text, 0) == 0)
            return true;
    return false;
}

// What the crosshair strokes when it draws, one text per stroke.
std::vector<std::string> strokes(LChartCrosshair& crosshair)
{
    auto context = CGContextCreateRecording(CGSizeMake(400, 300));
    UIGraphicsPushContext(context);
    crosshair.drawRect(crosshair.bounds());
    UIGraphicsPopContext();
    return CGContextGetRecordedOperations(context);
}

// The far ends of the two lines in a recorded stroke: the vertical line's y, the horizontal
// line's x.
std::pair<float, float> lineEnds(const std::string& stroke)
{
    float x0, y0, x1, vertical, x2, y2, horizontal, y3;
    EXPECT_EQ(std::sscanf(stroke.c_str(), "stroke M %f %f L %f %f M %f %f L %f %f", &x0, &y0, &x1, &vertical, &x2, &y2,
                  &horizontal, &y3),
        8)
        << stroke;
    return { vertical, horizontal };
}

class LChartCrosshairTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferSoftwareRendering();
        m_host = std::make_unique<HostedWindow>(HostedWindow::Window::Key, CGSizeMake(400, 300));
    }
    void TearDown() override { m_host.reset(); }
    // A chart over the whole window on number axes (or without axes, to take them from its
    // data), laid out and drawn.
    Ref<LatticeChart> show(std::vector<CrosshairSource::Series> series, int32_t xAxisType = 0, bool withoutAxes = false)
    {
        source.series = std::move(series);
        auto chart = withoutAxes
            ? LatticeChart::initWithFrame(CGRectMake(0, 0, 400, 300))
            : LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), xAxisType, 0);
        m_host->root()->view()->addSubview(chart);
        chart->setDatasource(&source);
        chart->setNeedsLayout();
        m_host->settle(0);
        return chart;
    }
    static CrosshairSource::Series line(std::vector<std::vector<double>> points)
    {
        return { [] { return LChartLineSeries::init(); }, std::move(points) };
    }
    static CrosshairSource::Series columns(std::vector<std::vector<double>> points)
    {
        return { [] { return LChartColumnSeries::init(); }, std::move(points) };
    }
    // Moves the crosshair onto the series' point as the overlay would: pixels from the axes,
    // displayed values as they are.
    static void track(LatticeChart& chart, const Ref<LChartSeries>& series, double x, double y, bool inside = true)
    {
        auto crosshair = chart.crosshair();
        auto [xAxis, yAxis] = chart.axesForSeries(series.get());
        if (inside)
            crosshair->crosshairMovedInsideRange();
        else
            crosshair->crosshairMovedOutOfRange();
        crosshair->moveToPositionAndDisplayDataPointFromSeriesAndSeriesDataPoint(
            { xAxis->mapPixelValueForDataValueUsingSeries(x, nullptr),
                yAxis->mapPixelValueForDataValueUsingSeries(y, nullptr) },
            { x, y }, series, nullptr);
    }
    // What else the walk below may do between its steps.
    enum class Meetings { None, All };
    // The random walk below over each seed.
    // `fixedSeeds`: the seeds are the test's own, whose runs are known to hold the crosshair up
    // often enough for the checks to mean something; fresh seeds may hold it up less often, and
    // are asked for a quarter as much (walking on to later seeds while short of it).
    void walkSeeds(std::vector<uint32_t> seeds, Meetings meetings = Meetings::None, bool fixedSeeds = true);
    std::unique_ptr<HostedWindow> m_host;
    CrosshairSource source;
};

} // namespace

TEST(LChartCrosshair, StartsHiddenWithItsDefaultsAndNeedsAChart)
{
    HostedWindow host;
    auto chart = LatticeChart::initWithFrame(CGRectMake(10, 20, 300, 200));
    auto crosshair = LChartCrosshair::initWithChart(chart.get());
    EXPECT_TRUE(crosshair->isHidden());
    EXPECT_TRUE(CGRectEqualToRect(crosshair->frame(), chart->frame()));
    EXPECT_EQ(crosshair->chart(), chart);
    EXPECT_TRUE(crosshair->enableCrosshairLines());
    EXPECT_FALSE(crosshair->enableCrosshairLinesSet());
    EXPECT_TRUE(crosshair->interpolatePoints());
    EXPECT_FALSE(crosshair->animationEnabled());
    EXPECT_EQ(crosshair->outOfRangeBehavior(), 1);
    EXPECT_EQ(crosshair->mode(), LChartCrosshair::Tracking);
    EXPECT_EQ(crosshair->animationOptions(), 0x20000u);
    EXPECT_FLOAT_EQ(crosshair->animationDuration(), 0.2f);
    EXPECT_EQ(crosshair->animationDelay(), 0);
    ASSERT_TRUE(crosshair->tooltip());
    EXPECT_EQ(crosshair->tooltip()->superview(), crosshair);
    EXPECT_FALSE(crosshair->crosshairShouldKeepTracking());

    // A new tooltip replaces the old one in the view.
    auto old = crosshair->tooltip();
    crosshair->setTooltip(LChartCrosshairMultiValueTooltip::init());
    EXPECT_FALSE(old->superview());
    EXPECT_EQ(crosshair->tooltip()->superview(), crosshair);

    LogCapture log;
    auto deprecated = LChartCrosshair::initWithFrameUsingChart(CGRectMake(0, 0, 1, 1), chart.get());
    EXPECT_TRUE(CGRectEqualToRect(deprecated->frame(), chart->frame()));
    EXPECT_TRUE(logged(log, "Deprecated method initWithFrame:usingChart: called"));

    // A negative inset is refused and logged; the old one stays.
    auto tooltip = LChartCrosshairTooltip::init();
    EXPECT_EQ(tooltip->inset(), 7);
    tooltip->setInset(-1);
    EXPECT_EQ(tooltip->inset(), 7);
    EXPECT_TRUE(logged(log, "Attempt to set `inset` to -1.000000 invalid. `inset` of 7.000000 will be used instead."));
    tooltip->setInset(3);
    EXPECT_EQ(tooltip->inset(), 3);

    FatalErrorsThrow fatal;
    EXPECT_THROW(LChartCrosshair::init(), ChartFatalError);
}

TEST_F(LChartCrosshairTest, MovesOutsideThePlotAreaFollowTheOutOfRangeBehaviour)
{
    auto chart = show({ line({ { 0, 0 }, { 10, 10 } }) });
    const auto& series = chart->series()[0];
    const struct {
        int32_t behaviour;
        bool hiddenOutside;
        bool keepsSeries;
        bool followsOutside;
    } cases[] = { { 1, true, true, false }, { 2, true, false, false }, { 0, false, true, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        auto crosshair = chart->crosshair();
        crosshair->setOutOfRangeBehavior(c.behaviour);
        track(*chart, series, 5, 5);
        EXPECT_FALSE(crosshair->isHidden());
        EXPECT_TRUE(crosshair->inRange());
        CGPoint inside = crosshair->crosshairCentre();

        track(*chart, series, -5, 5, false);
        EXPECT_FALSE(crosshair->inRange());
        EXPECT_EQ(crosshair->isHidden(), c.hiddenOutside);
        EXPECT_EQ(crosshair->trackingSeries() == series, c.keepsSeries);
        EXPECT_EQ(!CGPointEqualToPoint(crosshair->crosshairCentre(), inside), c.followsOutside);
        // Outside the plot area nothing is drawn, even while the crosshair shows.
        EXPECT_TRUE(strokes(*crosshair).empty());

        // The next move inside shows and moves it again.
        track(*chart, series, 8, 8);
        EXPECT_FALSE(crosshair->isHidden());
        EXPECT_FALSE(CGPointEqualToPoint(crosshair->crosshairCentre(), inside));
        EXPECT_EQ(strokes(*crosshair).size(), 2u);
        crosshair->removeCrosshair();
        EXPECT_TRUE(crosshair->isHidden());
        EXPECT_FALSE(crosshair->trackingSeries());
    }
}

TEST_F(LChartCrosshairTest, LinesShowForLineSeriesUnlessFixedAndRunToTheAxes)
{
    auto chart = show({ line({ { 0, 0 }, { 10, 10 } }), columns({ { 2, 4 }, { 6, 8 } }) });
    auto crosshair = chart->crosshair();
    const auto& lineSeries = chart->series()[0];
    const auto& columnSeries = chart->series()[1];
    CGRect plot = chart->canvas()->glView()->UIView::frame();

    // A column series turns the lines off: only the circle is stroked.
    track(*chart, columnSeries, 6, 8);
    EXPECT_FALSE(crosshair->enableCrosshairLines());
    EXPECT_EQ(strokes(*crosshair).size(), 1u);
    track(*chart, lineSeries, 5, 5);
    EXPECT_TRUE(crosshair->enableCrosshairLines());
    auto drawn = strokes(*crosshair);
    ASSERT_EQ(drawn.size(), 2u);
    auto [vertical, horizontal] = lineEnds(drawn[0]);
    EXPECT_FLOAT_EQ(vertical, static_cast<float>(plot.origin.y + plot.size.height));
    EXPECT_FLOAT_EQ(horizontal, static_cast<float>(plot.origin.x));
    EXPECT_NE(drawn[1].find(" C "), std::string::npos);

    // An axis that crosses the plot ends the other line where it crosses, inside the plot.
    chart->yAxis()->setAxisPositionValue(Value(4));
    chart->xAxis()->setAxisPositionValue(Value(100));
    std::tie(vertical, horizontal) = lineEnds(strokes(*crosshair)[0]);
    EXPECT_FLOAT_EQ(vertical, static_cast<float>(plot.origin.y));
    EXPECT_FLOAT_EQ(horizontal, static_cast<float>(chart->xAxis()->mapPixelValueForDataValueUsingSeries(4, nullptr)));
    chart->yAxis()->setAxisPositionValue(Value());
    chart->xAxis()->setAxisPositionValue(Value());

    // Once fixed, the lines stay as set.
    crosshair->setEnableCrosshairLines(false);
    track(*chart, lineSeries, 5, 5);
    EXPECT_FALSE(crosshair->enableCrosshairLines());
    EXPECT_EQ(strokes(*crosshair).size(), 1u);
    crosshair->setEnableCrosshairLines(true);
    track(*chart, columnSeries, 2, 4);
    EXPECT_TRUE(crosshair->enableCrosshairLines());

    // Floating, with no series, the lines run to the plot's bottom and left edges.
    crosshair->removeCrosshair();
    crosshair->setMode(LChartCrosshair::Floating);
    crosshair->moveToFloatingPixelPosition(CGPointMake(100, 50));
    EXPECT_TRUE(crosshair->crosshairShouldKeepTracking());
    std::tie(vertical, horizontal) = lineEnds(strokes(*crosshair)[0]);
    EXPECT_FLOAT_EQ(vertical, static_cast<float>(plot.origin.y + plot.size.height));
    EXPECT_FLOAT_EQ(horizontal, static_cast<float>(plot.origin.x));
    crosshair->moveToFloatingPositionOnXAxisOnYAxis({ 10, 0 }, chart->xAxis(), chart->yAxis());
    EXPECT_FLOAT_EQ(crosshair->crosshairCentre().x,
        static_cast<float>(chart->xAxis()->mapPixelValueForDataValueUsingSeries(10, nullptr)));
}

TEST_F(LChartCrosshairTest, AnimatedMovesUseTheCrosshairsTiming)
{
    auto chart = show({ line({ { 0, 0 }, { 10, 10 } }) });
    auto crosshair = chart->crosshair();
    std::optional<UIView::AnimationTiming> timing;
    crosshair->positionWithBlock([&] { timing = UIView::currentAnimationTiming(); });
    EXPECT_FALSE(timing);
    EXPECT_FALSE(crosshair->isHidden());

    crosshair->setAnimationEnabled(true);
    crosshair->setAnimationDelay(0.1f);
    crosshair->positionWithBlock([&] { timing = UIView::currentAnimationTiming(); });
    ASSERT_TRUE(timing);
    EXPECT_FLOAT_EQ(static_cast<float>(timing->duration), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(timing->delay), 0.1f);
    EXPECT_EQ(timing->curve, UIViewAnimationCurveEaseOut);
}

TEST_F(LChartCrosshairTest, ATooltipSitsBesideThePointInsideThePlotArea)
{
    auto chart = show({ line({ { 0, 0 }, { 10, 10 } }) });
    auto canvas = chart->canvas();
    canvas->glView()->setFrame(CGRectMake(50, 40, 200, 150));
    auto tooltip = LChartCrosshairTooltip::init();
    tooltip->setTooltipStyle(chart->theme()->crosshairStyle());
    tooltip->setResolvedDataPointFromSeriesFromChart({ 5, 5 }, chart->series()[0].get(), chart.get());
    EXPECT_EQ(tooltip->label()->text(), "5, 5");

    // The box is the text plus the inset all round, with the label one inset wider each side.
    tooltip->layoutContents();
    CGSize label = tooltip->label()->frame().size;
    CGSize box = tooltip->frame().size;
    EXPECT_TRUE(CGPointEqualToPoint(tooltip->label()->frame().origin, CGPointMake(7, 7)));
    EXPECT_TRUE(CGSizeEqualToSize(box, CGSizeMake(label.width + 14, label.height + 14)));
    const CGFloat w = box.width, h = box.height;
    const CGFloat dx = label.width / 2, dy = label.height;

    const struct {
        LChartPoint at;
        CGPoint origin;
    } cases[] = {
        { { 150, 100 }, { 150 - dx, 100 - dy } },
        // Pushed left to meet the plot's right edge, right to meet its left edge.
        { { 245, 100 }, { 250 - w, 100 - dy } },
        { { 52, 100 }, { 50, 100 - dy } },
        // Up into the room above the plot, but never above the canvas.
        { { 150, 45 }, { 150 - dx, 45 - dy } },
        { { 150, 5 }, { 150 - dx, 0 } },
        { { 150, 188 }, { 150 - dx, 190 - h } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        tooltip->setPositionOnCanvas(c.at, canvas.get());
        EXPECT_NEAR(tooltip->frame().origin.x, c.origin.x, 1e-3);
        EXPECT_NEAR(tooltip->frame().origin.y, c.origin.y, 1e-3);
        EXPECT_TRUE(CGSizeEqualToSize(tooltip->frame().size, box));
    }
    EXPECT_EQ(tooltip->layer()->cornerRadius(), 8);
    EXPECT_EQ(tooltip->layer()->borderWidth(), 1);
}

TEST_F(LChartCrosshairTest, AMultiValueTooltipListsTheKeyedValuesInRowsUnderATitle)
{
    const std::string gate = "A long way out from the gate";
    auto chart = show({ { [] { return LChartBandSeries::init(); }, { { 0, 8, 2 }, { 1, 9, 4 } }, { "A", gate } } }, 2);
    const auto& band = chart->series()[0];
    auto [xAxis, yAxis] = chart->axesForSeries(band.get());
    auto internal = band->dataSeries()->dataPoints()[1];
    auto point = LChartInternalDataPoint::getExternalDatapointFromInternalWithXAxisAndYAxis(*internal, xAxis, yAxis);

    auto tooltip = LChartCrosshairMultiValueTooltip::init();
    auto crosshair = chart->crosshair();
    crosshair->setTooltip(tooltip);
    crosshair->crosshairMovedInsideRange();
    crosshair->moveToPositionAndDisplayDataPointFromSeriesAndSeriesDataPoint({ 200, 150 }, { 2, 6.5 }, band, point);

    // A point with several y values is titled by its x alone; its keys come in the series' order.
    EXPECT_EQ(tooltip->label()->text(), gate);
    std::vector<std::string> texts;
    for (const auto& label : tooltip->labels())
        texts.push_back(label->text());
    EXPECT_EQ(texts,
        (std::vector<std::string> { "High: ", yAxis->stringForId(Value(9)), "Low: ", yAxis->stringForId(Value(4)) }));
    EXPECT_EQ(tooltip->labels()[0]->textAlignment(), NSTextAlignmentRight);
    EXPECT_EQ(tooltip->labels()[1]->textAlignment(), NSTextAlignmentLeft);
    // A title wider than the labels' columns together widens every column to its share.
    const float share = static_cast<float>(
                            NSString_Drawing::sizeWithFont(gate, chart->theme()->crosshairStyle()->defaultFont()).width)
        / 4;
    EXPECT_FLOAT_EQ(tooltip->longestLabelTextWidth(), share);
    for (const auto& label : tooltip->labels())
        EXPECT_FLOAT_EQ(static_cast<float>(label->frame().size.width), share);

    // The tooltip is centred on the point.
    CGRect frame = tooltip->frame();
    EXPECT_NEAR(frame.origin.x + frame.size.width / 2, 200, 1e-3);
    EXPECT_NEAR(frame.origin.y + frame.size.height / 2, 150, 1e-3);

    // A plain point reads "<x>, <y>".
    auto plain = LChartDataPoint::init();
    plain->setXValue(Value(0));
    plain->setYValue(Value(5));
    EXPECT_EQ(tooltip->mainLabelStringForDataPointOnSeriesWithXAxisWithYAxis(*plain, *band, xAxis, yAxis),
        "A, " + yAxis->stringForId(Value(5)));
    EXPECT_TRUE(
        tooltip->keyValueDisplayPairsForDataPointOnSeriesWithXAxisWithYAxis(*plain, *band, xAxis, yAxis).empty());
}

TEST(LChartCrosshairMultiValueTooltip, RowsHoldTheStylesPairsAndColumnsTakeTheWidestLabel)
{
    HostedWindow host;
    auto style = LChartCrosshairStyle::init();
    style->setDefaultFont(UIFont::systemFontOfSize(12));
    style->setDefaultKeyValuesPerRow(Value(2));
    auto tooltip = LChartCrosshairMultiValueTooltip::init();
    tooltip->setTooltipStyle(style);
    EXPECT_EQ(tooltip->maxNumberOfLabelsPerTooltipRow(), 4);
    for (const char* text : { "Open: ", "1", "High: ", "22", "Low: ", "333" }) {
        auto label = tooltip->createLabel();
        label->setText(text);
        tooltip->updateLongestLabelWidth(*label);
    }
    const float column = tooltip->longestLabelTextWidth();
    float widest = 0;
    for (const auto& label : tooltip->labels())
        widest = std::max(widest, static_cast<float>(label->frame().size.width));
    EXPECT_FLOAT_EQ(column, widest);
    tooltip->label()->setText("t");
    tooltip->layoutContents();

    // Three pairs at two pairs a row: rows of four and two labels, four columns wide.
    const auto& labels = tooltip->labels();
    const CGFloat top = 7 + tooltip->label()->frame().size.height;
    const CGFloat rowHeight = labels[0]->frame().size.height;
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(static_cast<float>(labels[i]->frame().origin.x), 7 + static_cast<float>(i % 4) * column);
        EXPECT_FLOAT_EQ(static_cast<float>(labels[i]->frame().origin.y), static_cast<float>(top + (i / 4) * rowHeight));
        EXPECT_FLOAT_EQ(static_cast<float>(labels[i]->frame().size.width), column);
    }
    EXPECT_FLOAT_EQ(static_cast<float>(tooltip->label()->frame().size.width), 4 * column);
    EXPECT_FLOAT_EQ(static_cast<float>(tooltip->frame().size.width), 14 + 4 * column);
    EXPECT_FLOAT_EQ(static_cast<float>(tooltip->frame().size.height), static_cast<float>(top + 2 * rowHeight + 7));

    // A style asking for no pairs per row still puts one pair in a row.
    style->setDefaultKeyValuesPerRow(Value(0));
    EXPECT_EQ(tooltip->maxNumberOfLabelsPerTooltipRow(), 2);
}

TEST_F(LChartCrosshairTest, TheChartKeepsItsCrosshairOverTheCanvasAndDropsItOnReload)
{
    auto chart = show({ line({ { 0, 0 }, { 10, 10 } }) });
    auto crosshair = chart->crosshair();
    EXPECT_EQ(crosshair->superview(), chart->canvas()->overlay());
    EXPECT_EQ(crosshair->style(), chart->theme()->crosshairStyle());
    EXPECT_TRUE(CGRectEqualToRect(crosshair->frame(), chart->canvas()->bounds()));
    chart->setFrame(CGRectMake(0, 0, 300, 200));
    m_host->settle(0);
    EXPECT_TRUE(CGRectEqualToRect(crosshair->frame(), chart->canvas()->bounds()));

    // The one-line text joins the axes' texts; the chart measures touches for its series on
    // its plot area and interpolates while its crosshair does.
    EXPECT_EQ(chart->stringForXAndYUsingSeries(2, 3, chart->series()[0].get()),
        chart->xAxis()->stringForValue(2) + ", " + chart->yAxis()->stringForValue(3));
    EXPECT_EQ(chart->stringForXAndY(2, 3), chart->stringForXAndYUsingSeries(2, 3, nullptr));
    EXPECT_TRUE(CGRectEqualToRect(chart->glFrameForHitTesting(), chart->canvas()->glView()->UIView::frame()));
    LChartSeriesDistanceInfo info;
    chart->series()[0]->distanceInfoToPointInChartIsOnlySeries(info, { 3, 3 }, *chart, false);
    ASSERT_TRUE(info.dataPoint);
    EXPECT_NEAR(info.resolvedPoint.x, 3, 1e-5);
    EXPECT_NEAR(info.resolvedPoint.y, 3, 1e-5);
    crosshair->setInterpolatePoints(false);
    EXPECT_FALSE(chart->crosshairInterpolatesPoints());

    // A replacement takes the theme's style and the old one leaves the overlay.
    auto replacement = LChartCrosshair::initWithChart(chart.get());
    chart->setCrosshair(replacement);
    EXPECT_FALSE(crosshair->superview());
    EXPECT_EQ(replacement->style(), chart->theme()->crosshairStyle());

    track(*chart, chart->series()[0], 5, 5);
    EXPECT_TRUE(replacement->crosshairShouldKeepTracking());
    chart->reloadData();
    chart->setNeedsLayout();
    m_host->settle(0);
    EXPECT_TRUE(replacement->isHidden());
    EXPECT_FALSE(replacement->trackingSeries());
}

// A crosshair still up after its long press, on a chart that keeps the ranges it was given: the
// reload's series replace the one it holds, and the axes move back over the new data with
// animation while the reload swaps them in. The tracking ends before anything draws again, read
// on the main thread or on the loading queue.
TEST_F(LChartCrosshairTest, AReloadEndsTheTrackingBeforeAxesItAnimatesDrawAgain)
{
    for (bool background : { false, true }) {
        SCOPED_TRACE(background ? "read on the loading queue" : "read on the main thread");
        FatalErrorsThrow fatal;
        auto chart = show({ line({ { 0, 0 }, { 5, 4 }, { 10, 10 } }) });
        chart->setAutoCalculateAxisRanges(false);
        chart->setLoadDataInBackground(background);
        const auto& series = chart->series()[0];
        track(*chart, series, 5, 4);
        ASSERT_TRUE(chart->crosshair()->crosshairShouldKeepTracking());
        // Panned past the new data, the x axis must come back inside it, animated.
        chart->xAxis()->setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
            Value(20.0), Value(30.0), false, false);
        source.series[0].points = { { 0, 1 }, { 4, 3 }, { 8, 2 } };
        chart->reloadData();
        chart->setNeedsLayout();
        EXPECT_NO_THROW(drainAll());
        EXPECT_NO_THROW(m_host->settle(2));
        EXPECT_TRUE(chart->crosshair()->isHidden());
        EXPECT_FALSE(chart->crosshair()->trackingSeries());
        chart->removeFromSuperview();
        m_host->settle(0);
    }
}

TEST_F(LChartCrosshairTest, TheCrosshairAndItsTooltipOverALineChartMatchTheirGolden)
{
    auto chart = show({ line({ { 0, 2 }, { 2, 6 }, { 4, 3 }, { 6, 8 }, { 8, 5 }, { 10, 9 } }) });
    track(*chart, chart->series()[0], 6, 8);
    m_host->settle(0);
    auto snapshot = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(snapshot && snapshot->CGImage());
    const auto& image = snapshot->CGImage();

    // The vertical line runs from below the circle down to the plot's bottom edge in the
    // theme's line colour.
    CGPoint c = chart->crosshair()->crosshairCentre();
    CGRect plot = chart->canvas()->glView()->UIView::frame();
    auto probe = [&](CGFloat x, CGFloat y) {
        uint8_t rgba[4];
        image->format().readPremultiplied(
            image->bytes() + static_cast<size_t>(y) * image->bytesPerRow(), static_cast<size_t>(x), rgba);
        return rgba[0] + rgba[1] + rgba[2];
    };
    const CGFloat belowCircle = (c.y + plot.origin.y + plot.size.height) / 2;
    EXPECT_LT(probe(std::floor(c.x), belowCircle), 200);
    EXPECT_GT(probe(std::floor(c.x) + 6, belowCircle), 600);
    EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/chart-crosshair.png"), 8, 0.01));
}

// The tooltip's text is drawn where its layout puts it, an inset into the label and so two insets
// into the box. Its ink is what the window shows with the text and not without it (the box is
// translucent, and the crosshair's lines and the series show through it): the first glyph's ink
// starts where the text starts and the last ends where it ends: none lies outside, none is cut off.
TEST_F(LChartCrosshairTest, TheTooltipsTextIsDrawnWhereItsLayoutPutsIt)
{
    auto chart = show({ line({ { 0, 15000 }, { 7, 17003 }, { 10, 18000 } }) });
    track(*chart, chart->series()[0], 7, 17003);
    m_host->settle(0);
    auto tooltip = chart->crosshair()->tooltip();
    ASSERT_TRUE(tooltip && !tooltip->isHidden());
    const auto& label = tooltip->label();
    const std::string shown = label->text();
    ASSERT_EQ(shown, chart->stringForXAndYUsingSeries(7, 17003, chart->series()[0].get()));
    auto withText = UIApplicationHost::renderKeyWindow();
    label->setText("");
    auto withoutText = UIApplicationHost::renderKeyWindow();
    label->setText(shown);
    ASSERT_TRUE(withText && withText->CGImage() && withoutText && withoutText->CGImage());
    // The snapshot is of the screen, a pixel a point.
    auto rgb = [](const Ref<UIImage>& snapshot, int x, int y) {
        const auto& image = snapshot->CGImage();
        uint8_t rgba[4];
        image->format().readPremultiplied(
            image->bytes() + static_cast<size_t>(y) * image->bytesPerRow(), static_cast<size_t>(x), rgba);
        return std::array<int, 3> { rgba[0], rgba[1], rgba[2] };
    };
    auto ink = [&](int x, int y) {
        auto a = rgb(withText, x, y), b = rgb(withoutText, x, y);
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
    };

    // Where the layout puts the text, in the window: centred in the label, which is the text's
    // width plus an inset each side.
    const CGFloat textWidth = NSString_Drawing::sizeWithFont(shown, label->font()).width;
    const CGRect box = tooltip->convertRectToView(tooltip->bounds(), nullptr);
    CGRect text = label->convertRectToView(label->bounds(), nullptr);
    text = CGRectInset(text, (text.size.width - textWidth) / 2, 0);
    EXPECT_NEAR(text.origin.x - box.origin.x, 2 * tooltip->inset(), 0.5);
    // The columns of the box that hold ink.
    int first = -1, last = -1;
    for (int x = static_cast<int>(box.origin.x); x < static_cast<int>(CGRectGetMaxX(box)); ++x)
        for (int y = static_cast<int>(box.origin.y); y < static_cast<int>(CGRectGetMaxY(box)); ++y)
            if (ink(x, y)) {
                first = first < 0 ? x : first;
                last = x;
            }
    ASSERT_GE(first, 0) << "no text ink in the box";
    // Both ends where the layout puts them: the ink spans the whole text, so nothing of the first
    // glyph is lost at its left.
    EXPECT_NEAR(first, text.origin.x, 1.5) << "box from " << box.origin.x;
    EXPECT_NEAR(last + 1, CGRectGetMaxX(text), 1.5) << "box to " << CGRectGetMaxX(box);
}

TEST_F(LChartCrosshairTest, SideBySideColumnsAreHitOnlyInTheirOwnSlot)
{
    auto chart = show({ columns({ { 1, 4 }, { 2, 5 }, { 3, 6 } }), columns({ { 1, 3 }, { 2, 2 }, { 3, 1 } }) });
    const auto& left = chart->series()[0];
    const auto& right = chart->series()[1];
    const struct {
        double x;
        bool hitsLeft;
        bool hitsRight;
    } cases[] = { { 1.8, true, false }, { 2.2, false, true }, { 2.0, false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        for (const auto& [series, hits] : { std::pair { left, c.hitsLeft }, std::pair { right, c.hitsRight } }) {
            LChartSeriesDistanceInfo info;
            info.series = series;
            series->distanceInfoToPointInChartIsOnlySeries(info, { c.x, 1.5 }, *chart, false);
            EXPECT_EQ(info.distance == 0, hits);
            // The crosshair would sit on the point's own values.
            ASSERT_TRUE(info.dataPoint);
            EXPECT_EQ(info.resolvedPoint.x, 2);
        }
    }
}

TEST_F(LChartCrosshairTest, TheCrosshairFollowsItsPointWhenThePlotAreaMoves)
{
    auto chart = show({ line({ { 0, 2 }, { 2, 6 }, { 4, 3 }, { 6, 8 }, { 8, 5 }, { 10, 9 } }) });
    chart->setTitle("Altitude");
    m_host->settle(0);
    auto crosshair = chart->crosshair();
    const auto& series = chart->series()[0];
    // Where the circle is drawn: the vertical line starts just below it.
    auto drawnCentre = [&]() -> std::optional<CGPoint> {
        auto drawn = strokes(*crosshair);
        float x, y;
        if (drawn.empty() || std::sscanf(drawn[0].c_str(), "stroke M %f %f", &x, &y) != 2)
            return std::nullopt;
        return CGPointMake(x, y - 2.5f);
    };
    // Where the chart draws the point (6, 8) now.
    auto pointOnScreen = [&] {
        auto [xAxis, yAxis] = chart->axesForSeries(series.get());
        return CGPointMake(static_cast<CGFloat>(xAxis->mapPixelValueForDataValueUsingSeries(6, nullptr)),
            static_cast<CGFloat>(yAxis->mapPixelValueForDataValueUsingSeries(8, nullptr)));
    };
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        { "the dark theme", [&] { chart->setTheme(LChartDarkTheme::init()); } },
        { "a legend at the left",
            [&] {
                chart->legend()->setPosition(5);
                chart->legend()->setHidden(false);
            } },
        { "the legend gone", [&] { chart->legend()->setHidden(true); } },
        { "a smaller chart", [&] { chart->setFrame(CGRectMake(0, 0, 320, 240)); } },
        { "points appended while it is held",
            [&] {
                auto& points = source.series[0].points;
                points.push_back({ points.back()[0] + 3, 4 });
                points.push_back({ points.back()[0] + 3, 7 });
                chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(2, 0);
            } },
        { "through a 0x0 frame to a larger one",
            [&] {
                chart->setFrame(CGRectMake(0, 0, 0, 0));
                chart->setNeedsLayout();
                m_host->settle(0);
                chart->setFrame(CGRectMake(0, 0, 400, 300));
            } },
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        track(*chart, series, 6, 8);
        ASSERT_FALSE(crosshair->isHidden());
        const CGPoint before = pointOnScreen();
        auto centre = drawnCentre();
        ASSERT_TRUE(centre);
        EXPECT_NEAR(centre->x, before.x, 0.5);
        EXPECT_NEAR(centre->y, before.y, 0.5);

        c.apply();
        chart->setNeedsLayout();
        m_host->settle(0);
        const CGPoint after = pointOnScreen();
        EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y), 1) << "the change did not move the point";
        // It moved with its point or it hides.
        if (crosshair->isHidden())
            continue;
        centre = drawnCentre();
        ASSERT_TRUE(centre) << "the crosshair shows but draws nothing";
        EXPECT_NEAR(centre->x, after.x, 0.5);
        EXPECT_NEAR(centre->y, after.y, 0.5);
        EXPECT_TRUE(crosshair->inRange());
    }
}

TEST_F(LChartCrosshairTest, OnADateAxisTheCrosshairFollowsItsPointToo)
{
    constexpr double kStart = 1.7e9;
    auto dated = line({ { kStart, 2 }, { kStart + 3600, 6 }, { kStart + 7200, 3 }, { kStart + 10800, 8 } });
    dated.dates = true;
    auto chart = show({ dated }, 1);
    auto crosshair = chart->crosshair();
    const auto& series = chart->series()[0];
    auto pointOnScreen = [&] {
        auto [xAxis, yAxis] = chart->axesForSeries(series.get());
        const auto& point = *series->dataSeries()->dataPoints()[3];
        return CGPointMake(
            static_cast<CGFloat>(xAxis->mapPixelValueForDataValueUsingSeries(point.xValue().doubleValue(), nullptr)),
            static_cast<CGFloat>(yAxis->mapPixelValueForDataValueUsingSeries(point.yValue().doubleValue(), nullptr)));
    };
    // Placed as a long press places it: on the point's internal values.
    const auto& point = *series->dataSeries()->dataPoints()[3];
    chart->canvasOverlayView()->positionCrosshairAtPositionOnSeriesOnDatapoint(
        { point.xValue().doubleValue(), point.yValue().doubleValue() }, series, nullptr);
    ASSERT_FALSE(crosshair->isHidden());
    EXPECT_DOUBLE_EQ(crosshair->trackingPoint().x, kStart + 10800);
    const CGPoint before = pointOnScreen();
    EXPECT_NEAR(crosshair->crosshairCentre().x, before.x, 0.5);

    chart->legend()->setPosition(5);
    chart->legend()->setHidden(false);
    chart->setNeedsLayout();
    m_host->settle(0);
    const CGPoint after = pointOnScreen();
    ASSERT_GT(std::fabs(after.x - before.x), 1);
    ASSERT_FALSE(crosshair->isHidden());
    EXPECT_NEAR(crosshair->crosshairCentre().x, after.x, 0.5);
    EXPECT_NEAR(crosshair->crosshairCentre().y, after.y, 0.5);
    EXPECT_DOUBLE_EQ(crosshair->trackingPoint().x, kStart + 10800);
}

namespace {

// What a shown tracking crosshair must hold: its centre on the pixel where the axes now place
// the values it shows, and its tooltip naming those values. Empty when it holds.
std::string crosshairMismatch(LatticeChart& chart)
{
    auto crosshair = chart.crosshair();
    const auto& series = crosshair->trackingSeries();
    if (crosshair->isHidden() || !series)
        return {};
    auto [xAxis, yAxis] = chart.axesForSeries(series.get());
    const LChartPoint shown = crosshair->trackingPoint();
    const auto* axisSeries = dynamic_cast<const LChartAxisSeries*>(series.get());
    const double px = xAxis->mapPixelValueForDataValueUsingSeries(
        xAxis->transformValueToInternal(Value(shown.x)).doubleValue(), axisSeries);
    const double py = yAxis->mapPixelValueForDataValueUsingSeries(
        yAxis->transformValueToInternal(Value(shown.y)).doubleValue(), axisSeries);
    const CGPoint centre = crosshair->crosshairCentre();
    std::string text = chart.stringForXAndYUsingSeries(shown.x, shown.y, series.get());
    if (std::fabs(centre.x - px) > 0.5 || std::fabs(centre.y - py) > 0.5)
        return "centre (" + std::to_string(centre.x) + ", " + std::to_string(centre.y) + ") but its values at ("
            + std::to_string(px) + ", " + std::to_string(py) + ")";
    if (crosshair->tooltip()->label()->text() != text)
        return "tooltip '" + crosshair->tooltip()->label()->text() + "' but its values read '" + text + "'";
    return {};
}

// What the chart's last frame was drawn with: each axis' visible internal range, the plot area's
// size and the annotations it placed. A pass can move the axes after its frame (a range
// animation's or a coast's next step) before the walk looks; the annotations stand where that
// frame put them until the next one, or until a redraw places them for the axes as they are.
class DrawnFrame final : public LChartDelegate {
public:
    std::map<const LChartAxis*, std::pair<double, double>> ranges;
    std::set<const LChartAnnotation*> annotations;
    CGSize plot { 0, 0 };
    void sChartRenderFinished(LatticeChart& chart) override
    {
        ranges.clear();
        for (const auto& axis : chart.allAxes())
            if (const auto& range = axis->axisRangeInternal())
                ranges[axis.get()] = { range->min(), range->max() };
        annotations.clear();
        for (const auto& annotation : chart.annotations())
            annotations.insert(annotation.get());
        plot = chart.canvas()->glView()->UIView::frame().size;
    }
};

// An annotation whose values lie in its axes' visible ranges but which stands outside the plot
// area, or empty. It is placed with a frame or a redraw: it is wrong only when it is wrong both
// for the ranges and plot area the last frame was drawn with (if that frame placed it) and for
// those of now.
std::string annotationMismatch(LatticeChart& chart, const DrawnFrame& drawn)
{
    const CGSize plotNow = chart.canvas()->glView()->UIView::frame().size;
    for (const auto& annotation : chart.annotations()) {
        const LChartAxis* x = annotation->xAxis();
        const LChartAxis* y = annotation->yAxis();
        if (!x || !y || annotation->xValue().isNilOrNull() || annotation->yValue().isNilOrNull())
            continue;
        const CGPoint c = annotation->center();
        // Whether the annotation stands outside `plot` though both its values lie in the ranges
        // `rangeOf` gives.
        auto misplaced = [&](const std::function<std::optional<std::pair<double, double>>(const LChartAxis*)>& rangeOf,
                             CGSize plot) {
            for (auto [axis, value] :
                { std::pair { x, &annotation->xValue() }, std::pair { y, &annotation->yValue() } }) {
                const auto range = rangeOf(axis);
                const double v = axis->transformValueToInternal(*value).doubleValue();
                if (!range || !(range->first <= v && v <= range->second))
                    return false;
            }
            return c.x < -0.5 || c.x > plot.width + 0.5 || c.y < -0.5 || c.y > plot.height + 0.5;
        };
        const bool wrongNow = misplaced(
            [](const LChartAxis* axis) -> std::optional<std::pair<double, double>> {
                const auto& range = axis->axisRangeInternal();
                return range ? std::optional(std::pair { range->min(), range->max() }) : std::nullopt;
            },
            plotNow);
        const bool wrongForTheFrame = !drawn.annotations.count(annotation.get())
            || misplaced(
                [&](const LChartAxis* axis) -> std::optional<std::pair<double, double>> {
                    auto found = drawn.ranges.find(axis);
                    return found == drawn.ranges.end() ? std::nullopt : std::optional(found->second);
                },
                drawn.plot);
        if (wrongNow && wrongForTheFrame)
            return "an annotation at (" + std::to_string(c.x) + ", " + std::to_string(c.y)
                + ") outside the plot area of " + std::to_string(plotNow.width) + " x " + std::to_string(plotNow.height)
                + " though its values are in view";
    }
    return {};
}

// A major tick shown inside time the x axis leaves out, or empty. Ticks are laid out with the
// plot area; while the axis moves between layouts they are those laid last, in the range the
// frame shows: no frame may show one in left-out time.
std::string excludedTickMismatch(LatticeChart& chart)
{
    auto* axis = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(chart.xAxis());
    if (!axis || !axis->axisRangeInternal())
        return {};
    const auto& visible = axis->axisRangeInternal();
    for (const auto& tick : axis->tickMarks()) {
        if (!tick->isMajor() || !tick->tickEnabled() || tick->value() < visible->min()
            || tick->value() > visible->max())
            continue;
        const double t = axis->transformValueToExternal(Value(tick->value())).doubleValue();
        if (axis->isSkippedData(Value::date(t)) || axis->skipList()->skipContaining(t))
            return "a major tick in left-out time at " + std::to_string(t);
    }
    return {};
}

} // namespace

namespace {

// Ends a run that cannot go on: the touches that would follow would wait for ever.
struct RunStopped { };

// Holds a crosshair on a series through the random steps each seed chooses (see below).
void LChartCrosshairTest::walkSeeds(std::vector<uint32_t> seeds, Meetings meetings, bool fixedSeeds)
{
    const auto count = static_cast<uint32_t>(seeds.size());
    size_t failures = 0, failedRuns = 0, shownChecks = 0;
    FatalErrorsThrow fatal;
    for (size_t at = 0; at < seeds.size(); ++at) {
        const uint32_t seed = seeds[at];
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Walk walk(seed);
        // The meetings draw from their own sequence, so a seed's steps are those it took before.
        Walk meet(seed ^ 0x5bd1e995u);
        // Met, a run may also start on a chart without axes, lead with a series that is empty or
        // has no point with a place, and turn its series' animations off; between steps it may
        // ask its axes for ranges with a missing end. These draw from a sequence of their own
        // too.
        Walk vary(seed ^ 0x2545f491u);
        const bool varied = meetings == Meetings::All;
        const bool withoutAxes = varied && vary.below(3) == 0;
        enum class Leading { None, Empty, WithoutAPlace };
        const auto leading = varied ? static_cast<Leading>(vary.below(3)) : Leading::None;
        const bool animated = !(varied && vary.below(3) == 0);
        const bool dates = walk.below(2) == 0;
        const double start = dates ? 1.7e9 : 0, step = dates ? 3600 : 1;
        std::vector<std::vector<double>> points;
        for (int i = 0; i < 12; ++i)
            points.push_back({ start + i * step, static_cast<double>(walk.below(100)) });
        const bool bars = walk.below(3) == 0;
        std::vector<CrosshairSource::Series> table;
        // One series, or two: side-by-side columns stand apart from their values' pixel.
        const int seriesCount = 1 + static_cast<int>(walk.below(2));
        for (int s = 0; s < seriesCount; ++s) {
            auto series = bars ? columns(points) : line(points);
            series.dates = dates;
            for (auto& p : series.points)
                p[1] += 10 * s;
            table.push_back(series);
        }
        if (leading != Leading::None) {
            auto first = table.front();
            first.points.clear();
            if (leading == Leading::WithoutAPlace)
                for (int i = 0; i < 12; ++i)
                    first.points.push_back({ start + i * step, std::numeric_limits<double>::quiet_NaN() });
            table.insert(table.begin(), first);
        }
        if (meetings == Meetings::All)
            for (auto& entry : table)
                entry.make = [bars, animated] {
                    Ref<LChartCartesianSeries> series = bars ? Ref<LChartCartesianSeries>(LChartColumnSeries::init())
                                                             : Ref<LChartCartesianSeries>(LChartLineSeries::init());
                    series->setAnimationEnabled(animated);
                    return series;
                };
        // Met, dates lie on an axis that may leave time out.
        DrawnFrame drawnFrame;
        Ref<LatticeChart> chart;
        try {
            chart = show(table, dates ? (meetings == Meetings::All ? 5 : 1) : 0, withoutAxes);
        } catch (const ChartFatalError& error) {
            ADD_FAILURE() << "showing the chart: the fatal error " << error.what();
            ++failures;
            ++failedRuns;
            continue;
        }
        chart->setChartDelegate(&drawnFrame);
        if (!chart->xAxis() || !chart->yAxis()) {
            ADD_FAILURE() << "a chart without axes took none from its data";
            ++failures;
            ++failedRuns;
            chart->setChartDelegate(nullptr);
            chart->removeFromSuperview();
            m_host->settle(1);
            continue;
        }
        for (LChartAxis* axis : { chart->xAxis(), chart->yAxis() }) {
            axis->setEnableGestureZooming(true);
            axis->setEnableGesturePanning(true);
            axis->setEnableMomentumZooming(true);
            axis->setEnableMomentumPanning(true);
        }
        for (const auto& each : chart->series())
            each->setCrosshairEnabled(true);
        chart->canvasOverlayView()->enableAppropriateGestureRecognisers();
        chart->crosshair()->setAnimationEnabled(walk.below(2) == 0);
        m_host->settle(0);
        auto inWindow = [&](CGPoint p) { return chart->canvas()->overlay()->convertPointToView(p, nullptr); };
        auto plotPoint = [&] {
            CGRect plot = chart->canvas()->glView()->UIView::frame();
            return CGPointMake(plot.origin.x + 5 + walk.below(std::max(1, static_cast<int>(plot.size.width) - 10)),
                plot.origin.y + 5 + walk.below(std::max(1, static_cast<int>(plot.size.height) - 10)));
        };
        // Touches and background loads drain the queues without moving the clock, so a series
        // still entering or leaving would ask for frames for ever: its animation ends first.
        std::function<void()> animationsEnd = [] {};
        auto longPress = [&] {
            animationsEnd();
            TouchSynthesis::Finger finger(inWindow(plotPoint()));
            finger.hold(0.6);
            finger.moveTo(inWindow(plotPoint()), 3, 0.02);
        };
        std::string what = "the first long press";
        bool failed = false;
        // The first mismatch of a run is reported; the run then only finishes.
        // Ticks are laid out with the plot area for the frame drawn: they are checked after passes
        // that drew one.
        auto check = [&](bool drawn) {
            if (failed)
                return;
            if (!chart->crosshair()->isHidden() && chart->crosshair()->trackingSeries())
                ++shownChecks;
            std::string mismatch = crosshairMismatch(*chart);
            if (mismatch.empty())
                mismatch = annotationMismatch(*chart, drawnFrame);
            // An animation that cannot run ends at once.
            for (const auto& series : chart->series())
                if (mismatch.empty() && !series->animationEnabled() && (series->isEntering() || series->isExiting()))
                    mismatch = "a series without animations still enters or leaves";
            if (mismatch.empty() && drawn)
                mismatch = excludedTickMismatch(*chart);
            if (mismatch.empty())
                return;
            ++failures;
            failed = true;
            ADD_FAILURE() << "after " << what << ": " << mismatch;
        };
        // Frames 1/60 s apart, checked after each. A fatal error fails the run.
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                m_host->clock().moveWithoutDraining(1.0 / 60);
                const int32_t drawn = chart->canvas()->framesDrawn();
                try {
                    runOnePass();
                } catch (const ChartFatalError& error) {
                    if (!failed)
                        ADD_FAILURE() << "after " << what << ": the fatal error " << error.what();
                    failures += !failed;
                    failed = true;
                }
                check(chart->canvas()->framesDrawn() != drawn);
            }
        };
        if (meetings == Meetings::All)
            animationsEnd = [&] {
                auto moving = [&] {
                    const auto& all = chart->series();
                    return std::any_of(all.begin(), all.end(),
                        [](const auto& series) { return series->isEntering() || series->isExiting(); });
                };
                for (int frame = 0; frame < 600 && moving(); ++frame)
                    frames(1);
                if (!moving())
                    return;
                if (!failed)
                    ADD_FAILURE() << "after " << what << ": a series still enters or leaves after 10 s of frames";
                failures += !failed;
                failed = true;
                throw RunStopped {};
            };
        // A level pinch about a point of the plot, spread by what `by` chooses (after the point),
        // then lifted to coast.
        auto pinch = [&](const std::function<int()>& by, double interval) {
            animationsEnd();
            CGPoint c = plotPoint();
            TouchSynthesis::TwoFingers fingers(
                inWindow(CGPointMake(c.x - 30, c.y)), inWindow(CGPointMake(c.x + 30, c.y)));
            fingers.spread(by(), 4, interval);
        };
        // Reads the data again, on the main thread or on the loading queue (then waited for).
        auto reload = [&] {
            chart->setLoadDataInBackground(meet.below(2) == 0);
            chart->reloadData();
            chart->setNeedsLayout();
            frames(1);
            if (chart->loadDataInBackground()) {
                animationsEnd();
                try {
                    drainAll();
                } catch (const ChartFatalError& error) {
                    if (!failed)
                        ADD_FAILURE() << "after " << what << ": the fatal error " << error.what();
                    failures += !failed;
                    failed = true;
                }
            }
        };
        // Both axes set moving to a range up to one and a half spans away, with animation.
        auto animateRanges = [&] {
            for (LChartAxis* axis : { chart->xAxis(), chart->yAxis() }) {
                const auto& range = axis->axisRangeInternal();
                if (!range)
                    continue;
                const double span = range->max() - range->min();
                const double by = span * (meet.within(-1.5, 1.5));
                axis->setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
                    Value(range->min() + by), Value(range->max() + by), true, false);
            }
        };
        // A repeated stretch of one to three hours left out every four to eight hours, from an
        // hour of the data.
        auto leaveOut = [&](LChartDiscontinuousDateTimeAxis& gaps) {
            gaps.addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                NSDate::dateWithTimeIntervalSince1970(start + step * meet.below(12)),
                LChartDateFrequency::initWithHour(1 + static_cast<int32_t>(meet.below(3))),
                LChartDateFrequency::initWithHour(4 + static_cast<int32_t>(meet.below(5)))));
        };
        // Ranges with a missing end asked of every axis the chart holds, and of a y axis of a
        // kind the walk chooses, added for the while: each is refused, and nothing is fatal.
        auto missingEnds = [&] {
            what = "ranges with a missing end";
            const std::function<Ref<LChartAxis>()> kinds[] = {
                [] { return LChartNumberAxis::init(); },
                [] { return LChartLogarithmicAxis::init(); },
                [] { return LChartDiscontinuousNumberAxis::init(); },
                [] { return LChartDateTimeAxis::init(); },
                [] { return LChartDiscontinuousDateTimeAxis::init(); },
                [] { return LChartCategoryAxis::init(); },
            };
            const Ref<LChartAxis> extra = kinds[vary.below(static_cast<uint32_t>(std::size(kinds)))]();
            chart->addYAxis(extra);
            frames(1);
            for (const auto& axis : chart->allAxes()) {
                if (failed)
                    break;
                const auto& range = axis->axisRangeInternal();
                const Value end = range ? Value(range->max()) : Value(1.0);
                const uint32_t missing = vary.below(3);
                const Value min = missing == 1 ? end : Value(), max = missing == 0 ? end : Value();
                bool taken = false;
                try {
                    taken = vary.below(2) ? axis->setRangeWithMinimumAndMaximum(min, max)
                                          : axis->setRangeInternalWithMinimumAndMaximumWithAnimation(min, max, true);
                } catch (const ChartFatalError& error) {
                    ADD_FAILURE() << "after " << what << ": the fatal error " << error.what();
                    ++failures;
                    failed = true;
                }
                if (taken && !failed) {
                    ADD_FAILURE() << "after " << what << ": " << axis->className() << " took the range";
                    ++failures;
                    failed = true;
                }
            }
            frames(1);
            chart->removeYAxis(extra);
            chart->setNeedsLayout();
        };
        // Something else that meets the crosshair held after a step.
        auto meeting = [&] {
            auto* gaps = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(chart->xAxis());
            switch (meet.below(8)) {
            case 0: {
                what = "a reload while the axes animate";
                chart->setAutoCalculateAxisRanges(meet.below(2) == 0);
                animateRanges();
                frames(static_cast<int>(meet.below(4)));
                for (auto& series : source.series)
                    for (auto& p : series.points)
                        p[1] += meet.within(-5, 5);
                reload();
                chart->setAutoCalculateAxisRanges(true);
                break;
            }
            case 1: {
                what = "series shown and hidden while they enter, the legend toggled";
                const auto& shown = chart->series();
                if (shown.empty())
                    break;
                const auto& series = shown[meet.below(static_cast<uint32_t>(shown.size()))];
                series->setHidden(!series->hidden());
                chart->redrawChartIncludePlotArea(true);
                frames(static_cast<int>(meet.below(20)));
                series->setHidden(!series->hidden());
                chart->redrawChartIncludePlotArea(true);
                frames(static_cast<int>(meet.below(10)));
                chart->legend()->setHidden(!chart->legend()->isHidden());
                if (meet.below(2))
                    series->setHidden(!series->hidden());
                chart->redrawChartIncludePlotArea(true);
                chart->setNeedsLayout();
                break;
            }
            case 2:
                what = "the held series removed by a reload";
                if (source.series.size() > 1)
                    source.series.pop_back();
                else
                    source.series.push_back(source.series.back());
                reload();
                break;
            case 3: {
                what = "a turn in the middle of a pinch";
                animationsEnd();
                CGPoint c = plotPoint();
                TouchSynthesis::TwoFingers fingers(
                    inWindow(CGPointMake(c.x - 30, c.y)), inWindow(CGPointMake(c.x + 30, c.y)));
                fingers.spread(40, 2, 0.02);
                if (meet.below(2))
                    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationFaceUp);
                else
                    UIApplicationHost::rotateInterface(
                        meet.below(2) ? UIInterfaceOrientationLandscapeLeft : UIInterfaceOrientationPortrait);
                frames(static_cast<int>(meet.below(4)));
                fingers.spread(-20, 2, 0.02);
                break;
            }
            case 4: {
                // The last series moves to a y axis of its own, then back: that axis is left
                // without series.
                what = "a y axis emptied by a reload";
                if (chart->yAxes().size() < 2) {
                    auto second = LChartNumberAxis::init();
                    second->setAxisOrientation(1);
                    second->setAxisPosition(1);
                    chart->addYAxis(second);
                }
                const Ref<LChartAxis> second = chart->yAxes().back();
                const auto last = static_cast<int32_t>(source.series.size()) - 1;
                source.yAxisFor = [second, last](int32_t index) { return index == last ? second : nullptr; };
                reload();
                frames(static_cast<int>(meet.below(6)));
                if (meet.below(2))
                    longPress();
                source.yAxisFor = nullptr;
                reload();
                break;
            }
            case 5: {
                what = "left-out time changed while the axes animate";
                if (!gaps)
                    break;
                animateRanges();
                frames(static_cast<int>(meet.below(4)));
                const auto periods = gaps->excludedRepeatedTimePeriods();
                for (const auto& period : periods)
                    gaps->removeExcludedRepeatedTimePeriod(period);
                if (meet.below(3))
                    leaveOut(*gaps);
                if (meet.below(2)) {
                    reload();
                } else {
                    chart->redrawChart();
                    frames(static_cast<int>(meet.below(4)));
                }
                break;
            }
            case 6: {
                what = "major ticks anchored inside left-out time";
                if (!gaps)
                    break;
                if (gaps->excludedRepeatedTimePeriods().empty())
                    leaveOut(*gaps);
                const auto& period = gaps->excludedRepeatedTimePeriods().front();
                // Half an hour into the first stretch left out.
                gaps->setAnchorPoint(Value::date(period->periodStart()->timeIntervalSince1970() + 1800));
                gaps->setMajorTickFrequency(
                    Value(LChartDateFrequency::initWithHour(1 + static_cast<int32_t>(meet.below(3)))));
                if (meet.below(2))
                    animateRanges();
                chart->redrawChart();
                break;
            }
            default: {
                what = "a pinch whose momentum meets a reload";
                pinch([&] { return meet.below(2) ? 80 : -40; }, 0.01);
                frames(static_cast<int>(meet.below(4)));
                reload();
                break;
            }
            }
        };
        try {
            longPress();
            frames(2);
            for (int move = 0; move < 25 && !failed; ++move) {
                switch (walk.below(8)) {
                case 0:
                case 1: {
                    what = "points appended while it is held";
                    const int added = 1 + static_cast<int>(walk.below(4));
                    const auto target = static_cast<int32_t>(walk.below(static_cast<uint32_t>(source.series.size())));
                    auto& points = source.series[target].points;
                    for (int i = 0; i < added; ++i)
                        points.push_back({ (points.empty() ? start : points.back()[0]) + step,
                            static_cast<double>(walk.below(100)) });
                    chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(added, target);
                    chart->redrawChart();
                    break;
                }
                case 2:
                    what = "a 0x0 frame and back";
                    chart->setFrame(CGRectMake(0, 0, 0, 0));
                    chart->setNeedsLayout();
                    frames(1);
                    chart->setFrame(CGRectMake(0, 0, 400, 300));
                    chart->setNeedsLayout();
                    break;
                case 3: {
                    what = "an annotation";
                    // At the last point of the first series whose last point has a place.
                    const std::vector<double>* placed = nullptr;
                    for (const auto& each : source.series)
                        if (!placed && !each.points.empty() && std::isfinite(each.points.back()[1]))
                            placed = &each.points.back();
                    if (!placed)
                        break;
                    const auto& last = *placed;
                    auto annotation = LChartAnnotation::
                        annotationWithTextAndFontWithXAxisAndYAxisAtXPositionAndYPositionWithTextColorWithBackgroundColor(
                            "mark", UIFont::systemFontOfSize(10), chart->xAxes().front(), chart->yAxes().front(),
                            dates ? Value::date(last[0]) : Value(last[0]), Value(last[1]), UIColor::blackColor(),
                            UIColor::whiteColor());
                    chart->addAnnotation(annotation);
                    chart->redrawChart();
                    break;
                }
                case 4: {
                    what = "a pinch whose momentum a theme change meets";
                    pinch([&] { return walk.below(2) ? 60 : -30; }, 0.02);
                    frames(static_cast<int>(walk.below(6)));
                    if (walk.below(2))
                        chart->setTheme(LChartDarkTheme::init());
                    else
                        chart->setTheme(LChartTheme::init());
                    chart->setNeedsLayout();
                    break;
                }
                case 5:
                    what = "a legend moved, shown or hidden";
                    chart->legend()->setPosition(static_cast<int32_t>(walk.below(9)));
                    chart->legend()->setHidden(walk.below(2) == 0);
                    chart->setNeedsLayout();
                    break;
                case 6:
                    what = "a tap on the legend";
                    chart->legend()->setHidden(false);
                    chart->setNeedsLayout();
                    frames(1);
                    animationsEnd();
                    TouchSynthesis::tap(chart->legend()->convertPointToView(
                        CGPointMake(CGRectGetMidX(chart->legend()->bounds()), CGRectGetMidY(chart->legend()->bounds())),
                        nullptr));
                    break;
                default:
                    what = "a long press";
                    longPress();
                    break;
                }
                frames(1 + static_cast<int>(walk.below(30)));
                if (meetings == Meetings::All && !failed && meet.below(3) == 0) {
                    meeting();
                    frames(1 + static_cast<int>(meet.below(10)));
                    if (meet.below(2))
                        longPress();
                }
                if (varied && !failed && vary.below(5) == 0) {
                    missingEnds();
                    frames(1 + static_cast<int>(vary.below(5)));
                }
            }
        } catch (const RunStopped&) {
        }
        if (meetings == Meetings::All && !failed) {
            // The chart comes to rest: every animation ends and no frame is asked for.
            what = "the end of the run";
            frames(300);
            for (const auto& series : chart->series())
                if (series->isEntering() || series->isExiting() || series->delayAnimation()) {
                    ADD_FAILURE() << "a series still enters or leaves at the end of the run";
                    failed = true;
                    ++failures;
                    break;
                }
            const int32_t drawn = chart->canvas()->framesDrawn();
            frames(10);
            if (!failed && chart->canvas()->framesDrawn() != drawn) {
                ADD_FAILURE() << "the chart still draws at the end of the run";
                failed = true;
                ++failures;
            }
        }
        if (UIApplication::sharedApplication()->statusBarOrientation() != UIInterfaceOrientationPortrait)
            UIApplicationHost::rotateInterface(UIInterfaceOrientationPortrait);
        failedRuns += failed;
        source.yAxisFor = nullptr;
        chart->setChartDelegate(nullptr);
        chart->removeFromSuperview();
        m_host->settle(1);
        // Fresh seeds short of their floor (below) walk on to the seeds after the last, up to
        // four times as many, before they are judged: four runs alone fall short now and then.
        if (!fixedSeeds && at + 1 == seeds.size() && shownChecks * 4 < count * 10 && seeds.size() < count * 4)
            seeds.push_back(seed + 1);
    }
    // The test's own seeds must hold the crosshair up for its checks to mean anything. Fresh
    // seeds may hold it up less often, but a walk that never reaches its subject must show: they
    // keep a quarter of that floor for the runs asked for.
    if (fixedSeeds) {
        EXPECT_GT(shownChecks, count * 10);
    } else {
        EXPECT_GE(shownChecks * 4, count * 10)
            << "the crosshair was held up at " << shownChecks << " checks in " << seeds.size() << " runs";
    }
    if (failures)
        ADD_FAILURE() << failures << " mismatches in " << failedRuns << " of " << seeds.size() << " runs";
}

} // namespace

// A crosshair held on a series through random steps: data appended, the chart through a 0x0
// frame, annotations added, pinches whose momentum a theme change interrupts, legend moves and
// taps, animated ranges and new long presses. After every frame it shows, the crosshair stands
// on the pixel of the values its tooltip names, and annotations whose values are in view stand
// inside the plot area. VX_CHART_SEEDS=n runs n seeds
// (VX_CHART_FIRST_SEED=k starts at k).
TEST_F(LChartCrosshairTest, RandomRunsKeepTheCrosshairOnTheValuesItNames)
{
    const uint32_t count = environmentCount("VX_CHART_SEEDS", 4), first = environmentCount("VX_CHART_FIRST_SEED", 1);
    std::vector<uint32_t> seeds;
    for (uint32_t seed = first; seed < first + count; ++seed)
        seeds.push_back(seed);
    walkSeeds(seeds, Meetings::None, first == 1 && count == 4);
}

// The same walk met, between its steps, by reloads (on the main thread and on the loading queue)
// while the axes animate or a pinch's momentum runs, reloads that remove the held series, series
// shown and hidden while they enter with the legend toggled, turns in the middle of a pinch, and,
// on a date axis that leaves time out, the left-out time changed while the axes animate and major
// ticks anchored inside it. A run may also start on a chart without axes, lead with a series
// that is empty or has no point with a place, have its series' animations off, and ask every
// axis, and one of a kind it adds for the while, for ranges with a missing end. After every
// frame: no fatal error, the crosshair on its values, annotations inside the plot area when their
// values are in view, no major tick in left-out time and no series without animations entering
// or leaving; at the end every animation has ended and the chart draws no more.
// VX_CHART_SEEDS=n runs n seeds (VX_CHART_FIRST_SEED=k starts at k).
TEST_F(LChartCrosshairTest, RandomRunsMetByReloadsTurnsAndTogglesKeepTheChartSound)
{
    const uint32_t count = environmentCount("VX_CHART_SEEDS", 4), first = environmentCount("VX_CHART_FIRST_SEED", 1);
    std::vector<uint32_t> seeds;
    for (uint32_t seed = first; seed < first + count; ++seed)
        seeds.push_back(seed);
    walkSeeds(seeds, Meetings::All, first == 1 && count == 4);
}

// Seeds whose runs once zoomed in, appended points that brought the whole range back and left the
// tooltip naming its values as the finer ticks labelled them ('4.0, 15' for '4, 15'). Fresh seeds
// from VX_CHART_FIRST_SEED (as many) or VX_CHART_SEEDS=n, as the other walks.
TEST_F(LChartCrosshairTest, RandomRunsWhoseAppendsRelabelTheValuesKeepTheTooltipNamingThem)
{
    const std::vector<uint32_t> fixed { 60131, 60188 };
    const auto seeds = chartWalkSeeds(fixed);
    walkSeeds(seeds, Meetings::None, seeds == fixed);
}

// Wherever the point lies (a corner of the plot, the middle of an edge) and however wide the text
// (wider than a narrow plot, even), the tooltip's whole box lies inside the chart view and its
// text inside the box, every character of it.
TEST_F(LChartCrosshairTest, ATooltipNearAnyEdgeKeepsItsWholeBoxInsideTheChart)
{
    struct Case {
        const char* name;
        CGRect frame;
        double x, y;
    };
    // Points at the corners and the middles of the edges, on wide y values.
    const std::vector<std::vector<double>> points
        = { { 0, 0 }, { 0, 15027 }, { 0, 30054 }, { 13, 0 }, { 13, 30054 }, { 26, 0 }, { 26, 15027 }, { 26, 30054 } };
    const Case cases[] = {
        { "left edge", CGRectMake(0, 0, 400, 300), 0, 15027 },
        { "bottom left corner", CGRectMake(0, 0, 400, 300), 0, 0 },
        { "top left corner", CGRectMake(0, 0, 400, 300), 0, 30054 },
        { "top edge", CGRectMake(0, 0, 400, 300), 13, 30054 },
        { "bottom edge", CGRectMake(0, 0, 400, 300), 13, 0 },
        { "right edge", CGRectMake(0, 0, 400, 300), 26, 15027 },
        { "top right corner", CGRectMake(0, 0, 400, 300), 26, 30054 },
        { "bottom right corner", CGRectMake(0, 0, 400, 300), 26, 0 },
        { "left edge of a narrow chart", CGRectMake(20, 10, 110, 300), 0, 15027 },
        { "right edge of a narrow chart", CGRectMake(20, 10, 110, 300), 26, 15027 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = show({ line(points) });
        chart->setFrame(c.frame);
        m_host->settle(0);
        track(*chart, chart->series()[0], c.x, c.y);
        m_host->settle(1);
        const auto& tooltip = chart->crosshair()->tooltip();
        ASSERT_FALSE(chart->crosshair()->isHidden());
        const auto& label = tooltip->label();
        EXPECT_FALSE(label->text().empty());

        CGRect box = tooltip->convertRectToView(tooltip->bounds(), chart);
        CGRect inside = chart->bounds();
        EXPECT_GE(box.origin.x, inside.origin.x - 1e-3) << label->text();
        EXPECT_GE(box.origin.y, inside.origin.y - 1e-3) << label->text();
        EXPECT_LE(CGRectGetMaxX(box), CGRectGetMaxX(inside) + 1e-3) << label->text();
        EXPECT_LE(CGRectGetMaxY(box), CGRectGetMaxY(inside) + 1e-3) << label->text();
        // The text the label draws fits in the label, and the label in the box.
        CGSize text = label->sizeThatFits(CGSizeMake(1e6, 1e6));
        EXPECT_LE(text.width, label->frame().size.width + 1e-3) << label->text();
        EXPECT_GE(label->frame().origin.x, 0);
        EXPECT_LE(CGRectGetMaxX(label->frame()), tooltip->bounds().size.width + 1e-3);
        chart->removeFromSuperview();
    }
}

// A level pinch leaves the x axis coasting with the crosshair held and a text annotation on the
// chart, a theme change meeting the coast or not. After every frame of the
// coast, each stands on the pixel where the axes now place its values: they move with the axes'
// momentum steps, not a frame later.
TEST_F(LChartCrosshairTest, WhileTheXAxisCoastsTheCrosshairAndAnnotationsStayOnTheirValues)
{
    for (bool themed : { false, true }) {
        SCOPED_TRACE(themed ? "a theme change meets the coast" : "nothing meets the coast");
        std::vector<std::vector<double>> points;
        for (int i = 0; i <= 20; ++i)
            points.push_back({ static_cast<double>(i), static_cast<double>((i * 37) % 50) });
        auto chart = show({ line(points) });
        for (LChartAxis* axis : { chart->xAxis(), chart->yAxis() }) {
            axis->setEnableGestureZooming(true);
            axis->setEnableGesturePanning(true);
            axis->setEnableMomentumZooming(true);
            axis->setEnableMomentumPanning(true);
        }
        chart->setAnimateZoomGesture(false);
        chart->series()[0]->setCrosshairEnabled(true);
        chart->canvasOverlayView()->enableAppropriateGestureRecognisers();
        auto annotation = LChartAnnotation::
            annotationWithTextAndFontWithXAxisAndYAxisAtXPositionAndYPositionWithTextColorWithBackgroundColor("mark",
                UIFont::systemFontOfSize(10), chart->xAxes().front(), chart->yAxes().front(), Value(10.0), Value(20.0),
                UIColor::blackColor(), UIColor::whiteColor());
        chart->addAnnotation(annotation);
        chart->redrawChart();
        m_host->settle(0);
        const CGRect plot = chart->canvas()->glView()->UIView::frame();
        auto inWindow = [&](CGPoint p) { return chart->canvas()->overlay()->convertPointToView(p, nullptr); };
        const CGPoint centre = CGPointMake(CGRectGetMidX(plot), CGRectGetMidY(plot));
        {
            TouchSynthesis::Finger finger(inWindow(CGPointMake(centre.x + 20, centre.y)));
            finger.hold(0.6);
        }
        ASSERT_FALSE(chart->crosshair()->isHidden());
        ASSERT_EQ(crosshairMismatch(*chart), "");
        {
            TouchSynthesis::TwoFingers fingers(
                inWindow(CGPointMake(centre.x - 30, centre.y)), inWindow(CGPointMake(centre.x + 30, centre.y)));
            fingers.spread(80, 4, 0.01);
        }
        LChartAxis* x = chart->xAxis();
        ASSERT_TRUE(x->isMomentumZooming() || x->isMomentumPanning()) << "the x axis does not coast";
        ASSERT_FALSE(chart->crosshair()->isHidden());
        if (themed) {
            chart->setTheme(LChartDarkTheme::init());
            chart->setNeedsLayout();
        }
        int coasting = 0;
        for (int frame = 0; frame < 300 && (x->isMomentumZooming() || x->isMomentumPanning()); ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            m_host->clock().moveWithoutDraining(1.0 / 60);
            for (int pass = 0; pass < 20 && runOnePass(); ++pass) {
                ++coasting;
                EXPECT_EQ(crosshairMismatch(*chart), "");
                const CGRect plot = chart->canvas()->glView()->UIView::frame();
                const double px = chart->xAxis()->mapPixelValueForDataValueUsingSeries(10, nullptr) - plot.origin.x;
                const double py = chart->yAxis()->mapPixelValueForDataValueUsingSeries(20, nullptr) - plot.origin.y;
                EXPECT_NEAR(annotation->center().x, px, 0.5);
                EXPECT_NEAR(annotation->center().y, py, 0.5);
            }
        }
        EXPECT_GT(coasting, 5);
        EXPECT_FALSE(x->isMomentumZooming() || x->isMomentumPanning());
        chart->removeFromSuperview();
        m_host->settle(0);
    }
}
