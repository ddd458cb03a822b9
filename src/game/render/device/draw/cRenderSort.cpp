/*
 * Recorded mesh draws become 16-byte sort keys in buckets of fixed size, one per slot and layer,
 * while the data to draw them waits in a shared pool. SetCurrent picks the bucket, AddDraw fills a
 * pool record and a key, and the eRecord functions queue a command that carries the bucket's item
 * count at that moment. When the command executes, it sorts that many keys in place, follows the
 * pool index in each key's third word and renders the records its layer rules select. BeginFrame
 * must come before a frame's first AddDraw, because it resets the counts and the pool counter that
 * both halves rely on.
 */
#include "game/render/device/draw/cRenderSort.h"

#include "game/core/util/CommandQueue.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/draw/eDrawScopes.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/states/cEffectPass.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Capacities indexed by layer. Layer 1 of slot 0 takes 2500 items, while layer 2 has 0, so a draw
// added there is refused at once.
constexpr uint32_t kSlot0[24] = {32, 2500, 0, 100, 100, 100, 100, 100, 180, 20, 100, 500,
                                 100, 100, 100, 1000, 100, 10, 200, 2000, 100, 32, 500, 100};
constexpr uint32_t kSlots2To8[24] = {32, 0, 0, 0, 100, 100, 0, 100, 100, 0, 100, 500,
                                     0, 0, 0, 500, 100, 0, 0, 0, 0, 32, 500, 100};
constexpr uint32_t kSlots9To14[24] = {0, 0, 0, 0, 100, 0, 0, 100, 100, 0, 100, 500,
                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 500, 0};

// Relaxed access is enough because a value stands alone: no other data is published through it.
std::atomic<int32_t> gCascadeValues[2] = {0, 0};

// Bucket() multiplies and indexes without a check, so a slot or layer from a caller has to pass
// here first.
bool ValidBucket(int slot, int layer)
{
    return slot >= 0 && slot < cRenderSort::kSlots && layer >= 0 && layer < cRenderSort::kLayers;
}

// The usage transparency of a record's material's effect (0 without either).
uint8_t RecordTransparency(const eDataRender& record)
{
    if (record.entry == nullptr || record.solid == nullptr)
        return 0;
    // This asks the material's effect alone. Material flag 0x10, which also marks a sort key as
    // transparent, plays no part, so a flagged material with an opaque effect sorts among the
    // transparent items but answers 0 here.
    const cHVFXMaterial* material = record.solid->MaterialOf(*record.entry);
    const cEffect* effect = material != nullptr ? material->Effect() : nullptr;
    return effect != nullptr && effect->Transparent() ? 1 : 0;
}

// The head must stay the first member: the queue hands the executors a CommandRecord pointer, and
// they cast it back to this type.
struct LayerDrawRecord {
    CommandRecord head;
    const eDrawView* view;
    int32_t slot;
    int32_t layer;
    int32_t argument;
    int32_t count; // the bucket's items when the draw was recorded
};

void ExecuteDrawLayerSorted(CommandRecord* record)
{
    const LayerDrawRecord* r = reinterpret_cast<const LayerDrawRecord*>(record);
    eGetRenderSort().DrawLayerSorted(r->view, r->slot, r->layer, r->argument, r->count);
}

void ExecuteDrawLayerFiltered(CommandRecord* record)
{
    const LayerDrawRecord* r = reinterpret_cast<const LayerDrawRecord*>(record);
    eGetRenderSort().DrawLayerFiltered(r->view, r->slot, r->layer, uint8_t(r->argument), r->count);
}

void ExecuteDrawLayerPlain(CommandRecord* record)
{
    const LayerDrawRecord* r = reinterpret_cast<const LayerDrawRecord*>(record);
    eGetRenderSort().DrawLayerPlain(r->view, r->slot, r->layer, r->count);
}

bool RecordLayerDraw(CommandRecord::Callback executor, const eDrawView* view, int slot, int layer, int32_t argument)
{
    LayerDrawRecord r{};
    r.view = view;
    r.slot = slot;
    r.layer = layer;
    r.argument = argument;
    // The count is frozen here. If the bucket holds 120 items now and 30 more arrive before
    // playback, this draw still covers 120, and a draw recorded after them covers 150.
    r.count = ValidBucket(slot, layer) ? int32_t(eGetRenderSort().Bucket(slot, layer).Filled()) : 0;
    return eAddFrameRecord(&r.head, executor, sizeof r);
}

} // namespace

// The constructor calls this twice per bucket, once to size the storage and once to divide it, so
// the answer for a pair must not change between calls.
uint32_t DefaultBucketCapacity(int slot, int layer)
{
    if (!ValidBucket(slot, layer))
        return 0;
    if (slot == 0)
        return kSlot0[layer];
    if (slot >= 2 && slot <= 8)
        return kSlots2To8[layer];
    if (slot >= 9 && slot <= 14)
        return kSlots9To14[layer];
    if (slot >= 15 && slot <= 20)
        return layer == 18 ? 500 : layer == 19 ? 1000 : layer == 20 ? 100 : 0;
    if (slot == 21)
        return layer == 2 ? 2300 : layer == 16 ? 500 : 0;
    // The rear-view mirror's view draws the sky, the world, the world models and the cars, as many
    // as the first player's view holds of each.
    if (slot == 22)
        return layer == 0 || layer == 1 || layer == 8 || layer == 11 ? kSlot0[layer] : 0;
    if (slot == 23)
        return layer == 11 ? 500 : 0;
    if (slot == 24)
        return layer == 4 || layer == 5 ? 100 : 0;
    if (slot == 25)
        return layer == 4 || layer == 13 || layer == 14 || layer == 17 ? 100 : 0;
    return 0; // slot 1
}

eSortItem BuildSortItem(const eSortItemBuilder& b)
{
    eSortItem item{};
    item.w[1] = (b.layer & 0x3Fu) << 26;
    item.w[2] = b.value;
    // Without a material or an effect the key holds just the layer and the value. AddItem relies
    // on this and then fills the fourth word itself.
    if (b.material == nullptr || b.effect == nullptr)
        return item;
    const bool transparent = b.effect->Transparent() || (b.material->Flags() & kMaterialTransparent) != 0;
    if (transparent) {
        // Bit 25 outweighs all the serial bits, so transparent items follow the layer's opaque
        // ones. They carry no shader serial and go straight to material order.
        item.w[1] |= 1u << 25;
    } else if (const cEffectPass* pass = b.effect->Pass(b.technique, b.pass)) {
        item.w[1] |= (pass->serial & 0xFFFFu) << 9;
    }
    // The serial straddles the two words. Serial 5 becomes 0x0A000000 in w0, while serial 128
    // shifts to bit 32 and so lands in bit 0 of w1.
    const uint64_t m = uint64_t(b.material->Serial() & 0xFFFFu) << 25;
    item.w[0] |= uint32_t(m);
    item.w[1] |= uint32_t(m >> 32);
    if (const cEffectTechnique* t = b.effect->Technique(b.technique))
        item.w[3] = t->sortIndex;
    return item;
}

namespace {

// Below this many items a comparison sort beats the radix passes' fixed cost.
constexpr uint32_t kRadixMinItems = 64;

// An item's 16 bytes in the order they weigh in the key, least first: S (w3:w2) is the item's
// bytes 8..15, P (w1:w0) its bytes 0..7.
constexpr uint8_t kKeyByte[16] = {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7};

// Sorts by one byte per pass, least significant first (each pass stable), skipping the bytes that
// are the same in every item. Equal keys are equal items, so the order is the one any sort gives.
void RadixSortItems(eSortItem* items, uint32_t count)
{
    // A bit that is equal in all items has the same value in the OR and the AND. For bytes 0x12
    // and 0x13 the OR is 0x13 and the AND 0x12, so their XOR is nonzero and the byte needs a pass.
    uint32_t orWords[4] = {0, 0, 0, 0};
    uint32_t andWords[4] = {~0u, ~0u, ~0u, ~0u};
    for (uint32_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) {
            orWords[k] |= items[i].w[k];
            andWords[k] &= items[i].w[k];
        }
    uint8_t varying[16];
    int passes = 0;
    for (int d = 0; d < 16; ++d) {
        const int b = kKeyByte[d];
        // Byte 13 is word 3 shifted right by 8. The passes below read the same byte through a byte
        // pointer, which matches this shift on a little-endian machine.
        const uint32_t diff = (orWords[b >> 2] ^ andWords[b >> 2]) >> ((b & 3) * 8);
        if ((diff & 0xFFu) != 0)
            varying[passes++] = uint8_t(b);
    }
    if (passes == 0)
        return;

    uint32_t counts[16][256];
    std::memset(counts, 0, sizeof(uint32_t) * 256 * size_t(passes));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(items);
    // One scan can count for all passes, since a pass reorders the items but never changes how
    // often a byte value occurs.
    for (uint32_t i = 0; i < count; ++i)
        for (int p = 0; p < passes; ++p)
            ++counts[p][bytes[size_t(i) * 16 + varying[p]]];

    // The buffer is kept per thread and grows to the largest count seen, so repeated sorts don't
    // allocate.
    thread_local std::unique_ptr<eSortItem[]> scratch;
    thread_local uint32_t scratchSize = 0;
    if (scratchSize < count) {
        scratch = std::make_unique<eSortItem[]>(count);
        scratchSize = count;
    }
    eSortItem* from = items;
    eSortItem* to = scratch.get();
    for (int p = 0; p < passes; ++p) {
        uint32_t* c = counts[p];
        // Counts turn into start positions: 2, 0, 3 become 0, 2, 2.
        uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            const uint32_t n = c[v];
            c[v] = sum;
            sum += n;
        }
        const int b = varying[p];
        const uint8_t* src = reinterpret_cast<const uint8_t*>(from);
        // Walking forward keeps items with equal bytes in the order of the earlier passes. Without
        // that stability the less significant bytes would lose their effect.
        for (uint32_t i = 0; i < count; ++i)
            to[c[src[size_t(i) * 16 + b]]++] = from[i];
        std::swap(from, to);
    }
    // After an odd number of passes the sorted items sit in the scratch buffer and must be copied
    // back.
    if (from != items)
        std::memcpy(items, from, sizeof(eSortItem) * count);
}

} // namespace

void SortItems(eSortItem* items, uint32_t count)
{
    if (items == nullptr || count < 2)
        return;
    if (count < kRadixMinItems)
        std::sort(items, items + count, eSortItemLess);
    else
        RadixSortItems(items, count);
}

cRenderSort::cRenderSort()
{
    // The first walk adds up the capacities and the second cuts one allocation into slices in the
    // same order: slot 0 layer 0 gets items 0 to 31, and layer 1 starts at 32.
    uint32_t total = 0;
    for (int s = 0; s < kSlots; ++s)
        for (int l = 0; l < kLayers; ++l)
            total += DefaultBucketCapacity(s, l);
    mItemStorage = std::make_unique<eSortItem[]>(total);
    uint32_t at = 0;
    for (int s = 0; s < kSlots; ++s)
        for (int l = 0; l < kLayers; ++l) {
            eSortBucket& b = Bucket(s, l);
            b.capacity = DefaultBucketCapacity(s, l);
            b.count = 0;
            b.items = b.capacity != 0 ? mItemStorage.get() + at : nullptr;
            at += b.capacity;
        }
    std::memset(mLayerEnabled, 1, sizeof mLayerEnabled);
    mPool = std::make_unique<eDataRender[]>(kPoolSize);
    eInstallDrawPath();
}

cRenderSort::~cRenderSort() = default;

void cRenderSort::BeginFrame()
{
    // The pool records keep their old contents. With the counter at 0, ItemRecord refuses their
    // indices until AddDraw hands them out again.
    mPoolCounter.store(0, std::memory_order_relaxed);
    std::memset(mDrawCounts, 0, sizeof mDrawCounts);
    for (eSortBucket& b : mBuckets)
        b.count = 0;
}

void cRenderSort::SetCurrent(int slot, int layer)
{
    // An invalid pair leaves the previous selection in place, which is why AddDraw and AddItem can
    // index with the current slot unchecked.
    if (ValidBucket(slot, layer)) {
        mCurrentSlot = slot;
        mCurrentLayer = layer;
    }
}

bool cRenderSort::AddDraw(const eDrawSubmission& d)
{
    eSortBucket& bucket = Bucket(mCurrentSlot, mCurrentLayer);
    // Testing the bucket first keeps a refused draw from using up a pool record.
    if (bucket.count >= bucket.capacity)
        return false;
    // The counter keeps rising past the pool's end, so code that reads it as a number of valid
    // records clamps it to kPoolSize.
    const uint32_t index = mPoolCounter.fetch_add(1, std::memory_order_relaxed);
    if (index >= kPoolSize)
        return false;
    eDataRender& r = mPool[index];
    r.entry = d.entry;
    r.flags = d.flags;
    if (d.context != nullptr)
        r.context = *d.context;
    else
        r.context.Clear();
    // Scopes, world matrix, light and bones are kept as pointers, unlike the context and scratch
    // bytes, so what they point to must stay valid until the record is rendered.
    r.instanceScopes = d.instanceScopes;
    r.instanceScopeCount = d.instanceScopes != nullptr ? d.instanceScopeCount : 0;
    r.drawScope = nullptr;
    r.technique = d.technique;
    r.pass = d.pass;
    r.world = d.world;
    r.localLight = d.localLight;
    r.bonePalette = d.bonePalette;
    r.override = d.override;
    if (d.scratch != nullptr)
        std::memcpy(r.scratch, d.scratch, sizeof r.scratch);
    else
        std::memset(r.scratch, 0, sizeof r.scratch);
    r.solid = d.solid;
    r.indexBlockHandle = d.solid != nullptr ? d.solid->indexHandle : -1;
    r.firstIndex = d.solid != nullptr ? d.solid->firstIndex : 0;
    r.indexByteBase = d.solid != nullptr ? d.solid->indexByteBase : 0;
    r.extra = d.extra;
    r.name = d.solid != nullptr && d.solid->name != nullptr ? d.solid->name : "";

    eSortItemBuilder b;
    b.layer = uint32_t(mCurrentLayer);
    // The largest index, 7999, fits the 14 bits (up to 16383) that playback reads back. A pool
    // above 16384 records would need a wider mask.
    b.value = index;
    b.material = d.solid != nullptr && d.entry != nullptr ? d.solid->MaterialOf(*d.entry) : nullptr;
    b.effect = d.entry != nullptr ? d.entry->effect : nullptr;
    b.technique = d.technique;
    b.pass = d.pass;
    bucket.items[bucket.count++] = BuildSortItem(b);
    ++mDrawCounts[mCurrentSlot][mCurrentLayer];
    return true;
}

bool cRenderSort::AddItem(uint32_t layer, uint32_t value, uint32_t extra)
{
    if (layer >= uint32_t(kLayers))
        return false;
    eSortItemBuilder b;
    b.layer = layer;
    b.value = value;
    eSortItem item = BuildSortItem(b);
    item.w[3] = extra;
    eSortBucket& bucket = Bucket(mCurrentSlot, int(layer));
    // The count rises even when the item is refused, so it can exceed the capacity; readers go
    // through Filled(). The draw counter includes refused items too, whereas AddDraw counts
    // accepted ones.
    const uint32_t old = bucket.count++;
    ++mDrawCounts[mCurrentSlot][layer];
    if (old >= bucket.capacity)
        return false;
    bucket.items[old] = item;
    return true;
}

namespace {

// The items of a bucket a draw covers: the `count` it held when the draw was recorded (the main
// thread may add more while the render thread draws), or, for -1, all it holds now.
uint32_t RecordedItems(const eSortBucket& bucket, int32_t count)
{
    // The clamp keeps a count passed by a caller from running past the bucket's slice into its
    // neighbour's.
    return count < 0 ? bucket.Filled() : std::min(uint32_t(count), bucket.capacity);
}

} // namespace

void cRenderSort::SortBucket(int slot, int layer, int32_t count)
{
    if (!ValidBucket(slot, layer))
        return;
    eSortBucket& b = Bucket(slot, layer);
    // Items beyond the recorded count stay where they are. A later draw with a larger count sorts
    // them in with the rest.
    SortItems(b.items, RecordedItems(b, count));
}

eDataRender* cRenderSort::ItemRecord(const eSortItem& item) const
{
    const uint32_t index = item.w[2] & 0x3FFFu;
    // Only records handed out this frame: a stale or foreign value names none.
    const uint32_t handed = std::min(mPoolCounter.load(std::memory_order_relaxed), kPoolSize);
    return index < handed ? &mPool[index] : nullptr;
}

void cRenderSort::DrawItem(const eDrawView* view, const eSortItem& item)
{
    eDataRender* record = ItemRecord(item);
    if (record != nullptr && record->entry != nullptr && record->entry->Drawable())
        record->Render(view, item.w);
}

void cRenderSort::DrawLayerSorted(const eDrawView* view, int slot, int layer, int32_t value, int32_t count)
{
    if ((layer != 18 && layer != 19 && layer != 20) || !ValidBucket(slot, layer))
        return;
    mLayerDraws.fetch_add(1, std::memory_order_relaxed);
    SortBucket(slot, layer, count);
    // Stored before the loop, so code that asks for the cascade value during these draws gets this
    // layer's.
    eSetCascadeValue(value);
    const eSortBucket& b = Bucket(slot, layer);
    for (uint32_t i = 0, n = RecordedItems(b, count); i < n; ++i)
        DrawItem(view, b.items[i]);
    // Render merely queues instanced records, so the flush has to follow the loop to draw them as
    // part of this layer.
    eGetInstanceRenderQueue().Flush();
}

void cRenderSort::DrawLayerFiltered(const eDrawView* view, int slot, int layer, uint8_t passByte, int32_t count)
{
    if (!ValidBucket(slot, layer))
        return;
    mLayerDraws.fetch_add(1, std::memory_order_relaxed);
    // The opaque pass sorts and the pass with byte 1 reuses that order, so the call with 0 has to
    // come first for the same items.
    if (passByte == 0)
        SortBucket(slot, layer, count);
    if (layer != 2 && layer != 16)
        return;
    const eSortBucket& b = Bucket(slot, layer);
    const uint32_t handed = std::min(mPoolCounter.load(std::memory_order_relaxed), kPoolSize);
    for (uint32_t i = 0, n = RecordedItems(b, count); i < n; ++i) {
        const uint32_t index = b.items[i].w[2] & 0x3FFFu;
        if (index >= handed)
            continue;
        eDataRender& record = mPool[index];
        // The transparency is 0 or 1, so any other passByte matches no record.
        if (RecordTransparency(record) == passByte && record.entry != nullptr && record.entry->Drawable())
            record.Render(view, b.items[i].w);
    }
    eGetInstanceRenderQueue().Flush();
}

void cRenderSort::DrawLayerPlain(const eDrawView* view, int slot, int layer, int32_t count)
{
    if (!ValidBucket(slot, layer))
        return;
    mLayerDraws.fetch_add(1, std::memory_order_relaxed);
    SortBucket(slot, layer, count);
    // Other layers still get sorted, but none of their items are drawn.
    if (layer == 11 || layer == 21 || layer == 22) {
        const eSortBucket& b = Bucket(slot, layer);
        for (uint32_t i = 0, n = RecordedItems(b, count); i < n; ++i)
            DrawItem(view, b.items[i]);
    }
    eGetInstanceRenderQueue().Flush();
}

void cRenderSort::ClearBuckets()
{
    // The pool counter stays as it is, so records already used are not available again before
    // BeginFrame.
    for (eSortBucket& b : mBuckets)
        b.count = 0;
}

uint8_t cRenderSort::ItemTransparency(const eSortItem& item) const
{
    const eDataRender* record = ItemRecord(item);
    return record != nullptr ? RecordTransparency(*record) : 0;
}

cRenderSort& eGetRenderSort()
{
    // Built on the first call, which also installs the pixel stage binder through the constructor.
    static cRenderSort sort;
    return sort;
}

int32_t eGetCascadeValue()
{
    return gCascadeValues[eThreadSlot()].load(std::memory_order_relaxed);
}

void eSetCascadeValue(int32_t value)
{
    gCascadeValues[eThreadSlot()].store(value, std::memory_order_relaxed);
}

bool eRecordDrawLayerSorted(const eDrawView* view, int slot, int layer, int32_t value)
{
    return RecordLayerDraw(&ExecuteDrawLayerSorted, view, slot, layer, value);
}

bool eRecordDrawLayerFiltered(const eDrawView* view, int slot, int layer, uint8_t passByte)
{
    return RecordLayerDraw(&ExecuteDrawLayerFiltered, view, slot, layer, passByte);
}

bool eRecordDrawLayerPlain(const eDrawView* view, int slot, int layer)
{
    return RecordLayerDraw(&ExecuteDrawLayerPlain, view, slot, layer, 0);
}

std::string eDescribeDrawPath()
{
    const eDrawStats s = eGetDrawStats();
    const eScopeBindStats b = eGetScopeBindStats();
    // The refused figure adds up bad ranges, missing values and missing passes; draws without an
    // effect and oversized draws are not part of it.
    return "render sort: " + std::to_string(eGetRenderSort().LayerDrawsRun()) + " layer draw(s), " +
           std::to_string(s.drawn) + " mesh draw(s) (" + std::to_string(s.badRange + s.noValues + s.noPass) +
           " refused); draw scopes bound as " + std::to_string(b.sets) + " scope set(s), " + std::to_string(b.byName) +
           " by name, " + std::to_string(b.copiedScopes) + " name scope(s) copied for a set";
}
