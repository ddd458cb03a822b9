/*
 * Brings up the audio core, builds the voice that feeds the output, and keeps the output's rate
 * and gain in step with the settings. Init builds in a fixed order, and the pointers it leaves are
 * what the later calls work on. Update polls the settings and, on a change, reapplies them between
 * setting and clearing a pause flag. The speech and radio buses are made on first request and
 * connect to the master submix. Voices are created and destroyed under the system's lock.
 */
#include "game/audio/ZTAudioCoreWrapper.h"

#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/SoundSystemNeighbours.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/audiocore/legacy/Sonk9Service.h"
#include "packages/audiocore/plugins/Butterworth.h"
#include "packages/audiocore/plugins/Dac.h"
#include "packages/audiocore/plugins/Delay.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Pause.h"
#include "packages/audiocore/plugins/ReverbModel1.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/audiolibs/granular/MorvanePlayer.h"
#include "packages/dresk/Dresk.h"
#include "packages/zt/filesys/BigHandler.h"
#include "packages/zt/filesys/Manager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

namespace core = zt::audio::core;

namespace {

// The constructor reads this pair once, so the factory must be set before the wrapper is
// constructed.
ZTAudioCoreWrapper::SampleBankManagerCreate gBankCreate = nullptr;
ZTAudioCoreWrapper::SampleBankManagerDestroy gBankDestroy = nullptr;
ZTAudioCoreWrapper::StreamChannelsStop gStreamChannelsStop = nullptr;

// The output's events as the wrapper uses them: 0 asks whether a level of 3.0 is available (the
// answer comes back as the second value), 1 the gain, 2 the sample rate, 3 starts the output.
constexpr int kOutputProbe = core::EVENT_ENUMERATEMODE;
constexpr int kOutputGain = core::EVENT_SETMODE;
constexpr int kOutputRate = core::EVENT_SETSAMPLERATE;
constexpr int kOutputStart = core::EVENT_START;

int32_t ReadSpeakerSetting()
{
    // Zero is the answer when the lookup leaves the value unwritten.
    int32_t value = 0;
    GetSoundSystemNeighbours().GetDataInt(ZTAudioCoreWrapper::kSpeakerSettingId, &value);
    return value;
}

int32_t ReadQualityOption() { return GetSoundSystemNeighbours().DisplayOption(ZTAudioCoreWrapper::kQualityOption); }

} // namespace

void ZTAudioCoreWrapper::SetSampleBankManagerFactory(SampleBankManagerCreate create, SampleBankManagerDestroy destroy)
{
    gBankCreate = create;
    gBankDestroy = destroy;
}

void ZTAudioCoreWrapper::SetStreamChannelsStop(StreamChannelsStop stop) { gStreamChannelsStop = stop; }

ZTAudioCoreWrapper::ZTAudioCoreWrapper()
{
    if (gBankCreate != nullptr) {
        mSampleBanks = gBankCreate(this);
        // The destroy function is kept beside the object it belongs to, so replacing the factory
        // later does not change how this manager is ended.
        mSampleBanksDestroy = gBankDestroy;
    }
    AudioMemory::DeleteDreskSlotPool();
    mSlotSize = uint32_t(AudioMemory::kDreskSlotSize);
    mSystem = nullptr;
    mBoost = 0;
    // Init picks the first sample rate from this value before the display option is read: 1 gives
    // 48000.
    mQualitySetting = 1;
    mSubMixManager = nullptr;
}

ZTAudioCoreWrapper::~ZTAudioCoreWrapper()
{
    // The core system is not torn down here; ShutdownCoreForTest does that.
    AudioMemory::DeleteDreskSlotPool();
    delete mSubMixManager;
    mSubMixManager = nullptr;
    if (mSampleBanks != nullptr && mSampleBanksDestroy != nullptr)
        mSampleBanksDestroy(mSampleBanks);
    mSampleBanks = nullptr;
}

void ZTAudioCoreWrapper::ShutdownCoreForTest()
{
    // The shared streams made on this core go before it (their pools go with the core, and a
    // manager left behind would hand them out to the next core's players).
    if (Sound::StreamingManager* streams = Sound::StreamingManager::Peek();
        streams != nullptr && mSystem != nullptr && streams->OnSystem() == mSystem)
        Sound::StreamingManager::DestroyInstance();
    if (mSubMixManager != nullptr)
        mSubMixManager->ReleaseReverbs();
    // Both pointers were taken from the reverbs released just above, so they may not outlive them.
    mWallSend = mWorldSend = nullptr;
    if (mSystem != nullptr) {
        mSystem->Lock();
        if (core::Voice* service = core::Sonk9Service::GetVoice())
            core::Voice::Destroy(service);
        if (mMasteringVoice != nullptr)
            core::Voice::Destroy(mMasteringVoice);
        // The lock is given up before the wait, so an output thread that needs it can still finish
        // its frame.
        mSystem->Unlock();
        // The core is freed under no output thread: one still running after a minute (it ends
        // within a frame of its voice going) would mix from freed memory, so that stops the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (core::DacOutputThreadsRunning() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The count is read again because the loop also ends when the deadline passes.
        if (core::DacOutputThreadsRunning() > 0) {
            std::fprintf(stderr, "audio core shutdown: an output thread is still running after 60 s\n");
            std::abort();
        }
        // The master submix was an instance of the mastering voice destroyed above, so the system
        // must drop its pointer before it is torn down itself.
        mSystem->SetMasterSubMix(nullptr);
        core::System::DestroyForTest(mSystem);
        if (Sonk9::IsInitialised())
            Sonk9::Shutdown();
    }
    mSystem = nullptr;
    mMasteringVoice = nullptr;
    mOutput = nullptr;
    mRegistry = nullptr;
    mVoiceInstances = nullptr;
    // SpeechSubMix and RadioEffectBus build a bus when its pointer is null, so clearing these
    // makes them build new ones on the next core instead of handing out instances of the old one.
    mSpeechSubMix = mRadioBus = nullptr;
    Dresk::ShutdownForTest();
}

// Returns false when sound is off or the system cannot be created; the slot pool exists even then.
// True does not promise an output: when the mastering voice cannot be made, steps 7 and 8 are
// skipped while the remaining steps still run.
bool ZTAudioCoreWrapper::Init()
{
    // 1. The sound-event slot pool exists even when sound is off.
    AudioMemory::CreateDreskSlotPool();
    // 2.
    if (!IsSoundOn()) {
        ForceSoundOff();
        return false;
    }
    // 3. The sound-event interface's allocator and mutex.
    if (!Dresk::IsInitialised()) {
        // The allocator has to be in place before Init, which may already allocate through it.
        Dresk::SetAllocator(&bDreskCoreAllocator::Instance());
        Dresk::Init();
    }
    // 4. The audio-core system, locked by the sound-event interface's mutex.
    mSystem = core::System::Create(&AudioMemory::VodoCoreAllocator(), kCommandBufferBytes);
    if (mSystem == nullptr) {
        ForceSoundOff();
        return false;
    }
    // The lock is switched before the first Lock call, so that each Lock and its Unlock work on
    // the same mutex. That mutex belongs to the interface started in step 3, which is why step 3
    // comes first.
    mSystem->UseSharedMutexLock();

    // 5. Under the lock (held through step 8).
    mSystem->Lock();
    mSystem->cpuLoadLimit = 100.0f;
    // The handler lives in the sound globals and not in this object, so an Init on a later core
    // finds it and does not add a second device.
    if (gSoundGlobals.bigHandler == nullptr) {
        void* block = AudioMemory::VodoCoreAllocator().Alloc(sizeof(zt::core::BigHandler), "BigHandler", 1, 16, 0);
        if (block != nullptr) {
            // Built in place in a block from the core allocator, so a plain delete must not be
            // used on it.
            auto* handler = new (block) zt::core::BigHandler(&AudioMemory::VodoCoreAllocator());
            gSoundGlobals.bigHandler = handler;
            gSoundGlobals.bigDevice = zt::core::filesystem::Manager::Get()->AddDevice(handler, 1);
        }
    }
    mBigHandler = static_cast<zt::core::BigHandler*>(gSoundGlobals.bigHandler);
    mRegistry = mSystem->GetPlugInRegistry();
    if (mRegistry == nullptr)
        mRegistry = mSystem->CreatePlugInRegistry();
    mSystem->RegisterBuiltInPlugIns();
    if (mRegistry != nullptr) {
        mGranularDescriptor = mRegistry->Register(&core::gMorvanePlayerDescriptor);
        mRegistry->Register(&core::gPeakingIir2Descriptor);
        mRegistry->Register(&core::gPan2D1Descriptor);
        mRegistry->Register(&core::gLowPassButterworthDescriptor);
        mRegistry->Register(&core::gHighPassButterworthDescriptor);
        mRegistry->Register(&core::gDelayDescriptor); // the engines' distance delay
        mRegistry->Register(&core::gPauseDescriptor);
        mRegistry->Register(&core::gVuMeterDescriptor);
        mRegistry->Register(&core::gReverbModel1Descriptor); // the reverbs
        mRegistry->Register(&core::gRouteDescriptor);
        // These lookups may find nothing. Without the first two there is no mastering voice, and
        // without the first no submix voice can be made either.
        mSubMixDescriptor = mRegistry->Find(core::FourCc("Sub0"));
        mOutputDescriptor = mRegistry->Find(core::FourCc("Dac0"));
        mSpliceDescriptor = mRegistry->Find(core::FourCc("SnP1"));
    }

    // 6. The mastering voice: the master SubMix feeding the output.
    if (mSubMixDescriptor != nullptr && mOutputDescriptor != nullptr) {
        const char* masterName = kMasterSubMixName;
        // The order here fixes the instance order: 0 is the submix and 1 the output, as the
        // indices below rely on. The name is passed as the address of a local pointer, which must
        // stay alive until Create returns.
        core::PlugInSpec specs[2] = {{&masterName, mSubMixDescriptor, 6}, {nullptr, mOutputDescriptor, 0}};
        // Mix order 255 is kept for this voice: CreateSubMixVoice refuses it, so the voices made
        // there get 254 at most.
        mMasteringVoice = core::Voice::Create(255, 2, specs, &mVoiceInstances, mSystem);
    }
    if (mMasteringVoice != nullptr) {
        mMasteringVoice->name = kMasteringVoiceName;
        mOutput = mVoiceInstances[1];
        mSystem->SetMasterSubMix(mVoiceInstances[0]);
    }

    // 7. Boost: whether the output offers the 3.0 level.
    mBoost = 0;
    if (mOutput != nullptr) {
        // This nests inside the lock taken in step 5, so the lock must be recursive; the Unlock
        // below drops the inner level only.
        mSystem->Lock();
        // The answer field starts at 0, so an output that does not answer the probe leaves boost
        // off.
        core::DacEnumerateModeParams probe{3.0f, 0.0f, nullptr};
        mOutput->SendEvent(kOutputProbe, &probe);
        mSystem->Unlock();
        if (probe.isSupported != 0.0f)
            mBoost = 1;
    }

    // 8. Gain 1.0, the sample rate of the quality setting, then start the output.
    if (mOutput != nullptr) {
        // Gain and rate are sent before the start event, so the output begins with both already
        // set.
        SendOutputValue(kOutputGain, 1.0f);
        SendOutputValue(kOutputRate, mQualitySetting != 0 ? 48000.0f : 22050.0f);
        mOutput->SendEvent(kOutputStart, nullptr);
    }
    // CreateSubMixVoice and RadioEffectBus both need this descriptor and return null without it.
    mSendDescriptor = mRegistry != nullptr ? mRegistry->Find(core::FourCc("Sen0")) : nullptr;
    mSystem->Unlock();

    // 9.
    mSpeakerSetting = mStoredSpeakerSetting = 0;
    if (IsSoundOn())
        ApplyMasterLevels(0);

    // 10. The legacy stream service.
    Sonk9::InstallStreamCallback();
    Sonk9::InstallCodecCallbacks();
    core::Sonk9Service::Start(nullptr);

    // 11. The submix manager and its reverbs.
    mSubMixManager = new vodoSubMixMgr(this);
    mSubMixManager->SetUpReverbs();
    // Both sends are borrowed from the submix manager's reverbs, and stay null when the reverb is
    // missing.
    mWallSend = mSubMixManager->wallVerb != nullptr ? mSubMixManager->wallVerb->wall[0] : nullptr;
    mWorldSend = mSubMixManager->worldVerb != nullptr ? mSubMixManager->worldVerb->SubMix() : nullptr;
    return true;
}

// Remembers the last gain and rate sent, whatever the output does with them. Both callers hold the
// system lock around it.
void ZTAudioCoreWrapper::SendOutputValue(int eventIndex, float value)
{
    if (mOutput == nullptr)
        return;
    core::DacModeParams params{value};
    mOutput->SendEvent(eventIndex, &params);
    if (eventIndex == kOutputGain)
        mOutputGain = value;
    else if (eventIndex == kOutputRate)
        mOutputSampleRate = value;
}

core::PlugIn* ZTAudioCoreWrapper::GetMasterSubMix() const
{
    return mSystem != nullptr ? mSystem->GetMasterSubMix() : nullptr;
}

// Makes a two-part voice, a submix followed by a send into the master, and returns the submix,
// which is the instance other sounds feed. The voice itself is handed back through `voiceOut` for
// callers that need it; that argument may be null.
core::PlugIn* ZTAudioCoreWrapper::CreateSubMixVoice(const char* name, uint8_t mixOrder, uint8_t channels,
                                                    core::Voice** voiceOut)
{
    // Cleared before the checks, so a refused request never leaves an old pointer with the caller.
    if (voiceOut != nullptr)
        *voiceOut = nullptr;
    if (mSystem == nullptr || mSubMixDescriptor == nullptr || mSendDescriptor == nullptr || mixOrder >= 255)
        return nullptr;
    mSystem->Lock();
    const char* subMixName = name != nullptr ? name : "";
    // Instance 0 is the submix and 1 the send; both get the same channel count.
    core::PlugInSpec specs[2] = {{&subMixName, mSubMixDescriptor, channels}, {nullptr, mSendDescriptor, channels}};
    core::PlugIn** instances = nullptr;
    core::Voice* voice = core::Voice::Create(mixOrder, 2, specs, &instances, mSystem);
    // A Send starts unconnected: this one feeds the master submix.
    if (core::PlugIn* master = mSystem->GetMasterSubMix(); voice != nullptr && master != nullptr)
        instances[1]->SendEvent(core::EVENT_CONNECTBYPOINTER, &master);
    mSystem->Unlock();
    if (voice == nullptr)
        return nullptr;
    voice->name = subMixName;
    if (voiceOut != nullptr)
        *voiceOut = voice;
    return instances[0];
}

core::PlugIn* ZTAudioCoreWrapper::SpeechSubMix()
{
    // A failed creation leaves the pointer null, so the next call tries again, for instance when
    // the first call came before Init.
    if (mSpeechSubMix == nullptr)
        mSpeechSubMix = CreateSubMixVoice(kSpeechSubMixName, kSpeechBusMixOrder, 6);
    return mSpeechSubMix;
}

core::PlugIn* ZTAudioCoreWrapper::RadioEffectBus()
{
    // One test covers two cases: an existing bus is returned as it is, and with a needed piece
    // missing the pointer returned is null.
    if (mRadioBus != nullptr || mSystem == nullptr || mRegistry == nullptr || mSubMixDescriptor == nullptr ||
        mSendDescriptor == nullptr)
        return mRadioBus;
    // Init registers these two filters without keeping the results, so Register is called here for
    // the descriptors it returns.
    const core::PlugInDescriptor* highPass = mRegistry->Register(&core::gHighPassButterworthDescriptor);
    const core::PlugInDescriptor* lowPass = mRegistry->Register(&core::gLowPassButterworthDescriptor);
    if (highPass == nullptr || lowPass == nullptr)
        return nullptr;
    mSystem->Lock();
    const char* name = kRadioBusName;
    // Sound passes in this order: submix, high pass, low pass, send, all with one channel. The
    // instance indices 1 to 3 used below follow it, so a plug-in added in between shifts them.
    core::PlugInSpec specs[4] = {{&name, mSubMixDescriptor, 1},
                                 {nullptr, highPass, 1},
                                 {nullptr, lowPass, 1},
                                 {nullptr, mSendDescriptor, 1}};
    core::PlugIn** instances = nullptr;
    core::Voice* voice = core::Voice::Create(kSpeechBusMixOrder, 4, specs, &instances, mSystem);
    if (voice != nullptr) {
        voice->name = kRadioBusName;
        // Second-order slopes on both sides: the thin, boxy band of a handheld radio.
        instances[1]->SetParameterDeferred(core::Butterworth::ATTRIBUTE_SETFREQUENCY, kRadioLowCut);
        instances[1]->SetParameterDeferred(core::Butterworth::ATTRIBUTE_SETORDER, 2.0f);
        instances[2]->SetParameterDeferred(core::Butterworth::ATTRIBUTE_SETFREQUENCY, kRadioHighCut);
        instances[2]->SetParameterDeferred(core::Butterworth::ATTRIBUTE_SETORDER, 2.0f);
        if (core::PlugIn* master = mSystem->GetMasterSubMix())
            instances[3]->SendEvent(core::EVENT_CONNECTBYPOINTER, &master);
        mRadioBus = instances[0];
    }
    mSystem->Unlock();
    return mRadioBus;
}

// Answers whether the output must be set again. A speaker change is stored here and so reported
// once: with 0 stored and 1 set, this call returns true and the next compares 1 with 1. A quality
// change is not stored here, and keeps being reported until ApplyMasterLevels records it.
bool ZTAudioCoreWrapper::CheckSpeakerConfig()
{
    if (!IsSoundOn()) {
        ForceSoundOff();
        return false;
    }
    if (ReadSpeakerSetting() != mStoredSpeakerSetting) {
        mSpeakerSetting = 0;
        mSpeakerSetting = ReadSpeakerSetting();
        mStoredSpeakerSetting = mSpeakerSetting;
        return true;
    }
    return ReadQualityOption() != mQualitySetting;
}

int32_t ZTAudioCoreWrapper::ApplyMasterLevels(int32_t speakerSetting)
{
    if (!IsSoundOn()) {
        ForceSoundOff();
        return 0;
    }
    // Needs both the setting and the output's support: setting 1 with boost gives 3.0, setting 1
    // without it gives 1.0, and setting 2 gives 1.0 either way.
    const float gain = speakerSetting == 1 && mBoost != 0 ? 3.0f : 1.0f;
    const int32_t quality = ReadQualityOption();
    // Any quality other than 0 gives the high rate, the same rule as in Init's step 8.
    const float rate = quality != 0 ? 48000.0f : 22050.0f;
    // Recorded even when there is no system, since CheckSpeakerConfig compares the display option
    // with this value.
    mQualitySetting = quality;
    if (mSystem != nullptr) {
        mSystem->Lock();
        SendOutputValue(kOutputRate, rate);
        SendOutputValue(kOutputGain, gain);
        mSystem->Unlock();
    }
    return 0;
}

void ZTAudioCoreWrapper::Update()
{
    // The system is tested first, so without a core CheckSpeakerConfig does not run and a speaker
    // change is not marked as seen before it can be applied.
    if (mSystem == nullptr || !CheckSpeakerConfig())
        return;
    // 1. The system pause around the change.
    if ((gSoundGlobals.gameStateFlags & (1u << 16)) == 0)
        QvXSound::SetGameStateFlag(true, 16, "ZTAudioCoreWrapper::Update");
    // 2. The streams' legacy channels stop.
    if (QvXSound* sound = QvXSound::Get();
        sound != nullptr && sound->GetStreamManager() != nullptr && gStreamChannelsStop != nullptr)
        gStreamChannelsStop(sound->GetStreamManager());
    // 3.
    if (!IsSoundOn()) {
        ForceSoundOff();
    } else {
        // Read again after the streams have stopped, so the levels follow the setting as it stands
        // now.
        mSpeakerSetting = ReadSpeakerSetting();
        ApplyMasterLevels(mSpeakerSetting);
    }
    // 4.
    if ((gSoundGlobals.gameStateFlags & (1u << 16)) != 0)
        QvXSound::SetGameStateFlag(false, 16, "ZTAudioCoreWrapper::Update");
}
