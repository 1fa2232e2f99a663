#pragma once

#include "app/core/KESTPlane.h"
#include "foundation/NSObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// What one answer changed in the published set, posted with KESTLiveDataUpdatedNotification
// under "changes": the planes that joined it, the planes that left it (the objects that were
// published) and the planes the answer wrote. Changes are numbered from 1, one number per
// notification, so a reader that finds a number missing knows it has missed some and reads the
// whole set instead. Answers are merged one at a time, so the numbers arrive in order.
class KESTLiveDataChanges : public NSObject {
    VX_OBJECT(KESTLiveDataChanges, NSObject)
public:
    explicit KESTLiveDataChanges(Passkey key)
        : NSObject(key)
    {
    }
    // Hands the room of `updated` to the next change set, on whatever thread lets this one go.
    ~KESTLiveDataChanges() override;
    // An empty list with the room of the roomiest `updated` list let go since the last call, for
    // the next answer's: a full answer writes every plane, and a fresh list of a hundred thousand
    // each poll is heap the allocator gives back and faults in again. Any thread.
    static std::vector<KESTPlane*> takeSpareUpdatedList();
    uint64_t sequence { 0 };
    // The planes the answer brought, and those it wrote that were in the set before it. Both are
    // kept alive by `holder`, the published set as of the change, which holds every one of them:
    // one reference for the lot rather than one taken and dropped on each plane, which for a full
    // answer is every plane in the feed (and for the first, every one made).
    std::vector<KESTPlane*> added;
    std::vector<KESTPlane*> updated;
    std::shared_ptr<const void> holder;
    // The planes that left the set: no longer held by it, so each is held here.
    std::vector<Ref<KESTPlane>> removed;
    // How many planes the published set holds after the change.
    size_t planeCount { 0 };
};
