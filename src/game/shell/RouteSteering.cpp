#include "game/shell/RouteSteering.h"

#include "host/InputDevices.h"

#include <algorithm>
#include <cmath>

namespace RouteSteering {
namespace {

const bVector3& LegStart(const Route& route, size_t leg)
{
    const size_t n = route.points.size();
    return route.points[(leg + n - 1) % n];
}

// The car's foot on a leg: how far along it (0 to 1) and how far from it.
void Foot(const Route& route, size_t leg, const bVector3& at, double* along, double* off)
{
    const bVector3 a = LegStart(route, leg), b = route.points[leg];
    const double lx = double(b.x) - a.x, lz = double(b.z) - a.z;
    const double length2 = std::max(lx * lx + lz * lz, 1.0e-6);
    const double t = std::clamp(((double(at.x) - a.x) * lx + (double(at.z) - a.z) * lz) / length2, 0.0, 1.0);
    *along = t;
    *off = std::hypot(a.x + t * lx - at.x, a.z + t * lz - at.z);
}

size_t FirstLeg(const Route& route) { return route.ring ? 0 : 1; }

} // namespace

double Follow(Route& route, const bVector3& at)
{
    const size_t n = route.points.size();
    if (n < 2)
        return -1.0;
    const size_t first = FirstLeg(route);
    if (!route.placed || route.next >= n || route.next < first) {
        route.placed = true;
        double best = 1.0e30;
        for (size_t leg = first; leg < n; ++leg) {
            double t = 0.0, off = 0.0;
            Foot(route, leg, at, &t, &off);
            if (off < best) {
                best = off;
                route.next = leg;
            }
        }
    }
    // On to the next leg once the foot reaches this one's end, or, on a route that takes cut
    // corners, once the car stands nearer the next leg than this one (the foot left on this leg
    // would put the point ahead back across the corner). Bounded: one lap a call.
    double t = 0.0, off = 0.0;
    Foot(route, route.next, at, &t, &off);
    for (size_t step = 0; step < n; ++step) {
        if (!route.ring && route.next + 1 >= n)
            break;
        const size_t following = route.next + 1 < n ? route.next + 1 : first;
        double nextT = 0.0, nextOff = 0.0;
        Foot(route, following, at, &nextT, &nextOff);
        if (t < 1.0 && !(route.takeCutCorners && nextT > 0.0 && nextOff < off))
            break;
        route.next = following;
        t = nextT;
        off = nextOff;
    }
    return t;
}

bVector3 PointAhead(const Route& route, double along, double distance, float y)
{
    const size_t n = route.points.size();
    if (n == 0)
        return bVector3{0.0f, y, 0.0f};
    if (n < 2 || route.next >= n)
        return bVector3{route.points[n - 1].x, y, route.points[n - 1].z};
    const size_t first = FirstLeg(route);
    double left = distance;
    size_t leg = route.next;
    bVector3 point{route.points[leg].x, y, route.points[leg].z};
    for (size_t step = 0; step < n; ++step) {
        const bVector3 a = LegStart(route, leg), b = route.points[leg];
        const double length = std::hypot(double(b.x) - a.x, double(b.z) - a.z);
        const double rest = (1.0 - along) * length;
        if (rest >= left) {
            const double u = along + (length > 0.0 ? left / length : 0.0);
            point = {float(a.x + u * (double(b.x) - a.x)), y, float(a.z + u * (double(b.z) - a.z))};
            break;
        }
        left -= rest;
        point = {b.x, y, b.z};
        if (!route.ring && leg + 1 >= n)
            break;
        leg = leg + 1 < n ? leg + 1 : first;
        along = 0.0;
    }
    return point;
}

bVector3 PassBy(const bVector3& at, const bVector3& target, const bVector3& block, float range, float clear)
{
    const double tx = double(target.x) - at.x, tz = double(target.z) - at.z;
    const double bx = double(block.x) - at.x, bz = double(block.z) - at.z;
    const double tl = std::hypot(tx, tz), bl = std::hypot(bx, bz);
    if (tl < 1.0e-3 || bl < 1.0e-3 || bl > double(range))
        return target;
    const double ux = tx / tl, uz = tz / tl;
    if (bx * ux + bz * uz <= 0.0)
        return target; // behind the car
    const double across = ux * bz - uz * bx; // positive: the block lies left of the way
    if (std::fabs(across) >= double(clear))
        return target;
    // Beside the block, across the line from the car to it: to the right when the block lies
    // left of the way, else to the left.
    const double nx = -bz / bl, nz = bx / bl; // left of the line to the block
    const double side = across > 0.0 ? -1.0 : 1.0;
    return {float(block.x + side * nx * double(clear)), target.y, float(block.z + side * nz * double(clear))};
}

bool GivesWayAtCorner(const bVector3& from, const bVector3& corner, const bVector3& beyond)
{
    const double ax = double(corner.x) - from.x, az = double(corner.z) - from.z;
    const double bx = double(beyond.x) - corner.x, bz = double(beyond.z) - corner.z;
    const double la = std::hypot(ax, az), lb = std::hypot(bx, bz);
    if (la < 1.0 || lb < 1.0)
        return false;
    const double turn = std::fabs(std::atan2(ax * bz - az * bx, ax * bx + az * bz)) * 180.0 / 3.14159265358979;
    return turn > kGiveWayTurnDegrees;
}

bool NoseToTail(const bVector3& at, double fx, double fz, float speed, const std::vector<RoadCar>& cars)
{
    if (!(speed < kNoseToTailSpeed))
        return false;
    for (const RoadCar& c : cars) {
        const double px = double(c.x) - at.x, pz = double(c.z) - at.z;
        const double along = px * fx + pz * fz, across = pz * fx - px * fz;
        if (along > 0.0 && along < double(kNoseToTailReach) && std::fabs(across) < double(kNoseToTailAside))
            return true;
    }
    return false;
}

bVector3 LineUp(const bVector3& at, const bVector3& target, const bVector3& way, float share)
{
    const double wx = way.x, wz = way.z, length = std::hypot(wx, wz);
    if (length < 1.0e-6)
        return target;
    const double ux = wx / length, uz = wz / length;
    const double along = (double(target.x) - at.x) * ux + (double(target.z) - at.z) * uz;
    if (along <= 0.0)
        return target;
    const double back = double(share) * along;
    return {float(target.x - ux * back), target.y, float(target.z - uz * back)};
}

void HoldKeys(host::ScriptedInputSource* source, int& held, int keys)
{
    const uint32_t keyboard = source != nullptr ? source->ScriptDevice() : 0;
    if (keyboard == 0)
        return;
    constexpr uint8_t kCodes[4] = {200, 208, 203, 205}; // up, down, left, right (extended: 128 + code)
    // A key to hold is pressed when the keyboard has it up, even if it was held last: a script
    // change made after the press (its last release coming on the tick the drive starts) would
    // otherwise leave a key up that the drive believes it holds.
    for (int i = 0; i < 4; ++i) {
        const int bit = 1 << i;
        const bool down = (keys & bit) != 0;
        if ((held & bit) != (keys & bit) || (down && !source->KeyDown(keyboard, kCodes[i]))) {
            source->SetKey(keyboard, kCodes[i], down);
        }
    }
    held = keys;
}

int SteerKeys(Aim& aim, double wx, double wz, double dx, double dz, float leadFrames, float degrees)
{
    if (!(wx * wx + wz * wz > 0.01 && dx * dx + dz * dz > 0.0))
        return 0;
    const double off = std::atan2(wx * dz - wz * dx, wx * dx + wz * dz) * 180.0 / 3.14159265358979;
    const double ahead = aim.haveOff ? off + double(leadFrames) * (off - aim.off) : off;
    aim.off = off;
    aim.haveOff = true;
    if (ahead > double(degrees))
        return kLeft;
    if (ahead < -double(degrees))
        return kRight;
    return 0;
}

} // namespace RouteSteering
