#pragma once
// The block of one pack's runtime instances: for each type code the instance count, the slot
// size and the slot array, followed in the block by that type's connection area. Building and
// sizing follow one rule, bytes = (count x slot size + connection entry size x connections + 15)
// rounded down to 16, with native object and entry sizes, so a measured block always fits.
#include "game/gameplay/public/GRuntimeInstance.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Attrib {
class Vault;
}

struct GInstanceBlock {
    struct Kind {
        uint32_t count = 0;
        uint32_t slotSize = 0;
        uint8_t* base = nullptr;
    };

    void* pack = nullptr;       // the owning pack record
    uint8_t* block = nullptr;   // the block memory
    size_t size = 0;            // its size
    Kind kinds[GRuntimeInstance::kNumTypes];

    // Counts of one kind over a vault.
    struct Count {
        uint32_t bytes = 0;
        uint32_t instances = 0;
        uint32_t connections = 0;
    };

    // The slot size of a type code (its object size rounded up to 16); 0 for an unknown code.
    static uint32_t SlotSize(int type);
    // The type code of a runtime kind (1 activity ... 8 track layout), -1 for other kinds.
    static int TypeOfKind(uint32_t kind);
    // The template name of a type code ("activity", "messagehandler", ...), null when unknown.
    static const char* TemplateName(int type);
    // Build order: handlers, states, activities, characters, markers, triggers, mission
    // constraints, track layouts.
    static constexpr int kBuildOrder[GRuntimeInstance::kNumTypes] = {1, 2, 0, 3, 5, 4, 6, 7};

    // The gameplay collections of `vault` that are instances of the type, in class table order.
    static void CollectKeys(int type, const Attrib::Vault* vault, std::vector<uint32_t>* keys);
    // Counts one type over the vault (keys, when given, receives the collections).
    static Count CountKind(int type, const Attrib::Vault* vault, std::vector<uint32_t>* keys = nullptr);
    static Count CountHandlers(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kHandler, v, k); }
    static Count CountStates(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kState, v, k); }
    static Count CountActivities(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kActivity, v, k); }
    static Count CountCharacters(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kCharacter, v, k); }
    static Count CountMarkers(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kMarker, v, k); }
    static Count CountTriggers(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kTrigger, v, k); }
    static Count CountMissionConstraints(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kMissionConstraint, v, k); }
    static Count CountTrackLayouts(const Attrib::Vault* v, std::vector<uint32_t>* k = nullptr) { return CountKind(GRuntimeInstance::kTrackLayout, v, k); }
    // Bytes of a kind in the block.
    static uint32_t KindBytes(uint32_t count, uint32_t slotSize, uint32_t connections)
    {
        return static_cast<uint32_t>((uint64_t(count) * slotSize + uint64_t(sizeof(GConnection)) * connections + 15) & ~uint64_t(15));
    }
    // The whole block a vault's instances need (all kinds).
    static uint32_t MeasureVault(const Attrib::Vault* vault, uint32_t* instanceCount = nullptr);

    // Builds every instance of the vault into the block (which must have been measured); returns
    // the bytes used, or 0 with nothing built when the block is too small. Every 33 ms the build
    // runs one loading frame.
    size_t Build(const Attrib::Vault* vault);
    // Destroys the instances in place, activities first (while what they switch off still
    // exists), then the other kinds in the reverse of the build order, and clears the counts; the
    // memory stays the caller's.
    void Destroy();
    // Destroys the instances of one type code in place and clears its count.
    void DestroyKind(int type);
};
