/*
 * Runs the MoxValueHelper and MoxValueFactory functions and the short Mox forms against a live
 * runtime, checking results as well as what stays untouched on failure. Each test starts from a
 * fresh RecordingHost, memory scope and script object, which the fixture holds by one reference.
 * Members go in through Put, straight into the object's native hash, and come back through the
 * helper as typed values. Conditions the runtime reports are collected by the host, and
 * TakeAsserts compares them with the expected texts.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxValueHelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace moxtest;

namespace {

// Members are built host first, then memory, and destroyed in reverse, so the runtime's memory
// goes while its host still exists. The destructor body runs before either, which lets it release
// the object into a live runtime.
struct HelperTest : ::testing::Test {
    RecordingHost host;
    MoxMemoryScope memory{host};
    MoxObject* object = nullptr;
    HelperTest()
    {
        object = new MoxObject();
        // This reference keeps the object through a drain run inside a test; the destructor gives
        // it back.
        object->AddRef();
    }
    ~HelperTest() override { object->Release(); }
    void Put(const char* name, MoxValue* v) { object->GetNativeHash()->Set(name, v); }
};

} // namespace

TEST_F(HelperTest, MemberReadsConvertByTheRuntimesRules)
{
    Put("hex", Str("0x10"));
    Put("f", Num(2.9f));
    Put("t", Str("hello"));
    Put("b", MoxBoolean::Get(1));
    int32_t i = -1;
    EXPECT_TRUE(MoxValueHelper::GetMemberInt(object, "hex", &i));
    EXPECT_EQ(i, 16);
    EXPECT_TRUE(MoxValueHelper::GetMemberInt(object, "f", &i));
    // The fraction is dropped, not rounded: 2.9 reads as 2.
    EXPECT_EQ(i, 2);
    float f = 0;
    EXPECT_TRUE(MoxValueHelper::GetMemberFloat(object, "f", &f));
    EXPECT_EQ(f, 2.9f);
    bool b = false;
    EXPECT_TRUE(MoxValueHelper::GetMemberBool(object, "b", &b));
    EXPECT_TRUE(b);

    // A missing member leaves the output alone.
    i = 77;
    EXPECT_FALSE(MoxValueHelper::GetMemberInt(object, "absent", &i));
    EXPECT_EQ(i, 77);
    // Pointer equality: the helper hands out the stored value itself, and a missing name gives a
    // null pointer rather than undefined.
    EXPECT_EQ(MoxValueHelper::GetMember(object, "t"), object->GetNativeHash()->Get("t"));
    EXPECT_EQ(MoxValueHelper::GetMember(object, "absent"), nullptr);
}

TEST_F(HelperTest, TextsAreCutToTheBufferAndAlwaysTerminated)
{
    Put("t", Str("hello"));
    char out[8];
    // Filling with x makes a stray write visible: with size 4 the helper may touch out[0] to
    // out[3] only.
    std::memset(out, 'x', sizeof out);
    EXPECT_TRUE(MoxValueHelper::GetMemberString(object, "t", out, 4));
    // Size 4 leaves room for three characters and the terminator, so hello becomes hel; the
    // explicit lengths make the comparison include the null byte.
    EXPECT_EQ(std::string(out, 4), std::string("hel\0", 4));
    EXPECT_EQ(out[4], 'x'); // nothing written past the size
    EXPECT_TRUE(MoxValueHelper::GetMemberString(object, "t", out, sizeof out));
    EXPECT_STREQ(out, "hello");
}

TEST_F(HelperTest, ValuesWithoutHashOrOfTheWrongKindAnswerFalse)
{
    MoxValue* n = Int(3);
    bool b = true;
    EXPECT_FALSE(MoxValueHelper::GetElementBool(n, 0, &b));
    EXPECT_TRUE(b);
    int32_t i = 5;
    EXPECT_FALSE(MoxValueHelper::GetMemberInt(n, "x", &i));
    EXPECT_FALSE(MoxValueHelper::GetElementInt(object, 0, &i)); // an object, not an array
    EXPECT_FALSE(MoxValueHelper::GetArrayMemberInt(object, "x", &i));
    EXPECT_EQ(i, 5);
    // A missing output is reported and answers false.
    Put("x", Int(1));
    EXPECT_FALSE(MoxValueHelper::GetMemberInt(object, "x", nullptr));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"pOutInteger != NULL"});
}

TEST_F(HelperTest, ArrayElementsAndMembers)
{
    MoxValue* values[] = {Int(7), Str("2.5"), MoxBoolean::Get(0)};
    MoxValue* a = MoxValueFactory::CreateArray(3, values);
    a->AddRef();
    a->GetNativeHash()->Set("name", Str("grid"));
    int32_t i = 0;
    float f = 0;
    bool b = true;
    char text[16];
    EXPECT_TRUE(MoxValueHelper::GetElementInt(a, 0, &i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(MoxValueHelper::GetElementFloat(a, 1, &f));
    EXPECT_EQ(f, 2.5f);
    EXPECT_TRUE(MoxValueHelper::GetElementBool(a, 2, &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(MoxValueHelper::GetArrayMemberString(a, "name", text, sizeof text));
    EXPECT_STREQ(text, "grid");
    // Beyond the length: reported, then read as undefined.
    EXPECT_TRUE(MoxValueHelper::GetElementString(a, 3, text, sizeof text));
    // Index 3 is one past the last of three elements, yet the call answers true and the text is
    // that of undefined.
    EXPECT_EQ(std::string(text), Text(MoxValue::GetUndefined()));
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"nIndex < mnLength"});

    EXPECT_EQ(MoxArrayGetLength(nullptr), 0);
    EXPECT_EQ(MoxArrayGetAt(nullptr, 0), nullptr);
    MoxValue* empty = MoxValueFactory::CreateArray(0, nullptr);
    // Writing at index 5 stretches the empty array to length 6, while the write at -1 leaves that
    // length alone.
    MoxArraySetAt(empty, 5, Int(1));
    EXPECT_EQ(MoxArrayGetLength(empty), 6);
    MoxArraySetAt(empty, -1, Int(1));
    EXPECT_EQ(MoxArrayGetLength(empty), 6);
    EXPECT_TRUE(MoxArrayGetAt(empty, 9)->isNone() || MoxArrayGetAt(empty, 9) == MoxValue::GetUndefined());
    a->Release();
}

TEST_F(HelperTest, FactoryValues)
{
    EXPECT_EQ(Text(MoxValueFactory::CreateStringFormat("%s-%03d", "lap", 7)), "lap-007");
    EXPECT_EQ(MoxValueFactory::CreateBoolean(true), MoxBoolean::Get(1));
    EXPECT_EQ(MoxValueFactory::GetUndefined(), MoxValue::GetUndefined());
    EXPECT_EQ(MoxValue::ToNumber(MoxValueFactory::CreateFloat(1.5f)), 1.5f);
    EXPECT_EQ(MoxValue::ToInteger(MoxValueFactory::CreateInteger(-9)), -9);
    EXPECT_STREQ(MoxGetVersionString(), "Mox-2.05.03 built on Fri Oct 19 17:8:3 2007");
}

TEST_F(HelperTest, ShortFormsFillObjectsAndCutLongTexts)
{
    EXPECT_TRUE(MoxSetMemberInt(object, "n", 4));
    EXPECT_TRUE(MoxSetMemberText(object, "s", "car"));
    EXPECT_TRUE(MoxSetMemberBool(object, "b", true));
    EXPECT_EQ(Text(object->GetNativeHash()->Get("n")), "4");
    EXPECT_EQ(Text(object->GetNativeHash()->Get("s")), "car");
    EXPECT_EQ(object->GetNativeHash()->Get("b"), MoxBoolean::Get(1));
    EXPECT_FALSE(MoxSetMemberInt(nullptr, "n", 4));
    EXPECT_FALSE(MoxSetMemberInt(Int(1), "n", 4)); // no property hash

    const std::string longText(5000, 'q');
    // The limit counts the terminator, so 5000 characters come back as kMoxMakeTextMax - 1.
    EXPECT_EQ(Text(MoxMakeText(longText.c_str())).size(), size_t(kMoxMakeTextMax - 1));
}

TEST_F(HelperTest, FactoryTemporariesGoAtTheNextDrain)
{
    MoxValue* kept = MoxValueFactory::CreateString("kept");
    kept->AddRef();
    MoxValueFactory::CreateString("dropped");
    MoxReleaseAtEndFlush();
    EXPECT_EQ(Text(kept), "kept");
    // Count 1 is the test's own reference; the drain passed over the value without lowering it.
    EXPECT_EQ(kept->getRefCount(), 1u);
    kept->Release();
}
