/*
 * Collects per-instance data on the CPU, batch by batch, and turns each batch into a single
 * hardware-instanced draw. Queue builds a key from a draw request and hands it to AddInstance,
 * which finds or opens the key's batch and appends to its slot. FlushBatch moves a slot into the
 * shared vertex buffer, sets the stream frequencies, draws and frees the batch. Flushes inside
 * AddInstance reset just stream 0, so FlushAll has to end the pass before ordinary drawing relies
 * on stream 1. The hash buckets, node pool, slots and stamps are shared by these steps without
 * locking.
 */
#include "game/render/device/sprites/InstanceRenderManager.h"

#include "game/render/device/draw/cEffect.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/materials/eLocalLight.h"
#include "host/d3d9/D3D9.h"

#include <cstring>

using namespace host::d3d9;

namespace {

constexpr uint8_t kInstanceFloat4Type = 3; // "float4" in the usage type table
constexpr int kInstanceExtraWordOffsets[4] = {80, 96, 112, 128};

uint64_t InstanceWord(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

} // namespace

// Summing in 64 bits and truncating gives the same result as 32-bit wrap-around. The sum ignores
// word order, so keys with two words swapped collide; Find therefore compares the whole key.
uint32_t BatchKey::Hash() const
{
    uint64_t sum = 0;
    for (uint64_t w : words)
        sum += w;
    sum += extra;
    sum += word7;
    return uint32_t(sum);
}

cInstanceRenderManager::cInstanceRenderManager()
{
    mBuckets.assign(kMinimumBuckets, nullptr);
    // The inclusive bound matches mNodes, which has kSlots + 1 = 13 entries.
    for (int i = 0; i <= kSlots; ++i) {
        mNodes[i].next = mFreeNodes;
        mFreeNodes = &mNodes[i];
    }
    for (InstanceSlot& s : mSlots) {
        s.buffer = new uint8_t[kSlotBytes]();
        s.used = 0;
    }
}

// Instances still waiting in slots are dropped here, not drawn.
cInstanceRenderManager::~cInstanceRenderManager()
{
    ReleaseBuffer();
    for (InstanceSlot& s : mSlots)
        delete[] s.buffer;
}

IDirect3DDevice9* cInstanceRenderManager::Device() const { return mDevice != nullptr ? mDevice : gD3DDevice; }

bool cInstanceRenderManager::CreateBuffer(IDirect3DDevice9* device)
{
    ReleaseBuffer();
    if (device == nullptr)
        return false;
    // The device is remembered even if creation fails, and from then on Device() prefers it to the
    // global one.
    mDevice = device;
    if (FAILED(device->CreateVertexBuffer(kBufferBytes, kBufferUsage, 0, D3DPOOL_DEFAULT, &mInstanceVB)))
        mInstanceVB = nullptr;
    mVBUsed = 0;
    return mInstanceVB != nullptr;
}

void cInstanceRenderManager::ReleaseBuffer()
{
    SafeRelease(mInstanceVB);
    mVBUsed = 0;
}

cInstanceRenderManager::Batch* cInstanceRenderManager::Find(const BatchKey& key) const
{
    for (Batch* b = mBuckets[key.Hash() % mBuckets.size()]; b != nullptr; b = b->next)
        if (b->key == key)
            return b;
    return nullptr;
}

cInstanceRenderManager::Batch* cInstanceRenderManager::FindBySlot(int slot) const
{
    for (Batch* head : mBuckets)
        for (Batch* b = head; b != nullptr; b = b->next)
            if (b->slot == slot)
                return b;
    return nullptr;
}

int cInstanceRenderManager::SlotOf(const BatchKey& key) const
{
    const Batch* b = Find(key);
    return b != nullptr ? b->slot : -1;
}

cInstanceRenderManager::Batch* cInstanceRenderManager::Insert(const BatchKey& key, int slot,
                                                              const eInstanceBatch* batch)
{
    // At most 12 batches exist at once: the node pool has one spare.
    Batch* node = mFreeNodes;
    if (node == nullptr)
        return nullptr;
    mFreeNodes = node->next;
    node->key = key;
    node->slot = slot;
    node->hasRecord = batch != nullptr;
    node->record = batch != nullptr ? *batch : eInstanceBatch{};
    // Overrides the value copied from the caller, so the record agrees with the instance size the
    // key selects.
    node->record.largeInstances = key.extra != 0;
    node->opened = ++mOpenCounter;
    Batch*& head = mBuckets[key.Hash() % mBuckets.size()];
    node->next = head;
    head = node;
    ++mBatchCount;
    return node;
}

void cInstanceRenderManager::Remove(Batch* batch)
{
    // The key must be unchanged since Insert, because its hash picks the chain to search. Walking
    // the links rather than the nodes lets the head and later nodes be unlinked the same way.
    Batch** link = &mBuckets[batch->key.Hash() % mBuckets.size()];
    while (*link != nullptr && *link != batch)
        link = &(*link)->next;
    if (*link == nullptr)
        return;
    *link = batch->next;
    batch->next = mFreeNodes;
    batch->slot = -1;
    mFreeNodes = batch;
    --mBatchCount;
}

void cInstanceRenderManager::ResetStream0Frequency()
{
    if (IDirect3DDevice9* device = Device())
        device->SetStreamSourceFreq(0, 1);
}

void cInstanceRenderManager::AddInstance(const BatchKey& key, const bMatrix4& world, const uint8_t* extra,
                                         size_t extraBytes, const eInstanceBatch* batch)
{
    // A 16,384-byte slot holds 341 instances of 48 bytes (16,368 bytes) or 204 of 80 bytes (16,320
    // bytes).
    const uint32_t size = key.extra ? kExtraInstanceBytes : kInstanceBytes;
    Batch* b = Find(key);
    if (b == nullptr) {
        int slot = 0;
        if (mBatchCount < uint32_t(kSlots)) {
            // The slots of the live batches are not always 0..count-1 after evictions: take the
            // first slot no batch holds.
            slot = -1;
            for (int s = 0; s < kSlots && slot < 0; ++s)
                if (FindBySlot(s) == nullptr)
                    slot = s;
        } else {
            // Picks the smallest stamp, and the lowest slot on a tie. With stamps 20, 9 and 14 in
            // slots 0 to 2 and larger ones elsewhere, slot 1 is evicted.
            for (int s = 1; s < kSlots; ++s)
                if (mSlotStamp[s] < mSlotStamp[slot])
                    slot = s;
            if (Batch* victim = FindBySlot(slot))
                FlushBatch(victim);
            // The flush leaves the instance count on stream 0, and a following ordinary draw would
            // inherit it.
            ResetStream0Frequency();
        }
        b = Insert(key, slot, batch);
        if (b == nullptr)
            return;
        mSlots[slot].used = 0;
        // Prepares the declaration as the batch opens. The result is not needed here because it is
        // kept in the usage.
        if (b->hasRecord && b->record.entry != nullptr && b->record.entry->effect != nullptr)
            GetInstancingDeclaration(const_cast<cEffectManager::EffectUsage*>(b->record.entry->effect->usage),
                                     key.extra ? 2 : 1, Device());
    } else if (mSlots[b->slot].used + size > kSlotBytes) {
        // Saved first, because FlushBatch returns the node to the pool and sets its slot to -1.
        // The reopened batch keeps this slot but takes a new open number, so it moves to the back
        // of FlushAll's order.
        const int slot = b->slot;
        FlushBatch(b);
        ResetStream0Frequency();
        b = Insert(key, slot, batch);
        if (b == nullptr)
            return;
    }
    InstanceSlot& s = mSlots[b->slot];
    float data[20] = {};
    // Each matrix column becomes one float4: At(0, 0) to At(3, 0) fill data[0] to data[3]. The
    // fourth column is not sent.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            data[c * 4 + r] = world.At(r, c);
    if (key.extra && extra != nullptr) {
        if (extraBytes >= 32)
            std::memcpy(&data[12], extra + 16, 16);
        // A word is copied only if all four of its bytes are present. With extraBytes of 100, the
        // words at 80 and 96 are copied and those at 112 and 128 stay 0.
        for (int w = 0; w < 4; ++w)
            if (extraBytes >= size_t(kInstanceExtraWordOffsets[w]) + 4)
                std::memcpy(&data[16 + w], extra + kInstanceExtraWordOffsets[w], 4);
    }
    std::memcpy(s.buffer + s.used, data, size);
    s.used += size;
    mSlotStamp[b->slot] = mStampCounter;
    ++mStampCounter;
}

// The batch pointer must not be used as a live batch after this call, since its node goes back to
// the pool.
void cInstanceRenderManager::FlushBatch(Batch* batch)
{
    const int slot = batch->slot;
    InstanceSlot& s = mSlots[slot];
    const uint32_t size = batch->key.extra ? kExtraInstanceBytes : kInstanceBytes;
    const uint32_t n = s.used / size;
    if (n > mMaxInstances)
        mMaxInstances = n;
    const uint32_t bytes = s.used;
    // Data is written front to back and restarts at 0 when the next batch does not fit. Sixteen
    // full 48-byte slots take 261,888 of 262,144 bytes, so a seventeenth wraps. A slot is far
    // smaller than the buffer, so it fits after wrapping.
    if (mVBUsed + bytes > kBufferBytes)
        mVBUsed = 0;
    const uint32_t offset = mVBUsed;
    IDirect3DDevice9* device = Device();
    if (mInstanceVB == nullptr && device != nullptr)
        CreateBuffer(device);
    bool copied = false;
    if (mInstanceVB != nullptr && bytes != 0) {
        void* data = nullptr;
        // Discarding at offset 0 gives fresh memory while the GPU may still read the old contents.
        // Elsewhere, no-overwrite avoids a wait by promising not to touch data already in use.
        const DWORD flags = offset == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
        if (SUCCEEDED(mInstanceVB->Lock(offset, bytes, &data, flags)) && data != nullptr) {
            std::memcpy(data, s.buffer, bytes);
            mInstanceVB->Unlock();
            copied = true;
        }
    }
    mVBUsed += bytes;
    s.used = 0;
    ++mFlushes;
    if (device != nullptr && n != 0) {
        // Stream 0 repeats the indexed mesh n times, while stream 1 advances by one element per
        // instance.
        device->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | n);
        device->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1u);
        if (copied)
            SetStreamSourceCached(device, 1, mInstanceVB, offset, size);
    }
    if (n != 0) {
        // An observer replaces the default draw and is called even if the copy failed; the default
        // draw needs both a record and copied data.
        if (mObserver)
            mObserver(batch->key, batch->hasRecord ? &batch->record : nullptr, n, offset, size);
        else if (batch->hasRecord && copied)
            eDataRender::InstanceRender(batch->record, &batch->record.context, n);
    }
    Remove(batch);
    mSlotStamp[slot] = 0;
}

void cInstanceRenderManager::FlushAll()
{
    // The search restarts after each flush because FlushBatch changes the chains. With at most 12
    // batches the rescan is cheap.
    while (mBatchCount != 0) {
        // The oldest open batch first.
        Batch* first = nullptr;
        for (Batch* head : mBuckets)
            for (Batch* b = head; b != nullptr; b = b->next)
                if (first == nullptr || b->opened < first->opened)
                    first = b;
        if (first == nullptr)
            break;
        FlushBatch(first);
    }
    mStampCounter = 0;
    IDirect3DDevice9* device = Device();
    if (device == nullptr)
        return;
    device->SetStreamSourceFreq(0, 1);
    device->SetStreamSourceFreq(1, 1);
    eStreamCacheEntry& stream1 = gStateCache.streams[1];
    if (stream1.buffer != 0) {
        // The cache entry is cleared together with the device binding so that the two keep
        // agreeing.
        stream1 = eStreamCacheEntry{0, 0, 0};
        device->SetStreamSource(1, nullptr, 0, 0);
    }
}

IDirect3DVertexDeclaration9* cInstanceRenderManager::GetInstancingDeclaration(cEffectManager::EffectUsage* usage,
                                                                              int variant, IDirect3DDevice9* device)
{
    if (usage == nullptr || variant < 1 || variant > 2)
        return nullptr;
    // A kept declaration is returned before the device is checked, so a null device matters only
    // on first use.
    if (usage->declarations[variant] != nullptr)
        return usage->declarations[variant];
    if (device == nullptr || usage->geometry[0].listCount == 0)
        return nullptr;
    const eVertexElementList& own = usage->geometry[0].lists[0];
    const uint32_t added = variant == 1 ? 3 : 5;
    if (own.count + added > uint32_t(eVertexElementList::kMaxElements))
        return nullptr;
    eVertexElementList list = own;
    // The instance rows continue the mesh's texture coordinates.
    uint8_t nextTexcoord = 0;
    // Uses the highest index plus one, not the number of coordinates, so gaps cause no clash. A
    // mesh using indices 0 and 3 gets instance rows 4 to 6 for variant 1, or 4 to 8 for variant 2.
    for (uint32_t i = 0; i < own.count; ++i)
        if (own.elements[i].usage == kUsageTexcoord && uint8_t(own.elements[i].usageIndex + 1) > nextTexcoord)
            nextTexcoord = uint8_t(own.elements[i].usageIndex + 1);
    for (uint32_t i = 0; i < added; ++i)
        list.elements[list.count++] = ePackedVertexElement{1, kUsageTexcoord, kInstanceFloat4Type,
                                                           uint8_t(nextTexcoord + i)};
    // The extra element leaves room for the end marker that CreateVertexDeclaration requires.
    D3DVERTEXELEMENT9 elements[eVertexElementList::kMaxElements + 1];
    uint32_t texcoords = 0;
    BuildVertexElements(list, elements, &texcoords);
    cEffectManager::GeometryType& geo = usage->geometry[variant];
    geo.lists[0] = list;
    if (geo.listCount == 0)
        geo.listCount = 1;
    if (usage->count < uint32_t(variant) + 1)
        usage->count = uint32_t(variant) + 1;
    IDirect3DVertexDeclaration9* made = nullptr;
    if (FAILED(device->CreateVertexDeclaration(elements, &made)))
        return nullptr;
    // Stored only on success, so a failed creation is tried again on the next call.
    usage->declarations[variant] = made;
    return made;
}

// The record is copied, but the objects its pointers name must live until the flush that draws
// with them.
void cInstanceRenderManager::Queue(const eInstanceBatch& batch, const bMatrix4* world, const eLocalLight* light)
{
    BatchKey key;
    key.words[0] = InstanceWord(batch.entry);
    key.words[1] = InstanceWord(batch.solid);
    key.words[2] = InstanceWord(batch.view);
    // Packs three values into one word: technique 2, pass 1 and override 5 give
    // 0x0000000500000102.
    key.words[3] = uint64_t(batch.technique) | uint64_t(batch.pass) << 8 | uint64_t(uint32_t(batch.override)) << 32;
    key.words[4] = batch.flags;
    key.words[5] = InstanceWord(batch.context.drawParameters);
    // Only the presence of a light enters the key, not its address, so instances with different
    // lights share a batch and each carries its own light data.
    key.extra = light != nullptr ? 1 : 0;
    key.word7 = InstanceWord(batch.context.scopes[0]);
    bMatrix4 identity{};
    bIdentityMatrix(&identity);
    AddInstance(key, world != nullptr ? *world : identity, reinterpret_cast<const uint8_t*>(light),
                light != nullptr ? sizeof(eLocalLight) : 0, &batch);
}

cInstanceRenderManager& eGetInstanceRenderManager()
{
    // Created on first use and never deleted, so the destructor does not run at exit; the vertex
    // buffer has to be released through ReleaseBuffer.
    static cInstanceRenderManager* manager = new cInstanceRenderManager();
    return *manager;
}
