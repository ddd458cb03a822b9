/*
 * Builds the rival mission as gameplay records and appends them to the resident pack: two markers,
 * the rival's character, a template, the mission itself, then the script's states and handlers.
 * The records refer to one another by name, and those names are all built from kDemoMissionName,
 * so a link holds only while both ends use the same string. The handler bodies are script text put
 * together here, with the header's times and the rival's name written in as literals.
 */
#include "demo/DemoMission.h"

#include "demo/DemoCityCollision.h"
#include "demo/DemoRaceFlow.h"
#include "demo/DemoRaces.h"

#include <cstdio>
#include <string>

namespace nrtools {
namespace {

// The index of "AIGoalRacer" in the spawn-AI-vehicle event's goal table.
constexpr int32_t kRacerGoalIndex = 4;

// Gives a time as a script number with two decimals, so 3.0f becomes "3.00"; anything finer than a
// hundredth of a second is rounded away.
std::string Seconds(float seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(seconds));
    return text;
}

} // namespace

void AddDemoMissionRecords(std::vector<GameplayRecord>& resident)
{
    const std::string mission = kDemoMissionName;
    // The template's path stands beside the mission's ("gpcore/missions/demo_rival_template"),
    // while the markers and the character lie below the mission's own path.
    const std::string missionTemplate = mission + "_template";
    const std::string start = mission + "/start";
    const std::string spawn = mission + "/rival_start";
    const std::string rival = mission + "/rival";

    const float startAt[3] = {kDemoMissionStartX, kDemoStreetLevel, kDemoMissionStreetZ};
    const float rivalAt[3] = {kDemoMissionRivalX, kDemoStreetLevel, kDemoMissionStreetZ};
    resident.push_back(RaceMarkerRecord(start, startAt, -90.0f));  // facing east
    resident.push_back(RaceMarkerRecord(spawn, rivalAt, -90.0f));  // facing east too

    GameplayRecord character;
    character.name = rival;
    character.parent = "character";
    character.kind = 4;
    character.texts.push_back({"Name", kDemoMissionRival});
    character.texts.push_back({"CarType", kDemoMissionRivalCar});
    character.keyLinks.push_back({"SpawnMarker", {spawn}, false});
    character.ints.push_back({"0x4853C461", kRacerGoalIndex}); // the goal index
    character.ints.push_back({"0xFB84BE75", 0});               // the driver value
    resident.push_back(character);

    // The mission's states belong to a template of its own (an activity owns the states of its
    // templates), so no other mission runs its script.
    GameplayRecord t;
    t.name = missionTemplate;
    t.parent = "mission";
    t.isTemplate = true;
    resident.push_back(t);
    MissionSpec spec;
    spec.name = mission;
    spec.eventId = kDemoMissionEventId;
    spec.start = start;
    GameplayRecord m = MissionRecord(spec);
    // Set after MissionRecord returns, so this parent and the child list below replace whatever
    // that call filled in.
    m.parent = missionTemplate;
    m.children = {rival};
    resident.push_back(m);

    // The quotes are part of the string, so the script reads it as a string literal; it has to
    // match the character's "Name" text above.
    const std::string name = std::string("\"") + kDemoMissionRival + "\"";
    struct Source {
        const char* state;
        const char* message;
        std::string body;
    };
    // The tick handlers return early while their start time is nil, that is, until the state's
    // MStateEnter has stored it. "shot" waits 4 + 1 = "5.00" seconds from its own entry, and
    // clears t.shotAt before changing state so that a further tick there does nothing.
    const Source handlers[] = {
        {"initial", "MStateEnter",
         "  Game.SetMissionActivity(instance)\n"
         "  Game.StartMission(instance)\n"
         "  ESpawnAIVehicle(" + name + ")\n"
         "  t.startedAt = Game.GetSimTime()\n"},
        {"initial", "MNotifySimTick",
         "  if t.startedAt == nil or Game.GetSimTime() - t.startedAt < " + Seconds(kDemoMissionShotAfter) +
             " then return end\n"
             "  ChangeState(\"shot\")\n"},
        {"shot", "MStateEnter",
         "  ECameraTrackCar(" + name + ", " + Seconds(kDemoMissionShotSeconds) + ")\n"
         "  t.shotAt = Game.GetSimTime()\n"},
        {"shot", "MNotifySimTick",
         "  if t.shotAt == nil or Game.GetSimTime() - t.shotAt < " +
             Seconds(kDemoMissionShotSeconds + kDemoMissionAfterShot) +
             " then return end\n"
             "  t.shotAt = nil\n"
             "  ChangeState(\"finished\")\n"},
        {"finished", "MStateEnter",
         "  EDespawnAIVehicle(" + name + ")\n"
         "  GameStatus:SetRoaming()\n"
         "  Game.NotifyActivityFinsihed(instance)\n"},
    };
    for (const char* s : {"initial", "shot", "finished"})
        resident.push_back(DemoScriptState(missionTemplate + "/" + s, s, missionTemplate));
    // The second argument rebuilds the state's record name from the loop above, so a handler for a
    // new state needs that state in the list there too.
    for (const Source& h : handlers)
        resident.push_back(DemoScriptHandler(missionTemplate + "/" + h.state + "_" + h.message,
                                             missionTemplate + "/" + h.state, missionTemplate, h.message, h.body));
}

} // namespace nrtools
