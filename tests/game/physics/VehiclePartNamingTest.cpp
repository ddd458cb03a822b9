/*
 * Checks how nodes of a collision bounds tree are matched to part rows, and how the matched row
 * overwrites the node's flag byte. Most tests build a small tree in memory, run NamePartsOfModel
 * on its root with a ModelState, then read the counts and rows in that state and the flags in the
 * nodes. Unnamed boxes that no table rule matches compete for the shape-based names by height and
 * size. The last test takes the longer path: it writes a collision chunk, loads it, and names its
 * models by key.
 */
#include "game/physics/VehiclePartNaming.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/ChunkWriter.h"
#include "formats/CollisionPackfileWriter.h"
#include "game/core/UCrc32.h"
#include "game/core/chunk/bChunk.h"
#include "game/physics/CollisionChunk.h"

using namespace VehiclePartNaming;

namespace {

constexpr uint8_t kBox = scgBounds::kShape_Box;
constexpr uint8_t kSphere = scgBounds::kShape_Sphere;
constexpr uint8_t kMeshShape = scgBounds::kShape_Mesh;

// A bounds tree built in memory: nodes keep stable addresses, each with its own child list.
class BoundsTree {
public:
    // Mind the argument order: halfY comes before halfX and halfZ, so that tests about height can
    // leave the other two at 1. A null parent makes a root, and a non-null one must be a node this
    // tree returned earlier.
    scgBounds* Add(scgBounds* parent, const char* name, uint8_t shape, float y = 0, float halfY = 1,
                   float halfX = 1, float halfZ = 1, uint8_t flags = 0)
    {
        scgBounds& b = nodes_.emplace_back();
        b.fNameHash = UCrc32::HashString(name);
        b.fShapeType = shape;
        b.fFlags = flags;
        b.fPosition[1] = y;
        b.fHalfDimensions[0] = halfX;
        b.fHalfDimensions[1] = halfY;
        b.fHalfDimensions[2] = halfZ;
        // Each node gets its child list at the same index, which is how ChildrenOf finds it.
        children_.emplace_back();
        if (parent != nullptr) {
            auto& list = ChildrenOf(parent);
            list.push_back(&b);
            // push_back may move the list's storage, so the parent's pointer and size are
            // refreshed after each child. A pointer kept from an earlier Add could dangle.
            parent->fChildren.data = list.data();
            parent->fChildren.size = int32_t(list.size());
        }
        return &b;
    }

private:
    std::vector<scgBounds*>& ChildrenOf(scgBounds* node)
    {
        // Nodes are matched by address, so a copy of a node is not found and ends in the throw
        // below.
        for (size_t i = 0; i < nodes_.size(); ++i) {
            if (&nodes_[i] == node)
                return children_[i];
        }
        throw std::runtime_error("not a node of this tree");
    }
    // A deque does not move its elements when it grows at the end, so the scgBounds pointers
    // handed out stay valid. A vector would break them.
    std::deque<scgBounds> nodes_;
    std::deque<std::vector<scgBounds*>> children_;
};

uint32_t H(const char* name) { return UCrc32::HashString(name); }

// The name has to be a row of the table, because RowOf's result is used directly as the index.
uint32_t CountOf(const ModelState& s, const char* name) { return s.rowCounts[RowOf(name)]; }

TEST(VehiclePartNaming, TableHashesAreTheNameKeys)
{
    // An assertion rather than an expectation, because the checks below index rows up to 17, the
    // last of 18.
    ASSERT_EQ(PartTable().size(), 18u);
    for (const PartRow& row : PartTable())
        EXPECT_EQ(row.nameHash, H(row.name)) << row.name;
    EXPECT_EQ(RowOf("ROOT"), 0);
    EXPECT_EQ(RowOf("SIDE_MIRROR_RIGHT"), 17);
    EXPECT_EQ(PartTable()[RowOf("HOOD")].flags, scgBounds::kFlag_Internal);
    EXPECT_EQ(PartTable()[RowOf("MESH")].expectedCount, 4u);
}

// A named part's flag byte is replaced by its row's value, other bits included.
TEST(VehiclePartNaming, NamedPartsTakeTheirRowsFlagByte)
{
    struct Case {
        const char* name;
        uint8_t before;
        uint8_t after;
    };
    const Case cases[] = {
        {"HOOD", scgBounds::kFlag_NoCollision_Ground, 2},
        {"BUMPER_REAR", scgBounds::kFlag_NoCollision_MASK | scgBounds::kFlag_Disabled, 2},
        {"SIDE_MIRROR_LEFT", 0, 2},
        {"TRUNK_ROT", scgBounds::kFlag_Internal | scgBounds::kFlag_Joint_Invert, 0},
        {"CHASSIS", scgBounds::kFlag_NoCollision_Object, 0},
        {"UNKNOWN_PART", scgBounds::kFlag_NoCollision_Barrier, scgBounds::kFlag_NoCollision_Barrier},
    };
    for (const Case& c : cases) {
        BoundsTree t;
        scgBounds* root = t.Add(nullptr, "ROOT", kBox, 0, 0.1f, 0.1f, 0.1f);
        // Two named helpers take the shape-based names, so the tested node keeps its own.
        t.Add(root, "", kBox, 10, 1, 10, 10);
        scgBounds* part = t.Add(root, c.name, kBox, -5, 0.01f, 0.01f, 0.01f, c.before);
        // With these two boxes an unknown part is not the only leftover: the box at 10 becomes the
        // top, one of the unit boxes the chassis, and the other unit box and the part remain. Two
        // leftovers mean no blocker, so UNKNOWN_PART keeps its flags.
        t.Add(root, "", kBox, 9, 1, 1, 1);
        t.Add(root, "", kBox, -9, 1, 1, 1);
        ModelState s;
        NamePartsOfModel(s, root);
        EXPECT_EQ(part->fFlags, c.after) << c.name;
    }
}

TEST(VehiclePartNaming, RootMatchesRootWhateverItsNameAndParentNameRulesUseTheOwnName)
{
    BoundsTree t;
    // The root counts as ROOT but its hash is still HOOD, and the unnamed child is matched through
    // that hash to become HOOD_ROT. Starting from 0xff shows that the whole byte is replaced, not
    // just some bits.
    scgBounds* root = t.Add(nullptr, "HOOD", kBox, 0, 1, 1, 1, 0xff);
    scgBounds* hinge = t.Add(root, "", kBox, 0, 1, 1, 1, 0xff);
    ModelState s;
    NamePartsOfModel(s, root);
    EXPECT_EQ(root->fFlags, 0);
    EXPECT_EQ(hinge->fFlags, 0);
    EXPECT_EQ(CountOf(s, "ROOT"), 1u);
    EXPECT_EQ(CountOf(s, "HOOD"), 0u);
    EXPECT_EQ(CountOf(s, "HOOD_ROT"), 1u);
    // The hinge is an unnamed box too, but the parent rule has already named it, so it does not
    // compete for the top.
    EXPECT_EQ(CountOf(s, "CHASSIS_TOP"), 0u);
}

TEST(VehiclePartNaming, UnnamedChildrenTakeTheirOverrides)
{
    BoundsTree t;
    scgBounds* root = t.Add(nullptr, "", kBox);
    scgBounds* trunk = t.Add(root, "TRUNK", kBox);
    // The nonzero starting flags here and below make a result of 0 prove that the row was applied.
    // mesh2 starts at 0, so only the MESH count vouches for it.
    scgBounds* trunkRot = t.Add(trunk, "", kBox, 0, 1, 1, 1, 0x20);
    scgBounds* hood = t.Add(root, "HOOD", kBox);
    scgBounds* hoodSphere = t.Add(hood, "", kSphere, 0, 1, 1, 1, 0x40);
    scgBounds* sphere = t.Add(root, "", kSphere, 0, 1, 1, 1, 0x80);
    scgBounds* mesh1 = t.Add(root, "", kMeshShape, 0, 1, 1, 1, 0x02);
    scgBounds* mesh2 = t.Add(sphere, "", kMeshShape);
    scgBounds* namedSphere = t.Add(root, "EXHAUST", kSphere);
    ModelState s;
    NamePartsOfModel(s, root);
    EXPECT_EQ(trunkRot->fFlags, 0);
    EXPECT_EQ(hoodSphere->fFlags, 0);
    EXPECT_EQ(sphere->fFlags, 0);
    EXPECT_EQ(mesh1->fFlags, 0);
    // Its own name wins over the sphere rule: it takes the EXHAUST flags and is not counted as a
    // BUMPER_SPHERE.
    EXPECT_EQ(namedSphere->fFlags, 2);
    EXPECT_EQ(CountOf(s, "TRUNK_ROT"), 1u);
    EXPECT_EQ(CountOf(s, "HOOD_ROT"), 1u);  // the parent rule wins over the sphere rule
    EXPECT_EQ(CountOf(s, "BUMPER_SPHERE"), 1u);
    EXPECT_EQ(CountOf(s, "MESH"), 2u);
    EXPECT_EQ(CountOf(s, "EXHAUST"), 1u);
    (void)mesh2;
    // Every node was named by the table, so nothing is left for the shape-based names.
    EXPECT_EQ(CountOf(s, "CHASSIS") + CountOf(s, "CHASSIS_TOP") + CountOf(s, "BUMPER_BLOCKER"), 0u);
}

// The names the remembered nodes ended with, in visiting order ("" for none).
std::vector<std::string> RowNames(const ModelState& s)
{
    std::vector<std::string> names;
    // A negative row marks a remembered node that got no name, so it must be tested before the
    // value is used as an index.
    for (size_t i = 0; i < s.visitedCount; ++i)
        names.push_back(s.rows[i] < 0 ? "" : PartTable()[size_t(s.rows[i])].name);
    return names;
}

struct ChildBox {
    const char* name;
    float y, halfX, halfY, halfZ;
};

// Children of an unnamed root (which is always "ROOT"), and the names every node ends with.
TEST(VehiclePartNaming, ShapeBasedNamesTable)
{
    struct Case {
        const char* what;
        std::vector<ChildBox> boxes;
        std::vector<std::string> expected;
    };
    // Tracing the ties: heights 2, 2, 0 give the top to the first box, the two equal boxes left
    // give the chassis to the earlier one, and the third is the single leftover. In the last case
    // -50 is the highest, then the unit box at -70 beats the half-width one at -60 on size.
    // Negative heights matter because a search whose best score started at zero would pick
    // nothing.
    const std::vector<Case> cases = {
        {"higher is top, other is chassis, no blocker",
         {{"", 0, 4, 1, 2}, {"", 3, 1, 0.5f, 1}},
         {"ROOT", "CHASSIS", "CHASSIS_TOP"}},
        {"top, chassis, then the single leftover is the blocker",
         {{"", 0, 4, 1, 2}, {"", 5, 1, 1, 1}, {"", -2, 1, 1, 1}},
         {"ROOT", "CHASSIS", "CHASSIS_TOP", "BUMPER_BLOCKER"}},
        {"two leftovers: no blocker",
         {{"", 0, 4, 1, 2}, {"", 5, 1, 1, 1}, {"", -2, 1, 1, 1}, {"", -2, 1, 1, 1}},
         {"ROOT", "CHASSIS", "CHASSIS_TOP", "", ""}},
        {"height ties go to the earlier, size ties too",
         {{"", 2, 1, 1, 1}, {"", 2, 1, 1, 1}, {"", 0, 1, 1, 1}},
         {"ROOT", "CHASSIS_TOP", "CHASSIS", "BUMPER_BLOCKER"}},
        {"the only unnamed box, visited last, is the top",
         {{"SPOILER", 0, 1, 1, 1}, {"", -100, 0.01f, 0.01f, 0.01f}},
         {"ROOT", "SPOILER", "CHASSIS_TOP"}},
        {"an unknown name counts as unnamed; scores below zero still qualify",
         {{"WING", -50, 1, 1, 1}, {"", -60, 0.5f, 1, 0.5f}, {"", -70, 1, 1, 1}},
         {"ROOT", "CHASSIS_TOP", "BUMPER_BLOCKER", "CHASSIS"}},
    };
    for (const Case& c : cases) {
        BoundsTree t;
        scgBounds* root = t.Add(nullptr, "", kBox, 0, 0.1f, 0.1f, 0.1f);
        std::vector<scgBounds*> nodes;
        // ChildBox lists halfX first while Add takes halfY first, so the values are passed by
        // field and not in order.
        for (const ChildBox& b : c.boxes)
            nodes.push_back(t.Add(root, b.name, kBox, b.y, b.halfY, b.halfX, b.halfZ, 0xff));
        ModelState s;
        NamePartsOfModel(s, root);
        EXPECT_EQ(RowNames(s), c.expected) << c.what;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // expected[0] is the root, so child i is described by entry i + 1. A child without a
            // name must still hold the 0xff it started with.
            const std::string& name = c.expected[i + 1];
            const uint8_t flags = name.empty() ? 0xff : PartTable()[RowOf(name.c_str())].flags;
            EXPECT_EQ(nodes[i]->fFlags, flags) << c.what << " node " << i;
        }
    }
}

TEST(VehiclePartNaming, LargeModelsStayInTheVisitList)
{
    BoundsTree t;
    scgBounds* root = t.Add(nullptr, "", kBox);
    std::vector<scgBounds*> hoods;
    // The root takes slot 0 and the box at height i takes slot i + 1. Heights rise with the index,
    // so the highest remembered box is the one in the last slot, which the check on named relies
    // on.
    for (int i = 0; i < 120; ++i)
        t.Add(root, "", kBox, float(i), 1, 1, 1);
    // Named parts past the list's end are still named by the table.
    for (int i = 0; i < 5; ++i)
        hoods.push_back(t.Add(root, "HOOD", kBox, 1000, 1, 1, 1, 0x20));
    ModelState s;
    NamePartsOfModel(s, root);
    EXPECT_EQ(s.visitedCount, kMaxVisited);
    for (scgBounds* h : hoods)
        EXPECT_EQ(h->fFlags, 2);
    EXPECT_EQ(CountOf(s, "HOOD"), 5u);
    // The top is the highest remembered node, not one past the list.
    EXPECT_TRUE(s.named[kMaxVisited - 1]);
    EXPECT_EQ(CountOf(s, "CHASSIS_TOP"), 1u);
}

TEST(VehiclePartNaming, StateIsClearedPerModelAndADamagedTreeEnds)
{
    BoundsTree t;
    scgBounds* root = t.Add(nullptr, "", kBox);
    scgBounds* child = t.Add(root, "TRUNK", kBox);
    ModelState s;
    NamePartsOfModel(s, root);
    // The second run on the same state must give counts of 1 again. Without a reset they would
    // reach 2.
    NamePartsOfModel(s, root);
    EXPECT_EQ(CountOf(s, "ROOT"), 1u);
    EXPECT_EQ(CountOf(s, "TRUNK"), 1u);
    EXPECT_EQ(s.depth, 0);

    // A child list pointing back at the root stops at the depth limit.
    scgBounds* loop[1] = {root};
    // Root and trunk now contain each other, a single chain without end. The walk visits one node
    // per level, fills the visit list, and must still unwind depth to 0.
    child->fChildren.data = loop;
    child->fChildren.size = 1;
    ModelState c;
    NamePartsOfModel(c, root);
    EXPECT_EQ(c.visitedCount, kMaxVisited);
    EXPECT_EQ(c.depth, 0);
    // A null root is accepted, and the check is simply that the call returns.
    NamePartsOfModel(nullptr);
}

nrtools::BoundsSpec Spec(const char* name, uint8_t flags, std::vector<nrtools::BoundsSpec> children = {})
{
    nrtools::BoundsSpec b;
    b.nameHash = H(name);
    b.flags = flags;
    b.debugName = name;
    b.children = std::move(children);
    return b;
}

// Models are looked up among the loaded collision chunks by key; empty and repeated keys and
// keys with no loaded model are passed over.
TEST(VehiclePartNaming, LoadedModelsAreNamedOncePerKey)
{
    nrtools::ChunkWriter w;
    nrtools::WriteCollisionChunk(
        w, {nrtools::WriteCollisionPackfile(H("car_a"), Spec("", 0x20, {Spec("HOOD", 0x20)})),
            nrtools::WriteCollisionPackfile(H("car_b"), Spec("", 0x40, {Spec("TRUNK", 0)}))});
    const std::vector<uint8_t> bytes = w.Take();
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up to
    // 16 and one more block is added: 100 bytes become 112 + 16 = 128.
    auto* mem = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16 + 16));
    std::memcpy(mem, bytes.data(), bytes.size());
    ASSERT_EQ(LoadCollisionChunk(bChunk::At(mem)), 1);

    // Six keys, two models: the zero, the missing key and both repeats add nothing to the count.
    // The repeats are not next to their first use, so comparing with the previous key alone would
    // not catch them.
    const uint32_t keys[] = {H("car_a"), 0, H("car_a"), H("car_b"), H("car_missing"), H("car_b")};
    EXPECT_EQ(NameModels(keys), 2u);
    const scgBounds* a = FindCollisionHeader(H("car_a"))->fRoot;
    const scgBounds* b = FindCollisionHeader(H("car_b"))->fRoot;
    EXPECT_EQ(a->fFlags, 0);
    EXPECT_EQ(a->fChildren.data[0]->fFlags, 2);
    EXPECT_EQ(b->fFlags, 0);
    EXPECT_EQ(b->fChildren.data[0]->fFlags, 2);

    // Unloading is given the same chunk address, so it has to happen before the buffer is freed.
    EXPECT_EQ(UnloadCollisionChunk(bChunk::At(mem)), 1);
    std::free(mem);
}

} // namespace
