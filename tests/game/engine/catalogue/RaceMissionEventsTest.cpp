// Race, mission, traffic, GPS and opponent events.
#include "CatalogueTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/catalogue/RaceMissionEvents.h"

#include <gtest/gtest.h>

using namespace rec;
using EventSys::DynamicData;
using EventSys::Post;

namespace {

// Uses World as it stands; the helpers below prepare the markers and keys that several cases need.
class RaceMissionEvents : public World {};

// Gives the key of a name in the form the expected calls use. The records hold "Heavy_Trucks" and
// "Rush" while the expectations pass lower-case names, which shows that capitals make no
// difference to the key.
std::string LowerKey(const char* text)
{
    char k[16];
    // Eight hex digits with leading zeros, plus the terminator, fit the 16 bytes with room to
    // spare.
    std::snprintf(k, sizeof k, "%08X", Attrib::StringToLowerCaseKey(text));
    return k;
}

// Registers two markers, at (1,0,1) and (2,0,2). The world keeps pointers to them, so they must
// outlive this call and are static; a later call registers the same two objects again.
void Markers(World& w)
{
    static RecInstance m1(0x501, bVector3{1, 0, 1}), m2(0x502, bVector3{2, 0, 2});
    w.gameplay.markers[0x501] = &m1;
    w.gameplay.markers[0x502] = &m2;
}

} // namespace

// Messages go out through the queue: one posted while an event is constructed is delivered right
// after that event fires.
TEST_F(RaceMissionEvents, RecordsReachTheirTargets)
{
    // Where two fields compete, the first usable one wins. A traffic pattern name is taken even
    // though the count is 3, and the count matters once the name is empty: 0 gives the default
    // pattern and 5 is passed on. In EEngageGPS a target name goes before an opponent name. A null
    // text is expected to behave like an empty one.
    const std::vector<RecordCase> cases = {
        {"end the mission", "EEndMission", [](Scene&) { return Record("EEndMission").Build(); },
         {"IGameStatus::EndActivity", "MNotifyMusicFlow@EndMission(0)", "MOpenWorldActivityComplete@Gameplay()"}},
        {"restart the intro mission", "ERestartMission", [](Scene&) { return Record("ERestartMission").Build(); },
         {"IGameStatus::EndActivity", "IGameStatus::SetRestarting(1)", "MMiscSound@IntroMissionRestart(1)",
          "MissionStarter::Prepare(e002)", "MissionStarter::Start", "IGameStatus::BeginActivity",
          "MRestartMission@Gameplay()"},
         [](World& w, Scene&, DynamicData&) { w.mission.SetCurrent("e002", 0x77); }},
        {"restart another mission", "ERestartMission", [](Scene&) { return Record("ERestartMission").Build(); },
         {"IGameStatus::EndActivity", "IGameStatus::SetRestarting(1)", "MissionStarter::Prepare(E003)",
          "MissionStarter::Start", "IGameStatus::BeginActivity", "MRestartMission@Gameplay()"},
         [](World& w, Scene&, DynamicData&) { w.mission.SetCurrent("E003", 0x78); }},
        {"mission loaded", "EMissionIsLoaded", [](Scene&) { return Record("EMissionIsLoaded").Build(); },
         {"IGameStatus::OnMissionLoaded"}},
        {"process results of a won mission", "EProcessResults", [](Scene&) { return Record("EProcessResults").U8(1).Build(); },
         {"IGameplaySystemMgr::ProcessResults(4,00000077)", "MNotifyMusicFlow@Triumph(1)"},
         [](World& w, Scene&, DynamicData&) { w.mission.SetCurrent("E005", 0x77); }},
        {"process results of a lost mission", "EProcessResults", [](Scene&) { return Record("EProcessResults").U8(0).Build(); },
         {"IGameplaySystemMgr::ProcessResults(1,00000077)", "MNotifyMusicFlow@Triumph(0)"},
         [](World& w, Scene&, DynamicData&) { w.mission.SetCurrent("E005", 0x77); }},
        {"mission difficulty record", "ESetMissionDifficulty",
         [](Scene&) {
             // The values all differ, so a swapped field would show in the expected call. The last
             // one, 3.5, is a single field in the record but is passed on three times.
             return Record("ESetMissionDifficulty").Text("hard").U32(0xA).F32(1.5f).U32(0xB).U8(1).F32(2.5f).U32(0xC)
                 .U32(0).F32(3.5f).Build();
         },
         {"IMissionStatus::SetDifficulty(hard,0000000A,1.5,0000000B,1,2.5,0000000C,0,3.5,3.5,3.5)"}},
        {"highway traffic by pattern name", "ESetMissionHighwayTrafficParameters",
         [](Scene&) { return Record("ESetMissionHighwayTrafficParameters").U32(3).Text("Heavy_Trucks").Build(); },
         {"IGameStatus::ClearHighwayCount", "IGameStatus::SetHighwayPattern(" + LowerKey("heavy_trucks") + ")",
          "ITrafficMgr::SetPattern(17171717)"}},
        {"highway traffic: no name, count 0 gives the default pattern", "ESetMissionHighwayTrafficParameters",
         [](Scene&) { return Record("ESetMissionHighwayTrafficParameters").U32(0).Text("").Build(); },
         {"IGameStatus::ClearHighwayCount", "IGameStatus::ClearHighwayPattern", "ITrafficMgr::SetPattern(EEC2271A)"}},
        {"highway traffic by count", "ESetMissionHighwayTrafficParameters",
         [](Scene&) { return Record("ESetMissionHighwayTrafficParameters").U32(5).Text(nullptr).Build(); },
         {"IGameStatus::ClearHighwayPattern", "IGameStatus::SetHighwayCount(5)", "ITrafficMgr::SetHighwayCount(18)"}},
        {"mission leg", "ESetMissionLeg", [](Scene&) { return Record("ESetMissionLeg").Text("leg2").Build(); },
         {"IMissionStatus::SetMissionLeg(leg2)"}},
        {"traffic density", "ESetMissionTrafficDensity",
         [](Scene&) { return Record("ESetMissionTrafficDensity").U32(40).Build(); }, {"IGameStatus::SetTrafficDensity(40)"}},
        {"traffic pattern", "ESetMissionTrafficPattern",
         [](Scene&) { return Record("ESetMissionTrafficPattern").Text("Rush").Build(); },
         {"IGameStatus::SetMissionTrafficPattern(" + LowerKey("rush") + ")"}},
        {"no traffic pattern", "ESetMissionTrafficPattern",
         [](Scene&) { return Record("ESetMissionTrafficPattern").Text("").Build(); },
         {"IGameStatus::ClearMissionTrafficPattern"}},
        {"constraint", "EToggleConstraint", [](Scene&) { return Record("EToggleConstraint").Text("no_nos").U8(2).Build(); },
         {"IMissionStatus::SetConstraintActive(no_nos,1)"}},
        {"GPS to a target", "EEngageGPS", [](Scene&) { return Record("EEngageGPS").Text("garage").Text("opp").Build(); },
         {"IMissionStatus::EngageGpsToInstance(garage)"}},
        {"GPS to an opponent", "EEngageGPS", [](Scene&) { return Record("EEngageGPS").Text("").Text("opp").Build(); },
         {"IMissionStatus::EngageGpsToObject(%other%)"},
         [](World& w, Scene& s, DynamicData&) { w.ai.racers[UCrc32::HashString("opp")] = s.other.vehicle.get(); }},
        {"GPS to an opponent not spawned", "EEngageGPS",
         [](Scene&) { return Record("EEngageGPS").Text("").Text("opp").Build(); }, {}},
        {"GPS with both names empty", "EEngageGPS", [](Scene&) { return Record("EEngageGPS").Text("").Text(nullptr).Build(); },
         {}},
        {"GPS off", "EDisengageGPS", [](Scene&) { return Record("EDisengageGPS").Build(); }, {"IMissionStatus::DisengageGps"}},
        {"minimap target", "EShowMinimapTarget", [](Scene&) { return Record("EShowMinimapTarget").Text("t1").Build(); },
         {"IMissionStatus::SetMinimapTarget(t1)"}},
        {"hide minimap target", "EHideMinimapTarget", [](Scene&) { return Record("EHideMinimapTarget").Build(); },
         {"IMissionStatus::ClearMinimapTarget"}},
        {"despawn", "EDespawnAIVehicle", [](Scene&) { return Record("EDespawnAIVehicle").Text("opp").Build(); },
         {"IEncounterMgr::DespawnRacer(" + Key("opp") + ",1)"}},
        {"clear waypoints", "EClearOpponentWaypoints",
         [](Scene&) { return Record("EClearOpponentWaypoints").Text("opp").Build(); },
         {"IEncounterMgr::ClearWaypoints(" + Key("opp") + ")"}},
        {"clear waypoints without a name", "EClearOpponentWaypoints",
         [](Scene&) { return Record("EClearOpponentWaypoints").Text("").Build(); }, {}},
        {"opponent goal", "ESetOpponentGoal", [](Scene&) { return Record("ESetOpponentGoal").Text("opp").Text("AIGoalChase").Build(); },
         {"IEncounterMgr::SetRacerGoal(" + Key("opp") + "," + Key("AIGoalChase") + ")"}},
        {"opponent goal without goal", "ESetOpponentGoal",
         [](Scene&) { return Record("ESetOpponentGoal").Text("opp").Text("").Build(); }, {}},
        {"opponent target marker", "ESetOpponentTargetMarker",
         [](Scene&) { return Record("ESetOpponentTargetMarker").Text("opp").Text("m1").Build(); },
         {"IEncounterMgr::SetTargetMarker(" + Key("opp") + ",(1,0,1))"},
         [](World& w, Scene&, DynamicData&) {
             Markers(w);
             // Objects are looked up by a name and a number joined with a slash. The target marker
             // uses 5 and the waypoint cases use -1, so an entry under the wrong number would not
             // be found.
             w.mission.objects["m1/5"] = 0x501;
         }},
        {"opponent waypoints", "ESetOpponentWaypoints",
         [](Scene&) { return Record("ESetOpponentWaypoints").Text("opp").Text("route").Build(); },
         {"IEncounterMgr::AddWaypoint(" + Key("opp") + ",(1,0,1))", "IEncounterMgr::AddWaypoint(" + Key("opp") + ",(2,0,2))",
          "IEncounterMgr::SetRacerGoal(" + Key("opp") + "," + Key("AIGoalWaypointRacer") + ")"},
         [](World& w, Scene&, DynamicData&) {
             Markers(w);
             // The lookup goes in three steps: the route name gives 0x600, 0x600 gives a list of
             // ids, and the ids give markers with a position.
             w.mission.objects["route/-1"] = 0x600;
             // 0x999 belongs to no marker and must be skipped without ending the walk, so (1,0,1)
             // and (2,0,2) are both added, in list order. The goal is set last, after the
             // waypoints are in place.
             w.gameplay.waypoints[0x600] = {0x501, 0x999, 0x502};
         }},
        {"waypoints that name no marker leave the goal", "ESetOpponentWaypoints",
         [](Scene&) { return Record("ESetOpponentWaypoints").Text("opp").Text("route").Build(); }, {},
         [](World& w, Scene&, DynamicData&) {
             Markers(w);
             w.mission.objects["route/-1"] = 0x600;
             // The markers are registered, but neither id names one. With no waypoint added the
             // opponent must keep its goal, or it would be told to race along an empty route.
             w.gameplay.waypoints[0x600] = {0x998, 0x999};
         }},
        {"driver subclass", "ESetAIVehicleDriverSubclass",
         [](Scene&) { return Record("ESetAIVehicleDriverSubclass").Text("opp").U32(6).Build(); },
         {"IVehicle::SetDriverSubclass(6)"},
         [](World& w, Scene& s, DynamicData&) { w.ai.racers[UCrc32::HashString("opp")] = s.other.vehicle.get(); }},
        {"driver subclass of an opponent not spawned", "ESetAIVehicleDriverSubclass",
         [](Scene&) { return Record("ESetAIVehicleDriverSubclass").Text("opp").U32(6).Build(); }, {}},
        {"no mission status: the mission events do nothing", "ESetMissionLeg",
         [](Scene&) { return Record("ESetMissionLeg").Text("leg2").Build(); }, {},
         [](World& w, Scene&, DynamicData&) { w.gameplay.mission = nullptr; }},
    };
    RunCases(*this, cases);
}

// Events posted from code, without a record. A case sets up the race or HUD state it needs before
// posting, and the expected lists end with the gameplay message where one is sent.
TEST_F(RaceMissionEvents, CodePostedEventsReachTheirTargets)
{
    const std::vector<CodeCase> cases = {
        {"abandon the race",
         [](World& w, Scene&) {
             // Makes the fixture's race the current one, which is how the event reaches
             // IRaceStatus. The scene animation is released first, then the race is abandoned, and
             // gameplay is told last.
             w.gameplay.race = &w.race;
             Post<EAbandonRace>(0);
         },
         {"CAnimPlayer::ReleaseCurrentScene", "IRaceStatus::Abandon", "MNotifyRaceAbandoned@Gameplay()"}},
        {"restart the race",
         [](World& w, Scene&) {
             // Restarting needs a current race too. The bonus notice comes before the restart, and
             // the message to gameplay follows both.
             w.gameplay.race = &w.race;
             Post<ERestartRace>(0);
         },
         {"IRaceStatus::NotifyRaceBonus(2,0)", "QuickGame::Restart", "MRestartRace@Gameplay()"}},
        {"style points",
         [](World&, Scene&) { Post<EAwardStylePoints>(0, 1u, 250.0f, 2u, 3u); },
         {"IGameplaySystemMgr::AwardStylePoints(250,2,3)"}},
        {"route found and removed",
         [](World&, Scene&) {
             // Both events are posted before either fires, so the expected order also shows that
             // the queue hands them out in the order they were posted.
             Post<EGPSPathFound>(0);
             Post<EGPSPathRemoved>(0);
         },
         {"Minimap::ShowRoute(route)", "Minimap::RemoveRoute"}},
        {"no minimap: no route",
         [](World& w, Scene&) {
             // Without a minimap the found route has nowhere to be drawn, and the event must end
             // without a call.
             w.hudSystem.minimap = false;
             Post<EGPSPathFound>(0);
         },
         {}},
    };
    RunCodeCases(*this, cases);
}
