/*
 * Keeps idle cells for reuse in one pool per identifier, all found through a registry that lives
 * as long as the process. The static functions pick the pool, from the identifier or from the
 * cell's own reuseIdentifier, and pass the work to it. A cell is in its pool only while idle:
 * getCell takes it out and shows it, returnCellToPool puts it back and hides it.
 */
#include "grid/LGridCellPool.h"

#include "foundation/ThreadChecks.h"
#include "grid/LGridCell.h"
#include "grid/LGridCoord.h"

#include <algorithm>
#include <map>

namespace {

// The registry of pools, shared by every grid in the process (main thread only).
std::map<std::string, Ref<LGridCellPool>>& registry()
{
    static std::map<std::string, Ref<LGridCellPool>> s_pools;
    return s_pools;
}

} // namespace

Ref<LGridCellPool> LGridCellPool::initWithIdentifier(const std::string& identifier)
{
    auto pool = make<LGridCellPool>();
    pool->m_identifier = identifier;
    return pool;
}

Ref<LGridCellPool> LGridCellPool::getSharedPoolForIdentifier(const std::string& identifier)
{
    assertIsMainThread();
    auto& pools = registry();
    auto found = pools.find(identifier);
    if (found != pools.end())
        return found->second;
    auto pool = initWithIdentifier(identifier);
    pools.emplace(identifier, pool);
    return pool;
}

Ref<LGridCell> LGridCellPool::getCellWithIdentifier(const std::string& identifier, const LGridCoord* place)
{
    return getSharedPoolForIdentifier(identifier)->getCell(place);
}

void LGridCellPool::returnCell(const Ref<LGridCell>& cell)
{
    if (cell)
        getSharedPoolForIdentifier(cell->reuseIdentifier())->returnCellToPool(cell);
}

// Asking has a side effect: the lookup makes an empty pool when the identifier has none yet.
bool LGridCellPool::containsObjectInSharedPool(const Ref<LGridCell>& cell)
{
    return cell && getSharedPoolForIdentifier(cell->reuseIdentifier())->containsObject(cell);
}

void LGridCellPool::reset()
{
    assertIsMainThread();
    // Moved out first: releasing cells may run code that asks for a pool again.
    auto pools = std::move(registry());
    // A moved-from map is valid but its contents are unspecified, so it is cleared explicitly. The
    // old pools are released when the local goes out of scope, by which time the registry is ready
    // for new entries.
    registry().clear();
}

Ref<LGridCell> LGridCellPool::getCell(const LGridCoord* place)
{
    if (m_sharedCells.empty())
        return nullptr;
    auto at = std::prev(m_sharedCells.end());
    // The search runs from the back, so of several cells that stood at the place the one returned
    // last wins.
    if (place) {
        // An idle cell keeps the place it last stood at until it is handed out.
        auto stood = std::find_if(m_sharedCells.rbegin(), m_sharedCells.rend(), [place](const Ref<LGridCell>& idle) {
            const auto& coord = idle->gridCoord();
            return coord && coord->column() == place->column() && coord->row() == place->row();
        });
        // The base of a reverse iterator lies one past its element: for a match at index 1 it
        // points at index 2, and one step back gives the position to erase.
        if (stood != m_sharedCells.rend())
            at = std::prev(stood.base());
    }
    auto cell = *at;
    cell->setGridCoord(nullptr);
    m_sharedCells.erase(at);
    cell->setHidden(false);
    return cell;
}

void LGridCellPool::returnCellToPool(const Ref<LGridCell>& cell)
{
    if (!cell || containsObject(cell))
        return;
    m_sharedCells.push_back(cell);
    cell->setHidden(true);
    cell->resetForReuse();
}

bool LGridCellPool::containsObject(const Ref<LGridCell>& cell) const
{
    return std::find(m_sharedCells.begin(), m_sharedCells.end(), cell) != m_sharedCells.end();
}
