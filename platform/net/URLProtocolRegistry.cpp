/*
 * Keeps the handlers in one list in registration order, guarded by a single lock; a lookup copies
 * them out in asking order, then questions the copies with the lock released.
 */
#include "net/URLProtocolRegistry.h"

#include "foundation/LivesUntilExit.h"

#include <mutex>
#include <vector>

namespace {

LivesUntilExit<std::mutex> s_lock;
struct Entry {
    int token;
    URLProtocolRegistry::Order order;
    Ref<URLProtocolHandler> handler;
};
LivesUntilExit<std::vector<Entry>> s_handlers;
// Guarded by s_lock too. Clearing the list does not reset it, so a token from before the clear
// cannot remove a later handler.
int s_nextToken = 1;

} // namespace

namespace URLProtocolRegistry {

int registerHandler(Ref<URLProtocolHandler> handler, Order order)
{
    std::lock_guard lock(*s_lock);
    int token = s_nextToken++;
    s_handlers->push_back({ token, order, std::move(handler) });
    return token;
}

void unregisterHandler(int token)
{
    std::lock_guard lock(*s_lock);
    std::erase_if(*s_handlers, [token](const Entry& entry) { return entry.token == token; });
}

Ref<URLProtocolHandler> handlerForRequest(const Ref<NSURLRequest>& request)
{
    // These references keep a handler alive while it is asked, even if another thread unregisters
    // it meanwhile; it may then still be returned.
    std::vector<Ref<URLProtocolHandler>> handlers;
    {
        std::lock_guard lock(*s_lock);
        for (auto order : { Order::AskedFirst, Order::AskedLast }) {
            // With A and C registered AskedFirst, B and D AskedLast, in the order A, B, C, D, the
            // copies run C, A, D, B.
            for (auto it = s_handlers->rbegin(); it != s_handlers->rend(); ++it) {
                if (it->order == order)
                    handlers.push_back(it->handler);
            }
        }
    }
    // Asked outside the lock: a handler may record the request or consult other state.
    for (const auto& handler : handlers) {
        if (handler->canHandleRequest(request))
            return handler;
    }
    return nullptr;
}

void removeAllForTesting()
{
    std::lock_guard lock(*s_lock);
    s_handlers->clear();
}

} // namespace URLProtocolRegistry
