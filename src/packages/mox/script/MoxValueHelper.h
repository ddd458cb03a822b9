#pragma once
// What the host uses to build values for scripts and to read the values scripts hand back,
// without knowing the value classes. Everything here runs on the runtime's thread, inside a
// runtime call or a native call.
//
// Values made by the factory are temporaries: the host hands them on, or takes a reference
// before the next drain of the release-at-end list.
#include <cstdint>

class MoxValue;
class QvString;

namespace MoxValueFactory {
MoxValue* CreateString(const char* text);
MoxValue* CreateStringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
MoxValue* CreateInteger(int32_t value);
MoxValue* CreateFloat(float value);
MoxValue* CreateBoolean(bool value);
// A new array of `count` elements taken from `values` (each must be given).
MoxValue* CreateArray(int32_t count, MoxValue* const* values);
MoxValue* GetUndefined();
} // namespace MoxValueFactory

// Typed reads. Each answers true when it found the value and wrote the output; on false the
// output is untouched. A missing output, a value without a property hash, a value of the wrong
// kind or a missing entry all answer false.
//   Member:       the object's property-hash entry of that name.
//   Element:      the array's element at the index (at or beyond the length: reported, then
//                 read as undefined).
//   ArrayMember:  the entry of that name in the array's own property hash.
// Texts are copied into a buffer of `size` bytes, cut to fit and always terminated.
namespace MoxValueHelper {
MoxValue* GetMember(MoxValue* object, const char* name);
MoxValue* GetMember(MoxValue* object, const QvString& name);

bool GetMemberInt(MoxValue* object, const char* name, int32_t* out);
bool GetMemberFloat(MoxValue* object, const char* name, float* out);
bool GetMemberBool(MoxValue* object, const char* name, bool* out);
bool GetMemberString(MoxValue* object, const char* name, char* out, uint32_t size);

bool GetElementInt(MoxValue* array, int32_t index, int32_t* out);
bool GetElementFloat(MoxValue* array, int32_t index, float* out);
bool GetElementBool(MoxValue* array, int32_t index, bool* out);
bool GetElementString(MoxValue* array, int32_t index, char* out, uint32_t size);

bool GetArrayMemberInt(MoxValue* array, const char* name, int32_t* out);
bool GetArrayMemberFloat(MoxValue* array, const char* name, float* out);
bool GetArrayMemberBool(MoxValue* array, const char* name, bool* out);
bool GetArrayMemberString(MoxValue* array, const char* name, char* out, uint32_t size);
} // namespace MoxValueHelper

// Short forms over an array that may be missing.
MoxValue* MoxArrayGetAt(MoxValue* array, int32_t index);      // null without an array
void MoxArraySetAt(MoxValue* array, int32_t index, MoxValue* value); // grows; negative ignored
int32_t MoxArrayGetLength(MoxValue* array);                   // 0 without an array

const char* MoxGetVersionString();

// Short forms the game's script bridges use to build values and fill objects. Texts are cut to
// kMoxMakeTextMax bytes.
constexpr int32_t kMoxMakeTextMax = 2048;
MoxValue* MoxMakeBool(bool value);
MoxValue* MoxMakeInt(int32_t value);
MoxValue* MoxMakeFloat(float value);
MoxValue* MoxMakeText(const char* text);
MoxValue* MoxMakeArray(int32_t count, MoxValue* const* values);
// Store a member on an object: its own members first (SetMember), else its property hash;
// false when the object is missing or has neither.
bool MoxSetMember(MoxValue* object, const char* name, MoxValue* value);
bool MoxSetMemberInt(MoxValue* object, const char* name, int32_t value);
bool MoxSetMemberFloat(MoxValue* object, const char* name, float value);
bool MoxSetMemberBool(MoxValue* object, const char* name, bool value);
bool MoxSetMemberText(MoxValue* object, const char* name, const char* text);
