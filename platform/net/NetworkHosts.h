#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The hosts URL loading reaches over the network, told to one observer, so that a test can
// check which machines a program talks to. A request a URL stub answers reaches no host and is
// not told. Any thread.
namespace NetworkHosts {

enum class Contact {
    // A request's host name, looked up before a connection to it is opened (a numeric host too).
    Lookup,
    // A numeric address a connection is opened to.
    Connect,
};

struct Record {
    Contact contact;
    std::string host;
    int32_t port { 0 };
};

using Observer = std::function<void(const Record&)>;

// Installs the observer; nullptr removes it. It is called on the network thread, once per
// lookup and once per connection opened, and must not block.
void setObserver(Observer observer);

// Tells the observer, when there is one, of one contact. Called by the transport.
void report(const Record& record);

} // namespace NetworkHosts
