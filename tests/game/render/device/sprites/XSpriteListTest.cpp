/*
 * Drives the sprite list on a null D3D9 device and reads that device's counters to see what was
 * locked, bound and drawn. Sprites are written into the current slot's own memory, and a draw
 * copies the filled part into the slot's block of a pooled vertex buffer. AdvanceSlot turns
 * through four slots and empties the one it reaches, so tests read CurrentSlot after advancing,
 * then fill and draw that slot. Most tests build a SpriteListRig before their list, so the list is
 * destroyed while the device and buffer manager still exist. The hook tests work on global lists
 * that outlive any rig.
 */
#include "game/render/device/sprites/XSpriteList.h"

#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/views/eRenderViews.h"

#include "../eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace host::d3d9;

namespace {

// A null device as the renderer's device, a buffer manager on it, and the render-thread role (the
// deferred creators act at once).
struct SpriteListRig {
    // Declared first, so the device is built before the buffer manager that uses it and destroyed
    // after it.
    eResourceTestDevice dev;
    std::unique_ptr<eD3DBufferManager> buffers;
    // Read by the member initialiser, before the constructor body overwrites the global; the
    // destructor puts it back.
    IDirect3DDevice9* previous = gD3DDevice;

    SpriteListRig()
    {
        // Has to be held before a list's Init runs: the tests read the vertex keys straight after
        // Init, which a queued creation would not have filled yet.
        eClaimRenderThreadRoleForTests(true);
        buffers = std::make_unique<eD3DBufferManager>(dev.device);
        gD3DDevice = dev.device;
        // The caches are global and describe whichever device was current, so they are dropped at
        // each change of gD3DDevice, here and in the destructor.
        InvalidateStateCaches();
        dev.device->BeginScene();
        dev.device->SetFVF(0x002); // positions: the list's draw leaves the declaration to its set-up
    }
    ~SpriteListRig()
    {
        dev.device->EndScene();
        gD3DDevice = previous;
        InvalidateStateCaches();
        // The manager goes while its device and the render-thread role are still there; the role
        // is given up last.
        buffers.reset();
        eClaimRenderThreadRoleForTests(false);
    }
};

// Gives byte b of sprite s the value seed + s * 31 + b, modulo 256: with seed 5 sprite 1 starts at
// 36, so sprites copied to the wrong place show up in a compare. The current slot needs room for
// all the sprites. A failed ASSERT leaves only this helper, and the calling test runs on.
void SpriteListFill(XSpriteList& list, uint32_t sprites, uint8_t seed)
{
    for (uint32_t s = 0; s < sprites; ++s) {
        uint8_t* v = list.AddSprite();
        ASSERT_NE(v, nullptr);
        // AddSprite hands out room for four vertices, 208 bytes in the 52-byte format.
        for (uint32_t b = 0; b < 4 * list.VertexSize(); ++b)
            v[b] = uint8_t(seed + s * 31 + b);
    }
}

} // namespace

TEST(XSpriteList, InitMakesFourBatchesAndTheQuadPattern)
{
    SpriteListRig rig;
    ASSERT_TRUE(rig.dev.Ok());
    XSpriteList list(XSpriteList::kVertexSize52);
    EXPECT_FALSE(list.Enabled());
    ASSERT_TRUE(list.Init(2));
    EXPECT_TRUE(list.Enabled());
    EXPECT_EQ(list.SpriteCapacity(), 2u);
    EXPECT_EQ(list.VertexCapacity(), 8u);
    // Sprite s uses the vertices 4s + {0, 1, 2, 0, 2, 3}, two triangles sharing the diagonal 0-2;
    // for s = 1 that is 4, 5, 6, 4, 6, 7.
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    ASSERT_NE(list.IndexData(), nullptr);
    EXPECT_EQ(std::memcmp(list.IndexData(), expected, sizeof expected), 0);
    EXPECT_NE(list.IndexBuffer(), nullptr);
    for (int slot = 0; slot < XSpriteList::kSlots; ++slot) {
        EXPECT_EQ(list.Count(slot), 0u);
        // A key of -1 means that the slot holds no vertex block.
        EXPECT_NE(list.VertexKey(slot), -1);
        EXPECT_NE(list.SlotVertices(slot), nullptr);
    }
    // Released before the error count is read, so that errors raised by the release are counted
    // too.
    list.Release();
    EXPECT_EQ(rig.dev.NewErrors(), 0u);
}

TEST(XSpriteList, CapacityTwoThousandAsksFor416000BytesPerBatch)
{
    SpriteListRig rig;
    // These totals do not belong to the rig, so the test compares differences and not absolute
    // numbers.
    const eBufferRunStats before = eGetBufferRunStats();
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(2000));
    EXPECT_EQ(eGetBufferRunStats().vertexBlocksMade - before.vertexBlocksMade, 4u);
    // Blocks of 8000 vertices of 52 bytes each (416,000 bytes): consecutive in one pool.
    for (int slot = 1; slot < XSpriteList::kSlots; ++slot) {
        EXPECT_EQ(list.VertexKey(slot), list.VertexKey(0));
        // Offsets count vertices, not bytes: 2000 sprites of 4 vertices put the next slot 8000
        // further on. A byte position needs the stride multiplied in.
        EXPECT_EQ(list.VertexOffset(slot) - list.VertexOffset(slot - 1), 8000);
    }
    EXPECT_EQ(rig.buffers->Stride(list.VertexKey(0)), 52u);
}

TEST(XSpriteList, ThreeSpritesLockTwelveVerticesAndDrawSixTriangles)
{
    SpriteListRig rig;
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(16));
    // Slot 1 has its own block behind slot 0's, so a draw that ignored the slot's offset would
    // fail the compare at the end.
    list.AdvanceSlot(); // slot 1
    const int slot = list.CurrentSlot();
    SpriteListFill(list, 3, 5);
    // Reset after Init and the fill, so the numbers below belong to the one Draw.
    rig.dev.control->ResetStats();
    list.Draw(slot);
    const NullDeviceStats stats = rig.dev.control->Stats();
    EXPECT_EQ(stats.locks, 1u);
    // Only the filled part is locked: 3 sprites * 4 vertices * 52 bytes = 624 bytes, where the
    // whole slot of 16 sprites would be 3328.
    EXPECT_EQ(stats.lockedBytes, 12u * 52u);
    EXPECT_EQ(stats.indexedDraws, 1u);
    EXPECT_EQ(stats.primitives, 6u);
    EXPECT_EQ(list.DrawCount(), 1u);
    EXPECT_EQ(rig.dev.NewErrors(), 0u) << rig.dev.control->LastValidationMessage();

    // The vertices reached the device buffer at the slot's first vertex; stream 0 has stride 52.
    IDirect3DVertexBuffer9* vb = rig.buffers->VertexBuffer(list.VertexKey(slot));
    UINT offset = 1, stride = 0;
    EXPECT_EQ(rig.dev.control->BoundStream(0, &offset, &stride), vb);
    EXPECT_EQ(stride, 52u);
    EXPECT_EQ(rig.dev.control->BoundIndices(), list.IndexBuffer());
    void* p = nullptr;
    // Lock takes bytes, hence the offset times 52. D3DLOCK_NOOVERWRITE leaves the contents in
    // place, so what Draw wrote can be read back.
    ASSERT_EQ(vb->Lock(uint32_t(list.VertexOffset(slot)) * 52, 12 * 52, &p, D3DLOCK_NOOVERWRITE), 0);
    EXPECT_EQ(std::memcmp(p, list.SlotVertices(slot), 12 * 52), 0);
    vb->Unlock();
}

TEST(XSpriteList, NothingIsDrawnForAnEmptySlotADisabledListOrAMissingBuffer)
{
    SpriteListRig rig;
    // Each case takes away one thing a draw needs. The flags are applied in the order drop, Init,
    // fill, release, and every case has to end with no device draw and a DrawCount of 0.
    struct Case {
        const char* name;
        bool init;
        uint32_t sprites;
        bool release;
        bool dropBufferManager;
    };
    const Case cases[] = {
        {"empty slot", true, 0, false, false},
        {"never initialised", false, 0, false, false},
        {"released", true, 2, true, false},
        {"no vertex buffer", true, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XSpriteList list(XSpriteList::kVertexSize24);
        // Comes before Init because Init is what asks for the blocks. Init still succeeds and the
        // fill still works without a manager, since the slots' own memory does not depend on the
        // device; only the draw is left out.
        if (c.dropBufferManager)
            rig.buffers.reset(); // the blocks cannot be made: the keys stay -1
        if (c.init) {
            ASSERT_TRUE(list.Init(4));
        }
        if (c.sprites)
            SpriteListFill(list, c.sprites, 1);
        if (c.release)
            list.Release();
        rig.dev.control->ResetStats();
        list.Draw(list.CurrentSlot());
        EXPECT_EQ(rig.dev.control->Stats().draws, 0u);
        EXPECT_EQ(list.DrawCount(), 0u);
        if (c.dropBufferManager) {
            // The list lets go before a new manager exists, so it takes no keys from the time
            // without one into the new manager.
            list.Release();
            rig.buffers = std::make_unique<eD3DBufferManager>(rig.dev.device);
        }
    }
}

TEST(XSpriteList, AFullSlotDropsAndTheNextSlotStartsEmpty)
{
    SpriteListRig rig;
    XSpriteList list(XSpriteList::kVertexSize24);
    ASSERT_TRUE(list.Init(2));
    EXPECT_NE(list.AddSprite(), nullptr);
    EXPECT_NE(list.AddSprite(), nullptr);
    // With a capacity of 2 the third request gets null and adds to Dropped, while the count stays
    // at 2. Callers have to check the pointer before writing.
    EXPECT_EQ(list.AddSprite(), nullptr);
    EXPECT_EQ(list.Count(0), 2u);
    EXPECT_EQ(list.Dropped(), 1u);
    // Four slots in turn; coming back to slot 0 empties it.
    for (int expected : {1, 2, 3, 0}) {
        list.AdvanceSlot();
        EXPECT_EQ(list.CurrentSlot(), expected);
        EXPECT_EQ(list.Count(expected), 0u);
    }
    // SetCount addresses a slot by number; the current slot is 0 again at this point.
    list.SetCount(2, 99);
    EXPECT_EQ(list.Count(2), 2u); // clamped to the capacity
}

TEST(XSpriteList, InitRefusesCapacitiesThatDoNotFitSixteenBitIndices)
{
    SpriteListRig rig;
    XSpriteList list;
    // A refused Init leaves the list disabled but reusable: the same object accepts a valid
    // capacity below.
    EXPECT_FALSE(list.Init(0));
    EXPECT_FALSE(list.Init(XSpriteList::kMaxSprites + 1));
    EXPECT_FALSE(list.Enabled());
    EXPECT_TRUE(list.Init(XSpriteList::kMaxSprites));
    // The last of the 6 * n indices is vertex 3 of the last sprite, 4 * n - 1; for 2 sprites index
    // 11 holds 7. At kMaxSprites this largest value still has to fit a uint16_t.
    EXPECT_EQ(list.IndexData()[6 * XSpriteList::kMaxSprites - 1], uint16_t(4 * XSpriteList::kMaxSprites - 1));
}

TEST(XSpriteList, ReleaseReturnsEveryBlockAndBufferAndMayRunTwice)
{
    SpriteListRig rig;
    // The device may hold index buffers of its own, so the test works from this starting count.
    const size_t indexBuffersBefore = rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER);
    const eBufferRunStats before = eGetBufferRunStats();
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(8));
    EXPECT_EQ(rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER), indexBuffersBefore + 1);
    // The second call finds nothing left to give back: the released total below has to be 4, one
    // per slot, and not 8.
    list.ReleaseDeviceData();
    list.Release();
    EXPECT_EQ(eGetBufferRunStats().vertexBlocksReleased - before.vertexBlocksReleased, 4u);
    EXPECT_EQ(rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER), indexBuffersBefore);
    for (int slot = 0; slot < XSpriteList::kSlots; ++slot) {
        EXPECT_EQ(list.VertexKey(slot), -1);
        EXPECT_EQ(list.SlotVertices(slot), nullptr);
    }
    EXPECT_FALSE(list.Enabled());
    EXPECT_EQ(list.AddSprite(), nullptr);
    // A second Init after the release works again.
    EXPECT_TRUE(list.Init(8));
    EXPECT_NE(list.AddSprite(), nullptr);
}

namespace {
// The binder receives only a view and a texture, so what it saw is kept in globals for the test to
// read afterwards.
const eViewSnapshot* gSpriteListBoundView = nullptr;
IDirect3DBaseTexture9* gSpriteListBoundTexture = nullptr;
// Starts at a value no real count reaches, so a binder that never ran cannot pass for one that ran
// before the first draw.
uint64_t gSpriteListDrawsAtBind = ~0ull;
// Points into the rig of the running test. It has to be set before a draw calls the binder, which
// reads through it unchecked.
NullDeviceControl* gSpriteListControl = nullptr;
void SpriteListRecordingBinder(const eViewSnapshot* view, IDirect3DBaseTexture9* texture)
{
    gSpriteListBoundView = view;
    gSpriteListBoundTexture = texture;
    gSpriteListDrawsAtBind = gSpriteListControl->Stats().draws;
}
} // namespace

TEST(XSpriteList, DrawInViewBindsTheListsSetUpBeforeDrawing)
{
    SpriteListRig rig;
    gSpriteListControl = rig.dev.control;
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(4));
    SpriteListFill(list, 1, 9);
    // A made-up address: the binder only stores it for the compare and never reads through it.
    auto* texture = reinterpret_cast<IDirect3DBaseTexture9*>(uintptr_t(0x1230));
    list.SetBinder(&SpriteListRecordingBinder, texture);
    eViewSnapshot view;
    rig.dev.control->ResetStats();
    list.DrawInView(&view, 0);
    EXPECT_EQ(gSpriteListBoundView, &view);
    EXPECT_EQ(gSpriteListBoundTexture, texture);
    // No draws when the binder ran and one afterwards: together with the next check this proves
    // the order of binding and drawing.
    EXPECT_EQ(gSpriteListDrawsAtBind, 0u);
    EXPECT_EQ(rig.dev.control->Stats().indexedDraws, 1u);
    EXPECT_EQ(rig.dev.control->Stats().primitives, 2u);
}

TEST(XSpriteList, TheFrameKickAdvancesEveryGlobalList)
{
    // The hook table is shared by the whole process, so it is cleared before and after the test.
    eResetRenderHooks();
    eInstallSpriteListHooks();
    // The global lists keep their slot from earlier tests, so the expectations are relative: from
    // slot 3, (3 + 1) & 3 gives 0.
    const int spark = eGetSparkList().CurrentSlot();
    const int flare = eGetFlareList().CurrentSlot();
    const int skid = eGetSkidList(1).CurrentSlot();
    eCallRenderHook(eRenderHook::AdvanceSpriteLists);
    EXPECT_EQ(eGetSparkList().CurrentSlot(), (spark + 1) & 3);
    EXPECT_EQ(eGetFlareList().CurrentSlot(), (flare + 1) & 3);
    EXPECT_EQ(eGetSkidList(1).CurrentSlot(), (skid + 1) & 3);
    EXPECT_EQ(eGetSparkList().VertexSize(), 52u);
    EXPECT_EQ(eGetSkidList(0).VertexSize(), 24u);
    EXPECT_EQ(eStandInCount(eRenderHook::AdvanceSpriteLists), 0u);
    eResetRenderHooks();
}

TEST(XSpriteList, AResetGivesBackTheDeviceDataAndKeepsTheFilledSlots)
{
    SpriteListRig rig;
    const size_t indexBuffersBefore = rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER);
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(8));
    SpriteListFill(list, 2, 3);
    // Unlike Release, this gives back only the index buffer and vertex ranges. The slots' memory
    // and counts stay, so a filled slot can be drawn again once the device data is back.
    list.ReleaseDeviceBuffers();
    EXPECT_EQ(rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER), indexBuffersBefore);
    EXPECT_FALSE(list.DeviceDataRequested());
    EXPECT_TRUE(list.Enabled());
    EXPECT_EQ(list.Count(0), 2u);
    rig.dev.control->ResetStats();
    list.Draw(0);
    EXPECT_EQ(rig.dev.control->Stats().draws, 0u); // no vertex range while the device data is gone
    list.RequestDeviceData();
    list.RequestDeviceData(); // asked once
    // Two requests but one index buffer more than at the start: a request made while the data is
    // there creates nothing.
    EXPECT_EQ(rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER), indexBuffersBefore + 1);
    list.Draw(0);
    // The counters were not reset after the first Draw; as that one drew nothing, this one draw is
    // the second call's.
    EXPECT_EQ(rig.dev.control->Stats().indexedDraws, 1u);
    EXPECT_EQ(rig.dev.control->Stats().primitives, 4u);
}

namespace {
int gSpriteListChainedCalls = 0;
// Sits in both reset hooks before the lists install theirs, so its count tells whether the
// replaced step is still called.
void SpriteListChainedStep() { ++gSpriteListChainedCalls; }
} // namespace

TEST(XSpriteList, TheGlobalListsAreSetUpByTheFrameKickAndChainTheResetSteps)
{
    eResetRenderHooks();
    eSetRenderHook(eRenderHook::ReleaseSpriteBuffers, &SpriteListChainedStep);
    eSetRenderHook(eRenderHook::CreateSpriteBuffers, &SpriteListChainedStep);
    // Has to follow the two eSetRenderHook calls, since the install chains to the steps it finds
    // in place.
    eInstallSpriteListHooks();
    eInstallSpriteListHooks(); // idempotent: the chain does not call itself
    gSpriteListChainedCalls = 0;
    {
        // The global lists outlive this rig. The shutdown hook at the end of the block makes them
        // give back their buffers before the rig's manager and device go.
        SpriteListRig rig;
        const size_t indexBuffersBefore = rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER);
        // The first kick with a device sets the lists up: capacities, vertex blocks and index
        // buffers are all there afterwards.
        eCallRenderHook(eRenderHook::AdvanceSpriteLists);
        EXPECT_TRUE(eGetSparkList().Enabled());
        EXPECT_EQ(eGetSparkList().SpriteCapacity(), kSparkListSprites);
        EXPECT_EQ(eGetSkidList(0).SpriteCapacity(), kSkidListSprites);
        EXPECT_NE(eGetFlareList().VertexKey(0), -1);
        // One index buffer each for the spark list, the flare list and the two skid lists.
        EXPECT_EQ(rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER), indexBuffersBefore + 4);
        // The reset's release and re-creation reach the lists after the sprite manager's steps.
        eCallRenderHook(eRenderHook::ReleaseSpriteBuffers);
        EXPECT_EQ(gSpriteListChainedCalls, 1);
        EXPECT_EQ(rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER), indexBuffersBefore);
        EXPECT_EQ(eGetSparkList().VertexKey(0), -1);
        eCallRenderHook(eRenderHook::CreateSpriteBuffers);
        EXPECT_EQ(gSpriteListChainedCalls, 2);
        EXPECT_NE(eGetSparkList().VertexKey(0), -1);
        // The shutdown releases every global list.
        eCallRenderHook(eRenderHook::ReleaseSpriteListDeviceData);
        // The reset's release only took the device data; after the shutdown the lists are disabled
        // as well.
        EXPECT_FALSE(eGetSparkList().Enabled());
        EXPECT_FALSE(eGetSkidList(1).Enabled());
        EXPECT_EQ(rig.dev.control->LiveResources(D3DRTYPE_INDEXBUFFER), indexBuffersBefore);
    }
    eResetRenderHooks();
}

TEST(XSpriteList, ARecordedDrawDrawsTheSlotThatWasCurrentForTheView)
{
    eResetHandOff(); // a storage-less frame queue runs each record as it is added
    SpriteListRig rig;
    gSpriteListControl = rig.dev.control;
    // An earlier test can leave the address of its own local view here, so it is cleared.
    gSpriteListBoundView = nullptr;
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(4));
    EXPECT_FALSE(eRecordSpriteListDraw(&list, 1)); // nothing in the slot: nothing recorded
    list.AdvanceSlot();
    SpriteListFill(list, 3, 2);
    list.SetBinder(&SpriteListRecordingBinder, nullptr);
    rig.dev.control->ResetStats();
    // The record runs as it is added, so its effects can be checked at once. The 1 is the view's
    // number, and the binder gets that view's snapshot.
    EXPECT_TRUE(eRecordSpriteListDraw(&list, 1));
    EXPECT_EQ(gSpriteListBoundView, &RenderViews::SnapshotOf(1));
    EXPECT_EQ(rig.dev.control->Stats().primitives, 6u);
}

namespace {

// A sprite of the 52-byte list standing round (x, y, z), half a metre each way.
void SpriteListPlaceAt(XSpriteList& list, float x, float y, float z)
{
    uint8_t* v = list.AddSprite();
    ASSERT_NE(v, nullptr);
    // Clears everything behind the position, so the sprites differ only in place.
    std::memset(v, 0, 4 * list.VertexSize());
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner picks the side along x and bit 1 the side along y: for x = 20, y =
        // 0, corner 2 lies at (19.5, 0.5). The position is the first 12 bytes of a vertex.
        const float p[3] = {x + ((corner & 1) ? 0.5f : -0.5f), y + ((corner & 2) ? 0.5f : -0.5f), z};
        std::memcpy(v + size_t(corner) * list.VertexSize(), p, sizeof p);
    }
}

// A group of sprites placed anew in the current slot on each frame of its run, all at the same
// spot.
struct SpriteListShower {
    // Both ends are included: {1, 20} is drawn on twenty kicks.
    uint32_t fromFrame, toFrame; // the frame kicks it is drawn on
    float x, y, step;            // where it stands; metres it moves along x each frame
    uint32_t sprites;
};

} // namespace

// The drawn sparks' bursts are told apart by place as well as by time: two showers drawn in the
// same frames 40 m apart are two bursts, each round its own place; a shower that drifts a metre a
// frame is one; the same place drawn again after more than the burst gap is a new burst.
TEST(XSpriteList, TheDrawnBurstsAreRunsOfFramesAtOnePlace)
{
    struct Case {
        const char* what;
        std::vector<SpriteListShower> showers;
        std::vector<std::pair<float, float>> boxesX; // each burst's box along x
    };
    // A burst's box grows over its whole run: the drifting shower stands at 0 on frame 1 and at 19
    // on frame 20, so with half a metre each way it spans -0.5 to 19.5. The two gap cases lie on
    // either side of the limit: last drawn on frame 5, a shower returning on 5 + kBurstGap
    // continues the burst, one returning on 6 + kBurstGap starts another.
    const Case cases[] = {
        {"two places at once", {{1, 20, 0.0f, 0.0f, 0.0f, 6}, {1, 20, 40.0f, 5.0f, 0.0f, 3}}, {{-0.5f, 0.5f}, {39.5f, 40.5f}}},
        {"one drifting shower", {{1, 20, 0.0f, 0.0f, 1.0f, 5}}, {{-0.5f, 19.5f}}},
        {"one place within the gap", {{1, 5, 0.0f, 0.0f, 0.0f, 2}, {5 + XSpriteList::kBurstGap, 40, 0.0f, 0.0f, 0.0f, 2}},
         {{-0.5f, 0.5f}}},
        {"one place after the gap", {{1, 5, 0.0f, 0.0f, 0.0f, 2}, {6 + XSpriteList::kBurstGap, 40, 3.0f, 0.0f, 0.0f, 2}},
         {{-0.5f, 0.5f}, {2.5f, 3.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpriteListRig rig;
        XSpriteList list(XSpriteList::kVertexSize52);
        ASSERT_TRUE(list.Init(64));
        for (uint32_t frame = 1; frame <= 40; ++frame) {
            // Frames without a shower still advance and draw an empty slot, so the pauses last as
            // many kicks as the cases say.
            list.AdvanceSlot();
            const int slot = list.CurrentSlot();
            for (const SpriteListShower& s : c.showers)
                if (frame >= s.fromFrame && frame <= s.toFrame)
                    for (uint32_t i = 0; i < s.sprites; ++i)
                        SpriteListPlaceAt(list, s.x + s.step * float(frame - s.fromFrame), s.y, 1.0f);
            list.Draw(slot);
        }
        // Stops the test on a wrong count, as the loop below indexes the bursts by the expected
        // number.
        ASSERT_EQ(list.BurstCount(), c.boxesX.size());
        for (size_t b = 0; b < c.boxesX.size(); ++b) {
            EXPECT_FLOAT_EQ(list.Bursts()[b].min[0], c.boxesX[b].first) << b;
            EXPECT_FLOAT_EQ(list.Bursts()[b].max[0], c.boxesX[b].second) << b;
            EXPECT_FLOAT_EQ(list.Bursts()[b].min[2], 1.0f) << b;
        }
    }
    // Each burst holds the most sprites one draw put at its place.
    SpriteListRig rig;
    // A new list starts without bursts. The two places are 40 m apart along y this time, where the
    // cases above part them mainly along x.
    XSpriteList list(XSpriteList::kVertexSize52);
    ASSERT_TRUE(list.Init(64));
    list.AdvanceSlot();
    const int slot = list.CurrentSlot();
    for (int i = 0; i < 6; ++i)
        SpriteListPlaceAt(list, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i)
        SpriteListPlaceAt(list, 0.0f, 40.0f, 0.0f);
    list.Draw(slot);
    ASSERT_EQ(list.BurstCount(), 2u);
    EXPECT_EQ(list.Bursts()[0].sprites, 6u);
    EXPECT_EQ(list.Bursts()[1].sprites, 3u);
    // The list was drawn once, so each burst begins and ends on the same frame.
    EXPECT_EQ(list.Bursts()[0].firstFrame, list.Bursts()[0].lastFrame);
}
