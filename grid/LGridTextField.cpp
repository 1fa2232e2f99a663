/*
 * A text field that announces each look or text it is given but passes on to UITextField only what
 * differs. The setters share one pattern: announce, compare, perhaps set, announce. valueForKey
 * serves observers that then read the new value.
 */
#include "grid/LGridTextField.h"

#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "grid/LGridTextLookKeys.h"

namespace {

// Whether a look the field is handed is the one it has (the same object, or an equal one): the
// field keeps it and is not drawn again.
bool sameValue(const Ref<NSObject>& had, const Ref<NSObject>& given)
{
    return had == given || (had && given && had->isEqual(given.get()));
}

} // namespace

void LGridTextField::setFrame(CGRect frame)
{
    // The position goes through the centre and the size through the bounds: frame (10, 20, 100,
    // 40) gives centre (60, 40) and bounds 100 x 40.
    setCenter(CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
    CGRect b = bounds();
    if (b.size.width != frame.size.width || b.size.height != frame.size.height)
        setBounds(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

void LGridTextField::setTextColor(const Ref<UIColor>& color)
{
    // The notifications stay outside the comparison, so setting the same colour again still
    // reaches an observer. LGridTextInputCell relies on such a notice to mark the colour as the
    // input's own.
    willChangeValueForKey("textColor");
    if (!sameValue(textColor(), color))
        UITextField::setTextColor(color);
    didChangeValueForKey("textColor");
}

void LGridTextField::setFont(const Ref<UIFont>& font)
{
    willChangeValueForKey("font");
    if (!sameValue(this->font(), font))
        UITextField::setFont(font);
    didChangeValueForKey("font");
}

void LGridTextField::setTextAlignment(NSTextAlignment alignment)
{
    willChangeValueForKey("textAlignment");
    if (alignment != textAlignment())
        UITextField::setTextAlignment(alignment);
    didChangeValueForKey("textAlignment");
}

void LGridTextField::setContentVerticalAlignment(UIControlContentVerticalAlignment alignment)
{
    willChangeValueForKey("contentVerticalAlignment");
    if (alignment != contentVerticalAlignment())
        UITextField::setContentVerticalAlignment(alignment);
    didChangeValueForKey("contentVerticalAlignment");
}

void LGridTextField::setText(const std::string& text)
{
    willChangeValueForKey("text");
    if (text != this->text())
        UITextField::setText(text);
    didChangeValueForKey("text");
}

Value LGridTextField::valueForKey(const std::string& key)
{
    // The shared look keys are tried first, then the two handled here; other keys go to
    // UITextField.
    if (auto look = textLookValueForKey(*this, key))
        return *look;
    if (key == "contentVerticalAlignment")
        return Value(static_cast<int32_t>(contentVerticalAlignment()));
    if (key == "text")
        return Value(text());
    return UITextField::valueForKey(key);
}
