#pragma once
// ZTAudioCoreWrapper: the game's hold on the audio core. It creates the audio-core system with its
// lock (the sound-event interface's mutex), the sound-event interface's memory, the "big:" archive
// device, registers the plug-ins the game uses, builds the mastering voice ("VODO Mastering Voice":
// the master SubMix feeding the output), starts the legacy stream service and creates the submix
// manager. Each frame it checks whether the speaker configuration or the audio-quality option
// changed and, if so, re-applies the master levels under a system pause (audio game-state flag 16).
// The sound system creates one wrapper and keeps it for the program's life.
#include "game/audio/AudioMemory.h"
#include "game/audio/world/ReverbVoices.h"
#include "packages/audiocore/Request.h"

#include <atomic>
#include <cstdint>

namespace zt::audio::core {
class System;
class PlugInRegistry;
struct PlugIn;
struct PlugInDescriptor;
struct Voice;
} // namespace zt::audio::core
namespace zt::core {
class BigHandler;
}

class ZTAudioCoreWrapper;
class VodoSampleBankManager;
class QvXS_StreamManager;

// The submix manager: holds the world and wall reverbs, their five LFOs and the "LFO Timer"
// request that ticks them.
class vodoSubMixMgr : public AudioMemBase {
public:
    explicit vodoSubMixMgr(ZTAudioCoreWrapper* wrapper);
    // Releases the reverbs (while the audio core still exists).
    ~vodoSubMixMgr() override;

    // Builds both reverbs, connects the wall reverb to the world reverb, sets up the LFOs,
    // submits the "LFO Timer" request and makes the world reverb's SubMix the one module players
    // send to. False when the reverbs cannot be built (none is kept).
    bool SetUpReverbs();
    // Clears the module players' reverb, cancels the request and destroys the reverbs' voices;
    // nothing when they do not exist.
    void ReleaseReverbs();

    ZTAudioCoreWrapper* wrapper;
    zt::audio::core::Request lfoRequest{};
    Sound::ReverbLfo lfos[Sound::kReverbLfoCount];
    vodoWorldVerb* worldVerb = nullptr;
    vodoWallVerb* wallVerb = nullptr;
    // LFO ticks run (on the output thread; for tests and the run report).
    std::atomic<uint32_t> lfoTicks{0};
};

class ZTAudioCoreWrapper : public AudioMemBase {
public:
    static constexpr uint32_t kCommandBufferBytes = 0x40000;
    static constexpr const char* kMasteringVoiceName = "VODO Mastering Voice";
    static constexpr const char* kMasterSubMixName = "Master";
    // Data-layer integer of the speaker configuration; display option of the audio quality.
    static constexpr int32_t kSpeakerSettingId = 5061;
    static constexpr int kQualityOption = 30;

    ZTAudioCoreWrapper();
    ~ZTAudioCoreWrapper() override;
    // Tests only (the program keeps the core for its life): destroys the legacy service voice and
    // the mastering voice, waits (bounded) for the output thread to end, frees the audio-core
    // system and forgets the sound-event interface's state.
    void ShutdownCoreForTest();

    // Creates the sound-event slot pool first, then (unless sound is off, which returns false)
    // the whole audio-core set-up. True when the wrapper is ready.
    bool Init();
    // Once per frame: when the speaker setting or the quality option changed, re-applies the
    // master levels with audio game-state flag 16 raised around the change.
    void Update();
    // True when the speaker setting or the quality option changed (the speaker setting is
    // re-read and stored when it did).
    bool CheckSpeakerConfig();
    // Output gain 3.0 for speaker setting 1 when boost is available, else 1.0; sample rate 48000
    // with the quality option on, else 22050; both sent to the output under the system lock.
    int32_t ApplyMasterLevels(int32_t speakerSetting);

    // A SubMix voice of the wrapper feeding the master SubMix (for example the radio-effect bus):
    // its SubMix instance, or null. `mixOrder` must be below 255.
    zt::audio::core::PlugIn* CreateSubMixVoice(const char* name, uint8_t mixOrder, uint8_t channels,
                                               zt::audio::core::Voice** voiceOut = nullptr);

    // The police radio's two buses, made on first use and kept while the audio core runs (null
    // without one): the speech submix (six channels into the master submix) that every line and
    // radio chirp feeds, and the radio-effect bus (one channel: a high-pass and a low-pass
    // Butterworth filter leave the band of a radio, into the master submix) that a line asking
    // for the radio effect also feeds.
    static constexpr const char* kSpeechSubMixName = "Speech";
    static constexpr const char* kRadioBusName = "Radio effect";
    static constexpr uint8_t kSpeechBusMixOrder = 150;
    static constexpr float kRadioLowCut = 400.0f, kRadioHighCut = 3200.0f;
    zt::audio::core::PlugIn* SpeechSubMix();
    zt::audio::core::PlugIn* RadioEffectBus();

    zt::audio::core::System* GetSystem() const { return mSystem; }
    zt::audio::core::PlugInRegistry* GetPlugInRegistry() const { return mRegistry; }
    zt::audio::core::Voice* GetMasteringVoice() const { return mMasteringVoice; }
    zt::audio::core::PlugIn* GetMasterSubMix() const;
    zt::audio::core::PlugIn* GetOutputInstance() const { return mOutput; }
    const zt::audio::core::PlugInDescriptor* SubMixDescriptor() const { return mSubMixDescriptor; }
    const zt::audio::core::PlugInDescriptor* OutputDescriptor() const { return mOutputDescriptor; }
    const zt::audio::core::PlugInDescriptor* SendDescriptor() const { return mSendDescriptor; }
    const zt::audio::core::PlugInDescriptor* GranularPlayerDescriptor() const { return mGranularDescriptor; }
    const zt::audio::core::PlugInDescriptor* SplicePlayerDescriptor() const { return mSpliceDescriptor; }
    vodoSubMixMgr* GetSubMixManager() const { return mSubMixManager; }
    // The first instances of the wall and world reverbs (null while they do not exist).
    zt::audio::core::PlugIn* WallSend() const { return mWallSend; }
    zt::audio::core::PlugIn* WorldSend() const { return mWorldSend; }

    int32_t SpeakerSetting() const { return mSpeakerSetting; }
    int32_t StoredSpeakerSetting() const { return mStoredSpeakerSetting; }
    int32_t QualitySetting() const { return mQualitySetting; }
    bool BoostAvailable() const { return mBoost != 0; }
    void SetBoostAvailableForTest(bool boost) { mBoost = boost ? 1 : 0; }
    // The gain and sample rate last sent to the output (the output's events 1 and 2).
    float OutputGain() const { return mOutputGain; }
    float OutputSampleRate() const { return mOutputSampleRate; }
    uint32_t SoundEventSlotSize() const { return mSlotSize; }

    // The sample bank manager the wrapper holds (made by the bank area through the installer
    // below; null while none is installed). The wrapper destroys it with the destroy function.
    VodoSampleBankManager* GetSampleBankManager() const { return mSampleBanks; }
    using SampleBankManagerCreate = VodoSampleBankManager* (*)(ZTAudioCoreWrapper* wrapper);
    using SampleBankManagerDestroy = void (*)(VodoSampleBankManager* manager);
    static void SetSampleBankManagerFactory(SampleBankManagerCreate create, SampleBankManagerDestroy destroy);
    // Stops the legacy channel of every filled stream slot of a stream manager (installed by the
    // stream area; nothing while none is installed).
    using StreamChannelsStop = void (*)(QvXS_StreamManager* manager);
    static void SetStreamChannelsStop(StreamChannelsStop stop);

private:
    void SendOutputValue(int eventIndex, float value);

    zt::audio::core::System* mSystem = nullptr;
    zt::audio::core::PlugInRegistry* mRegistry = nullptr;
    zt::audio::core::PlugIn* mOutput = nullptr;
    zt::audio::core::Voice* mMasteringVoice = nullptr;
    zt::audio::core::PlugIn* mWallSend = nullptr;
    zt::audio::core::PlugIn* mWorldSend = nullptr;
    const zt::audio::core::PlugInDescriptor* mSubMixDescriptor = nullptr;
    const zt::audio::core::PlugInDescriptor* mOutputDescriptor = nullptr;
    const zt::audio::core::PlugInDescriptor* mSendDescriptor = nullptr;
    const zt::audio::core::PlugInDescriptor* mGranularDescriptor = nullptr;
    const zt::audio::core::PlugInDescriptor* mSpliceDescriptor = nullptr;
    zt::audio::core::PlugIn** mVoiceInstances = nullptr;
    zt::audio::core::PlugIn* mSpeechSubMix = nullptr;
    zt::audio::core::PlugIn* mRadioBus = nullptr;
    int32_t mSpeakerSetting = 0;
    int32_t mStoredSpeakerSetting = 0;
    int32_t mQualitySetting = 1;
    uint8_t mBoost = 0;
    float mOutputGain = 0.0f;
    float mOutputSampleRate = 0.0f;
    uint32_t mSlotSize = 0;
    vodoSubMixMgr* mSubMixManager = nullptr;
    VodoSampleBankManager* mSampleBanks = nullptr;
    SampleBankManagerDestroy mSampleBanksDestroy = nullptr;
    zt::core::BigHandler* mBigHandler = nullptr;
};
