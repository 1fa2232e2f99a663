/*
 * Sits between contexts and a single SQLite store, turning rows into object snapshots and handing
 * changes back to be written. Its public methods that touch the store take the lock first, and the
 * private helpers rely on that lock being held already. A fetch goes to the store for rows, then
 * through snapshotFromRow, which asks canonicalID for the object's ID and those of its to-one
 * destinations. A save goes to the store first and updates the ID table only once the store has
 * succeeded. A store must therefore be added before any fetch or save.
 */
#include "coredata/NSPersistentStoreCoordinator.h"

#include "coredata/CoreDataErrors.h"
#include "coredata/ManagedObjectSnapshot.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStore.h"
#include "coredata/NSRelationshipDescription.h"
#include "foundation/NSError.h"

VX_REGISTER_CLASS(NSPersistentStoreCoordinator);

NSPersistentStoreCoordinator::NSPersistentStoreCoordinator(Passkey key, Ref<NSManagedObjectModel> model)
    : NSObject(key)
    , m_model(std::move(model))
{
}

Ref<NSPersistentStoreCoordinator> NSPersistentStoreCoordinator::initWithManagedObjectModel(
    const Ref<NSManagedObjectModel>& model)
{
    if (!model)
        return nullptr;
    return make<NSPersistentStoreCoordinator>(model);
}

Ref<NSPersistentStore> NSPersistentStoreCoordinator::addPersistentStoreWithType(const std::string& type,
    const std::string& configuration, const std::string& path, const Value& options, Ref<NSError>* error)
{
    std::lock_guard guard(m_lock);
    if (type != NSSQLiteStoreType) {
        reportError(error, coreDataError(NSPersistentStoreInvalidTypeError, "Unknown store type \"" + type + "\""));
        return nullptr;
    }
    // With both a store present and a configuration given, the error speaks of the store.
    if (!configuration.empty() || m_store) {
        reportError(error,
            coreDataError(NSPersistentStoreOperationError,
                m_store ? "The coordinator already has a store" : "Configurations are not supported"));
        return nullptr;
    }
    // m_store is assigned only when opening succeeded, so after a failure the same coordinator can
    // be given another path or other options.
    auto store = NSPersistentStore::openSQLiteStore(path, options, m_model, error);
    if (store)
        m_store = store;
    return store;
}

std::vector<Ref<NSPersistentStore>> NSPersistentStoreCoordinator::persistentStores() const
{
    std::lock_guard guard(m_lock);
    if (!m_store)
        return {};
    return { m_store };
}

bool NSPersistentStoreCoordinator::removePersistentStore(const Ref<NSPersistentStore>& store, Ref<NSError>* error)
{
    std::lock_guard guard(m_lock);
    // Stores are matched by identity: another store object opened on the same path is refused.
    if (!store || store != m_store) {
        reportError(
            error, coreDataError(NSPersistentStoreOperationError, "The store is not one of this coordinator's"));
        return false;
    }
    m_store = nullptr;
    return true;
}

Value NSPersistentStoreCoordinator::metadataForPersistentStore(const Ref<NSPersistentStore>& store) const
{
    std::lock_guard guard(m_lock);
    if (!store || store != m_store)
        return Value();
    return store->metadata();
}

void NSPersistentStoreCoordinator::setMetadataForPersistentStore(
    const Value& metadata, const Ref<NSPersistentStore>& store)
{
    std::lock_guard guard(m_lock);
    if (store && store == m_store)
        store->setMetadata(metadata);
}

Ref<NSError> NSPersistentStoreCoordinator::noStoreError() const
{
    return coreDataError(NSPersistentStoreSaveError,
        "This coordinator has no persistent stores. It cannot perform a save or fetch operation.");
}

// Must be called with m_lock held. Indexing the table creates an empty weak slot for a new key,
// and the slot of a released ID also locks to null, so both cases make a fresh ID and store it.
// The entity name is part of the key because the number alone could stand for rows of two
// entities. If rows 4 and 7 both point to row 2 of one entity, their snapshots share one ID object
// while it is alive.
Ref<NSManagedObjectID> NSPersistentStoreCoordinator::canonicalID(
    const Ref<NSEntityDescription>& entity, int64_t primaryKey)
{
    auto& slot = m_ids[{ entity->name(), primaryKey }];
    if (auto existing = slot.lock())
        return existing;
    auto made = NSManagedObjectID::permanentID(entity, primaryKey);
    slot = made;
    return made;
}

// `rowPointer` must point to an NSPersistentStore::Row of `entity`, since the cast is unchecked.
// The row is only read during the call.
ObjectSnapshot NSPersistentStoreCoordinator::snapshotFromRow(
    const Ref<NSEntityDescription>& entity, const void* rowPointer)
{
    const auto& row = *static_cast<const NSPersistentStore::Row*>(rowPointer);
    ObjectSnapshot snapshot;
    snapshot.objectID = canonicalID(entity, row.primaryKey);
    snapshot.attributes = row.attributes;
    // A name the entity does not know, or a destination missing from the model, is left out of the
    // snapshot without an error.
    for (const auto& [name, key] : row.toOne) {
        auto relationship = entity->relationshipNamed(name);
        auto destination = relationship ? m_model->entityNamed(relationship->destinationEntityName()) : nullptr;
        if (destination)
            snapshot.toOne.emplace(name, canonicalID(destination, key));
    }
    return snapshot;
}

std::optional<std::vector<ObjectSnapshot>> NSPersistentStoreCoordinator::fetchSnapshots(
    const Ref<NSEntityDescription>& entity, Ref<NSError>* error)
{
    std::lock_guard guard(m_lock);
    if (!m_store) {
        reportError(error, noStoreError());
        return std::nullopt;
    }
    auto rows = m_store->fetchRows(entity, error);
    if (!rows)
        return std::nullopt;
    std::vector<ObjectSnapshot> snapshots;
    snapshots.reserve(rows->size());
    for (const auto& row : *rows)
        snapshots.push_back(snapshotFromRow(entity, &row));
    return snapshots;
}

std::optional<std::optional<ObjectSnapshot>> NSPersistentStoreCoordinator::snapshotForID(
    const Ref<NSManagedObjectID>& objectID, Ref<NSError>* error)
{
    std::lock_guard guard(m_lock);
    if (!m_store) {
        reportError(error, noStoreError());
        return std::nullopt;
    }
    // A temporary ID has no row yet, so the answer is "no such row" rather than an error, and the
    // store is not asked.
    if (!objectID || objectID->isTemporaryID())
        return std::optional<ObjectSnapshot>();
    auto row = m_store->fetchRow(objectID->entity(), objectID->primaryKey(), error);
    if (!row)
        return std::nullopt;
    // The outer optional tells whether the read worked, the inner one whether the row exists.
    if (!*row)
        return std::optional<ObjectSnapshot>();
    return std::optional<ObjectSnapshot>(snapshotFromRow(objectID->entity(), &**row));
}

bool NSPersistentStoreCoordinator::saveChanges(const std::vector<ObjectSnapshot>& inserted,
    const std::vector<ObjectSnapshot>& updated, const std::vector<Ref<NSManagedObjectID>>& deleted, Ref<NSError>* error)
{
    std::lock_guard guard(m_lock);
    if (!m_store) {
        reportError(error, noStoreError());
        return false;
    }
    // IDs are touched only after this succeeds, so a failed save leaves inserted objects with
    // their temporary IDs and the save can be tried again.
    auto keys = m_store->save(inserted, updated, deleted, error);
    if (!keys)
        return false;
    // The context's own ID object is made permanent and entered in the table, so a later fetch of
    // that row finds it instead of making a second one. If the store answers key 12, the slot for
    // the entity's name and 12 then refers to that object.
    for (const auto& snapshot : inserted) {
        const auto& id = snapshot.objectID;
        auto key = keys->at(id.get());
        id->becomePermanent(key);
        m_ids[{ id->entity()->name(), key }] = id;
    }
    for (const auto& id : deleted)
        m_ids.erase({ id->entity()->name(), id->primaryKey() });
    return true;
}
