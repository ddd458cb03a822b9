// Spawn, driver-control and vehicle-command events: record bytes in, calls on the owning
// subsystems' interfaces out.
#include "CatalogueTestSupport.h"

#include "game/engine/events/catalogue/VehicleCommandEvents.h"

#include <gtest/gtest.h>

using namespace rec;
using EventSys::DynamicData;

namespace {

class VehicleCommandEvents : public World {};

// A trigger turned against the world axes, so that a force given in its frame comes out along
// another axis than the same force in world axes.
struct ATrigger : WTrigger {
    bVector3 GetPosition() const override { return {0, 0, 0}; }
    // First axis along world z, second along world -x: trigger x is world z.
    bVector3 GetAxis(int axis) const override { return axis == 0 ? bVector3{0, 0, 1} : bVector3{-1, 0, 0}; }
    bool IsOriented() const override { return true; }
    float GetHeight() const override { return 2; }
};
// The event context keeps a pointer to the trigger and uses it after the setup lambda has
// returned, so the object has to outlive the lambda.
ATrigger gTrigger;

// Lays out the chain that a spawn follows: the mission maps a name to the character's key 0x100,
// the character names the marker 0x200, and the marker supplies position and direction. Callers
// vary the goal index and the two car names, either of which may be null, to reach the successful
// and the refused spawns.
void SetUpCharacter(World& w, int32_t goal, const char* overrideCar, const char* defaultCar)
{
    // Both instances are static because the world stores their addresses, which must stay valid
    // when the event fires after this function has returned.
    static RecInstance character(0x100);
    // Position (1,2,3) and direction (0,0,1) come back unchanged in the expected Spawn text, which
    // proves that they were read from the marker.
    static RecInstance marker(0x200, bVector3{1, 2, 3}, bVector3{0, 0, 1});
    character.isCharacter = true;
    // A static is constructed once, so the whole spawn description is assigned anew on each call;
    // otherwise a row would see the goal and cars of the row before it. The last value, 7,
    // reappears as the third argument of Spawn.
    character.character = GCharacterSpawn{overrideCar, defaultCar, 0x200, goal, 7};
    // The records carry just "opp", while the mission holds the object under "opp/3", so the rows
    // also cover how the event gets from one name to the other.
    w.mission.objects["opp/3"] = 0x100;
    // Characters and plain instances are looked up in separate maps: the character goes in the
    // first, its marker in the second.
    w.gameplay.characters[0x100] = &character;
    w.gameplay.instances[0x200] = &marker;
}

} // namespace

// Covers the choices an event makes from its record and from the state of its target. For
// instance, a hard-stop value of 0 sets flag 1 and any other value sets 3; the row with 0x100 has
// a zero low byte, so it fails if the event tests one byte instead of the whole 32-bit word.
TEST_F(VehicleCommandEvents, RecordsReachTheirTargets)
{
    // A row holds a description, the event name, the record builder, the expected calls in order
    // and, if needed, a setup. An empty call list is a real expectation: the event must leave
    // every recorded interface alone. %car% and %other% stand for the scene's two cars, whose
    // handles are not known when the table is written. Forces are acceleration times mass, so
    // (1,2,3) on a body of mass 4 gives (4,8,12).
    const std::vector<RecordCase> cases = {
        {"soft stop sets stop bit 1", "EForceCarStop", [](Scene&) { return Record("EForceCarStop").U32(0).Build(); },
         {"IVehicle::SetStopFlags(1)"}},
        {"hard stop sets both stop bits", "EForceCarStop",
         [](Scene&) { return Record("EForceCarStop").U32(1).Build(); }, {"IVehicle::SetStopFlags(3)"}},
        {"any non-zero hard stop value", "EForceCarStop",
         [](Scene&) { return Record("EForceCarStop").U32(0x100).Build(); }, {"IVehicle::SetStopFlags(3)"}},
        {"unknown activator does nothing", "EForceCarStop",
         [](Scene&) { return Record("EForceCarStop").U32(1).Build(); }, {},
         [](World&, Scene&, DynamicData& c) { c.activator = 0; }},
        {"end stop always clears both", "EEndCarStop", [](Scene&) { return Record("EEndCarStop").U32(0).Build(); },
         {"IVehicle::ClearStopFlags(3)"}},
        {"roadblock on the player vehicle", "ESpawnRoadblock",
         [](Scene&) { return Record("ESpawnRoadblock").Text("rb_heavy").U8(1).Build(); },
         {"ICopMgr::RequestRoadblock(%car%," + Key("rb_heavy") + ",1)"}},
        {"roadblock without a player vehicle", "ESpawnRoadblock",
         [](Scene&) { return Record("ESpawnRoadblock").Text("rb").U8(0).Build(); }, {},
         [](World&, Scene& s, DynamicData&) { VehicleList::Remove(VEHICLE_PLAYERS, s.car.vehicle.get()); }},
        {"opponent targets another encounter", "ESetOpponentTargetVehicle",
         [](Scene&) { return Record("ESetOpponentTargetVehicle").Text("opp").Text("tgt").Build(); },
         {"IEncounterMgr::SetTargetEncounter(" + Key("opp") + "," + Key("tgt") + ")"}},
        {"opponent targets the player", "ESetOpponentTargetVehicle",
         [](Scene&) { return Record("ESetOpponentTargetVehicle").Text("opp").Text("").Build(); },
         {"IEncounterMgr::SetTargetVehicle(" + Key("opp") + ",%car%)"}},
        {"no opponent name", "ESetOpponentTargetVehicle",
         [](Scene&) { return Record("ESetOpponentTargetVehicle").Text(nullptr).Text("tgt").Build(); }, {}},
        {"become AI car", "EBecomeAiCar", [](Scene&) { return Record("EBecomeAiCar").U32(1).Build(); },
         {"IHumanAI::SetAIDriving(1,0)", "IVehicleAI::ResetDriveToNav(1,0)", "IRBVehicle::EnableObjectCollisions(0)"}},
        {"become AI car keeping collisions", "EBecomeAiCar", [](Scene&) { return Record("EBecomeAiCar").U32(0).Build(); },
         {"IHumanAI::SetAIDriving(1,0)", "IVehicleAI::ResetDriveToNav(1,0)"}},
        {"already AI controlled", "EBecomeAiCar", [](Scene&) { return Record("EBecomeAiCar").U32(1).Build(); }, {},
         [](World&, Scene& s, DynamicData&) { s.car.human->aiControlled = true; }},
        {"AI car outside normal start mode", "EBecomeAiCar",
         [](Scene&) { return Record("EBecomeAiCar").U32(1).Build(); }, {},
         [](World& w, Scene&, DynamicData&) { w.StartSimulation(1); }},
        {"become player car restores collisions", "EBecomePlayerCar",
         [](Scene&) { return Record("EBecomePlayerCar").Build(); },
         {"IHumanAI::SetAIDriving(0,0)", "IRBVehicle::EnableObjectCollisions(1)", "IRBVehicle::SetTimedMode(3,1)"},
         [](World&, Scene& s, DynamicData&) {
             // The event does nothing for a car that the player already drives, so the car must
             // first be under AI control.
             s.car.human->aiControlled = true;
             // With collisions off, the event has to switch them on again and start the timed
             // mode. The next row leaves them on and expects neither call.
             s.car.rb->collisions = false;
         }},
        {"become player car with collisions on", "EBecomePlayerCar",
         [](Scene&) { return Record("EBecomePlayerCar").Build(); }, {"IHumanAI::SetAIDriving(0,0)"},
         [](World&, Scene& s, DynamicData&) { s.car.human->aiControlled = true; }},
        {"already player controlled", "EBecomePlayerCar", [](Scene&) { return Record("EBecomePlayerCar").Build(); }, {}},
        {"player car outside normal start mode", "EBecomePlayerCar",
         [](Scene&) { return Record("EBecomePlayerCar").Build(); }, {},
         [](World& w, Scene& s, DynamicData&) {
             // A start mode other than the normal one must block the switch.
             w.StartSimulation(2);
             // The car is put under AI control here too, so that the start mode is the one reason
             // left for doing nothing.
             s.car.human->aiControlled = true;
         }},
        {"become pursuit car", "EBecomePursuitCar", [](Scene&) { return Record("EBecomePursuitCar").Build(); },
         {"IPursuitAI::Disengage", "IPursuitAI::StartPursuit(null,%car%)"},
         [](World&, Scene& s, DynamicData& c) { c.activator = s.other.Handle(); }},
        {"avoidable on the model", "ESetAIAvoidable", [](Scene&) { return Record("ESetAIAvoidable").U32(1).Build(); },
         {"IAvoidableAI::SetAvoidable(model,1)"},
         [](World&, Scene& s, DynamicData&) {
             // The label given to the recorder appears in the logged call and tells which of the
             // two objects was asked.
             s.model.avoidable = std::make_unique<RecAvoidable>(&s.model.object, "model");
         }},
        {"avoidable falls back to the model's owner", "ESetAIAvoidable",
         [](Scene&) { return Record("ESetAIAvoidable").U32(0).Build(); }, {"IAvoidableAI::SetAvoidable(owner,0)"},
         [](World&, Scene& s, DynamicData&) {
             // The model gets no avoidable interface of its own here, so the event has to go on to
             // the object that owns the model.
             s.car.avoidable = std::make_unique<RecAvoidable>(&s.car.object, "owner");
             // Without this link the search would end at the model and the owner's interface would
             // not be reached.
             s.model.model.owner = &s.car.object;
         }},
        {"block input of player 0", "EBlockInput", [](Scene&) { return Record("EBlockInput").U32(0).Build(); },
         {"IInputPlayer::BlockInput(1)"}},
        {"unblock input of player 0", "EUnBlockInput", [](Scene&) { return Record("EUnBlockInput").U32(0).Build(); },
         {"IInputPlayer::BlockInput(0)"}},
        {"no local player with index 3", "EBlockInput", [](Scene&) { return Record("EBlockInput").U32(3).Build(); }, {}},
        {"accelerate in world axes", "EAccelerate",
         [](Scene&) { return Record("EAccelerate").F32(1).F32(2).F32(3).U32(0).U32(0).Build(); },
         {"IRigidBody::AddForce(4,8,12)"}, [](World&, Scene& s, DynamicData&) { s.car.body->mass = 4; }},
        {"accelerate in the body's frame", "EAccelerate",
         [](Scene&) { return Record("EAccelerate").F32(1).F32(0).F32(0).U32(1).U32(1).Build(); },
         {"IRigidBody::LocalToWorld(0)", "IRigidBody::AddForce(0,0,-2)"},
         [](World&, Scene& s, DynamicData&) { s.car.body->mass = 2; }},
        {"accelerate in the trigger's frame", "EAccelerate",
         [](Scene&) { return Record("EAccelerate").F32(1).F32(0).F32(0).U32(0).U32(1).Build(); },
         {"IRigidBody::AddForce(0,0,3)"},
         [](World&, Scene& s, DynamicData& c) {
             // Mass 3 times the acceleration (1,0,0) is (3,0,0) in the trigger's frame; its x axis
             // is world z, so the expected force is (0,0,3).
             s.car.body->mass = 3;
             // The frame flag alone is not enough: the next row sets the same flag without a
             // trigger, and the force stays in world axes.
             c.trigger = &gTrigger;
         }},
        {"trigger frame asked without a trigger", "EAccelerate",
         [](Scene&) { return Record("EAccelerate").F32(1).F32(0).F32(0).U32(0).U32(1).Build(); },
         {"IRigidBody::AddForce(1,0,0)"}},
        {"drive safely without limit or obstacles", "EDriveSafely",
         [](Scene&) { return Record("EDriveSafely").U32(0).F32(2).F32(0).Build(); },
         {"WWorldRay::CastSegment(2,(0,0,-2),(20,0,-2))", "WWorldRay::CastSegment(2,(0,0,2),(20,0,2))"},
         [](World&, Scene& s, DynamicData&) {
             // The rays reach as far as the car travels in the look-ahead time: 10 * 2 s = 20,
             // cast once on each side at z = -2 and z = 2. With a limit of 0 and no hit, the speed
             // is left alone.
             s.car.vehicle->speed = 10;
             s.car.body->velocity = bVector3{10, 0, 0};
         }},
        {"drive safely limits miles per hour", "EDriveSafely",
         [](Scene&) { return Record("EDriveSafely").U32(0).F32(1).F32(10).Build(); },
         {"WWorldRay::CastSegment(2,(0,0,-2),(10,0,-2))", "WWorldRay::CastSegment(2,(0,0,2),(10,0,2))",
          "IVehicle::SetSpeed(4.4703)"},
         [](World&, Scene& s, DynamicData&) {
             // One second ahead at speed 10 gives rays of length 10. The limit of 10 miles per
             // hour becomes 4.4703 metres per second, which is below the current speed, so it is
             // applied.
             s.car.vehicle->speed = 10;
             s.car.body->velocity = bVector3{10, 0, 0};
         }},
        {"an obstacle lowers the speed", "EDriveSafely",
         [](Scene&) { return Record("EDriveSafely").U32(0).F32(2).F32(-5).Build(); },
         {"WWorldRay::CastSegment(2,(0,0,-2),(20,0,-2))", "WWorldRay::CastSegment(2,(0,0,2),(20,0,2))",
          "IVehicle::SetSpeed(3)"},
         [](World& w, Scene& s, DynamicData&) {
             // The negative limit in this record counts as no limit, so the new speed can come
             // only from the obstacles.
             s.car.vehicle->speed = 10;
             s.car.body->velocity = bVector3{10, 0, 0};
             // One distance for each of the two rays. The nearer one decides: 6 / 2 s = 3, where
             // the farther would have given 8 / 2 s = 4.
             w.world.hits = {8, 6};
         }},
        {"a slow car casts nothing and keeps its speed", "EDriveSafely",
         [](Scene&) { return Record("EDriveSafely").U32(0).F32(2).F32(0).Build(); }, {},
         [](World&, Scene& s, DynamicData&) { s.car.vehicle->speed = 0.5f; }},
        {"a look-ahead time of 0 casts nothing", "EDriveSafely",
         [](Scene&) { return Record("EDriveSafely").U32(0).F32(0).F32(0).Build(); }, {},
         [](World&, Scene& s, DynamicData&) { s.car.vehicle->speed = 10; }},
        {"reset the player car", "EResetPlayerCar", [](Scene&) { return Record("EResetPlayerCar").Build(); },
         {"IResetable::Reset(0)"}},
        {"destroy a player's car", "EDestroyVehicle", [](Scene&) { return Record("EDestroyVehicle").Build(); },
         {"IDamageable::Destroy", "IPlayer::ToggleSpeedBreaker(0)", "IInputPlayer::BlockInput(1)",
          "GRacerInfo::NotifyDestroyed", "IRaceStatus::NotifyRaceBonus(0,%car%)",
          "MNotifyVehicleDestroyed@Gameplay(%car%)"}, // the message is queued: delivered after the event
         [](World& w, Scene& s, DynamicData&) {
             // Static because the race keeps its address until the event has run.
             static RecRacer racer;
             // The speed breaker must be on for the call that turns it off to appear in the log.
             s.player.player.speedBreaker = true;
             // Racers are keyed by the car's simable pointer, so the entry has to use the very
             // object that the event destroys.
             w.race.racers[s.car.simable.get()] = &racer;
             // Connects the race to the gameplay, so that both the racer and the race status can
             // be told about the destruction.
             w.gameplay.race = &w.race;
         }},
        {"a destroyed car is not destroyed twice", "EDestroyVehicle",
         [](Scene&) { return Record("EDestroyVehicle").Build(); }, {"IDamageable::Destroy"},
         [](World&, Scene& s, DynamicData&) { s.car.damageable->destroyed = true; }},
        {"a remote player's car stops at the player", "EDestroyVehicle",
         [](Scene&) { return Record("EDestroyVehicle").Build(); }, {"IDamageable::Destroy"},
         [](World&, Scene& s, DynamicData&) { s.player.player.local = false; }},
        {"an AI car without racer record", "EDestroyVehicle", [](Scene&) { return Record("EDestroyVehicle").Build(); },
         {"IDamageable::Destroy", "MNotifyVehicleDestroyed@Gameplay(%other%)"},
         [](World&, Scene& s, DynamicData& c) { c.activator = s.other.Handle(); }},
        {"trigger reaches the runtime instance", "EGTriggerInternal",
         [](Scene&) { return Record("EGTriggerInternal").U32(0x300).Build(); },
         {"GRuntimeInstance::OnTrigger(00000300,%car%,2)"},
         [](World& w, Scene&, DynamicData& c) {
             // The instance must outlive the lambda, since the map stores its address and the
             // event looks it up later.
             static RecInstance node(0x300);
             w.gameplay.instances[0x300] = &node;
             // This context value is handed through as the last argument of OnTrigger.
             c.worldValue = 2;
         }},
        {"a traffic car sets off nothing", "EGTriggerInternal",
         [](Scene&) { return Record("EGTriggerInternal").U32(0x300).Build(); }, {},
         [](World& w, Scene& s, DynamicData& c) {
             // The instance is registered just as in the row before, so a missing call can't be
             // explained by a failed lookup.
             static RecInstance node(0x300);
             w.gameplay.instances[0x300] = &node;
             // What differs is the activator: the other car is turned into traffic and then named
             // as the one that set off the trigger.
             s.other.MakeTraffic();
             c.activator = s.other.Handle();
         }},
        {"spawn a character's car", "ESpawnAIVehicle", [](Scene&) { return Record("ESpawnAIVehicle").Text("opp").Build(); },
         {"IEncounterMgr::Spawn(opp," + Key("AIGoalRacer") + ",7," + Key("car_default") + ",(1,2,3),(0,0,1),%car%,0)"},
         [](World& w, Scene&, DynamicData&) { SetUpCharacter(w, 4, nullptr, "car_default"); }},
        {"the override car wins", "ESpawnAIVehicle", [](Scene&) { return Record("ESpawnAIVehicle").Text("opp").Build(); },
         {"IEncounterMgr::Spawn(opp," + Key("AIGoalBully") + ",7," + Key("car_override") + ",(1,2,3),(0,0,1),%car%,0)"},
         [](World& w, Scene&, DynamicData&) { SetUpCharacter(w, 0, "car_override", "car_default"); }},
        {"a goal index outside the table spawns nothing", "ESpawnAIVehicle",
         [](Scene&) { return Record("ESpawnAIVehicle").Text("opp").Build(); }, {},
         [](World& w, Scene&, DynamicData&) { SetUpCharacter(w, 6, nullptr, "car_default"); }},
        {"a negative goal index spawns nothing", "ESpawnAIVehicle",
         [](Scene&) { return Record("ESpawnAIVehicle").Text("opp").Build(); }, {},
         [](World& w, Scene&, DynamicData&) { SetUpCharacter(w, -1, nullptr, "car_default"); }},
        {"a character without car spawns nothing", "ESpawnAIVehicle",
         [](Scene&) { return Record("ESpawnAIVehicle").Text("opp").Build(); }, {},
         [](World& w, Scene&, DynamicData&) { SetUpCharacter(w, 4, nullptr, nullptr); }},
        {"no mission status", "ESpawnAIVehicle", [](Scene&) { return Record("ESpawnAIVehicle").Text("opp").Build(); },
         {},
         [](World& w, Scene&, DynamicData&) {
             // The same arguments spawn a car in an earlier row, so the removed mission status
             // alone accounts for the empty call list.
             SetUpCharacter(w, 4, nullptr, "car_default");
             w.gameplay.mission = nullptr;
         }},
    };
    // Lives to the end of the test and so spans all the rows, among them those that are expected
    // to be refused.
    eventtest::DiagnosticCapture quiet;
    RunCases(*this, cases);
}

// These events are posted from code with typed arguments instead of being read from record bytes,
// so they go through Post and Drain and not through the table above.
TEST_F(VehicleCommandEvents, CodePostedEventsReachTheirTargets)
{
    Scene s;
    // Clears whatever was logged while the scene was built; the comparison below is against the
    // whole log.
    Calls().clear();
    // The last argument selects the direction: 1 overrides suspension and engine with the simpler
    // behaviours, 0 in the next post removes both overrides.
    EventSys::Post<EEnableAIPhysics>(0, s.car.Handle(), 12.0f, 1u);
    EventSys::Post<EEnableAIPhysics>(0, s.car.Handle(), 3.0f, 0u);
    // State is set before Drain, when the events are delivered; the first reset then finds the
    // speed breaker on.
    s.player.player.speedBreaker = true;
    // The five values don't show up in the expected calls; a reset is recognised here by its
    // effect on the speed breaker.
    EventSys::Post<EVehicleReset>(0, s.car.Handle(), EVehicleReset::ResetData{1, 2, 3, 4, 5});
    EventSys::Post<EVehicleReset>(0, s.car.Handle(), EVehicleReset::ResetData{});
    Drain();
    const std::string suspension = Key("BEHAVIOR_MECHANIC_SUSPENSION");
    const std::string engine = Key("BEHAVIOR_MECHANIC_ENGINE");
    // The order matters as much as the calls: both behaviours are changed, then committed once,
    // and the speed is matched after that, so it reaches the chassis and engine that the commit
    // put in place.
    const Calls_t expected = {
        "IVehicle::OverrideBehavior(" + suspension + "," + Key("ChassisSimple") + ")",
        "IVehicle::OverrideBehavior(" + engine + "," + Key("Engine") + ")",
        "IVehicle::CommitBehaviors",
        "IChassis::MatchSpeed(12,0)",
        "IEngine::MatchSpeed(12)",
        "IVehicle::RemoveBehaviorOverride(" + suspension + ")",
        "IVehicle::RemoveBehaviorOverride(" + engine + ")",
        "IVehicle::CommitBehaviors",
        "IChassis::MatchSpeed(3,0)",
        "IEngine::MatchSpeed(3)",
        "IPlayer::ToggleSpeedBreaker(0)", // the second reset finds the speed breaker off
    };
    EXPECT_EQ(Calls(), expected);
}

// Characters store their goal as a position in this table, so reordering the names would silently
// give existing data other goals. The spawn rows depend on it as well: goal 4 gives AIGoalRacer, 0
// gives AIGoalBully, and 6 and -1 fall outside.
TEST_F(VehicleCommandEvents, AIGoalTable)
{
    const char* expected[] = {"AIGoalBully", "AIGoalLead", "AIGoalEvade", "AIGoalChase", "AIGoalRacer",
                              "AIGoalWaypointRacer"};
    // The loop is bounded by the catalogue's count, so a goal added there needs its name added to
    // the array above too.
    for (int i = 0; i < Catalogue::kAIGoalCount; ++i)
        EXPECT_STREQ(Catalogue::kAIGoalNames[i], expected[i]);
}
