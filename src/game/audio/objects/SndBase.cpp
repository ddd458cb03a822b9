/*
 * Carries the defaults that sound objects and controllers inherit: binding to a state, queuing
 * assets through the installed asset queue and marking readiness. A request normally names its
 * object as requester, which is how the destructor withdraws it. The frame clock is static, so all
 * objects share it.
 */
#include "game/audio/objects/SndBase.h"

#include "game/audio/objects/CSTATE_Base.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/objects/SndAssetQueue.h"
#include "game/core/string/bStringHash.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "host/SoundOutput.h"

#include <cstdio>

const SndTypeInfo SndBase::kTypeInfo{0xFFFFFFFFu, "SndBase", nullptr, nullptr};
const SndTypeInfo SFXCTL::kTypeInfo{0xFFFFFFFFu, "SFXCTL", &SndBase::kTypeInfo, nullptr};

float SndBase::FrameTime = 0.0f;
float SndBase::RunningTime = 0.0f;

SndBase::SndBase()
{
    FrameTime = 0.0f;
    RunningTime = 0.0f;
}

SndBase::~SndBase() { GetSndAssetQueue().RemoveRequestsOf(this); }

void SndBase::BindState(CSTATE_Base* newState)
{
    state = newState;
    // Filled for slots 1 and 2; in another slot, or on unbinding with null, carState is null while
    // state still follows the argument.
    carState = (newState != nullptr && (newState->managerSlot == 1 || newState->managerSlot == 2)) ? newState : nullptr;
}

void SndBase::InitSFX()
{
    if (state != nullptr && !GetSndAssetQueue().HasPendingForState(state))
        state->waitingForAssets = 0;
    if (mixIO != nullptr && mixIO->output != nullptr)
        mixIO->output[Tabrel::DMixIO::kReadyWord] = 1;
}

int32_t SndBase::QueueAsset(const char* assetName, int32_t folder, int32_t assetType, int32_t category, bool fromTop)
{
    SndAssetRequest request;
    request.bankIndex = -1;
    request.type = assetType;
    request.name = assetName != nullptr ? assetName : "";
    request.nameKey = bStringHash(request.name);
    request.folder = folder;
    request.fromTop = fromTop ? 1 : 0;
    void* context = state != nullptr ? state->carContext : nullptr;
    // An unbound object has a null context too, so in slot 1 it also queues without a requester.
    request.requester = (context == nullptr && ManagerSlot() == 1) ? nullptr : this;
    request.extra = context;
    return GetSndAssetQueue().QueueAsset(request, category);
}

void SndBase::DestroyVoice(SndVoicePair& pair)
{
    zt::audio::core::Voice* voice = pair.voice;
    if (voice == nullptr)
        return;
    // Fetched before the voice is destroyed, so that Unlock does not have to read it from the
    // voice.
    zt::audio::core::System* system = voice->system != nullptr ? voice->system : zt::audio::core::System::GetSingleton();
    if (system != nullptr)
        system->Lock();
    zt::audio::core::Voice::Destroy(voice);
    pair.voice = nullptr;
    pair.value = 0;
    if (system != nullptr)
        system->Unlock();
}

double SndBase::ReportSeconds(bool* onOutput)
{
    const double output = host::ClockDevicePlayedSeconds();
    *onOutput = output >= 0.0;
    return *onOutput ? output : double(RunningTime);
}

bool SndBase::ReportListed(int& listed, int limit, const char* what)
{
    if (listed > limit)
        return false;
    // With limit 2, calls one and two return true, the third prints and leaves listed at 3, and
    // later calls stop at the test above without counting further.
    if (listed++ == limit) {
        std::printf("sound: further %s are not listed\n", what);
        return false;
    }
    return true;
}
