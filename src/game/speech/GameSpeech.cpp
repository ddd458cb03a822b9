/*
 * Plays speech lines one at a time on a single voice. Each Service pass decides whether the voice
 * is still sounding and hands over to LinePlaying or LineEnded; through PlayNext these take a line
 * from the queues into mWaiting, and Play streams its samples and makes it mCurrent. Lines held in
 * either place go back to the queues through ReleaseEvent. PublishView copies both pointers to the
 * queues' module, so it has to follow a change to them.
 */
#include "game/speech/GameSpeech.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/speech/SpeechQueues.h"
#include "game/speech/SpeechSpeaker.h"
#include "game/speech/SpeechVoiceGain.h"

#include <algorithm>

namespace Speech {

namespace {
// CopVoiceActor::CountCivilianCollision posts to this same port, with the number written out
// there.
constexpr uint32_t kGameplayPort = 0x20D60DBFu;
} // namespace

GameSpeech::GameSpeech(SpeechEventQueues& queues, ISpeechOutput& output) : mQueues(queues), mOutput(output) {}

// Held lines go back to the queues and the chirp to the output, so both must outlive this object.
GameSpeech::~GameSpeech()
{
    StopAll();
    if (mChirp)
        mOutput.DestroyChirp();
    mChirp = false;
    PublishView();
}

int32_t GameSpeech::Now() const { return mQueues.Environment().now; }
float GameSpeech::SecondsSince(int32_t stamp) const { return float(Now() - stamp) * kSecondsPerTick; }

void GameSpeech::SetVoiceGains(const float* gains, int count)
{
    // Voices beyond count, or all of them when gains is null, get 1.0.
    for (int i = 0; i < kVoiceGainCount; ++i)
        mGains[i] = gains && i < count ? gains[i] : 1.0f;
}

int GameSpeech::VoiceGain(int voiceType) const
{
    if (!mIO)
        return 0;
    return Speech::VoiceGain(mGains, mIO->outputs, SpeechMixIO::kOutputs, voiceType);
}

void GameSpeech::Notify(uint32_t port, ScheduledSpeechEvent* event)
{
    MNotifySpeechStatus message(event);
    Pellian::PortMessage::SendNow(&message, port);
}

void GameSpeech::PublishView()
{
    mQueues.Module().current = mCurrent;
    mQueues.Module().waiting = mWaiting;
    mQueues.Module().forcedInterrupt = (mFlags & kForcedInterrupt) != 0;
}

void GameSpeech::Play(ScheduledSpeechEvent* event)
{
    if (!event)
        return;
    const SpeechDataRecord* data = event->data;
    // The level counts in tenths of full scale: 5 gives 16383.
    mRadioLevel = data ? int32_t(float(data->radioEffectLevel) / 10.0f * 32767.0f) : 0;
    Notify(UCrc32::HashString("PlayStart"), event);
    mFlags = data && data->radioEffectOn ? (mFlags | kRadioEffect) : (mFlags & ~kRadioEffect);
    mFlags = data && data->chirps ? (mFlags | kChirpsWanted) : (mFlags & ~kChirpsWanted);
    int empty = 0;
    bool first = true;
    for (int i = 0; i < event->sampleCount && i < kEventSampleSlots; ++i) {
        // A slot at or past sampleNodes counts as missing: with sampleCount 3 and sampleNodes 2,
        // empty ends at 1 and the line is dropped.
        SpeechSampleNode* node = i < event->sampleNodes ? event->samples[i] : nullptr;
        uint64_t position = 0;
        if (!node || !node->inUse || !mOutput.FindSampleData(node->bankHandle, &position)) {
            ++empty;
            continue;
        }
        node->startTime = Now();
        if (!mVoice)
            mVoice = mOutput.CreateVoice();
        if (mVoice) {
            SyncVoiceClock();
            const float seconds = mVoice->Stream(position + node->dataOffset, node->byteSize);
            mTotal = mRemaining = seconds;
            if (first)
                mPlayed = seconds;
            first = false;
        }
        mPlaying.push_back(node);
        mFlags |= kPlaying;
    }
    ++mLinesChosen;
    if (empty > 0 || event->sampleCount == 0) {
        // A line with a missing sample is reported and dropped whole.
        Notify(kGameplayPort, event);
        mQueues.ReleaseEvent(event);
        mCurrent = nullptr;
    } else {
        mCurrent = event;
        ++mLinesPlayed;
        if (mLineStarted) {
            SpeechSampleNode* first = event->sampleNodes > 0 ? event->samples[0] : nullptr;
            mLineStarted(mLineStartedContext, *event, mTotal, first ? mOutput.BankIndex(first->bankHandle) : -1);
        }
    }
    mSentenceStart = Now();
    mFlags &= ~kSentenceReported;
    // Kept for LinePlaying, which looks up the gain on later passes; 0 when the line was dropped
    // or has no actor.
    mVoiceType = mCurrent && mCurrent->voiceActor ? mCurrent->voiceActor->GetVoiceType() : 0;
    PublishView();
}

void GameSpeech::PlayNext()
{
    // A line once chosen stays in mWaiting over later calls until it can start, so the queues are
    // not asked again meanwhile.
    if (!mWaiting) {
        mWaiting = mQueues.ChooseNextEvent();
        PublishView();
    }
    if (!mWaiting)
        return;
    ScheduledSpeechEvent* e = mWaiting;
    if (e->priority > kPriorityInterrupt) {
        // Cleared before StopAll, which releases whatever is waiting and would otherwise give back
        // the very line about to be played.
        mWaiting = nullptr;
        StopAll();
    } else {
        if (mFlags & kPlaying)
            return;
        if (mVoice && !EndQuery(-1.0f))
            return;
        mWaiting = nullptr;
    }
    Play(e);
    if (mCurrent && mIO && !mChirp && (mFlags & kChirpsWanted))
        StartChirp();
}

void GameSpeech::StartChirp()
{
    // The seed lives in the object and moves on with each draw, so the same starting seed gives
    // the same run of chirps.
    const int entry = bRandomWithSeed(kChirpEntries, &mChirpSeed);
    if (mOutput.StartChirp(entry)) {
        mChirp = true;
        ++mChirpsStarted;
    }
}

void GameSpeech::Load(int value)
{
    mLoadValue = value;
    mOutput.LoadBanks(value);
    // When the banks are not ready yet, Service sets the flag on a later pass.
    if (mOutput.BanksLoaded())
        mFlags |= kLoaded;
}

void GameSpeech::SyncVoiceClock()
{
    if (mVoice)
        mVoice->SetClock(double(Now()) * double(kSecondsPerTick));
}

void GameSpeech::Service()
{
    SyncVoiceClock();
    if (mFlags & kSuspended)
        return;
    if (!(mFlags & kLoaded) && mOutput.BanksLoaded())
        mFlags |= kLoaded;
    // Served ahead of the speech switch below, so a chirp already started runs to its end even
    // with speech turned off.
    if (mChirp) {
        const float volume = mIO ? float(mIO->outputs[13]) / 32767.0f : 0.0f;
        if (!mOutput.UpdateChirp(volume)) {
            mOutput.DestroyChirp();
            mChirp = false;
        }
    }
    // LinePlaying and LineEnded use mIO without a test of their own and rely on this return.
    if (!mSpeechOn || !mIO) {
        if (!mSpeechOn && mIO)
            mIO->inputs[0] = 0;
        return;
    }
    // With no voice yet, the position is -1 and the end counts as reached, so the pass goes to
    // LineEnded, which can start the first line.
    const float position = mVoice ? mVoice->Position() : -1.0f;
    const bool atEnd = mVoice ? mVoice->AtEnd(mRemaining) : true;
    const bool playFlag = mVoice && position >= 0.0f && mVoice->PlayFlag();
    if (playFlag || (position != mRemaining && !atEnd))
        LinePlaying();
    else
        LineEnded();
    PublishView();
}

void GameSpeech::LineEnded()
{
    mIO->inputs[0] = 0;
    // A current line counts as played even when it ended before a pass saw it playing: otherwise
    // its playing bit would hold every later line back.
    if (!mPlayingMark && !mCurrent) {
        PlayNext();
        return;
    }
    if (!mCurrent) {
        mFlags &= ~(kForcedInterrupt | kPlaying);
        mPlayingMark = false;
        return;
    }
    // A fade that outlasts its line ends with the line.
    if (mFlags & kFading)
        EndFade();
    // Zero marks the first pass that finds this line's sound over. The sentence is recorded as
    // begun, unless LinePlaying already did so, and then as finished.
    if (mCurrent->firstSampleTime == 0) {
        mCurrent->firstSampleTime = Now();
        if (!(mFlags & kSentenceReported)) {
            mQueues.RecordSentence(mCurrent, false);
            mFlags |= kSentenceReported;
        }
        mQueues.RecordSentence(mCurrent, true);
        if ((mFlags & kChirpsWanted) && !mChirp)
            StartChirp();
    }
    // The line stays current after its sound ends until its sentence time has run out too, which
    // leaves a gap before the next one.
    if (mQueues.SentenceSecondsLeft(mCurrent) < 0.0f) {
        mLastFinished = Now();
        mPlayingMark = false;
        mQueues.ReleaseEvent(mCurrent);
        mCurrent = nullptr;
        mPlaying.clear();
        mFlags &= ~(kForcedInterrupt | kPlaying);
        mTotal = mRemaining = 0.0f;
        PublishView();
    } else {
        // With the playing bit set, PlayNext lets only a line above kPriorityInterrupt start
        // during the gap.
        mFlags |= kForcedInterrupt | kPlaying;
        PlayNext();
    }
}

void GameSpeech::EndFade()
{
    mFlags &= ~kFading;
    ++mFadesDone;
    // The message carries mCurrent, so a fade has to be ended before the line is released, as
    // LineEnded does.
    Notify(UCrc32::HashString("SpeechEventFadeDone"), mCurrent);
}

void GameSpeech::LinePlaying()
{
    mIO->inputs[0] = 32767;
    mFlags |= kPlaying;
    mPlayingMark = true;
    // A line stopped before this delay is not recorded; one that ends by itself sooner is recorded
    // in LineEnded.
    if (mCurrent && SecondsSince(mSentenceStart) > kRecordAfterSeconds && !(mFlags & kSentenceReported)) {
        mQueues.RecordSentence(mCurrent, false);
        mFlags |= kSentenceReported;
    }
    float send = 0.0f, pan = 0.0f;
    if (mFlags & kRadioEffect) {
        mIO->inputs[2] = 32767;
        // The output is read as an unsigned 16-bit angle: 16384 is 90 degrees, and -16384 wraps to
        // 49152, which is 270.
        pan = float(uint16_t(mIO->outputs[0])) * (1.0f / 65536.0f) * 360.0f;
        send = float(mIO->outputs[15]) / 32767.0f;
    } else {
        mIO->inputs[2] = 0;
    }
    float gain = float(VoiceGain(mVoiceType)) * (1.0f / 32768.0f);
    if (mFlags & kFading) {
        const float elapsed = SecondsSince(mFadeStart);
        // The fade is linear: 0.5 s into a 2 s fade leaves 0.75 of the gain. A length of zero or
        // less gives silence and avoids the division.
        gain *= mFadeSeconds > 0.0f ? std::max(0.0f, 1.0f - elapsed / mFadeSeconds) : 0.0f;
        if (elapsed > mFadeSeconds)
            EndFade();
    }
    if (mVoice) {
        mVoice->SetLevels(gain, send, pan);
        const float reading = std::clamp(mVoice->Meter() * 2.0f, 0.0f, 1.0f);
        mMeter[mMeterNext] = reading;
        mMeterNext = (mMeterNext + 1) % kMeterValues;
        // The count grows until the ring is full, so the first averages are not pulled down by
        // slots not yet written.
        mMeterCount = std::min(mMeterCount + 1, kMeterValues);
        float sum = 0.0f;
        for (int i = 0; i < mMeterCount; ++i)
            sum += mMeter[i];
        mIO->inputs[6] = int32_t(sum / float(mMeterCount) * 32767.0f);
    }
    mIO->inputs[3] = mRadioLevel;
    // The playing bit set above means this can only pick a line to wait, or let an interrupting
    // one cut in.
    PlayNext();
    DropFinishedSamples();
    mLastFinished = Now();
}

void GameSpeech::DropFinishedSamples()
{
    // The list only points at nodes and does not own them; one whose inUse has been cleared is
    // simply left out.
    mPlaying.erase(std::remove_if(mPlaying.begin(), mPlaying.end(), [](const SpeechSampleNode* n) { return !n->inUse; }),
                   mPlaying.end());
}

void GameSpeech::StopAll()
{
    if (mVoice)
        mVoice->Stop();
    mPlaying.clear();
    if (mCurrent) {
        mQueues.ReleaseEvent(mCurrent);
        mCurrent = nullptr;
    }
    // A chosen line waiting for the voice goes too.
    if (mWaiting) {
        mQueues.ReleaseEvent(mWaiting);
        mWaiting = nullptr;
    }
    mFlags &= ~(kForcedInterrupt | kPlaying | kSentenceReported);
    PublishView();
}

void GameSpeech::Pause()
{
    if (mVoice)
        mVoice->SetPaused(true);
}

void GameSpeech::Resume()
{
    if (mVoice)
        mVoice->SetPaused(false);
}

void GameSpeech::Fade(float seconds)
{
    mFadeSeconds = seconds;
    mFadeStart = Now();
    mFlags |= kFading;
}

bool GameSpeech::EndQuery(float seconds)
{
    if (!mVoice)
        return true;
    // A negative argument asks about the end of the latest streamed line, as PlayNext does with
    // -1.
    const float x = seconds < 0.0f ? mTotal : seconds;
    const bool end = mVoice->AtEnd(x);
    if (x == mTotal)
        mLastFinished = Now();
    return end;
}

} // namespace Speech
