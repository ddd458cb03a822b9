#pragma once
// AIVehicleCopCar: the AI of a police car (behaviour factory name "AIVehicleCopCar"). It gives each
// pursuit duty its goal and mover, judges whether the car can see a target (the sight ranges and
// cone, a hidden suspect, a clear line from eye to eye or to the player's view), and while it is
// not in a pursuit it watches the player vehicles and the racing vehicles around it for offences:
// an offender it sees becomes its target, which makes a patrolling car the cop manager's joiner.
#include "game/ai/AIVehiclePursuit.h"

#include <cstdint>

class IPerpetrator;
class IVehicle;

class AIVehicleCopCar : public AIVehiclePursuit {
public:
    // The sight ranges without a pursuit that gives its own (metres), and the cosine limit of the
    // cone between them.
    static constexpr float kNearSight = 50.0f, kFarSight = 150.0f;
    static constexpr float kSightCone = -0.3f;
    // Eye heights: toward the pursuit's suspect and toward anything else.
    static constexpr float kSuspectEye = 1.5f, kEye = 0.5f;
    // A suspect in its pursuit's cooldown is not seen until the meter confirms it this long (s).
    static constexpr float kCooldownConfirmTime = 2.5f;
    // A perpetrator's hit counts as an offence this long (s).
    static constexpr float kRecentHitTime = 1.0f;
    // Speeding begins above this forward speed (m/s).
    static constexpr float kSpeedingSpeed = 29.056772f;
    // The collision kinds of the sight ray: world and objects; as seen from the player's view.
    static constexpr int kRayWorldAndObjects = 3, kRayPlayerView = 35;

    // The attribute class "heat", collection "default", and the fields the offence rolls read:
    // the interval between two rolls of one kind (float seconds) and the chances by heat level
    // (float arrays, percent).
    static constexpr uint32_t kHeatClass = 0x0DE179B5u;
    static constexpr uint32_t kHeatDefault = 0xEEC2271Au;
    static constexpr uint32_t kCheckIntervalKey = 0x76824269u;
    static constexpr uint32_t kSightingChanceKey = 0xFBCB42B2u;
    static constexpr uint32_t kSpeedingChanceKey = 0x00E24801u;
    static constexpr uint32_t kCooldownChanceKey = 0xA60BC171u;

    explicit AIVehicleCopCar(const BehaviorParams& params);
    ~AIVehicleCopCar() override;

    // ---- AIVehicle ----
    // The pursuit think, the base upkeep (stuck time, reverse run-down, target visibility, blocked
    // ahead, the goal), the offence cooldowns, then the offender scan.
    void Think(float dt) override;
    // Exactly while the vehicle is off the loaded world.
    bool WantsSimplePhysics() const override;

    // ---- IVehicleAI ----
    const AISkill& GetSkill() const override;

    // ---- IPursuitAI: each duty's goal and mover ----
    void StartPatrol() override;
    void StartInvestigate(ISimable* object) override;
    void StartInvestigateAt(const bVector3& point) override;
    void StartRoadBlock() override;
    void StartFlee() override;
    void StartHeadOnRam() override;
    void StartSpeedTrap() override;
    void StartSearch() override;
    void StartRam() override;
    void StartPit() override;
    void StartPullOver() override;
    void StartFollow() override;
    // Also sets the target-state record (70, -2, 2; active and enabled) unless it is already on.
    void StartPursuit(const AITarget* target, ISimable* object) override;
    bool CanSeeTarget(const AITarget& target) override;

    // ---- the offence watch ----
    // Nothing while in pursuit; else the player vehicles, then (when the cop manager lets a pursuit
    // start) the racing vehicles other than human ones, until one is taken as the target.
    void ScanForOffenders();
    // Whether the car took `vehicle` as its target.
    bool CheckOffender(IVehicle* vehicle);
    // The three rolls; each is made only while its cooldown is 0 and then waits the heat class's
    // check interval.
    bool RollSighting(const IPerpetrator& suspect);
    bool RollSpeeding(IVehicle& vehicle, const IPerpetrator& suspect);
    bool RollCooldown(const IPerpetrator& suspect);
    // The chance (percent) of a roll array at the heat: element min(floor(heat - 1), n - 1),
    // never below element 0; 0 for a missing or empty array.
    static float ChanceAt(uint32_t arrayKey, float heat);
    // The heat class's check interval (0 when missing).
    static float CheckInterval();

    bool IsHiddenLatched() const { return fHiddenLatch; }
    float GetSightingCooldown() const { return fSightingCooldown; }
    float GetSpeedingCooldown() const { return fSpeedingCooldown; }
    float GetCooldownOffenceCooldown() const { return fCooldownOffenceCooldown; }

private:
    // The sight ranges of the car's pursuit's level, or the defaults.
    void SightRanges(float* nearRange, float* farRange);
    // A roll against the chance with the simulation's random generator.
    static bool Roll(float chance);
    void SetGoalByName(const char* goal);

    float fSightCone = kSightCone;
    bool fHiddenLatch = false;
    float fSightingCooldown = 0.0f;
    float fSpeedingCooldown = 0.0f;
    float fCooldownOffenceCooldown = 0.0f;
};
