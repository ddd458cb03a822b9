#include "demo/DemoCopsAndRobbers.h"

#include <algorithm>

namespace nrtools {
namespace {

const GameplayRecord* DcrFind(const std::vector<GameplayRecord>& records, const std::string& name)
{
    for (const GameplayRecord& r : records)
        if (r.name == name)
            return &r;
    return nullptr;
}

// A point of the round: a trigger box across the road at a marker's place, asking for
// `enterMessage` with the entering car.
GameplayRecord DcrPoint(const std::string& name, const GameplayRecord& marker, const char* enterMessage)
{
    GameplayRecord r;
    r.name = name;
    r.parent = "trigger";
    r.kind = 6;
    for (const auto& v : marker.vectors)
        if (v.first == "Position")
            r.vectors.push_back(v);
    for (const auto& f : marker.floats)
        if (f.first == "Rotation")
            r.floats.push_back(f);
    r.vectors.push_back({"Dimensions", {kDemoTriggerDepth, kDemoTriggerWidth, 10.0f}});
    r.texts.push_back({"EnterMessage", enterMessage});
    return r;
}

} // namespace

void AddDemoCopsAndRobbersRecords(std::vector<GameplayRecord>& resident, const std::vector<GameplayRecord>& eventPack,
                                  const std::string& eventPackName)
{
    const GameplayRecord* circuit = DcrFind(resident, "gpcore/races/demo_circuit");
    if (circuit == nullptr)
        return;
    const std::string at = eventPackName + "/races/";
    // Pick-up i and its drop-off: the money is brought a quarter lap on from where it waits, and
    // both lie ahead of the grid within the round's one lap (a drop-off behind its pick-up, past
    // the finish, could never be reached: its carrier could only be busted or run out of time).
    const char* const pickUps[] = {"circuit_cp1", "circuit_cp2"};
    const char* const dropOffs[] = {"circuit_cp2", "circuit_cp3"};
    std::vector<std::string> pickUpNames, dropOffNames;
    std::vector<GameplayRecord> points;
    for (size_t i = 0; i < 2; ++i) {
        const GameplayRecord* pickMarker = DcrFind(eventPack, at + pickUps[i]);
        const GameplayRecord* dropMarker = DcrFind(eventPack, at + dropOffs[i]);
        if (pickMarker == nullptr || dropMarker == nullptr)
            return;
        const std::string base = std::string(kDemoCopsAndRobbersRace) + "/";
        pickUpNames.push_back(base + "pickup" + std::to_string(i + 1));
        dropOffNames.push_back(base + "dropoff" + std::to_string(i + 1));
        points.push_back(DcrPoint(pickUpNames.back(), *pickMarker, "MRequestPickUp"));
        points.push_back(DcrPoint(dropOffNames.back(), *dropMarker, "MRequestDropOff"));
    }
    GameplayRecord race = *circuit;
    race.name = kDemoCopsAndRobbersRace;
    for (auto& text : race.texts)
        if (text.first == "EventID")
            text.second = kDemoCopsAndRobbersId;
    for (auto& value : race.ints) {
        if (value.first == "RaceType")
            value.second = kDemoCopsAndRobbersType;
        if (value.first == "NumLaps")
            value.second = 1;
        // The robbers are chased by the other team, not the police.
        if (value.first == "CopDensity")
            value.second = 0;
    }
    // Played online only: never listed offline.
    race.bools.erase(std::remove_if(race.bools.begin(), race.bools.end(),
                                    [](const auto& b) { return b.first == "ListedAtStart"; }),
                     race.bools.end());
    race.bools.push_back({"AvailableOnline", true});
    race.keyLinks.push_back({"PickUps", pickUpNames, true});
    race.keyLinks.push_back({"DropOffs", dropOffNames, true});
    resident.push_back(std::move(race));
    for (GameplayRecord& p : points)
        resident.push_back(std::move(p));
}

DemoRaceFlowSpec DemoCopsAndRobbersFlow(const DemoRaceFlowSpec& circuit)
{
    DemoRaceFlowSpec flow = circuit;
    flow.race = kDemoCopsAndRobbersRace;
    flow.copsInRace = false;
    // Two rounds: each team is the cops once (team 1 in the first round, team 2 in the second).
    flow.rounds = 2;
    return flow;
}

} // namespace nrtools
