#pragma once

#include "foundation/NSObject.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class UIImage;
class VNHTTPRequestOperation;

// The one way airline logos are fetched from the logo service, for the map's markers, the plane
// detail screen, the airport board and the AR labels. Each airline code and size has one address,
// the code escaped as every value put into an address is. Asks for an address whose request is
// in flight wait for that request instead of starting another. A code the service answered 404
// for is remembered, whichever of them asked: it is not asked for again, by any of them, until
// kMissingLogoRetryInterval has passed, since every redraw of a marker, row or label would ask
// anew. Other failures (a busy or broken service, the network) are not remembered.
//
// Main thread only; completions are called on the main thread. The requests it starts are kept
// alive until they finish.
class KESTAirlineLogoFetcher : public NSObject {
    VX_OBJECT(KESTAirlineLogoFetcher, NSObject)
public:
    // The service's full logo, or the small one the map's markers draw.
    enum class LogoSize : uint8_t { Full, Thumbnail };
    using Completion = std::function<void(const Ref<UIImage>&)>;

    explicit KESTAirlineLogoFetcher(Passkey);

    static Ref<KESTAirlineLogoFetcher> sharedInstance();
    // Test-only: forgets every miss and request (the next call makes a fresh fetcher).
    static void resetSharedInstanceForTesting();

    // The logo's address on KESTPlaneMarkerManager::logoServiceBaseURL().
    static std::string logoAddress(const std::string& airlineCode, LogoSize size);

    // Asks for the logo. `completion` is called with the image when one comes; a failed request,
    // an answer that is not an image or a code known to be missing calls nothing. Answers false
    // when no request is made or awaited (the code is known to be missing, or the address cannot
    // be formed).
    bool fetchLogo(const std::string& airlineCode, LogoSize size, Completion completion);
    // Whether the service answered 404 for the code less than kMissingLogoRetryInterval ago.
    bool isKnownMissing(const std::string& airlineCode);

    // How long (seconds of the process clock) a logo the service does not have is not asked for.
    static constexpr double kMissingLogoRetryInterval = 600;

private:
    void requestFinished(const Ref<VNHTTPRequestOperation>& operation, const std::string& address,
        const std::string& airlineCode, const Ref<UIImage>& image, bool notFound);

    // Requests in flight, kept alive until they finish.
    std::set<Ref<VNHTTPRequestOperation>> m_operations;
    // The addresses whose request is in flight, each with the completions waiting for it.
    std::unordered_map<std::string, std::vector<Completion>> m_waiters;
    // The airline codes the service answered 404 for, with when (process clock).
    std::unordered_map<std::string, double> m_missing;
};
