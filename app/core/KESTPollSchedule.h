#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// Background-fetch results handed to completion handlers.
enum KESTFetchResult : int32_t {
    KESTFetchResultNewData = 0,
    KESTFetchResultNoData = 1,
    KESTFetchResultFailed = 2,
};

// When the live feed polls. The one-second timer keeps the cadence on elapsed time, so that
// setting the device's clock neither stops the polls nor makes one at once: a full poll once
// 120 s have passed since the last, else a delta poll once 15 s have. And one poll of each kind
// is in flight at a time, foreground or background: a poll asked for while one of its kind is in
// flight is made once that one has ended (several such asks make one poll, in the background
// when any of them came with a handler); one asked for only in case the running one brings no
// answer is dropped when it brings one. Main thread only.
class KESTPollSchedule {
public:
    using CompletionHandler = std::function<void(int32_t result)>;
    enum class Poll : uint8_t { Delta, Full };
    // Whether a poll of a kind in flight is to be made again once it ends.
    enum class Due : uint8_t { No, UnlessAnswered, Yes };

    // The cadence counts from elapsed time `now`.
    explicit KESTPollSchedule(double now);
    KESTPollSchedule(const KESTPollSchedule&) = delete;
    KESTPollSchedule& operator=(const KESTPollSchedule&) = delete;

    // Moves the cadence on to elapsed time `now`: the poll the timer is to make now, if any.
    std::optional<Poll> tick(double now);
    // The elapsed time counted towards the next full and the next delta poll.
    double fullPollTS() const { return m_fullPollTS; }
    double deltaPollTS() const { return m_deltaPollTS; }

    // A poll of that kind has been made and is in flight.
    void pollStarted(Poll poll);
    // True, marking the poll due (with the handler, if any), when one of its kind is in flight;
    // the handler is then kept for the poll made later, and a handler it replaces is answered
    // as failed. False leaves the handler alone.
    bool waitForPollInFlight(Poll poll, Due due, CompletionHandler* handler = nullptr);
    // The poll of that kind has ended, with a merged answer or without. Answers the handler of
    // the poll of that kind to make now (empty for a foreground poll), or nullopt when none is.
    std::optional<CompletionHandler> pollEnded(Poll poll, bool answered);

private:
    struct Slot {
        bool inFlight { false };
        Due due { Due::No };
        // The handler of the background poll that is due: a later background ask replaces it,
        // answering it as failed.
        CompletionHandler dueHandler;
    };
    // Indexed by Poll.
    std::array<Slot, 2> m_slots;
    // Elapsed (media) time of the last tick.
    double m_lastTickTS;
    double m_fullPollTS { 0 };
    double m_deltaPollTS { 0 };
};
