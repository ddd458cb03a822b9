#pragma once
// The interface by which the game status drives the event that runs: the race status for a race,
// the mission status for a mission. The game status owns the object behind it (deleting it through
// this interface destroys the whole status) and calls it from its frame update, its loading
// questions, the race start and the return to free roaming.
#include "game/engine/events/targets/SimHandles.h"

#include <vector>

class GRuntimeInstance;
class ISimable;

class IEventStatus {
public:
    virtual ~IEventStatus() = default;

    // The per-frame update of the event.
    virtual void Update(float dt) = 0;
    // The event of the activity instance begins: its parameters, observer, name and settings.
    virtual void BeginEvent(GRuntimeInstance* activity) = 0;
    // Something of the event still loads: sounds, render data or the manager's cached vehicles.
    virtual bool IsLoading() = 0;
    virtual bool IsAudioLoading() = 0;
    virtual bool IsRenderLoading() = 0;
    // A load-complete report waits to be posted.
    virtual bool IsLoadCompletePending() const = 0;
    // Waits for the track streamer, then asks for the load-complete report.
    virtual void BeginLoadWait() = 0;
    // Whether the object (or its owner) is one of the event's racers; a racer without object
    // matches null.
    virtual bool IsRacer(ISimable* object) = 0;
    // The race starts (after the countdown).
    virtual void BeginRace() = 0;
    // The event ends and the game returns to free roaming.
    virtual void EndEvent() = 0;
    // Appends the simulation handle of every racer to `handles`.
    virtual void CollectRacerHandles(std::vector<HSIMABLE>& handles) = 0;
};
