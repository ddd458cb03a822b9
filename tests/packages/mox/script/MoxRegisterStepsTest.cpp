// The dispatch loop's one-step register updates (a counter's increment or decrement, a sum's
// Add2, a test of two registers and its branch) leave what the same actions leave one by one:
// the register's value, the values other holders of the same number see, the stack below, the
// branch taken, and the wrap at the integer's ends.
#include "packages/mox/MoxTestRuntime.h"

#include "formats/mox/ActionAssembler.h"
#include "formats/mox/MovieImageWriter.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxRegisterBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

class MoxRegisterStepsTest : public ::testing::Test {
protected:
    MoxRegisterStepsTest() : memory(host) { gMoxActionInterpreter.Initialize(MoxInitParmsT()); }
    ~MoxRegisterStepsTest() override
    {
        if (animation)
            MoxAnimation::UndoFixUp(animation);
        gMoxActionInterpreter.Shutdown();
        host.TakeDebugLines();
    }

    // Assembles `text` as the first frame's script and runs it; `inspect` sees the registers
    // before the run's envelope closes.
    template <typename F>
    void Run(const std::string& text, F inspect)
    {
        if (animation)
            MoxAnimation::UndoFixUp(animation);
        animation = nullptr;
        std::string error;
        nrtools::MovieDescription d;
        d.timeline.frames.resize(1);
        d.timeline.frames[0].controls.push_back(nrtools::MovieControl::DoAction(nrtools::AssembleActions(text, &error)));
        ASSERT_EQ(error, "");
        movie = nrtools::WriteMovieImage(d);
        animation = MoxAnimation::FixUp(movie.image.data(), movie.image.size(), movie.constants.data(),
                                        movie.constants.size(), 1, nullptr);
        ASSERT_NE(animation, nullptr);
        const auto* p =
            static_cast<const MoxPreparedStream*>(animation->movie.pFrames[0].pControls[0].pStream->pPrepared);
        const MoxDebugCallRecord record{"MoxFrameActions", nullptr, 0x200000};
        const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
        gMoxActionInterpreter.Execute(p, 0, nullptr, -1, nullptr);
        inspect();
        gMoxActionInterpreter.EndScriptRun(token, record);
    }

    static std::string Text(const MoxValue* v)
    {
        QvString s;
        MoxValue::ToString(v, s);
        return s.CStr();
    }

    moxtest::RecordingHost host;
    moxtest::MoxMemoryScope memory;
    nrtools::MovieImage movie;
    MoxAnimation* animation = nullptr;
};

// Register 1 gets a number of its own: the sum of `a` and `b` that Add2 made on the stack,
// stored, then left by the stack (nobody else holds it).
std::string OwnNumber(const std::string& a, const std::string& b)
{
    return "Push " + a + ", " + b + "\nAdd2\nStoreRegister 1\nPop\n";
}

const char* const kIncrementOne = "PushRegister 1\nIncrement\nStoreRegister 1\nPop\n";
const char* const kDecrementOne = "PushRegister 1\nDecrement\nStoreRegister 1\nPop\n";

} // namespace

TEST_F(MoxRegisterStepsTest, CounterStepsGiveTheValuesOfTheActionsOneByOne)
{
    struct Case {
        std::string script;
        double expected; // register 1's number
        bool integer;    // register 1 holds an integer
    };
    const Case cases[] = {
        {OwnNumber("2", "3") + kIncrementOne + kIncrementOne + kIncrementOne, 8, true},
        {OwnNumber("2", "3") + kDecrementOne + kDecrementOne, 3, true},
        // The integer's ends wrap as the one-by-one actions wrap them.
        {OwnNumber("2147483646", "1") + kIncrementOne, -2147483648.0, true},
        {OwnNumber("-2147483647", "-1") + kDecrementOne, 2147483647, true},
        // A float counter is stepped by the general action.
        {OwnNumber("0.5", "1") + kIncrementOne, 2.5, false},
        // Sums into the register: integer and integer, float and integer, float and float, and
        // an integer register with a float below (the sum is a float).
        {OwnNumber("2", "3") + "Push 4\nPushRegister 1\nAdd2\nStoreRegister 1\nPop\n", 9, true},
        {OwnNumber("0.5", "1") + "Push 4\nPushRegister 1\nAdd2\nStoreRegister 1\nPop\n", 5.5, false},
        {OwnNumber("0.5", "1") + "Push 0.25\nPushRegister 1\nAdd2\nStoreRegister 1\nPop\n", 1.75, false},
        {OwnNumber("2", "3") + "Push 0.5\nPushRegister 1\nAdd2\nStoreRegister 1\nPop\n", 5.5, false},
    };
    for (const Case& c : cases) {
        Run(c.script + "End\n", [&] {
            MoxValue* r1 = MoxRegisterBlock::Get(1);
            if (c.integer)
                EXPECT_EQ(MoxValue::ToInteger(r1), int32_t(c.expected)) << c.script;
            else
                EXPECT_EQ(double(MoxValue::ToNumber(r1)), c.expected) << c.script;
            EXPECT_EQ(r1->isInteger(), c.integer) << c.script;
            EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0) << c.script;
        });
    }
    // A string below concatenates, as Add2 does.
    Run(OwnNumber("2", "3") + "Push \"n\"\nPushRegister 1\nAdd2\nStoreRegister 1\nPop\nEnd\n",
        [&] { EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "n5"); });
}

TEST_F(MoxRegisterStepsTest, ANumberAnotherHolderSeesIsNotChangedInPlace)
{
    // Register 2 and the stack share register 1's number; stepping register 1 leaves theirs,
    // and the counter's new number (its register's own) is summed into in place after.
    const std::string script = OwnNumber("3", "4") +
                               "PushRegister 1\nStoreRegister 2\nPop\n"
                               "PushRegister 1\n" +
                               kIncrementOne + "Push 10\nPushRegister 1\nAdd2\nStoreRegister 1\nPop\n"
                               "StoreRegister 4\nPop\nEnd\n";
    Run(script, [&] {
        EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "18");
        EXPECT_EQ(Text(MoxRegisterBlock::Get(2)), "7");
        EXPECT_EQ(Text(MoxRegisterBlock::Get(4)), "7");
    });
}

TEST_F(MoxRegisterStepsTest, AStepKeepsTheValuesBelowItAndSumsTheOneOnTop)
{
    const std::string script = OwnNumber("1", "1") +
                               "Push \"below\"\n" + kIncrementOne +
                               "Push 5\nPushRegister 1\nAdd2\nStoreRegister 1\nPop\n"
                               "StoreRegister 3\nPop\nEnd\n";
    Run(script, [&] {
        EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "8");
        EXPECT_EQ(Text(MoxRegisterBlock::Get(3)), "below");
        EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    });
}

TEST_F(MoxRegisterStepsTest, ATestOfTwoRegistersTakesTheBranchTheActionsTake)
{
    struct Case {
        const char* a;
        const char* b;
        const char* branch; // If or IfFalse
        const char* expected;
    };
    const Case cases[] = {
        {"1", "2", "IfFalse", "fell"}, {"2", "1", "IfFalse", "jumped"}, {"2", "2", "IfFalse", "jumped"},
        {"1", "2", "If", "jumped"},    {"2", "1", "If", "fell"},        {"-5", "3", "If", "jumped"},
        // Floats take the general comparison.
        {"0.5", "1", "If", "jumped"},  {"1.5", "1", "If", "fell"},
    };
    for (const Case& c : cases) {
        const std::string script = std::string("Push ") + c.a + "\nStoreRegister 1\nPop\nPush " + c.b +
                                   "\nStoreRegister 2\nPop\nPush \"bottom\"\n"
                                   "PushRegister 1\nPushRegister 2\nLess2\n" +
                                   c.branch + " Ljump\nPush \"fell\"\nJump Lend\nLjump:\nPush \"jumped\"\nLend:\n"
                                   "StoreRegister 3\nPop\nStoreRegister 4\nPop\nEnd\n";
        Run(script, [&] {
            EXPECT_EQ(Text(MoxRegisterBlock::Get(3)), c.expected) << c.a << " " << c.branch << " " << c.b;
            EXPECT_EQ(Text(MoxRegisterBlock::Get(4)), "bottom") << c.a << " " << c.branch << " " << c.b;
        });
    }
}

TEST_F(MoxRegisterStepsTest, ALoopOfStepsCountsAndSumsLikeTheActions)
{
    // i from 0 to 100 by one, sum += i: the counter's and the sum's steps and the test.
    const std::string script = OwnNumber("0", "0") + "Push 100\nStoreRegister 2\nPop\n" +
                               "Push 0, 0\nAdd2\nStoreRegister 3\nPop\n"
                               "Ltop:\nPushRegister 1\nPushRegister 2\nLess2\nIfFalse Ldone\n"
                               "PushRegister 1\nPushRegister 3\nAdd2\nStoreRegister 3\nPop\n" +
                               kIncrementOne + "Jump Ltop\nLdone:\nEnd\n";
    Run(script, [&] {
        EXPECT_EQ(Text(MoxRegisterBlock::Get(1)), "100");
        EXPECT_EQ(Text(MoxRegisterBlock::Get(3)), "4950");
        EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
    });
}

TEST_F(MoxRegisterStepsTest, ActionsThatOnlyLookLikeAStepOrAreJumpedIntoRunOneByOne)
{
    struct Case {
        const char* what;
        std::string script;
        const char* expected; // registers 1, 2 and 3 as texts (undefined is empty), joined by |
    };
    const Case cases[] = {
        {"an increment stored into another register",
         OwnNumber("2", "3") + "PushRegister 1\nIncrement\nStoreRegister 2\nPop\n", "5|6|"},
        {"a sum left on the stack rather than popped",
         OwnNumber("2", "3") + "Push 4\nPushRegister 1\nAdd2\nStoreRegister 1\nStoreRegister 3\nPop\n", "9||9"},
        {"a jump to the increment of a step",
         OwnNumber("2", "3") + "Push 10\nJump Lin\nPushRegister 1\nLin:\nIncrement\nStoreRegister 1\nPop\n",
         "11||"},
        {"a jump to the second push of a sum",
         OwnNumber("2", "3") + "Push 7\nStoreRegister 2\nPop\nPush 1\nJump Lin\nPushRegister 1\nLin:\n"
                               "PushRegister 2\nAdd2\nStoreRegister 3\nPop\n",
         "5|7|8"},
        {"a test of two registers negated before its branch",
         OwnNumber("1", "0") + "Push 2\nStoreRegister 2\nPop\nPushRegister 1\nPushRegister 2\nLess2\nNot\n"
                               "If Lj\nPush \"fell\"\nJump Le\nLj:\nPush \"jumped\"\nLe:\nStoreRegister 3\nPop\n",
         "1|2|fell"},
    };
    for (const Case& c : cases) {
        Run(c.script + "End\n", [&] {
            const auto text = [](int32_t r) {
                MoxValue* v = MoxRegisterBlock::Get(r);
                return v ? Text(v) : std::string("<none>");
            };
            EXPECT_EQ(text(1) + "|" + text(2) + "|" + text(3), c.expected) << c.what;
            EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0) << c.what;
        });
    }
}
