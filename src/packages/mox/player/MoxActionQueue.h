#pragma once
// The animation target's script work queue and interval timers. Script work is never run in the
// middle of input or display-list processing: frame actions, button actions and event handlers
// are queued and run in one pass per played frame. Timers made by setInterval call their
// function when their interval has passed, at most once per tick.
//
// Both are allocated once with the start-up sizes; nothing is allocated per frame.
#include <cstdint>

class MoxValue;
struct MoxPreparedStream;

// The input word in force while a queued entry runs (the Key object reads it).
extern uint32_t gnMoxCurrentInputWord;

// What the queue asks of the display list about a clip. The display list installs these; the
// defaults run every valid clip whose frame tag is not negative and know no clip under the
// pointer.
struct MoxActionQueueQueries {
    // The clip may run an action queued with this frame tag (defined, not removed, not a zombie,
    // and a negative tag naming its current frame).
    bool (*clipRunnable)(MoxValue* clip, int32_t frameTag);
    MoxValue* (*mouseTarget)();     // the clip under the pointer, or null
    void (*processNewInstances)();  // after each action run and after the pass
    void (*processDelayedRelease)(); // before and after the pass
};
void MoxSetActionQueueQueries(const MoxActionQueueQueries* queries);

// One queued entry.
struct MoxAnimationPoolData {
    int32_t eActionType; // 0 free, 1 action run, 2 function run
    uint32_t nKind;      // call kind for the debug call record
    uint32_t nInputWord;
    int32_t nFrameTag;   // action run: the clip's action frame when queued
    const MoxPreparedStream* pStream; // action run (not counted)
    MoxValue* pCIH;      // action run: the clip (counted)
    MoxValue* pContext;  // function run (counted)
    MoxValue* pFuncDef;  // function run (counted)
    int32_t nArgs;       // function run
};

// A ring of `size` entries holding at most size - 1 pending ones.
class MoxActionPool {
public:
    MoxActionPool() = default;
    ~MoxActionPool() { Destroy(); }
    MoxActionPool(const MoxActionPool&) = delete;
    MoxActionPool& operator=(const MoxActionPool&) = delete;

    bool Create(int32_t size);
    void Destroy();

    // False (with the runtime's message) when the ring is full; nothing is queued then.
    bool AppendAction(MoxValue* clip, const MoxPreparedStream* stream, uint32_t kind, uint32_t inputWord,
                      int32_t frameTag);
    bool PrependAction(MoxValue* clip, const MoxPreparedStream* stream, uint32_t kind, uint32_t inputWord,
                       int32_t frameTag);
    bool AppendFunction(MoxValue* context, MoxValue* function, int32_t argc, uint32_t kind, uint32_t inputWord);
    bool PrependFunction(MoxValue* context, MoxValue* function, int32_t argc, uint32_t kind, uint32_t inputWord);

    // Takes the first pending action run of the clip (not the running one) out of the ring.
    void RemoveQueuedActions(MoxValue* clip);
    // Runs every pending entry in order (entries queued meanwhile run in the same pass), then
    // empties the ring.
    void RunQueuedActions();
    // Drops every entry's references and empties the ring.
    void Clear();

    int32_t GetPendingCount() const;
    int32_t GetSize() const { return mnSize; }
    // Reports the counted references to the collector's visitor.
    void MarkReferences();

private:
    int32_t Next(int32_t i) const { return i + 1 == mnSize ? 0 : i + 1; }
    int32_t Previous(int32_t i) const { return i == 0 ? mnSize - 1 : i - 1; }
    bool Between(int32_t i) const;
    MoxAnimationPoolData* Append();
    MoxAnimationPoolData* Prepend();
    void Run(MoxAnimationPoolData& entry);
    static void Drop(MoxAnimationPoolData& entry);

    MoxAnimationPoolData* mpEntries = nullptr;
    int32_t mnSize = 0;
    int32_t mnHead = 0;
    int32_t mnTail = 0;
    int32_t mnRunning = -1;
};

class MoxIntervalTimers {
public:
    static constexpr int32_t kMaxParams = 6;

    MoxIntervalTimers() = default;
    ~MoxIntervalTimers() { Destroy(); }
    MoxIntervalTimers(const MoxIntervalTimers&) = delete;
    MoxIntervalTimers& operator=(const MoxIntervalTimers&) = delete;

    bool Create(int32_t count);
    void Destroy();

    // A new timer calling `function` every `intervalMs` with `context` as this (the undefined
    // value: the function's owner) and up to six extra arguments. Returns its ID, or 0 when every
    // timer is in use.
    int32_t Add(MoxValue* function, float intervalMs, MoxValue* context, int32_t paramCount, MoxValue* const* params);
    // Frees the timer with that ID; false when there is none.
    bool Clear(int32_t id);
    // Counts every timer down; one whose time ran out calls its function once.
    void Tick(float milliseconds);
    // A movie's root clip is rebound: every timer whose script function belongs to that clip, or
    // to an object that stands for no instance, is freed. Nothing for a clip without instance.
    void RemoveTimersOf(MoxValue* clip);
    int32_t GetActiveCount() const;
    float GetRemaining(int32_t id) const;
    void MarkReferences();

    // IDs come from one runtime-wide counter: the first is 1; it is never reset.
    static int32_t NextIntervalId();

private:
    struct Timer {
        uint32_t inUse;
        MoxValue* pCBFunction;
        float interval;
        float remaining;
        MoxValue* pContext;
        MoxValue* apParams[kMaxParams];
        int32_t nParams;
        int32_t id;
    };
    static void Free(Timer& t);

    Timer* mpTimers = nullptr;
    int32_t mnCount = 0;
};

// Sprites, loaded movies and buttons placed since the list was last processed (counted). The
// display list adds each instance it places; processing starts them (a button takes its up
// state, a sprite its timeline) through `start` and empties the list.
class MoxNewInstanceList {
public:
    MoxNewInstanceList() = default;
    ~MoxNewInstanceList() { Destroy(); }
    MoxNewInstanceList(const MoxNewInstanceList&) = delete;
    MoxNewInstanceList& operator=(const MoxNewInstanceList&) = delete;

    bool Create(int32_t capacity);
    void Destroy();
    // False (reported) when the list is full: the instance is not added.
    bool Add(MoxValue* instance);
    // Clears every entry holding the instance (a killed instance is never started).
    void Drop(MoxValue* instance);
    void Process(void (*start)(MoxValue* instance));
    int32_t GetCount() const { return mnCount; }
    int32_t GetCapacity() const { return mnCapacity; }
    void MarkReferences() const;

private:
    MoxValue** mpInstances = nullptr;
    int32_t mnCapacity = 0;
    int32_t mnCount = 0;
};
