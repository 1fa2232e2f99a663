// Colours, borders, the background gradient and themes.

#include "charts/view/LatticeChart.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartCartesianSeries.h"
#include "charts/LChartCategoryAxis.h"
#include "charts/LChartDataLoader.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartDonutSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLegendStyle.h"
#include "charts/LChartMultiYDataPoint.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRange.h"
#include "charts/LChartSeries.h"
#include "charts/LChartSeriesGroup.h"
#include "charts/LChartStyle.h"
#include "charts/LChartTheme.h"
#include "charts/LChartTitle.h"
#include "charts/LatticeChartLog.h"
#include "charts/LatticeCharts.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartAnnotation.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCanvasOverlay.h"
#include "charts/view/LChartCrosshair.h"
#include "charts/view/LChartDelegate.h"
#include "charts/view/LChartGradientView.h"
#include "charts/view/LChartLegend.h"
#include "charts/view/LChartThreadWarnings.h"
#include "foundation/Dispatch.h"
#include "foundation/NSString.h"
#include "foundation/NSThread.h"
#include "graphics/UIColor.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UILabel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace {

// The gradient view under everything, from `top` down to `bottom`, following the chart's size.
Ref<UIView> newBackgroundGradientView(CGRect bounds, const Ref<UIColor>& top, const Ref<UIColor>& bottom)
{
    auto view = LChartGradientView::initWithFrame(bounds);
    view->setAutoresizingMask(kLChartAllAutoresizing);
    view->setTopColor(top);
    view->setBottomColor(bottom);
    // With interaction off, the gradient view takes no touches itself, so they are left for the
    // chart that hosts it.
    view->setUserInteractionEnabled(false);
    return view;
}

} // namespace

// A plain background colour replaces a gradient. The gradient is cleared on the theme's own chart
// style as well as on screen, so a later rebuildGradientView() finds none and does not bring it
// back. A caller that wants to keep the gradient has to save it first and restore it afterwards,
// as applyThemeToChart() does.
void LatticeChart::setBackgroundColor(const Ref<UIColor>& color)
{
    if (m_theme && m_theme->chartStyle())
        m_theme->chartStyle()->setBackgroundColorGradient(nullptr);
    removeGradientView();
    UIView::setBackgroundColor(color);
}

// Takes the view off the chart and drops the chart's reference to it. Does nothing when there is
// no gradient, so callers need not check first.
void LatticeChart::removeGradientView()
{
    if (!m_gradientView)
        return;
    m_gradientView->removeFromSuperview();
    m_gradientView = nullptr;
}

// Starts from scratch each time, so changed colours are picked up and two gradient views never
// stack. It needs a theme with a chart style, a background colour for the top and a gradient
// colour for the bottom. If one of them is missing, the old view is still removed and the chart is
// left with its plain background.
void LatticeChart::rebuildGradientView()
{
    removeGradientView();
    const auto& style = m_theme ? m_theme->chartStyle() : nullptr;
    if (!style || !backgroundColor() || !style->backgroundColorGradient())
        return;
    m_gradientView = newBackgroundGradientView(bounds(), backgroundColor(), style->backgroundColorGradient());
    // Index 0 puts the view behind the chart's other subviews; a higher index could cover the
    // canvas or the title.
    insertSubviewAtIndex(m_gradientView, 0);
}

Ref<UIColor> LatticeChart::canvasAreaBackgroundColor() const
{
    return m_canvas ? m_canvas->backgroundColor() : nullptr;
}

void LatticeChart::setCanvasAreaBackgroundColor(const Ref<UIColor>& color)
{
    // Null becomes the clear colour, so what lies behind the canvas, such as the gradient view,
    // shows through.
    if (m_canvas)
        m_canvas->setBackgroundColor(color ? color : UIColor::clearColor());
}

void LatticeChart::setPlotAreaBackgroundColor(const Ref<UIColor>& color)
{
    // The canvas paints it under the series, in the annotation underlay.
    m_plotAreaBackgroundColor = color;
}

// The border colour is kept only on the layer of the canvas's GL view. The result is null both
// without a canvas and when the layer has no border colour.
Ref<UIColor> LatticeChart::plotAreaBorderColor() const
{
    if (!m_canvas || !m_canvas->glView()->layer()->borderColor())
        return nullptr;
    return UIColor::colorWithCGColor(m_canvas->glView()->layer()->borderColor());
}

void LatticeChart::setPlotAreaBorderColor(const Ref<UIColor>& color)
{
    // Without a canvas the colour is dropped, not remembered for a canvas made later.
    if (m_canvas)
        m_canvas->glView()->layer()->setBorderColor(color ? color->CGColor() : nullptr);
}

float LatticeChart::plotAreaBorderThickness() const
{
    return m_canvas ? static_cast<float>(m_canvas->glView()->layer()->borderWidth()) : 0;
}

void LatticeChart::setPlotAreaBorderThickness(float thickness)
{
    if (m_canvas)
        m_canvas->glView()->layer()->setBorderWidth(thickness);
}

void LatticeChart::setBorderColor(const Ref<UIColor>& color)
{
    // Setting the colour already held leaves the layer untouched. A null colour that differs from
    // the current one clears the layer's border colour.
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    layer()->setBorderColor(color ? color->CGColor() : nullptr);
}

void LatticeChart::setBorderThickness(float thickness)
{
    // The border is an inset of the canvas: one without a finite size would leave it none, and
    // every layout pass would find it changed and lay out again.
    if (!(thickness >= 0) || !std::isfinite(thickness)) {
        // The negated test also catches NaN, for which every comparison is false. So -1, NaN and
        // infinity end here and the previous thickness stays in force, while 0 is accepted.
        LatticeChartLog::logMessageFromSource(
            NSString::stringWithFormat("Ignoring border thickness %g: it must be a finite number of 0 or more",
                static_cast<double>(thickness)),
            this);
        return;
    }
    m_borderThickness = thickness;
    layer()->setBorderWidth(thickness);
}

// The theme is applied even when it is the one already held, so edits made to its styles take
// effect by passing it again. A null theme is stored, but the colours and styles already on the
// chart stay as they are.
void LatticeChart::applyTheme(const Ref<LChartTheme>& theme)
{
    if (theme != m_theme)
        m_theme = theme;
    applyThemeToChart();
}

void LatticeChart::applyStyleToAxisPreservingSetValues(
    const Ref<LChartAxisStyle>& style, LChartAxis& axis, bool preservingSetValues)
{
    if (!style)
        return;
    // When values are to be kept, the axis's existing style is supplemented in place. Otherwise,
    // or when the axis has no style yet, it gets its own copy, so later changes to that axis's
    // style do not reach the theme or the other axes.
    if (preservingSetValues && axis.style())
        axis.style()->supplementStyleFromStyle(*style);
    else
        axis.setStyle(style->copy());
}

void LatticeChart::applyThemeToSeriesAtIndexPreservingSetValues(
    LChartSeries& series, int32_t index, bool preservingSetValues)
{
    if (m_theme)
        series.applyStylesFromThemeAtStyleIndexPreservingSetValues(*m_theme, index, preservingSetValues);
}

void LatticeChart::applyThemeToChart()
{
    // A load on the queue that took the theme before is read again with this one.
    ++m_themeChanges;
    // The counter has gone up before this check, so taking the theme away counts as a change too.
    if (!m_theme)
        return;
    const LChartTheme& theme = *m_theme;
    // Passing false replaces the axis styles outright: values set on an axis before the theme was
    // applied are lost.
    for (const auto& axis : m_xAxes)
        applyStyleToAxisPreservingSetValues(theme.xAxisStyle(), *axis, false);
    for (const auto& axis : m_yAxes)
        applyStyleToAxisPreservingSetValues(theme.yAxisStyle(), *axis, false);
    // A series' position in m_series is its style index, so the third series is styled with index
    // 2. Reordering the series and applying the theme again can change their look.
    for (size_t i = 0; i < m_series.size(); ++i)
        applyThemeToSeriesAtIndexPreservingSetValues(*m_series[i], static_cast<int32_t>(i), false);

    if (const auto& style = theme.chartStyle()) {
        // Setting the background colour drops the style's gradient: it is put back after.
        Ref<UIColor> gradient = style->backgroundColorGradient();
        setBackgroundColor(style->backgroundColor());
        style->setBackgroundColorGradient(gradient);
        // Must follow both calls above, since it reads the chart's background colour for the top
        // and the restored gradient for the bottom.
        rebuildGradientView();
        setCanvasAreaBackgroundColor(style->canvasBackgroundColor());
        setPlotAreaBackgroundColor(style->plotAreaBackgroundColor());
        setPlotAreaBorderColor(style->plotAreaBorderColor());
        setPlotAreaBorderThickness(style->plotAreaBorderWidth().floatValue());
        setBorderColor(style->borderColor());
        setBorderThickness(style->borderWidth().floatValue());
        // The cast gives null when there is no indicator or it is another kind of view, which then
        // keeps its own colours.
        if (auto* spinner = dynamic_cast<UIActivityIndicatorView*>(m_loadingIndicator.get()))
            spinner->setColor(style->loadingDataIndicatorColor());
    }

    if (const auto& title = theme.chartTitleStyle()) {
        m_titleLabel->setTextColor(title->textColor());
        m_titleLabel->setBackgroundColor(title->backgroundColor());
        m_titleLabel->setTextAlignment(static_cast<NSTextAlignment>(title->textAlign()));
        m_titleLabel->setMinimumFontSize(title->minimumFontSize());
        m_titleLabel->setFont(title->font());
        m_overlapChartTitle = title->overlapChartTitle();
        m_titleCentresOn = title->titleCentresOn();
        m_titlePosition = title->position();
    }

    // Title colours and alignment go straight to each axis's label, while the orientation is
    // written to the axis's own title style. It runs after the axes have been given their copies
    // above, so the theme's style is not what gets written to.
    auto dressAxisTitles = [](const std::vector<Ref<LChartAxis>>& axes, const Ref<LChartAxisStyle>& style) {
        const auto& titleStyle = style ? style->titleStyle() : nullptr;
        if (!titleStyle)
            return;
        for (const auto& axis : axes) {
            const auto& label = axis->titleLabel();
            label->setTextColor(titleStyle->textColor());
            label->setBackgroundColor(titleStyle->backgroundColor());
            label->setTextAlignment(static_cast<NSTextAlignment>(titleStyle->textAlign()));
            if (axis->style() && axis->style()->titleStyle())
                axis->style()->titleStyle()->setTitleOrientation(titleStyle->titleOrientation());
        }
    };
    dressAxisTitles(m_xAxes, theme.xAxisStyle());
    dressAxisTitles(m_yAxes, theme.yAxisStyle());
    applyThemeToLegend(theme);
    // Comes last, so one redraw shows all of the changes.
    redrawChartIncludePlotArea(true);
}

// Copies the values one by one into the legend's own style, creating that style if there is none,
// instead of handing over the theme's object. Without a legend or a legend style in the theme,
// nothing changes.
void LatticeChart::applyThemeToLegend(const LChartTheme& theme)
{
    const auto& from = theme.legendStyle();
    if (!m_legend || !from)
        return;
    // The position is not read from the theme's style: it goes back to 0 on every call, so one set
    // earlier has to be set again after a theme is applied.
    m_legend->setPosition(0);
    auto style = m_legend->style();
    if (!style) {
        style = LChartLegendStyle::init();
        m_legend->setStyle(style);
    }
    style->setFont(from->font());
    style->setFontColor(from->fontColor());
    style->setTitleFont(from->titleFont());
    style->setTitleFontColor(from->titleFontColor());
    style->setMarginWidth(from->marginWidth());
    style->setBorderColor(from->borderColor());
    // The corner radius is set on the legend itself, unlike the values around it, which go to its
    // style.
    m_legend->setCornerRadius(from->cornerRadius());
    style->setSymbolCornerRadius(from->symbolCornerRadius());
    style->setShowSymbols(from->showSymbols());
    style->setAreaColor(from->areaColor());
    style->setSymbolAlignment(from->symbolAlignment());
    style->setOrientation(from->orientation());
    style->setHorizontalPadding(from->horizontalPadding());
    style->setVerticalPadding(from->verticalPadding());
}
