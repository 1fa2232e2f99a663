/*
 * Checks how stored filters turn into predicate text and which live planes that text lets through.
 * Within one filter, conditions of one kind are joined with OR and the kinds with AND; several
 * active filters widen the result. The tests add filters through a FilterTestScope and then
 * question the shared manager, which must recache before the feed is read. Counting a single
 * filter takes a separate path that answers through a callback on the main queue, so the queues
 * have to be drained before results are compared.
 */
#include "app/core/KESTFilterDataManager.h"

#include "app/tests/filters/FilterTestSupport.h"
#include "foundation/NSThread.h"
#include "graphics/UIImage.h"

#include <gtest/gtest.h>

namespace {

// A varied set of live planes for the filtering table below.
std::vector<LivePlane> fleet()
{
    // A6 has an empty sixth column, so an airline filter for KLM can find it only through "KLM6".
    // A4 and A5 sit on the limits of the altitude and speed ranges, where strict comparisons drop
    // them.
    return {
        { "A1", "A388", "DXB-LHR", "UAE1", "7700", "EK1", 38000, 480 },
        { "A2", "B744", "LHR-JFK", "BAW117", "1774", "BA117", 35000, 500 },
        { "A3", "B738", "CDG-LHR", "RYR12", "2000", "FR12", 12000, 300 },
        { "A4", "A320", "LHR-CDG", "BAW304", "4321", "BA304", 0, 0 }, // on the ground
        { "A5", "CONC", "JFK-LHR", "BAW1", "0001", "BA1", 60000, 600 }, // at the scale's ends
        { "A6", "B744", "AMS-JFK", "KLM6", "5555", "", 33000, 490 },
    };
}

TEST(KESTFilterDataManager, BuildsOneClausePerFilter)
{
    FilterTestScope scope;
    struct Case {
        const char* name;
        std::vector<Condition> conditions;
        std::optional<std::string> clause;
    };
    // The full ranges still exclude their own ends because the comparisons are strict: an altitude
    // of exactly 0 or 60000 fails, and so does a speed of 0 or 600.
    const std::string ranges = "altitude > 0.000000 AND altitude < 60000.000000 AND speed > 0.000000 AND speed < "
                               "600.000000";
    // The first number of a condition is its kind: 0 airline, 1 type, 2 airport, 3 squawk, 4
    // range. Range limits are fractions of the scale, so 0.25 of 60000 gives 15000. For airports
    // the last number picks the side of the hyphen: 0 searches "-LHR" for arrivals, 1 "LHR-" for
    // departures, 2 the bare code for either.
    const Case cases[] = {
        { "airline, two types, inbound airport",
            withRanges({ { 0, "BAW" }, { 1, "A388" }, { 1, "B744" }, { 2, "LHR", 0, 1, 0 } }),
            ranges
                + " AND ((fltno contains[c] 'BAW' OR callsign contains[c] 'BAW')) AND (type contains[c] 'A388' OR "
                  "type contains[c] 'B744') AND (route contains[c] '-LHR')" },
        { "outbound and both", { { 2, "LHR", 0, 1, 1 }, { 2, "JFK", 0, 1, 2 } },
            "(route contains[c] 'LHR-' OR route contains[c] 'JFK')" },
        { "squawk", { { 3, "77" } }, "(squawk contains[c] '77')" },
        { "quarter of the altitude scale", { { 4, "ALTITUDEDATA", 0.25f, 1 } },
            "altitude > 15000.000000 AND altitude < 60000.000000" },
        { "quote and backslash stay inside the literal", { { 0, "O'K\\" } },
            R"(((fltno contains[c] 'O\'K\\' OR callsign contains[c] 'O\'K\\')))" },
        { "unknown type only", { { 9, "X" } }, std::nullopt },
        { "no conditions", {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One scope can serve all cases, since clauseForFilter is handed a single filter and those
        // added earlier do not enter its text.
        auto filter = scope.addFilter(c.name, Value(true), c.conditions);
        auto clause = KESTFilterDataManager::clauseForFilter(filter);
        // A filter with no usable condition yields no clause at all, not an empty string. The
        // continue keeps the checks below from dereferencing an empty optional.
        if (!c.clause) {
            EXPECT_FALSE(clause);
            continue;
        }
        ASSERT_TRUE(clause);
        EXPECT_EQ(*clause, *c.clause);
        EXPECT_NO_THROW(NSPredicate::predicateWithFormat(*clause));
    }
}

TEST(KESTFilterDataManager, ActiveFiltersDecideWhichPlanesTheFeedHandsOut)
{
    struct Filter {
        Value active;
        std::vector<Condition> conditions;
    };
    struct Case {
        const char* name;
        std::vector<Filter> filters;
        std::vector<std::string> shown;
    };
    const std::vector<std::string> all = { "A1", "A2", "A3", "A4", "A5", "A6" };
    // Matching ignores case, so "baw" finds BAW117. As an example of narrowing, BAW alone fits A2,
    // A4 and A5, the ranges remove A4 and A5, and b744 keeps A2. Inbound LHR carries no ranges, so
    // A5 shows up there despite its extreme values.
    const Case cases[] = {
        { "no filter", {}, all },
        { "only inactive filters", { { Value(false), withRanges({ { 0, "BAW" } }) }, { Value(), { { 3, "7" } } } },
            all },
        { "default ranges exclude 0 and the scale's ends", { { Value(true), withRanges({}) } },
            { "A1", "A2", "A3", "A6" } },
        { "two airlines widen", { { Value(true), withRanges({ { 0, "baw" }, { 0, "RYR" } }) } }, { "A2", "A3" } },
        { "airline and type narrow", { { Value(true), withRanges({ { 0, "BAW" }, { 1, "b744" } }) } }, { "A2" } },
        { "two filters widen", { { Value(true), withRanges({ { 0, "UAE" } }) }, { Value(true), { { 0, "KLM" } } } },
            { "A1", "A6" } },
        { "inbound LHR", { { Value(true), { { 2, "LHR", 0, 1, 0 } } } }, { "A1", "A3", "A5" } },
        { "outbound LHR", { { Value(true), { { 2, "LHR", 0, 1, 1 } } } }, { "A2", "A4" } },
        { "squawk substring", { { Value(true), { { 3, "77" } } } }, { "A1", "A2" } },
        { "filter without conditions adds nothing", { { Value(true), {} }, { Value(true), { { 0, "KLM" } } } },
            { "A6" } },
        { "only a filter without conditions", { { Value(true), {} } }, all },
        { "quote in a value", { { Value(true), { { 0, "O'Hare" } } } }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scope for each case keeps the filters of one row out of the next.
        FilterTestScope scope;
        scope.publish(fleet());
        for (const auto& f : c.filters)
            scope.addFilter("F", f.active, f.conditions);
        auto manager = KESTFilterDataManager::sharedInstance();
        // Has to follow the last addFilter, so that the cached predicate covers every filter of
        // the case.
        manager->recacheFilters();
        EXPECT_EQ(FilterTestScope::filteredHexes(), c.shown);
        bool anyClause = false;
        // A predicate exists only if some active filter has conditions. An unset active flag reads
        // as false, and without a predicate all planes are shown.
        for (const auto& f : c.filters)
            anyClause |= f.active.boolValue() && !f.conditions.empty();
        EXPECT_EQ(bool(manager->predicate()), anyClause);
    }
}

TEST(KESTFilterDataManager, CountsOneFilterOffTheMainThreadWhetherActiveOrNot)
{
    FilterTestScope scope;
    scope.publish(fleet());
    auto inactive = scope.addFilter("Speedbird", Value(false), withRanges({ { 0, "BAW" } }));
    EXPECT_EQ(FilterTestScope::countOf(inactive), 1) << "A4 on the ground and A5 at the ends do not count";
    // A filter without conditions counts 0 planes, although the feed shows all of them when it is
    // the only active filter.
    EXPECT_EQ(FilterTestScope::countOf(scope.addFilter("Any", Value(true), {})), 0);
    EXPECT_EQ(FilterTestScope::countOf(scope.addFilter("Quote", Value(true), { { 3, "'" } })), 0);
    EXPECT_EQ(FilterTestScope::countOf(nullptr), 0);

    // A filter outside any context counts the same.
    auto entity = NSEntityDescription::entityForNameInManagedObjectContext("KESTFilter", scope.context());
    // The null context leaves the object unattached, as with a filter that is still being edited
    // and has not been saved.
    auto draft = std::dynamic_pointer_cast<KESTFilter>(
        NSManagedObject::initWithEntityInsertIntoManagedObjectContext(entity, nullptr));
    auto detailEntity = NSEntityDescription::entityForNameInManagedObjectContext("KESTFilterDetail", scope.context());
    auto detail = std::dynamic_pointer_cast<KESTFilterDetail>(
        NSManagedObject::initWithEntityInsertIntoManagedObjectContext(detailEntity, nullptr));
    ASSERT_TRUE(draft && detail);
    // Type B744 without ranges fits A2 and A6, hence the 2 below.
    detail->setFilterDetailType(Value(1));
    detail->setFilterDetail(Value("B744"));
    draft->addChildFilterObject(detail);
    EXPECT_EQ(FilterTestScope::countOf(draft), 2);

    // Callbacks come back on the main queue, each call on its own.
    std::vector<int32_t> counts;
    // The lambda holds counts by reference, so the queue must be drained while the vector is
    // alive. Three entries show that calls for the same filter are not merged.
    for (int i = 0; i < 3; ++i)
        KESTFilterDataManager::sharedInstance()->calculateNumberOfPlanesWithCallback(draft, [&](int32_t count) {
            EXPECT_TRUE(NSThread::isMainThread());
            counts.push_back(count);
        });
    drainAll();
    EXPECT_EQ(counts, (std::vector<int32_t> { 2, 2, 2 }));

    // The counts keep no hold on the filter: once this test unlinks the filter and its condition
    // (outside any context they hold each other), both go.
    Weak<KESTFilter> weakDraft = draft;
    Weak<KESTFilterDetail> weakDetail = detail;
    // Unlinking has to come before the two resets, because afterwards no strong reference is left
    // here to reach the objects through.
    detail->setParentFilter(nullptr);
    draft = nullptr;
    detail = nullptr;
    EXPECT_TRUE(weakDraft.expired());
    EXPECT_TRUE(weakDetail.expired());
}

TEST(KESTFilterDataManager, ListsFiltersAndBadgesTheIconWithTheActiveCount)
{
    FilterTestScope scope;
    auto manager = KESTFilterDataManager::sharedInstance();
    // With a context but no filters the answer is an empty array; nil is kept for the case without
    // a context, tested further down.
    Value none = manager->filtersIncludingInactive(true);
    EXPECT_TRUE(none.isArray());
    EXPECT_EQ(none.count(), 0u);
    auto plain = UIImage::imageNamed("filterListMenu");
    ASSERT_TRUE(plain);
    // Pointer equality: with no active filter the plain image itself is returned, not a copy with
    // an empty badge.
    EXPECT_EQ(manager->filterIconWithBadge(), plain);
    EXPECT_EQ(manager->filterIconWithBadgeValue(std::nullopt), plain);

    // Three flags are true, one is false and one unset. The unset one is listed among all 5 but
    // not among the 3 active ones.
    for (Value flag : { Value(true), Value(false), Value(), Value(true), Value(true) })
        scope.addFilter("F", flag, {});
    EXPECT_EQ(manager->filtersIncludingInactive(true).count(), 5u);
    EXPECT_EQ(manager->filtersIncludingInactive(false).count(), 3u);
    auto badged = manager->filterIconWithBadge();
    ASSERT_TRUE(badged);
    EXPECT_NE(badged, plain);
    EXPECT_TRUE(CGSizeEqualToSize(badged->size(), plain->size()));
    // Always-original rendering keeps UIKit from tinting the image, which would flatten the badge
    // into a single colour.
    EXPECT_EQ(badged->renderingMode(), UIImageRenderingModeAlwaysOriginal);

    manager->setManagedObjectContext(nullptr);
    EXPECT_TRUE(manager->filtersIncludingInactive(true).isNil());
    EXPECT_FALSE(manager->predicate());
    EXPECT_EQ(manager->filterIconWithBadge(), plain);
    EXPECT_FALSE(manager->filterMOC());
    manager->setManagedObjectContext(scope.context());
    // The manager works on a child of the given context and keeps it: a second call returns the
    // same child rather than a new one.
    auto child = manager->filterMOC();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->parentContext(), scope.context());
    EXPECT_EQ(manager->filterMOC(), child);
}

} // namespace
