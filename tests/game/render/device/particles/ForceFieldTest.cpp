// The wheel-well force field: overlap, capture, steering along the path, release at the end.
#include "game/render/device/particles/ForceField.h"
#include "game/render/device/particles/ParticleEffect.h"

#include <gtest/gtest.h>

namespace {

// A straight path of four points along x, 1 unit apart, radius 0.13.
WheelWellForceField ForceFieldPath(float strength)
{
    WheelWellForceField f(4, 0.13f);
    for (int i = 0; i < 4; ++i)
        f.SetPoint(i, bVector3{float(i), 0.0f, 0.0f});
    f.strength = strength;
    return f;
}

// An emitter whose fade is 0 (always faint enough to steer), lifetime 1 s.
EmitterData ForceFieldFaintEmitter()
{
    EmitterData e;
    e.lifetime = 1.0f;
    e.fade[0] = e.fade[1] = e.fade[2] = e.fade[3] = 0.0f;
    return e;
}

} // namespace

TEST(ForceField, StrengthZeroNeverOverlaps)
{
    WheelWellForceField f = ForceFieldPath(0.0f);
    EXPECT_FALSE(f.Overlaps(bVector3{-10, -10, -10}, bVector3{10, 10, 10}));
    f.strength = 1.0f;
    EXPECT_TRUE(f.Overlaps(bVector3{-10, -10, -10}, bVector3{10, 10, 10}));
    // Boxes that only touch do not overlap.
    EXPECT_FALSE(f.Overlaps(bVector3{3.13f, -1, -1}, bVector3{5, 1, 1}));
    EXPECT_FALSE(f.Overlaps(bVector3{-5, 0.2f, -1}, bVector3{5, 1, 1}));
}

TEST(ForceField, BoxGrowsByRadiusAndEmptyBoxHoldsNothing)
{
    WheelWellForceField empty(8, 0.13f);
    EXPECT_FALSE(empty.Contains(bVector3{0, 0, 0}));
    WheelWellForceField f = ForceFieldPath(1.0f);
    EXPECT_FLOAT_EQ(f.BoxMin().x, -0.13f);
    EXPECT_FLOAT_EQ(f.BoxMax().x, 3.13f);
    EXPECT_FLOAT_EQ(f.BoxMax().z, 0.13f);
    f.ResetBounds();
    EXPECT_FALSE(f.Contains(bVector3{1, 0, 0}));
}

TEST(ForceField, SegmentDistanceCases)
{
    const bVector3 a{0, 0, 0}, b{2, 0, 0};
    EXPECT_FLOAT_EQ(ForceFieldSegmentDistance(bVector3{3, 0, 0}, a, b), 1.0f);  // beyond b
    EXPECT_FLOAT_EQ(ForceFieldSegmentDistance(bVector3{-2, 0, 0}, a, b), 2.0f); // before a
    EXPECT_FLOAT_EQ(ForceFieldSegmentDistance(bVector3{1, 0.5f, 0}, a, b), 0.5f);
}

TEST(ForceField, YoungParticleNearPathIsCapturedAndPushedAlong)
{
    WheelWellForceField f = ForceFieldPath(2.0f);
    const EmitterData e = ForceFieldFaintEmitter();
    bVector3 p{0.05f, 0.1f, 0.0f}, v{0, 0, 0}, drift{0, 0, 0};
    float life = 1024.0f; // new: t = 0
    int16_t state = kForceFieldNotCaptured;
    f.Apply(e, p, v, drift, life, state, 0.5f);
    // Captured: moved to point 0, then pushed towards point 1 by strength x dt = 1.
    EXPECT_EQ(state, 0);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(life, 1024.0f + 512.0f + 512.0f); // life raised twice by trunc(dt x 1024)
}

TEST(ForceField, TieBetweenTwoPointsKeepsLowerIndex)
{
    WheelWellForceField f = ForceFieldPath(1.0f);
    const EmitterData e = ForceFieldFaintEmitter();
    // Exactly between points 1 and 2: the nearest is point 1, so it follows segment 1.
    bVector3 p{1.5f, 0.0f, 0.0f}, v{0, 0, 0}, drift{0, 0, 0};
    float life = 0.0f; // old: t = 1, no capture
    int16_t state = 3;
    f.Apply(e, p, v, drift, life, state, 0.1f);
    EXPECT_EQ(state, 1);
    EXPECT_FLOAT_EQ(p.x, 1.6f);
}

TEST(ForceField, LastPointReleasesTwoRadiiFromPointZero)
{
    WheelWellForceField f = ForceFieldPath(1.0f);
    const EmitterData e = ForceFieldFaintEmitter();
    bVector3 p{3.0f, 0.05f, 0.0f}, v{0, 0, 0}, drift{0, 0, 0};
    float life = 0.0f;
    int16_t state = 2;
    f.Apply(e, p, v, drift, life, state, 0.0f);
    EXPECT_EQ(state, kForceFieldReleased);
    EXPECT_NEAR(p.x, 0.26f, 1e-6f); // towards the last point
    EXPECT_FLOAT_EQ(v.x, 0.1f);      // kicked along the first segment by strength x 0.1
    // Released particles are never steered again.
    bVector3 q{1.5f, 0.0f, 0.0f};
    f.Apply(e, q, v, drift, life, state, 0.1f);
    EXPECT_FLOAT_EQ(q.x, 1.5f);
}

TEST(ForceField, BrightParticleIsNotSteered)
{
    WheelWellForceField f = ForceFieldPath(1.0f);
    EmitterData e = ForceFieldFaintEmitter();
    e.fade[3] = 0.25f; // fade above 0.2 at every age
    bVector3 p{1.5f, 0.0f, 0.0f}, v{0, 0, 0}, drift{0, 0, 0};
    float life = 0.0f;
    int16_t state = 1;
    f.Apply(e, p, v, drift, life, state, 0.1f);
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_EQ(state, 1);
    // Outside the box: nothing either.
    e.fade[3] = 0.0f;
    bVector3 far{1.5f, 5.0f, 0.0f};
    f.Apply(e, far, v, drift, life, state, 0.1f);
    EXPECT_FLOAT_EQ(far.y, 5.0f);
}
