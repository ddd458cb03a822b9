#include "game/shell/DriveToRun.h"

#include "game/ai/public/IAISystem.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/shell/RouteSteering.h"
#include "host/InputDevices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace DriveToRun {
namespace {

using RouteSteering::kBrake;
using RouteSteering::kGas;

struct State {
    std::vector<Point> points;
    host::ScriptedInputSource* keys = nullptr;
    size_t next = 0;         // the point the car heads for
    bool announced = false;  // the run said it heads for `next`
    bool braking = false;    // the last point is reached: braking to a stand
    bool arrived = false;    // stood, keys let go
    bool halting = false;    // braking for a halt on the way (the point `next - 1`)
    float haltSince = -1.0f; // the game time the car stood at that halt (below 0: not yet)
    float haltFor = kHaltSeconds;
    int held = 0;            // the keys held (bits as kGas..kRight)
    double nearest = 1.0e9;  // the least distance to the last point so far
    RouteSteering::Aim aim;  // how far the point lay off the car's way a frame ago
    float legX = 0.0f, legZ = 0.0f; // where the leg to `next` starts (the point before, or the car)
    unsigned frames = 0;     // frames driven (the steering's beat at speed)
    float standX = 0.0f, standZ = 0.0f, faceX = 0.0f, faceZ = 0.0f, missed = 0.0f;
    // A traffic leg: the unit way of its line, the car it goes for (as it was a frame ago), and
    // since when the car pushes the car it ran into (below 0: not yet).
    float wayX = 0.0f, wayZ = 0.0f;
    bool haveCar = false;
    TrafficCar car;
    float ramSince = -1.0f;
    int passed = 0, rammed = 0; // traffic cars run by and into over the drive
    // The places on the leg's line where its cars are asked for (along the line from its start)
    // and how many of them are still to be taken, last first.
    float spots[kMostPlaced] = {};
    int spotsLeft = 0;
    float spotAside = 0.0f, spotY = 0.0f;
    // A traffic leg's look at the cars about it, kept between frames so a frame allocates nothing.
    std::vector<IAISystem::TrafficCarView> views;
    std::vector<TrafficCar> cars;
};

State& S()
{
    static State s;
    return s;
}

void Hold(int keys)
{
    State& s = S();
    RouteSteering::HoldKeys(s.keys, s.held, keys);
}

// The steering key that takes the car onto the line through (px, pz) along the leg's way: the car
// heads back for the line at kLineDegreesPerMetre of its distance off it (at most
// kLineMostDegrees), and a key is held while its heading lies more than kTrafficAimDegrees off
// that (as it will be kLineLeadFrames on at the rate it moves). Steering for a point on a line far
// ahead, a car off it at speed sees the point move too slowly to come back before it overshoots.
int LineKeys(const bVector3& at, const bVector3& forward, float px, float pz)
{
    State& s = S();
    const double ux = s.wayX, uz = s.wayZ;
    const double off = (double(at.z) - pz) * ux - (double(at.x) - px) * uz; // left of the line: above 0
    const double want = std::clamp(-double(kLineDegreesPerMetre) * off, -double(kLineMostDegrees),
                                   double(kLineMostDegrees)) *
                        3.14159265358979 / 180.0;
    // The way turned left by `want`: left of (ux, uz) is (-uz, ux).
    const double dx = ux * std::cos(want) - uz * std::sin(want), dz = uz * std::cos(want) + ux * std::sin(want);
    return RouteSteering::SteerKeys(s.aim, forward.x, forward.z, dx, dz, kLineLeadFrames, kTrafficAimDegrees);
}

// The keys of a traffic leg while it has a car to go for (false while it has none: the leg's line
// is driven as any other's). Says when the car heads for a car, runs by it or into it.
bool TrafficKeys(const Point& target, const bVector3& at, float speed, const bVector3& forward, int* keys)
{
    State& s = S();
    std::vector<IAISystem::TrafficCarView>& views = s.views;
    views.clear();
    Seam<IAISystem>::Get().TrafficCarsNear(at, kTrafficAhead + kTrafficAside, &views);
    std::vector<TrafficCar>& cars = s.cars;
    cars.clear();
    for (const IAISystem::TrafficCarView& v : views)
        cars.push_back({v.position.x, v.position.z, v.velocity.x, v.velocity.z});
    float aimX = 0.0f, aimZ = 0.0f;
    const int chosen =
        TrafficTarget(target.traffic, at.x, at.z, s.legX, s.legZ, s.wayX, s.wayZ, cars, &aimX, &aimZ);
    // The car of a frame ago is the one chosen again within a lane of where it stood then (a car
    // moves well under a lane's width a frame).
    const bool same = chosen >= 0 && s.haveCar &&
                      std::hypot(cars[size_t(chosen)].x - s.car.x, cars[size_t(chosen)].z - s.car.z) < kPassAside;
    if (s.haveCar && !same && s.ramSince < 0.0f) {
        // The car gone for is no longer ahead: level with the car, or left behind, when passed.
        const float along = (s.car.x - at.x) * s.wayX + (s.car.z - at.z) * s.wayZ;
        const float across = (s.car.z - at.z) * s.wayX - (s.car.x - at.x) * s.wayZ;
        if (target.traffic == Traffic::kPass && along <= 1.0f) {
            ++s.passed;
            std::printf("drive: the player's car passes the traffic car at (%.1f, %.1f) at %.1f m/s, %.1f m beside it (it at "
                        "%.1f m/s)\n",
                        double(s.car.x), double(s.car.z), double(speed), double(std::fabs(across)),
                        double(std::hypot(s.car.vx, s.car.vz)));
        }
        s.haveCar = false;
    }
    // The line steered along: beside the car gone for (a pass), through it (a ram), or the leg's
    // own without one.
    float lineX = s.legX, lineZ = s.legZ;
    if (chosen >= 0) {
        const TrafficCar& car = cars[size_t(chosen)];
        const float gap = std::hypot(car.x - at.x, car.z - at.z);
        if (!same)
            std::printf("drive: the player's car at (%.1f, %.1f) at %.1f m/s goes for the traffic car at (%.1f, %.1f), %.1f "
                        "m ahead at %.1f m/s\n",
                        double(at.x), double(at.z), double(speed), double(car.x), double(car.z), double(gap),
                        double(std::hypot(car.vx, car.vz)));
        s.car = car;
        s.haveCar = true;
        const float across = (car.z - at.z) * s.wayX - (car.x - at.x) * s.wayZ;
        if (target.traffic == Traffic::kRam && s.ramSince < 0.0f && gap < kRamReach && std::fabs(across) < kRamAside) {
            s.ramSince = Sim::GetTime();
            ++s.rammed;
            std::printf("drive: the player's car runs into the traffic car at (%.1f, %.1f) at %.1f m/s (it at %.1f m/s)\n",
                        double(car.x), double(car.z), double(speed), double(std::hypot(car.vx, car.vz)));
        }
        lineX = aimX, lineZ = aimZ;
    }
    *keys = s.ramSince >= 0.0f && chosen < 0 ? 0 : LineKeys(at, forward, lineX, lineZ);
    if (speed > kPulseSpeed && (++s.frames & 1u) != 0)
        *keys &= ~(RouteSteering::kLeft | RouteSteering::kRight);
    // Above kPulseSpeed the throttle waits while the wheel is turned: at full throttle the car's tail
    // steps out and it goes on turning the other way.
    const bool steering = speed > kPulseSpeed && (*keys & (RouteSteering::kLeft | RouteSteering::kRight)) != 0;
    if (s.ramSince >= 0.0f || (speed < target.speed && !steering))
        *keys |= kGas;
    else if (speed > target.speed + 1.5f)
        *keys |= kBrake;
    return true;
}

// Asks the traffic manager for a car at each of the leg's places not yet taken, nearest first:
// the number it took. The manager refuses while its budget is spent (a slow player's car keeps
// it small), so a place it refused is asked for again on later frames while it still lies
// kPlaceLeast or more ahead of the car; one nearer is given up.
int AskForSpots(const bVector3& at)
{
    State& s = S();
    const float from = (at.x - s.legX) * s.wayX + (at.z - s.legZ) * s.wayZ;
    const bVector3 way{s.wayX, 0.0f, s.wayZ};
    int asked = 0;
    while (s.spotsLeft > 0) {
        const float along = s.spots[s.spotsLeft - 1];
        if (along - from < kPlaceLeast) {
            --s.spotsLeft;
            continue;
        }
        // Right of the way (x east, z north, seen from above) is (uz, -ux).
        const bVector3 spot{s.legX + s.wayX * along + s.wayZ * s.spotAside, s.spotY,
                            s.legZ + s.wayZ * along - s.wayX * s.spotAside};
        if (!Seam<IAISystem>::Get().RequestTrafficAt(spot, way))
            break;
        --s.spotsLeft;
        ++asked;
    }
    return asked;
}

} // namespace

bool ParsePoints(const std::string& text, std::vector<Point>* out)
{
    out->clear();
    const char* p = text.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        Point point;
        point.x = std::strtof(p, &end);
        if (end == p || *end != ',')
            return false;
        p = end + 1;
        point.z = std::strtof(p, &end);
        if (end == p || !std::isfinite(point.x) || !std::isfinite(point.z))
            return false;
        if (*end == ',') {
            p = end + 1;
            point.speed = std::strtof(p, &end);
            if (end == p || !(point.speed >= 0.0f && point.speed <= kTopSpeed))
                return false;
            if (*end == ',') {
                // What the leg does with the traffic: a word, after a speed to drive it at.
                p = end + 1;
                const char* word = p;
                while (*p != '\0' && *p != '/')
                    ++p;
                std::string name(word, p);
                // A halt's "wait:N": its stand lasts N seconds.
                if (name.compare(0, 5, "wait:") == 0) {
                    char* stop = nullptr;
                    const long seconds = std::strtol(name.c_str() + 5, &stop, 10);
                    if (point.speed != 0.0f || name.size() == 5 || *stop != '\0' || seconds < 1 || seconds > kLongestHalt)
                        return false;
                    point.halt = float(seconds);
                } else {
                    // ":N", the traffic cars placed ahead as the leg starts.
                    if (const size_t colon = name.find(':'); colon != std::string::npos) {
                        const std::string count = name.substr(colon + 1);
                        if (count.size() != 1 || count[0] < '1' || count[0] > char('0' + kMostPlaced))
                            return false;
                        point.placed = count[0] - '0';
                        name.resize(colon);
                    }
                    if (name == "pass")
                        point.traffic = Traffic::kPass;
                    else if (name == "ram")
                        point.traffic = Traffic::kRam;
                    else
                        return false;
                    if (point.speed <= 0.0f)
                        return false;
                }
                end = const_cast<char*>(p);
            }
        }
        if (*end != '/' && *end != '\0')
            return false;
        out->push_back(point);
        p = *end == '/' ? end + 1 : end;
        if (*end == '/' && *p == '\0')
            return false;
    }
    // The last point is a stand: its leg has no traffic of its own.
    return !out->empty() && out->back().traffic == Traffic::kNone;
}

int TrafficTarget(Traffic traffic, float x, float z, float lineX, float lineZ, float ux, float uz,
                  const std::vector<TrafficCar>& cars, float* aimX, float* aimZ)
{
    int best = -1;
    float nearest = kTrafficAhead;
    for (size_t i = 0; i < cars.size(); ++i) {
        const TrafficCar& c = cars[i];
        const float dx = c.x - x, dz = c.z - z;
        const float along = dx * ux + dz * uz, across = dz * ux - dx * uz;
        if (!(along > 0.0f && along <= nearest && std::fabs(across) <= kTrafficAside))
            continue;
        // A car that comes against the way is met head on, not run by or run into from behind.
        if (c.vx * ux + c.vz * uz < -1.0f)
            continue;
        best = int(i);
        nearest = along;
    }
    if (best < 0 || traffic == Traffic::kNone)
        return traffic == Traffic::kNone ? -1 : best;
    const TrafficCar& c = cars[size_t(best)];
    *aimX = c.x, *aimZ = c.z;
    if (traffic == Traffic::kPass) {
        // Left of the way (x east, z north, seen from above) is (-uz, ux).
        const float left = (c.z - lineZ) * ux - (c.x - lineX) * uz;
        // A car a lane or more off the leg's line is passed on the line itself: a point a lane
        // beside it would take the car across into the lane beyond, among whatever drives there.
        const float side = std::fabs(left) >= kPassAside ? -left : (left > 0.5f * kPassAside ? -kPassAside : kPassAside);
        *aimX += -uz * side + ux * kPassLead;
        *aimZ += ux * side + uz * kPassLead;
    }
    return best;
}

void Request(const std::vector<Point>& points, host::ScriptedInputSource* keys)
{
    Reset();
    if (points.empty() || keys == nullptr)
        return;
    S().points = points;
    S().keys = keys;
}

void Reset() { S() = State{}; }

bool Arrived() { return S().arrived; }

void Update()
{
    State& s = S();
    // On the script's clock, not on its changes made: a replay (driven by its journal, which holds
    // the keys held here) drives the same at the same ticks.
    if (s.keys == nullptr || s.arrived || !s.keys->ScriptTimeOver())
        return;
    bVector3 at{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    if (!Seam<IAISystem>::Get().GetPlayerCar(&at, &speed))
        return;
    bVector3 forward{0.0f, 0.0f, 0.0f};
    if (IRigidBody* body = FirstLocalPlayerBody())
        body->GetForwardVector(&forward);
    if (s.halting) {
        // Braked to a stand at a halt; held there, then on to the next point.
        if (speed >= 0.3f) {
            Hold(kBrake);
            return;
        }
        Hold(0);
        const float now = Sim::GetTime();
        if (s.haltSince < 0.0f) {
            s.haltSince = now;
            std::printf("drive: the player's car halts at (%.1f, %.1f)\n", double(at.x), double(at.z));
        }
        if (now - s.haltSince < s.haltFor)
            return;
        s.halting = false;
        s.haltSince = -1.0f;
    }
    if (s.braking) {
        // Braked to a stand, then the keys let go (the brake held at a stand would reverse).
        if (speed < 0.3f) {
            Hold(0);
            s.arrived = true;
            s.standX = at.x, s.standZ = at.z, s.faceX = forward.x, s.faceZ = forward.z;
            std::printf("drive: the player's car stands at (%.1f, %.1f) facing (%.2f, %.2f), %.1f m from its last point\n",
                        double(at.x), double(at.z), double(forward.x), double(forward.z), double(s.missed));
        }
        return;
    }
    const bool last = s.next + 1 == s.points.size();
    const Point& target = s.points[s.next];
    const double dx = double(target.x) - at.x, dz = double(target.z) - at.z;
    const double distance = std::sqrt(dx * dx + dz * dz);
    if (!s.announced) {
        s.announced = true;
        if (s.next > 0)
            s.legX = s.points[s.next - 1].x, s.legZ = s.points[s.next - 1].z;
        else
            s.legX = at.x, s.legZ = at.z;
        const double lx = double(target.x) - s.legX, lz = double(target.z) - s.legZ;
        const double length = std::sqrt(lx * lx + lz * lz);
        s.wayX = length > 1.0 ? float(lx / length) : forward.x;
        s.wayZ = length > 1.0 ? float(lz / length) : forward.z;
        s.haveCar = false;
        s.ramSince = -1.0f;
        s.spotsLeft = 0;
        if (target.placed > 0) {
            // The cars come as ordinary traffic orders (the race start's placing asks the cache
            // alone, which has none to give in a free roam), each on the leg's line ahead of the
            // car: a pass leg's in the lane on its right (the outer one, of the same way), a ram
            // leg's in its own lane.
            const bool ram = target.traffic == Traffic::kRam;
            const float nearest = ram ? kRamPlaceNearest : kPlaceNearest;
            const float spacing = ram ? kRamPlaceSpacing : kPlaceSpacing;
            const float from = (at.x - s.legX) * s.wayX + (at.z - s.legZ) * s.wayZ;
            s.spotAside = ram ? 0.0f : kPassAside;
            s.spotY = at.y;
            s.spotsLeft = target.placed;
            for (int i = 0; i < target.placed; ++i)
                s.spots[target.placed - 1 - i] = from + nearest + float(i) * spacing;
            const int asked = AskForSpots(at);
            std::printf("drive: %d of %d traffic car(s) are asked for on the road %.0f to %.0f m ahead of the player's car\n",
                        asked, target.placed, double(nearest), double(nearest + float(target.placed - 1) * spacing));
        }
        std::printf("drive: the player's car at (%.1f, %.1f) heads for (%.1f, %.1f)%s\n", double(at.x), double(at.z),
                    double(target.x), double(target.z),
                    last                                ? ", where it stops"
                    : target.traffic == Traffic::kPass ? ", passing the traffic on its way"
                    : target.traffic == Traffic::kRam  ? ", running into the traffic on its way"
                                                        : "");
    }
    if (s.spotsLeft > 0) {
        const int left = s.spotsLeft;
        if (const int asked = AskForSpots(at); asked > 0 || s.spotsLeft == 0)
            std::printf("drive: %d more of the leg's traffic car(s) are asked for, %d given up\n", asked,
                        left - asked - s.spotsLeft);
    }
    if (target.traffic != Traffic::kNone) {
        // Past its point along the leg's line: the leg is over, whether its traffic came or not.
        const double along = (double(at.x) - s.legX) * s.wayX + (double(at.z) - s.legZ) * s.wayZ;
        const double lx = double(target.x) - s.legX, lz = double(target.z) - s.legZ;
        const bool pushed = s.ramSince >= 0.0f && Sim::GetTime() - s.ramSince >= kRamPushSeconds;
        if (pushed || along >= std::sqrt(lx * lx + lz * lz)) {
            ++s.next;
            s.announced = false;
            Hold(0);
            return;
        }
        int keys = 0;
        if (TrafficKeys(target, at, speed, forward, &keys)) {
            Hold(keys);
            return;
        }
    }
    if (!last && distance < double(kPassRange)) {
        ++s.next;
        s.announced = false;
        if (target.speed == 0.0f) {
            s.halting = true;
            s.haltFor = target.halt > 0.0f ? target.halt : kHaltSeconds;
            Hold(kBrake);
        }
        return;
    }
    if (last) {
        // Reached, or past its nearest: brake to a stand there.
        if (distance < double(kArriveRange) || (s.nearest < double(kNearRange) && distance > s.nearest + 0.05)) {
            s.braking = true;
            s.missed = float(std::fmin(distance, s.nearest));
            Hold(kBrake);
            return;
        }
        s.nearest = std::fmin(s.nearest, distance);
    }
    const float cruise = target.speed > 0.0f ? target.speed : last ? kArriveSpeed : kCruiseSpeed;
    // Above kFastSpeed the car steers for the line of its leg kLookAheadSeconds on (at least
    // kLookAheadMin), not for the leg's end, and looks further ahead at the rate the angle moves:
    // steering for a point hundreds of metres off, the car drifts metres before the angle shows it
    // and then swings across the lanes. Above kPulseSpeed a steering key is held every other frame
    // only: held whole at that speed, the lock spins the car.
    const bool fast = speed > kFastSpeed;
    double aimX = dx, aimZ = dz;
    const double lx = double(target.x) - s.legX, lz = double(target.z) - s.legZ;
    const double length = std::sqrt(lx * lx + lz * lz);
    if (fast && length > 1.0) {
        const double ux = lx / length, uz = lz / length;
        const double along = (double(at.x) - s.legX) * ux + (double(at.z) - s.legZ) * uz;
        const double to = along + std::fmax(double(kLookAheadMin), double(kLookAheadSeconds) * speed);
        if (to < length) {
            aimX = s.legX + ux * to - at.x;
            aimZ = s.legZ + uz * to - at.z;
        }
    }
    const float lead = fast ? std::fmax(kAimLeadFrames, kFastLeadFramesPerMps * speed) : kAimLeadFrames;
    int keys = RouteSteering::SteerKeys(s.aim, forward.x, forward.z, aimX, aimZ, lead, kAimDegrees);
    if (speed > kPulseSpeed && (++s.frames & 1u) != 0)
        keys &= ~(RouteSteering::kLeft | RouteSteering::kRight);
    if (speed < cruise)
        keys |= kGas;
    else if (speed > cruise + 1.5f)
        keys |= kBrake;
    Hold(keys);
}

std::string DescribeRun()
{
    const State& s = S();
    if (s.points.empty())
        return std::string();
    char text[240];
    if (s.arrived)
        std::snprintf(text, sizeof text, "drive: the player's car stood at (%.1f, %.1f) facing (%.2f, %.2f)",
                      double(s.standX), double(s.standZ), double(s.faceX), double(s.faceZ));
    else
        std::snprintf(text, sizeof text, "drive: the player's car never reached its stand (point %zu of %zu)",
                      s.next + 1, s.points.size());
    std::string described = text;
    bool traffic = false;
    for (const Point& p : s.points)
        traffic = traffic || p.traffic != Traffic::kNone;
    if (traffic) {
        std::snprintf(text, sizeof text, "; it passed %d traffic car(s) and ran into %d", s.passed, s.rammed);
        described += text;
    }
    return described;
}

} // namespace DriveToRun
