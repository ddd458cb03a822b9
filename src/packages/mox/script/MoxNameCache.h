#pragma once
// The generation of the variable look-up cache. The cache keeps answers of plain-name look-ups
// (a function or object found for a name from a plain object's code); an answer stays good only
// while the generation it was found in is current. Every change that could make a look-up answer
// otherwise moves the generation on: a name added to or removed from any property hash, a
// non-scalar value replaced, a __proto__ or prototype link set, a hash emptied or destroyed, a
// garbage-collected value freed (so no address is ever seen again as the same object), and the
// collector's reference retargeting.
#include <cstdint>

extern uint64_t gMoxNameCacheGeneration;

inline void MoxNameCacheInvalidate() { ++gMoxNameCacheGeneration; }

class MoxValue;
class MoxScriptFunction;
class MoxFrameStack;

// A call site's answer for the plain name it calls (the function a CallFunction right after a
// push of its count and name found from the context, with no with object): kept in place of the
// look-up while the look-up cache would give the same answer, that is while the generation, the
// context, the running function and the call scope are the ones it was found with. The name
// value is part of the key: a site whose name comes from the constant pool names what the pool
// held when it ran.
struct MoxCallSiteEntry {
    uint64_t generation = 0;
    const void* site = nullptr;
    const MoxValue* name = nullptr;
    const MoxValue* context = nullptr;
    const MoxScriptFunction* running = nullptr;
    const MoxFrameStack* scope = nullptr;
    MoxValue* function = nullptr;
};
constexpr uint32_t kMoxCallSiteCount = 64;
extern MoxCallSiteEntry gMoxCallSites[kMoxCallSiteCount];

// The entry a site uses (sites are prepared actions, 32 bytes apart).
inline MoxCallSiteEntry& MoxCallSiteSlot(const void* site)
{
    return gMoxCallSites[(reinterpret_cast<uintptr_t>(site) >> 5) & (kMoxCallSiteCount - 1)];
}

// Whether the entry holds an answer of this site for this name, context, running function and
// scope, found in the current generation.
inline bool MoxSiteEntryHolds(const MoxCallSiteEntry& e, const void* site, const MoxValue* name,
                              const MoxValue* context, const MoxScriptFunction* running, const MoxFrameStack* scope)
{
    return e.generation == gMoxNameCacheGeneration && e.site == site && e.name == name && e.context == context &&
           e.running == running && e.scope == scope;
}

inline void MoxSiteEntryStore(MoxCallSiteEntry& e, const void* site, const MoxValue* name, const MoxValue* context,
                              const MoxScriptFunction* running, const MoxFrameStack* scope, MoxValue* function)
{
    e.generation = gMoxNameCacheGeneration;
    e.site = site;
    e.name = name;
    e.context = context;
    e.running = running;
    e.scope = scope;
    e.function = function;
}

// The site's function for this name, context, running function and scope, or null when the site
// has no answer kept for them.
inline MoxValue* MoxCallSiteFunction(const void* site, const MoxValue* name, const MoxValue* context,
                                     const MoxScriptFunction* running, const MoxFrameStack* scope)
{
    const MoxCallSiteEntry& e = MoxCallSiteSlot(site);
    return MoxSiteEntryHolds(e, site, name, context, running, scope) ? e.function : nullptr;
}

inline void MoxCallSiteStore(const void* site, const MoxValue* name, const MoxValue* context,
                             const MoxScriptFunction* running, const MoxFrameStack* scope, MoxValue* function)
{
    MoxSiteEntryStore(MoxCallSiteSlot(site), site, name, context, running, scope, function);
}

// A method call site's answer: the built-in method a CallMethod found for its name on a
// receiver whose kind answers methods from a fixed table no script changes (a string value, an
// array of no extended class, the Math object). The full look-up asks the running call's local
// scopes before the receiver, so the answer is kept with the receiver's kind, the name value,
// the running function and the call scope, and only while the generation (which moves when any
// local scope gains or loses a name, and when a cached method is freed) is the one it was found
// in.
class MoxNativeFunction;
struct MoxMethodSiteEntry {
    uint64_t generation = 0;
    const void* site = nullptr;
    const MoxValue* name = nullptr;
    const MoxScriptFunction* running = nullptr;
    const MoxFrameStack* scope = nullptr;
    MoxNativeFunction* method = nullptr;
    int32_t kind = 0;
};
extern MoxMethodSiteEntry gMoxMethodSites[kMoxCallSiteCount];

inline MoxMethodSiteEntry& MoxMethodSiteSlot(const void* site)
{
    return gMoxMethodSites[(reinterpret_cast<uintptr_t>(site) >> 5) & (kMoxCallSiteCount - 1)];
}

// A variable's answer at the push of the name a GetVariable right after it reads (with no with
// object): the function or object the look-up cache holds for the name, kept with the key a call
// site keeps its function under (the name value is the pushed constant). The Math object's
// answer is kept as null and read again at each use, as the cache reads it.
extern MoxCallSiteEntry gMoxVariableSites[kMoxCallSiteCount];

inline MoxCallSiteEntry& MoxVariableSiteSlot(const void* site)
{
    return gMoxVariableSites[(reinterpret_cast<uintptr_t>(site) >> 5) & (kMoxCallSiteCount - 1)];
}

// A member read's or store's answer at its action (a GetMember or SetMember the dispatch loop runs
// on a plain object's own member): the hash slot holding the member of that object under that
// name, which stays the member's slot while the generation is the one it was found in. The slot
// is read (or written) at each use: a number or string stored under the name changes the slot's
// value without moving the generation. Names up to kMoxMemberSiteTextMax bytes are kept, compared
// byte for byte (a name of another case that the hash would take as the same key just misses).
constexpr int32_t kMoxMemberSiteTextMax = 15;
struct MoxMemberSiteEntry {
    uint64_t generation = 0;
    const void* site = nullptr;
    const MoxValue* object = nullptr;
    MoxValue** slot = nullptr;
    uint8_t length = 0;
    char text[kMoxMemberSiteTextMax] = {};
};
constexpr uint32_t kMoxMemberSiteCount = 64;
extern MoxMemberSiteEntry gMoxMemberSites[kMoxMemberSiteCount];

inline MoxMemberSiteEntry& MoxMemberSiteSlot(const void* site)
{
    return gMoxMemberSites[(reinterpret_cast<uintptr_t>(site) >> 5) & (kMoxMemberSiteCount - 1)];
}

// The slot the site keeps for this object and name text, or null.
inline MoxValue** MoxMemberSiteFind(const void* site, const MoxValue* object, const char* text, int32_t length)
{
    const MoxMemberSiteEntry& e = MoxMemberSiteSlot(site);
    if (e.generation != gMoxNameCacheGeneration || e.site != site || e.object != object || e.length != length)
        return nullptr;
    for (int32_t i = 0; i < length; ++i)
        if (e.text[i] != text[i])
            return nullptr;
    return e.slot;
}

inline void MoxMemberSiteStore(const void* site, const MoxValue* object, const char* text, int32_t length,
                               MoxValue** slot)
{
    if (length <= 0 || length > kMoxMemberSiteTextMax)
        return;
    MoxMemberSiteEntry& e = MoxMemberSiteSlot(site);
    e.generation = gMoxNameCacheGeneration;
    e.site = site;
    e.object = object;
    e.slot = slot;
    e.length = uint8_t(length);
    for (int32_t i = 0; i < length; ++i)
        e.text[i] = text[i];
}
