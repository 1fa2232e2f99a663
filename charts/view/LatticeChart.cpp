/*
 * Builds a chart view, passes its load and render events on to the delegate, and cuts its ties
 * when it is destroyed. The initialisers that produce a chart all go through initWithFrame, which
 * makes the view and then runs initialiseChart once; themed and typed variants add a theme and one
 * axis per orientation on top. The notify methods do nothing for the delegate when none is set.
 * The destructor clears the back pointers that axes, canvas, overlay and legend hold to the chart,
 * since they may outlive it.
 */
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
#include <functional>
#include <map>
#include <set>

VX_REGISTER_CLASS(LatticeChart);

namespace {

// Gives null for a number outside 0 to 5, negative ones included, so the caller has to check the
// result before using it.
Ref<LChartAxis> axisOfType(int32_t type)
{
    switch (type) {
    case 0:
        return LChartNumberAxis::init();
    case 1:
        return LChartDateTimeAxis::init();
    case 2:
        return LChartCategoryAxis::init();
    case 3:
        return LChartLogarithmicAxis::init();
    case 4:
        return LChartDiscontinuousNumberAxis::init();
    case 5:
        return LChartDiscontinuousDateTimeAxis::init();
    default:
        return nullptr;
    }
}

} // namespace

Ref<LatticeChart> LatticeChart::initWithFrame(CGRect frame)
{
    auto chart = makeView<LatticeChart>(frame);
    chart->initialiseChart();
    return chart;
}

Ref<LatticeChart> LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(
    CGRect frame, int32_t xType, int32_t yType)
{
    // A null theme leaves in place whatever initialiseChart took from the library's default.
    return initWithFrameWithThemeWithPrimaryXAxisTypeWithPrimaryYAxisType(frame, nullptr, xType, yType);
}

Ref<LatticeChart> LatticeChart::initWithFrameWithTheme(CGRect frame, const Ref<LChartTheme>& theme)
{
    auto chart = initWithFrame(frame);
    // Assigns the member directly instead of calling setTheme, which would restyle the chart at
    // once.
    if (theme)
        chart->m_theme = theme;
    return chart;
}

Ref<LatticeChart> LatticeChart::init()
{
    LatticeChartLog::logger()->handleFatalErrorWithMessageFromSource(
        "Can't init a LatticeChart without a frame. Use 'initWithFrame:', 'initWithFrame:usingTheme:', "
        "initWithFrame:withTheme:withPrimaryXAxisType:withPrimaryYAxisType:', or "
        "'initWithFrame:withPrimaryXAxisType:withPrimaryYAxisType:' instead.",
        nullptr);
    return nullptr;
}

Ref<LatticeChart> LatticeChart::initWithFrameWithThemeWithPrimaryXAxisTypeWithPrimaryYAxisType(
    CGRect frame, const Ref<LChartTheme>& theme, int32_t xType, int32_t yType)
{
    auto chart = initWithFrameWithTheme(frame, theme);
    auto make = [&chart](int32_t type) {
        // Catches only numbers above the range: 6 is reported here, while -1 passes through and
        // comes back from axisOfType as null.
        if (type > 5)
            LatticeChartLog::logger()->handleFatalErrorWithMessageFromSource(
                NSString::stringWithFormat("Axis type not recognised: %d", type), chart.get());
        return axisOfType(type);
    };
    Ref<LChartAxis> x = make(xType);
    Ref<LChartAxis> y = make(yType);
    // Catches what the lambda lets by. With xType 0 and yType -1, x is set and y is null, so the
    // message names the Y axis and -1. When both are null, only X is named.
    if (!x || !y)
        LatticeChartLog::logger()->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("%c-Axis type not recognised: %d", x ? 'Y' : 'X', x ? yType : xType),
            chart.get());
    // The new chart has no axes yet, so these two become the primary ones.
    chart->addXAxis(x);
    chart->addYAxis(y);
    return chart;
}

void LatticeChart::initialiseChart()
{
    setClipsToBounds(true);
    // Makes the first layout pass load the data source without an explicit reloadData.
    m_shouldReloadData = true;
    m_rotatesOnDeviceRotation = true;
    m_autoCalculateAxisRanges = true;
    m_titleLabel = LChartTitle::init();
    m_titleLabel->setTag(1);
    m_titleLabel->setAdjustsFontSizeToFitWidth(false);
    m_titleLabel->setAutoresizingMask(kLChartAllAutoresizing);
    m_titleLabel->setFrame(CGRectZero);
    // Cleared after setFrame so that the title counts as placed by the chart; positionChartTitle
    // leaves a title alone once its frame is marked as set by the user.
    m_titleLabel->setUserSetFrame(false);
    addSubview(m_titleLabel);
    m_titleLabel->setHidden(true);
    m_legend = LChartLegend::initWithChart(this);
    m_legend->setTag(2);
    addSubview(m_legend);
    m_legend->setHidden(true);
    // The library's default theme, before the canvas exists: what it says of the canvas, the
    // plot-area border and the loading indicator takes no effect now.
    if (auto theme = LatticeCharts::theme())
        applyTheme(theme->copy());
    m_canvas = LChartCanvas::initWithFrameUsingChart(bounds(), this);
    m_canvas->setAutoresizingMask(kLChartAllAutoresizing);
    m_canvas->setAutoresizesSubviews(true);
    addSubview(m_canvas);
    // Needs the canvas, title and legend in place, because the canvas gives up room to the other
    // two.
    updateCanvasSize();
    m_loadingIndicator
        = UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhiteLarge);
    m_loadDataInBackground = false;
    // Serial, so background loads run one at a time and in order; m_loadingIsRadial has no lock
    // and relies on this.
    m_loadingDataQueue = dispatch_queue_create("com.latticecontrols.charts.loadingDataQueue", DISPATCH_QUEUE_SERIAL);
    m_loadingQueueSize = 0;
    // Comes after the canvas is made because the pan type is stored in the canvas overlay; 1 is
    // pinch and pan.
    setGesturePanType(1);
}

void LatticeChart::notifyWillStartLoadingData()
{
    if (m_chartDelegate)
        m_chartDelegate->sChartWillStartLoadingData(*this);
}

void LatticeChart::notifyDidFinishLoadingData()
{
    if (m_chartDelegate)
        m_chartDelegate->sChartDidFinishLoadingData(*this);
}

void LatticeChart::notifyRenderStartedWithFullRedraw(bool fullRedraw)
{
    if (m_chartDelegate)
        m_chartDelegate->sChartRenderStartedWithFullRedraw(*this, fullRedraw);
}

void LatticeChart::notifyRenderFinished()
{
    // Runs with or without a delegate: the points and bins of replaced series are held until a
    // frame has been drawn, then released on the loading queue.
    sendReplacedDataToTheLoadingQueue();
    if (m_chartDelegate)
        m_chartDelegate->sChartRenderFinished(*this);
}

LatticeChart::~LatticeChart()
{
    for (const auto& axis : m_xAxes)
        axis->setChart(nullptr);
    for (const auto& axis : m_yAxes)
        axis->setChart(nullptr);
    // The overlay is detached while the canvas is still attached, and either may be absent.
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->detachChart();
    if (m_canvas)
        m_canvas->detachChart();
    if (m_legend)
        m_legend->setChart(nullptr);
    setLoadingIndicator(nullptr);
}

std::string LatticeChart::description() const
{
    return NSString::stringWithFormat("%s at %p", className(), static_cast<const void*>(this));
}

std::string LatticeChart::getInfo()
{
    return NSString::stringWithFormat("Version: %s, Edition: %s", "2.5.3", "Premium");
}
