/*
 * Drives the vertex and index buffer manager over a null Direct3D device and compares two copies
 * of the data: the shadow memory that callers write into, and the device buffer read back through
 * a lock. A write goes from lock to shadow to unlock, and then reaches the device either at once,
 * when the thread holds the render role, or at the next flush. Block creation and flushing
 * therefore run inside a role scope, which a test leaves when it wants the queued path. The
 * manager registers itself globally while it lives, so each test builds its own after the device
 * and destroys it first.
 */
#include "game/render/device/eD3DBufferManager.h"

#include "game/render/device/eDeferredCommands.h"

#include "eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace host::d3d9;

namespace {

// The render-thread role for the scope (the buffer manager's device side; the block creators act
// at once, through the buffer manager's block hooks).
struct BufferRenderRole {
    // Tied to the scope so that the role is also given back when an ASSERT returns early from a
    // test; a role left claimed would turn the next test's queued unlocks into direct writes.
    BufferRenderRole() { eClaimRenderThreadRoleForTests(true); }
    ~BufferRenderRole() { eClaimRenderThreadRoleForTests(false); }
};

// Reads back what the device buffer holds, not the shadow. A null buffer or a failing lock gives
// an empty vector, which cannot equal the non-empty patterns it is compared with, so a failed read
// shows up as a mismatch in the EXPECT_EQ checks.
std::vector<uint8_t> BufferDeviceBytes(IDirect3DVertexBuffer9* vb, uint32_t at, uint32_t bytes)
{
    void* p = nullptr;
    std::vector<uint8_t> out;
    if (vb && SUCCEEDED(vb->Lock(at, bytes, &p, D3DLOCK_NOOVERWRITE)) && p) {
        out.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + bytes);
        vb->Unlock();
    }
    return out;
}

// Steps by 7 modulo 256, so neighbouring bytes differ and a shifted copy is noticed: seed 3 gives
// 3, 10, 17 and so on. Different seeds give different data.
std::vector<uint8_t> BufferPattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(seed + i * 7);
    return v;
}

TEST(eD3DBufferManager, PoolsByStrideAlignedShadowsAndOversizeRefused)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    BufferRenderRole role;
    auto bm = std::make_unique<eD3DBufferManager>(dev.device);
    EXPECT_EQ(eGetBufferManager(), bm.get());

    int32_t o32 = 0, o40 = 0;
    const int32_t k32 = bm->AllocateVertexBlock(32, 3200, &o32);
    const int32_t k40 = bm->AllocateVertexBlock(40, 4000, &o40);
    // Keys number the pools in the order they were made, whatever their stride: the 32-byte pool
    // is 0 and the 40-byte pool 1. Both blocks start at 0 because each is the first in its own
    // pool.
    EXPECT_EQ(k32, 0);
    EXPECT_EQ(k40, 1);
    EXPECT_EQ(o32, 0);
    EXPECT_EQ(o40, 0);
    EXPECT_EQ(bm->Stride(k32), 32u);
    EXPECT_EQ(bm->Stride(k40), 40u);
    for (int32_t key : {k32, k40})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bm->Shadow(key)) % eD3DBufferManager::kShadowAlignment, 0u);

    // Larger than a whole pool: refused, no pool added.
    int32_t off = 7;
    EXPECT_EQ(bm->AllocateVertexBlock(32, eD3DBufferManager::kVertexPoolBytes + 32, &off), -1);
    // The offset went in as 7, so reading -1 shows that a refusal writes the output and does not
    // leave the old value.
    EXPECT_EQ(off, -1);
    EXPECT_EQ(bm->AllocateIndexBlock(eD3DBufferManager::kIndexPoolBytes + 2, &off), -1);
    EXPECT_EQ(bm->VertexPoolCount(), 2u);
    EXPECT_EQ(bm->IndexPoolCount(), 0u);

    // A full pool makes a second one of the same stride.
    int32_t big = 0;
    // The first pool already holds 3,200 bytes, so this request takes exactly what is left and
    // still gets the first key. The 64 bytes after it no longer fit there and open pool 2, where
    // they start at 0.
    EXPECT_EQ(bm->AllocateVertexBlock(32, eD3DBufferManager::kVertexPoolBytes - 3200, &big), k32);
    EXPECT_EQ(bm->AllocateVertexBlock(32, 64, &big), 2);
    EXPECT_EQ(big, 0);

    int32_t io = 0;
    const int32_t ik = bm->AllocateIndexBlock(600, &io);
    // Index keys have the top bit set, with the pool number below it. They are negative as
    // int32_t, so a failed creation has to be recognised by comparing with -1, not by testing for
    // a value below zero.
    EXPECT_EQ(uint32_t(ik), 0x80000000u);
    EXPECT_EQ(io, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bm->Shadow(ik)) % eD3DBufferManager::kShadowAlignment, 0u);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(eD3DBufferManager, MainThreadUnlockQueuesUploadThatFlushCopies)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    auto bm = std::make_unique<eD3DBufferManager>(dev.device);
    int32_t key = -1, offset = -1;
    {
        BufferRenderRole role;
        // No initial data and no counter: both may be null. The second block of the same size
        // starts at 320 / 32 = 10, since offsets count elements and not bytes.
        eCreateVertexBlock(&key, &offset, 32, 320, nullptr, nullptr);
        int32_t second = -1;
        eCreateVertexBlock(&key, &second, 32, 320, nullptr, nullptr);
        offset = second; // work on the block at element 10
    }
    ASSERT_EQ(key, 0);
    ASSERT_EQ(offset, 10);

    const std::vector<uint8_t> data = BufferPattern(64, 3);
    uint8_t* p = bm->LockVertices(key, offset, 64, 2);
    // The last lock argument counts elements from the start of the block, so the address is (10 +
    // 2) * 32 = 384 bytes into the pool's shadow.
    ASSERT_EQ(p, bm->Shadow(key) + (10 + 2) * 32);
    std::memcpy(p, data.data(), data.size());
    EXPECT_EQ(bm->PendingLockCount(), 1u);

    // An unlock of a pair that was never locked leaves the queues alone.
    bm->UnlockVertices(key, offset, 3);
    EXPECT_EQ(bm->PendingLockCount(), 1u);
    EXPECT_EQ(bm->PendingUploadCount(), 0u);

    // The role scope has ended, so this unlock may only move the entry from the lock queue to the
    // upload queue. The device buffer must still differ from the data until a flush.
    bm->UnlockVertices(key, offset, 2);
    EXPECT_EQ(bm->PendingLockCount(), 0u);
    EXPECT_EQ(bm->PendingUploadCount(), 1u);
    EXPECT_NE(BufferDeviceBytes(bm->VertexBuffer(key), 12 * 32, 64), data);

    {
        BufferRenderRole role;
        bm->FlushUploads();
    }
    EXPECT_EQ(bm->PendingUploadCount(), 0u);
    // Element 12 of a 32-byte stride is byte 384, the same place in the device buffer as in the
    // shadow.
    EXPECT_EQ(BufferDeviceBytes(bm->VertexBuffer(key), 12 * 32, 64), data);

    // Out-of-range locks give nothing.
    EXPECT_EQ(bm->LockVertices(key, int32_t(eD3DBufferManager::kVertexPoolBytes / 32), 32, 0), nullptr);
    // Only pool 0 exists, so key 5 names no pool, and -1 is the key a refused allocation returns.
    // The check before these uses the first element past the pool's end.
    EXPECT_EQ(bm->LockVertices(5, 0, 32, 0), nullptr);
    EXPECT_EQ(bm->LockVertices(-1, 0, 32, 0), nullptr);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(eD3DBufferManager, RenderThreadUnlockWritesThrough)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    auto bm = std::make_unique<eD3DBufferManager>(dev.device);
    BufferRenderRole role;
    int32_t key = -1, offset = -1;
    eCreateVertexBlock(&key, &offset, 16, 160, nullptr, nullptr);
    const std::vector<uint8_t> data = BufferPattern(32, 11);
    uint8_t* p = bm->LockVertices(key, offset, 32, 1);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, data.data(), 32);
    // With the role held, the unlock copies to the device itself and leaves no upload behind.
    // Element 1 of a 16-byte stride is read back from byte 16.
    bm->UnlockVertices(key, offset, 1);
    EXPECT_EQ(bm->PendingUploadCount(), 0u);
    EXPECT_EQ(BufferDeviceBytes(bm->VertexBuffer(key), 16, 32), data);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(eD3DBufferManager, IndexReleaseTakesEffectAtTheNextFlush)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    auto bm = std::make_unique<eD3DBufferManager>(dev.device);
    BufferRenderRole role;
    int32_t key = -1, offset = -1;
    const std::vector<uint8_t> data = BufferPattern(12, 1);
    std::atomic<int32_t> pending{1};
    eCreateIndexBlock(&key, &offset, 12, data.data(), &pending);
    // The counter drops by one once the block has been made and filled, here from 1 to 0.
    EXPECT_EQ(pending.load(), 0);
    ASSERT_NE(key, -1);
    EXPECT_EQ(std::memcmp(bm->Shadow(key), data.data(), 12), 0);

    bm->PushIndexRelease(key, offset);
    bm->PushIndexRelease(-1, 0); // ignored
    EXPECT_EQ(bm->IndexReleaseCount(), 1u);
    int used = 0;
    // The walk visits free blocks as well as used ones, so the flag is summed to count only the
    // used. The block must still be used here: the release is only queued, and takes effect in the
    // flush below.
    bm->Allocator(key)->ForEachBlock([&](int32_t, int32_t, bool u) { used += u; });
    EXPECT_EQ(used, 1);
    bm->FlushUploads();
    used = 0;
    bm->Allocator(key)->ForEachBlock([&](int32_t, int32_t, bool u) { used += u; });
    EXPECT_EQ(used, 0);
    EXPECT_EQ(bm->IndexReleaseCount(), 0u);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(eD3DBufferManager, MeshWrittenBeforeResetDrawsWithoutReload)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    auto bm = std::make_unique<eD3DBufferManager>(dev.device);
    BufferRenderRole role;
    // A triangle: three 16-byte vertices and three indices.
    const float verts[12] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    const uint16_t idx[3] = {0, 1, 2};
    int32_t vk = -1, vo = -1, ik = -1, io = -1;
    // The vertices are 3 * 16 = 48 bytes. They are written once here and not again, so whatever
    // the buffer holds after the reset can come only from the shadow.
    eCreateVertexBlock(&vk, &vo, 16, sizeof verts, verts, nullptr);
    eCreateIndexBlock(&ik, &io, sizeof idx, idx, nullptr);
    ASSERT_NE(vk, -1);
    ASSERT_NE(ik, -1);

    // Direct3D 9 refuses a Reset while default-pool resources are alive, so the manager has to let
    // go of its buffers first and make them again afterwards, under the same keys.
    bm->OnDeviceLost();
    EXPECT_EQ(bm->VertexBuffer(vk), nullptr);
    D3DPRESENT_PARAMETERS pp = dev.control->Presentation();
    ASSERT_EQ(dev.device->Reset(&pp), D3D_OK);
    bm->OnDeviceReset();
    ASSERT_NE(bm->VertexBuffer(vk), nullptr);

    std::vector<uint8_t> want(sizeof verts);
    std::memcpy(want.data(), verts, sizeof verts);
    EXPECT_EQ(BufferDeviceBytes(bm->VertexBuffer(vk), uint32_t(vo) * 16, sizeof verts), want);

    // One four-float position is 16 bytes, matching the stride of the pool and of the stream set
    // below.
    static const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                                 D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(dev.device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    dev.device->SetVertexDeclaration(decl);
    dev.device->SetStreamSource(0, bm->VertexBuffer(vk), 0, 16);
    dev.device->SetIndices(bm->IndexBuffer(ik));
    dev.device->BeginScene();
    // The stream is bound at byte 0 of the whole pool, so the block's place is given in the draw:
    // its element offset as base vertex and the index offset as start index.
    EXPECT_EQ(dev.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, vo, 0, 3, uint32_t(io), 1), D3D_OK);
    dev.device->EndScene();
    // The device keeps references to what is bound, so the bindings are cleared before the
    // declaration and the buffers are released.
    dev.device->SetStreamSource(0, nullptr, 0, 0);
    dev.device->SetIndices(nullptr);
    dev.device->SetVertexDeclaration(nullptr);
    decl->Release();
    EXPECT_EQ(dev.control->Stats().indexedDraws, 1u);
    EXPECT_EQ(dev.NewErrors(), 0u) << dev.control->LastValidationMessage();
    // Destroys the manager while the render role is still held; at the end of the scope the role
    // would go first.
    bm.reset();
}

TEST(eD3DBufferManager, PoolFallsBackToSystemMemory)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    // Refuses vertex buffers in the default pool only, so the manager's second try, in system
    // memory, succeeds.
    dev.control->SetCreateFilter([](const NullCreateRequest& r) {
        return r.type == D3DRTYPE_VERTEXBUFFER && r.pool == D3DPOOL_DEFAULT ? E_OUTOFMEMORY : D3D_OK;
    });
    auto bm = std::make_unique<eD3DBufferManager>(dev.device);
    BufferRenderRole role;
    int32_t o = -1;
    const int32_t k = bm->AllocateVertexBlock(32, 64, &o);
    ASSERT_EQ(k, 0);
    EXPECT_EQ(bm->VertexBuffer(k)->GetPool(), D3DPOOL_SYSTEMMEM);

    // Neither pool: the allocation is refused instead of adding pools for ever.
    dev.control->SetCreateFilter([](const NullCreateRequest& r) {
        return r.type == D3DRTYPE_VERTEXBUFFER ? E_OUTOFMEMORY : D3D_OK;
    });
    // Stride 48 matches no existing pool, so this has to try to make one. With both memory pools
    // refused the count stays at the one pool made above.
    EXPECT_EQ(bm->AllocateVertexBlock(48, 96, &o), -1);
    EXPECT_EQ(bm->VertexPoolCount(), 1u);
    dev.control->SetCreateFilter(nullptr);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

// The run's report is made after the device (and its buffer manager) have gone: the counts of what
// was made and released stay.
TEST(eD3DBufferManager, RunCountsOutliveTheBufferManager)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    // The counts run on over all managers of the process, including those of earlier tests, so
    // only differences between two readings mean anything.
    const eBufferRunStats before = eGetBufferRunStats();
    {
        auto bm = std::make_unique<eD3DBufferManager>(dev.device);
        BufferRenderRole role;
        int32_t vk = -1, vo = -1, ik = -1, io = -1, refused = -1, ro = -1;
        eCreateVertexBlock(&vk, &vo, 32, 320, nullptr, nullptr);
        eCreateIndexBlock(&ik, &io, 12, nullptr, nullptr);
        // One stride larger than a whole pool, so it is refused; the counts below must show
        // neither a block nor a pool for it.
        eCreateVertexBlock(&refused, &ro, 32, eD3DBufferManager::kVertexPoolBytes + 32, nullptr, nullptr);
        ASSERT_NE(vk, -1);
        ASSERT_NE(ik, -1);
        EXPECT_EQ(refused, -1);
        eReleaseVertexBlock(vk, vo);
        eReleaseVertexBlock(vk, vo); // a second release frees nothing
        eReleaseIndexBlock(ik, io);
        // The index release is only queued until a flush, so it has to be carried out before the
        // manager goes for the count to include it.
        bm->FlushUploads();
    }
    EXPECT_EQ(eGetBufferManager(), nullptr);
    const eBufferRunStats after = eGetBufferRunStats();
    EXPECT_EQ(after.managersMade - before.managersMade, 1u);
    EXPECT_EQ(after.vertexPoolsMade - before.vertexPoolsMade, 1u);
    EXPECT_EQ(after.indexPoolsMade - before.indexPoolsMade, 1u);
    EXPECT_EQ(after.vertexBlocksMade - before.vertexBlocksMade, 1u);
    EXPECT_EQ(after.vertexBlocksReleased - before.vertexBlocksReleased, 1u);
    EXPECT_EQ(after.indexBlocksMade - before.indexBlocksMade, 1u);
    EXPECT_EQ(after.indexBlocksReleased - before.indexBlocksReleased, 1u);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(eD3DBufferManager, RawIndexBufferFailingInBothPoolsSkipsTheCopyAndCountsDown)
{
    eResourceTestDevice dev;
    ASSERT_TRUE(dev.Ok());
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    // One count for each of the two creations below, the one that falls back and the one that
    // fails.
    std::atomic<int32_t> pending{2};

    IDirect3DIndexBuffer9* ib = nullptr;
    dev.control->SetCreateFilter([](const NullCreateRequest& r) {
        return r.type == D3DRTYPE_INDEXBUFFER && r.pool == D3DPOOL_DEFAULT ? E_OUTOFMEMORY : D3D_OK;
    });
    EXPECT_EQ(eCreateRawIndexBufferNow(dev.device, &ib, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, sizeof idx, idx, &pending),
              D3D_OK);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(ib->GetPool(), D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(pending.load(), 1);
    ib->Release();

    dev.control->SetCreateFilter([](const NullCreateRequest& r) {
        return r.type == D3DRTYPE_INDEXBUFFER ? E_OUTOFMEMORY : D3D_OK;
    });
    // A non-null junk value that must not be dereferenced: finding null afterwards shows that the
    // failing call wrote the output itself.
    ib = reinterpret_cast<IDirect3DIndexBuffer9*>(uintptr_t(1));
    EXPECT_LT(eCreateRawIndexBufferNow(dev.device, &ib, D3DPOOL_DEFAULT, D3DUSAGE_WRITEONLY, sizeof idx, idx, &pending),
              0);
    EXPECT_EQ(ib, nullptr);
    // The counter falls on failure too; otherwise anyone waiting for it to reach zero would wait
    // for ever.
    EXPECT_EQ(pending.load(), 0);
    dev.control->SetCreateFilter(nullptr);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

} // namespace
