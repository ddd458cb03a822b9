/*
 * Builds pools of stream readers, lends their slots to owners by priority and takes the pools down
 * again. Pools stand on one process-wide list, newest first. Release runs in stages: a flag stops
 * acquisitions at once, a queued command asks the slot owners to let go, and a per-frame request
 * waits until the readers are idle and then destroys the pool.
 */
#include "packages/audiocore/StreamPool.h"

#include "packages/audiocore/System.h"
#include "packages/zt/filesys/Stream.h"

#include <new>

namespace zt::audio::core {

using zt::core::filesys::Stream;
using zt::core::filesys::StreamReader;

namespace {
StreamPool* gPools = nullptr;

// The handler comes first because the command loop reads it from the start of each record.
struct PoolCommand {
    CommandHandler handler;
    void* pool;
};

// The alignment must be a power of two: 20 aligned to 16 is (20 + 15) & ~15 = 32.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
} // namespace

StreamPool* StreamPool::Create(uint32_t id, uint8_t slotCount, uint32_t slotBytes, uint32_t requestDepth,
                               System* system, Qv::Allocator::ICoreAllocator* allocator)
{
    if (!system)
        return nullptr;
    system->Lock();
    // The record, the slots and the buffers share one block in that order, so a single Free gives
    // everything back.
    const size_t slotsAt = AlignUp(sizeof(StreamPool), 8);
    const size_t buffersAt = AlignUp(slotsAt + sizeof(StreamPoolSlot) * slotCount, 16);
    const size_t bytes = buffersAt + size_t(slotCount) * slotBytes;
    auto* block = static_cast<uint8_t*>(system->Alloc(bytes, nullptr, 16, allocator));
    if (!block) {
        system->Unlock();
        return nullptr;
    }
    auto* pool = new (block) StreamPool();
    pool->m_system = system;
    pool->m_allocator = allocator;
    pool->m_request.Init();
    pool->m_id = id;
    pool->m_slotCount = slotCount;
    pool->m_slots = reinterpret_cast<StreamPoolSlot*>(block + slotsAt);
    // A request depth of 4 asks for 7 file slots, unless the stream's own maximum is lower.
    const int fileSlots = int(requestDepth + 3 > uint32_t(Stream::kMaxSlots) ? Stream::kMaxSlots : requestDepth + 3);
    for (uint8_t i = 0; i < slotCount; ++i) {
        StreamPoolSlot* slot = &pool->m_slots[i];
        uint8_t* buffer = block + buffersAt + size_t(i) * slotBytes;
        *slot = StreamPoolSlot{0.0, 0.0f, nullptr, nullptr, nullptr, buffer, slotBytes, 0, 0};
        slot->reader = Stream::Create(fileSlots, buffer, slotBytes, 0, nullptr, nullptr);
        if (!slot->reader) {
            // A reader that cannot be made leaves no pool behind.
            for (uint8_t j = 0; j < i; ++j)
                pool->m_slots[j].reader->Destroy();
            pool->~StreamPool();
            system->Free(block, allocator);
            system->Unlock();
            return nullptr;
        }
    }
    // Linked only after every reader exists, so the failure path above has no list to repair.
    pool->m_next = gPools;
    if (gPools)
        gPools->m_previous = pool;
    gPools = pool;
    system->Unlock();
    return pool;
}

StreamPool* StreamPool::Find(uint32_t id)
{
    for (StreamPool* p = gPools; p; p = p->m_next)
        if (p->m_id == id)
            return p;
    return nullptr;
}

StreamPoolSlot* StreamPool::Acquire(float priority, StreamPoolSlot::StealCallback steal, void* ownerData)
{
    if (m_flags != 0)
        return nullptr;
    // A null owner never shares. A shared slot keeps the priority, callback and time of its first
    // acquisition; only the reference count changes.
    if (ownerData) {
        for (uint8_t i = 0; i < m_slotCount; ++i) {
            StreamPoolSlot* slot = &m_slots[i];
            if (slot->inUse && slot->ownerData == ownerData) {
                ++slot->references;
                return slot;
            }
        }
    }
    StreamPoolSlot* chosen = nullptr;
    for (uint8_t i = 0; i < m_slotCount && !chosen; ++i)
        if (!m_slots[i].inUse)
            chosen = &m_slots[i];
    if (!chosen) {
        StreamPoolSlot* victim = nullptr;
        for (uint8_t i = 0; i < m_slotCount; ++i) {
            StreamPoolSlot* slot = &m_slots[i];
            if (slot->priority > priority)
                continue;
            // The lowest priority loses its slot; among equals, the one acquired longest ago.
            if (!victim || slot->priority < victim->priority ||
                (slot->priority == victim->priority && slot->acquisitionTime < victim->acquisitionTime))
                victim = slot;
        }
        // An equal priority does not steal: a request at 50 facing slots at 50 and 60 gets null.
        // Slots at 100 or above stay put even for a request at 120.
        if (!victim || !(victim->priority < priority) || !(victim->priority < kUnstealablePriority))
            return nullptr;
        if (victim->steal)
            victim->steal(victim->ownerData);
        // The owner let go of its references in the callback; whatever is left is dropped here so
        // the new owner starts with a stopped reader.
        if (victim->inUse) {
            victim->reader->CancelAll();
            victim->references = 0;
            victim->inUse = 0;
        }
        chosen = victim;
    }
    chosen->priority = priority;
    chosen->steal = steal;
    chosen->ownerData = ownerData;
    chosen->acquisitionTime = m_system->streamTime;
    chosen->inUse = 1;
    // Free and stolen slots both arrive here with no references, so the new owner starts at 1.
    ++chosen->references;
    return chosen;
}

void StreamPool::ReleaseSlot(StreamPoolSlot* slot)
{
    // A null or already free slot is ignored, which keeps the count from wrapping below 0.
    if (!slot || slot->references == 0)
        return;
    if (--slot->references == 0) {
        slot->reader->CancelAll();
        slot->inUse = 0;
    }
}

bool StreamPool::Release()
{
    // Set before the command is queued, so Acquire refuses from now on even if the buffer has no
    // room for the record.
    m_flags |= kReleaseRequested;
    PoolCommand record{&StreamPool::ExecuteRelease, this};
    return m_system->AppendCommand(&record, sizeof record);
}

uint32_t StreamPool::ExecuteRelease(void* record)
{
    auto* pool = static_cast<StreamPool*>(static_cast<PoolCommand*>(record)->pool);
    // Release may have queued several commands; those that run while the request is pending do
    // nothing.
    if (pool->m_flags & kReleaseUnderWay)
        return sizeof(PoolCommand);
    for (uint8_t i = 0; i < pool->m_slotCount; ++i) {
        StreamPoolSlot* slot = &pool->m_slots[i];
        if (slot->inUse && slot->steal)
            slot->steal(slot->ownerData);
    }
    // Queue 1 is serviced after the commands of a frame, so the first idle check can come in this
    // same frame.
    if (pool->m_system->SubmitRequest(&pool->m_request, &StreamPool::ServiceRelease, pool, "StreamPool Release", 1, 0) !=
        0)
        return sizeof(PoolCommand); // no queue node: the flag stays clear so a later release retries
    // The count and the flag change together, because Destroy lowers the count only when the flag
    // is set.
    ++pool->m_system->pendingPoolReleases;
    pool->m_flags |= kReleaseUnderWay;
    return sizeof(PoolCommand);
}

void StreamPool::ServiceRelease(void* data, float)
{
    auto* pool = static_cast<StreamPool*>(data);
    for (uint8_t i = 0; i < pool->m_slotCount; ++i)
        if (pool->m_slots[i].reader->GetStreamState() != Stream::kIdle)
            return; // a reader still reads into its buffer: try again next frame
    // This frees the request now being serviced. CancelRequest detaches its node first, and the
    // service loop then works from the node alone.
    pool->Destroy();
}

void StreamPool::DestroyAllOf(System* system)
{
    for (StreamPool* p = gPools; p;) {
        // Read before Destroy, which frees the pool holding the link.
        StreamPool* next = p->m_next;
        if (p->m_system == system)
            p->Destroy();
        p = next;
    }
}

void StreamPool::Destroy()
{
    // The readers use buffers inside the pool's block, so they go before it does.
    for (uint8_t i = 0; i < m_slotCount; ++i)
        m_slots[i].reader->Destroy();
    Unlink();
    // The system and the allocator are copied out because both are needed after the destructor has
    // run.
    System* system = m_system;
    if (m_flags & kReleaseUnderWay) {
        // The request lies in the block about to be freed, so it must leave the queue first.
        system->CancelRequest(&m_request);
        --system->pendingPoolReleases;
    }
    Qv::Allocator::ICoreAllocator* allocator = m_allocator;
    this->~StreamPool();
    system->Free(this, allocator);
}

void StreamPool::Unlink()
{
    if (m_previous)
        m_previous->m_next = m_next;
    else if (gPools == this)
        gPools = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    m_next = m_previous = nullptr;
}

} // namespace zt::audio::core
