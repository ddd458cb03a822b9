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
    std::vector<FengObjectSpec> objects;
    std::vector<FengScriptSpec> scripts;
};

std::vector<uint8_t> WriteFengPackage(const FengPackageSpec& spec);

// The demo's packages: the three HUD packages and the overlay packages, by file name.
std::vector<std::pair<std::string, FengPackageSpec>> DemoFengPackages();

} // namespace nrtools
