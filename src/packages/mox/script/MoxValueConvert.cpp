// Conversions of any value to an integer, a number, a flag and a text, and the special names.
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxConvert.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/StringPool.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by kind, and all null until MoxSetKindText fills a slot. ToString looks here before its
// own switch, so a filled slot replaces the built-in text of that kind. Values with a text of
// their own are answered earlier and don't reach the table.
MoxKindTextFn sKindText[MoxVFT_NumVFTs] = {};

// The text of a string value (kind 1) or String object (kind 33), or null.
const QvString* OwnText(const MoxValue* v)
{
    // For a plain string value the result points into the value itself, so it holds no longer than
    // the value does. Callers take null to mean "not a text" and go on to their switch on the
    // kind.
    if (!v || !v->isString())
        return nullptr;
    if (v->getVtblIndex() == MoxVFT_StringValue)
        return &static_cast<const MoxStringValue*>(v)->str;
    return MoxStringObjectText(v);
}

// The tests run left to right and stop at the first mismatch, so a short text is not read past its
// terminator. A bare "0x", a capital X, a sign or a leading space fails the test, and the text is
// then read as decimal.
bool IsHexText(const char* t) { return t[0] == '0' && t[1] == 'x' && t[2] != '\0'; }

int32_t HexToInt(const char* t)
{
    // strtol saturates at the limits of long; the runtime's integers saturate at 32 bits.
    const long n = std::strtol(t, nullptr, 16);
    // With a 64-bit long, "0xFFFFFFFF" reads as 4294967295 and comes out as 2147483647, not as -1.
    if (n > INT32_MAX)
        return INT32_MAX;
    if (n < INT32_MIN)
        return INT32_MIN;
    return int32_t(n);
}

// Undefined has three forms here: a null pointer, the shared undefined value, and a value of kind
// None.
bool IsUndefinedValue(const MoxValue* v) { return !v || v == MoxValue::GetUndefined() || v->getVtblIndex() == MoxVFT_None; }

void FloatText(float f, QvString& out)
{
    // The remainder of a division by 1 is the fraction: 2.5 leaves 0.5 and prints "2.500000",
    // while 3.0 leaves 0 and prints "3". An infinity leaves NaN, so the isnan test sends it to the
    // "%f" branch along with NaN itself, away from the integer cast.
    const float r = std::fmod(f, 1.0f);
    char text[64];
    if (r != 0.0f || std::isnan(r)) {
        std::snprintf(text, sizeof text, "%f", double(f));
        // Beyond the text's room (|f| near FLT_MAX) snprintf cuts; such values print in full
        // through the integral branch anyway, since they have no fraction.
    } else if (f >= -2147483648.0f && f < 2147483648.0f) {
        // The upper bound is exclusive because 2147483648 does not fit int32_t. That float takes
        // the last branch and still prints as "2147483648".
        std::snprintf(text, sizeof text, "%d", int32_t(f));
    } else {
        // An integral float outside 32 bits: every digit of its exact value.
        std::snprintf(text, sizeof text, "%.0f", double(f));
    }
    out = text;
}

// The level numbers are split over two runs: _level0 to _level9 have 6 to 15, _level10 to _level24
// have 21 to 35. FindSpecialName filters by length (3 to 14) and by first character before it
// looks here, so a name added outside those limits is not found until the filters are widened too.
const MoxValue::SpecialName kSpecialNames[] = {
    {1, "_target"}, {2, "this"}, {3, "_root"}, {4, "Key"}, {5, "Math"},
    {6, "_level0"}, {7, "_level1"}, {8, "_level2"}, {9, "_level3"}, {10, "_level4"},
    {11, "_level5"}, {12, "_level6"}, {13, "_level7"}, {14, "_level8"}, {15, "_level9"},
    {16, "_parent"}, {17, "extern"}, {18, "super"}, {19, "_global"}, {20, "Mouse"},
    {21, "_level10"}, {22, "_level11"}, {23, "_level12"}, {24, "_level13"}, {25, "_level14"},
    {26, "_level15"}, {27, "_level16"}, {28, "_level17"}, {29, "_level18"}, {30, "_level19"},
    {31, "_level20"}, {32, "_level21"}, {33, "_level22"}, {34, "_level23"}, {35, "_level24"},
    {36, "String"}, {37, "Stage"}, {38, "AlternateInput"},
};

// Walks a property hash for the name=value texts; `keep` decides per entry.
template <typename Keep>
void BuildPairs(MoxValue* object, QvString& out, const char* between, Keep keep)
{
    // Cleared before the checks, so an invalid object or one without a hash gives an empty text,
    // not the caller's old content.
    out = "";
    if (!object || !object->IsValid())
        return;
    MoxNativeHash* hash = object->GetNativeHash();
    if (!hash)
        return;
    QvString scratch;
    for (MoxNativeHash::HashItem* item = hash->First(); item; item = hash->Next(item)) {
        // A refused entry adds neither its name nor a separator.
        if (!keep(item))
            continue;
        out += item->key;
        out += "=";
        // By now `out` holds at least "key=", so the value's text is appended and not assigned
        // over it. A null value is reported there and leaves "key=" with nothing after it.
        MoxValue::AppendToString(item->mValue, out);
        out += between;
    }
    const int32_t n = out.GetLength();
    // Each kept entry ends with the separator, so the last one is taken off: "a=1&b=2&" becomes
    // "a=1&b=2". The test and the cut cover one character, which fits the "&" both callers pass.
    if (n > 0 && out[n - 1] == between[0])
        out = out.Left(n - 1);
}

} // namespace

void MoxSetKindText(int32_t kind, MoxKindTextFn fn)
{
    // Kind 0 and kinds outside the table are ignored without a report. A later call replaces the
    // function, and a null one brings back ToString's built-in text.
    if (kind > 0 && kind < MoxVFT_NumVFTs)
        sKindText[kind] = fn;
}


float MoxStringToFloat(const char* text)
{
    if (!text)
        return 0.0f;
    // Decimal only: a hexadecimal prefix reads as the 0 in front of it.
    const char* p = text;
    // Skips the same white space strtod would skip, then one sign, so that the prefix test also
    // catches a text such as " -0x1F".
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    // strtod would accept hexadecimal, so it has to be stopped here. "0x10" is therefore 0 as a
    // number, though ToIntegerOther reads it as 16.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return 0.0f;
    // strtod stops at the first character that doesn't fit: "12px" gives 12 and "abc" gives 0.
    return float(std::strtod(text, nullptr));
}

int32_t MoxValue::ToIntegerOther(const MoxValue* v)
{
    if (!v || !v->IsValid())
        return 0;
    if (const QvString* s = OwnText(v)) {
        const char* t = s->CStr();
        // "0x1F" gives 31, "12.9" gives 12, and a text with no leading number gives 0.
        return IsHexText(t) ? HexToInt(t) : std::atoi(t);
    }
    switch (v->getVtblIndex()) {
    case MoxVFT_Boolean:
        return static_cast<const MoxBoolean*>(v)->GetValue() ? 1 : 0;
    case MoxVFT_Float:
        return FloatToInteger(static_cast<const MoxFloat*>(v)->GetValue());
    case MoxVFT_Integer:
        return static_cast<const MoxInteger*>(v)->GetValue();
    // A valid value of another kind, such as an object or a movie clip, counts as 1. ToNumberOther
    // follows the same rule.
    default:
        return 1;
    }
}

int32_t MoxValue::FloatToInteger(float f)
{
    // This only reports; the lines below still produce a result. Exactly 2147483648 passes without
    // a report, because INT32_MAX rounds up to it as a float, and is then saturated.
    if (f > 2147483648.0f || f < -2147483648.0f || std::isnan(f))
        MoxReportAssert("(fVal <= (float)INT32_MAX && fVal >= (float)INT32_MIN) && \"This float value does not lie in the integer value range; this may cause unexpected behaviour.\"",
                        __FILE__, __LINE__);
    // NaN must be caught before the cast, which is undefined for it, and shares the result of
    // values below the range.
    if (std::isnan(f) || f < -2147483648.0f)
        return INT32_MIN;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return int32_t(f);
}

float MoxValue::ToNumberOther(const MoxValue* v)
{
    if (!v || !v->IsValid())
        return 0.0f;
    if (const QvString* s = OwnText(v))
        return MoxStringToFloat(s->CStr());
    switch (v->getVtblIndex()) {
    case MoxVFT_Boolean:
        return static_cast<const MoxBoolean*>(v)->GetValue() ? 1.0f : 0.0f;
    case MoxVFT_Float:
        return static_cast<const MoxFloat*>(v)->GetValue();
    case MoxVFT_Integer:
        // A float holds 24 significant bits, so large integers are rounded: 16777217 becomes
        // 16777216.
        return float(static_cast<const MoxInteger*>(v)->GetValue());
    default:
        return 1.0f;
    }
}

bool MoxValue::ToBoolean(const MoxValue* v)
{
    if (!v)
        return false;
    if (const QvString* s = OwnText(v)) {
        const char* t = s->CStr();
        // In version 7 a text is true when it isn't empty, so "0" and "false" are both true. In
        // other versions its numeric value decides: "0" is false, and so is "true", which reads as
        // 0.
        if (MoxGetSwfVersion() == 7)
            return t[0] != '\0';
        // Hexadecimal needs its own step because MoxStringToFloat reads it as 0: "0x10" is true
        // here and "0x0" is false.
        if (IsHexText(t))
            return std::strtol(t, nullptr, 16) != 0;
        return MoxStringToFloat(t) != 0.0f;
    }
    switch (v->getVtblIndex()) {
    case MoxVFT_Boolean:
        return static_cast<const MoxBoolean*>(v)->GetValue() != 0;
    case MoxVFT_Float:
        return static_cast<const MoxFloat*>(v)->GetValue() != 0.0f;
    case MoxVFT_Integer:
        return static_cast<const MoxInteger*>(v)->GetValue() != 0;
    default:
        // Other kinds are true by existing; only the forms of undefined are false.
        return !IsUndefinedValue(v);
    }
}

void MoxValue::ToString(const MoxValue* v, QvString& out)
{
    if (!v || !v->IsValid()) {
        // A missing or invalid value reads "undefined" in version 7 and as an empty text
        // otherwise.
        if (MoxGetSwfVersion() == 7)
            out = StringPool::GetConstant(SC_undefined);
        else
            out = "";
        return;
    }
    if (const QvString* s = OwnText(v)) {
        out = *s;
        return;
    }
    const int32_t kind = v->getVtblIndex();
    if (kind > 0 && kind < MoxVFT_NumVFTs && sKindText[kind]) {
        sKindText[kind](v, out);
        return;
    }
    switch (kind) {
    case MoxVFT_Register: out = "[Register]"; return;
    case MoxVFT_Boolean:
        out = StringPool::GetConstant(static_cast<const MoxBoolean*>(v)->GetValue() ? SC_true : SC_false);
        return;
    case MoxVFT_Float: FloatText(static_cast<const MoxFloat*>(v)->GetValue(), out); return;
    case MoxVFT_Integer: {
        // The longest result, "-2147483648", takes 11 characters and the terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<const MoxInteger*>(v)->GetValue());
        out = text;
        return;
    }
    case MoxVFT_Lookup: out = "[Lookup]"; return;
    case MoxVFT_FrameStack: out = "[FrameStack]"; return;
    case MoxVFT_Extern: out = "[Extern]"; return;
    case MoxVFT_Sound: out = "[sound]"; return;
    case MoxVFT_Prototype: out = "[object (prototype)]"; return;
    case MoxVFT_MovieClip: out = "[MovieClip]"; return;
    case MoxVFT_XmlNode:
    case MoxVFT_Xml:
    case MoxVFT_XmlAttributes: out = "[object]"; return;
    case MoxVFT_Extension: out = "[Extension]"; return;
    case MoxVFT_GlobalExtension: out = "[GlobalExtension]"; return;
    case MoxVFT_ScriptFunction1:
    case MoxVFT_ScriptFunction2:
    case MoxVFT_ScriptFunctionByteCodeBlock: out = "[function]"; return;
    case MoxVFT_Math:
    case MoxVFT_Key:
    case MoxVFT_Global:
    case MoxVFT_ScriptColour:
    case MoxVFT_Object:
    case MoxVFT_Mouse:
    case MoxVFT_LoadVars:
    case MoxVFT_TextFormat:
    case MoxVFT_Stage: out = "[object Object]"; return;
    // A kind without a text above shows its number in hexadecimal: 42 arriving here would give
    // "[Type=0x2A]".
    default: {
        char text[32];
        std::snprintf(text, sizeof text, "[Type=0x%X]", uint32_t(kind));
        out = text;
        return;
    }
    }
}

// A value with its own text is answered by reference, without a copy and with `scratch` left as it
// was. Callers must therefore read the returned reference, not `scratch`, and keep both the value
// and `scratch` alive while they use it.
const QvString& MoxValue::GetStringRef(const MoxValue* v, QvString& scratch)
{
    if (!v) {
        MoxReportAssert("this", __FILE__, __LINE__);
        scratch = "";
        return scratch;
    }
    if (const QvString* s = OwnText(v))
        return *s;
    ToString(v, scratch);
    return scratch;
}

void MoxValue::AppendToString(const MoxValue* v, QvString& target)
{
    // Null appends nothing, even in version 7, where ToString would write "undefined".
    if (!v) {
        MoxReportAssert("this", __FILE__, __LINE__);
        return;
    }
    if (const QvString* s = OwnText(v)) {
        target += *s;
        return;
    }
    // ToString overwrites its output, so it may write straight into `target` only while that is
    // empty. Otherwise the text goes through a temporary.
    if (target.IsEmpty()) {
        ToString(v, target);
        return;
    }
    QvString text;
    ToString(v, text);
    target += text;
}

// Returns the full length of the text, not the number of bytes copied, so a result of `size` or
// more tells the caller it was cut. "hello" with a size of 4 stores "hel" and returns 5. A null
// buffer or a size of 0 just measures.
int32_t MoxValue::ToCString(const MoxValue* v, char* buffer, uint32_t size)
{
    QvString text;
    ToString(v, text);
    const int32_t n = text.GetLength();
    if (buffer && size > 0) {
        // The strict comparison keeps one byte for the terminator: 5 characters into 5 bytes
        // copies 4.
        const uint32_t copy = uint32_t(n) < size ? uint32_t(n) : size - 1;
        std::memcpy(buffer, text.CStr(), copy);
        buffer[copy] = '\0';
    }
    return n;
}

void MoxValue::BuildVariablesText(MoxValue* object, QvString& out)
{
    BuildPairs(object, out, "&", [](MoxNativeHash::HashItem* item) {
        return !item->key.EqualsI("__proto__") && !item->key.EqualsI("prototype");
    });
}

void MoxValue::BuildUnderscoreVariables(MoxValue* object, QvString& out)
{
    BuildPairs(object, out, "&", [](MoxNativeHash::HashItem* item) {
        const char* name = item->key.CStr();
        // These names are compared with exact case, unlike in BuildVariablesText. Of the names
        // starting with '_', these two are dropped, and the line below drops native functions.
        if (name[0] != '_' || std::strcmp(name, "__proto__") == 0 || std::strcmp(name, "_type") == 0)
            return false;
        return !(item->mValue && item->mValue->getVtblIndex() == MoxVFT_NativeFunction);
    });
}

// Appends to `out` without clearing it, and leaves it alone when there is no hash. An empty hash
// gives "{}", two entries give "{a=1,b=2}". No entry is filtered out, and nested values appear as
// their ToString text, not as a dump of their own.
void MoxValue::DumpMembers(MoxValue* value, QvString& out)
{
    MoxNativeHash* hash = value ? value->GetNativeHash() : nullptr;
    if (!hash)
        return;
    out += "{";
    bool first = true;
    for (MoxNativeHash::HashItem* item = hash->First(); item; item = hash->Next(item)) {
        if (!first)
            out += ",";
        first = false;
        out += item->key;
        out += "=";
        AppendToString(item->mValue, out);
    }
    out += "}";
}

const MoxValue::SpecialName* MoxValue::FindSpecialName(const char* text, int32_t length)
{
    // The shortest name is "Key" and the longest "AlternateInput" with 14 characters. The bounds
    // also keep `length` inside the 15 rows indexed below.
    if (!text || length < 3 || length > 14)
        return nullptr;
    // Every special name starts with '_' or one of a few capitals and "this", "extern", "super":
    // most names are refused by their first character before any comparison.
    const char first = text[0];
    if (first != '_' && first != 't' && first != 'K' && first != 'M' && first != 'e' && first != 's' &&
        first != 'S' && first != 'A')
        return nullptr;
    // The names of each length, in table order: a name is compared only with those of its own
    // length and first character.
    constexpr size_t kCount = sizeof kSpecialNames / sizeof kSpecialNames[0];
    // Built once, on the first call that gets this far. The index rows start unset, and `count`
    // tells how much of a row may be read.
    static const struct ByLength {
        uint8_t index[15][kCount];
        uint8_t count[15] = {};
        ByLength()
        {
            for (size_t i = 0; i < kCount; ++i) {
                const size_t n = std::strlen(kSpecialNames[i].name);
                if (n < 15)
                    index[n][count[n]++] = uint8_t(i);
            }
        }
    } kByLength;
    for (uint8_t k = 0; k < kByLength.count[length]; ++k) {
        const SpecialName& s = kSpecialNames[kByLength.index[length][k]];
        // `text` needs no terminator, since exactly `length` bytes are compared. Rows hold one
        // length each, so "_level1" can't match the start of "_level12".
        if (s.name[0] == first && std::memcmp(s.name, text, size_t(length)) == 0)
            return &s;
    }
    return nullptr;
}
