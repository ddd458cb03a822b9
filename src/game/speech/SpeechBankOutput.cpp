/*
 * Carries a phrase set from bank lookup to sound: the banks answer for sample positions and
 * indexes, and one lazily made voice, owned here and lent out as a raw pointer, plays the phrases.
 * Radio chirps take a separate path through a splice voice set, with one alive at a time. A chirp
 * is started, then updated until that returns false, then destroyed. Voice and chirps share the
 * submix given to UseAudioCore, which has to be called before the first CreateVoice to affect the
 * voice.
 */
#include "game/speech/SpeechBankOutput.h"

#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "game/audio/splicer/SpliceManager.h"
#include "game/speech/SpeechBanks.h"
#include "game/speech/SpeechVoice.h"
#include "host/SoundClock.h"

#include <cstdio>

namespace Speech {

BankSpeechOutput::BankSpeechOutput(SpeechBanks& banks) : mBanks(banks) {}
BankSpeechOutput::~BankSpeechOutput() { DestroyChirp(); }

ISpeechVoice* BankSpeechOutput::CreateVoice()
{
    // A failed creation leaves mVoice null, so the next call tries again.
    if (!mVoice)
        mVoice.reset(mSystem ? AudioCoreSpeechVoice::Create(mBanks.Archive(), mSystem, mRegistry, mSend, mTarget, mRadioBus)
                             : AudioCoreSpeechVoice::Create(mBanks.Archive()));
    return mVoice.get();
}

void BankSpeechOutput::UseAudioCore(zt::audio::core::System* system, zt::audio::core::PlugInRegistry* registry,
                                    const zt::audio::core::PlugInDescriptor* send, zt::audio::core::PlugIn* target,
                                    zt::audio::core::PlugIn* radioBus)
{
    // A voice that already exists keeps its old wiring, while chirps pick up the new target at the
    // next StartChirp.
    mSystem = system;
    mRegistry = registry;
    mSend = send;
    mTarget = target;
    mRadioBus = radioBus;
}

int BankSpeechOutput::PhrasesStarted() const { return mVoice ? mVoice->PhrasesStarted() : 0; }

bool BankSpeechOutput::WaitForVoiceStop(int maxWaits, int waitMs)
{
    if (!mVoice)
        return true;
    for (int i = 0; i < maxWaits; ++i) {
        if (mVoice->StopSettled())
            return true;
        host::SleepOnSoundClock(uint32_t(waitMs)); // the sound output moves on meanwhile
    }
    // One last check after the final sleep: 10 waits of 60 ms give 11 checks over about 600 ms,
    // and maxWaits of 0 still checks once.
    if (mVoice->StopSettled())
        return true;
    std::printf("speech: the speech voice had not stopped after %d ms; going on without it\n", maxWaits * waitMs);
    return false;
}

bool BankSpeechOutput::FindSampleData(uint32_t bankHandle, uint64_t* position)
{
    return mBanks.FindSampleData(bankHandle, position);
}

int BankSpeechOutput::BankIndex(uint32_t bankHandle) const { return mBanks.BankByHandle(int32_t(bankHandle)); }

void BankSpeechOutput::LoadBanks(int channel) { mBanks.Load(SpeechFileNames::Defaults(), channel); }
bool BankSpeechOutput::BanksLoaded() const { return mBanks.Registered(); }

bool BankSpeechOutput::StartChirp(int entry)
{
    // The previous chirp ends even when the new one cannot start.
    DestroyChirp();
    // Without the chirp bank (or a splice manager) nothing is prepared and no chirp plays.
    if (!Splicer::SpliceManager::Get())
        return false;
    const Splicer::Bank* bank = Splicer::SpliceManager::Get()->GetBank(kChirpBank);
    if (!bank || bank->entries.empty())
        return false;
    // The chirps sound through the speech submix, beside the lines they frame.
    zt::audio::core::PlugIn* target = mTarget;
    if (target == nullptr)
        if (QvXSound* sound = QvXSound::Get(); sound != nullptr && sound->GetWrapper() != nullptr)
            target = sound->GetWrapper()->SpeechSubMix();
    mChirp = std::make_unique<Splicer::SpliceVoiceSet>();
    mChirp->Play(kChirpBank, entry, target);
    // No voice came of the entry, so the empty set is dropped and mChirp stays null.
    if (mChirp->VoiceCount() == 0) {
        mChirp.reset();
        return false;
    }
    mChirp->SetAllVoiceParams(0.0f, 0.0f, 0.0f, 0.0f);
    return true;
}

bool BankSpeechOutput::UpdateChirp(float volume)
{
    // A finished chirp also returns false, but its set is kept until DestroyChirp or the next
    // StartChirp.
    if (!mChirp || !mChirp->IsPlaying())
        return false;
    mChirp->SetAllVoiceParams5(volume, 1.0f, 0.0f, mFrameSeconds, 0.0f);
    return true;
}

void BankSpeechOutput::DestroyChirp()
{
    if (!mChirp)
        return;
    mChirp->Destroy();
    mChirp.reset();
}

} // namespace Speech
