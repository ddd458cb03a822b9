// Arrays keep the numbers push gives them as the value stack holds them, without a value made
// for each: what scripts read back (elements, join, pop, shift, splice, slice, concat, reverse,
// sort) is what it was, the pushes make no number values, and the collector walks such arrays.
#include "MoxScriptFixture.h"

#include "packages/mox/player/MoxGC.h"
#include "packages/mox/script/DogmaAllocator.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxValueGCAllocator.h"
#include "MoxScriptCall.h"

#include <gtest/gtest.h>

#include <string>

using namespace moxtest;

namespace {

using MoxArrayNumbersTest = MoxScriptTest;

bool InLiveWalk(const MoxValue* value)
{
    for (MoxValue* v = gpMoxGCAllocator->GetFirst(); v; v = gpMoxGCAllocator->GetNext(v))
        if (v == value)
            return true;
    return false;
}

// Makes the array "l" of the clip: for i = 0 .. 19, l.push(i) then l.push(i + 0.5), the numbers
// coming from a register and a sum (both held inline on the stack).
const char* const kFill = R"(Push "l", 0
InitArray
SetVariable
Push "l"
GetVariable
StoreRegister 1
Pop
PushZero
StoreRegister 2
Pop
Ltop:
PushRegister 2
Push 20
Less2
IfFalse Ldone
PushRegister 2
Push 1
PushRegister 1
Push "push"
CallMethod
Pop
PushRegister 2
Push 0.5
Add2
Push 1
PushRegister 1
Push "push"
CallMethod
Pop
PushRegister 2
Increment
StoreRegister 2
Pop
Jump Ltop
Ldone:
)";

std::string Filled(int from, int to)
{
    std::string s;
    for (int i = from; i < to; ++i)
        s += (s.empty() ? "" : ",") + std::to_string(i) + "," + std::to_string(i + 0.5); // floats print as %f
    return s;
}

} // namespace

TEST_F(MoxArrayNumbersTest, PushedNumbersReadBackThroughEveryArrayMethod)
{
    struct Case {
        const char* name;
        const char* script; // after kFill; sets "r"
        std::string want;
    };
    const Case cases[] = {
        {"join", "Push \"r\", 0, \"l\"\nGetVariable\nPush \"join\"\nCallMethod\nSetVariable\n", Filled(0, 20)},
        {"element 7 and length",
         "Push \"r\", \"l\"\nGetVariable\nPush 7\nGetMember\nPush \"/\"\nAdd2\nPush \"l\"\nGetVariable\n"
         "Push \"length\"\nGetMember\nAdd2\nSetVariable\n",
         "3.500000/40"},
        {"pop then shift",
         "Push \"r\", 0, \"l\"\nGetVariable\nPush \"pop\"\nCallMethod\nPush \"/\"\nAdd2\nPush 0, \"l\"\nGetVariable\n"
         "Push \"shift\"\nCallMethod\nAdd2\nPush \"/\"\nAdd2\nPush 0, \"l\"\nGetVariable\nPush \"join\"\nCallMethod\n"
         "Add2\nSetVariable\n",
         "19.500000/0/0.500000," + Filled(1, 19) + ",19"},
        {"splice(2, 3) and what stays",
         "Push \"r\", 3, 2, 2, \"l\"\nGetVariable\nPush \"splice\"\nCallMethod\nPush \"/\"\nAdd2\nPush 0, \"l\"\n"
         "GetVariable\nPush \"join\"\nCallMethod\nAdd2\nSetVariable\n",
         "1,1.500000,2/0,0.500000,2.500000," + Filled(3, 20)},
        {"slice(36) of concat(99)",
         "Push \"r\", 99, 1, \"l\"\nGetVariable\nPush \"concat\"\nCallMethod\nStoreRegister 3\nPop\nPush 36, 1\n"
         "PushRegister 3\nPush \"slice\"\nCallMethod\nStoreRegister 3\nPop\nPush 0\nPushRegister 3\nPush \"join\"\n"
         "CallMethod\nSetVariable\n",
         "18,18.500000,19,19.500000,99"},
        {"reverse", "Push 0, \"l\"\nGetVariable\nPush \"reverse\"\nCallMethod\nPop\nPush \"r\", \"l\"\nGetVariable\n"
                    "Push 0\nGetMember\nPush \"/\"\nAdd2\nPush \"l\"\nGetVariable\nPush 39\nGetMember\nAdd2\nSetVariable\n",
         "19.500000/0"},
        {"sort (as texts)", "Push 0, \"l\"\nGetVariable\nPush \"sort\"\nCallMethod\nPop\nPush \"r\", \"l\"\nGetVariable\n"
                            "Push 2\nGetMember\nPush \"/\"\nAdd2\nPush \"l\"\nGetVariable\nPush 3\nGetMember\nAdd2\nSetVariable\n",
         "1/1.500000"},
    };
    for (const Case& k : cases) {
        Run(std::string(kFill) + k.script + "End\n", root, [] {});
        EXPECT_EQ(Text(Get(root, "r")), k.want) << k.name;
    }
}

// The same fill of 20 and of 40 rounds (40 and 80 elements, storage of 64 and 128 slots): the
// longer one makes no more blocks while its array lives.
TEST_F(MoxArrayNumbersTest, PushingNumbersMakesNoValues)
{
    uint32_t made[2] = {};
    const int32_t rounds[2] = {20, 40};
    for (int k = 0; k < 2; ++k) {
        std::string script = kFill;
        script.replace(script.find("Push 20"), 7, "Push " + std::to_string(rounds[k]));
        MoxInteger::PurgeFreeList();
        MoxFloat::PurgeFreeList();
        const uint32_t before = gpMoxGeneralPool->GetItemsAllocated();
        int32_t length = 0;
        Run(script + "End\n", root, [&] {
            made[k] = gpMoxGeneralPool->GetItemsAllocated() - before;
            length = static_cast<MoxArray*>(Get(root, "l"))->GetLength();
        });
        EXPECT_EQ(length, 2 * rounds[k]);
        Put(root, "l", MoxValue::GetUndefined());
        MoxReleaseAtEndFlush();
    }
    EXPECT_LE(made[1], made[0] + 1) << "values were made for the pushed numbers";
}

TEST(MoxArrayNumbers, TheCollectorFreesACycleThroughAnArrayHoldingNumbers)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxReleaseAtEndFlush();
    MoxArray* a = new MoxArray();
    a->AddRef();
    MoxObject* o = new MoxObject();
    a->AppendInlineNumber(MoxSlot::OfInteger(5));
    a->Append(o);
    a->AppendInlineNumber(MoxSlot::OfFloat(-0.25f));
    o->GetNativeHash()->Set("back", a); // o and a refer to each other
    EXPECT_EQ(Text(a->GetAt(0)), "5");
    EXPECT_EQ(Text(a->GetAt(2)), "-0.250000");
    a->Release();
    MoxReleaseAtEndFlush();
    EXPECT_TRUE(InLiveWalk(a)); // counting alone never frees the pair
    EXPECT_EQ(MoxGC::Collect(), 2);
    EXPECT_FALSE(InLiveWalk(a));
    EXPECT_FALSE(InLiveWalk(o));
}

// A rooted array holding numbers in the slot form survives a collection whole: the collector's walk
// over it passes the numbers by and follows the value beside them, and the numbers read back as
// they were pushed (nothing is read before the collection, so its slots are still inline).
TEST(MoxArrayNumbers, ACollectionWalksALiveArrayHoldingNumbers)
{
    RecordingHost host;
    MoxMemoryScope memory(host);
    MoxReleaseAtEndFlush();
    MoxArray* a = new MoxArray();
    a->AddRef();
    a->AddGCRoot();
    MoxObject* o = new MoxObject();
    a->AppendInlineNumber(MoxSlot::OfInteger(5));
    a->Append(o);
    a->AppendInlineNumber(MoxSlot::OfFloat(-0.25f));
    MoxReleaseAtEndFlush();
    EXPECT_EQ(MoxGC::Collect(), 0);
    EXPECT_TRUE(InLiveWalk(a));
    EXPECT_TRUE(InLiveWalk(o));
    EXPECT_EQ(a->GetLength(), 3);
    EXPECT_EQ(Text(a->GetAt(0)), "5");
    EXPECT_EQ(a->GetAt(1), o);
    EXPECT_EQ(Text(a->GetAt(2)), "-0.250000");
    a->RemoveGCRoot();
    a->Release();
    MoxReleaseAtEndFlush();
    MoxGC::Collect();
    EXPECT_FALSE(InLiveWalk(a));
}
