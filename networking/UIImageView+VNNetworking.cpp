/*
 * Puts an image from a URL into an image view, trying the shared memory cache before it queues an
 * operation. State for each view sits in associated objects: the current operation, the
 * serializer, the placeholder and the image last brought. The shorthand calls end in the full
 * call, which cancels the old fetch, records the placeholder, looks in the cache and only then
 * fetches. The completion compares URLs with the view's stored operation to decide whether its
 * result still belongs there.
 */
#include "networking/UIImageView+VNNetworking.h"

#include "foundation/Dispatch.h"
#include "graphics/UIImage.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "networking/UIImageView+_VNNetworking.h"
#include "networking/VNAssociatedObject.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNImageCache.h"
#include "networking/VNImageResponseSerializer.h"

namespace UIImageView_VNNetworking {

using namespace UIImageView__VNNetworking;

namespace {

char s_imageResponseSerializerKey;
// The placeholder the view's last fetch put up, and the image that fetch brought once it came.
char s_placeholderKey;
char s_fetchedImageKey;

Ref<VNImageResponseSerializer> defaultImageResponseSerializer()
{
    static dispatch_once_t s_once;
    static Ref<VNImageResponseSerializer> s_serializer;
    dispatch_once(&s_once, [] { s_serializer = VNImageResponseSerializer::serializer(); });
    return s_serializer;
}

// Compares URLs alone; method, header fields and body play no part. A missing request or URL gives
// false, even when both sides lack one.
bool sameURL(const Ref<NSURLRequest>& a, const Ref<NSURLRequest>& b)
{
    if (!a || !b || !a->URL() || !b->URL())
        return false;
    return a->URL()->isEqual(b->URL().get());
}

} // namespace

void setImageWithURL(const Ref<UIImageView>& view, const Ref<NSURL>& url)
{
    setImageWithURLPlaceholderImage(view, url, nullptr);
}

void setImageWithURLPlaceholderImage(
    const Ref<UIImageView>& view, const Ref<NSURL>& url, const Ref<UIImage>& placeholder)
{
    auto request = NSMutableURLRequest::requestWithURL(url);
    request->addValueForHTTPHeaderField("image/*", "Accept");
    // The limit travels with the request, so a request handed straight to the full call carries
    // only what its caller set.
    request->setMaximumResponseLength(DownloadLimit::kPhoto);
    setImageWithURLRequestPlaceholderImageSuccessFailure(view, request, placeholder, nullptr, nullptr);
}

void setImageWithURLRequestPlaceholderImageSuccessFailure(const Ref<UIImageView>& view,
    const Ref<NSURLRequest>& request, const Ref<UIImage>& placeholder, SuccessBlock success, FailureBlock failure)
{
    if (!view)
        return;
    // Done before the cache lookup, so that a cache hit also ends the older fetch.
    cancelImageRequestOperation(view);
    setAssociatedObjectOf(view, &s_placeholderKey, placeholder);
    // Marks this call as having brought nothing yet; showsPlaceholderAfterItsImageCame answers
    // false until the completion stores an image.
    setAssociatedObjectOf(view, &s_fetchedImageKey, nullptr);

    if (auto cached = vn_sharedImageCache()->cachedImageForRequest(request)) {
        if (success)
            success(nullptr, nullptr, cached);
        else
            view->setImage(cached);
        vn_setImageRequestOperation(view, nullptr);
        return;
    }

    view->setImage(placeholder);
    if (!request)
        return;

    auto operation = VNHTTPRequestOperation::initWithRequest(request);
    // The completion looks this operation up again; with none stored it would drop the image.
    vn_setImageRequestOperation(view, operation);
    operation->setResponseSerializer(imageResponseSerializer(view));

    Weak<UIImageView> weakView = view;
    operation->setCompletionBlockWithSuccessFailure(
        [weakView, request, success](const Ref<VNHTTPRequestOperation>& finished, const Value& responseObject) {
            auto view = weakView.lock();
            if (!view)
                return;
            auto image = responseObject.objectAs<UIImage>();
            // Only the view's current fetch may change it: a fetch that finished just before a
            // later call replaced it must not put its image over the newer one.
            auto current = vn_imageRequestOperation(view);
            // When a fetch of A was replaced by one of B, A's late result finds B's URL here and
            // is skipped. After a plain cancel there is no current operation, which skips it too.
            if (current && sameURL(request, current->request())) {
                // Recorded before the success block runs, so the image counts as arrived even when
                // the block never gives it to the view.
                setAssociatedObjectOf(view, &s_fetchedImageKey, image);
                if (success)
                    success(request, finished->HTTPResponse(), image);
                else if (image)
                    view->setImage(image);
            }
            // Outside the check above: an image that came too late for its view can still answer
            // the next call for its URL.
            vn_sharedImageCache()->cacheImageForRequest(image, request);
        },
        [request, failure](const Ref<VNHTTPRequestOperation>& finished, const Ref<NSError>& error) {
            if (failure && sameURL(request, finished->request()))
                failure(request, finished->HTTPResponse(), error);
        });

    vn_sharedImageRequestOperationQueue()->addOperation(operation);
}

void cancelImageRequestOperation(const Ref<UIImageView>& view)
{
    if (auto operation = vn_imageRequestOperation(view)) {
        operation->cancel();
        vn_setImageRequestOperation(view, nullptr);
    }
}

bool showsPlaceholderAfterItsImageCame(const Ref<UIImageView>& view)
{
    if (!view || !associatedObjectOf<UIImage>(view, &s_fetchedImageKey))
        return false;
    // Compares object identity, not picture content. Null on both sides matches, which covers a
    // view that had no placeholder and is still empty.
    return view->image() == associatedObjectOf<UIImage>(view, &s_placeholderKey);
}

// Views without their own serializer share one object, so a setting changed on the returned
// default reaches all of them.
Ref<VNImageResponseSerializer> imageResponseSerializer(const Ref<UIImageView>& view)
{
    if (auto own = associatedObjectOf<VNImageResponseSerializer>(view, &s_imageResponseSerializerKey))
        return own;
    return defaultImageResponseSerializer();
}

void setImageResponseSerializer(const Ref<UIImageView>& view, const Ref<VNImageResponseSerializer>& serializer)
{
    setAssociatedObjectOf(view, &s_imageResponseSerializerKey, serializer);
}

} // namespace UIImageView_VNNetworking
