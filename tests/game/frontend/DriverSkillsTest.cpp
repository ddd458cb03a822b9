// The driver-skills flow: first-award messages (the introduction first, then the skills in
// reverse table order, each once), the bars of the tally and of the pause menu, and how each
// kind is left.
#include "FrameworkTestSupport.h"

#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/worldmap/FEDriverSkills.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Runs the driver-skills flow on a real manager stack against a fake game that supplies levels,
// progress and award bits and logs its sounds and reward refreshes. A test fills in the fake first
// and then calls Begin, whose frames already award bits and fill the bars. Results are read from
// the fake's log, from the calls the movie recorded, from the flow's state and from the parent's
// count of exits. Pad presses and dialog answers are followed by frames wherever the result needs
// time to show.
class SkillsRecordingGame : public FE::IDriverSkillsServices {
public:
    bool HasCareer() override { return true; }
    float Progress(int32_t word) override { return progress[word]; }
    float StoredProgress(int32_t stat) override { return stored[stat]; }
    int32_t SkillLevel(int32_t stat) override { return level[stat]; }
    int32_t StoredLevel(int32_t stat) override { return storedLevel[stat]; }
    void RefreshRewards() override { log.push_back("refresh rewards"); }
    uint32_t AwardBits() override { return bits; }
    void SetAwardBits(uint32_t b) override { bits = b; }
    bool GameRunning() override { return false; }
    void PlaySound(const char* name) override { log.push_back(std::string("sound ") + name); }
    // Any key gives the same pattern, so the bar text depends on the progress alone.
    std::string Text(uint32_t) override { return "{0:d} percent"; }

    // Slots go by stat number, not by bar: bar 0 is drawn from slot 3. Valid indices are 0 to 10.
    float progress[11] = {};
    float stored[11] = {};
    int32_t level[11] = {};
    int32_t storedLevel[11] = {};
    // The flow both reads and writes this word. It outlives a flow, which is how a second Begin in
    // one test finds the awards of the first.
    uint32_t bits = 0;
    std::vector<std::string> log;
};

class SkillsParent final : public FEStateManager {
public:
    void OnChildExited(int32_t) override { ++exits; }
    int exits = 0;
};

class DriverSkillsFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        FE::FEDriverSkills::RegisterScreen();
        FE::SetDriverSkillsServices(&game);
    }
    void TearDown() override
    {
        FrameworkFixture::TearDown();
        // Gives up the pointer to game, which is a member and dies with the fixture.
        FE::SetDriverSkillsServices(nullptr);
    }
    // Kind 1 is the tally and kind 0 the pause menu; kind 2 yields no flow, so it must not be
    // passed here. Each call replaces parent, so its exits start again from 0.
    FE::FEDriverSkillsStateManager* Begin(int32_t kind)
    {
        FEManager& root = FEManager::GetOrCreate();
        parent = new SkillsParent();
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(root.PushChildManager(parent, 0));
        auto* flow = static_cast<FE::FEDriverSkillsStateManager*>(FE::MakeDriverSkillsFlow(kind));
        EXPECT_TRUE(parent->PushChildManager(flow, 0));
        Frames(root, 3);
        return flow;
    }
    // The dot and the bracket around the name keep longer names that contain it from matching. The
    // object path is then cut off, leaving text such as "SetBarDelta(1,0,25)", in the order the
    // calls were made.
    std::vector<std::string> CallsOf(const char* name)
    {
        std::vector<std::string> out;
        for (const std::string& c : movie.calls)
            if (c.find(std::string(".") + name + "(") != std::string::npos)
                out.push_back(c.substr(c.find(name)));
        return out;
    }
    SkillsRecordingGame game;
    SkillsParent* parent = nullptr;
};

} // namespace

TEST(DriverSkillsTable, RowsAsPublished)
{
    EXPECT_EQ(FE::DriverSkill(0).stat, 3);
    EXPECT_EQ(FE::DriverSkill(7).stat, 0);
    EXPECT_EQ(FE::DriverSkill(7).maximum, 20);
    EXPECT_EQ(FE::DriverSkill(9).maximum, 30);
    EXPECT_EQ(FE::DriverSkill(8).formatKey, 0x148C97E4u);
    // An award bit is 1 shifted left by the row, so row 9 has 0x200; the test below relies on the
    // same rule for rows 0 and 2.
    EXPECT_EQ(FE::DriverSkill(9).awardBit, 0x200u);
    EXPECT_EQ(FE::MakeDriverSkillsFlow(2), nullptr); // the performance flow is another's
}

TEST_F(DriverSkillsFixture, FirstAwardsQueueTheIntroductionFirstThenTheSkillsOnce)
{
    game.progress[3] = 0.2f; // bar 0
    game.progress[5] = 0.1f; // bar 2
    game.progress[1] = 0.3f; // bar 9, already announced
    game.bits = 0x200;
    FE::FEDriverSkillsStateManager* flow = Begin(1);
    // No message has been answered yet, so the bits are stored when the messages are queued. 0x1
    // and 0x4 are bars 0 and 2, and 0x400 is the introduction.
    EXPECT_EQ(game.bits, 0x200u | 0x1u | 0x4u | 0x400u);
    EXPECT_EQ(flow->GetState(), FE::FEDriverSkillsStateManager::kMessages);
    // The introduction is up; the two skills wait, bar 2's message shown before bar 0's.
    EXPECT_EQ(flow->PendingMessages(), (std::vector<uint32_t>{0xC5EB8ABE, 0xD83685DC}));
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    std::vector<uint32_t> left;
    for (int i = 0; i < 3; ++i) {
        // Counted before the answer: the message on screen is no longer pending, so the third one
        // is up with 0 left.
        left.push_back(uint32_t(flow->PendingMessages().size()));
        ASSERT_NE(FEDialogScreenActive(), nullptr);
        EXPECT_TRUE(FEDialogAnswer(0));
        Frames(FEManager::GetOrCreate(), 3);
    }
    EXPECT_EQ(left, (std::vector<uint32_t>{2, 1, 0}));
    EXPECT_TRUE(flow->PendingMessages().empty());
    EXPECT_NE(FEScreenManager::Get().FindScreen(FE::FEDriverSkills::kScreenId), nullptr);

    // A second tally has nothing to announce and shows the screen at once.
    FEManager::Destroy();
    // Without this the search below could find the first tally's screen.
    FEScreenManager::Get().Clear();
    FE::FEDriverSkillsStateManager* again = Begin(1);
    EXPECT_EQ(again->GetState(), FE::FEDriverSkillsStateManager::kShown); // the screen has entered
    EXPECT_NE(FEScreenManager::Get().FindScreen(FE::FEDriverSkills::kScreenId), nullptr);
}

TEST_F(DriverSkillsFixture, TheTallyAnimatesTheChangeAndLeavesOnlyOnAccept)
{
    // Bits 0 to 10 cover the ten skills and the introduction. Without them the progress set next
    // would leave the flow waiting in its messages.
    game.bits = 0x7FF; // nothing to announce
    game.progress[3] = 0.456f;
    game.level[3] = 11;
    game.storedLevel[3] = 9;
    game.level[4] = 4;
    game.storedLevel[4] = 4;
    FE::FEDriverSkillsStateManager* flow = Begin(1); // the screen enters during the frames
    EXPECT_EQ(flow->GetState(), FE::FEDriverSkillsStateManager::kShown);
    const std::vector<std::string> levels = CallsOf("SetBarLevel");
    ASSERT_EQ(levels.size(), 10u);
    EXPECT_EQ(levels[0], "SetBarLevel(0,9.000000,25)"); // the previous level first
    const std::vector<std::string> deltas = CallsOf("SetBarDelta");
    ASSERT_EQ(deltas.size(), 10u);
    // The delta carries the new level, 11, and not the difference of 2.
    EXPECT_EQ(deltas[0], "SetBarDelta(0,11.000000,25)");
    EXPECT_EQ(deltas[1], "SetBarDelta(1,0,25)"); // unchanged: "0"
    EXPECT_EQ(CallsOf("PlayRegularAnim"), (std::vector<std::string>{"PlayRegularAnim(0)"}));
    // 0.456 is cut to 45, where rounding would give 46.
    EXPECT_EQ(CallsOf("SetBarText")[0], "SetBarText(0,45 perc)"); // cut to seven characters
    EXPECT_EQ(CallsOf("SetHelpContinue").size(), 1u);
    int tally = 0;
    for (const std::string& entry : game.log)
        tally += entry == "sound MENU_DRIVER_SKILLS_TALLY";
    EXPECT_EQ(tally, 1);
    // Being last in the log, the refresh comes after the tally sound.
    EXPECT_EQ(game.log.back(), "refresh rewards");

    flow->OnPadBack(); // the tally cannot be left with back
    // Frames run before the count is read, so that an exit would have had time to reach the
    // parent.
    Frames(FEManager::GetOrCreate(), 3);
    EXPECT_EQ(parent->exits, 0);
    flow->OnPadAccept();
    Frames(FEManager::GetOrCreate(), 3);
    EXPECT_EQ(parent->exits, 1);
}

TEST_F(DriverSkillsFixture, ThePauseMenuKindShowsTheCurrentLevelsAndLeavesOnBack)
{
    game.bits = 0x7FF;
    game.level[3] = 7;
    FE::FEDriverSkillsStateManager* flow = Begin(0);
    // The stored level is still 0 here, so the 7 can only be the current level.
    EXPECT_EQ(CallsOf("SetBarLevel")[0], "SetBarLevel(0,7.000000,25)");
    EXPECT_TRUE(CallsOf("SetBarDelta").empty());
    EXPECT_EQ(CallsOf("SetHelpBack").size(), 1u);
    flow->OnPadAccept(); // nothing in the pause menu kind
    flow->OnPadButton4(); // the introduction as a help page
    EXPECT_EQ(flow->GetState(), FE::FEDriverSkillsStateManager::kIntro);
    Frames(FEManager::GetOrCreate(), 3);
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_TRUE(FEDialogAnswer(0)); // the dialog leaves and tells the flow
    // No frame has run since the answer, so the state returns at once.
    EXPECT_EQ(flow->GetState(), FE::FEDriverSkillsStateManager::kShown);
    Frames(FEManager::GetOrCreate(), 3);
    // Also shows that the earlier accept did not leave the screen.
    EXPECT_EQ(parent->exits, 0);
    flow->OnPadBack();
    Frames(FEManager::GetOrCreate(), 3);
    EXPECT_EQ(parent->exits, 1);
}
