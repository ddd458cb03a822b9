#pragma once
// The host's way into the scripts of the loaded movies: variables read and written by path from
// _level0, script functions called with text or value arguments, and the global extension
// objects scripts see by name. Every entry holds the runtime lock. Result texts go into the
// caller's buffer of `size` bytes, cut to fit and always terminated.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

class MoxValue;
class MoxExtObject;

// At most this many arguments per call; more is reported and the call is refused.
constexpr int32_t kMoxMaxCallArguments = 31;

// Reads `count` text arguments from `args` into `texts` (none when the count is out of range, which
// the list forms refuse).
void MoxGatherTextArguments(int32_t count, va_list args, const char** texts);

void MoxSetVariable(const char* path, const char* text);
// False (and an empty text) when there is no _level0 to read from.
bool MoxGetVariable(const char* path, char* out, uint32_t size);

// Calls the function named by `name` (a variable path from the this-object): the object at
// `objectPath` from _level0, or _level0 itself. Arguments are texts (string values are made for
// them) or values. The result's text goes to `result` when given. False when the call was
// refused (too many arguments, no this-object).
bool MoxCallFunction(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count, ...);
bool MoxCallFunctionV(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                      const char* const* texts);
bool MoxCallFunctionValues(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count, ...);
bool MoxCallFunctionValuesV(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                            MoxValue* const* values);
// As above on a given this-object (null: _level0).
bool MoxCallMethodValues(const char* name, char* result, uint32_t size, MoxValue* self, int32_t count, ...);
bool MoxCallMethodValuesV(const char* name, char* result, uint32_t size, MoxValue* self, int32_t count,
                          MoxValue* const* values);

// Global extension objects: stored in the global-extension object under their command name
// after their RegisterCommands ran. A name registered twice, or unregistered while absent, is
// reported and changes nothing.
void MoxRegisterGlobalExtObject(MoxExtObject* object);
void MoxUnregisterGlobalExtObject(MoxExtObject* object);
void MoxUnregisterGlobalExtObjectByName(const char* name);

// Small entries.
bool MoxValidate();
void MoxSetSkipCallOption(uint8_t option);
void MoxBreakAfterAssert(bool flag);
