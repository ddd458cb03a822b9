#pragma once
// AIGoal: what a vehicle AI wants (race, patrol, pursue, flee ...). A goal holds its candidate
// actions in the order it added them and, at every think, keeps the current action or changes to
// the best runnable candidate (the choice rule in ChooseAction). Goals are made by name from the
// goal factory; this is their base.
#include "game/engine/sim/SimFactory.h"

#include <cstdint>
#include <vector>

class AIAction;
class ISimable;

// What a goal's creator is given: the owner vehicle's simable.
struct AIGoalParams {
    ISimable* owner = nullptr;
};

class AIGoal {
public:
    using Factory = UCOM::Factory<AIGoalParams*, AIGoal>;

    // `name` is the class name (kept, not copied).
    AIGoal(AIGoalParams* params, const char* name);
    // Deletes every action.
    virtual ~AIGoal();
    AIGoal(const AIGoal&) = delete;
    AIGoal& operator=(const AIGoal&) = delete;

    // The choice rule: a running, unfinished action is replaced by any runnable candidate whose
    // score is at least its own (ties to the later one); a finished one by the first runnable
    // candidate; with nothing runnable the current action stays.
    virtual void ChooseAction(float dt);
    // ChooseAction, then the current action's update.
    virtual void Update(float dt);
    // Passes the mechanic key to every action in list order.
    virtual void NotifyAll(uint32_t mechanic);
    virtual void GetName(uint32_t* key) const { *key = fKey; }
    virtual const char* GetNameText() const { return fName; }
    virtual void GetCurrentActionName(uint32_t* key) const;
    virtual const char* GetCurrentActionNameText() const;
    virtual bool GetFlag() const { return false; }

    // Creates the action registered under the name (with the goal's owner) and appends it; null
    // (and nothing appended) when no class has that name.
    AIAction* AddAction(const char* name);
    AIAction* GetCurrentAction() const { return fCurrent; }
    ISimable* GetOwner() const { return fOwner; }
    int GetActionCount() const { return int(fActions.size()); }

private:
    AIAction* fCurrent = nullptr;
    ISimable* fOwner;
    std::vector<AIAction*> fActions; // filled by the constructors, never during a think
    uint32_t fKey;
    const char* fName;
};
