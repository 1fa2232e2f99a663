#include "uikit/UIWebViewPage.h"

#include "graphics/CGContext.h"
#include "graphics/CGPath.h"
#include "graphics/CoreText.h"
#include "graphics/NSAttributedString.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/GoldenImage.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

int linesOf(const std::string& html, CGFloat width)
{
    CGFloat height = UIWebViewPage(html).heightForWidth(width) - 16;
    return int(std::lround(height / UIFont::systemFontOfSize(13)->lineHeight()));
}

TEST(UIWebViewPage, LaysOutBlocksAndIgnoresWhatIsNotShown)
{
    const struct {
        const char* html;
        int lines;
    } cases[] = {
        { "<p>One</p><p>Two</p>", 2 },
        { "<p><b>Heading</b><br/><small>detail</small></p><p>Notes</p>", 3 },
        { "<ul><li>First</li><li>Second</li></ul>", 2 },
        { "<html><head><style type=\"text/css\">body { padding:8px; }</style></head><body><p>Only</p></body></html>",
            1 },
        { "<p>Kept<span style=\"float:right;\"><b>MARK</b></span></p>", 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(linesOf(c.html, 600), c.lines);
    }
    EXPECT_EQ(UIWebViewPage("<html><head><title>T</title></head><body></body></html>").heightForWidth(600), 0);
    // A narrow page wraps.
    EXPECT_GT(linesOf("<p>A sentence that needs more than one line when it is narrow</p>", 120), 1);
}

// Headings are lines of their own in type larger than the body's, the higher levels larger: a
// help page's titles stand out from its text. Levels below the third are the body's size, in bold.
TEST(UIWebViewPage, HeadingsAreLinesOfTheirOwnAboveTheBodysSize)
{
    UIWebViewPage help("<h1>Help</h1><h2>Why is a plane missing?</h2><p>Only planes with a report are shown.</p>");
    CGFloat height = help.heightForWidth(600);
    auto context = CGContextCreateRecording(CGSizeMake(600, height));
    help.draw(context, 600, height);
    std::vector<std::string> lines;
    for (const auto& op : CGContextGetRecordedOperations(context))
        if (op.rfind("textLine \"", 0) == 0)
            lines.push_back(op.substr(10, op.find('"', 10) - 10));
    EXPECT_EQ(lines,
        (std::vector<std::string> { "Help", "Why is a plane missing?", "Only planes with a report are shown." }));

    // The height of one line of the same text in each block.
    auto lineHeight = [](const std::string& tag) {
        return UIWebViewPage("<" + tag + ">Help</" + tag + ">").heightForWidth(600) - 16;
    };
    const CGFloat body = lineHeight("p");
    const CGFloat h1 = lineHeight("h1"), h2 = lineHeight("h2"), h3 = lineHeight("h3");
    EXPECT_GT(h3, body);
    EXPECT_GT(h2, h3);
    EXPECT_GT(h1, h2);
    for (const char* level : { "h4", "h5", "h6" }) {
        SCOPED_TRACE(level);
        EXPECT_EQ(lineHeight(level), body);
    }
}

TEST(UIWebViewPage, CentredBlockKeepsItsMinimumHeight)
{
    UIWebViewPage page("<div style=\"min-height:130px;vertical-align:middle;text-align:center;\">None</div>");
    EXPECT_EQ(page.heightForWidth(600), 130 + 16);
    // Its text is drawn centred in the block.
    auto context = CGContextCreateRecording(CGSizeMake(600, 146));
    page.draw(context, 600, 146);
    bool drawn = false;
    for (const auto& op : CGContextGetRecordedOperations(context))
        drawn = drawn || op.rfind("textLine \"None\"", 0) == 0;
    EXPECT_TRUE(drawn);
}

// A minimum height is a length a page can hold: huge values are capped, values that are not
// finite or not positive ask for nothing.
TEST(UIWebViewPage, MinimumHeightsAreBounded)
{
    const struct {
        const char* value;
        CGFloat height; // padding included
    } cases[] = {
        { "130px", 130 + 16 },
        { "1e9px", 10000 + 16 },
        { "inf", 0 },
        { "nan", 0 },
        { "-50px", 0 },
        { "1e400", 0 },
    };
    CGFloat oneLine = UIWebViewPage("<div>x</div>").heightForWidth(600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        CGFloat height
            = UIWebViewPage(std::string("<div style=\"min-height:") + c.value + "\">x</div>").heightForWidth(600);
        EXPECT_EQ(height, std::max(c.height, oneLine));
    }
}

// A long page is laid out in pieces, which must not change it: every item is one line, and a
// mark floated right far down the page is still drawn.
TEST(UIWebViewPage, LongPageKeepsEveryLine)
{
    std::string html = "<ul>";
    for (int i = 0; i < 3000; ++i)
        html += i == 2500 ? "<li>Item<span style=\"float:right;\"><b>MARK</b></span>" : "<li>Item";
    html += "</ul>";
    EXPECT_EQ(linesOf(html, 600), 3000);
    UIWebViewPage page(html);
    CGFloat height = page.heightForWidth(600);
    auto context = CGContextCreateRecording(CGSizeMake(600, height));
    page.draw(context, 600, height);
    int items = 0, marks = 0;
    for (const auto& op : CGContextGetRecordedOperations(context)) {
        items += op.find("Item") != std::string::npos;
        marks += op.rfind("textLine \"MARK\"", 0) == 0;
    }
    EXPECT_EQ(items, 3000);
    EXPECT_EQ(marks, 1);
}

// A line drawn: its text and its baseline's start.
struct DrawnLine {
    std::string text;
    CGFloat x { 0 };
    CGFloat y { 0 };
};

std::vector<DrawnLine> drawnLines(const CGContextRef& context)
{
    std::vector<DrawnLine> lines;
    const std::string start = "textLine \"";
    for (const auto& op : CGContextGetRecordedOperations(context)) {
        size_t at = op.rfind("\" at {");
        if (op.rfind(start, 0) != 0 || at == std::string::npos)
            continue;
        CGPoint p = CGPointFromString(op.substr(at + 5));
        lines.push_back({ op.substr(start.size(), at - start.size()), p.x, p.y });
    }
    return lines;
}

bool sameLine(const DrawnLine& a, const DrawnLine& b)
{
    return a.text == b.text && std::fabs(a.x - b.x) <= 0.01f && std::fabs(a.y - b.y) <= 0.01f;
}

// One paragraph far longer than a step of layout, with what decides where its lines break and
// which way they run: words of two fonts and sizes, words longer than a line, right-to-left
// words in left-to-right text and the other way round, digits, and text without spaces.
struct LongParagraph {
    std::string html;
    Ref<NSAttributedString> text; // the page's text, as one layout lays it out
};

// `before`, when not empty, is a short paragraph of plain text ahead of the long one.
LongParagraph longParagraph(
    const std::vector<std::pair<std::string, int>>& pattern, size_t units, bool centred, const std::string& before)
{
    // 0: plain, 1: bold, 2: small, as the page's fonts.
    const Ref<UIFont> fonts[]
        = { UIFont::systemFontOfSize(13), UIFont::boldSystemFontOfSize(13), UIFont::systemFontOfSize(11) };
    const char* tags[][2] = { { "", "" }, { "<b>", "</b>" }, { "<small>", "</small>" } };
    auto alignment = NSParagraphStyle::mutableParagraphStyle();
    alignment->setAlignment(centred ? NSTextAlignmentCenter : NSTextAlignmentLeft);
    LongParagraph paragraph { "<html><body>", NSAttributedString::initWithString("") };
    if (!before.empty()) {
        auto left = NSParagraphStyle::mutableParagraphStyle();
        left->setAlignment(NSTextAlignmentLeft);
        paragraph.html += "<p>" + before + "</p>";
        paragraph.text->appendAttributedString(NSAttributedString::initWithString(before + "\n",
            Value::dictionary({ { Value(kCTFontAttributeName), Value(fonts[0]) },
                { Value(kCTParagraphStyleAttributeName), Value(left) } })));
    }
    paragraph.html += centred ? "<div style=\"text-align:center;\">" : "<p>";
    while (paragraph.text->length() < units) {
        for (const auto& [piece, style] : pattern) {
            paragraph.html += tags[style][0] + piece + tags[style][1];
            paragraph.text->appendAttributedString(NSAttributedString::initWithString(piece,
                Value::dictionary({ { Value(kCTFontAttributeName), Value(fonts[style]) },
                    { Value(kCTParagraphStyleAttributeName), Value(alignment) } })));
        }
    }
    paragraph.html += centred ? "</div></body></html>" : "</p></body></html>";
    return paragraph;
}

// A paragraph too long to lay out at once is measured and drawn a bounded number of lines at a
// time, and its lines are those of the paragraph laid out whole: the same breaks, the same
// places, the same height.
TEST(UIWebViewPage, OneLongParagraphIsLaidOutInStepsAsItWouldBeWhole)
{
    const std::string longWord(150, 'w');
    const std::string hebrew = "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd ";
    const std::vector<std::pair<std::string, int>> runningText = { { "Flight ", 0 }, { "VX12", 1 },
        { " left the gate on time, ", 0 }, { "(delayed)", 2 }, { " climbed through the clouds; ", 0 }, { hebrew, 0 },
        { "and turned east. ", 0 }, { longWord + " ", 0 } };
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int>> pattern;
        bool centred;
        std::string before = "";
    } cases[] = {
        { "running text", runningText, false },
        { "centred", runningText, true },
        { "right to left",
            { { hebrew, 0 }, { "\u0627\u0644\u0639\u0631\u0628\u064a\u0629 ", 1 }, { "VX 12:30 ", 0 },
                { "(\u05e2\u05d1\u05e8\u05d9\u05ea) ", 2 } },
            false },
        { "without spaces", { { "\u822a\u73ed\u641c\u7d22\u66f4\u5feb\u4e86\u3002", 0 }, { "\u65e5\u672c\u8a9e", 1 } },
            false },
        { "digits and punctuation",
            { { "12:30, ", 0 }, { "4,096.5; ", 1 }, { "(+44) 20-7946 0958. ", 2 }, { "1/2 ", 0 } }, false },
        { "digits and punctuation, centred", { { "12:30, ", 0 }, { "4,096.5; ", 1 }, { "1/2 ", 0 } }, true },
        { "digits and punctuation without spaces", { { "12:30,4096.5;", 0 }, { "(+44)20-7946", 1 } }, false },
        // Without a letter of its own, the long paragraph runs right to left as the one before it.
        { "digits and punctuation after right to left",
            { { "12:30, ", 0 }, { "4,096.5; ", 1 }, { "(+44) 20-7946 0958. ", 2 }, { "1/2 ", 0 } }, false, hebrew },
        { "digits and punctuation without spaces after right to left",
            { { "12:30,4096.5;", 0 }, { "(+44)20-7946", 1 } }, false, hebrew },
        { "letters without spaces", { { "flightpathoverthecoast", 0 }, { "VX12", 1 }, { "(delayed)", 2 } }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LongParagraph paragraph = longParagraph(c.pattern, 32000, c.centred, c.before);
        NSUInteger units = paragraph.text->length();
        UIWebViewPage page(paragraph.html);
        for (CGFloat width : { 600.0f, 240.0f }) {
            SCOPED_TRACE(width);
            // Measured in steps, each laying out a bounded part of the paragraph.
            int steps = 0;
            uint64_t most = 0;
            for (bool done = false; !done && steps < 1000; ++steps) {
                uint64_t before = UIWebViewPage::unitsLaidOut();
                done = page.measureSome(width, 4096);
                most = std::max(most, UIWebViewPage::unitsLaidOut() - before);
            }
            EXPECT_GT(steps, 2);
            EXPECT_LT(most, units / 2) << "UTF-16 units laid out in one step";

            auto framesetter = CTFramesetterCreateWithAttributedString(paragraph.text);
            CGFloat textHeight = std::ceil(CTFramesetterSuggestFrameSizeWithConstraints(
                framesetter, { 0, 0 }, Value(), CGSizeMake(width - 16, std::numeric_limits<float>::max()), nullptr)
                                               .height);
            CGFloat height = page.heightForWidth(width);
            ASSERT_EQ(height, textHeight + 16);
            auto whole = CGContextCreateRecording(CGSizeMake(width, height));
            CGContextTranslateCTM(whole, 0, height);
            CGContextScaleCTM(whole, 1, -1);
            CTFrameDraw(CTFramesetterCreateFrame(framesetter, { 0, 0 },
                            CGPathCreateWithRect(CGRectMake(8, 8, width - 16, textHeight), nullptr), Value()),
                whole);
            auto expected = drawnLines(whole);

            auto context = CGContextCreateRecording(CGSizeMake(width, height));
            page.draw(context, width, height);
            auto drawn = drawnLines(context);
            ASSERT_EQ(drawn.size(), expected.size());
            for (size_t l = 0; l < drawn.size(); ++l)
                ASSERT_TRUE(sameLine(drawn[l], expected[l]))
                    << "line " << l << ": \"" << drawn[l].text << "\" at " << drawn[l].y << ", whole: \""
                    << expected[l].text << "\" at " << expected[l].y;

            // A screenful in the middle lays out a few steps' worth, in the places they have.
            auto middle = CGContextCreateRecording(CGSizeMake(width, height));
            CGContextClipToRect(middle, CGRectMake(0, height / 2, width, 800));
            uint64_t before = UIWebViewPage::unitsLaidOut();
            page.draw(middle, width, height);
            EXPECT_LT(UIWebViewPage::unitsLaidOut() - before, units / 2) << "UTF-16 units laid out to draw";
            auto shown = drawnLines(middle);
            EXPECT_FALSE(shown.empty());
            for (const auto& line : shown)
                ASSERT_TRUE(std::any_of(
                    expected.begin(), expected.end(), [&](const DrawnLine& e) { return sameLine(line, e); }))
                    << "\"" << line.text << "\" at " << line.y;
        }
    }
}

// Text without markup (a plain text page, or a page's body without a tag in it) is read a
// bounded length at a time, like markup, and reads as it would in one go: white space runs
// shown as one space, entities, and characters of several bytes wherever a step ends.
TEST(UIWebViewPage, TextWithoutMarkupIsReadInSteps)
{
    std::string text;
    for (int n = 0; text.size() < 20000; ++n)
        text += "Flight VX" + std::to_string(n) + " &amp; \u05e9\u05dc\u05d5\u05dd,  \n\t climbed\u00a0east&lt;"
            + (n % 7 ? " " : "   \n  ");
    const std::string cases[] = { text, "<html><body><p>" + text + "</p></body></html>", "   " + text + "   " };
    for (const auto& html : cases) {
        SCOPED_TRACE(html.substr(0, 20));
        auto bytes = std::make_shared<const std::string>(html);
        UIWebViewPage stepped(bytes);
        int steps = 0;
        while (!stepped.readSome(1024) && steps < 100000)
            ++steps;
        EXPECT_GT(steps, int(html.size() / 1024 / 2)) << "read in fewer steps than its length asks";
        UIWebViewPage whole(html);
        for (CGFloat width : { 600.0f, 200.0f }) {
            SCOPED_TRACE(width);
            CGFloat height = whole.heightForWidth(width);
            ASSERT_EQ(stepped.heightForWidth(width), height);
            auto a = CGContextCreateRecording(CGSizeMake(width, height));
            auto b = CGContextCreateRecording(CGSizeMake(width, height));
            whole.draw(a, width, height);
            stepped.draw(b, width, height);
            ASSERT_EQ(CGContextGetRecordedOperations(b), CGContextGetRecordedOperations(a));
        }
    }
}

// The x of the first drawn line whose text starts with `prefix`, or -1.
CGFloat xOfLine(const std::string& html, const std::string& prefix)
{
    UIWebViewPage page(html);
    CGFloat height = page.heightForWidth(320);
    auto context = CGContextCreateRecording(CGSizeMake(320, height));
    page.draw(context, 320, height);
    std::string start = "textLine \"" + prefix;
    for (const auto& op : CGContextGetRecordedOperations(context))
        if (op.rfind(start, 0) == 0)
            return CGFloat(std::stof(op.substr(op.rfind(" at {") + 5)));
    return -1;
}

// A paragraph without a letter of either direction (digits, signs, emoji) takes the direction of
// the paragraph before it: after a right-to-left paragraph it is set from the right, however
// many paragraphs come before, so wherever a long page is cut into pieces for layout.
TEST(UIWebViewPage, NeutralParagraphFollowsTheDirectionBeforeIt)
{
    const std::string rightToLeft = "<li>\u0627\u0644\u0639\u0631\u0628\u064a\u0629 \u05e2\u05d1\u05e8\u05d9\u05ea";
    const std::string neutral = "<li>12:30 \U0001F600";
    CGFloat alone = xOfLine("<ul>" + rightToLeft + neutral + "<li>b</ul>", "\u2022 12:30");
    EXPECT_GT(alone, 8) << "set from the right";
    for (int before = 1; before <= 400; ++before) {
        SCOPED_TRACE(before);
        std::string html = "<ul>";
        for (int i = 0; i < before; ++i)
            html += "<li>a";
        html += rightToLeft + neutral + "<li>b</ul>";
        ASSERT_EQ(xOfLine(html, "\u2022 12:30"), alone);
    }
}

// Release notes as the update screen shows them: several versions, each with a bold heading, a
// mark floated right, a small detail line and a list of notes in many scripts, with emoji and
// other characters outside the basic plane, combining marks, links, entities and paragraphs long
// enough to wrap. The page is longer than one layout piece.
std::string releaseNotesPage()
{
    const char* notes[] = {
        "Faster map drawing &amp; fewer <a href=\"https://example.test/notes\">stalls</a> on older devices.",
        "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac: "
        "\u03b4\u03b9\u03bf\u03c1\u03b8\u03ce\u03c3\u03b5\u03b9\u03c2 "
        "and \u0420\u0443\u0441\u0441\u043a\u0438\u0439: \u0438\u0441\u043f\u0440\u0430\u0432\u043b\u0435\u043d\u043e",
        "\u0627\u0644\u0639\u0631\u0628\u064a\u0629: \u062a\u062d\u0633\u064a\u0646\u0627\u062a "
        "\u05e2\u05d1\u05e8\u05d9\u05ea "
        "mixed with Latin",
        "\u4e2d\u6587\uff1a\u822a\u73ed\u641c\u7d22\u66f4\u5feb\u4e86\u3002\u65e5\u672c\u8a9e\uff1a\u5730\u56f3 "
        "\u0939\u093f\u0928\u094d\u0926\u0940 \u0909\u0921\u093c\u093e\u0928",
        "Emoji \u2708\ufe0f \U0001F600 \U0001F44D\U0001F3FD \U0001F1EC\U0001F1E7 "
        "\U0001F468\u200d\U0001F469\u200d\U0001F467 \U0001D11E \U0002000B outside the basic plane",
        "Combining marks: e\u0301te\u0301, a\u0308\u0323, Z\u0335\u0321a\u0336lgo, \u1100\u1161\u11a8",
        "<b>Bold</b> and <small>small</small> text in a sentence long enough to wrap over more than one line "
        "when the page is narrow, with\ttabs and   runs   of spaces",
    };
    std::string body;
    for (int version = 9; version > 0; --version) {
        body += "<p><b>Version 2." + std::to_string(version) + " (" + std::to_string(40 + version) + ")</b>";
        if (version == 9 || version == 5 || version == 1)
            body += "<span style=\"float:right;\"><b>Installed</b></span>";
        body += "<br/><small>Jan " + std::to_string(version) + ", 2014 - 1.5 MB</small></p><p><ul>";
        for (int item = 0; item < 12; ++item)
            body += std::string("<li>") + notes[size_t(version + item) % std::size(notes)] + "</li>";
        body += "</ul></p>";
    }
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><style type=\"text/css\">"
           "body { font: 13px 'Helvetica Neue', Helvetica; color:#626262; word-wrap:break-word; padding:8px;} "
           "p {margin:0;} ul {padding-left: 18px;}</style></head><body>"
        + body + "</body></html>";
}

// What the page lays out to: its height at several widths and every line drawn (its text and
// its baseline's position) at one width.
std::string laidOut(const std::string& html)
{
    UIWebViewPage page(html);
    std::string out;
    for (CGFloat width : { 600.0f, 320.0f, 200.0f })
        out += "height at " + std::to_string(int(width)) + ": " + std::to_string(page.heightForWidth(width)) + "\n";
    CGFloat height = page.heightForWidth(320);
    auto context = CGContextCreateRecording(CGSizeMake(320, height));
    page.draw(context, 320, height);
    for (const auto& op : CGContextGetRecordedOperations(context))
        out += op + "\n";
    return out;
}

// Compares a text with a committed golden file line by line (VX_UPDATE_GOLDEN=1 writes it).
::testing::AssertionResult matchesGoldenText(const std::string& text, const std::string& path)
{
    if (const char* update = std::getenv("VX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << text;
        return ::testing::AssertionSuccess();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << "missing golden " << path << " (VX_UPDATE_GOLDEN=1 makes it)";
    std::string golden((std::istreambuf_iterator<char>(in)), {});
    std::istringstream a(text), b(golden);
    std::string lineA, lineB;
    for (int line = 1;; ++line) {
        bool moreA = bool(std::getline(a, lineA)), moreB = bool(std::getline(b, lineB));
        if (!moreA && !moreB)
            return ::testing::AssertionSuccess();
        if (moreA != moreB || lineA != lineB)
            return ::testing::AssertionFailure() << path << " line " << line << ": got \"" << (moreA ? lineA : "(end)")
                                                 << "\", golden \"" << (moreB ? lineB : "(end)") << "\"";
    }
}

// A release-notes page keeps its exact layout and pixels however it is laid out inside: heights,
// line breaks and line positions, and the drawn page.
TEST(UIWebViewPage, ReleaseNotesPageKeepsItsLayoutAndPixels)
{
    std::string html = releaseNotesPage();
    EXPECT_TRUE(matchesGoldenText(laidOut(html), VX_TEST_DIR "/golden/release-notes-page.txt"));

    UIWebViewPage page(html);
    CGFloat height = page.heightForWidth(320);
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, height), true, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 1, 1, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 320, height));
    page.draw(UIGraphicsGetCurrentContext(), 320, height);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ASSERT_TRUE(image);
    // The first and the last 400 points hold the first and the last piece, each with a float.
    EXPECT_TRUE(GoldenImage::matches(CGImageCreateWithImageInRect(image->CGImage(), CGRectMake(0, 0, 320, 400)),
        VX_TEST_DIR "/golden/release-notes-top.png", 0, 0));
    EXPECT_TRUE(
        GoldenImage::matches(CGImageCreateWithImageInRect(image->CGImage(), CGRectMake(0, height - 400, 320, 400)),
            VX_TEST_DIR "/golden/release-notes-bottom.png", 0, 0));
}

} // namespace
