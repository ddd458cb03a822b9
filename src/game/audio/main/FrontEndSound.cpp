#include "game/audio/main/FrontEndSound.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/main/GlobalControllers.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/core/attrib/Database.h"

#include <algorithm>
#include <cstring>

namespace {

int gFrontEndPlayed = 0;

// The common effects bank's name from the sound system's attributes ("" when absent).
void CommonBankName(char (&name)[9])
{
    std::memset(name, 0, sizeof name);
    const Attrib::Collection* system = Attrib::FindCollection(QvXSound::kSoundSystemClass, QvXSound::kSoundSystemCollection);
    if (const void* data = CarAudio::Bytes(system, SFX_Common::kCommonBankAttribute, 0, 8))
        std::memcpy(name, data, 8);
}

AudioMemBase* CreateFrontEnd(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXObj_FrontEnd(record);
}

} // namespace

SFXObj_FrontEnd::~SFXObj_FrontEnd() { DeleteCurrent(); }

void SFXObj_FrontEnd::RequestAssets()
{
    char name[9];
    CommonBankName(name);
    if (name[0] == '\0' || QueueAsset(name, 14, 7, -1, true) < 0)
        InitSFX();
}

void SFXObj_FrontEnd::DeleteCurrent()
{
    delete Current;
    Current = nullptr;
}

void SFXObj_FrontEnd::StopAll() { DeleteCurrent(); }

void SFXObj_FrontEnd::StopPlaying()
{
    if (IsSoundOn() && Current != nullptr && Current->IsPlaying())
        DeleteCurrent();
}

int32_t SFXObj_FrontEnd::Play(int32_t index)
{
    if (!IsSoundOn())
        return -1;
    StopPlaying();
    DeleteCurrent();
    char name[9];
    CommonBankName(name);
    const QvXUlmtManager* assets = QvXUlmtManager::Get();
    Splicer::SpliceManager* splices = Splicer::SpliceManager::Get();
    if (name[0] == '\0' || assets == nullptr || splices == nullptr)
        return -1;
    const QvXUlmtManager::Entry* bank = nullptr;
    for (int i = 0; i < assets->EntryCount() && bank == nullptr; ++i) {
        const QvXUlmtManager::Entry* e = assets->GetEntry(i);
        if (e != nullptr && e->name != nullptr && std::strncmp(e->name, name, 8) == 0)
            bank = e;
    }
    if (bank == nullptr || !bank->loaded || bank->data == nullptr || bank->size <= 0)
        return -1;
    if (!splices->LoadBank(bank->data, size_t(bank->size), kSpliceBank))
        return -1;
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    Current = new Splicer::SpliceVoiceSet();
    Current->Play(kSpliceBank, std::min(index, int32_t(127)), wrapper != nullptr ? wrapper->GetOutputInstance() : nullptr);
    VolumeSlot = (gSoundGlobals.gameStateFlags & 0x2) != 0 ? 1 : 2;
    // Unit pitch and no pan: the menu sounds play as recorded, at the front.
    Current->SetAllVoiceParams(0.0f, 1.0f, 0.0f, 0.0f);
    ++gFrontEndPlayed;
    return 0;
}

void SFXObj_FrontEnd::ProcessUpdate()
{
    if (Current == nullptr)
        return;
    if (!Current->IsPlaying()) {
        DeleteCurrent();
        return;
    }
    const float volume = mixIO != nullptr ? float(mixIO->GetOutput(VolumeSlot)) / 32767.0f : 0.0f;
    Current->SetAllVoiceParams5(volume, 1.0f, 0.0f, SndBase::FrameTime, 0.0f);
}

namespace FrontEndSound {

SndCreateFunc CreateFor(const char* className)
{
    return std::strcmp(className, "SFXObj_FrontEnd") == 0 ? &CreateFrontEnd : nullptr;
}

void Cue(SndBase* frontEnd, int32_t value)
{
    if (auto* fe = dynamic_cast<SFXObj_FrontEnd*>(frontEnd))
        fe->Play(value);
}

int Played() { return gFrontEndPlayed; }

} // namespace FrontEndSound
