/*
 * Checks how a managed object model is built, from resource files and from JSON descriptions. The
 * first test loads three models and compares chosen entities, attributes, ranges and relationships
 * with a table of expected values. The second hands descriptions with a defect in each to the
 * model builder and wants no model and a Cocoa error back. Both walk their tables in a loop under
 * a trace naming the row, since the same assertions serve every row and a failure would not
 * otherwise say which one it met.
 */
#include "coredata/NSRelationshipDescription.h"
#include "coredata/tests/CoreDataTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

using Type = NSAttributeDescription::AttributeType;

TEST(NSManagedObjectModel, LoadsTheApplicationModelsFromResources)
{
    auto model = currentModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->versionIdentifier(), "Volantrix 2");
    // Despite the variable's name this is a separate model, with an entity called Event; the
    // earlier version of the application's own model is the one held in first.
    auto older = NSManagedObjectModel::initWithContentsOfURL(resourcePath("ThornquillLocation", "mom"));
    ASSERT_TRUE(older);

    auto first = modelVersion("Volantrix");
    ASSERT_TRUE(first);

    // The numbers whose nature bounds them have their range: a latitude's -90 to 90, a
    // longitude's -180 to 180, a region's spans up to 180 and 360 degrees, the filter limits'
    // fractions 0 to 1, an alert's edges -180 to 180 (an alert anywhere has latitudes of 180).
    struct Case {
        // Each row carries its own model, so one table can cover all three.
        Ref<NSManagedObjectModel> model;
        const char* entity;
        const char* attribute;
        Type type;
        // Value() stands for no default at all, which is not the same as a default of zero:
        // alertID expects nil where alertTimesRun expects Value(0).
        Value defaultValue;
        // Left empty, the bounds say that the attribute must have no range, not that its range is
        // unchecked.
        std::optional<double> min {};
        std::optional<double> max {};
    };
    const Case cases[] = {
        { model, "KESTBookmark", "bookmarkName", NSAttributeDescription::NSStringAttributeType, Value() },
        { model, "KESTBookmark", "bookmarkLatSpan", NSAttributeDescription::NSDoubleAttributeType, Value(), 0, 180 },
        { model, "KESTBookmark", "bookmarkLat", NSAttributeDescription::NSDoubleAttributeType, Value(), -90, 90 },
        { first, "KESTBookmark", "bookmarkLon", NSAttributeDescription::NSDoubleAttributeType, Value(), -180, 180 },
        { model, "KESTBookmark", "bookmarkLonSpan", NSAttributeDescription::NSDoubleAttributeType, Value(), 0, 360 },
        { model, "KESTBookmark", "bookmarkHomeSet", NSAttributeDescription::NSBooleanAttributeType, Value() },
        { model, "KESTFilter", "filterActive", NSAttributeDescription::NSBooleanAttributeType, Value() },
        { model, "KESTFilterDetail", "filterDetailType", NSAttributeDescription::NSInteger32AttributeType, Value(0) },
        { model, "KESTFilterDetail", "filterUpperLimit", NSAttributeDescription::NSFloatAttributeType, Value(1.0f), 0,
            1 },
        { model, "KESTFilterDetail", "filterLowerLimit", NSAttributeDescription::NSFloatAttributeType, Value(0.0f), 0,
            1 },
        { model, "KESTFilterDetail", "filterAirportType", NSAttributeDescription::NSInteger32AttributeType, Value(0) },
        { model, "KESTFilterDetail", "filterTitle", NSAttributeDescription::NSStringAttributeType, Value() },
        { model, "KESTAlert", "alertID", NSAttributeDescription::NSInteger32AttributeType, Value() },
        // An alert's area's edge is its centre plus or minus half its span: across the
        // antimeridian, a longitude past 180 degrees.
        { model, "KESTAlert", "alertMinLon", NSAttributeDescription::NSDoubleAttributeType, Value(), -360, 360 },
        { model, "KESTAlert", "alertMaxLat", NSAttributeDescription::NSDoubleAttributeType, Value(), -180, 180 },
        { model, "KESTAlert", "alertTimesRun", NSAttributeDescription::NSInteger32AttributeType, Value(0) },
        { older, "Event", "lonspan", NSAttributeDescription::NSDoubleAttributeType, Value(), 0, 360 },
        { older, "Event", "lat", NSAttributeDescription::NSDoubleAttributeType, Value(), -90, 90 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.entity) + "." + c.attribute);
        auto entity = c.model->entityNamed(c.entity);
        // ASSERT leaves the whole test, not just this row, because the lines below dereference the
        // pointer.
        ASSERT_TRUE(entity);
        auto attribute = entity->attributeNamed(c.attribute);
        ASSERT_TRUE(attribute);
        EXPECT_EQ(attribute->attributeType(), c.type);
        // Optionality has no column in the table: every attribute listed there has to be optional.
        EXPECT_TRUE(attribute->isOptional());
        // Nil is compared apart from the value, so a missing default cannot pass for a zero one,
        // whatever isEqual makes of nil.
        EXPECT_EQ(attribute->defaultValue().isNil(), c.defaultValue.isNil());
        EXPECT_TRUE(attribute->defaultValue().isEqual(c.defaultValue));
        // Two empty optionals compare equal and an empty one differs from any number, so a bound
        // present on one side only fails too.
        EXPECT_EQ(attribute->range().min, c.min);
        EXPECT_EQ(attribute->range().max, c.max);
        if (c.min && c.max) {
            // Both bounds belong to the range: a latitude takes -90 and 90 but not -90.5 or 90.5,
            // a filter limit takes 0 and 1 but not -0.5 or 1.5.
            EXPECT_TRUE(attribute->isWithinRange(*c.min) && attribute->isWithinRange(*c.max));
            EXPECT_FALSE(attribute->isWithinRange(*c.min - 0.5));
            EXPECT_FALSE(attribute->isWithinRange(*c.max + 0.5));
            // NaN compares false with every number, so a check that only looked for values below
            // the minimum or above the maximum would let it in.
            EXPECT_FALSE(attribute->isWithinRange(std::nan("")));
        } else {
            // Without bounds even a huge negative number counts as within range, and here that
            // holds for the text and boolean attributes as well.
            EXPECT_TRUE(attribute->isWithinRange(-1e300));
        }
    }

    // The totals catch an attribute added or dropped that the table above does not list.
    EXPECT_EQ(model->entityNamed("KESTAlert")->attributesByName().count(), 12u);
    EXPECT_EQ(older->entityNamed("Event")->attributesByName().count(), 5u);
    EXPECT_EQ(model->entityNamed("KESTBookmark")->managedObjectClassName(), "KESTBookmark");
    EXPECT_EQ(older->entityNamed("Event")->managedObjectClassName(), "NSManagedObject");

    auto children = model->entityNamed("KESTFilter")->relationshipNamed("childFilter");
    ASSERT_TRUE(children);
    EXPECT_TRUE(children->isToMany());
    // Cascade on this side and nullify on the other: deleting a filter deletes its children, while
    // deleting a child leaves its parent in place.
    EXPECT_EQ(children->deleteRule(), NSRelationshipDescription::NSCascadeDeleteRule);
    auto parent = model->entityNamed("KESTFilter")->inverseOf(children);
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->name(), "parentFilter");
    EXPECT_FALSE(parent->isToMany());
    EXPECT_EQ(parent->deleteRule(), NSRelationshipDescription::NSNullifyDeleteRule);

    // The older version lacks what the current one added.
    EXPECT_FALSE(first->entityNamed("KESTAlert"));
    // The entity is in both versions and only the attribute is new; the store migration test
    // relies on this difference when it expects the default 0 in an old row.
    EXPECT_FALSE(first->entityNamed("KESTFilterDetail")->attributeNamed("filterAirportType"));
}

TEST(NSManagedObjectModel, RejectsInvalidDescriptions)
{
    // Returns the whole parsed description, not one entity. Parse errors are not collected here,
    // so a row has to be well-formed JSON for its named defect to be the one under test.
    auto entity
        = [](const char* json) { return NSJSONSerialization::JSONObjectWithData(std::string(json), 0, nullptr); };
    struct Case {
        const char* name;
        const char* json;
    };
    const Case cases[] = {
        { "unknown type", R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"Quaternion"}]}]})" },
        { "default of wrong type",
            R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"Integer32","default":"seven"}]}]})" },
        { "duplicate property",
            R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"String"},{"name":"x","type":"Double"}]}]})" },
        { "duplicate entity", R"({"entities":[{"name":"A"},{"name":"A"}]})" },
        { "unknown destination", R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"B"}]}]})" },
        { "inverse mismatch",
            R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"B","inverse":"a"}]},
                                   {"name":"B","relationships":[{"name":"a","destination":"A","inverse":"other"}]}]})" },
        { "to-many without inverse",
            R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"B","toMany":true}]},{"name":"B"}]})" },
        { "unknown delete rule",
            R"({"entities":[{"name":"A","relationships":[{"name":"b","destination":"A","deleteRule":"Explode"}]}]})" },
        { "no entities", R"({"name":"A"})" },
        { "range of a text", R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"String","min":0}]}]})" },
        { "range bound not a number",
            R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"Double","max":"ninety"}]}]})" },
        { "empty range", R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"Double","min":1,"max":0}]}]})" },
        { "default outside the range",
            R"({"entities":[{"name":"A","attributes":[{"name":"x","type":"Float","min":0,"max":1,"default":2}]}]})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop, so an error left by an earlier row cannot satisfy the check of
        // a later one.
        Ref<NSError> error;
        EXPECT_FALSE(NSManagedObjectModel::modelWithDescription(entity(c.json), &error));
        ASSERT_TRUE(error);
        // Only the domain is compared, which leaves the error codes free to differ between
        // defects.
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
    }
    EXPECT_FALSE(NSManagedObjectModel::initWithContentsOfURL("/nonexistent/Model.mom"));
}

} // namespace
