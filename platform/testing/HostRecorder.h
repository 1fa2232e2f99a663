#pragma once

#include "foundation/Locked.h"
#include "net/NetworkHosts.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// Records every host URL loading looks up or connects to while it exists; the observer is
// removed when it goes. Any thread.
class HostRecorder {
public:
    HostRecorder();
    ~HostRecorder();
    HostRecorder(const HostRecorder&) = delete;
    HostRecorder& operator=(const HostRecorder&) = delete;

    std::vector<NetworkHosts::Record> records() const { return m_records->get(); }

    // One line per record: "lookup HOST:PORT" or "connect ADDRESS:PORT".
    static std::string describe(const NetworkHosts::Record& record);
    // The records, described, whose host is not one of `allowed`: each a host, or a host and a
    // port as "HOST:PORT" (where another port of the host is outside).
    std::vector<std::string> outside(const std::set<std::string>& allowed) const;

private:
    // Shared with the observer, which the network thread may still be running when this goes.
    std::shared_ptr<Locked<std::vector<NetworkHosts::Record>>> m_records;
};
