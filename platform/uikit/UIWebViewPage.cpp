#include "uikit/UIWebViewPage.h"

#include "foundation/NSString.h"
#include "graphics/CGPath.h"
#include "graphics/CoreText.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace {

constexpr CGFloat kPadding = 8;
constexpr CGFloat kBodySize = 13;

std::string lower(std::string text)
{
    for (auto& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Decodes the entities the pages use in one pass, so "&amp;lt;" reads as "&lt;".
std::string decodeEntities(const std::string& text)
{
    static const std::pair<std::string_view, const char*> s_entities[] = { { "&amp;", "&" }, { "&lt;", "<" },
        { "&gt;", ">" }, { "&quot;", "\"" }, { "&nbsp;", " " }, { "&#39;", "'" } };
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, replacement] : s_entities) {
                if (text.compare(i, entity.size(), entity) == 0) {
                    decoded += replacement;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            decoded += text[i++];
    }
    return decoded;
}

} // namespace

// Named rather than anonymous: the page's reader holds styles.
namespace UIWebViewPageText {
struct Style {
    int bold = 0;
    int small = 0;
    bool centred = false;
    // The level of the heading the text is in, 1 to 6; 0 outside headings.
    int heading = 0;
};
} // namespace UIWebViewPageText

namespace {

using UIWebViewPageText::Style;

// The type size of a heading's level: the first three stand above the body's size, the higher
// larger; the others are the body's size (headings are bold at every level).
CGFloat headingSize(int level)
{
    switch (level) {
    case 1:
        return 20;
    case 2:
        return 17;
    case 3:
        return 15;
    default:
        return kBodySize;
    }
}

Value makeAttributes(const Style& style)
{
    CGFloat size = style.heading > 0 ? headingSize(style.heading) : kBodySize;
    if (style.small > 0)
        size = std::round(size * 0.83f);
    auto font = style.bold > 0 ? UIFont::boldSystemFontOfSize(size) : UIFont::systemFontOfSize(size);
    auto paragraph = NSParagraphStyle::mutableParagraphStyle();
    paragraph->setAlignment(style.centred ? NSTextAlignmentCenter : NSTextAlignmentLeft);
    return Value::dictionary({ { Value(kCTFontAttributeName), Value(font) },
        { Value(kCTForegroundColorAttributeName),
            Value(UIColor::colorWithRedGreenBlueAlpha(0x62 / 255.0f, 0x62 / 255.0f, 0x62 / 255.0f, 1)) },
        { Value(kCTParagraphStyleAttributeName), Value(paragraph) } });
}

// The length (UTF-16 units) after which a long page starts a new piece at the next paragraph.
constexpr NSUInteger kChunkLength = 4096;

// The length (UTF-16 units) after which a piece starts a new part at the next paragraph that
// may start one.
constexpr NSUInteger kPartLength = 48;

// The length (UTF-16 units) of text laid out at a time to find where a long part's lines break:
// a part longer than twice this is measured and drawn in segments of whole lines of about this
// length, each some milliseconds of layout.
constexpr NSUInteger kLineStepLength = 4096;

// The UTF-16 units a segment laid out after a right-to-left paragraph has before its text: the
// paragraph's one right-to-left mark and its break.
constexpr NSUInteger kRightToLeftContextLength = 2;

// The direction of the character at `at` (`units` UTF-16 units) as a paragraph's first letter
// would set it: None for all but letters. Most text is ASCII, whose only such letters are the
// Latin ones, read without asking the text engine.
TextDirection letterDirection(std::u16string_view text, size_t at, size_t units)
{
    char16_t c = text[at];
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ? TextDirection::LeftToRight : TextDirection::None;
    return TextParagraphDirection(text.substr(at, units));
}

// The direction of the first letter of a direction in `text`, before any U+0000, as the text
// engine reads a paragraph's (TextParagraphDirection, ASCII read here).
TextDirection firstLetterDirection(std::u16string_view text)
{
    for (size_t at = 0, units = 1; at < text.size() && text[at] != 0; at += units) {
        units = text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < text.size() ? 2 : 1;
        if (TextDirection direction = letterDirection(text, at, units); direction != TextDirection::None)
            return direction;
    }
    return TextDirection::None;
}

// Whether a line that starts at `at`, in a paragraph without a letter that runs right to left,
// reads as it would at the paragraph's start. There every sign takes the paragraph's direction
// and every figure its own, but for a separator or terminator next to a figure and a combining
// mark, whose types come from what is before them: so the line starts after a space, or with a
// digit or an ASCII sign that is neither.
bool startsFiguresAlike(std::u16string_view text, size_t at)
{
    if (at > 0 && text[at - 1] == u' ')
        return true;
    char16_t c = text[at];
    if (c >= u'0' && c <= u'9')
        return true;
    return c < 0x80 && std::ispunct(int(c)) && !std::strchr("+-#$%,./:", int(c));
}

// The direction a paragraph without a letter of either direction is laid out in when nothing
// before it in its layout gives one: the text engine's own, left to right.
TextDirection laidOutAs(TextDirection direction)
{
    return direction == TextDirection::None ? TextDirection::LeftToRight : direction;
}

// Characters after which the text engine reads the rest of the paragraph in a way a layout that
// starts later in it would not: explicit direction controls, the separators it may take as
// paragraph breaks, and U+0000, where its search for a paragraph's direction ends.
bool changesWhatFollows(char16_t c)
{
    return c == 0 || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069);
}

// The largest minimum height a block may ask for: a page is never taller than this for it.
constexpr CGFloat kLargestMinimumHeight = 10000;

// The block's "min-height:" in points, bounded: a value that is not finite or not positive asks
// for nothing, a huge one for the largest height.
CGFloat minimumHeightIn(const std::string& tag)
{
    auto at = tag.find("min-height:");
    if (at == std::string::npos)
        return 0;
    const char* start = tag.c_str() + at + 11;
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value) || value <= 0)
        return 0;
    return CGFloat(std::min<double>(value, kLargestMinimumHeight));
}

// How far a line's glyphs may reach past its part's box: a part this close to the clip is drawn.
constexpr CGFloat kLineOverflow = 2 * kBodySize;

uint64_t s_unitsLaidOut = 0;

} // namespace

uint64_t UIWebViewPage::unitsLaidOut()
{
    return s_unitsLaidOut;
}

// The page is read in one pass, which may be cut into steps: text and floats are appended to
// plain buffers with one attribute run per change of style, made as the text is read (the
// attributes once per style, when the style is first met: the first page of a process loads the
// fonts then, in the step that meets them, not with the rest of the page), and the attributed
// string takes the buffers at the end.
// The attributed text of text's [location, location + length), with the attributes of the runs
// over it (each run's attributes by its style key).
Ref<NSAttributedString> UIWebViewPage::attributedText(const std::u16string& text, const std::vector<StyleRun>& runs,
    const std::vector<Value>& attributesByKey, NSUInteger location, NSUInteger length)
{
    const NSUInteger end = location + length;
    std::vector<NSAttributedString::Run> slice;
    // The last run that starts at or before `location`, then each run to `end`.
    auto run = std::upper_bound(runs.begin(), runs.end(), location,
        [](NSUInteger at, const StyleRun& r) { return at < NSUInteger(r.location); });
    if (run != runs.begin())
        --run;
    for (; run != runs.end() && NSUInteger(run->location) < end; ++run) {
        NSUInteger from = std::max(location, NSUInteger(run->location));
        NSUInteger to = run + 1 != runs.end() ? std::min(end, NSUInteger((run + 1)->location)) : end;
        if (to > from)
            slice.push_back({ from - location, to - from, attributesByKey[run->key] });
    }
    auto result = NSAttributedString::initWithString("");
    result->setStringAndRuns(text.substr(location, length), std::move(slice));
    return result;
}

struct UIWebViewPage::Reader {
    struct Buffer {
        // A constructor rather than a member initializer: the reader makes its optional buffer
        // inside its own definition, where clang does not yet take a buffer whose members have
        // initializers as one it can make.
        Buffer()
            : lastKey(-1)
        {
        }
        std::u16string text;
        // Each run's start and style key, a few bytes a run however many short blocks a page has.
        std::vector<UIWebViewPage::StyleRun> runs;
        int lastKey; // the style key of the last run
    };
    // An element open at this point, with the style inside it; its name by number.
    struct Open {
        Style style;
        uint32_t name { 0 };
    };

    // The HTML read is at most kMostBytes long, so that a place in its text (at most a UTF-16
    // unit a byte) fits a run's 32 bits.
    static constexpr size_t kMostBytes = UINT32_MAX;
    Reader(std::shared_ptr<const std::string> owner, std::string_view html)
        : owner(std::move(owner))
        , html(html.substr(0, std::min(html.size(), kMostBytes)))
        , inBody(this->html.find("<body") == std::string_view::npos)
    {
        // The text takes at most one UTF-16 unit per byte of the HTML (markup becomes at most
        // as many units as it has bytes), so it is made in one allocation, never copied as it
        // grows.
        body.text.reserve(this->html.size());
    }

    static int keyOf(const Style& style)
    {
        return (style.bold > 0 ? 1 : 0) | (style.small > 0 ? 2 : 0) | (style.centred ? 4 : 0) | (style.heading << 3);
    }
    void appendTo(Buffer& buffer, std::u16string_view text, const Style& style)
    {
        if (text.empty())
            return;
        int key = keyOf(style);
        if (buffer.runs.empty() || buffer.lastKey != key) {
            if (attributesByKey[size_t(key)].isNil())
                attributesByKey[size_t(key)] = makeAttributes(style);
            buffer.runs.push_back({ uint32_t(buffer.text.size()), uint8_t(key) });
            buffer.lastKey = key;
        }
        buffer.text += text;
    }
    Ref<NSAttributedString> attributed(Buffer& buffer)
    {
        return attributedText(buffer.text, buffer.runs, attributesByKey, 0, NSUInteger(buffer.text.size()));
    }
    static bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)); }
    bool endsLine() const { return body.text.empty() || body.text.back() == u'\n'; }
    void newLine()
    {
        if (!endsLine())
            appendTo(body, u"\n", stack.back().style);
        paragraphStart = NSUInteger(body.text.size());
    }
    void append(std::string_view text)
    {
        // Runs of white space show as one space; none at the start of a line.
        std::string collapsed;
        for (char c : text) {
            bool space = std::isspace(static_cast<unsigned char>(c));
            if (space && (collapsed.empty() ? (floating ? false : endsLine()) : collapsed.back() == ' '))
                continue;
            collapsed += space ? ' ' : c;
        }
        if (collapsed.empty() || collapsed == " ")
            return;
        appendTo(floating ? *floating : body, NSString::toUTF16(decodeEntities(collapsed)), stack.back().style);
    }
    // The number of an element's name, given on first sight; 0 for none.
    uint32_t nameNumber(const std::string& name, bool give)
    {
        auto found = names.find(name);
        if (found != names.end())
            return found->second;
        if (!give)
            return 0;
        return names.emplace(name, uint32_t(names.size() + 1)).first->second;
    }

    // Reads up to about `bytes` more of the HTML into the page; true once all of it is read.
    bool read(UIWebViewPage& page, size_t bytes)
    {
        size_t stop = bytes >= html.size() - i ? html.size() : i + bytes;
        while (i < stop) {
            size_t open = html.find('<', i);
            if (open == std::string_view::npos)
                open = html.size();
            if (open > stop && inBody && !hidden) {
                // A long run of text is read in pieces too, each ending after white space that
                // follows some text, where both pieces read as the run would whole: no entity
                // or character is cut, and the white space shows as the one space it would.
                size_t cut = stop;
                while (cut > i && !(isSpace(html[cut - 1]) && !isSpace(html[cut])))
                    --cut;
                size_t text = html.find_first_not_of(" \t\n\v\f\r", i);
                if (cut > i && text < cut - 1) {
                    append(html.substr(i, cut - i));
                    i = cut;
                    break;
                }
            }
            if (open > i && inBody && !hidden)
                append(html.substr(i, open - i));
            if (open >= html.size()) {
                i = html.size();
                break;
            }
            size_t close = html.find('>', open);
            if (close == std::string_view::npos) {
                i = html.size();
                break;
            }
            std::string tag(html.substr(open + 1, close - open - 1));
            i = close + 1;
            if (tag.rfind("!", 0) == 0)
                continue;
            bool closing = !tag.empty() && tag[0] == '/';
            std::string name = lower(tag.substr(closing ? 1 : 0, tag.find_first_of(" \t\n/", closing ? 1 : 0)));
            if (!closing && name.empty())
                continue;
            std::string attributes = lower(tag);
            if (name == "style" || name == "script" || name == "title" || name == "head") {
                hidden = !closing;
                continue;
            }
            if (name == "body") {
                inBody = !closing;
                continue;
            }
            if (name == "br") {
                appendTo(body, u"\n", stack.back().style);
                continue;
            }
            bool heading = name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
            bool block = name == "p" || name == "div" || name == "li" || name == "ul" || name == "ol" || heading;
            if (closing) {
                if (stack.size() > 1 && stack.back().name == nameNumber(name, false)) {
                    if (name == "span" && floating) {
                        page.m_floats.emplace_back(paragraphStart, attributed(*floating));
                        floating.reset();
                    }
                    stack.pop_back();
                }
                if (block)
                    newLine();
                continue;
            }
            if (block)
                newLine();
            Style style = stack.back().style;
            if (name == "b" || name == "strong" || heading)
                ++style.bold;
            if (heading)
                style.heading = name[1] - '0';
            if (name == "small")
                ++style.small;
            if (name == "div" && attributes.find("text-align:center") != std::string::npos)
                style.centred = true;
            if (CGFloat minimum = minimumHeightIn(attributes); minimum > 0)
                page.m_minimumHeights.emplace_back(NSUInteger(body.text.size()), minimum);
            if (name == "span" && attributes.find("float:right") != std::string::npos && !floating)
                floating.emplace();
            if (name == "li")
                appendTo(body, u"\u2022 ", style);
            bool selfClosing = !tag.empty() && tag.back() == '/';
            if (!selfClosing)
                stack.push_back({ style, nameNumber(name, true) });
        }
        if (i < html.size())
            return false;
        // No empty last line.
        size_t kept = body.text.find_last_not_of(u'\n');
        body.text.resize(kept == std::u16string::npos ? 0 : kept + 1);
        while (!body.runs.empty() && body.runs.back().location >= body.text.size())
            body.runs.pop_back();
        // The text was made in room for a unit a byte of the HTML. Cutting it to its size copies
        // it while the first copy is still held, so it is cut only where the room left unused is
        // larger than the text: a page of little markup (a list of release notes) would otherwise
        // peak at twice its text to give back a fraction of it. The runs are cut after it, into
        // the room the text gave back where it was cut.
        if (body.text.capacity() - body.text.size() > body.text.size())
            body.text.shrink_to_fit();
        body.runs.shrink_to_fit();
        page.m_text = std::move(body.text);
        page.m_runs = std::move(body.runs);
        page.m_attributesByKey = std::move(attributesByKey);
        return true;
    }

    std::shared_ptr<const std::string> owner; // the HTML, kept while it is read in steps
    std::string_view html;
    size_t i { 0 };
    Buffer body;
    std::optional<Buffer> floating;
    std::vector<Open> stack { Open {} };
    std::unordered_map<std::string, uint32_t> names;
    bool hidden { false };
    bool inBody;
    NSUInteger paragraphStart { 0 };
    // One per style key: three flags and a heading level of 0 to 6.
    std::vector<Value> attributesByKey = std::vector<Value>(7 << 3);
    NSUInteger chunkStart { 0 }; // where the next piece starts, once the HTML is read
};

UIWebViewPage::UIWebViewPage(std::string_view html)
    : m_reader(std::make_unique<Reader>(nullptr, html))
{
    while (!readSome(std::numeric_limits<size_t>::max())) { }
}

std::string UIWebViewPage::text() const
{
    if (m_reader)
        return {};
    std::string text;
    auto floatAt = m_floats.begin();
    size_t paragraph = 0;
    while (paragraph <= m_text.size()) {
        size_t end = std::min(m_text.find(u'\n', paragraph), m_text.size());
        text += NSString::fromUTF16(std::u16string_view(m_text).substr(paragraph, end - paragraph));
        for (; floatAt != m_floats.end() && floatAt->first <= paragraph; ++floatAt)
            text += " " + floatAt->second->string();
        if (end < m_text.size())
            text += '\n';
        paragraph = end + 1;
    }
    return text;
}

UIWebViewPage::UIWebViewPage(std::shared_ptr<const std::string> html)
{
    std::string_view text = html ? std::string_view(*html) : std::string_view();
    m_reader = std::make_unique<Reader>(std::move(html), text);
}

UIWebViewPage::~UIWebViewPage() = default;

bool UIWebViewPage::readSome(size_t bytes)
{
    if (!m_reader)
        return true;
    if (!m_read) {
        if (!m_reader->read(*this, bytes))
            return false;
        m_read = true;
        m_reader->owner = nullptr;
        m_reader->html = {};
        // What the HTML needed only while it was read goes now; the pieces are made from here.
        m_reader->body = {};
        m_reader->floating.reset();
        m_reader->stack = {};
        m_reader->names = {};
        return false;
    }
    if (!makeChunks(bytes))
        return false;
    m_reader = nullptr;
    return true;
}

bool UIWebViewPage::makeChunks(size_t units)
{
    // A long page is measured and drawn in pieces of whole paragraphs, and each piece is laid
    // out in parts of a few paragraphs: the text layout counts the characters from its start for
    // every paragraph, so one layout of thousands of paragraphs costs time quadratic in their
    // number, and parts of bounded size cost linear time. A part lays its paragraphs out as the
    // piece's one layout would: a paragraph without a direction of its own takes the one of the
    // paragraph before it, so a part starts only at a paragraph with a direction of its own, and
    // the piece's first part holds its first such paragraph. A page that fits one part is laid
    // out whole.
    const std::u16string& text = m_text;
    auto partsOf = [&](Chunk& chunk, NSUInteger end) {
        NSUInteger start = chunk.location;
        bool hasDirection = false;
        auto addPart = [&](NSUInteger partEnd) {
            Part part;
            part.location = start;
            part.length = partEnd - start;
            chunk.parts.push_back(part);
            if (part.length > 2 * kLineStepLength) {
                LongPart longPart;
                longPart.location = part.location;
                m_longParts.push_back(std::move(longPart));
            }
        };
        for (NSUInteger paragraph = start; paragraph < end;) {
            size_t newline = text.find(u'\n', paragraph);
            NSUInteger paragraphEnd = newline == std::u16string::npos ? end : std::min(end, NSUInteger(newline));
            bool ownDirection
                = firstLetterDirection(std::u16string_view(text).substr(paragraph, paragraphEnd - paragraph))
                != TextDirection::None;
            if (paragraph - start >= kPartLength && ownDirection && hasDirection) {
                addPart(paragraph - 1); // the paragraph break before it ends the part
                start = paragraph;
                hasDirection = false;
            }
            hasDirection = hasDirection || ownDirection;
            paragraph = paragraphEnd + 1;
        }
        addPart(end);
    };
    NSUInteger& start = m_reader->chunkStart;
    NSUInteger made = 0;
    while (start < text.size() || m_chunks.empty()) {
        if (made > 0 && made >= units)
            return false;
        NSUInteger end = NSUInteger(text.size());
        if (end - start > kChunkLength) {
            size_t cut = text.find(u'\n', start + kChunkLength);
            if (cut != std::u16string::npos)
                end = NSUInteger(cut);
        }
        Chunk chunk;
        chunk.location = start;
        partsOf(chunk, end);
        m_chunks.push_back(std::move(chunk));
        made += end - start + 1;
        start = end + 1; // past the paragraph break between two pieces
    }
    return true;
}

Ref<NSAttributedString> UIWebViewPage::textIn(NSUInteger location, NSUInteger length) const
{
    s_unitsLaidOut += length;
    return attributedText(m_text, m_runs, m_attributesByKey, location, length);
}

Ref<NSAttributedString> UIWebViewPage::segmentText(NSUInteger location, NSUInteger length, bool afterRightToLeft) const
{
    if (!afterRightToLeft)
        return textIn(location, length);
    // The mark and its paragraph break take the attributes of the text after them, its font and
    // its alignment, which the text engine takes from a layout's first paragraph style.
    auto text = NSAttributedString::initWithString("\u200F\n",
        attributedText(m_text, m_runs, m_attributesByKey, location, 1)->attributesAtIndexEffectiveRange(0, nullptr));
    text->appendAttributedString(textIn(location, length));
    return text;
}

UIWebViewPage::LongPart* UIWebViewPage::longPartOf(const Part& part) const
{
    if (part.length <= 2 * kLineStepLength)
        return nullptr;
    auto found = std::lower_bound(m_longParts.begin(), m_longParts.end(), part.location,
        [](const LongPart& longPart, NSUInteger location) { return longPart.location < location; });
    return found != m_longParts.end() && found->location == part.location ? &*found : nullptr;
}

bool UIWebViewPage::measureLongPart(
    const Part& part, LongPart& longPart, CGFloat textWidth, NSUInteger units, NSUInteger& laidOut) const
{
    // The text engine breaks a paragraph's lines one after the other, each as long as fits, so a
    // line ends as it does in the whole part as long as enough of the text after it is laid out
    // with it. A window of text is laid out from where the next segment starts; its last line
    // may end short for the text the window cut off, and the lines before it are the part's
    // own. The segment ends at the last of those lines' starts where a layout of the text from
    // there reads it as the part's layout does. Nothing before the line in its paragraph may
    // change how the engine reads the rest. The paragraph must take the direction it takes in
    // the part: first in a layout, a paragraph takes that of its first letter of a direction,
    // else of the layout's first such letter, else left to right; in the part, one without such
    // a letter takes that of the paragraph before it. And the line's letters, digits and signs
    // must take the same order, which depends on the last letter of a direction before each: so
    // the line starts with a letter of the paragraph's direction, or starts the paragraph with
    // that letter on it, or the paragraph and the letters before and after the line's start are
    // all left to right or of no direction (a run of digits and signs, a word broken over lines).
    // A paragraph without a letter that runs right to left after the paragraph before it (digits
    // and signs) gives a segment no letter to take that direction from: a line of it may start a
    // segment laid out after a paragraph of one right-to-left mark, which gives its own, when the
    // line's start reads as it would at the paragraph's start (startsFiguresAlike).
    // A line broken inside a word is drawn with the hyphen the engine gives it, as the segment's
    // last line is drawn laid out with the text after it. The segment is then laid out alone to
    // measure it (after the mark's paragraph when it needs one, less that paragraph's height).
    const std::u16string& text = m_text;
    std::u16string_view view(text);
    const NSUInteger end = part.location + part.length;
    // The first letter of a direction at or after `from`, before any U+0000 and the part's end.
    auto strongLetterFrom = [&](NSUInteger from) {
        if (from < longPart.strongFrom || from > longPart.strongAt) {
            longPart.strongFrom = from;
            longPart.strongDirection = TextDirection::None;
            NSUInteger at = from;
            for (size_t units = 1; at < end && text[at] != 0; at += units) {
                units = text[at] >= 0xD800 && text[at] <= 0xDBFF && at + 1 < end ? 2 : 1;
                longPart.strongDirection = letterDirection(view, at, units);
                if (longPart.strongDirection != TextDirection::None)
                    break;
            }
            longPart.strongAt = at;
        }
        return std::pair { longPart.strongAt, longPart.strongDirection };
    };
    auto ownDirectionAt = [&](NSUInteger paragraph) {
        size_t paragraphEnd = view.find(u'\n', paragraph);
        return firstLetterDirection(view.substr(
            paragraph, paragraphEnd == std::u16string_view::npos ? paragraphEnd : paragraphEnd - paragraph));
    };
    if (longPart.width != textWidth) {
        longPart.width = textWidth;
        longPart.segments.clear();
        longPart.next = part.location;
        // The part's first paragraph is first in the part's layout.
        longPart.direction = strongLetterFrom(part.location).second;
        longPart.lastLetter = TextDirection::None;
        longPart.ownDirection = ownDirectionAt(part.location);
        longPart.cuttable = true;
        longPart.afterRightToLeft = false;
    }
    const CGSize unbounded = CGSizeMake(textWidth, std::numeric_limits<float>::max());
    auto addSegment = [&](NSUInteger location, NSUInteger length, NSUInteger layoutLength, bool afterRightToLeft) {
        auto framesetter = CTFramesetterCreateWithAttributedString(segmentText(location, length, afterRightToLeft));
        CGFloat height
            = CTFramesetterSuggestFrameSizeWithConstraints(framesetter, { 0, 0 }, Value(), unbounded, nullptr).height;
        CGFloat contextHeight = 0;
        if (afterRightToLeft) {
            // The mark's paragraph ends where the segment's first line starts: its baseline
            // less its ascent, in the layout just made (the same range and width).
            auto frame = CTFramesetterCreateFrame(
                framesetter, { 0, 0 }, CGPathCreateWithRect(CGRectMake(0, 0, textWidth, height), nullptr), Value());
            auto lines = CTFrameGetLines(frame);
            auto origins = CTFrameGetLineOrigins(frame, { 0, 0 });
            CGFloat ascent = 0;
            if (lines.size() > 1)
                CTLineGetTypographicBounds(lines[1], &ascent, nullptr, nullptr);
            contextHeight = lines.size() > 1 ? height - origins[1].y - ascent : 0;
            height -= contextHeight;
        }
        longPart.segments.push_back({ location, length, layoutLength, height, contextHeight });
        laidOut += length;
    };
    while (longPart.next < end) {
        // A window and its segment lay out about twice a step.
        if (laidOut > 0 && laidOut + 2 * kLineStepLength > units)
            return false;
        const NSUInteger from = longPart.next;
        const bool afterRightToLeft = longPart.afterRightToLeft;
        // The window's first line, and where its text starts in its layout.
        const size_t firstLine = afterRightToLeft ? 1 : 0;
        const NSUInteger contextLength = afterRightToLeft ? kRightToLeftContextLength : 0;
        for (NSUInteger window = kLineStepLength;; window *= 2) {
            if (end - from <= window) {
                addSegment(from, end - from, end - from, afterRightToLeft);
                longPart.next = end;
                break;
            }
            NSUInteger to = from + window;
            if (text[to - 1] >= 0xD800 && text[to - 1] <= 0xDBFF)
                --to; // not inside a character
            auto frame = CTFramesetterCreateFrame(
                CTFramesetterCreateWithAttributedString(segmentText(from, to - from, afterRightToLeft)), { 0, 0 },
                CGPathCreateWithRect(CGRectMake(0, 0, textWidth, std::numeric_limits<float>::max()), nullptr), Value());
            laidOut += to - from;
            auto lines = CTFrameGetLines(frame);
            auto lineStart = [&](size_t l) { return from + CTLineGetStringRange(lines[l]).location - contextLength; };
            // What is known of the paragraph at each line's start, read up to it.
            TextDirection direction = longPart.direction;
            TextDirection lastLetter = longPart.lastLetter;
            TextDirection ownDirection = longPart.ownDirection;
            bool cuttable = longPart.cuttable;
            NSUInteger read = from;
            struct Cut {
                NSUInteger start, length;
                TextDirection direction, lastLetter, ownDirection;
                bool cuttable, afterRightToLeft;
            };
            std::optional<Cut> cut;
            for (size_t l = firstLine + 1; l < lines.size(); ++l) {
                NSUInteger start = lineStart(l);
                while (read < start) {
                    char16_t c = text[read];
                    size_t units = c >= 0xD800 && c <= 0xDBFF && read + 1 < end ? 2 : 1;
                    if (c == u'\n') {
                        ownDirection = ownDirectionAt(read + 1);
                        if (ownDirection != TextDirection::None)
                            direction = ownDirection;
                        lastLetter = TextDirection::None;
                        cuttable = true;
                    } else if (changesWhatFollows(c)) {
                        cuttable = false;
                    } else if (TextDirection letter = letterDirection(view, read, units);
                               letter != TextDirection::None) {
                        lastLetter = letter;
                    }
                    read += units;
                }
                bool atParagraph = text[start - 1] == u'\n';
                NSUInteger length = (atParagraph ? start - 1 : start) - from;
                if (length == 0 || !(atParagraph || cuttable))
                    continue;
                NSUInteger lineEnd = l + 1 < lines.size() ? lineStart(l + 1) : to;
                auto [letterAt, letter] = strongLetterFrom(start);
                bool startsAsInPart = letter != TextDirection::None && letter == direction
                    && (letterAt == start || (atParagraph && letterAt < lineEnd));
                bool leftToRight = laidOutAs(direction) == TextDirection::LeftToRight
                    && laidOutAs(letter) == TextDirection::LeftToRight && lastLetter != TextDirection::RightToLeft;
                bool rightToLeftFigures = direction == TextDirection::RightToLeft && ownDirection == TextDirection::None
                    && (atParagraph || startsFiguresAlike(view, start));
                if (startsAsInPart || leftToRight)
                    cut = Cut { start, length, direction, lastLetter, ownDirection, cuttable, false };
                else if (rightToLeftFigures)
                    cut = Cut { start, length, direction, lastLetter, ownDirection, cuttable, true };
            }
            if (!cut)
                continue; // no line of the window may start a segment: a longer one is laid out
            // Inside a paragraph, the segment's last line is drawn laid out with the window's
            // text after it, as it was found.
            addSegment(from, cut->length, text[cut->start - 1] == u'\n' ? cut->length : to - from, afterRightToLeft);
            longPart.next = cut->start;
            longPart.direction = cut->direction;
            longPart.lastLetter = cut->lastLetter;
            longPart.ownDirection = cut->ownDirection;
            longPart.cuttable = cut->cuttable;
            longPart.afterRightToLeft = cut->afterRightToLeft;
            break;
        }
    }
    // Lines are stacked in whole units of the layout, which a double adds exactly.
    double height = 0;
    for (const auto& segment : longPart.segments)
        height += segment.height;
    part.measuredWidth = textWidth;
    part.measuredHeight = CGFloat(height);
    return true;
}

CGFloat UIWebViewPage::partHeight(const Part& part, CGFloat textWidth) const
{
    if (part.length == 0)
        return 0;
    if (part.measuredWidth != textWidth) {
        if (LongPart* longPart = longPartOf(part)) {
            NSUInteger laidOut = 0;
            measureLongPart(part, *longPart, textWidth, std::numeric_limits<NSUInteger>::max(), laidOut);
            return part.measuredHeight;
        }
        // The layout is let go once measured: the page keeps heights, not layouts.
        auto framesetter = CTFramesetterCreateWithAttributedString(textIn(part.location, part.length));
        part.measuredWidth = textWidth;
        part.measuredHeight = CTFramesetterSuggestFrameSizeWithConstraints(
            framesetter, { 0, 0 }, Value(), CGSizeMake(textWidth, std::numeric_limits<float>::max()), nullptr)
                                  .height;
    }
    return part.measuredHeight;
}

CGFloat UIWebViewPage::chunkHeight(const Chunk& chunk, CGFloat textWidth) const
{
    // Lines are stacked in whole units of the layout, which a double adds exactly: the sum is
    // the height of the piece's paragraphs in one layout.
    double height = 0;
    for (const auto& part : chunk.parts)
        height += partHeight(part, textWidth);
    return CGFloat(height);
}

CGFloat UIWebViewPage::textHeightForWidth(CGFloat textWidth) const
{
    CGFloat height = 0;
    for (const auto& chunk : m_chunks)
        height += chunkHeight(chunk, textWidth);
    return height;
}

CGFloat UIWebViewPage::textWidthFor(CGFloat width) const
{
    return std::max<CGFloat>(1, width - 2 * kPadding);
}

bool UIWebViewPage::measureSome(CGFloat width, NSUInteger units) const
{
    if (m_reader)
        return true;
    CGFloat textWidth = textWidthFor(width);
    if (textWidth != m_stepWidth) {
        m_stepWidth = textWidth;
        m_stepChunk = 0;
        m_stepPart = 0;
    }
    NSUInteger measured = 0;
    while (m_stepChunk < m_chunks.size()) {
        const Chunk& chunk = m_chunks[m_stepChunk];
        if (m_stepPart >= chunk.parts.size()) {
            ++m_stepChunk;
            m_stepPart = 0;
            continue;
        }
        if (measured > 0 && measured >= units)
            return false;
        const Part& part = chunk.parts[m_stepPart];
        if (part.length > 0 && part.measuredWidth != textWidth) {
            if (LongPart* longPart = longPartOf(part)) {
                if (!measureLongPart(part, *longPart, textWidth, units, measured))
                    return false;
            } else {
                partHeight(part, textWidth);
                measured += part.length;
            }
        }
        ++m_stepPart;
    }
    return true;
}

CGFloat UIWebViewPage::heightForWidth(CGFloat width) const
{
    if (m_reader || (m_text.empty() && m_floats.empty()))
        return 0;
    CGFloat textHeight = textHeightForWidth(textWidthFor(width));
    for (const auto& [start, minimum] : m_minimumHeights)
        textHeight = std::max(textHeight, minimum);
    return std::ceil(textHeight + 2 * kPadding);
}

void UIWebViewPage::draw(const CGContextRef& context, CGFloat width, CGFloat height) const
{
    if (!context || m_reader || m_text.empty())
        return;
    CGFloat textWidth = textWidthFor(width);
    CGFloat textHeight = std::ceil(textHeightForWidth(textWidth));
    // A centred block with a minimum height centres its text vertically too.
    CGFloat top = kPadding;
    for (const auto& [start, minimum] : m_minimumHeights)
        if (start == 0 && minimum > textHeight)
            top += std::floor((minimum - textHeight) / 2);
    // What the context shows, in the page's y-down points: parts outside it are not laid out.
    CGRect clip = CGContextGetClipBoundingBox(context);
    bool clipped = !CGRectIsNull(clip) && !CGRectIsInfinite(clip);
    auto visible = [&](double partTop, double partHeight) {
        return !clipped
            || (partTop + partHeight + kLineOverflow >= CGRectGetMinY(clip)
                && partTop - kLineOverflow <= CGRectGetMaxY(clip));
    };
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, 0, height);
    CGContextScaleCTM(context, 1, -1);
    CGFloat chunkTop = 0;
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        const Chunk& chunk = m_chunks[c];
        CGFloat chunkTextHeight = chunkHeight(chunk, textWidth);
        CGFloat rectHeight = m_chunks.size() == 1 ? textHeight : chunkTextHeight;
        CGRect rect = CGRectMake(kPadding, height - top - chunkTop - rectHeight, textWidth, rectHeight);
        double rectTop = double(top) + double(chunkTop);
        chunkTop += chunkTextHeight;
        if (!visible(rectTop, rectHeight))
            continue;
        // Each part is drawn in the piece's rectangle less the parts above it, so its lines take
        // the places they have in the piece laid out whole; so is each segment of a long part.
        // The lines' starts and ends (in the piece's indexes) and baselines of each part drawn
        // are kept for the floats.
        struct Line {
            NSUInteger start { 0 };
            NSUInteger end { 0 };
            CGFloat baseline { 0 };
        };
        std::vector<std::vector<Line>> lines(chunk.parts.size());
        // Draws the lines that start in [location, location + length) of the text laid out to
        // `layoutLength`, `textTop` below the piece's top; after a right-to-left paragraph
        // `contextHeight` high when that is not 0, its top that much higher.
        auto drawText = [&](size_t p, NSUInteger location, NSUInteger length, NSUInteger layoutLength, double textTop,
                            CGFloat contextHeight) {
            const bool afterRightToLeft = contextHeight > 0;
            CGRect textRect = rect;
            textRect.size.height = CGFloat(double(rectHeight) - textTop + double(contextHeight));
            auto frame = CTFramesetterCreateFrame(
                CTFramesetterCreateWithAttributedString(segmentText(location, layoutLength, afterRightToLeft)),
                { 0, 0 }, CGPathCreateWithRect(textRect, nullptr), Value());
            auto origins = CTFrameGetLineOrigins(frame, { 0, 0 });
            auto frameLines = CTFrameGetLines(frame);
            CGPoint position = CGContextGetTextPosition(context);
            for (size_t l = afterRightToLeft ? 1 : 0; l < frameLines.size(); ++l) {
                NSRange range = CTLineGetStringRange(frameLines[l]);
                if (afterRightToLeft)
                    range.location -= kRightToLeftContextLength;
                if (layoutLength > length && range.location >= length)
                    break;
                CGContextSetTextPosition(context, textRect.origin.x + origins[l].x, textRect.origin.y + origins[l].y);
                CTLineDraw(frameLines[l], context);
                NSUInteger lineStart = location - chunk.location + range.location;
                lines[p].push_back({ lineStart, lineStart + range.length, origins[l].y });
            }
            CGContextSetTextPosition(context, position.x, position.y);
        };
        double partTop = 0;
        for (size_t p = 0; p < chunk.parts.size(); ++p) {
            const Part& part = chunk.parts[p];
            CGFloat partTextHeight = partHeight(part, textWidth);
            if (part.length == 0)
                continue;
            if (const LongPart* longPart = longPartOf(part)) {
                double segmentTop = partTop;
                for (const Segment& segment : longPart->segments) {
                    if (visible(rectTop + segmentTop, segment.height))
                        drawText(p, segment.location, segment.length, segment.layoutLength, segmentTop,
                            segment.contextHeight);
                    segmentTop += segment.height;
                }
            } else if (visible(rectTop + partTop, partTextHeight)) {
                drawText(p, part.location, part.length, part.length, partTop, 0);
            }
            partTop += partTextHeight;
        }
        // Each float sits at the right end of its paragraph's first line: the first line to end
        // past the paragraph's start, which is in the first part to end past it (else the last
        // line of all).
        NSUInteger next = c + 1 < m_chunks.size() ? m_chunks[c + 1].location : std::numeric_limits<NSUInteger>::max();
        for (const auto& [paragraph, text] : m_floats) {
            if (paragraph < chunk.location || paragraph >= next)
                continue;
            NSUInteger start = paragraph - chunk.location;
            std::optional<size_t> holder;
            for (size_t p = 0; p < chunk.parts.size(); ++p) {
                const Part& part = chunk.parts[p];
                if (part.length == 0)
                    continue;
                holder = p;
                if (part.location - chunk.location + part.length > start)
                    break;
            }
            if (!holder || lines[*holder].empty())
                continue;
            const auto& partLines = lines[*holder];
            for (size_t l = 0; l < partLines.size(); ++l) {
                if (partLines[l].end <= start && l + 1 < partLines.size())
                    continue;
                // The paragraph's first line is in a segment that was not drawn.
                if (partLines[l].start > start)
                    break;
                auto line = CTLineCreateWithAttributedString(text);
                if (!line)
                    break;
                double floatWidth = CTLineGetTypographicBounds(line, nullptr, nullptr, nullptr);
                CGContextSetTextPosition(
                    context, rect.origin.x + textWidth - CGFloat(floatWidth), rect.origin.y + partLines[l].baseline);
                CTLineDraw(line, context);
                break;
            }
        }
    }
    CGContextRestoreGState(context);
}
