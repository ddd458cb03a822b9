#pragma once
// A singly linked list of fixed-size elements copied in and out by value. Every node comes from
// the list's allocator (label "SNode"): its link, then the element's bytes.
#include <cstddef>
#include <cstdint>

namespace Qv::Allocator {
class ICoreAllocator;
}

namespace zt::movie {

struct SNode {
    SNode* next = nullptr;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + kDataOffset; }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this) + kDataOffset; }
    // The element bytes follow the link, aligned for pointer-sized elements.
    static constexpr size_t kDataOffset = sizeof(void*);
};
static_assert(sizeof(SNode) == SNode::kDataOffset);

class SList {
public:
    // compare(a, b): 0 equal, 1 when a is larger, -1 when smaller.
    using Comparator = int (*)(const void* a, const void* b, void* context);
    // Called with each element a removal or clear takes out.
    using RemoveCallback = void (*)(void* element, void* context);

    SList(Qv::Allocator::ICoreAllocator* allocator, uint32_t elementSize);
    ~SList();
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;

    Qv::Allocator::ICoreAllocator* GetAllocator() const { return mAllocator; }
    uint32_t GetElementSize() const { return mElementSize; }
    SNode* Head() const { return mHead; }
    SNode* Tail() const { return mTail; }
    uint32_t Count() const { return mCount; }
    // None when index >= count.
    SNode* NodeAt(uint32_t index) const;
    // The first node whose element the comparator reports equal to `data` (null comparator: equal
    // bytes).
    SNode* Find(const void* data, Comparator matcher = nullptr, void* context = nullptr) const;
    bool Contains(const SNode* node) const;

    // 0, or -1 when no node can be allocated (or the index is past the end).
    int PushBack(const void* element);
    int PushFront(const void* element);
    int InsertAt(uint32_t index, const void* element);
    // Before the first element for which compare(new, element) is -1, else at the back.
    int InsertSorted(const void* element, Comparator compare, void* context = nullptr);
    // Copies the front element out and frees its node; false when empty.
    bool PopFront(void* out);
    // -1 when the node is not in the list.
    int Remove(SNode* node, RemoveCallback callback = nullptr, void* context = nullptr);
    void Clear(RemoveCallback callback = nullptr, void* context = nullptr);
    void Reverse();

private:
    SNode* MakeNode(const void* element);
    void FreeNode(SNode* node);

    SNode* mHead = nullptr;
    SNode* mTail = nullptr;
    uint32_t mCount = 0;
    Qv::Allocator::ICoreAllocator* mAllocator;
    uint32_t mElementSize;
};

} // namespace zt::movie
