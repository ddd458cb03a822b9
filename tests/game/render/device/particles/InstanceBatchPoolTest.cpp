/*
 * Checks how a pool lends out particle batches, by acquiring them for made-up owners and then
 * looking at the batch's fields, the list it stands on and the pool's counts. Acquire moves a
 * batch from a free list to the used list for the owner's kind, or shares one already in use;
 * Release gives up one use and, with the last, puts the batch back on a free list. The pool works
 * on raw pointers while the tests own the batches, so the storage has to outlive the pool.
 * Expected counts depend on the exact order of the calls before them.
 */
#include "game/render/device/particles/InstanceBatchPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Batches for the two pools, owned by the test.
struct InstanceBatchPoolFixture {
    // Makes first + second batches and gives the leading ones to the first pool and the rest to
    // the second. With (3, 3), indices 0 to 2 go to the first and 3 to 5 to the second; a size of
    // 0 passes an empty range.
    explicit InstanceBatchPoolFixture(int first, int second)
    {
        for (int i = 0; i < first + second; ++i)
            storage.push_back(std::make_unique<ParticleCloud>());
        std::vector<ParticleCloud*> a, b;
        for (int i = 0; i < first; ++i)
            a.push_back(storage[size_t(i)].get());
        for (int i = first; i < first + second; ++i)
            b.push_back(storage[size_t(i)].get());
        pool.AddToFirstPool(a.data(), int(a.size()));
        pool.AddToSecondPool(b.data(), int(b.size()));
    }
    // Declared before the pool so that it is destroyed after it: the pool's pointers stay valid
    // for its whole life. Each batch has its own allocation, so growth of the vector does not move
    // it.
    std::vector<std::unique_ptr<ParticleCloud>> storage;
    InstanceBatchPool pool;
};

// Gives a distinct, stable address for each n from 0 to 3, to serve as an owner's identity. No
// EmitterData lives there, so the result may be compared but must not be read through.
const EmitterData* BatchOwner(int n)
{
    static const char owners[4] = {};
    return reinterpret_cast<const EmitterData*>(&owners[n]);
}

TEST(InstanceBatchPool, FiftyFirstElementOfAModelOwnerGetsANewBatch)
{
    InstanceBatchPoolFixture f(4, 0);
    InstanceBatchPool& pool = f.pool;
    ParticleCloud* first = pool.Acquire(BatchOwner(0), InstanceBatchPool::kOwnerParticleModel, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->users, 1);
    EXPECT_EQ(first->data, BatchOwner(0));
    EXPECT_EQ(first->list, InstanceBatchPool::kFirstModels);
    // The same owner shares its batch while it is not full; another owner does not.
    for (int i = 0; i < 49; ++i)
        first->Add(ParticleRecord{});
    // At 49 elements the batch still has room, so this call adds a user instead of taking a free
    // batch.
    EXPECT_EQ(pool.Acquire(BatchOwner(0), InstanceBatchPool::kOwnerParticleModel, false), first);
    EXPECT_EQ(first->users, 2);
    ParticleCloud* other = pool.Acquire(BatchOwner(1), InstanceBatchPool::kOwnerParticleModel, true);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    first->Add(ParticleRecord{}); // the 50th element: full
    ParticleCloud* next = pool.Acquire(BatchOwner(0), InstanceBatchPool::kOwnerParticleModel, true);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_EQ(next->count, 0);
    // Four acquisitions succeeded but one of them shared, so three of the four batches are in use
    // and one is free.
    EXPECT_EQ(pool.Count(InstanceBatchPool::kFirstModels), 3);
    EXPECT_EQ(pool.Count(InstanceBatchPool::kFirstFree), 1);
}

TEST(InstanceBatchPool, NonStrictKeepsOneBackStrictTakesTheLast)
{
    struct Case {
        InstanceBatchPool::OwnerKind kind;
        InstanceBatchPool::List used;
        InstanceBatchPool::List free;
    } cases[] = {
        {InstanceBatchPool::kOwnerInstancedMesh, InstanceBatchPool::kFirstInstanced, InstanceBatchPool::kFirstFree},
        {InstanceBatchPool::kOwnerOther, InstanceBatchPool::kSecondUsed, InstanceBatchPool::kSecondFree},
    };
    for (const Case& c : cases) {
        // A new fixture for each case starts both free lists at 3 and the refusal count at 0.
        InstanceBatchPoolFixture f(3, 3);
        InstanceBatchPool& pool = f.pool;
        ParticleCloud* a = pool.Acquire(BatchOwner(0), c.kind, false);
        ParticleCloud* b = pool.Acquire(BatchOwner(0), c.kind, false);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        // Instanced owners never share: each acquisition takes its own batch.
        EXPECT_NE(a, b);
        EXPECT_EQ(pool.Head(c.used), b) << "the newest batch heads its used list";
        // Two acquisitions brought the free list from 3 to 1, and a non-strict call will not take
        // the last one. The strict call below does, leaving 0, after which even a strict call gets
        // null.
        EXPECT_EQ(pool.Acquire(BatchOwner(0), c.kind, false), nullptr) << "one batch is kept back";
        EXPECT_EQ(pool.Refused(), 1u);
        ParticleCloud* last = pool.Acquire(BatchOwner(0), c.kind, true);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(pool.Count(c.free), 0);
        EXPECT_EQ(pool.Acquire(BatchOwner(0), c.kind, true), nullptr);
        EXPECT_EQ(pool.Count(c.used), 3);
        // The other pool was not touched.
        const InstanceBatchPool::List otherFree =
            c.free == InstanceBatchPool::kFirstFree ? InstanceBatchPool::kSecondFree : InstanceBatchPool::kFirstFree;
        EXPECT_EQ(pool.Count(otherFree), 3);
        // Released batches go back to their own pool, emptied.
        a->Add(ParticleRecord{});
        pool.Release(a);
        EXPECT_EQ(a->list, c.free);
        EXPECT_EQ(a->count, 0);
        EXPECT_EQ(a->data, nullptr);
        // Only the released batch is free again; the other two are still held.
        EXPECT_EQ(pool.Count(c.free), 1);
    }
}

// Two acquisitions by one owner give the batch two users. The first release leaves one, so it
// stays on its used list; the second leaves none and frees it.
TEST(InstanceBatchPool, SharedBatchReturnsOnlyWithItsLastUser)
{
    InstanceBatchPoolFixture f(3, 0);
    InstanceBatchPool& pool = f.pool;
    ParticleCloud* b = pool.Acquire(BatchOwner(2), InstanceBatchPool::kOwnerParticleModel, false);
    ASSERT_EQ(pool.Acquire(BatchOwner(2), InstanceBatchPool::kOwnerParticleModel, false), b);
    pool.Release(b);
    EXPECT_EQ(b->list, InstanceBatchPool::kFirstModels);
    pool.Release(b);
    EXPECT_EQ(b->list, InstanceBatchPool::kFirstFree);
    // A free batch released again and a null batch change nothing.
    pool.Release(b);
    pool.Release(nullptr);
    EXPECT_EQ(pool.Count(InstanceBatchPool::kFirstFree), 3);
    pool.Clear();
    EXPECT_EQ(pool.Count(InstanceBatchPool::kFirstFree), 0);
    // Clear takes the batches off the pool's lists without deleting them, so b can still be read
    // here and its list shows that it belongs to none.
    EXPECT_EQ(b->list, -1);
}

// With a shared free list (the particle manager's clouds) both pools take from and return to the
// one free list, the second pool's own stays empty, and the keep-back counts the shared list.
TEST(InstanceBatchPool, ASharedFreeListServesBothPools)
{
    std::vector<std::unique_ptr<ParticleCloud>> storage;
    std::vector<ParticleCloud*> a, b;
    for (int i = 0; i < 3; ++i) {
        storage.push_back(std::make_unique<ParticleCloud>());
        (i < 2 ? a : b).push_back(storage.back().get());
    }
    InstanceBatchPool pool(true);
    pool.AddToFirstPool(a.data(), int(a.size()));
    pool.AddToSecondPool(b.data(), int(b.size()));
    EXPECT_EQ(pool.Count(InstanceBatchPool::kFirstFree), 3);
    EXPECT_EQ(pool.Count(InstanceBatchPool::kSecondFree), 0);
    ParticleCloud* sprite = pool.Acquire(BatchOwner(0), InstanceBatchPool::kOwnerOther, false);
    ASSERT_NE(sprite, nullptr);
    // The first two batches went in through the first pool and the third through the second, so
    // b[0] is at the head.
    EXPECT_EQ(sprite, b[0]) << "the batches added last stand first on the one free list";
    EXPECT_EQ(sprite->list, InstanceBatchPool::kSecondUsed);
    ParticleCloud* mesh = pool.Acquire(BatchOwner(1), InstanceBatchPool::kOwnerInstancedMesh, false);
    ASSERT_NE(mesh, nullptr);
    // The sprite and the mesh took two of the three shared batches, so the keep-back rule refuses
    // this call although the second pool has lent out just one.
    EXPECT_EQ(pool.Acquire(BatchOwner(0), InstanceBatchPool::kOwnerOther, false), nullptr);
    ParticleCloud* last = pool.Acquire(BatchOwner(0), InstanceBatchPool::kOwnerOther, true);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(pool.Acquire(BatchOwner(1), InstanceBatchPool::kOwnerInstancedMesh, true), nullptr);
    // The non-strict refusal and the strict one on an empty list both count.
    EXPECT_EQ(pool.Refused(), 2u);
    pool.Release(sprite);
    pool.Release(mesh);
    EXPECT_EQ(sprite->list, InstanceBatchPool::kFirstFree);
    EXPECT_EQ(mesh->list, InstanceBatchPool::kFirstFree);
    EXPECT_EQ(pool.Count(InstanceBatchPool::kFirstFree), 2);
    EXPECT_EQ(pool.Count(InstanceBatchPool::kSecondFree), 0);
    // The batch taken by the strict call is still held, which with the two freed ones accounts for
    // all three.
    EXPECT_EQ(pool.Count(InstanceBatchPool::kSecondUsed), 1);
}

} // namespace
