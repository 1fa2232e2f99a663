// Selection of a marker, its flight path, following it, and the detail popover anchored to it.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTAirport.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"
#include "mapkit/MKMapView.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverBackgroundView.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kPopoverWidth = 320;
constexpr CGFloat kPopoverHeight = 568;

// The rectangle the marker popover points at: 40 x 40 points around the marker's point and, while
// the annotation's callout is open, the callout too, so the popover opens beside it.
CGRect popoverAnchor(const Ref<MKMapView>& map, const Ref<KESTAnnotation>& annotation)
{
    KESTLocation location = annotation->coordinate();
    CGPoint point = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
    CGRect anchor = CGRectMake(point.x - 20, point.y - 20, 40, 40);
    const auto& callout = map->calloutView();
    if (callout && callout->annotationView()
        && KESTMapAnnotation::annotationOf(callout->annotationView()->annotation()) == annotation)
        anchor = CGRectUnion(anchor, callout->convertRectToView(callout->bounds(), map));
    return anchor;
}

// How far (points, positive to the right) the map's content must move so that `popover` beside
// `anchor` on the side `arrow` gives fits in the interface as turned, the anchor staying inside the map: the
// panel stands off the anchor by its arrow's reach and keeps its margins from the interface's edges.
CGFloat shiftForRoom(
    const Ref<MKMapView>& map, const Ref<UIPopoverController>& popover, CGRect anchor, UIPopoverArrowDirection arrow)
{
    auto window = map->window();
    if (!window)
        return 0;
    // Measured across the interface as it stands (the root view, turned with the device), not
    // across the window, which stays upright: turned, the window's x axis is not the map's.
    auto root = window->rootViewController();
    Ref<UIView> interface = root && root->isViewLoaded() ? root->view() : Ref<UIView>(window);
    UIEdgeInsets margins = popover->popoverLayoutMargins();
    CGRect screen = UIEdgeInsetsInsetRect(interface->bounds(), UIEdgeInsetsMake(0, margins.left, 0, margins.right));
    CGRect shown = map->convertRectToView(map->bounds(), interface);
    CGRect target = map->convertRectToView(anchor, interface);
    const CGFloat reach = UIPopoverBackgroundView::arrowHeight();
    if (arrow == UIPopoverArrowDirectionLeft) {
        CGFloat overflow = CGRectGetMaxX(target) + reach + kPopoverWidth - CGRectGetMaxX(screen);
        CGFloat most = CGRectGetMinX(target) - std::max(CGRectGetMinX(shown), CGRectGetMinX(screen));
        return overflow > 0 ? -std::min(overflow, std::max<CGFloat>(most, 0)) : 0;
    }
    CGFloat overflow = CGRectGetMinX(screen) - (CGRectGetMinX(target) - reach - kPopoverWidth);
    CGFloat most = std::min(CGRectGetMaxX(shown), CGRectGetMaxX(screen)) - CGRectGetMaxX(target);
    return overflow > 0 ? std::min(overflow, std::max<CGFloat>(most, 0)) : 0;
}

} // namespace

void KESTMapViewController::selectAnnotationMakeVisible(const Ref<KESTPlane>& plane, bool makeVisible)
{
    selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), makeVisible);
}

void KESTMapViewController::selectAnnotationMakeVisible(const Ref<KESTAnnotation>& annotation, bool makeVisible)
{
    if (auto selected = m_selection.selectedMarker())
        deselectAnnotation(selected);
    m_selection.setSelectedMarker(annotation);
    if (!annotation)
        return;
    auto facade = mapController();
    if (makeVisible) {
        annotation->updateLocationImmediately();
        if (!annotation->addedAsAnnotation())
            facade->addAnnotation(annotation);
        if (auto map = facade->appleMapView()) {
            KESTLocation location = annotation->coordinate();
            CLLocationCoordinate2D coordinate { location.latitude, location.longitude };
            map->setRegionAnimated(MKCoordinateRegionMake(coordinate, MKCoordinateSpanMake(1.0, 1.0)), false);
            map->setCenterCoordinate(coordinate);
            map->setSelectedAnnotations({ KESTMapAnnotation::forAnnotation(annotation) });
        }
    }
    if (KESTSettingsManager::sharedInstance()->showFlightPaths()) {
        if (auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation))
            plane->updateFlightPath();
    }
}

void KESTMapViewController::deselectAnnotation(const Ref<KESTAnnotation>&)
{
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
    if (KESTSettingsManager::sharedInstance()->followPlane()) {
        KESTLocation location = plane->coordinate();
        mapController()->setCenterCoordinateAnimated({ location.latitude, location.longitude }, true);
    }
}

bool KESTMapViewController::closeDetailWithoutItsMarker()
{
    if (!m_mapViewPOC || !m_mapViewPOC->isPopoverVisible() || !m_activePlaneDetailVC || m_selection.selectedMarker())
        return false;
    m_mapViewPOC->dismissPopoverAnimated(true);
    return true;
}

void KESTMapViewController::showDetailScreenForAnnotation(const Ref<KESTAnnotation>& annotation)
{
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
    m_activePlaneDetailVC = detail;
}

void KESTMapViewController::presentPopoverForViewControllerAnchoredToAnnotationAnimated(
    const Ref<UIViewController>& content, const Ref<KESTAnnotation>& annotation, bool animated)
{
    auto map = mapController()->appleMapView();
    if (!map || !annotation)
        return;
    KESTLocation location = annotation->coordinate();
    CGPoint point = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
    UIPopoverArrowDirection arrow = point.x + kPopoverWidth < map->bounds().size.width - 15
        ? UIPopoverArrowDirectionLeft
        : UIPopoverArrowDirectionRight;
    // A popover closed in code is still stored with its old screen (its delegate was not told).
    // New content gets a new popover: the old one is let go as if the user had closed it, which
    // cleans up its detail screen. Only re-presenting the popover's own content moves it.
    if (m_mapViewPOC && content != m_mapViewPOC->contentViewController()) {
        auto old = m_mapViewPOC;
        if (old->isPopoverVisible())
            old->dismissPopoverAnimated(false);
        popoverControllerDidDismissPopover(old);
    }
    if (!m_mapViewPOC) {
        m_mapViewPOC = UIPopoverController::initWithContentViewController(content);
        m_mapViewPOC->setPopoverContentSize(CGSizeMake(kPopoverWidth, kPopoverHeight));
        m_mapViewPOC->setDelegate(this, protectedSelf());
    }
    auto popover = m_mapViewPOC;
    // A marker's popover (a plane's detail, an airport's board) stands between the bars, as the
    // bars' own popovers do, so that it never covers the search field or the toolbar; across
    // the map it keeps its place beside the marker.
    UIEdgeInsets margins = barPopoverMargins();
    margins.left = margins.right = 0;
    popover->setPopoverLayoutMargins(margins);
    CGRect anchor = markerPopoverAnchorMakingRoom(map, popover, annotation, arrow);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor, map, arrow, animated);
}

CGRect KESTMapViewController::markerPopoverAnchorMakingRoom(const Ref<MKMapView>& map,
    const Ref<UIPopoverController>& popover, const Ref<KESTAnnotation>& annotation, UIPopoverArrowDirection arrow)
{
    CGRect anchor = popoverAnchor(map, annotation);
    // Without room for the popover beside the marker and its callout, the map moves aside, so
    // that the plane and its callout stay in sight next to the popover.
    if (CGFloat shift = shiftForRoom(map, popover, anchor, arrow); std::abs(shift) >= 0.5f) {
        CGRect bounds = map->bounds();
        map->setCenterCoordinate(map->convertPointToCoordinateFromView(
            CGPointMake(CGRectGetMidX(bounds) - shift, CGRectGetMidY(bounds)), map));
        anchor = popoverAnchor(map, annotation);
    }
    return anchor;
}

void KESTMapViewController::dismissMapPopover()
{
    if (m_mapViewPOC)
        m_mapViewPOC->dismissPopoverAnimated(true);
}

void KESTMapViewController::popoverControllerDidDismissPopover(const Ref<UIPopoverController>& popover)
{
    if (popover && popover == m_mapViewPOC) {
        m_mapViewPOC = nullptr;
        if (m_activePlaneDetailVC) {
            m_activePlaneDetailVC->cleanup();
            m_activePlaneDetailVC = nullptr;
        }
    } else if (m_barPopover.userDismissed(popover)) {
        updateUI();
        positionMapWarningLabel();
    }
}
