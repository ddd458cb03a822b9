// Key, Mouse and Stage as scripts read them.
#include "packages/mox/script/MoxScriptFixture.h"

#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxInputObjects.h"
#include "packages/mox/player/MoxTarget.h"
#include "packages/mox/script/MoxRegisterBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Fixture that gives the scripts a current target to work on. Call builds a short script for one
// method call and returns the result as text, and KeyWord packs the word that the Key object
// decodes.
class MoxInputObjectsTest : public MoxScriptTest {
protected:
    MoxInputObjectsTest()
    {
        target = MoxTargetCreate(nullptr);
        MoxSetTarget(target);
    }
    ~MoxInputObjectsTest() override
    {
        // The input word is global, so a value left by one test would still look like a live input
        // event to the next.
        gnMoxCurrentInputWord = 0;
        MoxTargetDestroy(target);
    }
    // obj.method(args...) with the result in register 0, as text.
    std::string Call(const std::string& object, const std::string& method, const std::string& pushArgs = "",
                     int argc = 0)
    {
        // This text survives if the callback never runs, which tells a script that did not get
        // there from a method that returned an empty string.
        std::string result = "<not run>";
        // Arguments go on the stack first, then their count, then the object name. Call("Key",
        // "isDown", "65", 1) starts with Push 65 and Push 1, "Key". The argument text may carry
        // further lines, such as a GetVariable, but argc must match the values left on the stack.
        std::string text = (pushArgs.empty() ? "" : "Push " + pushArgs + "\n") + "Push " + std::to_string(argc) +
                           ", \"" + object + "\"\nGetVariable\nPush \"" + method +
                           "\"\nCallMethod\nStoreRegister 0\nPop\nEnd\n";
        Run(text, root, [&] { result = Text(MoxRegisterBlock::Get(0)); });
        return result;
    }
    // The code sits from bit 17 up, the controller field from bit 2, and bit 0 marks a key.
    // KeyWord(97, 3) is 12713984 + 12 + 1 = 12713997.
    static uint32_t KeyWord(uint32_t code, uint32_t controller) { return (code << 17) | (controller << 2) | 1u; }

    MoxTarget* target = nullptr;
};

} // namespace

TEST_F(MoxInputObjectsTest, KeyReadsTheInputWordOfTheEventBeingHandled)
{
    struct Case {
        uint32_t word;
        const char* code;
        const char* ascii;
        const char* controller;
        const char* isDown65;
    } cases[] = {
        {KeyWord(97, 3), "65", "97", "1", "true"},     // a: upper-cased code, raw ascii
        {KeyWord(14, 3), "38", "38", "1", "false"},    // special code 14 is UP
        {KeyWord(14, 0), "38", "14", "-2", "false"},   // with controller field 0 ascii stays raw
        {0, "-1", "0", "-2", "false"},                 // outside any input event
        {(65u << 17) | 2u, "65", "65", "-2", "false"}, // not a key word: isDown is false
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        gnMoxCurrentInputWord = c.word;
        EXPECT_EQ(Call("Key", "getCode"), c.code);
        EXPECT_EQ(Call("Key", "getAscii"), c.ascii);
        // The result is the controller field less 2: field 3 reads as 1, and an empty field as -2.
        EXPECT_EQ(Call("Key", "getController"), c.controller);
        // The first and last rows both have code 65, but the last has bit 0 clear, so a matching
        // code alone is not enough.
        EXPECT_EQ(Call("Key", "isDown", "65", 1), c.isDown65);
    }
    gnMoxCurrentInputWord = KeyWord(97, 3);
    EXPECT_EQ(Call("Key", "isDown"), "false") << "no argument: false";
    EXPECT_EQ(Read(root, "Key.UP"), "38");
    EXPECT_EQ(Read(root, "Key.ESCAPED"), "27");
    EXPECT_EQ(Read(root, "Key.Up"), "") << "wrong case goes to the property hash, silently";
}

TEST_F(MoxInputObjectsTest, ListenersJoinOnceAndLeaveOnce)
{
    for (const char* object : {"Key", "Mouse"}) {
        SCOPED_TRACE(object);
        // Key and Mouse keep separate listener sets on the same animation target, so the count is
        // read from the set that belongs to the object under test.
        MoxSet& set = std::string(object) == "Key" ? target->pAnimationTarget->listenerSet
                                                   : target->pAnimationTarget->mouseListenerSet;
        Run("Push \"l\", 0\nInitObject\nSetVariable\nEnd\n", root, [] {});
        EXPECT_EQ(Call(object, "addListener", "\"l\"\nGetVariable", 1), "");
        Call(object, "addListener", "\"l\"\nGetVariable", 1);
        EXPECT_EQ(set.GetCount(), 1);
        EXPECT_EQ(Call(object, "removeListener", "\"l\"\nGetVariable", 1), "true");
        EXPECT_EQ(Call(object, "removeListener", "\"l\"\nGetVariable", 1), "false");
        EXPECT_EQ(set.GetCount(), 0);
    }
}

TEST_F(MoxInputObjectsTest, AnalogueInfoOutsideInputAndStageSizeFromTheHost)
{
    // The variable name is pushed first and stays below the call's operands, so that SetVariable
    // finds it under the returned object.
    Run("Push \"s\", 0, \"Key\"\nGetVariable\nPush \"getAnalogStickInfo\"\nCallMethod\nSetVariable\n"
        "Push \"t\", 0, \"Key\"\nGetVariable\nPush \"getAnalogTriggerInfo\"\nCallMethod\nSetVariable\nEnd\n",
        root, [] {});
    EXPECT_EQ(Read(root, "s.controller"), "-2");
    EXPECT_EQ(Read(root, "s.fXAxisValue"), "0");
    EXPECT_EQ(Read(root, "t.controller"), "0");
    int calls = 0;
    // A lambda with captures cannot become a plain function pointer, so the counter is reached
    // through a static pointer. It points to a local, which is why the hooks are cleared before
    // the test ends.
    static int* sCalls = nullptr;
    sCalls = &calls;
    gMoxFuncs.pfnGetStageWidth = [] { return float(++*sCalls) * 100.0f; };
    gMoxFuncs.pfnGetStageHeight = [] { return 480.0f; };
    EXPECT_EQ(Read(root, "Stage.width"), "100");
    EXPECT_EQ(Read(root, "Stage.width"), "200") << "the host is asked on every read";
    EXPECT_EQ(Read(root, "Stage.height"), "480");
    Run("Push \"Stage.width\", 5\nSetVariable\nEnd\n", root, [] {});
    // This is the third call of the hook, so 300 also shows that the write did not ask the host.
    EXPECT_EQ(Read(root, "Stage.width"), "300") << "a write never changes what the member reads";
    EXPECT_EQ(Read(root, "Stage.align"), "");
    EXPECT_EQ(Read(root, "Stage.Width"), "5") << "wrong case is reported and left to the property hash";
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
    gMoxFuncs.pfnGetStageWidth = nullptr;
    gMoxFuncs.pfnGetStageHeight = nullptr;
}
