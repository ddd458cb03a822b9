/*
 * Runs the script methods of strings directly from C++ and compares the outcome as text. A test
 * reads a method off a receiver with GetMember, calls the value it gets back with a receiver and
 * arguments, and turns the result into a std::string or a list of them. Each test first makes a
 * RecordingHost and then a MoxMemoryScope on top of it, and the host is where asserts and debug
 * lines are collected. Method values are shared between strings until ReleaseNatives drops them,
 * while string values are recycled by MoxReleaseAtEndFlush.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"
#include "packages/mox/script/MoxScriptCall.h"

#include "packages/mox/script/MoxStringValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace moxtest;

namespace {

// Undefined is recognised by identity before any conversion, so it stays distinct from empty text:
// charAt(3) on "abc" gives "" but charAt(5) gives "<undefined>".
std::string MethodResult(MoxValue* v)
{
    if (v == MoxValue::GetUndefined())
        return "<undefined>";
    return Text(v);
}

} // namespace

TEST(MoxStringMethods, MethodTable)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Row {
        const char* receiver;
        const char* method;
        std::vector<MoxValue*> args;
        const char* expected; // "<undefined>" for the undefined value
    };
    // The three cutting methods treat odd ranges differently. substring(4, 1) swaps its ends and
    // takes 1 up to 4, "bcd"; slice(4, 2) does not swap and gives nothing; substr(1, 2) takes a
    // start and a count, "bc". A negative start counts from the end in substr and slice (6 - 2 =
    // 4, "ef") but becomes 0 in substring.
    const std::vector<Row> rows = {
        {"abcdef", "substring", {Int(4), Int(1)}, "bcd"},
        {"abcdef", "substring", {Int(-3)}, "abcdef"},
        {"abcdef", "substr", {Int(-2)}, "ef"},
        {"abcdef", "substr", {Int(1), Int(2)}, "bc"},
        {"abcdef", "slice", {Int(-2)}, "ef"},
        {"abcdef", "slice", {Int(4), Int(2)}, ""},
        {"abcdef", "slice", {}, "<undefined>"},
        {"abcb", "indexOf", {Str("b"), Int(-5)}, "1"},
        {"abcb", "indexOf", {Str("b"), Int(2)}, "3"},
        {"abcb", "indexOf", {Str("b"), Int(2), Int(0)}, "1"},
        {"abcb", "indexOf", {Str("z")}, "-1"},
        {"abcb", "indexOf", {}, "<undefined>"},
        {"abcb", "lastIndexOf", {Str("b")}, "3"},
        {"abcb", "lastIndexOf", {Str("b"), Int(2)}, "1"},
        {"abc", "charAt", {Int(3)}, ""},
        {"abc", "charAt", {Int(5)}, "<undefined>"},
        {"abc", "charAt", {Int(-1)}, "<undefined>"},
        {"abc", "charAt", {}, "<undefined>"},
        {"A", "charCodeAt", {Int(0)}, "65"},
        {"abc", "charCodeAt", {Int(3)}, "0"},
        {"ab", "concat", {Str("c"), Int(1), Num(0.5f)}, "abc10.500000"},
        {"", "fromCharCode", {Int(72), Int(105)}, "Hi"},
        {"MiXed\xC3\x89", "toLowerCase", {}, "mixed\xC3\x89"},
        {"MiXed\xC3\xA9", "toUpperCase", {}, "MIXED\xC3\xA9"},
    };
    for (const Row& r : rows) {
        MoxStringValue* self = MoxStringValue::Create(r.receiver);
        Held hold(self);
        MoxValue* f = self->GetMember(r.method);
        // A fatal check, because the next line calls through f.
        ASSERT_NE(f, nullptr) << r.method;
        MoxValue* result = MoxCallNative(f, self, r.args.data(), int32_t(r.args.size()));
        EXPECT_EQ(MethodResult(result), r.expected) << r.receiver << "." << r.method;
        // The integer 65 and the text "65" look the same after MethodResult, so the kind of the
        // value is checked separately.
        if (std::string(r.method) == "charCodeAt" && result != MoxValue::GetUndefined()) {
            EXPECT_EQ(result->getVtblIndex(), MoxVFT_StringValue) << "the code comes back as text";
        }
    }
    MoxReleaseAtEndFlush();
}

TEST(MoxStringMethods, LengthCountsCharacters)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    // Each \xC3\xA9 pair is one character in UTF-8, so these five bytes count as three.
    MoxValue* n = Str("\xC3\xA9\xC3\xA9x")->GetMember("length");
    ASSERT_TRUE(n->isInteger());
    EXPECT_EQ(n->AsInteger()->GetValue(), 3);
}

TEST(MoxStringMethods, Split)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    using V = std::vector<std::string>;
    // Adjacent or trailing separators yield empty elements, and a limit of 2 drops the rest
    // instead of joining it to the last element.
    EXPECT_EQ(Elements(CallMethod(Str("a,b,,c"), "split", {Str(",")})), (V{"a", "b", "", "c"}));
    EXPECT_EQ(Elements(CallMethod(Str("a,b,"), "split", {Str(",")})), (V{"a", "b", ""}));
    EXPECT_EQ(Elements(CallMethod(Str("a,b,,c"), "split", {Str(","), Int(2)})), (V{"a", "b"}));
    EXPECT_EQ(Elements(CallMethod(Str("a\xC3\xA9z"), "split", {Str("")})), (V{"a", "\xC3\xA9", "z"}));
    EXPECT_EQ(Elements(CallMethod(Str("a::b"), "split", {Str("::")})), (V{"a", "b"}));
    MoxValue* self = Str("whole");
    EXPECT_EQ(Elements(CallMethod(self, "split")), (V{"whole"}));
    MoxReleaseAtEndFlush();
}

TEST(MoxStringMethods, SameMethodValueEachReadAndWrongCaseIsReported)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxValue* a = Str("x")->GetMember("indexOf");
    MoxValue* b = Str("y")->GetMember("indexOf");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a->isNativeFunction());
    EXPECT_EQ(Str("x")->GetMember("Length"), nullptr);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"0"});
    EXPECT_EQ(host.TakeDebugLines(), std::vector<std::string>{"MoxString: Incorrect case for 'Length'.\n"});
    EXPECT_EQ(Str("x")->GetMember("nothing"), nullptr);
    // After the caches are released a new read makes a new value.
    MoxStringValue::ReleaseNatives();
    // Only non-null is checked: the new value may be given the address of the released one, so
    // comparing it with a would prove nothing.
    EXPECT_NE(Str("x")->GetMember("indexOf"), nullptr);
}

TEST(MoxStringMethods, CharAtOnANonStringReceiverReportsTheCast)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxValue* f = Str("x")->GetMember("charAt");
    MoxValue* args[] = {Int(0)};
    // The method value is not bound to the string it was read from; the receiver is whatever the
    // call passes, here an integer.
    EXPECT_EQ(MoxCallNative(f, Int(5), args, 1), MoxValue::GetUndefined());
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"isString()"});
}

TEST(MoxStringMethods, RecycledValuesKeepOnlySmallBuffers)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxReleaseAtEndFlush();
    struct Case {
        uint32_t capacity;
        bool kept;
    };
    // The two capacities lie on either side of the limit for keeping a buffer; the exact limit is
    // not pinned here.
    for (const Case c : {Case{64, false}, Case{16, true}}) {
        MoxStringValue* s = MoxStringValue::Create("");
        s->str = "abc";
        s->str.Reserve(c.capacity);
        ASSERT_GE(s->str.GetInternalMaxSize(), int32_t(c.capacity));
        ASSERT_STREQ(s->str.CStr(), "abc");
        // Taken after Reserve, which may move the text to a new buffer. Once the flush has run,
        // the address is only compared, never read through.
        const void* buffer = s->str.GetData();
        MoxReleaseAtEndFlush();
        MoxStringValue* again = MoxStringValue::CreateEmpty();
        // The value just released has to be the next one handed out, otherwise the buffer
        // comparison below would be about another object.
        EXPECT_EQ(again, s);
        EXPECT_EQ(again->str.GetLength(), 0);
        EXPECT_EQ(again->str.GetData() == buffer, c.kept) << c.capacity;
        MoxReleaseAtEndFlush();
    }
}

TEST(MoxStringMethods, StringObjectAnswersStringMembersAndRegisterClass)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxValue* args[] = {Str("hello")};
    // The constructor takes its argument from the interpreter's stack, with the 1 below as the
    // count; the test pops it again afterwards.
    gMoxActionInterpreter.stack.Push(args[0]);
    MoxValue* object = MoxConstructBuiltin("STRING", 1);
    gMoxActionInterpreter.stack.Pop();
    Held hold(object);
    ASSERT_EQ(object->getVtblIndex(), MoxVFT_StringObject);
    EXPECT_EQ(Text(object), "hello");
    EXPECT_EQ(Text(CallMethod(object, "charAt", {Int(1)})), "e");
    EXPECT_EQ(Elements(CallMethod(object, "split", {Str("l")})), (std::vector<std::string>{"he", "", "o"}));
    EXPECT_EQ(object->GetMember("registerClass"), MoxGetRegisterClassNative());
    EXPECT_EQ(MoxValue::ToInteger(object->GetMember("length")), 5);
}
