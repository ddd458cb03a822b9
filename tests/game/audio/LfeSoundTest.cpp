// The low-frequency rumble on the real audio core, headless: its sample is found by the id the
// sound system's record names in the misc-effects bank, played on a voice of four plug-ins whose
// route feeds the master's LFE channel; the mixer's level starts it, drives its gain and stops it.
#include "formats/audio/SampleBankWriter.h"
#include "formats/audio/XasPacker.h"
#include "game/audio/AudioAttributes.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndTypeInfo.h"
#include "game/audio/world/Lfe.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "tests/support/WaitBound.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace lfesoundtest {

constexpr uint32_t kLfeTestBank = 0x4C464531; // "LFE1"
constexpr uint32_t kLfeTestSample = 0x51;
const SndTypeInfo kLfeTestType{SndObjectCode(0, 11), "SFXObj_Lfe", nullptr, nullptr};

host::SoundDevice* LfeDevice() { return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions()); }

// A resident mono 'Xas1' sample of `frames` frames, every sample 1/4.
nrtools::SampleFile LfeSample(uint32_t frames)
{
    nrtools::SampleSpec spec;
    nrtools::SampleBlock block;
    block.frames = frames;
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        std::array<nrtools::XasSubBlock, 4> subs;
        for (auto& sb : subs) {
            sb.sample0 = sb.sample1 = int16_t(2 * 4096);
            sb.codes.fill(2);
        }
        const auto bytes = nrtools::PackXasBlock(subs);
        block.payload.insert(block.payload.end(), bytes.begin(), bytes.end());
    }
    return nrtools::WriteSampleFile(spec, {block});
}

class LfeTestSource final : public Sound::LfeSource {
public:
    uint32_t SampleId() override { return sample; }
    const uint8_t* BankImage() override { return image; }
    uint32_t sample = kLfeTestSample;
    const uint8_t* image = nullptr;
};

class LfeSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetSoundDeviceFactory(&LfeDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        QvXSound::CreateInstance();
        sound = QvXSound::Get();
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->GetWrapper(), nullptr);
        banks = sound->GetWrapper()->GetSampleBankManager();
        ASSERT_NE(banks, nullptr);
        // Two seconds: the rumble is still playing when the level drops.
        bank = nrtools::WriteSampleBank(kLfeTestBank, {{kLfeTestSample, LfeSample(96000)}}).image;
        ASSERT_NE(banks->AddBank(bank.data(), bank.size(), "miscfx.sbs"), nullptr);
        source.image = bank.data();
        previous = Sound::SetLfeSource(&source);
        io.input = inputs;
        io.output = outputs;
    }
    void TearDown() override
    {
        Sound::SetLfeSource(previous);
        if (sound != nullptr) {
            banks->RemoveBank(bank.data());
            sound->GetWrapper()->ShutdownCoreForTest();
            QvXSound::DestroyInstanceForTest();
        }
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        host::SetSoundDeviceFactory(nullptr);
    }
    // Mixer output 1 (the high half of output word 0).
    void Level(uint16_t v) { outputs[0] = uint32_t(v) << 16; }
    // Waits (bounded) until `done` holds.
    static bool WaitFor(const std::function<bool()>& done)
    {
        for (testsupport::WaitBound bound; bound.Open();) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // The length in seconds of the sample the player plays now (0 while none plays).
    // The player's attributes are read, and its events sent, under the audio core's lock, as the
    // game does: the output thread services the player meanwhile.
    static double SampleLength(SFXObj_Lfe& lfe)
    {
        Sound::AudioCoreLockGuard lock;
        double length = 0.0;
        lfe.PlugInAt(0)->GetAttributeDouble(zt::audio::core::SndPlayer1::ATTRIBUTE_GETSAMPLELENGTH, &length);
        return length;
    }
    static float CurrentRequest(SFXObj_Lfe& lfe)
    {
        Sound::AudioCoreLockGuard lock;
        float h = -1.0f;
        lfe.PlugInAt(0)->GetAttributeFloat(zt::audio::core::SndPlayer1::ATTRIBUTE_GETCURRENTREQUEST, &h);
        return h;
    }

    QvXSound* sound = nullptr;
    VodoSampleBankManager* banks = nullptr;
    std::vector<uint8_t> bank;
    LfeTestSource source;
    Sound::LfeSource* previous = nullptr;
    int32_t inputs[Tabrel::DMixIO::kInputWords] = {};
    uint32_t outputs[Tabrel::DMixIO::kOutputWords] = {};
    Tabrel::DMixIO io;
};

TEST_F(LfeSoundTest, TheSampleOfTheRecordPlaysWhileTheMixerRaisesItsLevel)
{
    SFXObj_Lfe lfe(&kLfeTestType);
    lfe.mixIO = &io;
    lfe.InitSFX();
    ASSERT_TRUE(lfe.Found());
    ASSERT_NE(lfe.GetVoice(), nullptr);
    EXPECT_STREQ(lfe.GetVoice()->name, "SFXObj_Lfe");
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(lfe.PlugInAt(i), nullptr) << i;

    // Level 0: nothing starts.
    const int started = SFXObj_Lfe::Started();
    Level(0);
    lfe.ProcessUpdate();
    EXPECT_EQ(lfe.Active, 0);
    EXPECT_EQ(SFXObj_Lfe::Started(), started);

    // Rising above 0 starts the sample at once; staying up starts nothing more.
    Level(16384);
    lfe.ProcessUpdate();
    EXPECT_EQ(lfe.Active, 1);
    EXPECT_EQ(lfe.WasActive, 0);
    EXPECT_EQ(SFXObj_Lfe::Started(), started + 1);
    EXPECT_TRUE(WaitFor([&] { return SampleLength(lfe) > 1.9; })) << "the player plays the two-second sample";
    lfe.ProcessUpdate();
    EXPECT_EQ(lfe.WasActive, 1);
    EXPECT_EQ(SFXObj_Lfe::Started(), started + 1);

    // Back to 0: the sample stops (two seconds long, it would still be playing).
    const float playing = CurrentRequest(lfe);
    auto done = [&] {
        Sound::AudioCoreLockGuard lock;
        zt::audio::core::SndPlayer1::IsRequestDoneParams q;
        q.requestHandle = playing;
        lfe.PlugInAt(0)->SendEvent(zt::audio::core::SndPlayer1::EVENT_ISREQUESTDONE, &q);
        return q.isRequestDone != 0;
    };
    EXPECT_FALSE(done());
    Level(0);
    lfe.ProcessUpdate();
    EXPECT_EQ(lfe.Active, 0);
    EXPECT_TRUE(WaitFor(done)) << "the sample stopped";

    lfe.StopAll();
    EXPECT_EQ(lfe.GetVoice(), nullptr);
}

TEST_F(LfeSoundTest, WithoutItsSampleOrItsBankThereIsNoVoice)
{
    struct Case {
        const char* name;
        uint32_t sample;
        bool bankLoaded;
    };
    for (const Case& c : {Case{"no sample id in the record", 0, true}, Case{"the bank lacks the sample", 0x52, true},
                          Case{"the bank is not loaded", kLfeTestSample, false}}) {
        source.sample = c.sample;
        source.image = c.bankLoaded ? bank.data() : nullptr;
        SFXObj_Lfe lfe(&kLfeTestType);
        lfe.mixIO = &io;
        lfe.InitSFX();
        EXPECT_FALSE(lfe.Found()) << c.name;
        EXPECT_EQ(lfe.GetVoice(), nullptr) << c.name;
        Level(32767);
        lfe.ProcessUpdate();
        EXPECT_EQ(lfe.Active, 0) << c.name;
    }
}

TEST(LfeSoundClass, TheClassNameGivesItsCreateFunction)
{
    EXPECT_NE(LfeSound::CreateFor("SFXObj_Lfe"), nullptr);
    EXPECT_EQ(LfeSound::CreateFor("SFXOBJ_Ambience"), nullptr);
}

} // namespace lfesoundtest
