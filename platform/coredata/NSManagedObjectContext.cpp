/*
 * Tracks the objects of one working set and moves their state to and from a parent context or a
 * store coordinator. Reads fetch snapshots from below, lay this context's unsaved changes over
 * them and turn the result into objects, one per ID. Edits collect in the inserted, updated and
 * deleted lists until a save hands them down, while m_pending collects the same changes for the
 * next change notice. The recursive m_lock guards this state, and the internal helpers expect it
 * to be held. Where two contexts are locked together, the child comes before its parent.
 */
#include "coredata/NSManagedObjectContext.h"

#include "coredata/CoreDataErrors.h"
#include "coredata/NSAttributeDescription.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObject.h"
#include "coredata/NSManagedObjectID.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "coredata/NSRelationshipDescription.h"
#include "foundation/NSError.h"
#include "foundation/NSException.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSPredicate.h"
#include "foundation/NSSortDescriptor.h"
#include "foundation/NSThread.h"

#include <algorithm>
#include <set>
#include <utility>

VX_REGISTER_CLASS(NSManagedObjectContext);

namespace {

// The contexts whose blocks the current thread is running, innermost last.
thread_local std::vector<const NSManagedObjectContext*> t_performing;

// The pop sits in the destructor so that a block that throws still leaves the thread's stack
// right. Copying is barred because a copy would pop a second time.
struct PerformingScope {
    explicit PerformingScope(const NSManagedObjectContext* context) { t_performing.push_back(context); }
    ~PerformingScope() { t_performing.pop_back(); }
    PerformingScope(const PerformingScope&) = delete;
    PerformingScope& operator=(const PerformingScope&) = delete;
};

void removeObject(std::vector<Ref<NSManagedObject>>& list, const NSManagedObject* object)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; }), list.end());
}

// Keeps the order of first arrival; the search is linear in the length of the list.
void addOnce(std::vector<Ref<NSManagedObject>>& list, const Ref<NSManagedObject>& object)
{
    if (std::find(list.begin(), list.end(), object) == list.end())
        list.push_back(object);
}

Value arrayOf(const std::vector<Ref<NSManagedObject>>& objects)
{
    std::vector<Value> values;
    values.reserve(objects.size());
    for (const auto& object : objects)
        values.push_back(Value(object));
    return Value::array(std::move(values));
}

Ref<NSError> noCoordinatorError()
{
    return coreDataError(
        NSPersistentStoreSaveError, "This context has neither a persistent store coordinator nor a parent context.");
}

} // namespace

NSManagedObjectContext::NSManagedObjectContext(Passkey key, ConcurrencyType type)
    : NSObject(key)
    , m_type(type)
{
    // Only a private-queue context owns a queue. The other types use the main queue or the calling
    // thread.
    if (type == NSPrivateQueueConcurrencyType)
        m_queue = dispatch_queue_create("NSManagedObjectContext", DISPATCH_QUEUE_SERIAL);
}

NSManagedObjectContext::~NSManagedObjectContext()
{
    // Objects may hold each other through relationships; break those links so they can go.
    for (auto& [id, object] : m_registered) {
        object->clearRelationships();
        object->setContext(nullptr);
    }
    for (auto& object : m_inserted)
        object->setContext(nullptr);
}

Ref<NSManagedObjectContext> NSManagedObjectContext::initWithConcurrencyType(ConcurrencyType type)
{
    return make<NSManagedObjectContext>(type);
}

void NSManagedObjectContext::setPersistentStoreCoordinator(const Ref<NSPersistentStoreCoordinator>& coordinator)
{
    std::lock_guard guard(m_lock);
    m_coordinator = coordinator;
    // A context has a coordinator or a parent, not both. Reads and saves look at the parent first,
    // so leaving it set would hide the new coordinator. Passing null leaves the parent alone.
    if (coordinator)
        m_parent = nullptr;
}

Ref<NSPersistentStoreCoordinator> NSManagedObjectContext::persistentStoreCoordinator() const
{
    std::lock_guard guard(m_lock);
    if (m_coordinator)
        return m_coordinator;
    // Without its own coordinator, a context answers with that of its nearest ancestor that has
    // one.
    return m_parent ? m_parent->persistentStoreCoordinator() : nullptr;
}

void NSManagedObjectContext::setParentContext(const Ref<NSManagedObjectContext>& parent)
{
    std::lock_guard guard(m_lock);
    // The chain is checked before anything is changed. A loop of parents would make lookups that
    // climb the chain, such as persistentStoreCoordinator, recurse without end.
    for (auto ancestor = parent; ancestor; ancestor = ancestor->parentContext()) {
        if (ancestor.get() == this)
            NSException::raise(NSInvalidArgumentException, "A context cannot be its own ancestor");
    }
    m_parent = parent;
    if (parent)
        m_coordinator = nullptr;
}

Ref<NSManagedObjectContext> NSManagedObjectContext::parentContext() const
{
    std::lock_guard guard(m_lock);
    return m_parent;
}

// MARK: Queues

bool NSManagedObjectContext::isPerformingOnThisThread() const
{
    // The whole stack is searched, not just the innermost entry. If a block of A waits on B, and
    // B's block on the same thread then waits on A, A's queue is still busy and the inner block
    // has to run directly.
    return std::find(t_performing.begin(), t_performing.end(), this) != t_performing.end();
}

void NSManagedObjectContext::runPerforming(const std::function<void()>& block)
{
    PerformingScope scope(this);
    block();
}

void NSManagedObjectContext::performBlock(std::function<void()> block)
{
    auto self = this->self<NSManagedObjectContext>();
    // The wrapper holds a strong reference, so the context lives at least until the queued block
    // has run.
    auto wrapped = [self, block = std::move(block)] { self->runPerforming(block); };
    switch (m_type) {
    case NSPrivateQueueConcurrencyType:
        dispatch_async(m_queue, std::move(wrapped));
        break;
    case NSMainQueueConcurrencyType:
        dispatch_async(dispatch_get_main_queue(), std::move(wrapped));
        break;
    case NSConfinementConcurrencyType:
        // A confinement context has no queue: the block runs at once, before performBlock returns.
        wrapped();
        break;
    }
}

void NSManagedObjectContext::performBlockAndWait(const std::function<void()>& block)
{
    auto self = this->self<NSManagedObjectContext>();
    // A synchronous dispatch to a serial queue that this thread is already running on would
    // deadlock, so in these cases the block is called directly.
    if (isPerformingOnThisThread() || m_type == NSConfinementConcurrencyType
        || (m_type == NSMainQueueConcurrencyType && NSThread::isMainThread())) {
        runPerforming(block);
        return;
    }
    // Capturing the block by reference is enough, as dispatch_sync does not return until the
    // wrapper has finished.
    auto wrapped = [self, &block] { self->runPerforming(block); };
    if (m_type == NSPrivateQueueConcurrencyType)
        dispatch_sync(m_queue, wrapped);
    else
        dispatch_sync(dispatch_get_main_queue(), wrapped);
}

// MARK: Registration, insertion and deletion

Ref<NSManagedObject> NSManagedObjectContext::registered(const NSManagedObjectID* objectID) const
{
    auto found = m_registered.find(objectID);
    return found == m_registered.end() ? nullptr : found->second;
}

// Inserting an object that is already here does nothing, and one that belongs to another context
// raises. An object deleted here but not yet saved passes on to insertLocked, which revives it.
void NSManagedObjectContext::insertObject(const Ref<NSManagedObject>& object)
{
    if (!object)
        return;
    {
        std::lock_guard guard(m_lock);
        auto current = object->contextRef();
        if (current.get() == this && !object->m_deleted)
            return;
        if (current && current.get() != this)
            NSException::raise(NSInvalidArgumentException,
                "An NSManagedObject may only be in (or observed by) a single NSManagedObjectContext.");
        insertLocked(object, true);
    }
    // awakeFromInsert runs outside the lock's bookkeeping but on the inserting thread.
    if (!object->m_awoken) {
        // Set before the call and not cleared afterwards, so an object that is deleted and
        // inserted again is not woken twice.
        object->m_awoken = true;
        object->awakeFromInsert();
    }
}

// Needs the lock held. With awake false the object is marked as already woken, which
// applyChildChanges uses for objects that a child context has inserted.
void NSManagedObjectContext::insertLocked(const Ref<NSManagedObject>& object, bool awake)
{
    if (object->m_deleted && object->contextRef().get() == this) {
        // Inserting a deleted object undoes the deletion.
        object->m_deleted = false;
        // The object is still registered, because a saved object that is deleted stays in the map
        // until the save, so leaving the deleted list is enough here.
        removeObject(m_deleted, object.get());
        return;
    }
    object->setContext(self<NSManagedObjectContext>());
    object->m_inserted = true;
    object->m_updated = false;
    object->m_deleted = false;
    if (!awake)
        object->m_awoken = true;
    // The ID is the key, and unregister finds the entry through the object's own ID. An object
    // must therefore have its final ID object before it is registered.
    m_registered[object->m_objectID.get()] = object;
    m_inserted.push_back(object);
    addOnce(m_pending.inserted, object);
}

// Reached from markChanged. The two lists live for different times: m_updated lasts until a save
// or rollback, m_pending only until the next change notice.
void NSManagedObjectContext::noteUpdated(NSManagedObject& object)
{
    auto ref = object.self<NSManagedObject>();
    addOnce(m_updated, ref);
    addOnce(m_pending.updated, ref);
}

// Takes the object out of the map and the three lists but leaves its flags and context pointer as
// they are; callers set those.
void NSManagedObjectContext::unregister(const Ref<NSManagedObject>& object)
{
    m_registered.erase(object->m_objectID.get());
    removeObject(m_inserted, object.get());
    removeObject(m_updated, object.get());
    removeObject(m_deleted, object.get());
}

void NSManagedObjectContext::deleteObject(const Ref<NSManagedObject>& object)
{
    if (!object)
        return;
    std::lock_guard guard(m_lock);
    auto current = object->contextRef();
    if (!current)
        return; // an object outside any context is simply forgotten
    if (current.get() != this)
        NSException::raise(NSInvalidArgumentException, "An NSManagedObject may only be deleted from its own context.");
    deleteLocked(object);
}

// Applies each relationship's delete rule to its targets, then either drops the object, if it was
// never saved, or lists it for the next save. Needs the lock held.
void NSManagedObjectContext::deleteLocked(const Ref<NSManagedObject>& object)
{
    if (object->m_deleted || object->contextRef().get() != this)
        return;
    const auto& entity = object->m_entity;
    // Mark first, so cascades that lead back here stop.
    bool wasInserted = object->m_inserted;
    object->m_deleted = true;
    for (const auto& relationship : entity->relationships()) {
        // Targets are collected in a separate list, since the cascades and erasures below can
        // change the relationship being walked.
        std::vector<Ref<NSManagedObject>> targets;
        if (relationship->isToMany()) {
            targets = object->toManyMembers(relationship->name());
        } else if (auto target = object->toOneTarget(relationship->name())) {
            targets.push_back(target);
        }
        auto inverse = entity->inverseOf(relationship);
        for (const auto& target : targets) {
            // Covers targets already deleted, including the object that started a cascade, and
            // targets not in this context.
            if (target->contextRef().get() != this || target->m_deleted)
                continue;
            switch (relationship->deleteRule()) {
            case NSRelationshipDescription::NSCascadeDeleteRule:
                deleteLocked(target);
                break;
            // The target's side of the link is cleared, which marks the target as changed, so it
            // is saved along with the deletion. Without an inverse there is nothing to clear.
            case NSRelationshipDescription::NSNullifyDeleteRule:
                if (inverse && inverse->isToMany())
                    target->eraseMember(inverse->name(), object.get());
                else if (inverse && target->toOneTarget(inverse->name()) == object)
                    target->assignToOneOnly(inverse->name(), nullptr);
                break;
            // Deny does not stop the deletion here; validate refuses it at save time if a target
            // is still alive.
            case NSRelationshipDescription::NSDenyDeleteRule:
            case NSRelationshipDescription::NSNoActionDeleteRule:
                break;
            }
        }
    }
    // The layer below has no record of this object, so it must not appear in m_deleted. It keeps
    // its deleted flag but loses its context.
    if (wasInserted) {
        // Never saved: it just leaves the context.
        object->m_inserted = false;
        removeObject(m_pending.inserted, object.get());
        unregister(object);
        object->setContext(nullptr);
        return;
    }
    // A saved object stays registered while its deletion is unsaved, so rollback can restore it
    // and merged reads know to leave it out. It moves from the updated list to the deleted one and
    // is saved only as a deletion.
    object->m_updated = false;
    removeObject(m_updated, object.get());
    addOnce(m_deleted, object);
    addOnce(m_pending.deleted, object);
}

bool NSManagedObjectContext::hasChanges() const
{
    std::lock_guard guard(m_lock);
    return !m_inserted.empty() || !m_updated.empty() || !m_deleted.empty();
}

// Returns a copy made under the lock, so the caller can walk it while the context changes.
std::vector<Ref<NSManagedObject>> NSManagedObjectContext::insertedObjects() const
{
    std::lock_guard guard(m_lock);
    return m_inserted;
}

std::vector<Ref<NSManagedObject>> NSManagedObjectContext::updatedObjects() const
{
    std::lock_guard guard(m_lock);
    return m_updated;
}

std::vector<Ref<NSManagedObject>> NSManagedObjectContext::deletedObjects() const
{
    std::lock_guard guard(m_lock);
    return m_deleted;
}

std::vector<Ref<NSManagedObject>> NSManagedObjectContext::registeredObjects() const
{
    std::lock_guard guard(m_lock);
    std::vector<Ref<NSManagedObject>> objects;
    for (const auto& [id, object] : m_registered)
        objects.push_back(object);
    return objects;
}

// MARK: Reading through parents

std::optional<std::vector<ObjectSnapshot>> NSManagedObjectContext::baseSnapshots(
    const Ref<NSEntityDescription>& entity, Ref<NSError>* error)
{
    // Reads the layer below: the parent's merged view, with the parent's own unsaved changes, or
    // else the store. An empty optional means the read failed; an empty list means there are no
    // objects.
    if (m_parent) {
        // The caller holds this context's lock, so locks are taken from child to parent. Taking
        // them the other way round elsewhere could deadlock.
        std::lock_guard parentGuard(m_parent->m_lock);
        return m_parent->mergedSnapshots(entity, error);
    }
    if (m_coordinator)
        return m_coordinator->fetchSnapshots(entity, error);
    reportError(error, noCoordinatorError());
    return std::nullopt;
}

std::optional<std::vector<ObjectSnapshot>> NSManagedObjectContext::mergedSnapshots(
    const Ref<NSEntityDescription>& entity, Ref<NSError>* error)
{
    // Lays this context over the layer below. If the base holds a, b and c, and here b is deleted,
    // c is edited and d is inserted, the result is a as read, c in its edited state, and d.
    // Unregistered objects pass through without being made.
    auto base = baseSnapshots(entity, error);
    if (!base)
        return std::nullopt;
    std::vector<ObjectSnapshot> merged;
    merged.reserve(base->size());
    for (auto& snapshot : *base) {
        auto object = registered(snapshot.objectID.get());
        if (!object) {
            merged.push_back(std::move(snapshot));
            continue;
        }
        if (object->m_deleted)
            continue;
        // Reading thus refreshes clean objects as a side effect, while objects with local edits
        // keep them.
        if (!object->m_updated && !object->m_inserted)
            object->applySnapshot(snapshot); // unchanged here: take the newer saved state
        merged.push_back(object->currentSnapshot());
    }
    // Inserts are unknown to the base until saved, so they are added here, after the base rows and
    // in insertion order.
    for (const auto& object : m_inserted) {
        if (object->m_entity->name() == entity->name())
            merged.push_back(object->currentSnapshot());
    }
    return merged;
}

std::optional<std::optional<ObjectSnapshot>> NSManagedObjectContext::baseSnapshotForID(
    const Ref<NSManagedObjectID>& objectID, Ref<NSError>* error)
{
    // The two optionals answer different questions: an empty outer one means the read failed, an
    // empty inner one means that no such object exists.
    if (m_parent) {
        std::lock_guard parentGuard(m_parent->m_lock);
        return m_parent->mergedSnapshotForID(objectID, error);
    }
    if (m_coordinator)
        return m_coordinator->snapshotForID(objectID, error);
    reportError(error, noCoordinatorError());
    return std::nullopt;
}

std::optional<std::optional<ObjectSnapshot>> NSManagedObjectContext::mergedSnapshotForID(
    const Ref<NSManagedObjectID>& objectID, Ref<NSError>* error)
{
    // The object registered here decides. One deleted here is reported as missing without asking
    // below, where it still exists until the save.
    if (auto object = registered(objectID.get())) {
        if (object->m_deleted)
            return std::optional<ObjectSnapshot>();
        return std::optional<ObjectSnapshot>(object->currentSnapshot());
    }
    return baseSnapshotForID(objectID, error);
}

// Gives the context's single object for a snapshot. If the ID is registered, that object is
// returned as it is and the snapshot is not applied to it.
Ref<NSManagedObject> NSManagedObjectContext::materialize(const ObjectSnapshot& snapshot)
{
    if (auto object = registered(snapshot.objectID.get()))
        return object;
    auto object = NSManagedObject::makeForEntity(snapshot.objectID->entity());
    // Replaces the temporary ID from makeForEntity; this has to come before registration, which
    // uses the ID as its key.
    object->m_objectID = snapshot.objectID;
    object->setContext(self<NSManagedObjectContext>());
    object->m_awoken = true;
    object->applySnapshot(snapshot);
    // Registered before awakeFromFetch runs, so a lookup of the same ID from inside that method
    // finds this object instead of making a second one.
    m_registered[snapshot.objectID.get()] = object;
    object->awakeFromFetch();
    return object;
}

// A null ID, a failed read and an unknown object all give null, and the cause is not passed on. An
// object deleted here is still returned while registered; existingObjectWithID filters it out.
Ref<NSManagedObject> NSManagedObjectContext::objectWithIDLocked(const Ref<NSManagedObjectID>& objectID)
{
    if (!objectID)
        return nullptr;
    if (auto object = registered(objectID.get()))
        return object;
    auto snapshot = baseSnapshotForID(objectID, nullptr);
    if (!snapshot || !*snapshot)
        return nullptr;
    return materialize(**snapshot);
}

// To-many members are not stored but found: every snapshot of the destination entity is read, and
// those whose inverse to-one link holds the owner's ID are kept. With a and c pointing at the
// owner and b elsewhere, the result is a, c. The cost grows with the size of the destination
// entity, not with the number of members.
std::vector<Ref<NSManagedObject>> NSManagedObjectContext::loadToMany(NSManagedObject& owner, const std::string& key)
{
    std::vector<Ref<NSManagedObject>> members;
    auto relationship = owner.m_entity->relationshipNamed(key);
    auto inverse = owner.m_entity->inverseOf(relationship);
    auto model = owner.m_entity->managedObjectModel();
    auto destination = model ? model->entityNamed(relationship->destinationEntityName()) : nullptr;
    // Without an inverse there is no link to match on, and without a model no entity to read, so
    // the list is empty.
    if (!inverse || !destination)
        return members;
    // The merged view is used so that unsaved links and deletions in this context count.
    auto snapshots = mergedSnapshots(destination, nullptr);
    if (!snapshots)
        return members;
    for (const auto& snapshot : *snapshots) {
        auto found = snapshot.toOne.find(inverse->name());
        if (found != snapshot.toOne.end() && found->second == owner.m_objectID)
            members.push_back(materialize(snapshot));
    }
    return members;
}

Ref<NSManagedObject> NSManagedObjectContext::objectWithID(const Ref<NSManagedObjectID>& objectID)
{
    std::lock_guard guard(m_lock);
    return objectWithIDLocked(objectID);
}

Ref<NSManagedObject> NSManagedObjectContext::existingObjectWithID(
    const Ref<NSManagedObjectID>& objectID, Ref<NSError>* error)
{
    std::lock_guard guard(m_lock);
    auto object = objectWithIDLocked(objectID);
    // Unlike objectWithID, this treats an object with an unsaved deletion as missing and reports
    // an error.
    if (object && object->m_deleted)
        object = nullptr;
    if (!object) {
        reportError(error,
            coreDataError(NSManagedObjectReferentialIntegrityError, "The object does not exist in this context.",
                Value::dictionary({ { Value("NSAffectedObjectsErrorKey"),
                    objectID ? Value(objectID->URIRepresentation()) : Value() } })));
    }
    return object;
}

Ref<NSManagedObject> NSManagedObjectContext::objectRegisteredForID(const Ref<NSManagedObjectID>& objectID) const
{
    std::lock_guard guard(m_lock);
    return objectID ? registered(objectID.get()) : nullptr;
}

// MARK: Fetching

Value NSManagedObjectContext::executeFetchRequest(const Ref<NSFetchRequest>& request, Ref<NSError>* error)
{
    if (!request)
        NSException::raise(NSInvalidArgumentException, "executeFetchRequest: a fetch request is required");
    // Comes before the guard, so observers of the change notice are not called while this method
    // holds the lock.
    processPendingChanges();
    std::lock_guard guard(m_lock);
    auto coordinator = persistentStoreCoordinator();
    auto model = coordinator ? coordinator->managedObjectModel() : nullptr;
    // An entity set on the request wins; a bare name is looked up in the coordinator's model.
    auto entity = request->entity() ? request->entity() : (model ? model->entityNamed(request->entityName()) : nullptr);
    // A missing coordinator is reported as an error, while a missing entity raises. The
    // coordinator is tested first, because without its model a name cannot be resolved.
    if (!coordinator) {
        reportError(error, noCoordinatorError());
        return Value();
    }
    if (!entity) {
        NSException::raise(
            NSInvalidArgumentException, "executeFetchRequest:error: A fetch request must have an entity.");
    }
    auto snapshots = mergedSnapshots(entity, error);
    if (!snapshots)
        return Value();
    std::vector<Value> objects;
    try {
        for (const auto& snapshot : *snapshots) {
            // Each candidate is made into an object before it is tested, so the predicate sees
            // unsaved values. Objects it rejects stay registered all the same.
            auto object = materialize(snapshot);
            Value value(object);
            if (!request->predicate() || request->predicate()->evaluateWithObject(value))
                objects.push_back(std::move(value));
        }
        if (!request->sortDescriptors().empty())
            objects = sortedArrayUsingDescriptors(std::move(objects), request->sortDescriptors());
    } catch (const NSException& exception) {
        // A predicate or sort key the objects cannot answer: the fetch fails, the caller goes on.
        reportError(error,
            coreDataError(NSCoreDataError, "The fetch could not be evaluated: " + exception.reason(),
                Value::dictionary({ { Value("NSExceptionName"), Value(exception.name()) } })));
        return Value();
    }
    // The window is cut after filtering and sorting. The offset is clamped to the size: of 5
    // objects, offset 7 becomes 5 and leaves none, while offset 1 with limit 3 leaves the second
    // to the fourth.
    size_t offset = std::min<size_t>(request->fetchOffset(), objects.size());
    objects.erase(objects.begin(), objects.begin() + static_cast<std::ptrdiff_t>(offset));
    if (request->fetchLimit() > 0 && objects.size() > request->fetchLimit())
        objects.resize(request->fetchLimit());

    switch (request->resultType()) {
    case NSFetchRequest::NSManagedObjectResultType:
        return Value::array(std::move(objects));
    case NSFetchRequest::NSManagedObjectIDResultType: {
        std::vector<Value> ids;
        for (const auto& object : objects)
            ids.push_back(Value(object.objectAs<NSManagedObject>()->m_objectID));
        return Value::array(std::move(ids));
    }
    case NSFetchRequest::NSDictionaryResultType: {
        std::vector<Value> rows;
        std::vector<std::string> names = request->propertiesToFetch();
        // No names means all attributes of the entity.
        if (names.empty()) {
            for (const auto& attribute : entity->attributes())
                names.push_back(attribute->name());
        }
        for (const auto& object : objects) {
            auto managed = object.objectAs<NSManagedObject>();
            Value row = Value::mutableDictionary();
            for (const auto& name : names) {
                // Names the entity lacks are skipped, and nil values are left out below, so rows
                // of one result may have different keys.
                if (!entity->attributeNamed(name))
                    continue;
                Value value = managed->primitiveValueForKey(name);
                if (!value.isNil())
                    row.setObjectForKey(value, Value(name));
            }
            rows.push_back(row.copy());
        }
        return Value::array(std::move(rows));
    }
    case NSFetchRequest::NSCountResultType:
        // Counts what is left after the offset and limit, and returns it as an array of one
        // number.
        return Value::array({ Value(static_cast<uint32_t>(objects.size())) });
    }
    // Reached only when the result type matches none of the cases above.
    return Value::array(std::move(objects));
}

NSUInteger NSManagedObjectContext::countForFetchRequest(const Ref<NSFetchRequest>& request, Ref<NSError>* error)
{
    auto results = executeFetchRequest(request, error);
    // Failure gives NSNotFound, so 0 still means that nothing matched.
    if (!results.isArray())
        return static_cast<NSUInteger>(NSNotFound);
    // For a count request the array holds the number itself; its own length would be 1 whatever
    // the count.
    if (request->resultType() == NSFetchRequest::NSCountResultType)
        return results[0].unsignedIntValue();
    return static_cast<NSUInteger>(results.count());
}

// MARK: Saving

bool NSManagedObjectContext::validate(Ref<NSError>* error)
{
    // Problems are gathered rather than stopping at the first, so one failed save can report them
    // together.
    std::vector<Value> problems;
    auto problem
        = [&](int32_t code, const std::string& text, const Ref<NSManagedObject>& object, const std::string& key) {
              problems.push_back(Value(coreDataError(code, text,
                  Value::dictionary({ { Value(NSValidationObjectErrorKey), Value(object) },
                      { Value(NSValidationKeyErrorKey), Value(key) } }))));
          };
    // A copy, because checking relationships may load objects and run awakeFromFetch, whose edits
    // could add to m_updated during the loop.
    std::vector<Ref<NSManagedObject>> changed = m_inserted;
    changed.insert(changed.end(), m_updated.begin(), m_updated.end());
    for (const auto& object : changed) {
        const auto& entity = object->m_entity;
        for (const auto& attribute : entity->attributes()) {
            auto found = object->m_attributes.find(attribute->name());
            Value value = found == object->m_attributes.end() ? Value() : found->second;
            if (value.isNil() && !attribute->isOptional())
                problem(NSValidationMissingMandatoryPropertyError, attribute->name() + " is a required value.", object,
                    attribute->name());
            else if (!attribute->acceptsValue(value))
                problem(NSManagedObjectValidationError, attribute->name() + " holds a value of the wrong type.", object,
                    attribute->name());
        }
        for (const auto& relationship : entity->relationships()) {
            std::vector<Ref<NSManagedObject>> targets;
            if (relationship->isToMany())
                targets = object->toManyMembers(relationship->name());
            else if (auto target = object->toOneTarget(relationship->name()))
                targets.push_back(target);
            else if (!relationship->isOptional())
                problem(NSValidationMissingMandatoryPropertyError, relationship->name() + " is a required value.",
                    object, relationship->name());
            for (const auto& target : targets) {
                // A saved link must point at a live object of this context, so targets that were
                // deleted or are outside it are refused.
                if (target->contextRef().get() != this || target->m_deleted)
                    problem(NSManagedObjectValidationError, "Dangling reference to an invalid object.", object,
                        relationship->name());
            }
        }
    }
    for (const auto& object : m_deleted) {
        for (const auto& relationship : object->m_entity->relationships()) {
            // The deny rule is enforced here and not at deletion, so it depends on what is still
            // alive at save time: if the related objects were deleted as well, the save may go on.
            if (relationship->deleteRule() != NSRelationshipDescription::NSDenyDeleteRule)
                continue;
            std::vector<Ref<NSManagedObject>> targets;
            if (relationship->isToMany())
                targets = object->toManyMembers(relationship->name());
            else if (auto target = object->toOneTarget(relationship->name()))
                targets.push_back(target);
            for (const auto& target : targets) {
                if (!target->m_deleted) {
                    problem(NSValidationRelationshipDeniedDeleteError,
                        "The object cannot be deleted while " + relationship->name() + " is not empty.", object,
                        relationship->name());
                    // One live target is enough to refuse, so each relationship adds at most one
                    // problem per object.
                    break;
                }
            }
        }
    }
    if (problems.empty())
        return true;
    // A single problem is reported as it is; several are wrapped in one error that lists them
    // under NSDetailedErrorsKey.
    if (problems.size() == 1) {
        reportError(error, problems.front().objectAs<NSError>());
        return false;
    }
    reportError(error,
        coreDataError(NSManagedObjectValidationError, "Multiple validation errors occurred.",
            Value::dictionary({ { Value(NSDetailedErrorsKey), Value::array(std::move(problems)) } })));
    return false;
}

// Runs on the parent, under its lock, when a child saves. The child's changes become unsaved
// changes of this context and go further down only when this context is saved itself.
bool NSManagedObjectContext::applyChildChanges(const std::vector<ObjectSnapshot>& inserted,
    const std::vector<ObjectSnapshot>& updated, const std::vector<Ref<NSManagedObjectID>>& deleted, Ref<NSError>* error)
{
    // New objects first, so the others can point at them.
    for (const auto& snapshot : inserted) {
        if (registered(snapshot.objectID.get()))
            continue;
        auto object = NSManagedObject::makeForEntity(snapshot.objectID->entity());
        // The child's ID object is reused, so both contexts know the new object by the same ID.
        object->m_objectID = snapshot.objectID;
        insertLocked(object, false);
    }
    auto apply = [&](const ObjectSnapshot& snapshot) {
        auto object = objectWithIDLocked(snapshot.objectID);
        if (!object || object->m_deleted)
            return;
        // applySnapshot would make the child's state the committed one. Putting the old baseline
        // back lets rollback and changedValues here still measure from this context's own last
        // save.
        ObjectSnapshot committed = object->m_committed;
        object->applySnapshot(snapshot);
        object->m_committed = std::move(committed);
        object->markChanged();
    };
    for (const auto& snapshot : inserted)
        apply(snapshot);
    for (const auto& snapshot : updated)
        apply(snapshot);
    for (const auto& id : deleted) {
        // Delete rules run again against this context's objects, which may include related ones
        // the child did not know. An object not yet saved here simply leaves the context.
        if (auto object = objectWithIDLocked(id))
            deleteLocked(object);
    }
    // Memberships follow from the to-one sides just written.
    for (const auto& [id, object] : m_registered)
        object->unloadToMany();
    return true;
}

// Validates, hands the changes to the parent or the store, then resets the bookkeeping. With no
// changes it succeeds without posting a save notice.
bool NSManagedObjectContext::save(Ref<NSError>* error)
{
    processPendingChanges();
    // Declared outside the locked block because the notice is posted after the lock is released;
    // it also keeps deleted objects alive until observers have seen them.
    PendingChanges saved;
    {
        std::lock_guard guard(m_lock);
        if (m_inserted.empty() && m_updated.empty() && m_deleted.empty())
            return true;
        if (!validate(error))
            return false;
        std::vector<ObjectSnapshot> inserted, updated;
        std::vector<Ref<NSManagedObjectID>> deleted;
        // Snapshots are passed instead of objects, because a parent keeps objects of its own for
        // the same IDs.
        for (const auto& object : m_inserted)
            inserted.push_back(object->currentSnapshot());
        for (const auto& object : m_updated)
            updated.push_back(object->currentSnapshot());
        for (const auto& object : m_deleted)
            deleted.push_back(object->m_objectID);
        bool ok;
        if (m_parent) {
            std::lock_guard parentGuard(m_parent->m_lock);
            ok = m_parent->applyChildChanges(inserted, updated, deleted, error);
        } else if (m_coordinator) {
            ok = m_coordinator->saveChanges(inserted, updated, deleted, error);
        } else {
            reportError(error, noCoordinatorError());
            ok = false;
        }
        // Leaving here keeps the lists and flags as they were, so the caller can correct the cause
        // and save again.
        if (!ok)
            return false;
        saved.inserted = std::move(m_inserted);
        saved.updated = std::move(m_updated);
        saved.deleted = std::move(m_deleted);
        // A moved-from vector is valid but its contents are unspecified, so the lists are emptied
        // explicitly.
        m_inserted.clear();
        m_updated.clear();
        m_deleted.clear();
        for (const auto& object : saved.inserted) {
            object->m_inserted = false;
            // The state just saved becomes the baseline for changedValues and rollback.
            object->m_committed = object->currentSnapshot();
        }
        for (const auto& object : saved.updated) {
            object->m_updated = false;
            object->m_committed = object->currentSnapshot();
        }
        // Deleted objects leave the context only now, after the layer below has accepted the
        // deletion. Their deleted flag stays set for anyone still holding them.
        for (const auto& object : saved.deleted) {
            m_registered.erase(object->m_objectID.get());
            object->clearRelationships();
            object->setContext(nullptr);
        }
    }
    postChanges(NSManagedObjectContextDidSaveNotification, saved);
    return true;
}

void NSManagedObjectContext::rollback()
{
    std::lock_guard guard(m_lock);
    // Unsaved inserts leave the context as they would with a reset: their links go, so inserts
    // related to each other do not keep each other alive.
    for (const auto& object : m_inserted) {
        m_registered.erase(object->m_objectID.get());
        object->m_inserted = false;
        object->clearRelationships();
        object->setContext(nullptr);
    }
    // Deleted objects are still registered, so restoring them needs only their flags cleared and
    // their committed state applied again.
    std::vector<Ref<NSManagedObject>> restored = m_updated;
    restored.insert(restored.end(), m_deleted.begin(), m_deleted.end());
    for (const auto& object : restored) {
        object->m_updated = false;
        object->m_deleted = false;
        ObjectSnapshot committed = object->m_committed;
        object->applySnapshot(committed);
    }
    // Member lists of untouched objects may still hold the dropped inserts or lack restored
    // members, so all of them are read afresh on next use.
    for (const auto& [id, object] : m_registered)
        object->unloadToMany();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    // Undone changes are not announced: the notes waiting for the next change notice are dropped
    // with them.
    m_pending = {};
}

// Detaches all objects without undoing their edits. One held elsewhere keeps its attribute values
// but has no context, and its relationships are left as bare IDs.
void NSManagedObjectContext::reset()
{
    std::lock_guard guard(m_lock);
    for (const auto& [id, object] : m_registered) {
        object->clearRelationships();
        object->m_inserted = object->m_updated = object->m_deleted = false;
        object->setContext(nullptr);
    }
    m_registered.clear();
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
    m_pending = {};
}

// MARK: Notifications

NSManagedObjectContext::PendingChanges NSManagedObjectContext::takePendingChanges()
{
    // The changes are moved out under the lock and posted by the caller without it. Whatever an
    // observer changes in response goes into the next batch.
    std::lock_guard guard(m_lock);
    PendingChanges changes = std::move(m_pending);
    m_pending = {};
    // An object inserted since the last notice is reported as inserted only.
    for (const auto& object : changes.inserted)
        removeObject(changes.updated, object.get());
    return changes;
}

void NSManagedObjectContext::processPendingChanges()
{
    auto changes = takePendingChanges();
    postChanges(NSManagedObjectContextObjectsDidChangeNotification, changes);
}

void NSManagedObjectContext::postChanges(const char* name, const PendingChanges& changes)
{
    if (changes.inserted.empty() && changes.updated.empty() && changes.deleted.empty())
        return;
    Value info = Value::mutableDictionary();
    // A key is present only when its list has entries, so readers must allow for a missing one.
    if (!changes.inserted.empty())
        info.setObjectForKey(arrayOf(changes.inserted), Value(NSInsertedObjectsKey));
    if (!changes.updated.empty())
        info.setObjectForKey(arrayOf(changes.updated), Value(NSUpdatedObjectsKey));
    if (!changes.deleted.empty())
        info.setObjectForKey(arrayOf(changes.deleted), Value(NSDeletedObjectsKey));
    NSNotificationCenter::defaultCenter()->postNotificationName(name, self<NSObject>(), info.copy());
}

// Brings another context's save into this one. The objects in the notice belong to that context
// and serve only to find the local object by ID; those not registered here are skipped, as a later
// read will fetch them fresh.
void NSManagedObjectContext::mergeChangesFromContextDidSaveNotification(const Ref<NSNotification>& notification)
{
    if (!notification)
        return;
    const Value& info = notification->userInfo();
    std::lock_guard guard(m_lock);
    for (const auto& value : info[NSDeletedObjectsKey].elements()) {
        auto other = value.objectAs<NSManagedObject>();
        auto object = other ? registered(other->m_objectID.get()) : nullptr;
        if (!object)
            continue;
        // A deletion elsewhere wins over local edits. Unregistering comes first, while the object
        // still sits in the map and lists, and the deleted flag tells holders that it is gone.
        unregister(object);
        object->m_inserted = object->m_updated = false;
        object->m_deleted = true;
        object->clearRelationships();
        object->setContext(nullptr);
    }
    for (const auto& value : info[NSUpdatedObjectsKey].elements()) {
        auto other = value.objectAs<NSManagedObject>();
        auto object = other ? registered(other->m_objectID.get()) : nullptr;
        // Local unsaved changes win over an update from elsewhere.
        if (!object || object->m_updated || object->m_inserted || object->m_deleted)
            continue;
        // The new state is read from the layer below this context and not copied from the other
        // context's object. If it cannot be read, the local object stays as it was.
        auto snapshot = baseSnapshotForID(object->m_objectID, nullptr);
        if (snapshot && *snapshot)
            object->applySnapshot(**snapshot);
    }
    // An insert, update or deletion elsewhere may change who belongs to an object here, so clean
    // objects look their members up again. Edited ones keep the lists they have loaded.
    for (const auto& [id, object] : m_registered) {
        if (!object->m_updated && !object->m_inserted)
            object->unloadToMany();
    }
}
