#include "game/vehicle/Articulation.h"

#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PhysicsIntegration.h"
#include "game/physics/scgTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Dynamics;
using namespace Dynamics::Articulation;

bVector4 QMul(const bVector4& a, const bVector4& b)
{
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}
bVector3 QRotate(const bVector4& q, const bVector3& v)
{
    const bVector4 r = QMul(QMul(q, bVector4{v.x, v.y, v.z, 0}), bVector4{-q.x, -q.y, -q.z, q.w});
    return {r.x, r.y, r.z};
}
bVector4 AboutY(float turns)
{
    const float h = float(M_PI) * turns;
    return {0, std::sin(h), 0, std::cos(h)};
}
float Distance(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The interface table a test body registers on (made before the interface).
struct Table {
    UCOM::Object table;
};

// A body held in plain fields; it counts the velocity writes it gets.
class PlainBody : public Table, public IDynamicsEntity {
public:
    PlainBody() : IDynamicsEntity(&table) {}
    void GetPosition(bVector3* out) const override { *out = position; }
    void SetPosition(const bVector3& p) override { position = p; }
    void GetAngularVelocity(bVector3* out) const override { *out = angular; }
    void SetAngularVelocity(const bVector3& v) override
    {
        angular = v;
        ++velocityWrites;
    }
    void GetLinearVelocity(bVector3* out) const override { *out = linear; }
    void SetLinearVelocity(const bVector3& v) override
    {
        linear = v;
        ++velocityWrites;
    }
    void GetTransform(bMatrix4* out) const override
    {
        const bVector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = 0; k < 3; ++k) {
            const bVector3 a = QRotate(orientation, axes[k]);
            (*out)[k] = bVector4{a.x, a.y, a.z, 0};
        }
        out->v3 = bVector4{position.x, position.y, position.z, 1};
    }
    void SetOrientation(const bMatrix4&) override {}
    void GetOrientation(bVector4* out) const override { *out = orientation; }
    void SetOrientation(const bVector4& q) override { orientation = q; }
    void GetInertia(bVector3* out) const override { *out = inertia; }
    float GetMass() const override { return mass; }
    void GetCenterOfMass(bVector3* out) const override { *out = bVector3{0, 0, 0}; }
    bool IsAnchored() const override { return anchored; }

    bVector3 Anchor(const bVector3& local) const { return QRotate(orientation, local) + position; }

    bVector3 position{0, 0, 0};
    bVector4 orientation{0, 0, 0, 1};
    bVector3 linear{0, 0, 0};
    bVector3 angular{0, 0, 0};
    bVector3 inertia{1, 1, 1};
    float mass = 1.0f;
    bool anchored = false;
    int velocityWrites = 0;
};

class ArticulationTest : public ::testing::Test {
protected:
    void SetUp() override { ResetForTests(); }
    void TearDown() override { ResetForTests(); }
};

TEST_F(ArticulationTest, IdsRunOneFiveNineAndANewJointForABodyReplacesItsOldOne)
{
    PlainBody a, b, c, d, e, f;
    EXPECT_EQ(CreateJoint(&a, {0, 0, 0}, &b, {0, 0, 0}, 0), 1);
    EXPECT_EQ(CreateJoint(&c, {0, 0, 0}, &d, {0, 0, 0}, 0), 5);
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ASSERT_NE(AddConstraint(5, &c, identity, 10, 10, {0, 0, 1}, 0), nullptr);
    EXPECT_EQ(AddConstraint(3, &c, identity, 10, 10, {0, 0, 1}, 0), nullptr); // no joint has id 3
    EXPECT_TRUE(IsJointed(&d));
    // d gets a new partner: its joint with c and that joint's constraint go.
    EXPECT_EQ(CreateJoint(&e, {0, 0, 0}, &d, {0, 0, 0}, 0), 9);
    EXPECT_EQ(FindJoint(5), nullptr);
    EXPECT_FALSE(IsJointed(&c));
    EXPECT_EQ(GetJoints().size(), 2u);
    EXPECT_EQ(CreateJoint(&f, {0, 0, 0}, nullptr, {0, 0, 0}, 0), 0);
    RemoveJoints(&a);
    EXPECT_EQ(FindJoint(1), nullptr);
    EXPECT_FALSE(IsJointed(&b));
    ASSERT_NE(FindJoint(9), nullptr);
}

// The joint-kill event asks the physics integration, which reaches the solver.
TEST_F(ArticulationTest, KillingAnEntitysJointsThroughThePhysicsRemovesThem)
{
    InstallPhysicsIntegration();
    PlainBody a, b;
    CreateJoint(&a, {0, 0, 0}, &b, {0, 0, 0}, 0);
    Seam<IPhysics>::Get().KillJointsOf(&b);
    EXPECT_FALSE(IsJointed(&a));
    EXPECT_TRUE(GetJoints().empty());
}

TEST_F(ArticulationTest, APinnedLeverBStaysAndLeverAIsMovedOntoIt)
{
    PlainBody a, b;
    a.position = {0, 0, 0};
    b.position = {3, 1, 0};
    b.orientation = AboutY(0.1f);
    const bVector3 localA{1, 0, 0}, localB{0, 0, 1};
    CreateJoint(&a, localA, &b, localB, kPinB);
    const bVector3 target = b.Anchor(localB);
    SolveAll();
    EXPECT_EQ(b.position, (bVector3{3, 1, 0}));
    EXPECT_EQ(b.orientation.y, AboutY(0.1f).y);
    EXPECT_LT(Distance(a.Anchor(localA), target), 1e-5f);
}

TEST_F(ArticulationTest, EqualMassesMeetAtTheMidpointEachTurningHalfWay)
{
    PlainBody a, b;
    a.position = {0, 0, 0};
    b.position = {4, 0, 0};
    // Both levers point along +z; the midpoint of the anchors (0,0,1) and (4,0,1) is (2,0,1).
    CreateJoint(&a, {0, 0, 1}, &b, {0, 0, 1}, 0);
    SolveAll();
    const bVector3 mid{2, 0, 1};
    EXPECT_LT(Distance(a.Anchor({0, 0, 1}), mid), 1e-5f);
    EXPECT_LT(Distance(b.Anchor({0, 0, 1}), mid), 1e-5f);
    // The lever of a turned toward the midpoint by half of the arc from +z to the direction of
    // (2, 0, 1): the half-way quaternion e + q*e normalised is the rotation by half the angle.
    const float full = std::atan2(2.0f, 1.0f);
    const float turned = 2.0f * std::atan2(a.orientation.y, a.orientation.w);
    EXPECT_NEAR(turned, full * 0.5f, 1e-5f);
    const float turnedB = 2.0f * std::atan2(b.orientation.y, b.orientation.w);
    EXPECT_NEAR(turnedB, -full * 0.5f, 1e-5f);
}

TEST_F(ArticulationTest, TheVelocitySolveBringsTheJointPointsToOneVelocity)
{
    struct Case {
        const char* name;
        float massA, massB;
        bool anchoredA, pinA;
    } cases[] = {
        {"free pair", 1000.0f, 3000.0f, false, false},
        {"immovable a", 1000.0f, 3000.0f, true, false},
        {"pinned a", 1000.0f, 3000.0f, false, true},
    };
    for (const Case& c : cases) {
        ResetForTests();
        PlainBody a, b;
        a.mass = c.massA;
        b.mass = c.massB;
        a.anchored = c.anchoredA;
        a.linear = {2, 0, 0};
        b.linear = {-2, 0, 0};
        CreateJoint(&a, {0, 0, 0}, &b, {0, 0, 0}, c.pinA ? uint32_t(kPinA) : 0u);
        SolveAll();
        if (c.pinA) {
            // Only the free body is solved: its joint point comes to rest.
            EXPECT_EQ(a.linear.x, 2.0f) << c.name;
            EXPECT_NEAR(b.linear.x, 0.0f, 1e-4f) << c.name;
        } else if (c.anchoredA) {
            // The immovable side keeps its motion, the other follows it.
            EXPECT_EQ(a.linear.x, 2.0f) << c.name;
            EXPECT_NEAR(b.linear.x, 2.0f, 1e-4f) << c.name;
        } else {
            EXPECT_NEAR(a.linear.x, b.linear.x, 1e-4f) << c.name;
            // Momentum is kept: 1000 * 2 - 3000 * 2 = 4000 * v.
            EXPECT_NEAR(a.linear.x, -1.0f, 1e-4f) << c.name;
        }
    }
}

TEST_F(ArticulationTest, NothingIsWrittenWhenThereIsNothingToCancelOrNoMass)
{
    PlainBody a, b;
    b.mass = 0.0f;
    b.linear = {5, 0, 0};
    CreateJoint(&a, {0, 0, 0}, &b, {0, 0, 0}, kPinA);
    SolveAll();
    EXPECT_EQ(b.velocityWrites, 0);
    EXPECT_EQ(b.linear.x, 5.0f);
    b.mass = 1.0f;
    b.linear = {0, 0, 0};
    SolveAll();
    EXPECT_EQ(b.velocityWrites, 0);
    EXPECT_EQ(a.velocityWrites, 0);
}

// With the own lever pinned, a limit of +-10 degrees and a measured angle of 0.05 turn (18
// degrees) turn the other body by 10 - 18 = -8 degrees (-0.0222 turn) about the frame's y axis.
TEST_F(ArticulationTest, ALimitTurnsTheOtherBodyBackByTheExcess)
{
    PlainBody own, other;
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float a = 0.05f * 6.2831855f;
    const bVector3 axis{std::sin(a), 0, std::cos(a)};
    other.position = {0, 0, 0}; // its lever point (the origin) already lies on the own anchor
    other.angular = {0, 0.5f, 0}; // still turning past the limit
    const int32_t id = CreateJoint(&own, {0, 0, 0}, &other, {0, 0, 0}, kPinA);
    ASSERT_NE(AddConstraint(id, &own, identity, 10.0f, 10.0f, axis, Constraint::kPlain), nullptr);
    SolveAll();
    const float turned = 2.0f * std::atan2(other.orientation.y, other.orientation.w) / 6.2831855f;
    EXPECT_NEAR(turned, -0.0222222f, 1e-5f);
    EXPECT_EQ(other.angular.y, 0.0f);
    EXPECT_LT(Distance(other.position, bVector3{0, 0, 0}), 1e-6f);
    // Within the limit now: a second solve changes nothing.
    const bVector4 before = other.orientation;
    SolveAll();
    EXPECT_NEAR(other.orientation.y, before.y, 1e-6f);
}

TEST_F(ArticulationTest, TheLimitOfTheOtherSideTurnsTheOwnBodyAndFreeBodiesShareTheCorrection)
{
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float a = 0.05f * 6.2831855f;
    const bVector3 axis{std::sin(a), 0, std::cos(a)};
    struct Case {
        uint32_t flags;
        float ownTurn, otherTurn;
    } cases[] = {
        {kPinB, 0.0222222f, 0.0f},           // the own body turns by the excess the other way
        {0, 0.0111111f, -0.0111111f},        // equal masses: half each
    };
    for (const Case& c : cases) {
        ResetForTests();
        PlainBody own, other;
        const int32_t id = CreateJoint(&own, {0, 0, 0}, &other, {0, 0, 0}, c.flags);
        ASSERT_NE(AddConstraint(id, &own, identity, 10.0f, 10.0f, axis, Constraint::kPlain), nullptr);
        SolveAll();
        EXPECT_NEAR(2.0f * std::atan2(own.orientation.y, own.orientation.w) / 6.2831855f, c.ownTurn, 1e-5f);
        EXPECT_NEAR(2.0f * std::atan2(other.orientation.y, other.orientation.w) / 6.2831855f, c.otherTurn, 1e-5f);
    }
}

TEST_F(ArticulationTest, SharedRoutines)
{
    EXPECT_FLOAT_EQ(AngleInTurns(1.0f, 0.0f), 0.25f);
    EXPECT_NEAR(AngleInDegrees(1.0f, 1.0f), 45.0f, 1e-4f);
    bVector4 zero{0, 0, 0, 0};
    EXPECT_EQ(NormalizeQuaternion(&zero), 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
    bVector4 q{0, 0, 0, 2};
    EXPECT_FLOAT_EQ(NormalizeQuaternion(&q), 2.0f);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // A diagonal element of 1e-6 or less is taken as it is.
    const bMatrix4 w = WorldInverseInertia({4.0f, 1e-6f, 0.0f}, identity);
    EXPECT_FLOAT_EQ(w.At(0, 0), 0.25f);
    EXPECT_FLOAT_EQ(w.At(1, 1), 1e-6f);
    EXPECT_FLOAT_EQ(w.At(2, 2), 0.0f);
}

// A female mount on A's model, a male one on B's, each with a limit child of the same name.
struct MountModel {
    scgBounds root{}, mount{}, limit{};
    scgBounds* rootChildren[1];
    scgBounds* mountChildren[1];
    MountModel(uint32_t name, uint8_t subKind, float x, float y, uint8_t limitSubKind, float vx, float vy)
    {
        mount.fType = scgBounds::kBounds_Joint;
        mount.fSubType = subKind;
        mount.fNameHash = name;
        mount.fOrientation[3] = 1.0f;
        mount.fPosition[0] = x;
        mount.fPosition[1] = y;
        limit.fType = scgBounds::kBounds_Joint;
        limit.fSubType = limitSubKind;
        limit.fNameHash = 0x1234;
        limit.fOrientation[3] = 1.0f;
        limit.fHalfDimensions[0] = vx;
        limit.fHalfDimensions[1] = vy;
        rootChildren[0] = &mount;
        mountChildren[0] = &limit;
        root.fChildren = scgArray<scgBounds*>{rootChildren, 1, 1};
        mount.fChildren = scgArray<scgBounds*>{mountChildren, 1, 1};
    }
};

TEST_F(ArticulationTest, MountPointsJoinTwoModelsWithASymmetricLimit)
{
    const uint32_t wheel = 0x5555;
    MountModel truck(wheel, scgBounds::kBounds_Joint_Female, 0, 0, scgBounds::kBounds_Constraint_Conical, 1.0f, 0.5f);
    MountModel trailer(wheel, scgBounds::kBounds_Joint_Male, 0, -3, scgBounds::kBounds_Male_Post, 0.0f, 2.0f);
    truck.mount.fPosition[2] = -2.0f;
    PlainBody a, b;
    bVector3 outA{9, 9, 9}, outB{9, 9, 9};
    ASSERT_TRUE(AttachByMountPoints(&a, &truck.root, wheel, &b, &trailer.root, wheel, &outA, &outB, 0));
    EXPECT_EQ(outA, (bVector3{0, 0, -2}));
    EXPECT_EQ(outB, (bVector3{0, -3, 0}));
    const Joint* joint = GetJoints().front();
    EXPECT_EQ(joint->a.entity, &a);
    EXPECT_EQ(joint->a.localPoint, outA);
    ASSERT_EQ(joint->constraints.size(), 1u);
    const Constraint& c = *joint->constraints[0];
    // atan2(1, 2 * 0.5) = 45 degrees either way; a conical limit drops the turns about x and z.
    EXPECT_NEAR(c.maximum, 0.125f, 1e-5f);
    EXPECT_NEAR(c.minimum, 0.125f, 1e-5f);
    EXPECT_EQ(c.type, Constraint::kWithoutXAndZ);
    EXPECT_EQ(c.own, &joint->a);
    // Row 2 of S * R: the mount's y axis, scaled by 2 * 2.
    EXPECT_NEAR(c.axisPoint.y, 4.0f, 1e-6f);

    // The male and female sides swapped: no mount is found and nothing is joined.
    ResetForTests();
    EXPECT_FALSE(AttachByMountPoints(&a, &trailer.root, wheel, &b, &truck.root, wheel, nullptr, nullptr, 0));
    EXPECT_TRUE(GetJoints().empty());
    EXPECT_FALSE(AttachByMountPoints(&a, &truck.root, 0x6666, &b, &trailer.root, wheel, nullptr, nullptr, 0));
}

} // namespace

namespace {

struct Boundable : CollisionGeometry::IBoundable {
    Boundable(UCOM::Object* owner, const scgBounds* model) : CollisionGeometry::IBoundable(owner), model(model) {}
    const scgBounds* GetCollisionModel() const override { return model; }
    const scgBounds* model;
};

// The fragment event's joint: through the physics integration, the two objects' joint points of
// the name asked for, the first object's lever pinned (kind 2).
TEST_F(ArticulationTest, AFragmentIsJoinedAtItsNamedJointPoints)
{
    InstallPhysicsIntegration();
    const uint32_t name = 0x7777;
    MountModel parent(name, scgBounds::kBounds_Joint_Female, 1, 2, scgBounds::kBounds_Constraint_Prismatic, 0.0f, 1.0f);
    MountModel fragment(name, scgBounds::kBounds_Joint_Male, 0, 0, scgBounds::kBounds_Male_Post, 0.0f, 1.0f);
    PlainBody a, b, c;
    Boundable modelA(&a.table, &parent.root), modelB(&b.table, &fragment.root);
    Seam<IPhysics>::Get().CreateJoint(2, &a, &b, name);
    ASSERT_EQ(GetJoints().size(), 1u);
    const Joint* joint = GetJoints().front();
    EXPECT_EQ(joint->a.entity, &a);
    EXPECT_TRUE(joint->a.pinned);
    EXPECT_FALSE(joint->b.pinned);
    EXPECT_EQ(joint->a.localPoint, (bVector3{1, 2, 0}));
    // A plain limit (a prismatic node) of atan2(0, 2) = 0 degrees either way.
    ASSERT_EQ(joint->constraints.size(), 1u);
    EXPECT_EQ(joint->constraints[0]->type, Constraint::kPlain);
    // Without a collision model on one side nothing is joined.
    Seam<IPhysics>::Get().CreateJoint(2, &c, &b, name);
    EXPECT_FALSE(IsJointed(&c));
    EXPECT_TRUE(IsJointed(&b));
}

} // namespace
