#pragma once
// Writer of the reverb presets in a vault: the world-reverb class (0x41147393: 23 floats in its
// layout, the optional transition time 0xf1510550 and the wall preset 0x0a2e28c8, a collection
// key) and the wall-reverb class (0x91a9a3c3: 20 floats in its layout, the reflection roll-off
// distance 0xe32f5ed5 and the six reflection oscillator values, each optional).
#include "formats/VaultWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct WorldReverbPresetSpec {
    uint32_t key = 0;
    float layout[23] = {};
    std::optional<float> transitionTime;
    uint32_t wallPreset = 0; // 0: none
};

struct WallReverbPresetSpec {
    uint32_t key = 0;
    float layout[20] = {};
    std::optional<float> rollOff;
    // Low, high, skew, sharpness, rate factor, randomness.
    std::optional<float> oscillator[6];
};

// The attribute types the classes use.
std::vector<std::pair<std::string, uint32_t>> ReverbAttributeTypes();
// A world preset with a short transition and audible values; a wall preset likewise.
WorldReverbPresetSpec DemoWorldReverbPreset(uint32_t key);
WallReverbPresetSpec DemoWallReverbPreset(uint32_t key);
void AddReverbPresetClasses(VaultWriter& w, const std::vector<WorldReverbPresetSpec>& worlds,
                            const std::vector<WallReverbPresetSpec>& walls);
// A vault pack "db" with only those classes.
std::vector<uint8_t> WriteReverbVaultPack(const std::vector<WorldReverbPresetSpec>& worlds,
                                          const std::vector<WallReverbPresetSpec>& walls);

} // namespace nrtools
