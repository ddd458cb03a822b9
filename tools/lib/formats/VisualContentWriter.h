#pragma once
// Writers of the renderer's visual-treatment content: colour cubes (a 32 x 32 x 32 look-up table
// shipped as an A8R8G8B8 DDS texture of 1024 x 32 texels, texel (x, y, z) at z x 1024 + y x 32 + x),
// downloaded ad images (DXT1 DDS files whose level sizes follow the ad reader's rule), and the
// attribute classes "lensflare" (one 76-byte layout collection per flare element, named
// "sNNelemMM", with the keyed attributes "texture_name" and "fixed_rotation") and "visuallook" (the
// 29 look attributes as layout fields, plus the cube weight and slot) in a vault pack.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nrtools {

// ---- colour cubes ----
// The colour of cube texel (x, y, z) as blue, green, red bytes.
using ColourCubeFunction = std::function<void(int x, int y, int z, uint8_t bgr[3])>;
// The identity cube: red follows x, green y, blue z (value = index x 255 / 31, rounded).
ColourCubeFunction IdentityColourCube();
// A cube of one colour.
ColourCubeFunction ConstantColourCube(uint8_t blue, uint8_t green, uint8_t red);
// The 131,072 bytes of level 0 (blue, green, red, alpha 0xFF per texel).
std::vector<uint8_t> ColourCubeTexels(const ColourCubeFunction& cube);
// The DDS file of a cube.
std::vector<uint8_t> WriteColourCubeDds(const ColourCubeFunction& cube);

// ---- ad images ----
// The bytes of one ad image level: 8 when width x height < 16, else width x height / 2.
uint32_t AdImageLevelSize(uint32_t width, uint32_t height);
// A DXT1 DDS file of width x height with `levels` levels, largest first; each level's blocks get
// a deterministic pattern from `seed` and the level number.
std::vector<uint8_t> WriteAdImageDds(uint32_t width, uint32_t height, uint32_t levels, uint32_t seed);

// ---- lens-flare designs ----
struct LensFlareElementSpec {
    int design = 0;   // 0..9
    int element = 0;  // 0..14
    float colourFar[4] = {};    // alpha, red, green, blue at distance 1
    float colourCentre[4] = {}; // the same at the screen centre
    float halfWidth = 0.0f, halfHeight = 0.0f, offsetX = 0.0f, offsetY = 0.0f;
    int32_t textureIndex = 0;   // 0..8
    float e1 = 0.0f, s1 = 0.0f, e2 = 0.0f, s2 = 0.0f;
    float rotation = 0.0f;
    uint8_t enabled = 1;
    std::string textureName;    // empty: no "texture_name" attribute
    bool fixedRotation = false; // written as "fixed_rotation" when true
};
std::string LensFlareElementName(int design, int element);
// The 76-byte layout of an element.
std::vector<uint8_t> LensFlareLayoutBytes(const LensFlareElementSpec& spec);
void AddLensFlareClass(VaultWriter& w, const std::vector<LensFlareElementSpec>& elements);

// ---- visual looks ----
struct VisualLookAttributeSpec {
    uint32_t key;
    uint16_t offset;
    uint16_t bytes;
};
// The 29 look attributes with their layout offsets, then the cube weight (float) and the cube slot
// (int32); the layout's size.
const std::vector<VisualLookAttributeSpec>& VisualLookLayout();
uint16_t VisualLookLayoutBytes();
struct VisualLookSpec {
    std::string name;             // the collection name (its key is the attribute key of it)
    uint32_t key = 0;             // used instead of the name when not 0
    std::vector<std::pair<uint32_t, std::vector<float>>> values; // attribute key -> floats
    float cubeWeight = 0.0f;
    int32_t cubeSlot = 0;
};
void AddVisualLookClass(VaultWriter& w, const std::vector<VisualLookSpec>& looks);

// The types the two classes use, for the vault's type table.
std::vector<std::pair<std::string, uint32_t>> VisualContentTypes();
// A vault pack "db" with both classes.
std::vector<uint8_t> WriteVisualContentVaultPack(const std::vector<LensFlareElementSpec>& flares,
                                                 const std::vector<VisualLookSpec>& looks);

} // namespace nrtools
