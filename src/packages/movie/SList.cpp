/*
 * Keeps elements as raw byte copies in nodes that hold a link and then the element, with head,
 * tail and count changed together. Adding at the back and reading the last node take constant time
 * through the tail; other positions are reached by walking from the head. The list does no locking
 * and never looks inside an element: if elements are pointers, what they point to is the caller's.
 */
#include "packages/movie/SList.h"

#include "packages/qv/CoreAllocator.h"

#include <cstring>
#include <new>

namespace zt::movie {

SList::SList(Qv::Allocator::ICoreAllocator* allocator, uint32_t elementSize)
    : mAllocator(allocator ? allocator : &Qv::Allocator::MallocCoreAllocator::Instance()), mElementSize(elementSize)
{
}

// Clears without a callback, so whatever the elements refer to must be released beforehand.
SList::~SList() { Clear(); }

SNode* SList::MakeNode(const void* element)
{
    // FreeNode passes this same size back to the allocator, so the two expressions must stay
    // equal.
    const size_t size = SNode::kDataOffset + mElementSize;
    void* block = mAllocator->Alloc(size, "SNode", 0, alignof(SNode), 0);
    if (block == nullptr)
        return nullptr;
    SNode* node = new (block) SNode();
    if (mElementSize != 0)
        std::memcpy(node->Data(), element, mElementSize);
    return node;
}

void SList::FreeNode(SNode* node) { mAllocator->Free(node, SNode::kDataOffset + mElementSize); }

SNode* SList::NodeAt(uint32_t index) const
{
    if (index >= mCount)
        return nullptr;
    // The check above has already turned away an empty list, so mCount - 1 can't wrap here.
    if (index == mCount - 1)
        return mTail;
    SNode* n = mHead;
    for (uint32_t i = 0; i < index && n != nullptr; ++i)
        n = n->next;
    return n;
}

SNode* SList::Find(const void* data, Comparator matcher, void* context) const
{
    for (SNode* n = mHead; n != nullptr; n = n->next) {
        const bool equal = matcher ? matcher(n->Data(), data, context) == 0 : std::memcmp(n->Data(), data, mElementSize) == 0;
        if (equal)
            return n;
    }
    return nullptr;
}

bool SList::Contains(const SNode* node) const
{
    for (SNode* n = mHead; n != nullptr; n = n->next)
        if (n == node)
            return true;
    return false;
}

int SList::PushBack(const void* element)
{
    SNode* node = MakeNode(element);
    if (node == nullptr)
        return -1;
    if (mTail != nullptr)
        mTail->next = node;
    else
        mHead = node;
    mTail = node;
    ++mCount;
    return 0;
}

int SList::PushFront(const void* element)
{
    SNode* node = MakeNode(element);
    if (node == nullptr)
        return -1;
    node->next = mHead;
    mHead = node;
    // In an empty list the new node is also the last one.
    if (mTail == nullptr)
        mTail = node;
    ++mCount;
    return 0;
}

int SList::InsertAt(uint32_t index, const void* element)
{
    if (index > mCount)
        return -1;
    if (index == 0)
        return PushFront(element);
    if (index == mCount)
        return PushBack(element);
    // The index is now between 1 and mCount - 1, so the node before it exists.
    SNode* before = NodeAt(index - 1);
    SNode* node = MakeNode(element);
    if (node == nullptr)
        return -1;
    node->next = before->next;
    before->next = node;
    ++mCount;
    return 0;
}

int SList::InsertSorted(const void* element, Comparator compare, void* context)
{
    SNode* previous = nullptr;
    for (SNode* n = mHead; n != nullptr; previous = n, n = n->next) {
        // Only exactly -1 counts as smaller, so a comparator returning -2 would be passed over.
        // Equal elements keep their arrival order: a new 3 put into 1, 3, 3, 5 lands after the
        // second 3.
        if (compare(element, n->Data(), context) == -1) {
            if (previous == nullptr)
                return PushFront(element);
            SNode* node = MakeNode(element);
            if (node == nullptr)
                return -1;
            node->next = n;
            previous->next = node;
            ++mCount;
            return 0;
        }
    }
    return PushBack(element);
}

bool SList::PopFront(void* out)
{
    SNode* node = mHead;
    if (node == nullptr)
        return false;
    if (out != nullptr && mElementSize != 0)
        std::memcpy(out, node->Data(), mElementSize);
    mHead = node->next;
    // Taking the last node must clear the tail too, or the next PushBack would link to a freed
    // node.
    if (mHead == nullptr)
        mTail = nullptr;
    --mCount;
    FreeNode(node);
    return true;
}

int SList::Remove(SNode* node, RemoveCallback callback, void* context)
{
    SNode* previous = nullptr;
    for (SNode* n = mHead; n != nullptr; previous = n, n = n->next) {
        // Only addresses are compared, so a node that isn't in the list is never read.
        if (n != node)
            continue;
        if (previous != nullptr)
            previous->next = n->next;
        else
            mHead = n->next;
        if (mTail == n)
            mTail = previous;
        --mCount;
        // The node is already unlinked but not yet freed, so the callback may still read the
        // element.
        if (callback != nullptr)
            callback(n->Data(), context);
        FreeNode(n);
        return 0;
    }
    return -1;
}

void SList::Clear(RemoveCallback callback, void* context)
{
    SNode* n = mHead;
    while (n != nullptr) {
        // The link is read first because FreeNode gives the node's memory back. Head and count are
        // reset only after the loop, so a callback must not use the list.
        SNode* next = n->next;
        if (callback != nullptr)
            callback(n->Data(), context);
        FreeNode(n);
        n = next;
    }
    mHead = mTail = nullptr;
    mCount = 0;
}

void SList::Reverse()
{
    SNode* previous = nullptr;
    SNode* n = mHead;
    // The old head ends up last; this must be saved before the links are turned round.
    mTail = mHead;
    while (n != nullptr) {
        SNode* next = n->next;
        n->next = previous;
        previous = n;
        n = next;
    }
    mHead = previous;
}

} // namespace zt::movie
