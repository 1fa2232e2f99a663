/*
 * Stores up to two request operations on a button, one for each associated-object key, and hands
 * out one operation queue made on first use. The setters are plain storage: they neither start nor
 * cancel anything, so a caller that replaces a running operation has to cancel the old one itself.
 */
#include "networking/UIButton+_VNNetworking.h"

#include "foundation/Dispatch.h"
#include "networking/VNAssociatedObject.h"
#include "networking/VNHTTPRequestOperation.h"

namespace UIButton__VNNetworking {

namespace {

// The address of each variable is the key, not its value. Two separate variables keep a button's
// image fetch and background fetch from overwriting each other.
char s_buttonImageOperationKey;
char s_backgroundImageRequestOperationKey;

} // namespace

Ref<NSOperationQueue> vn_sharedImageRequestOperationQueue()
{
    static dispatch_once_t s_once;
    static Ref<NSOperationQueue> s_queue;
    dispatch_once(&s_once, [] {
        s_queue = NSOperationQueue::init();
        s_queue->setMaxConcurrentOperationCount(NSOperationQueueDefaultMaxConcurrentOperationCount);
    });
    return s_queue;
}

Ref<VNHTTPRequestOperation> vn_imageRequestOperation(const Ref<UIButton>& button)
{
    return associatedObjectOf<VNHTTPRequestOperation>(button, &s_buttonImageOperationKey);
}

void vn_setImageRequestOperation(const Ref<UIButton>& button, const Ref<VNHTTPRequestOperation>& operation)
{
    setAssociatedObjectOf(button, &s_buttonImageOperationKey, operation);
}

Ref<VNHTTPRequestOperation> vn_backgroundImageRequestOperation(const Ref<UIButton>& button)
{
    return associatedObjectOf<VNHTTPRequestOperation>(button, &s_backgroundImageRequestOperationKey);
}

void vn_setBackgroundImageRequestOperation(const Ref<UIButton>& button, const Ref<VNHTTPRequestOperation>& operation)
{
    setAssociatedObjectOf(button, &s_backgroundImageRequestOperationKey, operation);
}

} // namespace UIButton__VNNetworking
