#pragma once
// Stream pools: a fixed number of slots, each a stream reader of the file system with its own
// buffer, handed to players by priority. An owner first shares a slot that already serves the
// same owner data, else takes a free slot, else steals the slot of the lowest-priority owner when
// that priority is lower than its own and below 100. Pools are found by the id their creator gives
// them. Releasing a pool is asynchronous: it finishes on the output thread once every reader of
// the pool has gone idle; destroying the system frees whatever pools of it are left.
#include "packages/audiocore/Request.h"
#include "packages/qv/CoreAllocator.h"

#include <cstdint>

namespace zt::core::filesys {
class StreamReader;
}

namespace zt::audio::core {

class System;

struct StreamPoolSlot {
    using StealCallback = void (*)(void* ownerData);

    double acquisitionTime;
    float priority;
    StealCallback steal;
    void* ownerData;
    zt::core::filesys::StreamReader* reader;
    uint8_t* buffer;
    uint32_t bufferBytes;
    uint16_t references;
    uint8_t inUse;
};

class StreamPool {
public:
    static constexpr uint8_t kReleaseRequested = 2;
    static constexpr uint8_t kReleaseUnderWay = 4;
    static constexpr float kUnstealablePriority = 100.0f;

    // Under the API lock. One block from the allocator (null: the system's) holds the record, the
    // slots and the buffers; each slot's reader is made over its buffer with `requestDepth` + 3
    // file slots. Null when the block or a reader cannot be made.
    static StreamPool* Create(uint32_t id, uint8_t slotCount, uint32_t slotBytes, uint32_t requestDepth,
                              System* system, Qv::Allocator::ICoreAllocator* allocator);
    // The most recently created pool with that id, or null.
    static StreamPool* Find(uint32_t id);

    // A slot for the owner (shared, free or stolen), or null.
    StreamPoolSlot* Acquire(float priority, StreamPoolSlot::StealCallback steal, void* ownerData);
    // Drops one reference; at 0 the slot's reader is stopped and the slot is free.
    static void ReleaseSlot(StreamPoolSlot* slot);
    // Asks for the pool's release: no more acquisitions from now on; the output thread finishes
    // it. False when the release command could not be queued (it is asked again at the next call).
    bool Release();
    // Every pool of the system gone at once, wherever its release stands: each reader stopped (a
    // read in flight waited for), the pool off the list and its block given back. For the
    // system's own destruction, when no output thread runs and the pools' owners are gone (a
    // release still queued would otherwise never finish, and its pool would stay listed, on a
    // freed system, for the next system's finds).
    static void DestroyAllOf(System* system);

    uint32_t Id() const { return m_id; }
    uint8_t SlotCount() const { return m_slotCount; }
    uint8_t Flags() const { return m_flags; }
    StreamPoolSlot* Slot(int index) { return &m_slots[index]; }

private:
    StreamPool() = default;
    static uint32_t ExecuteRelease(void* record);
    static void ServiceRelease(void* data, float timeStep);
    void Unlink();
    // Destroys the readers, unlinks the pool, drops its release request and frees its block.
    void Destroy();

    System* m_system = nullptr;
    StreamPoolSlot* m_slots = nullptr;
    Qv::Allocator::ICoreAllocator* m_allocator = nullptr;
    StreamPool* m_next = nullptr;
    StreamPool* m_previous = nullptr;
    Request m_request;
    uint32_t m_id = 0;
    uint8_t m_slotCount = 0;
    uint8_t m_flags = 0;
};

} // namespace zt::audio::core
