/*
 * Walks a model's tree of collision bounds, matches each node against a fixed part table and
 * writes the matching row's flag byte into the node. NameVehicleCollisionParts gathers the model
 * keys, NameModels drops repeats and finds each header, and NamePartsOfModel handles one tree. The
 * walk must come first, because it fills ModelState with the nodes from which the shape-based
 * picks then choose. A node's fNameHash is read but not changed, so the matched row is kept only
 * in ModelState.
 */
#include "game/physics/VehiclePartNaming.h"

#include <array>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/CollisionChunk.h"

namespace VehiclePartNaming {
namespace {

constexpr uint8_t kInternal = scgBounds::kFlag_Internal;

constexpr PartRow Row(const char* name, uint32_t count, uint8_t flags)
{
    return PartRow{name, UCrc32::Constant(name), count, flags};
}

constexpr std::array<PartRow, kPartRowCount> kTable = {
    Row("ROOT", 1, 0),
    Row("FENDER_FRONT_RIGHT", 1, kInternal),
    Row("BUMPER_REAR", 1, kInternal),
    Row("BUMPER_FRONT", 1, kInternal),
    Row("SPOILER", 1, kInternal),
    Row("EXHAUST", 1, kInternal),
    Row("FENDER_FRONT_LEFT", 1, kInternal),
    Row("TRUNK", 1, kInternal),
    Row("TRUNK_ROT", 1, 0),
    Row("HOOD", 1, kInternal),
    Row("HOOD_ROT", 1, 0),
    Row("MESH", 4, 0),
    Row("CHASSIS", 1, 0),
    Row("CHASSIS_TOP", 1, 0),
    Row("BUMPER_SPHERE", 2, 0),
    Row("BUMPER_BLOCKER", 1, 0),
    Row("SIDE_MIRROR_LEFT", 1, kInternal),
    Row("SIDE_MIRROR_RIGHT", 1, kInternal),
};

constexpr uint32_t Hash(int row) { return kTable[size_t(row)].nameHash; }
// Positions in kTable: inserting or moving a row there means changing these too. kMesh is 11
// because eleven rows stand before "MESH".
constexpr int kRoot = 0, kTrunk = 7, kTrunkRot = 8, kHood = 9, kHoodRot = 10, kMesh = 11, kChassis = 12,
              kChassisTop = 13, kBumperSphere = 14, kBumperBlocker = 15;

// The first row the node matches, by override or by its own name hash; -1 for none.
int MatchRow(const scgBounds& node, uint32_t overrideHash)
{
    for (size_t i = 0; i < kTable.size(); ++i) {
        const uint32_t h = kTable[i].nameHash;
        // Either hash is enough, and the lowest row wins whichever hash it came from: a node named
        // "HOOD" (row 9) visited with the "ROOT" override (row 0) gets row 0.
        if ((overrideHash != 0 && overrideHash == h) || node.fNameHash == h)
            return int(i);
    }
    return -1;
}

// Sets the node's flag byte from its matching row; the row, or -1 when none matched.
int Match(ModelState& state, scgBounds& node, uint32_t overrideHash)
{
    const int row = MatchRow(node, overrideHash);
    // A node without a row keeps the flag byte it had and is not counted.
    if (row < 0)
        return row;
    node.fFlags = kTable[size_t(row)].flags;
    ++state.rowCounts[row];
    return row;
}

// The override for a child whose name hash is 0; a child with a hash of its own gets none. The
// parent is tested before the shape, so an unnamed sphere directly under "TRUNK" becomes
// "TRUNK_ROT" and not "BUMPER_SPHERE". A result of 0 leaves the child to the shape-based picks.
uint32_t ChildOverride(const scgBounds& parent, const scgBounds& child)
{
    if (child.fNameHash != 0)
        return 0;
    if (parent.fNameHash == Hash(kTrunk))
        return Hash(kTrunkRot);
    if (parent.fNameHash == Hash(kHood))
        return Hash(kHoodRot);
    if (child.fShapeType == scgBounds::kShape_Sphere)
        return Hash(kBumperSphere);
    if (child.fShapeType == scgBounds::kShape_Mesh)
        return Hash(kMesh);
    return 0;
}

// Visits the node and its subtree: appends it to the visit list while there is room, matches it
// and recurses into its children.
void Visit(ModelState& state, scgBounds* node, uint32_t overrideHash, int level)
{
    if (node == nullptr || level > kMaxDepth)
        return;
    // kMaxVisited stands for "no slot": once the list is full, a node still gets its flags and its
    // children are walked, but no row is recorded for it.
    size_t slot = kMaxVisited;
    if (state.visitedCount < kMaxVisited) {
        slot = state.visitedCount++;
        state.visited[slot] = node;
        state.named[slot] = false;
        state.rows[slot] = -1;
    }
    const int row = Match(state, *node, overrideHash);
    if (row >= 0 && slot < kMaxVisited) {
        state.named[slot] = true;
        state.rows[slot] = int8_t(row);
    }
    const scgArray<scgBounds*>& children = node->fChildren;
    if (children.data == nullptr)
        return;
    for (int32_t i = 0; i < children.size; ++i) {
        scgBounds* child = children.data[i];
        if (child == nullptr)
            continue;
        Visit(state, child, ChildOverride(*node, *child), level + 1);
    }
}

// Of the visited nodes not named yet, the one with the greatest score (ties: the earlier), or
// the list's size when none is left.
template <class Score>
size_t BestUnnamed(const ModelState& state, Score score)
{
    size_t best = state.visitedCount;
    float bestScore = -1e11f;
    for (size_t i = 0; i < state.visitedCount; ++i) {
        if (state.named[i])
            continue;
        const float s = score(*state.visited[i]);
        // The first candidate is taken whatever its score, so the starting value of bestScore
        // never decides. The strict comparison keeps the earlier node on a tie.
        if (best == state.visitedCount || s > bestScore) {
            best = i;
            bestScore = s;
        }
    }
    return best;
}

// Names a visited node again with a new override. Its subtree would be matched again with the
// overrides it had, which leaves it as it is.
void Rename(ModelState& state, size_t index, int row)
{
    // BestUnnamed returns visitedCount when it finds no candidate, which makes the call do
    // nothing.
    if (index >= state.visitedCount)
        return;
    state.rows[index] = int8_t(Match(state, *state.visited[index], Hash(row)));
    state.named[index] = true;
}

} // namespace

std::span<const PartRow, kPartRowCount> PartTable() { return kTable; }

int RowOf(const char* name)
{
    for (size_t i = 0; i < kTable.size(); ++i) {
        if (std::strcmp(kTable[i].name, name) == 0)
            return int(i);
    }
    return -1;
}

// A depth above 0 means a walk is already under way: the bounds join it at that depth with the
// caller's override, and no shape-based picks follow. At depth 0 the state is wiped and
// overrideHash is not used, since the root gets the "ROOT" override.
void NamePartsOfModel(ModelState& state, scgBounds* bounds, uint32_t overrideHash)
{
    if (bounds == nullptr)
        return;
    if (state.depth > 0) {
        Visit(state, bounds, overrideHash, state.depth);
        return;
    }
    state = ModelState{};
    state.depth = 1;
    Visit(state, bounds, Hash(kRoot), 1);

    // The top is picked before the chassis and is then out of the running. With unnamed nodes
    // reaching heights 1.0 and 1.4, the second becomes the top even if it is also the bigger, and
    // the first becomes the chassis.
    Rename(state, BestUnnamed(state, [](const scgBounds& b) { return b.fPosition[1] + b.fHalfDimensions[1]; }),
           kChassisTop);
    Rename(state, BestUnnamed(state, [](const scgBounds& b) {
               // The product of the half dimensions is an eighth of the box volume, which ranks
               // the nodes the same way.
               return b.fHalfDimensions[0] * b.fHalfDimensions[1] * b.fHalfDimensions[2];
           }),
           kChassis);
    size_t unnamed = 0, last = 0;
    for (size_t i = 0; i < state.visitedCount; ++i) {
        if (!state.named[i]) {
            ++unnamed;
            last = i;
        }
    }
    // With two or more left over, none is picked and they keep their flags.
    if (unnamed == 1)
        Rename(state, last, kBumperBlocker);
    state.depth = 0;
}

void NamePartsOfModel(scgBounds* bounds)
{
    ModelState state;
    NamePartsOfModel(state, bounds, 0);
}

size_t NameModels(std::span<const uint32_t> modelKeys)
{
    std::unordered_set<uint32_t> handled;
    size_t named = 0;
    for (uint32_t key : modelKeys) {
        // The key is recorded before the lookup, so a key without a header is not looked up again
        // in this call.
        if (key == 0 || !handled.insert(key).second)
            continue;
        if (scgHeader* header = FindCollisionHeader(key)) {
            NamePartsOfModel(header->fRoot);
            ++named;
        }
    }
    return named;
}

size_t NameVehicleCollisionParts()
{
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* vehicles = db != nullptr ? db->GetClass(VehicleParams::PVehicleClassKey()) : nullptr;
    if (vehicles == nullptr)
        return 0;
    std::vector<uint32_t> keys;
    for (uint32_t key = vehicles->GetFirstCollection(); key != 0; key = vehicles->GetNextCollection(key)) {
        const Attrib::Instance vehicle(vehicles->GetCollection(key), nullptr);
        if (vehicle.IsDynamic())
            continue;
        const char* name = VehicleAttributes::ModelName(vehicle);
        // The key is the hash of the model name, not the record's own key, so vehicles sharing a
        // model give equal keys; NameModels drops the repeats.
        if (name != nullptr && name[0] != '\0')
            keys.push_back(UCrc32::HashString(name));
    }
    return NameModels(keys);
}

} // namespace VehiclePartNaming
