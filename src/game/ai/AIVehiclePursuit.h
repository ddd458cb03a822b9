#pragma once
// AIVehiclePursuit: the AI behaviour every police vehicle shares (the cop car and the police
// helicopter derive from it). It adds to the vehicle AI the pursuit interface through which the
// pursuit, its formations, the cop manager, road blocks, the suspect's AI, the siren and the
// police radio switch the vehicle between its duties (patrol, investigate, pursue, ram, road block,
// search, leave), hand it goals and offsets, and read what it knows of its target: whether and
// when it last saw it, whether the target struck it, whether it holds a formation slot. The sight
// test itself belongs to the concrete class, so this one is abstract.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIVehicle.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// The pursuit interface's position answers by reference, the vehicle AI's by value; this layer
// gives the pursuit interface's the name PursuitPosition, so that one class can offer both.
class AIPursuitInterface : public IPursuitAI {
public:
    using IPursuitAI::IPursuitAI;
    const bVector3& GetPosition() final { return PursuitPosition(); }

protected:
    virtual const bVector3& PursuitPosition() = 0;
};

class AIVehiclePursuit : public AIVehicle, public AIPursuitInterface {
public:
    // The police lights and siren among the vehicle's flag bits.
    static constexpr uint32_t kLightsAndSiren = 0xF000;
    // Seconds of think time between two sight tests.
    static constexpr float kSightInterval = 0.25f;
    // The time since the target was seen of a vehicle that never saw it.
    static constexpr float kNeverSeen = 99.0f;

    // `interfaceCount`: interfaces a subclass adds beyond the pursuit interface.
    explicit AIVehiclePursuit(const BehaviorParams& params, size_t interfaceCount = 0);
    ~AIVehiclePursuit() override;

    // ---- AIVehicle ----
    // CheckSimplePhysics, then the sight check: while in pursuit of a valid target the time since
    // it was seen grows, and every 0.25 s a sight test that succeeds sets it to -0.25; otherwise
    // it reads 0.25.
    void Think(float dt) override;
    // Also clears the pursuit state; the pursuit goal, support goal and attack offset stay.
    void ResetState() override;
    // A vector others store and read.
    virtual void SetPursuitVector(const bVector3& vector) { fPursuitVector = vector; }
    virtual bVector3& GetPursuitVector() { return fPursuitVector; }

    // ---- IPursuitAI ----
    void StartPatrol() override;
    void StartInvestigate(ISimable* object) override;
    void StartInvestigateAt(const bVector3& point) override;
    void StartRoadBlock() override;
    void StartFlee() override;
    void StartHeadOnRam() override;
    void StartSpeedTrap() override;
    void StartSearch() override;
    void StartRam() override {}
    void StartPit() override {}
    void StartPullOver() override {}
    void StartFollow() override {}
    void SetInPursuit(bool on) override { fInPursuit = on; }
    bool IsInPursuit() const override { return fInPursuit; }
    void StartPursuit(const AITarget* target, ISimable* object) override;
    void ApplyPursuitGoal() override { SetGoal(fPursuitGoal); }
    void Disengage() override;
    ISimable* GetPursuitTarget() override;
    bool ResumeSupportGoal() override;
    ISimable* GetInvestigateTarget() override { return fInPursuit ? nullptr : GetPursuitTarget(); }
    void SetInFormation(bool on) override { fInFormation = on; }
    bool IsInFormation() const override { return fInFormation; }
    void SetInPosition(bool on) override { fInPosition = on; }
    bool IsInPosition() const override { return fInPosition; }
    void SetPursuitGoal(uint32_t goalKey) override { fPursuitGoal = goalKey; }
    uint32_t GetPursuitGoal() const override { return fPursuitGoal; }
    void SetAttackOffset(const bVector3& offset) override { fAttackOffset = offset; }
    const bVector3& GetAttackOffset() const override { return fAttackOffset; }
    void SetStopHold(bool on) override { fStopHold = on; }
    bool IsStopHold() const override { return fStopHold; }
    void SetHitByTarget(bool hit) override { fHitBySuspect = hit; }
    bool WasHitByTarget() const override { return fHitBySuspect; }
    float GetTimeSinceTargetSeen() const override { return fTimeSinceSeen; }
    void ResetTimeSinceTargetSeen() override { fTimeSinceSeen = 0.0f; }
    bool CanSeeTarget(const AITarget& target) override = 0;
    uint32_t GetSupportGoal() const override { return fSupportGoal; }
    void SetSupportGoal(uint32_t goalKey) override { fSupportGoal = goalKey; }
    void SetNearTarget() override { fNearSuspect = true; }
    bool IsNearTarget() const override { return fNearSuspect; }

    // ---- what subclasses and tests read ----
    float GetSightTimer() const { return fSightTimer; }

protected:
    const bVector3& PursuitPosition() override;
    void LightsOn();
    void LightsOff();
    // The target-state record switched off (its previous flag keeps the enabled one).
    void TargetStateOff();
    void ClearTarget();

private:
    bool fInPursuit = false;
    bool fStopHold = false;
    bool fHitBySuspect = false;
    bool fInFormation = false;
    bool fInPosition = false;
    bool fNearSuspect = false;
    bVector3 fPursuitVector{0.0f, 0.0f, 0.0f};
    bVector3 fAttackOffset{0.0f, 0.0f, 0.0f};
    uint32_t fPursuitGoal = 0;
    float fTimeSinceSeen = kNeverSeen;
    float fSightTimer = 0.0f;
    uint32_t fSupportGoal = 0;
    // What PursuitPosition answers (refreshed by each ask).
    bVector3 fPosition{0.0f, 0.0f, 0.0f};
};
