/*
 * Makes the shared URL session the default way to fetch map tiles. Until it is installed, an
 * overlay without a loader of its own answers its loads with an error. Each request ends in one
 * call of the result block, with either data or an error.
 */
#include "mapkit/MKURLSessionTileLoader.h"

#include "foundation/NSError.h"
#include "mapkit/MKTileOverlay.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "net/NSURLSession.h"

void MKInstallURLSessionTileLoader()
{
    MKTileOverlay::setDefaultTileLoader([](const std::string& url, MKTileOverlay::LoadResult result) {
        auto nsurl = NSURL::URLWithString(url);
        if (!nsurl) {
            result(Value(), NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadURL));
            return;
        }
        // The request is wrapped with the tile download limit before the session sees it.
        auto task = NSURLSession::sharedSession()->dataTaskWithRequestCompletionHandler(
            DownloadLimit::limited(NSURLRequest::requestWithURL(nsurl), DownloadLimit::kTile),
            [result](const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
                if (error) {
                    result(Value(), error);
                    return;
                }
                auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
                // A response that is not HTTP has no status to check, so its data passes through;
                // for HTTP, statuses outside 200 to 299 become errors.
                if (http && (http->statusCode() < 200 || http->statusCode() > 299)) {
                    result(Value(), NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadServerResponse));
                    return;
                }
                result(data, nullptr);
            });
        // Session tasks are created suspended; without this the result would never arrive.
        task->resume();
    });
}
