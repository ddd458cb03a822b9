/*
 * Builds the ordered control lists that movers run, and registers three movers by name. A mover's
 * constructor fills its list through AddControl, Update and Reset then walk that list front to
 * back, and the destructor frees it.
 */
#include "game/ai/AIMovers.h"

#include "game/core/UCrc32.h"

#include <new>

// ---- the base: an ordered set of controls ----

AIMover::~AIMover()
{
    // The mover owns the controls the factory made for it.
    for (int i = 0; i < fControlCount; ++i)
        delete fControls[i];
}

bool AIMover::AddControl(const char* name)
{
    if (fControlCount >= kMaxControls)
        return false;
    AIControl* control = AIControl::Factory::CreateInstance(UCrc32::HashString(name), fCache);
    // An unregistered name takes no slot, so the list has no null entries and the loops need no
    // check.
    if (control == nullptr)
        return false;
    fControls[fControlCount++] = control;
    return true;
}

void AIMover::Update(float dt)
{
    // CanRun is asked just before each control's own update, so a control sees what earlier ones
    // changed this tick.
    for (int i = 0; i < fControlCount; ++i)
        if (fControls[i]->CanRun())
            fControls[i]->Update(dt);
}

void AIMover::Reset()
{
    for (int i = 0; i < fControlCount; ++i)
        fControls[i]->Reset();
}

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
