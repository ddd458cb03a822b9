#pragma once
// What the mission constraints and their listeners reach of the rest of the game: the player and
// the vehicles they watch, their positions, speeds and damage, the simulation clock and the event
// sequences that receive a constraint's stimulus. The default set reaches the game (the player,
// the encounter look-up, the clock and the stimuli through the mission status's services); tests
// install a recording set through GListener::SetServices.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

class GRuntimeInstance;

class GMissionListenerServices {
public:
    virtual ~GMissionListenerServices() = default;

    // The first local player's simulation object; the first vehicle of the player vehicle list;
    // the first AI vehicle that is a police helicopter. 0 when there is none.
    virtual HSIMABLE GetPlayerObject();
    virtual HSIMABLE GetPlayerVehicle();
    virtual HSIMABLE GetCopHelicopter();
    // The encounter vehicle held under the name hash; 0 without the encounter manager or the vehicle.
    virtual HSIMABLE FindEncounterVehicle(uint32_t nameHash);
    // The position of the object; false when the handle names no object.
    virtual bool GetPosition(HSIMABLE object, bVector3* position);
    // The vehicle's signed forward speed in metres per second; false when it is no vehicle.
    virtual bool GetSpeed(HSIMABLE vehicle, float* metresPerSecond);
    // The total damage of the car's damage system (0 when it has none); false when the handle
    // names no object.
    virtual bool GetCarDamage(HSIMABLE car, float* damage);

    // The simulation time in seconds.
    virtual float GetSimTime();
    // The stimulus goes to the activity's event-sequence engine, when it has one.
    virtual void ProcessStimulus(GRuntimeInstance* activity, uint32_t stimulus, float time, int kind);
};
