// Scene presentation and cinematic-camera events: records in, calls on the renderer, the HUD
// overlay, the playing scene, the cinematic camera and game audio out.
#include "SceneWorldFixture.h"

#include "game/core/string/bStringHash.h"
#include "game/engine/events/catalogue/ScenePresentationEvents.h"

using namespace sw;

namespace {
// Sends events built from byte records through creation and the queues, and compares the calls
// logged by the recording services with an expected list. Each table row pairs a record builder
// with that list and, where needed, a setup that changes the scene or the attribute database.
// RUN_ROWS rebuilds the fixture's scene before each row, so a setup has to supply whatever the
// fresh scene lacks. The comparison is exact in content and order. A row with an empty list still
// requires the event to be created, so it shows an event that fires and calls nothing.
class ScenePresentationEvents : public SceneWorld {};

// Only the arguments that choose a case vary. The six floats stay 1 to 6, all different, so a
// swapped pair would show in the logged call. In the expected calls table 3 is logged as 2 and
// table 9 as 0, while the row is logged one lower: row 2 gives 1 and row 4 gives 3.
std::vector<uint8_t> LightRigs(int32_t table, int32_t row, uint32_t on)
{
    return Record("ENISLightRigs").I32(table).I32(row).U32(on).F32(1).F32(2).F32(3).F32(4).F32(5).F32(6).Build();
}
// The two float triples are uneven so that the change of axes is visible: (x,y,z) is logged as
// (-y,z,x). Position (1,2,3) becomes (-2,3,1) and the second triple (0,2,1) becomes (-2,1,0). With
// inScene set, the position is expected at (98,3,1), 100 further along the first axis, and the
// second triple is unchanged.
std::vector<uint8_t> PlayEffect(const char* name, uint32_t inScene)
{
    return Record("ENISPlayEffect").Text(name).F32(1).F32(2).F32(3).F32(0).F32(2).F32(1).U32(inScene).Build();
}
} // namespace

TEST_F(ScenePresentationEvents, RecordsReachThePresentation)
{
    // ResetScene assigns a new RecCameras for each row, so a row that needs a playing scene must
    // ask for it here. Rows such as "show HUD without a scene" leave this out and expect no call.
    const auto playing = [this](EventSys::DynamicData&) { cameras.scene = &scene; };
    const auto spark = [this](EventSys::DynamicData&) {
        // The effect is looked up under the hash of its name, so the key must come from the same
        // text as the record's. ResetScene replaces the attribute database, which is why this runs
        // as a row's setup and not once before the table. The "unknown effect" row runs without
        // it.
        AddCollection(0xEBCEE74C, UCrc32::HashString("spark"), "fx:spark");
    };
    // Several rows pin down how a value is mapped, not just passed on: pixelate modes 0, 1 and 5
    // give 2, 1 and 0, HUD value 7 gives 1, and detail 7 gives -1. The mission rows differ in
    // their start marker: "startm" is found as object 0x5A through the key "startm/5", while an
    // empty marker gives 0. Some setups capture local lambdas by reference, so the table must not
    // outlive this test.
    const std::vector<Row> rows = {
        {"screen flash on the second treatment", [] { return Record("ENISScreenFlash").F32(0.75f).F32(2).Build(); },
         {"VT1::BlendOverlay(0.75,0,2)"}},
        {"overlay on", [] { return Record("ENISOverlayOn").Text("Chapter 1").Build(); }, {"NISOverlay::Show(Chapter 1)"}},
        {"overlay off", [] { return Record("ENISOverlayOff").Build(); }, {"NISOverlay::Hide"}},
        {"overlay message with its style key", [] { return Record("ENISOverlayMessage").Text("Hi").Text("title").Build(); },
         {"FEDisplay::ShowMessage(Hi," + Hex(bStringHashUpper("title")) + ")"}},
        {"overlay message without a style", [] { return Record("ENISOverlayMessage").Text("Hi").Text("").Build(); }, {}},
        {"pixelate mode 0 passes 2", [] { return Record("ENISPixelate").I32(0).Build(); }, {"INIS::SetPixelation(2)"}, playing},
        {"pixelate mode 1 passes 1", [] { return Record("ENISPixelate").I32(1).Build(); }, {"INIS::SetPixelation(1)"}, playing},
        {"pixelate mode 5 passes 0", [] { return Record("ENISPixelate").I32(5).Build(); }, {"INIS::SetPixelation(0)"}, playing},
        {"show HUD in a scene", [] { return Record("ENISShowHud").I32(7).Build(); }, {"INIS::ShowHud(1)"}, playing},
        {"show HUD without a scene", [] { return Record("ENISShowHud").I32(1).Build(); }, {}},
        {"rain", [] { return Record("ENISRain").F32(0.5f).Build(); }, {"SetRainOverride(0.5)"}},
        {"detail 2", [] { return Record("ENISDetail").U32(2).Build(); }, {"SetSceneDetail(2)"}},
        {"detail 7 is -1", [] { return Record("ENISDetail").U32(7).Build(); }, {"SetSceneDetail(-1)"}},
        {"light rig table 3 row 2", [] { return LightRigs(3, 2, 1); }, {"SetLightRigRow(2,1,1,1,2,3,4,5,6)"}},
        {"light rig other table, on only when 1", [] { return LightRigs(9, 4, 2); }, {"SetLightRigRow(0,3,0,1,2,3,4,5,6)"}},
        {"light rig row 0 changes nothing", [] { return LightRigs(2, 0, 1); }, {}},
        {"light rig row 5 changes nothing", [] { return LightRigs(2, 5, 1); }, {}},
        {"effect in world axes", [] { return PlayEffect("spark", 0); },
         {"Sim::SpawnEffect(fx:spark,(-2,3,1),(1,1,1,1),(-2,1,0),0,00000000,null,0)"}, spark},
        {"effect in the scene's frame", [] { return PlayEffect("spark", 1); },
         {"Sim::SpawnEffect(fx:spark,(98,3,1),(1,1,1,1),(-2,1,0),0,00000000,null,0)"},
         [&](EventSys::DynamicData& c) {
             // A row has room for one setup, and this case needs both the effect's collection and
             // a playing scene.
             spark(c);
             playing(c);
         }},
        {"unknown effect", [] { return PlayEffect("nothing", 0); }, {}},
        {"nuke smackables", [] { return Record("ENISNukeSmack").F32(1).F32(2).F32(3).F32(5).Build(); },
         {"Smackables::NukeInSphere((-2,3,1),5)"}},
        {"hide a character", [] { return Record("ENISHideCharacter").Text("cop1").U32(1).Build(); },
         {"NISCharacterModel::SetHidden(1)"}, playing},
        {"hide a character without a scene", [] { return Record("ENISHideCharacter").Text("cop1").U32(1).Build(); }, {}},
        {"scenery group on", [] { return Record("ENISWorldGeometry").Text("grp").U32(1).Build(); },
         {"SceneryGroup::Enable(" + Hex(bStringHash("grp")) + ",0)"}},
        {"scenery group off", [] { return Record("ENISWorldGeometry").Text("grp").U32(0).Build(); },
         {"SceneryGroup::Disable(" + Hex(bStringHash("grp")) + ")"}},
        {"scenery group without a name", [] { return Record("ENISWorldGeometry").Text("").U32(1).Build(); }, {}},
        {"car smoke kill", [] { return Record("ENISCarSmokeKill").Build(); }, {"RenderEffects::KillCarSmoke"}},
        {"stop effects", [] { return Record("ENISStopEffects").Build(); },
         {"RenderEffects::KillCarSmoke", "RenderEffects::StopAll"}},
        {"spot light stored by the creation function", [] { return Record("ENISSpotLight").F32(0.5f).I32(3).Build(); },
         {"SetSceneSpotLight(0.5,3)"}},
        {"last scene mixer state", [] { return Record("ENISLastScene").Build(); },
         {"SFXCTL_GameFlow:MSetMixerInput(0,8,0x7FFF)"}},
        {"scene speech starts", [] { return Record("ENISSoundEvent").U32(9).Build(); }, {"SoundAI::OnNisStart"}},
        {"no speech AI", [] { return Record("ENISSoundEvent").U32(9).Build(); }, {},
         [](EventSys::DynamicData&) { Seam<ISpeech>::Install(nullptr); }},
        {"kill the running camera take", [] { return Record("ECameraKillICE").Build(); },
         {"NISSceneObject::ClearCameraRunning"}, playing},
        {"no running take", [] { return Record("ECameraKillICE").Build(); }, {},
         [&](EventSys::DynamicData& c) {
             // The scene is present but its take is stopped, so the empty list shows that a
             // playing scene alone is not enough for the call. ResetScene turns takeRunning back
             // on, which keeps this change from reaching later rows.
             playing(c);
             scene.takeRunning = false;
         }},
        {"pause the cinematic camera", [] { return Record("EICECameraPause").Build(); }, {"ICEPlayer::SetPaused(1)"}},
        {"resume the cinematic camera", [] { return Record("EICECameraUnPause").Build(); }, {"ICEPlayer::SetPaused(0)"}},
        {"give the cinematic camera the activating car", [] { return Record("EICECarAttach").Build(); },
         {"CameraMessagePort:MICECarAttach(%car%)"}},
        {"mission scene", [] { return Record("EPlayMissionNIS").Text("scene1").Text("startm").Text("in").Text("out").Build(); },
         {"NIS::CanPlayAsActivity(scene1)", "CinematicMoment::Set(\"\",-1,0)", "Sim::CreateActivity(NISActivity)",
          "INIS::SetPreMovie(in)", "INIS::SetPostMovie(out)", "INIS::Start(scene1,0,0000005A,-1)"},
         [this](EventSys::DynamicData&) { mission.objects["startm/5"] = 0x5A; }},
        {"mission scene after a restart", [] { return Record("EPlayMissionNIS").Text("scene1").Text("").Text("in").Text("out").Build(); },
         {"IGameStatus::SetRestarting(0)", "NIS::CanPlayAsActivity(scene1)", "CinematicMoment::Set(\"\",-1,0)",
          "Sim::CreateActivity(NISActivity)", "INIS::SetPreMovie(in)", "INIS::SetPostMovie(out)",
          "INIS::Start(scene1,1,00000000,-1)"},
         [this](EventSys::DynamicData&) { gameStatus.restarting = true; }},
    };
    // The macro uses the fixture's members and therefore works only inside a test of this fixture.
    // Its checks do not abort, so one failing row leaves the later rows running.
    RUN_ROWS(rows);
}
