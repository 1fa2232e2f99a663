/*
 * Counts failures so that only the two ends of an outage are logged.
 */
#include "app/core/KESTOutageLog.h"

#include "foundation/NSError.h"
#include "foundation/NSLog.h"

#include <utility>

KESTOutageLog::KESTOutageLog(std::string what)
    : m_what(std::move(what))
{
}

void KESTOutageLog::failed(const Ref<NSError>& error)
{
    failed(error ? error->localizedDescription() : std::string("an unknown error"));
}

void KESTOutageLog::failed(const std::string& reason)
{
    // The old count is tested and the new one kept, so later failures are silent yet still
    // counted.
    if (m_failures++ == 0)
        NSLog("%@ failed: %@", m_what, reason);
}

void KESTOutageLog::succeeded()
{
    if (m_failures == 0)
        return;
    NSLog("%@ recovered after %d failed %@", m_what, m_failures, std::string(m_failures == 1 ? "request" : "requests"));
    m_failures = 0;
}
