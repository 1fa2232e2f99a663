#include "uikit/UIImageView.h"

#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

namespace {

// A resizable image is drawn piece by piece, its caps at their own size; an image turned by its
// orientation or a template image is drawn once at its own size (turned, or in the tint colour);
// anything else is the layer's contents as it is. The last two are placed by the content mode.
bool drawnInPieces(const Ref<UIImage>& image)
{
    UIEdgeInsets caps = image ? image->capInsets() : UIEdgeInsets {};
    return image && (caps.left > 0 || caps.right > 0 || caps.top > 0 || caps.bottom > 0);
}

bool isTemplate(const Ref<UIImage>& image)
{
    return image && image->renderingMode() == UIImageRenderingModeAlwaysTemplate;
}

bool drawnWhole(const Ref<UIImage>& image)
{
    return image && !drawnInPieces(image) && (image->imageOrientation() != UIImageOrientationUp || isTemplate(image));
}

} // namespace

Ref<UIImageView> UIImageView::initWithFrame(CGRect frame)
{
    auto view = makeView<UIImageView>(frame);
    view->setUserInteractionEnabled(false);
    return view;
}

Ref<UIImageView> UIImageView::initWithImage(const Ref<UIImage>& image)
{
    CGSize size = image ? image->size() : CGSizeZero;
    auto view = initWithFrame(CGRectMake(0, 0, size.width, size.height));
    view->setImage(image);
    return view;
}

void UIImageView::setImage(const Ref<UIImage>& image)
{
    m_image = image;
    updateContents();
}

void UIImageView::setHighlightedImage(const Ref<UIImage>& image)
{
    m_highlightedImage = image;
    updateContents();
}

void UIImageView::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateContents();
}

Ref<UIImage> UIImageView::shownImage() const
{
    return m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
}

void UIImageView::updateContents()
{
    auto shown = shownImage();
    if (drawnInPieces(shown) || drawnWhole(shown)) {
        // Drawn at the view's size (or the image's), so it is drawn again when that changes.
        m_drawnSize = CGSizeZero;
        setNeedsDisplay();
        return;
    }
    layer()->setContents(shown ? shown->CGImage() : nullptr);
}

void UIImageView::setBounds(CGRect bounds)
{
    UIView::setBounds(bounds);
    if (drawnInPieces(shownImage()) && !CGSizeEqualToSize(bounds.size, m_drawnSize))
        setNeedsDisplay();
}

bool UIImageView::displayLayer(CALayer& layer)
{
    auto shown = shownImage();
    bool pieces = drawnInPieces(shown);
    if (!pieces && !drawnWhole(shown)) {
        // The contents are the image itself; there is nothing to draw.
        updateContents();
        return true;
    }
    CGSize size = pieces ? bounds().size : shown->size();
    m_drawnSize = bounds().size;
    auto context = size.width > 0 && size.height > 0 ? UIGraphicsCreateImageContext(size, false, layer.contentsScale())
                                                     : nullptr;
    if (!context) {
        layer.setContents(nullptr);
        return true;
    }
    CGRect rect = CGRectMake(0, 0, size.width, size.height);
    UIGraphicsPushContext(context);
    shown->drawInRect(rect);
    if (isTemplate(shown)) {
        // A template keeps only its shape: the tint colour fills where it is opaque.
        tintColor()->setFill();
        UIRectFillUsingBlendMode(rect, kCGBlendModeSourceIn);
    }
    UIGraphicsPopContext();
    layer.setContents(CGBitmapContextCreateImage(context));
    return true;
}

CGSize UIImageView::sizeThatFits(CGSize) const
{
    return m_image ? m_image->size() : CGSizeZero;
}

VX_REGISTER_CLASS(UIImageView);
