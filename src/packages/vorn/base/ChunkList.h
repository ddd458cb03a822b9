#pragma once
// A singly linked list of blocks from the allocator, with a count: appended last, taken first.
#include <cstddef>

namespace Vorn {

class ChunkList {
public:
    ChunkList() = default;
    ~ChunkList() { Clear(); }
    ChunkList(const ChunkList&) = delete;
    ChunkList& operator=(const ChunkList&) = delete;

    // A new block of `size` payload bytes linked last; its payload, or null when the allocation
    // failed.
    void* Append(size_t size);
    // The first block's payload (null when empty).
    void* First() const;
    // Frees the first block.
    void TakeFirst();
    void Clear();
    int Count() const { return m_count; }

private:
    struct Block {
        Block* next;
        alignas(alignof(std::max_align_t)) unsigned char payload[1];
    };

    Block* m_head = nullptr;
    Block* m_tail = nullptr;
    int m_count = 0;
};

} // namespace Vorn
