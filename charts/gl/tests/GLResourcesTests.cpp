/*
 * Checks that shaders and programs are built on first use, that the built-in textures are uploaded
 * on construction, and that user textures are created and deleted in step with their count. Most
 * tests run against a recorder in Fake mode and count GL calls; one uses a real software context,
 * so that names and shader compilation are genuine. The sprite and ramp pixels come from static
 * functions and are checked without any GL.
 */
#include "charts/gl/GLResources.h"

#include "charts/gl/tests/EngineTestSupport.h"
#include "gles/EAGLContext.h"
#include "gles/SoftwareRendering.h"

#include <gtest/gtest.h>

using namespace LChartGL;

TEST(GLResources, CompilesShadersAndLinksProgramsOnFirstUseOnly)
{
    // The recorder is made before the resources, because their constructor already makes GL calls.
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    GLResources resources(throwingHandle());
    EXPECT_EQ(recorder.count("CompileShader"), 0u);
    EXPECT_EQ(recorder.count("LinkProgram"), 0u);

    // Asking for the name is what triggers the build; the second request below must return the
    // same name without linking again.
    GLuint flat = resources.program(ProgramKind::CartesianFlat, false).name();
    EXPECT_EQ(resources.program(ProgramKind::CartesianFlat, false).name(), flat);
    EXPECT_EQ(recorder.count("LinkProgram"), 1u);
    // One vertex and one fragment shader.
    EXPECT_EQ(recorder.count("CompileShader"), 2u);
    // Linking leaves the program in use and reads its locations once.
    auto afterLink = recorder.callsTo({ "LinkProgram", "UseProgram" });
    EXPECT_EQ(afterLink.back(), GLCallRecorder::format("UseProgram", flat));
    EXPECT_EQ(recorder.count("GetUniformLocation"), 4u);
    EXPECT_EQ(recorder.count("GetAttribLocation"), 2u);

    // The pixel-offset program shares the flat fragment shader: one more compile, not two.
    resources.program(ProgramKind::PixelOffset, false).name();
    EXPECT_EQ(recorder.count("CompileShader"), 3u);
    // The animated variant reads the five animation uniforms too.
    recorder.clear();
    // The recorder was just cleared, so these counts belong to this program alone. Of the 7
    // uniforms, 5 are for animation and 2 are the program's own, against 4 for CartesianFlat
    // above.
    resources.program(ProgramKind::RadialFlat, true).name();
    EXPECT_EQ(recorder.count("GetUniformLocation"), 7u);
    EXPECT_EQ(recorder.count("GetAttribLocation"), 2u);
}

TEST(GLResources, AShaderThatDoesNotCompileOrAProgramThatDoesNotLinkIsFatal)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    GLResources resources(throwingHandle());
    // Set after construction, so that it affects just the program build. The compile comes before
    // the link, so its failed status reaches fatal() first, and the throw there skips FAIL().
    recorder.setFakeStatus(GL_FALSE);
    try {
        resources.program(ProgramKind::WideLine, false).name();
        FAIL() << "no fatal error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Compile shader");
    }
}

TEST(GLResources, UserTexturesAreGeneratedAndDeleted)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    GLResources resources(throwingHandle());
    // A set drops duplicates, so a size of 12 also proves that the twelve names differ.
    std::set<GLuint> builtIn;
    for (int i = 0; i < static_cast<int>(TextureKind::Count); ++i)
        builtIn.insert(resources.texture(static_cast<TextureKind>(i)));
    EXPECT_EQ(builtIn.size(), 12u);

    recorder.clear();
    uint8_t pixels[4 * 4 * 4] = {};
    GLuint first = resources.createTexture(pixels, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4);
    GLuint second = resources.createTexture(pixels, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4);
    EXPECT_EQ(recorder.count("GenTextures"), 2u);
    EXPECT_NE(first, second);
    EXPECT_FALSE(builtIn.count(first) || builtIn.count(second));
    EXPECT_EQ(recorder.callsTo({ "TexParameteri", "GenerateMipmap" })[0],
        GLCallRecorder::format("TexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST));
    EXPECT_EQ(resources.userTextureCount(), 2);

    resources.deleteUserTextures();
    // Both textures go in a single call with a count of 2; the recorder writes a pointer argument
    // as "p".
    EXPECT_EQ(recorder.callsTo({ "DeleteTextures" }), std::vector<std::string> { "DeleteTextures(2, p)" });
    // With nothing left to delete no GL call may be made, so the count stays at 1.
    resources.deleteUserTextures();
    EXPECT_EQ(recorder.count("DeleteTextures"), 1u);
}

TEST(GLResources, TexturesAreReadWithTightlyPackedRows)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    GLResources resources(throwingHandle());
    recorder.clear();
    // An alpha image 2 wide has 2-byte rows; GL's default 4-byte row alignment would read a
    // 2 × 2 image as 6 bytes from a 4-byte buffer.
    uint8_t pixels[2 * 2] = {};
    resources.createTexture(pixels, GL_ALPHA, GL_UNSIGNED_BYTE, 2, 2);
    auto calls = recorder.callsTo({ "PixelStorei", "TexImage2D" });
    // The alignment has to come first: GL reads the unpack state while TexImage2D runs, so setting
    // it later would not help this upload.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], GLCallRecorder::format("PixelStorei", GL_UNPACK_ALIGNMENT, 1));
}

TEST(GLResources, UserTexturesFollowTheBuiltInOnesInAFreshContext)
{
    preferSoftwareRendering();
    auto context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context));
    {
        // The inner scope destroys the resources while their context is still current; it is unset
        // only afterwards.
        GLResources resources(throwingHandle());
        uint8_t pixels[4] = { 255, 255, 255, 255 };
        // The twelve built-in textures take names 1 to 12 in a new context, so the first user
        // texture is 13.
        EXPECT_EQ(resources.createTexture(pixels, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1), 13u);
        EXPECT_EQ(resources.createTexture(pixels, GL_RGBA, GL_UNSIGNED_BYTE, 1, 1), 14u);
        // Every program links against the real compiler.
        for (int kind = 0; kind < static_cast<int>(ProgramKind::Count); ++kind) {
            SCOPED_TRACE(kind);
            EXPECT_NE(resources.program(static_cast<ProgramKind>(kind), false).name(), 0u);
            EXPECT_NE(resources.program(static_cast<ProgramKind>(kind), true).name(), 0u);
        }
    }
    EAGLContext::setCurrentContext(nullptr);
}

// The soft sprite's smaller levels are averaged here rather than by the GL, whose mipmap pass
// compiles a program of its own in every new context.
TEST(GLResources, TheSoftSpriteUploadsEveryLevelItselfAveragingFourTexelsIntoOne)
{
    GLCallRecorder recorder(GLCallRecorder::Mode::Fake);
    GLResources resources(throwingHandle());
    EXPECT_EQ(recorder.count("GenerateMipmap"), 0u);
    // Nine levels for the soft sprite (256 down to 1), one for every other built-in texture.
    EXPECT_EQ(recorder.count("TexImage2D"), 9u + 11u);

    // Halving 256 down to 1 gives sizes 256, 128, 64, 32, 16, 8, 4, 2 and 1, which is nine levels.
    auto levels = GLResources::spriteLevels(GLResources::discSpritePixels(0.5f), 256);
    ASSERT_EQ(levels.size(), 9u);
    for (size_t level = 0; level < levels.size(); ++level)
        EXPECT_EQ(levels[level].size(), (256u >> level) * (256u >> level));
    // A level's texel is the mean of the four beneath it, channel by channel, halves rounded up.
    const std::vector<uint16_t> four = { 0xFFFF, 0x0000, 0x1111, 0x8888, 0xF0F0, 0xF0F0, 0x0F0F, 0x0F0F, 0x1234, 0x1234,
        0x1234, 0x1235, 0x0000, 0x0000, 0x0000, 0x0000 };
    auto mean = GLResources::spriteLevels(four, 4);
    ASSERT_EQ(mean.size(), 3u);
    // The first texel averages 0xFFFF, 0x0000, 0xF0F0 and 0xF0F0. Its first channel is (15 + 0 +
    // 15 + 15) / 4 = 11.25, giving B, and its second is 15 / 4 = 3.75, giving 4. In the third
    // texel the first channel is 2 / 4 = 0.5, which rounds up to 1.
    EXPECT_EQ(mean[1], (std::vector<uint16_t> { 0xB4B4, 0x2A2A, 0x1122, 0x1122 }));
    // The last channel is (4 + 10 + 2 + 2) / 4 = 4.5 and rounds up to 5. This level is averaged
    // from the rounded one above it, not from the 4 x 4 source.
    EXPECT_EQ(mean[2], (std::vector<uint16_t> { 0x4445 }));
    // The middle of the disc stays full at every level but the last, its rim fades.
    EXPECT_EQ(levels[1][64 * 128 + 64], 0xFFFF);
    EXPECT_EQ(levels[1][0], 0);
    // The single texel of the last level averages the full disc with its empty corners, so it lies
    // strictly between the two.
    EXPECT_GT(levels[8][0], 0);
    EXPECT_LT(levels[8][0], 0xFFFF);
}

TEST(GLResources, BuiltInTexturesHoldTheirSpritesAndRamps)
{
    auto disc = GLResources::discSpritePixels(0);
    // Row 128, column 128 of the 256-wide sprite, its centre; index 0 is a corner.
    EXPECT_EQ(disc[128 * 256 + 128], 0xFFFF);
    EXPECT_EQ(disc[0], 0);
    auto soft = GLResources::discSpritePixels(0.5f);
    int partial = 0;
    for (int column = 0; column < 256; ++column) {
        uint16_t value = soft[128 * 256 + column];
        if (value != 0 && value != 0xFFFF) {
            ++partial;
            // All four 4-bit channels must be equal: a low nibble of 7 demands 0x7777.
            EXPECT_EQ(value, (value & 0xF) * 0x1111);
        }
    }
    // The middle row crosses the rim twice, once on each side, so a soft rim leaves at least two
    // partial texels.
    EXPECT_GE(partial, 2);

    struct Case {
        TextureKind kind;
        size_t texel;
        uint8_t grey, alpha;
    };
    // Grey stays 255 in texels whose alpha is 0, so the ramps are not premultiplied.
    const Case cases[] = {
        { TextureKind::PieEffect5, 117, 255, 30 },
        { TextureKind::PieEffect5, 111, 255, 0 },
        { TextureKind::PieEffect5, 122, 255, 0 },
        { TextureKind::PieEffect3, 0, 0, 199 },
        { TextureKind::PieEffect3, 15, 21, 6 },
        { TextureKind::PieEffect3, 16, 21, 6 },
        { TextureKind::DonutEffect1, 31, 0, 222 },
        { TextureKind::DonutEffect1, 23, 4, 8 },
        { TextureKind::DonutEffect5, 53, 255, 30 },
        { TextureKind::PieEffect1, 63, 0, 255 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texel);
        auto ramp = GLResources::effectRamp(c.kind);
        // A texel takes four bytes, with grey read from the first and alpha from the last: texel
        // 117 occupies bytes 468 to 471. The assertion stops a short ramp from being read past its
        // end.
        ASSERT_LT(c.texel * 4 + 3, ramp.size());
        EXPECT_EQ(ramp[c.texel * 4], c.grey);
        EXPECT_EQ(ramp[c.texel * 4 + 3], c.alpha);
    }
    EXPECT_EQ(GLResources::effectRamp(TextureKind::DonutEffect3).size(), 16u * 4);
}
