#pragma once

#include <mutex>
#include <optional>
#include <string>

// The live feed's outage: the polls that failed since the last one that succeeded, and how much
// of it the log has been told. The first failure of an outage is logged at once, later ones at
// most one line a minute, the next line saying how many failures were not shown; the poll that
// ends the outage logs how many failed. Any thread.
class KESTLiveFeedOutage {
public:
    KESTLiveFeedOutage() = default;
    KESTLiveFeedOutage(const KESTLiveFeedOutage&) = delete;
    KESTLiveFeedOutage& operator=(const KESTLiveFeedOutage&) = delete;

    // Counts a failed poll and logs it with its reason.
    void reportFailure(const std::string& reason);
    // Ends an outage, if one is under way, with a line saying how many polls failed.
    void reportSuccess();
    // Logs, at most once a minute, that a plane answer came without the service clock and that
    // the clock offset `kept` stays.
    void reportMissingServiceClock(double kept);
    // The polls that failed since the last one that succeeded: 0 while polling goes well.
    int failedPolls() const;
    // While polls fail, how long ago (on the process clock) the last poll succeeded (or, with none
    // yet, the first failed): how old what the feed showed last is; nullopt while polling goes well.
    std::optional<double> secondsWithoutAnswer() const;

private:
    mutable std::mutex m_lock;
    std::optional<double> m_lastFailureLog;
    int m_unreportedFailures { 0 };
    int m_failedPolls { 0 }; // since the last good poll
    std::optional<double> m_firstFailure; // the process clock at the first of them
    std::optional<double> m_lastSuccess; // the process clock at the last good poll
    std::optional<double> m_lastMissingClockLog;
};
