/*
 * Finds road-surface collections and wraps them in accessors, with two shared fallbacks: "null"
 * for references, pointers and parents that lead nowhere, "unknown" for keys that name nothing.
 * Init binds both and Shutdown clears them. The lookups read the bindings at call time, so outside
 * that span the fallbacks are null pointers and an accessor made from one stays unbound.
 */
#include "game/engine/sim/SurfaceData.h"

#include "game/core/attrib/AttribKey.h"

namespace SurfaceData {
namespace {

// The default accessor holds a reference on its collection, so it lives on the heap from Init to
// Shutdown and is never destroyed behind the attribute database's back at exit.
struct Bindings {
    Accessor* defaultSurface = nullptr;
    Attrib::Collection* nullSurface = nullptr;
    Attrib::Collection* unknownSurface = nullptr;
};

Bindings& State()
{
    static Bindings bindings;
    return bindings;
}

} // namespace

bool Init()
{
    Bindings& b = State();
    Attrib::Database* db = Attrib::Database::Get();
    if (db == nullptr || db->GetClass(kClassKey) == nullptr) {
        // A failed Init also drops what an earlier one bound, so no pointer into a database that
        // has gone is kept.
        Shutdown();
        return false;
    }
    b.nullSurface = Attrib::FindCollection(kClassKey, Attrib::StringToKey("null"));
    b.unknownSurface = Attrib::FindCollection(kClassKey, Attrib::StringToKey("unknown"));
    // Made once and then rebound, so a repeated Init leaves references obtained from Default
    // pointing at a live object.
    if (b.defaultSurface == nullptr)
        b.defaultSurface = new Accessor();
    b.defaultSurface->SetCollection(b.nullSurface);
    return true;
}

void Shutdown()
{
    Bindings& b = State();
    delete b.defaultSurface;
    b.defaultSurface = nullptr;
    b.nullSurface = nullptr;
    b.unknownSurface = nullptr;
}

const Accessor& Default()
{
    static const Accessor unbound;
    const Accessor* bound = State().defaultSurface;
    return bound != nullptr ? *bound : unbound;
}

Attrib::Collection* Find(uint32_t key)
{
    // Key 0 means no surface: it skips the search and gets the "unknown" collection.
    Attrib::Collection* c = key != 0 ? Attrib::FindCollection(kClassKey, key) : nullptr;
    return c != nullptr ? c : State().unknownSurface;
}

Accessor FromRef(const Attrib::RefSpec& reference)
{
    Attrib::Collection* c = reference.GetCollection();
    return Accessor(c != nullptr ? c : State().nullSurface);
}

Accessor InitOrDefault(Attrib::Collection* collection)
{
    return Accessor(collection != nullptr ? collection : State().nullSurface);
}

Accessor GetParent(const Accessor& surface)
{
    const Attrib::Collection* c = surface.GetCollection();
    Attrib::Collection* parent = c != nullptr ? Attrib::Collection::GetParent(c) : nullptr;
    // The climb stops at "null" even if that collection has a parent of its own, so repeated calls
    // settle on the default.
    if (parent == nullptr || c == State().nullSurface)
        return Accessor(State().nullSurface);
    return Accessor(parent);
}

bool IsA(const Attrib::Instance* a, const Attrib::Instance* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    const Attrib::Collection* target = b->GetCollection();
    if (target == nullptr)
        return false;
    // The walk starts at a's own collection, so a surface is its own kind. Collections are matched
    // by pointer, not by key.
    for (const Attrib::Collection* c = a->GetCollection(); c != nullptr; c = Attrib::Collection::GetParent(c))
        if (c == target)
            return true;
    return false;
}

} // namespace SurfaceData
