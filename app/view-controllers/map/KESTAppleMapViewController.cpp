/*
 * Connects a MapKit map to the map screen's own operations. loadView builds the map and makes this
 * object its delegate; viewDidLoad registers the map with the map controller, adds the tap
 * recogniser and subscribes to the flight-path and volcano notifications. From then on
 * notifications and delegate calls drive the screen. The marker callbacks turn MapKit's annotation
 * into the application's own through KESTMapAnnotation before they act on it. Overlay changes go
 * through a short-lived KESTMapOverlays built around the map view.
 */
#include "app/view-controllers/map/KESTAppleMapViewController.h"

#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTAirport.h"
#include "app/core/KESTChartManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTVolcano.h"
#include "app/core/KESTVolcanoManager.h"
#include "app/overlays/KESTFlightPathOverlay.h"
#include "app/view-controllers/map-markers/KESTAirportAnnotationView.h"
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"
#include "app/view-controllers/map-markers/KESTSantaAnnotationView.h"
#include "app/view-controllers/map-markers/KESTVolcanoAnnotationView.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapOverlays.h"
#include "foundation/NSError.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "graphics/UIImage.h"
#include "mapkit/MKMapView.h"
#include "mapkit/MKUserLocation.h"
#include "uikit/UIButton.h"
#include "uikit/UITapGestureRecognizer.h"

VX_REGISTER_CLASS(KESTAppleMapViewController);

namespace {

constexpr int32_t kSantaDataType = 99;

template <typename View>
Ref<MKAnnotationView> dequeueOrMake(
    const Ref<MKMapView>& map, const Ref<MKAnnotation>& annotation, const std::string& identifier)
{
    // The cast yields null both when the queue has no view to offer and when it offers one of
    // another class; either way a new view is made.
    auto view = std::dynamic_pointer_cast<View>(map->dequeueReusableAnnotationViewWithIdentifier(identifier));
    if (!view)
        view = View::initWithAnnotation(annotation, identifier);
    // The marker views' own setter redraws for the new annotation.
    if constexpr (requires { view->setAnnotation(annotation); })
        view->setAnnotation(annotation);
    return view;
}

} // namespace

void KESTAppleMapViewController::loadView()
{
    auto container = UIView::initWithFrame(CGRectZero);
    // 18 is flexible width plus flexible height (2 + 16), so the container and the map, both made
    // with a zero frame, grow with their superviews.
    container->setAutoresizingMask(UIViewAutoresizing(18));
    m_mapView = MKMapView::initWithFrame(CGRectZero);
    m_mapView->setAutoresizingMask(UIViewAutoresizing(18));
    m_mapView->setDelegate(std::static_pointer_cast<MKMapViewDelegate>(self<KESTAppleMapViewController>()));
    m_mapView->setRotateEnabled(true);
    container->addSubview(m_mapView);
    // Added after the map, so that the banner lies above it.
    if (mapLabelView())
        container->addSubview(mapLabelView());
    setView(container);
}

void KESTAppleMapViewController::viewDidLoad()
{
    auto self = this->self<KESTAppleMapViewController>();
    // The map controller receives the map before the base class's viewDidLoad runs at the end of
    // this method.
    mapController()->setControllerWithMapView(self, m_mapView);

    Weak<KESTAppleMapViewController> weak = self;
    m_tapGestureRecognizer = UITapGestureRecognizer::init();
    m_tapGestureRecognizer->addTargetAction(
        self, "tapGestureHandler:", [weak](const Ref<UIGestureRecognizer>& recognizer) {
            if (auto screen = weak.lock())
                screen->tapGestureHandler(recognizer);
        });
    // Touches still reach the map, so its own handling of markers and gestures goes on beside the
    // recogniser.
    m_tapGestureRecognizer->setCancelsTouchesInView(false);
    m_mapView->addGestureRecognizer(m_tapGestureRecognizer);

    auto center = NSNotificationCenter::defaultCenter();
    // The main queue brings the handler to the main thread whichever thread posts. The
    // notification centre keeps the block, so the block holds the screen weakly and does not keep
    // it alive.
    m_flightPathUpdateNotifier = center->addObserverForName(std::string(KESTFlightPathUpdatedNotification), nullptr,
        NSOperationQueue::mainQueue(), [weak](const Ref<NSNotification>&) {
            if (auto screen = weak.lock())
                screen->flightPathUpdated();
        });
    m_volcanoUpdateNotifier = center->addObserverForName(std::string(KESTVolcanoOverlayChangeNotification), nullptr,
        NSOperationQueue::mainQueue(), [weak](const Ref<NSNotification>&) {
            if (auto screen = weak.lock())
                screen->volcanoOverlayChanged();
        });

    KESTMapViewController::viewDidLoad();
}

void KESTAppleMapViewController::updateUI()
{
    KESTMapViewController::updateUI();
    // The charts the user has on now, at once, whether or not the service answers the request
    // for the list below; its answer draws them again from the new list.
    chartsUpdated();
    Weak<KESTAppleMapViewController> weak = self<KESTAppleMapViewController>();
    KESTChartManager::sharedInstance()->getChartsWithSuccess(
        [weak] {
            if (auto screen = weak.lock())
                screen->chartsUpdated();
        },
        // The manager logs its failures, once per outage, and fetches again by itself.
        nullptr);
}

void KESTAppleMapViewController::chartsUpdated()
{
    // The call that puts the chart overlays on the map also returns whether to warn, so the banner
    // matches what was just drawn.
    banner().showChartsWarning(KESTMapOverlays(m_mapView).showActiveCharts());
}

void KESTAppleMapViewController::cleanup()
{
    KESTMapViewController::cleanup();
    // Both are null if the view was never loaded.
    if (m_tapGestureRecognizer && m_mapView)
        m_mapView->removeGestureRecognizer(m_tapGestureRecognizer);
}

void KESTAppleMapViewController::tapGestureHandler(const Ref<UIGestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    CGPoint point = recognizer->locationInView(nullptr);
    auto hit = view()->hitTest(point, nullptr);
    // Bars are toggled only by a tap whose hit view is MapKit's container of markers, which leaves
    // out taps on a marker, a callout or the banner. While a marker is selected the tap leaves the
    // bars alone. If the class cannot be found by name, no tap toggles them.
    Class containerClass = NSClassFromString("MKAnnotationContainerView");
    if (hit && containerClass && hit->isKindOfClass(containerClass) && !selectedMarker())
        toggleToolbarVisibility();
}

void KESTAppleMapViewController::flightPathUpdated()
{
    // The overlay now shown goes in and its replacement is stored, so that the next update knows
    // which one to take off.
    setActiveFlightPath(KESTMapOverlays(m_mapView).replaceFlightPath(activeFlightPath()));
}

void KESTAppleMapViewController::volcanoOverlayChanged()
{
    KESTMapOverlays(m_mapView).showAshAreas();
}

Ref<MKAnnotationView> KESTAppleMapViewController::mapViewViewForAnnotation(
    const Ref<MKMapView>& map, const Ref<MKAnnotation>& annotation)
{
    // Returning null lets MapKit fall back to its standard view for an annotation that has none of
    // the application's behind it.
    auto own = KESTMapAnnotation::annotationOf(annotation);
    if (!own)
        return nullptr;
    Ref<MKAnnotationView> view;
    if (auto plane = std::dynamic_pointer_cast<KESTPlane>(own)) {
        // Each view class has its own reuse identifier, which keeps a plane's view from being
        // handed out for a seasonal marker and the other way round.
        if (plane->dataType() == kSantaDataType)
            view = dequeueOrMake<KESTSantaAnnotationView>(map, annotation, "KESTSantaAnnotationViewID");
        else
            view = dequeueOrMake<KESTPlaneAnnotationView>(map, annotation, "KESTPlaneAnnotationViewID");
    } else if (std::dynamic_pointer_cast<KESTAirport>(own)) {
        view = dequeueOrMake<KESTAirportAnnotationView>(map, annotation, "KESTAirportAnnotationViewID");
    } else if (std::dynamic_pointer_cast<KESTVolcano>(own)) {
        view = dequeueOrMake<KESTVolcanoAnnotationView>(map, annotation, "KESTVolcanoAnnotationViewID");
    } else {
        return nullptr;
    }
    // From here on new and reused views are treated alike, so a reused one carries no callout
    // settings over from its former annotation.
    view->setAnnotation(annotation);
    view->setCanShowCallout(true);
    view->setCalloutOffset(CGPointMake(0, 5));
    auto chevron = UIButton::buttonWithType(UIButtonTypeDetailDisclosure);
    chevron->setImageForState(UIImage::imageNamed("calloutChevron"), UIControlStateNormal);
    // Only the width is narrowed, to 8 points; the origin and height stay as the button came with
    // them.
    CGRect frame = chevron->frame();
    frame.size.width = 8;
    chevron->setFrame(frame);
    view->setRightCalloutAccessoryView(chevron);
    return view;
}

Ref<MKOverlayRenderer> KESTAppleMapViewController::mapViewRendererForOverlay(
    const Ref<MKMapView>&, const Ref<MKOverlay>& overlay)
{
    return KESTMapOverlays::rendererFor(overlay);
}

void KESTAppleMapViewController::mapViewDidSelectAnnotationView(
    const Ref<MKMapView>&, const Ref<MKAnnotationView>& view)
{
    if (auto own = view ? KESTMapAnnotation::annotationOf(view->annotation()) : nullptr)
        selectAnnotationMakeVisible(own, false);
}

void KESTAppleMapViewController::mapViewDidDeselectAnnotationView(
    const Ref<MKMapView>&, const Ref<MKAnnotationView>& view)
{
    // Unlike selection, which is dropped when no application annotation is found, deselection is
    // passed on even with null.
    deselectAnnotation(view ? KESTMapAnnotation::annotationOf(view->annotation()) : nullptr);
}

void KESTAppleMapViewController::mapViewAnnotationViewCalloutAccessoryControlTapped(
    const Ref<MKMapView>&, const Ref<MKAnnotationView>& view, const Ref<UIControl>&)
{
    if (auto own = view ? KESTMapAnnotation::annotationOf(view->annotation()) : nullptr)
        showDetailScreenForAnnotation(own);
}

void KESTAppleMapViewController::mapViewDidUpdateUserLocation(
    const Ref<MKMapView>& map, const Ref<MKUserLocation>& location)
{
    auto facade = mapController();
    // The zoom happens once per request: the flag is cleared after the first usable location, so
    // later updates do not pull the map back. A null location leaves the flag set for the next
    // update.
    if (!facade->shouldZoomToUserLocationWhenLocated() || !location)
        return;
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(map, location->coordinate(), 6, true);
    facade->setShouldZoomToUserLocationWhenLocated(false);
}

void KESTAppleMapViewController::mapViewDidChangeUserTrackingModeAnimated(
    const Ref<MKMapView>& map, MKUserTrackingMode mode, bool)
{
    // Following with heading is turned off as soon as it is entered. If the change to none is
    // reported here in turn, it fails this test, so the calls do not repeat.
    if (mode == MKUserTrackingModeFollowWithHeading && map)
        map->setUserTrackingMode(MKUserTrackingModeNone);
}
