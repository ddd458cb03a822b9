#pragma once
// AIRoadBlock: a line of police cars, sawhorses and spike strips set across the road ahead of a
// pursued suspect. What its pursuit asks of it is declared here.
#include <cstdint>

class IAttachable;
class IVehicle;

// A road block the police set up; its vehicles are attached to it. The answers here are those of
// a road block that holds nothing; the road-block builder's blocks give the real ones.
class AIRoadBlock {
public:
    virtual ~AIRoadBlock() = default;
    // The road block as an attachable object (its cars and its pursuit attach to it), or null.
    virtual IAttachable* AsAttachable() { return nullptr; }
    // The suspect's distance to the block after `dt` more seconds of watching it; its nearest car
    // goes to *nearest (null for none).
    virtual float CheckDistance(float dt, IVehicle** nearest)
    {
        (void)dt;
        if (nearest != nullptr)
            *nearest = nullptr;
        return 0.0f;
    }
    // The suspect got past it; it has stood long enough to be of no more use.
    virtual bool IsDodged() const { return false; }
    virtual bool IsStale() const { return false; }
    // Whether the vehicle is one of its cars (still attached to it).
    virtual bool Holds(const IVehicle* vehicle) const { (void)vehicle; return false; }
    // Its cars the suspect damaged or destroyed.
    virtual int32_t GetDamagedCount() const { return 0; }
    virtual int32_t GetDestroyedCount() const { return 0; }
    virtual void CountDamaged() {}
    virtual void CountDestroyed() {}
};
