#pragma once
// Gameplay queries the camera and scene events make beside IRaceStatus, IGameStatus and
// IMissionStatus: the race state, the game status's restart flag, and the career's movie queue.
// The service is a global instance, null while gameplay does not exist.
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

class IGameplayQueries : public Targets::GlobalInstance<IGameplayQueries> {
public:
    virtual ~IGameplayQueries() = default;
    // IRaceStatus::GetRaceState (2 while the race finishes).
    virtual int GetRaceState() const = 0;
    // IGameStatus::IsRestarting.
    virtual bool IsRestarting() const = 0;
    // Career::QueueMovie: adds the movie to the career's movie queue.
    virtual void QueueMovie(const char* name, int value, int kind) = 0;
};
