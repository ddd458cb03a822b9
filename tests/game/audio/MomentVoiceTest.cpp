// The moment voice on the real audio core, headless: a moment's sample found in a registered
// sample bank plays on a voice of its own (player, resample, pause, panner, send), buffers while
// its start lies far ahead, sounds once started, ends, and its voice goes when it stops; a moment
// whose sample no bank holds, or that names none, is refused.
#include "support/WavSamples.h"
#include "formats/audio/SampleBankWriter.h"
#include "formats/audio/XasPacker.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/moments/AudioMoments.h"
#include "game/audio/moments/MomentVoice.h"
#include "host/SoundOutput.h"
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/Voice.h"
#include "tests/support/WaitBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace momentvoicetest {

constexpr uint32_t kVoiceTestBank = 0x4D4F4D31; // "MOM1"

// Empty: the device renders to no file; else the offline WAV it writes (at four times the real rate).
std::string gMomentWavPath;

host::SoundDevice* MomentVoiceDevice()
{
    host::ClockSoundDeviceOptions o;
    if (!gMomentWavPath.empty()) {
        o.wavPath = gMomentWavPath.c_str();
        o.cursorSpeed = 4.0;
    }
    return host::CreateClockSoundDevice(o);
}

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

// A resident mono 'Xas1' square tone of 750 Hz (runs of 32 samples of +1/4 and -1/4).
nrtools::SampleFile MomentVoiceTone(uint32_t frames)
{
    nrtools::SampleSpec spec;
    nrtools::SampleBlock block;
    block.frames = frames;
    int run = 0;
    for (uint32_t p = 0; p < (frames + 127) / 128; ++p) {
        std::array<nrtools::XasSubBlock, 4> subs;
        for (auto& sb : subs) {
            const int v = run++ % 2 == 0 ? 2 : -2;
            sb.sample0 = sb.sample1 = int16_t(v * 4096);
            sb.codes.fill(int8_t(v));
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
        bank = nrtools::WriteSampleBank(kVoiceTestBank, {{7, MomentVoiceSample(4800, 1)}, {8, MomentVoiceSample(256, 3)}, {10, MomentVoiceTone(24000)}}).image;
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
        for (testsupport::WaitBound bound; bound.Open();) {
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

namespace momentvoicetest {

// Goertzel power of channel `ch` at `hz` over frames [from, to).
double MomentTonePower(const std::vector<int16_t>& s, int channels, int ch, int rate, size_t from, size_t to,
                       double hz)
{
    const double k = 2.0 * std::cos(2.0 * 3.14159265358979 * hz / rate);
    double a = 0.0, b = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double c = double(s[i * size_t(channels) + size_t(ch)]) + k * a - b;
        b = a;
        a = c;
    }
    return a * a + b * b - k * a * b;
}

class MomentVoiceWavTest : public MomentVoiceTest {
protected:
    void SetUp() override
    {
        gMomentWavPath = (std::filesystem::path(::testing::TempDir()) / "au4_moment_voice.wav").string();
        std::remove(gMomentWavPath.c_str());
        MomentVoiceTest::SetUp();
    }
    void TearDown() override
    {
        MomentVoiceTest::TearDown();
        std::remove(gMomentWavPath.c_str());
        gMomentWavPath.clear();
    }
};

// A moment placed to one side (the panner's angle) is heard in the offline render: its 750 Hz
// tone fills the windows in which it plays, on the side it is placed, with silence before it and
// after it.
TEST_F(MomentVoiceWavTest, APlacedMomentIsHeardInTheOfflineRender)
{
    Sound::VoiceMomentPlayer player;
    const uint32_t handle = player.Queue(Moment(10), 0);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(WaitFor([&] { return player.Buffered(handle); }));
    player.SetParams(handle, 1.0f, 90.0f);
    player.Start(handle);
    // 24000 frames at 48 kHz: half a second once started.
    EXPECT_TRUE(WaitFor([&] { return player.Done(handle); }));
    player.Stop(handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    banks->RemoveBank(bank.data());
    banks = nullptr;
    sound->GetWrapper()->ShutdownCoreForTest();
    QvXSound::DestroyInstanceForTest();
    sound = nullptr;

    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(gMomentWavPath, &channels, &rate);
    ASSERT_GE(channels, 2);
    ASSERT_GT(rate, 0);
    const size_t frames = samples.size() / size_t(channels);
    const size_t window = size_t(rate) / 20;
    ASSERT_GT(frames, 12 * window);
    // Per 50 ms window: the tone's power on the louder side, and whether it is there at all.
    int toneWindows = 0;
    double left = 0.0, right = 0.0;
    size_t firstTone = frames, lastTone = 0;
    for (size_t from = 0; from + window <= frames; from += window) {
        const double l = MomentTonePower(samples, channels, 0, rate, from, from + window, 750.0);
        const double r = MomentTonePower(samples, channels, 1, rate, from, from + window, 750.0);
        const double off = MomentTonePower(samples, channels, 0, rate, from, from + window, 1100.0) +
                           MomentTonePower(samples, channels, 1, rate, from, from + window, 1100.0);
        if (l + r > 1e12 && l + r > 20.0 * off) {
            ++toneWindows;
            firstTone = std::min(firstTone, from);
            lastTone = from;
            left += l;
            right += r;
        }
    }
    // Half a second of tone at full strength: about ten windows; the output here runs on the wall
    // clock, and a heavily loaded machine (a sanitizer build beside the program runs) has dropped
    // up to four of them. The upper bound only says that the moment ends rather than loops (a slow
    // sanitizer build stretches the edges a little).
    EXPECT_GE(toneWindows, 5);
    EXPECT_LE(toneWindows, 20);
    EXPECT_GT(firstTone, 0u) << "nothing sounds before the moment starts";
    EXPECT_LT(lastTone + window, frames) << "nothing sounds after it ends";
    EXPECT_GT(right, 20.0 * left) << "placed at 90 degrees, it sounds on the right: " << left << " " << right;
}

} // namespace momentvoicetest

namespace momentvoicetest {

// The moments' stream grant on a running core, before the music has asked for anything: the
// streaming manager is made then, and the three shared buffers go to the moments; shrinking the
// grant gives them back.
TEST_F(MomentVoiceTest, TheMomentsStreamGrantMakesTheStreamingManagerOnFirstUse)
{
    Sound::StreamingManager::DestroyInstance();
    ASSERT_EQ(Sound::StreamingManager::Peek(), nullptr);
    auto* manager = static_cast<CSTATEMGR_Moment*>(MomentSound::CreateManager());
    ASSERT_NE(manager, nullptr);
    manager->SetStreamCount(2, 3);
    Sound::StreamingManager* streams = Sound::StreamingManager::Peek();
    ASSERT_NE(streams, nullptr) << "the grant made the streaming manager";
    EXPECT_EQ(manager->BufferCount, 3);
    std::vector<uint32_t> ids = manager->FreeBuffers();
    std::sort(ids.begin(), ids.end());
    const std::vector<uint32_t> expected = {Sound::StreamingManager::StreamId(0), Sound::StreamingManager::StreamId(1),
                                            Sound::StreamingManager::StreamId(2)};
    EXPECT_EQ(ids, expected);
    for (int i = 0; i < Sound::StreamingManager::kStreamCount; ++i) {
        ASSERT_NE(streams->Record(i), nullptr);
        EXPECT_NE(streams->Record(i)->pool, nullptr) << i;
        EXPECT_EQ(streams->Record(i)->owner, manager) << i;
    }
    manager->SetStreamCount(1, 0);
    EXPECT_TRUE(manager->FreeBuffers().empty());
    for (int i = 0; i < Sound::StreamingManager::kStreamCount; ++i)
        EXPECT_EQ(streams->Record(i)->owner, nullptr) << i;
    delete manager;
    Sound::StreamingManager::DestroyInstance();
}

} // namespace momentvoicetest
