/*
 * Moves spoken lines from a post request to the point where another module can play them.
 * PostEvent filters a request and puts a pooled event in the posted queue; FlushScheduledEvents
 * sorts posted events into ordinary and urgent ones and has the sentence builder turn them into
 * samples; ChooseNextEvent hands out one finished line whose gates are open. While the builder
 * works, OnSample attaches samples to the event in mCurrentList, so that pointer links
 * DispatchEvent to its callback. RecordSentence feeds the history and recent list that CheckEvent
 * reads for later lines. Start has to run before posts are accepted, since it supplies both the
 * event pool and the data table.
 */
#include "game/speech/SpeechQueues.h"

#include "game/audio/AudioMemory.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/util/SimRandom.h"
#include "game/speech/SpeechEvents.h"
#include "game/speech/SpeechSpeaker.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Speech {

SpeechEventQueues::SpeechEventQueues() = default;

SpeechEventQueues::~SpeechEventQueues() { Stop(); }

void SpeechEventQueues::Start(const SpeechDataTable& data)
{
    // The queued events give their samples back before the sample map starts over.
    ClearQueues();
    mModule.current = nullptr;
    mSamples.Reset(kMinSampleBuckets);
    mRecent.Clear();
    mHistory.Release();
    mCurrentList = nullptr;
    // A second Start without a Stop between them keeps the existing pool; ClearQueues has already
    // returned the queued slots to it.
    if (!mEventPool) {
        // The slot size is rounded up to a multiple of 16: a size of 170 would give (170 + 15) &
        // ~15 = 176.
        mEventPool = bNewSlotPool(int((sizeof(ScheduledSpeechEvent) + 15) & ~size_t(15)), kScheduledEventSlots,
                                  "ScheduledSpeechEvent slotpool", AudioMemory::AudioCategory(), 5);
        // Without the grow flag the pool stays at kScheduledEventSlots, which is what lets IsFull
        // work as the limit in PostEvent and NewEvent.
        if (mEventPool)
            mEventPool->flags &= ~uint32_t(SlotPool::kFlagMayGrow);
    }
    // The table is kept by pointer, and events point at its records too, so it must outlive both.
    mData = &data;
    mIdMap.Build(data);
    mHistory.Load(data);
}

void SpeechEventQueues::Stop()
{
    // Releasing events touches the sample map and the event pool, so this has to come before
    // either is torn down.
    ClearQueues();
    mRecent.Clear();
    mHistory.Release();
    mCurrentList = nullptr;
    mModule.current = nullptr;
    if (mEventPool) {
        bDeleteSlotPool(mEventPool);
        mEventPool = nullptr;
    }
    mSamples.Destroy();
}

int SpeechEventQueues::EventsInUse() const { return mEventPool ? mEventPool->inUse : 0; }

// Returns null when there is no pool or no free slot. The value-initialised placement new resets
// all the fields, so nothing of the slot's previous event carries over.
ScheduledSpeechEvent* SpeechEventQueues::NewEvent()
{
    if (!mEventPool || mEventPool->IsFull())
        return nullptr;
    void* slot = mEventPool->Malloc();
    if (!slot)
        return nullptr;
    auto* e = new (slot) ScheduledSpeechEvent{};
    e->slot = mEventPool->GetSlotNumber(slot);
    return e;
}

// Gives back one reference for each collected sample node, then the slot. It does not touch the
// queues: the caller must remove the pointer itself and must not read the event afterwards. Null
// is accepted.
void SpeechEventQueues::ReleaseEvent(ScheduledSpeechEvent* event)
{
    if (!event)
        return;
    for (int i = 0; i < event->sampleNodes; ++i)
        mSamples.Release(event->samples[i]);
    event->sampleNodes = 0;
    // The slot can be reused at once, so a pointer left here would let OnSample add samples to a
    // different event.
    if (mCurrentList == event)
        mCurrentList = nullptr;
    if (mModule.current == event)
        mModule.current = nullptr;
    if (mEventPool)
        mEventPool->Free(event);
}

void SpeechEventQueues::ClearQueues()
{
    for (auto& q : mQueues) {
        for (ScheduledSpeechEvent* e : q)
            ReleaseEvent(e);
        q.clear();
    }
}

// Looks through the four queues; a line already taken by ChooseNextEvent is not in them and does
// not count.
bool SpeechEventQueues::IsQueued(int32_t speechId) const
{
    for (const auto& q : mQueues)
        for (const ScheduledSpeechEvent* e : q)
            if (e->speechId == speechId)
                return true;
    return false;
}

void SpeechEventQueues::ForgetSpeaker(const ISpeaker* speaker)
{
    if (!speaker)
        return;
    for (auto& q : mQueues)
        for (ScheduledSpeechEvent* e : q)
            if (e->voiceActor == speaker)
                e->voiceActor = nullptr;
    // An event handed out by ChooseNextEvent is in no queue, so the module's pointers are checked
    // separately from the loop above.
    if (mCurrentList && mCurrentList->voiceActor == speaker)
        mCurrentList->voiceActor = nullptr;
    if (mModule.current && mModule.current->voiceActor == speaker)
        mModule.current->voiceActor = nullptr;
    if (mModule.waiting && mModule.waiting->voiceActor == speaker)
        mModule.waiting->voiceActor = nullptr;
}

// The event is released while the iterator still points at it; erase then yields the next valid
// position, so neighbouring matches are not skipped.
void SpeechEventQueues::CancelQueued(int32_t speechId)
{
    for (auto& q : mQueues) {
        for (auto it = q.begin(); it != q.end();) {
            if ((*it)->speechId == speechId) {
                ReleaseEvent(*it);
                it = q.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// The refusals come first and change nothing, so a refused post neither cancels other lines nor
// draws a random number. After them comes the merge with a queued event of the same id, then the
// cancellations, and last the new event.
int SpeechEventQueues::PostEvent(size_t parameterBytes, const void* parameters,
                                 const SpeechEventDescriptor* descriptor, ISpeaker* voiceActor)
{
    if (!mEnv.speechOn || !mEnv.postingEnabled || !mEventPool || mEnv.onlineGameActive || !mData)
        return kPostRefused;
    // During a cinematic a post passes if its speaker has voice type 11 or the activity has been
    // terminated.
    if (mEnv.cinematicPlaying && !(voiceActor && voiceActor->GetVoiceType() == 11) && !mEnv.activityTerminated)
        return kPostRefused;
    if (!descriptor || !descriptor->name)
        return kPostRefused;
    // The name is hashed in lower case, so descriptors differing in letter case alone lead to the
    // same speech id.
    const int32_t id = mIdMap.Find(Attrib::StringToLowerCaseKey(descriptor->name));
    if (id < 0 || id >= kSpeechIdCount)
        return kPostRefused;
    const SpeechDataRecord* data = mData->Find(mIdMap.FindExact(id));
    if (!data)
        return kPostRefused;
    if (voiceActor && !voiceActor->IsInService())
        return kPostRefused;
    if (mEnv.activityExists && mEnv.inRefusingGameplayEvent) {
        static constexpr int32_t kRefused[] = {59, 70, 115, 181, 214, 216, 365};
        for (int32_t r : kRefused)
            if (r == id)
                return kPostRefused;
    }
    if (mEventPool->IsFull())
        return kPostPoolFull;
    if (parameterBytes > size_t(kParameterBlockBytes) || (parameterBytes && !parameters))
        return kPostRefused;
    if (parameterBytes >= 4) {
        // Whole 4-byte words are tested, and one zero word refuses the post. With 10 bytes the
        // words at 0 and 4 are read and the last two bytes are not tested. The memcpy avoids
        // assuming that the block is aligned.
        for (size_t at = 0; at + 4 <= parameterBytes; at += 4) {
            uint32_t word;
            std::memcpy(&word, static_cast<const uint8_t*>(parameters) + at, 4);
            if (word == 0)
                return kPostZeroParameter;
        }
    }
    // An id is queued at most once through this path. The queued event takes over the new speaker,
    // time and parameters if neither post has a speaker or both have different ones; with the same
    // speaker, or a speaker on one side alone, it stays as it was. Its priority and sequence are
    // kept in both cases.
    for (auto& q : mQueues) {
        for (ScheduledSpeechEvent* e : q) {
            if (e->speechId != id)
                continue;
            const bool neither = !voiceActor && !e->voiceActor;
            const bool differ = voiceActor && e->voiceActor && voiceActor != e->voiceActor;
            if (neither || differ) {
                e->voiceActor = voiceActor;
                // The lifetime, or a start delay still running, counts again from this post.
                e->postedTime = mEnv.now;
                std::memset(e->parameters, 0, sizeof e->parameters);
                if (parameterBytes)
                    std::memcpy(e->parameters, parameters, parameterBytes);
                e->parameterBytes = uint32_t(parameterBytes);
            }
            return kPostAlreadyQueued;
        }
    }
    // Said before (or not tracked): one draw of the simulation's generator, which always passes.
    if (!data->always && mHistory.Count(id) != 0 && mEnv.random)
        (void)mEnv.random->Next16();
    // Cancelling comes after the pool-full test, so the slots freed here do not help a post that
    // finds the pool full.
    for (uint32_t key : data->cancels) {
        const int32_t cancel = mIdMap.Find(key);
        if (cancel != kNoSpeechId)
            CancelQueued(cancel);
    }
    ScheduledSpeechEvent* e = NewEvent();
    if (!e)
        return kPostNoSlot;
    e->descriptor = descriptor;
    e->data = data;
    e->speechId = id;
    e->voiceActor = voiceActor;
    e->postedTime = e->createdTime = mEnv.now;
    e->sequence = mSequence++;
    // The boost lifts interrupt lines above ordinary ones: data priority 20 becomes 120.
    // ChooseNextEvent uses the same constant as its dividing line.
    e->priority = int16_t(data->priority + (data->interrupt ? kInterruptPriorityBoost : 0));
    if (data->startDelaySeconds > 0.0f)
        e->flags |= kEventDelayed;
    if (parameterBytes)
        std::memcpy(e->parameters, parameters, parameterBytes);
    e->parameterBytes = uint32_t(parameterBytes);
    mQueues[kPosted].push_back(e);
    // Inside the class this name means the queue enumerator, not the result constant of the
    // namespace. Both are 0, so reordering the Queue enum would change what a successful post
    // returns.
    return kPosted;
}

// Runs the tests selected by flags and stops at the first that fails. A used-up lifetime or count,
// or missing data or history, drops the event; the other conditions can change with time and make
// it wait. The start delay is checked whatever the flags, and passing it modifies the event.
int SpeechEventQueues::CheckEvent(ScheduledSpeechEvent* event, uint32_t flags)
{
    if (!event || !event->data || !mHistory.Find(event->speechId))
        return kGateDrop;
    const SpeechDataRecord& d = *event->data;
    if (event->flags & kEventDelayed) {
        if (d.startDelaySeconds > SecondsSince(event->postedTime))
            return kGateWait;
        // The lifetime starts when the delay ends. With a 2 second delay, an event posted at tick
        // 1000 and checked at 9100 has waited 2.025 seconds, so its lifetime counts from 9100.
        event->postedTime = mEnv.now;
        event->flags &= uint16_t(~kEventDelayed);
    }
    if ((flags & kTestLifetime) && SecondsSince(event->postedTime) > d.lifetimeSeconds)
        return kGateDrop;
    const EventHistory::Entry* h = mHistory.Find(event->speechId);
    // A negative maxCount means no limit; 0 drops the event before it is ever said.
    if ((flags & kTestCount) && d.maxCount >= 0 && int(h->count) >= d.maxCount)
        return kGateDrop;
    if ((flags & kTestSilence) && d.minSilenceSeconds > 0.0f && mEnv.silenceSeconds < d.minSilenceSeconds)
        return kGateWait;
    if ((flags & kTestRepeat) && h->count > 0 && d.minRepeatSeconds > SecondsSince(h->lastTime))
        return kGateWait;
    ISpeaker* actor = event->voiceActor;
    // An event without a speaker skips this test. Entry 0 is the farthest distance and entry 1 the
    // nearest: with 300 and 50, a distance of 40 or 301 waits and 100 passes.
    if ((flags & kTestDistance) && actor && d.distanceRangeCount > 0) {
        const float distance = actor->GetDistanceToSuspect();
        if (distance > d.distanceRange[0])
            return kGateWait;
        if (d.distanceRangeCount > 1 && d.distanceRange[1] > distance)
            return kGateWait;
    }
    if ((flags & kTestPrerequisites) && !d.prerequisites.empty()) {
        const int32_t currentId = mModule.current ? mModule.current->speechId : kNoSpeechId;
        bool met = false;
        // One met prerequisite is enough. With a window, it must have been said within that time
        // or be playing now. Without one, it must be the newest entry of the recent list or the
        // current line, and an empty recent list leaves the event waiting.
        if (d.prerequisiteWindowSeconds > 0.0f) {
            for (uint32_t key : d.prerequisites) {
                const int32_t pid = mIdMap.Find(key);
                const EventHistory::Entry* p = mHistory.Find(pid);
                if ((p && p->count > 0 && SecondsSince(p->lastTime) <= d.prerequisiteWindowSeconds) ||
                    (pid != kNoSpeechId && pid == currentId)) {
                    met = true;
                    break;
                }
            }
        } else if (!mRecent.Empty()) {
            for (uint32_t key : d.prerequisites) {
                const int32_t pid = mIdMap.Find(key);
                if (pid != kNoSpeechId && (pid == mRecent.At(0) || pid == currentId)) {
                    met = true;
                    break;
                }
            }
        }
        if (!met)
            return kGateWait;
    }
    if ((flags & kTestPursuingCar) && d.requiresPursuingCar && actor && !actor->IsPursuing())
        return kGateWait;
    if ((flags & kTestSpeakingActor) && d.requiresSpeakingActor && actor && !actor->IsInContact())
        return kGateWait;
    if (flags & kTestHeat) {
        // Without an activity the heat counts as -1, so a minimum of 0 or more makes the event
        // wait.
        const int heat = mEnv.activityExists ? mEnv.heat : -1;
        if (heat < d.minHeat || heat > d.maxHeat)
            return kGateWait;
    }
    const float speed = mEnv.activityExists ? (mEnv.pursuitSpeed < 0.0f ? -mEnv.pursuitSpeed : mEnv.pursuitSpeed) : 0.0f;
    if (d.minSpeed <= speed && speed <= d.maxSpeed)
        return kGateGo;
    return (flags & kTestSpeed) ? kGateWait : kGateGo;
}

// Returns 0 for an ordinary event, 1 for an interrupt event that passes all the gates, or else the
// wait or drop result. kGateGo is also 0, hence the change to 1. Ordinary events get their full
// gate test later, in ChooseNextEvent.
int SpeechEventQueues::ClassifyEvent(ScheduledSpeechEvent* event)
{
    if (event->flags & kEventDelayed) {
        if (event->data->startDelaySeconds > SecondsSince(event->postedTime))
            return kGateWait;
        event->postedTime = mEnv.now;
        event->flags &= uint16_t(~kEventDelayed);
    }
    if (!event->IsInterrupt())
        return 0;
    const int r = CheckEvent(event, kTestAll);
    return r == kGateGo ? 1 : r;
}

void SpeechEventQueues::SortBySlot(std::vector<ScheduledSpeechEvent*>& queue)
{
    std::stable_sort(queue.begin(), queue.end(),
                     [](const ScheduledSpeechEvent* a, const ScheduledSpeechEvent* b) { return a->slot < b->slot; });
}

// Builds the event's sentence now. The caller keeps ownership and acts on the result:
// kDispatchDropped means release it, kDispatchNotNow means try again later, and
// FlushScheduledEvents takes other values as sent.
int SpeechEventQueues::DispatchEvent(ScheduledSpeechEvent* event)
{
    if (!mEnv.speechOn || mEnv.startMode == 3 || !event)
        return kDispatchNotNow;
    if (!mBuilder)
        return kDispatchNotNow;
    // Must be set before the builder runs, because OnSample finds its event through it.
    mCurrentList = event;
    const int sent = mBuilder->Send(*event);
    if (mBuilder->ServiceChannel()) {
        const int parts = mBuilder->Service();
        // The part count is stored in 8 bits, so it is clamped: 300 becomes 255 and a negative
        // count 0.
        event->sampleCount = uint8_t(parts < 0 ? 0 : parts > 255 ? 255 : parts);
        if (event->sampleFailed) {
            // A sample that could not be kept (a full pool, a part outside its bank, more parts
            // than the event holds): the line cannot play whole.
            mCurrentList = nullptr;
            return kDispatchDropped;
        }
        if (parts <= 0) {
            mCurrentList = nullptr;
            return kDispatchNotNow;
        }
        if (sent < 0)
            mCurrentList = nullptr;
        return sent;
    }
    if (mNotices)
        mNotices->NoSentence(*event);
    mCurrentList = nullptr;
    return kDispatchDropped;
}

void SpeechEventQueues::OnSample(const SpeechSampleRef& sample)
{
    ScheduledSpeechEvent* e = mCurrentList;
    if (!e || mEnv.speechMute || sample.skip)
        return;
    // Comparing the size with what remains after the offset avoids a 32-bit sum that could wrap.
    // In a bank of 1000 bytes, offset 900 allows a size of 100 but not 101.
    if (sample.byteOffset > sample.bankBytes || sample.byteSize > sample.bankBytes - sample.byteOffset ||
        e->sampleNodes >= kEventSampleSlots) {
        e->sampleFailed = 1;
        return;
    }
    SpeechSampleNode* node = mSamples.FindOrCreate(sample.bankHandle, sample.byteOffset, sample.byteSize, mEnv.now);
    if (!node) {
        e->sampleFailed = 1;
        return;
    }
    node->inUse = 1;
    // One reference per collected entry; ReleaseEvent gives back the same number by walking the
    // samples array.
    ++node->refCount;
    e->samples[e->sampleNodes++] = node;
}

// One pass over the queues: posted events are classified, ordinary ones dispatched, then the
// urgent ones. Events put back in the posted queue on the way are not looked at again until the
// next flush.
void SpeechEventQueues::FlushScheduledEvents()
{
    auto& q0 = mQueues[kPosted];
    auto& q1 = mQueues[kToSend];
    auto& q2 = mQueues[kReady];
    auto& q3 = mQueues[kUrgent];

    std::vector<ScheduledSpeechEvent*> kept;
    for (ScheduledSpeechEvent* e : q0) {
        switch (ClassifyEvent(e)) {
        case 0: q1.push_back(e); break;
        case 1: q3.push_back(e); break;
        case kGateWait: kept.push_back(e); break;
        default: ReleaseEvent(e); break;
        }
    }
    q0.clear();
    // Inserting at the front reverses the order: ordinary events kept as A, B, C end up as C, B,
    // A. An event whose start delay is still running gets a wait result here, so its lifetime
    // cannot drop it.
    for (ScheduledSpeechEvent* e : kept) {
        if (CheckEvent(e, kTestLifetime) == kGateDrop)
            ReleaseEvent(e);
        else if (e->IsInterrupt())
            q3.push_back(e);
        else if (q0.empty())
            q0.push_back(e);
        else
            q0.insert(q0.begin(), e);
    }

    SortBySlot(q1);
    std::vector<ScheduledSpeechEvent*> sending;
    // The loop works on a separate list, leaving the to-send queue empty after the flush.
    sending.swap(q1);
    for (ScheduledSpeechEvent* e : sending) {
        if (e->sampleCount != 0) {
            q2.push_back(e); // already a sentence
            continue;
        }
        const int r = DispatchEvent(e);
        if (r == kDispatchDropped)
            ReleaseEvent(e);
        else if (r == kDispatchNotNow) {
            if (CheckEvent(e, kTestLifetime) == kGateDrop)
                ReleaseEvent(e);
            else
                q0.insert(q0.begin(), e);
        } else
            q2.push_back(e);
    }

    // The urgent pump: at most one pass per event it holds.
    for (size_t passes = q3.size() + 1; passes > 0 && !q3.empty(); --passes) {
        if (q3.size() >= 2)
            SortBySlot(q3);
        ScheduledSpeechEvent* first = q3.front();
        ScheduledSpeechEvent* current = mModule.current;
        // An urgent event gets past a playing line if an interrupt is forced, the line's data
        // allows it, or the line is itself an interrupt event of lower priority. A current 110
        // yields to 120, but 120 does not yield to 120. Otherwise the whole urgent queue goes back
        // to the posted one.
        if (current && !mModule.forcedInterrupt && !(current->data && current->data->interruptible) &&
            !(current->IsInterrupt() && current->priority < first->priority)) {
            q0.insert(q0.end(), q3.begin(), q3.end());
            q3.clear();
            break;
        }
        const int r = DispatchEvent(first);
        if (r == kDispatchDropped) {
            ReleaseEvent(first);
            q3.erase(q3.begin());
            continue;
        }
        if (r == kDispatchNotNow) {
            q3.erase(q3.begin());
            if (CheckEvent(first, kTestLifetime) == kGateDrop) {
                ReleaseEvent(first);
                continue;
            }
            q0.insert(q0.begin(), first);
            break;
        }
        // The new urgent line replaces interrupt lines already in the ready queue; ordinary lines
        // there are kept.
        for (auto it = q2.begin(); it != q2.end();) {
            if ((*it)->IsInterrupt() && !((*it)->flags & kEventDelayed)) {
                ReleaseEvent(*it);
                it = q2.erase(it);
            } else {
                ++it;
            }
        }
        q2.insert(q2.begin(), first);
        // The urgent events behind the one sent wait in the posted queue for the next flush.
        q0.insert(q0.end(), q3.begin() + 1, q3.end());
        q3.clear();
        break;
    }
}

// Offers one line per call. An unready event at the point reached ends the call with null even if
// it has just become ready, so it can be chosen on the next call at the earliest.
ScheduledSpeechEvent* SpeechEventQueues::ChooseNextEvent()
{
    auto& q2 = mQueues[kReady];
    if (q2.size() >= 2) {
        // Events above the boost at the head of the queue keep the place the urgent pump gave
        // them; the sort begins at the first priority of 100 or less. Priorities 120, 30, 80
        // become 120, 80, 30. Ties go to the older post, then to the lower sequence.
        auto from = std::find_if(q2.begin(), q2.end(), [](const ScheduledSpeechEvent* e) {
            return e->priority <= kInterruptPriorityBoost;
        });
        std::stable_sort(from, q2.end(), [](const ScheduledSpeechEvent* a, const ScheduledSpeechEvent* b) {
            if (a->priority != b->priority)
                return a->priority > b->priority;
            if (a->postedTime != b->postedTime)
                return a->postedTime < b->postedTime;
            return a->sequence < b->sequence;
        });
    }
    for (auto it = q2.begin(); it != q2.end(); ++it) {
        ScheduledSpeechEvent* e = *it;
        if (!e->ready) {
            int present = 0;
            for (int i = 0; i < e->sampleNodes; ++i)
                if (e->samples[i] && e->samples[i]->inUse)
                    ++present;
            if (e->sampleCount > 0 && present >= e->sampleCount) {
                e->ready = 1;
                // Time spent collecting samples is not charged to the lifetime, which starts again
                // here.
                if (!(e->flags & kEventDelayed))
                    e->postedTime = mEnv.now;
            } else if (e->sampleCount == 0 || CheckEvent(e, kTestLifetime) == kGateDrop) {
                // The erase invalidates the iterator, so this branch has to leave the loop; the
                // return below does that.
                q2.erase(it);
                ReleaseEvent(e);
            }
            return nullptr;
        }
        const int r = CheckEvent(e, kTestAll);
        if (r == kGateDrop) {
            q2.erase(it);
            ReleaseEvent(e);
            return nullptr;
        }
        // A waiting event stays queued without blocking the ready ones behind it.
        if (r == kGateWait)
            continue;
        q2.erase(it);
        return e;
    }
    return nullptr;
}

// The two modes do separate work: with notify the history is left alone, and without it no notice
// is sent. The call without notify is what makes the count, repeat and prerequisite tests see the
// line. Both update the last voice type, ignoring types below 2.
void SpeechEventQueues::RecordSentence(ScheduledSpeechEvent* event, bool notify)
{
    if (!event)
        return;
    const int v = event->voiceActor ? event->voiceActor->GetVoiceType() : 0;
    if (v >= 2)
        mLastSpeakingVoiceType = v;
    if (notify) {
        if (mNotices)
            mNotices->SentenceStatus(*event);
        return;
    }
    mHistory.Record(event->speechId, v, mEnv.now);
    mRecent.Push(event->speechId);
}

// With a lifetime of 2 seconds, 4000 ticks after the first sample leave 1.0. At exactly zero the
// result is already -1, so 0 is not returned.
float SpeechEventQueues::SentenceSecondsLeft(const ScheduledSpeechEvent* event) const
{
    if (!event || !event->data || event->data->sentenceLifetimeSeconds <= 0.0f)
        return -1.0f;
    const float left = event->data->sentenceLifetimeSeconds - SecondsSince(event->firstSampleTime);
    return left > 0.0f ? left : -1.0f;
}

} // namespace Speech
