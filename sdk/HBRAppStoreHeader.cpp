/*
 * Draws and lays out a header view with an icon, two lines of text and a bottom edge that depends
 * on the style. The setters store their value and mark the view dirty; drawRect then paints the
 * edge and the icon, while layoutSubviews hands the stored texts to two labels. The icon is
 * prepared once, when it is set, so drawing only has to place it.
 */
#include "sdk/HBRAppStoreHeader.h"

#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "sdk/HBRHarborHelper.h"
#include "uikit/UILabel.h"

VX_REGISTER_CLASS(HBRAppStoreHeader);

Ref<HBRAppStoreHeader> HBRAppStoreHeader::initWithFrame(CGRect frame)
{
    auto header = makeView<HBRAppStoreHeader>(frame);
    header->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    header->setBackgroundColor(HBRGrey(245));
    header->m_style = 0;
    return header;
}

void HBRAppStoreHeader::setHeaderText(const std::string& text)
{
    if (text == m_headerText)
        return;
    m_headerText = text;
    setNeedsLayout();
    setNeedsDisplay();
}

void HBRAppStoreHeader::setSubHeaderText(const std::string& text)
{
    if (text == m_subHeaderText)
        return;
    m_subHeaderText = text;
    setNeedsLayout();
    setNeedsDisplay();
}

void HBRAppStoreHeader::setIconImage(const Ref<UIImage>& image)
{
    // Compared with the image the caller passed, because m_iconImage holds the scaled and rounded
    // result and would not match it.
    if (image == m_sourceIcon)
        return;
    m_sourceIcon = image;
    auto scaled = HBRImageScaledToFit(image, CGSizeMake(72, 72), true);
    // The corner radius follows the style in force at this moment, so the style has to be set
    // before the icon.
    m_iconImage = HBRImageWithRoundedCorners(scaled, m_style == 1 ? 16 : 12, 0);
    setNeedsDisplay();
}

void HBRAppStoreHeader::setStyle(uint32_t style)
{
    m_style = style;
    setNeedsLayout();
    setNeedsDisplay();
}

void HBRAppStoreHeader::drawRect(CGRect rect)
{
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGRect b = bounds();
    if (m_style == 1) {
        CGContextSetStrokeColorWithColor(context, HBRGrey(186)->CGColor());
        CGContextSetLineWidth(context, 1);
        // A 1-point stroke is centred on its path, so the half-point offset makes it fill exactly
        // the last point row.
        CGContextMoveToPoint(context, b.origin.x, b.size.height - 0.5f);
        CGContextAddLineToPoint(context, b.origin.x + b.size.width, b.size.height - 0.5f);
        CGContextStrokePath(context);
    } else {
        // A shade along the bottom edge.
        for (int i = 0; i < 3; ++i) {
            // Multiplying before the integer division keeps the middle step: the rows get 186, 210
            // and 235 from top to bottom.
            int level = 186 + (235 - 186) * i / 2;
            CGContextSetFillColorWithColor(context, HBRGrey(level)->CGColor());
            CGContextFillRect(context, CGRectMake(0, b.size.height - 3 + i, b.size.width, 1));
        }
    }
    (void)rect;
    if (m_iconImage)
        m_iconImage->drawAtPoint(CGPointMake(14, 12));
}

void HBRAppStoreHeader::layoutSubviews()
{
    UIView::layoutSubviews();
    if (m_style == 1)
        setBackgroundColor(UIColor::whiteColor());
    CGFloat width = bounds().size.width + 48;
    // Both labels are created together on the first layout, so this one test covers the pair, and
    // their accessors return null until then.
    if (!m_headerLabelView) {
        m_headerLabelView = UILabel::initWithFrame(CGRectZero);
        m_headerLabelView->setFont(UIFont::boldSystemFontOfSize(15));
        m_headerLabelView->setTextColor(HBRGrey(61));
        m_headerLabelView->setBackgroundColor(UIColor::clearColor());
        addSubview(m_headerLabelView);
        m_middleLabelView = UILabel::initWithFrame(CGRectZero);
        m_middleLabelView->setFont(UIFont::systemFontOfSize(10));
        m_middleLabelView->setTextColor(HBRGrey(100));
        m_middleLabelView->setBackgroundColor(UIColor::clearColor());
        addSubview(m_middleLabelView);
    }
    // The icon ends at most at x = 14 + 72 = 86, which leaves a 10-point gap before the text.
    m_headerLabelView->setFrame(CGRectMake(96, 12, width, 20));
    m_headerLabelView->setText(m_headerText);
    m_middleLabelView->setFrame(CGRectMake(96, 29, width, 20));
    m_middleLabelView->setText(m_subHeaderText);
}
