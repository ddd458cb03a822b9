// The ambience beds: the zone under the camera plays its moment, a zone change while a bed plays
// waits 2 s before the next bed starts (mixer input 0 raised meanwhile), and a music claim on the
// streams stops the beds until it ends.
#include "game/audio/SFXCTL_StreamingArbitrator.h"
#include "game/audio/SoundListener.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/Ambience.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ambiencetest {

const SndTypeInfo kAmbienceRecord{SndObjectCode(0, 2), "SFXOBJ_Ambience", nullptr, nullptr};
const SndTypeInfo kAmbienceArbitratorRecord{SndObjectCode(0, 8), "SFXCTL_StreamingArbitrator", nullptr, nullptr};

// Zones: x below 0 is zone A, x from 100 on zone B, between them none.
class ScriptedAmbience final : public Sound::AmbienceSource {
public:
    static constexpr uint32_t kZoneA = 0xA0000001, kZoneB = 0xB0000002;
    uint32_t ZoneMomentAt(float x, float) override { return x < 0.0f ? kZoneA : x >= 100.0f ? kZoneB : 0; }
    uint32_t NowTicks() override { return now; }
    void PlayMoment(uint32_t m) override { log.push_back("play " + Name(m)); }
    void StopMoment(uint32_t m) override { log.push_back("stop " + Name(m)); }
    static std::string Name(uint32_t m) { return m == kZoneA ? "A" : m == kZoneB ? "B" : "?"; }
    uint32_t now = 0;
    std::vector<std::string> log;
};

class AmbienceState final : public CSTATE_Base {
public:
    const SndTypeInfo& GetStaticTypeInfo() const override { return kAmbienceRecord; }
};

class AmbienceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = Sound::SetAmbienceSource(&source);
        saved = Sound::Listener(0).CameraPosition;
        state.attached = 1;
        ambience.state = &state;
        ambience.mixIO = &io;
        io.input = inputs;
        arbitrator.id = SoundId::Make(0, 0, 8);
        ambience.AttachController(&arbitrator);
        ambience.InitSFX();
    }
    void TearDown() override
    {
        Sound::SetAmbienceSource(previous);
        Sound::Listener(0).CameraPosition = saved;
    }
    void Frame(float x, uint32_t ticks)
    {
        Sound::Listener(0).CameraPosition = bVector3{x, 5.0f, 0.0f};
        source.now = ticks;
        ambience.UpdateParams(1.0f / 60.0f);
    }

    ScriptedAmbience source;
    Sound::AmbienceSource* previous = nullptr;
    bVector3 saved{};
    AmbienceState state;
    SFXCTL_StreamingArbitrator arbitrator{&kAmbienceArbitratorRecord};
    SFXOBJ_Ambience ambience{&kAmbienceRecord};
    int32_t inputs[Tabrel::DMixIO::kInputWords] = {};
    Tabrel::DMixIO io;
};

TEST_F(AmbienceFixture, AZoneChangeWhilePlayingWaitsTwoSecondsBeforeTheNextBed)
{
    EXPECT_EQ(ambience.GetControllerType(0), 8);
    EXPECT_EQ(ambience.GetControllerType(1), -1);
    Frame(50.0f, 0); // no zone: idle
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kIdle);
    Frame(-10.0f, 100);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kChanging) << "idle to playing goes on to the change test at once";
    EXPECT_EQ(source.log, (std::vector<std::string>{"play A"}));
    EXPECT_EQ(inputs[0], 1);
    Frame(-10.0f, 200);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kChanging);
    // Zone B while the change waits: A goes on; B starts once more than 2 s have passed.
    Frame(150.0f, 100 + SFXOBJ_Ambience::kChangeTicks);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kChanging) << "exactly 2 s is not more than 2 s";
    Frame(150.0f, 101 + SFXOBJ_Ambience::kChangeTicks);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kIdle);
    EXPECT_EQ(inputs[0], 0);
    Frame(150.0f, 102 + SFXOBJ_Ambience::kChangeTicks);
    EXPECT_EQ(source.log, (std::vector<std::string>{"play A", "play B"}));
    // Staying in B: playing, no change.
    Frame(150.0f, 103 + SFXOBJ_Ambience::kChangeTicks);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kPlaying);
    ambience.StopAll();
    EXPECT_EQ(source.log.back(), "stop B");
}

TEST_F(AmbienceFixture, AMusicClaimStopsTheBedsUntilItEnds)
{
    Frame(-10.0f, 0);    // A starts; entering a zone is a change: it waits
    Frame(-10.0f, 9000); // the wait is over
    ASSERT_EQ(ambience.Step(), SFXOBJ_Ambience::kIdle);
    Frame(-10.0f, 9001); // A again (the moment manager keeps the one that plays); no change now
    ASSERT_EQ(ambience.Step(), SFXOBJ_Ambience::kPlaying);
    source.log.clear();
    arbitrator.ClaimMusicStreams();
    Frame(-10.0f, 9002);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kSuspended);
    EXPECT_EQ(source.log, (std::vector<std::string>{"stop A"}));
    Frame(-10.0f, 40000);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kSuspended) << "no bed while the music holds its claim";
    arbitrator.ReleaseMusicStreams();
    Frame(-10.0f, 40001);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kIdle);
    Frame(-10.0f, 40002);
    EXPECT_EQ(source.log, (std::vector<std::string>{"stop A", "play A"}));
}

TEST_F(AmbienceFixture, NothingRunsWhileTheStateIsDetached)
{
    state.attached = 0;
    Frame(-10.0f, 0);
    EXPECT_EQ(ambience.Step(), SFXOBJ_Ambience::kIdle);
    EXPECT_TRUE(source.log.empty());
    EXPECT_NE(AmbienceSound::CreateFor("SFXOBJ_Ambience"), nullptr);
    EXPECT_EQ(AmbienceSound::CreateFor("SFXObj_Lfe"), nullptr);
}

} // namespace ambiencetest
