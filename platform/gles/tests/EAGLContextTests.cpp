/*
 * Checks the path from GL drawing to a layer's image against a real context: storage taken from
 * the layer, drawing, presenting, then reading the pixels of the layer's contents. The fixture
 * makes the context current first, because the GL calls in the tests need one. GL counts rows from
 * the bottom and the image from the top, so the expected positions are flipped. Scissor calls and
 * the binding query go straight to GL instead of through the table.
 */
#include "gles/EAGLContext.h"

#include "gles/CAEAGLLayer.h"
#include "gles/GLCallRecorder.h"
#include "gles/SoftwareRendering.h"

#include <gtest/gtest.h>

namespace {

// Channels are int, so that computed values such as 255 - y fit in braces without a narrowing
// conversion.
struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// Reads four bytes in the order red, green, blue, alpha. Rows are stepped by bytesPerRow, which
// need not equal width * 4; row 0 is the top one.
Pixel pixelAt(const CGImageRef& image, size_t x, size_t y)
{
    const uint8_t* p = image->bytes() + y * image->bytesPerRow() + x * 4;
    return { p[0], p[1], p[2], p[3] };
}

// Gives each test a current ES 2 context and a layer of 40 by 30 points at scale 2, so storage
// taken from it measures 80 by 60 pixels.
class EAGLContextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        preferSoftwareRendering();
        m_context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
        ASSERT_TRUE(m_context);
        ASSERT_TRUE(EAGLContext::setCurrentContext(m_context));
        m_layer = CAEAGLLayer::layer();
        m_layer->setBounds(CGRectMake(0, 0, 40, 30));
        m_layer->setContentsScale(2);
    }
    void TearDown() override { EAGLContext::setCurrentContext(nullptr); }

    // A framebuffer whose colour renderbuffer takes its storage from the layer.
    void makeFramebuffer()
    {
        gl().GenRenderbuffers(1, &m_colour);
        gl().BindRenderbuffer(GL_RENDERBUFFER, m_colour);
        // Works on the renderbuffer bound just above and has to give it storage before the
        // completeness check below. ASSERT_TRUE returns from the enclosing function, which is why
        // this helper returns void.
        ASSERT_TRUE(m_context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, m_layer));
        gl().GenFramebuffers(1, &m_framebuffer);
        gl().BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
        ASSERT_EQ(gl().CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }

    Ref<EAGLContext> m_context;
    Ref<CAEAGLLayer> m_layer;
    GLuint m_colour { 0 };
    GLuint m_framebuffer { 0 };
};

} // namespace

TEST_F(EAGLContextTest, PresentingCopiesTheRenderbufferIntoTheLayerTopRowFirst)
{
    makeFramebuffer();
    gl().Viewport(0, 0, 80, 60);
    gl().ClearColor(1, 0, 0, 1);
    gl().Clear(GL_COLOR_BUFFER_BIT);
    // The lower third in GL's bottom-up rows is green.
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits Clear as well. GL rows 0 to 19 of 60 become image rows 40 to 59, so
    // row 55 is expected green and row 5 red.
    glScissor(0, 0, 80, 20);
    gl().ClearColor(0, 1, 0, 1);
    gl().Clear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    gl().BindRenderbuffer(GL_RENDERBUFFER, m_colour);
    ASSERT_TRUE(m_context->presentRenderbuffer(GL_RENDERBUFFER));
    auto image = m_layer->contents();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 80u);
    EXPECT_EQ(image->height(), 60u);
    EXPECT_EQ(pixelAt(image, 5, 5), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(pixelAt(image, 5, 55), (Pixel { 0, 255, 0, 255 }));
    // The caller's framebuffer stays bound.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), m_framebuffer);
}

// Every row lands where it belongs, for an odd number of rows as for an even one, and each
// present makes an image of its own: a later frame leaves the image of an earlier one as it was
// while anything holds it, and reads back into its block only once nothing does.
TEST_F(EAGLContextTest, EachPresentMakesAnImageOfItsOwnWithEveryRowInPlace)
{
    struct Case {
        CGFloat width, height, scale;
    };
    // These give 60, 13 and 1 rows: an even count, an odd one with a middle row, and a single row
    // that has nothing to swap with.
    const Case cases[] = { { 40, 30, 2 }, { 21, 13, 1 }, { 3, 1, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height * c.scale);
        m_layer->setBounds(CGRectMake(0, 0, c.width, c.height));
        m_layer->setContentsScale(c.scale);
        makeFramebuffer();
        const auto w = static_cast<GLint>(c.width * c.scale), h = static_cast<GLint>(c.height * c.scale);
        gl().Viewport(0, 0, w, h);
        // Row y from the bottom gets a red of y, a green of 255 - y and a blue of the frame.
        auto paint = [&](int frame) {
            glEnable(GL_SCISSOR_TEST);
            for (GLint y = 0; y < h; ++y) {
                glScissor(0, y, w, 1);
                // Dividing by 255 makes an 8-bit channel hold exactly the whole number, so the
                // check can compare without a tolerance. With at most 60 rows, no two rows share a
                // colour.
                gl().ClearColor(y / 255.0f, (255 - y) / 255.0f, frame / 255.0f, 1);
                gl().Clear(GL_COLOR_BUFFER_BIT);
            }
            glDisable(GL_SCISSOR_TEST);
            gl().BindRenderbuffer(GL_RENDERBUFFER, m_colour);
            // EXPECT and not ASSERT, because this lambda returns an image and ASSERT can only
            // return void.
            EXPECT_TRUE(m_context->presentRenderbuffer(GL_RENDERBUFFER));
            return m_layer->contents();
        };
        auto check = [&](const CGImageRef& image, int frame) {
            ASSERT_TRUE(image);
            ASSERT_EQ(image->width(), static_cast<size_t>(w));
            ASSERT_EQ(image->height(), static_cast<size_t>(h));
            // Counts mismatches and reports them once; a bad 80 by 60 frame would otherwise print
            // up to 4800 failures.
            int wrong = 0;
            for (GLint row = 0; row < h; ++row) {
                // Image row 0 is GL row h - 1: with 60 rows the top pixel should have red 59 and
                // green 196.
                const int y = h - 1 - row;
                for (GLint x = 0; x < w; ++x)
                    wrong += !(pixelAt(image, static_cast<size_t>(x), static_cast<size_t>(row))
                        == Pixel { y, 255 - y, frame, 255 });
            }
            EXPECT_EQ(wrong, 0) << "frame " << frame;
        };
        auto first = paint(10);
        // The first image is still held here, so this present has to use another block.
        auto second = paint(20);
        EXPECT_NE(first, second);
        check(first, 10);
        check(second, 20);
        // Once nothing holds the first frame's image, a later frame may read back into its block;
        // the image still shown keeps its pixels.
        const uint8_t* firstBlock = first->bytes();
        first = nullptr;
        auto third = paint(30);
        EXPECT_EQ(third->bytes(), firstBlock);
        check(second, 20);
        check(third, 30);
        // The next case makes new objects and overwrites both members, so the old names are
        // deleted while they are still known.
        gl().DeleteFramebuffers(1, &m_framebuffer);
        gl().DeleteRenderbuffers(1, &m_colour);
    }
}

TEST_F(EAGLContextTest, MultisampledStorageResolvesIntoThePresentedRenderbuffer)
{
    // Makes the single-sampled framebuffer that the resolve below writes into.
    makeFramebuffer();
    GLuint msaaFramebuffer = 0, msaaColour = 0, depthStencil = 0;
    gl().GenFramebuffers(1, &msaaFramebuffer);
    gl().GenRenderbuffers(1, &msaaColour);
    gl().GenRenderbuffers(1, &depthStencil);
    gl().BindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
    gl().BindRenderbuffer(GL_RENDERBUFFER, msaaColour);
    gl().RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, kGLRGBA8, 80, 60);
    gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColour);
    gl().BindRenderbuffer(GL_RENDERBUFFER, depthStencil);
    gl().RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, kGLDepth24Stencil8, 80, 60);
    gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    ASSERT_EQ(gl().CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    gl().ClearColor(0, 0, 1, 1);
    gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    gl().BindFramebuffer(kGLReadFramebuffer, msaaFramebuffer);
    gl().BindFramebuffer(kGLDrawFramebuffer, m_framebuffer);
    // Averages the four samples of each pixel into one. Both rectangles are the same, as a
    // multisampled source requires.
    gl().BlitFramebuffer(0, 0, 80, 60, 0, 0, 80, 60, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const GLenum discard[] = { GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT };
    // Comes after the blit, because discarding leaves the multisampled contents undefined.
    gl().DiscardFramebuffer(kGLReadFramebuffer, 3, discard);
    gl().BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);

    gl().BindRenderbuffer(GL_RENDERBUFFER, m_colour);
    ASSERT_TRUE(m_context->presentRenderbuffer(GL_RENDERBUFFER));
    // The clear gave all samples the same blue, so the averaged pixel is exactly that blue.
    EXPECT_EQ(pixelAt(m_layer->contents(), 40, 30), (Pixel { 0, 0, 255, 255 }));
}

TEST_F(EAGLContextTest, ApiAvailabilityCanBeForcedForTheMultisamplingDecision)
{
    EXPECT_TRUE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3));
    EAGLContext::setAPIAvailableForTesting(kEAGLRenderingAPIOpenGLES3, false);
    EXPECT_FALSE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3));
    EXPECT_TRUE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2));
    // Removes the override. It was set through a static function, not on one context, so leaving
    // it would affect later contexts as well.
    EAGLContext::setAPIAvailableForTesting(kEAGLRenderingAPIOpenGLES3, std::nullopt);
    EXPECT_TRUE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3));
    EXPECT_FALSE(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES1));
}

TEST_F(EAGLContextTest, PresentingARenderbufferWithoutDrawableFails)
{
    GLuint renderbuffer = 0;
    gl().GenRenderbuffers(1, &renderbuffer);
    // The buffer has a name and is bound but took no storage from a layer, so there is nowhere to
    // present it.
    gl().BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    EXPECT_FALSE(m_context->presentRenderbuffer(GL_RENDERBUFFER));
}
