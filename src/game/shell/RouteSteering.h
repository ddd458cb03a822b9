#pragma once
// Steering along a route of points on the ground (x and z; heights are left alone): where a car
// driving the route stands on it, the point of the route a given distance on from there, the
// point beside a road block the car passes it by, and the point that lines a car up on a road's
// line through a target. The pursuit runs' drives steer for these points.
#include "game/core/math/bVector.h"

#include <cstddef>
#include <vector>

namespace host {
class ScriptedInputSource;
}

namespace RouteSteering {

// The keys a drive holds on the script's keyboard, as bits: gas, brake, left, right.
constexpr int kGas = 1, kBrake = 2, kLeft = 4, kRight = 8;

// Holds `keys` on the script's keyboard of `source` (the arrow keys' set-1 scan codes), changing
// those that differ from `held` and pressing again a key to hold that the keyboard has up; `held`
// then holds `keys`. Nothing without a script keyboard.
void HoldKeys(host::ScriptedInputSource* source, int& held, int keys);

// How far a drive's target lay off the car's way a frame ago.
struct Aim {
    double off = 0.0; // degrees
    bool haveOff = false;
};

// kLeft or kRight toward (dx, dz) from the car's way (wx, wz), when the angle (positive: the target
// lies left, x east, z north, seen from above) as it will be `leadFrames` frames on at the rate it
// moves lies more than `degrees` off, so that the car does not swing from one lock to the other;
// 0 otherwise, and without a way or a distance.
int SteerKeys(Aim& aim, double wx, double wz, double dx, double dz, float leadFrames, float degrees);

struct Route {
    std::vector<bVector3> points;
    bool ring = false;   // the last point leads back to the first
    size_t next = 0;     // the leg driven: from point next - 1 (of a ring: the last) to point next
    bool placed = false; // the leg has been chosen
    // A car that cut a corner drives the next leg as soon as it stands nearer that leg (past its
    // start) than its own: a route along streets, where a point ahead taken from the leg before
    // the corner lies back across it, among the buildings on the corner.
    bool takeCutCorners = false;
};

// The car's foot on the leg it drives, from 0 (the leg's start) to 1 (its end). On the first call
// the route takes the leg nearest `at` (of a ring any leg, else from the first point on); once the
// foot comes to a leg's end, or on a route that takes cut corners once the car stands nearer the
// next leg (past its start) than its own, it moves on to the next leg (a ring's last leg leads on
// to its first; a route's last leg is kept). -1 for a route of fewer than two points.
double Follow(Route& route, const bVector3& at);

// The point `distance` metres on along the route from the foot `along` on the leg it drives (the
// route's last point when it ends sooner; a ring is walked at most once round), at height `y`.
bVector3 PointAhead(const Route& route, double along, double distance, float y);

// Where a drive from `at` for `target` steers so as to pass a road block at `block` by: when the
// block lies ahead within `range` of the car and within `clear` of the way from the car towards
// the target, the point `clear` beside the block, across the line from the car to it, on the
// target's side of it (the left side when the target lies straight beyond it); otherwise the
// target itself.
bVector3 PassBy(const bVector3& at, const bVector3& target, const bVector3& block, float range, float clear);

// A route's point where a drive along it gives way to the traffic on the next leg: where the way
// from `from` through `corner` to `beyond` turns by more than kGiveWayTurnDegrees (seen from
// above), both legs at least a metre long. Along a straight road (the route guidance's points
// down a highway, say) the traffic on the next leg is the traffic of its own road.
constexpr double kGiveWayTurnDegrees = 30.0;
bool GivesWayAtCorner(const bVector3& from, const bVector3& corner, const bVector3& beyond);

// A car on the road as a drive sees it: where it stands on the ground (x and z).
struct RoadCar {
    float x = 0.0f, z = 0.0f;
};

// Whether a drive at `at` heading along the unit (fx, fz) at `speed` m/s is nose to tail with one
// of `cars`: slower than kNoseToTailSpeed with a car's centre ahead within kNoseToTailReach (a
// car's length and a little) and within kNoseToTailAside of its way. Held on, the throttle would
// push that car down the road at a walk; a drive that finds itself so for kNoseToTailSeconds backs
// off (see the pursuit runs' route drive) and steers round it from there.
constexpr float kNoseToTailSpeed = 1.5f;   // m/s
constexpr float kNoseToTailReach = 7.0f;   // m
constexpr float kNoseToTailAside = 2.0f;   // m
constexpr float kNoseToTailSeconds = 1.5f; // s
constexpr float kBackOffSeconds = 1.5f;    // s the drive reverses for, straight back
bool NoseToTail(const bVector3& at, double fx, double fz, float speed, const std::vector<RoadCar>& cars);

// Where a drive from `at` steers so as to meet `target` along the line through it the way `way`
// runs (a road's direction there; its length does not matter): the point on that line `share` of
// the car's distance to the target along it short of the target, so that the car comes onto the
// line as it closes and meets the target square; the target itself once the car is level with it
// or past it, or without a way.
bVector3 LineUp(const bVector3& at, const bVector3& target, const bVector3& way, float share);

} // namespace RouteSteering
