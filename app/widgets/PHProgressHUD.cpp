/*
 * Draws and runs a progress overlay that observes its own properties. A setter stores its value
 * between will/did change calls; for the observed keys that leads through observeValueForKeyPath
 * to updateUIForKeypath on the main thread, which refreshes the label or indicator concerned.
 * layoutSubviews then measures the content and stores the panel size, and drawRect paints a panel
 * of that size, so layout has to come before drawing. Showing and hiding may pass through a grace
 * or minimum-time timer, and hiding ends in done(). The task forms set the in-progress flag, run
 * the work elsewhere and come back through cleanUp(), which hides.
 */
#include "app/widgets/PHProgressHUD.h"

#include "app/widgets/PHBarProgressView.h"
#include "app/widgets/PHRoundProgressView.h"
#include "foundation/Clock.h"
#include "foundation/NSDate.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"
#include "foundation/NSTimer.h"
#include "graphics/CGContext.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UIWindow.h"

#include <cmath>

VX_REGISTER_CLASS(PHProgressHUD);

namespace {

constexpr CGFloat kPadding = 4;
constexpr double kAnimationDuration = 0.30;

// Rounded to the nearest integer, halves away from zero.
CGFloat rnd(CGFloat value)
{
    return std::round(value);
}

// Layout measures with the font each label currently has, so the measured size matches the text
// that the label will show.
Value fontAttributes(const Ref<UIFont>& font)
{
    return Value::dictionary({ { Value("NSFont"), Value(font) } });
}

} // namespace

Ref<PHProgressHUD> PHProgressHUD::initWithWindow(const Ref<UIWindow>& window)
{
    return initWithView(window);
}

// Runs from makeHUD once the view exists rather than from the constructor, since the registrations
// pass a Ref to the object itself. The fonts come first because setupLabels reads them through
// labelFont() and detailsLabelFont(). They are stored directly, without change notices, so nothing
// reacts before the labels exist.
void PHProgressHUD::initHUD()
{
    m_labelFont.set(UIFont::boldSystemFontOfSize(16));
    m_detailsLabelFont.set(UIFont::boldSystemFontOfSize(12));
    // Flexible margins keep it centred; flexible width and height let it take its parent's size
    // as the parent's changes (a screen turned while it is up), so that it goes on covering all
    // of it.
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
        | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin | UIViewAutoresizingFlexibleWidth
        | UIViewAutoresizingFlexibleHeight);
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    // Stays invisible, though possibly already in a view tree, until showUsingAnimation raises the
    // alpha.
    setAlpha(0);
    setupLabels();
    updateIndicators();
    registerForKVO();
    registerForNotifications();
}

// MARK: Properties

void PHProgressHUD::setMode(int32_t mode)
{
    // Only stores the mode; the indicator view is swapped by updateIndicators(), reached through
    // the observer that didChangeValueForKey triggers. On a background thread that swap is queued
    // to the main thread, so indicator() can still return the old view just after this returns.
    willChangeValueForKey("mode");
    m_mode = mode;
    didChangeValueForKey("mode");
}

void PHProgressHUD::setProgress(float progress)
{
    willChangeValueForKey("progress");
    m_progress = progress;
    didChangeValueForKey("progress");
}

Ref<UIView> PHProgressHUD::customView() const
{
    return m_customView.get();
}

void PHProgressHUD::setCustomView(Ref<UIView> view)
{
    willChangeValueForKey("customView");
    m_customView.set(std::move(view));
    didChangeValueForKey("customView");
}

std::string PHProgressHUD::labelText() const
{
    return m_labelText.get();
}

void PHProgressHUD::setLabelText(std::string text)
{
    willChangeValueForKey("labelText");
    m_labelText.set(std::move(text));
    didChangeValueForKey("labelText");
}

std::string PHProgressHUD::detailsLabelText() const
{
    return m_detailsLabelText.get();
}

void PHProgressHUD::setDetailsLabelText(std::string text)
{
    willChangeValueForKey("detailsLabelText");
    m_detailsLabelText.set(std::move(text));
    didChangeValueForKey("detailsLabelText");
}

Ref<UIFont> PHProgressHUD::labelFont() const
{
    return m_labelFont.get();
}

void PHProgressHUD::setLabelFont(Ref<UIFont> font)
{
    willChangeValueForKey("labelFont");
    m_labelFont.set(std::move(font));
    didChangeValueForKey("labelFont");
}

Ref<UIFont> PHProgressHUD::detailsLabelFont() const
{
    return m_detailsLabelFont.get();
}

void PHProgressHUD::setDetailsLabelFont(Ref<UIFont> font)
{
    willChangeValueForKey("detailsLabelFont");
    m_detailsLabelFont.set(std::move(font));
    didChangeValueForKey("detailsLabelFont");
}

Ref<UIColor> PHProgressHUD::color() const
{
    return m_color.get();
}

void PHProgressHUD::setColor(Ref<UIColor> color)
{
    // No change notice is sent, as color is not among the observed key paths. A new colour
    // therefore appears at the next redraw, whatever causes it.
    m_color.set(std::move(color));
}

CGSize PHProgressHUD::minSize() const
{
    return m_minSize.get();
}

void PHProgressHUD::setMinSize(CGSize size)
{
    // Read only at the end of layoutSubviews, and no layout is requested here, so a new minimum
    // counts from the next layout pass.
    m_minSize.set(size);
}

CGSize PHProgressHUD::size() const
{
    return m_size.get();
}

PHProgressHUD::CompletionBlock PHProgressHUD::completionBlock() const
{
    return m_completionBlock.get();
}

void PHProgressHUD::setCompletionBlock(CompletionBlock block)
{
    m_completionBlock.set(std::move(block));
}

void PHProgressHUD::setDelegate(PHProgressHUDDelegate* delegate, Weak<NSObject> owner)
{
    m_delegateLink.set({ delegate, std::move(owner) });
}

PHProgressHUDDelegate* PHProgressHUD::delegate() const
{
    // The delegate is a raw pointer, valid only as long as its owner lives. Both are read under
    // one lock, so a pointer is never paired with the owner of another delegate.
    return m_delegateLink.with([](const DelegateLink& link) { return link.owner.expired() ? nullptr : link.delegate; });
}

Ref<NSDate> PHProgressHUD::showStarted() const
{
    return m_showStarted.get();
}

Ref<NSTimer> PHProgressHUD::graceTimer() const
{
    return m_graceTimer.get();
}

Ref<NSTimer> PHProgressHUD::minShowTimer() const
{
    return m_minShowTimer.get();
}

CGAffineTransform PHProgressHUD::rotationTransform() const
{
    return m_rotationTransform.get();
}

Ref<UIView> PHProgressHUD::indicator() const
{
    return m_indicator.get();
}

// Answers the same seven keys that observableKeypaths() lists, each read through its thread-safe
// store, and leaves the rest to UIView. Keep the two lists in step when adding an observed
// property.
Value PHProgressHUD::valueForKey(const std::string& key)
{
    if (key == "mode")
        return Value(m_mode.load());
    if (key == "customView")
        return Value(customView());
    if (key == "labelText")
        return Value(labelText());
    if (key == "detailsLabelText")
        return Value(detailsLabelText());
    if (key == "labelFont")
        return Value(labelFont());
    if (key == "detailsLabelFont")
        return Value(detailsLabelFont());
    if (key == "progress")
        return Value(double(m_progress.load()));
    return UIView::valueForKey(key);
}

// MARK: Showing and hiding

void PHProgressHUD::show(bool animated)
{
    // Remembered because the grace timer and cleanUp() act later and have no argument of their own
    // to tell them whether to animate.
    m_useAnimation = animated;
    // With a grace time the overlay is not revealed yet; a one-shot timer decides later. If it was
    // not already showing, showStarted stays null meanwhile, so a hide() in that period skips both
    // the minimum time and the animation and goes straight to done().
    if (m_graceTime > 0.0f) {
        auto timer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
            m_graceTime, protectedHUD(), &PHProgressHUD::handleGraceTimer, Value(), false);
        m_graceTimer.set(timer);
        return;
    }
    setNeedsDisplay();
    showUsingAnimation(m_useAnimation);
}

void PHProgressHUD::hide(bool animated)
{
    m_useAnimation = animated;
    float minShowTime = m_minShowTime;
    auto started = showStarted();
    // The minimum time counts only once the overlay has really appeared. With minShowTime 2 and a
    // show 0.5 seconds ago, the interval is 0.5 and the timer is set for the remaining 1.5
    // seconds; after 2 seconds or more it hides at once.
    if (minShowTime > 0.0f && started) {
        // Elapsed time: the device's clock set while the overlay shows must not keep it up for
        // as long as the clock went back, nor hide it early.
        double interval = Clock::mediaTime() - m_showStartedMediaTS;
        if (interval < minShowTime) {
            auto timer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
                minShowTime - interval, protectedHUD(), &PHProgressHUD::handleMinShowTimer, Value(), false);
            m_minShowTimer.set(timer);
            return;
        }
    }
    hideUsingAnimation(m_useAnimation);
}

void PHProgressHUD::hideAfterDelay(bool animated, double delay)
{
    // The block holds the overlay weakly and does nothing if it is gone when the delay ends. The
    // hide then goes through hide(), so the minimum show time still applies on top of the delay.
    Weak<PHProgressHUD> weak = protectedHUD();
    performSelectorAfterDelay(
        protectedHUD(), "hideDelayed:",
        [weak, animated] {
            if (auto hud = weak.lock())
                hud->hideDelayed(Value(animated));
        },
        delay);
}

void PHProgressHUD::hideDelayed(const Value& animated)
{
    hide(animated.boolValue());
}

// With a grace time of 0.5 seconds and a task that ends after 0.2, cleanUp() has cleared the flag
// before this fires and the overlay never appears. A caller that combines a grace time with plain
// show() must set taskInProgress itself, or nothing is shown.
void PHProgressHUD::handleGraceTimer(const Ref<NSTimer>&)
{
    // Shown only when a task is still running.
    if (m_taskInProgress) {
        setNeedsDisplay();
        showUsingAnimation(m_useAnimation);
    }
}

void PHProgressHUD::handleMinShowTimer(const Ref<NSTimer>&)
{
    // Calls hideUsingAnimation rather than hide(), because the minimum time has already been
    // waited out and need not be measured again.
    hideUsingAnimation(m_useAnimation);
}

void PHProgressHUD::showUsingAnimation(bool animated)
{
    // Zoom scales are applied on top of the stored rotation, so an overlay on a turned window
    // grows or shrinks without losing its orientation. The starting scale is set outside the
    // animation block and the plain rotation inside it: zoom-in goes from 0.5 to 1, zoom-out from
    // 1.5 to 1.
    CGAffineTransform rotation = rotationTransform();
    int32_t type = m_animationType;
    if (animated && type == PHProgressHUDAnimationZoomIn)
        setTransform(CGAffineTransformScale(rotation, 0.5f, 0.5f));
    else if (animated && type == PHProgressHUDAnimationZoomOut)
        setTransform(CGAffineTransformScale(rotation, 1.5f, 1.5f));
    // The two times have separate uses: the media time measures how long the overlay has been up,
    // while the date being non-null marks it as shown. hide() reads the first only when the second
    // is set.
    m_showStartedMediaTS = Clock::mediaTime();
    m_showStarted.set(NSDate::date());
    if (animated) {
        UIView::beginAnimations({}, nullptr);
        UIView::setAnimationDuration(kAnimationDuration);
        setAlpha(1.0f);
        if (type == PHProgressHUDAnimationZoomIn || type == PHProgressHUDAnimationZoomOut)
            setTransform(rotation);
        UIView::commitAnimations();
    } else {
        setAlpha(1.0f);
    }
}

// Ends in done() on either path: from the animation's stop callback when animated, or directly
// when not animated or never shown. The callback holds the overlay weakly, so it does nothing once
// the overlay has been destroyed.
void PHProgressHUD::hideUsingAnimation(bool animated)
{
    if (animated && showStarted()) {
        Weak<PHProgressHUD> weak = protectedHUD();
        UIView::beginAnimations({}, nullptr);
        UIView::setAnimationDuration(kAnimationDuration);
        UIView::setAnimationDidStop([weak](const std::string& animationID, bool finished, void* context) {
            if (auto hud = weak.lock())
                hud->animationFinishedFinishedContext(animationID, finished, context);
        });
        // 0.02 rather than 0 keeps the overlay taking touches until the animation ends.
        CGAffineTransform rotation = rotationTransform();
        // Hiding continues the movement that showing began: zoom-in, which grew from 0.5 to 1,
        // grows on to 1.5, and zoom-out, which shrank from 1.5 to 1, shrinks on to 0.5.
        if (m_animationType == PHProgressHUDAnimationZoomIn)
            setTransform(CGAffineTransformScale(rotation, 1.5f, 1.5f));
        else if (m_animationType == PHProgressHUDAnimationZoomOut)
            setTransform(CGAffineTransformScale(rotation, 0.5f, 0.5f));
        setAlpha(0.02f);
        UIView::commitAnimations();
    } else {
        setAlpha(0.0f);
        done();
    }
    // Cleared last because the test at the top of this method needs it. Until the next show, a
    // further hide() neither waits for the minimum time nor animates.
    m_showStarted.set(nullptr);
}

void PHProgressHUD::animationFinishedFinishedContext(const std::string&, bool, void*)
{
    // The finished flag is ignored, so an interrupted animation also leads to the delegate call,
    // the completion block and the removal.
    done();
}

void PHProgressHUD::done()
{
    // The delegate, the completion block or the removal from the parent may drop the last outside
    // reference; this one keeps the object alive to the end of the method.
    Ref<PHProgressHUD> protectedThis = protectedHUD();
    m_isFinished = true;
    setAlpha(0.0f);
    DelegateLink link = m_delegateLink.get();
    Ref<NSObject> owner = link.owner.lock();
    PHProgressHUDDelegate* target = link.delegate;
    // The owner is held across the call so the delegate cannot go away inside it.
    if (owner && target)
        target->hudWasHidden(protectedThis);
    // Runs after the delegate has been told and before the removal, so superview() is still set
    // unless the delegate changed it. The block is cleared afterwards so that a later hide does
    // not run it again, and so that whatever it captured is released.
    if (auto completion = completionBlock()) {
        completion();
        setCompletionBlock(nullptr);
    }
    if (m_removeFromSuperViewOnHide)
        removeFromSuperview();
}

// MARK: Tasks

void PHProgressHUD::showWhileExecutingOnTargetWithObjectAnimated(
    Method method, const Ref<NSObject>& target, const Value& object, bool animated)
{
    // The task and the flag are stored before the thread starts, since launchExecution reads the
    // first and the cleanUp() it queues clears the second. The flag must also precede show(),
    // whose grace timer tests it.
    m_execution.set({ std::move(method), target, object });
    m_taskInProgress = true;
    Weak<PHProgressHUD> weak = protectedHUD();
    // The thread takes a strong reference only when it starts and then keeps the overlay alive
    // throughout the task. If the overlay is already gone by then, the task is not run.
    NSThread::detachNewThreadWithBlock([weak] {
        if (auto hud = weak.lock())
            hud->launchExecution();
    });
    show(animated);
}

void PHProgressHUD::launchExecution()
{
    // Runs on the task thread. The execution is copied out so that the task runs without holding
    // the lock, which cleanUp() also takes. An empty method is skipped, but cleanUp() still
    // follows and hides the overlay.
    Execution execution = m_execution.get();
    if (execution.method)
        execution.method(execution.target, execution.object);
    Weak<PHProgressHUD> weak = protectedHUD();
    // Hiding touches views, so it is posted to the main thread; the false argument means this
    // thread does not wait for it.
    performSelectorOnMainThread(
        [weak] {
            if (auto hud = weak.lock())
                hud->cleanUp();
        },
        false);
}

void PHProgressHUD::showAnimatedWhileExecutingBlock(bool animated, dispatch_block_t block)
{
    showAnimatedWhileExecutingBlockOnQueueCompletionBlock(
        animated, std::move(block), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), nullptr);
}

void PHProgressHUD::showAnimatedWhileExecutingBlockCompletionBlock(
    bool animated, dispatch_block_t block, CompletionBlock completion)
{
    showAnimatedWhileExecutingBlockOnQueueCompletionBlock(animated, std::move(block),
        dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(completion));
}

void PHProgressHUD::showAnimatedWhileExecutingBlockOnQueue(
    bool animated, dispatch_block_t block, const dispatch_queue_t& queue)
{
    showAnimatedWhileExecutingBlockOnQueueCompletionBlock(animated, std::move(block), queue, nullptr);
}

// The other block forms end here. The block runs on the given queue whether or not the overlay
// still exists, because it is captured by itself beside a weak reference; only the final cleanUp()
// depends on the overlay being alive.
void PHProgressHUD::showAnimatedWhileExecutingBlockOnQueueCompletionBlock(
    bool animated, dispatch_block_t block, const dispatch_queue_t& queue, CompletionBlock completion)
{
    m_taskInProgress = true;
    // Replaces any completion block set earlier, even when null is passed, as the forms without a
    // completion argument do. The new one runs from done(), after the overlay has hidden, not as
    // soon as the task ends.
    setCompletionBlock(std::move(completion));
    Weak<PHProgressHUD> weak = protectedHUD();
    dispatch_async(queue, [block = std::move(block), weak] {
        if (block)
            block();
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto hud = weak.lock())
                hud->cleanUp();
        });
    });
    show(animated);
}

void PHProgressHUD::cleanUp()
{
    // Cleared before hiding so that a grace timer still pending finds no task and does not bring
    // up the overlay afterwards.
    m_taskInProgress = false;
    m_indicator.set(nullptr);
    // Releases the target and argument, which would otherwise live as long as the overlay. After a
    // block task they are already empty and this changes nothing.
    m_execution.with([](Execution& execution) {
        execution.target = nullptr;
        execution.object = Value();
    });
    hide(m_useAnimation);
}

// MARK: Labels and indicators

void PHProgressHUD::setupLabels()
{
    auto makeLabel = [&](const Ref<UIFont>& font, const std::string& text) {
        // The full bounds are only a starting frame; layoutSubviews gives each label its measured
        // size.
        auto label = UILabel::initWithFrame(bounds());
        label->setAdjustsFontSizeToFitWidth(false);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setOpaque(false);
        label->setBackgroundColor(UIColor::clearColor());
        label->setTextColor(UIColor::whiteColor());
        label->setFont(font);
        label->setText(text);
        return label;
    };
    m_label = makeLabel(labelFont(), labelText());
    m_detailsLabel = makeLabel(detailsLabelFont(), detailsLabelText());
    // Zero lifts the line limit, so the details wrap to the height that layoutSubviews measures
    // for them.
    m_detailsLabel->setNumberOfLines(0);
    addSubview(m_label);
    addSubview(m_detailsLabel);
}

// Matches the indicator view to the mode and keeps the present view where it already fits, so a
// running spinner is not restarted. An unknown mode leaves things as they are.
void PHProgressHUD::updateIndicators()
{
    auto current = indicator();
    // Takes the old view out before storing the new one, so the two never show together. A null
    // replacement just leaves the overlay without an indicator, which text mode relies on.
    auto replace = [&](const Ref<UIView>& next) {
        if (current)
            current->removeFromSuperview();
        m_indicator.set(next);
        if (next)
            addSubview(next);
    };
    switch (int32_t(m_mode)) {
    case PHProgressHUDModeIndeterminate:
        if (!current || !current->isKindOfClass(UIActivityIndicatorView::classObject())) {
            auto spinner
                = UIActivityIndicatorView::initWithActivityIndicatorStyle(UIActivityIndicatorViewStyleWhiteLarge);
            spinner->startAnimating();
            replace(spinner);
        }
        break;
    case PHProgressHUDModeDeterminate:
    case PHProgressHUDModeAnnularDeterminate:
        // A round view already there stays as it is (a ring stays a ring).
        if (!current || !current->isKindOfClass(PHRoundProgressView::classObject()))
            replace(PHRoundProgressView::init());
        // The indicator is fetched again because replace() may just have changed it, while current
        // still refers to the old view. The static cast relies on the check above having put a
        // round view in place.
        if (m_mode == PHProgressHUDModeAnnularDeterminate)
            std::static_pointer_cast<PHRoundProgressView>(indicator())->setAnnular(true);
        break;
    case PHProgressHUDModeDeterminateHorizontalBar:
        replace(PHBarProgressView::init());
        break;
    case PHProgressHUDModeCustomView: {
        auto custom = customView();
        // Setting the same custom view again changes nothing. A null one always goes through
        // replace(), so the indicator of the previous mode is removed.
        if (current != custom || !custom)
            replace(custom);
        break;
    }
    case PHProgressHUDModeText:
        replace(nullptr);
        break;
    default:
        break;
    }
}

// MARK: Observing itself

const std::vector<std::string>& PHProgressHUD::observableKeypaths()
{
    static const std::vector<std::string> s_keyPaths
        = { "mode", "customView", "labelText", "labelFont", "detailsLabelText", "detailsLabelFont", "progress" };
    return s_keyPaths;
}

// The overlay is its own observer: this registration is what connects the setters to
// updateUIForKeypath. Without it, a new text or mode would be stored but not shown.
void PHProgressHUD::registerForKVO()
{
    auto self = protectedHUD();
    for (const auto& keyPath : observableKeypaths())
        addObserver(self, keyPath, NSKeyValueObservingOptionNew, nullptr);
}

void PHProgressHUD::unregisterFromKVO()
{
    auto self = protectedHUD();
    for (const auto& keyPath : observableKeypaths())
        removeObserver(self, keyPath);
}

void PHProgressHUD::observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>&, const Value&, void*)
{
    // On the main thread the update happens before the setter returns; elsewhere it is queued
    // without waiting. Only the key path travels, and the value is read when the update runs, so
    // if 0.3 and then 0.6 are set quickly from a worker, both updates may read 0.6.
    if (NSThread::isMainThread()) {
        updateUIForKeypath(keyPath);
        return;
    }
    Weak<PHProgressHUD> weak = protectedHUD();
    performSelectorOnMainThread(
        [weak, keyPath] {
            if (auto hud = weak.lock())
                hud->updateUIForKeypath(keyPath);
        },
        false);
}

void PHProgressHUD::updateUIForKeypath(const std::string& keyPath)
{
    if (keyPath == "mode" || keyPath == "customView") {
        updateIndicators();
    } else if (keyPath == "labelText") {
        m_label->setText(labelText());
    } else if (keyPath == "labelFont") {
        m_label->setFont(labelFont());
    } else if (keyPath == "detailsLabelText") {
        m_detailsLabel->setText(detailsLabelText());
    } else if (keyPath == "detailsLabelFont") {
        m_detailsLabel->setFont(detailsLabelFont());
    } else if (keyPath == "progress") {
        // Progress goes only to the round and bar indicators; a spinner or custom view ignores it.
        // The early return skips layout and the panel's redraw, since a progress change does not
        // alter the panel's size.
        auto current = indicator();
        if (auto round = std::dynamic_pointer_cast<PHRoundProgressView>(current))
            round->setProgress(m_progress);
        else if (auto bar = std::dynamic_pointer_cast<PHBarProgressView>(current))
            bar->setProgress(m_progress);
        return;
    }
    // A new text, font or indicator can change the panel size, which layout computes and drawRect
    // paints, so both are requested.
    setNeedsLayout();
    setNeedsDisplay();
}

// MARK: Orientation

void PHProgressHUD::registerForNotifications()
{
    NSNotificationCenter::defaultCenter()->addObserver(protectedHUD(), &PHProgressHUD::deviceOrientationDidChange,
        std::string(UIDeviceOrientationDidChangeNotification), nullptr);
}

void PHProgressHUD::unregisterFromNotifications()
{
    NSNotificationCenter::defaultCenter()->removeObserver(
        protectedHUD(), std::string(UIDeviceOrientationDidChangeNotification), nullptr);
}

void PHProgressHUD::deviceOrientationDidChange(const Ref<NSNotification>&)
{
    auto parent = superview();
    if (!parent)
        return;
    // Directly on a window the overlay has to turn itself. Inside any other view it only takes
    // over the parent's new size and applies no rotation of its own.
    if (parent->isKindOfClass(UIWindow::classObject())) {
        setTransformForCurrentOrientation(true);
    } else {
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
}

void PHProgressHUD::didMoveToSuperview()
{
    UIView::didMoveToSuperview();
    auto parent = superview();
    // Placed at the current orientation without animation, so it does not spin into position as it
    // appears. Removal also calls this, with no parent, and then nothing is done.
    if (parent && parent->isKindOfClass(UIWindow::classObject()))
        setTransformForCurrentOrientation(false);
}

void PHProgressHUD::setTransformForCurrentOrientation(bool animated)
{
    if (auto parent = superview()) {
        // Starting again from the parent's bounds keeps repeated calls stable: the landscape swap
        // below always begins from unswapped sizes instead of undoing the previous swap.
        setBounds(parent->bounds());
        setNeedsDisplay();
    }
    auto application = UIApplication::sharedApplication();
    int32_t orientation = application ? application->statusBarOrientation() : UIInterfaceOrientationPortrait;
    CGFloat angle = 0;
    if (orientation == UIInterfaceOrientationLandscapeRight || orientation == UIInterfaceOrientationLandscapeLeft) {
        angle = orientation == UIInterfaceOrientationLandscapeRight ? float(M_PI_2) : float(-M_PI_2);
        // A quarter turn exchanges width and height on screen. For a 320 by 480 parent the bounds
        // become 480 by 320, which cover 320 by 480 again once rotated.
        CGRect current = bounds();
        setBounds(CGRectMake(0, 0, current.size.height, current.size.width));
    } else if (orientation == UIInterfaceOrientationPortraitUpsideDown) {
        angle = float(M_PI);
    }
    CGAffineTransform rotation = CGAffineTransformMakeRotation(angle);
    // Kept for the show and hide zooms, which scale this rotation. Only the transform change is
    // animated; the bounds were already set outside the animation block.
    m_rotationTransform.set(rotation);
    if (animated)
        UIView::beginAnimations({}, nullptr);
    setTransform(rotation);
    if (animated)
        UIView::commitAnimations();
}

// MARK: Layout and drawing

void PHProgressHUD::layoutSubviews()
{
    UIView::layoutSubviews();
    // The frame is matched to the parent before the bounds are read, so everything below is
    // measured against the current size.
    if (auto parent = superview())
        setFrame(parent->bounds());
    CGRect all = bounds();
    const CGFloat W = all.size.width, H = all.size.height;
    const CGFloat margin = m_margin;
    // Leaves one margin outside and one inside the panel on each side. With W 320 and margin 20
    // the content may be 240 wide, so the panel is at most 280 before any minimum size and stays
    // 20 from each edge.
    const CGFloat maxWidth = W - 4 * margin;

    auto current = indicator();
    CGSize indicatorSize = current ? current->bounds().size : CGSizeZero;
    indicatorSize.width = std::min(indicatorSize.width, maxWidth);

    std::string text = labelText();
    CGSize labelSize
        = text.empty() ? CGSizeZero : NSString_Drawing::sizeWithAttributes(text, fontAttributes(m_label->font()));
    labelSize.width = std::min(labelSize.width, maxWidth);

    CGFloat totalWidth = std::max(indicatorSize.width, labelSize.width);
    CGFloat totalHeight = indicatorSize.height + labelSize.height;
    if (labelSize.height > 0 && indicatorSize.height > 0)
        totalHeight += kPadding;

    std::string details = detailsLabelText();
    // The details get the height left after the indicator, label, one gap and four margins. With H
    // 480, margin 20 and 61 used above, that is 480 - 61 - 4 - 80 = 335.
    CGFloat remainingHeight = H - totalHeight - kPadding - 4 * margin;
    CGSize detailsSize = details.empty()
        ? CGSizeZero
        : NSString_Drawing::boundingRectWithSize(details, CGSizeMake(maxWidth, remainingHeight),
            NSStringDrawingUsesLineFragmentOrigin, fontAttributes(m_detailsLabel->font()))
              .size;
    totalWidth = std::max(totalWidth, detailsSize.width);
    totalHeight += detailsSize.height;
    // A gap is counted only between two parts that both have height. The same tests are repeated
    // when y advances below, and the two must agree or the content will not sit centred in the
    // panel.
    if (detailsSize.height > 0 && (indicatorSize.height > 0 || labelSize.height > 0))
        totalHeight += kPadding;

    totalWidth += 2 * margin;
    totalHeight += 2 * margin;

    // With H 480, margin 20, a 37-high indicator and a 20-high label, the total is 37 + 20 + 4 +
    // 40 = 101. The panel top is rnd(189.5) = 190, the indicator starts at 210 and the label at
    // 210 + 37 + 4 = 251.
    CGFloat y = rnd((H - totalHeight) / 2) + margin + m_yOffset;
    const CGFloat xOffset = m_xOffset;
    if (current) {
        current->setFrame(
            CGRectMake(rnd((W - indicatorSize.width) / 2) + xOffset, y, indicatorSize.width, indicatorSize.height));
        y += indicatorSize.height;
    }
    if (labelSize.height > 0 && indicatorSize.height > 0)
        y += kPadding;
    m_label->setFrame(CGRectMake(rnd((W - labelSize.width) / 2) + xOffset, y, labelSize.width, labelSize.height));
    y += labelSize.height;
    if (detailsSize.height > 0 && (indicatorSize.height > 0 || labelSize.height > 0))
        y += kPadding;
    m_detailsLabel->setFrame(
        CGRectMake(rnd((W - detailsSize.width) / 2) + xOffset, y, detailsSize.width, detailsSize.height));

    // Each dimension grows to the longer side only if that leaves a margin at both edges. A 140 by
    // 101 panel becomes 140 by 140, but one 200 by 300 on a 320-wide view keeps its width, as 300
    // exceeds 280. The content is already placed and stays centred because the panel grows evenly
    // around it.
    if (m_square) {
        CGFloat side = std::max(totalWidth, totalHeight);
        if (side <= W - 2 * margin)
            totalWidth = side;
        if (side <= H - 2 * margin)
            totalHeight = side;
    }
    // Applied after squaring, so the minimum wins: 140 by 140 with a minimum of 200 by 100 ends as
    // 200 by 140.
    CGSize smallest = minSize();
    totalWidth = std::max(totalWidth, smallest.width);
    totalHeight = std::max(totalHeight, smallest.height);
    m_size.set(CGSizeMake(totalWidth, totalHeight));
}

void PHProgressHUD::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGContextSaveGState(context);
    CGRect all = bounds();
    if (m_dimBackground) {
        const CGFloat locations[2] = { 0.0f, 1.0f };
        // Two RGBA black stops, clear in the centre and 75 percent opaque at the radius. Drawing
        // on past the end covers corners beyond it: at 375 by 812 the radius is 375 while a corner
        // lies about 447 from the centre.
        const CGFloat colors[8] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.75f };
        auto gradient = CGGradientCreateWithColorComponents(CGColorSpaceCreateDeviceRGB(), colors, locations, 2);
        CGPoint center = CGPointMake(all.size.width / 2, all.size.height / 2);
        float radius = std::min(all.size.width, all.size.height);
        CGContextDrawRadialGradient(context, gradient, center, 0, center, radius, kCGGradientDrawsAfterEndLocation);
    }
    // A set colour is used with its own alpha; the opacity property counts only for the default
    // black.
    if (auto fill = color())
        CGContextSetFillColorWithColor(context, fill->CGColor());
    else
        CGContextSetGrayFillColor(context, 0.0f, m_opacity);

    CGSize panel = size();
    // Uses the same centring, rounding and offsets as layoutSubviews, so the panel stays aligned
    // with the views placed there.
    CGRect box = CGRectMake(rnd((all.size.width - panel.width) / 2) + m_xOffset,
        rnd((all.size.height - panel.height) / 2) + m_yOffset, panel.width, panel.height);
    const float radius = 10.0f;
    const CGFloat pi = float(M_PI);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, CGRectGetMinX(box) + radius, CGRectGetMinY(box));
    // Each arc is joined to the previous point by a straight line, so the four corner arcs and the
    // closing step form the whole outline without separate edge calls.
    CGContextAddArc(context, CGRectGetMaxX(box) - radius, CGRectGetMinY(box) + radius, radius, 3 * pi / 2, 0, 0);
    CGContextAddArc(context, CGRectGetMaxX(box) - radius, CGRectGetMaxY(box) - radius, radius, 0, pi / 2, 0);
    CGContextAddArc(context, CGRectGetMinX(box) + radius, CGRectGetMaxY(box) - radius, radius, pi / 2, pi, 0);
    CGContextAddArc(context, CGRectGetMinX(box) + radius, CGRectGetMinY(box) + radius, radius, pi, 3 * pi / 2, 0);
    CGContextClosePath(context);
    CGContextFillPath(context);
    CGContextRestoreGState(context);
}
