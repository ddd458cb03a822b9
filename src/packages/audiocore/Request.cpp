/*
 * Resets requests and manages collections, which track items through nodes carved out of larger
 * blocks. Free nodes form a singly linked list and used nodes a doubly linked one. Each item
 * begins with a pointer to its node, so removal needs no search and compaction can move an item to
 * another node.
 */
#include "packages/audiocore/Request.h"

#include "packages/audiocore/System.h"

namespace zt::audio::core {

void Request::Init()
{
    node = nullptr;
    name = "Unknown";
    lastServiceTicks = 0;
    queueIndex = kIdle;
}

void Collection::Init(System* owner)
{
    *this = Collection();
    // The assignment above forgets any blocks without freeing them, so a collection in use has to
    // go through FreeAll.
    m_owner = owner;
}

void Collection::PushFree(CollectionNode* node)
{
    // A null item marks a node as free; Compact depends on this to tell which nodes to move.
    node->item = nullptr;
    node->previous = nullptr;
    node->next = m_free;
    m_free = node;
}

int Collection::Grow(uint32_t n)
{
    // The new block holds the old capacity plus n. Adding one item at a time gives blocks of 1, 3
    // and 9 nodes, so total capacity goes 1, 4, 13.
    uint32_t count = m_capacity + n;
    if (count == 0 || count > (1u << 24))
        return 1;
    void* memory = m_owner->Alloc(sizeof(Block) + size_t(count) * sizeof(CollectionNode),
                                  "zt::audio::core::Collection: NodeBlock", 16);
    if (!memory)
        return 1;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->count = count;
    block->pad = 0;
    if (m_last)
        m_last->next = block;
    else
        m_first = block;
    m_last = block;
    ++m_blockCount;
    CollectionNode* nodes = block->Nodes();
    // Pushing from the back leaves the first node at the head, so nodes are handed out in address
    // order.
    for (uint32_t i = count; i-- > 0;)
        PushFree(&nodes[i]);
    m_capacity += count;
    return 0;
}

int Collection::Add(void* item)
{
    if (!m_free && Grow(m_count + 1) != 0)
        return 1;
    CollectionNode* node = m_free;
    m_free = node->next;
    node->item = item;
    *static_cast<CollectionNode**>(item) = node;
    node->previous = nullptr;
    node->next = m_used;
    if (m_used)
        m_used->previous = node;
    m_used = node;
    ++m_count;
    return 0;
}

void Collection::ReleaseNode(CollectionNode* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else if (m_used == node)
        m_used = node->next;
    if (node->next)
        node->next->previous = node->previous;
    PushFree(node);
    --m_count;
}

void Collection::Remove(void* item)
{
    CollectionNode** slot = static_cast<CollectionNode**>(item);
    CollectionNode* node = *slot;
    // An item without a node is ignored, so removing it twice does nothing. The item's pointer
    // must therefore be null before it is first added.
    if (!node)
        return;
    *slot = nullptr;
    node->item = nullptr;
    ReleaseNode(node);
}

bool Collection::InBlock(const Block* block, const CollectionNode* node) const
{
    const CollectionNode* nodes = const_cast<Block*>(block)->Nodes();
    return node >= nodes && node < nodes + block->count;
}

bool Collection::Compact()
{
    if (m_blockCount < 2)
        return false;
    Block* first = m_first;
    uint32_t freeCount = m_capacity - m_count;
    // This guarantees room for the move. If the first block has 3 nodes, 1 of them free, then 3
    // free nodes in total leave at least 2 elsewhere for its 2 items.
    if (first->count > freeCount)
        return false;
    // Take the first block's free nodes off the free list.
    CollectionNode** link = &m_free;
    while (*link) {
        if (InBlock(first, *link))
            *link = (*link)->next;
        else
            link = &(*link)->next;
    }
    // Move every item held by the first block into a node of the other blocks.
    CollectionNode* nodes = first->Nodes();
    for (uint32_t i = 0; i < first->count; ++i) {
        CollectionNode* node = &nodes[i];
        void* item = node->item;
        if (!item)
            continue;
        if (node->previous)
            node->previous->next = node->next;
        else if (m_used == node)
            m_used = node->next;
        if (node->next)
            node->next->previous = node->previous;
        --m_count;
        node->item = nullptr;
        // Add points the item at its new node and restores the count lowered above. The moved item
        // goes to the head of the used list, so the list order changes.
        Add(item); // the free list now holds only nodes of the other blocks
    }
    m_first = first->next;
    if (!m_first)
        m_last = nullptr;
    --m_blockCount;
    m_capacity -= first->count;
    m_owner->Free(first);
    return true;
}

void Collection::FreeAll()
{
    // Items still held keep pointers to the freed nodes, so they must not be passed to Remove
    // afterwards.
    for (Block* b = m_first; b;) {
        Block* next = b->next;
        m_owner->Free(b);
        b = next;
    }
    System* owner = m_owner;
    Init(owner);
}

} // namespace zt::audio::core
