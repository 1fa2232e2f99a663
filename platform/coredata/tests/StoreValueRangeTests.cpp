#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A value damaged into another that still reads as a number of its type (a bookmark's latitude
// into -119) is no value the row can have held: a row carried over from a damaged file with a
// value outside its attribute's range (latitudes -90 to 90, longitudes -180 to 180, spans of 0 to
// 180 and 360 degrees, the filter limits' fractions 0 to 1, an alert's edges -180 to 180) is left
// out, counted and logged, and its entity told of as incomplete. So is a NaN, which SQLite reads
// as null, so that only the row's bytes show it. Values at the ends of a range come back.
TEST(NSPersistentStore, ARowWithAValueOutsideItsAttributesRangeIsLeftOutAsDamaged)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* entity;
        const char* attribute;
        double saved; // a value the row is saved with, found in the file by its bytes
        double damaged; // what the damage makes of it
        bool kept;
    };
    const Case cases[] = {
        { "KESTBookmark", "bookmarkLat", 11.125, -119.0, false },
        { "KESTBookmark", "bookmarkLat", 12.125, -90.5, false },
        { "KESTBookmark", "bookmarkLon", 13.125, 200.5, false },
        { "KESTBookmark", "bookmarkLatSpan", 14.125, -5.5, false },
        { "KESTBookmark", "bookmarkLonSpan", 15.125, 360.5, false },
        { "KESTBookmark", "bookmarkLat", 16.125, 90.0, true },
        { "KESTBookmark", "bookmarkLon", 17.125, -180.0, true },
        { "KESTBookmark", "bookmarkLonSpan", 18.125, 360.0, true },
        { "KESTFilterDetail", "filterUpperLimit", 0.625, 7.5, false },
        { "KESTFilterDetail", "filterLowerLimit", 0.375, 0.0, true },
        { "KESTAlert", "alertMaxLat", 19.125, 1e300, false },
        { "KESTAlert", "alertMinLat", 20.125, -180.0, true }, // an alert anywhere: -180, not -90
        // A NaN, which SQLite reads as null, lies within no range.
        { "KESTBookmark", "bookmarkLatSpan", 21.125, std::numeric_limits<double>::quiet_NaN(), false },
        { "KESTAlert", "alertMaxLon", 22.125, std::numeric_limits<double>::quiet_NaN(), false },
    };
    const std::map<std::string, std::string> nameOf { { "KESTBookmark", "bookmarkName" },
        { "KESTFilterDetail", "filterDetail" }, { "KESTAlert", "alertValue" } };
    auto [directory, path] = storeFolder(sandbox, "ranges");
    {
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            insert(stack.context, c.entity,
                { { nameOf.at(c.entity), Value("row " + std::to_string(i)) }, { c.attribute, Value(c.saved) } });
        }
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    auto bytes = ByteSweep::fileBytes(path);
    for (const auto& c : cases) {
        auto saved = storedBytesOf(c.saved), damaged = storedBytesOf(c.damaged);
        auto at = std::search(bytes.begin(), bytes.end(), saved.begin(), saved.end());
        ASSERT_NE(at, bytes.end()) << c.attribute << " " << c.saved;
        std::copy(damaged.begin(), damaged.end(), at);
    }
    // And the file found damaged: page 1's kind, so that the tables are found by their rows.
    ASSERT_EQ(bytes[100], 0x0D) << "the schema is one leaf";
    bytes[100] = 0;
    ByteSweep::writeFileBytes(path, bytes);

    auto stack = Stack::open(path);
    ASSERT_TRUE(stack.store) << stack.error->description();
    ASSERT_TRUE(stack.store->setAside());
    std::set<std::string> incomplete;
    size_t leftOut = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        char damaged[32];
        std::snprintf(damaged, sizeof damaged, "%g", c.damaged);
        SCOPED_TRACE(std::string(c.attribute) + " damaged into " + damaged);
        auto found = fetch(stack.context, c.entity,
            NSPredicate::predicateWithFormat(nameOf.at(c.entity) + " == %@", Value("row " + std::to_string(i))));
        EXPECT_EQ(found.count(), c.kept ? 1u : 0u);
        if (c.kept && found.count() == 1) {
            EXPECT_EQ(found[0].objectAs<NSManagedObject>()->valueForKey(c.attribute).doubleValue(), c.damaged);
        }
        if (!c.kept) {
            incomplete.insert(c.entity);
            ++leftOut;
        }
    }
    const auto& told = stack.store->setAside()->incompleteEntities;
    EXPECT_EQ(std::set<std::string>(told.begin(), told.end()), incomplete);
    EXPECT_TRUE(logs.containsText(std::to_string(leftOut) + " rows of")) << "the rows left out are counted in the log";
    EXPECT_TRUE(logs.containsText("outside its attribute's range"));
}

// A number damaged into another of its type outside its attribute's range (a bookmark's latitude
// into -119), or into a NaN (which SQLite reads as null), in a file SQLite otherwise reads whole:
// the file is damaged as much as one SQLite cannot read, and is never opened as real. It is kept as
// it was found, a new store takes its place with every other row, and the row is left out,
// counted in the log and its entity told of as incomplete. A value within its range (at its end,
// or an alert's area's edge across the antimeridian) is real, and the file opens as it is.
TEST(NSPersistentStore, AValueOutsideItsRangeInAnOtherwiseSoundFileIsNeverReadAsReal)
{
    TemporarySandbox sandbox;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* entity;
        const char* attribute;
        double saved; // found in the file by its bytes
        double damaged;
        bool real;
    };
    const Case cases[] = {
        { "KESTBookmark", "bookmarkLat", 11.125, -119.0, false },
        { "KESTBookmark", "bookmarkLon", 12.125, 200.5, false },
        { "KESTBookmark", "bookmarkLatSpan", 13.125, nan, false },
        { "KESTBookmark", "bookmarkLat", 14.125, nan, false },
        { "KESTFilterDetail", "filterUpperLimit", 0.625, 7.5, false },
        { "KESTAlert", "alertMaxLat", 15.125, nan, false },
        { "KESTBookmark", "bookmarkLat", 16.125, 90.0, true },
        { "KESTAlert", "alertMinLon", 17.125, -180.0, true },
        // An alert's area is its centre plus or minus half its span: across the antimeridian, an
        // edge lies past 180 degrees of longitude, up to 360.
        { "KESTAlert", "alertMaxLon", 18.125, 190.0, true },
        { "KESTAlert", "alertMinLon", 19.125, -350.0, true },
        { "KESTAlert", "alertMaxLon", 20.125, 360.5, false },
    };
    const std::map<std::string, std::string> nameOf { { "KESTBookmark", "bookmarkName" },
        { "KESTFilterDetail", "filterDetail" }, { "KESTAlert", "alertValue" } };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        char damagedText[32];
        std::snprintf(damagedText, sizeof damagedText, "%g", c.damaged);
        const std::string name = std::string(c.attribute) + " damaged into " + damagedText + " " + std::to_string(i);
        SCOPED_TRACE(name);
        LogCapture logs;
        auto [directory, path] = storeFolder(sandbox, name);
        {
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store);
            for (int row = 0; row < 3; ++row)
                insert(stack.context, c.entity,
                    { { nameOf.at(c.entity), Value("row " + std::to_string(row)) },
                        { c.attribute, Value(row == 0 ? c.saved : 0.5) } });
            ASSERT_TRUE(stack.context->save(nullptr));
        }
        auto bytes = ByteSweep::fileBytes(path);
        auto saved = storedBytesOf(c.saved), damaged = storedBytesOf(c.damaged);
        auto at = std::search(bytes.begin(), bytes.end(), saved.begin(), saved.end());
        ASSERT_NE(at, bytes.end());
        std::copy(damaged.begin(), damaged.end(), at);
        ByteSweep::writeFileBytes(path, bytes);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        auto names = column(fetch(stack.context, c.entity, nullptr, nameOf.at(c.entity)), nameOf.at(c.entity));
        if (c.real) {
            EXPECT_FALSE(stack.store->setAside());
            EXPECT_EQ(names, (std::vector<std::string> { "row 0", "row 1", "row 2" }));
            continue;
        }
        EXPECT_EQ(names, (std::vector<std::string> { "row 1", "row 2" }));
        ASSERT_TRUE(stack.store->setAside()) << "the file is found damaged";
        EXPECT_EQ(ByteSweep::fileBytes(stack.store->setAside()->keptPath), bytes) << "the file is kept as it was";
        EXPECT_EQ(stack.store->setAside()->incompleteEntities, std::vector<std::string> { c.entity });
        EXPECT_TRUE(logs.containsText("1 rows of")) << "the row left out is counted in the log";
        EXPECT_TRUE(logs.containsText("outside its attribute's range"));
    }
}

} // namespace
