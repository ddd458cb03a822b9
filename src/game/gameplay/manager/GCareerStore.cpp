/*
 * Keeps short texts under numeric keys in one SQLite table. DeleteAll opens a pass, the following
 * Insert calls share a single prepared statement, and Flush finalizes it and closes the pass.
 * Reads and whole-table statements use a temporary that finalizes itself. The connection is
 * borrowed, so the held insert statement has to be released by Flush, SetDatabase or the
 * destructor before the owner closes it.
 */
#include "game/gameplay/manager/GCareerStore.h"

#include "host/DebugOutput.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace {

// A prepared statement that finalizes itself.
class CareerStatement {
public:
    // With a null database nothing is prepared and the statement stays null, which the callers
    // test before use.
    CareerStatement(sqlite3* database, const char* sql)
    {
        if (database != nullptr && sqlite3_prepare_v2(database, sql, -1, &mStatement, nullptr) != SQLITE_OK) {
            host::DebugOutput((std::string("GManager: career store statement failed: ") + sqlite3_errmsg(database) + "\n")
                                  .c_str());
            mStatement = nullptr;
        }
    }
    // Finalizing a null statement is a harmless no-op in SQLite, so a failed preparation needs no
    // special case.
    ~CareerStatement() { sqlite3_finalize(mStatement); }
    CareerStatement(const CareerStatement&) = delete;
    CareerStatement& operator=(const CareerStatement&) = delete;
    sqlite3_stmt* get() const { return mStatement; }

private:
    sqlite3_stmt* mStatement = nullptr;
};

// Runs a statement that returns no rows; true on success.
bool CareerRunToEnd(sqlite3* database, const char* sql)
{
    CareerStatement statement(database, sql);
    if (statement.get() == nullptr)
        return false;
    // SQLITE_DONE is the sole success: a statement that yields a row counts as failed.
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

} // namespace

GCareerStore::~GCareerStore() { sqlite3_finalize(mInsert); }

void GCareerStore::SetDatabase(sqlite3* database)
{
    if (database == mDatabase)
        return;
    // A prepared statement belongs to the connection that made it, so it goes before the handle
    // changes. An open pass stays open, and the next Insert prepares again on the new handle.
    sqlite3_finalize(mInsert);
    mInsert = nullptr;
    mDatabase = database;
}

bool GCareerStore::Insert(uint32_t key, const char* text)
{
    if (mDatabase == nullptr)
        return false;
    if (mInsert == nullptr && sqlite3_prepare_v2(mDatabase, kInsertSql, -1, &mInsert, nullptr) != SQLITE_OK) {
        host::DebugOutput((std::string("GManager: career store statement failed: ") + sqlite3_errmsg(mDatabase) + "\n")
                              .c_str());
        sqlite3_finalize(mInsert);
        mInsert = nullptr;
        return false;
    }
    if (text == nullptr)
        text = "";
    // The first 65 characters at most; the text is bound, quotes and all.
    const size_t length = strnlen(text, kMaxTextLength);
    // Widening the unsigned key keeps it positive: 0xFFFFFFFF is stored as 4294967295, not -1, and
    // Read binds it the same way. SQLITE_TRANSIENT makes SQLite copy the text, so the caller's
    // buffer may go at once.
    bool ok = sqlite3_bind_int64(mInsert, 1, sqlite3_int64(key)) == SQLITE_OK &&
              sqlite3_bind_text(mInsert, 2, text, int(length), SQLITE_TRANSIENT) == SQLITE_OK;
    if (ok && sqlite3_step(mInsert) != SQLITE_DONE) {
        host::DebugOutput((std::string("GManager: career store insert failed: ") + sqlite3_errmsg(mDatabase) + "\n")
                              .c_str());
        ok = false;
    }
    // SQLite refuses new bindings on a stepped statement until it is reset, so the next row of a
    // pass depends on this, after a failed step too.
    sqlite3_reset(mInsert);
    sqlite3_clear_bindings(mInsert);
    if (!mInPass) {
        sqlite3_finalize(mInsert);
        mInsert = nullptr;
    }
    return ok;
}

void GCareerStore::Flush()
{
    sqlite3_finalize(mInsert);
    mInsert = nullptr;
    mInPass = false;
}

// The table has no unique key and Insert adds rows without replacing, so with duplicate keys the
// first row SQLite returns wins.
bool GCareerStore::Read(uint32_t key, std::string* out)
{
    CareerStatement statement(mDatabase, kReadSql);
    if (statement.get() == nullptr)
        return false;
    if (sqlite3_bind_int64(statement.get(), 1, sqlite3_int64(key)) != SQLITE_OK)
        return false;
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return false;
    if (out != nullptr) {
        // The text is fetched before its byte count so that the count refers to the UTF-8 form. An
        // SQL NULL gives an empty string and still counts as found.
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        const int bytes = sqlite3_column_bytes(statement.get(), 0);
        out->assign(text != nullptr ? reinterpret_cast<const char*>(text) : "", text != nullptr ? size_t(bytes) : 0);
    }
    return true;
}

void GCareerStore::ClearTexts() { CareerRunToEnd(mDatabase, kClearSql); }

void GCareerStore::DeleteAll(bool keep)
{
    // A pass begins (the logic graph's Begin).
    mInPass = true;
    // Keeping the rows still opens the pass; just the deletion is skipped.
    if (!keep)
        CareerRunToEnd(mDatabase, kDeleteSql);
}

bool GCareerStore::CreateTable(sqlite3* database)
{
    return CareerRunToEnd(database, "CREATE TABLE IF NOT EXISTS CareerLogic (Key INTEGER, Name TEXT)");
}
