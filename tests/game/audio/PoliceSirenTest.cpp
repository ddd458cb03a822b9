// Police sirens: the siren state machine's patterns (close and far starts, yelp, wail, priority,
// transition sequences, shut-down), the limits on how many sirens share a pattern, the sequence
// lookup, the sound object's parameter words and distance fade, and the manager's choice of cars.
#include "formats/audio/SirenAttributesWriter.h"
#include "game/audio/CarSoundConn.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/CSTATEMGR_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/siren/Siren.h"
#include "game/audio/siren/SirenLogic.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bRandom.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Sound::SirenLogic;

// Checks sirens at three levels: the state machine alone, the sound object's arithmetic, and the
// manager that assigns sirens to cars. The thresholds returned here feed the fakes, and the times
// and distances in the tests are chosen to fall on one side or the other of them. The state
// machine tests advance a clock by hand and call the logic once a frame, so each expectation
// depends on how many frames have run. The manager tests step whole frames over real car and state
// objects. Separate database tests write the record and its sequences, load them, and read them
// back through the real data source.
Sound::SirenRecord SirenTestRecord()
{
    Sound::SirenRecord r;
    r.closeStartDistance = 30.0f;
    r.audibleDistance = 200.0f;
    r.wailSpeed = 40.0f;
    r.priority5MinTime = 1.0f;
    r.priority5MaxTime = 3.0f;
    r.priority4MinTime = 1.5f;
    r.priority4MaxTime = 4.0f;
    r.wailMinTime = 2.0f;
    r.wailMaxTime = 8.0f;
    r.yelpMinTime = 2.0f;
    r.yelpMaxTime = 8.0f;
    r.fadeNearDistance = 20.0f;
    r.fadeFarDistance = 120.0f;
    r.maxWailing = 2;
    r.maxYelping = 2;
    r.maxPriority = 1;
    r.copsAndRobbersNearDistance = 50.0f;
    return r;
}

// In-memory replacement for the attribute database. Any parent key other than the far start's is
// answered from the transitions list.
class SirenTestData : public Sound::SirenData {
public:
    bool DefaultRecord(Sound::SirenRecord* out) override
    {
        *out = record;
        return true;
    }
    int SequenceCount(uint32_t parentKey) override
    {
        return parentKey == Sound::kSirenFarStartParent ? int(farStart.size()) : int(transitions.size());
    }
    bool Sequence(uint32_t parentKey, int index, Sound::SirenRecord* r, std::vector<Sound::SirenStep>* steps) override
    {
        const auto& list = parentKey == Sound::kSirenFarStartParent ? farStart : transitions;
        // An index outside the list fails before either output is written.
        if (index < 0 || index >= int(list.size()))
            return false;
        *r = record;
        *steps = list[size_t(index)];
        return true;
    }
    Sound::SirenRecord record = SirenTestRecord();
    // One sequence: pattern 3 for half a second, then pattern 2 for half a second, 1.0 s in all.
    // With a single entry in each list, whichever way a sequence is chosen the result is known.
    std::vector<std::vector<Sound::SirenStep>> farStart{{{3, 0.5f}, {2, 0.5f}}};
    std::vector<std::vector<Sound::SirenStep>> transitions{{{4, 0.25f}, {5, 0.25f}}};
};

// The world as the logic sees it. Tests change the public fields between frames and the next
// Update reads them.
class SirenTestContext : public Sound::SirenContext {
public:
    float Distance() const override { return distance; }
    float SpeedMph() const override { return speed; }
    bool CopsAndRobbers() const override { return copsAndRobbers; }
    bool Destroyed() const override { return destroyed; }
    bool SirenSwitchedOn() const override { return switchedOn; }
    float SecondsSinceCivilianHit() const override { return sinceHit; }
    int SirensWith(uint16_t flag) const override
    {
        // A flag that is neither wail nor yelp gets the priority count.
        return flag == SirenLogic::kWail ? wailing : flag == SirenLogic::kYelp ? yelping : priority;
    }
    bool PursuitEngaged() const override { return engaged; }
    // The mask keeps the index inside the 16 words; word 17 would land on 1.
    void SetMixInput(int word, int32_t value) override { inputs[word & 15] = value; }

    // The defaults describe a car that wails: 10 is inside the close-start distance of 30, a speed
    // of 60 is above the wail speed of 40, and the time since a civilian hit is too long to
    // matter.
    float distance = 10.0f;
    float speed = 60.0f;
    bool copsAndRobbers = false;
    bool destroyed = false;
    bool switchedOn = true;
    float sinceHit = 1.0e9f;
    int wailing = 0, yelping = 0, priority = 0;
    bool engaged = false;
    int32_t inputs[16] = {};
};

class PoliceSirenLogicTest : public ::testing::Test {
protected:
    // The test data is installed before the logic is made, so the logic finds this record and not
    // the database's. HandleEvent0 brings the new logic into its Off state, and the tests do the
    // same for each logic they drive frame by frame.
    void SetUp() override
    {
        mPrevious = Sound::SetSirenData(&data);
        logic = std::make_unique<SirenLogic>(context, clock);
        logic->HandleEvent0();
    }
    void TearDown() override
    {
        // The logic goes before the data source it was working with is replaced.
        logic.reset();
        Sound::SetSirenData(mPrevious);
    }
    // One frame of `seconds` on the logic's clock.
    void Frame(float seconds = 0.1f)
    {
        // The clock counts 4000 ticks a second, so a frame of 0.1 s adds 400. The logic was given
        // this variable at construction and sees the change without being told.
        clock += uint32_t(seconds * 4000.0f);
        logic->Update();
    }
    // Frames of 0.1 s.
    void FramesFor(float seconds)
    {
        // Rounds to a whole number of frames: 1.5 s is 15 frames. Rounding avoids losing a frame
        // when the product falls just under an integer.
        for (long i = 0, n = std::lround(seconds * 10.0f); i < n; ++i)
            Frame(0.1f);
    }
    std::string State() const { return logic->StateName(); }

    SirenTestData data;
    SirenTestContext context;
    uint32_t clock = 1000;
    std::unique_ptr<SirenLogic> logic;

private:
    Sound::SirenData* mPrevious = nullptr;
};

TEST_F(PoliceSirenLogicTest, StartsOffAndClosesInToAWailWhenFast)
{
    EXPECT_EQ(State(), "Sound::SirenLogic::Off");
    EXPECT_EQ(logic->Pattern(), SirenLogic::kOff);
    // The machine takes one step per Update here: the first frame leaves Off for the close start,
    // the second leaves that for the wail. Many tests below open with the same two frames.
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::InitClose");
    EXPECT_EQ(logic->Pattern(), SirenLogic::kCloseStart);
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail");
    EXPECT_EQ(logic->Pattern(), SirenLogic::kWailing);
    EXPECT_NE(logic->Flags() & SirenLogic::kWail, 0);
}

TEST_F(PoliceSirenLogicTest, SlowCarYelpsThenWailsOnceFastPastTheMinimumTime)
{
    // 20 is below the wail speed of 40, so the close start leads to a yelp.
    context.speed = 20.0f;
    Frame();
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::Yelp");
    EXPECT_EQ(logic->Pattern(), SirenLogic::kYelping);
    context.speed = 60.0f;
    // 1.5 s is still inside the 2.0 s minimum although the car is already fast; the next 1.0 s
    // takes the total to 2.5 s and releases it.
    FramesFor(1.5f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Yelp") << "the minimum yelp time holds";
    FramesFor(1.0f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail");
    EXPECT_EQ(logic->Flags() & SirenLogic::kYelp, 0) << "leaving yelp clears its flag";
}

TEST_F(PoliceSirenLogicTest, SirenSwitchedOffAlternatesBetweenOffAndCloseStart)
{
    context.switchedOn = false;
    std::vector<int32_t> patterns;
    for (int i = 0; i < 6; ++i) {
        Frame();
        patterns.push_back(logic->Pattern());
    }
    // 7 is the close-start pattern and 1 is off. The logic keeps trying to start and falls back a
    // frame later, so the pattern changes on every frame and does not settle on 1.
    EXPECT_EQ(patterns, (std::vector<int32_t>{7, 1, 7, 1, 7, 1}));
}

TEST_F(PoliceSirenLogicTest, OutOfRangeGoesOffAndStaysOff)
{
    Frame();
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::Wail");
    // Beyond the audible distance of 200. The second check, a second later, shows that the siren
    // does not start again while the car stays out there.
    context.distance = 250.0f;
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::Off");
    FramesFor(1.0f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Off");
    EXPECT_EQ(logic->Pattern(), SirenLogic::kOff);
}

TEST_F(PoliceSirenLogicTest, CopsAndRobbersIgnoresRange)
{
    context.copsAndRobbers = true;
    // Far past the audible distance, which would silence a siren in any other mode. The manager
    // test below gets this same value when there is no target to measure to.
    context.distance = 65535.0f;
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::InitFar") << "far start, and still sounding";
}

TEST_F(PoliceSirenLogicTest, ExactlyMaxWailingSendsTheNextWailerIntoShutDown)
{
    // The limit is 2 and two sirens already wail, so this one may not join them: it goes from the
    // close start to the shut-down without ever holding the wail flag.
    context.wailing = data.record.maxWailing;
    Frame();
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::Death");
    EXPECT_EQ(logic->Pattern(), SirenLogic::kShutDownPattern);
    EXPECT_NE(logic->Flags() & SirenLogic::kShutDown, 0);
    EXPECT_EQ(logic->Flags() & SirenLogic::kWail, 0);
    // Mixer input 2 is held at full scale while the siren shuts down; the next test sees it return
    // to 0.
    EXPECT_EQ(context.inputs[2], 32767);

    // One below the limit wails.
    context.wailing = data.record.maxWailing - 1;
    // The first logic is already shutting down, so the case below the limit needs a new one.
    logic = std::make_unique<SirenLogic>(context, clock);
    logic->HandleEvent0();
    Frame();
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail");
}

TEST_F(PoliceSirenLogicTest, DestroyedWhileWailingShutsDownForTwoSecondsThenFinishes)
{
    Frame();
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::Wail");
    context.destroyed = true;
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::Death");
    // 20 frames bring the shut-down to 2.0 s and it is still running, so it ends only once that
    // time is passed; one more frame does it.
    FramesFor(2.0f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Death") << "still shutting down at 2.0 s";
    EXPECT_EQ(logic->Pattern(), SirenLogic::kShutDownPattern);
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::Off");
    EXPECT_NE(logic->Flags() & SirenLogic::kFinished, 0);
    EXPECT_EQ(context.inputs[2], 0) << "leaving the shut-down clears its mixer input";
    // The car is whole again, yet the siren does not restart: the finished flag outlasts the
    // condition that led to it.
    context.destroyed = false;
    FramesFor(1.0f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Off") << "a finished siren stays silent";
}

TEST_F(PoliceSirenLogicTest, FarStartPlaysItsSequenceThenWails)
{
    // Past the close-start distance of 30 but within the audible 200, so the start is the far one.
    context.distance = 100.0f;
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::InitFar");
    Frame(0.1f);
    EXPECT_EQ(logic->Pattern(), 3);
    EXPECT_FLOAT_EQ(logic->SequenceLength(), 1.0f);
    // The sequence changes pattern at 0.5 s and ends at 1.0 s. Each half-second frame moves the
    // time into the next part; after the end it takes one more frame to leave the state.
    Frame(0.5f);
    EXPECT_EQ(logic->Pattern(), 2);
    Frame(0.5f); // past the end: the sequence is over
    Frame(0.1f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail");
}

TEST_F(PoliceSirenLogicTest, PlaySequenceAtTheLengthYieldsPatternZeroSentAsOne)
{
    // The logic is driven directly here, without frames, so that exact times can be asked for.
    logic->ChooseSequence(SirenLogic::kSequenceFarStart);
    ASSERT_FLOAT_EQ(logic->SequenceLength(), 1.0f);
    struct Case {
        float t;
        int32_t pattern;
    };
    // A step includes its start and excludes its end: 0.49 still gives pattern 3 and 0.5 gives 2.
    // From the total length onwards no step matches and the pattern is 0.
    for (const Case& c : {Case{0.0f, 3}, Case{0.49f, 3}, Case{0.5f, 2}, Case{0.99f, 2}, Case{1.0f, 0}, Case{5.0f, 0}}) {
        logic->PlaySequenceAt(c.t);
        EXPECT_EQ(logic->Pattern(), c.pattern) << "t = " << c.t;
    }
    const SndTypeInfo record{SndObjectCode(7, 0), "SFXOBJ_Siren", nullptr, nullptr};
    SFXOBJ_Siren object(&record);
    const uint16_t outputs[7] = {};
    // Pattern 0 is raised to 1 on its way into word 8, the lowest value that word takes.
    object.FillWords(outputs, 0, 0.0f);
    EXPECT_EQ(object.Words[8], 1u);
}

TEST_F(PoliceSirenLogicTest, ChooseSequenceWithoutSequencesKeepsThePattern)
{
    // Removed before the first frame, so the far start is entered with nothing to play.
    data.farStart.clear();
    context.distance = 100.0f;
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::InitFar");
    const int32_t before = logic->Pattern();
    Frame();
    EXPECT_EQ(logic->Flags() & SirenLogic::kSequencePlaying, 0);
    // The pattern keeps its earlier value because there is no step to replace it; the playing flag
    // stays clear, and that lets the next frame move on.
    EXPECT_EQ(logic->Pattern(), before);
    Frame();
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail") << "an empty sequence ends at once";
}

TEST_F(PoliceSirenLogicTest, RecentCivilianHitAllowsPriorityAfterTheMinimumTime)
{
    Frame();
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::Wail");
    // Half a second since the hit counts as recent. The wail still has to last its minimum of 2.0
    // s, so at 1.5 s nothing has changed and at 2.5 s priority has taken over.
    context.sinceHit = 0.5f;
    FramesFor(1.5f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail");
    FramesFor(1.0f);
    ASSERT_EQ(State(), "Sound::SirenLogic::Priority");
    // Either priority pattern is accepted.
    EXPECT_TRUE(logic->Pattern() == 4 || logic->Pattern() == 5);
    EXPECT_NE(logic->Flags() & SirenLogic::kPriority, 0);
}

TEST_F(PoliceSirenLogicTest, PriorityIsRefusedWhileAnotherSirenHoldsIt)
{
    Frame();
    Frame();
    context.sinceHit = 0.5f;
    // The limit is one priority siren and another already has it. 3.0 s is well past the minimum
    // wail time, so the refusal comes from the count and not from the timer.
    context.priority = 1;
    FramesFor(3.0f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail");
}

TEST_F(PoliceSirenLogicTest, SpeechTransitionFlagPlaysATransitionAndResumes)
{
    Frame();
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::Wail");
    logic->SetFlags(SirenLogic::kSpeechTransition);
    Frame();
    ASSERT_EQ(State(), "Sound::SirenLogic::Transition");
    // The request is used up on entry; left set, it would ask for another transition.
    EXPECT_EQ(logic->Flags() & SirenLogic::kSpeechTransition, 0);
    Frame(0.1f);
    EXPECT_EQ(logic->Pattern(), 4);
    // Time runs from entry into the transition: 0.1 s falls in the first step, 0.3 s in the
    // second, which starts at 0.25 s, and the following 0.3 s passes the end at 0.5 s. One further
    // frame returns to the wail.
    Frame(0.2f);
    EXPECT_EQ(logic->Pattern(), 5);
    Frame(0.3f);
    Frame(0.1f);
    EXPECT_EQ(State(), "Sound::SirenLogic::Wail") << "back to the state before the transition";
}

TEST(PoliceSirenRecord, WrittenClassReadsBackThroughTheAttributeDatabase)
{
    // Gives the test a database of its own. No fake is installed, so GetSirenData() reads from
    // what is loaded here.
    attribtest::OwnDatabaseScope scope;
    const Sound::SirenRecord written = SirenTestRecord();
    const uint32_t farKey = Attrib::StringToKey("siren_far_a"), transitionKey = Attrib::StringToKey("siren_turn_a");
    std::vector<nrtools::SirenSequenceSpec> sequences{
        {farKey, Sound::kSirenFarStartParent, {{3, 0.5f}, {2, 0.25f}, {7, 0.25f}}},
        {transitionKey, Sound::kSirenTransitionParent, {{4, 1.0f}}},
        {Attrib::StringToKey("siren_turn_b"), Sound::kSirenTransitionParent, {{5, 0.5f}, {3, 0.5f}}},
    };
    ASSERT_TRUE(scope.Load(nrtools::WriteSirenVaultPack(written, sequences)));

    Sound::SirenData& data = Sound::GetSirenData();
    Sound::SirenRecord read;
    ASSERT_TRUE(data.DefaultRecord(&read));
    // Comparing all the bytes covers each field, including one added to the record later.
    EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0) << "every threshold at its layout offset";
    EXPECT_EQ(data.SequenceCount(Sound::kSirenFarStartParent), 1);
    EXPECT_EQ(data.SequenceCount(Sound::kSirenTransitionParent), 2);
    std::vector<Sound::SirenStep> steps;
    Sound::SirenRecord sequenceRecord;
    ASSERT_TRUE(data.Sequence(Sound::kSirenFarStartParent, 0, &sequenceRecord, &steps));
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[2].pattern, 7);
    EXPECT_FLOAT_EQ(steps[1].duration, 0.25f);
    EXPECT_FLOAT_EQ(sequenceRecord.wailSpeed, written.wailSpeed);
    // The far-start parent has one sequence, so index 1 is just past the end and is refused.
    EXPECT_FALSE(data.Sequence(Sound::kSirenFarStartParent, 1, &sequenceRecord, &steps));

    // The logic binds the far-start sequence and sums its length.
    SirenTestContext context;
    uint32_t clock = 0;
    SirenLogic logic(context, clock);
    logic.ChooseSequence(SirenLogic::kSequenceFarStart);
    // The three steps add up to 0.5 + 0.25 + 0.25 = 1.0.
    EXPECT_FLOAT_EQ(logic.SequenceLength(), 1.0f);
    EXPECT_FLOAT_EQ(logic.Record().audibleDistance, written.audibleDistance);

    // A layout shorter than the record is refused and leaves the record alone.
    std::vector<uint8_t> shortLayout(Sound::SirenRecord::kLayoutEnd - 1, 0xFF);
    Sound::SirenRecord untouched;
    EXPECT_FALSE(untouched.FromLayout(shortLayout.data(), shortLayout.size()));
    EXPECT_FLOAT_EQ(untouched.wailSpeed, 0.0f);
}

TEST(PoliceSirenRecord, WithoutTheClassTheRecordStaysEmpty)
{
    attribtest::OwnDatabaseScope scope;
    Sound::SirenRecord read;
    // With no class loaded the read fails and sequences count as zero, which the logic treats as
    // having nothing to play.
    EXPECT_FALSE(Sound::GetSirenData().DefaultRecord(&read));
    EXPECT_EQ(Sound::GetSirenData().SequenceCount(Sound::kSirenFarStartParent), 0);
}

TEST(PoliceSirenObject, DistanceFade)
{
    struct Case {
        float d;
        int32_t fade;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{19.9f, 0}, Case{20.0f, 0}, Case{70.0f, 10532}, Case{120.0f, 32767},
                          Case{500.0f, 32767}}) {
        // The function takes the squared distance and interpolates between squares, so no root is
        // needed. That makes the fade non-linear: at 70, halfway between 20 and 120, it is (4900 -
        // 400) / (14400 - 400) * 32767 = 10532 and not half of 32767.
        EXPECT_EQ(SFXOBJ_Siren::DistanceFade(c.d * c.d, 20.0f, 120.0f), c.fade) << "d = " << c.d;
    }
    // Equal fade distances never divide.
    EXPECT_EQ(SFXOBJ_Siren::DistanceFade(400.0f, 20.0f, 20.0f), 0);
    EXPECT_EQ(SFXOBJ_Siren::DistanceFade(401.0f, 20.0f, 20.0f), 32767);
    EXPECT_EQ(SFXOBJ_Siren::DistanceFade(399.0f, 20.0f, 20.0f), 0);
}

TEST(PoliceSirenObject, ParameterWordsTakeTheMixerOutputsAndVariants)
{
    const SndTypeInfo record{SndObjectCode(7, 0), "SFXOBJ_Siren", nullptr, nullptr};
    SFXOBJ_Siren object(&record);
    EXPECT_GE(object.CloseStartVariant, 1);
    EXPECT_LE(object.CloseStartVariant, 4);
    EXPECT_GE(object.ShutDownVariant, 14);
    EXPECT_LE(object.ShutDownVariant, 20);
    // Known starting values, so the checks can tell a word that was written from one that was left
    // alone.
    object.Words[9] = 0;
    object.Words[12] = 14;
    // The set high bits tell the masks apart: 0xFFFF stays 65535 where 16 bits are taken and
    // becomes 32767 where 15 are, and 0x8001 becomes 1.
    const uint16_t outputs[7] = {0xFFFF, 0xFFFF, 0x1234, 0, 0x8001, 100, 0x7FFF};
    object.FillWords(outputs, 7, 0.0f);
    EXPECT_EQ(object.Words[4], 65535u) << "output 0 is a full 16-bit value";
    EXPECT_EQ(object.Words[2], 32767u) << "output 1 is a 15-bit value";
    EXPECT_EQ(object.Words[3], 0x1234u);
    EXPECT_EQ(object.Words[5], 4096u) << "0 cents is unity pitch";
    EXPECT_EQ(object.Words[6], 1u);
    EXPECT_EQ(object.Words[7], 100u);
    EXPECT_EQ(object.Words[11], 32767u);
    EXPECT_EQ(object.Words[8], 7u);
    EXPECT_EQ(object.Words[9], uint32_t(object.CloseStartVariant)) << "close start names its variant";
    EXPECT_EQ(object.Words[12], 14u) << "the shut-down variant waits for the shut-down";
    // Pattern 6 is the shut-down, the call that puts the shut-down variant into word 12.
    object.FillWords(outputs, 6, 0.0f);
    EXPECT_EQ(object.Words[12], uint32_t(object.ShutDownVariant));
    EXPECT_EQ(object.Words[9], uint32_t(object.CloseStartVariant)) << "kept once set";
    // The call before this one used pattern 6, so the 7 in word 8 comes from clamping 42 and is
    // not left over.
    object.FillWords(outputs, 42, 0.0f);
    EXPECT_EQ(object.Words[8], 7u) << "a sequence step's pattern is clamped to 1..7";
}

// ---- the manager over the real sound classes ----

class SirenTestSource : public SirenSource {
public:
    // A negative race type means that there is none. The output is written either way; the return
    // value says whether to use it.
    bool RaceType(int* type) override
    {
        *type = raceType;
        return raceType >= 0;
    }
    int raceType = -1;
};

class PoliceSirenManagerTest : public ::testing::Test {
protected:
    // Data and source are in place before the manager is created, and Init and Start run before
    // any frame. The manager comes back as a base pointer and is owned by the fixture from here.
    void SetUp() override
    {
        Sound::ResetListeners();
        mPreviousData = Sound::SetSirenData(&data);
        mPreviousSource = SirenSound::SetSource(&source);
        manager.reset(static_cast<CSTATEMGR_Siren*>(SirenSound::CreateManager()));
        manager->Init(7);
        manager->Start(0);
    }
    void TearDown() override
    {
        // The manager goes before the cars, because its attached states point at them.
        manager.reset();
        cars.clear();
        SirenSound::SetSource(mPreviousSource);
        Sound::SetSirenData(mPreviousData);
        Sound::ResetListeners();
    }
    // Adds a car that meets every condition for a siren except perhaps its kind: serviced, in full
    // health, siren switched on, and moving at 27 units/s, about 60 mph, which is fast enough to
    // wail. The cars are held through unique_ptr, so the returned pointer stays valid as the
    // vector grows.
    QvX_CarState* AddCar(int32_t kind, uint32_t owner, float x)
    {
        cars.push_back(std::make_unique<QvX_CarState>(nullptr, kind, owner, owner));
        QvX_CarState* c = cars.back().get();
        c->Serviced = true;
        c->Health = 1.0f;
        c->StatusFlags = 0x1;
        c->Transform.v3.x = x;
        c->Velocity = bVector3{27.0f, 0.0f, 0.0f};
        return c;
    }
    int Attached() const
    {
        int n = 0;
        for (CSTATE_Base* s = manager->states; s != nullptr; s = s->next)
            n += s->attached;
        return n;
    }
    // A detached state may still hold an old car pointer, so only attached ones are compared. Null
    // means that the car has no siren.
    CSTATE_Siren* StateOf(const QvX_CarState* car) const
    {
        for (CSTATE_Base* s = manager->states; s != nullptr; s = s->next)
            if (auto* siren = dynamic_cast<CSTATE_Siren*>(s); siren != nullptr && siren->attached && siren->Car == car)
                return siren;
        return nullptr;
    }
    void Frames(int n, float dt = 0.1f)
    {
        for (int i = 0; i < n; ++i) {
            // Update runs before the states are processed, so a car added before the call can have
            // its siren, with logic, within the same frame.
            manager->Update(dt);
            manager->ProcessStates();
        }
    }

    SirenTestData data;
    SirenTestSource source;
    std::unique_ptr<CSTATEMGR_Siren> manager;
    std::vector<std::unique_ptr<QvX_CarState>> cars;

private:
    Sound::SirenData* mPreviousData = nullptr;
    SirenSource* mPreviousSource = nullptr;
};

TEST_F(PoliceSirenManagerTest, SixStatesEachWithSirenObjectAndControllers)
{
    ASSERT_EQ(manager->stateCount, 6);
    for (CSTATE_Base* s = manager->states; s != nullptr; s = s->next) {
        ASSERT_NE(dynamic_cast<CSTATE_Siren*>(s), nullptr);
        // The siren object is the head of the state's object list; later tests rely on that when
        // they cast `objects` directly.
        auto* object = dynamic_cast<SFXOBJ_Siren*>(s->objects);
        ASSERT_NE(object, nullptr);
        EXPECT_NE(object->PositionController, nullptr);
        EXPECT_NE(object->SirenController, nullptr);
    }
}

TEST_F(PoliceSirenManagerTest, OnlyTheFirstSixServicedPoliceCarsSound)
{
    AddCar(0, 1, 0.0f);  // the player's racer
    AddCar(1, 2, 0.0f);  // an AI racer
    // A police car that differs from the others only in not being serviced; it comes before them
    // in the list and must not use up one of the six places.
    QvX_CarState* unserviced = AddCar(2, 3, 0.0f);
    unserviced->Serviced = false;
    std::vector<QvX_CarState*> cops;
    // One more than the manager has states, so the last car must go without.
    for (uint32_t i = 0; i < 7; ++i)
        cops.push_back(AddCar(2, 10 + i, 5.0f));
    Frames(1);
    EXPECT_EQ(Attached(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(StateOf(cops[size_t(i)]), nullptr) << "cop " << i;
    EXPECT_EQ(StateOf(cops[6]), nullptr) << "the seventh waits";
    EXPECT_EQ(StateOf(unserviced), nullptr);
    ASSERT_NE(StateOf(cops[0])->Logic(), nullptr) << "the controller made its logic";
}

TEST_F(PoliceSirenManagerTest, CarThatStopsQualifyingLosesItsSirenAtOnce)
{
    QvX_CarState* cop = AddCar(2, 10, 5.0f);
    // Enough frames to attach, pass through the close start and reach the wail, which the manager
    // then counts.
    Frames(3);
    ASSERT_NE(StateOf(cop), nullptr);
    EXPECT_EQ(StateOf(cop)->Logic()->StateName(), std::string("Sound::SirenLogic::Wail"));
    EXPECT_EQ(manager->WailCount, 1);
    // This siren is wailing and not shutting down, so it is dropped within one frame; the next
    // test shows the exception.
    cop->Serviced = false;
    Frames(1);
    EXPECT_EQ(StateOf(cop), nullptr);
    EXPECT_EQ(Attached(), 0);
}

TEST_F(PoliceSirenManagerTest, ShutDownRunsItsCourseBeforeTheStateIsFreed)
{
    QvX_CarState* cop = AddCar(2, 10, 5.0f);
    Frames(3);
    CSTATE_Siren* state = StateOf(cop);
    ASSERT_NE(state, nullptr);
    // Zero health counts as destroyed, which sends the wail into its shut-down.
    cop->Health = 0.0f;
    Frames(1);
    ASSERT_EQ(state->Logic()->StateName(), std::string("Sound::SirenLogic::Death"));
    cop->Serviced = false; // no longer a candidate, but shutting down
    // 15 frames are 1.5 s, inside the 2 s shut-down; the ten that follow take it past the end, and
    // only then is the state released.
    Frames(15);
    EXPECT_EQ(StateOf(cop), state) << "still attached 1.5 s into the shut-down";
    EXPECT_EQ(state->Logic()->Pattern(), SirenLogic::kShutDownPattern);
    Frames(10);
    EXPECT_EQ(StateOf(cop), nullptr) << "freed once finished";
}

TEST_F(PoliceSirenManagerTest, CopsAndRobbersWithoutTargetMeasures65535AndStillRuns)
{
    source.raceType = CSTATEMGR_Siren::kCopsAndRobbersRace;
    // Neither police nor racer; in this race type it gets a siren all the same.
    QvX_CarState* traffic = AddCar(3, 20, 5.0f);
    Frames(2);
    EXPECT_EQ(manager->CopsAndRobbers, 1);
    CSTATE_Siren* state = StateOf(traffic);
    ASSERT_NE(state, nullptr) << "every kind but the racers qualifies";
    const auto* controller = static_cast<SFXOBJ_Siren*>(state->objects)->SirenController;
    EXPECT_FLOAT_EQ(controller->Distance(), 65535.0f);
    // At this distance the siren would be out of range in other modes, so a state other than Off
    // shows that the range is ignored here.
    EXPECT_NE(std::string(state->Logic()->StateName()), "Sound::SirenLogic::Off");
}

TEST_F(PoliceSirenManagerTest, ControllerWritesItsMixerInputs)
{
    QvX_CarState* cop = AddCar(2, 10, 5.0f);
    Frames(1);
    CSTATE_Siren* state = StateOf(cop);
    ASSERT_NE(state, nullptr);
    SFXCTL_Siren* controller = static_cast<SFXOBJ_Siren*>(state->objects)->SirenController;
    int32_t in[16] = {};
    uint32_t out[16] = {};
    Tabrel::DMixIO io;
    io.input = in;
    io.output = out;
    // Connected after the first frame, so the controller already exists and only the frames below
    // write to these arrays.
    controller->mixIO = &io;
    cop->StatusFlags = 0; // switched off: Off and close start alternate
    std::vector<int32_t> input0;
    for (int i = 0; i < 4; ++i) {
        Frames(1);
        input0.push_back(in[0]);
    }
    // The arrays are on this test's stack, while the controller lives until TearDown, so it is
    // disconnected here.
    controller->mixIO = nullptr;
    // Either order passes, since it depends on which half of the alternation the first recorded
    // frame falls in.
    EXPECT_TRUE((input0 == std::vector<int32_t>{32767, 0, 32767, 0}) || (input0 == std::vector<int32_t>{0, 32767, 0, 32767}));
    // 27 units/s relative to a still listener: 60.4 mph of 120.
    EXPECT_EQ(in[1], int32_t(27.0f * SFXCTL_Siren::kMphPerUnit / 120.0f * 32767.0f));
    EXPECT_EQ(in[4], 0) << "not the player's car";
}

} // namespace

#include "game/audio/music/MusicPlayback.h"

namespace {

// The music logic's tuning shares the siren's class: written into the "default" layout, the
// music reads every value back at its offset, and the siren's thresholds stay where they were.
TEST(PoliceSirenRecord, TheMusicTuningSharesTheClassLayout)
{
    // Both records go into one class layout, so the music values must neither overlap nor move the
    // siren's; reading both back and comparing all bytes checks that.
    attribtest::OwnDatabaseScope scope;
    const Sound::SirenRecord written = SirenTestRecord();
    const Sound::MusicTuning music = nrtools::DemoMusicTuning();
    ASSERT_TRUE(scope.Load(nrtools::WriteSirenVaultPack(written, {}, &music)));
    Sound::MusicPlaybackSource plain;
    Sound::MusicTuning read;
    ASSERT_TRUE(plain.Tuning(&read));
    EXPECT_EQ(std::memcmp(&read, &music, sizeof read), 0) << "every music value at its layout offset";
    Sound::SirenRecord siren;
    ASSERT_TRUE(Sound::GetSirenData().DefaultRecord(&siren));
    EXPECT_EQ(std::memcmp(&siren, &written, sizeof siren), 0);
}

TEST(PoliceSirenRecord, WithoutTheMusicTuningTheLayoutIsTooShortForTheMusic)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteSirenVaultPack(SirenTestRecord(), {})));
    Sound::MusicPlaybackSource plain;
    Sound::MusicTuning read;
    // A value the failed read must leave alone. The layout written without tuning ends before the
    // music's part, so the read is refused as a whole and nothing is filled in.
    read.highMinTime = 7.0f;
    EXPECT_FALSE(plain.Tuning(&read));
    EXPECT_FLOAT_EQ(read.highMinTime, 7.0f);
}

} // namespace
