// Particle clouds as quads: age curves, orientation modes, the batcher's run lists.
#include "game/render/device/eView.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticlePool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Quads caught by the sink below. The sink is a plain function, so it needs a global to write to;
// the fixture empties it before each test.
std::vector<eParticleQuad> gParticleCloudQuads;
bool ParticleCloudRecordQuad(const eParticleQuad& q)
{
    gParticleCloudQuads.push_back(q);
    return true;
}

// Only the last row of the colour curve and the last size term are non-zero, so the expected
// values are those constants whatever the age.
EmitterData ParticleCloudData(uint32_t page, int mode)
{
    EmitterData d;
    d.key = 0x77;
    d.lifetime = 1.0f;
    d.texturePage = page;
    d.orientation = mode;
    const float rows[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1.0f, 0.5f, 0.25f, 0.8f}};
    std::memcpy(d.colourCurve, rows, sizeof rows);
    d.sizeCurve[0] = 0, d.sizeCurve[1] = 0, d.sizeCurve[2] = 0, d.sizeCurve[3] = 2.0f;
    return d;
}

// The size byte goes into bits 4 to 11 and the brightness byte into bits 12 to 19, so 64 for both
// gives 0x40400. Larger inputs are cut to their low byte.
ParticleRecord ParticleCloudParticle(uint16_t life, uint32_t sizeByte, uint32_t brightByte)
{
    ParticleRecord p{};
    p.position[0] = 3, p.position[1] = 4, p.position[2] = 0;
    p.life = life;
    p.packed = (sizeByte & 0xFF) << 4 | (brightByte & 0xFF) << 12;
    return p;
}

// The batcher is shared by the whole program, so each test starts and ends with a new frame, and
// the sink is removed afterwards.
class ParticleCloudDrawFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        eParticleBatcher::Get().BeginFrame();
        eParticleBatcher::Get().SetSink(&ParticleCloudRecordQuad);
        gParticleCloudQuads.clear();
    }
    void TearDown() override
    {
        eParticleBatcher::Get().SetSink(nullptr);
        eParticleBatcher::Get().BeginFrame();
    }
};

} // namespace

TEST(ParticleCloudDraw, BirthGivesLastRowAndConstantSize)
{
    const EmitterData d = ParticleCloudData(1, 0);
    const ParticleRecord p = ParticleCloudParticle(1024, 64, 64); // t = 0; scales 64 / 63.75
    const eParticleQuad q = ParticleQuadOf(p, d, 0, bVector3{0, 0, 0});
    EXPECT_FLOAT_EQ(ParticleAgeFraction(p, 1.0f), 0.0f);
    // A byte is divided by 63.75 to give a scale, so 64 is slightly more than 1 and 255 is exactly
    // 4.
    EXPECT_NEAR(q.size, 2.0f * 64.0f / 63.75f, 1e-5f);
    // u = 64 / 63.75 x 255 = 256: red 1.0 -> 255 (clamped), green 128, blue 64, alpha 204.
    EXPECT_EQ(q.colour, 204u << 24 | 255u << 16 | 128u << 8 | 64u);
    // The particle is at (3, 4, 0) and the eye at the origin: 9 + 16 = 25.
    EXPECT_FLOAT_EQ(q.distanceSquared, 25.0f);
    EXPECT_FALSE(q.hasAxes);
    // Brightness 0: every channel 0, alpha included.
    EXPECT_EQ(ParticleQuadOf(ParticleCloudParticle(1024, 64, 0), d, 0, bVector3{}).colour, 0u);
}

TEST(ParticleCloudDraw, OrientationModesTable)
{
    struct Case {
        int mode;
        bVector3 u, v, n;
    };
    ParticleRecord p = ParticleCloudParticle(0, 0, 0);
    p.angle = 0; // sine 0, cosine 1
    // The velocity has length 2 rather than 1, which shows which modes use it unnormalised: mode 4
    // gives a U of length 2, mode 5 one of length 1.
    p.velocity[0] = 0, p.velocity[1] = 2, p.velocity[2] = 0;
    const Case cases[] = {
        {1, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {2, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {3, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {4, {0, 2, 0}, {0, 0, 1}, {1, 0, 0}},  // v stretches U; normal = dir x up
        {5, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, // up x dir
    };
    for (const Case& c : cases) {
        bVector3 u, v, n;
        ASSERT_TRUE(ParticleQuadAxes(c.mode, p, &u, &v, &n)) << c.mode;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR((&u.x)[k], (&c.u.x)[k], 1e-6f) << "mode " << c.mode;
            EXPECT_NEAR((&v.x)[k], (&c.v.x)[k], 1e-6f) << "mode " << c.mode;
            EXPECT_NEAR((&n.x)[k], (&c.n.x)[k], 1e-6f) << "mode " << c.mode;
        }
    }
    bVector3 u, v, n;
    // Axes exist for modes 1 to 5 only; the values on either side return false.
    EXPECT_FALSE(ParticleQuadAxes(0, p, &u, &v, &n));
    EXPECT_FALSE(ParticleQuadAxes(6, p, &u, &v, &n));
    // Mode 4 at rest: a zero-length U axis.
    p.velocity[1] = 0;
    // A particle at rest is still accepted, and its quad simply has no width.
    ASSERT_TRUE(ParticleQuadAxes(4, p, &u, &v, &n));
    EXPECT_FLOAT_EQ(bLength(u), 0.0f);
}

TEST_F(ParticleCloudDrawFixture, AxesAreScaledBySizeAndFlagged)
{
    EmitterData d = ParticleCloudData(1, 1);
    d.textureFlags = 1;
    ParticleCloud cloud;
    cloud.data = &d;
    // The size byte 255 scales the curve's 2 by 4, so the unit U axis of mode 1 becomes 8 long.
    cloud.Add(ParticleCloudParticle(1024, 255, 64)); // size 2 x 4
    eView view(1);
    cloud.Draw(view);
    ASSERT_EQ(gParticleCloudQuads.size(), 1u);
    const eParticleQuad& q = gParticleCloudQuads[0];
    EXPECT_EQ(q.flags, kParticleQuadTextureFlag | kParticleQuadAxesFlag);
    EXPECT_NEAR(q.u.x, 8.0f, 1e-4f);
    // A texture-flagged quad counts into the second run list.
    ASSERT_EQ(eParticleBatcher::Get().Runs(1).size(), 1u);
    EXPECT_EQ(eParticleBatcher::Get().Runs(1)[0].count, 1u);
    // The first list also receives a run for the page, but with a count of zero.
    EXPECT_EQ(eParticleBatcher::Get().Runs(0)[0].count, 0u);
    // An unknown mode draws nothing.
    d.orientation = 9;
    // The quad count stays at 1 from the earlier draw.
    cloud.Draw(view);
    EXPECT_EQ(gParticleCloudQuads.size(), 1u);
}

TEST_F(ParticleCloudDrawFixture, SamePageAddsNoRunAnotherStartsWhereTheLastEnds)
{
    // The first two clouds share one emitter record and so page 7; the third uses page 9.
    EmitterData a = ParticleCloudData(7, 0), b = ParticleCloudData(9, 0);
    ParticleCloud ca, cb, cc;
    ca.data = &a, cb.data = &a, cc.data = &b;
    for (int i = 0; i < 3; ++i)
        ca.Add(ParticleCloudParticle(500, 63, 63));
    for (int i = 0; i < 2; ++i)
        cb.Add(ParticleCloudParticle(500, 63, 63));
    cc.Add(ParticleCloudParticle(500, 63, 63));
    eView view(1);
    ca.Draw(view);
    cb.Draw(view);
    cc.Draw(view);
    const auto& runs = eParticleBatcher::Get().Runs(0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].page, 7u);
    // Two clouds drawn one after the other on the same page are merged: 3 + 2 = 5 quads.
    EXPECT_EQ(runs[0].count, 5u);
    EXPECT_EQ(runs[1].page, 9u);
    // The new run begins at 0 + 5, right behind the quads of the previous one.
    EXPECT_EQ(runs[1].first, 5u);
    EXPECT_EQ(runs[1].count, 1u);
    EXPECT_EQ(eParticleBatcher::Get().Runs(1).size(), 2u); // both lists follow the pages
    // An empty cloud draws nothing.
    ParticleCloud empty;
    empty.data = &a;
    empty.Draw(view);
    // Still 5 + 1 quads, so the empty cloud added none.
    EXPECT_EQ(eParticleBatcher::Get().QuadCount(), 6u);
}
