#pragma once
// The demo car's damage source data, as the modelling tool and the designers would hand it over:
// its damage geometry (chunk file and text export), the shared SocketDefaults.txt and a material
// settings file for its deformable panels. The demo content builder writes these and, from them,
// the car's prebuilt damage image (tools/bin/make_demo_damage.cpp).
#include "formats/VaultWriter.h"
#include "formats/damage/HvgWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The geometry nodes: the body (rigid, no lattice), the hood as a rigid part with a deformable
// twin, both front doors as deformable panels, the hood's dent in front zone 3 and the left door's
// in side zone 4 (mirrored onto the right door), the front zone's plane, and the hood's hinge and
// latch (the hinge breaks after the latch and follows its damage level). Tool axes, centimetres.
std::vector<HvgNode> DemoDamageNodes();
// SocketDefaults.txt: the hinge and latch templates (reach and damage levels).
std::string DemoSocketDefaults();
// The settings file the deformable panels name ("CARS\Damage\DemoPanel.mtl").
constexpr const char* kDemoPanelSettingsName = "DemoPanel";

// The vehicles' damage specs: the class "damagespecs" with the "default" collection every vehicle
// falls back to, whose "attachments" switch gives a vehicle its damage model.
constexpr uint32_t kDemoDamageSpecsClasses = 1;
constexpr uint32_t kDemoDamageSpecsCollections = 1;
void AddDemoDamageSpecs(VaultWriter& w);

} // namespace nrtools
