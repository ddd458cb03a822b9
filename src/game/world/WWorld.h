#pragma once
// The world object: one for the program's life, made when a region is first initialised. It
// holds the world's attribute instance (class "world", collection "default") and answers for the
// road pack the road network's chunk loader keeps; making it makes the physics world.
#include "game/core/attrib/Instance.h"

namespace Attrib {
class Class;
}

class WWorld {
public:
    // Makes the world object once (a second call does nothing) and the physics world with it.
    static WWorld* Create();
    static WWorld* Get();

    const Attrib::Instance& Attributes() const { return fAttributes; }
    // The road pack's tree while the road network's chunk loader holds one; null otherwise.
    const void* GetRoadPack() const;

    // The world's attribute class, looked up once (null while the attribute database lacks it).
    static void BindAttributeClass();
    static const Attrib::Class* AttributeClass();

    // Region unload: WorldCollision::Shutdown. The world object and the physics world stay.
    static void UnloadRegion();

    // Tests: forgets the world object.
    static void ResetForTest();

private:
    WWorld();
    Attrib::Instance fAttributes;
};
