// Merge and publication: answers merged into the working set, the published set and its plane lists.
#include "app/core/KESTLiveDataManager.h"

#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTPlaneAnswer.h"
#include "app/core/KESTSettingsManager.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "foundation/NSError.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSPredicate.h"
#include "foundation/NSTimer.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// How many malformed records one answer names in the log, and how many named keys are kept.
constexpr size_t kMalformedRecordLinesPerAnswer = 10;
constexpr size_t kRememberedMalformedRecords = 100000;

// Cleared only by a benchmark that measures the plain way beside the default.
std::atomic<bool> s_reservesFirstAnswerTablesAhead { true };

} // namespace

void KESTLiveDataManager::setReservesFirstAnswerTablesAheadForTesting(bool ahead)
{
    s_reservesFirstAnswerTablesAhead = ahead;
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
        m_outage.reportFailure("the answer holds no plane table");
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
    // The serial queue is taken once per answer rather than once per plane: the records are
    // applied in the answer's order, then a full answer drops what it does not list and the
    // working set is published.
    dispatch_sync(serialQueue(), [this, &answer, &changes, faaOff, full, poll] {
        changes->sequence = ++m_changeSequence;
        // Answers arrive in any order. A full answer to a later poll has been merged: it listed
        // every plane as it was then, so this one brings nothing newer.
        if (poll < m_lastFullAnswerPoll) {
            changes->planeCount = m_liveDataDirty.size();
            return;
        }
        uint64_t stamp = full ? ++m_fullAnswerCount : 0;
        std::vector<WorkingSet::Position>& order = m_fullAnswerOrder;
        order.clear();
        if (full)
            order.reserve(answer.size());
        // The first answer fills an empty set: room for all of it at once. Its keys differ (an
        // answer lists each once) and none is in the set, so each record's entry is appended and
        // the index is filed once at the end.
        const bool filling = m_liveDataDirty.empty();
        // With a sixteenth more for the planes that join in the answers after it, so that the
        // first few joins do not move the whole array into one twice its size; every record is
        // an added plane, listed once rather than moved from list to list as it grows.
        //
        // Every table the answer fills is given its room here, before its planes are made: the
        // working set's index, which is filed after them, and the set first published, which is
        // filled last. Made after the planes, they would lie above them, at the top of the heap,
        // which the heap gives back to the system when they are freed, so that the next set
        // filled there touches fresh pages (on this kind of machine a fresh page costs more than
        // making a plane).
        if (filling) {
            m_liveDataDirty.reserveEntries(answer.size() + answer.size() / 16);
            changes->added.reserve(answer.size());
            if (s_reservesFirstAnswerTablesAhead.load(std::memory_order_relaxed)) {
                m_liveDataDirty.reserve(answer.size());
                reserveSpareLiveData(answer.size());
            }
        }
        // Most planes an answer lists are known ones it writes: room for all of them at once.
        changes->updated = KESTLiveDataChanges::takeSpareUpdatedList();
        changes->updated.reserve(answer.size());
        const auto& hints = m_lastFullAnswerOrder;
        // The hinted planes lie all over the heap: each is asked for a few records ahead so that
        // their loads overlap.
        constexpr size_t kPlaneLookAhead = 4;
        // Each record's fields, as they lie in the answer: a plane copies only the texts that changed.
        KESTPlane::FieldsView fields;
        // Each malformed record is named once; a flood of them (every record of an answer)
        // names a few per answer and counts the rest, which later answers name.
        size_t malformedLines = 0;
        size_t malformedUnnamed = 0;
        auto reportMalformed = [&](const std::string& key) {
            if (m_reportedMalformedRecords.size() >= kRememberedMalformedRecords)
                m_reportedMalformedRecords.clear();
            if (m_reportedMalformedRecords.count(key))
                return;
            if (malformedLines == kMalformedRecordLinesPerAnswer) {
                ++malformedUnnamed;
                return;
            }
            m_reportedMalformedRecords.insert(key);
            ++malformedLines;
            NSLog("Skipping malformed plane record %@", key);
        };
        for (const auto& key : answer.unreadableKeys())
            reportMalformed(key);
        constexpr auto npos = WorkingSet::npos;
        // The new planes' estimates are worked out a group at a time.
        KESTPlane::NewPlanes newPlanes(KESTPlane::Reckoning::now());
        for (size_t position = 0; position < answer.size(); ++position) {
            if (position + kPlaneLookAhead < hints.size()) {
                if (const auto& ahead = m_liveDataDirty.at(hints[position + kPlaneLookAhead]).second.plane)
                    ahead->prefetchForUpdate();
            }
            std::string_view key = answer.key(position);
            bool valid = answer.readFields(position, fields);
            bool skipped = !valid || (faaOff && fields.dataType == 1);
            if (!valid)
                reportMalformed(std::string(key));
            WorkingSet::Position entry = npos;
            bool made = false;
            if (position < hints.size() && m_liveDataDirty.holds(hints[position], key)) {
                entry = hints[position];
            } else if (skipped) {
                entry = filling ? npos : m_liveDataDirty.positionOf(key);
            } else {
                // One lookup finds the plane or makes its place.
                auto [place, inserted] = filling ? std::pair { m_liveDataDirty.appendUnfiled(key), true }
                                                 : m_liveDataDirty.tryEmplace(key);
                entry = place;
                if (inserted) {
                    auto& fresh = m_liveDataDirty.at(place);
                    fresh.second = WorkingPlane { newPlanes.make(fresh.first, fields), 0, poll };
                    changes->added.push_back(fresh.second.plane.get());
                    made = true;
                    m_workingSetChanged = true;
                    if (!full)
                        m_addedSinceLastFullAnswer.push_back(entry);
                }
            }
            if (entry == npos)
                continue;
            WorkingPlane& working = m_liveDataDirty.at(entry).second;
            // A skipped plane that the answer still lists stays, with its earlier data, and so does
            // one that an answer to a later poll has written.
            if (!made && !skipped && working.writtenBy <= poll) {
                working.plane->updateFields(fields);
                working.writtenBy = poll;
                changes->updated.push_back(working.plane.get());
            }
            if (full && working.listedBy != stamp) {
                working.listedBy = stamp;
                order.push_back(entry);
            }
        }
        newPlanes.place();
        if (filling)
            m_liveDataDirty.fileAppended();
        if (malformedUnnamed > 0)
            NSLog("Skipping %@ more malformed plane records", std::to_string(malformedUnnamed));
        if (full) {
            // The answer listed every working plane when it stamped as many as the set holds.
            // Otherwise the unlisted ones are among the entries the last full answer listed
            // and those delta answers added since. An unlisted plane that an answer to a later
            // poll has written stays: it is counted among those added since this answer.
            std::vector<WorkingSet::Position>& kept = m_keptUnlisted;
            kept.clear();
            if (order.size() != m_liveDataDirty.size()) {
                std::vector<WorkingSet::Position>& unlisted = m_unlisted;
                unlisted.clear();
                for (const auto* entries : { &m_lastFullAnswerOrder, &m_addedSinceLastFullAnswer }) {
                    for (auto entry : *entries) {
                        const WorkingPlane& working = m_liveDataDirty.at(entry).second;
                        if (working.listedBy == stamp)
                            continue;
                        if (working.writtenBy > poll)
                            kept.push_back(entry);
                        else
                            unlisted.push_back(entry);
                    }
                }
                changes->removed.reserve(unlisted.size());
                for (auto entry : unlisted) {
                    changes->removed.push_back(std::move(m_liveDataDirty.at(entry).second.plane));
                    m_liveDataDirty.erase(entry);
                }
                m_workingSetChanged = true;
            }
            // The lists swap places: the ones they replace keep their room for the next answer.
            std::swap(m_lastFullAnswerOrder, order);
            std::swap(m_addedSinceLastFullAnswer, kept);
            m_lastFullAnswerPoll = poll;
        }
        changes->planeCount = m_liveDataDirty.size();
        // Planes are shared and updated in place, so while no plane has joined or left the
        // working set since the last publication the published set already holds it.
        if (m_workingSetChanged) {
            m_workingSetChanged = false;
            publishWorkingSet();
        }
        // Every plane added or written is in the working set, and so in the set now published.
        changes->holder = m_liveData.get();
    });
    return changes;
}

std::unique_ptr<KESTLiveDataManager::PlaneMap> KESTLiveDataManager::SpareLiveData::take()
{
    std::unique_ptr<PlaneMap> taken;
    {
        std::lock_guard guard(lock);
        taken = std::move(set);
    }
    return taken ? std::move(taken) : std::make_unique<PlaneMap>();
}

void KESTLiveDataManager::SpareLiveData::giveBack(std::unique_ptr<PlaneMap> returned)
{
    std::lock_guard guard(lock);
    if (!set)
        set = std::move(returned);
}

void KESTLiveDataManager::reserveSpareLiveData(size_t count)
{
    auto set = m_spareLiveData->take();
    // As much room as the publication asks for a working set of `count` entries.
    set->reserveEntries(count + count / 16);
    set->reserve(count);
    m_spareLiveData->giveBack(std::move(set));
}

void KESTLiveDataManager::publishWorkingSet()
{
    auto set = m_spareLiveData->take();
    set->assignMapped(m_liveDataDirty, [](const WorkingPlane& working) { return working.plane; });
    // The last reader to let go of the set, on whatever thread, hands it back emptied.
    auto spare = m_spareLiveData;
    std::shared_ptr<const PlaneMap> published(set.release(), [spare](PlaneMap* done) {
        std::unique_ptr<PlaneMap> owned(done);
        owned->clear();
        spare->giveBack(std::move(owned));
    });
    // The set it replaces is let go outside the lock, so readers do not wait while it empties.
    auto replaced = m_liveData.exchange(std::move(published));
    replaced.reset();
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
    return m_liveData.get();
}

std::vector<Ref<KESTPlane>> KESTLiveDataManager::unfilteredPlaneArray()
{
    auto published = liveData();
    std::vector<Ref<KESTPlane>> planes;
    planes.reserve(published->size());
    for (const auto& [key, plane] : *published)
        planes.push_back(plane);
    return planes;
}

std::vector<Ref<KESTPlane>> KESTLiveDataManager::planeArray()
{
    auto predicate = KESTFilterDataManager::sharedInstance()->predicate();
    if (!predicate)
        return unfilteredPlaneArray();
    std::vector<Ref<KESTPlane>> planes;
    {
        // The published set is read where it lies: only the planes that pass are copied out.
        auto published = liveData();
        try {
            // The planes lie all over the heap and waiting for each one's first load dominated:
            // the plane a few entries ahead is asked for while this one is tested.
            constexpr int kLookAhead = 4;
            auto ahead = published->begin();
            for (int step = 0; step < kLookAhead && ahead != published->end(); ++step)
                ++ahead;
            for (const auto& [key, plane] : *published) {
                if (ahead != published->end()) {
                    ahead->second->prefetchForUpdate();
                    ++ahead;
                }
                if (predicate->evaluateWithObject(Value(plane)))
                    planes.push_back(plane);
            }
        } catch (const NSException& exception) {
            planes = unfilteredPlaneArray();
            // A filter that cannot be evaluated switches every filter off, so the user sees
            // planes again, and the unfiltered list is served.
            if (auto context = filterMOC()) {
                bool ok = true;
                context->performBlockAndWait([&] {
                    Ref<NSError> error;
                    Value filters = context->executeFetchRequest(
                        NSFetchRequest::fetchRequestWithEntityName("KESTFilter"), &error);
                    if (error) {
                        ok = false;
                        return;
                    }
                    for (const auto& filter : filters.elements()) {
                        if (auto object = filter.objectAs<NSManagedObject>())
                            object->setValueForKey(Value(), "filterActive");
                    }
                    if (!context->save(&error))
                        ok = false;
                });
                if (ok) {
                    if (auto parent = context->parentContext()) {
                        parent->performBlock([parent] {
                            Ref<NSError> error;
                            parent->save(&error);
                        });
                    }
                }
            }
            NSLog("Exception: %@", std::string(exception.what()));
        }
    }
    return planes;
}

Ref<KESTPlane> KESTLiveDataManager::planeWithADSHEX(const std::string& adshex)
{
    auto published = liveData();
    auto found = published->find(adshex);
    return found == published->end() ? nullptr : found->second;
}

Ref<NSManagedObjectContext> KESTLiveDataManager::filterMOC()
{
    std::lock_guard guard(m_stateLock);
    if (!m_filterMOC && m_managedObjectContext) {
        m_filterMOC
            = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSPrivateQueueConcurrencyType);
        m_filterMOC->setParentContext(m_managedObjectContext);
    }
    return m_filterMOC;
}
