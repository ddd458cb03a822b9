// The gameplay vault packs: the written file and its compressed twin read back, the pack table
// checked against the file, the boot measuring and instance sizing, the slot choice, streaming
// into measured slots, and the instance table and key shift sizes.
#include "game/gameplay/manager/GVaultPacks.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/memory/bMalloc.h"
#include "game/gameplay/instances/GCharacter.h"
#include "game/gameplay/instances/GInstanceBlock.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/manager/GAttribAllocators.h"
#include "tests/game/gameplay/GameplayTestSupport.h"
#include "demo/DemoGameplay.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using gptest::GameplayDataFixture;
using gptest::RecordKey;

// Copies four bytes in host byte order, so the offset needs no alignment. There is no range check:
// the caller must keep at + 4 inside the vector.
uint32_t PackR32(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Overwrites four bytes in place and does not grow the vector, so a damage case built on it keeps
// the file length and changes one field.
void PackW32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Leaves writing the file to each test, because some of them need it missing or damaged.
class GVaultPackFile : public GameplayDataFixture {};

TEST_F(GVaultPackFile, TheWrittenFileAndItsTwinReadBackAsWritten)
{
    WriteImage(mData.image);
    size_t size = 0;
    uint8_t* image = GVaultPacks::LoadGameplayFile(kFileName, &size);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(size, mData.image.size());
    EXPECT_EQ(std::memcmp(image, mData.image.data(), size), 0);
    std::string why;
    EXPECT_TRUE(GVaultPacks::CheckImage(image, size, &why)) << why;

    GVaultPacks packs;
    ASSERT_TRUE(packs.Load(kFileName, image, size));
    ASSERT_EQ(packs.GetPackCount(), 4u);
    // Sorted by name; each found by binary search; an absent name gives null.
    const char* sorted[] = {"career_a", "event_b", "event_c", "gpcore"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(packs.GetPack(i)->name, sorted[i]);
        EXPECT_EQ(packs.FindPack(sorted[i]), packs.GetPack(i));
    }
    // One absent name sorts between career_a and event_b and the other after the last entry, so
    // the search has to miss both in the middle and at the end.
    EXPECT_EQ(packs.FindPack("event_a"), nullptr);
    EXPECT_EQ(packs.FindPack("zzz"), nullptr);

    // The uncompressed file gives each pack's bytes as written, padded to 16.
    for (const auto& written : mData.packs) {
        GVaultPack* p = packs.FindPack(written.name.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->binSize % 16, 0u);
        EXPECT_EQ(p->vltSize % 16, 0u);
        // The buffers start as 0xEE, so the zero padding checked below must have come from the
        // read and not from the vector's own initial value.
        std::vector<uint8_t> bin(p->binSize, 0xEE), vlt(p->vltSize, 0xEE);
        ASSERT_TRUE(packs.ReadPackData(p, bin.data(), vlt.data()));
        EXPECT_EQ(std::memcmp(bin.data(), written.blocks.bin.data(), written.blocks.bin.size()), 0);
        EXPECT_EQ(std::memcmp(vlt.data(), written.blocks.vlt.data(), written.blocks.vlt.size()), 0);
        for (size_t i = written.blocks.vlt.size(); i < vlt.size(); ++i)
            EXPECT_EQ(vlt[i], 0);
    }
    // The resident pack is loaded from boot on; the others are preloaded for measuring.
    GVaultPack* core = packs.FindPack("gpcore");
    EXPECT_EQ(packs.GetResidentPack(), core);
    EXPECT_TRUE(core->IsResident());
    EXPECT_NE(core->vault, nullptr);
    EXPECT_NE(core->loadTime, 0u);
}

TEST_F(GVaultPackFile, ANameWithoutBinOrAMissingOrBadTwinGivesNoImage)
{
    // Starts at 1 so that the zero expected after the failed call shows that the loader itself
    // cleared the size.
    size_t size = 1;
    EXPECT_EQ(GVaultPacks::LoadGameplayFile("GLOBAL\\GAMEPLAY.DAT", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(GVaultPacks::LoadGameplayFile(kFileName, &size), nullptr); // nothing written yet
    Write("GLOBAL/GAMEPLAY.LZC", std::vector<uint8_t>(40, 0x5A));
    // Flushed after the write so that the next load opens the new file instead of relying on a
    // handle state left by the attempt before it.
    bFlushHandleCache();
    EXPECT_EQ(GVaultPacks::LoadGameplayFile(kFileName, &size), nullptr);
    std::vector<uint8_t> lzc = nrtools::WriteGameplayLzc(mData.image);
    lzc.resize(lzc.size() / 2); // truncated block
    Write("GLOBAL/GAMEPLAY.LZC", lzc);
    bFlushHandleCache();
    EXPECT_EQ(GVaultPacks::LoadGameplayFile(kFileName, &size), nullptr);
}

// A damaged pack table is refused before anything is read through it.
TEST_F(GVaultPackFile, APackTableThatDisagreesWithTheFileIsRefused)
{
    const std::vector<uint8_t>& good = mData.image;
    // The damage below relies on this layout: the pack count at byte 4, the start of the names at
    // 8, the length of the name block at 12, and the table from 16 in entries of 20 bytes. Within
    // an entry the name offset is at +0, the .vlt size at +8, the .bin offset at +12 and the .vlt
    // offset at +16.
    const uint32_t n = PackR32(good, 4);
    const uint32_t namesAt = PackR32(good, 8);
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the count and
        // the names' position are passed in, read from the undamaged image.
        void (*damage)(std::vector<uint8_t>&, uint32_t n, uint32_t namesAt);
    };
    // Nearly every case breaks one rule and leaves the rest of the image intact, so a check that
    // is dropped shows up under its own label. The last case cuts three bytes off the final entry:
    // with four packs the table ends at 16 + 80 = 96 and the file at 93.
    const Case cases[] = {
        {"count past the file", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { PackW32(b, 4, 0x10000000); }},
        {"names past the file", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { PackW32(b, 8, uint32_t(b.size())); }},
        {"name block too long", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { PackW32(b, 12, uint32_t(b.size())); }},
        {"name offset outside", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { PackW32(b, 16, 0x7FFFFFFF); }},
        {"name not ended", [](std::vector<uint8_t>& b, uint32_t n, uint32_t at) {
             // The name block's last terminator becomes a letter.
             const uint32_t size = PackR32(b, 12);
             (void)n;
             // With its last byte changed, the final name runs on past the block, so a string
             // compare would read beyond it.
             b[at + size - 1] = 'x';
         }},
        {"not sorted", [](std::vector<uint8_t>& b, uint32_t, uint32_t) {
             // Bytes 16 and 36 are the name offsets of the first two entries, 20 bytes apart.
             // Swapping them puts event_b before career_a while both offsets stay valid, so only
             // the order is wrong, which is what the binary search depends on.
             const uint32_t a = PackR32(b, 16), c = PackR32(b, 36);
             PackW32(b, 16, c), PackW32(b, 36, a);
         }},
        {".bin past the file", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { PackW32(b, 16 + 12, uint32_t(b.size()) - 4); }},
        {".vlt size past the file", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { PackW32(b, 16 + 8, 0xFFFFFFF0u); }},
        {"offset overflow", [](std::vector<uint8_t>& b, uint32_t, uint32_t) {
             // Offset 0xFFFFFFF0 plus size 0x20 wraps to 0x10 in 32 bits, which would look like a
             // place inside the file. The check has to hold without trusting that sum.
             PackW32(b, 16 + 16, 0xFFFFFFF0u);
             PackW32(b, 16 + 8, 0x20u);
         }},
        {"shorter than the header", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { b.resize(12); }},
        {"cut inside the table", [](std::vector<uint8_t>& b, uint32_t n, uint32_t) { b.resize(16 + 20 * n - 3); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the damage does not add up from one case to the next.
        std::vector<uint8_t> bad = good;
        c.damage(bad, n, namesAt);
        std::string why;
        EXPECT_FALSE(GVaultPacks::CheckImage(bad.data(), bad.size(), &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // Through the whole boot path: the file unpacks, the table is refused, nothing is loaded.
        WriteImage(bad);
        EXPECT_FALSE(Boot()) << c.what;
        EXPECT_EQ(Attrib::FindVault("gpcore.vlt"), nullptr) << c.what;
        // Drops whatever the refused boot left, so the next case boots from nothing.
        mPacks.reset();
    }
}

// ---------------------------------------------------------------- measuring and sizing

class GVaultPackBoot : public GameplayDataFixture {
protected:
    // The base setup runs first, so the image is written into a prepared fixture and the tests
    // only have to boot.
    void SetUp() override
    {
        GameplayDataFixture::SetUp();
        WriteImage(mData.image);
    }
};

TEST_F(GVaultPackBoot, InstanceBytesAreTheSlotsOfTheKindsPlusTheHeader)
{
    // With false as the second argument the boot stops before the loading buffers are allocated,
    // so the preloaded packs are still there with their measurements.
    ASSERT_TRUE(Boot(nullptr, false));
    // Two characters and a trigger, no connections; the character template adds nothing.
    GVaultPack* career = mPacks->FindPack("career_a");
    ASSERT_NE(career, nullptr);
    // Adding 15 and clearing the low four bits rounds up to a multiple of 16: 33 becomes 48, and
    // 48 stays 48. The header is added after the rounding.
    const uint32_t expected = ((2 * GInstanceBlock::SlotSize(GRuntimeInstance::kCharacter) +
                                GInstanceBlock::SlotSize(GRuntimeInstance::kTrigger) + 15) & ~15u) +
                              GVaultPacks::InstanceHeaderBytes();
    EXPECT_EQ(career->instanceBytes, expected);
    EXPECT_EQ(career->instanceCount, 3u);
    // A slot is the object's size rounded up to 16, so instances laid out one after another in a
    // block keep 16-byte alignment.
    EXPECT_EQ(GInstanceBlock::SlotSize(GRuntimeInstance::kCharacter), (sizeof(GCharacter) + 15) & ~size_t(15));
    EXPECT_EQ(GInstanceBlock::SlotSize(GRuntimeInstance::kTrigger), (sizeof(GTrigger) + 15) & ~size_t(15));
    // Every preloaded pack was measured through its own allocator.
    for (const char* name : {"career_a", "event_b", "event_c"}) {
        GVaultPack* p = mPacks->FindPack(name);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsLoaded()) << name;
        EXPECT_GT(p->attribBytes, 0u) << name;
        EXPECT_EQ(p->attribBytes % 16, 0u) << name;
        ASSERT_NE(p->allocator, nullptr) << name;
        EXPECT_EQ(p->allocator->GetAllocatedBytes() % 16, 0u) << name;
    }
    // The resident pack got its instance block at once.
    EXPECT_NE(mPacks->GetResidentPack()->instanceBlock, nullptr);
}

TEST_F(GVaultPackBoot, LoadingBuffersAreSizedByTheLargestPackAndThePreloadedPacksGoAway)
{
    ASSERT_TRUE(Boot(nullptr, false));
    // The three maxima are taken separately because they need not come from the same pack.
    uint32_t largest = 0, largestVlt = 0, mostInstances = 0;
    for (uint32_t i = 0; i < mPacks->GetPackCount(); ++i) {
        const GVaultPack* p = mPacks->GetPack(i);
        // The resident pack stays loaded outside the slots, so its size must not enlarge them.
        if (p->IsResident())
            continue;
        largest = std::max(largest, GVaultPacks::SlotBytes(*p));
        largestVlt = std::max(largestVlt, p->vltSize);
        mostInstances = std::max(mostInstances, p->instanceCount);
    }
    EXPECT_EQ(GVaultPacks::SlotBytes(*mPacks->FindPack("event_c")), largest);
    mPacks->AllocateLoadingBuffers();
    // Each of these slots gets the size of the largest pack, so a pack fits whichever one its
    // flags choose. Slot 1 gets no buffer, and the flag cases further down do not lead to it
    // either.
    for (int s : {0, 2, 3}) {
        EXPECT_EQ(mPacks->GetSlot(s).size, largest) << s;
        EXPECT_NE(mPacks->GetSlot(s).buffer, nullptr) << s;
    }
    EXPECT_EQ(mPacks->GetSlot(1).size, 0u);
    EXPECT_EQ(mPacks->GetSlot(1).buffer, nullptr);
    EXPECT_EQ(mPacks->GetVaultLoadingBufferSize(), largestVlt);
    // The worst case is the resident pack plus the most populous streamed pack in all three slots
    // at once.
    EXPECT_EQ(mPacks->GetInstanceCapacity(), mPacks->GetResidentPack()->instanceCount + 3 * mostInstances);
    EXPECT_EQ(mTable.GetSize(), GInstanceTable::SizeFor(mPacks->GetInstanceCapacity()));
    for (const char* name : {"career_a", "event_b", "event_c"}) {
        // The measuring copies must be gone from the attribute database too, otherwise a vault
        // would still be found by name with no streamed pack behind it.
        EXPECT_FALSE(mPacks->FindPack(name)->IsLoaded()) << name;
        EXPECT_EQ(mPacks->FindPack(name)->loadTime, 0u) << name;
        EXPECT_EQ(Attrib::FindVault((std::string(name) + ".vlt").c_str()), nullptr) << name;
    }
    EXPECT_TRUE(mPacks->GetResidentPack()->IsLoaded());
}

TEST(GVaultPackSizes, TheInstanceTableIsAPowerOfTwoOfAtLeastOneAndAHalfTimesTheCapacity)
{
    // The values sit on both sides of each step: 170 * 1.5 = 255 fits 256, while 171 gives 256.5
    // and needs 512; 341 gives 511.5 and still fits 512, while 342 gives 513 and needs 1024. Small
    // capacities, zero included, get 256.
    const struct {
        uint32_t capacity, size;
    } cases[] = {{0, 256}, {1, 256}, {170, 256}, {171, 512}, {341, 512}, {342, 1024}, {1000, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(GInstanceTable::SizeFor(c.capacity), c.size) << c.capacity;
    GInstanceTable table;
    ASSERT_TRUE(table.Allocate(171));
    EXPECT_EQ(table.GetSize(), 512u);
    // The mask is size - 1, which selects a valid index only because the size is a power of two.
    EXPECT_EQ(table.GetMask(), 511u);
}

TEST(GVaultPackSizes, TheKeyShiftIsTheHighestWindowOfDistinctBits)
{
    // The highest shift that still tells the keys apart wins. For 2 and 6, a shift of 2 gives 0
    // and 1, but a shift of 3 gives 0 for both, so the answer is 2. Zero is also the answer for no
    // keys, for one key and when no window works, so a result of 0 does not prove that the keys
    // are distinct.
    const struct {
        const char* what;
        std::vector<uint32_t> keys;
        uint32_t shift;
    } cases[] = {
        {"differ only in the lowest bit", {0x12345670u, 0x12345671u}, 0},
        {"differ within the top 24 bits", {0x01000000u, 0x02000000u, 0xFF000000u, 0x00000100u}, 8},
        {"one key", {0xDEADBEEFu}, 0},
        {"no keys", {}, 0},
        {"duplicates dropped", {0x100u, 0x100u, 0x200u}, 8},
        {"lowest distinct window", {0x00000002u, 0x00000006u}, 2},
        {"no window works", {0x00000000u, 0x80000000u, 0x00000001u}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GVaultPacks::FindKeyShift(c.keys), c.shift) << c.what;
}

TEST(GVaultPackSizes, TheSlotOfAPackFollowsItsFlags)
{
    // When several slot flags are set, 0x8 wins over 0x10, and 0x10 over 0x4. The bits 0x1 and 0x2
    // choose no slot, so a pack carrying only those gets -1.
    const struct {
        uint32_t flags;
        int slot;
    } cases[] = {{0x8 | 0x10, 3}, {0x8 | 0x4, 3}, {0x10, 2}, {0x10 | 0x4, 2}, {0x4, 0}, {0x0, -1}, {0x1 | 0x2, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GVaultPacks::SlotForFlags(c.flags), c.slot) << c.flags;
}

// ---------------------------------------------------------------- streaming

TEST_F(GVaultPackBoot, AssignStreamedSlotForFlags8And0x10PicksSlot3)
{
    ASSERT_TRUE(Boot());
    GVaultPack* p = mPacks->FindPack("event_b");
    p->flags |= GVaultPack::kSlot3 | GVaultPack::kSlot2;
    // Assigning hands back the start of the slot's buffer and records the occupant; only one slot
    // is taken although two slot flags are set.
    EXPECT_EQ(mPacks->AssignStreamedSlot(p), mPacks->GetSlot(3).buffer);
    EXPECT_EQ(mPacks->GetSlot(3).occupant, p);
    EXPECT_EQ(mPacks->GetSlot(2).occupant, nullptr);
}

TEST_F(GVaultPackBoot, APackWithoutASlotFlagIsNotStreamed)
{
    ASSERT_TRUE(Boot());
    GVaultPack* p = mPacks->FindPack("career_a");
    // Clears all three slot flags and leaves the other bits alone, so the slot choice has nothing
    // to go on.
    p->flags &= ~(GVaultPack::kSlot0 | GVaultPack::kSlot2 | GVaultPack::kSlot3);
    EXPECT_EQ(mPacks->AssignStreamedSlot(p), nullptr);
    EXPECT_FALSE(mPacks->LoadPack(p));
    GVaultPack* batch[] = {p};
    EXPECT_EQ(mPacks->LoadPacks(batch, 1), 0);
    EXPECT_FALSE(p->IsLoaded());
    for (int s = 0; s < GVaultPacks::kNumSlots; ++s)
        EXPECT_EQ(mPacks->GetSlot(s).occupant, nullptr);
    // The batch call must leave no pin behind even when the pack could not be loaded, or later
    // unloads would spare it.
    EXPECT_EQ(p->flags & GVaultPack::kPinned, 0u);
}

// The measured slot holds every pack, the largest included: its vault's allocations are all
// bumps inside the slot and none is refused.
TEST_F(GVaultPackBoot, EveryPackLoadsIntoItsMeasuredSlot)
{
    ASSERT_TRUE(Boot());
    // The largest pack goes first and all three share slot 2, so each later load must evict the
    // one before it and start again in the same buffer.
    for (const char* name : {"event_c", "event_b", "career_a"}) {
        GVaultPack* p = mPacks->FindPack(name);
        p->flags |= GVaultPack::kSlot2;
        ASSERT_TRUE(mPacks->LoadPack(p)) << name;
        EXPECT_EQ(mPacks->GetSlot(2).occupant, p);
        // Measuring used a different allocator; once streamed, the pack must own the block
        // allocator. The cast gives null for any other kind, which the next line catches.
        const auto* a = dynamic_cast<const BlockLoadingAttribAllocator*>(p->allocator);
        ASSERT_NE(a, nullptr) << name;
        // A refusal would mean that measuring came out smaller than what the real load asks for.
        EXPECT_EQ(a->GetRefusedCount(), 0u) << name;
        EXPECT_LE(a->GetAllocatedBytes(), p->attribBytes) << name;
        const uint8_t* slot = mPacks->GetSlot(2).buffer;
        EXPECT_GE(a->GetCursor(), slot) << name;
        // The slot holds the .bin bytes and the attribute allocations, so the cursor may reach but
        // not pass the sum of the two.
        EXPECT_LE(a->GetCursor(), slot + p->binSize + p->attribBytes) << name;
        EXPECT_NE(p->loadTime, 0u);
    }
    // The last load replaced the earlier occupants of the slot.
    EXPECT_FALSE(mPacks->FindPack("event_c")->IsLoaded());
    EXPECT_FALSE(mPacks->FindPack("event_b")->IsLoaded());
}

TEST_F(GVaultPackBoot, AStreamedPackReadsAsWrittenAndLeadsBackToItsPack)
{
    ASSERT_TRUE(Boot());
    GVaultPack* big = mPacks->FindPack("event_c");
    big->flags |= GVaultPack::kSlot0;
    // Asked before the load, the key leads to no pack: the measuring copy is gone and the streamed
    // one is not in yet.
    EXPECT_EQ(mPacks->FindPackOfCollection(RecordKey("event_c/route/p7")), nullptr);
    ASSERT_TRUE(mPacks->LoadPack(big));
    // Built after the load, because the record it names exists only while the pack's vault is in.
    const Attrib::Gen::gameplay p7(RecordKey("event_c/route/p7"));
    EXPECT_EQ(p7.GetText(UCrc32::HashString("Description")), std::string(47, 'd'));
    EXPECT_EQ(p7.GetLength(UCrc32::HashString("Route")), 12u);
    // Index 11 is the last of the 12 elements, so the array is checked up to its end.
    EXPECT_EQ(p7.GetU32(UCrc32::HashString("Route"), 11), RecordKey("event_c/route/p19"));
    EXPECT_STREQ(p7.GetRecordName(), "event_c/route/p7");
    EXPECT_EQ(mPacks->FindPackOfCollection(RecordKey("event_c/route/p7")), big);
    EXPECT_EQ(mPacks->FindPackOfCollection(RecordKey("gpcore/markers/home")), mPacks->GetResidentPack());
    // A key that belongs to no loaded collection gives null, not the resident pack as a fallback.
    EXPECT_EQ(mPacks->FindPackOfCollection(0x12345678u), nullptr);
}

TEST_F(GVaultPackBoot, UnloadingSlotsSparesPinnedPacksAndFollowsTheMask)
{
    ASSERT_TRUE(Boot());
    GVaultPack* a = mPacks->FindPack("career_a");
    GVaultPack* b = mPacks->FindPack("event_b");
    GVaultPack* c = mPacks->FindPack("event_c");
    // Each pack gets a slot of its own, so the three can be loaded together without evicting one
    // another.
    a->flags |= GVaultPack::kSlot0;
    b->flags |= GVaultPack::kSlot2;
    c->flags |= GVaultPack::kSlot3;
    GVaultPack* all[] = {a, b, c};
    // The result counts the packs that this call loaded, which is why the repeat below gives 0
    // even though all three are in.
    EXPECT_EQ(mPacks->LoadPacks(all, 3), 3);
    for (GVaultPack* p : all)
        EXPECT_EQ(p->flags & GVaultPack::kPinned, 0u);
    EXPECT_EQ(mPacks->LoadPacks(all, 3), 0); // already loaded
    // b is kept (pinned by the call); slot 3 is emptied; slot 0 is not in the mask.
    GVaultPack* keep[] = {b};
    // A pack goes only if its slot is in the mask and it is not in the keep list. So a stays
    // although it is not listed, b stays although its slot is in the mask, and c goes. The pin on
    // b lasts only for the call.
    mPacks->UnloadStreamedSlots(keep, 1, GVaultPack::kSlot2 | GVaultPack::kSlot3);
    EXPECT_TRUE(a->IsLoaded());
    EXPECT_TRUE(b->IsLoaded());
    EXPECT_FALSE(c->IsLoaded());
    EXPECT_EQ(mPacks->GetSlot(3).occupant, nullptr);
    EXPECT_EQ(b->flags & GVaultPack::kPinned, 0u);
    // No keep list is passed as null with a count of 0; b goes this time, which also shows that
    // its earlier pin was lifted.
    mPacks->UnloadStreamedSlots(nullptr, 0, GVaultPack::kSlot0 | GVaultPack::kSlot2);
    EXPECT_FALSE(a->IsLoaded());
    EXPECT_FALSE(b->IsLoaded());
    // And they load again into the same slots.
    EXPECT_EQ(mPacks->LoadPacks(all, 3), 3);
}

// ---------------------------------------------------------------- allocators

TEST(GAttribAllocatorTest, TheBlockAllocatorBumpsInsideItsBlockAndRefusesWhatDoesNotFit)
{
    // The block itself is aligned to 16, so the bumps in steps of 16 give aligned addresses as
    // well.
    alignas(16) static uint8_t block[64];
    BlockLoadingAttribAllocator* a = BlockLoadingAttribAllocator::Create(block, sizeof block);
    // Requests are rounded up to 16: 1 takes 16, 16 takes 16 and 17 takes 32, which fills the 64
    // bytes exactly.
    void* p1 = a->Allocate(1, 0);
    void* p2 = a->Allocate(16, 0);
    void* p3 = a->Allocate(17, 0);
    EXPECT_EQ(p1, block);
    EXPECT_EQ(p2, block + 16);
    EXPECT_EQ(p3, block + 32);
    EXPECT_EQ(a->GetFreeBytes(), 0u);
    EXPECT_EQ(a->GetAllocatedBytes(), 64u);
    // A free is counted and its bytes come back to the count, but the memory is not reused and
    // nothing is handed out past the block.
    a->Free(p2, 16, 0);
    EXPECT_EQ(a->GetFreeCount(), 1u);
    EXPECT_EQ(a->GetFreedBytes(), 16u);
    EXPECT_EQ(a->GetFreeBytes(), 16u);
    // The free count says 16, yet the request fails, because the cursor already stands at the end
    // of the block. The free bytes are bookkeeping, not a promise that a request of that size will
    // fit.
    EXPECT_EQ(a->Allocate(16, 0), nullptr);
    EXPECT_EQ(a->GetRefusedCount(), 1u);
    BlockLoadingAttribAllocator::Destroy(a);

    PreloadingAttribAllocator* m = PreloadingAttribAllocator::Create();
    EXPECT_EQ(m->GetPoolWord(), -1);
    // Nine bytes count as 16, the same rounding as in the block allocator, so what is measured
    // here carries over to the slot.
    void* q = m->Allocate(9, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(m->GetAllocatedBytes(), 16u);
    EXPECT_EQ(m->GetAllocationCount(), 1u);
    // The caller passes the size it asked for, and the allocator rounds it again so that the freed
    // bytes match the allocated ones. A different size here would upset the totals.
    m->Free(q, 9, 0);
    EXPECT_EQ(m->GetFreedBytes(), 16u);
    PreloadingAttribAllocator::Destroy(m);
}

// ---------------------------------------------------------------- the demo's data

class GVaultPackDemo : public fstest::DiskRoot {
protected:
    void TearDown() override
    {
        // The packs go first, while the instance table and the database they work with still
        // exist. The table is made inactive before it is freed, so no lookup through the active
        // pointer can reach freed storage.
        mPacks.reset();
        GInstanceTable::SetActive(nullptr);
        mTable.Free();
        mDb.reset();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    // Members are destroyed in reverse order, so declaring the packs last keeps them from
    // outliving the table and the database.
    GInstanceTable mTable;
    std::unique_ptr<attribtest::OwnDatabaseScope> mDb;
    std::unique_ptr<GVaultPacks> mPacks;
};

TEST_F(GVaultPackDemo, TheDemoPacksBootStreamAndCarryALoadableLuaChunk)
{
    bFlushHandleCache();
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types;
    // The type list must be filled before it is passed to AddDatabase.
    nrtools::AddDemoGameplayTypes(types);
    w.AddDatabase(8, 256, types);
    nrtools::AddDemoGameplayClass(w);
    mDb = std::make_unique<attribtest::OwnDatabaseScope>();
    // The database vault comes before the packs, because their records belong to the class it
    // defines.
    ASSERT_TRUE(mDb->Load(nrtools::WriteVaultPack({{"db", w.Build()}}))) << Attrib::GetLastVaultError();
    // The table must be active before the packs boot, as it is sized along the way; this test does
    // not allocate it by hand.
    GInstanceTable::SetActive(&mTable);

    const std::vector<uint8_t> image = nrtools::WriteDemoGameplayImage();
    Write("GLOBAL/GAMEPLAY.BIN", image);
    Write("GLOBAL/GAMEPLAY.LZC", nrtools::WriteGameplayLzc(image));
    bFlushHandleCache();
    size_t size = 0;
    uint8_t* loaded = GVaultPacks::LoadGameplayFile(nrtools::kDemoGameplayPath, &size);
    ASSERT_NE(loaded, nullptr);
    mPacks = std::make_unique<GVaultPacks>();
    ASSERT_TRUE(mPacks->Load(nrtools::kDemoGameplayPath, loaded, size));
    // Must come before LoadPack, since a pack can only be streamed into a slot that has its
    // buffer.
    mPacks->AllocateLoadingBuffers();
    GVaultPack* event = mPacks->FindPack("demo_event");
    ASSERT_NE(event, nullptr);
    event->flags |= GVaultPack::kSlot0;
    ASSERT_TRUE(mPacks->LoadPack(event));
    mPacks->BuildInstances(mPacks->GetResidentPack());
    mPacks->BuildInstances(event);
    // Linking comes after both packs have built their instances, because a connection is resolved
    // to an instance that must already be in the table.
    LinkInstanceConnections(mTable);
    GRuntimeInstance* p0 = mTable.Find(RecordKey("demo_event/route/p0"));
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->GetConnection(UCrc32::HashString("NextMarker"), 0), mTable.Find(RecordKey("demo_event/route/p1")));

    // The handler's chunk: Lua 5.1 bytecode for this build (int 4, size_t 8, instruction 4,
    // number 8 bytes), which defines the handler's global function.
    const uint32_t key = RecordKey("gpcore/activities/freeroam/on_enter");
    const Attrib::Gen::gameplay handler(key);
    const Attrib::Attribute bytecode = handler.Get(UCrc32::HashString("bytecode"));
    // More than 12 bytes are required so that the header compare below stays inside the
    // attribute's data.
    ASSERT_GT(bytecode.GetLength(), 12u);
    const auto* chunk = static_cast<const uint8_t*>(bytecode.GetElementPointer(0));
    // After the signature come version 5.1, the official format 0 and the little-endian flag 1;
    // the last 0 marks numbers as floating point. Lua refuses a binary chunk whose header differs
    // from its own build, so a mismatch here explains a failed load.
    const uint8_t header[12] = {0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, uint8_t(sizeof(size_t)), 4, 8, 0};
    EXPECT_EQ(std::memcmp(chunk, header, sizeof header), 0);
    // The state is created without opening the standard libraries, so the chunk's top level has to
    // run without them.
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_loadbuffer(L, reinterpret_cast<const char*>(chunk), bytecode.GetLength(), "Handler"), 0);
    // Loading only pushes the chunk as a function. Running it is what defines the global, so the
    // lookup below depends on this call.
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    char name[16];
    // The global's name is h_ and the record key as eight upper-case hex digits: key 0x12AB gives
    // h_000012AB. That is 10 characters and a terminator, which fits the 16 bytes.
    std::snprintf(name, sizeof name, "h_%08X", key);
    lua_getglobal(L, name);
    EXPECT_TRUE(lua_isfunction(L, -1));
    lua_close(L);
}

} // namespace
