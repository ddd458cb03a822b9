// The speech voice on the real audio core, headless: a phrase of the bank archive plays through
// the master submix into the sound output, which writes what it plays to a WAV file; the file
// holds the phrase's tone and nothing before the phrase started.
#include "support/WavSamples.h"
#include "formats/speech/SpeechContentWriter.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/speech/SpeechVoice.h"
#include "host/SoundOutput.h"
#include "packages/zt/filesys/BigView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string gSpeechVoiceWav;
host::SoundDevice* SpeechVoiceDevice()
{
    host::ClockSoundDeviceOptions o;
    o.wavPath = gSpeechVoiceWav.c_str();
    return host::CreateClockSoundDevice(o);
}

class SpeechVoiceNeighbours : public SoundSystemNeighbours {};

// The power of frequency f in the first channel of interleaved samples.
double SpeechTonePower(const std::vector<int16_t>& s, int channels, int rate, double f)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i * size_t(channels) < s.size(); ++i) {
        const double a = 2.0 * 3.14159265358979323846 * f * double(i) / double(rate);
        re += s[i * size_t(channels)] * std::cos(a);
        im += s[i * size_t(channels)] * std::sin(a);
    }
    return re * re + im * im;
}

} // namespace

TEST(SpeechVoiceOnTheAudioCore, APhraseOfTheArchiveSoundsInTheOutput)
{
    gSpeechVoiceWav = (std::filesystem::path(::testing::TempDir()) / "nr_speech_voice.wav").string();
    std::filesystem::remove(gSpeechVoiceWav);
    SpeechVoiceNeighbours neighbours;
    SoundSystemNeighbours* previous = SetSoundSystemNeighbours(&neighbours);
    host::SetSoundDeviceFactory(&SpeechVoiceDevice);
    gSoundGlobals = SoundGlobals();
    gSoundSwitches = SoundSwitches();
    auto* sound = new QvXSound();
    gSoundGlobals.soundSystem = sound;
    auto* wrapper = new ZTAudioCoreWrapper();
    ASSERT_TRUE(wrapper->Init());

    nrtools::SpeechContentSpec spec;
    spec.lines = {"Spotted", "CallForBU"};
    spec.itemUnits = 60; // a word of about 0.48 s
    const nrtools::SpeechContent content = nrtools::WriteSpeechContent(spec);
    const zt::core::BigView view(content.archive.data(), content.archive.size());
    uint64_t offset = 0, size = 0;
    ASSERT_NE(view.FindEntry(nrtools::SpeechBankDataName(1).c_str(), &offset, &size), nullptr);

    Speech::AudioCoreSpeechVoice* voice = Speech::AudioCoreSpeechVoice::Create(
        content.archive, wrapper->GetSystem(), wrapper->GetPlugInRegistry(), wrapper->SendDescriptor(),
        wrapper->GetMasterSubMix());
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->Position(), -1.0f);
    EXPECT_TRUE(voice->AtEnd(-1.0f));
    // A phrase outside the archive is not played.
    EXPECT_EQ(voice->Stream(content.archive.size() - 8, 64), 0.0f);
    const uint32_t unit = uint32_t(spec.itemUnits) * 256;
    const float word = float(nrtools::PhraseFrames(spec)) / float(spec.sampleRate);

    // The line's end follows the game clock, not the device: stepped a frame at a time without
    // waiting (the device has mixed next to nothing), a two-word line ends on the same frame on
    // every run, and a pause holds its position.
    int frames[2] = {};
    for (int run = 0; run < 2; ++run) {
        const double t0 = 100.0 + 10.0 * run;
        voice->SetClock(t0);
        voice->Stream(offset + unit, unit);
        const float line = voice->Stream(offset + unit, unit);
        EXPECT_NEAR(line, 2.0f * word, 2e-4f);
        double clock = t0;
        int frame = 0;
        while (frame < 1000 && !voice->AtEnd(-1.0f)) {
            EXPECT_TRUE(voice->PlayFlag());
            EXPECT_NEAR(voice->Position(), float(frame) / 60.0f, 1e-4f);
            if (frame == 10) {
                voice->SetPaused(true);
                clock += 5.0;
                voice->SetClock(clock);
                EXPECT_NEAR(voice->Position(), 10.0f / 60.0f, 1e-4f) << "a paused line holds its place";
                voice->SetPaused(false);
            }
            ++frame;
            clock += 1.0 / 60.0;
            voice->SetClock(clock);
        }
        EXPECT_NEAR(float(frame), line * 60.0f, 1.0f);
        frames[run] = frame;
        voice->Stop();
        EXPECT_TRUE(voice->AtEnd(-1.0f));
        EXPECT_EQ(voice->Position(), -1.0f);
    }
    EXPECT_EQ(frames[0], frames[1]);

    voice->SetClock(0.0);
    const float seconds = voice->Stream(offset + unit, unit); // the second word of line 1
    EXPECT_NEAR(seconds, word, 1e-4f);
    voice->SetLevels(1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(voice->PlayFlag());
    const auto start = std::chrono::steady_clock::now();
    while (!voice->AtEnd(-1.0f) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        voice->SetClock(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    EXPECT_TRUE(voice->AtEnd(-1.0f));
    EXPECT_FALSE(voice->PlayFlag());
    // A phrase stopped midway is retired by the audio core soon after.
    EXPECT_GT(voice->Stream(offset, unit), 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    voice->Stop();
    EXPECT_TRUE(voice->AtEnd(-1.0f));
    const auto stopped = std::chrono::steady_clock::now();
    while (!voice->StopSettled() && std::chrono::steady_clock::now() - stopped < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(voice->StopSettled());
    delete voice;
    wrapper->ShutdownCoreForTest();
    delete wrapper;
    delete sound;
    gSoundGlobals = SoundGlobals();
    gSoundSwitches = SoundSwitches();
    host::SetSoundDeviceFactory(nullptr);
    SetSoundSystemNeighbours(previous);

    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(gSpeechVoiceWav, &channels, &rate);
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    ASSERT_FALSE(samples.empty());
    int peak = 0;
    for (int16_t v : samples)
        peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 1000);
    const double mine = SpeechTonePower(samples, channels, rate, nrtools::PhraseTone(1, 1));
    // The first word sounded only briefly before its stop: the second word's tone dominates.
    EXPECT_GT(mine, 4.0 * SpeechTonePower(samples, channels, rate, nrtools::PhraseTone(1, 0)));
    EXPECT_GT(mine, 20.0 * SpeechTonePower(samples, channels, rate, nrtools::PhraseTone(1, 2)));
    std::filesystem::remove(gSpeechVoiceWav);
}

namespace {

// Plays a low and a high tone back to back through a speech voice on a fresh audio core, whose
// lines go to the speech submix with `gain` and to the radio-effect bus with `radioSend`; the
// samples the output wrote, interleaved.
std::vector<int16_t> SpeechBusesRender(const std::string& wav, float gain, float radioSend, double low, double high,
                                       int* channels, int* rate)
{
    gSpeechVoiceWav = wav;
    std::filesystem::remove(gSpeechVoiceWav);
    SpeechVoiceNeighbours neighbours;
    SoundSystemNeighbours* previous = SetSoundSystemNeighbours(&neighbours);
    host::SetSoundDeviceFactory(&SpeechVoiceDevice);
    gSoundGlobals = SoundGlobals();
    gSoundSwitches = SoundSwitches();
    auto* sound = new QvXSound();
    gSoundGlobals.soundSystem = sound;
    auto* wrapper = new ZTAudioCoreWrapper();
    std::vector<int16_t> samples;
    if (wrapper->Init()) {
        nrtools::SpeechContentSpec spec;
        spec.itemUnits = 40;
        std::vector<uint8_t> archive = nrtools::WritePhraseSample(spec, float(low));
        const uint32_t first = uint32_t(archive.size());
        const std::vector<uint8_t> second = nrtools::WritePhraseSample(spec, float(high));
        archive.insert(archive.end(), second.begin(), second.end());
        EXPECT_NE(wrapper->SpeechSubMix(), nullptr);
        EXPECT_NE(wrapper->RadioEffectBus(), nullptr);
        // Asked again, the same buses.
        EXPECT_EQ(wrapper->SpeechSubMix(), wrapper->SpeechSubMix());
        EXPECT_EQ(wrapper->RadioEffectBus(), wrapper->RadioEffectBus());
        Speech::AudioCoreSpeechVoice* voice = Speech::AudioCoreSpeechVoice::Create(
            archive, wrapper->GetSystem(), wrapper->GetPlugInRegistry(), wrapper->SendDescriptor(),
            wrapper->SpeechSubMix(), wrapper->RadioEffectBus());
        EXPECT_NE(voice, nullptr);
        if (voice != nullptr) {
            voice->SetLevels(gain, radioSend, 0.0f);
            voice->SetClock(0.0);
            EXPECT_GT(voice->Stream(0, first), 0.0f);
            EXPECT_GT(voice->Stream(first, uint32_t(second.size())), 0.0f);
            const auto start = std::chrono::steady_clock::now();
            while (!voice->AtEnd(-1.0f) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                voice->SetClock(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
            // The line's end follows the game clock; the output may lag it a little.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            voice->Stop();
            const auto stopped = std::chrono::steady_clock::now();
            while (!voice->StopSettled() && std::chrono::steady_clock::now() - stopped < std::chrono::seconds(5))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            delete voice;
        }
        wrapper->ShutdownCoreForTest();
        samples = testsupport::ReadWavSamples(gSpeechVoiceWav, channels, rate);
    } else {
        ADD_FAILURE() << "no audio core";
    }
    delete wrapper;
    delete sound;
    gSoundGlobals = SoundGlobals();
    gSoundSwitches = SoundSwitches();
    host::SetSoundDeviceFactory(nullptr);
    SetSoundSystemNeighbours(previous);
    std::filesystem::remove(gSpeechVoiceWav);
    return samples;
}

} // namespace

// A line reaches the output through the speech submix as it is, and through the radio-effect bus
// with the band of a radio: a 150 Hz tone sounds as loud as a 1500 Hz one on the dry path, and
// far below it on the radio path (the bus cuts below 400 Hz); with both sends shut, silence.
TEST(SpeechVoiceOnTheAudioCore, TheLineFeedsTheSpeechSubmixAndTheRadioBusWithItsBand)
{
    const std::string base = (std::filesystem::path(::testing::TempDir()) / "nr_speech_buses").string();
    constexpr double kLow = 150.0, kHigh = 1500.0;
    struct Case {
        const char* name;
        float gain, radio;
    };
    double low[3] = {}, high[3] = {};
    int peaks[3] = {};
    const Case cases[3] = {{"dry", 1.0f, 0.0f}, {"radio", 0.0f, 1.0f}, {"shut", 0.0f, 0.0f}};
    for (int i = 0; i < 3; ++i) {
        int channels = 0, rate = 0;
        const std::vector<int16_t> samples =
            SpeechBusesRender(base + "_" + cases[i].name + ".wav", cases[i].gain, cases[i].radio, kLow, kHigh, &channels, &rate);
        ASSERT_GT(channels, 0) << cases[i].name;
        ASSERT_GT(rate, 0) << cases[i].name;
        for (int16_t v : samples)
            peaks[i] = std::max(peaks[i], std::abs(int(v)));
        low[i] = SpeechTonePower(samples, channels, rate, kLow);
        high[i] = SpeechTonePower(samples, channels, rate, kHigh);
    }
    EXPECT_GT(peaks[0], 1000);
    EXPECT_GT(peaks[1], 1000);
    EXPECT_LT(peaks[2], 50);
    // Dry: both tones alike (within a factor 2 in amplitude).
    EXPECT_LT(low[0], 4.0 * high[0]);
    EXPECT_LT(high[0], 4.0 * low[0]);
    // Radio: the low tone more than 15 dB below the high one.
    EXPECT_GT(high[1], 30.0 * low[1]);
    // The high tone passes the radio's band nearly whole.
    EXPECT_GT(high[1], 0.25 * high[0]);
}
