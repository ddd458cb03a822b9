#pragma once
// The whole sound system for the tests that hear what it mixes: the event system (for the message
// ports), the demo attributes, the demo's sound content with its mix map in a fresh content root,
// the output on the stepped sound clock writing a WAV file, and the sound system started as the
// program starts it (through the game's audio seam: the audio modules and the asset manager, then
// the sound system on its audio core, then its load stage) and taken down again (the stage
// unloaded, the moments' voices, the audio core with its shared streams and its output, the sound
// system and the asset manager).
#include "demo/DemoAttributes.h"
#include "demo/DemoAudio.h"
#include "demo/DemoMixMap.h"
#include "formats/MixMapWriter.h"
#include "game/audio/AudioAssetManager.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundListener.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/moments/MomentVoice.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "host/SoundClock.h"
#include "host/SoundOutput.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wholesound {

constexpr float kFrame = 1.0f / 60.0f;

// The WAV file the next output device writes.
inline std::string& WavPath()
{
    static std::string path;
    return path;
}
inline host::SoundDevice* WavDevice()
{
    host::ClockSoundDeviceOptions o;
    o.wavPath = WavPath().c_str();
    return host::CreateClockSoundDevice(o);
}

class WholeSoundSystem : public fstest::DiskRoot {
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
        host::SetSoundDeviceFactory(&WavDevice);
        gSoundGlobals = SoundGlobals();
        gSoundSwitches = SoundSwitches();
        Sound::ResetListeners();
    }
    void TearDown() override
    {
        StopSoundSystem();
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
    // A content file under the root, by the path the sound system names it.
    void WriteContent(std::string path, const std::vector<uint8_t>& bytes)
    {
        for (char& c : path)
            if (c == '\\')
                c = '/';
        Write(path, bytes);
    }
    // The demo's sound content and its mix map; without the engines' recordings and the music the
    // cars' engines stay silent and no music plays.
    void WriteSoundContent(bool enginesAndMusic)
    {
        for (const auto& [path, bytes] : nrtools::DemoEngineFiles())
            if (enginesAndMusic || (path.rfind("sound\\Engine\\", 0) != 0 && path.rfind("sound\\PFData\\", 0) != 0))
                WriteContent(path, bytes);
        WriteContent(nrtools::kDemoMixMapPath, nrtools::WriteMixMap(nrtools::DemoMixMap()));
    }
    // The audio modules, the asset manager and the sound system on its audio core, the output on
    // the stepped clock writing `wav` (its frame 0 here).
    void StartSoundSystem(const std::string& wav)
    {
        WavPath() = wav;
        std::filesystem::remove(wav);
        host::SetSoundClockStepped(true);
        IAudio& audio = Seam<IAudio>::Get();
        audio.CreateAudioModuleManager();
        ASSERT_NE(QvXUlmtManager::Get(), nullptr);
        audio.CreateGameSoundSystem();
        sound = QvXSound::Get();
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(sound->GetWrapper(), nullptr);
    }
    // The sound's load stage as the game runs it: its event files, attributes and assets, then the
    // commit, where the state managers start and the mix map is read.
    void LoadStage()
    {
        Seam<IAudio>::Get().InitializeSoundLoadStage();
        bWaitForReads(nullptr);
        ASSERT_NE(gSoundGlobals.mixMapData, nullptr) << "the mix map is read at the commit";
    }
    void StopSoundSystem()
    {
        Sound::RemoveMomentVoices();
        if (QvXSound* s = QvXSound::Get()) {
            s->UnloadTrackAudio();
            s->UnloadFrontEndAudio();
            s->UnloadRegionAudio();
            if (s->GetWrapper() != nullptr)
                s->GetWrapper()->ShutdownCoreForTest();
            QvXSound::DestroyInstanceForTest();
        }
        QvXUlmtManager::DestroyInstanceForTest();
        sound = nullptr;
    }
    // One frame of sound: the sound system's update, then the frame's sixtieth of a second mixed.
    void Frame()
    {
        sound->Update(kFrame);
        bWaitForReads(nullptr);
        host::AdvanceSoundClock(16666667);
        ++frames;
    }

    EventSys::EventAllocator eventAllocator;
    bool eventsUp = false;
    bool vaultLoaded = false;
    std::vector<uint8_t> pack;
    QvXSound* sound = nullptr;
    int frames = 0; // since the fixture began
};

} // namespace wholesound
