// UIView: layout and display passes, drawing into the layer, snapshots, and the update cycle.
#include "uikit/UIView.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "foundation/ThreadChecks.h"
#include "graphics/CGImage.h"
#include "graphics/TextDrawingCount.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "uikit/UIScreen.h"
#include "uikit/UIViewController.h"
#include "uikit/UIViewDrawnText.h"
#include "uikit/UIViewInternal.h"
#include "uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {
// Set by the default drawRect, so a display pass can tell whether a subclass drew.
bool s_defaultDrawRectRan = false;
// The view whose drawRect is running, if any.
const UIView* s_drawingView = nullptr;
} // namespace

std::set<Class>& UIViewInternal::nonDrawingClasses()
{
    static std::set<Class> s_classes;
    return s_classes;
}

std::set<Class>& UIViewInternal::textDrawingClasses()
{
    static std::set<Class> s_classes;
    return s_classes;
}

using UIViewInternal::nonDrawingClasses;

// MARK: Layout and display

void UIView::setNeedsLayout()
{
    assertIsMainThread();
    m_layer->setNeedsLayout();
    UIViewUpdateCycle::schedule();
}

void UIView::layoutIfNeeded()
{
    assertIsMainThread();
    m_layer->layoutIfNeeded();
}

void UIView::layoutSubviews() { }

void UIView::layoutSublayersOfLayer(CALayer&)
{
    Ref<UIView> protectedThis = self<UIView>();
    if (auto controller = viewController())
        controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (auto controller = viewController())
        controller->viewDidLayoutSubviews();
}

CGSize UIView::sizeThatFits(CGSize) const
{
    return bounds().size;
}

void UIView::sizeToFit()
{
    assertIsMainThread();
    CGSize size = sizeThatFits(bounds().size);
    CGRect f = frame();
    f.size = size;
    setFrame(f);
}

void UIView::setNeedsDisplay()
{
    assertIsMainThread();
    m_layer->setNeedsDisplay();
    // A view that asks to be drawn again from inside its own drawing (to animate) is drawn at
    // the next screen refresh, as the screen paces it, rather than at once and for good.
    if (this == s_drawingView)
        UIViewUpdateCycle::scheduleNextFrame();
    else
        UIViewUpdateCycle::schedule();
}

void UIView::setNeedsDisplayInRect(CGRect)
{
    setNeedsDisplay();
}

void UIView::drawRect(CGRect)
{
    s_defaultDrawRectRan = true;
}

namespace {
// Runs the view's drawRect into a context and tells whether the default drawRect ran. `ink`,
// when given, takes where the text it drew lies, in the coordinates the context had as drawRect
// began (the view's bounds').
bool runDrawRect(UIView& view, const CGContextRef& context, CGRect rect, std::vector<CGRect>* ink = nullptr)
{
    bool wasDefault = s_defaultDrawRectRan;
    s_defaultDrawRectRan = false;
    UIGraphicsPushContext(context);
    const UIView* outerView = s_drawingView;
    s_drawingView = &view;
    struct Restore {
        const UIView* view;
        ~Restore() { s_drawingView = view; }
    } restore { outerView };
    uint64_t textsBefore = TextDrawingCount::onThisThread();
    std::vector<CGRect> deviceInk;
    auto& listener = TextDrawingCount::inkListenerOnThisThread();
    std::vector<CGRect>* outerListener = listener;
    listener = ink ? &deviceInk : nullptr;
    CGAffineTransform toView = CGAffineTransformInvert(CGContextGetCTM(context));
    view.drawRect(rect);
    listener = outerListener;
    if (TextDrawingCount::onThisThread() != textsBefore)
        UIViewInternal::textDrawingClasses().insert(view.objectClass());
    if (ink) {
        for (const auto& drawn : deviceInk)
            ink->push_back(CGRectApplyAffineTransform(drawn, toView));
    }
    UIGraphicsPopContext();
    bool defaultRan = s_defaultDrawRectRan;
    s_defaultDrawRectRan = wasDefault;
    return defaultRan;
}

// Runs drawRect into a bitmap context and tells whether only the default drawRect ran and left
// the context blank: such a view draws nothing of its own.
bool drawsNothing(UIView& view, const CGContextRef& context, CGRect rect, bool pattern, std::vector<CGRect>& ink)
{
    if (!runDrawRect(view, context, rect, &ink) || pattern)
        return false;
    auto* data = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    size_t length = CGBitmapContextGetBytesPerRow(context) * CGBitmapContextGetHeight(context);
    return !data || std::all_of(data, data + length, [](uint8_t byte) { return byte == 0; });
}

// Views taken for likely blank (larger than the screen, or of a class in nonDrawingClasses) that
// were found drawing when last displayed: they are drawn at once, without the drawing without
// pixels first, which would only find again that they draw (a map twice the screen's size whose
// camera moves each frame was drawn twice a frame). A view found drawing nothing leaves them, so
// that it is found out without pixels again. Held weakly: a view made where a gone one was is not
// taken for it. Main thread only.
class ViewsFoundDrawing {
public:
    bool contains(const UIView& view)
    {
        auto found = m_views.find(&view);
        if (found == m_views.end())
            return false;
        if (found->second.expired()) {
            m_views.erase(found);
            return false;
        }
        return true;
    }
    void insert(UIView& view)
    {
        m_views[&view] = view.weak_from_this();
        // Entries of views that went without being displayed again are swept now and then.
        if (m_views.size() >= m_sweepAt) {
            std::erase_if(m_views, [](const auto& entry) { return entry.second.expired(); });
            m_sweepAt = std::max<size_t>(64, 2 * m_views.size());
        }
    }
    void erase(const UIView& view) { m_views.erase(&view); }

private:
    std::unordered_map<const UIView*, Weak<NSObject>> m_views;
    size_t m_sweepAt = 64;
};

ViewsFoundDrawing& viewsFoundDrawing()
{
    static ViewsFoundDrawing s_views;
    return s_views;
}

// Runs drawRect into a recording context, which holds no pixels, and tells whether only the
// default drawRect ran and nothing was drawn past state changes (saving, restoring, transforms
// and clips).
bool probeDrawsNothing(UIView& view, CGRect rect)
{
    auto probe = CGContextCreateRecording(rect.size);
    CGContextTranslateCTM(probe, -rect.origin.x, -rect.origin.y);
    if (!runDrawRect(view, probe, rect))
        return false;
    static constexpr std::string_view kStateChanges[]
        = { "save", "restore", "concat ", "clip ", "eoclip ", "clipToMask " };
    return std::all_of(probe->recording().begin(), probe->recording().end(), [](const std::string& line) {
        return std::any_of(std::begin(kStateChanges), std::end(kStateChanges),
            [&](std::string_view change) { return line.starts_with(change); });
    });
}
} // namespace

bool UIView::displayLayer(CALayer& layer)
{
    CGRect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) {
        layer.setContents(nullptr);
        return true;
    }
    bool pattern = m_backgroundColor && m_backgroundColor->patternImage();
    CGFloat scale = m_layer->contentsScale() > 0 ? m_layer->contentsScale() : UIGraphicsScreenScale();
    // A view too large for a bitmap (a web view as tall as a long page) can have no picture: it
    // is drawn where it is rendered, the part within the clip, and its drawing is not run whole
    // here for nothing.
    double limit = double(kCGMaximumBitmapDimension);
    if (std::ceil(static_cast<double>(b.size.width) * scale) > limit
        || std::ceil(static_cast<double>(b.size.height) * scale) > limit) {
        layer.setContents(nullptr);
        UIViewDrawnText::forget(*this);
        return true;
    }
    // A view larger than the screen (a scroll view's content, say) most often only holds others,
    // and so does a view of a class another view of which drew nothing: whether it draws anything
    // is found out first without pixels, so that neither the memory nor the time of its display
    // grows with its size. Other views are drawn at once (their drawRect runs once); a view that
    // draws nothing is then told by its blank bitmap.
    CGSize screen = UIScreen::mainScreen()->bounds().size;
    double pixels
        = std::ceil(static_cast<double>(b.size.width) * scale) * std::ceil(static_cast<double>(b.size.height) * scale);
    double screenPixels
        = std::ceil(static_cast<double>(screen.width) * scale) * std::ceil(static_cast<double>(screen.height) * scale);
    bool likelyBlank = (pixels > screenPixels || nonDrawingClasses().contains(objectClass()))
        && !viewsFoundDrawing().contains(*this);
    if (!pattern && likelyBlank) {
        if (probeDrawsNothing(*this, b)) {
            nonDrawingClasses().insert(objectClass());
            layer.setContents(nullptr);
            return true;
        }
        viewsFoundDrawing().insert(*this);
    }
    auto context = UIGraphicsCreateImageContext(b.size, isOpaque(), m_layer->contentsScale());
    if (!context)
        return true;
    CGContextTranslateCTM(context, -b.origin.x, -b.origin.y);
    if (pattern) {
        UIGraphicsPushContext(context);
        m_backgroundColor->setFill();
        UIRectFill(b);
        UIGraphicsPopContext();
    }
    // The default drawRect draws nothing; keep an image only when a subclass drew after it.
    std::vector<CGRect> ink;
    if (drawsNothing(*this, context, b, pattern, ink)) {
        nonDrawingClasses().insert(objectClass());
        viewsFoundDrawing().erase(*this);
        layer.setContents(nullptr);
        UIViewDrawnText::forget(*this);
        return true;
    }
    layer.setContents(CGBitmapContextCreateImage(context));
    UIViewDrawnText::remember(*this, std::move(ink));
    return true;
}

bool UIView::drawLayerInContext(CALayer&, const CGContextRef& context)
{
    UIGraphicsPushContext(context);
    drawRect(bounds());
    UIGraphicsPopContext();
    return true;
}

bool UIView::drawViewHierarchyInRectAfterScreenUpdates(CGRect rect, bool afterUpdates)
{
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return false;
    if (afterUpdates)
        UIViewUpdateCycle::run();
    CGRect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0)
        return false;
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, rect.origin.x, rect.origin.y);
    CGContextScaleCTM(context, rect.size.width / b.size.width, rect.size.height / b.size.height);
    CGContextTranslateCTM(context, -b.origin.x, -b.origin.y);
    // renderInContext draws in the superlayer's space: undo this layer's own placement.
    CGContextConcatCTM(context, CGAffineTransformInvert(m_layer->transformToSuperlayer()));
    bool hidden = m_layer->isHidden();
    m_layer->setHidden(false);
    m_layer->renderInContext(context);
    m_layer->setHidden(hidden);
    CGContextRestoreGState(context);
    return true;
}

Ref<UIView> UIView::snapshotViewAfterScreenUpdates(bool afterUpdates)
{
    CGRect b = bounds();
    auto snapshot = UIView::initWithFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    UIGraphicsBeginImageContextWithOptions(b.size, false, m_layer->contentsScale());
    drawViewHierarchyInRectAfterScreenUpdates(CGRectMake(0, 0, b.size.width, b.size.height), afterUpdates);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (image)
        snapshot->layer()->setContents(image->CGImage());
    return snapshot;
}

// MARK: Update cycle

namespace UIViewUpdateCycle {

namespace {
// Alive while a pass is queued on the main run loop. Held by the queued block, so a run loop
// reset that drops the block also ends the wait, and the next request queues a new pass.
Weak<NSObject> s_pendingToken;
// The same for a pass queued for the next screen refresh.
Weak<NSObject> s_frameToken;

void displayTree(const Ref<CALayer>& layer)
{
    if (layer->isHidden())
        return;
    layer->displayIfNeeded();
    for (auto& sublayer : std::vector<Ref<CALayer>>(layer->sublayers()))
        displayTree(sublayer);
}
} // namespace

void schedule()
{
    if (!s_pendingToken.expired())
        return;
    auto token = NSObject::init();
    s_pendingToken = token;
    NSRunLoop::mainRunLoop()->performInModesBlock({ NSRunLoopCommonModes }, [token] {
        s_pendingToken.reset();
        run();
    });
}

void scheduleNextFrame()
{
    if (!s_frameToken.expired())
        return;
    auto token = NSObject::init();
    s_frameToken = token;
    auto timer = NSTimer::timerWithTimeIntervalRepeatsBlock(1.0 / 60, false, [token](const Ref<NSTimer>&) {
        s_frameToken.reset();
        run();
    });
    NSRunLoop::mainRunLoop()->addTimerForMode(timer, NSRunLoopCommonModes);
}

void run()
{
    auto windows = UIWindow::allWindows();
    for (auto& window : windows)
        window->layer()->layoutIfNeeded();
    UIView::resignFirstResponderCoveredSinceLastPass();
    for (auto& window : windows)
        displayTree(window->layer());
}

} // namespace UIViewUpdateCycle
