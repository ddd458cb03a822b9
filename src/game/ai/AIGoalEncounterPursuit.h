#pragma once
// AIGoalEncounterPursuit: the goal of an encounter racer that challenges the player. It drives up
// to a point 12 m ahead of the player's car (8 m to one side once it is near), waits there beside
// the player or races, and once the challenge is accepted ("MTerminateEncounter") tracks who leads
// the race and tells the player on the HUD. A racer with an off-road crew (one in five, drawn at
// construction) gives up the approach after 40 s, or after 10 s near or beside the player, and
// races off. States: 1 approach, 2 near, 3 close, 4 race (final). Registered in the goal factory
// as "AIGoalEncounterPursuit".
#include "game/ai/AIGoal.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"

#include <cstdint>

class ISimable;
class IVehicle;
class IVehicleAI;

// The player accepted an encounter's challenge (sent to the gameplay port; no payload).
struct MTerminateEncounter : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MTerminateEncounter");
    MTerminateEncounter() : Pellian::Message{kType, 0, Pellian::kMinMessageSize, 0} {}
};

class AIGoalEncounterPursuit final : public AIGoal {
public:
    static constexpr const char* kName = "AIGoalEncounterPursuit";
    static constexpr uint32_t kPortGameplay = 0x20D60DBFu;
    enum State : int32_t { kApproach = 1, kNear = 2, kClose = 3, kRace = 4 };

    // Where the racer stands against the player's car (d = player - racer, f = player forward).
    struct Relative {
        bool racerBehind = false; // dot(f, d) >= 0
        bool sameHeading = false; // dot(racer forward, f) >= 0
        bool side = false;        // d.x * f.z - d.z * f.x >= 0
    };

    explicit AIGoalEncounterPursuit(AIGoalParams* params);
    ~AIGoalEncounterPursuit() override;

    void Update(float dt) override;
    bool GetFlag() const override { return mState == kRace; }

    // The steps of the update (tests call them directly).
    bool RelativePosition(Relative* out) const;
    void UpdateTarget();
    float DistanceToOffsetPoint() const;
    bool ShouldContinue() const;
    void UpdateState();
    void UpdateLead();
    void OnTerminateEncounter(const Pellian::Message& m);

    int32_t GetState() const { return mState; }
    float GetStateTime() const { return mStateTime; }
    float GetDistance() const { return mDistance; }
    bool IsOffRoadCrew() const { return mOffRoadCrew; }
    bool IsOutrunCar() const { return mIsOutrunCar; }
    bool IsWaitingForPlayer() const { return mWaitForPlayer; }
    bool RacerLeads() const { return mRacerLeads; }
    bool ChallengeAccepted() const { return mChallengeAccepted; }
    // Tests: the crew draw made at construction, replaced.
    void SetOffRoadCrew(bool on) { mOffRoadCrew = on; }

private:
    // Leaves the approach for the race (state 4) with the race's candidate actions.
    void StartRace();

    IVehicleAI* mOwnAI = nullptr;
    bool mChallengeAccepted = false;
    bool mRacerLeads = false;
    bool mWaitForPlayer = false;
    bool mOffRoadCrew = false;
    bool mIsOutrunCar = false;
    float mStateTime = 0.0f;
    float mDistance = 0.0f;
    IVehicle* mOwnVehicle = nullptr;
    ISimable* mPlayerCar = nullptr;
    int32_t mState = kApproach;
    uint32_t mTerminateHandler = 0;
};
