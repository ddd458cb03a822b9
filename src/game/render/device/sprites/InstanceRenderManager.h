#pragma once
// The instance render manager: many copies of one mesh drawn with one hardware-instanced call.
// Draw requests that share a batch key (mesh, material and draw state) collect their per-instance
// data (the first three columns of the world matrix, 48 bytes; 80 with extra data) in one of 12
// slots of 16,384 bytes. A slot is flushed (copied into the shared 256 KB dynamic instance buffer
// and drawn with stream-frequency instancing) when it is full, when a thirteenth key needs a slot
// (the slot fed least recently goes) or at the end of the pass (FlushAll).
//
// The manager is the draw path's instance render queue: the data-render records marked instanced
// arrive through Queue, and Flush (the end of every layer draw) is FlushAll. Render thread only.
#include "game/core/math/bMatrix.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/states/cEffectManager.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace host::d3d9 {
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class IDirect3DVertexDeclaration9;
} // namespace host::d3d9

// The key of a batch: six words naming mesh, material and state, whether the instances carry
// extra data, and one more word. Words are kept at their natural width (they may hold addresses).
struct BatchKey {
    uint64_t words[6] = {};
    uint8_t extra = 0;
    uint64_t word7 = 0;

    bool operator==(const BatchKey& o) const
    {
        for (int i = 0; i < 6; ++i)
            if (words[i] != o.words[i])
                return false;
        return extra == o.extra && word7 == o.word7;
    }
    // word0 + ... + word5 + the extra byte + word7, 32-bit wrap-around.
    uint32_t Hash() const;
};

class cInstanceRenderManager : public eInstanceRenderQueue {
public:
    static constexpr int kSlots = 12;
    static constexpr uint32_t kSlotBytes = 0x4000;
    static constexpr uint32_t kBufferBytes = 0x40000;
    static constexpr uint32_t kInstanceBytes = 48;
    static constexpr uint32_t kExtraInstanceBytes = 80;
    static constexpr uint32_t kBufferUsage = 0x208;
    static constexpr uint32_t kMinimumBuckets = 13;

    // What a flush draws: the batch's key, its draw record (null for keys made without one), the
    // instance count and the instance stride. The default draw is the data-render instanced draw.
    using DrawObserver = std::function<void(const BatchKey& key, const eInstanceBatch* batch, uint32_t instances,
                                            uint32_t bufferOffset, uint32_t stride)>;

    cInstanceRenderManager();
    ~cInstanceRenderManager() override;
    cInstanceRenderManager(const cInstanceRenderManager&) = delete;
    cInstanceRenderManager& operator=(const cInstanceRenderManager&) = delete;

    // Appends one instance of `key`: the three world columns, and with extra data the 16 bytes
    // at byte 16 of `extra` and its words at bytes 80, 96, 112 and 128 (words past `extraBytes`
    // are 0). `batch` is the draw record the flush draws with (copied with the first instance).
    void AddInstance(const BatchKey& key, const bMatrix4& world, const uint8_t* extra, size_t extraBytes,
                     const eInstanceBatch* batch = nullptr);
    // Flushes every batch, then resets the stamps and both stream frequencies and unbinds stream 1.
    void FlushAll();

    // The shared instance buffer (default pool, usage 0x208); made again after a reset.
    bool CreateBuffer(host::d3d9::IDirect3DDevice9* device);
    void ReleaseBuffer();
    host::d3d9::IDirect3DVertexBuffer9* InstanceBuffer() const { return mInstanceVB; }

    // Variant 1 (three float4 texture coordinates on stream 1, 48-byte instances) or 2 (five,
    // 80-byte instances) of a usage's vertex declaration: made on first use from the usage's own
    // first element list with the instance elements appended, then kept in declaration slot v.
    static host::d3d9::IDirect3DVertexDeclaration9* GetInstancingDeclaration(cEffectManager::EffectUsage* usage,
                                                                             int variant,
                                                                             host::d3d9::IDirect3DDevice9* device);

    // The draw path's queue.
    void Queue(const eInstanceBatch& batch, const bMatrix4* world, const eLocalLight* light) override;
    void Flush() override { FlushAll(); }

    void SetDrawObserver(DrawObserver observer) { mObserver = std::move(observer); }
    void SetDevice(host::d3d9::IDirect3DDevice9* device) { mDevice = device; }

    // ---- inspection ----
    uint32_t BatchCount() const { return mBatchCount; }
    uint32_t BucketCount() const { return uint32_t(mBuckets.size()); }
    float MaxLoadFactor() const { return mMaxLoadFactor; }
    float GrowthFactor() const { return mGrowthFactor; }
    uint32_t SlotBytes(int slot) const { return mSlots[slot].used; }
    uint32_t SlotStamp(int slot) const { return mSlotStamp[slot]; }
    uint32_t StampCounter() const { return mStampCounter; }
    uint32_t BufferUsed() const { return mVBUsed; }
    uint32_t MaxInstancesPerDraw() const { return mMaxInstances; }
    uint32_t Flushes() const { return mFlushes; }
    // The slot of a key's batch, -1 when it has none.
    int SlotOf(const BatchKey& key) const;

private:
    struct Batch {
        BatchKey key;
        int slot = -1;
        Batch* next = nullptr;
        eInstanceBatch record;
        bool hasRecord = false;
        // When the batch was opened: FlushAll drains in this order, which (unlike the buckets'
        // order, which follows the key's addresses) is the same on every run.
        uint64_t opened = 0;
    };
    struct InstanceSlot {
        uint8_t* buffer = nullptr;
        uint32_t used = 0;
    };

    Batch* Find(const BatchKey& key) const;
    Batch* FindBySlot(int slot) const;
    Batch* Insert(const BatchKey& key, int slot, const eInstanceBatch* batch);
    void Remove(Batch* batch);
    void FlushBatch(Batch* batch);
    void ResetStream0Frequency();
    host::d3d9::IDirect3DDevice9* Device() const;

    std::vector<Batch*> mBuckets;
    uint32_t mBatchCount = 0;
    uint64_t mOpenCounter = 0;
    float mMaxLoadFactor = 10000.0f;
    float mGrowthFactor = 2.0f;
    Batch mNodes[kSlots + 1];
    Batch* mFreeNodes = nullptr;
    InstanceSlot mSlots[kSlots];
    uint32_t mSlotStamp[kSlots] = {};
    uint32_t mStampCounter = 0;
    host::d3d9::IDirect3DVertexBuffer9* mInstanceVB = nullptr;
    uint32_t mVBUsed = 0;
    host::d3d9::IDirect3DDevice9* mDevice = nullptr;
    uint32_t mMaxInstances = 0;
    uint32_t mFlushes = 0;
    DrawObserver mObserver;
};

// The render globals' instance render manager (installed as the draw path's instance queue by
// the sprite and instancing registration).
cInstanceRenderManager& eGetInstanceRenderManager();
