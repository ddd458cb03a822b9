#include "../ScopedSeam.h"
#include "../TestAttributeDatabase.h"
#include "formats/ChunkWriter.h"
#include "game/audio/public/IAudio.h"
#include "game/core/chunk/bChunk.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/flow/StageHooks.h"
#include "game/engine/services/AttribServices.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHud.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

Calls gCalls;

struct RecordingAudio : IAudio {
    void SetGameStateFlag(int32_t flag, bool raised, const char* label) override
    {
        // The label is part of the entry, so the expected strings also show whether UpdateOn or
        // UpdateOff touched the flag.
        gCalls.push_back(std::string(raised ? "raise " : "clear ") + std::to_string(flag) + " " + label);
    }
};

struct RecordingFrontEnd : IFrontEnd {
    // Answer of ShowLoadingScreen. Setting it to false plays a front end that refuses the screen;
    // the call is logged either way.
    bool accept = true;
    bool ShowLoadingScreen(uint32_t key, int32_t value, int32_t value2) override
    {
        // Keys are logged in decimal, so screen 0x6801 appears as 26625.
        gCalls.push_back("show " + std::to_string(key) + " " + std::to_string(value) + " " + std::to_string(value2));
        return accept;
    }
    void DismissLoadingScreen(int32_t flag) override { gCalls.push_back("dismiss " + std::to_string(flag)); }
};

struct RecordingHud : IHud {
    using IHud::IHud;
    void EnableInputQueue() override {}
    void Update(float) override {}
    void Show(bool shown) override { gCalls.push_back(shown ? "hud shown" : "hud hidden"); }
    bool IsShowing() const override { return true; }
    void SetSpeedBreakerDisplay(bool) override {}
    void Refresh(IPlayer*) override {}
    void FadeOff() override {}
};

struct HudPlayer : simtest::QuietPlayer {
    using simtest::QuietPlayer::QuietPlayer;
    // Hands out the UCOM object the HUD was built on, not the IHud itself.
    UCOM::Object* GetHud() override { return hud; }
    UCOM::Object* hud = nullptr;
};

// The loading screens 0x6801 to 0x6803 name the audio flags 1 to 3 in the attribute database.
class LoadingScreenHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        attributes.AddClass(kLoadingScreenClass, {{GameFlow::kLoadingAudioFlagKey, 0}});
        // Collection 0x6800 + i holds the value i, so for example screen 0x6802 must raise flag 2.
        for (uint32_t i = 1; i <= 3; ++i)
            TestAttributeDatabase::SetValue(attributes.AddCollection(kLoadingScreenClass, 0x6800 + i), 0, i);
        player.hud = &hudObject;
        PlayerList::Add(PLAYER_ALL, &player);
        // This state lives outside the fixture, so it is reset on both sides of a test.
        GameFlow::ResetLoadingScreenSide();
    }
    void TearDown() override
    {
        LoadingMonitor::UpdateOff();
        PlayerList::Clear();
        GameFlow::ResetLoadingScreenSide();
    }
    static bool FadeIs(float r, float g, float b, float a)
    {
        const float* c = GameFlow::LoadingFadeColour();
        return c[0] == r && c[1] == g && c[2] == b && c[3] == a;
    }
    TestAttributeDatabase attributes;
    RecordingAudio audio;
    RecordingFrontEnd frontEnd;
    ScopedSeam<IAudio> audioSeam{&audio};
    ScopedSeam<IFrontEnd> frontEndSeam{&frontEnd};
    // Must be declared before the HUD, whose constructor takes its address; the same holds for
    // playerObject and player.
    UCOM::Object hudObject;
    RecordingHud hud{&hudObject};
    UCOM::Object playerObject;
    HudPlayer player{&playerObject};
};

} // namespace

TEST_F(LoadingScreenHooks, UpdateOnRaisesTheScreensAudioFlagHidesTheHudAndFadesToBlack)
{
    ASSERT_TRUE(LoadingMonitor::UpdateOn(0x6801, "screen", 3, 4));
    // UpdateOn runs UpdateOff first even when nothing was on, which is why flag 0 is cleared
    // before flag 1 is raised.
    EXPECT_EQ(gCalls, (Calls{"clear 0 LoadingMonitor::UpdateOff", "raise 1 LoadingMonitor::UpdateOn", "hud hidden",
                             "show 26625 3 4"}));
    EXPECT_FALSE(GameFlow::IsHudShown());
    EXPECT_TRUE(FadeIs(0, 0, 0, 1.0f));

    gCalls.clear();
    LoadingMonitor::UpdateOff(0);
    EXPECT_EQ(gCalls, (Calls{"clear 1 LoadingMonitor::UpdateOff", "dismiss 0", "hud shown"}));
    EXPECT_TRUE(GameFlow::IsHudShown());
    EXPECT_TRUE(FadeIs(0, 0, 0, 0));
    EXPECT_FALSE(LoadingMonitor::IsOn());
}

TEST_F(LoadingScreenHooks, UpdateOnWhileOnFirstSwitchesTheMonitorOff)
{
    ASSERT_TRUE(LoadingMonitor::UpdateOn(0x6801, "a", 0, 0));
    gCalls.clear();
    ASSERT_TRUE(LoadingMonitor::UpdateOn(0x6802, "b", 0, 0));
    // The implied switch-off dismisses with 1, whereas the explicit UpdateOff(0) in the test above
    // dismisses with 0. The HUD is shown for a moment between the two screens.
    EXPECT_EQ(gCalls, (Calls{"clear 1 LoadingMonitor::UpdateOff", "dismiss 1", "hud shown",
                             "raise 2 LoadingMonitor::UpdateOn", "hud hidden", "show 26626 0 0"}));
    EXPECT_EQ(LoadingMonitor::CurrentScreen(), 0x6802u);
}

TEST_F(LoadingScreenHooks, UpdateOffWhileOffOnlyClearsTheDefaultAudioFlag)
{
    LoadingMonitor::UpdateOff(0);
    // With no screen up there is nothing to dismiss and no HUD to bring back.
    EXPECT_EQ(gCalls, (Calls{"clear 0 LoadingMonitor::UpdateOff"}));
    EXPECT_TRUE(GameFlow::IsHudShown());
}

TEST_F(LoadingScreenHooks, ARefusedScreenPutsTheFlagTheHudAndTheFadeBack)
{
    frontEnd.accept = false;
    EXPECT_FALSE(LoadingMonitor::UpdateOn(0x6803, "refused", 0, 0));
    // No dismiss follows the refused show, because the screen never came up; only the steps taken
    // before it are undone.
    EXPECT_EQ(gCalls, (Calls{"clear 0 LoadingMonitor::UpdateOff", "raise 3 LoadingMonitor::UpdateOn", "hud hidden",
                             "show 26627 0 0", "clear 3 LoadingMonitor::UpdateOff", "hud shown"}));
    EXPECT_FALSE(LoadingMonitor::IsOn());
    EXPECT_TRUE(GameFlow::IsHudShown());
    EXPECT_TRUE(FadeIs(0, 0, 0, 0));
}

TEST_F(LoadingScreenHooks, WithoutAPlayerTheHudIsLeftAlone)
{
    PlayerList::Clear();
    ASSERT_TRUE(LoadingMonitor::UpdateOn(0x6801, "screen", 0, 0));
    LoadingMonitor::UpdateOff(0);
    for (const std::string& call : gCalls)
        EXPECT_EQ(call.find("hud"), std::string::npos) << call;
    // Holds although a screen was switched on and off: with an empty player list no HUD call is
    // made.
    EXPECT_TRUE(GameFlow::IsHudShown());
}

TEST(IgnoredChunks, AreAcceptedOnLoadAndUnloadWithoutBeingRead)
{
    bChunkLoader* loader = bFindChunkLoader(GameFlow::kIgnoredChunkId);
    ASSERT_NE(loader, nullptr);
    nrtools::ChunkWriter w;
    // One chunk with 12 bytes of payload and one with none, so both sizes pass through the loader.
    w.Chunk(GameFlow::kIgnoredChunkId, std::vector<uint8_t>(12, 0xCC));
    w.Chunk(GameFlow::kIgnoredChunkId, {});
    std::vector<uint8_t> stream = w.Take();
    const std::vector<uint8_t> before = stream;
    // A chunk no loader accepts would stop the program here.
    bLoadChunks(stream.data(), stream.size(), "ignored");
    bUnloadChunks(stream.data(), stream.size(), "ignored", false);
    EXPECT_EQ(stream, before);
    // The direct calls show the return value 1 that stands for an accepted chunk.
    EXPECT_EQ(loader->load(bChunk::At(stream.data())), 1);
    EXPECT_EQ(loader->unload(bChunk::At(stream.data())), 1);
}

namespace {
// Overrides nothing, so the base operations are what runs.
struct PlainStage : GameFlow::Stage {
    PlainStage(const char* name, GameFlow::Stage* parent) : GameFlow::Stage(name, parent) {}
};
} // namespace

TEST(StageBase, AChildGoesToItsParentsSequencerWhichItsFirstChildCreates)
{
    // Removes a sequencer left from earlier, so that the one found below must come from making the
    // parent.
    GameFlow::DestroyGlobalSequencer();
    auto* parent = new PlainStage("parent", nullptr);
    ASSERT_NE(GameFlow::GetGlobalSequencer(), nullptr);
    EXPECT_EQ(GameFlow::GetGlobalSequencer()->Count(), 1u);
    EXPECT_EQ(parent->GetChildren(), nullptr);
    auto* child = new PlainStage("child", parent);
    // Still 1: the child went into the parent's own sequencer, not the global one.
    EXPECT_EQ(GameFlow::GetGlobalSequencer()->Count(), 1u);
    ASSERT_NE(parent->GetChildren(), nullptr);
    EXPECT_EQ(parent->GetChildren()->Front(), child);
    EXPECT_EQ(child->GetParent(), parent);
    // Base operations: nothing to begin or end, done at once.
    EXPECT_TRUE(GameFlow::RunStages());
    GameFlow::DestroyGlobalSequencer();
}
