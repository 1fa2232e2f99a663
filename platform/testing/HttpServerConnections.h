#pragma once

// What an in-process HTTP server on loopback needs so that the connections its clients keep open
// never hold it up: the loopback server of the tests and the simulated services both use them.

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HttpServerConnections {

// Runs each connection on a thread of its own, so that connections kept open (idle between
// requests, or held by a client that has stopped reading) never keep another one waiting,
// however many a test opens. Threads that have ended are joined as new ones start, the rest on
// shutdown.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> task) override
    {
        std::lock_guard guard(m_lock);
        std::erase_if(m_threads, [](Connection& connection) {
            if (!connection.done->load())
                return false;
            connection.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([task = std::move(task), done] {
            task();
            *done = true;
        });
        m_threads.push_back({ std::move(thread), std::move(done) });
    }
    void shutdown() override
    {
        std::vector<Connection> threads;
        {
            std::lock_guard guard(m_lock);
            threads.swap(m_threads);
        }
        for (auto& connection : threads)
            connection.thread.join();
    }

private:
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_lock;
    std::vector<Connection> m_threads;
};

// Calls `each` with every socket of the process whose own end is the IPv4 `port`: the server's
// listener and its side of the connections it accepted.
template <typename Each> void forEachSocketOnPort(int port, Each each)
{
    DIR* descriptors = opendir("/proc/self/fd");
    if (!descriptors)
        return;
    while (dirent* entry = readdir(descriptors)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        int fd = std::atoi(entry->d_name);
        if (fd == dirfd(descriptors))
            continue;
        sockaddr_in local {};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET
            && ntohs(local.sin_port) == port)
            each(fd);
    }
    closedir(descriptors);
}

// Ends the server's side of the connections still open on `port` (kept alive, or waiting for a
// client to read on), so that their threads end now rather than at the server's limits. They are
// the process's connected sockets whose own end is that port; once the server no longer listens,
// nothing else can hold it.
inline void shutDownConnectionsOnPort(int port)
{
    forEachSocketOnPort(port, [](int fd) {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
            ::shutdown(fd, SHUT_RDWR);
    });
}

// Widens the accept queue of the socket listening on `port` to the most the system allows. The
// server library listens with a queue of 5: a burst of connections while its thread is slow to
// take them (a screen asking for two dozen tiles on a loaded machine) overflows it, the kernel
// drops the handshakes past it, and each client tries again on a backoff that grows past a
// minute. Listening again on a listening socket only changes its queue.
inline void widenBacklogOnPort(int port)
{
    forEachSocketOnPort(port, [](int fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
            ::listen(fd, SOMAXCONN);
    });
}

} // namespace HttpServerConnections
