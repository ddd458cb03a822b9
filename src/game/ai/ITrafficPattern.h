#pragma once
// A traffic pattern: a moving frame of reference that rides the lanes of a road. Its navigator's
// cookie trail forms a grid of slots, one slot per cookie back along the trail (index 0 frontmost)
// and lane across the road. The traffic manager makes and releases patterns; the cars that joined
// one keep to their slot (the vehicle AI's pattern driving) until the player comes near.
//
// The operations come in slot order; `Release` deletes the pattern itself.
#include "game/core/math/bVector.h"

class IVehicle;
class IVehicleAI;
class WRoadNav;

class ITrafficPattern {
public:
    // 0: every car leaves the pattern without telling it, and the pattern is deleted.
    virtual void Release() = 0;
    // 1: moves the frame along the road by its speed.
    virtual void Update(float dt) = 0;
    // 2: the navigator whose cookie trail carries the slots (null for none).
    virtual WRoadNav* GetNav() = 0;
    // 3-5: the navigator's point, the oldest cookie's position, the navigator's heading (the zero
    // vector without navigator).
    virtual bVector3 GetHeadPosition() const = 0;
    virtual bVector3 GetTailPosition() const = 0;
    virtual bVector3 GetHeadHeading() const = 0;
    // 6-7: where slot (lane, index) lies, raised 2 m above the road, and which way it faces (y 0).
    virtual bVector3 GetSlotPosition(int lane, int index) const = 0;
    virtual bVector3 GetSlotHeading(int lane, int index) const = 0;
    // 8: the travel-direction bit of the segment under the slot (set: travelled towards node 1).
    virtual bool IsSlotReversed(int index) const = 0;
    // 9: seconds since the pattern was made.
    virtual float GetAge() const = 0;
    // 10: lanes of the segment under the slot (the larger count of its two ends).
    virtual int GetLaneCountAt(int index) const = 0;
    // 11: usable slots along the trail (0..50).
    virtual int GetSlotTotal() const = 0;
    // 12: some car of the pattern moves between slots across (lane, index), strictly between the
    // slot it leaves and the one it reaches.
    virtual bool IsSlotInTransit(int lane, int index) const = 0;
    // 13-14: metres per second along the road.
    virtual float GetSpeed() const = 0;
    virtual void SetSpeed(float speed) = 0;
    // 15: the pattern's per-tick check of one of its cars: a car that is not blending between
    // slots leaves the pattern when the lane count changes near its slot.
    virtual void CheckVehicle(IVehicleAI* ai) = 0;
    // 16.
    virtual ~ITrafficPattern() = default;
    // 17-18: the cars of the pattern (nothing for null).
    virtual void RemoveVehicle(IVehicle* vehicle) = 0;
    virtual void AddVehicle(IVehicle* vehicle) = 0;
    // The road segment under the slot (-1 for none): where a car that leaves its slot for the road
    // puts its navigator.
    virtual int GetSlotSegment(int index) const = 0;
};
