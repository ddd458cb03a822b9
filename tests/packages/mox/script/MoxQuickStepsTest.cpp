// The dispatch loop's quick steps around what can go wrong between them: a variable read whose
// getter throws or stops the run ends the run before the next action, and a quick sum or
// remainder lets go of an operand the stack held as a value.
#include "MoxScriptFixture.h"

#include "packages/mox/script/DogmaAllocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace moxtest;

namespace {

using MoxQuickStepsTest = MoxScriptTest;

// A clip whose member "trap" is a getter, as a host's object can have: reading it calls the
// clip's script function "getter" (its result is dropped) and finds nothing.
class TrappedClip : public Clip {
public:
    using Clip::Clip;
    MoxValue* GetMember(const QvString& name) override
    {
        if (std::strcmp(name.CStr(), "trap") != 0)
            return Clip::GetMember(name);
        if (MoxValue* f = GetNativeHash()->Get("getter")) {
            MoxActionInterpreter& in = gMoxActionInterpreter;
            const int32_t base = in.stack.GetSize();
            in.CallValue(this, f, 0, nullptr, nullptr);
            while (in.stack.GetSize() > base)
                in.stack.Pop();
        }
        return nullptr;
    }
};

} // namespace

// `trap` read right after the push of its name (the loop's fused read), then actions the loop
// runs itself: a register push, a push and a plain object's member store. None of them may run
// once the getter threw or stopped the run.
TEST_F(MoxQuickStepsTest, AGetterThatThrowsOrStopsEndsTheRunBeforeTheNextQuickAction)
{
    struct Case {
        const char* name;
        const char* getter;
        bool stops; // the run stops (full stacks) rather than throwing
    };
    const Case cases[] = {
        {"getter throws", "Push \"boom\"\nThrow\n", false},
        {"getter recurses until the stacks are full", "Push 0, \"getter\"\nCallFunction\nReturn\n", true},
    };
    for (const Case& k : cases) {
        TrappedClip* clip = Keep(new TrappedClip(root));
        const std::string script = std::string("DefineFunction \"getter\", (), LG\n") + k.getter +
                                   "LG:\n"
                                   "Push 0\nInitObject\nStoreRegister 1\nPop\n"
                                   "Push \"trap\"\nGetVariable\n"
                                   "PushRegister 1\nPush \"seen\", 1\nSetMember\n"
                                   "Pop\nEnd\n";
        MoxValue* seen = nullptr;
        bool threw = false;
        Run(script, clip, [&] {
            MoxValue* o = MoxRegisterBlock::Get(1);
            ASSERT_NE(o, nullptr) << k.name;
            seen = o->GetNativeHash()->Get("seen");
            threw = gMoxActionInterpreter.hasThrownValue();
        });
        EXPECT_EQ(seen, nullptr) << k.name << ": the member store after the read ran";
        EXPECT_EQ(threw, !k.stops) << k.name;
        if (k.stops) {
            EXPECT_FALSE(host.TakeAsserts().empty()) << k.name << ": the full stack was reported";
        }
        const std::vector<std::string> lines = host.TakeDebugLines();
        if (!k.stops) {
            bool reported = false;
            for (const std::string& line : lines)
                reported = reported || line.find("boom") != std::string::npos;
            EXPECT_TRUE(reported) << k.name << ": the uncaught exception was reported";
        }
        // The next run goes on as usual.
        Run("Push 0\nInitObject\nStoreRegister 1\nPop\nPushRegister 1\nPush \"seen\", 1\nSetMember\nEnd\n", clip, [&] {
            MoxValue* o = MoxRegisterBlock::Get(1);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(Text(o->GetNativeHash()->Get("seen")), "1") << k.name;
        });
    }
}

// Each script reads the variable `a` (a number the variable holds as a value, so the stack holds
// that value) into a quick sum or remainder and stores the result back into `a`: the old value
// is then held by nothing. Run many times, the runs make no more values than the first run did.
TEST_F(MoxQuickStepsTest, QuickSumsReleaseOperandsTheStackHeldAsValues)
{
    struct Case {
        const char* name;
        const char* update;
        const char* after; // a after the runs
    };
    // a starts at 3; every script runs 50 times.
    const Case cases[] = {
        {"a + 1", "Push \"a\", \"a\"\nGetVariable\nPush 1\nAdd2\nSetVariable\n", "53"},
        {"1 + a", "Push \"a\", 1, \"a\"\nGetVariable\nAdd2\nSetVariable\n", "53"},
        {"a + 0.5", "Push \"a\", \"a\"\nGetVariable\nPush 0.5\nAdd2\nSetVariable\n", "28"},
        {"int(a % 1000) + 1",
         "Push \"a\", \"a\"\nGetVariable\nPush 1000\nModulo\nToInteger\nPush 1\nAdd2\nSetVariable\n", "53"},
        {"r = 1; r = a + r (the register's update in place)",
         "PushOne\nStoreRegister 2\nPop\nPush \"a\"\nGetVariable\nPushRegister 2\nAdd2\nStoreRegister 2\nPop\n"
         "Push \"a\"\nPushRegister 2\nSetVariable\n",
         "53"},
        {"r = a; r = 1 + r (the register's number as a value)",
         "Push \"a\"\nGetVariable\nStoreRegister 2\nPop\nPush 1\nPushRegister 2\nAdd2\nStoreRegister 2\nPop\n"
         "Push \"a\"\nPushRegister 2\nSetVariable\n",
         "53"},
    };
    for (const Case& k : cases) {
        Run("Push \"a\", 3\nSetVariable\nEnd\n", root, [] {});
        const MoxPreparedStream* p = Load(std::string(k.update) + "End\n");
        ASSERT_NE(p, nullptr);
        RunPrepared(p, root, [] {});
        const uint32_t live = gpMoxGeneralPool->GetItemsAllocated();
        for (int run = 1; run < 50; ++run)
            RunPrepared(p, root, [] {});
        EXPECT_LE(gpMoxGeneralPool->GetItemsAllocated(), live + 2) << k.name << ": values were left behind";
        EXPECT_EQ(Text(Get(root, "a")), k.after) << k.name;
    }
}
