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

class PursuitRadio;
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

    // The two role bytes the car's pursuit AI gives it, the contact count of its first
    // engagement, and its collision count (civilian collisions counted for the bail-out lines).
    uint8_t Role(int i) const { return mRole[i & 1]; }
    void SetRole(int i, uint8_t value) { mRole[i & 1] = value; }
    int ContactCount() const { return mContacts; }
    int Collisions() const { return mCollisions; }
    void CountCollision() { ++mCollisions; }
    // A civilian car hit the unit's car (`owner`, its vehicle handle): the collision count rises
    // and "MCivi2CopCollision" with the owner is posted to the gameplay port (the car's siren
    // hears it).
    void CountCivilianCollision(uint32_t owner);
    // A ram of the suspect: the ram count rises and the ram time is stamped (game clock).
    void CountRam(int32_t now)
    {
        ++mRams;
        mLastRam = now;
    }
    int GetRamCount() const { return mRams; }
    // The last time the unit was engaged and in contact, and the seconds since then at `now`
    // (65535 when it never was).
    void StampContact(int32_t now)
    {
        mLastContact = now;
        mContacted = true;
    }
    float GetTimeSinceContact(int32_t now) const { return mContacted ? float(now - mLastContact) * 0.00025f : 65535.0f; }
    // Seconds since the last ram at `now`; 65535 when the unit never rammed.
    float GetTimeSinceRam(int32_t now) const { return mRams > 0 ? float(now - mLastRam) * 0.00025f : 65535.0f; }
    // The spare byte (read by the re-opening line).
    uint8_t Spare() const { return mSpare; }
    void SetSpare(uint8_t value) { mSpare = value; }

    // ---- typed lines: each builds its block from the pursuit radio `ai` and posts it on the
    // radio; the result is the post's (or kPostRefused when the line's condition fails) ----
    // "VehRepNoClr": voice types 3 to 5 with the general attributes bound: id, report attribute.
    virtual int VehicleReportNoClearance(PursuitRadio& ai);
    // "AttmptVehStp": id, reason, V' (1 in the "E002" event, else V), area code, unit number.
    int AttemptVehicleStop(PursuitRadio& ai);
    // The reason word of "AttmptVehStp" (0 refuses the line).
    uint32_t VehicleStopReason(PursuitRadio& ai);
    // "VehicleReport": id, description, report attribute, speed class, unit; only with a
    // description and a non-zero report attribute.
    int VehicleReport(PursuitRadio& ai);
    // "InitPursuit": id, V.
    int InitPursuit(PursuitRadio& ai);
    // "LocationReport": id, V, direction, (history of id 158 below 2 ? 1 : 2), area, road bit;
    // only on a named road with a known direction.
    int LocationReport(PursuitRadio& ai);
    // "CallForEV" (n): in sub-state 0 outside the opening: id, n (or 4 for a helicopter, or 1
    // once the pursuit counted two cops destroyed); otherwise nothing.
    int CallForEV(PursuitRadio& ai, int n);
    // "Bailout" of slots 68 to 72 (value 8, 1, 16, 2, 4), only once the pursuit has lasted the
    // tuning's bail-out seconds. The helicopter's slot 68 is its own "HeliBailout".
    virtual int Bailout(PursuitRadio& ai, int slot);
    // "PrimaryEngage" and "BUArrives": id, area code, unit number.
    int PrimaryEngage(PursuitRadio& ai);
    int BUArrives(PursuitRadio& ai);
    // "UnitBUReply": id.
    int UnitBUReply(PursuitRadio& ai);
    // "Spotted": id, suspect faster than 80 mph ? 2 : 1.
    int Spotted(PursuitRadio& ai);
    // "RegainVisual": id, E.
    int RegainVisual(PursuitRadio& ai);
    // "ReInitPursuit": a re-engagement sooner than the tuning's search base says "RegainVisual"
    // (spare byte 0) or "Spotted"; otherwise id, (gap below 30 s ? 1 : 2), V.
    int ReInitPursuit(PursuitRadio& ai);
    // "DriverHistory": id, class of the player's record figure.
    int DriverHistoryLine(PursuitRadio& ai);
    // "SelfStrategy" (kind 6 to 9, in sub-state 0): id, U, a drawn choice (kind 7: 32, 64, 16 or
    // 8; others 2 or 4). "InitStrategy" (kind 6 to 9): id, U, 6 → 4, 7 → 32, else 2.
    virtual int SelfStrategy(PursuitRadio& ai, int kind);
    int InitStrategy(PursuitRadio& ai, int kind);
    // "Bullhorn": id, only with a non-zero report attribute.
    int Bullhorn(PursuitRadio& ai);
    // "StrategyReset" (flag): id, E, flag ? 2 : 1.
    int StrategyReset(PursuitRadio& ai, bool flag);
    // "InitialCallForBU_MS" (id) with flag 0x800, else "InitialCallForBU" (id, U).
    int InitialCallForBU(PursuitRadio& ai);
    // "CallForBU" and "BUReminder": id, U, the infraction class.
    int CallForBU(PursuitRadio& ai);
    int BUReminder(PursuitRadio& ai);
    // "CallForRB": id, U, (spike strips allowed ? 2 : 1). "RBReminder": id, U.
    int CallForRB(PursuitRadio& ai);
    int RBReminder(PursuitRadio& ai);
    // "RBApproach": id, (the road block's counted vehicles above 0 ? 2 : 1); nothing without a
    // road block.
    int RBApproach(PursuitRadio& ai);
    // "RBEngage" (flag): id, flag ? 2 : 1.
    int RBEngage(PursuitRadio& ai, bool flag);
    // "OutcomeFail" (n): id, n, or E when bit 15 of n is set.
    int OutcomeFail(PursuitRadio& ai, uint32_t n);
    // "BailoutDeny": id.
    int BailoutDeny(PursuitRadio& ai);
    // The lines whose block is the voice type followed by E, V or nothing, by event name;
    // kPostRefused for an event that is not one of them.
    int SayPlain(PursuitRadio& ai, const char* event);
    // First engagement (n): with n 0 and a contact count above 0, "PrimaryEngage" and the
    // actor's reset (true); the contact count becomes n in every case.
    bool FirstEngagement(PursuitRadio& ai, int n);
    // The engaged flag with its lines: becoming engaged in the search or strategy modes is
    // "Spotted" or "RegainVisual" in contact, else (strategy mode, with a road block the car
    // does not belong to) "UnitBUReply" or "BUArrives"; leaving the pursuit (2 s after the last
    // retirement) removes the actor from the queued events and, with a role, says its bail-out.
    void Engage(PursuitRadio& ai, bool engaged);

protected:
    // Posts through the radio of `ai` (so every line of a flow goes the same way).
    int Post(PursuitRadio& ai, const char* event, std::initializer_list<uint32_t> words);

private:
    bool mHelicopter;
    uint8_t mRole[2] = {};
    uint8_t mSpare = 0;
    int mContacts = 0;
    int mCollisions = 0;
    int mRams = 0;
    int32_t mLastContact = 0;
    bool mContacted = false;
    int32_t mLastRam = 0;
    int32_t mLastRetire = 0;
    bool mRetired = false; // retired at least once (mLastRetire is set)
    bool mInFront = false;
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
    // Removes every queued event of the speech id (nothing by default).
    virtual void CancelQueued(int speechId) { (void)speechId; }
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
    // A hit of the player's car on traffic away from the police: the closing speeds' sum places
    // it between the speed array's first two elements (mph), and a hit at or above the strength
    // at 128 counts as the suspect's behaviour.
    float hitSpeedLow = 20.0f;
    float hitSpeedHigh = 80.0f;
    float trafficHitStrength = 0.25f;  // 128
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
    float rollOverSeconds = 1.0f;      // 216: seconds upside down before the roll-over line
    float brakeLoss = 0.3f;            // 248: the speed fraction hard braking must lose
    float worldBailoutStrength = 0.5f; // 136: a police car's world hit that makes it bail out
    float bailoutSeconds = 20.0f;      // the pursuit length before a unit may bail out
    float disabledHealth = 0.25f;      // below this health a bailing unit is disabled
    // The general speech attributes: bound, and their report attribute (0x368A544C) that the
    // vehicle reports carry.
    bool generalAttributesBound = true;
    uint32_t reportAttribute = 1;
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
