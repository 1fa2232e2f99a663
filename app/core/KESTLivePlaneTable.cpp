// The live feed's published planes, and the spare set each publication fills.
#include "app/core/KESTLivePlaneTable.h"

KESTLivePlaneTable::KESTLivePlaneTable()
    : m_published(std::make_shared<const PlaneMap>())
{
}

std::vector<Ref<KESTPlane>> KESTLivePlaneTable::planeArray() const
{
    auto published = planes();
    std::vector<Ref<KESTPlane>> result;
    result.reserve(published->size());
    for (const auto& [key, plane] : *published)
        result.push_back(plane);
    return result;
}

Ref<KESTPlane> KESTLivePlaneTable::planeWithADSHEX(const std::string& adshex) const
{
    auto published = planes();
    auto found = published->find(adshex);
    return found == published->end() ? nullptr : found->second;
}

std::unique_ptr<KESTLivePlaneTable::PlaneMap> KESTLivePlaneTable::Spare::take()
{
    std::unique_ptr<PlaneMap> taken;
    {
        std::lock_guard guard(lock);
        taken = std::move(set);
    }
    return taken ? std::move(taken) : std::make_unique<PlaneMap>();
}

void KESTLivePlaneTable::Spare::giveBack(std::unique_ptr<PlaneMap> returned)
{
    std::lock_guard guard(lock);
    if (!set)
        set = std::move(returned);
}

void KESTLivePlaneTable::reserve(size_t count)
{
    auto set = m_spare->take();
    // As much room as the publication asks for a working set of `count` entries.
    set->reserveEntries(count + count / 16);
    set->reserve(count);
    m_spare->giveBack(std::move(set));
}

void KESTLivePlaneTable::install(std::unique_ptr<PlaneMap> set)
{
    // The last reader to let go of the set, on whatever thread, hands it back emptied.
    auto spare = m_spare;
    std::shared_ptr<const PlaneMap> published(set.release(), [spare](PlaneMap* done) {
        std::unique_ptr<PlaneMap> owned(done);
        owned->clear();
        spare->giveBack(std::move(owned));
    });
    // The set it replaces is let go outside the lock, so readers do not wait while it empties.
    auto replaced = m_published.exchange(std::move(published));
    replaced.reset();
}
