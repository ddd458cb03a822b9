/*
 * Plays the phrases of a speech line through one audio-core voice while timing the line by the
 * game clock. Stream hands a phrase to the player and adds its length to the line, SetClock
 * advances the line, and Position, AtEnd and PlayFlag read that time rather than the device's
 * progress. Requests pass from mRequests to mEarlier when a new line starts, and from both to
 * mStopped on Stop, so that StopSettled can tell when the core has finished with them. Methods
 * that reach into the core check Alive first.
 */
#include "game/speech/SpeechVoice.h"

#include "game/audio/AudioAttributes.h"
#include "game/audio/QvXSound.h"
#include "game/audio/ZTAudioCoreWrapper.h"
#include "packages/audiocore/Registry.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/audiocore/decoders/pcm/PcmDecoder.h"
#include "packages/audiocore/plugins/Channels.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Pause.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"

#include <algorithm>
#include <cstring>

namespace core = zt::audio::core;

namespace Speech {
namespace {
constexpr uint8_t kSpeechMixOrder = 45;
// The size of the player's request table.
constexpr size_t kPlayerRequests = 10;
} // namespace

AudioCoreSpeechVoice* AudioCoreSpeechVoice::Create(const std::vector<uint8_t>& archive)
{
    QvXSound* sound = QvXSound::Get();
    ZTAudioCoreWrapper* wrapper = sound ? sound->GetWrapper() : nullptr;
    core::System* system = wrapper ? wrapper->GetSystem() : nullptr;
    core::PlugInRegistry* registry = wrapper ? wrapper->GetPlugInRegistry() : nullptr;
    // A system is found only through a wrapper, so past this check the wrapper is known to be
    // non-null.
    if (!system || !registry)
        return nullptr;
    const core::PlugInDescriptor* send = wrapper->SendDescriptor() ? wrapper->SendDescriptor() : registry->Find(core::FourCc("Sen0"));
    return Create(archive, system, registry, send, wrapper->SpeechSubMix(), wrapper->RadioEffectBus());
}

AudioCoreSpeechVoice* AudioCoreSpeechVoice::Create(const std::vector<uint8_t>& archive, core::System* system,
                                                   core::PlugInRegistry* registry, const core::PlugInDescriptor* send,
                                                   core::PlugIn* target, core::PlugIn* radioBus)
{
    if (!system || !registry)
        return nullptr;
    Sound::AudioCoreLockGuard lock;
    // The phrases are 16-bit PCM; the pause and the meter join the chain here.
    if (core::DecoderRegistry* decoders = system->GetDecoderRegistry())
        decoders->Register(core::PcmDecoder::GetP6B0());
    const core::PlugInDescriptor* player = registry->Find(core::FourCc("SnP1"));
    const core::PlugInDescriptor* rechannel = registry->Register(&core::gRechannelDescriptor);
    const core::PlugInDescriptor* resample = registry->Find(core::FourCc("Rsp0"));
    const core::PlugInDescriptor* pause = registry->Register(&core::gPauseDescriptor);
    const core::PlugInDescriptor* pan = registry->Find(core::FourCc("Pn21"));
    const core::PlugInDescriptor* meter = registry->Register(&core::gVuMeterDescriptor);
    // All parts are checked before the voice is made, so a failure here leaves no voice to
    // destroy. The radio bus is not among them because the voice can do without it.
    if (!player || !rechannel || !resample || !pause || !pan || !meter || !send || !target)
        return nullptr;
    // The player's request table: the phrases of a line queue back to back.
    const float playerValue[1] = {float(kPlayerRequests)};
    struct PanValues {
        float front, rear, mode;
    } panValues{45.0f, 135.0f, 0.0f};
    // The phrase folded to one channel, resampled and pausable; the first Send takes it, before
    // the pan, to the radio-effect bus; panned, metered, the second Send takes it to the speech
    // submix.
    core::PlugInSpec specs[8] = {{playerValue, player, 1}, {nullptr, rechannel, 1}, {nullptr, resample, 1},
                                 {nullptr, pause, 1},      {nullptr, send, 1},      {&panValues, pan, 6},
                                 {nullptr, meter, 6},      {nullptr, send, 6}};
    core::PlugIn** instances = nullptr;
    core::Voice* voice = core::Voice::Create(kSpeechMixOrder, 8, specs, &instances, system);
    if (!voice)
        return nullptr;
    voice->name = "GameSpeech voice";
    // The object holds a reference to the archive, not a copy, so the vector must outlive it and
    // keep its bytes in place. The caller owns the returned object.
    auto* v = new AudioCoreSpeechVoice(archive);
    v->mSystem = system;
    v->mVoice = voice;
    // The indices follow the order of specs, so a stage added or moved there shifts them here.
    v->mPlayer = instances[0];
    v->mResample = instances[2];
    v->mPause = instances[3];
    v->mRadioSend = instances[4];
    v->mPan = instances[5];
    v->mMeter = instances[6];
    v->mSend = instances[7];
    v->mSend->SendEvent(core::EVENT_CONNECTBYPOINTER, &target);
    // Both sends start at gain 0, so nothing is heard until SetLevels is called.
    v->mSend->SetParameterDeferred(core::SEND_ATTRIBUTE_SETGAIN, 0.0f);
    // Without a radio-effect bus the first Send stays unconnected and silent.
    if (radioBus != nullptr)
        v->mRadioSend->SendEvent(core::EVENT_CONNECTBYPOINTER, &radioBus);
    v->mRadioSend->SetParameterDeferred(core::SEND_ATTRIBUTE_SETGAIN, 0.0f);
    v->mPan->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETPANANGLE, 0.0f);
    return v;
}

// Comparing with the current singleton also treats a core that was replaced by another as gone.
bool AudioCoreSpeechVoice::Alive() const { return mSystem && core::System::GetSingleton() == mSystem; }

AudioCoreSpeechVoice::~AudioCoreSpeechVoice()
{
    if (Alive()) {
        Sound::AudioCoreLockGuard lock;
        mPlayer->SendEvent(core::SndPlayer1::EVENT_STOP, nullptr);
        core::Voice::Destroy(mVoice);
    }
}

bool AudioCoreSpeechVoice::Done(const Request& r) const
{
    // Without the core no request can still be playing, so waiting for one ends at once.
    if (!Alive())
        return true;
    Sound::AudioCoreLockGuard lock;
    core::SndPlayer1::IsRequestDoneParams q;
    std::memcpy(&q.requestHandle, &r.handle, 4);
    mPlayer->SendEvent(core::SndPlayer1::EVENT_ISREQUESTDONE, &q);
    // A stopped voice counts as done for every request, whatever the player answers.
    return q.isRequestDone != 0 || mVoice->state == core::kVoiceStopped;
}

// SetClock caps the played time at exactly mQueued, so this comparison is sure to be met at the
// end of a line.
bool AudioCoreSpeechVoice::LineDone() const { return mRequests.empty() || mLineSeconds >= double(mQueued); }

void AudioCoreSpeechVoice::SetClock(double seconds)
{
    // Only forward steps with a line queued and no pause count. With 2.0 seconds queued and 1.5
    // played, a clock step from 10 to 11 gives min(2.5, 2.0) = 2.0.
    if (mHaveClock && !mPaused && !mRequests.empty() && seconds > mClock)
        mLineSeconds = std::min(mLineSeconds + (seconds - mClock), double(mQueued));
    // The clock is stored even while paused, so the paused time is not added in one jump on
    // resuming. The first call only sets the starting point.
    mClock = seconds;
    mHaveClock = true;
}

float AudioCoreSpeechVoice::Stream(uint64_t position, uint32_t length)
{
    // A new line starts once the last one has played out by the game clock. Its phrases queue
    // after whatever the device has still to mix of the last line.
    if (LineDone()) {
        if (Alive())
            mEarlier.erase(std::remove_if(mEarlier.begin(), mEarlier.end(), [this](const Request& r) { return Done(r); }),
                           mEarlier.end());
        // The finished line is carried over because the device may lag behind the game clock and
        // still be reading its phrases.
        mEarlier.insert(mEarlier.end(), mRequests.begin(), mRequests.end());
        // The player's table holds at most kPlayerRequests phrases: older ones are long retired.
        if (mEarlier.size() > 2 * kPlayerRequests)
            mEarlier.erase(mEarlier.begin(), mEarlier.end() - long(2 * kPlayerRequests));
        mRequests.clear();
        mQueued = 0.0f;
        mLineSeconds = 0.0;
    }
    // Comparing the length with what remains avoids overflow in position + length. In an archive
    // of 1000 bytes, position 900 with length 200 is refused because 200 > 100. A finished line
    // has been cleared by now, so a refusal then returns 0.
    if (!Alive() || position > mArchive.size() || length > mArchive.size() - position)
        return mQueued;
    const uint8_t* phrase = mArchive.data() + position;
    core::SampleHeader h{};
    // Refusing a zero rate also protects the division that gives the phrase its seconds.
    if (!core::ReadSampleHeader(phrase, length, &h) || h.sampleRate == 0)
        return mQueued;
    Sound::AudioCoreLockGuard lock;
    core::SndPlayer1::PlayParams play;
    // The player gets a pointer into the archive, which is why stopped requests are tracked until
    // they are done.
    play.residentData = phrase;
    play.residentBytes = double(length);
    mPlayer->SendEvent(core::SndPlayer1::EVENT_PLAY, &play);
    Request r;
    std::memcpy(&r.handle, &play.requestHandle, 4);
    // For example, 24000 samples at a rate of 16000 last 1.5 seconds.
    r.seconds = float(h.sampleCount) / float(h.sampleRate);
    r.rate = h.sampleRate;
    mRequests.push_back(r);
    mQueued += r.seconds;
    ++mStarted;
    // The result is the length of the whole line: phrases of 1.5 and 2.0 seconds return 1.5, then
    // 3.5.
    return mQueued;
}

float AudioCoreSpeechVoice::Position() const
{
    // -1 means that no line is queued. A line that has played out still reports its full length
    // until the next Stream or Stop.
    if (mRequests.empty())
        return -1.0f;
    return float(mLineSeconds);
}

bool AudioCoreSpeechVoice::AtEnd(float seconds) const
{
    if (LineDone())
        return true;
    // Here the played time is still below mQueued as a double, so this holds only when Position's
    // rounding to float reaches mQueued and the caller asks about exactly that second.
    return seconds >= 0.0f && Position() >= seconds && seconds >= mQueued;
}

bool AudioCoreSpeechVoice::PlayFlag() const { return !LineDone(); }

void AudioCoreSpeechVoice::Stop()
{
    mLineSeconds = 0.0;
    // With the core gone there is nothing to stop or wait for, so all the lists are simply
    // dropped.
    if (!Alive()) {
        mRequests.clear();
        mEarlier.clear();
        mStopped.clear();
        mQueued = 0.0f;
        return;
    }
    // Phrases the core has retired since an earlier stop are forgotten.
    mStopped.erase(std::remove_if(mStopped.begin(), mStopped.end(), [this](const Request& r) { return Done(r); }),
                   mStopped.end());
    // The lock is taken after the clean-up above, in which Done takes it for each request.
    Sound::AudioCoreLockGuard lock;
    mPlayer->SendEvent(core::SndPlayer1::EVENT_STOP, nullptr);
    // Earlier lines went to the same player, so their requests are stopped too and must be waited
    // for along with the current line's.
    mStopped.insert(mStopped.end(), mEarlier.begin(), mEarlier.end());
    mStopped.insert(mStopped.end(), mRequests.begin(), mRequests.end());
    mEarlier.clear();
    mRequests.clear();
    mQueued = 0.0f;
}

bool AudioCoreSpeechVoice::StopSettled() const
{
    // Only requests handed over by Stop are looked at. Phrases still queued do not count, so Stop
    // has to come first for the answer to cover the whole voice.
    for (const Request& r : mStopped)
        if (!Done(r))
            return false;
    return true;
}

void AudioCoreSpeechVoice::SetPaused(bool paused)
{
    // Set before the check for the core, so the line's clock freezes even when there is no voice
    // to pause.
    mPaused = paused;
    if (!Alive())
        return;
    Sound::AudioCoreLockGuard lock;
    mPause->SetParameterDeferred(core::Pause::ATTRIBUTE_SETPAUSECONTROL,
                                 paused ? float(core::Pause::PAUSECONTROL_PAUSED) : float(core::Pause::PAUSECONTROL_UNPAUSED));
}

void AudioCoreSpeechVoice::SetLevels(float gain, float radioSend, float panDegrees)
{
    if (!Alive())
        return;
    Sound::AudioCoreLockGuard lock;
    mSend->SetParameterDeferred(core::SEND_ATTRIBUTE_SETGAIN, gain);
    // The radio send branches off before the pan, so the pan angle affects only the path to the
    // speech submix.
    mRadioSend->SetParameterDeferred(core::SEND_ATTRIBUTE_SETGAIN, radioSend);
    mPan->SetParameterDeferred(core::Pan2D1::ATTRIBUTE_SETPANANGLE, panDegrees);
}

float AudioCoreSpeechVoice::Meter() const
{
    if (!Alive())
        return 0.0f;
    Sound::AudioCoreLockGuard lock;
    float sum = 0.0f;
    int n = 0;
    for (int i = core::ATTRIBUTE_GETRMS_FRONTLEFT; i <= core::ATTRIBUTE_GETRMS_LFE; ++i) {
        float v = 0.0f;
        // Silent channels are left out so that they do not pull the mean down: levels 0.2 and 0.4
        // with the rest at 0 give 0.3. If all are silent, the result is 0.
        if (mMeter->GetAttributeFloat(i, &v) && v != 0.0f) {
            sum += v;
            ++n;
        }
    }
    return n ? sum / float(n) : 0.0f;
}

} // namespace Speech
