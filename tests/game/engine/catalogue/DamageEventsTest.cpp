// Damage, tyre, joint and collision events: records and posted events in, calls on the cars'
// damage, AI and body interfaces, the collision listeners and the effects out.
#include "SceneWorldFixture.h"

#include "game/engine/events/catalogue/DamageEvents.h"

using namespace sw;

namespace {

// Builds on the shared scene, in which car is the player's and other is an AI car. Both the
// collision test and the launch test start from Contact and change single fields of it.
class DamageEvents : public SceneWorld {
protected:
    // A contact in front of the player's car (at the origin), both cars driving forward at 10 m/s.
    Sim::Collision::Info Contact() const
    {
        // Zeroes the fields that are not set below, so each test sees the same contact apart from
        // what it changes itself.
        Sim::Collision::Info c{};
        c.contactPoint = bVector3{0, 0, 1};
        c.normal = bVector3{0, 0, 1};
        // Comes back as the first number of the expected Dispatch call.
        c.kindFlags = 1;
        c.impact = 10.0f;
        c.contact1 = bVector3{0, 0, 1};
        c.body1 = car->Handle();
        c.contact2 = bVector3{0, 0, -1};
        c.body2 = other->Handle();
        // Equal velocities mean the cars do not move relative to each other, which is the case the
        // first launch row relies on for the full launch.
        c.velocity1 = bVector3{0, 0, 10};
        c.velocity2 = bVector3{0, 0, 10};
        return c;
    }
};

// Logs the names of the two cars, so a test can see which one was passed as the carrier of the
// cause. The casts hold only because the bodies in this scene are RecRigidBody objects.
struct RecCause : ICause {
    void OnCollision(const Sim::Collision::Info&, ISimable* carrier, ISimable* other) override
    {
        Log("ICause::OnCollision(%s,%s)", static_cast<sw::RecRigidBody*>(carrier->GetRigidBody())->name,
            static_cast<sw::RecRigidBody*>(other->GetRigidBody())->name);
    }
};

} // namespace

TEST_F(DamageEvents, RecordsReachTheCars)
{
    // One light key can stand for several lights: LIGHT_LSIGNAL breaks mask 0x500, two bits, and
    // LIGHT_COPS breaks 0xF000, four bits. A key without a mask must make no call at all, not a
    // call with mask 0. Rows with a fourth entry change the scene before the record is fired, for
    // example by removing the dynamics that joint breaking needs.
    const std::vector<Row> rows = {
        {"broken signal lights", [] { return Record("EDamageLights").U32(UCrc32::HashString("LIGHT_LSIGNAL")).Build(); },
         {"IDamageableVehicle::SetLightBroken(car,0x500,1)"}},
        {"broken cop lights", [] { return Record("EDamageLights").U32(UCrc32::HashString("LIGHT_COPS")).Build(); },
         {"IDamageableVehicle::SetLightBroken(car,0xF000,1)"}},
        {"a key naming no light", [] { return Record("EDamageLights").U32(UCrc32::HashString("LIGHT_FOG")).Build(); }, {}},
        {"hit-point damage of an opponent", [] { return Record("EToggleHitpointDamage").Text("rival").U8(1).Build(); },
         {"IDamageableVehicle::EnableDamage(other,1)"},
         [this](EventSys::DynamicData&) { ai.racers[UCrc32::HashString("rival")] = other->vehicle.get(); }},
        {"hit-point damage of the player vehicle", [] { return Record("EToggleHitpointDamage").Text("").U8(0).Build(); },
         {"IDamageableVehicle::EnableDamage(car,0)"}},
        {"a name but no encounter manager", [] { return Record("EToggleHitpointDamage").Text("rival").U8(1).Build(); }, {},
         [](EventSys::DynamicData&) { Seam<IAISystem>::Install(nullptr); }},
        {"shock", [] { return Record("EShockObject").F32(0.75f).Build(); }, {"IDamageable::AddShock(car,0.75)"}},
        {"kill joints", [] { return Record("EKillJoint").Build(); }, {"KillJointsOf(entity)"}},
        {"kill joints of an object without dynamics", [] { return Record("EKillJoint").Build(); }, {},
         [this](EventSys::DynamicData&) { car->dynamics.reset(); }},
    };
    RUN_ROWS(rows);
}

// Three posts on one scene, each adding a change to it, so their order matters: the cause set on
// the first car is still there when the second car gets one.
TEST_F(DamageEvents, CollisionNotifiesTheOneCauseThenTheListeners)
{
    RecCause cause;
    const HCAUSE handle = UCOM::RegisterCause(&cause);
    // The car stores the handle, not the object, so the cause must be registered before the event
    // is drained.
    car->simable->cause = handle;
    EventSys::Post<ECollision>(0, Contact());
    Drain();
    // The log is compared in order: the cause has to hear of the collision before the listeners
    // do.
    EXPECT_EQ(Calls(), Expand({"ICause::OnCollision(car,other)", "Sim::Collision::Dispatch(1,%car%,%other%)"}));

    Calls().clear();
    other->simable->cause = handle; // both carry a cause: none is told
    EventSys::Post<ECollision>(0, Contact());
    Drain();
    EXPECT_EQ(Calls(), Expand({"Sim::Collision::Dispatch(1,%car%,%other%)"}));

    Calls().clear();
    Sim::Collision::Info gone = Contact();
    gone.body1 = 0xDEAD; // the first body no longer resolves: nothing at all
    EventSys::Post<ECollision>(0, gone);
    Drain();
    EXPECT_TRUE(Calls().empty());
    // The cause is a local, so its handle must stop resolving before the object goes away.
    UCOM::UnregisterCause(handle);
}

// Posts the event for the player's car and checks the one impulse it receives. With impact 10 and
// strength 2 the full launch is 10 x 2 = 20, and the reduced one 0.15 x 20 = 3.
TEST_F(DamageEvents, TelepoleLaunch)
{
    struct Case {
        const char* what;
        std::function<void(Sim::Collision::Info&)> change;
        float strength;
        std::vector<std::string> expected;
    };
    // The launch acts at this point in all the rows that launch, whatever the second body or the
    // flags are.
    const std::string point = "(0,0,-1)";
    const std::vector<Case> cases = {
        // Same velocity: K = -1 clamps to 0, the whole launch: the force 10 x 2 x 60 along the
        // flipped normal for one 1/60 s step, an impulse of 20, and no angular impulse of its own.
        {"other car moving along", [](Sim::Collision::Info&) {}, 2.0f,
         {"IRigidBody::ApplyImpulseAtPoint(car,(0,0,20),(0,0,0)," + point + ")"}},
        // Without another body K = 1: 15 % of the launch is left.
        {"no other body", [](Sim::Collision::Info& c) { c.body2 = 0; }, 2.0f,
         {"IRigidBody::ApplyImpulseAtPoint(car,(0,0,3),(0,0,0)," + point + ")"}},
        {"static mark of the first body", [](Sim::Collision::Info& c) { c.kindFlags |= 0x20; }, 2.0f,
         {"IRigidBody::ApplyImpulseAtPoint(car,(0,0,3),(0,0,0)," + point + ")"}},
        {"strength 0 does nothing", [](Sim::Collision::Info&) {}, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calls().clear();
        // A new contact for each case, so clearing body2 or adding flag 0x20 does not carry over.
        // The scene itself is not reset between cases.
        Sim::Collision::Info info = Contact();
        c.change(info);
        // LaunchImpulse points against the normal it is given, as its own test shows. The contact
        // normal here is +z and the expected impulse is +20 along z, so the normal has to be
        // flipped before it is used.
        EventSys::Post<ETelepoleLaunchCar>(0, car->Handle(), info, c.strength);
        Drain();
        EXPECT_EQ(Calls(), c.expected);
    }
}

TEST_F(DamageEvents, TyresLoadsAndJoints)
{
    struct Case {
        const char* what;
        // A function, so the handles are read when the row runs, after ResetScene and the row's
        // setup, and not while the table is built.
        std::function<void()> post;
        std::vector<std::string> expected;
        std::function<void()> setup = nullptr;
    };
    // Wheel 0 is at (1,0,2) and wheel 1 at (-1,0,2). Wheels 9 and -1 test both ends of the range:
    // neither may reach an effect or a message, yet a blown tyre still recruits, so the recruiting
    // does not depend on the wheel. The car's velocity, such as (0,0,7), is handed to the effect.
    const std::vector<Case> cases = {
        {"blown tyre recruits and sprays the tyre effect",
         [this] { EventSys::Post<ETireBlown>(0, car->Handle(), 0); },
         {"IThreatTracker::Recruit(car)", "Sim::SpawnEffect(tyre-effect,(1,0,2),(1,1,1,1),(0,0,7),3233,00000A77,null,0)"},
         [this] { car->body->velocity = bVector3{0, 0, 7}; }},
        {"blown tyre without a pursuit tracker",
         [this] { EventSys::Post<ETireBlown>(0, car->Handle(), 0); },
         {"Sim::SpawnEffect(tyre-effect,(1,0,2),(1,1,1,1),(0,0,0),3233,00000A77,null,0)"},
         [this] { car->ai->hasTracker = false; }},
        {"punctured tyre of the player", [this] { EventSys::Post<ETirePunctured>(0, car->Handle(), 1); },
         {"TireBlo:MGamePlayMoment((-1,0,2),1,%car%)"}},
        {"punctured tyre of an AI car", [this] { EventSys::Post<ETirePunctured>(0, other->Handle(), 1); }, {}},
        {"a wheel the chassis does not have", [this] { EventSys::Post<ETirePunctured>(0, car->Handle(), 9); }, {}},
        {"blown tyre of a wheel the chassis does not have", [this] { EventSys::Post<ETireBlown>(0, car->Handle(), -1); },
         {"IThreatTracker::Recruit(car)"}},
        {"headlight flash pattern", [this] { EventSys::Post<EFlashHeadlights>(0, other->Handle()); },
         {"IVehicle::SetFlashPattern(other,flash:0)"}},
        {"a trailer loses its load: it stops, and its tractor's traffic AI",
         [this] { EventSys::Post<ELoadLost>(0, other->Handle()); },
         {"IVehicleAI::SetLostPart(other,1)", "AIAction:MSetTrafficSpeed(00000CA1,0,0,1)"},
         [this] {
             // Both classes matter: the trailer's own AI is marked as having lost a part, and the
             // attached tractor gets a target speed of 0. The message goes to 00000CA1 here and to
             // 0000007E in the joint row, where nothing is attached, so it must be sent to the
             // attached vehicle.
             other->vehicle->vehicleClass = UCrc32::HashString("TRAILER");
             car->vehicle->vehicleClass = UCrc32::HashString("TRACTOR");
             other->simable->attachments = {car->simable.get()};
         }},
        {"not a trailer: attached tractors still stop", [this] { EventSys::Post<ELoadLost>(0, other->Handle()); },
         {"AIAction:MSetTrafficSpeed(00000CA1,0,0,1)"},
         [this] {
             // Only the attached car gets a class here. Without TRAILER on the first vehicle the
             // lost-part call must be absent, while the tractor is still stopped.
             car->vehicle->vehicleClass = UCrc32::HashString("TRACTOR");
             other->simable->attachments = {car->simable.get()};
         }},
        {"joint detached", [this] { EventSys::Post<EJointDetached>(0, other->Handle()); },
         {"ISimable::ProcessStimulus(other,E16B3A09)", "IVehicleAI::SetLostPart(other,1)",
          "AIAction:MSetTrafficSpeed(0000007E,0,0,1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Setups drop the tracker, change classes and attach cars; without the reset these would
        // leak into the next case.
        ResetScene();
        if (c.setup)
            c.setup();
        c.post();
        Drain();
        EXPECT_EQ(Calls(), Expand(c.expected));
    }
}

// Calls the two static functions directly, so it needs no scene.
TEST(LaunchImpulse, IsTheLaunchForceOverOneStepAndLeavesFifteenPercentWhenKIsOne)
{
    struct Case {
        float tickRate, k;
        float force, impulse; // along the normal
    };
    // An impact of 5 N s at strength 2: the force 5 x 2 x the tick rate, held for one step.
    const Case cases[] = {
        {60.0f, 0.0f, -600.0f, -10.0f},
        {60.0f, 1.0f, -90.0f, -1.5f},
        {30.0f, 0.0f, -300.0f, -10.0f},
        {0.0f, 0.0f, 0.0f, 0.0f}, // no simulation, no launch
    };
    // A unit vector along y, so the y component compared below is the whole length with its sign.
    // The negative values mean that the launch points against the normal.
    const bVector3 n{0, 1, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tickRate);
        SCOPED_TRACE(c.k);
        EXPECT_FLOAT_EQ(ETelepoleLaunchCar::LaunchForce(n, 5.0f, 2.0f, c.tickRate, c.k).y, c.force);
        EXPECT_FLOAT_EQ(ETelepoleLaunchCar::LaunchImpulse(n, 5.0f, 2.0f, c.tickRate, c.k).y, c.impulse);
    }
}
