/*
 * Carries out the built-in object's calls by forwarding them to the asset manager, the moment
 * manager, the display settings, the random generator and the data and speech seams. The two
 * managers are fetched anew on each call and may be absent, in which case queries answer false and
 * commands do nothing. One installed pointer decides which object callers get.
 */
#include "game/audio/SoundSystemNeighbours.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/car/TrafficEngine.h"
#include "game/audio/moments/AudioMoments.h"

#include "game/core/math/bRandom.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/speech/public/ISpeech.h"

namespace {

SoundSystemNeighbours gStandIn;
// Not owned: installing another object swaps this pointer and deletes nothing, so the installed
// object must outlive its use here.
SoundSystemNeighbours* gInstalled = nullptr;

} // namespace

void SoundSystemNeighbours::UpdateAssetManager()
{
    if (QvXUlmtManager* manager = QvXUlmtManager::Get())
        manager->Update();
}

void SoundSystemNeighbours::QueueTrafficEngineAssets() { TrafficEngineSound::QueueAllBanks(); }

bool SoundSystemNeighbours::IsAssetQueueBusy()
{
    QvXUlmtManager* manager = QvXUlmtManager::Get();
    return manager != nullptr && manager->IsBusy();
}

bool SoundSystemNeighbours::GetDataInt(int32_t id, int32_t* value) { return Seam<IData>::Get().GetInt(id, value); }

bool SoundSystemNeighbours::GetDataFloat(int32_t id, float* value)
{
    return Seam<IData>::Get().GetFloat(id, 0, value);
}

int32_t SoundSystemNeighbours::DisplayOption(int id) { return GetDisplayConfig().GetOption(id); }

int SoundSystemNeighbours::GlobalRandom(int range) { return bRandom(range); }

// The choice is made on each call, so a reference kept across SetSoundSystemNeighbours still names
// the former object.
SoundSystemNeighbours& GetSoundSystemNeighbours() { return gInstalled != nullptr ? *gInstalled : gStandIn; }

SoundSystemNeighbours* SetSoundSystemNeighbours(SoundSystemNeighbours* neighbours)
{
    // Returning the old pointer lets a caller restore it later. With nothing installed that is
    // null, and passing null back selects the built-in object again.
    SoundSystemNeighbours* previous = gInstalled;
    gInstalled = neighbours;
    return previous;
}

void SoundSystemNeighbours::FlushScheduledSpeech() { Seam<ISpeech>::Get().FlushScheduledEvents(); }
void SoundSystemNeighbours::UpdateSpeech(float dt) { Seam<ISpeech>::Get().UpdateSpeech(dt); }
bool SoundSystemNeighbours::IsSpeechRunning() { return Seam<ISpeech>::Get().IsSpeechRunning(); }
void SoundSystemNeighbours::StartSpeech(int mode) { Seam<ISpeech>::Get().StartSpeech(mode); }
void SoundSystemNeighbours::StopSpeech() { Seam<ISpeech>::Get().StopSpeech(); }

void SoundSystemNeighbours::SetMomentsPaused(int paused)
{
    if (CSTATEMGR_Moment* moments = MomentSound::Manager())
        moments->SetPauseMode(paused);
}

void SoundSystemNeighbours::TriggerMoment(uint32_t collectionKey, const bVector4& position)
{
    if (CSTATEMGR_Moment* moments = MomentSound::Manager())
        moments->QueueEvent(collectionKey, bVector3{position.x, position.y, position.z});
}

bool SoundSystemNeighbours::HasMomentManager() { return MomentSound::Manager() != nullptr; }

bool SoundSystemNeighbours::HoldsMoment(uint32_t collectionKey)
{
    CSTATEMGR_Moment* moments = MomentSound::Manager();
    return moments != nullptr && moments->StateFor(collectionKey) != nullptr;
}

void SoundSystemNeighbours::BindMoment(uint32_t collectionKey)
{
    if (CSTATEMGR_Moment* moments = MomentSound::Manager())
        moments->PrepareMoment(collectionKey);
}

// Writes `matched` on both outcomes, so it must not be null. False with `matched` false means no
// state holds the key; false with `matched` true means one does but its Ready is still 0.
bool SoundSystemNeighbours::IsMomentLoaded(uint32_t collectionKey, bool* matched)
{
    CSTATEMGR_Moment* moments = MomentSound::Manager();
    const CSTATE_Moment* s = moments != nullptr ? moments->StateFor(collectionKey) : nullptr;
    *matched = s != nullptr;
    return s != nullptr && s->Ready != 0;
}
