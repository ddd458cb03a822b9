// LoadVars and Error.
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxBoolean.h"
#include "packages/mox/script/MoxConvert.h"
#include "packages/mox/script/MoxError.h"
#include "packages/mox/script/MoxLoadVars.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxUrlCodec.h"

#include <cstring>

namespace {

MoxValue* Undefined() { return MoxValue::GetUndefined(); }
MoxValue* Arg(int32_t i, int32_t argc) { return gMoxActionInterpreter.Arg(i, argc); }

// When Arg yields null the text stays as constructed, so callers can ask for optional arguments
// without checking argc first.
QvString ArgText(int32_t i, int32_t argc)
{
    QvString text;
    if (MoxValue* v = Arg(i, argc))
        MoxValue::ToString(v, text);
    return text;
}

MoxStringValue* NewText(const QvString& text)
{
    MoxStringValue* s = MoxStringValue::CreateEmpty();
    s->SetText(text);
    return s;
}

// ---- LoadVars ----

enum LoadVarsMember { kLoad = 1, kSend, kSendAndLoad, kGetBytesTotal, kGetBytesLoaded, kLoaded, kToString, kContentType };

// A null fn marks a member whose value GetMember works out itself; such an id must be handled
// there before the method cache is reached.
struct Member {
    const char* name;
    int32_t id;
    MoxNativeFn fn;
};

const Member kLoadVarsMembers[] = {
    {"load", kLoad, &MoxLoadVars::Load},
    {"send", kSend, &MoxLoadVars::Send},
    {"sendAndLoad", kSendAndLoad, &MoxLoadVars::SendAndLoad},
    {"getBytesTotal", kGetBytesTotal, &MoxLoadVars::GetBytesTotal},
    {"getBytesLoaded", kGetBytesLoaded, &MoxLoadVars::GetBytesLoaded},
    {"loaded", kLoaded, nullptr},
    {"toString", kToString, &MoxLoadVars::ToStringMethod},
    {"contentType", kContentType, nullptr},
};

// Indexed by member id, so the size follows the last enumerator. The slots for 0, kLoaded and
// kContentType stay null, which MoxReleaseCachedMethod accepts.
MoxNativeFunction* sLoadVarsMethods[kContentType + 1] = {};
MoxNativeFunction* spErrorToString = nullptr;

// Natives receive whatever value the script called them on, so the kind is checked before the
// cast. Load, Send and SendAndLoad answer undefined when this gives null.
MoxLoadVars* AsLoadVars(MoxValue* self)
{
    return self && self->getVtblIndex() == MoxVFT_LoadVars && self->IsValid() ? static_cast<MoxLoadVars*>(self) : nullptr;
}

// The cast is unchecked: this may be registered for the MoxVFT_Error kind alone.
void ErrorText(const MoxValue* v, QvString& out) { out = static_cast<const MoxError*>(v)->GetMessage(); }

} // namespace

MoxLoadVars::MoxLoadVars() : MoxObject(MoxVFT_LoadVars, 8) {}

MoxValue* MoxLoadVars::GetMember(const QvString& name)
{
    for (const Member& m : kLoadVarsMembers) {
        if (!name.Equals(m.name))
            continue;
        if (m.id == kLoaded)
            return MoxBoolean::Get(mnLoaded ? 1 : 0);
        if (m.id == kContentType)
            return NewText("application/x-www-form-urlencoded");
        return MoxCachedMethod(sLoadVarsMethods[m.id], m.fn);
    }
    // This second pass finds names that differ in case and reports them; the look-up then goes on
    // as for an unknown name.
    for (const Member& m : kLoadVarsMembers) {
        if (name.EqualsI(m.name)) {
            MoxDebugPrintf(0, "MoxLoadVars: Incorrect case for '%s'.\n", name.CStr());
            MOX_ASSERT(false, "0");
            break;
        }
    }
    return MoxObject::GetMember(name);
}

void MoxLoadVars::ClearVariables()
{
    // The prototype links have their own slots and stay.
    while (MoxNativeHash::HashItem* it = mHash.First()) {
        // A copy, so that the key given to Remove does not live inside the item being removed. The
        // loop asks for the first item afresh each time because every removal changes the hash.
        const QvString key = it->key;
        mHash.Remove(key);
    }
}

void MoxLoadVars::ReleaseNatives()
{
    for (MoxNativeFunction*& slot : sLoadVarsMethods)
        MoxReleaseCachedMethod(slot);
}

MoxValue* MoxLoadVars::Load(MoxValue* self, int32_t argc)
{
    MoxLoadVars* lv = AsLoadVars(self);
    if (!lv)
        return Undefined();
    // Cleared before the argument check, so a call with the wrong number of arguments also leaves
    // loaded false.
    lv->mnLoaded = 0;
    if (argc != 1)
        return MoxBoolean::Get(0);
    // The address is turned into text before the variables go, since the argument's text may
    // depend on one of them.
    const QvString url = ArgText(0, argc);
    lv->ClearVariables();
    MoxLoadVariables(lv, url.CStr());
    // Set as soon as MoxLoadVariables returns, so a script that reads loaded right after load sees
    // true.
    lv->mnLoaded = 1;
    return MoxBoolean::Get(1);
}

MoxValue* MoxLoadVars::Send(MoxValue* self, int32_t argc)
{
    MoxLoadVars* lv = AsLoadVars(self);
    if (!lv)
        return Undefined();
    if (argc < 1 || argc > 3)
        return MoxBoolean::Get(0);
    // The arguments are address, target and method; the last two are optional and go out as empty
    // text when ArgText finds nothing.
    const QvString url = ArgText(0, argc), target = ArgText(1, argc), method = ArgText(2, argc);
    QvString text;
    MoxValue::BuildVariablesText(lv, text);
    if (!gMoxFuncs.pfnSendVariables) {
        MOX_ASSERT(false, "gMoxFuncs.pfnSendVariables");
        return MoxBoolean::Get(0);
    }
    // Sending leaves the object's variables and its loaded flag alone. The final 0 differs from
    // the 1 SendAndLoad passes, where a reply is read afterwards.
    gMoxFuncs.pfnSendVariables(url.CStr(), target.CStr(), method.CStr(), text.CStr(), 0);
    return MoxBoolean::Get(1);
}

MoxValue* MoxLoadVars::SendAndLoad(MoxValue* self, int32_t argc)
{
    MoxLoadVars* lv = AsLoadVars(self);
    if (!lv)
        return Undefined();
    lv->mnLoaded = 0;
    if (argc < 1 || argc > 3)
        return MoxBoolean::Get(0);
    const QvString url = ArgText(0, argc), method = ArgText(2, argc);
    MoxValue* target = Arg(1, argc);
    QvString text;
    // Must come before ClearVariables below, which empties the very hash this text describes.
    MoxValue::BuildVariablesText(lv, text);
    if (!gMoxFuncs.pfnSendVariables) {
        // Nothing was sent, so no reply can be loaded.
        MOX_ASSERT(false, "gMoxFuncs.pfnSendVariables");
        return MoxBoolean::Get(0);
    }
    // Both objects are held over the calls below: clearing this object's variables could otherwise
    // drop the last reference to a target stored in one of them, and mnLoaded is still written
    // after the load.
    lv->AddRef();
    if (target)
        target->AddRef();
    gMoxFuncs.pfnSendVariables(url.CStr(), "", method.CStr(), text.CStr(), 1);
    lv->ClearVariables();
    MoxLoadVariables(target, nullptr);
    lv->mnLoaded = 1;
    if (target)
        target->Release();
    lv->Release();
    return MoxBoolean::Get(1);
}

MoxValue* MoxLoadVars::GetBytesTotal(MoxValue*, int32_t)
{
    // Without the host callback the answer is 0. The count passes through float, so above 2^24 it
    // may be rounded: 16777217 reads as 16777216.
    return MoxFloat::Create(gMoxFuncs.pfnGetBytesTotal ? float(gMoxFuncs.pfnGetBytesTotal(0, 3)) : 0.0f);
}

MoxValue* MoxLoadVars::GetBytesLoaded(MoxValue*, int32_t)
{
    return MoxFloat::Create(gMoxFuncs.pfnGetBytesLoaded ? float(gMoxFuncs.pfnGetBytesLoaded(0, 3)) : 0.0f);
}

MoxValue* MoxLoadVars::ToStringMethod(MoxValue* self, int32_t)
{
    QvString text;
    // The same text builder as Send, so a script sees here the variables as they would be sent.
    MoxValue::BuildVariablesText(self, text);
    return NewText(text);
}

// ---- Error ----

MoxError::MoxError() : MoxObject(MoxVFT_Error, 8), mMessage("Error"), mName("Error") {}

MoxError* MoxError::Construct(int32_t argc)
{
    MoxError* e = new MoxError();
    // Exactly one argument replaces the message; with none, or with two or more, it stays "Error".
    if (e && argc == 1)
        MoxValue::ToString(gMoxActionInterpreter.stack.Peek(0), e->mMessage);
    return e;
}

// The message and name are fields outside the property hash, so each read wraps the current text
// in a new string value.
MoxValue* MoxError::GetMember(const QvString& name)
{
    if (name.Equals("message"))
        return NewText(mMessage);
    if (name.Equals("name"))
        return NewText(mName);
    if (name.Equals("toString"))
        return MoxCachedMethod(spErrorToString, &MoxError::ToStringMethod);
    if (name.EqualsI("message") || name.EqualsI("name") || name.EqualsI("toString")) {
        MoxDebugPrintf(0, "MoxError: Incorrect case for '%s'.\n", name.CStr());
        MOX_ASSERT(false, "0");
    }
    return MoxObject::GetMember(name);
}

// True means the value was taken here, false that the name is not one of the two fields. Values
// are kept as text: after storing the number 5 in message, reading it gives the string "5".
bool MoxError::SetMember(const QvString& name, MoxValue* value)
{
    if (name.Equals("message")) {
        MoxValue::ToString(value, mMessage);
        return true;
    }
    if (name.Equals("name")) {
        MoxValue::ToString(value, mName);
        return true;
    }
    if (name.EqualsI("message") || name.EqualsI("name")) {
        MoxDebugPrintf(0, "MoxError: Incorrect case for '%s'.\n", name.CStr());
        MOX_ASSERT(false, "0");
    }
    return false;
}

void MoxError::DestroyGCPointers()
{
    // The base class empties the hash but knows nothing of these two strings, so they are released
    // here first.
    mMessage.Release();
    mName.Release();
    MoxObject::DestroyGCPointers();
}

void MoxError::ReleaseNatives() { MoxReleaseCachedMethod(spErrorToString); }

MoxValue* MoxError::ToStringMethod(MoxValue* self, int32_t)
{
    QvString text;
    MoxValue::BuildVariablesText(self, text);
    return NewText(text);
}

// Each size must be that of the class constructed with the kind, and ErrorText must go with
// MoxVFT_Error because of its cast.
void MoxRegisterMiscKinds()
{
    MoxSetKindSize(MoxVFT_LoadVars, sizeof(MoxLoadVars));
    MoxSetKindSize(MoxVFT_Error, sizeof(MoxError));
    MoxSetKindText(MoxVFT_Error, &ErrorText);
}
