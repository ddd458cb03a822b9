// The animation system: entities by key with reference counts, the world-category task, the axis
// conversion of world entities, model descriptors and the chunk handlers.
#include "game/camera/public/ICameras.h"
#include "game/core/chunk/bChunk.h"
#include "game/engine/sim/SimTask.h"
#include "tests/game/camera/AnimTestSupport.h"
#include "game/camera/anim/AnimCameraSeam.h"
#include "game/camera/anim/AnimLayerMan.h"

using animtest::AnimSysFixture;
using animtest::ChainPart;
using animtest::SimpleClip;

namespace {

class AnimSysEntityFixture : public AnimSysFixture {
protected:
    void SetUp() override
    {
        AnimSysFixture::SetUp();
        ASSERT_TRUE(AddPart(ChainPart("prop", 2)));
        nrtools::AnimBankSpec bank;
        bank.hash = 0xA0;
        nrtools::AnimClipSpec clip = SimpleClip(AnimHash("prop"), 2, 21, 10.0f);
        // Bone 0 turns from a quarter turn about y (word 0) at every frame.
        clip.channels[0].rotComp.assign(21 * 2, 0u);
        bank.clips.push_back(clip);
        nrtools::AnimClipEntrySpec entry;
        bank.anims.push_back(animtest::Anim("spin", "Cycle", {entry}));
        ASSERT_TRUE(AddBank(bank));
    }
    uint32_t part = AnimHash("prop");
};

} // namespace

TEST_F(AnimSysEntityFixture, SameKeyTwiceSharesTheEntityUntilBothReleases)
{
    AnimSys& sys = *AnimSys::Get();
    cAnimEntity* a = sys.CreateEntity(0x06000001u, &part, 1);
    ASSERT_NE(a, nullptr);
    cAnimEntity* b = sys.CreateEntity(0x06000001u, &part, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(sys.ReferenceCount(0x06000001u), 2);
    sys.ReleaseEntity(0x06000001u);
    EXPECT_EQ(sys.ReferenceCount(0x06000001u), 1);
    EXPECT_EQ(sys.FindEntity(0x06000001u), a);
    sys.ReleaseEntity(0x06000001u);
    sys.ReleaseEntity(0x06000001u);
    EXPECT_EQ(sys.EntityCount(), 0u);
    EXPECT_EQ(sys.FindEntity(0x06000001u), nullptr);
    sys.ReleaseEntity(0x06000001u); // unknown key: nothing
    // An entity of a part that is not loaded is refused.
    const uint32_t missing = AnimHash("missing");
    EXPECT_EQ(sys.CreateEntity(0x06000002u, &missing, 1), nullptr);
    EXPECT_EQ(sys.EntityCount(), 0u);
}

TEST_F(AnimSysEntityFixture, OnlyWorldCategoryEntitiesMoveWithTheSimulation)
{
    AnimSys& sys = *AnimSys::Get();
    cAnimEntity* world = sys.CreateEntity(0x04000007u, &part, 1);
    cAnimEntity* scene = sys.CreateEntity(0x06000007u, &part, 1);
    ASSERT_NE(world, nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(world->layers->BlendTo(0, AnimHash("spin")), 0u);
    ASSERT_NE(scene->layers->BlendTo(0, AnimHash("spin")), 0u);
    sys.Start();
    ASSERT_NE(sys.taskHandle, 0);
    EXPECT_FALSE(sys.OnTask(sys.taskHandle + 1, 0.5f));
    Sim::RunTaskList(2, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(world->layers->Layer(0).head->slots[0].time, 0.5f);
    EXPECT_FLOAT_EQ(scene->layers->Layer(0).head->slots[0].time, 0.0f);
    // The world entity's pose is converted: word 0 decodes to (0, .7071, 0, .7071), stored as
    // (-y, z, x, -w); translation (5, 1, 0) at frame 5 bone 1 becomes (-1, 0, 5).
    animtest::ExpectQuatNear(world->pose->local[1].rotation, -0.7071068f, 0.0f, 0.0f, -0.7071068f);
    EXPECT_NEAR(world->pose->local[2].translation.x, -1.0f, 1e-5f);
    EXPECT_NEAR(world->pose->local[2].translation.z, 5.0f, 1e-5f);
    // The scene entity, updated by its owner, is not converted.
    scene->Update(0.5f);
    animtest::ExpectQuatNear(scene->pose->local[1].rotation, 0.0f, 0.7071068f, 0.0f, 0.7071068f);
    EXPECT_NEAR(scene->pose->local[2].translation.x, 5.0f, 1e-5f);
    scene->PoseToWorld(scene->root);
    scene->BuildSkinMatrices();
    EXPECT_NE(scene->GetSkinMatrices(), nullptr);
    sys.Stop();
    EXPECT_EQ(sys.taskHandle, 0);
    Sim::RunTaskList(2, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(world->layers->Layer(0).head->slots[0].time, 0.5f);
    sys.ReleaseEntity(0x04000007u);
    sys.ReleaseEntity(0x06000007u);
}

// A prop's rig instance through the camera seam: a world-category entity of the rig's one part
// under the model's world id, playing the animation it is switched to, moved by the simulation's
// task alone (its skinning matrices change from tick to tick), and freed with its last release.
TEST_F(AnimSysEntityFixture, APropsRigInstanceIsAWorldEntityTheSimulationMoves)
{
    AnimSys& sys = *AnimSys::Get();
    const uint32_t worldId = 0x4000123u;
    EXPECT_EQ(AnimRigInstanceKey(worldId) & 0x0FF00000u, 0x04000000u);
    EXPECT_FALSE(AnimCameraSeam::CreateRigInstance(worldId, AnimHash("missing")));
    int count = -1;
    EXPECT_EQ(AnimCameraSeam::RigSkinningMatrices(worldId, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(AnimCameraSeam::SetRigAnimation(worldId, AnimHash("spin")));

    ASSERT_TRUE(AnimCameraSeam::CreateRigInstance(worldId, part));
    cAnimEntity* entity = sys.FindEntity(AnimRigInstanceKey(worldId));
    ASSERT_NE(entity, nullptr);
    sys.ReleaseEntity(AnimRigInstanceKey(worldId));
    EXPECT_FALSE(AnimCameraSeam::SetRigAnimation(worldId, 0));
    ASSERT_TRUE(AnimCameraSeam::SetRigAnimation(worldId, AnimHash("spin")));
    EXPECT_EQ(entity->layers->Layer(0).GetCurrentAnim(), AnimHash("spin"));
    // Switching to what already plays leaves it playing where it is.
    const cAnimControllerBase* head = entity->layers->Layer(0).head;
    ASSERT_TRUE(AnimCameraSeam::SetRigAnimation(worldId, AnimHash("spin")));
    EXPECT_EQ(entity->layers->Layer(0).head, head);

    sys.Start();
    Sim::RunTaskList(2, 0.1f, 0.1f);
    const bMatrix4* skin = AnimCameraSeam::RigSkinningMatrices(worldId, &count);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(count, 3); // the rig root and the part's two bones
    const bMatrix4 first = skin[2];
    Sim::RunTaskList(2, 0.3f, 0.3f);
    skin = AnimCameraSeam::RigSkinningMatrices(worldId, &count);
    EXPECT_NE(std::memcmp(&skin[2], &first, sizeof first), 0) << "the second bone moved with the simulation";
    sys.Stop();

    EXPECT_EQ(sys.ReferenceCount(AnimRigInstanceKey(worldId)), 1);
    AnimCameraSeam::ReleaseRigInstance(worldId);
    EXPECT_EQ(sys.FindEntity(AnimRigInstanceKey(worldId)), nullptr);
}

TEST_F(AnimSysEntityFixture, ChunkStreamsLoadAndUnloadEveryKind)
{
    nrtools::ChunkWriter w;
    nrtools::SkeletonPartSpec body = ChainPart("body", 2);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xA1;
    bank.clips.push_back(SimpleClip(body.id, 2, 3, 30.0f));
    bank.anims.push_back(animtest::Anim("idle", "Cycle", {nrtools::AnimClipEntrySpec{}}));
    w.Begin(kAnimDataChunkId);
    nrtools::WriteSkeletonPartChunk(w, body);
    w.CompressInPlaceChunk({0, 0, 0, 0}); // a padding record between the children
    nrtools::WriteAnimBankChunk(w, bank);
    w.End();
    nrtools::ModelDescSpec desc;
    desc.hash = AnimHash("bodydesc");
    desc.partHashes = {body.id};
    nrtools::WriteModelDescChunk(w, desc);
    std::vector<uint8_t> stream = w.Take();
    bLoadChunks(stream.data(), stream.size(), "anim");
    EXPECT_NE(cSkeletonRegistry::Get()->FindById(body.id), nullptr);
    EXPECT_NE(Bxa().FindBank(0xA1u), nullptr);
    ASSERT_NE(AnimSys::Get()->FindModelDesc(desc.hash), nullptr);
    cAnimEntity* e = AnimSys::Get()->CreateEntityFromDesc(0x06000009u, desc.hash);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->rig->boneCount, 3);
    AnimSys::Get()->ReleaseEntity(0x06000009u);
    bUnloadChunks(stream.data(), stream.size(), "anim", false);
    EXPECT_EQ(cSkeletonRegistry::Get()->FindById(body.id), nullptr);
    EXPECT_EQ(Bxa().FindBank(0xA1u), nullptr);
    EXPECT_EQ(AnimSys::Get()->FindModelDesc(desc.hash), nullptr);
    EXPECT_EQ(AnimSys::Get()->refusedChunks, 0);
}

TEST_F(AnimSysEntityFixture, SecondDescriptorOfAKeyKeepsTheFirstAndEitherUnloadRemovesIt)
{
    nrtools::ModelDescSpec desc;
    desc.hash = AnimHash("d");
    desc.partHashes = {part};
    nrtools::ChunkWriter first, second;
    nrtools::WriteModelDescChunk(first, desc);
    desc.partHashes = {part, part};
    nrtools::WriteModelDescChunk(second, desc);
    std::vector<uint8_t> a = first.Take(), b = second.Take();
    bLoadChunks(a.data(), a.size(), "a");
    bLoadChunks(b.data(), b.size(), "b");
    ASSERT_NE(AnimSys::Get()->FindModelDesc(desc.hash), nullptr);
    EXPECT_EQ(AnimSys::Get()->FindModelDesc(desc.hash)->partHashes.size(), 1u);
    bUnloadChunks(b.data(), b.size(), "b", false);
    EXPECT_EQ(AnimSys::Get()->FindModelDesc(desc.hash), nullptr);
    bUnloadChunks(a.data(), a.size(), "a", false);
}

TEST_F(AnimSysEntityFixture, BadChunksAreRefusedNotRegistered)
{
    nrtools::ChunkWriter w;
    nrtools::SkeletonPartSpec bad = ChainPart("bad", 2);
    bad.boneCountOverride = 70;
    nrtools::WriteSkeletonPartChunk(w, bad);
    nrtools::ModelDescSpec desc;
    desc.hash = AnimHash("baddesc");
    desc.partHashes = {part};
    desc.partCountOverride = 9; // more than its part list holds
    nrtools::WriteModelDescChunk(w, desc);
    nrtools::AnimBankSpec bank;
    bank.hash = 0xA2;
    bank.anims.push_back(animtest::Anim("x", "Cycle", {nrtools::AnimClipEntrySpec{}})); // clip 0 of none
    nrtools::WriteAnimBankChunk(w, bank);
    std::vector<uint8_t> stream = w.Take();
    bLoadChunks(stream.data(), stream.size(), "bad");
    EXPECT_EQ(cSkeletonRegistry::Get()->FindById(bad.id), nullptr);
    EXPECT_EQ(AnimSys::Get()->FindModelDesc(desc.hash), nullptr);
    EXPECT_EQ(Bxa().FindBank(0xA2u), nullptr);
    EXPECT_EQ(AnimSys::Get()->refusedChunks, 3);
    bUnloadChunks(stream.data(), stream.size(), "bad", false);
}

// Shutting the system down empties its report: a refused chunk counted before it is not counted
// again by whatever loads next, whichever test or run ran first.
TEST_F(AnimSysEntityFixture, ShutdownClearsTheRefusedAndMadeCounts)
{
    nrtools::ChunkWriter w;
    nrtools::AnimBankSpec bank;
    bank.hash = 0xA3;
    bank.anims.push_back(animtest::Anim("y", "Cycle", {nrtools::AnimClipEntrySpec{}})); // clip 0 of none
    nrtools::WriteAnimBankChunk(w, bank);
    std::vector<uint8_t> stream = w.Take();
    bLoadChunks(stream.data(), stream.size(), "bad");
    ASSERT_NE(AnimSys::Get()->CreateEntity(0x06000011u, &part, 1), nullptr);
    ASSERT_EQ(AnimSys::Get()->refusedChunks, 1);
    ASSERT_EQ(AnimSys::Get()->EntitiesMade(), 1);
    bUnloadChunks(stream.data(), stream.size(), "bad", false);
    AnimSys::Get()->Shutdown();
    EXPECT_EQ(AnimSys::Get()->refusedChunks, 0);
    EXPECT_EQ(AnimSys::Get()->EntitiesMade(), 0);
    EXPECT_EQ(AnimSys::Get()->MostParts(), 0u);
    EXPECT_EQ(AnimSys::Get()->MostBanks(), 0u);
}

TEST_F(AnimSysEntityFixture, CameraSeamHooksReachTheAnimationSystem)
{
    AnimSys::Get()->Shutdown();
    EXPECT_EQ(cBxaSingleton::Get(), nullptr);
    Seam<ICameras>::Get().CreateAnimationSingletons();
    EXPECT_NE(cBxaSingleton::Get(), nullptr);
    EXPECT_NE(cSkeletonRegistry::Get(), nullptr);
    Seam<ICameras>::Get().StartAnimation();
    EXPECT_NE(AnimSys::Get()->taskHandle, 0);
    Seam<ICameras>::Get().ResetAnimation();
    EXPECT_EQ(AnimSys::Get()->taskHandle, 0);
}
