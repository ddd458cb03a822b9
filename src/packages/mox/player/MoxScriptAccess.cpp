/*
 * Reads, writes and calls into the scripts of the loaded movies on the host's behalf, turning C
 * strings into script values and results back into text. The variadic forms gather their arguments
 * into a fixed array and pass it to the matching list form, which takes the runtime lock and ends
 * in the shared Call. Call runs the function on the interpreter's stack and brings the stack back
 * to its starting height. Global extension objects go in and out of one hash keyed by command
 * name, under the same lock.
 */
#include "packages/mox/player/MoxScriptAccess.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxExtObject.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"


namespace {

// Holds the runtime lock for a scope, so the many early returns below release it too. Copying is
// deleted because a copy would unlock a second time.
class Locked {
public:
    Locked() { MoxLock(); }
    ~Locked() { MoxUnlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// A null or zero-sized buffer is skipped, so callers can pass null when they don't want the text.
// A null value writes just the terminator, which is how callers empty the buffer before they can
// fail.
void WriteText(MoxValue* value, char* out, uint32_t size)
{
    if (!out || size == 0)
        return;
    if (value)
        MoxValue::ToCString(value, out, size);
    else
        out[0] = '\0';
}

// Accepts 0 to 31 inclusive. It has to run before a count is used as an index, because the
// argument arrays below hold exactly 31 entries.
bool CountFits(int32_t count)
{
    const bool fits = count >= 0 && count <= kMoxMaxCallArguments;
    MOX_ASSERT(fits, "nNumParams >= 0 && nNumParams < MOX_ARRAYSIZE(apStrings)");
    return fits;
}

// The object at `path` from _level0, or _level0 itself without a path.
MoxValue* ThisObject(const char* path)
{
    MoxValue* level0 = MoxGetLevel(0);
    if (!path || !level0)
        return level0;
    // A path that leads to no valid value gives null rather than _level0, so Call refuses instead
    // of running the function on the wrong object.
    MoxValue* v = MoxLookupVariable(level0, nullptr, path, true, true, false);
    return v && v->IsValid() ? v : nullptr;
}

// The call itself, with the runtime lock held and the arguments counted by the caller.
bool Call(const char* name, char* result, uint32_t size, MoxValue* self, int32_t count, MoxValue* const* values)
{
    // Emptied before the checks, so a call refused below leaves an empty text and not the buffer's
    // old content.
    WriteText(nullptr, result, size);
    MOX_ASSERT(self != nullptr, "pThis");
    if (!self || !name)
        return false;
    MoxActionInterpreter& in = gMoxActionInterpreter;
    const MoxDebugCallRecord record{"MoxCallFunction", self, 0};
    const int32_t token = in.BeginScriptRun(record);
    // The stack may already hold an outer script's values. Only what lies above this height
    // belongs to this call.
    const int32_t base = in.stack.GetSize();
    bool pushed = true;
    // Arguments go on last to first, leaving the first on top: with three, values[2], values[1],
    // then values[0]. A null entry is passed as undefined, and the first failed push ends the
    // loop.
    for (int32_t i = count - 1; i >= 0 && pushed; --i)
        pushed = in.PushChecked(values[i] ? values[i] : MoxValue::GetUndefined());
    if (pushed) {
        MoxValue* function = MoxLookupVariable(self, nullptr, name, true, true, false);
        // The script may assign something else to this variable while it runs; the extra reference
        // keeps the function alive until the call is over.
        function->AddRef();
        in.CallValue(self, function, count, nullptr, nullptr);
        function->Release();
        if (in.stack.GetSize() > base) {
            // The text is copied out before the loop below pops the result.
            WriteText(in.stack.Peek(0), result, size);
        }
    }
    // Also removes the arguments already pushed when a later push failed, so both paths end at the
    // starting height.
    while (in.stack.GetSize() > base)
        in.stack.Pop();
    in.EndScriptRun(token, record);
    // True means the arguments went on and the call was made; it says nothing about what the
    // function returned.
    return pushed;
}

} // namespace

void MoxSetVariable(const char* path, const char* text)
{
    Locked hold;
    MoxValue* level0 = MoxGetLevel(0);
    if (!level0 || !path)
        return;
    MoxStringValue* s = MoxStringValue::CreateEmpty();
    // Our own reference keeps the string alive across the assignment; releasing it afterwards
    // leaves the variable as its only holder.
    s->AddRef();
    s->SetText(text ? text : "");
    MoxAssignVariable(level0, nullptr, path, s, true, true, false);
    s->Release();
}

// True means there was a _level0 and a path to look up. It does not tell whether the variable was
// defined.
bool MoxGetVariable(const char* path, char* out, uint32_t size)
{
    Locked hold;
    WriteText(nullptr, out, size);
    MoxValue* level0 = MoxGetLevel(0);
    if (!level0 || !path)
        return false;
    MoxValue* v = MoxLookupVariable(level0, nullptr, path, true, true, false);
    v->AddRef();
    WriteText(v, out, size);
    v->Release();
    return true;
}

bool MoxCallFunctionV(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                      const char* const* texts)
{
    Locked hold;
    if (!CountFits(count))
        return false;
    // Each text becomes a string value held by one reference until the call returns. A null text,
    // or a null list, gives empty strings, whereas a null in the value forms becomes undefined.
    MoxValue* values[kMoxMaxCallArguments] = {};
    for (int32_t i = 0; i < count; ++i) {
        values[i] = MoxStringValue::Create(texts && texts[i] ? texts[i] : "");
        values[i]->AddRef();
    }
    const bool ok = Call(name, result, size, ThisObject(objectPath), count, values);
    for (int32_t i = 0; i < count; ++i)
        values[i]->Release();
    return ok;
}

void MoxGatherTextArguments(int32_t count, va_list args, const char** texts)
{
    // An out-of-range count reads nothing, since `texts` has room for 31 entries only. The caller
    // keeps va_start and va_end.
    const int32_t gathered = count >= 0 && count <= kMoxMaxCallArguments ? count : 0;
    for (int32_t i = 0; i < gathered; ++i)
        texts[i] = va_arg(args, const char*);
}

bool MoxCallFunction(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count, ...)
{
    if (!CountFits(count))
        return false;
    const char* texts[kMoxMaxCallArguments] = {};
    va_list args;
    va_start(args, count);
    MoxGatherTextArguments(count, args, texts);
    va_end(args);
    return MoxCallFunctionV(name, result, size, objectPath, count, texts);
}

bool MoxCallFunctionValuesV(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count,
                            MoxValue* const* values)
{
    Locked hold;
    if (!CountFits(count))
        return false;
    // The values stay the caller's: no reference is taken or dropped on them here, unlike the
    // strings made by the text form.
    return Call(name, result, size, ThisObject(objectPath), count, values);
}

bool MoxCallFunctionValues(const char* name, char* result, uint32_t size, const char* objectPath, int32_t count, ...)
{
    if (!CountFits(count))
        return false;
    MoxValue* values[kMoxMaxCallArguments] = {};
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i)
        values[i] = va_arg(args, MoxValue*);
    va_end(args);
    return MoxCallFunctionValuesV(name, result, size, objectPath, count, values);
}

bool MoxCallMethodValuesV(const char* name, char* result, uint32_t size, MoxValue* self, int32_t count,
                          MoxValue* const* values)
{
    Locked hold;
    if (!CountFits(count))
        return false;
    // The object is given directly, so no path lookup takes place. If _level0 is missing as well,
    // Call gets null and refuses.
    return Call(name, result, size, self ? self : MoxGetLevel(0), count, values);
}

bool MoxCallMethodValues(const char* name, char* result, uint32_t size, MoxValue* self, int32_t count, ...)
{
    if (!CountFits(count))
        return false;
    MoxValue* values[kMoxMaxCallArguments] = {};
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i)
        values[i] = va_arg(args, MoxValue*);
    va_end(args);
    return MoxCallMethodValuesV(name, result, size, self, count, values);
}

void MoxRegisterGlobalExtObject(MoxExtObject* object)
{
    Locked hold;
    MOX_ASSERT(object != nullptr, "pExtObject != NULL");
    if (!object || !gpGlobalExtensionObject)
        return;
    const char* name = object->GetCommandName();
    const QvString key(name ? name : "");
    // Runs before the name is looked up, so it also runs for an object whose name turns out to be
    // taken; the hash then keeps the earlier entry.
    object->RegisterCommands();
    MoxNativeHash* globals = gpGlobalExtensionObject->GetNativeHash();
    const bool absent = globals->Get(key) == nullptr;
    MOX_ASSERT(absent, "NULL == gpGlobalExtensionObject->Lookup(&sObjName)");
    if (absent)
        globals->Set(key, object);
}

void MoxUnregisterGlobalExtObject(MoxExtObject* object)
{
    Locked hold;
    MOX_ASSERT(object != nullptr, "pExtObject != NULL");
    if (!object || !gpGlobalExtensionObject)
        return;
    // The hash may hold the last reference, so the object is kept alive until the removal is
    // finished.
    object->AddRef();
    const char* name = object->GetCommandName();
    const QvString key(name ? name : "");
    MoxNativeHash* globals = gpGlobalExtensionObject->GetNativeHash();
    const bool present = globals->Get(key) != nullptr;
    MOX_ASSERT(present, "NULL != gpGlobalExtensionObject->Lookup(&sObjName)");
    if (present)
        globals->Remove(key);
    object->Release();
}

void MoxUnregisterGlobalExtObjectByName(const char* name)
{
    Locked hold;
    MOX_ASSERT(name != nullptr, "pExtObjectName != NULL");
    if (!name || !gpGlobalExtensionObject)
        return;
    const QvString key(name);
    MoxNativeHash* globals = gpGlobalExtensionObject->GetNativeHash();
    MoxValue* stored = globals->Get(key);
    MOX_ASSERT(stored != nullptr, "NULL != gpGlobalExtensionObject->Lookup(&sObjName)");
    if (!stored)
        return;
    // Held across the removal for the same reason as in the form that takes the object.
    stored->AddRef();
    globals->Remove(key);
    stored->Release();
}

bool MoxValidate() { return true; }
void MoxSetSkipCallOption(uint8_t option) { gMoxActionInterpreter.skipCallOption = option; }

void MoxBreakAfterAssert(bool flag)
{
    if (flag)
        MoxDebugPrintf(0, "MoxBreakAfterAssert function is deprecated break in Aux library Assert Fail call if desired.\n");
}
