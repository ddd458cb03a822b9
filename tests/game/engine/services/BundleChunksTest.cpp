/*
 * Checks how a chunk stream is loaded where it lies or compacted first, how its chunks are grouped
 * into runs, and how those runs move while their loaders follow. Streams are built with
 * ChunkWriter, and most are copied into an aligned block before the call under test. The loaders
 * defined here only append events to one process-wide log, which the tests compare with the
 * offsets and first bytes they expect. The log therefore has to be emptied before a measured step,
 * and loaded chunks are unloaded before their memory goes.
 */
#include "formats/ChunkWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/memory/bMalloc.h"
#include "game/engine/services/BundleChunks.h"
#include "game/render/public/IRenderWorld.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A chunk is an 8-byte header (id, then body length) and its body, so a leaf with an 8-byte body
// takes 16 bytes; the expected offsets below are sums of such sizes.
constexpr uint32_t kLeaf = 0x00034A21;       // a plain chunk the tests load
constexpr uint32_t kBox = 0x80034A22;        // a container the tests load whole
constexpr uint32_t kRenderStore = 0x80134000;
constexpr uint32_t kSolids = 0xB3300000;
constexpr uint32_t kSolidsPart = 0xB0300100;

// A snapshot of one loader call. Size and first byte are copied at that moment because the chunk
// may be moved or freed before the log is read; `at` then serves for address arithmetic only.
struct Event {
    bool load;
    uint32_t id;
    const uint8_t* at;
    uint32_t size;
    uint8_t firstByte;
};
std::vector<Event>& Log()
{
    static std::vector<Event> log;
    return log;
}
int Record(bChunk* c, bool load)
{
    // A chunk with an empty body has no first byte to read, so 0 is logged instead.
    Log().push_back({load, c->GetID(), reinterpret_cast<const uint8_t*>(c), c->GetSize(),
                     c->GetSize() ? c->GetData()[0] : uint8_t(0)});
    return 1;
}
int Load(bChunk* c) { return Record(c, true); }
int Unload(bChunk* c) { return Record(c, false); }
// A leaf nested in a box causes no event of its own, because gBox takes the container whole. No
// loader here covers id 0, so padding does not show in the log.
bChunkLoader gLeaf(kLeaf, &Load, &Unload);
bChunkLoader gBox(kBox, &Load, &Unload);
bChunkLoader gStore(kRenderStore, &Load, &Unload);
bChunkLoader gSolids(kSolids, &Load, &Unload);
bChunkLoader gSolidsPart(kSolidsPart, &Load, &Unload);

std::vector<uint8_t> Body(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

// The stream copied into a 128-byte aligned block from bMalloc.
uint8_t* Place(const std::vector<uint8_t>& stream)
{
    // An empty stream still asks for one byte. With the block aligned to 128, an offset in it and
    // its address agree modulo 128, so the expected offsets hold wherever the block lies.
    auto* p = static_cast<uint8_t*>(bMalloc(stream.size() ? stream.size() : 1, 0x2000, 0));
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 128, 0u);
    std::memcpy(p, stream.data(), stream.size());
    return p;
}

uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The offsets (from the stream start) and first body bytes of the leaf chunks loaded.
std::vector<std::pair<size_t, uint8_t>> LoadedLeaves(const uint8_t* base)
{
    std::vector<std::pair<size_t, uint8_t>> out;
    for (const Event& e : Log())
        if (e.load && e.id == kLeaf)
            out.push_back({size_t(e.at - base), e.firstByte});
    return out;
}

struct CompactCase {
    const char* name;
    std::vector<uint8_t> stream;
    bool replaced;
    size_t newSize;
    std::vector<std::pair<size_t, uint8_t>> leaves; // where the leaves are loaded, in the final buffer
};

// The rule behind the numbers: a chunk keeps its offset modulo 128, and the padding before it
// becomes the smallest gap that allows this. A gap is either 0 or at least 8 bytes, the size of a
// padding header. If nothing would move, the stream is used as it is.
std::vector<CompactCase> CompactCases()
{
    std::vector<CompactCase> cases;
    {
        nrtools::ChunkWriter w; // no padding anywhere
        w.Chunk(kLeaf, Body(8, 0xA1));
        w.Begin(kBox);
        w.Chunk(kLeaf, Body(4, 0xB1));
        w.End();
        w.Chunk(kLeaf, Body(16, 0xA2));
        cases.push_back({"already compact", w.Take(), false, 60, {{0, 0xA1}, {36, 0xA2}}});
    }
    {
        nrtools::ChunkWriter w; // 16 bytes of padding: the compacted form pads the same 16 bytes
        w.Chunk(kLeaf, Body(8, 0xA1));
        w.Chunk(BCHUNK_NULL, Body(8, 0));
        w.Chunk(kLeaf, Body(8, 0xA2));
        cases.push_back({"padding below 128 bytes stays", w.Take(), false, 48, {{0, 0xA1}, {32, 0xA2}}});
    }
    {
        nrtools::ChunkWriter w; // 264 bytes of padding: the second leaf moves down by 256
        w.Chunk(kLeaf, Body(8, 0xA1));
        w.Chunk(BCHUNK_NULL, Body(256, 0));
        w.Chunk(kLeaf, Body(8, 0xA2));
        // The second leaf goes from 16 + 264 = 280 to 24, since 280 - 256 = 24; the remaining gap
        // of 8 just holds a padding header.
        cases.push_back({"padding of 264 bytes shrinks by 256", w.Take(), true, 40, {{0, 0xA1}, {24, 0xA2}}});
    }
    {
        nrtools::ChunkWriter w; // in-place slack of 140 bytes: replaced by 12 bytes of padding
        w.Chunk(kLeaf, Body(8, 0xA1));
        w.CompressInPlaceChunk(Body(128, 0xEE));
        w.Chunk(kLeaf, Body(8, 0xA2));
        // The slack takes 12 bytes more than its 128-byte body, so the second leaf stood at 16 +
        // 140 = 156; moving down by 128 puts it at 28.
        cases.push_back({"in-place slack is dropped", w.Take(), true, 44, {{0, 0xA1}, {28, 0xA2}}});
    }
    {
        nrtools::ChunkWriter w; // 260 bytes of padding: a 4-byte gap is too small and is widened to 132
        w.Chunk(kLeaf, Body(8, 0xA1));
        w.Chunk(BCHUNK_NULL, Body(252, 0));
        w.Chunk(kLeaf, Body(8, 0xA2));
        // 276 modulo 128 is 20, only 4 bytes past the first leaf's end at 16, so the second leaf
        // goes to 20 + 128 = 148 and the stream ends at 164.
        cases.push_back({"a gap below 8 bytes is widened by 128", w.Take(), true, 164, {{0, 0xA1}, {148, 0xA2}}});
    }
    {
        nrtools::ChunkWriter w; // padding inside a container moves the container's later child
        w.Begin(kBox);
        w.Chunk(kLeaf, Body(8, 0xB1));
        w.Chunk(BCHUNK_NULL, Body(256, 0));
        w.Chunk(kLeaf, Body(8, 0xB2));
        w.End();
        w.Chunk(kLeaf, Body(8, 0xA1));
        // Inside the box the second child moves from 288 to 32, which shortens the box from 304 to
        // 48 bytes; the leaf after it follows to 48 and needs no padding.
        cases.push_back({"a container's children are compacted", w.Take(), true, 64, {{48, 0xA1}}});
    }
    return cases;
}

struct BundleChunks : ::testing::Test {
    void SetUp() override { Log().clear(); }
};

} // namespace

// bLoadBundleChunks takes the pointer and size by address and changes both when it compacts. From
// then on the checks, the unloading and the final bFree have to use the new pair.
TEST_F(BundleChunks, LoadsInPlaceOrCompactsKeepingEveryChunkCongruentModulo128)
{
    for (CompactCase& c : CompactCases()) {
        SCOPED_TRACE(c.name);
        Log().clear();
        uint8_t* buffer = Place(c.stream);
        uint8_t* const original = buffer;
        size_t size = c.stream.size();
        const bool replaced = bLoadBundleChunks(&buffer, &size, 0, c.name);
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(buffer != original, c.replaced);
        EXPECT_EQ(size, c.newSize);
        ASSERT_TRUE(bChunkStreamIsValid(buffer, size));
        EXPECT_EQ(LoadedLeaves(buffer), c.leaves);
        // Nothing of the old stream was loaded or unloaded by a loader: only the new one's chunks.
        for (const Event& e : Log()) {
            EXPECT_TRUE(e.load);
            EXPECT_TRUE(e.at >= buffer && e.at < buffer + size);
        }
        if (replaced) {
            // The compacted stream needs no second compaction.
            bool moved = true;
            // moved starts as true, so the check after this passes only if the call itself writes
            // false.
            EXPECT_EQ(bCompactedChunkSize(buffer, size, reinterpret_cast<uintptr_t>(buffer), &moved, "again"), size);
            EXPECT_FALSE(moved);
        }
        Log().clear();
        bUnloadChunks(buffer, size, c.name, false);
        bFree(buffer);
    }
}

TEST_F(BundleChunks, InsertedPaddingIsAnIdZeroChunkFilledWith0x11)
{
    nrtools::ChunkWriter w;
    w.Chunk(kLeaf, Body(8, 0xA1));
    w.Chunk(BCHUNK_NULL, Body(252, 0));
    w.Chunk(kLeaf, Body(8, 0xA2));
    std::vector<uint8_t> stream = w.Take();
    uint8_t* buffer = Place(stream);
    size_t size = stream.size();
    ASSERT_TRUE(bLoadBundleChunks(&buffer, &size, 0, "gap"));
    // Leaf at 0 (16 bytes), then padding of 132 bytes, then the second leaf at 148 (old 276).
    EXPECT_EQ(U32(buffer + 16), 0u);
    // The 132 bytes of padding are an 8-byte header and a 124-byte body, so the fill runs from
    // offset 24 up to 148.
    EXPECT_EQ(U32(buffer + 20), 124u);
    for (int i = 0; i < 124; ++i)
        ASSERT_EQ(buffer[24 + i], 0x11) << i;
    EXPECT_EQ(U32(buffer + 148), kLeaf);
    EXPECT_EQ((148 - 276) % 128, 0);
    bUnloadChunks(buffer, size, "gap", false);
    bFree(buffer);
}

TEST_F(BundleChunks, ACompactedContainerCarriesItsNewLength)
{
    nrtools::ChunkWriter w;
    w.Begin(kBox);
    w.Chunk(kLeaf, Body(8, 0xB1));
    w.Chunk(BCHUNK_NULL, Body(256, 0));
    w.Chunk(kLeaf, Body(8, 0xB2));
    w.End();
    std::vector<uint8_t> stream = w.Take();
    stream.resize(stream.size() + 264); // and 264 bytes of top-level padding after it
    std::memcpy(stream.data() + stream.size() - 264, "\0\0\0\0\x00\x01\0\0", 8);
    uint8_t* buffer = Place(stream);
    size_t size = stream.size();
    ASSERT_TRUE(bLoadBundleChunks(&buffer, &size, 0, "box"));
    // 8 bytes of box header, then 16 + 8 + 16 for the two leaves and the gap between them. The
    // top-level padding has no chunk behind it to keep in position, so it disappears entirely.
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(U32(buffer), kBox);
    EXPECT_EQ(U32(buffer + 4), 40u);
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log()[0].id, kBox);
    EXPECT_EQ(Log()[0].size, 40u);
    bUnloadChunks(buffer, size, "box", false);
    bFree(buffer);
}

TEST_F(BundleChunks, LeftoverInPlaceSlackLoadsAsPadding)
{
    nrtools::ChunkWriter w; // 24 bytes of slack: the compacted form would pad the same 24 bytes
    w.Chunk(kLeaf, Body(8, 0xA1));
    w.CompressInPlaceChunk(Body(12, 0xEE));
    w.Chunk(kLeaf, Body(8, 0xA2));
    std::vector<uint8_t> stream = w.Take();
    uint8_t* buffer = Place(stream);
    size_t size = stream.size();
    // Dropping 24 bytes cannot keep the second leaf's offset modulo 128, so the buffer stays. The
    // slack chunk's header now reads id 0 and length 16, and 8 + 16 = 24 still leads to the leaf
    // at 40.
    EXPECT_FALSE(bLoadBundleChunks(&buffer, &size, 0, "slack"));
    EXPECT_EQ(U32(buffer + 16), 0u);
    EXPECT_EQ(U32(buffer + 20), 16u);
    EXPECT_EQ(LoadedLeaves(buffer), (std::vector<std::pair<size_t, uint8_t>>{{0, 0xA1}, {40, 0xA2}}));
    bUnloadChunks(buffer, size, "slack", false);
    bFree(buffer);
}

// The leaf counts as a level too: ten boxes around it stop the program, while nine boxes and the
// leaf make ten levels and pass.
TEST(BundleChunksDeath, NestingBeyondTenLevelsAndCorruptStreamsStopTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    nrtools::ChunkWriter deep;
    for (int i = 0; i < 10; ++i)
        deep.Begin(kBox);
    deep.Chunk(kLeaf, Body(4, 1));
    for (int i = 0; i < 10; ++i)
        deep.End();
    std::vector<uint8_t> stream = deep.Take();
    EXPECT_DEATH(
        {
            uint8_t* b = stream.data();
            size_t n = stream.size();
            bLoadBundleChunks(&b, &n, 0, "deep");
        },
        "nested deeper");
    nrtools::ChunkWriter ok;
    for (int i = 0; i < 9; ++i)
        ok.Begin(kBox);
    ok.Chunk(kLeaf, Body(4, 1));
    for (int i = 0; i < 9; ++i)
        ok.End();
    std::vector<uint8_t> nine = ok.Take();
    EXPECT_EQ(bCompactedChunkSize(nine.data(), nine.size(), reinterpret_cast<uintptr_t>(nine.data()), nullptr, "ten"),
              nine.size());
    std::vector<uint8_t> corrupt = {0x21, 0x4A, 0x03, 0x00, 0xFF, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_DEATH(
        {
            uint8_t* b = corrupt.data();
            size_t n = corrupt.size();
            bLoadBundleChunks(&b, &n, 0, "corrupt");
        },
        "Corrupt chunk stream");
}

// Padding belongs to the run before it, or opens a plain run when it comes first. A solids part
// extends a solids run and otherwise opens one, while a solids or render store chunk starts a new
// run even right after one of its own kind.
TEST(ChunkRuns, GroupByKindWithPaddingJoiningTheCurrentRun)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> ids;
        std::vector<std::pair<ChunkRunKind, int>> runs; // kind and chunk count
    };
    using K = ChunkRunKind;
    const std::vector<Case> cases = {
        {"plain chunks form one run", {kLeaf, kLeaf, 0, kLeaf}, {{K::kPlain, 4}}},
        {"leading padding starts a plain run", {0, kLeaf}, {{K::kPlain, 2}}},
        {"every render store starts a run", {kLeaf, kRenderStore, kRenderStore, 0}, {{K::kPlain, 1}, {K::kRenderStore, 1}, {K::kRenderStore, 2}}},
        {"solids parts join their solids", {kSolids, kSolidsPart, 0, kSolidsPart, kLeaf}, {{K::kSolids, 4}, {K::kPlain, 1}}},
        {"a solids part after plain chunks starts a solids run", {kLeaf, kSolidsPart, kSolids}, {{K::kPlain, 1}, {K::kSolids, 1}, {K::kSolids, 1}}},
        {"a plain chunk after a render store starts a run", {kRenderStore, kLeaf, kLeaf}, {{K::kRenderStore, 1}, {K::kPlain, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nrtools::ChunkWriter w;
        for (uint32_t id : c.ids)
            w.Chunk(id, Body(8, 0));
        std::vector<uint8_t> stream = w.Take();
        ChunkRun runs[8];
        const size_t n = bGroupChunkRuns(stream.data(), stream.size(), runs, 8);
        ASSERT_EQ(n, c.runs.size());
        size_t expectOffset = 0;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(runs[i].kind, c.runs[i].first) << i;
            EXPECT_EQ(runs[i].offset, expectOffset) << i;
            EXPECT_EQ(runs[i].length, size_t(c.runs[i].second) * 16) << i;
            expectOffset += runs[i].length;
        }
    }
    EXPECT_EQ(bGroupChunkRuns(nullptr, 0, nullptr, 0), 0u);
}

// Moving up by 16, the solids run at 48 to 80 has to leave for 64 to 96 before the render store
// run can take 32 to 64; moving down, the first run has to go first. Each run is unloaded, moved
// and loaded before the next one is touched.
TEST_F(BundleChunks, RelocationMovesRunsInAnOrderThatNeverOverwritesUnmovedData)
{
    for (int direction : {+1, -1}) {
        SCOPED_TRACE(direction > 0 ? "up" : "down");
        Log().clear();
        nrtools::ChunkWriter w;
        w.Chunk(kLeaf, Body(8, 0xA1));
        w.Chunk(kRenderStore, Body(24, 0xB1));
        w.Chunk(kSolids, Body(8, 0xC1));
        w.Chunk(kSolidsPart, Body(8, 0xC2));
        std::vector<uint8_t> stream = w.Take();
        const size_t shift = 16; // overlapping move
        std::vector<uint8_t> area(stream.size() + shift);
        uint8_t* from = area.data() + (direction > 0 ? 0 : shift);
        uint8_t* to = area.data() + (direction > 0 ? shift : 0);
        std::memcpy(from, stream.data(), stream.size());
        bLoadChunks(from, stream.size(), "moving");
        Log().clear();
        ASSERT_TRUE(bRelocateChunks(from, to, stream.size(), "moving"));
        EXPECT_EQ(std::vector<uint8_t>(to, to + stream.size()), stream);
        // Runs: leaf | render store | solids + part. Each run is unloaded at the old place and
        // loaded at the new one, last run first when moving up.
        std::vector<std::string> order;
        for (const Event& e : Log())
        {
            char text[16];
            std::snprintf(text, sizeof text, "%s %02x", e.load ? "load" : "unload", e.firstByte);
            order.push_back(text);
        }
        // Within the solids run the part is unloaded before its solids and loaded after them,
        // whichever way the stream moves.
        std::vector<std::string> runUp = {"unload c2", "unload c1", "load c1", "load c2", "unload b1", "load b1",
                                          "unload a1", "load a1"};
        std::vector<std::string> runDown = {"unload a1", "load a1", "unload b1", "load b1", "unload c2",
                                            "unload c1", "load c1", "load c2"};
        EXPECT_EQ(order, direction > 0 ? runUp : runDown);
        for (const Event& e : Log()) {
            // Unloading is seen at the old address and loading at the new one, so each event is
            // measured from its own base; the four offsets are the starts of the four chunks.
            const size_t offset = size_t(e.at - (e.load ? to : from));
            EXPECT_TRUE(offset == 0 || offset == 16 || offset == 48 || offset == 64) << offset;
        }
        EXPECT_EQ(bPoolRelocationDelta(to), 0);
        bUnloadChunks(to, stream.size(), "moving", false);
    }
    std::vector<uint8_t> bad = {1, 0, 0, 0, 99, 0, 0, 0};
    std::vector<uint8_t> dest(8);
    EXPECT_FALSE(bRelocateChunks(bad.data(), dest.data(), bad.size(), "bad"));
    EXPECT_EQ(dest, std::vector<uint8_t>(8, 0));
}

// A call made while suspended is dropped, not saved up: three calls give two fixups. The world
// lives on the stack, so the seam is emptied before it goes.
TEST(PostLoadFixup, RunsTheRenderSideFixupUnlessSuspended)
{
    struct World : IRenderWorld {
        void PostLoadFixup() override { ++fixups; }
        int fixups = 0;
    } world;
    Seam<IRenderWorld>::Install(&world);
    RunPostLoadFixup();
    bSuspendPostLoadFixups(true);
    EXPECT_TRUE(bPostLoadFixupsSuspended());
    RunPostLoadFixup();
    bSuspendPostLoadFixups(false);
    RunPostLoadFixup();
    EXPECT_EQ(world.fixups, 2);
    Seam<IRenderWorld>::Install(nullptr);
}
