// Selection of a marker, its flight path, following it, and the detail popover anchored to it.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTAirport.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/intro/KESTIntroViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "mapkit/MKMapView.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWindow.h"

// Keeps one selected marker in m_selection and drives what depends on it. Selecting a marker first
// deselects the previous one, can add the new one to the map and centre it, and refreshes a
// plane's flight path when the setting allows; selectedPlaneStep later refreshes the texts and
// path and follows the plane. Detail screens for airports and planes share one presenter,
// m_markerPopover, whose dismissal comes back through popoverControllerDidDismissPopover. The
// KESTPlane overload only casts and hands on to the KESTAnnotation one.
void KESTMapViewController::selectAnnotationMakeVisible(const Ref<KESTPlane>& plane, bool makeVisible)
{
    selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), makeVisible);
}

void KESTMapViewController::selectAnnotationMakeVisible(const Ref<KESTAnnotation>& annotation, bool makeVisible)
{
    // `auto` takes its own reference, so the old marker outlives the change of selection.
    // Selecting the same marker again also passes through here.
    if (auto selected = m_selection.selectedMarker())
        deselectAnnotation(selected);
    m_selection.setSelectedMarker(annotation);
    // A null annotation is a valid way to clear the selection: the old marker is already
    // deselected and null stored, and nothing below applies.
    if (!annotation)
        return;
    auto facade = mapController();
    if (makeVisible) {
        // Has to come before coordinate() is read below, or the map would be centred on the
        // position from before the update.
        annotation->updateLocationImmediately();
        if (!annotation->addedAsAnnotation())
            facade->addAnnotation(annotation);
        if (auto map = facade->appleMapView()) {
            KESTLocation location = annotation->coordinate();
            CLLocationCoordinate2D coordinate { location.latitude, location.longitude };
            // The span is one degree each way: a marker at 50, 10 asks for latitudes 49.5 to 50.5
            // and longitudes 9.5 to 10.5. Without animation the region applies at once.
            map->setRegionAnimated(MKCoordinateRegionMake(coordinate, MKCoordinateSpanMake(1.0, 1.0)), false);
            map->setCenterCoordinate(coordinate);
            // MapKit selects only annotations the map already holds, which is why the marker is
            // added above first.
            map->setSelectedAnnotations({ KESTMapAnnotation::forAnnotation(annotation) });
        }
    }
    if (KESTSettingsManager::sharedInstance()->showFlightPaths()) {
        // The cast fails for an airport, which therefore gets no flight path.
        if (auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation))
            plane->updateFlightPath();
    }
}

void KESTMapViewController::deselectAnnotation(const Ref<KESTAnnotation>&)
{
    // The argument is ignored: whichever marker the caller names, the current selection is the one
    // dropped.
    m_selection.deselect(mapController()->appleMapView());
}

void KESTMapViewController::destroyActiveFlightPath()
{
    m_selection.destroyActiveFlightPath(mapController()->appleMapView());
}

void KESTMapViewController::selectedPlaneStep()
{
    auto plane = m_selection.selectedPlane();
    if (!plane)
        return;
    plane->updateTitleAndSubtitle();
    plane->updateFlightPath();
    // Setting the texts again makes an open callout show them.
    KESTMapAnnotation::forAnnotation(plane)->textsDidChange();
    // While following is on, each step centres the map on the plane again, so a drag by the user
    // lasts only until the next step.
    if (KESTSettingsManager::sharedInstance()->followPlane()) {
        KESTLocation location = plane->coordinate();
        mapController()->setCenterCoordinateAnimated({ location.latitude, location.longitude }, true);
    }
}

void KESTMapViewController::showDetailScreenForAnnotation(const Ref<KESTAnnotation>& annotation)
{
    // The annotation's dynamic type picks the screen: airport first, then plane. Any other kind,
    // or null, opens nothing.
    if (auto airport = std::dynamic_pointer_cast<KESTAirport>(annotation)) {
        auto board = KESTAirportViewController::initWithAirport(airport);
        board->setDelegate(std::static_pointer_cast<KESTSearchDelegate>(protectedSelf()));
        presentPopoverForViewControllerAnchoredToAnnotationAnimated(
            UINavigationController::initWithRootViewController(board), annotation, true);
        return;
    }
    auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation);
    if (!plane)
        return;
    auto detail = KESTDetailViewController::initWithPlane(plane);
    detail->setManagedObjectContext(m_managedObjectContext);
    detail->setMapSnapshot(mapController()->mapSnapshot());
    auto navigation = UINavigationController::initWithRootViewController(detail);
    presentPopoverForViewControllerAnchoredToAnnotationAnimated(navigation, annotation, true);
    // Only the plane branch records its detail screen; the airport branch has returned by now.
    m_markerPopover.setDetail(detail);
}

void KESTMapViewController::presentPopoverForViewControllerAnchoredToAnnotationAnimated(
    const Ref<UIViewController>& content, const Ref<KESTAnnotation>& annotation, bool animated)
{
    m_markerPopover.present(
        content, annotation, mapController()->appleMapView(), barPopoverMargins(), this, protectedSelf(), animated);
}

void KESTMapViewController::standMarkerPopoverBesideItsMarker()
{
    m_markerPopover.standBesideMarker(
        m_selection.selectedMarker(), mapController()->appleMapView(), barPopoverMargins(), this, protectedSelf());
}

void KESTMapViewController::dismissMapPopover()
{
    m_markerPopover.dismiss();
}

void KESTMapViewController::bringMapToFront(std::function<void()> then)
{
    // In UIKit, asking for view() would load it, so this check comes first. On this early return
    // `then` is not called.
    if (!isViewLoaded())
        return;
    // The tour lies over the map inside the root screen, where no presentation is.
    if (auto intro = m_intro.lock())
        intro->endIntro();
    UIViewController::dismissEverythingOverRootOfWindowAnimated(view()->window(), true, std::move(then));
    // Stands outside `then`, so pushed screens are popped even when the caller gives no callback.
    if (auto navigation = navigationController())
        navigation->popToRootViewControllerAnimated(true);
}

void KESTMapViewController::popoverControllerDidDismissPopover(const Ref<UIPopoverController>& popover)
{
    // The marker popover is asked first. Only a popover it does not claim is offered to the bar
    // popover, and only when that one claims it are the bars refreshed and the banner placed
    // again.
    if (m_markerPopover.dismissed(popover))
        return;
    if (m_barPopover.userDismissed(popover)) {
        updateUI();
        positionMapWarningLabel();
    }
}
