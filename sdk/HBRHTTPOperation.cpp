/*
 * Runs one HTTP request as a queue operation. start() opens the connection on the main thread, the
 * connection callbacks gather the response, body or error, and every ending goes through finish(),
 * which signals the queue and posts the completion. The finished flag is never reset, so an
 * operation serves a single run.
 */
#include "sdk/HBRHTTPOperation.h"

#include "foundation/Dispatch.h"
#include "foundation/NSThread.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURLRequest.h"

VX_REGISTER_CLASS(HBRHTTPOperation);

Ref<HBRHTTPOperation> HBRHTTPOperation::operationWithRequest(const Ref<NSURLRequest>& request)
{
    auto operation = make<HBRHTTPOperation>();
    operation->m_URLRequest = request;
    return operation;
}

void HBRHTTPOperation::setCompletion(Completion completion)
{
    m_completion = std::move(completion);
}

void HBRHTTPOperation::start()
{
    if (isCancelled()) {
        finish();
        return;
    }
    if (!NSThread::isMainThread()) {
        dispatch_async(dispatch_get_main_queue(), [self = self<HBRHTTPOperation>()] { self->start(); });
        return;
    }
    // A cancel can arrive between the dispatch above and this run, so the flags are checked again
    // before a connection is opened.
    if (isCancelled() || m_isFinished) {
        finish();
        return;
    }
    willChangeValueForKey("isExecuting");
    m_isExecuting = true;
    didChangeValueForKey("isExecuting");
    m_connection = NSURLConnection::initWithRequestDelegateStartImmediately(
        DownloadLimit::limited(m_URLRequest, DownloadLimit::kKitAnswer), self<HBRHTTPOperation>(), true);
}

void HBRHTTPOperation::cancel()
{
    if (m_connection)
        m_connection->cancel();
    // Only a running operation is finished from here. A waiting one keeps its place until the
    // queue calls start(), which sees the cancelled flag and finishes without connecting.
    bool wasExecuting = m_isExecuting;
    NSOperation::cancel();
    // A cancelled running operation would otherwise never finish and stall the queue.
    if (wasExecuting)
        finish();
}

const Value& HBRHTTPOperation::data() const
{
    // Chunks of 3 and 5 bytes followed by a read cost one copy of 8 bytes; a second read copies
    // nothing.
    if (m_receivedPending) {
        m_data = Value::data(m_received);
        m_receivedPending = false;
    }
    return m_data;
}

void HBRHTTPOperation::connectionDidReceiveResponse(const Ref<NSURLConnection>&, const Ref<NSURLResponse>& response)
{
    // Each response starts the body afresh. m_data becomes empty data, not nil, so a reply without
    // a body differs from a failure.
    m_received.clear();
    m_receivedPending = false;
    m_data = Value::data({});
    m_response = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
}

void HBRHTTPOperation::connectionDidReceiveData(const Ref<NSURLConnection>&, const Value& data)
{
    m_receivedPending = true;
    m_received.insert(m_received.end(), data.bytes().begin(), data.bytes().end());
}

void HBRHTTPOperation::connectionDidFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>& error)
{
    m_error = error;
    m_received.clear();
    m_receivedPending = false;
    m_data = Value();
    finish();
}

void HBRHTTPOperation::connectionDidFinishLoading(const Ref<NSURLConnection>&)
{
    finish();
}

void HBRHTTPOperation::finish()
{
    // cancel() and a connection callback can both lead here; the later call must not signal or
    // complete again.
    if (m_isFinished)
        return;
    m_connection = nullptr;
    // The queue learns of the end through key-value observing, so both flags change between the
    // will and did calls.
    willChangeValueForKey("isExecuting");
    willChangeValueForKey("isFinished");
    m_isExecuting = false;
    m_isFinished = true;
    didChangeValueForKey("isExecuting");
    didChangeValueForKey("isFinished");
    // The completion runs on the main queue once finished, unless the operation was cancelled.
    if (auto completion = std::move(m_completion)) {
        // A moved-from std::function has an unspecified state, so it is emptied explicitly. The
        // cancelled flag is read when the block runs, so a cancel made after finishing still
        // suppresses the completion.
        m_completion = nullptr;
        dispatch_async(dispatch_get_main_queue(), [operation = self<HBRHTTPOperation>(), completion] {
            if (!operation->isCancelled())
                completion(operation, operation->data(), operation->m_error);
        });
    }
}
