/*
 * Tracks a single first responder for the whole application through a weak pointer, so holding the
 * status does not keep an object alive. Taking the status first makes the current holder resign,
 * and touch messages are handed on link by link along nextResponder.
 */
#include "uikit/UIResponder.h"

#include "uikit/UIKeyboard.h"

namespace {
Weak<UIResponder> s_firstResponder;
// Nesting depth of forceResignFirstResponder.
int s_forcedResignations = 0;
} // namespace

bool UIResponder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto current = s_firstResponder.lock()) {
        // Either refusal leaves the current holder in place, and this responder does not take
        // over.
        if (!current->canResignFirstResponder() || !current->resignFirstResponder())
            return false;
    }
    s_firstResponder = self<UIResponder>();
    return true;
}

bool UIResponder::resignFirstResponder()
{
    // A responder that does not hold the status must not clear someone else's, yet still answers
    // true.
    if (isFirstResponder())
        s_firstResponder.reset();
    return true;
}

void UIResponder::forceResignFirstResponder()
{
    if (!isFirstResponder())
        return;
    // Resigning may release the last outside reference, and the checks below still use this
    // object.
    Ref<UIResponder> protectedThis = self<UIResponder>();
    ++s_forcedResignations;
    resignFirstResponder();
    --s_forcedResignations;
    // An override may have kept the status; the qualified call bypasses it and clears the pointer
    // directly.
    if (isFirstResponder())
        UIResponder::resignFirstResponder();
    // If another responder took over during the resignation, the keyboard is not told to go.
    if (!currentFirstResponder())
        UIKeyboard::inputDidResignFirstResponder(this);
}

bool UIResponder::isResignationForced()
{
    return s_forcedResignations > 0;
}

bool UIResponder::isFirstResponder() const
{
    auto current = s_firstResponder.lock();
    return current.get() == this;
}

Ref<UIResponder> UIResponder::currentFirstResponder()
{
    return s_firstResponder.lock();
}

void UIResponder::resetFirstResponderForTesting()
{
    s_firstResponder.reset();
}

void UIResponder::touchesBegan(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    // At the end of the chain the touch is simply dropped.
    if (auto next = nextResponder())
        next->touchesBegan(touches, event);
}

void UIResponder::touchesMoved(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (auto next = nextResponder())
        next->touchesMoved(touches, event);
}

void UIResponder::touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (auto next = nextResponder())
        next->touchesEnded(touches, event);
}

void UIResponder::touchesCancelled(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (auto next = nextResponder())
        next->touchesCancelled(touches, event);
}

VX_REGISTER_CLASS(UIResponder);
