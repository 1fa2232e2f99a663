/*
 * Keeps a tree of layers with their geometry, drawing, animations and key-value access, and
 * renders it into a graphics context. A layer's sublayer list and its sublayers' superlayer links
 * mirror each other, so insertion and removal change both. Setters store values and, where needed,
 * raise layout and display flags; renderTree settles these, layout first, then draws the layer
 * flat or, under perspective, through a resampled bitmap. Both ways go through renderSelf, which
 * recurses into the sublayers. Animations are held by key and don't alter the drawn values; a
 * delayed perform on the main run loop finishes them.
 */
#include "graphics/CALayer.h"

#include "foundation/NSRunLoop.h"
#include "graphics/CAAnimation.h"
#include "graphics/CATransaction.h"
#include "graphics/MipmappedImage.h"
#include "graphics/NSValue.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

CALayer::CALayer(Passkey key)
    : NSObject(key)
{
}

CALayer::~CALayer()
{
    // Nothing can reach the layer any more: a completion that looks for it finds it gone.
    auto animations = std::move(m_animations);
    // A moved-from vector has no promised contents, so it is cleared outright. Completions then
    // run over the local list.
    m_animations.clear();
    for (auto& added : animations) {
        if (!added.finished && added.animation->completion())
            added.animation->completion()(false);
    }
}

Ref<CALayer> CALayer::layer()
{
    return make<CALayer>();
}

// Only a change of size asks for layout, here and in the superlayer, and for a redraw if the layer
// wants one. Moving just the origin, as scrolling does, raises no flag because sublayers and
// contents keep their places in the layer's own space.
void CALayer::setBounds(CGRect bounds)
{
    bool sizeChanged = !CGSizeEqualToSize(bounds.size, m_bounds.size);
    m_bounds = bounds;
    if (sizeChanged) {
        if (m_needsDisplayOnBoundsChange)
            m_needsDisplay = true;
        m_needsLayout = true;
        if (auto super = superlayer())
            super->m_needsLayout = true;
    }
}

void CALayer::setPosition(CGPoint position)
{
    m_position = position;
}
void CALayer::setAnchorPoint(CGPoint anchorPoint)
{
    m_anchorPoint = anchorPoint;
}
void CALayer::setTransform(const CATransform3D& transform)
{
    m_transform = transform;
}
void CALayer::setOpacity(float opacity)
{
    m_opacity = std::clamp(opacity, 0.0f, 1.0f);
}

// Builds the flat mapping used for drawing, hit testing and conversion. With bounds {0, 0, 100,
// 50}, anchor (0.5, 0.5), position (60, 40) and no transform, point (0, 0) first becomes (-50,
// -25) and then (10, 15). The order matters: the layer's transform has to act while the anchor
// point sits at the origin, so that the layer turns and scales around it.
CGAffineTransform CALayer::transformToSuperlayer() const
{
    // Layer point p maps to: position + T(p - bounds.origin - anchor * size).
    CGAffineTransform t = CGAffineTransformMakeTranslation(-m_bounds.origin.x - m_anchorPoint.x * m_bounds.size.width,
        -m_bounds.origin.y - m_anchorPoint.y * m_bounds.size.height);
    t = CGAffineTransformConcat(t, CATransform3DGetAffineTransform(m_transform));
    t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(m_position.x, m_position.y));
    if (auto super = superlayer()) {
        if (!CATransform3DIsIdentity(super->m_sublayerTransform)) {
            // The superlayer's sublayer transform applies around its own anchor point.
            CGSize s = super->m_bounds.size;
            CGPoint a { super->m_bounds.origin.x + super->m_anchorPoint.x * s.width,
                super->m_bounds.origin.y + super->m_anchorPoint.y * s.height };
            CGAffineTransform around = CGAffineTransformConcat(CGAffineTransformMakeTranslation(-a.x, -a.y),
                CGAffineTransformConcat(CATransform3DGetAffineTransform(super->m_sublayerTransform),
                    CGAffineTransformMakeTranslation(a.x, a.y)));
            t = CGAffineTransformConcat(t, around);
        }
    }
    return t;
}

// The frame is derived, not stored as truth: position, anchor point, bounds and transform decide
// it. Under a transform it is the box around the transformed bounds, so a 100 by 50 layer turned a
// quarter about its centre reports 50 by 100. The superlayer's sublayer transform is not counted
// here, unlike in transformToSuperlayer.
CGRect CALayer::frame() const
{
    if (CATransform3DIsIdentity(m_transform) && !CGRectIsNull(m_bounds)) {
        // Going from frame to position and back can round differently, so a caller could read a
        // frame slightly unlike the one it set. The remembered rectangle is returned instead, but
        // only while position, anchor point and size are still those it was stored with; any later
        // change to them makes the comparison fail.
        const auto& set = m_frameAsSet;
        if (set && CGPointEqualToPoint(set->position, m_position)
            && CGPointEqualToPoint(set->anchorPoint, m_anchorPoint)
            && CGSizeEqualToSize(set->frame.size, m_bounds.size))
            return set->frame;
        // The size is the bounds' own, not the difference of two rounded edges.
        return CGRectStandardize({ { m_position.x - m_anchorPoint.x * m_bounds.size.width,
                                       m_position.y - m_anchorPoint.y * m_bounds.size.height },
            m_bounds.size });
    }
    CGAffineTransform t = CGAffineTransformMakeTranslation(-m_bounds.origin.x - m_anchorPoint.x * m_bounds.size.width,
        -m_bounds.origin.y - m_anchorPoint.y * m_bounds.size.height);
    t = CGAffineTransformConcat(t, CATransform3DGetAffineTransform(m_transform));
    t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(m_position.x, m_position.y));
    return CGRectApplyAffineTransform(m_bounds, t);
}

// Without a transform the frame sets the bounds' size and the position, and leaves the bounds'
// origin alone. Frame {10, 20, 100, 50} with the anchor at (0.5, 0.5) gives position (60, 45). The
// size goes through setBounds so that layout and redraw are requested as for any other size
// change.
void CALayer::setFrame(CGRect frame)
{
    frame = CGRectStandardize(frame);
    if (CATransform3DIsIdentity(m_transform)) {
        setBounds(CGRectMake(m_bounds.origin.x, m_bounds.origin.y, frame.size.width, frame.size.height));
        m_position = { frame.origin.x + m_anchorPoint.x * frame.size.width,
            frame.origin.y + m_anchorPoint.y * frame.size.height };
        frameWasSet(frame);
        return;
    }
    // With a transform only the position follows the frame's centre, as on the platform.
    CGRect current = this->frame();
    // Shifting by the distance between the two centres needs no knowledge of the transform. A
    // wanted centre of (80, 40) against a present one of (70, 45) moves the position by (10, -5).
    m_position.x += CGRectGetMidX(frame) - CGRectGetMidX(current);
    m_position.y += CGRectGetMidY(frame) - CGRectGetMidY(current);
}

// Remembers a frame for frame() to hand back exactly. It is kept only when the present position
// and size are just what that frame produces and no transform is set; otherwise the older memory
// is dropped too, so a stale rectangle is never left behind.
void CALayer::frameWasSet(CGRect frame)
{
    frame = CGRectStandardize(frame);
    const CGPoint made { frame.origin.x + m_anchorPoint.x * frame.size.width,
        frame.origin.y + m_anchorPoint.y * frame.size.height };
    if (CATransform3DIsIdentity(m_transform) && CGPointEqualToPoint(made, m_position)
        && CGSizeEqualToSize(frame.size, m_bounds.size))
        m_frameAsSet = FrameAsSet { frame, m_position, m_anchorPoint };
    else
        m_frameAsSet.reset();
}

// Replaces the whole list. The loop runs over a copy because removeFromSuperlayer erases from
// m_sublayers, which would invalidate the iteration. The new layers are then appended in order,
// each leaving its former superlayer on the way.
void CALayer::setSublayers(std::vector<Ref<CALayer>> layers)
{
    for (auto& layer : std::vector<Ref<CALayer>>(m_sublayers))
        layer->removeFromSuperlayer();
    for (auto& layer : layers)
        addSublayer(layer);
}

void CALayer::addSublayer(const Ref<CALayer>& layer)
{
    insertSublayerAtIndex(layer, m_sublayers.size());
}

// The one place where a sublayer is put in; the other insertion methods only work out an index.
// Null and the layer itself are ignored, and an index past the end means the end.
void CALayer::insertSublayerAtIndex(const Ref<CALayer>& layer, size_t index)
{
    if (!layer || layer.get() == this)
        return;
    // The caller's reference may be an element of m_sublayers, or the old superlayer may hold the
    // last other reference. The local one keeps the layer valid through the erase below.
    Ref<CALayer> keep = layer;
    if (auto old = layer->superlayer()) {
        if (old.get() == this) {
            auto it = std::find(m_sublayers.begin(), m_sublayers.end(), layer);
            size_t oldIndex = static_cast<size_t>(it - m_sublayers.begin());
            m_sublayers.erase(it);
            // Taking the layer out shifts everything after it down by one. In A, B, C, moving A to
            // index 2 erases A and lowers the index to 1, which gives B, A, C: still in front of
            // the element the index named.
            if (oldIndex < index)
                --index;
        } else {
            layer->removeFromSuperlayer();
        }
    }
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<ptrdiff_t>(index), keep);
    keep->m_superlayer = self<CALayer>();
    m_needsLayout = true;
}

// An unknown sibling puts the layer at the back, index 0. The index is found before the layer is
// moved; insertSublayerAtIndex corrects it if the layer already stood earlier in the same list.
void CALayer::insertSublayerBelow(const Ref<CALayer>& layer, const Ref<CALayer>& sibling)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    insertSublayerAtIndex(layer, it == m_sublayers.end() ? 0 : static_cast<size_t>(it - m_sublayers.begin()));
}

// An unknown sibling puts the layer at the front, the end of the list, which is the last to be
// drawn among equal z positions.
void CALayer::insertSublayerAbove(const Ref<CALayer>& layer, const Ref<CALayer>& sibling)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    insertSublayerAtIndex(
        layer, it == m_sublayers.end() ? m_sublayers.size() : static_cast<size_t>(it - m_sublayers.begin()) + 1);
}

// Nothing happens unless the old layer is a sublayer here. Its index is taken before it is
// removed, as that is the slot the replacement fills. A null replacement just removes the old
// layer.
void CALayer::replaceSublayerWith(const Ref<CALayer>& old, const Ref<CALayer>& replacement)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), old);
    if (it == m_sublayers.end())
        return;
    size_t index = static_cast<size_t>(it - m_sublayers.begin());
    old->removeFromSuperlayer();
    insertSublayerAtIndex(replacement, index);
}

void CALayer::removeFromSuperlayer()
{
    auto super = superlayer();
    if (!super)
        return;
    // The superlayer's list may hold the last reference to this layer. Without this one the erase
    // could destroy it before m_superlayer is reset.
    Ref<CALayer> keep = self<CALayer>();
    auto& list = super->m_sublayers;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    m_superlayer.reset();
    super->m_needsLayout = true;
}

// The delegate is a bare pointer and can't tell when its object dies, so the owner is passed along
// and its lifetime decides whether delegate() still returns the pointer.
void CALayer::setDelegate(CALayerDelegate* delegate, Weak<NSObject> owner)
{
    m_delegate = delegate;
    m_delegateOwner = std::move(owner);
    m_hasDelegate = delegate != nullptr;
}

CALayerDelegate* CALayer::delegate() const
{
    // The delegate is valid only while its owning object lives.
    if (!m_hasDelegate || m_delegateOwner.expired())
        return nullptr;
    return m_delegate;
}

void CALayer::displayIfNeeded()
{
    if (m_needsDisplay)
        display();
}

// Refreshes the cached contents. The delegate is asked first and, by returning true, takes over
// the whole job; otherwise the layer draws itself into a bitmap of its bounds' size at the
// contents scale. An empty layer drops its contents, while a failed context leaves the old ones in
// place.
void CALayer::display()
{
    // Cleared before any drawing, so a redraw requested by the delegate during the call is not
    // lost.
    m_needsDisplay = false;
    // Holding the owner keeps the delegate alive for the whole call, even if the call lets go of
    // its last other reference.
    auto owner = m_delegateOwner.lock();
    if (auto* d = delegate()) {
        if (d->displayLayer(*this))
            return;
    }
    if (m_bounds.size.width <= 0 || m_bounds.size.height <= 0) {
        m_contents = nullptr;
        return;
    }
    auto context = UIGraphicsCreateImageContext(m_bounds.size, m_opaque, m_contentsScale);
    if (!context)
        return;
    // Drawing code works in bounds coordinates, so the bounds' origin is moved to the bitmap's
    // corner.
    CGContextTranslateCTM(context, -m_bounds.origin.x, -m_bounds.origin.y);
    drawInContext(context);
    m_contents = CGBitmapContextCreateImage(context);
}

void CALayer::drawInContext(const CGContextRef& context)
{
    auto owner = m_delegateOwner.lock();
    if (auto* d = delegate())
        d->drawLayerInContext(*this, context);
}

// Lays out from the top down, because a layer's layout may resize its sublayers and so flag them.
// The flag is cleared first, so a request made during layout stays for the next pass. The
// sublayers are walked in a copy, since their layout may change the list.
void CALayer::layoutIfNeeded()
{
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSublayers();
    }
    for (auto& layer : std::vector<Ref<CALayer>>(m_sublayers))
        layer->layoutIfNeeded();
}

void CALayer::layoutSublayers()
{
    auto owner = m_delegateOwner.lock();
    if (auto* d = delegate())
        d->layoutSublayersOfLayer(*this);
}

namespace {

// Transform from `layer`'s space to the root of its tree.
CGAffineTransform toRoot(const CALayer* layer)
{
    CGAffineTransform t = CGAffineTransformIdentity;
    for (const CALayer* l = layer; l; l = l->superlayer().get()) {
        if (!l->superlayer())
            break;
        t = CGAffineTransformConcat(t, l->transformToSuperlayer());
    }
    return t;
}

} // namespace

// Goes through the root: up from this layer, then down into the other by the inverse. A null layer
// means the root's coordinates. Both layers must be in the same tree for the answer to have a
// meaning, which is not checked.
CGPoint CALayer::convertPointToLayer(CGPoint point, const Ref<CALayer>& layer) const
{
    CGPoint root = CGPointApplyAffineTransform(point, toRoot(this));
    if (!layer)
        return root;
    return CGPointApplyAffineTransform(root, CGAffineTransformInvert(toRoot(layer.get())));
}

CGPoint CALayer::convertPointFromLayer(CGPoint point, const Ref<CALayer>& layer) const
{
    CGPoint root = layer ? CGPointApplyAffineTransform(point, toRoot(layer.get())) : point;
    return CGPointApplyAffineTransform(root, CGAffineTransformInvert(toRoot(this)));
}

// Joins both steps into one transform before applying it. Applying them one by one would box the
// rectangle twice and, with rotated layers, make it larger than needed.
CGRect CALayer::convertRectToLayer(CGRect rect, const Ref<CALayer>& layer) const
{
    CGAffineTransform t = toRoot(this);
    if (layer)
        t = CGAffineTransformConcat(t, CGAffineTransformInvert(toRoot(layer.get())));
    return CGRectApplyAffineTransform(rect, t);
}

// All four edges count as inside: with bounds from 0 to 100, x 100 is still in the layer.
bool CALayer::containsPoint(CGPoint point) const
{
    CGRect b = m_bounds;
    return point.x >= b.origin.x && point.x <= b.origin.x + b.size.width && point.y >= b.origin.y
        && point.y <= b.origin.y + b.size.height;
}

// The point is in the superlayer's coordinates. Hidden and fully clear layers are skipped together
// with their sublayers. Sublayers are asked from the last back to the first, before the layer
// itself. They may be hit outside this layer's bounds unless it masks to them.
Ref<CALayer> CALayer::hitTest(CGPoint point)
{
    if (m_hidden || m_opacity <= 0)
        return nullptr;
    CGPoint local = CGPointApplyAffineTransform(point, CGAffineTransformInvert(transformToSuperlayer()));
    if (m_masksToBounds && !containsPoint(local))
        return nullptr;
    for (auto it = m_sublayers.rbegin(); it != m_sublayers.rend(); ++it) {
        if (auto hit = (*it)->hitTest(local))
            return hit;
    }
    return containsPoint(local) ? self<CALayer>() : nullptr;
}

CGPathRef CALayer::boundsPath() const
{
    if (m_cornerRadius > 0)
        return CGPathCreateWithRoundedRect(m_bounds, m_cornerRadius, m_cornerRadius, nullptr);
    return CGPathCreateWithRect(m_bounds, nullptr);
}

// Paints the background colour, then the contents, placed by the gravity name. Subclasses override
// this to add drawing of their own beneath the sublayers.
void CALayer::drawBackgroundAndContents(const CGContextRef& c)
{
    if (m_backgroundColor && CGColorGetAlpha(m_backgroundColor) > 0) {
        CGContextSetFillColorWithColor(c, m_backgroundColor);
        CGContextAddPath(c, boundsPath());
        CGContextFillPath(c);
    }
    if (m_contents) {
        // The picture's size in layer units: 200 pixels at a contents scale of 2 are 100 wide.
        CGFloat w = static_cast<CGFloat>(m_contents->width()) / m_contentsScale,
                h = static_cast<CGFloat>(m_contents->height()) / m_contentsScale;
        CGRect b = m_bounds, r = b;
        const std::string& g = m_contentsGravity;
        if (g == "resizeAspect" || g == "resizeAspectFill") {
            CGFloat sx = b.size.width / w, sy = b.size.height / h;
            // The smaller factor fits the whole picture in, the larger one covers the bounds. A 50
            // by 50 picture in 100 by 50 bounds has factors 2 and 1: aspect gives 50 by 50,
            // centred from x 25; aspect fill gives 100 by 100, with 25 cut off above and below.
            CGFloat s = g == "resizeAspect" ? std::min(sx, sy) : std::max(sx, sy);
            r = CGRectMake(CGRectGetMidX(b) - w * s / 2, CGRectGetMidY(b) - h * s / 2, w * s, h * s);
        } else if (g != "resize") {
            // Other gravities keep the picture's size and start from the centre. Each edge found
            // in the name then replaces one axis, so "topLeft" sets both and "top" leaves x
            // centred. Both spellings are searched because the edge may begin the name or follow
            // another word.
            CGFloat x = CGRectGetMidX(b) - w / 2, y = CGRectGetMidY(b) - h / 2;
            if (g.find("left") != std::string::npos || g.find("Left") != std::string::npos)
                x = b.origin.x;
            if (g.find("right") != std::string::npos || g.find("Right") != std::string::npos)
                x = CGRectGetMaxX(b) - w;
            if (g.find("top") != std::string::npos || g.find("Top") != std::string::npos)
                y = b.origin.y;
            if (g.find("bottom") != std::string::npos || g.find("Bottom") != std::string::npos)
                y = CGRectGetMaxY(b) - h;
            r = CGRectMake(x, y, w, h);
        }
        CGContextSaveGState(c);
        // Only "resize" is sure to match the bounds exactly; the others may reach past them and
        // are clipped.
        if (m_masksToBounds || g != "resize")
            CGContextClipToRect(c, b);
        // Contents are upright in the y-down layer space.
        CGContextTranslateCTM(c, r.origin.x, r.origin.y + r.size.height);
        CGContextScaleCTM(c, 1, -1);
        CGContextDrawImage(c, CGRectMake(0, 0, r.size.width, r.size.height), m_contents);
        CGContextRestoreGState(c);
    }
}

// The same chain of steps as transformToSuperlayer, but kept in three dimensions so that the
// perspective terms survive. The two must stay in step, as renderTree picks the drawing path from
// this one and then draws flat layers with the other.
CATransform3D CALayer::transform3DToSuperlayer() const
{
    CATransform3D t = CATransform3DMakeTranslation(-m_bounds.origin.x - m_anchorPoint.x * m_bounds.size.width,
        -m_bounds.origin.y - m_anchorPoint.y * m_bounds.size.height, 0);
    t = CATransform3DConcat(t, m_transform);
    t = CATransform3DConcat(t, CATransform3DMakeTranslation(m_position.x, m_position.y, 0));
    if (auto super = superlayer(); super && !CATransform3DIsIdentity(super->m_sublayerTransform)) {
        CGSize s = super->m_bounds.size;
        CGFloat ax = super->m_bounds.origin.x + super->m_anchorPoint.x * s.width,
                ay = super->m_bounds.origin.y + super->m_anchorPoint.y * s.height;
        t = CATransform3DConcat(t, CATransform3DMakeTranslation(-ax, -ay, 0));
        t = CATransform3DConcat(t, super->m_sublayerTransform);
        t = CATransform3DConcat(t, CATransform3DMakeTranslation(ax, ay, 0));
    }
    return t;
}

namespace {

// Where a point (x, y, 0) of a layer lands in its superlayer: x, y and the perspective weight.
struct Projected {
    CGFloat x, y, w;
};

// Layer points have z 0, so the third row plays no part. With m14 at 0.001 and the rest as in the
// identity, point (100, 0) has weight 1.1 and lands at x 90.9. The weight is returned too: x and y
// mean something only when it is above kNearestWeight, which callers must check.
Projected project(const CATransform3D& t, CGFloat x, CGFloat y)
{
    CGFloat w = x * t.m14 + y * t.m24 + t.m44;
    return { (x * t.m11 + y * t.m21 + t.m41) / w, (x * t.m12 + y * t.m22 + t.m42) / w, w };
}

// Whether the transform maps the layer's plane onto its superlayer's without perspective.
bool flattensWithoutPerspective(const CATransform3D& t)
{
    return t.m14 == 0 && t.m24 == 0 && t.m44 == 1;
}

// Points behind the eye (or at its plane) are not drawn.
constexpr CGFloat kNearestWeight = 1e-4f;

} // namespace

// Draws a layer seen in perspective, which an affine context transform can't express. The layer
// and its sublayers are first rendered flat into a bitmap; then each pixel of the covered area is
// traced back to the flat picture, and the result is drawn as an image. The transform given must
// be the one from transform3DToSuperlayer, and the context must still be in the superlayer's
// coordinates.
void CALayer::renderProjected(const CGContextRef& c, const CATransform3D& t)
{
    CGAffineTransform ctm = CGContextGetCTM(c);
    // Pixels per unit in the target. The lower limit keeps the divisions by scale below from
    // dividing by zero.
    CGFloat scale = std::max<CGFloat>(std::hypot(ctm.a, ctm.b), 1e-3f);
    // The area drawn: where the layer's corners land, within what the context can show. A
    // corner behind the eye leaves the layer unbounded there.
    CGRect area = CGContextGetClipBoundingBox(c);
    CGRect b = m_bounds;
    const CGPoint corners[] = { { CGRectGetMinX(b), CGRectGetMinY(b) }, { CGRectGetMaxX(b), CGRectGetMinY(b) },
        { CGRectGetMinX(b), CGRectGetMaxY(b) }, { CGRectGetMaxX(b), CGRectGetMaxY(b) } };
    bool bounded = true;
    // The null rectangle is the neutral start for a union. A zero rectangle would wrongly pull the
    // origin into the hull.
    CGRect hull = CGRectNull;
    for (auto corner : corners) {
        auto p = project(t, corner.x, corner.y);
        if (p.w <= kNearestWeight) {
            bounded = false;
            break;
        }
        hull = CGRectUnion(hull, CGRectMake(p.x, p.y, 0, 0));
    }
    if (bounded)
        area = CGRectIntersection(area, hull);
    // Rounding outward to whole units keeps the partly covered pixels at the rim.
    area = CGRectIntegral(area);
    if (CGRectIsNull(area) || CGRectIsEmpty(area) || b.size.width <= 0 || b.size.height <= 0)
        return;

    // The layer as it would be drawn flat, at no more pixels than a bitmap may have.
    CGFloat sourceScale = std::min<CGFloat>(scale, 8192 / std::max<CGFloat>(1, std::max(b.size.width, b.size.height)));
    auto flat = UIGraphicsCreateImageContext(b.size, false, sourceScale);
    if (!flat)
        return;
    // Puts the bounds' origin at the bitmap's corner, which is also why the lookup below subtracts
    // it.
    CGContextTranslateCTM(flat, -b.origin.x, -b.origin.y);
    renderSelf(flat);
    auto flatImage = CGBitmapContextCreateImage(flat);
    if (!flatImage)
        return;
    const auto sw = int64_t(flatImage->width()), sh = int64_t(flatImage->height());
    MipmappedImage source(flatImage->nativeARGB(), sw, sh);

    // Each pixel looks up the layer point behind it, solving the projection for x, y; answered
    // in the flat picture's pixels, nothing when the point lies behind the eye.
    auto behind = [&](double u, double v) -> std::optional<std::pair<double, double>> {
        // Multiplying u = (x * m11 + y * m21 + m41) / w by w and gathering x and y gives one
        // linear equation, and v gives the other. With m14 at 0.001 and the rest as in the
        // identity, u 90.9 and v 0 give a = 0.909 and e = 90.9, so x is 100 again, the reverse of
        // the example at project.
        double a = t.m11 - u * t.m14, bb = t.m21 - u * t.m24, e = u * t.m44 - t.m41;
        double cc = t.m12 - v * t.m14, d = t.m22 - v * t.m24, f = v * t.m44 - t.m42;
        double det = a * d - bb * cc;
        // A determinant near zero means that the layer is seen edge-on, so no single point lies
        // behind the pixel.
        if (std::fabs(det) < 1e-12)
            return std::nullopt;
        double x = (e * d - bb * f) / det, y = (a * f - e * cc) / det;
        if (x * t.m14 + y * t.m24 + t.m44 <= kNearestWeight)
            return std::nullopt;
        return std::make_pair((x - b.origin.x) * sourceScale, (y - b.origin.y) * sourceScale);
    };
    auto inside = [&](const std::optional<std::pair<double, double>>& p) {
        return p && p->first >= 0 && p->second >= 0 && p->first < double(sw) && p->second < double(sh);
    };
    auto width = size_t(std::ceil(area.size.width * scale)), height = size_t(std::ceil(area.size.height * scale));
    // Nothing is drawn when the picture would be empty or over 8192 pixels on a side, which also
    // bounds the buffer allocated below.
    if (!width || !height || width > 8192 || height > 8192)
        return;
    // The layer points behind the corners of the pixels, a row of corners at a time.
    auto cornerRow = [&](size_t row) {
        // One corner more than there are pixels, since neighbours share their corners. The bottom
        // row of one line becomes the top row of the next, so each row is solved only once.
        std::vector<std::optional<std::pair<double, double>>> corners(width + 1);
        CGFloat v = area.origin.y + CGFloat(row) / scale;
        for (size_t column = 0; column <= width; ++column)
            corners[column] = behind(area.origin.x + CGFloat(column) / scale, v);
        return corners;
    };
    // A pixel shows the mean of the picture over the patch it covers: samples along the
    // patch's long side, each from the halving whose pixels are as large as the patch is wide.
    // A pixel across the layer's edge is sampled all over instead, its samples off the layer
    // left clear, so the edge is blended into what lies behind.
    constexpr int kMostSamples = 16, kEdgeSamples = 16;
    // Zero bytes are clear pixels, so those skipped below let the background show.
    std::vector<uint8_t> pixels(width * height * 4, 0);
    auto top = cornerRow(0);
    for (size_t row = 0; row < height; ++row) {
        auto bottom = cornerRow(row + 1);
        CGFloat v = area.origin.y + (CGFloat(row) + 0.5f) / scale;
        for (size_t column = 0; column < width; ++column) {
            CGFloat u = area.origin.x + (CGFloat(column) + 0.5f) / scale;
            const std::optional<std::pair<double, double>>* corners[]
                = { &top[column], &top[column + 1], &bottom[column], &bottom[column + 1] };
            auto centre = behind(u, v);
            // Counts how many of the pixel's centre and four corners fall in the picture: 0 leaves
            // the pixel clear, 5 means fully inside, and anything between means that an edge
            // crosses it.
            int in = inside(centre);
            bool allValid = true;
            for (auto* corner : corners) {
                in += inside(*corner);
                allValid = allValid && corner->has_value();
            }
            if (in == 0)
                continue;
            // The patch's sides, in the picture's pixels.
            double ux = 0, uy = 0, vx = 0, vy = 0;
            if (allValid) {
                // Each side is the mean of the two opposite edges of the patch, as perspective
                // makes them unequal. If a corner has no point behind it the sides stay zero,
                // which leads to one sample at full detail.
                ux = ((*corners[1])->first - (*corners[0])->first + (*corners[3])->first - (*corners[2])->first) / 2;
                uy = ((*corners[1])->second - (*corners[0])->second + (*corners[3])->second - (*corners[2])->second)
                    / 2;
                vx = ((*corners[2])->first - (*corners[0])->first + (*corners[3])->first - (*corners[1])->first) / 2;
                vy = ((*corners[2])->second - (*corners[0])->second + (*corners[3])->second - (*corners[1])->second)
                    / 2;
            }
            double across = std::hypot(ux, uy), down = std::hypot(vx, vy);
            double major = std::max(across, down), minor = std::min(across, down);
            // A patch of 12 by 3 takes 4 samples. One of 64 by 2 would want 32 and is held to 16.
            int count = std::clamp(int(std::ceil(major / std::max(minor, 1.0))), 1, kMostSamples);
            // The halving to read from, as a power of two. For 64 by 2 with 16 samples each must
            // stand for 4 pixels, so the level is 2; going by the short side alone would give 1
            // and leave gaps between samples. The 1.0 keeps the level from going below zero when
            // the picture is magnified.
            double detail = std::log2(std::max({ 1.0, minor, major / count }));
            std::array<float, 4> sum {};
            int samples = 0;
            if (in == 5 && centre) {
                double mx = across >= down ? ux : vx, my = across >= down ? uy : vy;
                for (int k = 0; k < count; ++k) {
                    // Spreads the samples evenly about the centre: four of them sit at -0.375,
                    // -0.125, 0.125 and 0.375 of the long side.
                    double along = (k + 0.5) / count - 0.5;
                    auto s = source.sample(centre->first + mx * along, centre->second + my * along, detail);
                    for (size_t c = 0; c < 4; ++c)
                        sum[c] += s[c];
                }
                samples = count;
            } else {
                for (int k = 0; k < kEdgeSamples; ++k) {
                    // Each sample on a row and a column of its own, so an edge at any slant
                    // covers the pixel in steps of one sample.
                    double across = ((k * 7) % kEdgeSamples + 0.5) / kEdgeSamples - 0.5;
                    double down = (k + 0.5) / kEdgeSamples - 0.5;
                    auto p = behind(u + CGFloat(across) / scale, v + CGFloat(down) / scale);
                    if (inside(p)) {
                        auto s = source.sample(p->first, p->second, detail);
                        for (size_t c = 0; c < 4; ++c)
                            sum[c] += s[c];
                    }
                }
                // Samples that missed count as well, as clear ones. If 6 of 16 hit an opaque
                // layer, the pixel gets an alpha of 6 / 16. Averaging the colours the same way is
                // right because they are premultiplied.
                samples = kEdgeSamples;
            }
            uint8_t* out = &pixels[(row * width + column) * 4];
            for (size_t c = 0; c < 4; ++c)
                out[c] = uint8_t(std::clamp(std::lround(sum[c] / float(samples)), 0L, 255L));
        }
        top = std::move(bottom);
    }
    auto image = CGImageCreate(width, height, 8, 32, width * 4, CGColorSpaceCreateDeviceRGB(),
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, CGDataProviderCreateWithBytes(std::move(pixels)),
        nullptr, true, kCGRenderingIntentDefault);
    if (!image)
        return;
    CGContextSaveGState(c);
    // Upright in the y-down space, as layer contents are drawn.
    CGContextTranslateCTM(c, area.origin.x, area.origin.y + area.size.height);
    CGContextScaleCTM(c, 1, -1);
    CGContextDrawImage(c, CGRectMake(0, 0, area.size.width, area.size.height), image);
    CGContextRestoreGState(c);
}

// Layout comes before display because it may resize the layer and so ask for a redraw. Hidden
// layers are not filtered here; renderInContext and the sublayer loop do that before calling.
void CALayer::renderTree(const CGContextRef& c)
{
    layoutIfNeeded();
    displayIfNeeded();
    CATransform3D toSuperlayer = transform3DToSuperlayer();
    if (!flattensWithoutPerspective(toSuperlayer)) {
        renderProjected(c, toSuperlayer);
        return;
    }
    CGContextSaveGState(c);
    CGContextConcatCTM(c, transformToSuperlayer());
    renderSelf(c);
    CGContextRestoreGState(c);
}

// Draws the layer in its own coordinates, from back to front: shadow, background and contents,
// sublayers, border. It leaves alpha and stroke settings changed, so the caller has to save and
// restore the state or discard the context.
void CALayer::renderSelf(const CGContextRef& c)
{
    // A faded layer is composed as a whole and then faded once. Otherwise two overlapping
    // sublayers at half opacity would show through each other.
    bool group = m_opacity < 1;
    if (m_shadowOpacity > 0 && m_shadowColor) {
        // The shadow is cast by the shadow path, or by the layer's outline when it has a
        // background; layers without either get theirs from the whole group below.
        CGAffineTransform ctm = CGContextGetCTM(c);
        // Shadow offset and blur are not affected by the context's transform, so they are scaled
        // by hand. The height is negated because layer space has y pointing down.
        CGFloat scale = std::hypot(ctm.a, ctm.b);
        CGContextSetShadowWithColor(c, CGSizeMake(m_shadowOffset.width * scale, -m_shadowOffset.height * scale),
            m_shadowRadius * scale,
            CGColorCreateCopyWithAlpha(m_shadowColor, CGColorGetAlpha(m_shadowColor) * m_shadowOpacity));
        if (m_shadowPath) {
            CGContextSaveGState(c);
            CGContextSetFillColorWithColor(c, m_shadowColor);
            CGContextAddPath(c, m_shadowPath);
            CGContextFillPath(c);
            CGContextRestoreGState(c);
            // The path has cast the shadow, so it is switched off before the background and
            // contents are drawn.
            CGContextSetShadowWithColor(c, CGSizeZero, 0, nullptr);
        } else {
            // The shadow stays set until the transparency layer begins, so the finished group
            // casts it as one shape.
            group = true;
        }
    }
    if (!group)
        CGContextSetAlpha(c, 1);
    CGContextSetAlpha(c, m_opacity);
    if (group)
        CGContextBeginTransparencyLayer(c, {});
    // Inside the group, shadow and alpha go back to neutral; otherwise each part would cast a
    // shadow or fade a second time.
    CGContextSetShadowWithColor(c, CGSizeZero, 0, nullptr);
    CGContextSetAlpha(c, 1);

    drawBackgroundAndContents(c);
    if (!m_contents || m_needsDisplay) {
        // A layer without cached contents draws its own content directly.
        CGContextSaveGState(c);
        drawInContext(c);
        CGContextRestoreGState(c);
    }
    // The mask clips the sublayers only. Restoring the state before the border is drawn keeps the
    // clip away from it.
    CGContextSaveGState(c);
    if (m_masksToBounds) {
        CGContextAddPath(c, boundsPath());
        CGContextClip(c);
    }
    // Sorting a copy leaves the real order alone, and layout run while rendering can't disturb the
    // loop. The sort is stable, so equal z positions keep their list order: with z 0, 1, 0 the
    // second layer is drawn last.
    std::vector<Ref<CALayer>> ordered(m_sublayers);
    std::stable_sort(
        ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a->m_zPosition < b->m_zPosition; });
    for (auto& layer : ordered) {
        if (!layer->m_hidden)
            layer->renderTree(c);
    }
    CGContextRestoreGState(c);
    if (m_borderWidth > 0 && m_borderColor) {
        CGContextSetStrokeColorWithColor(c, m_borderColor);
        CGContextSetLineWidth(c, m_borderWidth);
        // The border lies inside the bounds.
        CGRect inner = CGRectInset(m_bounds, m_borderWidth / 2, m_borderWidth / 2);
        CGFloat radius = std::max<CGFloat>(0, m_cornerRadius - m_borderWidth / 2);
        if (!CGRectIsNull(inner)) {
            CGContextAddPath(c,
                radius > 0 ? CGPathCreateWithRoundedRect(inner, radius, radius, nullptr)
                           : CGPathCreateWithRect(inner, nullptr));
            CGContextStrokePath(c);
        }
    }
    if (group)
        CGContextEndTransparencyLayer(c);
}

// The entry point for drawing a tree. As renderTree applies this layer's position and transform,
// the drawing lands in the superlayer's coordinates.
void CALayer::renderInContext(const CGContextRef& context)
{
    if (!context || m_hidden)
        return;
    renderTree(context);
}

// Files the animation under the key and schedules its end. An animation already there is removed
// first, so its completion runs with false and a key has at most one entry.
void CALayer::addAnimation(const Ref<CAAnimation>& animation, const std::string& key)
{
    if (!animation)
        return;
    removeAnimationForKey(key);
    m_animations.push_back({ key, animation });
    // The animation shows for its duration on the process clock; then it finishes: it leaves
    // the layer unless told to stay, and its completion runs with true.
    double start = animation->beginTime() > 0 ? animation->beginTime() : CACurrentMediaTime();
    double end = start + std::max(0.0, animation->duration());
    CATransaction::animationAdded(end);
    // Weak references keep the pending perform from prolonging the life of the layer or of a
    // removed animation.
    Weak<CAAnimation> weakAnimation = animation;
    Weak<CALayer> weakLayer = self<CALayer>();
    NSRunLoop::mainRunLoop()->addDelayedPerform(nullptr, "CAAnimationFinish",
        [weakLayer, weakAnimation, key]() {
            auto layer = weakLayer.lock();
            auto finished = weakAnimation.lock();
            if (!layer || !finished)
                return;
            // The key may have been given to another animation meanwhile, so the object itself
            // must match too. If it was removed its completion has already run with false and must
            // not run again.
            auto it = std::find_if(layer->m_animations.begin(), layer->m_animations.end(),
                [&](const auto& added) { return added.key == key && added.animation == finished && !added.finished; });
            if (it == layer->m_animations.end())
                return;
            // The entry is updated before the completion runs, because the completion may add or
            // remove animations and so invalidate the iterator. The local reference keeps the
            // animation alive after the erase.
            if (finished->isRemovedOnCompletion())
                layer->m_animations.erase(it);
            else
                it->finished = true;
            if (finished->completion())
                finished->completion()(true);
        },
        std::max(0.0, end - CACurrentMediaTime()), { NSRunLoopCommonModes });
}

Ref<CAAnimation> CALayer::animationForKey(const std::string& key) const
{
    for (const auto& added : m_animations) {
        if (added.key == key)
            return added.animation;
    }
    return nullptr;
}

void CALayer::removeAnimationForKey(const std::string& key)
{
    for (auto it = m_animations.begin(); it != m_animations.end(); ++it) {
        if (it->key == key) {
            // The entry is moved out and erased first, so a completion that adds an animation
            // under the same key finds the list consistent. One that already finished but stayed
            // on the layer is not told again. Returning at once matters, as the iterator is no
            // longer valid.
            auto removed = std::move(*it);
            m_animations.erase(it);
            if (!removed.finished && removed.animation->completion())
                removed.animation->completion()(false);
            return;
        }
    }
}

void CALayer::removeAllAnimations()
{
    // The list is taken away before any completion runs, so animations added by a completion stay
    // on the layer.
    auto animations = std::move(m_animations);
    m_animations.clear();
    for (auto& removed : animations) {
        if (!removed.finished && removed.animation->completion())
            removed.animation->completion()(false);
    }
}

std::vector<std::string> CALayer::animationKeys() const
{
    std::vector<std::string> keys;
    for (const auto& added : m_animations)
        keys.push_back(added.key);
    return keys;
}

namespace {
// A null colour becomes an empty value; colorFrom does the reverse and gives null for anything
// that is not a UIColor.
Value colorValue(const CGColorRef& color)
{
    return color ? Value(UIColor::colorWithCGColor(color)) : Value();
}
CGColorRef colorFrom(const Value& v)
{
    auto color = v.objectAs<UIColor>();
    return color ? color->CGColor() : nullptr;
}
} // namespace

// Reads properties by name. Points, sizes, rectangles and transforms come boxed in NSValue,
// colours as UIColor, and an empty name as an empty value. Other keys go to NSObject.
Value CALayer::valueForKey(const std::string& key)
{
    if (key == "opacity")
        return Value(m_opacity);
    if (key == "hidden")
        return Value(m_hidden);
    if (key == "cornerRadius")
        return Value(m_cornerRadius);
    if (key == "borderWidth")
        return Value(m_borderWidth);
    if (key == "shadowOpacity")
        return Value(m_shadowOpacity);
    if (key == "shadowRadius")
        return Value(m_shadowRadius);
    if (key == "zPosition")
        return Value(m_zPosition);
    if (key == "name")
        return m_name.empty() ? Value() : Value(m_name);
    if (key == "position")
        return Value(NSValue::valueWithCGPoint(m_position));
    if (key == "anchorPoint")
        return Value(NSValue::valueWithCGPoint(m_anchorPoint));
    if (key == "bounds")
        return Value(NSValue::valueWithCGRect(m_bounds));
    if (key == "frame")
        return Value(NSValue::valueWithCGRect(frame()));
    if (key == "shadowOffset")
        return Value(NSValue::valueWithCGSize(m_shadowOffset));
    if (key == "transform")
        return Value(NSValue::valueWithCATransform3D(m_transform));
    if (key == "backgroundColor")
        return colorValue(m_backgroundColor);
    if (key == "borderColor")
        return colorValue(m_borderColor);
    if (key == "shadowColor")
        return colorValue(m_shadowColor);
    return NSObject::valueForKey(key);
}

// Writes through the setters where the key is known, so their rules hold: an opacity of 1.5 is
// stored as 1, and new bounds may ask for layout. A geometry key whose value isn't an NSValue
// falls through to NSObject, while a colour key with a value of another kind clears the colour.
void CALayer::setValueForKey(const Value& value, const std::string& key)
{
    auto box = value.objectAs<NSValue>();
    if (key == "opacity")
        setOpacity(value.floatValue());
    else if (key == "hidden")
        setHidden(value.boolValue());
    else if (key == "cornerRadius")
        setCornerRadius(value.floatValue());
    else if (key == "borderWidth")
        setBorderWidth(value.floatValue());
    else if (key == "shadowOpacity")
        setShadowOpacity(value.floatValue());
    else if (key == "shadowRadius")
        setShadowRadius(value.floatValue());
    else if (key == "zPosition")
        setZPosition(value.floatValue());
    else if (key == "name")
        setName(value.stringValue());
    else if (key == "position" && box)
        setPosition(box->CGPointValue());
    else if (key == "anchorPoint" && box)
        setAnchorPoint(box->CGPointValue());
    else if (key == "bounds" && box)
        setBounds(box->CGRectValue());
    else if (key == "frame" && box)
        setFrame(box->CGRectValue());
    else if (key == "shadowOffset" && box)
        setShadowOffset(box->CGSizeValue());
    else if (key == "transform" && box)
        setTransform(box->CATransform3DValue());
    else if (key == "backgroundColor")
        setBackgroundColor(colorFrom(value));
    else if (key == "borderColor")
        setBorderColor(colorFrom(value));
    else if (key == "shadowColor")
        setShadowColor(colorFrom(value));
    else
        NSObject::setValueForKey(value, key);
}

VX_REGISTER_CLASS(CALayer);
VX_REGISTER_CLASS(CAAnimation);
VX_REGISTER_CLASS(CABasicAnimation);
