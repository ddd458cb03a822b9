#pragma once
// Where the world map finds the running game's objects: the player's pursuit (the vehicle AI of
// the first local player's car), the police cars taking part in it, the police road blocks, the
// gameplay markers of hiding spots and pursuit breakers, the active tollbooth triggers and the
// navigation route over the road network. Each gatherer skips objects without a body or a place
// and walks a bounded list; all of them answer nothing while the part of the game they read does
// not exist.
#include "game/frontend/worldmap/WorldMapServices.h"

#include <cstdint>
#include <span>
#include <vector>

class GIconMarkers;
class IPursuit;

namespace FE::WMSources {

using MapObject = IWorldMapServices::MapObject;
using RouteCurve = IWorldMapServices::RouteCurve;

// The pursuit the first local player's car is in, or null.
IPursuit* PlayerPursuit();
// True when the pursuit's bust/evade meter stands at -1 or below (escaped, cooling down).
bool IsCoolingDown(const IPursuit* pursuit);
// The active police vehicles of the police list taking part in the pursuit; role 1 for a
// helicopter (vehicle class "CHOPPER").
void PursuitCops(const IPursuit* pursuit, std::vector<MapObject>& out);
// Every live road block at its centre and direction; role 1 when it holds spike strips.
void RoadBlocks(std::vector<MapObject>& out);
// The markers of one kind (11 hiding spots, 12 pursuit breakers) of a marker list, back in world
// axes (the markers keep (z, -x, y)).
void Markers(const GIconMarkers& markers, int kind, std::vector<MapObject>& out);
// The switched-on trigger instances of the tollbooth kind (flag 2048).
void Tollbooths(std::vector<MapObject>& out);
// One curve per road segment of a path over the loaded road network, in the path's order: the
// segment's node 0, its two handle ends and node 1, as ground points. Segments the network does
// not hold end the route there.
void RouteCurves(std::span<const uint16_t> path, std::vector<RouteCurve>& out);
// The route the navigation (route guidance) holds while it is engaged; none without one.
void NavigationRoute(std::vector<RouteCurve>& out);

} // namespace FE::WMSources
