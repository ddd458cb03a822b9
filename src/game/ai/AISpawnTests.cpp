#include "game/ai/AISpawnTests.h"

#include "game/ai/AIFramework.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"

#include <cmath>

namespace {

// The vehicle's drive-to navigator and body when it counts for the placement tests; null when it
// lacks a simable, a vehicle AI, a navigator or a placed body.
struct SpawnTestParts {
    WRoadNav* nav = nullptr;
    IRigidBody* body = nullptr;
    const bVector3* position = nullptr;
};

bool SpawnTestPartsOf(IVehicle* vehicle, SpawnTestParts* out)
{
    ISimable* simable = vehicle->GetSimable();
    IVehicleAI* ai = vehicle->GetVehicleAI();
    if (simable == nullptr || ai == nullptr)
        return false;
    out->nav = ai->GetDriveToNav();
    if (out->nav == nullptr)
        return false;
    out->body = simable->GetRigidBody();
    if (out->body == nullptr)
        return false;
    out->position = out->body->GetPosition();
    return out->position != nullptr;
}

// Vehicles are simulated in full in mode 1.
constexpr int kSpawnTestSimulatedMode = 1;

struct SpawnBoxCorners {
    bVector2 p[5]; // the four corners, the first repeated at the end
};

SpawnBoxCorners SpawnBoxLoop(const bVector2& c, const bVector2& d, float width, float length)
{
    const float hl = 0.5f * length, hw = 0.5f * width;
    const bVector2 r{d.y, -d.x};
    SpawnBoxCorners out{};
    out.p[0] = {c.x + hl * d.x + hw * r.x, c.y + hl * d.y + hw * r.y};
    out.p[1] = {c.x - hl * d.x + hw * r.x, c.y - hl * d.y + hw * r.y};
    out.p[2] = {c.x - hl * d.x - hw * r.x, c.y - hl * d.y - hw * r.y};
    out.p[3] = {c.x + hl * d.x - hw * r.x, c.y + hl * d.y - hw * r.y};
    out.p[4] = out.p[0];
    return out;
}

// True when some edge of `a` has every corner of `b` strictly on its outer side.
bool SpawnBoxSeparatedBy(const SpawnBoxCorners& a, const SpawnBoxCorners& b)
{
    for (int e = 0; e < 4; ++e) {
        const bVector2& p = a.p[e];
        const bVector2& q = a.p[e + 1];
        bool allOutside = true;
        for (int k = 0; k < 4 && allOutside; ++k) {
            const bVector2& v = b.p[k];
            allOutside = (q.x - p.x) * (v.y - p.y) - (q.y - p.y) * (v.x - p.x) > 0.0f;
        }
        if (allOutside)
            return true;
    }
    return false;
}

} // namespace

bVector3 GetCameraPosition()
{
    bVector3 render{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 0.0f};
    if (!Seam<ICameras>::Get().GetActiveCamera(&render, &forward))
        return bVector3{0.0f, 0.0f, 0.0f};
    // The camera keeps the render frame; the simulation frame is (-y, z, x) of it.
    return bVector3{-render.y, render.z, render.x};
}

bool IsSpawnPointClear(const bVector3& point, int8_t lane, int8_t direction, float clearance, uint32_t flags,
                       const IVehicle* placing)
{
    if ((flags & SPAWN_TEST_CAMERA_BAND) != 0) {
        const bVector3 camera = GetCameraPosition();
        const float dx = camera.x - point.x, dz = camera.z - point.z;
        const float h = std::sqrt(dx * dx + dz * dz);
        if (h < AISpawnLimits::kCameraBandNear || h > AISpawnLimits::kCameraBandFar)
            return false;
    }
    if ((flags & SPAWN_TEST_ZONES) != 0 && AIFramework::IsInWorldZone(point, AIFramework::kZoneNoSpawn))
        return false;
    // The count is read on every step: the list is not changed by the tests, and a bounded walk
    // stays bounded should it shrink.
    for (int i = 0; i < VehicleList::Count(VEHICLE_LIST_ALL); ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_ALL, i);
        if (vehicle != placing && !IsClearOfVehicle(point, vehicle, lane, direction, clearance, flags))
            return false;
    }
    return true;
}

bool IsClearOfVehicle(const bVector3& point, IVehicle* vehicle, int8_t lane, int8_t direction, float clearance,
                      uint32_t flags)
{
    if (vehicle == nullptr || !vehicle->IsActive())
        return true;
    if ((flags & SPAWN_TEST_SIMULATED_ONLY) != 0 && vehicle->GetActivationState() != kSpawnTestSimulatedMode)
        return true;
    SpawnTestParts parts;
    if (!SpawnTestPartsOf(vehicle, &parts))
        return true;
    const bVector3 offset = *parts.position - point;
    const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);

    if ((flags & SPAWN_TEST_RADIUS) != 0)
        return !(parts.body->GetRadius() + clearance > d);
    if ((flags & SPAWN_TEST_LANE) != 0 && parts.nav->GetNavMode() == kNavTraffic) {
        if (vehicle->IsWrecked())
            return !(d < AISpawnLimits::kSameLaneGap);
        // The navigator moves its lane index to the lane it changes to at the start of a change,
        // so the one index stands for both the lane it leaves and the lane it takes. Segments are
        // not compared: the same lane and direction anywhere keep the longer gap.
        const bool sameLane = int(lane) == parts.nav->GetLaneIndex() &&
                              direction == static_cast<int8_t>(parts.nav->GetDirection());
        return !(d < (sameLane ? AISpawnLimits::kSameLaneGap : AISpawnLimits::kOtherLaneGap));
    }
    return !(d < AISpawnLimits::kDefaultGap);
}

bool IsBoxClearOfVehicles(const bVector2& centre, const bVector2& direction, float width, float length,
                          const IVehicle* placing)
{
    for (int i = 0; i < VehicleList::Count(VEHICLE_LIST_ALL); ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_ALL, i);
        if (vehicle != placing && !IsBoxClearOfVehicle(centre, direction, width, length, vehicle))
            return false;
    }
    return true;
}

bool IsBoxClearOfVehicle(const bVector2& centre, const bVector2& direction, float width, float length,
                         IVehicle* vehicle)
{
    if (vehicle == nullptr || !vehicle->IsActive() || vehicle->GetActivationState() != kSpawnTestSimulatedMode)
        return true;
    SpawnTestParts parts;
    if (!SpawnTestPartsOf(vehicle, &parts))
        return true;
    bVector3 forward{0.0f, 0.0f, 0.0f}, extents{0.0f, 0.0f, 0.0f};
    parts.body->GetForwardVector(&forward);
    parts.body->GetDimensions(&extents);
    return !DoBoxesOverlap(centre, direction, width, length, bVector2{parts.position->x, parts.position->z},
                           bVector2{forward.x, forward.z}, extents.x, extents.z);
}

bool DoBoxesOverlap(const bVector2& centreA, const bVector2& directionA, float widthA, float lengthA,
                    const bVector2& centreB, const bVector2& directionB, float widthB, float lengthB)
{
    const float g = AISpawnLimits::kBoxGrowth;
    const SpawnBoxCorners a = SpawnBoxLoop(centreA, directionA, widthA + g, lengthA + g);
    const SpawnBoxCorners b = SpawnBoxLoop(centreB, directionB, widthB + g, lengthB + g);
    return !SpawnBoxSeparatedBy(a, b) && !SpawnBoxSeparatedBy(b, a);
}
