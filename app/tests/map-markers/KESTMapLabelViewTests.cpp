/*
 * Checks the banner that shows a count and a message over the map: its size and centring, its
 * delegate calls, its drawing, and how well it hides what lies beneath. Each test builds a banner,
 * sets its texts and then reads back the frame, the label or the rendered pixels. Expected widths
 * are measured from the text with a 10-point system font, and pixel checks rely on rendering at
 * scale 2. The banner centres itself in its superview, so the tests of its position put it in a
 * map view of known width.
 */
#include "app/tests/AppTestSupport.h"
#include "app/tests/map-markers/MarkerTestSupport.h"
#include "app/view-controllers/map-markers/KESTMapLabelView.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "testing/Drain.h"
#include "testing/GoldenImage.h"
#include "testing/VirtualClock.h"
#include "uikit/UILabel.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class RecordingLabelDelegate : public KESTMapLabelDelegate {
public:
    void mapLabelViewDidUpdate(const Ref<KESTMapLabelView>& banner) override { updates.push_back(banner); }
    std::vector<Ref<KESTMapLabelView>> updates;
};

// The width is rounded up after the padding of 20 is added, so a text 80.3 points wide gives 101.
// Empty text measures 0 and gives 20, the narrowest banner.
CGFloat measuredWidth(const std::string& text)
{
    Value attributes = Value::dictionary({ { NSFontAttributeName, Value(UIFont::systemFontOfSize(10)) } });
    return std::ceil(NSString_Drawing::sizeWithAttributes(text, attributes).width + 20);
}

Ref<UIImage> render(const Ref<UIView>& view)
{
    // The bitmap is not opaque, so places the view leaves undrawn keep alpha 0, which the empty
    // banner's check depends on. At scale 2 a point at x 10 is pixel 20.
    CGRect bounds = view->bounds();
    UIGraphicsBeginImageContextWithOptions(bounds.size, false, 2);
    view->drawViewHierarchyInRectAfterScreenUpdates(bounds, true);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

class KESTMapLabelViewTest : public ::testing::Test {
protected:
    void TearDown() override { drainAll(); }
    // As a member the clock outlives TearDown, so drainAll still runs under virtual time.
    ScopedVirtualClock clock;
};

} // namespace

TEST_F(KESTMapLabelViewTest, SizesAndCentresItselfToItsLines)
{
    struct Case {
        const char* name;
        std::optional<std::string> count;
        std::optional<std::string> message;
        const char* text;
        CGFloat height;
    };
    // One line of text gives a height of 16 and two lines give 32. The label inside is 2 points
    // shorter, so 14 and 30. No text at all keeps the height of one line.
    const Case cases[] = {
        { "count", "12 of 40 visible", std::nullopt, "12 of 40 visible", 16 },
        { "message", std::nullopt, "Charts shown", "Charts shown", 16 },
        { "both", "12 of 40 visible", "Charts shown", "12 of 40 visible\nCharts shown", 32 },
        { "neither", std::nullopt, std::nullopt, "", 16 },
    };
    auto map = UIView::initWithFrame(CGRectMake(0, 0, 301, 400));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto banner = KESTMapLabelView::initWithFrame(CGRectZero);
        map->addSubview(banner);
        // The zero width and height are there to be replaced. Only y 350 has to survive, because
        // the setters work out x, width and height from the text.
        banner->setFrame(CGRectMake(0, 350, 0, 0));
        banner->setCount(c.count);
        banner->setMessage(c.message);
        CGFloat width = measuredWidth(c.text);
        if (!c.count && !c.message) {
            EXPECT_EQ(width, 20);
        }
        EXPECT_EQ(banner->messageLabel()->text(), c.text);
        // The odd map width makes the rounding visible. A banner 20 wide would start at 150.5 - 10
        // = 140.5 and is rounded up to 141, while one 101 wide starts at exactly 100.
        EXPECT_EQ(NSStringFromCGRect(banner->frame()),
            NSStringFromCGRect(CGRectMake(std::ceil(301 * 0.5f - width * 0.5f), 350, width, c.height)));
        EXPECT_EQ(NSStringFromCGRect(banner->messageLabel()->frame()),
            NSStringFromCGRect(CGRectMake(0, 0, width, c.height - 2)));
    }

    // Growing and shrinking text keeps the banner centred; without a superview it sits at x 0.
    auto banner = KESTMapLabelView::initWithFrame(CGRectZero);
    banner->setCount(std::string("1 of 2 visible"));
    EXPECT_EQ(banner->frame().origin.x, 0);
    map->addSubview(banner);
    for (const char* text : { "1 of 2 visible", "12345 of 67890 visible", "0 of 0 visible" }) {
        banner->setCount(std::string(text));
        CGRect frame = banner->frame();
        // Rounding x up can move the centre by half a point for a whole width, hence a tolerance
        // of 1 instead of an exact match.
        EXPECT_NEAR(frame.origin.x + frame.size.width * 0.5f, 150.5f, 1) << text;
    }
}

TEST_F(KESTMapLabelViewTest, TellsItsDelegateAfterEveryChange)
{
    auto banner = KESTMapLabelView::initWithFrame(CGRectZero);
    auto delegate = std::make_shared<RecordingLabelDelegate>();
    banner->setDelegate(delegate);
    banner->setCount(std::string("3 of 4 visible"));
    // Setting the same count again, and clearing a message that was not set, must each notify as
    // well. The three calls give three updates.
    banner->setCount(std::string("3 of 4 visible"));
    banner->setMessage(std::nullopt);
    ASSERT_EQ(delegate->updates.size(), 3u);
    EXPECT_EQ(delegate->updates[0], banner);

    // A delegate that went away is not called.
    delegate.reset();
    banner->setCount(std::string("5 of 6 visible"));
    EXPECT_EQ(banner->messageLabel()->text(), "5 of 6 visible");
}

TEST_F(KESTMapLabelViewTest, DrawsItsBackgroundOnlyBehindText)
{
    auto banner = KESTMapLabelView::initWithFrame(CGRectZero);
    // The frame passed in is empty, so a setter has to run for the banner to get a size. Render
    // takes its bitmap size from that.
    banner->setCount(std::nullopt);
    Pixels empty = pixelsOf(render(banner)->CGImage());
    for (uint32_t p : empty.argb)
        ASSERT_EQ(Pixels::alpha(p), 0);

    auto map = UIView::initWithFrame(CGRectMake(0, 0, 160, 40));
    map->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.55f, 0.7f, 0.85f, 1));
    map->addSubview(banner);
    banner->setFrame(CGRectMake(0, 4, 0, 0));
    banner->setCount(std::string("12 of 40 visible"));
    banner->setMessage(std::string("Charts shown"));
    EXPECT_TRUE(GoldenImage::matches(render(map)->CGImage(), std::string(VX_TEST_DIR "/golden/map-banner.png"), 8));
}

TEST_F(KESTMapLabelViewTest, AMarkerUnderTheBannerHardlyShowsThrough)
{
    // A bright red marker half under the banner: the banner's background over the marker must look
    // almost the same as over the bare map, so the count stays readable over a crowded area.
    auto map = UIView::initWithFrame(CGRectMake(0, 0, 160, 40));
    map->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.55f, 0.7f, 0.85f, 1));
    auto marker = UIView::initWithFrame(CGRectMake(0, 0, 80, 40));
    marker->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
    map->addSubview(marker);
    auto banner = KESTMapLabelView::initWithFrame(CGRectZero);
    map->addSubview(banner);
    banner->setFrame(CGRectMake(0, 4, 0, 0));
    banner->setCount(std::string("12 of 40 visible"));

    CGRect frame = banner->frame();
    // The marker ends at x 80, the middle of the map. These two checks make sure the banner
    // reaches at least 8 points past that edge on both sides, so the samples taken 5 points inside
    // its ends fall on different backgrounds.
    ASSERT_LT(frame.origin.x + 8, 80);
    ASSERT_GT(CGRectGetMaxX(frame) - 8, 80);
    Pixels pixels = pixelsOf(render(map)->CGImage());
    // Sample the padding left and right of the text, inside the rounded corners, at scale 2.
    size_t y = size_t((frame.origin.y + frame.size.height * 0.5f) * 2);
    uint32_t overMarker = pixels.at(size_t((frame.origin.x + 5) * 2), y);
    uint32_t overMap = pixels.at(size_t((CGRectGetMaxX(frame) - 5) * 2), y);
    // Without the banner the two sides would differ by about 115 in red (255 against 140) and by
    // more in green and blue. A difference under 40 in each channel, with the marker side under
    // 60, means the banner's dark background covers most of it.
    for (auto channel : { &Pixels::red, &Pixels::green, &Pixels::blue }) {
        int a = channel(overMarker);
        int b = channel(overMap);
        EXPECT_LT(a, 60);
        EXPECT_LT(std::abs(a - b), 40) << std::hex << overMarker << " vs " << overMap;
    }
}
