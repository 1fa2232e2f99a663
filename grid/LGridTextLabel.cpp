/*
 * A multi-line label that shrinks its height to its text, both when framed and when its text
 * changes. Colour, font and alignment setters notify key-value observers, and valueForKey answers
 * for the look.
 */
#include "grid/LGridTextLabel.h"

#include "grid/LGridTextLookKeys.h"

Ref<LGridTextLabel> LGridTextLabel::initWithFrame(CGRect frame)
{
    auto label = makeView<LGridTextLabel>(frame);
    // Zero means no limit on the number of lines.
    label->setNumberOfLines(0);
    return label;
}

CGRect LGridTextLabel::constrainedHeightOfFrame(CGRect rect) const
{
    if (text().empty()) {
        rect.size.height = 0;
        return rect;
    }
    CGRect needed = textRectForBoundsLimitedToNumberOfLines(CGRectMake(0, 0, rect.size.width, rect.size.height), 0);
    rect.size.height = needed.size.height;
    return rect;
}

void LGridTextLabel::setFrame(CGRect frame)
{
    // The centre comes from the full frame, before the height shrinks, so the text sits in the
    // middle: 40 points of text in a frame from y 0 to 100 cover 30 to 70.
    setCenter(CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
    CGRect constrained = constrainedHeightOfFrame(frame);
    CGRect b = bounds();
    if (b.size.width != constrained.size.width || b.size.height != constrained.size.height)
        setBounds(CGRectMake(0, 0, constrained.size.width, constrained.size.height));
}

void LGridTextLabel::setText(const std::string& text)
{
    UILabel::setText(text);
    // Runs after the base has the new text, because the measuring reads text(). The height is cut
    // before setFrame takes the centre, so here the top edge stays put.
    setFrame(constrainedHeightOfFrame(frame()));
}

void LGridTextLabel::setTextColor(const Ref<UIColor>& color)
{
    willChangeValueForKey("textColor");
    UILabel::setTextColor(color);
    didChangeValueForKey("textColor");
}

void LGridTextLabel::setFont(const Ref<UIFont>& font)
{
    willChangeValueForKey("font");
    UILabel::setFont(font);
    didChangeValueForKey("font");
}

void LGridTextLabel::setTextAlignment(NSTextAlignment alignment)
{
    willChangeValueForKey("textAlignment");
    UILabel::setTextAlignment(alignment);
    didChangeValueForKey("textAlignment");
}

Value LGridTextLabel::valueForKey(const std::string& key)
{
    if (auto look = textLookValueForKey(*this, key))
        return *look;
    return UILabel::valueForKey(key);
}

void LGridTextLabel::drawTextInRect(CGRect rect)
{
    // Keeps 8 points free on each side: a rect 200 wide from x 0 draws its text between 8 and 192.
    UILabel::drawTextInRect(CGRectMake(rect.origin.x + 8, rect.origin.y, rect.size.width - 16, rect.size.height));
}
