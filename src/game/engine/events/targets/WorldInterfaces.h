#pragma once
// What events reach of the world simulation: world triggers, the road network, segment casts,
// ground queries and world effects.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

namespace Attrib {
class Collection;
}

// A world trigger as the events read it.
class WTrigger {
public:
    virtual ~WTrigger() = default;
    virtual bVector3 GetPosition() const = 0;
    // Axis 0 and axis 1 of the trigger's box.
    virtual bVector3 GetAxis(int axis) const = 0;
    virtual bool IsOriented() const = 0;
    virtual float GetHeight() const = 0;
};

class IWorldServices : public Targets::GlobalInstance<IWorldServices> {
public:
    virtual ~IWorldServices() = default;
    // WRoadNetwork::Refresh.
    virtual void RefreshRoadNetwork() = 0;
    // WWorldRay::CastSegment: true on a hit, with the distance from `from` to the hit.
    virtual bool CastSegment(int kind, const bVector3& from, const bVector3& to, float* hitDistance) = 0;
    // WWorldPos::UpdateFace and HeightAtPoint: false when no ground face lies below the point.
    virtual bool FindGround(const bVector3& point, float* height, bVector3* normal) = 0;
    // WorldEffects::AddPuddle.
    virtual void AddPuddle(const bVector3& point, const bVector3& normal, const Attrib::Collection* attributes) = 0;
};
