// The whole sound system started and stopped over and over in one process, as a program that
// leaves a game and comes back does: the sound system with its real audio core, asset manager,
// state managers and dynamic mixer through its load stage on the demo's sound content, the output
// on the stepped sound clock writing a WAV file per start. Each start plays a front-end sound,
// heard at its tone in that start's WAV; every stop gives back what its start took from the audio
// heaps, so the twentieth start finds them as the first did.
#include "demo/DemoAttributes.h"
#include "demo/DemoAudio.h"
#include "demo/DemoFrontEnd.h"
#include "demo/DemoMixMap.h"
#include "formats/MixMapWriter.h"
#include "game/audio/AudioAssetManager.h"
#include "game/audio/AudioMemory.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/main/FrontEndSound.h"
#include "game/audio/moments/MomentVoice.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/core/memory/MemoryQueries.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "host/SoundClock.h"
#include "host/SoundOutput.h"
#include "support/WavSamples.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace soundrestart {

constexpr float kRestartFrame = 1.0f / 60.0f;

std::string gRestartWav;
host::SoundDevice* RestartDevice()
{
    host::ClockSoundDeviceOptions o;
    o.wavPath = gRestartWav.c_str();
    return host::CreateClockSoundDevice(o);
}

class SoundSystemRestart : public fstest::DiskRoot {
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
        ASSERT_TRUE(eventsUp);
        pack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        vaultLoaded = true;
        host::SetSoundDeviceFactory(&RestartDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        Sound::ResetListeners();
        for (auto [path, bytes] : nrtools::DemoEngineFiles()) {
            for (char& c : path)
                if (c == '\\')
                    c = '/';
            Write(path, bytes);
        }
        Write(nrtools::kDemoMixMapPath, nrtools::WriteMixMap(nrtools::DemoMixMap()));
    }
    void TearDown() override
    {
        Stop();
        host::SetSoundDeviceFactory(nullptr);
        host::SetSoundClockStepped(false);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        Sound::ResetListeners();
        if (vaultLoaded) {
            EXPECT_TRUE(attribtest::UnloadDbVault());
        }
        if (eventsUp)
            EventSys::Shutdown();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }
    // The sound system started as the program starts it (through the game's audio seam), on the
    // stepped clock, writing `wav`, through its load stage.
    void Start(const std::string& wav)
    {
        gRestartWav = wav;
        std::filesystem::remove(gRestartWav);
        host::SetSoundClockStepped(true);
        IAudio& audio = Seam<IAudio>::Get();
        audio.CreateAudioModuleManager();
        ASSERT_NE(QvXUlmtManager::Get(), nullptr);
        audio.CreateGameSoundSystem();
        sound = QvXSound::Get();
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->GetWrapper(), nullptr);
        audio.InitializeSoundLoadStage();
        bWaitForReads(nullptr);
    }
    // The sound system taken down: the stage unloaded, the moments' voices, the shared streams,
    // the audio core and its output ended, the system and the asset manager gone.
    void Stop()
    {
        Sound::RemoveMomentVoices();
        if (QvXSound* s = QvXSound::Get()) {
            s->UnloadTrackAudio();
            s->UnloadFrontEndAudio();
            s->UnloadRegionAudio();
            Sound::StreamingManager::DestroyInstance();
            if (s->GetWrapper() != nullptr)
                s->GetWrapper()->ShutdownCoreForTest();
            QvXSound::DestroyInstanceForTest();
        }
        QvXUlmtManager::DestroyInstanceForTest();
        sound = nullptr;
    }
    void Frame()
    {
        sound->Update(kRestartFrame);
        bWaitForReads(nullptr);
        host::AdvanceSoundClock(16666667);
    }

    EventSys::EventAllocator eventAllocator;
    bool eventsUp = false;
    bool vaultLoaded = false;
    std::vector<uint8_t> pack;
    QvXSound* sound = nullptr;
};

// The front-end sound's tone in a start's WAV: its level over `seconds` from `from`, on both
// channels together.
double FrontEndToneLevel(const std::string& wav, double from, double seconds)
{
    int channels = 0, rate = 0;
    const std::vector<int16_t> samples = testsupport::ReadWavSamples(wav, &channels, &rate);
    if (channels <= 0 || rate <= 0)
        return -1.0;
    std::vector<double> mono(samples.size() / size_t(channels));
    for (size_t i = 0; i < mono.size(); ++i) {
        double v = 0.0;
        for (int c = 0; c < channels; ++c)
            v += samples[i * size_t(channels) + size_t(c)];
        mono[i] = v / channels;
    }
    const double tone = nrtools::kDemoFrontEndToneBase + nrtools::kDemoFrontEndToneStep * nrtools::kDemoSoundAccept;
    return testsupport::ToneLevel(mono, double(rate), from, seconds, tone);
}

TEST_F(SoundSystemRestart, TwentyStartsEachPlayASoundAndTheHeapsEndAsAfterTheFirst)
{
    constexpr int kStarts = 20;
    constexpr int kFramesBeforeTheSound = 10;
    int64_t audioAfterFirst = 0, coreAfterFirst = 0;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const std::string wav =
            (std::filesystem::path(::testing::TempDir()) / ("nr_sound_restart_" + std::to_string(start) + ".wav"))
                .string();
        Start(wav);
        if (HasFatalFailure())
            return;
        for (int f = 0; f < kFramesBeforeTheSound; ++f)
            Frame();
        const int played = FrontEndSound::Played();
        sound->ForwardToController(int32_t(nrtools::kDemoSoundAccept));
        EXPECT_EQ(FrontEndSound::Played(), played + 1) << "the front-end sound did not start";
        for (int f = 0; f < 30; ++f)
            Frame();
        Stop();
        // Heard at its tone from the cue on, and not before it.
        const double cue = double(kFramesBeforeTheSound) * double(kRestartFrame);
        const double heard = FrontEndToneLevel(wav, cue, 0.2);
        const double before = FrontEndToneLevel(wav, 0.0, cue);
        std::filesystem::remove(wav);
        EXPECT_GT(heard, 500.0) << "the front-end sound was not heard (level " << heard << ")";
        EXPECT_LT(before, 50.0) << "a tone before the cue";
        if (start == 1) {
            audioAfterFirst = bCountFreeMemory(AudioMemory::kAudioPool);
            coreAfterFirst = bCountFreeMemory(AudioMemory::kVodoPool);
        }
    }
    // Every stop gave back what its start took (before: the audio core's heap lost the three
    // shared streams' 384 KB a start, so the ninth start ran out of it, and the audio heap lost
    // the asset manager with its event files).
    EXPECT_EQ(bCountFreeMemory(AudioMemory::kAudioPool), audioAfterFirst);
    EXPECT_EQ(bCountFreeMemory(AudioMemory::kVodoPool), coreAfterFirst);
}

} // namespace soundrestart
