#pragma once
// The career's queries on the game database. Every query is one numbered template of the game
// database's query table (SqlQueryTable), prepared through SqlQuery, so its values are bound as
// statement parameters (never formatted into the text): a query object is built on the stack from
// the id and its values, stepped, read and released when it goes out of scope. Until the game database is installed (GCareerDatabase::Set) no statement prepares: Step
// then answers 1, so row tests are false, counts 0 and lists empty, and every write reports false.
#include "game/data/db/SqlQuery.h"
#include "game/data/db/SqlQueryTable.h"

#include <cstdint>
#include <initializer_list>
#include <string>

struct sqlite3;

// The game database handle the career tables work on (not owned).
class GCareerDatabase {
public:
    static sqlite3* Get();
    static void Set(sqlite3* database);
    // The career tables of a fresh database (tests, a new profile): CareerUnlocks, UserUnlocks,
    // CareerEventTracking, HighScores, CareerData, UserData, CareerPresentationQueue, MovieData,
    // CareerLogic.
    static bool CreateSchema(sqlite3* database);
    // Until the game database hands its handle over: an in-memory database of this schema, owned
    // here and installed (the installed one when there is one already).
    static sqlite3* EnsureOpen();
    // Closes the owned in-memory database (when it is the installed one, nothing is installed).
    static void CloseOwned();
    // The rows the last finished write changed (0 without a database).
    static int LastChanges();
};

// One bound value: a signed integer ("%d"), an unsigned key ("%u") or a real ("%f").
struct GCareerValue {
    enum Kind : uint8_t { kInt, kUnsigned, kReal };
    Kind kind;
    int64_t integer;
    double real;
    static GCareerValue Int(int32_t v) { return {kInt, v, 0.0}; }
    static GCareerValue Key(uint32_t v) { return {kUnsigned, int64_t(v), 0.0}; }
    static GCareerValue Real(double v) { return {kReal, 0, v}; }
};

// The templates that give a career value its row when an update found none (integer, real).
constexpr int kCareerDataInsert = kQueryInsertCareerDataInt;
constexpr int kCareerDataInsertReal = kQueryInsertCareerDataFloat;

class GCareerQuery {
public:
    static constexpr int kRow = 100;  // Step: a row is ready
    static constexpr int kDone = 101; // Step: no more rows
    static constexpr int kError = 1;  // Step: no statement, or the step failed

    // An empty query, for Exec.
    GCareerQuery() = default;
    // Prepares template `queryId` and binds the values in order.
    GCareerQuery(int queryId, std::initializer_list<GCareerValue> values);
    virtual ~GCareerQuery();
    GCareerQuery(const GCareerQuery&) = delete;
    GCareerQuery& operator=(const GCareerQuery&) = delete;

    // 100 with a row, 101 at the end, 1 without a statement or on failure.
    int Step();
    void Reset();
    // Columns of the current row (0 / "" without one).
    int32_t GetInt(int column) const;
    uint32_t GetKey(int column) const;
    double GetReal(int column) const;
    std::string GetText(int column) const;
    // Runs template `queryId` with the values to its end (the statement is finalised before
    // returning); false when it did not prepare, bind or run.
    bool Exec(int queryId, std::initializer_list<GCareerValue> values = {});
    bool IsPrepared() const { return mQuery.GetStatement() != nullptr; }
    // The SQL the prepared statement runs (its values bound as parameters); "" without one.
    const char* StatementText() const;

    // The template text of a query id (the game database's query table), null for an unknown id.
    static const char* Template(int queryId);

private:
    bool Prepare(int queryId, std::initializer_list<GCareerValue> values);
    SqlQuery mQuery;
};

// The named query classes: each only names the query it runs.
#define NR_CAREER_QUERY_CLASS(Name)                                                                                    \
    class Name : public GCareerQuery {                                                                                 \
    public:                                                                                                            \
        using GCareerQuery::GCareerQuery;                                                                              \
    };
NR_CAREER_QUERY_CLASS(GIsCareerEventUnlockedQuery)
NR_CAREER_QUERY_CLASS(GGetUnlockedCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GGetRecentlyUnlockedCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GUnlockEventQuery)
NR_CAREER_QUERY_CLASS(GIsLevelUnlockedQuery)
NR_CAREER_QUERY_CLASS(GUnlockLevelQuery)
NR_CAREER_QUERY_CLASS(GUnlockedShopsQuery)
NR_CAREER_QUERY_CLASS(GUpdateShopQuery)
NR_CAREER_QUERY_CLASS(GGetAvailableQuickRaceEventsQuery)
NR_CAREER_QUERY_CLASS(GGetRecentlyUnlockedQuickRaceEventsQuery)
NR_CAREER_QUERY_CLASS(GUnlockQuickRaceQuery)
NR_CAREER_QUERY_CLASS(GGetNumCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GAllCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GNumAttemptedCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GAttemptedCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GNumCompletedCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GCompletedCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GCompletedCareerEventKeys)
NR_CAREER_QUERY_CLASS(GUncompletedCareerEventKeys)
NR_CAREER_QUERY_CLASS(GNumDominatedCareerEventsQuery)
NR_CAREER_QUERY_CLASS(GDominatedCareerEventKeys)
NR_CAREER_QUERY_CLASS(GIsEventCompleteQuery)
NR_CAREER_QUERY_CLASS(GUpdateCareerEventQuery)
NR_CAREER_QUERY_CLASS(GGetHighScoresQuery)
NR_CAREER_QUERY_CLASS(GUpdateHighScoresQuery)
NR_CAREER_QUERY_CLASS(GGetCareerDataQuery)
NR_CAREER_QUERY_CLASS(GUpdateCareerDataQuery)
NR_CAREER_QUERY_CLASS(GGetPresentationQueueQuery)
NR_CAREER_QUERY_CLASS(GGetLocationTagPresentationQueue)
NR_CAREER_QUERY_CLASS(GGetSubtitleTagPresentationQueue)
NR_CAREER_QUERY_CLASS(GUpdatePresentationQueueQuery)
NR_CAREER_QUERY_CLASS(GEventsUpdateQuery)
NR_CAREER_QUERY_CLASS(GDeserializeLogicQuery)
#undef NR_CAREER_QUERY_CLASS

// The statistic primitives on UserData (key = bStringHash of the statistic's name). Each returns
// false when the update could not run.
class GStatsUpdateQuery : public GCareerQuery {
public:
    using GCareerQuery::GCareerQuery;
    bool AddStatInt(uint32_t key, int32_t amount);
    bool AddStatReal(uint32_t key, double amount);
    bool MaxStatInt(uint32_t key, int32_t value);
    bool MaxStatReal(uint32_t key, double value);
    bool MinStatReal(uint32_t key, double value);
};

class GStatsValueQuery : public GCareerQuery {
public:
    using GCareerQuery::GCareerQuery;
    // The statistic's value, 0 without a row.
    double GetStatReal(uint32_t key);
};

// SqlQuery::UpdateInt on UserData: the UDValue of UDKey `key` becomes `value`; false on failure.
bool GCareerUpdateUserDataInt(uint32_t key, int32_t value);
