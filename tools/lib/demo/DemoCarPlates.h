#pragma once
// The cars' licence plates, shared by every car type: two files the car loader reads whole at
// boot and keeps resident.
//   - "CARS\PLATES\GEOMETRY.BIN": a solid bundle (list "PLATES") of the plate's models
//     kDemoPlateModelNames (LODs A .. C), each a flat plate 0.52 m across (along y) and 0.11 m
//     high (along x) lying in its x-y plane centred on its origin, its face up (+z, the text's top
//     towards -x) and its back down, both sampling the plate texture: the car render stands it up
//     at each of the car's plate markers (CarPlateStand), facing forward at a marker of no turn;
//   - "CARS\PLATES\TEXTURES.BIN": a texture pack bundle (pack kDemoPlateTexturePackName) holding
//     that texture, kDemoPlateTexture: 32 x 8 texels of B, G, R, A, a pale yellow field with a dark
//     border and dark characters.
#include "formats/SolidListWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

// The car part that wears the plate: "LICENSE_PLATE" (group "PLATES"), in kit 0 of every car type
// as "<car type>_KIT00_LICENSE_PLATE", its models kDemoPlateModelNames. Its vault collection is
// kDemoPlatePart (DemoCarParts.h).
constexpr const char* kDemoPlateSlotName = "LICENSE_PLATE";
constexpr const char* kDemoPlatePart = "demo_license_plate";
// The markers on a car body's models where its plates sit (the car render's plate attachments).
constexpr const char* kDemoPlateMarkers[2] = {"LICENSE_PLATE_FRONT", "LICENSE_PLATE_REAR"};

constexpr const char* kDemoPlateGeometryPath = "CARS\\PLATES\\GEOMETRY.BIN";
constexpr const char* kDemoPlateTexturesPath = "CARS\\PLATES\\TEXTURES.BIN";
constexpr const char* kDemoPlateTexturePackName = "DEMO_PLATE_TEXTURES";
constexpr const char* kDemoPlateTexture = "LICENSE_PLATE";
constexpr const char* kDemoPlateModelNames[3] = {"LICENSE_PLATE_A", "LICENSE_PLATE_B", "LICENSE_PLATE_C"};
constexpr int kDemoPlateTextureWidth = 32, kDemoPlateTextureHeight = 8;
constexpr uint32_t kDemoPlateFieldColour = 0xFFF2E27Au;  // A, R, G, B from the high byte
constexpr uint32_t kDemoPlateInkColour = 0xFF202028u;

// The plate texture's texels (B, G, R, A, rows top first).
std::vector<uint8_t> DemoPlateTexels();
// The solids of the geometry file, in file order.
SolidListDesc DemoPlateSolids();
// The two files' bytes.
std::vector<uint8_t> DemoPlateGeometryFile();
std::vector<uint8_t> DemoPlateTexturesFile();

} // namespace nrtools
