/*
 * Drives a map view through its own calls, synthetic touches and a simulated location, then checks
 * it by its geometry, by the ordered log of a recording delegate, or by pixels of the rendered
 * window. Fixture tests share a virtual clock, so gestures and animations advance only when a test
 * moves that clock and drains the queue; one settling test uses the real clock instead. A typical
 * test shows a map, sets a region, adds annotations or overlays, waits for idle, clears the log,
 * acts and compares. The application host, the location simulator and the switch for view
 * animations outlive a single map, so tests put them back.
 */
#include "foundation/Clock.h"
#include "foundation/NSException.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "location/LocationSimulator.h"
#include "mapkit/MKGeodesicPolyline.h"
#include "mapkit/MKMapView.h"
#include "mapkit/MKOverlayView.h"
#include "mapkit/MKPointAnnotation.h"
#include "mapkit/MKPolygon.h"
#include "mapkit/MKPolygonRenderer.h"
#include "mapkit/MKPolyline.h"
#include "mapkit/MKPolylineRenderer.h"
#include "testing/Drain.h"
#include "testing/GoldenImage.h"
#include "testing/ImagePixels.h"
#include "testing/ScreenProbe.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIWindow.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every map test runs on a virtual clock with a fresh application and leaves nothing queued.
class MKMapViewTest : public ::testing::Test {
protected:
    // Starts from a fresh application and location simulator, whatever ran before. The fixture's
    // members are already constructed at this point, so the virtual clock exists before the host
    // is reset.
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        LocationSimulator::shared().reset();
    }
    void TearDown() override
    {
        // Draining comes first, so work still queued by the test runs while its application and
        // window exist, and not after the resets or during a later test.
        drainAll();
        UIApplicationHost::resetForTesting();
        LocationSimulator::shared().reset();
        resetForTesting();
    }

    // A map filling a visible key window of the given size.
    Ref<MKMapView> shownMap(CGFloat width, CGFloat height)
    {
        // Assigning the member drops the fixture's hold on an earlier window, so a test that calls
        // this in a loop gets a new window and map each time. The map sits at the window's origin
        // at the same size, which is why tests can use map points and window points
        // interchangeably.
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, width, height));
        m_window->makeKeyAndVisible();
        auto map = MKMapView::initWithFrame(CGRectMake(0, 0, width, height));
        m_window->addSubview(map);
        return map;
    }

    static Ref<MKPointAnnotation> pointAt(double latitude, double longitude, std::string title = "")
    {
        auto point = MKPointAnnotation::init();
        point->setCoordinate({ latitude, longitude });
        // With an empty title the setter is not called at all, so the annotation keeps whatever
        // title a new one starts with.
        if (!title.empty())
            point->setTitle(title);
        return point;
    }

    // Declared ahead of the window so that it is constructed first and destroyed last: members are
    // destroyed in reverse order, and the fixture lets go of its window while the clock object
    // still exists.
    ScopedVirtualClock m_clock;
    Ref<UIWindow> m_window;
};

// An annotation view that counts how often it was readied for reuse.
class CountingAnnotationView : public MKAnnotationView {
    VX_OBJECT(CountingAnnotationView, MKAnnotationView)
public:
    explicit CountingAnnotationView(Passkey key)
        : MKAnnotationView(key)
    {
    }
    static Ref<CountingAnnotationView> initWithAnnotation(const Ref<MKAnnotation>& annotation, std::string identifier)
    {
        return makeAnnotationView<CountingAnnotationView>(annotation, std::move(identifier));
    }
    // Runs the base class's own reset before counting, so the count adds to the normal reuse
    // behaviour without replacing it. A test reads the count to prove that a view came back from
    // the reuse queue and was not newly made.
    void prepareForReuse() override
    {
        MKAnnotationView::prepareForReuse();
        ++reuses;
    }
    int reuses { 0 };
};

// The older overlay path: a view that fills the overlay's whole bounding rect in green.
class FillingOverlayView : public MKOverlayView {
    VX_OBJECT(FillingOverlayView, MKOverlayView)
public:
    explicit FillingOverlayView(Passkey key)
        : MKOverlayView(key)
    {
    }
    static Ref<FillingOverlayView> initWithOverlay(const Ref<MKOverlay>& overlay)
    {
        return makeOverlayView<FillingOverlayView>(overlay);
    }
    // Ignores the rect it is asked for and fills from (0, 0) to the overlay's full size. Drawing
    // coordinates therefore start at the origin of the overlay's bounding rect, not at the origin
    // of the world; adding the rect's origin here would shift the box off its place.
    void drawMapRect(MKMapRect, MKZoomScale, const CGContextRef& context) override
    {
        auto r = overlay()->boundingMapRect();
        CGContextSetRGBFillColor(context, 0, 1, 0, 1);
        CGContextFillRect(context, CGRectMake(0, 0, r.size.width, r.size.height));
    }
};

// Writes down what the map tells it, in order, and makes views of a counting class.
class RecordingDelegate : public MKMapViewDelegate {
public:
    // One text entry per delegate call, in call order. Tests compare whole vectors against literal
    // strings, so changing the wording of an entry, or logging a further call, breaks those
    // comparisons.
    std::vector<std::string> log;
    Ref<MKOverlayRenderer> renderer;
    // Whether region changes are written down with their animated flag.
    bool withFlags { false };

    // Gives an empty string unless flags are wanted, and otherwise a suffix with its own leading
    // space: "will-change" becomes "will-change animated" or "will-change at once". Tests that do
    // not care about the flag can so compare the bare words.
    std::string flag(bool animated) const { return withFlags ? (animated ? " animated" : " at once") : ""; }
    void mapViewRegionWillChangeAnimated(const Ref<MKMapView>&, bool animated) override
    {
        log.push_back("will-change" + flag(animated));
    }
    void mapViewRegionDidChangeAnimated(const Ref<MKMapView>&, bool animated) override
    {
        log.push_back("did-change" + flag(animated));
    }
    Ref<MKAnnotationView> mapViewViewForAnnotation(
        const Ref<MKMapView>& map, const Ref<MKAnnotation>& annotation) override
    {
        // Logged before the title is examined, so requests answered with the map's own pin show up
        // in the log as well.
        log.push_back("view-for " + annotation->title().value_or("?"));
        if (annotation->title() == "pin")
            return nullptr; // the map's own pin
        // Asks the reuse queue first and makes a view only when that yields nothing. A reused view
        // is returned as it is, without being given the new annotation here; the map does that, as
        // the reuse test checks. Size, offset and callout flag are set once, since they stay the
        // same for each "plane" view.
        auto view = map->dequeueReusableAnnotationViewWithIdentifier("plane");
        if (!view) {
            view = CountingAnnotationView::initWithAnnotation(annotation, "plane");
            view->setBounds(CGRectMake(0, 0, 20, 20));
            view->setCenterOffset(CGPointMake(0, -10));
            view->setCanShowCallout(true);
            made.push_back(view);
        }
        return view;
    }
    void mapViewDidAddAnnotationViews(const Ref<MKMapView>&, const std::vector<Ref<MKAnnotationView>>& views) override
    {
        log.push_back("did-add " + std::to_string(views.size()));
    }
    void mapViewDidSelectAnnotationView(const Ref<MKMapView>&, const Ref<MKAnnotationView>& view) override
    {
        log.push_back("select " + view->annotation()->title().value_or("?"));
    }
    void mapViewDidDeselectAnnotationView(const Ref<MKMapView>&, const Ref<MKAnnotationView>& view) override
    {
        log.push_back("deselect " + view->annotation()->title().value_or("?"));
    }
    void mapViewAnnotationViewDidChangeDragStateFromOldState(const Ref<MKMapView>&, const Ref<MKAnnotationView>&,
        MKAnnotationViewDragState state, MKAnnotationViewDragState old) override
    {
        // The states are written as plain numbers, new state first. A completed drag reads "drag 1
        // from 0", "drag 2 from 1", "drag 4 from 2", "drag 0 from 4", where 1 is starting, 2
        // dragging, 3 cancelling, 4 ending and 0 none.
        log.push_back("drag " + std::to_string(state) + " from " + std::to_string(old));
    }
    void mapViewAnnotationViewCalloutAccessoryControlTapped(
        const Ref<MKMapView>&, const Ref<MKAnnotationView>& view, const Ref<UIControl>&) override
    {
        log.push_back("accessory " + view->annotation()->title().value_or("?"));
    }
    // Chooses a renderer by the overlay's dynamic type. An overlay that is neither a polygon nor a
    // polyline gets nullptr, and that answer is what makes the map go on to ask for an overlay
    // view instead.
    Ref<MKOverlayRenderer> mapViewRendererForOverlay(const Ref<MKMapView>&, const Ref<MKOverlay>& overlay) override
    {
        log.push_back("renderer-for");
        if (auto polygon = std::dynamic_pointer_cast<MKPolygon>(overlay)) {
            auto r = MKPolygonRenderer::initWithPolygon(polygon);
            r->setFillColor(UIColor::colorWithRedGreenBlueAlpha(1, 0.5, 0, 0.6));
            return r;
        }
        if (auto line = std::dynamic_pointer_cast<MKPolyline>(overlay)) {
            auto r = MKPolylineRenderer::initWithPolyline(line);
            r->setStrokeColor(UIColor::blueColor());
            r->setLineWidth(3);
            return r;
        }
        return nullptr;
    }
    Ref<MKOverlayView> mapViewViewForOverlay(const Ref<MKMapView>&, const Ref<MKOverlay>& overlay) override
    {
        log.push_back("view-for-overlay");
        return FillingOverlayView::initWithOverlay(overlay);
    }
    void mapViewDidUpdateUserLocation(const Ref<MKMapView>&, const Ref<MKUserLocation>&) override
    {
        log.push_back("user-location");
    }
    void mapViewDidChangeUserTrackingModeAnimated(const Ref<MKMapView>&, MKUserTrackingMode mode, bool) override
    {
        log.push_back("tracking " + std::to_string(mode));
    }

    // The views made by this delegate, in order of creation. Holding references keeps them alive
    // after they leave the map, so a test can tell by identity whether a view shown later is one
    // of these.
    std::vector<Ref<MKAnnotationView>> made;
};

// Width over height, to be compared with the same ratio of a view's size. The height must not be
// zero.
double aspectOf(MKMapRect r)
{
    return r.size.width / r.size.height;
}

// The fraction of pixels that differ between two renderings of the same size.
double differingFraction(const Ref<UIImage>& a, const Ref<UIImage>& b)
{
    // The buffers hold four bytes a pixel, and the loop steps by whole pixels. The first three
    // bytes are colour, and their differences are summed; the fourth is left out. A sum must
    // exceed 24 to count, so 8 off in each channel (24) is still equal while 9, 8 and 8 (25) is a
    // difference.
    auto pa = a->CGImage()->nativeARGB(), pb = b->CGImage()->nativeARGB();
    // Buffers of unequal length, or empty ones, count as wholly different. This also keeps the
    // loop within both buffers and the division below away from zero.
    if (pa.size() != pb.size() || pa.empty())
        return 1;
    size_t differing = 0;
    for (size_t i = 0; i < pa.size(); i += 4)
        if (std::abs(pa[i] - pb[i]) + std::abs(pa[i + 1] - pb[i + 1]) + std::abs(pa[i + 2] - pb[i + 2]) > 24)
            ++differing;
    return double(differing) / double(pa.size() / 4);
}

} // namespace

// Sets a region on views of several shapes and checks that the visible rect takes the view's
// aspect by growing one side of the request. For the 400 by 200 view, 2 by 2 degrees at latitude
// 48 is about 1.5 times as tall as wide on the map, so the height is kept and the width grows to
// about 6 degrees. The 200 by 400 view with 1 by 8 degrees goes the other way.
TEST_F(MKMapViewTest, RegionsAreWidenedToTheViewsAspectAroundTheirCentre)
{
    struct Case {
        const char* name;
        CGSize view;
        MKCoordinateRegion region;
    };
    const Case cases[] = {
        { "wide view, square region", { 400, 200 }, { { 48.0, 11.0 }, { 2, 2 } } },
        { "tall view, wide region", { 200, 400 }, { { -33.9, 151.2 }, { 1, 8 } } },
        { "square view, tall region", { 300, 300 }, { { 0, 0 }, { 10, 1 } } },
        { "whole world is held in the world", { 400, 200 }, { { 0, 0 }, { 170, 360 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = MKMapView::initWithFrame(CGRectMake(0, 0, c.view.width, c.view.height));
        // Asked before the region is set, so that the prediction comes from the request alone and
        // can be held against what the map shows afterwards.
        auto fits = map->regionThatFits(c.region);
        map->setRegion(c.region);
        auto visible = map->visibleMapRect();
        EXPECT_NEAR(aspectOf(visible), c.view.width / c.view.height, 1e-9);
        EXPECT_LE(visible.size.width, kMKMapWorldSide + 1e-6);
        EXPECT_NEAR(map->region().span.latitudeDelta, fits.span.latitudeDelta, 1e-6);
        EXPECT_NEAR(map->region().span.longitudeDelta, fits.span.longitudeDelta, 1e-6);
        auto requested = MKMapRectForCoordinateRegion(c.region);
        // The whole-world case is left out here: a request of 360 degrees cannot be widened to the
        // view's aspect and remain inside the world, so neither its centre nor its full height is
        // promised.
        if (requested.size.width < kMKMapWorldSide / 2) {
            EXPECT_NEAR(map->centerCoordinate().latitude, c.region.center.latitude, 1e-6);
            EXPECT_NEAR(map->centerCoordinate().longitude, c.region.center.longitude, 1e-6);
            // The requested area is all visible, and one side matches exactly.
            EXPECT_GE(visible.size.width + 1e-6, requested.size.width);
            EXPECT_GE(visible.size.height + 1e-6, requested.size.height);
            // Only one side has to match, because which one depends on whether the view is
            // relatively wider or taller than the request. Together with the two checks above,
            // this proves that the region is widened by no more than needed.
            EXPECT_TRUE(std::abs(visible.size.width - requested.size.width) < 1e-3
                || std::abs(visible.size.height - requested.size.height) < 1e-3);
        }
    }

    // A zero-frame map keeps what it is given; nonsense regions are refused.
    auto hidden = MKMapView::init();
    // With no size there is no aspect to fit to, so the rect comes back exactly as given, 300 by
    // 100, and can be compared for equality.
    hidden->setVisibleMapRect(MKMapRectMake(1000, 2000, 300, 100));
    EXPECT_TRUE(MKMapRectEqualToRect(hidden->visibleMapRect(), MKMapRectMake(1000, 2000, 300, 100)));
    // A centre that is not a number is refused with an exception, and so is a negative span on the
    // next line, before either could reach the projection arithmetic.
    EXPECT_THROW(hidden->setRegion({ { NAN, 0 }, { 1, 1 } }), NSException);
    EXPECT_THROW(hidden->setRegion({ { 10, 10 }, { -1, 1 } }), NSException);
}

// Turns the map to several headings and checks on which side of the middle a place due east
// appears, then sends points to coordinates and back. The direction test catches a rotation with
// the wrong sign, which a round trip alone would let through.
TEST_F(MKMapViewTest, CoordinatesAndPointsConvertBothWaysAtAnyHeading)
{
    auto map = shownMap(400, 300);
    map->setRegion({ { 51.5, -0.1 }, { 1, 1 } });
    const CLLocationCoordinate2D east { 51.5, 0.2 };
    struct Case {
        double heading;
        // Where a point due east of the centre should appear, relative to the middle.
        int dx, dy;
    };
    // Heading is the compass direction at the top of the view, and y grows downwards. Facing east
    // (90) puts the eastern place straight above the middle, so dy is -1; facing north-east (45)
    // puts it to the upper right, so dx is +1 and dy is -1.
    const Case cases[] = { { 0, +1, 0 }, { 90, 0, -1 }, { 180, -1, 0 }, { 270, 0, +1 }, { 45, +1, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        auto camera = map->camera();
        camera->setHeading(c.heading);
        map->setCamera(camera);
        EXPECT_NEAR(map->camera()->heading(), c.heading, 1e-9);
        auto p = map->convertCoordinateToPointToView(east, map);
        // Offsets under a millionth of a point count as zero, since rotation by sines and cosines
        // leaves rounding residue on an axis where the exact answer is 0.
        auto sign = [](double v) { return std::abs(v) < 1e-6 ? 0 : (v > 0 ? 1 : -1); };
        EXPECT_EQ(sign(p.x - 200), c.dx);
        EXPECT_EQ(sign(p.y - 150), c.dy);
        for (CGPoint q : { CGPointMake(0, 0), CGPointMake(399, 17), CGPointMake(123, 299) }) {
            // A null view stands for the window's coordinates. The map fills the window from its
            // origin, so these are the same numbers as the map's own points.
            auto coordinate = map->convertPointToCoordinateFromView(q, nullptr);
            auto back = map->convertCoordinateToPointToView(coordinate, nullptr);
            EXPECT_NEAR(back.x, q.x, 1e-6);
            EXPECT_NEAR(back.y, q.y, 1e-6);
        }
    }

    // Resizing keeps the centre and the zoom scale, and the visible rect follows the new aspect.
    double scale = map->zoomScale();
    auto center = map->centerCoordinate();
    map->setFrame(CGRectMake(0, 0, 800, 200));
    EXPECT_NEAR(map->zoomScale(), scale, 1e-12);
    EXPECT_NEAR(map->centerCoordinate().latitude, center.latitude, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().longitude, center.longitude, 1e-9);
}

// Fits a target rect into the part of the view left free by a padding. The 4:1 target is limited
// by width: with no padding, 2,000,000 map points span 400 view points and the fitted rect is
// 2,000,000 by 1,500,000; with 200 points of left padding only 200 are left, so the fitted rect
// doubles to 4,000,000 by 3,000,000.
TEST_F(MKMapViewTest, MapRectThatFitsLeavesThePaddingFree)
{
    auto map = shownMap(400, 300);
    const MKMapRect target = MKMapRectMake(100000000, 90000000, 2000000, 500000);
    const UIEdgeInsets paddings[]
        = { UIEdgeInsetsZero, UIEdgeInsetsMake(50, 10, 10, 10), UIEdgeInsetsMake(0, 200, 0, 0) };
    for (const auto& padding : paddings) {
        SCOPED_TRACE(padding.left + padding.top);
        auto fitted = map->mapRectThatFitsEdgePadding(target, padding);
        // The fitted rect describes the whole view with its padding included, so its aspect is the
        // view's 4:3 and not that of the free area.
        EXPECT_NEAR(aspectOf(fitted), 400.0 / 300.0, 1e-9);
        map->setVisibleMapRectEdgePaddingAnimated(target, padding, false);
        // The target's corners land inside the padded area, touching it on one axis.
        auto topLeft = map->convertCoordinateToPointToView(MKCoordinateForMapPoint(target.origin), map);
        auto bottomRight = map->convertCoordinateToPointToView(
            MKCoordinateForMapPoint(MKMapPointMake(MKMapRectGetMaxX(target), MKMapRectGetMaxY(target))), map);
        EXPECT_GE(topLeft.x, padding.left - 1e-3);
        EXPECT_GE(topLeft.y, padding.top - 1e-3);
        EXPECT_LE(bottomRight.x, 400 - padding.right + 1e-3);
        EXPECT_LE(bottomRight.y, 300 - padding.bottom + 1e-3);
        // Without this a fit that zoomed out too far would pass, as the four checks above only
        // demand that the target lies inside.
        EXPECT_TRUE(std::abs(topLeft.x - padding.left) < 1e-3 || std::abs(topLeft.y - padding.top) < 1e-3);
    }
}

// Builds a camera from a centre, an eye position and an altitude, and checks that the map gives
// back what it was set to. The eye is 0.1 degrees, about 11.1 km, south of the centre and 5 km up,
// so the pitch from straight down is the arctangent of 11100 / 5000, about 66 degrees.
TEST_F(MKMapViewTest, CameraAltitudeAndHeadingRoundTrip)
{
    auto map = shownMap(400, 300);
    auto camera = MKMapCamera::cameraLookingAtCenterCoordinate({ 40.0, -74.0 }, { 39.9, -74.0 }, 5000);
    EXPECT_NEAR(camera->heading(), 0, 1e-6); // the eye is due south, looking north
    EXPECT_NEAR(camera->pitch(), std::atan(11100.0 / 5000) * 180 / M_PI, 0.5);
    map->setCamera(camera);
    auto seen = map->camera();
    EXPECT_NEAR(seen->altitude(), 5000, 1e-3);
    EXPECT_NEAR(seen->centerCoordinate().latitude, 40.0, 1e-6);
    EXPECT_NEAR(seen->pitch(), camera->pitch(), 1e-6);
    camera->setHeading(-90);
    // Headings are kept in the range from 0 up to 360: -90 turns into 270.
    EXPECT_EQ(camera->heading(), 270);
}

// The rotate and pitch switches govern gestures only, so a camera set by code must take effect
// with either switch off, animated or not, and must leave the switches as they were.
TEST_F(MKMapViewTest, CodeSetsHeadingAndPitchWhateverTheGestureSwitchesSay)
{
    struct Case {
        bool rotateEnabled, pitchEnabled, animated;
    };
    const Case cases[] = {
        { true, true, false },
        { false, false, false },
        { false, true, false },
        { true, false, false },
        { false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotate " << c.rotateEnabled << " pitch " << c.pitchEnabled << " animated "
                                        << c.animated);
        auto map = shownMap(400, 300);
        map->setRotateEnabled(c.rotateEnabled);
        map->setPitchEnabled(c.pitchEnabled);
        // Eye and centre are the same place, which gives a camera looking straight down. Heading
        // and pitch are then set explicitly, so they do not come from the geometry of the two
        // positions.
        auto camera = MKMapCamera::cameraLookingAtCenterCoordinate({ 40.0, -74.0 }, { 40.0, -74.0 }, 3000);
        camera->setHeading(125);
        camera->setPitch(40);
        map->setCameraAnimated(camera, c.animated);
        // Two seconds outlast the animated case's move, so the camera is read at its end position.
        // For moves at once the wait changes nothing.
        m_clock.advance(2);
        drainAll();
        auto seen = map->camera();
        EXPECT_NEAR(seen->heading(), 125, 1e-6);
        EXPECT_NEAR(seen->pitch(), 40, 1e-6);
        EXPECT_EQ(map->isRotateEnabled(), c.rotateEnabled);
        EXPECT_EQ(map->isPitchEnabled(), c.pitchEnabled);
    }
}

// Compares the rect query of a map without a size with a plain scan over the same annotations,
// after additions, a repeated addition, a bulk removal and a move. The delegate must not be asked
// for any view in the meantime, since nothing can be seen.
TEST_F(MKMapViewTest, HiddenMapAnswersRectQueriesFromItsIndexAndAsksForNoViews)
{
    auto map = MKMapView::init();
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    // A fixed seed makes the random places and rects the same on each run with a given standard
    // library, so a failure can be repeated.
    std::mt19937 random(7);
    // Latitudes stop at 80 degrees because the map's projection stretches towards the poles and
    // cannot show them; longitudes cover the full circle.
    std::uniform_real_distribution<double> latitude(-80, 80), longitude(-180, 180);
    std::vector<Ref<MKAnnotation>> all;
    for (int i = 0; i < 3000; ++i)
        all.push_back(pointAt(latitude(random), longitude(random)));
    map->addAnnotations(all);
    map->addAnnotation(all.front()); // already there
    EXPECT_EQ(map->annotations().size(), all.size());
    std::vector<Ref<MKAnnotation>> half(all.begin(), all.begin() + 1500);
    map->removeAnnotations(half);
    std::vector<Ref<MKAnnotation>> kept(all.begin() + 1500, all.end());
    // One that moves is found at its new place.
    std::dynamic_pointer_cast<MKPointAnnotation>(kept.front())->setCoordinate({ 1, 1 });
    map->layoutIfNeeded();
    drainAll();

    // Rects inside the world (the brute-force scan below does not wrap around the 180th meridian).
    std::uniform_real_distribution<double> side(1e6, 6e7), origin(0, kMKMapWorldSide - 6e7);
    for (int q = 0; q < 20; ++q) {
        MKMapRect rect = MKMapRectMake(origin(random), origin(random), side(random), side(random));
        // The first rect is fixed, not random: it starts at latitude 2, longitude 0 and extends
        // south and east, since map y grows southwards. It therefore holds the annotation just
        // moved to (1, 1), and a query still using the old place would miss it.
        if (q == 0)
            rect = MKMapRectMake(MKMapPointForCoordinate({ 2, 0 }).x, MKMapPointForCoordinate({ 2, 0 }).y, 2e6, 2e6);
        size_t expected = 0;
        for (const auto& a : kept)
            if (MKMapRectContainsPoint(rect, MKMapPointForCoordinate(a->coordinate())))
                ++expected;
        SCOPED_TRACE(MKStringFromMapRect(rect));
        EXPECT_EQ(map->annotationsInMapRect(rect).size(), expected);
        if (q == 0) {
            EXPECT_GE(expected, 1u); // the moved annotation
        }
    }
    EXPECT_TRUE(delegate->log.empty());
    EXPECT_EQ(map->annotationContainerView()->subviews().size(), 0u);
}

// Follows annotation views through their life: made when in sight, placed by their offset, queued
// when the map moves away, handed out again, moved with the annotation and given up on removal.
TEST_F(MKMapViewTest, AnnotationViewsAreMadeInOrderPlacedAndReused)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setRegion({ { 10, 10 }, { 4, 4 } });
    auto a = pointAt(10, 10, "A"), b = pointAt(11, 11, "B"), far = pointAt(-40, 120, "far");
    // Setting the region has already logged its own calls; clearing here leaves only what adding
    // the annotations causes.
    delegate->log.clear();
    map->addAnnotations({ a, b, far });
    UIApplicationHost::runUntilIdle();
    // The far annotation is absent because it is out of sight, and the two visible views are
    // announced in a single call and not one by one.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "view-for A", "view-for B", "did-add 2" }));

    // The view's centre is the annotation's point moved by the centre offset.
    auto viewA = map->viewForAnnotation(a);
    ASSERT_TRUE(viewA);
    auto pointA = map->convertCoordinateToPointToView(a->coordinate(), map->annotationContainerView());
    EXPECT_NEAR(viewA->center().x, pointA.x, 1e-6);
    EXPECT_NEAR(viewA->center().y, pointA.y - 10, 1e-6);
    EXPECT_FALSE(map->viewForAnnotation(far));
    EXPECT_EQ(NSStringFromClass(map->annotationContainerView()->objectClass()), "MKAnnotationContainerView");

    // Moving away sends both views to the reuse queue; the far annotation gets one of them back.
    delegate->log.clear();
    map->setCenterCoordinate({ -40, 120 });
    // No wait is needed here: a move at once makes the newly visible view before it returns,
    // between the two region calls. A delegate can therefore rely on the views being in place when
    // it hears did-change.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "will-change", "view-for far", "did-add 1", "did-change" }));
    // Still two, so the far annotation's view was taken from the queue. Its reuse count of exactly
    // 1 below shows that it was readied once on the way.
    EXPECT_EQ(delegate->made.size(), 2u);
    auto viewFar = map->viewForAnnotation(far);
    EXPECT_TRUE(viewFar == delegate->made[0] || viewFar == delegate->made[1]);
    EXPECT_EQ(viewFar->annotation(), far);
    EXPECT_EQ(std::dynamic_pointer_cast<CountingAnnotationView>(viewFar)->reuses, 1);
    EXPECT_FALSE(map->viewForAnnotation(a));

    // An annotation that moves carries its view; one removed gives its view up.
    far->setCoordinate({ -40.5, 120.5 });
    // Setting the coordinate has already moved the view. There is no wait or layout between the
    // two, so the map has to react to the change itself.
    auto moved = map->convertCoordinateToPointToView(far->coordinate(), map->annotationContainerView());
    EXPECT_NEAR(viewFar->center().x, moved.x, 1e-6);
    map->removeAnnotation(far);
    EXPECT_FALSE(viewFar->superview());
    EXPECT_EQ(map->dequeueReusableAnnotationViewWithIdentifier("plane") != nullptr, true);
}

// A list taken off may hold the user location, the selection, annotations with views, ones never
// added, nil and repeats: the user location stays, the selection ends, views go to the reuse queue.
TEST_F(MKMapViewTest, RemovingAMixedListKeepsTheUserLocationAndEndsTheSelection)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setRegion({ { 10, 10 }, { 4, 4 } });
    // Puts the map's own user location among the annotations. The simulator has been given no
    // coordinate in this test, so it is listed without a position.
    map->setShowsUserLocation(true);
    auto a = pointAt(10, 10, "A"), b = pointAt(11, 11, "B"), c = pointAt(9, 9, "C"), never = pointAt(10, 10, "N");
    map->addAnnotations({ a, b, c });
    UIApplicationHost::runUntilIdle();
    map->setSelectedAnnotations({ b });
    auto viewB = map->viewForAnnotation(b);
    ASSERT_TRUE(viewB);
    delegate->log.clear();

    // The list names the selected annotation twice, a null entry, one that was not added but lies
    // on the same spot as A, and the user location. Only A and B are to go; matching by coordinate
    // instead of identity, or handling B twice, would show in the checks below.
    map->removeAnnotations({ b, never, nullptr, std::static_pointer_cast<MKAnnotation>(map->userLocation()), a, b });
    EXPECT_EQ(map->annotations(),
        (std::vector<Ref<MKAnnotation>> { std::static_pointer_cast<MKAnnotation>(map->userLocation()), c }));
    // Exactly one entry: the selection ends once although B is named twice, and no new view is
    // asked for.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "deselect B" }));
    EXPECT_TRUE(map->selectedAnnotations().empty());
    EXPECT_FALSE(viewB->superview());
    EXPECT_FALSE(map->viewForAnnotation(a));
    EXPECT_TRUE(map->viewForAnnotation(c));

    // A list of which nothing is on the map changes nothing.
    map->removeAnnotations({ never, a });
    EXPECT_EQ(map->annotations().size(), 2u);
    EXPECT_EQ(map->annotationCount(), 2u);
    // Passing the map its own full list is allowed, and it takes off C but leaves the user
    // location, which goes only when showing it is switched off.
    map->removeAnnotations(map->annotations());
    EXPECT_EQ(map->annotations(),
        (std::vector<Ref<MKAnnotation>> { std::static_pointer_cast<MKAnnotation>(map->userLocation()) }));
    EXPECT_EQ(map->annotationCount(), 1u);
}

// Opens a callout by code, changes the title while it is open, presses its accessory, moves the
// selection on and then clears and restores it by taps. The log at the end checks the order of all
// these steps at once.
TEST_F(MKMapViewTest, SelectionOpensACalloutThatFollowsTheTitleAndTapsOnEmptyMapClearIt)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setRegion({ { 10, 10 }, { 4, 4 } });
    auto a = pointAt(10, 10, "Flight 1"), b = pointAt(11, 11, "Flight 2");
    map->addAnnotations({ a, b });
    UIApplicationHost::runUntilIdle();
    auto button = UIButton::buttonWithType(UIButtonTypeDetailDisclosure);
    // The annotation's view has to exist before it can be given an accessory, which is why the
    // application was run until idle first.
    map->viewForAnnotation(a)->setRightCalloutAccessoryView(button);
    delegate->log.clear();

    map->setSelectedAnnotations({ a });
    ASSERT_TRUE(map->calloutView());
    EXPECT_EQ(map->calloutView()->titleText(), "Flight 1");
    a->setTitle(std::string("Flight 1 climbing"));
    a->setSubtitle(std::string("FL350"));
    // The open callout is read again with no wait or new selection in between, so it must follow
    // the annotation's changes directly.
    EXPECT_EQ(map->calloutView()->titleText(), "Flight 1 climbing");
    EXPECT_EQ(map->calloutView()->subtitleText(), "FL350");
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);

    // Selecting another closes the first; a tap on an empty spot lands on the container and
    // clears the selection.
    map->selectAnnotationAnimated(b, false);
    EXPECT_EQ(map->selectedAnnotations(), std::vector<Ref<MKAnnotation>> { b });
    // Near the lower left corner, away from both views: A stands in the middle of the map and B up
    // and to the right of it.
    auto empty = CGPointMake(20, 280);
    auto hit = m_window->hitTest(empty, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->className(), "MKAnnotationContainerView");
    UIApplicationHost::tap(empty);
    UIApplicationHost::runUntilIdle();
    // The second lets the tap take effect and also keeps it apart from the next one. Taps a tenth
    // of a second apart count as a double tap elsewhere in these tests.
    m_clock.advance(1);
    drainAll();
    EXPECT_TRUE(map->selectedAnnotations().empty());
    EXPECT_FALSE(map->calloutView());
    // A tap on an annotation's view selects it.
    auto viewB = map->viewForAnnotation(b);
    // (10, 10) is the middle of the 20-point-square view, converted to window coordinates because
    // that is where synthetic touches are given.
    UIApplicationHost::tap(viewB->convertPointToView(CGPointMake(10, 10), nullptr));
    m_clock.advance(1);
    drainAll();
    EXPECT_EQ(map->selectedAnnotations(), std::vector<Ref<MKAnnotation>> { b });
    EXPECT_TRUE(viewB->isSelected());
    // The accessory and deselect entries carry the new title, since the delegate reads it from the
    // annotation at the time of the call. Selecting another annotation reports the deselection
    // before the new selection.
    EXPECT_EQ(delegate->log,
        (std::vector<std::string> { "select Flight 1", "accessory Flight 1 climbing", "deselect Flight 1 climbing",
            "select Flight 2", "deselect Flight 2", "select Flight 2" }));
}

// Checks the stacking of overlays, how often the delegate is asked to draw them, a picture of the
// result, and the fallback from renderer to overlay view. The last part compares how the map types
// look.
TEST_F(MKMapViewTest, OverlaysStackByLevelThenAddOrderAndDrawOverTheBaseMap)
{
    auto map = shownMap(240, 180);
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setRegion({ { 20, 0 }, { 60, 80 } });
    auto land = MKPolygon::polygonWithCoordinates({ { 0, -30 }, { 40, -30 }, { 40, 30 }, { 0, 30 } });
    auto route = MKPolyline::polylineWithCoordinates({ { -10, -40 }, { 50, 40 } });
    auto under = MKPolyline::polylineWithCoordinates({ { 45, -40 }, { -5, 40 } });
    delegate->log.clear();
    map->addOverlay(land);
    map->addOverlay(route);
    map->addOverlayLevel(under, MKOverlayLevelAboveRoads);
    map->addOverlay(route); // already there
    // The line above the roads comes first although it was added last, because the level decides
    // before the order of adding. The route appears once: adding it again neither repeats nor
    // moves it.
    EXPECT_EQ(map->overlays(), (std::vector<Ref<MKOverlay>> { under, land, route }));
    EXPECT_EQ(map->overlaysInLevel(MKOverlayLevelAboveLabels), (std::vector<Ref<MKOverlay>> { land, route }));
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "renderer-for", "renderer-for", "renderer-for" }));
    ASSERT_TRUE(map->rendererForOverlay(land));
    EXPECT_EQ(delegate->log.size(), 3u); // asked once each

    // The delegate answers "pin" with null, so the picture includes the map's own pin and not a
    // view of the counting class.
    map->addAnnotation(pointAt(20, 0, "pin"));
    auto image = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(image);
    EXPECT_TRUE(GoldenImage::matches(image->CGImage(), VX_TEST_DIR "/golden/mapview.png"));

    map->removeOverlay(land);
    EXPECT_EQ(map->overlays(), (std::vector<Ref<MKOverlay>> { under, route }));

    // An overlay with no renderer is drawn by the view the older delegate call gives.
    struct BoxOverlay : public MKShape, public MKOverlay {
        explicit BoxOverlay(Passkey key)
            : MKShape(key)
        {
        }
        static Ref<BoxOverlay> init() { return make<BoxOverlay>(); }
        CLLocationCoordinate2D coordinate() const override { return { 20, 0 }; }
        // A square of 1e7 map points centred on (20, 0). The overlay view paints exactly this
        // area, so the pixel tested below falls inside it.
        MKMapRect boundingMapRect() const override
        {
            auto p = MKMapPointForCoordinate({ 20, 0 });
            return MKMapRectMake(p.x - 5e6, p.y - 5e6, 1e7, 1e7);
        }
    };
    auto box = BoxOverlay::init();
    delegate->log.clear();
    map->addOverlay(box);
    // The renderer call is asked first, and the view call follows only because the renderer came
    // back null.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "renderer-for", "view-for-overlay" }));
    ASSERT_TRUE(map->viewForOverlay(box));
    auto rendering = UIApplicationHost::renderKeyWindow();
    auto boxed = rendering->CGImage()->nativeARGB();
    // A pixel beside the pin, inside the box.
    auto middle = map->convertCoordinateToPointToView({ 20, 0 }, nullptr);
    // The view point is shifted 12 points right and 4 down to miss the pin, then multiplied by the
    // image's scale to get pixels. At scale 2, a middle of (120, 90) gives pixel (264, 188).
    size_t x = size_t((middle.x + 12) * rendering->scale()), y = size_t((middle.y + 4) * rendering->scale());
    // Rows follow each other without gaps, four bytes to a pixel, so the byte offset is (row times
    // width plus column) times 4. The bytes are read as blue, green and red.
    size_t at = (y * rendering->CGImage()->width() + x) * 4;
    EXPECT_LT(boxed[at + 0], 40); // blue
    EXPECT_GT(boxed[at + 1], 200); // green
    EXPECT_LT(boxed[at + 2], 40); // red
    map->removeOverlay(box);
    // The map types look different from one another.
    std::vector<Ref<UIImage>> looks;
    for (auto type : { MKMapTypeStandard, MKMapTypeSatellite, MKMapTypeHybrid }) {
        map->setMapType(type);
        looks.push_back(UIApplicationHost::renderKeyWindow());
    }
    EXPECT_GT(differingFraction(looks[0], looks[1]), 0.02);
    // The hybrid type resembles the satellite one far more than the standard type does, so this
    // threshold is a tenth of the one above.
    EXPECT_GT(differingFraction(looks[1], looks[2]), 0.002);
}

// Feeds touches to the map and checks the distance panned, the zoom of a double tap and the order
// of delegate calls. Comparing the exact distance shows that none of the finger's travel is lost
// while the drag is being recognised.
TEST_F(MKMapViewTest, PanAndDoubleTapMoveTheRegionThroughTheDelegate)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setRegion({ { 0, 0 }, { 10, 10 } });
    UIApplicationHost::runUntilIdle();
    auto before = map->visibleMapRect();
    delegate->log.clear();

    // Dragging 100 points left moves the map 100 points' worth east.
    auto touch = UIApplicationHost::touchDown(CGPointMake(300, 150));
    // Five moves of 20 points, from 300 to 200, with the clock advancing between them, so the
    // recogniser sees a steady drag and not one jump.
    for (int x = 280; x >= 200; x -= 20) {
        m_clock.advance(0.02);
        UIApplicationHost::touchMove(touch, CGPointMake(x, 150));
    }
    UIApplicationHost::touchUp(touch);
    drainAll();
    auto after = map->visibleMapRect();
    // The zoom scale is view points per map point, so multiplying the shift of the origin by it
    // gives view points: 100, the same as the finger. The origin's x grows because dragging left
    // brings the east into view.
    EXPECT_NEAR((after.origin.x - before.origin.x) * map->zoomScale(), 100, 1e-6);
    EXPECT_NEAR(after.origin.y, before.origin.y, 1e-6);
    ASSERT_GE(delegate->log.size(), 2u);
    EXPECT_EQ(delegate->log.front(), "will-change");
    EXPECT_EQ(delegate->log.back(), "did-change");

    // A double tap zooms in twice over, keeping the tapped spot under the finger.
    m_clock.advance(1);
    auto spot = CGPointMake(100, 100);
    // The coordinate under the finger has to be read before the zoom; afterwards the same screen
    // point could be a different place if the map zoomed about its middle.
    auto under = map->convertPointToCoordinateFromView(spot, map);
    double scale = map->zoomScale();
    UIApplicationHost::tap(spot);
    m_clock.advance(0.1);
    UIApplicationHost::tap(spot);
    m_clock.advance(1);
    drainAll();
    EXPECT_NEAR(map->zoomScale(), scale * 2, 1e-9);
    auto still = map->convertCoordinateToPointToView(under, map);
    EXPECT_NEAR(still.x, spot.x, 1e-6);
    EXPECT_NEAR(still.y, spot.y, 1e-6);

    // With zooming off, double taps do nothing.
    map->setZoomEnabled(false);
    UIApplicationHost::tap(spot);
    m_clock.advance(0.1);
    UIApplicationHost::tap(spot);
    m_clock.advance(1);
    drainAll();
    // Still twice the scale taken before the first double tap, so the second pair of taps changed
    // nothing.
    EXPECT_NEAR(map->zoomScale(), scale * 2, 1e-9);
}

// Moves the simulated device and follows its effect on the map: first only the annotation moves,
// then, with tracking on, the map centres on it. Hiding the user location at the end must also end
// tracking.
TEST_F(MKMapViewTest, UserLocationFollowsTheSimulatedDeviceAndTrackingCentresOnIt)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setRegion({ { 0, 0 }, { 1, 1 } });
    map->setShowsUserLocation(true);
    EXPECT_EQ(map->annotations().front(), std::static_pointer_cast<MKAnnotation>(map->userLocation()));
    // The user location is already listed as an annotation, but until a fix arrives it has no
    // place, so even a query for the whole world does not find it.
    EXPECT_TRUE(map->annotationsInMapRect(MKMapRectWorld).empty()); // no fix yet
    delegate->log.clear();

    LocationSimulator::shared().setCoordinate({ 47.45, 8.56 });
    drainAll();
    EXPECT_NEAR(map->userLocation()->coordinate().latitude, 47.45, 1e-9);
    // A fix alone produces just this call. The map does not move, and its region around (0, 0)
    // leaves the device out of sight.
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "user-location" }));
    EXPECT_FALSE(map->isUserLocationVisible());

    delegate->log.clear();
    map->setUserTrackingMode(MKUserTrackingModeFollow);
    EXPECT_TRUE(map->isUserLocationVisible());
    // Turning tracking on centres the map with no clock time passing, unlike the next fix, which
    // is approached by an animation.
    EXPECT_NEAR(map->centerCoordinate().longitude, 8.56, 1e-9);
    LocationSimulator::shared().setCoordinate({ 47.46, 8.57 });
    drainAll();
    // Following glides to the new fix.
    EXPECT_LT(map->centerCoordinate().longitude, 8.57 - 1e-6);
    m_clock.advance(kMKMapAnimationDuration);
    EXPECT_NEAR(map->centerCoordinate().longitude, 8.57, 1e-9);
    // The mode change is reported before the region calls it brings about; 1 is the value of the
    // follow mode.
    EXPECT_EQ(delegate->log.front(), "tracking 1");

    map->setShowsUserLocation(false);
    EXPECT_EQ(map->userTrackingMode(), MKUserTrackingModeNone);
    EXPECT_TRUE(map->annotations().empty());
}

namespace {

// What a map shows, to compare two maps or two moments of one.
struct Shown {
    CLLocationCoordinate2D center;
    double zoomScale;
    double heading;
    double pitch;
};

Shown shownBy(const Ref<MKMapView>& map)
{
    auto camera = map->camera();
    return { map->centerCoordinate(), map->zoomScale(), camera->heading(), camera->pitch() };
}

// The region calls among what a delegate wrote down.
std::vector<std::string> regionCalls(const std::vector<std::string>& log)
{
    std::vector<std::string> calls;
    for (const auto& entry : log)
        if (entry.starts_with("will-change") || entry.starts_with("did-change"))
            calls.push_back(entry);
    return calls;
}

// Zoom scales are compared by ratio, because they are tiny numbers: 400 view points over 2,000,000
// map points is 0.0002, where a fixed tolerance would hide large relative errors. The zoom scale
// of the second argument must not be zero. Headings are compared without wrapping, so 0 and
// 359.99999999 count as different.
bool sameShown(const Shown& a, const Shown& b)
{
    return std::abs(a.center.latitude - b.center.latitude) < 1e-7
        && std::abs(a.center.longitude - b.center.longitude) < 1e-7 && std::abs(a.zoomScale / b.zoomScale - 1) < 1e-9
        && std::abs(a.heading - b.heading) < 1e-7 && std::abs(a.pitch - b.pitch) < 1e-7;
}

// Uses the same tolerances as sameShown but checks each value separately, so a failure names the
// one that is off. Change the two together, as tests use one to show that a move is under way and
// the other that it has ended.
void expectShown(const Shown& seen, const Shown& expected)
{
    EXPECT_NEAR(seen.center.latitude, expected.center.latitude, 1e-7);
    EXPECT_NEAR(seen.center.longitude, expected.center.longitude, 1e-7);
    EXPECT_NEAR(seen.zoomScale / expected.zoomScale, 1, 1e-9);
    EXPECT_NEAR(seen.heading, expected.heading, 1e-7);
    EXPECT_NEAR(seen.pitch, expected.pitch, 1e-7);
}

// Every annotation view stands on its annotation's point (moved by its centre offset).
void expectViewsOnTheirPoints(const Ref<MKMapView>& map)
{
    for (const auto& subview : map->annotationContainerView()->subviews()) {
        auto view = std::dynamic_pointer_cast<MKAnnotationView>(subview);
        // The container also holds the open callout, which is not an annotation view, and such
        // subviews are passed over.
        if (!view || !view->annotation())
            continue;
        auto point
            = map->convertCoordinateToPointToView(view->annotation()->coordinate(), map->annotationContainerView());
        EXPECT_NEAR(view->center().x, point.x + view->centerOffset().x, 1e-6);
        EXPECT_NEAR(view->center().y, point.y + view->centerOffset().y, 1e-6);
    }
}

} // namespace

// Runs one scenario for each way of moving the map. A twin map makes the move at once to find the
// end state, while the shown map animates and is checked at the start, halfway and at the end.
TEST_F(MKMapViewTest, AnimatedMovesRunOnTheClockAndTellTheDelegateOnceAtTheEnd)
{
    using Move = std::function<void(const Ref<MKMapView>&, const std::vector<Ref<MKAnnotation>>&, bool animated)>;
    struct Case {
        const char* name;
        MKCoordinateRegion start;
        Move move;
    };
    // The meridian case goes from longitude 175 to -175, which is 10 degrees eastwards or 350 back
    // across the world. The halfway check there tells the two apart: the short way passes 180, the
    // long way passes 0.
    const Case cases[] = {
        { "region", { { 10, 10 }, { 4, 4 } },
            [](auto& map, auto&, bool animated) {
                map->setRegionAnimated({ { 12, 14 }, { 1, 1 } }, animated);
            } },
        { "centre", { { 10, 10 }, { 4, 4 } },
            [](auto& map, auto&, bool animated) {
                map->setCenterCoordinateAnimated({ 9, 8 }, animated);
            } },
        { "centre across the 180th meridian", { { 10, 175 }, { 4, 4 } },
            [](auto& map, auto&, bool animated) {
                map->setCenterCoordinateAnimated({ 10, -175 }, animated);
            } },
        { "visible map rect", { { 10, 10 }, { 4, 4 } },
            [](auto& map, auto&, bool animated) {
                auto p = MKMapPointForCoordinate({ 30, 40 });
                map->setVisibleMapRectAnimated(MKMapRectMake(p.x, p.y, 4e6, 1e6), animated);
            } },
        { "camera", { { 10, 10 }, { 4, 4 } },
            [](auto& map, auto&, bool animated) {
                auto camera = MKMapCamera::camera();
                camera->setCenterCoordinate({ 11, 9 });
                camera->setAltitude(90000);
                camera->setHeading(300);
                camera->setPitch(40);
                map->setCameraAnimated(camera, animated);
            } },
        { "annotations", { { 10, 10 }, { 4, 4 } },
            [](auto& map, auto& annotations, bool animated) { map->showAnnotationsAnimated(annotations, animated); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = shownMap(400, 300);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->withFlags = true;
        map->setDelegate(delegate);
        map->setRegion(c.start);
        std::vector<Ref<MKAnnotation>> annotations { pointAt(c.start.center.latitude, c.start.center.longitude, "A"),
            pointAt(10.5, 11, "B"), pointAt(13, 15, "C") };
        map->addAnnotations(annotations);
        UIApplicationHost::runUntilIdle();
        // A stands at the starting centre and is left out, so showing just B and C forces the
        // region to change.
        std::vector<Ref<MKAnnotation>> shownOnes { annotations[1], annotations[2] };

        // The same move at once, on a twin map, gives where the animation must end.
        auto twin = MKMapView::initWithFrame(CGRectMake(0, 0, 400, 300));
        twin->setRegion(c.start);
        c.move(twin, shownOnes, false);
        auto expectedEnd = shownBy(twin);
        auto start = shownBy(map);
        // If start and end were the same, the halfway checks below could not hold, so the case
        // stops here.
        ASSERT_FALSE(sameShown(start, expectedEnd));

        delegate->log.clear();
        c.move(map, shownOnes, true);
        // The announcement is made before the call returns, but the map has not yet moved: the
        // next line still finds the starting position.
        EXPECT_EQ(delegate->log, std::vector<std::string> { "will-change animated" });
        expectShown(shownBy(map), start);

        m_clock.advance(kMKMapAnimationDuration / 2);
        auto halfway = shownBy(map);
        EXPECT_FALSE(sameShown(halfway, start));
        EXPECT_FALSE(sameShown(halfway, expectedEnd));
        // Only region calls are counted here, since views for annotations coming into sight may be
        // requested during the animation.
        EXPECT_EQ(regionCalls(delegate->log).size(), 1u);
        expectViewsOnTheirPoints(map);
        if (std::string(c.name) == "centre across the 180th meridian") {
            EXPECT_GT(std::abs(halfway.center.longitude), 175); // the short way, not back across the world
        }

        // Together with the half above, this is one and a half times the animation's length, so
        // the move has certainly ended.
        m_clock.advance(kMKMapAnimationDuration);
        EXPECT_EQ(
            regionCalls(delegate->log), (std::vector<std::string> { "will-change animated", "did-change animated" }));
        expectShown(shownBy(map), expectedEnd);
        expectViewsOnTheirPoints(map);
        // Views for annotations that came into view were made on the way, before did-change.
        EXPECT_EQ(delegate->log.back(), "did-change animated");
        // More time brings no second did-change, so the timer has stopped.
        m_clock.advance(1);
        EXPECT_EQ(regionCalls(delegate->log).size(), 2u);
        // Takes the map out of its window before the next case shows another one.
        map->removeFromSuperview();
    }
}

// A move runs on a timer of its own, on the real clock here: a wait for the application to
// settle waits for it to end.
TEST(MKMapViewSettling, AWaitForTheApplicationToSettleWaitsForAnAnimatedMoveToEnd)
{
    // Without the fixture no virtual clock is installed. The test depends on that, because under a
    // virtual clock the move would not progress while waiting.
    ASSERT_FALSE(Clock::isVirtual());
    auto map = MKMapView::initWithFrame(CGRectMake(0, 0, 400, 300));
    map->setRegion({ { 10, 10 }, { 4, 4 } });
    map->setCenterCoordinateAnimated({ 9, 8 }, true);
    // A true result alone could mean that the wait overlooked the running move, so the end
    // position is checked as well.
    EXPECT_TRUE(UIApplicationHost::runUntilSettled(10));
    EXPECT_NEAR(map->centerCoordinate().latitude, 9, 1e-6) << "the wait ended before the move";
    EXPECT_NEAR(map->centerCoordinate().longitude, 8, 1e-6) << "the wait ended before the move";
}

// Starts a second move while one is running: another animated one, the same one again, a move at
// once and a resize. In each case the first move must end its pair of delegate calls before
// another pair begins.
TEST_F(MKMapViewTest, ANewerMoveInterruptsTheOneInFlightWhereItStands)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->withFlags = true;
    map->setDelegate(delegate);
    map->setRegion({ { 0, 0 }, { 4, 4 } });
    const std::vector<std::string> interrupted { "will-change animated", "did-change animated",
        "will-change animated" };

    // An animated move over one in flight starts from where the first one got to.
    delegate->log.clear();
    map->setCenterCoordinateAnimated({ 0, 3 }, true);
    m_clock.advance(kMKMapAnimationDuration / 4);
    // Read just before the new request, to show that it takes over from this position with no jump
    // to the old target or back to the start.
    auto reached = map->centerCoordinate();
    map->setCenterCoordinateAnimated({ 2, 0 }, true);
    EXPECT_EQ(delegate->log, interrupted);
    EXPECT_NEAR(map->centerCoordinate().longitude, reached.longitude, 1e-9);
    EXPECT_GT(reached.longitude, 0);
    m_clock.advance(kMKMapAnimationDuration);
    EXPECT_EQ(delegate->log.back(), "did-change animated");
    EXPECT_EQ(delegate->log.size(), 4u);
    EXPECT_NEAR(map->centerCoordinate().latitude, 2, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().longitude, 0, 1e-9);

    // Asking again for where the map is already heading neither restarts nor slows the move.
    delegate->log.clear();
    map->setCenterCoordinateAnimated({ -2, 0 }, true);
    m_clock.advance(kMKMapAnimationDuration / 2);
    // At this point half of the move is done. Had the repeated request restarted it, the remaining
    // half and 0.02 seconds would not be enough to reach -2, and the log would hold further
    // entries.
    map->setCenterCoordinateAnimated({ -2, 0 }, true);
    m_clock.advance(kMKMapAnimationDuration / 2 + 0.02);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "will-change animated", "did-change animated" }));
    EXPECT_NEAR(map->centerCoordinate().latitude, -2, 1e-9);

    struct Case {
        const char* name;
        std::function<void()> interrupt;
        std::vector<std::string> log;
        CLLocationCoordinate2D end;
    };
    const Case cases[] = {
        { "a move at once",
            [&] {
                map->setCenterCoordinate({ 1, 1 });
            },
            { "will-change animated", "did-change animated", "will-change at once", "did-change at once" }, { 1, 1 } },
        // A new size ends the move at its target, then keeps the zoom scale.
        { "a resize", [&] { map->setFrame(CGRectMake(0, 0, 300, 300)); },
            { "will-change animated", "did-change animated" }, { 0, 5 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the resize of the other case, so each case starts from the same size whatever the
        // order of the table.
        map->setFrame(CGRectMake(0, 0, 400, 300));
        map->setRegion({ { 0, 0 }, { 4, 4 } });
        delegate->log.clear();
        map->setCenterCoordinateAnimated({ 0, 5 }, true);
        m_clock.advance(kMKMapAnimationDuration / 4);
        c.interrupt();
        EXPECT_EQ(delegate->log, c.log);
        EXPECT_NEAR(map->centerCoordinate().latitude, c.end.latitude, 1e-9);
        EXPECT_NEAR(map->centerCoordinate().longitude, c.end.longitude, 1e-9);
        m_clock.advance(1);
        // A leftover timer of the first move would show up here, by another log entry or by
        // pulling the centre back.
        EXPECT_EQ(delegate->log, c.log); // the interrupted move is over for good
        EXPECT_NEAR(map->centerCoordinate().longitude, c.end.longitude, 1e-9);
    }

    // With view animations switched off, and on a map without a size, animated moves happen at once.
    UIView::setAnimationsEnabled(false);
    delegate->log.clear();
    map->setCenterCoordinateAnimated({ 3, 3 }, true);
    UIView::setAnimationsEnabled(true);
    EXPECT_EQ(delegate->log, (std::vector<std::string> { "will-change at once", "did-change at once" }));
    EXPECT_NEAR(map->centerCoordinate().longitude, 3, 1e-9);
    auto hidden = MKMapView::init();
    // A map without a size has nothing to animate, so it arrives without the clock being advanced.
    hidden->setCenterCoordinateAnimated({ 4, 4 }, true);
    EXPECT_NEAR(hidden->centerCoordinate().longitude, 4, 1e-9);
}

// Repeats the fitting checks on a turned map, where the target's corners no longer line up with
// the view's sides. At heading 90 the 2,000,000-point side runs along the 300-point height, so the
// scale falls from 0.0002 to 0.00015 and the target is 75 points wide on screen.
TEST_F(MKMapViewTest, FittingAccountsForTheCamerasHeading)
{
    auto map = shownMap(400, 300);
    const MKMapRect target = MKMapRectMake(100000000, 90000000, 2000000, 500000);
    // All four corners are needed: once the map is turned, a different corner can be the one that
    // reaches furthest to each side.
    const MKMapPoint corners[] = { target.origin, { MKMapRectGetMaxX(target), MKMapRectGetMinY(target) },
        { MKMapRectGetMinX(target), MKMapRectGetMaxY(target) },
        { MKMapRectGetMaxX(target), MKMapRectGetMaxY(target) } };
    struct Case {
        double heading;
        UIEdgeInsets padding;
    };
    const Case cases[] = {
        { 0, UIEdgeInsetsZero },
        { 30, UIEdgeInsetsZero },
        { 90, UIEdgeInsetsZero },
        { 135, UIEdgeInsetsMake(50, 10, 10, 10) },
        { 200, UIEdgeInsetsMake(0, 200, 0, 0) },
        { 300, UIEdgeInsetsMake(10, 20, 30, 40) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " padding left " << c.padding.left);
        auto camera = map->camera();
        camera->setHeading(c.heading);
        map->setCamera(camera);
        auto fits = map->mapRectThatFitsEdgePadding(target, c.padding);
        map->setVisibleMapRectEdgePaddingAnimated(target, c.padding, false);
        EXPECT_NEAR(map->camera()->heading(), c.heading, 1e-9);
        // What the fit promised is what the map shows.
        auto visible = map->visibleMapRect();
        EXPECT_NEAR(visible.origin.x, fits.origin.x, 1e-3);
        EXPECT_NEAR(visible.origin.y, fits.origin.y, 1e-3);
        EXPECT_NEAR(visible.size.width, fits.size.width, 1e-3);
        EXPECT_NEAR(visible.size.height, fits.size.height, 1e-3);
        // Every corner of the target is in the padded area, and the target touches it.
        double slack = 1e9;
        for (auto corner : corners) {
            auto p = map->convertCoordinateToPointToView(MKCoordinateForMapPoint(corner), map);
            EXPECT_GE(p.x, c.padding.left - 1e-3);
            EXPECT_GE(p.y, c.padding.top - 1e-3);
            EXPECT_LE(p.x, 400 - c.padding.right + 1e-3);
            EXPECT_LE(p.y, 300 - c.padding.bottom + 1e-3);
            slack = std::min<double>({ slack, p.x - c.padding.left, p.y - c.padding.top, 400 - c.padding.right - p.x,
                300 - c.padding.bottom - p.y });
        }
        EXPECT_NEAR(slack, 0, 1e-3);
        // A region set at this heading is shown whole, and regionThatFits says what is shown.
        MKCoordinateRegion region { { -20, 60 }, { 6, 2 } };
        auto expected = map->regionThatFits(region);
        map->setRegion(region);
        EXPECT_NEAR(map->region().span.latitudeDelta, expected.span.latitudeDelta, 1e-6);
        EXPECT_NEAR(map->region().span.longitudeDelta, expected.span.longitudeDelta, 1e-6);
        auto shown = MKMapRectForCoordinateRegion(map->region());
        // The shown rect is grown by one map point on each side before the test, so rounding in
        // the conversion between region and rect does not fail it.
        EXPECT_TRUE(MKMapRectContainsRect(MKMapRectInset(shown, -1, -1), MKMapRectForCoordinateRegion(region)));
        // Widening the visible rect by a padding gives a larger rect around it.
        auto widened = map->mapRectThatFitsEdgePadding(map->visibleMapRect(), UIEdgeInsetsMake(20, 20, 20, 20));
        EXPECT_TRUE(MKMapRectContainsRect(widened, map->visibleMapRect()));
        EXPECT_GT(widened.size.width, map->visibleMapRect().size.width);
    }
}

namespace {

// Paints polygons opaque red and lines opaque blue, four points wide.
class PaintingDelegate : public MKMapViewDelegate {
public:
    // The colours are opaque, so a pixel inside a shape can be tested directly without knowing the
    // map beneath. The great-circle line also arrives here as a polyline and takes the second
    // branch.
    Ref<MKOverlayRenderer> mapViewRendererForOverlay(const Ref<MKMapView>&, const Ref<MKOverlay>& overlay) override
    {
        if (auto polygon = std::dynamic_pointer_cast<MKPolygon>(overlay)) {
            auto r = MKPolygonRenderer::initWithPolygon(polygon);
            r->setFillColor(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
            return r;
        }
        if (auto line = std::dynamic_pointer_cast<MKPolyline>(overlay)) {
            auto r = MKPolylineRenderer::initWithPolyline(line);
            r->setStrokeColor(UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, 1));
            r->setLineWidth(4);
            return r;
        }
        return nullptr;
    }
};

// The point is in the window's coordinates and is handed on unscaled.
ImagePixels::Colour pixelAt(const Ref<UIImage>& image, CGPoint point)
{
    return ImagePixels(image).at(point);
}

} // namespace

// Places shapes and annotations on both sides of the 180th meridian and centres the map at, west
// of and east of it. Each must be drawn where the conversion to view points says it is, although
// their longitudes have opposite signs.
TEST_F(MKMapViewTest, OverlaysAndAnnotationsShowOnBothSidesOfThe180thMeridian)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<PaintingDelegate>();
    map->setDelegate(delegate);
    map->setMapType(MKMapTypeSatellite);
    // Just west and just east of the 180th meridian, and a great circle across it.
    auto west = MKPolygon::polygonWithCoordinates({ { -4, 172 }, { 0, 172 }, { 0, 176 }, { -4, 176 } });
    auto east = MKPolygon::polygonWithCoordinates({ { -4, -176 }, { 0, -176 }, { 0, -172 }, { -4, -172 } });
    // Both ends are at latitude 4, but the great circle between them bends towards the pole and
    // reaches about 4.06 degrees at the meridian. This is why the pixel on the line is looked for
    // at 4.05.
    auto across = MKGeodesicPolyline::polylineWithCoordinates({ { 4, 170 }, { 4, -170 } });
    map->addOverlays({ west, east, across });
    auto westPoint = pointAt(2, 174, "west"), eastPoint = pointAt(2, -174, "east");
    map->addAnnotations({ westPoint, eastPoint });

    // About 21 degrees of longitude fit across the view at this zoom, so both polygons, reaching
    // from 172 to -172, stay in sight for each of these centres.
    const double centres[] = { 180, 179.5, -179.5, 178, -178 };
    for (double longitude : centres) {
        SCOPED_TRACE(longitude);
        map->setRegion({ { 0, longitude }, { 16, 16 } });
        // Centred east of the meridian, the visible rect can begin at a negative x. Shifting it by
        // one world side puts it across the world's right edge, which makes the question the same
        // for both forms.
        ASSERT_TRUE(MKMapRectSpans180thMeridian(
            MKMapRectOffset(map->visibleMapRect(), map->visibleMapRect().origin.x < 0 ? kMKMapWorldSide : 0, 0)));
        auto image = UIApplicationHost::renderKeyWindow();
        ASSERT_TRUE(image);
        for (auto coordinate : { CLLocationCoordinate2D { -2, 174 }, CLLocationCoordinate2D { -2, -174 } }) {
            SCOPED_TRACE(coordinate.longitude);
            auto pixel = pixelAt(image, map->convertCoordinateToPointToView(coordinate, nullptr));
            EXPECT_GT(pixel.red, 200);
            EXPECT_LT(pixel.green, 60);
            EXPECT_LT(pixel.blue, 60);
        }
        // The line is drawn where it crosses the meridian.
        auto onLine = map->convertCoordinateToPointToView({ 4.05, 180 }, nullptr);
        auto linePixel = pixelAt(image, onLine);
        EXPECT_LT(linePixel.red, 60);
        EXPECT_GT(linePixel.blue, 200);

        // Both annotations are in the visible rect and have views on their points.
        auto found = map->annotationsInMapRect(map->visibleMapRect());
        // Two and not more: an annotation must not be found once for each side of the meridian.
        EXPECT_EQ(found.size(), 2u);
        for (const auto& annotation : { westPoint, eastPoint }) {
            SCOPED_TRACE(annotation->title().value_or(""));
            auto view = map->viewForAnnotation(annotation);
            ASSERT_TRUE(view);
            auto point = map->convertCoordinateToPointToView(annotation->coordinate(), map);
            EXPECT_TRUE(CGRectContainsPoint(map->bounds(), point));
            EXPECT_NEAR(view->center().x, point.x, 1e-6);
        }
    }
}

namespace {

// Makes every annotation view an opaque green square, 60 points wide, raised above its
// siblings, as an application may raise its own views.
class RaisedSquaresDelegate : public MKMapViewDelegate {
public:
    // Makes a new view on each request and does not use the reuse queue. The squares are opaque
    // and raised far above their siblings, so one lying over the callout would turn the tested
    // pixel green.
    Ref<MKAnnotationView> mapViewViewForAnnotation(const Ref<MKMapView>&, const Ref<MKAnnotation>& annotation) override
    {
        auto view = MKAnnotationView::initWithAnnotation(annotation, std::string("square"));
        view->setBounds(CGRectMake(0, 0, 60, 60));
        view->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0, 1, 0, 1));
        view->setCanShowCallout(true);
        view->layer()->setZPosition(1000);
        return view;
    }
};

} // namespace

// The open callout covers every annotation view: those raised by their zPosition, and those
// made after it opened.
TEST_F(MKMapViewTest, TheCalloutLiesOverEveryAnnotationView)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RaisedSquaresDelegate>();
    map->setDelegate(delegate);
    map->setRegion({ { 10, 10 }, { 4, 4 } });
    auto selected = pointAt(10, 10, "Flight 1 with a long title");
    map->addAnnotation(selected);
    UIApplicationHost::runUntilIdle();
    map->setSelectedAnnotations({ selected });
    ASSERT_TRUE(map->calloutView());
    CGRect callout = map->calloutView()->frame();
    // Four points below the callout's top edge, on its middle: inside the bubble and away from the
    // marker it points to.
    auto calloutMiddle = CGPointMake(CGRectGetMidX(callout), CGRectGetMinY(callout) + 4);
    auto windowPoint = map->convertPointToView(calloutMiddle, nullptr);
    // A second view under the callout, made after it opened.
    auto under = map->convertPointToCoordinateFromView(calloutMiddle, map);
    // Placed at the coordinate beneath the tested point. Its 60-point square is centred there, so
    // it would cover that point if it were drawn above the callout.
    map->addAnnotation(pointAt(under.latitude, under.longitude, "Flight 2"));
    UIApplicationHost::runUntilIdle();
    // Two squares and the callout share one container. The callout therefore has to be kept in
    // front among its siblings, including those with a high zPosition.
    ASSERT_EQ(map->annotationContainerView()->subviews().size(), 3u);

    auto image = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(image);
    auto pixel = pixelAt(image, windowPoint);
    // All three channels must be high, which is the callout's pale background. The green square
    // would leave red and blue near 0.
    EXPECT_GT(pixel.red, 240);
    EXPECT_GT(pixel.green, 240);
    EXPECT_GT(pixel.blue, 240);
    // And a finger there reaches the callout, not the view drawn under it.
    auto hit = map->window()->hitTest(windowPoint, nullptr);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->isDescendantOfView(map->calloutView())) << hit->className();
}

// A callout opened for an annotation near any edge or corner of the part of the map in sight
// lies whole in it: over its annotation view (above it where there is room, else below it),
// moved sideways no further than it must, still spanning the view's middle; in the middle it
// stands centred above the view, and it stays in sight when its title grows. The part in sight
// is the whole map, or the map less the bands that bars of its screen cover, set while the
// callout is open.
TEST_F(MKMapViewTest, ACalloutNearAnEdgeLiesWholeOnTheMap)
{
    auto map = shownMap(320, 400);
    map->setRegion({ { 10, 10 }, { 4, 4 } });
    enum Place { Low, Middle, High }; // where along an axis of the part in sight: 6 points in, or its middle
    struct Case {
        const char* name;
        Place x;
        Place y;
    };
    // Each pair puts the annotation along the two axes of the part in sight, so the callout is
    // pushed sideways, below its marker, or both.
    const Case cases[] = {
        { "middle", Middle, Middle },
        { "left edge", Low, Middle },
        { "right edge", High, Middle },
        { "top edge", Middle, Low },
        { "bottom edge", Middle, High },
        { "top left corner", Low, Low },
        { "top right corner", High, Low },
        { "bottom right corner", High, High },
    };
    struct Cover {
        const char* name;
        UIEdgeInsets insets;
    };
    const Cover covers[] = {
        { "nothing covered", UIEdgeInsetsZero },
        { "bars above and below", UIEdgeInsetsMake(100, 0, 60, 0) },
        { "bars on every side", UIEdgeInsetsMake(30, 20, 50, 40) },
    };
    // With bars of 100 above and 60 below on the 400-point map, the part in sight runs from y 100
    // to 340, which gives 106 for Low, 220 for Middle and 334 for High.
    auto along = [](Place place, CGFloat min, CGFloat max) {
        return place == Low ? min + 6 : place == High ? max - 6 : (min + max) / 2;
    };
    for (const auto& cover : covers) {
        CGRect seen = UIEdgeInsetsInsetRect(map->bounds(), cover.insets);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(cover.name) + ", " + c.name);
            // Opens each callout on an uncovered map. The insets are set only after it is open, so
            // the callout must move again when they change and not just when it appears.
            map->setCoveredInsets(UIEdgeInsetsZero);
            CGPoint at = CGPointMake(along(c.x, CGRectGetMinX(seen), CGRectGetMaxX(seen)),
                along(c.y, CGRectGetMinY(seen), CGRectGetMaxY(seen)));
            auto coordinate = map->convertPointToCoordinateFromView(at, map);
            auto point = pointAt(coordinate.latitude, coordinate.longitude, "A long flight title that is wide");
            point->setSubtitle(std::string("Arriving from far away"));
            map->addAnnotation(point);
            UIApplicationHost::runUntilIdle();
            map->setSelectedAnnotations({ point });
            ASSERT_TRUE(map->calloutView());
            // The bars come over the map while the callout is open.
            map->setCoveredInsets(cover.insets);
            auto view = map->viewForAnnotation(point);
            ASSERT_TRUE(view);
            // The first pass checks the callout as opened and then lengthens the title at its end;
            // the second pass checks the grown callout.
            for (const char* step : { "opened", "title grown" }) {
                SCOPED_TRACE(step);
                CGRect bubble = map->calloutView()->convertRectToView(map->calloutView()->bounds(), map);
                CGRect marker = view->convertRectToView(view->bounds(), map);
                EXPECT_TRUE(CGRectContainsRect(seen, bubble))
                    << NSStringFromCGRect(bubble) << " is not whole in " << NSStringFromCGRect(seen);
                EXPECT_TRUE(
                    CGRectGetMinX(bubble) < CGRectGetMidX(marker) && CGRectGetMaxX(bubble) > CGRectGetMidX(marker))
                    << NSStringFromCGRect(bubble) << " is not over the view at " << NSStringFromCGRect(marker);
                // The bubble's rect is shortened by 6 points at top and bottom before the test, so
                // it may overlap the marker by that much, as a callout's tip does, but no more.
                EXPECT_FALSE(CGRectIntersectsRect(CGRectInset(bubble, 0, 6), marker))
                    << NSStringFromCGRect(bubble) << " covers the view at " << NSStringFromCGRect(marker);
                if (std::string(c.name) == "middle") {
                    EXPECT_NEAR(CGRectGetMidX(bubble), CGRectGetMidX(marker), 0.5);
                    EXPECT_LE(CGRectGetMaxY(bubble), CGRectGetMinY(marker) + 6);
                }
                point->setTitle(std::string("A longer flight title that has grown wider still"));
            }
            // Removes the annotation and its callout, so the next case is not checked against
            // leftovers.
            map->removeAnnotation(point);
            UIApplicationHost::runUntilIdle();
        }
    }
    map->setCoveredInsets(UIEdgeInsetsZero);
}

// A camera tilted 70 degrees, 5000 m up and facing north, looks along two roads that run north
// either side of it: on screen they close in on each other towards the top, the ground fades
// into a pale haze near the horizon, and a point on a road is shown where the road is drawn.
// Tilted further, it sees the sky above the horizon.
TEST_F(MKMapViewTest, ATiltedCameraSeesTheGroundAheadInPerspectiveUpToAHaze)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<RecordingDelegate>();
    map->setDelegate(delegate);
    map->setMapType(MKMapTypeHybrid);
    for (double longitude : { -0.02, 0.02 })
        map->addOverlay(MKPolyline::polylineWithCoordinates({ { 44.0, longitude }, { 46.0, longitude } }));
    auto camera = MKMapCamera::camera();
    camera->setCenterCoordinate({ 45.0, 0.0 });
    camera->setAltitude(5000);
    camera->setPitch(70);
    map->setCamera(camera);
    EXPECT_NEAR(map->camera()->altitude(), 5000, 1e-3);
    EXPECT_NEAR(map->camera()->pitch(), 70, 1e-9);

    ScreenProbe probe;
    const ScreenProbe::Colour blue { 0, 0, 255 };
    // The two roads' x on one row of the window: the first and last blue pixel.
    auto roadsOnRow = [&](CGFloat y) -> std::pair<CGFloat, CGFloat> {
        CGFloat first = -1, last = -1;
        for (CGFloat x = 0.5f; x < 400; x += 1) {
            if (probe.colourAt(CGPointMake(x, y)).distance(blue) > 60)
                continue;
            if (first < 0)
                first = x;
            last = x;
        }
        return { first, last };
    };
    // The roads' distance apart on screen: on the middle row as the middle's zoom scale puts
    // them, shrinking with the ground's distance above it and growing below it.
    const double middle = map->convertCoordinateToPointToView({ 45.0, 0.02 }, nullptr).x
        - map->convertCoordinateToPointToView({ 45.0, -0.02 }, nullptr).x;
    // The expected distance is worked out on the ground: 0.04 degrees of longitude at latitude 45
    // is about 3150 m, divided by metres per map point and multiplied by the zoom scale. At this
    // altitude and pitch that comes to about 121 points.
    EXPECT_NEAR(
        middle, 2 * 0.02 * 111320 * std::cos(M_PI / 4) * map->zoomScale() / MKMetersPerMapPointAtLatitude(45), 0.5);
    // Half the view's height, 150 points, over the tangent of 15 degrees: a camera with a
    // 30-degree vertical field of view, whose focal length is about 560 points.
    const double focal = 150 / std::tan(15 * M_PI / 180), cosine = std::cos(70 * M_PI / 180);
    // On a tilted plane the scale changes linearly with the row. With focal times cosine about
    // 191, row 280 has 1.64 times the middle's distance and row 70 about 0.61 times, so roughly
    // 197 and 73 points. Row 150 gives the middle's distance unchanged.
    auto apartAt = [&](double y) {
        return middle * (focal * cosine + (y - 150) * std::sin(70 * M_PI / 180)) / (focal * cosine);
    };
    for (CGFloat y : { 280, 150, 70 }) {
        SCOPED_TRACE(y);
        auto [left, right] = roadsOnRow(y);
        ASSERT_GE(left, 0) << "no road drawn on this row";
        // The first and last blue pixels take in the 3-point lines' width.
        EXPECT_NEAR(right - left - 3, apartAt(y), 3);
        EXPECT_NEAR((left + right) / 2, 200, 2);
    }
    EXPECT_LT(apartAt(70), apartAt(280) / 2);

    // Near the top the ground is seen through a pale haze; at the bottom it is clear and dark.
    auto top = probe.colourAt(CGPointMake(20, 1)), bottom = probe.colourAt(CGPointMake(20, 298));
    EXPECT_GT(top.brightness(), 120) << top.red << "," << top.green << "," << top.blue;
    EXPECT_LT(bottom.brightness(), 100) << bottom.red << "," << bottom.green << "," << bottom.blue;

    // A point 5.5 km ahead on the western road lies on the road as drawn.
    CGPoint ahead = map->convertCoordinateToPointToView({ 45.05, -0.02 }, nullptr);
    // About 54 points above the middle, well clear of it. On a flat map at this zoom the place
    // would lie far beyond the top edge instead.
    EXPECT_LT(ahead.y, 150 - 30);
    EXPECT_GT(probe.pixelsOfColour(CGRectMake(ahead.x - 1.5f, ahead.y - 1.5f, 3, 3), blue, 60), 0u)
        << NSStringFromCGPoint(ahead);
    // The way back from screen to ground has to undo the perspective too; otherwise a touch on the
    // upper half would name a place much too near.
    auto back = map->convertPointToCoordinateFromView(ahead, nullptr);
    EXPECT_NEAR(back.latitude, 45.05, 1e-6);
    EXPECT_NEAR(back.longitude, -0.02, 1e-6);

    // Tilted 85 degrees, the camera sees over the horizon, 49 points above the middle: blue sky
    // above it, pale haze along it, the ground below.
    camera->setPitch(85);
    map->setCamera(camera);
    // The probe was made before the camera changed, so it has to take a new picture of the screen
    // before it is read again.
    probe.refresh();
    // The horizon is at row 101, which is 150 less 560 times the cotangent of 85 degrees (49). Row
    // 102 is therefore just beneath it, in the haze, and row 10 is clear sky.
    auto sky = probe.colourAt(CGPointMake(20, 10)), horizon = probe.colourAt(CGPointMake(20, 102));
    auto ground = probe.colourAt(CGPointMake(20, 290));
    EXPECT_GT(sky.blue, sky.red + 60) << sky.red << "," << sky.green << "," << sky.blue;
    EXPECT_GT(horizon.brightness(), 180) << horizon.red << "," << horizon.green << "," << horizon.blue;
    EXPECT_LT(ground.brightness(), 100) << ground.red << "," << ground.green << "," << ground.blue;
}

// A tilted map's visible rect and region take in the ground it shows ahead, far beyond what the
// flat map would show: an annotation there gets a view, on the ground where it lies, while one
// beyond the ground in sight gets none.
TEST_F(MKMapViewTest, ATiltedMapShowsTheAnnotationsOnTheGroundAhead)
{
    auto map = shownMap(400, 300);
    auto camera = MKMapCamera::camera();
    camera->setCenterCoordinate({ 45.0, 0.0 });
    camera->setAltitude(5000);
    camera->setPitch(70);
    map->setCamera(camera);
    // 5.5 km and 20 km ahead, both in sight on the upper half of the view, past the 3.9 km the
    // flat map reaches north of its middle; 220 km ahead lies beyond the top of the view.
    auto near = pointAt(45.05, 0.0), far = pointAt(45.18, 0.0), beyond = pointAt(47.0, 0.0);
    // With this camera the top edge of the view meets the ground about 43 km ahead. Places at 5.5
    // and 20 km are therefore in sight, and the one at 220 km is not.
    map->addAnnotations({ near, far, beyond });
    UIApplicationHost::runUntilIdle();

    MKMapRect visible = map->visibleMapRect();
    MKCoordinateRegion region = map->region();
    ScreenProbe probe;
    struct Case {
        const char* name;
        Ref<MKPointAnnotation> annotation;
        bool shown;
    };
    for (const auto& c : { Case { "5.5 km ahead", near, true }, Case { "20 km ahead", far, true },
             Case { "220 km ahead", beyond, false } }) {
        SCOPED_TRACE(c.name);
        CLLocationCoordinate2D where = c.annotation->coordinate();
        EXPECT_EQ(MKMapRectContainsPoint(visible, MKMapPointForCoordinate(where)), c.shown);
        // The region must agree with the visible rect: a latitude is in it when it is within half
        // the span of the centre, and that is to hold for exactly the annotations that are shown.
        EXPECT_EQ(std::abs(where.latitude - region.center.latitude) <= region.span.latitudeDelta / 2, c.shown);
        auto view = map->viewForAnnotation(c.annotation);
        EXPECT_EQ(bool(view), c.shown);
        if (!view)
            continue;
        // The view stands where the ground it marks is drawn, above the middle of the map, and
        // draws there.
        CGPoint ground = map->convertCoordinateToPointToView(where, nullptr);
        // Between the top edge and the middle, as for ground ahead of a camera facing north. A
        // position worked out without the tilt would fall outside this band.
        EXPECT_LT(ground.y, 150);
        EXPECT_GT(ground.y, 0);
        CGRect frame = ScreenProbe::frameInWindow(view);
        EXPECT_TRUE(CGRectContainsPoint(CGRectInset(frame, -1, -1), ground)) << NSStringFromCGRect(frame);
        EXPECT_TRUE(probe.drawsInside(frame));
    }
    // Looking straight down again, the map shows the flat rect around its middle.
    camera->setPitch(0);
    map->setCamera(camera);
    // Straight down from 5000 m the view reaches only about 1.3 km north of its middle, so even
    // the nearest annotation is out of sight and loses its view.
    EXPECT_FALSE(MKMapRectContainsPoint(map->visibleMapRect(), MKMapPointForCoordinate(near->coordinate())));
    EXPECT_FALSE(map->viewForAnnotation(near));
}

namespace {

// An annotation that stays where it was made: it has no coordinate setter.
class FixedAnnotation : public NSObject, public MKAnnotation {
    VX_OBJECT(FixedAnnotation, NSObject)
public:
    explicit FixedAnnotation(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<FixedAnnotation> initAt(CLLocationCoordinate2D coordinate)
    {
        auto annotation = make<FixedAnnotation>();
        annotation->m_coordinate = coordinate;
        return annotation;
    }
    // Overrides only the getter, so a drag has no way to store a new place. The drag test uses
    // this for a drop that must leave the annotation where it was.
    CLLocationCoordinate2D coordinate() const override { return m_coordinate; }
    std::optional<std::string> title() const override { return std::string("fixed"); }

private:
    CLLocationCoordinate2D m_coordinate;
};

} // namespace

// Sends the same kind of finger movement to views that are draggable, selected, both or neither,
// and checks who takes it: the view, the map or nobody. A drag must also end with the view back on
// its annotation's point.
TEST_F(MKMapViewTest, SelectedDraggableViewsAreDraggedAndDropTheirAnnotation)
{
    enum class Lift { Up, Cancel };
    struct Case {
        const char* name;
        bool draggable;
        bool selected;
        bool fixed;
        CGPoint move;
        Lift lift;
        std::vector<std::string> drags;
        bool annotationMoves;
        bool mapMoves;
    };
    // A full drag goes from none to starting, dragging, ending and none again. An annotation that
    // cannot move passes through the same states; just its coordinate stays.
    const std::vector<std::string> dropped { "drag 1 from 0", "drag 2 from 1", "drag 4 from 2", "drag 0 from 4" };
    // A drag needs the view to be both draggable and selected; with either missing, the same
    // movement pans the map. The last case moves only 2 points across and 1 down, too little for a
    // drag or for a pan.
    const Case cases[] = {
        { "dragged and dropped", true, true, false, { 60, 40 }, Lift::Up, dropped, true, false },
        { "dragged and cancelled", true, true, false, { 60, 40 }, Lift::Cancel,
            { "drag 1 from 0", "drag 2 from 1", "drag 3 from 2", "drag 0 from 3" }, false, false },
        { "an annotation that cannot move", true, true, true, { 60, 40 }, Lift::Up, dropped, false, false },
        { "not selected: the map pans", true, false, false, { 60, 40 }, Lift::Up, {}, false, true },
        { "not draggable: the map pans", false, true, false, { 60, 40 }, Lift::Up, {}, false, true },
        { "a small movement is no drag", true, true, false, { 2, 1 }, Lift::Up, {}, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = shownMap(400, 300);
        auto delegate = std::make_shared<RecordingDelegate>();
        map->setDelegate(delegate);
        map->setRegion({ { 10, 10 }, { 4, 4 } });
        Ref<MKAnnotation> annotation;
        if (c.fixed)
            annotation = FixedAnnotation::initAt({ 10, 10 });
        else
            annotation = pointAt(10, 10, "dragged");
        map->addAnnotation(annotation);
        UIApplicationHost::runUntilIdle();
        auto view = map->viewForAnnotation(annotation);
        ASSERT_TRUE(view);
        view->setDraggable(c.draggable);
        if (c.selected)
            map->selectAnnotationAnimated(annotation, false);
        auto region = map->region();
        auto before = annotation->coordinate();
        // Taken before the touch, because the expected place of the drop is this point plus the
        // finger's movement.
        auto pointBefore = map->convertCoordinateToPointToView(before, map);
        delegate->log.clear();

        auto start = view->convertPointToView(CGPointMake(10, 10), nullptr);
        auto touch = UIApplicationHost::touchDown(start);
        // Four moves of a quarter each: a movement of (60, 40) goes in steps of (15, 10), so the
        // gesture is recognised on the way and the view has to catch up with the finger.
        for (int step = 1; step <= 4; ++step) {
            m_clock.advance(0.02);
            UIApplicationHost::touchMove(
                touch, CGPointMake(start.x + c.move.x * step / 4, start.y + c.move.y * step / 4));
            if (!c.drags.empty() && step == 4) {
                // The view follows the finger.
                auto held = view->convertPointToView(CGPointMake(10, 10), nullptr);
                EXPECT_NEAR(held.x, start.x + c.move.x, 1e-3);
                EXPECT_NEAR(held.y, start.y + c.move.y, 1e-3);
            }
        }
        if (c.lift == Lift::Up)
            UIApplicationHost::touchUp(touch);
        else
            UIApplicationHost::touchCancel(touch);
        m_clock.advance(1);
        drainAll();

        std::vector<std::string> drags;
        for (const auto& entry : delegate->log)
            if (entry.starts_with("drag"))
                drags.push_back(entry);
        EXPECT_EQ(drags, c.drags);
        EXPECT_EQ(!regionCalls(delegate->log).empty(), c.mapMoves);
        if (!c.mapMoves) {
            EXPECT_NEAR(map->region().center.longitude, region.center.longitude, 1e-12);
        }
        auto after = annotation->coordinate();
        if (c.annotationMoves) {
            // The annotation lands where its own point was carried and not under the finger. The
            // finger held the middle of the view, which is 10 points above that point because of
            // the centre offset.
            auto expected = map->convertPointToCoordinateFromView(
                CGPointMake(pointBefore.x + c.move.x, pointBefore.y + c.move.y), map);
            EXPECT_NEAR(after.latitude, expected.latitude, 1e-6);
            EXPECT_NEAR(after.longitude, expected.longitude, 1e-6);
        } else {
            // Compared exactly and not within a tolerance: without a drop the coordinate must not
            // be written at all, not even with a value converted to the screen and back.
            EXPECT_EQ(after.latitude, before.latitude);
            EXPECT_EQ(after.longitude, before.longitude);
        }
        // Whatever happened, the view stands on its annotation's point again.
        EXPECT_EQ(view->dragState(), MKAnnotationViewDragStateNone);
        expectViewsOnTheirPoints(map);
        map->removeFromSuperview();
    }
}

// Moves two fingers in many small steps and checks zoom, turn and shift together, as a single
// region change for the delegate. It then repeats a pinch and a double tap while the map follows
// the user, where the user's place and not the fingers must stay fixed.
TEST_F(MKMapViewTest, PinchTwistAndDragMoveTheMapUnderTheFingersAsOneMove)
{
    struct Case {
        const char* name;
        // The two fingers, from where they go down to where they lift, moved there along a
        // circle about their middle (so a twist keeps their distance) and straight otherwise.
        CGPoint from[2], to[2];
        bool zoomEnabled, rotateEnabled;
        double zoom; // factor on the zoom scale
        double turn; // degrees the heading changes by
        bool moves;
    };
    // The zoom factor is the ratio of the finger distances: 100 points growing to 200 gives 2. In
    // the twist the left finger moves to the top, a clockwise turn on screen; the map turns with
    // it, so the heading falls by 90.
    const Case cases[] = {
        { "spread apart", { { 150, 150 }, { 250, 150 } }, { { 100, 150 }, { 300, 150 } }, true, true, 2, 0, true },
        { "pinched together off the middle", { { 60, 60 }, { 140, 140 } }, { { 80, 80 }, { 120, 120 } }, true, true,
            0.5, 0, true },
        { "twisted a quarter turn clockwise", { { 150, 150 }, { 250, 150 } }, { { 200, 100 }, { 200, 200 } }, true,
            true, 1, -90, true },
        { "spread while dragged", { { 150, 150 }, { 250, 150 } }, { { 160, 180 }, { 360, 180 } }, true, true, 2, 0,
            true },
        { "dragged with two fingers", { { 150, 150 }, { 250, 150 } }, { { 180, 190 }, { 280, 190 } }, true, true, 1, 0,
            true },
        { "spread with zooming off", { { 150, 150 }, { 250, 150 } }, { { 100, 150 }, { 300, 150 } }, false, true, 1, 0,
            false },
        { "twisted with rotation off", { { 150, 150 }, { 250, 150 } }, { { 200, 100 }, { 200, 200 } }, true, false, 1,
            0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = shownMap(400, 300);
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->withFlags = true;
        map->setDelegate(delegate);
        map->setRegion({ { 20, 10 }, { 4, 4 } });
        map->setZoomEnabled(c.zoomEnabled);
        map->setRotateEnabled(c.rotateEnabled);
        auto before = shownBy(map);
        CGPoint middleFrom { (c.from[0].x + c.from[1].x) / 2, (c.from[0].y + c.from[1].y) / 2 };
        CGPoint middleTo { (c.to[0].x + c.to[1].x) / 2, (c.to[0].y + c.to[1].y) / 2 };
        // The place under the midpoint of the fingers, read before they go down. It has to be
        // under their new midpoint at the end.
        auto underFingers = map->convertPointToCoordinateFromView(middleFrom, map);
        delegate->log.clear();

        auto touches = UIApplicationHost::touchesDown({ c.from[0], c.from[1] });
        const int steps = 12;
        for (int step = 1; step <= steps; ++step) {
            double t = double(step) / steps;
            CGPoint middle = CGPointMake(
                middleFrom.x + (middleTo.x - middleFrom.x) * t, middleFrom.y + (middleTo.y - middleFrom.y) * t);
            std::vector<CGPoint> points;
            for (int f = 0; f < 2; ++f) {
                // Each finger is described by its angle and distance from the midpoint at the
                // start and at the end. Interpolating these, and not x and y, keeps a twist on a
                // circle; straight paths would bring the fingers closer halfway and look like a
                // pinch.
                double a0 = std::atan2(c.from[f].y - middleFrom.y, c.from[f].x - middleFrom.x);
                double a1 = std::atan2(c.to[f].y - middleTo.y, c.to[f].x - middleTo.x);
                double r0 = std::hypot(c.from[f].x - middleFrom.x, c.from[f].y - middleFrom.y);
                double r1 = std::hypot(c.to[f].x - middleTo.x, c.to[f].y - middleTo.y);
                // The remainder picks the shorter way round. The left finger goes from 180 to -90
                // degrees, a plain difference of -270, which becomes +90; without this it would
                // circle the other way, against its partner.
                double a = a0 + std::remainder(a1 - a0, 2 * M_PI) * t, r = r0 + (r1 - r0) * t;
                points.push_back(CGPointMake(middle.x + r * std::cos(a), middle.y + r * std::sin(a)));
            }
            m_clock.advance(0.02);
            UIApplicationHost::touchesMove(touches, points);
            if (c.moves && step == steps / 2) {
                // Mid-gesture the delegate has heard only that the region will change.
                EXPECT_EQ(regionCalls(delegate->log), std::vector<std::string> { "will-change at once" });
            }
        }
        UIApplicationHost::touchesUp(touches);
        m_clock.advance(1);
        drainAll();

        auto after = shownBy(map);
        EXPECT_NEAR(after.zoomScale / before.zoomScale, c.zoom, 1e-6);
        // Taken modulo a full turn: starting from 0, a change of -90 is reported as heading 270,
        // and 270 - 0 + 90 = 360 counts as no error.
        EXPECT_NEAR(std::remainder(after.heading - before.heading - c.turn, 360.0), 0, 1e-3);
        if (c.moves) {
            EXPECT_EQ(
                regionCalls(delegate->log), (std::vector<std::string> { "will-change at once", "did-change at once" }));
            // What was under the fingers is still under them.
            auto seen = map->convertCoordinateToPointToView(underFingers, map);
            EXPECT_NEAR(seen.x, middleTo.x, 1e-3);
            EXPECT_NEAR(seen.y, middleTo.y, 1e-3);
        } else {
            // A gesture whose only effect is switched off must not announce a region change that
            // does not happen.
            EXPECT_TRUE(regionCalls(delegate->log).empty());
        }
        map->removeFromSuperview();
    }

    // While the map follows the user, a pinch zooms about the user and following goes on.
    auto map = shownMap(400, 300);
    map->setRegion({ { 20, 10 }, { 4, 4 } });
    LocationSimulator::shared().setCoordinate({ 20.5, 10.5 });
    map->setUserTrackingMode(MKUserTrackingModeFollow);
    drainAll();
    // Gives the map time to reach the user before the scale is taken, so the gesture starts from a
    // map at rest.
    m_clock.advance(1);
    double scale = map->zoomScale();
    // The fingers' midpoint is (100, 100), away from the map's middle at (200, 150). A zoom about
    // the fingers would shift the centre, which the checks below rule out.
    auto touches = UIApplicationHost::touchesDown({ CGPointMake(60, 60), CGPointMake(140, 140) });
    for (int step = 1; step <= 4; ++step) {
        m_clock.advance(0.02);
        UIApplicationHost::touchesMove(
            touches, { CGPointMake(60 - 5 * step, 60 - 5 * step), CGPointMake(140 + 5 * step, 140 + 5 * step) });
    }
    UIApplicationHost::touchesUp(touches);
    m_clock.advance(1);
    drainAll();
    // The corners go from 60 and 140 to 40 and 160, so the distance grows from 80 to 120 on each
    // axis, a factor of 1.5.
    EXPECT_NEAR(map->zoomScale() / scale, 1.5, 1e-6);
    EXPECT_EQ(map->userTrackingMode(), MKUserTrackingModeFollow);
    EXPECT_NEAR(map->centerCoordinate().latitude, 20.5, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().longitude, 10.5, 1e-9);
    // So does a double tap off the middle.
    UIApplicationHost::tap(CGPointMake(60, 60));
    m_clock.advance(0.1);
    UIApplicationHost::tap(CGPointMake(60, 60));
    m_clock.advance(1);
    drainAll();
    // The double tap doubles the pinch's 1.5, which makes 3 against the scale taken before both
    // gestures.
    EXPECT_NEAR(map->zoomScale() / scale, 3, 1e-6);
    EXPECT_EQ(map->userTrackingMode(), MKUserTrackingModeFollow);
    EXPECT_NEAR(map->centerCoordinate().latitude, 20.5, 1e-9);
    EXPECT_NEAR(map->centerCoordinate().longitude, 10.5, 1e-9);
}

namespace {

// Covers the world and hides the base map.
class WorldOverlay : public MKShape, public MKOverlay {
    VX_OBJECT(WorldOverlay, MKShape)
public:
    explicit WorldOverlay(Passkey key)
        : MKShape(key)
    {
    }
    static Ref<WorldOverlay> init() { return make<WorldOverlay>(); }
    CLLocationCoordinate2D coordinate() const override { return { 0, 0 }; }
    MKMapRect boundingMapRect() const override { return MKMapRectWorld; }
    // With the base map out of the way the background is the same everywhere, so pixels at
    // different places can be compared for equality.
    bool canReplaceMapContent() const override { return true; }
};

// Fills all it is asked to draw, translucent, as a tile renderer wrapping on its own would.
class FillingRenderer : public MKOverlayRenderer {
    VX_OBJECT(FillingRenderer, MKOverlayRenderer)
public:
    FillingRenderer(Passkey key, Ref<MKOverlay> overlay)
        : MKOverlayRenderer(key, std::move(overlay))
    {
    }
    static Ref<FillingRenderer> initWithOverlay(Ref<MKOverlay> overlay)
    {
        return make<FillingRenderer>(std::move(overlay));
    }
    // Half-transparent paint makes repetition visible: a spot filled twice is a deeper red than
    // one filled once. Opaque paint would hide an overlay drawn twice where the world wraps.
    void drawMapRect(MKMapRect mapRect, MKZoomScale, const CGContextRef& context) override
    {
        CGContextSetRGBFillColor(context, 1, 0, 0, 0.5);
        CGContextFillRect(context, rectForMapRect(mapRect));
    }
};

class FillingDelegate : public MKMapViewDelegate {
public:
    Ref<MKOverlayRenderer> mapViewRendererForOverlay(const Ref<MKMapView>&, const Ref<MKOverlay>& overlay) override
    {
        return FillingRenderer::initWithOverlay(overlay);
    }
};

} // namespace

// Takes the colour of a spot painted once, far from the meridian, as the reference. It then checks
// a spot on each side of the meridian: unpainted or twice-painted ground would differ from it.
TEST_F(MKMapViewTest, WorldWideOverlaysCoverTheMapOnceAcrossThe180thMeridian)
{
    auto map = shownMap(400, 300);
    auto delegate = std::make_shared<FillingDelegate>();
    map->setDelegate(delegate);
    map->addOverlay(WorldOverlay::init());
    map->setRegion({ { 0, 0 }, { 16, 16 } });
    auto once = pixelAt(UIApplicationHost::renderKeyWindow(), CGPointMake(200, 150));
    for (double longitude : { 180.0, 179.0, -178.0 }) {
        SCOPED_TRACE(longitude);
        map->setRegion({ { 0, longitude }, { 16, 16 } });
        auto image = UIApplicationHost::renderKeyWindow();
        for (double side : { 175.0, -175.0 }) {
            SCOPED_TRACE(side);
            auto pixel = pixelAt(image, map->convertCoordinateToPointToView({ 0, side }, nullptr));
            // Exact equality is meant here, since the same paint over the same background has to
            // give the same bytes.
            EXPECT_EQ(pixel.red, once.red);
            EXPECT_EQ(pixel.green, once.green);
            EXPECT_EQ(pixel.blue, once.blue);
        }
    }
}

namespace {

// Moves the map inside a view animation block and checks that the block's duration, delay and
// curve replace the map's own timing, whatever animated flag is passed. The block's completion
// must wait for the map to arrive.
TEST_F(MKMapViewTest, MovesInsideAViewAnimationBlockTakeItsTiming)
{
    struct Case {
        const char* name;
        UIViewAnimationOptions curve;
        double delay;
        bool region; // setRegion, else setCamera
        bool animatedFlag;
        // Worked out from sine-shaped curves at t = 0.25: about 0.15 for ease in and out, 0.08 for
        // ease in, 0.38 for ease out, and 0.25 for linear. The values are far enough apart for the
        // tolerance of 0.01 to tell the curves from one another.
        double atQuarter; // share of the way covered a quarter into the move
    };
    const Case cases[] = {
        { "camera, ease in and out", UIViewAnimationOptionCurveEaseInOut, 0, false, false,
            0.5 - 0.5 * std::cos(M_PI / 4) },
        { "camera, ease in, delayed", UIViewAnimationOptionCurveEaseIn, 0.5, false, true, 1 - std::cos(M_PI / 8) },
        { "camera, ease out", UIViewAnimationOptionCurveEaseOut, 0, false, false, std::sin(M_PI / 8) },
        { "region, linear, delayed", UIViewAnimationOptionCurveLinear, 0.25, true, false, 0.25 },
    };
    const double duration = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = shownMap(400, 300);
        map->setRegion({ { 0, 0 }, { 10, 10 } });
        auto camera = map->camera();
        auto delegate = std::make_shared<RecordingDelegate>();
        delegate->withFlags = true;
        map->setDelegate(delegate);
        // The share of the way the map has covered: turning 80 degrees, or moving 20 degrees east.
        auto progress
            = [&] { return c.region ? map->centerCoordinate().longitude / 20 : map->camera()->heading() / 80; };
        std::vector<bool> completions;
        UIView::animateWithDurationDelayOptions(
            duration, c.delay, c.curve,
            [&] {
                if (c.region) {
                    map->setRegionAnimated({ { 0, 20 }, { 10, 10 } }, c.animatedFlag);
                } else {
                    // Eye and centre are equal and the altitude is kept, so the new camera differs
                    // from the old one in its heading alone.
                    auto turned = MKMapCamera::cameraLookingAtCenterCoordinate(
                        camera->centerCoordinate(), camera->centerCoordinate(), camera->altitude());
                    turned->setHeading(80);
                    map->setCameraAnimated(turned, c.animatedFlag);
                }
            },
            [&](bool finished) { completions.push_back(finished); });
        EXPECT_NEAR(progress(), 0, 1e-9) << "nothing jumps";
        m_clock.advance(c.delay / 2);
        EXPECT_NEAR(progress(), 0, 1e-9) << "the block's delay holds the map";
        // Finishes the delay and runs a quarter of the duration. The extra microsecond keeps
        // rounding in the sum of the steps from leaving the clock just short of the later end
        // time.
        m_clock.advance(c.delay / 2 + duration / 4 + 1e-6);
        EXPECT_NEAR(progress(), c.atQuarter, 0.01);
        m_clock.advance(duration / 2);
        drainAll();
        EXPECT_LT(progress(), 1 - 1e-3);
        EXPECT_TRUE(completions.empty()) << "the block waits for the map";
        m_clock.advance(duration / 4);
        drainAll();
        EXPECT_NEAR(progress(), 1, 1e-9);
        // Exactly one call, with true: the block finished and was told so once.
        EXPECT_EQ(completions, (std::vector<bool> { true }));
        // Both calls say animated even in the cases that pass false, since the surrounding block
        // is what animates the move.
        EXPECT_EQ(
            regionCalls(delegate->log), (std::vector<std::string> { "will-change animated", "did-change animated" }));
    }
}

TEST_F(MKMapViewTest, BlocksThatDoNotAnimateLeaveMovesAsAskedAndAnInterruptedMoveEndsItsBlockUnfinished)
{
    auto map = shownMap(400, 300);
    map->setRegion({ { 0, 0 }, { 10, 10 } });
    // Without animation inside the block, or a block of no duration: the move shows at once.
    const std::function<void(const std::function<void()>&)> wrappers[] = {
        [](const std::function<void()>& move) {
            UIView::animateWithDuration(1, [&] { UIView::performWithoutAnimation(move); });
        },
        [](const std::function<void()>& move) { UIView::animateWithDuration(0, move); },
    };
    double longitude = 0;
    for (const auto& wrap : wrappers) {
        // The target moves on for each wrapper, so the second one cannot pass merely because the
        // first has already brought the map there.
        longitude += 5;
        wrap([&] { map->setCenterCoordinateAnimated({ 0, longitude }, false); });
        EXPECT_NEAR(map->centerCoordinate().longitude, longitude, 1e-9);
    }

    // A newer move interrupts the block's move where it stands; the block hears it did not finish.
    std::vector<bool> completions;
    UIView::animateWithDuration(
        2,
        [&] {
            map->setCenterCoordinateAnimated({ 0, 30 }, false);
        },
        [&](bool f) { completions.push_back(f); });
    m_clock.advance(0.5);
    // This call is outside the block and not animated, so the map goes to -30 at once. The block's
    // move, a quarter done, is given up, and its completion gets false.
    map->setCenterCoordinateAnimated({ 0, -30 }, false);
    drainAll();
    EXPECT_EQ(completions, (std::vector<bool> { false }));
    EXPECT_NEAR(map->centerCoordinate().longitude, -30, 1e-9);
}

// Death tests run first and in a fresh process of their own; they share the map fixture.
using MKMapViewDeathTest = MKMapViewTest;

TEST_F(MKMapViewDeathTest, MainThreadEntryPointsAbortOnAnotherThread)
{
    // In this style the child process runs the test program afresh up to the death statement
    // instead of only forking. That matters here because the statement starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto map = shownMap(400, 300);
    auto point = pointAt(10, 20, "Here");
    map->addAnnotation(point);
    struct Case {
        const char* entryPoint;
        std::function<void()> call;
    };
    // The names are those expected in the abort message, and they can differ from the call made:
    // setRegion is reported as setRegionAnimated and addOverlay as addOverlayLevel, the functions
    // they pass through.
    const Case cases[] = {
        { "setRegionAnimated",
            [&] {
                map->setRegion({ { 0, 0 }, { 10, 10 } });
            } },
        { "addAnnotation", [&] { map->addAnnotation(pointAt(0, 0)); } },
        { "selectAnnotationAnimated", [&] { map->selectAnnotationAnimated(point, false); } },
        { "addOverlayLevel",
            [&] {
                map->addOverlay(MKPolyline::polylineWithCoordinates({ { 0, 0 }, { 1, 1 } }));
            } },
        { "setShowsUserLocation", [&] { map->setShowsUserLocation(true); } },
        { "dequeueReusableAnnotationViewWithIdentifier",
            [&] { map->dequeueReusableAnnotationViewWithIdentifier("MKPinAnnotationView"); } },
        { "layoutSubviews", [&] { map->layoutSubviews(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entryPoint);
        // The statement runs in a child process, so the abort does not end the test and whatever
        // the call did there does not reach this map. The pattern requires the entry point's name
        // ahead of the message, so an abort from some other check does not count.
        EXPECT_DEATH(
            {
                std::thread worker(c.call);
                worker.join();
            },
            std::string(c.entryPoint) + ".*must run on the main thread");
    }
    // The same calls are fine on the main thread.
    for (const auto& c : cases)
        c.call();
    // One overlay, from the call just made on the main thread; the attempt in the child process
    // left nothing behind here.
    EXPECT_EQ(map->overlays().size(), 1u);
    EXPECT_EQ(map->selectedAnnotations(), (std::vector<Ref<MKAnnotation>> { point }));
}

} // namespace
