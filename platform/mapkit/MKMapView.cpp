// MKMapView: creation, properties, and the layout and drawing passes.
#include "mapkit/MKMapView.h"

#include "foundation/NSException.h"
#include "foundation/NSTimer.h"
#include "foundation/ThreadChecks.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "location/CLLocationManager.h"
#include "mapkit/BaseMapRenderer.h"
#include "mapkit/MKMapViewInternal.h"
#include "mapkit/MKOverlayRenderer.h"
#include "mapkit/MKOverlayView.h"
#include "mapkit/MKTileOverlay.h"
#include "mapkit/MKURLSessionTileLoader.h"
#include "uikit/UIOwnMotion.h"

#include <algorithm>
#include <cmath>

using MKMapViewInternal::radians;
using MKMapViewInternal::TiltProjection;

namespace {

// The east-west shifts (whole worlds) that bring a copy of `bounds` into `visible`: 0 for a rect
// in the same world, -world for the copy one world east of it, and so on.
std::vector<double> worldShifts(MKMapRect bounds, MKMapRect visible)
{
    if (MKMapRectIsNull(bounds) || !std::isfinite(bounds.origin.x) || !std::isfinite(bounds.size.width))
        return { 0 };
    double first = std::floor((MKMapRectGetMinX(visible) - MKMapRectGetMaxX(bounds)) / kMKMapWorldSide);
    double last = std::ceil((MKMapRectGetMaxX(visible) - MKMapRectGetMinX(bounds)) / kMKMapWorldSide);
    std::vector<double> shifts;
    for (double k = std::max(first, -4.0); k <= std::min(last, 4.0); ++k) {
        auto moved = MKMapRectOffset(visible, -k * kMKMapWorldSide, 0);
        if (MKMapRectIntersectsRect(bounds, moved))
            shifts.push_back(-k * kMKMapWorldSide);
    }
    return shifts;
}

} // namespace

MKMapView::MKMapView(Passkey key)
    : UIView(key)
{
}

MKMapView::~MKMapView()
{
    UIOwnMotion::ended(this);
    if (m_motionTimer)
        m_motionTimer->invalidate();
    // A view animation block waiting on the move hears that it did not finish.
    if (m_motion && m_motion->blockEnded)
        m_motion->blockEnded(false);
    if (m_locationManager) {
        m_locationManager->stopUpdatingLocation();
        m_locationManager->stopUpdatingHeading();
    }
    for (auto& entry : m_overlays)
        if (entry.renderer)
            entry.renderer->setDisplayHandler(nullptr);
}

Ref<MKMapView> MKMapView::initWithFrame(CGRect frame)
{
    auto map = makeView<MKMapView>(frame);
    map->setup();
    return map;
}

Ref<MKMapView> MKMapView::self() const
{
    return std::static_pointer_cast<MKMapView>(std::const_pointer_cast<NSObject>(shared_from_this()));
}

void MKMapView::setup()
{
    m_index = MKAnnotationIndex::init();
    // The index hears of every move of the map's annotations and re-files the one that moved
    // first; its view, if it has one, follows.
    m_index->setMoveHandler([weak = Weak<MKMapView>(self())](const MKAnnotation* annotation) {
        auto map = weak.lock();
        if (!map)
            return;
        auto it = map->m_views.find(annotation);
        if (it == map->m_views.end())
            return; // the next layout makes its view if it came into view
        auto view = it->second;
        map->placeAnnotationView(view);
        map->setNeedsLayout(); // it may have moved out of view
    });
    m_container = MKAnnotationContainerView::initWithFrame(bounds());
    m_container->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_container->setMapView(self());
    addSubview(m_container);
    setClipsToBounds(true);
    setOpaque(true);
    m_size = fittedSize(m_size);
    installGestures();
    if (!MKTileOverlay::hasDefaultTileLoader())
        MKInstallURLSessionTileLoader();
}

CGSize MKMapView::boundsSize() const
{
    return bounds().size;
}

void MKMapView::setMapType(MKMapType type)
{
    assertIsMainThread();
    if (type > MKMapTypeHybrid)
        NSException::raise(NSInvalidArgumentException, "unknown map type");
    m_mapType = type;
    setNeedsDisplay();
}

// UIView.

void MKMapView::setBounds(CGRect bounds)
{
    assertIsMainThread();
    CGSize before = boundsSize();
    if (m_motion && (before.width != bounds.size.width || before.height != bounds.size.height))
        endMotion(MotionEnd::AtTarget); // its target was fitted to the old size
    UIView::setBounds(bounds);
    CGSize after = boundsSize();
    if (before.width != after.width || before.height != after.height) {
        // Keep the zoom scale where there was one; fit the kept rect otherwise.
        MKMapSize size = m_size;
        if (before.width > 0 && after.width > 0)
            size = { after.width * m_size.width / before.width, after.height * m_size.width / before.width };
        m_size = fittedSize(size);
        setNeedsLayout();
        setNeedsDisplay();
    }
}

void MKMapView::layoutSubviews()
{
    assertIsMainThread();
    UIView::layoutSubviews();
    if (m_container)
        m_container->setFrame(bounds());
    updateAnnotationViews();
}

void MKMapView::drawRect(CGRect)
{
    auto c = UIGraphicsGetCurrentContext();
    CGSize view = boundsSize();
    double scale = zoomScale();
    if (!c || !(view.width > 0 && view.height > 0) || scale <= 0)
        return;
    if (TiltProjection(view.height, m_pitch).isTilted()) {
        drawTilted(c);
        return;
    }
    auto visible = visibleMapRect();
    CGContextSaveGState(c);
    // Turn about the middle of the view so that the camera's heading is at the top, then put
    // the visible rect's origin at (0, 0) with `scale` points per map point.
    CGContextTranslateCTM(c, view.width / 2, view.height / 2);
    CGContextRotateCTM(c, radians(-m_heading));
    CGContextTranslateCTM(c, -visible.size.width * scale / 2, -visible.size.height * scale / 2);
    drawMapContent(c, visible, scale);
    CGContextRestoreGState(c);
}

void MKMapView::drawMapContent(const CGContextRef& c, MKMapRect visible, double scale)
{
    bool replaced = false;
    for (auto& entry : m_overlays) {
        askForRenderer(entry);
        if (entry.renderer && entry.overlay->canReplaceMapContent())
            replaced = true;
    }
    if (!replaced)
        BaseMapRenderer::drawMapRect(m_mapType, visible, scale, c);
    for (auto& entry : m_overlays) {
        // The world repeats east and west: the overlay is drawn in every copy of the world the
        // visible rect reaches, each copy asked for with the visible rect moved into its world.
        auto bounds = entry.overlay->boundingMapRect();
        for (double shift : worldShifts(bounds, visible)) {
            auto rect = MKMapRectOffset(visible, shift, 0);
            if (!entry.overlay->intersectsMapRect(rect))
                continue;
            CGContextSaveGState(c);
            if (!MKMapRectIsNull(bounds) && bounds.size.width >= kMKMapWorldSide) {
                // An overlay as wide as the world (tiles, for one) may draw whatever it is
                // asked for, wrapping of its own accord: each copy keeps to its own world, so
                // that side by side the copies cover the map once.
                double from = std::max(MKMapRectGetMinX(rect), MKMapRectGetMinX(bounds));
                double to = std::min(MKMapRectGetMaxX(rect), MKMapRectGetMinX(bounds) + kMKMapWorldSide);
                if (!(to > from)) {
                    CGContextRestoreGState(c);
                    continue;
                }
                CGContextClipToRect(
                    c, CGRectMake((from - rect.origin.x) * scale, 0, (to - from) * scale, rect.size.height * scale));
            }
            if (entry.renderer) {
                entry.renderer->drawMapRectIntoTileContext(rect, scale, c);
            } else if (entry.view && entry.view->canDrawMapRect(rect, scale)) {
                CGContextScaleCTM(c, scale, scale);
                CGContextTranslateCTM(c, bounds.origin.x - rect.origin.x, bounds.origin.y - rect.origin.y);
                entry.view->drawMapRect(rect, scale, c);
            }
            CGContextRestoreGState(c);
        }
    }
}

void MKMapView::drawTilted(const CGContextRef& c)
{
    CGSize view = boundsSize();
    const double scale = zoomScale();
    const TiltProjection tilt(view.height, m_pitch);
    CGAffineTransform ctm = CGContextGetCTM(c);
    // Bands start and end on whole device pixels, so neighbours meet without a seam.
    const double pixels = std::max(1.0, double(std::hypot(ctm.a, ctm.b)));
    const int rows = static_cast<int>(std::ceil(view.height * pixels));
    const double halfWidth = view.width / 2, halfHeight = view.height / 2;
    const double a = radians(m_heading);
    // The air: the haze the ground fades into at the horizon, and the sky high above it.
    const double haze[3] = { 0.80, 0.85, 0.89 };
    const double sky[3] = { 0.45, 0.64, 0.86 };
    const auto palette = BaseMapRenderer::paletteFor(m_mapType);
    // The flat offset (see TiltProjection) turned into a map offset from the middle.
    auto mapOffset = [&](double u, double v) {
        return MKMapPointMake((u * std::cos(a) - v * std::sin(a)) / scale, (u * std::sin(a) + v * std::cos(a)) / scale);
    };

    CGContextSaveGState(c);
    int row = 0;
    while (row < rows) {
        double y0 = row / pixels, v0 = y0 - halfHeight;
        double nearness = tilt.nearness(v0);
        if (nearness <= 0) {
            // Sky down to the horizon, deepening upwards.
            int horizonRow = std::min(rows, static_cast<int>(std::ceil((halfHeight + tilt.horizon()) * pixels)));
            horizonRow = std::max(horizonRow, row + 1);
            for (; row < horizonRow; ++row) {
                double up = std::clamp((tilt.horizon() - (row / pixels - halfHeight)) / (view.height / 2), 0.0, 1.0);
                double t = std::sqrt(up);
                CGContextSetRGBFillColor(c, static_cast<CGFloat>(haze[0] + (sky[0] - haze[0]) * t),
                    static_cast<CGFloat>(haze[1] + (sky[1] - haze[1]) * t),
                    static_cast<CGFloat>(haze[2] + (sky[2] - haze[2]) * t), 1);
                CGContextFillRect(
                    c, CGRectMake(0, static_cast<CGFloat>(row / pixels), view.width, static_cast<CGFloat>(1 / pixels)));
            }
            continue;
        }
        // A band over which the ground's scale changes by at most 2 %, drawn with the linear map
        // that fits its top and bottom rows exactly.
        int bandRows = std::max(1, static_cast<int>(std::floor(0.02 * nearness / tilt.sine * pixels)));
        bandRows = std::min(bandRows, rows - row);
        double y1 = (row + bandRows) / pixels, v1 = y1 - halfHeight;
        CGRect band = CGRectMake(0, static_cast<CGFloat>(y0), view.width, static_cast<CGFloat>(y1 - y0));
        double mist = tilt.haze((v0 + v1) / 2);
        if (mist >= TiltProjection::kFarMist) {
            // So far off that the haze all but hides it: the ground is drawn as plain land.
            CGContextSetRGBFillColor(c, palette.land[0], palette.land[1], palette.land[2], 1);
            CGContextFillRect(c, band);
        } else {
            auto top = tilt.flatFromView(0, v0), bottom = tilt.flatFromView(0, v1);
            double middle = tilt.nearness((v0 + v1) / 2);
            // Across the band, flat offsets shrink by this much on screen; down it, the rows'
            // flat offsets stretch over the band's height.
            double across = middle / (tilt.focal * tilt.cosine);
            double down = (v1 - v0) / (bottom->y - top->y);
            // The ground the band sees, widest along its far (top) edge, as a map rect.
            double reach = halfWidth * tilt.focal * tilt.cosine / nearness;
            MKMapRect seen = MKMapRectNull;
            for (double u : { -reach, reach })
                for (double v : { top->y, bottom->y }) {
                    auto offset = mapOffset(u, v);
                    seen = MKMapRectUnion(seen, MKMapRectMake(m_center.x + offset.x, m_center.y + offset.y, 0, 0));
                }
            double bandScale = scale * across;
            seen = MKMapRectInset(seen, -4 / bandScale, -4 / bandScale);
            CGContextSaveGState(c);
            CGContextClipToRect(c, band);
            CGContextTranslateCTM(c, static_cast<CGFloat>(halfWidth), static_cast<CGFloat>(halfHeight + v0));
            CGContextScaleCTM(c, 1, static_cast<CGFloat>(down / across));
            CGContextTranslateCTM(c, 0, static_cast<CGFloat>(-top->y * across));
            CGContextRotateCTM(c, static_cast<CGFloat>(-a));
            CGContextTranslateCTM(c, static_cast<CGFloat>((seen.origin.x - m_center.x) * bandScale),
                static_cast<CGFloat>((seen.origin.y - m_center.y) * bandScale));
            drawMapContent(c, seen, bandScale);
            CGContextRestoreGState(c);
        }
        CGContextSetRGBFillColor(c, static_cast<CGFloat>(haze[0]), static_cast<CGFloat>(haze[1]),
            static_cast<CGFloat>(haze[2]), static_cast<CGFloat>(mist));
        CGContextFillRect(c, band);
        row += bandRows;
    }
    CGContextRestoreGState(c);
}

VX_REGISTER_CLASS(MKMapView);
