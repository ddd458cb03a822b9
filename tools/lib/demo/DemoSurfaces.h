#pragma once
// The demo's road-surface class (key 0xFB111FEF), written into the global vault "db". It holds the
// default surface "null" and the four surfaces the demo city's collision faces name ("demo_concrete",
// "demo_asphalt", "demo_bridge_deck", "demo_wall", keyed by the string hash the faces carry), each a
// child of "null" with nothing of its own. A wheel on the city's ground or roads therefore stands on
// a known surface, not on the default one that means "no surface here" (the world's edge, or a car
// in the air), while it reads the same values as the default: skid marks on (attribute 0x4FD1F2B4),
// the skid texture index "skid_texture" and the six slip thresholds at which skid marks start and
// reach full strength ("slip_forward_low/high" on the wheel's slip ratio, "slip_braking_low/high" on
// the same ratio while braking, "slip_lateral_low/high" on the sideways speed in m/s). It holds no
// grip, drag or bump figures, so the tyres and the suspension read the same values as with no
// surface at all.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

constexpr uint32_t kDemoSurfaceClassKey = 0xFB111FEFu;
constexpr uint32_t kDemoSurfaceSkidMarksKey = 0x4FD1F2B4u; // int32, non-zero: lays skid marks

// The default surface's tyre smoke (its smoke table, attribute 0x8D5EDD66: rows of 36 bytes of
// the type kDemoSurfaceEffectRowType): on a dry road a wheel's heat from kDemoTyreSmokeRampLow to
// kDemoTyreSmokeRampHigh brings the effect kDemoTyreSmokeEffect up to full strength, for every car
// alike.
constexpr uint32_t kDemoSurfaceSmokeTableKey = 0x8D5EDD66u;
constexpr const char* kDemoSurfaceEffectRowType = "SurfaceEffectRow";
constexpr uint32_t kDemoSurfaceEffectRowSize = 36;
constexpr const char* kDemoTyreSmokeEffect = "CAR_TYRE_SMOKE_PUFFS";
constexpr float kDemoTyreSmokeRampLow = 1.0f, kDemoTyreSmokeRampHigh = 5.0f;

struct DemoSurfaceSpec {
    bool skidMarks = true;
    int32_t skidTexture = 0;
    float forwardLow = 0.3f, forwardHigh = 1.5f;
    float brakingLow = 0.2f, brakingHigh = 0.8f;
    float lateralLow = 1.0f, lateralHigh = 5.0f;
};
const DemoSurfaceSpec& DemoDefaultSurface();

// The surfaces the demo city's collision faces name, by name (their keys are the names' string hashes).
inline constexpr const char* kDemoCitySurfaceNames[] = {"demo_concrete", "demo_asphalt", "demo_bridge_deck",
                                                        "demo_wall"};
// What AddDemoSurfaces adds: the surface class, its default collection and the city's four surfaces.
constexpr uint32_t kDemoSurfaceClasses = 1;
constexpr uint32_t kDemoSurfaceCollections = 1 + 4;
constexpr uint32_t kDemoSurfaceCollectionsWithParent = 4;
void AddDemoSurfaces(VaultWriter& w, const DemoSurfaceSpec& defaultSurface = DemoDefaultSurface());

// The tyres' render attributes every car_visuals collection holds: the skid mark width per wheel
// (0x8F952090, 4 floats, metres), and the dust and slide scales per axle (0x01AC1449 and
// 0xADB52F00, 2 floats each) that the slip and slide effects and the wheel-well force field take.
constexpr uint32_t kDemoSkidWidthKey = 0x8F952090u;
constexpr uint32_t kDemoTyreDustKey = 0x01AC1449u;
constexpr uint32_t kDemoTyreSlideKey = 0xADB52F00u;
struct DemoTyreRenderSpec {
    float skidWidth[4] = {0.22f, 0.22f, 0.25f, 0.25f};
    float dust[2] = {0.5f, 0.5f};
    float slide[2] = {0.5f, 0.5f};
};
void AddDemoTyreRenderDefinitions(std::vector<VaultDefinition>& definitions);
void AddDemoTyreRenderNodes(VaultWriter& w, std::vector<VaultNode>& nodes,
                            const DemoTyreRenderSpec& spec = DemoTyreRenderSpec{});

} // namespace nrtools
