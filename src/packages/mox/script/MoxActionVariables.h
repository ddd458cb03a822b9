#pragma once
// How scripts name things: the variable-path syntax ("x.y.z", "/menu:count", "menu:count"),
// variable lookup and assignment, resolution of a value or a path to a target object, and the
// actions that read and write variables, members and properties, define locals, delete and
// enumerate. Member storage is the property hash; a single name on an object is resolved by
// MoxValue::ResolveName (special names, own and inherited properties, the global fallbacks).
//
// While a script function runs, names are looked up first in its call's scope and the scopes
// it captured, and names nothing else defines fall back to the movie it was written in.
#include "packages/mox/script/MoxValue.h"
#include "packages/mox/script/string/QvString.h"

#include <cstdint>
#include <string>

// A segment or final name of a path is at most this long; a longer one makes the path
// unresolvable (reported), it is never copied past the segment buffer.
constexpr int32_t kMoxMaxPathSegment = 255;
// Property indices of GetProperty and SetProperty run 0..21.
constexpr int32_t kMoxMaxPropertyIndex = 21;

struct MoxPathResult {
    MoxValue* target = nullptr; // null: the path does not resolve
    QvString name;
    bool absolute = false;
};

// A plain name: no character below '0' and no ':' (so no path separator, no dot, no slash).
inline bool MoxIsPlainVariableName(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < '0' || *p == ':')
            return false;
    return true;
}

// Splits a path into its target object and final name (see the path rules above).
MoxPathResult MoxResolvePath(MoxValue* start, MoxValue* with, const char* path);
// A plain name (no character below '0', no ':') without a with object names a variable of the
// start object directly; anything else goes through MoxResolvePath.
MoxPathResult MoxSplitVariablePath(MoxValue* start, MoxValue* with, const char* name);
// The same for a name held in a string (a plain name is shared, not copied).
MoxPathResult MoxSplitVariablePath(MoxValue* start, MoxValue* with, const QvString& name);
// The object a target text names (the context itself for an empty text), or null; only an
// object with a property hash counts.
MoxValue* MoxResolveTarget(MoxValue* context, MoxValue* with, const char* text);
// The object a value stands for: an instance handle or an object with a property hash is
// itself, a string is resolved as a target text; anything else is reported and gives null.
MoxValue* MoxTargetFromValue(MoxValue* context, MoxValue* with, MoxValue* value);
// The target path of an instance handle: the dot form "_level0.menu.button", or the slash form
// "/menu/button" ("/" for the level-0 root, "_level2/menu" on other levels). A clip without a
// name on the way is named "instance" followed by its depth, entered in its parent's hash.
std::string MoxGetTargetPath(MoxValue* handle, bool dot);
// The string-pool name of a GetProperty/SetProperty index, or null outside 0..21.
const QvString* MoxPropertyName(int32_t index);

// Variable lookup; never null (undefined when nothing answers; the host is told through
// pfnUndefinedReference). Flags: target-scope, scope, plain.
// The quick paths of GetMember and SetMember. A member read of a plain object (kind Object,
// whose own member look-up answers only "registerClass") by a string name that is neither
// special nor "$"-prefixed: the full look-up would find the object's own hash entry first, so
// that entry is the answer; null when the read is not of this kind or the hash has no such
// entry (the full look-up then runs). `site` (null for none) is the action whose kept slot for
// the member answers in place of the hash look-up (MoxMemberSiteFind).
MoxValue* MoxOwnMemberOfPlainObject(MoxValue* object, MoxValue* name, const void* site = nullptr);
// A member store on a plain object (not Object.prototype) by a string name that is neither
// "__proto__" nor "prototype" (both nine letters long: those go the full way): stored as the
// assignment stores it. False, with nothing done, for any other store.
bool MoxStoreMemberOfPlainObject(MoxValue* object, MoxValue* name, MoxValue* value);
// Whether MoxStoreMemberOfPlainObject would store into this object by this name, and the store
// of such a member without that test.
bool MoxIsPlainObjectMemberStore(const MoxValue* object, const MoxValue* name);
void MoxStorePlainObjectMember(MoxValue* object, MoxValue* name, MoxValue* value);
// The same store of a number (such a member of such an object): a member that holds a number of
// the same kind that only the object counts takes the new number in place (a number's identity
// is never observable by a script, so it is the state a new value would leave); any other gets
// a new value. False, with nothing done, when no value can be made. `site` as for the read.
bool MoxStorePlainObjectNumber(MoxValue* object, MoxValue* name, const MoxNumber& number,
                               const void* site = nullptr);
// A member store of the value in a stack slot (`value`, a number held inline or a value) on a
// plain object in one call: NotPlain, with nothing done, when MoxIsPlainObjectMemberStore says
// no; Stored once stored as the two stores above store it; NeedsValue, with nothing done, for an
// inline number no value could be made for (the store of its boxed value is the caller's).
enum class MoxPlainStore : uint8_t { NotPlain, Stored, NeedsValue };
MoxPlainStore MoxStorePlainObjectSlot(MoxValue* object, MoxValue* name, uint64_t value, const void* site);

MoxValue* MoxLookupVariable(MoxValue* context, MoxValue* with, const QvString& name, bool targetScope, bool scope,
                            bool plain);
MoxValue* MoxLookupVariable(MoxValue* context, MoxValue* with, const char* name, bool targetScope, bool scope,
                            bool plain);
// MoxLookupVariable(context, nullptr, name, true, true, false) of a plain name, also telling
// whether the answer is one the look-up cache keeps (a function or object that stays the
// answer while the cache's generation, the context, the running function and the call scope
// stay as they are).
MoxValue* MoxLookupPlainName(MoxValue* context, const QvString& name, bool* kept);
// MoxLookupVariable(context, nullptr, name, true, true, false) read at `site` (a prepared
// action) of the name value `nameValue` whose text is `name`: the answer the site keeps
// (MoxVariableSiteSlot), else the look-up's, which the site keeps when the look-up cache holds
// it.
MoxValue* MoxLookupVariableAtSite(const void* site, const MoxValue* nameValue, MoxValue* context,
                                  const QvString& name);
// MoxLookupHasNoEffects of a context other than none, a plain object and the empty handle.
bool MoxLookupHasNoEffectsOf(const MoxValue* context);
// True when looking a name up from `context` can have no effect beyond its answer (no report, no
// host call): no context, a plain object, or a clip the interpreter may run code for. The first
// two answer here (each built-in method call asks).
inline bool MoxLookupHasNoEffects(const MoxValue* context)
{
    if (!context)
        return true;
    const int32_t kind = context->getVtblIndex();
    return kind == MoxVFT_Object || kind == MoxVFT_CIHNone || MoxLookupHasNoEffectsOf(context);
}
// Variable assignment; a null value deletes. True when stored. Flags: create, scope, plain.
bool MoxAssignVariable(MoxValue* context, MoxValue* with, const QvString& name, MoxValue* value, bool create,
                       bool scope, bool plain);
bool MoxAssignVariable(MoxValue* context, MoxValue* with, const char* name, MoxValue* value, bool create, bool scope,
                       bool plain);

// The action handlers. `current` is the object the run is for, `with` the active with object
// (or null). A handler answers false when a push found the stack full (the run stops).
namespace MoxActions {
bool GetVariable(MoxValue* current, MoxValue* with);
bool SetVariable(MoxValue* current, MoxValue* with);
bool GetProperty(MoxValue* current, MoxValue* with);
bool SetProperty(MoxValue* current, MoxValue* with);
bool Delete(MoxValue* current, MoxValue* with);
bool Delete2(MoxValue* current, MoxValue* with);
bool DefineLocal(MoxValue* current, MoxValue* with);
bool DefineLocal2(MoxValue* current, MoxValue* with);
bool Enumerate(MoxValue* current, MoxValue* with);
bool GetMember(MoxValue* current, MoxValue* with);
bool SetMember(MoxValue* current, MoxValue* with);
bool TargetPath(MoxValue* current, MoxValue* with);
} // namespace MoxActions
