/*
 * Builds collision packs as byte streams, loads them through WCollisionAssets and checks what
 * comes of them: the pack found by section number, the fixed bodies in the world and the ground
 * height a downward ray finds. A pack points into the bytes it was loaded from, so the fixture
 * keeps each chunk alive while its pack is loaded. The tests cover repeated loading, reloading at
 * a new address, damaged input, instance placement and the state left after unloading or shutdown.
 */
#include "game/world/WCollisionAssets.h"

#include "WorldCollisionTestSupport.h"
#include "game/physics/hkSKDBinaryPackfileReader.h"
#include "game/world/public/WWorldRay.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

#include <gtest/gtest.h>

using namespace world_test;
using nrtools::CollisionInstanceSpec;
using nrtools::CollisionPackfileSpec;

namespace {

class CollisionPackTest : public WorldFixture {
protected:
    // Key 0 is a 10 m square and 0x2020, two space characters, a 4 m square. The different sizes
    // let a ray tell which mesh an instance got.
    std::vector<CollisionPackfileSpec> Packfiles()
    {
        return {{0, MeshPackfile(FlatSquare(0, 0, 10, 10, 0))}, {0x2020, MeshPackfile(FlatSquare(0, 0, 4, 4, 0))}};
    }
};

} // namespace

TEST_F(CollisionPackTest, LoadingAPackMakesAFixedBodyPerInstance)
{
    AlignedBytes& chunk = Keep(CollisionPack(12, {At(100, 5, 200), At(-50, 1, 30), At(7, 0, 7, 0xFFFF)}, Packfiles(), 3));
    ASSERT_TRUE(WCollisionAssets::LoadPack(chunk.Chunk()));
    const WCollisionPack* pack = WCollisionAssets::Get()->Pack(12);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->instanceCount, 3u);
    EXPECT_EQ(pack->siCount, 3u);
    ASSERT_EQ(GetWorldFixedBodies().size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(pack->contents[i], nullptr);
        ASSERT_NE(pack->bodies[i], nullptr);
        EXPECT_TRUE(pack->bodies[i]->InWorld());
    }
    const hkVector4& p = pack->bodies[0]->GetBody()->getPosition();
    EXPECT_EQ(p.v[0], 100.0f);
    EXPECT_EQ(p.v[1], 5.0f);
    EXPECT_EQ(p.v[2], 200.0f);
    // Instance 2 names packfile 0xFFFF: the item "hk  ", the 4 m square.
    EXPECT_NE(pack->contents[2], pack->contents[0]);
    EXPECT_EQ(pack->contents[0], pack->contents[1]); // one packfile, read once
    float height = 0;
    EXPECT_TRUE(WWorldRay::GroundHeightBelow(bVector3{103, 50, 203}, &height, nullptr));
    EXPECT_NEAR(height, 5.0f, 1e-4f);
    // The third instance sits at (7, 0, 7), so its 4 m square ends at 11: 10 hits and 12 misses,
    // although the 10 m square would have covered 12.
    EXPECT_TRUE(WWorldRay::GroundHeightBelow(bVector3{10, 50, 10}, &height, nullptr));
    EXPECT_FALSE(WWorldRay::GroundHeightBelow(bVector3{12, 50, 12}, &height, nullptr)); // past the 4 m square
}

TEST_F(CollisionPackTest, LoadingTheSameSectionTwiceLeavesOnePackAndOneSetOfBodies)
{
    AlignedBytes& first = Keep(CollisionPack(4, {At(0, 0, 0), At(20, 0, 0)}, Packfiles()));
    AlignedBytes& second = Keep(CollisionPack(4, {At(40, 0, 0)}, Packfiles()));
    ASSERT_TRUE(WCollisionAssets::LoadPack(first.Chunk()));
    ASSERT_TRUE(WCollisionAssets::LoadPack(first.Chunk()));
    ASSERT_TRUE(WCollisionAssets::LoadPack(second.Chunk()));
    EXPECT_EQ(WCollisionAssets::Get()->PackCount(), 1u);
    // These two bodies are the first pack's. The second chunk, with one instance for the same
    // section, was accepted but neither replaced nor extended it.
    EXPECT_EQ(GetWorldFixedBodies().size(), 2u);
    // Unloading takes every body out and clears the pack; a second unload does nothing.
    ASSERT_TRUE(WCollisionAssets::UnloadPack(first.Chunk()));
    EXPECT_EQ(WCollisionAssets::Get()->Pack(4), nullptr);
    EXPECT_TRUE(GetWorldFixedBodies().empty());
    EXPECT_TRUE(WCollisionAssets::UnloadPack(first.Chunk()));
    float height;
    // This point lay over the first instance, so the miss shows that ray queries have lost the
    // body too.
    EXPECT_FALSE(WWorldRay::GroundHeightBelow(bVector3{5, 50, 5}, &height, nullptr));
}

TEST_F(CollisionPackTest, APackReloadedAtAnotherAddressRebindsItsPackfiles)
{
    AlignedBytes& chunk = Keep(CollisionPack(9, {At(0, 2, 0)}, Packfiles()));
    ASSERT_TRUE(WCollisionAssets::LoadPack(chunk.Chunk()));
    ASSERT_TRUE(WCollisionAssets::UnloadPack(chunk.Chunk()));
    // The bytes as the first load left them (tree fixed up, packfiles read), at a new address.
    std::unique_ptr<AlignedBytes> moved = chunk.Moved();
    // Drops the old bytes, so nothing used from here on may still depend on their address.
    chunks.clear();
    ASSERT_TRUE(WCollisionAssets::LoadPack(moved->Chunk()));
    const WCollisionPack* pack = WCollisionAssets::Get()->Pack(9);
    ASSERT_NE(pack, nullptr);
    ASSERT_NE(pack->contents[0], nullptr);
    // The contents are used in place: the pointer has to fall inside the moved chunk, not at the
    // address stored by the first load.
    EXPECT_GE(reinterpret_cast<const uint8_t*>(pack->contents[0]), moved->Data());
    EXPECT_LT(reinterpret_cast<const uint8_t*>(pack->contents[0]), moved->Data() + moved->Size());
    EXPECT_EQ(pack->contents[0]->arrSurfaceLookup.data[1], 0x2222u);
    float height = 0;
    EXPECT_TRUE(WWorldRay::GroundHeightBelow(bVector3{5, 50, 5}, &height, nullptr));
    EXPECT_NEAR(height, 2.0f, 1e-4f);
    // `moved` is freed when the test body ends, before TearDown runs, so its pack has to be
    // unloaded here.
    ASSERT_TRUE(WCollisionAssets::UnloadPack(moved->Chunk()));
}

TEST_F(CollisionPackTest, InstanceWithoutItsPackfileGetsNoBody)
{
    AlignedBytes& chunk = Keep(CollisionPack(3, {At(0, 0, 0, 5), At(0, 0, 30)}, Packfiles()));
    ASSERT_TRUE(WCollisionAssets::LoadPack(chunk.Chunk()));
    const WCollisionPack* pack = WCollisionAssets::Get()->Pack(3);
    // Packfile 5 is not in the pack. The slot stays null instead of closing up, so the second
    // instance keeps index 1.
    EXPECT_EQ(pack->contents[0], nullptr);
    EXPECT_EQ(pack->bodies[0], nullptr);
    EXPECT_NE(pack->bodies[1], nullptr);
    EXPECT_EQ(GetWorldFixedBodies().size(), 1u);
}

TEST_F(CollisionPackTest, BadPacksAreRefused)
{
    const std::vector<uint8_t> good = CollisionPack(5, {At(0, 0, 0)}, Packfiles());
    // Stream offsets: chunk header 8 + pad 8, payload header 16, then the tree: the root at 0, its
    // items ci, si, hk0, hk (16 bytes each) from 16.
    const size_t tree = 32, ci = tree + 16, hk0 = tree + 48;
    // Each case overwrites one 32-bit word in a fresh copy of the good pack, so a refusal comes
    // from that word alone. With tree at 32, ci is 48 and hk0 is 80; the two cases at 16 and 20
    // change the payload header instead.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"section index 26000", 16 + 4, 26000},
        {"instances past the chunk", ci + 8, 4000},
        {"packfile larger than the chunk", hk0 + 4, 0xFFFF00u},
        {"data size past the chunk", 16, 0x100000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        AlignedBytes& chunk = Keep(bytes);
        // True does not mean that a pack was loaded. The result is false for a foreign chunk id,
        // as at the end of this test, while a damaged pack is consumed and leaves nothing behind.
        EXPECT_TRUE(WCollisionAssets::LoadPack(chunk.Chunk())) << c.what;
        EXPECT_EQ(WCollisionAssets::Get()->PackCount(), 0u) << c.what;
        EXPECT_TRUE(GetWorldFixedBodies().empty()) << c.what;
    }
    // A packfile whose bytes are damaged: the instance stays without a body.
    std::vector<uint8_t> bytes = good;
    uint32_t hkData;
    std::memcpy(&hkData, bytes.data() + hk0 + 12, 4);
    // `tree` cancels out, leaving hk0 + hkData: the last word of an item record counts from the
    // start of that record. An hkData of 64 would put the packfile at 80 + 64 = 144.
    const size_t packfile = tree + hk0 - tree + hkData; // relative to its item record
    // Flipping all eight bits changes the byte whatever it held.
    bytes[packfile] ^= 0xFF; // the magic word
    AlignedBytes& chunk = Keep(bytes);
    EXPECT_TRUE(WCollisionAssets::LoadPack(chunk.Chunk()));
    // Unlike the cases above, the pack itself is registered; the damage costs only the instance
    // that uses the packfile.
    ASSERT_NE(WCollisionAssets::Get()->Pack(5), nullptr);
    EXPECT_EQ(WCollisionAssets::Get()->Pack(5)->bodies[0], nullptr);
    // Not the pack's chunk id.
    std::vector<uint8_t> other = good;
    other[0] = 0x02;
    EXPECT_FALSE(WCollisionAssets::LoadPack(Keep(other).Chunk()));
}

TEST_F(CollisionPackTest, InstancePlacementFollowsItsAxes)
{
    // The expected position is the negated dot product of the translation with each axis. In the
    // second row t.x = -3, t.y = 2 and t.z = 1 (the dot products with the x, y and z axes) give
    // (3, -2, -1). In the last row flag 2 makes y = z x x = (-1, 0, 0), so the middle value
    // becomes 1 instead of the -2 of the row before. The row with flag 1 has y = (0, 1, 0) either
    // way.
    struct Case {
        uint8_t flags;
        float x[3], z[3], t[3];
        bVector3 y, position;
    } cases[] = {
        {0, {1, 0, 0}, {0, 0, 1}, {1, 2, 3}, {0, 1, 0}, {-1, -2, -3}},
        // A quarter turn about y: x axis (0, 0, -1), z axis (1, 0, 0); y = z x x = (0, 1, 0).
        {1, {0, 0, -1}, {1, 0, 0}, {1, 2, 3}, {0, 1, 0}, {3, -2, -1}},
        // Without the flag the y axis stays (0, 1, 0) even for a tilted pair.
        {0, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {0, 1, 0}, {-2, -2, -3}},
        {2, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-1, 0, 0}, {-2, 1, -3}},
    };
    for (const Case& c : cases) {
        CollisionInstanceSpec s;
        std::memcpy(s.xAxis, c.x, 12);
        std::memcpy(s.zAxis, c.z, 12);
        std::memcpy(s.translation, c.t, 12);
        s.flags = c.flags;
        const std::vector<uint8_t> bytes = nrtools::WriteCollisionInstances({s});
        const WCollisionInstance instance(bytes.data());
        const bVector3 y = instance.YAxis(), p = instance.BodyPosition();
        EXPECT_TRUE(y == c.y) << int(c.flags) << ": " << y.x << "," << y.y << "," << y.z;
        EXPECT_TRUE(p == c.position) << int(c.flags) << ": " << p.x << "," << p.y << "," << p.z;
        const bMatrix4 m = instance.BodyMatrix(true);
        // The matrix carries the stored translation as it is, not the body position computed
        // above; passing false leaves it out.
        EXPECT_EQ(m.v3.x, c.t[0]);
        EXPECT_EQ(m.v3.w, 1.0f);
        EXPECT_EQ(instance.BodyMatrix(false).v3.x, 0.0f);
    }
}

TEST_F(CollisionPackTest, ShutdownReleasesPacksRegistryAndGrid)
{
    // Create alone is enough to bring up the grid maker, before any pack is loaded.
    WCollisionAssets::Create();
    EXPECT_NE(WGridMaker::Existing(), nullptr);
    AlignedBytes& chunk = Keep(CollisionPack(1, {At(0, 0, 0)}, Packfiles()));
    ASSERT_TRUE(WCollisionAssets::LoadPack(chunk.Chunk()));
    EXPECT_EQ(GetWorldFixedBodies().size(), 1u);
    WorldCollision::Shutdown();
    EXPECT_EQ(WCollisionAssets::Get(), nullptr);
    EXPECT_EQ(WGridMaker::Existing(), nullptr);
    EXPECT_TRUE(GetWorldFixedBodies().empty());
    // Shutdown stops at the collision assets: the world and the physics world outlive it.
    EXPECT_NE(WWorld::Get(), nullptr);
    EXPECT_NE(GetPhysicsWorld(), nullptr);
}

TEST_F(CollisionPackTest, APackfileWithoutUsableContentsIsForgottenWithItsPack)
{
    // A packfile the reader accepts whose contents lie past its objects.
    std::vector<uint8_t> packfile = MeshPackfile(FlatSquare(0, 0, 10, 10, 0));
    // Close to the largest int32_t but still positive, so the offset is too large rather than
    // negative.
    const int32_t past = 0x7FFF0000;
    std::memcpy(packfile.data() + offsetof(hkSKDPackfileHeader, contentsSectionOffset), &past, 4);
    AlignedBytes& chunk = Keep(CollisionPack(6, {At(0, 0, 0)}, {{0, packfile}}));
    ASSERT_TRUE(WCollisionAssets::LoadPack(chunk.Chunk()));
    const WCollisionPack* pack = WCollisionAssets::Get()->Pack(6);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->contents[0], nullptr);
    EXPECT_EQ(pack->bodies[0], nullptr);
    ASSERT_EQ(pack->packfiles.size(), 1u);
    // Copied out before unloading, because `pack` must not be used afterwards. The header lies in
    // the chunk's bytes, which the fixture still holds, so it can be inspected after the pack is
    // gone.
    hkSKDPackfileHeader* h = pack->packfiles[0];
    // The reader has marked the packfile as patched even though its contents were unusable, so
    // unloading must clear the mark for packfiles that gave no body as well.
    EXPECT_TRUE(hkSKDBinaryPackfileReader::IsPatchedHere(h));
    // Once the pack goes, the memory's next use must read the packfile afresh.
    ASSERT_TRUE(WCollisionAssets::UnloadPack(chunk.Chunk()));
    EXPECT_FALSE(hkSKDBinaryPackfileReader::IsPatchedHere(h));
}
