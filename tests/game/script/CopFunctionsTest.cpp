// Cop and traffic functions called from scripts: messages queued to the cop manager's port, the
// cop manager's pursuit switch, the race's cooldown flag and the traffic pattern event.
#include "GameApiTestSupport.h"

#include "game/ai/public/IAISystem.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/script/ScriptMessages.h"

#include <cstring>

namespace {

using namespace gameapitest;
using Lines = std::vector<std::string>;

// Starts without a cop manager, so a test can run the same script calls before and after setting
// copManager. SetAllowNewPursuits writes to the log during the call, which sets it apart from the
// queued messages.
struct RecAI : IAISystem {
    explicit RecAI(Log& log) : log(log) {}
    bool HasCopManager() override { return copManager; }
    void SetAllowNewPursuits(bool allow) override { log("cops.SetAllowNewPursuits(%d)", allow ? 1 : 0); }
    Log& log;
    bool copManager = false;
};

// Listens on the cop manager's port with one handler for each of two message types, both writing
// to the shared log. The handlers receive this fixture as their user pointer, so they must not
// outlive it.
class Cops : public GameApiTest {
protected:
    void SetUp() override
    {
        GameApiTest::SetUp();
        const uint32_t port = Pellian::HashedName("AICopManager").key;
        ids.push_back(Pellian::Handler::Register(
            Pellian::Handler::ForFunction(
                [](const Pellian::Message& m, void* user) {
                    // The handler only gets a base reference, so the record is copied whole into
                    // its concrete type. That relies on the kType given at registration matching
                    // the type copied here.
                    Messages::MForcePursuitStart copy;
                    std::memcpy(static_cast<void*>(&copy), &m, sizeof copy);
                    static_cast<Cops*>(user)->log("port:MForcePursuitStart(%d,%d,%u)", copy.fMinHeatLevel,
                                                  copy.fNoCops, copy.header.filter);
                },
                this, Messages::MForcePursuitStart::kType),
            port));
        ids.push_back(Pellian::Handler::Register(
            Pellian::Handler::ForFunction(
                [](const Pellian::Message& m, void* user) {
                    Messages::MSetCopsEnabled copy;
                    std::memcpy(static_cast<void*>(&copy), &m, sizeof copy);
                    static_cast<Cops*>(user)->log("port:MSetCopsEnabled(%d)", copy.fCopsEnabled ? 1 : 0);
                },
                this, Messages::MSetCopsEnabled::kType),
            port));
    }
    void TearDown() override
    {
        // Events still queued, such as the one the traffic pattern test leaves behind, fire while
        // the handlers and this fixture exist. The handlers go next and the script runtime last.
        EventSystem::Drain();
        for (uint32_t& id : ids)
            Pellian::Handler::Unregister(&id);
        GameApiTest::TearDown();
    }
    RecAI ai{log};
    Installed<IAISystem> installedAI{&ai};
    std::vector<uint32_t> ids;
};

TEST_F(Cops, PursuitStartsNeedTheCopManagerAndAreQueued)
{
    // The queue is drained before the check, so an empty log means nothing was posted, not merely
    // that nothing was delivered yet.
    Run("Game.ForcePursuitStart(3) Game.ForceHeliStart(4) Game.NoNewPursuitsOrCops()");
    EventSystem::Drain();
    EXPECT_TRUE(log.lines.empty()) << "no cop manager";
    ai.copManager = true;
    Run("Game.ForcePursuitStart(3) Game.ForceHeliStart(4) Game.NoNewPursuitsOrCops()");
    // NoNewPursuitsOrCops is the last call in the script yet the only line so far, because it
    // calls the manager directly while the two starts wait in the queue.
    EXPECT_EQ(log.lines, (Lines{"cops.SetAllowNewPursuits(0)"})) << "messages wait for the queue";
    EventSystem::Drain();
    // Both start functions arrive as MForcePursuitStart, told apart here only by the heat levels 3
    // and 4 the script passed.
    EXPECT_EQ(log.lines, (Lines{"cops.SetAllowNewPursuits(0)", "port:MForcePursuitStart(3,0,0)",
                                "port:MForcePursuitStart(4,0,0)"}));
}

TEST_F(Cops, CopsEnabledIsQueuedAndCooldownNeedsARace)
{
    // The cop manager is still absent in this test, so SetCopsEnabled is shown to post its message
    // without one.
    Run("Game.SetCopsEnabled(true) Game.SetCopsEnabled(false) Game.ToggleAllowPursuitCooldown(true)");
    // RaceStatus() now returns null, so the second cooldown call leaves no line.
    gameplay.raceExists = false;
    Run("Game.ToggleAllowPursuitCooldown(false)");
    EventSystem::Drain();
    EXPECT_EQ(log.lines,
              (Lines{"race.SetAllowPursuitCooldown(1)", "port:MSetCopsEnabled(1)", "port:MSetCopsEnabled(0)"}));
}

TEST_F(Cops, TrafficPatternPostsItsValueAndACopyOfTheName)
{
    std::string name = "highway";
    lua_pushstring(L, name.c_str());
    lua_setglobal(L, "pattern");
    // The script clears its global after the call, so the text checked below must not depend on
    // that variable.
    Run("Game.SetTrafficPattern(2.5, pattern) pattern = nil");
    // The event is examined while it waits in the queue; firing it first would leave nothing to
    // inspect.
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    ASSERT_EQ(q->count, 1);
    auto* e = dynamic_cast<ESetTrafficPattern*>(reinterpret_cast<EventSys::Event*>(q->read));
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->fValue, 2.5f);
    ASSERT_NE(e->fPattern, nullptr);
    EXPECT_STREQ(e->fPattern, "highway");
}

} // namespace

namespace {

using namespace gameapitest;

using CopWorld = RaceWorld;

TEST_F(CopWorld, SpawnCopNeedsAPlaceAndPicksTheSpawnKind)
{
    // The marker keeps RecInstance's default type 5 and counts as a place; the character gets type
    // 3 and does not. The marker's position and direction reappear in the expected spawn lines.
    RecInstance marker(0x3A, {1, 2, 3}, {0, 0, 1}), character(0xC4);
    character.type = 3;
    SetInstance("marker", &marker);
    SetInstance("character", &character);
    // Hex gives the key in brackets, as in (0000ABCD). The cases cut off the closing bracket so
    // that the remaining arguments can follow it.
    const std::string key = Hex("", Attrib::StringToKey("copmidsize"));
    // The two booleans choose the spawn flags, logged in hexadecimal: true, true gives 40; false,
    // true gives 100; false, false gives 10. A nil place or nil name spawns nothing.
    struct Case {
        const char* call;
        Lines expected;
    } cases[] = {
        {"Game.SpawnCop(marker, 'copmidsize', true, true)",
         {"cops.SpawnCop" + key.substr(0, key.size() - 1) + ",40,(1,2,3),(0,0,1),(0,0,0),0,0,-1)"}},
        {"Game.SpawnCop(marker, 'copmidsize', false, true)",
         {"cops.SpawnCop" + key.substr(0, key.size() - 1) + ",100,(1,2,3),(0,0,1),(0,0,0),0,0,-1)"}},
        {"Game.SpawnCop(marker, 'copmidsize', false, false)",
         {"cops.SpawnCop" + key.substr(0, key.size() - 1) + ",10,(1,2,3),(0,0,1),(0,0,0),0,0,-1)"}},
        {"Game.SpawnCop(nil, 'copmidsize', false, false) Game.SpawnCop(marker, nil, false, false)", {}},
    };
    for (const Case& c : cases) {
        Run(c.call);
        EXPECT_EQ(Take(), c.expected) << c.call;
    }
    gameplay.race.cops = true;
    Run("Game.SpawnCop(character, 'copmidsize', false, false)");
    // This recorder prints the filter first, then the fields at offsets 16 and 20, unlike the Cops
    // fixture, which prints the filter last.
    EXPECT_EQ(Take(), (Lines{"port:MForcePursuitStart@AICopManager(0,1,0)"})) << "not a place: the pursuit only";
}

TEST_F(CopWorld, RestartFlushesTheVehicleCachesAtOnce)
{
    Run("Game.ResetCopsForRestart()");
    // Reads the log directly, since Take() would pump the queue and hide whether the message had
    // been delivered at once.
    EXPECT_EQ(log.lines, (Lines{"port:MFlushVehicles@VehicleCache(513)"})) << "delivered before the pump";
}

TEST_F(CopWorld, PreventPlayerBeingBustedUnlessAlreadyBusted)
{
    Run("Game.PreventPlayerBeingBusted()");
    EXPECT_EQ(Take(), (Lines{"cops.ResetPursuitValues"}));
    // 138 is 128 + 8 + 2, so HasFlags answers true for a mask made of any of those bits. The flags
    // are cleared again below so that the missing cop manager is the sole reason for the last
    // call's silence.
    gameplay.race.racers[0]->flags = 138;
    Run("Game.PreventPlayerBeingBusted()");
    gameplay.race.racers[0]->flags = 0;
    neighbours.ai.copManager = false;
    Run("Game.PreventPlayerBeingBusted()");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(CopWorld, PursuitTargetAndOffsetGoToThePursuersAI)
{
    Run("Game.SetPursuitTarget(rival, player) Game.SetPursuitTarget(nil, player)");
    // The target is logged as "other" because it is neither null nor the rival itself. The call
    // with a nil pursuer adds nothing.
    EXPECT_EQ(Take(), (Lines{"rival.ai.target.SetTarget(other)"}));
    // Starting from 9, 8, 7 shows that the two script numbers replace x and z while y stays 8.
    rival.pursuitOffset = {9, 8, 7};
    Run("Game.SetPursuitOffset(rival, 1.5, -2)");
    EXPECT_EQ(V3(rival.pursuitOffset), "(1.5,8,-2)");
    // GetVehicleAI() now returns null, so neither call may log a target or change the offset.
    rival.hasAI = false;
    Run("Game.SetPursuitTarget(rival, player) Game.SetPursuitOffset(rival, 0, 0)");
    EXPECT_EQ(V3(rival.pursuitOffset), "(1.5,8,-2)");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(CopWorld, TrafficCarActionsNeedTheCharactersVehicle)
{
    RecInstance character(0xC4);
    character.type = 3;
    SetInstance("character", &character);
    Run("Game.JackKnife(character) Game.SetTrafficSpeed(character, 20, 30)");
    EXPECT_EQ(Take(), Lines{});
    // The messages are filtered by this vehicle's handle, which the port recorder prints as rival.
    character.vehicle = &rival.simable;
    Run("Game.JackKnife(character) Game.SetTrafficSpeed(character, 20, 30) Game.JackKnife(nil)");
    EXPECT_EQ(Take(), (Lines{"port:MJackKnife@AIAction(rival)", "port:MSetTrafficSpeed@AIAction(rival,20,30,1)"}));
}

} // namespace
