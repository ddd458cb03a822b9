#include "game/physics/PhysicsWorldTestSupport.h"

#include <string>
#include <vector>

#include "game/engine/ScopedSeam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimTestObjects.h"
#include "game/core/chunk/bChunk.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PhysicsIntegration.h"

using physworld_test::WorldFixture;

namespace {

std::vector<std::string> gLog;

struct Body : ISimpleBody {
    std::string name;
    bool systems, simple;
    Body(std::string n, bool testsSystems, bool testsSimple) : name(std::move(n)), systems(testsSystems), simple(testsSimple) {}
    void PreUpdate(float) override { gLog.push_back("pre " + name); }
    bool TestsSystems() const override { return systems; }
    bool TestsSimpleBodies() const override { return simple; }
    void TestSystems(float) override { gLog.push_back("systems " + name); }
    void TestSimpleBody(ISimpleBody& other, float) override
    {
        // The body being called is named first. The cast holds because every simple body these
        // tests register is a Body or derives from it.
        gLog.push_back("pair " + name + "-" + static_cast<Body&>(other).name);
    }
};

struct System : IRigidBodySystemStep {
    std::string name;
    explicit System(std::string n) : name(std::move(n)) {}
    // Logs the world's time step rather than its own argument, which proves that the step is set
    // before the pre-steps run. It needs an existing world.
    void PreStep(float) override { gLog.push_back("prestep " + name + " " + std::to_string(GetPhysicsWorld()->GetTimeStep())); }
    void PostStep(float) override { gLog.push_back("poststep " + name); }
};

// A vehicle that is nothing but a handle.
struct Vehicle : UCOM::Object {
    simtest::TestSimable simable;
    explicit Vehicle(HSIMABLE h) : simable(this, h, nullptr) {}
};

// The vehicle may be null: such a drafter still collects records from others but is no source for
// them.
struct Drafter : IDrafter {
    std::string name;
    ISimable* vehicle;
    Drafter(std::string n, ISimable* v) : name(std::move(n)), vehicle(v) {}
    void UpdateZone() override { gLog.push_back("zone " + name); }
    ISimable* GetSimable() override { return vehicle; }
    void UpdateRecord(HSIMABLE source, float) override { gLog.push_back("record " + name + " " + std::to_string(source)); }
    void ComputeDraftAmount(float) override { gLog.push_back("amount " + name); }
};

} // namespace

TEST(PhysicsTick, SimpleBodyPairsAreTestedOnceWithTheEarlierBodyFirst)
{
    struct Case {
        std::vector<Body> bodies;
        std::vector<std::string> tests;
    };
    // In the third case b tests systems but not simple bodies, so it is left out of every pair,
    // and a pairs directly with c. A body's system test comes before its pairs.
    const Case cases[] = {
        {{{"a", false, true}}, {}},
        {{{"a", false, true}, {"b", false, true}, {"c", false, true}}, {"pair a-b", "pair a-c", "pair b-c"}},
        {{{"a", true, true}, {"b", true, false}, {"c", false, true}}, {"systems a", "pair a-c", "systems b"}},
    };
    for (const Case& c : cases) {
        ResetPhysicsTickForTest();
        gLog.clear();
        // The cases are const and the list takes pointers to mutable bodies, so each case works on
        // a copy. The copy is complete before any address is taken, so no pointer is left dangling
        // by a growing vector.
        std::vector<Body> bodies = c.bodies;
        for (Body& b : bodies)
            AddSimpleBody(&b);
        // Marks a contact before the pass, so that the check below can show that the pass clears
        // the table.
        SetSimpleBodyContact(3, 187);
        RunSimpleBodyPass(1.0f / 60.0f);
        std::vector<std::string> tests;
        for (size_t i = 0; i < gLog.size(); ++i) {
            // All the pre-updates must come first, one per body in list order, before any test
            // line.
            if (i < bodies.size())
                EXPECT_EQ(gLog[i], "pre " + bodies[i].name);
            else
                tests.push_back(gLog[i]);
        }
        EXPECT_EQ(tests, c.tests);
        EXPECT_EQ(GetSimpleBodyCountCounter(), int(bodies.size()));
        EXPECT_FALSE(GetSimpleBodyContact(3, 187)); // cleared each tick
    }
    ResetPhysicsTickForTest();
}

TEST(PhysicsTick, ContactTableIgnoresSlotsOutsideIt)
{
    ResetPhysicsTickForTest();
    // Valid slots are 0 to 95 for simple bodies and 0 to 187 for collision bodies; each pair here
    // misses at least one of these ranges.
    for (auto [simple, body] : {std::pair{-1, 0}, {96, 0}, {0, -1}, {0, 188}, {255, 255}})
        SetSimpleBodyContact(simple, body);
    // The whole table is scanned because an unchecked index could land in another cell: in a flat
    // table with 188 columns, (0, 188) would be the same cell as (1, 0).
    for (int s = 0; s < kSimpleBodySlots; ++s)
        for (int b = 0; b < kCollisionBodySlots; ++b)
            ASSERT_FALSE(GetSimpleBodyContact(s, b));
    // The last valid cell works, and its neighbour stays clear.
    SetSimpleBodyContact(95, 187);
    EXPECT_TRUE(GetSimpleBodyContact(95, 187));
    EXPECT_FALSE(GetSimpleBodyContact(95, 186));
    ResetPhysicsTickForTest();
}

TEST(PhysicsTick, ADrafterNeverDraftsBehindItself)
{
    ResetPhysicsTickForTest();
    gLog.clear();
    Vehicle v1(11), v3(33);
    Drafter d1("d1", &v1.simable), d2("d2", nullptr), d3("d3", &v3.simable);
    AddDrafter(&d1);
    AddDrafter(&d2);
    AddDrafter(&d3);
    RunDraftingPass(0.5f);
    // All zones are updated before any record is made, so records never see a zone from the
    // previous tick. Each drafter then takes the handles of the other vehicles and computes its
    // amount before the next one starts. d2 has no vehicle, so it records both 11 and 33 and
    // appears in nobody else's records.
    const std::vector<std::string> expected = {"zone d1",      "zone d2",   "zone d3",      "record d1 33",
                                               "amount d1",    "record d2 11", "record d2 33", "amount d2",
                                               "record d3 11", "amount d3"};
    EXPECT_EQ(gLog, expected);
    ResetPhysicsTickForTest();
}

TEST_F(WorldFixture, PhysicsTaskRunsItsPassesInOrderAroundOneStep)
{
    gLog.clear();
    Body body("b", false, false);
    System s1("s1"), s2("s2");
    Vehicle v(5);
    Drafter d("d", &v.simable);
    AddSimpleBody(&body);
    AddRigidBodySystem(&s1);
    AddRigidBodySystem(&s2);
    AddDrafter(&d);
    const float before = world->GetWorld()->getCurrentTime();
    RunPhysicsTask(0.25f);
    EXPECT_EQ(world->GetTimeStep(), 0.25f);
    // The world's clock has moved by exactly one time step, so the task stepped it once and not in
    // several parts.
    EXPECT_FLOAT_EQ(world->GetWorld()->getCurrentTime() - before, 0.25f);
    EXPECT_EQ(GetPhysicsStepCount(), 1u);
    // There is only one vehicle, so the drafter gets a zone and an amount but no record.
    const std::vector<std::string> expected = {"pre b", "prestep s1 " + std::to_string(0.25f),
                                               "prestep s2 " + std::to_string(0.25f), "poststep s1", "poststep s2",
                                               "zone d", "amount d"};
    EXPECT_EQ(gLog, expected);
}

TEST(PhysicsTick, NothingStepsBeforeTheWorldExists)
{
    ASSERT_TRUE(InitPhysicsSystem());
    // The system is initialised but no world exists. The task must then return before its first
    // pass, so not even the body's pre-update is logged.
    ResetPhysicsWorldForTest();
    ResetPhysicsTickForTest();
    gLog.clear();
    Body body("b", true, true);
    AddSimpleBody(&body);
    RunPhysicsTask(1.0f / 60.0f);
    EXPECT_TRUE(gLog.empty());
    EXPECT_EQ(GetPhysicsStepCount(), 0u);
    ResetPhysicsTickForTest();
}

// The program's seam reaches the world: made by the world's creation, stepped by the tick, told in
// the run's report.
TEST(PhysicsIntegration, SeamMakesStepsAndDescribesTheWorld)
{
    // Starts from an empty seam and puts back what it held (the integration the program installed
    // before main) on the way out, even when an assertion ends the test early.
    const ScopedSeam<IPhysics> seam{nullptr};
    InstallPhysicsIntegration();
    ASSERT_TRUE(Seam<IPhysics>::Installed());
    ResetPhysicsWorldForTest();
    ResetPhysicsTickForTest();
    IPhysics& physics = Seam<IPhysics>::Get();
    physics.InitPhysicsSystem();
    // The boot's physics stage makes collision chunks loadable.
    physics.InitPhysics();
    EXPECT_NE(bFindChunkLoader(kCollisionChunkId), nullptr);
    // The boot stage's rating pass ran; the line says what it rated.
    const std::string none = "physics: memory and executor ready; no physics world made; ratings: ";
    // Only the start is compared, because the rest of the line depends on what the rating pass
    // found.
    EXPECT_EQ(physics.DescribeRun().substr(0, none.size()), none);
    EXPECT_NE(physics.DescribeRun().find(" car level(s) rated, "), std::string::npos);
    physics.CreatePhysicsWorld();
    ASSERT_NE(GetPhysicsWorld(), nullptr);
    physics.StepPhysics(1.0f / 60.0f);
    physics.StepPhysics(1.0f / 60.0f);
    // 1/60 of a second printed to six places, and one count for each of the two StepPhysics calls
    // above.
    const std::string made = "physics: world \"SKD\" made, time step 0.016667 s, stepped 2 time(s)";
    EXPECT_EQ(physics.DescribeRun().substr(0, made.size()), made);
    EXPECT_NE(physics.DescribeRun().find("; vehicles: "), std::string::npos) << "the vehicle factory's line follows";
    EXPECT_NE(physics.DescribeRun().find(" vehicle behaviour(s) registered; ratings: "), std::string::npos);
    ResetPhysicsWorldForTest();
    ResetPhysicsTickForTest();
}

namespace {

// A system that, in its pre-step, takes another one out of the list (as destroying it would).
struct RemovingSystem : System {
    IRigidBodySystemStep* victim;
    RemovingSystem(std::string n, IRigidBodySystemStep* v) : System(std::move(n)), victim(v) {}
    // The removal happens while the tick is going through the list, before the victim's turn.
    void PreStep(float dt) override
    {
        System::PreStep(dt);
        RemoveRigidBodySystem(victim);
    }
};

// A simple body that, in its system test, takes another body out of the list.
struct RemovingBody : Body {
    ISimpleBody* victim;
    RemovingBody(std::string n, ISimpleBody* v) : Body(std::move(n), true, true), victim(v) {}
    // Logs first, then removes the victim, so this body's pairs are tested against the shortened
    // list.
    void TestSystems(float dt) override
    {
        Body::TestSystems(dt);
        RemoveSimpleBody(victim);
    }
};

} // namespace

TEST_F(WorldFixture, OneThatLeavesItsListDuringATickIsNotCalledAgainThatTick)
{
    gLog.clear();
    System s1("s1"), s3("s3");
    RemovingSystem s2("s2", &s3);
    AddRigidBodySystem(&s1);
    AddRigidBodySystem(&s2);
    AddRigidBodySystem(&s3);
    Body b1("b1", false, true), b3("b3", false, true);
    RemovingBody b2("b2", &b3);
    AddSimpleBody(&b1);
    AddSimpleBody(&b2);
    AddSimpleBody(&b3);
    RunPhysicsTask(0.5f);
    const std::string pre = " " + std::to_string(0.5f);
    // b3 is still listed when b1 runs, so "pair b1-b3" appears. The system test of b2 then removes
    // it, and there is neither a "pair b2-b3" nor any further call to b3. Likewise s2 removes s3
    // before its pre-step, so s3 gets no pre-step and no post-step.
    const std::vector<std::string> expected = {"pre b1",     "pre b2",     "pre b3",      "pair b1-b2",
                                               "pair b1-b3", "systems b2", "prestep s1" + pre,
                                               "prestep s2" + pre, "poststep s1", "poststep s2"};
    EXPECT_EQ(gLog, expected);
    // "MiRigidBodyCount": the systems still listed after the post-steps.
    EXPECT_EQ(GetRigidBodyCountCounter(), 2);
    gLog.clear();
    // In the second tick b2 and s2 remove their victims again, though these are no longer listed;
    // that must change nothing. b3 and s3 are now missing from the start, including the
    // pre-updates.
    RunPhysicsTask(0.5f);
    const std::vector<std::string> next = {"pre b1", "pre b2", "pair b1-b2", "systems b2", "prestep s1" + pre,
                                           "prestep s2" + pre, "poststep s1", "poststep s2"};
    EXPECT_EQ(gLog, next);
}
