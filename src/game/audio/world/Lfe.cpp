/*
 * Plays a looked-up bank sample into the LFE channel of the master submix, at a level set by the
 * mixer. InitSFX finds the sample through the current LfeSource and builds a voice of four
 * plug-ins: player, resampler, gain and route. ProcessUpdate sets the gain and starts or stops the
 * player as the level leaves or returns to zero. ReleaseVoice tears the voice down for StopAll,
 * the destructor and a repeated InitSFX. Work on a live voice is done under the audio core lock.
 */
#include "game/audio/world/Lfe.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/AudioAttributes.h"
#include "game/audio/Banks.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/core/attrib/Database.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/SampleBank.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <cstring>
#include <new>

namespace core = zt::audio::core;

namespace {

// The first counts play events, the second voices built; one voice can be started many times.
int gLfeStarted = 0;
int gLfeVoices = 0;

// The player's constructor value (its request table) as the rumble's voice is built with it.
constexpr float kLfePlayerValue = 4.0f;

AudioMemBase* CreateLfe(int flag, const SndTypeInfo* record) { return new (record->name, flag != 0) SFXObj_Lfe(record); }

ZTAudioCoreWrapper* Wrapper()
{
    QvXSound* sound = QvXSound::Get();
    return sound != nullptr ? sound->GetWrapper() : nullptr;
}

} // namespace

namespace Sound {

namespace {
LfeSource gBuiltInLfe;
LfeSource* gLfe = &gBuiltInLfe;
} // namespace

uint32_t LfeSource::SampleId()
{
    const Attrib::Collection* record = Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
    return uint32_t(CarAudio::Int(record, kSampleAttribute, 0, 0));
}

const uint8_t* LfeSource::BankImage()
{
    QvXUlmtManager* assets = QvXUlmtManager::Get();
    // The image is looked up on each call and is null until the bank is loaded, which makes
    // InitSFX leave without a voice.
    const QvXUlmtManager::Entry* entry = assets != nullptr ? assets->FindLoaded(SFXObj_Lfe::kBank) : nullptr;
    return entry != nullptr ? QvXUlmtManager::EntryBytes(*entry) : nullptr;
}

LfeSource& GetLfeSource() { return *gLfe; }

LfeSource* SetLfeSource(LfeSource* source)
{
    LfeSource* previous = gLfe;
    // Null restores the built-in source, so GetLfeSource can always dereference the pointer. The
    // caller keeps ownership of its source.
    gLfe = source != nullptr ? source : &gBuiltInLfe;
    return previous;
}

} // namespace Sound

SFXObj_Lfe::~SFXObj_Lfe() { ReleaseVoice(); }

void SFXObj_Lfe::RequestAssets()
{
    if (QueueAsset(kBank, kBankFolder, kBankType, -1, true) < 0)
        InitSFX();
}

void SFXObj_Lfe::InitSFX()
{
    SndBase::InitSFX();
    // A second call must not leak the earlier voice. The header is cleared as well, so any early
    // return below leaves the object silent: ProcessUpdate does nothing without a header and a
    // voice.
    ReleaseVoice();
    Active = WasActive = 0;
    mHeader = nullptr;
    mHeaderBytes = 0;
    ZTAudioCoreWrapper* wrapper = Wrapper();
    core::System* system = wrapper != nullptr ? wrapper->GetSystem() : nullptr;
    core::PlugInRegistry* registry = wrapper != nullptr ? wrapper->GetPlugInRegistry() : nullptr;
    VodoSampleBankManager* banks = wrapper != nullptr ? wrapper->GetSampleBankManager() : nullptr;
    const uint8_t* image = Sound::GetLfeSource().BankImage();
    const uint32_t sample = Sound::GetLfeSource().SampleId();
    if (system == nullptr || registry == nullptr || banks == nullptr || banks->Core() == nullptr || image == nullptr ||
        sample == 0)
        return;
    // The sample is searched for in the bank that this image identifies, not by its id alone.
    const core::SampleLocation where = banks->Core()->FindSample(sample, core::SampleBank::BankId(image));
    if (where.entry == nullptr)
        return;
    core::StreamInfo info;
    core::SampleBank::GetStreamInfo(&info, where);
    // The header must be long enough before GetFileInfo parses it: 12 bytes when it begins with
    // 'H', otherwise 8.
    if (info.header == nullptr || info.headerBytes < (info.header[0] == 'H' ? 12u : 8u))
        return;
    core::FileInfo file{};
    core::SndPlayer1::GetFileInfo(info.header, &file);
    if (file.channels == 0)
        return;
    const float playerValue[1] = {kLfePlayerValue};
    const uint8_t channels = file.channels;
    // The order fixes the meaning of mPlugIns: 0 plays, 1 resamples, 2 sets the gain and 3 routes.
    // The other methods address them by these numbers.
    const core::PlugInSpec specs[4] = {{playerValue, registry->Register(&core::gSndPlayer1Descriptor), channels},
                                       {nullptr, registry->Register(&core::gResampleDescriptor), channels},
                                       {nullptr, registry->Register(&core::gGainDescriptor), channels},
                                       {nullptr, registry->Register(&core::gRouteDescriptor), channels}};
    for (const core::PlugInSpec& s : specs)
        if (s.descriptor == nullptr)
            return;
    // Taken only now, after the lookups and checks, and held to the end of the method so that the
    // voice is built, routed and muted in one step as the audio core sees it.
    Sound::AudioCoreLockGuard lock;
    core::PlugIn** instances = nullptr;
    core::Voice* voice = core::Voice::Create(0, 4, specs, &instances, system);
    if (voice == nullptr || instances == nullptr)
        return;
    mVoice = voice;
    for (int i = 0; i < 4; ++i)
        mPlugIns[i] = instances[i];
    mVoice->name = mRecord->name;
    // The route: the sample's first channel into the master submix's LFE channel, unchanged.
    struct RouteConnect {
        core::PlugIn* target;
        float source, first, count;
    } route{wrapper->GetMasterSubMix(), 0.0f, float(kLfeChannel), 1.0f};
    if (route.target != nullptr)
        mPlugIns[3]->SendEvent(core::EVENT_CONNECTBYPOINTER, &route);
    // The voice starts at gain 0 and stays silent until ProcessUpdate sets a level.
    mPlugIns[2]->SetParameterDeferred(core::GAIN_ATTRIBUTE_GAIN, 0.0f);
    // Set last, since a non-null header tells ProcessUpdate that the voice is complete.
    mHeader = info.header;
    mHeaderBytes = uint32_t(info.headerBytes);
    ++gLfeVoices;
}

void SFXObj_Lfe::ProcessUpdate()
{
    // A missing state does not stop the update, but a detached one does.
    if ((state != nullptr && !state->attached) || mHeader == nullptr || mVoice == nullptr)
        return;
    // Output 1 of the mixer spans 0..32767, so 16384 gives a gain of about 0.5; without a mixer
    // the level is 0 and a playing rumble stops.
    const float level = mixIO != nullptr ? float(mixIO->GetOutput(1)) / 32767.0f : 0.0f;
    WasActive = Active;
    Active = level > 0.0f ? 1 : 0;
    Sound::AudioCoreLockGuard lock;
    mPlugIns[1]->SetParameterDeferred(core::Resample::ATTRIBUTE_SETPITCH, 1.0f);
    mPlugIns[2]->SetParameterDeferred(core::GAIN_ATTRIBUTE_GAIN, level);
    // Only the change from silent to audible starts the sample. While the level stays above zero,
    // later calls just move the gain, so the rumble is not restarted each frame.
    if (Active && !WasActive) {
        core::SndPlayer1::PlayParams play;
        // The start time is the stream's present time, so the sample is due at once.
        play.startTime = mVoice->system != nullptr ? mVoice->system->streamTime.load() : 0.0;
        play.residentData = mHeader;
        play.residentBytes = double(mHeaderBytes);
        mPlugIns[0]->SendEvent(core::SndPlayer1::EVENT_PLAY, &play);
        // The handle is read back from the parameter block after the event; -1 marks that no
        // request is held.
        mRequest = play.requestHandle;
        ++gLfeStarted;
    } else if (!Active && WasActive) {
        mPlugIns[0]->SendEvent(core::SndPlayer1::EVENT_STOP, nullptr);
        mRequest = -1.0f;
    }
}

void SFXObj_Lfe::StopAll()
{
    // After this ProcessUpdate does nothing until InitSFX builds a new voice.
    ReleaseVoice();
    Active = WasActive = 0;
}

// May be called repeatedly: the pointers are cleared at the end, so a second call finds no voice
// to destroy.
void SFXObj_Lfe::ReleaseVoice()
{
    if (mVoice != nullptr) {
        // A voice of an audio core that has gone went with it.
        core::System* system = core::System::GetSingleton();
        // The voice is destroyed only if it belongs to the audio core that exists now; otherwise
        // its pointers are simply dropped.
        if (system != nullptr && mVoice->system == system) {
            Sound::AudioCoreLockGuard lock;
            mVoice->name = "SFXObj_Lfe";
            // The player is stopped before its voice is destroyed, both under the same lock.
            if (mPlugIns[0] != nullptr)
                mPlugIns[0]->SendEvent(core::SndPlayer1::EVENT_STOP, nullptr);
            core::Voice::Destroy(mVoice);
        }
    }
    mVoice = nullptr;
    for (core::PlugIn*& p : mPlugIns)
        p = nullptr;
    mRequest = -1.0f;
}

int SFXObj_Lfe::Started() { return gLfeStarted; }
int SFXObj_Lfe::VoicesBuilt() { return gLfeVoices; }

namespace LfeSound {

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "SFXObj_Lfe") == 0 ? &CreateLfe : nullptr;
}

} // namespace LfeSound
