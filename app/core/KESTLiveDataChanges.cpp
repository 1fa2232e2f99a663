// The change sets posted with the live feed's notification, and the room of their `updated` lists.
#include "app/core/KESTLiveDataChanges.h"

#include <mutex>
#include <utility>

VX_REGISTER_CLASS(KESTLiveDataChanges);

namespace {

struct SpareUpdatedList {
    std::mutex lock;
    std::vector<KESTPlane*> list;
};

// Never destroyed, so that a change set let go while the process exits finds it.
SpareUpdatedList& spareUpdatedList()
{
    static auto* spare = new SpareUpdatedList;
    return *spare;
}

} // namespace

KESTLiveDataChanges::~KESTLiveDataChanges()
{
    auto& spare = spareUpdatedList();
    std::lock_guard guard(spare.lock);
    if (updated.capacity() > spare.list.capacity()) {
        updated.clear();
        spare.list = std::move(updated);
    }
}

std::vector<KESTPlane*> KESTLiveDataChanges::takeSpareUpdatedList()
{
    auto& spare = spareUpdatedList();
    std::lock_guard guard(spare.lock);
    return std::exchange(spare.list, {});
}
