#include "game/ai/AIGoal.h"

#include "game/ai/AIAction.h"
#include "game/ai/AIFormation.h"
#include "game/ai/AIMover.h"
#include "game/ai/IVehicleAI.h"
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

AIGoal::AIGoal(AIGoalParams* params, const char* name)
    : fOwner(params != nullptr ? params->owner : nullptr), fKey(UCrc32::HashString(name)), fName(name)
{
}

AIGoal::~AIGoal()
{
    for (AIAction* a : fActions)
        delete a;
}

AIAction* AIGoal::AddAction(const char* name)
{
    AIActionParams params{fOwner};
    AIAction* action = AIAction::Factory::CreateInstance(UCrc32::HashString(name), &params);
    if (action != nullptr)
        fActions.push_back(action);
    return action;
}

void AIGoal::ChooseAction(float dt)
{
    bool finished = fCurrent != nullptr && fCurrent->IsFinished();
    float best = fCurrent != nullptr ? fCurrent->GetScore() : 0.0f;
    if (fActions.empty())
        return;
    AIAction* chosen = nullptr;
    for (AIAction* a : fActions) {
        if (a == fCurrent && !finished)
            continue;
        if (!a->CanRun(dt))
            continue;
        if (finished) {
            chosen = a;
            best = a->GetScore();
            finished = false;
        } else if (a->GetScore() >= best) {
            chosen = a;
            best = a->GetScore();
        }
    }
    if (chosen == nullptr)
        return;
    if (fCurrent != nullptr)
        fCurrent->End(dt);
    fCurrent = chosen;
    fCurrent->Begin(dt);
}

void AIGoal::Update(float dt)
{
    ChooseAction(dt);
    if (fCurrent != nullptr)
        fCurrent->Update(dt);
}

void AIGoal::NotifyAll(uint32_t mechanic)
{
    for (AIAction* a : fActions)
        a->Notify(mechanic);
}

void AIGoal::GetCurrentActionName(uint32_t* key) const
{
    if (fCurrent != nullptr)
        fCurrent->GetName(key);
    else
        *key = 0;
}

const char* AIGoal::GetCurrentActionNameText() const { return fCurrent != nullptr ? fCurrent->GetNameText() : ""; }

AIFormation::AIFormation(AIFormationParams* params, const char* name)
    : fPursuit(params != nullptr ? params->pursuit : nullptr), fKey(UCrc32::HashString(name)), fName(name)
{
}

AIMover::~AIMover()
{
    for (int i = 0; i < fControlCount; ++i)
        delete fControls[i];
}

bool AIMover::AddControl(const char* name)
{
    if (fControlCount >= kMaxControls)
        return false;
    AIControl* control = AIControl::Factory::CreateInstance(UCrc32::HashString(name), fCache);
    if (control == nullptr)
        return false;
    fControls[fControlCount++] = control;
    return true;
}

void AIMover::Update(float dt)
{
    for (int i = 0; i < fControlCount; ++i)
        if (fControls[i]->CanRun())
            fControls[i]->Update(dt);
}

void AIMover::Reset()
{
    for (int i = 0; i < fControlCount; ++i)
        fControls[i]->Reset();
}
