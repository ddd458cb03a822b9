/*
 * Checks the action assembler from four sides: text to stream and back to the same text, the
 * runtime's preparation of an assembled stream and its undo, the message for each kind of mistake,
 * and the ready-made seeds. The first two tests share one script, which is put into a small movie
 * image after another stream, so that constant indices do not start at 0. Each test runs with its
 * own recording host and memory scope, and an assertion that was not taken fails it at the end.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/player/MovieFixtures.h"

#include "formats/mox/ActionAssembler.h"
#include "formats/mox/MovieFuzzSeeds.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/script/MoxPreparedStream.h"

#include <gtest/gtest.h>

#include <string>

using namespace moxtest;

namespace {

// Every operand form, labels for branches, with blocks, function bodies and try blocks.
const char* const kScript = R"(Push "hello", 1, 2.5, true, false, undefined, r:3, lookup:2, -7, 0.0
ConstantPool "a", "b"
PushInt8 -3
PushConstant8 200
PushInt16 -2
PushConstant16 40000
PushInt32 -2147483648
PushFloat 0.100000001
DiscardArguments 12
GotoFrame 5
StoreRegister 3
GotoFrame2 1
PushString "say \"hi\""
GetURL "http://x", "_level0"
SetTarget ""
If L1
With L1
Pop
L1:
DefineFunction "f", ("a", "b"), L2
PushDuplicate
Return
L2:
DefineFunction2 "g", 5, (2:"x", 0:"y"), L3
Return
L3:
Try 0, "e", L4, L5, L6
Pop
L4:
Pop
L5:
Pop
L6:
Try 4, r:1, L7, L7, L8
Pop
L7:
Pop
L8:
IfFalse L9
Jump L1
L9:
GetVariableConstant8 1
CallMethodConstant8Set 0
PushRegister 2
End
)";

// The order of the members matters: memory is built from host, so host is declared first, and it
// is also destroyed last, after the memory scope has ended.
class ActionAssemblerTest : public ::testing::Test {
protected:
    ActionAssemblerTest() : memory(host) {}
    ~ActionAssemblerTest() override { host.TakeDebugLines(); }
    RecordingHost host;
    MoxMemoryScope memory;
};

// Builds a movie of one frame with two DoAction controls, the script being the second. The integer
// 99 in the first stream takes constant 0 and pushes the script's constants to index 1. An
// assembly error fails the test but still yields an image.
nrtools::MovieImage MovieWithScript(const std::string& text)
{
    std::string error;
    MovieDescription d;
    d.timeline.frames.resize(1);
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(Stream({MovieConstant::Integer(99)})));
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(nrtools::AssembleActions(text, &error)));
    EXPECT_EQ(error, "");
    return nrtools::WriteMovieImage(d);
}

} // namespace

TEST_F(ActionAssemblerTest, DisassemblingAnAssembledStreamGivesTheTextBack)
{
    const auto m = MovieWithScript(kScript);
    ASSERT_EQ(m.streams.size(), 2u);
    EXPECT_EQ(m.streams[1].firstConstant, 1u); // after the first stream's one constant
    // Ten operands of Push and two of ConstantPool. The operands of the other actions, such as the
    // text of PushString, take no constants.
    EXPECT_EQ(m.streams[1].constantCount, 12u);
    std::string error;
    // The comparison is exact, so kScript has to be written just as the disassembler prints it,
    // down to spacing, number format and label names in order of appearance.
    EXPECT_EQ(nrtools::DisassembleActions(m.image, m.streams[1].offset, m.constants, &error), kScript);
    EXPECT_EQ(error, "");
}

TEST_F(ActionAssemblerTest, TheRuntimePreparesAnAssembledStreamAndTheUndoLeavesItsBytes)
{
    const auto m = MovieWithScript(kScript);
    // Taken before the fix-up, to be compared with the image after the undo.
    const auto stored = m.image;
    MoxAnimation* a = MoxAnimation::FixUp(m.image.data(), m.image.size(), m.constants.data(), m.constants.size(), 1,
                                          nullptr);
    ASSERT_NE(a, nullptr);
    // One constant from the first stream plus twelve from the script.
    EXPECT_EQ(a->nConstantIndex, 13);
    // Control 1 holds the script; control 0 is the stream with the single integer.
    auto* p = static_cast<MoxPreparedStream*>(a->movie.pFrames[0].pControls[1].pStream->pPrepared);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nFirstConstant, 1);
    EXPECT_EQ(p->pActions[0].values.nCount, 10u);
    // 0.0 is the integer 0; the float operand keeps its bits.
    EXPECT_TRUE(p->pActions[0].values.apValues[9]->isInteger());
    // Actions are numbered from 0 and label lines are not counted, so PushFloat, the eighth action
    // of the script, is index 7. Adding a line to kScript above an action shifts the indices used
    // here.
    EXPECT_EQ(p->pActions[7].fValue, 0.1f);
    EXPECT_STREQ(p->pActions[12].pString, "say \"hi\"");
    // The With block ends where the branch of If lands: the function definition.
    EXPECT_EQ(p->pActions[15].nTarget, p->pActions[16].nTarget);
    // If is action 15, With 16 and Pop 17, so L1 resolves to 18, the DefineFunction line.
    EXPECT_EQ(p->pActions[p->pActions[15].nTarget].nOpcode, 0x9B);
    MoxAnimation::UndoFixUp(a);
    EXPECT_EQ(m.image, stored);
}

TEST_F(ActionAssemblerTest, MistakesNameTheirLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // A mistake of the stream as a whole, like the missing End, carries no line number. For a
    // doubled label, the second definition is the one named.
    const Case cases[] = {
        {"Pop\n", "the stream must end with End"},
        {"Frobnicate\nEnd\n", "line 1: unknown action Frobnicate"},
        {"PushInt8 300\nEnd\n", "line 1: signed byte operand"},
        {"Jump nowhere\nEnd\n", "line 1: unknown label nowhere"},
        {"Push \"a\", 1x\nEnd\n", "line 1: constant 1x"},
        {"L:\nL:\nEnd\n", "line 2: label defined twice: L"},
        {"GetURL \"a\"\nEnd\n", "line 1: GetURL takes 2 operand(s)"},
    };
    for (const Case& c : cases) {
        std::string error;
        const nrtools::MovieStream s = nrtools::AssembleActions(c.text, &error);
        EXPECT_EQ(error, c.error) << c.text;
        // A failed assembly must leave the stream without its assemble member, not with a
        // half-built one.
        EXPECT_FALSE(s.assemble);
    }
}

TEST_F(ActionAssemblerTest, TheFuzzSeedsAreMoviesTheRuntimeTakes)
{
    for (const auto& [name, bytes] : nrtools::MovieImageFuzzSeeds()) {
        SCOPED_TRACE(name);
        ASSERT_GE(bytes.size(), 4u);
        // A seed is a little-endian 32-bit length, that many bytes of constants, then the image.
        // Bytes 0C 00 00 00 mean 12 bytes of constants, with the image starting at byte 16.
        const uint32_t n = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
        // The size check above keeps this subtraction from wrapping around.
        ASSERT_LE(n, bytes.size() - 4);
        const std::vector<uint8_t> constants(bytes.begin() + 4, bytes.begin() + 4 + n);
        const std::vector<uint8_t> image(bytes.begin() + 4 + n, bytes.end());
        MoxAnimation* a = MoxAnimation::FixUp(image.data(), image.size(), constants.data(), constants.size(), 1, nullptr);
        ASSERT_NE(a, nullptr);
        // Assertions raised while fixing up a seed are accepted and dropped. One raised by the
        // undo below would still fail the test.
        host.TakeAsserts();
        if (name == "script") {
            auto* p = static_cast<MoxPreparedStream*>(a->movie.pFrames[0].pControls[0].pStream->pPrepared);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->nActions, 23u); // every line of the seed's script
        }
        MoxAnimation::UndoFixUp(a);
    }
}
