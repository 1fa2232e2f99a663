/*
 * Keeps a button's titles, colours and images by control state and shows the current ones through
 * a background view, a picture and a label. Setters store their value and call updateContent,
 * which refills these subviews and asks for layout; layoutSubviews then sets picture and label
 * side by side. initButton must have made the subviews before the button is measured or laid out.
 */
#include "uikit/UIButton.h"

#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIImage.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UISystemGlyphs.h"

#include <algorithm>
#include <cmath>

Ref<UIButton> UIButton::initWithFrame(CGRect frame)
{
    return makeButton<UIButton>(UIButtonTypeCustom, frame);
}

Ref<UIButton> UIButton::buttonWithType(UIButtonType type)
{
    return makeButton<UIButton>(type);
}

void UIButton::initButton(UIButtonType type)
{
    m_type = type;
    m_backgroundView = UIImageView::initWithFrame(CGRectZero);
    m_imageView = UIImageView::initWithFrame(CGRectZero);
    m_titleLabel = UILabel::initWithFrame(CGRectZero);
    m_titleLabel->setFont(UIFont::systemFontOfSize(15));
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    // The order of adding is the stacking order: the background lies under the picture and the
    // title.
    addSubview(m_backgroundView);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    m_titleColors[UIControlStateNormal] = UIColor::whiteColor();
    if (type != UIButtonTypeCustom) {
        // System buttons draw their titles in the tint colour (see titleColorForState).
        m_titleColors.erase(UIControlStateNormal);
        m_titleColors[UIControlStateDisabled] = UIColor::colorWithWhiteAlpha(0.5f, 0.5f);
        // The types other than custom and system start as a 22-point square, whatever frame they
        // had.
        if (type != UIButtonTypeSystem)
            setFrame(CGRectMake(0, 0, 22, 22));
        // The detail, info and add buttons show the system's mark in the tint colour until
        // given an image of their own.
        if (type == UIButtonTypeDetailDisclosure || type == UIButtonTypeInfoLight || type == UIButtonTypeInfoDark)
            m_images[UIControlStateNormal] = UISystemGlyphs::image(UISystemGlyphs::Glyph::DetailButton);
        else if (type == UIButtonTypeContactAdd)
            m_images[UIControlStateNormal] = UISystemGlyphs::image(UISystemGlyphs::Glyph::Add);
    }
    updateContent();
}

void UIButton::setTitleForState(const std::string& title, UIControlState state)
{
    // An empty title is stored as an entry, whereas a null image removes the entry for its state.
    m_titles[state] = title;
    updateContent();
}

std::string UIButton::titleForState(UIControlState state) const
{
    return lookup(m_titles, state);
}

void UIButton::setTitleColorForState(const Ref<UIColor>& color, UIControlState state)
{
    m_titleColors[state] = color;
    updateContent();
}

Ref<UIColor> UIButton::titleColorForState(UIControlState state) const
{
    // A stored colour wins over the tint. This is how a disabled system button gets the grey that
    // initButton stored for it.
    if (auto color = lookup(m_titleColors, state))
        return color;
    if (m_type == UIButtonTypeCustom)
        return nullptr;
    // A system button without a colour of its own takes the tint it has where it is shown,
    // dimmed while pressed.
    const auto& tint = tintColor();
    // The state is a bit mask, so a highlighted state combined with others is dimmed too.
    return state & UIControlStateHighlighted ? tint->colorWithAlphaComponent(0.2f) : tint;
}

void UIButton::setImageForState(const Ref<UIImage>& image, UIControlState state)
{
    if (image)
        m_images[state] = image;
    else
        m_images.erase(state);
    updateContent();
}

Ref<UIImage> UIButton::imageForState(UIControlState state) const
{
    return lookup(m_images, state);
}

void UIButton::setBackgroundImageForState(const Ref<UIImage>& image, UIControlState state)
{
    if (image)
        m_backgroundImages[state] = image;
    else
        m_backgroundImages.erase(state);
    updateContent();
}

Ref<UIImage> UIButton::backgroundImageForState(UIControlState state) const
{
    return lookup(m_backgroundImages, state);
}

void UIButton::setEnabled(bool enabled)
{
    // The base goes first because updateContent looks up content by the state it has just changed.
    // The selected and highlighted setters follow the same order.
    UIControl::setEnabled(enabled);
    updateContent();
}

void UIButton::setSelected(bool selected)
{
    UIControl::setSelected(selected);
    updateContent();
}

void UIButton::setHighlighted(bool highlighted)
{
    UIControl::setHighlighted(highlighted);
    updateContent();
}

void UIButton::updateContent()
{
    // Until initButton has made the subviews there is nothing to fill; its closing call shows what
    // was stored before.
    if (!m_titleLabel)
        return;
    m_titleLabel->setText(currentTitle());
    // A custom button without a stored colour gives null here, and the label keeps the colour it
    // had.
    if (auto color = currentTitleColor())
        m_titleLabel->setTextColor(color);
    m_imageView->setImage(currentImage());
    if (m_type != UIButtonTypeCustom) {
        // A disabled system button greys its picture as it greys its title (a template image
        // is drawn in its image view's tint); enabled, the picture takes the button's tint.
        m_imageView->setTintColor(isEnabled() ? nullptr : titleColorForState(UIControlStateDisabled));
        m_imageView->setNeedsDisplay();
    }
    m_backgroundView->setImage(currentBackgroundImage());
    setNeedsLayout();
}

void UIButton::layoutSubviews()
{
    UIControl::layoutSubviews();
    // The tint may come from a superview the button was not in when its title was set.
    if (auto color = currentTitleColor())
        m_titleLabel->setTextColor(color);
    CGRect content = UIEdgeInsetsInsetRect(bounds(), m_contentEdgeInsets);
    // The background fills the whole bounds; the content insets move the picture and title alone.
    m_backgroundView->setFrame(bounds());
    CGSize imageSize = m_imageView->image() ? m_imageView->image()->size() : CGSizeZero;
    CGSize titleSize = m_titleLabel->text().empty() ? CGSizeZero : m_titleLabel->sizeThatFits(content.size);
    // The title gives way to the picture: in 100 points with a 30-point picture, a 90-point title
    // is cut to 70. A picture wider than the content leaves the title 0, not a negative width.
    titleSize.width = std::min(titleSize.width, std::max<CGFloat>(0, content.size.width - imageSize.width));
    CGFloat total = imageSize.width + titleSize.width;
    CGFloat x = content.origin.x;
    switch (contentHorizontalAlignment()) {
    case UIControlContentHorizontalAlignmentLeft:
        break;
    case UIControlContentHorizontalAlignmentRight:
        x += content.size.width - total;
        break;
    default:
        // The offset is rounded to a whole point: 100 points of room and 61 of content give 19.5,
        // so 20. Alignments other than left and right are centred as well.
        x += std::round((content.size.width - total) / 2);
        break;
    }
    auto centreY = [&](CGFloat h) { return content.origin.y + std::round((content.size.height - h) / 2); };
    // Each part's own insets are applied after both places are worked out, so insetting the
    // picture does not shift the title.
    m_imageView->setFrame(UIEdgeInsetsInsetRect(
        CGRectMake(x, centreY(imageSize.height), imageSize.width, imageSize.height), m_imageEdgeInsets));
    m_titleLabel->setFrame(UIEdgeInsetsInsetRect(
        CGRectMake(x + imageSize.width, centreY(titleSize.height), titleSize.width, titleSize.height),
        m_titleEdgeInsets));
}

// The proposed size is ignored, and so are the picture's and title's own insets. A 20x20 picture
// beside a 50x18 title gives 70x20; content insets of 4 on each side make it 78x28, and a system
// button is then raised to a height of 30.
CGSize UIButton::sizeThatFits(CGSize) const
{
    CGSize imageSize = m_imageView->image() ? m_imageView->image()->size() : CGSizeZero;
    CGSize titleSize = m_titleLabel->text().empty() ? CGSizeZero : m_titleLabel->sizeThatFits(CGSizeZero);
    CGSize size = { imageSize.width + titleSize.width, std::max(imageSize.height, titleSize.height) };
    // The background image sets a minimum before the content insets are added, so the insets
    // enlarge that minimum too.
    if (auto background = currentBackgroundImage()) {
        size.width = std::max(size.width, background->size().width);
        size.height = std::max(size.height, background->size().height);
    }
    size.width += m_contentEdgeInsets.left + m_contentEdgeInsets.right;
    size.height += m_contentEdgeInsets.top + m_contentEdgeInsets.bottom;
    if (m_type == UIButtonTypeSystem)
        size.height = std::max<CGFloat>(size.height, 30);
    return size;
}

VX_REGISTER_CLASS(UIButton);
