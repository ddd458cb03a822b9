// The save image: its layout, its digest and savable count, the header checks, and a load that
// stays inside the image whatever its block and chunk sizes say.
#include "SaveTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/save/BinarySavableHelpers.h"
#include "game/data/save/UserProfile.h"
#include "game/gameplay/public/IGameplay.h"

using namespace Qv::Memcard;
using savetestdata::Le32;
using savetestdata::PutLe32;
using savetestdata::SaveFixture;

namespace {

// The writer's image of the blocks read back from `image` (payloads as SaveAll wrote them).
std::vector<uint8_t> RewrittenByTheWriter(const std::vector<uint8_t>& image)
{
    // The reader gets the test's digest function as well as the image. If it fails, this function
    // returns an empty vector, which can never equal a real image, so the caller's comparison
    // fails too.
    nrtools::SaveImageContents contents;
    std::string error;
    if (!nrtools::ReadSaveImage(image, &contents, &error, savetestdata::SaveDigestOf))
        return {};
    // The count read from the image is handed on, so the rewritten bytes carry the same word at
    // offset 16 as the original.
    return nrtools::WriteSaveImage(contents.blocks, savetestdata::SaveDigestOf, contents.savableCount).image;
}

} // namespace

TEST_F(SaveFixture, SaveImageLayoutOfTheGamesBlocks)
{
    MarkCarDb(0x42);
    int64_t rootSize = 0;
    const std::vector<uint8_t> image = SavedImage(&rootSize);
    ASSERT_GT(rootSize, 0);
    const uint8_t* p = image.data();
    // Offset 16, right after the 16-byte digest, holds the number of savables. The zero run
    // checked below reaches from there to the root header at 448.
    EXPECT_EQ(Le32(p + 16), 3u);
    EXPECT_EQ(Le32(p + 448), 0x59F2D89Bu);
    // The root size counts from 460, after the root's own 12-byte header (tag, size, flag byte),
    // up to the end of the last block.
    EXPECT_EQ(Le32(p + 452), uint32_t(rootSize));
    EXPECT_EQ(p[456], 1);
    for (size_t i = 20; i < 448; ++i)
        ASSERT_EQ(p[i], 0) << i;

    // SQLDB: header at 460, chunk at 480, payload = database image + 16.
    const size_t dbPayload = SQLDatabase::Get()->GetImageSize() + 16;
    // A block header is also 12 bytes, so this one ends at 472. The chunk starts at the next
    // 16-byte boundary, 480, and its payload at 496, after a 16-byte chunk header.
    EXPECT_EQ(Le32(p + 460), 0x03B68035u);
    EXPECT_EQ(p[468], 1);
    EXPECT_EQ(Le32(p + 480), 0x3DD1CAB7u);
    // A chunk's size word is its payload length plus 4. It leaves out the padding behind the
    // payload, unlike the block size checked below.
    EXPECT_EQ(Le32(p + 484), dbPayload + 4);
    EXPECT_EQ(p[488], 0);
    // The payload is rounded up to 16 bytes before the next header. A payload of 100 bytes would
    // take 112 and put the second block at 480 + 16 + 112 = 608.
    const size_t second = 480 + 16 + ((dbPayload + 15) & ~size_t(15));
    // A block's size runs from the end of its header to the next block's header, both paddings
    // included, so a loader finds the next block at header + 12 + size.
    EXPECT_EQ(Le32(p + 464), second - 460 - 12);

    // FEPlayerCarDB: header on a 16-byte boundary, data 16 bytes after it.
    ASSERT_EQ(second % 16, 0u);
    EXPECT_EQ(Le32(p + second), 0x47A07113u);
    EXPECT_EQ(Le32(p + second + 16), 0x34B74942u);
    EXPECT_EQ(Le32(p + second + 20), 316776u + 4);
    EXPECT_EQ(p[second + 32 + offsetof(FEPlayerCarDB, totals)], 0x42);
    // This header starts on a boundary, so only 4 bytes of padding follow its 12. The payload of
    // 316776 bytes takes 316784, the next multiple of 16.
    const size_t third = second + 16 + 16 + 316784;
    EXPECT_EQ(Le32(p + second + 4), third - second - 12);

    // GameplayState: empty while no gameplay manager exists.
    EXPECT_EQ(Le32(p + third), bStringHash("GameplayState"));
    EXPECT_EQ(Le32(p + third + 16), bStringHash("GameplayStateSavableHelper"));
    EXPECT_EQ(Le32(p + third + 20), 4u);
    // An empty block still takes 32 bytes: header 12, padding 4, chunk header 16. Its chunk size
    // is therefore 4, not 0.
    EXPECT_EQ(uint32_t(rootSize), third + 32 - 460);
    for (size_t i = third + 32; i < image.size(); ++i)
        ASSERT_EQ(p[i], 0) << i;

    // The tools' writer makes the same bytes from the same blocks.
    EXPECT_EQ(RewrittenByTheWriter(image), image);
}

TEST_F(SaveFixture, SaveImageHeaderOfAPreparedSave)
{
    MemcardSaveGame& file = game->SaveGame();
    ASSERT_TRUE(file.PrepareSave());
    // Copied out now, because OnSaveFinished below releases the prepared buffers. The header is
    // seven 32-bit words, 28 bytes, kept apart from the image.
    const std::vector<uint8_t> header(file.GetHeaderBuffer(), file.GetHeaderBuffer() + 28);
    uint32_t words[7];
    ASSERT_TRUE(nrtools::ReadSaveImageHeader(header, words));
    EXPECT_EQ(words[0], 0u);
    // The header repeats the root size stored at 452 in the image.
    EXPECT_EQ(words[1], Le32(file.GetImage() + 452));
    EXPECT_EQ(words[2], 1u);
    EXPECT_EQ(words[3], 3u);
    EXPECT_EQ(words[4] | words[5] | words[6], 0u);
    // Only the size is passed, so the writer's defaults have to be the version 1 and game version
    // 3 checked above.
    EXPECT_EQ(header, nrtools::WriteSaveImageHeader(words[1]));
    EXPECT_NE(file.GetSaveInfo(), nullptr);
    EXPECT_EQ(notifiable->beforeSave, 1);
    // Finishing the save frees the image, sets both marks and sends the after-save notice.
    // Anything still needed from the buffers has to be taken before this call.
    ASSERT_TRUE(file.OnSaveFinished());
    EXPECT_EQ(file.GetImage(), nullptr);
    EXPECT_TRUE(file.savedMark);
    EXPECT_TRUE(file.loadedMark2);
    EXPECT_EQ(notifiable->afterSave, 1);
}

TEST_F(SaveFixture, SaveImageDigestCoversEveryByteFrom16)
{
    const std::vector<uint8_t> sound = SavedImage();
    const MemcardSaveGame& file = game->SaveGame();
    // VerifyImage answers true for a damaged image, so false is the good result here and in the
    // tests below.
    EXPECT_FALSE(file.VerifyImage(sound.data()));
    // Offsets 0 and 15 lie in the stored digest, 16 is the first byte it covers and 501759 the
    // last byte of the image. A flip on either side breaks the match.
    const size_t offsets[] = {0, 15, 16, 20, 64, 447, 449, 470, 480, 200000, 501759};
    for (size_t at : offsets) {
        std::vector<uint8_t> image = sound;
        image[at] ^= 0x01;
        EXPECT_TRUE(file.VerifyImage(image.data())) << at;
    }
}

TEST_F(SaveFixture, SaveImageWithAnotherSavableCountIsDamagedEvenWithItsDigestRight)
{
    for (uint32_t count : {2u, 4u, 0u}) {
        std::vector<uint8_t> image = SavedImage();
        PutLe32(image.data() + 16, count);
        // Changing the count also breaks the digest. Sealing again makes the digest right, so only
        // the count check can reject the image.
        nrtools::ResealSaveImage(image, savetestdata::SaveDigestOf);
        EXPECT_TRUE(game->SaveGame().VerifyImage(image.data())) << count;
    }
}

TEST_F(SaveFixture, SaveImageDigestWithExponentOneIsPlainMD5)
{
    // E = 1 and M = 2^512 - 1: the keyed digest is the chain's first link, MD5 of the data.
    SaveDigestKey key{};
    key.exponent[0] = 1;
    std::memset(key.modulus, 0xFF, sizeof key.modulus);
    // Taken before the key changes, so that it can serve below as an image sealed under another
    // key.
    const std::vector<uint8_t> underDefaultKey = SavedImage();
    ASSERT_TRUE(SetSaveDigestKey(key));
    const std::vector<uint8_t> plain = SavedImage();
    uint8_t md5[16];
    // The digest's own 16 bytes are left out of its input, hence the start at 16 and the length
    // less 16.
    nrtools::PlainMD5Digest(plain.data() + 16, plain.size() - 16, md5);
    EXPECT_EQ(std::memcmp(md5, plain.data(), 16), 0);
    EXPECT_FALSE(game->SaveGame().VerifyImage(plain.data()));
    // An image written under another key reads as damaged.
    EXPECT_TRUE(game->SaveGame().VerifyImage(underDefaultKey.data()));
}

namespace {

// One header to load and what should come of it. The trace is null where the load is accepted and
// no message is expected.
struct SaveHeaderCase {
    uint32_t version;
    uint32_t gameVersion;
    bool applied;
    const char* trace;
};

} // namespace

TEST_F(SaveFixture, SaveHeaderVersionAndGameVersionDecideTheLoad)
{
    const char* kVersionTrace = "Memcard Lib version has changed";
    const char* kGameTrace = "The Game version changed";
    // The version must be exactly 1, while the game version may be anything from 0 to 3. With 1
    // and 4 the load is refused for the game version, with 2 and 3 for the library version.
    const SaveHeaderCase cases[] = {
        {1, 0, true, nullptr}, {1, 1, true, nullptr}, {1, 2, true, nullptr}, {1, 3, true, nullptr},
        {2, 3, false, kVersionTrace}, {0, 3, false, kVersionTrace}, {1, 4, false, kGameTrace},
        {1, 5, false, kGameTrace}, {1, 7, false, kGameTrace},
    };
    ASSERT_TRUE(SetMarker(1234));
    MarkCarDb(0x11);
    const std::vector<uint8_t> image = SavedImage();
    for (const SaveHeaderCase& c : cases) {
        // The live values differ from those in the image (5 against 1234, 0x22 against 0x11), so
        // an applied and a refused load can be told apart in every round.
        ASSERT_TRUE(SetMarker(5));
        MarkCarDb(0x22);
        g_memcardLoadFailed = false;
        traces.clear();
        MemcardSaveGame& file = game->SaveGame();
        ASSERT_TRUE(file.AllocateBuffer());
        std::memcpy(file.GetImage(), image.data(), image.size());
        // The size word is 1, far from the real root size, and the accepted cases still load: the
        // size in the header does not decide the load.
        std::vector<uint8_t> header = nrtools::WriteSaveImageHeader(1, c.version, c.gameVersion);
        PutLe32(header.data(), 0xDEADBEEF); // word 0 never matters
        std::memcpy(file.GetHeaderBuffer(), header.data(), header.size());
        file.ApplyLoadedImage();
        file.FreeBuffers();
        EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), c.applied ? 1234 : 5) << c.version << " " << c.gameVersion;
        EXPECT_EQ(CarDbMark(), c.applied ? 0x11 : 0x22);
        EXPECT_EQ(g_memcardLoadFailed, !c.applied);
        EXPECT_EQ(file.loadedMark2, c.applied);
        if (c.trace != nullptr) {
            EXPECT_NE(traces.find(c.trace), std::string::npos) << traces;
        }
        // The header object outlives FreeBuffers and is there after a refused load too. Its word 0
        // reads 0 although the buffer held 0xDEADBEEF.
        ASSERT_NE(file.GetHeaderObject(), nullptr);
        EXPECT_EQ(file.GetHeaderObject()->words[0], 0u);
    }
}

TEST_F(SaveFixture, SaveImageWithADamagedCarDatabaseBlockStillAppliesTheDatabase)
{
    ASSERT_TRUE(SetMarker(4321));
    MarkCarDb(0x33);
    const std::vector<uint8_t> saved = SavedImage();
    nrtools::SaveImageContents contents;
    std::string error;
    ASSERT_TRUE(nrtools::ReadSaveImage(saved, &contents, &error, savetestdata::SaveDigestOf)) << error;
    ASSERT_EQ(contents.blocks.size(), 3u);

    // The size is the payload length given to the car database block, whose right length is
    // 316776.
    struct Damage {
        const char* what;
        size_t size;
        uint32_t chunkTag;
    };
    const Damage damages[] = {
        {"one byte short", 316775, VehicleBinarySavableHelper::kChunkTag},
        {"one byte long", 316777, VehicleBinarySavableHelper::kChunkTag},
        {"empty", 0, VehicleBinarySavableHelper::kChunkTag},
        {"another chunk tag", 316776, 0x12345678u},
    };
    for (const Damage& d : damages) {
        // A copy for each round, so one damage does not carry over into the next.
        auto blocks = contents.blocks;
        // Resizing cuts the payload or adds bytes of 0x77 at its end; the bytes that stay are
        // unchanged.
        blocks[1].payload.resize(d.size, 0x77);
        blocks[1].chunkTag = d.chunkTag;
        // The writer computes the digest over the damaged block, so the image passes VerifyImage
        // and the fault is left for the savable's own Load to find.
        const auto written = nrtools::WriteSaveImage(blocks, savetestdata::SaveDigestOf);
        ASSERT_FALSE(written.image.empty());
        ASSERT_TRUE(SetMarker(6));
        MarkCarDb(0x44);
        g_memcardLoadFailed = false;
        notifiable->afterLoad = 0;
        traces.clear();
        EXPECT_FALSE(game->SaveGame().VerifyImage(written.image.data())) << d.what;
        game->SaveGame().Savables().LoadAll(written.image.data());
        EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 4321) << d.what;
        // The car database keeps its live mark: a block of the wrong length or tag is refused
        // whole, not copied in part. The after-load notice still goes out once.
        EXPECT_EQ(CarDbMark(), 0x44) << d.what;
        EXPECT_EQ(notifiable->afterLoad, 1) << d.what;
        EXPECT_TRUE(g_memcardLoadFailed) << d.what;
        EXPECT_NE(traces.find("Unable to load the Vehicle DB"), std::string::npos) << d.what;
    }
}

TEST_F(SaveFixture, SaveImageLoadStopsAtTheImageEnd)
{
    const std::vector<uint8_t> saved = SavedImage();
    // Follows the size words as a loader would: header + 12 + size gives the next header.
    const size_t second = 460 + 12 + Le32(saved.data() + 464);
    const size_t third = second + 12 + Le32(saved.data() + second + 4);
    // The offset names the size word to overwrite. The last field tells whether the database
    // block, which is loaded first, should still be applied.
    struct Corruption {
        const char* what;
        size_t at;
        uint32_t value;
        bool databaseApplied;
    };
    // From 472, the end of the first header, 501288 bytes remain, so 501289 is the smallest size
    // that is too large. A chunk size of 3 is below the 4 that the word always includes; taking 4
    // off it unsigned would wrap to 0xFFFFFFFF.
    const Corruption corruptions[] = {
        {"first block size past the end", 464, 0xFFFFFFF0u, false},
        {"first block size just past the end", 464, 501760 - 460 - 12 + 1, false},
        {"first chunk size past its block", 484, 0x7FFFFFFFu, false},
        {"first chunk size below 4", 484, 3, false},
        {"second block size past the end", second + 4, 501760, true},
        {"second chunk size past the end", second + 20, 0xFFFFFFFFu, true},
        {"third block size past the end", third + 4, 0xFFFFFFFFu, true},
        {"third chunk size past the end", third + 20, 0x80000000u, true},
    };
    ASSERT_TRUE(SetMarker(999));
    // The offsets above come from the earlier image. They fit this one only as long as setting the
    // marker leaves the size of the database image unchanged.
    const std::vector<uint8_t> image0 = SavedImage();
    for (const Corruption& c : corruptions) {
        std::vector<uint8_t> image = image0;
        // The digest is now stale, yet LoadAll still applies the database in the later cases: it
        // does not check the digest, which is VerifyImage's part.
        PutLe32(image.data() + c.at, c.value);
        ASSERT_TRUE(SetMarker(7));
        g_memcardLoadFailed = false;
        notifiable->afterLoad = 0;
        game->SaveGame().Savables().LoadAll(image.data());
        EXPECT_TRUE(g_memcardLoadFailed) << c.what;
        EXPECT_EQ(notifiable->afterLoad, 1) << c.what;
        EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), c.databaseApplied ? 999 : 7) << c.what;
    }
}

TEST_F(SaveFixture, SaveImageNoSavableWritesPastTheEnd)
{
    // A database image above what the image has room for: the save fails, nothing is sealed,
    // and every write stays inside the image's 501,760 bytes (a buffer of exactly that size).
    ASSERT_TRUE(Exec("CREATE TABLE Pad(b BLOB); INSERT INTO Pad VALUES(zeroblob(150000));"));
    // 151632 is the largest database image that fits beside a full gameplay block: 501760 - 496 -
    // (32 + 316784) - (32 + 32768) leaves 151648, less the 16 bytes added to the database payload.
    ASSERT_GT(SQLDatabase::Get()->GetImageSize(), 151632u);
    traces.clear();
    int64_t rootSize = 0;
    const std::vector<uint8_t> image = SavedImage(&rootSize);
    EXPECT_EQ(rootSize, -1);
    EXPECT_NE(traces.find("does not fit"), std::string::npos) << traces;
    MemcardSaveGame& file = game->SaveGame();
    // A failed PrepareSave leaves neither an image nor a header object behind.
    EXPECT_FALSE(file.PrepareSave());
    EXPECT_EQ(file.GetImage(), nullptr);
    EXPECT_EQ(file.GetHeaderObject(), nullptr);
}

TEST_F(SaveFixture, SaveImageRoundTripThroughTheSaveGame)
{
    ASSERT_TRUE(SetMarker(2468));
    MarkCarDb(0x5A);
    MemcardSaveGame& file = game->SaveGame();
    ASSERT_TRUE(file.PrepareSave());
    // Both buffers are copied, standing in for the stored file, before OnSaveFinished frees them.
    std::vector<uint8_t> header(file.GetHeaderBuffer(), file.GetHeaderBuffer() + 28);
    std::vector<uint8_t> image(file.GetImage(), file.GetImage() + kSaveDataSize);
    ASSERT_TRUE(file.OnSaveFinished());

    ASSERT_TRUE(SetMarker(1));
    MarkCarDb(0x01);
    // Makes room for the header and the image together; both are then filled as a finished read
    // would leave them.
    ASSERT_TRUE(file.AllocateBuffer());
    std::memcpy(file.GetHeaderBuffer(), header.data(), 28);
    std::memcpy(file.GetImage(), image.data(), image.size());
    EXPECT_FALSE(file.VerifyImage(file.GetImage()));
    file.ApplyLoadedImage();
    file.FreeBuffers();
    EXPECT_FALSE(g_memcardLoadFailed);
    EXPECT_TRUE(file.loadedMark1);
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 2468);
    EXPECT_EQ(CarDbMark(), 0x5A);
    EXPECT_EQ(notifiable->afterLoad, 1);

    // With the skip-apply mark only the header object is rebuilt.
    ASSERT_TRUE(SetMarker(3));
    file.skipApply = true;
    ASSERT_TRUE(file.AllocateBuffer());
    std::memcpy(file.GetHeaderBuffer(), header.data(), 28);
    std::memcpy(file.GetImage(), image.data(), image.size());
    file.ApplyLoadedImage();
    file.FreeBuffers();
    // The image holds 2468, so a marker still at 3 shows that no savable was loaded.
    EXPECT_EQ(RowValue(dbtest::kDiscMarkerKey), 3);
    ASSERT_NE(file.GetHeaderObject(), nullptr);
    EXPECT_EQ(file.GetHeaderObject()->Version(), 1u);
}

namespace {

// A savable whose chunk carries `length` bytes of 0xAB.
class SaveImageFillerSavable final : public IMemcardSavable {
public:
    size_t length = 0;
    bool Save(int) override
    {
        std::vector<uint8_t> bytes(length, 0xAB);
        // When the chunk does not fit, the null from WriteChunk makes Save return false, and
        // SaveAll then answers -1.
        return WriteChunk(0x0F0F0F0Fu, bytes.data(), bytes.size()) != nullptr;
    }
    bool Load(int) override { return true; }
};

} // namespace

TEST_F(SaveFixture, SaveImageLastSavableMayFillTheImageToItsLastByteAndNoFurther)
{
    int64_t rootSize = 0;
    // Measured before the filler is registered, so the root size gives the place where the
    // filler's header will start.
    SavedImage(&rootSize);
    ASSERT_GT(rootSize, 0);
    const size_t fillerHeader = 460 + size_t(rootSize);
    // Header 12, padding 4, chunk header 16: what is left is the filler's payload room.
    const size_t room = kSaveDataSize - fillerHeader - 32;
    SaveImageFillerSavable filler;
    filler.Register("Filler");
    for (size_t length : {room - 1, room, room + 1, room + 16}) {
        filler.length = length;
        // A fresh zeroed image for each length, so a 0xAB from an earlier round cannot turn up in
        // the last byte.
        std::vector<uint8_t> image(kSaveDataSize, 0);
        const int64_t size = game->SaveGame().Savables().SaveAll(image.data());
        if (length <= room) {
            // The room is a multiple of 16, so room - 1 is padded up to the same total as room and
            // both give the full size. One byte more would need another 16.
            EXPECT_EQ(size, int64_t(kSaveDataSize - 460)) << length;
            // With room - 1 bytes the last byte of the image is padding and stays 0.
            EXPECT_EQ(image[kSaveDataSize - 1], length == room ? 0xAB : 0) << length;
            EXPECT_FALSE(game->SaveGame().VerifyImage(image.data()));
        } else {
            EXPECT_EQ(size, -1) << length;
        }
    }
}

TEST_F(SaveFixture, SaveBanksThePlayTimeAndTheLoadBringsItBack)
{
    const uint32_t key = bStringHash("TOTAL_GAME_TIME");
    ASSERT_TRUE(Exec(("INSERT INTO UserData(UDKey, UDValue) VALUES(" + std::to_string(key) + ", 100.0)").c_str()));
    // The frame counter is global, so its value is kept here and put back at the end for the tests
    // that follow.
    const int32_t ticks = gFrameCounter.gameTimeTicks;
    gFrameCounter.gameTimeTicks = 0;
    game->SaveGame().SetName("Racer");
    {
        Database::UserProfile profile;
        gFrameCounter.gameTimeTicks = 4000 * 10; // ten seconds of play
        // 40000 ticks at 4000 a second are 10 seconds. The stored 100 is not counted yet, as the
        // profile has neither saved nor loaded.
        EXPECT_FLOAT_EQ(profile.GetTotalPlayTime(), 10.0f);
        const std::vector<uint8_t> image = SavedImage();
        // Saving adds the session's 10 seconds to the stored 100. The profile's total stays at 110
        // afterwards, so the banked seconds are not counted twice.
        EXPECT_FLOAT_EQ(SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", key), 110.0f);
        EXPECT_FLOAT_EQ(profile.GetTotalPlayTime(), 110.0f);
        EXPECT_STREQ(profile.GetName(), "Racer");

        // A later change is undone by the load; a fresh profile reads the loaded total.
        ASSERT_TRUE(Exec(("UPDATE UserData SET UDValue=5.0 WHERE UDKey=" + std::to_string(key)).c_str()));
        Database::UserProfile fresh;
        game->SaveGame().Savables().LoadAll(image.data());
        EXPECT_FALSE(g_memcardLoadFailed);
        EXPECT_FLOAT_EQ(SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", key), 110.0f);
        // The clock still stands at 40000 ticks, but the fresh profile reports 110, not 120: the
        // time before the load is not added to the loaded total.
        EXPECT_FLOAT_EQ(fresh.GetTotalPlayTime(), 110.0f);
        EXPECT_STREQ(fresh.GetName(), "Racer");
    }
    gFrameCounter.gameTimeTicks = ticks;
}

namespace {

// Gameplay with a manager whose state block is a byte pattern; it may refuse a restore.
class SaveImageGameplay final : public IGameplay {
public:
    bool refuse = false;
    std::vector<uint8_t> restored;
    bool HasManagerState() override { return true; }
    bool SaveManagerState(uint8_t* block, uint32_t length) override
    {
        for (uint32_t i = 0; i < length; ++i)
            block[i] = uint8_t(i * 7 + 1);
        return true;
    }
    bool RestoreManagerState(const uint8_t* block, uint32_t length) override
    {
        // The block is recorded before the answer is given, so the test can compare the bytes even
        // when the restore is refused.
        restored.assign(block, block + length);
        return !refuse;
    }
};

} // namespace

TEST_F(SaveFixture, SaveImageCarriesTheGameplayStateBlock)
{
    SaveImageGameplay gameplay;
    // The seam keeps a pointer to this local object, so the previous one has to be installed again
    // before the test ends.
    IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
    const std::vector<uint8_t> image = SavedImage();
    nrtools::SaveImageContents contents;
    std::string error;
    ASSERT_TRUE(nrtools::ReadSaveImage(image, &contents, &error, savetestdata::SaveDigestOf)) << error;
    ASSERT_EQ(contents.blocks.size(), 3u);
    ASSERT_EQ(contents.blocks[2].payload.size(), 32768u);
    // Byte 100 of the pattern is 100 * 7 + 1 = 701, which is 189 in eight bits.
    EXPECT_EQ(contents.blocks[2].payload[100], uint8_t(701));

    for (bool refuse : {false, true}) {
        gameplay.refuse = refuse;
        gameplay.restored.clear();
        g_memcardLoadFailed = false;
        game->SaveGame().Savables().LoadAll(image.data());
        EXPECT_EQ(gameplay.restored, contents.blocks[2].payload);
        // A refused restore marks the whole load as failed, although the block itself arrived
        // complete.
        EXPECT_EQ(g_memcardLoadFailed, refuse);
    }
    Seam<IGameplay>::Install(previous);

    // Without a manager the block is skipped on load.
    g_memcardLoadFailed = false;
    // The image still carries the full 32768-byte block; having no manager to take it does not
    // count as a failed load.
    game->SaveGame().Savables().LoadAll(image.data());
    EXPECT_FALSE(g_memcardLoadFailed);
}
