// A posted line end to end, headless: the speech content as the tools write it is loaded by the
// speech banks, the line becomes a sentence of the scheduler, the game-speech module plays it on
// the speech voice of a real audio core, and the sound output writes what it played to a WAV
// file. The file is silent before the line, then holds the chosen words' tones in their order,
// then is silent again. A line whose data asks for chirps is framed by radio chirps of the
// sound system's chirp bank: one as the line starts and one once it has ended.
// A stop waits a bounded time for the audio core to retire what was stopped.
#include "support/WavSamples.h"
#include "SpeechTestSupport.h"

#include "formats/audio/SpliceBankWriter.h"
#include "formats/speech/SpeechContentWriter.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/core/UCrc32.h"
#include "game/core/file/bFile.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/speech/GameSpeech.h"
#include "game/speech/SpeechBankOutput.h"
#include "game/speech/SpeechBanks.h"
#include "host/SoundOutput.h"
#include "packages/audiolibs/speech/SpeechSched.h"
#include "packages/zt/filesys/BigView.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string gEndToEndWav;
host::SoundDevice* EndToEndDevice()
{
    host::ClockSoundDeviceOptions o;
    o.wavPath = gEndToEndWav.c_str();
    return host::CreateClockSoundDevice(o);
}

// A device whose play cursor can be held: while it is, the audio core has nothing to mix and
// carries out none of the commands queued for it (a stopped phrase is not retired).
std::atomic<bool> gEndToEndCursorHeld{false};
class HoldableRing final : public host::SoundBuffer {
public:
    HoldableRing(const host::WaveFormat& format, uint32_t bytes) : mFormat(format), mRing(bytes) {}
    bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2) override
    {
        const uint32_t size = uint32_t(mRing.size());
        if (offset >= size || bytes > size)
            return false;
        const uint32_t first = std::min(bytes, size - offset);
        *part1 = mRing.data() + offset;
        *bytes1 = first;
        if (part2)
            *part2 = bytes > first ? mRing.data() : nullptr;
        if (bytes2)
            *bytes2 = bytes - first;
        return true;
    }
    bool Unlock(void*, uint32_t, void*, uint32_t) override { return true; }
    bool Play() override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mPlaying = true;
        mLast = std::chrono::steady_clock::now();
        return true;
    }
    bool GetCurrentPosition(uint32_t* play, uint32_t* write) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        const auto now = std::chrono::steady_clock::now();
        if (mPlaying && !gEndToEndCursorHeld.load())
            mFrames += std::chrono::duration<double>(now - mLast).count() * double(mFormat.sampleRate);
        mLast = now;
        const uint64_t ringFrames = mRing.size() / mFormat.BlockAlign();
        const uint64_t frames = uint64_t(mFrames);
        if (play)
            *play = uint32_t(frames % ringFrames) * mFormat.BlockAlign();
        if (write)
            *write = uint32_t((frames + mFormat.sampleRate / 100) % ringFrames) * mFormat.BlockAlign();
        return true;
    }
    uint32_t Size() const override { return uint32_t(mRing.size()); }

private:
    host::WaveFormat mFormat;
    std::vector<uint8_t> mRing;
    std::mutex mLock;
    bool mPlaying = false;
    double mFrames = 0.0;
    std::chrono::steady_clock::time_point mLast;
};
class HoldableDevice final : public host::SoundDevice {
public:
    bool SetCooperativeLevel() override { return true; }
    bool GetCaps(uint32_t* minSampleRate, uint32_t* maxSampleRate) override
    {
        *minSampleRate = 8000;
        *maxSampleRate = 48000;
        return true;
    }
    host::SoundBuffer* CreateBuffers(const host::WaveFormat& format, uint32_t ringBytes) override
    {
        if (format.channels != 2)
            return nullptr;
        return new HoldableRing(format, ringBytes);
    }
};
host::SoundDevice* HoldableEndToEndDevice() { return new HoldableDevice(); }

class EndToEndNeighbours : public SoundSystemNeighbours {};

// The candidate with the most power in frames [from, to) of channel 0.
float StrongestTone(const std::vector<int16_t>& s, int channels, int rate, size_t from, size_t to,
                    const std::vector<float>& candidates)
{
    float best = 0.0f;
    double bestPower = -1.0;
    for (float f : candidates) {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < to; ++i) {
            const double a = 2.0 * 3.14159265358979323846 * double(f) * double(i) / double(rate);
            re += s[i * size_t(channels)] * std::cos(a);
            im += s[i * size_t(channels)] * std::sin(a);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

struct EndToEndPort {
    explicit EndToEndPort(const char* port)
        : id(Pellian::Handler::Register(
              Pellian::Handler::ForMember(this, &EndToEndPort::On, MNotifySpeechStatus::kType, 0, true),
              UCrc32::HashString(port)))
    {
    }
    ~EndToEndPort() { Pellian::Handler::Unregister(&id); }
    void On(const Pellian::Message&) { ++count; }
    uint32_t id;
    int count = 0;
};

class SpeechEndToEndFixture : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        EventSys::Config config;
        config.allocator = &eventAllocator;
        config.queueSize[0] = config.queueSize[1] = 1024;
        config.queueSize[2] = config.queueSize[3] = 256;
        config.postOffice = 1;
        eventsUp = EventSys::Init(config);
        gEndToEndWav = (std::filesystem::path(::testing::TempDir()) / "nr_speech_end_to_end.wav").string();
        std::filesystem::remove(gEndToEndWav);
        previous = SetSoundSystemNeighbours(&neighbours);
        host::SetSoundDeviceFactory(&EndToEndDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        sound = new QvXSound();
        gSoundGlobals.soundSystem = sound;
        wrapper = new ZTAudioCoreWrapper();
        SpeechSched::ShutdownForTest();
    }
    void TearDown() override
    {
        if (wrapper) {
            wrapper->ShutdownCoreForTest();
            delete wrapper;
        }
        delete sound;
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        host::SetSoundDeviceFactory(nullptr);
        SetSoundSystemNeighbours(previous);
        SpeechSched::ShutdownForTest();
        if (eventsUp)
            EventSys::Shutdown();
        std::filesystem::remove(gEndToEndWav);
        gEndToEndCursorHeld = false;
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    void WriteContent(std::string path, const std::vector<uint8_t>& bytes)
    {
        for (char& c : path)
            if (c == '\\')
                c = '/';
        Write(path, bytes);
    }

    EventSys::EventAllocator eventAllocator;
    bool eventsUp = false;
    EndToEndNeighbours neighbours;
    SoundSystemNeighbours* previous = nullptr;
    QvXSound* sound = nullptr;
    ZTAudioCoreWrapper* wrapper = nullptr;
};

} // namespace

TEST_F(SpeechEndToEndFixture, APostedLinePlaysItsWordsInOrderAndNothingElse)
{
    ASSERT_TRUE(eventsUp);
    ASSERT_TRUE(wrapper->Init()); // the sound-event interface starts with the audio core

    nrtools::SpeechContentSpec spec;
    spec.lines = {"Spotted", "CallForBU"};
    spec.itemUnits = 40; // words of about 0.32 s
    const nrtools::SpeechContent content = nrtools::WriteSpeechContent(spec);
    const Speech::SpeechFileNames names = Speech::SpeechFileNames::Defaults();
    WriteContent(names.events, content.events);
    WriteContent(names.dresk, content.dresk);
    WriteContent(names.hdr, content.hdr);
    WriteContent(names.sth, content.sth);
    WriteContent(names.archive, content.archive);

    Speech::SpeechDataTable data;
    Speech::SpeechDataRecord record = SpeechTest::Record("CallForBU", 40);
    record.lifetimeSeconds = 10.0f;
    ASSERT_TRUE(data.Add(record));
    Speech::SpeechEventQueues queues;
    queues.Start(data);
    queues.Environment().now = 4000;
    Speech::SpeechBanks banks(queues);
    Speech::BankSpeechOutput output(banks);
    output.UseAudioCore(wrapper->GetSystem(), wrapper->GetPlugInRegistry(), wrapper->SendDescriptor(),
                        wrapper->GetMasterSubMix());
    Speech::SpeechMixIO io;
    io.outputs[2] = 32767; // the level of voice type 3
    EndToEndPort playStart("PlayStart");
    {
        Speech::GameSpeech module(queues, output);
        module.SetSpeechObject(&io);
        module.Load(0);
        bWaitForReads(nullptr);
        ASSERT_TRUE(banks.Registered()) << banks.Error();

        // A little silence first, then the line.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        SpeechTest::FakeSpeaker cop(3);
        uint32_t word = 5;
        ASSERT_EQ(queues.PostEvent(4, &word, Speech::FindSpeechEvent("CallForBU"), &cop), Speech::kPosted);
        queues.FlushScheduledEvents();
        ASSERT_EQ(queues.QueueAt(Speech::SpeechEventQueues::kReady).size(), 1u);
        const Speech::ScheduledSpeechEvent* e = queues.QueueAt(Speech::SpeechEventQueues::kReady).front();
        ASSERT_EQ(e->sampleNodes, 2);
        const uint32_t unit = uint32_t(spec.itemUnits) * 256;
        const int items[2] = {int(e->samples[0]->dataOffset / unit), int(e->samples[1]->dataOffset / unit)};
        const auto start = std::chrono::steady_clock::now();
        bool played = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) { // a bound far above the usual second
            queues.Environment().now += 67; // about a frame
            module.Service();
            played = played || module.IsPlaying();
            if (played && !module.IsPlaying())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        EXPECT_TRUE(played);
        EXPECT_EQ(playStart.count, 1);
        EXPECT_EQ(module.LinesPlayed(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        module.StopAll();

        wrapper->ShutdownCoreForTest();
        delete wrapper;
        wrapper = nullptr;

        int channels = 0, rate = 0;
        const std::vector<int16_t> s = testsupport::ReadWavSamples(gEndToEndWav, &channels, &rate);
        ASSERT_GT(channels, 0);
        ASSERT_GT(rate, 0);
        const size_t frames = s.size() / size_t(channels);
        // The sounding window: from the first to the last frame above a small threshold.
        size_t first = frames, last = 0;
        for (size_t i = 0; i < frames; ++i)
            if (std::abs(int(s[i * size_t(channels)])) > 200) {
                first = std::min(first, i);
                last = i;
            }
        ASSERT_LT(first, last);
        EXPECT_GT(first, size_t(rate) / 20) << "silent before the line";
        EXPECT_LT(last + size_t(rate) / 20, frames) << "silent after the line";
        // The window is the two words back to back (each a sample of its sentence part).
        const double words = 2.0 * double(nrtools::PhraseFrames(spec)) / double(spec.sampleRate);
        EXPECT_NEAR(double(last - first) / double(rate), words, 0.05);
        std::vector<float> tones;
        for (int k = 0; k < spec.itemsPerSet; ++k)
            tones.push_back(nrtools::PhraseTone(1, k));
        // Every 50-ms window of the first half holds the first word, of the second half the second.
        for (size_t w = first; w + size_t(rate) / 20 < last; w += size_t(rate) / 20) {
            const size_t centre = w + size_t(rate) / 40;
            const bool firstHalf = centre < first + (last - first) / 2;
            if (centre + size_t(rate) / 40 > first + (last - first) / 2 && centre < first + (last - first) / 2 + size_t(rate) / 40)
                continue; // the window holding the change
            EXPECT_EQ(StrongestTone(s, channels, rate, w, w + size_t(rate) / 20, tones),
                      nrtools::PhraseTone(1, items[firstHalf ? 0 : 1]))
                << w;
        }
        const size_t middle = first + (last - first) / 2;
        const size_t guard = size_t(rate) / 50;
        EXPECT_EQ(StrongestTone(s, channels, rate, first + guard, middle - guard, tones), nrtools::PhraseTone(1, items[0]));
        EXPECT_EQ(StrongestTone(s, channels, rate, middle + guard, last - guard, tones), nrtools::PhraseTone(1, items[1]));
    }
    queues.Stop();
}

TEST_F(SpeechEndToEndFixture, ALineThatAsksForChirpsIsFramedByThemAndNothingElseSounds)
{
    ASSERT_TRUE(eventsUp);
    // The whole sound system this time: its audio core and its splice manager play the chirps.
    delete wrapper;
    wrapper = nullptr;
    sound->Init();
    ZTAudioCoreWrapper* core = sound->GetWrapper();
    ASSERT_NE(core, nullptr);
    ASSERT_NE(Splicer::SpliceManager::Get(), nullptr);

    nrtools::SpeechContentSpec spec;
    spec.lines = {"Spotted", "CallForBU"};
    spec.itemUnits = 40;
    const nrtools::SpeechContent content = nrtools::WriteSpeechContent(spec);
    const Speech::SpeechFileNames names = Speech::SpeechFileNames::Defaults();
    WriteContent(names.events, content.events);
    WriteContent(names.dresk, content.dresk);
    WriteContent(names.hdr, content.hdr);
    WriteContent(names.sth, content.sth);
    WriteContent(names.archive, content.archive);

    // The chirp bank: one entry, one voice, a tone of its own far from the words' tones.
    constexpr float kChirpTone = 1000.0f;
    nrtools::SpeechContentSpec chirpSpec = spec;
    chirpSpec.itemUnits = 20; // about 0.16 s
    nrtools::SpliceBankDesc chirps;
    chirps.samples.push_back(nrtools::WritePhraseSample(chirpSpec, kChirpTone));
    chirps.samples.back().resize((chirps.samples.back().size() + 3) & ~size_t(3), 0);
    nrtools::SpliceVoiceDesc voice;
    voice.volume = 1.0f;
    chirps.entries.push_back({voice});
    const std::vector<uint8_t> chirpBank = nrtools::WriteSpliceBank(chirps);
    ASSERT_TRUE(Splicer::SpliceManager::Get()->LoadBank(chirpBank.data(), chirpBank.size(),
                                                         Speech::BankSpeechOutput::kChirpBank))
        << Splicer::SpliceManager::Get()->LastError();
    const double chirpSeconds = double(nrtools::PhraseFrames(chirpSpec)) / double(chirpSpec.sampleRate);

    Speech::SpeechDataTable data;
    Speech::SpeechDataRecord record = SpeechTest::Record("CallForBU", 40);
    record.lifetimeSeconds = 10.0f;
    record.chirps = 1;
    ASSERT_TRUE(data.Add(record));
    Speech::SpeechEventQueues queues;
    queues.Start(data);
    queues.Environment().now = 4000;
    Speech::SpeechBanks banks(queues);
    Speech::BankSpeechOutput output(banks);
    output.UseAudioCore(core->GetSystem(), core->GetPlugInRegistry(), core->SendDescriptor(), core->GetMasterSubMix());
    Speech::SpeechMixIO io;
    io.outputs[2] = 32767;  // the level of voice type 3
    io.outputs[13] = 32767; // the chirps' volume
    int chirpsStarted = 0;
    {
        Speech::GameSpeech module(queues, output);
        module.SetSpeechObject(&io);
        module.Load(0);
        bWaitForReads(nullptr);
        ASSERT_TRUE(banks.Registered()) << banks.Error();

        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        SpeechTest::FakeSpeaker cop(3);
        uint32_t word = 5;
        ASSERT_EQ(queues.PostEvent(4, &word, Speech::FindSpeechEvent("CallForBU"), &cop), Speech::kPosted);
        queues.FlushScheduledEvents();
        const auto start = std::chrono::steady_clock::now();
        bool played = false;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) { // a bound far above the usual second
            queues.Environment().now += 67;
            module.Service();
            played = played || module.IsPlaying();
            if (played && !module.IsPlaying() && !module.ChirpPlaying() && module.ChirpsStarted() >= 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        EXPECT_TRUE(played);
        chirpsStarted = module.ChirpsStarted();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        module.StopAll();
    }
    queues.Stop();
    EXPECT_EQ(chirpsStarted, 2); // one with the line, one after it

    // The WAV is complete once the sound system (its splices, then its audio core) has gone. The
    // core's output thread ends with it, so no later test meets it still running.
    sound->ShutdownForTest();
    delete sound;
    sound = nullptr;
    gSoundGlobals.soundSystem = nullptr;

    int channels = 0, rate = 0;
    const std::vector<int16_t> s = testsupport::ReadWavSamples(gEndToEndWav, &channels, &rate);
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    const size_t frames = s.size() / size_t(channels);
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i)
        if (std::abs(int(s[i * size_t(channels)])) > 200) {
            first = std::min(first, i);
            last = i;
        }
    ASSERT_LT(first, last);
    EXPECT_GT(first, size_t(rate) / 20) << "silent before the line";
    EXPECT_LT(last + size_t(rate) / 20, frames) << "silent after the last chirp";

    std::vector<float> tones{kChirpTone};
    for (int k = 0; k < spec.itemsPerSet; ++k)
        tones.push_back(nrtools::PhraseTone(1, k));
    const size_t window = size_t(rate) / 25; // 40 ms
    // The opening chirp sounds with the first word; the closing chirp sounds alone at the end.
    const double words = 2.0 * double(nrtools::PhraseFrames(spec)) / double(spec.sampleRate);
    const double span = double(last - first) / double(rate);
    // The output runs on the wall clock: on a loaded machine (a sanitizer run beside others) its
    // passes come late and the sound written falls short of the full length, so only a quarter of
    // the chirp is asked to sound after the words; the last window below must still be the chirp.
    EXPECT_GT(span, words + chirpSeconds * 0.25) << "the closing chirp follows the words";
    EXPECT_LT(span, words + chirpSeconds + 0.15);
    EXPECT_EQ(StrongestTone(s, channels, rate, last - window, last, tones), kChirpTone) << "the last sound is a chirp";
    // The opening chirp: the chirp tone is clearly present in the first window, beside a word.
    auto power = [&](float f, size_t from, size_t to) {
        double re = 0.0, im = 0.0;
        for (size_t i = from; i < to; ++i) {
            const double a = 2.0 * 3.14159265358979323846 * double(f) * double(i) / double(rate);
            re += s[i * size_t(channels)] * std::cos(a);
            im += s[i * size_t(channels)] * std::sin(a);
        }
        return re * re + im * im;
    };
    const double opening = power(kChirpTone, first, first + window);
    const double quiet = power(kChirpTone, first + size_t(words * 0.5 * rate), first + size_t(words * 0.5 * rate) + window);
    EXPECT_GT(opening, 20.0 * quiet) << "a chirp opens the line";
}

// A stop waits for the audio core to retire the stopped phrases, but only so long: ten waits of
// 60 ms. A core that retires them ends the wait early; one that does not (its device holds
// still, so it mixes nothing and carries out no command) is reported, and the stop goes on after
// the bound. Once the device moves again the core retires the phrase.
TEST_F(SpeechEndToEndFixture, AStopWaitsForTheVoiceWithABoundAndReportsWhenItHasNotStopped)
{
    ASSERT_TRUE(eventsUp);
    EXPECT_EQ(Speech::BankSpeechOutput::kStopWaits, 10);
    EXPECT_EQ(Speech::BankSpeechOutput::kStopWaitMs, 60);
    nrtools::SpeechContentSpec spec;
    spec.lines = {"Spotted", "CallForBU"};
    spec.itemUnits = 120; // words of about 1 s: a phrase is still playing when it is stopped
    const nrtools::SpeechContent content = nrtools::WriteSpeechContent(spec);
    const Speech::SpeechFileNames names = Speech::SpeechFileNames::Defaults();
    WriteContent(names.events, content.events);
    WriteContent(names.dresk, content.dresk);
    WriteContent(names.hdr, content.hdr);
    WriteContent(names.sth, content.sth);
    WriteContent(names.archive, content.archive);
    const zt::core::BigView view(content.archive.data(), content.archive.size());
    uint64_t offset = 0, size = 0;
    ASSERT_NE(view.FindEntry(nrtools::SpeechBankDataName(1).c_str(), &offset, &size), nullptr);
    const uint32_t unit = uint32_t(spec.itemUnits) * 256;
    const int bound = Speech::BankSpeechOutput::kStopWaits * Speech::BankSpeechOutput::kStopWaitMs;

    host::SetSoundDeviceFactory(&HoldableEndToEndDevice);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a core that mixes nothing does not retire the stopped phrase"
                          : "a core that mixes retires the stopped phrase");
        gEndToEndCursorHeld = false;
        if (!wrapper)
            wrapper = new ZTAudioCoreWrapper();
        ASSERT_TRUE(wrapper->Init());
        Speech::SpeechDataTable data;
        ASSERT_TRUE(data.Add(SpeechTest::Record("CallForBU", 40)));
        Speech::SpeechEventQueues queues;
        queues.Start(data);
        Speech::SpeechBanks banks(queues);
        {
            Speech::BankSpeechOutput output(banks);
            output.UseAudioCore(wrapper->GetSystem(), wrapper->GetPlugInRegistry(), wrapper->SendDescriptor(),
                                wrapper->GetMasterSubMix());
            // Without a voice there is nothing to wait for.
            EXPECT_TRUE(output.WaitForVoiceStop(Speech::BankSpeechOutput::kStopWaits,
                                                Speech::BankSpeechOutput::kStopWaitMs));
            banks.Load(names, 0);
            bWaitForReads(nullptr);
            ASSERT_EQ(banks.Archive().size(), content.archive.size());
            Speech::ISpeechVoice* voice = output.CreateVoice();
            ASSERT_NE(voice, nullptr);
            voice->SetClock(0.0);
            ASSERT_GT(voice->Stream(offset, unit), 0.5f);
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the phrase is sounding
            gEndToEndCursorHeld = held;
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // what the core had mixed has played
            voice->Stop();

            ::testing::internal::CaptureStdout();
            const auto start = std::chrono::steady_clock::now();
            const bool settled =
                output.WaitForVoiceStop(Speech::BankSpeechOutput::kStopWaits, Speech::BankSpeechOutput::kStopWaitMs);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const std::string said = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(settled, !held);
            if (!held) {
                EXPECT_LT(ms, double(bound)) << "the wait ends once the core has retired the phrase";
                EXPECT_EQ(said, "");
            } else {
                EXPECT_GE(ms, double(bound)) << "every wait is taken before giving up";
                // (its line names the waits' sum; a bound far above it, for a loaded machine's late wake-ups)
                EXPECT_LT(ms, 10.0 * double(bound)) << "and no more than that";
                EXPECT_NE(said.find("had not stopped after " + std::to_string(bound) + " ms"), std::string::npos)
                    << said;
                // The device moves again: the core carries out the stop and retires the phrase.
                gEndToEndCursorHeld = false;
                EXPECT_TRUE(output.WaitForVoiceStop(100, 20));
            }
        }
        queues.Stop();
        wrapper->ShutdownCoreForTest();
        delete wrapper;
        wrapper = nullptr;
    }
}
