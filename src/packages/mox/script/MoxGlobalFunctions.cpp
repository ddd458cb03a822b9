/*
 * Implements the six script globals as native functions and hands out one cached function value
 * for each. A name lookup turns the name into an id, and the id picks both the cache slot and the
 * C++ callback. The callbacks read their arguments from the shared action interpreter by index,
 * bounded by argc. setInterval and clearInterval work on whichever timer set was last installed,
 * and do without one when it is null.
 */
#include "packages/mox/script/MoxGlobalFunctions.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxActionQueue.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionArithmetic.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxUrlCodec.h"

namespace {

// The order must match MoxGlobalFunctionId, because the index of a matching name is used as the
// id: "escape" sits at index 4, which is kMoxEscape.
const char* const kNames[kMoxGlobalFunctionCount] = {"setInterval", "clearInterval", "isNaN",
                                                      "unescape",    "escape",        "Boolean"};

MoxNativeFunction* sFunctions[kMoxGlobalFunctionCount] = {};
// Borrowed, not owned: whoever installs a timer set must replace it here before destroying it,
// since both interval functions call through this pointer.
MoxIntervalTimers* spTimers = nullptr;

void Print(const char* text)
{
    if (gMoxFuncs.pfnDebugPrint)
        gMoxFuncs.pfnDebugPrint("%s", text);
}

// A call that got as far as choosing a timer uses up one ID even when it fills none.
MoxValue* Refused(const char* text)
{
    // The ID is thrown away, so the IDs that scripts receive can have gaps after a refused call.
    MoxIntervalTimers::NextIntervalId();
    if (text)
        Print(text);
    return MoxValue::GetUndefined();
}

MoxValue* Argument0(int32_t argc) { return gMoxActionInterpreter.Arg(0, argc); }

// escape and unescape: a new string, empty unless argument 0 is a string or a String object.
MoxValue* Coded(int32_t argc, void (*code)(const char*, QvString&))
{
    MOX_ASSERT(argc <= 1, "nParams <= 1");
    // Created before the argument is looked at, so a missing or non-string argument yields an
    // empty string. Undefined comes back only when the string itself could not be created.
    MoxStringValue* result = MoxStringValue::CreateEmpty();
    MoxValue* v = Argument0(argc);
    if (!result || !v || !v->isString())
        return result ? static_cast<MoxValue*>(result) : MoxValue::GetUndefined();
    QvString text, coded;
    MoxValue::ToString(v, text);
    code(text.CStr(), coded);
    result->SetText(coded);
    return result;
}

MoxNativeFn Callback(int32_t id)
{
    switch (id) {
    case kMoxSetInterval: return &MoxGlobalFunctions::SetInterval;
    case kMoxClearInterval: return &MoxGlobalFunctions::ClearInterval;
    case kMoxIsNaN: return &MoxGlobalFunctions::IsNaN;
    case kMoxUnescape: return &MoxGlobalFunctions::Unescape;
    case kMoxEscape: return &MoxGlobalFunctions::Escape;
    case kMoxBoolean: return &MoxGlobalFunctions::Boolean;
    default: return nullptr;
    }
}

} // namespace

MoxNativeFunction* MoxGetGlobalFunction(int32_t id)
{
    // Must come before the lookup below, which uses the id to index sFunctions.
    if (id < 0 || id >= kMoxGlobalFunctionCount)
        return nullptr;
    return MoxCachedMethod(sFunctions[id], Callback(id));
}

MoxValue* MoxFindGlobalFunction(const QvString& name)
{
    // Every name starts with a lower-case letter of s, c, i, u, e or the capital B.
    const char first = name.GetLength() ? name.CStr()[0] : '\0';
    // Cheap rejection before the string compares; an empty name leaves here too. A new global
    // whose name starts with another letter must be added to this test, or the loop never sees it.
    if (first != 's' && first != 'c' && first != 'i' && first != 'u' && first != 'e' && first != 'B')
        return nullptr;
    for (int32_t id = 0; id < kMoxGlobalFunctionCount; ++id) {
        if (name.Equals(kNames[id]))
            return MoxGetGlobalFunction(id);
    }
    return nullptr;
}

void MoxReleaseGlobalFunctions()
{
    for (MoxNativeFunction*& slot : sFunctions)
        MoxReleaseCachedMethod(slot);
}

MoxValue* MoxGlobalFunctions::IsNaN(MoxValue*, int32_t argc)
{
    MOX_ASSERT(argc <= 1, "nParams <= 1");
    // isNaN() without an argument answers true, and the interpreter is not asked for an argument
    // that is not there.
    if (argc < 1)
        return MoxBoolean::Get(1);
    return MoxBoolean::Get(MoxIsNaN(Argument0(argc)) ? 1 : 0);
}

MoxValue* MoxGlobalFunctions::Escape(MoxValue*, int32_t argc) { return Coded(argc, &MoxEscapeString); }

MoxValue* MoxGlobalFunctions::Unescape(MoxValue*, int32_t argc) { return Coded(argc, &MoxUnescapeString); }

MoxValue* MoxGlobalFunctions::Boolean(MoxValue*, int32_t argc)
{
    MOX_ASSERT(argc <= 1, "nParams <= 1");
    if (argc < 1)
        return MoxValue::GetUndefined();
    MoxValue* v = Argument0(argc);
    // The order of the tests from here on decides the result. Handles and objects are true
    // whatever number they would convert to, so they are taken out before any numeric test.
    if (v->isCIH(false) || v->isObject())
        return MoxBoolean::Get(1);
    if (v == MoxValue::GetUndefined() || v->isNone())
        return MoxBoolean::Get(0);
    if (v->isFloat() || v->isInteger())
        return MoxBoolean::Get(MoxValue::ToNumber(v) != 0.0f ? 1 : 0);
    // Any other value that converts to a number is judged by that number. Text that converts to
    // zero is therefore false here, although it is not empty, and never reaches the length test
    // below.
    if (!MoxIsNaN(v))
        return MoxBoolean::Get(MoxValue::ToNumber(v) != 0.0f ? 1 : 0);
    if (v->isBoolean())
        return MoxBoolean::Get(static_cast<MoxBoolean*>(v)->GetValue() == 1 ? 1 : 0);
    // Text that is not a number counts as true when it is not empty, but only for version 7
    // exactly. "abc" gives true there and falls through to false under any other version.
    if (v->isString() && MoxGetSwfVersion() == 7) {
        QvString text;
        MoxValue::ToString(v, text);
        return MoxBoolean::Get(text.GetLength() != 0 ? 1 : 0);
    }
    return MoxBoolean::Get(0);
}

void MoxSetCurrentIntervalTimers(MoxIntervalTimers* timers) { spTimers = timers; }
MoxIntervalTimers* MoxGetCurrentIntervalTimers() { return spTimers; }

MoxValue* MoxGlobalFunctions::SetInterval(MoxValue*, int32_t argc)
{
    MOX_ASSERT(argc >= 2, "nParams >= 2");
    if (argc < 2)
        return MoxValue::GetUndefined(); // the interval is not an argument of the call
    MoxValue* a0 = gMoxActionInterpreter.Arg(0, argc);
    // This exit does not go through Refused, so it uses up no ID; each later failure does.
    if (a0 == MoxValue::GetUndefined() || a0->isNone()) {
        Print("[INTERVAL] Undefined callback specified for setInterval, returning undefined.\n");
        return MoxValue::GetUndefined();
    }
    MoxIntervalTimers* timers = spTimers;
    if (!timers)
        return Refused("[INTERVAL] <WARNING> No animation target holds interval timers. Returning undefined.\n");
    // Defaults for the function form (function, interval, arguments...). With setInterval(f, 100,
    // "a"), argc is 3, the interval is argument 1 and the single extra argument starts at 2.
    MoxValue* callback = a0;
    MoxValue* context = MoxValue::GetUndefined();
    MoxValue* interval = gMoxActionInterpreter.Arg(1, argc);
    int32_t first = 2;
    if (!a0->isScriptFunction() && !a0->isNativeFunction()) {
        // Object form: (object, method name, interval, arguments...).
        const int32_t type = MoxGetInstanceType(a0);
        MOX_ASSERT(a0->isObject() || type == kMoxInstSprite || type == kMoxInstAnimation,
                   "pCBValue->isObject() || pCBValue->c_cih()->IsSpriteInst() || pCBValue->c_cih()->IsAnimationInst()");
        if (argc < 3)
            return Refused(nullptr); // no interval among the arguments
        QvString name;
        MoxValue::ToString(gMoxActionInterpreter.Arg(1, argc), name);
        // The name is looked up once, here, and the timer is given the function found rather than
        // the name.
        callback = MoxValue::ResolveName(a0, name, nullptr);
        MOX_ASSERT(callback, "pCBValue");
        // The object form takes script functions only. A native function found under the name is
        // refused, although the function form above accepts one directly.
        if (!callback || !callback->isScriptFunction()) {
            MOX_ASSERT(!callback, "pCBValue->isScriptFunction() && !pCBValue->isNativeFunction()");
            return Refused(nullptr); // no timer without a function to call
        }
        // The object becomes the callback's context, and the method name pushes the interval and
        // the extra arguments one place along.
        context = a0;
        interval = gMoxActionInterpreter.Arg(2, argc);
        first = 3;
    }
    // Never negative, since argc is at least 2 in the function form and at least 3 in the object
    // form. For (obj, "tick", 50, 1, 2), argc is 5 and first is 3, so count is 2.
    int32_t count = argc - first;
    if (count > MoxIntervalTimers::kMaxParams) {
        MoxReportAssert("m_nElements < m_nSize", __FILE__, __LINE__);
        count = MoxIntervalTimers::kMaxParams; // the arguments beyond six are dropped
    }
    // Entries past count stay null; Add is told how many are filled.
    MoxValue* params[MoxIntervalTimers::kMaxParams] = {};
    for (int32_t i = 0; i < count; ++i)
        params[i] = gMoxActionInterpreter.Arg(first + i, argc);
    // Add answers 0 when it has no room for another timer, so 0 is not a usable interval ID.
    const int32_t id = timers->Add(callback, MoxValue::ToNumber(interval), context, count, params);
    if (id == 0)
        return Refused("[INTERVAL] <WARNING> Maximum number of interval timers reached. Returning undefined.\n");
    return MoxInteger::Create(id);
}

MoxValue* MoxGlobalFunctions::ClearInterval(MoxValue*, int32_t argc)
{
    MoxValue* a = gMoxActionInterpreter.Arg(0, argc);
    if (!a || a == MoxValue::GetUndefined() || a->isNone() || !spTimers)
        return MoxValue::GetUndefined();
    const int32_t id = MoxValue::ToInteger(a);
    // The call in the condition does the work, so the body is empty. Clear is repeated until it
    // answers false, which also covers several timers sharing one ID.
    while (spTimers->Clear(id)) {
    }
    return MoxValue::GetUndefined();
}
