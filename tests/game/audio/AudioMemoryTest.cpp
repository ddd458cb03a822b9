// The audio heap base class and the sound-event interface's slot allocator.
#include "game/audio/AudioMemory.h"
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/SlotPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each test starts with a fresh slot pool and deletes it afterwards, so slots a test leaves taken
// do not reach the next one. The allocator is a shared instance; only the pool behind it is
// renewed.
class AudioMemDresk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(AudioMemory::CreateDreskSlotPool(), nullptr); }
    void TearDown() override { AudioMemory::DeleteDreskSlotPool(); }
    bDreskCoreAllocator& dresk = bDreskCoreAllocator::Instance();
};

TEST_F(AudioMemDresk, SmallAndLargeRequestsEachTakeOneSlot)
{
    SlotPool* pool = AudioMemory::DreskSlotPool();
    EXPECT_STREQ(pool->name, "AUD:Dresk SlotPools");
    void* a = dresk.Alloc(8, "DRESKSOUND", 0);
    void* b = dresk.Alloc(500, "DRESKSOUND", 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool->inUse, 2);
    EXPECT_GE(pool->GetSlotNumber(a), 0);
    EXPECT_GE(pool->GetSlotNumber(b), 0);
    // Which of the two slots lies lower is not assumed, so only the distance counts: 512 bytes,
    // although the requests were for 8 and 500.
    const intptr_t apart = static_cast<char*>(b) - static_cast<char*>(a);
    EXPECT_EQ(apart < 0 ? -apart : apart, 512);
    std::memset(b, 0x5a, 500); // the whole asked size is usable
    dresk.Free(a, 8);
    dresk.Free(b, 500);
    EXPECT_EQ(pool->inUse, 0);
}

TEST_F(AudioMemDresk, AboveASlotOrBeyondThePoolGivesNull)
{
    SlotPool* pool = AudioMemory::DreskSlotPool();
    EXPECT_EQ(dresk.Alloc(513, "x", 0), nullptr);
    EXPECT_EQ(dresk.Alloc(512, "x", 0, 64, 0), nullptr); // a slot cannot promise 64-byte alignment
    EXPECT_NE(dresk.Alloc(512, "x", 0, 16, 0), nullptr);
    std::vector<void*> blocks;
    // Starts at 1 because the 16-byte aligned request above succeeded and keeps its slot: 1 + 255
    // fills the pool.
    for (int i = 1; i < AudioMemory::kDreskSlotCount; ++i)
        blocks.push_back(dresk.Alloc(512, "x", 0));
    for (void* b : blocks)
        EXPECT_NE(b, nullptr);
    // Exactly 256 also shows that the two refused requests took no slot.
    EXPECT_EQ(pool->inUse, 256);
    EXPECT_EQ(dresk.Alloc(1, "x", 0), nullptr); // the 257th: the pool does not grow
    EXPECT_EQ(pool->totalSlots, 256);
    // A block that is not a slot of the pool is not taken back.
    int outside = 0;
    dresk.Free(&outside, 4);
    dresk.Free(nullptr, 0);
    EXPECT_EQ(pool->inUse, 256);
}

// Runs without the fixture, so it removes the pool itself, whether or not one exists at that
// point.
TEST(AudioMemDreskMissing, WithoutThePoolEveryRequestGetsNull)
{
    AudioMemory::DeleteDreskSlotPool();
    EXPECT_EQ(bDreskCoreAllocator::Instance().Alloc(8, "x", 0), nullptr);
}

struct AudioMemProbe : AudioMemBase {
    int payload[16] = {};
};

TEST(AudioMemBase, ObjectsLiveOnTheAudioHeapAndNullFreesNothing)
{
    AudioMemProbe* p = new AudioMemProbe();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    p->payload[15] = 3;
    delete p;
    AudioMemBase::Free(nullptr);
    AudioMemBase::FreeMember(nullptr);
}

// A pool override on the audio pool that hands out blocks of an arena from its two ends, as a
// two-ended memory pool does, and records the flags it was asked with.
struct AudioMemArena {
    alignas(64) uint8_t bytes[64 * 1024];
    // The free space is the gap from low up to high. Bottom blocks raise low, top blocks lower
    // high, and low never passes high, so the subtraction in the size check cannot wrap.
    size_t low = 0;
    size_t high = sizeof(bytes);
    std::vector<uint32_t> flags;
    std::vector<int> categories;

    static void* Allocate(void* user, size_t size, const char*, int category, uint32_t flags)
    {
        auto* a = static_cast<AudioMemArena*>(user);
        a->flags.push_back(flags);
        a->categories.push_back(category);
        // Rounds up to a multiple of 64, so 100 becomes 128. With the aligned array this keeps
        // every block on a 64-byte boundary from either end.
        size = (size + 63) & ~size_t(63);
        if (size > a->high - a->low)
            return nullptr;
        if ((flags & 0x40) != 0) {
            a->high -= size;
            return a->bytes + a->high;
        }
        void* p = a->bytes + a->low;
        a->low += size;
        return p;
    }
    // Freed blocks are not reused, so each address depends only on the order and sizes of the
    // requests.
    static void Free(void*, void*) {}
};

TEST(AudioMemBase, BottomAndTopAllocationsComeFromOppositeEnds)
{
    auto owned = std::make_unique<AudioMemArena>();
    AudioMemArena& arena = *owned;
    bPoolOverride record;
    record.name = "audio test arena";
    record.user = &arena;
    record.rangeStart = reinterpret_cast<uintptr_t>(arena.bytes);
    record.rangeSize = sizeof(arena.bytes);
    record.allocate = &AudioMemArena::Allocate;
    record.free = &AudioMemArena::Free;
    // The override points at locals of this test, so the previous one must be back before they go.
    // The object is deleted before that, so its release still goes to the arena that supplied it.
    bPoolOverride* previous = bGetPoolInfo(5)->override;
    bSetPoolOverride(5, &record);
    void* low = AudioMemBase::AllocTagged(100, "low", false);
    void* high = AudioMemBase::AllocTagged(100, "high", true);
    AudioMemProbe* object = new AudioMemProbe();
    delete object;
    bSetPoolOverride(5, previous);
    EXPECT_EQ(low, arena.bytes);
    // The top block starts at 65536 - 128 = 65408. The object then follows the first bottom block
    // at offset 128, untouched by the top request.
    EXPECT_EQ(high, arena.bytes + sizeof(arena.bytes) - 128);
    EXPECT_EQ(static_cast<void*>(object), arena.bytes + 128);
    // In request order: low, high, object. Only the top request carries 0x40, so a plain new
    // allocates from the bottom.
    EXPECT_EQ(arena.flags, (std::vector<uint32_t>{0x1005, 0x1045, 0x1005}));
    for (int category : arena.categories)
        EXPECT_EQ(category, AudioMemory::AudioCategory());
}

TEST(AudioMemory, CoreAllocatorsAreNamedForTheirPools)
{
    AudioMemory::Init();
    EXPECT_STREQ(AudioMemory::VodoCoreAllocator().Settings().name, "TheVODOCoreAllocator");
    EXPECT_EQ(AudioMemory::VodoCoreAllocator().Settings().pool, 6);
    EXPECT_EQ(AudioMemory::VodoCoreAllocator().Settings().category, AudioMemory::VodoCategory());
    EXPECT_STREQ(AudioMemory::AudioMemCoreAllocator().Settings().name, "TheAudioMemCoreAllocator");
    EXPECT_EQ(AudioMemory::AudioMemCoreAllocator().Settings().pool, 5);
    EXPECT_EQ(AudioMemory::AudioMemCoreAllocator().Settings().category, AudioMemory::AudioCategory());
    void* block = AudioMemory::AllocateTagged(100, 16, "SKDMixMaster");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    // The block goes back through the resource allocator with the 100 bytes it was requested with.
    AudioMemory::ResourceAllocator().Free(block, 100);
}

} // namespace
