/*
 * Edits wrapped text at a selection and keeps the scrollable area as tall as that text. Keyboard
 * input reaches replace, which asks the delegate, rewrites the string, moves the insertion point,
 * measures again and then reports the change. Measuring goes through heightOfText, which serves
 * both the content size and scrolling to a range, and drawing wraps at the same width so that the
 * lines match. Ranges count UTF-16 units, so the stored string is converted whenever a position
 * matters.
 */
#include "uikit/UITextView.h"

#include "foundation/NSNotificationCenter.h"
#include "foundation/NSString.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UITouch.h"

#include <algorithm>

VX_REGISTER_CLASS(UITextView);

namespace {
// Text wraps inside this much padding on each side.
constexpr CGFloat kLinePadding = 5;
} // namespace

// Returns a reference, so the fallback has to outlive the call; the static is created on first use
// and shared by all text views without a font of their own.
const Ref<UIFont>& UITextView::font() const
{
    static const Ref<UIFont> s_default = UIFont::systemFontOfSize(12);
    return m_font ? m_font : s_default;
}

void UITextView::setText(const std::string& text)
{
    m_text = text;
    NSUInteger length = NSUInteger(NSString::toUTF16(m_text).size());
    // Puts the insertion point after the last unit. The field is written directly, not through
    // setSelectedRange, so the delegate isn't called.
    m_selectedRange = { length, 0 };
    updateContentSize();
    setNeedsDisplay();
}

void UITextView::setEditable(bool editable)
{
    m_editable = editable;
    // m_editable is already false here, so resignFirstResponder skips the delegate's question and
    // the session ends without a veto.
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void UITextView::setSelectedRange(NSRange range)
{
    NSUInteger length = NSUInteger(NSString::toUTF16(m_text).size());
    NSUInteger location = std::min(range.location, length);
    // The location is clamped first, which keeps the subtraction from wrapping. In a text of 5
    // units, {3, 10} becomes {3, 2} and {9, 1} becomes {5, 0}.
    NSRange clamped { location, std::min(range.length, length - location) };
    // Compares after clamping, so an out-of-range request that lands on the present selection
    // tells the delegate nothing.
    if (clamped == m_selectedRange)
        return;
    m_selectedRange = clamped;
    if (auto* d = textViewDelegate())
        d->textViewDidChangeSelection(protectedView());
}

// Measures by laying out the prefix alone. A count beyond the end means the whole text, which is
// why updateContentSize can pass SIZE_MAX.
CGFloat UITextView::heightOfText(size_t units) const
{
    std::u16string all = NSString::toUTF16(m_text);
    std::string prefix = NSString::fromUTF16(std::u16string_view(all).substr(0, std::min(units, all.size())));
    // With the default insets, a view 320 wide wraps at 310. The floor of 1 keeps the width
    // positive in a view narrower than its padding.
    CGFloat width = std::max<CGFloat>(
        1, bounds().size.width - m_textContainerInset.left - m_textContainerInset.right - 2 * kLinePadding);
    // An empty last line still takes a line's height.
    if (prefix.empty() || prefix.back() == '\n')
        prefix += " ";
    // The height limit of 1e6 is there to leave room for long text, so that the width alone drives
    // the wrapping.
    return NSString_Drawing::sizeWithFontConstrainedToSize(
        prefix, font(), CGSizeMake(width, 1e6f), NSLineBreakByWordWrapping)
        .height;
}

// Must run after any change to the text, font, insets or width. The content is as wide as the
// view, so only the height can call for scrolling.
void UITextView::updateContentSize()
{
    CGFloat height = heightOfText(SIZE_MAX) + m_textContainerInset.top + m_textContainerInset.bottom;
    setContentSize(CGSizeMake(bounds().size.width, height));
}

void UITextView::setBounds(CGRect newBounds)
{
    // Both comparisons need the old bounds, so they come before the base call replaces them. Only
    // a new width can change the wrapping; a new height needs just a redraw.
    bool resized = newBounds.size.width != bounds().size.width;
    bool reshaped = !CGSizeEqualToSize(newBounds.size, bounds().size);
    UIScrollView::setBounds(newBounds);
    if (resized)
        updateContentSize();
    // The text is drawn at the view's size: stretching the old drawing would move its lines.
    if (reshaped)
        setNeedsDisplay();
}

void UITextView::scrollRangeToVisible(NSRange range)
{
    CGFloat bottom = m_textContainerInset.top + heightOfText(size_t(range.location) + range.length);
    CGFloat lineHeight = font()->lineHeight();
    scrollRectToVisibleAnimated(CGRectMake(0, bottom - lineHeight, 1, lineHeight), false);
}

// Follows the same order as a text field: ask, take focus, mark as editing, then announce. The
// text and selection are left alone.
bool UITextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    auto self = protectedView();
    if (auto* d = textViewDelegate(); d && !d->textViewShouldBeginEditing(self))
        return false;
    UIKeyboard::setSwitchingInputs(true);
    bool became = UIScrollView::becomeFirstResponder();
    UIKeyboard::setSwitchingInputs(false);
    if (!became)
        return false;
    m_editing = true;
    UIKeyboard::inputDidBecomeFirstResponder(this);
    if (auto* d = textViewDelegate())
        d->textViewDidBeginEditing(self);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidBeginEditingNotification, self);
    return true;
}

bool UITextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    auto self = protectedView();
    // The delegate can refuse only while the view is editable and the resignation isn't forced.
    if (auto* d = textViewDelegate(); d && m_editable && !isResignationForced() && !d->textViewShouldEndEditing(self))
        return false;
    UIScrollView::resignFirstResponder();
    m_editing = false;
    UIKeyboard::inputDidResignFirstResponder(this);
    if (auto* d = textViewDelegate())
        d->textViewDidEndEditing(self);
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidEndEditingNotification, self);
    return true;
}

bool UITextView::replace(NSRange range, const std::string& replacement)
{
    auto self = protectedView();
    if (auto* d = textViewDelegate(); d && !d->textViewShouldChangeTextInRangeReplacementText(self, range, replacement))
        return false;
    // Read after the delegate's answer, since the callback may have set other text; the clamping
    // below then fits the range to what is there now.
    std::u16string units = NSString::toUTF16(m_text);
    size_t start = std::min<size_t>(range.location, units.size());
    size_t length = std::min<size_t>(range.length, units.size() - start);
    std::u16string inserted = NSString::toUTF16(replacement);
    units.replace(start, length, inserted);
    m_text = NSString::fromUTF16(units);
    // The insertion point follows the inserted text: replacing {1, 3} in "hello" with "ey" gives
    // "heyo" and a selection of {3, 0}.
    m_selectedRange = { NSUInteger(start + inserted.size()), 0 };
    updateContentSize();
    setNeedsDisplay();
    // The delegate hears of the change only once text, selection and content size agree, so it can
    // read them or scroll from its callback.
    if (auto* d = textViewDelegate()) {
        d->textViewDidChangeSelection(self);
        d->textViewDidChange(self);
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(UITextViewTextDidChangeNotification, self);
    return true;
}

void UITextView::insertText(const std::string& text)
{
    if (!m_editing)
        return;
    replace(m_selectedRange, text);
}

void UITextView::deleteBackward()
{
    if (!m_editing)
        return;
    // A selection is deleted as a whole; only a bare insertion point goes on to remove the
    // character before it.
    if (m_selectedRange.length > 0) {
        replace(m_selectedRange, "");
        return;
    }
    if (m_selectedRange.location == 0)
        return;
    std::u16string units = NSString::toUTF16(m_text);
    size_t end = std::min<size_t>(m_selectedRange.location, units.size());
    size_t length = 1;
    // Looks at the two units before the insertion point, not at the end of the text. With "a", an
    // emoji and "b", a caret at 3 gives the range {1, 2}.
    if (end >= 2 && units[end - 1] >= 0xDC00 && units[end - 1] <= 0xDFFF && units[end - 2] >= 0xD800
        && units[end - 2] <= 0xDBFF)
        length = 2;
    replace({ NSUInteger(end - length), NSUInteger(length) }, "");
}

void UITextView::touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    // A tap (not a drag) on an editable text view starts editing.
    bool tap = isTapInProgress();
    // The tap state is read before this call because the base class handles the end of the touch
    // here.
    UIScrollView::touchesEnded(touches, event);
    if (tap && m_editable)
        becomeFirstResponder();
}

void UITextView::drawRect(CGRect)
{
    if (m_text.empty())
        return;
    (m_textColor ? m_textColor : UIColor::blackColor())->set();
    CGRect b = bounds();
    // Uses the insets and padding that heightOfText uses; changing one without the other would
    // make drawn lines break differently from the measured ones.
    CGRect textRect = CGRectMake(m_textContainerInset.left + kLinePadding, m_textContainerInset.top,
        std::max<CGFloat>(0, b.size.width - m_textContainerInset.left - m_textContainerInset.right - 2 * kLinePadding),
        contentSize().height);
    NSString_Drawing::drawInRectWithFont(m_text, textRect, font(), NSLineBreakByWordWrapping, m_textAlignment);
}
