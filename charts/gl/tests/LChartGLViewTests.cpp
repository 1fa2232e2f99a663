/*
 * Drives the chart view through whole frames on the software renderer: begin, draw calls, end.
 * Results are read from the image left in the layer, from GL calls counted by a forwarding
 * recorder, or from the pieces the drawer keeps. Early tests pass fake series pointers and a
 * directory that records animation steps; later ones draw real series, which need the real
 * directory. Time moves only when a test advances the virtual clock, so frame steps are exact.
 */
#include "charts/gl/LChartGLView.h"

#include "charts/LChartBandSeries.h"
#include "charts/LChartBandSeriesStyle.h"
#include "charts/LChartBarSeries.h"
#include "charts/LChartBubbleSeries.h"
#include "charts/LChartCandlestickSeries.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDarkTheme.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLightTheme.h"
#include "charts/LChartMidnightTheme.h"
#include "charts/LChartPieSeries.h"
#include "charts/LChartPointSeriesStyle.h"
#include "charts/LChartScatterSeries.h"
#include "charts/LChartStepLineSeries.h"
#include "charts/LChartStyle.h"
#include "charts/LChartiOS7Theme.h"
#include "charts/gl/tests/EngineTestSupport.h"
#include "gles/CAEAGLLayer.h"
#include "gles/EAGLContext.h"
#include "gles/SoftwareRendering.h"
#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "testing/GoldenImage.h"
#include "testing/HostedWindow.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIViewController.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace {

// Series stand-ins: any distinct addresses do, the view only passes them on.
struct FakeSeries {
    int index;
};
LChartSeries* asSeries(FakeSeries& fake)
{
    // The result must never be used as an LChartSeries. It is good only for being passed along and
    // cast back by TestDirectory.
    return reinterpret_cast<LChartSeries*>(&fake);
}

// Works with FakeSeries pointers only, since it casts back without a check. Tests that draw real
// series replace it with LChartSeriesGLDirectory before rendering.
class TestDirectory final : public LChartGLSeriesDirectory {
public:
    int32_t seriesIndexOf(const LChartSeries* series) const override
    {
        return reinterpret_cast<const FakeSeries*>(series)->index;
    }
    // Records the step in place of animating, so a test can see what the view passed on.
    void updateAnimation(LChartSeries*, double step) override { steps.push_back(step); }
    std::vector<double> steps;
};

Ref<UIColor> rgba(CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1)
{
    return UIColor::colorWithRedGreenBlueAlpha(r, g, b, a);
}

// Data 0...10 on both axes fills the view.
const LChartGLTranslation kTenByTen { 5, 5, 0, 0 };

Ref<UIImage> solidImage(size_t width, size_t height, bool alpha)
{
    // Rows are tightly packed at 4 bytes a pixel. Without alpha the fourth byte is mere padding
    // and the image counts as opaque, which later selects another texture format. The pixels are
    // solid red either way.
    auto context = CGBitmapContextCreate(nullptr, width, height, 8, width * 4, CGColorSpaceCreateDeviceRGB(),
        alpha ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNoneSkipLast);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, width, height));
    return UIImage::imageWithCGImage(CGBitmapContextCreateImage(context));
}

// A point at (x, y) drawn where it is, as a series group maps it on axes from 0 to 10.
void addMappedPoint(LChartSeries& series, double x, double y)
{
    // Value and coordinate are both set by hand, as no series group runs here to derive one from
    // the other.
    auto p = LChartInternalDataPoint::init();
    p->setXValue(Value(x));
    p->setYValue(Value(y));
    p->setXCoord(x);
    p->setYCoord(y);
    series.addDataPoint(p);
}

// Members are destroyed in reverse order, so the view goes before the directory and the virtual
// clock it was used with.
class LChartGLViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the view is made, because making a view also makes its GL context.
        preferSoftwareRendering();
        m_view = LChartGLView::initWithFrame(CGRectMake(0, 0, 160, 120));
        m_view->setSeriesDirectory(m_directory);
        // An opaque white background, against which the pixel tests below tell drawn pixels from
        // empty ones.
        m_view->setAreaColor(UIColor::colorWithWhiteAlpha(1, 1));
    }

    // Runs one complete frame and returns what the layer then shows. The default is a frame with
    // reloaded data; passing false gives an ordinary later frame, which may keep earlier geometry.
    // The radial flag stays false even for pies and donuts.
    CGImageRef render(const std::function<void(LChartGLView&)>& draw, bool reloaded = true)
    {
        m_view->beginRenderWithReloadedDataIsRadialChart(reloaded, false);
        draw(*m_view);
        m_view->endRender();
        return m_view->layer()->contents();
    }

    // A blue line of the first series across the view.
    void drawBlueLine(LChartGLView& view)
    {
        const float points[] = { 0, 0, 10, 10 };
        int32_t a = 0, b = 0, c = 0;
        // The 4 counts floats, not points: two points of x and y each. The three slots are passed
        // by address and start from 0 on each call.
        view.drawLineStrip(points, asSeries(m_first), &a, &b, &c, 4, rgba(0, 0, 1).get(), nullptr, 2, 0, 1, kTenByTen);
    }

    ScopedVirtualClock m_clock;
    std::shared_ptr<TestDirectory> m_directory = std::make_shared<TestDirectory>();
    Ref<LChartGLView> m_view;
    FakeSeries m_first { 0 };
    FakeSeries m_second { 1 };
};

} // namespace

TEST_F(LChartGLViewTest, HasAFixedDrawingBoxAndPremultipliesColours)
{
    // The drawing box is 1000 by 1000 whatever the frame, here 160 by 120.
    EXPECT_EQ(m_view->glWidth(), 1000);
    EXPECT_EQ(m_view->glHeight(), 1000);
    EXPECT_EQ(m_view->glBounds().size.width, 500);
    // Mesa gives an ES 3 context, so no multisampling.
    EXPECT_FALSE(m_view->useMSAA());
    // White 0.5 at alpha 0.5 becomes 0.5 x 0.5 = 0.25, while alpha itself stays 0.5.
    auto grey = m_view->convertUIColorToColour4f(UIColor::colorWithWhiteAlpha(0.5, 0.5).get());
    EXPECT_FLOAT_EQ(grey.red, 0.25f);
    EXPECT_FLOAT_EQ(grey.alpha, 0.5f);
    auto red = m_view->convertUIColorToColour4f(rgba(1, 0, 0, 0.5).get());
    EXPECT_FLOAT_EQ(red.red, 0.5f);
    EXPECT_FLOAT_EQ(red.green, 0);
}

TEST_F(LChartGLViewTest, TheFrameClockIsTheMediaClockAndRestartsAfterResizeOrReload)
{
    // The frames draw a series, so that the directory is given a step to record, and are not
    // reloads, which would restart the clock.
    auto frameWithSeries = [&] {
        render(
            [&](LChartGLView& view) {
                const float points[] = { 0, 0, 10, 10 };
                int32_t a = 0, b = 0, c = 0;
                view.drawLineStrip(
                    points, asSeries(m_first), &a, &b, &c, 4, rgba(0, 0, 1).get(), nullptr, 2, 0, 1, kTenByTen);
            },
            false);
    };
    // The first frame gives the clock its starting point; the next one, 0.25 later, measures the
    // difference.
    frameWithSeries();
    m_clock.advance(0.25);
    frameWithSeries();
    EXPECT_DOUBLE_EQ(m_view->stepInTime(), 0.25);
    EXPECT_EQ(m_directory->steps.back(), 0.25);

    // The same frame set again is no resize.
    int32_t width = m_view->backingWidth();
    m_view->setFrame(CGRectMake(0, 0, 160, 120));
    m_clock.advance(0.5);
    frameWithSeries();
    // An unchanged width together with a step of 0.5 shows that setting the same frame again
    // neither rebuilt the framebuffer nor restarted the clock.
    EXPECT_EQ(m_view->backingWidth(), width);
    EXPECT_DOUBLE_EQ(m_view->stepInTime(), 0.5);

    // From 160 to 144 is a real resize. The next frame reports a step of 0 although 0.5 has
    // passed, so an animation does not jump across the rebuild.
    m_view->setFrame(CGRectMake(0, 0, 144, 120));
    m_clock.advance(0.5);
    frameWithSeries();
    EXPECT_LT(m_view->backingWidth(), width);
    EXPECT_EQ(m_view->stepInTime(), 0);

    m_clock.advance(0.5);
    // A reload restarts the clock too, even when nothing is drawn in it.
    render([](LChartGLView&) {}, true);
    EXPECT_EQ(m_view->stepInTime(), 0);
}

// A reload starts the clock again but keeps a framebuffer that is already the view's size; one
// left a little off by a small resize is made to fit.
TEST_F(LChartGLViewTest, AReloadRebuildsTheFramebufferOnlyWhenItIsNotTheViewsSize)
{
    // Forward mode counts the calls and still passes them to GL, so real images come out as well.
    GLCallRecorder recorder(GLCallRecorder::Mode::Forward);
    auto blue = [&](LChartGLView& view) { drawBlueLine(view); };
    render(blue, true);
    const int32_t width = m_view->backingWidth();
    // Drops the calls of the first frame, which had to allocate the framebuffer.
    recorder.clear();
    m_clock.advance(0.5);
    CGImageRef image = render(blue, true);
    EXPECT_EQ(recorder.count("RenderbufferStorage"), 0u);
    EXPECT_EQ(m_view->stepInTime(), 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), static_cast<size_t>(width));

    // The new width is 155.2, a change of just 3 percent. The recorder is cleared after setFrame,
    // so what it counts comes from the reload frame.
    m_view->setFrame(CGRectMake(0, 0, 160 * 0.97, 120));
    recorder.clear();
    image = render(blue, true);
    EXPECT_EQ(recorder.count("RenderbufferStorage"), 2u);
    EXPECT_LT(m_view->backingWidth(), width);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), static_cast<size_t>(m_view->backingWidth()));
}

// The presented image has the view's size in pixels after every change of the view's size,
// however small, reload or not: a chart whose plot area narrows as its axis labels widen (a
// rolling window's new values) showed a frame drawn at the old size, stretched, where a fresh
// load of the same points drew it at the new one.
TEST_F(LChartGLViewTest, EveryFrameAfterAResizeIsDrawnAtTheViewsSize)
{
    auto blue = [&](LChartGLView& view) { drawBlueLine(view); };
    render(blue, true);
    // Mostly small steps, narrower or wider and lower or higher: 155.2 x 120, then 160 x 123.6,
    // then 163.2 x 118.8, followed by a clear shrink and a return to the starting size.
    const CGSize sizes[]
        = { { 160 * 0.97, 120 }, { 160, 120 * 1.03 }, { 160 * 1.02, 120 * 0.99 }, { 120, 100 }, { 160, 120 } };
    for (const CGSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        m_view->setFrame(CGRectMake(0, 0, size.width, size.height));
        m_clock.advance(0.1);
        // Not a reload, so the change of size alone must bring the framebuffer up to date.
        CGImageRef image = render(blue, false);
        ASSERT_TRUE(image);
        const double scale = m_view->layer()->contentsScale();
        // Partial pixels are dropped: at a scale of 2 a width of 155.2 gives 310.4 and so 310
        // pixels. The scale is read from the layer, so the check holds on any screen.
        EXPECT_EQ(image->width(), static_cast<size_t>(std::floor(size.width * scale)));
        EXPECT_EQ(image->height(), static_cast<size_t>(std::floor(size.height * scale)));
    }
}

// A frame that would draw again just what is shown (a pie's frame after its reload, a ring at
// rest) leaves the shown image as it is and draws nothing; any change draws the whole frame.
TEST_F(LChartGLViewTest, AFrameThatWouldDrawWhatIsShownLeavesTheImageAsItIs)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Forward);
    auto line = [&](LChartGLView& view) { drawBlueLine(view); };
    // A drawn frame makes at least one of these calls, so a sum of 0 means the frame was skipped.
    auto drawn
        = [&] { return recorder.count("Clear") + recorder.count("DrawArrays") + recorder.count("DrawElements"); };
    CGImageRef shown = render(line, true);
    ASSERT_TRUE(shown);

    struct Step {
        const char* what;
        std::function<void(LChartGLView&)> frame;
        bool draws;
    };
    // The order matters, as each step is compared with what the one before it left on show. The
    // rebuilt line draws because it also brings back kTenByTen in place of the pan, which was
    // still in effect.
    const Step steps[] = {
        { "nothing changed", [](LChartGLView&) {}, false },
        { "the same translation",
            [&](LChartGLView& view) { view.updateSeriesWithTranslation(asSeries(m_first), kTenByTen); }, false },
        { "a pan",
            [&](LChartGLView& view) {
                view.updateSeriesWithTranslation(asSeries(m_first), LChartGLTranslation { 5, 5, 2, 0 });
            },
            true },
        { "still panned", [](LChartGLView&) {}, false },
        { "a new area colour", [&](LChartGLView& view) { view.setAreaColor(UIColor::colorWithWhiteAlpha(0.5, 1)); },
            true },
        { "the line built again", line, true },
        { "nothing changed after all that", [](LChartGLView&) {}, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        recorder.clear();
        // Time passes before each frame, so the steps that draw nothing also show that the clock
        // alone causes no redraw.
        m_clock.advance(0.1);
        CGImageRef image = render(step.frame, false);
        EXPECT_EQ(drawn() > 0, step.draws);
        // Compares the image objects, not their pixels: a skipped frame must leave the very same
        // image in the layer.
        EXPECT_EQ(image != shown, step.draws);
        shown = image;
    }
    // A reload always draws.
    recorder.clear();
    // This frame adds nothing and would be skipped if it were not a reload.
    EXPECT_NE(render([](LChartGLView&) {}, true), shown);
    EXPECT_GT(drawn(), 0u);
}

// A ring builds every slice each frame: slices built again just as they are shown draw nothing,
// and any change to a slice draws the whole frame.
TEST_F(LChartGLViewTest, ARingBuiltAgainAsItIsShownLeavesTheImageAsItIs)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Forward);
    // The properties of the ring that the steps vary. An inner radius of 0 makes a pie, and turn
    // is added to both angles of each slice.
    struct Ring {
        float inner { 0 };
        float turn { 0 };
        CGFloat red { 0.9 };
        float outline { 2 };
        int32_t effect { 1 };
    };
    auto slices = [&](const Ring& ring) {
        // The ring is captured by value because the returned function outlives the parameter. The
        // rest is captured by reference and lives as long as the test.
        return [&, ring](LChartGLView& view) {
            // Four bounds make three slices, from 0 all the way round to 2 pi, each ending where
            // the next begins.
            const float angles[] = { 0, 2.5f, 4.5f, float(2 * M_PI) };
            for (int32_t i = 0; i < 3; ++i)
                view.drawRadialSlice(i, asSeries(m_first), angles[i] + ring.turn, angles[i + 1] + ring.turn,
                    CGPointZero, ring.inner, 50, 0, rgba(ring.red, 0.3, 0.2 * i).get(), rgba(1, 1, 1).get(),
                    ring.outline, ring.effect);
        };
    };
    auto drawn
        = [&] { return recorder.count("Clear") + recorder.count("DrawArrays") + recorder.count("DrawElements"); };
    CGImageRef shown = render(slices(Ring {}), true);
    ASSERT_TRUE(shown);
    EXPECT_GT(drawn(), 0u);

    // Each ring copies the one before it and changes a single property, so a redraw in the steps
    // below can be put down to that property alone.
    Ring donut;
    donut.inner = 25;
    Ring turned = donut;
    turned.turn = 0.5f;
    Ring redder = turned;
    redder.red = 1;
    Ring wider = redder;
    wider.outline = 3;
    Ring plain = wider;
    plain.effect = 0;
    struct Step {
        const char* what;
        Ring ring;
        bool draws;
    };
    const Step steps[] = {
        { "the pie again", Ring {}, false },
        { "and again", Ring {}, false },
        { "a donut", donut, true },
        { "the donut again", donut, false },
        { "turned", turned, true },
        { "still turned", turned, false },
        { "another fill", redder, true },
        { "a wider outline", wider, true },
        { "no effect", plain, true },
        { "nothing changed after all that", plain, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        recorder.clear();
        m_clock.advance(0.1);
        // Builds all three slices again in an ordinary frame. Whether it draws must depend on the
        // slices differing from those shown, not on their having been submitted.
        CGImageRef image = render(slices(step.ring), false);
        EXPECT_EQ(drawn() > 0, step.draws);
        EXPECT_EQ(image != shown, step.draws);
        shown = image;
    }
}

TEST_F(LChartGLViewTest, AZeroSizedViewDrawsNothing)
{
    auto view = LChartGLView::initWithFrame(CGRectZero);
    view->beginRenderWithReloadedDataIsRadialChart(true, false);
    // A normal frame returns false as well, as the window test below shows, so it is the next
    // check that tells that no framebuffer was set up.
    EXPECT_FALSE(view->endRender());
    EXPECT_FALSE(view->frameBufferInitialised());
}

TEST_F(LChartGLViewTest, ImagesBecomeSquarePowerOfTwoTexturesSharedUntilTheNextReload)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Forward);
    // The frame is left open while textures are made and points are drawn, and is ended further
    // down.
    m_view->beginRenderWithReloadedDataIsRadialChart(true, false);
    recorder.clear();
    struct Case {
        size_t width, height;
        bool alpha;
        std::string upload;
    };
    // The longer side is rounded up to a power of two and used for both sides: 300 x 100 becomes
    // 512 x 512, and 64 stays 64. The size is capped at 1024, which 2048 is reduced to. An opaque
    // image is uploaded as 16-bit 5-6-5 without alpha, one with alpha as 8-bit RGBA.
    const Case cases[] = {
        { 300, 100, true,
            GLCallRecorder::format(
                "TexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, "p") },
        { 2048, 2048, false,
            GLCallRecorder::format(
                "TexImage2D", GL_TEXTURE_2D, 0, GL_RGB, 1024, 1024, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, "p") },
        { 64, 64, true,
            GLCallRecorder::format(
                "TexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, "p") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        recorder.clear();
        auto image = solidImage(c.width, c.height, c.alpha);
        ASSERT_TRUE(m_view->createTextureFromUIImage(*image));
        EXPECT_EQ(recorder.callsTo({ "TexImage2D" }), std::vector<std::string> { c.upload });
    }

    // Two points with one image share a texture, and so do later frames that rebuild the points
    // (rebuilding must not leave a texture behind each time); a reload deletes them.
    auto image = solidImage(8, 8, true);
    const float points[] = { 2, 2, 8, 8 };
    auto drawPoints = [&](LChartGLView& view) {
        // The slot starts from 0 in each frame, so the points take the place of those drawn
        // before.
        int32_t slot = 0;
        view.drawDataPoints(points, asSeries(m_first), &slot, { image, image }, 4, rgba(1, 1, 1).get(), nullptr, 6,
            nullptr, 0, 1, kTenByTen);
    };
    recorder.clear();
    drawPoints(*m_view);
    m_view->endRender();
    // Two points but one upload, because both name the same image.
    EXPECT_EQ(recorder.count("TexImage2D"), 1u);
    recorder.clear();
    // These frames rebuild the points without a reload, so the texture made earlier must be found
    // again.
    for (int frame = 0; frame < 3; ++frame)
        render(drawPoints, false);
    EXPECT_EQ(recorder.count("TexImage2D"), 0u);
    recorder.clear();
    render([](LChartGLView&) {}, true);
    EXPECT_EQ(recorder.callsTo({ "DeleteTextures" }).size(), 1u);
    // After the reload the image gets a texture again.
    recorder.clear();
    // An ordinary frame, so the single upload shows that the reload before it also forgot which
    // texture belonged to the image.
    render(drawPoints, false);
    EXPECT_EQ(recorder.count("TexImage2D"), 1u);
}

TEST_F(LChartGLViewTest, TexturesOfImagesNoLongerDrawnAreDeletedAfterTheFrameAndTheRestKept)
{
    // The three images have the same pixels but are separate objects. The different textures found
    // below show that sharing goes by image object, not by content.
    auto imageA = solidImage(8, 8, true), imageB = solidImage(8, 8, true), imageC = solidImage(8, 8, true);
    // A bin of two points whose pieces start at `firstSlot`.
    auto drawBin = [&](LChartGLView& view, int32_t firstSlot, const Ref<UIImage>& image) {
        const float points[] = { 2, 2, 8, 8 };
        // A copy, because the draw call takes the slot by address. Starting at the same slot again
        // replaces that bin's pieces and leaves the other bin alone.
        int32_t slot = firstSlot;
        view.drawDataPoints(points, asSeries(m_first), &slot, { image, image }, 4, rgba(1, 1, 1).get(), nullptr, 6,
            nullptr, 0, 1, kTenByTen);
    };
    // The texture the bin's markers are drawn with; a rebuilt bin has one piece, not one per image.
    auto textureOfBin = [&](int32_t firstSlot) -> GLuint {
        std::vector<GLuint> textures;
        // The drawer keeps its pieces by series handle and then by type. Both bins belong to one
        // series, so only the piece's id, which is its first slot, tells them apart.
        for (const auto& [handle, types] : m_view->drawer().transparentRenderData()) {
            auto found = types.find(LChartGL::RenderDataType::SizedPoints);
            if (found != types.end())
                for (const auto& piece : found->second)
                    if (piece.id == firstSlot)
                        textures.push_back(piece.texture);
        }
        EXPECT_EQ(textures.size(), 1u) << "bin " << firstSlot;
        // Zero stands for no piece found; it keeps front() from being called on an empty vector
        // after the check above has failed.
        return textures.empty() ? 0 : textures.front();
    };
    auto& resources = m_view->drawer().resources();

    // The slots 0 and 10 lie far enough apart for the two-point bins not to overlap.
    render(
        [&](LChartGLView& view) {
            drawBin(view, 0, imageA);
            drawBin(view, 10, imageB);
        },
        true);
    const GLuint a = textureOfBin(0);
    EXPECT_NE(a, textureOfBin(10));
    EXPECT_EQ(resources.liveUserTextureCount(), 2u);

    // The second bin is rebuilt with another image, the first with its own: B's texture goes
    // once the frame is drawn, A's stays without being uploaded again.
    GLCallRecorder recorder(GLCallRecorder::Mode::Forward);
    // The recorder starts after the first frame, so the one upload counted is C's and the one
    // deletion is B's.
    render(
        [&](LChartGLView& view) {
            drawBin(view, 0, imageA);
            drawBin(view, 10, imageC);
        },
        false);
    EXPECT_EQ(textureOfBin(0), a);
    EXPECT_EQ(recorder.count("TexImage2D"), 1u);
    EXPECT_EQ(recorder.count("DeleteTextures"), 1u);
    EXPECT_EQ(resources.liveUserTextureCount(), 2u);
    const GLuint c = textureOfBin(10);

    // Frames that rebuild nothing draw the kept pieces with their textures.
    recorder.clear();
    for (int frame = 0; frame < 3; ++frame)
        render([](LChartGLView&) {}, false);
    EXPECT_EQ(recorder.count("DeleteTextures"), 0u);
    EXPECT_EQ(resources.liveUserTextureCount(), 2u);
    EXPECT_EQ(textureOfBin(0), a);
    EXPECT_EQ(textureOfBin(10), c);

    // The first bin takes C too: the bins share C's texture and A's goes.
    recorder.clear();
    // Only the first bin is rebuilt. The second keeps its piece from earlier frames, and that
    // piece alone must keep C's texture alive and available for sharing.
    render([&](LChartGLView& view) { drawBin(view, 0, imageC); }, false);
    EXPECT_EQ(textureOfBin(0), c);
    EXPECT_EQ(recorder.count("TexImage2D"), 0u);
    EXPECT_EQ(resources.liveUserTextureCount(), 1u);

    // A reload deletes the rest.
    render([](LChartGLView&) {}, true);
    EXPECT_EQ(resources.liveUserTextureCount(), 0u);
}

TEST_F(LChartGLViewTest, AViewMakesOneContextAndAsksOnlyOnceWhetherES3CanBeHad)
{
    // Each chart has a view: making a context is a large part of making a chart.
    LChartGLView::initWithFrame(CGRectMake(0, 0, 80, 60));
    // Counted after one view already exists, so that any context made just to learn whether ES 3
    // is available is left out of the difference.
    int made = EAGLContext::contextsMadeForTesting();
    for (int view = 0; view < 3; ++view) {
        auto each = LChartGLView::initWithFrame(CGRectMake(0, 0, 80, 60));
        EXPECT_FALSE(each->useMSAA());
    }
    // One context for each of the three views; asking about ES 3 again with a trial context would
    // raise the number.
    EXPECT_EQ(EAGLContext::contextsMadeForTesting() - made, 3);
}

TEST_F(LChartGLViewTest, WithoutAnES3ContextFramesAreMultisampledAndResolved)
{
    // The setting is global, so it is lifted as soon as the view has been made. The view keeps the
    // choice it made while ES 3 was unavailable.
    EAGLContext::setAPIAvailableForTesting(kEAGLRenderingAPIOpenGLES3, false);
    auto view = LChartGLView::initWithFrame(CGRectMake(0, 0, 80, 60));
    EAGLContext::setAPIAvailableForTesting(kEAGLRenderingAPIOpenGLES3, std::nullopt);
    ASSERT_TRUE(view->useMSAA());
    view->setAreaColor(rgba(0, 1, 0));
    GLCallRecorder recorder(GLCallRecorder::Mode::Forward);
    view->beginRenderWithReloadedDataIsRadialChart(true, false);
    view->endRender();
    // The one blit resolves the multisampled buffer into the buffer that is presented.
    EXPECT_EQ(recorder.count("BlitFramebuffer"), 1u);
    auto image = view->layer()->contents();
    ASSERT_TRUE(image);
    // The address of the centre pixel: half the rows down, then half the width at 4 bytes a pixel.
    // With no series drawn it must show the pure green area colour.
    const uint8_t* pixel = image->bytes() + (image->height() / 2) * image->bytesPerRow() + (image->width() / 2) * 4;
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}

TEST_F(LChartGLViewTest, EveryKindOfGeometryMatchesItsGolden)
{
    struct Case {
        // Also the name of the golden image file the result is compared with.
        const char* name;
        std::function<void(LChartGLView&, LChartSeries*)> draw;
    };
    // Six points as x, y pairs, so the calls below pass a count of 12.
    const float line[] = { 0, 2, 2, 6, 4, 3, 6, 8, 8, 5, 10, 9 };
    const Case cases[] = {
        { "line",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0, b = 0, c = 0;
                v.drawLineStrip(line, s, &a, &b, &c, 12, rgba(0, 0.4, 0.8).get(), nullptr, 2, 0, 1, kTenByTen);
            } },
        { "wideline",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0, b = 0, c = 0;
                // The baseline is 4, so the stretches of line around the values 2 and 3 take the
                // second colour.
                v.drawLineStrip(
                    line, s, &a, &b, &c, 12, rgba(0.8, 0.2, 0.2).get(), rgba(0.2, 0.6, 0.2).get(), 6, 4, 1, kTenByTen);
            } },
        { "area",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0;
                v.horizontalFill(line, s, &a, 12, rgba(0.1, 0.5, 0.9).get(), rgba(0.9, 0.3, 0.1).get(),
                    rgba(0.9, 0.9, 1).get(), nullptr, 4, 5, 4, 1, true, kTenByTen);
            } },
        { "points",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0;
                v.drawDataPoints(line, s, &a, {}, 12, rgba(0.5, 0.1, 0.6).get(), rgba(0.1, 0.6, 0.5).get(), 5, nullptr,
                    4, 1, kTenByTen);
            } },
        { "bubbles",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0;
                // One size for each of the six points, where the plain points above share a single
                // size.
                const float sizes[] = { 8, 30, 14, 40, 20, 10 };
                v.drawDataPoints(
                    line, s, &a, {}, 12, rgba(0.2, 0.5, 0.9, 0.6).get(), nullptr, 5, sizes, 0, 1, kTenByTen);
            } },
        { "columns",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0, b = 0;
                // Pairs of position and value. Against the baseline of 3 the values 2 and 1 lie
                // below and take the second colours.
                const float columns[] = { 1, 6, 3, 2, 5, 8, 7, 1, 9, 4 };
                v.barColumnFill(columns, s, nullptr, &a, 10, rgba(0.2, 0.6, 0.3).get(), rgba(0.7, 0.2, 0.2).get(),
                    rgba(0.5, 0.9, 0.6).get(), rgba(0.9, 0.5, 0.5).get(), 1.2f, 3, 0, true, kTenByTen);
                v.barColumnLine(columns, s, nullptr, &b, 10, rgba(0, 0.2, 0).get(), rgba(0.3, 0, 0).get(), 1.2f, 2, 3,
                    0, kTenByTen);
            } },
        { "bars",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0;
                // For bars the value comes first: 6, 1 is a bar of length 6 at position 1. The 1
                // after the baseline selects this orientation, where the columns pass 0.
                const float bars[] = { 6, 1, 2, 3, 8, 5, 1, 7, 4, 9 };
                v.barColumnFill(bars, s, nullptr, &a, 10, rgba(0.9, 0.6, 0.1).get(), nullptr, rgba(1, 0.8, 0.4).get(),
                    nullptr, 1.2f, 0, 1, false, kTenByTen);
            } },
        { "band",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0;
                // The two edges share their x values and cross twice: high is below low at x = 4
                // (3 against 5) and at x = 6 (2 against 6). That brings out the second colour.
                const float high[] = { 0, 6, 2, 7, 4, 3, 6, 2, 8, 6, 10, 8 };
                const float low[] = { 0, 3, 2, 4, 4, 5, 6, 6, 8, 4, 10, 5 };
                v.drawBandSeriesFill(high, s, low, &a, 12, rgba(0.2, 0.5, 0.8, 0.7).get(),
                    rgba(0.8, 0.4, 0.2, 0.7).get(), 0, 0, kTenByTen);
            } },
        { "candlesticks",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0, b = 0, c = 0;
                // Five floats a candle, x followed by four prices, and the count passed is 3
                // candles, not 15 floats. The second candle has two equal middle prices, so its
                // body has no height.
                const float candles[] = { 2, 8, 7, 4, 3, 5, 7, 5, 5, 2, 8, 9, 8, 3, 1 };
                v.drawCandlesticks(candles, s, &a, &b, &c, 3,
                    { rgba(0.1, 0.6, 0.2), rgba(0.5, 0.5, 0.5), rgba(0.8, 0.1, 0.1) },
                    { rgba(0.4, 0.9, 0.5), rgba(0.7, 0.7, 0.7), rgba(1, 0.5, 0.5) }, rgba(0, 0, 0).get(), nullptr, 1.5f,
                    1, 1, 0, kTenByTen);
            } },
        { "ohlc",
            [&](LChartGLView& v, LChartSeries* s) {
                int32_t a = 0, b = 0;
                const float points[] = { 2, 8, 4, 7, 3, 5, 7, 5, 5, 2, 8, 9, 8, 3, 1 };
                v.drawOHLCPoints(points, s, &a, &b, 3,
                    { rgba(0.1, 0.3, 0.8), rgba(0.1, 0.3, 0.8), rgba(0.1, 0.3, 0.8) },
                    { rgba(0.8, 0.3, 0.1), rgba(0.8, 0.3, 0.1), rgba(0.8, 0.3, 0.1) }, 0, 1.5f, 2, 2, kTenByTen);
            } },
        { "pie",
            [&](LChartGLView& v, LChartSeries* s) {
                const Ref<UIColor> colours[] = { rgba(0.9, 0.3, 0.2), rgba(0.2, 0.6, 0.9), rgba(0.3, 0.8, 0.3) };
                const float angles[] = { 0, 2.5f, 4.5f, float(2 * M_PI) };
                for (int32_t i = 0; i < 3; ++i)
                    v.drawRadialSlice(i, s, angles[i], angles[i + 1], CGPointZero, 0, 50, i == 1 ? 6 : 0,
                        colours[i].get(), rgba(1, 1, 1).get(), 2, 1);
            } },
        { "donut",
            [&](LChartGLView& v, LChartSeries* s) {
                const Ref<UIColor> colours[] = { rgba(0.6, 0.2, 0.7), rgba(0.9, 0.7, 0.1), rgba(0.2, 0.7, 0.6) };
                const float angles[] = { 0, 1.5f, 4, float(2 * M_PI) };
                for (int32_t i = 0; i < 3; ++i)
                    v.drawRadialSlice(i, s, angles[i], angles[i + 1], CGPointZero, 25, 50, 0, colours[i].get(),
                        rgba(1, 1, 1).get(), 2, 2);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is rendered as a reload, because all of them share one series and number their
        // slots from 0.
        auto image = render([&](LChartGLView& view) { c.draw(view, asSeries(m_first)); });
        ASSERT_TRUE(image);
        EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/") + c.name + ".png", 8, 0.01));
    }
}

TEST_F(LChartGLViewTest, EachBuiltInThemeMatchesItsGolden)
{
    struct Case {
        const char* name;
        Ref<LChartTheme> theme;
    };
    const Case cases[] = { { "theme-ios7", LChartiOS7Theme::init() }, { "theme-light", LChartLightTheme::init() },
        { "theme-dark", LChartDarkTheme::init() }, { "theme-midnight", LChartMidnightTheme::init() } };
    const float line[] = { 0, 2, 2, 6, 4, 3, 6, 8, 8, 5, 10, 9 };
    const float columns[] = { 1, 6, 3, 2, 5, 8, 7, 1, 9, 4 };
    // A style may give no usable width; zero or less then becomes the fallback, so that the
    // outline and the line are still drawn.
    auto width = [](const Value& value, float fallback) {
        float w = value.floatValue();
        return w > 0 ? w : fallback;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_view->setAreaColor(c.theme->chartStyle()->plotAreaBackgroundColor());
        // Style 0 goes to the line and style 1 to the columns, matching the indices 0 and 1 of the
        // two fake series that draw them.
        auto lineStyle = c.theme->lineSeriesStyleForSeriesAtIndex(0, false);
        auto columnStyle = c.theme->columnSeriesStyleForSeriesAtIndex(1, false);
        ASSERT_TRUE(lineStyle && columnStyle);
        auto image = render([&](LChartGLView& view) {
            // Each slot variable belongs to one kind of piece, so the fill, outline and line of a
            // series are numbered independently.
            int32_t fill = 0, a = 0, b = 0, lines = 0, segments = 0, joins = 0;
            view.barColumnFill(columns, asSeries(m_second), nullptr, &a, 10, columnStyle->areaColor().get(),
                columnStyle->areaColorBelowBaseline().get(), columnStyle->areaColorGradient().get(),
                columnStyle->areaColorGradientBelowBaseline().get(), 1.2f, 0, 0, true, kTenByTen);
            view.barColumnLine(columns, asSeries(m_second), nullptr, &b, 10, columnStyle->lineColor().get(),
                columnStyle->lineColorBelowBaseline().get(), 1.2f, width(columnStyle->lineWidth(), 1), 0, 0, kTenByTen);
            view.horizontalFill(line, asSeries(m_first), &fill, 12, lineStyle->areaColor().get(),
                lineStyle->areaColorBelowBaseline().get(), lineStyle->areaColorLowGradient().get(),
                lineStyle->areaColorGradientBelowBaseline().get(), 0, 9, 0, 1, true, kTenByTen);
            view.drawLineStrip(line, asSeries(m_first), &lines, &segments, &joins, 12, lineStyle->lineColor().get(),
                lineStyle->lineColorBelowBaseline().get(), width(lineStyle->lineWidth(), 2), 0, 1, kTenByTen);
        });
        ASSERT_TRUE(image);
        EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/") + c.name + ".png", 8, 0.01));
    }
}

TEST_F(LChartGLViewTest, LineSeriesDrawThroughTheViewInTheirThemesStyles)
{
    struct Case {
        const char* name;
        Ref<LChartLineSeries> series;
        Ref<LChartTheme> theme;
        bool fill;
    };
    const Case cases[] = {
        { "series-line", LChartLineSeries::init(), LChartiOS7Theme::init(), false },
        { "series-line-fill", LChartLineSeries::init(), LChartMidnightTheme::init(), true },
        { "series-stepline", LChartStepLineSeries::init(), LChartDarkTheme::init(), false },
    };
    const double values[][2] = { { 0, 3 }, { 1.5, 6 }, { 3, 4 }, { 5, 8 }, { 7, 2 }, { 8.5, 5 }, { 10, 7 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The identity mapping a series group gives on axes from 0 to 10.
        for (const auto& [x, y] : values)
            addMappedPoint(*c.series, x, y);
        c.series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*c.theme, 0, false);
        // Set after the theme has been applied, so that the theme's own choice cannot replace it.
        c.series->style()->setShowFill(c.fill);
        // These are real series, which the fixture's own directory would misread as FakeSeries.
        m_view->setSeriesDirectory(std::make_shared<LChartSeriesGLDirectory>());
        m_view->setAreaColor(c.theme->chartStyle()->plotAreaBackgroundColor());
        auto image = render([&](LChartGLView& view) {
            // The draw call builds the pieces with a baseline of 1; the update that follows gives
            // them the translation, as on a later pan.
            c.series->drawWithDrawerWithGLBaselineAndGLTranslation(view, 1, kTenByTen);
            c.series->updateWithDrawerAndGLTranslation(view, kTenByTen);
        });
        ASSERT_TRUE(image);
        EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/") + c.name + ".png", 8, 0.01));
    }
}

// A line with more points than the view has pixel columns is drawn from the first, lowest,
// highest and last of its points in each column: within a pixel of drawing every point, after
// the pieces are built and after every later pan or zoom that only moves them.
TEST_F(LChartGLViewTest, ADenseLineIsDrawnFromItsPixelColumnsWithinAPixelOfEveryPoint)
{
    struct Case {
        const char* name;
        Ref<LChartLineSeries> series;
        std::function<double(int)> y;
    };
    // A fixed seed gives the same points on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition.
    uint32_t noise = 12345;
    auto next = [&noise] {
        noise = noise * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a number from 0 up to but not including 1. The
        // steps therefore stay between 2 and 8 and the noise between 1 and 9.
        return static_cast<double>(noise >> 8) / (1 << 24);
    };
    const Case cases[] = {
        { "a wave", LChartLineSeries::init(), [](int i) { return 5 + 3 * std::sin(i * 0.002) + std::sin(i * 0.37); } },
        { "steps", LChartStepLineSeries::init(), [&](int) { return 2 + 6 * next(); } },
        { "noise", LChartLineSeries::init(), [&](int) { return 1 + 8 * next(); } },
    };
    // The first two numbers are half the visible range and the last two its start: 0.6 and 3.3
    // show x from 3.3 to 4.5, a close zoom. The pan of 1.2345 is a fraction chosen off the round
    // data values, and the last move shows y from 0.5 to 8.5.
    const LChartGLTranslation moves[] = { kTenByTen, { 5, 5, 1.2345f, 0 }, { 0.6f, 5, 3.3f, 0 }, { 5, 4, 0, 0.5f } };
    constexpr int kPoints = 20000;
    const auto width = static_cast<size_t>(m_view->backingWidth());
    // The vertices the line is drawn from: a run of joined strips drawn together once, from its
    // picked points.
    auto lineVerticesDrawn = [&] {
        // A piece drawn as part of a run adds the run's picked points, and any other piece its own
        // vertices.
        size_t count = 0;
        for (const auto& [series, types] : m_view->drawer().transparentRenderData())
            if (auto lines = types.find(LChartGL::RenderDataType::Line); lines != types.end())
                for (const auto& piece : lines->second)
                    count += piece.linePick && piece.linePick->drawnWithRun ? piece.linePick->runPoints.size()
                                                                            : static_cast<size_t>(piece.vertexCount);
        return count;
    };
    // Whether each pixel is drawn on (differs from the white plot area).
    auto inked = [](CGImageRef image) {
        std::vector<std::vector<bool>> rows(image->height(), std::vector<bool>(image->width()));
        for (size_t y = 0; y < image->height(); ++y)
            for (size_t x = 0; x < image->width(); ++x) {
                uint8_t rgba[4];
                // Reads through the image's own format, so the byte order in memory does not
                // matter.
                image->format().readPremultiplied(image->bytes() + y * image->bytesPerRow(), x, rgba);
                // The line is black on white, so a pixel counts once any channel falls below 200.
                // Fainter edge pixels are left out.
                rows[y][x] = rgba[0] < 200 || rgba[1] < 200 || rgba[2] < 200;
            }
        return rows;
    };
    // The inked pixels of `a` with no inked pixel of `b` at or next to them.
    auto strays = [](const std::vector<std::vector<bool>>& a, const std::vector<std::vector<bool>>& b) {
        size_t count = 0, inked = 0;
        // Both images must be the same size and not empty: the bounds come from `a` alone but are
        // used to index `b` too.
        const auto h = static_cast<ptrdiff_t>(a.size()), w = static_cast<ptrdiff_t>(a[0].size());
        for (ptrdiff_t y = 0; y < h; ++y)
            for (ptrdiff_t x = 0; x < w; ++x) {
                if (!a[y][x])
                    continue;
                ++inked;
                bool near = false;
                // Searches the 3 x 3 block around the pixel, cut off at the image's edges, and
                // stops at the first hit. This is the one pixel of leeway the comparison allows.
                for (ptrdiff_t dy = -1; dy <= 1 && !near; ++dy)
                    for (ptrdiff_t dx = -1; dx <= 1 && !near; ++dx)
                        near = y + dy >= 0 && y + dy < h && x + dx >= 0 && x + dx < w && b[y + dy][x + dx];
                count += near ? 0 : 1;
            }
        return std::pair { count, inked };
    };
    m_view->setSeriesDirectory(std::make_shared<LChartSeriesGLDirectory>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dividing by kPoints - 1 puts the first point at 0 and the last, number 19999, at exactly
        // 10.
        for (int i = 0; i < kPoints; ++i)
            addMappedPoint(*c.series, 10.0 * i / (kPoints - 1), c.y(i));
        c.series->style()->setLineColor(rgba(0, 0, 0));
        c.series->style()->setLineWidth(Value(1.0));
        // Entry 0 holds the frames drawn by pixel column and entry 1 those drawn with every point,
        // in the same order.
        std::vector<std::vector<std::vector<bool>>> images[2];
        size_t mostVertices = 0;
        for (bool byColumn : { true, false }) {
            m_view->drawer().setLinesByPixelColumn(byColumn);
            // Makes the draw below build the pieces afresh for the mode just set; otherwise those
            // built for the other mode could be used again.
            c.series->invalidateAllBins();
            images[byColumn ? 0 : 1].push_back(inked(render([&](LChartGLView& view) {
                c.series->drawWithDrawerWithGLBaselineAndGLTranslation(view, 0, moves[0]);
                c.series->updateWithDrawerAndGLTranslation(view, moves[0]);
            })));
            if (byColumn)
                mostVertices = lineVerticesDrawn();
            // These frames only move the pieces already built, so the points must be picked anew
            // for each translation. With the building frame that makes five images in each mode.
            for (const auto& move : moves) {
                m_clock.advance(0.1);
                images[byColumn ? 0 : 1].push_back(inked(render(
                    [&](LChartGLView& view) { c.series->updateWithDrawerAndGLTranslation(view, move); }, false)));
                if (byColumn)
                    mostVertices = std::max(mostVertices, lineVerticesDrawn());
            }
        }
        // At most four points a column, whatever the pieces the line is cut into, and the points
        // outside the view in a column on either side.
        EXPECT_LE(mostVertices, 4 * (width + 2));
        // Frames with the same index show the same translation, so they can be compared pair by
        // pair.
        for (size_t frame = 0; frame < images[0].size(); ++frame) {
            SCOPED_TRACE(frame);
            // The comparison runs both ways: `missing` finds ink that drawing by column has lost,
            // `extra` finds ink that it has added.
            auto [missing, plainInk] = strays(images[1][frame], images[0][frame]);
            auto [extra, columnInk] = strays(images[0][frame], images[1][frame]);
            // Guards against an empty result, as a blank frame would have no strays. A line across
            // the view inks more than one pixel for each column.
            EXPECT_GT(plainInk, width);
            EXPECT_EQ(missing, 0u) << "of " << plainInk << " pixels drawn with every point";
            EXPECT_EQ(extra, 0u) << "of " << columnInk << " pixels drawn by column";
        }
    }
}

TEST(LChartGLViewWindow, APresentedFrameShowsInTheWindowSnapshot)
{
    // This test does not use the fixture, so it has to ask for software rendering itself, before
    // the view is made.
    preferSoftwareRendering();
    HostedWindow host(HostedWindow::Window::Key, CGSizeMake(320, 240));
    auto view = LChartGLView::initWithFrame(CGRectMake(40, 40, 100, 80));
    host.root()->view()->addSubview(view);
    view->setAreaColor(rgba(0, 0, 1));
    view->beginRenderWithReloadedDataIsRadialChart(true, false);
    // One column at x = 5 with value 5 and a width of 4, so it covers x from 3 to 7 and y from 0
    // to 5. In the 100 x 80 view placed at (40, 40), that is 70 to 110 across and 80 to 120 down
    // in the window.
    const float columns[] = { 5, 5 };
    int32_t slot = 0;
    view->barColumnFill(columns, nullptr, nullptr, &slot, 2, rgba(1, 0, 0).get(), nullptr, rgba(1, 0, 0).get(), nullptr,
        4, 0, 0, false, kTenByTen);
    EXPECT_FALSE(view->endRender());
    drainAll();

    ASSERT_TRUE(view->layer()->contents());
    auto snapshot = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(snapshot && snapshot->CGImage());
    const auto& image = snapshot->CGImage();
    // The host renders the whole screen at the screen's scale.
    double scale = view->layer()->contentsScale();
    auto pixel = [&](double x, double y) {
        // Turns window points into pixels: at a scale of 2, (90, 100) is read at (180, 200).
        auto px = static_cast<size_t>(x * scale), py = static_cast<size_t>(y * scale);
        uint8_t rgbaBytes[4];
        image->format().readPremultiplied(image->bytes() + py * image->bytesPerRow(), px, rgbaBytes);
        return std::array<int, 3> { rgbaBytes[0], rgbaBytes[1], rgbaBytes[2] };
    };
    // The column stands in the middle of the view, blue plot area around it.
    EXPECT_EQ(pixel(90, 100), (std::array<int, 3> { 255, 0, 0 }));
    // This is 5 points into the view, well left of the column, which begins at 70.
    EXPECT_EQ(pixel(45, 100), (std::array<int, 3> { 0, 0, 255 }));
}

TEST_F(LChartGLViewTest, PointSeriesDrawThroughTheViewInTheirThemesStyles)
{
    struct Case {
        const char* name;
        Ref<LChartPointSeries> series;
        Ref<LChartTheme> theme;
    };
    const Case cases[] = {
        { "series-scatter", LChartScatterSeries::init(), LChartiOS7Theme::init() },
        { "series-bubble", LChartBubbleSeries::init(), LChartLightTheme::init() },
    };
    // Position, value and area. Both series get the same points, and the areas run from 10 to 80,
    // so that differences in bubble size show.
    const double values[][3] = { { 1, 3, 20 }, { 3, 6, 80 }, { 5, 4, 40 }, { 7, 8, 10 }, { 9, 5, 60 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [x, y, area] : values) {
            auto p = LChartInternalDataPoint::init();
            p->setXValue(Value(x));
            p->setYValue(Value(y));
            p->setXCoord(x);
            p->setYCoord(y);
            // The area is not a coordinate but travels in the point's own values under a key,
            // which is why addMappedPoint is not enough here.
            p->setValues(Value::dictionary({ { Value("Area"), Value(area) } }));
            c.series->addDataPoint(p);
        }
        c.series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*c.theme, 1, false);
        // The point style may be null, so the markers are switched on only where there is one.
        if (auto markers = c.series->style()->pointStyle())
            markers->setShowPoints(true);
        m_view->setSeriesDirectory(std::make_shared<LChartSeriesGLDirectory>());
        m_view->setAreaColor(c.theme->chartStyle()->plotAreaBackgroundColor());
        auto image = render(
            [&](LChartGLView& view) { c.series->drawWithDrawerWithGLBaselineAndGLTranslation(view, 0, kTenByTen); });
        ASSERT_TRUE(image);
        EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/") + c.name + ".png", 8, 0.01));
    }
}

TEST_F(LChartGLViewTest, ABandSeriesDrawsThroughTheViewInItsThemesStyle)
{
    auto band = LChartBandSeries::init();
    // Position, high and low. At x = 4 and x = 6 high lies below low, so the band crosses itself
    // twice.
    const double values[][3] = { { 0, 6, 3 }, { 2, 7, 4 }, { 4, 3, 5 }, { 6, 2, 6 }, { 8, 6, 4 }, { 10, 8, 5 } };
    for (const auto& [x, high, low] : values) {
        auto p = LChartInternalDataPoint::init();
        p->setXValue(Value(x));
        p->setYValue(Value(high));
        p->setXCoord(x);
        // A band has two y coordinates, so they go in as a dictionary by name and not through
        // setYCoord.
        p->setYCoords(Value::dictionary({ { Value("High"), Value(high) }, { Value("Low"), Value(low) } }));
        band->addDataPoint(p);
    }
    auto theme = LChartDarkTheme::init();
    band->applyStylesFromThemeAtStyleIndexPreservingSetValues(*theme, 0, false);
    band->style()->setShowFill(true);
    m_view->setSeriesDirectory(std::make_shared<LChartSeriesGLDirectory>());
    m_view->setAreaColor(theme->chartStyle()->plotAreaBackgroundColor());
    auto image
        = render([&](LChartGLView& view) { band->drawWithDrawerWithGLBaselineAndGLTranslation(view, 0, kTenByTen); });
    ASSERT_TRUE(image);
    EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/series-band.png"), 8, 0.01));
}

TEST_F(LChartGLViewTest, FinancialSeriesDrawThroughTheViewInTheirThemesStyles)
{
    struct Case {
        const char* name;
        Ref<LChartOHLCSeries> series;
    };
    const Case cases[]
        = { { "series-ohlc", LChartOHLCSeries::init() }, { "series-candlestick", LChartCandlestickSeries::init() } };
    // Position, open, high, low and close. The first, third and last points close above their open
    // and the other two below it, so both directions are drawn.
    const double prices[][5] = { { 1.5, 4, 7, 3, 6 }, { 3.5, 6, 8, 5, 5.5 }, { 5.5, 5.5, 9, 5, 8 },
        { 7.5, 8, 8.5, 2, 3 }, { 9, 3, 6, 1, 5 } };
    auto theme = LChartiOS7Theme::init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [x, open, high, low, close] : prices) {
            auto p = LChartInternalDataPoint::init();
            p->setXValue(Value(x));
            // The close serves as the single y value; the four prices to be drawn are given as
            // coordinates by name.
            p->setYValue(Value(close));
            p->setXCoord(x);
            p->setYCoords(Value::dictionary({ { Value("Open"), Value(open) }, { Value("High"), Value(high) },
                { Value("Low"), Value(low) }, { Value("Close"), Value(close) } }));
            c.series->addDataPoint(p);
        }
        c.series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*theme, 0, false);
        // The closest positions, 7.5 and 9, are 1.5 apart, so a width of 1 leaves a gap between
        // neighbours.
        c.series->setSeriesWidth(Value(1.0));
        m_view->setSeriesDirectory(std::make_shared<LChartSeriesGLDirectory>());
        m_view->setAreaColor(theme->chartStyle()->plotAreaBackgroundColor());
        auto image = render(
            [&](LChartGLView& view) { c.series->drawWithDrawerWithGLBaselineAndGLTranslation(view, 0, kTenByTen); });
        ASSERT_TRUE(image);
        EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/") + c.name + ".png", 8, 0.01));
    }
}

TEST_F(LChartGLViewTest, BarAndColumnSeriesDrawThroughTheViewInTheirThemesStyles)
{
    struct Case {
        const char* name;
        Ref<LChartBarColumnSeries> series;
    };
    const Case cases[] = { { "series-column", LChartColumnSeries::init() }, { "series-bar", LChartBarSeries::init() } };
    const double values[][2] = { { 1, 6 }, { 3, 2 }, { 5, 8 }, { 7, 3 }, { 9, 5 } };
    auto theme = LChartMidnightTheme::init();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An orientation of 1 means bars, whose value runs along x. Slot 1 with value 6 then
        // becomes the point (6, 1), where a column has (1, 6).
        bool bars = c.series->orientation() == 1;
        for (const auto& [slot, value] : values) {
            auto p = LChartInternalDataPoint::init();
            p->setXValue(Value(bars ? value : slot));
            p->setYValue(Value(bars ? slot : value));
            p->setXCoord(bars ? value : slot);
            p->setYCoord(bars ? slot : value);
            c.series->addDataPoint(p);
        }
        c.series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*theme, 0, false);
        // The slots are 2 apart, so a width of 1.2 leaves gaps of 0.8.
        c.series->setSeriesWidth(Value(1.2));
        m_view->setSeriesDirectory(std::make_shared<LChartSeriesGLDirectory>());
        m_view->setAreaColor(theme->chartStyle()->plotAreaBackgroundColor());
        auto image = render(
            [&](LChartGLView& view) { c.series->drawWithDrawerWithGLBaselineAndGLTranslation(view, 0, kTenByTen); });
        ASSERT_TRUE(image);
        EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/") + c.name + ".png", 8, 0.01));
    }
}

TEST_F(LChartGLViewTest, PieAndDonutSeriesDrawThroughTheViewInTheirThemesStyles)
{
    struct Case {
        const char* name;
        // The pie series is held as a donut series too, so both cases take the same path and
        // differ in their inner radius, 0 or 25.
        Ref<LChartDonutSeries> series;
        Ref<LChartTheme> theme;
        float inner;
    };
    const Case cases[] = { { "series-pie", LChartPieSeries::init(), LChartiOS7Theme::init(), 0 },
        { "series-donut", LChartDonutSeries::init(), LChartLightTheme::init(), 25 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The values add up to 14, so the second slice, with 5, takes 5/14 of the circle, about
        // 129 degrees.
        for (double value : { 3.0, 5.0, 2.0, 4.0 }) {
            auto p = LChartInternalDataPoint::init();
            p->setXValue(Value("slice"));
            p->setYValue(Value(value));
            c.series->dataSeries()->mutableDataPoints().push_back(p);
        }
        c.series->dataSeries()->dataPoints()[1]->setSelected(true);
        c.series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*c.theme, 0, false);
        // Set after the theme has been applied, so the selected second slice stands out by this
        // amount whatever the theme says.
        c.series->selectedStyle()->setProtrusion(8);
        c.series->resetSelectedStatus();
        c.series->setInnerRadius(c.inner);
        c.series->setOuterRadius(50);
        m_view->setSeriesDirectory(std::make_shared<LChartSeriesGLDirectory>());
        m_view->setAreaColor(c.theme->chartStyle()->plotAreaBackgroundColor());
        auto image = render([&](LChartGLView& view) {
            // As with the lines above, the slices are built first and then updated within the same
            // frame.
            c.series->drawWithDrawer(view);
            c.series->updateWithDrawer(view);
        });
        ASSERT_TRUE(image);
        EXPECT_TRUE(GoldenImage::matches(image, std::string(VX_TEST_DIR "/golden/") + c.name + ".png", 8, 0.01));
    }
}
