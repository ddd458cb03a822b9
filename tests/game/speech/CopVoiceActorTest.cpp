// The police car's typed lines: the blocks they build from the pursuit radio, their conditions,
// the engaged-flag transitions with their bail-out and denial lines, and a deleted actor leaving
// the queued events.
#include "SpeechFlowTestSupport.h"
#include "SpeechTestSupport.h"

#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/VoiceActors.h"

#include <gtest/gtest.h>

namespace {

// An engaged pursuit in the strategy mode, `seconds` long, two cops in contact on road 30.
struct CopLineRig : SpeechRadioTest::Rig {
    // The run is counted in calls of Task(), ten for each second asked for: 5.0f makes 50 calls,
    // 30.0f makes 300. The recorded lines are cleared at the end, so a test finds only what it
    // caused itself.
    explicit CopLineRig(float seconds = 5.0f)
    {
        // These values come back as words in the dispatcher test: travel code 4 is the direction
        // word, and road 30 gives area 2 and bit 64. The speed of 30 m/s is about 67 mph, which
        // keeps "Spotted" at its value 1.
        world.player.speedMps = 30.0f;
        world.player.travelCode = 4;
        world.player.roadId = 30;
        AddPursuit();
        // The order matters: vehicle 100 is world.cops[0] and 101 is world.cops[1]. Later tests
        // change the world through the index and look up the actor by the vehicle number, and the
        // two must mean the same car.
        AddCop(100, 25.0f);
        AddCop(101, 40.0f);
        sound->RequestFlow(2);
        for (int i = 0; i < int(seconds * 10.0f); ++i)
            Task();
        radio.lines.clear();
    }
    // The vehicle must be one the rig has added, because the pointer from Find() is dereferenced
    // without a check.
    Speech::CopVoiceActor& Cop(uint32_t vehicle) { return *sound->Cops().Find(vehicle); }
};

// Wraps the expected words in parentheses. The preprocessor splits macro arguments at commas
// inside bare braces, so a braced list could not be handed to EXPECT_EQ directly.
std::vector<uint32_t> Words(std::initializer_list<uint32_t> w) { return std::vector<uint32_t>(w); }

} // namespace

TEST(CopVoiceActorTest, VehicleStopReasonFollowsTheLastInfraction)
{
    CopLineRig rig;
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    Speech::CopVoiceActor& cop = rig.Cop(100);
    struct Case {
        int bits;
        uint32_t reason;
    } cases[] = {{1, 1}, {2, 1}, {4, 8}, {128, 8}, {8, 16}, {16, 4}, {32, 4}, {64, 2}, {3, 0}, {256, 0}};
    // A reason belongs to a single infraction value. Two values may share one (1 and 2 both give
    // 1), but the combination 3 gives 0, not the reason of either bit, and so does 256, which has
    // no reason of its own.
    for (const Case& c : cases) {
        rig.sound->SetLastInfraction(c.bits);
        EXPECT_EQ(cop.VehicleStopReason(*rig.sound), c.reason) << c.bits;
    }
    // No infraction, no ram, nothing said before, a draw at most 0.5: reason 1; once speech id
    // 154 has been said, 2.
    rig.sound->SetLastInfraction(0);
    rig.radio.defaultDraw = 0.25f;
    EXPECT_EQ(cop.VehicleStopReason(*rig.sound), 1u);
    rig.radio.history[154] = 1;
    EXPECT_EQ(cop.VehicleStopReason(*rig.sound), 2u);
    // A unit that rammed less than 5 s ago makes it 16 whatever the infraction.
    rig.sound->SetLastInfraction(64);
    // The ram is counted on unit 101 while unit 100 is asked, so a ram by another unit counts too.
    // At 4.9 s it still overrides infraction 64; at 4.9 + 0.2 = 5.1 s it has run out and the 2
    // that belongs to 64 is back.
    rig.Cop(101).CountRam(rig.radio.Now());
    rig.radio.Advance(4.9f);
    EXPECT_EQ(cop.VehicleStopReason(*rig.sound), 16u);
    rig.radio.Advance(0.2f);
    EXPECT_EQ(cop.VehicleStopReason(*rig.sound), 2u);
}

TEST(CopVoiceActorTest, AttemptVehicleStopCarriesReasonVariantAndCallSign)
{
    CopLineRig rig;
    Speech::CopVoiceActor& cop = rig.Cop(100);
    rig.sound->SetLastInfraction(8);
    cop.AttemptVehicleStop(*rig.sound);
    const SpeechRadioTest::Line* line = rig.radio.Last("AttmptVehStp");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->voiceType, cop.GetVoiceType());
    const uint32_t v = rig.sound->HasFlag(Speech::kFlagNear) ? 2u : 1u;
    // Infraction 8 gives reason 16, as in the table of the test above. The variant word follows
    // the near flag, and the last two words are the unit's own call sign.
    EXPECT_EQ(line->words, Words({16, v, uint32_t(cop.AreaCode()), uint32_t(cop.UnitNumber())}));
    // In the "E002" event the variant word is 1.
    rig.world.refusingGameplayEvent = true;
    rig.Task();
    // Set again after the task, so the reason does not depend on what Task() left as the last
    // infraction.
    rig.sound->SetLastInfraction(8);
    cop.AttemptVehicleStop(*rig.sound);
    EXPECT_EQ(rig.radio.Last("AttmptVehStp")->words[1], 1u);
}

TEST(CopVoiceActorTest, VehicleReportNeedsADescriptionAndTheReportAttribute)
{
    CopLineRig rig;
    Speech::CopVoiceActor& cop = rig.Cop(100);
    EXPECT_EQ(cop.VehicleReport(*rig.sound), Speech::kPostRefused) << "no description yet";
    rig.world.player.collectionKey = 7;
    rig.world.player.rideInfo = true;
    rig.world.player.paintSet = true;
    rig.world.player.paintValue = 0.1f; // dark: colour 2
    // 100 mph is about 44.703 m/s. The added 0.001 keeps the speed from landing just under 100
    // when it is converted back, which could put it in the class below.
    rig.world.player.speedMps = 100.0f / 2.23699f + 0.001f;
    rig.Task();
    ASSERT_NE(rig.sound->Description(), nullptr);
    rig.radio.draws = {0.75f}; // above 0.5: the unit word becomes 1
    EXPECT_EQ(cop.VehicleReport(*rig.sound), 0);
    // The first word is the colour, the second the report attribute, the third the speed class and
    // the last the unit. The class is 2 here; in kilometres the same class is shifted to 2 << 3 =
    // 16.
    EXPECT_EQ(rig.radio.Last("VehicleReport")->words, Words({2, rig.tuning.reportAttribute, 2, 1}));
    rig.radio.draws = {0.25f};
    cop.VehicleReport(*rig.sound);
    EXPECT_EQ(rig.radio.Last("VehicleReport")->words, Words({2, rig.tuning.reportAttribute, 2, 2}));
    // Kilometres per hour: 100 mph is 160.9 km/h (class 2 << 3) and the unit 4.
    rig.world.metricSpeech = true;
    rig.Task();
    rig.radio.draws = {0.25f};
    cop.VehicleReport(*rig.sound);
    EXPECT_EQ(rig.radio.Last("VehicleReport")->words, Words({2, rig.tuning.reportAttribute, 16, 4}));
    // A zero report attribute says nothing.
    rig.tuning.reportAttribute = 0;
    // No Task() is run after the change: the tuning is read when the line is asked for. The lines
    // are cleared first, so the earlier reports cannot hide a new one.
    rig.radio.lines.clear();
    EXPECT_EQ(cop.VehicleReport(*rig.sound), Speech::kPostRefused);
    EXPECT_TRUE(rig.radio.lines.empty());
}

TEST(CopVoiceActorTest, CallForEmergencyVehicleValues)
{
    CopLineRig rig;
    Speech::CopVoiceActor& cop = rig.Cop(100);
    cop.CallForEV(*rig.sound, 2);
    EXPECT_EQ(rig.radio.Last("CallForEV")->words, Words({2}));
    // With n 0 a ground unit needs two cops destroyed in the pursuit.
    rig.radio.lines.clear();
    EXPECT_EQ(cop.CallForEV(*rig.sound, 0), Speech::kPostRefused);
    EXPECT_TRUE(rig.radio.lines.empty());
    // The count is set in the world, and a task runs before the line is asked for again. The same
    // call with n 0 that was refused above is then said, with the value 1.
    rig.world.pursuits[0].copsDestroyed = 2;
    rig.Task();
    cop.CallForEV(*rig.sound, 0);
    EXPECT_EQ(rig.radio.Last("CallForEV")->words, Words({1}));
    // The helicopter's value is 4.
    Speech::HeliVoiceActor heli(rig.pool.queues, rig.pool.context);
    heli.CallForEV(*rig.sound, 0);
    EXPECT_EQ(rig.radio.Last("CallForEV")->words, Words({4}));
    // Outside an engaged pursuit nothing is said.
    rig.world.cops.clear();
    for (int i = 0; i < 3; ++i)
        rig.Task();
    // Makes sure the pursuit has really left the engaged state; otherwise the refusal below would
    // show nothing. The call then uses n 3, so the n 0 rule about destroyed cops plays no part in
    // it.
    ASSERT_NE(rig.sound->SubState(), Speech::kEngaged);
    rig.radio.lines.clear();
    EXPECT_EQ(heli.CallForEV(*rig.sound, 3), Speech::kPostRefused);
    EXPECT_TRUE(rig.radio.lines.empty());
}

TEST(CopVoiceActorTest, BailoutLinesWaitForThePursuitLength)
{
    CopLineRig rig(5.0f);
    Speech::CopVoiceActor& cop = rig.Cop(100);
    // The refusal below is only meaningful while the pursuit is shorter than the tuned length, so
    // a changed tuning stops the test here instead of giving a misleading result.
    ASSERT_LT(rig.sound->PursuitTime(), rig.tuning.bailoutSeconds);
    EXPECT_EQ(cop.Bailout(*rig.sound, 69), Speech::kPostRefused);
    EXPECT_EQ(rig.radio.Count("Bailout"), 0);
    // At the rig's ten calls a second this adds about 20 s to the first 5.
    for (int i = 0; i < 200; ++i)
        rig.Task();
    ASSERT_GE(rig.sound->PursuitTime(), rig.tuning.bailoutSeconds);
    // Indexed by slot - 68, so 68 says 8, 69 says 1, 70 says 16, 71 says 2 and 72 says 4. Slot 69
    // is the one refused above, when the pursuit was still short.
    const uint32_t values[] = {8, 1, 16, 2, 4};
    for (int slot = 68; slot <= 72; ++slot) {
        cop.Bailout(*rig.sound, slot);
        EXPECT_EQ(rig.radio.Last("Bailout")->words, Words({values[slot - 68]})) << slot;
    }
    // The helicopter's slot 68 is its own line, whatever the length; state 2 at full health.
    Speech::HeliVoiceActor heli(rig.pool.queues, rig.pool.context);
    heli.Bailout(*rig.sound, 68);
    EXPECT_EQ(rig.radio.Last("HeliBailout")->words, Words({2}));
    // The pursuit is long enough by now for a ground unit to say slot 69, so the length is not
    // what refuses it to the helicopter.
    EXPECT_EQ(heli.Bailout(*rig.sound, 69), Speech::kPostRefused);
}

TEST(CopVoiceActorTest, LeavingThePursuitBailsOutAndTheOthersDeny)
{
    // Thirty seconds, because a bail-out line is refused in a short pursuit, as the test above
    // shows.
    CopLineRig rig(30.0f);
    Speech::CopVoiceActor& leaving = rig.Cop(100);
    Speech::CopVoiceActor& other = rig.Cop(101);
    // The speaker of a line is told by its voice type, so the two units must not share one.
    ASSERT_NE(leaving.GetVoiceType(), other.GetVoiceType());
    // Without a role byte leaving says nothing.
    rig.world.cops[0].engaged = false;
    rig.Task();
    EXPECT_EQ(rig.radio.Count("Bailout"), 0);
    rig.world.cops[0].engaged = true;
    // The role byte is set and a task run while the car is engaged; the line belongs to the change
    // from engaged to not engaged, which comes in a later task.
    rig.world.cops[0].roles[0] = 1;
    rig.Task();
    rig.radio.lines.clear();
    rig.world.cops[0].engaged = false;
    rig.Task();
    ASSERT_EQ(rig.radio.Count("Bailout"), 1);
    EXPECT_EQ(rig.radio.Last("Bailout")->words, Words({1}));
    EXPECT_EQ(rig.radio.Last("Bailout")->voiceType, leaving.GetVoiceType());
    // Whether the other unit answers depends on its voice type, which the rig does not fix. The
    // expected number of denials is therefore worked out from the type it got: one for the ranges
    // 3 to 5 and 9 to 10, otherwise none.
    const bool denies = Speech::VoiceTypeIn(other.GetVoiceType(), 3, 5) || Speech::VoiceTypeIn(other.GetVoiceType(), 9, 10);
    ASSERT_EQ(rig.radio.Count("BailoutDeny"), denies ? 1 : 0);
    if (denies) {
        EXPECT_EQ(rig.radio.Last("BailoutDeny")->voiceType, other.GetVoiceType());
    }
    // Back in and out again within 2 s of that retirement: silent.
    rig.world.cops[0].engaged = true;
    rig.Task();
    rig.radio.lines.clear();
    rig.world.cops[0].engaged = false;
    rig.Task();
    EXPECT_EQ(rig.radio.Count("Bailout"), 0);
    // Later, with two civilian collisions counted: value 2 and the count cleared.
    rig.world.cops[0].engaged = true;
    // One step of 3 s takes the unit past the 2 s silence that follows a retirement. With the
    // default step the next bail-out would still be silent.
    rig.Task(3.0f);
    leaving.CountCollision();
    leaving.CountCollision();
    rig.radio.lines.clear();
    rig.world.cops[0].engaged = false;
    rig.Task();
    EXPECT_EQ(rig.radio.Last("Bailout")->words, Words({2}));
    EXPECT_EQ(leaving.Collisions(), 0);
    // A unit below the disabled health says value 16 and nobody denies it.
    rig.world.cops[0].engaged = true;
    rig.Task(3.0f);
    // The collisions were cleared by the bail-out before, so the value 16 comes from the health
    // alone.
    leaving.SetHealth(0.1f);
    rig.radio.lines.clear();
    rig.world.cops[0].engaged = false;
    rig.Task();
    EXPECT_EQ(rig.radio.Last("Bailout")->words, Words({16}));
    EXPECT_EQ(rig.radio.Count("BailoutDeny"), 0);
}

TEST(CopVoiceActorTest, JoiningThePursuitInContactIsSpottedOrRegainVisual)
{
    CopLineRig rig;
    // The line is said on joining, so the unit first has to leave and a task has to see it outside
    // the pursuit. The lines are cleared after that, to drop whatever the leaving said.
    rig.world.cops[0].engaged = false;
    rig.Task();
    rig.radio.lines.clear();
    rig.world.cops[0].engaged = true;
    rig.radio.defaultDraw = 0.75f; // above 0.5: "Spotted"
    rig.Task();
    EXPECT_EQ(rig.radio.Count("Spotted"), 1);
    EXPECT_EQ(rig.radio.Last("Spotted")->words, Words({1})); // the suspect is below 80 mph
    rig.world.cops[0].engaged = false;
    rig.Task();
    rig.radio.lines.clear();
    rig.radio.defaultDraw = 0.25f;
    rig.world.cops[0].engaged = true;
    rig.Task();
    EXPECT_EQ(rig.radio.Count("RegainVisual"), 1);
    EXPECT_EQ(rig.radio.Count("Spotted"), 0);
}

TEST(CopVoiceActorTest, FirstEngagementAndCallSignLines)
{
    CopLineRig rig;
    Speech::CopVoiceActor& cop = rig.Cop(100);
    EXPECT_FALSE(cop.FirstEngagement(*rig.sound, 0)) << "no contacts counted yet";
    // Passing 3 leaves the count at 3 but still returns false. Only the next call, with 0, finds
    // contacts already counted, says "PrimaryEngage" and resets the actor, so the order of the
    // three calls matters.
    EXPECT_FALSE(cop.FirstEngagement(*rig.sound, 3));
    EXPECT_EQ(cop.ContactCount(), 3);
    rig.radio.lines.clear();
    // Read before the call that resets the actor. "BUArrives" is later compared with the same two
    // words, which shows that the call sign survives the reset.
    const uint32_t area = uint32_t(cop.AreaCode()), unit = uint32_t(cop.UnitNumber());
    EXPECT_TRUE(cop.FirstEngagement(*rig.sound, 0));
    ASSERT_EQ(rig.radio.Count("PrimaryEngage"), 1);
    EXPECT_EQ(rig.radio.Last("PrimaryEngage")->words, Words({area, unit}));
    EXPECT_EQ(cop.ContactCount(), 0);
    EXPECT_FALSE(cop.IsEngaged()) << "the actor was reset";
    cop.BUArrives(*rig.sound);
    EXPECT_EQ(rig.radio.Last("BUArrives")->words, Words({area, unit}));
}

TEST(CopVoiceActorTest, PlainLinesCarryEscalationOrVariant)
{
    CopLineRig rig;
    Speech::CopVoiceActor& cop = rig.Cop(100);
    const uint32_t e = rig.sound->Hot() ? 2u : 1u;
    const uint32_t v = rig.sound->HasFlag(Speech::kFlagNear) ? 2u : 1u;
    struct Case {
        const char* event;
        std::vector<uint32_t> words;
    } cases[] = {{"SuspectOutrun", {e}}, {"Arrest", {e}}, {"FocusChange", {e}}, {"SuspectBehaviour", {v}},
                 {"PursuitApproaching", {v}}, {"PursuitUpdateRep", {}}, {"WrongWay", {}}};
    for (const Case& c : cases) {
        cop.SayPlain(*rig.sound, c.event);
        // Checked before the words are compared, because Last() gives null for a line that was not
        // said and the next check dereferences it. Two of the cases expect no words at all, so a
        // line with an empty block still has to be recorded.
        ASSERT_NE(rig.radio.Last(c.event), nullptr) << c.event;
        EXPECT_EQ(rig.radio.Last(c.event)->words, c.words) << c.event;
    }
    EXPECT_EQ(cop.SayPlain(*rig.sound, "NoSuchLine"), Speech::kPostRefused);
    cop.StrategyReset(*rig.sound, true);
    EXPECT_EQ(rig.radio.Last("StrategyReset")->words, Words({e, 2}));
    cop.InitStrategy(*rig.sound, 7);
    EXPECT_EQ(rig.radio.Last("InitStrategy")->words, Words({2, 32}));
    // 0.6 × 4 = 2.4, cut down to index 2; that choice is said as 16.
    rig.radio.draws = {0.6f};
    cop.SelfStrategy(*rig.sound, 7); // bRandom(4) of 0.6: the third choice
    EXPECT_EQ(rig.radio.Last("SelfStrategy")->words, Words({2, 16}));
    rig.sound->SetLastInfraction(4);
    cop.CallForBU(*rig.sound);
    // The second word is not the vehicle stop reason: infraction 4 would give reason 8 there, but
    // here it is said as 4.
    EXPECT_EQ(rig.radio.Last("CallForBU")->words, Words({2, 4}));
    // The helicopter never proposes a strategy and never answers a road-block call.
    Speech::HeliVoiceActor heli(rig.pool.queues, rig.pool.context);
    rig.radio.lines.clear();
    EXPECT_EQ(heli.SelfStrategy(*rig.sound, 6), Speech::kPostRefused);
    EXPECT_EQ(heli.SayPlain(*rig.sound, "NegativeRBReply"), Speech::kPostRefused);
    EXPECT_TRUE(rig.radio.lines.empty());
}

TEST(CopVoiceActorTest, ADeletedActorLeavesTheQueuedEvents)
{
    // Declared before the queues, so it is destroyed after them; the queues are started with it
    // and need a record for "Spotted" before the event can be posted.
    Speech::SpeechDataTable data;
    ASSERT_TRUE(data.Add(SpeechTest::Record("Spotted", 27)));
    Speech::SpeechEventQueues queues;
    queues.Start(data);
    Speech::VoiceLineContext context;
    auto* actor = new Speech::CopVoiceActor(queues, context, 3);
    const uint32_t block[2] = {3, 1};
    ASSERT_EQ(queues.PostEvent(sizeof block, block, Speech::FindSpeechEvent("Spotted"), actor), Speech::kPosted);
    // Without a waiting event the loops below would have nothing to look at and would pass for no
    // reason.
    ASSERT_FALSE(queues.QueueAt(Speech::SpeechEventQueues::kPosted).empty());
    delete actor;
    // Looks through every queue, since an event may wait in any of them. The events may stay; what
    // must go is their pointer to the deleted actor, which would otherwise dangle.
    for (int q = 0; q < Speech::SpeechEventQueues::kQueueCount; ++q)
        for (const Speech::ScheduledSpeechEvent* e : queues.QueueAt(Speech::SpeechEventQueues::Queue(q)))
            EXPECT_EQ(e->voiceActor, nullptr);
    queues.FlushScheduledEvents();
    queues.Stop();
}

TEST(CopVoiceActorTest, DispatcherReportsCarryTheReportRoadAndBits)
{
    CopLineRig rig(3.0f); // road 30: area 2, bit 6; heading code 4
    ASSERT_TRUE(rig.sound->OnNamedRoadWithDirection());
    const Speech::PursuitRadio::ReportRoad road = rig.sound->ReportRoadParts();
    EXPECT_EQ(road.area, 2u);
    EXPECT_EQ(road.bit, 64u);
    EXPECT_EQ(road.direction, 4u);
    const uint32_t v = rig.sound->HasFlag(Speech::kFlagNear) ? 2u : 1u;
    // The farthest unit's area gives the first word (1 → 1, 2 → 4, 4 → 2, 8 → 8); no observation
    // yet gives 1.
    const Speech::CopVoiceActor* farthest = rig.sound->FindFarthestCopVoiceActor();
    ASSERT_NE(farthest, nullptr);
    const int a = farthest->AreaCode();
    // Areas 2 and 4 trade places in the word, 1 and 8 stay as they are, and any other area gives
    // 16.
    const uint32_t farBits = a == 1 ? 1u : a == 2 ? 4u : a == 4 ? 2u : a == 8 ? 8u : 16u;
    rig.sound->SayPursuitEscalation();
    EXPECT_EQ(rig.radio.Last("DispPursuitEscalation")->words, Words({farBits, 1, v, 4, 64, 2}));
    // The report bits of area 2 are 4, or 16 on a draw of 2 out of 3.
    rig.radio.draws = {0.1f};
    rig.sound->SayNineOneOneReport(1);
    EXPECT_EQ(rig.radio.Last("Disp911Report")->words, Words({1, v, 1, 4, 64, 2, 4}));
    rig.radio.draws = {0.9f};
    rig.sound->SayWrongWayCall();
    // The road words stand in another order here: direction 4, area 2, bit 64, where the two lines
    // above carry direction, bit, area. The report bits come last in both reports.
    EXPECT_EQ(rig.radio.Last("Disp911WW")->words, Words({4, 2, 64, 1, 1, 1, 16}));
    // Off the numbered roads the escalation is the general line.
    rig.world.player.roadId = 81;
    rig.Task();
    rig.sound->SayPursuitEscalation();
    EXPECT_EQ(rig.radio.Last("DispPursEscGen")->words, Words({v}));
}

TEST(CopVoiceActorTest, RoadBlockLinesCarryTheirFlags)
{
    CopLineRig rig;
    Speech::CopVoiceActor& cop = rig.Cop(100);
    rig.sound->SayRoadBlockUpdate(1);
    EXPECT_EQ(rig.radio.Last("DispRBUpdate")->words, Words({2, 1, 1}));
    rig.sound->SayRoadBlockUpdate(0);
    // The flag is not passed on as it is: 1 is said as 1 but 0 as 2, so the block holds no zero.
    // RBEngage keeps to this as well and says false as 1.
    EXPECT_EQ(rig.radio.Last("DispRBUpdate")->words, Words({2, 2, 1}));
    cop.RBEngage(*rig.sound, false);
    EXPECT_EQ(rig.radio.Last("RBEngage")->words, Words({1})) << "no zero word";
    cop.CallForRB(*rig.sound);
    EXPECT_EQ(rig.radio.Last("CallForRB")->words, Words({2, rig.sound->HasFlag(Speech::kFlagSpikeStripsAllowed) ? 2u : 1u}));
    // Without a road block the approach is not said.
    rig.radio.lines.clear();
    EXPECT_EQ(cop.RBApproach(*rig.sound), Speech::kPostRefused);
    // The road block is put in the world and a task run before the approach is asked for again;
    // the call refused above is then said. The word is 2 once vehicles are counted at the block,
    // otherwise 1.
    rig.world.roadBlock.exists = true;
    rig.Task();
    cop.RBApproach(*rig.sound);
    EXPECT_EQ(rig.radio.Last("RBApproach")->words, Words({rig.sound->Roadblock().CountedVehicles() > 0 ? 2u : 1u}));
}

#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"

#include <cstring>

namespace {

// The post office of the civilian-collision test, pumped by the test.
struct CiviCollisionPostOffice {
    CiviCollisionPostOffice()
    {
        EventSys::Config config;
        // The event system is given a pointer, so the allocator has to outlive it. As a member it
        // does: the destructor body shuts the system down before the members are destroyed.
        config.allocator = &allocator;
        config.queueSize[0] = config.queueSize[1] = 256;
        config.queueSize[2] = config.queueSize[3] = 64;
        config.postOffice = 1;
        ok = EventSys::Init(config);
    }
    ~CiviCollisionPostOffice()
    {
        // Shuts down only what Init() managed to start; after a failed start there is nothing to
        // undo.
        if (ok)
            EventSys::Shutdown();
    }
    EventSys::EventAllocator allocator;
    bool ok = false;
};

struct CiviCollisionHeard {
    std::vector<uint32_t> vehicles;
    std::vector<uint32_t> sizes;
    void On(const Pellian::Message& m)
    {
        uint32_t v = 0;
        // The handle is the four bytes at offset 16, so a message needs 16 + 4 = 20 bytes before
        // it may be read. A shorter one is still recorded, with handle 0 and its true size, so the
        // test can see that it came.
        if (m.size >= 20)
            std::memcpy(&v, reinterpret_cast<const uint8_t*>(&m) + 16, 4);
        vehicles.push_back(v);
        sizes.push_back(m.size);
    }
};

TEST(CopVoiceActorTest, ACivilianHitPostsTheCivilianCollisionWithThePoliceCarsHandle)
{
    // Declared first, so it is destroyed last: the event system is still running when the speech
    // objects and the listener go.
    CiviCollisionPostOffice office;
    ASSERT_TRUE(office.ok);
    CiviCollisionHeard heard;
    uint32_t handler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&heard, &CiviCollisionHeard::On, UCrc32::Constant("MCivi2CopCollision"), 0, true),
        0x20D60DBFu);
    Speech::SpeechEventQueues queues;
    Speech::VoiceLineContext context;
    Speech::CopVoiceActor cop(queues, context, 3);
    cop.CountCivilianCollision(0x1234u);
    EXPECT_EQ(cop.Collisions(), 1);
    EXPECT_TRUE(heard.vehicles.empty()) << "posted, not sent at once";
    // Delivery happens here: each call handles queued events until Pump() reports that none is
    // left. Only then can the listener have heard the handle.
    while (EventSys::Pump(0)) {
    }
    EXPECT_EQ(heard.vehicles, std::vector<uint32_t>{0x1234u});
    EXPECT_EQ(heard.sizes, std::vector<uint32_t>{20u});
    // The handler holds a pointer to the local listener, so it is taken out before the listener
    // goes out of scope and while the event system still runs.
    Pellian::Handler::Unregister(&handler);
}

} // namespace
