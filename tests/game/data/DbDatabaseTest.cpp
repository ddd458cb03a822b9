// The game database: the disc image at boot, the cipher, image export and import with the version
// check, refused images, and the writer's image read back by the loader.
#include "tests/game/data/DbTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/data/db/SqlQueryTable.h"
#include "host/DebugOutput.h"
#include "host/Registry.h"
#include "tests/support/TestSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using dbtest::GameDbFixture;

// The bytes depend only on length and seed, so a failure repeats exactly. With seed 3 they begin
// 3, 10, 17, and the ninth is 3 + 56 + 1 = 60; the i >> 3 term shifts the pattern every eight
// bytes and the cast wraps it at 256.
std::vector<uint8_t> DbPattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 3));
    return bytes;
}

TEST(DbCipher, RoundTripsAndTouchesOnlyTheBytesItIsGiven)
{
    const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    // The lengths sit around the 16-byte block: nothing at all, a partial block, exactly one, one
    // byte more, and longer runs that end inside a block.
    for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(33), size_t(1000)}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> plain = DbPattern(length, 3);
        std::vector<uint8_t> buffer = plain;
        buffer.resize(length + 8, 0x5A); // guard bytes past the end
        SQLDatabase::CryptImage(buffer.data(), length, iv, false);
        for (size_t i = length; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0x5A);
        // The writer's independent cipher gives the same enciphered bytes.
        const std::vector<uint8_t> image = nrtools::EncipherGameDbImage(plain, iv);
        // A stored image begins with 16 bytes that are not part of the enciphered data, hence the
        // offset. Comparing with a second implementation catches an error that a round trip alone
        // would hide.
        ASSERT_TRUE(std::equal(image.begin() + 16, image.end(), buffer.begin()));
        SQLDatabase::CryptImage(buffer.data(), length, iv, true);
        ASSERT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin()));
        // Enciphering again with the same IV reproduces the stored bytes.
        SQLDatabase::CryptImage(buffer.data(), length, iv, false);
        EXPECT_TRUE(std::equal(image.begin() + 16, image.end(), buffer.begin()));
    }
}

TEST(DbCipher, FirstBlockIsTheDigestOfTheIv)
{
    // keystream 0 = MD5(IV); MD5 of 16 zero bytes is 4ae71336e44bf9bf79d2752e234818a5.
    const uint8_t iv[16] = {};
    // A block of zeros is enciphered, so what comes out is the keystream itself and can be
    // compared with the known digest.
    uint8_t block[16] = {};
    SQLDatabase::CryptImage(block, 16, iv, false);
    const uint8_t expected[16] = {0x4a, 0xe7, 0x13, 0x36, 0xe4, 0x4b, 0xf9, 0xbf,
                                  0x79, 0xd2, 0x75, 0x2e, 0x23, 0x48, 0x18, 0xa5};
    EXPECT_EQ(0, std::memcmp(block, expected, 16));
}

TEST_F(GameDbFixture, BootLoadsTheDiscImageAndPrimesTheCaches)
{
    const std::vector<uint8_t> image = dbtest::DiscImage();
    // The file must be on disc before CreateSQLDatabase, which reads it while the database is
    // being made.
    WriteDisc(image);
    SQLDatabase* db = CreateSQLDatabase();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db, SQLDatabase::Get());
    ASSERT_NE(db->GetConnection(), nullptr);
    // The size counts the database file alone, without the 16 bytes stored in front of it.
    EXPECT_EQ(db->GetImageSize(), image.size() - 16);
    EXPECT_EQ(RowValue(bStringHash("CURRENT_VERSION")), 4);
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    EXPECT_EQ(SqlQuery::integerCache["UserData"][dbtest::kPrimedIntKey], dbtest::kPrimedIntValue);
    EXPECT_FLOAT_EQ(SqlQuery::floatCache["UserData"][dbtest::kPrimedFloatKey], 0.25f);
    // Only keys with rows are cached.
    EXPECT_EQ(SqlQuery::integerCache["UserData"].size(), 1u);
    EXPECT_TRUE(MemoryFileVfs::MemoryHooksInstalled());
    // The slot holds the writer's database file byte for byte.
    const std::vector<uint8_t> file = nrtools::DecipherGameDbImage(image);
    // The database lives in a memory slot under this name. Only file.size() bytes are compared, so
    // the slot may be larger than the file.
    const MemoryFileVfs::Slot* slot = MemoryFileVfs::FindSlot("skddb");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(0, std::memcmp(slot->data, file.data(), file.size()));
}

TEST_F(GameDbFixture, WriterSchemaHoldsOnlyNamesTheQueriesAccept)
{
    ASSERT_NE(Boot(), nullptr);
    sqlite3* connection = SQLDatabase::Get()->GetConnection();
    std::vector<std::string> tables;
    {
        // The type is bound as an argument and limits the list to tables, leaving out indexes. The
        // query ends with this block, before the statements below run on the same connection.
        SqlQuery query(79, connection, "SELECT name FROM sqlite_master WHERE type = ?", "table");
        while (query.Step() == SQLITE_ROW)
            tables.push_back(query.GetText(0));
    }
    EXPECT_EQ(tables.size(), nrtools::GameDbSchema().size());
    int columns = 0;
    for (const std::string& table : tables) {
        EXPECT_TRUE(SqlIsSchemaName(table.c_str())) << table;
        sqlite3_stmt* info = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(connection, ("PRAGMA table_info(" + table + ")").c_str(), -1, &info, nullptr),
                  SQLITE_OK);
        while (sqlite3_step(info) == SQLITE_ROW) {
            const char* column = reinterpret_cast<const char*>(sqlite3_column_text(info, 1));
            EXPECT_TRUE(SqlIsSchemaName(column)) << table << "." << column;
            ++columns;
        }
        sqlite3_finalize(info);
    }
    // Four columns belong to each control action, so raising the action count by one must raise
    // the schema by four. The next check ties the writer's own constant to the same number.
    EXPECT_EQ(columns, 41 + 2 + 4 * kControlConfigActionCount);
    EXPECT_EQ(kControlConfigActionCount, nrtools::kGameDbControlActions);
}

TEST_F(GameDbFixture, ExportNeedsRoomForTheWholeImage)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    const size_t n = db->GetImageSize();
    ASSERT_GT(n, 0u);
    std::vector<uint8_t> out(n + 16, 0xEE);
    // One byte short is refused as a whole: the call returns 0, and the 0xEE filling shows that
    // not even a part was written.
    EXPECT_EQ(db->ExportImage(out.data(), n + 15), 0u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(db->ExportImage(out.data(), n + 16), n + 16);
    EXPECT_EQ(nrtools::DecipherGameDbImage(out).size(), n);
}

TEST_F(GameDbFixture, ExportsTakeFreshIvsAndImportToTheSameDatabase)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    // Statement 62 takes the new value first and the key second. The change makes the exports
    // differ from the disc image, so the later imports cannot pass by falling back to it.
    SqlQuery(db->GetConnection()).ExecWith(62, 123, dbtest::kDiscMarkerKey);
    const size_t n = db->GetImageSize();
    std::vector<uint8_t> first(n + 16), second(n + 16);
    ASSERT_EQ(db->ExportImage(first.data(), first.size()), n + 16);
    ASSERT_EQ(db->ExportImage(second.data(), second.size()), n + 16);
    // The first 16 bytes carry the IV, so they must differ between two exports of an unchanged
    // database.
    EXPECT_NE(0, std::memcmp(first.data(), second.data(), 16));
    size_t same = 0;
    for (size_t i = 16; i < n + 16; ++i)
        same += first[i] == second[i];
    // Unrelated bytes agree once in 256, and the limit is four times that: for 65536 bytes about
    // 256 matches are expected and fewer than 1024 allowed.
    EXPECT_LT(same, n / 64); // chance agreement only
    EXPECT_EQ(nrtools::DecipherGameDbImage(first), nrtools::DecipherGameDbImage(second));

    // Change the row, then import the first export: the exported value is back.
    SqlQuery(db->GetConnection()).ExecWith(62, 5, dbtest::kDiscMarkerKey);
    db->ImportImage(second.data(), second.size());
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 123);
    // The other export goes in on top, which shows that an import works on a database that was
    // itself imported.
    db->ImportImage(first.data(), first.size());
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 123);
}

// A saved image of another version, or one refused for its size, gives way to the disc image.
struct DbImportCase {
    const char* name;
    int version;         // version row of a well-formed image (0: no image, see `length`)
    size_t length;       // for malformed images: the length handed over
};

// Joins the database fixture with a parameter, so each case starts with its own boot.
class DbImportRefused : public GameDbFixture, public ::testing::WithParamInterface<DbImportCase> {};

TEST_P(DbImportRefused, EndsWithTheDiscImage)
{
    const DbImportCase& c = GetParam();
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    // -2 marks a hook that was not called; -1 could not serve, since the hook itself reports -1
    // for a block without a version.
    int hookFound = -2, hookWanted = -2;
    // The hook captures nothing, so it reaches this run's variables through static pointers, which
    // have to be set before an import can call it.
    static int* sFound;
    static int* sWanted;
    sFound = &hookFound;
    sWanted = &hookWanted;
    SetSQLVersionHook([](int found, int wanted, bool* reload) {
        *sFound = found;
        *sWanted = wanted;
        *reload = true;
    });

    std::vector<uint8_t> image;
    if (c.version != 0) {
        // The marker 1 and the primed value 99 differ from the disc image, so either would show up
        // below if the refused image had been kept or left in a cache.
        nrtools::GameDbImageWriter writer(c.version);
        writer.UserInt(dbtest::kDiscMarkerKey, 1).UserInt(dbtest::kPrimedIntKey, 99);
        image = writer.Image(dbtest::kTestIv);
    } else {
        image = DbPattern(c.length, 1);
    }
    // The empty case hands over a null pointer with length 0.
    db->ImportImage(image.empty() ? nullptr : image.data(), image.size());
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    EXPECT_EQ(RowValue(bStringHash("CURRENT_VERSION")), 4);
    // Read by way of the cached key, so this also checks that the caches follow the disc image
    // after the reload.
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kPrimedIntKey), dbtest::kPrimedIntValue);
    EXPECT_EQ(hookFound, c.version != 0 ? c.version : -1);
    EXPECT_EQ(hookWanted, 4);
}

// Fifteen bytes cannot hold the 16-byte header, and sixteen leave no database behind it. 4096
// bytes have an acceptable length but decipher to nonsense. 196625 less the header is 196609, one
// byte over 192 KiB.
INSTANTIATE_TEST_SUITE_P(Cases, DbImportRefused,
                         ::testing::Values(DbImportCase{"Version3", 3, 0}, DbImportCase{"Version5", 5, 0},
                                           DbImportCase{"Empty", 0, 0}, DbImportCase{"Fifteen", 0, 15},
                                           DbImportCase{"HeaderOnly", 0, 16}, DbImportCase{"Garbage", 0, 4096},
                                           DbImportCase{"OneByteTooLong", 0, 196625}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameDbFixture, HookDecidesOnOtherVersionsButARefusedBlockAlwaysReloads)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    // This hook declines every reload. It decides for the version 3 image but is overruled for the
    // ten bytes, which are too short to hold a database that could be kept.
    SetSQLVersionHook([](int, int, bool* reload) { *reload = false; });
    nrtools::GameDbImageWriter writer(3);
    writer.UserInt(dbtest::kDiscMarkerKey, 3);
    const std::vector<uint8_t> old = writer.Image(dbtest::kTestIv);
    db->ImportImage(old.data(), old.size());
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 3); // kept: the hook asked for no reload
    const std::vector<uint8_t> shortBlock(10, 0);
    db->ImportImage(shortBlock.data(), shortBlock.size());
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
}

TEST_F(GameDbFixture, ImportOfTheCurrentVersionReplacesTheDatabase)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    nrtools::GameDbImageWriter writer;
    writer.UserInt(dbtest::kDiscMarkerKey, 31).UserInt(dbtest::kPrimedIntKey, 32);
    const std::vector<uint8_t> image = writer.Image(dbtest::kTestIv);
    db->ImportImage(image.data(), image.size());
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 31);
    // The caches are primed from the imported database.
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kPrimedIntKey), 32);
    // The float key was cached at boot and is absent from the imported image, so the caches must
    // be emptied before they are filled again and not merely added to.
    EXPECT_EQ(SqlQuery::floatCache["UserData"].count(dbtest::kPrimedFloatKey), 0u);
    EXPECT_EQ(db->GetImageSize(), image.size() - 16);
}

// A disc image that is missing or of a size the format cannot hold leaves an empty database;
// nothing is read past the slot.
struct DbDiscCase {
    const char* name;
    long length; // -1: no file
};

class DbDiscRefused : public GameDbFixture, public ::testing::WithParamInterface<DbDiscCase> {};

TEST_P(DbDiscRefused, LeavesAnEmptyDatabase)
{
    const DbDiscCase& c = GetParam();
    // -1 writes no file at all, while 0 writes an empty one; the loader has to cope with both.
    if (c.length >= 0)
        WriteDisc(DbPattern(static_cast<size_t>(c.length), 9));
    SQLDatabase* db = CreateSQLDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetImageSize(), 0u);
    // On an empty database the two helpers differ: RowValue gives -1 for a missing row, SelectInt
    // gives 0.
    EXPECT_EQ(RowValue(bStringHash("CURRENT_VERSION")), -1);
    EXPECT_EQ(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", dbtest::kPrimedIntKey), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DbDiscRefused,
                         ::testing::Values(DbDiscCase{"Missing", -1}, DbDiscCase{"Empty", 0},
                                           DbDiscCase{"Fifteen", 15}, DbDiscCase{"TooLong", 196625},
                                           DbDiscCase{"FarTooLong", 300000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mask takes part in deciphering, so reader and writer have to agree on it. The same file is
// unreadable under the built-in mask and loads once the right one is set.
TEST_F(GameDbFixture, AnotherIvMaskReadsImagesWrittenWithIt)
{
    const uint8_t mask[16] = {0xF0, 0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    nrtools::GameDbImageWriter writer;
    dbtest::AddDiscRows(writer);
    WriteDisc(writer.Image(dbtest::kTestIv, mask));
    // With the built-in mask the deciphered file is no database.
    ASSERT_NE(CreateSQLDatabase(), nullptr);
    EXPECT_EQ(RowValue(bStringHash("CURRENT_VERSION")), -1);
    // The mask is applied when an image is read, so the database has to be created again after the
    // change.
    SQLDatabase::SetIvMask(mask);
    ASSERT_NE(CreateSQLDatabase(), nullptr);
    EXPECT_EQ(RowValue(bStringHash("CURRENT_VERSION")), 4);
    // Its exports carry that mask too.
    SQLDatabase* db = SQLDatabase::Get();
    // The buffer is exactly the required size, 16 bytes more than the file, and the export must
    // fill it.
    std::vector<uint8_t> out(db->GetImageSize() + 16);
    ASSERT_EQ(db->ExportImage(out.data(), out.size()), out.size());
    EXPECT_EQ(nrtools::DecipherGameDbImage(out, mask).size(), db->GetImageSize());
}

TEST_F(GameDbFixture, IvMaskSettingComesFromTheRegistry)
{
    using namespace host::registry;
    // Redirects the registry to a file in a test folder, so the settings written here stay out of
    // the normal store.
    SetStoreFile(testsupport::MakeTestFolder("dbreg") + "/registry");
    const uint8_t mask[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 9, 10, 11, 12, 13, 14, 15, 16};
    nrtools::GameDbImageWriter writer;
    dbtest::AddDiscRows(writer);
    WriteDisc(writer.Image(dbtest::kTestIv, mask));
    KeyHandle key = nullptr;
    ASSERT_EQ(CreateKey(Root::LocalMachine, SQLDatabase::kSettingsKeyPath, &key), kSuccess);
    // A value of the wrong size is refused: the built-in mask stays.
    ASSERT_EQ(SetValue(key, SQLDatabase::kIvMaskSettingName, kTypeBinary, mask, 15), kSuccess);
    ASSERT_EQ(CloseKey(key), kSuccess);
    ASSERT_NE(CreateSQLDatabase(), nullptr);
    EXPECT_EQ(RowValue(bStringHash("CURRENT_VERSION")), -1);
    ASSERT_EQ(CreateKey(Root::LocalMachine, SQLDatabase::kSettingsKeyPath, &key), kSuccess);
    // Overwrites the short value under the same name. The key is closed before the database is
    // created again, since creation is where the setting is picked up.
    ASSERT_EQ(SetValue(key, SQLDatabase::kIvMaskSettingName, kTypeBinary, mask, 16), kSuccess);
    ASSERT_EQ(CloseKey(key), kSuccess);
    ASSERT_NE(CreateSQLDatabase(), nullptr);
    EXPECT_EQ(RowValue(bStringHash("CURRENT_VERSION")), 4);
    EXPECT_EQ(0, std::memcmp(SQLDatabase::GetIvMask(), mask, 16));
    // The path is fetched before the store is switched away, because it is needed afterwards to
    // delete the folder that holds it.
    const std::string store = StoreFile();
    SetStoreFile("");
    std::filesystem::remove_all(std::filesystem::path(store).parent_path());
}

TEST_F(GameDbFixture, ReloadAndRecreateReadTheDiscImageAgain)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    // Written only to the database in memory, so both Reload and a second CreateSQLDatabase must
    // bring back the marker from disc.
    SqlQuery(db->GetConnection()).ExecWith(62, 1, dbtest::kDiscMarkerKey);
    db->Reload();
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    SqlQuery(db->GetConnection()).ExecWith(62, 2, dbtest::kDiscMarkerKey);
    SQLDatabase* again = CreateSQLDatabase();
    ASSERT_NE(again, nullptr);
    // After a second creation the current database is the object just returned; the test no longer
    // uses db from here on.
    EXPECT_EQ(SQLDatabase::Get(), again);
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
}

TEST_F(GameDbFixture, JournalSlotIsFreeAfterEachTransaction)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(SqlQuery(db->GetConnection()).ExecWith(62, round, dbtest::kDiscMarkerKey), SQLITE_OK);
        // A slot with an empty name is free. Once a statement has finished only the database's own
        // slot may be taken; a journal left behind would make the count 2, and repeated rounds
        // would use up the slots.
        int used = 0;
        for (int i = 0; i < MemoryFileVfs::kSlotCount; ++i)
            used += MemoryFileVfs::GetSlot(i)->name[0] != '\0';
        EXPECT_EQ(used, 1);
        EXPECT_NE(MemoryFileVfs::FindSlot("skddb"), nullptr);
        EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), round);
    }
}

TEST_F(GameDbFixture, FullDatabaseRefusesTheWriteAndKeepsItsRows)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    // A hundred such rows come to 400000 bytes of text alone, so the loop is expected to stop on a
    // refused insert and not on its own limit.
    const std::string text(4000, 't');
    int rc = SQLITE_OK;
    int stored = 0;
    for (int i = 0; i < 100 && rc == SQLITE_OK; ++i) {
        rc = SqlQuery(db->GetConnection()).ExecWith(1, i, 0.5, text);
        // Adds 1 for each accepted insert and nothing for the refused one, so stored must equal
        // the row count read back below.
        stored += rc == SQLITE_OK;
    }
    EXPECT_EQ(rc, SQLITE_FULL);
    // Guards against a pass in which the very first inserts fail.
    EXPECT_GT(stored, 10);
    EXPECT_LE(db->GetImageSize(), MemoryFileVfs::kSlotCapacity);
    SqlQuery count(79, db->GetConnection(), "SELECT COUNT(*) FROM test");
    ASSERT_EQ(count.Step(), SQLITE_ROW);
    EXPECT_EQ(count.GetInt(0), stored);
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    // The full database still exports and imports whole.
    std::vector<uint8_t> image(db->GetImageSize() + 16);
    ASSERT_EQ(db->ExportImage(image.data(), image.size()), image.size());
    db->ImportImage(image.data(), image.size());
    // The connection is asked for again after the import instead of reusing the earlier query, so
    // the count is taken from the imported database.
    SqlQuery again(79, db->GetConnection(), "SELECT COUNT(*) FROM test");
    ASSERT_EQ(again.Step(), SQLITE_ROW);
    EXPECT_EQ(again.GetInt(0), stored);
}

// Follows the error word through success, two kinds of failure and a reset. A call that works
// leaves it at 0, and ClearErrorWord is what puts it back to 0 before the last check.
TEST_F(GameDbFixture, FailedStatementSetsTheErrorWordOnce)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetErrorWord(), 0);
    SqlQuery query(db->GetConnection());
    EXPECT_EQ(query.ExecWith(62, 1, dbtest::kDiscMarkerKey), 0);
    EXPECT_EQ(db->GetErrorWord(), 0);
    EXPECT_NE(query.ExecWith(1, 1, 2.0, "x", "extra"), 0); // too many arguments
    EXPECT_EQ(db->GetErrorWord(), SQLDatabase::kErrorWordFailedStatement);
    // An unknown statement number is reported to the caller as SQLITE_ERROR, and the word still
    // holds the failure value set by the call before.
    EXPECT_EQ(query.ExecWith(83), SQLITE_ERROR); // no such query
    EXPECT_EQ(db->GetErrorWord(), SQLDatabase::kErrorWordFailedStatement);
    db->ClearErrorWord();
    EXPECT_EQ(query.ExecWith(57), 0);
    EXPECT_EQ(db->GetErrorWord(), 0);
}

} // namespace

namespace {

// What the game database said while `make` ran (its debug output).
template <class Make>
std::string DbSaidWhile(Make make)
{
    std::string said;
    // The sink is a plain function and gets said through its user pointer. Text may arrive in
    // pieces, so it is appended.
    host::SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &said);
    make();
    // Must be undone before returning, because the sink holds the address of a local string.
    host::SetDebugOutputSink(nullptr, nullptr);
    return said;
}

// The disc image's database file with `damage` done to it, enciphered again.
template <class Damage>
std::vector<uint8_t> DamagedDiscImage(Damage damage)
{
    // The damage is done to the plain file and the result enciphered anew, so deciphering works
    // and the loader meets exactly the intended fault. Changing enciphered bytes would not give
    // that control.
    std::vector<uint8_t> file = nrtools::DecipherGameDbImage(dbtest::DiscImage());
    damage(file);
    return nrtools::EncipherGameDbImage(file, dbtest::kTestIv);
}

// Bytes 16 and 17 of an SQLite file hold the page size, high byte first: 0x10 0x00 is 4096. 65536
// does not fit in two bytes and is written as 1. The file must have at least 18 bytes.
uint32_t DbPageSize(const std::vector<uint8_t>& file)
{
    const uint32_t field = uint32_t(file[16]) << 8 | file[17];
    return field == 1 ? 65536u : field;
}

// Each damage the loader must name: the database header, the length against the pages, and what
// only SQLite's own check finds (the pages' contents).
struct DbDamageCase {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work only
    // on the file they are given.
    void (*damage)(std::vector<uint8_t>& file);
    const char* said;
};

// The cases go from the outside inwards. Flipping 0x20 in byte 3 turns the i of "SQLite format 3"
// into a capital. Losing 100 bytes breaks the page grid, while losing a whole page keeps the grid
// but contradicts the page count. 0x0300 is 768, which is no power of two. The last case keeps the
// first page, so header and length still agree.
const DbDamageCase kDbDamages[] = {
    {"a byte of the header flipped", [](std::vector<uint8_t>& f) { f[3] ^= 0x20; }, "no database header"},
    {"cut inside a page", [](std::vector<uint8_t>& f) { f.resize(f.size() - 100); }, "not a whole number of its"},
    {"the last page cut off", [](std::vector<uint8_t>& f) { f.resize(f.size() - DbPageSize(f)); },
     "pages of"},
    {"an odd page size", [](std::vector<uint8_t>& f) { f[16] = 0x03, f[17] = 0x00; }, "page size of 768 bytes"},
    {"every page after the first overwritten",
     [](std::vector<uint8_t>& f) {
         // Read before the loop, from the header in the first page, which the overwriting leaves
         // intact.
         const uint32_t page = DbPageSize(f);
         for (size_t at = page; at < f.size(); ++at)
             f[at] = static_cast<uint8_t>(at * 13 + 5);
     },
     "is damaged: "},
};

} // namespace

TEST_F(GameDbFixture, ADamagedDiscImageIsRefusedByNameAndLeavesAnEmptyDatabase)
{
    for (const DbDamageCase& c : kDbDamages) {
        SCOPED_TRACE(c.what);
        // Each round replaces the file and creates the database anew, so one damage does not carry
        // over into the next case.
        WriteDisc(DamagedDiscImage(c.damage));
        SQLDatabase* db = nullptr;
        const std::string said = DbSaidWhile([&] { db = CreateSQLDatabase(); });
        ASSERT_NE(db, nullptr);
        EXPECT_NE(said.find("SQLDatabase: the database image GLOBAL\\SKDGD.BIN is damaged: "), std::string::npos)
            << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("; refused"), std::string::npos) << said;
        EXPECT_FALSE(db->HoldsDiscImage());
        // Refusing the image must not leave the game without a database: the connection is open,
        // only empty.
        EXPECT_NE(db->GetConnection(), nullptr);
        EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), -1);
        EXPECT_EQ(db->GetImageSize(), 0u);
    }
    // The sound image is held and said to be read.
    SQLDatabase* db = nullptr;
    const std::string said = DbSaidWhile([&] { db = Boot(); });
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_TRUE(db->HoldsDiscImage());
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
}

TEST_F(GameDbFixture, ADamagedSavedBlockIsRefusedAndTheDiscImageReplacesIt)
{
    SQLDatabase* db = Boot();
    ASSERT_NE(db, nullptr);
    for (const DbDamageCase& c : kDbDamages) {
        SCOPED_TRACE(c.what);
        // A saved block of the current version, then damaged: kept only when SQLite finds it sound.
        nrtools::GameDbImageWriter writer;
        // 41 would be read back if the damaged block were kept. The disc image is restored in each
        // round, so the next one starts from the same database.
        writer.UserInt(dbtest::kDiscMarkerKey, 41);
        std::vector<uint8_t> file = nrtools::DecipherGameDbImage(writer.Image(dbtest::kTestIv));
        c.damage(file);
        const std::vector<uint8_t> block = nrtools::EncipherGameDbImage(file, dbtest::kTestIv);
        // The block goes through ImportImage, so the message must speak of the saved block and
        // also say what takes its place; boot, with nothing to fall back on, only reports a
        // refusal.
        const std::string said = DbSaidWhile([&] { db->ImportImage(block.data(), block.size()); });
        EXPECT_NE(said.find("SQLDatabase: the saved database block is damaged: "), std::string::npos) << said;
        EXPECT_NE(said.find("is replaced by the disc image"), std::string::npos) << said;
        EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), dbtest::kDiscMarkerValue);
    }
}
