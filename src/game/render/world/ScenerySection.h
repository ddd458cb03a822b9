#pragma once
// Scenery sections: the placed objects of one track section (infos with their four level models,
// instances, culling tree, precull bitmaps, instance links, advertisement placements), decoded from
// the scenery pack 0x80034100 into native records when the pack loads and dropped when it unloads;
// the region's group toggles (0x34108) and the scenery descriptors (0x8003410b, all packs in one map
// by key). Every index the content gives (info, precull group, tree child, toggle, instance) is
// checked at load; a bad one is reported and treated as none. Main thread only.
#include "game/core/math/bVector.h"
#include "game/render/device/assets/eModel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class bChunk;

constexpr uint32_t kSceneryPackChunk = 0x80034100u;
constexpr uint32_t kScenerySectionHeaderChunk = 0x34101u;
constexpr uint32_t kSceneryInfoChunk = 0x34102u;
constexpr uint32_t kSceneryInstanceChunk = 0x34103u;
constexpr uint32_t kSceneryAdPlacementChunk = 0x34104u;
constexpr uint32_t kSceneryTreeChunk = 0x34105u;
constexpr uint32_t kSceneryToggleRefChunk = 0x34106u;
constexpr uint32_t kSceneryPrecullChunk = 0x34107u;
constexpr uint32_t kSceneryLinkChunk = 0x3410fu;
constexpr uint32_t kSceneryGroupToggleChunk = 0x34108u;
constexpr uint32_t kSceneryDescriptorChunk = 0x8003410bu;
constexpr uint32_t kSceneryIgnoredChunk = 0x80034115u;

constexpr int kSceneryInfoBytes = 72;
constexpr int kSceneryInstanceBytes = 96;
constexpr int kSceneryAdPlacementBytes = 192;
constexpr int kSceneryTreeNodeBytes = 48;
constexpr int kSceneryPrecullBytes = 512;
constexpr int kSceneryLinkBytes = 32;
constexpr int kSceneryToggleBytes = 6;
constexpr int kSceneryMaxTreeChildren = (kSceneryTreeNodeBytes - 28) / 2;
constexpr int32_t kSceneryMaxSectionNumber = 25999;

// Instance flag bits.
constexpr uint32_t kSceneryHiddenByProps = 0x8;
constexpr uint32_t kSceneryGroupDisabled = 0x10;
constexpr uint32_t kSceneryMirrorWanted = 0x800;
constexpr uint32_t kSceneryMirrored = 0x400000;
constexpr uint32_t kSceneryMayMirror = 0x800000;

struct SceneryDescriptor {
    struct Entry {
        uint32_t modelHash = 0;
        eModel* model = nullptr;
    };
    uint32_t key = 0;
    uint8_t flags = 0; // bit 1: seen
    std::vector<Entry> entries;
};

struct SceneryInfo {
    uint32_t modelHash[4] = {};
    eModel* models[4] = {};
    float radius = 0.0f;
    uint32_t descriptorKey = 0;
    const SceneryDescriptor* descriptor = nullptr;
    uint8_t markerFlags = 0; // the renderer's: bit 0 known, bit 1 level-2 solid has light markers
};

struct SceneryInstance {
    bVector3 boxMin{};
    bVector3 boxMax{};
    uint32_t flags = 0;
    int16_t precullGroup = -1; // -1: none
    int16_t infoIndex = -1;    // -1: none (never drawn)
    bVector3 position{};
    int32_t id = 0;
    bVector3 rotation[3] = {};
    uint8_t viewMask = 0;
    uint8_t swaySize = 0;
    uint8_t swaySpeed = 0;
    int16_t textureOverrides[4] = {-1, -1, -1, -1};
};

// A culling-tree node: its box and its children (a negative entry -k is child node k, others are
// instance indices); every child index was checked at load.
struct SceneryTreeNode {
    bVector3 boxMin{};
    bVector3 boxMax{};
    int16_t childCount = 0;
    int16_t children[kSceneryMaxTreeChildren] = {};
};

struct SceneryInstanceLink {
    SceneryInstance* instance = nullptr;
    SceneryInfo* info = nullptr;
};

struct ScenerySection {
    int32_t sectionNumber = 0;
    int32_t loaded = 0;
    std::vector<SceneryInfo> infos;
    std::vector<SceneryInstance> instances;
    std::vector<SceneryTreeNode> tree;
    const uint8_t* precullBitmaps = nullptr; // in the pack, 512 bytes each
    int32_t precullCount = 0;
    std::vector<SceneryInstanceLink> links;
    const uint8_t* source = nullptr; // the pack chunk

    // Bit `bit` of the precull bitmap of `group`; false for none.
    bool PrecullBit(int group, int bit) const
    {
        if (group < 0 || group >= precullCount || bit < 0 || bit >= kSceneryPrecullBytes * 8)
            return false;
        return (precullBitmaps[group * kSceneryPrecullBytes + (bit >> 3)] >> (bit & 7)) & 1;
    }
    const SceneryInfo* InfoOf(const SceneryInstance& instance) const
    {
        return instance.infoIndex >= 0 && instance.infoIndex < static_cast<int>(infos.size())
                   ? &infos[instance.infoIndex]
                   : nullptr;
    }
};

struct SceneryGroupToggle {
    int16_t sectionNumber = 0;
    uint16_t instanceIndex = 0;
    uint16_t flags = 0;
};

// The chunk loaders (registered for 0x80034100, 0x34108, 0x8003410b and 0x80034115).
int LoadScenerySection(bChunk* chunk);
int UnloadScenerySection(bChunk* chunk);

// Hooks run after a section finished loading and before it unloads (empty until installed).
using ScenerySectionHook = void (*)(ScenerySection* section);
ScenerySectionHook GetSceneryLoadedHook();
ScenerySectionHook GetSceneryUnloadingHook();
void SetSceneryLoadedHook(ScenerySectionHook hook);
void SetSceneryUnloadingHook(ScenerySectionHook hook);

// The world model that takes over an instance with its id as key: SetRenderFlags(hidden ? 8 : 0).
// Returns false when no world model has that key. Empty until the world-model side installs it.
using SceneryWorldModelHook = bool (*)(int32_t id, bool hidden);
void SetSceneryWorldModelHook(SceneryWorldModelHook hook);

ScenerySection* GetScenerySection(int32_t sectionNumber);
SceneryInstance* GetSceneryInstance(int32_t sectionNumber, int32_t index);
// The loaded sections in list order (letter Z sections first).
const std::vector<ScenerySection*>& LoadedScenerySections();

int32_t GroupToggleCount();
SceneryGroupToggle* GetGroupToggle(int32_t index);
// flags = setBits | (keepMask & flags); applied when its section is loaded. Returns the flags.
uint16_t SetGroupToggle(SceneryGroupToggle* toggle, uint16_t keepMask, uint16_t setBits);
void ApplyGroupToggle(ScenerySection* section, const SceneryGroupToggle& toggle);

const SceneryDescriptor* FindSceneryDescriptor(uint32_t key);
const SceneryInfo* FindSceneryInfoByModel(uint32_t hash);
SceneryInstance* FindSceneryInstanceByModel(uint32_t hash);
SceneryInstance* FindSceneryInstanceById(int32_t id);

// The models the scenery holds from the model slot pool (eNewModel).
int32_t SceneryModelsInUse();
// The level recorded in a bound model (0..3), or -1.
int32_t SceneryModelLevel(const eModel* model);

// The world's advertisement placements (192-byte records) and their count.
void AddAdPlacement(const uint8_t* record);
void RemoveSectionAdPlacements(int32_t sectionNumber);
void ResetAdPlacements();
void ReserveAdPlacements();
void ClearAdPlacements();
int32_t AdPlacementCount();
const uint8_t* AdPlacement(int32_t index);
std::size_t ReservedAdPlacementCapacity();
