#pragma once
// Asynchronous requests of the audio core: work that runs once per frame on the output thread
// until it cancels itself (stream servicing, delay-line set-up, timers). A request is placed by
// its owner (usually inside a plug-in instance) and queued on one of the system's two request
// queues, pooled doubly linked lists whose newest item is serviced first.
#include <cstdint>

namespace zt::audio::core {

class System;

struct CollectionNode {
    CollectionNode* next;
    CollectionNode* previous;
    void* item;
};

using RequestHandler = void (*)(void* data, float timeStep);

struct Request {
    static constexpr uint8_t kIdle = 3;

    CollectionNode* node; // the node holding it while queued (an item's first word), else null
    RequestHandler handler;
    void* data;
    const char* name;
    uint32_t lastServiceTicks;
    uint8_t queueIndex; // 0 or 1 while queued, 3 when idle
    uint8_t flag;

    // Null node, name "Unknown", last-service ticks 0, idle.
    void Init();
    bool IsQueued() const { return queueIndex != kIdle; }
};

// A pooled doubly linked list of items whose first word points back to their node. Node blocks
// come from the owning system's allocator; each new block holds more nodes than all before it.
class Collection {
public:
    void Init(System* owner);
    // Adds a block of (capacity + n) nodes: 0 on success, 1 when it cannot be allocated.
    int Grow(uint32_t n);
    // Links the item at the head of the used list (growing by count + 1 nodes when none is free):
    // 0 on success, 1 when no node could be allocated.
    int Add(void* item);
    void Remove(void* item);
    // Gives the oldest block back when the other blocks can hold every item: true when released.
    bool Compact();
    // Frees every block (the items are dropped).
    void FreeAll();

    CollectionNode* Head() const { return m_used; }
    uint32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t BlockCount() const { return m_blockCount; }
    // Returns a node that was detached from its item to the free list.
    void ReleaseNode(CollectionNode* node);

private:
    struct Block {
        Block* next;
        uint32_t count;
        uint32_t pad;
        CollectionNode* Nodes() { return reinterpret_cast<CollectionNode*>(this + 1); }
    };
    static_assert(sizeof(Block) % 8 == 0);

    void PushFree(CollectionNode* node);
    bool InBlock(const Block* block, const CollectionNode* node) const;

    System* m_owner = nullptr;
    Block* m_first = nullptr;
    Block* m_last = nullptr;
    uint32_t m_blockCount = 0;
    CollectionNode* m_free = nullptr;
    CollectionNode* m_used = nullptr;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
};

} // namespace zt::audio::core
