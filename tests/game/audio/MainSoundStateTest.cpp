// The main state's global controllers and common object: option volumes through the master
// curve, the view words (movie, camera mode 3 and the time scale, front-end states), the game
// flow's words and scripted overrides, and the misc sounds' one-mix pulses and moments.
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/main/GlobalConditions.h"
#include "game/audio/main/GlobalControllers.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// Stands in for the game's settings store with two maps that a test fills. An id missing from its
// map returns false and leaves the caller's value untouched, so an unset option differs from one
// set to zero.
class MainStateData : public SoundSystemNeighbours {
public:
    bool GetDataFloat(int32_t id, float* value) override
    {
        auto it = floats.find(id);
        if (it == floats.end())
            return false;
        *value = it->second;
        return true;
    }
    bool GetDataInt(int32_t id, int32_t* value) override
    {
        auto it = ints.find(id);
        if (it == ints.end())
            return false;
        *value = it->second;
        return true;
    }
    std::map<int32_t, float> floats;
    std::map<int32_t, int32_t> ints;
};

// Answers the controllers' questions about the game from plain fields, so a test changes one
// condition by assigning it. In mission, eventKind and pursuit, -1 means there is nothing to
// report: the call still writes -1 but returns false.
class MainStateConditions : public Sound::GlobalConditions {
public:
    bool IsMoviePlaying() override { return movie; }
    float TimeScale() override { return timeScale; }
    int FrontEndActiveState() override { return frontEnd; }
    bool OnlineGameActive() override { return online; }
    bool MissionKind(int* kind) override
    {
        *kind = mission;
        return mission >= 0;
    }
    bool EventStatusKind(int* kind) override
    {
        *kind = eventKind;
        return eventKind >= 0;
    }
    bool SpeechPursuitState(int* state) override
    {
        *state = pursuit;
        return pursuit >= 0;
    }
    int SpeechCounter() override { return speechCounter; }
    bool CinematicPlaying() override { return cinematic; }
    int AudioQuality() override { return quality; }
    // Moments and messages are only recorded, in call order, and nothing is passed on. Tests
    // compare the whole list, so an extra or reordered call fails them.
    void PlayMoment(uint32_t key) override { moments.push_back(key); }
    void SendMiscSound(int kind) override { sent.push_back(kind); }

    bool movie = false, online = false, cinematic = false;
    float timeScale = 1.0f;
    int frontEnd = 0, mission = -1, eventKind = -1, pursuit = -1, speechCounter = 0, quality = 1;
    std::vector<uint32_t> moments;
    std::vector<int> sent;
};

// One exchange block the test owns.
struct MainStateBlock {
    int32_t in[16] = {};
    uint32_t out[16] = {};
    Tabrel::DMixIO io;
    MainStateBlock()
    {
        // The pointers refer to this object's own arrays, so the block must stay in place and
        // outlive its use by the controller that holds its io.
        io.input = in;
        io.output = out;
    }
};

class MainSoundStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both setters return what was installed before, which TearDown needs to put it back.
        previousNeighbours = SetSoundSystemNeighbours(&data);
        previousConditions = Sound::SetGlobalConditions(&conditions);
        Sound::ResetListeners();
        SndBase::RunningTime = 0.0f;
    }
    void TearDown() override
    {
        // The fakes are members of the fixture and die with it, so the globals must let go of them
        // here. The mix bits are cleared because one test writes them directly.
        SetSoundSystemNeighbours(previousNeighbours);
        Sound::SetGlobalConditions(previousConditions);
        Sound::ResetListeners();
        gSoundGlobals.mixBits = 0;
    }
    MainStateData data;
    MainStateConditions conditions;
    SoundSystemNeighbours* previousNeighbours = nullptr;
    Sound::GlobalConditions* previousConditions = nullptr;
    SndTypeInfo record{SndObjectCode(0, 0), "SFXCTL_MasterVol", nullptr, nullptr};
};

TEST_F(MainSoundStateTest, OptionWordsFollowTheMasterCurve)
{
    // The word is an attenuation: 0 is full volume and 32767 is silence. A zero in either the
    // master or the option is enough to reach 32767.
    struct Case {
        float master, option;
        int32_t word;
    } cases[] = {
        // Curve value 23131 / 32767: (1 - 23131 / 32767) x 32767 is 9636.0008 in float and double
        // alike, so the word truncates to 9636.
        {0.5f, 1.0f, 9636},
        {0.0f, 1.0f, 32767},  // master off: full attenuation whatever the option
        {0.0f, 0.3f, 32767},
        {1.0f, 1.0f, 0},
        {1.0f, 0.0f, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SFXCTL_MasterVol::OptionWord(c.master, c.option), c.word) << c.master << " " << c.option;

    // Through the controller: words 4 and 5 both take option 5018.
    SFXCTL_MasterVol master(&record);
    MainStateBlock block;
    master.mixIO = &block.io;
    // Id 5006 is the master here, and 0.5 with an option of 1.0 gives the 9636 of the table above.
    // Only 5012 is zero, so full attenuation in word 1 shows which option that word reads.
    data.floats = {{5006, 0.5f}, {5010, 1.0f}, {5012, 0.0f}, {5008, 1.0f}, {5014, 1.0f}, {5018, 1.0f}};
    master.UpdateParams(0.016f);
    EXPECT_EQ(block.in[0], 9636);
    EXPECT_EQ(block.in[1], 32767);
    EXPECT_EQ(block.in[4], 9636);
    EXPECT_EQ(block.in[5], 9636);
}

TEST_F(MainSoundStateTest, CameraModeThreeScalesTimeWords)
{
    SFXCTL_MasterVol master(&record);
    MainStateBlock block;
    master.mixIO = &block.io;
    Sound::Listener(0).CameraMode = 3;
    conditions.timeScale = 0.5f;
    master.UpdateParams(0.016f);
    EXPECT_EQ(block.in[8], 0x7FFF);
    // 0.5 x 32767 is 16383.5, and the fraction is dropped.
    EXPECT_EQ(block.in[11], 16383);
    EXPECT_EQ(block.in[13], 0x7FFF);

    conditions.timeScale = 2.0f; // capped
    master.UpdateParams(0.016f);
    // Uncapped, 2.0 x 32767 would be 65534, beyond the 15-bit range. Word 13, raised at half
    // speed, is clear again here.
    EXPECT_EQ(block.in[11], 0x7FFF);
    EXPECT_EQ(block.in[13], 0);

    Sound::Listener(0).CameraMode = 1;
    conditions.timeScale = 0.5f;
    master.UpdateParams(0.016f);
    EXPECT_EQ(block.in[8], 0);
    // Outside camera mode 3 the same 0.5 scale has no effect: word 11 stays full and word 13 stays
    // clear.
    EXPECT_EQ(block.in[11], 0x7FFF);
    EXPECT_EQ(block.in[13], 0);
}

TEST_F(MainSoundStateTest, FrontEndStatesMovieAndDataFlagSetTheirWords)
{
    SFXCTL_MasterVol master(&record);
    MainStateBlock block;
    master.mixIO = &block.io;
    struct Case {
        int state;
        int word; // -1: none of 6, 9, 10, 12
    } cases[] = {{6, 9}, {9, 10}, {10, 6}, {11, 12}, {12, 12}, {2, 12}, {15, -1}, {0, -1}};
    // One controller runs through all the states, so each case also proves that the word raised by
    // the case before it is cleared.
    for (const Case& c : cases) {
        conditions.frontEnd = c.state;
        master.UpdateParams(0.016f);
        for (int w : {6, 9, 10, 12})
            EXPECT_EQ(block.in[w], w == c.word ? 0x7FFF : 0) << "state " << c.state << " word " << w;
    }
    // Both sources are switched on together, so the checks show that words 7 and 14 go up, not
    // which source raises which.
    conditions.movie = true;
    data.ints[3016] = 1;
    master.UpdateParams(0.016f);
    EXPECT_EQ(block.in[7], 0x7FFF);
    EXPECT_EQ(block.in[14], 0x7FFF);
}

TEST_F(MainSoundStateTest, GameStateWordsMirrorTheMixBits)
{
    SndTypeInfo r{SndObjectCode(0, 1), "SFXCTL_GameState", nullptr, nullptr};
    SFXCTL_GameState state(&r);
    MainStateBlock block;
    state.mixIO = &block.io;
    // Bits 0, 2, 15 and 16 are set. Bit 16 has no word in a sixteen-word block, so the loop
    // expects 0x8005: words 0, 2 and 15 full, the others zero.
    gSoundGlobals.mixBits = 0x18005;
    state.UpdateMixInputs();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(block.in[i], (0x8005 >> i) & 1 ? 0x7FFF : 0) << i;
}

TEST_F(MainSoundStateTest, GameFlowWordsFollowKindsAndOverridesLastOneMix)
{
    SndTypeInfo r{SndObjectCode(0, 4), "SFXCTL_GameFlow", nullptr, nullptr};
    SFXCTL_GameFlow flow(&r);
    MainStateBlock block;
    flow.mixIO = &block.io;
    struct Case {
        int eventKind;
        int word;
    } cases[] = {{3, 10}, {5, 0}, {6, 4}, {9, 4}, {0, 3}, {1, 3}, {2, 3}, {4, 3}, {10, -1}};
    for (const Case& c : cases) {
        conditions.eventKind = c.eventKind;
        flow.UpdateMixInputs();
        for (int w : {0, 3, 4, 10})
            EXPECT_EQ(block.in[w], w == c.word ? 0x7FFF : 0) << "kind " << c.eventKind << " word " << w;
    }
    // With -1 no event is reported, so word 4 can no longer come from the event kinds and has to
    // be raised by the conditions set below.
    conditions.eventKind = -1;
    conditions.mission = 2;
    conditions.pursuit = 1;
    conditions.online = true;
    conditions.cinematic = true;
    conditions.quality = 0;
    flow.UpdateMixInputs();
    EXPECT_EQ(block.in[1], 0);
    EXPECT_EQ(block.in[2], 0x7FFF);
    EXPECT_EQ(block.in[4], 0x7FFF);
    EXPECT_EQ(block.in[7], 0x7FFF);
    EXPECT_EQ(block.in[5], 0x7FFF);
    EXPECT_EQ(block.in[6], 0x7FFF);
    EXPECT_EQ(block.in[9], 0x7FFF);
    // Only the mission and the pursuit state change here, so the changes in words 1, 4 and 7 come
    // from those two.
    conditions.mission = 0;
    conditions.pursuit = 2;
    flow.UpdateMixInputs();
    EXPECT_EQ(block.in[1], 0x7FFF);
    EXPECT_EQ(block.in[4], 0);
    EXPECT_EQ(block.in[7], 0);

    // A scripted input stands until the controller writes that word again; one it never writes
    // stays.
    struct {
        uint8_t bytes[28] = {};
    } message;
    // The message is built as raw bytes: a 16-byte header and a 12-byte payload, whose sum, 28, is
    // the third header word. The payload names word 8 and the value 1234.
    const uint32_t header[4] = {MSetMixerInput::kType, 0, 28, 0};
    const uint32_t payload[3] = {8, 1234, 0};
    std::memcpy(message.bytes, header, 16);
    std::memcpy(message.bytes + 16, payload, 12);
    flow.OnSetMixerInput(*reinterpret_cast<const Pellian::Message*>(message.bytes));
    EXPECT_EQ(block.in[8], 1234);
    flow.UpdateMixInputs();
    EXPECT_EQ(block.in[8], 1234);
}

TEST_F(MainSoundStateTest, MiscSoundsPulseOneMixAndPlayTheirMoments)
{
    SndTypeInfo r{SndObjectCode(0, 4), "SFX_Common", nullptr, nullptr};
    SFX_Common common(&r);
    MainStateBlock block;
    common.mixIO = &block.io;
    common.PlayMisc(1);
    common.PlayMisc(2);
    EXPECT_EQ(block.in[1], 0x7FFF);
    EXPECT_EQ(block.in[2], 0x7FFF);
    // The pulse is raised at once by PlayMisc and lasts until this call clears it.
    common.ProcessUpdate();
    EXPECT_EQ(block.in[1], 0);
    EXPECT_EQ(block.in[2], 0);
    EXPECT_EQ(conditions.moments, (std::vector<uint32_t>{0x11FE219B, 0x090047F6}));

    conditions.moments.clear();
    common.PlayMisc(3);
    common.PlayMisc(12); // pulses nothing of the block's own, plays nothing
    // Kind 12 adds no moment, so both keys come from kind 3, in this order.
    EXPECT_EQ(conditions.moments, (std::vector<uint32_t>{0x4E6F0C23, 0x3D335B7F}));
}

TEST_F(MainSoundStateTest, KindZeroAfterAMinuteWithSpeechBecomesKindNine)
{
    SndTypeInfo r{SndObjectCode(0, 4), "SFX_Common", nullptr, nullptr};
    SFX_Common common(&r);
    conditions.speechCounter = 2;
    SndBase::RunningTime = 61.0f;
    common.PlayMisc(0);
    // The fake records the message without delivering it, which is why the test plays kind 9
    // itself further down.
    EXPECT_EQ(conditions.sent, (std::vector<int>{9}));
    EXPECT_TRUE(conditions.moments.empty());
    // The next kind 0 comes too soon: it plays its own moment.
    SndBase::RunningTime = 70.0f;
    // Only 9 seconds have passed since the switch at 61, well short of a minute.
    common.PlayMisc(0);
    EXPECT_EQ(conditions.moments, (std::vector<uint32_t>{0xBC056BBC}));
    // The kind-9 message plays its own key.
    common.PlayMisc(9);
    EXPECT_EQ(conditions.moments.back(), 0x36A99331u);
    SndBase::RunningTime = 0.0f;
}

} // namespace
