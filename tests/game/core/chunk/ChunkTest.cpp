/*
 * Runs small chunk streams, built in memory, through loading and unloading and checks the order of
 * loader calls, the render hooks, the loader lookup and the stop on corrupt data. A static object
 * registers the loaders before the tests run; most of them append to the shared g_log, and the
 * hooks count into g_fixups and g_waits. The ChunkStream fixture resets all three before each of
 * its tests, but nothing here removes a loader, so one added inside a test stays for those that
 * follow. Failing loads run as exit tests, which expect code 3 and a message.
 */
#include "game/core/chunk/bChunk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/ChunkWriter.h"
#include "game/core/string/bStringHash.h"

namespace {

std::vector<std::string> g_log;
int g_fixups = 0;
int g_waits = 0;

// Logs the low 16 bits of the id in decimal, so chunk 0x7101 becomes "L28929" and bit 31 leaves no
// trace. The return value 1 tells the walk that the chunk was handled.
int LogLoad(bChunk* c) { g_log.push_back("L" + std::to_string(c->GetID() & 0xFFFF)); return 1; }
int LogUnload(bChunk* c) { g_log.push_back("U" + std::to_string(c->GetID() & 0xFFFF)); return 1; }
// Returning 0 makes the walk end the process with a message that holds the chunk id.
int Refuse(bChunk*) { return 0; }
int EarlyLoad(bChunk*) { g_log.push_back("early"); return 1; }
int LateLoad(bChunk*) { g_log.push_back("late"); return 1; }
bool NeverSync() { return false; }
// The comma expression logs first and then yields 1; for other ids the result is 0, so the
// fallback takes 0x7777 alone.
int FallbackLoad(bChunk* c) { return (c->GetID() == 0x7777) ? (g_log.push_back("fallback"), 1) : 0; }

// Ids 0x7100-0x71FF log; 0x7200 refuses; 0x7300 has a predicate that never asks for a wait.
struct Registrations {
    Registrations()
    {
        // Constructing a bChunkLoader is what registers it. The objects are never deleted, because
        // the lookup hands out pointers to them for the rest of the run.
        for (uint32_t id = 0x7100; id < 0x7200; ++id)
            new bChunkLoader(id, LogLoad, LogUnload);
        new bChunkLoader(0x7200u, Refuse, Refuse);
        new bChunkLoader(0x7300u, LogLoad, LogUnload, NeverSync);
        new bChunkLoader(0x7400u, EarlyLoad, LogUnload);
        new bChunkLoader(0x7400u, LateLoad, LogUnload);
        new bChunkLoader("BCHUNK_TRACK_OBB", LogLoad, LogUnload);
        bSetChunkFallback(3, FallbackLoad, FallbackLoad);
    }
} g_registrations;

class ChunkStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_fixups = g_waits = 0;
        bSetChunkRenderHooks([] { ++g_fixups; }, [] { ++g_waits; });
        // Suspension outlives a test: the empty-stream test ends with it switched on, and without
        // this reset the next test would start that way.
        bSuspendPostLoadFixups(false);
    }
};

} // namespace

TEST_F(ChunkStream, EmptyStreamStillRunsTheFixupUnlessSuspended)
{
    bLoadChunks(nullptr, 0, "empty");
    bUnloadChunks(nullptr, 0, "empty", true);
    // One fixup came from the load and one from the unload, though neither had a chunk to visit.
    EXPECT_EQ(g_fixups, 2);
    EXPECT_EQ(g_waits, 0);
    bSuspendPostLoadFixups(true);
    bLoadChunks(nullptr, 0, "empty");
    EXPECT_EQ(g_fixups, 2);
}

TEST_F(ChunkStream, NullChunksNeedNoLoader)
{
    nrtools::ChunkWriter w;
    // Id 0 has no registered loader, so a walk that looked one up for it would stop the process;
    // both a payload of three bytes and an empty one must be passed over.
    w.Chunk(0, {1, 2, 3});
    w.Chunk(0, {});
    auto bytes = w.Take();
    bLoadChunks(bytes.data(), bytes.size(), "nulls");
    bUnloadChunks(bytes.data(), bytes.size(), "nulls", false);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ChunkStream, LoadsInOrderAndUnloadsInReverseBatchesOf64)
{
    nrtools::ChunkWriter w;
    // 65 is one more than a batch, so the reversal has to hold across a batch border: the unload
    // log must run from 0x7141 down to 0x7101 without a break.
    for (uint32_t i = 1; i <= 65; ++i)
        w.Chunk(0x7100 + i, {uint8_t(i)});
    auto bytes = w.Take();
    bLoadChunks(bytes.data(), bytes.size(), "65");
    ASSERT_EQ(g_log.size(), 65u);
    EXPECT_EQ(g_log.front(), "L" + std::to_string(0x7101));
    EXPECT_EQ(g_log.back(), "L" + std::to_string(0x7100 + 65));
    g_log.clear();
    bUnloadChunks(bytes.data(), bytes.size(), "65", true);
    ASSERT_EQ(g_log.size(), 65u);
    for (uint32_t i = 0; i < 65; ++i)
        EXPECT_EQ(g_log[i], "U" + std::to_string(0x7100 + 65 - i)) << i;
    EXPECT_EQ(g_waits, 1); // once, before the first unload
}

TEST_F(ChunkStream, PredicateThatAnswersFalseNeverWaits)
{
    nrtools::ChunkWriter w;
    w.Chunk(0x7300, {});
    w.Chunk(0x7300, {});
    auto bytes = w.Take();
    // Waiting is allowed by the last argument, yet the loader's own predicate answers false for
    // both chunks, so the wait hook stays unused while both unloads still happen.
    bUnloadChunks(bytes.data(), bytes.size(), "sync", true);
    EXPECT_EQ(g_waits, 0);
    EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(ChunkStream, CompressInPlaceChunkStepsByItsLengthWord)
{
    nrtools::ChunkWriter w;
    w.Chunk(0x7101, {});
    w.CompressInPlaceChunk(std::vector<uint8_t>(20, 0xAB));
    w.Chunk(0x7102, {});
    auto bytes = w.Take();
    // Make the size field lie: only the length word may be used for stepping.
    bytes[16 + 4] = 0xFF;
    EXPECT_TRUE(bChunkStreamIsValid(bytes.data(), bytes.size()));
    // This registration remains for later tests. The id ends in 0x1122, the only part of it that
    // the log keeps.
    new bChunkLoader(BCHUNK_COMPRESS_IN_PLACE_MAGIC, LogLoad, LogUnload);
    bLoadChunks(bytes.data(), bytes.size(), "cip");
    EXPECT_EQ(g_log, (std::vector<std::string>{"L" + std::to_string(0x7101), "L" + std::to_string(0x1122),
                                               "L" + std::to_string(0x7102)}));
}

TEST_F(ChunkStream, RegistryLookup)
{
    EXPECT_EQ(bFindChunkLoader(0x7400)->load, &LateLoad); // the later registration hides the earlier
    EXPECT_EQ(bFindChunkLoader(0x80007101), bFindChunkLoader(0x7101)); // bit 31 is ignored
    EXPECT_EQ(bFindChunkLoader(0x7FFF), nullptr);
    // An id made from a name is its string hash with bit 31 cleared, or set when the second
    // argument is true. As lookup ignores that bit, both forms lead to the same record.
    const uint32_t obb = bChunkIdFromName("BCHUNK_TRACK_OBB", false);
    EXPECT_EQ(obb, bStringHash("BCHUNK_TRACK_OBB") & 0x7FFFFFFF);
    EXPECT_EQ(bChunkIdFromName("BCHUNK_TRACK_OBB", true), obb | 0x80000000);
    EXPECT_NE(bFindChunkLoader(obb), nullptr);
    // The expected bucket is (id + (id >> 12) + (id >> 6)) % 64. For 64 that is 64 + 0 + 1, so
    // bucket 1; for 0x3B811 the remainders 17, 59 and 32 add up to 108, so bucket 44.
    struct Case { uint32_t id, bucket; } cases[] = {{0, 0}, {64, (64 + 0 + 1) % 64}, {0x3B811, (0x3B811 + 0x3B + 0xEE0) % 64}};
    for (const auto& c : cases)
        EXPECT_EQ(bChunkLoaderBucket(c.id), c.bucket) << c.id;
}

TEST_F(ChunkStream, FallbackHandlesIdsWithoutRecords)
{
    nrtools::ChunkWriter w;
    w.Chunk(0x7777, {});
    auto bytes = w.Take();
    bLoadChunks(bytes.data(), bytes.size(), "fallback");
    EXPECT_EQ(g_log, std::vector<std::string>{"fallback"});
}

TEST_F(ChunkStream, AlignedPayloadStartsOnSixteenBytes)
{
    nrtools::ChunkWriter w;
    w.Chunk(0x7101, {1, 2, 3});
    w.AlignedChunk(0x7102, {9, 9});
    auto bytes = w.Take();
    // The check is on a real address, so the stream is copied to a buffer that starts on a 16-byte
    // boundary; inside the vector the outcome would depend on the allocator.
    alignas(16) static uint8_t buffer[256];
    std::copy(bytes.begin(), bytes.end(), buffer);
    bChunk* second = bChunk::At(buffer)->GetNext();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second->GetAlignedData()) % 16, 0u);
    EXPECT_EQ(second->GetAlignedData()[0], 9);
}

TEST(ChunkStreamDeath, CorruptStreamsStop)
{
    // The first stream claims 9 payload bytes and has 2, the second has 5 of the 8 header bytes,
    // and the third has a length word of 4, too small to step past its own header.
    struct Case { const char* what; std::vector<uint8_t> bytes; } cases[] = {
        {"last chunk claims too much", {0x01, 0x71, 0, 0, 9, 0, 0, 0, 1, 2}},
        {"short header", {0x01, 0x71, 0, 0, 0}},
        {"compress-in-place length below its header", {0x22, 0x11, 0x44, 0x55, 4, 0, 0, 0, 4, 0, 0, 0}},
    };
    for (auto& c : cases) {
        EXPECT_FALSE(bChunkStreamIsValid(c.bytes.data(), c.bytes.size())) << c.what;
        g_log.clear();
        EXPECT_EXIT(bLoadChunks(c.bytes.data(), c.bytes.size(), "bad"), ::testing::ExitedWithCode(3), "Corrupt")
            << c.what;
    }
    nrtools::ChunkWriter w;
    w.Chunk(0x7200, {});
    auto refused = w.Take();
    EXPECT_EXIT(bLoadChunks(refused.data(), refused.size(), "refused"), ::testing::ExitedWithCode(3), "0x00007200");
    EXPECT_EXIT(bUnloadChunks(refused.data(), refused.size(), "refused", false), ::testing::ExitedWithCode(3), "0x00007200");
}

// The top level counts as one, so ten levels are nine containers around an empty null chunk, and
// eleven are ten. Bit 31 in the ids marks the containers.
TEST(ChunkStreamDeath, BundleNestingDeeperThanTenIsRefused)
{
    for (int levels : {10, 11}) {
        // `levels` stream levels: the top level plus levels - 1 nested containers.
        nrtools::ChunkWriter w;
        for (int i = 1; i < levels; ++i)
            w.Begin(0x80007100u + uint32_t(i));
        w.Chunk(0, {});
        for (int i = 1; i < levels; ++i)
            w.End();
        auto bytes = w.Take();
        if (levels == 10) {
            // Ten levels must load in the test process itself; the load of eleven ends its process
            // and so needs an exit test.
            bLoadBundleChunks(bytes.data(), bytes.size(), "ten");
        } else {
            EXPECT_EXIT(bLoadBundleChunks(bytes.data(), bytes.size(), "eleven"), ::testing::ExitedWithCode(3), "nested");
        }
    }
}
