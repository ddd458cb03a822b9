#pragma once
// Road-surface attributes: the collections of the surface class, read through accessors of its
// 292-byte layout. The "null" surface is the default (an accessor that finds no collection reads
// it), and "unknown" answers for a surface key that names no collection.
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"

#include <cstdint>

namespace SurfaceData {

constexpr uint32_t kClassKey = 0xFB111FEF;
constexpr uint32_t kLayoutSize = 292;

// An accessor of the surface class's layout; unbound, it reads zeros.
class Accessor : public Attrib::Gen::Accessor {
public:
    Accessor() : Attrib::Gen::Accessor(kClassKey, kLayoutSize) {}
    explicit Accessor(Attrib::Collection* collection) : Accessor() { SetCollection(collection); }
};

// Binds the surface class, the default accessor on "null" and the "unknown" collection; the world's
// start-up calls it. False when the class is not in the attribute database.
bool Init();
// Forgets the bindings (when the attribute database goes).
void Shutdown();
// The default surface's accessor (on "null" once bound).
const Accessor& Default();
// The surface collection of `key`, or the "unknown" one.
Attrib::Collection* Find(uint32_t key);
// An accessor on the referenced surface, or on "null" when the reference does not resolve.
Accessor FromRef(const Attrib::RefSpec& reference);
// An accessor on `collection`, or on "null" when it is null.
Accessor InitOrDefault(Attrib::Collection* collection);
// The accessor of the surface's parent; the default surface when it has none or is the default.
Accessor GetParent(const Accessor& surface);
// True when both are bound and `b` is `a` or one of its ancestors.
bool IsA(const Attrib::Instance* a, const Attrib::Instance* b);

} // namespace SurfaceData
