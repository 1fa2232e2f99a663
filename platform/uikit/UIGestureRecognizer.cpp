/*
 * Runs the gesture state machine and settles conflicts between recognizers that share touches.
 * Subclasses request a state through setState, which checks rivals, required failures and
 * permission; applyState then makes the change, fails the others, runs actions and cancels the
 * view's touches. A recognizer blocked by a required one parks its state in m_pendingState and is
 * resumed by requiredRecognizerFinished. Finished recognizers go into a shared list, and
 * flushResets returns them to Possible once their touches have lifted.
 */
#include "uikit/UIGestureRecognizer.h"

#include "foundation/NSRunLoop.h"
#include "uikit/UITouch.h"
#include "uikit/UIView.h"

#include <algorithm>

namespace {

// Whether the views the touches landed in, and their superviews up to the recognizer's own view,
// let the recognizer begin (UIView::gestureRecognizerShouldBegin).
bool touchedViewsLetBegin(const Ref<UIGestureRecognizer>& recognizer, const std::vector<Ref<UITouch>>& touches)
{
    // The recognizer's own view is asked too, and the climb stops there. With no own view it runs
    // to the top of the hierarchy.
    auto own = recognizer->view();
    for (const auto& touch : touches) {
        for (auto view = touch ? touch->view() : nullptr; view; view = view->superview()) {
            if (!view->gestureRecognizerShouldBegin(recognizer))
                return false;
            if (view == own)
                break;
        }
    }
    return true;
}

} // namespace

namespace {

// Weak, so waiting for a reset does not keep a released recognizer alive.
std::vector<Weak<UIGestureRecognizer>> s_pendingResets;
// Set from scheduling until the flush runs, so several gestures finishing together schedule one
// pass.
bool s_flushScheduled = false;

bool isTerminal(UIGestureRecognizerState s)
{
    return s == UIGestureRecognizerStateEnded || s == UIGestureRecognizerStateCancelled
        || s == UIGestureRecognizerStateFailed;
}

} // namespace

bool UIGestureRecognizer::prevents(const Ref<UIGestureRecognizer>& winner, const Ref<UIGestureRecognizer>& loser)
{
    // Both subclass hooks must agree before any delegate is asked. Each delegate gets its own
    // recognizer as the first argument, and a yes from either lets both continue.
    if (!winner->canPreventGestureRecognizer(loser) || !loser->canBePreventedByGestureRecognizer(winner))
        return false;
    if (auto* d = winner->delegate();
        d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(winner, loser))
        return false;
    if (auto* d = loser->delegate();
        d && d->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(loser, winner))
        return false;
    return true;
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTargetAction(
    const Ref<NSObject>& target, const std::string& actionName, UIGestureRecognizerAction action)
{
    // Nothing is merged here: adding the same target and name twice makes the action run twice.
    if (action)
        m_actions.push_back({ target, target != nullptr, actionName, std::move(action) });
}

void UIGestureRecognizer::removeTargetAction(const Ref<NSObject>& target, const std::string& actionName)
{
    m_actions.erase(std::remove_if(m_actions.begin(), m_actions.end(),
                        [&](const TargetAction& a) {
                            // A null target and an empty name each match everything, so passing
                            // both removes all actions.
                            return (!target || a.target.lock() == target)
                                && (actionName.empty() || a.name == actionName);
                        }),
        m_actions.end());
}

void UIGestureRecognizer::sendActions()
{
    auto self_ = self<UIGestureRecognizer>();
    // Runs over a copy, since an action may add or remove actions, while self_ keeps the
    // recognizer alive until the loop ends.
    auto actions = m_actions;
    for (auto& a : actions) {
        if (a.hasTarget && a.target.expired())
            continue;
        a.action(self_);
    }
}

void UIGestureRecognizer::setState(UIGestureRecognizerState state)
{
    auto self_ = self<UIGestureRecognizer>();
    if (state == m_state) {
        // Repeating Changed reports each further movement; repeating another state does nothing.
        if (state == UIGestureRecognizerStateChanged) {
            didChangeState(state);
            sendActions();
        }
        return;
    }
    // Only leaving Possible for Began or Ended is recognition and needs the checks below. A move
    // such as Began to Changed goes straight to applyState.
    bool recognizing = m_state == UIGestureRecognizerStatePossible
        && (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded);
    if (recognizing) {
        // Another recognizer of the same touches that already recognized wins.
        for (auto& touch : m_touches) {
            for (auto& other : touch->gestureRecognizers()) {
                auto s = other->state();
                if (other != self_ && (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged)
                    && prevents(other, self_)) {
                    applyState(UIGestureRecognizerStateFailed);
                    return;
                }
            }
        }
        for (auto& weak : m_requiredToFail) {
            auto required = weak.lock();
            if (!required)
                continue;
            // The required recognizer is undecided, so the wanted state is stored and m_state
            // stays Possible. The first such recognizer is enough to wait on; the rest are checked
            // when it finishes.
            if (required->isTrackingInternal()) {
                m_pendingState = state;
                required->m_waitingOnMe.push_back(self_);
                return;
            }
            // A required recognizer that has recognized rules this one out. One that failed, or is
            // Possible without being engaged, does not block.
            auto s = required->state();
            if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged
                || s == UIGestureRecognizerStateEnded) {
                applyState(UIGestureRecognizerStateFailed);
                return;
            }
        }
        // Permission is asked last, when nothing else stands in the way, so a delegate is not
        // consulted for a gesture that must wait or fail.
        if (auto* d = delegate();
            (d && !d->gestureRecognizerShouldBegin(self_)) || !touchedViewsLetBegin(self_, m_touches)) {
            applyState(UIGestureRecognizerStateFailed);
            return;
        }
    }
    applyState(state);
}

void UIGestureRecognizer::applyState(UIGestureRecognizerState state)
{
    auto self_ = self<UIGestureRecognizer>();
    // Read before m_state is overwritten, so recognition is handled once and not again when a
    // continuous gesture moves from Began to Ended.
    bool wasPossible = m_state == UIGestureRecognizerStatePossible;
    m_state = state;
    bool recognized = wasPossible && (state == UIGestureRecognizerStateBegan || state == UIGestureRecognizerStateEnded);
    if (recognized) {
        m_pendingState.reset();
        // Competing recognizers fail before this one's actions run, so those actions see the
        // conflict already settled.
        excludeOthers();
    }
    didChangeState(state);
    // The gesture's actions run first; then the views lose the touches it took.
    if (state != UIGestureRecognizerStateFailed && state != UIGestureRecognizerStatePossible)
        sendActions();
    if (recognized && m_cancelsTouchesInView)
        cancelViewTouches();
    if (isTerminal(state)) {
        // Moved to a local list because resuming a waiter can run its actions, and these may reach
        // back into this recognizer.
        auto waiting = std::move(m_waitingOnMe);
        m_waitingOnMe.clear();
        for (auto& weak : waiting) {
            if (auto w = weak.lock())
                w->requiredRecognizerFinished(this, state == UIGestureRecognizerStateFailed);
        }
        s_pendingResets.push_back(self_);
        // Terminal states reached outside an event (timers) reset on the next pass.
        if (!s_flushScheduled) {
            s_flushScheduled = true;
            NSRunLoop::mainRunLoop()->performInModesBlock({ NSRunLoopCommonModes }, [] { flushResets(); });
        }
    }
}

void UIGestureRecognizer::requiredRecognizerFinished(const UIGestureRecognizer* other, bool failed)
{
    if (!m_pendingState)
        return;
    auto self_ = self<UIGestureRecognizer>();
    // The required recognizer recognized or was cancelled instead of failing, so the waiting
    // gesture fails.
    if (!failed) {
        applyState(UIGestureRecognizerStateFailed);
        return;
    }
    for (auto& weak : m_requiredToFail) {
        auto required = weak.lock();
        // Another required recognizer is still undecided, so the stored state is kept and the wait
        // moves to that one.
        if (required && required.get() != other && required->isTrackingInternal()) {
            required->m_waitingOnMe.push_back(self_);
            return;
        }
    }
    auto pending = *m_pendingState;
    // Cleared before the delegate is asked, so a nested call finds nothing pending and returns
    // early. Permission is asked here because setState returned before reaching that step.
    m_pendingState.reset();
    if (auto* d = delegate();
        (d && !d->gestureRecognizerShouldBegin(self_)) || !touchedViewsLetBegin(self_, m_touches)) {
        applyState(UIGestureRecognizerStateFailed);
        return;
    }
    applyState(pending);
}

void UIGestureRecognizer::excludeOthers()
{
    auto self_ = self<UIGestureRecognizer>();
    // Collected first, without duplicates, because failing a recognizer runs hooks and may resume
    // others while the touches are being walked. A recognizer sharing two touches is handled once.
    std::vector<Ref<UIGestureRecognizer>> others;
    for (auto& touch : m_touches) {
        for (auto& other : touch->gestureRecognizers()) {
            if (other != self_ && std::find(others.begin(), others.end(), other) == others.end())
                others.push_back(other);
        }
    }
    for (auto& other : others) {
        // Tested at its turn, since failing an earlier one may have changed this one's state.
        // Gestures already under way are left alone.
        if (other->state() == UIGestureRecognizerStatePossible && prevents(self_, other)) {
            other->m_pendingState.reset();
            other->applyState(UIGestureRecognizerStateFailed);
        }
    }
}

void UIGestureRecognizer::cancelViewTouches()
{
    // Iterates over a copy, as the view's cancel handler may change m_touches.
    for (auto& touch : std::vector<Ref<UITouch>>(m_touches)) {
        if (touch->isCancelledForView())
            continue;
        // Touches the view has already finished with are marked cancelled by the delivery.
        touch->setCancelledForView(true);
        // A view that was never told of the touch beginning gets no cancel for it.
        if (auto view = touch->view(); view && touch->viewBegan())
            view->touchesCancelled({ touch }, nullptr);
    }
}

void UIGestureRecognizer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled)
        return;
    // A gesture under way ends as Cancelled, so its actions hear of it. One still Possible is
    // reset quietly, with no state change reported.
    if (m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged)
        applyState(UIGestureRecognizerStateCancelled);
    else if (m_state == UIGestureRecognizerStatePossible && m_engaged)
        resetNow();
}

bool UIGestureRecognizer::receivesTouch(const Ref<UITouch>& touch)
{
    // A finished recognizer takes no new touches until it has been reset.
    if (!m_enabled || isTerminal(m_state))
        return false;
    if (auto* d = delegate(); d && !d->gestureRecognizerShouldReceiveTouch(self<UIGestureRecognizer>(), touch))
        return false;
    return true;
}

void UIGestureRecognizer::addTouchInternal(const Ref<UITouch>& touch)
{
    m_touches.push_back(touch);
    // Together with Possible, this makes isTrackingInternal true, so recognizers that require this
    // one to fail start waiting.
    m_engaged = true;
}

void UIGestureRecognizer::resetNow()
{
    m_touches.clear();
    m_engaged = false;
    m_pendingState.reset();
    m_waitingOnMe.clear();
    // The hook runs with the touches already cleared but the old state still readable; a state set
    // inside it is overwritten by the next line.
    reset();
    m_state = UIGestureRecognizerStatePossible;
}

void UIGestureRecognizer::flushResets()
{
    s_flushScheduled = false;
    // The shared list is emptied first, because the loop puts recognizers with touches still down
    // back into it.
    auto pending = std::move(s_pendingResets);
    s_pendingResets.clear();
    for (auto& weak : pending) {
        auto r = weak.lock();
        // Skips recognizers that were released or already reset, including repeated entries.
        if (!r || !isTerminal(r->m_state))
            continue;
        // A recognizer keeps its terminal state (and gets no more of them) until its touches
        // have all lifted; the delivery of the last one flushes again.
        if (r->numberOfTouches() > 0)
            s_pendingResets.push_back(r);
        else
            r->resetNow();
    }
}

CGPoint UIGestureRecognizer::locationInView(const Ref<UIView>& view) const
{
    std::vector<Ref<UITouch>> active;
    for (auto& t : m_touches) {
        if (t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled)
            active.push_back(t);
    }
    // With all touches lifted, the last one added still gives a position, so an action run on
    // Ended can read it.
    if (active.empty() && !m_touches.empty())
        active.push_back(m_touches.back());
    if (active.empty())
        return CGPointZero;
    CGPoint sum {};
    for (auto& t : active) {
        CGPoint p = t->locationInView(view);
        sum.x += p.x;
        sum.y += p.y;
    }
    // The average of the active touches: (10, 20) and (30, 40) give (20, 30).
    return CGPointMake(sum.x / CGFloat(active.size()), sum.y / CGFloat(active.size()));
}

uint32_t UIGestureRecognizer::numberOfTouches() const
{
    // Lifted touches stay in m_touches until the reset, so they are filtered out; flushResets
    // depends on this count reaching zero.
    return static_cast<uint32_t>(std::count_if(m_touches.begin(), m_touches.end(),
        [](const Ref<UITouch>& t) { return t->phase() != UITouchPhaseEnded && t->phase() != UITouchPhaseCancelled; }));
}

CGPoint UIGestureRecognizer::locationOfTouchInView(uint32_t index, const Ref<UIView>& view) const
{
    uint32_t i = 0;
    for (auto& t : m_touches) {
        if (t->phase() == UITouchPhaseEnded || t->phase() == UITouchPhaseCancelled)
            continue;
        // The index counts active touches only: if the first of three has lifted, index 0 is the
        // second. An index past the end gives the zero point.
        if (i++ == index)
            return t->locationInView(view);
    }
    return CGPointZero;
}

void UIGestureRecognizer::touchesBegan(const UITouchSet&, const Ref<UIEvent>&) { }
void UIGestureRecognizer::touchesMoved(const UITouchSet&, const Ref<UIEvent>&) { }
void UIGestureRecognizer::touchesEnded(const UITouchSet&, const Ref<UIEvent>&) { }

void UIGestureRecognizer::touchesCancelled(const UITouchSet&, const Ref<UIEvent>&)
{
    // A gesture under way becomes Cancelled and one not yet recognized becomes Failed; a terminal
    // state is left as it is.
    if (m_state == UIGestureRecognizerStateBegan || m_state == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (m_state == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

VX_REGISTER_CLASS(UIGestureRecognizer);
