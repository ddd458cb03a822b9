#pragma once
// The speech flows' shared pieces: the flow base (a state, the previous state and an active
// count), the cop voice actor the flows ask about and make speak, the radio the lines go out on,
// the speech tuning values the flows read, and the cop queries (nearest cop, a random cop of a
// group).
#include "game/speech/VoiceActor.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Speech {

class SpeechEventQueues;

// A voice actor whose lines are named speech events with their parameter words.
class RadioVoice : public VoiceActor {
public:
    using VoiceActor::VoiceActor;
    // Posts `event` with the voice type followed by `words`: the post's result. An actor kind may
    // refuse or reshape the lines it does not say as others do.
    virtual int Line(const char* event, std::initializer_list<uint32_t> words) { return Say(event, words); }
};

// A police unit on the radio: a ground car (voice types 3 to 10) or the helicopter (2).
class CopVoiceActor : public RadioVoice {
public:
    CopVoiceActor(SpeechEventQueues& queues, const VoiceLineContext& context, int voiceType, bool helicopter = false)
        : RadioVoice(queues, context, voiceType), mHelicopter(helicopter)
    {
    }
    bool IsHelicopter() const { return mHelicopter; }
    bool IsInFront() const { return mInFront; }
    void SetInFront(bool inFront) { mInFront = inFront; }
    // Seconds since this unit last rammed the suspect; negative when it never did.
    float SecondsSinceRam() const { return mSecondsSinceRam; }
    void SetSecondsSinceRam(float seconds) { mSecondsSinceRam = seconds; }
    // The actor's place in the voice-actor pool (lower slots were made first).
    int Slot() const { return mSlot; }
    void SetSlot(int slot) { mSlot = slot; }
    bool IsRoadBlockUnit() const { return mRoadBlockUnit; }
    void SetRoadBlockUnit(bool unit) { mRoadBlockUnit = unit; }
    // How many cops were in the list when this one was made.
    int CopsBefore() const { return mCopsBefore; }
    void SetCopsBefore(int n) { mCopsBefore = n; }
    // Takes `other`'s voice type (the two swap).
    void SwapVoice(CopVoiceActor& other)
    {
        const int mine = mVoiceType;
        mVoiceType = other.mVoiceType;
        other.mVoiceType = mine;
    }

private:
    bool mHelicopter;
    bool mInFront = false;
    float mSecondsSinceRam = -1.0f;
    int mSlot = 0;
    bool mRoadBlockUnit = false;
    int mCopsBefore = 0;
};

// What a flow reads of the event that is playing and of the history, and where its lines go.
class IRadio {
public:
    virtual ~IRadio() = default;
    // A line of `speaker` (null: raised without a speaker).
    virtual int Say(RadioVoice* speaker, const char* event, std::initializer_list<uint32_t> words) = 0;
    // Whether the game speech module is playing something.
    virtual bool Busy() const = 0;
    virtual void FlushScheduled() = 0;
    // Stops the line that is playing.
    virtual void StopCurrent() = 0;
    // The speech id playing now (407 none) and its parameter word `index` (0 the voice type, the
    // first parameter).
    virtual int PlayingId() const = 0;
    virtual uint32_t PlayingWord(int index) const = 0;
    virtual bool IsQueued(int speechId) const = 0;
    virtual bool IsRecent(int speechId) const = 0;
    // The history count of an id; -1 for an id the history does not track.
    virtual int HistoryCount(int speechId) const = 0;
    // A draw in [0, 1).
    virtual float Draw() = 0;
    // The game clock, 1/4000-s ticks.
    virtual int32_t Now() const = 0;
    // The voice type of the last actor that spoke; 0 when none has.
    virtual int LastSpeakingVoiceType() const = 0;
};

// The speech tuning values the flows and monitors read (byte offsets in the tuning record).
struct SpeechTuning {
    float searchBase = 10.0f;          // 48
    float pullAwayDistance = 100.0f;   // 52
    float passSpeedDifference = 10.0f; // 60
    float roadBlockWait = 10.0f;       // 64
    float outcomeDelay = 2.0f;         // 68
    float passDistance = 30.0f;        // 72
    float openingDelay = 2.0f;         // 76
    float hotPursuitSeconds = 120.0f;  // 80
    float lostVisualSeconds = 5.0f;    // 112
    float stopSeconds = 3.0f;          // 116
    float slowSpeed = 5.0f;            // 120 (mph)
    int behaviourCount = 3;            // 148
    float backupReminderSeconds = 30.0f; // 264
    float passFreshSeconds = 5.0f;     // 268
    float nearRenderDistance = 30.0f;  // 276
    int hotHeat = 3;                   // 280
    float jumpSpeed = 60.0f;           // 56 (mph): a faster suspect's jump is the second variant
    float jumpLength = 1.0f;           // 140: the shortest jump the radio remarks on
    float jumpHeight = 1.0f;           // 204: and its lowest height
    float outcomeJudgeSeconds = 3.0f;  // 92: seconds after a ram or strategy line before its outcome
    float outcomeFailSpeed = 60.0f;    // 96: a suspect this fast (mph) got away
    int uTurnSamples = 3;              // 152: successive turning samples of a U-turn
    float uTurnSeconds = 1.0f;         // 156: seconds the reversed heading lasts before the line
    float uTurnDistance = 60.0f;       // 164: the farthest the car may travel while turning
    float searchOffsets[2] = {5.0f, 40.0f}; // the two elements of array 0xee887188
    // The search window: T0 and T1.
    float SearchT0() const { return searchBase + searchOffsets[0]; }
    float SearchT1() const { return searchBase + searchOffsets[1]; }
};

// The group codes of the random-cop query: which voice types (3-5, 6-8, 9-10) and whether the
// helicopter belong to a code (1 to 12; others select nobody).
bool CopInGroup(const CopVoiceActor& cop, int group);

// The cops the flows choose from, in list order.
class CopRoster {
public:
    std::vector<CopVoiceActor*>& Cops() { return mCops; }
    const std::vector<CopVoiceActor*>& Cops() const { return mCops; }
    // The cop nearest to the suspect among those passing the two filters, or null.
    CopVoiceActor* FindNearest(bool requireContact, bool allowHelicopter) const;
    // A cop drawn uniformly among those of `group` passing the filters, or null (no draw then).
    CopVoiceActor* PickRandom(int group, bool requireContact, bool requireEngaged, IRadio& radio) const;
    // A cop with this voice type, or null.
    CopVoiceActor* WithVoiceType(int voiceType) const;
    int EngagedCount() const;
    int ContactCount() const;

private:
    std::vector<CopVoiceActor*> mCops;
};

inline bool VoiceTypeIn(int type, int low, int high) { return type >= low && type <= high; }

// The flow base.
class SpeechFlow {
public:
    virtual ~SpeechFlow() = default;
    virtual void Update() = 0;
    virtual bool IsIdle() const = 0;
    // Returns the old state; a change records the old state as the previous one.
    virtual int SetState(int state)
    {
        const int old = mState;
        if (state != old)
            mPrevious = old;
        mState = state;
        return old;
    }
    virtual int GetState() const { return mState; }
    virtual void Reset()
    {
        SetState(-1);
        mActive = 0;
    }
    int PreviousState() const { return mPrevious; }
    int ActiveCount() const { return mActive; }

protected:
    int mState = 0;
    int mPrevious = -1;
    int mActive = 0;
};

} // namespace Speech
