// The career tables on the game database: the image schema holds every career table with the
// columns gameplay's queries read by position, and while the game database is open the career's
// queries and the logic graph's store run on its connection.
#include "formats/GameDbImageWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/data/db/SqlQuery.h"
#include "game/data/db/SqlQueryTable.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/datalink/DataLink.h"
#include "game/gameplay/manager/GCareerStore.h"
#include "tests/game/data/DbTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// "name type" of every column of `table`, in order.
std::vector<std::string> DataLinkColumns(sqlite3* db, const std::string& table)
{
    std::vector<std::string> columns;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return columns;
    while (sqlite3_step(statement) == SQLITE_ROW)
        columns.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))) + " " +
                          reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)));
    sqlite3_finalize(statement);
    return columns;
}

const char* const kDataLinkCareerTables[] = {"CareerUnlocks", "UserUnlocks", "CareerEventTracking",
                                             "HighScores", "CareerData", "UserData",
                                             "CareerPresentationQueue", "MovieData", "CareerLogic"};

class DataLinkCareerDb : public dbtest::GameDbFixture {
protected:
    void TearDown() override
    {
        DataLink::FollowGameDatabase(false);
        GCareerDatabase::Set(nullptr);
        dbtest::GameDbFixture::TearDown();
    }
};

} // namespace

TEST(DataLinkCareerSchema, ImageHoldsEveryCareerTableWithGameplaysColumnsInOrder)
{
    sqlite3* own = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &own), SQLITE_OK);
    ASSERT_TRUE(GCareerDatabase::CreateSchema(own));
    nrtools::GameDbImageWriter image;
    ASSERT_NE(image.Connection(), nullptr);
    for (const char* table : kDataLinkCareerTables) {
        const std::vector<std::string> wanted = DataLinkColumns(own, table);
        const std::vector<std::string> have = DataLinkColumns(image.Connection(), table);
        ASSERT_FALSE(wanted.empty()) << table;
        ASSERT_EQ(have.size(), wanted.size()) << table;
        for (size_t i = 0; i < wanted.size(); ++i) {
            // Names and positions must agree; the declared types may differ in affinity only.
            EXPECT_EQ(have[i].substr(0, have[i].find(' ')), wanted[i].substr(0, wanted[i].find(' ')))
                << table << " column " << i;
            EXPECT_TRUE(SqlIsSchemaName(have[i].substr(0, have[i].find(' ')).c_str())) << have[i];
        }
    }
    sqlite3_close(own);
}

TEST_F(DataLinkCareerDb, CareerWritesThroughGameplayReadBackThroughTheDataLayer)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    DataLink::FollowGameDatabase(true);
    sqlite3* connection = db->GetConnection();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(GCareerDatabase::Get(), connection);

    // A career value: gameplay gives it its row, the data layer's template 50 reads it.
    const uint32_t key = Attrib::StringToKey("CurrentCareerXP");
    GCareerQuery insert;
    ASSERT_TRUE(insert.Exec(kCareerDataInsertReal, {GCareerValue::Real(1250.5), GCareerValue::Key(key)}));
    {
        SqlQuery read(kQuerySelectCareerData, connection, key);
        ASSERT_EQ(read.Step(), SQLITE_ROW);
        EXPECT_FLOAT_EQ(read.GetFloat(0), 1250.5f);
    }

    // An event unlock: the data layer's row, gameplay's update, the data layer's test (template 5).
    const uint32_t eventKey = 0x1234ABCDu;
    ASSERT_EQ(sqlite3_exec(connection,
                           ("INSERT INTO CareerUnlocks (Key, Type, State) VALUES (" + std::to_string(eventKey) + ", 0, 0)")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    GCareerQuery unlock;
    ASSERT_TRUE(unlock.Exec(13, {GCareerValue::Int(2), GCareerValue::Key(eventKey)}));
    {
        SqlQuery unlocked(5, connection, eventKey);
        EXPECT_EQ(unlocked.Step(), SQLITE_ROW);
    }

    // The presentation queue is read by position: Status is column 4 behind the entry text.
    ASSERT_EQ(sqlite3_exec(connection,
                           "INSERT INTO CareerPresentationQueue (Key, Type, Entry, Priority, Status, LocalizationTag1, "
                           "LocalizationTag2) VALUES (77, 0, 'movie', 5, 2, 0, 0)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    GCareerQuery queue(45, {});
    ASSERT_EQ(queue.Step(), GCareerQuery::kRow);
    EXPECT_EQ(queue.GetKey(0), 77u);
    EXPECT_EQ(queue.GetText(2), "movie");
    EXPECT_EQ(queue.GetInt(4), 2);

    // The logic graph's store shares the database.
    GCareerStore store(connection);
    ASSERT_TRUE(store.Insert(42, "node_a"));
    {
        SqlQuery name(53, connection, 42u);
        ASSERT_EQ(name.Step(), SQLITE_ROW);
        EXPECT_EQ(std::string(name.GetText(0)), "node_a");
    }
}

TEST_F(DataLinkCareerDb, CareerDropsTheConnectionBeforeTheDatabaseCloses)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    DataLink::FollowGameDatabase(true);
    ASSERT_EQ(GCareerDatabase::Get(), db->GetConnection());
    db->Reload(); // closes and opens again: the career follows the new connection
    EXPECT_EQ(GCareerDatabase::Get(), db->GetConnection());
    DestroySQLDatabase();
    EXPECT_EQ(GCareerDatabase::Get(), nullptr);
    GCareerQuery query(50, {GCareerValue::Key(1)});
    EXPECT_EQ(query.Step(), GCareerQuery::kError);
}

TEST(DataLinkCareerSchema, VersionHookAlwaysReloadsTheShippedDatabase)
{
    for (int found : {-1, 3, 4, 5}) {
        bool reload = false;
        DataLink::CareerVersionHook(found, 4, &reload);
        EXPECT_TRUE(reload) << found;
    }
    DataLink::CareerVersionHook(3, 4, nullptr);
}
