/*
 * Checks how explosions start, grow, end, push objects and run into their limit, and how a sphere
 * is tested against a box. The fixture creates each blast through the physics interface and builds
 * targets from an owner object and a rigid body system. The push tests run the simple body pass
 * before ApplyBlast, then read what the target's pushable recorded. An ended explosion stays
 * readable until the garbage is flushed, so live counts are taken after the flush.
 */
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimModel.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PhysicsIntegration.h"
#include "game/vehicle/Explosion.h"
#include "game/vehicle/SimpleRigidBody.h"

#include <cmath>

namespace rb_test {
namespace {

// A model with a handle, for the causer test.
struct HandleModel : Sim::Model {
    HandleModel() : Sim::Model(nullptr, nullptr, 0, 1) {}
};

// An object an explosion can push: it records the pushes.
struct Pushable : IExplodeable {
    using IExplodeable::IExplodeable;
    // Keeps the details of the latest push only, while the counter shows whether there were more.
    bool OnExplosion(const bVector3& n, const bVector3& p, float dt, IExplosion* e) override
    {
        ++pushes;
        normal = n, point = p, lastDt = dt, from = e;
        return true;
    }
    int pushes = 0;
    bVector3 normal{0, 0, 0}, point{0, 0, 0};
    float lastDt = 0.0f;
    IExplosion* from = nullptr;
};

// An owner whose pushable is constructed on its own interface table, which ties the two together.
// The model stays null unless a test sets it, so by default the target belongs to no causer.
class Target : public PhysicsObject {
public:
    Target() : PhysicsObject(nullptr, 2, 0, 4), pushable(Table()) {}
    void Update(float) override {}
    IModel* GetModel() override { return model; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    Pushable pushable;
    IModel* model = nullptr;
};

class ExplosionTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        InstallPhysicsIntegration();
    }
    void TearDown() override
    {
        // The body systems were built with pointers to their owners, so they go before the
        // targets.
        systems.clear();
        targets.clear();
        PhysicsObject::Garbage().DestroyAll();
        WorldFixture::TearDown();
    }
    Explosion* Blast(const bVector3& at, float speed, float maximum, float initial, HMODEL causer = 0,
                     bool affectsCauser = false)
    {
        // The parameters carry the position by pointer, so it sits in a member that outlives this
        // call; the next blast overwrites it.
        centre = at;
        Sim::ExplosionParams params{};
        params.typeKey = UCrc32::Constant("ExplosionParams");
        params.self = &params;
        params.position = &centre;
        params.speed = speed;
        params.radius = maximum;
        params.startRadius = initial;
        params.model = causer;
        params.effectThis = affectsCauser ? 1 : 0;
        params.affectedKinds = 3;
        ISimable* made = Seam<IPhysics>::Get().CreatePhysicsObject(UCrc32::HashString("Explosion"), &params);
        // A refused creation comes back as null here, which the limit test relies on.
        return dynamic_cast<Explosion*>(made);
    }
    // A box (half extents 1, 0.5, 2) owned by a pushable object.
    Target* MakeTarget(const bVector3& at)
    {
        targets.push_back(std::make_unique<Target>());
        Target* owner = targets.back().get();
        // Each creation has its own allocation, so the block handed to the body system keeps its
        // address when the vector grows.
        creations.push_back(std::make_unique<Creation>());
        Creation& creation = *creations.back();
        creation.position = at;
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, owner, kImplementation, GetBehaviorMechanics().rigidBody};
        systems.push_back(std::make_unique<RigidBodySystem>(params, creation.Block(), &specs));
        return owner;
    }
    bVector3 centre{0, 0, 0};
    RigidBodySpecs specs;
    std::vector<std::unique_ptr<Target>> targets;
    std::vector<std::unique_ptr<Creation>> creations;
};

TEST_F(ExplosionTest, AnInitialRadiusAtOrBelowOneCentimetreBecomesOneCentimetre)
{
    for (float initial : {0.0f, 0.005f, 0.01f, 0.3f}) {
        Explosion* e = Blast({1, 2, 3}, 10.0f, 5.0f, initial);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->GetRadius(), initial <= 0.01f ? 0.01f : initial);
        ExpectNear(e->GetCenter(), {1, 2, 3});
        ASSERT_NE(e->GetBody(), nullptr);
        // Comparing with the whole mask requires all three bits to be set, not just one of them.
        EXPECT_EQ(e->GetBody()->GetFlags() & 0xC100, 0xC100);
        EXPECT_EQ(e->GetSimableType(), 3);
    }
}

// The radius grows by speed x dt; a new radius equal to the maximum is still applied, and the
// first one past it ends the explosion.
TEST_F(ExplosionTest, ItGrowsUntilTheNextRadiusWouldPassTheMaximum)
{
    // The first step gives 0.5 + 6 * 0.25 = 2, exactly the maximum, so it is applied. The second
    // would give 3.5, so the radius stays at 2 and the explosion ends.
    Explosion* e = Blast({0, 0, 0}, 6.0f, 2.0f, 0.5f);
    ASSERT_NE(e, nullptr);
    e->Update(0.25f);
    EXPECT_FLOAT_EQ(e->GetRadius(), 2.0f);
    EXPECT_EQ(Explosion::CountLive(), 1);
    e->Update(0.25f);
    EXPECT_FLOAT_EQ(e->GetRadius(), 2.0f);
    PhysicsObject::Garbage().Flush();
    EXPECT_EQ(Explosion::CountLive(), 0);
}

TEST_F(ExplosionTest, ItPushesWhatItsSphereTouchesOncePerTick)
{
    Target* touched = MakeTarget({0, 0, 0});
    // The sphere at x = 2.5 with radius 1.6 reaches the box's side at x = 1.
    Explosion* e = Blast({2.5f, 0, 0}, 10.0f, 20.0f, 1.6f);
    ASSERT_NE(e, nullptr);
    RunSimpleBodyPass(kDt);
    EXPECT_EQ(e->ApplyBlast(kDt), 1);
    EXPECT_EQ(touched->pushable.pushes, 1);
    EXPECT_EQ(touched->pushable.from, static_cast<IExplosion*>(e));
    ExpectNear(touched->pushable.point, {1, 0, 0});
    // The normal points from the sphere's centre towards the box, here along negative x.
    ExpectNear(touched->pushable.normal, {-1, 0, 0});
    EXPECT_EQ(touched->pushable.lastDt, kDt);
}

TEST_F(ExplosionTest, ItSkipsBoxesItMissesAndTheCausersOwnObjects)
{
    Target* touched = MakeTarget({0, 0, 0});
    auto model = std::make_unique<HandleModel>();
    touched->model = model.get();
    const HMODEL own = model->GetModelHandle();
    ASSERT_NE(own, 0u);
    struct Case {
        float x, radius;
        // This is a code, not a real handle: 0 is no causer, 1 the target's own model and 2 a
        // different handle. The loop translates it, as the real handle is known only at run time.
        HMODEL causer;
        bool affectsCauser;
        int pushes;
    } cases[] = {
        {2.5f, 1.6f, 0, false, 1},
        {2.5f, 1.4f, 0, false, 0},  // short of the box's side
        {2.5f, 1.6f, 1, false, 0}, // the causer's own object
        {2.5f, 1.6f, 1, true, 1},  // unless it affects its causer
        {2.5f, 1.6f, 2, false, 1},
    };
    for (const Case& c : cases) {
        // All cases share one target, so its count starts again for each.
        touched->pushable.pushes = 0;
        const HMODEL causer = c.causer == 1 ? own : c.causer == 2 ? own + 1 : 0;
        Explosion* e = Blast({c.x, 0, 0}, 10.0f, 20.0f, c.radius, causer, c.affectsCauser);
        ASSERT_NE(e, nullptr);
        RunSimpleBodyPass(kDt);
        e->ApplyBlast(kDt);
        EXPECT_EQ(touched->pushable.pushes, c.pushes) << c.radius << " " << c.causer;
        // Ending and flushing the blast keeps it from pushing the target again in the next case.
        e->Kill();
        PhysicsObject::Garbage().Flush();
    }
}

// The explosion list holds 96: a 97th is refused at creation.
TEST_F(ExplosionTest, TheNinetySeventhExplosionIsRefused)
{
    // No blast is updated while the list fills, so none can end and free a place.
    for (int i = 0; i < Explosion::kMaxExplosions; ++i)
        ASSERT_NE(Blast({float(i), 0, 0}, 1.0f, 2.0f, 0.1f), nullptr) << i;
    EXPECT_EQ(Blast({0, 0, 0}, 1.0f, 2.0f, 0.1f), nullptr);
    EXPECT_EQ(Explosion::CountLive(), Explosion::kMaxExplosions);
}

// Needs no world or fixture, since the box is given directly as a matrix and half extents.
TEST(ExplosionGeometry, ASphereTouchesABoxAtItsNearestPoint)
{
    // The box's z axis lies along world x, so its half extent of 2 puts the side at 10 + 2 = 12. A
    // sphere at 13 with radius 1 just reaches it, and exact contact counts as touching; at 13.5
    // the gap of 1.5 is too wide.
    const bMatrix4 at{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {10, 0, 0, 1}}; // turned a quarter about y
    bVector3 point, normal;
    // Half extents (1, 0.5, 2): along world x the box reaches 2 from its centre.
    EXPECT_TRUE(SphereTouchesBox({13, 0, 0}, 1.0f, at, {1, 0.5f, 2}, &point, &normal));
    ExpectNear(point, {12, 0, 0});
    ExpectNear(normal, {-1, 0, 0});
    EXPECT_FALSE(SphereTouchesBox({13.5f, 0, 0}, 1.0f, at, {1, 0.5f, 2}, &point, &normal));
}

} // namespace
} // namespace rb_test
