/*
 * Builds a prop's rigid body for the behavior factory and decides when it takes contacts and when
 * it may sleep. A system whose build fails is deleted at once, and the factory gets null.
 */
#include "game/vehicle/RBSmackable.h"

#include "game/vehicle/Articulation.h"

namespace {

int gLiveSmackables = 0;

Behavior* MakeRBSmackable(const BehaviorParams& params)
{
    if (!RigidBodySystem::CanBuild(params.custom))
        return nullptr;
    auto* system = new RBSmackable(params, *static_cast<const RBComplexParams*>(params.custom.data));
    if (!system->IsBuilt()) {
        delete system;
        return nullptr;
    }
    return system;
}

Behavior::Factory::Prototype gRBSmackablePrototype{"RBSmackable", &MakeRBSmackable};

} // namespace

// A parameter block with freezeWhenAsleep at 0 makes a prop that never counts as asleep.
RBSmackable::RBSmackable(const BehaviorParams& params, const RBComplexParams& block, const RigidBodySpecs* specs)
    : RigidBodySystem(params, block, specs), fNeverPark(block.freezeWhenAsleep == 0 ? 1 : 0)
{
    // Counted even if the build failed; the destructor then takes it off again.
    ++gLiveSmackables;
}

RBSmackable::~RBSmackable() { --gLiveSmackables; }

int RBSmackable::CountLive() { return gLiveSmackables; }

void RBSmackable::OnTaskSimulate(float) { ++fTickCount; }

bool RBSmackable::AcceptsContactB(uint32_t handle)
{
    // The anchored test comes first, so the base class is not asked about an anchored prop.
    return !IsAnchored() && RigidBodySystem::AcceptsContactB(handle);
}

bool RBSmackable::AcceptsContactC(uint32_t handle)
{
    return !IsAnchored() && RigidBodySystem::AcceptsContactC(handle);
}

bool RBSmackable::IsAsleep() const
{
    // A prop held by a joint, touched this tick, or one that may never park, stays awake.
    if (Dynamics::Articulation::IsJointed(this) || (GetFlags() & kObjectContact) != 0 || fNeverPark != 0)
        return false;
    return (GetFlags() & kAwake) == 0;
}
