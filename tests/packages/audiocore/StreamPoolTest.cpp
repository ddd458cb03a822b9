// Stream pools: sharing by owner data, free slots, stealing by priority and the asynchronous
// release that waits for busy readers.
#include "AudioTestSupport.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/zt/filesys/Stream.h"

#include <vector>

using namespace zt::audio::core;
using zt::core::filesys::Stream;
using zt::core::filesys::StreamBlock;

namespace {

constexpr uint32_t kTest = FourCc('T', 'e', 's', 't');
constexpr uint32_t kSpch = FourCc('S', 'p', 'c', 'h');
constexpr uint32_t kNone = FourCc('N', 'o', 'n', 'e');
constexpr uint32_t kBusy = FourCc('B', 'u', 's', 'y');
constexpr uint32_t kFail = FourCc('F', 'a', 'i', 'l');
constexpr uint32_t kTiny = FourCc('T', 'i', 'n', 'y');

// RecordSteal is passed as a bare function pointer and can't carry a test object, so its records
// sit at file level. SetUp empties the list, or one test's owners would show up in the next test's
// counts.
std::vector<void*> gStolen;
void RecordSteal(void* owner) { gStolen.push_back(owner); }

class StreamPoolTest : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        gStolen.clear();
    }
    // Runs frames until the pool of that id is gone (or the frames run out).
    bool ReleasedWithin(StreamPool* pool, int frames)
    {
        // The id is read before the frame, while the pool still exists, because the frame may free
        // it. Afterwards only the address is compared, and the loop goes round again only if Find
        // still returned this very pool. Another pool found under the same id also counts as this
        // one being gone.
        for (int i = 0; i < frames; ++i) {
            const uint32_t id = pool->Id();
            system->ProcessFrame();
            if (StreamPool::Find(id) != pool)
                return true;
        }
        return false;
    }
    // Only the addresses serve, as distinct owner data; the values are never read.
    int owners[8] = {};
};

TEST_F(StreamPoolTest, OwnersWithTheSameDataShareOneSlotUntilBothRelease)
{
    StreamPool* pool = StreamPool::Create(kTest, 2, 16384, 4, system, nullptr);
    ASSERT_NE(pool, nullptr);
    StreamPoolSlot* a = pool->Acquire(10, &RecordSteal, &owners[0]);
    StreamPoolSlot* b = pool->Acquire(90, nullptr, &owners[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    // The second Acquire adds a reference instead of taking the pool's other slot. Its priority 90
    // and null callback are dropped: 10 and RecordSteal stay. The count then goes 2, 1, 0, and the
    // slot is free only at 0.
    EXPECT_EQ(a->references, 2);
    EXPECT_EQ(a->priority, 10.0f) << "sharing leaves the first owner's priority";
    EXPECT_EQ(a->steal, &RecordSteal);
    StreamPool::ReleaseSlot(a);
    EXPECT_TRUE(a->inUse);
    StreamPool::ReleaseSlot(a);
    EXPECT_FALSE(a->inUse);
    // Null owner data never shares.
    StreamPoolSlot* c = pool->Acquire(10, nullptr, nullptr);
    StreamPoolSlot* d = pool->Acquire(10, nullptr, nullptr);
    ASSERT_TRUE(c && d);
    EXPECT_NE(c, d);
    // Both slots are taken at priority 10, and an equal priority can't steal, so the third request
    // gets null.
    EXPECT_EQ(pool->Acquire(10, nullptr, nullptr), nullptr);
    // c and d are still held here. Their readers were given nothing to read, so held slots alone
    // don't delay the release.
    pool->Release();
    EXPECT_TRUE(ReleasedWithin(pool, 3));
}

TEST_F(StreamPoolTest, AHigherPriorityStealsTheEarliestAcquiredAndAnEqualOneGetsNothing)
{
    StreamPool* pool = StreamPool::Create(kTest, 3, 16384, 4, system, nullptr);
    ASSERT_NE(pool, nullptr);
    StreamPoolSlot* slots[3];
    // The times are out of slot order on purpose. The earliest, 1.0, belongs to the middle slot,
    // so a search that merely took the first or the last slot would fail the test.
    const double times[3] = {2.0, 1.0, 3.0};
    for (int i = 0; i < 3; ++i) {
        system->streamTime = times[i];
        slots[i] = pool->Acquire(50, &RecordSteal, &owners[i]);
        ASSERT_NE(slots[i], nullptr);
    }
    system->streamTime = 4.0;
    // 50 against 50 is no steal, and the refusal must not call an owner either. The request at 60
    // below differs only in priority and owner.
    EXPECT_EQ(pool->Acquire(50, &RecordSteal, &owners[5]), nullptr);
    EXPECT_TRUE(gStolen.empty());
    StreamPoolSlot* stolen = pool->Acquire(60, &RecordSteal, &owners[6]);
    EXPECT_EQ(stolen, slots[1]) << "acquired earliest (time 1.0)";
    ASSERT_EQ(gStolen.size(), 1u);
    EXPECT_EQ(gStolen[0], &owners[1]);
    EXPECT_EQ(stolen->ownerData, &owners[6]);
    EXPECT_EQ(stolen->priority, 60.0f);
    EXPECT_EQ(stolen->references, 1);
    // The slot takes the stream time of the steal, 4.0. Had it kept 1.0, it would still look like
    // the oldest to the next thief.
    EXPECT_EQ(stolen->acquisitionTime, 4.0);
    pool->Release();
    EXPECT_TRUE(ReleasedWithin(pool, 3));
}

TEST_F(StreamPoolTest, SlotsAtPriorityOneHundredAreNeverStolen)
{
    StreamPool* pool = StreamPool::Create(kTest, 2, 16384, 4, system, nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(pool->Acquire(100, &RecordSteal, &owners[0]), nullptr);
    ASSERT_NE(pool->Acquire(150, &RecordSteal, &owners[1]), nullptr);
    // 1000 outranks both 100 and 150, so a plain comparison of priorities would steal here. The
    // null shows that a holder at 100 or above is exempt whatever the request.
    EXPECT_EQ(pool->Acquire(1000, &RecordSteal, &owners[2]), nullptr);
    EXPECT_TRUE(gStolen.empty());
    pool->Release();
    EXPECT_TRUE(ReleasedWithin(pool, 3));
}

TEST_F(StreamPoolTest, FindGivesTheNewestAndReleaseRefusesAtOnceThenCallsTheOwners)
{
    StreamPool* older = StreamPool::Create(kSpch, 1, 16384, 1, system, nullptr);
    StreamPool* newer = StreamPool::Create(kSpch, 1, 16384, 1, system, nullptr);
    ASSERT_TRUE(older && newer);
    EXPECT_EQ(StreamPool::Find(kSpch), newer);
    EXPECT_EQ(StreamPool::Find(kNone), nullptr);
    ASSERT_NE(newer->Acquire(5, &RecordSteal, &owners[3]), nullptr);
    // Release works in two stages: the pool turns requests away at once, but its owners are called
    // only when the queued command runs in a frame. Until then gStolen stays empty.
    newer->Release();
    EXPECT_EQ(newer->Acquire(99, &RecordSteal, &owners[4]), nullptr) << "refused before the command runs";
    EXPECT_TRUE(gStolen.empty());
    system->ProcessFrame(); // the command calls the owner; the request finds every reader idle
    ASSERT_EQ(gStolen.size(), 1u);
    EXPECT_EQ(gStolen[0], &owners[3]);
    // Freeing the newer pool uncovers the older one under the same id, so a lookup must go by what
    // is still listed and not remember the last pool made.
    EXPECT_EQ(StreamPool::Find(kSpch), older);
    EXPECT_EQ(system->pendingPoolReleases, 0u);
    older->Release();
    // Both calls come before a frame runs, while the pool surely exists. After ReleasedWithin has
    // returned true the pointer must not be used.
    older->Release(); // a second ask changes nothing
    EXPECT_TRUE(ReleasedWithin(older, 3));
    EXPECT_EQ(StreamPool::Find(kSpch), nullptr);
}

// Block parser for raw test data: it cuts the input into blocks of 1000 bytes whatever they
// contain. With fewer than 1000 available it returns 0 and leaves the size unset. The 100000 bytes
// queued by the tests make exactly 100 blocks.
int Blocks1000(const uint8_t*, uint64_t available, uint32_t, void*, uintptr_t, uintptr_t, uint64_t* size)
{
    if (available < 1000)
        return 0;
    *size = 1000;
    return 1;
}

TEST_F(StreamPoolTest, ReleaseWaitsWhileAReaderIsBusy)
{
    StreamPool* pool = StreamPool::Create(kBusy, 1, 16384, 1, system, nullptr);
    ASSERT_NE(pool, nullptr);
    // An owner that does not let go when asked, holding a block of a stream larger than the buffer:
    // the reader stalls for room.
    StreamPoolSlot* slot = pool->Acquire(5, nullptr, &owners[0]);
    ASSERT_NE(slot, nullptr);
    std::vector<uint8_t> data(100000, 7);
    ASSERT_NE(slot->reader->QueueMemory(data.data(), data.size(), &Blocks1000, nullptr), 0u);
    StreamBlock* held = slot->reader->AcquireBlock();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(slot->reader->GetStreamState(), Stream::kStalled);
    pool->Release();
    for (int i = 0; i < 5; ++i)
        system->ProcessFrame();
    // Five frames is more than the three other tests allow for a release, so the pool is held back
    // by its reader and not merely slow to go. The pending count stays at 1 all that time.
    EXPECT_EQ(StreamPool::Find(kBusy), pool) << "not freed while its reader is busy";
    EXPECT_EQ(system->pendingPoolReleases, 1u);
    // The slot may still be used after pool->Release because the busy reader keeps the pool alive.
    // The block goes back first, then the slot, and the pool can be freed in the frames that
    // follow.
    slot->reader->ReleaseBlock(held);
    StreamPool::ReleaseSlot(slot);
    EXPECT_TRUE(ReleasedWithin(pool, 3));
    EXPECT_EQ(system->pendingPoolReleases, 0u);
}

TEST_F(StreamPoolTest, PoolsLeftWhenTheirSystemGoesAreFreedWithItAndNoLongerFound)
{
    // A system of its own: one pool's release queued and never run (no frame comes), one pool
    // never released, and a reader of the second still reading.
    audiotest::CountingAllocator own;
    System* other = System::Create(&own, 0x40000);
    ASSERT_NE(other, nullptr);
    // The fixture's system is made the singleton again while the other one lives. The pools below
    // are each given their system explicitly.
    System::SetSingletonForTest(system);
    StreamPool* queued = StreamPool::Create(kSpch, 2, 16384, 4, other, nullptr);
    StreamPool* kept = StreamPool::Create(kBusy, 1, 16384, 1, other, nullptr);
    ASSERT_TRUE(queued && kept);
    StreamPool* mine = StreamPool::Create(kTest, 1, 16384, 4, system, nullptr);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(queued->Acquire(5, &RecordSteal, &owners[0]), nullptr);
    StreamPoolSlot* reading = kept->Acquire(5, nullptr, &owners[1]);
    ASSERT_NE(reading, nullptr);
    std::vector<uint8_t> data(100000, 7);
    // 100000 bytes don't fit the 16384 buffer and nobody takes a block, so this read can't finish
    // before the system is destroyed.
    ASSERT_NE(reading->reader->QueueMemory(data.data(), data.size(), &Blocks1000, nullptr), 0u);
    EXPECT_TRUE(queued->Release());
    System::DestroyForTest(other);
    // The other system has an allocator of its own, so an empty live list proves that the system,
    // both pools and the unfinished reader gave back all they took.
    EXPECT_TRUE(own.live.empty()) << own.live.size() << " blocks left, first "
                                  << (own.live.empty() ? "" : own.live.begin()->second);
    EXPECT_EQ(StreamPool::Find(kSpch), nullptr);
    EXPECT_EQ(StreamPool::Find(kBusy), nullptr);
    // The other system's pools only.
    EXPECT_EQ(StreamPool::Find(kTest), mine);
    mine->Release();
    EXPECT_TRUE(ReleasedWithin(mine, 3));
}

TEST_F(StreamPoolTest, AFailedAllocationMakesNoPool)
{
    allocator.failAfter = 0;
    EXPECT_EQ(StreamPool::Create(kFail, 2, 16384, 4, system, nullptr), nullptr);
    // The lookup is checked as well as the result: a pool listed before its allocation failed
    // would return null yet remain findable.
    EXPECT_EQ(StreamPool::Find(kFail), nullptr);
    // A buffer too small for a reader makes no pool either, and leaves nothing allocated.
    EXPECT_EQ(StreamPool::Create(kTiny, 2, 1024, 4, system, nullptr), nullptr);
    EXPECT_EQ(StreamPool::Find(kTiny), nullptr);
}

} // namespace
