/*
 * Checks the legend symbols by drawing them into a recording context and comparing the operations,
 * coordinates and colours as text. A series makes its own symbol and block, choosing the colours
 * from its style and selection state, unless a legend item answers in its place; radial series
 * make one symbol per slice instead. Some tests build a symbol directly from a series or from
 * colours, others ask the series for it, and the frame is set before the drawing because the
 * shapes are worked out from its size.
 */
#include "charts/LChartLegendSymbol.h"

#include "charts/LChartBandSeries.h"
#include "charts/LChartBandSeriesStyle.h"
#include "charts/LChartBarSeries.h"
#include "charts/LChartBubbleSeries.h"
#include "charts/LChartCandlestickSeries.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDonutSeries.h"
#include "charts/LChartDonutSeriesStyle.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLegendItem.h"
#include "charts/LChartLegendSymbolBandSeries.h"
#include "charts/LChartLegendSymbolBarSeries.h"
#include "charts/LChartLegendSymbolBlock.h"
#include "charts/LChartLegendSymbolBlockSplit.h"
#include "charts/LChartLegendSymbolCandlestickSeries.h"
#include "charts/LChartLegendSymbolColumnSeries.h"
#include "charts/LChartLegendSymbolDonutSeries.h"
#include "charts/LChartLegendSymbolLineSeries.h"
#include "charts/LChartLegendSymbolOHLCSeries.h"
#include "charts/LChartLegendSymbolPieSeries.h"
#include "charts/LChartLegendSymbolPointSeries.h"
#include "charts/LChartLegendSymbolScatterSeries.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartOHLCSeries.h"
#include "charts/LChartPieSeries.h"
#include "charts/LChartPointSeries.h"
#include "charts/LChartPointSeriesStyle.h"
#include "charts/LChartScatterSeries.h"
#include "charts/LChartStepLineSeries.h"
#include "charts/tests/RecordedDrawing.h"
#include "graphics/UIColor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// What the view draws into a recording context of its size, one operation a line.

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    // Finding the prefix at position 0 keeps only the lines that begin with it; their order is
    // unchanged.
    std::vector<std::string> found;
    for (const auto& line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// Ends every line with a line break, the last one too, so the expected texts below end with one
// and an empty drawing gives an empty text.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

Ref<UIColor> rgb(CGFloat r, CGFloat g, CGFloat b)
{
    return UIColor::colorWithRedGreenBlueAlpha(r, g, b, 1);
}

} // namespace

// A legend item that answers only for the title and the series symbol.
class TitleAndSymbolItem final : public NSObject, public LChartLegendItem {
    VX_OBJECT(TitleAndSymbolItem, NSObject)
public:
    explicit TitleAndSymbolItem(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<TitleAndSymbolItem> init() { return make<TitleAndSymbolItem>(); }
    // An answer with a value takes the place of the series' own title.
    std::optional<std::string> titleForSeriesInLegend() override { return "Supplied"; }
    std::optional<Ref<UIView>> symbolForSeriesInLegend() override { return symbol; }
    // Public, so that a test can check that the series hands out this very view and not another.
    Ref<UIView> symbol = UIView::init();
};

TEST(LChartLegendSymbol, TheLineSymbolKeepsItsLineAndMarkerWithinTheHeight)
{
    auto series = LChartLineSeries::init();
    const auto& style = series->style();
    // Wider than the symbol can hold, so that the limit of two thirds of the height applies.
    style->setLineWidth(Value(25));
    style->setLineColor(rgb(1, 0, 0));
    auto symbol = LChartLegendSymbolLineSeries::initWithSeries(*series);
    symbol->setFrame(CGRectMake(0, 0, 24, 30));
    // Without fill and points only the line is drawn, 20 wide (two thirds of 30) through the middle.
    EXPECT_EQ(joined(recordedDrawing(*symbol)), "stroke M 0 15.5 L 24 15.5 width 20 rgba(1, 0, 0, 1)\n");

    // The style object the symbol kept shows its later changes: the fill below the line and a
    // marker no larger than half the height.
    style->setShowFill(true);
    style->setAreaColor(rgb(0, 0, 1));
    style->pointStyle()->setShowPoints(true);
    style->pointStyle()->setRadius(Value(40));
    style->pointStyle()->setColor(rgb(0, 1, 0));
    // At a height of 20 the limit is about 13.3, so a width of 6 is used as it is. The line runs
    // at y 10.5, and the fill starts at its lower edge, 10.5 + 6 / 2 = 13.5.
    style->setLineWidth(Value(6));
    // The marker's radius of 40 is cut down to 10, half of the new height.
    symbol->setFrame(CGRectMake(0, 0, 24, 20));
    auto lines = recordedDrawing(*symbol);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "fill M 0 13.5 L 24 13.5 L 24 24 L 0 24 Z rgba(0, 0, 1, 1)");
    EXPECT_EQ(lines[2], "radialGradient {12.5, 10.5} 0 {12.5, 10.5} 10 options 0");

    // A style set on the series afterwards is not the symbol's.
    series->setStyle(LChartLineSeriesStyle::init());
    // Compares the objects themselves: the symbol holds on to the style it was made with, while
    // the series now has another.
    EXPECT_EQ(symbol->style(), style);
}

TEST(LChartLegendSymbol, BlocksDrawOnlyTheColoursTheyHave)
{
    // A null colour means that the part is not drawn at all, rather than drawn in some default
    // colour.
    struct Case {
        const char* name;
        Ref<UIColor> area;
        Ref<UIColor> outline;
        std::string expected;
    };
    const std::string frame
        = "stroke M 0.5 0.5 L 0.5 19.5 L 29.5 19.5 L 29.5 0.5 L 0.5 0.5 Z width 1 rgba(0, 0, 0, 1)\n";
    std::vector<Case> cases = {
        { "neither", nullptr, nullptr, "" },
        { "outline only", nullptr, rgb(0, 0, 0), frame },
        { "both", rgb(1, 0, 0), rgb(0, 0, 0), "fill M 0 0 L 30 0 L 30 20 L 0 20 Z rgba(1, 0, 0, 1)\n" + frame },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto block = LChartLegendSymbolBlock::initWithAreaColorAndOutlineColor(c.area, c.outline);
        block->setFrame(CGRectMake(0, 0, 30, 20));
        EXPECT_EQ(joined(recordedDrawing(*block)), c.expected);
    }

    // A split block clears itself, then fills the triangle above the diagonal and the one below.
    auto split = LChartLegendSymbolBlockSplit::initWithAreaColorAndLowAreaColorAndOutlineColor(
        rgb(1, 0, 0), rgb(0, 0, 1), nullptr);
    // The diagonal runs from the top right corner at 30, 0 to the bottom left one at 0, 20, and
    // both triangles share it. No outline colour is given, so no stroke follows.
    split->setFrame(CGRectMake(0, 0, 30, 20));
    EXPECT_EQ(joined(recordedDrawing(*split)),
        "clear {{0, 0}, {30, 20}}\n"
        "fill M 0 0 L 30 0 L 0 20 Z rgba(1, 0, 0, 1)\n"
        "fill M 30 20 L 0 20 L 30 0 Z rgba(0, 0, 1, 1)\n");
}

TEST(LChartLegendSymbol, FinancialSymbolsDrawTheirBodiesAndTicks)
{
    auto candles = LChartCandlestickSeries::init();
    // The series hands out its style as a more general type; the candlestick colours need the
    // cast, and without it the rest of the test could not run.
    auto style = std::dynamic_pointer_cast<LChartCandlestickSeriesStyle>(candles->style());
    ASSERT_TRUE(style);
    style->setRisingColor(rgb(0, 1, 0));
    style->setFallingColor(rgb(1, 0, 0));
    style->setStickColor(rgb(0, 0, 0));
    style->setOutlineColor(rgb(0, 0, 1));
    // The style asks for 4, but the outline expected below is 2 wide.
    style->setOutlineWidth(Value(4));
    auto candle = LChartLegendSymbolCandlestickSeries::initWithSeries(*candles);
    candle->setFrame(CGRectMake(0, 0, 40, 20));
    // A body 10 wide (half the height) about x 20: rising half above falling half, wicks, and the
    // outline, whose ends overshoot by half its width (2) so that the corner closes.
    EXPECT_EQ(joined(recordedDrawing(*candle)),
        "fill M 15 5 L 25 5 L 25 10 L 15 10 Z rgba(0, 1, 0, 1)\n"
        "fill M 15 10 L 25 10 L 25 15 L 15 15 Z rgba(1, 0, 0, 1)\n"
        "stroke M 20 0 L 20 5 M 20 15 L 20 20 width 2 rgba(0, 0, 0, 1)\n"
        "stroke M 14 5 L 25 5 L 25 15 L 15 15 L 15 4 width 2 rgba(0, 0, 1, 1)\n");

    auto ohlc = LChartOHLCSeries::init();
    ohlc->style()->setRisingColor(rgb(0, 1, 0));
    ohlc->style()->setFallingColor(rgb(1, 0, 0));
    auto bars = LChartLegendSymbolOHLCSeries::initWithSeries(*ohlc);
    // The two bars stand at a quarter and three quarters of the width, x 10 and 30. Both have
    // their left tick at y 10; the right one is at y 5 for the rising bar and y 15 for the falling
    // one, since y grows downward.
    bars->setFrame(CGRectMake(0, 0, 40, 20));
    EXPECT_EQ(joined(recordedDrawing(*bars)),
        "stroke M 10 0 L 10 20 M 5 10 L 10 10 M 10 5 L 15 5 width 2 rgba(0, 1, 0, 1)\n"
        "stroke M 30 0 L 30 20 M 25 10 L 30 10 M 30 15 L 35 15 width 2 rgba(1, 0, 0, 1)\n");
}

TEST(LChartLegendSymbol, EachSeriesKindMakesItsOwnSymbolAndBlock)
{
    struct Case {
        const char* name;
        Ref<LChartSeries> series;
        Class symbol;
        Class block;
    };
    // Some kinds share a symbol: a step line uses that of the line and a bubble that of the point.
    // Band, candlestick and OHLC series have two colours to show and so get the split block.
    std::vector<Case> cases = {
        { "bar", LChartBarSeries::init(), LChartLegendSymbolBarSeries::classObject(),
            LChartLegendSymbolBlock::classObject() },
        { "column", LChartColumnSeries::init(), LChartLegendSymbolColumnSeries::classObject(),
            LChartLegendSymbolBlock::classObject() },
        { "line", LChartLineSeries::init(), LChartLegendSymbolLineSeries::classObject(),
            LChartLegendSymbolBlock::classObject() },
        { "step line", LChartStepLineSeries::init(), LChartLegendSymbolLineSeries::classObject(),
            LChartLegendSymbolBlock::classObject() },
        { "scatter", LChartScatterSeries::init(), LChartLegendSymbolScatterSeries::classObject(),
            LChartLegendSymbolBlock::classObject() },
        { "point", LChartPointSeries::init(), LChartLegendSymbolPointSeries::classObject(),
            LChartLegendSymbolBlock::classObject() },
        { "bubble", LChartBubbleSeries::init(), LChartLegendSymbolPointSeries::classObject(),
            LChartLegendSymbolBlock::classObject() },
        { "band", LChartBandSeries::init(), LChartLegendSymbolBandSeries::classObject(),
            LChartLegendSymbolBlockSplit::classObject() },
        { "candlestick", LChartCandlestickSeries::init(), LChartLegendSymbolCandlestickSeries::classObject(),
            LChartLegendSymbolBlockSplit::classObject() },
        { "OHLC", LChartOHLCSeries::init(), LChartLegendSymbolOHLCSeries::classObject(),
            LChartLegendSymbolBlockSplit::classObject() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto symbol = c.series->symbolForSeriesInLegend();
        ASSERT_TRUE(symbol);
        // Asks for the exact class, so a symbol of a derived class would not pass; the class name
        // is printed when it fails.
        EXPECT_TRUE(symbol->isMemberOfClass(c.symbol)) << symbol->className();
        auto block = c.series->blockSymbolForSeriesInLegend();
        ASSERT_TRUE(block);
        EXPECT_TRUE(block->isMemberOfClass(c.block)) << block->className();
        // These series have no slices, so they have no slice symbol to give, not even for index 0.
        EXPECT_EQ(c.series->symbolForSliceInLegend(0), nullptr);
    }
    // Radial series give slice symbols instead.
    EXPECT_EQ(LChartDonutSeries::init()->symbolForSeriesInLegend(), nullptr);
}

TEST(LChartLegendSymbol, BlocksTakeTheColoursOfTheStyleInForce)
{
    // A bar series: area and line colours, the area left out when the style hides it; while
    // selected, the selected style's colours where it has them.
    auto bar = LChartBarSeries::init();
    // Has to be switched on for the block to receive the area colour.
    bar->style()->setShowArea(true);
    bar->style()->setAreaColor(rgb(1, 0, 0));
    bar->style()->setLineColor(rgb(0, 0, 0));
    auto block = std::dynamic_pointer_cast<LChartLegendSymbolBlock>(bar->blockSymbolForSeriesInLegend());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->areaColor(), bar->style()->areaColor());
    EXPECT_EQ(block->outlineColor(), bar->style()->lineColor());
    bar->selectedStyle()->setShowArea(true);
    bar->selectedStyle()->setAreaColor(rgb(0, 1, 0));
    // The selected style is left without a line colour on purpose, to show that this one colour
    // falls back to the normal style while the area colour does not.
    bar->selectedStyle()->setLineColor(nullptr);
    bar->setSelected(true);
    // The block is asked for again after each change, because it is given its colours when it is
    // made.
    block = std::dynamic_pointer_cast<LChartLegendSymbolBlock>(bar->blockSymbolForSeriesInLegend());
    EXPECT_EQ(block->areaColor(), bar->selectedStyle()->areaColor());
    EXPECT_EQ(block->outlineColor(), bar->style()->lineColor());
    // The selected style's choice to hide the area wins, although the normal style shows it and
    // has a colour for it.
    bar->selectedStyle()->setShowArea(false);
    block = std::dynamic_pointer_cast<LChartLegendSymbolBlock>(bar->blockSymbolForSeriesInLegend());
    EXPECT_EQ(block->areaColor(), nullptr);

    // A line series: the line colour for both unless it shows its fill.
    auto line = LChartLineSeries::init();
    // All three colours differ, so the checks can tell which one the block was given.
    line->style()->setLineColor(rgb(1, 0, 0));
    line->style()->setAreaColor(rgb(0, 0, 1));
    line->style()->setAreaLineColor(rgb(0, 1, 0));
    block = std::dynamic_pointer_cast<LChartLegendSymbolBlock>(line->blockSymbolForSeriesInLegend());
    EXPECT_EQ(block->areaColor(), line->style()->lineColor());
    EXPECT_EQ(block->outlineColor(), line->style()->lineColor());
    // With the fill shown, the block changes over to the area colour and the area's own line
    // colour.
    line->style()->setShowFill(true);
    block = std::dynamic_pointer_cast<LChartLegendSymbolBlock>(line->blockSymbolForSeriesInLegend());
    EXPECT_EQ(block->areaColor(), line->style()->areaColor());
    EXPECT_EQ(block->outlineColor(), line->style()->areaLineColor());

    // A candlestick series: rising over falling, framed in the stick colour.
    auto candles = LChartCandlestickSeries::init();
    auto style = std::dynamic_pointer_cast<LChartCandlestickSeriesStyle>(candles->style());
    style->setRisingColor(rgb(0, 1, 0));
    style->setFallingColor(rgb(1, 0, 0));
    style->setStickColor(rgb(0, 0, 0));
    // The split block carries two fills: the rising colour goes above the diagonal and the falling
    // one below.
    auto split = std::dynamic_pointer_cast<LChartLegendSymbolBlockSplit>(candles->blockSymbolForSeriesInLegend());
    ASSERT_TRUE(split);
    EXPECT_EQ(split->areaColor(), style->risingColor());
    EXPECT_EQ(split->lowColor(), style->fallingColor());
    EXPECT_EQ(split->outlineColor(), style->stickColor());
}

TEST(LChartLegendSymbol, ALegendItemAnswersInTheSeriesPlaceWhereItCan)
{
    auto series = LChartLineSeries::init();
    series->setTitle("Own");
    EXPECT_EQ(series->titleForSeriesInLegend(), "Own");
    auto item = TitleAndSymbolItem::init();
    // The local reference stays the only one that keeps the item alive, which the end of the test
    // depends on.
    series->setLegendItem(std::static_pointer_cast<LChartLegendItem>(item));
    EXPECT_EQ(series->titleForSeriesInLegend(), "Supplied");
    // The very view that the item holds is handed out, without a copy.
    EXPECT_EQ(series->symbolForSeriesInLegend(), item->symbol);
    // The item does not answer for the block, so the series does.
    auto block = series->blockSymbolForSeriesInLegend();
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->isMemberOfClass(LChartLegendSymbolBlock::classObject()));
    // An item that has gone (it is not retained) leaves the series to answer.
    item.reset();
    EXPECT_EQ(series->titleForSeriesInLegend(), "Own");
}

TEST(LChartLegendSymbol, SliceSymbolsDrawTheirSliceThroughTheSeries)
{
    auto donut = LChartDonutSeries::init();
    auto pie = LChartPieSeries::init();
    for (const auto& series : { Ref<LChartDonutSeries>(donut), Ref<LChartDonutSeries>(pie) }) {
        // One text and one number, to show that a slice's title is made from either kind of x
        // value.
        for (const Value& name : { Value("North"), Value(42) }) {
            auto point = LChartInternalDataPoint::init();
            point->setXValue(name);
            point->setYValue(Value(1));
            series->dataSeries()->mutableDataPoints().push_back(point);
        }
        series->style()->setShowFlavour(true);
        // The colours go by slice index: slice 0 is red and slice 1 blue, which the drawings below
        // rely on.
        series->style()->mutableFlavourColors() = { rgb(1, 0, 0), rgb(0, 0, 1) };
        // Without a crust a slice leaves a single fill to look for.
        series->style()->setShowCrust(false);
        series->style()->setChartEffect(0);
    }
    EXPECT_EQ(donut->titleForSliceInLegend(0), "North");
    EXPECT_EQ(donut->titleForSliceInLegend(1), "42");
    // An index past the last slice gives an empty title instead of reading beyond the data points.
    EXPECT_EQ(donut->titleForSliceInLegend(2), "");

    auto slice = donut->symbolForSliceInLegend(1);
    // The class is checked first, because the static cast in the next step does no checking of its
    // own.
    ASSERT_TRUE(slice && slice->isMemberOfClass(LChartLegendSymbolDonutSeries::classObject()));
    EXPECT_EQ(std::static_pointer_cast<LChartLegendSymbolDonutSeries>(slice)->sliceIndex(), 1);
    auto wedge = pie->symbolForSliceInLegend(0);
    ASSERT_TRUE(wedge && wedge->isMemberOfClass(LChartLegendSymbolPieSeries::classObject()));

    // A 24 x 18 symbol: a quarter ring about the middle of the bottom edge, from radius 6
    // (a third of the height) to 12, filled in the slice's flavour; the pie's has no hole.
    slice->setFrame(CGRectMake(0, 0, 24, 18));
    // Only the fills are compared, so other operations in the drawing do not matter here.
    auto fills = matching(recordedDrawing(*slice), "fill ");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NE(fills[0].find("M 7.757"), std::string::npos) << fills[0]; // 12 - 6 cos(pi/4)
    EXPECT_NE(fills[0].find("rgba(0, 0, 1, 1)"), std::string::npos);
    wedge->setFrame(CGRectMake(0, 0, 24, 18));
    fills = matching(recordedDrawing(*wedge), "fill ");
    ASSERT_EQ(fills.size(), 1u);
    // With no hole the wedge starts at the centre itself, the middle of the bottom edge at 12, 18.
    EXPECT_EQ(fills[0].rfind("fill M 12 18", 0), 0u) << fills[0];
    EXPECT_NE(fills[0].find("rgba(1, 0, 0, 1)"), std::string::npos);

    // A slice the series does not have draws nothing.
    auto missing = LChartLegendSymbolDonutSeries::initWithSeriesAndSliceIndex(donut, 5);
    // The series has only two slices, so index 5 must be caught when drawing, not looked up among
    // the points or colours.
    missing->setFrame(CGRectMake(0, 0, 24, 18));
    EXPECT_TRUE(recordedDrawing(*missing).empty());
}
