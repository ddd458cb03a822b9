/*
 * Builds solid chunks from a described mesh, loads them into an eSolidPC against a test Direct3D 9
 * device, and checks what the loader binds, creates, writes and refuses. Blocks are made and
 * released by deferred commands, so the tests look at a solid both before eDrainDeferredCommands,
 * with its keys at -1, and after it. Vertex edits go through eSolidVertexAccess and are read back
 * from the segment's vertexData, the manager's shadow or the device buffer. A chunk buffer has to
 * outlive the solid that is bound to it, and queued releases are drained before device errors are
 * counted.
 */
#include "game/render/device/eSolidPC.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eSolidVertexMask.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"
#include "host/DebugOutput.h"

#include "eD3DBufferManagerTestDevice.h"
#include "formats/SolidChunkWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;
using nrtools::SolidMeshDesc;
using nrtools::SolidSegmentDesc;
using nrtools::SolidVertex;

namespace {

// The chunk bytes at a 128-byte aligned address, as the loaders get them.
struct SolidAlignedChunk {
    // alignas on the element type makes the vector's storage start on a 128-byte boundary; a plain
    // byte vector gives no such promise.
    struct alignas(128) Line {
        uint8_t b[128];
    };
    std::vector<Line> lines;
    size_t size = 0;
    // Rounds up to whole lines: 200 bytes take (200 + 127) / 128 = 2 lines, or 256 bytes, with the
    // tail left zero. size keeps the exact 200.
    explicit SolidAlignedChunk(const std::vector<uint8_t>& bytes) : lines((bytes.size() + 127) / 128), size(bytes.size())
    {
        std::memcpy(Data(), bytes.data(), bytes.size());
    }
    uint8_t* Data() { return lines.empty() ? nullptr : lines[0].b; }
    bChunk* Chunk() { return bChunk::At(Data()); }
};

// Collects the debug output for as long as it lives. The sink is given this object's address, so
// it must not be copied or moved. The destructor clears the sink instead of restoring an earlier
// one, so the lifetimes of two collectors must not overlap.
struct SolidMessages {
    std::string text;
    SolidMessages()
    {
        host::SetDebugOutputSink([](const char* t, void* u) { static_cast<SolidMessages*>(u)->text += t; }, this);
    }
    ~SolidMessages() { host::SetDebugOutputSink(nullptr, nullptr); }
};

// A packed position spans -10 to 10, so coordinates passed in here have to stay in that range to
// survive the round trip.
SolidVertex SolidVertexAt(float x, float y, float z)
{
    SolidVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.nz = 1.0f;
    return v;
}

// Two 32-byte segments of 3 and 2 vertices over 9 indices (3 triangles), bones and skinning.
SolidMeshDesc SolidSampleMesh()
{
    SolidMeshDesc m;
    // 2 + 1 triangles need 3 * 3 = 9 indices, exactly the length of the list below. The loader
    // refuses a count that asks for more indices than the data holds.
    m.triangleCount0 = 2;
    m.triangleCount1 = 1;
    m.indices = {0, 1, 2, 0, 2, 1, 0, 1, 1};
    SolidSegmentDesc a;
    // Index ranges are half-open: [0, 6) here and [6, 9) for the second segment, which together
    // cover the list without a gap.
    a.indexStart = 0;
    a.indexEnd = 6;
    a.vertices = nrtools::PackSolidVertices({SolidVertexAt(10, -10, 0), SolidVertexAt(1, 2, 3), SolidVertexAt(-5, 0, 5)});
    // This segment lists bones 0 and 2 and the other one bone 1. With no bone in common, a damage
    // mask chosen by one bone's table value picks out exactly one segment.
    a.bones = {0, 2};
    a.boneTable = {0x1111, 0x2222, 0x3333};
    a.ready = true;
    SolidSegmentDesc b;
    b.indexStart = 6;
    b.indexEnd = 9;
    b.vertices = nrtools::PackSolidVertices({SolidVertexAt(0.5f, 0.25f, -0.125f), SolidVertexAt(0, 0, 0)});
    b.bones = {1};
    b.ready = true;
    m.segments = {a, b};
    m.countedArray = std::vector<uint32_t>{7, 8, 9};
    nrtools::SolidSkinningDesc k;
    k.block[0] = 0xAB;
    k.wordsB = {1, 2, 3};
    k.wordsC0 = {10, 11};
    k.wordsC1 = {20, 21};
    m.skinning = k;
    return m;
}

// Device and buffer manager for one test. bm is declared after dev and so is destroyed before it.
// The destructor body runs ahead of both, which lets commands still in the queue reach a live
// manager and device.
struct SolidTestContext {
    eResourceTestDevice dev;
    std::unique_ptr<eD3DBufferManager> bm;
    SolidTestContext()
    {
        // Clears hand-off state left by an earlier test before the manager is made.
        eResetHandOff();
        bm = std::make_unique<eD3DBufferManager>(dev.device);
    }
    ~SolidTestContext()
    {
        eDrainDeferredCommands();
        eResetHandOff();
    }
};

// These are globals because the callbacks are lambdas without captures and have nowhere else to
// put their results. A test resets them before it loads.
int gSolidReadyCount = 0;
const eSolidSkinningRecord* gSolidSkinning = nullptr;

// Takes one solid through load, creation, editing and release. The order matters: the chunk bytes
// are compared before the first edit, since later steps write into vertexData.
TEST(eSolidPC, RoundTripBindsInPlaceAndCreatesBlocks)
{
    SolidTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    const std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(SolidSampleMesh());
    SolidAlignedChunk chunk(bytes);
    gSolidReadyCount = 0;
    gSolidSkinning = nullptr;
    eSetSolidCallbacks([](eSolidPC*, eSolidSegment*) { ++gSolidReadyCount; },
                       [](const eSolidSkinningRecord* r) { gSolidSkinning = r; });

    eSolidPC solid;
    ASSERT_EQ(solid.LoadChunk(chunk.Chunk()), 1);
    eSetSolidCallbacks(nullptr, nullptr);
    // The payload is bound in place and never written (no pointer slot is patched).
    EXPECT_EQ(std::memcmp(chunk.Data(), bytes.data(), bytes.size()), 0);

    const eSolidMesh* mesh = solid.Mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->segmentCount, 2u);
    EXPECT_EQ(mesh->IndexCount(), 9u);
    EXPECT_EQ(mesh->countedArrayCount, 3u);
    ASSERT_EQ(solid.Segments().size(), 2u);
    const eSolidSegment& a = solid.Segments()[0];
    const eSolidSegment& b = solid.Segments()[1];
    EXPECT_EQ(a.indexEnd - a.indexBegin, 6);
    EXPECT_EQ(b.indexBegin, mesh->indexData + 6);
    EXPECT_EQ(a.boneTableCount, 3u);
    ASSERT_NE(a.boneTable, nullptr);
    EXPECT_EQ(a.boneTable[2], 0x3333u);
    EXPECT_EQ(b.boneTable, nullptr);
    // Both alignments depend on the buffer itself starting on a 128-byte boundary, which
    // SolidAlignedChunk provides.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.vertexData) % 128, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh->indexData) % 32, 0u);
    // The ready callback runs once for each of the two segments, and does so during the load,
    // before a block exists.
    EXPECT_EQ(gSolidReadyCount, 2);
    ASSERT_EQ(gSolidSkinning, mesh->skinning);
    ASSERT_NE(mesh->skinning, nullptr);
    EXPECT_EQ(mesh->skinning->countB, 3u);
    EXPECT_EQ(mesh->skinning->countC, 2u);
    EXPECT_EQ(mesh->skinning->block[0], 0xAB);
    uint32_t c1;
    // wordsC1 is stepped in bytes, so + 4 reaches the second word of {20, 21}.
    std::memcpy(&c1, mesh->skinning->wordsC1 + 4, 4);
    EXPECT_EQ(c1, 21u);

    // Off the render thread the blocks are deferred: -1 until the commands have run.
    EXPECT_EQ(a.vertexKey, -1);
    EXPECT_EQ(mesh->indexKey, -1);
    // Three blocks are pending: one for the vertices of each segment and one for the indices.
    EXPECT_EQ(solid.PendingBlocks().load(), 3);
    eDrainDeferredCommands();
    EXPECT_EQ(solid.PendingBlocks().load(), 0);
    ASSERT_NE(a.vertexKey, -1);
    ASSERT_NE(b.vertexKey, -1);
    ASSERT_NE(mesh->indexKey, -1);
    // vertexOffset counts vertices, hence the * 32. The 64 bytes compared are segment 1's two
    // vertices.
    EXPECT_EQ(std::memcmp(ctx.bm->Shadow(b.vertexKey) + size_t(b.vertexOffset) * 32, b.vertexData, 64), 0);

    eSolidVertexAccess access(&solid);
    EXPECT_EQ(access.SegmentCount(), 2);
    EXPECT_EQ(access.VertexCount(0), 3);
    EXPECT_EQ(access.VertexCount(1), 2);
    ePackedVertexValues v;
    ASSERT_TRUE(access.ReadVertex(&v, 0, 0));
    EXPECT_EQ(v.position.x, 10.0f);
    EXPECT_EQ(v.position.y, -10.0f);
    EXPECT_EQ(v.position.z, 0.0f);
    // Segment 0 has vertices 0 to 2 and the mesh has segments 0 and 1, so both reads are one past
    // the end and must fail without touching memory.
    EXPECT_FALSE(access.ReadVertex(&v, 0, 3));
    EXPECT_FALSE(access.ReadVertex(&v, 2, 0));

    // A write through the locked segment reaches the shadow (and, unlocked, the upload queue).
    const size_t uploadsBefore = ctx.bm->PendingUploadCount();
    ASSERT_NE(access.LockSegment(1), nullptr);
    ePackedVertexValues w;
    w.position = {1.5f, -2.5f, 3.25f};
    EXPECT_TRUE(access.WriteVertex(w, 0x7F000001u, 1)); // segment number in the low 24 bits
    access.UnlockSegment(1);
    EXPECT_EQ(ctx.bm->PendingUploadCount(), uploadsBefore + 1);
    ASSERT_TRUE(access.ReadVertex(&v, 1, 1));
    // -2.5 packs as -2.5 / 10 * 32767 = -8191.75, cut to -8191, and reads back as about -2.49977.
    // That is why this is a tolerance and not an equality.
    EXPECT_NEAR(v.position.y, -2.5f, 1e-3f);
    EXPECT_FALSE(access.WriteVertex(w, 1, 1)); // not locked

    // SetNormal numbers vertices across segments: global vertex 3 is segment 1's first.
    EXPECT_TRUE(access.SetNormal(3, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(eUnpackVertex(b.vertexData).normal.y, 1.0f);
    // The mesh has 3 + 2 = 5 vertices, numbered 0 to 4, so 5 is the first number refused.
    EXPECT_FALSE(access.SetNormal(5, 0, 0, 1));

    EXPECT_EQ(solid.Release(), 1);
    // Release clears the bone table pointer but keeps the segment list, so Segments() can still be
    // indexed afterwards.
    EXPECT_EQ(solid.Segments()[0].boneTable, nullptr);
    eDrainDeferredCommands();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

// A mesh released before the commands that make its blocks have run (a solid loaded and unloaded
// before the next hand-off) runs them first: no command is left to write into the mesh once it
// has gone, and the blocks they made are released with it (their releases queued).
TEST(eSolidPC, AMeshReleasedBeforeItsBlocksWereMadeRunsTheirCommandsFirst)
{
    SolidTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    const std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(SolidSampleMesh());
    SolidAlignedChunk chunk(bytes);
    const uint32_t commandsBefore = eDeferredCommandCount();
    // Held by pointer so that the solid can be destroyed further down while its releases are still
    // queued.
    auto solid = std::make_unique<eSolidPC>();
    ASSERT_EQ(solid->LoadChunk(chunk.Chunk()), 1);
    EXPECT_EQ(solid->PendingBlocks().load(), 3);
    EXPECT_EQ(eDeferredCommandCount(), commandsBefore + 3);
    EXPECT_EQ(solid->Release(), 1);
    // The three creations ran; what is queued now is the three blocks' releases.
    EXPECT_EQ(solid->PendingBlocks().load(), 0);
    // The total equals the one after the load, but the commands differ: three creations left the
    // queue and three releases entered it. The keys at -1 below tell the two states apart.
    EXPECT_EQ(eDeferredCommandCount(), commandsBefore + 3);
    EXPECT_EQ(solid->Mesh()->indexKey, -1);
    for (const eSolidSegment& s : solid->Segments())
        EXPECT_EQ(s.vertexKey, -1);
    // The solid goes before the drain, so the queued releases have to work without reading
    // anything from it.
    solid.reset();
    eDrainDeferredCommands();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

TEST(eSolidPC, PackedFieldsDecodeAndTruncate)
{
    uint8_t raw[32] = {};
    const int16_t pos[3] = {32767, -32767, 0};
    std::memcpy(raw, pos, 6);
    const ePackedVertexValues v = eUnpackVertex(raw);
    EXPECT_EQ(v.position.x, 10.0f);
    EXPECT_EQ(v.position.y, -10.0f);
    EXPECT_EQ(v.position.z, 0.0f);
    // The field is value / range * 32767, cut towards zero and clamped to 16 bits. 0.00031 over 10
    // gives 1.016 and becomes 1, while 0.00029 gives 0.950 and becomes 0. 11 would be 36043 and
    // clamps to 32767; -12 would be -39320 and clamps to -32768, one below the -32767 that stands
    // for -10.
    struct SolidFieldCase {
        float value, range;
        int16_t field;
    } cases[] = {{10.0f, 10.0f, 32767}, {-10.0f, 10.0f, -32767}, {0.00031f, 10.0f, 1}, {-0.00031f, 10.0f, -1},
                 {0.00029f, 10.0f, 0},  {32.0f, 32.0f, 32767},   {1.0f, 1.0f, 32767},  {11.0f, 10.0f, 32767},
                 {-12.0f, 10.0f, -32768}};
    for (const SolidFieldCase& c : cases)
        EXPECT_EQ(ePackField(c.value, c.range), c.field) << c.value;
    ePackedVertexValues in;
    in.position = {1.0f, 2.0f, -3.0f};
    in.s = 4.0f;
    in.tangent = {0.5f, 0, 0};
    uint8_t out[32];
    // The fill makes an unwritten byte visible: byte 22 has to come out as 0, so ePackVertex must
    // write it and not leave it as it was.
    std::memset(out, 0xEE, sizeof out);
    ePackVertex(out, in);
    EXPECT_EQ(out[22], 0);
    const ePackedVertexValues back = eUnpackVertex(out);
    EXPECT_NEAR(back.position.z, -3.0f, 1e-3f);
    EXPECT_NEAR(back.s, 4.0f, 1e-3f);
    EXPECT_NEAR(back.tangent.x, 0.5f, 1e-4f);
}

TEST(eSolidPC, PaddingAndEmptyVertexChunksMoveTheWalk)
{
    SolidTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    SolidMeshDesc m = SolidSampleMesh();
    m.paddingChunkBytes = 64;
    m.segments[0].vertices.clear(); // no data: no block, the cursor still moves on
    // The segment still declares 96 bytes, the size of the three vertices just removed, although
    // no data stands behind them.
    m.segments[0].vertexBytes = 96;
    const std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(m);
    SolidAlignedChunk chunk(bytes);
    // The padding chunk follows the header sub-chunk; the next id sits exactly 64 bytes on.
    uint32_t headerSize = 0;
    std::memcpy(&headerSize, chunk.Data() + 12, 4);
    // The outer chunk header takes 8 bytes and the first sub-chunk's header 8 more, with its size
    // at offset 12. 16 + headerSize is therefore the first byte after that sub-chunk.
    const size_t padAt = 8 + 8 + headerSize;
    uint32_t id = 0;
    std::memcpy(&id, chunk.Data() + padAt, 4);
    ASSERT_EQ(id, kSolidPaddingChunk);
    std::memcpy(&id, chunk.Data() + padAt + 64, 4);
    EXPECT_EQ(id, kSolidCountedArrayChunk);

    eSolidPC solid;
    ASSERT_EQ(solid.LoadChunk(chunk.Chunk()), 1);
    EXPECT_EQ(solid.Segments()[0].vertexData, nullptr);
    EXPECT_NE(solid.Segments()[1].vertexData, nullptr);
    EXPECT_EQ(solid.PendingBlocks().load(), 2); // the index block and segment 1's
    eDrainDeferredCommands();
    // A segment without data keeps its key at -1 even after the drain, so -1 does not by itself
    // mean that a command is pending.
    EXPECT_EQ(solid.Segments()[0].vertexKey, -1);
    EXPECT_NE(solid.Segments()[1].vertexKey, -1);
    EXPECT_EQ(solid.UnloadChunk(chunk.Chunk()), 1);
    solid.Release();
    eDrainDeferredCommands();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

TEST(eSolidPC, DamageMaskSkipsOtherStridesButWritesPackedSegments)
{
    SolidTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    SolidMeshDesc m = SolidSampleMesh();
    SolidSegmentDesc wide;
    wide.stride = 40;
    // 80 bytes at a stride of 40 are two vertices. The repeated 0x5A shows up any write into them.
    wide.vertices.assign(80, 0x5A);
    // Indices 0 to 2 already belong to segment 0. Sharing them lets the segment be added without
    // changing the triangle counts.
    wide.indexStart = 0;
    wide.indexEnd = 3;
    m.segments.push_back(wide);
    const std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(m);
    SolidAlignedChunk chunk(bytes);
    eSolidPC solid;
    ASSERT_EQ(solid.LoadChunk(chunk.Chunk()), 1);
    eDrainDeferredCommands();

    // Segment 0 lists bones 0 and 2, segment 1 bone 1; the table maps bone 2 to 0x3333.
    const uint32_t table[3] = {0x1111, 0x2222, 0x3333};
    eSolidVertexAccess access(&solid);
    // Segment 0 lists bone 2, whose table value is the one asked for, and gets mask 0; segment 1
    // has no match and gets 1. The result is false for this mesh with its 40-byte segment, and
    // true for the fully packed mesh below.
    EXPECT_FALSE(access.SetDamageMask(table, 3, 0x3333));
    EXPECT_EQ(ctx.bm->PendingUploadCount(), 2u); // the device copies follow at the next flush
    ePackedVertexValues v;
    ASSERT_TRUE(access.ReadVertex(&v, 0, 2));
    EXPECT_EQ(v.damageMask, 0.0f);
    ASSERT_TRUE(access.ReadVertex(&v, 1, 1));
    EXPECT_EQ(v.damageMask, 1.0f);
    EXPECT_EQ(eUnpackVertex(solid.Segments()[1].vertexData).damageMask, 1.0f);
    EXPECT_EQ(solid.Segments()[2].vertexData[6], 0x5A); // the 40-byte segment is left alone
    solid.Release();
    eDrainDeferredCommands();

    // Before the blocks exist: the queued creation carries the new masks to the device copy.
    SolidAlignedChunk chunk2(nrtools::WriteSolidChunk(SolidSampleMesh()));
    eSolidPC fresh;
    ASSERT_EQ(fresh.LoadChunk(chunk2.Chunk()), 1);
    eSolidVertexAccess freshAccess(&fresh);
    // Here 0x2222 is the value of bone 1, so the masks swap: segment 1 gets 0 and segment 0 gets
    // 1. The call has to come before the drain, because the creation then copies vertices that
    // already hold the masks.
    EXPECT_TRUE(freshAccess.SetDamageMask(table, 3, 0x2222));
    eDrainDeferredCommands();
    ASSERT_TRUE(freshAccess.ReadVertex(&v, 1, 0));
    EXPECT_EQ(v.damageMask, 0.0f);
    ASSERT_TRUE(freshAccess.ReadVertex(&v, 0, 0));
    EXPECT_EQ(v.damageMask, 1.0f);
    fresh.Release();
    eDrainDeferredCommands();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

// The bytes the device holds for a vertex block (after the pending uploads went to it).
std::vector<uint8_t> DeviceVertexBytes(eD3DBufferManager& bm, int32_t key, int32_t offset, uint32_t bytes)
{
    // Edits wait in the manager's upload queue; without the flush the lock would show older bytes.
    bm.FlushUploads();
    std::vector<uint8_t> out;
    IDirect3DVertexBuffer9* vb = key != -1 ? bm.VertexBuffer(key) : nullptr;
    void* p = nullptr;
    // The offset is in vertices and is scaled by the block's stride: offset 3 at stride 32 starts
    // at byte 96. A missing key or a failed lock gives an empty vector, so check the size before
    // comparing two results, or two failures would look equal.
    if (vb == nullptr || vb->Lock(uint32_t(offset) * bm.Stride(key), bytes, &p, D3DLOCK_READONLY) != D3D_OK ||
        p == nullptr)
        return out;
    out.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + bytes);
    vb->Unlock();
    return out;
}

// The mask fields (bytes 6-7) of the packed vertices in `bytes`.
std::vector<int16_t> MasksOf(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> masks;
    // A tail shorter than one vertex is ignored. The mask is stored low byte first: bytes 0xFF,
    // 0x7F read as 0x7FFF, or 32767.
    for (size_t at = 0; at + kPackedVertexSize <= bytes.size(); at += kPackedVertexSize)
        masks.push_back(int16_t(uint16_t(bytes[at + 6] | (bytes[at + 7] << 8))));
    return masks;
}

TEST(eSolidPC, CopiedGeometryDrawsFromDeviceBlocksOfItsOwn)
{
    SolidTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    SolidAlignedChunk chunk(nrtools::WriteSolidChunk(SolidSampleMesh()));
    eSolidPC source;
    ASSERT_EQ(source.LoadChunk(chunk.Chunk()), 1);
    eDrainDeferredCommands();
    eSolidPC copy;
    // The refused copy must leave the target usable, since the next line copies into the same
    // object.
    EXPECT_EQ(copy.CopyGeometry(eSolidPC()), 0); // nothing loaded there
    ASSERT_EQ(copy.CopyGeometry(source), 1);
    eDrainDeferredCommands();
    EXPECT_EQ(copy.PendingBlocks().load(), 0);
    ASSERT_EQ(copy.Segments().size(), 2u);
    ASSERT_NE(copy.Mesh(), nullptr);
    EXPECT_EQ(copy.Mesh()->IndexCount(), 9u);
    // Key and offset are compared as a pair, because blocks may share a buffer key and differ only
    // in where they start.
    EXPECT_FALSE(copy.Mesh()->indexKey == source.Mesh()->indexKey &&
                 copy.Mesh()->indexOffset == source.Mesh()->indexOffset);
    // Device bytes of the source from before the edit, kept for the comparison at the end.
    std::vector<std::vector<uint8_t>> before;
    for (size_t i = 0; i < 2; ++i) {
        const eSolidSegment& from = source.Segments()[i];
        const eSolidSegment& own = copy.Segments()[i];
        ASSERT_NE(own.vertexKey, -1) << i;
        EXPECT_FALSE(own.vertexKey == from.vertexKey && own.vertexOffset == from.vertexOffset) << i;
        EXPECT_NE(own.vertexData, from.vertexData) << i;
        EXPECT_EQ(own.indexEnd - own.indexBegin, from.indexEnd - from.indexBegin) << i;
        // The device holds the source's vertices in both blocks.
        before.push_back(DeviceVertexBytes(*ctx.bm, from.vertexKey, from.vertexOffset, from.vertexBytes));
        ASSERT_EQ(before.back().size(), from.vertexBytes) << i;
        EXPECT_EQ(DeviceVertexBytes(*ctx.bm, own.vertexKey, own.vertexOffset, own.vertexBytes), before.back()) << i;
    }
    // Writing the copy's vertices reaches its own block only.
    eSolidVertexAccess access(&copy);
    ASSERT_TRUE(access.SetSegmentMask(0, kPackedMaskDamage));
    const eSolidSegment& own = copy.Segments()[0];
    EXPECT_EQ(MasksOf(DeviceVertexBytes(*ctx.bm, own.vertexKey, own.vertexOffset, own.vertexBytes)),
              std::vector<int16_t>(3, kPackedMaskDamage));
    const eSolidSegment& from = source.Segments()[0];
    EXPECT_EQ(DeviceVertexBytes(*ctx.bm, from.vertexKey, from.vertexOffset, from.vertexBytes), before[0]);
    copy.Release();
    source.Release();
    eDrainDeferredCommands();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

TEST(eSolidPC, VertexMaskFollowsTheTextureEachEntrySamples)
{
    SolidTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    // Three 32-byte segments and a 40-byte one.
    SolidMeshDesc m = SolidSampleMesh();
    // push_back may be given an element of the same vector; the standard library copes with a
    // reallocation here. The new segment repeats segment 1's vertices and index range.
    m.segments.push_back(m.segments[1]);
    SolidSegmentDesc wide;
    wide.stride = 40;
    wide.vertices.assign(80, 0x5A);
    wide.indexStart = 0;
    wide.indexEnd = 3;
    m.segments.push_back(wide);
    SolidAlignedChunk chunk(nrtools::WriteSolidChunk(m));
    eSolidPC pc;
    ASSERT_EQ(pc.LoadChunk(chunk.Chunk()), 1);
    eDrainDeferredCommands();

    constexpr uint32_t kKey = 0x90E719EBu;
    eSolidTextureEntry textures[3];
    textures[0].hash = 0x11111111u;
    textures[1].hash = kKey;
    textures[2].hash = 0x22222222u;
    eSolidPlatform platform;
    platform.pc = &pc;
    platform.entries.assign(4, eSolidMeshEntry{});
    // One row for each 32-byte entry. The key is the hash at table index 1, so {0, 1} selects it
    // and {2} does not; 7 exceeds the table's three entries and has to be skipped, not read.
    struct Case {
        std::vector<uint8_t> samplers; // texture-table indices
        int16_t mask;
    };
    // The second sampler selects the key's texture; the third entry's index lies past the table.
    const Case cases[3] = {{{0, 1}, kPackedMaskDamage}, {{2}, kPackedMaskIntact}, {{0, 7}, kPackedMaskIntact}};
    for (size_t i = 0; i < 4; ++i) {
        eSolidMeshEntry& e = platform.entries[i];
        e.strideWord = pc.Segments()[i].strideWord;
        e.vertexBytes = pc.Segments()[i].vertexBytes;
        // The conditional yields a temporary vector in either branch, and binding it to a const
        // reference keeps it alive for the whole loop body. The fourth entry samples the key's
        // texture too, so only its stride can keep it from being written.
        const std::vector<uint8_t>& samplers = i < 3 ? cases[i].samplers : std::vector<uint8_t>{1};
        e.samplerCount = uint8_t(samplers.size());
        for (size_t j = 0; j < samplers.size(); ++j)
            e.samplerTexture[j] = samplers[j];
    }
    eSolid solid;
    solid.mesh = &platform;
    // The result counts the entries written: three packed ones, without the 40-byte one.
    EXPECT_EQ(eSetSolidVertexMask(&solid, textures, 3, kKey), 3);
    for (size_t i = 0; i < 3; ++i) {
        const eSolidSegment& s = pc.Segments()[i];
        const std::vector<int16_t> want(s.vertexBytes / kPackedVertexSize, cases[i].mask);
        EXPECT_EQ(MasksOf(DeviceVertexBytes(*ctx.bm, s.vertexKey, s.vertexOffset, s.vertexBytes)), want) << i;
        EXPECT_EQ(MasksOf(std::vector<uint8_t>(s.vertexData, s.vertexData + s.vertexBytes)), want) << i;
    }
    EXPECT_EQ(pc.Segments()[3].vertexData[6], 0x5A); // the 40-byte entry is left alone
    // Without a table nothing selects the key.
    EXPECT_EQ(eSetSolidVertexMask(&solid, nullptr, 0, kKey), 3);
    const eSolidSegment& s0 = pc.Segments()[0];
    // The first call gave segment 0 the damage mask, so finding it intact shows that the second
    // call wrote it again.
    EXPECT_EQ(MasksOf(DeviceVertexBytes(*ctx.bm, s0.vertexKey, s0.vertexOffset, s0.vertexBytes)),
              std::vector<int16_t>(3, kPackedMaskIntact));
    // platform and pc are locals, so the links to them are cut before they are released or go out
    // of scope.
    solid.mesh = nullptr;
    platform.pc = nullptr;
    pc.Release();
    eDrainDeferredCommands();
    EXPECT_EQ(ctx.dev.NewErrors(), 0u);
}

TEST(eSolidPC, RelocatedIndexRangesAreByteOffsets)
{
    SolidTestContext ctx;
    SolidMeshDesc m = SolidSampleMesh();
    m.relocationFlag = 1;
    // With the flag set the range is in bytes of 16-bit indices: 12 / 2 = 6 and 18 / 2 = 9, the
    // same ranges as in the plain sample mesh.
    m.segments[0].indexEnd = 12; // bytes
    m.segments[1].indexStart = 12;
    m.segments[1].indexEnd = 18;
    const std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(m);
    SolidAlignedChunk chunk(bytes);
    eSolidPC solid;
    ASSERT_EQ(solid.LoadChunk(chunk.Chunk()), 1);
    EXPECT_EQ(solid.Segments()[1].indexBegin - solid.Mesh()->indexData, 6);
    EXPECT_EQ(solid.Segments()[1].indexEnd - solid.Mesh()->indexData, 9);
    eDrainDeferredCommands(); // the block creations write into the solid: let them run first
    solid.Release();
    eDrainDeferredCommands();
}

TEST(eSolidPC, BadChunksAreRefusedWithAMessage)
{
    SolidTestContext ctx;
    // Each case damages one field of a good mesh, so the message can be tied to that field. For
    // example, 2 + 5 triangles ask for 21 indices where 9 exist, and 96 bytes are not a multiple
    // of 28. A null message marks the case that is spoiled in the written bytes instead.
    struct SolidBadCase {
        const char* name;
        void (*spoil)(SolidMeshDesc&);
        const char* message;
    } cases[] = {
        {"segment count", [](SolidMeshDesc& m) { m.segmentCount = 3; }, "segment count exceeds"},
        {"index range", [](SolidMeshDesc& m) { m.segments[1].indexEnd = 10; }, "index range"},
        {"reversed range", [](SolidMeshDesc& m) { m.segments[0].indexStart = 7; }, "index range"},
        {"index count", [](SolidMeshDesc& m) { m.triangleCount1 = 5; }, "index count exceeds"},
        {"stride", [](SolidMeshDesc& m) { m.segments[0].stride = 28; }, "whole number of strides"},
        {"vertex size", [](SolidMeshDesc& m) { m.segments[0].vertexBytes = 128; }, "vertex size exceeds"},
        {"bone indices", [](SolidMeshDesc& m) { m.segments[0].boneCount = 11; }, "more than 10"},
        {"skinning", [](SolidMeshDesc& m) { m.skinning->countC = 40; }, "skinning"},
        {"counted array", [](SolidMeshDesc& m) { m.countedArray = std::vector<uint32_t>{}; }, nullptr},
    };
    for (const SolidBadCase& c : cases) {
        SolidMeshDesc m = SolidSampleMesh();
        c.spoil(m);
        std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(m);
        if (!c.message) {
            // A counted array whose count claims more than its data.
            for (size_t at = 8; at + 8 <= bytes.size(); at += 4) {
                // The scan goes word by word from the end of the outer header and takes the first
                // word equal to the id.
                uint32_t id;
                std::memcpy(&id, bytes.data() + at, 4);
                if (id == kSolidCountedArrayChunk) {
                    uint32_t size;
                    std::memcpy(&size, bytes.data() + at + 4, 4);
                    const uint32_t huge = 1000;
                    // The array is empty, so the last word of the sub-chunk's data is its count.
                    // Claiming 1000 entries there makes the count exceed the data.
                    std::memcpy(bytes.data() + at + 8 + size - 4, &huge, 4);
                    break;
                }
            }
        }
        SolidAlignedChunk chunk(bytes);
        SolidMessages messages;
        eSolidPC solid;
        const uint32_t commandsBefore = eDeferredCommandCount();
        EXPECT_EQ(solid.LoadChunk(chunk.Chunk()), 0) << c.name;
        EXPECT_EQ(solid.Mesh(), nullptr) << c.name;
        // A refusal must leave the queue as it was: a creation queued before the fault was found
        // would later write into a mesh that does not exist.
        EXPECT_EQ(eDeferredCommandCount(), commandsBefore) << c.name;
        EXPECT_NE(messages.text.find("bad solid chunk"), std::string::npos) << c.name;
        if (c.message) {
            EXPECT_NE(messages.text.find(c.message), std::string::npos) << c.name << ": " << messages.text;
        }
    }

    // A sub-chunk whose size runs past the solid, and a truncated header.
    std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(SolidSampleMesh());
    // The outer size is cut by 40 bytes while the bytes themselves stay in the buffer, so a
    // sub-chunk now ends beyond the solid's declared end.
    const uint32_t bodySize = uint32_t(bytes.size() - 8) - 40;
    std::memcpy(bytes.data() + 4, &bodySize, 4);
    SolidAlignedChunk cut(bytes);
    SolidMessages messages;
    eSolidPC solid;
    EXPECT_EQ(solid.LoadChunk(cut.Chunk()), 0);
    EXPECT_NE(messages.text.find("past"), std::string::npos);
}

} // namespace
