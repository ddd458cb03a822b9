/*
 * Tests options between ids 5000 and 5099, whose values come from UserData rows, from the
 * installed display or from values held at run time. Row puts a value straight into the table,
 * Prime copies rows into the query caches, and Raw reads the table past those caches, so a test
 * can tell a stale cache from a missing write. Rows that should be cached must therefore be
 * written before Prime is called.
 */
#include "DalTestSupport.h"
#include "game/data/dal/DALOptions.h"

#include <set>

namespace {

// Stands in for the display behind 5025, 5060 and 5077. Option 21 answers the height and any other
// option 0, and saves counts the save requests.
class DalOptionsDisplay final : public DALOptions::Display {
public:
    int32_t GetOption(int32_t option) override { return option == 21 ? height : 0; }
    bool IsWidescreen() override { return wide; }
    void SaveOptions() override { ++saves; }
    int32_t height = 720;
    bool wide = true;
    int saves = 0;
};

class DalOptionsTest : public DalWorld {};

} // namespace

TEST_F(DalOptionsTest, BeforeTheDatabaseExistsGettersKeepTheOutput)
{
    // The fixture's pointer is cleared along with the database so that no helper uses the
    // destroyed object.
    DestroySQLDatabase();
    database = nullptr;
    int32_t units = 42;
    EXPECT_TRUE(Manager().GetInt(5048, &units));
    EXPECT_EQ(units, 42);
    float level = 0.25f;
    EXPECT_TRUE(Manager().GetFloat(5006, &level));
    EXPECT_EQ(level, 0.25f);
    EXPECT_TRUE(Manager().SetFloat(5006, 0.75f)); // reports success, writes nothing
    EXPECT_FALSE(Manager().SetInt(5048, 1));
    EXPECT_FALSE(Manager().GetFloat(5023, &level)); // not a float option
    // The same without a player car database.
    database = CreateSQLDatabase();
    // The database is back but the player car database is gone: the read again reports success
    // without touching the 42, and only IsAvailable reveals that nothing is there.
    SetPlayerCarDB(nullptr);
    EXPECT_TRUE(Manager().GetInt(5048, &units));
    EXPECT_EQ(units, 42);
    EXPECT_FALSE(Manager().IsAvailable(5048));
}

TEST_F(DalOptionsTest, StoredOptionsReadAndWriteTheirRows)
{
    // This is the row of 5048. It is present but not yet cached, and the Prime below loads its 0,
    // so the final read would still give 0 if the set updated only the table.
    Row(526515601u, "0");
    Row(3074117987u, "1");
    int32_t value = -1;
    ASSERT_TRUE(Manager().GetInt(5044, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Manager().SetInt(5044, 0));
    EXPECT_EQ(Raw(3074117987u), "0");
    // An absent row reads as 0.
    value = -1;
    ASSERT_TRUE(Manager().GetInt(5039, &value));
    EXPECT_EQ(value, 0);
    // A cached option: the cache follows the set.
    Prime();
    EXPECT_TRUE(Manager().SetInt(5048, 1));
    EXPECT_EQ(Raw(526515601u), "1");
    ASSERT_TRUE(Manager().GetInt(5048, &value));
    EXPECT_EQ(value, 1);
}

TEST_F(DalOptionsTest, SharedRowsOf5049And5050)
{
    Row(1576562432u, "0");
    // 5049 can read the shared row but not write it. 5050 and 5056 both write it, so the 3 set
    // through 5056 comes back through 5050.
    EXPECT_FALSE(Manager().SetInt(5049, 1));
    EXPECT_TRUE(Manager().SetInt(5050, 1));
    int32_t value = 0;
    ASSERT_TRUE(Manager().GetInt(5049, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Manager().SetInt(5056, 3));
    ASSERT_TRUE(Manager().GetInt(5050, &value));
    EXPECT_EQ(value, 3);
}

TEST_F(DalOptionsTest, Float5009WritesTheRowOf5006)
{
    Row(3352491067u, "1.0");  // 5006's row, cached
    Row(2763727706u, "0.25"); // 5009's own row
    Prime();
    // The set and the get of 5009 use different rows: 0.5 lands where 5006 reads, and 5009 keeps
    // giving its own 0.25.
    EXPECT_TRUE(Manager().SetFloat(5009, 0.5f));
    float value = 0.0f;
    ASSERT_TRUE(Manager().GetFloat(5006, &value));
    EXPECT_FLOAT_EQ(value, 0.5f);
    ASSERT_TRUE(Manager().GetFloat(5009, &value));
    EXPECT_FLOAT_EQ(value, 0.25f);
    // 5011 reads its own row and writes 5009's.
    Row(1112450559u, "0.125");
    EXPECT_TRUE(Manager().SetFloat(5011, 0.75f));
    ASSERT_TRUE(Manager().GetFloat(5009, &value));
    EXPECT_FLOAT_EQ(value, 0.75f);
    ASSERT_TRUE(Manager().GetFloat(5011, &value));
    EXPECT_FLOAT_EQ(value, 0.125f);
}

TEST_F(DalOptionsTest, RunTimeValuesAndDisplayAnswers)
{
    DalOptionsDisplay display;
    // DALOptions keeps a pointer to this local object, so it is taken out again at the end of the
    // test.
    DALOptions::SetDisplay(&display);
    int32_t value = -1;
    // 5071 is stored as a flag, so 7 comes back as 1, while 5067 and 5073 keep the numbers 3 and
    // 9.
    EXPECT_TRUE(Manager().SetInt(5071, 7));
    ASSERT_TRUE(Manager().GetInt(5071, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Manager().SetInt(5067, 3));
    EXPECT_TRUE(Manager().SetInt(5073, 9));
    ASSERT_TRUE(Manager().GetInt(5067, &value));
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(Manager().GetInt(5073, &value));
    EXPECT_EQ(value, 9);
    // 5025 follows the display on each read: 1 at height 720, 0 at 480. It cannot be set.
    ASSERT_TRUE(Manager().GetInt(5025, &value));
    EXPECT_EQ(value, 1);
    display.height = 480;
    ASSERT_TRUE(Manager().GetInt(5025, &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(Manager().SetInt(5025, 1));
    // The row of 5060 does not exist yet, and an absent row would read as 0, so this 1 does not
    // come from the table. The set does go to the table.
    ASSERT_TRUE(Manager().GetInt(5060, &value));
    EXPECT_EQ(value, 1);
    Row(1496088008u, "0");
    EXPECT_TRUE(Manager().SetInt(5060, 4));
    EXPECT_EQ(Raw(1496088008u), "4");
    value = -7;
    EXPECT_FALSE(Manager().GetInt(5077, &value));
    EXPECT_EQ(value, -7);
    // Setting 5077 asks the display to save, which raises saves to 1, though the same id cannot be
    // read.
    EXPECT_TRUE(Manager().SetInt(5077, 123));
    EXPECT_EQ(display.saves, 1);
    DALOptions::SetDisplay(nullptr);
}

TEST_F(DalOptionsTest, PlainOptionKeysAreDistinct)
{
    std::set<uint32_t> keys;
    int options = 0;
    for (int32_t id = 5000; id <= 5098; ++id) {
        uint32_t getKey = 0;
        uint32_t setKey = 0;
        if (!DALOptions::OptionKeys(id, &getKey, &setKey))
            continue;
        ++options;
        // Options that read and write different rows are left out, and the set drops repeats. Of
        // 99 ids, 90 have keys; less six split ones and one repeat, 83 distinct keys remain.
        if (getKey == setKey)
            keys.insert(getKey);
    }
    // 99 ids less 5025, 5067..5073 and 5077.
    EXPECT_EQ(options, 99 - 9);
    uint32_t plain = 0;
    // Either output may be null when the caller wants just one key or only the yes or no answer.
    ASSERT_TRUE(DALOptions::OptionKeys(5000, &plain, nullptr));
    for (uint32_t known : {3473946684u, 3352491067u, 2763727706u, 526515601u, 1576562432u, 2773877812u})
        EXPECT_NE(plain, known);
    // Less the six ids with split or one-sided rows (5009, 5011, 5021, 5049, 5060, 5088) and the
    // one repeat of a shared row (5050 and 5056): every other key is its own.
    EXPECT_EQ(keys.size(), static_cast<size_t>(options - 6 - 1));
    EXPECT_FALSE(DALOptions::OptionKeys(5099, nullptr, nullptr));
    EXPECT_FALSE(DALOptions::OptionKeys(5077, nullptr, nullptr));
}
