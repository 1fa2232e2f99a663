/*
 * Runs a two-tap button whose look follows three pieces of state: the disabled text, the selected
 * flag and the confirmed flag. The first tap selects the button and lays a cancel overlay over its
 * parent; the second marks it confirmed and lets UIButton fire the actions. Changes of selection
 * or disabling go through toggle, which picks text and colours and animates the width. The user
 * interaction flag doubles as a lock: toggle clears it, the end of the animation sets it again,
 * and toggle, cancel and the touch handlers check it in between.
 */
#include "app/widgets/TSConfirmButton.h"

#include "graphics/CAAnimation.h"
#include "graphics/CATransaction.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UILabel.h"
#include "uikit/UITouch.h"

VX_REGISTER_CLASS(TSConfirmButton);

namespace {

Ref<UIColor> defaultTint()
{
    return UIColor::colorWithRedGreenBlueAlpha(0, 122 / 255.0f, 1, 1);
}

Ref<UIColor> confirmGreen()
{
    return UIColor::colorWithRedGreenBlueAlpha(25 / 255.0f, 171 / 255.0f, 32 / 255.0f, 1);
}

Ref<UIColor> disabledGrey()
{
    return UIColor::colorWithRedGreenBlueAlpha(0.8f, 0.8f, 0.8f, 1);
}

CGFloat textWidth(const std::string& text)
{
    if (text.empty())
        return 0;
    return NSString_Drawing::sizeWithFont(text, UIFont::boldSystemFontOfSize(14)).width;
}

} // namespace

void TSConfirmButton::initialise(const std::string& text, const Ref<UIColor>& colour)
{
    layer()->setNeedsDisplayOnBoundsChange(true);
    CGRect frame = this->frame();
    // The text gets 20 points of padding in all, 10 on each side once centred. toggle uses the
    // same sum, so the two must change together.
    setFrame(CGRectMake(frame.origin.x, frame.origin.y, textWidth(text) + 20, 26));
    setTitleForState(text, UIControlStateNormal);
    setTitleColorForState(colour, UIControlStateNormal);
    titleLabel()->setTextAlignment(NSTextAlignmentCenter);
    titleLabel()->setBackgroundColor(UIColor::clearColor());
    titleLabel()->setFont(UIFont::boldSystemFontOfSize(14));
    // Comes last because the border layer copies the bounds set above; it also reads m_tint, which
    // the factory methods assign before they call initialise.
    setupLayers();
}

Ref<TSConfirmButton> TSConfirmButton::buttonWithTitleConfirm(const std::string& title, const std::string& confirm)
{
    auto button = makeButton<TSConfirmButton>(UIButtonTypeCustom);
    button->m_title = title;
    button->m_confirm = confirm;
    button->m_tint = defaultTint();
    button->initialise(title, button->m_tint);
    return button;
}

Ref<TSConfirmButton> TSConfirmButton::buttonWithDisabledTitle(const std::string& disabled)
{
    auto button = makeButton<TSConfirmButton>(UIButtonTypeCustom);
    button->m_disabled = disabled;
    button->m_tint = disabledGrey();
    button->initialise(disabled, button->m_tint);
    return button;
}

void TSConfirmButton::setupLayers()
{
    m_colorLayer = CALayer::layer();
    m_colorLayer->setFrame(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    m_colorLayer->setBorderColor(m_tint->CGColor());
    m_colorLayer->setBackgroundColor(UIColor::clearColor()->CGColor());
    m_colorLayer->setBorderWidth(1);
    m_colorLayer->setCornerRadius(4);
    m_colorLayer->setNeedsDisplayOnBoundsChange(true);
    layer()->addSublayer(m_colorLayer);
    // The border layer was added above the existing sublayers, so the title has to be raised over
    // it again.
    bringSubviewToFront(titleLabel());
}

void TSConfirmButton::setSelected(bool selected)
{
    UIButton::setSelected(selected);
    // Runs even when the value is unchanged; the width then stays as it is, but the lock and the
    // colour animation still take their course.
    toggle();
}

void TSConfirmButton::disableWithTitle(const std::string& disabled)
{
    m_disabled = disabled;
    toggle();
}

void TSConfirmButton::setAnchor(CGPoint point)
{
    CGRect frame = this->frame();
    // Only the origin moves: for the point (300, 10) and a width of 80 the button starts at x =
    // 220.
    setFrame(CGRectMake(point.x - frame.size.width, point.y, frame.size.width, frame.size.height));
}

void TSConfirmButton::setTintColor(const Ref<UIColor>& color)
{
    m_tint = color;
    setTitleColorForState(color, UIControlStateNormal);
    if (m_colorLayer)
        m_colorLayer->setBorderColor(color->CGColor());
    setNeedsDisplay();
}

void TSConfirmButton::darken()
{
    // The press layer draws nothing of its own (clear, with a border colour but no width).
    m_darkenLayer = CALayer::layer();
    m_darkenLayer->setFrame(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    m_darkenLayer->setBackgroundColor(UIColor::clearColor()->CGColor());
    m_darkenLayer->setBorderColor(UIColor::colorWithWhiteAlpha(0, 0.2f)->CGColor());
    m_darkenLayer->setCornerRadius(4);
    m_darkenLayer->setNeedsDisplayOnBoundsChange(true);
    layer()->addSublayer(m_darkenLayer);
}

void TSConfirmButton::lighten()
{
    if (m_darkenLayer)
        m_darkenLayer->removeFromSuperlayer();
    m_darkenLayer = nullptr;
}

void TSConfirmButton::cancel()
{
    // While the width still changes the button shows one state and would store another: a tap
    // then leaves it alone, as a tap on the button itself would be.
    if (!isUserInteractionEnabled())
        return;
    if (m_cancelOverlay) {
        m_cancelOverlay->removeFromSuperview();
        m_cancelOverlay = nullptr;
    }
    setSelected(false);
}

void TSConfirmButton::touchesBegan(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (!isDisabled() && !m_confirmed && isUserInteractionEnabled())
        darken();
    UIButton::touchesBegan(touches, event);
}

void TSConfirmButton::touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    if (isDisabled() || m_confirmed || !isUserInteractionEnabled())
        return;
    auto touch = touches.empty() ? nullptr : touches.front();
    auto parent = superview();
    // The location is taken in the parent's coordinates because frame() is expressed in them. With
    // no touch or no parent, (-1, -1) stands for a point outside a frame whose origin is not
    // negative, and the tap is treated as cancelled.
    CGPoint at = touch && parent ? touch->locationInView(parent) : CGPointMake(-1, -1);
    if (!CGRectContainsPoint(frame(), at)) {
        lighten();
        UIButton::touchesCancelled(touches, event);
        return;
    }
    // The press layer has to go before setSelected, since toggle moves and widens every sublayer
    // it finds.
    lighten();
    if (isSelected()) {
        // Set before UIButton fires the actions, so they already see the button as confirmed.
        // Nothing in this class clears the flag, so later touches are ignored.
        m_confirmed = true;
        if (m_cancelOverlay) {
            m_cancelOverlay->removeFromSuperview();
            m_cancelOverlay = nullptr;
        }
        UIButton::touchesEnded(touches, event);
        return;
    }
    setSelected(true);
    if (!m_cancelOverlay && parent) {
        m_cancelOverlay = UIButton::buttonWithType(UIButtonTypeCustom);
        m_cancelOverlay->setFrame(CGRectMake(0, 0, 1024, 1024));
        // The button owns the overlay, so a strong reference in the overlay's action would keep
        // both alive.
        Weak<TSConfirmButton> weak = self<TSConfirmButton>();
        m_cancelOverlay->addTargetActionForControlEvents(
            self<NSObject>(), "cancel",
            [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
                if (auto button = weak.lock())
                    button->cancel();
            },
            UIControlEventTouchDown);
        parent->addSubview(m_cancelOverlay);
    }
    if (parent)
        parent->bringSubviewToFront(self<UIView>());
    // The first tap fires nothing: the control's own tracking ends as a cancellation.
    UIButton::touchesCancelled(touches, event);
}

void TSConfirmButton::toggle()
{
    if (!isUserInteractionEnabled())
        return;
    setUserInteractionEnabled(false);
    titleLabel()->setAlpha(0);
    std::string text;
    Ref<UIColor> colour;
    // Disabled is tested first and so wins over selected, here and in the choice of border
    // colours.
    if (isDisabled()) {
        text = *m_disabled;
        colour = disabledGrey();
    } else if (isSelected()) {
        text = m_confirm;
        colour = confirmGreen();
    } else {
        text = m_title;
        colour = m_tint;
    }
    CGFloat delta = textWidth(text) + 20 - frame().size.width;
    // Growing from 60 to 100 gives a delta of 40. Anchoring 0 shifts by -40 and holds the right
    // edge, 2 shifts by -20 and holds the centre, and other values leave the left edge in place.
    CGFloat shift = m_toggleAnimation == 0 ? -delta : m_toggleAnimation == 2 ? -delta / 2 : 0;
    setTitleForState(text, UIControlStateNormal);
    setTitleColorForState(colour, UIControlStateNormal);

    CATransaction::begin();
    CATransaction::setAnimationDuration(0.25);
    auto animation = CABasicAnimation::animationWithKeyPath("borderColor");
    Ref<UIColor> from, to;
    if (isDisabled()) {
        from = confirmGreen();
        to = disabledGrey();
    } else if (isSelected()) {
        from = m_tint;
        to = confirmGreen();
    } else {
        from = confirmGreen();
        to = m_tint;
    }
    animation->setFromValue(Value(from));
    animation->setToValue(Value(to));
    animation->setRemovedOnCompletion(false);
    animation->setFillMode("forwards");
    if (m_colorLayer) {
        // The finished animation stays on the layer and hides its real border colour. Reusing the
        // key replaces the one left by the previous toggle.
        m_colorLayer->addAnimation(animation, "colorAnimation");
        m_colorLayer->setBorderColor(to->CGColor());
    }
    // While the animation runs only the sublayers move and grow; the button's own frame keeps its
    // old value until the completion block.
    for (const auto& sublayer : layer()->sublayers()) {
        CGRect f = sublayer->frame();
        sublayer->setFrame(CGRectMake(f.origin.x + shift, f.origin.y, f.size.width + delta, f.size.height));
    }
    Weak<TSConfirmButton> weak = self<TSConfirmButton>();
    CATransaction::setCompletionBlock([weak, shift, delta] {
        auto button = weak.lock();
        if (!button)
            return;
        CGRect frame = button->frame();
        button->setFrame(
            CGRectMake(frame.origin.x + shift, frame.origin.y, frame.size.width + delta, frame.size.height));
        // The button's frame has just moved by shift, so the sublayers go back by the same amount:
        // one at x = -40 returns to 0. Actions are disabled because an implicit animation here
        // would show as a jump.
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        for (const auto& sublayer : button->layer()->sublayers()) {
            CGRect f = sublayer->frame();
            sublayer->setFrame(CGRectMake(f.origin.x - shift, f.origin.y, f.size.width, f.size.height));
        }
        CATransaction::setCompletionBlock([weak] {
            // Touches come back only after the frame has settled, since touchesEnded tests against
            // it and the next delta is measured from it.
            if (auto button = weak.lock())
                button->setUserInteractionEnabled(true);
        });
        CATransaction::commit();
        button->titleLabel()->setAlpha(1);
        button->setNeedsLayout();
    });
    CATransaction::commit();
    setNeedsDisplay();
}
