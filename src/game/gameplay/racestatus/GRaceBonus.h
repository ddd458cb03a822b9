#pragma once
// The race bonus of a race type (the adaptive-bonus family): the race status owns the one made for
// the event's race type and forwards the race's events to it. Factories are registered per race
// type and searched newest first; a factory may decline (answer null).
#include <cstdint>

class ISimable;
class IEventParameters;

class GRaceBonus {
public:
    virtual ~GRaceBonus() = default;
    // A racer's vehicle finished.
    virtual int OnRacerFinished(ISimable* vehicle) = 0;
    // The race restarts (the end of the race bonus).
    virtual int OnRestart() = 0;
    // A race event concerning `object` (a knock-out, a vehicle hit).
    virtual int OnRaceEvent(ISimable* object) = 0;
    // The adaptive value.
    virtual float GetValue() const = 0;
};

using GRaceBonusFactory = GRaceBonus* (*)(int raceType, IEventParameters* parameters);

namespace GRaceBonusRegistry {
// At most 16 factories; further ones are ignored (false).
bool Register(int raceType, GRaceBonusFactory factory);
// Newest first: the first bonus a factory of `raceType` makes; null when none does.
GRaceBonus* Create(int raceType, IEventParameters* parameters);
// Forgets every factory (tests).
void Clear();
} // namespace GRaceBonusRegistry
