/*
 * Runs Lua chunks against the script proxies and checks what reaches the gameplay interfaces
 * behind them. The fixture installs a gameplay object, builds a Lua runtime on top of it, and lets
 * each test choose which race, game, hub or event that object reports. Calls from Lua arrive at
 * recording doubles, which write their converted arguments into logs, while results travel back
 * through Lua globals. The binders and the installed gameplay must exist before the runtime is
 * built, and a test that replaces the runtime must fetch the Lua state again.
 */
#include "ScriptTestSupport.h"

#include "game/script/LuaHubBinder.h"
#include "game/script/LuaMarshal.h"
#include "game/gameplay/public/GameplayInterfaces.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace scripttest;
using namespace GameCore::Lua;

namespace {

// Reduces a pointer to presence or absence, so expected logs hold no addresses. Two different
// objects give the same text.
std::string Name(const void* p) { return p != nullptr ? "obj" : "null"; }

struct RecordingRacer : NeutralRacerInfo {
    std::vector<std::string> log;
    ISimable* simable = nullptr;
    void FinishRace(int reason) override { log.push_back("FinishRace " + std::to_string(reason)); }
    void SetStaging(bool on) override { log.push_back(std::string("SetStaging ") + (on ? "1" : "0")); }
    const char* GetName() override { return "Rival"; }
    ISimable* GetSimable() override { return simable; }
    int GetIndex() override { return 3; }
};

struct RecordingParameters : GRaceParameters {
    int GetKnockoutsPerLap() override { return 2; }
};

// Answers for one racer only, the one whose simable is racerSimable, and keeps every pointer it
// was asked about, null included, so a test can see what a Lua handle was turned into.
struct RecordingRaceStatus : NeutralRaceStatus {
    std::vector<std::string> log;
    RecordingRacer racer;
    ISimable* racerSimable = nullptr;
    RecordingParameters parameters;
    std::vector<ISimable*> asked;
    void Finish(int reason) override { log.push_back("Finish " + std::to_string(reason)); }
    void AwardBonusTime(float s) override { log.push_back("AwardBonusTime " + std::to_string(s)); }
    void AddRacer(GRuntimeInstance* r) override { log.push_back("AddRacer " + Name(r)); }
    void DoCountDown(GRuntimeInstance* a, GRuntimeInstance* b, bool on) override
    {
        log.push_back("DoCountDown " + Name(a) + " " + Name(b) + (on ? " 1" : " 0"));
    }
    bool StateCheckAny(int state) override
    {
        log.push_back("StateCheckAny " + std::to_string(state));
        return state == 3;
    }
    bool LocalPlayerWon() override { return true; }
    IRacerInfo* GetRacerInfo(ISimable* s) override
    {
        asked.push_back(s);
        // The null test comes first because racerSimable is itself null by default; without it a
        // null query would match and return the racer.
        return s != nullptr && s == racerSimable ? &racer : nullptr;
    }
    GRaceParameters* GetRaceParameters() override { return &parameters; }
};

struct RecordingGameStatus : NeutralGameStatus {
    int roaming = 0;
    void SetRoaming() override { ++roaming; }
};

struct RecordingHub : GHub {
    explicit RecordingHub(uint32_t key) : key(key) {}
    uint32_t key;
    std::vector<std::string> log;
    uint32_t GetCollectionKey() override { return key; }
    void DoSetup(int a, uint32_t b, int c) override
    {
        log.push_back("DoSetup " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    }
    void StartEventFromKey(GRuntimeInstance* e) override { log.push_back("StartEventFromKey " + Name(e)); }
    bool AllowEventMovies() override { return true; }
};

struct RecordingEvent : GEvent {
    bool IsFirstRound() override { return true; }
};

// Each pointer starts null, so a test sees an absent race, game, hub or event unless it sets one.
// Nothing here is owned: the tests keep the objects alive.
struct ProxyGameplay : RecordingGameplay {
    IRaceStatus* race = nullptr;
    IGameStatus* game = nullptr;
    std::vector<GHub*> hubs;
    GHub* current = nullptr;
    GEvent* event = nullptr;
    IRaceStatus* RaceStatus() override { return race; }
    IGameStatus* GameStatus() override { return game; }
    GHub* CurrentHub() override { return current; }
    GEvent* CurrentHubEvent() override { return event; }
    int HubCount() override { return int(hubs.size()); }
    // There is no bounds check, so the index must lie between 0 and HubCount() - 1.
    GHub* HubAt(int i) override { return hubs[size_t(i)]; }
    void SetCurrentHub(GHub* hub) override { current = hub; }
};

class Proxies : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime = std::make_unique<Runtime>(policy);
        L = runtime->GetState();
    }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with whatever
    // globals the chunk managed to set.
    void Run(const char* chunk) { ASSERT_EQ(runtime->DoString(chunk), 0) << chunk; }
    // Passes the value through the global "result" and reads it by Lua truth: nil and false give
    // false, anything else, even 0, gives true. Tests that must tell false from nil therefore
    // compare inside the expression, as in "won == false".
    bool Bool(const char* expression)
    {
        Run((std::string("result = ") + expression).c_str());
        lua_getglobal(L, "result");
        const bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }
    double Number(const char* expression)
    {
        Run((std::string("result = ") + expression).c_str());
        return GlobalNumber(L, "result");
    }

    ProxyGameplay gameplay;
    Installed<IGameplay> installed{&gameplay};
    RecordingRaceStatus race;
    RecordingGameStatus game;
    // Bindables exist before the runtime is built, as the hub helper's do.
    LuaHubBinder hubBinder;
    LuaRaceParametersBinder parametersBinder;
    GameCore::GPolicy policy{kTestHeapSize, kTestHeapReserve};
    // Declared after the policy, the binders and the installed gameplay, so it is destroyed before
    // them. L points into this runtime and is stale once it is replaced.
    std::unique_ptr<Runtime> runtime;
    lua_State* L = nullptr;
};

TEST_F(Proxies, RaceStatusMethodsForwardConvertedArguments)
{
    gameplay.race = &race;
    TestInstance a(1), b(2);
    PushRuntimeInstance(L, &a);
    lua_setglobal(L, "a");
    PushRuntimeInstance(L, &b);
    lua_setglobal(L, "b");
    *static_cast<void**>(lua_newuserdata(L, sizeof(void*))) = &a;
    lua_setglobal(L, "bare");
    // Finish gets 2.7 cut to 2. The bare userdata holds the address of a but has no metatable, so
    // it arrives as null. The 0 given to DoCountDown arrives as true, since in Lua only nil and
    // false are false. StateCheckAny is asked about 3 and 5, and the log shows one call, for 3,
    // which already answers true.
    Run("RaceStatus:Finish(2.7) RaceStatus:AwardBonusTime(0.5) RaceStatus:AddRacer(a) RaceStatus:AddRacer(bare) "
        "RaceStatus:DoCountDown(a, b, 0) ok = RaceStatus:StateCheckAny(3, 5)");
    EXPECT_EQ(race.log, (std::vector<std::string>{"Finish 2", "AwardBonusTime 0.500000", "AddRacer obj", "AddRacer null",
                                                  "DoCountDown obj obj 1", "StateCheckAny 3"}));
    EXPECT_TRUE(Bool("ok"));
    EXPECT_TRUE(Bool("RaceStatus:LocalPlayerWon()"));
}

// gameplay.race stays null here. Calls must still run without a Lua error, with false for booleans
// and nil for objects; comparing with false matters because nil == false is not true in Lua.
TEST_F(Proxies, WithoutARaceStatusResultsAreZeroValues)
{
    TestSimable car;
    PushSimable(L, &car);
    lua_setglobal(L, "car");
    Run("RaceStatus:Finish(1) won = RaceStatus:LocalPlayerWon() info = RaceStatus:GetRacerInfo(car) "
        "any = RaceStatus:StateCheckAny(3) params = GRaceParameters");
    EXPECT_TRUE(Bool("won == false"));
    EXPECT_TRUE(Bool("info == nil"));
    EXPECT_TRUE(Bool("any == false"));
    EXPECT_TRUE(Bool("params == nil"));
}

TEST_F(Proxies, RacerInfoThroughTheRaceStatus)
{
    gameplay.race = &race;
    TestSimable car, other;
    race.racerSimable = &car;
    race.racer.simable = &car;
    HSIMABLE gone;
    {
        TestSimable destroyed;
        // The handle outlives its simable, which ends with this block, so the later lookup has a
        // handle with nothing behind it.
        gone = destroyed.handle;
    }
    PushSimable(L, &car);
    lua_setglobal(L, "car");
    PushSimable(L, &other);
    lua_setglobal(L, "other");
    PushSimableHandle(L, gone);
    lua_setglobal(L, "gone");
    Run("r = RaceStatus:GetRacerInfo(car) none = RaceStatus:GetRacerInfo(other) dead = RaceStatus:GetRacerInfo(gone)");
    EXPECT_TRUE(Bool("none == nil and dead == nil"));
    // This is an ASSERT because the next line indexes the third entry. All three lookups reach the
    // race status, even the one for the dead handle.
    ASSERT_EQ(race.asked.size(), 3u);
    EXPECT_EQ(race.asked[2], nullptr) << "a destroyed simable's handle gives null";
    Run("r:FinishRace(4.9) r:SetStaging(1) name = r:GetName() s = r:GetSimable() i = r:GetIndex() "
        "player = car:IsPlayer()");
    EXPECT_EQ(race.racer.log, (std::vector<std::string>{"FinishRace 4", "SetStaging 1"}));
    EXPECT_TRUE(Bool("name == 'Rival' and i == 3 and player == false"));
    lua_getglobal(L, "s");
    // The simable makes a round trip: C++ pointer to Lua value and back must give the same car,
    // not merely an equal one.
    EXPECT_EQ(ToSimable(L, -1), &car);
    lua_pop(L, 1);
    // A method called on another kind of object finds no receiver.
    Run("wrong = r.GetIndex(RaceStatus) r.FinishRace(car, 1)");
    // GetIndex would have returned 3 from the real racer, so 0 shows that the call never reached
    // it.
    EXPECT_EQ(Number("wrong"), 0.0);
    // Still the two entries from before: FinishRace with a car as receiver added none.
    EXPECT_EQ(race.racer.log.size(), 2u);
}

TEST_F(Proxies, GameStatusMissionStatusCareerAndRaceTypes)
{
    gameplay.game = &game;
    // The new runtime is built before the assignment destroys the old one, so both exist for a
    // moment. Until the next line runs, L still refers to the destroyed state.
    runtime = std::make_unique<Runtime>(policy); // the proxy is made with the game status present
    L = runtime->GetState();
    // The dot call passes RaceStatus as the receiver, so of the two SetRoaming calls only the
    // first may count.
    Run("GameStatus:SetRoaming() GameStatus.SetRoaming(RaceStatus) GameStatus:NotifyScriptWhenLoaded()");
    EXPECT_EQ(game.roaming, 1) << "the receiver must be the proxy";
    EXPECT_EQ(Number("GRaceType.Challenge_Escape"), 9.0);
    EXPECT_EQ(Number("GRaceType.NumTypes"), 13.0);
    EXPECT_EQ(Number("GRaceType.None"), -1.0);
    // Here the chunk has to fail: calling an unknown method on these globals is a Lua error,
    // unlike the quiet calls above.
    EXPECT_NE(runtime->DoString("MissionStatus:Anything()"), 0);
    EXPECT_NE(runtime->DoString("Career:Anything()"), 0);
    Run("Debug.ExecuteDebugScript('x')");
    // The game status going away leaves the proxy harmless.
    gameplay.game = nullptr;
    Run("GameStatus:SetRoaming()");
    EXPECT_EQ(game.roaming, 1);
}

TEST_F(Proxies, HubsAndEventsAreReadFreshEachTime)
{
    RecordingHub first(0x11), second(0x22);
    RecordingEvent event;
    gameplay.hubs = {&first, &second};
    gameplay.current = &first;
    // Reading GHub takes the hub that is current at that moment. h1 must go on meaning the first
    // hub after the current one changes, while a new read gives the second.
    Run("h1 = GHub noEvent = GEvent");
    gameplay.current = &second;
    gameplay.event = &event;
    Run("h2 = GHub e = GEvent");
    lua_getglobal(L, "h1");
    lua_getglobal(L, "h2");
    // h1 was pushed first, so it sits at -2 and h2 at -1.
    EXPECT_EQ(ToWrappedPointer(L, -2, kHubMeta), &first);
    EXPECT_EQ(ToWrappedPointer(L, -1, kHubMeta), &second);
    lua_pop(L, 2);
    EXPECT_TRUE(Bool("noEvent == nil and e:IsFirstRound() and h2:AllowEventMovies()"));
    TestInstance key(0x11);
    PushRuntimeInstance(L, &key);
    lua_setglobal(L, "inst");
    // 1.5 is cut to 1, and 4294967040 (0xFFFFFF00) lies above the signed 32-bit range, so it must
    // arrive unsigned. The plain number 5 is no instance and arrives as null. SetCurrentHub finds
    // its hub by key: inst carries 0x11, which is the first hub's.
    Run("h2:DoSetup(1.5, 4294967040, -2) h2:StartEventFromKey(inst) h2:StartEventFromKey(5) Hub.SetCurrentHub(inst)");
    EXPECT_EQ(second.log, (std::vector<std::string>{"DoSetup 1 4294967040 -2", "StartEventFromKey obj",
                                                    "StartEventFromKey null"}));
    EXPECT_EQ(gameplay.current, &first);
    TestInstance none(0x99);
    PushRuntimeInstance(L, &none);
    lua_setglobal(L, "none");
    // Neither a key that no hub has nor nil may clear the current hub.
    Run("Hub.SetCurrentHub(none) Hub.SetCurrentHub(nil)");
    EXPECT_EQ(gameplay.current, &first);
}

TEST_F(Proxies, RaceParameters)
{
    gameplay.race = &race;
    // The global resolves to the parameters of the present race; without a race it reads as nil,
    // as tested above.
    EXPECT_EQ(Number("GRaceParameters:GetKnockoutsPerLap()"), 2.0);
}

} // namespace
