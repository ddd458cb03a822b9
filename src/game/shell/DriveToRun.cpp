#include "game/shell/DriveToRun.h"

#include "game/ai/public/IAISystem.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/shell/RouteSteering.h"
#include "host/InputDevices.h"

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
    int held = 0;            // the keys held (bits as kGas..kRight)
    double nearest = 1.0e9;  // the least distance to the last point so far
    RouteSteering::Aim aim;  // how far the point lay off the car's way a frame ago
    float legX = 0.0f, legZ = 0.0f; // where the leg to `next` starts (the point before, or the car)
    unsigned frames = 0;     // frames driven (the steering's beat at speed)
    float standX = 0.0f, standZ = 0.0f, faceX = 0.0f, faceZ = 0.0f, missed = 0.0f;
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
        }
        if (*end != '/' && *end != '\0')
            return false;
        out->push_back(point);
        p = *end == '/' ? end + 1 : end;
        if (*end == '/' && *p == '\0')
            return false;
    }
    return !out->empty();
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
        if (now - s.haltSince < kHaltSeconds)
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
        std::printf("drive: the player's car at (%.1f, %.1f) heads for (%.1f, %.1f)%s\n", double(at.x), double(at.z),
                    double(target.x), double(target.z), last ? ", where it stops" : "");
    }
    if (!last && distance < double(kPassRange)) {
        ++s.next;
        s.announced = false;
        if (target.speed == 0.0f) {
            s.halting = true;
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
    char text[200];
    if (s.arrived)
        std::snprintf(text, sizeof text, "drive: the player's car stood at (%.1f, %.1f) facing (%.2f, %.2f)",
                      double(s.standX), double(s.standZ), double(s.faceX), double(s.faceZ));
    else
        std::snprintf(text, sizeof text, "drive: the player's car never reached its stand (point %zu of %zu)",
                      s.next + 1, s.points.size());
    return text;
}

} // namespace DriveToRun
