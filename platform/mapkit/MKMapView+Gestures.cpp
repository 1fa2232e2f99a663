// MKMapView: the user's gestures on the map, and the user's location.
#include "mapkit/MKMapView.h"

#include "foundation/NSError.h"
#include "foundation/NSException.h"
#include "foundation/ThreadChecks.h"
#include "location/CLHeading.h"
#include "location/CLLocationManager.h"
#include "location/CLLocationManagerDelegate.h"
#include "mapkit/MKMapViewInternal.h"
#include "uikit/UIPanGestureRecognizer.h"
#include "uikit/UIPinchGestureRecognizer.h"
#include "uikit/UIRotationGestureRecognizer.h"
#include "uikit/UITapGestureRecognizer.h"
#include "uikit/UITouch.h"

#include <algorithm>
#include <cmath>

using MKMapViewInternal::radians;

// Hears the map's location manager and passes fixes and headings on to the map.
class MKMapView::LocationAdapter : public CLLocationManagerDelegate {
public:
    explicit LocationAdapter(const Ref<MKMapView>& map)
        : m_map(map)
    {
    }
    void locationManagerDidUpdateLocations(
        const Ref<CLLocationManager>&, const std::vector<Ref<CLLocation>>& locations) override
    {
        // A batch can hold several fixes. Only the last, which is the newest, is passed on, and an
        // empty batch is dropped before back() would read past it.
        auto map = m_map.lock();
        if (map && !locations.empty())
            map->userLocationUpdated(locations.back());
    }
    void locationManagerDidUpdateHeading(const Ref<CLLocationManager>&, const Ref<CLHeading>& heading) override
    {
        auto map = m_map.lock();
        if (!map || !heading)
            return;
        // The user location takes the heading in every tracking mode; only follow-with-heading
        // also turns the map. setShowsUserLocation makes m_userLocation before the manager that
        // calls here, hence no null check.
        map->m_userLocation->setHeading(heading);
        if (map->m_trackingMode == MKUserTrackingModeFollowWithHeading) {
            auto target = map->state();
            target.heading = heading->trueHeading();
            map->moveTo(target, true);
        }
    }
    void locationManagerDidFailWithError(const Ref<CLLocationManager>&, const Ref<NSError>& error) override
    {
        auto map = m_map.lock();
        if (!map)
            return;
        if (auto delegate = map->liveDelegate())
            delegate->mapViewDidFailToLocateUserWithError(map, error);
    }

private:
    // Weak because the map holds this adapter in m_locationAdapter: a strong reference back would
    // keep both alive for good. Each callback locks it and does nothing once the map is gone.
    Weak<MKMapView> m_map;
};

MKMapView::GestureGate::GestureGate(Weak<MKMapView> map)
    : m_map(std::move(map))
{
}

// Walks up from the touched view, and the nearest annotation view decides: one that can be dragged
// keeps the touch from the map's recognizers, so the pin moves and not the map. With no annotation
// view on the way, or no touch, the map takes it.
bool MKMapView::GestureGate::gestureRecognizerShouldReceiveTouch(
    const Ref<UIGestureRecognizer>&, const Ref<UITouch>& touch)
{
    for (auto view = touch ? touch->view() : nullptr; view; view = view->superview())
        if (auto annotationView = std::dynamic_pointer_cast<MKAnnotationView>(view))
            return !annotationView->canBeDragged();
    return true;
}

// Pan, pinch and rotation may run together, which lets one movement of the hand shift, zoom and
// turn the map at once. Both recognizers must be among these three, so the double tap gets no such
// leave.
bool MKMapView::GestureGate::gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
    const Ref<UIGestureRecognizer>& a, const Ref<UIGestureRecognizer>& b)
{
    auto map = m_map.lock();
    if (!map)
        return false;
    auto moves = [&](const Ref<UIGestureRecognizer>& r) {
        return r == map->m_pan || r == map->m_pinch || r == map->m_rotation;
    };
    return moves(a) && moves(b);
}

// User location.

void MKMapView::setShowsUserLocation(bool shows)
{
    assertIsMainThread();
    if (shows == m_showsUserLocation)
        return;
    // Set before the rest, because code called below reads it: when switching off, late fixes are
    // already ignored by userLocationUpdated.
    m_showsUserLocation = shows;
    auto map = self();
    auto delegate = liveDelegate();
    if (shows) {
        if (!m_userLocation)
            m_userLocation = MKUserLocation::init();
        m_index->addAnnotation(m_userLocation);
        // Made once and kept: switching off only stops the manager, and switching on again starts
        // the same one with the same adapter.
        if (!m_locationManager) {
            m_locationManager = CLLocationManager::init();
            m_locationAdapter = std::make_shared<LocationAdapter>(map);
            m_locationManager->setDelegate(m_locationAdapter);
        }
        // Told before the updates start, so the delegate hears of the start ahead of the first
        // fix.
        if (delegate)
            delegate->mapViewWillStartLocatingUser(map);
        m_userLocation->setUpdating(true);
        m_locationManager->startUpdatingLocation();
        m_locationManager->startUpdatingHeading();
        setNeedsLayout();
    } else {
        m_locationManager->stopUpdatingLocation();
        m_locationManager->stopUpdatingHeading();
        m_userLocation->setUpdating(false);
        // The selection goes first, then the view, then the index entry, so that neither selection
        // nor view outlasts the annotation on the map.
        if (m_selected == m_userLocation)
            deselectAnnotationAnimated(m_userLocation, false);
        recycle(m_userLocation);
        m_index->removeAnnotation(m_userLocation);
        // The object is used again at the next switch-on. Without this,
        // setUserTrackingModeAnimated could centre the map on the old place before a new fix
        // comes.
        m_userLocation->setLocation(nullptr);
        // Following cannot go on without fixes. If the map was turning with the device, this also
        // puts north back at the top, without animation.
        if (m_trackingMode != MKUserTrackingModeNone)
            setUserTrackingModeAnimated(MKUserTrackingModeNone, false);
        if (delegate)
            delegate->mapViewDidStopLocatingUser(map);
    }
}

bool MKMapView::isUserLocationVisible() const
{
    // visibleMapRect is an upright box around what is seen, so on a turned map a user slightly off
    // screen can count as visible. A square view of 100 map points turned by 45 degrees gives a
    // box about 141 wide.
    return m_showsUserLocation && m_userLocation && m_userLocation->location()
        && MKMapRectContainsPoint(visibleMapRect(), MKMapPointForCoordinate(m_userLocation->coordinate()));
}

void MKMapView::userLocationUpdated(const Ref<CLLocation>& location)
{
    if (!m_showsUserLocation || !location)
        return;
    m_userLocation->setLocation(location);
    if (auto delegate = liveDelegate())
        delegate->mapViewDidUpdateUserLocation(self(), m_userLocation);
    // Read after the delegate call, so a delegate that changes the mode there decides whether this
    // very fix moves the map. Only the centre changes; zoom, heading and pitch stay as they are.
    if (m_trackingMode != MKUserTrackingModeNone) {
        auto target = state();
        target.center = MKMapPointForCoordinate(location->coordinate());
        moveTo(target, true);
    }
}

void MKMapView::setUserTrackingModeAnimated(MKUserTrackingMode mode, bool animated)
{
    assertIsMainThread();
    if (mode < MKUserTrackingModeNone || mode > MKUserTrackingModeFollowWithHeading)
        NSException::raise(NSInvalidArgumentException, "unknown user tracking mode");
    if (mode == m_trackingMode)
        return;
    // Following needs fixes, so asking for it switches the user location on. That happens before
    // the mode changes, and the delegate hears of locating first and of the new mode second.
    if (mode != MKUserTrackingModeNone && !m_showsUserLocation)
        setShowsUserLocation(true);
    auto previous = m_trackingMode;
    // Stored before the delegate is told, so that it reads the new mode from the map; the old one
    // is kept for the heading below.
    m_trackingMode = mode;
    if (auto delegate = liveDelegate())
        delegate->mapViewDidChangeUserTrackingModeAnimated(self(), mode, animated);
    auto target = state();
    // With no fix yet the centre stays put, and the first one to arrive moves the map through
    // userLocationUpdated.
    if (mode != MKUserTrackingModeNone && m_userLocation && m_userLocation->location())
        target.center = MKMapPointForCoordinate(m_userLocation->coordinate());
    // Leaving follow-with-heading turns north back to the top, whether the new mode is plain
    // follow or none.
    if (previous == MKUserTrackingModeFollowWithHeading)
        target.heading = 0;
    moveTo(target, animated);
}

// Gestures.

void MKMapView::beginGesture(const UIGestureRecognizer* recognizer)
{
    if (std::find(m_gestures.begin(), m_gestures.end(), recognizer) != m_gestures.end())
        return;
    // Listed before any delegate call below: a move the delegate makes from there then counts as
    // part of the gesture, and moveTo shows it at once with no further will-change or did-change.
    m_gestures.push_back(recognizer);
    if (m_gestures.size() > 1)
        return;
    // The hand takes over from an animation in flight, where it stands.
    endMotion(MotionEnd::WhereItStands);
    // endMotion has already sent the did-change of a halted animation, so the two moves reach the
    // delegate one after the other, not nested.
    if (auto delegate = liveDelegate())
        delegate->mapViewRegionWillChangeAnimated(self(), false);
}

void MKMapView::endGesture(const UIGestureRecognizer* recognizer)
{
    auto it = std::find(m_gestures.begin(), m_gestures.end(), recognizer);
    // A recognizer that was refused when it began was never listed, so its end sends no did-change
    // without a matching will-change.
    if (it == m_gestures.end())
        return;
    m_gestures.erase(it);
    if (m_gestures.empty())
        if (auto delegate = liveDelegate())
            delegate->mapViewRegionDidChangeAnimated(self(), false);
}

// Keeps the list of running gestures and returns true only when this event should move the map.
// The end of a gesture returns false, so the last event moves nothing.
bool MKMapView::followGesture(const Ref<UIGestureRecognizer>& recognizer, bool enabled)
{
    switch (recognizer->state()) {
    case UIGestureRecognizerStateBegan:
        if (!enabled || zoomScale() <= 0)
            return false;
        beginGesture(recognizer.get());
        return true;
    case UIGestureRecognizerStateChanged:
        // The switch is not asked again here: what counts is having been let in at the start. A
        // gesture refused then stays refused, even if its switch is turned on halfway.
        return zoomScale() > 0 && std::find(m_gestures.begin(), m_gestures.end(), recognizer.get()) != m_gestures.end();
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled:
        endGesture(recognizer.get());
        return false;
    default:
        return false;
    }
}

void MKMapView::followFingers()
{
    // The pan recognizer measures the fingers' movement from where they went down, whether or
    // not it has begun; taking it here (and starting it again from zero) lets a pinch or twist
    // that begins first carry the map along from the first movement on.
    double scale = zoomScale();
    if (!m_scrollEnabled || scale <= 0 || m_trackingMode != MKUserTrackingModeNone)
        return;
    auto self = this->self();
    auto t = m_pan->translationInView(self);
    m_pan->setTranslationInView(CGPointZero, self);
    if (t.x == 0 && t.y == 0)
        return;
    // The drag is turned from screen into map directions, and the centre goes the opposite way. At
    // heading 90 and scale 0.5, a drag of 10 points to the right gives dx 0 and dy 20, so the
    // centre moves 20 map points north.
    double a = radians(m_heading);
    double dx = (t.x * std::cos(a) - t.y * std::sin(a)) / scale;
    double dy = (t.x * std::sin(a) + t.y * std::cos(a)) / scale;
    auto target = state();
    target.center = MKMapPointMake(m_center.x - dx, m_center.y - dy);
    moveTo(target, false);
}

MKMapView::ViewState MKMapView::keepingPointAt(ViewState target, MKMapPoint point, CGPoint at) const
{
    // With the target's size and heading, put the view's middle where `point` lands at `at`.
    target.size = fittedSize(target.size);
    CGSize view = boundsSize();
    double scale = view.width / target.size.width;
    double dx = (at.x - view.width / 2) / scale, dy = (at.y - view.height / 2) / scale;
    double a = radians(target.heading);
    target.center = MKMapPointMake(
        point.x - (dx * std::cos(a) - dy * std::sin(a)), point.y - (dx * std::sin(a) + dy * std::cos(a)));
    return target;
}

void MKMapView::installGestures()
{
    // The actions hold the map weakly, since the map owns the recognizers they are attached to.
    Weak<MKMapView> weakMap = self();
    // One drag, pinch or twist of the fingers is one move for the delegate: will-change when the
    // first of them begins, did-change when the last ends. In between, each step moves the map
    // so that what was under the fingers stays under them.
    m_pan = UIPanGestureRecognizer::init();
    m_pan->addTargetAction(self(), "pan", [weakMap](const Ref<UIGestureRecognizer>& recognizer) {
        auto map = weakMap.lock();
        if (!map)
            return;
        auto pan = std::static_pointer_cast<UIPanGestureRecognizer>(recognizer);
        bool began = pan->state() == UIGestureRecognizerStateBegan;
        // This comes first so that the gesture is listed before tracking changes. Tracking must in
        // turn end before followFingers, which does nothing while the map follows the user.
        if (!map->followGesture(recognizer, map->m_scrollEnabled))
            return;
        // Moving the map by hand stops following the user.
        if (began && map->m_trackingMode != MKUserTrackingModeNone)
            map->setUserTrackingModeAnimated(MKUserTrackingModeNone, true);
        map->followFingers();
    });
    addGestureRecognizer(m_pan);

    m_pinch = UIPinchGestureRecognizer::init();
    m_pinch->addTargetAction(self(), "pinch", [weakMap](const Ref<UIGestureRecognizer>& recognizer) {
        auto map = weakMap.lock();
        if (!map || !map->followGesture(recognizer, map->m_zoomEnabled))
            return;
        auto pinch = std::static_pointer_cast<UIPinchGestureRecognizer>(recognizer);
        map->followFingers();
        double factor = pinch->scale();
        // Back to 1, so the next event brings only the change since this one. Left to add up,
        // readings of 1.1 and then 1.2 would zoom by 1.32.
        pinch->setScale(1);
        if (!(factor > 0) || !std::isfinite(factor))
            return;
        // About the fingers; about the user while the map follows them.
        CGSize view = map->boundsSize();
        CGPoint at = map->m_trackingMode == MKUserTrackingModeNone ? pinch->locationInView(map)
                                                                   : CGPointMake(view.width / 2, view.height / 2);
        auto target = map->state();
        target.size = { map->m_size.width / factor, map->m_size.height / factor };
        // The map point is looked up after followFingers has shifted the map and before the new
        // size is shown, so it is the one now under the fingers.
        map->moveTo(map->keepingPointAt(target, map->mapPointForViewPoint(at), at), false);
    });
    addGestureRecognizer(m_pinch);

    m_rotation = UIRotationGestureRecognizer::init();
    m_rotation->addTargetAction(self(), "rotate", [weakMap](const Ref<UIGestureRecognizer>& recognizer) {
        auto map = weakMap.lock();
        if (!map)
            return;
        bool began = recognizer->state() == UIGestureRecognizerStateBegan;
        if (!map->followGesture(recognizer, map->m_rotateEnabled))
            return;
        // Turning by hand stops the map turning with the device.
        if (began && map->m_trackingMode == MKUserTrackingModeFollowWithHeading)
            map->setUserTrackingModeAnimated(MKUserTrackingModeFollow, true);
        auto rotation = std::static_pointer_cast<UIRotationGestureRecognizer>(recognizer);
        map->followFingers();
        double turn = rotation->rotation();
        rotation->setRotation(0);
        if (!std::isfinite(turn))
            return;
        // The map turns with the fingers (clockwise on screen is positive), so the compass
        // direction at the top turns the other way.
        CGPoint at = rotation->locationInView(map);
        auto target = map->state();
        // A clockwise quarter turn from heading 30 gives -60, which moveTo brings into range as
        // 300.
        target.heading = map->m_heading - turn * 180.0 / M_PI;
        map->moveTo(map->keepingPointAt(target, map->mapPointForViewPoint(at), at), false);
    });
    addGestureRecognizer(m_rotation);

    m_doubleTap = UITapGestureRecognizer::init();
    m_doubleTap->setNumberOfTapsRequired(2);
    m_doubleTap->addTargetAction(self(), "zoomIn", [weakMap](const Ref<UIGestureRecognizer>& recognizer) {
        auto map = weakMap.lock();
        // A tap has no course to follow, so it stays out of m_gestures; moveTo itself then
        // animates and tells the delegate.
        if (!map || !map->m_zoomEnabled || recognizer->state() != UIGestureRecognizerStateEnded)
            return;
        // Zoom in twice over, keeping the tapped point where it is (the middle, while the map
        // follows the user).
        auto target = map->state();
        if (map->m_trackingMode == MKUserTrackingModeNone) {
            auto p = map->mapPointForViewPoint(recognizer->locationInView(map));
            // The centre goes half the way to the tapped point, as the size halves too. With the
            // centre at 1000 and the tap at 1200 it moves to 1100: the distance drops from 200 to
            // 100 at twice the scale, the same spot on screen.
            target.center = { p.x + (map->m_center.x - p.x) / 2, p.y + (map->m_center.y - p.y) / 2 };
        }
        target.size = { map->m_size.width / 2, map->m_size.height / 2 };
        map->moveTo(target, true);
    });
    addGestureRecognizer(m_doubleTap);

    // One gate serves all four recognizers. They get a plain pointer to it while m_gestureGate
    // owns it, so it must not be replaced while they still use it.
    m_gestureGate = std::make_unique<GestureGate>(weakMap);
    for (const Ref<UIGestureRecognizer>& recognizer :
        { Ref<UIGestureRecognizer>(m_pan), Ref<UIGestureRecognizer>(m_pinch), Ref<UIGestureRecognizer>(m_rotation),
            Ref<UIGestureRecognizer>(m_doubleTap) })
        recognizer->setDelegate(m_gestureGate.get(), weakMap);
}
