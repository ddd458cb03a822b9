/*
 * Finds where a car stands on the starting grid and which way it faces, then puts it there.
 * GetSlot tries four rules in a fixed order and takes the first that answers: the event's grid,
 * the racer's own start location, a line back along the road, and plain rows of two. A rule
 * returns false to pass the choice on, and its output counts only when it returns true. Placing
 * the car is a separate step that takes the finished slot.
 */
#include "game/gameplay/racestatus/GRaceGrid.h"

#include "game/core/UCrc32.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/race/GRaceAttributes.h"
#include "game/gameplay/race/GRaceCustom.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/world/WRoadNav.h"

namespace GRaceGrid {

namespace {

// The route context's place: markers and triggers have one, other instances none.
bool ContextPlace(GRuntimeInstance* context, bVector3* position, bVector3* direction)
{
    // Both parts are required, so callers must not use either output after a false result.
    return context != nullptr && context->QueryPosition(position) && context->QueryDirection(direction);
}

} // namespace

uint32_t SpawnLocationsKey() { return UCrc32::Constant("SpawnLocations"); }

GGridSlot TwoAbreast(const bVector3& base, const bVector3& direction, int index)
{
    // Indexes 0 and 1 share the front row, 2 and 3 the next. Index 5 gives row 2 and a positive
    // side, index 4 the same row and a negative one. The sideways axis is (z, -x) of the
    // direction, so the spacing holds only for a level direction of unit length.
    const float row = float(index / 2);
    const float side = float((index % 2) * 2 - 1) * kHalfRowWidth;
    GGridSlot slot;
    slot.position = bVector3{base.x + side * direction.z - kRowSpacing * row * direction.x, base.y,
                             base.z - side * direction.x - kRowSpacing * row * direction.z};
    slot.direction = direction;
    return slot;
}

bool TwoAbreastRule(const GGridRace& race, int index, GRuntimeInstance* routeContext, GGridSlot* out)
{
    bVector3 base, direction;
    if (!ContextPlace(routeContext, &base, &direction)) {
        IEventParameters* event = race.parameters;
        // The custom race is consulted only when the race has no parameters of its own.
        if (event == nullptr)
            if (GRaceDatabase* db = GRaceDatabase::Get())
                event = db->GetCurrentCustomRace();
        if (event == nullptr)
            return false;
        base = event->GetStartPosition();
        direction = event->GetStartDirection();
    }
    *out = TwoAbreast(base, direction, index);
    return true;
}

bool EventRule(const GGridRace& race, int index, GRuntimeInstance* routeContext, GGridSlot* out)
{
    GRaceServices& services = GRaceServices::Get();
    const bool online = services.IsOnlineActive();
    if (!services.IsEventActive() && !online)
        return false;
    if (online && race.copsAndRobbers && race.parameters != nullptr && index >= 0) {
        const Attrib::Gen::gameplay* event = race.parameters->GetAttributes();
        // The grid index picks the entry of the spawn list. A missing entry or marker is no
        // failure, as the two-abreast rule below then answers.
        const uint32_t key = event != nullptr ? GRaceRead::CollectionRef(*event, SpawnLocationsKey(), uint32_t(index)) : 0;
        GRuntimeInstance* marker = key != 0 ? GRuntimeInstance::FindMarker(key) : nullptr;
        if (marker != nullptr) {
            marker->GetPosition(&out->position);
            marker->GetDirection(&out->direction);
            return true;
        }
    }
    return TwoAbreastRule(race, index, routeContext, out);
}

bool RacerRule(const GGridRace& race, int index, GGridSlot* out)
{
    // Both upper bounds are needed: racerCount limits the racers in use, kMaxRacers the reads of
    // racerKeys.
    if (index < 0 || index >= race.racerCount || index >= GGridRace::kMaxRacers || race.racerKeys[index] == 0)
        return false;
    const Attrib::Gen::gameplay racer(race.racerKeys[index]);
    const uint32_t locationKey = GRaceRead::CollectionRef(racer, kStartLocationKey);
    if (locationKey == 0)
        return false;
    const Attrib::Gen::gameplay location(locationKey);
    // Declining here lets the next rule answer instead of building a slot from a location that has
    // no data.
    if (location.GetCollection() == nullptr)
        return false;
    float authored[3];
    GRaceRead::Floats(location, GRaceKeys::kPosition, authored, 3);
    out->position = GMarker::WorldPosition(authored);
    out->direction = GMarker::DirectionFromRotation(location.GetFloat(GRaceKeys::kRotation));
    return true;
}

bool RoadRule(int index, GRuntimeInstance* routeContext, GGridSlot* out)
{
    bVector3 position, direction;
    if (index < 0 || !ContextPlace(routeContext, &position, &direction))
        return false;
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    // The navigator faces against the route, so advancing it moves away from the start line, back
    // behind it.
    const bVector3 against{-direction.x, -direction.y, -direction.z};
    nav.PlaceAtPoint(position, against, false, 1.0f);
    if (!nav.IsValid())
        return false;
    nav.Advance(float(index) * kRoadSpacing, against);
    // Checked again because the advance can end somewhere the navigator is no longer valid.
    if (!nav.IsValid())
        return false;
    const bVector3 heading = nav.GetForward();
    // The heading is taken after the advance and turned round, so on a bend the car faces along
    // the road at its own spot. Each index has its own distance, with even ones on one side and
    // odd ones on the other: index 3 stands three spacings back.
    const bVector3 d{-heading.x, -heading.y, -heading.z};
    const float side = (index % 2) == 0 ? -kRoadHalfLane : kRoadHalfLane;
    const bVector3 p = nav.GetPosition();
    out->position = bVector3{p.x + side * d.z, p.y, p.z - side * d.x};
    out->direction = d;
    return true;
}

bool GetSlot(const GGridRace& race, int index, GRuntimeInstance* routeContext, GGridSlot* out)
{
    GGridSlot slot;
    // The order decides the result, since evaluation stops at the first success. The rules fill a
    // local slot, which leaves the caller's untouched when all of them decline.
    if (EventRule(race, index, routeContext, &slot) || RacerRule(race, index, &slot) ||
        RoadRule(index, routeContext, &slot) || TwoAbreastRule(race, index, routeContext, &slot)) {
        *out = slot;
        return true;
    }
    return false;
}

bool PlaceOnGrid(ISimable* car, const GGridSlot& slot)
{
    GRaceServices& services = GRaceServices::Get();
    // The null test must come first, as it keeps a null car from reaching the services.
    if (car == nullptr || !services.HasVehicle(car))
        return false;
    services.PlaceOnGround(car, slot.position, slot.direction);
    return true;
}

} // namespace GRaceGrid
