#pragma once
// Writers of the world render's look content in a vault: the visual treatment's look and flash
// collections (class 0x6AB2D241: an 80-byte layout with the four curve points at floats 1, 5, 9
// and 13, the intensity scale at float 16, the default rate or length at float 17, the heat
// threshold at float 18, and the effect values as keyed attributes) and the visual styles (class
// 0x7734C2F0: an 8-byte layout with the light azimuth and the sun heading, and keyed floats,
// vectors and integers).
#include "formats/VaultWriter.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace nrtools {

struct TreatmentLookSpec {
    uint32_t key = 0;
    float curve[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float scale = 0.0f;
    float defaultRate = 0.0f;
    float threshold = 0.0f;
    // Keyed values: one float, or 3 or 4 floats for the colour and tint attributes.
    std::vector<std::pair<uint32_t, std::vector<float>>> values;
};

struct VisualStyleSpec {
    uint32_t key = 0;
    float azimuth = 0.0f;
    float heading = 0.0f;
    std::vector<std::pair<uint32_t, std::vector<float>>> values; // 1 or 4 floats
    std::vector<std::pair<uint32_t, int32_t>> ints;
};

constexpr uint32_t kTreatmentLookClass = 0x6AB2D241u;
constexpr uint32_t kVisualStyleClass = 0x7734C2F0u;

void AddTreatmentLookClass(VaultWriter& w, const std::vector<TreatmentLookSpec>& looks);
void AddVisualStyleClass(VaultWriter& w, const std::vector<VisualStyleSpec>& styles);
// A vault pack "db" with both classes.
std::vector<uint8_t> WriteWorldLookVaultPack(const std::vector<TreatmentLookSpec>& looks,
                                             const std::vector<VisualStyleSpec>& styles);

} // namespace nrtools
