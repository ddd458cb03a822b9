#include "packages/mox/script/MoxGlobalFunctions.h"

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionArithmetic.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxUrlCodec.h"

namespace {

const char* const kNames[kMoxGlobalFunctionCount] = {"setInterval", "clearInterval", "isNaN",
                                                      "unescape",    "escape",        "Boolean"};

MoxNativeFunction* sFunctions[kMoxGlobalFunctionCount] = {};

MoxValue* Argument0(int32_t argc) { return gMoxActionInterpreter.Arg(0, argc); }

// escape and unescape: a new string, empty unless argument 0 is a string or a String object.
MoxValue* Coded(int32_t argc, void (*code)(const char*, QvString&))
{
    MOX_ASSERT(argc <= 1, "nParams <= 1");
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
    if (id < 0 || id >= kMoxGlobalFunctionCount)
        return nullptr;
    MoxNativeFn fn = Callback(id);
    // The interval timers belong to the animation target; without one the two names stay unknown.
    return fn ? MoxCachedMethod(sFunctions[id], fn) : nullptr;
}

MoxValue* MoxFindGlobalFunction(const QvString& name)
{
    // Every name starts with a lower-case letter of s, c, i, u, e or the capital B.
    const char first = name.GetLength() ? name.CStr()[0] : '\0';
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
    if (v->isCIH(false) || v->isObject())
        return MoxBoolean::Get(1);
    if (v == MoxValue::GetUndefined() || v->isNone())
        return MoxBoolean::Get(0);
    if (v->isFloat() || v->isInteger())
        return MoxBoolean::Get(MoxValue::ToNumber(v) != 0.0f ? 1 : 0);
    if (!MoxIsNaN(v))
        return MoxBoolean::Get(MoxValue::ToNumber(v) != 0.0f ? 1 : 0);
    if (v->isBoolean())
        return MoxBoolean::Get(static_cast<MoxBoolean*>(v)->GetValue() == 1 ? 1 : 0);
    if (v->isString() && MoxGetSwfVersion() == 7) {
        QvString text;
        MoxValue::ToString(v, text);
        return MoxBoolean::Get(text.GetLength() != 0 ? 1 : 0);
    }
    return MoxBoolean::Get(0);
}
