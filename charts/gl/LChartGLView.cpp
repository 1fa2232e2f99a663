/*
 * Draws chart series into a CAEAGLLayer through LChartGL::Drawer, one frame at a time.
 * beginRenderWithReloadedDataIsRadialChart makes the context current, brings the framebuffer to
 * the view's size and steps the animations. The draw and update calls then hand geometry to the
 * drawer, and endRender either renders and presents it or keeps the image already shown. Those
 * calls belong between the two, since endRender gives up the current context and images are
 * uploaded as data points are added. Each of them also registers its series for the next frame's
 * animation step.
 */
#include "charts/gl/LChartGLView.h"

#include "gles/CAEAGLLayer.h"
#include "gles/EAGLContext.h"
#include "graphics/CATransaction.h"
#include "graphics/CGContext.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "uikit/UIScreen.h"

#include <cmath>

VX_REGISTER_CLASS(LChartGLView);

// Steps nothing itself: the animation values come from the series directory.
class LChartGLView::AnimationManager final : public LChartGL::AnimationManager {
public:
    explicit AnimationManager(LChartGLView& view)
        : m_view(view)
    {
    }
    LChartGL::AnimationValues updateValues(const LChartGL::SeriesHandle& series) override
    {
        if (!m_view.m_directory)
            return {};
        // The cast is unchecked, so the drawer has to pass back handles of the kind handleFor
        // makes.
        return m_view.m_directory->animationValuesOf(static_cast<const LChartSeriesHandle&>(series).series());
    }

private:
    // A plain reference is enough because the view owns this object through m_animationManager.
    LChartGLView& m_view;
};

LChartGLView::LChartGLView(Passkey key)
    : UIView(key)
{
}

LChartGLView::~LChartGLView()
{
    // Without a context neither the drawer nor the framebuffer objects were made, so there is
    // nothing to delete.
    if (!m_context)
        return;
    auto previous = EAGLContext::currentContext();
    EAGLContext::setCurrentContext(m_context);
    // GL deletions act on whichever context is current, so the drawer and the framebuffer objects
    // have to go while this view's context is set.
    m_drawer.reset();
    deleteFrameBuffer();
    // Puts the caller's context back, unless it was this view's own, which must not stay current
    // after the view is gone.
    EAGLContext::setCurrentContext(previous == m_context ? nullptr : previous);
}

Ref<CALayer> LChartGLView::layerClass() const
{
    // initWithFrame casts the view's layer to CAEAGLLayer without a check and relies on this
    // answer.
    return CAEAGLLayer::layer();
}

Ref<LChartGLView> LChartGLView::initWithFrame(CGRect frame)
{
    auto view = makeView<LChartGLView>(frame);
    // Multisampling only where an ES 3 context cannot be had.
    view->m_useMSAA = !EAGLContext::isAPIAvailable(kEAGLRenderingAPIOpenGLES3);
    // The error handler and its handle come before any GL work, because a failure to make the
    // context or the framebuffer is reported through them.
    view->m_errorHandler = std::make_unique<LChartGLErrorHandler>();
    view->m_errorHandle = std::make_shared<LChartGLErrorHandlerHandle>(view->m_errorHandler.get());
    view->m_animationManager = std::make_unique<AnimationManager>(*view);
    view->m_resetAnimationTimer = true;
    view->setClipsToBounds(true);
    view->setBackgroundColor(UIColor::clearColor());
    view->setOpaque(false);

    view->m_eaglLayer = std::static_pointer_cast<CAEAGLLayer>(view->layer());
    // Has to be set before setupFrameBuffer, since the drawable's pixel size follows from the
    // layer's scale. A 100 point wide view at scale 2 gets a 200 pixel wide buffer.
    view->m_eaglLayer->setContentsScale(UIScreen::mainScreen()->scale());
    view->m_eaglLayer->setOpaque(false);
    Value properties = Value::dictionary();
    view->m_eaglLayer->setDrawableProperties(properties);

    // The context is ES 2 even where ES 3 can be had; the availability test above only decides on
    // multisampling.
    view->m_context = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
    if (!view->m_context)
        LChartGL::fatal(view->m_errorHandle, "Failed to initialize OpenGLES 2.0 context");
    view->setEAGLContext();
    gl().GenFramebuffers(1, &view->m_framebuffer);
    gl().GenRenderbuffers(1, &view->m_colorRenderBuffer);
    gl().GenRenderbuffers(1, &view->m_depthStencilRenderBuffer);
    if (view->m_useMSAA) {
        gl().GenFramebuffers(1, &view->m_framebufferMSAA);
        gl().GenRenderbuffers(1, &view->m_colorRenderBufferMSAA);
    }
    // Needs the context made current above, because the drawer creates GL objects of its own. It
    // also has to exist before setFrame and setBounds begin to flag size changes.
    view->m_drawer = std::make_unique<LChartGL::Drawer>(view->m_eaglLayer->isOpaque(), view->m_errorHandle);
    view->setupFrameBuffer();
    view->m_drawer->setViewportSize(view->m_backingWidth, view->m_backingHeight);
    view->m_needsResize = false;
    return view;
}

void LChartGLView::setEAGLContext()
{
    // GL calls made without the right context would go nowhere or to another view's objects, so a
    // failure here is fatal.
    if (!EAGLContext::setCurrentContext(m_context))
        LChartGL::fatal(m_errorHandle, "Failed to set current OpenGL context");
}

void LChartGLView::setupFrameBuffer()
{
    gl().BindRenderbuffer(GL_RENDERBUFFER, m_colorRenderBuffer);
    // Storage for the colour buffer comes from the layer and goes to the renderbuffer bound just
    // before. The layer decides the size, so it is read back below and not computed.
    m_context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, m_eaglLayer);
    GLint width = 0, height = 0;
    gl().GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    gl().GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    m_backingWidth = width;
    m_backingHeight = height;
    gl().Viewport(0, 0, width, height);
    gl().BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    // This framebuffer holds the buffer that is presented. With multisampling it gets only this
    // colour attachment and serves as the target that endRender resolves into.
    gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderBuffer);
    if (m_useMSAA) {
        gl().BindFramebuffer(GL_FRAMEBUFFER, m_framebufferMSAA);
        gl().BindRenderbuffer(GL_RENDERBUFFER, m_colorRenderBufferMSAA);
        // Colour and depth-stencil storage must have the same sample count and size, or the
        // framebuffer is incomplete.
        gl().RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, kGLRGBA8, width, height);
        gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderBufferMSAA);
        gl().BindRenderbuffer(GL_RENDERBUFFER, m_depthStencilRenderBuffer);
        gl().RenderbufferStorageMultisample(GL_RENDERBUFFER, 4, kGLDepth24Stencil8, width, height);
        // One packed buffer serves both depth and stencil, so it is attached twice.
        gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilRenderBuffer);
        gl().FramebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilRenderBuffer);
        gl().BindFramebuffer(kGLReadFramebuffer, m_framebufferMSAA);
    } else {
        gl().BindRenderbuffer(GL_RENDERBUFFER, m_depthStencilRenderBuffer);
        gl().RenderbufferStorage(GL_RENDERBUFFER, kGLDepth24Stencil8, width, height);
        gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilRenderBuffer);
        gl().FramebufferRenderbuffer(
            GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencilRenderBuffer);
    }
    // Checks the framebuffer bound last, which is the one drawn into: the multisampled one if
    // there is one. A view with no area, such as one not laid out yet, is not an error; the flag
    // is just not set, and rendering waits until there is a size.
    if (gl().CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && width >= 1 && height >= 1)
        m_frameBufferInitialised = true;
    else if (width >= 1 && height >= 1)
        LChartGL::fatal(m_errorHandle,
            "Failed to make complete framebuffer object, make sure your view size isn't too big for the device.");
}

void LChartGLView::deleteFrameBuffer()
{
    // Acts on the current context, so callers set it first. The names left in the members are
    // stale until checkResize generates new ones.
    gl().DeleteFramebuffers(1, &m_framebuffer);
    gl().DeleteRenderbuffers(1, &m_colorRenderBuffer);
    if (m_useMSAA) {
        gl().DeleteFramebuffers(1, &m_framebufferMSAA);
        gl().DeleteRenderbuffers(1, &m_colorRenderBufferMSAA);
    }
    gl().DeleteRenderbuffers(1, &m_depthStencilRenderBuffer);
}

bool LChartGLView::checkBufferSize() const
{
    // Until a framebuffer has been completed, a rebuild is due whatever the size.
    if (!m_frameBufferInitialised)
        return true;
    double s = m_eaglLayer ? m_eaglLayer->contentsScale() : 1;
    // The size the drawable gives a renderbuffer: its bounds times its scale, rounded down.
    const auto w = static_cast<int32_t>(std::floor(bounds().size.width * s));
    // Rounding must match the drawable's, or each check would report a change. For example, a
    // height of 100.5 at scale 3 is 301.5 and gives 301, equal to a backing height of 301.
    const auto h = static_cast<int32_t>(std::floor(bounds().size.height * s));
    return m_backingWidth != std::max(w, 0) || m_backingHeight != std::max(h, 0);
}

void LChartGLView::setFrame(CGRect frame)
{
    UIView::setFrame(frame);
    // Only flags the change, because this can run with another context current; checkResize does
    // the GL work in the next frame. Before the drawer exists the check is skipped, as
    // initWithFrame sizes the first framebuffer itself.
    if (m_drawer && checkBufferSize())
        m_needsResize = true;
}

void LChartGLView::setBounds(CGRect bounds)
{
    UIView::setBounds(bounds);
    if (m_drawer && checkBufferSize())
        m_needsResize = true;
}

void LChartGLView::checkResize()
{
    if (!m_needsResize)
        return;
    // A new framebuffer of the drawable's size.
    deleteFrameBuffer();
    // setupFrameBuffer only fills and attaches existing objects, so new names have to be generated
    // before it runs.
    gl().GenFramebuffers(1, &m_framebuffer);
    gl().GenRenderbuffers(1, &m_colorRenderBuffer);
    gl().GenRenderbuffers(1, &m_depthStencilRenderBuffer);
    if (m_useMSAA) {
        gl().GenFramebuffers(1, &m_framebufferMSAA);
        gl().GenRenderbuffers(1, &m_colorRenderBufferMSAA);
    }
    setupFrameBuffer();
    // The drawer keeps its own viewport size, which has to follow the size just read back from the
    // new storage.
    m_drawer->setViewportSize(m_backingWidth, m_backingHeight);
    m_needsResize = false;
}

void LChartGLView::reset()
{
    // The draw calls that follow a reload register their series again through handleFor. The list
    // holds plain pointers, so a series has to stay alive until a reload drops it from here.
    m_allSeries.clear();
    // A framebuffer already of the view's size is kept: rebuilding it costs new storage on
    // every reload.
    if (checkBufferSize())
        m_needsResize = true;
}

void LChartGLView::beginRenderWithReloadedDataIsRadialChart(bool reloaded, bool)
{
    setEAGLContext();
    if (reloaded)
        reset();
    // The clock starts again after a reload as after a resize.
    bool resized = m_needsResize || reloaded;
    // Clears m_needsResize, which is why resized is taken from the flag first, after reset has had
    // its chance to set it.
    checkResize();
    if (!m_frameBufferInitialised)
        return;
    gl().BindFramebuffer(GL_FRAMEBUFFER, m_useMSAA ? m_framebufferMSAA : m_framebuffer);
    // The frame is cleared when it ends, unless it would draw just what is shown.
    m_mustDraw = m_mustDraw || resized || reloaded;

    m_thisFrameTime = CACurrentMediaTime();
    // On the first frame there is no earlier time to measure from, so the step becomes 0.
    if (m_resetAnimationTimer) {
        m_lastFrameTime = m_thisFrameTime;
        m_resetAnimationTimer = false;
    }
    // A frame that follows a resize or reload does not advance the animations, so the time spent
    // rebuilding is not skipped over in one jump. Otherwise, with frames at 10.000 and 10.016
    // seconds, the step is 0.016.
    m_stepInTime = resized ? 0 : m_thisFrameTime - m_lastFrameTime;
    if (m_directory)
        for (auto* series : m_allSeries)
            m_directory->updateAnimation(series, m_stepInTime);
    // Updated even when the step was forced to 0, so the next frame measures from this one.
    m_lastFrameTime = m_thisFrameTime;
    if (reloaded) {
        // The textures and the map that caches their names have to be emptied together, or
        // drawDataPoints would find names that are already deleted.
        m_drawer->deleteUserTextures();
        m_userTextures.clear();
    }
    m_drawer->beginFrame(reloaded);
}

bool LChartGLView::endRender()
{
    if (!m_frameBufferInitialised)
        return false;
    // Uses the same conversion as the series colours, so the background is premultiplied in the
    // same way. With no area colour the view clears to transparent.
    Colour4f clear = convertUIColorToColour4f(m_areaColor ? m_areaColor.get() : UIColor::clearColor().get());
    const bool sameClear = clear.red == m_shownClear.red && clear.green == m_shownClear.green
        && clear.blue == m_shownClear.blue && clear.alpha == m_shownClear.alpha;
    // A frame that would draw again just what is shown (a still ring's next frame, say) keeps
    // the shown image: drawing it again costs as much as the first time.
    if (!m_mustDraw && sameClear && m_drawer->wouldDrawWhatWasDrawn(*m_animationManager)) {
        // Deletes textures, so it has to run before the context is given up. Nothing is cleared or
        // presented on this path, and m_shownClear still describes the image on screen.
        deleteTexturesNoLongerDrawn();
        EAGLContext::setCurrentContext(nullptr);
        return false;
    }
    gl().ClearColor(clear.red, clear.green, clear.blue, clear.alpha);
    gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_shownClear = clear;
    // Reset only once a frame is really being drawn, so a request to draw is not lost if a frame
    // ends early because the framebuffer is not ready.
    m_mustDraw = false;
    bool animating = m_drawer->render(m_animationManager.get());
    deleteTexturesNoLongerDrawn();
    if (m_useMSAA) {
        gl().BindFramebuffer(kGLReadFramebuffer, m_framebufferMSAA);
        gl().BindFramebuffer(kGLDrawFramebuffer, m_framebuffer);
        // Resolves the samples into the framebuffer that is presented. A multisampled source needs
        // equal source and target rectangles, hence the same size on both sides.
        gl().BlitFramebuffer(0, 0, m_backingWidth, m_backingHeight, 0, 0, m_backingWidth, m_backingHeight,
            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        const GLenum discard[] = { GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT };
        // After the resolve the multisampled contents are not needed again, colour included, so GL
        // need not write them back to memory.
        gl().DiscardFramebuffer(kGLReadFramebuffer, 3, discard);
        gl().BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    } else {
        gl().BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        // Colour is left out here, because this framebuffer's colour buffer is the one about to be
        // presented.
        const GLenum discard[] = { GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT };
        gl().DiscardFramebuffer(GL_FRAMEBUFFER, 2, discard);
    }
    // presentRenderbuffer shows whichever renderbuffer is bound, so the colour buffer has to be
    // bound here.
    gl().BindRenderbuffer(GL_RENDERBUFFER, m_colorRenderBuffer);
    m_context->presentRenderbuffer(GL_RENDERBUFFER);
    EAGLContext::setCurrentContext(nullptr);
    return animating;
}

void LChartGLView::deleteTexturesNoLongerDrawn()
{
    if (m_userTextures.empty())
        return;
    // Rebuilt bins replace their pieces, so an image none of them shows any more has no piece
    // left that draws with its texture; the frame is drawn, so the texture can go now.
    const auto drawn = m_drawer->texturesInUse();
    // Entries leave the map in the same pass that collects their names. If such an image is drawn
    // again later, drawDataPoints misses it in the map and uploads it anew.
    std::vector<GLuint> unused;
    std::erase_if(m_userTextures, [&](const auto& entry) {
        GLuint name = entry.second.second;
        if (drawn.count(name) > 0)
            return false;
        unused.push_back(name);
        return true;
    });
    m_drawer->deleteUserTextures(unused);
}

Colour4f LChartGLView::convertUIColorToColour4f(const UIColor* color) const
{
    if (!color || !color->CGColor())
        return {};
    // On a layer that is not opaque the colour is premultiplied by its alpha: white at alpha 0.5
    // becomes 0.5, 0.5, 0.5, 0.5. On an opaque layer the channels stay at 1 and only alpha is 0.5.
    const bool opaque = m_eaglLayer && m_eaglLayer->isOpaque();
    const auto& cg = color->CGColor();
    size_t count = CGColorGetNumberOfComponents(cg);
    const CGFloat* c = CGColorGetComponents(cg);
    if (count == 4) {
        float a = static_cast<float>(c[3]);
        float m = opaque ? 1 : a;
        return { static_cast<float>(c[0]) * m, static_cast<float>(c[1]) * m, static_cast<float>(c[2]) * m, a };
    }
    // Anything but four components is read as grey and alpha. A missing grey counts as 0 and a
    // missing alpha as 1.
    float g = count > 0 ? static_cast<float>(c[0]) : 0;
    float a = count > 1 ? static_cast<float>(c[1]) : 1;
    float m = opaque ? 1 : a;
    return { g * m, g * m, g * m, a };
}

std::vector<Colour4f> LChartGLView::convertColours(const std::vector<Ref<UIColor>>& colours) const
{
    std::vector<Colour4f> result;
    result.reserve(colours.size());
    for (const auto& colour : colours)
        result.push_back(convertUIColorToColour4f(colour.get()));
    return result;
}

void LChartGLView::animateSeries(LChartSeries* series)
{
    // A series drawn by several calls in one frame must be listed once, or its animation would be
    // stepped several times per frame.
    if (series && std::find(m_allSeries.begin(), m_allSeries.end(), series) == m_allSeries.end())
        m_allSeries.push_back(series);
}

LChartGL::SeriesHandleRef LChartGLView::handleFor(LChartSeries* series)
{
    animateSeries(series);
    // A new handle for each call is fine, because handles compare by the series they point to and
    // not by their own identity.
    return std::make_shared<LChartSeriesHandle>(series, m_directory);
}

float LChartGLView::resolutionScaleOf(LChartSeries* series) const
{
    return m_directory ? m_directory->resolutionScaleOf(series) : 1;
}

std::optional<GLuint> LChartGLView::createTextureFromUIImage(const UIImage& image)
{
    const auto& cgImage = image.CGImage();
    if (!cgImage)
        return std::nullopt;
    enum class Format { RGBA, RGB565, Alpha } format;
    bool hasSpace = cgImage->format().model != kCGColorSpaceModelUnknown;
    auto alpha = cgImage->format().alphaInfo();
    bool hasAlpha = alpha == kCGImageAlphaPremultipliedLast || alpha == kCGImageAlphaPremultipliedFirst
        || alpha == kCGImageAlphaLast || alpha == kCGImageAlphaFirst;
    // An image without a colour space is taken as a mask and keeps only alpha; a colour image
    // without alpha is packed into 16 bits per pixel.
    format = !hasSpace ? Format::Alpha : hasAlpha ? Format::RGBA : Format::RGB565;
    double width = static_cast<double>(cgImage->width()), height = static_cast<double>(cgImage->height());
    double longer = std::max(width, height);
    size_t side = 1;
    // Finds the smallest power of two that holds the longer side: 300 by 200 gives 512, while 256
    // by 256 stays at 256.
    while (static_cast<double>(side) < longer)
        side <<= 1;
    double scale = static_cast<double>(side) / longer;
    // An image that is resized or padded needs alpha, so that the margins around it stay
    // transparent. This overrides the choice made above, masks included.
    if (static_cast<double>(side) != width || static_cast<double>(side) != height)
        format = Format::RGBA;
    // Caps the texture at 1024 texels a side. Side, width and height are halved together, so the
    // scale computed before still fits: 3000 by 1500 starts at side 4096 and ends at side 1024
    // with 750 by 375.
    while (side > 1024) {
        side /= 2;
        width /= 2;
        height /= 2;
    }

    CGContextRef context;
    if (format == Format::Alpha)
        context = CGBitmapContextCreate(nullptr, side, side, 8, side, nullptr, kCGImageAlphaOnly);
    else if (format == Format::RGB565)
        context = CGBitmapContextCreate(
            nullptr, side, side, 8, side * 4, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaNoneSkipLast);
    else
        context = CGBitmapContextCreate(nullptr, side, side, 8, side * 4, CGColorSpaceCreateDeviceRGB(),
            kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big);
    if (!context)
        return std::nullopt;
    // Centres the scaled image along its shorter side. For 300 by 200 on 512 the scale is about
    // 1.707, the image becomes 512 by 341.3, and the offsets are 0 and about 85.3. The shift comes
    // before the scaling so that it counts in texels.
    CGContextTranslateCTM(
        context, (static_cast<double>(side) - scale * width) / 2, (static_cast<double>(side) - scale * height) / 2);
    if (scale != 1)
        CGContextScaleCTM(context, scale, scale);
    CGContextSetInterpolationQuality(context, kCGInterpolationMedium);
    CGContextDrawImage(context, CGRectMake(0, 0, width, height), cgImage);

    // Points into the bitmap context's own memory, so the context has to live until the upload is
    // done.
    const auto* bytes = static_cast<const uint8_t*>(CGBitmapContextGetData(context));
    auto glSide = static_cast<GLsizei>(side);
    GLuint name;
    if (format == Format::RGB565) {
        std::vector<uint16_t> packed(side * side);
        for (size_t i = 0; i < side * side; ++i) {
            const uint8_t* p = bytes + i * 4;
            // Keeps the top 5, 6 and 5 bits of red, green and blue and drops the fourth byte. For
            // example, 255, 128, 0 packs to 31, 32, 0, which is 0xFC00.
            packed[i] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
        }
        name = m_drawer->createTexture(packed.data(), GL_RGB, GL_UNSIGNED_SHORT_5_6_5, glSide, glSide);
    } else if (format == Format::Alpha) {
        name = m_drawer->createTexture(bytes, GL_ALPHA, GL_UNSIGNED_BYTE, glSide, glSide);
    } else {
        name = m_drawer->createTexture(bytes, GL_RGBA, GL_UNSIGNED_BYTE, glSide, glSide);
    }
    return name;
}

void LChartGLView::barColumnFill(const float* data, LChartSeries* series, const float* base, int32_t* slot,
    uint32_t size, const UIColor* color, const UIColor* colorBelowBaseline, const UIColor* colorGradient,
    const UIColor* colorGradientBelowBaseline, float barColumnWidth, float glBaseline, int32_t orientation,
    bool willDrawLinesToo, const LChartGLTranslation& translation)
{
    m_drawer->addBarColumnFill(data, handleFor(series), base, slot, size, convertUIColorToColour4f(color),
        convertUIColorToColour4f(colorBelowBaseline), convertUIColorToColour4f(colorGradient),
        convertUIColorToColour4f(colorGradientBelowBaseline), barColumnWidth, glBaseline, orientation, willDrawLinesToo,
        translation);
}

void LChartGLView::barColumnLine(const float* data, LChartSeries* series, const float* base, int32_t* slot,
    uint32_t size, const UIColor* color, const UIColor* colorBelowBaseline, float barColumnWidth, float lineWidth,
    float glBaseline, int32_t orientation, const LChartGLTranslation& translation)
{
    // A missing outline colour is opaque black marked absent: nothing is drawn on that side.
    const Colour4f black { 0, 0, 0, 1 };
    m_drawer->addBarColumnLine(data, handleFor(series), base, slot, size,
        color ? convertUIColorToColour4f(color) : black,
        colorBelowBaseline ? convertUIColorToColour4f(colorBelowBaseline) : black, color != nullptr,
        colorBelowBaseline != nullptr, barColumnWidth, lineWidth, glBaseline, orientation, translation);
}

void LChartGLView::horizontalFill(const float* data, LChartSeries* series, int32_t* slot, int32_t size,
    const UIColor* color, const UIColor* colorBelowBaseline, const UIColor* gradientFillColor,
    const UIColor* gradientFillColorBelowBaseline, float baseline, float maxOffsetAboveBaseline,
    float maxOffsetBelowBaseline, int32_t fillDirection, bool gradientFill, const LChartGLTranslation& translation)
{
    // A null gradient colour converts to the default Colour4f, so its presence is passed as a
    // separate flag.
    m_drawer->addHorizontalFill(data, handleFor(series), slot, size, convertUIColorToColour4f(color),
        convertUIColorToColour4f(colorBelowBaseline), convertUIColorToColour4f(gradientFillColor),
        convertUIColorToColour4f(gradientFillColorBelowBaseline), gradientFillColor != nullptr,
        gradientFillColorBelowBaseline != nullptr, baseline, maxOffsetAboveBaseline, maxOffsetBelowBaseline,
        fillDirection, gradientFill, translation);
}

void LChartGLView::drawLineStrip(const float* data, LChartSeries* series, int32_t* linesSlot,
    int32_t* indexedOffsetTrianglesSlot, int32_t* pointsSlot, int32_t size, const UIColor* color,
    const UIColor* colorBelowBaseline, float width, float baseline, int32_t fillDirection,
    const LChartGLTranslation& translation)
{
    // The three slots let the drawer keep the strip's lines, offset triangles and points apart.
    m_drawer->addLineStrip(data, handleFor(series), linesSlot, indexedOffsetTrianglesSlot, pointsSlot, size,
        convertUIColorToColour4f(color), convertUIColorToColour4f(colorBelowBaseline), width, baseline, fillDirection,
        translation);
}

void LChartGLView::drawDataPoints(const float* data, LChartSeries* series, int32_t* slot,
    const std::vector<Ref<UIImage>>& textures, int32_t size, const UIColor* color, const UIColor* colorBelowBaseline,
    float radius, const float* radii, float baseline, int32_t fillDirection, const LChartGLTranslation& translation)
{
    // size counts floats, two for each point, so 6 gives 3 points; zero or a negative size gives
    // none.
    const size_t n = size > 0 ? static_cast<size_t>(size) / 2 : 0;
    // Points with no image, past the end of textures, or whose image cannot be converted keep the
    // name 0, which glGenTextures never hands out.
    std::vector<GLuint> names(n, 0);
    for (size_t i = 0; i < n && i < textures.size(); ++i) {
        const auto& image = textures[i];
        if (!image)
            continue;
        // Points that share an image object share one texture, found by the image's address. The
        // lookup lasts across frames until the texture falls out of use or the data is reloaded.
        auto found = m_userTextures.find(image.get());
        if (found != m_userTextures.end()) {
            names[i] = found->second.second;
        } else if (auto name = createTextureFromUIImage(*image)) {
            names[i] = *name;
            // The image is stored beside the name, so its address cannot be taken by a different
            // image while the entry exists.
            m_userTextures[image.get()] = { image, *name };
        }
    }
    // Series hand radii; the engine's sprites take diameters.
    std::vector<float> diameters;
    if (radii) {
        diameters.resize(n);
        // Negative radii count as 0 before doubling: 4 becomes 8 and -3 becomes 0.
        for (size_t i = 0; i < n; ++i)
            diameters[i] = 2 * std::max(radii[i], 0.0f);
    }
    m_drawer->addDataPoints(data, handleFor(series), slot, names.data(), size, convertUIColorToColour4f(color),
        convertUIColorToColour4f(colorBelowBaseline), std::max(radius, 0.0f), radii ? diameters.data() : nullptr,
        baseline, fillDirection, translation);
}

void LChartGLView::drawBandSeriesFill(const float* high, LChartSeries* series, const float* low, int32_t* slot,
    int32_t size, const UIColor* areaColorHigh, const UIColor* areaColorLow, int32_t orientation, int32_t,
    const LChartGLTranslation& translation)
{
    m_drawer->addBandFill(high, handleFor(series), low, slot, size, convertUIColorToColour4f(areaColorHigh),
        convertUIColorToColour4f(areaColorLow), orientation, translation);
}

void LChartGLView::drawCandlesticks(const float* data, LChartSeries* series, int32_t* linesSlot, int32_t*,
    int32_t* trianglesSlot, int32_t count, const std::vector<Ref<UIColor>>& colors,
    const std::vector<Ref<UIColor>>& gradientColors, const UIColor* outlineColor, const UIColor* stickColor,
    float candleWidth, float outlineWidth, float stickWidth, int32_t orientation,
    const LChartGLTranslation& translation)
{
    // The drawer takes the triangles slot before the lines slot, the reverse of this method's own
    // order. Both are int32_t pointers, so a mix-up would compile.
    m_drawer->addCandlesticks(data, handleFor(series), trianglesSlot, linesSlot, count, convertColours(colors),
        convertColours(gradientColors), convertUIColorToColour4f(outlineColor), convertUIColorToColour4f(stickColor),
        outlineColor != nullptr, stickColor != nullptr, candleWidth, outlineWidth, stickWidth, orientation,
        resolutionScaleOf(series), translation);
}

void LChartGLView::drawOHLCPoints(const float* data, LChartSeries* series, int32_t* linesSlot, int32_t* offsetLinesSlot,
    int32_t count, const std::vector<Ref<UIColor>>& colors, const std::vector<Ref<UIColor>>& gradientColors,
    int32_t orientation, float ohlcWidth, float trunkWidth, float armWidth, const LChartGLTranslation& translation)
{
    m_drawer->addOHLCPoints(data, handleFor(series), linesSlot, offsetLinesSlot, count, convertColours(colors),
        convertColours(gradientColors), orientation, ohlcWidth, trunkWidth, armWidth, translation);
}

void LChartGLView::drawRadialSlice(int32_t sliceIndex, LChartSeries* series, float fromAngle, float toAngle, CGPoint,
    float innerRadius, float outerRadius, float displacement, const UIColor* fillColor, const UIColor* lineColor,
    float lineWidth, int32_t effect)
{
    // Each slice has three consecutive numbers to itself, so slice 2 starts at 6. The counters are
    // local, and whatever the drawer leaves in them is dropped.
    int32_t fillCounter = 3 * sliceIndex;
    int32_t outlineCounter = 3 * sliceIndex;
    m_drawer->addRadialSlice(sliceIndex, handleFor(series), &fillCounter, &outlineCounter, fromAngle, toAngle,
        innerRadius, outerRadius, displacement, convertUIColorToColour4f(fillColor),
        convertUIColorToColour4f(lineColor), lineWidth, effect, resolutionScaleOf(series));
}

void LChartGLView::updateRadialSeries(
    LChartSeries* series, int32_t sliceIndex, float displacement, float angle, float lineWidth)
{
    // Moves a slice by its index without passing angles, radii or colours again, so it suits
    // slices already added with drawRadialSlice.
    m_drawer->updateRadialSlice(handleFor(series), sliceIndex, displacement, angle, lineWidth);
}

void LChartGLView::updateSeriesWithTranslation(LChartSeries* series, const LChartGLTranslation& translation)
{
    // Passes only the new translation, so the series' data need not be handed over again when it
    // just moves.
    m_drawer->updateSeriesTranslation(handleFor(series), translation);
}
