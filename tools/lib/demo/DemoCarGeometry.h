#pragma once
// The demo cars' geometry packs ("CARS\<car type>\GEOMETRY.BIN", solid streaming packs): the body
// part's models "<car type>_KIT00_A" .. "_C", the car type's shape (DemoCarShapes.h), the player's
// car's windscreen "<car type>_KIT00_WINDOW_FRONT_A" .. "_C", and the hood's
// "<car type>_KIT00_HOOD_A" .. "_C", a flat panel over the damage geometry's hood (car space, render
// axes: x forward, y left, z up), each one mesh segment of 32-byte vertices whose first sampler
// selects the damage texture "DAMAGE_N" in the solid's texture table (entry 1; entry 0 is the
// paint or the glass), so the damage skinning binds it to the damage part it lies on and the
// renderer's vertex mask marks it. The player's car's pack
// streams its models; every other car type's pack holds them in its resident block (a solid
// bundle), loaded with the pack's header.
#include "demo/DemoCars.h"
#include "formats/SolidListWriter.h"
#include "formats/StreamingPackWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The centre of the box the geometry's solids carry: where the demo's cars hold their body's
// centre over the road. The renderer places that centre on the body, so the car's wheels stand on
// the road: the player's car rests its body's centre about 0.71 m over it and the renderer lowers
// a body by 3 cm, so its tyres flatten 2 cm into the road under the car's weight.
constexpr float kDemoCarRestHeight = 0.70f;

// The car type's paint: a texture "<car type>_PAINT" in the resident texture pack (DemoTextures.h),
// which its body and hood sample: its own colour and the cells of its glass, tyres and lights.
std::string DemoCarPaintTextureName(const std::string& carType);
uint32_t DemoCarPaintColour(const std::string& carType); // A, R, G, B from the high byte
// The body model names of a car type, LODs 0..2.
std::vector<std::string> DemoCarBodyModelNames(const DemoCarType& car);
std::vector<std::string> DemoCarHoodModelNames(const DemoCarType& car);
// The windscreen's models "<car type>_KIT00_WINDOW_FRONT_A" .. "_C" (the cars of
// DemoCarHasWindscreenPart), sampling the resident glass texture "WINDOW_FRONT".
std::vector<std::string> DemoCarWindscreenModelNames(const DemoCarType& car);
constexpr const char* kDemoWindscreenTexture = "WINDOW_FRONT";
// The damage texture every car solid's table holds (resident, DemoTextures.h): a flat normal map.
constexpr const char* kDemoCarDamageTexture = "DAMAGE_N";
// Where a car's licence plates sit (car space): the plate markers of its body's models, at (x, 0,
// z), the front one facing forward, the rear one turned half about z to face backwards. None on
// the helicopter.
struct DemoPlatePlace {
    const char* marker;
    bool front;
    float x, z;
};
std::vector<DemoPlatePlace> DemoCarPlatePlaces(const DemoCarType& car);
// The solids of a car type's pack, in pack order.
std::vector<SolidDesc> DemoCarGeometrySolids(const DemoCarType& car);
// The pack file of a car type, and the same with its layout (where its header and blocks lie).
std::vector<uint8_t> DemoCarGeometryPack(const DemoCarType& car);
StreamingPackFile DemoCarGeometryPackFile(const DemoCarType& car);
// The car loader's boot image "Global\CarHeadersMemoryFile.bin": a memory-file image that holds
// the header span (StreamingPackHeaderSpan) of every car type's geometry pack, so that the boot
// reads the car packs' headers from memory.
constexpr const char* kDemoCarHeadersImagePath = "Global\\CarHeadersMemoryFile.bin";
std::vector<uint8_t> DemoCarHeadersImage();

} // namespace nrtools
