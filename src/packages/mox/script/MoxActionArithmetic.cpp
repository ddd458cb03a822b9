// Arithmetic, logic, bit, comparison, string and conversion actions. Two integers stay integers
// (32-bit wrap-around); anything else is computed in single precision. Nothing produces NaN or
// an infinity: division and remainder by zero give the undefined value. Under script version 7
// an undefined operand makes most results undefined (the "version-7 rule").
#include "packages/mox/script/MoxActionArithmetic.h"
#include "packages/mox/script/MoxActionFastPaths.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"
#include "packages/mox/script/string/StringPool.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Every action works on this one interpreter-wide stack: it reads its operands in place and pops
// them only when Result replaces them.
MoxBasePtrStack& S() { return gMoxActionInterpreter.stack; }

// A null pointer counts as undefined here and as "not that kind" in the tests below, so all of
// them can be called before a value is known to exist.
bool Undefined(const MoxValue* v) { return !v || !v->IsValid(); }
bool IsInt(const MoxValue* v) { return v && v->isInteger(); }
bool IsFloat(const MoxValue* v) { return v && v->isFloat(); }
bool IsNumber(const MoxValue* v) { return IsInt(v) || IsFloat(v); }
bool IsString(const MoxValue* v) { return v && v->isString(); }
bool IsBool(const MoxValue* v) { return v && v->isBoolean(); }
// Holds for exactly 7, not for later versions; MoxIsNaN makes its own test, which covers 7 and
// above.
bool Version7() { return MoxGetSwfVersion() == 7; }

// Replaces the n top values with the result (none when the stack holds fewer: reported).
void Result(int32_t n, MoxValue* v)
{
    // Operands stands in undefined for a missing value, so this is where a short stack is caught:
    // the result already computed is dropped and the stack keeps what it had.
    if (S().GetSize() < n) {
        MoxReportAssert("[MOX] Error, Popping more elements than the stack contains. Please contact the Mox Team for Support.",
                        __FILE__, __LINE__);
        return;
    }
    S().ReplaceTop(n, v);
}

// Replaces the n top values with a number, held inline.
void Result(int32_t n, const MoxNumber& v)
{
    if (S().GetSize() < n) {
        MoxReportAssert("[MOX] Error, Popping more elements than the stack contains. Please contact the Mox Team for Support.",
                        __FILE__, __LINE__);
        return;
    }
    S().ReplaceTopNumber(n, v);
}

MoxNumber Int(int32_t v) { return MoxNumber::Integer(v); }
MoxNumber Float(float v) { return MoxNumber::Float(v); }
MoxValue* Bool(bool v) { return MoxBoolean::Get(v ? 1 : 0); }
MoxValue* Undef() { return MoxValue::GetUndefined(); }

// Keeps the low 32 bits of an exact 64-bit result, so callers widen one operand first and no
// signed 32-bit overflow takes place. For example 2147483647 + 1 gives 2147483648 in 64 bits and
// comes back as -2147483648.
int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

// The two operands: a below, b on top (undefined when the stack is short).
struct Operands {
    MoxValue* a;
    MoxValue* b;
    Operands()
    {
        // The size is checked before each Peek, so a missing operand reads as the undefined value
        // and the pointers can be handed straight to the conversions.
        b = S().GetSize() > 0 ? S().Peek(0) : Undef();
        a = S().GetSize() > 1 ? S().Peek(1) : Undef();
    }
    bool Version7Undefined() const { return Version7() && (Undefined(a) || Undefined(b)); }
};

// The two operands when both are numbers (valid integers or floats, inline or values), read
// without making values of them: `ok` false otherwise.
struct NumberOperands {
    uint64_t a = 0, b = 0;
    uint8_t ka = MoxSlot::kNotNumber, kb = MoxSlot::kNotNumber;
    bool ok = false;
    NumberOperands()
    {
        ka = S().NumberKindAt(1);
        // The top slot is looked at only when the lower one is a number; otherwise kb stays
        // kNotNumber, which is why `ok` can be decided from kb alone.
        kb = ka ? S().NumberKindAt(0) : MoxSlot::kNotNumber;
        ok = kb != MoxSlot::kNotNumber;
        if (ok) {
            a = S().SlotAt(1);
            b = S().SlotAt(0);
        }
    }
    // One float is enough to make this false; a mixed pair is then read through NumA and NumB,
    // which need the kinds to know how to decode the slots.
    bool Integers() const { return ka == MoxSlot::kInteger && kb == MoxSlot::kInteger; }
    // ToInteger and ToNumber of the operands, as the value conversions give them.
    int32_t IntA() const { return MoxSlot::IntegerValue(a); }
    int32_t IntB() const { return MoxSlot::IntegerValue(b); }
    float NumA() const { return MoxSlot::NumberValue(a, ka); }
    float NumB() const { return MoxSlot::NumberValue(b, kb); }
};

std::string Text(const MoxValue* v)
{
    QvString s;
    MoxValue::ToString(v, s);
    return std::string(s.CStr(), size_t(s.GetLength()));
}

MoxValue* NewString(const std::string& text) { return MoxStringValue::Create(text.c_str()); }

// An instance handle of a level (the empty handle is one) counts as undefined in Equals2 and
// StrictEquals; no other handle is a level.
bool UndefinedForEquality(const MoxValue* v) { return Undefined(v) || v->getVtblIndex() == MoxVFT_CIHNone; }

using Arith = int32_t (*)(int32_t, int32_t);

// Runs one of two operations: `ints` when both operands are integers, `floats` for every other
// pair. 7 and 0.5 therefore go through `floats` as 7.0 and 0.5, and a string operand is converted
// to a number, never joined.
void Binary(Arith ints, float (*floats)(float, float))
{
    if (const NumberOperands n; n.ok)
        return Result(2, n.Integers() ? Int(ints(n.IntA(), n.IntB())) : Float(floats(n.NumA(), n.NumB())));
    Operands o;
    // Has to come before the conversions, which would turn an undefined operand into some number
    // and lose the fact that it was undefined.
    if (o.Version7Undefined())
        return Result(2, Undef());
    if (IsInt(o.a) && IsInt(o.b))
        return Result(2, Int(ints(MoxValue::ToInteger(o.a), MoxValue::ToInteger(o.b))));
    Result(2, Float(floats(MoxValue::ToNumber(o.a), MoxValue::ToNumber(o.b))));
}

bool Hex(const char* t)
{
    if (!*t)
        return false;
    // The cast matters: isxdigit is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    for (; *t; ++t)
        if (!std::isxdigit(static_cast<unsigned char>(*t)))
            return false;
    return true;
}

} // namespace

// Decides by scanning the text, without converting it. Integers and floats are numbers; undefined
// and the MoxVFT_None kind depend on the version; every other kind that is not a string, booleans
// included, answers true. "1.5e3" and "0x1F" pass as numbers, "1.2.3" and "abc" do not.
bool MoxIsNaN(const MoxValue* v)
{
    if (IsNumber(v))
        return false;
    if (Undefined(v) || v->getVtblIndex() == MoxVFT_None)
        return MoxGetSwfVersion() >= 7;
    if (!IsString(v))
        return true;
    const std::string t = Text(v);
    if (t.empty())
        return true;
    // A bare "0x" is too short for this branch and falls to the scan below, which rejects the 'x'.
    // A sign in front of the prefix is rejected there as well.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return !Hex(t.c_str() + 2);
    const char first = t[0];
    // Leading blanks are not skipped, so " 5" is not a number here.
    if (first != '.' && first != '-' && first != '+' && !std::isdigit(static_cast<unsigned char>(first)))
        return true;
    bool digits = std::isdigit(static_cast<unsigned char>(first)) != 0;
    bool dot = first == '.';
    bool exponent = false;
    for (size_t i = 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.') {
            // One dot at most, and none after the exponent letter: "1e2.5" is rejected.
            if (dot || exponent)
                return true;
            dot = true;
        } else if (c == 'e' || c == 'E') {
            // The exponent needs a digit somewhere before it: "5.e3" passes, ".e3" does not.
            if (exponent || !digits)
                return true;
            exponent = true;
            if (i + 1 < t.size()) {
                const char n = t[i + 1];
                if (n != '-' && n != '+' && !std::isdigit(static_cast<unsigned char>(n)))
                    return true;
                // The sign is stepped over here because the loop accepts signs only as the first
                // character of the text and right after the exponent letter.
                if (n == '-' || n == '+')
                    ++i;
            }
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            digits = true;
        } else {
            return true;
        }
    }
    // Catches text made only of a sign or a dot, such as "-", "." or "-.", which passes every test
    // in the loop.
    return !digits;
}

// The undefined test must stay first, since it also takes the null pointer that the later kind
// lookups would dereference. A kind that no test matches gives null, which TypeOf turns into an
// empty string.
const QvString* MoxTypeOfName(const MoxValue* v)
{
    if (Undefined(v))
        return StringPool::GetString(SC_undefined);
    if (IsNumber(v))
        return StringPool::GetString(SC_number);
    if (IsBool(v))
        return StringPool::GetString(SC_boolean);
    if (IsString(v))
        return StringPool::GetString(SC_string);
    const int32_t kind = v->getVtblIndex();
    if (kind == MoxVFT_Object || kind == MoxVFT_Array)
        return StringPool::GetString(SC_object);
    // Handles are told apart by the instance type behind them: sprite-based ones are movie clips,
    // a level reads as undefined, in line with UndefinedForEquality, and the rest are plain
    // objects.
    if (kind == MoxVFT_CharacterInstHandle || kind == MoxVFT_CIHNone) {
        const int32_t type = MoxGetInstanceType(v);
        if (MoxIsSpriteInstBaseType(type))
            return StringPool::GetString(SC_movieclip);
        if (type == kMoxInstLevel)
            return StringPool::GetString(SC_undefined);
        return StringPool::GetString(SC_object);
    }
    if (kind == MoxVFT_None)
        return StringPool::GetString(SC_null);
    if (v->isScriptFunction() || kind == MoxVFT_NativeFunction)
        return StringPool::GetString(SC_function);
    return nullptr;
}

namespace MoxActions {

// Unlike Add2, this action always adds numerically, even when both operands are strings.
void Add() { Binary([](int32_t a, int32_t b) { return Wrap(int64_t(a) + b); }, [](float a, float b) { return a + b; }); }
void Subtract() { Binary([](int32_t a, int32_t b) { return Wrap(int64_t(a) - b); }, [](float a, float b) { return a - b; }); }
// The product of two 32-bit integers always fits in 64 bits, so only Wrap loses anything: 65536 *
// 65536 is 4294967296 and becomes 0.
void Multiply() { Binary([](int32_t a, int32_t b) { return Wrap(int64_t(a) * b); }, [](float a, float b) { return a * b; }); }

namespace {

// Divide and Modulo: single precision, undefined for a zero divisor.
void Quotient(float (*op)(float, float))
{
    // x is the dividend, which lies below the divisor d. Integers are converted to floats too, so
    // 7 / 2 gives 3.5, and an integer beyond 16777216 may be rounded before the operation.
    float x, d;
    if (const NumberOperands n; n.ok) {
        x = n.NumA();
        d = n.NumB();
    } else {
        Operands o;
        if (o.Version7Undefined())
            return Result(2, Undef());
        d = MoxValue::ToNumber(o.b);
        x = MoxValue::ToNumber(o.a);
    }
    // The comparison also matches negative zero, so `op` is never called with a zero divisor.
    if (d == 0.0f)
        return Result(2, Undef());
    Result(2, Float(op(x, d)));
}

} // namespace

void Divide() { Quotient([](float x, float d) { return x / d; }); }
void Modulo()
{
    // Integers a float holds exactly: their remainder without the library's reduction loop.
    if (MoxModuloIntegersOnStack(S()))
        return;
    // fmod gives the remainder the sign of the dividend: -7 and 3 give -1.
    Quotient([](float x, float d) { return std::fmod(x, d); });
}

// The order of the tests is the rule set: two numbers, then text, then undefined, then integer
// addition, and single precision for what is left.
void Add2()
{
    if (MoxAddNumbersOnStack(S()))
        return;
    Operands o;
    // One string is enough to join, so 3 and "4" give "34". As this precedes the version-7 test, a
    // string joined with undefined gives text and not undefined.
    if (IsString(o.a) || IsString(o.b))
        return Result(2, NewString(Text(o.a) + Text(o.b)));
    if (o.Version7Undefined())
        return Result(2, Undef());
    // A single integer makes the sum an integer as long as the other operand is not a float; two
    // operands that are both non-numbers, such as two booleans, are added as floats.
    if ((IsInt(o.a) || IsInt(o.b)) && !IsFloat(o.a) && !IsFloat(o.b))
        return Result(2, Int(Wrap(int64_t(MoxValue::ToInteger(o.a)) + MoxValue::ToInteger(o.b))));
    Result(2, Float(MoxValue::ToNumber(o.a) + MoxValue::ToNumber(o.b)));
}

// The step is signed, so a negative one counts down. The number cases are settled on the slots
// first, and only another kind of operand is converted.
void Increment(int32_t step)
{
    if (MoxStepIntegerOnStack(S(), step))
        return;
    if (S().NumberKindAt(0) == MoxSlot::kFloat)
        return Result(1, Float(MoxSlot::FloatValue(S().SlotAt(0)) + float(step)));
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    if (Version7() && Undefined(b))
        return Result(1, Undef());
    if (IsInt(b))
        return Result(1, Int(Wrap(int64_t(MoxValue::ToInteger(b)) + step)));
    Result(1, Float(MoxValue::ToNumber(b) + float(step)));
}

// Both operands are already on the stack, so nothing is short-circuited. Truth means "not zero as
// a number": a string counts by its numeric conversion and not by ToBoolean, which Not uses.
void Logic(bool isAnd)
{
    if (const NumberOperands n; n.ok) {
        // A mixed pair is tested as floats, so 0.5 counts as true instead of being cut to an
        // integer first.
        const bool x = n.Integers() ? n.IntA() != 0 : n.NumA() != 0.0f;
        const bool y = n.Integers() ? n.IntB() != 0 : n.NumB() != 0.0f;
        return Result(2, Bool(isAnd ? (x && y) : (x || y)));
    }
    Operands o;
    if (o.Version7Undefined())
        return Result(2, Undef());
    bool x, y;
    if (IsInt(o.a) && IsInt(o.b)) {
        x = MoxValue::ToInteger(o.a) != 0;
        y = MoxValue::ToInteger(o.b) != 0;
    } else {
        x = MoxValue::ToNumber(o.a) != 0.0f;
        y = MoxValue::ToNumber(o.b) != 0.0f;
    }
    Result(2, Bool(isAnd ? (x && y) : (x || y)));
}

// Has no version-7 test: an undefined operand still gives a boolean, through ToBoolean.
void Not()
{
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    Result(1, Bool(!MoxValue::ToBoolean(b)));
}

// op 0 is and, 1 is or, 2 is exclusive or, 3 is shift left, and any other value is shift right.
void Bits(int32_t op)
{
    int32_t a, b;
    // A pair holding a float takes the other branch, where ToInteger converts both operands before
    // the bits are combined.
    if (const NumberOperands n; n.ok && n.Integers()) {
        a = n.IntA();
        b = n.IntB();
    } else {
        Operands o;
        if (o.Version7Undefined())
            return Result(2, Undef());
        a = MoxValue::ToInteger(o.a);
        b = MoxValue::ToInteger(o.b);
    }
    int32_t r = 0;
    switch (op) {
    case 0: r = a & b; break;
    case 1: r = a | b; break;
    // Masking keeps the count in 0..31, because a shift by 32 or more is undefined in C++: 33
    // shifts by 1 and -1 shifts by 31. The unsigned cast lets bits run into the sign without
    // signed overflow.
    case 2: r = a ^ b; break;
    case 3: r = int32_t(uint32_t(a) << (b & 31)); break;
    // Shifts the signed value, so the sign is kept: -8 >> 1 is -4.
    default: r = a >> (b & 31); break;
    }
    Result(2, Int(r));
}

// Compares by number whatever the operand kinds, so strings are converted and not compared as
// text. Integers must match exactly; any other pair is equal when the difference is below 0.001,
// two floats included, which Equals2 compares exactly. 1.0 and 1.0005 are equal here.
void Equals()
{
    if (const NumberOperands n; n.ok) {
        if (n.Integers())
            return Result(2, Bool(n.IntA() == n.IntB()));
        const float d = n.NumA() - n.NumB();
        return Result(2, Bool(std::fabs(double(d)) < 0.001));
    }
    Operands o;
    if (o.Version7Undefined())
        return Result(2, Undef());
    if (IsInt(o.a) && IsInt(o.b))
        return Result(2, Bool(MoxValue::ToInteger(o.a) == MoxValue::ToInteger(o.b)));
    const float d = MoxValue::ToNumber(o.a) - MoxValue::ToNumber(o.b);
    Result(2, Bool(std::fabs(double(d)) < 0.001));
}

// Strings are converted to numbers: "10" is not less than "9" here, while Less2 compares the same
// pair as text and finds that it is.
void Less()
{
    if (const NumberOperands n; n.ok)
        return Result(2, Bool(n.Integers() ? n.IntA() < n.IntB() : n.NumA() < n.NumB()));
    Operands o;
    if (o.Version7Undefined())
        return Result(2, Undef());
    if (IsInt(o.a) && IsInt(o.b))
        return Result(2, Bool(MoxValue::ToInteger(o.a) < MoxValue::ToInteger(o.b)));
    Result(2, Bool(MoxValue::ToNumber(o.a) < MoxValue::ToNumber(o.b)));
}

void Less2()
{
    if (MoxLessIntegersOnStack(S()))
        return;
    if (const NumberOperands n; n.ok)
        return Result(2, Bool(n.NumA() < n.NumB())); // one a float: compared as numbers
    Operands o;
    if (o.Version7Undefined())
        return Result(2, Undef());
    // Two strings are ordered byte by byte. This must precede the MoxIsNaN test, which would
    // otherwise make "abc" against "abd" undefined.
    if (IsString(o.a) && IsString(o.b))
        return Result(2, Bool(std::strcmp(Text(o.a).c_str(), Text(o.b).c_str()) < 0));
    // A pair that cannot be ordered as numbers, such as 5 and "abc", gives undefined and not
    // false. Booleans end here too, since MoxIsNaN answers true for them.
    if (MoxIsNaN(o.a) || MoxIsNaN(o.b))
        return Result(2, Undef());
    if (IsFloat(o.a) || IsFloat(o.b))
        return Result(2, Bool(MoxValue::ToNumber(o.a) < MoxValue::ToNumber(o.b)));
    Result(2, Bool(MoxValue::ToInteger(o.a) < MoxValue::ToInteger(o.b)));
}

// Not Less2 with the operands swapped: there is no MoxIsNaN test, so 5 against "abc" is converted
// and gives a boolean where Less2 gives undefined.
void Greater()
{
    if (const NumberOperands n; n.ok)
        return Result(2, Bool(n.Integers() ? n.IntA() > n.IntB() : n.NumA() > n.NumB()));
    Operands o;
    if (o.Version7Undefined())
        return Result(2, Undef());
    if (IsString(o.a) && IsString(o.b))
        return Result(2, Bool(std::strcmp(Text(o.a).c_str(), Text(o.b).c_str()) > 0));
    if (IsFloat(o.a) || IsFloat(o.b))
        return Result(2, Bool(MoxValue::ToNumber(o.a) > MoxValue::ToNumber(o.b)));
    Result(2, Bool(MoxValue::ToInteger(o.a) > MoxValue::ToInteger(o.b)));
}

void StringEquals()
{
    Operands o;
    // Two undefined operands are equal and a single one makes the result undefined, so the shared
    // Version7Undefined test, which does not tell these cases apart, cannot be used.
    if (Version7() && (Undefined(o.a) || Undefined(o.b)))
        return Result(2, Undefined(o.a) && Undefined(o.b) ? Bool(true) : Undef());
    Result(2, Bool(Text(o.a) == Text(o.b)));
}

// Loose equality as a ladder in which each step relies on the earlier ones having returned, so the
// order is part of the rule: undefined, kind mismatch, same kind, number against numeric text,
// text, booleans, identity.
void Equals2()
{
    if (const NumberOperands n; n.ok) {
        // Two integers or two floats compare exactly; an integer and a float within 0.001.
        if (n.Integers())
            return Result(2, Bool(n.IntA() == n.IntB()));
        if (n.ka == MoxSlot::kFloat && n.kb == MoxSlot::kFloat)
            return Result(2, Bool(n.NumA() == n.NumB()));
        const float tolerance = 0.001f;
        return Result(2, Bool(n.kb == MoxSlot::kInteger ? std::fabs(float(n.IntB()) - n.NumA()) < tolerance
                                                        : std::fabs(float(n.IntA()) - n.NumB()) < tolerance));
    }
    Operands o;
    MoxValue* a = o.a;
    MoxValue* b = o.b;
    const bool ua = UndefinedForEquality(a), ub = UndefinedForEquality(b);
    // Under version 7 the answer here is always a boolean: undefined equals only undefined, with
    // level handles counted as undefined.
    if (Version7() && (ua || ub))
        return Result(2, Bool(ua && ub));
    auto plain = [](const MoxValue* v) { return IsNumber(v) || IsBool(v) || IsString(v); };
    // Numbers, booleans and strings may be converted to one another. Once another kind is
    // involved, differing kinds are equal only if both count as undefined.
    if ((!plain(a) || !plain(b)) && a->getVtblIndex() != b->getVtblIndex())
        return Result(2, Bool(ua && ub));
    if (ub)
        return Result(2, Bool(true));
    if (IsInt(a) && IsInt(b))
        return Result(2, Bool(MoxValue::ToInteger(a) == MoxValue::ToInteger(b)));
    if (IsFloat(a) && IsFloat(b))
        return Result(2, Bool(MoxValue::ToNumber(a) == MoxValue::ToNumber(b)));
    if (IsString(a) && IsString(b))
        return Result(2, Bool(Text(a) == Text(b)));
    const float tolerance = 0.001f;
    // A number meets a value that reads as one, for example 5 and "5.0". MoxIsNaN keeps out
    // non-numeric text and booleans, which the steps below handle.
    if ((IsNumber(a) && !MoxIsNaN(b)) || (IsNumber(b) && !MoxIsNaN(a))) {
        // A dot in the text asks for a comparison in floats with tolerance: 5 equals "5.0004".
        // Without it, as in "5", integers are compared exactly, which also keeps large values
        // apart that a float would merge.
        auto dotted = [](const MoxValue* v) { return IsFloat(v) || (IsString(v) && Text(v).find('.') != std::string::npos); };
        if (IsInt(b)) {
            if (dotted(a))
                return Result(2, Bool(std::fabs(float(MoxValue::ToInteger(b)) - MoxValue::ToNumber(a)) < tolerance));
            return Result(2, Bool(MoxValue::ToInteger(b) == MoxValue::ToInteger(a)));
        }
        if (IsInt(a)) {
            if (dotted(b))
                return Result(2, Bool(std::fabs(float(MoxValue::ToInteger(a)) - MoxValue::ToNumber(b)) < tolerance));
            return Result(2, Bool(MoxValue::ToInteger(a) == MoxValue::ToInteger(b)));
        }
        return Result(2, Bool(std::fabs(MoxValue::ToNumber(b) - MoxValue::ToNumber(a)) < tolerance));
    }
    if (IsString(b) && !IsBool(a))
        return Result(2, Bool(Text(b) == Text(a)));
    if (IsBool(b) && !IsString(a))
        return Result(2, Bool(MoxValue::ToInteger(b) == MoxValue::ToInteger(a)));
    // What is left here is decided by identity: two objects are equal only if they are the same
    // value, and a string never equals a boolean. The next test gives the same answer with the
    // boolean below.
    if (!IsBool(a))
        return Result(2, Bool(a == b));
    if (IsString(b))
        return Result(2, Bool(a == b));
    Result(2, Bool(MoxValue::ToInteger(b) == MoxValue::ToInteger(a)));
}

// Integer and float count as one type, so 5 and 5.0005 are equal here. Two floats also get the
// tolerance, unlike in Equals2.
void StrictEquals()
{
    if (const NumberOperands n; n.ok) {
        const float tolerance = 0.001f;
        if (n.kb == MoxSlot::kInteger)
            return Result(2, Bool(n.ka == MoxSlot::kInteger ? n.IntB() == n.IntA()
                                                            : std::fabs(float(n.IntB()) - n.NumA()) < tolerance));
        return Result(2, Bool(std::fabs(n.NumB() - n.NumA()) < tolerance));
    }
    Operands o;
    MoxValue* a = o.a;
    MoxValue* b = o.b;
    const bool ua = UndefinedForEquality(a), ub = UndefinedForEquality(b);
    if (Version7() && (ua || ub))
        return Result(2, Bool(ua && ub));
    // Operands of different types are unequal without any conversion: 5 and "5" stop here. The
    // steps below can therefore choose the comparison from b alone.
    const bool comparable = (IsNumber(a) && IsNumber(b)) || (IsString(a) && IsString(b)) ||
                            a->getVtblIndex() == b->getVtblIndex();
    if (!comparable)
        return Result(2, Bool(false));
    const float tolerance = 0.001f;
    if (IsString(b))
        return Result(2, Bool(Text(a) == Text(b)));
    // Two booleans come through here as well: the lower one is not an integer, so they are
    // compared as numbers within the tolerance.
    if (IsBool(b) || IsInt(b)) {
        if (IsInt(a))
            return Result(2, Bool(MoxValue::ToInteger(b) == MoxValue::ToInteger(a)));
        return Result(2, Bool(std::fabs(float(MoxValue::ToInteger(b)) - MoxValue::ToNumber(a)) < tolerance));
    }
    if (IsFloat(b))
        return Result(2, Bool(std::fabs(MoxValue::ToNumber(b) - MoxValue::ToNumber(a)) < tolerance));
    Result(2, Bool(a == b));
}

// Always joins as text, with no version-7 test, so an undefined operand adds whatever text
// ToString gives it.
void StringAdd()
{
    Operands o;
    Result(2, NewString(Text(o.a) + Text(o.b)));
}

void ToIntegerAction()
{
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    if (Version7() && Undefined(b))
        return Result(1, Undef());
    Result(1, Int(MoxValue::ToInteger(b)));
}

void ToNumberAction()
{
    // Returning without Result is enough, because the operand itself is the answer and keeps its
    // slot.
    if (S().NumberKindAt(0))
        return; // a number stays as it is
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    if (IsNumber(b))
        return;
    if (MoxIsNaN(b) || (Version7() && Undefined(b)))
        return Result(1, Undef());
    // The dot decides the kind of the result: "12" becomes an integer and "12.5" a float.
    if (Text(b).find('.') == std::string::npos)
        return Result(1, Int(MoxValue::ToInteger(b)));
    Result(1, Float(MoxValue::ToNumber(b)));
}

void ToStringAction()
{
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    if (IsString(b))
        return;
    Result(1, NewString(Text(b)));
}

void StringLength()
{
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    QvString text;
    MoxValue::ToString(b, text);
    Result(1, Int(text.GetLength()));
}

void StringExtract()
{
    // The count is on top, the start position below it and the source text third, so Result has to
    // replace three values.
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    MoxValue* a = S().GetSize() > 1 ? S().Peek(1) : Undef();
    MoxValue* source = S().GetSize() > 2 ? S().Peek(2) : Undef();
    const int32_t count = MoxValue::ToInteger(b);
    int32_t index = MoxValue::ToInteger(a);
    // Zero and negative positions also mean the first character.
    index = index > 0 ? index - 1 : 0; // positions in the script count from 1
    QvString text;
    MoxValue::ToString(source, text);
    const int32_t length = text.UTF8Length();
    QvString part;
    // A negative count takes the rest of the text, and a larger one is limited to what remains.
    // "hello" with position 2 and count 10 has index 1 and length 5, so 4 characters are taken:
    // "ello". Comparing with length - index avoids an index + count that could overflow.
    if (count != 0 && index < length)
        part = count < 0 ? text.UTF8Mid(index) : text.UTF8Mid(index, count < length - index ? count : length - index);
    Result(3, MoxStringValue::Create(part.CStr()));
}

void AsciiToChar()
{
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    // Applies in every script version, not only under the version-7 rule.
    if (Undefined(b))
        return Result(1, Undef());
    QvString c;
    c.FromCharacter(MoxValue::ToInteger(b));
    Result(1, MoxStringValue::Create(c.CStr()));
}

void TypeOf()
{
    MoxValue* b = S().GetSize() > 0 ? S().Peek(0) : Undef();
    const QvString* name = MoxTypeOfName(b);
    // A kind without a name still replaces the operand, with an empty string, so the stack depth
    // stays as the script expects.
    Result(1, MoxStringValue::Create(name ? name->CStr() : ""));
}

// Only reports; the stack is neither read nor changed.
void Unsupported() { MoxReportAssert("false", __FILE__, __LINE__); }

} // namespace MoxActions
