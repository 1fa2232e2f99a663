/*
 * Turns byte counts into progress view positions along two paths. For a session task, an observer
 * attached to the task reacts to key-value changes; for a connection operation, a new progress
 * block wraps the one set before. Both queue the view change on the main queue, hold the view
 * weakly and move nothing while the expected total is zero or less. The animation choice is stored
 * on the view for tasks and read at each update, but is fixed inside the block for operations.
 */
#include "networking/UIProgressView+VNNetworking.h"

#include "foundation/Dispatch.h"
#include "net/NSURLSessionTask.h"
#include "networking/VNURLConnectionOperation.h"

namespace UIProgressView_VNNetworking {

namespace {

char s_uploadProgressAnimatedKey;
char s_downloadProgressAnimatedKey;
// Observation contexts: their distinct addresses let an observer tell its own notifications from
// those registered by others.
char s_uploadContext;
char s_downloadContext;

enum class Direction { Upload, Download };

// Watches one task for one progress view. The task keeps it (as an associated object) until it
// completes; the view is held weakly.
class ProgressTaskObserver final : public NSObject {
    VX_OBJECT(ProgressTaskObserver, NSObject)
public:
    ProgressTaskObserver(Passkey key, Weak<UIProgressView> view, Direction direction)
        : NSObject(key)
        , m_view(std::move(view))
        , m_direction(direction)
    {
    }

    static Ref<ProgressTaskObserver> create(const Ref<UIProgressView>& view, Direction direction)
    {
        return make<ProgressTaskObserver>(Weak<UIProgressView>(view), direction);
    }

    void* context() const { return m_direction == Direction::Upload ? &s_uploadContext : &s_downloadContext; }
    const char* bytesKeyPath() const
    {
        return m_direction == Direction::Upload ? "countOfBytesSent" : "countOfBytesReceived";
    }

    void observeValueForKeyPath(
        const std::string& keyPath, const Ref<NSObject>& object, const Value&, void* context) override
    {
        // A change registered under another context is not meant for this observer's direction.
        if (context != this->context())
            return;
        auto task = std::dynamic_pointer_cast<NSURLSessionTask>(object);
        if (!task)
            return;
        // Keeps the observer alive until the method returns, since dropping the association below
        // may release the last other strong reference to it.
        auto protectedThis = self<ProgressTaskObserver>();
        if (keyPath == bytesKeyPath()) {
            int64_t expected = m_direction == Direction::Upload ? task->countOfBytesExpectedToSend()
                                                                : task->countOfBytesExpectedToReceive();
            // Without a positive total there is no fraction to show, so nothing is queued.
            if (expected <= 0)
                return;
            Weak<NSURLSessionTask> weakTask = task;
            Weak<UIProgressView> weakView = m_view;
            Direction direction = m_direction;
            // The block reads the counters anew instead of capturing them, so updates that pile up
            // show the newest count rather than replaying old ones. With 250 of 1000 bytes done
            // the view moves to 0.25.
            dispatch_async(dispatch_get_main_queue(), [weakTask, weakView, direction] {
                auto view = weakView.lock();
                auto task = weakTask.lock();
                if (!view || !task)
                    return;
                bool upload = direction == Direction::Upload;
                float done = static_cast<float>(upload ? task->countOfBytesSent() : task->countOfBytesReceived());
                float total = static_cast<float>(
                    upload ? task->countOfBytesExpectedToSend() : task->countOfBytesExpectedToReceive());
                // The total was read again just above, so the earlier check does not cover this
                // value; this one guards the division.
                if (total <= 0)
                    return;
                view->setProgressAnimated(
                    done / total, upload ? vn_uploadProgressAnimated(view) : vn_downloadProgressAnimated(view));
            });
        } else if (keyPath == "state" && task->state() == NSURLSessionTaskStateCompleted) {
            // Both observations are removed, with the key paths and context they were added with,
            // before the association that keeps the observer is dropped.
            task->removeObserver(protectedThis, "state", this->context());
            task->removeObserver(protectedThis, bytesKeyPath(), this->context());
            task->setAssociatedObject(this, Value());
        }
    }

private:
    Weak<UIProgressView> m_view;
    Direction m_direction;
};

void followTaskProgress(const Ref<UIProgressView>& view, const Ref<NSURLSessionTask>& task, Direction direction)
{
    if (!view || !task)
        return;
    auto observer = ProgressTaskObserver::create(view, direction);
    // The observer's own address is the key, so an upload and a download observer, or those of
    // several views, can sit on one task and each removes only itself. The association keeps the
    // observer alive after this function's local reference ends.
    task->setAssociatedObject(observer.get(), Value(observer));
    // No options are requested because the callback ignores the change value and asks the task
    // itself.
    task->addObserver(observer, "state", 0, observer->context());
    task->addObserver(observer, observer->bytesKeyPath(), 0, observer->context());
}

// Repeated calls build a chain: attaching two views to one operation moves both, the first
// attached being queued first. The earlier block runs directly on the calling thread; only the
// view change goes to the main queue. The totals are captured by value, so each update shows the
// count it was queued with, such as 300 of 1200 bytes as 0.25.
VNURLConnectionOperation::ProgressBlock chainedProgressBlock(
    VNURLConnectionOperation::ProgressBlock previous, const Ref<UIProgressView>& view, bool animated)
{
    Weak<UIProgressView> weakView = view;
    return [previous, weakView, animated](uint32_t bytes, int64_t totalBytes, int64_t totalBytesExpected) {
        if (previous)
            previous(bytes, totalBytes, totalBytesExpected);
        dispatch_async(dispatch_get_main_queue(), [weakView, animated, totalBytes, totalBytesExpected] {
            if (totalBytesExpected <= 0)
                return;
            if (auto view = weakView.lock())
                view->setProgressAnimated(float(totalBytes) / float(totalBytesExpected), animated);
        });
    };
}

} // namespace

void setProgressWithUploadProgressOfOperationAnimated(
    const Ref<UIProgressView>& view, const Ref<VNURLConnectionOperation>& operation, bool animated)
{
    if (!view || !operation)
        return;
    operation->setUploadProgressBlock(chainedProgressBlock(operation->uploadProgress(), view, animated));
}

void setProgressWithDownloadProgressOfOperationAnimated(
    const Ref<UIProgressView>& view, const Ref<VNURLConnectionOperation>& operation, bool animated)
{
    if (!view || !operation)
        return;
    operation->setDownloadProgressBlock(chainedProgressBlock(operation->downloadProgress(), view, animated));
}

void setProgressWithUploadProgressOfTaskAnimated(
    const Ref<UIProgressView>& view, const Ref<NSURLSessionTask>& task, bool animated)
{
    // Attached before the flag is stored, yet updates pass through the main queue, so a call on
    // the main thread has stored the flag before the first update reads it.
    followTaskProgress(view, task, Direction::Upload);
    vn_setUploadProgressAnimated(view, animated);
}

void setProgressWithDownloadProgressOfTaskAnimated(
    const Ref<UIProgressView>& view, const Ref<NSURLSessionTask>& task, bool animated)
{
    followTaskProgress(view, task, Direction::Download);
    vn_setDownloadProgressAnimated(view, animated);
}

bool vn_uploadProgressAnimated(const Ref<UIProgressView>& view)
{
    return view && view->associatedObject(&s_uploadProgressAnimatedKey).boolValue();
}

// There is one flag for each view and direction, so the choice made for a later task also applies
// to an earlier one still moving the same view.
void vn_setUploadProgressAnimated(const Ref<UIProgressView>& view, bool animated)
{
    if (view)
        view->setAssociatedObject(&s_uploadProgressAnimatedKey, Value(animated));
}

bool vn_downloadProgressAnimated(const Ref<UIProgressView>& view)
{
    return view && view->associatedObject(&s_downloadProgressAnimatedKey).boolValue();
}

void vn_setDownloadProgressAnimated(const Ref<UIProgressView>& view, bool animated)
{
    if (view)
        view->setAssociatedObject(&s_downloadProgressAnimatedKey, Value(animated));
}

} // namespace UIProgressView_VNNetworking
