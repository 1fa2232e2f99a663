/*
 * Checks that chart annotations (text, lines, bands and plain views) stand at the plot-area
 * position of their values, and that adding, replacing and removing them updates the chart's list
 * and view tree. The shared fixture hosts one chart with known axis ranges; its helpers compute
 * the expected position from the axes' current ranges, so a test can move an axis and compare
 * again. Most checks read the annotation's centre, frame or transform after such a move. A
 * separate test builds its own charts to cover logarithmic y axes, and another compares a rendered
 * chart with a stored image.
 */
#include "charts/view/LChartAnnotation.h"

#include "charts/LChartAxis.h"
#include "charts/LChartDataPoint.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRange.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartAnnotationZooming.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LatticeChart.h"
#include "gles/SoftwareRendering.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "testing/GoldenImage.h"
#include "testing/HostedWindow.h"
#include "testing/LogCapture.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UILabel.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One line series rising from (0, 0) to (10, 10).
class RisingLineSource final : public LChartDatasource {
public:
    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return 1; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        return LChartLineSeries::init();
    }
    // Eleven points have indexes 0 to 10, and each index serves as both x and y, so the last point
    // is (10, 10).
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override { return 11; }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t) override
    {
        auto point = LChartDataPoint::init();
        point->setXValue(Value(index));
        point->setYValue(Value(index));
        return point;
    }
};

// Hosts a 500 by 400 chart and gives the tests the axes, the plot rectangle and the expected
// positions. The chart is loaded and laid out before a test body runs, so annotations can be
// measured as soon as they are added.
class LChartAnnotationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferSoftwareRendering();
        m_chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 500, 400), 0, 0);
        m_host.root()->view()->addSubview(m_chart);
        m_chart->setDatasource(&m_source);
        // The data is loaded before the ranges are fixed below, so the ranges the tests rely on
        // are set on a chart that already has its series.
        m_host.settle(0);
        // Both axes show 0 to 10 exactly.
        x()->setRangeInternalWithMinimumAndMaximum(Value(0.0), Value(10.0));
        y()->setRangeInternalWithMinimumAndMaximum(Value(0.0), Value(10.0));
        frame();
    }
    // The raw pointers serve for reading and moving the axes; xRef() and yRef() give the shared
    // references that the annotation factories take.
    LChartAxis* x() const { return m_chart->xAxis(); }
    LChartAxis* y() const { return m_chart->yAxis(); }
    Ref<LChartAxis> xRef() const { return m_chart->xAxes().front(); }
    Ref<LChartAxis> yRef() const { return m_chart->yAxes().front(); }
    // The annotations are placed in the GL view's own coordinates, so the helpers below use the
    // size of this frame. Its origin matters only when a position comes from an axis's pixel
    // mapping.
    CGRect plot() const { return m_chart->canvas()->glView()->frame(); }
    // The plot-area position of a value on the axes' current ranges.
    double plotX(double value) const
    {
        const auto& range = x()->axisRangeInternal();
        // A linear share of the width: on a range of 2 to 8, value 5 gives (5 - 2) / 6, half the
        // width. Because the range is read at each call, the result follows a pan or zoom.
        return plot().size.width * (value - range->min()) / (range->max() - range->min());
    }
    double plotY(double value) const
    {
        const auto& range = y()->axisRangeInternal();
        // View y grows downwards while values grow upwards, so the share is taken off the height:
        // on 0 to 10, value 8 lies a fifth of the height below the top.
        return plot().size.height - plot().size.height * (value - range->min()) / (range->max() - range->min());
    }
    // Lets the chart lay out and draw a frame.
    void frame()
    {
        // Marks the layout as stale first, so that settling the host has a layout pass to run even
        // when nothing else asked for one.
        m_chart->setNeedsLayout();
        m_host.settle(0);
    }

    HostedWindow m_host { HostedWindow::Window::Key, CGSizeMake(500, 400) };
    RisingLineSource m_source;
    Ref<LatticeChart> m_chart;
};

} // namespace

TEST_F(LChartAnnotationTest, ATextAnnotationTakesItsLabelsSizeAndFollowsItsPointThroughAPan)
{
    auto text = LChartAnnotation::
        annotationWithTextAndFontWithXAxisAndYAxisAtXPositionAndYPositionWithTextColorWithBackgroundColor(
            "Top of climb", UIFont::systemFontOfSize(14), xRef(), yRef(), Value(5), Value(8), UIColor::blackColor(),
            UIColor::whiteColor());
    m_chart->addAnnotation(text);
    // No frame runs between adding the annotation and these checks, so addAnnotation itself has to
    // put the view in the tree and place it.
    ASSERT_TRUE(text->label());
    EXPECT_GT(text->bounds().size.width, 20);
    EXPECT_TRUE(CGSizeEqualToSize(text->bounds().size, text->label()->frame().size));
    // The cast gives both sides the same pointer type; the check is that the GL view is the direct
    // parent.
    EXPECT_EQ(text->superview(), std::static_pointer_cast<UIView>(m_chart->canvas()->glView()));
    EXPECT_NEAR(text->center().x, plotX(5), 0.5);
    EXPECT_NEAR(text->center().y, plotY(8), 0.5);

    // Zoomed to 0 to 6 and panned by 2, x 5 lies at half the plot's width; the annotation follows
    // at the next frame.
    x()->setRangeInternalWithMinimumAndMaximum(Value(0.0), Value(6.0));
    // The two false arguments turn off animation and bounce limits, so the whole step is applied
    // at once: 0 to 6 becomes 2 to 8, and x 5 is at (5 - 2) / 6 = 0.5 of the width.
    x()->panByValueWithAnimationWithBounceLimitsAndRedraw(2, false, false, true);
    frame();
    EXPECT_DOUBLE_EQ(x()->axisRangeInternal()->min(), 2);
    EXPECT_NEAR(text->center().x, plot().size.width / 2, 0.5);
    EXPECT_NEAR(text->center().y, plotY(8), 0.5);
    EXPECT_TRUE(CGSizeEqualToSize(text->bounds().size, text->label()->frame().size));

    // Without a y value it is centred vertically in the plot area.
    text->setYValue(Value());
    // Runs the placement step directly, so the new y value is applied without waiting for a frame.
    text->updateViewWithCanvas(*m_chart->canvas());
    EXPECT_NEAR(text->center().y, plot().size.height / 2, 1e-6);
}

// Axes that move and ask for a redraw take the annotations with them at once, as they take the
// crosshair, rather than leaving them where the last frame put them until the next one: the
// axes may move again before that frame is drawn.
TEST_F(LChartAnnotationTest, AnAnnotationFollowsTheAxesWhenTheyAskForARedrawNotAFrameLater)
{
    auto text = LChartAnnotation::
        annotationWithTextAndFontWithXAxisAndYAxisAtXPositionAndYPositionWithTextColorWithBackgroundColor("mark",
            UIFont::systemFontOfSize(14), xRef(), yRef(), Value(5), Value(8), UIColor::blackColor(),
            UIColor::whiteColor());
    m_chart->addAnnotation(text);
    // The moves run in order, each starting from the ranges the one before it left. The pan turns
    // 0 to 10 into 2 to 12, which puts x 5 at 0.3 of the width; the new ranges of 3 to 7 and 6 to
    // 9 then put it at half the width and y 8 a third of the way down.
    const struct {
        const char* what;
        std::function<void()> move;
    } moves[] = {
        { "a pan that redraws", [&] { x()->panByValueWithAnimationWithBounceLimitsAndRedraw(2, false, false, true); } },
        { "new ranges, then a redraw",
            [&] {
                x()->setRangeInternalWithMinimumAndMaximum(Value(3.0), Value(7.0));
                y()->setRangeInternalWithMinimumAndMaximum(Value(6.0), Value(9.0));
                m_chart->redrawChart();
            } },
        { "a redraw of the plot area",
            [&] {
                x()->setRangeInternalWithMinimumAndMaximum(Value(-5.0), Value(15.0));
                m_chart->redrawChartIncludePlotArea(true);
            } },
    };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.what);
        move.move();
        // The position has to be checked before frame() is called: a layout pass would also place
        // the annotation and hide a move that came late.
        EXPECT_NEAR(text->center().x, plotX(5), 0.5);
        EXPECT_NEAR(text->center().y, plotY(8), 0.5);
        frame();
    }
}

TEST_F(LChartAnnotationTest, LinesKeepTheirWidthAndBandsStretchBetweenTheirValues)
{
    auto line = LChartAnnotationZooming::verticalLineAtPositionWithXAxisAndYAxisWithWidthWithColor(
        Value(5), xRef(), yRef(), 2, UIColor::redColor());
    auto band = LChartAnnotationZooming::verticalBandAtPositionAndMaxXWithXAxisAndYAxisWithColor(
        Value(2), Value(4), xRef(), yRef(), UIColor::blueColor());
    // An empty maximum leaves the band open-ended, the case checked separately below.
    auto open = LChartAnnotationZooming::verticalBandAtPositionAndMaxXWithXAxisAndYAxisWithColor(
        Value(7), Value(), xRef(), yRef(), UIColor::greenColor());
    auto across = LChartAnnotationZooming::horizontalBandAtPositionAndMaxYWithXAxisAndYAxisWithColor(
        Value(6), Value(9), xRef(), yRef(), UIColor::grayColor());
    for (const auto& annotation : { line, band, open, across })
        m_chart->addAnnotation(annotation);
    // The lambda captures this rectangle by reference, so it has to be read again after the zoom
    // for the later checks to use the current plot area.
    CGRect area = plot();

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // The line: 2 wide at x 5, as high as the plot area.
        EXPECT_NEAR(line->frame().size.width, 2, 1e-4);
        EXPECT_NEAR(line->frame().size.height, area.size.height, 1e-3);
        // The axis maps to a pixel that includes the plot area's offset, while the line's centre
        // is relative to the plot area, so the origin is subtracted.
        EXPECT_NEAR(line->center().x, x()->mapPixelValueForDataValueUsingSeries(5, nullptr) - area.origin.x, 1e-3);
        // The band: from x 2 to x 4 by a scale of its unit width, over the full height.
        double lo = x()->mapPixelValueForDataValueUsingSeries(2, nullptr) - area.origin.x;
        double hi = x()->mapPixelValueForDataValueUsingSeries(4, nullptr) - area.origin.x;
        EXPECT_NEAR(band->center().x, (lo + hi) / 2, 1e-3);
        // The `a` entry of an affine transform is its horizontal scale. As the bounds stay 1 by 1,
        // that scale equals the band's width in points.
        EXPECT_NEAR(band->transform().a, hi - lo, 1e-3);
        EXPECT_NEAR(band->frame().size.height, area.size.height, 1e-3);
        EXPECT_TRUE(CGSizeEqualToSize(band->bounds().size, CGSizeMake(1, 1)));
        // A band without a maximum is a line of its own width at its value.
        EXPECT_NEAR(open->frame().size.width, 1, 1e-4);
        EXPECT_NEAR(open->center().x, x()->mapPixelValueForDataValueUsingSeries(7, nullptr) - area.origin.x, 1e-3);
        // A horizontal band spans the plot area's width between its y values.
        EXPECT_NEAR(across->frame().size.width, area.size.width, 1e-3);
        // The lower value has the larger view y, so plotY(6) comes first to give a positive
        // height: on 0 to 10, three tenths of the plot's height.
        EXPECT_NEAR(across->frame().size.height, plotY(6) - plotY(9), 1e-3);
    };
    check("at first");
    // Two units of x have the same width anywhere on a linear axis, so 0 to 2 serves for the
    // band's 2 to 4. This checks the width without using the axis's own pixel mapping.
    EXPECT_NEAR(band->transform().a, plotX(2) - plotX(0), 1e-3);
    double before = band->transform().a;

    // Zooming in about x 5 doubles the band and keeps the line 2 wide.
    double centre = 5;
    // The range 0 to 10 becomes 2.5 to 7.5. The band then starts left of the plot area, at (2 -
    // 2.5) / 5 = -0.1 of its width, and still has to keep its full doubled scale.
    x()->setZoomFromPosition(2, &centre);
    frame();
    area = plot();
    check("zoomed");
    EXPECT_NEAR(band->transform().a, 2 * before, 1e-2);
}

TEST_F(LChartAnnotationTest, ThePositionChoosesTheLayerAndTheListCanBeEdited)
{
    auto over = LChartAnnotation::initWithFrame(CGRectMake(0, 0, 10, 10));
    auto under = LChartAnnotation::initWithFrame(CGRectMake(0, 0, 10, 10));
    // Position 1 sends the annotation to the underlay view; the others keep the default, which
    // puts them in the GL view. It is set before adding, when the parent view is chosen.
    under->setPosition(1);
    auto third = LChartAnnotation::initWithFrame(CGRectMake(0, 0, 10, 10));
    m_chart->addAnnotation(over);
    m_chart->addAnnotation(under);
    m_chart->addAnnotation(third);
    const auto& canvas = m_chart->canvas();
    EXPECT_EQ(over->superview(), std::static_pointer_cast<UIView>(canvas->glView()));
    EXPECT_EQ(under->superview(), canvas->underlayForAnnotations());
    // An annotation with neither axis sits in the middle of the plot area.
    EXPECT_NEAR(over->center().x, plot().size.width / 2, 1e-6);
    EXPECT_NEAR(over->center().y, plot().size.height / 2, 1e-6);

    LogCapture log;
    auto spare = LChartAnnotation::initWithFrame(CGRectMake(0, 0, 10, 10));
    // The list holds indexes 0 to 2, so 3 is one past the end. The call has to log, leave the list
    // alone and not put the spare view in the tree.
    m_chart->replaceAnnotationAtIndexWithAnnotation(3, spare);
    EXPECT_EQ(m_chart->annotations().size(), 3u);
    EXPECT_FALSE(spare->superview());
    // Stops the test here when nothing was logged, because the next line reads the first message.
    ASSERT_FALSE(log.messages().empty());
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(log.messages()[0].rfind("Invalid index in -replaceAnnotationAtIndex", 0), 0u);

    // The spare takes the place of `under` in the list but not its layer: its own default position
    // puts it in the GL view.
    m_chart->replaceAnnotationAtIndexWithAnnotation(1, spare);
    EXPECT_FALSE(under->superview());
    EXPECT_EQ(m_chart->annotations()[1], spare);
    EXPECT_EQ(spare->superview(), std::static_pointer_cast<UIView>(canvas->glView()));
    m_chart->removeAnnotation(over);
    EXPECT_FALSE(over->superview());
    EXPECT_EQ(m_chart->annotations().size(), 2u);
    m_chart->removeAllAnnotations();
    EXPECT_TRUE(m_chart->annotations().empty());
    EXPECT_FALSE(spare->superview());
    EXPECT_FALSE(third->superview());
}

TEST_F(LChartAnnotationTest, AxesOfTheWrongOrientationAreRefusedAndAGoneAxisCountsAsNone)
{
    auto annotation = LChartAnnotation::initWithFrame(CGRectMake(0, 0, 10, 10));
    // The valid axis is set before the log capture starts. The refused call below then has an
    // earlier value that it must leave in place.
    annotation->setXAxis(xRef());
    LogCapture log;
    annotation->setXAxis(yRef());
    annotation->setYAxis(xRef());
    EXPECT_EQ(annotation->xAxis(), x());
    // No y axis was set before the refused call, so the property stays null.
    EXPECT_EQ(annotation->yAxis(), nullptr);
    auto messages = log.messages();
    // One message per refused call, in call order. The assert guards the indexing that follows.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("LChartAnnotation at 0x"), std::string::npos);
    EXPECT_NE(messages[0].find(": yAxis passed to xAxis property"), std::string::npos);
    EXPECT_NE(messages[1].find(": xAxis passed to yAxis property"), std::string::npos);

    // The annotation does not keep its axes: once an axis is gone it centres along that axis.
    auto spare = LChartNumberAxis::init();
    // Orientation 1 makes this a y axis, so it suits the property it is given to.
    spare->setAxisOrientation(1);
    annotation->setYAxis(spare);
    annotation->setYValue(Value(3));
    // Drops the test's reference to the axis. The getter returning null afterwards shows that the
    // annotation held no strong reference of its own.
    spare.reset();
    EXPECT_EQ(annotation->yAxis(), nullptr);
    // The y value of 3 is still set, but without an axis there is no range to place it on, so the
    // update falls back to the middle.
    annotation->updateViewWithCanvas(*m_chart->canvas());
    EXPECT_NEAR(annotation->center().y, plot().size.height / 2, 1e-6);
}

TEST_F(LChartAnnotationTest, AChartWithAnnotationsMatchesItsGolden)
{
    auto under = LChartAnnotationZooming::horizontalBandAtPositionAndMaxYWithXAxisAndYAxisWithColor(
        Value(2), Value(4), xRef(), yRef(), UIColor::colorWithRedGreenBlueAlpha(1, 0.8, 0.2, 1));
    // Sends the band to the underlay, while the line and the text added next go to the GL view, so
    // the image covers both layers.
    under->setPosition(1);
    m_chart->addAnnotation(under);
    m_chart->addAnnotation(LChartAnnotationZooming::verticalLineAtPositionWithXAxisAndYAxisWithWidthWithColor(
        Value(6), xRef(), yRef(), 3, UIColor::redColor()));
    m_chart->addAnnotation(LChartAnnotation::
            annotationWithTextAndFontWithXAxisAndYAxisAtXPositionAndYPositionWithTextColorWithBackgroundColor("Cruise",
                UIFont::systemFontOfSize(16), xRef(), yRef(), Value(3), Value(8), UIColor::whiteColor(),
                UIColor::darkGrayColor()));
    // Lays out and draws the chart with all three annotations before the window is captured.
    frame();
    auto snapshot = UIApplicationHost::renderKeyWindow();
    // Both the snapshot and its bitmap have to exist before the comparison uses them.
    ASSERT_TRUE(snapshot && snapshot->CGImage());
    EXPECT_TRUE(
        GoldenImage::matches(snapshot->CGImage(), std::string(VX_TEST_DIR "/golden/chart-annotations.png"), 8, 0.01));
}

namespace {

// One line series from (0, 1) rising tenfold every 2 along x to (10, 100000).
class TenfoldSource final : public LChartDatasource {
public:
    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return 1; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        return LChartLineSeries::init();
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override { return 11; }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t) override
    {
        auto point = LChartDataPoint::init();
        point->setXValue(Value(index));
        // Dividing by 2.0 keeps the half steps: index 1 gives about 3.16, index 2 gives 10 and
        // index 10 gives 100000. Integer division would give neighbouring points the same y.
        point->setYValue(Value(std::pow(10.0, index / 2.0)));
        return point;
    }
};

} // namespace

// On a logarithmic y axis (bases 10 and 2, over the whole data and zoomed in), a horizontal line,
// a band and a text at y values inside the visible range stand inside the plot area, on the
// pixel the axis gives their values.
TEST(LChartAnnotation, OnALogarithmicAxisStandsInsideThePlotOnThePixelOfItsValue)
{
    // This test has no fixture, so it does its own setup, in the same order: software rendering
    // first, then the window, then the charts.
    preferSoftwareRendering();
    HostedWindow host { HostedWindow::Window::Key, CGSizeMake(500, 400) };
    TenfoldSource source;
    for (int base : { 10, 2 }) {
        for (bool zoomed : { false, true }) {
            SCOPED_TRACE(testing::Message() << "base " << base << (zoomed ? ", zoomed in" : ""));
            // Each combination of base and zoom gets a new chart. The last argument, 3, asks for a
            // logarithmic y axis, which the cast below confirms.
            auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 500, 400), 0, 3);
            auto axis = std::dynamic_pointer_cast<LChartLogarithmicAxis>(chart->yAxes().front());
            ASSERT_TRUE(axis);
            // The base is set before the datasource, so it already applies when the data is
            // loaded.
            axis->setBase(Value(base));
            host.root()->view()->addSubview(chart);
            chart->setDatasource(&source);
            chart->setNeedsLayout();
            host.settle(0);
            if (zoomed) {
                // The limits are given as data values. The tested values 2.12, 3 and 20 and their
                // band tops, up to 20 * 1.2 = 24, all lie between 1.5 and 40.
                axis->setRangeWithMinimumAndMaximumWithAnimationUsingBounceLimits(
                    Value(1.5), Value(40.0), false, false);
                chart->setNeedsLayout();
                host.settle(0);
            }
            const Ref<LChartAxis> x = chart->xAxes().front();
            const Ref<LChartAxis> y = chart->yAxes().front();
            for (double value : { 2.12, 3.0, 20.0 }) {
                SCOPED_TRACE(testing::Message() << "at y " << value);
                // The axis's range and its pixel mapping work in internal values, so a data value
                // has to be transformed before it is compared or mapped.
                const double internal = y->transformValueToInternal(Value(value)).doubleValue();
                const auto& range = y->axisRangeInternal();
                ASSERT_TRUE(range);
                // These asserts establish that the value is visible; the checks below that it
                // stands inside the plot depend on that.
                ASSERT_GT(internal, range->min());
                ASSERT_LT(internal, range->max());
                auto line = LChartAnnotationZooming::horizontalLineAtPositionWithXAxisAndYAxisWithWidthWithColor(
                    Value(value), x, y, 2, UIColor::redColor());
                // The upper edge is a factor above the lower one, so the band covers the same
                // ratio at every tested value, such as 20 to 24.
                auto band = LChartAnnotationZooming::horizontalBandAtPositionAndMaxYWithXAxisAndYAxisWithColor(
                    Value(value), Value(value * 1.2), x, y, UIColor::blueColor());
                auto text = LChartAnnotation::
                    annotationWithTextAndFontWithXAxisAndYAxisAtXPositionAndYPositionWithTextColorWithBackgroundColor(
                        "mark", UIFont::systemFontOfSize(12), x, y, Value(5), Value(value), UIColor::blackColor(),
                        UIColor::whiteColor());
                // A braced list needs a single element type, so the line and the band are
                // converted to the base reference that the text already has.
                for (const auto& annotation : { Ref<LChartAnnotation>(line), Ref<LChartAnnotation>(band), text })
                    chart->addAnnotation(annotation);
                chart->setNeedsLayout();
                host.settle(0);
                const CGRect plot = chart->canvas()->glView()->frame();
                // Takes the plot's origin off the mapped pixel, to compare it with positions
                // inside the GL view.
                const double expected = y->mapPixelValueForDataValueUsingSeries(internal, nullptr) - plot.origin.y;
                ASSERT_GE(expected, 0);
                ASSERT_LE(expected, plot.size.height);
                EXPECT_NEAR(line->center().y, expected, 0.5);
                EXPECT_NEAR(text->center().y, expected, 0.5);
                // The line is 2 points thick and centred on its value, so at the very edge half of
                // it, 1 point, may reach outside.
                EXPECT_GE(line->frame().origin.y, -1);
                EXPECT_LE(CGRectGetMaxY(line->frame()), plot.size.height + 1);
                // The band's larger value lies higher on screen, so its pixel is the frame's top
                // edge and the lower value's pixel is the bottom edge.
                const double top = y->mapPixelValueForDataValueUsingSeries(
                                       y->transformValueToInternal(Value(value * 1.2)).doubleValue(), nullptr)
                    - plot.origin.y;
                EXPECT_NEAR(CGRectGetMinY(band->frame()), top, 0.5);
                EXPECT_NEAR(CGRectGetMaxY(band->frame()), expected, 0.5);
                // Clears the annotations so that the next value starts with an empty chart.
                chart->removeAllAnnotations();
            }
            // Takes the chart out of the window before the next combination adds its own.
            chart->removeFromSuperview();
            host.settle(0);
        }
    }
}
