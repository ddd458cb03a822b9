// The allocation front end without the memory framework: flags, the pool table and overrides.
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/AllocatorAdaptors.h"
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/bMalloc.h"
#include "tests/game/core/memory/TestAllocators.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The word packs the pool in bits 0-4, temporary in bit 6, best fit in bit 7, the alignment in
// bits 8-18 and the offset in bits 19-29. The last two are stored in units of 4 bytes: 0x400 >> 8
// is 4, which decodes to 16. Eleven bits limit each to 0x7FF * 4 = 2044.
TEST(AllocationFlags, FieldsDecodeAsTheFlagsWordLaysThemOut)
{
    struct Case {
        uint32_t flags;
        int pool;
        bool temporary;
        bool bestFit;
        uint32_t alignment;
        uint32_t offset;
    } cases[] = {
        {0, 0, false, false, 0, 0},
        {0x400, 0, false, false, 16, 0},
        {0x2000, 0, false, false, 128, 0},
        {0x1F, 31, false, false, 0, 0},
        {0x20 | 0x3, 3, false, false, 0, 0}, // bit 5 means nothing
        {0x40, 0, true, false, 0, 0},
        {0x80, 0, false, true, 0, 0},
        {0x7FF00, 0, false, false, 0x7FF * 4, 0},
        {0x80000, 0, false, false, 0, 4},
        {0x3FF80000, 0, false, false, 0, 0x7FF * 4},
        {0xC0000000, 0, false, false, 0, 0}, // bits 30-31 mean nothing
        {0x400 | 0x100000 | 0xC5, 5, true, true, 16, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bAllocFlags::PoolIndex(c.flags), c.pool) << std::hex << c.flags;
        EXPECT_EQ(bAllocFlags::IsTemporary(c.flags), c.temporary) << std::hex << c.flags;
        EXPECT_EQ(bAllocFlags::IsBestFit(c.flags), c.bestFit) << std::hex << c.flags;
        EXPECT_EQ(bAllocFlags::Alignment(c.flags), c.alignment) << std::hex << c.flags;
        EXPECT_EQ(bAllocFlags::AlignmentOffset(c.flags), c.offset) << std::hex << c.flags;
    }
    // Encoding reverses this: 16 / 4 = 4, shifted left by 8, is 0x400, and 8 / 4 = 2, shifted left
    // by 19, is 0x100000.
    EXPECT_EQ(bAllocFlags::FromAlignment(16), 0x400u);
    EXPECT_EQ(bAllocFlags::FromAlignment(128), 0x2000u);
    EXPECT_EQ(bAllocFlags::FromAlignmentOffset(8), 0x100000u);
}

// Valid indices are 0 to 31, the same range as the five-bit pool field. Pool 19 must have no
// override installed when this runs, so other tests should leave it alone.
TEST(PoolTable, StartsEmptyAndAnswersNullOutsideItsRange)
{
    EXPECT_EQ(bGetPoolInfo(-1), nullptr);
    EXPECT_EQ(bGetPoolInfo(32), nullptr);
    const bPoolInfo* info = bGetPoolInfo(19);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->override, nullptr);
    EXPECT_FALSE(info->directionToggle);
    EXPECT_EQ(info->defaultAlignment, 0);
}

TEST(PoolTable, AnOverrideServesItsPoolWithTheCallersArguments)
{
    // The arena is declared before the scoped override, so it is destroyed after it and the record
    // outlives the scope that refers to it. Keep this order in the other tests too.
    ArenaOverride arena(4096);
    ScopedPoolOverride scoped(22, &arena.record);
    const uint32_t flags = 22 | 0x40 | 0x2000;
    // The path mixes both kinds of slash, so the name search has to accept either one.
    void* p = bMallocCore(100, "C:\\game\\src/Render\\Thing.cpp", 9, flags);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(arena.record.Contains(p));
    EXPECT_EQ(arena.lastFlags, flags);
    EXPECT_EQ(arena.lastCategory, 9);
    EXPECT_EQ(arena.lastName, "Thing.cpp"); // the part after the last separator
    EXPECT_TRUE(bIsInPool(22, p));
    EXPECT_FALSE(bIsInPool(23, p));
    // No pool is passed when freeing: the block finds its way back to the override by its address.
    bFree(p);
    EXPECT_EQ(arena.frees, 1);
}

TEST(PoolTable, OverrideRangesCompareUnsigned)
{
    // A range in the upper half of the address space (negative as a signed number).
    int frees = 0;
    // The test never allocates through this record, so it needs just a range, a free function and
    // the counter reached through the user pointer.
    bPoolOverride record;
    record.user = &frees;
    record.rangeStart = ~uintptr_t(0) - 0xFFFF;
    record.rangeSize = 0x1000;
    record.free = [](void* user, void*) { ++*static_cast<int*>(user); };
    ScopedPoolOverride scoped(24, &record);
    EXPECT_TRUE(record.Contains(reinterpret_cast<void*>(record.rangeStart + 0x10)));
    EXPECT_FALSE(record.Contains(reinterpret_cast<void*>(record.rangeStart - 1)));
    // The range is half open, so the address at start plus size is already outside.
    EXPECT_FALSE(record.Contains(reinterpret_cast<void*>(record.rangeStart + 0x1000)));
    EXPECT_FALSE(record.Contains(reinterpret_cast<void*>(uintptr_t(0x1000))));
    bFree(reinterpret_cast<void*>(record.rangeStart + 0x10)); // routed only, never touched
    EXPECT_EQ(frees, 1);
}

TEST(AllocationFrontEnd, RequestsNearTheTopOfTheSizeRangeReturnNull)
{
    ArenaOverride arena(4096);
    ScopedPoolOverride scoped(22, &arena.record);
    // Adding a header or rounding up would wrap sizes this large to small ones, and a tiny block
    // would then pass for a huge one. They must be refused before the override is asked, which the
    // allocation count of 0 confirms.
    for (size_t size : {~size_t(0), ~size_t(0) - 15, kMaxMallocSize, size_t(0xFFFFFFFF)})
        EXPECT_EQ(bMalloc(size, 22, 0), nullptr) << size;
    EXPECT_EQ(arena.allocations, 0);
    bFree(nullptr); // null is ignored
}

// The result combines the configured pool 7 and extra flag 0x80 with the request. Bit 0 of the
// request selects permanent and a clear bit sets 0x40, unless the last configuration value swaps
// the two meanings.
TEST(AllocatorAdaptors, CoreAllocatorFlags)
{
    struct Case {
        bool invert;
        unsigned requestFlags;
        unsigned alignment;
        unsigned offset;
        uint32_t expected;
    } cases[] = {
        {false, 0, 0, 0, 7 | 0x40 | 0x80},            // temporary by default
        {false, 1, 0, 0, 7 | 0x80},                   // request bit 0: permanent
        {true, 1, 0, 0, 7 | 0x40 | 0x80},             // the two inversions cancel
        {true, 0, 0, 0, 7 | 0x80},
        {false, 1, 16, 8, 7 | 0x80 | 0x400 | 0x100000},
        {false, 1, 128, 0, 7 | 0x80 | 0x2000},
    };
    for (const Case& c : cases) {
        bMemoryCoreAllocator core({"Core", 7, 2, 0x80, c.invert});
        EXPECT_EQ(core.FlagsFor(c.requestFlags, c.alignment, c.offset), c.expected)
            << c.invert << " " << c.requestFlags << " " << c.alignment;
    }
}

TEST(AllocatorAdaptors, CoreAllocatorAllocatesFromItsPoolAndCategory)
{
    ArenaOverride arena(4096);
    ScopedPoolOverride scoped(22, &arena.record);
    // The pool and category come from this configuration, not from the call. Request bit 0 is set
    // below, so the temporary flag 0x40 is absent from the flags the override receives.
    bMemoryCoreAllocator core({"Core", 22, 5, 0, false});
    void* p = core.Alloc(64, "ignored", 1, 16, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(arena.lastFlags, 22u | 0x400u);
    EXPECT_EQ(arena.lastCategory, 5);
    EXPECT_EQ(arena.lastName, "");
    core.Free(p, 64);
    EXPECT_EQ(arena.frees, 1);
}

TEST(AllocatorAdaptors, MemoryAllocatorReadsTheRequestList)
{
    // This one is created with new because the Release that brings its count to 0 deletes it. The
    // count starts at 1, so AddRef gives 2 and two releases are needed.
    bMemoryAllocator* a = new bMemoryAllocator({"Qv", 3, 0, 0, false});
    using Qv::Allocator::Request;
    struct Case {
        std::vector<Request> requests;
        uint32_t expected;
    } cases[] = {
        {{}, 3 | 0x40},
        {{{Qv::Allocator::kRequestPermanent, 0, nullptr}}, 3},
        {{{Qv::Allocator::kRequestAlignment, 64, nullptr}}, 3 | 0x40 | 0x1000},
        {{{Qv::Allocator::kRequestAlignmentOffset, 4, nullptr}}, 3 | 0x40 | 0x100000}, // raised to 8
        {{{Qv::Allocator::kRequestAlignmentOffset, 12, nullptr}}, 3 | 0x40 | 0x180000},
        {{{99, 5, nullptr}, {Qv::Allocator::kRequestName, 0, nullptr}}, 3 | 0x40},   // ignored types
    };
    for (Case& c : cases) {
        // The links are made once each vector is in its final place, as they point at its elements
        // and would dangle if it were copied or grown afterwards. The last request keeps its null
        // next pointer, which ends the list.
        for (size_t i = 0; i + 1 < c.requests.size(); ++i)
            c.requests[i].next = &c.requests[i + 1];
        EXPECT_EQ(a->FlagsFor(c.requests.empty() ? nullptr : c.requests.data()), c.expected);
    }
    bMemoryAllocator inverted({"Qv", 3, 0, 0, true});
    EXPECT_EQ(inverted.FlagsFor(nullptr), 3u);
    EXPECT_EQ(a->AddRef(), 2);
    EXPECT_EQ(a->Release(), 1);
    EXPECT_EQ(a->Release(), 0); // deleted
}

TEST(AllocatorAdaptors, ResourceAllocatorSendsTheRaruTagToPool31)
{
    ArenaOverride own(4096, "own");
    ArenaOverride tagged(4096, "tagged");
    ScopedPoolOverride scopedOwn(22, &own.record);
    ScopedPoolOverride scopedTagged(31, &tagged.record);
    bMemoryResourceAllocator resources({"Default", 22, 4, 0, false});
    struct Case {
        const char* tag;
        bool toPool31;
        const char* name;
    } cases[] = {{"RARU", true, "RARU"}, {"raru", true, "raru"}, {"Textures", false, "Textures"},
                 {"", false, "Default"}, {nullptr, false, "Default"}};
    for (const Case& c : cases) {
        zt::ResourceHandle handle;
        // A stale value is planted to show that Allocate clears the words after the first one.
        handle.words[2] = 77;
        resources.Allocate(handle, zt::ResourceRequest{32, 16}, c.tag);
        ASSERT_NE(handle.Block(), nullptr);
        EXPECT_EQ(handle.words[1] | handle.words[2] | handle.words[3], 0u);
        ArenaOverride& expected = c.toPool31 ? tagged : own;
        EXPECT_TRUE(expected.record.Contains(handle.Block())) << (c.tag ? c.tag : "null");
        EXPECT_EQ(expected.lastName, c.name);
        EXPECT_EQ(bAllocFlags::IsTemporary(expected.lastFlags), true);
        EXPECT_EQ(bAllocFlags::Alignment(expected.lastFlags), 16u);
        resources.Free(handle);
    }
    EXPECT_EQ(own.frees + tagged.frees, 5);

    zt::ResourceHandle withExtra;
    withExtra.words[0] = 0;
    withExtra.words[1] = 5;
    withExtra.words[3] = 6;
    // Only the extra words are cleared here; the free counts must stay at the five from the loop
    // above.
    resources.ReleaseExtra(withExtra);
    EXPECT_EQ(withExtra.words[1] | withExtra.words[3], 0u);
    EXPECT_EQ(own.frees + tagged.frees, 5); // nothing was freed
}

} // namespace
