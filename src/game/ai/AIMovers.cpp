#include "game/ai/AIMovers.h"

#include "game/core/UCrc32.h"

#include <new>

AIMoverNone::AIMoverNone(AIComCache& cache) : AIMover(cache, UCrc32::HashString("AIMoverNone")) {}

AIMoverSimple::AIMoverSimple(AIComCache& cache) : AIMover(cache, UCrc32::HashString("AIMoverSimple"))
{
    AddControl("AIControlReverse");
    AddControl("AIControlSteering");
    AddControl("AIControlThrottle");
}

AIMoverPid::AIMoverPid(AIComCache& cache) : AIMover(cache, UCrc32::HashString("AIMoverPid"))
{
    AddControl("AIControlReverse");
    AddControl("AIControlPidSteering");
    AddControl("AIControlPidThrottle");
}

namespace {

template <class T>
AIMover* AIMoverMake(AIComCache& cache)
{
    return new (std::nothrow) T(cache);
}

const AIMover::Factory::Prototype gAIMoverNonePrototype{"AIMoverNone", &AIMoverMake<AIMoverNone>};
const AIMover::Factory::Prototype gAIMoverSimplePrototype{"AIMoverSimple", &AIMoverMake<AIMoverSimple>};
const AIMover::Factory::Prototype gAIMoverPidPrototype{"AIMoverPid", &AIMoverMake<AIMoverPid>};

} // namespace
