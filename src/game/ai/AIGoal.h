#pragma once
// AIGoal: what a vehicle AI wants (race, patrol, pursue, flee ...). A goal holds its candidate
// actions in the order it added them and, at every think, keeps the current action or changes to
// the best runnable candidate (the choice rule in ChooseAction). Goals are made by name from the
// goal factory; this is their base.
#include "game/engine/sim/SimFactory.h"

#include <cstdint>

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
    // Deletes every action (the current one is not ended).
    virtual ~AIGoal();
    AIGoal(const AIGoal&) = delete;
    AIGoal& operator=(const AIGoal&) = delete;

    // The choice rule: a running, unfinished action is replaced by any runnable candidate whose
    // score is at least its own (ties to the later one); a finished one by the first runnable
    // candidate; with nothing runnable the current action stays. A change ends the old action and
    // begins the new one (also when they are the same).
    virtual void ChooseAction(float dt);
    // ChooseAction, then the current action's update (a just-begun action updates at once).
    virtual void Update(float dt);
    // Passes the mechanic key to every action in list order.
    virtual void NotifyAll(uint32_t mechanic);
    virtual void GetName(uint32_t* key) const { *key = fKey; }
    virtual const char* GetNameText() const { return fName; }
    // The current action's name key, or the empty key without one.
    virtual void GetCurrentActionName(uint32_t* key) const;
    // The current action's name, or "" without one.
    virtual const char* GetCurrentActionNameText() const;
    // A goal-specific yes/no query (the vehicle AI forwards it).
    virtual bool GetFlag() const { return false; }
    virtual void Reserved() {}

    // Creates the action registered under the name (with the goal's owner) and appends it; null
    // (and nothing appended) when no class has that name.
    AIAction* AddAction(const char* name);
    // Deletes every action and empties the list; the current action becomes null without its End.
    void ClearActions();
    AIAction* GetCurrentAction() const { return fCurrent; }
    ISimable* GetOwner() const { return fOwner; }
    int GetActionCount() const { return fCount; }
    // The index-th action in list order, or null.
    AIAction* GetAction(int index) const;

private:
    // The candidate list: circular, through the head node (which carries no action).
    struct Node {
        Node* next;
        Node* previous;
        AIAction* action;
    };

    AIAction* fCurrent = nullptr;
    ISimable* fOwner;
    Node fHead{&fHead, &fHead, nullptr};
    int fCount = 0;
    uint32_t fKey;
    const char* fName;
};
