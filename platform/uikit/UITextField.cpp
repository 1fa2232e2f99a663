/*
 * Runs an editing session on one string of text and paints it. Gaining first responder status
 * opens the session, and losing it closes it; in between, keyboard input passes through insertText
 * or deleteBackward into replace, which asks the delegate, rewrites m_text, and then announces the
 * change. The clear button takes its own path with its own delegate question. Callbacks may run
 * arbitrary code, so these methods hold a strong reference to the field and look the delegate up
 * again after each call out. Drawing reads the resulting state and changes none of it.
 */
#include "uikit/UITextField.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UIKitDrawing.h"
#include "uikit/UITouch.h"

VX_REGISTER_CLASS(UITextField);

// All modes need text to clear, so an empty field shows no button even under
// UITextFieldViewModeAlways.
bool UITextField::isClearButtonVisible() const
{
    switch (m_clearButtonMode) {
    case UITextFieldViewModeNever:
        return false;
    case UITextFieldViewModeWhileEditing:
        return m_editing && !m_text.empty();
    case UITextFieldViewModeUnlessEditing:
        return !m_editing && !m_text.empty();
    case UITextFieldViewModeAlways:
        return !m_text.empty();
    }
    // Reached only by a value outside the enum, for example one cast from an integer.
    return false;
}

bool UITextField::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // Keeps the field alive to the end of the method, even if a callback drops the last other
    // reference.
    auto self = protectedField();
    if (auto* d = delegate(); d && !d->textFieldShouldBeginEditing(self))
        return false;
    // The flag covers just the base call and is lowered before the result is checked, so a refusal
    // can't leave it raised.
    UIKeyboard::setSwitchingInputs(true);
    bool became = UIControl::becomeFirstResponder();
    UIKeyboard::setSwitchingInputs(false);
    if (!became)
        return false;
    // Set before any announcement, so a callback that calls isEditing or insertText already finds
    // the session open.
    m_editing = true;
    // Done before the keyboard and delegate hear of the session, so both meet the emptied text.
    if (m_clearsOnBeginEditing)
        m_text.clear();
    UIKeyboard::inputDidBecomeFirstResponder(this);
    if (auto* d = delegate())
        d->textFieldDidBeginEditing(self);
    sendActions(UIControlEventEditingDidBegin, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidBeginEditingNotification, self);
    setNeedsDisplay();
    return true;
}

// Returns true when the field isn't first responder, since there is nothing to give up. False
// means the delegate refused and editing goes on.
bool UITextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    auto self = protectedField();
    // A forced resignation skips the question, so the delegate can't hold on to focus then.
    if (auto* d = delegate(); d && !isResignationForced() && !d->textFieldShouldEndEditing(self))
        return false;
    UIControl::resignFirstResponder();
    // Cleared before the end callbacks, so text inserted from one of them is ignored.
    m_editing = false;
    UIKeyboard::inputDidResignFirstResponder(this);
    if (auto* d = delegate())
        d->textFieldDidEndEditing(self);
    sendActions(UIControlEventEditingDidEnd, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidEndEditingNotification, self);
    setNeedsDisplay();
    return true;
}

bool UITextField::replace(NSRange range, const std::string& replacement)
{
    auto self = protectedField();
    if (auto* d = delegate();
        d && !d->textFieldShouldChangeCharactersInRangeReplacementString(self, range, replacement))
        return false;
    // Converted only after the delegate has answered, because its callback may have called
    // setText.
    std::u16string units = NSString::toUTF16(m_text);
    // The delegate may have changed the text; keep the range inside what is there now.
    size_t start = std::min<size_t>(range.location, units.size());
    // Relies on start being clamped first, so the subtraction can't wrap below zero. With "abc",
    // range {1, 9} becomes start 1, length 2, and range {5, 2} becomes start 3, length 0, which
    // appends.
    size_t length = std::min<size_t>(range.length, units.size() - start);
    units.replace(start, length, NSString::toUTF16(replacement));
    m_text = NSString::fromUTF16(units);
    setNeedsDisplay();
    sendActions(UIControlEventEditingChanged, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidChangeNotification, self);
    return true;
}

void UITextField::insertText(const std::string& text)
{
    if (!m_editing)
        return;
    auto self = protectedField();
    // Return is a command here and never reaches replace, so the text stays a single line when the
    // key is pressed.
    if (text == "\n") {
        auto* d = delegate();
        if (d && !d->textFieldShouldReturn(self))
            return;
        // A field with an end-on-exit action closes the keyboard.
        if (allControlEvents() & UIControlEventEditingDidEndOnExit) {
            sendActions(UIControlEventEditingDidEndOnExit, nullptr);
            resignFirstResponder();
        }
        return;
    }
    // The insertion point is the UTF-16 length, not the byte length of m_text, because replace
    // counts in UTF-16 units.
    NSUInteger end = NSUInteger(NSString::toUTF16(m_text).size());
    replace({ end, 0 }, text);
}

void UITextField::deleteBackward()
{
    if (!m_editing || m_text.empty())
        return;
    std::u16string units = NSString::toUTF16(m_text);
    // One character: both halves of a surrogate pair.
    size_t length = 1;
    // The size test comes first so that the look at the second-last unit stays in bounds. For "a"
    // followed by one emoji there are 3 units, and the range becomes {1, 2}; for plain "ab" it is
    // {1, 1}.
    if (units.size() >= 2 && units.back() >= 0xDC00 && units.back() <= 0xDFFF && units[units.size() - 2] >= 0xD800
        && units[units.size() - 2] <= 0xDBFF)
        length = 2;
    replace({ NSUInteger(units.size() - length), NSUInteger(length) }, "");
}

// Asks textFieldShouldClear rather than the change-characters question, then announces the result
// just as typing does.
void UITextField::userTapClearButton()
{
    if (!isClearButtonVisible())
        return;
    auto self = protectedField();
    if (auto* d = delegate(); d && !d->textFieldShouldClear(self))
        return;
    m_text.clear();
    setNeedsDisplay();
    sendActions(UIControlEventEditingChanged, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextFieldTextDidChangeNotification, self);
}

void UITextField::endTrackingWithTouchWithEvent(const Ref<UITouch>& touch, const Ref<UIEvent>& event)
{
    // The base class finishes its tracking first; only a touch that ends inside goes on to start
    // editing.
    UIControl::endTrackingWithTouchWithEvent(touch, event);
    if (isTouchInside())
        becomeFirstResponder();
}

void UITextField::drawRect(CGRect)
{
    CGRect b = bounds();
    switch (m_borderStyle) {
    case UITextBorderStyleRoundedRect:
        UIKitDrawing::fillRoundedRect(b, 5, UIColor::whiteColor());
        UIKitDrawing::strokeRoundedRect(b, 5, 1, UIColor::colorWithWhiteAlpha(0.8f, 1));
        break;
    case UITextBorderStyleLine:
        UIKitDrawing::strokeRoundedRect(b, 0, 1, UIColor::blackColor());
        break;
    case UITextBorderStyleBezel:
        UIKitDrawing::strokeRoundedRect(b, 0, 1, UIColor::grayColor());
        break;
    case UITextBorderStyleNone:
        break;
    }
    auto font = m_font ? m_font : UIFont::systemFontOfSize(17);
    // The placeholder stands in only for empty text, and it is never masked, so a secure field
    // still shows its hint.
    bool placeholder = m_text.empty() && !m_placeholder.empty();
    std::string shown = placeholder ? m_placeholder : m_text;
    if (isSecureTextEntry() && !placeholder) {
        size_t count = NSString::toUTF16(m_text).size();
        shown.clear();
        // Adds one bullet, written as its three UTF-8 bytes, per UTF-16 unit.
        for (size_t i = 0; i < count; ++i)
            shown += "\xE2\x80\xA2";
    }
    if (shown.empty())
        return;
    CGSize size = NSString_Drawing::sizeWithFont(shown, font);
    CGFloat inset = m_borderStyle == UITextBorderStyleNone ? 0 : 7;
    // Centers the line vertically: text 20 high in a field 44 high starts at y 12. With a border,
    // a width of 100 leaves 86 for text; the lower bound of 0 covers fields narrower than both
    // insets.
    CGRect textRect = CGRectMake(
        inset, (b.size.height - size.height) / 2, std::max<CGFloat>(0, b.size.width - 2 * inset), size.height);
    auto color
        = placeholder ? UIColor::colorWithWhiteAlpha(0.7f, 1) : (m_textColor ? m_textColor : UIColor::blackColor());
    // The draw call takes no color, so the current one must be set first.
    color->set();
    NSString_Drawing::drawInRectWithFont(shown, textRect, font, NSLineBreakByTruncatingTail, m_textAlignment);
}
