/*
 * Checks the entries through which a host calls script functions, reads and sets variables, and
 * registers extension objects by name. Most calls go to a native function placed on the root under
 * the name "count", which answers with a description of the arguments it received, so one result
 * string proves their number, order and values. Refused requests are checked through the asserts
 * the host records.
 */
#include "packages/mox/script/MoxScriptFixture.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/player/MoxScriptAccess.h"
#include "packages/mox/script/MoxConvert.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace moxtest;

namespace {

class Pit : public MoxExtObject {
public:
    const char* GetCommandName() override { return "Pit"; }
    void RegisterCommands() override
    {
        // Counts the calls, so the test can tell that registering an object runs this once.
        ++registered;
        SetMember("stop", MoxNativeFunction::Create([](MoxValue*, int32_t) -> MoxValue* { return MoxInteger::Create(7); }));
    }
    int32_t registered = 0;
};

// Answers its argument count and the texts of its arguments joined by '+'.
MoxValue* Count(MoxValue*, int32_t argc)
{
    std::string text = std::to_string(argc);
    for (int32_t i = 0; i < argc; ++i) {
        // Index 0 is the first argument, so "a" and "b" give "2:a+b", while a call without
        // arguments gives just "0".
        QvString s;
        MoxValue::ToString(gMoxActionInterpreter.stack.Peek(i), s);
        text += (i ? "+" : ":") + std::string(s.CStr());
    }
    return MoxStringValue::Create(text.c_str());
}

struct ScriptAccessTest : MoxScriptTest {
    // Placed on the root, where calls without a this object find it.
    ScriptAccessTest() { Put(root, "count", MoxNativeFunction::Create(&Count)); }
};

} // namespace

TEST_F(ScriptAccessTest, CallsTakeUpToThirtyOneArguments)
{
    char result[512];
    EXPECT_TRUE(MoxCallFunction("count", result, sizeof result, nullptr, 2, "a", "b"));
    EXPECT_STREQ(result, "2:a+b");

    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    for (int32_t i = 0; i < 32; ++i)
        texts.push_back(std::to_string(i));
    // The pointers are taken in a second loop, after texts has stopped growing: a reallocation
    // would move the strings and leave earlier pointers dangling.
    for (const std::string& t : texts)
        pointers.push_back(t.c_str());
    // 31 is the largest count accepted; the 32 pointers prepared above serve the refused call as
    // well.
    EXPECT_TRUE(MoxCallFunctionV("count", result, sizeof result, nullptr, 31, pointers.data()));
    EXPECT_EQ(std::string(result).substr(0, 8), "31:0+1+2");
    EXPECT_TRUE(host.TakeAsserts().empty());

    std::strcpy(result, "untouched");
    EXPECT_FALSE(MoxCallFunctionV("count", result, sizeof result, nullptr, 32, pointers.data()));
    EXPECT_STREQ(result, "untouched"); // refused before anything ran
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"nNumParams >= 0 && nNumParams < MOX_ARRAYSIZE(apStrings)"});
    // Neither the finished calls nor the refused one may leave anything on the interpreter's
    // stack.
    EXPECT_EQ(gMoxActionInterpreter.stack.GetSize(), 0);
}

TEST_F(ScriptAccessTest, ResultsAreCutToTheBufferAndTerminated)
{
    char result[4];
    std::memset(result, 'x', sizeof result);
    // The size passed is 3 although the array has 4 bytes. "1:long" is cut to two characters and a
    // terminator, and the fourth byte shows that nothing is written past the given size.
    EXPECT_TRUE(MoxCallFunction("count", result, 3, nullptr, 1, "long"));
    EXPECT_EQ(std::string(result, 3), std::string("1:\0", 3));
    EXPECT_EQ(result[3], 'x');

    MoxSetVariable("lap", "12345");
    char small[4];
    // Five characters and the terminator need 6 bytes; with 4, three characters are kept.
    EXPECT_TRUE(MoxGetVariable("lap", small, sizeof small));
    EXPECT_STREQ(small, "123");
    char whole[16];
    EXPECT_TRUE(MoxGetVariable("lap", whole, sizeof whole));
    EXPECT_STREQ(whole, "12345");
}

TEST_F(ScriptAccessTest, ValueArgumentsAndAThisObjectByPath)
{
    Clip* car = Keep(new Clip(root));
    car->mName = "car";
    Put(root, "car", car);
    // The clip gets its own "count", so the answer tells which object the call was made on: "car
    // ..." for the clip, "2:..." for the root.
    Put(car, "count", MoxNativeFunction::Create([](MoxValue* self, int32_t argc) -> MoxValue* {
            return MoxStringValue::Create(("car " + std::to_string(argc) + " " +
                                           static_cast<Clip*>(self)->mName).c_str());
        }));
    char result[64];
    // Here the this object is given as a path and looked up, while the method calls below take the
    // object itself or nullptr for the root.
    EXPECT_TRUE(MoxCallFunctionValues("count", result, sizeof result, "car", 1, Int(3)));
    EXPECT_STREQ(result, "car 1 car");
    MoxValue* args[] = {Int(1), Int(2)};
    EXPECT_TRUE(MoxCallMethodValuesV("count", result, sizeof result, nullptr, 2, args));
    EXPECT_STREQ(result, "2:1+2");
    EXPECT_TRUE(MoxCallMethodValuesV("count", result, sizeof result, car, 0, nullptr));
    EXPECT_STREQ(result, "car 0 car");
    // The variadic form gathers its values into the list form.
    EXPECT_TRUE(MoxCallMethodValues("count", result, sizeof result, car, 2, Int(5), Int(6)));
    EXPECT_STREQ(result, "car 2 car");
    EXPECT_TRUE(MoxCallMethodValues("count", result, sizeof result, nullptr, 1, Int(9)));
    EXPECT_STREQ(result, "1:9");
}

TEST_F(ScriptAccessTest, GlobalExtensionObjectsByName)
{
    Pit* pit = new Pit();
    // The test keeps its own reference, so the object outlives being unregistered and can be
    // released at the end.
    pit->AddRef();
    MoxRegisterGlobalExtObject(pit);
    EXPECT_EQ(pit->registered, 1);
    EXPECT_EQ(Get(gpGlobalExtensionObject, "Pit"), pit);
    EXPECT_EQ(Read(root, "Pit.stop").empty(), false);

    Pit* second = new Pit();
    second->AddRef();
    MoxRegisterGlobalExtObject(second);
    // A name already in use is refused with an assert, and the first object keeps its place.
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"NULL == gpGlobalExtensionObject->Lookup(&sObjName)"});
    EXPECT_EQ(Get(gpGlobalExtensionObject, "Pit"), pit);

    MoxUnregisterGlobalExtObject(pit);
    EXPECT_EQ(Get(gpGlobalExtensionObject, "Pit"), nullptr);
    // The name is already gone, so removing it once more has to assert.
    MoxUnregisterGlobalExtObjectByName("Pit");
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"NULL != gpGlobalExtensionObject->Lookup(&sObjName)"});

    // After the removal the name is free, and the object refused earlier can take it without an
    // assert.
    MoxRegisterGlobalExtObject(second);
    MoxUnregisterGlobalExtObjectByName("Pit");
    EXPECT_EQ(Get(gpGlobalExtensionObject, "Pit"), nullptr);
    EXPECT_TRUE(host.TakeAsserts().empty());
    pit->Release();
    second->Release();
}

TEST_F(ScriptAccessTest, SmallEntries)
{
    EXPECT_EQ(MoxStringToFloat("2.5"), 2.5f);
    // Text that is no number gives 0 and raises no error.
    EXPECT_EQ(MoxStringToFloat("x"), 0.0f);
    EXPECT_TRUE(MoxValidate());
    MoxSetSkipCallOption(1);
    EXPECT_EQ(gMoxActionInterpreter.skipCallOption, 1);
    // The option lives in the global interpreter, so it is put back for the tests that follow.
    MoxSetSkipCallOption(0);
}
