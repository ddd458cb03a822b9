// Camera events: record bytes in, calls on the camera directors, the visual treatment and the game
// audio out.
#include "SceneWorldFixture.h"

#include "game/engine/events/catalogue/CameraEvents.h"
#include "game/engine/services/CameraShake.h"

using namespace sw;

namespace {
class CameraEvents : public SceneWorld {};
} // namespace

TEST_F(CameraEvents, RecordsReachTheCameraSide)
{
    // Each row gives a title, a function that builds the record, and the calls expected in the
    // log. An optional fourth entry changes the scene for that row, and an optional fifth checks
    // state the log does not show. An empty call list is a check too: the event must leave the
    // camera, the visual treatment and the audio alone.
    const std::vector<Row> rows = {
        {"cop camera on the player vehicle, then the cop look", [] { return Record("ECameraCopCam").Build(); },
         {"CameraAI::TryCopCam(car)", "VT1::BlendCopFilter(1,0)", "VT1::BlendOverlay(1,0,0)"}},
        {"cop camera disabled", [] { return Record("ECameraCopCam").Build(); }, {},
         [this](EventSys::DynamicData&) { cameras.copCam = false; }},
        {"cop camera without a player vehicle", [] { return Record("ECameraCopCam").Build(); }, {},
         [this](EventSys::DynamicData&) { VehicleList::Remove(VEHICLE_PLAYERS, car->vehicle.get()); }},
        {"helicopter camera on the first chopper", [] { return Record("ECameraHeliCopCam").Build(); },
         {"CameraAI::TryCopCamOn(car,other)"},
         [this](EventSys::DynamicData&) { other->vehicle->vehicleClass = UCrc32::HashString("CHOPPER"); }},
        {"no helicopter among the vehicles", [] { return Record("ECameraHeliCopCam").Build(); }, {}},
        {"opponent cop camera", [] { return Record("ECameraOpponentCopCam").Text("rival").Build(); },
         {"CameraAI::TryCopCamOn(car,other)", "VT1::BlendCopFilter(1,0)", "VT1::BlendOverlay(1,0,0)"},
         [this](EventSys::DynamicData&) { ai.racers[UCrc32::HashString("rival")] = other->vehicle.get(); }},
        {"opponent not spawned", [] { return Record("ECameraOpponentCopCam").Text("rival").Build(); }, {}},
        {"opponent without encounter manager", [] { return Record("ECameraOpponentCopCam").Text("rival").Build(); }, {},
         [this](EventSys::DynamicData&) {
             // The rival is registered first, so the empty log is due to the missing AI system and
             // not to an unknown name, which the row before covers.
             ai.racers[UCrc32::HashString("rival")] = other->vehicle.get();
             // Installing null brings back the seam's default, whose answers are neutral.
             Seam<IAISystem>::Install(nullptr);
         }},
        {"photo finish in a finishing race", [] { return Record("ECameraPhotoFinish").Build(); },
         {"VT1::StartFlash(0)", "QvXSound::SetPhotoFinish", "QvXSound::ClearGameStateFlag(1)"},
         [this](EventSys::DynamicData&) { gameplay.race = &raceStatus; }},
        {"photo finish without a race", [] { return Record("ECameraPhotoFinish").Build(); },
         {"VT1::StartFlash(0)", "QvXSound::SetPhotoFinish", "QvXSound::ClearGameStateFlag(1)"}},
        {"photo finish without game sound", [] { return Record("ECameraPhotoFinish").Build(); }, {"VT1::StartFlash(0)"},
         [](EventSys::DynamicData&) { Seam<IAudio>::Install(nullptr); }},
        {"photo finish while the race state is not 2", [] { return Record("ECameraPhotoFinish").Build(); }, {},
         [this](EventSys::DynamicData&) {
             // A race has to be present for its state to matter: the row without any race still
             // plays the photo finish, while a race in state 1 suppresses it.
             gameplay.race = &raceStatus;
             raceStatus.raceState = 1;
         }},
        {"photo finish with two players", [] { return Record("ECameraPhotoFinish").Build(); }, {},
         [this](EventSys::DynamicData&) { extra = std::make_unique<sw::Player>(1, nullptr, false, nullptr); }},
        // The shake reaches the engine's camera shake: channel 0 plays the direction (stored negated)
        // along the default curve.
        {"shake", [] { return Record("ECameraShake").Build(); }, {},
         [](EventSys::DynamicData&) { Engine::CameraShake::Reset(); },
         [] {
             // The shake goes straight to the engine and logs nothing, so the channel itself is
             // inspected.
             const Engine::CameraShake::Channel& shake = Engine::CameraShake::GetChannel(0);
             EXPECT_EQ(shake.curve, &Engine::DefaultShakeCurve());
             EXPECT_FLOAT_EQ(shake.direction.x, -0.2f);
             EXPECT_FLOAT_EQ(shake.direction.z, -0.3f);
             EXPECT_GT(Engine::CameraShake::Amplitude(0), 0.0f);
             // The channels are static and outlast the row, so the running shake is cleared before
             // other tests see it.
             Engine::CameraShake::Reset();
         }},
        {"shake with a second local player", [] { return Record("ECameraShake").Build(); }, {},
         [this](EventSys::DynamicData&) {
             // Clearing first gives the null curve checked afterwards its meaning: a curve left by
             // the shake row would look as if this event had started one.
             Engine::CameraShake::Reset();
             // Constructing the second player is all it takes to change the scene; the fixture
             // member keeps it alive while the event fires. The third argument is true here and in
             // the split play row, but false in the photo finish row with two players.
             extra = std::make_unique<sw::Player>(1, nullptr, true, nullptr);
         },
         [] { EXPECT_EQ(Engine::CameraShake::GetChannel(0).curve, nullptr); }},
        {"shake without a local player", [] { return Record("ECameraShake").Build(); }, {},
         [this](EventSys::DynamicData&) {
             Engine::CameraShake::Reset();
             // Destroys the fixture's own player, leaving the event nobody to shake the camera
             // for.
             player.reset();
         },
         [] { EXPECT_EQ(Engine::CameraShake::GetChannel(0).curve, nullptr); }},
        {"track a named car", [] { return Record("ECameraTrackCar").Text("rival").F32(4.5f).Build(); },
         {"CameraAI::TrackCar(car,other,4.5)"},
         [this](EventSys::DynamicData&) { ai.racers[UCrc32::HashString("rival")] = other->vehicle.get(); }},
        {"track an unknown car leaves the check to the camera",
         [] { return Record("ECameraTrackCar").Text("nobody").F32(1.0f).Build(); }, {"CameraAI::TrackCar(car,null,1)"}},
        {"cinematic moment", [] { return Record("ECinematicMoment").Text("heaven").I32(3).I32(2).Build(); },
         {"CinematicMoment::Set(\"heaven\",3,2)", "CameraAI::SetDirectorAction(1,CDActionIce)"}},
        {"cinematic moment in split play", [] { return Record("ECinematicMoment").Text("heaven").I32(3).I32(2).Build(); },
         {}, [this](EventSys::DynamicData&) { extra = std::make_unique<sw::Player>(1, nullptr, true, nullptr); }},
    };
    RUN_ROWS(rows);
}

TEST_F(CameraEvents, CrashCameraNeedsAPlayer)
{
    // Posting only queues the event, so the calls appear in the log after the drain. The event
    // carries a handle, not a pointer, and has to find the car and its player when it fires.
    ASSERT_NE(EventSys::Post<EDoCrashCam>(0, car->Handle(), 2.5f), nullptr);
    Drain();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CameraAI::StartCrashCamera(0,2.5)", "VT1::BlendEffect(11,1,0)"}));

    // The log is shared and keeps growing; without this the two calls above would fail the empty
    // check below.
    Calls().clear();
    EventSys::Post<EDoCrashCam>(0, other->Handle(), 2.5f); // an AI car: no player
    // A zero handle stands for no vehicle at all. Both refused events go through one drain, so the
    // single empty check covers the AI car and the missing car together.
    EventSys::Post<EDoCrashCam>(0, 0u, 2.5f);
    Drain();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CameraEvents, TextIsCopiedSoTheRecordMayGo)
{
    ai.racers[UCrc32::HashString("rival")] = other->vehicle.get();
    // The name travels inside the record's own bytes, so an event that kept a pointer to it would
    // depend on this buffer.
    std::vector<uint8_t> record = Record("ECameraTrackCar").Text("rival").F32(2.0f).Build();
    ASSERT_NE(EventSys::CreateFromRecord(record.data(), uint32_t(record.size()), Context()), nullptr);
    // The buffer is overwritten instead of freed, so an event still reading it would get defined
    // but wrong bytes. The lookup for "rival" would then miss, and the log would not show "other"
    // as the tracked car. The 2 must survive as well.
    std::fill(record.begin(), record.end(), uint8_t(0xEE)); // the data is gone before the event fires
    Drain();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CameraAI::TrackCar(car,other,2)"}));
}
