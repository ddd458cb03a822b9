#pragma once
// The "GameSpeech voice" on the audio core: one voice whose sample player plays the phrases of
// the bank archive back to back (SndPlayer1, Rechannel, Resample, Pause, a Send into the sound
// system's radio-effect bus carrying the radio send, Pan2D1, VuMeter and a Send into its speech
// submix carrying the line gain). Each phrase is a whole sample file
// of the archive, played from the archive bytes the speech banks hold. Every audio-core call
// takes the audio-core lock for its own duration. Main thread only.
//
// The device mixes in real time on its own thread, so how far it has got differs from run to
// run. The line's position and end therefore follow the game clock the voice is given
// (`SetClock`): a line lasts the seconds of its phrases' samples from the clock it was queued
// at, frozen while paused. The audio core keeps playing the phrases as it does; the core is asked
// only which stopped phrases it has retired.
#include "game/speech/GameSpeech.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zt::audio::core {
struct PlugIn;
struct PlugInDescriptor;
class PlugInRegistry;
class System;
struct Voice;
} // namespace zt::audio::core

namespace Speech {

class AudioCoreSpeechVoice final : public ISpeechVoice {
public:
    // The voice over the archive bytes on the sound system's audio core, or null without a running
    // audio core (or a plug-in it needs).
    static AudioCoreSpeechVoice* Create(const std::vector<uint8_t>& archive);
    // The same on a given audio core: its system and registry, the Send to use, the submix the
    // voice feeds and the radio-effect bus (none: the radio send goes nowhere).
    static AudioCoreSpeechVoice* Create(const std::vector<uint8_t>& archive, zt::audio::core::System* system,
                                        zt::audio::core::PlugInRegistry* registry,
                                        const zt::audio::core::PlugInDescriptor* send, zt::audio::core::PlugIn* target,
                                        zt::audio::core::PlugIn* radioBus = nullptr);
    ~AudioCoreSpeechVoice() override;
    AudioCoreSpeechVoice(const AudioCoreSpeechVoice&) = delete;
    AudioCoreSpeechVoice& operator=(const AudioCoreSpeechVoice&) = delete;

    // Queues the phrase at `position` (`length` bytes, a sample file) after those queued: the
    // seconds of the line queued so far; a phrase outside the archive or without a readable
    // header is not played.
    float Stream(uint64_t position, uint32_t length) override;
    void SetClock(double seconds) override;
    float Position() const override;
    bool AtEnd(float seconds) const override;
    bool PlayFlag() const override;
    void Stop() override;
    void SetPaused(bool paused) override;
    void SetLevels(float gain, float radioSend, float panDegrees) override;
    float Meter() const override;
    int PhrasesStarted() const { return mStarted; }
    // Whether every phrase stopped so far has been retired by the audio core (the archive bytes
    // are no longer read).
    bool StopSettled() const;

private:
    explicit AudioCoreSpeechVoice(const std::vector<uint8_t>& archive) : mArchive(archive) {}
    struct Request {
        uint32_t handle;
        float seconds;
        uint32_t rate;
    };
    bool Done(const Request& r) const;
    // Whether the line has played out by the game clock.
    bool LineDone() const;
    // Whether the audio core the voice was made on still runs (once it has gone, so has the
    // voice: nothing of it is touched again).
    bool Alive() const;

    const std::vector<uint8_t>& mArchive;
    zt::audio::core::System* mSystem = nullptr;
    zt::audio::core::Voice* mVoice = nullptr;
    zt::audio::core::PlugIn* mPlayer = nullptr;
    zt::audio::core::PlugIn* mResample = nullptr;
    zt::audio::core::PlugIn* mPause = nullptr;
    zt::audio::core::PlugIn* mRadioSend = nullptr;
    zt::audio::core::PlugIn* mPan = nullptr;
    zt::audio::core::PlugIn* mMeter = nullptr;
    zt::audio::core::PlugIn* mSend = nullptr;
    std::vector<Request> mRequests; // the line's phrases, in order
    std::vector<Request> mStopped;  // stopped, until the audio core retires them
    std::vector<Request> mEarlier;  // earlier lines' phrases the audio core may still be playing
    float mQueued = 0.0f;
    double mClock = 0.0;       // the game clock last given
    bool mHaveClock = false;
    double mLineSeconds = 0.0; // game seconds the line has played
    bool mPaused = false;
    int mStarted = 0;
};

} // namespace Speech
