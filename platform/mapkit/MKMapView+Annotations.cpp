// MKMapView: annotations, their views and reuse, selection and callouts.
#include "mapkit/MKMapView.h"

#include "foundation/ThreadChecks.h"
#include "graphics/UIColor.h"
#include "mapkit/MKCalloutView.h"
#include "mapkit/MKPinAnnotationView.h"
#include "uikit/UIControl.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_set>

namespace {

// Null for an annotation that is not an NSObject; the callout code then skips key-value observing
// for it.
Ref<NSObject> objectOf(const Ref<MKAnnotation>& annotation)
{
    return std::dynamic_pointer_cast<NSObject>(annotation);
}

} // namespace

void MKMapView::addAnnotation(const Ref<MKAnnotation>& annotation)
{
    assertIsMainThread();
    addAnnotations({ annotation });
}

void MKMapView::addAnnotations(const std::vector<Ref<MKAnnotation>>& annotations)
{
    assertIsMainThread();
    // The count shows whether the index took anything new, so a call that adds nothing asks for no
    // layout. The views themselves are made later, in updateAnnotationViews.
    size_t before = m_index->count();
    m_index->addAnnotations(annotations);
    if (m_index->count() != before)
        setNeedsLayout();
}

void MKMapView::removeAnnotation(const Ref<MKAnnotation>& annotation)
{
    assertIsMainThread();
    removeAnnotations({ annotation });
}

void MKMapView::removeAnnotations(const std::vector<Ref<MKAnnotation>>& annotations)
{
    assertIsMainThread();
    // Only annotations on the map have views or the selection, so the list is looked up in the
    // index once, when the index takes them off; the user location stays. A list that goes whole
    // is passed on as it is.
    bool userLocationGiven = false;
    bool anyViews = !m_views.empty();
    for (const auto& annotation : annotations) {
        if (!annotation)
            continue;
        if (annotation == m_userLocation) {
            userLocationGiven = true;
            continue;
        }
        // Deselecting comes before recycling: it looks the view up in m_views to clear its state
        // and tell the delegate, and would no longer find it afterwards.
        if (annotation == m_selected)
            deselectAnnotationAnimated(annotation, false);
        if (anyViews)
            recycle(annotation);
    }
    std::vector<Ref<MKAnnotation>> withoutUserLocation;
    if (userLocationGiven) {
        withoutUserLocation.reserve(annotations.size());
        std::copy_if(annotations.begin(), annotations.end(), std::back_inserter(withoutUserLocation),
            [&](const Ref<MKAnnotation>& a) { return a != m_userLocation; });
    }
    const auto& gone = userLocationGiven ? withoutUserLocation : annotations;
    m_index->removeAnnotations(gone);
}

std::vector<Ref<MKAnnotation>> MKMapView::annotations() const
{
    // The index lists them in add order; the user location, while shown, comes first.
    auto list = m_index->annotations();
    if (m_showsUserLocation && m_userLocation) {
        auto found = std::find(list.begin(), list.end(), std::static_pointer_cast<MKAnnotation>(m_userLocation));
        // Moves the user location to the front and keeps the order of the rest: a, b, u, c becomes
        // u, a, b, c.
        if (found != list.end())
            std::rotate(list.begin(), found, found + 1);
    }
    return list;
}

std::vector<Ref<MKAnnotation>> MKMapView::annotationsInMapRect(MKMapRect rect) const
{
    auto found = m_index->annotationsInMapRect(rect);
    // The user location is nowhere until its first fix.
    if (m_userLocation && !m_userLocation->location())
        std::erase(found, std::static_pointer_cast<MKAnnotation>(m_userLocation));
    return found;
}

void MKMapView::showAnnotationsAnimated(const std::vector<Ref<MKAnnotation>>& annotations, bool animated)
{
    assertIsMainThread();
    // Null is the start value for the union, and it stays null when the list holds no valid
    // coordinate, in which case the map does not move.
    MKMapRect rect = MKMapRectNull;
    for (const auto& annotation : annotations) {
        if (!annotation || !CLLocationCoordinate2DIsValid(annotation->coordinate()))
            continue;
        auto point = MKMapPointForCoordinate(annotation->coordinate());
        rect = MKMapRectUnion(rect, MKMapRectMake(point.x, point.y, 0, 0));
    }
    if (MKMapRectIsNull(rect))
        return;
    // Room around the outermost annotations for their views.
    setVisibleMapRectEdgePaddingAnimated(rect, UIEdgeInsetsMake(40, 20, 20, 20), animated);
}

Ref<MKAnnotationView> MKMapView::viewForAnnotation(const Ref<MKAnnotation>& annotation) const
{
    // Null also for an annotation on the map that has no view at the moment, such as one out of
    // sight.
    auto it = annotation ? m_views.find(annotation.get()) : m_views.end();
    return it == m_views.end() ? nullptr : it->second;
}

Ref<MKAnnotationView> MKMapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier)
{
    assertIsMainThread();
    auto it = m_reuseQueue.find(identifier);
    if (it == m_reuseQueue.end() || it->second.empty())
        return nullptr;
    // Taken off the queue before it is handed out, so one view cannot serve two annotations. The
    // view recycled last goes first.
    auto view = it->second.back();
    it->second.pop_back();
    view->prepareForReuse();
    return view;
}

// Asks the delegate for a view, then falls back to a blue dot for the user location or a reusable
// pin for other annotations. The view is recorded in m_views and added to the container here, but
// gets its position only from placeAnnotationView.
Ref<MKAnnotationView> MKMapView::makeViewFor(const Ref<MKAnnotation>& annotation)
{
    auto map = self();
    Ref<MKAnnotationView> view;
    if (auto delegate = liveDelegate())
        view = delegate->mapViewViewForAnnotation(map, annotation);
    if (!view) {
        if (annotation == m_userLocation) {
            view = MKAnnotationView::initWithAnnotation(annotation, std::nullopt);
            view->setBounds(CGRectMake(0, 0, 16, 16));
            view->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.1, 0.45, 0.95, 1));
            // Half the side of 16, which makes the square a circle.
            view->layer()->setCornerRadius(8);
            view->setCanShowCallout(true);
        } else {
            auto pin = dequeueReusableAnnotationViewWithIdentifier("MKPinAnnotationView");
            if (!pin)
                pin = MKPinAnnotationView::initWithAnnotation(annotation, std::string("MKPinAnnotationView"));
            pin->setCanShowCallout(true);
            view = pin;
        }
    }
    // Set whichever way the view was obtained, since a dequeued one may have served another
    // annotation.
    view->setAnnotation(annotation);
    view->setMapView(map);
    m_views[annotation.get()] = view;
    // Under an open callout: it is drawn over every annotation view, and a finger on it must
    // reach it, not a view made after it opened.
    if (m_callout && m_callout->superview() == m_container)
        m_container->insertSubviewBelowSubview(view, m_callout);
    else
        m_container->addSubview(view);
    return view;
}

void MKMapView::recycle(const Ref<MKAnnotation>& annotation)
{
    auto it = m_views.find(annotation.get());
    if (it == m_views.end())
        return;
    // A copy, not a reference into the map: the entry is erased next and the view must outlive it.
    auto view = it->second;
    m_views.erase(it);
    view->removeFromSuperview();
    // Cleared before queueing, so that the view does not come back selected for another
    // annotation.
    view->setSelected(false);
    if (view->reuseIdentifier())
        m_reuseQueue[*view->reuseIdentifier()].push_back(view);
}

void MKMapView::placeAnnotationView(const Ref<MKAnnotationView>& view)
{
    const auto& annotation = view->annotation();
    if (!annotation)
        return;
    // A view being dragged stays under the finger.
    auto drag = view->dragState();
    if (drag == MKAnnotationViewDragStateStarting || drag == MKAnnotationViewDragStateDragging)
        return;
    // The annotation's point plus the offset is the view's centre; annotationViewDropped reverses
    // this sum.
    auto point = viewPointForMapPoint(MKMapPointForCoordinate(annotation->coordinate()));
    auto offset = view->centerOffset();
    view->setCenter(CGPointMake(point.x + offset.x, point.y + offset.y));
    // The callout stands over its view and has to move along with it.
    if (m_callout && m_callout->annotationView() == view)
        m_callout->refresh();
}

// Brings the views in line with the visible area: recycles those no longer wanted, makes the
// missing ones, places them, reports the new ones and completes a waiting selection. Recycling
// goes first so that makeViewFor can dequeue the freed views in the same pass.
void MKMapView::updateAnnotationViews()
{
    CGSize view = boundsSize();
    if (!(view.width > 0 && view.height > 0))
        return; // a map that is not shown asks for no views
    // Screen points per map point: at 0.5 the margin of 32 screen points is 64 map points. The
    // negative inset widens the area.
    double scale = zoomScale();
    // A margin of 32 points so that views are ready just before they come into view.
    auto area = MKMapRectInset(visibleMapRect(), -32 / scale, -32 / scale);
    auto inView = annotationsInMapRect(area);
    std::unordered_set<const MKAnnotation*> wanted;
    for (const auto& annotation : inView)
        wanted.insert(annotation.get());
    // The selected annotation and those in a drag keep their views even out of sight, or scrolling
    // would close off the callout's anchor or take a view from under the finger.
    if (m_selected)
        wanted.insert(m_selected.get());
    for (const auto& [key, annotationView] : m_views)
        if (annotationView->dragState() != MKAnnotationViewDragStateNone)
            wanted.insert(key);

    // Collected first, because recycle erases from m_views and would invalidate the iterator of a
    // loop over it.
    std::vector<Ref<MKAnnotation>> leaving;
    for (const auto& [key, annotationView] : m_views)
        if (!wanted.count(key))
            leaving.push_back(annotationView->annotation());
    for (const auto& annotation : leaving)
        recycle(annotation);

    std::vector<Ref<MKAnnotationView>> added;
    for (const auto& annotation : inView)
        if (!m_views.count(annotation.get()))
            added.push_back(makeViewFor(annotation));
    // A selected annotation outside the area is not in inView and gets its view here, provided it
    // is still in the index.
    if (m_selected && !m_views.count(m_selected.get()) && m_index->containsAnnotation(m_selected.get()))
        added.push_back(makeViewFor(m_selected));
    for (const auto& [key, annotationView] : m_views)
        placeAnnotationView(annotationView);
    // Told once for the whole batch, after placing, so the delegate finds the new views at their
    // positions.
    if (!added.empty())
        if (auto delegate = liveDelegate())
            delegate->mapViewDidAddAnnotationViews(self(), added);

    // A selection made before its view existed takes effect now.
    if (m_selected)
        if (auto selectedView = viewForAnnotation(m_selected); selectedView && !selectedView->isSelected()) {
            // The isSelected test above lets this run once per selection, so later passes do not
            // report it again.
            selectedView->setSelected(true);
            if (auto delegate = liveDelegate())
                delegate->mapViewDidSelectAnnotationView(self(), selectedView);
            showCallout(selectedView);
        }
}

std::vector<Ref<MKAnnotation>> MKMapView::selectedAnnotations() const
{
    if (m_selected)
        return { m_selected };
    return {};
}

void MKMapView::setSelectedAnnotations(const std::vector<Ref<MKAnnotation>>& annotations)
{
    assertIsMainThread();
    if (annotations.empty()) {
        if (m_selected)
            deselectAnnotationAnimated(m_selected, false);
        return;
    }
    // One annotation can be selected at a time, so the last in the list wins.
    selectAnnotationAnimated(annotations.back(), false);
}

void MKMapView::selectAnnotationAnimated(const Ref<MKAnnotation>& annotation, bool)
{
    assertIsMainThread();
    // Selecting the current selection again is ignored, which spares the delegate a repeated call
    // and leaves the open callout alone.
    if (!annotation || annotation == m_selected || !m_index->containsAnnotation(annotation.get()))
        return;
    if (m_selected)
        deselectAnnotationAnimated(m_selected, false);
    // Stored before the view is looked up: if there is none yet, updateAnnotationViews finds the
    // waiting selection here and finishes it.
    m_selected = annotation;
    auto view = viewForAnnotation(annotation);
    if (!view) {
        // Made (and selected) in the next layout pass.
        setNeedsLayout();
        return;
    }
    view->setSelected(true);
    if (auto delegate = liveDelegate())
        delegate->mapViewDidSelectAnnotationView(self(), view);
    showCallout(view);
}

void MKMapView::deselectAnnotationAnimated(const Ref<MKAnnotation>& given, bool)
{
    assertIsMainThread();
    // A copy: callers often pass m_selected itself, which is cleared below.
    Ref<MKAnnotation> annotation = given;
    if (!annotation || annotation != m_selected)
        return;
    // The callout is closed and m_selected cleared before the delegate is told, so the delegate
    // already sees a map without this selection.
    closeCallout();
    m_selected = nullptr;
    auto view = viewForAnnotation(annotation);
    // A selection still waiting for its view was never reported, so its end is not reported
    // either.
    if (!view || !view->isSelected())
        return;
    view->setSelected(false);
    if (auto delegate = liveDelegate())
        delegate->mapViewDidDeselectAnnotationView(self(), view);
}

void MKMapView::showCallout(const Ref<MKAnnotationView>& view)
{
    // At most one callout is open; closing the old one also takes its observers off.
    closeCallout();
    const auto& annotation = view->annotation();
    // A missing title counts as an empty one, and without a title no callout opens, even if there
    // is a subtitle.
    if (!view->canShowCallout() || !annotation || annotation->title().value_or("").empty())
        return;
    auto map = self();
    m_callout = MKCalloutView::initForAnnotationView(view);
    // Over every annotation view, whatever zPosition its owner gave it and whenever it is made.
    m_callout->layer()->setZPosition(std::numeric_limits<CGFloat>::max());
    m_container->addSubview(m_callout);
    // Changes to either text arrive in observeValueForKeyPath while the callout is open.
    // closeCallout must remove the same two key paths.
    if (auto object = objectOf(annotation)) {
        object->addObserver(map, "title", 0, nullptr);
        object->addObserver(map, "subtitle", 0, nullptr);
    }
    // The handler is stored with a control that the view itself holds, so a strong reference to
    // the view would form a cycle and keep both alive.
    Weak<MKMapView> weakMap = map;
    Weak<MKAnnotationView> weakView = view;
    for (const auto& accessory : { view->leftCalloutAccessoryView(), view->rightCalloutAccessoryView() }) {
        auto control = std::dynamic_pointer_cast<UIControl>(accessory);
        if (!control)
            continue;
        // The same view can open its callout many times; without this removal each opening would
        // add a handler and one tap would be reported repeatedly.
        control->removeTargetActionForControlEvents(map, "calloutAccessoryTapped", UIControlEventTouchUpInside);
        control->addTargetActionForControlEvents(
            map, "calloutAccessoryTapped",
            [weakMap, weakView](const Ref<UIControl>& sender, const Ref<UIEvent>&) {
                auto strongMap = weakMap.lock();
                auto strongView = weakView.lock();
                if (!strongMap || !strongView)
                    return;
                if (auto delegate = strongMap->liveDelegate())
                    delegate->mapViewAnnotationViewCalloutAccessoryControlTapped(strongMap, strongView, sender);
            },
            UIControlEventTouchUpInside);
    }
}

void MKMapView::setCoveredInsets(UIEdgeInsets insets)
{
    // The callout is fitted into the uncovered part of the map, so it is placed again only when
    // the insets really change.
    if (UIEdgeInsetsEqualToEdgeInsets(insets, m_coveredInsets))
        return;
    m_coveredInsets = insets;
    if (m_callout)
        m_callout->refresh();
}

void MKMapView::closeCallout()
{
    if (!m_callout)
        return;
    // The local copy keeps the callout alive while the member is cleared first, so code called
    // from here on finds no open callout.
    auto callout = m_callout;
    m_callout = nullptr;
    // The observed annotation is reached through the view, so the callout has to be closed before
    // the view is given another annotation.
    if (auto object = objectOf(callout->annotationView()->annotation())) {
        object->removeObserver(self(), "title");
        object->removeObserver(self(), "subtitle");
    }
    callout->removeFromSuperview();
}

void MKMapView::annotationViewTapped(const Ref<MKAnnotationView>& view)
{
    // A tap on the view already selected leaves it selected.
    if (view->annotation() && view->annotation() != m_selected)
        selectAnnotationAnimated(view->annotation(), true);
}

void MKMapView::annotationViewDragStateChanged(
    const Ref<MKAnnotationView>& view, MKAnnotationViewDragState state, MKAnnotationViewDragState old)
{
    // Keeps the map alive through the delegate call, which may drop the last outside reference to
    // it.
    auto protectedThis = self();
    if (auto delegate = liveDelegate())
        delegate->mapViewAnnotationViewDidChangeDragStateFromOldState(protectedThis, view, state, old);
    // Placement is skipped while a drag runs, so the view is put on its coordinate once it ends.
    // The lookup leaves out a view that was recycled in the meantime.
    if (state == MKAnnotationViewDragStateNone && viewForAnnotation(view->annotation()) == view)
        placeAnnotationView(view);
}

void MKMapView::annotationViewDropped(const Ref<MKAnnotationView>& view)
{
    const auto& annotation = view->annotation();
    // A view that no longer stands for its annotation on this map must not change the coordinate.
    if (!annotation || viewForAnnotation(annotation) != view)
        return;
    auto offset = view->centerOffset();
    // The centre less the offset is the spot the annotation marks: centre (100, 80) with offset
    // (0, -16) gives (100, 96).
    auto point = CGPointMake(view->center().x - offset.x, view->center().y - offset.y);
    auto coordinate = convertPointToCoordinateFromView(point, m_container);
    // A drop past the world's edge can give a longitude of 190; it becomes -170, which the
    // validity check accepts.
    coordinate.longitude = std::remainder(coordinate.longitude, 360.0);
    if (CLLocationCoordinate2DIsValid(coordinate))
        annotation->setCoordinate(coordinate);
}

void MKMapView::emptySpotTapped()
{
    if (m_selected)
        deselectAnnotationAnimated(m_selected, true);
}

void MKMapView::observeValueForKeyPath(const std::string&, const Ref<NSObject>& object, const Value&, void*)
{
    auto annotation = std::dynamic_pointer_cast<MKAnnotation>(object);
    // Only the annotation of the open callout matters. refresh reads both texts again, so the key
    // path is not needed.
    if (annotation && m_callout && m_callout->annotationView()->annotation() == annotation)
        m_callout->refresh();
}
