#pragma once
// AIAction: one thing a goal can have its vehicle do (race, flee, stop, get unstuck ...). The goal
// asks every candidate whether it can run at each think and keeps the best by score; the current
// action steers the vehicle AI through its requests (desired speed, drive-to point, drive-request
// bits) or, when it takes over the pedals, through the vehicle's input. Actions are made by name
// from the action factory; this is their base. An action is a simulation object, so it may own
// tasks of its own.
#include "game/engine/sim/SimFactory.h"
#include "game/engine/sim/SimObject.h"

#include <cstdint>

class ISimable;
class IVehicle;
class IVehicleAI;

// What an action's creator is given: the owner vehicle's simable.
struct AIActionParams {
    ISimable* owner = nullptr;
};

class AIAction : public Sim::Object {
public:
    using Factory = UCOM::Factory<AIActionParams*, AIAction>;

    // Looks the vehicle and its AI up on the owner (both null without one). `name` is the class
    // name (kept, not copied); the score is fixed for the action's life.
    AIAction(AIActionParams* params, const char* name, float score);
    ~AIAction() override = default;

    // One think step while current.
    virtual void Update(float dt) = 0;
    // The action has nothing more to do.
    virtual bool IsFinished() const = 0;
    // The action becomes current / stops being current.
    virtual void Begin(float dt) = 0;
    virtual void End(float dt) = 0;
    // The action wants to and can run now. Asked of every candidate but the running one at every
    // think, so it is cheap; it may advance the action's own detectors.
    virtual bool CanRun(float dt) = 0;
    // A behaviour of the vehicle was replaced (the mechanic's name key): cached interfaces that
    // mechanic serves are looked up again.
    virtual void Notify(uint32_t mechanic) = 0;
    virtual void GetName(uint32_t* key) const { *key = fKey; }
    virtual const char* GetNameText() const { return fName; }
    virtual void Reserved() {}
    // A yes/no query (the helicopter actions answer true).
    virtual bool GetFlag() const { return false; }

    float GetScore() const { return fScore; }
    ISimable* GetOwnerSimable() const { return fOwner; }
    IVehicle* GetVehicle() const { return fVehicle; }
    IVehicleAI* GetVehicleAI() const { return fVehicleAI; }

private:
    ISimable* fOwner;
    IVehicle* fVehicle = nullptr;
    IVehicleAI* fVehicleAI = nullptr;
    uint32_t fKey;
    const char* fName;
    float fScore;
};
