#pragma once
// What the rest of the game asks of the world simulation: animated props and prop groups, the world
// connection and its server, the world's data chunk and attribute object, the road network, segment
// casts, ground queries and world effects (puddles). Reached through Seam<IWorld>; the methods
// below are the do-nothing default used while the world is absent: casts hit nothing and no ground
// lies below any point.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"
#include "game/world/public/WTrigger.h"

#include <cstdint>
#include <string>

namespace Attrib {
class Collection;
}
struct scgBounds;

class IRigidBody;

// Where a segment cast hit: the surface normal, the hit's distance value, what was hit (1 a world
// face, 3 a body) and, for a body, the body itself.
struct SegmentHit {
    bVector3 normal;
    float distance;
    int kind = 0;
    IRigidBody* body = nullptr;
};

// The loaded record of a car type (dimensions, animation, collision data) as the world's car type
// registry keeps it, by vehicle collection key.
struct VehicleTypeRecord {
    bool loaded = false;
    bVector3 halfExtents{0.0f, 0.0f, 0.0f};
    // The root of the car type's collision model (its bounds tree) that the car's body is built
    // from; null while none is loaded.
    const scgBounds* collisionModel = nullptr;
};

class IWorld {
public:
    static constexpr const char* kSubsystem = "world simulation";
    virtual ~IWorld() = default;

    // What the world did in this process, for the run report ("" while absent).
    virtual std::string DescribeRun() { return std::string(); }

    // The car type registry's record for a vehicle collection, or null.
    virtual const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t vehicleKey) { (void)vehicleKey; return nullptr; }

    // ---- per frame ----
    // WorldGrid::UpdateTriggers: the moving objects' motion during the tick against the trigger volumes.
    virtual void UpdateTriggers(float dt) { (void)dt; }
    // AnimatedProps::Service; WorldConn::Update.
    virtual void ServiceAnimatedProps() {}
    virtual void UpdateWorldConn(float dt) { (void)dt; }

    // ---- set-up and teardown ----
    // The world's data chunk (0x3B801): loaded into and unloaded from the world's data; true when
    // taken.
    virtual bool LoadWorldDataChunk(void* chunk) { (void)chunk; return false; }
    virtual bool UnloadWorldDataChunk(void* chunk) { (void)chunk; return false; }
    // Creates the world's attribute object when it does not exist; the world's attribute class
    // binding.
    virtual void CreateWorldAttributes() {}
    virtual void BindWorldAttributeClass() {}
    virtual void StartConnectionServer() {}
    // The track-unload stage: the connection server goes (WorldConn::ResetRegistry).
    virtual void StopConnectionServer() {}
    // Enables the prop groups of the mask (re-creating their props) / disables one group.
    virtual void EnablePropGroups(uint32_t mask) { (void)mask; }
    virtual void DisablePropGroup(uint32_t group) { (void)group; }
    virtual void FreeWorldStore() {}
    // The world reset: every prop outside the disabled groups restored, the smash memory cleared,
    // the dynamic surfaces removed.
    virtual void ResetProps() {}

    // ---- queries and effects ----
    // WRoadNetwork::Refresh.
    virtual void RefreshRoadNetwork() {}
    // WWorldRay::CastSegment from `from` to `to` (world axes) with a collision kind; false on no hit.
    virtual bool CastSegment(int kind, const bVector3& from, const bVector3& to, SegmentHit* hit)
    {
        (void)kind, (void)from, (void)to, (void)hit;
        return false;
    }
    // WWorldPos::UpdateFace and HeightAtPoint: false when no ground face lies below the point.
    virtual bool FindGround(const bVector3& point, float* height, bVector3* normal)
    {
        (void)point, (void)height, (void)normal;
        return false;
    }
    // FindGround that also names the face's surface collection by its key (0 when the face has no
    // surface or the world does not know it).
    virtual bool FindGroundSurface(const bVector3& point, float* height, bVector3* normal, uint32_t* surfaceKey)
    {
        if (surfaceKey != nullptr)
            *surfaceKey = 0;
        return FindGround(point, height, normal);
    }
    // Sets `bits` in the trigger's flags.
    virtual void AddTriggerFlags(const WTrigger* trigger, uint32_t bits) { (void)trigger, (void)bits; }
    // The trigger system and a volume its owner keeps (gameplay triggers): registering it (false
    // while there is no trigger system), unregistering it, moving its proxy after the owner moved
    // it, releasing its proxy and pairs before the owner destroys it, and whether a point, given
    // relative to a body's position, lies in the volume.
    virtual bool RegisterTrigger(WTrigger* trigger) { (void)trigger; return false; }
    virtual void UnregisterTrigger(WTrigger* trigger) { (void)trigger; }
    virtual void MoveTrigger(WTrigger* trigger) { (void)trigger; }
    virtual void ReleaseTrigger(WTrigger* trigger) { (void)trigger; }
    virtual bool IsPointInTrigger(const WTrigger& trigger, IRigidBody* body, uint32_t handle, const bVector3& offset)
    {
        (void)trigger, (void)body, (void)handle, (void)offset;
        return false;
    }
    // WorldEffects::AddPuddle.
    virtual void AddPuddle(const bVector3& point, const bVector3& normal, const Attrib::Collection* attributes)
    {
        (void)point, (void)normal, (void)attributes;
    }
    // WRoadNetwork::IsLoaded: the world's road data is loaded. WRoadNetwork::QueryGroundHeight: the
    // road network's ground height under the position; false when it finds none.
    virtual bool IsRoadNetworkLoaded() { return false; }
    virtual bool QueryRoadGroundHeight(const bVector3& position, float* height)
    {
        (void)position, (void)height;
        return false;
    }
};
