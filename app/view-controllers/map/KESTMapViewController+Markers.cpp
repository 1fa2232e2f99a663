// The marker budget worked out over a snapshot and applied to the shown map, the banner's count and
// the news of the zoom threshold.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"
#include "foundation/Dispatch.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSTimer.h"

#include <algorithm>
#include <cmath>

void KESTMapViewController::updateAnnotationVisibility()
{
    auto facade = mapController();
    auto settings = KESTSettingsManager::sharedInstance();
    auto input = m_markerBudget.input();
    input.visible = facade->visibleMapRectWithPadding(0);
    input.zoom = static_cast<float>(facade->zoomLevel());
    input.candidates = KESTMapViewControllerInternal::backingAnnotationsInRect(input.visible);
    input.shown = facade->customAnnotations();
    input.showAirports = settings->showAirports();
    input.selected = m_selection.selectedMarker();

    Weak<KESTMapViewController> weak = protectedSelf();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0), [weak, input = std::move(input)] {
        auto result = std::make_shared<KESTMapMarkerBudget::Result>(KESTMapMarkerBudget::computeMarkerBudget(input));
        dispatch_async(dispatch_get_main_queue(), [weak, result] {
            if (auto screen = weak.lock())
                screen->applyBudget(*result);
        });
    });
}

void KESTMapViewController::applyBudget(const KESTMapMarkerBudget::Result& result)
{
    auto facade = mapController();
    uint32_t planesInView = showLivePlaneCount();
    facade->removeAnnotations(result.toRemove);
    facade->addAnnotations(result.toAdd);
    updateAnnotationZoomTriggerWithPlaneCount(planesInView);
}

uint32_t KESTMapViewController::showLivePlaneCount()
{
    MKMapRect visible = mapController()->visibleMapRectWithPadding(0);
    int64_t planesInView = 0;
    for (const auto& annotation : KESTMapViewControllerInternal::backingAnnotationsInRect(visible)) {
        if (KESTMapViewControllerInternal::isPlane(annotation))
            ++planesInView;
    }
    // The changes held for the next update the map takes count already: the planes they add are
    // in the live set though not yet indexed, those they remove indexed though gone (or moved out
    // of the filter).
    planesInView += m_liveData.heldBalanceInRect(visible);
    auto count = static_cast<uint32_t>(std::max<int64_t>(planesInView, 0));
    auto withoutAnswer = KESTLiveDataManager::sharedInstance()->secondsWithoutAnswer();
    m_banner.showCount(count, m_liveData.planeCount(), withoutAnswer);
    keepStaleCountCurrent(withoutAnswer);
    return count;
}

void KESTMapViewController::keepStaleCountCurrent(std::optional<double> withoutAnswer)
{
    // Through an outage no live update comes and polls may be far apart: the banner is redrawn
    // as each minute without an answer passes, so its "not updated for N min" stays true. The
    // timer goes when the feed answers again and with the screen (cleanup).
    if (!withoutAnswer) {
        if (m_staleCountTimer)
            m_staleCountTimer->invalidate();
        m_staleCountTimer = nullptr;
        return;
    }
    if (m_staleCountTimer && m_staleCountTimer->isValid())
        return;
    constexpr double kMinute = 60;
    // Just past the minute, so the minutes counted have all passed when it is drawn.
    double untilNextMinute = kMinute - std::fmod(*withoutAnswer, kMinute) + 0.01;
    m_staleCountTimer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(
        untilNextMinute, false, [weak = Weak<KESTMapViewController>(protectedSelf())](const Ref<NSTimer>&) {
            if (auto screen = weak.lock()) {
                screen->m_staleCountTimer = nullptr;
                screen->showLivePlaneCount();
            }
        });
}

void KESTMapViewController::updateAnnotationZoomTriggerWithPlaneCount(uint32_t count)
{
    if (!m_markerBudget.updateZoomThreshold(count, static_cast<float>(mapController()->zoomLevel())))
        return;
    Value info = Value::dictionary({ { Value("withinThreshold"), Value(m_markerBudget.withinZoomThreshold()) } });
    NSNotificationCenter::defaultCenter()->postNotificationName(KESTMapThresholdTriggerNotification, nullptr, info);
}
