/*
 * Gives the network tests a session delegate that records its callbacks and two small helpers, one
 * for turning data into text and one for opening a loopback socket. Callbacks pass through note(),
 * which checks the queue they run on and appends to an event list, while the body, error and
 * completion count are kept beside it. One mutex guards these records, and the accessors return
 * copies, so a test can read them while callbacks may still arrive.
 */
#pragma once

#include "foundation/NSError.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/Value.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURLSession.h"
#include "net/NSURLSessionConfiguration.h"

#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// A session delegate that writes down every call, in order, and what arrived.
class RecordingSessionDelegate : public NSURLSessionDelegate {
public:
    std::vector<std::string> events() const
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    std::string body() const
    {
        std::lock_guard lock(m_lock);
        return m_body;
    }
    Ref<NSError> error() const
    {
        std::lock_guard lock(m_lock);
        return m_error;
    }
    int completions() const
    {
        std::lock_guard lock(m_lock);
        return m_completions;
    }
    bool allOnDelegateQueue() const { return m_allOnQueue; }
    // Call this before the session starts work: events noted earlier are not checked, and with no
    // queue set allOnDelegateQueue() stays true.
    void expectQueue(const Ref<NSOperationQueue>& queue) { m_queue = queue; }

    void URLSessionDataTaskDidReceiveData(
        const Ref<NSURLSession>&, const Ref<NSURLSessionDataTask>&, const Value& data) override
    {
        // note() takes m_lock itself and std::mutex is not recursive, so it has to return before
        // the lock is taken here; the other order would deadlock.
        note("data");
        std::lock_guard lock(m_lock);
        m_body.append(data.bytes().begin(), data.bytes().end());
    }
    bool URLSessionDataTaskDidReceiveResponse(const Ref<NSURLSession>&, const Ref<NSURLSessionDataTask>&,
        const Ref<NSURLResponse>& response, std::function<void(NSURLSessionResponseDisposition)> handler) override
    {
        // The cast gives null for a response that is not HTTP, which is then recorded as "response
        // 0".
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        note("response " + std::to_string(http ? http->statusCode() : 0));
        // Answered within the callback, so the load can go on to its body without the test
        // stepping in.
        handler(NSURLSessionResponseAllow);
        return true;
    }
    void URLSessionTaskDidCompleteWithError(
        const Ref<NSURLSession>&, const Ref<NSURLSessionTask>&, const Ref<NSError>& error) override
    {
        note(error ? "complete " + std::to_string(error->code()) : std::string("complete"));
        std::lock_guard lock(m_lock);
        // Holds the outcome of the latest task only: a success after a failure sets it back to
        // null. The count beside it adds up over all tasks.
        m_error = error;
        ++m_completions;
    }
    void URLSessionDidBecomeInvalidWithError(const Ref<NSURLSession>&, const Ref<NSError>&) override
    {
        note("invalid");
    }

protected:
    void note(const std::string& event)
    {
        // One event on another queue clears the flag, and later events on the right queue do not
        // set it again.
        if (m_queue && NSOperationQueue::currentQueue() != m_queue)
            m_allOnQueue = false;
        std::lock_guard lock(m_lock);
        // Consecutive data or write reports are written once, so chunking does not change the sequence.
        if ((event == "data" || event == "wrote") && !m_events.empty() && m_events.back() == event)
            return;
        m_events.push_back(event);
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_events;
    std::string m_body;
    Ref<NSError> m_error;
    int m_completions { 0 };
    Ref<NSOperationQueue> m_queue;
    bool m_allOnQueue { true };
};

inline std::string text(const Value& data)
{
    // A value that is not data gives the same empty string as data of no bytes.
    return data.isData() ? std::string(data.bytes().begin(), data.bytes().end()) : std::string();
}

// A socket listening on a free loopback port, which is put in `port`.
inline int listenOnLoopback(int backlog, int& port)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Loopback only, so other machines cannot connect. The port is still zero from the
    // initialiser, which asks the system to pick a free one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, backlog);
    socklen_t length = sizeof address;
    // The chosen port is known only after bind, so it is read back here and converted from network
    // byte order.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // The descriptor now belongs to the caller, who has to close it.
    return listener;
}
