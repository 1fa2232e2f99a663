/*
 * Builds a complete chart theme: font names, a colour palette, one style object for each part of
 * the chart, and a normal and a selected list of styles for each series family. setColors fills
 * the palette, the part styles and the normal lists; configureStyles then adds widths and markers;
 * last, each selected style is derived from its finished normal style. Each stage reads what the
 * one before it stored, so their order is fixed. Charts get a series style by index and selected
 * state through the accessors generated at the end.
 */
#include "charts/LChartTheme.h"

#include "foundation/NSString.h"
#include "uikit/UIDevice.h"

#include <functional>
#include <type_traits>

namespace {

Ref<UIColor> rgba(CGFloat r, CGFloat g, CGFloat b, CGFloat a)
{
    return UIColor::colorWithRedGreenBlueAlpha(r, g, b, a);
}

// The value's float scaled in single precision (nil counts as 0).
Value scaled(const Value& value, float factor)
{
    return Value(value.floatValue() * factor);
}

} // namespace

// Filling is a step of its own after make, so initialiseTheme runs on a fully constructed object.
Ref<LChartTheme> LChartTheme::init()
{
    auto theme = make<LChartTheme>();
    theme->initialiseTheme();
    return theme;
}

// The fonts come first because the styles build their fonts from the names, and setStyles comes
// last because setColors writes through all the style pointers created here. The add methods
// append to their lists, so running this twice on one theme would leave a second set of series
// styles behind the first.
void LChartTheme::initialiseTheme()
{
    setFonts();
    m_chartStyle = LChartStyle::init();
    m_chartTitleStyle = LChartMainTitleStyle::init();
    m_legendStyle = LChartLegendStyle::init();
    m_xAxisStyle = LChartAxisStyle::init();
    m_yAxisStyle = LChartAxisStyle::init();
    m_crosshairStyle = LChartCrosshairStyle::init();
    m_boxGestureStyle = LChartBoxGestureStyle::init();
    setStyles();
}

// Each part style is duplicated through its own copy method, with null staying null, so replacing
// a field in one theme's style leaves the other's as it was. The series style lists are not
// assigned here: the copy has what makeFresh gives it. A field added to the theme needs a line
// here as well.
Ref<LChartTheme> LChartTheme::copy() const
{
    auto other = makeFresh();
    other->m_chartStyle = m_chartStyle ? m_chartStyle->copy() : nullptr;
    other->m_chartTitleStyle = m_chartTitleStyle ? m_chartTitleStyle->copy() : nullptr;
    other->m_legendStyle = m_legendStyle ? m_legendStyle->copy() : nullptr;
    other->m_xAxisStyle = m_xAxisStyle ? m_xAxisStyle->copy() : nullptr;
    other->m_yAxisStyle = m_yAxisStyle ? m_yAxisStyle->copy() : nullptr;
    other->m_crosshairStyle = m_crosshairStyle ? m_crosshairStyle->copy() : nullptr;
    other->m_boxGestureStyle = m_boxGestureStyle ? m_boxGestureStyle->copy() : nullptr;
    // Only the pointers are copied, so both themes refer to the same colour objects.
    for (int i = 0; i < PaletteCount; ++i)
        other->m_palette[i] = m_palette[i];
    other->boldFontName = boldFontName;
    other->regularFontName = regularFontName;
    other->lightFontName = lightFontName;
    other->lineWidth = lineWidth;
    other->columnLineWidth = columnLineWidth;
    other->barLineWidth = barLineWidth;
    other->donutCrustThickness = donutCrustThickness;
    other->pieCrustThickness = pieCrustThickness;
    return other;
}

// Gives a style's normal and selected points the same two-part marker: an outer radius chosen by
// the caller around an inner one fixed at 3. With the radius 6 used below, the inner part is half
// as wide as the whole.
void LChartTheme::configureMarkers(LChartPointSeriesStyle& style, float radius, CGFloat innerWhite)
{
    for (const auto& points : { style.pointStyle(), style.selectedPointStyle() }) {
        // The cast is unchecked: both point styles must really be LChartPointStyle objects, or the
        // setters below act on the wrong type.
        auto inner = std::static_pointer_cast<LChartPointStyle>(points);
        inner->setRadius(Value(radius));
        inner->setInnerRadius(Value(3.0f));
        inner->setInnerColor(UIColor::colorWithWhiteAlpha(innerWhite, 1));
        // Reads back the colour set on the line above, so the two have to stay in this order.
        inner->setInnerColorBelowBaseline(inner->innerColor());
    }
}

// The comparison is numeric because plain text order would put "10.0" before "7.0". Testing for
// "not ascending" lets 7.0 itself pass.
bool LChartTheme::systemVersionIsAtLeast7()
{
    return NSString::compare(UIDevice::currentDevice()->systemVersion(), "7.0", NSNumericSearch) != NSOrderedAscending;
}

// Only the iPad idiom gets the tablet size; all others get the phone size.
float LChartTheme::sizeForIdiom(float phone, float tablet)
{
    return UIDevice::currentDevice()->userInterfaceIdiom() == UIUserInterfaceIdiomPad ? tablet : phone;
}

// The font name is read at the moment of the call. Changing regularFontName later does not alter
// fonts already stored in styles; the same holds for the bold and light variants.
Ref<UIFont> LChartTheme::regularFont(float size) const
{
    return UIFont::fontWithNameSize(regularFontName, size);
}

Ref<UIFont> LChartTheme::boldFont(float size) const
{
    return UIFont::fontWithNameSize(boldFontName, size);
}

Ref<UIFont> LChartTheme::lightFont(float size) const
{
    return UIFont::fontWithNameSize(lightFontName, size);
}

// Colours repeat after six: index 7 reduces to 1, which is green. The light and dark tables must
// keep the same family order, since callers pair the two shades of one index. The result refers to
// the palette slot itself, so it is valid only as long as the theme is.
const Ref<UIColor>& LChartTheme::familyColor(size_t i, bool dark) const
{
    static constexpr PaletteColor light[] = { RedLight, GreenLight, BlueLight, OrangeLight, PurpleLight, YellowLight };
    static constexpr PaletteColor darks[] = { RedDark, GreenDark, BlueDark, OrangeDark, PurpleDark, YellowDark };
    // The index is reduced once, before choosing the table. Indexing a conditional array with a
    // checked operation (`(dark ? darks : light)[i % 6]`) is miscompiled by GCC 12 under
    // -fsanitize=undefined: the index is computed in one arm only and the other reads a wrong element.
    size_t k = i % 6;
    return m_palette[dark ? darks[k] : light[k]];
}

// MARK: Building steps

void LChartTheme::setFonts()
{
    // All three names start out the same, so regular, bold and light fonts of one size do not
    // differ until a name is changed.
    boldFontName = regularFontName = lightFontName = "Futura";
}

// Fills the palette first, then the part styles, then the normal series lists. Line, bar, column
// and scatter styles are only coloured here, and configureStyles completes them; band, donut, OHLC
// and candlestick styles get their widths here because configureStyles has no step for them.
void LChartTheme::setColors()
{
    m_palette[Black] = rgba(0.047, 0.059, 0.059, 1);
    m_palette[BlackLowAlpha] = rgba(0.047, 0.059, 0.059, 0.6);
    m_palette[BlueDark] = rgba(0.217, 0.344, 0.506, 1);
    m_palette[BlueLight] = rgba(0.283, 0.447, 0.673, 1);
    m_palette[GreenDark] = rgba(0.311, 0.53, 0.334, 1);
    m_palette[GreenLight] = rgba(0.404, 0.705, 0.434, 1);
    m_palette[GreenBrightLight] = rgba(0.404, 0.955, 0.434, 1);
    m_palette[OrangeDark] = rgba(0.653, 0.395, 0.204, 1);
    m_palette[OrangeLight] = rgba(0.868, 0.526, 0.265, 1);
    m_palette[PurpleDark] = rgba(0.356, 0.24, 0.5, 1);
    m_palette[PurpleLight] = rgba(0.473, 0.312, 0.665, 1);
    m_palette[RedDark] = rgba(0.62, 0.191, 0.179, 1);
    m_palette[RedLight] = rgba(0.824, 0.248, 0.232, 1);
    m_palette[RedBrightLight] = rgba(0.95, 0.248, 0.232, 1);
    m_palette[YellowDark] = rgba(0.721, 0.67, 0.227, 1);
    m_palette[YellowLight] = rgba(0.959, 0.891, 0.295, 1);

    // These must be set before the series styles are made: the bands read lineWidth and the donut
    // reads donutCrustThickness further down, and configureStyles later reads the line, column and
    // bar widths.
    lineWidth = Value(1.0f);
    columnLineWidth = Value(1.0f);
    barLineWidth = Value(1.0f);
    donutCrustThickness = Value(5.0f);
    pieCrustThickness = Value(1.0f);

    // Taken after the palette is filled; any earlier, the slots would hold no colours yet.
    const auto& black = blackColor();
    const auto& blackLow = blackColorLowAlpha();
    auto clear = UIColor::clearColor();

    m_boxGestureStyle->setBoxLineColor(black);
    m_boxGestureStyle->setTrackingLineColor(blackLow);
    m_boxGestureStyle->setBoxLineWidth(2);
    m_boxGestureStyle->setTrackingLineWidth(1);

    m_chartStyle->setBackgroundColor(rgba(0.97, 0.97, 0.97, 1));
    m_chartStyle->setBackgroundColorGradient(rgba(0.93, 0.93, 0.93, 1));
    // A null colour leaves the field unset in the sense of isUnset, whereas the clear colour used
    // for the canvas is a real object and counts as set.
    m_chartStyle->setBorderColor(nullptr);
    m_chartStyle->setBorderWidth(Value(0.0f));
    m_chartStyle->setCanvasBackgroundColor(clear);
    m_chartStyle->setPlotAreaBackgroundColor(nullptr);
    m_chartStyle->setPlotAreaBorderColor(nullptr);
    m_chartStyle->setPlotAreaBorderWidth(Value(0.0f));
    m_chartStyle->setLoadingDataIndicatorColor(nullptr);

    m_chartTitleStyle->setPosition(0);
    m_chartTitleStyle->setOverlapChartTitle(true);
    m_chartTitleStyle->setFont(regularFont(17));
    m_chartTitleStyle->setMinimumFontSize(10);
    m_chartTitleStyle->setTextAlign(1);
    m_chartTitleStyle->setTextColor(black);
    m_chartTitleStyle->setBackgroundColor(clear);

    // The braces copy the two pointers, not the styles, so the setters reach the theme's own axis
    // styles.
    for (const auto& axis : { m_xAxisStyle, m_yAxisStyle }) {
        // The axis is recognised by pointer identity, which works only while x and y have separate
        // style objects.
        bool x = axis == m_xAxisStyle;
        const auto& title = axis->titleStyle();
        title->setFont(regularFont(17));
        title->setMinimumFontSize(10);
        title->setTextAlign(1);
        title->setTextColor(black);
        title->setBackgroundColor(clear);
        title->setTitleOrientation(x ? 0 : 1);
    }

    m_legendStyle->setFont(regularFont(10));
    m_legendStyle->setFontColor(black);
    m_legendStyle->setTitleFont(regularFont(16));
    m_legendStyle->setTitleFontColor(black);
    m_legendStyle->setMarginWidth(Value(5.0f));
    m_legendStyle->setBorderColor(black);
    m_legendStyle->setBorderWidth(Value(1.5f));
    m_legendStyle->setCornerRadius(Value(10.0f));
    m_legendStyle->setSymbolCornerRadius(Value(0.0f));
    m_legendStyle->setShowSymbols(true);
    m_legendStyle->setSymbolAlignment(1);
    m_legendStyle->setOrientation(0);
    m_legendStyle->setAreaColor(clear);
    m_legendStyle->setHorizontalPadding(Value(5.0f));
    m_legendStyle->setVerticalPadding(Value(5.0f));

    for (const auto& axis : { m_xAxisStyle, m_yAxisStyle }) {
        bool x = axis == m_xAxisStyle;
        axis->setLineColor(black);
        axis->setLineWidth(Value(2.0f));
        // The one setting in this loop that differs between the axes: 0.2 for x and 0 for y.
        axis->setInterSeriesPadding(Value(x ? 0.2f : 0.0f));
        axis->setInterSeriesSetPadding(Value(0.2f));
        const auto& major = axis->majorTickStyle();
        major->setLabelColor(black);
        major->setLabelFont(regularFont(13));
        major->setLineColor(black);
        major->setLineLength(Value(5.0f));
        major->setLineWidth(Value(2.0f));
        major->setShowTicks(true);
        major->setShowLabels(true);
        const auto& minor = axis->minorTickStyle();
        minor->setLabelColor(black);
        minor->setLabelFont(regularFont(8));
        minor->setLineColor(black);
        minor->setLineLength(Value(5.0f));
        minor->setLineWidth(Value(1.0f));
        // Minor ticks are drawn without their labels, yet the label font and colour above are
        // filled in, so that turning labels on is enough to use them.
        minor->setShowTicks(true);
        minor->setShowLabels(false);
        const auto& grid = axis->majorGridLineStyle();
        // Grid lines start hidden but get a full look below, as do the stripes after them; showing
        // them takes only the flag.
        grid->setShowMajorGridLines(false);
        grid->setLineColor(blackLow);
        grid->setLineWidth(Value(1.0f));
        grid->setDashStyle(Value::array({ Value(10.0f), Value(10.0f) }));
        const auto& stripes = axis->gridStripeStyle();
        stripes->setShowGridStripes(false);
        stripes->setStripeColor(rgba(0.5, 0.5, 0.5, 0.1));
        stripes->setAlternateStripeColor(nullptr);
    }

    // The crosshair uses UIColor's pure black rather than the palette's black, which is slightly
    // lighter.
    m_crosshairStyle->setLineColor(UIColor::blackColor());
    m_crosshairStyle->setLineWidth(Value(1.0f));
    m_crosshairStyle->setDefaultFont(regularFont(12));
    m_crosshairStyle->setDefaultTextColor(UIColor::blackColor());
    m_crosshairStyle->setDefaultLabelBackgroundColor(clear);
    m_crosshairStyle->setDefaultBackgroundColor(UIColor::lightTextColor());
    m_crosshairStyle->setDefaultCornerRadius(Value(8.0f));
    m_crosshairStyle->setDefaultBorderWidth(Value(1.0f));
    m_crosshairStyle->setDefaultBorderColor(UIColor::lightGrayColor());
    m_crosshairStyle->setDefaultKeyValuesPerRow(Value(2));

    // One style per colour family, added in familyColor order, so position 0 is red and position 5
    // yellow. Lines and points take the light shade and areas the dark one, with the same colours
    // on both sides of the baseline.
    for (size_t i = 0; i < 6; ++i) {
        auto style = LChartLineSeriesStyle::init();
        style->setLineColor(familyColor(i, false));
        style->setLineColorBelowBaseline(familyColor(i, false));
        style->setAreaColor(familyColor(i, true));
        style->setAreaColorBelowBaseline(familyColor(i, true));
        for (const auto& points : { style->pointStyle(), style->selectedPointStyle() }) {
            points->setColor(familyColor(i, false));
            points->setColorBelowBaseline(familyColor(i, false));
        }
        addLineSeriesStyleAsSelected(style, false);
    }

    // The palette slots of one band: light shades colour the high and low lines, and dark shades
    // fill the area between them at the given alpha.
    struct Band {
        PaletteColor highLight, highDark, lowLight, lowDark;
        float alpha;
    } bands[] = {
        { GreenLight, GreenDark, RedLight, RedDark, 0.6f },
        { OrangeLight, OrangeDark, BlueLight, BlueDark, 0.5f },
        { YellowLight, YellowDark, PurpleLight, PurpleDark, 0.5f },
    };
    for (const auto& b : bands) {
        auto style = LChartBandSeriesStyle::init();
        style->setShowFill(true);
        // Points are hidden, but their colours and radius are still set below for a chart that
        // turns them on.
        style->pointStyle()->setShowPoints(false);
        style->setLineColorHigh(m_palette[b.highLight]);
        style->setLineColorLow(m_palette[b.lowLight]);
        // colorWithAlphaComponent returns a new colour, so the palette's opaque entry is
        // unchanged.
        style->setAreaColorNormal(m_palette[b.highDark]->colorWithAlphaComponent(b.alpha));
        style->setAreaColorInverted(m_palette[b.lowDark]->colorWithAlphaComponent(b.alpha));
        // configureStyles does not visit bands, so their width is set here. It has to be there
        // before the selected bands are derived, as those multiply it.
        style->setLineWidth(lineWidth);
        style->pointStyle()->setColor(m_palette[b.highLight]);
        style->pointStyle()->setColorBelowBaseline(m_palette[b.lowLight]);
        style->pointStyle()->setRadius(Value(6.0f));
        addBandSeriesStyleAsSelected(style, false);
    }

    // Shared by columns and bars through their common base class: the light shade as the area
    // colour, the dark shade of the same family as its gradient partner, repeated below the
    // baseline.
    auto fillBarColumn = [this](LChartBarColumnSeriesStyle& style, size_t i) {
        style.setAreaColor(familyColor(i, false));
        style.setAreaColorBelowBaseline(familyColor(i, false));
        style.setAreaColorGradient(familyColor(i, true));
        style.setAreaColorGradientBelowBaseline(familyColor(i, true));
    };
    for (size_t i = 0; i < 6; ++i) {
        auto style = LChartColumnSeriesStyle::init();
        fillBarColumn(*style, i);
        addColumnSeriesStyleAsSelected(style, false);
    }
    for (size_t i = 0; i < 6; ++i) {
        auto style = LChartBarSeriesStyle::init();
        fillBarColumn(*style, i);
        addBarSeriesStyleAsSelected(style, false);
    }
    for (size_t i = 0; i < 6; ++i) {
        auto style = LChartScatterSeriesStyle::init();
        for (const auto& points : { style->pointStyle(), style->selectedPointStyle() }) {
            points->setColor(familyColor(i, false));
            points->setColorBelowBaseline(familyColor(i, false));
        }
        addScatterSeriesStyleAsSelected(style, false);
    }
    // Bubbles take their colours from the finished scatter styles, so this loop has to follow the
    // scatter one and yields one bubble style per scatter style. Only colours are carried over;
    // the scatter radius is not set until configureStyles.
    for (const auto& scatter : m_scatterSeriesStyles) {
        auto style = LChartBubbleSeriesStyle::init();
        for (const auto& points : { style->pointStyle(), style->selectedPointStyle() }) {
            points->setColor(scatter->pointStyle()->color());
            points->setColorBelowBaseline(scatter->pointStyle()->colorBelowBaseline());
        }
        addBubbleSeriesStyleAsSelected(style, false);
    }

    // A single style serves this family, unlike the six made for lines, bars and columns.
    auto donut = LChartDonutSeriesStyle::init();
    donut->setCrustThickness(donutCrustThickness);
    donut->setInitialRotation(Value(0.0f));
    donut->setShowCrust(true);
    donut->setShowFlavour(true);
    donut->setShowLabels(false);
    donut->setChartEffect(5);
    donut->setLabelFont(regularFont(14));
    donut->setLabelFontColor(UIColor::blackColor());
    donut->setLabelBackgroundColor(clear);
    // Eight slice colours, written out here rather than taken from the palette, so palette changes
    // do not reach the donut.
    for (auto c : { rgba(0.1647, 0.5412, 0.702, 1), rgba(0.5294, 0.7216, 0.7529, 1), rgba(0.9137, 0.2902, 0.4471, 1),
             rgba(0.6078, 0.298, 0.5922, 1), rgba(0.4039, 0.6627, 0.2588, 1), rgba(0.9725, 0.7216, 0.2353, 1),
             rgba(0.9608, 0.3961, 0.1843, 1), rgba(0.098, 0.3647, 0.4157, 1) })
        donut->mutableFlavourColors().push_back(c);
    for (int i = 0; i < 6; ++i)
        donut->mutableCrustColors().push_back(UIColor::blackColor());
    addDonutSeriesStyleAsSelected(donut, false);

    // Rising is green and falling is red, both here and in the candlesticks below, but the two
    // pair different shades: falling runs from bright to light red here and from bright to dark
    // red there.
    auto ohlc = LChartOHLCSeriesStyle::init();
    ohlc->setRisingColor(m_palette[GreenLight]);
    ohlc->setRisingColorGradient(m_palette[GreenDark]);
    ohlc->setFallingColor(m_palette[RedBrightLight]);
    ohlc->setFallingColorGradient(m_palette[RedLight]);
    ohlc->setTrunkWidth(Value(3.0f));
    ohlc->setArmWidth(Value(3.0f));
    addOHLCSeriesStyleAsSelected(ohlc, false);

    auto candles = LChartCandlestickSeriesStyle::init();
    candles->setRisingColor(m_palette[GreenBrightLight]);
    candles->setRisingColorGradient(m_palette[GreenLight]);
    candles->setFallingColor(m_palette[RedBrightLight]);
    candles->setFallingColorGradient(m_palette[RedDark]);
    candles->setOutlineColor(black);
    candles->setStickColor(black);
    candles->setOutlineWidth(Value(1.0f));
    candles->setStickWidth(Value(2.0f));
    addCandlestickSeriesStyleAsSelected(candles, false);
}

// Runs while the lists hold only normal styles. The selected ones are derived afterwards and start
// from the widths and markers set here.
void LChartTheme::configureStyles()
{
    for (const auto& s : m_lineSeriesStyles)
        configureLineSeriesStyle(*s);
    for (const auto& s : m_barSeriesStyles)
        configureBarSeriesStyle(*s);
    for (const auto& s : m_columnSeriesStyles)
        configureColumnSeriesStyle(*s);
    for (const auto& s : m_scatterSeriesStyles)
        configureScatterSeriesStyle(*s);
    for (const auto& s : m_bubbleSeriesStyles)
        configureBubbleSeriesStyle(*s);
}

namespace {

// Derives each selected style from its normal style: a fresh style of the same class filled
// from the normal one, then altered; bars and columns keep their fill.
template <typename T>
void deriveSelected(const std::vector<Ref<T>>& normal, const std::function<void(const Ref<T>&)>& add,
    const std::function<void(T&)>& alter, bool keepFill)
{
    // add must append to a different list from the one being walked, because growing this vector
    // could invalidate the loop's iterators. setStyles ensures this by adding with selected set to
    // true.
    for (const auto& s : normal) {
        auto t = T::init();
        // Supplementing fills only what the new style leaves unset, so it has to come before
        // alter, which scales values taken over from the normal style.
        t->supplementStyleFromStyle(*s);
        alter(*t);
        add(t);
        // The compile-time test keeps setAreaColor out of the instantiations for types that are
        // not bars or columns and may not have it.
        if constexpr (std::is_base_of_v<LChartBarColumnSeriesStyle, T>) {
            // The style is already in the list by now, but the list holds a pointer to the same
            // object, so the fill still reaches it.
            if (keepFill)
                t->setAreaColor(s->areaColor());
        }
    }
}

} // namespace

// The normal styles must be complete before the first derivation. A normal line style, for
// example, gets width 1 from configureStyles, and its selected counterpart multiplies that by 4;
// deriving earlier would scale a width that had not been configured.
void LChartTheme::setStyles()
{
    setColors();
    configureStyles();
// The Family word is pasted into both the add and the alter method names, so Line selects
// addLineSeriesStyleAsSelected and alterForSelectedLineSeriesStyle. The type is given explicitly
// because the compiler cannot deduce it from lambdas passed as std::function parameters.
#define VX_DERIVE(Type, list, Family, keepFill)                                                                        \
    deriveSelected<Type>(                                                                                              \
        list, [this](const Ref<Type>& s) { add##Family##SeriesStyleAsSelected(s, true); },                             \
        [this](Type& s) { alterForSelected##Family##SeriesStyle(s); }, keepFill)
    VX_DERIVE(LChartLineSeriesStyle, m_lineSeriesStyles, Line, false);
    VX_DERIVE(LChartBandSeriesStyle, m_bandSeriesStyles, Band, false);
    // Columns and bars alone pass true here; for the other types the flag has no effect, as the
    // fill step is not compiled for them.
    VX_DERIVE(LChartColumnSeriesStyle, m_columnSeriesStyles, Column, true);
    VX_DERIVE(LChartBarSeriesStyle, m_barSeriesStyles, Bar, true);
    VX_DERIVE(LChartScatterSeriesStyle, m_scatterSeriesStyles, Scatter, false);
    VX_DERIVE(LChartBubbleSeriesStyle, m_bubbleSeriesStyles, Bubble, false);
    VX_DERIVE(LChartDonutSeriesStyle, m_donutSeriesStyles, Donut, false);
    VX_DERIVE(LChartCandlestickSeriesStyle, m_candlestickSeriesStyles, Candlestick, false);
    VX_DERIVE(LChartOHLCSeriesStyle, m_ohlcSeriesStyles, OHLC, false);
#undef VX_DERIVE
}

// Fill and points start hidden, but the gradient choice and the markers are still prepared for
// charts that show them. The inner marker colour is a dark grey: 55 / 255 is about 0.22 on the
// scale from black to white.
void LChartTheme::configureLineSeriesStyle(LChartLineSeriesStyle& style)
{
    style.setLineWidth(lineWidth);
    style.setAreaLineWidth(lineWidth);
    style.setShowFill(false);
    style.setFillWithGradient(true);
    style.pointStyle()->setShowPoints(false);
    configureMarkers(style, 6, 55.0 / 255);
}

// The width is copied from the theme when this runs, so changing barLineWidth afterwards does not
// reach styles already configured.
void LChartTheme::configureBarSeriesStyle(LChartBarSeriesStyle& style)
{
    style.setLineWidth(barLineWidth);
}

void LChartTheme::configureColumnSeriesStyle(LChartColumnSeriesStyle& style)
{
    style.setLineWidth(columnLineWidth);
}

// Same markers as for lines, but shown. The radius of 6 set here is what the selected style later
// enlarges.
void LChartTheme::configureScatterSeriesStyle(LChartScatterSeriesStyle& style)
{
    style.pointStyle()->setShowPoints(true);
    configureMarkers(style, 6, 55.0 / 255);
}

// Only visibility is set; bubbles get no marker radius here, unlike scatter points.
void LChartTheme::configureBubbleSeriesStyle(LChartBubbleSeriesStyle& style)
{
    style.pointStyle()->setShowPoints(true);
}

// The grey must be set before the last line, which copies it to the part below the baseline. With
// the default theme width of 1, the selected line is 4 wide.
void LChartTheme::alterForSelectedLineSeriesStyle(LChartLineSeriesStyle& style)
{
    style.setLineColor(UIColor::grayColor());
    style.setLineWidth(scaled(style.lineWidth(), 4));
    style.setLineColorBelowBaseline(style.lineColor());
}

// The high and low colours stay, since they tell the two lines apart; only the width grows, from 1
// to 4 by default.
void LChartTheme::alterForSelectedBandSeriesStyle(LChartBandSeriesStyle& style)
{
    style.setLineWidth(scaled(style.lineWidth(), 4));
}

namespace {

// Selected bars and columns: a grey outline four times as wide.
void alterSelectedBarColumn(LChartBarColumnSeriesStyle& style)
{
    // Only the outline changes here. The fill is put back to the normal area colour by
    // deriveSelected once this has run.
    style.setLineColor(UIColor::grayColor());
    style.setLineWidth(scaled(style.lineWidth(), 4));
    style.setLineColorBelowBaseline(style.lineColor());
}

} // namespace

void LChartTheme::alterForSelectedColumnSeriesStyle(LChartColumnSeriesStyle& style)
{
    alterSelectedBarColumn(style);
}

void LChartTheme::alterForSelectedBarSeriesStyle(LChartBarSeriesStyle& style)
{
    alterSelectedBarColumn(style);
}

// Enlarges the outer radius from 6 to 9 and leaves the inner one at 3. The point style is changed
// in place, so the selected style must have one of its own, or the normal points would grow too.
void LChartTheme::alterForSelectedScatterSeriesStyle(LChartScatterSeriesStyle& style)
{
    style.pointStyle()->setRadius(scaled(style.pointStyle()->radius(), 1.5f));
}

// By default the outline goes from 1 to 2 and the stick from 2 to 4, which keeps their proportion;
// the rising and falling colours are left alone.
void LChartTheme::alterForSelectedCandlestickSeriesStyle(LChartCandlestickSeriesStyle& style)
{
    style.setOutlineWidth(scaled(style.outlineWidth(), 2));
    style.setStickWidth(scaled(style.stickWidth(), 2));
}

// Trunk and arms share one factor, so they stay equally thick: 3 becomes 4.5 for both.
void LChartTheme::alterForSelectedOHLCSeriesStyle(LChartOHLCSeriesStyle& style)
{
    style.setTrunkWidth(scaled(style.trunkWidth(), 1.5f));
    style.setArmWidth(scaled(style.armWidth(), 1.5f));
}

// MARK: Lists

#define VX_FAMILY(Type, Family, family)                                                                                \
    void LChartTheme::add##Family##SeriesStyleAsSelected(const Ref<Type>& s, bool selected)                            \
    {                                                                                                                  \
        (selected ? m_##family##SeriesSelectedStyles : m_##family##SeriesStyles).push_back(s);                         \
    }                                                                                                                  \
    Ref<Type> LChartTheme::family##SeriesStyleForSeriesAtIndex(int32_t index, bool selected) const                     \
    {                                                                                                                  \
        return seriesStyleForSeriesAtIndex<Type>(                                                                      \
            index, selected, m_##family##SeriesSelectedStyles, m_##family##SeriesStyles);                              \
    }

// Each line defines a family's add method and its lookup by index. The capitalised word forms the
// method name and the lower-case one the list names, so Line and line lead to
// m_lineSeriesSelectedStyles and m_lineSeriesStyles. Adding appends, so the order of the add calls
// in setColors decides which style has which index. The lookup passes the selected list before the
// normal one; both have the same type, so swapping them would still compile.
VX_FAMILY(LChartLineSeriesStyle, Line, line)
VX_FAMILY(LChartBandSeriesStyle, Band, band)
VX_FAMILY(LChartColumnSeriesStyle, Column, column)
VX_FAMILY(LChartBarSeriesStyle, Bar, bar)
VX_FAMILY(LChartScatterSeriesStyle, Scatter, scatter)
VX_FAMILY(LChartBubbleSeriesStyle, Bubble, bubble)
VX_FAMILY(LChartDonutSeriesStyle, Donut, donut)
VX_FAMILY(LChartCandlestickSeriesStyle, Candlestick, candlestick)
VX_FAMILY(LChartOHLCSeriesStyle, OHLC, ohlc)

#undef VX_FAMILY
