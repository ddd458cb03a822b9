/*
 * Translates between plain C++ types and script values for the host, and keeps no state of its own
 * between calls. A typed read has two halves: a lookup that gives a value or null, and a Write
 * function that turns null into false or converts the value into the caller's output. Building
 * goes the other way, with the MoxMake forms passing through MoxValueFactory and the typed
 * MoxSetMember forms making a value and then storing it. Lookups read the property hash or the
 * array elements, while storing tries the object's own SetMember first.
 */
#include "packages/mox/script/MoxValueHelper.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstdarg>
#include <cstring>

namespace MoxValueFactory {

MoxValue* CreateString(const char* text)
{
    MOX_ASSERT(text != nullptr, "szValue != NULL");
    // A null text is reported and still gives a value, holding an empty text.
    return MoxStringValue::Create(text ? text : "");
}

MoxValue* CreateStringFormat(const char* format, ...)
{
    MOX_ASSERT(format != nullptr, "szFormat != NULL");
    // Created before the format is checked, so a null format returns an empty string value and not
    // null.
    MoxStringValue* s = MoxStringValue::CreateEmpty();
    if (format) {
        va_list args;
        va_start(args, format);
        s->str.FormatV(format, args);
        va_end(args);
    }
    return s;
}

MoxValue* CreateInteger(int32_t value) { return MoxInteger::Create(value); }
MoxValue* CreateFloat(float value) { return MoxFloat::Create(value); }
MoxValue* CreateBoolean(bool value) { return MoxBoolean::Get(value ? 1 : 0); }

MoxValue* CreateArray(int32_t count, MoxValue* const* values)
{
    MOX_ASSERT(count <= 0 || values != nullptr, "pMoxValue != NULL");
    // A count of 0 or less gives an empty array without a report. A positive count with no list is
    // reported first and then gives an empty array as well.
    if (count <= 0 || !values)
        return new MoxArray();
    return new MoxArray(count, values);
}

MoxValue* GetUndefined() { return MoxValue::GetUndefined(); }

} // namespace MoxValueFactory

namespace {

// Looks in the property hash alone. A member that MoxSetMember stored through the object's
// SetMember is found here only if it ended up in that hash.
MoxValue* MemberOf(MoxValue* object, const QvString& name)
{
    if (!object || !object->ContainsNativeHashVirtual())
        return nullptr;
    MoxNativeHash* hash = object->GetNativeHash();
    return hash ? hash->Get(name) : nullptr;
}

MoxValue* ElementOf(MoxValue* array, int32_t index)
{
    // isArray must hold before the cast below, which checks nothing itself.
    if (!array || !array->ContainsNativeHashVirtual() || !array->isArray())
        return nullptr;
    return static_cast<MoxArray*>(array)->GetAt(index);
}

MoxValue* ArrayMemberOf(MoxValue* array, const char* name)
{
    // Unlike MemberByName, this refuses an object that isn't an array even if it has an entry of
    // that name.
    if (!array || !name || !array->isArray())
        return nullptr;
    return MemberOf(array, QvString(name));
}

bool WriteInt(MoxValue* v, int32_t* out)
{
    // A missing output is a caller's mistake and is reported. A missing value is an ordinary
    // answer and just gives false.
    MOX_ASSERT(out != nullptr, "pOutInteger != NULL");
    if (!out || !v)
        return false;
    *out = MoxValue::ToInteger(v);
    return true;
}

bool WriteFloat(MoxValue* v, float* out)
{
    MOX_ASSERT(out != nullptr, "pOutFloat != NULL");
    if (!out || !v)
        return false;
    *out = MoxValue::ToNumber(v);
    return true;
}

// The result says whether a value was found; the flag itself is in `*out`. Conversion follows
// ToBoolean, so the text "0" gives true in version 7 and false in other versions.
bool WriteBool(MoxValue* v, bool* out)
{
    MOX_ASSERT(out != nullptr, "pOutBool != NULL");
    if (!out || !v)
        return false;
    *out = MoxValue::ToBoolean(v);
    return true;
}

// The text cut to the buffer and always terminated (a plain strncpy would leave a text of
// `size` bytes or more unterminated).
bool WriteString(MoxValue* v, char* out, uint32_t size)
{
    MOX_ASSERT(out != nullptr, "pOutString != NULL");
    // A size of 0 is refused because not even the terminator would fit.
    if (!out || !v || size == 0)
        return false;
    // The full length that ToCString returns is dropped, so a cut text still answers true: "hello"
    // into 4 bytes leaves "hel".
    MoxValue::ToCString(v, out, size);
    return true;
}

MoxValue* MemberByName(MoxValue* object, const char* name)
{
    // The name is checked before a QvString is built from it.
    return name ? MemberOf(object, QvString(name)) : nullptr;
}

} // namespace

namespace MoxValueHelper {

MoxValue* GetMember(MoxValue* object, const char* name)
{
    // The typed GetMember forms below go straight to MemberByName, so there a null object gives
    // false without this report.
    MOX_ASSERT(object != nullptr, "pValue != NULL");
    return MemberByName(object, name);
}

MoxValue* GetMember(MoxValue* object, const QvString& name)
{
    MOX_ASSERT(object != nullptr, "pValue != NULL");
    return MemberOf(object, name);
}

bool GetMemberInt(MoxValue* o, const char* n, int32_t* out) { return WriteInt(MemberByName(o, n), out); }
bool GetMemberFloat(MoxValue* o, const char* n, float* out) { return WriteFloat(MemberByName(o, n), out); }
bool GetMemberBool(MoxValue* o, const char* n, bool* out) { return WriteBool(MemberByName(o, n), out); }
bool GetMemberString(MoxValue* o, const char* n, char* out, uint32_t size)
{
    return WriteString(MemberByName(o, n), out, size);
}

// The lookup runs first and passes null on for anything that isn't an array, which WriteInt turns
// into false.
bool GetElementInt(MoxValue* a, int32_t i, int32_t* out) { return WriteInt(ElementOf(a, i), out); }
bool GetElementFloat(MoxValue* a, int32_t i, float* out) { return WriteFloat(ElementOf(a, i), out); }
bool GetElementBool(MoxValue* a, int32_t i, bool* out) { return WriteBool(ElementOf(a, i), out); }
bool GetElementString(MoxValue* a, int32_t i, char* out, uint32_t size)
{
    return WriteString(ElementOf(a, i), out, size);
}

bool GetArrayMemberInt(MoxValue* a, const char* n, int32_t* out) { return WriteInt(ArrayMemberOf(a, n), out); }
bool GetArrayMemberFloat(MoxValue* a, const char* n, float* out) { return WriteFloat(ArrayMemberOf(a, n), out); }
bool GetArrayMemberBool(MoxValue* a, const char* n, bool* out) { return WriteBool(ArrayMemberOf(a, n), out); }
bool GetArrayMemberString(MoxValue* a, const char* n, char* out, uint32_t size)
{
    return WriteString(ArrayMemberOf(a, n), out, size);
}

} // namespace MoxValueHelper

MoxValue* MoxArrayGetAt(MoxValue* array, int32_t index)
{
    if (!array)
        return nullptr;
    // A missing array is accepted silently, but a value of another kind is reported before null is
    // returned.
    MOX_ASSERT(array->isArray(), "isArray()");
    if (!array->isArray())
        return nullptr;
    return static_cast<MoxArray*>(array)->GetAtSafe(index);
}

void MoxArraySetAt(MoxValue* array, int32_t index, MoxValue* value)
{
    if (!array)
        return;
    MOX_ASSERT(array->isArray(), "isArray()");
    // A negative index is dropped without a report, before SetAtGrow could see it.
    if (!array->isArray() || index < 0)
        return;
    static_cast<MoxArray*>(array)->SetAtGrow(index, value);
}

int32_t MoxArrayGetLength(MoxValue* array)
{
    if (!array)
        return 0;
    MOX_ASSERT(array->isArray(), "isArray()");
    return array->isArray() ? static_cast<MoxArray*>(array)->GetLength() : 0;
}

const char* MoxGetVersionString() { return "Mox-2.05.03 built on Fri Oct 19 17:8:3 2007"; }

MoxValue* MoxMakeBool(bool value) { return MoxValueFactory::CreateBoolean(value); }
MoxValue* MoxMakeInt(int32_t value) { return MoxValueFactory::CreateInteger(value); }
MoxValue* MoxMakeFloat(float value) { return MoxValueFactory::CreateFloat(value); }

MoxValue* MoxMakeText(const char* text)
{
    if (!text)
        text = "";
    // strnlen stops at the limit, so a very long text is not scanned to its end.
    const size_t n = strnlen(text, kMoxMakeTextMax);
    // The limit includes the terminator: 2047 bytes pass whole, while a text of 2048 or more keeps
    // its first 2047.
    if (n < size_t(kMoxMakeTextMax))
        return MoxValueFactory::CreateString(text);
    char cut[kMoxMakeTextMax];
    std::memcpy(cut, text, kMoxMakeTextMax - 1);
    cut[kMoxMakeTextMax - 1] = '\0';
    return MoxValueFactory::CreateString(cut);
}

MoxValue* MoxMakeArray(int32_t count, MoxValue* const* values) { return MoxValueFactory::CreateArray(count, values); }

bool MoxSetMember(MoxValue* object, const char* name, MoxValue* value)
{
    // A null value is refused, so this can't be used to clear a member.
    if (!object || !name || !value || !object->IsValid())
        return false;
    const QvString key(name);
    // When the object takes the member itself, the hash is not touched. The hash is the fallback
    // for names that SetMember turns down.
    if (object->SetMember(key, value))
        return true;
    MoxNativeHash* hash = object->GetNativeHash();
    if (!hash)
        return false;
    hash->Set(key, value);
    return true;
}

// The value is made before the object and name are checked, so a refused store leaves behind an
// unused temporary.
bool MoxSetMemberInt(MoxValue* o, const char* n, int32_t v) { return MoxSetMember(o, n, MoxMakeInt(v)); }
bool MoxSetMemberFloat(MoxValue* o, const char* n, float v) { return MoxSetMember(o, n, MoxMakeFloat(v)); }
bool MoxSetMemberBool(MoxValue* o, const char* n, bool v) { return MoxSetMember(o, n, MoxMakeBool(v)); }
bool MoxSetMemberText(MoxValue* o, const char* n, const char* t) { return MoxSetMember(o, n, MoxMakeText(t)); }
