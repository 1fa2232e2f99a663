/*
 * Lays out attributed strings with Pango and offers the result as framesetters, frames, lines and
 * runs that are drawn through cairo. A framesetter makes a Layout for a text range and width,
 * linesOf turns the engine's lines into CTLine objects, and frames, lines and runs share that
 * Layout through shared pointers. Callers index text in UTF-16 units while Pango counts UTF-8
 * bytes, so indexes pass through the Layout's IndexMap after the object's `base` is taken off.
 * Calls that touch a Pango layout are made under TextEngine::lock(). Pango can lay a text out
 * again when drawing settings change, so cached lines and boxes are kept only while the layout's
 * serial number stays the same.
 */
#include "graphics/CoreText.h"

#include "foundation/NSError.h"
#include "foundation/NSString.h"
#include "graphics/CGContextPrivate.h"
#include "graphics/TextDrawingCount.h"
#include "graphics/TextEnginePrivate.h"
#include "graphics/UIColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

// Named rather than anonymous: the text objects below hold layouts.
namespace CoreTextLayout {

// The code point at `i` and the units it takes; a lone surrogate reads as the replacement
// character.
char32_t codePointAt(std::u16string_view text, size_t i, size_t& units)
{
    char32_t cp = text[i];
    units = 1;
    // The bounds test comes before the look at the next unit, so a high surrogate at the very end
    // counts as lone. For the pair D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        units = 2;
        return 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
    }
    return cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp;
}

// UTF-16 index <-> UTF-8 byte offset tables for one text.
struct IndexMap {
    std::string utf8;
    std::vector<int> byteOfUnit; // size units + 1
    std::vector<NSUInteger> unitOfByte; // size bytes + 1

    // Builds both tables in one pass. For "aé" the bytes number three, so byteOfUnit becomes 0, 1,
    // 3 and unitOfByte becomes 0, 1, 1, 2. An empty text leaves one zero entry in each table, so
    // lookups have something to return.
    explicit IndexMap(const std::u16string& text)
    {
        byteOfUnit.assign(text.size() + 1, 0);
        for (size_t i = 0; i < text.size();) {
            byteOfUnit[i] = static_cast<int>(utf8.size());
            size_t units = 1;
            char32_t cp = codePointAt(text, i, units);
            // Both halves of a surrogate pair map to the pair's first byte, so an index between
            // them still lands on a character boundary.
            if (units == 2)
                byteOfUnit[i + 1] = static_cast<int>(utf8.size());
            size_t before = utf8.size();
            NSString::appendUTF8(utf8, cp);
            // The table is kept one slot longer than the bytes. The resize fills only the slots it
            // adds, and the slot at `before` already exists from the previous character with that
            // character's index, so the loop below has to overwrite it.
            unitOfByte.resize(utf8.size() + 1, static_cast<NSUInteger>(i));
            for (size_t b = before; b < utf8.size(); ++b)
                unitOfByte[b] = static_cast<NSUInteger>(i);
            i += units;
        }
        byteOfUnit[text.size()] = static_cast<int>(utf8.size());
        unitOfByte.resize(utf8.size() + 1);
        unitOfByte[utf8.size()] = static_cast<NSUInteger>(text.size());
    }
    // An index past the end gives the offset just after the last byte.
    int byte(NSUInteger unit) const { return byteOfUnit[std::min<size_t>(unit, byteOfUnit.size() - 1)]; }
    NSUInteger unit(int byteIndex) const
    {
        // A negative byte index is taken as 0 and one past the end gives the text's length. A byte
        // in the middle of a character gives that character's first unit.
        return unitOfByte[std::clamp<size_t>(static_cast<size_t>(std::max(0, byteIndex)), 0, unitOfByte.size() - 1)];
    }
};

// The same fallback serves the layout's font description and CTRunGetTypographicBounds, so a run
// without a font is laid out and measured with the same face.
Ref<UIFont> fontOf(const Value& attributes)
{
    if (auto font = attributes[kCTFontAttributeName].objectAs<UIFont>())
        return font;
    return UIFont::fontWithNameSize("Helvetica", 12);
}

// The "NSColor" entry is looked at only when the first key holds no UIColor. The result may be
// null, which engineColorOf turns into opaque black.
Ref<UIColor> colorOf(const Value& attributes)
{
    if (auto c = attributes[kCTForegroundColorAttributeName].objectAs<UIColor>())
        return c;
    return attributes["NSColor"].objectAs<UIColor>();
}

// A run's colour in the engine's steps of 1/65535, the alpha at least one step.
std::array<guint16, 4> engineColorOf(const Value& attributes)
{
    auto color = colorOf(attributes);
    CGFloat rgba[4] = { 0, 0, 0, 1 };
    if (color)
        color->CGColor()->getRGBA(rgba);
    // An alpha of 0.5 becomes 32767, since the cast cuts off the fraction. The lower limit on
    // alpha matters because Pango takes a foreground alpha of zero as "not set" rather than as
    // clear.
    return { static_cast<guint16>(rgba[0] * 65535), static_cast<guint16>(rgba[1] * 65535),
        static_cast<guint16>(rgba[2] * 65535), static_cast<guint16>(std::max<CGFloat>(rgba[3], 1.0f / 65535) * 65535) };
}

// The colour every run of `text` is drawn in, when they all take the same one from their
// attributes (none from the context).
std::optional<std::array<guint16, 4>> uniformColorOf(const NSAttributedString& text)
{
    // Stays empty for a text without runs. Two red runs give red, while a red and a blue one give
    // nothing, and the Layout then puts a colour on each run instead. A run with no colour counts
    // as black here.
    std::optional<std::array<guint16, 4>> uniform;
    for (const auto& run : text.runs()) {
        if (run.attributes[kCTForegroundColorFromContextAttributeName].boolValue())
            return std::nullopt;
        auto color = engineColorOf(run.attributes);
        if (uniform && *uniform != color)
            return std::nullopt;
        uniform = color;
    }
    return uniform;
}

// Where the engine put one line of a layout, in the layout's own UTF-16 indexes and points.
struct LineBox {
    NSUInteger start { 0 }, length { 0 };
    double width { 0 }, ascent { 0 }, descent { 0 };
    double x { 0 }; // alignment, indent
    double baseline { 0 }; // from the layout's top
};

// A laid-out text: the engine layout for the whole attributed string (or a part of it).
struct Layout {
    // Must stay declared before `map`: members are initialised in declaration order, and `map` is
    // built from this text.
    Ref<NSAttributedString> text;
    IndexMap map;
    PangoLayout* layout { nullptr };

    // Translates each run's attributes into Pango attributes over the matching byte range, then
    // applies the paragraph settings to the layout as a whole. `t` must not be null. A width that
    // is zero, negative or at least 1e7 means no wrapping.
    Layout(Ref<NSAttributedString> t, double width)
        : text(std::move(t))
        , map(text->utf16())
    {
        std::lock_guard lock(TextEngine::lock());
        layout = TextEngine::createLayout();
        pango_layout_set_text(layout, map.utf8.c_str(), static_cast<int>(map.utf8.size()));
        PangoAttrList* list = pango_attr_list_new();
        Ref<NSParagraphStyle> paragraph;
        // A text in one colour is drawn in it from the drawing's source rather than through a
        // colour attribute on every run: the engine then copies and applies no colour for each
        // item it lays out, which is most of a page of short paragraphs.
        uniformColor = uniformColorOf(*text);
        for (const auto& run : text->runs()) {
            guint start = static_cast<guint>(map.byte(run.location)),
                  end = static_cast<guint>(map.byte(run.location + run.length));
            // Pango attribute ranges are in bytes with the end exclusive, and a new attribute
            // covers the whole text until it is given a range. The list takes ownership of `a`, so
            // it is not freed here.
            auto add = [&](PangoAttribute* a) {
                a->start_index = start;
                a->end_index = end;
                pango_attr_list_insert(list, a);
            };
            PangoFontDescription* d = TextEngine::fontDescription(*fontOf(run.attributes));
            // The attribute keeps its own copy of the description, which is why `d` is freed
            // straight after.
            add(pango_attr_font_desc_new(d));
            pango_font_description_free(d);
            if (run.attributes[kCTUnderlineStyleAttributeName].intValue() != 0)
                add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (run.attributes[kCTStrikethroughStyleAttributeName].intValue() != 0)
                add(pango_attr_strikethrough_new(TRUE));
            // Pango lengths are integers in units of 1/PANGO_SCALE point, with 1024 units to the
            // point: a kern of 1.5 becomes 1536.
            if (float kern = run.attributes[kCTKernAttributeName].floatValue(); kern != 0)
                add(pango_attr_letter_spacing_new(static_cast<int>(kern * PANGO_SCALE)));
            // A run that takes its colour from the context gets no colour attribute, so it is
            // drawn with the cairo source that CTLineDraw sets from the context's fill.
            if (!uniformColor && !run.attributes[kCTForegroundColorFromContextAttributeName].boolValue()) {
                auto color = engineColorOf(run.attributes);
                add(pango_attr_foreground_new(color[0], color[1], color[2]));
                add(pango_attr_foreground_alpha_new(color[3]));
            }
            // Pango holds alignment, spacing and indent per layout, not per run, so the first run
            // that has a paragraph style decides them for the whole text.
            if (!paragraph)
                paragraph = run.attributes[kCTParagraphStyleAttributeName].objectAs<NSParagraphStyle>();
        }
        pango_layout_set_attributes(layout, list);
        // The layout holds its own reference to the list, so only the one from its creation is
        // given up.
        pango_attr_list_unref(list);
        if (paragraph) {
            pango_layout_set_alignment(layout,
                paragraph->alignment() == NSTextAlignmentCenter      ? PANGO_ALIGN_CENTER
                    : paragraph->alignment() == NSTextAlignmentRight ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
            // Justification is a separate switch in Pango, so a justified paragraph has left
            // alignment above and is stretched by this flag.
            pango_layout_set_justify(layout, paragraph->alignment() == NSTextAlignmentJustified);
            pango_layout_set_spacing(layout, static_cast<int>(paragraph->lineSpacing() * PANGO_SCALE));
            // Pango's indent is the first line's offset from the others: a first-line indent of 20
            // and a head indent of 5 give 15 points, or 15360 units. A negative value makes a
            // hanging indent, where Pango shifts the later lines instead.
            pango_layout_set_indent(
                layout, static_cast<int>((paragraph->firstLineHeadIndent() - paragraph->headIndent()) * PANGO_SCALE));
        }
        // Without a width Pango breaks lines only at hard breaks. PANGO_WRAP_WORD_CHAR breaks
        // between words and falls back to characters when a single word is wider than the line.
        if (width > 0 && width < 1e7) {
            pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
            pango_layout_set_wrap(layout,
                paragraph && paragraph->lineBreakMode() == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR
                                                                                     : PANGO_WRAP_WORD_CHAR);
        }
    }
    // Takes the engine lock itself, on whichever thread drops the last reference. layoutOf
    // replaces its cached layout before it takes the lock for the serial.
    ~Layout()
    {
        std::lock_guard lock(TextEngine::lock());
        if (drawnOptions)
            cairo_font_options_destroy(drawnOptions);
        g_object_unref(layout);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    // The one colour of every run of the text, in the engine's steps, when there is one.
    std::optional<std::array<guint16, 4>> uniformColor;

    // The engine's line `index`. The engine keeps its lines in a list, so they are read out once
    // for as long as the engine has not laid the text out again. Caller holds the engine lock.
    PangoLayoutLine* line(int index)
    {
        // The stored pointers belong to the Pango layout and go stale when it is laid out again,
        // which the serial reveals. An index out of range gives null.
        guint serial = pango_layout_get_serial(layout);
        if (serial != linesSerial) {
            lines.clear();
            for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next)
                lines.push_back(static_cast<PangoLayoutLine*>(l->data));
            linesSerial = serial;
        }
        return index >= 0 && size_t(index) < lines.size() ? lines[size_t(index)] : nullptr;
    }

    // Gives the engine the drawing's transform and font options before a line is drawn with
    // `cr`. The engine lays the whole text out again each time it is told, even when nothing
    // changed, so it is told only when the transform's linear part or the surface's font
    // options differ from the last time. Caller holds the engine lock.
    void prepareForDrawing(cairo_t* cr)
    {
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_surface_get_font_options(cairo_get_target(cr), options);
        // The translation is left out of the comparison, so drawing the lines of a page one below
        // another does not cause a new layout for each line.
        if (drawnOptions && matrix.xx == drawnMatrix.xx && matrix.yx == drawnMatrix.yx && matrix.xy == drawnMatrix.xy
            && matrix.yy == drawnMatrix.yy && cairo_font_options_equal(options, drawnOptions)) {
            cairo_font_options_destroy(options);
            return;
        }
        // This can change the layout's serial, which makes line() and lineBoxes() read the lines
        // afresh on their next call. Line pointers obtained earlier must not be used after it.
        pango_cairo_update_layout(cr, layout);
        if (drawnOptions)
            cairo_font_options_destroy(drawnOptions);
        // The member takes over ownership of `options`; it is freed at the next replacement or in
        // the destructor.
        drawnOptions = options;
        drawnMatrix = matrix;
    }

    // Where the engine put each line, read out once for as long as it has not laid the text out
    // again (measuring a text and then making its frame reads them once). Caller holds the engine
    // lock.
    const std::vector<LineBox>& lineBoxes()
    {
        // The returned reference points at the cache itself, which a later call may refill, so
        // callers keep the lock for as long as they read it.
        guint serial = pango_layout_get_serial(layout);
        if (serial == boxesSerial)
            return boxes;
        boxes.clear();
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        // The iterator starts on the first line, and Pango gives even an empty text one line, so
        // the body runs before the first test.
        do {
            PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(iter);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            LineBox box;
            box.start = map.unit(pl->start_index);
            // The length is the difference of two mapped ends, because Pango's own length counts
            // bytes: a line holding only "é" has a length of 2 there and 1 here.
            box.length = map.unit(pl->start_index + pl->length) - box.start;
            PangoRectangle lineLogical;
            // These extents are relative to the line's baseline with y running down, whereas the
            // iterator's are relative to the layout and serve only for x. With y at -12288 and a
            // height of 15360 units, the ascent is 12 points and the descent 3.
            pango_layout_line_get_extents(pl, nullptr, &lineLogical);
            box.width = static_cast<double>(lineLogical.width) / PANGO_SCALE;
            box.ascent = static_cast<double>(-lineLogical.y) / PANGO_SCALE;
            box.descent = static_cast<double>(lineLogical.height + lineLogical.y) / PANGO_SCALE;
            box.x = static_cast<double>(logical.x) / PANGO_SCALE;
            box.baseline = static_cast<double>(pango_layout_iter_get_baseline(iter)) / PANGO_SCALE;
            boxes.push_back(box);
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        boxesSerial = serial;
        return boxes;
    }

private:
    std::vector<PangoLayoutLine*> lines;
    // Pango's serials start above zero, so the first call finds a mismatch and fills the cache.
    // The same holds for boxesSerial.
    guint linesSerial { 0 };
    std::vector<LineBox> boxes;
    guint boxesSerial { 0 };
    cairo_matrix_t drawnMatrix {};
    // Null until the first drawing, which makes that drawing tell the engine its settings whatever
    // the matrix is. Owned by this object.
    cairo_font_options_t* drawnOptions { nullptr };
};

} // namespace CoreTextLayout

// The part of one line that has a single set of attributes. `range` counts in the framesetter's
// text; taking off `base` gives the index that the layout's text and map use.
class CTRun {
public:
    std::shared_ptr<CoreTextLayout::Layout> layout;
    int lineIndex { 0 }; // the engine line it is part of
    NSRange range;
    Value attributes;
    NSUInteger base { 0 }; // string index of the layout's first unit
    // Looks the engine line up by index each time instead of keeping a pointer, since a new layout
    // replaces the engine's lines. The caller must hold the engine lock.
    PangoLayoutLine* pangoLine() const { return layout->line(lineIndex); }
};

class CTLine {
public:
    std::shared_ptr<CoreTextLayout::Layout> layout;
    int index { 0 };
    NSRange range;
    // The offset between the line's string indexes (in the framesetter's text) and its layout's
    // own text, which may be a slice of it.
    NSUInteger base { 0 };
    // Copied from the LineBox when the line is made, so these can be read without the engine lock.
    double width { 0 }, ascent { 0 }, descent { 0 };
    double x { 0 }; // the line's x within its layout (alignment, indent)
    double baseline { 0 }; // from the layout's top
    PangoLayoutLine* pangoLine() const { return layout->line(index); }
};

// `lines` and `origins` run in parallel: origins[i] is the baseline start of lines[i], measured
// from the lower left corner of `rect` with y running up.
class CTFrame {
public:
    std::shared_ptr<CoreTextLayout::Layout> layout;
    CGRect rect;
    CGPathRef path;
    NSRange range;
    std::vector<CTLineRef> lines;
    std::vector<CGPoint> origins;
};

class CTFramesetter {
public:
    Ref<NSAttributedString> text;
    // The layout made last, of `layoutRange` at `layoutWidth`: a frame or size asked for the same
    // range and width takes it (measuring a text and then drawing it lays it out once) while the
    // engine has not laid it out again since (its serial).
    std::shared_ptr<CoreTextLayout::Layout> layout;
    NSRange layoutRange {};
    double layoutWidth { 0 };
    guint layoutSerial { 0 };
};

namespace {

// Makes line objects whose ranges count in the caller's text. With a `baseUnit` of 100, a box
// starting at unit 12 gives a line at 112, and `base` keeps the 100 so that it can be taken off
// again.
std::vector<CTLineRef> linesOf(const std::shared_ptr<CoreTextLayout::Layout>& layout, NSUInteger baseUnit)
{
    std::vector<CTLineRef> lines;
    std::lock_guard lock(TextEngine::lock());
    const auto& boxes = layout->lineBoxes();
    lines.reserve(boxes.size());
    for (size_t index = 0; index < boxes.size(); ++index) {
        const CoreTextLayout::LineBox& box = boxes[index];
        auto line = std::make_shared<CTLine>();
        line->layout = layout;
        line->index = static_cast<int>(index);
        line->range = { baseUnit + box.start, box.length };
        line->base = baseUnit;
        line->width = box.width;
        line->ascent = box.ascent;
        line->descent = box.descent;
        line->x = box.x;
        line->baseline = box.baseline;
        lines.push_back(std::move(line));
    }
    return lines;
}

// The layout of the framesetter's text in `range` (length 0: to the end) at `width`.
std::shared_ptr<CoreTextLayout::Layout> layoutOf(CTFramesetter& fs, NSRange range, double width)
{
    // Length 0 is resolved before the comparison, so that it matches a request that spells the
    // length out: in a text of 50 units, {10, 0} becomes {10, 40}. The minimum keeps the unsigned
    // subtraction from wrapping.
    if (range.length == 0)
        range.length = fs.text->length() - std::min(range.location, fs.text->length());
    if (fs.layout && fs.layoutRange.location == range.location && fs.layoutRange.length == range.length
        && fs.layoutWidth == width) {
        std::lock_guard lock(TextEngine::lock());
        // Drawing under another transform may have laid the cached text out again with other
        // metrics. A new Layout is then made, while lines and frames made earlier keep the old one
        // alive through their shared pointers.
        if (pango_layout_get_serial(fs.layout->layout) == fs.layoutSerial)
            return fs.layout;
    }
    fs.layout = std::make_shared<CoreTextLayout::Layout>(fs.text->attributedSubstringFromRange(range), width);
    fs.layoutRange = range;
    fs.layoutWidth = width;
    std::lock_guard lock(TextEngine::lock());
    // Read only after the constructor has finished, because setting the text, attributes and width
    // changes the serial.
    fs.layoutSerial = pango_layout_get_serial(fs.layout->layout);
    return fs.layout;
}

} // namespace

// The unnamed transform is not used, so the font is the same whatever matrix is passed.
CTFontRef CTFontCreateWithName(const std::string& name, CGFloat size, const CGAffineTransform*)
{
    // An unknown name gives the default face, as the platform's text system does.
    if (auto font = UIFont::fontWithNameSize(name, size))
        return font;
    return UIFont::fontWithNameSize("Helvetica", size);
}

CGFloat CTFontGetAscent(const CTFontRef& font)
{
    return font ? font->ascender() : 0;
}
CGFloat CTFontGetDescent(const CTFontRef& font)
{
    // A font's descender is negative below the baseline, while this function reports the descent
    // as a positive distance.
    return font ? -font->descender() : 0;
}
CGFloat CTFontGetLeading(const CTFontRef& font)
{
    return font ? font->leading() : 0;
}
CGFloat CTFontGetSize(const CTFontRef& font)
{
    return font ? font->pointSize() : 0;
}
CGFloat CTFontGetUnderlinePosition(const CTFontRef& font)
{
    return font ? font->underlinePosition() : 0;
}
CGFloat CTFontGetUnderlineThickness(const CTFontRef& font)
{
    return font ? font->underlineThickness() : 0;
}

CGFontRef CGFontCreateWithDataProvider(const CGDataProviderRef& provider)
{
    // The size test also guarantees the four bytes read for the tag below.
    if (!provider || provider->bytes().size() < 12)
        return nullptr;
    const auto& b = provider->bytes();
    // TrueType, OpenType (CFF) and TrueType collections start with these tags.
    uint32_t tag = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    // Only the tag is checked here, so a font that this function returns can still fail to
    // register.
    if (tag != 0x00010000 && tag != 0x4F54544F && tag != 0x74727565 && tag != 0x74746366)
        return nullptr;
    return std::make_shared<CGFont>(b);
}

bool CTFontManagerRegisterGraphicsFont(const CGFontRef& font, Ref<NSError>* error)
{
    std::string reason;
    std::string name = font ? UIFont::registerFontData(font->data(), &reason) : std::string();
    // An empty name stands for both failures, a null font and data that registerFontData did not
    // take. The error code tells them apart: 101 for the null font, 105 for the other. `error` may
    // be null.
    if (name.empty()) {
        if (error) {
            *error = NSError::errorWithDomain("com.apple.CoreText.CTFontManagerErrorDomain", font ? 105 : 101,
                Value::dictionary({ { Value(NSLocalizedDescriptionKey),
                    Value(reason.empty() ? "The font could not be registered." : reason) } }));
        }
        return false;
    }
    font->setPostScriptName(name);
    return true;
}

// Applies the settings in order, so when two of them write the same property the later one wins.
Ref<NSParagraphStyle> CTParagraphStyleCreate(const std::vector<CTParagraphStyleSetting>& settings)
{
    auto style = NSParagraphStyle::mutableParagraphStyle();
    for (const auto& s : settings) {
        switch (s.spec) {
        case kCTParagraphStyleSpecifierAlignment: {
            // The text system numbers alignments left 0, right 1, centre 2, justified 3, natural 4.
            int v = static_cast<int>(s.value);
            // Numbers outside 1 to 4 fall through to left alignment. The value is cut to an
            // integer first, so 2.0 selects centre.
            style->setAlignment(v == 1 ? NSTextAlignmentRight
                    : v == 2           ? NSTextAlignmentCenter
                    : v == 3           ? NSTextAlignmentJustified
                    : v == 4           ? NSTextAlignmentNatural
                                       : NSTextAlignmentLeft);
            break;
        }
        case kCTParagraphStyleSpecifierFirstLineHeadIndent:
            style->setFirstLineHeadIndent(s.value);
            break;
        case kCTParagraphStyleSpecifierHeadIndent:
            style->setHeadIndent(s.value);
            break;
        case kCTParagraphStyleSpecifierTailIndent:
            style->setTailIndent(s.value);
            break;
        case kCTParagraphStyleSpecifierLineBreakMode:
            // Unlike alignment, the number is taken over as it is, without a mapping.
            style->setLineBreakMode(static_cast<NSLineBreakMode>(static_cast<int>(s.value)));
            break;
        case kCTParagraphStyleSpecifierLineHeightMultiple:
            style->setLineHeightMultiple(s.value);
            break;
        case kCTParagraphStyleSpecifierMaximumLineHeight:
            style->setMaximumLineHeight(s.value);
            break;
        case kCTParagraphStyleSpecifierMinimumLineHeight:
            style->setMinimumLineHeight(s.value);
            break;
        case kCTParagraphStyleSpecifierLineSpacing:
        // Both specifiers write the one line spacing value, just as the two paragraph spacing
        // specifiers below share one property.
        case kCTParagraphStyleSpecifierLineSpacingAdjustment:
            style->setLineSpacing(s.value);
            break;
        case kCTParagraphStyleSpecifierParagraphSpacing:
        case kCTParagraphStyleSpecifierParagraphSpacingBefore:
            style->setParagraphSpacing(s.value);
            break;
        }
    }
    return style;
}

CTFramesetterRef CTFramesetterCreateWithAttributedString(const Ref<NSAttributedString>& text)
{
    if (!text)
        return nullptr;
    auto fs = std::make_shared<CTFramesetter>();
    fs->text = NSAttributedString::initWithAttributedString(text);
    return fs;
}

CGSize CTFramesetterSuggestFrameSizeWithConstraints(
    const CTFramesetterRef& fs, NSRange range, const Value&, CGSize constraints, NSRange* fitRange)
{
    if (!fs)
        return CGSizeZero;
    // A start past the end becomes an empty range at the end, which keeps the later index
    // arithmetic within the text.
    if (range.location > fs->text->length())
        range = { fs->text->length(), 0 };
    auto layout = layoutOf(*fs, range, constraints.width);
    // A height of zero, a negative one or one of at least 1e7 counts as unlimited.
    double maxHeight = constraints.height > 0 && constraints.height < 1e7 ? constraints.height : INFINITY;
    double width = 0, height = 0;
    NSUInteger end = range.location;
    std::lock_guard lock(TextEngine::lock());
    const auto& boxes = layout->lineBoxes();
    for (const auto& box : boxes) {
        double bottom = box.baseline + box.descent;
        // The first line is counted even when it is too tall, so the result covers at least one
        // line. With line bottoms at 12, 24 and 36 and a limit of 30, the height is 24 and the
        // fitted range ends with the second line. The 0.01 absorbs rounding.
        if (bottom > maxHeight + 0.01 && &box != &boxes.front())
            break;
        width = std::max(width, box.x + box.width);
        height = bottom;
        end = range.location + box.start + box.length;
    }
    if (fitRange)
        *fitRange = { range.location, end - range.location };
    // The width is rounded up to a hundredth, 83.121 to 83.13 for example, so that a layout made
    // at the suggested width is not narrower than the measured lines.
    return { static_cast<CGFloat>(std::ceil(width * 100) / 100), static_cast<CGFloat>(height) };
}

CTFrameRef CTFramesetterCreateFrame(const CTFramesetterRef& fs, NSRange range, const CGPathRef& path, const Value&)
{
    if (!fs || !path)
        return nullptr;
    // Only the path's bounding box shapes the frame; lines do not follow the outline inside it. A
    // path without elements has a null box and gives no frame.
    CGRect rect = CGPathGetBoundingBox(path);
    if (CGRectIsNull(rect))
        return nullptr;
    if (range.location > fs->text->length())
        range = { fs->text->length(), 0 };
    auto frame = std::make_shared<CTFrame>();
    frame->rect = rect;
    frame->path = path;
    frame->layout = layoutOf(*fs, range, rect.size.width);
    // Applies the same meaning of length 0 as layoutOf. The clamp above keeps the subtraction from
    // going below zero.
    NSUInteger length = range.length ? range.length : fs->text->length() - range.location;
    frame->range = { range.location, length };
    // The height test covers the first line as well: a frame 10 points tall given a 14-point line
    // ends up with no lines, although the suggested size would still count that line.
    for (const auto& line : linesOf(frame->layout, range.location)) {
        // Only whole lines that fit the frame's height are part of it.
        if (line->baseline + line->descent > rect.size.height + 0.01)
            break;
        frame->lines.push_back(line);
        // Turns the baseline's distance from the top into a height above the bottom: in a frame
        // 100 points tall, a baseline 12 from the top becomes y = 88.
        frame->origins.push_back(
            { static_cast<CGFloat>(line->x), static_cast<CGFloat>(rect.size.height - line->baseline) });
    }
    return frame;
}

std::vector<CTLineRef> CTFrameGetLines(const CTFrameRef& frame)
{
    return frame ? frame->lines : std::vector<CTLineRef> {};
}

std::vector<CGPoint> CTFrameGetLineOrigins(const CTFrameRef& frame, NSRange range)
{
    if (!frame)
        return {};
    // The range counts lines, not characters, and length 0 means up to the last one. With five
    // origins, {3, 10} gives the final two, and a start past the end gives none.
    size_t start = std::min<size_t>(range.location, frame->origins.size());
    size_t end = range.length ? std::min<size_t>(start + range.length, frame->origins.size()) : frame->origins.size();
    return { frame->origins.begin() + static_cast<ptrdiff_t>(start),
        frame->origins.begin() + static_cast<ptrdiff_t>(end) };
}

NSRange CTFrameGetStringRange(const CTFrameRef& frame)
{
    return frame ? frame->range : NSRange {};
}

NSRange CTFrameGetVisibleStringRange(const CTFrameRef& frame)
{
    // A frame in which no line fitted reports an empty range at its own start.
    if (!frame || frame->lines.empty())
        return frame ? NSRange { frame->range.location, 0 } : NSRange {};
    const auto& last = frame->lines.back();
    // Runs to the end of the last line kept: a frame starting at 100 whose last line is {140, 20}
    // gives {100, 60}.
    return { frame->range.location, last->range.location + last->range.length - frame->range.location };
}

CGPathRef CTFrameGetPath(const CTFrameRef& frame)
{
    return frame ? frame->path : nullptr;
}

void CTFrameDraw(const CTFrameRef& frame, const CGContextRef& context)
{
    if (!frame || !context)
        return;
    // CTLineDraw draws at the context's text position, so the loop moves that position for each
    // line and the caller's value is put back at the end.
    CGPoint saved = CGContextGetTextPosition(context);
    for (size_t i = 0; i < frame->lines.size(); ++i) {
        CGContextSetTextPosition(
            context, frame->rect.origin.x + frame->origins[i].x, frame->rect.origin.y + frame->origins[i].y);
        CTLineDraw(frame->lines[i], context);
    }
    CGContextSetTextPosition(context, saved.x, saved.y);
}

CTLineRef CTLineCreateWithAttributedString(const Ref<NSAttributedString>& text)
{
    if (!text)
        return nullptr;
    // The width of -1 turns wrapping off. With a base of 0, the line's indexes are those of the
    // text passed in.
    auto layout = std::make_shared<CoreTextLayout::Layout>(NSAttributedString::initWithAttributedString(text), -1);
    auto lines = linesOf(layout, 0);
    if (lines.empty())
        return nullptr;
    // One line for the whole text: hard line breaks inside are laid out on the first line's
    // engine line only when the text has none; otherwise the first line stands for the text.
    return lines.front();
}

NSRange CTLineGetStringRange(const CTLineRef& line)
{
    return line ? line->range : NSRange {};
}
// Counts UTF-16 units. CTRunGetGlyphCount does the same, and CTRunGetPositions gives one position
// per unit, so counts and positions match up.
size_t CTLineGetGlyphCount(const CTLineRef& line)
{
    return line ? line->range.length : 0;
}

double CTLineGetTypographicBounds(const CTLineRef& line, CGFloat* ascent, CGFloat* descent, CGFloat* leading)
{
    if (!line)
        return 0;
    if (ascent)
        *ascent = static_cast<CGFloat>(line->ascent);
    if (descent)
        *descent = static_cast<CGFloat>(line->descent);
    if (leading)
        *leading = 0;
    return line->width;
}

CGRect CTLineGetImageBounds(const CTLineRef& line, const CGContextRef& context)
{
    if (!line)
        return CGRectNull;
    std::lock_guard lock(TextEngine::lock());
    PangoRectangle ink;
    pango_layout_line_get_extents(line->pangoLine(), &ink, nullptr);
    CGPoint p = CGContextGetTextPosition(context);
    // The ink box runs down from the baseline and is flipped to y-up: with the text at y = 50, an
    // ink y of -10 and a height of 12 give a box from 48 to 60.
    return CGRectMake(p.x + static_cast<CGFloat>(ink.x) / PANGO_SCALE,
        p.y - static_cast<CGFloat>(ink.y + ink.height) / PANGO_SCALE, static_cast<CGFloat>(ink.width) / PANGO_SCALE,
        static_cast<CGFloat>(ink.height) / PANGO_SCALE);
}

double CTLineGetTrailingWhitespaceWidth(const CTLineRef& line)
{
    if (!line)
        return 0;
    const auto& text = line->layout->text->utf16();
    NSUInteger base = line->base;
    // Indexes are moved into the layout's own text here, because both the string lookups and the
    // byte map below work on that. Only spaces and tabs count as trailing whitespace.
    NSUInteger first = line->range.location - base, end = first + line->range.length, start = end;
    while (start > first && (text[start - 1] == u' ' || text[start - 1] == u'\t'))
        --start;
    if (start == end)
        return 0;
    std::lock_guard lock(TextEngine::lock());
    int a = 0, b = 0;
    pango_layout_line_index_to_x(line->pangoLine(), line->layout->map.byte(start), 0, &a);
    pango_layout_line_index_to_x(line->pangoLine(), line->layout->map.byte(end), 0, &b);
    return static_cast<double>(b - a) / PANGO_SCALE;
}

NSInteger CTLineGetStringIndexForPosition(const CTLineRef& line, CGPoint position)
{
    if (!line)
        return NSNotFound;
    std::lock_guard lock(TextEngine::lock());
    int index = 0, trailing = 0;
    // Pango returns the byte index of the character hit, and in `trailing` how many characters to
    // step over when the position is in its far half. Only x matters, measured from the line's
    // start.
    pango_layout_line_x_to_index(line->pangoLine(), static_cast<int>(position.x * PANGO_SCALE), &index, &trailing);
    NSUInteger unit = line->layout->map.unit(index);
    if (trailing > 0)
        unit = line->layout->map.unit(g_utf8_offset_to_pointer(line->layout->map.utf8.c_str() + index, trailing)
            - line->layout->map.utf8.c_str());
    NSUInteger result = unit + line->base;
    return static_cast<NSInteger>(std::min(result, line->range.location + line->range.length));
}

CGFloat CTLineGetOffsetForStringIndex(const CTLineRef& line, NSInteger index, CGFloat* secondaryOffset)
{
    if (!line)
        return 0;
    std::lock_guard lock(TextEngine::lock());
    NSUInteger base = line->base;
    // Clamping to the line's range comes before `base` is taken off, so the unsigned subtraction
    // cannot wrap. An index outside the line gives the offset of its nearer end.
    NSUInteger clamped = std::clamp<NSUInteger>(static_cast<NSUInteger>(std::max<NSInteger>(0, index)),
        line->range.location, line->range.location + line->range.length);
    int x = 0;
    pango_layout_line_index_to_x(line->pangoLine(), line->layout->map.byte(clamped - base), 0, &x);
    CGFloat offset = static_cast<CGFloat>(x) / PANGO_SCALE;
    // Both offsets are the same value here.
    if (secondaryOffset)
        *secondaryOffset = offset;
    return offset;
}

std::vector<CTRunRef> CTLineGetGlyphRuns(const CTLineRef& line)
{
    std::vector<CTRunRef> runs;
    if (!line || line->range.length == 0)
        return runs;
    NSUInteger base = line->base;
    NSUInteger start = line->range.location - base, end = start + line->range.length;
    for (const auto& r : line->layout->text->runs()) {
        // Takes the overlap of an attribute run with the line, both in the layout's indexes: a run
        // from 15 to 30 on a line from 10 to 20 gives 15 to 20. The runs come out in string order.
        NSUInteger a = std::max(r.location, start), b = std::min(r.location + r.length, end);
        if (a >= b)
            continue;
        auto run = std::make_shared<CTRun>();
        run->layout = line->layout;
        run->lineIndex = line->index;
        run->range = { a + base, b - a };
        run->attributes = r.attributes;
        run->base = base;
        runs.push_back(run);
    }
    return runs;
}

bool TextParagraphHasOwnDirection(std::u16string_view paragraph)
{
    return TextParagraphDirection(paragraph) != TextDirection::None;
}

TextDirection TextParagraphDirection(std::u16string_view paragraph)
{
    // The engine's own rule: the first character of strong direction decides, and the search
    // ends at U+0000.
    for (size_t i = 0, units = 1; i < paragraph.size(); i += units) {
        // Sets `units`, by which the loop then advances, so a surrogate pair is judged once as a
        // single character.
        char32_t cp = CoreTextLayout::codePointAt(paragraph, i, units);
        if (cp == 0)
            return TextDirection::None;
        // Deprecated for applications, but it is the rule the engine applies to paragraphs.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        PangoDirection direction = pango_unichar_direction(cp);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (direction != PANGO_DIRECTION_NEUTRAL)
            return direction == PANGO_DIRECTION_RTL ? TextDirection::RightToLeft : TextDirection::LeftToRight;
    }
    return TextDirection::None;
}

NSRange CTRunGetStringRange(const CTRunRef& run)
{
    return run ? run->range : NSRange {};
}
Value CTRunGetAttributes(const CTRunRef& run)
{
    return run ? run->attributes : Value();
}
size_t CTRunGetGlyphCount(const CTRunRef& run)
{
    return run ? run->range.length : 0;
}

std::vector<CGPoint> CTRunGetPositions(const CTRunRef& run, NSRange range)
{
    std::vector<CGPoint> out;
    if (!run)
        return out;
    std::lock_guard lock(TextEngine::lock());
    NSUInteger count = range.length ? range.length : run->range.length;
    // `range` is relative to the run's start, and the second test stops at the run's end when more
    // is asked for. Both halves of a surrogate pair get the same x, because they map to one byte
    // offset.
    for (NSUInteger i = 0; i < count && range.location + i < run->range.length; ++i) {
        NSUInteger local = run->range.location - run->base + range.location + i;
        int x = 0;
        pango_layout_line_index_to_x(run->pangoLine(), run->layout->map.byte(local), 0, &x);
        out.push_back({ static_cast<CGFloat>(x) / PANGO_SCALE, 0 });
    }
    return out;
}

double CTRunGetTypographicBounds(
    const CTRunRef& run, NSRange range, CGFloat* ascent, CGFloat* descent, CGFloat* leading)
{
    if (!run)
        return 0;
    // The vertical metrics come from the run's own font, whereas CTLineGetTypographicBounds
    // reports those of the whole line.
    auto font = CoreTextLayout::fontOf(run->attributes);
    if (ascent)
        *ascent = font->ascender();
    if (descent)
        *descent = -font->descender();
    if (leading)
        *leading = font->leading();
    NSUInteger start = run->range.location - run->base + range.location;
    NSUInteger end = range.length ? start + range.length : run->range.location - run->base + run->range.length;
    std::lock_guard lock(TextEngine::lock());
    int a = 0, b = 0;
    pango_layout_line_index_to_x(run->pangoLine(), run->layout->map.byte(start), 0, &a);
    pango_layout_line_index_to_x(run->pangoLine(), run->layout->map.byte(end), 0, &b);
    // In right-to-left text x falls as the index rises, so the absolute difference is taken.
    return std::fabs(static_cast<double>(b - a)) / PANGO_SCALE;
}

void CTLineDraw(const CTLineRef& line, const CGContextRef& context)
{
    if (!line || !context)
        return;
    CGPoint p = CGContextGetTextPosition(context);
    // Recording and counting come before the backend test, so they also take place for a context
    // that has no backend.
    if (context->isRecording())
        context->record("textLine \""
            + NSString::fromUTF16(
                line->layout->text->utf16().substr(line->range.location - line->base, line->range.length))
            + "\" at " + NSStringFromCGPoint(p));
    ++TextDrawingCount::onThisThread();
    // A line placed at no finite position draws nothing.
    if (!context->backend() || !std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    const auto& fill = context->state().fill;
    CGContextDraw(*context, [&](cairo_t* cr) {
        CGContextApplyUserMatrix(*context);
        // Text is upright in the y-up space of the text system: flip around the baseline.
        cairo_translate(cr, p.x, p.y);
        cairo_scale(cr, 1, -1);
        cairo_move_to(cr, 0, 0);
        // A layout in one colour carries no colour attributes, so the source must supply it.
        // Otherwise the source is the context's fill, which runs with a colour attribute override.
        if (const auto& color = line->layout->uniformColor)
            cairo_set_source_rgba(
                cr, (*color)[0] / 65535.0, (*color)[1] / 65535.0, (*color)[2] / 65535.0, (*color)[3] / 65535.0);
        else
            cairo_set_source_rgba(cr, fill[0], fill[1], fill[2], fill[3]);
        std::lock_guard lock(TextEngine::lock());
        // Must come after the transform is set, since it compares the current matrix, and before
        // the first pangoLine() call below, since it may make the engine replace its lines.
        line->layout->prepareForDrawing(cr);
        if (auto* listener = TextDrawingCount::inkListenerOnThisThread()) {
            // The line is drawn upright around its baseline: the engine's y runs down from it,
            // user space's up.
            PangoRectangle ink;
            pango_layout_line_get_extents(line->pangoLine(), &ink, nullptr);
            // A line without ink, such as one of spaces, is not reported. The context's transform
            // takes the box out of user space.
            if (ink.width > 0 && ink.height > 0)
                listener->push_back(CGRectApplyAffineTransform(
                    CGRectMake(p.x + CGFloat(ink.x) / PANGO_SCALE, p.y - CGFloat(ink.y + ink.height) / PANGO_SCALE,
                        CGFloat(ink.width) / PANGO_SCALE, CGFloat(ink.height) / PANGO_SCALE),
                    CGContextGetCTM(context)));
        }
        pango_cairo_show_layout_line(cr, line->pangoLine());
    });
}

// The unnamed range is not used, so the whole run is drawn. It starts at the context's text
// position, not at the run's offset within its line.
void CTRunDraw(const CTRunRef& run, const CGContextRef& context, NSRange)
{
    if (!run || !context)
        return;
    // Runs draw as part of their line; drawing a run alone draws its text with its attributes.
    auto text = run->layout->text->attributedSubstringFromRange({ run->range.location - run->base, run->range.length });
    CTLineDraw(CTLineCreateWithAttributedString(text), context);
}

CTLineRef CTLineCreateTruncatedLine(
    const CTLineRef& line, double width, CTLineTruncationType type, const CTLineRef& token)
{
    if (!line)
        return nullptr;
    // A line that already fits is returned as the same object, still with its original string
    // indexes.
    if (line->width <= width)
        return line;
    NSUInteger base = line->base;
    auto whole = line->layout->text->attributedSubstringFromRange({ line->range.location - base, line->range.length });
    // Without a token an ellipsis is used, with the attributes of the line's first character so
    // that its font and colour match.
    Ref<NSAttributedString> tokenText = token
        ? token->layout->text->attributedSubstringFromRange(
            { token->range.location - token->base, token->range.length })
        : NSAttributedString::initWithString(
            "\u2026", whole->length() ? whole->attributesAtIndexEffectiveRange(0, nullptr) : Value());
    double tokenWidth = token                         ? token->width
        : CTLineCreateWithAttributedString(tokenText) ? CTLineCreateWithAttributedString(tokenText)->width
                                                      : 0;
    // When even the token alone is too wide there is nothing to return. Past this test, keeping
    // zero characters is known to fit.
    if (tokenWidth > width)
        return nullptr;
    NSUInteger n = whole->length();
    auto build = [&](NSUInteger keep) {
        auto result = NSAttributedString::initWithString("");
        // Splits the kept characters around the token: of 5, middle truncation keeps 3 in front
        // and 2 behind, start truncation keeps all 5 behind, and end truncation keeps all 5 in
        // front.
        NSUInteger head = type == kCTLineTruncationStart ? 0 : type == kCTLineTruncationEnd ? keep : (keep + 1) / 2;
        NSUInteger tail = keep - head;
        if (head)
            result->appendAttributedString(whole->attributedSubstringFromRange({ 0, head }));
        result->appendAttributedString(tokenText);
        if (tail)
            result->appendAttributedString(whole->attributedSubstringFromRange({ n - tail, tail }));
        return CTLineCreateWithAttributedString(result);
    };
    // The largest number of kept characters whose line fits.
    NSUInteger lo = 0, hi = n;
    // A binary search that relies on the width growing with the number of characters kept. `mid`
    // is rounded up so that lo = mid makes progress: with lo at 3 and hi at 4, rounding down would
    // give 3 for ever.
    while (lo < hi) {
        NSUInteger mid = (lo + hi + 1) / 2;
        auto candidate = build(mid);
        if (candidate && candidate->width <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The result is a line of a newly built text, so its string indexes start at 0 and do not
    // refer to the original line's text.
    return build(lo);
}
