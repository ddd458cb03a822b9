/*
 * Implements the world interface by passing each call to the subsystem that does the work:
 * collision assets, road network, triggers, props, surfaces and connections. The single instance
 * holds no data, so all state lives in those subsystems and in the triggers callers pass in.
 * Static initialization installs it and registers the chunk loaders, through which sections later
 * arrive. Several of the subsystems may not exist yet when a call comes, so trigger calls test for
 * them and then do nothing, answer false or take another path.
 */
#include "game/world/WorldSimulation.h"

#include "game/engine/events/targets/VehicleInterfaces.h"

#include "game/core/chunk/bChunk.h"

#include <cstdio>
#include "game/core/attrib/Database.h"
#include "game/world/CarTypeRegistry.h"
#include "game/world/WCollider.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WGrid.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/public/WTrigger.h"
#include "game/world/WTriggerLookups.h"
#include "game/world/DynamicSurface.h"
#include "game/world/PropPlaceable.h"
#include "game/world/PropPlacement.h"
#include "game/world/PropScenery.h"
#include "game/world/WorldConn.h"
#include "game/world/WorldEffect.h"
#include "game/world/WWorld.h"
#include "game/world/public/WWorldRay.h"

namespace {
// Install takes this object's address, so it needs static storage to stay valid after the call.
WorldSimulation gWorldSimulation;
// The comma expression turns a void call into a bool initializer, which makes the installation run
// during static initialization.
[[maybe_unused]] const bool gInstalled = (InstallWorldSimulation(), true);
} // namespace

void InstallWorldSimulation()
{
    Seam<IWorld>::Install(&gWorldSimulation);
    // The track stream's world chunks: the road pack and each section's grid chunk.
    WRoadNetwork::RegisterChunkLoader();
    // Being a function-local static, the loader outlives this call and is constructed once, even
    // when installation is repeated.
    static bChunkLoader gridChunks(kWorldGridChunkId, &LoadWorldGridChunk, &UnloadWorldGridChunk);
    // Each section's placed props, and the track's surface-effect trigger table.
    Props::RegisterPropChunkLoader();
    SurfaceEffectTriggers::RegisterChunkLoader();
    // The trigger pass finds the simulated objects behind the bodies it meets.
    WTriggerLookups::Install();
}

std::string WorldSimulation::DescribeRun()
{
    const Props::RunCounts& props = Props::GetRunCounts();
    WCollisionAssets* assets = WCollisionAssets::Get();
    char line[400];
    // Format and arguments pair by position and type: the size() results need %zu, for example.
    // The text is cut at 399 characters plus the terminator, so a longer report loses its tail
    // instead of overrunning the buffer.
    std::snprintf(line, sizeof(line),
                  "world: %u prop section(s) loaded (%u refused) with %u placement(s), %u prop model(s) built, "
                  "%zu section(s) and %d placeable(s) live; %zu trigger(s) registered; %d dynamic surface(s); "
                  "%u surface-effect trigger record(s); %zu car type record(s) asked for, %zu loaded",
                  props.sectionsLoaded, props.sectionsRefused, props.placements, props.modelsBuilt,
                  Props::LoadedSections().size(), Props::Placeable::Count(),
                  assets != nullptr ? assets->Triggers().size() : size_t(0), DynamicSurface::LiveCount(),
                  SurfaceEffectTriggers::Count(), CarTypeRegistry::Count(), CarTypeRegistry::LoadedCount());
    // Converted to a std::string here, so the caller gets a copy and not the local buffer.
    return line;
}

const VehicleTypeRecord* WorldSimulation::FindVehicleTypeRecord(uint32_t vehicleKey)
{
    return CarTypeRegistry::Find(vehicleKey);
}

// ---- set-up and teardown ----

bool WorldSimulation::LoadWorldDataChunk(void* chunk) { return WCollisionAssets::LoadPack(static_cast<bChunk*>(chunk)); }

// The cast checks nothing; as with loading, the caller must pass a pointer that really is a
// bChunk.
bool WorldSimulation::UnloadWorldDataChunk(void* chunk) { return WCollisionAssets::UnloadPack(static_cast<bChunk*>(chunk)); }

void WorldSimulation::CreateWorldAttributes() { WWorld::Create(); }

void WorldSimulation::BindWorldAttributeClass() { WWorld::BindAttributeClass(); }

void WorldSimulation::FreeWorldStore()
{
    // The dynamic surfaces go first, while the region is still loaded.
    DynamicSurface::RemoveAll();
    WWorld::UnloadRegion();
}

// ---- queries ----

bool WorldSimulation::CastSegment(int kind, const bVector3& from, const bVector3& to, SegmentHit* hit)
{
    const bVector4 segment[2] = {{from.x, from.y, from.z, 1}, {to.x, to.y, to.z, 1}};
    WWorldRay ray(0, 3);
    WorldRayHit record;
    // A negative kind wraps in the unsigned conversion: -1 arrives as 0xFFFFFFFF. On a miss, hit
    // keeps whatever the caller had in it.
    if (!ray.CastSegment(segment, &record, uint32_t(kind)))
        return false;
    // A null hit is allowed and reduces the query to a yes or no answer.
    if (hit != nullptr) {
        hit->normal = bVector3{record.normal.x, record.normal.y, record.normal.z};
        hit->distance = record.distance;
        hit->kind = record.kind;
        // The record's body is read for body hits only; other hits give null, so callers must test
        // the pointer before using it.
        hit->body = record.kind == WorldRayHit::kBody ? record.body : nullptr;
    }
    return true;
}

bool WorldSimulation::FindGround(const bVector3& point, float* height, bVector3* normal)
{
    // The same search without the surface key, so both queries agree on which face is the ground.
    return FindGroundSurface(point, height, normal, nullptr);
}

bool WorldSimulation::FindGroundSurface(const bVector3& point, float* height, bVector3* normal, uint32_t* surfaceKey)
{
    // Cleared before the search, so a failed query reports key 0. Height and normal have no such
    // reset and keep the caller's values when this returns false.
    if (surfaceKey != nullptr)
        *surfaceKey = 0;
    WWorldPos position;
    position.UpdateFace(point, false);
    if (!position.FaceValid())
        return false;
    if (height != nullptr)
        *height = position.HeightAtPoint(point);
    if (normal != nullptr)
        *normal = position.Normal();
    if (surfaceKey != nullptr)
        *surfaceKey = Attrib::Collection::GetKey(position.Surface());
    return true;
}

bool WorldSimulation::QueryRoadGroundHeight(const bVector3& position, float* height)
{
    return WWorldRay::GroundHeightBelow(position, height, nullptr);
}

// ---- road network ----

void WorldSimulation::RefreshRoadNetwork() { WCollider::InvalidateAll(); }

bool WorldSimulation::IsRoadNetworkLoaded() { return WRoadNetwork::IsValid(); }

void WorldSimulation::UpdateTriggers(float dt)
{
    if (WTriggerSet* set = WTriggerSet::Get())
        set->Update(dt);
}

void WorldSimulation::UpdateWorldConn(float dt)
{
    WorldBodyConn::UpdateAll(dt);
    WorldEffectConn::UpdateAll(dt);
}

void WorldSimulation::StartConnectionServer() { WorldConn::Server::Create(); }

void WorldSimulation::StopConnectionServer() { WorldConn::Server::Destroy(); }

// Bits are only ever added: flags 0x5 with bits 0x6 become 0x7. Nothing here clears one.
void WorldSimulation::AddTriggerFlags(const WTrigger* trigger, uint32_t bits)
{
    // The records the world hands out are its own and writable; callers only hold them as const.
    if (trigger != nullptr)
        const_cast<WTrigger*>(trigger)->flags |= bits;
}

bool WorldSimulation::RegisterTrigger(WTrigger* trigger)
{
    WCollisionAssets* registry = WCollisionAssets::Get();
    if (registry == nullptr || trigger == nullptr)
        return false;
    // The registry receives the caller's pointer, not a copy, so the trigger has to outlive its
    // registration.
    registry->RegisterTrigger(trigger);
    return true;
}

void WorldSimulation::UnregisterTrigger(WTrigger* trigger)
{
    if (trigger == nullptr)
        return;
    // With the registry already gone there is nothing to unregister from, but the trigger's own
    // proxy is still updated, with null in place of a position.
    if (WCollisionAssets* registry = WCollisionAssets::Get())
        registry->UnregisterTrigger(trigger);
    else
        trigger->UpdateProxy(nullptr);
}

void WorldSimulation::MoveTrigger(WTrigger* trigger)
{
    // Without a proxy the call does nothing, so moving a trigger never gives it one; the changed
    // position simply stays in the record.
    if (trigger != nullptr && trigger->proxy != nullptr)
        trigger->UpdateProxy(&trigger->position);
}

void WorldSimulation::ReleaseTrigger(WTrigger* trigger)
{
    if (trigger != nullptr)
        trigger->Release();
}

bool WorldSimulation::IsPointInTrigger(const WTrigger& trigger, IRigidBody* body, uint32_t handle, const bVector3& offset)
{
    // Tested first because the collision type flags below are read through the body.
    if (body == nullptr)
        return false;
    return WTriggerSet::TestPoint(WTriggerObject{handle, body, body->GetCollisionTypeFlags()}, trigger, offset);
}

// ---- props ----

void WorldSimulation::ServiceAnimatedProps() { Props::UpdateAnimatedProps(); }

void WorldSimulation::EnablePropGroups(uint32_t mask) { Props::EnableGroups(mask, true); }

void WorldSimulation::DisablePropGroup(uint32_t group) { Props::DisableGroups(group); }

void WorldSimulation::ResetProps()
{
    Props::RestoreAllProps();
    Props::SmashMemory::Get().Clear();
    // This also drops the patches made by AddPuddle, as FreeWorldStore does, but here the region
    // stays loaded.
    DynamicSurface::RemoveAll();
}

// ---- dynamic surfaces ----

void WorldSimulation::AddPuddle(const bVector3& point, const bVector3& normal, const Attrib::Collection* attributes)
{
    // The accessor binds the record without changing it.
    DynamicSurface::Add(point, normal, Attrib::Instance(const_cast<Attrib::Collection*>(attributes), nullptr));
}
