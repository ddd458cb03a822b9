/*
 * Builds the demo's gameplay records in memory and writes them out in two forms: as a class in a
 * database vault, and as a gameplay image with one vault per pack. Both forms draw on the same
 * cached pair of packs, "gpcore" and "demo_event", so their records agree. The pack builder lays
 * down templates and the free-roam activity first, then lets the helpers of the other demo sources
 * append to the two lists. Records refer to each other by name, so a renamed record has to be
 * renamed in each link that mentions it.
 */
#include "demo/DemoGameplay.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoCopsAndRobbers.h"
#include "demo/DemoFrontEndDriveShop.h"
#include "demo/DemoLogic.h"
#include "demo/DemoMaps.h"
#include "demo/DemoMission.h"
#include "demo/DemoRaceFlow.h"
#include "demo/DemoRaces.h"
#include "demo/DemoTraps.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace nrtools {
namespace {

// Fills in only the identity of a record; callers add links, texts and vectors before they push
// it. The kinds used below are 0 for templates and the hub, 1 activity, 2 message handler, 3
// state, 5 marker and 6 trigger.
GameplayRecord Make(const std::string& name, const std::string& parent, uint8_t kind, bool isTemplate = false)
{
    GameplayRecord r;
    r.name = name;
    r.parent = parent;
    r.kind = kind;
    r.isTemplate = isTemplate;
    return r;
}

// The free-roam activity's handler (the global h_<its key>): it counts the messages it answers in
// the activity's table.
std::string DemoHandlerSource(const std::string& name)
{
    // "h_", eight hex digits and the terminator take 11 bytes, so 16 are enough.
    char fn[16];
    std::snprintf(fn, sizeof fn, "h_%08X", GameplayRecordKey(name));
    return std::string("function ") + fn + "(instance, message, t)\n  t.seen = (t.seen or 0) + 1\nend\n";
}

std::vector<std::pair<std::string, std::vector<GameplayRecord>>> MakePacks()
{
    std::vector<GameplayRecord> core;
    for (const char* t : {"activity", "messagehandler", "state", "character", "trigger", "marker",
                          "mission_constraint", "track_layout"})
        core.push_back(Make(t, "", 0, true));
    // The hub the game starts in: the career's beginning (GameMode 5). The hub template derives
    // from the activity template: each hub's collection is also the activity that runs its script.
    core.push_back(Make("hub", "activity", 0, true));
    GameplayRecord hub = Make(kDemoCareerStartHub, "hub", 0);
    hub.ints.push_back({"GameMode", 5});
    core.push_back(hub);
    GameplayRecord start = Make("career_start_", "marker", 5);
    start.vectors.push_back({"Position", {0.0f, 0.0f, 0.0f}});
    core.push_back(start);
    GameplayRecord gate = Make("gpcore/triggers/demo_gate", "trigger", 6);
    gate.keyLinks.push_back({"Target", {"career_start_"}, false});
    core.push_back(gate);
    // The activity and its two states point at each other: `children` lists the states, and each
    // state's "templateref" leads back here.
    GameplayRecord roam = Make("gpcore/activities/freeroam", "activity", 1);
    roam.children = {"gpcore/activities/freeroam/initial", "gpcore/activities/freeroam/done"};
    roam.keyLinks.push_back({"Triggers", {"gpcore/triggers/demo_gate"}, true});
    core.push_back(roam);
    GameplayRecord initial = Make("gpcore/activities/freeroam/initial", "state", 3);
    initial.texts.push_back({"Name", "initial"});
    initial.keyLinks.push_back({"templateref", {"gpcore/activities/freeroam"}, false});
    core.push_back(initial);
    GameplayRecord done = Make("gpcore/activities/freeroam/done", "state", 3);
    done.texts.push_back({"Name", "done"});
    done.keyLinks.push_back({"templateref", {"gpcore/activities/freeroam"}, false});
    core.push_back(done);
    GameplayRecord handler = Make("gpcore/activities/freeroam/on_enter", "messagehandler", 2);
    // The source is made from the record's own name because the function name carries that
    // record's key; another name would define a different global.
    handler.bytes.push_back({"bytecode", CompileLuaChunk(DemoHandlerSource(handler.name), "Handler")});
    handler.keyLinks.push_back({"stateref", {"gpcore/activities/freeroam/initial"}, false});
    handler.keyLinks.push_back({"handler_owner", {"gpcore/activities/freeroam"}, false});
    core.push_back(handler);

    std::vector<GameplayRecord> event;
    // Four markers at x = 0, 40, 80 and 120. p0 to p2 each link to the next one, and p3 has no
    // "NextMarker", so the route ends there instead of looping.
    for (int i = 0; i < 4; ++i) {
        GameplayRecord m = Make("demo_event/route/p" + std::to_string(i), "marker", 5);
        m.vectors.push_back({"Position", {float(40 * i), 0.0f, 0.0f}});
        if (i < 3)
            m.keyLinks.push_back({"NextMarker", {"demo_event/route/p" + std::to_string(i + 1)}, false});
        event.push_back(m);
    }
    AddDemoRaceRecords(core, event, "demo_event");
    AddDemoCopsAndRobbersRecords(core, event, "demo_event");
    const std::string at = "demo_event/races/";
    std::vector<DemoRaceFlowSpec> flows = {
        {"gpcore/races/demo_sprint", at + "sprint_start", {at + "sprint_cp1", at + "sprint_cp2", at + "sprint_cp3"},
         at + "sprint_finish", 40,
         false},
        {"gpcore/races/demo_circuit", at + "circuit_start", {at + "circuit_cp1", at + "circuit_cp2", at + "circuit_cp3"},
         at + "circuit_start", 60, true}};
    // The sprint and the circuit (and the races made from them) draw their traffic from the city
    // races' own pattern while they run.
    for (DemoRaceFlowSpec& flow : flows)
        flow.trafficPattern = kDemoCityRaceTrafficPattern;
    // From here on the code relies on positions: flows[0] is the sprint and flows[1] the circuit,
    // both already carrying the city traffic pattern. New flows go behind them.
    flows.push_back(DemoCopsAndRobbersFlow(flows[1]));
    // The checkpoint race, the knockout and the outrun run on the circuit's markers, without traffic.
    for (const char* race : {"gpcore/races/demo_checkpoint", "gpcore/races/demo_knockout", "gpcore/races/demo_outrun"}) {
        // A copy, so clearing the traffic here leaves the circuit's own spec as it was for the map
        // events copied from it later.
        DemoRaceFlowSpec loop = flows[1];
        loop.race = race;
        loop.trafficLevel = 0;
        loop.trafficPattern.clear();
        loop.copsInRace = false;
        flows.push_back(loop);
    }
    // The highway battle on its markers, in the highway's traffic.
    DemoRaceFlowSpec highway{"gpcore/races/demo_highway_battle", at + "highway_start", {at + "highway_cp1"},
                             at + "highway_finish", 40, false};
    // The highway specs are created after the loop that assigns the city pattern, so they do not
    // receive it.
    highway.triggerWidth = kDemoHighwayBattleTriggerWidth;
    flows.push_back(highway);
    DemoRaceFlowSpec highwaySprint{std::string("gpcore/races/") + kDemoHighwaySprint, at + "highway_start",
                                   {at + "highway_sprint_cp1"}, at + "highway_sprint_finish", 40, false};
    highwaySprint.triggerWidth = kDemoHighwayBattleTriggerWidth;
    flows.push_back(highwaySprint);
    DemoRaceFlowSpec highwayPatrol = highwaySprint;
    highwayPatrol.race = std::string("gpcore/races/") + kDemoHighwayPatrol;
    highwayPatrol.patrolMarker = at + "highway_patrol_start";
    flows.push_back(highwayPatrol);
    // The world map's events run the flow of the race each copies, on the same markers.
    for (const DemoMapEvent& e : kDemoMapEvents) {
        // Any `copyOf` other than "demo_sprint" falls back to the circuit. The string_view makes
        // this a comparison of the text, not of two pointers.
        DemoRaceFlowSpec copy = std::string_view(e.copyOf) == "demo_sprint" ? flows[0] : flows[1];
        copy.race = std::string("gpcore/races/") + e.eventId;
        flows.push_back(copy);
    }
    // Takes the complete list, so a flow pushed after this call would get no records.
    AddDemoRaceFlow(core, event, flows, "gpcore/activities/freeroam", "gpcore/activities/freeroam/initial");
    AddDemoCareerHubs(core);
    AddDemoMissionRecords(core);
    AddDemoTrapRecords(core);
    AddDemoLogicRecords(core);
    AddDemoMapRecords(core);
    AddDemoShowroomRecords(core);
    return {{"gpcore", core}, {"demo_event", event}};
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<std::pair<std::string, std::vector<GameplayRecord>>>& DemoGameplayPacks()
{
    static const auto packs = MakePacks();
    return packs;
}

// Matches by name alone: an entry already listed keeps its number even if the gameplay one
// differs, and a second call adds nothing.
void AddDemoGameplayTypes(std::vector<std::pair<std::string, uint32_t>>& types)
{
    for (const auto& t : GameplayAttributeTypes())
        if (std::none_of(types.begin(), types.end(), [&](const auto& have) { return have.first == t.first; }))
            types.push_back(t);
}

void AddDemoGameplayClass(VaultWriter& w)
{
    std::vector<GameplayRecord> all;
    for (const auto& pack : DemoGameplayPacks())
        all.insert(all.end(), pack.second.begin(), pack.second.end());
    // The race attribute definitions join only this flattened copy; the cached packs, and so the
    // image, do not contain them.
    all.push_back(RaceAttributeDefinitions());
    AddGameplayClass(w, all);
}

std::vector<uint8_t> WriteDemoGameplayImage()
{
    std::vector<GameplayPack> packs;
    for (const auto& pack : DemoGameplayPacks())
        packs.push_back({pack.first, WriteGameplayVault(pack.first, pack.second)});
    return WriteGameplayImage(std::move(packs));
}

} // namespace nrtools
