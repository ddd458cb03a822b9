// Simulation services: collision listeners, body budgets, clearing, the simple-box overlap test,
// frames and inertia, streaming and teleports.
#include "SimFixture.h"

#include "game/engine/sim/SimModel.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/public/IRenderWorld.h"

#include "../ScopedSeam.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// ---- collision listeners ----

struct Listener : Sim::Collision::IListener {
    // The log is held by reference and shared by several listeners, so one vector shows the order
    // of calls across all of them. It must outlive the listeners.
    Listener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void OnCollision(const Sim::Collision::Info&) override { log.push_back(name); }
    std::vector<std::string>& log;
    std::string name;
};

class SimServices : public SimFixture {};

// Records are added as b on object 2, then a and c on object 1. A hit between bodies 2 and 1 must
// log b first for the first body, then a and c in the order they were added.
TEST_F(SimServices, CollisionsReachTheFirstBodysListenersThenTheSecondsAndNothingWithoutATable)
{
    std::vector<std::string> log;
    Listener a(log, "a"), b(log, "b"), c(log, "c");
    EXPECT_FALSE(Sim::Collision::AddListener(&a, 1, "a")); // no simulation, no table
    StartSimulation();
    EXPECT_TRUE(Sim::Collision::AddListener(&b, 2, "b"));
    EXPECT_TRUE(Sim::Collision::AddListener(&a, 1, "a"));
    // The pair is the listener and the object handle. The differing label does not make it a new
    // record, so the add is refused.
    EXPECT_FALSE(Sim::Collision::AddListener(&a, 1, "a again")); // one record per pair
    EXPECT_TRUE(Sim::Collision::AddListener(&c, 1, "c"));
    // Counts b on 2, a on 1 and c on 1. The two refused adds have left no trace.
    EXPECT_EQ(Sim::Collision::RecordCount(), 3);
    Sim::Collision::Info hit{};
    hit.kindFlags = 1;
    hit.body1 = 2;
    hit.body2 = 1;
    Sim::Collision::Dispatch(hit);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
    log.clear();
    hit.kindFlags = 2; // not between two bodies: the first only
    Sim::Collision::Dispatch(hit);
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    // Two ways to drop records: by listener, which takes a's, and by object, which takes b's on 2.
    // What remains is c on object 1, hence the count of 1.
    Sim::Collision::RemoveListenerAll(&a);
    Sim::Collision::RemoveObject(2);
    EXPECT_EQ(Sim::Collision::RecordCount(), 1);
    // From here there is no listener table again, and a dispatch must simply return without
    // telling anyone.
    Sim::Stop();
    log.clear();
    Sim::Collision::Dispatch(hit);
    EXPECT_TRUE(log.empty());
}

// A listener that removes itself, or another, while it is told.
struct RemovingListener : Sim::Collision::IListener {
    RemovingListener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    // Runs inside Dispatch, so the removal changes the listener table while the records for this
    // hit are still being walked.
    void OnCollision(const Sim::Collision::Info& hit) override
    {
        // Logged before the removal, so a listener that takes itself out still shows that it was
        // told.
        log.push_back(name);
        if (removes != nullptr)
            Sim::Collision::RemoveListenerAll(removes);
        (void)hit;
    }
    std::vector<std::string>& log;
    std::string name;
    // Not owned. Null makes this a plain logging listener that leaves the table alone.
    Sim::Collision::IListener* removes = nullptr;
};

// All three listen on object 5 in the order a, b, c. The first hit removes a through itself and c
// through b, so the log reads a, b and one record is left. A walk that advanced by position alone
// would skip b once a's record was gone.
TEST_F(SimServices, AListenerThatRemovesItselfDoesNotMakeTheNextMissTheCollision)
{
    StartSimulation();
    std::vector<std::string> log;
    RemovingListener a(log, "a"), b(log, "b"), c(log, "c");
    a.removes = &a; // leaves while it is told: b and c are still told
    b.removes = &c; // takes c away before its turn: c is not told
    ASSERT_TRUE(Sim::Collision::AddListener(&a, 5, "a"));
    ASSERT_TRUE(Sim::Collision::AddListener(&b, 5, "b"));
    ASSERT_TRUE(Sim::Collision::AddListener(&c, 5, "c"));
    // The kind flags stay 0 from the value initialisation. The first body's listeners are told all
    // the same.
    Sim::Collision::Info hit{};
    hit.body1 = 5;
    Sim::Collision::Dispatch(hit);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Sim::Collision::RecordCount(), 1);
    log.clear();
    // With its target cleared b just logs, so the second dispatch shows the table exactly as the
    // first one left it.
    b.removes = nullptr;
    Sim::Collision::Dispatch(hit);
    EXPECT_EQ(log, std::vector<std::string>{"b"});
}

TEST_F(SimServices, TheListenerTableRefusesPastItsEnd)
{
    StartSimulation();
    std::vector<std::string> log;
    Listener a(log, "a");
    // Handles run from kMaxListenerRecords down to 1. The differing handles make every add a new
    // pair although the listener is the same, and handle 1 ends up in the last record.
    for (int i = 0; i < Sim::Collision::kMaxListenerRecords; ++i)
        ASSERT_TRUE(Sim::Collision::AddListener(&a, HSIMABLE(Sim::Collision::kMaxListenerRecords - i), "a"));
    EXPECT_FALSE(Sim::Collision::AddListener(&a, 100000, "one more"));
    // The refused add must leave the full table as it was, neither growing it nor overwriting a
    // record.
    EXPECT_EQ(Sim::Collision::RecordCount(), Sim::Collision::kMaxListenerRecords);
    Sim::Collision::Info hit{};
    // Handle 1 was added last, so this hit shows that the walk gets as far as the final record and
    // matches that one alone.
    hit.body1 = 1;
    Sim::Collision::Dispatch(hit);
    EXPECT_EQ(log.size(), 1u);
}

// ---- body budgets ----

// A disposable physical object: simable, model, collision body, counted as a rigid or simple body.
class Body : public Sim::Object {
public:
    // Stands for the body in the disposable list. Tests flip isProtected to keep a body from being
    // chosen by the budgets.
    struct Disposable : IDisposable {
        using IDisposable::IDisposable;
        bool IsProtected() const override { return isProtected; }
        bool isProtected = false;
    };
    struct Simable : TestSimable {
        Simable(Body* body, HSIMABLE h) : TestSimable(body, h, &body->rigid), body(body) {}
        // Forwards to the owning Body, so a kill made through the simable shows up in the killed
        // flag and in the body counts.
        void Kill() override { body->Kill(); }
        // Inactive bodies are passed over by the simple-body budget, which the test with 75 simple
        // bodies relies on.
        bool HasActiveBody() const override { return body->active; }
        IModel* GetModel() override;
        Body* body;
    };
    struct Collision : ICollisionBody {
        using ICollisionBody::ICollisionBody;
        void SuspendModeling() override {}
        void ResumeModeling() override {}
        void SetGeometryFlag(uint32_t, bool) override {}
        // A body that answers false is left out of the choice by distance, but it can still be
        // taken for not being drawn.
        bool IsDistanceCandidate() const override { return candidate; }
        bool candidate = true;
    };
    // A stub in which one answer matters, IsServiceClosed. The pointer getters return null, and
    // the velocity and transform getters leave the caller's output untouched, so nothing may be
    // read from those.
    struct Model : IModel {
        using IModel::IModel;
        uint32_t GetWorldID() const override { return 0; }
        UCOM::Object* GetModelOwner() const override { return nullptr; }
        bool IsHidden() const override { return false; }
        void Hide() override {}
        void GetLinearVelocity(bVector3*) const override {}
        void GetAngularVelocity(bVector3*) const override {}
        void GetTransform(bMatrix4*) const override {}
        const AttachPoints* GetAttachPoints() const override { return nullptr; }
        uint32_t* GetKey() override { return nullptr; }
        const DetachedPart* GetDetachedPart(uint32_t) const override { return nullptr; }
        UCOM::Object* CreatePartObject(uint32_t, uint32_t, uint32_t) override { return nullptr; }
        void HidePart(uint32_t) override {}
        void HideAltPart(uint32_t) override {}
        bool HasPart(uint32_t) const override { return false; }
        bool HasAltPart(uint32_t) const override { return false; }
        void AttachEffect(uint32_t, const Attrib::Collection*, const bVector3&, const bVector3&, bool) override {}
        void StopEffect(uint32_t) override {}
        void StopAllEffects() override {}
        EventSequencer::IEngine* GetEngine() const override { return nullptr; }
        // The sense is inverted: drawn true means the service is open. Setting drawn to false
        // turns the body into the kind taken when distance decides nothing.
        bool IsServiceClosed() const override { return !drawn; }
        bool drawn = true;
    };

    // ownModel false: the model is a world model of its own (a prop's), reached through ISimable.
    Body(HSIMABLE handle, bool simple, float x, bool ownModel = true)
        : Sim::Object(4), simple(simple), rigid(this), disposable(this), simable(this, handle), collision(this),
          model(ownModel ? static_cast<UCOM::Object*>(this) : &worldModelObject)
    {
        // Bodies lie on the x axis, so the distance from the origin is simply the size of x.
        rigid.position = bVector3{x, 0.0f, 0.0f};
        // Does by hand what makes the budgets see a body: an entry in the disposable list and one
        // more on the matching counter. Kill or the destructor must undo both.
        DisposableList::Add(DISPOSABLE_ALL, &disposable);
        simple ? Sim::CountSimpleBody(1) : Sim::CountRigidBody(1);
    }
    // A killed body was already taken off its counter, so the flag is checked to avoid lowering
    // the count twice. Counts outlive the test's bodies, and a slip here would upset later tests.
    ~Body() override
    {
        if (!killed)
            simple ? Sim::CountSimpleBody(-1) : Sim::CountRigidBody(-1);
        // A body that was killed comes through here for a second time. One that was not must leave
        // the list now, before its disposable member is destroyed.
        DisposableList::RemoveEverywhere(&disposable);
    }
    // Marks the body dead and gives back its count and list entry, but does not delete it. The
    // tests can therefore still read the flag afterwards. A repeated call does nothing, so the
    // counter drops by one at most.
    void Kill()
    {
        if (killed)
            return;
        killed = true;
        simple ? Sim::CountSimpleBody(-1) : Sim::CountRigidBody(-1);
        DisposableList::RemoveEverywhere(&disposable);
    }
    // Selects which of the two counters this body belongs to. It must not change after
    // construction, or the count would be taken from the wrong one.
    bool simple;
    bool killed = false;
    bool active = true;
    TestBody rigid;
    Disposable disposable;
    Simable simable;
    Collision collision;
    // Declared before model because model may be constructed on it. Members are built in this
    // order and destroyed in reverse, so the owner is there for the model's whole life.
    UCOM::Object worldModelObject;
    Model model;
};

IModel* Body::Simable::GetModel() { return &body->model; }

// Builds n bodies with handles from 1 and x positions that repeat after 50. With n = 81, bodies 0
// to 49 lie at x 0 to 49 and bodies 50 to 80 at x 0 to 30. Handles start at 1 again in each call,
// so two batches share handle numbers.
std::vector<std::unique_ptr<Body>> MakeBodies(int n, bool simple, bool ownModel = true)
{
    std::vector<std::unique_ptr<Body>> out;
    for (int i = 0; i < n; ++i)
        out.push_back(std::make_unique<Body>(HSIMABLE(i + 1), simple, float(i % 50), ownModel));
    return out;
}

// Works because killed bodies stay in the vector; they are flagged, not deleted.
int Killed(const std::vector<std::unique_ptr<Body>>& bodies)
{
    int n = 0;
    for (const auto& b : bodies)
        n += b->killed ? 1 : 0;
    return n;
}

TEST_F(SimServices, With81RigidBodiesAndMoreNotAllowedTheFarthestDisposableObjectIsKilled)
{
    auto bodies = MakeBodies(81, false);
    // The unmoved bodies reach x 49 at most, so 500 makes body 20 the farthest one that may be
    // taken, and 900 would beat it if protection were ignored.
    bodies[20]->rigid.position = bVector3{500.0f, 0.0f, 0.0f};
    bodies[30]->rigid.position = bVector3{900.0f, 0.0f, 0.0f};
    bodies[30]->disposable.isProtected = true; // farther, but protected
    EXPECT_FALSE(Sim::EnforceRigidBodyBudget(bVector3{0.0f, 0.0f, 0.0f}, false)); // 80 is not below 80
    EXPECT_TRUE(bodies[20]->killed);
    EXPECT_EQ(Killed(bodies), 1);
    EXPECT_EQ(Sim::RigidBodyCount(), 80);
    // With more allowed nothing is removed up to 92.
    auto more = MakeBodies(12, false);
    // One of the 81 was killed, which leaves 80, and the 12 new ones bring the count to 92,
    // exactly the larger limit.
    EXPECT_EQ(Sim::RigidBodyCount(), 92);
    // The answer says whether there is room for another body. At 92 there is none, yet nothing is
    // killed because the count is not above the limit.
    EXPECT_FALSE(Sim::EnforceRigidBodyBudget(bVector3{0.0f, 0.0f, 0.0f}, true));
    EXPECT_EQ(Killed(bodies) + Killed(more), 1);
    // Destroying a body that was not killed lowers the count through its destructor to 91. That is
    // below 92, so the next call answers true without a kill.
    more.pop_back();
    EXPECT_TRUE(Sim::EnforceRigidBodyBudget(bVector3{0.0f, 0.0f, 0.0f}, true));
}

// Props carry no model of their own: the world model that draws them is theirs through ISimable.
TEST_F(SimServices, APropDrawnByAWorldModelIsARigidBodyBudgetCandidate)
{
    // The last argument hangs each model on a separate object, so the budget cannot find it on the
    // body's own object and has to ask the simable.
    auto bodies = MakeBodies(81, false, false);
    bodies[40]->rigid.position = bVector3{700.0f, 0.0f, 0.0f};
    EXPECT_FALSE(Sim::EnforceRigidBodyBudget(bVector3{0.0f, 0.0f, 0.0f}, false));
    EXPECT_TRUE(bodies[40]->killed);
    EXPECT_EQ(Killed(bodies), 1);
    // With no earlier body left as a distance candidate, the choice has to fall back on a body
    // that is not drawn.
    for (auto& b : bodies)
        b->collision.candidate = false;
    bodies[7]->model.drawn = false;
    // The kill above left 80 bodies, and this one brings the count back to 81 so that the next
    // call has to remove one. It is still a distance candidate, but at x 0 it is no farther than
    // the point measured from, so it is not chosen.
    auto more = MakeBodies(1, false, false);
    Sim::EnforceRigidBodyBudget(bVector3{0.0f, 0.0f, 0.0f}, false);
    EXPECT_TRUE(bodies[7]->killed) << "an undrawn prop";
}

// No body here may be chosen by distance, and two are undrawn. Going from 81 to 80 takes a single
// kill, so body 5 goes and body 9 stays, as it was listed later.
TEST_F(SimServices, AnUndrawnBodyIsTakenWhenNoCandidateIsFartherThanTheOrigin)
{
    auto bodies = MakeBodies(81, false);
    for (auto& b : bodies) {
        b->collision.candidate = false;
    }
    bodies[5]->model.drawn = false;
    bodies[9]->model.drawn = false;
    Sim::EnforceRigidBodyBudget(bVector3{0.0f, 0.0f, 0.0f}, false);
    EXPECT_TRUE(bodies[5]->killed); // the first that is not drawn
    EXPECT_EQ(Killed(bodies), 1);
}

// Body 0 is protected and body 1 has no active body, so the four kills fall on bodies 2 to 5 and
// body 6 survives. The count goes from 75 to 71.
TEST_F(SimServices, With75SimpleBodiesFourDisposableSimpleBodiesAreKilled)
{
    auto bodies = MakeBodies(75, true);
    bodies[0]->disposable.isProtected = true;
    bodies[1]->active = false;
    EXPECT_TRUE(Sim::EnforceSimpleBodyBudget(true));
    EXPECT_EQ(Killed(bodies), 4);
    EXPECT_FALSE(bodies[0]->killed);
    EXPECT_FALSE(bodies[1]->killed);
    EXPECT_TRUE(bodies[2]->killed && bodies[5]->killed && !bodies[6]->killed);
    EXPECT_EQ(Sim::SimpleBodyCount(), 71);
    // At 71 there is room even without the larger allowance, so the call answers true and the
    // number of killed bodies stays at 4.
    EXPECT_TRUE(Sim::EnforceSimpleBodyBudget(false));
    EXPECT_EQ(Killed(bodies), 4);
}

TEST_F(SimServices, TooFewCandidatesEndTheWalkInsteadOfLooping)
{
    auto bodies = MakeBodies(80, true);
    for (auto& b : bodies)
        b->disposable.isProtected = true;
    // Every body is protected, so there is nothing to kill and the count stays at 80. The call has
    // to give up at the end of the list and answer false rather than keep looking for its four.
    EXPECT_FALSE(Sim::EnforceSimpleBodyBudget(false));
    EXPECT_TRUE(Sim::EnforceSimpleBodyBudget(true)); // 80 < 96
    EXPECT_EQ(Killed(bodies), 0);
}

// ---- the simple-box overlap ----

SimpleBox Box(bVector3 centre, bVector3 half, const bVector3* forward = nullptr)
{
    bMatrix4 m;
    // Without a forward vector the frame looks along +z and the box is aligned with the world
    // axes. A given vector need not have unit length, since the frame is normalised.
    Sim::BuildOrientedFrame(&m, forward != nullptr ? *forward : bVector3{0.0f, 0.0f, 1.0f}, nullptr);
    SimpleBox box;
    SimpleBox::Init(&box, m, centre, half);
    return box;
}

// With half sizes of 1, two aligned boxes meet when their centres are 2 apart on an axis. A
// distance of 2 counts as overlap and 2.001 does not. The corner case stays under 2 on all three
// axes, so no face axis separates it.
TEST_F(SimServices, SimpleBoxesOverlapUnlessAFaceAxisSeparatesThemAndTouchingFacesOverlap)
{
    const bVector3 one{1.0f, 1.0f, 1.0f};
    struct Case {
        const char* what;
        bVector3 centre;
        bool overlap;
    } cases[] = {
        {"same place", {0.0f, 0.0f, 0.0f}, true},
        {"touching faces along x", {2.0f, 0.0f, 0.0f}, true},
        {"just apart along x", {2.001f, 0.0f, 0.0f}, false},
        {"touching faces along y", {0.0f, -2.0f, 0.0f}, true},
        {"apart along z", {0.0f, 0.0f, 3.0f}, false},
        {"corner to corner, inside every face", {1.9f, 1.9f, 1.9f}, true},
    };
    const SimpleBox a = Box({0.0f, 0.0f, 0.0f}, one);
    for (const Case& c : cases) {
        const SimpleBox b = Box(c.centre, one);
        // Tested in both directions, because the answer must not depend on which box is passed
        // first.
        EXPECT_EQ(SimpleBox::Overlap(a, b), c.overlap) << c.what;
        EXPECT_EQ(SimpleBox::Overlap(b, a), c.overlap) << c.what;
    }
    const SimpleBox box = Box({0.0f, 0.0f, 0.0f}, bVector3{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(box.type, 1);
    EXPECT_EQ(box.depth, -100000.0f);
    // Each stored axis is a frame row multiplied by its half size, so the z row (0, 0, 1) with
    // half size 3 gives 3.
    EXPECT_EQ(box.scaledAxes[2].z, 3.0f);
    // A box turned 45 degrees about y: its own face axes separate it from a box it nearly touches.
    const bVector3 diagonal{1.0f, 0.0f, 1.0f};
    const SimpleBox turned = Box({2.3f, 0.0f, 0.0f}, one, &diagonal);
    EXPECT_TRUE(SimpleBox::Overlap(a, turned)); // its corner reaches 2.3 - 1.414 < 1
    const SimpleBox apart = Box({2.5f, 0.0f, 0.0f}, one, &diagonal);
    EXPECT_FALSE(SimpleBox::Overlap(a, apart)); // 2.5 - 1.414 > 1
    // On world x the turned box comes no nearer than 2.5 - 1.414 = 1.086, past the face at 1. On
    // the diagonal the centres are 3.54 apart while the boxes reach 1.414 and 1, so the turned
    // box's own axis separates them too.
    const SimpleBox far = Box({2.5f, 0.0f, 2.5f}, one, &diagonal);
    EXPECT_FALSE(SimpleBox::Overlap(a, far));
}

TEST_F(SimServices, OrientedFramesAndBoxInertia)
{
    bMatrix4 m;
    // The length of 5 must be divided out, which is why the forward row is expected to be exactly
    // 1.
    Sim::BuildOrientedFrame(&m, bVector3{0.0f, 0.0f, 5.0f}, nullptr);
    EXPECT_EQ(m.v2.z, 1.0f);
    EXPECT_EQ(m.v0.x, 1.0f); // up x forward
    EXPECT_EQ(m.v1.y, 1.0f);
    EXPECT_EQ(m.v3.w, 1.0f);
    // A zero vector cannot be normalised. The frame gets zeros instead of the not-a-number values
    // that a division by zero length would spread into later matrices.
    Sim::BuildOrientedFrame(&m, bVector3{0.0f, 0.0f, 0.0f}, nullptr); // no length: zero rows
    EXPECT_EQ(m.v2.z, 0.0f);
    EXPECT_EQ(m.v0.x, 0.0f);
    bVector3 inertia;
    // The sizes passed are half extents, so the box measures 1 by 2 by 3. For mass 12 the x term
    // is 12 * (4 + 9) / 12 = 13 and the y term is 10. The z term is 5 + ... scaled by 2, which
    // gives 10.
    Sim::BoxInertia(&inertia, 12.0f, 0.5f, 1.0f, 1.5f, bVector3{1.0f, 1.0f, 2.0f});
    EXPECT_FLOAT_EQ(inertia.x, 12.0f * (4.0f + 9.0f) * 0.083333336f);
    EXPECT_FLOAT_EQ(inertia.y, 12.0f * (1.0f + 9.0f) * 0.083333336f);
    EXPECT_FLOAT_EQ(inertia.z, 2.0f * 12.0f * (1.0f + 4.0f) * 0.083333336f);
    EXPECT_EQ(Sim::DistanceSquared(bVector3{1.0f, 2.0f, 3.0f}, bVector3{0.0f, 0.0f, 0.0f}), 14.0f);
}

// ---- clearing ----

struct Scenery : ISceneryModel {
    using ISceneryModel::ISceneryModel;
    // Answers false and leaves the matrix untouched, so a caller must check the result before
    // using it.
    bool GetWorldMatrix(bMatrix4*) const override { return false; }
    void Reset() override {}
    uint32_t GetAnimationKey() const override { return 0xFFFFFFFFu; }
    void Wake() override {}
    int32_t GetSmackCount() const override { return 0; }
    int32_t GetSmackValue() const override { return 0; }
    bool HasSmackValue() const override { return false; }
};

// A model that writes its name to the fixture's shared log when it is destroyed, so a test can
// tell a released model from a deleted one. With scenery set it also carries the scenery interface
// that makes it clearable.
struct Prop : Sim::Model {
    Prop(const char* name, IModel* parent, bool scenery) : Sim::Model(parent, nullptr, 0, 1), name(name)
    {
        if (scenery)
            sceneryInterface = std::make_unique<Scenery>(this);
    }
    ~Prop() override
    {
        // Dropped first, while the model it was constructed on is still whole. The name is still
        // valid on the next line because members are destroyed after this body ends.
        sceneryInterface.reset();
        Deleted().push_back(name);
    }
    std::string name;
    std::unique_ptr<Scenery> sceneryInterface;
};

TEST_F(SimServices, ClearingNearAPointReleasesSceneryAndItsPartsWithinTheRadius)
{
    Car near(1), far(2);
    far.body.position = bVector3{100.0f, 0.0f, 0.0f};
    // Created with plain new and deleted by the garbage flush after a release, so the test must
    // not delete these models itself.
    auto* sceneryNear = new Prop("scenery near", nullptr, true);
    sceneryNear->Attach(&near.simable);
    // Has no scenery interface of its own. It is clearable because its parent is scenery, and it
    // is released along with that parent.
    auto* partOfNear = new Prop("part of scenery near", sceneryNear, false);
    auto* sceneryFar = new Prop("scenery far", nullptr, true);
    sceneryFar->Attach(&far.simable);
    auto* plainRoot = new Prop("plain root", nullptr, false); // neither scenery nor a vehicle's part
    EXPECT_TRUE(Sim::IsClearableModel(sceneryNear));
    EXPECT_TRUE(Sim::IsClearableModel(partOfNear));
    EXPECT_FALSE(Sim::IsClearableModel(plainRoot));
    Sim::ClearModelsNear(bVector3{0.0f, 0.0f, 0.0f}, 10.0f);
    EXPECT_TRUE(sceneryNear->IsReleased());
    EXPECT_TRUE(partOfNear->IsReleased());
    EXPECT_FALSE(sceneryFar->IsReleased());
    EXPECT_FALSE(plainRoot->IsReleased());
    EXPECT_EQ(near.list.Count(), 0); // deactivated: detached from its simable
    // A release only marks a model; the flush deletes it. The two deletions are the near scenery
    // and its part.
    Sim::Model::Garbage().Flush();
    EXPECT_EQ(Deleted().size(), 2u);
    // The survivors are released by hand and flushed here, so they are gone before the cars they
    // may be attached to leave scope.
    sceneryFar->Release();
    plainRoot->Release();
    Sim::Model::Garbage().Flush();
}

// ---- streaming and teleports ----

struct StreamingWorld : IRenderWorld {
    void StreamAround(const bVector3& world) override { centres.push_back(world); }
    // The decrement happens on the final, false answer too. Starting at 3, the polls see 3, 2, 1
    // and 0, and the counter ends at -1.
    bool IsStreamerLoading() override { return loadingPolls-- > 0; }
    std::vector<bVector3> centres;
    int loadingPolls = 0;
};

TEST_F(SimServices, StreamingConvertsToWorldCoordinatesAndATeleportWithoutItsPlayerAnswersFalse)
{
    StreamingWorld streamer;
    ScopedSeam<IRenderWorld> installed(&streamer);
    Sim::SetStream(bVector3{1.0f, 2.0f, 3.0f}, false); // no simulation: nothing
    EXPECT_TRUE(streamer.centres.empty());
    StartSimulation();
    Sim::SetStream(bVector3{1.0f, 2.0f, 3.0f}, false);
    ASSERT_EQ(streamer.centres.size(), 1u);
    // Simulation (x, y, z) becomes world (z, -x, y), so (1, 2, 3) turns into (3, -1, 2).
    EXPECT_EQ(streamer.centres[0], (bVector3{3.0f, -1.0f, 2.0f}));
    EXPECT_TRUE(Sim::CanTakeInput());
    // There is no player to move, so the teleport answers false, but that is found out after the
    // streaming request has been made.
    EXPECT_FALSE(Sim::TeleportPlayer(bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f}, 10.0f, 3));
    EXPECT_EQ(streamer.centres.size(), 2u); // streamed anyway
    EXPECT_FALSE(Sim::CanTakeInput());      // the blocking stream blocks input until the next tick
    EXPECT_EQ(Sim::CountPlayers(), 0);
    EXPECT_EQ(Sim::CountLocalPlayers(), 0);
}

// A blocking stream waits for the streamer behind a loading screen; a streamer that never
// finishes (a section whose file never arrives) is waited for only so many loading frames.
TEST_F(SimServices, ABlockingStreamWaitsForTheStreamerButNotForEver)
{
    StreamingWorld streamer;
    ScopedSeam<IRenderWorld> installed(&streamer);
    StartSimulation();
    struct Case {
        const char* what;
        int loadingPolls;
        // A wait that finishes leaves -1, since the poll that ends it is counted as well. The
        // endless case is asked ten times in all under a limit of eight frames.
        int left; // polls the wait leaves unasked
    } cases[] = {
        {"done at once", 0, -1},
        {"done after three frames", 3, -1},
        {"never done: given up after eight frames", 1000000, 1000000 - 10},
    };
    for (const Case& c : cases) {
        streamer.loadingPolls = c.loadingPolls;
        // The last argument is the limit on loading frames. Without one, the third case would
        // block for a million polls.
        Sim::SetStream(bVector3{1.0f, 2.0f, 3.0f}, true, 8);
        EXPECT_EQ(streamer.loadingPolls, c.left) << c.what;
        EXPECT_EQ(LoadingMonitor::RequestCount(), 0u) << c.what; // the loading screen's request is gone
    }
}

struct Sections : IRenderWorld {
    int32_t FindVisibleSection(float x, float y) override
    {
        lastX = x, lastY = y;
        return visible;
    }
    // The state is written only when a record exists. On false the caller's variable keeps its old
    // value and must not be read.
    bool FindStreamingSection(int32_t number, int32_t* state) override
    {
        auto it = records.find(number);
        if (it == records.end())
            return false;
        *state = it->second;
        return true;
    }
    // The alternate number of a section is its number plus this stride, so 3005 is also looked up
    // as 3105.
    int32_t SectionStride() override { return 100; }
    int32_t visible = -1;
    std::map<int32_t, int32_t> records;
    float lastX = 0.0f, lastY = 0.0f;
};

TEST_F(SimServices, TheTrackIsLoadedWhereTheVisibleSectionOrItsAlternateOrPartnerIsLoaded)
{
    Sections sections;
    ScopedSeam<IRenderWorld> installed(&sections);
    struct Case {
        const char* what;
        int32_t visible;
        // Maps a section number to its state. In these cases state 4 counts as loaded, while 1 and
        // 2 do not.
        std::map<int32_t, int32_t> records;
        bool loaded;
    } cases[] = {
        {"no visible section", -1, {}, false},
        {"its record loaded", 3005, {{3005, 4}}, true},
        {"its record still loading", 3005, {{3005, 2}}, false},
        {"kept under the alternate numbering", 3005, {{3105, 4}}, true},
        {"an invalid number has no alternate", 3150, {{3250, 4}}, false},
        {"2147 without a record answers with 2398", 2147, {{2398, 4}}, true},
        {"2398 without a record answers with 2147", 2398, {{2147, 1}}, false},
        {"2090 answers with 2397's alternate", 2090, {{2497, 4}}, true},
        {"no partner for other sections", 2146, {{2398, 4}}, false},
    };
    // The same installed object is refilled for each case, so a record from one case cannot help
    // the next.
    for (const Case& c : cases) {
        sections.visible = c.visible;
        sections.records = c.records;
        EXPECT_EQ(Sim::IsTrackLoadedAt(bVector3{1.0f, 2.0f, 3.0f}), c.loaded) << c.what;
    }
    // Every case asks about the same point, (1, 2, 3), so the values noted last hold for all of
    // them.
    EXPECT_EQ(sections.lastX, 3.0f); // world (z, -x)
    EXPECT_EQ(sections.lastY, -1.0f);
}

} // namespace

namespace {

// Answers a body for two slots and notes every index it is asked for.
struct BodySlots : IPhysics {
    IRigidBody* GetBodyByIndex(int32_t index) override
    {
        asked.push_back(index);
        // Simple bodies follow the rigid ones, whose slots are 0 to 91. Simple slot 5 is therefore
        // index 92 + 5 = 97.
        return index == 3 ? rigid : index == 92 + 5 ? simple : nullptr;
    }
    IRigidBody* rigid = nullptr;
    IRigidBody* simple = nullptr;
    std::vector<int32_t> asked;
};

TEST_F(SimServices, BodiesByIndexAreTheRigidSlotsThenTheSimpleSlotsAndNullOutside)
{
    UCOM::Object owner(2);
    simtest::TestBody rigid(&owner), simple(&owner);
    BodySlots slots;
    slots.rigid = &rigid;
    slots.simple = &simple;
    EXPECT_EQ(Sim::GetBodyByIndex(3), nullptr); // no physics: nothing
    ScopedSeam<IPhysics> installed(&slots);
    EXPECT_EQ(Sim::GetBodyByIndex(3), &rigid);
    EXPECT_EQ(Sim::GetBodyByIndex(97), &simple);
    // Index 4 lies in range but its slot is empty, so the null comes from the physics side and not
    // from the range check.
    EXPECT_EQ(Sim::GetBodyByIndex(4), nullptr);
    // Outside 0-187 the slots are not asked.
    slots.asked.clear();
    // Covers the index just below the range, the one just past it and one far outside. The empty
    // list afterwards proves that the range check comes before the call.
    for (int32_t outside : {-1, 188, 1000})
        EXPECT_EQ(Sim::GetBodyByIndex(outside), nullptr) << outside;
    EXPECT_TRUE(slots.asked.empty());
    // The sum of 92 rigid slots and 96 simple slots, which makes 187 the last valid index.
    EXPECT_EQ(Sim::kBodyIndexCount, 188);
}

} // namespace
