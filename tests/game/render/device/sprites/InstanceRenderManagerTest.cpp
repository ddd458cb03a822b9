/*
 * Feeds instances to cInstanceRenderManager and checks how they are batched. AddInstance collects
 * instances with equal keys in a slot; a full slot, a new key that needs a slot, or FlushAll
 * copies the slot into one shared vertex buffer and draws it. InstanceRig records each such flush
 * through the draw observer, and the tests compare that record with the manager's counters and the
 * null device's statistics. The last test covers the vertex declarations that instanced drawing
 * needs.
 */
#include "game/render/device/sprites/InstanceRenderManager.h"

#include "game/render/device/eStateCache.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace host::d3d9;

namespace {

struct InstanceFlushSeen {
    uint64_t key0;
    uint32_t instances;
    uint32_t offset;
    uint32_t stride;
};

struct InstanceRig {
    // Declared before the manager, so it is destroyed after it and outlives the buffer the manager
    // made on it.
    eResourceTestDevice dev;
    cInstanceRenderManager manager;
    std::vector<InstanceFlushSeen> flushes;
    bMatrix4 world{};

    InstanceRig()
    {
        // The state caches are global and may still describe an earlier test's device.
        InvalidateStateCaches();
        manager.SetDevice(dev.device);
        EXPECT_TRUE(manager.CreateBuffer(dev.device));
        // The observer captures this, so a rig must not be copied or moved once it is built.
        manager.SetDrawObserver([this](const BatchKey& k, const eInstanceBatch*, uint32_t n, uint32_t offset,
                                       uint32_t stride) { flushes.push_back({k.words[0], n, offset, stride}); });
        bIdentityMatrix(&world);
    }
    static BatchKey Key(uint64_t w, uint8_t extra = 0)
    {
        BatchKey k;
        k.words[0] = w;
        k.extra = extra;
        return k;
    }
    void Add(uint64_t w, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            manager.AddInstance(Key(w), world, nullptr, 0);
    }
};

TEST(InstanceRenderManager, HashSumsTheWordsTheExtraByteAndTheLastWord)
{
    BatchKey k;
    for (int i = 0; i < 6; ++i)
        k.words[i] = uint64_t(i + 1);
    k.extra = 1;
    k.word7 = 0xFFFFFFFFu;
    // The sum wraps at 32 bits: 21 + 1 + 0xFFFFFFFF gives 21.
    EXPECT_EQ(k.Hash(), uint32_t(21 + 1 + 0xFFFFFFFFu));
    BatchKey other = k;
    EXPECT_TRUE(other == k);
    // Equality looks at the extra byte too, so a batch is told apart by its whole key and not by
    // its hash alone.
    other.extra = 0;
    EXPECT_FALSE(other == k);
    cInstanceRenderManager m;
    EXPECT_EQ(m.BucketCount(), 13u);
}

TEST(InstanceRenderManager, The342ndInstanceFlushes341AndStartsANewBatchInTheSameSlot)
{
    InstanceRig rig;
    rig.Add(7, 341);
    // 341 instances of 48 bytes, three columns of four floats each, make 16,368 bytes; one more
    // would need 16,416.
    EXPECT_EQ(rig.manager.SlotBytes(0), 16368u);
    EXPECT_TRUE(rig.flushes.empty());
    rig.Add(7);
    ASSERT_EQ(rig.flushes.size(), 1u);
    EXPECT_EQ(rig.flushes[0].instances, 341u);
    EXPECT_EQ(rig.flushes[0].stride, 48u);
    EXPECT_EQ(rig.manager.SlotOf(InstanceRig::Key(7)), 0);
    EXPECT_EQ(rig.manager.SlotBytes(0), 48u);
    EXPECT_EQ(rig.manager.BatchCount(), 1u);
    EXPECT_EQ(rig.dev.NewErrors(), 0u) << rig.dev.control->LastValidationMessage();
}

TEST(InstanceRenderManager, AThirteenthKeyEvictsTheSlotFedLeastRecently)
{
    InstanceRig rig;
    // Keys 1 to 12 take slots 0 to 11 in turn, so key k sits in slot k - 1.
    for (uint64_t k = 1; k <= 12; ++k)
        rig.Add(k);
    // Key 1 is fed again: key 2 now holds the oldest last instance.
    rig.Add(1);
    EXPECT_TRUE(rig.flushes.empty());
    rig.Add(13);
    ASSERT_EQ(rig.flushes.size(), 1u);
    EXPECT_EQ(rig.flushes[0].key0, 2u);
    // The new key takes over slot 1, the one key 2 had to leave.
    EXPECT_EQ(rig.manager.SlotOf(InstanceRig::Key(13)), 1);
    EXPECT_EQ(rig.manager.SlotOf(InstanceRig::Key(2)), -1);
    rig.manager.FlushAll();
    // One eviction plus the twelve batches still open. The stamps that order the slots by age then
    // start again from zero.
    EXPECT_EQ(rig.flushes.size(), 13u);
    EXPECT_EQ(rig.manager.BatchCount(), 0u);
    EXPECT_EQ(rig.manager.StampCounter(), 0u);
}

TEST(InstanceRenderManager, TheSharedBufferWrapsToOffsetZeroWhenASlotNoLongerFits)
{
    InstanceRig rig;
    // Sixteen full slots fill 261,888 bytes; the seventeenth copy wraps.
    for (int i = 0; i < 17; ++i) {
        rig.Add(1, 341);
        rig.manager.FlushAll();
    }
    ASSERT_EQ(rig.flushes.size(), 17u);
    // FlushAll does not rewind the buffer: each copy goes behind the one before, so the sixteenth
    // starts at 15 x 16,368. A seventeenth behind it would end at 278,256.
    EXPECT_EQ(rig.flushes[15].offset, 15u * 16368u);
    EXPECT_EQ(rig.flushes[16].offset, 0u);
    EXPECT_EQ(rig.manager.BufferUsed(), 16368u);
    EXPECT_EQ(rig.dev.NewErrors(), 0u) << rig.dev.control->LastValidationMessage();
}

// The keys hold addresses, so their hashes (and the buckets they fall in) differ from run to run:
// FlushAll drains the batches in the order they were opened, whatever the buckets say.
TEST(InstanceRenderManager, FlushAllDrawsTheBatchesInTheOrderTheyWereOpened)
{
    // The second order is the reverse of the first, so no fixed bucket order could satisfy both.
    for (const std::vector<uint64_t>& keys : {std::vector<uint64_t>{7, 3, 11, 5}, std::vector<uint64_t>{5, 11, 3, 7}}) {
        InstanceRig rig;
        for (uint64_t k : keys)
            rig.Add(k);
        rig.manager.FlushAll();
        ASSERT_EQ(rig.flushes.size(), keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(rig.flushes[i].key0, keys[i]) << i;
    }
}

TEST(InstanceRenderManager, FlushAllOnAnEmptyManagerOnlyResetsTheStreamFrequencies)
{
    InstanceRig rig;
    // Clears the counts left by the rig's own setup.
    rig.dev.control->ResetStats();
    rig.manager.FlushAll();
    const NullDeviceStats s = rig.dev.control->Stats();
    // The frequencies are device state: left set for instancing, they would also affect later
    // plain draws. With no batch open this needs no lock and no draw.
    EXPECT_EQ(s.streamFrequencySets, 2u);
    EXPECT_EQ(s.draws, 0u);
    EXPECT_EQ(s.locks, 0u);
    EXPECT_TRUE(rig.flushes.empty());
}

TEST(InstanceRenderManager, ExtraInstancesCarryTheRecordsColourAndFourWords)
{
    InstanceRig rig;
    // The colour takes bytes 16 to 31 and the words start at 80, 96, 112 and 128, so the last one
    // ends exactly at 132.
    uint8_t extra[132] = {};
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    std::memcpy(extra + 16, colour, 16);
    const uint32_t words[4] = {11, 22, 33, 44};
    for (int w = 0; w < 4; ++w)
        std::memcpy(extra + 80 + 16 * w, &words[w], 4);
    bMatrix4 world{};
    for (int i = 0; i < 16; ++i)
        world.Elements()[i] = float(i);
    rig.manager.AddInstance(InstanceRig::Key(5, 1), world, extra, sizeof extra);
    // 48 bytes of matrix, 16 of colour and 16 of words: twenty 4-byte values for each instance.
    EXPECT_EQ(rig.manager.SlotBytes(0), 80u);
    rig.manager.FlushAll();
    ASSERT_EQ(rig.flushes.size(), 1u);
    EXPECT_EQ(rig.flushes[0].stride, 80u);
    void* data = nullptr;
    ASSERT_EQ(rig.manager.InstanceBuffer()->Lock(0, 80, &data, D3DLOCK_READONLY), D3D_OK);
    float f[20];
    std::memcpy(f, data, 80);
    rig.manager.InstanceBuffer()->Unlock();
    // Columns 0..2 of the row-major world matrix, then the colour, then the words.
    const float columns[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
    // Element 4 x row + column holds its own index, so column 0 reads 0, 4, 8, 12. The fourth
    // column is not stored.
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(f[i], columns[i]) << i;
    EXPECT_FLOAT_EQ(f[12], 0.25f);
    uint32_t w3 = 0;
    // The words are raw integers in float places, so their bits are copied rather than converted.
    std::memcpy(&w3, &f[19], 4);
    EXPECT_EQ(w3, 44u);
    // A short record gives zeros where it ends.
    rig.manager.AddInstance(InstanceRig::Key(5, 1), world, extra, 48);
    // A record of 48 bytes still covers the colour but ends before the first word at 80; the
    // instance keeps its full 80 bytes.
    EXPECT_EQ(rig.manager.SlotBytes(0), 80u);
}

TEST(InstanceRenderManager, InstancingDeclarationsAppendFloat4TexcoordsOnStream1)
{
    eResourceTestDevice dev;
    cEffectManager::EffectUsage usage;
    usage.count = 1;
    usage.geometry[0].listCount = 1;
    eVertexElementList& list = usage.geometry[0].lists[0];
    list.elements[0] = ePackedVertexElement{0, 0, 2, 0};              // position float3
    list.elements[1] = ePackedVertexElement{0, kUsageTexcoord, 1, 0}; // texcoord0 float2
    list.count = 2;
    // The first request appends a new geometry entry and its declaration behind the existing one,
    // so the usage grows from one entry to two.
    IDirect3DVertexDeclaration9* d1 = cInstanceRenderManager::GetInstancingDeclaration(&usage, 1, dev.device);
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(usage.declarations[1], d1);
    EXPECT_EQ(usage.count, 2u);
    const eVertexElementList& made = usage.geometry[1].lists[0];
    // Two original elements plus three float4 columns. Their usage indices go on from texcoord0 as
    // 1, 2 and 3, and three times 16 bytes give the stride of 48.
    ASSERT_EQ(made.count, 5u);
    EXPECT_EQ(made.elements[2].stream, 1);
    EXPECT_EQ(made.elements[2].usageIndex, 1);
    EXPECT_EQ(made.elements[4].usageIndex, 3);
    EXPECT_EQ(made.strides[1], 48u);
    // Asking again returns the stored declaration instead of creating another.
    EXPECT_EQ(cInstanceRenderManager::GetInstancingDeclaration(&usage, 1, dev.device), d1);
    IDirect3DVertexDeclaration9* d2 = cInstanceRenderManager::GetInstancingDeclaration(&usage, 2, dev.device);
    ASSERT_NE(d2, nullptr);
    // The second layout adds the colour and the words: five float4 elements, 80 bytes, the same
    // stride that extra instances are flushed with.
    EXPECT_EQ(usage.geometry[2].lists[0].strides[1], 80u);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

} // namespace
