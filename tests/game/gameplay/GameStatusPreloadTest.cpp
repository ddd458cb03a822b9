// The mission's vehicles made before it starts: the characters of the activity's Children that ask
// for it (ForcePreload), with their preset ride or car type and their goal, go to the encounter
// manager; the others, those without a car and those whose goal lies outside the table do not.
#include "game/ai/public/IAISystem.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/Seam.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/status/GGameStatus.h"
#include "tests/game/gameplay/GMapTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using gmtest::GameplayRecord;
using gptest::RecordKey;

// Runtime instances bound to the written records.
struct PreloadInstance : GRuntimeInstance {
    // The key comes from the record's name, so the records must be loaded before an instance is
    // built on one of them.
    PreloadInstance(const std::string& name, int type) : GRuntimeInstance(RecordKey(name), type) {}
};

// The mission side of the race parameters, cut down to what the test steers. The activity is
// borrowed, not owned, and a null one stands for a mission without an activity.
struct PreloadMission : GRaceParameters {
    GRuntimeInstance* activity = nullptr;
    bool IsMission() override { return true; }
    GRuntimeInstance* GetActivity() override { return activity; }
};

struct PreloadSpawn {
    std::string name;
    uint32_t goal;
    uint32_t car;
    bool now;
};
// Takes the place of the encounter manager and answers true to each request, so the caller sees
// every spawn succeed. The parameters left unnamed are not checked by this test.
struct PreloadAI : IAISystem {
    std::vector<PreloadSpawn> spawns;
    bool SpawnEncounter(const char* name, uint32_t goalKey, uint32_t, uint32_t carKey, const bVector3&,
                        const bVector3&, ISimable*, bool spawnNow) override
    {
        spawns.push_back({name, goalKey, carKey, spawnNow});
        return true;
    }
};

// An empty car or preset leaves the attribute out of the record altogether instead of writing an
// empty text. The goal is an index into Catalogue::kAIGoalNames.
GameplayRecord PreloadCharacter(const std::string& name, bool force, const std::string& car, const std::string& preset,
                                int32_t goal)
{
    GameplayRecord g;
    g.name = name;
    g.parent = "character";
    g.kind = 4;
    g.bools.push_back({"ForcePreload", force});
    if (!car.empty())
        g.texts.push_back({"CarType", car});
    if (!preset.empty())
        g.texts.push_back({"PresetRide", preset});
    g.ints.push_back({"AIOpponentGoal", goal});
    return g;
}

class GameStatusPreloadTest : public gmtest::GmRecordsFixture {};

TEST_F(GameStatusPreloadTest, ForcedCharactersWithACarAndAGoalAreMadeBeforeTheMission)
{
    GameplayRecord mission;
    mission.name = "gm/missions/chase";
    mission.parent = "activity";
    mission.kind = 1;
    // The order matters: the preloads are expected in the order of the children, the boss before
    // the henchman.
    mission.children = {"gm/characters/boss", "gm/characters/henchman", "gm/characters/bystander",
                        "gm/characters/walker", "gm/characters/lost", "gm/markers/nothing"};
    GameplayRecord marker;
    marker.name = "gm/markers/nothing";
    marker.parent = "marker";
    marker.kind = 5;
    // One character for each outcome. The boss has both cars and its preset ride wins; the
    // henchman falls back on its car type; the bystander is not forced; the walker has no car; the
    // goal of the lost one equals kAIGoalCount, the first index past the table.
    ASSERT_TRUE(LoadRecords({mission, marker,
                             PreloadCharacter("gm/characters/boss", true, "car_boss", "ride_boss", 2),
                             PreloadCharacter("gm/characters/henchman", true, "car_henchman", "", 0),
                             PreloadCharacter("gm/characters/bystander", false, "car_bystander", "", 0),
                             PreloadCharacter("gm/characters/walker", true, "", "", 0),
                             PreloadCharacter("gm/characters/lost", true, "car_lost", "", Catalogue::kAIGoalCount)}));
    PreloadInstance activity("gm/missions/chase", GRuntimeInstance::kActivity);
    std::vector<std::unique_ptr<PreloadInstance>> characters;
    for (const char* name : {"gm/characters/boss", "gm/characters/henchman", "gm/characters/bystander",
                             "gm/characters/walker", "gm/characters/lost"})
        characters.push_back(std::make_unique<PreloadInstance>(name, GRuntimeInstance::kCharacter));
    PreloadInstance markerInstance("gm/markers/nothing", GRuntimeInstance::kMarker);
    PreloadMission parameters;
    parameters.activity = &activity;

    // The collector is handed the parameters alone, so it has to reach the characters through the
    // activity's children. The expected names are the last part of the path: "gm/characters/boss"
    // gives "boss".
    const std::vector<GMissionPreload> preloads = GGameStatus::CollectMissionPreloads(&parameters);
    ASSERT_EQ(preloads.size(), 2u);
    EXPECT_EQ(preloads[0].name, "boss");
    EXPECT_EQ(preloads[0].car, "ride_boss");
    EXPECT_EQ(preloads[0].goalKey, UCrc32::HashString(Catalogue::kAIGoalNames[2]));
    EXPECT_EQ(preloads[1].name, "henchman");
    EXPECT_EQ(preloads[1].car, "car_henchman");
    EXPECT_EQ(preloads[1].goalKey, UCrc32::HashString(Catalogue::kAIGoalNames[0]));

    // The game's services hand them to the encounter manager, made at once.
    PreloadAI ai;
    // The previous system goes back before the first ASSERT below. A failed ASSERT leaves the test
    // at once, and the seam would then keep pointing at the dead local.
    IAISystem* previous = Seam<IAISystem>::Install(&ai);
    GGameStatusServices::Get().PreloadMissionVehicles(&parameters);
    Seam<IAISystem>::Install(previous);
    ASSERT_EQ(ai.spawns.size(), 2u);
    EXPECT_EQ(ai.spawns[0].name, "boss");
    EXPECT_EQ(ai.spawns[0].car, Attrib::StringToKey("ride_boss"));
    EXPECT_TRUE(ai.spawns[0].now);
    EXPECT_EQ(ai.spawns[1].car, Attrib::StringToKey("car_henchman"));

    // Without an activity nothing is made.
    parameters.activity = nullptr;
    // An activity that is null and parameters that are null both give an empty list.
    EXPECT_TRUE(GGameStatus::CollectMissionPreloads(&parameters).empty());
    EXPECT_TRUE(GGameStatus::CollectMissionPreloads(nullptr).empty());
}

} // namespace
