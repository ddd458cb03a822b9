// Animated world props: the chunk loader (templates, limits, sections), the trees' keyframed and
// procedural motion, the node interface the triggers use, and the determinism of a whole prop
// world stepped twice.
#include "formats/ChunkWriter.h"
#include "formats/WorldAnimWriter.h"
#include "game/camera/props/WorldAnim.h"
#include "game/camera/props/WorldAnimCtrl.h"
#include "game/core/chunk/bChunk.h"
#include "formats/SolidListWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/world/SpaceNode.h"
#include "game/render/world/WorldModel.h"
#include "tests/game/render/device/assets/TexturePackTestSupport.h"
#include "game/world/PropPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace worldanimtest {

using nrtools::WorldAnimMatrix;
using nrtools::WorldAnimNodeSpec;
using nrtools::WorldAnimTreeSpec;

// A chunk stream copied to a 16-byte aligned buffer, as bundles are loaded.
class Stream {
public:
    // Takes a copy of the bytes. One block more than size / 16 always leaves room for the
    // remainder: 40 bytes get 3 blocks, 48 bytes in all. mSize keeps the exact length, so the
    // padding is not passed on as chunk data.
    explicit Stream(const std::vector<uint8_t>& bytes) : mSize(bytes.size())
    {
        mStore.resize(bytes.size() / 16 + 1);
        std::memcpy(mStore.data(), bytes.data(), bytes.size());
    }
    void Load() { bLoadChunks(mStore.data(), mSize, "props"); }
    // Hands over the same buffer and size as Load, so the stream has to live until its section is
    // unloaded.
    void Unload() { bUnloadChunks(mStore.data(), mSize, "props", false); }

private:
    // A vector allocates with the alignment of its element type, so its storage starts on a
    // 16-byte boundary, which a vector of plain bytes does not promise.
    struct alignas(16) Block {
        uint8_t b[16];
    };
    std::vector<Block> mStore;
    size_t mSize;
};

// Callers pass the number of templates for the template section, and 0 for a section whose trees
// are to be placed in the world.
std::unique_ptr<Stream> Section(uint32_t id, uint32_t templates, const std::vector<WorldAnimTreeSpec>& trees)
{
    nrtools::ChunkWriter w;
    nrtools::WriteWorldAnimSection(w, id, templates, trees);
    return std::make_unique<Stream>(w.Bytes());
}

WorldAnimMatrix Translation(float x, float y, float z)
{
    // The translation sits in the last four elements, the row that the tests read back as v3.
    return WorldAnimMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The default parent, 255, marks a root; any other value is the index of a node in the same tree.
WorldAnimNodeSpec Node(uint16_t section, uint16_t type, uint8_t parent = 255)
{
    WorldAnimNodeSpec n;
    n.sectionId = section;
    n.motionType = type;
    n.parent = parent;
    return n;
}

class WorldAnimTest : public ::testing::Test {
protected:
    // The tree pool and the loader's state are global, so each test starts with both empty. The
    // space nodes' pool is made first, since loaded trees take their nodes from it.
    void SetUp() override
    {
        SpaceNode::CreatePool();
        WorldAnimTreePool::Get().Clear();
        ResetWorldAnimLoader();
    }
    // Clearing the trees comes first, so that the space nodes they let go of are there for
    // FreeReleased to free.
    void TearDown() override
    {
        WorldAnimTreePool::Get().Clear();
        ResetWorldAnimLoader();
        SpaceNode::FreeReleased();
    }
    // Gives null for an empty slot. The pool fills from slot 0 after a clear, which is why tests
    // with a single tree read Tree(0).
    static WorldAnim* Tree(int slot) { return WorldAnimTreePool::Get().Slot(slot); }
};

TEST_F(WorldAnimTest, NodeRecordRoundTripsThroughTheWriter)
{
    WorldAnimNodeSpec n;
    // Sixteen different values, so that a swapped or shifted matrix element cannot go unnoticed.
    for (int i = 0; i < 16; ++i)
        n.rest[size_t(i)] = float(i) * 0.5f;
    n.key = 0xA1B2C3D4u;
    n.parent = 3;
    n.rate = 0x2F;
    n.flags = 0x06;
    n.solids[0] = 11, n.solids[1] = 12, n.solids[2] = 13, n.solids[3] = 14;
    n.triggerId = 77;
    n.value = 0x55;
    n.procVector[0] = 1.5f, n.procVector[1] = -2.0f, n.procVector[2] = 3.25f;
    n.keyframeCount = 9;
    n.controllerFlags = 0xC0000000u;
    n.procAmount = 4.5f;
    n.procParameter = -7;
    n.procPauseMs = 65000;
    n.motionType = 4;
    n.sectionId = 4321;
    n.inheritApplies = 1;
    n.firstModel = 2;
    const std::vector<uint8_t> bytes = nrtools::WorldAnimNodePayload(n);
    ASSERT_EQ(bytes.size(), 136u);
    WorldAnimNodeRecord r;
    ASSERT_TRUE(WorldAnimNodeRecord::Decode(bytes.data(), bytes.size(), &r));
    // One byte short of the 136 is refused. The record is then decoded again, so the checks below
    // read a successful decode whatever the refused one left in r.
    EXPECT_FALSE(WorldAnimNodeRecord::Decode(bytes.data(), 135, &r));
    ASSERT_TRUE(WorldAnimNodeRecord::Decode(bytes.data(), bytes.size(), &r));
    EXPECT_EQ(std::memcmp(&r.rest, n.rest.data(), 64), 0);
    EXPECT_EQ(r.key, n.key);
    EXPECT_EQ(r.parent, 3);
    EXPECT_EQ(r.rate, 0x2F);
    EXPECT_EQ(r.flags, 0x06);
    EXPECT_EQ(r.solids[3], 14u);
    EXPECT_EQ(r.triggerId, 77u);
    EXPECT_EQ(r.value, 0x55u);
    EXPECT_EQ(r.procVector.z, 3.25f);
    EXPECT_EQ(r.keyframeCount, 9u);
    EXPECT_EQ(r.controllerFlags, 0xC0000000u);
    EXPECT_EQ(r.procAmount, 4.5f);
    EXPECT_EQ(r.procParameter, -7);
    EXPECT_EQ(r.procPauseMs, 65000);
    EXPECT_EQ(r.motionType, 4);
    EXPECT_EQ(r.sectionId, 4321);
    EXPECT_EQ(r.inheritApplies, 1u);
    EXPECT_EQ(r.firstModel, 2u);
    // The byte splits into 2 in its high four bits and 15 in its low four, which count as 2 and
    // 15/15: a rate of 3.
    EXPECT_FLOAT_EQ(WorldAnimCtrl::RateFromByte(0x2F), 2.0f + 1.0f);
}

TEST_F(WorldAnimTest, ATemplateReferenceAppendsTheTemplatesChildren)
{
    WorldAnimTreeSpec tmpl;
    WorldAnimNodeSpec root = Node(23000, 2);
    root.key = 0xBEEF;
    root.procVector[0] = 45.0f;
    root.procAmount = 3.0f;
    tmpl.nodes = {root, Node(23000, 2, 0), Node(23000, 4, 1)};
    tmpl.nodes[1].rest = Translation(1, 0, 0);
    tmpl.nodes[2].rest = Translation(0, 2, 0);
    auto templates = Section(nrtools::kWorldAnimTemplateSectionId, 1, {tmpl});
    templates->Load();
    EXPECT_EQ(WorldAnimTemplateCount(), 1);
    // A template is only stock for references: loading it raises the template count but puts no
    // tree in the pool.
    EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 0);

    WorldAnimTreeSpec inst;
    WorldAnimNodeSpec ref = Node(5, 2);
    // Flag 0x02 makes this node a reference. The template's key stands in its second solid slot
    // here and in the first one in other tests, so the lookup is not tied to one slot.
    ref.flags = 0x02;
    ref.solids[1] = 0xBEEF;
    inst.nodes = {ref};
    auto section = Section(5, 0, {inst});
    section->Load();
    ASSERT_EQ(WorldAnimTreePool::Get().LiveCount(), 1);
    WorldAnim* anim = Tree(0);
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(anim->NodeCount(), 3);
    // The reference node set neither of these values; both come from the template's root, which
    // lends it its motion.
    EXPECT_EQ(anim->GetNode(0).record.procVector.x, 45.0f);
    EXPECT_EQ(anim->GetNode(0).record.procAmount, 3.0f);
    EXPECT_EQ(anim->GetNode(1).record.parent, 0);
    EXPECT_EQ(anim->GetNode(2).record.parent, 1);
    // The space nodes are linked as the records' parents say, so a child's world matrix follows
    // its parent's.
    EXPECT_EQ(anim->GetNode(1).space->Parent(), anim->GetNode(0).space);
    EXPECT_EQ(anim->GetNode(2).space->Parent(), anim->GetNode(1).space);
    section->Unload();
    templates->Unload();
    EXPECT_EQ(WorldAnimTemplateCount(), 0);
}

TEST_F(WorldAnimTest, KeyframePositionBlendsTranslationTowardsTheNextKeyframe)
{
    WorldAnimTreeSpec tree;
    WorldAnimNodeSpec n = Node(7, 1);
    n.keyframeCount = 4;
    n.controllerFlags = WorldAnimCtrl::kLoopBit;
    for (int k = 0; k < 4; ++k)
        n.keyframes.push_back(Translation(10.0f * float(k), float(k), 0));
    tree.nodes = {n};
    auto section = Section(7, 0, {tree});
    section->Load();
    WorldAnim* anim = Tree(0);
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(anim->GetNode(0).keyframes.size(), 4u);
    EXPECT_TRUE(anim->Controller().loop);
    // The length is the keyframe count, not the count less one: the last keyframe has a full unit
    // of time of its own.
    EXPECT_FLOAT_EQ(anim->Controller().length, 4.0f);
    // Looping takes 5.25 to 1.25, a quarter of the way from keyframe 1 (10, 1) to keyframe 2 (20,
    // 2), which gives (12.5, 1.25). Update with a step of 0 works out the matrix without moving
    // the position on.
    anim->Controller().position = 5.25f;
    anim->Update(0.0f);
    const bMatrix4& m = anim->LocalMatrix(0);
    EXPECT_FLOAT_EQ(m.v3.x, 12.5f);
    EXPECT_FLOAT_EQ(m.v3.y, 1.25f);
    // The last keyframe is not blended (nothing follows it).
    anim->Controller().position = 3.5f;
    anim->Update(0.0f);
    // Position 3.5 lies in the last keyframe, whose x is 30. Even with looping on, it is not
    // blended back towards keyframe 0, which would give 15.
    EXPECT_FLOAT_EQ(anim->LocalMatrix(0).v3.x, 30.0f);
    section->Unload();
}

TEST_F(WorldAnimTest, KeyframesAreTakenRelativeToTheRestMatrix)
{
    WorldAnimTreeSpec tree;
    WorldAnimNodeSpec n = Node(7, 1);
    n.rest = Translation(100, 0, 0);
    n.keyframeCount = 2;
    // Two equal keyframes take blending out of the picture. They stand at (100, 5) with the rest
    // at (100, 0), so the local matrix holds only the difference, (0, 5).
    n.keyframes = {Translation(100, 5, 0), Translation(100, 5, 0)};
    tree.nodes = {n};
    auto section = Section(7, 0, {tree});
    section->Load();
    Tree(0)->Update(0.0f);
    EXPECT_FLOAT_EQ(Tree(0)->LocalMatrix(0).v3.x, 0.0f);
    EXPECT_FLOAT_EQ(Tree(0)->LocalMatrix(0).v3.y, 5.0f);
    section->Unload();
}

TEST_F(WorldAnimTest, UnloadingASectionRemovesOnlyTreesWhoseRootCarriesItsId)
{
    WorldAnimTreeSpec own, foreign;
    own.nodes = {Node(5, 2)};
    foreign.nodes = {Node(6, 2)};
    WorldAnimTreeSpec other;
    other.nodes = {Node(6, 4)};
    // Section 5's stream carries a tree whose root names section 6. Unloading goes by the root's
    // id and not by the stream that brought the tree, so this one stays until section 6 is
    // unloaded.
    auto five = Section(5, 0, {own, foreign});
    auto six = Section(6, 0, {other});
    five->Load();
    six->Load();
    EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 3);
    five->Unload();
    EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 2);
    // Unloading may leave gaps, so every slot is looked at and the empty ones are passed over.
    for (int s = 0; s < WorldAnimTreePool::kSlots; ++s) {
        if (WorldAnim* a = Tree(s)) {
            EXPECT_EQ(a->SectionId(), 6);
        }
    }
    six->Unload();
    EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 0);
}

TEST_F(WorldAnimTest, MalformedTreesAreRefused)
{
    struct Case {
        const char* what;
        WorldAnimTreeSpec tree;
    };
    std::vector<Case> cases;
    {
        Case c{"nine nodes", {}};
        // One root and eight children make nine nodes, one past the limit of eight.
        for (int i = 0; i < 9; ++i)
            c.tree.nodes.push_back(Node(9, 2, i == 0 ? 255 : 0));
        cases.push_back(c);
    }
    {
        Case c{"parent after the node", {}};
        // Node 1 names node 2, which comes after it. A parent's index must be lower than the
        // node's own, so that parents are dealt with before their children.
        c.tree.nodes = {Node(9, 2), Node(9, 2, 2), Node(9, 2, 0)};
        cases.push_back(c);
    }
    {
        Case c{"parent of itself", {}};
        c.tree.nodes = {Node(9, 2, 0)};
        cases.push_back(c);
    }
    {
        Case c{"parent out of range", {}};
        c.tree.nodes = {Node(9, 2), Node(9, 2, 7)};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        // The count of refused trees runs on over the cases, so each one is measured against the
        // value just before its load.
        const int refused = WorldAnimRefusedCount();
        WorldAnimTreeSpec good;
        good.nodes = {Node(9, 2)};
        auto section = Section(9, 0, {c.tree, good});
        section->Load();
        EXPECT_EQ(WorldAnimRefusedCount(), refused + 1) << c.what;
        // The tree behind the refused one still loads.
        EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 1) << c.what;
        section->Unload();
        EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 0) << c.what;
    }
}

TEST_F(WorldAnimTest, ATemplateThatWouldPassEightNodesIsRefused)
{
    WorldAnimTreeSpec tmpl;
    WorldAnimNodeSpec root = Node(23000, 2);
    root.key = 0x77;
    // The root and three children. The reference below takes on the root and appends the children,
    // so its six nodes would become 6 + 3 = 9.
    tmpl.nodes = {root, Node(23000, 2, 0), Node(23000, 2, 0), Node(23000, 2, 0)};
    auto templates = Section(nrtools::kWorldAnimTemplateSectionId, 1, {tmpl});
    templates->Load();
    WorldAnimTreeSpec inst;
    WorldAnimNodeSpec ref = Node(3, 2);
    ref.flags = 0x02;
    ref.solids[0] = 0x77;
    inst.nodes = {ref, Node(3, 2, 0), Node(3, 2, 0), Node(3, 2, 0), Node(3, 2, 0), Node(3, 2, 0)};
    const int refused = WorldAnimRefusedCount();
    auto section = Section(3, 0, {inst});
    section->Load();
    EXPECT_EQ(WorldAnimRefusedCount(), refused + 1);
    // The tree is refused as a whole; it is not cut down to its own six nodes or to the first
    // eight.
    EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 0);
    section->Unload();
    templates->Unload();
}

TEST_F(WorldAnimTest, AMissingKeyframeChunkKeepsTheRestMatrix)
{
    WorldAnimTreeSpec tree;
    WorldAnimNodeSpec n = Node(8, 1);
    n.rest = Translation(3, 4, 5);
    n.keyframeCount = 6; // no keyframe chunk follows
    tree.nodes = {n};
    auto section = Section(8, 0, {tree});
    section->Load();
    ASSERT_NE(Tree(0), nullptr);
    EXPECT_TRUE(Tree(0)->GetNode(0).keyframes.empty());
    for (int i = 0; i < 10; ++i)
        Tree(0)->Update(1.0f / 60.0f);
    // The record announces six keyframes but none were loaded, so ten updates must leave the
    // matrix equal to the rest matrix in every byte.
    EXPECT_EQ(std::memcmp(&Tree(0)->LocalMatrix(0), n.rest.data(), 64), 0);
    section->Unload();
}

TEST_F(WorldAnimTest, TheNodeInterfaceStartsStopsAndShows)
{
    WorldAnimTreeSpec tree;
    WorldAnimNodeSpec n = Node(4, 2);
    n.triggerId = 0x5150u;
    // Gives the node a turn to make, so that the matrix comparisons below can tell a playing tree
    // from a stopped one.
    n.procVector[2] = 90.0f;
    tree.nodes = {n};
    auto section = Section(4, 0, {tree});
    section->Load();
    WorldAnim* anim = Tree(0);
    ASSERT_NE(anim, nullptr);
    // The trigger id is the key under which loading the section registered the node; the handle
    // leads to that node's own interface.
    Props::AnimHandle* handle = Props::GetAnimHandle(0x5150u, nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->animator, anim->GetNode(0).iface.get());
    Props::IAnimator* animator = handle->animator;
    EXPECT_FALSE(animator->IsVisible(1)); // playing
    // Visible means stopped here: setting it to 1 halts the tree, and setting it to 0 lets it play
    // again.
    animator->SetVisible(1, 1);
    EXPECT_TRUE(animator->IsVisible(1));
    // A copy, because LocalMatrix refers to the tree's live matrix, which the updates change.
    const bMatrix4 before = anim->LocalMatrix(0);
    anim->Update(0.5f);
    EXPECT_EQ(std::memcmp(&before, &anim->LocalMatrix(0), 64), 0) << "a stopped tree does not move";
    animator->SetVisible(1, 0);
    EXPECT_FALSE(animator->IsVisible(1));
    anim->Update(0.5f);
    EXPECT_NE(std::memcmp(&before, &anim->LocalMatrix(0), 64), 0);
    bMatrix4 sim;
    bVector3 a, b;
    EXPECT_TRUE(animator->GetTransform(&sim, &a, &b));
    section->Unload();
    // The handle let go of the deleted tree's interface.
    EXPECT_EQ(Props::GetAnimHandle(0x5150u, nullptr, nullptr)->animator, nullptr);
    Props::GetAnimHandle(0x5150u, nullptr, nullptr)->OnAnimatorGone();
}

// Each node's world model holds a model per loaded solid of its four; the node's model index
// picks the one shown first (one the node does not hold leaves the first loaded one), and the
// node's value is kept with the model.
TEST_F(WorldAnimTest, EachNodeShowsTheModelItsIndexNamesFirst)
{
    // The loaded solids and the renderer's services are global. The solids are reset here and
    // again at the end, so none of the named ones reach another test.
    eResetSolidsForTests();
    eSolidRendererServices services;
    services.loadMesh = [](eSolid*, bChunk*) { return 1; };
    services.unloadMesh = [](eSolid*, bChunk*) {};
    eSetSolidRendererServices(services);
    nrtools::SolidListDesc list;
    list.name = "WA";
    for (const char* name : {"PROP_NEAR", "PROP_MID", "PROP_FAR"}) {
        nrtools::SolidDesc d;
        d.name = name;
        d.boundsMax[1] = 1.0f;
        list.solids.push_back(d);
    }
    texpacktest::AlignedBytes bundle(nrtools::WriteSolidBundle({list}));
    // The solids go in before the section, because a node's models are made only for solids
    // already loaded. At the end the section is unloaded first, while its models' solids still
    // exist.
    ASSERT_EQ(eLoadSolidBundle(bundle.Chunk()), 1);
    // Nodes name solids by the hash of their name; the 0 in the last place is an empty slot.
    const uint32_t keys[4] = {bStringHash("PROP_NEAR"), bStringHash("PROP_MID"), bStringHash("PROP_FAR"), 0};

    const struct {
        uint32_t firstModel;
        int current;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {9, 0}};
    WorldAnimTreeSpec tree;
    for (const auto& c : cases) {
        WorldAnimNodeSpec n = Node(6, 2);
        std::memcpy(n.solids, keys, sizeof keys);
        n.firstModel = c.firstModel;
        n.value = 0xC0DE0000u + c.firstModel;
        // All five nodes keep parent 255: one tree may hold several roots.
        tree.nodes.push_back(n);
    }
    auto section = Section(6, 0, {tree});
    section->Load();
    WorldAnim* anim = Tree(0);
    ASSERT_NE(anim, nullptr);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].firstModel);
        const WorldModel* model = anim->GetNode(int(i)).model;
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->Current(), cases[i].current);
        EXPECT_EQ(model->OwnerValue(), 0xC0DE0000u + cases[i].firstModel);
    }
    section->Unload();
    eUnloadSolidBundle(bundle.Chunk());
    eResetSolidsForTests();
}

TEST_F(WorldAnimTest, ThePoolHoldsAtMost256Trees)
{
    WorldAnimTreePool& pool = WorldAnimTreePool::Get();
    for (int i = 0; i < WorldAnimTreePool::kSlots; ++i)
        ASSERT_NE(pool.Create(1), nullptr);
    // A full pool answers null and throws no older tree out; Clear then empties all slots at once.
    EXPECT_EQ(pool.Create(1), nullptr);
    EXPECT_EQ(pool.Create(9), nullptr);
    pool.Clear();
    EXPECT_EQ(pool.LiveCount(), 0);
}

// ---- controllers ----

TEST(WorldAnimCtrlTest, AdvanceWrapsHoldsOrReverses)
{
    struct Case {
        bool loop, pingPong, backward;
        float start, step, expect;
        bool expectBackward;
    };
    // The length is 10, so 9.5 + 1 = 10.5 overshoots by 0.5. Looping takes off 10 and gives 0.5;
    // the others mirror it to 20 - 10.5 = 9.5. Running backward, 0.5 - 1 = -0.5 is mirrored to
    // 0.5. Ping-pong and plain holding end at the same position, and only the backward flag tells
    // them apart.
    const Case cases[] = {
        {true, false, false, 9.5f, 1.0f, 0.5f, false},  // looping wraps to 0.5
        {false, false, false, 9.5f, 1.0f, 9.5f, false}, // without loop: 2L - P
        {false, true, false, 9.5f, 1.0f, 9.5f, true},   // ping-pong turns back at the end
        {false, true, true, 0.5f, 1.0f, 0.5f, false},   // and forward again at 0
        {true, true, false, 9.5f, 1.0f, 9.5f, true},    // ping-pong ignores loop
        {true, false, false, 2.0f, 1.0f, 3.0f, false},
    };
    for (const Case& c : cases) {
        WorldAnimCtrl ctrl;
        ctrl.Reset();
        ctrl.state = WorldAnimCtrl::kPlaying;
        ctrl.length = 10.0f;
        ctrl.loop = c.loop;
        ctrl.pingPong = c.pingPong;
        ctrl.backward = c.backward;
        ctrl.position = c.start;
        ctrl.Advance(c.step / 15.0f); // rate 1, speed 1: 15 keyframes a second
        EXPECT_NEAR(ctrl.position, c.expect, 1e-5f) << c.loop << c.pingPong << c.start;
        EXPECT_EQ(ctrl.backward, c.expectBackward);
    }
    // Reset leaves the controller not playing, with speed and rate 1, so a whole second moves
    // nothing.
    WorldAnimCtrl stopped;
    stopped.Reset();
    stopped.length = 10.0f;
    stopped.Advance(1.0f);
    EXPECT_EQ(stopped.position, 0.0f);
    EXPECT_EQ(stopped.speed, 1.0f);
    EXPECT_EQ(stopped.rate, 1.0f);
}

TEST(WorldAnimCtrlTest, ASwingWithAmplitudeZeroHasNoTable)
{
    ProcSwing swing(bVector3{0, 0, 30}, 0.0f, 0, 0.0f, 1234u);
    EXPECT_EQ(swing.steps, 0);
    EXPECT_TRUE(swing.table.empty());
    bMatrix4 m;
    bIdentityMatrix(&m);
    // A translation other than zero, so that an Update that rewrote the matrix instead of leaving
    // it alone would show.
    m.v3 = bVector4{1, 2, 3, 1};
    const bMatrix4 rest = m;
    swing.Update(&m, 0.1f);
    EXPECT_EQ(std::memcmp(&m, &rest, 64), 0);
    // A zero swing vector is no motion either (no division by its length).
    ProcSwing still(bVector3{0, 0, 0}, 20.0f, 0, 0.0f, 1234u);
    EXPECT_EQ(still.steps, 0);
    still.Update(&m, 0.1f);
    EXPECT_EQ(std::memcmp(&m, &rest, 64), 0);
}

TEST(WorldAnimCtrlTest, ASwingTableFollowsASine)
{
    ProcSwing swing(bVector3{0, 0, 10}, 10.0f, 0, 0.0f, 99u);
    // 10 degrees: 1820 units; A = 3640; scale = 3640 / 1820 = 2; N = 30.
    EXPECT_EQ(swing.amplitude, 3640.0f);
    EXPECT_EQ(swing.steps, 30);
    // The sine starts at 0 and peaks half way through the 30 steps at the full amplitude.
    EXPECT_NEAR(swing.table[15].z, 3640.0f, 5.0f);
    EXPECT_EQ(swing.table[0].z, 0.0f);
    EXPECT_GE(swing.time, 0.0f);
    EXPECT_LT(swing.time, 0.5f * 2.0f);
}

TEST(WorldAnimCtrlTest, ABounceReachingItsFarEndPausesBeforeItReturns)
{
    bVector3 rest{0, 0, 0};
    ProcBounce bounce(bVector3{1, 0, 0}, rest, 1.0f, 0, 0.5f, 42u);
    EXPECT_EQ(bounce.offset, 0.0f); // a phase range of 0 %
    // Set by hand, so that the test does not rest on the direction the constructor picked.
    bounce.direction = 1;
    bMatrix4 m;
    bIdentityMatrix(&m);
    // Four steps of 0.25 at speed 1 cover the vector's whole length of 1. On arrival the direction
    // turns round and the pause timer is filled.
    for (int i = 0; i < 4; ++i)
        bounce.Update(&m, 0.25f);
    EXPECT_FLOAT_EQ(m.v3.x, 1.0f);
    EXPECT_EQ(bounce.direction, -1);
    EXPECT_FLOAT_EQ(bounce.pauseTimer, 0.5f);
    // These two steps use up the 0.5 s pause; only the third moves back, to 0.75.
    bounce.Update(&m, 0.25f);
    bounce.Update(&m, 0.25f);
    EXPECT_FLOAT_EQ(m.v3.x, 1.0f) << "held for the pause time";
    bounce.Update(&m, 0.25f);
    EXPECT_FLOAT_EQ(m.v3.x, 0.75f);
}

TEST(WorldAnimCtrlTest, AZeroBounceVectorGivesNoMotion)
{
    ProcBounce bounce(bVector3{0, 0, 0}, bVector3{4, 5, 6}, 2.0f, 50, 0.0f, 7u);
    bMatrix4 m;
    bIdentityMatrix(&m);
    for (int i = 0; i < 20; ++i)
        bounce.Update(&m, 0.1f);
    // With no direction to travel in, the bounce still writes its rest point into the matrix,
    // whatever its speed and phase range.
    EXPECT_EQ(m.v3.x, 4.0f);
    EXPECT_EQ(m.v3.y, 5.0f);
    EXPECT_EQ(m.v3.z, 6.0f);
}

TEST(WorldAnimCtrlTest, ARotatorBelowOneUnitPerStepDoesNotTurn)
{
    // One step is 182 / 300, about 0.6 of a unit, which is cut to 0. The lost part is not carried
    // over, so even 100 steps add up to nothing.
    ProcRotate slow(bVector3{0, 0, 1.0f}); // 182 units a second
    bMatrix4 m;
    for (int i = 0; i < 100; ++i) {
        bIdentityMatrix(&m);
        slow.Update(&m, 1.0f / 300.0f);
    }
    EXPECT_EQ(slow.angles[2], 0.0f);
    ProcRotate fast(bVector3{0, 0, 90.0f});
    bIdentityMatrix(&m);
    fast.Update(&m, 1.0f);
    // 90 * 182.04444 falls just short of 16384 and is cut to 16383, near enough to a quarter turn
    // for the x axis to have no x left.
    EXPECT_EQ(fast.angles[2], 16383.0f);
    EXPECT_NEAR(m.v0.x, 0.0f, 1e-3f);
}

TEST(WorldAnimCtrlTest, SeedsDependOnTheNodesIdentityOnly)
{
    // Equal numbers give equal seeds, so a node that is unloaded and loaded again repeats its
    // random choices.
    EXPECT_EQ(WorldAnimSeed(5, 2, 1), WorldAnimSeed(5, 2, 1));
    EXPECT_NE(WorldAnimSeed(5, 2, 1), WorldAnimSeed(5, 2, 0));
    EXPECT_NE(WorldAnimSeed(5, 2, 1), WorldAnimSeed(5, 3, 1));
    EXPECT_NE(WorldAnimSeed(5, 2, 1), WorldAnimSeed(6, 2, 1));
}

// ---- determinism ----

struct RandomWorld {
    std::vector<WorldAnimTreeSpec> templates;
    // Section ids with their trees, in loading order; the entry at index 1 is section 2, which the
    // run reloads.
    std::vector<std::pair<uint16_t, std::vector<WorldAnimTreeSpec>>> sections;
};

RandomWorld MakeRandomWorld(uint32_t seed)
{
    // mt19937 gives the same numbers for a seed on every platform, but uniform_real_distribution
    // may differ between standard libraries. That does no harm, because both runs replay one world
    // and no value is compared with a stored one.
    std::mt19937 rng(seed);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    RandomWorld w;
    for (int t = 0; t < 3; ++t) {
        WorldAnimTreeSpec tree;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            // pick(i) yields an index below i, so each parent precedes its node as the loader
            // demands. The test for i == 0 also keeps pick from dividing by 0.
            WorldAnimNodeSpec node = Node(23000, uint16_t(2 + pick(3)), i == 0 ? 255 : uint8_t(pick(i)));
            node.key = 0x1000u + uint32_t(t);
            node.procVector[0] = uni(-90, 90), node.procVector[1] = uni(-90, 90), node.procVector[2] = uni(-90, 90);
            node.procAmount = uni(0, 30);
            node.procParameter = int16_t(pick(100));
            node.procPauseMs = uint16_t(pick(300));
            node.rest = Translation(uni(-5, 5), uni(-5, 5), uni(-5, 5));
            tree.nodes.push_back(node);
        }
        w.templates.push_back(tree);
    }
    for (uint16_t s = 1; s <= 3; ++s) {
        std::vector<WorldAnimTreeSpec> trees;
        for (int t = 0; t < 6; ++t) {
            WorldAnimTreeSpec tree;
            // At most 4 nodes. A reference adds at most 2 children of a 3-node template, which
            // makes 6, under the loader's limit of 8.
            const int n = 1 + pick(4);
            for (int i = 0; i < n; ++i) {
                const uint16_t type = uint16_t(1 + pick(4));
                WorldAnimNodeSpec node = Node(s, type, i == 0 ? 255 : uint8_t(pick(i)));
                node.rest = Translation(uni(-50, 50), uni(-50, 50), uni(0, 5));
                node.procVector[0] = uni(-60, 60), node.procVector[1] = uni(-60, 60), node.procVector[2] = uni(-60, 60);
                node.procAmount = uni(0.5f, 20);
                node.procParameter = int16_t(pick(100));
                node.procPauseMs = uint16_t(pick(500));
                node.rate = uint8_t(rng());
                // Puts each of the four combinations into the two top bits, among them the loop
                // bit.
                node.controllerFlags = uint32_t(pick(4)) << 30;
                if (type == 1) {
                    node.keyframeCount = uint32_t(2 + pick(6));
                    for (uint32_t k = 0; k < node.keyframeCount; ++k)
                        node.keyframes.push_back(Translation(uni(-10, 10), uni(-10, 10), uni(-10, 10)));
                }
                // About one root in three becomes a reference to one of the three templates, whose
                // keys are 0x1000 to 0x1002. Its own keyframes go, since it takes its motion from
                // the template.
                if (i == 0 && pick(3) == 0) {
                    node.flags = 0x02;
                    node.solids[0] = 0x1000u + uint32_t(pick(3));
                    node.keyframes.clear();
                    node.keyframeCount = 0;
                    node.motionType = 2;
                }
                if (i > 0 && pick(4) == 0) {
                    node.flags = 0x04;
                    node.inheritApplies = 1;
                    // Only the list is emptied. A keyframed child keeps its count, so the loader
                    // also meets records that announce keyframes which do not follow.
                    node.keyframes.clear();
                }
                tree.nodes.push_back(node);
            }
            if (tree.nodes.size() > 5)
                tree.nodes[0].flags = 0; // stays within 8 nodes with any template
            trees.push_back(tree);
        }
        w.sections.push_back({s, trees});
    }
    return w;
}

// Loads the world, steps it, unloads section 2 half way and loads it again; every node's local and
// world matrix after every frame.
std::vector<float> RunRandomWorld(const RandomWorld& w, int frames, int* moving)
{
    *moving = 0;
    // Both runs must start from an empty pool, because the trace records which slot each tree
    // landed in.
    WorldAnimTreePool::Get().Clear();
    ResetWorldAnimLoader();
    std::vector<float> trace;
    auto templates = Section(nrtools::kWorldAnimTemplateSectionId, uint32_t(w.templates.size()), w.templates);
    templates->Load();
    // Keeps the streams alive through the run; their buffers are needed again for unloading.
    std::vector<std::unique_ptr<Stream>> sections;
    for (const auto& s : w.sections) {
        sections.push_back(Section(s.first, 0, s.second));
        sections.back()->Load();
    }
    for (int f = 0; f < frames; ++f) {
        // Reloading in mid-run gives section 2 new trees that start afresh beside old ones that
        // run on, so the order in which slots are reused is checked too.
        if (f == frames / 2) {
            sections[1]->Unload();
            sections[1]->Load();
        }
        WorldAnimTreePool::Get().UpdateAll(1.0f / 60.0f);
        for (int s = 0; s < WorldAnimTreePool::kSlots; ++s) {
            WorldAnim* a = WorldAnimTreePool::Get().Slot(s);
            if (a == nullptr)
                continue;
            // With the slot number in the trace, a tree that lands elsewhere shows up even if its
            // matrices agree.
            trace.push_back(float(s));
            for (int i = 0; i < a->NodeCount(); ++i) {
                const float* l = a->LocalMatrix(i).Elements();
                trace.insert(trace.end(), l, l + 16);
                if (SpaceNode* node = a->GetNode(i).space) {
                    const float* m = node->GetWorldMatrix().Elements();
                    trace.insert(trace.end(), m, m + 16);
                }
            }
        }
    }
    // Counts the nodes whose last local matrix differs from their rest matrix, so that the caller
    // can tell a repeated motion from a world that stood still.
    for (int s = 0; s < WorldAnimTreePool::kSlots; ++s)
        if (WorldAnim* a = WorldAnimTreePool::Get().Slot(s))
            for (int i = 0; i < a->NodeCount(); ++i)
                *moving += std::memcmp(&a->LocalMatrix(i), &a->GetNode(i).record.rest, 64) != 0 ? 1 : 0;
    // Unloads in the reverse of the loading order, templates last, and leaves the pool empty for
    // the next run.
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        (*it)->Unload();
    templates->Unload();
    return trace;
}

TEST_F(WorldAnimTest, ARandomPropWorldSteppedTwiceGivesIdenticalMatrices)
{
    const RandomWorld world = MakeRandomWorld(2026);
    int movingFirst = 0, movingSecond = 0;
    const std::vector<float> first = RunRandomWorld(world, 240, &movingFirst);
    EXPECT_EQ(WorldAnimTreePool::Get().LiveCount(), 0);
    // Frees the space nodes the first run released, so the second does not start with them still
    // waiting.
    SpaceNode::FreeReleased();
    const std::vector<float> second = RunRandomWorld(world, 240, &movingSecond);
    ASSERT_GT(first.size(), 1000u);
    ASSERT_EQ(first.size(), second.size());
    // A comparison of bytes is stricter than one of floats: it tells -0 from 0. It would also let
    // equal NaN patterns pass, hence the separate check that all values are finite.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    bool finite = true;
    for (float v : first)
        finite = finite && std::isfinite(v);
    EXPECT_TRUE(finite);
    // Without this, two runs in which nothing moved would count as a success.
    EXPECT_GT(movingFirst, 10);
    EXPECT_EQ(movingFirst, movingSecond);
}

} // namespace worldanimtest
