/*
 * Arranges an icon, a title and a text around the centre of a page, with a dark panel behind the
 * words, and renders a picture of the control the page is about. The owner fills the public
 * fields, and the next layout pass turns them into frames. The words are measured first; then each
 * frame is derived from the one before it, from icon to title to text to panel. The snapshot is
 * independent of that layout and depends only on the relevant view.
 */
#include "app/view-controllers/intro/KESTIntroPageView.h"

#include "foundation/NSBundle.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "uikit/UIDevice.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UISearchBar.h"

#include <cmath>

VX_REGISTER_CLASS(KESTIntroPageView);

namespace {

// The room the backing leaves around the words, and the rounding of its corners.
constexpr CGSize kTextBackingPadding { 14, 8 };
constexpr CGFloat kTextBackingCornerRadius = 10;

// The height of 100000 is in effect no limit, so only the width makes the text wrap. Measuring
// with the label's own font keeps the result in step with what is drawn. The size may be
// fractional; the layout rounds it up.
CGSize measured(const Ref<UILabel>& label, CGFloat width)
{
    return NSString_Drawing::boundingRectWithSize(label->text(), CGSizeMake(width, 100000),
        NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine,
        Value::dictionary({ { NSFontAttributeName, Value(label->font()) } }))
        .size;
}

} // namespace

Ref<KESTIntroPageView> KESTIntroPageView::initWithFrame(CGRect frame)
{
    auto page = makeView<KESTIntroPageView>(frame);
    page->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    page->titleLabel = UILabel::initWithFrame(CGRectZero);
    page->titleLabel->setTextAlignment(NSTextAlignmentCenter);
    page->titleLabel->setFont(UIFont::boldSystemFontOfSize(20));
    page->titleLabel->setTextColor(UIColor::whiteColor());
    // Zero means no limit on lines, which the wrapped measurement in layoutSubviews relies on.
    page->titleLabel->setNumberOfLines(0);
    page->contentLabel = UILabel::initWithFrame(CGRectZero);
    page->contentLabel->setTextAlignment(NSTextAlignmentCenter);
    page->contentLabel->setFont(UIFont::systemFontOfSize(18));
    page->contentLabel->setTextColor(UIColor::whiteColor());
    page->contentLabel->setNumberOfLines(0);
    page->iconImageView = UIImageView::initWithFrame(CGRectZero);
    // Nearly opaque over the tour's own dimming: what lies on the map under the words shows
    // through by a few steps of grey at most.
    page->m_textBacking = UIView::initWithFrame(CGRectZero);
    page->m_textBacking->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.85f));
    page->m_textBacking->layer()->setCornerRadius(kTextBackingCornerRadius);
    // The panel is decoration and must not take touches.
    page->m_textBacking->setUserInteractionEnabled(false);
    // Subviews are drawn in the order they are added, so the panel has to come first to lie under
    // the words.
    page->addSubview(page->m_textBacking);
    page->addSubview(page->iconImageView);
    page->addSubview(page->titleLabel);
    page->addSubview(page->contentLabel);
    return page;
}

void KESTIntroPageView::layoutSubviews()
{
    UIView::layoutSubviews();
    // The icon is a plain field with no setter, so a change to it reaches the image view only
    // here, on the next layout pass.
    iconImageView->setImage(icon);
    CGFloat W = bounds().size.width;
    CGFloat H = bounds().size.height;
    CGSize iconSize = icon ? icon->size() : CGSizeMake(0, 0);
    // The device's orientation chooses the arrangement, not the shape of the page. Every value
    // other than the two landscape ones, such as face up or unknown, gives the stacked layout.
    auto orientation = UIDevice::currentDevice()->orientation();
    bool landscape
        = orientation == UIDeviceOrientationLandscapeLeft || orientation == UIDeviceOrientationLandscapeRight;
    // Room for the words: in landscape what the icon leaves of a 289 point block, so a 72 point
    // icon leaves 217; in portrait the page less 30 points on each side, so 320 gives 260.
    CGFloat L = landscape ? 289 - iconSize.width : W - 60;
    CGSize title = measured(titleLabel, L);
    CGSize text = measured(contentLabel, L);
    // Rounding up keeps a measured height of 20.3 from cutting off the last line, and puts the
    // frames on whole points.
    auto c = [](CGFloat v) { return CGFloat(std::ceil(v)); };
    if (landscape) {
        // The taller of the words and the icon is centred. With a text of 60, a title of 24 and an
        // icon of 72 the block is 89 high; on a page 320 high its top is at 115.5, rounded to 116.
        CGFloat block = std::max(text.height + title.height + 5, iconSize.height);
        iconImageView->setFrame(
            CGRectMake(c(W / 2 - 144.5f), c(H / 2 - block / 2), c(iconSize.width), c(iconSize.height)));
        CGRect iconFrame = iconImageView->frame();
        titleLabel->setFrame(
            CGRectMake(c(iconFrame.origin.x + 85), c(iconFrame.origin.y), c(title.width), c(title.height)));
        CGRect titleFrame = titleLabel->frame();
        contentLabel->setFrame(CGRectMake(c(iconFrame.origin.x + 85),
            c(titleFrame.origin.y + titleFrame.size.height + 5), c(text.width), c(text.height)));
        // Alignment is set in both branches because the same page can switch arrangement when the
        // device turns.
        titleLabel->setTextAlignment(NSTextAlignmentLeft);
        contentLabel->setTextAlignment(NSTextAlignmentLeft);
    } else {
        // The whole stack is centred, both 5 point gaps included. Icon 72, title 24 and text 60
        // make 166, so on a page 480 high the icon starts at 157, the title at 234 and the text at
        // 263, ending at 323.
        iconImageView->setFrame(CGRectMake(c(W / 2 - iconSize.width / 2),
            c(H / 2 - (text.height + iconSize.height + 5 + title.height + 5) / 2), c(iconSize.width),
            c(iconSize.height)));
        CGRect iconFrame = iconImageView->frame();
        titleLabel->setFrame(CGRectMake(c(W / 2 - title.width / 2), c(iconFrame.origin.y + iconFrame.size.height + 5),
            c(title.width), c(title.height)));
        CGRect titleFrame = titleLabel->frame();
        contentLabel->setFrame(CGRectMake(c(W / 2 - text.width / 2),
            c(titleFrame.origin.y + titleFrame.size.height + 5), c(text.width), c(text.height)));
        titleLabel->setTextAlignment(NSTextAlignmentCenter);
        contentLabel->setTextAlignment(NSTextAlignmentCenter);
    }
    CGRect words = CGRectUnion(titleLabel->frame(), contentLabel->frame());
    // The negative inset enlarges the rectangle: words of 200 by 89 get a panel of 228 by 105.
    // Without the empty case a page with no words would show a bare panel of 28 by 16.
    m_textBacking->setFrame(CGRectIsEmpty(words)
            ? CGRectZero
            : CGRectInset(words, -kTextBackingPadding.width, -kTextBackingPadding.height));
}

// Gives nullptr when the page has no relevant view or the view has no area.
Ref<UIImage> KESTIntroPageView::relevantViewSnapshot()
{
    if (!relevantView)
        return nullptr;
    Ref<UIView> source = relevantView;
    bool afterUpdates = false;
    if (std::dynamic_pointer_cast<UISearchBar>(relevantView)) {
        if (!m_tmpSearchBar) {
            m_tmpSearchBar = UISearchBar::initWithFrame(CGRectZero);
            m_tmpSearchBar->setPlaceholder(NSBundle::mainBundle()->localizedStringForKey("Search", "", ""));
            m_tmpSearchBar->setSearchBarStyle(UISearchBarStyle(1));
            m_tmpSearchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
            m_tmpSearchBar->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0));
            m_tmpSearchBar->setBackgroundImage(UIImage::imageNamed("transparent"));
        }
        m_tmpSearchBar->setFrame(relevantView->frame());
        source = m_tmpSearchBar;
        afterUpdates = true;
    }
    CGSize size = source->bounds().size;
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    // The context is not opaque, so clear parts of the control stay clear, and it uses the
    // screen's scale to keep the picture sharp.
    UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
    source->drawViewHierarchyInRectAfterScreenUpdates(source->bounds(), afterUpdates);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    // The image must be taken before the context ends, and each begin needs its end; the early
    // returns above leave before one is opened.
    UIGraphicsEndImageContext();
    return image;
}
