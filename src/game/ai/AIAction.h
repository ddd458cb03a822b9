#pragma once
// AIAction: one thing a goal can have its vehicle do (race, flee, stop, get unstuck ...). The goal
// asks every candidate whether it can run at each think and keeps the best by score; the current
// action steers the vehicle AI through its requests (desired speed, drive-to point, drive-request
// bits). Actions are made by name from the action factory; this is their base.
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
    // name (kept, not copied).
    AIAction(AIActionParams* params, const char* name, float score);
    ~AIAction() override = default;

    // One think step while current.
    virtual void Update(float dt) = 0;
    virtual bool IsFinished() const = 0;
    virtual void Begin(float dt) = 0;
    virtual void End(float dt) = 0;
    // The action wants to and can run now (asked of every candidate at every think).
    virtual bool CanRun(float dt) = 0;
    // A behaviour of the vehicle was replaced (the mechanic's name key).
    virtual void Notify(uint32_t mechanic) = 0;
    virtual void GetName(uint32_t* key) const { *key = fKey; }
    virtual const char* GetNameText() const { return fName; }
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
