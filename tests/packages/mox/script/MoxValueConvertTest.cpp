/*
 * Pins down how script values turn into integers, floats, booleans and text, and how reserved
 * names are looked up. Most tests build a value of one kind, pass it to a static MoxValue
 * conversion and compare the result, often from a table of cases. Conversions that depend on the
 * script version read a global setting, which SwfVersion changes for a scope. Asserts raised on
 * the way are collected by the RecordingHost, so a test can also check whether a conversion
 * reported something. HashObject stands for an object with properties where a conversion needs
 * one.
 */
#include "packages/mox/MoxTestRuntime.h"
#include "packages/mox/RecordingHost.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxConvert.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using moxtest::MoxMemoryScope;
using moxtest::RecordingHost;

namespace {

// Sets the script version for a scope.
struct SwfVersion {
    explicit SwfVersion(int32_t v) { MoxSetSwfVersion(v); }
    // Goes back to 0, not to the version before, so these scopes must follow one another and not
    // nest.
    ~SwfVersion() { MoxSetSwfVersion(0); }
};

// Copies the characters out, because the QvString holding them ends with this function.
std::string StringOf(const MoxValue* v)
{
    QvString out;
    MoxValue::ToString(v, out);
    return out.CStr();
}

// A garbage-collected object kind with a property hash, for the name=value texts.
class HashObject : public MoxCountedValue {
public:
    HashObject() : MoxCountedValue(MoxVFT_Object, 0), mHash(new MoxNativeHash(8)) {}
    ~HashObject() override { delete mHash; }
    MoxNativeHash* GetNativeHash() override { return mHash; }
    bool ContainsNativeHashVirtual() override { return true; }

private:
    // Owned: made in the constructor and deleted in the destructor.
    MoxNativeHash* mHash;
};

} // namespace

TEST(MoxValueConvert, StringToInteger)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Only a lower-case 0x starts a hex number; "0X1F" is read as decimal and stops at the X,
    // giving 0. Decimal text stops at the first character that does not fit, so "12abc" is 12. Hex
    // too large for 32 bits saturates, and a sign after the prefix gives 0.
    const Case cases[] = {
        {"0x1F", 31}, {"0X1F", 0}, {"0x", 0}, {"12abc", 12}, {"-40", -40}, {"", 0},
        {"abc", 0}, {"0x7FFFFFFFFF", INT32_MAX}, {"0x-10", 0}, {"  7", 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoxValue::ToInteger(MoxStringValue::Create(c.text)), c.expected) << c.text;
}

TEST(MoxValueConvert, FloatToIntegerSaturatesWithReport)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        float f;
        int32_t expected;
        bool reported;
    };
    // 2147483648.0f is what INT32_MAX itself becomes as a float, so it saturates without a report,
    // while 3e9 is clearly above and reports. The lower limit is exact as a float and passes
    // silently. NaN ends at INT32_MIN with a report, and fractions are cut toward zero.
    const Case cases[] = {
        {2147483648.0f, INT32_MAX, false}, {3e9f, INT32_MAX, true}, {-3e9f, INT32_MIN, true},
        {-2.7f, -2, false}, {2.7f, 2, false}, {NAN, INT32_MIN, true}, {-2147483648.0f, INT32_MIN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoxValue::ToInteger(MoxFloat::Create(c.f)), c.expected) << c.f;
        // Taking the asserts also empties the list, so each case is counted alone.
        EXPECT_EQ(host.TakeAsserts().size(), c.reported ? 1u : 0u) << c.f;
    }
}

TEST(MoxValueConvert, OtherKindsToIntegerAndNumber)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    EXPECT_EQ(MoxValue::ToInteger(MoxValue::GetUndefined()), 0);
    EXPECT_EQ(MoxValue::ToInteger(MoxBoolean::Get(1)), 1);
    EXPECT_EQ(MoxValue::ToInteger(MoxBoolean::Get(0)), 0);
    EXPECT_EQ(MoxValue::ToInteger(MoxInteger::Create(-9)), -9);
    // A register converts to 1 whatever its index, here 2.
    EXPECT_EQ(MoxValue::ToInteger(MoxRegister::Get(2)), 1);
    EXPECT_EQ(MoxValue::ToNumber(MoxValue::GetUndefined()), 0.0f);
    // Hex text counts for ToInteger but not here: the float reading gives 0 for "0x10".
    EXPECT_EQ(MoxValue::ToNumber(MoxStringValue::Create("0x10")), 0.0f);
    EXPECT_EQ(MoxValue::ToNumber(MoxStringValue::Create("1.5e1")), 15.0f);
    EXPECT_EQ(MoxValue::ToNumber(MoxStringValue::Create("junk")), 0.0f);
    EXPECT_EQ(MoxValue::ToNumber(MoxInteger::Create(3)), 3.0f);
    EXPECT_EQ(MoxValue::ToNumber(MoxBoolean::Get(1)), 1.0f);
    HashObject* object = new HashObject();
    EXPECT_EQ(MoxValue::ToNumber(object), 1.0f);
    EXPECT_EQ(MoxValue::ToInteger(object), 1);
}

TEST(MoxValueConvert, StringToBooleanDependsOnScriptVersion)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        const char* text;
        bool v6;
        bool v7;
    };
    // Under version 6 the text has to amount to a nonzero number; under version 7 it only has to
    // be non-empty, so "0" turns true. "0x10" is true under 6 although ToNumber gives 0 for it, so
    // that path cannot be replaced by a ToNumber test.
    const Case cases[] = {
        {"0", false, true}, {"abc", false, true}, {"1.5", true, true}, {"", false, false},
        {"0x0", false, true}, {"0x10", true, true}, {"nan", true, true},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends this scope before version 7 is set, so its reset to 0 cannot
            // undo the later setting.
            SwfVersion v(6);
            EXPECT_EQ(MoxValue::ToBoolean(MoxStringValue::Create(c.text)), c.v6) << c.text;
        }
        SwfVersion v(7);
        EXPECT_EQ(MoxValue::ToBoolean(MoxStringValue::Create(c.text)), c.v7) << c.text;
    }
}

TEST(MoxValueConvert, OtherKindsToBoolean)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    EXPECT_FALSE(MoxValue::ToBoolean(MoxValue::GetUndefined()));
    EXPECT_TRUE(MoxValue::ToBoolean(new HashObject()));
    // Differs from standard ECMAScript, where NaN converts to false.
    EXPECT_TRUE(MoxValue::ToBoolean(MoxFloat::Create(NAN)));
    EXPECT_FALSE(MoxValue::ToBoolean(MoxFloat::Create(0.0f)));
    EXPECT_FALSE(MoxValue::ToBoolean(MoxInteger::Create(0)));
    EXPECT_TRUE(MoxValue::ToBoolean(MoxInteger::Create(-1)));
    EXPECT_TRUE(MoxValue::ToBoolean(MoxBoolean::Get(1)));
}

TEST(MoxValueConvert, ToStringOfNumbersAndScalars)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    struct Case {
        float f;
        const char* text;
    };
    // Whole values print without a decimal point, even beyond 32 bits, and others print six
    // decimals. Minus zero loses its sign. 2147483520 is the largest float below 2 to the power
    // 31.
    const Case floats[] = {
        {3.0f, "3"}, {0.5f, "0.500000"}, {-2.25f, "-2.250000"}, {1e10f, "10000000000"},
        {-1e10f, "-10000000000"}, {-0.0f, "0"}, {2147483520.0f, "2147483520"}, {NAN, "nan"},
    };
    for (const Case& c : floats)
        EXPECT_EQ(StringOf(MoxFloat::Create(c.f)), c.text) << c.f;
    EXPECT_EQ(StringOf(MoxInteger::Create(-7)), "-7");
    EXPECT_EQ(StringOf(MoxBoolean::Get(1)), "true");
    EXPECT_EQ(StringOf(MoxBoolean::Get(0)), "false");
    EXPECT_EQ(StringOf(MoxRegister::Get(1)), "[Register]");
    EXPECT_EQ(StringOf(MoxLookup::Get(1)), "[Lookup]");
    EXPECT_EQ(StringOf(new HashObject()), "[object Object]");
    EXPECT_EQ(StringOf(MoxValue::GetUndefined()), "");
    // Undefined is empty text under the default version and "undefined" under 7, so the version
    // changes only after the check above.
    SwfVersion v(7);
    EXPECT_EQ(StringOf(MoxValue::GetUndefined()), "undefined");
}

TEST(MoxValueConvert, CStringTakesTheBufferSize)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    char buffer[8];
    // The filler makes a write past the given size visible.
    std::memset(buffer, 'x', sizeof buffer);
    // Returns the full length, 13, though only four characters and the terminator fit in 5, so a
    // result not below the size tells a caller that the text was cut.
    EXPECT_EQ(MoxValue::ToCString(MoxStringValue::Create("a longer text"), buffer, 5), 13);
    EXPECT_STREQ(buffer, "a lo");
    EXPECT_EQ(buffer[5], 'x') << "nothing written past the given size";
    EXPECT_EQ(MoxValue::ToCString(MoxInteger::Create(42), buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "42");
}

TEST(MoxValueConvert, StringRefAndAppend)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    MoxStringValue* s = MoxStringValue::Create("abc");
    QvString scratch;
    // A string hands out its own text without a copy, so the reference is good only as long as s
    // is. Other kinds are written into scratch, which the next such call may overwrite.
    EXPECT_EQ(&MoxValue::GetStringRef(s, scratch), &s->str);
    EXPECT_STREQ(MoxValue::GetStringRef(MoxInteger::Create(5), scratch).CStr(), "5");
    QvString target;
    MoxValue::AppendToString(MoxInteger::Create(1), target);
    MoxValue::AppendToString(s, target);
    MoxValue::AppendToString(MoxFloat::Create(0.5f), target);
    EXPECT_STREQ(target.CStr(), "1abc0.500000");
    MoxValue::AppendToString(nullptr, target);
    EXPECT_EQ(host.TakeAsserts(), std::vector<std::string>{"this"});
}

TEST(MoxValueConvert, VariablesTextSkipsPrototypeLinks)
{
    RecordingHost host;
    MoxMemoryScope scope(host);
    HashObject* object = new HashObject();
    // Holds the object for the whole test; the Release at the end matches it.
    object->AddRef();
    QvString out;
    MoxValue::BuildVariablesText(object, out);
    EXPECT_STREQ(out.CStr(), "");
    MoxNativeHash* h = object->GetNativeHash();
    h->Set("name", MoxStringValue::Create("bob"));
    h->Set("_x", MoxInteger::Create(3));
    h->Set("_type", MoxInteger::Create(4));
    h->Set("__proto__", MoxInteger::Create(5));
    MoxValue::BuildVariablesText(object, out);
    // The hash's order is its own; check the pairs and the separators.
    std::string text = out.CStr();
    // With the three pairs found below, the length leaves room for just two separators, 8 + 4 + 7
    // + 2 = 21, so an entry for __proto__ would show up here.
    EXPECT_EQ(text.size(), std::string("name=bob&_x=3&_type=4").size());
    EXPECT_NE(text.find("name=bob"), std::string::npos);
    EXPECT_NE(text.find("_x=3"), std::string::npos);
    EXPECT_NE(text.find("_type=4"), std::string::npos);
    EXPECT_NE(text.back(), '&');
    // Replaces the earlier text in out instead of adding to it. _type is left out although it
    // starts with an underscore.
    MoxValue::BuildUnderscoreVariables(object, out);
    EXPECT_STREQ(out.CStr(), "_x=3");
    QvString dump;
    MoxValue::DumpMembers(MoxInteger::Create(1), dump);
    EXPECT_STREQ(dump.CStr(), "");
    // Drops the entries while the object still exists, before its last reference goes.
    h->ReleaseAll();
    object->Release();
}

TEST(MoxValueConvert, SpecialNamesMatchExactly)
{
    struct Case {
        const char* name;
        int32_t id;
    };
    // Level names form two runs of ids: levels 0 to 9 are 6 plus the level, and levels 10 to 24
    // are 11 plus the level, so _level24 is 35. Level 25 is past the end, and case matters.
    const Case cases[] = {
        {"_target", 1}, {"this", 2}, {"_root", 3}, {"Key", 4}, {"Math", 5}, {"_level0", 6},
        {"_level9", 15}, {"_parent", 16}, {"extern", 17}, {"super", 18}, {"_global", 19},
        {"Mouse", 20}, {"_level10", 21}, {"_level24", 35}, {"String", 36}, {"Stage", 37},
        {"AlternateInput", 38}, {"_Level3", 0}, {"this2", 0}, {"key", 0}, {"_level25", 0}, {"a", 0},
    };
    for (const Case& c : cases) {
        const MoxValue::SpecialName* s = MoxValue::FindSpecialName(c.name, int32_t(std::strlen(c.name)));
        // A name that is not found comes back as null, shown as 0 in the table.
        EXPECT_EQ(s ? s->id : 0, c.id) << c.name;
    }
    // Just the first four characters are compared, so the name need not end where the length does.
    EXPECT_EQ(MoxValue::FindSpecialName("thisxx", 4)->id, 2) << "the length given counts";
}
