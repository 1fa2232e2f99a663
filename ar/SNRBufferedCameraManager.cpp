/*
 * Shows live camera frames by copying them one at a time into a plain layer. Starting builds the
 * session, an empty layer and a data output; each frame then arrives on a serial queue, becomes an
 * image and is handed to the main queue, which sets it as the layer's contents. The layer gets its
 * size only with the first frame, because the picture's dimensions are unknown until then.
 * Rotation resizes and turns the layer, and stopping removes it, which is also the signal for late
 * frames to give up.
 */
#include "ar/SNRBufferedCameraManager.h"

#include "ar/UIView+Add.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSLog.h"
#include "graphics/CALayer.h"
#include "graphics/CATransaction.h"
#include "graphics/CGColor.h"
#include "graphics/CGContext.h"
#include "media/AVCaptureSession.h"
#include "uikit/UIView.h"
#include "uikit/UIViewController.h"

#include <algorithm>
#include <cmath>

// Both members can be null here, either because no start got that far or because a stop has
// already cleared them.
SNRBufferedCameraManager::~SNRBufferedCameraManager()
{
    if (m_cameraPreviewLayer)
        m_cameraPreviewLayer->removeFromSuperlayer();
    if (m_session)
        m_session->stopRunning();
}

Ref<SNRBufferedCameraManager> SNRBufferedCameraManager::initWithView(const Ref<UIView>& view)
{
    auto manager = make<SNRBufferedCameraManager>();
    manager->m_cameraView = view;
    return manager;
}

void SNRBufferedCameraManager::startCameraPreview()
{
    // Leaving here or at the preset check keeps m_cameraPreviewStarted unchanged, so after a
    // failed first start the pause, rotation and stop calls do nothing.
    if (!hasBackCamera())
        return;
    if (!m_sessionPreset) {
        NSLog("no session preset, cannot start preview");
        return;
    }
    // Has to exist before openCamera(), which adds the input to m_session and skips that step when
    // it is null.
    m_session = AVCaptureSession::init();
    if (m_session->canSetSessionPreset(*m_sessionPreset))
        m_session->setSessionPreset(*m_sessionPreset);
    m_cameraPreviewHadFirstFrame = false;
    m_cameraPreviewLayer = CALayer::layer();
    m_cameraPreviewLayer->setContentsScale(1);
    // Empty bounds until the first frame supplies an image size; only the centre is set now, such
    // as (160, 240) for a 320 by 480 view.
    m_cameraPreviewLayer->setBounds(CGRectZero);
    CGRect bounds = m_cameraView ? m_cameraView->bounds() : CGRectZero;
    m_cameraPreviewLayer->setPosition(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
    if (m_cameraView)
        m_cameraView->layer()->addSublayer(m_cameraPreviewLayer);
    m_cameraPreviewNeedsResize = true;
    m_input = openCamera();
    m_dataOutput = AVCaptureVideoDataOutput::init();
    m_videoConnection = m_dataOutput->videoConnection();
    // BGRA must match the bitmap flags used in the frame callback; changing one without the other
    // gives wrong colours.
    m_dataOutput->setVideoSettings(
        Value::dictionary({ { Value("PixelFormatType"), Value(static_cast<int64_t>(kCVPixelFormatType_32BGRA)) } }));
    // The callback blocks its queue while it waits for the main thread, so frames that come too
    // late are dropped instead of piling up.
    m_dataOutput->setAlwaysDiscardsLateVideoFrames(true);
    m_videoConnectionSupportsVideoOrientation = m_videoConnection->isVideoOrientationSupported();
    if (m_videoConnectionSupportsVideoOrientation)
        m_videoConnection->setVideoOrientation(AVCaptureVideoOrientationPortrait);
    if (m_session->canAddOutput(m_dataOutput))
        m_session->addOutput(m_dataOutput);
    m_session->commitConfiguration();
    // Created on the first start and shared by all instances of this class.
    static LivesUntilExit<dispatch_queue_t> s_videoQueue(dispatch_queue_create("VideoQueue", DISPATCH_QUEUE_SERIAL));
    // The weak pointer keeps the output from owning the manager, which itself owns the output.
    m_dataOutput->setSampleBufferDelegateQueue(
        std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>(self<SNRBufferedCameraManager>()), *s_videoQueue);
    m_session->startRunning();
    m_cameraPreviewStarted = true;
    // Stopping does not reset a pause, so a new start has to.
    m_cameraPreviewPaused = false;
}

void SNRBufferedCameraManager::captureOutputDidOutputSampleBufferFromConnection(
    const Ref<AVCaptureVideoDataOutput>&, const Ref<CMSampleBuffer>& buffer, const Ref<AVCaptureConnection>&)
{
    // Runs on the video queue. A paused frame is dropped before any work, so the layer keeps its
    // last picture.
    if (m_cameraPreviewPaused || !buffer || !buffer->hasImageBuffer())
        return;
    // The context works directly on the buffer's memory, so the lock is held until the main queue
    // has finished with the image.
    buffer->lockBaseAddress();
    auto context
        = CGBitmapContextCreate(buffer->baseAddress(), buffer->width(), buffer->height(), 8, buffer->bytesPerRow(),
            CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    CGImageRef image = context ? CGBitmapContextCreateImage(context) : nullptr;
    Weak<SNRBufferedCameraManager> weak = self<SNRBufferedCameraManager>();
    // Waits for the main thread, so the main thread must never wait synchronously for this queue,
    // or both would hang.
    dispatch_sync(dispatch_get_main_queue(), [weak, image]() {
        auto self = weak.lock();
        // After stop the layer is gone: the frame is dropped.
        if (!self || !image || !self->m_cameraPreviewLayer)
            return;
        // Must be stored before the resize below, which computes the layer's bounds from it.
        self->m_cameraPreviewImageSize = CGSizeMake(CGImageGetWidth(image), CGImageGetHeight(image));
        self->m_cameraPreviewHadFirstFrame = true;
        if (self->m_cameraPreviewNeedsResize)
            self->updateCameraPreviewSize();
        self->m_cameraPreviewLayer->setContents(image);
    });
    buffer->unlockBaseAddress();
}

void SNRBufferedCameraManager::updateCameraPreviewSize()
{
    auto controller = UIView_Add::viewController(m_cameraView);
    int32_t orientation = controller ? controller->interfaceOrientation() : 1;
    updateCameraPreviewSizeForOrientationDuration(orientation, 0);
}

// Uses a square with the view's longer side, so the picture covers the view in both portrait and
// landscape. With a side of 480 and a 640 by 480 image, the layer becomes 640 by 480, centred on
// (240, 240). The duration only chooses between a jump and an animated change; it is not passed to
// the layer.
void SNRBufferedCameraManager::updateCameraPreviewSizeForOrientationDuration(int32_t orientation, double duration)
{
    if (!m_cameraPreviewLayer)
        return;
    CGSize size = UIView_Add::currentSize(m_cameraView);
    float side = std::max(size.width, size.height);
    // The resize flag stays set on this path, so the next frame tries again once the view has a
    // size.
    if (side < 1)
        return;
    CGRect bounds
        = aspectFilledRectMax(CGRectMake(0, 0, m_cameraPreviewImageSize.width, m_cameraPreviewImageSize.height),
            CGRectMake(0, 0, side, side));
    CGPoint position = CGPointMake(side / 2, side / 2);
    // The kit's numbering: 2 upside down, 4 the landscape it calls right, 3 the one it calls left.
    double angle = M_PI / 2;
    // 4.712389 is three quarters of a turn. Portrait and unknown values keep the quarter turn set
    // above.
    if (orientation == 2)
        angle = 4.712389;
    else if (orientation == 4)
        angle = M_PI;
    else if (orientation == 3)
        angle = 0;
    // The layer moves at once on the first sizing or a short turn; otherwise the layer's own
    // implicit animation carries it over the duration.
    bool immediate = m_cameraPreviewNeedsResize || duration < 0.01;
    if (immediate) {
        CATransaction::begin();
        CATransaction::setDisableActions(true);
    }
    // Bounds, position and transform are set separately because a layer's frame is undefined once
    // it is rotated.
    m_cameraPreviewLayer->setBounds(bounds);
    m_cameraPreviewLayer->setPosition(position);
    m_cameraPreviewLayer->setAffineTransform(CGAffineTransformMakeRotation(static_cast<CGFloat>(angle)));
    if (immediate)
        CATransaction::commit();
    m_cameraPreviewNeedsResize = false;
}

void SNRBufferedCameraManager::willRotateToInterfaceOrientationDuration(int32_t orientation, double duration)
{
    // Before the very first frame the image size is zero, and the aspect ratio would be 0 / 0.
    if (!m_cameraPreviewStarted || !m_cameraPreviewHadFirstFrame)
        return;
    updateCameraPreviewSizeForOrientationDuration(orientation, duration);
    // Values outside 1 to 4 fall back to portrait; 5 becomes 1.
    if (m_videoConnectionSupportsVideoOrientation && m_videoConnection)
        m_videoConnection->setVideoOrientation(
            static_cast<AVCaptureVideoOrientation>(orientation >= 1 && orientation <= 4 ? orientation : 1));
}

void SNRBufferedCameraManager::toggleCameraPreviewPause()
{
    if (m_cameraPreviewStarted)
        m_cameraPreviewPaused = !m_cameraPreviewPaused.load();
}

void SNRBufferedCameraManager::unpauseCameraPreview()
{
    if (m_cameraPreviewStarted && m_cameraPreviewPaused)
        m_cameraPreviewPaused = false;
}

void SNRBufferedCameraManager::stopCameraPreview(bool)
{
    if (!m_cameraPreviewStarted)
        return;
    if (m_cameraPreviewLayer) {
        // Runs on the main thread, so a frame block still queued there runs later, finds no layer
        // and returns.
        m_cameraPreviewLayer->setContents(nullptr);
        m_cameraPreviewLayer->removeFromSuperlayer();
        m_cameraPreviewLayer = nullptr;
    }
    if (m_session) {
        m_session->stopRunning();
        m_session = nullptr;
    }
    m_cameraPreviewStarted = false;
}

// Fits the whole source inside the target, centred: 640 by 480 into 480 by 480 gives (0, 60, 480,
// 360). Source and target heights must not be zero. CGRectIntegral rounds outward, so fractions
// can enlarge the result slightly.
CGRect SNRBufferedCameraManager::aspectFittedRectMax(CGRect source, CGRect target)
{
    float a = source.size.width, b = source.size.height;
    float x = target.origin.x, y = target.origin.y, w = target.size.width, h = target.size.height;
    CGRect result = a / b > w / h ? CGRectMake(x, y + (h - b * w / a) / 2, w, b * w / a)
                                  : CGRectMake(x + (w - a * h / b) / 2, y, a * h / b, h);
    return CGRectIntegral(result);
}

// The reversed comparison makes the source cover the target and overhang it: 640 by 480 over 480
// by 480 gives (-80, 0, 640, 480).
CGRect SNRBufferedCameraManager::aspectFilledRectMax(CGRect source, CGRect target)
{
    float a = source.size.width, b = source.size.height;
    float x = target.origin.x, y = target.origin.y, w = target.size.width, h = target.size.height;
    CGRect result = a / b < w / h ? CGRectMake(x, y + (h - b * w / a) / 2, w, b * w / a)
                                  : CGRectMake(x + (w - a * h / b) / 2, y, a * h / b, h);
    return CGRectIntegral(result);
}
