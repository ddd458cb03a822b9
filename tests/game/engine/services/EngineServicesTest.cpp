#include "game/core/commandscript/CommandScript.h"
#include "game/core/debug/bDebug.h"
#include "game/core/util/SimRandom.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/services/BuildVersion.h"
#include "game/engine/services/CameraShake.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/EngineServices.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/services/HashedName64.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/services/RegionChecks.h"
#include "game/engine/services/SplineBasis.h"
#include "game/engine/services/bChunkName.h"
#include "game/engine/sim/SimSystem.h"
#include "../SimTestGameState.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/data/public/IData.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderer.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The data layer's pause permission and its event-in-progress value.
struct Permissions : IData {
    bool IsPauseAllowed() override { return allowed; }
    bool GetInt(int32_t id, int32_t* value) override
    {
        // Any other id returns false and leaves the output untouched, so a caller sees this layer
        // as knowing a single value.
        if (id != kValueEventInProgress)
            return false;
        *value = eventInProgress ? 1 : 0;
        return true;
    }
    bool allowed = true;
    bool eventInProgress = false;
};

// IsGameActive is fixed at true, so installing this object is what puts the pause code on its
// online path; `allowed` then decides the answer.
struct OnlinePermission : IOnline {
    bool IsGameActive() override { return true; }
    bool IsPauseAllowed() override { return allowed; }
    bool allowed = true;
};

class ServicesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pause counter is static and outlives a test, so it is cleared before the body as
        // well as after it.
        GamePause::Reset();
        Seam<IData>::Install(&permissions);
    }
    void TearDown() override
    {
        // `permissions` is a member of the fixture and dies with it, so the seam must let go of it
        // here. TearDown also runs after a failed ASSERT, which makes it the dependable place to
        // undo what a test installed.
        Seam<IData>::Install(nullptr);
        Seam<IOnline>::Install(nullptr);
        GamePause::Reset();
        simtest::StopSimulation();
    }
    Permissions permissions;
};

using GamePauseTest = ServicesFixture;

} // namespace

// Release returns the remaining count, or -1 when there was nothing to release. With one request
// and three releases the calls return 0, -1, -1 and the counter stays at 0, so surplus releases
// cannot cancel a later request.
TEST_F(GamePauseTest, ReleaseNeverGoesBelowZero)
{
    struct Case {
        int requests;
        int releases;
        int counter;
        int lastRelease; // what the last Release returned
    } cases[] = {{0, 1, 0, -1}, {1, 1, 0, 0}, {2, 1, 1, 1}, {1, 3, 0, -1}, {3, 1, 2, 2}};
    for (const Case& c : cases) {
        // Labels a failure with both inputs in one number: one request and three releases show as
        // 13.
        SCOPED_TRACE(c.requests * 10 + c.releases);
        GamePause::Reset();
        for (int i = 0; i < c.requests; ++i)
            ASSERT_TRUE(GamePause::Request(false));
        int last = 0;
        for (int i = 0; i < c.releases; ++i)
            last = GamePause::Release();
        EXPECT_EQ(GamePause::GetState().counter, c.counter);
        EXPECT_EQ(last, c.lastRelease);
        EXPECT_EQ(GamePause::IsPaused(), c.counter > 0);
        EXPECT_EQ(GamePause::IsPausedForSim(), c.counter > 0);
    }
}

TEST_F(GamePauseTest, TheDataLayerMayRefuseUnlessForcedAndOnlineTheOnlineLayerDecides)
{
    // The refused request must leave the counter alone: one refused and one forced request
    // together give a counter of 1.
    permissions.allowed = false;
    EXPECT_FALSE(GamePause::Request(false));
    EXPECT_TRUE(GamePause::Request(true));
    EXPECT_EQ(GamePause::GetState().counter, 1);

    OnlinePermission online;
    Seam<IOnline>::Install(&online);
    online.allowed = false;
    EXPECT_FALSE(GamePause::Request(true)); // forcing does not override the online layer
    online.allowed = true;
    // `permissions.allowed` is still false here, so success can come just from the online layer.
    // The counter of 2 below is the forced offline request plus this one; the refused online
    // request added nothing.
    EXPECT_TRUE(GamePause::Request(false)); // online, the data layer is not asked
    EXPECT_EQ(GamePause::GetState().counter, 2);
    // Online, an outstanding request does not pause until the streaming pause sets its flag.
    EXPECT_FALSE(GamePause::IsPaused());
    // GetState hands out the live state, so writing the flag here takes effect at once. The
    // counter of 2 was not enough on its own to pause an online game.
    GamePause::GetState().pausedForStreaming = 1;
    EXPECT_TRUE(GamePause::IsPaused());
}

// Walks through the conditions in turn: no simulation, a running one, a paused one, and a paused
// one during an event. Just the third counts as paused gameplay.
TEST_F(GamePauseTest, GameplayIsPausedWhenTheSimulationIsPausedAndNoEventRuns)
{
    EXPECT_FALSE(IsGameplayPaused());
    simtest::StartSimulation();
    EXPECT_FALSE(IsGameplayPaused());
    simtest::SetState(Sim::kStatePaused);
    EXPECT_TRUE(IsGameplayPaused());
    // Reaches IsGameplayPaused through GetInt, which now reports 1. The simulation is still
    // paused, so the changed answer comes from the event alone.
    permissions.eventInProgress = true;
    EXPECT_FALSE(IsGameplayPaused());
}

TEST(RegionChecks, NationsOfTheAmericasAndTheGroups)
{
    // Static so that the lambda below can read it without a capture; changing it in the loop
    // changes the user's nation with no need to install the source again.
    static int32_t nation = 0;
    SetUserGeoSource([](int32_t geoClass) { return geoClass == kGeoClassNation ? nation : -1; });
    // The groups overlap without being nested: 118 belongs to the first and third, 217 to the
    // first alone, 84 and 94 to the second and third. Ids 10, 12 and 250 are direct neighbours of
    // listed ids and catch a range test used in place of the list.
    struct Case {
        int32_t nation;
        bool americas;
        bool italySpain;
        bool franceGermany;
        bool franceGermanyItaly;
    } cases[] = {
        {244, true, false, false, false},  {11, true, false, false, false},   {249, true, false, false, false},
        {39, true, false, false, false},   {10, false, false, false, false},  {250, false, false, false, false},
        {-1, false, false, false, false},  {84, false, false, true, true},    {94, false, false, true, true},
        {118, false, true, false, true},   {217, false, true, false, false},  {242, false, false, false, false},
        {0, false, false, false, false},   {12, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nation);
        nation = c.nation;
        EXPECT_EQ(IsUserGeoInAmericas(), c.americas);
        EXPECT_EQ(IsUserGeoOutsideAmericas(), !c.americas);
        EXPECT_EQ(IsUserGeoOutsideAmericasAlt(), !c.americas);
        EXPECT_EQ(IsUserGeoItalySpainGroup(), c.italySpain);
        EXPECT_EQ(IsUserGeoFranceGermanyGroup(), c.franceGermany);
        EXPECT_EQ(IsUserGeoFranceGermanyItalyGroup(), c.franceGermanyItaly);
        EXPECT_STREQ(GetBuildRegionName(), c.americas ? "America" : "Europe");
    }
    // Every id of the list, and nothing else from 0 to 300.
    const std::vector<int32_t> list = {11,  26,  32,  39,  46,  51,  54,  56,  65,  66,  99,
                                       101, 106, 166, 181, 185, 187, 192, 202, 244, 246, 249};
    // Starts below zero so that negative ids, such as the -1 the source gives for other classes,
    // are shown to be outside the list.
    for (int32_t id = -5; id <= 300; ++id)
        EXPECT_EQ(IsNationInAmericas(id), std::find(list.begin(), list.end(), id) != list.end()) << id;
    SetUserGeoSource(nullptr);
    // Having no source is not the same as an unknown nation: without a source the name is
    // "America", while a source that answers -1 gives "Europe" in the table above.
    EXPECT_STREQ(GetBuildRegionName(), "America");
}

TEST(RegionChecks, LanguageSets)
{
    // Supplies the current language to the two functions that ask the front end.
    // IsMainSetLanguageIndex takes its index as an argument instead.
    struct Language : IFrontEnd {
        int32_t GetCurrentLanguage() override { return index; }
        int32_t index = 0;
    } fe;
    Seam<IFrontEnd>::Install(&fe);
    // Index 3 is where the sets part: as the current language it is inside the main set, yet
    // IsMainSetLanguageIndex rejects it. Index 15 is a lone member, with 14 and 16 outside on
    // either side.
    struct Case {
        int32_t index;
        bool outsideMain;
        bool mainExceptAttract;
        bool mainSetIndex;
    } cases[] = {{-1, true, false, false}, {0, false, true, true},  {3, false, true, false}, {4, false, true, true},
                 {5, true, false, false},  {14, true, false, false}, {15, false, true, true}, {16, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        fe.index = c.index;
        EXPECT_EQ(IsLanguageOutsideMainSet(), c.outsideMain);
        EXPECT_EQ(IsLanguageMainSetExceptAttract("Main"), c.mainExceptAttract);
        // The "Attract" name overrides the language, so the answer is false even for indices 0, 3,
        // 4 and 15, which pass with "Main".
        EXPECT_FALSE(IsLanguageMainSetExceptAttract("Attract"));
        EXPECT_EQ(IsMainSetLanguageIndex(c.index), c.mainSetIndex);
    }
    Seam<IFrontEnd>::Install(nullptr);
}

namespace {

// The reader below is installed as a plain function pointer and cannot carry state, so it shares
// this map with the test through a function-local static, built on first use.
std::map<std::string, std::string>& Files()
{
    static std::map<std::string, std::string> files;
    return files;
}

// Returns false for a name not in the map and leaves `contents` as it was; this is how the test
// imitates a missing file.
bool ReadFromMap(const char* name, std::string& contents)
{
    auto it = Files().find(name);
    if (it == Files().end())
        return false;
    contents = it->second;
    return true;
}

// Collects what the print hook receives, in a static for the same reason as the file map: the hook
// is a lambda without captures.
std::string& Printed()
{
    static std::string text;
    return text;
}

} // namespace

TEST(BuildVersionScript, ReadsTheVersionAndPrintsTheChangelist)
{
    CommandScript::SetFileReader(&ReadFromMap);
    Files()[kBuildVersionScript] = "// build\n"
                                   "Machine: BUILDBOX-7\n"
                                   "ChangelistNumber: 482913\n"
                                   "ChangelistName: \"Nightly 482913\"\n"
                                   "BuildVersionName: 1.2.3\n"
                                   "BuildVersionFullName: "
                                   "Version-1.2.3-with-a-name-longer-than-its-field\n";
    // The printing switch is global, so its old value is kept for the end of the test. It has to
    // be on for the changelist line to be expected in the hook.
    bool wasPrinting = bIsDebugPrinting();
    bSetDebugPrinting(true);
    bSetDebugPrintHook([](int8_t, const char* text) {
        Printed() += text;
        return true;
    });
    Printed().clear();
    EXPECT_TRUE(ReadBuildVersionScript());
    const BuildVersion& v = GetBuildVersion();
    EXPECT_EQ(v.changelistNumber, 482913);
    EXPECT_STREQ(v.machine, "BUILDBOX-7");
    // The quotes in the script delimit the value and are not part of it; the space inside them is
    // kept.
    EXPECT_STREQ(v.changelistName, "Nightly 482913");
    EXPECT_STREQ(v.buildVersionName, "1.2.3");
    // 31 characters plus the terminating zero fill the field, so the text ends in "longe" and is
    // still a valid C string.
    EXPECT_EQ(std::strlen(v.buildVersionFullName), 31u); // cut to its 32-byte field
    EXPECT_EQ(std::string(v.buildVersionFullName), std::string("Version-1.2.3-with-a-name-longe"));
    EXPECT_NE(Printed().find("Changelist: Nightly 482913\n"), std::string::npos);

    // A missing script leaves everything empty.
    Files().clear();
    // The first read filled the same global structure, so the empty fields below show that a
    // failed read clears old values and does not merely return false.
    EXPECT_FALSE(ReadBuildVersionScript());
    EXPECT_EQ(GetBuildVersion().changelistNumber, 0);
    EXPECT_STREQ(GetBuildVersion().machine, "");
    EXPECT_STREQ(GetBuildVersion().changelistName, "");
    bSetDebugPrintHook(nullptr);
    bSetDebugPrinting(wasPrinting);
    CommandScript::SetFileReader(nullptr);
}

// Next16 multiplies seed by multiplier in 32 bits, keeps the low 16 bits as the next seed and
// returns bits 8 to 23. For 0x1234 and 0x5678 the product is 0x06260060, so the seed becomes
// 0x0060 and the value is 0x2600.
TEST(SimRandomTest, NextKeepsSixteenBitsOfSeedAndReturnsTheMiddleBits)
{
    struct Case {
        uint32_t seed, multiplier;
        uint32_t product, seedAfter, value;
    } cases[] = {
        {1, 0x10001, 0x00010001, 1, 256},
        {0x1234, 0x5678, 0x1234u * 0x5678u, (0x1234u * 0x5678u) & 0xFFFF, ((0x1234u * 0x5678u) >> 8) & 0xFFFF},
        {0xFFFF, 0xFFFFFFFF, 0xFFFFu * 0xFFFFFFFFu, (0xFFFFu * 0xFFFFFFFFu) & 0xFFFF,
         ((0xFFFFu * 0xFFFFFFFFu) >> 8) & 0xFFFF},
    };
    for (const Case& c : cases) {
        SimRandom r;
        r.seed = c.seed;
        r.multiplier = c.multiplier;
        EXPECT_EQ(r.Next16(), c.value);
        EXPECT_EQ(r.product, c.product);
        EXPECT_EQ(r.seed, c.seedAfter);
        EXPECT_LT(r.seed, 65536u);
        EXPECT_EQ(r.calls, 1u);
    }
}

TEST(FrameCountersTest, EveryFrameCountsAtLeastOneTickWithoutTakingItFromTheRemainder)
{
    // With the manual clock at zero, real time moves only when the test advances it, so the
    // real-time check below does not depend on how fast the machine runs.
    host::UseManualClock(0);
    ResetFrameCounters();
    // A tick is 1/60 s, about 0.0167. After three frames the sum is 0.015 and no whole tick is
    // due, yet each frame counts one. The fourth reaches 0.02 and takes one real tick out, leaving
    // about 0.0033 in the remainder.
    const int expectedTotals[] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) {
        AdvanceFrameCounters(0.005f);
        EXPECT_EQ(GetFrameCounters().totalTicks, expectedTotals[i]);
        EXPECT_EQ(GetFrameCounters().frameTicks, 1);
    }
    EXPECT_NEAR(GetFrameCounters().remainder, 0.02f - 1.0f / 60, 1e-5f);
    // Game time runs at 4000 units per second and follows the elapsed seconds, not the ticks: 0.02
    // s gives 80, although four ticks were counted.
    EXPECT_EQ(GetFrameCounters().gameTime4000, 80);
    EXPECT_EQ(gFrameCounter.frameCount60, 4);
    EXPECT_EQ(gFrameCounter.gameTimeTicks, 80);

    ResetFrameCounters();
    AdvanceFrameCounters(0.05f);
    EXPECT_EQ(GetFrameCounters().frameTicks, 3);
    EXPECT_EQ(GetFrameCounters().totalTicksCopy, 3);
    EXPECT_EQ(GetFrameCounters().gameTime4000, 200);
    // 250,000,000 ns is 0.25 s on the clock that feeds realTime. The argument of the next call
    // feeds the tick and frame time, so the two must be advanced separately.
    host::AdvanceManualClock(250'000'000);
    AdvanceFrameCounters(0.25f);
    EXPECT_EQ(GetFrameCounters().frameTicks, 15);
    EXPECT_NEAR(GetFrameCounters().realTime, 0.25f, 1e-6f);
    // The sum since the reset, 0.05 + 0.25, while frameTicks covers just the last frame: 0.25 x 60
    // = 15.
    EXPECT_NEAR(GetFrameCounters().frameSeconds, 0.3f, 1e-6f);
    EXPECT_EQ(GetFrameCounters().frames, 2u);

    // Zero and 0x7FFFFFFF are replaced by the current game time, 0.3 s x 4000 = 1200. A timer that
    // already holds another value, such as 17, is left alone.
    int32_t timers[] = {0, 0x7FFFFFFF, 17};
    for (int32_t& t : timers)
        StampGameTime(&t);
    EXPECT_EQ(timers[0], 1200);
    EXPECT_EQ(timers[1], 1200);
    EXPECT_EQ(timers[2], 17);
    ResetFrameCounters();
    host::SetClockSource(nullptr);
}

namespace {

// Records the order in which callbacks run; static because the callbacks are lambdas without
// captures.
std::vector<std::string>& Ran()
{
    static std::vector<std::string> ran;
    return ran;
}

} // namespace

TEST(DeferredCallbacksTest, ANextCallbackAddedWhileServicingWaitsForTheFollowingService)
{
    ClearDeferredCallbacks();
    Ran().clear();
    EXPECT_TRUE(NoQueuedWorkPending());
    static int a = 1, b = 2;
    AddDeferredCallback(
        [](void* arg) {
            Ran().push_back("first " + std::to_string(*static_cast<int*>(arg)));
            // Added during servicing with the next flag set, so it is held back. The callback
            // after it has the flag clear and joins the end of the running queue, behind "second".
            AddDeferredCallback([](void*) { Ran().push_back("next"); }, nullptr, true);
            AddDeferredCallback([](void*) { Ran().push_back("same service"); }, nullptr, false);
        },
        &a, false);
    AddDeferredCallback([](void* arg) { Ran().push_back("second " + std::to_string(*static_cast<int*>(arg))); }, &b,
                        true); // not servicing: the next flag changes nothing
    EXPECT_FALSE(NoQueuedWorkPending());
    RunDeferredCallbacks();
    EXPECT_EQ(Ran(), (std::vector<std::string>{"first 1", "second 2", "same service"}));
    // The held-back callback still counts as pending work, so a caller waiting for an empty queue
    // needs the second service.
    EXPECT_FALSE(NoQueuedWorkPending());
    RunDeferredCallbacks();
    EXPECT_EQ(Ran().back(), "next");
    EXPECT_TRUE(NoQueuedWorkPending());
}

TEST(ChunkNames, NamesIdsAndRotatesFourBuffers)
{
    struct Case {
        uint32_t id;
        const char* name;
    } cases[] = {{0, "BCHUNK_NULL"},
                 {0x80000000u, "BCHUNK_NULL"},
                 {0x55441122u, "BCHUNK_COMPRESS_IN_PLACE_MAGIC"},
                 {0x1234, "BCHUNK_0x00001234"},
                 {0x80134000u, "BCHUNK_0x80134000"},
                 {0xFFFFFFFFu, "BCHUNK_0xFFFFFFFF"}};
    for (const Case& c : cases)
        EXPECT_STREQ(bChunkName(c.id), c.name);
    // The result points into one of four buffers used in turn, so a name survives the next three
    // calls. The second 0x1234, then 1 and 2, take the other three buffers; the call for 3 comes
    // back to the first and overwrites it.
    const char* first = bChunkName(0x1234);
    const char* second = bChunkName(0x1234);
    EXPECT_STREQ(first, second);
    // Compares addresses, not text: equal ids still get separate buffers, so two names can be used
    // in one print call.
    EXPECT_NE(first, second);
    bChunkName(1);
    bChunkName(2);
    const char* fifth = bChunkName(3);
    EXPECT_EQ(fifth, first);
    EXPECT_STREQ(first, "BCHUNK_0x00000003");
}

TEST(CameraShakeTest, ImpactsBelowTheThresholdDoNothingAndStrongOnesSetAmplitudeAndDuration)
{
    using Engine::CameraShake;
    // A sideways impulse is scaled by 0.7 before it is judged: 100 along x becomes 70 and does
    // nothing, while 1000 becomes 700 and shakes exactly like 700 along z.
    struct Case {
        bVector3 impulse;
        bool shakes;
        float amplitude;
        float duration;
    } cases[] = {
        {{0, 0, 90}, false, 0, 0},
        {{100, 0, 0}, false, 0, 0},                 // 70 after scaling
        {{0, 0, 700}, true, 0.4f, 0.7f},
        {{0, 0, 100}, true, 0.1f, 0.3f},
        {{0, 0, 350}, true, 0.25f, 0.5f},
        {{1000, 0, 0}, true, 0.4f, 0.7f},           // 700 after scaling
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.impulse.z + c.impulse.x);
        CameraShake::Reset();
        CameraShake::AddImpact(1, c.impulse);
        const CameraShake::Channel& ch = CameraShake::GetChannel(1);
        if (!c.shakes) {
            // A null curve marks an idle channel, so there is no shake whose amplitude or duration
            // could be checked.
            EXPECT_EQ(ch.curve, nullptr);
            continue;
        }
        ASSERT_NE(ch.curve, nullptr);
        // The amplitude is not stored by itself: it is the length of the direction vector.
        float len = std::sqrt(ch.direction.x * ch.direction.x + ch.direction.y * ch.direction.y +
                              ch.direction.z * ch.direction.z);
        EXPECT_NEAR(len, c.amplitude, 1e-5f);
        EXPECT_NEAR(ch.duration, c.duration, 1e-5f);
        EXPECT_FLOAT_EQ(ch.frequency, 11.74265f);
        // Stored negated.
        EXPECT_LE(ch.direction.z * c.impulse.z + ch.direction.x * c.impulse.x, 0.0f);
    }
    // A weaker impact does not replace a stronger shake still running.
    CameraShake::Reset();
    CameraShake::AddImpact(0, {0, 0, 700});
    CameraShake::AddImpact(0, {0, 0, 150});
    EXPECT_NEAR(CameraShake::GetChannel(0).duration, 0.7f, 1e-6f);
    CameraShake::Reset();
}

TEST(CameraShakeTest, TheCurvePulsesAndEndsAndApplyNeedsFullTimeScale)
{
    using Engine::CameraShake;
    const Engine::PiecewiseLinearCurve& curve = Engine::DefaultShakeCurve();
    // Between its points the curve is linear: from 0.2 at 0.75 it falls to 0 at 1, so 0.999 gives
    // 0.2 x 0.001 / 0.25 = 0.0008. Positions before 0 and past 1 give 0, though position 0 itself
    // gives the full 1.
    struct Point {
        float x, y;
    } points[] = {{-0.1f, 0}, {0, 1}, {0.05f, 0.85f}, {0.2f, 0.6f}, {0.75f, 0.2f}, {0.999f, 0.0008f}, {1, 0}, {2, 0}};
    for (const Point& p : points)
        EXPECT_NEAR(curve.Value(p.x), p.y, 1e-5f) << p.x;

    CameraShake::Reset();
    CameraShake::Start(0, {0, 1, 0});
    EXPECT_NEAR(CameraShake::GetChannel(0).direction.y, -1.0f, 0);
    EXPECT_NEAR(CameraShake::Amplitude(0), 1.0f, 1e-6f);
    // Position is elapsed time over a duration of 0.6 s. The whole part of frequency x position
    // numbers the pulse: odd pulses are silent, even ones return the curve's value.
    CameraShake::Advance(0.6f * 0.1f); // position 0.1: 11.74 x 0.1 = 1.17, an odd pulse
    EXPECT_EQ(CameraShake::Amplitude(0), 0.0f);
    CameraShake::Advance(0.6f * 0.1f); // position 0.2: 2.35, an even pulse
    EXPECT_NEAR(CameraShake::Amplitude(0), 0.6f, 1e-5f);
    // Magnitude and Apply take a kind, not a channel index: kind 1 reads channel 0, the one
    // started above, and kind 2 finds an idle channel.
    EXPECT_NEAR(CameraShake::Magnitude(1), 0.6f, 1e-5f);
    EXPECT_EQ(CameraShake::Magnitude(2), 0.0f);

    bMatrix4 camera;
    bIdentityMatrix(&camera);
    CameraShake::Apply(1, &camera); // no simulation: time scale 0
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    EXPECT_EQ(std::memcmp(&camera, &identity, sizeof camera), 0);
    simtest::StartSimulation(); // running at scale 1
    CameraShake::Apply(1, &camera);
    // The shake has to be in an even pulse at this point; in a silent one the matrix would stay
    // unchanged even at full time scale.
    EXPECT_NE(std::memcmp(&camera, &identity, sizeof camera), 0);
    bMatrix4 before = camera;
    CameraShake::Apply(4, &camera); // no channel for kind 4
    EXPECT_EQ(std::memcmp(&camera, &before, sizeof camera), 0);
    simtest::StopSimulation();

    // Position goes from 0.2 to 1.2, beyond the end of the curve, and the channel returns to idle.
    CameraShake::Advance(0.6f); // past the end: the shake is over
    EXPECT_EQ(CameraShake::GetChannel(0).curve, nullptr);
    EXPECT_EQ(CameraShake::Amplitude(0), 0.0f);
    CameraShake::Reset();
    EXPECT_FLOAT_EQ(CameraShake::GetChannel(3).duration, 1.0f);
}

TEST(SplineBasisTest, TheMatricesAreStoredTransposed)
{
    const SplineBasis& b = InitSplineBasis();
    EXPECT_EQ(&b, &InitSplineBasis());
    // Row 0 of the position basis (0, -0.5, 1, -0.5) is column 0 once transposed.
    EXPECT_FLOAT_EQ(b.position.At(1, 0), -0.5f);
    EXPECT_FLOAT_EQ(b.position.At(2, 0), 1.0f);
    EXPECT_FLOAT_EQ(b.position.At(0, 1), 1.0f);
    // At(k, i) holds the factor of t^k for control point i. The second point's weight is 1.5t^3 -
    // 2.5t^2 + 1, whose derivative 4.5t^2 - 5t gives the -5 here.
    EXPECT_FLOAT_EQ(b.firstDerivative.At(1, 1), -5.0f);
    EXPECT_FLOAT_EQ(b.secondDerivative.At(1, 2), -9.0f);
    // Catmull-Rom through the control points: at t = 0 the curve is at the second point, at t = 1
    // at the third.
    const float t[4] = {1, 0, 0, 0};
    float weights[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            weights[i] += b.position.At(k, i) * t[k]; // row i of the basis is control point i
    EXPECT_FLOAT_EQ(weights[0], 0.0f);
    EXPECT_FLOAT_EQ(weights[1], 1.0f);
    // At t = 1 all four powers are 1 and a weight is the plain sum of its factors: for the third
    // point 0 + 0.5 + 2 - 1.5 = 1.
    const float one[4] = {1, 1, 1, 1};
    float at1[4] = {};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            at1[i] += b.position.At(k, i) * one[k];
    EXPECT_FLOAT_EQ(at1[0], 0.0f);
    EXPECT_FLOAT_EQ(at1[1], 0.0f);
    EXPECT_FLOAT_EQ(at1[2], 1.0f);
    EXPECT_FLOAT_EQ(at1[3], 0.0f);
}

TEST(HashedName64Test, NullAndEmptyAreZeroAndEveryByteCounts)
{
    EXPECT_EQ(HashedName64(nullptr), 0u);
    EXPECT_EQ(HashedName64(""), 0u);
    // Names of every length around the 24-byte block and the 8-byte lanes differ from their
    // one-byte-shorter prefixes and from a copy with one byte changed.
    std::string name;
    std::vector<uint64_t> seen;
    for (int len = 1; len <= 50; ++len) {
        name.push_back(char('a' + len % 26));
        uint64_t h = HashedName64(name.c_str());
        EXPECT_EQ(h, HashedName64(name.c_str()));
        // Compares with the hashes of all shorter prefixes gathered so far, not just with the
        // previous one.
        EXPECT_EQ(std::find(seen.begin(), seen.end(), h), seen.end()) << len;
        seen.push_back(h);
        std::string changed = name;
        // Flips the lowest bit of the middle byte. The names hold lowercase letters, so the result
        // is never a zero byte, which would shorten the name instead of changing it.
        changed[size_t(len) / 2] ^= 1;
        EXPECT_NE(HashedName64(changed.c_str()), h) << len;
    }
    // Ties the name hash to bHash64: the six characters without their terminator, hashed from this
    // fixed seed.
    EXPECT_EQ(HashedName64("Player"), bHash64(reinterpret_cast<const uint8_t*>("Player"), 6, 0xABCDEF0011223344ull));
}

namespace {

struct EffectRenderer : IRenderer {
    void PrepareShaderLibrary() override { log.push_back("prepare"); }
    int32_t GetShaderCapability() override { return capability; }
    bool LoadEffectLibrary(const char* path) override
    {
        log.push_back(path);
        return true;
    }
    uint32_t* GetRenderSlots() override { return slots; }
    int32_t capability = 3;
    std::vector<std::string> log;
    // One slot more than the reset writes, so that a write past the 24th shows up in the last one.
    uint32_t slots[25] = {};
};

} // namespace

TEST(SmallServices, EffectLibrariesComeFromTheFolderOfTheDisplaysShaderModel)
{
    EffectRenderer renderer;
    Seam<IRenderer>::Install(&renderer);
    struct Case {
        int32_t capability;
        const char* folder;
    } cases[] = {{3, "effects/sm3/"}, {2, "effects/sm2/"}, {1, "effects/sm2/"}};
    // Capability 3 selects the sm3 folder; 2 and 1 both fall back to sm2. The full log is
    // compared, so "prepare" has to come before the three loads and their order is fixed too.
    for (const Case& c : cases) {
        renderer.log.clear();
        renderer.capability = c.capability;
        EXPECT_EQ(LoadEffectLibraries(), 3);
        std::string f = c.folder;
        EXPECT_EQ(renderer.log, (std::vector<std::string>{"prepare", f + "TextureTypesLibrary.bin",
                                                          f + "UsagesLibrary.bin", f + "EffectsLibrary.bin"}));
    }
    renderer.slots[24] = 7;
    ResetRenderSlots();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(renderer.slots[i], 0x00ABCDEFu);
    EXPECT_EQ(renderer.slots[24], 7u);
    Seam<IRenderer>::Install(nullptr);
    EXPECT_EQ(LoadEffectLibraries(), 0); // nothing connected: nothing loads
    // Has no result to check; the test passes here if the call returns with no renderer connected.
    ResetRenderSlots();
}
