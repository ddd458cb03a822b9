#include "game/vehicle/RBVehicleKinds.h"

#include "game/physics/Behavior.h"

RBCop::~RBCop() = default;
RBRemote::~RBRemote() = default;
RBGhost::~RBGhost() = default;

namespace {

template <class Kind>
Behavior* MakeKind(const BehaviorParams& params)
{
    if (!RigidBodySystem::CanBuild(params.custom))
        return nullptr;
    auto* system = new Kind(params, *static_cast<const RBComplexParams*>(params.custom.data));
    if (!system->IsBuilt()) {
        delete system;
        return nullptr;
    }
    return system;
}

Behavior::Factory::Prototype gRBCopPrototype{"RBCop", &MakeKind<RBCop>};
Behavior::Factory::Prototype gRBRemotePrototype{"RBRemote", &MakeKind<RBRemote>};
Behavior::Factory::Prototype gRBGhostPrototype{"RBGhost", &MakeKind<RBGhost>};

} // namespace
