/*
 * Turns a numbered query template and its arguments into a statement with bound values, runs it
 * and gives the results back. SqlQueryMakePlan writes the text and collects the values,
 * SqlQueryPrepare takes an idle statement of the same text or prepares a new one, and
 * SqlQueryRelease puts it back in the idle list. Integer and float reads look first in the static
 * value caches, then use a second list of statements kept by template and names. Entries of both
 * lists belong to a connection, so SqlQueryFinalizeIdleStatements must remove them before that
 * connection closes.
 */
#include "game/data/db/SqlQuery.h"

#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQueryTable.h"
#include "host/DebugOutput.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

// Table name, then key, then value. PrimeValueCaches fills the "UserData" part; a key found here
// is answered without asking the database, so a write to such a key has to reach the cache as
// well.
std::map<std::string, std::map<uint32_t, int32_t>> SqlQuery::integerCache;
std::map<std::string, std::map<uint32_t, float>> SqlQuery::floatCache;

// PrimeValueCaches passes these one by one as k[0] to k[15], so a change in their number has to be
// made in that call too.
const uint32_t kPrimedIntegerKeys[kPrimedIntegerKeyCount] = {
    2728770581u, 233384824u,  1073959511u, 2915719098u, 2163474647u, 1576562432u, 3740643935u, 143938103u,
    526515601u,  1496088008u, 2528307290u, 3779796240u, 1840809993u, 1171213918u, 1410533288u, 2221722242u,
};
const uint32_t kPrimedFloatKeys[kPrimedFloatKeyCount] = {
    3352491067u, 3752776334u, 2101499187u, 903471019u, 466670171u, 805645017u, 3473946684u,
};

namespace {

// One value to bind, in parameter order.
struct SqlQueryBinding {
    // kind says which of the fields below counts. text is the caller's pointer, not a copy, so the
    // argument must live until SqlQueryPrepare has bound it.
    enum class Kind : uint8_t { Int, Real, Text, Null } kind;
    int64_t integer = 0;
    double real = 0.0;
    const char* text = nullptr;
};

// A template made ready to prepare: the statement text with '?' for every value, and the values.
struct SqlQueryStatementPlan {
    std::string text;
    // One entry for each '?' in text, in the same order; SqlQueryPrepare refuses a plan whose
    // counts differ.
    std::vector<SqlQueryBinding> bindings;
};

void SqlQueryWarn(int queryId, const char* why)
{
    host::DebugOutput((std::string("SqlQuery: query ") + std::to_string(queryId) + " refused: " + why + "\n").c_str());
}

// Whether program text for template 79 holds no literal text, comment or second statement.
bool SqlQueryStatementIsPlain(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (*p == '\'' || *p == '"' || *p == ';' || *p == '`' || *p == '[')
            return false;
        if ((p[0] == '-' && p[1] == '-') || (p[0] == '/' && p[1] == '*'))
            return false;
    }
    return true;
}

// Builds the plan of template `queryId` with `args`; false (with a message) when the arguments do not
// fit the template or a name is not of the schema.
bool SqlQueryMakePlan(int queryId, const SqlArg* argBegin, const SqlArg* argEndIn, SqlQueryStatementPlan& plan)
{
    const char* const templateText = SqlQueryText(queryId);
    if (templateText == nullptr) {
        SqlQueryWarn(queryId, "no such query");
        return false;
    }
    const SqlArg* arg = argBegin;
    const SqlArg* const argEnd = argEndIn;

    // Here the first argument is the statement itself and the rest are its values, one for each
    // '?'. There are no directives to check them against, so too many or too few show up only in
    // SqlQueryPrepare.
    if (queryId == kQueryStatement) {
        if (arg == argEnd || arg->GetKind() != SqlArg::Kind::Text || arg->GetText() == nullptr) {
            SqlQueryWarn(queryId, "no statement text");
            return false;
        }
        if (!SqlQueryStatementIsPlain(arg->GetText())) {
            SqlQueryWarn(queryId, "statement text holds literal text, a comment or a second statement");
            return false;
        }
        plan.text = arg->GetText();
        for (++arg; arg != argEnd; ++arg) {
            SqlQueryBinding binding{};
            switch (arg->GetKind()) {
            case SqlArg::Kind::Int:
            case SqlArg::Kind::Unsigned:
                binding.kind = SqlQueryBinding::Kind::Int;
                binding.integer = arg->GetInt();
                break;
            case SqlArg::Kind::Real:
                binding.kind = SqlQueryBinding::Kind::Real;
                binding.real = arg->GetReal();
                break;
            case SqlArg::Kind::Text:
                binding.kind = arg->GetText() ? SqlQueryBinding::Kind::Text : SqlQueryBinding::Kind::Null;
                binding.text = arg->GetText();
                break;
            }
            plan.bindings.push_back(binding);
        }
    } else {
        for (const char* p = templateText; *p; ++p) {
            // Ordinary characters are copied; each directive uses up one argument by position.
            // "%%" is no escape: it is looked at like any other directive and refused.
            if (*p != '%') {
                plan.text += *p;
                continue;
            }
            const char directive = p[1];
            if (directive == '\0')
                break;
            ++p;
            if (arg == argEnd) {
                SqlQueryWarn(queryId, "too few arguments");
                return false;
            }
            const SqlArg& value = *arg++;
            SqlQueryBinding binding{};
            const bool numeric = value.GetKind() == SqlArg::Kind::Int || value.GetKind() == SqlArg::Kind::Unsigned;
            switch (directive) {
            case 'd':
                if (!numeric) {
                    SqlQueryWarn(queryId, "%d takes an integer");
                    return false;
                }
                binding.kind = SqlQueryBinding::Kind::Int;
                // The low 32 bits are read as signed: 2728770581 becomes -1566196715. %u goes the
                // other way, and -1 becomes 4294967295, so a key above 2147483647 stored through
                // one is not found through the other.
                binding.integer = static_cast<int32_t>(static_cast<uint32_t>(value.GetInt()));
                break;
            case 'u':
                if (!numeric) {
                    SqlQueryWarn(queryId, "%u takes an integer");
                    return false;
                }
                binding.kind = SqlQueryBinding::Kind::Int;
                binding.integer = static_cast<uint32_t>(value.GetInt());
                break;
            case 'f':
                binding.kind = SqlQueryBinding::Kind::Real;
                if (value.GetKind() == SqlArg::Kind::Real)
                    binding.real = value.GetReal();
                else if (numeric)
                    binding.real = static_cast<double>(value.GetInt());
                else {
                    SqlQueryWarn(queryId, "%f takes a number");
                    return false;
                }
                break;
            case 's': {
                if (value.GetKind() != SqlArg::Kind::Text) {
                    SqlQueryWarn(queryId, "%s takes a text");
                    return false;
                }
                // In "Name = '%s'" the opening quote is already in plan.text and the closing one
                // is at p[1]. Both are dropped, giving "Name = ?", because a '?' inside quotes
                // would be plain text and not a parameter.
                const char before = plan.text.empty() ? '\0' : plan.text.back();
                const bool quoted = (before == '\'' || before == '"') && p[1] == before;
                if (quoted || queryId == 55) {
                    // A text value: the template's quotes give way to the parameter.
                    if (quoted) {
                        plan.text.pop_back();
                        ++p;
                    }
                    binding.kind = value.GetText() ? SqlQueryBinding::Kind::Text : SqlQueryBinding::Kind::Null;
                    binding.text = value.GetText();
                    break;
                }
                // A table or column name: only the schema's own.
                if (!SqlIsSchemaName(value.GetText())) {
                    SqlQueryWarn(queryId, "a name that is not of the schema");
                    return false;
                }
                // A name cannot be a parameter in SQL, so it is written into the text after the
                // schema check. The continue steps past the '?' and the binding below, which are
                // for values.
                plan.text += value.GetText();
                continue;
            }
            default:
                SqlQueryWarn(queryId, "unknown directive");
                return false;
            }
            plan.text += '?';
            plan.bindings.push_back(binding);
        }
        // A leftover argument means that caller and template disagree, so nothing is run.
        if (arg != argEnd) {
            SqlQueryWarn(queryId, "too many arguments");
            return false;
        }
    }
    if (plan.text.size() > static_cast<size_t>(SqlQuery::kMaxStatementText))
        plan.text.resize(static_cast<size_t>(SqlQuery::kMaxStatementText));
    return true;
}

sqlite3* SqlQueryGameConnection()
{
    SQLDatabase* database = SQLDatabase::Get();
    return database ? database->GetConnection() : nullptr;
}

// Idle statements of the game database's connection, by their text (values are bound, so one text
// serves every key); the most recently used last.
struct SqlQueryIdleStatement {
    sqlite3* connection;
    std::string text;
    sqlite3_stmt* statement;
};
constexpr size_t kSqlQueryIdleStatements = 32;
std::vector<SqlQueryIdleStatement> gSqlQueryIdle;

// Searches from the newest entry and takes the statement out of the list. Two live queries with
// the same text thus get a statement each and cannot disturb each other's position or values.
sqlite3_stmt* SqlQueryTakeIdle(sqlite3* connection, const std::string& text)
{
    for (size_t i = gSqlQueryIdle.size(); i-- > 0;)
        if (gSqlQueryIdle[i].connection == connection && gSqlQueryIdle[i].text == text) {
            sqlite3_stmt* statement = gSqlQueryIdle[i].statement;
            gSqlQueryIdle.erase(gSqlQueryIdle.begin() + static_cast<std::ptrdiff_t>(i));
            return statement;
        }
    return nullptr;
}

// Gives a statement back: kept for its text when it belongs to the game database's connection,
// finalized otherwise.
void SqlQueryRelease(sqlite3* connection, std::string&& text, sqlite3_stmt* statement)
{
    if (statement == nullptr)
        return;
    // Only the game connection's statements are kept, as SQLDatabase::Close empties the lists for
    // that connection. The others, and those released while no database instance is set, are
    // finalized at once.
    if (connection == nullptr || connection != SqlQueryGameConnection() || text.empty()) {
        sqlite3_finalize(statement);
        return;
    }
    // The reset ends any read still open, so an idle statement does not hold the database;
    // clearing the bindings lets go of the texts copied into it.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // The front is the one given back longest ago; with 32 in the list, the next one pushes it
    // out.
    if (gSqlQueryIdle.size() >= kSqlQueryIdleStatements) {
        sqlite3_finalize(gSqlQueryIdle.front().statement);
        gSqlQueryIdle.erase(gSqlQueryIdle.begin());
    }
    gSqlQueryIdle.push_back({connection, std::move(text), statement});
}

// Prepares the plan on `connection` (or takes an idle statement of the same text) and binds its
// values: null when the prepare fails, the text holds more than one statement or the parameters do
// not match the values.
sqlite3_stmt* SqlQueryPrepare(int queryId, sqlite3* connection, const SqlQueryStatementPlan& plan)
{
    // An idle statement skips the check for a second statement, since it passed it when it was
    // first prepared.
    sqlite3_stmt* statement = SqlQueryTakeIdle(connection, plan.text);
    if (statement == nullptr) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(connection, plan.text.c_str(), static_cast<int>(plan.text.size()), &statement,
                               &tail) != SQLITE_OK ||
            statement == nullptr) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        for (; tail != nullptr && *tail; ++tail)
            if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r') {
                SqlQueryWarn(queryId, "more than one statement");
                sqlite3_finalize(statement);
                return nullptr;
            }
    }
    // Too few values would leave parameters as NULL without any error from SQLite, so the counts
    // must be equal.
    if (sqlite3_bind_parameter_count(statement) != static_cast<int>(plan.bindings.size())) {
        SqlQueryWarn(queryId, "parameters do not match the values");
        sqlite3_finalize(statement);
        return nullptr;
    }
    // SQLite numbers parameters from 1. SQLITE_TRANSIENT below makes it copy each text, so the
    // arguments may go away before the statement is stepped.
    int index = 1;
    for (const SqlQueryBinding& binding : plan.bindings) {
        int rc = SQLITE_OK;
        switch (binding.kind) {
        case SqlQueryBinding::Kind::Int: rc = sqlite3_bind_int64(statement, index, binding.integer); break;
        case SqlQueryBinding::Kind::Real: rc = sqlite3_bind_double(statement, index, binding.real); break;
        case SqlQueryBinding::Kind::Text: rc = sqlite3_bind_text(statement, index, binding.text, -1, SQLITE_TRANSIENT); break;
        case SqlQueryBinding::Kind::Null: rc = sqlite3_bind_null(statement, index); break;
        }
        if (rc != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        ++index;
    }
    return statement;
}

// The plans of the single-value reads (templates 70 and 71), kept per connection, template and
// names: a read made every frame (an option the cars' drawing asks for) binds its key to the kept
// statement, steps it and resets it, instead of writing, checking and looking up its text again.
// The statement is the one a fresh plan prepares, so it answers as a fresh one; it is reset after
// every read, so it holds no read of the database between calls and sees every change made since.
struct SqlQueryKeptRead {
    sqlite3* connection;
    int queryId;
    std::string valueColumn;
    std::string table;
    std::string keyColumn;
    sqlite3_stmt* statement;
};
constexpr size_t kSqlQueryKeptReads = 16;
std::vector<SqlQueryKeptRead> gSqlQueryKeptReads;

// The statement of template `queryId` (value column, table, key column, key) on the game database's
// connection with `key` bound, ready to step; null (nothing to run) without a connection, for
// names that are not of the schema or when the prepare fails. The caller steps it and resets it.
sqlite3_stmt* SqlQueryKeptReadFor(int queryId, const char* valueColumn, const char* table, const char* keyColumn,
                                  uint32_t key)
{
    sqlite3* const connection = SqlQueryGameConnection();
    if (connection == nullptr || valueColumn == nullptr || table == nullptr || keyColumn == nullptr)
        return nullptr;
    // The names of a kept entry passed the schema check when it was made, so a hit needs no second
    // one. Binding works only on a statement that has been reset; this is why each caller resets
    // after its last step, and a missed reset would make the next read of the entry find nothing.
    for (SqlQueryKeptRead& kept : gSqlQueryKeptReads)
        if (kept.connection == connection && kept.queryId == queryId && kept.valueColumn == valueColumn &&
            kept.table == table && kept.keyColumn == keyColumn) {
            // The template's %u: the key as its unsigned value.
            if (sqlite3_bind_int64(kept.statement, 1, static_cast<sqlite3_int64>(key)) != SQLITE_OK)
                return nullptr;
            return kept.statement;
        }
    const SqlArg args[] = {SqlArg(valueColumn), SqlArg(table), SqlArg(keyColumn), SqlArg(key)};
    SqlQueryStatementPlan plan;
    if (!SqlQueryMakePlan(queryId, args, args + 4, plan))
        return nullptr;
    sqlite3_stmt* const statement = SqlQueryPrepare(queryId, connection, plan);
    if (statement == nullptr)
        return nullptr;
    if (plan.bindings.size() != 1) {
        // Not the one-key read this is made for: run once, keep nothing.
        sqlite3_finalize(statement);
        return nullptr;
    }
    // A hit does not move its entry, so with 16 kept the next new read pushes out the one made
    // first, not the one used least recently.
    if (gSqlQueryKeptReads.size() >= kSqlQueryKeptReads) {
        sqlite3_finalize(gSqlQueryKeptReads.front().statement);
        gSqlQueryKeptReads.erase(gSqlQueryKeptReads.begin());
    }
    // The list owns the statement from here on: callers reset it but must not finalize it.
    gSqlQueryKeptReads.push_back({connection, queryId, valueColumn, table, keyColumn, statement});
    return statement;
}

void SqlQueryNoteError()
{
    if (SQLDatabase* database = SQLDatabase::Get())
        database->NoteStatementError();
}

// Gives the address of the cached value, so that updates can write through it, or null. find is
// used instead of [] so that a lookup does not add empty entries, and a null table is turned away
// first because a std::string cannot be made from it.
template <class Map>
auto* SqlQueryCached(Map& cache, const char* table, uint32_t key)
{
    using Value = typename Map::mapped_type::mapped_type;
    Value* found = nullptr;
    if (table == nullptr)
        return found;
    auto tableIt = cache.find(table);
    if (tableIt == cache.end())
        return found;
    auto keyIt = tableIt->second.find(key);
    if (keyIt != tableIt->second.end())
        found = &keyIt->second;
    return found;
}

constexpr int kSqlQuerySchemaRetries = 4;

} // namespace

SqlQuery::SqlQuery(sqlite3* connection) : mConnection(connection) {}

SqlQuery::~SqlQuery() { Finalize(); }

void SqlQuery::Finalize()
{
    // The text goes along as the key for the idle list. mConnection stays, so Exec still works on
    // this object.
    SqlQueryRelease(mConnection, std::move(mText), mStatement);
    mText.clear();
    mStatement = nullptr;
}

bool SqlQuery::Prepare(int queryId, sqlite3* connection, std::initializer_list<SqlArg> args)
{
    return Prepare(queryId, connection, args.begin(), args.size());
}

bool SqlQuery::Prepare(int queryId, sqlite3* connection, const SqlArg* args, size_t count)
{
    // The old statement is given back under its own connection before mConnection changes. The
    // plan is built before the null check, so wrong arguments are reported even while no database
    // is open.
    Finalize();
    mConnection = connection;
    SqlQueryStatementPlan plan;
    if (!SqlQueryMakePlan(queryId, args, args + count, plan) || connection == nullptr)
        return false;
    mStatement = SqlQueryPrepare(queryId, connection, plan);
    if (mStatement != nullptr)
        mText = std::move(plan.text);
    return mStatement != nullptr;
}

int SqlQuery::Step()
{
    if (mStatement == nullptr)
        return SQLITE_ERROR;
    // SQLITE_DONE resets the statement at once, so a finished read no longer holds the database
    // and the next Step runs the query again from the first row. Columns are there to read only
    // after SQLITE_ROW.
    const int rc = sqlite3_step(mStatement);
    if (rc == SQLITE_DONE)
        sqlite3_reset(mStatement);
    return rc;
}

int SqlQuery::Reset()
{
    if (mStatement == nullptr)
        return SQLITE_ERROR;
    return sqlite3_reset(mStatement);
}

int SqlQuery::GetInt(int column) const { return mStatement ? sqlite3_column_int(mStatement, column) : 0; }

float SqlQuery::GetFloat(int column) const
{
    return mStatement ? static_cast<float>(sqlite3_column_double(mStatement, column)) : 0.0f;
}

// The text belongs to SQLite and lasts until the next Step, Reset or Finalize at the longest; copy
// it to keep it.
const char* SqlQuery::GetText(int column) const
{
    return mStatement ? reinterpret_cast<const char*>(sqlite3_column_text(mStatement, column)) : nullptr;
}

// Runs a separate statement and leaves the one from Prepare where it is. Rows are stepped over and
// dropped, and SQLITE_DONE turns into SQLITE_OK, so callers can test for 0. Any other outcome,
// including no connection or refused arguments, sets the error word.
int SqlQuery::Exec(int queryId, std::initializer_list<SqlArg> args)
{
    int rc = SQLITE_ERROR;
    SqlQueryStatementPlan plan;
    if (mConnection != nullptr && SqlQueryMakePlan(queryId, args.begin(), args.end(), plan)) {
        sqlite3_stmt* statement = SqlQueryPrepare(queryId, mConnection, plan);
        if (statement != nullptr) {
            do
                rc = sqlite3_step(statement);
            while (rc == SQLITE_ROW);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
            SqlQueryRelease(mConnection, std::move(plan.text), statement);
        } else {
            rc = sqlite3_errcode(mConnection);
            // A plan refused for its parameter count leaves no error in SQLite, so the code may
            // read SQLITE_OK here and must be turned into a failure.
            if (rc == SQLITE_OK)
                rc = SQLITE_ERROR;
        }
    }
    if (rc != SQLITE_OK)
        SqlQueryNoteError();
    return rc;
}

// A cached key is answered without the database. Otherwise the kept statement is stepped to its
// end: with several rows the last one wins, and with no row, no connection or a name outside the
// schema the result is 0.
int SqlQuery::SelectInt(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key)
{
    if (const int32_t* cached = SqlQueryCached(integerCache, table, key))
        return *cached;
    int result = 0;
    if (sqlite3_stmt* statement = SqlQueryKeptReadFor(kQuerySelectValue, valueColumn, table, keyColumn, key)) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            result = sqlite3_column_int(statement, 0);
        sqlite3_reset(statement);
    }
    return result;
}

float SqlQuery::SelectFloat(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key)
{
    if (const float* cached = SqlQueryCached(floatCache, table, key))
        return *cached;
    float result = 0.0f;
    if (sqlite3_stmt* statement = SqlQueryKeptReadFor(kQuerySelectValue, valueColumn, table, keyColumn, key)) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            result = static_cast<float>(sqlite3_column_double(statement, 0));
        sqlite3_reset(statement);
    }
    return result;
}

// out must have room for kTextCapacity bytes, the terminating zero included. It is left as it was
// when there is no row or no statement, so the caller should set it beforehand; a NULL value gives
// "".
void SqlQuery::SelectText(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key, char* out)
{
    if (out == nullptr)
        return;
    sqlite3_stmt* const statement = SqlQueryKeptReadFor(kQuerySelectText, valueColumn, table, keyColumn, key);
    if (statement == nullptr)
        return;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        if (text == nullptr)
            text = "";
        const size_t length = strnlen(text, kTextCapacity - 1);
        std::memcpy(out, text, length);
        out[length] = '\0';
    }
    sqlite3_reset(statement);
}

// Writes the database and then the cache, since SelectInt looks in the cache first and would go on
// giving the old value. A cached key returns true whatever the statement did; for others true
// means that a row was changed.
bool SqlQuery::UpdateInt(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key, int value)
{
    sqlite3* connection = SqlQueryGameConnection();
    SqlQuery query(connection);
    // The order of the tests matters: sqlite3_changes tells of the last change that was completed,
    // so after a failed statement it would give an older count.
    const bool changed = query.ExecWith(kQueryUpdateValueInt, table, valueColumn, value, keyColumn, key) == 0 &&
                         connection != nullptr && sqlite3_changes(connection) > 0;
    if (int32_t* cached = SqlQueryCached(integerCache, table, key)) {
        *cached = value;
        return true;
    }
    return changed;
}

void SqlQuery::UpdateFloat(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key,
                           float value)
{
    SqlQuery query(SqlQueryGameConnection());
    query.ExecWith(kQueryUpdateValueFloat, table, valueColumn, static_cast<double>(value), keyColumn, key);
    if (float* cached = SqlQueryCached(floatCache, table, key))
        *cached = value;
}

void SqlQuery::UpdateText(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key,
                          const char* text)
{
    SqlQuery query(SqlQueryGameConnection());
    query.ExecWith(kQueryUpdateText, table, valueColumn, text, keyColumn, key);
}

void SqlQuery::AddInt(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key, int delta)
{
    SqlQuery query(SqlQueryGameConnection());
    // The value column goes in twice because the template has two places for it; arguments are
    // matched by position.
    query.ExecWith(kQueryAddValueInt, table, valueColumn, valueColumn, delta, keyColumn, key);
}

void SqlQuery::AddFloat(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key, float delta)
{
    SqlQuery query(SqlQueryGameConnection());
    query.ExecWith(kQueryAddValueFloat, table, valueColumn, valueColumn, static_cast<double>(delta), keyColumn, key);
}

int SqlQuery::SelectBlob(const char* table, const char* keyColumn, const char* blobColumn, uint32_t key, void* out,
                         int capacity, int* outLength, sqlite3* connection)
{
    if (connection == nullptr)
        connection = SqlQueryGameConnection();
    if (outLength != nullptr)
        *outLength = 0;
    // The three names are pasted into the text below, so each has to be one of the schema's. A
    // null out is allowed only with a capacity of 0.
    if (connection == nullptr || !SqlIsSchemaName(table) || !SqlIsSchemaName(keyColumn) ||
        !SqlIsSchemaName(blobColumn) || capacity < 0 || (out == nullptr && capacity > 0))
        return SQLITE_MISUSE;
    const std::string text = std::string("SELECT ") + blobColumn + " FROM " + table + " WHERE " + keyColumn + " = ?";
    // Starting at SQLITE_SCHEMA lets the loop in. It repeats only while finalize reports a changed
    // schema, with at most 4 attempts, and a failed prepare ends it at once.
    int rc = SQLITE_SCHEMA;
    for (int attempt = 0; attempt < kSqlQuerySchemaRetries && rc == SQLITE_SCHEMA; ++attempt) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(connection, text.c_str(), -1, &statement, nullptr);
        if (rc != SQLITE_OK || statement == nullptr)
            return rc == SQLITE_OK ? SQLITE_ERROR : rc;
        sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(key));
        int result = SQLITE_OK;
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            const void* blob = sqlite3_column_blob(statement, 0);
            const int length = sqlite3_column_bytes(statement, 0);
            // A blob of 65 bytes with a capacity of 64 copies nothing and leaves *outLength at 0.
            // No row gives SQLITE_OK with length 0, the same as an empty blob.
            if (length > capacity) {
                result = SQLITE_TOOBIG;
            } else {
                if (length > 0 && blob != nullptr)
                    std::memcpy(out, blob, static_cast<size_t>(length));
                if (outLength != nullptr)
                    *outLength = length;
            }
        } else if (step != SQLITE_DONE) {
            result = step;
        }
        rc = sqlite3_finalize(statement);
        if (rc != SQLITE_SCHEMA)
            rc = result != SQLITE_OK ? result : rc;
    }
    return rc;
}

int SqlQuery::UpdateBlob(const char* table, const char* keyColumn, const char* blobColumn, uint32_t key,
                         const void* data, int length, sqlite3* connection)
{
    if (connection == nullptr)
        connection = SqlQueryGameConnection();
    if (connection == nullptr || !SqlIsSchemaName(table) || !SqlIsSchemaName(keyColumn) ||
        !SqlIsSchemaName(blobColumn) || length < 0)
        return SQLITE_MISUSE;
    const std::string text = std::string("UPDATE ") + table + " SET " + blobColumn + " = ? WHERE " + keyColumn + " = ?";
    int rc = SQLITE_SCHEMA;
    for (int attempt = 0; attempt < kSqlQuerySchemaRetries && rc == SQLITE_SCHEMA; ++attempt) {
        sqlite3_stmt* statement = nullptr;
        rc = sqlite3_prepare_v2(connection, text.c_str(), -1, &statement, nullptr);
        if (rc != SQLITE_OK || statement == nullptr)
            return rc == SQLITE_OK ? SQLITE_ERROR : rc;
        // Null data leaves the first parameter unbound, which SQLite treats as NULL. SQLITE_STATIC
        // makes no copy; data need only live until the finalize below.
        if (data != nullptr)
            sqlite3_bind_blob(statement, 1, data, length, SQLITE_STATIC);
        sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(key));
        const int step = sqlite3_step(statement);
        rc = sqlite3_finalize(statement);
        // An UPDATE that matches no row also ends in SQLITE_DONE, so SQLITE_OK does not prove that
        // a blob was stored.
        if (rc != SQLITE_SCHEMA)
            rc = (step == SQLITE_DONE || step == SQLITE_ROW) ? SQLITE_OK : step;
    }
    return rc;
}

void SqlQueryFinalizeIdleStatements(sqlite3* connection)
{
    // Going backwards keeps the indexes still to be visited valid after an erase. A null
    // connection empties both lists. Statements held by a live SqlQuery are in neither list and
    // are not touched.
    for (size_t i = gSqlQueryKeptReads.size(); i-- > 0;)
        if (connection == nullptr || gSqlQueryKeptReads[i].connection == connection) {
            sqlite3_finalize(gSqlQueryKeptReads[i].statement);
            gSqlQueryKeptReads.erase(gSqlQueryKeptReads.begin() + static_cast<std::ptrdiff_t>(i));
        }
    for (size_t i = gSqlQueryIdle.size(); i-- > 0;)
        if (connection == nullptr || gSqlQueryIdle[i].connection == connection) {
            sqlite3_finalize(gSqlQueryIdle[i].statement);
            gSqlQueryIdle.erase(gSqlQueryIdle.begin() + static_cast<std::ptrdiff_t>(i));
        }
}

// Both maps are emptied before the connection is looked at, so with no database open no old value
// is served. Keys without a row stay out of the cache, and their reads go to the database.
void PrimeValueCaches(sqlite3* connection)
{
    auto& integers = SqlQuery::integerCache["UserData"];
    auto& floats = SqlQuery::floatCache["UserData"];
    integers.clear();
    floats.clear();
    if (connection == nullptr)
        return;
    auto statementFor = [](int count) {
        std::string text = "SELECT UDKey, UDValue FROM UserData WHERE UDKey = ?";
        for (int i = 1; i < count; ++i)
            text += " OR UDKey = ?";
        return text;
    };
    {
        const std::string text = statementFor(kPrimedIntegerKeyCount);
        const uint32_t* k = kPrimedIntegerKeys;
        SqlQuery query(kQueryStatement, connection, text, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9],
                       k[10], k[11], k[12], k[13], k[14], k[15]);
        // Up to 17 steps are allowed: 16 rows and the one that returns SQLITE_DONE and resets the
        // statement. The bound ends the loop even if some keys occur in more than one row.
        for (int guard = 0; guard <= kPrimedIntegerKeyCount && query.Step() == SQLITE_ROW; ++guard)
            integers[static_cast<uint32_t>(sqlite3_column_int64(query.GetStatement(), 0))] = query.GetInt(1);
    }
    {
        const std::string text = statementFor(kPrimedFloatKeyCount);
        const uint32_t* k = kPrimedFloatKeys;
        SqlQuery query(kQueryStatement, connection, text, k[0], k[1], k[2], k[3], k[4], k[5], k[6]);
        for (int guard = 0; guard <= kPrimedFloatKeyCount && query.Step() == SQLITE_ROW; ++guard)
            floats[static_cast<uint32_t>(sqlite3_column_int64(query.GetStatement(), 0))] = query.GetFloat(1);
    }
}
