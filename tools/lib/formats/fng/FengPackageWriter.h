#pragma once
// Writer of the UI object engine's packages (".fng", "NRFG"), the inverse of FEPackage::Read:
// objects by name (the FEngHashUpper of the name), scripts by name with their keys. The demo's HUD
// and overlay packages are built here.
#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

struct FengObjectSpec {
    std::string name;       // hashed with FEngHashUpper
    uint32_t kind = 2;      // 0 group, 1 image, 2 text
    float x = 0, y = 0, width = 0, height = 0;
    uint32_t colour = 0xFFFFFFFFu;
    uint32_t visibility = 0xFFFFFFFFu;
    uint32_t fontId = 0;
    std::string text;
    uint32_t nameHash = 0;  // used instead of the name's hash when the name is empty
    // Written by version 2 only (version 1 readers give these defaults).
    uint32_t parent = 0xFFFFFFFFu; // index of an earlier group object, 0xFFFFFFFF for none
    float z = 0;
    float pivot[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float uv[3][4] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}}; // top-left u, v, bottom-right u, v
    uint32_t justification = 0; // 1 centre x, 2 right, 4 centre y, 8 bottom
    uint32_t stringFlags = 0;   // 0x2 own text, 0x10 wrap
    uint32_t textKey = 0;
    float wrapWidth = 0, leading = 0;
    uint32_t capacity = 0;      // 0: the reader's default
    // Written by version 3 only: an image's texture, by name ("" for none).
    std::string texture;
};

struct FengKeySpec {
    float time = 0;
    uint32_t object = 0;    // index into the package's objects
    uint32_t channel = 0;   // 0 position (a = x, b = y), 1 colour, 2 visibility
    float x = 0, y = 0;     // position keys
    uint32_t value = 0;     // colour and visibility keys
};

struct FengScriptSpec {
    std::string name;       // hashed with FEngHashUpper
    float duration = 0;
    std::vector<FengKeySpec> keys;
};

struct FengPackageSpec {
    uint32_t version = 1;   // 1 (44-byte objects), 2 (152-byte objects with the fields above) or 3 (156, the texture too)
    std::vector<FengObjectSpec> objects;
    std::vector<FengScriptSpec> scripts;
};

std::vector<uint8_t> WriteFengPackage(const FengPackageSpec& spec);

// The demo's packages: the three HUD packages and the overlay packages, by file name.
std::vector<std::pair<std::string, FengPackageSpec>> DemoFengPackages();
// A version 2 package of nested groups, a rotated image with its own texture coordinates and a
// justified, wrapped string of small capacity (a reader seed).
FengPackageSpec GroupedFengPackage();

// The texture of the HUD's panels behind its place, lap and time (in the front end's bundle).
inline constexpr const char* kDemoHudPanelTexture = "HUD_PANEL";

// The minimap (the HUD's element 3) in the bottom-left corner: its panel ("HUD_MINIMAP", a dark
// rounded square with a light rim) at (x, y) of the HUD's top, its size square, and the car's
// arrow ("HUD_MINIMAP_ARROW", a white arrow pointing up) in its middle. The game draws the roads
// and the route over the panel, under the arrow.
inline constexpr const char* kDemoHudMinimapTexture = "HUD_MINIMAP";
inline constexpr const char* kDemoHudMinimapArrowTexture = "HUD_MINIMAP_ARROW";
inline constexpr float kDemoHudMinimapX = 12.0f, kDemoHudMinimapY = 336.0f, kDemoHudMinimapSize = 132.0f;
inline constexpr float kDemoHudMinimapArrowSize = 14.0f;

// The countdown's count: its top-left corner on the stage and its height (the font's 48-unit line
// drawn twice its size), over a panel while it counts.
inline constexpr float kDemoHudCountdownX = 294.0f, kDemoHudCountdownY = 140.0f, kDemoHudCountdownHeight = 96.0f;
// The flasher's first line: its top-left corner on the stage, under the countdown's panel (its lines
// stand under one another, 24 units apart).
inline constexpr float kDemoHudFlasherX = 160.0f, kDemoHudFlasherY = 256.0f;

// The colour of the demo HUD's texts (ARGB): the HUD's amber.
inline constexpr uint32_t kDemoHudTextColour = 0xFFFFC040u;

} // namespace nrtools
