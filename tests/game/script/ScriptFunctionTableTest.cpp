// The script function table: every function by table and name as scripts spell it, with its
// signature and its native; installed functions are reachable as Table.Name in a runtime, the
// shared natives do nothing, answer false or answer true.
#include "ScriptTestSupport.h"

#include "game/script/ScriptFunctions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using namespace scripttest;
using GameCore::Lua::FindScriptFunction;
using GameCore::Lua::Runtime;
using GameCore::Lua::ScriptFunctionAt;
using GameCore::Lua::ScriptFunctionCount;
using GameCore::Lua::ScriptNative;

// Checks the script function table against a second list kept here, then checks what a Lua runtime
// makes of it. The enum says which native a row expects: kOwn for a function of its own, the
// others for the natives that functions share. Two tests read the table and the binder list
// without a Lua state; the other two use a fixture that builds a runtime and reach the functions
// through its globals. Functions with a shared native are called there, while kOwn functions are
// only looked up and not run.
enum Expected { kOwn, kNothing, kFalse, kTrue };

// The result and argument types are text compared character by character, so spacing counts: "int,
// int" does not match "int,int". A function without arguments has an empty string, not null,
// because EXPECT_STREQ tells the two apart.
struct Row {
    const char* table;
    const char* name;
    const char* result;
    const char* arguments;
    Expected native;
};

// Holds 171 rows, one for each function. A new function needs a row here and a higher count for
// its table in the first test, and one with a shared native also raises the count of that native.
// The order of the rows matters to no test, since functions are looked up by table and name.
const Row kRows[] = {
    {"Game", "GetSimTime", "float", "", kOwn},
    {"Game", "KnockoutRacer", "void", "ISimable*", kOwn},
    {"Game", "TotalRacer", "void", "ISimable*", kOwn},
    {"Game", "AllowFinishLine", "bool", "int", kTrue},
    {"Game", "DetachCameraFromRacer", "void", "ISimable*", kOwn},
    {"Game", "WarpPlayerToTrigger", "void", "GRuntimeInstance*", kOwn},
    {"Game", "WarpPlayerToMarker", "void", "GRuntimeInstance*", kOwn},
    {"Game", "SetPlayerStartPosition", "void", "GRuntimeInstance*", kOwn},
    {"Game", "ResetTrigger", "void", "GRuntimeInstance*", kOwn},
    {"Game", "ShowTriggerIcon", "void", "GRuntimeInstance*", kOwn},
    {"Game", "HideTriggerIcon", "void", "GRuntimeInstance*", kOwn},
    {"Game", "SpawnCop", "void", "GRuntimeInstance*, const char*, bool, bool", kOwn},
    {"Game", "SpawnCharacter", "void", "GRuntimeInstance*, GRuntimeInstance*, GRuntimeInstance*, float", kOwn},
    {"Game", "UnspawnCharacter", "void", "GRuntimeInstance*", kOwn},
    {"Game", "SendCharacterStimulus", "void", "GRuntimeInstance*, const char*", kOwn},
    {"Game", "SetRacerLapsLeft", "void", "int, int", kOwn},
    {"Game", "SetRacerGoal", "void", "int, GRuntimeInstance*", kOwn},
    {"Game", "NotifyCheckpointReached", "void", "ISimable*, int", kOwn},
    {"Game", "NotifyLapFinished", "void", "ISimable*, int", kOwn},
    {"Game", "RaceOverCarBehaviour", "void", "", kOwn},
    {"Game", "NotifyRaceFinished", "void", "ISimable*", kOwn},
    {"Game", "CareerPostRaceFlow", "void", "", kNothing},
    {"Game", "GetRacerIndex", "int", "ISimable*", kOwn},
    {"Game", "RacerIsHuman", "bool", "int", kOwn},
    {"Game", "PlayerIsLocal", "bool", "ISimable*", kOwn},
    {"Game", "GetRacerElement", "ISimable*", "int", kOwn},
    {"Game", "GetRacerCharacter", "GRuntimeInstance*", "int", kOwn},
    {"Game", "GetNumRacers", "int", "", kOwn},
    {"Game", "GetSimableSpeedKmh", "float", "ISimable*", kOwn},
    {"Game", "ResetRacerDamage", "void", "", kOwn},
    {"Game", "IsActiveSpeedTrap", "bool", "GRuntimeInstance*", kOwn},
    {"Game", "IsActiveMenuGate", "bool", "GRuntimeInstance*", kOwn},
    {"Game", "NotifySpeedTrapTriggered", "void", "GRuntimeInstance*, GRuntimeInstance*, ISimable*, float", kOwn},
    {"Game", "NotifyRacerFinished", "void", "ISimable*", kOwn},
    {"Game", "SaveStartPositions", "void", "", kOwn},
    {"Game", "RestoreStartPositions", "void", "", kOwn},
    {"Game", "SetRaceActivity", "void", "GRuntimeInstance*", kOwn},
    {"Game", "SetMissionActivity", "void", "GRuntimeInstance*", kOwn},
    {"Game", "StartRace", "void", "GRuntimeInstance*", kOwn},
    {"Game", "StartMission", "void", "GRuntimeInstance*", kOwn},
    {"Game", "StartRaceTimers", "void", "", kNothing},
    {"Game", "AbandonRace", "void", "", kOwn},
    {"Game", "PlayFinishCamera", "void", "const char*, const char*", kOwn},
    {"Game", "EnterPostRaceFlow", "void", "", kOwn},
    {"Game", "ResetMilestoneTrackingInfo", "void", "", kOwn},
    {"Game", "SetCopsEnabled", "void", "bool", kOwn},
    {"Game", "NoNewPursuitsOrCops", "void", "", kOwn},
    {"Game", "ForcePursuitStart", "void", "int", kOwn},
    {"Game", "ForceHeliStart", "void", "int", kOwn},
    {"Game", "EnterEngagableTrigger", "void", "GRuntimeInstance*", kOwn},
    {"Game", "ExitEngagableTrigger", "void", "GRuntimeInstance*", kOwn},
    {"Game", "EnterGateZone", "void", "GRuntimeInstance*, const char*, const char*", kOwn},
    {"Game", "ExitGateZone", "void", "GRuntimeInstance*, const char*, const char*", kOwn},
    {"Game", "DoZoneMenuAction", "void", "GRuntimeInstance*", kOwn},
    {"Game", "ShowRaceOverSummary", "void", "", kOwn},
    {"Game", "HideRaceOverSummary", "void", "", kNothing},
    {"Game", "ResetRaceSequenceEngine", "void", "", kOwn},
    {"Game", "ProcessRaceStimulus", "void", "const char*", kOwn},
    {"Game", "SetAllStaging", "void", "bool", kOwn},
    {"Game", "JackKnife", "void", "GRuntimeInstance*", kOwn},
    {"Game", "SetTrafficSpeed", "void", "GRuntimeInstance*, float, float", kOwn},
    {"Game", "ShowPauseMenu", "void", "", kOwn},
    {"Game", "AwardCash", "void", "ISimable*, float", kOwn},
    {"Game", "AwardPoints", "void", "ISimable*, float", kOwn},
    {"Game", "ChallengeCompleted", "void", "", kOwn},
    {"Game", "ChallengeFailed", "void", "", kOwn},
    {"Game", "UnlockRace", "void", "GRuntimeInstance*", kOwn},
    {"Game", "IsRaceUnlocked", "bool", "GRuntimeInstance*", kOwn},
    {"Game", "IsRaceCompleted", "bool", "GRuntimeInstance*", kOwn},
    {"Game", "AllRacersDone", "bool", "", kOwn},
    {"Game", "AllHumanPlayersDone", "bool", "", kOwn},
    {"Game", "NotifyCountdownDone", "void", "", kOwn},
    {"Game", "ResetCopsForRestart", "void", "", kOwn},
    {"Game", "JumpToCarLot", "void", "", kOwn},
    {"Game", "JumpToSafeHouse", "void", "", kNothing},
    {"Game", "GetPlayerElement", "ISimable*", "int", kOwn},
    {"Game", "BlowEngine", "void", "ISimable*", kOwn},
    {"Game", "ChallengeComplete", "void", "ISimable*", kOwn},
    {"Game", "ForceAIControl", "void", "int", kOwn},
    {"Game", "ClearAIControl", "void", "int", kOwn},
    {"Game", "ShowGPS", "void", "bool", kOwn},
    {"Game", "NavigatePlayerTo", "void", "GRuntimeInstance*, GRuntimeInstance*, float, bool", kOwn},
    {"Game", "NavigatePlayerToRacer", "void", "ISimable*, float", kOwn},
    {"Game", "SimableDistance", "float", "ISimable*, GRuntimeInstance*", kOwn},
    {"Game", "SimableDistance2", "float", "ISimable*, ISimable*", kOwn},
    {"Game", "SimableAngle", "float", "ISimable*, GRuntimeInstance*", kOwn},
    {"Game", "GetLeadingDistance", "float", "ISimable*, ISimable*", kOwn},
    {"Game", "IsOnHighway", "bool", "ISimable*", kOwn},
    {"Game", "NotifyActivityFinsihed", "void", "GRuntimeInstance*", kOwn},
    {"Game", "IsOnlineGame", "bool", "", kOwn},
    {"Game", "IsLANGame", "bool", "", kFalse},
    {"Game", "SetChanceOfRain", "void", "float", kOwn},
    {"Game", "PlayTutorial", "void", "", kOwn},
    {"Game", "IsCareerMode", "bool", "", kOwn},
    {"Game", "IsSplitScreen", "bool", "", kOwn},
    {"Game", "AllowEngageEvents", "bool", "", kOwn},
    {"Game", "AllowMenuGates", "bool", "", kOwn},
    {"Game", "AllowEngageSafehouse", "bool", "", kOwn},
    {"Game", "ShowLosingPostRaceScreen", "void", "", kOwn},
    {"Game", "ShowWinningPostRaceScreen", "void", "", kOwn},
    {"Game", "ShowOnlinePostRaceScreen", "bool", "", kOwn},
    {"Game", "ShowPostEventScreen", "void", "", kOwn},
    {"Game", "ShowAcquisitionScreen", "void", "", kOwn},
    {"Game", "SetCurrentTimeOfDay", "bool", "GRuntimeInstance*", kFalse},
    {"Game", "ReloadWorld", "void", "GRuntimeInstance*", kOwn},
    {"Game", "PreventPlayerBeingBusted", "void", "", kOwn},
    {"Game", "DoSpecialSetup", "bool", "GRuntimeInstance*", kFalse},
    {"Game", "WarpToMarkerWhenRoaming", "void", "GRuntimeInstance*", kOwn},
    {"Game", "PlayerSteer", "void", "float", kOwn},
    {"Game", "PlayerGas", "void", "float", kOwn},
    {"Game", "PlayerBrake", "void", "float", kOwn},
    {"Game", "PlayerHandBrake", "void", "float", kOwn},
    {"Game", "PlayerNOS", "void", "float", kOwn},
    {"Game", "PlayerGetSpeed", "float", "", kOwn},
    {"Game", "PlayerWon", "bool", "", kOwn},
    {"Game", "SetVehicleOnGround", "void", "ISimable*, float, float, float, float, float, float", kOwn},
    {"Game", "ActivateFarCamera", "void", "bool", kOwn},
    {"Game", "GenerateTrackMap", "void", "", kNothing},
    {"Game", "SetAIGoal", "void", "ISimable*, const char*", kOwn},
    {"Game", "SetPursuitTarget", "void", "ISimable*, ISimable*", kOwn},
    {"Game", "SetPursuitOffset", "void", "ISimable*, float, float", kOwn},
    {"Game", "ToggleAllowPursuitCooldown", "void", "bool", kOwn},
    {"Game", "TimePlayerFacingWrongWay", "float", "", kOwn},
    {"Game", "RaceDone", "void", "", kOwn},
    {"Game", "FinalizeScores", "void", "", kOwn},
    {"Game", "KnockoutRaceSetup", "void", "", kOwn},
    {"Game", "KnockoutRaceUpdate", "void", "float", kOwn},
    {"Game", "StartRaceFromInGame", "void", "const char*", kOwn},
    {"Game", "SkipCareerIntro", "bool", "", kOwn},
    {"Game", "SetFreeRoamStartMarker", "void", "GRuntimeInstance*", kOwn},
    {"Game", "EnableTrigger", "void", "GRuntimeInstance*, bool", kOwn},
    {"Game", "YouWon", "void", "", kOwn},
    {"Game", "GetRacerPctComplete", "float", "int", kOwn},
    {"Game", "SetRaceExpired", "void", "", kOwn},
    {"Game", "ActivateDefaultCameraOverride", "void", "const char*", kOwn},
    {"Game", "DeactivateDefaultCameraOverride", "void", "", kOwn},
    {"Game", "IsTargetRaceUnlocked", "bool", "GRuntimeInstance*", kOwn},
    {"Game", "PlayerHudExist", "bool", "", kOwn},
    {"Game", "SpawnIcons", "void", "", kOwn},
    {"Game", "HideLoadingScreen", "void", "int", kNothing},
    {"Game", "IsEncounterRace", "bool", "", kFalse},
    {"Game", "UpdateEventScores", "void", "", kNothing},
    {"Game", "SetTrafficPattern", "void", "float, const char*", kOwn},
    {"Activity", "Run", "void", "GRuntimeInstance*", kOwn},
    {"Activity", "Suspend", "void", "GRuntimeInstance*", kOwn},
    {"Audio", "SetFlag", "void", "const char*, bool", kOwn},
    {"Audio", "IsCopSpeechPlaying", "bool", "", kFalse},
    {"Camera", "SetGenericCamera", "void", "const char*, int", kNothing},
    {"Camera", "SetSmoothExit", "void", "bool", kNothing},
    {"Debug", "ScreenPrint", "void", "int, const char*", kNothing},
    {"Debug", "ShowScreenMessage", "void", "const char*, float", kNothing},
    {"Debug", "IsDebugScriptActive", "bool", "", kFalse},
    {"HUD", "ShowMessage", "void", "const char*, int", kOwn},
    {"HUD", "ShowLoopingMessage", "void", "const char*, float", kOwn},
    {"HUD", "HideLoopingMessage", "void", "", kOwn},
    {"HUD", "ShowTimeExtension", "void", "float", kOwn},
    {"Math", "RandomInt", "int", "int", kOwn},
    {"Music", "RequestTransition", "void", "", kOwn},
    {"Music", "SetWaitState", "void", "bool", kOwn},
    {"Music", "ForcePursuitMusic", "void", "", kNothing},
    {"Music", "ForceLicensedMusic", "void", "", kNothing},
    {"Music", "IssueTermination", "void", "int", kOwn},
    {"Music", "NotifyTriumph", "void", "int", kOwn},
    {"NIS", "FreezeCamera", "void", "bool", kOwn},
    {"NIS", "GetMarker", "GRuntimeInstance*", "GRuntimeInstance*, GRuntimeInstance*", kOwn},
    {"NIS", "Play", "void", "GRuntimeInstance*, const char*, const char*, int, const char*, const char*", kOwn},
    {"Racer", "ForceCoast", "void", "int", kOwn},
    {"Racer", "EndForceStop", "void", "int", kOwn},
    {"Render", "EnableCrashVisualTreatment", "void", "bool", kOwn},
    {"Speech", "RaceOver", "void", "", kNothing},
    {"Speech", "AbandonRace", "void", "", kNothing},
};

TEST(ScriptFunctionTable, ListsEveryFunctionWithItsSignatureAndNative)
{
    // The loop below shows only that each row is in the table. The equal sizes add the other
    // direction: with no row repeated, a function in the table without a row makes the sizes
    // differ.
    ASSERT_EQ(ScriptFunctionCount(), std::size(kRows));
    std::map<std::string, int> perTable;
    std::map<Expected, int> shared;
    for (const Row& row : kRows) {
        SCOPED_TRACE(std::string(row.table) + "." + row.name);
        // The lookup goes by name because the two lists are ordered differently: the last row here
        // is Speech.AbandonRace, while the table ends with SetTrafficPattern. A missing function
        // ends the test at once, as f is dereferenced next.
        const auto* f = FindScriptFunction(row.table, row.name);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->result, row.result);
        EXPECT_STREQ(f->arguments, row.arguments);
        // Expected and ScriptNative are separate enums, so the values are paired by name and
        // nothing depends on their numeric order.
        switch (row.native) {
        case kNothing:
            EXPECT_EQ(f->native, ScriptNative::kNothing);
            break;
        case kFalse:
            EXPECT_EQ(f->native, ScriptNative::kFalse);
            break;
        case kTrue:
            EXPECT_EQ(f->native, ScriptNative::kTrue);
            break;
        case kOwn:
            EXPECT_EQ(f->native, ScriptNative::kOwn);
            break;
        }
        // Functions with a shared native need a binder too. The binder carries its own copy of the
        // name and table to compare, so a binder attached to the wrong entry shows up here even
        // when the signature matches.
        ASSERT_NE(f->binder, nullptr);
        EXPECT_STREQ(f->binder->Name(), row.name);
        EXPECT_STREQ(f->binder->Table(), row.table);
        ++perTable[row.table];
        ++shared[row.native];
    }
    // The map compares by key, so the order of the pairs is free. The counts add up to 171, the
    // number of rows.
    EXPECT_EQ(perTable, (std::map<std::string, int>{{"Game", 143}, {"Music", 6}, {"HUD", 4}, {"NIS", 3}, {"Debug", 3},
                                                    {"Activity", 2}, {"Audio", 2}, {"Camera", 2}, {"Speech", 2},
                                                    {"Racer", 2}, {"Math", 1}, {"Render", 1}}));
    // These totals catch a native that was changed in the table and in its row alike, which the
    // loop would accept. They sum to 22, leaving 149 functions of the 171 with a native of their
    // own.
    EXPECT_EQ(shared[kNothing], 15);
    EXPECT_EQ(shared[kFalse], 6);
    EXPECT_EQ(shared[kTrue], 1);
    // The lookup needs the exact spelling: the listed entry is NotifyActivityFinsihed, and a name
    // that differs from it yields null.
    EXPECT_EQ(FindScriptFunction("Game", "NotifyActivityFinished"), nullptr) << "the name is spelt as scripts call it";
}

TEST(ScriptFunctionTable, BindersWalkFromTheLastBuilt)
{
    // The binder list yields the installed functions in the reverse of their build order.
    std::vector<const GameCore::Lua::LuaFuncBinderBase*> built;
    // Index order stands for build order here. Entries without a binder are passed over, as they
    // cannot appear in the list.
    for (uint32_t i = 0; i < ScriptFunctionCount(); ++i)
        if (ScriptFunctionAt(i).binder != nullptr)
            built.push_back(ScriptFunctionAt(i).binder);
    // Two empty lists would compare equal and let the test pass without having checked anything.
    ASSERT_FALSE(built.empty());
    // Pins the end of the table, and with it the binder expected first in the walk: entry 170
    // leads and entry 0 comes last.
    EXPECT_STREQ(ScriptFunctionAt(ScriptFunctionCount() - 1).name, "SetTrafficPattern");
    std::vector<const GameCore::Lua::LuaFuncBinderBase*> walked;
    // The list may also hold binders that do not belong to the table. Filtering by address keeps
    // those from upsetting the comparison, while the order among the table's own binders is kept.
    const std::set<const GameCore::Lua::LuaFuncBinderBase*> ours(built.begin(), built.end());
    for (auto* b = GameCore::Lua::LuaFuncBinderBase::Head(); b != nullptr; b = b->Next())
        if (ours.count(b) != 0)
            walked.push_back(b);
    // Comparing whole vectors checks order and completeness together: a binder that is missing
    // from the list or linked twice fails as well.
    EXPECT_EQ(walked, std::vector<const GameCore::Lua::LuaFuncBinderBase*>(built.rbegin(), built.rend()));
}

class ScriptFunctionCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with L still
        // null.
        ASSERT_TRUE(events.ok);
        runtime = std::make_unique<Runtime>(policy);
        L = runtime->GetState();
    }
    // The number of results of Table.Name called with the given argument text, and the first one
    // left on the stack.
    int Call(const Row& row, const char* arguments)
    {
        // The leading return passes the function's results out of the chunk; without it each call
        // would seem to give none.
        const std::string chunk = std::string("return ") + row.table + "." + row.name + "(" + arguments + ")";
        // Taken before the chunk is pushed. The protected call removes the chunk and leaves its
        // results, so the difference from this height is the number of results alone.
        const int top = lua_gettop(L);
        EXPECT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << chunk;
        // LUA_MULTRET keeps the results as they are, where a fixed count would pad with nil or cut
        // them off. The message text is evaluated only on failure, when the top of the stack holds
        // the error; the count returned is then 1 for that error.
        EXPECT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << chunk << ": " << lua_tostring(L, -1);
        return lua_gettop(L) - top;
    }

    EventSystem events;
    RecordingGameplay gameplay;
    Installed<IGameplay> installed{&gameplay};
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    std::unique_ptr<Runtime> runtime;
    lua_State* L = nullptr;
};

TEST_F(ScriptFunctionCalls, SharedNativesAcceptAnyArgumentsAndAnswerTheirValue)
{
    // Covers too few arguments, arguments of the wrong type and too many: the shared functions
    // list at most two parameters, and the last set passes seven. That makes 66 calls for the 22
    // functions.
    const char* argumentSets[] = {"", "1, 'text', true", "nil, nil, nil, nil, nil, nil, nil"};
    for (const Row& row : kRows) {
        // A kOwn row names no fixed answer to compare with.
        if (row.native == kOwn)
            continue;
        for (const char* arguments : argumentSets) {
            SCOPED_TRACE(std::string(row.table) + "." + row.name + "(" + arguments + ")");
            const int results = Call(row, arguments);
            if (row.native == kNothing) {
                // No result at all is expected, which differs from returning one nil: that would
                // count as 1.
                EXPECT_EQ(results, 0);
            } else {
                // Has to stop the test on a mismatch, since with no result there would be no value
                // at index -1 to read.
                ASSERT_EQ(results, 1);
                // Checked apart from the value, because lua_toboolean also turns nil into false
                // and would hide a missing boolean.
                ASSERT_TRUE(lua_isboolean(L, -1));
                EXPECT_EQ(lua_toboolean(L, -1) != 0, row.native == kTrue);
            }
            // Call does not pop what it returns. Seven functions answer a boolean, so three
            // argument sets would otherwise pile up 21 values, more than the 20 free slots of
            // LUA_MINSTACK.
            lua_settop(L, 0);
        }
    }
}

TEST_F(ScriptFunctionCalls, EveryFunctionIsInstalledInItsTable)
{
    // Goes through the table itself and not the rows, so each entry is tried whether or not it has
    // a row.
    for (uint32_t i = 0; i < ScriptFunctionCount(); ++i) {
        const auto& f = ScriptFunctionAt(i);
        SCOPED_TRACE(std::string(f.table) + "." + f.name);
        lua_getglobal(L, f.table);
        // Stops here if the global is missing, because indexing nil outside a protected call would
        // raise an error that nothing catches.
        ASSERT_TRUE(lua_istable(L, -1));
        lua_getfield(L, -1, f.name);
        EXPECT_TRUE(lua_isfunction(L, -1));
        // Removes the function and its table, so the stack is back at its starting height for the
        // next entry.
        lua_pop(L, 2);
    }
}

} // namespace
