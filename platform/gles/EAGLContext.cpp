/*
 * Runs GL ES contexts without a window and turns what they draw into layer contents. All contexts
 * share one lazily opened EGL display. A caller makes a context, makes it current, binds a
 * renderbuffer and gives it storage from a layer; the layer is remembered weakly under the
 * renderbuffer's name, and presenting looks it up there, reads the pixels back, flips them and
 * hands them over as an image. GL calls act on the thread's current context, so that order
 * matters. Pixel blocks circulate between the context and the images it made.
 */
#include "gles/EAGLContext.h"

#include "foundation/NSLog.h"
#include "gles/CAEAGLLayer.h"
#include "graphics/CGImage.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Frames whose pixels the context keeps track of for reuse, the newest included.
constexpr size_t kRecentFrames = 3;

// The process's one EGL display on Mesa's surfaceless platform, opened on first use.
struct Display {
    // Stays EGL_NO_DISPLAY when opening fails; callers test this before they use the other fields.
    EGLDisplay display { EGL_NO_DISPLAY };
    EGLConfig config { nullptr };
    bool noConfigContexts { false };
};

const Display& display()
{
    // The static is initialised once, even when several threads arrive together. A failure is kept
    // too, so the display is not tried again within the process.
    static const Display s_display = [] {
        Display result;
        auto getPlatformDisplay
            = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            NSLog("EAGLContext: EGL has no platform displays");
            return result;
        }
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
            NSLog("EAGLContext: no surfaceless EGL display");
            return result;
        }
        eglBindAPI(EGL_OPENGL_ES_API);
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        result.noConfigContexts = extensions && std::strstr(extensions, "EGL_KHR_no_config_context");
        // Without the extension a context must be created against a configuration, so one that can
        // render GL ES 2 is picked here.
        if (!result.noConfigContexts) {
            const EGLint attributes[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE };
            EGLint count = 0;
            if (!eglChooseConfig(display, attributes, &result.config, 1, &count) || count < 1) {
                NSLog("EAGLContext: no GL ES configuration");
                return result;
            }
        }
        // Set last, so each early return above leaves the result marked as unusable.
        result.display = display;
        return result;
    }();
    return s_display;
}

std::mutex s_availabilityLock;
std::map<EAGLRenderingAPI, bool> s_forcedAvailability;

// A strong reference, so a context stays alive while it is current on a thread, even if its
// creator lets go of it.
thread_local Ref<EAGLContext> t_current;

std::atomic<int> s_contextsMade { 0 };

} // namespace

EAGLContext::EAGLContext(Passkey key)
    : NSObject(key)
{
}

EAGLContext::~EAGLContext()
{
    if (m_context)
        eglDestroyContext(display().display, static_cast<EGLContext>(m_context));
}

Ref<EAGLContext> EAGLContext::initWithAPI(EAGLRenderingAPI api)
{
    {
        // The lock covers only the lookup and is released before EGL is called. A forced false
        // refuses at once; a forced true does not replace the driver, which must still create the
        // context.
        std::lock_guard lock(s_availabilityLock);
        auto forced = s_forcedAvailability.find(api);
        if (forced != s_forcedAvailability.end() && !forced->second)
            return nullptr;
    }
    if (api != kEAGLRenderingAPIOpenGLES2 && api != kEAGLRenderingAPIOpenGLES3)
        return nullptr;
    const auto& shared = display();
    if (shared.display == EGL_NO_DISPLAY)
        return nullptr;
    // The enum's values are the major versions themselves, so api goes in unchanged.
    const EGLint attributes[] = { EGL_CONTEXT_MAJOR_VERSION, api, EGL_NONE };
    EGLContext context = eglCreateContext(
        shared.display, shared.noConfigContexts ? EGL_NO_CONFIG_KHR : shared.config, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    // Only contexts EGL really made are counted, including the ones isAPIAvailable makes as a
    // probe.
    ++s_contextsMade;
    auto result = make<EAGLContext>();
    result->m_api = api;
    result->m_context = context;
    return result;
}

bool EAGLContext::setCurrentContext(const Ref<EAGLContext>& context)
{
    const auto& shared = display();
    // With no display nothing can be current, so asking for none succeeds and asking for a context
    // fails.
    if (shared.display == EGL_NO_DISPLAY)
        return !context;
    EGLContext egl = context ? static_cast<EGLContext>(context->m_context) : EGL_NO_CONTEXT;
    if (!eglMakeCurrent(shared.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl))
        return false;
    // Updated only after EGL has agreed, so a refused switch leaves the earlier context recorded
    // as current.
    t_current = context;
    return true;
}

Ref<EAGLContext> EAGLContext::currentContext()
{
    return t_current;
}

bool EAGLContext::renderbufferStorageFromDrawable(GLenum target, const Ref<CAEAGLLayer>& drawable)
{
    if (!drawable)
        return false;
    GLint renderbuffer = 0;
    gl().GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    // Name 0 means no renderbuffer is bound, so there is nothing to give storage to or to file the
    // drawable under.
    if (renderbuffer == 0)
        return false;
    CGFloat scale = drawable->contentsScale();
    // Sizes round down to whole pixels: a width of 100.3 at scale 2 is 200.6 and becomes 200.
    // Negative results are raised to 0 below, since GL rejects negative sizes.
    auto width = static_cast<GLsizei>(std::floor(drawable->bounds().size.width * scale));
    auto height = static_cast<GLsizei>(std::floor(drawable->bounds().size.height * scale));
    gl().RenderbufferStorage(target, kGLRGBA8, std::max(width, 0), std::max(height, 0));
    // Repeating the call for the same renderbuffer replaces its drawable. The reference is weak,
    // so this map does not keep a layer alive.
    m_drawables[static_cast<GLuint>(renderbuffer)] = drawable;
    return true;
}

std::vector<uint8_t> EAGLContext::pixelBlock(size_t bytes)
{
    // A frame's image usually goes when the next frame's takes its place, so the block of the
    // frame before last is free again: reading back into it spares zeroing a fresh block and
    // faulting its pages in, which under load cost up to a third of a frame. Blocks of the wrong
    // size, or past use, are let go; blocks whose images are still held stay as they are.
    std::optional<std::vector<uint8_t>> reused;
    for (auto it = m_recentFrames.begin(); it != m_recentFrames.end();) {
        // This list holds one reference itself, so a count above 1 means something else, such as
        // an image, still uses the pixels and they must not be overwritten.
        if (it->use_count() > 1) {
            ++it;
            continue;
        }
        auto taken = CGDataProviderTakeBytesOfLastReference(*it);
        // The first block of exactly the right size wins. Its old pixels remain in it, which is
        // harmless because the read-back writes width times height times 4 bytes, the whole block.
        if (!reused && taken && taken->size() == bytes)
            reused = std::move(taken);
        it = m_recentFrames.erase(it);
    }
    // Otherwise (the first frames, a new size, earlier images still held) a fresh block.
    return reused ? std::move(*reused) : std::vector<uint8_t>(bytes);
}

bool EAGLContext::presentRenderbuffer(GLenum target)
{
    GLint renderbuffer = 0;
    gl().GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    auto found = m_drawables.find(static_cast<GLuint>(renderbuffer));
    if (found == m_drawables.end())
        return false;
    auto layer = found->second.lock();
    // The layer may have been destroyed since storage was set up; that counts as having no
    // drawable.
    if (!layer)
        return false;
    GLint width = 0;
    GLint height = 0;
    gl().GetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
    gl().GetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);
    // An empty renderbuffer still counts as presented: the layer loses its old contents instead of
    // showing a stale frame.
    if (width <= 0 || height <= 0) {
        layer->setContents(nullptr);
        return true;
    }

    // Read through a framebuffer of our own, so whatever the caller has bound stays bound.
    GLint previous = 0;
    gl().GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    gl().GenFramebuffers(1, &framebuffer);
    gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels = pixelBlock(rowBytes * static_cast<size_t>(height));
    // Rows must be packed with no padding to match rowBytes. With an alignment of 8, a row of 3
    // pixels would take 16 bytes instead of 12 and overrun the block.
    gl().PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl().BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl().DeleteFramebuffers(1, &framebuffer);

    // GL's first row is the bottom one; images start at the top. The rows are swapped in place,
    // so a frame takes one image-sized block, not two.
    std::vector<uint8_t> row(rowBytes);
    // The two indices meet in the middle. With height 5, rows 0 and 4 swap, then 1 and 3, and row
    // 2 stays where it is.
    for (GLint top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* upper = pixels.data() + static_cast<size_t>(top) * rowBytes;
        uint8_t* lower = pixels.data() + static_cast<size_t>(bottom) * rowBytes;
        std::memcpy(row.data(), upper, rowBytes);
        std::memcpy(upper, lower, rowBytes);
        std::memcpy(lower, row.data(), rowBytes);
    }
    // The block is moved, not copied, into a provider that the image and m_recentFrames can share.
    // That shared ownership is what pixelBlock later reads from the use count.
    auto provider = std::make_shared<CGDataProvider>(std::move(pixels));
    if (m_pixelBlocks == PixelBlocks::Reused) {
        m_recentFrames.push_back(provider);
        // Dropping the oldest entry releases only the list's reference. An image still using that
        // provider keeps its pixels, but the block can no longer be reused.
        if (m_recentFrames.size() > kRecentFrames)
            m_recentFrames.erase(m_recentFrames.begin());
    }
    // The layout matches what ReadPixels wrote: 8 bits for each of red, green, blue and alpha in
    // that byte order, 32 bits a pixel, with colour taken as already multiplied by alpha.
    auto image = CGImageCreate(static_cast<size_t>(width), static_cast<size_t>(height), 8, 32, rowBytes,
        CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big, provider, nullptr,
        false, kCGRenderingIntentDefault);
    layer->setContents(image);
    return true;
}

bool EAGLContext::isAPIAvailable(EAGLRenderingAPI api)
{
    static std::mutex s_probeLock;
    static std::map<EAGLRenderingAPI, bool> s_probed;
    {
        // This lock must be released before the probe below, because initWithAPI takes the same
        // non-recursive mutex and would deadlock.
        std::lock_guard lock(s_availabilityLock);
        auto forced = s_forcedAvailability.find(api);
        if (forced != s_forcedAvailability.end())
            return forced->second;
    }
    std::lock_guard lock(s_probeLock);
    auto probed = s_probed.find(api);
    // s_probeLock stays held during the probe, so threads asking together cause one attempt, not
    // several. Failure is cached like success, and the probe's context is released as soon as it
    // has been compared with null.
    if (probed == s_probed.end())
        probed = s_probed.emplace(api, initWithAPI(api) != nullptr).first;
    return probed->second;
}

int EAGLContext::contextsMadeForTesting()
{
    return s_contextsMade;
}

void EAGLContext::setAPIAvailableForTesting(EAGLRenderingAPI api, std::optional<bool> available)
{
    std::lock_guard lock(s_availabilityLock);
    // Clearing an entry brings back the cached probe result if there is one; otherwise the next
    // query probes the driver.
    if (available)
        s_forcedAvailability[api] = *available;
    else
        s_forcedAvailability.erase(api);
}
