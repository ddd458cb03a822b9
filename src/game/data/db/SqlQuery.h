#pragma once
// SqlQuery: one prepared statement of the game database, made from one of the fixed query
// templates (SqlQueryTable.h) by its id, and the single-value reads and writes of the key/value
// tables with their two value caches.
//
// The templates are written printf-style, but no value ever becomes SQL text: every value
// directive (%d, %u, %f and a quoted or value-position %s) turns into a bound parameter, and the
// identifier directives of the generic templates (table and column names) accept only the names
// of the database's own schema (SqlIsSchemaName). A template whose arguments do not match its
// directives (count or kind), or a name outside the schema, prepares nothing and runs nothing.
// Template 79 (a whole statement) takes program text that holds no literal text at all (no quote,
// ';' or "--"); its values are bound through '?' placeholders and the arguments after the text.
//
// Everything runs on the game thread.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One argument of a query template. Text is referred to, not copied: it must outlive the call
// that takes it (a prepared statement keeps its own copy).
class SqlArg {
public:
    enum class Kind : uint8_t { Int, Unsigned, Real, Text };

    SqlArg(int value) : mKind(Kind::Int), mInt(value) {}
    SqlArg(unsigned value) : mKind(Kind::Unsigned), mInt(static_cast<int64_t>(value)) {}
    SqlArg(double value) : mKind(Kind::Real), mReal(value) {}
    SqlArg(float value) : mKind(Kind::Real), mReal(value) {}
    SqlArg(const char* text) : mKind(Kind::Text), mText(text) {}
    SqlArg(const std::string& text) : mKind(Kind::Text), mText(text.c_str()) {}

    Kind GetKind() const { return mKind; }
    int64_t GetInt() const { return mInt; }
    double GetReal() const { return mReal; }
    const char* GetText() const { return mText; }

private:
    Kind mKind;
    int64_t mInt = 0;
    double mReal = 0.0;
    const char* mText = nullptr;
};

class SqlQuery {
public:
    // The statement text of a template is cut at this many characters (the formatting buffer of
    // 1,024 bytes less its terminator).
    static constexpr int kMaxStatementText = 1023;
    // Text read by SelectText: at most 99 characters and a NUL.
    static constexpr int kTextCapacity = 100;

    // No statement, bound to `connection`.
    explicit SqlQuery(sqlite3* connection = nullptr);
    // Prepares template `queryId` with the arguments (see Prepare).
    template <class... Args>
    SqlQuery(int queryId, sqlite3* connection, const Args&... args) : SqlQuery(connection)
    {
        Prepare(queryId, connection, {SqlArg(args)...});
    }
    SqlQuery(const SqlQuery&) = delete;
    SqlQuery& operator=(const SqlQuery&) = delete;
    // Finalizes the statement.
    virtual ~SqlQuery();

    // Finalizes any statement, then makes template `queryId` with the arguments on `connection`
    // (the query is bound to it from now on). False, with no statement, for an unknown id, a
    // null connection, arguments that do not fit the template or a failed prepare.
    bool Prepare(int queryId, sqlite3* connection, std::initializer_list<SqlArg> args);
    // The same with `count` arguments from `args` (a caller that gathers its values at run time).
    bool Prepare(int queryId, sqlite3* connection, const SqlArg* args, size_t count);
    template <class... Args>
    bool PrepareWith(int queryId, sqlite3* connection, const Args&... args)
    {
        return Prepare(queryId, connection, {SqlArg(args)...});
    }

    // SQLITE_ROW (100) for a row; SQLITE_DONE (101) when finished, the statement then reset so that
    // it can run again; SQLITE_ERROR (1) without a statement; any other SQLite code on failure.
    int Step();
    // Resets the statement (its template values stay bound: they stand for the template's text and
    // are the only bindings it has); 1 without a statement.
    int Reset();
    // Columns of the current row; 0 / 0.0 / null without a statement.
    int GetInt(int column) const;
    float GetFloat(int column) const;
    const char* GetText(int column) const;

    // Runs template `queryId` with the arguments on the query's connection, without rows. 0 on
    // success; otherwise the SQLite code (SQLITE_ERROR for an unknown id, arguments that do not fit
    // or no connection), and the database's error word is set to 8 when it was 0.
    int Exec(int queryId, std::initializer_list<SqlArg> args);
    template <class... Args>
    int ExecWith(int queryId, const Args&... args)
    {
        return Exec(queryId, {SqlArg(args)...});
    }

    // Gives the statement back (kept for reuse or finalized) and holds none.
    void Clear() { Finalize(); }

    sqlite3_stmt* GetStatement() const { return mStatement; }
    sqlite3* GetConnection() const { return mConnection; }

    // ---- single values of key/value tables, on the game database's connection ----
    // Table and column names must be schema names; otherwise nothing is read or written.
    // The cached value when the integer cache holds [table][key], else the value of the last row
    // of query 70; 0 when there is no row.
    static int SelectInt(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key);
    static float SelectFloat(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key);
    // Query 71: each row copies its text into out (kTextCapacity bytes: at most 99 characters and
    // a NUL); out is left unchanged when there is no row.
    static void SelectText(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key,
                           char* out);
    // Query 73 / 74; then the cached entry [table][key], when there is one, takes the value.
    // UpdateInt answers whether the value is held now: a row took it or the cache holds the entry
    // (false when the table has no such row, so nothing was stored).
    static bool UpdateInt(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key,
                          int value);
    static void UpdateFloat(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key,
                            float value);
    // Query 72 / 75 / 76; the caches are left alone.
    static void UpdateText(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key,
                           const char* text);
    static void AddInt(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key, int delta);
    static void AddFloat(const char* table, const char* keyColumn, const char* valueColumn, uint32_t key,
                         float delta);
    // Reads the blob of one row into out, which holds `capacity` bytes; *outLength = the blob's
    // size. SQLITE_OK (0) when done (no row leaves *outLength 0), SQLITE_TOOBIG (18) with nothing
    // copied when the blob is longer than capacity, SQLITE_MISUSE (21) without a usable connection
    // or with names outside the schema, another SQLite code on failure. On `connection` when
    // given, else on the game database's.
    static int SelectBlob(const char* table, const char* keyColumn, const char* blobColumn, uint32_t key, void* out,
                          int capacity, int* outLength, sqlite3* connection = nullptr);
    // Stores `length` bytes as the blob of one row (null data stores NULL); the SQLite code.
    static int UpdateBlob(const char* table, const char* keyColumn, const char* blobColumn, uint32_t key,
                          const void* data, int length, sqlite3* connection = nullptr);

    // The value caches: table name -> key -> value. Only PrimeValueCaches adds entries.
    static std::map<std::string, std::map<uint32_t, int32_t>> integerCache;
    static std::map<std::string, std::map<uint32_t, float>> floatCache;

private:
    void Finalize();

    sqlite3_stmt* mStatement = nullptr;
    sqlite3* mConnection = nullptr;
    std::string mText; // the statement's text, under which it is kept for reuse
};

// A finished statement of the game database's connection is kept (reset, at most 32) and taken
// again by the next query of the same text, and the single-value reads keep their plans (at most
// 16, by template and names); these finalize the kept statements of `connection` (all of them for
// null) and must run before it closes.
void SqlQueryFinalizeIdleStatements(sqlite3* connection);

// The user values the caches hold (user options read every frame).
constexpr int kPrimedIntegerKeyCount = 16;
constexpr int kPrimedFloatKeyCount = 7;
extern const uint32_t kPrimedIntegerKeys[kPrimedIntegerKeyCount];
extern const uint32_t kPrimedFloatKeys[kPrimedFloatKeyCount];

// Reads the primed keys of UserData from `connection` into SqlQuery::integerCache["UserData"] and
// SqlQuery::floatCache["UserData"] (a key without a row keeps no entry).
void PrimeValueCaches(sqlite3* connection);
