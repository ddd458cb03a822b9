/*
 * Gives scripts an object through which they read and change the colour transform of a clip.
 * Construct turns the script's argument into a target, and the constructor keeps it only if
 * TakesColour accepts it. GetMember then hands out native functions from a cache that all colour
 * objects share. Each of these functions checks its receiver with AsColour and fetches the
 * transform afresh with TargetTransform, so a missing or no longer valid target ends in undefined.
 * The two setters also mark the target as script controlled once they have written to it.
 */
#include "packages/mox/script/MoxScriptColour.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxActionVariables.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxMath.h"

namespace {

struct Method {
    const char* name;
    MoxNativeFn fn;
};

const Method kMethods[] = {
    {"setRGB", &MoxScriptColour::SetRGB},
    {"getRGB", &MoxScriptColour::GetRGB},
    {"setTransform", &MoxScriptColour::SetTransform},
    {"getTransform", &MoxScriptColour::GetTransform},
};

// Slot i caches the function object for kMethods[i], so both arrays must keep the same length and
// order.
MoxNativeFunction* sMethods[4] = {};

MoxScriptColour* AsColour(MoxValue* self)
{
    // The kind is compared before the cast because a script can call these methods on any value. A
    // mismatch is reported and gives null, which TargetTransform accepts.
    if (self && self->getVtblIndex() == MoxVFT_ScriptColour && self->IsValid())
        return static_cast<MoxScriptColour*>(self);
    MoxReportAssert("pTemp", __FILE__, __LINE__);
    return nullptr;
}

// The target's colour transform, or null when there is no target with an instance.
MoxColourTransform* TargetTransform(MoxScriptColour* c)
{
    MoxValue* t = c ? c->GetTarget() : nullptr;
    // Validity is tested at each call: a handle that was valid at construction may not be any
    // more.
    return t && t->IsValid() ? MoxGetInstanceColourTransform(t) : nullptr;
}

bool TakesColour(MoxValue* v)
{
    if (!v || v->getVtblIndex() != MoxVFT_CharacterInstHandle || !v->IsValid())
        return false;
    const int32_t type = MoxGetInstanceType(v);
    return MoxIsSpriteInstBaseType(type) || type == kMoxInstCustomControl || type == kMoxInstDynamicText;
}

// The order of setTransform's and getTransform's properties: record (0 multiply, 1 add), channel.
struct Term {
    const char* name;
    // Channel 0 is alpha and 1 to 3 are red, green and blue, so {"gb", 1, 2} is the green part of
    // the add record.
    int32_t record, channel;
};
const Term kSetOrder[] = {{"ra", 0, 1}, {"rb", 1, 1}, {"ga", 0, 2}, {"gb", 1, 2},
                          {"ba", 0, 3}, {"bb", 1, 3}, {"aa", 0, 0}, {"ab", 1, 0}};
const Term kGetOrder[] = {{"ra", 0, 1}, {"ga", 0, 2}, {"ba", 0, 3}, {"aa", 0, 0},
                          {"rb", 1, 1}, {"gb", 1, 2}, {"bb", 1, 3}, {"ab", 1, 0}};

} // namespace

MoxScriptColour::MoxScriptColour(MoxValue* target) : MoxObject(MoxVFT_ScriptColour, 8)
{
    MOX_ASSERT(target, "pMovie != NULL");
    if (TakesColour(target)) {
        mpTarget = target;
        mpTarget->AddRef();
    }
}

MoxScriptColour* MoxScriptColour::Construct(MoxValue* context, int32_t argc)
{
    // With no argument the target stays null, and the object is still created, but without a
    // target.
    MoxValue* target = argc > 0 ? gMoxActionInterpreter.stack.Peek(0) : nullptr;
    if (target && target->isString()) {
        QvString path;
        MoxValue::ToString(target, path);
        target = MoxResolveTarget(context, nullptr, path.CStr());
    }
    return new MoxScriptColour(target);
}

MoxValue* MoxScriptColour::GetMember(const QvString& name)
{
    // The built-in names are tried before the inherited lookup, so a stored property called
    // "SetRGB" cannot hide the method.
    for (size_t i = 0; i < sizeof kMethods / sizeof kMethods[0]; ++i) {
        if (name.EqualsI(kMethods[i].name))
            return MoxCachedMethod(sMethods[i], kMethods[i].fn);
    }
    return MoxObject::GetMember(name);
}

void MoxScriptColour::DestroyGCPointers()
{
    // The field is cleared before the release, so nothing that runs during Release can reach the
    // old pointer through this object.
    MoxValue* t = mpTarget;
    mpTarget = nullptr;
    if (t)
        t->Release();
    MoxObject::DestroyGCPointers();
}

void MoxScriptColour::MarkReferences()
{
    MoxObject::MarkReferences();
    MoxVisitReferenceSlot(this, "CIH", mpTarget, 1);
}

void MoxScriptColour::ReleaseNatives()
{
    for (MoxNativeFunction*& slot : sMethods)
        MoxReleaseCachedMethod(slot);
}

MoxValue* MoxScriptColour::SetRGB(MoxValue* self, int32_t argc)
{
    MoxScriptColour* c = AsColour(self);
    MoxColourTransform* t = TargetTransform(c);
    // Without an argument there is no colour to set.
    if (!t || argc < 1)
        return MoxValue::GetUndefined();
    const int32_t v = MoxValue::ToInteger(gMoxActionInterpreter.stack.Peek(0));
    // 0xFF8000 gives red 255, green 128 and blue 0. With the multipliers zeroed below, the clip's
    // own colours drop out and only this colour remains; alpha is left alone in both records.
    t->mAdd.SetChannel(1, (v >> 16) & 255);
    t->mAdd.SetChannel(2, (v >> 8) & 255);
    t->mAdd.SetChannel(3, v & 255);
    for (int32_t channel = 1; channel <= 3; ++channel)
        t->mMultiply.SetChannel(channel, 0);
    MoxSetInstanceScriptControlled(c->mpTarget);
    return MoxValue::GetUndefined();
}

MoxValue* MoxScriptColour::GetRGB(MoxValue* self, int32_t)
{
    MoxColourTransform* t = TargetTransform(AsColour(self));
    if (!t)
        return MoxValue::GetUndefined();
    // Only the add record is read, so multipliers set through setTransform do not show in the
    // result.
    return MoxInteger::Create((t->mAdd.GetChannel(1) << 16) | (t->mAdd.GetChannel(2) << 8) | t->mAdd.GetChannel(3));
}

MoxValue* MoxScriptColour::SetTransform(MoxValue* self, int32_t argc)
{
    if (argc < 1)
        return MoxValue::GetUndefined();
    MoxScriptColour* c = AsColour(self);
    MoxValue* object = gMoxActionInterpreter.stack.Peek(0);
    MOX_ASSERT(object != MoxValue::GetUndefined(), "!pParam->isUndefined()");
    // This only reports; the null transform fetched below is what ends the call.
    if (c && !c->mpTarget) {
        MoxReportAssert("pTemp", __FILE__, __LINE__);
        MoxReportAssert("pSprite", __FILE__, __LINE__);
    }
    MoxColourTransform* t = TargetTransform(c);
    if (!t || !object || !object->isObject())
        return MoxValue::GetUndefined();
    MoxNativeHash* h = object->GetNativeHash();
    bool any = false;
    for (const Term& term : kSetOrder) {
        MoxValue* v = h->Get(term.name);
        // An absent property leaves its channel as it was, so an object holding just "ra" changes
        // the red multiplier alone.
        if (!v)
            continue;
        MoxColourRecord& record = term.record == 0 ? t->mMultiply : t->mAdd;
        record.SetChannel(term.channel, MoxValue::ToInteger(v));
        any = true;
    }
    // An object with none of the eight properties leaves the target unmarked.
    if (any)
        MoxSetInstanceScriptControlled(c->mpTarget);
    return MoxValue::GetUndefined();
}

MoxValue* MoxScriptColour::GetTransform(MoxValue* self, int32_t argc)
{
    // Any argument at all makes the call return undefined, before the receiver is even checked.
    if (argc > 0)
        return MoxValue::GetUndefined();
    MoxScriptColour* c = AsColour(self);
    if (c && !c->mpTarget) {
        MoxReportAssert("pTemp", __FILE__, __LINE__);
        MoxReportAssert("pSprite", __FILE__, __LINE__);
    }
    MoxColourTransform* t = TargetTransform(c);
    if (!t)
        return MoxValue::GetUndefined();
    MoxObject* result = new MoxObject(MoxVFT_Object, 8);
    if (!result)
        return MoxValue::GetUndefined();
    for (const Term& term : kGetOrder) {
        const MoxColourRecord& record = term.record == 0 ? t->mMultiply : t->mAdd;
        // The numbers are copies, so changing the returned object affects the clip only when it is
        // passed to setTransform.
        result->GetNativeHash()->Set(term.name, MoxInteger::Create(record.GetChannel(term.channel)));
    }
    return result;
}

void MoxRegisterColourKinds() { MoxSetKindSize(MoxVFT_ScriptColour, sizeof(MoxScriptColour)); }
