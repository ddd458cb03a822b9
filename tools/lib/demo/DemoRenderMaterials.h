#pragma once
// The demo's render materials: the "render_materials" class and one collection per material the
// demo's meshes name by key (their mesh's material keys), each naming its effect in "fx_filename"
// ("world", "car", "sky", "skin" of the demo effect library). The keys are the collection names' attribute
// keys.
#include "formats/VaultWriter.h"

#include <cstdint>

namespace nrtools {

// The materials of the city's ground, roads and buildings, the car bodies and the sky dome.
constexpr const char* kDemoWorldMaterial = "demo_world";
constexpr const char* kDemoCarBodyMaterial = "demo_car_body";
constexpr const char* kDemoSkyMaterial = "demo_sky";
// Skinned props and characters (the "skin" effect).
constexpr const char* kDemoSkinMaterialName = "demo_skin";

uint32_t DemoRenderMaterialKey(const char* name);

// The class and its collections into the vault.
void AddDemoRenderMaterials(VaultWriter& w);

} // namespace nrtools
