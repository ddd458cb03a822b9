#pragma once
// The root object of the audio core: one per process, reachable through a singleton pointer. It
// owns the allocator reference, the API and mix locks, the command buffer and the two request
// queues, the frame listeners, the voice list, the object-id registry, the plug-in and decoder
// registries, the per-frame timing counters and the CPU-load meter that throttles voices when the
// mix gets too expensive. All audio work happens in frames of 256 samples driven by the Dac's
// output thread; the game thread changes the graph under the API lock by queuing commands.
#include "host/CriticalSection.h"
#include "packages/audiocore/Request.h"
#include "packages/audiocore/Value.h"
#include "packages/qv/CoreAllocator.h"

#include <atomic>
#include <cstdint>

namespace zt::audio::core {

struct Voice;
struct PlugIn;
class PlugInRegistry;
class DecoderRegistry;

constexpr int kFrameSamples = 256;

// Handler of a command record: takes the record's address, returns the record's size in bytes.
using CommandHandler = uint32_t (*)(void* record);

class FrameListener {
public:
    virtual ~FrameListener() = default;
    virtual void OnFrame(float frameDuration) = 0;

    FrameListener* next = nullptr;
    FrameListener* previous = nullptr;
};

struct VoiceListEntry {
    Voice* voice;
    uint32_t size;
};

class System;

// Measures the output thread's non-voice cost per frame and, when the CPU-load limit is below
// 100 %, stops the cheapest-to-lose voices while the mix would exceed the budget.
class CpuLoadMeter {
public:
    void Init(System* system);
    void Reset();
    void Start();
    void Stop();
    void Update();

    float Average() const { return m_average; }

private:
    System* m_system = nullptr;
    uint32_t m_accumulated = 0;
    uint32_t m_startStamp = 0;
    float m_average = 0.0f;
    float m_history[2] = {0.0f, 0.0f};
    uint8_t m_olderIndex = 0;
    uint64_t m_clockStamp = 0;
    uint32_t m_clockMs = 0;
};

class System {
public:
    using LockCallback = int (*)();
    using ObjectCleanup = void (*)(System* system, void* object);

    static constexpr int kObjectIds = 16;
    static constexpr uint16_t kVoiceListGrowth = 32;

    // Allocates and starts a system with the allocator and a command buffer of that many bytes;
    // makes it the singleton. Null when any block cannot be allocated (nothing is kept).
    static System* Create(Qv::Allocator::ICoreAllocator* allocator, uint32_t commandBufferBytes);
    // Frees a system and everything it holds (the game never does; tests and tools do). Voices
    // still listed are released and freed. The singleton is cleared when it was this system.
    static void DestroyForTest(System* system);
    static System* GetSingleton();
    static void SetSingletonForTest(System* system);

    // The API lock: the lock callbacks when set, else the API critical section. Recursive.
    void Lock();
    void Unlock();
    // Makes the sound-event interface's library mutex the API lock (once).
    void UseSharedMutexLock();
    static void LockGlobal();
    static void UnlockGlobal();
    void SetLockCallbacks(LockCallback lock, LockCallback unlock);
    host::CriticalSection& MixLock() { return m_mixSection; }

    // Allocation through the given allocator, else the system's, flags 1, offset 0.
    void* Alloc(size_t size, const char* name, unsigned alignment, Qv::Allocator::ICoreAllocator* allocator = nullptr);
    void Free(void* block, Qv::Allocator::ICoreAllocator* allocator = nullptr);
    // Frees a record whose second word points to its system, through that system's allocator.
    static void FreeFromOwner(void* record);

    // 0 when the id is (or already was) registered, -1 when all 16 entries are used.
    int RegisterObjectId(uint32_t id, void* object, ObjectCleanup cleanup);
    void* FindObjectById(uint32_t id) const;

    void SetStatusWord(const uint32_t* word) { m_outputThreadHandle = *word; }
    uint32_t GetStatusWord() const { return m_outputThreadHandle; }
    void SetMasterSubMix(PlugIn* subMix) { m_masterSubMix = subMix; }
    PlugIn* GetMasterSubMix() const { return m_masterSubMix; }

    void AddFrameListener(FrameListener* listener);
    void RemoveFrameListener(FrameListener* listener);
    // True when the frame counter is past `frame` (unsigned), read in order after the output
    // thread's writes.
    bool HasFramePassed(uint32_t frame);

    // ---- commands (under the API lock, which appending takes itself) ----
    // Appends a record of `bytes` (a multiple of 8 whose first word is its handler). False when
    // it does not fit in what is left of the buffer this frame: the command is refused, counted
    // and reported once per frame on the debug output.
    bool AppendCommand(const void* record, uint32_t bytes);
    // The same, returning where the record lies in the buffer until the next frame step (null
    // when refused), so its owner can neutralise it with `CancelCommand` before it runs.
    void* AppendCommandRecord(const void* record, uint32_t bytes);
    // Turns a queued record of `bytes` (at least 16) into one that does nothing; the caller holds
    // the lock from the append until here.
    static void CancelCommand(void* queuedRecord, uint32_t bytes);
    // {handler, object}.
    bool QueueObjectCommand(CommandHandler handler, void* object);
    // {handler, object, count, count tagged values}.
    bool QueueCommand(CommandHandler handler, void* object, uint32_t count, const Value* values);
    uint32_t CommandBytesUsed() const { return m_commandUsed; }
    uint32_t CommandHighWater() const { return m_commandHighWater; }
    uint32_t CommandCapacity() const { return m_commandCapacity; }
    uint32_t RefusedCommands() const { return m_refusedCommands; }

    // ---- requests (under the API lock, or from a handler) ----
    // 0 on success, 1 when no queue node can be allocated (the request stays idle).
    int SubmitRequest(Request* request, RequestHandler handler, void* data, const char* name, uint8_t queueIndex,
                      uint8_t flag);
    void CancelRequest(Request* request);
    void ServiceRequests(uint8_t queueIndex);
    Collection& RequestQueue(int index) { return m_requestQueues[index]; }

    // One frame of command and request work: listeners and queue 0, the voice-state update, the
    // commands, queue 1 (the API lock taken three times).
    void ProcessFrame();

    // ---- registries ----
    // Under the API lock; leaves the registry null when it cannot be allocated.
    PlugInRegistry* CreatePlugInRegistry();
    PlugInRegistry* GetPlugInRegistry();
    DecoderRegistry* GetDecoderRegistry();
    // Creates the registries when missing and registers the built-in plug-ins and decoders.
    void RegisterBuiltInPlugIns();

    // ---- voices (changed on the output thread only) ----
    VoiceListEntry* VoiceList() { return m_voiceList; }
    // Read from any thread (the run report's figures among them): the count is written atomically
    // wherever the list changes.
    uint16_t VoiceCount() const { return __atomic_load_n(&m_voiceCount, __ATOMIC_RELAXED); }
    uint16_t VoiceCapacity() const { return m_voiceCapacity; }
    // Inserts before the first voice of a mix order not lower; false (voice stopped with reason
    // 1) when the list cannot grow.
    bool AddVoiceToList(Voice* voice, uint32_t size);
    // False when the voice is not listed.
    bool RemoveVoiceFromList(Voice* voice);
    Voice* StoppedVoices() const { return m_stoppedVoices; }
    void LinkStoppedVoice(Voice* voice);
    void UnlinkStoppedVoice(Voice* voice);
    // Stops voices with priority below 100 while `excess` ticks remain, lowest priority first.
    void Throttle(float excess);
    // The voice the throttle would stop next, or null.
    Voice* PickThrottleVictim() const;

    // Head of the list of registered SubMix instances, most recently registered first (kept by
    // the SubMix plug-in, changed by commands only).
    PlugIn* subMixList = nullptr;

    // ---- figures ----
    Qv::Allocator::ICoreAllocator* GetAllocator() const { return m_allocator; }
    // Advanced by the output thread as it mixes (outside the system lock), read by the game's
    // thread under it: atomic, so a read never sees half a write.
    std::atomic<double> streamTime{0.0};
    float requestTimeStep = -1.0f;
    float frameDuration = 0.0f;
    float sampleRate = 0.0f;
    float cpuClockRate = 1.0f;
    float cpuLoadLimit = 90.0f;
    uint32_t mixTicks = 0;
    uint32_t commandTicks = 0;
    uint32_t requestTicks = 0;
    uint32_t cpuLoadTicks = 0;
    uint32_t voiceUpdateTicks = 0;
    // Advanced by the output thread at the end of each frame's commands (atomically); another
    // thread reads it through FrameCounter.
    uint32_t frameCounter = 1;
    uint32_t FrameCounter() const { return __atomic_load_n(&frameCounter, __ATOMIC_ACQUIRE); }
    // Stream pools whose release is under way (their readers not yet idle).
    uint32_t pendingPoolReleases = 0;
    int32_t outputThreadPriority = 15;
    uint32_t outputThreadStackSize = 0;
    uint8_t outputThreadProcessor = 0;
    CpuLoadMeter cpuLoadMeter;

private:
    System() = default;
    ~System() = default;
    void* AppendCommandRecordLocked(const void* record, uint32_t bytes);
    void ExecuteCommands();
    void UpdateVoiceStates();

    Voice* m_stoppedVoices = nullptr;
    Qv::Allocator::ICoreAllocator* m_allocator = nullptr;
    uint8_t* m_commandBuffer = nullptr;
    uint32_t m_commandCapacity = 0;
    uint32_t m_commandUsed = 0;
    uint32_t m_commandHighWater = 0;
    uint32_t m_refusedCommands = 0;
    uint32_t m_refusalReportedFrame = 0;
    PlugIn* m_masterSubMix = nullptr;
    PlugInRegistry* m_plugInRegistry = nullptr;
    DecoderRegistry* m_decoderRegistry = nullptr;
    LockCallback m_lock = nullptr;
    LockCallback m_unlock = nullptr;
    host::CriticalSection m_apiSection;
    host::CriticalSection m_mixSection;
    uint32_t m_outputThreadHandle = 0;
    VoiceListEntry* m_voiceList = nullptr;
    uint16_t m_voiceCount = 0;
    uint16_t m_voiceCapacity = 0;
    Collection m_requestQueues[2];
    Request* m_servicing = nullptr;
    uint8_t m_cancelledQueue = 0;
    CollectionNode* m_pendingRemoval = nullptr;
    FrameListener* m_listeners = nullptr;
    struct ObjectIds {
        uint32_t ids[kObjectIds];
        void* objects[kObjectIds];
        ObjectCleanup cleanups[kObjectIds];
    }* m_objectIds = nullptr;
};

// Time-stamp ticks (the processor's counter; tests replace its source through zt's stopwatch).
uint32_t ReadTicks32();

} // namespace zt::audio::core
