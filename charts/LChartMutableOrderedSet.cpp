/*
 * Keeps distinct objects in an insertion-ordered list beside a multimap from hash to list
 * position. A lookup compares only the members sharing the object's hash. Both containers must
 * change together: adding extends each, and bulk removal compacts the list and rebuilds the map.
 */
#include "charts/LChartMutableOrderedSet.h"

namespace {

bool sameMember(const Ref<NSObject>& a, const Ref<NSObject>& b)
{
    // Two nulls match by identity; a null never matches an object.
    return a == b || (a && b && a->isEqual(b.get()));
}

size_t hashOf(const Ref<NSObject>& object)
{
    return object ? object->hash() : 0;
}

} // namespace

std::optional<size_t> LChartMutableOrderedSet::positionOf(const Ref<NSObject>& object) const
{
    auto [first, last] = m_positions.equal_range(hashOf(object));
    for (auto it = first; it != last; ++it) {
        if (sameMember(m_array[it->second], object))
            return it->second;
    }
    return std::nullopt;
}

void LChartMutableOrderedSet::addObject(const Ref<NSObject>& object)
{
    if (auto position = positionOf(object)) {
        // Equal objects must hash alike, so the map entry stays valid.
        m_array[*position] = object;
        return;
    }
    m_positions.emplace(hashOf(object), m_array.size());
    m_array.push_back(object);
}

void LChartMutableOrderedSet::removeObjectsInArray(const std::vector<Ref<NSObject>>& objects)
{
    std::vector<bool> removed(m_array.size(), false);
    for (const auto& object : objects) {
        // Members are distinct, so at most one is equal to each object.
        if (auto position = positionOf(object))
            removed[*position] = true;
    }
    // Removing B from A, B, C moves C from position 2 to 1, so old positions cannot be kept.
    std::vector<Ref<NSObject>> kept;
    kept.reserve(m_array.size());
    for (size_t i = 0; i < m_array.size(); ++i) {
        if (!removed[i])
            kept.push_back(std::move(m_array[i]));
    }
    m_array = std::move(kept);
    m_positions.clear();
    for (size_t i = 0; i < m_array.size(); ++i)
        m_positions.emplace(hashOf(m_array[i]), i);
}
