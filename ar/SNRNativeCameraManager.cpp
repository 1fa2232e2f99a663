/*
 * Assembles the camera preview from a capture session, a preview layer and a frame output, and
 * takes it apart again. initWithView sets the default preset and gravity and probes the presets;
 * startCameraPreview then builds a fresh session and layer. Frames come back through the sample
 * buffer callback, which only records their size. Layout goes through previewBounds both at start
 * and on rotation. Stopping drops the session and layer but leaves the class-wide output in place.
 */
#include "ar/SNRNativeCameraManager.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSLog.h"
#include "media/AVCaptureSession.h"
#include "media/AVCaptureVideoPreviewLayer.h"
#include "uikit/UIView.h"

namespace {

// One slot for the whole class: a start by any manager replaces the output, and stopping does not
// clear it.
LivesUntilExit<Ref<AVCaptureVideoDataOutput>> s_output;

} // namespace

Ref<SNRNativeCameraManager> SNRNativeCameraManager::initWithView(const Ref<UIView>& view)
{
    auto manager = make<SNRNativeCameraManager>();
    manager->m_cameraView = view;
    manager->m_sessionPreset = AVCaptureSessionPresetHigh;
    manager->m_videoGravity = AVLayerVideoGravityResizeAspect;
    manager->m_videoGravities
        = { AVLayerVideoGravityResize, AVLayerVideoGravityResizeAspect, AVLayerVideoGravityResizeAspectFill };
    // Probed here so that supportedPresets is filled before the first start.
    manager->determineSupportedPresets();
    return manager;
}

const std::vector<std::string>& SNRNativeCameraManager::presetsToProbe()
{
    static const std::vector<std::string> presets { AVCaptureSessionPresetHigh, AVCaptureSessionPresetMedium,
        AVCaptureSessionPresetLow, AVCaptureSessionPreset352x288, AVCaptureSessionPreset640x480,
        AVCaptureSessionPreset1280x720, AVCaptureSessionPreset1920x1080, AVCaptureSessionPresetiFrame960x540,
        AVCaptureSessionPresetiFrame1280x720 };
    return presets;
}

Ref<AVCaptureVideoDataOutput> SNRNativeCameraManager::videoDataOutput()
{
    return *s_output;
}

void SNRNativeCameraManager::determineSupportedPresets()
{
    // A throwaway session with no camera attached, so the list tells what a bare session accepts.
    // startCameraPreview asks its own session again before setting a preset.
    auto probe = AVCaptureSession::init();
    // Without this a second call would list every preset twice.
    m_supportedPresets.clear();
    for (const auto& preset : presetsToProbe()) {
        if (probe->canSetSessionPreset(preset)) {
            NSLog("%@ supported", preset);
            m_supportedPresets.push_back(preset);
        } else {
            NSLog("%@ not supported", preset);
        }
    }
}

CGRect SNRNativeCameraManager::previewBounds() const
{
    // Centres the scaled rectangle in the view. A 320 by 480 view at scale 0.5 gives origin (80,
    // 120) and size 160 by 240; a scale above 1 gives a negative origin, so the layer overhangs
    // evenly. Without a view the result is empty.
    CGSize size = m_cameraView ? m_cameraView->bounds().size : CGSizeZero;
    float w = size.width, h = size.height;
    return CGRectMake((w - w * m_previewScale.width) / 2, (h - h * m_previewScale.height) / 2, w * m_previewScale.width,
        h * m_previewScale.height);
}

void SNRNativeCameraManager::startCameraPreview()
{
    if (!hasBackCamera())
        return;
    // Both parts 0 means the scale was never set. This has to come before previewBounds, which
    // would otherwise give the layer no area.
    if (m_previewScale.width == 0 && m_previewScale.height == 0) {
        m_previewScale = CGSizeMake(1, 1);
        NSLog("preview scale not set, using 1,1");
    }
    // Checked before anything is built, so this exit leaves session, layer and the started flag as
    // they were.
    if (!m_sessionPreset) {
        NSLog("no session preset, cannot start preview");
        return;
    }
    m_session = AVCaptureSession::init();
    // An unsupported preset is skipped and the session keeps its own default; the preview still
    // starts.
    if (m_session->canSetSessionPreset(*m_sessionPreset))
        m_session->setSessionPreset(*m_sessionPreset);
    m_cameraPreviewLayer = AVCaptureVideoPreviewLayer::layerWithSession(m_session);
    m_cameraPreviewLayer->setFrame(previewBounds());
    m_cameraPreviewLayer->setVideoGravity(m_videoGravity);
    // Without a view the layer is not shown anywhere, yet the session runs and frames still
    // arrive.
    if (m_cameraView)
        m_cameraView->layer()->addSublayer(m_cameraPreviewLayer);
    m_input = openCamera();
    *s_output = AVCaptureVideoDataOutput::init();
    (*s_output)->setAlwaysDiscardsLateVideoFrames(true);
    (*s_output)->setVideoSettings(
        Value::dictionary({ { Value("PixelFormatType"), Value(static_cast<int64_t>(kCVPixelFormatType_32BGRA)) } }));
    (*s_output)->setSampleBufferDelegateQueue(
        std::weak_ptr<AVCaptureVideoDataOutputSampleBufferDelegate>(self<SNRNativeCameraManager>()),
        dispatch_get_main_queue());
    // If the session refuses the output, the preview runs on but no frames arrive through it and
    // previewSize keeps its earlier value.
    if (m_session->canAddOutput(*s_output))
        m_session->addOutput(*s_output);
    m_session->commitConfiguration();
    m_session->startRunning();
    m_cameraPreviewStarted = true;
    m_cameraPreviewPaused = false;
}

void SNRNativeCameraManager::captureOutputDidOutputSampleBufferFromConnection(
    const Ref<AVCaptureVideoDataOutput>&, const Ref<CMSampleBuffer>& buffer, const Ref<AVCaptureConnection>&)
{
    // Buffers without an image carry no dimensions and must not overwrite the last size. Until the
    // first image arrives the size is 0 by 0.
    if (buffer && buffer->hasImageBuffer())
        m_previewSize = CGSizeMake(buffer->width(), buffer->height());
}

void SNRNativeCameraManager::willRotateToInterfaceOrientationDuration(int32_t orientation, double)
{
    // A stopped manager has no layer left to turn.
    if (!m_cameraPreviewStarted || !m_cameraPreviewLayer)
        return;
    // Recomputed from the view's present bounds, since the layer does not follow the view by
    // itself.
    m_cameraPreviewLayer->setFrame(previewBounds());
    // Orientations 2 to 4 carry over under the same number; anything else, such as 0 or 5, becomes
    // 1.
    if (auto connection = m_cameraPreviewLayer->connection())
        connection->setVideoOrientation(
            static_cast<AVCaptureVideoOrientation>(orientation >= 2 && orientation <= 4 ? orientation : 1));
}

void SNRNativeCameraManager::stopCameraPreview(bool)
{
    if (!m_cameraPreviewStarted) {
        NSLog("CameraView not loaded");
        return;
    }
    // Stopped managers keep reporting started; what was dropped stays dropped.
    if (m_cameraPreviewLayer) {
        // The view's layer holds its own reference, so dropping ours alone would leave the preview
        // on screen.
        m_cameraPreviewLayer->removeFromSuperlayer();
        m_cameraPreviewLayer = nullptr;
    }
    if (m_session) {
        m_session->stopRunning();
        m_session = nullptr;
    }
}
