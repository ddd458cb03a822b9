#pragma once
// The speech event queues: posted lines wait in four queues (posted, to send, ready, urgent), are
// tested against their speech data and history, handed to the speech banks' logic to become a
// sentence, collect the samples the scheduler picks for it, and are offered one at a time to the
// module that plays them.
//
// Events come from the "ScheduledSpeechEvent slotpool" (200 slots) and sample nodes from the
// "SpeechSampleData slotpool" (500 slots); neither grows, and a full pool refuses the line.
// Times are ticks of the 4000 Hz game clock. Everything runs on the main thread.
#include "game/speech/SpeechData.h"
#include "game/speech/SpeechSampleMap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SimRandom;
struct SlotPool;

namespace Speech {

class ISpeaker;
struct SpeechEventDescriptor;

constexpr int kScheduledEventSlots = 200;
constexpr int kEventSampleSlots = 7;
constexpr int kParameterBlockBytes = 64;
constexpr uint16_t kEventDelayed = 0x2; // the start delay has not been consumed yet
constexpr int kInterruptPriorityBoost = 100;
constexpr float kSecondsPerTick = 0.00025f;

// Results of PostEvent.
constexpr int kPosted = 0;
constexpr int kPostNoSlot = -2;
constexpr int kPostAlreadyQueued = -4;
constexpr int kPostPoolFull = -5;
constexpr int kPostRefused = -6;
constexpr int kPostZeroParameter = -7;

// Gate results and test flags of CheckEvent.
constexpr int kGateGo = 0;
constexpr int kGateDrop = 2;
constexpr int kGateWait = 4;
enum GateTest : uint32_t {
    kTestLifetime = 0x1,
    kTestCount = 0x2,
    kTestSilence = 0x4,
    kTestRepeat = 0x8,
    kTestDistance = 0x10,
    kTestPrerequisites = 0x20,
    kTestPursuingCar = 0x40,
    kTestSpeakingActor = 0x80,
    kTestHeat = 0x100,
    kTestSpeed = 0x200,
    kTestAll = 0xFFFFFFFFu,
};

// Results of DispatchEvent besides the sound-event interface's own.
constexpr int kDispatchNotNow = -2;
constexpr int kDispatchDropped = -5;

struct ScheduledSpeechEvent {
    const SpeechEventDescriptor* descriptor = nullptr;
    const SpeechDataRecord* data = nullptr;
    int32_t speechId = kNoSpeechId;
    ISpeaker* voiceActor = nullptr;
    int32_t postedTime = 0;
    int32_t createdTime = 0;
    int32_t firstSampleTime = 0;
    SpeechSampleNode* samples[kEventSampleSlots] = {};
    uint8_t sampleCount = 0;  // parts of the sentence the scheduler built
    uint8_t sampleNodes = 0;  // nodes collected so far
    uint8_t ready = 0;
    uint8_t sampleFailed = 0; // a sample could not be kept: the line is dropped
    int16_t priority = 0;     // the data's priority, +100 for an "interrupt" event
    uint16_t sequence = 0;
    uint16_t flags = 0;
    uint32_t parameterBytes = 0;
    uint8_t parameters[kParameterBlockBytes] = {};
    int slot = -1; // position in the slot pool

    bool IsInterrupt() const { return data && data->interrupt; }
};

// What the queues read of the rest of the game; the speech activity keeps it current.
struct SpeechEnvironment {
    int32_t now = 0;
    bool speechOn = true;
    bool postingEnabled = true; // a sound system exists and the data switch is on
    bool onlineGameActive = false;
    bool cinematicPlaying = false;
    bool activityExists = false;
    bool activityTerminated = false;  // the activity's flag 0x80
    bool inRefusingGameplayEvent = false; // the current gameplay event is "E002"
    int startMode = 1;                // 3: no module, nothing is sent
    float silenceSeconds = 0.0f;
    int heat = -1;
    float pursuitSpeed = 0.0f;
    bool speechMute = false;
    SimRandom* random = nullptr; // drawn by every post that is not "always"
};

// What plays the chosen events: the current event and whether it may be interrupted anyway.
struct SpeechModuleView {
    ScheduledSpeechEvent* current = nullptr;
    ScheduledSpeechEvent* waiting = nullptr; // chosen, waiting for the voice
    bool forcedInterrupt = false;
};

// One part of a sentence, as the scheduler hands it over: the bank (by its handle), the byte
// range of the part in the bank's sample data and the bank's size.
struct SpeechSampleRef {
    uint32_t bankHandle = 0;
    uint32_t byteOffset = 0;
    uint32_t byteSize = 0;
    uint32_t bankBytes = 0;
    uint32_t skip = 0; // non-zero: the part is not played
};

// Turns an event into a sentence: the speech banks' message of the event is sent with its
// parameter block, and the scheduler is serviced on the module's channel.
class ISentenceBuilder {
public:
    virtual ~ISentenceBuilder() = default;
    // Sends the event's message (rebinding and sending once more on a negative result): the
    // interface's result.
    virtual int Send(ScheduledSpeechEvent& event) = 0;
    // Whether the scheduler built a sentence on the channel.
    virtual bool ServiceChannel() = 0;
    // Plays the built sentence: its part count (every part is handed to OnSample on the way).
    virtual int Service() = 0;
};

// Notices the queues give: "NoSentence" for an event that became no sentence, and the speech
// status port for a finished sentence.
class ISpeechNotices {
public:
    virtual ~ISpeechNotices() = default;
    virtual void NoSentence(const ScheduledSpeechEvent& event) { (void)event; }
    virtual void SentenceStatus(const ScheduledSpeechEvent& event) { (void)event; }
};

class SpeechEventQueues {
public:
    enum Queue { kPosted, kToSend, kReady, kUrgent, kQueueCount };

    SpeechEventQueues();
    ~SpeechEventQueues();
    SpeechEventQueues(const SpeechEventQueues&) = delete;
    SpeechEventQueues& operator=(const SpeechEventQueues&) = delete;

    // Speech starts: the pools are made when missing, the queues, history and recent list
    // emptied, the id map built once and the history loaded from `data` (kept by the caller).
    void Start(const SpeechDataTable& data);
    // Speech stops: the queues are released, the history's storage and the event pool freed.
    void Stop();

    SpeechEnvironment& Environment() { return mEnv; }
    const SpeechEnvironment& Environment() const { return mEnv; }
    SpeechModuleView& Module() { return mModule; }
    void SetSentenceBuilder(ISentenceBuilder* builder) { mBuilder = builder; }
    ISentenceBuilder* SentenceBuilder() const { return mBuilder; }
    void SetNotices(ISpeechNotices* notices) { mNotices = notices; }

    int PostEvent(size_t parameterBytes, const void* parameters, const SpeechEventDescriptor* descriptor,
                  ISpeaker* voiceActor);
    void FlushScheduledEvents();
    // The next event to play, or null: the chosen event leaves the ready queue and belongs to the
    // caller, who records and releases it when it has played.
    ScheduledSpeechEvent* ChooseNextEvent();
    void ClearQueues();
    int CheckEvent(ScheduledSpeechEvent* event, uint32_t flags);
    int DispatchEvent(ScheduledSpeechEvent* event);
    // A sample of the sentence being built joins the current event (its node is shared with
    // other events that use the same sample). A part outside its bank, an eighth part or a full
    // node pool marks the event failed, and its dispatch drops it.
    void OnSample(const SpeechSampleRef& sample);
    // A played sentence: its history and the recent list (or, with notify, its status notice).
    void RecordSentence(ScheduledSpeechEvent* event, bool notify);
    // Seconds left of the event's sentence lifetime; -1 without one or when it is used up.
    float SentenceSecondsLeft(const ScheduledSpeechEvent* event) const;
    // Returns the event's samples and slot.
    void ReleaseEvent(ScheduledSpeechEvent* event);
    // The frame starts: the sequence counter returns to 0.
    void BeginFrame() { mSequence = 0; }

    const std::vector<ScheduledSpeechEvent*>& QueueAt(Queue q) const { return mQueues[q]; }
    bool IsQueued(int32_t speechId) const;
    // A speaker that goes away: every queued event, the event being built and the one playing
    // lose it (they play on without a speaker).
    void ForgetSpeaker(const ISpeaker* speaker);
    // Every queued event of the speech id is removed and released.
    void CancelQueued(int32_t speechId);
    const SpeechHashIDMap& IdMap() const { return mIdMap; }
    EventHistory& History() { return mHistory; }
    RecentEventList& Recent() { return mRecent; }
    const SpeechSampleMap& SampleMap() const { return mSamples; }
    const SpeechDataTable* Data() const { return mData; }
    int EventsInUse() const;
    int LastSpeakingVoiceType() const { return mLastSpeakingVoiceType; }

private:
    ScheduledSpeechEvent* NewEvent();
    int ClassifyEvent(ScheduledSpeechEvent* event);
    void SortBySlot(std::vector<ScheduledSpeechEvent*>& queue);
    float SecondsSince(int32_t stamp) const { return float(mEnv.now - stamp) * kSecondsPerTick; }

    SpeechEnvironment mEnv;
    SpeechModuleView mModule;
    ISentenceBuilder* mBuilder = nullptr;
    ISpeechNotices* mNotices = nullptr;
    const SpeechDataTable* mData = nullptr;
    SpeechHashIDMap mIdMap;
    EventHistory mHistory;
    RecentEventList mRecent;
    SpeechSampleMap mSamples;
    SlotPool* mEventPool = nullptr;
    std::vector<ScheduledSpeechEvent*> mQueues[kQueueCount];
    ScheduledSpeechEvent* mCurrentList = nullptr; // the event whose sentence is being built
    uint16_t mSequence = 0;
    int mLastSpeakingVoiceType = 0;
};

} // namespace Speech
