/*
 * Sets up what an action has in common with others: its name, score and owner, plus the owner's
 * vehicle and vehicle AI, null without an owner.
 */
#include "game/ai/AIAction.h"

#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

AIAction::AIAction(AIActionParams* params, const char* name, float score)
    : Sim::Object(0), fOwner(params != nullptr ? params->owner : nullptr), fKey(UCrc32::HashString(name)),
      fName(name), fScore(score)
{
    if (fOwner != nullptr) {
        const UCOM::Object* table = fOwner->GetOwner();
        fVehicle = FindOn<IVehicle>(table);
        fVehicleAI = FindOn<IVehicleAI>(table);
    }
}
