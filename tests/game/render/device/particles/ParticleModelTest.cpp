// Particle models: age curves, facing and spinning rotations, frame-ring exhaustion.
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/device/materials/eLocalLight.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticleModel.h"
#include "game/render/device/particles/ParticlePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// World and light are kept by value: the drawing code takes them from the frame ring, whose memory
// does not last as long as the recorded calls.
struct ParticleModelCall {
    eModel* model;
    bMatrix4 world;
    eLocalLight light;
    uint32_t flags;
};
// The submit hook is a plain function pointer with no user data, so the recorder needs a global to
// write to; SetUp empties it for each fixture test.
std::vector<ParticleModelCall> gParticleModelCalls;

void ParticleModelRecord(eView&, eModel* model, const bMatrix4* world, const eLocalLight* light, uint32_t flags)
{
    gParticleModelCalls.push_back(ParticleModelCall{model, *world, *light, flags});
}

// Curves are cubics in the aged fraction f (0 at birth, 1 at expiry) with the constant term last.
// Size goes from 2 to 3, and red is 0.25 + 0.5 f, from 0.25 to 0.75.
EmitterData ParticleModelData()
{
    EmitterData d;
    d.key = 0x5151;
    d.lifetime = 2.0f;
    // K3 (the last row) is the colour at birth.
    const float rows[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.75f, 1.0f}};
    std::memcpy(d.colourCurve, rows, sizeof rows);
    d.sizeCurve[0] = 0, d.sizeCurve[1] = 0, d.sizeCurve[2] = 1.0f, d.sizeCurve[3] = 2.0f; // 2 + f
    return d;
}

// Packs bit 0 as zero (not reversed), the spin axis in bits 1 to 3, the size byte in bits 4 to 11
// and the brightness byte in bits 12 to 19. Axis 5 with size byte 255 gives 0xFFA. The masks keep
// an oversized argument out of its neighbour's bits.
ParticleRecord ParticleModelParticle(uint16_t life, uint32_t sizeByte, uint32_t brightByte, uint32_t axis = 0)
{
    ParticleRecord p{};
    p.position[0] = 10, p.position[1] = 0, p.position[2] = 0;
    p.life = life;
    p.packed = (axis & 7) << 1 | (sizeByte & 0xFF) << 4 | (brightByte & 0xFF) << 12;
    return p;
}

class ParticleModelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        eFrameMallocBuffer::Init(1 << 16, 0);
        eResetParticleModelsForTests();
        // Installed after the reset, so nothing the reset does can drop the recorder.
        eSetParticleModelSubmit(&ParticleModelRecord);
        gParticleModelCalls.clear();
    }
    void TearDown() override
    {
        eResetParticleModelsForTests();
        eFrameMallocBuffer::Free();
    }
};

} // namespace

TEST(ParticleModel, NewParticleHasLastColourRowAndConstantSize)
{
    const EmitterData d = ParticleModelData();
    bMatrix4 r;
    bIdentityMatrix(&r);
    // A new particle: remaining life = lifetime x 1024. Size byte 255 = 4.0, brightness 64 ~ 1.004.
    const ParticleModelPose pose = ParticleModelPoseOf(ParticleModelParticle(2048, 255, 64), d, r);
    // The curve's 2 at f = 0 times the byte's factor 4 gives 8, which is also the diagonal of the
    // world matrix, as the rotation is the identity.
    EXPECT_NEAR(pose.size, 2.0f * 4.0f, 1e-4f);
    const float b = 64 * kParticleScaleFactor;
    EXPECT_NEAR(pose.colour.x, 0.25f * b, 1e-5f);
    EXPECT_NEAR(pose.colour.z, 0.75f * b, 1e-5f);
    EXPECT_FLOAT_EQ(pose.colour.w, 1.0f); // 1.004 clamped
    EXPECT_NEAR(pose.world.At(0, 0), 8.0f, 1e-4f);
    EXPECT_FLOAT_EQ(pose.world.At(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(pose.world.At(3, 0), 10.0f);
    EXPECT_FLOAT_EQ(pose.world.At(3, 3), 1.0f);
    // Brightness 255 (factor 4): every channel clamps to 1; an expired one (f = 1) has size 3.
    const ParticleModelPose old = ParticleModelPoseOf(ParticleModelParticle(0, 255, 255), d, r);
    // At f = 1 red is 0.75 x 4 = 3 before the clamp.
    EXPECT_FLOAT_EQ(old.colour.x, 1.0f);
    EXPECT_NEAR(old.size, 3.0f * 4.0f, 1e-4f);
}

TEST(ParticleModel, FacingRotationAndZeroDirection)
{
    bMatrix4 r;
    // d is the horizontal direction from the camera (second point) to the particle (first), at
    // unit length: (0, 5) becomes (0, 1), which leaves the identity. Height plays no part.
    ParticleFacingRotation(&r, bVector3{0, 5, 0}, bVector3{0, 0, 0}); // d = (0, 1)
    EXPECT_FLOAT_EQ(r.At(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(r.At(0, 0), 1.0f);
    // Straight above the camera: d = (1, 0) gives row 0 = (0, -1, 0), row 1 = (1, 0, 0).
    ParticleFacingRotation(&r, bVector3{3, 4, 10}, bVector3{3, 4, 0});
    // Both points share x and y, so there is no horizontal direction to normalise; the fixed d
    // keeps the matrix a proper rotation instead of a division by zero.
    EXPECT_FLOAT_EQ(r.At(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(r.At(0, 1), -1.0f);
    EXPECT_FLOAT_EQ(r.At(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(r.At(2, 2), 1.0f);
}

TEST(ParticleModel, SpinAxisFiveTurnsAboutNegativeZ)
{
    ParticleRecord p = ParticleModelParticle(0, 0, 0, 5);
    // Angles are 16-bit with 65536 to the full turn.
    p.angle = 16384; // a quarter turn
    bMatrix4 r;
    ParticleSpinningRotation(&r, p);
    // The axis (almost -z) stays where it is; the x axis turns a quarter turn within the x-y plane.
    const bVector3 axis = kParticleSpinAxes[5];
    bVector3 turned;
    // A rotation leaves its own axis unchanged, so this shows which axis was used without
    // depending on the angle.
    bRotateVector(&axis, &r, &turned);
    EXPECT_NEAR(turned.z, axis.z, 1e-5f);
    EXPECT_LT(axis.z, -0.999f);
    // Only the size of the turn is checked here, not its sense. The tolerance of 0.02 allows for
    // an axis that is not exactly -z.
    EXPECT_NEAR(std::fabs(r.At(0, 1)), 1.0f, 0.02f);
    EXPECT_NEAR(r.At(0, 0), 0.0f, 0.02f);
}

TEST_F(ParticleModelFixture, DrawsEveryParticleWithKindTwoLightAndBindsTheModel)
{
    EmitterData d = ParticleModelData();
    // Ties the emitter's key to a model name hash and a model slot, 3; drawing looks it up through
    // the cloud's data and binds that slot's model to the hash.
    eSetParticleModelAttrib(d.key, ParticleModelAttrib{0xABCD1234u, 3});
    ParticleCloud cloud;
    cloud.data = &d;
    for (int i = 0; i < 3; ++i)
        cloud.Add(ParticleModelParticle(uint16_t(1000 + i), 63, 63, uint32_t(i)));
    eView view(1);
    EXPECT_EQ(DrawParticleModelsSpinning(cloud, view), 3);
    ASSERT_EQ(gParticleModelCalls.size(), 3u);
    EXPECT_EQ(gParticleModelCalls[0].model, eParticleModel(3));
    EXPECT_EQ(eParticleModel(3)->GetNameHash(), 0xABCD1234u);
    EXPECT_EQ(gParticleModelCalls[0].light.kind, 2u);
    EXPECT_EQ(gParticleModelCalls[0].flags, kParticleModelDrawFlags);
    // The recorder now holds further calls behind the first three, so this pass is judged by its
    // return value alone.
    EXPECT_EQ(DrawParticleModelsFacing(cloud, view), 3);
}

TEST_F(ParticleModelFixture, ExhaustedFrameRingEndsTheBatch)
{
    EmitterData d = ParticleModelData();
    ParticleCloud cloud;
    cloud.data = &d;
    // A full cloud makes sure the batch ends for lack of memory and not for lack of particles.
    for (int i = 0; i < kCloudCapacity; ++i)
        cloud.Add(ParticleModelParticle(1000, 63, 63));
    // Leave 256 bytes of the half: room for two particles (a 64-byte matrix and a 48-byte light each).
    eFrameMallocBuffer::Init(2 * 16384, 0);
    // Each half has 16384 bytes and 16 x 1008 = 16128 are taken. Two particles use 2 x 112 = 224
    // of the remaining 256, and the 32 left cannot hold a third matrix.
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(eFrameMalloc(1008), nullptr);
    eView view(1);
    // The return value counts the particles drawn before the ring ran out, and the overflow stays
    // visible in the buffer's flag.
    EXPECT_EQ(DrawParticleModelsFacing(cloud, view), 2);
    EXPECT_TRUE(eFrameMallocBuffer::Overflowed());
}
