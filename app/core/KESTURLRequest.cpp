/*
 * Wraps one asynchronous connection call: the request is first given a download limit, then a
 * completion handler sorts the answer into the success or failure block. Either block may be
 * empty.
 */
#include "app/core/KESTURLRequest.h"

#include "foundation/NSError.h"
#include "foundation/NSJSONSerialization.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURLConnection.h"

VX_REGISTER_CLASS(KESTURLRequest);

KESTURLRequest::KESTURLRequest(Passkey key)
    : NSObject(key)
{
}

Ref<KESTURLRequest> KESTURLRequest::initWithJSONRequest(
    const Ref<NSURLRequest>& request, const Ref<NSOperationQueue>& queue, Success success, Failure failure)
{
    NSURLConnection::sendAsynchronousRequestQueueCompletionHandler(
        DownloadLimit::limited(request, DownloadLimit::kServiceAnswer), queue,
        [success = std::move(success), failure = std::move(failure)](
            const Ref<NSURLResponse>& response, const Value& data, const Ref<NSError>& error) {
            if (error) {
                if (failure)
                    failure(error);
                return;
            }
            auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
            // A response that is not HTTP counts as status 0 and so reaches neither block.
            int32_t status = http ? http->statusCode() : 0;
            if (status != 200 && status != 201)
                return;
            Ref<NSError> decodeError;
            Value json = data.isData() ? NSJSONSerialization::JSONObjectWithData(
                             data.bytes(), NSJSONSerialization::NSJSONReadingMutableContainers, &decodeError)
                                       : Value();
            // An answer without data has no decoding error, so failure can be called with a null
            // error and must allow for it.
            if (decodeError || json.isNil()) {
                if (failure)
                    failure(decodeError);
                return;
            }
            if (success)
                success(response, json);
        });
    // The returned object holds nothing of the request; the completion handler owns both blocks,
    // so dropping the object does not cancel anything.
    return make<KESTURLRequest>();
}
