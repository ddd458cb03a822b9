/*
 * Runs the career's numbered SQL templates against the installed SQLite handle, and can supply an
 * in-memory database when none is installed. A query's values go through Prepare, which turns them
 * into statement bindings. The caller then either steps and reads columns, or uses Exec, which
 * steps once and releases the statement. Queries never open a database themselves, so Set or
 * EnsureOpen has to come before the first one. The statistic helpers at the end only pick a
 * template id and a binding order.
 */
#include "game/gameplay/career/GCareerQuery.h"

#include "host/DebugOutput.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// The handle queries run on; it may be the owned database below or one passed in through Set.
sqlite3* gCareerDatabase = nullptr;
// Only this handle is ever closed here; an outside one stays its provider's responsibility.
sqlite3* gOwnedCareerDatabase = nullptr;

void CareerReport(const char* what, sqlite3* database)
{
    host::DebugOutput((std::string("GCareer: ") + what + ": " + (database ? sqlite3_errmsg(database) : "no database") +
                       "\n")
                          .c_str());
}

} // namespace

sqlite3* GCareerDatabase::Get() { return gCareerDatabase; }
void GCareerDatabase::Set(sqlite3* database) { gCareerDatabase = database; }

bool GCareerDatabase::CreateSchema(sqlite3* database)
{
    // IF NOT EXISTS lets this run again on a filled database without losing rows. No table
    // declares a unique key, so SQLite accepts duplicates and keeping one row per key is up to the
    // writers.
    static const char* const kSchema =
        "CREATE TABLE IF NOT EXISTS CareerUnlocks (Key INTEGER, Type INTEGER, State INTEGER);"
        "CREATE TABLE IF NOT EXISTS UserUnlocks (Key INTEGER, Type INTEGER, State INTEGER);"
        "CREATE TABLE IF NOT EXISTS CareerEventTracking (Key INTEGER, Rank INTEGER, Flags INTEGER);"
        "CREATE TABLE IF NOT EXISTS HighScores (Key INTEGER, Type INTEGER, Time REAL);"
        "CREATE TABLE IF NOT EXISTS CareerData (CDKey INTEGER, CDValue NUMERIC);"
        "CREATE TABLE IF NOT EXISTS UserData (UDKey INTEGER, UDValue REAL);"
        "CREATE TABLE IF NOT EXISTS CareerPresentationQueue (Key INTEGER, Type INTEGER, Entry TEXT, "
        "Priority INTEGER, Status INTEGER, LocalizationTag1 INTEGER, LocalizationTag2 INTEGER);"
        "CREATE TABLE IF NOT EXISTS MovieData (Key INTEGER, Value INTEGER);"
        "CREATE TABLE IF NOT EXISTS CareerLogic (Key INTEGER, Name TEXT);";
    if (database == nullptr)
        return false;
    char* error = nullptr;
    // The statements run in order without a surrounding transaction, so a failure leaves the
    // tables created before it. The error text is allocated by SQLite and must go back through
    // sqlite3_free.
    if (sqlite3_exec(database, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
        host::DebugOutput((std::string("GCareer: schema failed: ") + (error ? error : "") + "\n").c_str());
        sqlite3_free(error);
        return false;
    }
    return true;
}

sqlite3* GCareerDatabase::EnsureOpen()
{
    if (gCareerDatabase != nullptr)
        return gCareerDatabase;
    // The owned database can exist without being installed, for instance after Set(nullptr); it is
    // then installed again with its contents intact.
    if (gOwnedCareerDatabase == nullptr) {
        // sqlite3_open usually yields a handle even when it fails, so both failures need the
        // close. The report comes first because the message belongs to the connection.
        if (sqlite3_open(":memory:", &gOwnedCareerDatabase) != SQLITE_OK || !CreateSchema(gOwnedCareerDatabase)) {
            CareerReport("in-memory career database failed", gOwnedCareerDatabase);
            sqlite3_close(gOwnedCareerDatabase);
            gOwnedCareerDatabase = nullptr;
            return nullptr;
        }
    }
    gCareerDatabase = gOwnedCareerDatabase;
    return gCareerDatabase;
}

void GCareerDatabase::CloseOwned()
{
    if (gOwnedCareerDatabase == nullptr)
        return;
    // sqlite3_close refuses a connection that still has unfinalised statements, so idle ones go
    // first. Query objects still holding a statement on this database must be gone before this
    // call.
    SqlQueryFinalizeIdleStatements(gOwnedCareerDatabase);
    if (gCareerDatabase == gOwnedCareerDatabase)
        gCareerDatabase = nullptr;
    sqlite3_close(gOwnedCareerDatabase);
    gOwnedCareerDatabase = nullptr;
}

const char* GCareerQuery::Template(int queryId) { return SqlQueryText(queryId); }

// The result of Prepare is dropped here; a failure shows later through IsPrepared or Step.
GCareerQuery::GCareerQuery(int queryId, std::initializer_list<GCareerValue> values) { Prepare(queryId, values); }

GCareerQuery::~GCareerQuery() = default;

bool GCareerQuery::Prepare(int queryId, std::initializer_list<GCareerValue> values)
{
    std::vector<SqlArg> args;
    args.reserve(values.size());
    for (const GCareerValue& v : values) {
        switch (v.kind) {
        case GCareerValue::kInt: args.emplace_back(static_cast<int>(v.integer)); break;
        case GCareerValue::kUnsigned: args.emplace_back(static_cast<unsigned>(v.integer)); break;
        case GCareerValue::kReal: args.emplace_back(v.real); break;
        }
    }
    sqlite3* database = gCareerDatabase;
    if (database == nullptr) {
        // Drops any earlier statement, so a reused query cannot step stale results.
        mQuery.Clear();
        return false;
    }
    if (!mQuery.Prepare(queryId, database, args.data(), args.size())) {
        CareerReport("query failed to prepare", database);
        return false;
    }
    return true;
}

int GCareerQuery::Step()
{
    const int rc = mQuery.Step();
    if (rc == SQLITE_ROW)
        return kRow;
    if (rc == SQLITE_DONE)
        return kDone;
    return kError;
}

void GCareerQuery::Reset() { mQuery.Reset(); }

const char* GCareerQuery::StatementText() const
{
    const char* text = mQuery.GetStatement() ? sqlite3_sql(mQuery.GetStatement()) : nullptr;
    return text != nullptr ? text : "";
}

int32_t GCareerQuery::GetInt(int column) const
{
    // The 64-bit column is cut to 32 bits: a stored 4000000000 reads as -294967296 here but
    // unchanged through GetKey.
    return mQuery.GetStatement() ? int32_t(sqlite3_column_int64(mQuery.GetStatement(), column)) : 0;
}

uint32_t GCareerQuery::GetKey(int column) const
{
    return mQuery.GetStatement() ? uint32_t(sqlite3_column_int64(mQuery.GetStatement(), column)) : 0;
}

double GCareerQuery::GetReal(int column) const { return mQuery.GetStatement() ? sqlite3_column_double(mQuery.GetStatement(), column) : 0.0; }

std::string GCareerQuery::GetText(int column) const
{
    sqlite3_stmt* statement = mQuery.GetStatement();
    if (statement == nullptr)
        return std::string();
    const unsigned char* text = sqlite3_column_text(statement, column);
    // The byte count is asked for after the text, since fetching the text may convert the value.
    // Using it keeps embedded zero bytes.
    const int bytes = sqlite3_column_bytes(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(bytes)) : std::string();
}

int GCareerDatabase::LastChanges()
{
    sqlite3* database = Get();
    return database != nullptr ? sqlite3_changes(database) : 0;
}

bool GCareerQuery::Exec(int queryId, std::initializer_list<GCareerValue> values)
{
    if (!Prepare(queryId, values))
        return false;
    // One step completes a plain write. A template that returns rows stops at its first, which
    // counts as success and is discarded.
    const int rc = sqlite3_step(mQuery.GetStatement());
    // The statement is given back at once (the write's changes stay readable until the next one).
    mQuery.Clear();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        CareerReport("write failed", gCareerDatabase);
        return false;
    }
    return true;
}

bool GStatsUpdateQuery::AddStatInt(uint32_t key, int32_t amount)
{
    // True says only that the statement ran; LastChanges tells whether a row changed.
    return Exec(68, {GCareerValue::Int(amount), GCareerValue::Key(key)});
}
bool GStatsUpdateQuery::AddStatReal(uint32_t key, double amount)
{
    return Exec(69, {GCareerValue::Real(amount), GCareerValue::Key(key)});
}
bool GStatsUpdateQuery::MaxStatInt(uint32_t key, int32_t value)
{
    // Bindings are positional and the value fills two of them: a value of 50 binds 50, key, 50.
    return Exec(64, {GCareerValue::Int(value), GCareerValue::Key(key), GCareerValue::Int(value)});
}
bool GStatsUpdateQuery::MaxStatReal(uint32_t key, double value)
{
    return Exec(66, {GCareerValue::Real(value), GCareerValue::Key(key), GCareerValue::Real(value)});
}
bool GStatsUpdateQuery::MinStatReal(uint32_t key, double value)
{
    return Exec(67, {GCareerValue::Real(value), GCareerValue::Key(key), GCareerValue::Real(value)});
}

double GStatsValueQuery::GetStatReal(uint32_t key)
{
    GStatsValueQuery query(61, {GCareerValue::Key(key)});
    double value = 0.0;
    // A failed query also leaves 0.0, so callers cannot tell it from a stored zero.
    if (query.Step() == kRow)
        value = query.GetReal(0);
    query.Reset();
    return value;
}

bool GCareerUpdateUserDataInt(uint32_t key, int32_t value)
{
    GCareerQuery query;
    return query.Exec(kQueryUpdateUserDataInt, {GCareerValue::Int(value), GCareerValue::Key(key)});
}
