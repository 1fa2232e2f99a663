#pragma once

#include "net/NetForward.h"

#include <memory>
#include <set>
#include <string>

// Holds back the answers to the requests whose URL path is one of the held paths, so that a test
// can look at what the application shows while it waits for them. A held request is kept with
// no thread waiting on it: the queues drain and the virtual clock moves as if nothing were
// pending. release() stops holding and sends each held request on to the network, whose answer
// then reaches its load as any answer does. Requests to other paths go to the network at once.
// The destructor releases what is still held. Any thread.
class HeldURLAnswers {
public:
    HeldURLAnswers();
    ~HeldURLAnswers();
    HeldURLAnswers(const HeldURLAnswers&) = delete;
    HeldURLAnswers& operator=(const HeldURLAnswers&) = delete;

    // Holds the answers to the requests for `path` ("/auth/api/v1.php"), from now on.
    void hold(const std::string& path);
    // How many requests are held now.
    size_t held() const;
    // Stops holding every path and sends the held requests on.
    void release();

    class Handler;

private:
    std::shared_ptr<Handler> m_handler;
    int m_token;
};
