/*
 * Gives SQLite a usable schema over a damaged file by editing the sqlite_schema table of a scratch
 * copy. When single definitions are damaged, their entries are rewritten in place; when the schema
 * itself cannot be used, it is emptied and filled again from table roots found elsewhere. Both
 * ways open the copy, allow writes to the schema, change its rows and then reload it, since SQLite
 * otherwise goes on with the schema it parsed before. Mending the file header is a separate step
 * on the bytes alone, which has to come before they are opened.
 */
#include "coredata/StoreSchemaCopy.h"

#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/StoreDatabase.h"
#include "coredata/StoreSQL.h"
#include "coredata/StoreScratch.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using StoreSQL::createTable;
using StoreSQL::quoted;
using StoreSQL::unquotedTableName;

namespace StoreRecovery {
namespace {

// Whether `found`, a table's definition as a damaged file holds it, is `wanted` (the one the
// model makes) but for damage: cut short or running on past its end, or the same text with a few
// short stretches of bytes replaced (at most four, each within 48 bytes). A table laid out for
// another version of the model differs from it in more than that (a column more or fewer, in
// another place, so a text of another length), and its rows would be read into the wrong columns
// through the model's definition.
bool isDamagedCopyOf(const std::string& found, const std::string& wanted)
{
    size_t shorter = std::min(found.size(), wanted.size());
    size_t prefix = 0;
    while (prefix < shorter && found[prefix] == wanted[prefix])
        ++prefix;
    // What is left of it must still name the table.
    size_t named = wanted.find('(');
    // One text is the start of the other. For CREATE TABLE "vx_A" (... the parenthesis is at 20,
    // so at least 21 bytes must agree; a shorter remnant, or an empty one, could belong to another
    // table.
    if (prefix == shorter)
        return prefix > named;
    if (found.size() != wanted.size())
        return false;
    constexpr size_t kStretch = 48, kMostStretches = 4;
    size_t stretches = 0;
    // A difference at byte 100 opens a stretch covering bytes 100 to 147, whatever they hold, and
    // the next comparison is at 148. A fifth stretch refuses the text.
    for (size_t at = prefix; at < found.size(); ++at) {
        if (found[at] == wanted[at])
            continue;
        if (++stretches > kMostStretches)
            return false;
        at += kStretch - 1;
    }
    return true;
}

// Makes SQLite read the scratch copy's schema again, as it now is.
bool reloadSchema(NSPersistentStore::Database& scratch)
{
    // RESET discards the parsed schema but also turns schema writes off, so they are turned on
    // again after it.
    return sqlite3_exec(scratch.handle, "PRAGMA writable_schema = RESET", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(scratch.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

// Answers a row only when exactly one entry has the name and its text is damaged. An intact entry
// needs no mending, and with two entries nothing tells which is the table's. The search is by name
// alone, because the type and tbl_name beside it may be damaged too.
std::optional<int64_t> damagedDefinition(sqlite3* db, const Ref<NSEntityDescription>& entity)
{
    std::string wanted = createTable(entity);
    NSPersistentStore::Database::Statement find;
    if (sqlite3_prepare_v2(
            db, "SELECT rowid, sql FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE", -1, &find.statement, nullptr)
        != SQLITE_OK)
        return std::nullopt;
    sqlite3_bind_text(find.statement, 1, unquotedTableName(entity->name()).c_str(), -1, SQLITE_TRANSIENT);
    std::optional<int64_t> row;
    while (sqlite3_step(find.statement) == SQLITE_ROW) {
        // Taken as bytes with their length, so that a zero byte inside damaged text does not end
        // it early. A null definition becomes an empty text, which is no damaged copy.
        auto sql = static_cast<const char*>(sqlite3_column_blob(find.statement, 1));
        std::string found(sql ? sql : "", size_t(sqlite3_column_bytes(find.statement, 1)));
        if (row || found == wanted || !isDamagedCopyOf(found, wanted))
            return std::nullopt;
        row = sqlite3_column_int64(find.statement, 0);
    }
    return row;
}

// Mends two header fields that would make SQLite misread intact pages: the space reserved at the
// end of each page, which is set to 0, and a page count that is too low. Answers whether anything
// was changed. Each early return still keeps a correction of the first field.
bool mendHeader(FileBytes& bytes)
{
    constexpr size_t kHeader = 100;
    std::string read(kHeader, '\0');
    auto* header = reinterpret_cast<unsigned char*>(read.data());
    if (bytes.size() < kHeader || !bytes.read(0, kHeader, header))
        return false;
    // The header as mended is read in place of the file's.
    bool mended = header[20] != 0;
    auto done = [&](bool any) {
        if (any)
            bytes.patch(0, read);
        return any;
    };
    header[20] = 0;
    auto word = [&](size_t at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8
            | header[at + 3];
    };
    // The field has two bytes, which cannot hold 65536, so the file format writes that size as 1.
    // Bytes 0x10 0x00 give 4096.
    size_t pageSize = size_t(header[16]) << 8 | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 & 2999
    // is not. Without a valid page size the number of pages cannot be worked out.
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return done(mended);
    uint64_t pages = bytes.size() / pageSize;
    uint32_t count = word(28);
    // SQLite uses the header's count only when it is not zero and the change counter at 24 equals
    // the number at 92; otherwise it goes by the file's size and nothing needs mending. A file of
    // 40960 bytes with pages of 4096 has 10 pages: a count of 7 would hide the last three and is
    // raised, a count of 10 or more is left.
    if (count == 0 || count >= pages || pages > UINT32_MAX || word(24) != word(92))
        return done(mended);
    // Written with the highest byte first, so 10 becomes 0, 0, 0, 10.
    for (size_t i = 0; i < 4; ++i)
        header[28 + i] = uint8_t(pages >> (8 * (3 - i)));
    return done(true);
}

bool openScratch(NSPersistentStore::Database& scratch, const FileBytes& bytes)
{
    return bytes.size() > 0 && StoreScratch::open(&scratch.handle, std::make_shared<FileBytes>(bytes));
}

// Answers false when no definition was replaced, even though the scratch copy is then open. An
// entity whose entry is not recognised as damaged is passed over without stopping the others.
bool rewriteDefinitions(
    NSPersistentStore::Database& scratch, const FileBytes& bytes, const std::vector<Ref<NSEntityDescription>>& entities)
{
    if (!openScratch(scratch, bytes))
        return false;
    sqlite3_exec(scratch.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    bool rewritten = false;
    for (const auto& entity : entities) {
        auto row = damagedDefinition(scratch.handle, entity);
        NSPersistentStore::Database::Statement write;
        if (!row
            || !scratch.prepare(write,
                "UPDATE sqlite_schema SET type = 'table', tbl_name = name, sql = ?1 WHERE rowid = ?2", nullptr, ""))
            continue;
        sqlite3_bind_text(write.statement, 1, createTable(entity).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(write.statement, 2, *row);
        // The step stands first so that it runs for each entity; with `rewritten` in front, the
        // first success would skip all later writes.
        rewritten = sqlite3_step(write.statement) == SQLITE_DONE || rewritten;
    }
    return rewritten && reloadSchema(scratch);
}

// Reads the entry as the schema table holds it, whether or not SQLite could parse it. Answers an
// empty pair when there is none, and an empty text for a null definition.
std::pair<std::optional<int64_t>, std::string> listedTable(sqlite3* db, const std::string& name)
{
    NSPersistentStore::Database::Statement find;
    if (sqlite3_prepare_v2(db,
            "SELECT rootpage, sql FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1,
            &find.statement, nullptr)
        != SQLITE_OK)
        return {};
    sqlite3_bind_text(find.statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(find.statement) != SQLITE_ROW)
        return {};
    auto sql = reinterpret_cast<const char*>(sqlite3_column_text(find.statement, 1));
    return { sqlite3_column_int64(find.statement, 0), sql ? sql : "" };
}

bool knowsTable(sqlite3* db, const std::string& name)
{
    NSPersistentStore::Database::Statement info;
    return sqlite3_prepare_v2(db, ("PRAGMA table_info(" + quoted(name) + ")").c_str(), -1, &info.statement, nullptr)
        == SQLITE_OK
        && sqlite3_step(info.statement) == SQLITE_ROW;
}

// Two databases take part: `damaged` is only asked for the definitions it still knows, and
// `scratch` receives the new schema. `roots` and `orders` are keyed by unquoted table names.
bool rebuildSchema(NSPersistentStore::Database& scratch, const FileBytes& bytes, size_t pageSize,
    const std::map<std::string, uint32_t>& roots, const std::map<std::string, std::vector<size_t>>& orders,
    const Ref<NSManagedObjectModel>& model, sqlite3* damaged)
{
    auto emptied = StorePages::withEmptySchema(bytes, pageSize);
    if (!emptied)
        return false;
    // The emptied first page and the length go together, and both must be in place before the copy
    // is opened, as SQLite reads the header and schema from that page.
    FileBytes copy = bytes;
    copy.patch(0, emptied->firstPage);
    copy.cutTo(emptied->length);
    if (!openScratch(scratch, copy))
        return false;
    sqlite3_exec(scratch.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    NSPersistentStore::Database::Statement write;
    if (!scratch.prepare(write,
            "INSERT INTO sqlite_schema (type, name, tbl_name, rootpage, sql) VALUES ('table', ?1, ?1, ?2, ?3)", nullptr,
            ""))
        return false;
    // A table whose root was not found gets no entry, so it is simply absent from the scratch
    // schema.
    auto add = [&](const std::string& name, const std::string& sql) {
        auto root = roots.find(name);
        if (root == roots.end())
            return;
        // A statement that has been stepped refuses new values until it is reset. All three
        // parameters are bound anew, so nothing of the previous table remains.
        sqlite3_reset(write.statement);
        sqlite3_bind_text(write.statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(write.statement, 2, root->second);
        sqlite3_bind_text(write.statement, 3, sql.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(write.statement);
    };
    for (const auto& entity : model->entities()) {
        std::string table = unquotedTableName(entity->name());
        auto order = orders.find(table);
        const std::vector<size_t> places = order == orders.end() ? std::vector<size_t>() : order->second;
        std::string wanted = createTable(entity, places);
        // The listed definition is kept only when SQLite knows the table, no column order was
        // found and the text differs from the model's by more than damage. That is a table of
        // another layout, say one with an attribute fewer, whose values the model's definition
        // would put under the wrong columns. Text identical to the model's also passes
        // isDamagedCopyOf, and gains the declared defaults.
        std::string listed = knowsTable(damaged, table) ? listedTable(damaged, table).second : std::string();
        // Rows saved before columns were added lack them, and read them as the defaults they were
        // added with.
        add(table,
            listed.empty() || !places.empty() || isDamagedCopyOf(listed, wanted)
                ? createTable(entity, places, StoreSQL::Defaults::Declared)
                : listed);
    }
    // These tables belong to no entity and have fixed definitions; they too are added only where a
    // root was found.
    for (const auto& [name, sql] : kStoreTables)
        add(name, sql);
    return reloadSchema(scratch);
}

} // namespace StoreRecovery
