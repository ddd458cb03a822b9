/*
 * Registers recording listeners with a world and its entities, fires events, and compares the log
 * and the arrays with what is expected. Dispatch walks an array from its last slot to its first. A
 * removal made during the walk empties a slot, and world arrays close such gaps once the dispatch
 * is over. The tests shared by several world arrays run over the table from arrayCases(), while
 * nested dispatch, entity arrays, deferred requests and world deletion have tests of their own.
 * Hooks run from inside a callback and make the changes in mid-dispatch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/entity/hkpEntityCallbackUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// One listener of every world interface; each call appends "name:event" to a shared log and may
// run a hook (to remove listeners or make requests from inside a dispatch).
struct Recorder : hkpActionListener,
                  hkpEntityListener,
                  hkpConstraintListener,
                  hkpIslandActivationListener,
                  hkpEntityActivationListener,
                  hkpWorldDeletionListener,
                  hkpWorldPostSimulationListener,
                  hkpWorldPostCollideListener,
                  hkpCollisionListener,
                  hkpContactImpulseLimitBreachedListener {
    std::string name;
    std::vector<std::string>* log = nullptr;
    std::function<void()> hook;
    // Starts as a non-null marker that is never dereferenced, so a null stored by a callback can
    // be told from no callback at all.
    hkpEntity* firedFrom = reinterpret_cast<hkpEntity*>(1);

    void note(const char* what)
    {
        // Logged before the hook runs, so entries from a dispatch nested in the hook come after
        // this one.
        log->push_back(name + ":" + what);
        if (hook) {
            // The hook is moved out of the member before it is called. It may start another
            // dispatch that reaches this same recorder, and a hook still in place would then run
            // again.
            auto h = hook;
            hook = nullptr; // once
            h();
        }
    }
    void actionAddedCallback(hkpAction*) override { note("actionAdded"); }
    void actionRemovedCallback(hkpAction*) override { note("actionRemoved"); }
    void onEntityAdded(hkpEntity*) override { note("entityAdded"); }
    void onEntityRemoved(hkpEntity*) override { note("entityRemoved"); }
    void constraintAddedCallback(hkpConstraintInstance*) override { note("constraintAdded"); }
    void constraintRemovedCallback(hkpConstraintInstance*) override { note("constraintRemoved"); }
    void islandActivatedCallback(hkpSimulationIsland*) override { note("islandActivated"); }
    void islandDeactivatedCallback(hkpSimulationIsland*) override { note("islandDeactivated"); }
    void entityActivatedCallback(hkpEntity*) override { note("entityActivated"); }
    void entityDeactivatedCallback(hkpEntity*) override { note("entityDeactivated"); }
    void worldDeletedCallback(hkpWorld*) override { note("worldDeleted"); }
    void postSimulationCallback(hkpWorld*) override { note("postSimulation"); }
    void inactiveEntityMovedCallback(hkpEntity*) override { note("entityMoved"); }
    void postCollideCallback(hkpWorld*, const hkpStepTimes&) override { note("postCollide"); }
    void contactPointAddedCallback(hkpContactAddedEvent& e) override
    {
        // Stored during the call, because the same event object can be fired again with another
        // value.
        firedFrom = e.m_firedFrom;
        note("pointAdded");
    }
    void contactPointRemovedCallback(hkpContactRemovedEvent& e) override
    {
        firedFrom = e.m_firedFrom;
        note("pointRemoved");
    }
    void contactImpulseLimitBreachedCallback(const hkpImpulseLimitBreach*, int) override { note("breached"); }
};

// A world with three recorders, not yet registered anywhere, that share one log. Each test
// registers the ones it needs.
struct ListenerFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    std::vector<std::string> log;
    Recorder l[3];
    ListenerFixture()
    {
        for (int i = 0; i < 3; ++i) {
            // Names are one ahead of the indices: l[0] is L1 and l[2] is L3.
            l[i].name = "L" + std::to_string(i + 1);
            l[i].log = &log;
        }
    }
    ~ListenerFixture()
    {
        // Runs before the members are destroyed, so the recorders and the log still exist if the
        // world calls listeners while it is being deleted.
        delete world;
        shape->removeReference();
    }
};

// One world listener array: how to register, unregister and fire it, what a call logs, and the
// array itself.
struct ArrayCase {
    const char* name;
    // The part of a log entry after the colon, as passed to note() by the matching callback.
    const char* event;
    std::function<void(hkpWorld*, Recorder*)> add;
    std::function<void(hkpWorld*, Recorder*)> remove;
    // Must cause the event exactly once per call, since the tests compare the whole log. It takes
    // the fixture because some events need the shape to make a body.
    std::function<void(ListenerFixture&)> fire;
    // Plain pointers let arrays of different listener types be handled by one signature.
    std::function<std::vector<void*>(hkpWorld*)> contents;
};

template <class T>
std::vector<void*> slots(const hkArray<T*>& a)
{
    // The pointers are those of the interface part of a listener. A Recorder has many bases, so
    // its address can differ from one array to another, and results compare only within one array
    // or against a cast to the same interface. Null slots are copied too.
    std::vector<void*> out;
    for (T* p : a) {
        out.push_back(p);
    }
    return out;
}

struct UnarySpring : hkpUnaryAction {
    using hkpUnaryAction::hkpUnaryAction;
    // Does nothing. The type exists so that there is an action to add to the world.
    void applyActionStep(const hkStepInfo&) override {}
};

std::vector<ArrayCase> arrayCases()
{
    return {
        {"entity", "entityAdded", [](hkpWorld* w, Recorder* r) { w->addEntityListener(r); },
         [](hkpWorld* w, Recorder* r) { w->removeEntityListener(r); },
         [](ListenerFixture& f) { addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC); },
         [](hkpWorld* w) { return slots(w->m_entityListeners); }},
        {"action", "actionAdded", [](hkpWorld* w, Recorder* r) { w->addActionListener(r); },
         [](hkpWorld* w, Recorder* r) { w->removeActionListener(r); },
         [](ListenerFixture& f) {
             // An action needs a body. Adding it logs nothing here, because the recorders of this
             // case are registered for actions and not for entities.
             hkpRigidBody* b = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
             UnarySpring* s = hkCreateObject<UnarySpring>(b);
             f.world->addAction(s);
             // Drops the creation reference after the world has been given the action.
             s->removeReference();
         },
         [](hkpWorld* w) { return slots(w->m_actionListeners); }},
        {"postSimulation", "postSimulation", [](hkpWorld* w, Recorder* r) { w->addWorldPostSimulationListener(r); },
         [](hkpWorld* w, Recorder* r) { w->removeWorldPostSimulationListener(r); },
         [](ListenerFixture& f) { f.world->fireWorldPostSimulation(); },
         [](hkpWorld* w) { return slots(w->m_worldPostSimulationListeners); }},
        {"postCollide", "postCollide", [](hkpWorld* w, Recorder* r) { w->addWorldPostCollideListener(r); },
         [](hkpWorld* w, Recorder* r) { w->removeWorldPostCollideListener(r); },
         [](ListenerFixture& f) { f.world->fireWorldPostCollide(f.world->m_dynamicsStepInfo.m_stepInfo); },
         [](hkpWorld* w) { return slots(w->m_worldPostCollideListeners); }},
        {"islandActivation", "islandActivated",
         [](hkpWorld* w, Recorder* r) { w->addIslandActivationListener(r); },
         [](hkpWorld* w, Recorder* r) { w->removeIslandActivationListener(r); },
         [](ListenerFixture& f) { f.world->fireIslandActivated(f.world->getFixedIsland()); },
         [](hkpWorld* w) { return slots(w->m_islandActivationListeners); }},
        {"collision", "pointAdded", [](hkpWorld* w, Recorder* r) { w->addCollisionListener(r); },
         [](hkpWorld* w, Recorder* r) { w->removeCollisionListener(r); },
         [](ListenerFixture& f) {
             // A named object, since the callbacks take the event by non-const reference.
             hkpContactAddedEvent e;
             f.world->fireContactPointAdded(e);
         },
         [](hkpWorld* w) { return slots(w->m_collisionListeners); }},
        {"impulseLimit", "breached", [](hkpWorld* w, Recorder* r) { w->addContactImpulseLimitBreachedListener(r); },
         [](hkpWorld* w, Recorder* r) { w->removeContactImpulseLimitBreachedListener(r); },
         [](ListenerFixture& f) { f.world->fireContactImpulseLimitBreached(nullptr, 0); },
         [](hkpWorld* w) { return slots(w->m_contactImpulseLimitBreachedListeners); }},
    };
}

std::vector<std::string> calls(const char* event, std::initializer_list<const char*> names)
{
    std::vector<std::string> out;
    for (const char* n : names) {
        // For the event entityAdded and the name L3 this gives L3:entityAdded, the form that
        // note() writes.
        out.push_back(std::string(n) + ":" + event);
    }
    return out;
}

TEST(WorldListeners, EveryArrayCallsTheLastRegisteredFirst)
{
    for (const ArrayCase& c : arrayCases()) {
        SCOPED_TRACE(c.name);
        ListenerFixture f;
        // Registered as L1, L2, L3, so the expected log is the exact reverse.
        for (Recorder& r : f.l) {
            c.add(f.world, &r);
        }
        c.fire(f);
        EXPECT_EQ(f.log, calls(c.event, {"L3", "L2", "L1"}));
    }
}

TEST(WorldListeners, RemovalDuringADispatchSkipsTheRemovedAndCompactsInOrder)
{
    struct Removal {
        const char* what;
        int caller;  // index of the listener whose call removes
        int removed; // index of the listener it removes
        std::initializer_list<const char*> called;
        // Indices into the fixture's recorders, in array order, of those still registered
        // afterwards.
        std::vector<int> after;
    };
    // In the second row the walk goes through slots 2, 1, 0. L3 empties slot 0 before the walk
    // gets there, so L1 is never called, and L2 and L3 remain. In the other rows the removed
    // listener has already been called, so all three appear in the log.
    const Removal removals[] = {
        {"L2 removes itself", 1, 1, {"L3", "L2", "L1"}, {0, 2}},
        {"L3 removes L1", 2, 0, {"L3", "L2"}, {1, 2}},
        {"L1 removes L3 (already called)", 0, 2, {"L3", "L2", "L1"}, {0, 1}},
    };
    for (const ArrayCase& c : arrayCases()) {
        for (const Removal& r : removals) {
            SCOPED_TRACE(std::string(c.name) + ": " + r.what);
            ListenerFixture f;
            for (Recorder& x : f.l) {
                c.add(f.world, &x);
            }
            hkpWorld* w = f.world;
            Recorder* victim = &f.l[r.removed];
            // The hook runs once, so the second dispatch below does not try to remove the listener
            // again.
            f.l[r.caller].hook = [&c, w, victim] { c.remove(w, victim); };
            c.fire(f);
            EXPECT_EQ(f.log, calls(c.event, r.called));
            // The array is compacted: the next dispatch calls the survivors, last first.
            ASSERT_EQ(c.contents(w).size(), r.after.size());
            f.log.clear();
            c.fire(f);
            std::vector<std::string> again;
            // The survivors are stored in array order and called from the end: {0, 2} gives L3 and
            // then L1.
            for (int i = int(r.after.size()) - 1; i >= 0; --i) {
                again.push_back(f.l[r.after[size_t(i)]].name + ":" + c.event);
            }
            EXPECT_EQ(f.log, again);
        }
    }
}

TEST(WorldListeners, AListenerAddedDuringADispatchIsFirstCalledByTheNext)
{
    ListenerFixture f;
    f.world->addWorldPostSimulationListener(&f.l[0]);
    // L2 is appended behind L1 while L1, the only slot of the walk, is being called. The walk
    // moves towards slot 0, so it does not come to the new one.
    f.l[0].hook = [&] { f.world->addWorldPostSimulationListener(&f.l[1]); };
    f.world->fireWorldPostSimulation();
    EXPECT_EQ(f.log, calls("postSimulation", {"L1"}));
    f.log.clear();
    f.world->fireWorldPostSimulation();
    EXPECT_EQ(f.log, calls("postSimulation", {"L2", "L1"}));
}

TEST(WorldListeners, RemovingAnUnregisteredListenerChangesNothingAndIsReported)
{
    for (const ArrayCase& c : arrayCases()) {
        SCOPED_TRACE(c.name);
        ListenerFixture f;
        c.add(f.world, &f.l[0]);
        c.add(f.world, &f.l[1]);
        const std::vector<void*> before = c.contents(f.world);
        c.remove(f.world, &f.l[2]);
        EXPECT_EQ(c.contents(f.world), before);
        // Exactly one report, so neither of the two registrations may report anything. The fixture
        // is new for each case, which starts the count afresh.
        EXPECT_EQ(f.env.errors.reports.size(), 1u);
    }
}

TEST(WorldListeners, NestedPostSimulationDispatchThatShrinksTheArrayEndsCleanly)
{
    ListenerFixture f;
    Recorder l4, l5;
    l4.name = "L4";
    l5.name = "L5";
    l4.log = l5.log = &f.log;
    // Gives the array L1, L2, L3, L4, L5 in slots 0 to 4.
    for (Recorder* r : {&f.l[0], &f.l[1], &f.l[2], &l4, &l5}) {
        f.world->addWorldPostSimulationListener(r);
    }
    // L4 removes L5 (already called) and L2, then dispatches again: the inner walk calls L4, L3,
    // L1 and compacts the array to L1, L3, L4. The outer walk, next at index 2, sees the size fall
    // from 5 to 3 and moves down by two to index 0: it calls L1 and ends.
    l4.hook = [&] {
        f.world->removeWorldPostSimulationListener(&l5);
        f.world->removeWorldPostSimulationListener(&f.l[1]);
        f.world->fireWorldPostSimulation();
    };
    f.world->fireWorldPostSimulation();
    // The first two entries and the last come from the outer walk, the three between from the
    // inner one. L4's hook was cleared before it ran, so its second call only logs and the nesting
    // stops there.
    const std::vector<std::string> expected = {"L5:postSimulation", "L4:postSimulation", "L4:postSimulation",
                                               "L3:postSimulation", "L1:postSimulation", "L1:postSimulation"};
    EXPECT_EQ(f.log, expected);
    // A gap left in the array would show here as a null, as slots() copies null entries as well.
    EXPECT_EQ(slots(f.world->m_worldPostSimulationListeners),
              (std::vector<void*>{static_cast<hkpWorldPostSimulationListener*>(&f.l[0]),
                                  static_cast<hkpWorldPostSimulationListener*>(&f.l[2]),
                                  static_cast<hkpWorldPostSimulationListener*>(&l4)}));
}

TEST(WorldListeners, WorldThenEntityEntityListenersAndTheEntityArrayIsNotCompacted)
{
    ListenerFixture f;
    f.world->addEntityListener(&f.l[0]);
    // Made but not yet in the world, so that its own listeners are in place before it is added and
    // hear that event.
    hkpRigidBody* b = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
    b->addEntityListener(&f.l[1]);
    b->addEntityListener(&f.l[2]);
    // L3 (the entity's last) removes L2 while the entity's listeners are walked.
    f.l[2].hook = [&] { b->removeEntityListener(&f.l[1]); };
    // L1 belongs to the world and is called first. Then the entity's listeners run from the last,
    // where L3 removes L2 before its turn.
    f.world->addEntity(b);
    EXPECT_EQ(f.log, (std::vector<std::string>{"L1:entityAdded", "L3:entityAdded"}));
    // The entity keeps the null slot; the next listener it takes goes there.
    ASSERT_EQ(b->m_extendedListeners->m_entityListeners.getSize(), 2);
    EXPECT_EQ(b->m_extendedListeners->m_entityListeners[0], nullptr);
    // L2 goes back into slot 0, in front of L3, so on removal it is again called after L3.
    b->addEntityListener(&f.l[1]);
    EXPECT_EQ(b->m_extendedListeners->m_entityListeners[0], static_cast<hkpEntityListener*>(&f.l[1]));
    f.log.clear();
    f.world->removeEntity(b);
    EXPECT_EQ(f.log, (std::vector<std::string>{"L1:entityRemoved", "L3:entityRemoved", "L2:entityRemoved"}));
    b->removeEntityListener(&f.l[1]);
    b->removeEntityListener(&f.l[2]);
    // Gives up the reference from makeBody, after the body has left the world and its listeners
    // are gone.
    b->removeReference();
}

TEST(WorldListeners, ActivationCallbacksRunLockedAndCompactEveryEntityArray)
{
    ListenerFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    f.world->addIslandActivationListener(&f.l[0]);
    a->addEntityActivationListener(&f.l[1]);
    a->addEntityActivationListener(&f.l[2]);
    hkpRigidBody* late = nullptr;
    // A non-null marker, so the null checked later must have come from addEntity().
    hkpEntity* returned = reinterpret_cast<hkpEntity*>(1);
    // The island listener's request is deferred until the dispatch ends; L3 removes L2.
    f.l[0].hook = [&] {
        // The body is created at once, but the world is in the middle of a dispatch. The request
        // therefore returns null and m_world stays null until the dispatch is over.
        late = makeBody(f.shape, hkpMotion::MOTION_DYNAMIC);
        returned = f.world->addEntity(late);
        EXPECT_EQ(late->m_world, nullptr);
    };
    // L3 was registered last on the body, so it is called first and takes L2 out before its turn.
    f.l[2].hook = [&] { a->removeEntityActivationListener(&f.l[1]); };
    f.world->fireIslandActivated(a->m_simulationIsland);
    EXPECT_EQ(f.log, (std::vector<std::string>{"L1:islandActivated", "L3:entityActivated"}));
    EXPECT_EQ(returned, nullptr);
    // By the time the dispatch returns, the held-back request has been carried out and the body is
    // in the world.
    EXPECT_EQ(late->m_world, f.world);
    // One slot is left, not two with a null: unlike the entity listeners of the test above, the
    // activation array is compacted.
    ASSERT_EQ(a->m_extendedListeners->m_activationListeners.getSize(), 1);
    EXPECT_EQ(a->m_extendedListeners->m_activationListeners[0], static_cast<hkpEntityActivationListener*>(&f.l[2]));
    a->removeEntityActivationListener(&f.l[2]);
    late->removeReference();
}

TEST(WorldListeners, CollisionEventsNameWhoseListenersRunAndCompactTheEntityArray)
{
    ListenerFixture f;
    hkpRigidBody* a = addBody(f.world, f.shape, hkpMotion::MOTION_DYNAMIC);
    f.world->addCollisionListener(&f.l[0]);
    a->addEntityCollisionListener(&f.l[1]);
    a->addEntityCollisionListener(&f.l[2]);
    // L3 removes itself from within its own call. L2, in the slot below, must still be called.
    f.l[2].hook = [&] { a->removeEntityCollisionListener(&f.l[2]); };

    hkpContactRemovedEvent e;
    // Preset to the body, so the null seen by the world's listener shows that the world dispatch
    // overwrites the field.
    e.m_firedFrom = a;
    f.world->fireContactPointRemoved(e);
    EXPECT_EQ(f.l[0].firedFrom, nullptr);
    // The world dispatch did not reach the body's own listeners, which need this second call. It
    // sets the field back to the body for them.
    hkpEntityCallbackUtil::fireContactPointRemoved(a, e);
    EXPECT_EQ(f.l[1].firedFrom, a);
    EXPECT_EQ(f.l[2].firedFrom, a);
    EXPECT_EQ(f.log, (std::vector<std::string>{"L1:pointRemoved", "L3:pointRemoved", "L2:pointRemoved"}));
    ASSERT_EQ(a->m_collisionListeners.getSize(), 1);
    EXPECT_EQ(a->m_collisionListeners[0], static_cast<hkpCollisionListener*>(&f.l[1]));
    a->removeEntityCollisionListener(&f.l[1]);
}

TEST(WorldListeners, WorldDeletionListenersAreCalledOnceLastFirst)
{
    ListenerFixture f;
    f.world->addWorldDeletionListener(&f.l[0]);
    f.world->addWorldDeletionListener(&f.l[1]);
    // The callbacks come from the deletion itself, and the log belongs to the fixture, so it can
    // still be read afterwards.
    delete f.world;
    // The fixture's destructor deletes f.world, so a fresh world has to take the place of the one
    // already deleted. It has no deletion listeners and adds nothing to the log.
    f.world = new hkpWorld(discreteInfo());
    EXPECT_EQ(f.log, calls("worldDeleted", {"L2", "L1"}));
}

} // namespace
