/*
 * Drives a physics world through its game-side wrapper and checks the results on the engine
 * objects underneath: creation settings, deferred adds, box queries, and the moment at which
 * queued body changes take effect. The world tests hook into engine callbacks, queue or add
 * something from inside them, and then look at what had happened by the time the step or event
 * ended. The CollisionModifiers tests use the same queue without a world. That queue is reached
 * through free functions and shared by the whole program, so a test that left entries in it would
 * upset the counts of the next one.
 */
#include "game/physics/PhysicsWorldTestSupport.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/hkSKDCollidableManager.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/system/hkError.h"
#include "physics/dynamics/collide/hkpCollisionEvents.h"
#include "physics/dynamics/world/hkpContinuousSimulation.h"

using physworld_test::WorldFixture;

namespace {

// Records each applied change with whether the world stood between its collide and advance-time
// stages at that moment.
struct RecordingPart : IRigidBodyOverrides {
    struct Entry {
        float value;
        bool betweenCollideAndAdvance;
    };
    // May stay null: Record then logs false for the stage flag, which suits tests that check only
    // the values.
    hkpWorld* world = nullptr;
    std::vector<Entry> applied;
    void Record(float value)
    {
        // The stage is read from two clocks: while the current time is still behind the step
        // boundary time, the advance has not happened. Equal times give false, so a change applied
        // before collide or after the advance is told apart from one applied between them.
        const hkpSimulation* s = world != nullptr ? world->getSimulation() : nullptr;
        applied.push_back({value, s != nullptr && s->m_currentTime < s->m_currentPsiTime});
    }
    // Each callback logs a different component: x for the centre of mass, the mass itself, y for
    // the inertia. An inertia of {0, 3, 0} logs 3, while the same vector delivered as a centre of
    // mass would log 0.
    void OverrideCenterOfMass(const bVector3& c) override { Record(c.x); }
    void OverrideMass(float mass) override { Record(mass); }
    void OverrideInertia(const bVector3& i) override { Record(i.y); }
};

// Keeps a list separate from RecordingPart's, so it shows which states arrived but not where they
// fell among the part's changes.
struct RecordingSystem : IRigidBodySystemState {
    std::vector<int> states;
    void SetState(int state) override { states.push_back(state); }
};

// Runs `action` once, from the first contact the world reports (inside the collide stage).
struct ContactHook : hkpCollisionListener {
    // May be empty: the fixture registers the hook before a test assigns an action, and the
    // callback checks for that.
    std::function<void()> action;
    int calls = 0;
    void contactPointAddedCallback(hkpContactAddedEvent&) override
    {
        // The count goes up before the action runs and on every later contact too, so a contact
        // reported again from within the action cannot start it twice, and a test can use the
        // count to prove that a contact took place.
        if (calls++ == 0 && action)
            action();
    }
};

} // namespace

TEST_F(WorldFixture, SetTimeStepZeroLeavesTheLargestFloat)
{
    // A plain reciprocal of zero would be infinity. The step itself is kept as 0, while its
    // inverse becomes the largest finite float, so products with it do not start from infinity.
    world->SetTimeStep(0.0f);
    EXPECT_EQ(world->GetTimeStep(), 0.0f);
    EXPECT_EQ(world->GetInverseTimeStep(), 3.4028235e38f);
    EXPECT_FALSE(std::isinf(world->GetInverseTimeStep()));
    // A later non-zero step replaces the substitute value. 0.25 and 4 are exact in binary, so
    // exact comparison holds.
    world->SetTimeStep(0.25f);
    EXPECT_EQ(world->GetInverseTimeStep(), 4.0f);
}

TEST_F(WorldFixture, WorldIsMadeWithTheGameSettings)
{
    EXPECT_EQ(std::string(world->GetName()), "SKD");
    // The nearest float to 1/60 of a second.
    EXPECT_EQ(world->GetTimeStep(), 0.016666668f);
    hkpWorld* w = world->GetWorld();
    EXPECT_EQ(w->m_simulationType, hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED);
    EXPECT_EQ(w->m_contactPointGeneration, hkpWorldCinfo::CONTACT_POINT_REJECT_MANY);
    EXPECT_EQ(w->getGravity().v[0], 0.0f);
    EXPECT_EQ(w->getGravity().v[1], 0.0f);
    EXPECT_EQ(w->getCollisionInput()->m_tolerance, 0.05f);
    // The cast to the base type makes both sides the same kind of pointer before they are
    // compared.
    EXPECT_EQ(w->m_collisionFilter, static_cast<hkpCollisionFilter*>(world->GetFilter()));
    EXPECT_EQ(w->m_toiCollisionResponseRotateNormal, 0.0f);
    EXPECT_TRUE(w->m_wantDeactivation);
    EXPECT_TRUE(w->m_processActionsInSingleThread);
    EXPECT_EQ(w->m_broadPhaseExtents[0].v[1], -200.0f);
    EXPECT_EQ(w->m_broadPhaseExtents[1].v[2], 5300.0f);
    // The game's border, not one of the world's own.
    ASSERT_NE(world->GetBorder(), nullptr);
    EXPECT_EQ(w->m_broadPhaseBorder, nullptr);
    EXPECT_EQ(world->GetBorder()->m_type, 0);
    for (hkpAabbPhantom* plate : world->GetBorder()->m_phantoms) {
        ASSERT_NE(plate, nullptr);
        // Being created is not enough: a plate takes part only once it has been added, which its
        // world pointer shows.
        EXPECT_EQ(plate->getWorld(), w);
    }

    // The five pairs of fixed, keyframed and ordinary bodies at the first time-of-impact level;
    // fixed against keyframed keeps its own.
    const hkpCollisionDispatcher* dispatcher = w->m_collisionDispatcher;
    const uint8_t toi = FirstTimeOfImpactLevel(*dispatcher);
    EXPECT_NE(dispatcher->getCollisionQualityInfo(toi)->m_useContinuousPhysics, 0);
    // Together with the check above, this pins the level as the boundary: continuous physics is on
    // at toi and off one level below.
    EXPECT_EQ(dispatcher->getCollisionQualityInfo(toi - 1)->m_useContinuousPhysics, 0);
    const auto& table = dispatcher->m_collisionQualityTable;
    // The table is indexed in both orders, so (1,3) and (3,1) are separate entries and both must
    // be set.
    for (auto [a, b] : {std::pair{1, 3}, {2, 3}, {3, 1}, {3, 2}, {3, 3}})
        EXPECT_EQ(table[a][b], toi) << a << "," << b;
    EXPECT_EQ(table[1][2], 0);

    // Bound to the executor: its post-collide listener and its time-of-impact manager.
    bool listening = false;
    // The executor is cast across to its listener interface, because the list stores pointers of
    // that type.
    for (hkpWorldPostCollideListener* l : w->m_worldPostCollideListeners)
        listening |= l == dynamic_cast<hkpWorldPostCollideListener*>(GetPhysicsExecutor());
    EXPECT_TRUE(listening);
    auto* simulation = static_cast<hkpContinuousSimulation*>(w->getSimulation());
    EXPECT_NE(dynamic_cast<hkSKDToiResourceMgr*>(simulation->getToiResourceMgr()), nullptr);

    // Made once.
    EXPECT_TRUE(CreatePhysicsWorld());
    // A second creation call reports success but leaves the existing world in place, so the
    // pointer the fixture took in SetUp is still the current one.
    EXPECT_EQ(GetPhysicsWorld(), world);
}

TEST_F(WorldFixture, StartUpSilencesTheListedMessages)
{
    hkError* errors = hkError::getInstancePtr();
    ASSERT_NE(errors, nullptr);
    for (uint32_t id : kSilencedPhysicsMessages)
        EXPECT_FALSE(errors->isEnabled(int(id))) << std::hex << id;
    // An id outside the list stays enabled, which shows that start-up did not simply turn off all
    // messages.
    EXPECT_TRUE(errors->isEnabled(0x12345678));
}

// Two overlapping boxes: their first contact is reported during the collide stage.
class StepFixture : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // Bodies from MakeBody carry filter info 0 by default. If 0 against 0 were disabled, the
        // boxes would report no contact and the hook's action would not run.
        ASSERT_TRUE(hkSKDCollidableManager::IsCollisionEnabled(0, 0));
        a = MakeBody(hkVector4(10, 10, 10));
        // The boxes have half extents of 0.5 and centres 0.6 apart, so they overlap by 0.4 along x
        // from the first step.
        b = MakeBody(hkVector4(10.6f, 10, 10));
        ASSERT_TRUE(world->AddEntity(a));
        ASSERT_TRUE(world->AddEntity(b));
        world->GetWorld()->addCollisionListener(&hook);
        part.world = world->GetWorld();
    }
    void TearDown() override
    {
        // The hook is a member of the fixture, so it is taken off while the world still exists.
        world->GetWorld()->removeCollisionListener(&hook);
        WorldFixture::TearDown(); // the world goes first: it holds references to the bodies
        // Gives up the creation reference that MakeBody handed to the fixture.
        a->removeReference();
        b->removeReference();
    }
    hkpRigidBody* a = nullptr;
    hkpRigidBody* b = nullptr;
    ContactHook hook;
    RecordingPart part;
};

TEST_F(StepFixture, AddingAnEntityDuringTheStepIsDoneAfterIt)
{
    // Placed 40 units from the overlapping pair, so it adds no contact of its own.
    hkpRigidBody* late = MakeBody(hkVector4(50, 10, 10));
    // Starts as true so that the false expected below can only come from the call inside the hook.
    bool added = true;
    hook.action = [&] { added = world->AddEntity(late); };
    world->Step();
    ASSERT_EQ(hook.calls > 0, true);
    EXPECT_FALSE(added);
    // The refusal was only a delay: by the time Step returns, the body is in the world without a
    // second call.
    EXPECT_EQ(late->getWorld(), world->GetWorld());
    EXPECT_TRUE(world->RemoveEntity(late));
    // TearDown releases only a and b, so this body's creation reference is given up here.
    late->removeReference();
}

TEST_F(StepFixture, ModifiersApplyInQueueOrderAfterTheCollideStage)
{
    RecordingSystem system;
    // The values 1, 2 and 3 give the queue order of the part's changes, with a state change for
    // another target between the second and the third.
    hook.action = [&] {
        QueueMass(&part, 1.0f);
        QueueCenterOfMass(&part, bVector3{2.0f, 0.0f, 0.0f});
        QueueRigidBodyState(&system, 1);
        QueueInertia(&part, bVector3{0.0f, 3.0f, 0.0f});
    };
    world->Step();
    ASSERT_GT(hook.calls, 0);
    // Three and not four, because the state change went to the system. The size is asserted before
    // the entries are indexed.
    ASSERT_EQ(part.applied.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(part.applied[i].value, float(i + 1));
        EXPECT_TRUE(part.applied[i].betweenCollideAndAdvance) << i;
    }
    EXPECT_EQ(system.states, std::vector<int>{1});
    EXPECT_EQ(CountQueuedCollisionModifiers(), 0);
}

TEST_F(WorldFixture, ModifiersQueuedDuringATimeOfImpactEventApplyWhenItEnds)
{
    RecordingPart recorder;
    auto* simulation = static_cast<hkpContinuousSimulation*>(world->GetWorld()->getSimulation());
    // The manager is driven by hand with no step running: setup opens the event and release closes
    // it.
    hkpToiResourceMgr* manager = simulation->getToiResourceMgr();
    hkpToiEvent event{};
    ToiSolverResources resources;
    resources.setSimulationDefaults();
    ASSERT_EQ(manager->setupToiResources(event, nullptr, 0, resources), 0);
    EXPECT_EQ(resources.m_scratchSize, 0x20000);
    QueueMass(&recorder, 7.0f);
    // Queueing alone applies nothing. The change waits through the whole event and is delivered by
    // the release call below.
    EXPECT_TRUE(recorder.applied.empty());
    manager->releaseToiResources(event, nullptr, 0, resources);
    ASSERT_EQ(recorder.applied.size(), 1u);
    EXPECT_EQ(recorder.applied[0].value, 7.0f);
}

TEST_F(WorldFixture, ABodyLeavingTheWorldBoxStaysSimulated)
{
    // Falling through the floor of the world box at y = -200.
    hkpRigidBody* body = MakeBody(hkVector4(0, -195, 0), hkVector4(0, -120, 0));
    ASSERT_TRUE(world->AddEntity(body));
    for (int i = 0; i < 30; ++i)
        world->Step();
    EXPECT_EQ(body->getWorld(), world->GetWorld());
    // Leaving the box must neither remove the body nor turn it into a fixed one.
    EXPECT_FALSE(body->isFixed());
    EXPECT_LT(body->getPosition().v[1], -220.0f);
    EXPECT_TRUE(world->RemoveEntity(body));
    body->removeReference();
}

TEST_F(WorldFixture, QueryAabbListsTheOwnersOfOverlappingCollidables)
{
    struct Owner : ICollidableOwner {
        int kind;
        explicit Owner(int k) : kind(k) {}
        uint32_t GetSurface(uint32_t) const override { return 0; }
        void* GetPart() override { return this; }
        int GetOwnerKind() const override { return kind; }
    } first(0), second(2);
    hkpRigidBody* inside1 = MakeBody(hkVector4(100, 0, 0));
    hkpRigidBody* inside2 = MakeBody(hkVector4(102, 0, 0));
    // Lies inside the queried box but gets no owner, so it must add no entry to the result.
    hkpRigidBody* anonymous = MakeBody(hkVector4(101, 0, 0));
    hkpRigidBody* outside = MakeBody(hkVector4(200, 0, 0));
    // The pointer is converted to the interface type before it becomes an integer, because the
    // reader turns the integer back into that same type.
    inside1->m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(&first)));
    inside2->m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(&second)));
    // Shares a real owner, so its absence from the result is due to its position and not to a
    // missing owner.
    outside->m_userData = inside1->m_userData;
    for (hkpRigidBody* b : {inside1, inside2, anonymous, outside})
        ASSERT_TRUE(world->AddEntity(b));
    // The entry already present shows that the query appends to the caller's list instead of
    // clearing it.
    std::vector<ICollidableOwner*> owners{nullptr};
    world->QueryAabb(bVector3{95, -5, -5}, bVector3{105, 5, 5}, owners);
    ASSERT_EQ(owners.size(), 3u); // the caller's entry stays first
    EXPECT_EQ(owners[0], nullptr);
    std::vector<int> kinds{owners[1]->GetOwnerKind(), owners[2]->GetOwnerKind()};
    // The query's order is not part of what is tested, so the kinds are sorted before comparing.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<int>{0, 2}));
    for (hkpRigidBody* b : {inside1, inside2, anonymous, outside}) {
        world->RemoveEntity(b);
        b->removeReference();
    }
}

// Other threads append while the main thread drains: every change is applied once, and each
// thread's changes in the order it queued them.
TEST(CollisionModifiers, QueueIsSharedSafelyWithOtherThreads)
{
    // The vectors need no lock: the producer threads only queue, and OverrideMass runs on the main
    // thread, which does the draining. Each thread has its own part, so its order can be checked
    // separately.
    struct Part : IRigidBodyOverrides {
        std::vector<float> masses;
        void OverrideCenterOfMass(const bVector3&) override {}
        void OverrideMass(float m) override { masses.push_back(m); }
        void OverrideInertia(const bVector3&) override {}
    } parts[4];
    constexpr int kPerThread = 5000;
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_TRUE(QueueMass(&parts[t], float(i)));
            // Lowered only after the thread's last change is queued, so zero means that nothing
            // more will arrive.
            --running;
        });
    while (running.load() > 0)
        ApplyQueuedCollisionModifiers();
    for (std::thread& t : threads)
        t.join();
    // A thread may queue its last changes and lower the counter after a drain has ended but before
    // the loop tests it again. This final drain picks those up.
    ApplyQueuedCollisionModifiers();
    for (const Part& p : parts) {
        ASSERT_EQ(p.masses.size(), size_t(kPerThread));
        // Values up to 4999 are exact as floats, so a lost, doubled or swapped change shows up as
        // a plain mismatch.
        for (int i = 0; i < kPerThread; ++i)
            ASSERT_EQ(p.masses[i], float(i));
    }
}

TEST(CollisionModifiers, NullTargetsAreRefusedAndAnApplyMayQueueAgain)
{
    EXPECT_FALSE(QueueMass(nullptr, 1.0f));
    EXPECT_FALSE(QueueRigidBodyState(nullptr, 0));
    // A refused change leaves no entry behind, not even an empty one.
    EXPECT_EQ(CountQueuedCollisionModifiers(), 0);

    // A change that queues another while it is applied: both apply in one drain, in order.
    struct Chain : IRigidBodySystemState {
        std::vector<int> states;
        void SetState(int s) override
        {
            states.push_back(s);
            // Starting from 0, this queues 1 and then 2, and stops there, so the drain comes to an
            // end.
            if (s < 2)
                QueueRigidBodyState(this, s + 1);
        }
    } chain;
    QueueRigidBodyState(&chain, 0);
    ApplyQueuedCollisionModifiers();
    EXPECT_EQ(chain.states, (std::vector<int>{0, 1, 2}));
}

// Two systems' state change queued together: each applies once, the first before the second,
// after what was queued before them and before what comes after, whether the queue has kept
// blocks to take them from or must allocate; a null side is refused and the other still queued.
TEST(CollisionModifiers, APairOfStateChangesAppliesInOrderBetweenItsNeighbours)
{
    // The log pointer must be set before anything is applied, since SetState uses it without a
    // check.
    struct Logged : IRigidBodySystemState {
        std::vector<std::pair<int, int>>* log = nullptr;
        int id = 0;
        void SetState(int s) override { log->push_back({id, s}); }
    };
    std::vector<std::pair<int, int>> log;
    Logged first, second, other;
    // One log shared by all three systems records the order between them, which separate lists
    // would lose.
    first.log = second.log = other.log = &log;
    first.id = 1;
    second.id = 2;
    other.id = 3;
    struct Case {
        bool keptBlocks; // applied changes left blocks behind (else the queue was discarded)
        bool nullFirst, nullSecond;
    };
    const Case cases[] = {
        {true, false, false}, {false, false, false}, {true, true, false},
        {true, false, true},  {false, true, true},   {false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keptBlocks << c.nullFirst << c.nullSecond);
        // Puts four entries through the queue first. Whether they are then applied or discarded
        // decides which storage state the pair meets.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(QueueRigidBodyState(&other, 100 + i));
        if (c.keptBlocks)
            ApplyQueuedCollisionModifiers();
        else
            DiscardQueuedCollisionModifiers();
        // In the applied cases the log already holds 100 to 103, which are not part of the
        // expectation.
        log.clear();
        ASSERT_TRUE(QueueRigidBodyState(&other, 7));
        const bool queued =
            QueueRigidBodyStates(c.nullFirst ? nullptr : &first, c.nullSecond ? nullptr : &second, 5);
        ASSERT_TRUE(QueueRigidBodyState(&other, 8));
        // The result is true only when both sides were given, yet false does not mean that nothing
        // was queued. With a null first side the log reads {3,7}, {2,5}, {3,8}.
        EXPECT_EQ(queued, !c.nullFirst && !c.nullSecond);
        std::vector<std::pair<int, int>> expected{{3, 7}};
        if (!c.nullFirst)
            expected.push_back({1, 5});
        if (!c.nullSecond)
            expected.push_back({2, 5});
        expected.push_back({3, 8});
        // The pair counts as one entry for each non-null side, so between two and four changes
        // wait here.
        EXPECT_EQ(CountQueuedCollisionModifiers(), int(expected.size()));
        ApplyQueuedCollisionModifiers();
        EXPECT_EQ(log, expected);
        EXPECT_EQ(CountQueuedCollisionModifiers(), 0);
    }
}

// A drain started from inside an Apply continues with the older changes still waiting before the
// ones queued meanwhile, and changes counted or copied from inside an Apply include them.
TEST(CollisionModifiers, ADrainInsideAnApplyKeepsTheQueueOrder)
{
    struct Nested : IRigidBodySystemState {
        std::vector<int> states;
        // Stays at -1 if the nested branch never runs, which no real count could equal.
        int waitingSeen = -1;
        void SetState(int s) override
        {
            states.push_back(s);
            if (s == 10) {
                QueueRigidBodyState(this, 99);
                // The change being applied no longer counts as waiting. Only 20 and the new 99 do.
                waitingSeen = CountQueuedCollisionModifiers();
                // The inner drain delivers 20 and then 99, so the outer one finds nothing left
                // when it resumes.
                ApplyQueuedCollisionModifiers();
            }
        }
    } nested;
    QueueRigidBodyState(&nested, 10);
    QueueRigidBodyState(&nested, 20);
    ApplyQueuedCollisionModifiers();
    EXPECT_EQ(nested.states, (std::vector<int>{10, 20, 99}));
    EXPECT_EQ(nested.waitingSeen, 2); // 20, queued before, and 99
    EXPECT_EQ(CountQueuedCollisionModifiers(), 0);
}

// Applied and discarded changes give their storage to later ones: over many rounds of every kind
// of change, each applies its own values, none twice, and a discarded change never applies.
TEST(CollisionModifiers, ChangesOfEveryKindApplyTheirOwnValuesAcrossRounds)
{
    struct Part : IRigidBodyOverrides, IRigidBodySystemState {
        std::vector<float> seen;
        // Each callback turns its input into a telling number: the vector {v, 1, -1} sums back to
        // v, inertia {v, 2, 0} gives 2v, and a state comes out negated. A change delivered with
        // another's data would give a different value.
        void OverrideCenterOfMass(const bVector3& c) override { seen.push_back(c.x + c.y + c.z); }
        void OverrideMass(float m) override { seen.push_back(m); }
        void OverrideInertia(const bVector3& i) override { seen.push_back(i.x * i.y); }
        void SetState(int s) override { seen.push_back(float(-s)); }
    } part;
    std::vector<float> expected;
    for (int round = 0; round < 40; ++round) {
        // Gives lengths from 1 to 23: rounds 0 to 4 have 1, 8, 15, 22 and 6 changes. Since n stays
        // below 100, no value repeats between rounds.
        const int n = 1 + (round * 7) % 23; // rounds longer and shorter than the ones before
        for (int i = 0; i < n; ++i) {
            const float v = float(round * 100 + i);
            switch (i % 5) {
            case 0: ASSERT_TRUE(QueueCenterOfMass(&part, bVector3{v, 1.0f, -1.0f})); break;
            case 1: ASSERT_TRUE(QueueMass(&part, v)); break;
            case 2: ASSERT_TRUE(QueueInertia(&part, bVector3{v, 2.0f, 0.0f})); break;
            case 3: ASSERT_TRUE(QueueRigidBodyState(&part, round * 100 + i)); break;
            default: {
                Sim::Collision::Info record{};
                record.impact = v;
                ASSERT_TRUE(QueueCollisionEvent(record));
                break;
            }
            }
            if (i % 5 == 4)
                continue; // an event, checked through the copy below
            expected.push_back(i % 5 == 2 ? v * 2.0f : i % 5 == 3 ? -v : v);
        }
        std::vector<Sim::Collision::Info> events(64);
        const int copied = CopyQueuedCollisionEvents(events.data(), int(events.size()));
        // Every fifth change is an event, so a round of 23 holds four of them, at i = 4, 9, 14 and
        // 19.
        ASSERT_EQ(copied, n / 5);
        for (int e = 0; e < copied; ++e)
            EXPECT_EQ(events[e].impact, float(round * 100 + e * 5 + 4));
        // True for rounds 8, 17, 26 and 35.
        if (round % 9 == 8) {
            DiscardQueuedCollisionModifiers();
            // Takes back this round's expectations, which sit at the end of the list. Round 8 has
            // 11 changes, two of them events, so nine are removed.
            expected.resize(expected.size() - size_t(n - n / 5));
        } else {
            ApplyQueuedCollisionModifiers(); // no event queue: the events are dropped
        }
        ASSERT_EQ(CountQueuedCollisionModifiers(), 0);
    }
    EXPECT_EQ(part.seen, expected);
}

namespace {
// Forwards to the global heap and ignores the size on release and the name on both calls.
struct PlainAllocator : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return ::operator new(size); }
    void Free(void* p, std::size_t, const char*) override { ::operator delete(p); }
};
} // namespace

TEST(CollisionModifiers, CollisionRecordBecomesAnEventInQueueZero)
{
    PlainAllocator allocator;
    EventSys::Config config;
    // The configuration holds a pointer to a local object, so the event system has to be shut down
    // before this function returns.
    config.allocator = &allocator;
    config.queueSize[0] = 512; // room for two collision events
    config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 256;
    ASSERT_TRUE(EventSys::Init(config));
    Sim::Collision::Info record{};
    record.impact = 12.5f;
    record.body1 = 77;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(QueueCollisionEvent(record)); // more than the queue holds
    ApplyQueuedCollisionModifiers();               // the ones that do not fit are dropped
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    ASSERT_NE(q, nullptr);
    // Bounds rather than an exact count: something must have arrived, and not all five can have
    // fitted.
    EXPECT_GE(q->count, 1);
    EXPECT_LT(q->count, 5);
    // The read position is where the oldest stored event begins, so its payload can be examined
    // without dispatching anything.
    const auto* event = reinterpret_cast<const ECollision*>(q->read);
    EXPECT_EQ(event->fCollision.impact, 12.5f);
    EXPECT_EQ(event->fCollision.body1, 77u);
    EXPECT_EQ(CountQueuedCollisionModifiers(), 0);
    EventSys::ResetQueue(-1);
    // Later tests again find no event queue, and the allocator is no longer needed when it goes
    // out of scope.
    EventSys::Shutdown();
}

// A fast box meets a fixed wall between two steps: the world's first time-of-impact level handles
// it, and a change queued while the impact is solved is applied when that event ends, before the
// step returns (the collide stage's turn has already passed by then).
TEST_F(WorldFixture, ModifiersQueuedDuringAnImpactApplyWhenTheEventEnds)
{
    struct AfterCollide : hkpWorldPostCollideListener {
        bool collided = false;
        void postCollideCallback(hkpWorld*, const hkpStepTimes&) override { collided = true; }
    } afterCollide;
    struct Recorder : IRigidBodyOverrides {
        std::vector<float> masses;
        void OverrideCenterOfMass(const bVector3&) override {}
        void OverrideMass(float m) override { masses.push_back(m); }
        void OverrideInertia(const bVector3&) override {}
    } recorder;
    struct Hook : hkpCollisionListener {
        const AfterCollide* afterCollide;
        Recorder* recorder;
        int duringImpacts = 0;
        void contactPointAddedCallback(hkpContactAddedEvent&) override
        {
            // Contacts reported before the flag is set belong to the ordinary collide stage and
            // are ignored. Only those after it come from impact solving.
            if (afterCollide->collided) {
                ++duringImpacts;
                QueueMass(recorder, float(duringImpacts));
            }
        }
    } hook;
    hook.afterCollide = &afterCollide;
    hook.recorder = &recorder;

    // The wall is 0.2 thick, from x = 2.9 to 3.1. A box of half width 0.5 moving from 0 to 4 ends
    // with its near side at 3.5, so it overlaps the wall at neither end of the step, and only
    // continuous detection can catch the hit.
    hkpBoxShape* wallShape = hkCreateObject<hkpBoxShape>(hkVector4(0.1f, 5.0f, 5.0f), 0.0f);
    hkpRigidBodyCinfo wallInfo;
    wallInfo.m_shape = wallShape;
    wallInfo.m_position = hkVector4(3.0f, 0, 0);
    wallInfo.m_mass = 0.0f;
    wallInfo.m_motionType = hkpMotion::MOTION_FIXED;
    hkpRigidBody* wall = hkCreateObject<hkpRigidBody>(wallInfo);
    hkpRigidBody* bullet = MakeBody(hkVector4(0, 0, 0), hkVector4(240.0f, 0, 0)); // 4 m a step
    ASSERT_TRUE(world->AddEntity(wall));
    ASSERT_TRUE(world->AddEntity(bullet));
    hkpWorld* w = world->GetWorld();
    w->addWorldPostCollideListener(&afterCollide);
    w->addCollisionListener(&hook);
    // Stops at the first step that has an impact, and gives up after three.
    for (int step = 0; step < 3 && hook.duringImpacts == 0; ++step) {
        // Without this reset, the next step's ordinary collide contacts would be taken for
        // impacts.
        afterCollide.collided = false;
        world->Step();
        // Equal sizes mean that each change queued during an impact had been applied by the time
        // Step returned.
        EXPECT_EQ(recorder.masses.size(), size_t(hook.duringImpacts)) << "applied within the step";
    }
    EXPECT_GT(hook.duringImpacts, 0);
    EXPECT_LT(bullet->getPosition().v[0], 3.0f); // stopped at the wall, not through it
    EXPECT_EQ(CountQueuedCollisionModifiers(), 0);
    // The listeners are locals while the world lives on until TearDown, so they must be
    // unregistered before the function ends.
    w->removeCollisionListener(&hook);
    w->removeWorldPostCollideListener(&afterCollide);
    world->RemoveEntity(bullet);
    world->RemoveEntity(wall);
    bullet->removeReference();
    wall->removeReference();
    wallShape->removeReference();
}
