#include "demo/DemoRatings.h"

#include "game/core/attrib/AttribKey.h"

#include <cstring>
#include <string>
#include <vector>

namespace nrtools {
namespace {

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

struct Weight {
    uint32_t index;
    bool invert;
    float weight;
};

// An array node value: header (capacity, count, element size, type word set when bound), elements.
uint32_t AddArray(VaultWriter& w, uint16_t elementSize, const std::vector<std::vector<uint8_t>>& elements)
{
    const uint16_t n = uint16_t(elements.size());
    const uint16_t header[4] = {n, n, elementSize, 0};
    std::vector<uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), header, sizeof header);
    for (const auto& e : elements)
        bytes.insert(bytes.end(), e.begin(), e.end());
    return w.AddData(bytes.data(), bytes.size(), 4);
}

} // namespace

void AddDemoRatingData(VaultWriter& w)
{
    constexpr uint8_t kArrayNode = 0x02, kDefArray = 0x01;
    VaultClass weights;
    weights.key = Key("performance_rating");
    weights.collectionSlots = 4;
    weights.definitions = {{Key("weights"), Key(kRatingWeightType), 0, uint16_t(kRatingWeightSize), 0, kDefArray}};
    w.AddClass(weights);
    VaultClass tiers;
    tiers.key = Key("performance_tier");
    tiers.collectionSlots = 1;
    tiers.definitions = {{Key("thresholds"), Key("float"), 0, 4, 0, kDefArray}};
    w.AddClass(tiers);

    // Acceleration, top speed and grip, braking and cornering, and the engine against the mass
    // (normalised values are better when higher, so no list needs the invert flag but the last).
    const std::vector<Weight> lists[4] = {
        {{1, false, 2.0f}, {0, false, 1.0f}, {7, false, 1.0f}},
        {{10, false, 2.0f}, {11, false, 1.0f}, {12, false, 1.0f}, {13, false, 1.0f}},
        {{5, false, 1.0f}, {6, false, 1.0f}, {14, false, 2.0f}},
        {{30, false, 1.0f}, {35, false, 1.0f}, {34, true, 0.5f}},
    };
    for (int r = 0; r < 4; ++r) {
        std::vector<std::vector<uint8_t>> elements;
        for (const Weight& x : lists[r]) {
            std::vector<uint8_t> e(kRatingWeightSize, 0);
            std::memcpy(&e[0], &x.index, 4);
            e[4] = x.invert ? 1 : 0;
            std::memcpy(&e[8], &x.weight, 4);
            elements.push_back(e);
        }
        const std::string name = "rating_" + std::to_string(36 + r);
        VaultCollection c;
        c.key = Key(name.c_str());
        c.classKey = weights.key;
        c.nodes.push_back({Key("weights"), AddArray(w, kRatingWeightSize, elements), Key(kRatingWeightType), kArrayNode});
        w.AddCollection(c);
    }
    std::vector<std::vector<uint8_t>> thresholds;
    for (float t : kDemoTierThresholds) {
        std::vector<uint8_t> e(4);
        std::memcpy(e.data(), &t, 4);
        thresholds.push_back(e);
    }
    VaultCollection c;
    c.key = Key("class_0");
    c.classKey = tiers.key;
    c.nodes.push_back({Key("thresholds"), AddArray(w, 4, thresholds), Key("float"), kArrayNode});
    w.AddCollection(c);
}

} // namespace nrtools
