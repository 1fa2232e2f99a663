#pragma once

#include "graphics/CGContext.h"
#include "graphics/CGGeometry.h"
#include "graphics/CoreText.h"
#include "graphics/NSAttributedString.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The web view's own rendering of a small HTML subset: paragraphs, headings (bold lines, the
// first three levels larger than the body),
// line breaks, bold and small text, lists, centred blocks with a minimum height and spans
// floated right, in the body font of 13 points with 8 points of padding. Everything else shows
// as its text. Main thread only.
//
// What a page keeps is linear in its text and small: the text once (UTF-16, with its style
// runs) and, for each part of a few paragraphs, where it starts and its height at the width it
// was measured at. A part is laid out only while it is measured or drawn, and let go after, so
// a page of megabytes never holds the text engine's layout of more than a part at a time, and
// drawing lays out only the parts within the context's clip. A part too long to lay out at once
// (one paragraph of many lines) is measured and drawn in segments of whole lines, a bounded
// length of text at a time, so that no step takes long however long a paragraph is.
class UIWebViewPage {
public:
    // The HTML's bytes are read while the page is made; the page keeps none of them.
    explicit UIWebViewPage(std::string_view html);
    // A page to be read from `html` in steps (readSome), keeping the bytes until it is read. It
    // is measured and drawn once read: before, it has no height and draws nothing.
    explicit UIWebViewPage(std::shared_ptr<const std::string> html);
    ~UIWebViewPage();
    UIWebViewPage(const UIWebViewPage&) = delete;
    UIWebViewPage& operator=(const UIWebViewPage&) = delete;

    // Reads about `bytes` more of the HTML (or, once it is all read, makes pieces of about as
    // many UTF-16 units of its text); true once the page is read whole.
    bool readSome(size_t bytes);

    // The height of the page laid out at `width`, padding included; 0 for a page without text.
    // Measures whatever is not yet measured at that width, all at once.
    CGFloat heightForWidth(CGFloat width) const;
    // Measures parts not yet measured at `width`, in order, until about `units` UTF-16 units of
    // text have been laid out (at least a part, or a segment of a long one); true once the whole page
    // is measured at that width, when heightForWidth costs nothing more. A caller that must not
    // hold its thread for long lays a long page out in such steps.
    bool measureSome(CGFloat width, NSUInteger units) const;
    // Draws the page at the top of a y-down context `width` points wide. Only the parts within
    // the context's clip are laid out and drawn.
    void draw(const CGContextRef& context, CGFloat width, CGFloat height) const;

    // The text the page shows, in UTF-8: its lines as they break, text floated right at the end
    // of its paragraph after a space (what a screen reader reads). Empty until the page is read.
    std::string text() const;

    // UTF-16 units laid out by every page of the process, to measure or to draw (a test's
    // count of the work done on the main thread).
    static uint64_t unitsLaidOut();

private:
    // Whole paragraphs of the text laid out on their own: m_text's [location, location + length).
    struct Part {
        NSUInteger location { 0 };
        NSUInteger length { 0 };
        mutable CGFloat measuredWidth { -1 };
        mutable CGFloat measuredHeight { 0 };
    };
    // A piece of the text measured and drawn as one block: whole paragraphs from `location`, in
    // parts that lay out as these paragraphs do in one layout.
    struct Chunk {
        NSUInteger location { 0 };
        std::vector<Part> parts;
    };
    // Whole lines of a long part at one width: m_text's [location, location + length), and
    // their height. Laid out with the text after them up to `layoutLength`, they are those lines
    // of the part laid out whole (a line broken at its end keeps its trailing space out of its
    // width, which a line ending the text would not); alone, they take the same height. Lines
    // of a paragraph that runs right to left without a letter to say so (digits and signs after
    // a right-to-left paragraph) are laid out after a paragraph of one right-to-left mark, which
    // gives them its direction: `contextHeight` is that paragraph's height, 0 for none.
    struct Segment {
        NSUInteger location { 0 };
        NSUInteger length { 0 };
        NSUInteger layoutLength { 0 };
        CGFloat height { 0 };
        CGFloat contextHeight { 0 };
    };
    // A part longer than a step of layout, measured and drawn in segments made at one text
    // width: those made so far, and where the next starts, with what is known there of the
    // paragraph it is in: the direction it takes in the part's layout (its own, else the one of
    // the paragraph before it), the direction of its last letter of one before that place, its
    // own direction (None without a letter), whether a line inside it may start a segment
    // (nothing before it in the paragraph changes how the text engine reads what follows), and
    // whether the next segment is laid out after a right-to-left paragraph (see Segment). The
    // first letter of a direction from a place on is found once for every place up to it:
    // `strongFrom` to `strongAt`, where that letter is (or a U+0000, or the part's end, when
    // there is none), at any width; none is found at first.
    struct LongPart {
        NSUInteger location { 0 };
        CGFloat width { -1 };
        std::vector<Segment> segments;
        NSUInteger next { 0 };
        TextDirection direction { TextDirection::None };
        TextDirection lastLetter { TextDirection::None };
        TextDirection ownDirection { TextDirection::None };
        bool cuttable { true };
        bool afterRightToLeft { false };
        NSUInteger strongFrom { 1 };
        NSUInteger strongAt { 0 };
        TextDirection strongDirection { TextDirection::None };
    };
    struct Reader;
    // Cuts the text into pieces and parts, about `units` UTF-16 units of it; true once done.
    bool makeChunks(size_t units);
    // The text of [location, location + length), made when it is laid out.
    Ref<NSAttributedString> textIn(NSUInteger location, NSUInteger length) const;
    // The same text as a segment lays it out: after a paragraph of one right-to-left mark (in
    // the text's first attributes) when `afterRightToLeft`, see Segment.
    Ref<NSAttributedString> segmentText(NSUInteger location, NSUInteger length, bool afterRightToLeft) const;
    // The long part `part` is, or nullptr for a part laid out whole.
    LongPart* longPartOf(const Part& part) const;
    // Makes the segments of a long part at `textWidth`, in order, until `laidOut` (the UTF-16
    // units laid out so far in this step) reaches about `units`, at least one; true once the
    // part is measured whole at that width, its height set.
    bool measureLongPart(
        const Part& part, LongPart& longPart, CGFloat textWidth, NSUInteger units, NSUInteger& laidOut) const;
    // A part's laid-out height at `textWidth`, measured once per width.
    CGFloat partHeight(const Part& part, CGFloat textWidth) const;
    // A piece's laid-out height at `textWidth`: its parts' heights.
    CGFloat chunkHeight(const Chunk& chunk, CGFloat textWidth) const;
    // The laid-out height of the whole text at `textWidth`.
    CGFloat textHeightForWidth(CGFloat textWidth) const;
    CGFloat textWidthFor(CGFloat width) const;

    // A run of the text in one style: where it starts, and the style's key (its attributes are
    // m_attributesByKey's). Kept this small, with one set of attributes a style, so that a page of
    // many short blocks in alternating styles costs a few bytes a block beside its text.
    struct StyleRun {
        uint32_t location { 0 };
        uint8_t key { 0 };
    };
    static Ref<NSAttributedString> attributedText(const std::u16string& text, const std::vector<StyleRun>& runs,
        const std::vector<Value>& attributesByKey, NSUInteger location, NSUInteger length);

    // What reading the HTML needs until the page is read whole; nullptr after.
    std::unique_ptr<Reader> m_reader;
    bool m_read { false };
    // The page's text in UTF-16, its style runs in order, and the attributes of each style.
    std::u16string m_text;
    std::vector<StyleRun> m_runs;
    std::vector<Value> m_attributesByKey;
    std::vector<Chunk> m_chunks;
    // The parts too long to lay out at once, in the page's order.
    mutable std::vector<LongPart> m_longParts;
    // Text floated right, with the UTF-16 index of its paragraph's start.
    std::vector<std::pair<NSUInteger, Ref<NSAttributedString>>> m_floats;
    // Extra height asked for by blocks with a minimum height, by paragraph start.
    std::vector<std::pair<NSUInteger, CGFloat>> m_minimumHeights;
    // Where measureSome goes on: the text width it measures at and the next part to measure.
    mutable CGFloat m_stepWidth { -1 };
    mutable size_t m_stepChunk { 0 };
    mutable size_t m_stepPart { 0 };
};
