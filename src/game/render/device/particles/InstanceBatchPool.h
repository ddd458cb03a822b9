#pragma once
// Batch acquisition by owner kind: batches live in two pools. The first pool has one free list and
// two used lists (owners drawn as instanced meshes, and owners drawn as particle models); the
// second has one free list and one used list (every other owner). Taking a free batch fails when
// `strict` and the free list is empty, or when not strict and fewer than two are free (one is
// always kept back); otherwise the first free batch gets its use count raised, its element count
// cleared and the owner set, and moves to the head of its used list. A particle-model owner first
// reuses a batch of its own in the model list that is not full (50 elements), raising its use
// count: so the 51st element of one owner gets a new batch.
//
// The pool links the batches it is given (ParticleCloud's list links, `users` as the use count,
// `count` as the element count, `data` as the owner, `list` as the list it is on, -1 for none) and
// never owns their memory. The used lists are numbered as the particle system numbers its used-cloud
// lists (0 every other owner, 1 instanced meshes, 2 particle models).
//
// With a shared free list the two pools draw from, and return to, one free list (the first pool's):
// the particle manager keeps all its clouds on one free list, and the owner decides only which used
// list a batch goes to.
#include "game/render/device/particles/ParticlePool.h"

#include <cstdint>

class InstanceBatchPool {
public:
    enum OwnerKind : int {
        kOwnerOther = 0,          // second pool
        kOwnerInstancedMesh = 1,  // first pool, first used list
        kOwnerParticleModel = 2,  // first pool, second used list (reused until full)
    };
    enum List : int {
        kSecondUsed = 0,     // every other owner
        kFirstInstanced = 1, // owners drawn as instanced meshes
        kFirstModels = 2,    // owners drawn as particle models
        kFirstFree = 3,
        kSecondFree = 4,     // unused with a shared free list
        kListCount
    };

    InstanceBatchPool() = default;
    explicit InstanceBatchPool(bool sharedFreeList) : mSharedFree(sharedFreeList) {}
    InstanceBatchPool(const InstanceBatchPool&) = delete;
    InstanceBatchPool& operator=(const InstanceBatchPool&) = delete;

    // The batches of each pool go on its free list in the order given (earlier ones first). A
    // batch already on a list of this pool is not added twice. With a shared free list both go on
    // the one free list.
    void AddToFirstPool(ParticleCloud* const* batches, int count);
    void AddToSecondPool(ParticleCloud* const* batches, int count);

    // A batch for the owner, or null.
    ParticleCloud* Acquire(const EmitterData* owner, OwnerKind kind, bool strict);
    // One user fewer; when no user is left the batch returns (emptied) to its pool's free list.
    void Release(ParticleCloud* batch);
    // The free list a pool's batches return to.
    List FreeListOf(List usedList) const
    {
        return usedList == kSecondUsed && !mSharedFree ? kSecondFree : kFirstFree;
    }
    bool SharesFreeList() const { return mSharedFree; }

    int Count(List list) const { return mCount[list]; }
    ParticleCloud* Head(List list) const { return mHead[list]; }
    // Acquisitions refused, in all.
    uint32_t Refused() const { return mRefused; }
    // Unlinks every batch (nothing on any list afterwards).
    void Clear();

private:
    ParticleCloud* TakeFree(List freeList, List usedList, const EmitterData* owner, bool strict);
    void Push(List list, ParticleCloud* batch);
    void Unlink(ParticleCloud* batch);

    ParticleCloud* mHead[kListCount] = {};
    int mCount[kListCount] = {};
    uint32_t mRefused = 0;
    bool mSharedFree = false;
};
