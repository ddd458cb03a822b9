// The radio's chatter in a long engaged pursuit: the dispatcher's pursuit update after a minute,
// the location report with the suspect's road and direction, and the lost-visual lines.
#include "SpeechFlowTestSupport.h"

#include "game/speech/SpeechChatter.h"

#include <gtest/gtest.h>

namespace {

// An engaged pursuit past the opening, `seconds` long, the suspect heading along road 30.
struct ChatterRig : SpeechRadioTest::Rig {
    explicit ChatterRig(float seconds)
    {
        world.player.speedMps = 30.0f;
        world.player.travelCode = 4;
        world.player.roadId = 30;
        AddPursuit();
        AddCop(100, 25.0f);
        sound->RequestFlow(2);
        for (int i = 0; i < int(seconds * 10.0f); ++i)
            Task();
        radio.lines.clear();
    }
};

} // namespace

TEST(SpeechChatterTest, QuietBeforeAMinuteAndOutsideAnEngagedPursuit)
{
    ChatterRig rig(20.0f);
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    ASSERT_NE(rig.sound->LeadUnit(), nullptr);
    EXPECT_EQ(Speech::UpdateChatter(*rig.sound), 0);
    EXPECT_TRUE(rig.radio.lines.empty());
}

TEST(SpeechChatterTest, AfterAMinuteTheDispatcherAsksAndTheLeadReports)
{
    ChatterRig rig(65.0f);
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    ASSERT_NE(rig.sound->Mode(), Speech::kModeOpening);
    ASSERT_GT(rig.sound->PursuitTime(), 60.0f);
    ASSERT_LT(rig.sound->SecondsSinceEngaged(), rig.tuning.lostVisualSeconds);
    rig.radio.draws = {0.4f}; // the location report rather than a plain update
    const int said = Speech::UpdateChatter(*rig.sound);
    const SpeechRadioTest::Line* ask = rig.radio.Last("DispPursuitUpdate");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->voiceType, Speech::kVoiceTypeDispatcher);
    if (rig.sound->OnNamedRoadWithDirection()) {
        const SpeechRadioTest::Line* report = rig.radio.Last("LocationReport");
        ASSERT_NE(report, nullptr);
        EXPECT_EQ(report->voiceType, rig.sound->LeadUnit()->GetVoiceType());
        // V, direction, first report, area code 2 and bit 6 of road 30 (as a mask, so road 1's
        // bit is no zero word).
        ASSERT_EQ(report->words.size(), 5u);
        EXPECT_EQ(report->words[1], uint32_t(rig.sound->Direction()));
        EXPECT_EQ(report->words[2], 1u);
        EXPECT_EQ(report->words[3], 2u);
        EXPECT_EQ(report->words[4], 64u);
        EXPECT_EQ(said, 2);
    } else {
        EXPECT_EQ(rig.radio.Count("PursuitUpdateRep"), 1);
    }
    // Once the dispatcher's update is queued it is not asked again; a queued location report
    // holds the lead's report back.
    rig.radio.lines.clear();
    rig.radio.queued = {Speech::kIdDispatchPursuitUpdate, Speech::kIdLocationReport};
    EXPECT_EQ(Speech::UpdateChatter(*rig.sound), 0);
    // With the dispatcher's update said recently, the pending report is answered.
    rig.radio.recent = {Speech::kIdDispatchPursuitUpdate};
    EXPECT_EQ(Speech::UpdateChatter(*rig.sound), 1);
    EXPECT_EQ(rig.radio.Count("PursuitUpdateRep"), 1);
}

TEST(SpeechChatterTest, LocationReportNeedsANumberedRoadAndADirection)
{
    ChatterRig rig(5.0f);
    Speech::CopVoiceActor* lead = rig.sound->LeadUnit();
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(Speech::SayLocationReport(*rig.sound, nullptr), Speech::kPostRefused);
    if (rig.sound->OnNamedRoadWithDirection()) {
        // Two reports said before: the third is the repeated form.
        rig.radio.history[Speech::kIdLocationReport] = 2;
        EXPECT_EQ(Speech::SayLocationReport(*rig.sound, lead), Speech::kPosted);
        EXPECT_EQ(rig.radio.Last("LocationReport")->words[2], 2u);
    }
    rig.world.player.roadId = 81;
    rig.Task();
    EXPECT_FALSE(rig.sound->OnNamedRoadWithDirection());
    rig.radio.lines.clear();
    EXPECT_EQ(Speech::SayLocationReport(*rig.sound, lead), Speech::kPostRefused);
    EXPECT_TRUE(rig.radio.lines.empty());
}

TEST(SpeechChatterTest, AQueuedPursuitUpdateIsNotAskedForAgain)
{
    ChatterRig rig(65.0f);
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    rig.radio.queued = {Speech::kIdDispatchPursuitUpdate, Speech::kIdPursuitUpdateRep};
    EXPECT_EQ(Speech::UpdateChatter(*rig.sound), 0);
    EXPECT_EQ(rig.radio.Count("PursuitUpdateRep"), 0);
    EXPECT_EQ(rig.radio.Count("LocationReport"), 0);
}
