// Variables, members and scope: path texts, lookup and assignment, target resolution and the
// actions built on them.
#include "packages/mox/script/MoxActionVariables.h"

#include "packages/mox/player/MoxInputObjects.h"

#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxNativeHash.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxArray.h"
#include "packages/mox/script/MoxBuiltins.h"
#include "packages/mox/script/MoxGlobalFunctions.h"
#include "packages/mox/script/MoxInstanceType.h"
#include "packages/mox/script/MoxMathObject.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxNameCache.h"
#include "packages/mox/script/MoxSlot.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxScriptFunction.h"
#include "packages/mox/script/MoxActionContext.h"
#include "packages/mox/script/MoxStringValue.h"
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/StringPool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A __proto__ chain longer than this is a cycle made by a script; walks stop there.
constexpr int32_t kMaxProtoDepth = 256;

MoxBasePtrStack& S() { return gMoxActionInterpreter.stack; }
MoxValue* Undef() { return MoxValue::GetUndefined(); }
bool Undefined(const MoxValue* v) { return !v || !v->IsValid(); }
bool IsHandle(const MoxValue* v) { return v && (v->getVtblIndex() == MoxVFT_CharacterInstHandle || v->getVtblIndex() == MoxVFT_CIHNone); }
MoxValue* Top(int32_t i) { return S().GetSize() > i ? S().Peek(i) : Undef(); }

MoxNativeHash* HashOf(MoxValue* v) { return v ? v->GetNativeHash() : nullptr; }

MoxNativeHash* ProtoHash(MoxNativeHash* h)
{
    MoxValue* proto = h ? h->GetProto() : nullptr;
    return proto ? proto->GetNativeHash() : nullptr;
}

bool OnProtoChain(MoxValue* from, MoxValue* wanted)
{
    MoxNativeHash* h = HashOf(from);
    for (int32_t depth = 0; h && depth < kMaxProtoDepth; ++depth) {
        MoxValue* proto = h->GetProto();
        if (!proto)
            return false;
        if (proto == wanted)
            return true;
        h = proto->GetNativeHash();
    }
    return false;
}

std::string Text(const MoxValue* v)
{
    QvString s;
    MoxValue::ToString(v, s);
    return std::string(s.CStr(), size_t(s.GetLength()));
}

// Replaces the n top values with one (reported when fewer are there).
void Result(int32_t n, MoxValue* v)
{
    if (S().GetSize() < n) {
        MoxReportAssert("[MOX] Error, Popping more elements than the stack contains. Please contact the Mox Team for Support.",
                        __FILE__, __LINE__);
        return;
    }
    S().ReplaceTop(n, v);
}

void PopN(int32_t n)
{
    for (int32_t i = 0; i < n && S().GetSize() > 0; ++i)
        S().Pop();
}

MoxValue* ThisTop()
{
    MoxBasePtrStack& t = gMoxActionInterpreter.thisStack;
    return t.GetSize() > 0 ? t.Peek(0) : nullptr;
}

MoxValue* TopmostAncestor(MoxValue* handle)
{
    for (int32_t depth = 0; depth < 4096; ++depth) {
        MoxValue* parent = MoxGetInstanceParent(handle);
        if (!parent)
            break;
        handle = parent;
    }
    return handle;
}

MoxValue* WithTop()
{
    MoxBasePtrStack& w = gMoxActionInterpreter.withStack;
    return w.GetSize() > 0 ? w.Peek(0) : nullptr;
}

MoxValue* ProtoOf(MoxValue* v)
{
    MoxNativeHash* h = HashOf(v);
    return h ? h->GetProto() : nullptr;
}

MoxValue* ResolveSuper(MoxValue* target)
{
    MoxValue* t = ThisTop();
    MoxValue* p = ProtoOf(t);
    if (!p)
        return Undef();
    // A method of a class derived from MovieClip: while the object's constructor runs, super is
    // the class above the object's own.
    if (t != target && !IsHandle(t) && MoxInheritsMovieClip(t)) {
        if (t->isObject() && static_cast<MoxObject*>(t)->IsConstructing())
            return HashOf(p) ? HashOf(p)->GetProto() : p;
        return p;
    }
    if (t->isPrototype())
        return p;
    if (p->isPrototype() && static_cast<MoxPrototype*>(p)->GetConstructor()) {
        // Inside a method call of an extended object the class above the object's own.
        if (WithTop() == t && !IsHandle(t) && t->IsExtendedClass())
            return ProtoOf(p);
        if (WithTop() == t && IsHandle(t))
            return ProtoOf(p);
        return p;
    }
    MoxValue* pp = ProtoOf(p);
    return pp ? pp : Undef();
}

MoxValue* ResolveSpecial(int32_t id, const char* name, MoxValue* target, MoxValue* scopeObject)
{
    switch (id) {
    case 1: // _target: the handle answers it as a member
        return nullptr;
    case 2: { // this
        MoxValue* t = ThisTop();
        if (!t || t == target)
            return t ? t : target;
        // Inside a method call the object the method was called on stands for its class.
        MoxValue* w = WithTop();
        if (w && w->IsValid()) {
            if (w == t || OnProtoChain(w, t))
                return w == t ? t : w;
        }
        if (OnProtoChain(target, t))
            return target;
        return t;
    }
    case 3: { // _root
        if (scopeObject && scopeObject->isCIH(false))
            return TopmostAncestor(scopeObject);
        MoxScriptFunction* running = gMoxActionInterpreter.currentFunction;
        MoxValue* anim = running ? running->GetParentAnim() : nullptr;
        if (anim && anim->isCIH(false))
            return TopmostAncestor(anim);
        return MoxGetLevel(0);
    }
    case 16: // _parent
        return scopeObject && scopeObject->isCIH(false) ? MoxGetInstanceParent(scopeObject) : nullptr;
    case 18:
        return ResolveSuper(target);
    case 19:
        return gpGlobalGlobalObject;
    case 5: // Math
        return gpMoxMathObject;
    case 4: // Key
        return gpMoxKeyObject;
    case 20: // Mouse
        return gpMoxMouseObject;
    case 37: // Stage
        return gpMoxStageObject;
    case 17: // extern
    case 36: // String
        // These shared objects are not in the runtime yet: the name resolves to nothing.
        return nullptr;
    case 38:
        MoxReportAssert("MOX-Warning-AlternateInput object cannot be used as it is compiled out, make sure to compile "
                        "with MOX_ALTERNATE_INPUT defined in Moxdefine",
                        __FILE__, __LINE__);
        return nullptr;
    default:
        if ((id >= 6 && id <= 15) || (id >= 21 && id <= 35))
            return MoxGetLevel(std::atoi(name + 6));
        MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
        return nullptr;
    }
}

bool IsPlainName(const char* name) { return MoxIsPlainVariableName(name); }

void StoreInHash(MoxNativeHash* h, MoxValue* owner, const QvString& name, MoxValue* value)
{
    h->Set(name, value);
    h->UpdateEventFlags(owner, name, !value || value == Undef());
}

} // namespace

MoxValue* MoxOwnMemberOfPlainObject(MoxValue* object, MoxValue* name, const void* site)
{
    if (object->getVtblIndex() != MoxVFT_Object || !object->IsValid() ||
        name->getVtblIndex() != MoxVFT_StringValue || !name->IsValid())
        return nullptr;
    const QvString& text = static_cast<MoxStringValue*>(name)->str;
    const int32_t length = text.GetLength();
    if (site) {
        if (MoxValue** slot = MoxMemberSiteFind(site, object, text.CStr(), length))
            return *slot;
    }
    if (length == 0 || text.CStr()[0] == '$' || (length == 13 && text.Equals("registerClass")) ||
        MoxValue::FindSpecialName(text.CStr(), length))
        return nullptr;
    MoxNativeHash* h = static_cast<MoxObject*>(object)->GetNativeHash();
    if (site) {
        // A member in the table is kept for the site; "__proto__" and "prototype" (the special
        // slots) and a missing member are looked up each time.
        if (MoxValue** slot = h->FindValueSlot(text)) {
            MoxMemberSiteStore(site, object, text.CStr(), length, slot);
            return *slot;
        }
        // Not in the table: only the special slots can answer (the table is not searched again).
        return h->GetSpecial(text);
    }
    return h->Get(text);
}

bool MoxIsPlainObjectMemberStore(const MoxValue* object, const MoxValue* name)
{
    return object->getVtblIndex() == MoxVFT_Object && object->IsValid() && object != gpObjectPrototype &&
           name->getVtblIndex() == MoxVFT_StringValue && name->IsValid() &&
           static_cast<const MoxStringValue*>(name)->str.GetLength() != 9;
}

bool MoxStoreMemberOfPlainObject(MoxValue* object, MoxValue* name, MoxValue* value)
{
    if (!MoxIsPlainObjectMemberStore(object, name))
        return false;
    MoxStorePlainObjectMember(object, name, value);
    return true;
}

void MoxStorePlainObjectMember(MoxValue* object, MoxValue* name, MoxValue* value)
{
    // What the assignment does for a plain object: the object's own hash takes the member (its
    // SetMember claims no name and no with object can redirect a member store).
    StoreInHash(static_cast<MoxObject*>(object)->GetNativeHash(), object, static_cast<MoxStringValue*>(name)->str, value);
}

namespace {

// MoxStorePlainObjectNumber's steps for every case.
__attribute__((noinline)) bool StorePlainObjectNumber(MoxValue* object, MoxValue* name, const MoxNumber& number,
                                                      const void* site)
{
    MoxNativeHash* h = static_cast<MoxObject*>(object)->GetNativeHash();
    const QvString& key = static_cast<MoxStringValue*>(name)->str;
    MoxValue** slot = site ? MoxMemberSiteFind(site, object, key.CStr(), key.GetLength()) : nullptr;
    if (site && !slot) {
        // The member's table slot, kept for the site once the member is in the table.
        slot = h->FindValueSlot(key);
        if (slot)
            MoxMemberSiteStore(site, object, key.CStr(), key.GetLength(), slot);
    }
    // A site that found no table slot has no member to change: the name is not one of the two
    // special ones (a plain object's member store never takes a nine-letter name here).
    MoxValue* old = slot ? *slot : site ? nullptr : h->Get(key);
    if (old && old->getRefCount() == 1 && !old->IsRefCountPinned()) {
        if (number.isFloat && old->isFloat()) {
            static_cast<MoxFloat*>(old)->SetValue(number.f);
            h->UpdateEventFlags(object, key, false);
            return true;
        }
        if (!number.isFloat && old->isInteger()) {
            static_cast<MoxInteger*>(old)->SetValue(number.i);
            h->UpdateEventFlags(object, key, false);
            return true;
        }
    }
    MoxValue* value = MoxSlot::NewValue(number);
    if (!value)
        return false;
    StoreInHash(h, object, key, value);
    return true;
}

__attribute__((always_inline)) inline bool StorePlainObjectNumberQuick(MoxValue* object, MoxValue* name,
                                                                      const MoxNumber& number, const void* site)
{
    // The common store first, without a call: the site's kept slot holds a number of the same
    // kind that only the object counts, under a name that is not a handler's ("on..."), whose
    // store changes no event flags. It changes the number in place as the full steps below would.
    const QvString& key = static_cast<MoxStringValue*>(name)->str;
    const char* text = key.CStr();
    if (site && !(text[0] == 'o' && text[1] == 'n')) {
        if (MoxValue** slot = MoxMemberSiteFind(site, object, text, key.GetLength())) {
            MoxValue* old = *slot;
            if (old && old->getRefCount() == 1 && !old->IsRefCountPinned()) {
                if (number.isFloat && old->isFloat()) {
                    static_cast<MoxFloat*>(old)->SetValue(number.f);
                    return true;
                }
                if (!number.isFloat && old->isInteger()) {
                    static_cast<MoxInteger*>(old)->SetValue(number.i);
                    return true;
                }
            }
        }
    }
    return StorePlainObjectNumber(object, name, number, site);
}

} // namespace

bool MoxStorePlainObjectNumber(MoxValue* object, MoxValue* name, const MoxNumber& number, const void* site)
{
    return StorePlainObjectNumberQuick(object, name, number, site);
}

namespace {

// The store of a value, out of line: the number's common store above keeps no registers for it.
__attribute__((noinline)) void StorePlainObjectValue(MoxValue* object, MoxValue* name, MoxValue* value)
{
    MoxStorePlainObjectMember(object, name, value);
}

} // namespace

MoxPlainStore MoxStorePlainObjectSlot(MoxValue* object, MoxValue* name, uint64_t value, const void* site)
{
    if (!MoxIsPlainObjectMemberStore(object, name))
        return MoxPlainStore::NotPlain;
    if (!MoxSlot::IsInline(value)) {
        StorePlainObjectValue(object, name, MoxSlot::Pointer(value));
        return MoxPlainStore::Stored;
    }
    return StorePlainObjectNumberQuick(object, name, MoxSlot::NumberOf(value), site) ? MoxPlainStore::Stored
                                                                                      : MoxPlainStore::NeedsValue;
}

namespace {

bool ValidContext(const MoxValue* context)
{
    if (!context || context->getVtblIndex() != MoxVFT_CharacterInstHandle || !context->IsValid())
        return true;
    const int32_t type = MoxGetInstanceType(context);
    return type == kMoxInstNone || type == kMoxInstButton || MoxIsSpriteInstBaseType(type) || type == kMoxInstLevel ||
           type == kMoxInstDynamicText;
}

} // namespace

MoxValue* MoxValue::ResolveName(MoxValue* target, const QvString& name, MoxValue* scope)
{
    MoxValue* s = scope ? scope : target;
    if (const SpecialName* special = FindSpecialName(name.CStr(), name.GetLength()))
        return ResolveSpecial(special->id, name.CStr(), target, s);
    if (!s || !s->IsValid())
        return nullptr;
    MoxNativeHash* h = s->GetNativeHash();
    for (int32_t depth = 0; h && depth < kMaxProtoDepth; ++depth) {
        if (MoxValue* v = h->Get(name))
            return v;
        h = ProtoHash(h);
    }
    if (gpGlobalExtensionObject) {
        if (MoxValue* v = gpGlobalExtensionObject->GetNativeHash()->Get(name))
            return v;
    }
    if (scope == target)
        return nullptr;
    if (gpGlobalGlobalObject) {
        if (MoxValue* v = gpGlobalGlobalObject->GetNativeHash()->Get(name))
            return v;
    }
    // The interpreter's global functions answer where the global scope does.
    return MoxFindGlobalFunction(name);
}

const QvString* MoxPropertyName(int32_t index)
{
    static const eSC kNames[kMoxMaxPropertyIndex + 1] = {
        SC__x,          SC__y,        SC__xscale,       SC__yscale,   SC__currentframe, SC__totalframes,
        SC__alpha,      SC__visible,  SC__width,        SC__height,   SC__rotation,     SC__target,
        SC__framesloaded, SC__name,   SC__droptarget,   SC__url,      SC__highquality,  SC__focusrect,
        SC__soundbuftime, SC__quality, SC__xmouse,      SC__ymouse,
    };
    if (index < 0 || index > kMoxMaxPropertyIndex)
        return nullptr;
    return StringPool::GetString(kNames[index]);
}

std::string MoxGetTargetPath(MoxValue* handle, bool dot)
{
    const int32_t type = MoxGetInstanceType(handle);
    MOX_ASSERT(MoxIsSpriteInstBaseType(type) || type == kMoxInstButton || type == kMoxInstLevel ||
                   type == kMoxInstDynamicText,
               "pContext->IsSpriteInstBase() || pContext->IsButtonInst() || pContext->IsLevelInst() || "
               "pContext->IsDynamicTextInst()");
    // The clips from the instance up to (not including) the top, a bounded walk.
    MoxValue* chain[1024];
    int32_t count = 0;
    MoxValue* top = handle;
    for (MoxValue* parent = MoxGetInstanceParent(top); parent && count < 1024; parent = MoxGetInstanceParent(top)) {
        chain[count++] = top;
        top = parent;
    }
    // A level stands on the root level list at its own number.
    int32_t level = 0;
    const int32_t topDepth = MoxGetInstanceDepth(top);
    if (topDepth > 0 && topDepth <= 24 && MoxGetLevel(topDepth) == top)
        level = topDepth;
    std::string path;
    if (dot || level != 0)
        path = "_level" + std::to_string(level);
    for (int32_t i = count - 1; i >= 0; --i) {
        MoxValue* clip = chain[i];
        std::string name = MoxGetInstanceName(clip);
        if (name.empty()) {
            char generated[32];
            std::snprintf(generated, sizeof(generated), "instance%ld", long(MoxGetInstanceDepth(clip)));
            name = generated;
            MoxSetInstanceName(clip, generated);
            MoxValue* parent = i + 1 < count ? chain[i + 1] : top;
            if (MoxNativeHash* h = HashOf(parent))
                h->Set(QvString(generated), clip);
        }
        path += dot ? '.' : '/';
        path += name;
    }
    if (!dot && path.empty())
        return "/";
    MOX_ASSERT(!path.empty(), "sBuf.Size() != 0");
    return path;
}

MoxPathResult MoxResolvePath(MoxValue* start, MoxValue* with, const char* path)
{
    MoxPathResult r;
    const char* p = path ? path : "";
    MoxValue* object = start;
    bool resolvedAny = false;
    if (*p == '/') {
        object = MoxGetLevel(0);
        r.absolute = true;
        ++p;
    }
    char segment[kMoxMaxPathSegment + 1];
    int32_t length = 0;
    auto resolve = [&]() -> MoxValue* {
        segment[length] = 0;
        MoxValue* v = MoxValue::ResolveName(object, QvString(segment), resolvedAny ? nullptr : with);
        length = 0;
        return v;
    };
    for (; *p; ++p) {
        const char c = *p;
        if (c == '.' && p[1] == '.') {
            if (length + 2 > kMoxMaxPathSegment)
                break;
            segment[length++] = '.';
            segment[length++] = '.';
            ++p;
            continue;
        }
        if (c == '.') {
            if (p[1] == 0)
                return MoxPathResult{nullptr, QvString(""), r.absolute}; // a path ending in '.'
            MoxValue* v = resolve();
            if (!v)
                return MoxPathResult{nullptr, QvString(""), r.absolute};
            object = v;
            resolvedAny = true;
            continue;
        }
        if (c == ':') {
            if (MoxValue* v = resolve()) {
                r.target = v;
                r.name = QvString(p + 1);
                return r;
            }
            continue; // the segment is dropped; scanning goes on from the same object
        }
        if (length >= kMoxMaxPathSegment)
            break;
        segment[length++] = c;
    }
    if (*p) {
        MoxDebugPrintf(0, "<WARNING> A variable path segment is longer than %d bytes; the path is not resolved\n",
                       kMoxMaxPathSegment);
        return MoxPathResult{nullptr, QvString(""), r.absolute};
    }
    segment[length] = 0;
    r.name = QvString(segment);
    r.target = (with && !resolvedAny) ? with : object;
    return r;
}

MoxPathResult MoxSplitVariablePath(MoxValue* start, MoxValue* with, const char* name)
{
    if (!with && IsPlainName(name)) {
        MoxPathResult r;
        r.target = start;
        r.name = QvString(name);
        return r;
    }
    return MoxResolvePath(start, with, name);
}

MoxPathResult MoxSplitVariablePath(MoxValue* start, MoxValue* with, const QvString& name)
{
    if (!with && IsPlainName(name.CStr())) {
        MoxPathResult r;
        r.target = start;
        r.name = name;
        return r;
    }
    return MoxResolvePath(start, with, name.CStr());
}

MoxValue* MoxResolveTarget(MoxValue* context, MoxValue* with, const char* text)
{
    if (!text || !*text)
        return context;
    MoxPathResult r = MoxSplitVariablePath(context, with, text);
    if (!r.target)
        return nullptr;
    MoxValue* v = r.name.GetLength() == 0 ? r.target : MoxValue::ResolveName(r.target, r.name, with);
    return v && v->ContainsNativeHashVirtual() ? v : nullptr;
}

MoxValue* MoxTargetFromValue(MoxValue* context, MoxValue* with, MoxValue* value)
{
    if (!value)
        return nullptr;
    if (IsHandle(value) || value->ContainsNativeHashVirtual())
        return value;
    if (value->isString())
        return MoxResolveTarget(context, with, Text(value).c_str());
    MoxReportAssert("NOT_REACHED", __FILE__, __LINE__);
    return nullptr;
}

bool MoxLookupHasNoEffectsOf(const MoxValue* context)
{
    return context->getVtblIndex() == MoxVFT_CharacterInstHandle && ValidContext(context);
}

MoxValue* MoxLookupVariable(MoxValue* context, MoxValue* with, const char* name, bool targetScope, bool scope,
                            bool plain)
{
    return MoxLookupVariable(context, with, QvString(name ? name : ""), targetScope, scope, plain);
}

uint64_t gMoxNameCacheGeneration = 1;
MoxCallSiteEntry gMoxCallSites[kMoxCallSiteCount];
// The site tables are indexed by a prepared action's address over its size.
static_assert(sizeof(MoxPreparedAction) == 32, "the call and member site tables take sites 32 bytes apart");
MoxMemberSiteEntry gMoxMemberSites[kMoxMemberSiteCount];
MoxCallSiteEntry gMoxVariableSites[kMoxCallSiteCount];
MoxMethodSiteEntry gMoxMethodSites[kMoxCallSiteCount];

namespace {

// The look-up cache: answers of plain-name look-ups made with no with object from a plain
// object's code (the context's kind answers no name of its own but registerClass) or on the Math
// object, found in the running call's local scopes, among the Math object's functions, or in the
// property hashes of the context and the plain script objects on its __proto__ chain, or the
// Math object itself. Entries are keyed by the name's text, the
// context, the running function and the current call scope, and hold only functions and objects
// (a hash slot holding a number or a string can be rewritten without moving the generation).
struct NameCacheEntry {
    uint64_t generation = 0;
    const MoxValue* context = nullptr;
    const MoxScriptFunction* running = nullptr;
    const MoxFrameStack* scope = nullptr;
    MoxValue* value = nullptr; // null for the Math object, read again at each use
    uint8_t length = 0;
    char text[31] = {};
};
constexpr int32_t kNameCacheSize = 64;
constexpr int32_t kNameCacheTextMax = 31;
NameCacheEntry sNameCache[kNameCacheSize];

uint32_t NameCacheSlot(const MoxValue* context, const char* text, int32_t length)
{
    const uint32_t h = uint32_t(length) * 31u + uint8_t(text[0]) * 7u + uint8_t(text[length - 1]) +
                       uint32_t(uintptr_t(context) >> 5);
    return h & (kNameCacheSize - 1);
}

bool IsScalarKind(int32_t kind)
{
    return kind == MoxVFT_Integer || kind == MoxVFT_Float || kind == MoxVFT_StringValue || kind == MoxVFT_Boolean ||
           kind == MoxVFT_None;
}

// Kinds whose property hash is their own member for their whole life and whose member look-up
// answers no name from elsewhere.
bool IsPlainScriptObjectKind(int32_t kind)
{
    return kind == MoxVFT_Object || kind == MoxVFT_Prototype || kind == MoxVFT_NativeFunction ||
           kind == MoxVFT_ScriptFunction1 || kind == MoxVFT_ScriptFunction2;
}

bool CacheableLookup(const MoxValue* context, const MoxValue* with, const QvString& name, bool targetScope,
                     bool scope, bool plain)
{
    if (with || plain || !targetScope || !scope || !context || !context->IsValid())
        return false;
    if (context->getVtblIndex() != MoxVFT_Object && context->getVtblIndex() != MoxVFT_Math)
        return false;
    const int32_t length = name.GetLength();
    return length > 0 && length <= kNameCacheTextMax && name.CStr()[0] != '$';
}

__attribute__((always_inline)) inline const NameCacheEntry* NameCacheFind(const MoxValue* context, const QvString& name)
{
    const int32_t length = name.GetLength();
    const char* text = name.CStr();
    const NameCacheEntry& e = sNameCache[NameCacheSlot(context, text, length)];
    if (e.generation != gMoxNameCacheGeneration || e.context != context || e.length != length ||
        e.running != gMoxActionInterpreter.currentFunction || e.scope != gpMoxCurrentScope)
        return nullptr;
    // Names are short: compared in place, byte by byte.
    for (int32_t i = 0; i < length; ++i)
        if (e.text[i] != text[i])
            return nullptr;
    return &e;
}

// The answer the cache may keep for a look-up CacheableLookup admitted, found the way the full
// look-up finds it but only through the places the cache covers; null when the answer would come
// from anywhere else (or is not a function or object). `math` tells the Math object's answer.
MoxValue* ResolveCacheable(MoxValue* context, const QvString& name, bool* math)
{
    *math = false;
    if (!IsPlainName(name.CStr()))
        return nullptr;
    MoxValue* v = nullptr;
    if (MoxScriptFunction* running = gMoxActionInterpreter.currentFunction) {
        if (MoxFrameStack* local = MoxFindLocalScope(running, name))
            v = local->GetNativeHash()->Get(name);
    }
    if (!v && context->getVtblIndex() == MoxVFT_Math) {
        // The Math object's member look-up answers its functions by their names alone.
        v = MoxMathObj::FindMethod(name);
        if (!v)
            return nullptr;
    }
    if (!v) {
        if (context->GetMember(name))
            return nullptr;
        if (const MoxValue::SpecialName* special = MoxValue::FindSpecialName(name.CStr(), name.GetLength())) {
            if (special->id != 5)
                return nullptr;
            *math = true;
            return gpMoxMathObject;
        }
        MoxNativeHash* h = context->GetNativeHash();
        for (int32_t depth = 0; h && !v && depth < kMaxProtoDepth; ++depth) {
            v = h->Get(name);
            if (v)
                break;
            MoxValue* proto = h->GetProto();
            if (!proto || !IsPlainScriptObjectKind(proto->getVtblIndex()))
                return nullptr;
            h = proto->GetNativeHash();
        }
    }
    return v && !IsScalarKind(v->getVtblIndex()) ? v : nullptr;
}

void NameCacheStore(const MoxValue* context, const QvString& name, MoxValue* value, bool math)
{
    const int32_t length = name.GetLength();
    NameCacheEntry& e = sNameCache[NameCacheSlot(context, name.CStr(), length)];
    e.generation = gMoxNameCacheGeneration;
    e.context = context;
    e.running = gMoxActionInterpreter.currentFunction;
    e.scope = gpMoxCurrentScope;
    e.value = math ? nullptr : value;
    e.length = uint8_t(length);
    std::memcpy(e.text, name.CStr(), size_t(length));
}

MoxValue* LookupVariableFull(MoxValue* context, MoxValue* with, const QvString& name, bool targetScope, bool scope,
                             bool plain);

} // namespace

namespace {

// A cacheable look-up the cache did not answer: the full look-up, whose answer the cache keeps
// when it may (*kept, when asked: kept, and not the Math object's, which is read again at each
// use). Kept out of line, so the cache's answer takes no more than the cache's own steps.
__attribute__((noinline)) MoxValue* LookupVariableAndCache(MoxValue* context, const QvString& name, bool* kept)
{
    MoxValue* v = LookupVariableFull(context, nullptr, name, true, true, false);
    bool math = false;
    if (v && !IsScalarKind(v->getVtblIndex()) && ResolveCacheable(context, name, &math) == v) {
        NameCacheStore(context, name, v, math);
        if (kept)
            *kept = !math;
    }
    return v;
}

__attribute__((noinline)) MoxValue* LookupVariableUncached(MoxValue* context, MoxValue* with, const QvString& name,
                                                           bool targetScope, bool scope, bool plain)
{
    return LookupVariableFull(context, with, name, targetScope, scope, plain);
}

} // namespace

namespace {

// A look-up CacheableLookup admitted: the cache's answer, or the full look-up's (kept when it
// may be). With kTell, *kept tells whether the answer is a kept one (see MoxLookupPlainName).
template <bool kTell>
__attribute__((always_inline)) inline MoxValue* CachedLookup(MoxValue* context, const QvString& name, bool* kept)
{
    if (const NameCacheEntry* e = NameCacheFind(context, name)) {
        if (e->value) {
            if (kTell)
                *kept = true;
            return e->value;
        }
        if (gpMoxMathObject)
            return gpMoxMathObject;
    }
    return LookupVariableAndCache(context, name, kTell ? kept : nullptr);
}

} // namespace

MoxValue* MoxLookupVariable(MoxValue* context, MoxValue* with, const QvString& name, bool targetScope, bool scope,
                            bool plain)
{
    if (!CacheableLookup(context, with, name, targetScope, scope, plain))
        return LookupVariableUncached(context, with, name, targetScope, scope, plain);
    return CachedLookup<false>(context, name, nullptr);
}

MoxValue* MoxLookupVariableAtSite(const void* site, const MoxValue* nameValue, MoxValue* context, const QvString& name)
{
    const MoxScriptFunction* running = gMoxActionInterpreter.currentFunction;
    MoxCallSiteEntry& e = MoxVariableSiteSlot(site);
    if (MoxSiteEntryHolds(e, site, nameValue, context, running, gpMoxCurrentScope)) {
        if (e.function)
            return e.function;
        if (gpMoxMathObject)
            return gpMoxMathObject;
    }
    if (!CacheableLookup(context, nullptr, name, true, true, false))
        return LookupVariableUncached(context, nullptr, name, true, true, false);
    MoxValue* v = CachedLookup<false>(context, name, nullptr);
    // The look-up cache now holds the answer when it may keep it: so does the site.
    if (const NameCacheEntry* kept = NameCacheFind(context, name))
        MoxSiteEntryStore(e, site, nameValue, context, running, gpMoxCurrentScope, kept->value);
    return v;
}

MoxValue* MoxLookupPlainName(MoxValue* context, const QvString& name, bool* kept)
{
    *kept = false;
    if (!CacheableLookup(context, nullptr, name, true, true, false))
        return LookupVariableUncached(context, nullptr, name, true, true, false);
    return CachedLookup<true>(context, name, kept);
}

namespace {

MoxValue* LookupVariableFull(MoxValue* context, MoxValue* with, const QvString& name, bool targetScope, bool scope,
                             bool plain)
{
    for (;;) {
        if (context && context->getVtblIndex() == MoxVFT_CIHNone)
            return Undef();
        MOX_ASSERT(ValidContext(context),
                   "!pCurrentContext || !pCurrentContext->isCIH() || pCurrentContext->c_cih()->IsButtonInst() || "
                   "pCurrentContext->c_cih()->IsSpriteInstBase() || pCurrentContext->c_cih()->IsLevelInst() || "
                   "pCurrentContext->c_cih()->IsDynamicTextInst()");
        if (name.CStr()[0] == '$')
            return MoxStringValue::Create(name.CStr());
        // A plain name (or a plain look-up) names a member of the context itself: the name is
        // read where it stands instead of being copied out of a split.
        MoxPathResult r;
        const QvString* rname = &name;
        if (plain || (!with && IsPlainName(name.CStr()))) {
            r.target = context;
        } else {
            r = MoxSplitVariablePath(context, with, name);
            rname = &r.name;
        }
        const QvString& memberName = *rname;
        if (memberName.GetLength() == 0)
            return r.target ? r.target : Undef();
        if (r.absolute && r.target) {
            if (MoxValue* v = MoxValue::ResolveName(r.target, memberName, with))
                return v;
        }
        MoxScriptFunction* running = gMoxActionInterpreter.currentFunction;
        if (scope && running) {
            if (MoxFrameStack* local = MoxFindLocalScope(running, memberName))
                return local->GetNativeHash()->Get(memberName);
        }
        if (Undefined(r.target)) {
            if (!with)
                return Undef();
            with = nullptr;
            scope = true;
            continue;
        }
        if (MoxValue* v = r.target->GetMember(memberName))
            return v;
        MoxValue* nameScope = (targetScope && plain) ? r.target : with;
        if (MoxValue* v = MoxValue::ResolveName(r.target, memberName, nameScope))
            return v;
        if (with) {
            with = nullptr;
            scope = true;
            continue;
        }
        // Names a function's code uses on a non-clip object fall back to the movie it was
        // written in.
        if (!IsHandle(r.target) && running && !plain) {
            if (MoxNativeHash* h = HashOf(running->GetParentAnim())) {
                if (MoxValue* v = h->Get(memberName))
                    return v;
            }
        }
        if (gMoxFuncs.pfnUndefinedReference)
            gMoxFuncs.pfnUndefinedReference(memberName.CStr());
        return Undef();
    }
}

} // namespace

bool MoxAssignVariable(MoxValue* context, MoxValue* with, const char* name, MoxValue* value, bool create, bool scope,
                       bool plain)
{
    return MoxAssignVariable(context, with, QvString(name ? name : ""), value, create, scope, plain);
}

bool MoxAssignVariable(MoxValue* context, MoxValue* with, const QvString& name, MoxValue* value, bool create,
                       bool scope, bool plain)
{
    // A plain assignment names a member of the context itself: the name is read where it
    // stands instead of being copied into a split.
    MoxPathResult split;
    const QvString* rname = &name;
    if (plain) {
        split.target = context;
    } else {
        split = MoxSplitVariablePath(context, with, name);
        rname = &split.name;
    }
    struct {
        MoxValue* target;
        const QvString& name;
    } r{split.target, *rname};
    MoxValue* target = r.target;
    if (!target)
        return false;
    if (target->getVtblIndex() == MoxVFT_CharacterInstHandle && MoxGetInstanceType(target) == kMoxInstShape)
        return false; // writes to shapes are dropped
    if (target->IsValid() && target->SetMember(r.name, value))
        return true;
    MoxScriptFunction* running = gMoxActionInterpreter.currentFunction;
    if (!create) {
        // A defined local: the running call's scope, else the target's hash.
        if (running) {
            MoxSetLocal(running, r.name, value);
        } else if (MoxNativeHash* h = target->GetNativeHash()) {
            StoreInHash(h, target, r.name, value);
        }
        return true;
    }
    if (scope && running) {
        if (MoxFrameStack* local = MoxFindLocalScope(running, r.name)) {
            local->GetNativeHash()->Set(r.name, value);
            return true;
        }
    }
    MoxValue* owner = target;
    MoxNativeHash* h = target->GetNativeHash();
    if (!value && with && target == with && (!h || !h->Get(r.name))) {
        owner = context; // deleting a name the with object lacks removes the current object's
        h = HashOf(context);
    }
    if (h) {
        StoreInHash(h, owner, r.name, value);
        // A function stored on Object.prototype must not inherit from it (its prototype would
        // then lead back to itself).
        if (target == gpObjectPrototype && value && value->isScriptFunction()) {
            if (MoxValue* proto = HashOf(value) ? HashOf(value)->GetPrototype() : nullptr)
                if (MoxNativeHash* ph = HashOf(proto))
                    ph->ClearProto();
        }
        return true;
    }
    if (!IsHandle(target) && running && !plain) {
        if (MoxValue* anim = running->GetParentAnim())
            if (MoxNativeHash* ah = HashOf(anim))
                StoreInHash(ah, anim, r.name, value);
    } else if (target->getVtblIndex() == MoxVFT_CharacterInstHandle && MoxGetInstanceType(target) == kMoxInstButton) {
        MoxReportAssert("false && \"SHOULD NOT GET HERE ANYMORE\"", __FILE__, __LINE__);
        MoxValue* parent = MoxGetInstanceParent(target);
        if (MoxNativeHash* ph = HashOf(parent))
            StoreInHash(ph, parent, r.name, value);
    }
    return true;
}

namespace MoxActions {

bool GetVariable(MoxValue* current, MoxValue* with)
{
    MoxValue* b = Top(0);
    if (Undefined(b))
        return true;
    QvString scratch;
    const QvString& name = MoxValue::GetStringRef(b, scratch);
    Result(1, MoxLookupVariable(current, with, name, true, true, false));
    return true;
}

bool SetVariable(MoxValue* current, MoxValue* with)
{
    QvString scratch;
    const QvString& name = MoxValue::GetStringRef(Top(1), scratch);
    MoxAssignVariable(current, with, name, Top(0), true, true, false);
    PopN(2);
    return true;
}

bool GetProperty(MoxValue* current, MoxValue* with)
{
    MoxValue* target = MoxTargetFromValue(current, with, Top(1));
    const int32_t index = MoxValue::ToInteger(Top(0));
    const QvString* property = MoxPropertyName(index);
    if (!property) {
        MoxDebugPrintf(0, "<WARNING> GetProperty index %d is outside 0..%d; the result is undefined\n", int(index),
                       int(kMoxMaxPropertyIndex));
        Result(2, Undef());
        return true;
    }
    Result(2, target ? MoxLookupVariable(target, with, property->CStr(), true, true, false) : Undef());
    return true;
}

bool SetProperty(MoxValue* current, MoxValue* with)
{
    MoxValue* target = MoxTargetFromValue(current, with, Top(2));
    const QvString* property = MoxPropertyName(MoxValue::ToInteger(Top(1)));
    if (!property)
        MoxDebugPrintf(0, "<WARNING> SetProperty index %d is outside 0..%d; nothing is written\n",
                       int(MoxValue::ToInteger(Top(1))), int(kMoxMaxPropertyIndex));
    else if (target)
        MoxAssignVariable(target, with, property->CStr(), Top(0), true, true, false);
    PopN(3);
    return true;
}

bool Delete(MoxValue*, MoxValue* with)
{
    MoxValue* a = Top(1);
    if (a->ContainsNativeHashVirtual()) {
        const std::string name = Text(Top(0));
        MoxAssignVariable(a, with, name.c_str(), nullptr, true, true, false);
    }
    PopN(2);
    return gMoxActionInterpreter.PushChecked(MoxInteger::Create(1));
}

bool Delete2(MoxValue* current, MoxValue* with)
{
    const std::string name = Text(Top(0));
    MoxAssignVariable(current, with, name.c_str(), nullptr, true, true, false);
    Result(1, MoxInteger::Create(1));
    return true;
}

bool DefineLocal(MoxValue* current, MoxValue* with)
{
    MOX_ASSERT(Top(1)->isString(), "pName->isString()");
    const std::string name = Text(Top(1));
    if (MoxScriptFunction* running = gMoxActionInterpreter.currentFunction)
        MoxSetLocal(running, QvString(name.c_str()), Top(0));
    else
        MoxAssignVariable(current, with, name.c_str(), Top(0), false, true, false);
    PopN(2);
    return true;
}

bool DefineLocal2(MoxValue* current, MoxValue* with)
{
    MOX_ASSERT(Top(0)->isString(), "pName->isString()");
    const std::string name = Text(Top(0));
    if (MoxScriptFunction* running = gMoxActionInterpreter.currentFunction) {
        // A local holding undefined, unless the call's scope (or, before it has one, the scope
        // the function captured) already holds the name.
        const QvString key(name.c_str());
        MoxFrameStack* s = gpMoxCurrentScope ? gpMoxCurrentScope : running->GetParentScope();
        if (!s || !s->GetNativeHash()->Get(key))
            MoxSetLocal(running, key, Undef());
    } else if (MoxLookupVariable(current, with, name.c_str(), false, true, false) == Undef()) {
        MoxAssignVariable(current, with, name.c_str(), Undef(), false, true, false);
    }
    PopN(1);
    return true;
}

bool Enumerate(MoxValue* current, MoxValue* with)
{
    MoxValue* object = Top(0);
    if (object->isString()) {
        const std::string name = Text(object);
        object = MoxLookupVariable(current, with, name.c_str(), true, true, false);
    }
    if (object)
        object->AddRef(); // kept while the names are pushed
    PopN(1);
    bool ok = gMoxActionInterpreter.PushChecked(Undef());
    MoxNativeHash* h = HashOf(object);
    for (int32_t depth = 0; ok && h && depth < kMaxProtoDepth; ++depth) {
        for (MoxNativeHash::HashItem* item = h->First(); ok && item; item = h->Next(item)) {
            if (item->key == "__proto__" || item->key == "prototype")
                continue;
            ok = gMoxActionInterpreter.PushChecked(MoxStringValue::Create(item->key.CStr()));
        }
        h = ProtoHash(h);
    }
    if (object)
        object->Release();
    return ok;
}

bool GetMember(MoxValue*, MoxValue*)
{
    MoxValue* a = Top(1);
    MoxValue* b = Top(0);
    MoxValue* result;
    if (MoxValue* own = MoxOwnMemberOfPlainObject(a, b))
        result = own;
    else if (Undefined(a) || Undefined(b))
        result = Undef();
    else if (a->isArray() && (b->isInteger() || b->isFloat()))
        result = MoxArrayElement(a, MoxValue::ToInteger(b));
    else if (a->getVtblIndex() == MoxVFT_Extern) {
        MoxValue* v = gMoxFuncs.pfnGetExternVariable ? gMoxFuncs.pfnGetExternVariable(Text(b).c_str()) : nullptr;
        result = v ? v : Undef();
    } else {
        QvString scratch;
        result = MoxLookupVariable(a, nullptr, MoxValue::GetStringRef(b, scratch), true, false, true);
    }
    Result(2, result ? result : Undef());
    return true;
}

bool SetMember(MoxValue*, MoxValue* with)
{
    MoxValue* o = Top(2);
    MoxValue* a = Top(1);
    MoxValue* b = Top(0);
    if (MoxStoreMemberOfPlainObject(o, a, b)) {
        // stored in the object's own hash
    } else if (o->isArray() && (a->isInteger() || a->isFloat())) {
        static_cast<MoxArray*>(o)->SetAtGrow(MoxValue::ToInteger(a), b);
    } else if (o->ContainsNativeHashVirtual() || IsHandle(o)) {
        QvString scratch;
        const QvString& name = MoxValue::GetStringRef(a, scratch);
        MoxAssignVariable(o, with, name, b, true, false, true);
        if (name.GetLength() == 9 && name.Equals("__proto__") && (o->isObject() || IsHandle(o)))
            o->SetExtendedClass(true);
    } else if (o->getVtblIndex() == MoxVFT_Extern) {
        if (gMoxFuncs.pfnSetExternVariable)
            gMoxFuncs.pfnSetExternVariable(Text(a).c_str(), Text(b).c_str());
    }
    PopN(3);
    if (S().GetSize() == 0)
        MoxReleaseAtEndFlush();
    return true;
}

bool TargetPath(MoxValue* current, MoxValue* with)
{
    MoxValue* target = MoxTargetFromValue(current, with, Top(0));
    MoxValue* result;
    if (!target)
        result = Undef();
    else if (IsHandle(target))
        result = MoxStringValue::Create(MoxGetTargetPath(target, true).c_str());
    else
        result = MoxStringValue::Create("");
    Result(1, result);
    return true;
}

} // namespace MoxActions
