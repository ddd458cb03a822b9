/*
 * Hands out particle clouds by moving them between doubly linked free and used lists. Acquire
 * picks the lists from the owner kind and takes the first free batch, or shares a model batch that
 * has room; Release lowers the use count and returns the batch when it reaches zero. Each batch
 * records its own list number, which must agree with the links and counts kept here.
 */
#include "game/render/device/particles/InstanceBatchPool.h"

void InstanceBatchPool::Push(List list, ParticleCloud* batch)
{
    // The batch must be on no list, because its old links are overwritten without being repaired.
    batch->list = list;
    batch->prev = nullptr;
    batch->next = mHead[list];
    if (batch->next != nullptr)
        batch->next->prev = batch;
    mHead[list] = batch;
    ++mCount[list];
}

void InstanceBatchPool::Unlink(ParticleCloud* batch)
{
    const int list = batch->list;
    if (list < 0 || list >= kListCount)
        return;
    if (batch->prev != nullptr)
        batch->prev->next = batch->next;
    else
        mHead[list] = batch->next;
    if (batch->next != nullptr)
        batch->next->prev = batch->prev;
    --mCount[list];
    // The -1 is what lets the batch be added again and turns a second Unlink into a no-op.
    batch->list = -1;
    batch->next = batch->prev = nullptr;
}

namespace {

void InstanceBatchPoolAdd(InstanceBatchPool& pool, ParticleCloud* const* batches, int count,
                          void (*push)(InstanceBatchPool&, ParticleCloud*))
{
    for (int i = count - 1; i >= 0; --i)
        if (batches[i] != nullptr && batches[i]->list < 0)
            push(pool, batches[i]);
}

} // namespace

void InstanceBatchPool::AddToFirstPool(ParticleCloud* const* batches, int count)
{
    // Pushed from the back, so the free list keeps the given order.
    InstanceBatchPoolAdd(*this, batches, count, [](InstanceBatchPool& p, ParticleCloud* b) {
        b->users = 0;
        b->count = 0;
        b->data = nullptr;
        p.Push(kFirstFree, b);
    });
}

void InstanceBatchPool::AddToSecondPool(ParticleCloud* const* batches, int count)
{
    InstanceBatchPoolAdd(*this, batches, count, [](InstanceBatchPool& p, ParticleCloud* b) {
        b->users = 0;
        b->count = 0;
        b->data = nullptr;
        // Resolves to the first pool's free list when the free list is shared.
        p.Push(p.FreeListOf(kSecondUsed), b);
    });
}

ParticleCloud* InstanceBatchPool::TakeFree(List freeList, List usedList, const EmitterData* owner, bool strict)
{
    const int free = mCount[freeList];
    if ((strict && free == 0) || (!strict && free < 2)) {
        ++mRefused;
        return nullptr;
    }
    ParticleCloud* batch = mHead[freeList];
    Unlink(batch);
    // Raised, not set, so this relies on free batches having a count of zero; adding and releasing
    // both see to that.
    ++batch->users;
    batch->count = 0;
    batch->data = owner;
    batch->ResetBounds();
    Push(usedList, batch);
    return batch;
}

ParticleCloud* InstanceBatchPool::Acquire(const EmitterData* owner, OwnerKind kind, bool strict)
{
    switch (kind) {
    case kOwnerInstancedMesh:
        return TakeFree(kFirstFree, kFirstInstanced, owner, strict);
    case kOwnerParticleModel: {
        // Bounded by the list's count: a damaged link cannot make the walk run on.
        int left = mCount[kFirstModels];
        for (ParticleCloud* b = mHead[kFirstModels]; b != nullptr && left-- > 0; b = b->next)
            if (b->data == owner && b->count != kCloudCapacity) {
                // A shared batch stays where it is in the used list and keeps its elements and
                // bounds.
                ++b->users;
                return b;
            }
        return TakeFree(kFirstFree, kFirstModels, owner, strict);
    }
    default:
        return TakeFree(FreeListOf(kSecondUsed), kSecondUsed, owner, strict);
    }
}

void InstanceBatchPool::Release(ParticleCloud* batch)
{
    // Batches on a free list are turned away, so an extra release cannot link one twice.
    if (batch == nullptr || batch->list < 0 || batch->list >= kListCount || batch->list == kFirstFree ||
        batch->list == kSecondFree)
        return;
    if (batch->users > 0)
        --batch->users;
    if (batch->users > 0)
        return;
    // Looked up before Unlink, which resets the batch's list number.
    const List freeList = FreeListOf(List(batch->list));
    Unlink(batch);
    batch->count = 0;
    batch->data = nullptr;
    batch->ResetBounds();
    Push(freeList, batch);
}

void InstanceBatchPool::Clear()
{
    for (int l = 0; l < kListCount; ++l)
        while (mHead[l] != nullptr && mCount[l] > 0)
            Unlink(mHead[l]);
    // Clears heads and counts that disagreed, where the loop above stopped on one of them alone.
    for (int l = 0; l < kListCount; ++l) {
        mHead[l] = nullptr;
        mCount[l] = 0;
    }
}
