/*
 * Builds a checked set of entities from a JSON model file, a parsed description or entities made
 * in code. A file is read and its current version picked, each entity is then built and checked by
 * itself, and modelWithEntities last checks names and relationships across the whole set. Parsed
 * models and those made in code both pass through that last step, so its rules hold for either. A
 * failed check gives nullptr instead of a partial model.
 */
#include "coredata/NSManagedObjectModel.h"

#include "coredata/CoreDataErrors.h"
#include "coredata/NSAttributeDescription.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSRelationshipDescription.h"
#include "foundation/NSJSONSerialization.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

VX_REGISTER_CLASS(NSManagedObjectModel);

namespace {

bool fail(Ref<NSError>* error, const std::string& why)
{
    reportError(error, coreDataError(NSCoreDataError, "The model description is not valid: " + why));
    return false;
}

// Checks only what one entity can show by itself. A relationship's destination and inverse stay
// plain names here, because the entity they name may come later in the list; modelWithEntities
// resolves them.
Ref<NSEntityDescription> entityFromDescription(const Value& description, Ref<NSError>* error)
{
    const Value& name = description["name"];
    if (!name.isString() || name.string().empty()) {
        fail(error, "an entity has no name");
        return nullptr;
    }
    std::vector<Ref<NSAttributeDescription>> attributes;
    std::vector<Ref<NSRelationshipDescription>> relationships;
    // Shared by attributes and relationships: a to-one is kept as a column beside the attributes'
    // columns, so an attribute and a relationship both named "owner" would clash in one table.
    std::set<std::string> seen;
    for (const auto& attribute : description["attributes"].elements()) {
        const Value& attributeName = attribute["name"];
        auto type = NSAttributeDescription::typeNamed(attribute["type"].stringValue());
        if (!attributeName.isString() || attributeName.string().empty()
            || type == NSAttributeDescription::NSUndefinedAttributeType) {
            fail(error, "attribute of " + name.string() + " without a name or a known type");
            return nullptr;
        }
        if (!seen.insert(attributeName.string()).second) {
            fail(error, "property " + attributeName.string() + " appears twice in " + name.string());
            return nullptr;
        }
        bool optional = attribute["optional"].isNil() ? true : attribute["optional"].boolValue();
        Value defaultValue = attribute["default"];
        // A JSON null becomes the same nil Value as a missing key, so there is one form of "no
        // default" from here on.
        if (defaultValue.isNull())
            defaultValue = Value();
        // A number's range, where the model gives one: "min" and "max", each a number.
        NSAttributeDescription::Range range;
        // Boolean counts as numeric here, so it may carry a range like the integer and floating
        // types.
        bool numeric = type != NSAttributeDescription::NSStringAttributeType
            && type != NSAttributeDescription::NSDateAttributeType
            && type != NSAttributeDescription::NSBinaryDataAttributeType;
        // Each pass writes through a pointer to one end of the range. A bound that is missing or
        // null leaves its end unset, so a range may be open on either side.
        for (auto [key, end] : { std::pair { "min", &range.min }, std::pair { "max", &range.max } }) {
            const Value& bound = attribute[key];
            if (bound.isNil() || bound.isNull())
                continue;
            // NaN has to be refused here: comparisons with it are false, so the test for an empty
            // range below would let it through.
            if (!numeric || !bound.isNumber() || std::isnan(bound.doubleValue())) {
                fail(error,
                    std::string("the ") + key + " of " + name.string() + "." + attributeName.string()
                        + " is no number, or its attribute holds none");
                return nullptr;
            }
            *end = bound.doubleValue();
        }
        // Equal bounds pass; a min of 10 with a max of 3 does not. With only one end given there
        // is nothing to compare.
        if (range.min && range.max && *range.min > *range.max) {
            fail(error, "the range of " + name.string() + "." + attributeName.string() + " is empty");
            return nullptr;
        }
        auto made = NSAttributeDescription::attribute(attributeName.string(), type, optional, defaultValue, range);
        // The attribute is made before its default is checked because the attribute itself does
        // the checking. The value tested is the one it holds, read back through defaultValue().
        if (!made->acceptsValue(made->defaultValue())) {
            fail(error, "default of " + name.string() + "." + attributeName.string() + " does not fit its type");
            return nullptr;
        }
        // Type and range are separate tests: with a max of 10, a default of 12 can fit an integer
        // type and still be refused here.
        if (made->defaultValue().isNumber() && !made->isWithinRange(made->defaultValue().doubleValue())) {
            fail(error, "default of " + name.string() + "." + attributeName.string() + " is outside its range");
            return nullptr;
        }
        attributes.push_back(made);
    }
    for (const auto& relationship : description["relationships"].elements()) {
        const Value& relationshipName = relationship["name"];
        const Value& destination = relationship["destination"];
        if (!relationshipName.isString() || relationshipName.string().empty() || !destination.isString()) {
            fail(error, "relationship of " + name.string() + " without a name or a destination");
            return nullptr;
        }
        if (!seen.insert(relationshipName.string()).second) {
            fail(error, "property " + relationshipName.string() + " appears twice in " + name.string());
            return nullptr;
        }
        auto rule = NSRelationshipDescription::NSNullifyDeleteRule;
        if (!relationship["deleteRule"].isNil()
            && !NSRelationshipDescription::ruleNamed(relationship["deleteRule"].stringValue(), rule)) {
            fail(error, "unknown delete rule on " + name.string() + "." + relationshipName.string());
            return nullptr;
        }
        using Cardinality = NSRelationshipDescription::Cardinality;
        using Optionality = NSRelationshipDescription::Optionality;
        bool optional = relationship["optional"].isNil() ? true : relationship["optional"].boolValue();
        relationships.push_back(NSRelationshipDescription::relationship(relationshipName.string(), destination.string(),
            relationship["inverse"].stringValue(),
            relationship["toMany"].boolValue() ? Cardinality::ToMany : Cardinality::ToOne,
            optional ? Optionality::Optional : Optionality::Required, rule));
    }
    return NSEntityDescription::entity(
        name.string(), description["class"].stringValue(), std::move(attributes), std::move(relationships));
}

} // namespace

NSManagedObjectModel::NSManagedObjectModel(Passkey key)
    : NSObject(key)
{
}

// A "versions" array marks a versioned file; any other dictionary is read as a single model. The
// inner calls get no error to fill, so a caller learns only that loading failed.
Ref<NSManagedObjectModel> NSManagedObjectModel::initWithContentsOfURL(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return nullptr;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Value description = NSJSONSerialization::JSONObjectWithData(text, 0, nullptr);
    if (!description.isDictionary())
        return nullptr;
    if (description["versions"].isArray()) {
        // A versioned model: pick the current version, and keep those listed before it.
        const Value& current = description["current"];
        std::vector<Ref<NSManagedObjectModel>> earlier;
        // List order matters, because the loop ends at the current version. With versions A, B, C
        // and current B, the result is B with A as its earlier version, and C is never built.
        for (const auto& version : description["versions"].elements()) {
            if (!version["version"].isEqual(current)) {
                // An earlier version that is not valid is left out without failing the load,
                // whereas an invalid current one makes the result nullptr.
                if (auto model = modelWithDescription(version))
                    earlier.push_back(model);
                continue;
            }
            auto model = modelWithDescription(version);
            if (model)
                model->m_earlierVersions = std::move(earlier);
            return model;
        }
        // No listed version matches "current". None is picked in its place, since that could open
        // a store with the wrong layout.
        return nullptr;
    }
    return modelWithDescription(description);
}

Ref<NSManagedObjectModel> NSManagedObjectModel::modelWithDescription(const Value& description, Ref<NSError>* error)
{
    if (!description.isDictionary() || !description["entities"].isArray()) {
        fail(error, "no entity list");
        return nullptr;
    }
    std::vector<Ref<NSEntityDescription>> entities;
    // One bad entity refuses the whole model. An empty list passes and gives a model without
    // entities.
    for (const auto& entityDescription : description["entities"].elements()) {
        auto entity = entityFromDescription(entityDescription, error);
        if (!entity)
            return nullptr;
        entities.push_back(entity);
    }
    auto model = modelWithEntities(std::move(entities), error);
    // Without a "version" string the model's name serves as its identifier: a description with
    // only the name "Shop" gets the version "Shop".
    if (model)
        model->m_version
            = description["version"].isString() ? description["version"].string() : description["name"].stringValue();
    return model;
}

Ref<NSManagedObjectModel> NSManagedObjectModel::modelWithEntities(
    std::vector<Ref<NSEntityDescription>> entities, Ref<NSError>* error)
{
    auto model = make<NSManagedObjectModel>();
    std::set<std::string> names;
    for (const auto& entity : entities) {
        // A null entity is refused under the same message. Unique names matter because entityNamed
        // returns the first match and storeSchema uses the name as its key.
        if (!entity || !names.insert(entity->name()).second) {
            fail(error, "entity names must be unique");
            return nullptr;
        }
    }
    // The list must be in place before the relationship pass, as entityNamed searches m_entities.
    // The loop after it changes the entities passed in: one given to a second model points to that
    // model from then on.
    model->m_entities = std::move(entities);
    for (const auto& entity : model->m_entities)
        entity->m_model = model;
    // Relationships: the destination must exist and inverses must name each other. The store
    // keeps a to-one as a key column and finds a to-many through its to-one inverse, so a
    // to-many without a to-one inverse cannot be stored.
    for (const auto& entity : model->m_entities) {
        for (const auto& relationship : entity->relationships()) {
            auto where = entity->name() + "." + relationship->name();
            auto destination = model->entityNamed(relationship->destinationEntityName());
            if (!destination) {
                fail(error, where + " names an unknown destination");
                return nullptr;
            }
            auto inverse = entity->inverseOf(relationship);
            // Naming an inverse is optional for a to-one, but a named one must agree both ways. If
            // Order.items names Item.order, then Item.order must name items as its inverse and
            // Order as its destination.
            if (!relationship->inverseRelationshipName().empty()) {
                if (!inverse || inverse->inverseRelationshipName() != relationship->name()
                    || inverse->destinationEntityName() != entity->name()) {
                    fail(error, where + " and its inverse do not name each other");
                    return nullptr;
                }
            }
            // Two to-many sides that name each other pass the test above and are refused here,
            // since neither has a key column to find the other by.
            if (relationship->isToMany() && (!inverse || inverse->isToMany())) {
                fail(error, where + " is to-many without a to-one inverse");
                return nullptr;
            }
        }
    }
    return model;
}

Value NSManagedObjectModel::entitiesByName() const
{
    Value result = Value::mutableDictionary();
    for (const auto& entity : m_entities)
        result.setObjectForKey(Value(entity), Value(entity->name()));
    return result.copy();
}

Ref<NSEntityDescription> NSManagedObjectModel::entityNamed(const std::string& name) const
{
    for (const auto& entity : m_entities) {
        if (entity->name() == name)
            return entity;
    }
    return nullptr;
}

// Holds only what shapes the tables. Optionality, defaults, ranges and delete rules are left out,
// so changing one of them leaves the schema equal, while changing an attribute's type does not.
Value NSManagedObjectModel::storeSchema() const
{
    Value schema = Value::mutableDictionary();
    for (const auto& entity : m_entities) {
        Value attributes = Value::mutableDictionary();
        for (const auto& attribute : entity->attributes())
            attributes.setObjectForKey(
                Value(NSAttributeDescription::nameOfType(attribute->attributeType())), Value(attribute->name()));
        Value toOne = Value::mutableDictionary();
        for (const auto& relationship : entity->relationships()) {
            // A to-many has no column of its own and shows only through its inverse: Order.items
            // appears as the entry "order" under Item's "toOne".
            if (!relationship->isToMany())
                toOne.setObjectForKey(Value(relationship->destinationEntityName()), Value(relationship->name()));
        }
        // Both entries are written even when empty, so each entity's record has the same shape.
        schema.setObjectForKey(Value::dictionary({ { Value("attributes"), attributes }, { Value("toOne"), toOne } }),
            Value(entity->name()));
    }
    return schema;
}
