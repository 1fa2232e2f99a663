#pragma once

// What the files of MKMapView share. Only MKMapView's own sources include this header.

#include "mapkit/MKMapView.h"
#include "uikit/UIGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace MKMapViewInternal {

inline double radians(double degrees)
{
    return degrees * kCLRadiansPerDegree;
}

// The camera sees the view's height over a 30 degree field of view.
inline const double kCameraHalfFieldTangent = std::tan(15.0 * M_PI / 180.0);
// Beyond this tilt the ground is seen too flat to draw; the camera keeps the value it was given.
inline constexpr double kSteepestDrawnPitch = 85.0;

// A camera tilted by `pitch` degrees from straight down, seen through a view `height` points
// tall. Offsets are from the middle of the view, y down. The "flat" offset of a ground point is
// where it would lie on the untilted map at the zoom scale of the middle: the middle itself and
// the row through it keep their scale, the ground ahead rises towards the horizon and shrinks.
struct TiltProjection {
    struct Offset {
        double x, y;
    };
    double focal { 0 }; // the eye's distance from the view plane, in points
    double sine { 0 };
    double cosine { 1 };

    TiltProjection(double height, double pitch)
    {
        double p = radians(std::clamp(pitch, 0.0, kSteepestDrawnPitch));
        focal = height / 2 / kCameraHalfFieldTangent;
        sine = std::sin(p);
        cosine = std::cos(p);
    }
    bool isTilted() const { return sine > 1e-9; }
    // How far the ground along row `v` lies, as a share that falls to 0 at the horizon and is
    // negative above it.
    double nearness(double v) const { return focal * cosine + v * sine; }
    // The row of the horizon (above the view when it is out of sight).
    double horizon() const { return isTilted() ? -focal * cosine / sine : -INFINITY; }
    // The angle (radians) of row `v` below the horizon.
    double angleBelowHorizon(double v) const { return std::atan2(nearness(v), focal * sine - v * cosine); }
    // How much of the ground at row `v` the haze hides: all of it at the horizon, half about five
    // degrees below it, almost none thirty degrees down.
    double haze(double v) const { return std::exp(-angleBelowHorizon(v) / radians(7)); }
    // Beyond this much haze the ground's detail cannot be made out.
    static constexpr double kFarMist = 0.9;
    // The row (possibly outside the view) nearest the horizon whose ground is not all but hidden
    // by the haze.
    double farthestClearRow() const
    {
        double angle = -radians(7) * std::log(kFarMist);
        return focal * std::tan(angle - (M_PI / 2 - std::atan2(sine, cosine)));
    }
    // The flat offset of the ground seen at a view offset; nothing above the horizon.
    std::optional<Offset> flatFromView(double u, double v) const
    {
        double d = nearness(v);
        if (d <= 1e-9)
            return std::nullopt;
        return Offset { u * focal * cosine / d, v * focal / d };
    }
    // The view offset at which a flat offset is seen; nothing for ground behind the eye.
    std::optional<Offset> viewFromFlat(double u, double v) const
    {
        double e = focal - v * sine;
        if (e <= 1e-9)
            return std::nullopt;
        return Offset { u * focal / e, v * focal * cosine / e };
    }
};

} // namespace MKMapViewInternal

// Keeps the map's own gestures off touches that drag an annotation view, and lets dragging,
// pinching and twisting the map go on together.
class MKMapView::GestureGate : public UIGestureRecognizerDelegate {
public:
    explicit GestureGate(Weak<MKMapView> map);
    bool gestureRecognizerShouldReceiveTouch(const Ref<UIGestureRecognizer>&, const Ref<UITouch>& touch) override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        const Ref<UIGestureRecognizer>& a, const Ref<UIGestureRecognizer>& b) override;

private:
    Weak<MKMapView> m_map;
};
