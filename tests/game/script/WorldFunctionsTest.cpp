// Music, audio, camera, weather, clock and random-number functions called from scripts.
#include "GameApiTestSupport.h"

#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/PellianSystem.h"
#include "game/script/ScriptNatives.h"
#include "game/render/public/IRenderWorld.h"

#include <cstring>
#include <map>

namespace {

using namespace gameapitest;

// Writes each call into the fixture's own log, so audio calls and delivered messages share one
// ordered list of lines.
struct RecAudio : IAudio {
    explicit RecAudio(Log& log) : log(log) {}
    void SetGameStateFlag(int32_t flag, bool raised, const char* label) override
    {
        log("audio.SetGameStateFlag(%d,%d,%s)", flag, raised ? 1 : 0, label);
    }
    Log& log;
};

// Keeps the floats as numbers rather than log text, so a test compares exact values in call order.
struct RecWorld : IRenderWorld {
    void SetRainOverride(float value) override { rain.push_back(value); }
    std::vector<float> rain;
};

class WorldFunctions : public GameApiTest {
protected:
    // Every handler holds a raw pointer to this fixture, so all are removed before the fixture
    // goes away.
    void TearDown() override
    {
        for (uint32_t id : listeners)
            Pellian::System::RemoveHandler(id, -1);
        GameApiTest::TearDown();
    }
    // Logs every message of `type` that reaches `port`, with its first field (a 32-bit one, or the
    // byte of a bool when `byteField`) when it has one.
    void Listen(const char* port, const char* type, bool byteField = false)
    {
        // The setting belongs to the message type, not to the port: a second Listen for the same
        // type replaces it for all of that type's ports.
        byteFields[UCrc32::HashString(type)] = byteField;
        // The lambda captures nothing, so the fixture reaches it through the user pointer.
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                auto* self = static_cast<WorldFunctions*>(user);
                int32_t value = 0;
                // The first field starts at byte 16, so a 32-bit one needs a message of at least
                // 20 bytes. A shorter message is logged with -99.
                if (m.size >= 20)
                    value = self->byteFields[m.type] ? int32_t(reinterpret_cast<const uint8_t*>(&m)[16])
                                                     : [&] {
                                                           int32_t v;
                                                           std::memcpy(&v, reinterpret_cast<const uint8_t*>(&m) + 16, 4);
                                                           return v;
                                                       }();
                self->log("message(%08X,%08X,%d)", m.type, m.port, m.size >= 20 ? value : -99);
            },
            this, UCrc32::HashString(type));
        listeners.push_back(Pellian::Handler::Register(h, UCrc32::HashString(port)));
    }
    // Builds the line the handler in Listen logs, so the two format strings must stay the same.
    static std::string Message(const char* type, const char* port, int value)
    {
        char line[64];
        std::snprintf(line, sizeof line, "message(%08X,%08X,%d)", UCrc32::HashString(type), UCrc32::HashString(port),
                      value);
        return line;
    }

    // Declared before the Installed object that takes its address: members are destroyed in
    // reverse order, so the recorder outlives its installation. The same holds for world below.
    RecAudio audio{log};
    Installed<IAudio> audioInstalled{&audio};
    RecWorld world;
    Installed<IRenderWorld> worldInstalled{&world};
    std::vector<uint32_t> listeners;
    std::map<uint32_t, bool> byteFields;
};

TEST_F(WorldFunctions, MusicFunctionsQueueTheirMessagesToTheirPorts)
{
    Listen("Gameplay", "MNotifyAudioTransitionDone");
    Listen("Wait", "MNotifyMusicFlow");
    Listen("Terminate", "MNotifyMusicFlow");
    Listen("Triumph", "MNotifyMusicFlow");
    Listen("CameraMessagePort", "MFreezeCamera", true);
    Run("Music.RequestTransition() Music.SetWaitState(true) Music.SetWaitState(false)"
        " Music.IssueTermination(7) Music.NotifyTriumph(-2) NIS.FreezeCamera(true)");
    // Run alone delivers nothing; the handlers are called from Drain.
    EXPECT_TRUE(log.lines.empty()) << "messages are queued";
    EventSystem::Drain();
    // Delivery follows the order of the script calls, even across ports. The transition message
    // has no field, hence -99; true and false arrive as 1 and 0.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             Message("MNotifyAudioTransitionDone", "Gameplay", -99),
                             Message("MNotifyMusicFlow", "Wait", 1),
                             Message("MNotifyMusicFlow", "Wait", 0),
                             Message("MNotifyMusicFlow", "Terminate", 7),
                             Message("MNotifyMusicFlow", "Triumph", -2),
                             Message("MFreezeCamera", "CameraMessagePort", 1),
                         }));
}

TEST_F(WorldFunctions, AudioFlagsRaiseTheirStateBitsByExactName)
{
    struct Case {
        const char* call;
        std::vector<std::string> calls;
        int events;
    };
    // Two names share state 1 and its label. The 321GO name makes no audio call yet still posts
    // its event, while a name in the wrong case, or nil, does neither.
    const Case cases[] = {
        {"Audio.SetFlag('eFE_PauseMenu', true)", {"audio.SetGameStateFlag(1,1,LuaCall:fe cam)"}, 1},
        {"Audio.SetFlag('eFE_CameraScreen', true)", {"audio.SetGameStateFlag(1,1,LuaCall:fe cam)"}, 1},
        {"Audio.SetFlag('eFE_PostRaceScreen', false)",
         {"audio.SetGameStateFlag(18,0,LuaCall: Postrace screen, NIS_CAM state)"}, 1},
        {"Audio.SetFlag('eNIS_321GO', true)", {}, 1},
        {"Audio.SetFlag('efe_pausemenu', true)", {}, 0},
        {"Audio.SetFlag(nil, true)", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        log.lines.clear();
        Run(c.call);
        EXPECT_EQ(log.lines, c.calls);
        // Drain returns the number of events it handled and leaves the queue empty, so each case
        // counts its own.
        EXPECT_EQ(EventSystem::Drain(), c.events) << "ESndGameState is posted for every known name";
    }
}

TEST_F(WorldFunctions, ChanceOfRainBelowOnePercentTurnsTheRainOff)
{
    // 0.0099 and 0.0101 stand either side of the 0.01 threshold.
    Run("Game.SetChanceOfRain(0.5) Game.SetChanceOfRain(0.005) Game.SetChanceOfRain(-3)"
        " Game.SetChanceOfRain(0.01) Game.SetChanceOfRain(7) Game.SetChanceOfRain(0/0)"
        " Game.SetChanceOfRain(0.0099) Game.SetChanceOfRain(0.0101)");
    // Just two values reach the renderer: 0 when rain may fall and -1 when it is off. 0.01 itself
    // gives 0, 7 is not refused, and 0/0, which is not a number, counts as below the threshold.
    EXPECT_EQ(world.rain, (std::vector<float>{0.0f, -1.0f, -1.0f, 0.0f, 0.0f, -1.0f, -1.0f, 0.0f}));
}

TEST_F(WorldFunctions, FarCameraFlagIsStored)
{
    Run("Game.ActivateFarCamera(true)");
    EXPECT_TRUE(Natives::FarCameraActive());
    Run("Game.ActivateFarCamera(false)");
    EXPECT_FALSE(Natives::FarCameraActive());
}

TEST_F(WorldFunctions, RandomIntDrawsFromOneToN)
{
    // A fixed seed makes the 600 draws the same on every run, so the check for both ends of the
    // range cannot fail by chance.
    bSetRandomSeed(kRandomInitialSeed);
    // lo starts above the range and hi below it, so the first draw replaces both.
    Run("lo, hi = 100, -100 for i = 1, 600 do local v = Math.RandomInt(6)"
        " if v < lo then lo = v end if v > hi then hi = v end end zero = Math.RandomInt(0)");
    EXPECT_EQ(GlobalNumber(L, "lo"), 1.0);
    EXPECT_EQ(GlobalNumber(L, "hi"), 6.0);
    // Read after all earlier draws, so only the next call could change it.
    const uint32_t seed = bGetRandomSeed();
    Run("zero = Math.RandomInt(0)");
    EXPECT_EQ(GlobalNumber(L, "zero"), 1.0);
    EXPECT_EQ(bGetRandomSeed(), seed) << "n = 0 leaves the seed";
}

TEST_F(WorldFunctions, SimTimeIsTheSimulationClock)
{
    Run("t = Game.GetSimTime()");
    // Nothing between the script call and this line steps the simulation, so the two readings must
    // be equal.
    EXPECT_EQ(GlobalNumber(L, "t"), double(Sim::GetTime()));
}

} // namespace
