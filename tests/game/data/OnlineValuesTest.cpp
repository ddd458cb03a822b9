/*
 * Drives the online values by number through the manager, then looks at the database row behind
 * each login text to see what was really stored. Ids 11014 and 11015 must read back while their
 * rows stay empty; 11016 and 11017 must read back while their rows hold only enciphered text.
 * Reading that text depends on the registry store file in use, so the fixture starts each test
 * with a new one. The integer and bool tests change the scripted online state instead and watch
 * the answers follow.
 */
#include "ResultTestSupport.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/DALOnline.h"
#include "game/data/commands/OnlineLoginCipher.h"
#include "host/Registry.h"

#include <cstdio>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

constexpr uint32_t kOnlineValEmailKey = 0xeb331403u;
constexpr uint32_t kOnlineValPasswordKey = 0x051122f6u;
constexpr uint32_t kOnlineValTokenKey = 0x6647c1f0u;
constexpr uint32_t kOnlineValNameKey = 0x7a050237u;
constexpr uint32_t kOnlineValTextKey = 0x631ec6f1u;

class OnlineValuesTest : public ResultWorldTest {
protected:
    void SetUp() override
    {
        ResultWorldTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's store.
        // Tests within one process share the path, hence the removal before use.
        storeFile = "/tmp/nightrun-online-values-" + std::to_string(getpid()) + ".reg";
        std::remove(storeFile.c_str());
        host::registry::SetStoreFile(storeFile);
        // Row takes its value as SQL source: a text brings its own single quotes, a number goes
        // bare.
        for (uint32_t key : {kOnlineValEmailKey, kOnlineValPasswordKey, kOnlineValTokenKey, kOnlineValNameKey,
                             kOnlineValTextKey})
            Row(key, "''");
        Row(0x7ee9e51eu, "0");
    }
    void TearDown() override
    {
        host::registry::SetStoreFile("");
        std::remove(storeFile.c_str());
        ResultWorldTest::TearDown();
    }
    // The buffer is filled with '#' so that a read which writes nothing cannot pass for an empty
    // text. The default capacity has room for the 1000-character token and its terminator.
    std::string Get(int32_t id, int32_t capacity = 1024)
    {
        std::string buffer(static_cast<size_t>(capacity), '#');
        EXPECT_TRUE(Manager().GetString(id, buffer.data(), capacity)) << id;
        return buffer.c_str();
    }
    std::string storeFile;
};

} // namespace

TEST_F(OnlineValuesTest, EmailAndPasswordLiveOnlyInMemory)
{
    EXPECT_TRUE(Manager().SetString(11014, "racer@example.org"));
    EXPECT_TRUE(Manager().SetString(11015, "hunter2"));
    EXPECT_EQ(Get(11014, 32), "racer@example.org");
    EXPECT_EQ(Get(11015, 32), "hunter2");
    EXPECT_EQ(Raw(kOnlineValEmailKey), "");
    EXPECT_EQ(Raw(kOnlineValPasswordKey), "");
}

TEST_F(OnlineValuesTest, ClearLoginRowsOfALoadedDatabaseAreEmptied)
{
    Row(kOnlineValEmailKey, "'old@example.org'");
    Row(kOnlineValPasswordKey, "'secret'");
    DALOnline::ScrubLoginRows();
    EXPECT_EQ(Raw(kOnlineValEmailKey), "");
    EXPECT_EQ(Raw(kOnlineValPasswordKey), "");
    // A new interface empties them as it is made.
    Row(kOnlineValPasswordKey, "'secret'");
    Manager().SetInterface(kDALOnline, new DALOnline());
    EXPECT_EQ(Raw(kOnlineValPasswordKey), "");
    // The planted 'secret' must not be taken over as the password before its row is emptied.
    EXPECT_EQ(Get(11015, 32), "");
}

TEST_F(OnlineValuesTest, StoredLoginTextsAreEncipheredAndReadBack)
{
    const std::string token(1000, 't');
    EXPECT_TRUE(Manager().SetString(11016, token.c_str()));
    EXPECT_TRUE(Manager().SetString(11017, "Nightrunner"));
    const std::string raw = Raw(kOnlineValTokenKey);
    EXPECT_EQ(raw.compare(0, 2, "1$"), 0);
    // The token is nothing but t's, so a run of four in the row would show clear text.
    EXPECT_EQ(raw.find("tttt"), std::string::npos);
    EXPECT_EQ(Raw(kOnlineValNameKey).find("Nightrunner"), std::string::npos);
    EXPECT_EQ(Get(11016), token);
    EXPECT_EQ(Get(11017, 32), "Nightrunner");
    // The same text sealed twice differs (a fresh IV each time).
    EXPECT_NE(OnlineLoginCipher::Seal("x"), OnlineLoginCipher::Seal("x"));
}

TEST_F(OnlineValuesTest, TextsThatDoNotDecipherReadEmpty)
{
    ASSERT_TRUE(Manager().SetString(11017, "Nightrunner"));
    std::string raw = Raw(kOnlineValNameKey);
    std::string flipped = raw;
    // A last character of '0' becomes '1' and any other becomes '0', so the text is sure to differ
    // while its length stays the same.
    flipped[flipped.size() - 1] = flipped.back() == '0' ? '1' : '0';
    // In order: one changed character, clear text without the "1$" mark, the mark alone, the mark
    // before unreadable data, and a text one character short.
    const std::string cases[] = {flipped, "Nightrunner", "1$", "1$zz", raw.substr(0, raw.size() - 1)};
    for (const std::string& stored : cases) {
        Row(kOnlineValNameKey, "'" + stored + "'");
        // Get also expects GetString to succeed, so an unreadable text counts as a good read of
        // nothing and not as a failed call.
        EXPECT_EQ(Get(11017, 32), "") << stored;
    }
    // Under another user's key the genuine text reads empty as well.
    Row(kOnlineValNameKey, "'" + raw + "'");
    EXPECT_EQ(Get(11017, 32), "Nightrunner");
    host::registry::SetStoreFile(storeFile + ".other");
    EXPECT_EQ(Get(11017, 32), "");
    host::registry::SetStoreFile(storeFile);
    // TearDown removes only storeFile, so this second path has to be cleared here.
    std::remove((storeFile + ".other").c_str());
}

TEST_F(OnlineValuesTest, IntegerAndBoolValues)
{
    EXPECT_TRUE(Manager().SetInt(11000, 1));
    int32_t value = -1;
    EXPECT_TRUE(Manager().GetInt(11000, &value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(Manager().GetInt(11001, &value));
    // The 9 is planted to show that the refused read of 11007 still overwrites the output with 0.
    value = 9;
    EXPECT_FALSE(Manager().GetInt(11007, &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(Manager().GetInt(11010, &value));
    // 11010 is refused until a game is active, and even then it stays read-only, as the failing
    // SetInt below shows.
    online.activeGame = true;
    EXPECT_TRUE(Manager().GetInt(11010, &value));
    EXPECT_TRUE(Manager().GetInt(11024, &value));
    EXPECT_EQ(value, 0);
    online.transport = true;
    online.transportState = 4;
    EXPECT_TRUE(Manager().GetInt(11024, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Manager().GetInt(11011, &value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(Manager().SetInt(11022, 5));
    EXPECT_TRUE(Manager().GetInt(11022, &value));
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(Manager().SetInt(11010, 1));
    // The same id has separate int and bool sources: the int was set to 1 above, yet the bool is 0
    // until loggedIn turns true.
    EXPECT_TRUE(Manager().GetBool(11000, &value));
    EXPECT_EQ(value, 0);
    online.loggedIn = true;
    EXPECT_TRUE(Manager().GetBool(11000, &value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Manager().GetBool(11004, &value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(Manager().GetBool(11005, &value));
}

TEST_F(OnlineValuesTest, ImportedSaveLosesItsClearLoginRows)
{
    Row(bStringHash("CURRENT_VERSION"), std::to_string(SQLDatabase::kCurrentVersion));
    Row(kOnlineValPasswordKey, "'secret'");
    // An export taken behind the interface's back still holds the row...
    std::vector<uint8_t> image(database->GetImageSize() + 64);
    const size_t length = database->ExportImage(image.data(), image.size());
    ASSERT_GT(length, 0u);
    // ...and importing it empties the row again.
    database->ImportImage(image.data(), length);
    // The live row held 'secret' before the import as well, so neither an import that did nothing
    // nor one that copied the row unchanged could pass.
    EXPECT_EQ(Raw(kOnlineValPasswordKey), "");
}
