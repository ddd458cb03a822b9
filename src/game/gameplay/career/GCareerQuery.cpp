#include "game/gameplay/career/GCareerQuery.h"

#include "host/DebugOutput.h"

#include <sqlite3.h>

#include <string>

namespace {

sqlite3* gCareerDatabase = nullptr;
sqlite3* gOwnedCareerDatabase = nullptr;

struct CareerTemplate {
    int id;
    const char* sql;
};

// Every template, its values as statement parameters in the order of the original conversions.
constexpr CareerTemplate kCareerTemplates[] = {
    {5, "SELECT Key FROM CareerUnlocks WHERE (Type = 0 OR Type = 2) AND Key = ?1 AND State != 0 LIMIT 1"},
    {7, "SELECT Key FROM UserUnlocks WHERE (Type = 0 OR Type = 2) AND State != 0"},
    {8, "SELECT KEY FROM UserUnlocks WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {9, "SELECT Key FROM CareerUnlocks WHERE (Type = 0 OR Type = 2) AND State != 0"},
    {10, "SELECT * FROM CareerEventTracking"},
    {11, " SELECT COUNT( CareerEventTracking.Key ) FROM CareerEventTracking"},
    {13, "UPDATE CareerUnlocks SET State = ?1 WHERE (Type = 0 OR Type = 2) AND Key = ?2"},
    {14, "SELECT Key FROM CareerUnlocks WHERE Key = ?1 AND Type = 1 AND State != 0 LIMIT 1"},
    {15, "UPDATE CareerUnlocks SET State = ?1 WHERE Type = 1 AND Key = ?2"},
    {16, "UPDATE CareerUnlocks SET State = 0"},
    {17, "SELECT CareerEventTracking.Key FROM CareerEventTracking INNER JOIN CareerUnlocks ON CareerUnlocks.Key = "
         "CareerEventTracking.Key WHERE CareerEventTracking.Flags < 2 AND (CareerUnlocks.Type = 0 OR CareerUnlocks.Type "
         "= 2) AND CareerUnlocks.State != 0"},
    {18, "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking INNER JOIN CareerUnlocks ON CareerUnlocks.Key "
         "= CareerEventTracking.Key WHERE CareerEventTracking.Flags < 2 AND (CareerUnlocks.Type = 0 OR "
         "CareerUnlocks.Type = 2) AND CareerUnlocks.State != 0"},
    {19, "SELECT Key FROM CareerEventTracking WHERE CareerEventTracking.Flags < 2"},
    {20, "SELECT COUNT( Key ) FROM CareerEventTracking WHERE Flags > 4"},
    {21, "SELECT KEY FROM CareerUnlocks WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {22, "UPDATE CareerUnlocks SET State = 1 WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {23, "UPDATE UserUnlocks SET State = 1 WHERE (Type = 0 OR Type = 2) AND State = 2"},
    {24, "SELECT Key FROM CareerUnlocks WHERE Type = 3 AND State != 0"},
    {27, "UPDATE CareerUnlocks SET State = ?1 WHERE Type = 3 AND Key = ?2"},
    {28, "SELECT Key FROM CareerUnlocks WHERE Type = 3 AND Key = ?1 AND State != 0 LIMIT 1"},
    {29, "SELECT Count(Key) FROM CareerUnlocks WHERE Type = 3 AND State != 0"},
    {30, "SELECT Key FROM MovieData WHERE Key = ?1 AND Value != 0 LIMIT 1"},
    {31, "UPDATE MovieData SET Value = ?1 WHERE Key = ?2"},
    {32, "SELECT * FROM HighScores WHERE (Type = 0 OR Type = 2)"},
    {33, "UPDATE HighScores SET Time = ?1 WHERE (Type = 0 OR Type = 2) AND Key = ?2"},
    {34, "SELECT * FROM CareerEventTracking WHERE Flags <> 0"},
    {35, "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking WHERE Flags <> 0"},
    {36, "SELECT * FROM CareerEventTracking WHERE Flags > 1"},
    {37, "SELECT Key FROM CareerEventTracking WHERE Flags > 1"},
    {38, "SELECT Key FROM CareerEventTracking WHERE Flags > 4"},
    {39, "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking WHERE Flags > 1"},
    {41, "SELECT * FROM CareerEventTracking WHERE ( Flags > 1 AND Key = ?1 ) LIMIT 1"},
    {43, "UPDATE CareerEventTracking SET Rank = ?1, Flags = ?2 WHERE Key = ?3"},
    {44, "UPDATE CareerEventTracking SET Rank = 0, Flags = 0"},
    {45, "SELECT * FROM CareerPresentationQueue ORDER BY Priority DESC"},
    {46, "SELECT LocalizationTag1 FROM CareerPresentationQueue Where Key = ?1 LIMIT 1"},
    {47, "SELECT LocalizationTag2 FROM CareerPresentationQueue Where Key = ?1 LIMIT 1"},
    {48, "UPDATE CareerPresentationQueue SET Status = ?1 WHERE Type = ?2 AND Key = ?3"},
    {49, "UPDATE CareerPresentationQueue SET Status = 0"},
    {50, "SELECT CDValue FROM CareerData WHERE CDKey = ?1"},
    {51, "UPDATE CareerData SET CDValue = ?1 WHERE CDKey = ?2"},
    {52, "UPDATE CareerData SET CDValue = ?1 WHERE CDKey = ?2"},
    // A career value that has no row yet gets one (the updates above would store nothing).
    {kCareerDataInsert, "INSERT INTO CareerData (CDValue, CDKey) VALUES (?1, ?2)"},
    {53, "SELECT Name FROM CareerLogic WHERE Key = ?1"},
    {61, "SELECT UDValue FROM UserData WHERE UDKey = ?1 LIMIT 1"},
    {64, "UPDATE UserData SET UDValue = ?1 WHERE UDKey = ?2 AND ?3 > UDValue"},
    {66, "UPDATE UserData SET UDValue = ?1 WHERE UDKey = ?2 AND ?3 > UDValue"},
    {67, "UPDATE UserData SET UDValue = ?1 WHERE UDKey = ?2 AND ?3 < UDValue"},
    {68, "UPDATE UserData SET UDValue = UDValue + ?1 WHERE UDKey = ?2"},
    {69, "UPDATE UserData SET UDValue = UDValue + ?1 WHERE UDKey = ?2"},
    {80, "UPDATE UserUnlocks SET State = ?1 WHERE (Type = 0 OR Type = 2) AND Key = ?2"},
    // SqlQuery::UpdateInt on UserData.
    {1001, "UPDATE UserData SET UDValue = ?1 WHERE UDKey = ?2"},
};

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
    if (gOwnedCareerDatabase == nullptr) {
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
    if (gCareerDatabase == gOwnedCareerDatabase)
        gCareerDatabase = nullptr;
    sqlite3_close(gOwnedCareerDatabase);
    gOwnedCareerDatabase = nullptr;
}

const char* GCareerQuery::Template(int queryId)
{
    for (const CareerTemplate& t : kCareerTemplates)
        if (t.id == queryId)
            return t.sql;
    return nullptr;
}

GCareerQuery::GCareerQuery(int queryId, std::initializer_list<GCareerValue> values) { Prepare(queryId, values); }

GCareerQuery::~GCareerQuery() { sqlite3_finalize(mStatement); }

bool GCareerQuery::Prepare(int queryId, std::initializer_list<GCareerValue> values)
{
    sqlite3_finalize(mStatement);
    mStatement = nullptr;
    sqlite3* database = gCareerDatabase;
    const char* sql = Template(queryId);
    if (database == nullptr || sql == nullptr)
        return false;
    if (sqlite3_prepare_v2(database, sql, -1, &mStatement, nullptr) != SQLITE_OK) {
        CareerReport("query failed to prepare", database);
        sqlite3_finalize(mStatement);
        mStatement = nullptr;
        return false;
    }
    int index = 1;
    for (const GCareerValue& v : values) {
        int rc = SQLITE_OK;
        switch (v.kind) {
        case GCareerValue::kInt:
        case GCareerValue::kUnsigned: rc = sqlite3_bind_int64(mStatement, index, v.integer); break;
        case GCareerValue::kReal: rc = sqlite3_bind_double(mStatement, index, v.real); break;
        }
        if (rc != SQLITE_OK) {
            CareerReport("query value failed to bind", database);
            sqlite3_finalize(mStatement);
            mStatement = nullptr;
            return false;
        }
        ++index;
    }
    return true;
}

int GCareerQuery::Step()
{
    if (mStatement == nullptr)
        return kError;
    const int rc = sqlite3_step(mStatement);
    if (rc == SQLITE_ROW)
        return kRow;
    if (rc == SQLITE_DONE)
        return kDone;
    return kError;
}

void GCareerQuery::Reset()
{
    if (mStatement != nullptr)
        sqlite3_reset(mStatement);
}

int32_t GCareerQuery::GetInt(int column) const
{
    return mStatement ? int32_t(sqlite3_column_int64(mStatement, column)) : 0;
}

uint32_t GCareerQuery::GetKey(int column) const
{
    return mStatement ? uint32_t(sqlite3_column_int64(mStatement, column)) : 0;
}

double GCareerQuery::GetReal(int column) const { return mStatement ? sqlite3_column_double(mStatement, column) : 0.0; }

std::string GCareerQuery::GetText(int column) const
{
    if (mStatement == nullptr)
        return std::string();
    const unsigned char* text = sqlite3_column_text(mStatement, column);
    const int bytes = sqlite3_column_bytes(mStatement, column);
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
    const int rc = sqlite3_step(mStatement);
    sqlite3_finalize(mStatement);
    mStatement = nullptr;
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        CareerReport("write failed", gCareerDatabase);
        return false;
    }
    return true;
}

bool GStatsUpdateQuery::AddStatInt(uint32_t key, int32_t amount)
{
    return Exec(68, {GCareerValue::Int(amount), GCareerValue::Key(key)});
}
bool GStatsUpdateQuery::AddStatReal(uint32_t key, double amount)
{
    return Exec(69, {GCareerValue::Real(amount), GCareerValue::Key(key)});
}
bool GStatsUpdateQuery::MaxStatInt(uint32_t key, int32_t value)
{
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
    if (query.Step() == kRow)
        value = query.GetReal(0);
    query.Reset();
    return value;
}

bool GCareerUpdateUserDataInt(uint32_t key, int32_t value)
{
    GCareerQuery query;
    return query.Exec(1001, {GCareerValue::Int(value), GCareerValue::Key(key)});
}
