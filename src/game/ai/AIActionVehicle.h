#pragma once
// The interfaces an action reaches on the vehicle it drives: they sit on the UCOM object that
// carries the vehicle AI's interface.
#include "game/ai/AIAction.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/engine/events/targets/SimInterfaces.h"

// Interface `I` of the action's vehicle; null without a vehicle AI or without that interface.
template <class I>
I* FindOnActionVehicle(const AIAction& action)
{
    const IVehicleAI* ai = action.GetVehicleAI();
    const UCOM::Object* table = ai != nullptr ? ai->GetOwner() : nullptr;
    return table != nullptr ? FindOn<I>(table) : nullptr;
}
