#pragma once
// The observer: the flow that watches the player's driving in an engaged pursuit and the
// collisions the speech activity reports, and turns them into radio lines. Every 0.25 s (its
// update) it drains the pending collision observations into the units' collision reports, runs the
// bust line (a bullhorn call once the bust meter passes 0.8, and the meter's level for the mixer),
// and unless the bust line is under way the U-turn watch, the off-road moments and the pursuit
// length lines. Any change of state makes the next update only set the state back to 0.
#include "game/speech/SpeechFlow.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Speech {

class PursuitRadio;
struct ScheduledSpeechEvent;

// A unit's report of a collision (observation type, strength 0..1): "CollisionWorld" in its
// variants for types 5 and 10 to 14, "CollWorld_Civi" (7), "CollWorld_Spin" (15), "CollWorld_Air"
// (16) and "CollWorld_Flip" (17) with variant 2 above 0.75; other types say nothing (the post's
// refusal code). Type 14 stops the line playing and clears the queues first.
int CollisionReport(PursuitRadio& radio, CopVoiceActor& cop, int type, float strength);

class Observer final : public SpeechFlow {
public:
    static constexpr float kBustLineMeter = 0.8f;
    static constexpr int kBustLineId = 222;
    static constexpr int kLocalLengthId = 337;
    static constexpr int kFederalLengthId = 352;
    static constexpr float kLengthSeconds = 180.0f;
    static constexpr int kIntroLineId = 266;
    static constexpr uint32_t kIntroLineWord = 256;

    enum Flag : uint32_t {
        kUTurnStarted = 0x1,
        kOutcomeDue = 0x4,
        kOutcomeOneCop = 0x8,
        kUTurnConfirmed = 0x10,
        kRegainDue = 0x20,
        kBustLine = 0x40,
        kBrakingArmed = 0x2,
        kWrongWay = 0x4000,
    };
    static constexpr float kEmergencySeconds = 15.0f;
    static constexpr float kEmergencyRadius = 50.0f;

    explicit Observer(PursuitRadio& owner);

    void Update() override;
    bool IsIdle() const override { return true; }
    void Reset() override;
    // The observation pass (only in an engaged pursuit).
    void Observe();
    // A line finished (the speech status the game-speech module reports): the lines whose outcome
    // the radio judges later (a ram, a strategy), the regain-visual line and the off-road moments
    // take note. Ids above 403 change nothing.
    void OnSpeechStatus(const ScheduledSpeechEvent& event);
    // A line starts playing: the intro line of a mission ducks the music (mixer input 7).
    void OnPlayStart(const ScheduledSpeechEvent& event);
    // A police car was blown by (its vehicle): a unit far slower than the suspect says "Spotted".
    void OnBlewByCop(uint32_t vehicle);
    // The pursuit was called off: a unit and the dispatcher say so (unless federal units engaged).
    void OnPursuitCalledOff();
    // A pursuit breaker was set off (its value v): in sub-state 2 with the gameplay activity's
    // answer the dispatcher reports it and 3 to 5 callers are raised; in a pursuit a unit says
    // "PursuitBreaker" and the dispatcher answers.
    void OnPursuitBreaker(uint32_t value, bool activityAnswers);
    // The tunnel message's value (in a tunnel above 0).
    void OnTunnel(float value) { mInTunnel = value > 0.0f; }
    bool InTunnel() const { return mInTunnel; }
    // Staging entered by a vehicle; the player's copies the staging value.
    void OnStagingEntered(bool player, float value);
    bool StagingEntered() const { return mStaging; }
    bool StagingEnteredByPlayer() const { return mStagingByPlayer; }
    float StagingValue() const { return mStagingValue; }
    float WrongWaySeconds() const { return mWrongWaySeconds; }
    // An emergency vehicle at `position`: for 15 s every unit within 50 m of it calls for
    // emergency help. Until one is reported (and after a reset) the watch is quiet.
    void OnEmergencyVehicle(const float position[3]);
    // The music duck's level for the speech mixer (0 or 32767).
    int32_t MusicDuck() const { return mMusicDuck; }
    CopVoiceActor* OutcomeCop() const { return mOutcomeCop; }
    // A unit leaves: it is no longer the one whose ram is judged.
    void OnVoiceActorRemoved(const CopVoiceActor* actor)
    {
        if (mOutcomeCop == actor)
            mOutcomeCop = nullptr;
    }
    // A collision observation: merged into a pending one of its type (new stamp and voice type,
    // the larger strength), else appended; only while a pursuit exists outside the opening and
    // after termination.
    void AddObservation(int type, int copVoiceType, float strength);

    int PendingObservations() const { return int(mObservations.size()); }
    int LastObservationKind() const { return mLastKind; }
    uint32_t Flags() const { return mFlags; }
    bool LineVariant() const { return mLineVariant; }
    // The bust meter's level for the speech mixer (0..32767).
    int32_t BustLevel() const { return mBustLevel; }
    int CollisionLines() const { return mCollisionLines; }
    int BustLines() const { return mBustLines; }

private:
    struct Observation {
        int type;
        int32_t stamp;
        float strength;
        int voiceType;
    };
    void BustLine();
    void RegainVisual();
    void VehicleDescription();
    void RamOutcome();
    // The engaged units in contact of the given kinds, in the order their actors were made.
    std::vector<CopVoiceActor*> EngagedInContactBySlot(bool groundTypes68) const;
    void WrongWayWatch();
    void RollOver();
    void UTurn();
    void HardBraking();
    void Outrun();
    void EmergencyVehicle();
    void OffRoad();
    void PursuitLength();
    // Says `line` by one of the candidates that are not null, then `reply` by another or the
    // dispatcher's `dispatch`.
    void LengthLines(std::array<CopVoiceActor*, 3> candidates, const char* line, const char* reply, const char* dispatch);

    PursuitRadio& mOwner;
    std::vector<Observation> mObservations;
    int mLastKind = 0;
    int32_t mOutcomeStamp = 0;
    CopVoiceActor* mOutcomeCop = nullptr;
    uint32_t mFlags = 0;
    int32_t mUTurnStamp = 0;
    float mUTurnReference = 0.0f;
    float mUTurnDirection[3] = {};
    float mUTurnStart[3] = {};
    int mUTurnSamples = 0;
    int mOffRoadZone = 0;
    uint32_t mOffRoadMask = 0;
    bool mLineVariant = false;
    bool mInTunnel = false;
    bool mStaging = false;
    bool mStagingByPlayer = false;
    float mStagingValue = 0.0f;
    int32_t mWrongWayStamp = 0;
    float mWrongWaySeconds = 0.0f;
    int32_t mUprightStamp = 0;
    float mBrakeStartSpeed = 0.0f;
    int32_t mEmergencyStamp = 0;
    bool mEmergency = false;
    float mEmergencyPosition[3] = {};
    int32_t mBustLevel = 0;
    int32_t mMusicDuck = 0;
    int mCallers = 0; // the 911 callers the dispatcher mentions
    int mCollisionLines = 0;
    int mBustLines = 0;
};

} // namespace Speech
