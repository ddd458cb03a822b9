#include "game/audio/SoundSystemNeighbours.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/car/TrafficEngine.h"

#include "game/core/math/bRandom.h"
#include "game/data/IData.h"
#include "game/engine/Seam.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/speech/ISpeech.h"

namespace {

SoundSystemNeighbours gStandIn;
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

SoundSystemNeighbours& GetSoundSystemNeighbours() { return gInstalled != nullptr ? *gInstalled : gStandIn; }

SoundSystemNeighbours* SetSoundSystemNeighbours(SoundSystemNeighbours* neighbours)
{
    SoundSystemNeighbours* previous = gInstalled;
    gInstalled = neighbours;
    return previous;
}

void SoundSystemNeighbours::FlushScheduledSpeech() { Seam<ISpeech>::Get().FlushScheduledEvents(); }
void SoundSystemNeighbours::UpdateSpeech(float dt) { Seam<ISpeech>::Get().UpdateSpeech(dt); }
bool SoundSystemNeighbours::IsSpeechRunning() { return Seam<ISpeech>::Get().IsSpeechRunning(); }
void SoundSystemNeighbours::StartSpeech(int mode) { Seam<ISpeech>::Get().StartSpeech(mode); }
void SoundSystemNeighbours::StopSpeech() { Seam<ISpeech>::Get().StopSpeech(); }
