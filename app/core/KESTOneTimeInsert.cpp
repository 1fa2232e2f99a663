/*
 * Marks an insertion as done in two places, in a fixed order. saveRecorded first puts the record
 * into the metadata of the context's first store and then saves, so rows and record go out
 * together; on failure it undoes both in memory. setFlag writes the user-defaults flag and belongs
 * after a save that succeeded or a record found by isRecordedInStore.
 */
#include "app/core/KESTOneTimeInsert.h"

#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSPersistentStore.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "foundation/NSUserDefaults.h"

namespace {

std::function<void(const std::string&)>& beforeFlagHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The context's store and its coordinator, when it has one.
std::pair<Ref<NSPersistentStoreCoordinator>, Ref<NSPersistentStore>> storeOf(const Ref<NSManagedObjectContext>& context)
{
    // Callers need test only the store: a null context, a context without a coordinator and a
    // coordinator without stores all give a null one. With several stores, the first is used for
    // reading and writing alike.
    auto coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    auto stores = coordinator ? coordinator->persistentStores() : std::vector<Ref<NSPersistentStore>> {};
    return { coordinator, stores.empty() ? nullptr : stores.front() };
}

} // namespace

bool KESTOneTimeInsert::isRecordedInStore(const Ref<NSManagedObjectContext>& context, const std::string& flag)
{
    auto [coordinator, store] = storeOf(context);
    return store && coordinator->metadataForPersistentStore(store)[flag].boolValue();
}

bool KESTOneTimeInsert::saveRecorded(const Ref<NSManagedObjectContext>& context, const std::string& flag,
    const std::vector<Ref<NSManagedObject>>& inserted, const std::string& failureFormat, ErrorText text)
{
    auto [coordinator, store] = storeOf(context);
    Value before = store ? coordinator->metadataForPersistentStore(store) : Value();
    if (store) {
        // The old entries are copied into a fresh dictionary, so they are kept beside the new
        // record while `before` stays as it was for the failure path.
        Value recorded = Value::mutableDictionary();
        for (const auto& [key, value] : before.entries())
            recorded.setObjectForKey(value, key);
        recorded.setObjectForKey(Value(true), Value(flag));
        coordinator->setMetadataForPersistentStore(recorded, store);
    }
    Ref<NSError> error;
    if (context->save(&error))
        return true;
    std::string message;
    if (error)
        message = text == ErrorText::LocalizedDescription ? error->localizedDescription() : error->description();
    NSLog(failureFormat, message);
    // Left behind, the rows or the record would be saved by a later save while the flag stays
    // unset.
    for (const auto& object : inserted)
        context->deleteObject(object);
    if (store)
        coordinator->setMetadataForPersistentStore(before, store);
    return false;
}

void KESTOneTimeInsert::setFlag(const std::string& flag)
{
    if (auto& hook = beforeFlagHook())
        hook(flag);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, flag);
    defaults->synchronize();
}

void KESTOneTimeInsert::setBeforeFlagHookForTesting(std::function<void(const std::string& flag)> hook)
{
    beforeFlagHook() = std::move(hook);
}
