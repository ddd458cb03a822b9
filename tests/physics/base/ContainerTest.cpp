/*
 * Checks the containers' growth, ownership and failure behaviour against exact capacities, flag
 * words and recorded allocator calls. Each test first sets up a ScopedThreadMemory, which as the
 * earliest local is destroyed last, after the containers that allocate through it. The array tests
 * follow storage from inline or caller buffers into owned memory and read the capacity and flag
 * bits that record the change. The map tests run mostly for 32- and 64-bit keys and cover
 * half-full growth, probe runs that wrap, and inserts that can't get memory.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"
#include "physics/base/container/hkSmallArray.h"

using namespace physics_test;

TEST(Array, PushBackDoublesCapacityFromOne)
{
    ScopedThreadMemory tm;
    hkArray<int> a;
    // Capacity after each push: it doubles only when the array is full, so the fifth push goes
    // from 4 to 8 and the ninth from 8 to 16.
    const int expected[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i) {
        a.pushBack(i);
        EXPECT_EQ(a.getCapacity(), expected[i]) << i;
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a[i], i);
    }
}

TEST(Array, GrowingOffAnInlineBufferNeverFreesIt)
{
    // The tests that read tm.main.calls or set tm.main.failAfter construct the memory with 0.
    ScopedThreadMemory tm(0);
    hkInplaceArray<int, 4> a;
    // The top bit marks storage the array must not free, and the low bits hold the capacity, here
    // 4.
    EXPECT_EQ(uint32_t(a.getCapacityAndFlags()), 0x80000004u);
    for (int i = 0; i < 4; ++i) {
        a.pushBack(i);
    }
    EXPECT_TRUE(tm.main.calls.empty());
    a.pushBack(4);
    EXPECT_EQ(a.getCapacityAndFlags(), 8); // owned now, flag cleared
    ASSERT_EQ(tm.main.calls.size(), 1u);
    EXPECT_EQ(tm.main.calls[0].op, "allocateChunk"); // no deallocation of the inline buffer
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a[i], i);
    }
}

TEST(Array, ReserveKeepsLockedAndClearsDontDeallocate)
{
    ScopedThreadMemory tm;
    static int buffer[3] = {7, 8, 9};
    hkArray<int> a(buffer, 3, 3);
    a.setLocked(true);
    // 0xC0000003 is the don't-deallocate bit 0x80000000, the locked bit 0x40000000 and capacity 3.
    // After the reserve only the locked bit stays, with capacity 10 exactly: reserve doesn't round
    // up or double here.
    ASSERT_EQ(uint32_t(a.getCapacityAndFlags()), 0xC0000003u);
    ASSERT_EQ(a.reserve(10), HK_SUCCESS);
    EXPECT_EQ(a.getCapacityAndFlags(), 0x4000000A);
    EXPECT_EQ(a[2], 9);
    EXPECT_EQ(buffer[0], 7);
}

TEST(Array, ReserveFailureLeavesArrayUnchanged)
{
    ScopedThreadMemory tm(0);
    hkArray<int> a;
    a.pushBack(1);
    int* data = a.begin();
    // 0 makes the next allocation fail, and -1 at the end turns failures off again. The
    // one-element storage is allocated before this, so only the reserve is hit.
    tm.main.failAfter = 0;
    EXPECT_EQ(a.reserve(100), HK_FAILURE);
    EXPECT_EQ(a.begin(), data);
    EXPECT_EQ(a.getCapacity(), 1);
    EXPECT_EQ(a[0], 1);
    tm.main.failAfter = -1;
}

TEST(Array, ReserveIntoBufferOrOwnedStorage)
{
    ScopedThreadMemory tm;
    // A stand-alone copy of the array header: data pointer, size, and capacity with flags in one
    // word. The static functions work on these fields directly.
    struct Header {
        void* data = nullptr;
        int size = 0;
        int flags = 0;
    } h;
    ASSERT_EQ(hkArrayUtil::reserve(&h.data, 0, &h.flags, 5, sizeof(int)), HK_SUCCESS);
    for (int i = 0; i < 5; ++i) {
        static_cast<int*>(h.data)[i] = i;
    }
    h.size = 5;
    int buffer[16];
    ASSERT_EQ(hkArrayUtil::reserveInto(&h.data, h.size, &h.flags, sizeof(int), buffer, 16), HK_SUCCESS);
    EXPECT_EQ(h.data, buffer);
    // 0x80000010 is capacity 16 with the don't-deallocate bit, because the storage now belongs to
    // the caller.
    EXPECT_EQ(uint32_t(h.flags), 0x80000010u);
    EXPECT_EQ(buffer[4], 4);
    // asking for fewer elements than the array holds never copies past the new storage
    ASSERT_EQ(hkArrayUtil::reserveInto(&h.data, h.size, &h.flags, sizeof(int), nullptr, 2), HK_SUCCESS);
    // Two elements were asked for, but five are held, so the new storage gets capacity 5. The
    // don't-deallocate bit is gone, which is why the block must be released at the end.
    EXPECT_EQ(h.flags, 5);
    EXPECT_EQ(static_cast<int*>(h.data)[4], 4);
    hkArrayUtil::release(h.data, h.flags, sizeof(int));
}

TEST(Array, InsertAtAndRemove)
{
    ScopedThreadMemory tm;
    hkArray<int> a;
    for (int i = 0; i < 4; ++i) {
        a.pushBack(i); // 0 1 2 3, capacity 4
    }
    const int values[] = {10, 11};
    // Four elements plus two need six places. The full array of capacity 4 doubles to 8, and the
    // tail 1 2 3 moves up by two.
    a.insertAt(1, values, 2);
    EXPECT_EQ(a.getCapacity(), 8);
    const int expected[] = {0, 10, 11, 1, 2, 3};
    ASSERT_EQ(a.getSize(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a[i], expected[i]);
    }
    // An index equal to the size is allowed and appends.
    a.insertAt(6, 99);
    EXPECT_EQ(a[6], 99);
    // removeAt doesn't keep the order: 0 10 11 1 2 3 99 becomes 99 10 11 1 2 3. removeAtAndCopy
    // shifts the rest down instead, which leaves 10 11 1 2 3.
    a.removeAt(0); // last moves in
    EXPECT_EQ(a[0], 99);
    a.removeAtAndCopy(0);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a.getSize(), 5);
}

TEST(Array, SwapContentsExchangesHeaders)
{
    ScopedThreadMemory tm;
    hkArray<int> a, b;
    a.pushBack(1);
    b.pushBack(2);
    b.pushBack(3);
    int* da = a.begin();
    // The swap exchanges the headers and not the elements, so b now holds the very pointer a had.
    // The result refers to the second argument, and the second swap puts the contents back.
    hkArray<int>& r = swapArrayContents(a, b);
    EXPECT_EQ(&r, &b);
    EXPECT_EQ(b.begin(), da);
    EXPECT_EQ(a.getSize(), 2);
    EXPECT_EQ(a[1], 3);
    EXPECT_EQ(&swapArrayContentsForward(a, b), &b);
    EXPECT_EQ(a[0], 1);
}

TEST(SmallArray, SixteenBitFields)
{
    ScopedThreadMemory tm;
    hkSmallArray<int> a;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(a.pushBack(i), HK_SUCCESS);
    }
    EXPECT_EQ(a.getCapacity(), 8);
    a.setLocked(true);
    ASSERT_EQ(a.reserve(20), HK_SUCCESS);
    // In the 16-bit word the locked bit is 0x4000, which leaves 14 bits for the capacity. The
    // largest possible capacity is thus 0x3FFF, and a request for 0x4000 must fail.
    EXPECT_EQ(a.getCapacityAndFlags(), 0x4000 | 20);
    EXPECT_EQ(a[4], 4);
    EXPECT_EQ(a.reserve(0x4000), HK_FAILURE); // above the 14-bit capacity
}

namespace {
// A key whose home slot in a table of `cap` slots is `slot`, the index-th such key.
template <class U>
U keyWithHome(int slot, int cap, int index)
{
    int found = 0;
    // Keys are the multiples of 16 from 16 up, so neither 0 nor the all-ones empty key is tried.
    // The loop ends only on a match, so slot must lie in 0 to cap - 1.
    for (U k = 16;; k += 16) {
        // found is counted up only when the slot matches, because && skips the right side
        // otherwise. With index 1 the first match is passed over and the second returned.
        if (hkMapBase<U>::homeSlot(k, cap - 1) == uint32_t(slot) && found++ == index) {
            return k;
        }
    }
}
} // namespace

template <class U>
class PointerMapTest : public ::testing::Test {};
using MapWidths = ::testing::Types<uint32_t, uint64_t>;
TYPED_TEST_SUITE(PointerMapTest, MapWidths);

TYPED_TEST(PointerMapTest, DefaultMapDoublesOnNinthInsert)
{
    ScopedThreadMemory tm;
    hkMapBase<TypeParam> m;
    EXPECT_EQ(m.getCapacity(), 16);
    for (int i = 1; i <= 8; ++i) {
        ASSERT_EQ(m.insert(TypeParam(i * 16), TypeParam(i)), HK_SUCCESS);
        EXPECT_EQ(m.getCapacity(), 16);
    }
    // Eight entries fill half of the 16 slots. A ninth would pass half, so the table doubles to 32
    // and the entries are placed anew, which the loop below checks.
    ASSERT_EQ(m.insert(TypeParam(9 * 16), 9), HK_SUCCESS);
    EXPECT_EQ(m.getCapacity(), 32);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(m.getWithDefault(TypeParam(i * 16), 0), TypeParam(i));
    }
    ASSERT_EQ(m.insert(TypeParam(16), 100), HK_SUCCESS); // overwrite
    EXPECT_EQ(m.getSize(), 9);
    EXPECT_EQ(m.getWithDefault(16, 0), TypeParam(100));
}

TYPED_TEST(PointerMapTest, FindAbsentKeyAndGet)
{
    ScopedThreadMemory tm;
    hkMapBase<TypeParam> m;
    // An absent key gives the index one past the last slot, that is, the capacity. Callers must
    // compare with this and not with -1.
    EXPECT_EQ(m.findKey(1234), m.getHashMod() + 1);
    TypeParam v = 0;
    EXPECT_EQ(m.get(1234, &v), HK_FAILURE);
    EXPECT_EQ(m.remove(1234), HK_FAILURE);
    EXPECT_EQ(m.insert(~TypeParam(0), 1), HK_FAILURE); // the empty key is refused
    m.insert(48, 5);
    EXPECT_EQ(m.get(48, &v), HK_SUCCESS);
    EXPECT_EQ(v, TypeParam(5));
}

TYPED_TEST(PointerMapTest, RemovalRepairsRunsThatWrap)
{
    ScopedThreadMemory tm;
    hkMapBase<TypeParam> m;
    // three keys at home 14 and two at home 15: the run fills 14, 15, 0, 1, 2
    const TypeParam a = keyWithHome<TypeParam>(14, 16, 0), b = keyWithHome<TypeParam>(14, 16, 1),
                    c = keyWithHome<TypeParam>(15, 16, 0), d = keyWithHome<TypeParam>(14, 16, 2),
                    e = keyWithHome<TypeParam>(15, 16, 1);
    const TypeParam keys[] = {a, b, c, d, e};
    for (TypeParam k : keys) {
        m.insert(k, k + 1);
    }
    EXPECT_EQ(m.findKey(a), 14);
    EXPECT_EQ(m.findKey(e), 2);
    for (int victim = 0; victim < 5; ++victim) {
        // Each victim gets a fresh map, since a removal moves other entries. Taking out b, for
        // example, opens slot 15; if it stayed empty, the search for e from home 15 would stop
        // there and miss it.
        hkMapBase<TypeParam> n;
        for (TypeParam k : keys) {
            n.insert(k, k + 1);
        }
        ASSERT_EQ(n.remove(keys[victim]), HK_SUCCESS);
        EXPECT_EQ(n.getSize(), 4);
        for (int i = 0; i < 5; ++i) {
            if (i != victim) {
                EXPECT_EQ(n.getWithDefault(keys[i], 0), keys[i] + 1) << "victim " << victim << " key " << i;
            } else {
                EXPECT_EQ(n.findKey(keys[i]), 16);
            }
        }
    }
}

TYPED_TEST(PointerMapTest, AgreesWithReferenceMapUnderChurn)
{
    ScopedThreadMemory tm;
    hkMapBase<TypeParam> m;
    std::map<TypeParam, TypeParam> ref;
    std::mt19937 rng(12345);
    for (int step = 0; step < 20000; ++step) {
        // At most 600 different keys: 300 multiples of 16, each with or without bit 31. The small
        // range makes overwrites and removals of present keys frequent, and no key equals the
        // refused all-ones one.
        const TypeParam key = TypeParam(rng() % 300) * 16 + (TypeParam(rng() % 2) << 31);
        if (rng() % 3 == 0) {
            // The results of both removals are compared too, so a key that the map lost or kept by
            // mistake shows up at the step where it matters.
            EXPECT_EQ(m.remove(key) == HK_SUCCESS, ref.erase(key) == 1);
        } else {
            m.insert(key, TypeParam(step));
            ref[key] = TypeParam(step);
        }
    }
    ASSERT_EQ(m.getSize(), int(ref.size()));
    for (const auto& [k, v] : ref) {
        EXPECT_EQ(m.getWithDefault(k, 0), v);
    }
    // Growth keeps the table at most half full while memory is available.
    EXPECT_LE(2 * m.getSize(), m.getCapacity());
}

TYPED_TEST(PointerMapTest, CallerBufferIsNeverFreedButGrownTableIs)
{
    ScopedThreadMemory tm(0);
    // Room for 4 slots of one key and one value each. Two entries fill half of it, so the third
    // insert has to leave the buffer.
    alignas(16) static unsigned char buffer[4 * 2 * sizeof(TypeParam)];
    {
        // The inner scope destroys the map before the calls are counted: the one deallocation must
        // be for the grown 8-slot table, and none for the buffer.
        hkMapBase<TypeParam> m(buffer, sizeof(buffer));
        EXPECT_EQ(m.getCapacity(), 4);
        EXPECT_FALSE(m.isOwned());
        m.insert(16, 1);
        m.insert(32, 2);
        EXPECT_TRUE(tm.main.calls.empty());
        m.insert(48, 3); // grows to 8 slots of owned storage
        EXPECT_EQ(m.getCapacity(), 8);
        EXPECT_TRUE(m.isOwned());
        ASSERT_EQ(tm.main.calls.size(), 1u);
        EXPECT_EQ(m.getWithDefault(32, 0), TypeParam(2));
    }
    ASSERT_EQ(tm.main.calls.size(), 2u);
    EXPECT_EQ(tm.main.calls[1].op, "deallocateChunk");
    EXPECT_EQ(tm.main.calls[1].size, 8 * 2 * int(sizeof(TypeParam)));
}

TEST(PointerMap, SizedConstructionAndBufferSizes)
{
    ScopedThreadMemory tm;
    // Pairs of requested entries and resulting slots. They fit the smallest power of two that is
    // at least four times the request, with a minimum of 4: 3 asks for 12 and gets 16, 6 asks for
    // 24 and gets 32.
    const int cases[][2] = {{0, 4}, {1, 4}, {2, 8}, {3, 16}, {6, 32}};
    for (const auto& c : cases) {
        hkPointerMap32 m(c[0]);
        EXPECT_EQ(m.getCapacity(), c[1]) << c[0];
    }
    // With 16 bytes per slot, 128 bytes are 8 slots and 256 bytes are 16, enough for 3 and 5
    // entries at half load.
    EXPECT_EQ(hkPointerMap64BufferSize(3), 128);
    EXPECT_EQ(hkPointerMap64BufferSize(5), 256);
}

TEST(PointerMap, PointerKeysKeepAllSixtyFourBits)
{
    ScopedThreadMemory tm;
    hkPointerMap<const void*, const void*> m;
    // If keys were cut to 32 bits, the second insert would overwrite the first and the size would
    // be 1.
    const void* hi = reinterpret_cast<const void*>(uintptr_t(0x7FFF12345670ull));
    const void* lo = reinterpret_cast<const void*>(uintptr_t(0x12345670ull)); // same low 32 bits
    m.insert(hi, lo);
    m.insert(lo, hi);
    EXPECT_EQ(m.getWithDefault(hi, nullptr), lo);
    EXPECT_EQ(m.getWithDefault(lo, nullptr), hi);
    EXPECT_EQ(m.getSize(), 2);
}

TEST(PointerMap, InsertFailsCleanlyWithoutMemory)
{
    ScopedThreadMemory tm(0);
    hkPointerMap32 m(1); // 4 slots
    m.insert(16, 1);
    m.insert(32, 2);
    // The failure is set after the table exists, so only its growth is refused. The map may then
    // fill past half, but one slot must stay empty, because a search for an absent key ends at an
    // empty slot.
    tm.main.failAfter = 0;
    EXPECT_EQ(m.insert(48, 3), HK_SUCCESS);  // no growth: still one free slot left after it
    EXPECT_EQ(m.insert(64, 4), HK_FAILURE);  // would fill the last empty slot
    EXPECT_EQ(m.insert(32, 20), HK_SUCCESS); // an existing key is still updated
    EXPECT_EQ(m.getWithDefault(32, 0), 20u);
    EXPECT_EQ(m.findKey(64), 4); // probing still terminates
    tm.main.failAfter = -1;
}
