#pragma once

#include "foundation/FoundationForward.h"

#include <string>

// The log lines of a service the application asks again and again (a poller, a retried list):
// one when its requests start failing, with the first failure's reason, and one when a request
// succeeds again, with how many failed. The failures in between, retries included, log
// nothing, so an outage costs two lines however long it lasts. Main thread.
class KESTOutageLog {
public:
    // `what` names the requests in the lines, such as "Ash area polling".
    explicit KESTOutageLog(std::string what);

    // Logs "WHAT failed: REASON" when this failure starts an outage.
    void failed(const Ref<NSError>& error);
    void failed(const std::string& reason);
    // Logs "WHAT recovered after N failed requests" when an outage ends.
    void succeeded();
    // The failed requests since the last success.
    int failuresInOutage() const { return m_failures; }

private:
    std::string m_what;
    int m_failures { 0 };
};
