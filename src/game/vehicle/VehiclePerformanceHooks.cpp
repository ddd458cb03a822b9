// The vehicle library gives the physics objects its rating and matching: a vehicle is rated when
// it is made, and matched to a target performance when its creator asks for one.
#include "game/vehicle/VehiclePerformanceHooks.h"

#include "game/physics/PVehiclePerformance.h"
#include "game/vehicle/public/PerformanceMeasure.h"

namespace Physics::Info {
namespace {

bool Rate(const Attrib::Instance& vehicle, int cls, CorrectedPerformance** out, float rating[3])
{
    // The class's reference levels and the car's current physics, measured and normalised.
    auto* record = new CorrectedPerformance(vehicle, cls);
    const PerformanceTable& t = record->GetTable();
    for (int i = 0; i < 3; ++i)
        rating[i] = t.v[kMeasuredValues + i];
    *out = record;
    return true;
}

void Copy(const CorrectedPerformance& from, CorrectedPerformance& to) { to = from; }

void Release(CorrectedPerformance* record) { delete record; }

const VehiclePerformanceHooks gHooks{&Rate, &Copy, &Release, &MatchPerformance};

} // namespace

void InstallVehiclePerformanceHooks() { SetVehiclePerformanceHooks(&gHooks); }

namespace {
const bool gInstalled = (InstallVehiclePerformanceHooks(), true);
}

} // namespace Physics::Info
