/*
 * Keeps one world object behind a file-local pointer: Create makes it on the first call and
 * returns the same one afterwards, and Get gives null until then. The attribute class is cached
 * apart from it, so binding needs no world object.
 */
#include "game/world/WWorld.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WRoadNetwork.h"

namespace {
WWorld* gWorld = nullptr;
const Attrib::Class* gWorldClass = nullptr;
}

WWorld::WWorld()
    : fAttributes(Attrib::FindCollection(Attrib::StringToKey("world"), Attrib::StringToKey("default")), this)
{
    CreatePhysicsWorld();
}

WWorld* WWorld::Create()
{
    if (gWorld != nullptr)
        return gWorld;
    gWorld = new WWorld;
    SurfaceData::Init();
    return gWorld;
}

WWorld* WWorld::Get() { return gWorld; }

const void* WWorld::GetRoadPack() const { return WRoadNetwork::GetPack(); }

void WWorld::BindAttributeClass()
{
    // A class once found stays cached for later calls.
    if (gWorldClass != nullptr)
        return;
    // Without a database nothing is cached, so a later call tries the lookup again.
    if (const Attrib::Database* db = Attrib::Database::Get())
        gWorldClass = db->GetClass(Attrib::StringToKey("world"));
}

const Attrib::Class* WWorld::AttributeClass() { return gWorldClass; }

void WWorld::UnloadRegion() { WorldCollision::Shutdown(); }

void WWorld::ResetForTest()
{
    delete gWorld;
    gWorld = nullptr;
    // Create bound the surface class; its records go with the test's attribute database.
    SurfaceData::Shutdown();
}
