/*
 * Checks the table of constant strings, the pool that interns one counted value per distinct text,
 * and the recycling of string values. Interned values are held through a root count that Intern
 * raises and Release lowers; values without a holder wait for MoxReleaseAtEndFlush, which puts
 * them on a list that later creations draw from. Each test builds its own host and memory scope,
 * in that order, since the scope's shut-down still needs the host.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"

#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/string/StringPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using moxtest::MoxMemoryScope;
using moxtest::RecordingHost;

TEST(StringPool, ConstantsAreStaticAndInIndexOrder)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    EXPECT_TRUE(StringPool::CheckConstants());
    const QvString& alpha = StringPool::GetConstant(SC__alpha);
    EXPECT_EQ(alpha, "_alpha");
    EXPECT_EQ(alpha.GetLength(), 6);
    EXPECT_TRUE(alpha.IsStatic());
    EXPECT_EQ(StringPool::GetConstant(SC___proto__), "__proto__");
    EXPECT_EQ(StringPool::GetConstant(SC_prototype), "prototype");
    EXPECT_EQ(StringPool::GetConstant(SC_XML), "XML");
    EXPECT_EQ(StringPool::GetConstant(SC__z), "_z");
    // Indices 0..87 are in ASCII case-insensitive order.
    for (int i = 1; i <= 87; ++i)
        EXPECT_LT(StringPool::GetConstant(eSC(i - 1)).CompareI(StringPool::GetConstant(eSC(i))), 0) << i;
    // A copy that is written leaves the constant as it was.
    const uint32_t bytes = gpMoxGeneralPool->GetBytesAllocated();
    {
        QvString copy = alpha;
        // One reference belongs to the constant itself and one to the copy. The append below moves
        // the copy to its own buffer and returns the count to 1.
        EXPECT_EQ(alpha.GetInternalRefCount(), 2);
        copy += "X";
        copy.MakeUpper();
        EXPECT_EQ(copy, "_ALPHAX");
        EXPECT_EQ(alpha, "_alpha");
        EXPECT_EQ(alpha.GetInternalRefCount(), 1);
    }
    // The copy's private buffer has been freed, and the constant never took pool memory for this.
    EXPECT_EQ(gpMoxGeneralPool->GetBytesAllocated(), bytes);
}

TEST(StringPool, FindConstantIgnoresCase)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    // Comparing addresses shows that the constant itself is returned, not an equal string.
    EXPECT_EQ(StringPool::FindConstant("PROTOTYPE"), &StringPool::GetConstant(SC_prototype));
    EXPECT_EQ(StringPool::FindConstant("onrelease"), &StringPool::GetConstant(SC_onRelease));
    // The whole text must match: "prototype" is only a prefix of this one.
    EXPECT_EQ(StringPool::FindConstant("prototypes"), nullptr);
    EXPECT_EQ(StringPool::FindConstant("nothing"), nullptr);
}

TEST(StringPool, InternSharesOneValuePerText)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxStringValue* a = StringPool::Intern("gotoAndPlay");
    MoxStringValue* b = StringPool::Intern("gotoAndPlay");
    EXPECT_EQ(a, b);
    // The root count is the number of holders, one for each Intern, while the pool counts the text
    // once.
    EXPECT_EQ(a->getGCRoot(), 2u);
    EXPECT_EQ(a->getRefCount(), 1u);
    EXPECT_EQ(StringPool::GetPooledCount(), 1);
    // Same hash, different case: a separate value.
    MoxStringValue* upper = StringPool::Intern("GOTOANDPLAY");
    EXPECT_NE(upper, a);
    // Hashing folds case but the pool's comparison does not, so equal hashes alone must not merge
    // two values.
    EXPECT_EQ(upper->str.GetHashValue(), a->str.GetHashValue());
    // The drain does not touch pooled values (the pool counts them).
    MoxReleaseAtEndFlush();
    EXPECT_EQ(a->str, "gotoAndPlay");
    StringPool::Release(a);
    StringPool::Release(b);
    StringPool::Release(upper);
    EXPECT_EQ(StringPool::GetPooledCount(), 0);
    EXPECT_EQ(StringPool::GetMemorySaved(), 0);
    // Gone from the pool: a third release is reported and changes nothing.
    StringPool::Release(a);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"bFound"}));
    MoxReleaseAtEndFlush();
    // The drain runs last-in first and each value goes to the front of the list, so a, which came
    // before upper, ends up at the head.
    EXPECT_EQ(MoxStringValue::RecycledHead(), a); // recycled, with its small buffer
}

TEST(StringPool, SixtyThreeHoldersPinTheValueUntilShutdown)
{
    RecordingHost host;
    {
        MoxMemoryScope memory(host);
        MoxStringValue* v = nullptr;
        for (int i = 0; i < 63; ++i)
            v = StringPool::Intern("pinned");
        // 63 is the largest value of a six-bit count. From there neither Intern nor Release moves
        // it: the true number of holders is no longer known, and counting down could free a value
        // still in use.
        EXPECT_EQ(v->getGCRoot(), 63u);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(StringPool::Intern("pinned"), v);
        EXPECT_EQ(v->getGCRoot(), 63u);
        // 73 releases match the 63 + 10 interns, yet the value stays pooled.
        for (int i = 0; i < 73; ++i)
            StringPool::Release(v);
        EXPECT_EQ(v->getGCRoot(), 63u);
        EXPECT_EQ(StringPool::GetPooledCount(), 1);
        EXPECT_EQ(StringPool::Intern("pinned"), v);
        StringPool::Release(v);
        // The shut-down releases it and its memory accounting comes back to zero (checked there).
    }
}

TEST(StringPool, OneBucketHoldsEveryValue)
{
    RecordingHost host;
    // With a single bucket all fifty names share one chain, so lookup and removal must tell them
    // apart by more than their place in the table.
    MoxMemoryScope memory(host, 256, 64 * 1024, 1);
    std::vector<MoxStringValue*> values;
    for (int i = 0; i < 50; ++i)
        values.push_back(StringPool::Intern(("name" + std::to_string(i)).c_str()));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(StringPool::Intern(("name" + std::to_string(i)).c_str()), values[i]);
    EXPECT_EQ(StringPool::GetPooledCount(), 50);
    // Each name was interned twice, so it takes two releases to leave the pool. Going backwards
    // removes them in the reverse of the order they were added.
    for (int i = 49; i >= 0; --i) {
        StringPool::Release(values[i]);
        StringPool::Release(values[i]);
    }
    EXPECT_EQ(StringPool::GetPooledCount(), 0);
}

TEST(MoxStringValue, RecyclingKeepsOnlySmallBuffers)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxStringValue* small = MoxStringValue::Create("0123456789"); // capacity 11
    MoxStringValue* large = MoxStringValue::Create(std::string(60, 'x').c_str());
    EXPECT_TRUE(small->isString());
    EXPECT_EQ(small->AsString(), small);
    // Nothing holds either value, so the drain recycles both. The large one goes first and the
    // small one ends up at the head.
    MoxReleaseAtEndFlush();
    ASSERT_EQ(MoxStringValue::RecycledHead(), small); // drained last-in first
    EXPECT_TRUE(large->str.IsEmpty());                // its buffer was dropped
    const StringDataC* buffer = small->str.GetData();
    MoxStringValue* again = MoxStringValue::CreateEmpty();
    EXPECT_EQ(again, small);
    // The recycled value brings its old buffer along with the length reset to 0, which saves an
    // allocation for the next short text.
    EXPECT_EQ(again->str.GetData(), buffer);
    EXPECT_EQ(again->str.GetLength(), 0);
    // A reused value is queued for the drain again, just like a new one, so it needs a holder to
    // outlive the next flush.
    EXPECT_TRUE(again->IsReleaseAtEnd());
    MoxStringValue* third = MoxStringValue::Create("abc");
    // Taking small off the list left large at the head. Its buffer is gone, but the object itself
    // is still reused.
    EXPECT_EQ(third, large);
    EXPECT_EQ(third->str, "abc");
}
