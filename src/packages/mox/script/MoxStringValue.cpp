/*
 * Implements script strings: the reuse of dead string values and the native methods scripts call
 * on them. Create takes a value from the recycled list when there is one, and Recycle puts a dead
 * one back at its head. Member lookup enters through GetStringMember, which answers length itself
 * and leaves methods to FindMethod and its cache of function values. Some methods accept a
 * receiver of another kind by converting it to text, while charAt, charCodeAt and a split with a
 * separator need one that has a string of its own. Results are new values, so the receiver's text
 * stays as it was.
 */
#include "packages/mox/script/MoxStringValue.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxConvert.h"

#include <climits>

namespace {
MoxStringValue* spRecycled = nullptr;
} // namespace

MoxStringValue::MoxStringValue(const char* text) : MoxCountedValue(MoxVFT_StringValue), str(text) {}

MoxStringValue::~MoxStringValue() = default;

MoxStringValue* MoxStringValue::RecycledHead() { return spRecycled; }
void MoxStringValue::SetRecycledHead(MoxStringValue* head) { spRecycled = head; }

MoxStringValue* MoxStringValue::Create(const char* text)
{
    if (!text)
        text = "";
    MoxStringValue* s = spRecycled;
    if (!s)
        return new MoxStringValue(text);
    MOX_ASSERT(s->getVtblIndex() == MoxVFT_StringValue, "pNewString->getVtblIndex() == MoxVFT_StringValue");
    MOX_ASSERT(s->getRefCount() == 0, "pNewString->getRefCount() == 0");
    // A reused value does not pass through the constructor, so the steps that make it a fresh,
    // empty temporary are done by hand from here on.
    s->QueueNew();
    if (s->str.GetLength() != 0)
        s->str.Reserve(0);
    // The head must move on before mpNext is cleared, or the rest of the list would be lost.
    spRecycled = s->mpNext;
    s->mpNext = nullptr;
    if (*text)
        s->str = text;
    return s;
}

void MoxStringValue::Recycle()
{
    // Both Destroy and Finalize end here: the value is not deleted but becomes the head, so the
    // next Create takes it first.
    mpNext = spRecycled;
    spRecycled = this;
    // A large buffer is given up now; otherwise one long text would hold its memory for as long as
    // the value waits in the list.
    if (str.HasCapacityAbove(kKeptCapacity))
        str.Clear();
}

// ---- String members ----

namespace {

// The numbers index sMethods. kToUpperCase must stay last, because it sizes that table and ends
// the loop in ReleaseNatives.
enum StringMember {
    kLength = 1, kCharAt, kCharCodeAt, kConcat, kFromCharCode, kIndexOf, kLastIndexOf, kSlice, kSplit,
    kSubstr, kSubstring, kToLowerCase, kToUpperCase,
};

struct MemberName {
    const char* name;
    int32_t id;
    MoxNativeFn fn;
    // Set for methods whose result is a number, so that a call can deliver it without making a
    // value; null for the others.
    MoxNativeNumberFn numberFn = nullptr;
};

const MemberName kMembers[] = {
    {"length", kLength, nullptr},
    {"charAt", kCharAt, &MoxStringValue::CharAt},
    {"charCodeAt", kCharCodeAt, &MoxStringValue::CharCodeAt},
    {"concat", kConcat, &MoxStringValue::Concat},
    {"fromCharCode", kFromCharCode, &MoxStringValue::FromCharCode},
    {"indexOf", kIndexOf, &MoxStringValue::IndexOf, &MoxStringValue::IndexOfNumber},
    {"lastIndexOf", kLastIndexOf, &MoxStringValue::LastIndexOf, &MoxStringValue::LastIndexOfNumber},
    {"slice", kSlice, &MoxStringValue::Slice},
    {"split", kSplit, &MoxStringValue::Split},
    {"substr", kSubstr, &MoxStringValue::Substr},
    {"substring", kSubstring, &MoxStringValue::Substring},
    {"toLowerCase", kToLowerCase, &MoxStringValue::ToLowerCase},
    {"toUpperCase", kToUpperCase, &MoxStringValue::ToUpperCase},
};

// Filled by FindMethod on demand. Entries 0 and kLength stay null, since length is a number and
// not a method.
MoxNativeFunction* sMethods[kToUpperCase + 1] = {};

MoxValue* Undefined() { return MoxValue::GetUndefined(); }
MoxValue* Arg(int32_t i, int32_t argc) { return gMoxActionInterpreter.Arg(i, argc); }
// Argument i as an integer, read in place when it is a number (no value is made for it).
int32_t IntArg(int32_t i, int32_t argc) { return gMoxActionInterpreter.ArgInteger(i, argc); }

MoxStringValue* NewText(const QvString& text)
{
    MoxStringValue* s = MoxStringValue::CreateEmpty();
    s->SetText(text);
    return s;
}

// The receiver's text: its string conversion.
QvString ReceiverText(MoxValue* self)
{
    // A null receiver gives an empty text.
    QvString text;
    if (self)
        MoxValue::ToString(self, text);
    return text;
}

// The receiver's own string for the methods that require one; reports the cast otherwise.
const QvString* OwnString(MoxValue* self)
{
    // A String object is tested first because its text is reached through its own accessor. The
    // pointer returned refers to the receiver's string, so it must not be used after the receiver
    // is gone.
    if (self && self->getVtblIndex() == MoxVFT_StringObject)
        return MoxStringObjectText(self);
    MoxStringValue* s = self ? self->AsString() : nullptr;
    if (!self)
        MoxReportAssert("isString()", __FILE__, __LINE__);
    return s ? &s->str : nullptr;
}

// A value's string conversion, read in place when the value is a valid string (whose own text
// the conversion gives); `scratch` holds any other's.
const QvString& TextRef(MoxValue* v, QvString& scratch)
{
    // The reference returned may be the value's own string or the scratch, so callers must keep
    // both alive while they use it.
    if (v && v->IsValid())
        return MoxValue::GetStringRef(v, scratch);
    MoxValue::ToString(v, scratch);
    return scratch;
}

// ReceiverText and ArgText, read in place where they can be.
const QvString& ReceiverTextRef(MoxValue* self, QvString& scratch) { return self ? TextRef(self, scratch) : scratch; }
const QvString& ArgTextRef(int32_t i, int32_t argc, QvString& scratch) { return TextRef(Arg(i, argc), scratch); }

QvString ArgText(int32_t i, int32_t argc)
{
    QvString text;
    MoxValue::ToString(Arg(i, argc), text);
    return text;
}

} // namespace

MoxValue* MoxStringValue::FindMethod(const QvString& name)
{
    for (const MemberName& m : kMembers) {
        if (m.id != kLength && name.Equals(m.name))
            return MoxCachedMethod(sMethods[m.id], m.fn, m.numberFn);
    }
    return nullptr;
}

MoxValue* MoxStringValue::GetStringMember(MoxValue* receiver, const QvString& name)
{
    if (receiver) {
        // The length is that of the receiver's string conversion, counted in UTF-8 characters and
        // not in bytes.
        if (name.Equals("length"))
            return MoxInteger::Create(ReceiverText(receiver).UTF8Length());
        if (MoxValue* method = FindMethod(name))
            return method;
    }
    // With a receiver, only names without an exact match get this far: "charat" is reported and
    // still answered with null.
    for (const MemberName& m : kMembers) {
        if (name.EqualsI(m.name)) {
            MoxDebugPrintf(0, "MoxString: Incorrect case for '%s'.\n", name.CStr());
            MOX_ASSERT(false, "0");
            break;
        }
    }
    return nullptr;
}

void MoxStringValue::ReleaseNatives()
{
    for (int32_t id = kCharAt; id <= kToUpperCase; ++id)
        MoxReleaseCachedMethod(sMethods[id]);
}

MoxValue* MoxStringValue::CharAt(MoxValue* self, int32_t argc)
{
    const QvString* s = OwnString(self);
    if (!s || argc < 1)
        return Undefined();
    const int32_t i = IntArg(0, argc);
    // The sign is tested before the lookup. A negative index and one with no character behind it
    // both give undefined, not an empty string.
    const char* p = i >= 0 ? s->UTF8PointerAt(i) : nullptr;
    if (!p)
        return Undefined();
    QvString one;
    one.UTF8Append(p, 1);
    return NewText(one);
}

MoxValue* MoxStringValue::CharCodeAt(MoxValue* self, int32_t argc)
{
    const QvString* s = OwnString(self);
    if (!s || argc < 1)
        return Undefined();
    const int32_t i = IntArg(0, argc);
    const char* p = i >= 0 ? s->UTF8PointerAt(i) : nullptr;
    if (!p)
        return Undefined();
    QvString code;
    // The code is returned as decimal text and not as a number: "A" gives the string "65".
    code.Format("%d", UTF8_GetCharacter(p));
    return NewText(code);
}

MoxValue* MoxStringValue::Concat(MoxValue* self, int32_t argc)
{
    QvString text = ReceiverText(self);
    for (int32_t i = 0; i < argc; ++i)
        MoxValue::AppendToString(Arg(i, argc) ? Arg(i, argc) : Undefined(), text);
    return NewText(text);
}

MoxValue* MoxStringValue::FromCharCode(MoxValue*, int32_t argc)
{
    // Reserves two bytes for each argument, so three arguments start with room for six. A negative
    // count is made 0 first, because as an unsigned number it would ask for a huge buffer.
    QvString text(QvString::Capacity{uint32_t(argc > 0 ? argc : 0) * 2u});
    for (int32_t i = 0; i < argc; ++i) {
        QvString one;
        one.FromCharacter(IntArg(i, argc));
        text += one;
    }
    return NewText(text);
}

MoxValue* MoxStringValue::IndexOfNumber(MoxValue* self, int32_t argc, MoxNumber& out)
{
    if (argc < 1)
        return Undefined();
    QvString textScratch, searchScratch;
    const QvString& text = ReceiverTextRef(self, textScratch);
    const QvString& search = ArgTextRef(0, argc, searchScratch);
    int32_t start = 0;
    if (argc == 2) {
        MOX_ASSERT(gMoxActionInterpreter.stack.NumberKindAt(1) != MoxSlot::kNotNumber,
                   "pStartOffset->isInteger() || pStartOffset->isFloat()");
        start = IntArg(1, argc);
        // A negative offset searches from the beginning, so -3 acts as 0.
        if (start < 0)
            start = 0;
    }
    out = MoxNumber::Integer(text.UTF8Find(search.CStr(), start));
    return nullptr;
}

MoxValue* MoxStringValue::IndexOf(MoxValue* self, int32_t argc)
{
    // Wraps the number form, so both forms share one search and cannot drift apart.
    return MoxNativeValueOf<&MoxStringValue::IndexOfNumber>(self, argc);
}

MoxValue* MoxStringValue::LastIndexOfNumber(MoxValue* self, int32_t argc, MoxNumber& out)
{
    if (argc < 1)
        return Undefined();
    QvString textScratch, searchScratch;
    const QvString& text = ReceiverTextRef(self, textScratch);
    const QvString& search = ArgTextRef(0, argc, searchScratch);
    // Without an offset the backward search starts at the end of the text.
    const int32_t start = argc == 1 ? text.GetLength() : IntArg(1, argc);
    out = MoxNumber::Integer(text.ReverseFind(search.CStr(), start));
    return nullptr;
}

MoxValue* MoxStringValue::LastIndexOf(MoxValue* self, int32_t argc)
{
    return MoxNativeValueOf<&MoxStringValue::LastIndexOfNumber>(self, argc);
}

MoxValue* MoxStringValue::Slice(MoxValue* self, int32_t argc)
{
    if (argc < 1)
        return Undefined();
    const QvString text = ReceiverText(self);
    const int32_t length = text.UTF8Length();
    int64_t start = IntArg(0, argc);
    int64_t end = argc > 1 ? IntArg(1, argc) : 9999999;
    // Negative positions count from the end, and only then are both clamped to the text. For
    // "hello", slice(-3, -1) gives start 2 and end 4, hence "ll"; a start of -9 becomes -4 and
    // then 0.
    if (start < 0)
        start += length;
    if (end < 0)
        end += length;
    start = start < 0 ? 0 : (start > length ? length : start);
    end = end < 0 ? 0 : (end > length ? length : end);
    // Reversed positions give an empty string here, whereas Substring swaps them.
    if (end <= start)
        return NewText(QvString());
    return NewText(text.UTF8Mid(int32_t(start), int32_t(end - start)));
}

MoxValue* MoxStringValue::Split(MoxValue* self, int32_t argc)
{
    const QvString* own = OwnString(self);
    MoxArray* array = new MoxArray();
    if (!array)
        return Undefined();
    // Without a separator the array holds the receiver itself, not a copy of its text. This comes
    // before the test of own, so a receiver that has no string is accepted too.
    if (argc < 1) {
        if (self)
            array->Append(self);
        return array;
    }
    if (!own)
        return array;
    const QvString separator = ArgText(0, argc);
    const int32_t limit = argc > 1 ? IntArg(1, argc) : 999999;
    const QvString text = *own;
    if (separator.GetLength() > 0) {
        int32_t p = 0;
        for (int32_t j = 0; j < limit; ++j) {
            // Once p reaches the end nothing more is searched, and the last piece is empty. "a,b,"
            // yields "a" and "b" with p at 4, then an empty string. When the limit is reached
            // first, the remaining text is dropped: "a,b,c" with limit 2 gives "a" and "b".
            const int32_t f = p < text.GetLength() ? text.Find(separator.CStr(), p) : -1;
            if (f >= 0) {
                array->SetAtGrow(j, NewText(text.Mid(p, f - p)));
                p = f + separator.GetLength();
            } else {
                array->SetAtGrow(j, NewText(p < text.GetLength() ? text.Mid(p) : QvString()));
                break;
            }
        }
    } else {
        // An empty separator cuts the text into single characters. The pointer differences are
        // byte offsets, so a character of several bytes stays whole. An empty text gives an empty
        // array, unlike the branch above, which gives one empty string.
        const char* p = text.CStr();
        for (int32_t i = 0; i < limit && *p; ++i) {
            const char* next = UTF8_GetNextCharacter(p, nullptr);
            array->SetAtGrow(i, NewText(text.Mid(int32_t(p - text.CStr()), int32_t(next - p))));
            p = next;
        }
    }
    return array;
}

MoxValue* MoxStringValue::Substr(MoxValue* self, int32_t argc)
{
    if (argc < 1)
        return Undefined();
    const QvString text = ReceiverText(self);
    int32_t start = IntArg(0, argc);
    int32_t count = argc > 1 ? IntArg(1, argc) : 9999999;
    // A negative start counts from the end: for "hello", -3 becomes 2, so substr(-3, 2) gives
    // "ll".
    if (start < 0)
        start += text.UTF8Length();
    // A start still negative widens the count by its magnitude: keep that sum in range.
    if (start < 0 && count > INT32_MAX + start)
        count = INT32_MAX + start;
    return NewText(text.UTF8Mid(start, count));
}

MoxValue* MoxStringValue::Substring(MoxValue* self, int32_t argc)
{
    if (argc < 1)
        return Undefined();
    const QvString text = ReceiverText(self);
    int32_t a = IntArg(0, argc);
    int32_t b = argc > 1 ? IntArg(1, argc) : 9999999;
    // The swap comes before the clamping. For "hello", substring(3, -1) becomes -1 to 3, then 0 to
    // 3, and gives "hel".
    if (b < a) {
        const int32_t t = a;
        a = b;
        b = t;
    }
    a = a < 0 ? 0 : a;
    b = b < 0 ? 0 : b;
    // The end is not limited to the text's length here, so UTF8Mid may be given a count that
    // reaches past the end, as it is with the default of 9999999.
    return NewText(text.UTF8Mid(a, int32_t(int64_t(b) - a)));
}

MoxValue* MoxStringValue::ToLowerCase(MoxValue* self, int32_t)
{
    QvString text = ReceiverText(self);
    text.UTF8MakeLower();
    return NewText(text);
}

MoxValue* MoxStringValue::ToUpperCase(MoxValue* self, int32_t)
{
    QvString text = ReceiverText(self);
    text.UTF8MakeUpper();
    return NewText(text);
}
