#include "ar/SLKView.h"

#include "ar/SLKController.h"
#include "ar/SLKPoi.h"
#include "ar/SLKViewController.h"
#include "ar/SNRDeviceAttitude.h"
#include "ar/SNRDeviceProperties.h"
#include "ar/SNRSensorManager.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSTimer.h"
#include "uikit/UIDevice.h"
#include "uikit/UIScreen.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Held weakly: the active overlay is the one drawing, and one nobody holds draws nothing.
LivesUntilExit<Weak<SLKView>> s_activeView;
bool s_sortNeeded = false;
// The overlay draws a frame per display refresh, 60 a second.
constexpr double kOverlayFrameInterval = 1.0 / 60;

// Whether a view and each of its ancestors show.
bool showsOnScreen(const Ref<UIView>& view)
{
    for (auto at = view; at; at = at->superview()) {
        if (at->isHidden() || at->alpha() < 0.01f)
            return false;
    }
    return true;
}

} // namespace

SLKView::~SLKView()
{
    // Its timer holds it weakly, so it may be running still; left scheduled, it would be due
    // until it next fired and found the view gone.
    if (m_renderTimer)
        m_renderTimer->invalidate();
}

Ref<SLKView> SLKView::initWithFrame(CGRect frame)
{
    auto view = makeView<SLKView>(frame);
    view->initialize();
    return view;
}

void SLKView::initialize()
{
    auto properties = SNRSensorManager::sharedSensorManager()->deviceProperties();
    m_fov = properties ? properties->backFacingCameraFOVs().width : 0;
    SLKPoi::setViewRotation(0);
    setupProjectionMatrix();
    setStackingAnimationSpeed(UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad ? 0.25f : 0.5f);
    setLabelBaseline(0.5f);
    m_numberOfStackingSectors = UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad ? 80 : 40;
    updateStackingValues();
    setAutoresizesSubviews(false);
}

Ref<SLKView> SLKView::activeView()
{
    return s_activeView->lock();
}

void SLKView::setActiveView(const Ref<SLKView>& view)
{
    *s_activeView = view;
}

void SLKView::resetForTesting()
{
    s_activeView->reset();
    s_sortNeeded = false;
}

void SLKView::setupProjectionMatrix()
{
    CGSize size = UIScreen::mainScreen()->bounds().size;
    if (size.height < size.width)
        std::swap(size.width, size.height);
    m_viewport = size;
    SLKPoi::setViewport(m_viewport);
    float fovRadians = static_cast<float>(m_fov * (SNRPi / 180.0));
    SNRMatrixSetPerspective(m_perspectiveMatrix, fovRadians, m_viewport.width / m_viewport.height, 0.25f, 100000.0f);
}

void SLKView::setLabelBaseline(float baseline)
{
    m_labelBaseline = SNRClamp(baseline, 0, 1);
    SLKPoi::setLabelBaseline(m_labelBaseline);
}

void SLKView::setStackingAnimationSpeed(float speed)
{
    m_stackingAnimationSpeed = speed;
    SLKPoi::setStackingAnimationSpeed(speed);
}

void SLKView::start()
{
    if (m_renderTimer)
        return;
    setActiveView(self<SLKView>());
    s_sortNeeded = true;
    // One frame per display refresh. A timer of interval 0 is due again at once after each
    // firing, so the run loop would never wait: it would spin a core drawing frames no display
    // shows, however little else there is to do.
    // The timer holds the overlay weakly: a host that lets go of the screen without it ever
    // disappearing (a window replaced, a presenting screen dropped) never calls stop, and a timer
    // holding its target would keep the overlay drawing forever.
    m_renderTimer
        = NSTimer::scheduledRepeatingTimerWithWeakTarget(kOverlayFrameInterval, self<SLKView>(), &SLKView::updateView);
}

void SLKView::stop()
{
    if (!m_renderTimer)
        return;
    m_renderTimer->invalidate();
    m_renderTimer = nullptr;
    setActiveView(nullptr);
}

void SLKView::addViewKeptClear(const Ref<UIView>& view)
{
    if (!view || view.get() == this)
        return;
    auto kept = viewsKeptClear();
    if (std::find(kept.begin(), kept.end(), view) != kept.end())
        return;
    // Views gone since they were added make no room.
    m_viewsKeptClear.assign(kept.begin(), kept.end());
    m_viewsKeptClear.push_back(view);
}

std::vector<Ref<UIView>> SLKView::viewsKeptClear() const
{
    std::vector<Ref<UIView>> views;
    for (const auto& weak : m_viewsKeptClear) {
        if (auto view = weak.lock())
            views.push_back(view);
    }
    return views;
}

std::vector<CGRect> SLKView::areasKeptClear() const
{
    std::vector<CGRect> areas;
    auto window = this->window();
    if (!window)
        return areas;
    for (const auto& weak : m_viewsKeptClear) {
        auto view = weak.lock();
        if (view && view->window() == window && showsOnScreen(view))
            areas.push_back(view->convertRectToView(view->bounds(), nullptr));
    }
    return areas;
}

void SLKView::updateView(const Ref<NSTimer>&)
{
    auto controller = arViewController();
    if (controller && controller->paused())
        return;
    auto arController = SLKController::sharedARController();
    if (s_sortNeeded) {
        arController->sortMarkersByDistance();
        s_sortNeeded = false;
    }
    auto attitude = SNRSensorManager::sharedSensorManager()->deviceAttitude();
    if (controller && controller->rotatesARView()) {
        float roll = attitude->attitudeEulerAngles()->x;
        m_viewRotationOffset = roll;
        setTransform(CGAffineTransformMakeRotation(SNRDegreesToRadiansF(roll - controller->orientationOffsetAngle())));
        SLKPoi::setViewRotation(m_viewRotationOffset);
    }
    SNRMatrixMultiply(m_perspectiveCameraMatrix, m_perspectiveMatrix, *attitude->attitudeMatrix());
    resetStacking();
    auto objects = arController->arObjects();
    auto self = this->self<SLKView>();
    std::vector<Ref<UIView>> rendered;
    rendered.reserve(objects.size());
    CGRect bounds = this->bounds();
    // Where the screen's own views lie, in window coordinates: the overlay turns with the device
    // under them, so each label is judged where it lies on the screen.
    auto keptClear = areasKeptClear();
    auto meetsAreaKeptClear = [&](CGRect rect) {
        if (keptClear.empty())
            return false;
        CGRect onScreen = CGRectInset(convertRectToView(rect, nullptr), 0.5f, 0.5f);
        return std::any_of(
            keptClear.begin(), keptClear.end(), [&](CGRect area) { return CGRectIntersectsRect(onScreen, area); });
    };
    // Where the screen ends, in window coordinates: the overlay keeps its size while the device
    // turns, and turned on its side it reaches past the screen's edges, where a label inside the
    // overlay would still be cut by the screen's edge.
    auto window = this->window();
    auto liesOnScreen = [&](CGRect rect) {
        return !window
            || CGRectContainsRect(CGRectInset(window->bounds(), -0.5f, -0.5f), convertRectToView(rect, nullptr));
    };
    // The frames of the labels shown so far in this frame. Two labels meeting edge to edge, or
    // by less than a point where the stack's rounding leaves them, do not lie over each other.
    // Each frame is kept standardized, so that the edges are read off it as they are.
    m_framesShown.clear();
    auto meetsLabelShown = [&](CGRect rect) {
        rect = CGRectStandardize(rect);
        CGFloat left = rect.origin.x + 0.5f, right = rect.origin.x + rect.size.width - 0.5f;
        CGFloat top = rect.origin.y + 0.5f, bottom = rect.origin.y + rect.size.height - 0.5f;
        return std::any_of(m_framesShown.begin(), m_framesShown.end(), [&](CGRect shown) {
            return left < shown.origin.x + shown.size.width && shown.origin.x < right
                && top < shown.origin.y + shown.size.height && shown.origin.y < bottom;
        });
    };
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        auto& object = *it;
        if (object->hidden() || object->clippedByDistance())
            continue;
        auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
        float previousY = poi && poi->labelView() ? poi->labelView()->center().y : 0;
        object->renderInView(self);
        if (!poi || !poi->labelView() || poi->labelView()->superview() != self)
            continue;
        const auto& label = poi->labelView();
        // Whatever label view a caller gives the kit, no label is drawn over another: a label that
        // does not stack itself is stacked here, after its placement.
        if (poi->stacked() && !poi->stacksInView())
            poi->stackInView(self, previousY);
        // A label that cannot lie whole on the overlay (stacked above its top, or its object below
        // its bottom) or on the screen is not shown in this frame rather than shown cut by the
        // screen's edge, nor
        // is one that would lie under one of the screen's own views kept clear (a button, the
        // radar); it keeps its place in the stack and shows again once it fits. A label easing
        // towards its place in the stack is judged where it comes to rest too, or it would be
        // shown over the labels there while it travels to a place off the overlay.
        CGRect frame = label->frame();
        CGRect resting = frame;
        float speed = SLKPoi::stackingAnimationSpeed();
        if (poi->stacked() && speed > 0 && speed < 1) {
            float y = label->center().y;
            resting.origin.y += (y - previousY) / speed - (y - previousY);
        }
        CGRect inside = CGRectInset(bounds, -0.5f, -0.5f);
        bool shows = CGRectContainsRect(inside, frame) && CGRectContainsRect(inside, resting) && liesOnScreen(frame)
            && liesOnScreen(resting) && !meetsAreaKeptClear(frame) && !meetsAreaKeptClear(resting);
        // Nor is a label shown where it would lie over a label shown before it in this frame, as
        // one easing to its place in the stack passes over the labels on its way, or one the
        // stack could not lift clear would: it shows again once it lies clear of them.
        shows = shows && !meetsLabelShown(frame);
        label->setHidden(!shows);
        if (shows) {
            rendered.push_back(label);
            m_framesShown.push_back(CGRectStandardize(frame));
        }
    }
    // Each rendered label is brought to the front in turn, so the nearest ends frontmost. The
    // subviews are only reordered when that order is not already in place: reordering marks the
    // view for layout, which on every pass would keep the run loop busy for good.
    const auto& subviews = this->subviews();
    bool inOrder = rendered.size() <= subviews.size()
        && std::equal(rendered.begin(), rendered.end(), subviews.end() - static_cast<std::ptrdiff_t>(rendered.size()));
    if (!inOrder) {
        for (auto& view : rendered)
            bringSubviewToFront(view);
    }
}

void SLKView::layoutSubviews()
{
    UIView::layoutSubviews();
    updateStackingValues();
}

void SLKView::updateStackingValues()
{
    float width = frame().size.width;
    m_firstSectorX = width * 0.25f;
    float sectorWidth = std::max(width * 1.5f / m_numberOfStackingSectors, 1.0f);
    m_widthOfStackingSector = 1.0f / sectorWidth;
}

void SLKView::resetStacking()
{
    for (int32_t i = 0; i < m_numberOfStackingSectors; ++i)
        m_heightInStackingSector[i] = 0;
}

float SLKView::addHeightInStackingSectorTheWidthTheHeightAboveFloor(float x, float width, float height, float floor)
{
    float s = m_widthOfStackingSector;
    float o = m_firstSectorX;
    int32_t n = m_numberOfStackingSectors;
    int32_t first = static_cast<int32_t>(std::floor((x - width / 2 + o) * s));
    int32_t last = static_cast<int32_t>(std::ceil((x + width / 2 + o) * s));
    // Empty sectors hold 0: a floor below the overlay's bottom edge stays where it is.
    float stacked = 0;
    for (int32_t i = std::max(first + 1, 0); i <= last - 2 && i < n; ++i)
        stacked = std::max(stacked, m_heightInStackingSector[i]);
    float base = stacked > floor ? stacked : floor;
    float top = base + height;
    // Only the inner sectors are read, so a label is seen by those after it through the sectors
    // beside its edges; a lower label stacked next to it must not bring those sectors down, or a
    // label overlapping its edge would come to rest over it.
    for (int32_t i = std::max(first - 1, 0); i <= last && i < n; ++i)
        m_heightInStackingSector[i] = std::max(m_heightInStackingSector[i], top);
    return top;
}

int32_t SLKView::getHeightInStackingSector(int32_t sector) const
{
    if (sector < 0 || sector >= m_numberOfStackingSectors)
        return 0;
    return static_cast<int32_t>(m_heightInStackingSector[sector]);
}

void SLKView::touchesBegan(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (auto controller = arViewController())
        controller->touchesBegan(touches, event);
}

void SLKView::touchesMoved(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (auto controller = arViewController())
        controller->touchesMoved(touches, event);
}

void SLKView::touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (auto controller = arViewController())
        controller->touchesEnded(touches, event);
}

void SLKView::touchesCancelled(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (auto controller = arViewController())
        controller->touchesCancelled(touches, event);
}
