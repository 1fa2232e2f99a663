/*
 * Exercises font lookup, font registration, text measurement and text drawing, judging the results
 * by numbers and by pixels. A font is obtained by name, style or size, handed to the string
 * functions either directly or inside an attribute dictionary, and what comes back is a size, a
 * bitmap or a list of recorded operations. Drawing goes to whatever graphics context is current,
 * so a context must be begun or pushed before the draw call and ended or popped after it. The
 * content size category and the registered fonts are also shared between tests, so a test that
 * changes them has to restore them or use fresh names.
 */
#include "foundation/NSBundle.h"
#include "graphics/CGContext.h"
#include "graphics/CGImage.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {
Value withFont(const Ref<UIFont>& font)
{
    return Value::dictionary({ { Value(NSFontAttributeName), Value(font) } });
}

// A font file's bytes with every copy of its PostScript name `from` in its name table (where
// the name is kept as UTF-16, big-endian) replaced by `to`, of the same length; `replaced`
// counts the copies.
std::vector<uint8_t> renamedFont(
    std::vector<uint8_t> data, const std::string& from, const std::string& to, int* replaced)
{
    // Builds the search pattern by putting a zero byte before each character, so "Nu" becomes 00
    // 4E 00 75. This matches UTF-16 only for ASCII names.
    std::vector<uint8_t> wide;
    for (char c : from)
        wide.insert(wide.end(), { 0, static_cast<uint8_t>(c) });
    *replaced = 0;
    // Both searches return the end of the data when nothing is found, which ends the loop. Each
    // further search starts one byte after the last match, at an address inside the name just
    // rewritten.
    for (auto at = std::ranges::search(data, wide).begin(); at != data.end();
         at = std::search(at + 1, data.end(), wide.begin(), wide.end())) {
        // Only the low byte of each pair is overwritten; the high zero bytes stay. Because no byte
        // is inserted or removed, the offsets stored elsewhere in the font still point to the
        // right places. A longer `to` would run over whatever follows the name.
        for (size_t i = 0; i < to.size(); ++i)
            at[2 * i + 1] = static_cast<uint8_t>(to[i]);
        ++*replaced;
    }
    return data;
}
} // namespace

TEST(UIFont, ResolvesPlatformNamesThroughTheAliasTable)
{
    // The family is the one the font must report, not the one asked for in the name:
    // "HelveticaNeue-Light" and "HelveticaNeue Bold", one with a hyphen and one with a space,
    // share a family and differ in the bold flag. Rows that must not resolve leave the family
    // empty.
    struct Case {
        const char* name;
        bool exists;
        const char* family;
        bool bold;
    } cases[] = {
        { "Helvetica", true, "Helvetica", false },
        { "Helvetica-Bold", true, "Helvetica", true },
        { "HelveticaNeue-Light", true, "Helvetica Neue", false },
        { "HelveticaNeue Bold", true, "Helvetica Neue", true },
        { "EuphemiaUCAS", true, "Euphemia UCAS", false },
        { "Thonburi-Bold", true, "Thonburi", true },
        { "Futura", true, "Futura", false },
        { "ComicSansNowhere", false, "", false },
        { "", false, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = UIFont::fontWithNameSize(c.name, 17);
        // An unknown or empty name must give a null font, not a substitute. The assertion stops
        // the test on a mismatch, and the check below skips the rows where null is the right
        // answer.
        ASSERT_EQ(static_cast<bool>(font), c.exists);
        if (!font)
            continue;
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->isBold(), c.bold);
        EXPECT_EQ(font->pointSize(), 17);
    }
    auto system = UIFont::systemFontOfSize(10);
    // The descender and the underline position are measured upwards from the baseline, so both are
    // negative. That is why the line height is the ascender minus the descender, with no extra
    // leading added.
    EXPECT_GT(system->ascender(), 0);
    EXPECT_LT(system->descender(), 0);
    EXPECT_NEAR(system->lineHeight(), system->ascender() - system->descender(), 1e-4);
    EXPECT_LT(system->underlinePosition(), 0);
    EXPECT_GT(system->underlineThickness(), 0);
}

TEST(UIFont, PreferredFontsFollowTheContentSizeCategory)
{
    EXPECT_EQ(UIFont::preferredFontForTextStyle(UIFontTextStyleBody)->pointSize(), 17);
    EXPECT_TRUE(UIFont::preferredFontForTextStyle(UIFontTextStyleHeadline)->isBold());
    // The category is static state that later calls read, so it is set back to L below; otherwise
    // later tests would get enlarged preferred fonts. Styles do not all reach the same size: at
    // XXXL the body is 23 points and the second caption 17.
    UIFont::setContentSizeCategory("UICTContentSizeCategoryXXXL");
    EXPECT_EQ(UIFont::preferredFontForTextStyle(UIFontTextStyleBody)->pointSize(), 23);
    EXPECT_EQ(UIFont::preferredFontForTextStyle(UIFontTextStyleCaption2)->pointSize(), 17);
    UIFont::setContentSizeCategory("UICTContentSizeCategoryL");
    EXPECT_FALSE(UIFont::preferredFontForTextStyle("NoSuchStyle"));
}

TEST(NSStringDrawing, MeasuresDeterministically)
{
    auto font = UIFont::fontWithNameSize("Helvetica", 20);
    CGSize one = NSString_Drawing::sizeWithAttributes("Hello", withFont(font));
    CGSize two = NSString_Drawing::sizeWithAttributes("HelloHello", withFont(font));
    EXPECT_GT(one.width, 40);
    EXPECT_LT(one.width, 60);
    // Doubling the string doubles the width only if advances are summed without rounding each
    // string to whole points, and if no kerning falls between the "o" and the "H" where the copies
    // meet.
    EXPECT_NEAR(two.width, 2 * one.width, 0.01);
    EXPECT_NEAR(one.height, font->lineHeight(), 0.5);
    // Measurement scales linearly with the point size: no hinting, 72 dpi.
    CGSize big = NSString_Drawing::sizeWithAttributes("Hello", withFont(font->fontWithSize(40)));
    EXPECT_NEAR(big.width, 2 * one.width, 0.05);

    std::string text = "The quick brown fox jumps over the lazy dog again and again";
    // With line fragment origin the text wraps at 100 points; the height of 1000 is roomy enough
    // not to cut it, so at least four lines must come back.
    CGRect wrapped = NSString_Drawing::boundingRectWithSize(
        text, CGSizeMake(100, 1000), NSStringDrawingUsesLineFragmentOrigin, withFont(font));
    EXPECT_LE(wrapped.size.width, 100);
    EXPECT_GT(wrapped.size.height, 4 * font->lineHeight() - 1);
    // Two and a half line heights leave room for two whole lines. The half line is dropped, so the
    // result is two line heights and not 2.5.
    CGRect limited = NSString_Drawing::boundingRectWithSize(text, CGSizeMake(100, 2.5f * font->lineHeight()),
        NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingTruncatesLastVisibleLine, withFont(font));
    EXPECT_NEAR(limited.size.height, 2 * font->lineHeight(), 1);
    // Without the line fragment option the text stays on a single line and the width of 100 does
    // not limit it.
    CGRect single = NSString_Drawing::boundingRectWithSize(text, CGSizeMake(100, 1000), 0, withFont(font));
    EXPECT_GT(single.size.width, 300);
    // An empty string has no width but keeps the height of one line.
    EXPECT_TRUE(CGSizeEqualToSize(NSString_Drawing::sizeWithAttributes("", withFont(font)), CGSizeMake(0, one.height)));
}

TEST(NSStringDrawing, DrawsInTheCurrentContextWithColour)
{
    // The context is not opaque, so it starts out transparent and a pixel with any alpha must come
    // from the text.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(40, 30), false, 1);
    NSString_Drawing::drawInRect("MMM", CGRectMake(0, 0, 40, 30),
        Value::dictionary({ { Value(NSFontAttributeName), Value(UIFont::boldSystemFontOfSize(24)) },
            { Value(NSForegroundColorAttributeName), Value(UIColor::redColor()) } }));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    // Some pixels are red and opaque; none are any other colour.
    const auto& cg = image->CGImage();
    int red = 0, other = 0;
    for (size_t y = 0; y < cg->height(); ++y) {
        for (size_t x = 0; x < cg->width(); ++x) {
            const uint8_t* p = cg->bytes() + y * cg->bytesPerRow() + x * 4;
            // Bytes lie in the order blue, green, red, alpha. Smoothed glyph edges are
            // premultiplied, so they hold a weaker red with no green or blue and count as neither
            // red nor other.
            if (p[3] == 255 && p[2] == 255 && p[1] == 0 && p[0] == 0)
                ++red;
            else if (p[3] && (p[1] || p[0]))
                ++other;
        }
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
}

TEST(UIFont, RegistersFontDataAndRejectsGarbage)
{
    std::string error;
    EXPECT_EQ(UIFont::registerFontData({ 1, 2, 3 }, &error), "");
    EXPECT_FALSE(error.empty());
    // Emptied so that the second check cannot pass on the message left by the first.
    error.clear();
    EXPECT_EQ(UIFont::registerFontData(std::vector<uint8_t>(100, 0x42), &error), "");
    EXPECT_FALSE(error.empty());
}

// A font registered from data stays drawable for the life of the process and leaves no file
// behind: every process that draws a chart registers three, so a file per font kept in the
// temporary folder would pile up with every launch. Data whose font is registered already is
// refused, and leaves nothing behind either. The registration outlives the test, so each run
// registers the bundle's face under a name of its own.
TEST(UIFont, FontDataRegisteredLeavesNoFileBehindAndStillDraws)
{
    namespace fs = std::filesystem;
    // Collects the names in a sorted set, which the set difference below relies on. Calling rfind
    // with position 0 tests for a prefix without searching the rest of the name.
    auto leftFiles = [] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator("/tmp")) {
            std::string name = entry.path().filename().string();
            if (name.rfind("vxfont-", 0) == 0)
                names.insert(name);
        }
        return names;
    };
    std::ifstream in(NSBundle::mainBundle()->resourcePath() + "/fonts/Nunito-Light.ttf", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that fails to open gives an empty vector, which the size check below
    // catches.
    std::vector<uint8_t> bundled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bundled.size(), 1000u);
    // Static, so repeating the test within one process yields a new name each time. The remainder
    // is taken before the addition: the first run gives 10001, and dropping its first digit leaves
    // "0001". With "Nunito-L" that makes 12 characters, as many as "Nunito-Light".
    static int runs = 0;
    // "Nunito-L0001" and on: as long as the name it replaces.
    std::string fresh = "Nunito-L" + std::to_string(10000 + ++runs % 10000).substr(1);
    int copies = 0;
    auto data = renamedFont(bundled, "Nunito-Light", fresh, &copies);
    ASSERT_GT(copies, 0);
    // Taken before registering, so files already present are not blamed on this test.
    auto before = leftFiles();
    std::string error;
    std::string name = UIFont::registerFontData(data, &error);
    ASSERT_EQ(name, fresh) << error;
    EXPECT_EQ(UIFont::registerFontData(data, &error), "");
    EXPECT_EQ(error, "A font with this name is already registered.");
    std::vector<std::string> added;
    std::ranges::set_difference(leftFiles(), before, std::back_inserter(added));
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(added.empty()) << "left in /tmp: " << added.front();

    // Drawn in its own face, not in one the text engine fell back to.
    auto alphas = [](const Ref<UIFont>& font) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(80, 30), false, 1);
        NSString_Drawing::drawInRect("Mag", CGRectMake(0, 0, 80, 30),
            Value::dictionary({ { Value(NSFontAttributeName), Value(font) },
                { Value(NSForegroundColorAttributeName), Value(UIColor::blackColor()) } }));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        std::vector<uint8_t> out;
        const auto& cg = image->CGImage();
        for (size_t y = 0; y < cg->height(); ++y) {
            // Keeps only the alpha byte, which is the glyph coverage. Rows are stepped by
            // bytesPerRow since they may be padded beyond the visible width.
            for (size_t x = 0; x < cg->width(); ++x)
                out.push_back(cg->bytes()[y * cg->bytesPerRow() + x * 4 + 3]);
        }
        return out;
    };
    auto own = alphas(UIFont::fontWithNameSize(name, 24));
    // Serves as the comparison: had the new name been drawn in Helvetica as a fallback, the two
    // bitmaps would hardly differ.
    auto other = alphas(UIFont::fontWithNameSize("Helvetica", 24));
    ASSERT_EQ(own.size(), other.size());
    int inked = 0, differing = 0;
    for (size_t i = 0; i < own.size(); ++i) {
        inked += own[i] > 100;
        // A gap above 100 of 255 ignores slight differences in edge smoothing and counts pixels
        // inked in one face but not in the other.
        differing += std::abs(int(own[i]) - int(other[i])) > 100;
    }
    EXPECT_GT(inked, 40);
    EXPECT_GT(differing, 40);
}

TEST(NSStringDrawing, MeasuresTheBundledFacesExactly)
{
    // Pinned faces at 72 dpi without hinting give the same figures on every machine.
    struct Case {
        // The height is the ascender minus the descender: for Helvetica, 15.389648 + 3.602539
        // gives 18.992188 after rounding. Its bold face has the same vertical figures and differs
        // only in width.
        const char* font;
        CGFloat width, height, ascender, descender;
    } cases[] = {
        { "Helvetica", 132.321289f, 18.992188f, 15.389648f, -3.602539f },
        { "Helvetica-Bold", 138.596680f, 18.992188f, 15.389648f, -3.602539f },
        { "EuphemiaUCAS", 151.504883f, 19.789062f, 15.780273f, -4.008789f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        auto font = UIFont::fontWithNameSize(c.font, 17);
        CGSize size = NSString_Drawing::sizeWithAttributes("Volantrix 747-400", withFont(font));
        EXPECT_NEAR(size.width, c.width, 1e-3);
        EXPECT_NEAR(size.height, c.height, 1e-3);
        EXPECT_NEAR(font->ascender(), c.ascender, 1e-3);
        EXPECT_NEAR(font->descender(), c.descender, 1e-3);
    }
}

TEST(NSStringDrawing, LaysOutOnlyWhatCanBeSeen)
{
    auto font = UIFont::fontWithNameSize("Helvetica", 12);
    const std::string huge(200000, 'W');

    // Measuring stops where no bitmap could show more: a longer string measures the same.
    CGSize measured = NSString_Drawing::sizeWithFont(huge, font);
    EXPECT_GE(measured.width, CGFloat(kCGMaximumBitmapDimension));
    EXPECT_EQ(measured.width, NSString_Drawing::sizeWithFont(huge + huge, font).width);
    // Short strings are not affected by the limit and still measure as the exact sum of their
    // letters.
    EXPECT_EQ(NSString_Drawing::sizeWithFont("WWW", font).width, 3 * NSString_Drawing::sizeWithFont("W", font).width);

    // Drawing lays out no more than the rect can show: the recorded text is cut.
    auto recording = CGContextCreateRecording(CGSizeMake(100, 20));
    // Makes the recording context the current one, so the string functions draw into it as they
    // would into a bitmap.
    UIGraphicsPushContext(recording);
    NSString_Drawing::drawInRectWithFont(
        huge, CGRectMake(0, 0, 100, 20), font, NSLineBreakByTruncatingTail, NSTextAlignmentLeft);
    NSString_Drawing::drawAtPointWithFont(huge, CGPointMake(0, 0), font);
    UIGraphicsPopContext();
    int texts = 0;
    for (const auto& operation : CGContextGetRecordedOperations(recording)) {
        // Operations are recorded as strings, and those that draw text start with "text ". Their
        // length therefore bounds how much text was laid out; the full 200,000 letters would far
        // exceed 5000.
        if (operation.rfind("text ", 0) != 0)
            continue;
        ++texts;
        EXPECT_LT(operation.size(), 5000u);
    }
    // One text operation for each of the two draw calls. Without this count the loop above would
    // also pass if nothing had been recorded.
    EXPECT_EQ(texts, 2);

    // What shows is what the whole string shows, whichever end the line break mode keeps.
    auto render = [&](const std::string& text, NSLineBreakMode mode) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 20), false, 1);
        NSString_Drawing::drawInRectWithFont(text, CGRectMake(0, 0, 100, 20), font, mode, NSTextAlignmentLeft);
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        const auto& cg = image->CGImage();
        // Copies the whole bitmap, so the result outlives the image and two renderings can be
        // compared byte for byte.
        return std::vector<uint8_t>(cg->bytes(), cg->bytes() + cg->height() * cg->bytesPerRow());
    };
    const std::string filler(200000, 'x'), shortFiller(1000, 'x');
    // Each short text keeps only the end or ends its mode leaves visible: the start for tail
    // truncation and wrapping, the end for head truncation, both for the middle. Even 1000 letters
    // are far wider than the 100 point rect, so the short text is truncated or wrapped as well.
    struct Case {
        NSLineBreakMode mode;
        std::string shortText;
    } cases[] = {
        { NSLineBreakByTruncatingTail, "START" + shortFiller },
        { NSLineBreakByTruncatingHead, shortFiller + "END" },
        { NSLineBreakByTruncatingMiddle, "START" + shortFiller + "END" },
        { NSLineBreakByWordWrapping, "START" + shortFiller },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        EXPECT_EQ(render("START" + filler + "END", c.mode), render(c.shortText, c.mode));
    }
}

// The font-based forms paint in the colour the caller set on the context ([UIColor set]), the
// attribute forms in their foreground colour (black by default).
TEST(NSStringDrawing, FontFormsPaintInTheContextsFillColour)
{
    auto font = UIFont::fontWithNameSize("Helvetica", 20);
    struct Case {
        const char* name;
        // Deferred as a function because setting a colour acts on the current context, which the
        // loop below begins anew for each case.
        std::function<void()> draw;
        uint8_t red, green, blue;
    } cases[] = {
        { "drawInRectWithFont in red",
            [&] {
                UIColor::redColor()->set();
                NSString_Drawing::drawInRectWithFont(
                    "WWW", CGRectMake(0, 0, 60, 30), font, NSLineBreakByClipping, NSTextAlignmentLeft);
            },
            255, 0, 0 },
        { "drawAtPointWithFont in white",
            [&] {
                UIColor::whiteColor()->set();
                NSString_Drawing::drawAtPointWithFont("WWW", CGPointMake(0, 0), font);
            },
            255, 255, 255 },
        { "drawInRect without a colour",
            [&] {
                // Red is set on purpose: the attribute form must ignore it and paint black.
                UIColor::redColor()->set();
                NSString_Drawing::drawInRect("WWW", CGRectMake(0, 0, 60, 30),
                    Value::dictionary({ { Value(NSFontAttributeName), Value(font) } }));
            },
            0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(60, 30), false, 1);
        c.draw();
        auto context = UIGraphicsGetCurrentContext();
        // Points at the context's own pixels, so they are read before the context is ended.
        auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
        size_t row = CGBitmapContextGetBytesPerRow(context);
        // The most opaque pixel of the text, premultiplied bytes in the context's order.
        const uint8_t* best = nullptr;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 60; ++x) {
                const uint8_t* pixel = bytes + y * row + x * 4;
                if (!best || pixel[3] > best[3])
                    best = pixel;
            }
        }
        ASSERT_TRUE(best);
        // Only at full alpha do premultiplied bytes equal the plain colour. It also tells black
        // text from an empty pixel, whose colour bytes are zero too.
        ASSERT_EQ(best[3], 255);
        // RGBA or BGRA: red and blue may swap, green sits in the middle either way.
        EXPECT_EQ(best[1], c.green);
        // Comparing the larger and the smaller of the outer bytes makes the order irrelevant: red
        // gives 255 and 0 whether it is stored first or third.
        EXPECT_EQ(std::max(best[0], best[2]), std::max(c.red, c.blue));
        EXPECT_EQ(std::min(best[0], best[2]), std::min(c.red, c.blue));
        UIGraphicsEndImageContext();
    }
}
