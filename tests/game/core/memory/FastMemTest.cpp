/*
 * Drives a small-block allocator through a counting fallback, so that a test can see both what the
 * allocator hands out and what it asks of its source. Init draws a first arena block, Alloc carves
 * it or reuses a freed block of the same class, and requests above 1024 bytes pass straight to the
 * fallback. Free needs the size the caller asked for, because the size picks the free list or the
 * fallback. The exact offsets and counts expected here depend on the order of the calls before
 * them.
 */
#include "game/core/memory/FastMem.h"

#include "tests/game/core/memory/TestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The tests that use the fixture's allocator call Init themselves, since each needs its own block
// and growth sizes.
class FastMemTest : public ::testing::Test {
protected:
    // Runs even where a test has already released the arena or never called Init, so Release must
    // tolerate both.
    void TearDown() override { fast.Release(); }

    // Declared before the allocator that points to it, so it is destroyed after it.
    CountingFallback fallback;
    FastMem fast{0, "Test", 0};
};

TEST(FastMemClass, SizesMapToClassesOfSixteenBytes)
{
    // The values sit on both sides of the class limits: (16 - 1) / 16 = 0 but (17 - 1) / 16 = 1,
    // and 1009 to 1024 all give 63, the last class.
    struct Case {
        size_t size;
        int cls;
    } cases[] = {{1, 0}, {16, 0}, {17, 1}, {32, 1}, {33, 2}, {1008, 62}, {1009, 63}, {1024, 63}};
    for (const Case& c : cases)
        EXPECT_EQ(FastMem::ClassOf(c.size), c.cls) << "size " << c.size;
}

TEST_F(FastMemTest, SizesOneAndSixteenShareAClassAndSeventeenDoesNot)
{
    // The last argument is the growth size. With 0 the arena cannot grow, so everything carved
    // here has to fit in the 4096 bytes.
    fast.Init(&fallback, 4096, "Test", 0);
    void* one = fast.Alloc(1, "one");
    fast.Free(one, 1, "one");
    EXPECT_EQ(fast.Alloc(16, "sixteen"), one); // same list
    // Counted before the 17-byte request: one more block after the free shows that it was newly
    // carved. A block popped from the list and pushed back would leave the count unchanged.
    const size_t classOneFree = fast.FreeCount(1);
    void* seventeen = fast.Alloc(17, "seventeen");
    EXPECT_NE(seventeen, one);
    fast.Free(seventeen, 17, nullptr);
    EXPECT_EQ(fast.FreeCount(1), classOneFree + 1);
    EXPECT_EQ(fast.Alloc(32, "thirty-two"), seventeen);
}

TEST_F(FastMemTest, ClassSixtyThreeServes1024AndLargerSizesGoToTheFallback)
{
    fast.Init(&fallback, 8192, "Test", 0);
    // Init itself draws on the fallback, so later calls are measured from this count.
    const int callsAfterInit = fallback.allocCalls;
    void* block = fast.Alloc(1024, "k");
    EXPECT_EQ(fallback.allocCalls, callsAfterInit);
    fast.Free(block, 1024, nullptr);
    EXPECT_EQ(fast.FreeCount(63), 1u);

    // One byte above the last class. The fallback sees the exact size and name, with no rounding
    // to 16.
    void* large = fast.Alloc(1025, "large");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(fallback.allocCalls, callsAfterInit + 1);
    EXPECT_EQ(fallback.lastSize, 1025u);
    EXPECT_EQ(fallback.lastName, "large");
    EXPECT_EQ(fallback.live.count(large), 1u);
    fast.Free(large, 1025, nullptr);
    EXPECT_EQ(fallback.live.count(large), 0u);
}

TEST_F(FastMemTest, FreedBlocksComeBackLastInFirstOutAndZeroFilled)
{
    fast.Init(&fallback, 4096, "Test", 0);
    // 40 bytes fall in class 2, whose blocks are 48 bytes long.
    void* a = fast.Alloc(40, nullptr);
    void* b = fast.Alloc(40, nullptr);
    // Dirties both blocks, so that stale contents would show up after reuse.
    std::memset(a, 0x5A, 40);
    std::memset(b, 0x5A, 40);
    fast.Free(a, 40, nullptr);
    fast.Free(b, 40, nullptr);
    void* first = fast.Alloc(40, nullptr);
    void* second = fast.Alloc(40, nullptr);
    EXPECT_EQ(first, b);
    EXPECT_EQ(second, a);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(static_cast<unsigned char*>(first)[i], 0) << i;
        ASSERT_EQ(static_cast<unsigned char*>(second)[i], 0) << i;
    }
}

TEST_F(FastMemTest, PowerOfTwoClassesAreAlignedByCarvingUsefulFragments)
{
    fast.Init(&fallback, 4096, "Test", 0);
    const auto* base = static_cast<const uint8_t*>(fast.CurrentBlock());
    void* small = fast.Alloc(16, nullptr); // offset 0 -> 16
    EXPECT_EQ(small, base);
    void* big = fast.Alloc(128, nullptr);
    // 16 -> 32 (a 16-byte fragment), -> 64 (a 32-byte fragment), -> 128 (a 64-byte fragment), then 128 bytes.
    EXPECT_EQ(big, base + 128);
    // 16 + 16 + 32 + 64 + 128 = 256. The three fragments went to the lists of classes 0, 1 and 3,
    // which serve 16, 32 and 64 bytes.
    EXPECT_EQ(fast.CarveOffset(), 256u);
    EXPECT_EQ(fast.FreeCount(0), 1u);
    EXPECT_EQ(fast.FreeCount(1), 1u);
    EXPECT_EQ(fast.FreeCount(3), 1u);
    EXPECT_EQ(fast.Alloc(64, nullptr), base + 64); // the fragment carved for alignment is used
}

TEST_F(FastMemTest, AFreshGrowthBlockStartsCarvingPastItsHeader)
{
    // Initial block: 16-byte header + 48 bytes, filled by one 48-byte block.
    fast.Init(&fallback, 64, "Grow", 0x2000);
    // With a growth size set, the first block carries a header too, unlike the arenas without
    // growth, which start carving at 0.
    EXPECT_EQ(fast.CarveOffset(), 16u);
    fast.Alloc(48, nullptr);
    // Kept for comparison, because CurrentBlock moves on to the new block once the arena grows.
    const void* initial = fast.CurrentBlock();
    EXPECT_EQ(fast.UncarvedBytes(), 0u);
    void* next = fast.Alloc(48, nullptr);
    ASSERT_NE(fast.CurrentBlock(), initial);
    EXPECT_EQ(next, static_cast<const uint8_t*>(fast.CurrentBlock()) + 16);
    EXPECT_EQ(fast.CarveOffset(), 64u);
    EXPECT_EQ(fallback.lastSize, 0x2000u);
    EXPECT_EQ(fallback.lastName, "Grow");
}

TEST_F(FastMemTest, TheTailOfAFullBlockIsKeptAsThirtyTwoByteFragmentsOnlyAboveThirtyTwo)
{
    // Pieces of 32 are cut only while more than 32 bytes remain: 96 gives two and leaves 32, 48
    // gives one and leaves 16, and 32 gives none. What is left over goes to no list.
    struct Case {
        uint32_t remainder;
        size_t thirtyTwoFragments;
    } cases[] = {{32, 0}, {48, 1}, {96, 2}};
    for (const Case& c : cases) {
        CountingFallback source;
        FastMem grow(0, "Grow", 0);
        // Header 16, a 48-byte block, then the remainder.
        grow.Init(&source, 16 + 48 + c.remainder, "Grow", 0x2000);
        grow.Alloc(48, nullptr);
        ASSERT_EQ(grow.UncarvedBytes(), c.remainder);
        // 1008 is not a power of two, so the new block needs no alignment fragments that would
        // disturb the counts below.
        grow.Alloc(1008, nullptr); // does not fit: the tail is carved, a growth block added
        EXPECT_EQ(grow.FreeCount(1), c.thirtyTwoFragments) << "remainder " << c.remainder;
        EXPECT_EQ(grow.FreeCount(0), 0u) << "remainder " << c.remainder;
        grow.Release();
        EXPECT_TRUE(source.live.empty());
    }
}

TEST_F(FastMemTest, ReleaseGivesEveryArenaBlockBackAndResets)
{
    // The first block holds one 48-byte block and each growth block holds (256 - 16) / 48 = 5, so
    // 20 requests need five arena blocks.
    fast.Init(&fallback, 64, "Grow", 256);
    for (int i = 0; i < 20; ++i)
        fast.Alloc(48, nullptr);
    EXPECT_GT(fallback.live.size(), 2u);
    fast.Release();
    EXPECT_TRUE(fallback.live.empty());
    EXPECT_FALSE(fast.IsInitialised());
    EXPECT_EQ(fast.UncarvedBytes(), 0u);
}

TEST_F(FastMemTest, AnInstanceSetsItselfUpOnFirstUse)
{
    // Takes the size, name, growth size and fallback up front; the first Alloc then does the work
    // of Init.
    FastMem lazy(4096, "Lazy", 0, &fallback);
    EXPECT_FALSE(lazy.IsInitialised());
    void* block = lazy.Alloc(8, nullptr);
    EXPECT_TRUE(lazy.IsInitialised());
    EXPECT_EQ(fallback.lastSize, 4096u);
    EXPECT_EQ(fallback.lastName, "Lazy");
    lazy.Free(block, 8, nullptr);
    lazy.Release();
    EXPECT_TRUE(fallback.live.empty());
}

TEST_F(FastMemTest, ALargeRequestTheFallbackRefusesReturnsNull)
{
    fast.Init(&fallback, 4096, "Test", 0);
    // Set only after Init, which needs the fallback for its arena. A refused large request returns
    // null, whereas an exhausted arena stops the program.
    fallback.failAll = true;
    EXPECT_EQ(fast.Alloc(5000, nullptr), nullptr);
}

TEST_F(FastMemTest, DeleteSizedIgnoresNull)
{
    // The state is recorded rather than assumed, as other code in the process may already have
    // used the global instance.
    const bool initialised = gFastMem.IsInitialised();
    FastMem::DeleteSized(nullptr, 16); // must not touch the global instance
    EXPECT_EQ(gFastMem.IsInitialised(), initialised);
}

using FastMemDeathTest = FastMemTest;

TEST_F(FastMemDeathTest, AnExhaustedArenaWithGrowthLockedStopsTheProgram)
{
    // The statement runs in a child process, so the fixture's own allocator stays uninitialised.
    // The first 48 bytes fill the block, and the second request needs the growth that the lock
    // forbids.
    EXPECT_EXIT(
        {
            fast.Init(&fallback, 64, "Locked", 0x2000);
            fast.LockGrowth();
            for (int i = 0; i < 16; ++i)
                fast.Alloc(48, nullptr);
        },
        ::testing::ExitedWithCode(3), "Out of Fastmem memory\n");
}

TEST_F(FastMemDeathTest, AnExhaustedArenaWithoutGrowthStopsTheProgram)
{
    // 100 bytes take a 112-byte block, so two fit in 256 and the third request stops the program.
    EXPECT_EXIT(
        {
            fast.Init(&fallback, 256, "NoGrowth", 0);
            for (int i = 0; i < 16; ++i)
                fast.Alloc(100, nullptr);
        },
        ::testing::ExitedWithCode(3), "Out of Fastmem memory\n");
}

} // namespace
