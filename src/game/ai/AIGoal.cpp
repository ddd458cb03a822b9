/*
 * Keeps a goal's candidate actions in a circular doubly linked list and drives one of them. Update
 * lets ChooseAction keep or replace the current action, then updates whichever action is current.
 * fCurrent points at an action owned by a list node, so ClearActions resets it together with the
 * nodes.
 */
#include "game/ai/AIGoal.h"

#include "game/ai/AIAction.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"

AIGoal::AIGoal(AIGoalParams* params, const char* name)
    : fOwner(params != nullptr ? params->owner : nullptr), fKey(UCrc32::HashString(name)), fName(name)
{
}

AIGoal::~AIGoal() { ClearActions(); }

AIAction* AIGoal::AddAction(const char* name)
{
    AIActionParams params{fOwner};
    AIAction* action = AIAction::Factory::CreateInstance(UCrc32::HashString(name), &params);
    if (action == nullptr)
        return nullptr;
    // The node goes between the last node and the head. In an empty list fHead.previous is the
    // head itself, so the same lines also set fHead.next.
    Node* node = new Node{&fHead, fHead.previous, action};
    fHead.previous->next = node;
    fHead.previous = node;
    ++fCount;
    return action;
}

void AIGoal::ClearActions()
{
    Node* n = fHead.next;
    while (n != &fHead) {
        // Read before the delete, since the node's memory is gone afterwards.
        Node* next = n->next;
        delete n->action;
        delete n;
        n = next;
    }
    fHead.next = fHead.previous = &fHead;
    fCount = 0;
    fCurrent = nullptr;
}

AIAction* AIGoal::GetAction(int index) const
{
    if (index < 0 || index >= fCount)
        return nullptr;
    const Node* n = fHead.next;
    while (index-- > 0)
        n = n->next;
    return n->action;
}

void AIGoal::ChooseAction(float dt)
{
    // A finished current action gives way to the first runnable candidate whatever its score;
    // after that (or with a running one) a candidate needs at least the best score so far.
    bool finished = false;
    // Without a current action this stays 0, so a candidate with a negative score is not taken.
    float best = 0.0f;
    if (fCurrent != nullptr) {
        finished = fCurrent->IsFinished();
        best = fCurrent->GetScore();
    }
    if (fCount == 0)
        return;
    AIAction* chosen = nullptr;
    for (const Node* n = fHead.next; n != &fHead; n = n->next) {
        AIAction* a = n->action;
        if (a == fCurrent && !finished)
            continue;
        if (!a->CanRun(dt))
            continue;
        // With a finished action and runnable candidates scoring 0.2, 0.5 and 0.5, the first is
        // taken outright, the second beats it and the third wins the tie.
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
    for (const Node* n = fHead.next; n != &fHead; n = n->next)
        n->action->Notify(mechanic);
}

void AIGoal::GetCurrentActionName(uint32_t* key) const
{
    if (fCurrent != nullptr)
        fCurrent->GetName(key);
    else
        *key = 0;
}

const char* AIGoal::GetCurrentActionNameText() const { return fCurrent != nullptr ? fCurrent->GetNameText() : ""; }
