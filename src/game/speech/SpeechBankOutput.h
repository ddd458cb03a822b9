#pragma once
// The game-speech module's output in the game: the speech banks find each phrase set's sample
// data in the bank archive, the speech voice plays the phrases on the audio core, and the radio chirps play as splices of the police-radio chirp bank
// (splice bank 7) through the audio's splice manager.
#include "game/speech/GameSpeech.h"

#include <memory>

namespace Splicer {
class SpliceVoiceSet;
}
namespace zt::audio::core {
struct PlugIn;
struct PlugInDescriptor;
class PlugInRegistry;
class System;
} // namespace zt::audio::core

namespace Speech {

class AudioCoreSpeechVoice;
class SpeechBanks;

class BankSpeechOutput final : public ISpeechOutput {
public:
    static constexpr int kChirpBank = 7;
    // How long a stop waits for the audio core at most: this many waits of this many milliseconds.
    static constexpr int kStopWaits = 10;
    static constexpr int kStopWaitMs = 60;
    explicit BankSpeechOutput(SpeechBanks& banks);
    ~BankSpeechOutput() override;

    // The one speech voice, made on first use (null without a running audio core).
    ISpeechVoice* CreateVoice() override;
    // The audio core the voice is made on, instead of the sound system's: its system, registry,
    // Send, the submix the voice and the chirps feed, and the radio-effect bus (none: the radio
    // send goes nowhere).
    void UseAudioCore(zt::audio::core::System* system, zt::audio::core::PlugInRegistry* registry,
                      const zt::audio::core::PlugInDescriptor* send, zt::audio::core::PlugIn* target,
                      zt::audio::core::PlugIn* radioBus = nullptr);
    bool FindSampleData(uint32_t bankHandle, uint64_t* position) override;
    int BankIndex(uint32_t bankHandle) const override;
    bool StartChirp(int entry) override;
    bool UpdateChirp(float volume) override;
    void DestroyChirp() override;
    void LoadBanks(int channel) override;
    bool BanksLoaded() const override;
    // Phrases the speech voice started (0 without a voice) and the chirps that played.
    int PhrasesStarted() const;
    bool HasVoice() const { return mVoice != nullptr; }
    // After a stop: waits, at most `maxWaits` times `waitMs` milliseconds, until the audio core
    // has retired the stopped phrases; false (and a message) when it has not by then.
    bool WaitForVoiceStop(int maxWaits, int waitMs);
    // The sound system's frame time the chirp's voices advance by.
    void SetFrameSeconds(float seconds) { mFrameSeconds = seconds; }

private:
    SpeechBanks& mBanks;
    std::unique_ptr<Splicer::SpliceVoiceSet> mChirp;
    std::unique_ptr<AudioCoreSpeechVoice> mVoice;
    float mFrameSeconds = 1.0f / 60.0f;
    zt::audio::core::System* mSystem = nullptr;
    zt::audio::core::PlugInRegistry* mRegistry = nullptr;
    const zt::audio::core::PlugInDescriptor* mSend = nullptr;
    zt::audio::core::PlugIn* mTarget = nullptr;
    zt::audio::core::PlugIn* mRadioBus = nullptr;
};

} // namespace Speech
