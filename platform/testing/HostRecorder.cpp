/*
 * Collects the lookups and connections that NetworkHosts reports while the object lives, and picks
 * out those to hosts not allowed.
 */
#include "testing/HostRecorder.h"

// The observer shares ownership of the list instead of capturing this, so the list outlives the
// recorder if the observer does.
HostRecorder::HostRecorder()
    : m_records(std::make_shared<Locked<std::vector<NetworkHosts::Record>>>())
{
    NetworkHosts::setObserver([records = m_records](const NetworkHosts::Record& record) {
        records->with([&](auto& list) { list.push_back(record); });
    });
}

HostRecorder::~HostRecorder()
{
    NetworkHosts::setObserver(nullptr);
}

std::string HostRecorder::describe(const NetworkHosts::Record& record)
{
    return std::string(record.contact == NetworkHosts::Contact::Lookup ? "lookup " : "connect ") + record.host + ":"
        + std::to_string(record.port);
}

std::vector<std::string> HostRecorder::outside(const std::set<std::string>& allowed) const
{
    std::vector<std::string> found;
    for (const auto& record : records()) {
        // An entry "example.com" allows every port; "example.com:443" allows that port alone.
        if (!allowed.count(record.host) && !allowed.count(record.host + ":" + std::to_string(record.port)))
            found.push_back(describe(record));
    }
    return found;
}
