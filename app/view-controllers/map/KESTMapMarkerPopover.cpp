#include "app/view-controllers/map/KESTMapMarkerPopover.h"

#include "app/core/KESTAirport.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "mapkit/MKMapView.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverBackgroundView.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// The rectangle the marker popover points at: 40 x 40 points around the marker's point and, while
// the annotation's callout is open, the callout too, so the popover opens beside it.
CGRect markerPopoverAnchor(const Ref<MKMapView>& map, const Ref<KESTAnnotation>& annotation)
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
CGFloat markerPopoverShiftForRoom(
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
        CGFloat overflow = CGRectGetMaxX(target) + reach + KESTMapMarkerPopover::kWidth - CGRectGetMaxX(screen);
        CGFloat most = CGRectGetMinX(target) - std::max(CGRectGetMinX(shown), CGRectGetMinX(screen));
        return overflow > 0 ? -std::min(overflow, std::max<CGFloat>(most, 0)) : 0;
    }
    CGFloat overflow = CGRectGetMinX(screen) - (CGRectGetMinX(target) - reach - KESTMapMarkerPopover::kWidth);
    CGFloat most = std::min(CGRectGetMaxX(shown), CGRectGetMaxX(screen)) - CGRectGetMaxX(target);
    return overflow > 0 ? std::min(overflow, std::max<CGFloat>(most, 0)) : 0;
}

// Moves the map by as little as brings `annotation`'s marker back into the part of `map` between
// the bars (`margins`, in the interface as it stands turned), when a turn has taken it out of
// sight: the marker popover then points at it again.
void bringMarkerIntoSight(const Ref<MKMapView>& map, const Ref<KESTAnnotation>& annotation, UIEdgeInsets margins)
{
    auto window = map->window();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root || !root->isViewLoaded())
        return;
    auto interface = root->view();
    CGRect between = UIEdgeInsetsInsetRect(interface->bounds(), margins);
    CGRect sight = CGRectIntersection(map->bounds(), map->convertRectFromView(between, interface));
    if (CGRectIsNull(sight) || CGRectIsEmpty(sight))
        return;
    KESTLocation location = annotation->coordinate();
    CGPoint point = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
    CGRect marker = CGRectMake(point.x - 20, point.y - 20, 40, 40);
    // How far a span [low, high] must move to lie within [from, to]; nothing when it cannot.
    auto shiftInto = [](CGFloat low, CGFloat high, CGFloat from, CGFloat to) -> CGFloat {
        if (high - low > to - from)
            return 0;
        if (low < from)
            return from - low;
        if (high > to)
            return to - high;
        return 0;
    };
    CGFloat dx = shiftInto(CGRectGetMinX(marker), CGRectGetMaxX(marker), CGRectGetMinX(sight), CGRectGetMaxX(sight));
    CGFloat dy = shiftInto(CGRectGetMinY(marker), CGRectGetMaxY(marker), CGRectGetMinY(sight), CGRectGetMaxY(sight));
    if (std::abs(dx) < 0.5f && std::abs(dy) < 0.5f)
        return;
    CGRect bounds = map->bounds();
    map->setCenterCoordinate(map->convertPointToCoordinateFromView(
        CGPointMake(CGRectGetMidX(bounds) - dx, CGRectGetMidY(bounds) - dy), map));
}

} // namespace

void KESTMapMarkerPopover::present(const Ref<UIViewController>& content, const Ref<KESTAnnotation>& annotation,
    const Ref<MKMapView>& map, UIEdgeInsets margins, UIPopoverControllerDelegate* delegate, const Ref<NSObject>& owner,
    bool animated)
{
    if (!map || !annotation)
        return;
    KESTLocation location = annotation->coordinate();
    CGPoint point = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
    UIPopoverArrowDirection arrow
        = point.x + kWidth < map->bounds().size.width - 15 ? UIPopoverArrowDirectionLeft : UIPopoverArrowDirectionRight;
    // A popover closed in code is still stored with its old screen (its delegate was not told).
    // New content gets a new popover: the old one is let go as if the user had closed it, which
    // cleans up its detail screen. Only re-presenting the popover's own content moves it.
    if (m_popover && content != m_popover->contentViewController()) {
        auto old = m_popover;
        if (old->isPopoverVisible())
            old->dismissPopoverAnimated(false);
        dismissed(old);
    }
    if (!m_popover) {
        m_popover = UIPopoverController::initWithContentViewController(content);
        m_popover->setPopoverContentSize(CGSizeMake(kWidth, kHeight));
        m_popover->setDelegate(delegate, owner);
    }
    auto popover = m_popover;
    // A marker's popover (a plane's detail, an airport's board) stands between the bars, as the
    // bars' own popovers do, so that it never covers the search field or the toolbar; across
    // the map it keeps its place beside the marker.
    margins.left = margins.right = 0;
    popover->setPopoverLayoutMargins(margins);
    CGRect anchor = anchorMakingRoom(map, annotation, arrow);
    popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(anchor, map, arrow, animated);
}

CGRect KESTMapMarkerPopover::anchorMakingRoom(
    const Ref<MKMapView>& map, const Ref<KESTAnnotation>& annotation, UIPopoverArrowDirection arrow) const
{
    CGRect anchor = markerPopoverAnchor(map, annotation);
    // Without room for the popover beside the marker and its callout, the map moves aside, so
    // that the plane and its callout stay in sight next to the popover.
    if (CGFloat shift = markerPopoverShiftForRoom(map, m_popover, anchor, arrow); std::abs(shift) >= 0.5f) {
        CGRect bounds = map->bounds();
        map->setCenterCoordinate(map->convertPointToCoordinateFromView(
            CGPointMake(CGRectGetMidX(bounds) - shift, CGRectGetMidY(bounds)), map));
        anchor = markerPopoverAnchor(map, annotation);
    }
    return anchor;
}

bool KESTMapMarkerPopover::closeDetailWithoutMarker(const Ref<KESTAnnotation>& selected)
{
    if (!showsPlaneDetail() || selected)
        return false;
    m_popover->dismissPopoverAnimated(true);
    return true;
}

void KESTMapMarkerPopover::dismiss()
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
}

bool KESTMapMarkerPopover::dismissed(const Ref<UIPopoverController>& popover)
{
    if (!holds(popover))
        return false;
    m_popover = nullptr;
    if (m_detail) {
        m_detail->cleanup();
        m_detail = nullptr;
    }
    return true;
}

void KESTMapMarkerPopover::willReposition(const Ref<UIPopoverController>& popover, const Ref<KESTAnnotation>& selected,
    const Ref<MKMapView>& map, CGRect& rect, Ref<UIView>& view)
{
    if (!holds(popover) || closeDetailWithoutMarker(selected) || !selected || !map)
        return;
    rect = anchorMakingRoom(map, selected, popover->popoverArrowDirection());
    view = map;
}

void KESTMapMarkerPopover::standBesideMarker(const Ref<KESTAnnotation>& selected, const Ref<MKMapView>& map,
    UIEdgeInsets margins, UIPopoverControllerDelegate* delegate, const Ref<NSObject>& owner)
{
    auto popover = m_popover;
    if (!popover || !popover->isPopoverVisible() || !map)
        return;
    // An airport's board stands at its airport, which nothing else moves it to; a plane's detail
    // at the selected plane.
    Ref<KESTAnnotation> annotation = selected;
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
    if (navigation && !navigation->viewControllers().empty()) {
        if (auto board = std::dynamic_pointer_cast<KESTAirportViewController>(navigation->viewControllers().front()))
            annotation = board->airport();
    }
    if (!annotation)
        return;
    bringMarkerIntoSight(map, annotation, margins);
    present(popover->contentViewController(), annotation, map, margins, delegate, owner, false);
}
