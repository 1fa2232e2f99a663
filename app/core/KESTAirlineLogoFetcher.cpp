/*
 * Downloads airline logos, with one request at a time for each address, and holds back airlines
 * whose logo was lately not found. fetchLogo checks the missing record, then joins a download
 * under way or starts one; success and failure both end in requestFinished. An entry in m_waiters
 * marks its address as being downloaded, so it is made before the start and removed at the end.
 * Waiters are kept by address but the missing record by airline code: the two sizes load apart,
 * yet a 404 for either holds back both.
 */
#include "app/core/KESTAirlineLogoFetcher.h"

#include "app/core/KESTPlaneMarkerManager.h"
#include "app/core/KESTURLEscaping.h"
#include "foundation/Clock.h"
#include "foundation/NSLog.h"
#include "foundation/ThreadChecks.h"
#include "graphics/UIImage.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNImageResponseSerializer.h"

#include <mutex>
#include <utility>

namespace {

std::mutex s_sharedFetcherLock;
Ref<KESTAirlineLogoFetcher> s_shared;

} // namespace

KESTAirlineLogoFetcher::KESTAirlineLogoFetcher(Passkey key)
    : NSObject(key)
{
}

Ref<KESTAirlineLogoFetcher> KESTAirlineLogoFetcher::sharedInstance()
{
    std::lock_guard guard(s_sharedFetcherLock);
    if (!s_shared)
        s_shared = make<KESTAirlineLogoFetcher>();
    return s_shared;
}

void KESTAirlineLogoFetcher::resetSharedInstanceForTesting()
{
    std::lock_guard guard(s_sharedFetcherLock);
    s_shared = nullptr;
}

std::string KESTAirlineLogoFetcher::logoAddress(const std::string& airlineCode, LogoSize size)
{
    // The two sizes differ in their address, and so never share a download.
    return KESTPlaneMarkerManager::logoServiceBaseURL() + "v1/getLogo.php?airlineCode="
        + KESTURLEscaping::escapedValue(airlineCode) + (size == LogoSize::Thumbnail ? "&requestThumb=1" : "");
}

// True until kMissingLogoRetryInterval has passed since the 404. The first call after that erases
// the record, so asking can change it.
bool KESTAirlineLogoFetcher::isKnownMissing(const std::string& airlineCode)
{
    assertIsMainThread();
    auto missing = m_missing.find(airlineCode);
    if (missing == m_missing.end())
        return false;
    if (Clock::mediaTime() - missing->second < kMissingLogoRetryInterval)
        return true;
    m_missing.erase(missing);
    return false;
}

// True means that a download is under way, not that the completion will run: it is called only
// with an image. False means that nothing was started or joined.
bool KESTAirlineLogoFetcher::fetchLogo(const std::string& airlineCode, LogoSize size, Completion completion)
{
    assertIsMainThread();
    if (isKnownMissing(airlineCode))
        return false;
    std::string address = logoAddress(airlineCode, size);
    if (auto waiting = m_waiters.find(address); waiting != m_waiters.end()) {
        if (completion)
            waiting->second.push_back(std::move(completion));
        return true;
    }
    auto url = NSURL::URLWithString(address);
    if (!url) {
        NSLog("Invalid logo address %@", address);
        return false;
    }
    auto operation = VNHTTPRequestOperation::initWithRequest(
        DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kLogo));
    operation->setResponseSerializer(VNImageResponseSerializer::serializer());
    // Makes the entry even when there is no completion, so that a second call for the address
    // joins this download.
    auto& waiters = m_waiters[address];
    if (completion)
        waiters.push_back(std::move(completion));
    // The fetcher holds the operation and the operation holds its blocks; a strong reference here
    // would keep them all alive until the request ends.
    Weak<KESTAirlineLogoFetcher> weak = self<KESTAirlineLogoFetcher>();
    operation->setCompletionBlockWithSuccessFailure(
        [weak, address, airlineCode](const Ref<VNHTTPRequestOperation>& op, const Value& response) {
            if (auto fetcher = weak.lock())
                fetcher->requestFinished(op, address, airlineCode, response.objectAs<UIImage>(), false);
        },
        [weak, address, airlineCode](const Ref<VNHTTPRequestOperation>& op, const Ref<NSError>&) {
            auto fetcher = weak.lock();
            if (!fetcher)
                return;
            // Only "not found" says the logo will not come if asked again soon; other failures
            // may pass.
            auto response = op->HTTPResponse();
            fetcher->requestFinished(op, address, airlineCode, nullptr, response && response->statusCode() == 404);
        });
    // Held before the start, so that requestFinished finds the operation to erase however soon it
    // ends.
    m_operations.insert(operation);
    operation->start();
    return true;
}

void KESTAirlineLogoFetcher::requestFinished(const Ref<VNHTTPRequestOperation>& operation, const std::string& address,
    const std::string& airlineCode, const Ref<UIImage>& image, bool notFound)
{
    assertIsMainThread();
    m_operations.erase(operation);
    std::vector<Completion> completions;
    if (auto waiting = m_waiters.find(address); waiting != m_waiters.end()) {
        // The list is taken out and its entry erased before any completion runs. A completion may
        // then fetch the same address again: it starts a new download instead of adding to the
        // list being walked.
        completions = std::move(waiting->second);
        m_waiters.erase(waiting);
    }
    if (notFound)
        m_missing[airlineCode] = Clock::mediaTime();
    // Without an image the waiters are dropped uncalled. Their entry is gone by now, so unless the
    // logo was recorded as missing the next fetch starts a new request.
    if (!image)
        return;
    for (const auto& completion : completions)
        completion(image);
}
