/*
 * Paints the whole route in one pass from the delegate's current answers, keeping no route data of
 * its own. For each hop drawRect lays down the inactive bar, then the active fill, then the
 * airport marker at the hop's end, so later images cover earlier ones. The choices made on the way
 * are recorded in the m_last fields.
 */
#include "app/widgets/KESTRouteProgressInternalView.h"

#include "graphics/UIColor.h"
#include "graphics/UIImage.h"

VX_REGISTER_CLASS(KESTRouteProgressInternalView);

Ref<KESTRouteProgressInternalView> KESTRouteProgressInternalView::initWithFrame(CGRect frame)
{
    auto view = makeView<KESTRouteProgressInternalView>(frame);
    view->setBackgroundColor(UIColor::clearColor());
    view->setContentMode(UIViewContentModeRedraw);
    return view;
}

void KESTRouteProgressInternalView::drawRect(CGRect)
{
    // Cleared before the delegate check, so a drawing without a delegate leaves both lists empty.
    m_lastMarkerStates.clear();
    m_lastFills.clear();
    const auto* source = delegate();
    if (!source)
        return;
    auto owner = m_delegateOwner.lock(); // keeps the delegate alive while drawing
    int32_t airports = static_cast<int32_t>(source->airportData().count());
    int32_t hops = airports - 1;
    bool showProgress = source->showProgress();
    float progress = source->progress();
    int32_t currentHop = source->currentHop();
    CGFloat y0 = source->barTop();
    auto active = UIImage::imageNamed("progressHopActive");
    auto inactive = UIImage::imageNamed("progressHopInactive");
    auto barActive = UIImage::imageNamed("progressBarActive");
    auto barInactive = UIImage::imageNamed("progressBarInactive");
    auto marker = UIImage::imageNamed("progressMarker.png");
    CGFloat markerX = 0;
    if (hops >= 1) {
        // The container makes this view 44 points wider than its pages, so w equals one page: four
        // airports on 300-point pages give a width of 944 and markers at 16, 316, 616 and 916.
        CGFloat w = (bounds().size.width - 44) / hops;
        auto x = [w](int32_t i) { return 16 + i * w; };
        m_lastMarkerStates.assign(static_cast<size_t>(airports), 'I');
        for (int32_t i = 0; i < hops; ++i) {
            bool startActive = showProgress && progress >= 0 && currentHop >= i;
            bool endActive = showProgress && (i < currentHop || (i == currentHop && progress >= 100));
            const auto& start = startActive ? active : inactive;
            const auto& end = endActive ? active : inactive;
            CGFloat sw = start ? start->size().width : 0;
            // Hops already flown are filled whole. With four airports, currentHop 1, progress 50
            // and w = 300, the fills are 300, 150 and 0 and the marker states "AAII".
            CGFloat fill = w * (i < currentHop ? 100 : progress) / 100;
            if (barInactive)
                barInactive->drawInRect(CGRectMake(x(i) + sw, y0 + 2, w, 2));
            CGFloat drawnFill = 0;
            if (showProgress && currentHop >= i) {
                // A negative progress must not give the fill a negative width.
                fill = std::max<CGFloat>(0, fill);
                drawnFill = fill;
                if (barActive)
                    barActive->drawInRect(CGRectMake(x(i) + sw, y0 + 2, fill, 2));
            }
            m_lastFills.push_back(drawnFill);
            if (showProgress && currentHop == i)
                markerX = x(i) + sw + fill - (marker ? marker->size().width : 0) / 2;
            // Each hop draws only its end marker, which is also the next hop's start, so the first
            // airport needs this extra step.
            if (i == 0) {
                if (start)
                    start->drawAtPoint(CGPointMake(x(0), y0));
                m_lastMarkerStates[0] = startActive ? 'A' : 'I';
            }
            if (end)
                end->drawAtPoint(CGPointMake(x(i + 1), y0));
            m_lastMarkerStates[static_cast<size_t>(i + 1)] = endActive ? 'A' : 'I';
        }
    }
    m_lastMarkerX = markerX;
    // Drawn last to lie over the bars, and centred on y0 + 3, the middle of the 2-point bar that
    // starts at y0 + 2.
    if (showProgress && marker)
        marker->drawAtPoint(CGPointMake(markerX, y0 + 3 - marker->size().height / 2));
}
