/*
 * Plays one splice at a time from the common effects bank. A cue finds the bank among the loaded
 * assets, hands it to the splice manager and starts a new voice set; the regular update then feeds
 * that set the mixer's volume and deletes it once it has ended. `Current` ties these steps
 * together: null means there is nothing to update, and whatever ends a sound goes through
 * DeleteCurrent. The bank has to be requested and loaded beforehand, otherwise a cue is refused.
 */
#include "game/audio/main/FrontEndSound.h"

#include "game/audio/AudioAssetManager.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/car/CarAudioAttributes.h"
#include "game/audio/main/GlobalControllers.h"
#include "game/audio/objects/DMixIO.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/core/attrib/Database.h"
#include "host/SoundOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int gFrontEndPlayed = 0;

AudioMemBase* CreateFrontEnd(int flag, const SndTypeInfo* record)
{
    return new (record->name, flag != 0) SFXObj_FrontEnd(record);
}

// The run's report: each front-end sound as it starts, with where it lands in the sound output
// (the first hundred).
void ReportPlay(int32_t index)
{
    static int listed = 0;
    if (!SndBase::ReportListed(listed, 100, "front-end sounds"))
        return;
    bool onOutput = false;
    const double at = SndBase::ReportSeconds(&onOutput);
    std::printf("sound: the front-end sound %d plays from %.3f s of %s\n", int(index), at,
                onOutput ? "the sound output" : "sound time");
}

} // namespace

SFXObj_FrontEnd::~SFXObj_FrontEnd() { DeleteCurrent(); }

void SFXObj_FrontEnd::RequestAssets()
{
    const char* name = SFX_Common::CommonBankName();
    if (name[0] == '\0' || QueueAsset(name, 14, 7, -1, true) < 0)
        InitSFX();
}

// Clearing the pointer after the delete lets the destructor, StopAll, Play and ProcessUpdate call
// this in any order, with or without a current set.
void SFXObj_FrontEnd::DeleteCurrent()
{
    delete Current;
    Current = nullptr;
}

void SFXObj_FrontEnd::StopAll() { DeleteCurrent(); }

// Does nothing while sound is off, and leaves a set that has already ended for ProcessUpdate or
// the next Play to delete.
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
    // StopPlaying skips a set that has ended but was not yet collected, so this frees it before
    // `Current` is overwritten. From here on a -1 result means the previous sound is gone too.
    DeleteCurrent();
    const char* name = SFX_Common::CommonBankName();
    const QvXUlmtManager* assets = QvXUlmtManager::Get();
    Splicer::SpliceManager* splices = Splicer::SpliceManager::Get();
    if (name[0] == '\0' || assets == nullptr || splices == nullptr)
        return -1;
    // The first entry with the bank's name settles the search. If that entry is not loaded, the
    // cue fails without trying later ones.
    const QvXUlmtManager::Entry* bank = nullptr;
    for (int i = 0; i < assets->EntryCount() && bank == nullptr; ++i) {
        const QvXUlmtManager::Entry* e = assets->GetEntry(i);
        if (e != nullptr && e->name != nullptr && std::strcmp(e->name, name) == 0)
            bank = e;
    }
    if (bank == nullptr || !bank->loaded || bank->data == nullptr || bank->size <= 0)
        return -1;
    if (!splices->LoadBank(bank->data, size_t(bank->size), kSpliceBank))
        return -1;
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound != nullptr ? sound->GetWrapper() : nullptr;
    Current = new Splicer::SpliceVoiceSet();
    // The splices reach the wrapper's output through its master submix (a send into the output
    // plug-in itself is mixed nowhere).
    Current->Play(kSpliceBank, std::min(index, int32_t(127)), wrapper != nullptr ? wrapper->GetMasterSubMix() : nullptr);
    // The slot is chosen once per sound, so a change of the game state flag does not move a splice
    // that is already playing.
    VolumeSlot = (gSoundGlobals.gameStateFlags & 0x2) != 0 ? 1 : 2;
    // Unit pitch and no pan: the menu sounds play as recorded, at the front.
    Current->SetAllVoiceParams(0.0f, 1.0f, 0.0f, 0.0f);
    ++gFrontEndPlayed;
    ReportPlay(std::min(index, int32_t(127)));
    return 0;
}

void SFXObj_FrontEnd::ProcessUpdate()
{
    if (Current == nullptr)
        return;
    // A finished set is dropped here, and later updates return at the null check until the next
    // cue.
    if (!Current->IsPlaying()) {
        DeleteCurrent();
        return;
    }
    // Scales the mixer's word to a unit volume, for example 16384 to about 0.5. Without a mixer
    // the splice runs silent.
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
    // A null pointer or an object of another class fails the cast, and the cue is ignored.
    if (auto* fe = dynamic_cast<SFXObj_FrontEnd*>(frontEnd))
        fe->Play(value);
}

int Played() { return gFrontEndPlayed; }

} // namespace FrontEndSound
