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

// `PushRegister r; Push name; GetMember` reads the member in one step when the register holds a
// plain object that has it; every other case runs the three actions one by one. Each script is
// run with the read in that form and with the same read split by an extra push and pop (which
// the loop never joins): both must give the same texts, and the texts the actions give. READ
// stands for the read of register 1's member named by the Push that follows it; the undefined
// value reads as an empty text.
TEST_F(MoxQuickStepsTest, AMemberReadOfARegistersObjectGivesWhatTheActionsGiveOneByOne)
{
    struct Case {
        const char* name;
        const char* script; // READ is replaced by the read; the texts of registers 2 and 3 are checked
        const char* expected;
    };
    const char* const kObject = "Push \"x\", 5, 1\nInitObject\nStoreRegister 1\nPop\n";
    const Case cases[] = {
        {"an own member", "READ\"x\"\nStoreRegister 2\nPop\n", "5|"},
        {"a member the object lacks", "READ\"y\"\nStoreRegister 2\nPop\n", "|"},
        {"a member of the object's prototype",
         "Push \"z\", 7, 1\nInitObject\nStoreRegister 4\nPop\nPushRegister 1\nPush \"__proto__\"\nPushRegister 4\n"
         "SetMember\nREAD\"z\"\nStoreRegister 2\nPop\nREAD\"x\"\nStoreRegister 3\nPop\n",
         "7|5"},
        {"a member added after a read",
         "READ\"w\"\nStoreRegister 2\nPop\nPushRegister 1\nPush \"w\", 3\nSetMember\nREAD\"w\"\nStoreRegister 3\nPop\n",
         "|3"},
        {"a member deleted after a read",
         "READ\"x\"\nStoreRegister 2\nPop\nPushRegister 1\nPush \"x\"\nDelete\nPop\nREAD\"x\"\nStoreRegister 3\nPop\n",
         "5|"},
        {"a member shadowing its prototype's after a read",
         "Push \"x\", 8, 1\nInitObject\nStoreRegister 4\nPop\nPushRegister 4\nPush \"__proto__\"\nPushRegister 1\n"
         "SetMember\nPushRegister 4\nStoreRegister 1\nPop\nREAD\"x\"\nStoreRegister 2\nPop\n"
         "PushRegister 4\nPush \"x\"\nDelete\nPop\nREAD\"x\"\nStoreRegister 3\nPop\n",
         "8|5"},
        {"the name from the constant pool", "ConstantPool \"q\", \"x\"\nREADlookup:1\nStoreRegister 2\nPop\n", "5|"},
        {"a text's length", "Push \"abcd\"\nStoreRegister 1\nPop\nREAD\"length\"\nStoreRegister 2\nPop\n", "4|"},
        {"a number's member", "Push 4\nStoreRegister 1\nPop\nREAD\"x\"\nStoreRegister 2\nPop\n", "|"},
        {"an empty register", "Push undefined\nStoreRegister 1\nPop\nREAD\"x\"\nStoreRegister 2\nPop\n", "|"},
        // The value read is held by the register as well as by the object: the member store
        // after it must make a number of its own rather than change the one the register holds.
        {"a value read then stored over",
         "READ\"x\"\nStoreRegister 2\nPop\nPushRegister 1\nPush \"x\", 9\nSetMember\nREAD\"x\"\nStoreRegister 3\nPop\n",
         "5|9"},
        {"a value read twice into a sum",
         "READ\"x\"\nREAD\"x\"\nAdd2\nStoreRegister 2\nPop\nPushRegister 1\nPush \"x\", 6\nSetMember\n"
         "READ\"x\"\nStoreRegister 3\nPop\n",
         "10|6"},
        // The same read three times in a loop, the member stored over between the reads: the
        // second and third reads find the slot the first one kept.
        {"the same read again in a loop",
         "PushZero\nStoreRegister 3\nPop\nLtop:\nREAD\"x\"\nStoreRegister 2\nPop\nPushRegister 1\nPush \"x\"\n"
         "PushRegister 2\nIncrement\nSetMember\nPushRegister 3\nIncrement\nStoreRegister 3\nPop\nPushRegister 3\n"
         "Push 3\nLess2\nIf Ltop\n",
         "7|3"},
        // The member deleted after the second read and added back: the third read finds the new one.
        {"a read again in a loop after a delete",
         "PushZero\nStoreRegister 3\nPop\nLtop:\nREAD\"x\"\nStoreRegister 2\nPop\nPushRegister 3\nPush 1\n"
         "Equals2\nIfFalse Lkeep\nPushRegister 1\nPush \"x\"\nDelete\nPop\nPushRegister 1\nPush \"x\", \"t\"\n"
         "SetMember\nLkeep:\nPushRegister 3\nIncrement\nStoreRegister 3\nPop\nPushRegister 3\nPush 3\nLess2\n"
         "If Ltop\n",
         "t|3"},
    };
    const auto expand = [](std::string script, bool joined) {
        const std::string read = joined ? "PushRegister 1\nPush " : "PushRegister 1\nPushRegister 1\nPop\nPush ";
        for (size_t at; (at = script.find("READ")) != std::string::npos;) {
            const size_t end = script.find('\n', at);
            script.replace(at, end - at, read + script.substr(at + 4, end - at - 4) + "\nGetMember");
        }
        return script;
    };
    for (const Case& k : cases) {
        std::string texts[2];
        for (int joined = 0; joined < 2; ++joined) {
            // Run again and again, the script makes no more values than its first run did.
            const MoxPreparedStream* p =
                Load(kObject + expand(k.script, joined == 1) + "Push undefined\nStoreRegister 1\nStoreRegister 4\nPop\nEnd\n");
            ASSERT_NE(p, nullptr) << k.name;
            uint32_t live = 0;
            for (int run = 0; run < 4; ++run) {
                RunPrepared(p, root, [&] {
                    const auto text = [](int32_t r) {
                        MoxValue* v = MoxRegisterBlock::Get(r);
                        return v ? Text(v) : std::string("<none>");
                    };
                    texts[joined] = text(2) + "|" + text(3);
                });
                if (run == 0)
                    live = gpMoxGeneralPool->GetItemsAllocated();
            }
            EXPECT_LE(gpMoxGeneralPool->GetItemsAllocated(), live) << k.name << ": values were left behind";
            EXPECT_TRUE(host.TakeAsserts().empty()) << k.name;
        }
        EXPECT_EQ(texts[1], k.expected) << k.name << " (read in one step)";
        EXPECT_EQ(texts[0], k.expected) << k.name << " (read action by action)";
    }
}

// `Push ..., name; CallMethod` hands the method's name to a built-in method's call without the
// stack; every other call runs the two actions one by one. Each script is run with the call in
// that form and with the name's push split from the call by an extra push and pop: both must
// give the same texts, and the texts the actions give. CALL stands for the push of the name
// that follows it and the CallMethod; register 2 gets the result.
TEST_F(MoxQuickStepsTest, AMethodCallAfterThePushOfItsNameGivesWhatTheActionsGiveOneByOne)
{
    struct Case {
        const char* name;
        const char* script;
        const char* expected; // registers 2 and 3 as texts, joined by |
    };
    const Case cases[] = {
        {"a text's indexOf", "Push 3, \"c\", 2, \"abcabc\"\nCALL\"indexOf\"\nStoreRegister 2\nPop\n", "5|"},
        {"Math.max", "Push 7, 3, 2, \"Math\"\nGetVariable\nCALL\"max\"\nStoreRegister 2\nPop\n", "7|"},
        {"an array's push",
         "Push 0\nInitArray\nStoreRegister 5\nPop\nPush 4, 1\nPushRegister 5\nCALL\"push\"\nStoreRegister 2\nPop\n"
         "Push 5, 1\nPushRegister 5\nCALL\"push\"\nPop\nPushRegister 5\nToString\nStoreRegister 3\nPop\n",
         "1|4,5"},
        {"a method the text lacks", "Push 0, \"abc\"\nCALL\"nosuch\"\nStoreRegister 2\nPop\n", "|"},
        {"a script method of a plain object",
         "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nPush 1\nAdd2\nReturn\nLF:\n"
         "Push \"f\"\nGetVariable\nStoreRegister 4\nPop\nPush 0\nInitObject\nStoreRegister 3\nPop\n"
         "PushRegister 3\nPush \"m\"\nPushRegister 4\nSetMember\n"
         "Push 41, 1\nPushRegister 3\nCALL\"m\"\nStoreRegister 2\nPop\nPush undefined\nStoreRegister 3\nPop\n",
         "42|"},
        {"the name from the constant pool",
         "ConstantPool \"q\", \"charAt\"\nPush 1, 1, \"xyz\"\nCALLlookup:1\nStoreRegister 2\nPop\n", "y|"},
        {"a count held by a variable",
         "Push \"k\", 1\nSetVariable\nPush 9, \"k\"\nGetVariable\nPush \"Math\"\nGetVariable\nCALL\"abs\"\n"
         "StoreRegister 2\nPop\n",
         "9|"},
        {"a receiver that is a number (no built-in method)", "Push 0, 5\nCALL\"toString\"\nStoreRegister 2\nPop\n", "|"},
    };
    const auto expand = [](std::string script, bool joined) {
                for (size_t at; (at = script.find("CALL")) != std::string::npos;) {
            const size_t end = script.find('\n', at);
            script.replace(at, end - at,
                           "Push " + script.substr(at + 4, end - at - 4) + (joined ? "\n" : "\nPushUndefined\nPop\n") +
                               "CallMethod");
        }
        return script;
    };
    for (const Case& k : cases) {
        std::string texts[2];
        for (int joined = 0; joined < 2; ++joined) {
            // Run again and again, the script makes no more values than its first two runs did.
            const MoxPreparedStream* p =
                Load(expand(k.script, joined == 1) + "End\n");
            ASSERT_NE(p, nullptr) << k.name;
            uint32_t live = 0;
            for (int run = 0; run < 4; ++run) {
                RunPrepared(p, root, [&] {
                    const auto text = [](int32_t r) {
                        MoxValue* v = MoxRegisterBlock::Get(r);
                        return v ? Text(v) : std::string("<none>");
                    };
                    texts[joined] = text(2) + "|" + text(3);
                });
                if (run == 1)
                    live = gpMoxGeneralPool->GetItemsAllocated();
            }
            EXPECT_LE(gpMoxGeneralPool->GetItemsAllocated(), live) << k.name << ": values were left behind (" << joined << ")";
            EXPECT_TRUE(host.TakeAsserts().empty()) << k.name;
            EXPECT_FALSE(gMoxActionInterpreter.hasThrownValue()) << k.name;
        }
        EXPECT_EQ(texts[1], k.expected) << k.name << " (the name handed over)";
        EXPECT_EQ(texts[0], k.expected) << k.name << " (action by action)";
    }
}

// A stack with no room for the method's name stops the run there, as the push of the name does
// when the call runs action by action: the store after the call never runs.
TEST_F(MoxQuickStepsTest, AMethodCallWhoseNameFillsTheStackStopsTheRun)
{
    gMoxActionInterpreter.stack.Destroy();
    gMoxActionInterpreter.stack.Create(4);
    for (const char* between : {"", "PushUndefined\nPop\n"}) {
        const MoxPreparedStream* p = Load(std::string("Push \"x\", \"c\", 1, \"abc\"\nPush \"indexOf\"\n") + between +
                                          "CallMethod\nStoreRegister 2\nPop\nPop\nEnd\n");
        ASSERT_NE(p, nullptr);
        RunPrepared(p, root, [&] { EXPECT_EQ(MoxRegisterBlock::Get(2), MoxValue::GetUndefined()) << between; });
        EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"m_nElements < m_nCapacity"})) << between;
    }
}

// A Math member's call whose arguments are all numbers computes without the call's this entry,
// record and frame while the profiler is off; with the profiler on, or with other arguments, it
// takes the whole call. Each script runs with the profiler off and on: both must give the
// expected text in register 2 and leave the this stack, the records and the running object as
// they were. Register 4 holds an integer made on the stack (inline), register 5 a float.
TEST_F(MoxQuickStepsTest, AMathCallOfNumbersGivesWhatTheWholeCallGives)
{
    struct Case {
        const char* name;
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        {"sqrt of a constant", "Push 16, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\n", "4"},
        {"max of a register and a constant", "Push 3\nPushRegister 4\nPush 2, \"Math\"\nGetVariable\nPush \"max\"\nCallMethod\n", "6"},
        {"min of a float register", "PushRegister 5\nPush -2, 2, \"Math\"\nGetVariable\nPush \"min\"\nCallMethod\n", "-2"},
        {"floor of the sum of two results",
         "PushRegister 4\nPush 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nPushRegister 4\nPush 1, \"Math\"\n"
         "GetVariable\nPush \"sin\"\nCallMethod\nPush 1, \"Math\"\nGetVariable\nPush \"abs\"\nCallMethod\nAdd2\n"
         "Push 1, \"Math\"\nGetVariable\nPush \"floor\"\nCallMethod\n",
         "2"},
        {"abs of the least integer", "Push -2147483648, 1, \"Math\"\nGetVariable\nPush \"abs\"\nCallMethod\n", "-2147483648"},
        {"round of a float", "PushRegister 5\nPush 1, \"Math\"\nGetVariable\nPush \"round\"\nCallMethod\n", "3"},
        {"pow of two integers", "Push 10, 2, 2, \"Math\"\nGetVariable\nPush \"pow\"\nCallMethod\n", "1024"},
        {"too few arguments", "Push 5, 1, \"Math\"\nGetVariable\nPush \"max\"\nCallMethod\n", ""}, // the undefined value's text
        {"more arguments than read", "Push 100, 9, 2, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\n", "3"},
        {"a text argument", "Push \"25\", 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\n", "5"},
        {"an unread text argument", "Push \"x\", 9, 2, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\n", "3"},
        {"the name made on the stack", "Push 49, 1, \"Math\"\nGetVariable\nPush \"sq\", \"rt\"\nAdd2\nCallMethod\n", "7"},
        {"Math read through another name",
         "Push \"m\", \"Math\"\nGetVariable\nSetVariable\nPush 81, 1, \"m\"\nGetVariable\nPush \"sqrt\"\nCallMethod\n", "9"},
        {"a text read from a variable",
         "Push \"t\", \"abc\"\nSetVariable\nPush \"c\", 1, \"t\"\nGetVariable\nPush \"indexOf\"\nCallMethod\n", "2"},
        {"a plain object's script method",
         "DefineFunction2 \"f\", 0, (1:\"a\"), LF\nPushRegister 1\nPush 1\nAdd2\nReturn\nLF:\n"
         "Push \"o\", 0\nInitObject\nSetVariable\nPush \"o\"\nGetVariable\nPush \"m\", \"f\"\nGetVariable\nSetMember\n"
         "Push 41, 1, \"o\"\nGetVariable\nPush \"m\"\nCallMethod\n",
         "42"},
    };
    MoxActionInterpreter& in = gMoxActionInterpreter;
    // What the profiler records of a run that makes no call: the run's own start and end.
    in.profiler.Enable();
    uint32_t runOnly = in.profiler.GetUsed();
    RunPrepared(Load("End\n"), root, [] {});
    runOnly = in.profiler.GetUsed() - runOnly;
    in.profiler.Disable();
    for (const Case& k : cases) {
        for (const bool profiled : {false, true}) {
            const MoxPreparedStream* p = Load(std::string("PushZero\nIncrement\nIncrement\nIncrement\nIncrement\nIncrement\n"
                                                          "Increment\nStoreRegister 4\nPop\nPush 2.5\nStoreRegister 5\nPop\n") +
                                              k.script + "StoreRegister 2\nPop\nEnd\n");
            ASSERT_NE(p, nullptr) << k.name;
            if (profiled)
                in.profiler.Enable();
            const uint32_t before = root->getRefCount();
            const uint32_t used = in.profiler.GetUsed();
            std::string text;
            uint32_t live = 0;
            // Run again and again, the script makes no more values than its first two runs did.
            for (int run = 0; run < 4; ++run) {
                RunPrepared(p, root, [&] {
                    MoxValue* v = MoxRegisterBlock::Get(2);
                    text = v ? Text(v) : "<none>";
                    EXPECT_EQ(in.thisStack.GetSize(), 0) << k.name;
                    EXPECT_EQ(in.nDebugCallCount, 1) << k.name; // the run's own record
                });
                if (run == 1)
                    live = gpMoxGeneralPool->GetItemsAllocated();
            }
            EXPECT_LE(gpMoxGeneralPool->GetItemsAllocated(), live) << k.name << ": values were left behind";
            if (profiled) {
                EXPECT_GT(in.profiler.GetUsed() - used, runOnly) << k.name << ": the call was not profiled";
                in.profiler.Disable();
            }
            EXPECT_EQ(text, k.expected) << k.name << (profiled ? " (profiled)" : "");
            root->GetNativeHash()->ClearEntries(); // the variables set (a function holds its scope)
            MoxReleaseAtEndFlush();
            EXPECT_EQ(root->getRefCount(), before) << k.name;
            EXPECT_TRUE(host.TakeAsserts().empty()) << k.name;
        }
    }
}

// With no room left for the call's record, a Math call of numbers stops the run as the whole
// call does: the store after it never runs.
TEST_F(MoxQuickStepsTest, AMathCallWithNoRoomForItsRecordStopsTheRun)
{
    MoxActionInterpreter& in = gMoxActionInterpreter;
    const MoxPreparedStream* p = Load("Push 16, 1, \"Math\"\nGetVariable\nPush \"sqrt\"\nCallMethod\nStoreRegister 2\nPop\nEnd\n");
    ASSERT_NE(p, nullptr);
    const int32_t capacity = in.nDebugCallCapacity;
    in.nDebugCallCapacity = 1; // the run's own record fills it
    RunPrepared(p, root, [&] { EXPECT_EQ(MoxRegisterBlock::Get(2), MoxValue::GetUndefined()); });
    in.nDebugCallCapacity = capacity;
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"m_nElements < m_nCapacity"}));
}
