#include "testing/HttpServerConnections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A listener on a free loopback port with the server library's own accept queue of 5.
int listenAsTheServerLibraryDoes(int& port)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 5), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// Connects `count` clients at once to `port`, none of them accepted, and counts those whose
// connection the kernel completed (writable) within a second.
size_t connectionsCompleted(int port, size_t count)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    std::vector<pollfd> clients;
    for (size_t i = 0; i < count; ++i) {
        int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        clients.push_back({ client, POLLOUT, 0 });
    }
    // A completed connection is writable at once; one whose handshake the full queue dropped
    // stays waiting for its next try, a second or more away.
    size_t completed = 0;
    for (int round = 0; round < 2 && completed < count; ++round) {
        ::poll(clients.data(), clients.size(), round == 0 ? 0 : 1000);
        completed = 0;
        for (auto& client : clients)
            completed += (client.revents & POLLOUT) != 0;
    }
    for (auto& client : clients)
        ::close(client.fd);
    return completed;
}

} // namespace

// The server library listens with an accept queue of 5. When more connections than that come at
// once while its thread is slow to take them (a screen asking for two dozen map tiles on a loaded
// machine), the kernel drops the handshakes past the queue and each client tries again on a
// backoff that grows past a minute, while the test drains and waits for the answers. The
// servers widen the queue of the port they listen on.
TEST(HttpServerConnections, AWidenedListenerTakesABurstOfConnectionsNoneOfThemAcceptedYet)
{
    int port = 0;
    int listener = listenAsTheServerLibraryDoes(port);
    HttpServerConnections::widenBacklogOnPort(port);
    EXPECT_EQ(connectionsCompleted(port, 48), 48u) << "connections past the queue wait on the client's backoff";
    ::close(listener);
}
