/*
 * Loads bitmaps from data, files or bundle names and draws them into a context whose user space
 * has its origin at the top left. The loading factories end in imageWithCGImage, which turns a
 * missing bitmap into null, while derived images start from copyWith and change fields on the
 * copy. The drawAt and drawIn methods lead to drawInContext, which either splits an upright
 * resizable image into nine drawPiece calls or maps the whole bitmap through its orientation.
 * Named lookups share one process-wide cache guarded by its mutex.
 */
#include "graphics/UIImage.h"

#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "graphics/UIGraphics.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>

UIImage::UIImage(Passkey key)
    : NSObject(key)
{
}

// The null check lets callers pass a failed decode straight in. A zero, negative or not-a-number
// scale becomes 1, so size() can divide by it.
Ref<UIImage> UIImage::imageWithCGImage(const CGImageRef& image, CGFloat scale, UIImageOrientation orientation)
{
    if (!image)
        return nullptr;
    auto result = make<UIImage>();
    result->m_image = image;
    result->m_scale = scale > 0 ? scale : 1;
    result->m_orientation = orientation;
    return result;
}

Ref<UIImage> UIImage::imageWithData(const Value& data, CGFloat scale)
{
    if (!data.isData())
        return nullptr;
    return imageWithCGImage(CGImageCreateWithEncodedData(data.bytes()), scale, UIImageOrientationUp);
}

namespace {

// Null means the file could not be opened; an empty file gives an empty vector, which the decoder
// then has to refuse.
std::optional<std::vector<uint8_t>> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool isFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The lock guards both other fields. An empty directory stands for the main bundle's resources,
// and the map is keyed by the name as requested, not by the path found.
struct NamedCache {
    std::mutex lock;
    std::string directory;
    std::map<std::string, Ref<UIImage>> images;
};

NamedCache& namedCache()
{
    static NamedCache s_cache;
    return s_cache;
}

std::string defaultDirectory()
{
    return NSBundle::mainBundle()->resourcePath();
}

} // namespace

Ref<UIImage> UIImage::imageWithContentsOfFile(const std::string& path)
{
    auto bytes = readFile(path);
    if (!bytes)
        return nullptr;
    auto slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = file.find_last_of('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    CGFloat scale = stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0 ? 2 : 1;
    return imageWithCGImage(CGImageCreateWithEncodedData(*bytes), scale, UIImageOrientationUp);
}

void UIImage::setNamedImageDirectory(std::string directory)
{
    auto& cache = namedCache();
    std::lock_guard lock(cache.lock);
    cache.directory = std::move(directory);
    // Cached names were resolved against the previous directory, so they are dropped under the
    // same lock that changes it.
    cache.images.clear();
}

void UIImage::clearNamedImageCache()
{
    auto& cache = namedCache();
    std::lock_guard lock(cache.lock);
    cache.images.clear();
}

Ref<UIImage> UIImage::imageNamed(const std::string& name)
{
    if (name.empty())
        return nullptr;
    auto& cache = namedCache();
    // The directory is copied out so that the lock is not held while files are probed and decoded.
    // Two threads may therefore load the same name at once, and the later store replaces the
    // earlier one.
    std::string directory;
    {
        std::lock_guard lock(cache.lock);
        auto it = cache.images.find(name);
        if (it != cache.images.end())
            return it->second;
        directory = cache.directory.empty() ? defaultDirectory() : cache.directory;
    }
    // A dot counts only with text after it and no slash behind it: "icon.png" splits into "icon"
    // and "png", while "icon." and "v1.2/icon" are kept whole and try the four default extensions.
    auto dot = name.find_last_of('.');
    bool hasExtension = dot != std::string::npos && dot + 1 < name.size() && name.find('/', dot) == std::string::npos;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    std::vector<std::string> extensions = hasExtension ? std::vector<std::string> { name.substr(dot + 1) }
                                                       : std::vector<std::string> { "png", "jpg", "jpeg", "gif" };
    std::vector<std::string> candidates;
    for (const auto& ext : extensions) {
        if (UIGraphicsScreenScale() >= 2)
            candidates.push_back(stem + "@2x." + ext);
        candidates.push_back(stem + "." + ext);
        if (UIGraphicsScreenScale() < 2)
            candidates.push_back(stem + "@2x." + ext);
    }
    for (const auto& candidate : candidates) {
        for (const std::string& sub : { std::string(), std::string("images/") }) {
            std::string path = directory + "/" + sub + candidate;
            if (!isFile(path))
                continue;
            // A file that exists but does not decode is passed over for the next candidate. If all
            // fail, nothing is cached, so a later call searches the disk again.
            auto image = imageWithContentsOfFile(path);
            if (!image)
                continue;
            std::lock_guard lock(cache.lock);
            cache.images[name] = image;
            return image;
        }
    }
    return nullptr;
}

Ref<UIImage> UIImage::animatedImageWithImages(const std::vector<Ref<UIImage>>& images, double duration)
{
    if (images.empty() || !images.front())
        return nullptr;
    // The first frame supplies the bitmap, scale and orientation, so size() and the drawing
    // methods work on that frame.
    auto result = images.front()->copyWith();
    result->m_images = images;
    result->m_duration = duration;
    return result;
}

// Derived images are built on this copy so that the receiver stays unchanged. A field added to the
// class must be copied here too, or the derived images lose it.
Ref<UIImage> UIImage::copyWith() const
{
    auto result = make<UIImage>();
    result->m_image = m_image;
    result->m_scale = m_scale;
    result->m_orientation = m_orientation;
    result->m_capInsets = m_capInsets;
    result->m_resizable = m_resizable;
    result->m_resizingMode = m_resizingMode;
    result->m_renderingMode = m_renderingMode;
    result->m_images = m_images;
    result->m_duration = m_duration;
    return result;
}

CGSize UIImage::size() const
{
    CGSize s { static_cast<CGFloat>(CGImageGetWidth(m_image)) / m_scale,
        static_cast<CGFloat>(CGImageGetHeight(m_image)) / m_scale };
    // A 100 x 60 pixel bitmap at scale 2 is 50 x 30 points upright and 30 x 50 when turned left or
    // right.
    switch (m_orientation) {
    case UIImageOrientationLeft:
    case UIImageOrientationRight:
    case UIImageOrientationLeftMirrored:
    case UIImageOrientationRightMirrored:
        return { s.height, s.width };
    default:
        return s;
    }
}

Ref<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets) const
{
    return resizableImageWithCapInsetsResizingMode(insets, UIImageResizingModeTile);
}

Ref<UIImage> UIImage::resizableImageWithCapInsetsResizingMode(UIEdgeInsets insets, UIImageResizingMode mode) const
{
    auto result = copyWith();
    result->m_capInsets = insets;
    // A flag of its own is needed because zero insets are valid: they make the whole image the
    // repeating or stretching part.
    result->m_resizable = true;
    result->m_resizingMode = mode;
    return result;
}

Ref<UIImage> UIImage::stretchableImageWithLeftCapWidthTopCapHeight(int32_t leftCapWidth, int32_t topCapHeight) const
{
    // The old form: the stretched part is the one point after each cap.
    CGSize s = size();
    CGFloat left = static_cast<CGFloat>(leftCapWidth), top = static_cast<CGFloat>(topCapHeight);
    // For a width of 21 and a left cap of 10, the right cap is 21 - 10 - 1 = 10, leaving one point
    // to stretch. A cap of 0 sets the opposite one to 0 as well, so the full length stretches, and
    // a cap wider than the image clamps it to 0.
    CGFloat right = left > 0 ? std::max<CGFloat>(0, s.width - left - 1) : 0;
    CGFloat bottom = top > 0 ? std::max<CGFloat>(0, s.height - top - 1) : 0;
    auto result = resizableImageWithCapInsetsResizingMode(
        UIEdgeInsetsMake(top, left, bottom, right), UIImageResizingModeStretch);
    return result;
}

Ref<UIImage> UIImage::imageWithRenderingMode(UIImageRenderingMode mode) const
{
    auto result = copyWith();
    result->m_renderingMode = mode;
    return result;
}

// Takes the source in image points and the destination in user space points. Empty pieces are
// normal here: zero insets give empty outer rows and columns, and a small destination can squeeze
// the middle to nothing.
void UIImage::drawPiece(const CGContextRef& c, CGRect source, CGRect destination, bool tile) const
{
    if (source.size.width <= 0 || source.size.height <= 0 || destination.size.width <= 0
        || destination.size.height <= 0)
        return;
    CGRect pixels = CGRectMake(source.origin.x * m_scale, source.origin.y * m_scale, source.size.width * m_scale,
        source.size.height * m_scale);
    auto piece = CGImageCreateWithImageInRect(m_image, pixels);
    if (!piece)
        return;
    CGContextSaveGState(c);
    CGContextClipToRect(c, destination);
    // The context's user space is top-left; images draw upright in bottom-left space, so flip
    // locally around the destination.
    CGContextTranslateCTM(c, destination.origin.x, destination.origin.y + destination.size.height);
    CGContextScaleCTM(c, 1, -1);
    // A tile keeps the source's size and the first one sits at the destination's top left. With a
    // destination 25 high and a source 10 high it starts at 25 - 10 = 15 in the flipped space,
    // which is the top 10 points.
    if (tile)
        CGContextDrawTiledImage(c,
            CGRectMake(0, destination.size.height - source.size.height, source.size.width, source.size.height), piece);
    else
        CGContextDrawImage(c, CGRectMake(0, 0, destination.size.width, destination.size.height), piece);
    CGContextRestoreGState(c);
}

void UIImage::drawInContext(const CGContextRef& c, CGRect rect, CGBlendMode mode, CGFloat alpha) const
{
    if (!c || !m_image)
        return;
    // An empty or non-finite rectangle shows nothing; a resizable image's caps must not spill
    // out of it either.
    if (rect.size.width == 0 || rect.size.height == 0 || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y)
        || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
        return;
    // Blend mode and alpha are set in this outer state, so the states that drawPiece saves and
    // restores inside it inherit them.
    CGContextSaveGState(c);
    CGContextSetBlendMode(c, mode);
    CGContextSetAlpha(c, alpha);
    CGSize s = size();
    if (m_resizable && m_orientation == UIImageOrientationUp) {
        // Four cut positions per axis bound three columns and three rows. A 30-point-wide image
        // with caps of 10, drawn 100 wide at x 5, is cut at 0, 10, 20, 30 and placed at 5, 15, 95,
        // 105: the caps keep their 10 points and the middle grows from 10 to 80.
        UIEdgeInsets k = m_capInsets;
        bool tile = m_resizingMode == UIImageResizingModeTile;
        CGFloat sx[4] = { 0, k.left, s.width - k.right, s.width };
        CGFloat sy[4] = { 0, k.top, s.height - k.bottom, s.height };
        CGFloat dx[4] = { rect.origin.x, rect.origin.x + k.left, rect.origin.x + rect.size.width - k.right,
            rect.origin.x + rect.size.width };
        CGFloat dy[4] = { rect.origin.y, rect.origin.y + k.top, rect.origin.y + rect.size.height - k.bottom,
            rect.origin.y + rect.size.height };
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                CGRect source = CGRectMake(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
                CGRect destination = CGRectMake(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
                // The corners have the same size in source and destination, so they are drawn once
                // even in tile mode.
                bool stretched = col == 1 || row == 1;
                drawPiece(c, source, destination, tile && stretched);
            }
        }
    } else {
        CGContextClipToRect(c, rect);
        // Map the image's pixel grid to `rect` according to its orientation.
        CGContextTranslateCTM(c, rect.origin.x, rect.origin.y);
        CGContextScaleCTM(c, rect.size.width / s.width, rect.size.height / s.height);
        CGFloat w = s.width, h = s.height;
        // Each turn first moves the origin to the corner where the stored bitmap's top left ends
        // up. A 40 x 20 bitmap turned right has a size of 20 x 40: the origin moves to x 20, the
        // axes turn a quarter clockwise, and the swap makes w and h the stored 40 and 20 again for
        // the steps below.
        switch (m_orientation) {
        case UIImageOrientationDown:
        case UIImageOrientationDownMirrored:
            CGContextTranslateCTM(c, w, h);
            CGContextRotateCTM(c, static_cast<CGFloat>(M_PI));
            break;
        case UIImageOrientationLeft:
        case UIImageOrientationLeftMirrored:
            CGContextTranslateCTM(c, 0, h);
            CGContextRotateCTM(c, static_cast<CGFloat>(-M_PI / 2));
            std::swap(w, h);
            break;
        case UIImageOrientationRight:
        case UIImageOrientationRightMirrored:
            CGContextTranslateCTM(c, w, 0);
            CGContextRotateCTM(c, static_cast<CGFloat>(M_PI / 2));
            std::swap(w, h);
            break;
        default:
            break;
        }
        // The four mirrored values come last in the enum, so one comparison finds them. The
        // mirroring follows the swap because it needs the stored width, and being added last it
        // acts on the bitmap before the turn does.
        if (m_orientation >= UIImageOrientationUpMirrored) {
            CGContextTranslateCTM(c, w, 0);
            CGContextScaleCTM(c, -1, 1);
        }
        CGContextTranslateCTM(c, 0, h);
        CGContextScaleCTM(c, 1, -1);
        CGContextDrawImage(c, CGRectMake(0, 0, w, h), m_image);
    }
    CGContextRestoreGState(c);
}

void UIImage::drawInRectBlendModeAlpha(CGRect rect, CGBlendMode mode, CGFloat alpha) const
{
    drawInContext(UIGraphicsGetCurrentContext(), rect, mode, alpha);
}

void UIImage::drawInRect(CGRect rect) const
{
    drawInRectBlendModeAlpha(rect, kCGBlendModeNormal, 1);
}

void UIImage::drawAtPointBlendModeAlpha(CGPoint point, CGBlendMode mode, CGFloat alpha) const
{
    CGSize s = size();
    drawInRectBlendModeAlpha(CGRectMake(point.x, point.y, s.width, s.height), mode, alpha);
}

void UIImage::drawAtPoint(CGPoint point) const
{
    drawAtPointBlendModeAlpha(point, kCGBlendModeNormal, 1);
}

void UIImage::drawAsPatternInRect(CGRect rect) const
{
    auto c = UIGraphicsGetCurrentContext();
    if (!c || !m_image)
        return;
    CGSize s = size();
    // Cap insets are not consulted, and the context's own blend mode and alpha stay in force.
    drawPiece(c, CGRectMake(0, 0, s.width, s.height), rect, true);
}

std::string UIImage::description() const
{
    CGSize s = size();
    return "<UIImage: " + NSString::stringWithFormat("%p", static_cast<const void*>(this)) + ">, {"
        + CGFloatDescription(s.width) + ", " + CGFloatDescription(s.height) + "}";
}

Value UIImagePNGRepresentation(const Ref<UIImage>& image)
{
    // Only the stored pixels reach the encoder; scale and orientation are not passed on. A failed
    // encoding gives nil, just like a missing bitmap.
    if (!image || !image->CGImage())
        return {};
    auto bytes = CGImageEncodePNG(image->CGImage());
    return bytes ? Value::data(std::move(*bytes)) : Value();
}

Value UIImageJPEGRepresentation(const Ref<UIImage>& image, CGFloat quality)
{
    if (!image || !image->CGImage())
        return {};
    auto bytes = CGImageEncodeJPEG(image->CGImage(), quality);
    return bytes ? Value::data(std::move(*bytes)) : Value();
}

VX_REGISTER_CLASS(UIImage);
