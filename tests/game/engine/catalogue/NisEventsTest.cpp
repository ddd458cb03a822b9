// In-game scene (NIS) events: records in, calls on the scene services, the scene's cars and their
// render data out.
#include "SceneWorldFixture.h"

#include "game/engine/events/catalogue/NisEvents.h"

using namespace sw;

namespace {
// Adds nothing to SceneWorld and exists to group the tests under their own name. The members they
// use, such as cameras, scene and carRender, come from the base class, so a setup step can change
// them through the captured this pointer.
class NisEvents : public SceneWorld {};

// Builds the EPlayNIS record with the scene name as its one variable part. The hash of "start" and
// the two movie names come back in the expected INIS calls, so a field moved here must move in the
// event's record as well.
std::vector<uint8_t> PlayNIS(const char* scene)
{
    return Record("EPlayNIS").U32(UCrc32::HashString("start")).Text(scene).Text("Intro").I32(0).I32(1)
        .Text("pre.mov").Text("post.mov").Build();
}
} // namespace

TEST_F(NisEvents, RecordsReachTheSceneAndItsCars)
{
    // Marks a scene as already playing. The same record that starts an activity in the first row
    // must then make no calls, while the reattach and release rows need this step to reach
    // NISCarList.
    const auto playing = [this](EventSys::DynamicData&) { cameras.scene = &scene; };
    // A row holds a name, a record builder, the expected calls and an optional setup step. Window
    // numbers become masks by 1 << (n - 1): window 1 gives 1 and window 6 gives 32, while 0 and 7
    // fall outside the range and expect no call. A final 0 in the smoke record replaces both given
    // values with -1.
    const std::vector<Row> rows = {
        {"a scene that can play starts as an activity", [] { return PlayNIS("scene1"); },
         {"NIS::CanPlayAsActivity(scene1)", "CinematicMoment::Set(\"\",-1,0)", "Sim::CreateActivity(NISActivity)",
          "INIS::SetPreMovie(pre.mov)", "INIS::SetPostMovie(post.mov)", "INIS::Start(scene1,1," + Key("start") + ",-1)"}},
        {"otherwise only its sound moment plays, by the lower-case key", [] { return PlayNIS("Scene1"); },
         {"NIS::CanPlayAsActivity(Scene1)", "NIS::PlaySceneMoment(" + Key("scene1") + ",1)"},
         [this](EventSys::DynamicData&) { cameras.canPlay = false; }},
        {"while a scene plays the request is dropped", [] { return PlayNIS("scene1"); }, {}, playing},
        {"wreck the car", [] { return Record("ENISCarDamage").Build(); }, {"IDamageable::Destroy(car)"}},
        {"unknown target", [] { return Record("ENISCarDamage").Build(); }, {},
         [](EventSys::DynamicData& c) { c.activator = 0; }},
        {"repair the car", [] { return Record("ENISCarDamageReset").Build(); }, {"IDamageable::Repair(car)"}},
        {"window 1 cracks", [] { return Record("ENISCarWindowDamage").I32(1).I32(0).Build(); },
         {"IDamageableVehicle::SetWindowDamaged(car,1,1)"}},
        {"window 6 breaks with mask 32", [] { return Record("ENISCarWindowDamage").I32(6).I32(1).Build(); },
         {"IDamageableVehicle::SetWindowBroken(car,32,1)"}},
        {"window 7 does nothing", [] { return Record("ENISCarWindowDamage").I32(7).I32(1).Build(); }, {}},
        {"window 0 does nothing", [] { return Record("ENISCarWindowDamage").I32(0).I32(1).Build(); }, {}},
        {"cop lights on, head lights off", [] { return Record("ENISLights").I32(1).I32(0).Build(); },
         {"IVehicle::SetLightBits(car,0xF000)", "IVehicle::ClearLightBits(car,0x7)"}},
        {"nitrous on", [] { return Record("ENISNitro").I32(2).Build(); }, {"INISCarEngine::SetNitrous(car,1)"}},
        {"hide a known part", [] { return Record("ENISCarHidePart").Text("HOOD").I32(5).Build(); },
         {"CarRenderConn::SetPartState(12,1)"}},
        {"show a known part", [] { return Record("ENISCarHidePart").Text("HOOD").I32(0).Build(); },
         {"CarRenderConn::SetPartState(12,0)"}},
        {"unknown part name", [] { return Record("ENISCarHidePart").Text("WING").I32(1).Build(); }, {}},
        {"render data not ready", [] { return Record("ENISCarHidePart").Text("HOOD").I32(1).Build(); }, {},
         [this](EventSys::DynamicData&) { carRender.conn.ready = false; }},
        {"smoke override", [] { return Record("ENISCarSmokeOverride").F32(0.5f).F32(0.25f).I32(1).Build(); },
         {"VehicleRenderConn::SetSmokeOverride(0.5,0.25)"}},
        {"override 0 ends it whatever the values",
         [] { return Record("ENISCarSmokeOverride").F32(0.5f).F32(0.25f).I32(0).Build(); },
         {"VehicleRenderConn::SetSmokeOverride(-1,-1)"}},
        {"detach", [] { return Record("ENISDetach").F32(30.0f).Build(); }, {"IVehicle::SetNISControlled(car,0)"}},
        {"reattach with repair in a playing scene", [] { return Record("ENISReattach").I32(1).Build(); },
         {"IVehicle::SetNISControlled(car,1)", "NISCarList::Reattach(%car%)", "IDamageable::Repair(car)"}, playing},
        {"reattach without repair or scene", [] { return Record("ENISReattach").I32(0).Build(); },
         {"IVehicle::SetNISControlled(car,1)"}},
        {"release the car back to its racer", [] { return Record("ENISReleaseCarControl").Build(); },
         {"NISCarList::Release(%car%)", "IVehicle::SetNISControlled(car,0)", "Gameplay:MCommandRacerStart(%car%,0)"},
         playing},
    };
    RUN_ROWS(rows);
}

// Tells apart work done while an event is built from work done when it fires. Damage and nitrous
// act in construction, detach on firing, so dropping the queue in between must lose the detach
// alone.
TEST_F(NisEvents, ConstructorActingLinesTakeEffectEvenIfTheQueueIsReset)
{
    // The three records are named locals, so their bytes stay valid until the queue has been
    // drained.
    const std::vector<uint8_t> damage = Record("ENISCarDamage").Build();
    const std::vector<uint8_t> nitro = Record("ENISNitro").I32(1).Build();
    const std::vector<uint8_t> detach = Record("ENISDetach").F32(1.0f).Build();
    // A null result ends the test here, so a record that was refused is not mistaken for an event
    // without effect.
    ASSERT_NE(EventSys::CreateFromRecord(damage.data(), uint32_t(damage.size()), Context()), nullptr);
    ASSERT_NE(EventSys::CreateFromRecord(nitro.data(), uint32_t(nitro.size()), Context()), nullptr);
    ASSERT_NE(EventSys::CreateFromRecord(detach.data(), uint32_t(detach.size()), Context()), nullptr);
    // Must come after the three creations and before Drain. It discards the waiting detach, while
    // the first two events have made their calls by now.
    EventSys::ResetQueue(0);
    Drain();
    // The whole log is compared, so a late IVehicle::SetNISControlled(car,0) from the detach would
    // fail the test, and so would a second damage call.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IDamageable::Destroy(car)", "INISCarEngine::SetNitrous(car,1)"}));
}
