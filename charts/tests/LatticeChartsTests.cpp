/*
 * Checks which theme the shared chart settings pick, the colours, fonts and sizes the built-in
 * themes give their styles, and the seeds a chart walk takes from the environment. The theme tests
 * simulate a system version or device idiom first and only then ask for a theme. The simulated
 * device, the shared settings and the environment variables outlive a single test, so the tests
 * that change them put them back.
 */
#include "charts/LatticeCharts.h"

#include "charts/LChartDarkTheme.h"
#include "charts/LChartLightTheme.h"
#include "charts/LChartMidnightTheme.h"
#include "charts/LChartiOS7Theme.h"
#include "charts/tests/ChartTestSupport.h"
#include "uikit/UIDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Restores the simulated device and the shared settings after each test.
class DeviceScope {
public:
    // A destructor does this so that it also happens when a failed ASSERT leaves the test early.
    ~DeviceScope()
    {
        UIDevice::resetForTesting();
        LatticeCharts::resetSharedInstanceForTesting();
    }
};

bool sameColor(const Ref<UIColor>& a, const Ref<UIColor>& b)
{
    // Two missing colours do not count as the same, so a style that lost its colour fails the
    // check.
    return a && b && a->isEqual(b.get());
}

Ref<UIColor> rgba(CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    return UIColor::colorWithRedGreenBlueAlpha(r, g, b, a);
}

} // namespace

TEST(LatticeCharts, DefaultThemeFollowsTheSystemVersion)
{
    DeviceScope scope;
    // 10.0 is listed because it would sort before 7.0 as text; the version has to be compared by
    // number. 6.1.3 is the one case below 7 and gets the light theme.
    struct Case {
        const char* version;
        Class expected;
    } cases[] = {
        { "7.0", LChartiOS7Theme::classObject() },
        { "7.0.4", LChartiOS7Theme::classObject() },
        { "7.1", LChartiOS7Theme::classObject() },
        { "10.0", LChartiOS7Theme::classObject() },
        { "6.1.3", LChartLightTheme::classObject() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        UIDevice::currentDevice()->setSystemVersion(c.version);
        // Drops the settings made under the previous version, so that theme() below has to choose
        // again.
        LatticeCharts::resetSharedInstanceForTesting();
        EXPECT_TRUE(LatticeCharts::theme()->isMemberOfClass(c.expected));
        EXPECT_EQ(LatticeCharts::sharedInstance(), LatticeCharts::sharedInstance());
    }
    auto midnight = LChartMidnightTheme::init();
    // A theme set by hand replaces the default and is returned as the same object; a copy of it
    // keeps its class.
    LatticeCharts::setTheme(midnight);
    EXPECT_EQ(LatticeCharts::theme(), midnight);
    EXPECT_TRUE(LatticeCharts::theme()->copy()->isMemberOfClass(LChartMidnightTheme::classObject()));
}

TEST(LatticeCharts, TheIOS7LookSelectsWithItsOwnColours)
{
    DeviceScope scope;
    UIDevice::currentDevice()->setSystemVersion("7.1");
    auto theme = LChartiOS7Theme::init();
    EXPECT_EQ(theme->regularFontName, "HelveticaNeue");
    auto column = theme->columnSeriesStyleForSeriesAtIndex(1, true);
    // The two series types show selection differently. A selected column keeps its normal colour
    // as the area colour and takes the selected one for the gradient, while a selected line uses
    // the selected colour for both line and points.
    EXPECT_EQ(column->areaColor(), theme->colours()[1]);
    EXPECT_EQ(column->areaColorGradient(), theme->selectedColours()[1]);
    EXPECT_TRUE(sameColor(column->lineColor(), UIColor::clearColor()));
    auto line = theme->lineSeriesStyleForSeriesAtIndex(1, true);
    EXPECT_EQ(line->lineColor(), theme->selectedColours()[1]);
    EXPECT_EQ(line->pointStyle()->color(), theme->selectedColours()[1]);
    EXPECT_EQ(line->lineWidth().floatValue(), 0.5f);
    // This asks for an unselected line, which shows no symbols at its points.
    EXPECT_FALSE(theme->lineSeriesStyleForSeriesAtIndex(0, false)->useSeriesSymbols());

    auto donut = theme->donutSeriesStyleForSeriesAtIndex(0, false);
    EXPECT_TRUE(donut->showLabels());
    EXPECT_FALSE(donut->showCrust());
    EXPECT_EQ(donut->labelFontColor(), theme->chartStyle()->backgroundColor());
    EXPECT_EQ(donut->flavourColors(), theme->colours());
    EXPECT_EQ(theme->donutSeriesStyleForSeriesAtIndex(0, true)->flavourColors(), theme->selectedColours());
    EXPECT_EQ(theme->scatterSeriesStyleForSeriesAtIndex(2, true)->pointStyle()->color(), theme->selectedColours()[2]);
}

TEST(LatticeCharts, LightAndDarkLooksSizeTheirTitlesByIdiom)
{
    DeviceScope scope;
    struct Case {
        UIUserInterfaceIdiom idiom;
        float title, axisTitle;
    } cases[] = { { UIUserInterfaceIdiomPad, 24, 18 }, { UIUserInterfaceIdiomPhone, 16, 12 } };
    for (const auto& c : cases) {
        UIDevice::currentDevice()->setUserInterfaceIdiom(c.idiom);
        // The themes are made inside the loop, after the idiom has been set, so none is carried
        // over from the other idiom.
        for (Ref<LChartTheme> theme :
            { Ref<LChartTheme>(LChartLightTheme::init()), Ref<LChartTheme>(LChartDarkTheme::init()) }) {
            SCOPED_TRACE(theme->className());
            EXPECT_EQ(theme->regularFontName, "Nunito-Regular");
            // Stops the test here if there is no font, since the next line calls through it.
            ASSERT_TRUE(theme->chartTitleStyle()->font());
            EXPECT_EQ(theme->chartTitleStyle()->font()->pointSize(), c.title);
            EXPECT_EQ(theme->xAxisStyle()->titleStyle()->font()->pointSize(), c.axisTitle);
            EXPECT_EQ(theme->lineSeriesStyles()[0]->lineWidth().floatValue(), 2);
        }
    }
    auto dark = LChartDarkTheme::init();
    const auto& flavours = dark->donutSeriesStyles()[0]->flavourColors();
    // The indexes up to 7 below are valid only with eight colours, hence an assertion that ends
    // the test.
    ASSERT_EQ(flavours.size(), 8u);
    EXPECT_TRUE(sameColor(flavours[0], rgba(0.6078, 0.298, 0.5922, 1)));
    EXPECT_TRUE(sameColor(flavours[6], rgba(0.9608, 0.3961, 0.1843, 1)));
    EXPECT_TRUE(sameColor(flavours[7], rgba(0.098, 0.3647, 0.4157, 1)));
}

TEST(LatticeCharts, TheMidnightLookKeepsTheBaseColoursItAlreadyUsed)
{
    auto theme = LChartMidnightTheme::init();
    EXPECT_TRUE(sameColor(theme->ohlcSeriesStyles()[0]->risingColor(), rgba(0.404, 0.705, 0.434, 1)));
    EXPECT_TRUE(sameColor(theme->midnight_greenColorLight(), rgba(0.03, 0.697, 0.3, 1)));
    EXPECT_EQ(theme->regularFontName, "Futura");
    auto donut = theme->donutSeriesStyles()[0];
    EXPECT_EQ(donut->chartEffect(), 3);
    EXPECT_EQ(donut->flavourColors().size(), 6u);
    EXPECT_EQ(donut->flavourColors()[0], theme->midnight_blueColorLight());
    // This theme leaves the stick colour unset, so code that uses the style has to accept null.
    EXPECT_EQ(theme->candlestickSeriesStyles()[0]->stickColor(), nullptr);
    // Selected styles follow the base rules.
    EXPECT_EQ(theme->scatterSeriesStyleForSeriesAtIndex(0, true)->pointStyle()->radius().floatValue(), 7.5f);
}

// A walk with seeds of its own walks fresh ones when CI (or a developer) names a first seed, alone
// or with a count, and its own seeds otherwise.
TEST(LatticeCharts, AChartWalkTakesFreshSeedsFromTheFirstSeedVariable)
{
    // A null `first` or `count` means that the variable is not set at all.
    struct Case {
        const char* name;
        const char* first;
        const char* count;
        std::vector<uint32_t> seeds;
    };
    // The walk's own list has two seeds. A first seed alone gives two as well, 500 and 501; with a
    // count of 3 it gives 500 to 502. A count alone starts from 1.
    const Case cases[] = {
        { "neither set", nullptr, nullptr, { 60131, 60188 } },
        { "a first seed alone", "500", nullptr, { 500, 501 } },
        { "a first seed and a count", "500", "3", { 500, 501, 502 } },
        { "a count alone", nullptr, "3", { 1, 2, 3 } },
    };
    // The final 1 makes setenv overwrite a value that is already there. Null removes the variable,
    // because an empty one would still be set.
    auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    const char* first = std::getenv("VX_CHART_FIRST_SEED");
    const char* count = std::getenv("VX_CHART_SEEDS");
    // The values are copied because the pointers from getenv may stop being valid once the loop
    // changes the variables. Afterwards the pointers are only compared with null.
    const std::string firstBefore = first ? first : "", countBefore = count ? count : "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("VX_CHART_FIRST_SEED", c.first);
        put("VX_CHART_SEEDS", c.count);
        EXPECT_EQ(chartWalkSeeds({ 60131, 60188 }), c.seeds);
    }
    // Restores what was there before, including the unset state, so that later walks in this
    // process still use the seeds named for the run.
    put("VX_CHART_FIRST_SEED", first ? firstBefore.c_str() : nullptr);
    put("VX_CHART_SEEDS", count ? countBefore.c_str() : nullptr);
}
