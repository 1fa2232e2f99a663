/*
 * Exercises attributed strings and the Core Text layout built on them, from run bookkeeping to
 * drawn pixels. A test builds an attributed string over a Helvetica font, adds attributes by
 * UTF-16 range, and either inspects its runs or passes it to a framesetter or line, whose ranges,
 * offsets and bitmaps it then measures. Expected indexes are worked out by hand, while sizes are
 * mostly checked as bounds or against each other, so the tests do not depend on exact glyph
 * metrics. The two helpers at the top supply the font dictionary and a bitmap with the text drawn
 * in it; the tests share no other state.
 */
#include "foundation/NSError.h"
#include "foundation/NSException.h"
#include "foundation/NSRange.h"
#include "graphics/CoreText.h"
#include "graphics/NSAttributedString.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {
Value fontAttributes(CGFloat size)
{
    return Value::dictionary({ { Value(kCTFontAttributeName), Value(UIFont::fontWithNameSize("Helvetica", size)) } });
}

// A bitmap of `width` x `height` whose fill colour is red, with the text's frame drawn in it.
CGContextRef drawnWithRedFill(const Ref<NSAttributedString>& text, int width, int height)
{
    // Null data and zero bytes per row leave the buffer and its stride to the context. The format
    // puts the bytes in memory as R, G, B, A, which the tests rely on when they index a pixel's
    // channels.
    auto context = CGBitmapContextCreate(nullptr, size_t(width), size_t(height), 8, 0, CGColorSpaceCreateDeviceRGB(),
        kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    // Has to come before the draw: red ink then shows that a run took the context's colour instead
    // of one of its own.
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    auto frame = CTFramesetterCreateFrame(CTFramesetterCreateWithAttributedString(text), { 0, 0 },
        CGPathCreateWithRect(CGRectMake(0, 0, width, height), nullptr), {});
    CTFrameDraw(frame, context);
    return context;
}
} // namespace

// Follows one string through edits, each step building on the string the last one left, so their
// order matters.
TEST(NSAttributedString, RunsSplitMergeAndFollowEdits)
{
    auto text = NSAttributedString::initWithString("Hello world", fontAttributes(12));
    // Units 6 to 10 are "world", so the text splits into "Hello " and "world".
    text->addAttributeValueRange("NSColor", Value(UIColor::redColor()), { 6, 5 });
    ASSERT_EQ(text->runs().size(), 2u);
    NSRange range;
    text->attributesAtIndexEffectiveRange(7, &range);
    EXPECT_EQ(range, NSMakeRange(6, 5));
    // Same attributes again merge back into one run.
    text->removeAttributeRange("NSColor", { 6, 5 });
    EXPECT_EQ(text->runs().size(), 1u);

    text->addAttributeValueRange(kCTUnderlineStyleAttributeName, Value(1), { 0, 5 });
    // The two new units take the attributes of the five they replace: the underline's range
    // shrinks from {0, 5} to {0, 2}, and "Hi world" is 8 units long.
    text->replaceCharactersInRangeWithString({ 0, 5 }, "Hi");
    EXPECT_EQ(text->string(), "Hi world");
    EXPECT_EQ(text->attributeAtIndexEffectiveRange(kCTUnderlineStyleAttributeName, 1, &range).intValue(), 1);
    EXPECT_EQ(range, NSMakeRange(0, 2));
    // The appended text brings its own, empty attributes and inherits nothing from its neighbour,
    // so index 8 has none.
    text->appendAttributedString(NSAttributedString::initWithString("!"));
    EXPECT_EQ(text->length(), 9u);
    EXPECT_TRUE(text->attributesAtIndexEffectiveRange(8, nullptr).entries().empty());
    auto sub = text->attributedSubstringFromRange({ 1, 3 });
    EXPECT_EQ(sub->string(), "i w");
    // Index 9 equals the length, so it is already one past the last unit. The range below starts
    // at a valid 8 but ends at 13, and that is refused too.
    EXPECT_THROW(text->attributesAtIndexEffectiveRange(9, nullptr), NSException);
    EXPECT_THROW(text->addAttributeValueRange("x", Value(1), { 8, 5 }), NSException);

    // UTF-16 ranges: an emoji counts two units.
    auto emoji = NSAttributedString::initWithString("a\U0001F600b");
    EXPECT_EQ(emoji->length(), 4u);
    EXPECT_EQ(emoji->attributedSubstringFromRange({ 1, 2 })->string(), "\U0001F600");
}

// A substring keeps the attributes of every unit it takes, whichever runs its range starts,
// ends or lies in; built again unit by unit through attribute setting, it is equal.
TEST(NSAttributedString, SubstringsKeepTheAttributesOfTheirRuns)
{
    // By unit: a is 0, the emoji 1-2, b 3, c 4, d 5, e 6, its accent 7, and f to j 8-12. The
    // colour covers 1-3 and the underline 3-6, so they overlap on b and the underline ends between
    // e and its accent. The kerning covers 9-11.
    auto text = NSAttributedString::initWithString("a\U0001F600bcde\u0301fghij", fontAttributes(12));
    text->addAttributeValueRange("NSColor", Value(UIColor::redColor()), { 1, 3 });
    text->addAttributeValueRange(kCTUnderlineStyleAttributeName, Value(1), { 3, 4 });
    text->addAttributeValueRange(kCTKernAttributeName, Value(2), { 9, 3 });
    ASSERT_EQ(text->length(), 13u);
    ASSERT_GE(text->runs().size(), 5u);
    // The whole text, empty ranges at the start, end and middle, and ranges that match, cut or
    // span runs. { 2, 5 } starts on the second half of the emoji's surrogate pair.
    const NSRange ranges[] = { { 0, 13 }, { 0, 0 }, { 13, 0 }, { 5, 0 }, { 0, 1 }, { 1, 2 }, { 2, 5 }, { 3, 4 },
        { 4, 1 }, { 6, 7 }, { 12, 1 }, { 8, 3 } };
    for (const auto& range : ranges) {
        SCOPED_TRACE(NSStringFromRange(range));
        auto sub = text->attributedSubstringFromRange(range);
        // Built from the units themselves: a range may split a surrogate pair.
        auto expected = NSAttributedString::initWithString("");
        // An empty range stays the empty string, so no run of zero length is ever set.
        if (range.length > 0)
            expected->setStringAndRuns(
                text->utf16().substr(range.location, range.length), { { 0, range.length, Value::dictionary() } });
        for (NSUInteger i = 0; i < range.length; ++i)
            expected->setAttributesRange(text->attributesAtIndexEffectiveRange(range.location + i, nullptr), { i, 1 });
        EXPECT_TRUE(sub->isEqual(expected.get())) << sub->description() << " / " << expected->description();
        size_t visited = 0;
        // The ranges passed to the callback are in the whole text's indexes, not relative to the
        // range asked for, which is why r.location can be looked up in text directly. Their
        // lengths must add up to the range, and to 0 for an empty one.
        text->enumerateAttributesInRange(range, [&](const Value& attributes, NSRange r, bool&) {
            EXPECT_TRUE(attributes.isEqual(text->attributesAtIndexEffectiveRange(r.location, nullptr)));
            visited += r.length;
        });
        EXPECT_EQ(visited, range.length);
    }
}

TEST(CoreText, FramesWrapIntoLinesWithOrigins)
{
    auto text = NSAttributedString::initWithString("one two three four five six seven", fontAttributes(20));
    auto fs = CTFramesetterCreateWithAttributedString(text);
    NSRange fit;
    // The height is so large that only the width of 120 constrains the text, so the range that
    // fits must be all of it.
    CGSize suggested = CTFramesetterSuggestFrameSizeWithConstraints(fs, { 0, 0 }, {}, CGSizeMake(120, 1e9f), &fit);
    EXPECT_LE(suggested.width, 120);
    EXPECT_EQ(fit, NSMakeRange(0, text->length()));

    // Uses the suggested height as it is: if it were too small for the last line, the visible
    // range checked below would fall short of the text.
    auto frame = CTFramesetterCreateFrame(
        fs, { 0, 0 }, CGPathCreateWithRect(CGRectMake(0, 0, 120, suggested.height), nullptr), {});
    auto lines = CTFrameGetLines(frame);
    ASSERT_GE(lines.size(), 3u);
    auto origins = CTFrameGetLineOrigins(frame, { 0, 0 });
    ASSERT_EQ(origins.size(), lines.size());
    // Baselines go down the frame (y up): each origin is below the one before.
    for (size_t i = 1; i < origins.size(); ++i)
        EXPECT_LT(origins[i].y, origins[i - 1].y);
    // The lines cover the text in order.
    NSUInteger next = 0;
    // Each line must start where the previous one ended, so the spaces at the wraps belong to some
    // line and no unit is skipped or repeated.
    for (const auto& line : lines) {
        EXPECT_EQ(CTLineGetStringRange(line).location, next);
        next += CTLineGetStringRange(line).length;
        CGFloat ascent, descent;
        double width = CTLineGetTypographicBounds(line, &ascent, &descent, nullptr);
        // Half a unit of slack over the frame's width of 120.
        EXPECT_LE(width, 120.5);
        EXPECT_GT(ascent, 10);
        EXPECT_GT(descent, 2);
    }
    EXPECT_EQ(next, text->length());
    EXPECT_EQ(CTFrameGetVisibleStringRange(frame).length, text->length());

    // A frame one line high shows only the first line.
    CGFloat ascent, descent;
    CTLineGetTypographicBounds(lines[0], &ascent, &descent, nullptr);
    // One unit more than the first line's height, which leaves no room for a second line.
    auto short_ = CTFramesetterCreateFrame(
        fs, { 0, 0 }, CGPathCreateWithRect(CGRectMake(0, 0, 120, ascent + descent + 1), nullptr), {});
    EXPECT_EQ(CTFrameGetLines(short_).size(), 1u);
    EXPECT_LT(CTFrameGetVisibleStringRange(short_).length, text->length());
}

TEST(CoreText, IndexesPositionsRunsAndTruncation)
{
    auto text = NSAttributedString::initWithString("abcdef", fontAttributes(20));
    // Colouring "cd" splits the line into three runs: "ab", "cd" and "ef".
    text->addAttributeValueRange(kCTForegroundColorAttributeName, Value(UIColor::blueColor()), { 2, 2 });
    auto line = CTLineCreateWithAttributedString(text);
    ASSERT_TRUE(line);
    double width = CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr);
    // Positions outside the line clamp to its ends: 0 on the left, and on the right 6, the index
    // after the last unit.
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(-5, 0)), 0);
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(static_cast<CGFloat>(width) + 5, 0)), 6);
    CGFloat third = CTLineGetOffsetForStringIndex(line, 3, nullptr);
    EXPECT_GT(third, 0);
    // Just right of where "d" starts is nearer to its leading edge than to its trailing one, so
    // the index is 3 and not 4.
    EXPECT_EQ(CTLineGetStringIndexForPosition(line, CGPointMake(third + 0.5f, 0)), 3);

    auto runs = CTLineGetGlyphRuns(line);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(CTRunGetStringRange(runs[1]), NSMakeRange(2, 2));
    EXPECT_TRUE(CTRunGetAttributes(runs[1])[kCTForegroundColorAttributeName].isObject());
    auto positions = CTRunGetPositions(runs[1], { 0, 0 });
    ASSERT_EQ(positions.size(), 2u);
    // Run positions are measured from the line's start, not the run's, so the first glyph of "cd"
    // sits at the line's offset for index 2.
    EXPECT_NEAR(positions[0].x, CTLineGetOffsetForStringIndex(line, 2, nullptr), 1e-3);

    auto token = CTLineCreateWithAttributedString(NSAttributedString::initWithString("\u2026", fontAttributes(20)));
    // The width limit includes the token, so the kept text and the ellipsis together must fit in
    // half the line.
    auto cut = CTLineCreateTruncatedLine(line, width / 2, kCTLineTruncationEnd, token);
    ASSERT_TRUE(cut);
    EXPECT_LE(CTLineGetTypographicBounds(cut, nullptr, nullptr, nullptr), width / 2);
    // A line that already fits comes back as the same line. Below, a width of 1 cannot hold even
    // the token, and the result is null.
    EXPECT_EQ(CTLineCreateTruncatedLine(line, width + 1, kCTLineTruncationEnd, token), line);
    EXPECT_FALSE(CTLineCreateTruncatedLine(line, 1, kCTLineTruncationEnd, token));
}

TEST(CoreText, FontsFromDataAndUnknownNames)
{
    EXPECT_EQ(CTFontCreateWithName("NoSuchFace", 14, nullptr)->fontName(), "Helvetica");
    EXPECT_FALSE(CGFontCreateWithDataProvider(CGDataProviderCreateWithData("not a font at all", 17)));
    Ref<NSError> error;
    // Constructs the font object directly, because the creation function refuses unusable data, as
    // above; this way the bad bytes reach registration, which must fail and fill in the error.
    auto font = std::make_shared<CGFont>(std::vector<uint8_t> { 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    EXPECT_FALSE(CTFontManagerRegisterGraphicsFont(font, &error));
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->localizedDescription().empty());
}

TEST(CoreText, DrawsRunsInTheirColoursOrTheContexts)
{
    auto text = NSAttributedString::initWithString("MMMM", fontAttributes(24));
    text->addAttributeValueRange(kCTForegroundColorAttributeName, Value(UIColor::blueColor()), { 0, 2 });
    text->addAttributeValueRange(kCTForegroundColorFromContextAttributeName, Value(true), { 2, 2 });
    auto context = drawnWithRedFill(text, 100, 40);
    int blue = 0, red = 0;
    auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    size_t bpr = CGBitmapContextGetBytesPerRow(context);
    // Both start outside the bitmap's rows, so if nothing were drawn topRow would stay 40 and fail
    // its check.
    int topRow = 40, bottomRow = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 100; ++x) {
            const uint8_t* px = p + static_cast<size_t>(y) * bpr + static_cast<size_t>(x) * 4;
            // Counts only fully covered pixels of the pure colour; antialiased edges, with a lower
            // alpha, are left out of both counts but still widen the row range below.
            if (px[3] == 255 && px[2] == 255 && px[0] == 0)
                ++blue;
            if (px[3] == 255 && px[0] == 255 && px[2] == 0)
                ++red;
            if (px[3]) {
                topRow = std::min(topRow, y);
                bottomRow = std::max(bottomRow, y);
            }
        }
    }
    EXPECT_GT(blue, 20);
    EXPECT_GT(red, 20);
    // Upright text near the top of the frame: the first line's glyphs sit in the upper rows.
    EXPECT_LT(topRow, 10);
    EXPECT_LT(bottomRow, 30);
}

// A text in one colour draws exactly as the same glyphs do in a text of several colours: "MM"
// alone in a colour, and "MM" in that colour followed by a space in another, give the same pixels
// whatever the context's own fill colour, translucent colours included.
TEST(CoreText, TextInOneColourDrawsAsTheSameRunsAmongOthers)
{
    // With the null colour, "MM" gets no colour attribute in either text, so both must settle on
    // the same default.
    const struct {
        const char* name;
        Ref<UIColor> color;
    } cases[] = {
        { "blue", UIColor::blueColor() },
        { "grey", UIColor::colorWithRedGreenBlueAlpha(0x62 / 255.0f, 0x62 / 255.0f, 0x62 / 255.0f, 1) },
        { "translucent green", UIColor::colorWithRedGreenBlueAlpha(0.1f, 0.8f, 0.3f, 0.45f) },
        { "none (black)", nullptr },
    };
    auto draw = [](const Ref<NSAttributedString>& text) {
        auto context = drawnWithRedFill(text, 80, 40);
        auto* p = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
        // Copies whole rows, at the context's own stride, so two drawings can be compared byte by
        // byte.
        return std::vector<uint8_t>(p, p + CGBitmapContextGetBytesPerRow(context) * 40);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alone = NSAttributedString::initWithString("MM", fontAttributes(24));
        auto among = NSAttributedString::initWithString("MM ", fontAttributes(24));
        if (c.color) {
            alone->addAttributeValueRange(kCTForegroundColorAttributeName, Value(c.color), { 0, 2 });
            among->addAttributeValueRange(kCTForegroundColorAttributeName, Value(c.color), { 0, 2 });
        }
        // A space leaves no ink, so the yellow adds a second run without changing the expected
        // pixels.
        among->addAttributeValueRange(kCTForegroundColorAttributeName, Value(UIColor::yellowColor()), { 2, 1 });
        auto pixels = draw(alone);
        EXPECT_EQ(pixels, draw(among));
        // Two blank bitmaps would also be equal; this makes sure that something was drawn.
        EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint8_t v) { return v != 0; }), 100);
    }
}

// A frame of a slice of the text: its lines' ranges, offsets and runs are in the whole text's
// UTF-16 indexes (characters outside the basic plane count two, combining marks one, counted by
// hand here), and they read the same after the frame was drawn for real and before.
TEST(CoreText, SliceLinesKeepTheirIndexesAndRunsAfterDrawing)
{
    // "a😀b\n" is 5 units; "e\u0301te\u0301" 5; "𝄞𠀋 x" 6.
    auto text = NSAttributedString::initWithString(
        "a\U0001F600b\ne\u0301te\u0301\n\U0001D11E\U0002000B x", fontAttributes(20));
    // The newline after the second paragraph makes the total 5 + 5 + 1 + 6 = 17. The last
    // paragraph therefore starts at 11, and { 13, 2 } is its second character.
    ASSERT_EQ(text->length(), 17u);
    text->addAttributeValueRange(kCTForegroundColorAttributeName, Value(UIColor::blueColor()), { 13, 2 });
    auto framesetter = CTFramesetterCreateWithAttributedString(text);
    // Starting at 5 skips the first paragraph, and a length of 0 means up to the end of the text.
    // The height of 0 sets no limit here, as the size has to hold both lines.
    CGSize size = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, { 5, 0 }, Value(), { 400, 0 }, nullptr);
    auto frame = CTFramesetterCreateFrame(
        framesetter, { 5, 0 }, CGPathCreateWithRect(CGRectMake(0, 0, 400, size.height), nullptr), Value());
    auto lines = CTFrameGetLines(frame);
    ASSERT_EQ(lines.size(), 2u);
    // The first line covers 5-9, without the newline at 10, and the second 11-16. Index 7 follows
    // the first e and its accent; 13 follows the first character of the last line, which takes two
    // units.
    const struct {
        NSRange range;
        NSInteger inside; // an index after a character outside the basic plane or a combining mark
    } expected[] = { { { 5, 5 }, 7 }, { { 11, 6 }, 13 } };
    // What is read from the lines and runs in one go. The comparison is exact, with no tolerance,
    // since drawing should not move anything at all.
    struct Reading {
        std::vector<CGFloat> offsets;
        std::vector<NSInteger> indexes;
        std::vector<CGFloat> runPositions;
        bool operator==(const Reading&) const = default;
    };
    // Captured by reference in read, so it must be filled before the first call; otherwise no run
    // positions would be compared.
    std::vector<CTRunRef> runs;
    auto read = [&] {
        Reading reading;
        for (size_t l = 0; l < lines.size(); ++l) {
            SCOPED_TRACE(l);
            const auto& line = lines[l];
            EXPECT_EQ(CTLineGetStringRange(line), expected[l].range);
            NSRange range = expected[l].range;
            CGFloat start = CTLineGetOffsetForStringIndex(line, NSInteger(range.location), nullptr);
            CGFloat inside = CTLineGetOffsetForStringIndex(line, expected[l].inside, nullptr);
            CGFloat end = CTLineGetOffsetForStringIndex(line, NSInteger(range.location + range.length), nullptr);
            // Offsets count from the line's own start even though the indexes are the whole
            // text's, so index 5 or 11 gives 0.
            EXPECT_EQ(start, 0);
            EXPECT_GT(inside, start);
            EXPECT_GT(end, inside);
            reading.offsets.insert(reading.offsets.end(), { start, inside, end });
            reading.indexes.push_back(CTLineGetStringIndexForPosition(line, CGPointMake(end + 5, 0)));
            EXPECT_EQ(reading.indexes.back(), NSInteger(range.location + range.length));
        }
        for (const auto& run : runs)
            for (const auto& position : CTRunGetPositions(run, { 0, 0 }))
                reading.runPositions.push_back(position.x);
        return reading;
    };
    // The coloured character separates the one before it from the " x" after it. These same run
    // objects are read again after drawing, which checks that runs already handed out stay
    // unchanged.
    runs = CTLineGetGlyphRuns(lines[1]);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(CTRunGetStringRange(runs[1]), NSMakeRange(13, 2));
    Reading before = read();

    auto context = CGBitmapContextCreate(
        nullptr, 400, size_t(size.height), 8, 0, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(context);
    // The second pass draws a frame that has already been drawn once.
    for (int pass = 0; pass < 2; ++pass)
        CTFrameDraw(frame, context);
    EXPECT_TRUE(read() == before);
}
