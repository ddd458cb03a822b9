#pragma once
// The render sort: while the game thread records a frame, every mesh draw becomes a draw record
// from a pool of 8000 and a 16-byte sort item in the bucket of (view slot, layer); when the
// recording reaches a layer, it queues a layer-draw record into the frame queue, and on the render
// thread that record sorts the bucket and draws each item's record in key order.
//
// Sort item (words w0..w3), compared as two unsigned 64-bit numbers, P = w1:w0 then S = w3:w2:
//   w1 bits 26..31 the layer; w1 bit 25 transparent (the usage's flag or material flag 0x10);
//   opaque draws: w1 bits 9..24 the creation serial of the pass's shader record (low 16 bits);
//   w1 bits 0..8 and w0 bits 25..31 the material's creation serial (low 16 bits);
//   w2 the value (for mesh draws the record's pool index, read back from its low 14 bits);
//   w3 the technique's sort index.
// Items of a layer are thus opaque first, by shader then material, then technique, then
// submission order. Serials stand where addresses would, so order repeats run to run.
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eRenderViewIds.h"

#include <cstdint>
#include <atomic>
#include <memory>
#include <string>

struct eSortItem {
    uint32_t w[4];

    uint64_t Primary() const { return (uint64_t(w[1]) << 32) | w[0]; }
    uint64_t Secondary() const { return (uint64_t(w[3]) << 32) | w[2]; }
};
static_assert(sizeof(eSortItem) == 16, "a sort item is four words");

inline bool eSortItemLess(const eSortItem& a, const eSortItem& b)
{
    const uint64_t pa = a.Primary(), pb = b.Primary();
    if (pa != pb)
        return pa < pb;
    return a.Secondary() < b.Secondary();
}

// What an item is built from: layer, value and, for mesh draws, the material, its effect, the
// technique and the pass.
struct eSortItemBuilder {
    uint32_t layer = 0;
    uint32_t value = 0;
    const cHVFXMaterial* material = nullptr;
    const cEffect* effect = nullptr;
    uint32_t technique = 0;
    uint32_t pass = 0;
};
eSortItem BuildSortItem(const eSortItemBuilder& builder);

struct eSortBucket {
    uint32_t capacity = 0;
    uint32_t count = 0;
    eSortItem* items = nullptr;

    uint32_t Filled() const { return count < capacity ? count : capacity; }
};

// The default capacity of bucket (slot, layer).
uint32_t DefaultBucketCapacity(int slot, int layer);

// Sorts items ascending by (P, S). Equal keys are equal items, so the order is the same whatever
// the algorithm.
void SortItems(eSortItem* items, uint32_t count);

// The arguments of one mesh draw.
struct eDrawSubmission {
    const eMeshEntry* entry = nullptr;
    const eDrawSolid* solid = nullptr;
    uint8_t technique = 0;
    uint8_t pass = 0;
    const eMaterialContext* context = nullptr;
    cParameterScope* const* instanceScopes = nullptr;
    uint32_t instanceScopeCount = 0;
    uint32_t flags = 0;
    const bMatrix4* world = nullptr;
    const eLocalLight* localLight = nullptr;
    const bMatrix4* bonePalette = nullptr;
    int32_t override = 0;
    const uint8_t* scratch = nullptr; // 92 bytes or null (zeros)
    uint32_t extra = 0;
};

class cRenderSort {
public:
    static constexpr int kSlots = RENDER_VIEW_SLOT_COUNT;
    static constexpr int kLayers = RENDER_LAYER_COUNT;
    static constexpr uint32_t kPoolSize = 8000;

    cRenderSort();
    ~cRenderSort();
    cRenderSort(const cRenderSort&) = delete;
    cRenderSort& operator=(const cRenderSort&) = delete;

    // ---- recording (game thread) ----
    // The start of a frame's recording: pool counter, draw counters and bucket counts to 0.
    void BeginFrame();
    void SetCurrent(int slot, int layer);
    int CurrentSlot() const { return mCurrentSlot; }
    int CurrentLayer() const { return mCurrentLayer; }
    // Adds a mesh draw to bucket (current slot, current layer): dropped when the bucket is full or
    // the pool has given out its 8000 records (the pool counter counts every attempt that reached
    // it). False when dropped.
    bool AddDraw(const eDrawSubmission& draw);
    // Adds a plain item to bucket (current slot, layer); dropped when the bucket is full.
    bool AddItem(uint32_t layer, uint32_t value, uint32_t extra);

    // ---- playback (render thread) ----
    // Each playback call covers the first `count` items of the bucket, the items it held when the
    // call was recorded: the render thread draws a bucket while the game thread may still add to
    // it for a later pass of the same frame. -1: every item it holds now.
    void SortBucket(int slot, int layer, int32_t count = -1);
    // Layers 18, 19 and 20: sorts, stores `value` as the cascade value, draws every drawable item,
    // flushes the instance queue; other layers: nothing.
    void DrawLayerSorted(const eDrawView* view, int slot, int layer, int32_t value, int32_t count = -1);
    // Sorts when passByte is 0; in layers 2 and 16 draws the items whose usage transparency equals
    // passByte, then flushes.
    void DrawLayerFiltered(const eDrawView* view, int slot, int layer, uint8_t passByte, int32_t count = -1);
    // Sorts; layers 11, 21 and 22 draw every item; then flushes.
    void DrawLayerPlain(const eDrawView* view, int slot, int layer, int32_t count = -1);
    // Every bucket count to 0 (a discarded frame).
    void ClearBuckets();
    // One item of a bucket: its record drawn when it was handed out this frame and is drawable.
    void DrawSortItem(const eDrawView* view, const eSortItem& item) { DrawItem(view, item); }
    // The usage transparency of an item's record (0 for an item that names no record of this frame).
    uint8_t ItemTransparency(const eSortItem& item) const;
    // The draw record an item names, when it was handed out this frame (else null).
    eDataRender* ItemRecord(const eSortItem& item) const;

    // ---- inspection ----
    eSortBucket& Bucket(int slot, int layer) { return mBuckets[kLayers * slot + layer]; }
    const eSortBucket& Bucket(int slot, int layer) const { return mBuckets[kLayers * slot + layer]; }
    uint32_t DrawCount(int slot, int layer) const { return mDrawCounts[slot][layer]; }
    uint32_t PoolCounter() const { return mPoolCounter.load(std::memory_order_relaxed); }
    eDataRender& Record(uint32_t index) { return mPool[index % kPoolSize]; }
    uint8_t& LayerEnabled(int layer) { return mLayerEnabled[layer]; }
    // Layer draws run so far (render thread).
    uint32_t LayerDrawsRun() const { return mLayerDraws.load(std::memory_order_relaxed); }

private:
    void DrawItem(const eDrawView* view, const eSortItem& item);

    uint32_t mDrawCounts[kSlots][kLayers] = {};
    eSortBucket mBuckets[kSlots * kLayers];
    uint8_t mLayerEnabled[kLayers];
    int mCurrentSlot = 0;
    int mCurrentLayer = 0;
    std::atomic<uint32_t> mPoolCounter{0};
    std::atomic<uint32_t> mLayerDraws{0};
    std::unique_ptr<eSortItem[]> mItemStorage;
    std::unique_ptr<eDataRender[]> mPool;
};

// The render sort of the render globals, made on first use.
cRenderSort& eGetRenderSort();

// The value of the layer being drawn (the cascade in the shadow layers), one per thread kind.
int32_t eGetCascadeValue();
void eSetCascadeValue(int32_t value);

// Frame-queue records of the three layer draws (game thread; executed on the render thread).
// The view record must live until the frame has been drawn.
bool eRecordDrawLayerSorted(const eDrawView* view, int slot, int layer, int32_t value);
bool eRecordDrawLayerFiltered(const eDrawView* view, int slot, int layer, uint8_t passByte);
bool eRecordDrawLayerPlain(const eDrawView* view, int slot, int layer);

// What the draw path did in the run, for the run's report.
std::string eDescribeDrawPath();
