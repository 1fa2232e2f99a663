// The working set: answers merged one at a time, the planes a full answer no longer lists dropped.
#include "app/core/KESTLiveWorkingSet.h"

#include "app/core/KESTLiveDataChanges.h"
#include "app/core/KESTLivePlaneTable.h"
#include "app/core/KESTPlaneAnswer.h"
#include "foundation/NSLog.h"

#include <atomic>
#include <utility>

namespace {

// How many malformed records one answer names in the log, and how many named keys are kept.
constexpr size_t kMalformedRecordLinesPerAnswer = 10;
constexpr size_t kRememberedMalformedRecords = 100000;

// Cleared only by a benchmark that measures the plain way beside the default.
std::atomic<bool> s_reservesTablesAhead { true };

} // namespace

KESTLiveWorkingSet::KESTLiveWorkingSet(KESTLivePlaneTable& published)
    : m_published(published)
{
}

void KESTLiveWorkingSet::setReservesFirstAnswerTablesAhead(bool ahead)
{
    s_reservesTablesAhead = ahead;
}

void KESTLiveWorkingSet::merge(
    const KESTPlaneAnswer& answer, bool full, PollNumber poll, bool faaOff, KESTLiveDataChanges& changes)
{
    changes.sequence = ++m_changeSequence;
    // Answers arrive in any order. A full answer to a later poll has been merged: it listed
    // every plane as it was then, so this one brings nothing newer.
    if (poll < m_lastFullAnswerPoll) {
        changes.planeCount = m_planes.size();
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
    const bool filling = m_planes.empty();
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
        m_planes.reserveEntries(answer.size() + answer.size() / 16);
        changes.added.reserve(answer.size());
        if (s_reservesTablesAhead.load(std::memory_order_relaxed)) {
            m_planes.reserve(answer.size());
            m_published.reserve(answer.size());
        }
    }
    // Most planes an answer lists are known ones it writes: room for all of them at once.
    changes.updated = KESTLiveDataChanges::takeSpareUpdatedList();
    changes.updated.reserve(answer.size());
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
            if (const auto& ahead = m_planes.at(hints[position + kPlaneLookAhead]).second.plane)
                ahead->prefetchForUpdate();
        }
        std::string_view key = answer.key(position);
        bool valid = answer.readFields(position, fields);
        bool skipped = !valid || (faaOff && fields.dataType == 1);
        if (!valid)
            reportMalformed(std::string(key));
        WorkingSet::Position entry = npos;
        bool made = false;
        if (position < hints.size() && m_planes.holds(hints[position], key)) {
            entry = hints[position];
        } else if (skipped) {
            entry = filling ? npos : m_planes.positionOf(key);
        } else {
            // One lookup finds the plane or makes its place.
            auto [place, inserted]
                = filling ? std::pair { m_planes.appendUnfiled(key), true } : m_planes.tryEmplace(key);
            entry = place;
            if (inserted) {
                auto& fresh = m_planes.at(place);
                fresh.second = WorkingPlane { newPlanes.make(fresh.first.string(), fields), 0, poll };
                changes.added.push_back(fresh.second.plane.get());
                made = true;
                m_changed = true;
                if (!full)
                    m_addedSinceLastFullAnswer.push_back(entry);
            }
        }
        if (entry == npos)
            continue;
        WorkingPlane& working = m_planes.at(entry).second;
        // A skipped plane that the answer still lists stays, with its earlier data, and so does
        // one that an answer to a later poll has written.
        if (!made && !skipped && working.writtenBy <= poll) {
            working.plane->updateFields(fields);
            working.writtenBy = poll;
            changes.updated.push_back(working.plane.get());
        }
        if (full && working.listedBy != stamp) {
            working.listedBy = stamp;
            order.push_back(entry);
        }
    }
    newPlanes.place();
    if (filling)
        m_planes.fileAppended();
    if (malformedUnnamed > 0)
        NSLog("Skipping %@ more malformed plane records", std::to_string(malformedUnnamed));
    if (full)
        finishFullAnswer(stamp, poll, changes);
    changes.planeCount = m_planes.size();
    // Planes are shared and updated in place, so while no plane has joined or left the
    // working set since the last publication the published set already holds it.
    if (m_changed) {
        m_changed = false;
        publish();
    }
    // Every plane added or written is in the working set, and so in the set now published.
    changes.holder = m_published.planes();
}

void KESTLiveWorkingSet::finishFullAnswer(uint64_t stamp, PollNumber poll, KESTLiveDataChanges& changes)
{
    std::vector<WorkingSet::Position>& order = m_fullAnswerOrder;
    // The answer listed every working plane when it stamped as many as the set holds.
    // Otherwise the unlisted ones are among the entries the last full answer listed
    // and those delta answers added since. An unlisted plane that an answer to a later
    // poll has written stays: it is counted among those added since this answer.
    std::vector<WorkingSet::Position>& kept = m_keptUnlisted;
    kept.clear();
    if (order.size() != m_planes.size()) {
        std::vector<WorkingSet::Position>& unlisted = m_unlisted;
        unlisted.clear();
        for (const auto* entries : { &m_lastFullAnswerOrder, &m_addedSinceLastFullAnswer }) {
            for (auto entry : *entries) {
                const WorkingPlane& working = m_planes.at(entry).second;
                if (working.listedBy == stamp)
                    continue;
                if (working.writtenBy > poll)
                    kept.push_back(entry);
                else
                    unlisted.push_back(entry);
            }
        }
        changes.removed.reserve(unlisted.size());
        for (auto entry : unlisted) {
            changes.removed.push_back(std::move(m_planes.at(entry).second.plane));
            m_planes.erase(entry);
        }
        m_changed = true;
    }
    // The lists swap places: the ones they replace keep their room for the next answer.
    std::swap(m_lastFullAnswerOrder, order);
    std::swap(m_addedSinceLastFullAnswer, kept);
    m_lastFullAnswerPoll = poll;
}

void KESTLiveWorkingSet::publish()
{
    m_published.publish(m_planes, [](const WorkingPlane& working) { return working.plane; });
}
