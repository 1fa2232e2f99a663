/*
 * Takes the picture on the calling thread and hands the result to the handler on a serial queue.
 * The checks and the JPEG encoding come before the dispatch, so a stopRunning after the call does
 * not change the outcome.
 */
#include "media/AVCaptureStillImageOutput.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSError.h"
#include "graphics/UIImage.h"
#include "media/AVCaptureSession.h"
#include "media/MediaSimulator.h"

#include <algorithm>

void AVCaptureStillImageOutput::captureStillImageAsynchronouslyFromConnection(
    const Ref<AVCaptureConnection>& connection, CompletionHandler handler)
{
    if (!handler)
        return;
    auto session = this->session();
    bool ours = connection && std::find(connections().begin(), connections().end(), connection) != connections().end();
    bool running = session && session->isRunning();
    // Stays nil unless both checks pass. The queued block takes nil as the sign to report the
    // error, so an encoding that yields nil ends there as well.
    Value jpeg;
    if (ours && running) {
        auto image = UIImage::imageWithCGImage(MediaSimulator::frameImage(stillWidth, stillHeight));
        jpeg = UIImageJPEGRepresentation(image, 0.9f);
    }
    // Made once and shared by every instance, so handlers run one at a time in the order their
    // captures were queued.
    static LivesUntilExit<dispatch_queue_t> s_queue(
        dispatch_queue_create("com.volantrix.media.still", DISPATCH_QUEUE_SERIAL));
    dispatch_async(*s_queue, [handler = std::move(handler), jpeg]() {
        if (jpeg.isNilOrNull()) {
            handler(nullptr, NSError::errorWithDomain("AVFoundationErrorDomain", -11803));
            return;
        }
        handler(CMSampleBuffer::initWithData(jpeg, stillWidth, stillHeight), nullptr);
    });
}

Value AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(const Ref<CMSampleBuffer>& buffer)
{
    if (!buffer)
        return {};
    return buffer->data();
}
