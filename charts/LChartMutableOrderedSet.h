#pragma once

#include "foundation/NSObject.h"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

// Members in insertion order, each listed once (by isEqual); adding an equal member replaces
// it in place. Members are found through their hashes, so adding one costs the same however
// many there are (a load invalidates a bin per point). Main thread.
class LChartMutableOrderedSet final : public NSObject {
    VX_OBJECT(LChartMutableOrderedSet, NSObject)
public:
    explicit LChartMutableOrderedSet(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<LChartMutableOrderedSet> orderedSet() { return make<LChartMutableOrderedSet>(); }

    void addObject(const Ref<NSObject>& object);
    size_t count() const { return m_array.size(); }
    void removeObjectsInArray(const std::vector<Ref<NSObject>>& objects);
    void removeAllObjects()
    {
        m_array.clear();
        m_positions.clear();
    }
    // A copy of the members, in order.
    std::vector<Ref<NSObject>> array() const { return m_array; }
    auto begin() const { return m_array.begin(); }
    auto end() const { return m_array.end(); }

private:
    // The position in m_array of a member equal to the object, if any.
    std::optional<size_t> positionOf(const Ref<NSObject>& object) const;

    std::vector<Ref<NSObject>> m_array;
    // Positions of the members by hash (0 for null).
    std::unordered_multimap<size_t, size_t> m_positions;
};
