/*
 * Collects the free functions the kit's other code leans on: identifiers and version strings, text
 * made fit for XML or HTML, localized texts, and image drawing. Most work only on their arguments
 * and the main bundle. The anonymous identifier and the resource bundle are the exceptions: they
 * are made on first use and kept in one locked state, which the test reset clears. The text
 * functions build on each other, as HBREscapeMarkup first repairs its input with HBRXMLSafeText,
 * and the drawing functions pair each image context they begin with an end.
 */
#include "sdk/HBRHarborHelper.h"

#include "foundation/Locked.h"
#include "foundation/NSBundle.h"
#include "foundation/NSCharacterSet.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSPredicate.h"
#include "foundation/NSUUID.h"
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "sdk/HBRHarborSDK.h"
#include "sdk/HBRKeychainUtils.h"
#include "uikit/UIScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// What is made once per process. Each value has its own flag, so "not tried yet" differs from
// "tried, with this result".
struct HelperState {
    bool anonymousIdentifierMade { false };
    std::optional<std::string> anonymousIdentifier;
    // Without this flag a missing bundle, which leaves the reference null, would send every call
    // back to the file system.
    bool bundleLookedUp { false };
    Ref<NSBundle> bundle;
};
// The functions that run under this lock call nothing that asks for it again; keep it so when
// adding to them.
Locked<HelperState> s_state;

const char* const kEmailPattern
    = R"RE((?:[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+(?:\.[a-z0-9!#$%\&'*+/=?\^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))RE";

// The part of a version string before its first letter (the whole string without letters).
std::string cutBeforeFirstLetter(const std::string& version)
{
    // For "1.2b3" the first letter is at index 3, which leaves "1.2". A string that starts with a
    // letter gives an empty result.
    auto range = NSString::rangeOfCharacterFromSet(version, NSCharacterSet::letterCharacterSet());
    if (range.location == NSNotFound)
        return version;
    return NSString::substringToIndex(version, range.location);
}

} // namespace

std::string HBRURLEncodeString(std::string_view string)
{
    return NSString::stringByURLEncoding(string);
}

std::string HBREncodedAppIdentifier(const std::optional<std::string>& identifier)
{
    // Only nullopt selects the main bundle; an empty identifier is encoded as it is and stays
    // empty.
    return HBRURLEncodeString(identifier ? *identifier : HBRMainBundleIdentifier());
}

bool HBRIsValidEmail(const std::string& email)
{
    // The pattern goes in as an argument, not as part of the format, so its quotes, percent sign
    // and backslashes are not read as predicate syntax. MATCHES covers the whole string, which is
    // why the pattern has no anchors.
    auto predicate = NSPredicate::predicateWithFormat("SELF MATCHES[c] %@", std::string(kEmailPattern));
    return predicate && predicate->evaluateWithObject(email);
}

std::string HBRMainBundleIdentifier()
{
    return NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleIdentifier").stringValue();
}

std::string HBRKeychainServiceName()
{
    return NSString::stringWithFormat("%@.HarborSDK", HBRMainBundleIdentifier());
}

NSComparisonResult HBRCompareVersionStrings(const std::string& a, const std::string& b)
{
    // Comparing the number parts first puts "1.2b3" before "1.2.1", since "1.2" is less than
    // "1.2.1"; on the whole strings "b" would sort after "." and turn the order round. The numeric
    // option puts "1.9" before "1.10".
    auto result = NSString::compare(cutBeforeFirstLetter(a), cutBeforeFirstLetter(b), NSNumericSearch);
    // Equal number parts leave the decision to the suffix: "1.2b1" and "1.2b3" both cut to "1.2",
    // and the whole strings then order them.
    if (result == NSOrderedSame)
        result = NSString::compare(a, b, NSNumericSearch);
    return result;
}

std::string HBRAppDisplayName(const std::string& placeholder)
{
    auto bundle = NSBundle::mainBundle();
    auto localized = bundle->localizedInfoDictionary()["CFBundleDisplayName"];
    // An empty or non-string entry counts as missing, so the search goes on to the next source.
    if (localized.isString() && !localized.string().empty())
        return localized.string();
    auto plain = bundle->objectForInfoDictionaryKey("CFBundleDisplayName");
    if (plain.isString() && !plain.string().empty())
        return plain.string();
    return placeholder;
}

std::string HBRCoreFoundationUUIDString()
{
    return NSUUID::UUID()->UUIDString();
}

std::string HBRNewUUIDString()
{
    return NSUUID::UUID()->UUIDString();
}

std::string HBRMultipartBoundaryForValues(const std::vector<std::string_view>& values)
{
    // Each round draws a new UUID. Without its four hyphens it leaves 32 digits, so the boundary
    // has 10 + 32 = 42 characters, within the 70 that MIME allows. An empty list accepts the first
    // draw.
    while (true) {
        std::string boundary = "HarborSDK-";
        for (char c : NSUUID::UUID()->UUIDString())
            if (c != '-')
                boundary += char(std::tolower(static_cast<unsigned char>(c)));
        if (std::none_of(values.begin(), values.end(),
                [&](std::string_view value) { return value.find(boundary) != std::string_view::npos; }))
            return boundary;
    }
}

std::string HBRXMLSafeText(std::string_view text)
{
    static const char kReplacement[] = "\xef\xbf\xbd";
    std::string safe;
    // Only a starting size: a stray byte grows to the three bytes of the replacement, so the
    // result can be longer than the input.
    safe.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r')
                safe += char(byte);
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte (which excludes overlong
        // forms, surrogates and code points past U+10FFFF).
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        // Continuation bytes (80 to BF), C0, C1 and F5 to FF match no branch, so length stays 0
        // and marks a byte that cannot start a sequence.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            // For example, E0 9F BF would spell U+07FF, which fits in two bytes, and ED A0 80
            // would spell the surrogate U+D800.
            low = byte == 0xE0 ? 0xA0 : 0x80;
            high = byte == 0xED ? 0x9F : 0xBF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            low = byte == 0xF0 ? 0x90 : 0x80;
            high = byte == 0xF4 ? 0x8F : 0xBF;
        }
        // Counts the good bytes from i on, stopping at the first wrong one or at the end of the
        // text. In E2 82 41 it reaches 2 of 3: one replacement is written, i moves by 2, and 41 is
        // then read as an ordinary "A".
        size_t valid = length == 0 ? 0 : 1;
        while (valid > 0 && valid < length && i + valid < text.size()) {
            auto next = static_cast<unsigned char>(text[i + valid]);
            if (valid == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
                break;
            ++valid;
        }
        if (length == 0 || valid < length) {
            // One replacement for the longest invalid start, as the standard repair does.
            safe += kReplacement;
            // At least one byte is always consumed; a byte that cannot start a sequence has valid
            // 0 and would otherwise hold the loop in place.
            i += std::max<size_t>(valid, 1);
            continue;
        }
        // U+FFFE and U+FFFF are not characters XML can hold.
        bool nonCharacter = length == 3 && byte == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF
            && static_cast<unsigned char>(text[i + 2]) >= 0xBE;
        if (!nonCharacter)
            safe.append(text.substr(i, length));
        i += length;
    }
    return safe;
}

std::string HBREscapeMarkup(std::string_view text, HBRMarkup markup)
{
    bool xml = markup == HBRMarkup::XML;
    std::string escaped;
    escaped.reserve(text.size());
    // Each character is looked at once, so the ampersands written here are not escaped again,
    // while "&lt;" in the input becomes "&amp;lt;". Bytes of multi-byte characters are 80 or above
    // and match no case.
    for (char c : HBRXMLSafeText(text)) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            // HTML 4 has no "&apos;" entity, so a page gets the numeric form.
            escaped += xml ? "&apos;" : "&#39;";
            break;
        case '\r':
            escaped += xml ? "&#13;" : "\r";
            break;
        case '\n':
            escaped += xml ? "&#10;" : "\n";
            break;
        case '\t':
            escaped += xml ? "&#9;" : "\t";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool HBRIsPlainToken(std::string_view token)
{
    // The ranges are spelled out to stay independent of the locale. With no slash, dot, question
    // mark or percent sign in them, a token stays a single path segment that needs no escaping.
    return !token.empty() && token.size() <= 128 && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::optional<std::string> HBRAnonymousAppIdentifier()
{
    return s_state.with([](HelperState& state) {
        if (state.anonymousIdentifierMade)
            return state.anonymousIdentifier;
        state.anonymousIdentifierMade = true;
        std::string service = HBRKeychainServiceName();
        auto stored = HBRKeychainUtils::getPasswordForUsernameAndServiceName("appAnonID", service, nullptr);
        // The result of storing is ignored: if the keychain refuses, the new identifier still
        // serves this process, and a later launch that finds none makes another. The accessibility
        // class keeps the entry from moving to another device.
        if (!stored) {
            stored = HBRNewUUIDString();
            (void)HBRKeychainUtils::storeUsernameAndPasswordForServiceName(
                "appAnonID", *stored, service, true, kSecAttrAccessibleWhenUnlockedThisDeviceOnly, nullptr);
        }
        state.anonymousIdentifier = stored;
        return stored;
    });
}

Ref<NSBundle> HBRResourcesBundle()
{
    return s_state.with([](HelperState& state) {
        if (!state.bundleLookedUp) {
            state.bundleLookedUp = true;
            std::string path = NSBundle::mainBundle()->resourcePath() + "/" + kHBRResourcesBundleName;
            bool isDirectory = false;
            // A plain file of that name is not taken for a bundle.
            if (NSFileManager::defaultManager()->fileExistsAtPath(path, &isDirectory) && isDirectory)
                state.bundle = NSBundle::bundleWithPath(path);
        }
        return state.bundle;
    });
}

std::string HBRLocalizedString(const std::optional<std::string>& key)
{
    if (!key)
        return "";
    std::string text = NSBundle::mainBundle()->localizedStringForKey(*key, "", "");
    // Foundation returns the key itself for a missing entry, so text equal to the key counts as
    // not found. The application's own text wins over the kit's.
    if (!text.empty() && text != *key)
        return text;
    auto bundle = HBRResourcesBundle();
    if (!bundle)
        return *key;
    std::string kitText = bundle->localizedStringForKey(*key, "", "HarborSDK");
    return kitText.empty() ? *key : kitText;
}

Ref<UIImage> HBRImageAtPath(const std::string& path)
{
    if (std::floor(UIScreen::mainScreen()->scale()) == 2.0) {
        std::string extension = NSString::pathExtension(path);
        std::string retina
            = NSString::stringWithFormat("%@@2x.%@", NSString::stringByDeletingPathExtension(path), extension);
        if (NSFileManager::defaultManager()->fileExistsAtPath(retina))
            return UIImage::imageWithContentsOfFile(retina);
    }
    return UIImage::imageWithContentsOfFile(path);
}

Ref<UIImage> HBRImageFromResourcesBundle(const std::string& imageName, const std::string& bundleName)
{
    // The path is built from the names alone, without HBRResourcesBundle and its cached state.
    return HBRImageAtPath(NSBundle::mainBundle()->resourcePath() + "/" + bundleName + "/" + imageName);
}

void HBRResetHelperForTesting()
{
    // The keychain entry stays, so the next identifier request reads it back if it was stored.
    s_state.set(HelperState {});
}

Ref<UIColor> HBRGrey(int level)
{
    // The float divisor matters: 128 / 255.0f is about 0.5, where integer division would give 0.
    return UIColor::colorWithRedGreenBlueAlpha(level / 255.0f, level / 255.0f, level / 255.0f, 1);
}

Ref<UIImage> HBRImageWithAlpha(const Ref<UIImage>& image)
{
    if (!image || !image->CGImage())
        return image;
    switch (CGImageGetAlphaInfo(image->CGImage())) {
    case kCGImageAlphaPremultipliedLast:
    case kCGImageAlphaPremultipliedFirst:
    case kCGImageAlphaLast:
    case kCGImageAlphaFirst:
        return image;
    default:
        break;
    }
    CGSize size = image->size();
    // Not opaque, which is what gives the copy its alpha; the image's own scale keeps the pixel
    // size.
    UIGraphicsBeginImageContextWithOptions(size, false, image->scale());
    image->drawInRect(CGRectMake(0, 0, size.width, size.height));
    auto copy = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return copy;
}

Ref<UIImage> HBRImageScaledToFit(const Ref<UIImage>& image, CGSize target, bool honorScaleFactor)
{
    if (!image || !image->CGImage())
        return nullptr;
    float scale = honorScaleFactor && image->scale() > 0 ? image->scale() : 1;
    float w = image->size().width * scale;
    float h = image->size().height * scale;
    // Keeps zero out of the divisions below.
    if (w <= 0 || h <= 0 || target.width <= 0 || target.height <= 0)
        return nullptr;
    CGSize fitted;
    // The narrower side follows from the ratio. For a 50 by 50 target, 200 by 100 has ratio 2 > 1
    // and becomes 50 by round(50 * 100 / 200) = 25, while 100 by 200 becomes 25 by 50.
    if (w / h <= target.width / target.height)
        fitted = CGSizeMake(std::round(w / h * target.height), target.height);
    else
        fitted = CGSizeMake(target.width, std::round(target.width * h / w));
    auto cropped = CGImageCreateWithImageInRect(image->CGImage(), CGRectMake(0, 0, w, h));
    UIGraphicsBeginImageContextWithOptions(fitted, false, honorScaleFactor ? UIScreen::mainScreen()->scale() : 1);
    UIImage::imageWithCGImage(cropped, 1, image->imageOrientation())
        ->drawInRect(CGRectMake(0, 0, fitted.width, fitted.height));
    auto result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

void HBRAddRoundedRectToPath(const std::shared_ptr<CGContext>& context, CGRect rect, float ovalWidth, float ovalHeight)
{
    // A zero side would be a divisor below.
    if (ovalWidth == 0 || ovalHeight == 0) {
        CGContextAddRect(context, rect);
        return;
    }
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, CGRectGetMinX(rect), CGRectGetMinY(rect));
    // Scaling by the oval sides makes one unit a corner radius, so arcs of radius 1 come out as
    // ovals. A 100 by 60 rectangle with 10 by 10 ovals is drawn as 10 by 6 units. The move to the
    // rectangle's corner comes first, or it would be scaled too.
    CGContextScaleCTM(context, ovalWidth, ovalHeight);
    float fw = rect.size.width / ovalWidth;
    float fh = rect.size.height / ovalHeight;
    // Starts in the middle of the right side. Each arc call draws the straight line up to its
    // corner as well as the curve, so four calls and the close make the outline.
    CGContextMoveToPoint(context, fw, fh / 2);
    CGContextAddArcToPoint(context, fw, fh, fw / 2, fh, 1);
    CGContextAddArcToPoint(context, 0, fh, 0, fh / 2, 1);
    CGContextAddArcToPoint(context, 0, 0, fw / 2, 0, 1);
    CGContextAddArcToPoint(context, fw, 0, fw, fh / 2, 1);
    CGContextClosePath(context);
    // Undoes the move and the scaling only; the path is not part of the saved graphics state, so
    // it stays for the caller to clip or fill.
    CGContextRestoreGState(context);
}

Ref<UIImage> HBRImageWithRoundedCorners(const Ref<UIImage>& image, int32_t cornerSize, int32_t borderSize)
{
    if (!image || !image->CGImage())
        return nullptr;
    CGSize size = image->size();
    UIGraphicsBeginImageContextWithOptions(size, false, UIScreen::mainScreen()->scale());
    auto context = UIGraphicsGetCurrentContext();
    // A CGImage is measured in pixels, so the size in points is multiplied by the scale.
    auto cropped = CGImageCreateWithImageInRect(
        image->CGImage(), CGRectMake(0, 0, size.width * image->scale(), size.height * image->scale()));
    HBRAddRoundedRectToPath(context,
        CGRectMake(borderSize, borderSize, size.width - borderSize * 2, size.height - borderSize * 2), cornerSize,
        cornerSize);
    // Has to come between building the path and drawing. What lies outside the path, the border
    // included, stays transparent: a side of 60 with border 2 shows 56.
    CGContextClip(context);
    UIImage::imageWithCGImage(cropped, image->scale(), image->imageOrientation())
        ->drawInRect(CGRectMake(0, 0, size.width, size.height));
    auto result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}
