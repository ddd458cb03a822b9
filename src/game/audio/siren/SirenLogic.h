#pragma once
// The siren state machine of one police car: it chooses the pattern the siren sound plays (off,
// wail, yelp, the two priority variants, shut-down, close start, or the steps of a scripted
// sequence) from the car's distance and speed, its switch and damage, how many other sirens
// already play each pattern, and what the speech side asks for. Thresholds come from the siren
// attribute class: its "default" collection, or the sequence collection last chosen.
#include "game/audio/music/MusicStateMachine.h"
#include "game/audio/siren/SirenRecord.h"

#include <cstdint>
#include <vector>

namespace Sound {

// What the siren logic reads of the siren attribute class.
class SirenData {
public:
    virtual ~SirenData() = default;
    // The "default" collection's record; false when the class or the collection is missing.
    virtual bool DefaultRecord(SirenRecord* out);
    // The sequence collections whose parent key is `parentKey`, in the class's order.
    virtual int SequenceCount(uint32_t parentKey);
    // Sequence `index` of that kind: its record and its steps (at most kMaxSteps).
    virtual bool Sequence(uint32_t parentKey, int index, SirenRecord* record, std::vector<SirenStep>* steps);

    static constexpr uint32_t kMaxSteps = 64;
};

// The installed data source (the built-in one reads the attribute database); returns the previous.
SirenData& GetSirenData();
SirenData* SetSirenData(SirenData* data);

// What the logic reads of the car and the world, and the one mixer input it writes itself.
class SirenContext {
public:
    virtual ~SirenContext() = default;
    virtual float Distance() const = 0;        // to the listener (or the target), world units
    virtual float SpeedMph() const = 0;
    virtual bool CopsAndRobbers() const = 0;
    virtual bool Destroyed() const = 0;
    virtual bool SirenSwitchedOn() const = 0;
    virtual float SecondsSinceCivilianHit() const = 0; // large when never
    // Sirens (of the last frame's count) whose logic holds the pattern flag 0x10, 0x100 or 0x80.
    virtual int SirensWith(uint16_t flag) const = 0;
    // The speech activity's current pursuit is in view or holds an engagement index of 0 or more.
    virtual bool PursuitEngaged() const = 0;
    virtual void SetMixInput(int word, int32_t value) = 0;
};

enum SirenRequest : int {
    SR_INIT_CLOSE = 0,
    SR_INIT_FAR = 1,
    SR_YELP = 2,
    SR_WAIL = 3,
    SR_PRIORITY = 4,
    SR_RESUME = 5,
    SR_OFF = 6,
    SR_YELP_DONE = 7,
    SR_WAIL_DONE = 8,
    SR_PRIORITY4_DONE = 9,
    SR_PRIORITY5_DONE = 10,
    SR_SHUTDOWN = 11,
    SR_TRANSITION = 13,
};

// For the run report: sirens sent to their shut-down because the yelp or the priority limit was
// reached as they would enter that pattern. Such a car's state is detached once the shut-down ends
// and taken again while the car still qualifies, so these sirens are attached more than once.
int SirensSilencedByLimits();

class SirenLogic : public FSM {
public:
    enum Flags : uint16_t {
        kSequencePlaying = 0x1,
        kChooseSequence = 0x2,
        kPriority = 0x10,
        kFinished = 0x20,
        kShutDown = 0x40,
        kWail = 0x80,
        kYelp = 0x100,
        kSpeechTransition = 0x200,
        kSpeechPriority = 0x400,
    };
    enum Pattern : int32_t {
        kOff = 1,
        kWailing = 2,
        kYelping = 3,
        kPriority4 = 4,
        kPriority5 = 5,
        kShutDownPattern = 6,
        kCloseStart = 7,
    };
    static constexpr int kSequenceFarStart = 4;
    static constexpr int kSequenceTransition = 8;

    // Starts in `Initial` with no entry step; HandleEvent0 then moves it to `Off`.
    SirenLogic(SirenContext& owner, const uint32_t& clock);

    void Initial(int event);
    void Off(int event);
    void InitClose(int event);
    void InitFar(int event);
    void Yelp(int event);
    void Wail(int event);
    void Priority(int event);
    // The state "Transition": a sequence played between two patterns.
    void TransitionSequence(int event);
    void Death(int event);

    // Binds the record to a random sequence collection of the kind (4 far start, 8 transition)
    // and sums its length. Without any sequence of that kind the sequence ends at once and the
    // pattern stays as it was.
    void ChooseSequence(int kind);
    // The pattern of the step playing `t` seconds into the sequence; 0 past its end.
    void PlaySequenceAt(float t);

    const char* StateName() const;
    int32_t Pattern() const { return mPattern; }
    uint16_t Flags() const { return mFlags; }
    void SetFlags(uint16_t bits) { mFlags = uint16_t(mFlags | bits); }
    void ClearFlags(uint16_t bits) { mFlags = uint16_t(mFlags & ~bits); }
    float SequenceLength() const { return mSequenceLength; }
    const SirenRecord& Record() const { return mRecord; }
    const std::vector<SirenStep>& Steps() const { return mSteps; }

private:
    void Go(void (SirenLogic::*state)(int));
    bool InRange() const;
    bool Slow() const;
    // The three checks every playing state starts its tick with; true when the tick must end.
    bool CommonTick();
    // Priority permission; may request SR_TRANSITION instead (then false).
    bool PriorityAllowed();
    void PlaySequence(int kind);
    void StoreExit();

    SirenContext& mOwner;
    SirenRecord mRecord;
    std::vector<SirenStep> mSteps;
    int32_t mPattern = kOff;
    Handler mPrevious = nullptr;
    uint16_t mFlags = 0;
    float mSequenceLength = -1.0f;
};

} // namespace Sound
