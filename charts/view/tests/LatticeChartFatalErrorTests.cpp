/*
 * Checks the README's table of fatal errors against a table of cases built in the test. The README
 * is parsed into quoted message texts, and each of them must be named by some case. Every case is
 * then run in two halves: a misuse that has to throw a matching fatal error, and neighbouring
 * calls that must throw nothing. Messages are matched on their longest fixed piece, because the
 * README writes them with format specifiers and elisions. The cases share one data source, which
 * is reset before each half so that hooks set by one do not reach the next.
 */
#include "charts/view/LatticeChart.h"

#include "charts/LChartCategoryAxis.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSeriesGroup.h"
#include "charts/LChartSkip.h"
#include "charts/LChartSkipList.h"
#include "charts/LChartTimePeriod.h"
#include "charts/LatticeChartLog.h"
#include "charts/gl/LChartGLView.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCanvasOverlay.h"
#include "charts/view/LChartCrosshair.h"
#include "charts/view/LChartLegend.h"
#include "charts/view/LChartPinchPanGestureRecogniser.h"
#include "charts/view/tests/ChartViewTestSupport.h"
#include "foundation/NSDate.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The texts in the first column of the README's table of fatal errors, as they are written there.
std::vector<std::string> fatalErrorsTheReadmeLists()
{
    // The README is looked for two directories above VX_TEST_DIR. If it cannot be opened the text
    // stays empty, the header is not found and the list comes back empty, which the size assertion
    // in the test turns into a failure.
    std::ifstream in(std::filesystem::path(VX_TEST_DIR).parent_path().parent_path() / "README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    std::vector<std::string> listed;
    size_t at = readme.find("| Fatal error |");
    if (at == std::string::npos)
        return listed;
    // The first blank line after the header ends the table, so quoted text further down the README
    // is not collected.
    const size_t end = readme.find("\n\n", at);
    // Skip the header and the rule below it.
    at = readme.find('\n', readme.find('\n', at) + 1) + 1;
    // At the top of each pass `at` stands on the leading bar of a row. Searching from two
    // characters on skips that bar and its space, so `cellEnd` is the separator after the first
    // column. A row such as | "A", "B" | cause | gives A and B, and quotes in the later columns
    // are passed over.
    while (at < end) {
        const size_t lineEnd = readme.find('\n', at);
        const size_t cellEnd = readme.find(" | ", at + 2);
        for (size_t open = readme.find('"', at); open < cellEnd; open = readme.find('"', open + 1)) {
            const size_t close = readme.find('"', open + 1);
            listed.push_back(readme.substr(open + 1, close - open - 1));
            // Moves to the closing quote so that the next search starts beyond it. Otherwise the
            // closing quote would be taken for the opening of another text.
            open = close;
        }
        at = lineEnd + 1;
    }
    return listed;
}

// The longest piece of a listed text between its format specifiers and elisions: what a raised
// error must hold to be that one.
std::string fixedPieceOf(const std::string& listed)
{
    std::string longest, piece;
    // Ends the current piece and keeps it if it is the longest so far. Spaces and dots are trimmed
    // from both ends, a piece made of nothing else is dropped, and on a tie the earlier piece
    // stays.
    auto flush = [&] {
        const size_t first = piece.find_first_not_of(" .");
        const size_t last = piece.find_last_not_of(" .");
        if (first != std::string::npos && last - first + 1 > longest.size())
            longest = piece.substr(first, last - first + 1);
        piece.clear();
    };
    // Splits at two-character specifiers and at three dots. "%c-Axis type not recognised: %d"
    // gives an empty piece, then "-Axis type not recognised:", then another empty one, so the
    // middle piece is returned without its trailing space.
    for (size_t i = 0; i < listed.size(); ++i) {
        if (listed[i] == '%') {
            flush();
            ++i;
        } else if (listed.compare(i, 3, "...") == 0) {
            flush();
            // Together with the loop's own increment this steps over all three dots, just as the
            // single increment above steps over the letter after a percent sign.
            i += 2;
        } else {
            piece += listed[i];
        }
    }
    // The text after the last specifier or elision has nothing behind it to end it, so it is
    // flushed here.
    flush();
    return longest;
}

// Adds nothing to ChartViewTest; it gives this test a suite name of its own.
class LatticeChartFatalErrorTest : public ChartViewTest { };

} // namespace

// Every fatal error the README lists, with what alone reaches it, and the public ways near it
// that are refused instead: logged and ignored, answered, or mended. The table names each listed
// error; one the library's code raises but the README leaves out is the README's own test's.
TEST_F(LatticeChartFatalErrorTest, EachListedFatalErrorIsReachedOnlyByItsMisuseAndThePublicWaysNearItAreRefused)
{
    // Has to stay alive for the whole test: the loop at the end relies on fatal errors arriving as
    // ChartFatalError exceptions that it can catch.
    FatalErrorsThrow fatal;
    const auto date = NSDate::dateWithTimeIntervalSince1970(1.7e9);
    using D = LChartDateFrequency;
    // Builds a new 300 by 200 chart on each call, with type 0 for both axes. Cases that need an
    // axis belonging to another chart depend on two calls giving two separate charts.
    auto numberChart
        = [] { return LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 300, 200), 0, 0); };
    // Either function may be null, and the loop then skips that half. A case with both null still
    // counts as naming its errors.
    struct Case {
        // The README's texts of the errors.
        std::vector<std::string> listed;
        // The misuse that reaches the error; empty where nothing a program can do reaches it.
        std::function<void()> misuse;
        // Public calls near the error, none of which may be fatal.
        std::function<void()> refused;
    };
    // Building this table runs none of the lambdas. Those that capture by reference use `date`,
    // `numberChart` and the fixture's members when the loop calls them, so these must outlive the
    // loop.
    const std::vector<Case> cases = {
        { { "A generic LChartAxis has been created, use a subclass instead",
              "A generic LChartSeries has been created, ...",
              "Cannot use abstract base class LChartSeriesDataPointFinder. ..." },
            [] { LChartAxis::init()->axisRange(); },
            [] {
                LChartNumberAxis::init()->axisRange();
                LChartDateTimeAxis::init()->axisRange();
                LChartCategoryAxis::init()->axisRange();
            } },
        { { "An LChartDateFrequency cannot be initialized without any values. ..." }, [] { D::init(); },
            [] { D::initWithHour(1)->toSeconds(); } },
        { { "You must initialise a repeated date period using ..." },
            [&] { LChartRepeatedTimePeriod::initWithStartAndLength(date, D::initWithHour(1)); },
            [&] {
                // The frequency is what the misuse leaves out. One hour repeated every day also
                // keeps the length shorter than the frequency, which a later case shows is
                // required.
                LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                    date, D::initWithHour(1), D::initWithDay(1));
            } },
        { { "Can't init a LatticeChart without a frame. ..." }, [] { LatticeChart::init(); },
            [] { LatticeChart::initWithFrame(CGRectMake(0, 0, 10, 10)); } },
        { { "Can't init an LChartLegend without a chart. ..." }, [] { LChartLegend::init(); }, nullptr },
        { { "init called - use -initWithChart: instead" }, [] { LChartCrosshair::init(); }, nullptr },
        { { "Axis type not recognised: %d" },
            [] { LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 10, 10), 6, 0); },
            [] {
                // Types 0 to 5 are accepted for both axes. The misuse above passes 6, just past
                // the end, and the next case passes -1, just before the start, which has a message
                // of its own.
                for (int32_t type = 0; type <= 5; ++type)
                    LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 10, 10), type, type);
            } },
        { { "%c-Axis type not recognised: %d" },
            [] { LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 10, 10), -1, 0); },
            nullptr },
        { { "A datasource has not been set." },
            [] { LatticeChart::initWithFrame(CGRectMake(0, 0, 10, 10))->layoutSubviews(); }, nullptr },
        { { "LatticeChart: Couldn't find canvas subview" },
            [&] {
                // Data and a datasource are supplied first, so that layout does not stop at the
                // missing datasource of the previous case and the removed canvas is what it fails
                // on.
                source.data = { { { 0, 1 }, { 1, 2 } } };
                auto chart = numberChart();
                chart->setDatasource(&source);
                chart->canvas()->removeFromSuperview();
                chart->layoutSubviews();
            },
            nullptr },
        { { "Attempting to find axes for nil series", "Couldn't find axis for series ..." },
            [&] { numberChart()->axesForSeries(nullptr); },
            [&] {
                // A series the chart does not hold has no linked axes; a chart without axes takes
                // them from the points appended to its empty series, and from a later series
                // when its first has no point, and a long press on it finds them.
                auto foreign = LChartLineSeries::init();
                auto linked = numberChart()->linkedAxesForSeries(foreign.get());
                EXPECT_FALSE(linked.first || linked.second);
                // Starts with one series that has no points. The two points are put into the
                // source before the append call announces them for series 0, and the axes are
                // checked after the host has settled.
                source.data = { {} };
                auto chart = show(LatticeChart::initWithFrame(CGRectMake(0, 0, 300, 200)));
                source.data[0] = { { 0, 1 }, { 1, 3 } };
                chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(2, 0);
                chart->setNeedsLayout();
                m_host->settle(0);
                EXPECT_TRUE(chart->xAxis());
                chart->removeFromSuperview();
                // Here the first series stays empty and the second has the points, so the axis has
                // to come from the series at index 1.
                source.data = { {}, { { 0, 1 }, { 1, 3 } } };
                chart = show(LatticeChart::initWithFrame(CGRectMake(0, 0, 300, 200)));
                EXPECT_TRUE(chart->xAxis());
                // Crosshairs are switched on for both series before the gesture recognisers are
                // enabled, so that call already sees the flags. The empty first series is included
                // on purpose, since the press must find axes with it present.
                for (const auto& series : chart->series())
                    series->setCrosshairEnabled(true);
                chart->canvasOverlayView()->enableAppropriateGestureRecognisers();
                // The qualified call picks UIView's own frame rather than one that LChartGLView
                // may declare. Its middle is where the finger is put down, after conversion out of
                // the overlay's coordinates.
                const CGRect plot = chart->canvas()->glView()->UIView::frame();
                TouchSynthesis::Finger finger(chart->canvas()->overlay()->convertPointToView(
                    CGPointMake(CGRectGetMidX(plot), CGRectGetMidY(plot)), nullptr));
                finger.hold(0.6);
                chart->removeFromSuperview();
            } },
        { { "Cannot assign a nil axis to the chart" }, [&] { numberChart()->addXAxis(nullptr); }, nullptr },
        { { "... is already in use as a chart axis. ..." },
            [&] {
                auto chart = numberChart();
                // The axis handed back is one the chart already holds. The accepted counterpart
                // adds a newly made axis to the same kind of chart.
                chart->addYAxis(chart->yAxes().front());
            },
            [&] { numberChart()->addYAxis(LChartNumberAxis::init()); } },
        { { "... already belongs to another chart ..." },
            [&] { LatticeChart::initWithFrame(CGRectMake(0, 0, 10, 10))->addXAxis(numberChart()->xAxes().front()); },
            nullptr },
        { { "Cannot replace old axis at %p with a nil axis" },
            [&] {
                auto chart = numberChart();
                chart->replaceXAxisWithAxis(chart->xAxes().front(), nullptr);
            },
            [&] {
                auto chart = numberChart();
                chart->replaceXAxisWithAxis(chart->xAxes().front(), LChartNumberAxis::init());
            } },
        { { "Cannot replace axis at %p as it is not assigned to the chart" },
            [&] { numberChart()->replaceXAxisWithAxis(LChartNumberAxis::init(), LChartNumberAxis::init()); }, nullptr },
        { { "Axis %p has not been assigned to this chart" },
            [&] {
                source.data = { { { 0, 1 } } };
                auto foreign = LChartNumberAxis::init();
                // The lambda holds its own reference to the axis, so the axis lives as long as the
                // source keeps this hook. It answers for orientation 0 and returns null for the
                // other.
                source.axisFor = [foreign](int32_t, int32_t orientation) {
                    return orientation == 0 ? Ref<LChartAxis>(foreign) : nullptr;
                };
                auto chart = numberChart();
                chart->setDatasource(&source);
                chart->layoutSubviews();
            },
            nullptr },
        { { "Axis at %p is the wrong orientation" },
            [&] {
                source.data = { { { 0, 1 } } };
                auto chart = numberChart();
                // This axis does belong to the chart, unlike the one in the previous case, but it
                // is a y axis offered for orientation 0. That isolates the orientation error from
                // the unassigned one.
                Ref<LChartAxis> y = chart->yAxes().front();
                source.axisFor = [y](int32_t, int32_t orientation) { return orientation == 0 ? y : nullptr; };
                chart->setDatasource(&source);
                chart->layoutSubviews();
            },
            nullptr },
        { { "nil chart series for series index %d, ...", "Datapoint cannot be nil. ..." },
            [&] {
                source.data = { { { 0, 1 } } };
                // The hook returns an empty reference, so layout asks for the series at index 0
                // and gets null.
                source.make = [] { return Ref<LChartLoadableSeries>(); };
                auto chart = numberChart();
                chart->setDatasource(&source);
                chart->layoutSubviews();
            },
            [&] {
                // Points without a finite place are left out, not fatal.
                const double nan = std::numeric_limits<double>::quiet_NaN();
                // The first point lacks a finite x and the second a finite y, so of the three just
                // (2, 3) remains and the expected count is 1.
                source.data = { { { nan, 1 }, { 1, nan }, { 2, 3 } } };
                auto chart = show(numberChart());
                EXPECT_EQ(chart->series().front()->dataSeries()->dataPoints().size(), 1u);
                chart->removeFromSuperview();
            } },
        { { "LChartDataPoint: %s Object cannot be nil, ..." },
            [] {
                auto point = LChartInternalDataPoint::init();
                // A real value is set first, as the accepted half also does, so the empty value
                // that follows is what raises the error.
                point->setXValue(Value(1));
                point->setXValue(Value());
            },
            [] { LChartInternalDataPoint::init()->setXValue(Value(1)); } },
        { { "Cannot configure date/time axis from an axis of type %@" },
            [] { LChartDateTimeAxis::init()->reconfigureFromStubbedAxisCopy(*LChartNumberAxis::init()); },
            [] {
                // The stub comes from the same axis, so its type matches. The misuse passes a
                // number axis to a date/time axis instead.
                auto axis = LChartDateTimeAxis::init();
                axis->reconfigureFromStubbedAxisCopy(*axis->stubCopyOfAxisForDataLoading());
            } },
        { { "Anchor point must respond to the doubleValue selector" },
            [] { LChartNumberAxis::init()->setAnchorPoint(Value("noon")); },
            [] {
                // NaN is a double, so it gets past the check that stops the text "noon". It is
                // then refused for not being finite, and the log line is what proves it was not
                // silently accepted.
                LogCapture log;
                LChartNumberAxis::init()->setAnchorPoint(Value(std::numeric_limits<double>::quiet_NaN()));
                EXPECT_TRUE(log.containsText("Ignoring an anchor point that is not a finite value"));
            } },
        { { "Anchorpoint must respond to timeIntervalSince1970 or doubleValue" },
            [] { LChartDateTimeAxis::init()->setAnchorPoint(Value("noon")); },
            [&] { LChartDateTimeAxis::init()->setAnchorPoint(Value::date(1.7e9)); } },
        { { "object %@ at index %d ... doesn't respond to doubleValue nor timeIntervalSince1970" }, nullptr, nullptr },
        { { "%@: %s is nil" }, [] { LChartTimePeriod::initWithStartAndLength(nullptr, D::initWithHour(1)); },
            [&] { LChartTimePeriod::initWithStartAndLength(date, D::initWithHour(1)); } },
        { { "%@: frequency is nil" },
            [&] { LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(date, D::initWithHour(1), nullptr); },
            nullptr },
        // The unit initialisers make no frequency of zero or less.
        { { "%@: frequency must be greater than zero" }, nullptr,
            [] { EXPECT_GT(D::initWithHour(-1)->toSeconds(), 0); } },
        { { "%@: length must be shorter than frequency" },
            [&] {
                // Two hours repeated every hour would make each occurrence run into the next,
                // which the length rule forbids.
                LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                    date, D::initWithHour(2), D::initWithHour(1));
            },
            nullptr },
        // Frequencies are made only through their unit initialisers, which name a unit.
        { { "toSeconds does not cater for denomination: %d", "Copying LChartDateFrequency failed" }, nullptr,
            [] { D::initWithMonth(1)->copy()->toSeconds(); } },
        { { "A skip must end after it starts (%f - %f)" }, [] { LChartSkip::skipWithStartAndEnd(2, 1); },
            [] { LChartSkip::skipWithStartAndEnd(1, 2); } },
        { { "Can't add skip with a %s span (%f)" },
            [] {
                // A skip from 5 to 5 has a span of zero and is fatal, while 5 to 6 in the other
                // half is accepted.
                LChartDiscontinuousNumberAxis::init()->addSkip({ 5, 5 });
            },
            [] {
                LChartDiscontinuousNumberAxis::init()->addSkip({ 5, 6 });
            } },
        { { "Axis has overlapping skip periods %@ and %@" },
            [] {
                // The two skips share the stretch from 1 to 2.
                LChartNumberAxis::init()->skipList()->setSkips({ { 0, 2 }, { 1, 3 } });
            },
            [&] {
                // Occurrences of repeated periods that overlap are merged.
                auto axis = LChartDiscontinuousDateTimeAxis::init();
                // Counting hours from `date`, this period covers 0 to 3, 4 to 7 and so on, while
                // the next one starts an hour later and covers 1 to 4, 6 to 9 and so on. They
                // overlap from 1 to 3 and again from 6 to 7.
                axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                    date, D::initWithHour(3), D::initWithHour(4)));
                axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                    NSDate::dateWithTimeIntervalSince1970(1.7e9 + 3600), D::initWithHour(3), D::initWithHour(5)));
                // The range spans 86400 seconds, one day, which is long enough for both periods to
                // recur several times and overlap more than once.
                axis->configureWithDataMinAndDataMax(Value::date(1.7e9), Value::date(1.7e9 + 86400));
            } },
        { { "Stacking not available for this series type." }, nullptr, nullptr },
        { { "Cannot add series of type %@ to group of type %@" },
            [] {
                auto group = LChartSeriesGroup::initWithSeriesAndXAxisAndYAxisErrorHandler(LChartLineSeries::init(),
                    LChartNumberAxis::init(), LChartNumberAxis::init(), LatticeChartLog::logger());
                group->addSeries(LChartColumnSeries::init());
            },
            [&] {
                // The chart groups series by kind.
                source.data = { { { 0, 1 } }, { { 0, 2 } } };
                // Counts the calls to the hook: call 0 makes a line series and call 1 a column
                // series. Two series of different kinds should therefore end up in two groups
                // instead of one mixed group.
                int32_t made = 0;
                source.make = [&made]() -> Ref<LChartLoadableSeries> {
                    if (made++ % 2)
                        return LChartColumnSeries::init();
                    return LChartLineSeries::init();
                };
                auto chart = show(numberChart());
                EXPECT_EQ(chart->seriesGroups().size(), 2u);
                chart->removeFromSuperview();
            } },
        { { "bad distance mode %d" }, nullptr, nullptr },
        { { "Zoom Centre only valid with 2+ touches" },
            [] { LChartPinchPanGestureRecogniser::init()->zoomCentreInView(nullptr); },
            [] { EXPECT_FALSE(LChartPinchPanGestureRecogniser::init()->hasZoomCentre()); } },
        { { "GL Error: ..." }, nullptr, nullptr },
    };

    // The table names every error the README lists.
    std::set<std::string> named;
    for (const auto& c : cases)
        named.insert(c.listed.begin(), c.listed.end());
    const auto listed = fatalErrorsTheReadmeLists();
    // Guards against a parse that found little or nothing, for which the loop below would pass
    // without checking anything. Being an assertion, it also ends the test before a case is run.
    ASSERT_GT(listed.size(), 30u);
    // The comparison goes one way: a README text missing from the cases is reported, while a case
    // text missing from the README is not.
    for (const auto& text : listed)
        EXPECT_TRUE(named.count(text)) << "\"" << text << "\" is listed in the README but not here";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.front());
        // Assigning to the existing object keeps its address, which the cases hand to charts as
        // their datasource.
        source = LineSource();
        if (c.misuse) {
            try {
                c.misuse();
                // Reached when the misuse returns normally. An exception of another type is not
                // caught here and fails the test through the framework.
                ADD_FAILURE() << "the misuse raised no fatal error";
            } catch (const ChartFatalError& error) {
                // One matching text is enough, because a case may list several errors while its
                // misuse raises a single one. The raised message must contain the fixed piece, not
                // equal the listed text.
                bool known = false;
                for (const auto& text : c.listed)
                    known = known || std::string(error.what()).find(fixedPieceOf(text)) != std::string::npos;
                EXPECT_TRUE(known) << "another fatal error: " << error.what();
            }
        }
        // The misuse may have left hooks behind, such as one that returns null series, and these
        // would spoil the calls that are meant to succeed.
        source = LineSource();
        if (c.refused) {
            // The captured log is not inspected here. A case that cares about the wording makes a
            // capture of its own.
            LogCapture log;
            EXPECT_NO_THROW(c.refused());
        }
        // Lets the host settle after both halves, so that work a case left pending does not run
        // into the next one.
        m_host->settle(0);
    }
}
