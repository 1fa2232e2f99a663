// Answers: numbered, admitted, merged into the working set on the serial queue and finished; the plane lists.
#include "app/core/KESTLiveDataManager.h"

#include "app/core/KESTPlaneAnswer.h"
#include "app/core/KESTSettingsManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSTimer.h"

#include <utility>

void KESTLiveDataManager::setReservesFirstAnswerTablesAheadForTesting(bool ahead)
{
    KESTLiveWorkingSet::setReservesFirstAnswerTablesAhead(ahead);
}

void KESTLiveDataManager::parsePlaneDataResponse(const Value& answer, bool performDiff, Block success, Block failure)
{
    parsePlaneAnswer(KESTPlaneAnswer::fromJSONObject(answer), performDiff, std::move(success), std::move(failure));
}

void KESTLiveDataManager::parsePlaneAnswer(std::shared_ptr<const KESTPlaneAnswer> answer, bool performDiff,
    Block success, Block failure, std::optional<PollNumber> poll)
{
    enqueueAnswer([answer = std::move(answer)]() mutable { return std::optional(std::move(answer)); }, performDiff,
        poll, std::move(success), std::move(failure));
}

void KESTLiveDataManager::enqueueAnswer(
    AnswerReader read, bool full, std::optional<PollNumber> poll, Block success, Block failure)
{
    // Numbered as it arrives, so that answers keep the order of their polls whatever the order in
    // which the queue reaches them.
    PollNumber number = poll ? *poll : ++m_pollsMade;
    auto self = this->self<KESTLiveDataManager>();
    dispatch_async(mergeQueue(),
        [self, read = std::move(read), full, number, success = std::move(success),
            failure = std::move(failure)]() mutable {
            auto answer = read();
            // An answer refused while it was read has been reported there.
            if (!answer)
                return;
            // JSON without a plane table is reported and reaches `failure`.
            if (self->admitAnswer(answer->get(), number, failure))
                self->mergeAndFinish(std::move(*answer), full, number, success);
        });
}

bool KESTLiveDataManager::admitAnswer(const KESTPlaneAnswer* answer, PollNumber poll, const Block& failure)
{
    cacheDeviceUTCTimestamp();
    {
        // `ts` asks the service for what changed since the answer it stamps, so it keeps the
        // time of the answer to the latest poll: an answer to an earlier poll that arrives late
        // brings nothing newer (and is not merged when a later full answer has been).
        std::lock_guard guard(m_lastFetchLock);
        if (!m_hasFetched || poll >= m_lastFetchPoll) {
            m_lastFetchPoll = poll;
            m_lastFetchTS = m_clock.deviceUTCTime();
            m_hasFetched = true;
        }
    }
    if (!answer) {
        pollFailed("the answer holds no plane table");
        if (failure)
            failure();
        return false;
    }
    m_outage.reportSuccess();
    return true;
}

// The merge and the finish run one after the other in a single block on the merge queue: the
// finish only ever waited for the merge, and each extra hop between threads costs more than the
// work of a small answer.
void KESTLiveDataManager::mergeAndFinish(
    std::shared_ptr<const KESTPlaneAnswer> answer, bool full, PollNumber poll, const Block& success)
{
    auto changes = mergeAnswer(*answer, full, poll);
    // The answer is no longer needed: free it before the finish rather than after.
    answer.reset();
    finishAnswer(full, changes, success);
}

Ref<KESTLiveDataChanges> KESTLiveDataManager::mergeAnswer(const KESTPlaneAnswer& answer, bool full, PollNumber poll)
{
    bool faaOff = KESTSettingsManager::sharedInstance()->faaData() == 0;
    auto changes = make<KESTLiveDataChanges>();
    // The serial queue is taken once per answer rather than once per plane.
    dispatch_sync(serialQueue(), [&] { m_workingSet.merge(answer, full, poll, faaOff, *changes); });
    return changes;
}

void KESTLiveDataManager::finishAnswer(bool full, const Ref<KESTLiveDataChanges>& changes, const Block& success)
{
    if (full && !searchDictionary().isNil())
        serveSearch();

    auto self = this->self<KESTLiveDataManager>();
    if (full) {
        m_hasPerformedFullPoll = true;
        dispatch_async(dispatch_get_main_queue(), [self] {
            if (self->m_fastStartTimer) {
                self->m_fastStartTimer->invalidate();
                self->m_fastStartTimer = nullptr;
            }
        });
    } else if (!m_hasPerformedFullPoll && !m_hasRequestedFullPollAfterFastStart.exchange(true)) {
        dispatch_async(dispatch_get_main_queue(), [self] { self->performFullPollAfterEarlyDeltaAnswer(); });
    }
    dispatch_async(dispatch_get_main_queue(), [self, full, changes] {
        NSNotificationCenter::defaultCenter()->postNotificationName(KESTLiveDataUpdatedNotification, self,
            Value::dictionary({ { Value("delta"), Value(!full) }, { Value("changes"), Value(changes) } }));
    });
    if (success)
        success();
}

std::shared_ptr<const KESTLiveDataManager::PlaneMap> KESTLiveDataManager::liveData() const
{
    return m_planeTable.planes();
}

std::vector<Ref<KESTPlane>> KESTLiveDataManager::unfilteredPlaneArray()
{
    return m_planeTable.planeArray();
}

std::vector<Ref<KESTPlane>> KESTLiveDataManager::planeArray()
{
    return m_filter.filteredPlanes(m_planeTable);
}

Ref<KESTPlane> KESTLiveDataManager::planeWithADSHEX(const std::string& adshex)
{
    return m_planeTable.planeWithADSHEX(adshex);
}
