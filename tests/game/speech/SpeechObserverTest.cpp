// The observer: its update rule, the collision observations (merged by type, reported by the unit
// of their voice type) and the bust line's threshold and mixer level.
#include "SpeechFlowTestSupport.h"

#include "game/speech/SpeechObserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// An engaged pursuit with two units in contact, past the opening.
struct ObserverRig : SpeechRadioTest::Rig {
    ObserverRig()
    {
        world.player.speedMps = 30.0f;
        AddPursuit();
        AddCop(100, 15.0f);
        AddCop(101, 20.0f);
        sound->RequestFlow(2);
        for (int i = 0; i < 50; ++i)
            Task();
        radio.lines.clear();
    }
    Speech::Observer& Watch() { return sound->Watch(); }
    void SetBust(float meter) { world.pursuits[0].bustMeter = meter; }
    // One 0.25-s pass of the observer (with the road-block flow).
    void Pass()
    {
        radio.Advance(0.25f);
        sound->RunRoadBlockTask(world);
    }
};

} // namespace

TEST(SpeechObserverTest, AStateChangeMakesOneUpdateOnlyResetTheState)
{
    ObserverRig rig;
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    rig.SetBust(0.9f);
    rig.Watch().SetState(5);
    rig.Pass();
    EXPECT_EQ(rig.Watch().GetState(), 0);
    EXPECT_EQ(rig.radio.Count("BullhornArrest"), 0) << "the first update only resets the state";
    rig.Pass();
    EXPECT_EQ(rig.radio.Count("BullhornArrest"), 1);
}

TEST(SpeechObserverTest, TheBustLineStartsAboveEightTenths)
{
    const struct {
        float meter;
        int lines;
        int32_t level;
    } cases[] = {{0.8f, 0, int32_t(0.8f * 32767.0f)}, {0.8001f, 1, int32_t(0.8001f * 32767.0f)}, {0.0f, 0, 0},
                 {1.0f, 1, 32767}};
    for (const auto& c : cases) {
        ObserverRig rig;
        rig.SetBust(c.meter);
        rig.Pass();
        EXPECT_EQ(rig.radio.Count("BullhornArrest"), c.lines) << c.meter;
        EXPECT_EQ((rig.Watch().Flags() & Speech::Observer::kBustLine) != 0, c.lines > 0) << c.meter;
        EXPECT_EQ(rig.Watch().BustLevel(), c.level) << c.meter;
    }
    // A bust line already queued is not raised again.
    ObserverRig rig;
    rig.SetBust(0.95f);
    rig.radio.queued = {Speech::Observer::kBustLineId};
    rig.Pass();
    EXPECT_EQ(rig.radio.Count("BullhornArrest"), 0);
}

TEST(SpeechObserverTest, ObservationsOfOneTypeMergeIntoOneLineWithTheLargerStrength)
{
    ObserverRig rig;
    const Speech::CopVoiceActor* cop = rig.sound->Roster().Cops().front();
    const int voice = cop->GetVoiceType();
    rig.Watch().AddObservation(15, voice, 0.9f);
    rig.Watch().AddObservation(15, voice, 0.2f);
    rig.Watch().AddObservation(7, voice, 0.3f);
    EXPECT_EQ(rig.Watch().PendingObservations(), 2);
    EXPECT_EQ(rig.Watch().LastObservationKind(), 7);
    rig.Pass();
    EXPECT_EQ(rig.Watch().PendingObservations(), 0);
    ASSERT_EQ(rig.radio.Count("CollWorld_Spin"), 1);
    EXPECT_EQ(rig.radio.Last("CollWorld_Spin")->words, (std::vector<uint32_t>{2}));
    EXPECT_EQ(rig.radio.Last("CollWorld_Spin")->voiceType, voice);
    ASSERT_EQ(rig.radio.Count("CollWorld_Civi"), 1);
    EXPECT_EQ(rig.radio.Last("CollWorld_Civi")->words, (std::vector<uint32_t>{1}));
    // An observation without a unit of its voice type is dropped unsaid.
    rig.Watch().AddObservation(16, -1, 1.0f);
    rig.Pass();
    EXPECT_EQ(rig.Watch().PendingObservations(), 0);
    EXPECT_EQ(rig.radio.Count("CollWorld_Air"), 0);
}

TEST(SpeechObserverTest, CollisionReportsByType)
{
    ObserverRig rig;
    Speech::CopVoiceActor& cop = *rig.sound->Roster().Cops().front();
    const struct {
        int type;
        float strength;
        const char* line;
        std::vector<uint32_t> words;
    } cases[] = {
        {7, 0.76f, "CollWorld_Civi", {2}}, {15, 0.75f, "CollWorld_Spin", {1}}, {16, 0.8f, "CollWorld_Air", {2}},
        {17, 0.1f, "CollWorld_Flip", {1}}, {10, 0.5f, "CollisionWorld", {2, 1}}, {11, 0.5f, "CollisionWorld", {4, 1}},
        {12, 0.5f, "CollisionWorld", {8, 1}}, {13, 0.5f, "CollisionWorld", {16, 1}}, {5, 0.5f, "CollisionWorld", {64, 1}},
    };
    for (const auto& c : cases) {
        rig.radio.lines.clear();
        EXPECT_EQ(Speech::CollisionReport(*rig.sound, cop, c.type, c.strength), Speech::kPosted) << c.type;
        ASSERT_EQ(rig.radio.lines.size(), 1u) << c.type;
        EXPECT_EQ(rig.radio.lines[0].event, c.line) << c.type;
        EXPECT_EQ(rig.radio.lines[0].words, c.words) << c.type;
    }
    // Type 14 stops the line playing and clears the queues first.
    rig.radio.lines.clear();
    const int stops = rig.radio.stops, flushes = rig.radio.flushes;
    EXPECT_EQ(Speech::CollisionReport(*rig.sound, cop, 14, 0.5f), Speech::kPosted);
    EXPECT_EQ(rig.radio.stops, stops + 1);
    EXPECT_EQ(rig.radio.flushes, flushes + 1);
    EXPECT_EQ(rig.radio.lines[0].words, (std::vector<uint32_t>{32, 1}));
    rig.radio.lines.clear();
    for (int type : {0, 1, 6, 8, 9, 18})
        EXPECT_EQ(Speech::CollisionReport(*rig.sound, cop, type, 1.0f), Speech::kPostRefused) << type;
    EXPECT_TRUE(rig.radio.lines.empty());
}

TEST(SpeechObserverTest, NoObservationsOutsideAPursuitOrInTheOpening)
{
    SpeechRadioTest::Rig rig; // no pursuit: the radio stays in its opening
    for (int i = 0; i < 5; ++i)
        rig.Task();
    rig.sound->Watch().AddObservation(15, 3, 1.0f);
    EXPECT_EQ(rig.sound->Watch().PendingObservations(), 0);
}

namespace {

Speech::ScheduledSpeechEvent ObserverStatus(int id, std::vector<uint32_t> words = {})
{
    Speech::ScheduledSpeechEvent e;
    e.speechId = id;
    e.parameterBytes = uint32_t(words.size() * 4);
    if (!words.empty())
        std::memcpy(e.parameters, words.data(), words.size() * 4);
    return e;
}

} // namespace

TEST(SpeechObserverTest, SpeechStatusesMakeTheOutcomeAndRegainLinesDue)
{
    ObserverRig rig;
    ASSERT_EQ(rig.sound->Mode(), Speech::kModeStrategy);
    // Ids above 403 change nothing.
    rig.Watch().OnSpeechStatus(ObserverStatus(404));
    rig.Watch().OnSpeechStatus(ObserverStatus(1000));
    EXPECT_EQ(rig.Watch().Flags() & (Speech::Observer::kOutcomeDue | Speech::Observer::kRegainDue), 0u);
    // A regain-visual line comes from the first unit made that is engaged and in contact.
    rig.Watch().OnSpeechStatus(ObserverStatus(106));
    EXPECT_NE(rig.Watch().Flags() & Speech::Observer::kRegainDue, 0u);
    rig.Pass();
    ASSERT_EQ(rig.radio.Count("RegainVisual"), 1);
    const Speech::CopVoiceActor* firstMade = rig.sound->Roster().Cops().front();
    for (const Speech::CopVoiceActor* c : rig.sound->Roster().Cops())
        if (c->Slot() < firstMade->Slot())
            firstMade = c;
    EXPECT_EQ(rig.radio.Last("RegainVisual")->voiceType, firstMade->GetVoiceType());
    EXPECT_EQ(rig.Watch().Flags() & Speech::Observer::kRegainDue, 0u);
    // A strategy line's outcome is judged after the tuning's seconds: the suspect at 67 mph got away.
    rig.Watch().OnSpeechStatus(ObserverStatus(89));
    EXPECT_NE(rig.Watch().Flags() & Speech::Observer::kOutcomeDue, 0u);
    rig.Pass();
    EXPECT_EQ(rig.radio.Count("OutcomeFail"), 0) << "too early";
    for (int i = 0; i < 12; ++i)
        rig.Pass();
    ASSERT_EQ(rig.radio.Count("OutcomeFail"), 1);
    // The value has bit 15 set, so the block carries E instead (1: not escalated).
    EXPECT_EQ(rig.radio.Last("OutcomeFail")->words, (std::vector<uint32_t>{1u}));
    EXPECT_EQ(rig.Watch().Flags() & Speech::Observer::kOutcomeDue, 0u);
}

TEST(SpeechObserverTest, ARamOutcomeIsJudgedByTheUnitThatRammed)
{
    ObserverRig rig;
    Speech::CopVoiceActor* rammer = rig.sound->Roster().Cops().back();
    rig.Watch().OnSpeechStatus(ObserverStatus(113, {uint32_t(rammer->GetVoiceType())}));
    // The unit rams after its line: a success.
    rig.radio.Advance(1.0f);
    rammer->CountRam(rig.radio.Now());
    EXPECT_EQ(rig.Watch().OutcomeCop(), rammer);
    EXPECT_NE(rig.Watch().Flags() & Speech::Observer::kOutcomeOneCop, 0u);
    EXPECT_TRUE(rig.sound->HasFlag(Speech::kFlagRamReaction));
    for (int i = 0; i < 14; ++i)
        rig.Pass();
    ASSERT_EQ(rig.radio.Count("AnticipateSuccess"), 1);
    EXPECT_EQ(rig.radio.Last("AnticipateSuccess")->voiceType, rammer->GetVoiceType());
    EXPECT_FALSE(rig.sound->HasFlag(Speech::kFlagRamReaction));
    // A unit that leaves is forgotten as the outcome cop.
    rig.Watch().OnSpeechStatus(ObserverStatus(113, {uint32_t(rammer->GetVoiceType())}));
    ASSERT_EQ(rig.Watch().OutcomeCop(), rammer);
    rig.sound->RemoveCop(rammer->GetVehicle() ? rammer->GetVehicle() : 101);
    EXPECT_EQ(rig.Watch().OutcomeCop(), nullptr);
}

TEST(SpeechObserverTest, TheMissionIntroDucksTheMusicUntilItEnds)
{
    ObserverRig rig;
    rig.Watch().OnPlayStart(ObserverStatus(266, {11, 256}));
    EXPECT_EQ(rig.Watch().MusicDuck(), 32767);
    rig.Watch().OnSpeechStatus(ObserverStatus(266, {11, 256}));
    EXPECT_EQ(rig.Watch().MusicDuck(), 0);
    rig.Watch().OnPlayStart(ObserverStatus(266, {11, 255}));
    EXPECT_EQ(rig.Watch().MusicDuck(), 0);
}

TEST(SpeechObserverTest, BlewByCopNeedsTheSuspectMoreThanFiftyFaster)
{
    for (int k = 0; k < 4; ++k) {
        ObserverRig rig;
        Speech::CopVoiceActor* cop = rig.sound->Roster().Cops().front();
        const float suspect = rig.sound->SpeedMph(); // about 67 mph
        ASSERT_GT(suspect, 60.0f);
        // 0: exactly 50 faster; 1: more; 2: less; 3: more, but two units in contact.
        const float copMph[4] = {suspect - 50.0f, suspect - 51.0f, suspect - 40.0f, suspect - 51.0f};
        if (k != 3) {
            rig.world.cops[1].sight = 1.0f;
            rig.Task();
            ASSERT_LE(rig.sound->ContactCount(), 1);
            rig.radio.lines.clear();
        } else {
            ASSERT_EQ(rig.sound->ContactCount(), 2);
        }
        cop->SetSpeed(copMph[k]);
        rig.Watch().OnBlewByCop(cop->GetVehicle());
        EXPECT_EQ(rig.radio.Count("Spotted"), k == 1 ? 1 : 0) << k;
    }
}

TEST(SpeechObserverTest, ACalledOffPursuitIsSaidByAUnitAndTheDispatcher)
{
    ObserverRig rig;
    rig.Watch().OnPursuitCalledOff();
    EXPECT_EQ(rig.radio.Count("PrstBrkOff"), 1);
    ASSERT_EQ(rig.radio.Count("DispPrstBrkOff"), 1);
    EXPECT_EQ(rig.radio.Last("DispPrstBrkOff")->voiceType, Speech::kVoiceTypeDispatcher);
    EXPECT_LT(rig.radio.IndexOf("PrstBrkOff"), rig.radio.IndexOf("DispPrstBrkOff"));
}

TEST(SpeechObserverTest, TheDispatcherDescribesTheCarAfterTheCallersAndTheDamage)
{
    SpeechRadioTest::Rig rig; // no pursuit engaged: the description is said
    rig.world.player.carRecognised = true;
    rig.world.player.damage = 0.25f;
    rig.world.player.rideInfo = true;
    rig.world.player.paintSet = true;
    rig.world.player.paintValue = 0.1f; // a dark paint: colour 2
    rig.Task();
    ASSERT_NE(rig.sound->SubState(), Speech::kEngaged);
    rig.radio.draws = {0.9f, 0.9f}; // five callers; the description is given
    rig.sound->Watch().OnSpeechStatus(ObserverStatus(102));
    ASSERT_EQ(rig.radio.Count("MoreDetails"), 1);
    EXPECT_EQ(rig.radio.Last("MoreDetails")->voiceType, 0);
    EXPECT_EQ(rig.radio.Last("MoreDetails")->words, (std::vector<uint32_t>{5}));
    EXPECT_TRUE(rig.sound->HasFlag(Speech::kFlag911Call));
    rig.sound->Watch().OnSpeechStatus(ObserverStatus(232));
    if (rig.sound->Description() && rig.sound->Description()->colour > 0) {
        ASSERT_EQ(rig.radio.Count("DispVehDescrip"), 1);
        EXPECT_EQ(rig.radio.Last("DispVehDescrip")->voiceType, Speech::kVoiceTypeDispatcher);
    } else {
        EXPECT_EQ(rig.radio.Count("DispVehDescrip") + rig.radio.Count("DispNoVehDescrip") + rig.radio.Count("VehRepNoClr"), 1);
    }
    ASSERT_EQ(rig.radio.Count("DispDamagedCar"), 1);
    EXPECT_EQ(rig.radio.Last("DispDamagedCar")->words, (std::vector<uint32_t>{16}));
    ASSERT_EQ(rig.radio.Count("Unit911Reply"), 1);
    EXPECT_EQ(rig.radio.Last("Unit911Reply")->words, (std::vector<uint32_t>{5}));
    EXPECT_LT(rig.radio.IndexOf("DispDamagedCar"), rig.radio.IndexOf("Unit911Reply"));
}

namespace {

// The game as the radio changes it: the heats given to the player's car and the heat-service starts.
struct RecordingGame final : Speech::IRadioGame {
    void SetPlayerHeat(float heat) override { heats.push_back(heat); }
    void StartHeatService() override { ++starts; }
    std::vector<float> heats;
    int starts = 0;
};

} // namespace

// A finished 911 line records the call: the player's car takes the heat its pursuit level gives a
// 911 call and the heat service starts, but only with the service active, a car that has a
// perpetrator record and a level whose attributes were read; the 911-call flag is set either way.
TEST(SpeechObserverTest, AFinishedNineOneOneLineGivesTheCarTheLevelsHeatAndStartsTheHeatService)
{
    struct Case {
        const char* name;
        bool serviceActive, perpetrator, levelBound;
        bool applied;
    } cases[] = {
        {"all there", true, true, true, true},
        {"heat service off", false, true, true, false},
        {"no perpetrator record", true, false, true, false},
        {"no level read", true, true, false, false},
    };
    for (const Case& c : cases) {
        SpeechRadioTest::Rig rig;
        RecordingGame game;
        rig.world.game = &game;
        rig.world.heatServiceActive = c.serviceActive;
        rig.world.player.perpetrator = c.perpetrator;
        Speech::RadioPursuit& p = rig.AddPursuit();
        p.levelBound = c.levelBound;
        p.levelKey = 0x551e22b3u;
        p.level911Heat = 3.5f;
        rig.Task();
        rig.sound->Watch().OnSpeechStatus(ObserverStatus(403));
        EXPECT_TRUE(rig.sound->HasFlag(Speech::kFlag911Call)) << c.name;
        if (c.applied) {
            EXPECT_EQ(game.heats, std::vector<float>{3.5f}) << c.name;
            EXPECT_EQ(game.starts, 1) << c.name;
        } else {
            EXPECT_TRUE(game.heats.empty()) << c.name;
            EXPECT_EQ(game.starts, 0) << c.name;
        }
    }
}

// Past three minutes of a local pursuit the length line is said by one of the first engaged
// units of voice types 3, 4 and 5 and answered by another of them, or by the dispatcher when no
// other is engaged: with the draws at that moment 0.9 the line goes to the last of them and the
// answer to the one before it; with 0 then 0.9 the line goes to the first and the answer to the
// last.
TEST(SpeechObserverTest, ThePursuitLengthLineAndItsAnswerComeFromTheEngagedUnits)
{
    for (int cops = 2; cops <= 6; cops += 4) {
        for (float firstDraw : {0.9f, 0.0f}) {
            SCOPED_TRACE(std::to_string(cops) + " cops, first draw " + std::to_string(firstDraw));
            ObserverRig rig;
            for (int c = 2; c < cops; ++c)
                rig.AddCop(uint32_t(100 + c), 10.0f + 5.0f * float(c));
            for (int i = 0; i < 10; ++i)
                rig.Task();
            std::vector<int> candidates; // voice types 3, 4, 5 among the engaged units, in that order
            for (int type = 3; type <= 5; ++type)
                for (Speech::CopVoiceActor* c : rig.sound->Roster().Cops())
                    if (c->GetVoiceType() == type && c->IsEngaged() && !c->IsHelicopter()) {
                        candidates.push_back(type);
                        break;
                    }
            if (cops == 6) { // the answer by another unit is among the cases
                ASSERT_GE(candidates.size(), 2u);
            }
            rig.radio.lines.clear();
            // The speech task keeps the pursuit's times, the observer's pass says the lines.
            for (int i = 0; i < 2 * 200 && rig.radio.Count("PursuitLength") == 0; ++i) {
                rig.Task(0.25f);
                if (rig.sound->LocalTime() > Speech::Observer::kLengthSeconds)
                    rig.radio.draws.assign({firstDraw, 0.9f, 0.9f});
                rig.Pass();
            }
            if (candidates.empty()) {
                EXPECT_EQ(rig.radio.Count("PursuitLength"), 0);
                continue;
            }
            ASSERT_EQ(rig.radio.Count("PursuitLength"), 1);
            const auto said = std::find_if(rig.radio.lines.begin(), rig.radio.lines.end(),
                                           [](const SpeechRadioTest::Line& l) { return l.event == "PursuitLength"; });
            EXPECT_EQ(said->voiceType, firstDraw > 0.5f ? candidates.back() : candidates.front());
            ASSERT_NE(said + 1, rig.radio.lines.end());
            if (candidates.size() == 1) {
                EXPECT_EQ((said + 1)->event, "DispPursLenRep");
                EXPECT_EQ((said + 1)->voiceType, Speech::kVoiceTypeDispatcher);
            } else {
                EXPECT_EQ((said + 1)->event, "PursuitLengthRep");
                EXPECT_EQ((said + 1)->voiceType,
                          firstDraw > 0.5f ? candidates[candidates.size() - 2] : candidates.back());
            }
        }
    }
}
