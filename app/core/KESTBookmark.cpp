/*
 * Ties the bookmark entity to its class and gives each inserted bookmark its own identifier.
 */
#include "app/core/KESTBookmark.h"

#include "coredata/NSEntityDescription.h"
#include "foundation/NSUUID.h"

VX_REGISTER_CLASS(KESTBookmark);

namespace {

// Registers the class during static initialisation, before main() in a normal program start.
const bool s_bookmarkRegistered = [] {
    KESTBookmark::registerClass();
    return true;
}();

} // namespace

void KESTBookmark::registerClass()
{
    (void)s_bookmarkRegistered;
    NSManagedObject::registerSubclass<KESTBookmark>();
}

Ref<KESTBookmark> KESTBookmark::insertInManagedObjectContext(const Ref<NSManagedObjectContext>& context)
{
    // Repeated here so that the mapping holds even if this runs before the initialiser above.
    registerClass();
    if (!context || !NSEntityDescription::entityForNameInManagedObjectContext("KESTBookmark", context))
        return nullptr;
    auto object = NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("KESTBookmark", context);
    return std::dynamic_pointer_cast<KESTBookmark>(object);
}

void KESTBookmark::awakeFromInsert()
{
    NSManagedObject::awakeFromInsert();
    // Core Data calls awakeFromInsert on insertion and not on fetching, so a saved bookmark keeps
    // its identifier.
    setValueForKey(Value(generateUniqueID()), "bookmarkuuid");
}

std::string KESTBookmark::generateUniqueID() const
{
    return NSUUID::UUID()->UUIDString();
}
