#pragma once
// What the engine loop asks of the world simulation and the physics objects.
#include "game/engine/services/ServiceSlot.h"

class IVehicle;

namespace Engine {

struct SegmentHit {
    float normal[3];
    float distance; // the hit's distance value
};

class IWorld {
public:
    virtual ~IWorld() = default;
    // AnimatedProps::Service.
    virtual void ServiceAnimatedProps() {}
    // WorldConn::Update.
    virtual void UpdateWorldConn(float dt) { (void)dt; }
    // WWorldRay::CastSegment from `from` to `to` (world axes) with a collision kind; false on no hit.
    virtual bool CastSegment(const float from[3], const float to[3], int kind, SegmentHit* hit)
    {
        (void)from, (void)to, (void)kind, (void)hit;
        return false;
    }
    // The world's data chunk (0x3B801): loaded into and unloaded from the world's data; true when
    // taken.
    virtual bool LoadWorldDataChunk(void* chunk) { (void)chunk; return false; }
    virtual bool UnloadWorldDataChunk(void* chunk) { (void)chunk; return false; }
    // IVehicle::IsLoading of the physics objects.
    virtual bool IsVehicleLoading(IVehicle* vehicle) { (void)vehicle; return false; }
};

using World = ServiceSlot<IWorld>;

} // namespace Engine
