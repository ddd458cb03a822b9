// The moment voice on the real audio core, headless: a moment's sample found in a registered
// sample bank plays on a voice of its own (player, resample, pause, panner, send), buffers while
// its start lies far ahead, sounds once started, ends, and its voice goes when it stops; a moment
// whose sample no bank holds, or that names none, is refused.
#include "formats/audio/SampleBankWriter.h"
#include "formats/audio/XasPacker.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/moments/MomentVoice.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace momentvoicetest {

constexpr uint32_t kVoiceTestBank = 0x4D4F4D31; // "MOM1"

host::SoundDevice* MomentVoiceDevice() { return host::CreateClockSoundDevice(host::ClockSoundDeviceOptions()); }

// A resident 'Xas1' sample of `frames` frames on `channels` channels, every sample 1/4.
nrtools::SampleFile MomentVoiceSample(uint32_t frames, uint8_t channels)
{
    nrtools::SampleSpec spec;
    spec.channels = channels;
    nrtools::SampleBlock block;
    block.frames = frames;
    for (uint32_t p = 0; p < (frames + 127) / 128 * channels; ++p) {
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

class MomentVoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetSoundDeviceFactory(&MomentVoiceDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        QvXSound::CreateInstance();
        sound = QvXSound::Get();
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->GetWrapper(), nullptr);
        banks = sound->GetWrapper()->GetSampleBankManager();
        ASSERT_NE(banks, nullptr);
        bank = nrtools::WriteSampleBank(kVoiceTestBank, {{7, MomentVoiceSample(4800, 1)}, {8, MomentVoiceSample(256, 3)}}).image;
        ASSERT_NE(banks->AddBank(bank.data(), bank.size(), "moments.sbs"), nullptr);
    }
    void TearDown() override
    {
        if (sound != nullptr) {
            if (banks != nullptr)
                banks->RemoveBank(bank.data());
            sound->GetWrapper()->ShutdownCoreForTest();
            QvXSound::DestroyInstanceForTest();
        }
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        host::SetSoundDeviceFactory(nullptr);
    }
    static Sound::MomentData Moment(uint32_t sample, uint32_t inBank = kVoiceTestBank)
    {
        Sound::MomentData m;
        m.key = 0x1234;
        m.bank = inBank;
        m.sample = sample;
        m.name = "test_moment";
        return m;
    }
    // Waits (bounded, on the core's own clock) until `done` holds.
    template <class F>
    static bool WaitFor(F done)
    {
        for (int i = 0; i < 400; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    QvXSound* sound = nullptr;
    VodoSampleBankManager* banks = nullptr;
    std::vector<uint8_t> bank;
};

TEST_F(MomentVoiceTest, AQueuedMomentBuffersWaitsForItsStartThenPlaysToTheEnd)
{
    Sound::VoiceMomentPlayer player;
    const uint32_t handle = player.Queue(Moment(7), 0);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(player.Live(), 1);
    EXPECT_EQ(player.VoicesMade(), 1);
    EXPECT_EQ(player.ChannelsOf(handle), 1);
    zt::audio::core::Voice* voice = player.VoiceOf(handle);
    ASSERT_NE(voice, nullptr);
    EXPECT_STREQ(voice->name, "test_moment");
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(player.PlugInOf(handle, i), nullptr) << i;
    EXPECT_EQ(player.PlugInOf(handle, 5), nullptr);

    ASSERT_TRUE(WaitFor([&] { return player.Buffered(handle); }));
    // Its start lies 2^51 ticks ahead: held, it never ends by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(player.Done(handle));

    player.SetParams(handle, 0.5f, 90.0f);
    player.Start(handle);
    // 4800 frames at 48 kHz: a tenth of a second once started.
    EXPECT_TRUE(WaitFor([&] { return player.Done(handle); }));
    player.Stop(handle);
    EXPECT_EQ(player.Live(), 0);
    EXPECT_EQ(player.VoiceOf(handle), nullptr);
    EXPECT_TRUE(player.Done(handle)) << "an unknown handle is done";
}

TEST_F(MomentVoiceTest, PausedMomentsHoldAndTheirVoicesGoWhenStopped)
{
    Sound::VoiceMomentPlayer player;
    const uint32_t handle = player.Queue(Moment(7), 0);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(WaitFor([&] { return player.Buffered(handle); }));
    player.SetPaused(handle, true);
    player.Start(handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(player.Done(handle)) << "a paused moment keeps its place";
    player.SetPaused(handle, false);
    EXPECT_TRUE(WaitFor([&] { return player.Done(handle); }));
    player.Stop(handle);
    EXPECT_EQ(player.Live(), 0);
}

TEST_F(MomentVoiceTest, MomentsTheBanksCannotPlayAreRefused)
{
    Sound::VoiceMomentPlayer player;
    struct Case {
        const char* name;
        Sound::MomentData moment;
    };
    Sound::MomentData none = Moment(0);
    const Case cases[] = {
        {"no sample named", none},
        {"sample not in the bank", Moment(9)},
        {"bank not registered", Moment(7, 0x0BADBA4C)},
        {"three channels (the panner takes 1, 2, 4, 5 or 6)", Moment(8)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player.Queue(c.moment, 0), 0u) << c.name;
    EXPECT_EQ(player.Live(), 0);
    EXPECT_EQ(player.VoicesMade(), 0);
}

TEST_F(MomentVoiceTest, EverySlotTakenRefusesTheNextMoment)
{
    Sound::VoiceMomentPlayer player;
    std::vector<uint32_t> handles;
    for (int i = 0; i < Sound::VoiceMomentPlayer::kSlots; ++i) {
        handles.push_back(player.Queue(Moment(7), 0));
        ASSERT_NE(handles.back(), 0u) << i;
    }
    EXPECT_EQ(player.Queue(Moment(7), 0), 0u);
    player.Stop(handles[3]);
    EXPECT_NE(player.Queue(Moment(7), 0), 0u) << "a stopped moment's slot is free again";
}

TEST_F(MomentVoiceTest, InstallingMakesTheVoicesTheMomentsPlayer)
{
    Sound::InstallMomentVoices();
    ASSERT_NE(Sound::InstalledMomentVoices(), nullptr);
    EXPECT_EQ(&Sound::GetMomentPlayer(), Sound::InstalledMomentVoices());
    const uint32_t handle = Sound::GetMomentPlayer().Queue(Moment(7), 0);
    EXPECT_NE(handle, 0u);
    Sound::RemoveMomentVoices();
    EXPECT_EQ(Sound::InstalledMomentVoices(), nullptr);
    EXPECT_NE(Sound::GetMomentPlayer().Queue(Moment(7), 0), 0u) << "the built-in player takes every playable moment";
}

} // namespace momentvoicetest
