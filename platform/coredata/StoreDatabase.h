/*
 * Wraps one SQLite connection for a store: it runs SQL, binds and reads values by their
 * attribute's type, and keeps pairs of strings in the vx_metadata table. A query is prepared into
 * a Statement, bound, stepped and read, and the Statement's destructor finalizes it at the end of
 * its scope. A failure reported here goes through error(), which must run before another call on
 * the same handle replaces SQLite's message. Callers learn the outcome from the returned bool or
 * optional, and the details from `out`.
 */
#pragma once

#include "coredata/CoreDataErrors.h"
#include "coredata/NSAttributeDescription.h"
#include "coredata/NSPersistentStore.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"

#include <sqlite3.h>

#include <optional>
#include <string>

// The open database and its prepared-statement helpers, shared by the store's own files (this
// header is theirs alone: it brings in SQLite). All calls are made under the coordinator's lock.
struct NSPersistentStore::Database {
    sqlite3* handle { nullptr };
    std::string path;
    // Set when SQLite found the file malformed or not a database.
    mutable bool damaged { false };

    ~Database()
    {
        // The v2 close also works while statements are still open: SQLite then frees the
        // connection once the last of them is finalized, so a Statement may outlive this object.
        if (handle)
            sqlite3_close_v2(handle);
    }

    Ref<NSError> error(int code, const std::string& what) const
    {
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            damaged = true;
        Value sqliteInfo = Value::dictionary({ { Value(NSLocalizedDescriptionKey), Value(message) } });
        auto underlying = NSError::errorWithDomain(NSSQLiteErrorDomain, code, sqliteInfo);
        int32_t cocoaCode = (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) ? NSFileReadCorruptFileError
                                                                              : NSPersistentStoreOperationError;
        return coreDataError(cocoaCode, what + ": " + message,
            Value::dictionary(
                { { Value(NSUnderlyingErrorKey), Value(underlying) }, { Value(NSFilePathErrorKey), Value(path) } }));
    }

    // `sql` may hold several statements; they run in order up to the first failure, and those
    // before it stay in effect unless a transaction around them is rolled back.
    bool exec(const std::string& sql, Ref<NSError>* out, const std::string& what)
    {
        int rc = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            reportError(out, error(rc, what));
            return false;
        }
        return true;
    }

    // Owns the compiled statement, so it is passed by reference: a copy would finalize the same
    // pointer twice.
    struct Statement {
        sqlite3_stmt* statement { nullptr };
        ~Statement()
        {
            if (statement)
                sqlite3_finalize(statement);
        }
    };

    // Needs an empty Statement, since the pointer is overwritten without finalizing an older one.
    // On failure SQLite sets it to null, which the destructor skips. Only the first statement in
    // `sql` is compiled.
    bool prepare(Statement& statement, const std::string& sql, Ref<NSError>* out, const std::string& what)
    {
        int rc = sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement.statement, nullptr);
        if (rc != SQLITE_OK) {
            reportError(out, error(rc, what));
            return false;
        }
        return true;
    }

    // Runs a statement that returns no rows.
    bool step(Statement& statement, Ref<NSError>* out, const std::string& what)
    {
        int rc = sqlite3_step(statement.statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            reportError(out, error(rc, what));
            return false;
        }
        return true;
    }

    // Runs a query and hands each row's statement to `row`; false, with the error reported, when
    // the query cannot be prepared or a row cannot be read.
    template <typename Row> bool eachRow(const std::string& sql, Ref<NSError>* out, const std::string& what, Row&& row)
    {
        Statement statement;
        if (!prepare(statement, sql, out, what))
            return false;
        int rc;
        // Column pointers taken from the statement last only until the next step, so `row` must
        // copy what it keeps. Rows handed over before a failing step are not taken back.
        while ((rc = sqlite3_step(statement.statement)) == SQLITE_ROW)
            row(statement.statement);
        if (rc != SQLITE_DONE) {
            reportError(out, error(rc, what));
            return false;
        }
        return true;
    }

    // Parameter indexes start at 1, while those of column() start at 0. The storage chosen for a
    // type here has to agree with what column() reads for it.
    void bind(Statement& statement, int index, const Ref<NSAttributeDescription>& attribute, const Value& value)
    {
        sqlite3_stmt* s = statement.statement;
        if (value.isNilOrNull()) {
            sqlite3_bind_null(s, index);
            return;
        }
        switch (attribute->attributeType()) {
        case NSAttributeDescription::NSStringAttributeType:
            // The length is given in bytes, so text with a zero byte inside is bound whole;
            // SQLITE_TRANSIENT has SQLite copy it before the call returns.
            sqlite3_bind_text(
                s, index, value.string().data(), static_cast<int>(value.string().size()), SQLITE_TRANSIENT);
            break;
        case NSAttributeDescription::NSDecimalAttributeType:
        case NSAttributeDescription::NSDoubleAttributeType:
        case NSAttributeDescription::NSFloatAttributeType:
            sqlite3_bind_double(s, index, value.doubleValue());
            break;
        case NSAttributeDescription::NSDateAttributeType:
            sqlite3_bind_double(s, index, value.dateValue());
            break;
        case NSAttributeDescription::NSBinaryDataAttributeType:
            sqlite3_bind_blob(s, index, value.bytes().data(), static_cast<int>(value.bytes().size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_int64(s, index, value.longLongValue());
            break;
        }
    }

    static Value column(Statement& statement, int index, const Ref<NSAttributeDescription>& attribute)
    {
        sqlite3_stmt* s = statement.statement;
        // Asked before the value is read, since a read may convert it and leave its reported type
        // undefined.
        if (sqlite3_column_type(s, index) == SQLITE_NULL)
            return Value();
        switch (attribute->attributeType()) {
        case NSAttributeDescription::NSStringAttributeType: {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
            return Value(std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, index))));
        }
        case NSAttributeDescription::NSDecimalAttributeType:
        case NSAttributeDescription::NSDoubleAttributeType:
            return Value(sqlite3_column_double(s, index));
        case NSAttributeDescription::NSFloatAttributeType:
            // bind() widened the float to a double, which is exact, so narrowing gives back the
            // same float.
            return Value(static_cast<float>(sqlite3_column_double(s, index)));
        case NSAttributeDescription::NSDateAttributeType:
            return Value::date(sqlite3_column_double(s, index));
        case NSAttributeDescription::NSBinaryDataAttributeType: {
            auto bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s, index));
            int length = sqlite3_column_bytes(s, index);
            // For an empty blob SQLite gives a null pointer and a length of 0, which makes an
            // empty range.
            return Value::data(Value::Bytes(bytes, bytes + length));
        }
        case NSAttributeDescription::NSBooleanAttributeType:
            return Value(sqlite3_column_int64(s, index) != 0);
        // Has its own case because the default narrows to 32 bits, where 4294967296 would become
        // 0.
        case NSAttributeDescription::NSInteger64AttributeType:
            return Value(static_cast<int64_t>(sqlite3_column_int64(s, index)));
        default:
            return Value(static_cast<int32_t>(sqlite3_column_int64(s, index)));
        }
    }

    // An absent key and a failed read both give nullopt, but only the failure reports an error. A
    // NULL value gives an empty string.
    std::optional<std::string> metadata(const std::string& key, Ref<NSError>* out)
    {
        Statement statement;
        if (!prepare(statement, "SELECT value FROM vx_metadata WHERE key = ?", out, "Reading the store's metadata"))
            return std::nullopt;
        sqlite3_bind_text(statement.statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(statement.statement);
        if (rc == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(statement.statement, 0));
            return std::string(text ? text : "");
        }
        if (rc != SQLITE_DONE)
            reportError(out, error(rc, "Reading the store's metadata"));
        return std::nullopt;
    }

    bool setMetadata(const std::string& key, const std::string& value, Ref<NSError>* out)
    {
        Statement statement;
        // An older row is replaced only where the table holds `key` unique; without that, a second
        // row would be added.
        if (!prepare(statement, "INSERT OR REPLACE INTO vx_metadata (key, value) VALUES (?, ?)", out,
                "Writing the store's metadata"))
            return false;
        sqlite3_bind_text(statement.statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement.statement, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        return step(statement, out, "Writing the store's metadata");
    }
};
