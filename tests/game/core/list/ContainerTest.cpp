/*
 * Checks when the growable containers and the string allocate, how much they take and what becomes
 * of the old storage. The first tests put a logging subclass on the UTL vector, so its
 * allocations, releases and growth requests can be compared with exact lists; several later ones
 * read capacity() instead. Contents are compared as well, since growth has to carry the elements
 * over.
 */
#include "game/core/list/QvSTL.h"
#include "game/core/list/QvString.h"
#include "game/core/list/UTLVector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A vector that records the allocation calls it receives.
template <typename T>
class RecordingVector : public UTL::Vector<T> {
public:
    // Storage has to go while this class is still alive: once the body ends, the virtual calls no
    // longer reach these overrides and the log is destroyed.
    ~RecordingVector() override { this->ReleaseStorage(); }
    std::vector<std::string> calls;
    std::vector<size_t> grows;

protected:
    T* AllocVectorSpace(size_t count, size_t alignment) override
    {
        calls.push_back("alloc " + std::to_string(count) + " " + std::to_string(alignment));
        // The byte count is rounded up to a multiple of 16 to suit aligned_alloc: five 4-byte ints
        // are 20 bytes, and (20 + 15) & ~15 gives 32.
        return static_cast<T*>(std::aligned_alloc(16, ((count * sizeof(T)) + 15) & ~size_t(15)));
    }
    void FreeVectorSpace(T* storage, size_t capacity) override
    {
        calls.push_back("free " + std::to_string(capacity));
        std::free(storage);
    }
    void OnGrowRequest(size_t count) override { grows.push_back(count); }
};

TEST(UTLVector, ReserveGrowsToExactlyTheRequestAndMovesTheElementsInOrder)
{
    RecordingVector<std::string> v;
    v.Reserve(2);
    v.push_back("a");
    v.push_back("b");
    v.Reserve(5);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], "a");
    EXPECT_EQ(v[1], "b");
    EXPECT_EQ(v.capacity(), 5u);
    // The new block is taken before the old one is freed, because the elements are moved from one
    // to the other.
    EXPECT_EQ(v.calls, (std::vector<std::string>{"alloc 2 16", "alloc 5 16", "free 2"}));
    EXPECT_EQ(v.grows, (std::vector<size_t>{2, 5}));
}

TEST(UTLVector, ReserveToASmallerCapacityDoesNothing)
{
    RecordingVector<int> v;
    v.Reserve(8);
    v.calls.clear();
    v.Reserve(3);
    v.Reserve(8);
    EXPECT_TRUE(v.calls.empty());
    EXPECT_EQ(v.capacity(), 8u);
}

TEST(UTLVector, ReleaseStorageDestroysAndFrees)
{
    RecordingVector<std::string> v;
    v.push_back("x");
    v.push_back("y");
    v.push_back("z");
    v.ReleaseStorage();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    // The logged number is the capacity, 4, not the 3 elements held.
    EXPECT_EQ(v.calls.back(), "free 4"); // grown 1, 2, 4
}

TEST(UTLVector, AFixedVectorKeepsItsElementsInline)
{
    UTL::FixedVector<int, 3> v;
    EXPECT_TRUE(v.push_back(1));
    EXPECT_TRUE(v.push_back(2));
    EXPECT_TRUE(v.push_back(3));
    EXPECT_FALSE(v.push_back(4));
    EXPECT_EQ(v.size(), 3u);
    // The elements must lie within the bytes of the object itself, which rules out a separate
    // block.
    EXPECT_GE(reinterpret_cast<const char*>(v.begin()), reinterpret_cast<const char*>(&v));
    EXPECT_LT(reinterpret_cast<const char*>(v.begin()), reinterpret_cast<const char*>(&v) + sizeof(v));
}

TEST(QvSTL, VectorsReserveExactlyAndDoubleWhenFull)
{
    QvSTL::vector<int> v;
    v.reserve(3);
    EXPECT_EQ(v.capacity(), 3u);
    std::vector<size_t> capacities;
    QvSTL::vector<int> grown;
    for (int i = 0; i < 5; ++i) {
        grown.push_back(i);
        capacities.push_back(grown.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8}));
}

TEST(QvSTL, MapsAndListsLiveInTheSmallBlockAllocator)
{
    QvSTL::map<int, int*> m;
    int value = 7;
    m[3] = &value;
    EXPECT_EQ(QvSTL::FindValue(m, 3), &value);
    EXPECT_EQ(QvSTL::FindValue(m, 4), nullptr);
    QvSTL::list<int*> l{&value, nullptr, &value};
    l.remove(&value);
    EXPECT_EQ(l.size(), 1u);
    EXPECT_TRUE(gFastMem.IsInitialised());
}

TEST(QvSTLString, AnEmptyStringSharesOneBuffer)
{
    QvSTL::string a;
    QvSTL::string b("");
    EXPECT_TRUE(a.SharesEmptyBuffer());
    EXPECT_TRUE(b.SharesEmptyBuffer());
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_STREQ(a.c_str(), "");
    a.clear();
    EXPECT_EQ(a.capacity(), 0u);
}

TEST(QvSTLString, AssignTakesExactlyTheLength)
{
    QvSTL::string s;
    s.assign("twelve chars");
    EXPECT_EQ(s.capacity(), 12u);
    EXPECT_TRUE(s == "twelve chars");
    s.assign("short"); // fits: no new storage
    EXPECT_EQ(s.capacity(), 12u);
    EXPECT_TRUE(s == "short");
    QvSTL::string copy(s);
    // A copy is sized by the text, 5, not by the 12 its source still holds.
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_TRUE(copy == "short");
}

TEST(QvSTLString, InsertionGrowsToEightOrDoubleTheCapacity)
{
    struct Case {
        const char* start;
        const char* inserted;
        size_t capacity;
    } cases[] = {
        {"", "abc", 8},                 // from nothing: at least 8
        {"abcdefgh", "i", 9},           // capacity 8: the needed 9 beats 8
        {"abcdefghi", "j", 18},         // capacity 9: twice the capacity
        {"abcd", "efghijklmnopqrst", 20}, // capacity 4: the needed 20 beats 8
    };
    // The rows fit one rule: take the larger of the needed length and a floor, which is 8 up to
    // capacity 8 and twice the capacity above that. So 8 + 1 gives 9, not 16, while 9 + 1 gives
    // 18.
    for (const Case& c : cases) {
        QvSTL::string s(c.start);
        s.append(c.inserted);
        EXPECT_EQ(s.capacity(), c.capacity) << c.start << "+" << c.inserted;
        EXPECT_EQ(std::string(s.c_str()), std::string(c.start) + c.inserted);
    }
    QvSTL::string s("world");
    const char* hello = "hello ";
    s.insert(0, hello, hello + 6);
    EXPECT_TRUE(s == "hello world");
    // Going from 11 to 16 characters outgrows the storage, so the source range points into the
    // buffer being replaced and must be read before that is freed.
    s.insert(5, s.c_str(), s.c_str() + 5); // a range of the string itself
    EXPECT_TRUE(s == "hellohello world");
}

} // namespace
