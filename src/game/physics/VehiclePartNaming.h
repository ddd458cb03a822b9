#pragma once
// Vehicle collision-part naming: normalises the collision bounds of a car model so that the
// vehicle behaviours can find their parts by name. Known body parts get their flag byte from a
// fixed table; unnamed nodes under the hood and trunk become their rotation nodes, unnamed
// spheres and meshes the bumper spheres and meshes; of the nodes left unnamed, the highest
// becomes the chassis top, the biggest the chassis, and a single leftover the bumper blocker.
// The bounds records are edited in place.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/physics/scgTypes.h"

namespace VehiclePartNaming {

struct PartRow {
    const char* name;
    uint32_t nameHash;
    uint32_t expectedCount;
    uint8_t flags;
};

constexpr size_t kPartRowCount = 18;
// The part-name table, in matching order (the first matching row wins).
std::span<const PartRow, kPartRowCount> PartTable();
// The table row of a name, or -1.
int RowOf(const char* name);

// At most this many nodes of one model are remembered for the shape-based naming; nodes past
// it are still named by the table but are not candidates for chassis, chassis top or blocker.
constexpr size_t kMaxVisited = 50;
// Deeper nodes are left alone (a damaged tree must not recurse without end).
constexpr int kMaxDepth = 64;

// Per-model working state of the walk.
struct ModelState {
    scgBounds* visited[kMaxVisited] = {};
    bool named[kMaxVisited] = {};
    // The table row each remembered node matched last, or -1.
    int8_t rows[kMaxVisited] = {};
    size_t visitedCount = 0;
    uint32_t rowCounts[kPartRowCount] = {};
    int depth = 0;
};

// The recursive walk; call with a model's root bounds and override 0. The root always matches
// "ROOT". Null bounds are ignored.
void NamePartsOfModel(ModelState& state, scgBounds* bounds, uint32_t overrideHash = 0);
void NamePartsOfModel(scgBounds* bounds);

// Names the collision model of each key once: keys of 0 and keys already handled in this call
// are skipped, as are keys with no loaded collision header. Returns how many models were named.
size_t NameModels(std::span<const uint32_t> modelKeys);

// The simulation's start-up pass: the model named by each vehicle record ("pvehicle", in database
// order; records made at run time and records without a model name are passed over) has its
// collision parts named once. Returns how many models were named.
size_t NameVehicleCollisionParts();

} // namespace VehiclePartNaming
