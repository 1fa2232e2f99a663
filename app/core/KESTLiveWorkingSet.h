#pragma once

#include "app/core/KESTAddressTable.h"
#include "app/core/KESTPlane.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class KESTLiveDataChanges;
class KESTLivePlaneTable;
class KESTPlaneAnswer;

// The live feed's working set: every plane the answers merged so far list, merged one answer at a
// time, with what each answer changed, and published to the plane table whenever a plane joined or
// left it. Answers arrive in any order: each plane carries the number of the poll whose answer last
// wrote it, so an answer to an earlier poll arriving later does not move it back, and an answer to
// a poll made before the last full answer merged changes nothing. A full answer drops the planes it
// no longer lists. One thread at a time (the live feed's serial queue).
class KESTLiveWorkingSet {
public:
    // Polls are numbered in the order they are made; an answer carries its poll's number.
    using PollNumber = uint64_t;

    // Publishes into `published`, which outlives the working set.
    explicit KESTLiveWorkingSet(KESTLivePlaneTable& published);
    KESTLiveWorkingSet(const KESTLiveWorkingSet&) = delete;
    KESTLiveWorkingSet& operator=(const KESTLiveWorkingSet&) = delete;

    // Merges the answer to poll `poll`, drops what a full answer no longer lists and publishes
    // the result; fills `changes` with what it changed. With `faaOff` the records of the data
    // type the user switched off are skipped (a plane already in the set keeps its data).
    void merge(const KESTPlaneAnswer& answer, bool full, PollNumber poll, bool faaOff, KESTLiveDataChanges& changes);

    // Benchmark-only: whether a first answer into an empty set gives the tables it fills their
    // room before it makes its planes (the default) or, the plain way, as each is filled.
    static void setReservesFirstAnswerTablesAhead(bool ahead);

private:
    // Each working plane carries the number of the last full answer that listed it, so a full
    // answer finds the planes it does not list without looking each one up in the answer, and
    // the number of the poll whose answer last wrote it.
    struct WorkingPlane {
        Ref<KESTPlane> plane;
        uint64_t listedBy { 0 };
        PollNumber writtenBy { 0 };
    };
    using WorkingSet = KESTAddressTable<WorkingPlane>;

    // After a full answer (stamped `stamp`, to poll `poll`) has been merged: drops the planes it
    // did not list and keeps its order for the next one.
    void finishFullAnswer(uint64_t stamp, PollNumber poll, KESTLiveDataChanges& changes);
    // Publishes the working set.
    void publish();

    KESTLivePlaneTable& m_published;
    WorkingSet m_planes;
    uint64_t m_fullAnswerCount { 0 };
    // The working entries in the order the last full answer listed them. The service lists
    // its planes in much the same order each time, so the entry at a record's position is
    // tried before the hash lookup. Only full answers remove entries, and only those they do
    // not list, so these stay valid until the next full answer replaces them.
    std::vector<WorkingSet::Position> m_lastFullAnswerOrder;
    // The entries delta answers added since the last full answer. With the list above they are
    // the whole working set: a full answer looks for the planes it does not list there.
    std::vector<WorkingSet::Position> m_addedSinceLastFullAnswer;
    // The lists a full answer builds (the entries in its order, those an answer to a later poll
    // wrote, those it drops), kept from answer to answer with their room: each full answer lists
    // the same hundred thousand planes or so, and takes no new memory for them after the first.
    std::vector<WorkingSet::Position> m_fullAnswerOrder;
    std::vector<WorkingSet::Position> m_keptUnlisted;
    std::vector<WorkingSet::Position> m_unlisted;
    // The number of the poll whose full answer was merged last: answers to polls made before it
    // bring nothing newer.
    PollNumber m_lastFullAnswerPoll { 0 };
    // A plane joined or left the working set since the last publication.
    bool m_changed { false };
    // The number of the last change made.
    uint64_t m_changeSequence { 0 };
    // The keys of malformed records already logged: each bad plane is named once, not in every
    // answer that still carries it.
    std::unordered_set<std::string> m_reportedMalformedRecords;
};
