#include "coredata/StoreRecovery.h"

#include "coredata/NSAttributeDescription.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSManagedObjectModel.h"
#include "coredata/NSRelationshipDescription.h"
#include "coredata/StoreDatabase.h"
#include "coredata/StoreJournal.h"
#include "coredata/StoreLayout.h"
#include "coredata/StorePages.h"
#include "coredata/StoreSQL.h"
#include "coredata/StoreScratch.h"
#include "foundation/CommonDigest.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using StoreSQL::containsName;
using StoreSQL::createTable;
using StoreSQL::isStoreType;
using StoreSQL::kKeyColumn;
using StoreSQL::modelColumns;
using StoreSQL::quoted;
using StoreSQL::sameName;
using StoreSQL::tableName;
using StoreSQL::unquotedTableName;

namespace {

// The file's companions go with it: SQLite's rollback journal and its write-ahead log
// with its index. The file comes first.
const char* const kCompanions[] = { "", "-journal", "-wal", "-shm" };

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// The column of a damaged table that holds the values of the model's column `name`, which it
// lacks: among the columns the model does not have (`stray`), the one alone in having a name of
// the same length that differs from `name` in the fewest bytes, two at most (a damaged letter).
// The column found is taken out of `stray`.
std::optional<std::string> renamedFrom(const std::string& name, std::vector<std::string>& stray)
{
    auto best = stray.end();
    size_t fewest = 3; // more differing bytes than this is not one damaged name
    bool tie = false;
    for (auto it = stray.begin(); it != stray.end(); ++it) {
        if (it->size() != name.size())
            continue;
        size_t differing = 0;
        for (size_t i = 0; i < name.size(); ++i)
            differing += (*it)[i] != name[i];
        if (differing < fewest) {
            fewest = differing;
            best = it;
            tie = false;
        } else if (differing == fewest) {
            tie = true;
        }
    }
    if (best == stray.end() || tie)
        return std::nullopt;
    std::string found = *best;
    stray.erase(best);
    return found;
}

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
    if (prefix == shorter)
        return prefix > named;
    if (found.size() != wanted.size())
        return false;
    constexpr size_t kStretch = 48, kMostStretches = 4;
    size_t stretches = 0;
    for (size_t at = prefix; at < found.size(); ++at) {
        if (found[at] == wanted[at])
            continue;
        if (++stretches > kMostStretches)
            return false;
        at += kStretch - 1;
    }
    return true;
}

// The schema row that defines the entity's table in `db`, when its definition is not the one
// the model makes but is that but for damage.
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
        auto sql = static_cast<const char*>(sqlite3_column_blob(find.statement, 1));
        std::string found(sql ? sql : "", size_t(sqlite3_column_bytes(find.statement, 1)));
        if (row || found == wanted || !isDamagedCopyOf(found, wanted))
            return std::nullopt;
        row = sqlite3_column_int64(find.statement, 0);
    }
    return row;
}

// A file open for reading or writing, closed when done.
struct FileDescriptor {
    int fd { -1 };
    FileDescriptor(const std::string& path, int flags, mode_t mode = 0)
        : fd(::open(path.c_str(), flags | O_CLOEXEC, mode))
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

uint64_t fileLength(int fd)
{
    struct stat status { };
    return ::fstat(fd, &status) == 0 && status.st_size > 0 ? uint64_t(status.st_size) : 0;
}

// The stretches of the open file (`length` bytes long) that hold data, in order, as (offset,
// length). The rest are holes: they read as zeros and take no disk. A rollback can leave a store
// file terabytes long that way, its data at the start. Where the file system cannot tell holes
// apart, the whole file is data.
std::vector<std::pair<uint64_t, uint64_t>> dataExtents(int fd, uint64_t length)
{
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    uint64_t at = 0;
    while (at < length) {
        off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) // ENXIO: no data past `at`
                extents.push_back({ at, length - at });
            break;
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        uint64_t end = hole < 0 ? length : std::min(uint64_t(hole), length);
        if (end <= uint64_t(data))
            break;
        extents.push_back({ uint64_t(data), end - uint64_t(data) });
        at = end;
    }
    return extents;
}

// Reads `size` bytes at `offset` into `into`; answers whether they all read.
bool readAt(int fd, uint64_t offset, char* into, size_t size)
{
    while (size > 0) {
        ssize_t got = ::pread(fd, into, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        offset += uint64_t(got);
        size -= size_t(got);
    }
    return true;
}

// How a file's data is read a piece at a time: no piece longer than this is held.
constexpr size_t kPiece = size_t(1) << 20;

// Whether a hole among a file's data is read as zeros: while the zeros so read stay within the
// data read before them, or a piece where that is less. A longer one (a page a rollback wrote
// back terabytes past the rest, its journal's page numbers damaged) is stepped over, where
// reading it would take the memory or the time of its length.
class HoleBudget {
public:
    void readData(uint64_t size) { m_data += size; }
    bool readsAsZeros(uint64_t hole)
    {
        if (m_zeros + hole > std::max<uint64_t>(m_data, kPiece))
            return false;
        m_zeros += hole;
        return true;
    }

private:
    uint64_t m_data { 0 };
    uint64_t m_zeros { 0 };
};

// How far walkData went: to the end of the last data before the end it was given, or where it
// was stopped, or where a read failed (`failed`).
struct Walked {
    uint64_t reached { 0 };
    bool failed { false };
};

// Walks the open file's data from its start up to `end`, in order: `piece(offset, bytes)` for
// each piece of its data, at most kPiece long, and `hole(offset, length)` for each hole before
// a run of data (the zeros past the last data are no hole among it); each answers whether to go
// on.
template <typename Piece, typename Hole> Walked walkData(int fd, uint64_t end, Piece&& piece, Hole&& hole)
{
    uint64_t at = 0;
    std::vector<char> chunk;
    for (const auto& [offset, size] : dataExtents(fd, end)) {
        if (offset > at && !hole(at, offset - at))
            return { at, false };
        for (uint64_t done = 0; done < size;) {
            const size_t part = size_t(std::min<uint64_t>(kPiece, size - done));
            chunk.resize(part);
            if (!readAt(fd, offset + done, chunk.data(), part))
                return { offset + done, true };
            done += part;
            if (!piece(offset + done - part, std::string_view(chunk.data(), part)))
                return { offset + done, false };
        }
        at = offset + size;
    }
    return { at, false };
}

// How long a store file's bytes read (FileBytes): from its start to the end of its data, but no
// further than `end`, the holes among them read as zeros as far as a HoleBudget allows; a hole
// too long for it ends them, as the zeros past the last data do.
uint64_t dataLength(int fd, uint64_t end)
{
    HoleBudget budget;
    uint64_t at = 0;
    for (const auto& [offset, size] : dataExtents(fd, std::min(fileLength(fd), end))) {
        if (offset > at && !budget.readsAsZeros(offset - at))
            break;
        budget.readData(size);
        at = offset + size;
    }
    return at;
}

// A store file's bytes as the recovery reads them, a piece at a time as they are asked for and
// none held: those dataLength gives (none when the file does not open) and `zeros` more of the
// file's length past them, which read as the zeros they are; with mended bytes (`patch`) in place
// of the file's. Copies read the same open file.
class FileBytes final : public StorePages::Source {
public:
    explicit FileBytes(const std::string& path, uint64_t end = UINT64_MAX, uint64_t zeros = 0)
        : m_file(std::make_shared<FileDescriptor>(path, O_RDONLY))
    {
        if (m_file->fd < 0)
            return;
        const uint64_t length = std::min(fileLength(m_file->fd), end);
        m_size = dataLength(m_file->fd, length);
        m_size += std::min(zeros, length - m_size);
    }

    uint64_t size() const override { return m_size; }

    bool read(uint64_t offset, size_t size, uint8_t* into) const override
    {
        if (offset > m_size || size > m_size - offset
            || !readAt(m_file->fd, offset, reinterpret_cast<char*>(into), size))
            return false;
        for (const auto& [at, bytes] : m_patches) {
            const uint64_t from = std::max(at, offset), to = std::min(at + bytes.size(), offset + size);
            if (from < to)
                std::memcpy(into + (from - offset), bytes.data() + (from - at), size_t(to - from));
        }
        return true;
    }

    // Reads `bytes` at `offset` in place of the file's, over those patched before.
    void patch(uint64_t offset, std::string bytes) { m_patches.emplace_back(offset, std::move(bytes)); }
    // Ends the bytes at `size`, where they run on past it.
    void cutTo(uint64_t size) { m_size = std::min(m_size, size); }

private:
    std::shared_ptr<const FileDescriptor> m_file;
    uint64_t m_size { 0 };
    std::vector<std::pair<uint64_t, std::string>> m_patches;
};

// Copies the file `from` to `to` as it is, its holes left holes: only its data is read and
// written, a piece at a time.
bool copyFile(const std::string& from, const std::string& to)
{
    FileDescriptor source(from, O_RDONLY);
    if (source.fd < 0)
        return false;
    FileDescriptor target(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (target.fd < 0)
        return false;
    const uint64_t length = fileLength(source.fd);
    bool written = true;
    const Walked walked = walkData(
        source.fd, length,
        [&](uint64_t offset, std::string_view piece) {
            for (size_t done = 0; done < piece.size();) {
                ssize_t put = ::pwrite(target.fd, piece.data() + done, piece.size() - done, off_t(offset + done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    return written = false;
                done += size_t(put);
            }
            return true;
        },
        [](uint64_t, uint64_t) { return true; });
    return written && !walked.failed && ::ftruncate(target.fd, off_t(length)) == 0;
}

// The bytes of the open database's pages, as many as SQLite counts, from the start of its file.
// The file may run on far past them: a save killed part way whose journal's count of the file's
// pages before it was damaged into a large number leaves the file that long once rolled back (a
// sparse run of zeros, terabytes of it), though SQLite reads no page past its count.
FileBytes pagesContents(NSPersistentStore::Database& db)
{
    auto pragma = [&](const char* name) -> uint64_t {
        NSPersistentStore::Database::Statement statement;
        if (!db.prepare(statement, std::string("PRAGMA ") + name, nullptr, "")
            || sqlite3_step(statement.statement) != SQLITE_ROW)
            return 0;
        return uint64_t(std::max<sqlite3_int64>(sqlite3_column_int64(statement.statement, 0), 0));
    };
    return FileBytes(db.path, pragma("page_count") * pragma("page_size"));
}

// Mends in the file `bytes` the header's fields whose damage hides pages or rows from SQLite,
// though they are whole: a page count lower than the file's length, which SQLite takes where it
// is valid for the file's version (it reads no page past the count), and space reserved at the
// end of each page, which the store's files never have (SQLite reads each page as holding less,
// and a row large enough for overflow pages as running on from the wrong place). Answers whether
// anything was mended.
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
    size_t pageSize = size_t(header[16]) << 8 | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return done(mended);
    uint64_t pages = bytes.size() / pageSize;
    uint32_t count = word(28);
    if (count == 0 || count >= pages || pages > UINT32_MAX || word(24) != word(92))
        return done(mended);
    for (size_t i = 0; i < 4; ++i)
        header[28 + i] = uint8_t(pages >> (8 * (3 - i)));
    return done(true);
}

// Opens `scratch` on a writable copy of `bytes`, whose writes are held in memory and never reach
// the file.
bool openScratch(NSPersistentStore::Database& scratch, const FileBytes& bytes)
{
    return bytes.size() > 0 && StoreScratch::open(&scratch.handle, std::make_shared<FileBytes>(bytes));
}

// Makes SQLite read the scratch copy's schema again, as it now is.
bool reloadSchema(NSPersistentStore::Database& scratch)
{
    return sqlite3_exec(scratch.handle, "PRAGMA writable_schema = RESET", nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(scratch.handle, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A scratch copy of the damaged file `bytes` in which the damaged definitions of the tables of
// `entities` are written again as the model makes them. Answers whether any was written; the
// file itself is never written.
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
        rewritten = sqlite3_step(write.statement) == SQLITE_DONE || rewritten;
    }
    return rewritten && reloadSchema(scratch);
}

// The store's own tables, as the recovery reads them (their keys' uniqueness is not needed).
const std::pair<const char*, const char*> kStoreTables[] = {
    { "vx_metadata", "CREATE TABLE vx_metadata (key TEXT, value TEXT)" },
    { "vx_sequence", "CREATE TABLE vx_sequence (entity TEXT, last INTEGER)" },
};

// The root page and definition the schema SQLite reads from `db` gives the table `name`.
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

// Whether SQLite reading `db` knows the table `name`: a damaged entry before it in the schema
// can end SQLite's reading of the schema, although the table's own entry reads.
bool knowsTable(sqlite3* db, const std::string& name)
{
    NSPersistentStore::Database::Statement info;
    return sqlite3_prepare_v2(db, ("PRAGMA table_info(" + quoted(name) + ")").c_str(), -1, &info.statement, nullptr)
        == SQLITE_OK
        && sqlite3_step(info.statement) == SQLITE_ROW;
}

// A scratch copy of the damaged file `bytes` whose schema is written anew from the
// tables found in its pages (`roots`, by table name): the model's with the definition `damaged`
// (the file as SQLite reads it) still gives, unless that is a damaged copy of the model's or
// missing, or the table's rows hold its columns in another order (`orders`, for one migrated from
// an older layout), then with the model's, its columns in the order of the rows; the store's own
// as the recovery reads them. For a file whose
// schema itself is damaged: its page header, a cell pointer, a record's header or serial types,
// a root page number, the file's header, or the schema's pages cut off.
bool rebuildSchema(NSPersistentStore::Database& scratch, const FileBytes& bytes, size_t pageSize,
    const std::map<std::string, uint32_t>& roots, const std::map<std::string, std::vector<size_t>>& orders,
    const Ref<NSManagedObjectModel>& model, sqlite3* damaged)
{
    auto emptied = StorePages::withEmptySchema(bytes, pageSize);
    if (!emptied)
        return false;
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
    auto add = [&](const std::string& name, const std::string& sql) {
        auto root = roots.find(name);
        if (root == roots.end())
            return;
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
        std::string listed = knowsTable(damaged, table) ? listedTable(damaged, table).second : std::string();
        // Rows saved before columns were added lack them, and read them as the defaults they were
        // added with.
        add(table,
            listed.empty() || !places.empty() || isDamagedCopyOf(listed, wanted)
                ? createTable(entity, places, StoreSQL::Defaults::Declared)
                : listed);
    }
    for (const auto& [name, sql] : kStoreTables)
        add(name, sql);
    return reloadSchema(scratch);
}

// What each column of the entity's table holds, the key first, for finding the table in the
// file's pages by its rows.
std::vector<StorePages::Column> pageColumns(const Ref<NSEntityDescription>& entity)
{
    std::vector<StorePages::Column> columns { StorePages::Column::Integer };
    for (const auto& attribute : entity->attributes()) {
        std::string type = StoreSQL::columnType(attribute->attributeType());
        columns.push_back(type == "INTEGER" ? StorePages::Column::Integer
                : type == "REAL"            ? StorePages::Column::Real
                : type == "TEXT"            ? StorePages::Column::Text
                                            : StorePages::Column::Any);
    }
    for (const auto& relationship : entity->relationships()) {
        if (!relationship->isToMany())
            columns.push_back(StorePages::Column::Integer);
    }
    return columns;
}

// Whether an attribute's numbers have a range.
bool isRanged(const Ref<NSAttributeDescription>& attribute)
{
    return attribute && (attribute->range().min || attribute->range().max);
}

// The rows of the entity's table, as `db` finds it in the file whose bytes are `bytes` (read at
// `pageSize`), whose records hold a NaN for an attribute with a range: by key, the attributes'
// names. SQLite reads a NaN as null, so that only the row's bytes show it.
std::map<int64_t, std::set<std::string>> rowsHoldingNaN(
    sqlite3* db, const StorePages::Source& bytes, size_t pageSize, const Ref<NSEntityDescription>& entity)
{
    std::map<int64_t, std::set<std::string>> found;
    // The table's columns in its records' order, which is its definition's, each ranged one's
    // attribute.
    std::vector<std::string> ranged;
    bool any = false;
    NSPersistentStore::Database::Statement info;
    if (sqlite3_prepare_v2(
            db, ("PRAGMA table_info(" + tableName(entity->name()) + ")").c_str(), -1, &info.statement, nullptr)
        != SQLITE_OK)
        return found;
    while (sqlite3_step(info.statement) == SQLITE_ROW) {
        auto name = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 1));
        auto attribute = entity->attributeNamed(name ? name : "");
        ranged.push_back(isRanged(attribute) ? attribute->name() : std::string());
        any = any || isRanged(attribute);
    }
    auto root = listedTable(db, unquotedTableName(entity->name())).first;
    if (!any || !root || *root < 2 || *root > INT64_C(0xFFFFFFFF))
        return found;
    StorePages::treeRows(bytes, pageSize, uint32_t(*root), [&](const StorePages::ScannedRow& row) {
        for (size_t i = 0; i < row.values.size() && i < ranged.size(); ++i) {
            const auto& value = row.values[i];
            if (!ranged[i].empty() && value && value->kind == StorePages::StoredValue::Kind::Real
                && std::isnan(value->real))
                found[row.key].insert(ranged[i]);
        }
    });
    return found;
}

// A database in memory with the entity's table as the model lays it out, each column declaring its
// attribute's default (which a row saved before its column was added reads), holding `rows`, read
// from the damaged file's leaves: they are then read as the rows SQLite reads from the file are.
bool openLeafRows(NSPersistentStore::Database& scratch, const Ref<NSEntityDescription>& entity,
    const std::vector<StorePages::ScannedRow>& rows)
{
    if (sqlite3_open(":memory:", &scratch.handle) != SQLITE_OK
        || sqlite3_exec(
               scratch.handle, createTable(entity, {}, StoreSQL::Defaults::Declared).c_str(), nullptr, nullptr, nullptr)
            != SQLITE_OK)
        return false;
    std::vector<std::string> names { kKeyColumn };
    for (const auto& name : modelColumns(entity))
        names.push_back(name);
    for (const auto& row : rows) {
        std::string sql = "INSERT OR IGNORE INTO " + tableName(entity->name()) + " (" + quoted(kKeyColumn);
        std::string marks = "?";
        std::vector<const StorePages::StoredValue*> values;
        for (size_t i = 1; i < row.values.size() && i < names.size(); ++i) {
            if (!row.values[i])
                continue;
            sql += ", " + quoted(names[i]);
            marks += ", ?";
            values.push_back(&*row.values[i]);
        }
        NSPersistentStore::Database::Statement insert;
        if (sqlite3_prepare_v2(
                scratch.handle, (sql + ") VALUES (" + marks + ")").c_str(), -1, &insert.statement, nullptr)
            != SQLITE_OK)
            return false;
        sqlite3_bind_int64(insert.statement, 1, row.key);
        for (size_t i = 0; i < values.size(); ++i) {
            const auto& value = *values[i];
            int place = int(i) + 2;
            switch (value.kind) {
            case StorePages::StoredValue::Kind::Null:
                sqlite3_bind_null(insert.statement, place);
                break;
            case StorePages::StoredValue::Kind::Integer:
                sqlite3_bind_int64(insert.statement, place, value.integer);
                break;
            case StorePages::StoredValue::Kind::Real:
                sqlite3_bind_double(insert.statement, place, value.real);
                break;
            case StorePages::StoredValue::Kind::Text:
                sqlite3_bind_text(
                    insert.statement, place, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
                break;
            case StorePages::StoredValue::Kind::Blob:
                sqlite3_bind_blob(
                    insert.statement, place, value.bytes.data(), int(value.bytes.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        sqlite3_step(insert.statement);
    }
    return true;
}

} // namespace

namespace StoreRecovery {

std::optional<std::string> setAside(const std::string& from, const std::string& path)
{
    // Named after the file's data, read a piece at a time, the holes among it as zeros as far as
    // a HoleBudget allows and each longer one by its place and length, and after the file's length
    // where it runs on past its data (in zeros, which are not read): the same damage is kept once.
    CommonDigest::Digest named(CommonDigest::Algorithm::SHA1);
    {
        FileDescriptor file(from, O_RDONLY);
        if (file.fd >= 0) {
            const uint64_t length = fileLength(file.fd);
            HoleBudget budget;
            const Walked walked = walkData(
                file.fd, length,
                [&](uint64_t, std::string_view piece) {
                    budget.readData(piece.size());
                    named.update(piece);
                    return true;
                },
                [&](uint64_t offset, uint64_t hole) {
                    if (budget.readsAsZeros(hole))
                        named.updateZeros(hole);
                    else
                        named.update(
                            std::string(1, '\0') + "hole " + std::to_string(offset) + " " + std::to_string(hole));
                    return true;
                });
            if (length != walked.reached)
                named.update(std::string(1, '\0') + "length " + std::to_string(length));
        }
    }
    std::string kept = path + ".unreadable-" + named.finishHex().substr(0, 12);
    // Kept under further names of the same files (copies where the file system gives none), in
    // place of those a stopped launch left: `from` stays where the next launch finds it until a
    // new store has taken its place.
    removeWithCompanions(kept);
    for (const char* suffix : kCompanions) {
        if (exists(from + suffix) && ::link((from + suffix).c_str(), (kept + suffix).c_str()) != 0
            && !copyFile(from + suffix, kept + suffix)) {
            removeWithCompanions(kept);
            return std::nullopt;
        }
    }
    return kept;
}

void removeWithCompanions(const std::string& path, Companions which)
{
    for (size_t i = which == Companions::Only ? 1 : 0; i < std::size(kCompanions); ++i)
        std::remove((path + kCompanions[i]).c_str());
}

std::string copyBeforeOpening(const std::string& path)
{
    // The copy's file is written last, under another name, so that it is whole once it is there:
    // a launch stopped after making it may have let SQLite play the journal and delete it since.
    const std::string copy = path + ".opening", part = copy + ".part";
    if (exists(copy))
        return copy;
    removeWithCompanions(copy);
    std::remove(part.c_str());
    if (!exists(path + "-journal") && !exists(path + "-wal"))
        return {};
    for (auto suffix = std::rbegin(kCompanions); suffix != std::rend(kCompanions); ++suffix) {
        const std::string from = path + *suffix, to = **suffix ? copy + *suffix : part;
        if (exists(from) && (!copyFile(from, to) || (to == part && std::rename(part.c_str(), copy.c_str()) != 0))) {
            std::remove(part.c_str());
            removeWithCompanions(copy);
            return {};
        }
    }
    return copy;
}

bool journalRestoresWhole(const std::string& asFound)
{
    // The journal's data, and past it as much of its length as decides what its zeros would make
    // of it (a record or a header of zeros, no more): a sparse journal's zeros are not read. It is
    // read a header or a record at a time, never held whole.
    constexpr uint64_t kZerosRead = 4 * 65536;
    const FileBytes journal(asFound + "-journal", UINT64_MAX, kZerosRead);
    const uint64_t size = journal.size();
    if (size == 0)
        return true;
    // A part of the journal that does not read leaves it unknown whether it restores the file.
    bool unreadable = false;
    auto bytesAt = [&](uint64_t at, size_t count) {
        std::string bytes(count, '\0');
        if (!journal.read(at, count, reinterpret_cast<uint8_t*>(bytes.data())))
            unreadable = true;
        return bytes;
    };
    // The file's pages are read one at a time, as the journal's records name them.
    FileDescriptor fileDescriptor(asFound, O_RDONLY);
    const int fd = fileDescriptor.fd;
    const uint64_t fileSize = fd < 0 ? 0 : fileLength(fd);
    std::string file(size_t(std::min<uint64_t>(fileSize, 18)), '\0');
    if (!readAt(fd, 0, file.data(), file.size()))
        file.clear();
    std::string held; // a page of the file
    auto byteAt = [](const std::string& bytes, size_t at) { return uint8_t(bytes[at]); };
    auto word = [&](const std::string& bytes, size_t at) {
        return uint32_t(byteAt(bytes, at)) << 24 | uint32_t(byteAt(bytes, at + 1)) << 16
            | uint32_t(byteAt(bytes, at + 2)) << 8 | byteAt(bytes, at + 3);
    };
    auto isPowerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
    auto isZeros = [](std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string_view::npos; };
    auto zeroFrom = [&](uint64_t at) {
        for (at = std::min(at, size); at < size;) {
            const size_t part = size_t(std::min<uint64_t>(kPiece, size - at));
            if (!isZeros(bytesAt(at, part)))
                return false;
            at += part;
        }
        return true;
    };
    static const uint8_t kMagic[] = { 0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7 };
    constexpr size_t kHeader = 28;
    size_t filePageSize = file.size() >= 18 ? size_t(byteAt(file, 16)) << 8 | byteAt(file, 17) : 0;
    if (filePageSize == 1)
        filePageSize = 65536;
    auto restoresWhole = [&]() {
        if (size < kHeader)
            return zeroFrom(0);
        std::set<uint32_t> restored;
        // The journal is one or more segments, each a header (its first sector) and its records;
        // the next segment's header starts at the sector boundary after the records.
        uint64_t at = 0;
        uint32_t lastSector = 0, lastPagesBefore = 0; // the segment's before
        while (at + kHeader <= size) {
            const std::string header = bytesAt(at, kHeader);
            // A header after synced records whose write never reached the disk reads as zeros:
            // the save was killed before it synced the records after it, so it wrote none of
            // their pages to the file. SQLite's rollback ends there, having restored the pages
            // synced. One damaged since it was synced reads so too: the records after it that
            // check (with the nonce the first gives) must then be of pages the file holds as
            // recorded.
            if (at > 0 && isZeros(header)) {
                const size_t recordSize = filePageSize + 8;
                uint32_t nonce = 0;
                for (uint64_t record = at + lastSector; record + recordSize <= size; record += recordSize) {
                    const std::string bytes = bytesAt(record, recordSize);
                    const uint32_t page = word(bytes, 0);
                    uint32_t sum = 0;
                    for (size_t j = filePageSize - 200; j > 0 && j < filePageSize; j -= 200)
                        sum += uint8_t(bytes[4 + j]);
                    nonce = record == at + lastSector ? word(bytes, 4 + filePageSize) - sum : nonce;
                    if (page < 1 || page > lastPagesBefore || nonce + sum != word(bytes, 4 + filePageSize)
                        || !restored.insert(page).second)
                        break;
                    const uint64_t offset = uint64_t(page - 1) * filePageSize;
                    held.assign(filePageSize, '\0');
                    if (offset + filePageSize <= fileSize
                        && (!readAt(fd, offset, held.data(), filePageSize)
                            || held.compare(0, filePageSize, bytes, 4, filePageSize) != 0))
                        return false;
                }
                return true;
            }
            // A header is written with its magic and count zero, and given them once its records
            // are synced, before any page of the file is written.
            bool unsynced = isZeros(std::string_view(header).substr(0, 12));
            if (!unsynced && !std::equal(std::begin(kMagic), std::end(kMagic), header.begin(), [](uint8_t a, char b) {
                    return a == uint8_t(b);
                }))
                return zeroFrom(at); // the end of the journal, or a header damaged
            uint32_t count = word(header, 8);
            uint32_t nonce = word(header, 12);
            uint32_t pagesBefore = word(header, 16);
            uint32_t sector = word(header, 20);
            uint32_t pageSize = word(header, 24);
            if (!isPowerOfTwo(sector) || sector < 32 || sector > 65536 || !isPowerOfTwo(pageSize) || pageSize < 512
                || pageSize > 65536 || pageSize != filePageSize)
                return false;
            const size_t recordSize = size_t(pageSize) + 8;
            lastSector = sector;
            lastPagesBefore = pagesBefore;
            uint64_t record = at + sector;
            // A count of all ones: the records run to the journal's end.
            const bool toTheEnd = count == UINT32_MAX;
            const bool synced = count != 0;
            for (uint32_t i = 0; toTheEnd || !synced || i < count; ++i, record += recordSize) {
                if (record + recordSize > size) {
                    if (synced && !toTheEnd)
                        return false; // a counted record cut off
                    break;
                }
                const std::string bytes = bytesAt(record, recordSize);
                uint32_t page = word(bytes, 0);
                const char* data = bytes.data() + 4;
                uint32_t checksum = nonce;
                for (size_t j = pageSize - 200; j > 0 && j < pageSize; j -= 200)
                    checksum += uint8_t(data[j]);
                bool whole = page >= 1 && page <= pagesBefore && checksum == word(bytes, 4 + pageSize)
                    && restored.insert(page).second;
                if (synced && !whole)
                    return false;
                if (!synced) {
                    // Not yet synced, so never written: the file holds these pages as recorded (a
                    // count damaged to nothing would leave the pages the save wrote).
                    const uint64_t offset = uint64_t(page - 1) * pageSize;
                    if (whole && offset + pageSize <= fileSize) {
                        held.assign(pageSize, '\0');
                        if (!readAt(fd, offset, held.data(), pageSize)
                            || held.compare(0, pageSize, data, pageSize) != 0)
                            return false;
                    }
                }
            }
            if (!synced || toTheEnd)
                return true;
            at = (record + sector - 1) / sector * sector;
            // The next header is written a sector at once: a journal ending past the records but
            // short of that sector's end was cut, its later segments lost.
            if (size > record && size < at + sector)
                return false;
        }
        return zeroFrom(at); // what is left is too short for a header: nothing, or a header cut off
    };
    const bool whole = restoresWhole();
    return whole && !unreadable;
}

namespace {

// Whether any of `pages` is one of the table's in the database `db`.
bool holdsAnyOf(sqlite3* db, const std::string& table, const std::set<uint32_t>& pages)
{
    NSPersistentStore::Database::Statement find;
    if (sqlite3_prepare_v2(db, "SELECT pageno FROM dbstat WHERE name = ?1", -1, &find.statement, nullptr) != SQLITE_OK)
        return true;
    sqlite3_bind_text(find.statement, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(find.statement) == SQLITE_ROW) {
        if (pages.count(uint32_t(sqlite3_column_int64(find.statement, 0))))
            return true;
    }
    return false;
}

CarriedRows carryRows(
    NSPersistentStore::Database& into, const std::string& kept, const Ref<NSManagedObjectModel>& model)
{
    std::string uri = "file:";
    for (char c : kept) {
        if (c == '%' || c == '?' || c == '#') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", unsigned(static_cast<unsigned char>(c)));
            uri += escaped;
        } else {
            uri += c;
        }
    }
    // The file's data, read a page at a time: past it, a file a rollback left long runs on in
    // zeros that hold no page.
    FileBytes bytes(kept);
    NSPersistentStore::Database from;
    from.path = kept;
    const auto rollback = StoreJournal::rollBack(
        bytes, FileBytes(kept + "-journal"), [&](uint64_t at, std::string page) { bytes.patch(at, std::move(page)); });
    // Pages the journal could not give back may lead to those the save added.
    if (rollback.pagesBefore && !rollback.doubtful)
        bytes.cutTo(uint64_t(rollback.pagesBefore) * rollback.pageSize);
    // The file itself, unless its header must be mended or a journal rolled back: then a copy.
    bool opened = mendHeader(bytes) || !rollback.pages.empty() || rollback.pagesBefore
        ? openScratch(from, bytes)
        : sqlite3_open_v2((uri + "?immutable=1").c_str(), &from.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
            == SQLITE_OK;
    if (!opened)
        return {};
    // The file as found, where the journal could not give every page back.
    NSPersistentStore::Database asFound;
    if (rollback.doubtful && !rollback.pages.empty())
        sqlite3_open_v2(
            (uri + "?immutable=1").c_str(), &asFound.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // Tables whose definitions still parse are read even when another's does not.
    for (sqlite3* db : { from.handle, asFound.handle }) {
        if (db)
            sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
    }
    // Each table is read from `source`: the file as SQLite finds it, or a scratch copy of it.
    sqlite3* source = from.handle;
    auto prepare = [&](NSPersistentStore::Database::Statement& statement, const std::string& sql) {
        return sqlite3_prepare_v2(source, sql.c_str(), -1, &statement.statement, nullptr) == SQLITE_OK;
    };
    // A table whose schema entry is damaged otherwise (SQLite finds no entry for it, or one whose
    // root page is not the table's, or cannot read the schema at all) is read from a copy whose
    // schema is written anew from the tables found in the file's pages.
    std::vector<StorePages::WantedTable> wanted;
    for (const auto& entity : model->entities()) {
        std::vector<std::string> names { kKeyColumn };
        for (const auto& name : modelColumns(entity))
            names.push_back(name);
        wanted.push_back({ unquotedTableName(entity->name()), pageColumns(entity), names });
        for (auto& [places, added] : StoreLayout::knownOrders(model, entity))
            wanted.back().layouts.emplace_back(std::move(places), added);
    }
    for (const auto& [name, sql] : kStoreTables)
        wanted.push_back({ name, {} });
    // The page size the file's pages are read at, worked out once: each working-out reads the
    // whole file at every page size.
    const size_t pageSize = StorePages::pageSize(bytes).value_or(0);
    std::map<std::string, std::vector<size_t>> orders;
    auto roots = StorePages::findRoots(bytes, pageSize, wanted, &orders);
    // A table whose definition was damaged (so that it no longer parses, and SQLite does not know
    // the table, or so that a column has another name or swallowed the next) is read from a copy
    // with its definition written again, its rows being intact. A table whose rows hold its
    // columns in another order than the model's (migrated from an older layout) is not: the
    // model's definition would read them from each other's places. The copy whose schema is
    // written anew gives it its columns in its rows' order.
    std::vector<Ref<NSEntityDescription>> damaged;
    for (const auto& entity : model->entities()) {
        if (!orders.count(unquotedTableName(entity->name())) && damagedDefinition(from.handle, entity))
            damaged.push_back(entity);
    }
    if (!damaged.empty()) {
        NSPersistentStore::Database scratch;
        if (rewriteDefinitions(scratch, bytes, damaged))
            std::swap(from.handle, scratch.handle);
        source = from.handle;
    }
    // The rows on leaves whose header or pointers are damaged, which SQLite cannot read.
    auto leafRows = StorePages::leafRows(bytes, pageSize, wanted, roots, orders);
    // SQLite reads the file at the page size its header gives: when its pages parse at another,
    // a table it finds at the right page number is read from the wrong place.
    bool samePageSize = false;
    {
        NSPersistentStore::Database::Statement size;
        samePageSize = pageSize
            && sqlite3_prepare_v2(from.handle, "PRAGMA page_size", -1, &size.statement, nullptr) == SQLITE_OK
            && sqlite3_step(size.statement) == SQLITE_ROW
            && sqlite3_column_int64(size.statement, 0) == int64_t(pageSize);
    }
    NSPersistentStore::Database rebuilt;
    std::optional<bool> rebuiltOpen;
    auto sourceOf = [&](const std::string& table) {
        auto root = roots.find(table);
        // A table whose rows hold its columns in another order than the model's is read as its
        // rows lay them out, unless SQLite reads its definition so.
        auto order = orders.find(table);
        auto entity = std::find_if(model->entities().begin(), model->entities().end(),
            [&](const auto& entity) { return unquotedTableName(entity->name()) == table; });
        const bool laidOut = order == orders.end() || entity == model->entities().end()
            || StoreLayout::readsAsLaidOut(from, model, *entity, order->second);
        if (root == roots.end()
            || (samePageSize && laidOut && listedTable(from.handle, table).first == int64_t(root->second)
                && knowsTable(from.handle, table)))
            return from.handle;
        if (!rebuiltOpen)
            rebuiltOpen = rebuildSchema(rebuilt, bytes, pageSize, roots, orders, model, from.handle);
        return *rebuiltOpen ? rebuilt.handle : from.handle;
    };

    // The store's record of the layout the file was last given, where it reads.
    std::optional<StoreLayout::RecordedColumns> recorded;
    source = sourceOf("vx_metadata");
    {
        NSPersistentStore::Database::Statement read;
        if (prepare(read, "SELECT value FROM vx_metadata WHERE key = 'schema'")
            && sqlite3_step(read.statement) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(read.statement, 0));
            recorded = StoreLayout::recordedColumns(text ? text : "");
        }
    }

    if (!into.exec("BEGIN IMMEDIATE", nullptr, "Carrying rows over"))
        return {};
    size_t carried = 0, leftOut = 0, outOfRange = 0;
    std::vector<std::string> incomplete;
    for (const auto& entity : model->entities()) {
        source = sourceOf(unquotedTableName(entity->name()));
        auto scanned = leafRows.find(unquotedTableName(entity->name()));
        const bool anyScanned = scanned != leafRows.end() && !scanned->second.empty();
        bool tableFound = true;
        std::vector<std::pair<std::string, std::string>> columns; // (read from, written to)
        {
            NSPersistentStore::Database::Statement info;
            if (!prepare(info, "PRAGMA table_info(" + tableName(entity->name()) + ")"))
                continue;
            std::vector<std::string> present, types;
            while (sqlite3_step(info.statement) == SQLITE_ROW) {
                auto name = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 1));
                auto type = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 2));
                present.push_back(name ? name : "");
                types.push_back(type ? type : "");
            }
            if (present.empty()) {
                // A file laid out before the entity was added has no table for it: its schema
                // lists none, and the store's record of its layout, which must read, no entity.
                // Any other table the file cannot give back had rows that may be in it.
                NSPersistentStore::Database::Statement listed;
                bool never = recorded && !recorded->count(entity->name())
                    && prepare(listed, "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE");
                if (never) {
                    sqlite3_bind_text(
                        listed.statement, 1, unquotedTableName(entity->name()).c_str(), -1, SQLITE_TRANSIENT);
                    never = sqlite3_step(listed.statement) == SQLITE_DONE;
                }
                if (!never)
                    incomplete.push_back(entity->name());
                if (!anyScanned)
                    continue;
                // Its rows found on damaged leaves alone are read in the model's columns.
                tableFound = false;
                for (const auto& name : modelColumns(entity))
                    columns.push_back({ name, name });
            }
            // A column whose name was damaged is read under that name.
            std::vector<std::string> wanted = modelColumns(entity);
            std::vector<std::string> stray, missing;
            for (const auto& name : present) {
                if (!sameName(name, kKeyColumn) && !containsName(wanted, name))
                    stray.push_back(name);
            }
            for (const auto& name : wanted) {
                if (containsName(present, name))
                    columns.push_back({ name, name });
                else
                    missing.push_back(name);
            }
            // A column gone from the definition whose name is in the declared type of a column
            // before it was swallowed by that one (the comma between them damaged): SQLite reads
            // each later column from the place of the one before it. Their values would be
            // another column's, so they are not carried.
            std::optional<size_t> swallower;
            for (const auto& name : missing) {
                if (auto from = renamedFrom(name, stray)) {
                    columns.push_back({ *from, name });
                    continue;
                }
                for (size_t i = 0; i < types.size(); ++i) {
                    if (!isStoreType(types[i]) && types[i].find("\"" + name + "\"") != std::string::npos) {
                        swallower = std::min(swallower.value_or(i), i);
                        break;
                    }
                }
            }
            if (swallower) {
                incomplete.push_back(entity->name());
                auto place = [&](const std::string& name) {
                    return size_t(std::find_if(present.begin(), present.end(), [&](const std::string& p) {
                        return sameName(p, name);
                    }) - present.begin());
                };
                columns.erase(std::remove_if(columns.begin(), columns.end(),
                                  [&](const auto& column) { return place(column.first) > *swallower; }),
                    columns.end());
            }
        }
        // The key is read as the row's own id, which it is made as: a damaged definition can make
        // the key column an ordinary one, which reads nil.
        std::string select = "SELECT rowid";
        std::string insert = "INSERT OR IGNORE INTO " + tableName(entity->name()) + " (" + quoted(kKeyColumn);
        std::string marks = "?";
        for (const auto& [from, to] : columns) {
            select += ", " + quoted(from);
            insert += ", " + quoted(to);
            marks += ", ?";
        }
        select += " FROM " + tableName(entity->name());
        insert += ") VALUES (" + marks + ")";
        NSPersistentStore::Database::Statement write;
        if (!into.prepare(write, insert, nullptr, "Carrying rows over"))
            continue;
        // The rows seen under each key, by their values: a row read again by another scan is
        // skipped, while a different row under a key already taken (damage can make two) is
        // carried under a new key once the scans are done, so neither is lost.
        // Each row by the digest of its values, so that no more than that is held for it.
        using Signature = std::array<unsigned char, CC_SHA1_DIGEST_LENGTH>;
        std::map<int64_t, std::vector<Signature>> seen;
        std::set<int64_t> leftOutKeys, outOfRangeKeys;
        // The attribute of each column read whose numbers have a range.
        std::vector<Ref<NSAttributeDescription>> ranged;
        for (const auto& column : columns) {
            auto attribute = entity->attributeNamed(column.second);
            ranged.push_back(isRanged(attribute) ? attribute : nullptr);
        }
        // The rows whose records hold a NaN for a ranged attribute, which SQLite reads as null:
        // those of the table's tree, their columns as the file names them, and those of its
        // damaged leaves, in the model's columns.
        std::map<int64_t, std::set<std::string>> holdingNaN;
        if (tableFound) {
            for (auto& [key, names] : rowsHoldingNaN(source, bytes, pageSize, entity)) {
                for (const auto& column : columns) {
                    if (std::any_of(names.begin(), names.end(),
                            [&](const std::string& name) { return sameName(name, column.first); }))
                        holdingNaN[key].insert(column.second);
                }
            }
        }
        if (anyScanned) {
            std::vector<std::string> names { kKeyColumn };
            for (const auto& name : modelColumns(entity))
                names.push_back(name);
            for (const auto& row : scanned->second) {
                for (size_t i = 0; i < row.values.size() && i < names.size(); ++i) {
                    const auto& value = row.values[i];
                    if (value && value->kind == StorePages::StoredValue::Kind::Real && std::isnan(value->real)
                        && isRanged(entity->attributeNamed(names[i])))
                        holdingNaN[row.key].insert(names[i]);
                }
            }
        }
        std::vector<std::vector<std::unique_ptr<sqlite3_value, void (*)(sqlite3_value*)>>> displaced;
        auto put = [&](sqlite3_value* const* values, std::optional<int64_t> newKey) {
            sqlite3_reset(write.statement);
            for (int i = 0; i <= int(columns.size()); ++i)
                sqlite3_bind_value(write.statement, i + 1, values[i]);
            if (newKey)
                sqlite3_bind_int64(write.statement, 1, *newKey);
            if (sqlite3_step(write.statement) == SQLITE_DONE)
                ++carried;
        };
        // Reads rows with `sql` until the end or the first page that cannot be read; answers
        // whether it reached the end.
        // With `Rows::New`, a row under a key already read is not read again: rows read from the
        // file's leaves are those SQLite could not read.
        enum class Rows { All, New };
        auto copy = [&](const std::string& sql, std::optional<int64_t> key, Rows rows = Rows::All) {
            NSPersistentStore::Database::Statement read;
            if (!prepare(read, sql))
                return false;
            if (key)
                sqlite3_bind_int64(read.statement, 1, *key);
            int rc;
            while ((rc = sqlite3_step(read.statement)) == SQLITE_ROW) {
                bool anyValue = columns.empty();
                for (int i = 1; i <= int(columns.size()) && !anyValue; ++i)
                    anyValue = sqlite3_column_type(read.statement, i) != SQLITE_NULL;
                if (sqlite3_column_type(read.statement, 0) != SQLITE_INTEGER
                    || sqlite3_column_int64(read.statement, 0) < 1 || !anyValue) {
                    // Counted once, however many scans read it.
                    if (leftOutKeys.insert(sqlite3_column_int64(read.statement, 0)).second)
                        ++leftOut;
                    continue;
                }
                if (rows == Rows::New && seen.count(sqlite3_column_int64(read.statement, 0)))
                    continue;
                // A number outside its attribute's range, a NaN among them (which reads as null),
                // was never saved: the row's bytes are damaged, and it is left out rather than
                // shown as it reads.
                auto nan = holdingNaN.find(sqlite3_column_int64(read.statement, 0));
                bool inRange = true;
                for (size_t i = 0; i < ranged.size() && inRange; ++i) {
                    int type = sqlite3_column_type(read.statement, int(i) + 1);
                    inRange = !ranged[i]
                        || (type == SQLITE_NULL ? nan == holdingNaN.end() || !nan->second.count(columns[i].second)
                                                : (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
                                    || ranged[i]->isWithinRange(sqlite3_column_double(read.statement, int(i) + 1)));
                }
                if (!inRange) {
                    if (outOfRangeKeys.insert(sqlite3_column_int64(read.statement, 0)).second)
                        ++outOfRange;
                    continue;
                }
                std::vector<sqlite3_value*> values;
                std::string signature;
                for (int i = 0; i <= int(columns.size()); ++i) {
                    values.push_back(sqlite3_column_value(read.statement, i));
                    if (i == 0)
                        continue;
                    int type = sqlite3_column_type(read.statement, i);
                    auto bytes = static_cast<const char*>(sqlite3_column_blob(read.statement, i));
                    signature += char(type);
                    signature += std::to_string(sqlite3_column_bytes(read.statement, i)) + ":";
                    if (bytes)
                        signature.append(bytes, size_t(sqlite3_column_bytes(read.statement, i)));
                }
                Signature digest;
                CC_SHA1(signature.data(), uint32_t(signature.size()), digest.data());
                auto& under = seen[sqlite3_column_int64(read.statement, 0)];
                if (std::find(under.begin(), under.end(), digest) != under.end())
                    continue;
                under.push_back(digest);
                if (under.size() == 1) {
                    put(values.data(), std::nullopt);
                    continue;
                }
                auto& row = displaced.emplace_back();
                for (auto* value : values)
                    row.emplace_back(sqlite3_value_dup(value), sqlite3_value_free);
            }
            return rc == SQLITE_DONE;
        };
        std::string key = "rowid";
        if (tableFound && !copy(select + " ORDER BY " + key, std::nullopt)) {
            incomplete.push_back(entity->name());
            // A page that cannot be read ends a scan: read from the other end, then ask for each
            // key in between on its own, so rows on pages that read are all found.
            copy(select + " ORDER BY " + key + " DESC", std::nullopt);
            if (!seen.empty()) {
                constexpr int64_t kMostProbes = 100000;
                int64_t low = seen.begin()->first;
                int64_t high = seen.rbegin()->first;
                for (int64_t probe = low + 1; probe < high && probe - low <= kMostProbes; ++probe) {
                    if (!seen.count(probe))
                        copy(select + " WHERE " + key + " = ?1", probe);
                }
            }
        }
        if (anyScanned) {
            NSPersistentStore::Database found;
            std::string selectFound = "SELECT rowid";
            for (const auto& column : columns)
                selectFound += ", " + quoted(column.second);
            selectFound += " FROM " + tableName(entity->name()) + " ORDER BY rowid";
            const size_t before = carried;
            sqlite3* read = source;
            if (openLeafRows(found, entity, scanned->second)) {
                source = found.handle;
                copy(selectFound, std::nullopt, Rows::New);
            }
            source = read;
            // Rows read from a damaged leaf: others of its rows may not have been.
            if (carried > before && std::find(incomplete.begin(), incomplete.end(), entity->name()) == incomplete.end())
                incomplete.push_back(entity->name());
        }
        // Where the journal could not give every page back, pages it did not may be the save's,
        // leading to rows the pages put back no longer reach (the save's half of a split page):
        // the rows of the file as found are read too, under keys not read otherwise, and the
        // entity told of as possibly not as saved.
        if (asFound.handle && tableFound) {
            const size_t before = carried;
            sqlite3* read = source;
            source = asFound.handle;
            copy(select + " ORDER BY rowid", std::nullopt, Rows::New);
            source = read;
            if (carried > before && !containsName(incomplete, entity->name()))
                incomplete.push_back(entity->name());
        }
        // A row left out for a value outside its range was one of the entity's.
        if (std::any_of(outOfRangeKeys.begin(), outOfRangeKeys.end(), [&](int64_t key) { return !seen.count(key); })
            && std::find(incomplete.begin(), incomplete.end(), entity->name()) == incomplete.end())
            incomplete.push_back(entity->name());
        int64_t next = seen.empty() ? 0 : seen.rbegin()->first;
        for (const auto& row : displaced) {
            std::vector<sqlite3_value*> values;
            for (const auto& value : row)
                values.push_back(value.get());
            put(values.data(), ++next);
        }
    }
    // A to-one whose destination was lost points nowhere.
    for (const auto& entity : model->entities()) {
        for (const auto& relationship : entity->relationships()) {
            if (relationship->isToMany())
                continue;
            into.exec("UPDATE " + tableName(entity->name()) + " SET " + quoted(relationship->name()) + " = NULL WHERE "
                    + quoted(relationship->name()) + " NOT IN (SELECT " + quoted(kKeyColumn) + " FROM "
                    + tableName(relationship->destinationEntityName()) + ")",
                nullptr, "Carrying rows over");
        }
    }
    // Keys are never given twice: the sequence goes on from the damaged file's where it reads.
    source = sourceOf("vx_sequence");
    for (const auto& entity : model->entities()) {
        int64_t last = 0;
        NSPersistentStore::Database::Statement read;
        if (prepare(read, "SELECT last FROM vx_sequence WHERE entity = ?1")) {
            sqlite3_bind_text(read.statement, 1, entity->name().c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(read.statement) == SQLITE_ROW)
                last = sqlite3_column_int64(read.statement, 0);
        }
        NSPersistentStore::Database::Statement write;
        if (into.prepare(write,
                "INSERT OR REPLACE INTO vx_sequence (entity, last) SELECT ?1, max(?2, ifnull(max(" + quoted(kKeyColumn)
                    + "), 0)) FROM " + tableName(entity->name()),
                nullptr, "Carrying rows over")) {
            sqlite3_bind_text(write.statement, 1, entity->name().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(write.statement, 2, last);
            into.step(write, nullptr, "Carrying rows over");
        }
    }
    // The store's own metadata (the caller's entries among it) comes along where it reads.
    source = sourceOf("vx_metadata");
    {
        NSPersistentStore::Database::Statement read;
        if (prepare(read, "SELECT value FROM vx_metadata WHERE key = 'metadata'")
            && sqlite3_step(read.statement) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(read.statement, 0));
            into.setMetadata("metadata", text ? text : "", nullptr);
        }
    }
    for (const auto& entity : model->entities()) {
        if (rollback.doubtful && !containsName(incomplete, entity->name())
            && (rollback.unknown
                || holdsAnyOf(sourceOf(unquotedTableName(entity->name())), unquotedTableName(entity->name()),
                    rollback.doubtfulPages)))
            incomplete.push_back(entity->name());
    }
    if (!into.exec("COMMIT", nullptr, "Carrying rows over")) {
        sqlite3_exec(into.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        return {};
    }
    return { carried, leftOut, outOfRange, incomplete };
}

} // namespace

std::optional<std::string> valueOutsideItsRange(NSPersistentStore::Database& db, const Ref<NSManagedObjectModel>& model)
{
    std::optional<FileBytes> bytes; // the database's pages, read once a ranged column reads null
    size_t pageSize = 0; // theirs, worked out once
    for (const auto& entity : model->entities()) {
        std::vector<std::string> present;
        NSPersistentStore::Database::Statement info;
        if (!db.prepare(info, "PRAGMA table_info(" + tableName(entity->name()) + ")", nullptr, ""))
            continue;
        while (sqlite3_step(info.statement) == SQLITE_ROW) {
            auto name = reinterpret_cast<const char*>(sqlite3_column_text(info.statement, 1));
            present.push_back(name ? name : "");
        }
        std::vector<Ref<NSAttributeDescription>> ranged;
        std::string select = "SELECT rowid";
        for (const auto& attribute : entity->attributes()) {
            if (isRanged(attribute) && containsName(present, attribute->name())) {
                ranged.push_back(attribute);
                select += ", " + quoted(attribute->name());
            }
        }
        if (ranged.empty())
            continue;
        std::optional<std::string> found;
        std::set<std::pair<int64_t, std::string>> nulls;
        db.eachRow(select + " FROM " + tableName(entity->name()), nullptr, "", [&](sqlite3_stmt* row) {
            for (size_t i = 0; i < ranged.size() && !found; ++i) {
                int type = sqlite3_column_type(row, int(i) + 1);
                if (type == SQLITE_NULL)
                    nulls.insert({ sqlite3_column_int64(row, 0), ranged[i]->name() });
                else if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                    && !ranged[i]->isWithinRange(sqlite3_column_double(row, int(i) + 1)))
                    found = entity->name() + "." + ranged[i]->name();
            }
        });
        if (found)
            return found;
        if (nulls.empty())
            continue;
        if (!bytes) {
            bytes.emplace(pagesContents(db));
            pageSize = StorePages::pageSize(*bytes).value_or(0);
        }
        for (const auto& [key, names] : rowsHoldingNaN(db.handle, *bytes, pageSize, entity)) {
            for (const auto& name : names) {
                if (nulls.count({ key, name }))
                    return entity->name() + "." + name;
            }
        }
    }
    return std::nullopt;
}

CarriedRows carryOver(
    NSPersistentStore::Database& into, const std::string& kept, const Ref<NSManagedObjectModel>& model)
{
    // Damage can make anything of the file's bytes. Whatever fails in reading them, the new
    // store opens, with nothing carried, and every entity's rows are told of as left in the file.
    try {
        return carryRows(into, kept, model);
    } catch (const std::exception&) {
        if (into.handle && !sqlite3_get_autocommit(into.handle))
            sqlite3_exec(into.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        CarriedRows none;
        for (const auto& entity : model->entities())
            none.incomplete.push_back(entity->name());
        return none;
    }
}

} // namespace StoreRecovery
