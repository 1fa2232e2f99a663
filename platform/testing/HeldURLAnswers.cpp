/*
 * Takes over URL loads whose path is held, parks each with its client, and later repeats the
 * request through the shared session and passes the answer to the parked client. The registry asks
 * the handler whether it wants a request and then starts the load there, which merely stores it.
 * Releasing clears the paths before anything is sent, since the repeated requests would otherwise
 * be held again. One mutex guards both the paths and the parked loads.
 */
#include "testing/HeldURLAnswers.h"

#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "net/NSURLSession.h"
#include "net/URLProtocolRegistry.h"

#include <mutex>
#include <utility>
#include <vector>

class HeldURLAnswers::Handler final : public URLProtocolHandler {
public:
    bool canHandleRequest(const Ref<NSURLRequest>& request) override
    {
        std::lock_guard lock(m_lock);
        return request && request->URL() && m_paths.count(request->URL()->path()) > 0;
    }

    void startLoading(const Ref<NSURLRequest>& request, const Ref<URLProtocolClient>& client) override
    {
        // The client is told nothing here, so its load stays open until release() sends it on.
        std::lock_guard lock(m_lock);
        m_held.emplace_back(request, client);
    }

    void hold(const std::string& path)
    {
        std::lock_guard lock(m_lock);
        m_paths.insert(path);
    }

    size_t held() const
    {
        std::lock_guard lock(m_lock);
        return m_held.size();
    }

    void release()
    {
        // The loads are swapped out under the lock and sent after it is dropped. Sending can lead
        // back to canHandleRequest, which takes the same non-recursive mutex.
        std::vector<std::pair<Ref<NSURLRequest>, Ref<URLProtocolClient>>> held;
        {
            std::lock_guard lock(m_lock);
            m_paths.clear();
            held.swap(m_held);
        }
        for (const auto& [request, client] : held)
            sendOn(request, client);
    }

private:
    // Loads the request from the network (no path is held any more, so the registry lets it
    // through) and hands its answer to the held load's client.
    static void sendOn(const Ref<NSURLRequest>& request, const Ref<URLProtocolClient>& client)
    {
        // Cancelled while parked: no request is made. The second check, in the completion handler,
        // covers a cancel during the network load.
        if (client->isCancelled())
            return;
        // The completion handler owns the request and client and uses no handler state, so the
        // answer can arrive after this object is gone.
        auto task = NSURLSession::sharedSession()->dataTaskWithRequestCompletionHandler(request,
            [request, client](const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
                if (client->isCancelled())
                    return;
                auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
                // An answer that is not HTTP and carries no error is still reported as a failure,
                // so the load ends either way.
                if (error || !http) {
                    client->protocolDidFailWithError(
                        error ? error : makeURLError(NSURLErrorBadServerResponse, request->URL()));
                    return;
                }
                client->protocolDidReceiveResponse(http);
                // An empty body gives no data call; the client goes from the response straight to
                // the finish.
                if (data.isData() && !data.bytes().empty())
                    client->protocolDidLoadData(data.bytes());
                client->protocolDidFinishLoading();
            });
        task->resume();
    }

    mutable std::mutex m_lock;
    std::set<std::string> m_paths;
    std::vector<std::pair<Ref<NSURLRequest>, Ref<URLProtocolClient>>> m_held;
};

// m_handler is declared before m_token, so the handler exists by the time it is registered.
HeldURLAnswers::HeldURLAnswers()
    : m_handler(std::make_shared<Handler>())
    , m_token(URLProtocolRegistry::registerHandler(m_handler))
{
}

HeldURLAnswers::~HeldURLAnswers()
{
    // Unregistered first, so that the registry stops offering it loads before the parked ones are
    // sent on.
    URLProtocolRegistry::unregisterHandler(m_token);
    m_handler->release();
}

void HeldURLAnswers::hold(const std::string& path)
{
    m_handler->hold(path);
}

size_t HeldURLAnswers::held() const
{
    return m_handler->held();
}

void HeldURLAnswers::release()
{
    m_handler->release();
}
