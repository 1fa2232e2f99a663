/*
 * Drives managed object contexts against SQLite files in a temporary sandbox and checks the
 * result, both in the context that made a change and in a second stack opened on the same file.
 * The fixture opens a stack before each test and drains queued work after it. Data goes from an
 * insert or edit into a context, through a save into its parent context or the store, and comes
 * back out by a fetch, an ID lookup or a merged notification. The validation tests skip the
 * fixture and build small models of their own. The last test checks lifetimes: related objects
 * must be freed once their context lets go of them.
 */
#include "coredata/CoreDataErrors.h"
#include "coredata/NSRelationshipDescription.h"
#include "coredata/tests/CoreDataTestSupport.h"
#include "foundation/NSException.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSThread.h"
#include "testing/Drain.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class NSManagedObjectContextTest : public ::testing::Test {
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the tests can use m_stack
    // without checking the store again.
    void SetUp() override
    {
        // Comes before any object is made: tests cast bookmarks to TestBookmark and read its
        // awakeCount, which needs the class registered for the entity.
        registerTestClasses();
        m_stack = Stack::open(storePath());
        ASSERT_TRUE(m_stack.store) << (m_stack.error ? m_stack.error->description() : "");
    }
    void TearDown() override
    {
        // Queued blocks run before the reset, and while m_stack is still alive, since the
        // fixture's members are destroyed after TearDown.
        drainAll();
        resetForTesting();
    }
    // Gives the same path throughout a test, so Stack::open(storePath()) makes a second,
    // independent stack on the file m_stack writes. What that stack reads must have reached the
    // file; it can't come from the first context's memory.
    std::string storePath() const { return m_sandbox.path("Volantrix.sqlite"); }
    const Ref<NSManagedObjectContext>& context() const { return m_stack.context; }

    // Inserts without saving and sets just these two attributes. Tests count on the others, such
    // as bookmarkLon and bookmarkHomeSet, staying nil until they set them.
    Ref<NSManagedObject> bookmark(const char* name, double lat)
    {
        return insert(context(), "KESTBookmark", { { "bookmarkName", Value(name) }, { "bookmarkLat", Value(lat) } });
    }

    TemporarySandbox m_sandbox;
    // Declared after m_sandbox, so it is destroyed first and the stack is gone before the sandbox
    // holding its file.
    Stack m_stack;
};

TEST_F(NSManagedObjectContextTest, SavesToTheFileAndReadsBackWithNilDistinctFromZero)
{
    auto saved = bookmark("Heathrow", 51.47);
    // An explicit zero, to be compared after reopening with bookmarkLatSpan, which is left unset.
    // A store that wrote nil as 0, or read 0 as nil, would fail one of the two checks.
    saved->setValueForKey(Value(0.0), "bookmarkLon");
    auto typed = std::dynamic_pointer_cast<TestBookmark>(saved);
    ASSERT_TRUE(typed) << "the entity's registered class is made";
    EXPECT_EQ(typed->awakeCount, 1);
    std::string uuid = saved->valueForKey("bookmarkuuid").stringValue();
    // The text form of a UUID: 32 hex digits and 4 hyphens. bookmark() passes no such value, so it
    // must be there from the insertion, and the reopened row must show the same one.
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(context()->hasChanges());
    Ref<NSError> error;
    ASSERT_TRUE(context()->save(&error));
    EXPECT_FALSE(context()->hasChanges());

    auto reopened = Stack::open(storePath());
    ASSERT_TRUE(reopened.store);
    auto rows = fetch(reopened.context, "KESTBookmark");
    ASSERT_EQ(rows.count(), 1u);
    auto row = rows[0].objectAs<NSManagedObject>();
    EXPECT_TRUE(std::dynamic_pointer_cast<TestBookmark>(row));
    EXPECT_EQ(std::dynamic_pointer_cast<TestBookmark>(row)->awakeCount, 0) << "fetching is not inserting";
    EXPECT_EQ(row->valueForKey("bookmarkName").stringValue(), "Heathrow");
    EXPECT_DOUBLE_EQ(row->valueForKey("bookmarkLat").doubleValue(), 51.47);
    EXPECT_EQ(row->valueForKey("bookmarkuuid").stringValue(), uuid);
    EXPECT_TRUE(row->valueForKey("bookmarkLon").isNumber()) << "zero stays a number";
    EXPECT_TRUE(row->valueForKey("bookmarkLatSpan").isNil()) << "unset stays nil";
    EXPECT_TRUE(row->valueForKey("bookmarkHomeSet").isNil());

    // Attributes for enumeration; an unset one reads as nil.
    Value names = row->entity()->attributesByName();
    // The entity lists the attribute although this row's value for it is nil. That separates a
    // known but unset key, which reads as nil, from an unknown one, which throws.
    EXPECT_TRUE(names.objectForKey(Value("bookmarkHomeSet")).isObject());
    EXPECT_THROW(row->valueForKey("noSuchKey"), NSException);

    // Setting nil clears a stored value.
    row->setValueForKey(Value(), "bookmarkLat");
    ASSERT_TRUE(reopened.context->save(&error));
    // A third stack again, so the nil is read from the file and not from the context that set it.
    auto third = Stack::open(storePath());
    EXPECT_TRUE(
        fetch(third.context, "KESTBookmark")[0].objectAs<NSManagedObject>()->valueForKey("bookmarkLat").isNil());
}

TEST_F(NSManagedObjectContextTest, ObjectIDsBecomePermanentAndFindTheObject)
{
    auto object = bookmark("Gatwick", 51.15);
    auto id = object->objectID();
    EXPECT_TRUE(id->isTemporaryID());
    // An inserted object can already be looked up by its temporary ID, before any save.
    EXPECT_EQ(context()->objectRegisteredForID(id), object);
    ASSERT_TRUE(context()->save(nullptr));
    EXPECT_FALSE(id->isTemporaryID());
    // Compares the ID objects themselves. The save changes the ID in place, so a reference taken
    // before it, like `id` here, stays usable afterwards.
    EXPECT_EQ(object->objectID(), id) << "the same ID object, now permanent";

    // Another context on the same coordinator finds the row by ID.
    auto other = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSMainQueueConcurrencyType);
    // Shares the coordinator but not the registered objects: the ID is unknown to this context
    // until the lookup below brings the row in from the store.
    other->setPersistentStoreCoordinator(m_stack.coordinator);
    EXPECT_FALSE(other->objectRegisteredForID(id));
    auto found = other->existingObjectWithID(id, nullptr);
    ASSERT_TRUE(found);
    // Each of the two contexts has its own object for the row, so comparing objects across
    // contexts fails even when their IDs match.
    EXPECT_NE(found, object);
    EXPECT_EQ(found->valueForKey("bookmarkName").stringValue(), "Gatwick");
    EXPECT_EQ(other->objectRegisteredForID(id), found);

    // An object outside any context is unknown to every context.
    auto loose = NSManagedObject::initWithEntityInsertIntoManagedObjectContext(
        m_stack.model->entityNamed("KESTFilterDetail"), nullptr);
    Ref<NSError> error;
    EXPECT_FALSE(context()->existingObjectWithID(loose->objectID(), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSManagedObjectReferentialIntegrityError);
    EXPECT_FALSE(context()->objectWithID(loose->objectID()));

    // A deleted and saved row is gone for everyone.
    context()->deleteObject(object);
    ASSERT_TRUE(context()->save(nullptr));
    // A fresh context, because `other` already has an object registered for this ID. Here the
    // answer has to come from the store.
    auto third = NSManagedObjectContext::init();
    third->setPersistentStoreCoordinator(m_stack.coordinator);
    EXPECT_FALSE(third->existingObjectWithID(id, nullptr));
}

TEST_F(NSManagedObjectContextTest, FetchesSeeUnsavedInsertsEditsAndDeletes)
{
    bookmark("Alpha", 10);
    auto bravo = bookmark("Bravo", 20);
    auto charlie = bookmark("Charlie", 30);
    ASSERT_TRUE(context()->save(nullptr));

    bookmark("Delta", 40); // unsaved insert
    context()->deleteObject(bravo); // unsaved delete
    charlie->setValueForKey(Value("Zulu"), "bookmarkName"); // unsaved edit
    charlie->setValueForKey(Value(5.0), "bookmarkLat");

    // An empty predicate stands for no predicate. The names are listed in ascending order, since
    // the fetch below sorts by bookmarkName.
    struct Case {
        const char* predicate;
        std::vector<std::string> names;
    };
    // The context now holds Alpha at 10, Delta at 40 and Zulu at 5, while the file still has Alpha
    // at 10, Bravo at 20 and Charlie at 30. So "bookmarkLat > 8" must drop Zulu although its
    // stored row, Charlie at 30, matches, and "bookmarkName == 'Charlie'" must find nothing
    // although the file has such a row.
    const Case cases[] = {
        { "", { "Alpha", "Delta", "Zulu" } },
        { "bookmarkLat > 8", { "Alpha", "Delta" } },
        { "bookmarkName BEGINSWITH 'Z'", { "Zulu" } },
        { "bookmarkName == 'Charlie'", {} },
        { "bookmarkName == 'Bravo'", {} },
        { "bookmarkHomeSet == nil AND bookmarkLat < 100", { "Alpha", "Delta", "Zulu" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.predicate);
        auto predicate = *c.predicate ? NSPredicate::predicateWithFormat(c.predicate) : nullptr;
        Ref<NSError> error;
        Value rows = fetch(context(), "KESTBookmark", predicate, "bookmarkName", &error);
        ASSERT_TRUE(rows.isArray()) << (error ? error->description() : "");
        EXPECT_EQ(column(rows, "bookmarkName"), c.names);
        auto request = NSFetchRequest::fetchRequestWithEntityName("KESTBookmark");
        request->setPredicate(predicate);
        // The count has to take in unsaved changes just as the fetch does; counting rows in the
        // file alone would give 3 for Alpha, Bravo and Charlie even where Bravo is deleted.
        EXPECT_EQ(context()->countForFetchRequest(request, nullptr), c.names.size());
    }

    // Without sorting, the order is store order, then inserts in insertion order.
    EXPECT_EQ(column(fetch(context(), "KESTBookmark"), "bookmarkName"),
        (std::vector<std::string> { "Alpha", "Zulu", "Delta" }));

    // Limits, descending sort and dictionaries.
    auto request = NSFetchRequest::fetchRequestWithEntityName("KESTBookmark");
    request->setSortDescriptors({ NSSortDescriptor::sortDescriptorWithKeyAscending("bookmarkLat", false) });
    // The limit must apply after unsaved changes are merged in. By descending latitude the context
    // has Delta 40, Alpha 10, Zulu 5, so two rows give Delta and Alpha. Limiting the file's rows
    // first would pick Charlie 30 and Bravo 20, one edited and one deleted.
    request->setFetchLimit(2);
    request->setResultType(NSFetchRequest::NSDictionaryResultType);
    request->setPropertiesToFetch({ "bookmarkName", "bookmarkLat", "bookmarkLon" });
    Value rows = context()->executeFetchRequest(request, nullptr);
    ASSERT_EQ(rows.count(), 2u);
    EXPECT_EQ(rows[0]["bookmarkName"].stringValue(), "Delta");
    EXPECT_EQ(rows[1]["bookmarkName"].stringValue(), "Alpha");
    // Three properties were asked for, but bookmarkLon was not set on either row, so two entries
    // remain.
    EXPECT_EQ(rows[0].count(), 2u) << "nil attributes are left out";

    // A predicate on a key the entity lacks fails as an error, not a crash.
    Ref<NSError> error;
    // A failed fetch gives nil, while a fetch that matches nothing gives an empty array, as the
    // cases above assert with isArray. Callers can tell the two apart without the error.
    EXPECT_TRUE(
        fetch(context(), "KESTBookmark", NSPredicate::predicateWithFormat("noSuchKey == 1"), {}, &error).isNil());
    ASSERT_TRUE(error);
}

TEST_F(NSManagedObjectContextTest, RollbackDiscardsEveryUnsavedChange)
{
    auto kept = bookmark("Kept", 1);
    auto edited = bookmark("Edited", 2);
    auto doomed = bookmark("Doomed", 3);
    ASSERT_TRUE(context()->save(nullptr));

    // From here there is one pending change of each kind: an insert, edits (one of them to nil,
    // which must also come back as 2) and a delete.
    auto added = bookmark("Added", 4);
    edited->setValueForKey(Value("Changed"), "bookmarkName");
    edited->setValueForKey(Value(), "bookmarkLat");
    context()->deleteObject(doomed);
    EXPECT_TRUE(doomed->isDeleted());
    EXPECT_TRUE(context()->hasChanges());

    context()->rollback();
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(added->managedObjectContext()) << "the unsaved insert left the context";
    EXPECT_EQ(edited->valueForKey("bookmarkName").stringValue(), "Edited");
    EXPECT_DOUBLE_EQ(edited->valueForKey("bookmarkLat").doubleValue(), 2);
    // The same object is live again after the rollback, so references held across it stay valid.
    EXPECT_FALSE(doomed->isDeleted());
    EXPECT_EQ(column(fetch(context(), "KESTBookmark", nullptr, "bookmarkName"), "bookmarkName"),
        (std::vector<std::string> { "Doomed", "Edited", "Kept" }));
    // With nothing left to write, a save still reports success.
    EXPECT_TRUE(context()->save(nullptr));
}

TEST_F(NSManagedObjectContextTest, RelationshipsKeepInversesAndFollowDeleteRules)
{
    auto filter
        = insert(context(), "KESTFilter", { { "filterName", Value("Heavies") }, { "filterActive", Value(true) } });
    auto altitude = insert(context(), "KESTFilterDetail", { { "filterDetailType", Value(4) } });
    auto speed = insert(context(), "KESTFilterDetail", { { "filterDetailType", Value(5) } });
    EXPECT_DOUBLE_EQ(altitude->valueForKey("filterUpperLimit").doubleValue(), 1.0) << "model default";
    // One detail is linked from the to-many side and the other from the to-one side. Both ways
    // must update both ends, hence two children on the filter and a parent on `altitude`.
    filter->addRelatedObject("childFilter", altitude);
    speed->setValueForKey(Value(filter), "parentFilter");
    EXPECT_EQ(filter->valueForKey("childFilter").count(), 2u);
    EXPECT_EQ(altitude->valueForKey("parentFilter").objectAs<NSManagedObject>(), filter);
    ASSERT_TRUE(context()->save(nullptr));

    // A boolean compared with YES: unset counts as off, like NO.
    auto off = insert(context(), "KESTFilter", { { "filterName", Value("Off") }, { "filterActive", Value(false) } });
    insert(context(), "KESTFilter", { { "filterName", Value("Unset") } });
    auto active = NSPredicate::predicateWithFormat("(filterActive = YES)");
    EXPECT_EQ(column(fetch(context(), "KESTFilter", active), "filterName"), std::vector<std::string> { "Heavies" });
    // Now no filter matches: Heavies is nil by an unsaved edit, Off is false and Unset has no
    // value.
    filter->setValueForKey(Value(), "filterActive");
    EXPECT_EQ(fetch(context(), "KESTFilter", active).count(), 0u);
    // Drops the unsaved Off and Unset and restores Heavies to active. The checks below depend on
    // this, as they expect a single filter in the file.
    context()->rollback();
    EXPECT_FALSE(off->managedObjectContext());
    EXPECT_EQ(fetch(context(), "KESTFilter", active).count(), 1u);

    // Read back in a fresh stack: the to-many comes from the stored to-one side.
    {
        // This stack lives just within the block and rolls its changes back, so the file still
        // holds the filter and both details for the cascade test below.
        auto reopened = Stack::open(storePath());
        auto filters = fetch(reopened.context, "KESTFilter");
        ASSERT_EQ(filters.count(), 1u);
        auto stored = filters[0].objectAs<NSManagedObject>();
        Value details = stored->valueForKey("childFilter");
        ASSERT_EQ(details.count(), 2u);
        EXPECT_EQ(
            details[0].objectAs<NSManagedObject>()->valueForKey("parentFilter").objectAs<NSManagedObject>(), stored);
        // Nullify: deleting a detail takes it out of its filter at once.
        reopened.context->deleteObject(details[0].objectAs<NSManagedObject>());
        // The set shrinks on deletion itself, without waiting for a save.
        EXPECT_EQ(stored->valueForKey("childFilter").count(), 1u);
        // Moving the other detail away empties the set.
        stored->removeRelatedObject("childFilter", details[1].objectAs<NSManagedObject>());
        EXPECT_EQ(stored->valueForKey("childFilter").count(), 0u);
        reopened.context->rollback();
        // Brings back both the deleted detail and the one taken out of the set.
        EXPECT_EQ(stored->valueForKey("childFilter").count(), 2u);
    }

    // Cascade: deleting the filter deletes its details, in the context and in the file.
    context()->deleteObject(filter);
    // The cascade marks the details as soon as the filter is deleted; the save then carries all
    // three deletions to the file.
    EXPECT_TRUE(altitude->isDeleted());
    EXPECT_TRUE(speed->isDeleted());
    EXPECT_EQ(fetch(context(), "KESTFilterDetail").count(), 0u);
    ASSERT_TRUE(context()->save(nullptr));
    auto reopened = Stack::open(storePath());
    EXPECT_EQ(fetch(reopened.context, "KESTFilter").count(), 0u);
    EXPECT_EQ(fetch(reopened.context, "KESTFilterDetail").count(), 0u);
}

// Writes down each change it is told of as "keyPath=newValue", in order of arrival. Comparing the
// whole list therefore checks the values, the order and that no extra notification came.
class ChangeRecorder : public NSObject {
    VX_OBJECT(ChangeRecorder, NSObject)
public:
    explicit ChangeRecorder(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<ChangeRecorder> init() { return make<ChangeRecorder>(); }
    void observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>&, const Value& change, void*) override
    {
        // A nil new value prints as <null>, which is how clearing filterName shows up in the
        // expected list.
        seen.push_back(keyPath + "=" + change[NSKeyValueChangeNewKey].description());
    }
    std::vector<std::string> seen;
};

TEST_F(NSManagedObjectContextTest, ObserversSeeAttributeAndInverseChanges)
{
    auto filter = insert(context(), "KESTFilter");
    auto detail = insert(context(), "KESTFilterDetail");
    auto recorder = ChangeRecorder::init();
    filter->addObserver(recorder, "filterName", NSObject::NSKeyValueObservingOptionNew, nullptr);
    // A count over the to-many set. It has to fire when the set grows through the detail's
    // parentFilter, although nothing is set on the filter directly.
    filter->addObserver(recorder, "childFilter.@count", NSObject::NSKeyValueObservingOptionNew, nullptr);
    filter->setValueForKey(Value("Night"), "filterName");
    detail->setValueForKey(Value(filter), "parentFilter"); // the inverse set grows
    filter->setValueForKey(Value(), "filterName");
    EXPECT_EQ(
        recorder->seen, (std::vector<std::string> { "filterName=Night", "childFilter.@count=1", "filterName=<null>" }));
    filter->removeObserver(recorder, "filterName");
    filter->removeObserver(recorder, "childFilter.@count");
}

TEST_F(NSManagedObjectContextTest, ObjectsOutsideAnyContextHoldRelationships)
{
    auto filterEntity = m_stack.model->entityNamed("KESTFilter");
    auto detailEntity = m_stack.model->entityNamed("KESTFilterDetail");
    // With a null context the object belongs to no store, yet it still has its entity, and so its
    // defaults and its relationships.
    auto mock = NSManagedObject::initWithEntityInsertIntoManagedObjectContext(filterEntity, nullptr);
    auto draft = NSManagedObject::initWithEntityInsertIntoManagedObjectContext(detailEntity, nullptr);
    draft->setValueForKey(Value("BAW"), "filterDetail");
    mock->addRelatedObject("childFilter", draft);
    EXPECT_EQ(draft->valueForKey("parentFilter").objectAs<NSManagedObject>(), mock);
    EXPECT_EQ(draft->valueForKey("filterDetailType").intValue(), 0) << "defaults apply without a context";
    EXPECT_FALSE(draft->managedObjectContext());

    context()->deleteObject(draft); // forgotten, no effect
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(fetch(context(), "KESTFilterDetail").count(), 0u);

    // Relating a stored object to a draft leaves the draft out of the store: saving such a
    // dangling reference fails and keeps the changes.
    auto stored = insert(context(), "KESTFilter", { { "filterName", Value("Stored") } });
    // Sets the link from the draft's side. `stored` is in a context and the draft is not, so the
    // inverse set stays empty and the link must be added from the other side to make the save
    // fail.
    draft->setValueForKey(Value(stored), "parentFilter");
    EXPECT_EQ(stored->valueForKey("childFilter").count(), 0u) << "only objects of the same context join the inverse";
    stored->addRelatedObject("childFilter", draft);
    Ref<NSError> error;
    EXPECT_FALSE(context()->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSManagedObjectValidationError);
    // A failed save loses nothing, so the same changes can be saved once the cause is removed, as
    // happens below.
    EXPECT_TRUE(context()->hasChanges());

    // Inserting the draft into the context makes it an ordinary object.
    context()->insertObject(draft);
    ASSERT_TRUE(context()->save(&error)) << error->description();
    auto reopened = Stack::open(storePath());
    auto details = fetch(reopened.context, "KESTFilterDetail");
    ASSERT_EQ(details.count(), 1u);
    // Following parentFilter to the filter's name shows that the link reached the file, not just
    // the detail's row.
    EXPECT_EQ(
        details[0].objectAs<NSManagedObject>()->valueForKeyPath("parentFilter.filterName").stringValue(), "Stored");
}

TEST_F(NSManagedObjectContextTest, ChildContextsPushSavesIntoTheirParent)
{
    auto main = context();
    auto child = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSPrivateQueueConcurrencyType);
    child->setParentContext(main);
    // The child was given no coordinator of its own; it answers with its parent's.
    EXPECT_EQ(child->persistentStoreCoordinator(), m_stack.coordinator);
    auto existing = bookmark("Existing", 1);
    ASSERT_TRUE(main->save(nullptr));

    // The main thread waits on the child, whose block waits on the main context: both run here.
    bool ranNested = false;
    // Lives outside the block because the block fills it by reference. That works since
    // performBlockAndWait returns after the block has finished.
    Ref<NSManagedObjectID> childID;
    child->performBlockAndWait([&] {
        EXPECT_TRUE(NSThread::isMainThread());
        auto inChild = insert(child, "KESTBookmark", { { "bookmarkName", Value("FromChild") } });
        EXPECT_EQ(std::dynamic_pointer_cast<TestBookmark>(inChild)->awakeCount, 1)
            << "awakeFromInsert runs in child contexts";
        childID = inChild->objectID();
        auto stored = fetch(child, "KESTBookmark", nullptr, "bookmarkName");
        // The child sees the row saved by its parent together with its own unsaved insert.
        EXPECT_EQ(column(stored, "bookmarkName"), (std::vector<std::string> { "Existing", "FromChild" }));
        // Sorting by name puts Existing before FromChild, so index 0 is the row that `main` also
        // holds as `existing`.
        stored[0].objectAs<NSManagedObject>()->setValueForKey(Value("Renamed"), "bookmarkName");
        Ref<NSError> error;
        EXPECT_TRUE(child->save(&error));
        main->performBlockAndWait([&] {
            ranNested = true;
            // The child's save went no further than its parent, which now has unsaved changes; the
            // file gets them by the parent's own save on the next line.
            EXPECT_TRUE(main->hasChanges());
            EXPECT_TRUE(main->save(&error));
        });
    });
    EXPECT_TRUE(ranNested);
    EXPECT_FALSE(main->hasChanges());
    // The parent's own object took on the child's edit, with no new fetch.
    EXPECT_EQ(existing->valueForKey("bookmarkName").stringValue(), "Renamed");
    EXPECT_FALSE(childID->isTemporaryID()) << "the parent's save made the shared ID permanent";
    EXPECT_TRUE(main->objectRegisteredForID(childID));

    // Asynchronous work on the child's own queue.
    child->performBlock([&] {
        EXPECT_FALSE(NSThread::isMainThread());
        auto rows = fetch(child, "KESTBookmark");
        for (const auto& row : rows.elements())
            row.objectAs<NSManagedObject>()->setValueForKey(Value(), "bookmarkName");
        // Waiting on our own queue from inside it runs at once.
        child->performBlockAndWait([&] { EXPECT_TRUE(child->save(nullptr)); });
        // Queued after the child's save has finished, so the parent has the changes by the time it
        // saves them.
        main->performBlock([&] { EXPECT_TRUE(main->save(nullptr)); });
    });
    // The blocks capture locals by reference and one queues another on the main context. Both must
    // have run before the file is read and before those locals go out of scope.
    drainAll();
    auto reopened = Stack::open(storePath());
    auto rows = fetch(reopened.context, "KESTBookmark");
    ASSERT_EQ(rows.count(), 2u);
    for (const auto& row : rows.elements())
        EXPECT_TRUE(row.objectAs<NSManagedObject>()->valueForKey("bookmarkName").isNil());

    // A child's delete reaches the store through the parent.
    child->performBlockAndWait([&] {
        auto all = fetch(child, "KESTBookmark");
        EXPECT_EQ(all.count(), 2u);
        for (const auto& row : all.elements())
            child->deleteObject(row.objectAs<NSManagedObject>());
        EXPECT_EQ(child->deletedObjects().size(), 2u);
        EXPECT_TRUE(child->save(nullptr));
    });
    // The parent hides the rows as soon as the child has saved its deletions. The file loses them
    // with the parent's save, which is checked last.
    EXPECT_EQ(fetch(main, "KESTBookmark").count(), 0u);
    EXPECT_TRUE(main->save(nullptr));
    EXPECT_EQ(fetch(Stack::open(storePath()).context, "KESTBookmark").count(), 0u);
}

TEST_F(NSManagedObjectContextTest, PostsChangesAndMergesThemIntoOtherContexts)
{
    auto keep = bookmark("Keep", 1);
    auto drop = bookmark("Drop", 2);
    ASSERT_TRUE(context()->save(nullptr));

    auto other = NSManagedObjectContext::init();
    other->setPersistentStoreCoordinator(m_stack.coordinator);
    // Loads the rows before the change, so this context holds its own copies of the old values for
    // the merge to update.
    auto otherRows = fetch(other, "KESTBookmark", nullptr, "bookmarkName");
    ASSERT_EQ(otherRows.count(), 2u);
    // Sorted by name, Drop comes before Keep, the reverse of the order they were inserted in.
    auto otherDrop = otherRows[0].objectAs<NSManagedObject>();
    auto otherKeep = otherRows[1].objectAs<NSManagedObject>();

    std::vector<Ref<NSNotification>> saves;
    std::vector<Ref<NSNotification>> changes;
    auto center = NSNotificationCenter::defaultCenter();
    // Limited to notifications sent by this context. The callback writes to local vectors by
    // reference, so the token has to be removed before they go out of scope.
    auto saveToken = center->addObserverForName(std::string(NSManagedObjectContextDidSaveNotification), context(),
        nullptr, [&](const Ref<NSNotification>& note) { saves.push_back(note); });
    auto changeToken = center->addObserverForName(std::string(NSManagedObjectContextObjectsDidChangeNotification),
        context(), nullptr, [&](const Ref<NSNotification>& note) { changes.push_back(note); });

    keep->setValueForKey(Value("Kept"), "bookmarkName");
    context()->deleteObject(drop);
    auto added = bookmark("Added", 3);
    ASSERT_TRUE(context()->save(nullptr));
    center->removeObserver(saveToken);
    center->removeObserver(changeToken);

    ASSERT_EQ(saves.size(), 1u);
    const Value& info = saves[0]->userInfo();
    EXPECT_EQ(info[NSInsertedObjectsKey].count(), 1u);
    EXPECT_EQ(info[NSInsertedObjectsKey][0].objectAs<NSManagedObject>(), added);
    EXPECT_EQ(info[NSUpdatedObjectsKey].count(), 1u);
    EXPECT_EQ(info[NSUpdatedObjectsKey][0].objectAs<NSManagedObject>(), keep);
    EXPECT_EQ(info[NSDeletedObjectsKey].count(), 1u);
    // The edit, the delete and the insert made before the save arrive as one change notification,
    // not three.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]->userInfo()[NSInsertedObjectsKey].count(), 1u);

    other->mergeChangesFromContextDidSaveNotification(saves[0]);
    // The merge refreshes the object already held, drops the deleted row's registration and makes
    // the new row visible to a fetch.
    EXPECT_EQ(otherKeep->valueForKey("bookmarkName").stringValue(), "Kept");
    EXPECT_FALSE(other->objectRegisteredForID(otherDrop->objectID()));
    EXPECT_EQ(column(fetch(other, "KESTBookmark", nullptr, "bookmarkName"), "bookmarkName"),
        (std::vector<std::string> { "Added", "Kept" }));

    // A save without changes posts nothing and writes nothing.
    saves.clear();
    // The earlier observer was removed, so a new one is needed; without it the empty list below
    // would prove nothing.
    saveToken = center->addObserverForName(std::string(NSManagedObjectContextDidSaveNotification), context(), nullptr,
        [&](const Ref<NSNotification>& note) { saves.push_back(note); });
    EXPECT_TRUE(context()->save(nullptr));
    center->removeObserver(saveToken);
    EXPECT_TRUE(saves.empty());
}

TEST(NSManagedObjectContextValidation, FailedSaveReportsAndKeepsChanges)
{
    TemporarySandbox sandbox;
    // The false makes `name` mandatory, which the first case below violates by leaving it nil.
    auto entity = NSEntityDescription::entity("Thing", "",
        { NSAttributeDescription::attribute("name", NSAttributeDescription::NSStringAttributeType, false, Value()),
            NSAttributeDescription::attribute(
                "count", NSAttributeDescription::NSInteger32AttributeType, true, Value()) },
        {});
    auto model = NSManagedObjectModel::modelWithEntities({ entity });
    ASSERT_TRUE(model);
    auto stack = Stack::open(sandbox.path("things.sqlite"), model, Value());
    ASSERT_TRUE(stack.store);

    struct Case {
        const char* name;
        Value nameValue;
        Value countValue;
        int32_t code;
    };
    // Each case breaks one rule and keeps the other attribute valid, so the error code shows which
    // rule was caught. Inserting bad values is accepted; they are refused at the save.
    const Case cases[] = {
        { "mandatory missing", Value(), Value(1), NSValidationMissingMandatoryPropertyError },
        { "wrong type", Value("x"), Value("many"), NSManagedObjectValidationError },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto thing = insert(stack.context, "Thing", { { "name", c.nameValue }, { "count", c.countValue } });
        Ref<NSError> error;
        EXPECT_FALSE(stack.context->save(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_TRUE(stack.context->hasChanges());
        // Drops the invalid object. Left in the context, it would make the next case's save fail
        // for the wrong reason.
        stack.context->rollback();
    }
    EXPECT_EQ(fetch(Stack::open(sandbox.path("things.sqlite"), model, Value()).context, "Thing").count(), 0u);
}

TEST(NSManagedObjectContextValidation, DenyRuleBlocksDeletingAnOwnerWithMembers)
{
    TemporarySandbox sandbox;
    // The two relationships name each other as inverses, so setting an item's owner also fills the
    // owner's items, which the deny rule looks at.
    auto owner = NSEntityDescription::entity("Owner", "", {},
        { NSRelationshipDescription::relationship("items", "Item", "owner",
            NSRelationshipDescription::Cardinality::ToMany, NSRelationshipDescription::Optionality::Optional,
            NSRelationshipDescription::NSDenyDeleteRule) });
    auto item = NSEntityDescription::entity("Item", "", {},
        { NSRelationshipDescription::relationship("owner", "Owner", "items",
            NSRelationshipDescription::Cardinality::ToOne, NSRelationshipDescription::Optionality::Optional,
            NSRelationshipDescription::NSNullifyDeleteRule) });
    auto model = NSManagedObjectModel::modelWithEntities({ owner, item });
    ASSERT_TRUE(model);
    auto stack = Stack::open(sandbox.path("owners.sqlite"), model, Value());
    ASSERT_TRUE(stack.store);
    auto boss = insert(stack.context, "Owner");
    auto thing = insert(stack.context, "Item", { { "owner", Value(boss) } });
    ASSERT_TRUE(stack.context->save(nullptr));

    // The deletion is accepted here; the deny rule answers at the save.
    stack.context->deleteObject(boss);
    Ref<NSError> error;
    EXPECT_FALSE(stack.context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSValidationRelationshipDeniedDeleteError);
    // Restores the owner, so the second attempt starts from the saved pair.
    stack.context->rollback();

    // With its one item deleted in the same save, the owner has no members left and the deny rule
    // lets it go.
    stack.context->deleteObject(thing);
    stack.context->deleteObject(boss);
    EXPECT_TRUE(stack.context->save(&error));
    EXPECT_EQ(fetch(stack.context, "Owner").count(), 0u);
}

} // namespace

namespace {

// Related objects hold each other. A context breaks the links of the objects it lets go of (it
// goes away, is reset, rolls back their insertion, or saves their deletion), so they go with
// it; objects outside any context keep each other until someone unlinks them.
TEST_F(NSManagedObjectContextTest, RelatedObjectsGoOnceTheirContextLetsGoOfThem)
{
    enum class LetGo { ContextGoes, Reset, RolledBack, DeletedAndSaved, UnlinkedOutsideAnyContext };
    struct Case {
        const char* name;
        LetGo how;
    };
    const Case cases[] = {
        { "context goes", LetGo::ContextGoes },
        { "reset", LetGo::Reset },
        { "insertion rolled back", LetGo::RolledBack },
        { "deleted and saved", LetGo::DeletedAndSaved },
        { "unlinked outside any context", LetGo::UnlinkedOutsideAnyContext },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto scratch
            = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSMainQueueConcurrencyType);
        // A context for each case, so one can be reset or destroyed without touching the fixture's
        // own.
        scratch->setPersistentStoreCoordinator(m_stack.coordinator);
        // Weak references watch whether the objects are freed without keeping them alive.
        Weak<NSManagedObject> weakFilter;
        Weak<NSManagedObject> weakDetail;
        {
            // The strong references end with this block. After it, just the context or the pair's
            // links to each other could keep the objects alive.
            Ref<NSManagedObject> filter;
            Ref<NSManagedObject> detail;
            if (c.how == LetGo::UnlinkedOutsideAnyContext) {
                filter = NSManagedObject::initWithEntityInsertIntoManagedObjectContext(
                    m_stack.model->entityNamed("KESTFilter"), nullptr);
                detail = NSManagedObject::initWithEntityInsertIntoManagedObjectContext(
                    m_stack.model->entityNamed("KESTFilterDetail"), nullptr);
            } else {
                filter = insert(scratch, "KESTFilter", { { "filterName", Value(c.name) } });
                detail = insert(scratch, "KESTFilterDetail", { { "filterDetail", Value("BAW") } });
            }
            filter->addRelatedObject("childFilter", detail);
            ASSERT_EQ(detail->valueForKey("parentFilter").objectAs<NSManagedObject>(), filter);
            weakFilter = filter;
            weakDetail = detail;
            switch (c.how) {
            case LetGo::ContextGoes:
                // Only saves here; the context itself is released after the block, once the strong
                // references are gone.
                ASSERT_TRUE(scratch->save(nullptr));
                break;
            case LetGo::Reset:
                ASSERT_TRUE(scratch->save(nullptr));
                scratch->reset();
                break;
            case LetGo::RolledBack:
                // There is no save before this, so the rollback undoes the insertion and puts both
                // objects out of the context.
                scratch->rollback();
                EXPECT_FALSE(filter->managedObjectContext());
                break;
            case LetGo::DeletedAndSaved:
                ASSERT_TRUE(scratch->save(nullptr));
                // Deleting the filter takes the detail with it by the cascade rule, so the second
                // save covers both objects.
                scratch->deleteObject(filter);
                ASSERT_TRUE(scratch->save(nullptr));
                break;
            case LetGo::UnlinkedOutsideAnyContext:
                // Clearing one end also empties the other, which breaks the cycle in both
                // directions.
                detail->setValueForKey(Value(), "parentFilter");
                EXPECT_EQ(filter->valueForKey("childFilter").count(), 0u);
                break;
            }
        }
        // In the other cases `scratch` outlives the checks below, which shows that the objects are
        // freed while their context still exists.
        if (c.how == LetGo::ContextGoes)
            scratch = nullptr;
        // Runs what is still queued before the checks, since pending work that holds an object
        // would keep it alive.
        drainAll();
        EXPECT_TRUE(weakFilter.expired());
        EXPECT_TRUE(weakDetail.expired());
    }
}

} // namespace
