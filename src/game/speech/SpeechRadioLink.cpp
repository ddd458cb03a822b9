/*
 * Turns the pursuit radio's lines into posts to the speech event queues and answers its questions
 * from the same queues. What is playing is read afresh from the module's current event on each
 * call. The object itself keeps two line counters and a random seed.
 */
#include "game/speech/SpeechRadioLink.h"

#include "game/core/math/bRandom.h"
#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechQueues.h"

#include <cstring>

namespace Speech {

int QueueRadio::Say(RadioVoice* speaker, const char* event, std::initializer_list<uint32_t> words)
{
    ++mSaid;
    int result;
    if (speaker) {
        result = speaker->Line(event, words);
    } else {
        // Words beyond the block's capacity are dropped, and only the bytes filled are posted, so
        // two words post 8 bytes.
        uint32_t block[kParameterBlockBytes / 4] = {};
        size_t n = 0;
        for (uint32_t w : words)
            if (n < sizeof block / sizeof block[0])
                block[n++] = w;
        result = mQueues.PostEvent(n * 4, n ? block : nullptr, FindSpeechEvent(event), nullptr);
    }
    // A line refused on either path still counts as said, but not as queued.
    if (result == kPosted)
        ++mQueued;
    return result;
}

bool QueueRadio::Busy() const { return mQueues.Module().current != nullptr; }
void QueueRadio::FlushScheduled() { mQueues.ClearQueues(); }

int QueueRadio::PlayingId() const
{
    const ScheduledSpeechEvent* e = mQueues.Module().current;
    return e ? e->speechId : kNoSpeechId;
}

uint32_t QueueRadio::PlayingWord(int index) const
{
    const ScheduledSpeechEvent* e = mQueues.Module().current;
    // With 8 parameter bytes, indexes 0 and 1 can be read; index 2 needs 12 and gives 0, just as a
    // stored zero does.
    if (!e || index < 0 || uint32_t(index + 1) * 4 > e->parameterBytes)
        return 0;
    uint32_t w;
    std::memcpy(&w, e->parameters + index * 4, 4);
    return w;
}

bool QueueRadio::IsQueued(int speechId) const { return mQueues.IsQueued(speechId); }
void QueueRadio::CancelQueued(int speechId) { mQueues.CancelQueued(speechId); }
bool QueueRadio::IsRecent(int speechId) const
{
    return const_cast<SpeechEventQueues&>(mQueues).Recent().Contains(speechId);
}
int QueueRadio::HistoryCount(int speechId) const
{
    return const_cast<SpeechEventQueues&>(mQueues).History().Count(speechId);
}
float QueueRadio::Draw() { return bRandomFloatWithSeed(1.0f, &mSeed); }
int32_t QueueRadio::Now() const { return const_cast<SpeechEventQueues&>(mQueues).Environment().now; }
int QueueRadio::LastSpeakingVoiceType() const { return mQueues.LastSpeakingVoiceType(); }

} // namespace Speech
