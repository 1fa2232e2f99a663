// Layout: the layout pass, the title, the canvas size and the legend's place.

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

// Hidden while its text is nil or only white space.
void hideTitleIfBlank(LChartTitle& title)
{
    const std::string& text = title.text();
    // Sets the flag both ways: " \t" or an empty text hides the title, " A " shows it again, even
    // if a caller had hidden it.
    title.setHidden(text.find_first_not_of(" \t\n\r\f\v") == std::string::npos);
}

} // namespace

std::string LatticeChart::title() const
{
    return m_titleLabel->text();
}

void LatticeChart::setTitleLabel(const Ref<LChartTitle>& label)
{
    // Null is refused because the other title methods use the label without testing it.
    if (!label || label == m_titleLabel)
        return;
    if (m_titleLabel)
        m_titleLabel->removeFromSuperview();
    m_titleLabel = label;
    addSubview(label);
}

void LatticeChart::setTitle(const std::string& title)
{
    m_titleLabel->setTitleText(title);
}

void LatticeChart::positionChartTitle()
{
    // A title the user placed is left where it is, neither sized nor moved.
    if (m_titleLabel->userSetFrame())
        return;
    // Must come before the frame is read, since the x positions below depend on the fitted width.
    m_titleLabel->sizeTitleToFit();
    CGRect title = m_titleLabel->frame();
    CGRect canvas = m_canvas->frame();
    double x = title.origin.x;
    // Position 1 starts the title where the Y axes' space ends, 0 centres it, and other values
    // align it right: a canvas at x 10, 300 wide, with an 80 wide title and a border of 2 gives 10
    // + 300 - 80 - 2 = 228.
    if (m_titlePosition == 1) {
        x = canvas.origin.x + spaceRequiredForYAxesNormal() + m_borderThickness;
    } else if (m_titlePosition != 0) {
        x = canvas.origin.x + canvas.size.width - title.size.width - m_borderThickness;
    } else if (m_titleCentresOn == 0) {
        // Centres on the whole chart: a 100 wide title in a 320 wide chart starts at 110. Mode 1
        // centres on the plot area, mode 2 on the canvas, and another value keeps the old x.
        x = (frame().size.width - title.size.width) / 2;
    } else if (m_titleCentresOn == 1) {
        const auto& gl = m_canvas->glView();
        // The GL view's centre is in the canvas' coordinates, so it is converted to the chart's
        // before half the title's width comes off.
        x = m_canvas->convertPointToView(gl->center(), self<UIView>()).x - title.size.width / 2;
    } else if (m_titleCentresOn == 2) {
        x = canvas.origin.x + (canvas.size.width - title.size.width) / 2;
    }
    m_titleLabel->setFrame(CGRectMake(x, title.origin.y, title.size.width, title.size.height));
    // A title still marked as placed by the user would make the next call return at the top, and
    // it would stop following the chart's size.
    m_titleLabel->setUserSetFrame(false);
    bringSubviewToFront(m_titleLabel);
}

void LatticeChart::updateCanvasSize()
{
    // The canvas gets what the legend and the title leave of the chart's bounds. Placing the
    // legend first reads the GL view's height from the previous layout, as the canvas is resized
    // only at the end.
    positionLegend();
    CGRect c = bounds();
    float border = m_borderThickness;
    bool legendShown = m_legend && !m_legend->isHidden();
    float lw2 = 0, lh2 = 0;
    // A legend the user placed reserves no room, so its size stays 0 here. Otherwise the margin
    // counts on both sides: 80 wide with a margin of 5 gives 90.
    if (legendShown && !m_legend->userSetFrame()) {
        float margin = legendMargin();
        lw2 = static_cast<float>(m_legend->frame().size.width) + 2 * margin;
        lh2 = static_cast<float>(m_legend->frame().size.height) + 2 * margin;
    }
    float left = border, top = border, widthCut = 0, heightCut = 0;
    // Placement 1 lies inside the plot area and takes no room; 0 stands outside it and 2 straddles
    // its edge.
    if (legendShown && m_legend->placement() != 1) {
        bool edge = m_legend->placement() == 2;
        switch (m_legend->position()) {
        case 4:
        case 5:
        case 6:
            // On the edge, half the legend shares the room of the Y axes: with 90 for the legend,
            // 30 for the axes and a border of 1, the canvas starts at 16 and loses 15 of its
            // width. Outside, it starts at 91 and loses 90.
            left = border + (edge ? lw2 / 2 - spaceRequiredForYAxesNormal() : lw2);
            widthCut = edge ? lw2 / 2 - spaceRequiredForYAxesNormal() : lw2;
            break;
        case 0:
        case 1:
        case 2:
            // A legend on the right only narrows the canvas; its left edge stays at the border.
            widthCut += edge ? lw2 / 2 - spaceRequiredForYAxesReverse() / 2 : lw2;
            break;
        case 7:
            // On the edge, the legend's half replaces the border inset.
            top = edge ? lh2 / 2 : border + lh2;
            heightCut = edge ? lh2 / 2 : lh2;
            break;
        case 3:
            if (!edge)
                heightCut += lh2;
            else if (lh2 / 2 > spaceRequiredForXAxesNormal())
                heightCut += lh2 / 2 - spaceRequiredForXAxesNormal();
            break;
        default:
            break;
        }
    }
    // A title that may not overlap pushes the canvas down by its height and shortens it by as
    // much, so the bottom edge stays put. An empty or user-placed title takes nothing.
    if (!m_overlapChartTitle && !m_titleLabel->text().empty() && !m_titleLabel->userSetFrame()) {
        double height = m_titleLabel->frame().size.height;
        c.origin.y += height;
        c.size.height -= height;
    }
    CGRect frame = CGRectMake(c.origin.x + left, c.origin.y + top, c.size.width - widthCut, c.size.height - heightCut);
    if (frame.size.width <= 0 || frame.size.height <= 0)
        LatticeChartLog::logger()->handleErrorWithMessageFromSource(
            "The size/layout of the LatticeChart does not have sufficient room for laying out its elements, and may "
            "display incorrectly. Try disabling the chart legend, axis labels, axis titles, etc. or increasing the "
            "size of the chart itself",
            this);
    // Relayout is asked for only on a real change, or each pass would cause another. NaN never
    // equals itself, so this relies on setFrame() refusing frames that are not finite.
    if (!CGRectEqualToRect(frame, m_canvas->frame())) {
        m_canvas->setFrame(frame);
        m_canvas->setNeedsLayout();
    }
}

void LatticeChart::layoutSubviews()
{
    if (LChartIgnoresRequestOffTheMainThread(LChartThreadWarning::ChartLayout, this))
        return;
    if (!m_datasource)
        LatticeChartLog::logger()->handleFatalErrorWithMessageFromSource("A datasource has not been set.", this);
    // Points announced to a series that no axis holds yet are read by a full load, due from
    // here on.
    if (!m_shouldReloadData && !m_isRadial)
        appendAnnouncedData();
    // Tested again rather than in an else, since appendAnnouncedData() may just have asked for a
    // full load.
    if (m_shouldReloadData) {
        // Cleared before a load is queued, so that a reloadData() made while it waits or reads
        // raises the flag anew for the next pass.
        m_shouldReloadData = false;
        if (m_loadingIndicator)
            m_loadingIndicator->setCenter(m_canvas->center());
        // A queued load lays the chart out when it has swapped its series in; a reload due while
        // one is queued joins the queue so that it cannot overtake it.
        if (m_loadDataInBackground || loadingQueueSize() > 0) {
            queueLoad(m_loadDataInBackground);
            return;
        }
        loadOnMainThread();
    }
    // Hiding and sizing come before updateCanvasSize(), which reads the title's height and,
    // through positionLegend(), whether it is hidden.
    hideTitleIfBlank(*m_titleLabel);
    m_titleLabel->sizeTitleToFit();
    if (!m_xAxes.empty())
        hideTitleIfBlank(*m_xAxes.front()->titleLabel());
    if (!m_yAxes.empty())
        hideTitleIfBlank(*m_yAxes.front()->titleLabel());
    // Reloaded before the canvas is sized, because the legend's size decides how much room is cut
    // for it.
    if (m_legend && !m_legend->isHidden() && (m_canvas->redrawGL() || m_canvas->orientationChanged()))
        m_legend->reload();
    // The canvas frame has to be settled before the crosshair and the axes take their frames from
    // the canvas.
    updateCanvasSize();
    layoutCrosshair();
    for (const auto& axes : { &m_xAxes, &m_yAxes }) {
        for (const auto& axis : *axes) {
            axis->setAxisFrame(m_canvas->underlay()->frame());
            axis->configureTitle();
        }
    }
    // A cartesian chart still without axes has nothing to lay out or draw.
    if (m_isRadial || (!m_xAxes.empty() && !m_yAxes.empty()))
        m_canvas->setNeedsLayout();
    UIView::layoutSubviews();
}

CGRect LatticeChart::getGLFrame() const
{
    return m_canvas && m_canvas->glView() ? m_canvas->glView()->frame() : CGRectZero;
}

CGRect LatticeChart::getPlotAreaFrame() const
{
    if (!m_canvas || !m_canvas->glView())
        return CGRectZero;
    const auto& gl = m_canvas->glView();
    // shared_from_this() needs the chart to be held by a shared pointer and gives a const one in
    // this const method, hence the cast for the conversion call.
    auto chart = std::const_pointer_cast<UIView>(std::static_pointer_cast<const UIView>(shared_from_this()));
    return gl->convertRectToView(gl->bounds(), chart);
}

void LatticeChart::setFrame(CGRect frame)
{
    // A frame without a finite place leaves the plot area none, and every layout pass would find
    // it changed and lay out again.
    if (!std::isfinite(frame.origin.x) || !std::isfinite(frame.origin.y) || !std::isfinite(frame.size.width)
        || !std::isfinite(frame.size.height)) {
        LatticeChartLog::logMessageFromSource(
            NSString::stringWithFormat("Ignoring chart frame (%g, %g, %g, %g): its origin and size must be finite",
                static_cast<double>(frame.origin.x), static_cast<double>(frame.origin.y),
                static_cast<double>(frame.size.width), static_cast<double>(frame.size.height)),
            this);
        return;
    }
    CGRect previous = this->frame();
    // Both marks are saved and put back around the resize, so title and legend stay automatic or
    // user-placed as they were, whatever the resize does to their frames.
    bool titleSet = m_titleLabel && m_titleLabel->userSetFrame();
    bool legendSet = m_legend && m_legend->userSetFrame();
    UIView::setFrame(frame);
    if (m_titleLabel)
        m_titleLabel->setUserSetFrame(titleSet);
    if (m_legend)
        m_legend->setUserSetFrame(legendSet);
    // The gradient view is sized here only when the chart had no area before, say on going from 0
    // by 0 to 320 by 200.
    if ((previous.size.width <= 0 || previous.size.height <= 0) && m_gradientView)
        m_gradientView->setFrame(bounds());
}

float LatticeChart::legendMargin() const
{
    // The margin is 0 without a legend or a style, so callers can add it untested.
    const auto& style = m_legend ? m_legend->style() : nullptr;
    return style ? style->marginWidth().floatValue() : 0;
}

void LatticeChart::setLegend(const Ref<LChartLegend>& legend)
{
    // Unlike the title label, the legend may be null: that removes the old one and leaves the
    // chart without.
    if (legend == m_legend)
        return;
    if (m_legend)
        m_legend->removeFromSuperview();
    m_legend = legend;
    if (m_legend)
        addSubview(m_legend);
}

void LatticeChart::positionLegend()
{
    if (!m_legend || m_legend->userSetFrame())
        return;
    CGRect c = bounds();
    CGRect legend = m_legend->frame();
    auto lw = static_cast<float>(legend.size.width);
    auto lh = static_cast<float>(legend.size.height);
    float border = m_borderThickness;
    float margin = legendMargin();
    int32_t placement = m_legend->placement();
    // Positions run clockwise from the top right: 0 to 2 down the right side, 3 bottom centre, 4
    // to 6 up the left side, 7 top centre.
    int32_t position = m_legend->position();
    float xN = spaceRequiredForXAxesNormal();
    float xR = spaceRequiredForXAxesReverse();
    float yN = spaceRequiredForYAxesNormal();
    float yR = spaceRequiredForYAxesReverse();
    const auto& gl = m_canvas->glView();
    auto glHeight = static_cast<float>(gl->bounds().size.height);
    bool titleUserSet = m_titleLabel->userSetFrame();
    float titleBottom = !titleUserSet && !m_titleLabel->isHidden()
        ? static_cast<float>(m_titleLabel->frame().origin.y + m_titleLabel->frame().size.height)
        : 0;
    // The title's bottom shifts the legend only when the title has a band of its own; if it may
    // overlap, is empty or was placed by the user, `t` is 0.
    bool roomForTitle = !m_overlapChartTitle && !m_titleLabel->text().empty() && !titleUserSet;
    float t = roomForTitle ? titleBottom : 0;
    // A factor that adds the axes' space only for a legend inside the plot area: on the left, with
    // a margin of 5, a border of 1 and 30 for the Y axes, x is 36 inside and 6 otherwise.
    float inside = placement == 1 ? 1 : 0;

    double x = legend.origin.x;
    switch (position) {
    case 0:
    case 1:
    case 2:
        x = c.size.width - lw - margin - border - inside * yR;
        break;
    case 4:
    case 5:
    case 6:
        x = c.origin.x + margin + border + inside * yN;
        break;
    case 3:
    case 7:
        // Outside, the legend centres on the whole chart; inside or on the edge it centres on the
        // plot area, whose x is the canvas' plus the GL view's within it.
        if (placement == 0) {
            x = c.size.width / 2 - lw / 2;
        } else {
            CGRect canvas = m_canvas->frame();
            x = canvas.origin.x + gl->frame().origin.x + gl->frame().size.width / 2 - lw / 2;
        }
        break;
    default:
        // An unknown position keeps the legend's x.
        break;
    }

    double y = 0;
    switch (position) {
    case 0:
    case 6:
        y = (roomForTitle ? titleBottom : c.origin.y + border) + margin + inside * xR;
        break;
    case 1:
        y = t + glHeight / 2 - lh / 2 + xR;
        break;
    case 5:
        y = t + glHeight / 2 - lh / 2 + inside * xR;
        break;
    case 2:
        y = glHeight + t - lh - margin + xR;
        break;
    case 4:
        y = glHeight + t - lh - margin + inside * xR;
        break;
    case 3:
        // With a plot height of 200, `t` 24, a legend 40 high, a margin of 5, 30 for the normal X
        // axes and none for the reverse: y is 259 outside, below the axis labels, 179 inside, and
        // 204 on the edge, half above and half below 224.
        if (placement == 0)
            y = glHeight + t + xN + xR + margin;
        else if (placement == 1)
            y = glHeight + t - lh - margin + xR;
        else
            y = glHeight + t - lh / 2 + xR;
        break;
    case 7:
        if (titleUserSet || m_titleLabel->text().empty()) {
            y = border + margin;
        } else if (!m_overlapChartTitle) {
            y = titleBottom + inside * xR;
        } else if (placement != 0) {
            y = titleBottom + border + margin + xR;
        } else {
            y = border + margin;
            // The overlapping title moves below the legend, without counting as placed by the
            // user, so the next title layout takes it back to the top edge.
            if (!m_legend->isHidden()) {
                CGRect title = m_titleLabel->frame();
                // With a border of 1, a margin of 5 and a legend 40 high, the legend stands at 6
                // and the title at 51.
                m_titleLabel->setFrame(
                    CGRectMake(title.origin.x, border + margin + lh + margin, title.size.width, title.size.height));
                m_titleLabel->setUserSetFrame(titleUserSet);
            }
        }
        break;
    default:
        // An unknown position is logged and puts the legend at the top, with the x it had.
        LatticeChartLog::logMessageFromSource(
            NSString::stringWithFormat("Invalid legend position: %d", position), m_legend.get());
        y = 0;
        break;
    }
    m_legend->setFrame(CGRectMake(x, y, lw, lh));
    // Keeps the legend automatic; marked as placed by the user, it would be skipped by the next
    // pass and get no room from updateCanvasSize().
    m_legend->setUserSetFrame(false);
}

void LatticeChart::layoutCrosshair()
{
    if (m_crosshair && m_canvas)
        m_crosshair->setFrame(m_canvas->bounds());
}
