/*
 * Assembles action text into a one-frame movie, has it fixed up, executes the prepared stream on
 * the global interpreter and checks what is left in the registers, the stack and the host's
 * reports. The stream belongs to the loaded animation, so it lives only until the next load or the
 * end of the test. Scripts hand over most results with StoreRegister, and the tests read them in a
 * callback before the run closes, since closing sets the registers back to undefined. The
 * interpreter and the register block are global, so every test starts the interpreter afresh and
 * shuts it down again. A few tests call Execute directly, or open and close runs by hand to nest
 * them.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"

#include "formats/mox/ActionAssembler.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <string>

using namespace moxtest;

namespace {

// A movie whose first frame holds one assembled script, fixed up with the runtime's preparation.
class MoxActionExecuteTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the memory scope is already in place when
    // the interpreter starts.
    MoxActionExecuteTest() : memory(host) { gMoxActionInterpreter.Initialize(MoxInitParmsT()); }
    ~MoxActionExecuteTest() override
    {
        // The animation is undone while the interpreter is still running and while the movie
        // buffers it was made from still exist; the members go only after this body.
        if (animation)
            MoxAnimation::UndoFixUp(animation);
        gMoxActionInterpreter.Shutdown();
        host.TakeDebugLines();
    }

    // Returns the prepared stream of the only control in the only frame, or null if the fix-up
    // failed. The stream belongs to the animation, so each call makes the pointer from the call
    // before it useless. The checks are EXPECT and not ASSERT because gtest's ASSERT macros cannot
    // be used in a function that returns a value.
    const MoxPreparedStream* Load(const std::string& text)
    {
        // This has to come before movie is assigned below, which replaces the buffers the old
        // animation was fixed up from.
        if (animation)
            MoxAnimation::UndoFixUp(animation);
        animation = nullptr;
        std::string error;
        MovieDescription d;
        d.timeline.frames.resize(1);
        d.timeline.frames[0].controls.push_back(MovieControl::DoAction(nrtools::AssembleActions(text, &error)));
        EXPECT_EQ(error, "");
        movie = nrtools::WriteMovieImage(d);
        animation = MoxAnimation::FixUp(movie.image.data(), movie.image.size(), movie.constants.data(),
                                        movie.constants.size(), 1, nullptr);
        EXPECT_NE(animation, nullptr);
        return animation ? static_cast<const MoxPreparedStream*>(animation->movie.pFrames[0].pControls[0].pStream->pPrepared)
                         : nullptr;
    }
    // Runs the script as frame actions inside a run envelope; `inspect` sees the registers
    // before the envelope closes.
    template <typename F>
    void RunFrame(const MoxPreparedStream* p, F inspect)
    {
        // The same record opens and closes the run. Its first field is the name that the report on
        // an uncaught value quotes.
        const MoxDebugCallRecord record{"MoxFrameActions", nullptr, 0x200000};
        const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
        // With length -1 the stream runs as a frame and leaves no value on the stack. Length 0 or
        // more would make it a function body, which leaves a result.
        gMoxActionInterpreter.Execute(p, 0, nullptr, -1, nullptr);
        inspect();
        gMoxActionInterpreter.EndScriptRun(token, record);
    }
    // Copies the text out, because the QvString ends with this call.
    static std::string Text(MoxValue* v)
    {
        QvString s;
        MoxValue::ToString(v, s);
        return s.CStr();
    }

    // The order of these members matters: memory is built from host, so host must be declared
    // first, and it is then also destroyed later.
    RecordingHost host;
    MoxMemoryScope memory;
    nrtools::MovieImage movie;
    MoxAnimation* animation = nullptr;
};

} // namespace

// Push puts its operands on in order, so lookup:0, the "x", ends on top and goes to register 0,
// and the 5 goes to register 1. StoreRegister copies the top value without removing it. The later
// stores have no Pop, so their values pile up until the run drops them.
TEST_F(MoxActionExecuteTest, PushOpcodesAndTheConstantPoolGiveTheirValues)
{
    const MoxPreparedStream* p = Load(R"(ConstantPool "x", 5
Push lookup:1, lookup:0
StoreRegister 0
Pop
StoreRegister 1
PushConstant8 1
StoreRegister 2
PushInt8 -3
StoreRegister 3
PushInt16 -300
StoreRegister 4
PushInt32 -70000
StoreRegister 5
PushFloat 2.5
StoreRegister 6
PushString "s"
StoreRegister 7
PushTrue
StoreRegister 8
PushNull
StoreRegister 9
PushOne
StoreRegister 10
PushRegister 3
StoreRegister 11
PushConstant8 9
StoreRegister 12
End
)");
    ASSERT_NE(p, nullptr);
    RunFrame(p, [&] {
        EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "x");
        EXPECT_EQ(Text(MoxRegisterBlock::Get(7)), "s");
        // Entry r - 1 belongs to register r. All six values have an exact float form, so comparing
        // them with EXPECT_EQ is sound.
        const float numbers[] = {5, 5, -3, -300, -70000, 2.5f};
        for (int r = 1; r <= 6; ++r)
            EXPECT_EQ(MoxValue::ToNumber(MoxRegisterBlock::Get(r)), numbers[r - 1]) << "register " << r;
        // The kind must survive as well as the value: the whole number stays an integer and 2.5 a
        // float.
        EXPECT_TRUE(MoxRegisterBlock::Get(3)->isInteger());
        EXPECT_TRUE(MoxRegisterBlock::Get(6)->isFloat());
        EXPECT_TRUE(MoxValue::ToBoolean(MoxRegisterBlock::Get(8)));
        EXPECT_EQ(MoxRegisterBlock::Get(9), MoxValue::GetUndefined());
        EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(10)), 1);
        EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(11)), -3);
        EXPECT_EQ(MoxRegisterBlock::Get(12), MoxValue::GetUndefined()); // beyond the pool
        // A frame run leaves nothing on the stack.
        EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    });
    // The envelope set every register of its frame back to undefined.
    EXPECT_EQ(MoxRegisterBlock::Get(0), MoxValue::GetUndefined());
    EXPECT_EQ(MoxRegisterBlock::GetFrameCount(), 0);
}

// The stack 1, 2 becomes 2, 1. Register 0 gets the 1 on top, Pop uncovers the 2 for register 1,
// and the duplicate of that 2 goes to register 2.
TEST_F(MoxActionExecuteTest, StackSwapExchangesTheTopTwo)
{
    const MoxPreparedStream* p = Load("Push 1, 2\nStackSwap\nStoreRegister 0\nPop\nStoreRegister 1\nPushDuplicate\nStoreRegister 2\nEnd\n");
    ASSERT_NE(p, nullptr);
    RunFrame(p, [&] {
        EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(0)), 1);
        EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(1)), 2);
        EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(2)), 2);
    });
}

TEST_F(MoxActionExecuteTest, PopNeverGoesBelowTheRunsBase)
{
    const MoxPreparedStream* p = Load("Pop\nPop\nEnd\n");
    ASSERT_NE(p, nullptr);
    // Stands for a value that a caller left on the stack. Both Pops find nothing above the run's
    // base, so it must still be there afterwards, and the test then removes it itself.
    gMoxActionInterpreter.stack.Push(MoxValue::GetUndefined());
    RunFrame(p, [] {});
    EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
    gMoxActionInterpreter.stack.Pop();
}

TEST_F(MoxActionExecuteTest, AFullStackStopsTheRunWithAReport)
{
    // With room for four values, the fifth operand of the Push is the one that does not fit.
    // PushInt8 9 is then never reached, register 0 stays undefined, and the four values already
    // pushed are dropped.
    gMoxActionInterpreter.stack.Destroy();
    gMoxActionInterpreter.stack.Create(4);
    const MoxPreparedStream* p = Load("Push 1, 2, 3, 4, 5\nPushInt8 9\nStoreRegister 0\nEnd\n");
    ASSERT_NE(p, nullptr);
    RunFrame(p, [&] {
        EXPECT_EQ(MoxRegisterBlock::Get(0), MoxValue::GetUndefined()); // the run stopped before it
        EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    });
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"m_nElements < m_nCapacity"}));
    // The next run goes on normally.
    RunFrame(Load("PushInt8 9\nStoreRegister 0\nEnd\n"), [&] { EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(0)), 9); });
}

// Every action that pushes one value stops the run when the stack is full, as a multi-value
// Push does: the two pops and the store after it never run.
TEST_F(MoxActionExecuteTest, ASinglePushOntoAFullStackStopsTheRun)
{
    const char* const pushes[] = {"Push 5", "PushInt8 5", "PushInt16 500", "PushFloat 2.5", "PushString \"five\"",
                                  "PushDuplicate", "PushZero", "PushOne", "PushTrue", "PushUndefined",
                                  "PushRegister 1", "PushThisName", "PushGlobal"};
    for (const char* push : pushes) {
        // Each case gets a new stack of four slots, which the first Push of its script fills
        // exactly.
        gMoxActionInterpreter.stack.Destroy();
        gMoxActionInterpreter.stack.Create(4);
        // The two Pops make room on purpose. If the failed push were merely skipped, PushInt8 7
        // would fit again and register 0 would hold 7, so an undefined register 0 proves that the
        // run stopped.
        const MoxPreparedStream* p =
            Load(std::string("Push 1, 2, 3, 4\n") + push + "\nPop\nPop\nPushInt8 7\nStoreRegister 0\nEnd\n");
        ASSERT_NE(p, nullptr) << push;
        RunFrame(p, [&] {
            EXPECT_EQ(MoxRegisterBlock::Get(0), MoxValue::GetUndefined()) << push << ": the run went on";
            EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0) << push;
        });
        EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"m_nElements < m_nCapacity"})) << push;
    }
}

// The 9 lies under the three operands. If StartDrag took fewer than three on this path, register 0
// would get one of them and not the 9.
TEST_F(MoxActionExecuteTest, StartDragOfSomethingThatIsNoClipIsReportedAndTakesItsOperands)
{
    const MoxPreparedStream* p = Load("PushInt8 9\nPush 1, 0, \"x\"\nStartDrag\nStoreRegister 0\nEnd\n");
    ASSERT_NE(p, nullptr);
    RunFrame(p, [&] { EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(0)), 9) << "the three operands went"; });
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"pTarget->isCIH()"}));
}

TEST_F(MoxActionExecuteTest, AStreamOfEndAloneRunsAsFrameOrBody)
{
    const MoxPreparedStream* p = Load("End\n");
    ASSERT_NE(p, nullptr);
    // Both calls use the same stream and run outside any envelope. Only the length argument, -1
    // here and 0 below, decides whether a result is pushed.
    EXPECT_EQ(gMoxActionInterpreter.Execute(p, 0, nullptr, -1, nullptr), 1u);
    EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    // A body of length 0 gives the undefined value.
    gMoxActionInterpreter.Execute(p, 0, nullptr, 0, nullptr);
    ASSERT_EQ(gMoxActionInterpreter.stack.GetSize(), 1);
    EXPECT_EQ(gMoxActionInterpreter.stack.Peek(0), MoxValue::GetUndefined());
    gMoxActionInterpreter.stack.Pop();
}

// Runs nest like calls: the inner one is closed first, each with the token and the record it was
// opened with.
TEST_F(MoxActionExecuteTest, RegisterFramesNestAndAnUncaughtValueIsPrintedAtTheEnd)
{
    const MoxDebugCallRecord outer{"Outer", nullptr, 0x200000};
    const MoxDebugCallRecord inner{"Inner", nullptr, 0x100000};
    const int32_t a = gMoxActionInterpreter.BeginScriptRun(outer);
    MoxRegisterBlock::Set(0, MoxInteger::Create(1));
    // Register 1 is skipped, but the frame reaches up to the highest register written, so it
    // covers 0 to 2 and counts three.
    MoxRegisterBlock::Set(2, MoxInteger::Create(3));
    const int32_t b = gMoxActionInterpreter.BeginScriptRun(inner);
    EXPECT_EQ(MoxRegisterBlock::GetFrameBase(), 3); // after the outer frame's three registers
    EXPECT_EQ(MoxRegisterBlock::Get(0), MoxValue::GetUndefined());
    // Register 0 of the inner run is slot 3 of the block, so the outer run's 1 and 3 are not
    // touched. Closing the inner run brings the count back to three.
    MoxRegisterBlock::Set(0, MoxInteger::Create(5));
    gMoxActionInterpreter.SetThrownValue(MoxStringValue::Create("boom"));
    // Drops earlier lines, so that the comparison below sees only what closing the inner run
    // prints.
    host.TakeDebugLines();
    gMoxActionInterpreter.EndScriptRun(b, inner);
    EXPECT_EQ(host.TakeDebugLines(),
              (std::vector<std::string>{"<WARNING> Actionscript un-caught exception encountered during \"Inner\"\n",
                                        "<WARNING> Actionscript error message: \"boom\"\n"}));
    EXPECT_FALSE(gMoxActionInterpreter.hasThrownValue());
    EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(2)), 3);
    EXPECT_EQ(MoxRegisterBlock::GetFrameCount(), 3);
    gMoxActionInterpreter.EndScriptRun(a, outer);
    EXPECT_EQ(MoxRegisterBlock::GetFrameCount(), 0);
    EXPECT_EQ(MoxRegisterBlock::Get(2), MoxValue::GetUndefined());
    // A register beyond the block is reported and never written.
    EXPECT_FALSE(MoxRegisterBlock::Set(128, MoxInteger::Create(1)));
    EXPECT_EQ(host.TakeAsserts().size(), 1u);
}

TEST_F(MoxActionExecuteTest, TheConstantPoolGoesWithTheStreamThatSetIt)
{
    RunFrame(Load("ConstantPool \"x\", 5\nEnd\n"), [] {});
    // The pool outlasts the run that set it, because it goes with the stream and not with the
    // envelope.
    EXPECT_EQ(gMoxActionInterpreter.constantPool.nCount, 2);
    // Another movie's script reads the pool after the first movie was undone.
    const MoxPreparedStream* p = Load("Push lookup:1\nStoreRegister 0\nEnd\n");
    // Loading the second movie undid the first, which emptied the pool before the new script ran.
    // Its lookup:1 therefore gives undefined and not the first movie's 5.
    EXPECT_EQ(gMoxActionInterpreter.constantPool.nCount, 0);
    RunFrame(p, [] { EXPECT_EQ(MoxRegisterBlock::Get(0), MoxValue::GetUndefined()); });
}

// TypeOf puts the type's name in place of the value on top, so one Pop after each store is enough
// to clear the stack.
TEST_F(MoxActionExecuteTest, TypeOfRunsInAScript)
{
    const MoxPreparedStream* p = Load("Push 1.5\nTypeOf\nStoreRegister 0\nPop\nPushUndefined\nTypeOf\nStoreRegister 1\nPop\n"
                                      "Push \"s\"\nTypeOf\nStoreRegister 2\nEnd\n");
    RunFrame(p, [&] {
        EXPECT_EQ(Text(MoxRegisterBlock::Get(0)), "number");
        EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "undefined");
        EXPECT_EQ(Text(MoxRegisterBlock::Get(2)), "string");
    });
    EXPECT_TRUE(host.TakeAsserts().empty());
}

TEST_F(MoxActionExecuteTest, CountingOnIntegersNeverChangesAValueSomethingElseHolds)
{
    // Register 1 holds 7 and is pushed, stepped and added to itself; the push record's 10 is
    // stepped by every pass of a three-pass loop; a chain of temporaries is stepped in turn.
    const MoxPreparedStream* p = Load(R"(Push 7
StoreRegister 1
Pop
PushRegister 1
Increment
StoreRegister 2
Pop
PushRegister 1
PushRegister 1
Add2
StoreRegister 3
Pop
PushRegister 1
Decrement
StoreRegister 4
Pop
PushZero
StoreRegister 5
Pop
Ltop:
PushRegister 5
Push 3
Less2
IfFalse Ldone
Push 10
Increment
StoreRegister 6
Pop
PushRegister 5
Increment
StoreRegister 5
Pop
Jump Ltop
Ldone:
Push 1, 2
Add2
Increment
Increment
Decrement
StoreRegister 7
Pop
Push 2147483647
Increment
StoreRegister 8
Pop
Push -2147483648, -1
Add2
StoreRegister 9
Pop
End
)");
    ASSERT_NE(p, nullptr);
    RunFrame(p, [&] {
        // Register 3 is 7 + 7, and register 7 goes 3, 4, 5, 4. Register 6 is 11 after each of the
        // three passes; if Increment changed the pushed 10 itself, it would end at 13. The last
        // two wrap round: 2147483647 + 1 gives INT32_MIN, and INT32_MIN - 1 gives INT32_MAX.
        const int32_t expected[] = {7, 8, 14, 6, 3, 11, 4, INT32_MIN, INT32_MAX};
        for (int r = 1; r <= 9; ++r) {
            MoxValue* v = MoxRegisterBlock::Get(r);
            // A failed ASSERT returns only from this lambda, so RunFrame still closes the run. The
            // null test comes first so that isInteger is not called on a null pointer.
            ASSERT_TRUE(v && v->isInteger()) << "register " << r;
            EXPECT_EQ(MoxValue::ToInteger(v), expected[r - 1]) << "register " << r;
        }
    });
}

TEST_F(MoxActionExecuteTest, BranchesReadEveryKindOfCondition)
{
    // Each If / IfFalse skips the StoreRegister right after it when it jumps; the conditions are
    // booleans, numbers, strings and undefined.
    const char* const conditions[] = {"PushTrue", "PushFalse", "Push 0", "Push 2", "Push \"\"", "Push \"1\"",
                                      "PushUndefined", "Push 0.5"};
    // Matches conditions entry by entry. The 0.5 counts as true, so a number must not be cut to an
    // integer before it is tested.
    const bool truth[] = {true, false, false, true, false, true, false, true};
    for (int i = 0; i < 8; ++i) {
        for (const char* branch : {"If", "IfFalse"}) {
            const std::string text = std::string(conditions[i]) + "\n" + branch +
                                     " Lskip\nPush 1\nStoreRegister 1\nPop\nLskip:\nPush 2\nStoreRegister 2\nPop\nEnd\n";
            const MoxPreparedStream* p = Load(text);
            ASSERT_NE(p, nullptr);
            // IfFalse jumps exactly when If would not. The std::string makes this a comparison of
            // text and not of pointers.
            const bool jumps = std::string(branch) == "If" ? truth[i] : !truth[i];
            RunFrame(p, [&] {
                // A jump skips the store to register 1, which then stays undefined and is no
                // integer. Register 2 is written on both paths, which shows that the jump landed
                // at Lskip and the run went on.
                EXPECT_EQ(MoxRegisterBlock::Get(1)->isInteger(), !jumps) << conditions[i] << " " << branch;
                EXPECT_EQ(MoxValue::ToInteger(MoxRegisterBlock::Get(2)), 2) << conditions[i] << " " << branch;
                EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0) << conditions[i] << " " << branch;
            });
        }
    }
}
