#pragma once
// Where each racer's car stands on the starting grid. Four rules are tried in order and the first
// that gives a place wins:
//   1. the event rule: only while an event runs (or an online game is active); a cops-and-robbers
//      race of a peer game starts each racer at its spawn marker, any other event answers rule 4;
//   2. the racer rule: a racer whose racer collection names a start location starts there;
//   3. the road rule: with a route context, on the road behind it, two lanes 3.5 m apart;
//   4. the two-abreast rule: rows of two, 6 m apart side by side, 7 m between rows, behind the
//      route context or the event's start.
// The race status passes what it knows of the race in a GGridRace.
#include "game/core/math/bVector.h"

#include <cstdint>

class IEventParameters;
class GRuntimeInstance;
class ISimable;

// A place on the grid in world coordinates (y up).
struct GGridSlot {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
};

// What the grid reads of the race.
struct GGridRace {
    static constexpr int kMaxRacers = 8;
    // The race status's event parameters; null without. The race database's current event is
    // the start's second source.
    IEventParameters* parameters = nullptr;
    bool copsAndRobbers = false;
    int racerCount = 0;
    // Racer key of racer i (0: none).
    uint32_t racerKeys[kMaxRacers] = {};
};

namespace GRaceGrid {

// Attribute keys: the racer collection's start location, the event's cops-and-robbers spawn
// markers.
constexpr uint32_t kStartLocationKey = 0xFB84BE75u;
uint32_t SpawnLocationsKey();

// Distances of the rules, metres.
constexpr float kRoadSpacing = 3.5f;
constexpr float kRoadHalfLane = 1.5f;
constexpr float kRowSpacing = 7.0f;
constexpr float kHalfRowWidth = 3.0f;

// The slot of racer index `index`; false when no rule gives one (`out` is then untouched).
bool GetSlot(const GGridRace& race, int index, GRuntimeInstance* routeContext, GGridSlot* out);

// The single rules, each false when it declines.
bool EventRule(const GGridRace& race, int index, GRuntimeInstance* routeContext, GGridSlot* out);
bool RacerRule(const GGridRace& race, int index, GGridSlot* out);
bool RoadRule(int index, GRuntimeInstance* routeContext, GGridSlot* out);
bool TwoAbreastRule(const GGridRace& race, int index, GRuntimeInstance* routeContext, GGridSlot* out);

// Row index / 2, side -3 m for even and +3 m for odd indexes, each row 7 m behind the last.
GGridSlot TwoAbreast(const bVector3& base, const bVector3& direction, int index);

// Puts the car on the ground at the slot; false without a vehicle.
bool PlaceOnGrid(ISimable* car, const GGridSlot& slot);

} // namespace GRaceGrid
