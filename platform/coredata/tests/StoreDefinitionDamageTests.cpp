#include "coredata/tests/CoreDataTestSupport.h"
#include "coredata/tests/StoreFileTestSupport.h"
#include "coredata/tests/StoreSweepFixture.h"
#include "coredata/tests/StoredTable.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// One letter of a column's name in a table's definition: the rows are the same, under a column
// no version of the model ever had, while the one the store's own record lists has gone.
// That is damage, not an older layout: the file is kept, and the values come along under their
// own names.
TEST(NSPersistentStore, ANameDamagedInATableDefinitionLosesNoValue)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* name;
        std::string from, to; // bytes of the file's table definitions
        std::string entity, key, field; // the values that must read back: `field` by `key`
    };
    const Case cases[] = {
        { "bookmark latitude", "\"bookmarkLat\" REAL", "\"bookmarkLbt\" REAL", "KESTBookmark", "bookmarkName",
            "bookmarkLat" },
        { "filter name", "\"filterName\" TEXT", "\"filterNbme\" TEXT", "KESTFilter", "filterActive", "filterName" },
        { "alert value", "\"alertValue\" TEXT", "\"alertVblue\" TEXT", "KESTAlert", "alertID", "alertValue" },
        { "first letter", "\"bookmarkLat\" REAL", "\"cookmarkLat\" REAL", "KESTBookmark", "bookmarkName",
            "bookmarkLat" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        // The entity's `field` values by `key`, as strings.
        auto read = [&](const Stack& stack) {
            std::map<std::string, std::string> values;
            Value objects = fetch(stack.context, c.entity);
            for (const auto& object : objects.elements()) {
                auto managed = object.objectAs<NSManagedObject>();
                values[managed->valueForKey(c.key).stringValue()] = managed->valueForKey(c.field).stringValue();
            }
            return values;
        };
        std::map<std::string, std::string> expected;
        {
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store);
            const std::pair<const char*, double> places[]
                = { { "Amsterdam, Netherlands", 52.37 }, { "Reykjavik", 64.15 }, { "Quito", -0.18 } };
            for (const auto& [place, latitude] : places)
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value(place) }, { "bookmarkLat", Value(latitude) },
                        { "bookmarkLon", Value(4.9) } });
            insert(
                stack.context, "KESTFilter", { { "filterName", Value("Heavies") }, { "filterActive", Value(true) } });
            insert(stack.context, "KESTFilter", { { "filterName", Value("Local") }, { "filterActive", Value(false) } });
            for (int i = 0; i < 3; ++i)
                insert(stack.context, "KESTAlert",
                    { { "alertValue", Value("A38" + std::to_string(i)) }, { "alertID", Value(i) } });
            ASSERT_TRUE(stack.context->save(nullptr));
            expected = read(stack);
        }
        auto damaged = withReplaced(ByteSweep::fileBytes(path), c.from, c.to);
        ByteSweep::writeFileBytes(path, damaged);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_EQ(read(stack), expected);
        // The damaged file is kept as it was found, and the log says where.
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept";
        auto kept = keptFiles(directory);
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(logs.containsText(kept[0])) << "the log names the kept file";

        // A value saved now is there at the next launch.
        auto first = fetch(stack.context, c.entity, nullptr, c.key)[0].objectAs<NSManagedObject>();
        first->setValueForKey(c.field == "bookmarkLat" ? Value(-33.87) : Value("changed"), c.field);
        expected[first->valueForKey(c.key).stringValue()] = first->valueForKey(c.field).stringValue();
        ASSERT_TRUE(stack.context->save(nullptr));
        auto again = Stack::open(path, currentModel(), Value());
        ASSERT_TRUE(again.store) << again.error->description();
        EXPECT_EQ(read(again), expected);
    }
}

// The comma between two columns of a table's definition damaged: the first swallows the second
// into its declared type, and SQLite reads every later column from the place of the one before
// it. The file is kept, and no value comes back under another column's name.
TEST(NSPersistentStore, AColumnSwallowedByTheOneBeforeItIsNotReadAsTheNext)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    struct Case {
        const char* name;
        std::string from, to;
    };
    const Case cases[] = {
        { "after the name", "\"bookmarkName\" TEXT, ", "\"bookmarkName\" TEXT\xFF " },
        { "after the latitude", "\"bookmarkLat\" REAL, ", "\"bookmarkLat\" REALx " },
    };
    const char* const attributes[]
        = { "bookmarkName", "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [directory, path] = storeFolder(sandbox, c.name);
        std::map<std::string, std::map<std::string, std::string>> saved; // name -> attribute -> value
        {
            auto stack = Stack::open(path);
            ASSERT_TRUE(stack.store);
            for (int i = 0; i < 3; ++i)
                insert(stack.context, "KESTBookmark",
                    { { "bookmarkName", Value("Place " + std::to_string(i)) }, { "bookmarkLat", Value(10.0 + i) },
                        { "bookmarkLon", Value(20.0 + i) }, { "bookmarkLatSpan", Value(0.5) },
                        { "bookmarkLonSpan", Value(0.25) } });
            ASSERT_TRUE(stack.context->save(nullptr));
            Value objects = fetch(stack.context, "KESTBookmark");
            for (const auto& object : objects.elements()) {
                auto bookmark = object.objectAs<NSManagedObject>();
                for (const char* attribute : attributes)
                    saved[bookmark->valueForKey("bookmarkName").stringValue()][attribute]
                        = bookmark->valueForKey(attribute).stringValue();
            }
        }
        auto damaged = withReplaced(ByteSweep::fileBytes(path), c.from, c.to);
        ByteSweep::writeFileBytes(path, damaged);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept";
        Value objects = fetch(stack.context, "KESTBookmark");
        EXPECT_EQ(objects.count(), saved.size());
        for (const auto& object : objects.elements()) {
            auto bookmark = object.objectAs<NSManagedObject>();
            // The name, before the damage, comes back with each row.
            auto found = saved.find(bookmark->valueForKey("bookmarkName").stringValue());
            ASSERT_NE(found, saved.end());
            for (const char* attribute : attributes) {
                Value value = bookmark->valueForKey(attribute);
                if (!value.isNil()) {
                    EXPECT_EQ(value.stringValue(), found->second[attribute]) << attribute << " holds another's value";
                }
            }
        }
    }
}

// A byte of a table's definition damaged, its pages intact: so that it no longer parses, and
// SQLite no longer knows the table, or so that a column swallows the next. The file is kept as it
// was found, and the rows come back whole, with the relationships between them.
TEST(NSPersistentStore, ATableWhoseDefinitionIsDamagedLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    auto fixture = SweepFixture::make(original);
    std::map<std::string, std::string> definitions; // entity -> its table's definition in the file
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT substr(name, 4), sql FROM sqlite_schema WHERE name LIKE 'vx_KEST%'", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            definitions[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))]
                = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    struct Case {
        const char* name;
        const char* entity;
        std::function<size_t(const std::string&)> at; // the damaged byte's place in the definition
        char to;
    };
    const Case cases[] = {
        { "keyword", "KESTBookmark", [](const std::string& sql) { return sql.find("TABLE") + 4; }, 'F' },
        { "table name", "KESTFilter", [](const std::string& sql) { return sql.find(" (") - 2; }, 'x' },
        { "key column", "KESTAlert", [](const std::string& sql) { return sql.find("KEY") + 2; }, 'Z' },
        { "closing parenthesis", "KESTFilterDetail", [](const std::string& sql) { return sql.size() - 1; }, '(' },
        // Parses, the name swallowing the latitude into its type: each later column would be
        // read from the place of the one before it.
        { "comma", "KESTBookmark", [](const std::string& sql) { return sql.find("TEXT,") + 4; }, '\xFF' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& sql = definitions[c.entity];
        ASSERT_FALSE(sql.empty()) << c.entity;
        std::string damagedSQL = sql;
        damagedSQL[c.at(sql)] = c.to;
        auto damaged = withReplaced(fixture.bytes, sql, damagedSQL);
        auto [directory, path] = storeFolder(sandbox, c.name);
        ByteSweep::writeFileBytes(path, damaged);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept as it was";
        std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> read;
        for (const auto& row : fixture.rows) {
            if (!read.count(row.entity))
                read[row.entity] = SweepFixture::rowValues(stack, row.entity);
            const auto& rows = read[row.entity];
            EXPECT_NE(std::find(rows.begin(), rows.end(), row.values), rows.end())
                << row.entity << " " << row.values.front().second << " was lost or changed";
        }
        Value details = fetch(stack.context, "KESTFilterDetail");
        for (const auto& object : details.elements()) {
            auto detail = object.objectAs<NSManagedObject>();
            auto filter = detail->valueForKey("parentFilter").objectAs<NSManagedObject>();
            if (!filter) {
                ADD_FAILURE() << detail->valueForKey("filterDetail").stringValue() << " lost its filter";
                continue;
            }
            EXPECT_EQ(filter->valueForKey("filterName").stringValue().substr(1),
                detail->valueForKey("filterDetail").stringValue().substr(1));
        }
    }
}

// Damage to the schema outside the text of a table's definition, its rows' pages intact: the
// entry's cell pointer, its record header, a serial type, its root page number, the header of
// page 1, the file's header, or the schema's last page cut off. The file is kept as it was found,
// and every row whose own pages are spared comes back whole: the table is found in the file's
// pages by its entry's name, or by the shape of its rows.
TEST(NSPersistentStore, ASchemaEntryDamagedOutsideItsTextLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"));
    const auto& bytes = fixture.bytes;
    const size_t pageSize = fixture.pageSize;
    // The alerts' schema record: its header (size, then the serial types of type, name, table
    // name, root page and definition, the last taking two bytes), then "table" and the names.
    std::string named = "tablevx_KESTAlertvx_KESTAlert";
    auto at = std::search(bytes.begin(), bytes.end(), named.begin(), named.end());
    ASSERT_NE(at, bytes.end());
    const size_t values = size_t(at - bytes.begin());
    const size_t header = values - 7;
    ASSERT_EQ(bytes[header], 7);
    const size_t root = values + named.size();
    // The cell starts with the payload's size (two bytes) and the row id (one); its pointer is in
    // the page's pointer array.
    const size_t page = header / pageSize;
    const size_t cell = header - 3 - page * pageSize;
    std::optional<size_t> pointer;
    for (size_t i = page * pageSize + (page == 0 ? 108 : 8); i + 1 < (page + 1) * pageSize && !pointer; i += 2) {
        if ((size_t(bytes[i]) << 8 | bytes[i + 1]) == cell)
            pointer = i;
    }
    ASSERT_TRUE(pointer);
    // Page 1, the schema's root, is an interior page: its pointer array follows its 12-byte header.
    ASSERT_EQ(bytes[100], 0x05);
    const size_t lastOnPage1 = 112 + 2 * ((size_t(bytes[103]) << 8 | bytes[104]) - 1);
    std::map<std::string, uint8_t> rootOf;
    for (const char* name : { "vx_KESTFilter", "vx_KESTBookmark" }) {
        auto table = storedTable(sandbox.path("original.sqlite"), name);
        ASSERT_TRUE(table);
        rootOf[name] = uint8_t(table->rootPage);
    }
    struct Case {
        const char* name;
        size_t first; // the damaged range
        size_t last;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    auto set = [](size_t at, uint8_t to) { return [at, to](std::vector<uint8_t>& file) { file[at] = to; }; };
    const Case cases[] = {
        // One byte on: the cell read from inside its record.
        { "cell pointer", *pointer + 1, *pointer + 2, set(*pointer + 1, uint8_t(bytes[*pointer + 1] + 1)) },
        { "page 1's last cell pointer", lastOnPage1, lastOnPage1 + 1, set(lastOnPage1, 0) },
        { "record header size", header, header + 1, set(header, 0x7F) },
        { "serial type of the name", header + 2, header + 3, set(header + 2, 0) },
        { "serial type of the definition", header + 5, header + 6, set(header + 5, 0) },
        { "root page past the end", root, root + 1, set(root, 0x7F) },
        // Each the root of a table whose rows also fit the alerts' definition (fewer columns).
        { "root page of the filters' table", root, root + 1, set(root, rootOf["vx_KESTFilter"]) },
        { "root page of the bookmarks' table", root, root + 1, set(root, rootOf["vx_KESTBookmark"]) },
        { "page 1's kind", 100, 101, set(100, 0) },
        { "page 1's cell count", 104, 105, set(104, 0) },
        { "the file's header", 0, 1, set(0, 0) },
        { "the schema's page cut off", page * pageSize, bytes.size(),
            [&](std::vector<uint8_t>& file) { file.resize(page * pageSize); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteSweep::Damage damage { bytes, c.first, c.last, c.name };
        c.damage(damage.bytes);
        auto [directory, path] = storeFolder(sandbox, c.name);
        ByteSweep::writeFileBytes(path, damage.bytes);

        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damage.bytes)) << "the damaged file is kept as it was";
        std::map<std::string, std::vector<std::vector<std::pair<std::string, std::string>>>> read;
        size_t spared = 0;
        for (const auto& row : fixture.rows) {
            if (!read.count(row.entity))
                read[row.entity] = SweepFixture::rowValues(stack, row.entity);
            if (!fixture.spares(row.own, damage))
                continue;
            ++spared;
            const auto& rows = read[row.entity];
            EXPECT_NE(std::find(rows.begin(), rows.end(), row.values), rows.end())
                << row.entity << " " << row.values.front().second << " was lost or changed";
        }
        EXPECT_GE(spared, 4u) << "the alerts at least";
    }
}

// A store migrated from the older model has the bookmarks' added column (bookmarkHomeSet) last in
// their table. With page 1's b-tree header damaged no schema entry reads and the table is found
// by its rows alone: each bookmark comes back, its values under their own attributes.
TEST(NSPersistentStore, AMigratedTableFoundByItsRowsKeepsItsValuesInTheirColumns)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string path = sandbox.path("Volantrix.sqlite");
    auto bookmark = [](const std::string& name, double lat, const std::string& uuid) {
        return std::vector<std::pair<std::string, Value>> { { "bookmarkName", Value(name) },
            { "bookmarkLat", Value(lat) }, { "bookmarkLon", Value(2.25) }, { "bookmarkLatSpan", Value(0.5) },
            { "bookmarkLonSpan", Value(0.75) }, { "bookmarkuuid", Value(uuid) } };
    };
    {
        auto old = Stack::open(path, modelVersion("Volantrix"));
        ASSERT_TRUE(old.store);
        insert(old.context, "KESTBookmark", bookmark("Paris", 48.5, "UUID-PARIS"));
        ASSERT_TRUE(old.context->save(nullptr));
    }
    {
        auto migrated = Stack::open(path);
        ASSERT_TRUE(migrated.store) << migrated.error->description();
        auto bookmarks = fetch(migrated.context, "KESTBookmark");
        ASSERT_EQ(bookmarks.count(), 1u);
        bookmarks[0].objectAs<NSManagedObject>()->setValueForKey(Value(true), "bookmarkHomeSet");
        insert(migrated.context, "KESTBookmark", bookmark("Rome", 41.75, "UUID-ROME"))
            ->setValueForKey(Value(false), "bookmarkHomeSet");
        ASSERT_TRUE(migrated.context->save(nullptr));
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE; VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::string bytes = readFile(path);
    ASSERT_EQ(uint8_t(bytes[100]), 0x0D) << "the schema is one leaf";
    bytes[100] = 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));

    auto reopened = Stack::open(path);
    ASSERT_TRUE(reopened.store) << reopened.error->description();
    auto bookmarks = fetch(reopened.context, "KESTBookmark", nullptr, "bookmarkName");
    ASSERT_EQ(bookmarks.count(), 2u);
    EXPECT_EQ(column(bookmarks, "bookmarkName"), std::vector<std::string>({ "Paris", "Rome" }));
    EXPECT_EQ(column(bookmarks, "bookmarkLat"), std::vector<std::string>({ "48.5", "41.75" }));
    EXPECT_EQ(column(bookmarks, "bookmarkLonSpan"), std::vector<std::string>({ "0.75", "0.75" }));
    EXPECT_EQ(column(bookmarks, "bookmarkuuid"), std::vector<std::string>({ "UUID-PARIS", "UUID-ROME" }));
    EXPECT_EQ(column(bookmarks, "bookmarkHomeSet"), std::vector<std::string>({ "1", "0" }));
}

// A store migrated from the older model and not saved since: its rows are one value short of their
// tables' columns (the bookmarks' bookmarkHomeSet, the filter details' filterAirportType, added
// last), which they read as the added columns' defaults. With page 1 damaged so that no schema
// entry reads, each table is found by its rows alone: every row comes back with the values it read
// before the damage, its relationships kept.
TEST(NSPersistentStore, AMigratedStoreNotSavedSinceLosesNoRowToDamageOfItsFirstPage)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    std::string original = sandbox.path("original.sqlite");
    {
        auto old = Stack::open(original, modelVersion("Volantrix"));
        ASSERT_TRUE(old.store);
        for (int i = 0; i < 3; ++i) {
            insert(old.context, "KESTBookmark",
                { { "bookmarkName", Value("B" + std::to_string(i)) }, { "bookmarkLat", Value(40.5 + i) },
                    { "bookmarkLon", Value(-3.25) }, { "bookmarkLatSpan", Value(0.5) },
                    { "bookmarkLonSpan", Value(0.75) }, { "bookmarkuuid", Value("UUID-" + std::to_string(i)) } });
            auto filter = insert(old.context, "KESTFilter", { { "filterName", Value("F" + std::to_string(i)) } });
            for (int j = 0; j < 2; ++j) {
                auto detail = insert(old.context, "KESTFilterDetail",
                    { { "filterDetail", Value("D" + std::to_string(i) + std::to_string(j)) },
                        { "filterDetailType", Value(2 + j) }, { "filterLowerLimit", Value(0) },
                        { "filterUpperLimit", Value(0.75) } });
                detail->setValueForKey(Value(filter), "parentFilter");
            }
        }
        ASSERT_TRUE(old.context->save(nullptr));
    }
    // Each entity's rows as the migrated store reads them, each as its values in order.
    auto rowsOf = [](const Stack& stack) {
        const std::map<std::string, std::vector<std::string>> keys = {
            { "KESTBookmark",
                { "bookmarkName", "bookmarkLat", "bookmarkLon", "bookmarkLatSpan", "bookmarkLonSpan", "bookmarkHomeSet",
                    "bookmarkuuid" } },
            { "KESTFilter", { "filterName", "filterActive" } },
            { "KESTFilterDetail",
                { "filterDetail", "filterDetailType", "filterTitle", "filterLowerLimit", "filterUpperLimit",
                    "filterAirportType", "parentFilter.filterName" } },
        };
        std::map<std::string, std::vector<std::vector<std::string>>> rows;
        for (const auto& [entity, names] : keys) {
            Value objects = fetch(stack.context, entity, nullptr, names.front());
            for (const auto& object : objects.elements()) {
                auto& values = rows[entity].emplace_back();
                for (const auto& name : names)
                    values.push_back(object.objectAs<NSObject>()->valueForKeyPath(name).stringValue());
            }
        }
        return rows;
    };
    std::map<std::string, std::vector<std::vector<std::string>>> migrated;
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store) << stack.error->description();
        migrated = rowsOf(stack);
        ASSERT_EQ(migrated["KESTFilterDetail"].size(), 6u);
        EXPECT_EQ(
            migrated["KESTFilterDetail"].front(), (std::vector<std::string> { "D00", "2", "", "0", "0.75", "0", "F0" }))
            << "the added column reads its default";
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(original.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const auto bytes = ByteSweep::fileBytes(original);
    ASSERT_EQ(bytes[100], 0x0D) << "the schema is one leaf";
    struct Case {
        const char* name;
        size_t at;
        uint8_t to;
    };
    const Case cases[] = {
        { "page 1's kind", 100, 0x00 },
        { "page 1's cell count", 104, 0x00 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = bytes;
        damaged[c.at] = c.to;
        auto [directory, path] = storeFolder(sandbox, c.name);
        ByteSweep::writeFileBytes(path, damaged);
        auto stack = Stack::open(path);
        ASSERT_TRUE(stack.store) << stack.error->description();
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is kept as it was";
        EXPECT_EQ(rowsOf(stack), migrated);
    }
}

// A schema record whose serial types give sizes that add up past the size type's range, so that
// their sum looks small: the store still opens, and the table whose entry it was is found by its
// rows.
TEST(NSPersistentStore, ASchemaRecordOfImpossibleSizesDoesNotStopTheStoreOpening)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    auto fixture = SweepFixture::make(sandbox.path("original.sqlite"), 4096);
    std::string named = "tablevx_KESTAlertvx_KESTAlert";
    auto at = std::search(fixture.bytes.begin(), fixture.bytes.end(), named.begin(), named.end());
    ASSERT_NE(at, fixture.bytes.end());
    // The cell: its payload's size (two bytes) and row id (one byte), then the record's header.
    const size_t header = size_t(at - fixture.bytes.begin()) - 7;
    ASSERT_EQ(fixture.bytes[header], 7);
    const size_t cell = header - 3;
    ASSERT_GE(fixture.bytes[cell], 0x80);
    // Two texts of 2^63 - 8 bytes and a blob of 20: 4 bytes in all, modulo 2^64.
    const std::vector<uint8_t> huge { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD };
    std::vector<uint8_t> record { 22 };
    record.insert(record.end(), huge.begin(), huge.end());
    record.insert(record.end(), huge.begin(), huge.end());
    record.insert(record.end(), { 52, 1, 0 });
    record.resize(32, 'x');
    ByteSweep::Damage damage { fixture.bytes, cell, header + record.size(), "impossible sizes" };
    damage.bytes[cell] = 0x80;
    damage.bytes[cell + 1] = uint8_t(record.size());
    std::copy(record.begin(), record.end(), damage.bytes.begin() + long(header));
    fixture.expectEveryRowBack(sandbox, "impossible sizes", damage);
}

} // namespace
