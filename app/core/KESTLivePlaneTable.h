#pragma once

#include "app/core/KESTAddressTable.h"
#include "app/core/KESTPlane.h"
#include "foundation/Locked.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The live feed's published planes by address: an immutable set, swapped whole under a lock
// each time the working set is published, and read by any thread without waiting for a merge.
// A published set that no reader holds any longer comes back emptied (its planes let go) but
// with its room, and the next publication fills it rather than a new set: a set of a hundred
// thousand planes is several megabytes, taken and freed on every answer that adds or drops a
// plane otherwise. Any thread; publications come from one thread at a time.
class KESTLivePlaneTable {
public:
    using PlaneMap = KESTAddressTable<Ref<KESTPlane>>;

    KESTLivePlaneTable();
    KESTLivePlaneTable(const KESTLivePlaneTable&) = delete;
    KESTLivePlaneTable& operator=(const KESTLivePlaneTable&) = delete;

    // The published set.
    std::shared_ptr<const PlaneMap> planes() const { return m_published.get(); }
    // The published planes, in the set's order.
    std::vector<Ref<KESTPlane>> planeArray() const;
    // The published plane with that address, or nullptr.
    Ref<KESTPlane> planeWithADSHEX(const std::string& adshex) const;

    // Publishes `source` with each entry turned into its plane by `transform`.
    template <typename Source, typename Transform>
    void publish(const KESTAddressTable<Source>& source, Transform transform)
    {
        auto set = m_spare->take();
        set->assignMapped(source, std::move(transform));
        install(std::move(set));
    }
    // Gives the set the next publication fills room for `count` planes.
    void reserve(size_t count);

private:
    // One set is kept; a set that comes back while one is kept is freed.
    struct Spare {
        std::mutex lock;
        std::unique_ptr<PlaneMap> set;
        // The set kept, or a new empty one when none is kept. Any thread.
        std::unique_ptr<PlaneMap> take();
        // Keeps `returned` unless a set is kept already, in which case it is freed. Any thread.
        void giveBack(std::unique_ptr<PlaneMap> returned);
    };
    // Publishes the filled set; the last reader to let it go hands it back to the spare.
    void install(std::unique_ptr<PlaneMap> set);

    Locked<std::shared_ptr<const PlaneMap>> m_published;
    std::shared_ptr<Spare> m_spare { std::make_shared<Spare>() };
};
