// The part tree's sub-step walk: attachment limits bending particles back (hard stops, soft
// pulls, strain reports), open panels torn off at speed, the air stream pressing on flapping
// parts, and which parts the walk visits.
#include "game/damage/PartTreeUpdate.h"

#include "game/damage/NameKey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

bMatrix4 RotationX(float angle)
{
    bMatrix4 m = IdentityMatrix();
    const float c = std::cos(angle), s = std::sin(angle);
    m.At(1, 1) = c, m.At(1, 2) = s, m.At(2, 1) = -s, m.At(2, 2) = c;
    return m;
}

DamageSettings Settings()
{
    DamageSettings s;
    s.SetDefaults();
    s.gravity[0] = s.gravity[1] = s.gravity[2] = 0.0f;
    return s;
}

// A body with a hood on one latch; the hood's lattice has an anchor particle at the origin and
// an arm reaching along +x.
struct TreeCar {
    PartTree tree;
    TouchedParts touched;
    AttachmentHitContext context;
    PartTreeStep step;
    explicit TreeCar(float reach = 1.0f)
    {
        tree.AddPart(MakeNameKey("BODY"), IdentityMatrix());
        AttachPart& hood = tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix(), kPartWindTearable);
        hood.partId = 4;
        hood.lattice = std::make_unique<DeformLattice>();
        const float p[2][3] = {{0, 0, 0}, {reach, 0, 0}};
        EXPECT_TRUE(hood.lattice->BuildLattice(p, 2, {}, {}, nullptr, 0, Settings(), false));
        std::vector<AttachmentRecord> records(1);
        AttachmentRecord& a = records[0];
        a.flags |= kAttachRigid | kAttachHasLatch;
        a.anchorPartKey = MakeNameKey("BODY");
        a.heldPartKey = MakeNameKey("HOOD");
        a.anchorParticle = 0;
        a.extraParticles = {1};
        tree.SetAttachments(records);
        tree.BuildTree();
        context.tree = &tree;
        context.touched = &touched;
        step.context = &context;
        step.body = IdentityMatrix();
        step.h = 1.0f / 60.0f;
    }
    AttachPart& Hood() { return tree.Part(1); }
    AttachmentRecord& Latch() { return tree.Attachments()[0]; }
    float* Arm() { return Hood().lattice->Particles()[1].position; }
    void Walk()
    {
        for (int i = 0; i < tree.PartCount(); ++i)
            tree.Part(i).flags &= ~uint32_t(kPartVisited);
        tree.Root()->flags |= kPartVisited;
        PartTreeUpdate(*tree.Root(), step);
    }
};

TEST(AttachmentLimits, SwingIsStoppedHardAndPulledBackSoftly)
{
    struct Case {
        int axis;      // 3: yaw (in the x-z plane), 4: pitch (out of it)
        float angle;   // where the arm is put
        float strength;
        float expected;
    } cases[] = {
        {4, 0.1f, 1000.0f, 0.1f},    // free between AMin and BMin
        {4, 1.0f, 0.0f, 0.5f},       // past BMax: the hard stop
        {4, 0.35f, 1000.0f, 0.275f}, // half way into the soft zone: pulled back by half its depth
        {4, -1.0f, 0.0f, -0.5f},     // past AMax on the other side
        {4, -0.35f, 500.0f, -0.3125f},
        {3, 0.8f, 0.0f, 0.5f},       // turned in the plane
        {3, -2.0f, 0.0f, -0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis << " " << c.angle);
        TreeCar car;
        AttachmentRecord& a = car.Latch();
        for (int axis : {3, 4, 5}) { // the other axes leave the arm alone
            float* free = a.constraints[0][axis];
            free[kAMin] = free[kAMax] = -3.5f, free[kBMin] = free[kBMax] = 3.5f;
        }
        float* limits = a.constraints[0][c.axis];
        limits[kAMin] = -0.2f, limits[kAMax] = -0.5f, limits[kBMin] = 0.2f, limits[kBMax] = 0.5f;
        limits[kAStrength] = limits[kBStrength] = c.strength;
        TakeRestAngles(a);
        float* arm = car.Arm();
        if (c.axis == 4)
            arm[0] = 2.0f * std::cos(c.angle), arm[1] = 2.0f * std::sin(c.angle), arm[2] = 0.0f;
        else
            arm[0] = 2.0f * std::cos(c.angle), arm[1] = 0.0f, arm[2] = 2.0f * std::sin(c.angle);
        ApplyAttachmentLimits(a);
        const float got = c.axis == 4 ? std::atan2(arm[1], arm[0]) : std::atan2(arm[2], arm[0]);
        EXPECT_NEAR(got, c.expected, 1e-5f);
        EXPECT_NEAR(std::sqrt(arm[0] * arm[0] + arm[1] * arm[1] + arm[2] * arm[2]), 1.0f, 1e-5f); // rest reach
    }
}

// A rest angle far outside a turn (one the image check would refuse, or a record built in
// memory) must not hang the limit pass: one subtraction of 2 pi no longer changes such a float.
TEST(AttachmentLimits, RestAnglesFarOutsideATurnEndAndLeaveTheArmFinite)
{
    for (float rest : {8.59e9f, -8.59e9f, 1e30f, -3.4e38f, 40.0f * kPi + 0.3f}) {
        SCOPED_TRACE(rest);
        TreeCar car;
        AttachmentRecord& a = car.Latch();
        for (int axis : {3, 4, 5}) {
            float* c = a.constraints[0][axis];
            c[kAMin] = c[kAMax] = -1.0f, c[kBMin] = c[kBMax] = 1.0f;
        }
        TakeRestAngles(a);
        a.restAngles[0][0] = rest;
        a.restAngles[0][1] = rest;
        float* arm = car.Arm();
        arm[0] = std::cos(0.5f), arm[1] = std::sin(0.5f);
        ApplyAttachmentLimits(a);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(arm[k])) << k;
    }
}

TEST(AttachmentLimits, AnglesAreYawAndPitch)
{
    const struct {
        float d[3];
        float yaw, pitch;
    } cases[] = {{{1, 0, 0}, 0, 0}, {{0, 0, 2}, kPi / 2, 0}, {{0, 3, 0}, 0, kPi / 2}, {{-1, 0, 0}, kPi, 0},
                 {{0, 0, 0}, 0, 0}};
    for (const auto& c : cases) {
        float angles[3];
        DirectionAngles(c.d, angles);
        EXPECT_NEAR(angles[0], c.yaw, 1e-6f);
        EXPECT_NEAR(angles[1], c.pitch, 1e-6f);
        EXPECT_EQ(angles[2], 0.0f);
    }
}

TEST(AttachmentLimits, TheActiveLevelAndTheReportThreshold)
{
    TreeCar car;
    AttachmentRecord& a = car.Latch();
    for (int axis : {3, 4, 5}) { // loose, except a stop at 0.1 on the pitch
        float* c = a.constraints[1][axis];
        c[kAMin] = c[kAMax] = -1.0f, c[kBMin] = 1.0f, c[kBMax] = 1.0f;
    }
    a.constraints[1][4][kBMin] = 0.0f, a.constraints[1][4][kBMax] = 0.1f, a.constraints[1][4][kBStrength] = 0.0f;
    a.constraintLevel = 1;
    TakeRestAngles(a);
    float* arm = car.Arm();
    arm[0] = std::cos(0.5f), arm[1] = std::sin(0.5f);
    ApplyAttachmentLimits(a);
    EXPECT_NEAR(std::atan2(arm[1], arm[0]), 0.1f, 1e-5f);
    EXPECT_EQ(a.flags & kAttachStrained, 0); // report threshold 1000: a hard stop is not reported
    a.reportThresholds[1] = 0.5f;
    arm[0] = std::cos(0.5f), arm[1] = std::sin(0.5f);
    ApplyAttachmentLimits(a);
    EXPECT_NE(a.flags & kAttachStrained, 0);
    // The walk reports it once as a touch and clears the flag.
    car.tree.SetPartFree(car.Hood(), true);
    car.Walk();
    EXPECT_EQ(a.flags & kAttachStrained, 0);
    EXPECT_EQ(car.touched.count, 1);
    car.touched.Clear();
    car.Hood().touch = 0;
    car.Walk(); // at rest nothing is bent back
    EXPECT_EQ(car.touched.count, 0);
    arm = car.Arm();
    arm[0] = std::cos(0.5f), arm[1] = std::sin(0.5f);
    car.Walk();
    ASSERT_EQ(car.touched.count, 1);
    EXPECT_EQ(car.touched.ids[0], 4);
    EXPECT_NE(car.Hood().touch & 8, 0);
}

TEST(PartTreeUpdate, AnOpenHoodIsTornOffAtSpeedOnce)
{
    struct Case {
        float mph;
        float degrees;
        bool upsideDown;
        bool latchLoose;
        bool torn;
    } cases[] = {
        {121.0f, 40.0f, false, true, true},
        {119.0f, 40.0f, false, true, false},
        {121.0f, 25.0f, false, true, false},
        {121.0f, 40.0f, true, true, false},
        {121.0f, 40.0f, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mph << " mph " << c.degrees << " degrees");
        TreeCar car;
        if (c.latchLoose)
            car.Latch().flags &= uint8_t(~kAttachLocked);
        car.tree.SetPartFree(car.Hood(), true);
        car.Hood().own = RotationX(c.degrees * kPi / 180.0f);
        car.context.upsideDown = c.upsideDown;
        car.step.bodyVelocity[2] = c.mph / 2.236989974975586f;
        car.Walk();
        EXPECT_EQ((car.Hood().flags & kPartNoFragment) != 0, c.torn); // no fragments here: frozen
        EXPECT_EQ((car.Latch().flags & kAttachBroken) != 0, c.torn);
        EXPECT_EQ(car.context.firstBreak, c.torn); // not launched: the next tear-off waits
    }
}

struct Launches : IPartFragments {
    int count = 0;
    bool Create(AttachPart& part) override
    {
        part.fragment = 0x3000; // a handle no object answers to
        return true;
    }
    void Launch(AttachPart&, const bMatrix4&, const float linear[3], const float*) override
    {
        ++count;
        up = linear[1];
    }
    void PartLeft(AttachPart&) override {}
    float up = 0.0f;
};

TEST(PartTreeUpdate, ATornOffHoodIsThrownUpAndTheNextMayFollow)
{
    TreeCar car;
    Launches fragments;
    car.context.fragments = &fragments;
    car.Latch().flags &= uint8_t(~kAttachLocked);
    car.tree.SetPartFree(car.Hood(), true);
    car.Hood().own = RotationX(0.8f);
    car.step.bodyVelocity[2] = 60.0f;
    int damageUpdates = 0;
    car.step.updatePartDamage = [](AttachPart&, void* user) { ++*static_cast<int*>(user); };
    car.step.user = &damageUpdates;
    car.Walk();
    EXPECT_EQ(fragments.count, 1);
    EXPECT_EQ(fragments.up, 8.0f);
    EXPECT_FALSE(car.context.firstBreak);
    EXPECT_EQ(damageUpdates, 1);
    EXPECT_NE(car.Hood().flags & kPartDetached, 0u);
    car.Walk(); // it is gone: not torn twice
    EXPECT_EQ(fragments.count, 1);
}

TEST(PartTreeUpdate, TheAirStreamPressesOnAFlappingPart)
{
    float heights[2];
    for (int i = 0; i < 2; ++i) {
        TreeCar car;
        car.Latch().windDownForce = i == 0 ? 0.0f : 3.0f;
        car.Latch().anchorParticle = 1; // the arm's end feels the air
        car.tree.SetPartFree(car.Hood(), true);
        car.Arm()[0] = 0.0f, car.Arm()[2] = 1.0f; // ahead of the body's centre
        car.step.bodyVelocity[2] = 20.0f;         // driving forward
        car.Walk();
        heights[i] = car.Arm()[1];
    }
    // (ahead × right) is up: h² × 20 × 3.
    EXPECT_NEAR(heights[1] - heights[0], (1.0f / 3600.0f) * 20.0f * 3.0f, 1e-6f);
}

TEST(PartTreeUpdate, OnlyFreeOrSkippedChildrenAreWalked)
{
    TreeCar car;
    car.Latch().reportThresholds[0] = 0.0f;
    car.Latch().constraints[0][5][kBMax] = 0.0f;
    TakeRestAngles(car.Latch());
    float* arm = car.Arm();
    arm[0] = 0.0f, arm[1] = 1.0f; // swung 90 degrees
    car.Walk();                   // held fast: not walked, not limited
    EXPECT_FLOAT_EQ(car.Arm()[1], 1.0f);
    EXPECT_EQ(car.Hood().flags & kPartVisited, 0u);
    car.tree.SetPartFree(car.Hood(), true);
    arm = car.Arm();
    arm[0] = 0.0f, arm[1] = 1.0f;
    car.Walk();
    EXPECT_NE(car.Hood().flags & kPartVisited, 0u);
    EXPECT_NEAR(car.Arm()[1], 0.0f, 1e-5f);
    EXPECT_NEAR(car.Arm()[0], 1.0f, 1e-5f);
}

} // namespace
