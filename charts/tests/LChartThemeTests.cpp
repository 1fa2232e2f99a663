/*
 * Checks that a theme builds its lists of series styles from its palette, hands them out by index
 * in a normal and a selected form, and supplements the styles that series hold themselves. Many
 * expectations compare shared pointers, so equality means the same object and inequality a
 * separate one, which is how the tests tell sharing from copying. A theme is complete after init:
 * its styles take their colours from the palette at that point, and later palette changes do not
 * reach them.
 */
#include "charts/LChartTheme.h"

#include "charts/LChartBandSeries.h"
#include "charts/LChartBandSeriesStyle.h"
#include "charts/LChartBarSeries.h"
#include "charts/LChartCandlestickSeries.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDonutSeriesStyle.h"
#include "charts/LChartLightTheme.h"
#include "charts/LChartOHLCSeries.h"
#include "charts/LChartPieSeries.h"
#include "charts/LChartPointSeriesStyle.h"
#include "charts/LChartScatterSeries.h"
#include "charts/LChartSeriesStyle.h"
#include "graphics/UIColor.h"

#include <functional>

#include <gtest/gtest.h>

TEST(LChartTheme, LooksUpStylesByIndexModuloTheList)
{
    auto theme = LChartTheme::init();
    EXPECT_EQ(theme->lineSeriesStyles().size(), 6u);
    EXPECT_EQ(theme->lineSeriesSelectedStyles().size(), 6u);
    struct Case {
        int32_t index;
        size_t expected;
    } cases[] = { { 0, 0 }, { 6, 0 }, { 7, 1 }, { -1, 3 } };
    // Indexes wrap at the six styles, so 6 gives 0 and 7 gives 1. A negative index wraps as an
    // unsigned number: -1 becomes 4294967295, and 4294967295 mod 6 is 3, not the 5 one might
    // expect from counting back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(theme->lineSeriesStyleForSeriesAtIndex(c.index, false), theme->lineSeriesStyles()[c.expected]);
        EXPECT_EQ(theme->lineSeriesStyleForSeriesAtIndex(c.index, true), theme->lineSeriesSelectedStyles()[c.expected]);
        // The donut list yields its first style for 0, 6, 7 and -1 alike, since it has a single
        // entry and every index modulo 1 is 0.
        EXPECT_EQ(theme->donutSeriesStyleForSeriesAtIndex(c.index, false), theme->donutSeriesStyles()[0]);
    }
    EXPECT_NE(theme->lineSeriesStyleForSeriesAtIndex(2, true), theme->lineSeriesStyleForSeriesAtIndex(2, false));
    // Empty lists give a null style. They need their own case because a modulo by a list size of
    // zero is undefined.
    EXPECT_EQ(LChartTheme::seriesStyleForSeriesAtIndex<LChartLineSeriesStyle>(3, false, {}, {}), nullptr);
}

TEST(LChartTheme, SelectedStylesAreDerivedAndAltered)
{
    auto theme = LChartTheme::init();
    // A selected style starts from the normal style at the same index and changes only some
    // properties. Here the red point colour stays, while the line turns grey and is 4 wide.
    auto line = theme->lineSeriesStyleForSeriesAtIndex(0, true);
    EXPECT_EQ(line->pointStyle()->color(), theme->paletteColor(LChartTheme::RedLight));
    EXPECT_FALSE(line->pointStyle()->showPoints());
    EXPECT_EQ(line->pointStyle()->radius().floatValue(), 6);
    EXPECT_EQ(line->lineColor(), UIColor::grayColor());
    EXPECT_EQ(line->lineWidth().floatValue(), 4);
    // The selected style owns a separate point style. If both forms shared one, altering the
    // radius for the selection would also change the unselected line.
    EXPECT_NE(line->pointStyle(), theme->lineSeriesStyles()[0]->pointStyle());

    auto column = theme->columnSeriesStyleForSeriesAtIndex(2, true);
    EXPECT_EQ(column->areaColor(), theme->paletteColor(LChartTheme::BlueLight));
    EXPECT_EQ(column->areaColorGradient(), theme->paletteColor(LChartTheme::BlueDark));
    EXPECT_EQ(column->lineWidth().floatValue(), 4);

    auto scatter = theme->scatterSeriesStyleForSeriesAtIndex(0, true);
    EXPECT_EQ(scatter->pointStyle()->radius().floatValue(), 9);
    // The inner radius is reached through LChartPointStyle, so the cast is needed. It is unchecked
    // and relies on scatter styles holding a point style of that type.
    EXPECT_EQ(std::static_pointer_cast<LChartPointStyle>(scatter->pointStyle())->innerRadius().floatValue(), 3);
    EXPECT_EQ(theme->ohlcSeriesStyleForSeriesAtIndex(0, true)->trunkWidth().floatValue(), 4.5);
    EXPECT_EQ(theme->ohlcSeriesStyleForSeriesAtIndex(0, true)->armWidth().floatValue(), 4.5);
    EXPECT_EQ(theme->candlestickSeriesStyleForSeriesAtIndex(0, true)->outlineWidth().floatValue(), 2);
    EXPECT_EQ(theme->candlestickSeriesStyleForSeriesAtIndex(0, true)->stickWidth().floatValue(), 4);
    EXPECT_EQ(theme->bandSeriesStyleForSeriesAtIndex(0, true)->lineWidth().floatValue(), 4);
    auto donut = theme->donutSeriesStyleForSeriesAtIndex(0, true);
    // Donut slices keep the very same colour list when selected; the selection shows in other
    // properties, such as the crust thickness.
    EXPECT_EQ(donut->flavourColors(), theme->donutSeriesStyles()[0]->flavourColors());
    EXPECT_EQ(donut->crustThickness().floatValue(), 5);

    // Bubble colours follow the scatter colours as they were made.
    auto bubble = theme->bubbleSeriesStyleForSeriesAtIndex(4, false);
    EXPECT_EQ(bubble->pointStyle()->color(), theme->scatterSeriesStyles()[4]->pointStyle()->color());
    EXPECT_EQ(theme->bubbleSeriesStyleForSeriesAtIndex(4, true)->selectedPointStyle()->color(),
        bubble->selectedPointStyle()->color());

    // Later palette changes reach no style already built.
    auto oldRed = theme->paletteColor(LChartTheme::RedLight);
    // This replaces the palette entry, not the colour object it held. oldRed keeps its own
    // reference to that object, so the line style can still be compared with it.
    theme->setPaletteColor(LChartTheme::RedLight, UIColor::cyanColor());
    EXPECT_EQ(theme->lineSeriesStyles()[0]->lineColor(), oldRed);
}

TEST(LChartTheme, EachStyleIndexTakesItsOwnColourFamily)
{
    auto theme = LChartTheme::init();
    // The row order is the rule under test: row i names the colours that style index i must use in
    // each list. Reordering the rows, or the theme's own lists, breaks the match. The name serves
    // only the failure trace.
    struct Family {
        const char* name;
        LChartTheme::PaletteColor light, dark;
    } families[] = {
        { "red", LChartTheme::RedLight, LChartTheme::RedDark },
        { "green", LChartTheme::GreenLight, LChartTheme::GreenDark },
        { "blue", LChartTheme::BlueLight, LChartTheme::BlueDark },
        { "orange", LChartTheme::OrangeLight, LChartTheme::OrangeDark },
        { "purple", LChartTheme::PurpleLight, LChartTheme::PurpleDark },
        { "yellow", LChartTheme::YellowLight, LChartTheme::YellowDark },
    };
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(families[i].name);
        const auto& light = theme->paletteColor(families[i].light);
        const auto& dark = theme->paletteColor(families[i].dark);
        auto index = static_cast<int32_t>(i);
        auto line = theme->lineSeriesStyleForSeriesAtIndex(index, false);
        // Light and dark play different parts by series kind: a line is drawn light over a dark
        // area, while a column has a light fill with dark as its gradient colour.
        EXPECT_EQ(line->lineColor(), light);
        EXPECT_EQ(line->areaColor(), dark);
        auto column = theme->columnSeriesStyleForSeriesAtIndex(index, false);
        EXPECT_EQ(column->areaColor(), light);
        EXPECT_EQ(column->areaColorGradient(), dark);
        EXPECT_EQ(theme->barSeriesStyleForSeriesAtIndex(index, false)->areaColor(), light);
        EXPECT_EQ(theme->scatterSeriesStyleForSeriesAtIndex(index, false)->pointStyle()->color(), light);
        EXPECT_EQ(theme->bubbleSeriesStyleForSeriesAtIndex(index, false)->pointStyle()->color(), light);
        // Selected bars and columns keep the fill of their normal style.
        EXPECT_EQ(theme->columnSeriesStyleForSeriesAtIndex(index, true)->areaColor(), light);
        EXPECT_EQ(theme->barSeriesStyleForSeriesAtIndex(index, true)->areaColor(), light);
    }
}

TEST(LChartTheme, ChartLevelStylesAndCopies)
{
    auto theme = LChartTheme::init();
    // The expected value is written as 0.2f because 0.2 has no exact binary form; a float compared
    // with the double 0.2 would not be equal.
    EXPECT_EQ(theme->xAxisStyle()->interSeriesPadding().floatValue(), 0.2f);
    EXPECT_EQ(theme->yAxisStyle()->interSeriesPadding().floatValue(), 0.0f);
    EXPECT_EQ(theme->yAxisStyle()->titleStyle()->titleOrientation(), 1);
    EXPECT_FALSE(theme->xAxisStyle()->minorTickStyle()->showLabels());
    EXPECT_EQ(theme->legendStyle()->marginWidth().floatValue(), 5);
    EXPECT_EQ(theme->crosshairStyle()->defaultKeyValuesPerRow().intValue(), 2);
    EXPECT_EQ(theme->boxGestureStyle()->boxLineWidth(), 2);
    EXPECT_EQ(theme->regularFontName, "Futura");

    auto copy = theme->copy();
    EXPECT_TRUE(copy->isMemberOfClass(LChartTheme::classObject()));
    // The copy is deep for styles: the legend style is another object with an equal margin.
    // Setting 9 on the copy must leave the original at 5, which would fail if only the reference
    // had been copied.
    EXPECT_NE(copy->legendStyle(), theme->legendStyle());
    EXPECT_EQ(copy->legendStyle()->marginWidth(), theme->legendStyle()->marginWidth());
    EXPECT_EQ(copy->paletteColor(LChartTheme::BlueDark), theme->paletteColor(LChartTheme::BlueDark));
    copy->legendStyle()->setMarginWidth(Value(9));
    EXPECT_EQ(theme->legendStyle()->marginWidth().floatValue(), 5);
    EXPECT_NE(copy->lineSeriesStyles()[0], theme->lineSeriesStyles()[0]);
}

TEST(LChartTheme, SeriesOfEveryKindSupplementTheirOwnStylesFromTheTheme)
{
    auto theme = LChartLightTheme::init();
    auto red = UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1);
    struct Case {
        const char* name;
        // The table is const, but the reference still allows changes to the series, and each row's
        // series keeps its state through both theme passes below.
        Ref<LChartSeries> series;
        // Reads a colour of the series' normal style (and, with a colour given, sets it first).
        std::function<Ref<UIColor>(const Ref<LChartSeriesStyle>&, const Ref<UIColor>&)> colour;
    };
    // Joins a getter and a setter into one accessor: a null colour only reads, any other is stored
    // first and then read back. Both are captured by value because the returned lambda outlives
    // this call's parameters.
    auto field = [](auto getter, auto setter) {
        return [getter, setter](const Ref<LChartSeriesStyle>& style, const Ref<UIColor>& set) -> Ref<UIColor> {
            if (set)
                setter(style, set);
            return getter(style);
        };
    };
    // Column and bar rows share this accessor, as the OHLC and candlestick rows share the next
    // one, because their styles have a common type. A row paired with the wrong accessor would get
    // a null pointer from the cast.
    auto barColumn = field(
        [](const Ref<LChartSeriesStyle>& s) {
            return std::dynamic_pointer_cast<LChartBarColumnSeriesStyle>(s)->areaColor();
        },
        [](const Ref<LChartSeriesStyle>& s, const Ref<UIColor>& c) {
            std::dynamic_pointer_cast<LChartBarColumnSeriesStyle>(s)->setAreaColor(c);
        });
    auto ohlc = field(
        [](const Ref<LChartSeriesStyle>& s) {
            return std::dynamic_pointer_cast<LChartOHLCSeriesStyle>(s)->risingColor();
        },
        [](const Ref<LChartSeriesStyle>& s, const Ref<UIColor>& c) {
            std::dynamic_pointer_cast<LChartOHLCSeriesStyle>(s)->setRisingColor(c);
        });
    const Case cases[] = {
        { "column", LChartColumnSeries::init(), barColumn },
        { "bar", LChartBarSeries::init(), barColumn },
        { "band", LChartBandSeries::init(),
            field(
                [](const Ref<LChartSeriesStyle>& s) {
                    return std::dynamic_pointer_cast<LChartBandSeriesStyle>(s)->lineColorHigh();
                },
                [](const Ref<LChartSeriesStyle>& s, const Ref<UIColor>& c) {
                    std::dynamic_pointer_cast<LChartBandSeriesStyle>(s)->setLineColorHigh(c);
                }) },
        { "scatter", LChartScatterSeries::init(),
            field(
                [](const Ref<LChartSeriesStyle>& s) {
                    return std::dynamic_pointer_cast<LChartPointSeriesStyle>(s)->pointStyle()->color();
                },
                [](const Ref<LChartSeriesStyle>& s, const Ref<UIColor>& c) {
                    std::dynamic_pointer_cast<LChartPointSeriesStyle>(s)->pointStyle()->setColor(c);
                }) },
        { "ohlc", LChartOHLCSeries::init(), ohlc },
        { "candlestick", LChartCandlestickSeries::init(), ohlc },
        { "pie", LChartPieSeries::init(),
            field(
                [](const Ref<LChartSeriesStyle>& s) {
                    return std::dynamic_pointer_cast<LChartDonutSeriesStyle>(s)->labelFontColor();
                },
                [](const Ref<LChartSeriesStyle>& s, const Ref<UIColor>& c) {
                    std::dynamic_pointer_cast<LChartDonutSeriesStyle>(s)->setLabelFontColor(c);
                }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An unset colour comes from the theme.
        ASSERT_TRUE(c.series->baseStyle());
        // The first pass fills the series' own style, which exists beforehand. The theme's colour
        // is checked too, so that a theme without one is not mistaken for a series that failed to
        // take it.
        c.series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*theme, 0, true);
        auto themed = c.colour(c.series->themeStyle(*theme, 0, false), nullptr);
        ASSERT_TRUE(themed);
        EXPECT_TRUE(c.colour(c.series->baseStyle(), nullptr));
        // A colour the user set survives a later theme.
        c.colour(c.series->baseStyle(), red);
        // The second pass uses index 1, a different theme style, and must still find the identical
        // red object, so a set value wins over whatever the theme offers.
        c.series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*theme, 1, true);
        EXPECT_EQ(c.colour(c.series->baseStyle(), nullptr), red);
    }
}
