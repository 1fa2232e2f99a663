/*
 * Sorts annotations into a 512 by 512 grid over the world map. An add links the annotation into
 * the cell of its coordinate and then follows it; a reported move unlinks the entry and links it
 * where the annotation now is; a removal undoes both. The follower has to be set before the first
 * add, which hands it to each annotation.
 */
#pragma once

#include "mapkit/MKAnnotation.h"
#include "mapkit/MKGeometry.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

// The plain way to index annotations by map point, for comparison with MKAnnotationIndex: each
// annotation's entry a node of a standard hash map keyed by its address, each cell a list through
// the entries, every annotation followed for its moves. Only what an update does: add, take off.
class PlainAnnotationIndex final : public MKAnnotationFollower {
public:
    static constexpr uint32_t kSide = 512;

    void setFollower(Weak<MKAnnotationFollower> follower) { m_follower = std::move(follower); }
    void add(const std::vector<Ref<MKAnnotation>>& annotations)
    {
        for (const auto& annotation : annotations) {
            auto [found, made] = m_entries.try_emplace(annotation.get());
            // An annotation already indexed is neither linked nor followed twice.
            if (!made)
                continue;
            Entry& entry = found->second;
            entry.annotation = annotation;
            place(entry);
            annotation->addCoordinateFollower(m_follower);
        }
    }
    void remove(const std::vector<Ref<MKAnnotation>>& annotations)
    {
        for (const auto& annotation : annotations) {
            auto found = m_entries.find(annotation.get());
            if (found == m_entries.end())
                continue;
            // Unlinked before the erase, since its neighbours or the cell's head point into the
            // node being freed.
            takeOut(found->second);
            annotation->removeCoordinateFollower(this);
            m_entries.erase(found);
        }
    }
    size_t count() const { return m_entries.size(); }
    void annotationCoordinateChanged(const MKAnnotation* annotation) override
    {
        auto found = m_entries.find(annotation);
        if (found == m_entries.end())
            return;
        takeOut(found->second);
        place(found->second);
    }

private:
    struct Entry {
        Ref<MKAnnotation> annotation;
        uint32_t cell { 0 };
        Entry* previous { nullptr };
        Entry* next { nullptr };
    };
    void place(Entry& entry)
    {
        MKMapPoint point = MKMapPointForCoordinate(entry.annotation->coordinate());
        const double side = kMKMapWorldSide / kSide;
        auto column = static_cast<uint32_t>(std::clamp(std::floor(point.x / side), 0.0, double(kSide - 1)));
        auto row = static_cast<uint32_t>(std::clamp(std::floor(point.y / side), 0.0, double(kSide - 1)));
        // The clamps keep this within m_cells: row 2, column 3 gives 2 * 512 + 3 = 1027, and the
        // last cell is 511 * 512 + 511 = 262143.
        entry.cell = row * kSide + column;
        Entry*& first = m_cells[entry.cell];
        entry.previous = nullptr;
        entry.next = first;
        if (first)
            first->previous = &entry;
        first = &entry;
    }
    // Relies on the cell number place stored, as after a move the coordinate may lead to another
    // cell.
    void takeOut(Entry& entry)
    {
        (entry.previous ? entry.previous->next : m_cells[entry.cell]) = entry.next;
        if (entry.next)
            entry.next->previous = entry.previous;
    }
    // Rehashing does not move the nodes, so the raw Entry pointers in the lists hold until an
    // entry is erased.
    std::unordered_map<const MKAnnotation*, Entry> m_entries;
    std::vector<Entry*> m_cells = std::vector<Entry*>(size_t(kSide) * kSide);
    Weak<MKAnnotationFollower> m_follower;
};
