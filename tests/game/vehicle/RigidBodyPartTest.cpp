#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/core/math/bVector.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/motion/hkpMotion.h"

namespace rb_test {
namespace {

using RigidBodyPartTest = WorldFixture;

bVector3 InverseInertiaOf(const RigidBodyPart* part)
{
    hkMatrix3 inverse;
    part->GetBody()->getMotion()->getInertiaInvLocal(inverse);
    return bVector3{inverse(0, 0), inverse(1, 1), inverse(2, 2)};
}

TEST_F(RigidBodyPartTest, AddForceAtPointAddsTheForceAndItsTorqueAboutTheWorldCentreOfMass)
{
    struct Case {
        bVector3 position;
        bVector3 centerOfMass; // body space
        bMatrix4 orientation;
        bVector3 offset; // the point, relative to the world centre of mass
        bVector3 force, torque;
    };
    const bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const bMatrix4 turn{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, identity, {1, 0, 0}, {0, 0, 100}, {0, -100, 0}},
        {{5, 1, -3}, {0.5f, -0.25f, 0}, identity, {1, 0, 0}, {0, 0, 100}, {0, -100, 0}},
        {{5, 1, -3}, {0.5f, -0.25f, 0}, turn, {0, 2, 0}, {10, 0, 0}, {0, 0, -20}},
    };
    for (const Case& c : cases) {
        Creation creation;
        creation.position = c.position;
        creation.orientation = c.orientation;
        RigidBodySpecs specs;
        specs.centerOfMass = c.centerOfMass;
        RigidBodyPart* part = Make(creation, specs)->GetMainPart();
        // The world centre of mass is the rotated body-space centre plus the position.
        bVector3 com = c.centerOfMass;
        part->LocalToWorld(&com, true);
        ExpectNear(part->GetWorldCenterOfMass(), com);
        part->AddForceAtPoint(c.force, com + c.offset);
        ExpectNear(*part->GetForceAccumulator(), c.force);
        ExpectNear(*part->GetTorqueAccumulator(), c.torque, 1e-3f);
        part->AddTorqueFromForce(c.force, com + c.offset);
        ExpectNear(*part->GetForceAccumulator(), c.force);
        ExpectNear(*part->GetTorqueAccumulator(), c.torque * 2.0f, 1e-3f);
    }
}

// The formulas written out one component at a time, from the SDK body's own values.
struct Scalar {
    const hkpRigidBody* body;

    float Column(int k, int i) const { return body->getTransform().getRotation().getColumn(k).v[i]; }
    bVector3 Rotate(const bVector3& d) const
    {
        float out[3];
        for (int i = 0; i < 3; ++i)
            out[i] = Column(0, i) * d.x + Column(1, i) * d.y + Column(2, i) * d.z;
        return bVector3{out[0], out[1], out[2]};
    }
    bVector3 Position() const
    {
        const hkVector4& p = body->getPosition();
        return bVector3{p.v[0], p.v[1], p.v[2]};
    }
    bVector3 ToWorld(const bVector3& d) const { return Rotate(d) + Position(); }
    bVector3 CenterOfMass() const
    {
        const hkVector4& c = body->getMotion()->getCenterOfMassLocal();
        return ToWorld(bVector3{c.v[0], c.v[1], c.v[2]});
    }
    static bVector3 Cross(const bVector3& a, const bVector3& b)
    {
        return bVector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    bVector3 PointVelocity(const bVector3& p) const
    {
        const hkVector4& v = body->getLinearVelocity();
        const hkVector4& w = body->getAngularVelocity();
        return bVector3{v.v[0], v.v[1], v.v[2]} + Cross(bVector3{w.v[0], w.v[1], w.v[2]}, p - CenterOfMass());
    }
};

void ExpectSameBits(const bVector3& a, const bVector3& b)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(a.x), std::bit_cast<uint32_t>(b.x)) << a.x << " vs " << b.x;
    EXPECT_EQ(std::bit_cast<uint32_t>(a.y), std::bit_cast<uint32_t>(b.y)) << a.y << " vs " << b.y;
    EXPECT_EQ(std::bit_cast<uint32_t>(a.z), std::bit_cast<uint32_t>(b.z)) << a.z << " vs " << b.z;
}

// Replays and saved runs depend on the pose, point-velocity and force sums coming out the same
// to the bit as the component formulas, summed in the same order.
TEST_F(RigidBodyPartTest, PoseVelocityAndForceSumsMatchTheComponentFormulasToTheBit)
{
    Creation creation;
    creation.position = {12.375f, 0.8125f, -203.7f};
    creation.linearVelocity = {13.1f, -0.7f, 41.3f};
    creation.angularVelocity = {0.31f, -1.7f, 0.053f};
    RigidBodySpecs specs;
    specs.centerOfMass = {0.07f, -0.31f, 0.43f};
    RigidBodyPart* part = Make(creation, specs)->GetMainPart();
    // A turn about a slanted axis, so that no column has round components.
    part->SetOrientation(bVector4{0.13f, 0.71f, -0.23f, 0.61f});
    const Scalar scalar{part->GetBody()};
    ExpectSameBits(part->GetWorldCenterOfMass(), scalar.CenterOfMass());

    struct Case {
        bVector3 point; // body space
        bVector3 force;
    };
    const Case cases[] = {
        {{-0.8f, -0.5f, 1.4f}, {0.0f, 17171.3f, 0.0f}},
        {{0.8f, -0.5f, -1.4f}, {-2331.7f, 12.9f, 1887.1f}},
        {{0.33f, 0.61f, -2.2f}, {1e-3f, -7.77e4f, 3.3e-2f}},
    };
    bVector3 force{0, 0, 0}, torque{0, 0, 0};
    for (const Case& c : cases) {
        bVector3 direction = c.point;
        part->LocalToWorld(&direction, false);
        ExpectSameBits(direction, scalar.Rotate(c.point));
        bVector3 at = c.point;
        part->LocalToWorld(&at, true);
        ExpectSameBits(at, scalar.ToWorld(c.point));
        bVector3 v;
        part->GetPointVelocity(at, &v);
        ExpectSameBits(v, scalar.PointVelocity(at));

        part->AddForceAtPoint(c.force, at);
        force = force + c.force;
        torque = torque + Scalar::Cross(at - scalar.CenterOfMass(), c.force);
        part->AddTorqueFromForce(c.force * 0.5f, at);
        torque = torque + Scalar::Cross(at - scalar.CenterOfMass(), c.force * 0.5f);
        part->AddForceAndTorque(c.force * 0.25f, c.point);
        force = force + c.force * 0.25f;
        torque = torque + c.point;
        part->AddForce(c.point);
        force = force + c.point;
        part->AddTorque(c.force);
        torque = torque + c.force;
        ExpectSameBits(*part->GetForceAccumulator(), force);
        ExpectSameBits(*part->GetTorqueAccumulator(), torque);
    }
}

// A car's side of a car-car contact, computed at once, is the step-by-step form to the bit:
// the normal into the body's axes, its up component cubed, normalised (zero stays zero) and
// back; the point into the body's axes, lifted to the centre of mass's height and back. Normals
// of every direction (one that lies along the body's side, whose up component is zero, and a
// zero one), points near and far, on a body turned about a slanted axis.
TEST_F(RigidBodyPartTest, ACarContactSideMatchesTheStepByStepFlatteningToTheBit)
{
    Creation creation;
    creation.position = {12.375f, 0.8125f, -203.7f};
    RigidBodySpecs specs;
    specs.centerOfMass = {0.07f, -0.31f, 0.43f};
    RigidBodyPart* part = Make(creation, specs)->GetMainPart();
    part->SetOrientation(bVector4{0.13f, 0.71f, -0.23f, 0.61f});
    bVector3 side{1.0f, 0.0f, 0.0f};
    part->LocalToWorld(&side, false); // the body's x axis in world space: its local up is 0
    std::vector<bVector3> normals = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, side, {-0.0f, -1.0f, 0.0f}};
    uint32_t seed = 77;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return float(int32_t(seed)) * (1.0f / 2147483648.0f);
    };
    for (int i = 0; i < 200; ++i)
        normals.push_back(bVector3{next(), next(), next()});
    for (size_t i = 0; i < normals.size(); ++i) {
        const bVector3 normal = normals[i];
        const bVector3 position = bVector3{next() * 3.0f, next(), next() * 5.0f} + *part->GetPosition();

        bVector3 n = normal;
        part->WorldToLocal(&n, false);
        n.y = n.y * n.y * n.y;
        bVector3 wantUnit{0, 0, 0};
        bNormalizeOrZero(&n, &wantUnit);
        part->LocalToWorld(&wantUnit, false);
        bVector3 wantPoint = position;
        part->WorldToLocal(&wantPoint, true);
        wantPoint.y = part->GetBodyCenterOfMass().y;
        part->LocalToWorld(&wantPoint, true);

        bVector3 unit, point;
        part->FlattenContactSide(normal, position, &unit, &point);
        SCOPED_TRACE(i);
        ExpectSameBits(unit, wantUnit);
        ExpectSameBits(point, wantPoint);
    }
}

TEST_F(RigidBodyPartTest, AccumulatorsActInTheNextPreStepAndAreThenCleared)
{
    Creation creation;
    creation.block.mass = 2.0f;
    RigidBodySystem* system = Make(creation, RigidBodySpecs{});
    RigidBodyPart* part = system->GetMainPart();
    part->AddForce({6, 0, 0});
    part->AddForceAndTorque({0, 0, 6}, {0, 0, 0});
    ExpectNear(*part->GetLinearVelocity(), {0, 0, 0}, 0.0f);
    system->PreStep(0.5f);
    ExpectNear(*part->GetLinearVelocity(), {1.5f, 0, 1.5f}); // F / m * dt
    ExpectNear(part->GetLastForce(), {6, 0, 6}, 0.0f);
    ExpectNear(*part->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    system->PreStep(0.5f);
    ExpectNear(*part->GetLinearVelocity(), {1.5f, 0, 1.5f});
    ExpectNear(part->GetLastForce(), {0, 0, 0}, 0.0f);
}

TEST_F(RigidBodyPartTest, AnOverrideLastsOneTickUnlessRenewed)
{
    Creation creation;
    creation.block.inertiaFromShape = 0;
    creation.inertia = {100, 200, 400};
    creation.block.mass = 50.0f;
    RigidBodySpecs specs;
    specs.friction = 0.8f;
    RigidBodySystem* system = Make(creation, specs);
    RigidBodyPart* part = system->GetMainPart();
    const bVector3 permanent{0.01f, 0.005f, 0.0025f};
    ExpectNear(InverseInertiaOf(part), permanent, 1e-7f);

    // Tick t: overridden through the SDK step and still after its post-step.
    part->OverrideInertia({1, 2, 4});
    part->OverrideMass(10.0f);
    part->OverrideFriction(0.1f);
    part->OverrideCenterOfMass({0, -0.5f, 0});
    system->PreStep(kDt);
    ExpectNear(InverseInertiaOf(part), {1, 0.5f, 0.25f}, 1e-6f);
    system->PostStep();
    ExpectNear(InverseInertiaOf(part), {1, 0.5f, 0.25f}, 1e-6f);
    EXPECT_FLOAT_EQ(part->GetBody()->getMass(), 10.0f);
    EXPECT_FLOAT_EQ(part->GetCurrentFriction(), 0.1f);
    ExpectNear(part->GetBodyCenterOfMass(), {0, -0.5f, 0}, 0.0f);
    // Tick t+1 renews only the mass: everything else comes back at its post-step.
    part->OverrideMass(10.0f);
    system->PostStep();
    ExpectNear(InverseInertiaOf(part), permanent, 1e-7f);
    EXPECT_FLOAT_EQ(part->GetBody()->getMass(), 10.0f);
    EXPECT_FLOAT_EQ(part->GetCurrentFriction(), 0.8f);
    ExpectNear(part->GetBodyCenterOfMass(), {0, 0, 0}, 0.0f);
    // Renewed every tick the value holds; the first tick without it restores the mass.
    for (int i = 0; i < 3; ++i) {
        part->OverrideMass(10.0f);
        system->PostStep();
        EXPECT_FLOAT_EQ(part->GetBody()->getMass(), 10.0f);
    }
    system->PostStep();
    EXPECT_FLOAT_EQ(part->GetBody()->getMass(), 50.0f);
    EXPECT_EQ(part->GetMass(), 50.0f);
}

TEST_F(RigidBodyPartTest, QueuedOverridesFromTheWorldStepLandOnThePart)
{
    Creation creation;
    creation.block.mass = 50.0f;
    RigidBodySystem* system = Make(creation, RigidBodySpecs{});
    RigidBodyPart* part = system->GetMainPart();
    ASSERT_TRUE(QueueMass(part, 20.0f));
    ASSERT_TRUE(QueueRigidBodyState(system, RigidBodySystem::kParked));
    ApplyQueuedCollisionModifiers();
    EXPECT_FLOAT_EQ(part->GetBody()->getMass(), 20.0f);
    EXPECT_EQ(part->GetOverrideFlags(), uint32_t(RigidBodyPart::kOverrideMass));
    EXPECT_TRUE(system->IsParked());
}

TEST_F(RigidBodyPartTest, PoseVelocityAndPermanentValues)
{
    Creation creation;
    creation.position = {1, 2, 3};
    creation.orientation = bMatrix4{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    creation.linearVelocity = {3, 4, 12};
    creation.angularVelocity = {0, 2, 0};
    creation.dimension = {1, 2, 2};
    RigidBodySpecs specs;
    specs.gravity = -9.81f;
    RigidBodySystem* system = Make(creation, specs);
    RigidBodyPart* part = system->GetMainPart();
    EXPECT_FLOAT_EQ(part->GetSpeed(), 13.0f);
    EXPECT_FLOAT_EQ(part->GetHorizontalSpeed(), std::sqrt(153.0f));
    EXPECT_FLOAT_EQ(part->GetRadius(), 3.0f);
    EXPECT_EQ(part->GetOwnerType(), 0);
    bVector3 forward, up;
    part->GetForwardVector(&forward);
    part->GetUpVector(&up);
    ExpectNear(forward, {1, 0, 0});
    ExpectNear(up, {0, 1, 0});
    bMatrix4 m;
    part->GetMatrix(&m);
    EXPECT_FLOAT_EQ(m.v3.w, 1.0f);
    EXPECT_FLOAT_EQ(m.v3.x, 1.0f);
    // Body x (right) is world -z: a world vector (0, 0, -2) is (2, 0, 0) in body axes.
    bVector3 v{0, 0, -2};
    part->WorldToLocal(&v, false);
    ExpectNear(v, {2, 0, 0});
    bVector3 p{1, 2, 1};
    part->WorldToLocal(&p, true);
    ExpectNear(p, {2, 0, 0});
    part->LocalToWorld(&p, true);
    ExpectNear(p, {1, 2, 1});
    // v + w x r: w = (0, 2, 0), r = (1, 0, 0) gives (0, 0, -2) more.
    bVector3 pv;
    part->GetPointVelocity({2, 2, 3}, &pv);
    ExpectNear(pv, {3, 4, 10});
    part->TranslateY(1.5f);
    ExpectNear(*part->GetPosition(), {1, 3.5f, 3});
    part->AddVelocity({1, 0, 0}, 2.0f);
    ExpectNear(*part->GetLinearVelocity(), {5, 4, 12});
    part->SetRadius(7.0f);
    EXPECT_EQ(system->GetRadius(), 7.0f);
    part->SetExternallyDriven();
    EXPECT_FALSE(part->IsSimulated());
    part->ClearExternallyDriven();
    EXPECT_TRUE(part->IsSimulated());
    // A zero quaternion stays zero on its way to the SDK body.
    part->SetOrientation(bVector4{0, 0, 0, 0});
    bVector4 q;
    part->GetOrientation(&q);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 0.0f);
    part->SetOrientation(bVector4{0, 0, 0, 2});
    part->GetOrientation(&q);
    EXPECT_FLOAT_EQ(q.w, 1.0f);
    // AddVelocity does nothing unless the system is active.
    system->SetState(RigidBodySystem::kParked);
    part->AddVelocity({1, 0, 0}, 2.0f);
    ExpectNear(*part->GetLinearVelocity(), {0, 0, 0}, 0.0f);
}

TEST_F(RigidBodyPartTest, TheBodyAnswersTheWorldAboutItsCollidable)
{
    Creation creation;
    RigidBodySpecs specs;
    specs.material = 0xABCD;
    RigidBodyPart* part = Make(creation, specs)->GetMainPart();
    auto* owner = reinterpret_cast<ICollidableOwner*>(part->GetBody()->m_userData);
    ASSERT_EQ(owner, static_cast<ICollidableOwner*>(part));
    EXPECT_EQ(owner->GetSurface(77), 0xABCDu);
    EXPECT_EQ(owner->GetPart(), part);
    EXPECT_EQ(owner->GetOwnerKind(), int(ICollidableOwner::kRigidBody));
    EXPECT_EQ(part->GetBody()->getMotionType(), hkpMotion::MOTION_STABILIZED_BOX_INERTIA);
}

} // namespace
} // namespace rb_test
