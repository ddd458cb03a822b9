/*
 * Runs the career store against an in-memory SQLite database, so rows can be checked both through
 * the store and by plain SQL on the same connection. The fixture opens the connection, creates the
 * table and only then hands the connection to the store, which must have one before Insert or Read
 * can succeed. The last test drives the manager through the logic store interface over that same
 * table.
 */
#include "game/gameplay/manager/GCareerStore.h"
#include "game/gameplay/manager/GManager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

class GCareerStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        ASSERT_TRUE(GCareerStore::CreateTable(db));
        store.SetDatabase(db);
    }
    void TearDown() override { sqlite3_close(db); }
    // Gives -1 when the query cannot be prepared or stepped, which keeps a missing table apart
    // from an empty one (0). Finalizing a null statement does nothing in SQLite.
    int RowCount()
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM CareerLogic", -1, &s, nullptr);
        int n = -1;
        if (s != nullptr && sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    }
    sqlite3* db = nullptr;
    GCareerStore store;
};

TEST_F(GCareerStoreTest, ValuesAreBoundSoQuotesAreStoredAsGiven)
{
    const char* texts[] = {"plain", "it's", "a ''doubled'' quote", "x'); DROP TABLE CareerLogic; --", "\"dq\"", ""};
    uint32_t key = 1;
    for (const char* text : texts) {
        ASSERT_TRUE(store.Insert(key, text)) << text;
        std::string back;
        ASSERT_TRUE(store.Read(key, &back)) << text;
        EXPECT_EQ(back, text);
        ++key;
    }
    EXPECT_EQ(RowCount(), 6);
    // Keys use the whole unsigned range.
    ASSERT_TRUE(store.Insert(0xFFFFFFFFu, "top"));
    std::string top;
    ASSERT_TRUE(store.Read(0xFFFFFFFFu, &top));
    EXPECT_EQ(top, "top");
}

TEST_F(GCareerStoreTest, InsertOf80CharactersStoresTheFirst65)
{
    const std::string text(80, 'k');
    // 65 letters plus a 15-character tail make 80; the tail differs from the letters, so a cut at
    // the wrong place shows in the content too.
    ASSERT_TRUE(store.Insert(7, (text.substr(0, 65) + "tail of fifteen").c_str()));
    std::string back;
    ASSERT_TRUE(store.Read(7, &back));
    EXPECT_EQ(back.size(), 65u);
    EXPECT_EQ(back, text.substr(0, 65));
}

TEST_F(GCareerStoreTest, ReadOfAMissingKeyIsFalse)
{
    std::string back = "unchanged";
    EXPECT_FALSE(store.Read(99, &back));
    EXPECT_EQ(back, "unchanged");
}

// ClearTexts keeps the rows and empties their texts; DeleteAll(true) then leaves both rows,
// DeleteAll(false) removes them.
TEST_F(GCareerStoreTest, ClearWritesEmptyTextsAndDeleteOnlyWhenNotKept)
{
    ASSERT_TRUE(store.Insert(1, "one"));
    ASSERT_TRUE(store.Insert(2, "two"));
    store.ClearTexts();
    std::string back = "x";
    ASSERT_TRUE(store.Read(1, &back));
    EXPECT_EQ(back, "");
    // '' is an empty text, not NULL and not a column name.
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT typeof(Name) FROM CareerLogic WHERE Key = 2", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "text");
    sqlite3_finalize(s);
    store.DeleteAll(true);
    EXPECT_EQ(RowCount(), 2);
    store.DeleteAll(false);
    EXPECT_EQ(RowCount(), 0);
}

TEST_F(GCareerStoreTest, FailedInsertReturnsFalse)
{
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE CareerLogic", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(store.Insert(1, "lost"));
    // A constraint that refuses the row fails it too.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE CareerLogic (Key INTEGER PRIMARY KEY, Name TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_TRUE(store.Insert(1, "first"));
    // The primary key in this table refuses a second row for key 1.
    EXPECT_FALSE(store.Insert(1, "duplicate"));
    GCareerStore none;
    EXPECT_FALSE(none.Insert(1, "no database"));
    std::string back;
    EXPECT_FALSE(none.Read(1, &back));
}

TEST_F(GCareerStoreTest, ManagerIsTheLogicStore)
{
    GManager manager("GLOBAL\\NONE.BIN");
    GLogic::IO::IStore& logic = manager;
    // Without a database the call fails and nothing is held back for later. The connection set
    // next stays the fixture's, which closes it.
    EXPECT_FALSE(logic.Insert(3, "before the database"));
    manager.SetCareerDatabase(db);
    ASSERT_TRUE(logic.Insert(3, "5\a1.5"));
    std::string back;
    ASSERT_TRUE(logic.Read(3, &back));
    EXPECT_EQ(back, "5\a1.5");
}

} // namespace
