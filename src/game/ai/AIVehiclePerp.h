#pragma once
// AIVehiclePerp: the AI behaviour of every vehicle the police may chase (the racers, and through
// them the player's own car). To the plain vehicle AI it adds the perpetrator record (heat, cost to
// the state, hiding, the race record and the timers the pursuit reads), the collision cause that
// turns the car's hits on police cars, traffic and props into cost, statistics and infractions and
// passes its causality on to what it struck, a think step that stops a busted car, starts pursuits
// in pursuit-trigger zones, detects hiding spots and lets heat cool down, and the skill triple with
// its catch-up.
#include "game/ai/AICatchUp.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIVehicle.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"

#include <cstdint>

class IRacerInfo;

// The cost to the state of a hit on a police car: a non-zero cost becomes
// trunc(ramp(impact speed, 4, 30) x (cost / 50)) x 50, and never less than 50 (0 stays 0).
int32_t AIPerpScaledCost(int32_t cost, float impactSpeed);

class AIVehiclePerp : public AIVehicle, public IPerpetrator, public ICause {
public:
    // The attribute class "heat" (collection "default") and the fields read from it.
    static constexpr uint32_t kHeatClass = 0x0DE179B5u;
    static constexpr uint32_t kHeatDefault = 0xEEC2271Au;
    static constexpr uint32_t kMaxHeatLevelKey = 0x69A0AE94u;     // int: the maximum heat level
    static constexpr uint32_t kSecondsPerLevelKey = 0xAB0C8EFEu;  // int: cool-down seconds per level
    // The attribute class "cost_to_state" and its cost field.
    static constexpr uint32_t kCostClass = 0xDCFC0710u;
    static constexpr uint32_t kCostKey = 0xC7D49CBAu;
    // Seconds of hiding before the hidden flags rise, and the threshold while the pursuit's meter
    // cools down too little (hiding never completes).
    static constexpr float kHideThreshold = 0.05f;
    static constexpr float kHideNever = 99999.0f;

    // `interfaceCount`: interfaces a subclass adds beyond the perpetrator's own.
    explicit AIVehiclePerp(const BehaviorParams& params, size_t interfaceCount = 0);
    ~AIVehiclePerp() override;

    // ---- AIVehicle ----
    void Think(float dt) override;
    bool IsTimeout(float time) const override;

    // ---- the two event tallies (counted only in free roaming or a challenge event) ----
    virtual void AddCount2(int32_t n);
    virtual void AddCount1(int32_t n);
    virtual int32_t GetCount1() const { return fCount1; }
    virtual int32_t GetCount2() const { return fCount2; }
    virtual void ResetCounts() { fCount1 = fCount2 = 0; }

    // ---- IVehicleAI: skill and catch-up ----
    const AISkill& GetSkill() const override { return fSkill; }
    const AICatchUp& GetCatchUp() const override { return fCatchUp.GetResults(); }
    float GetEffectiveSkill() const override;
    float GetRacePercentComplete() const override;

    // ---- IPerpetrator ----
    float GetHeat() const override { return fHeat; }
    void SetHeat(float heat) override;
    bool IsHeatPersistent() const override { return fHeatPersistent; }
    void LockHeat(bool locked) override { fHeatLocked = locked; }
    void AddCostToState(int32_t cost) override;
    int32_t GetCostToState() const override { return fCostToState; }
    void SetCostToState(int32_t cost) override { fCostToState = cost; }
    bool IsRacing() const override;
    bool IsBeingPursued() const override;
    bool IsHiddenFromCars() const override { return fHiddenFromCars; }
    bool IsHiddenFromHelicopter() const override { return fHiddenFromHelicopter; }
    bool GetHidingProgress(float* progress) const override;
    void SetRacerInfo(IRacerInfo* info) override;
    IRacerInfo* GetRacerInfo() const override { return fRacerInfo; }
    float GetLastHitTime() const override { return fLastHitTime; }
    void RaiseCooldown(float seconds) override;
    float GetCooldown() const override { return fCooldown; }
    bool IsActive() const override { return true; }

    // ---- ICause ----
    void OnCollision(const Sim::Collision::Info& collision, ISimable* cause, ISimable* other) override;
    void OnExplosion(IExplosion* explosion, ISimable* other) override;
    // This cause's handle (the vehicle's own causality from construction on).
    HCAUSE GetCauseHandle() const { return fCauseHandle; }

    // ---- what subclasses and tests read ----
    // The skill refresh and the catch-up update of one think (the think runs both in this order).
    void RefreshSkill();
    void UpdateCatchUp(float dt);
    const AICatchUpRecord& GetCatchUpRecord() const { return fCatchUp; }
    float GetHideTime() const { return fHideTime; }
    float GetHideThreshold() const { return fHideThreshold; }
    bool IsInHideZone() const { return fInHideZone; }

    // The maximum heat level of the "heat" class (0 when the data holds none).
    static int32_t MaxHeatLevel();

protected:
    // True when this vehicle is the first of the player vehicle list.
    bool IsFirstPlayer();

private:
    // The two tallies count while a game and a race status exist, in free roaming or in a
    // challenge event.
    bool CountsTallies() const;
    // The drive-to navigator keeps to the race route (when the world has one) while this is true:
    // while racing, and while leading an outrun or a highway battle it has not finished.
    bool FollowsRaceRoute() const;

    float fHeat = 1.0f;
    bool fHeatLocked = false;
    bool fHeatPersistent = false;
    int32_t fCostToState = 0;
    int32_t fCount1 = 0, fCount2 = 0;
    bool fHiddenFromCars = false;
    bool fHiddenFromHelicopter = false;
    float fHideTime = 0.0f;
    float fHideThreshold = kHideThreshold;
    bool fInHideZone = false;
    int32_t fPursuitCheckCountdown = 0;
    IRacerInfo* fRacerInfo = nullptr;
    float fLastHitTime = -1.0f;
    float fCooldown = 0.0f;
    AISkill fSkill{1.0f, 1.0f, 0.0f};
    AICatchUpRecord fCatchUp;
    HCAUSE fCauseHandle = 0;
};
