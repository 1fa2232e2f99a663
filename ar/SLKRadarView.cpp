/*
 * Shows AR objects on a radar image that fills the parent or sits in one of its corners. start
 * schedules updateView about 15 times a second, and each full pass copies the device heading and
 * lets the eligible objects draw themselves into this view. Showing and hiding only set flags and
 * fade the opacity; updateView does the actual hiding and unhiding, so the timer must be running
 * for them to take effect. The placement methods compute a square and leave the move to placeAt.
 */
#include "ar/SLKRadarView.h"

#include "ar/SLKController.h"
#include "ar/SLKPoi.h"
#include "ar/SLKViewController.h"
#include "ar/SNRDeviceAttitude.h"
#include "ar/SNRSensorManager.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSTimer.h"
#include "graphics/UIImage.h"
#include "uikit/UIImageView.h"

#include <algorithm>
#include <cmath>

namespace {

// Held weakly: the active radar is the one drawing, and one nobody holds draws nothing.
LivesUntilExit<Weak<SLKRadarView>> s_activeRadar;
// Without this option UIKit ignores touches on the view while a fade or move is running.
constexpr UIViewAnimationOptions fadeOptions = UIViewAnimationOptionAllowUserInteraction;

} // namespace

SLKRadarView::~SLKRadarView()
{
    // Its timer holds it weakly, so it may be running still; left scheduled, it would be due
    // until it next fired and found the view gone.
    if (m_renderTimer)
        m_renderTimer->invalidate();
}

Ref<SLKRadarView> SLKRadarView::init()
{
    auto image = UIImage::imageNamed("RadarScreen");
    // An application image named RadarScreen takes precedence over the kit's own.
    if (!image)
        image = UIImage::imageNamed("SkyLensKitResources.bundle/RadarScreen.png");
    return initWithImage(image);
}

Ref<SLKRadarView> SLKRadarView::initWithImage(const Ref<UIImage>& image)
{
    // Only a starting size; the placement methods set the real frame.
    auto radar = makeView<SLKRadarView>(CGRectMake(0, 0, 10, 10));
    radar->m_backgroundImageView = UIImageView::initWithImage(image);
    radar->m_backgroundImageView->setAutoresizingMask(
        UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    radar->m_backgroundImageView->setAutoresizesSubviews(false);
    SNRMatrixReset(radar->m_radarMatrix);
    radar->m_containerView = UIView::initWithFrame(radar->bounds());
    radar->m_containerView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    radar->m_containerView->addSubview(radar->m_backgroundImageView);
    radar->m_backgroundImageView->setFrame(radar->m_containerView->bounds());
    radar->addSubview(radar->m_containerView);
    return radar;
}

Ref<SLKRadarView> SLKRadarView::activeView()
{
    return s_activeRadar->lock();
}

void SLKRadarView::setActiveView(const Ref<SLKRadarView>& radar)
{
    *s_activeRadar = radar;
}

void SLKRadarView::resetForTesting()
{
    s_activeRadar->reset();
}

void SLKRadarView::setFrame(CGRect frame)
{
    UIView::setFrame(frame);
    // The container is created after the view itself, so an earlier call sets only the outer
    // frame.
    if (!m_containerView)
        return;
    // A frame is not meaningful under a rotation, so the transform is cleared before the container
    // is resized. updateView applies the rotation again on a later pass.
    m_containerView->setTransform(CGAffineTransformIdentity);
    m_containerView->setFrame(bounds());
    if (m_backgroundImageView)
        m_backgroundImageView->setFrame(m_containerView->bounds());
}

void SLKRadarView::setNeedsDisplay()
{
    UIView::setNeedsDisplay();
    if (m_backgroundImageView)
        m_backgroundImageView->setNeedsDisplay();
    if (m_containerView)
        m_containerView->setNeedsDisplay();
}

void SLKRadarView::showRadar()
{
    // A hidden radar starts transparent, so that it fades in once updateView unhides it.
    if (isHidden())
        setAlpha(0);
    if (m_radarMode == SLKRadarModeNone)
        m_radarMode = SLKRadarModeFullscreen;
    m_shouldBeVisible = true;
    Weak<SLKRadarView> weak = self<SLKRadarView>();
    UIView::animateWithDurationDelayOptions(
        0.5, 0, fadeOptions,
        [weak]() {
            if (auto self = weak.lock())
                self->setAlpha(1);
        },
        nullptr);
}

void SLKRadarView::showRadarInMode(int32_t mode)
{
    m_radarMode = mode;
    if (mode == SLKRadarModeThumbnail)
        setRadarToThumbnail();
    else if (mode == SLKRadarModeFullscreen)
        setRadarToFullscreen();
    showRadar();
}

// The flag is cleared only when the fade has finished, because updateView hides the view as soon
// as it sees the flag off and would cut the fade short. An interrupted fade leaves the flag set.
void SLKRadarView::hideRadar()
{
    if (!m_shouldBeVisible)
        return;
    Weak<SLKRadarView> weak = self<SLKRadarView>();
    UIView::animateWithDurationDelayOptions(
        0.5, 0, fadeOptions,
        [weak]() {
            if (auto self = weak.lock())
                self->setAlpha(0);
        },
        [weak](bool finished) {
            if (auto self = weak.lock(); self && finished)
                self->m_shouldBeVisible = false;
        });
}

void SLKRadarView::placeAt(CGRect rect, bool animated)
{
    if (!animated) {
        setFrame(rect);
        m_animateRadius = false;
        return;
    }
    Weak<SLKRadarView> weak = self<SLKRadarView>();
    UIView::animateWithDurationDelayOptions(
        0.5, 0, fadeOptions,
        [weak, rect]() {
            if (auto self = weak.lock())
                self->setFrame(rect);
        },
        [weak](bool finished) {
            if (auto self = weak.lock(); self && finished)
                self->m_animateRadius = false;
        });
}

// Fits a centred square into the parent. For a 320 by 480 parent with no offset and a sizeOffset
// of 20, the side is 300 and the square starts at (10, 90). Without a parent the size counts as
// zero.
void SLKRadarView::setRadarToFullscreenWithSizeOffset(CGPoint offset, float sizeOffset)
{
    auto parent = superview();
    CGSize size = parent ? parent->bounds().size : CGSizeZero;
    float w = size.width + offset.x;
    float h = size.height + offset.y;
    float side = std::min(w, h) - sizeOffset;
    m_radarRect = CGRectMake((w - side) / 2, (h - side) / 2, side, side);
    // Compared before the new side is stored on the next line; the other way round no change would
    // ever be seen. A stored value of -1 or less means there is no earlier size to animate from.
    m_animateRadius = m_radarRadius > -1 && side != m_radarRadius;
    m_radarRadius = side;
    if (m_containerView)
        m_containerView->setAutoresizingMask(UIViewAutoresizingNone);
    placeAt(m_radarRect, true);
    m_radarMode = SLKRadarModeFullscreen;
}

// Corners 0 to 3 are top left, top right, bottom left and bottom right, each 5 points in from the
// edges. Corner 3 with size 100 and no offset in a 320 by 480 parent starts at (215, 375). Left
// and top edges shift by the offset's origin, right and bottom edges by its width and height.
void SLKRadarView::setRadarToThumbnailWithAdditionalOffsetAndSize(int32_t corner, CGRect offset, float size)
{
    auto parent = superview();
    CGSize bounds = parent ? parent->bounds().size : CGSizeZero;
    float w = bounds.width, h = bounds.height;
    float ox = offset.origin.x, oy = offset.origin.y, ow = offset.size.width, oh = offset.size.height;
    CGPoint origin;
    UIViewAutoresizing mask;
    switch (corner) {
    case 0:
        origin = CGPointMake(ox + 5, oy + 5);
        // The margins on the far sides are the flexible ones, so the radar stays by its corner
        // when the parent is resized.
        mask = UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin;
        break;
    case 1:
        origin = CGPointMake(w - 5 - size - ow, oy + 5);
        mask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin;
        break;
    case 2:
        origin = CGPointMake(ox + 5, h - 5 - size - oh);
        mask = UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin;
        break;
    case 3:
        origin = CGPointMake(w - 5 - size - ow, h - 5 - size - oh);
        mask = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin;
        break;
    default:
        // An unknown corner leaves position, size and mode unchanged.
        return;
    }
    setAutoresizingMask(mask);
    setRadarToThumbnailWithSize(origin, size);
}

void SLKRadarView::setRadarToThumbnailWithSize(CGPoint origin, float size)
{
    m_radarRect = CGRectMake(
        origin.x + std::min(size, 0.0f), origin.y + std::min(size, 0.0f), std::max(size, 0.0f), std::max(size, 0.0f));
    m_radarMode = SLKRadarModeThumbnail;
    m_animateRadius = m_radarRadius > -1 && size != m_radarRadius;
    m_radarRadius = size;
    // A hidden radar is moved at once, as nobody would see the animation.
    placeAt(m_radarRect, !isHidden());
}

void SLKRadarView::didRotate()
{
    // A thumbnail is left to its autoresizing mask; only the fullscreen radar needs to be centred
    // again, and its size stays the same.
    if (m_radarMode != SLKRadarModeFullscreen)
        return;
    if (auto parent = superview())
        setCenter(CGPointMake(CGRectGetMidX(parent->bounds()), CGRectGetMidY(parent->bounds())));
}

void SLKRadarView::start()
{
    // A second call while running must not schedule another timer.
    if (m_renderTimer)
        return;
    setActiveView(self<SLKRadarView>());
    // Held weakly by its timer, as the overlay is: a radar nobody holds stops drawing.
    m_renderTimer = NSTimer::scheduledRepeatingTimerWithWeakTarget(
        static_cast<double>(1.0f / 15.0f), self<SLKRadarView>(), &SLKRadarView::updateView);
}

void SLKRadarView::stop()
{
    if (m_renderTimer)
        m_renderTimer->invalidate();
    // Cleared so that start can schedule a new timer.
    m_renderTimer = nullptr;
    setActiveView(nullptr);
}

void SLKRadarView::updateView(const Ref<NSTimer>&)
{
    auto controller = arViewController();
    // Returns before the visibility check, so while paused the radar stays as it is and show or
    // hide requests wait.
    if (controller && controller->paused())
        return;
    if (!m_shouldBeVisible || !m_canBeVisible) {
        setHidden(true);
        return;
    }
    setHidden(false);
    // Keeps a nested call from restarting the pass and resetting m_renderID halfway through.
    if (m_rendering)
        return;
    auto attitude = SNRSensorManager::sharedSensorManager()->deviceAttitude();
    const SNRVector3* gravity = attitude->attitudeGravity();
    if (controller && controller->rotatesARView()) {
        // Fades the rotation out as gravity lines up with the z axis: the factor is 1 up to a z of
        // 0.5 in either direction, 0.5 at 0.75 and 0 at 1, where the heading angle no longer turns
        // the image.
        float factor = std::min((1 - std::fabs(gravity->z)) * 2, 1.0f);
        float angle = factor * (attitude->attitudeEulerAngles()->x - controller->orientationOffsetAngle());
        m_containerView->setTransform(CGAffineTransformMakeRotation(SNRDegreesToRadiansF(angle)));
    }
    m_rendering = true;
    m_renderID = 0;
    // Gravity and the heading matrix are set before the loop, so every object in a pass is drawn
    // from the same attitude.
    SLKPoi::setDeviceGravity(gravity);
    SNRMatrixCopy(*attitude->headingMatrix(), m_radarMatrix);
    auto objects = SLKController::sharedARController()->arObjects();
    auto self = this->self<SLKRadarView>();
    for (auto& object : objects) {
        if (object->hidden() || object->clippedByDistance())
            continue;
        object->renderInRadar(self);
        // Skipped objects do not advance the number, so the drawn ones are numbered from 0 without
        // gaps.
        ++m_renderID;
    }
    m_rendering = false;
    setNeedsDisplay();
}
