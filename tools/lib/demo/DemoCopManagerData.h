#pragma once
// The demo's data of the cop manager, written into the global vault "db": the hit-and-run record
// (class key 0x74F64388, collection "default"): the least game time between two hit-and-runs that
// count (seconds), the radius within which a repeated hit-and-run adds to the score (metres), the
// score a repeat adds, the score above which investigators are sent, and how many (an integer).
// (The investigator chances by heat are in the heat class, DemoPursuitData.h.)
#include "formats/VaultWriter.h"

#include <cstdint>

namespace nrtools {

constexpr uint32_t kDemoHitAndRunClassKey = 0x74F64388u;
constexpr const char* kDemoHitAndRunDefault = "default";
constexpr uint32_t kDemoHitAndRunIntervalKey = 0x41BB8611u;  // float, seconds
constexpr uint32_t kDemoHitAndRunRadiusKey = 0x2C329AD9u;    // float, metres
constexpr uint32_t kDemoHitAndRunIncrementKey = 0x55C7B7F4u; // float
constexpr uint32_t kDemoHitAndRunThresholdKey = 0x832DBB81u; // float
constexpr uint32_t kDemoHitAndRunCopsKey = 0x99BD0E43u;      // int32

struct DemoHitAndRunSpec {
    float interval = 0.0f;
    float radius = 0.0f;
    float increment = 0.0f;
    float threshold = 0.0f;
    int32_t cops = 0;
};
const DemoHitAndRunSpec& DemoHitAndRun();
// The hit-and-run class with its collection "default" holding `spec`.
void AddDemoHitAndRun(VaultWriter& w, const DemoHitAndRunSpec& spec = DemoHitAndRun());

// What AddDemoCopManagerData adds: the hit-and-run class and its collection.
constexpr uint32_t kDemoCopManagerClasses = 1;
constexpr uint32_t kDemoCopManagerCollections = 1;
// Everything of the cop manager's demo data.
void AddDemoCopManagerData(VaultWriter& w);

} // namespace nrtools
