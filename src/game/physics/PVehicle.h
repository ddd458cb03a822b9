#pragma once
// PVehicle: the simulated vehicle every car, cop car, traffic car, truck, trailer, helicopter,
// remote online car and ghost is made of. A physics object that chooses the behaviour serving each
// mechanic by driver and vehicle class, loads the behaviours in a fixed order, caches the
// interfaces they register, keeps the vehicle in the global vehicle lists, runs its activation
// states and counts against the vehicle budget from construction to destruction.
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/VehicleParams.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>

struct VehicleTypeRecord;
class IVehicleInput;
class WWorldPos;

namespace EventSequencer {
class Engine;
}

class PVehicle final : public PhysicsObject,
                       public IVehicle,
                       public IExplodeable,
                       public EventSequencer::IContext,
                       public BudgetedVehicle {
public:
    // The global vehicle lists (UTL::ListableSet<IVehicle, 30, eVehicleList, 12>).
    enum List : int {
        kListAll = 0,
        kListHumans = 1,
        kListAIDriven = 2,
        kListRacers = 3,
        kListCops = 4,
        kListTraffic = 5,
        kListRaceParticipants = 6,
        kListRemote = 7,
        kListInactive = 8,
        kListTrailers = 9,
        kListActiveParticipants = 10,
        kListGhosts = 11,
    };
    static constexpr int kNumLists = 12;
    static constexpr size_t kCustomisationSize = 2540;

    // Light flags (TestLightFlags): the groups the vehicle drives itself. Both signal groups
    // together are the hazard lights; the police lights are set by other behaviours.
    static constexpr uint32_t kLightHeadlights = 0x0007;
    static constexpr uint32_t kLightBrakelights = 0x0038;
    static constexpr uint32_t kLightReverse = 0x00C0;
    static constexpr uint32_t kLightLeftSignal = 0x0500;
    static constexpr uint32_t kLightRightSignal = 0x0A00;
    static constexpr uint32_t kLightHazards = 0x0F00;
    // The lights task runs in this phase, after the physics objects' own task.
    static constexpr int32_t kLightsTaskPhase = 16;
    // Brake lights of a traffic car stay dark from this speed on (35 mph), and a launch window
    // closes past 60 mph.
    static constexpr float kTrafficBrakeLightSpeed = 15.64605f;
    static constexpr float kLaunchCutOffSpeed = 26.8218f;
    static constexpr float kBrakeLightHold = 0.3f;
    static constexpr float kPerfectLaunchTime = 4.5f;
    // The headlight pattern's step index while no pattern plays.
    static constexpr uint32_t kPatternStopped = 9999;
    // The class of headlight pattern collections and their array of steps {on (8-bit), seconds}.
    static constexpr uint32_t kHeadlightPatternClass = 0x05079AA6;
    static constexpr uint32_t kHeadlightPatternSteps = 0x20E8A1C8;

    PVehicle(int driverClass, const Attrib::Instance& attributes, uint32_t customisationId, const bVector3& direction,
             const bVector3& position, const VehicleTypeRecord* typeRecord, const CarCustomisation* customisation,
             const VehicleCost& budgetRecord, uint32_t ownerId);
    ~PVehicle() override;

    // The factory's create function: the vehicle made from a VehicleParams record, or null with the
    // reason in the record's result flags.
    static ISimable* Create(VehicleParams& params);

    // Process-wide switches: the budget exemption that the AI also reads, and the gate that grants
    // a new vehicle a rigid-body slot (none while no rigid-body budget is installed).
    static void SetBudgetExemptionSwitch(bool on);
    // The tuning screen's dynamometer switch: a player's car loads the dynamometer behaviour while
    // it is on.
    static void SetDynamometerSwitch(bool on);
    using RigidBodySlotGate = bool (*)(const bVector3& position, bool urgent);
    static void SetRigidBodySlotGate(RigidBodySlotGate gate);

    // What the factory did in this run: vehicles made and refused (with the last refusal's result
    // flags), and the vehicles alive now.
    struct CreationStats {
        uint32_t made = 0;
        uint32_t refused = 0;
        uint32_t lastResultFlags = 0;
    };
    static const CreationStats& GetCreationStats();
    static int CountLive() { return BudgetedVehicle::Count(); }

    // The implementation chosen for a mechanic (the null key for none).
    uint32_t ChooseBehavior(uint32_t mechanic) const;
    void LoadBehaviors(const bVector3& position, const bMatrix4& orientation);
    void ReloadBehaviors();
    void UpdateVehicleLists();
    void EnterActivationState(int state);
    void LeaveActivationState(int state);
    // How many times the behaviours were (re)loaded.
    int GetLoadCount() const { return fLoadCount; }
    const std::map<uint32_t, uint32_t>& GetBehaviorOverrides() const { return fOverrides; }

    // ---- PhysicsObject ----
    void Reset() override;
    // The vehicle's tick: visibility, overrides, dynamometer, motion and surface state, and the
    // work of the activation state.
    void Update(float dt) override;
    // The lights task runs UpdateLights; any other task is the physics object's.
    bool OnTask(int32_t task, float dt) override;
    void UpdateLights(float dt);
    void UpdateMotionState();
    void UpdateSurfaceState();
    void UpdatePerfectLaunch();
    void UpdateDynamometer();
    void UpdateHeadlightPattern(float dt);
    void StopHeadlightPattern();
    float GetAirborneTime() const { return fAirTime; }
    int GetWheelsOnGround() const { return fWheelsOnGround; }
    float GetBrakeLightTimer() const { return fBrakeLightTimer; }
    float GetPerfectLaunchTimer() const { return fLaunchTimer; }
    float GetPerfectLaunchQuality() const { return fLaunchQuality; }
    uint32_t GetHeadlightPatternStep() const { return fPatternStep; }
    int32_t GetLightsTask() const { return fLightsTask; }
    void OnBehaviorChange(uint32_t mechanic) override;
    void Kill() override;
    // A player attaching to the vehicle: the behaviours hear it first; when it is the first local
    // player, the gameplay system manager starts listening to the vehicle's collisions.
    void OnAttached(IAttachable* other) override;
    // Places the vehicle with the reset flag set.
    void PlaceOnGroundAndReset(const bVector3& position, const bVector3& direction)
    {
        SetVehicleOnGround(position, direction, true);
    }

    // ---- BudgetedVehicle ----
    const VehicleCost& GetBudgetRecord() const override { return fBudget; }
    const UCOM::IUnknown* GetCacheIdentity() const override { return static_cast<const IVehicle*>(this); }

    // ---- IVehicle ----
    ISimable* GetSimable() override { return this; }
    bVector3 GetPosition() const override { return PhysicsObject::GetPosition(); }
    void SetBehaviorOverride(uint32_t mechanic, uint32_t implementation) override;
    void ClearBehaviorOverride(uint32_t mechanic) override;
    void CommitBehaviorOverrides() override;
    void ReleaseAudio() override;
    void SetHeld(bool held) override;
    bool IsHeld() const override { return fHeld != 0; }
    // Staging on the start line is the hold: the car stands still until the start releases it.
    void SetStaging(bool staging) override { SetHeld(staging); }
    // The launch at the end of a countdown: a well-timed one gets its perfect launch.
    void CheckLaunch() override { TriggerPerfectLaunch(); }
    void TriggerPerfectLaunch() override;
    float GetPerfectLaunch() const override { return fLaunchTimer > 0.0f && fHeld == 0 ? fLaunchQuality : 0.0f; }
    void SetPhysicsMode(int mode) override;
    int GetPhysicsMode() const override { return fPhysicsMode; }
    void SetActivationState(int state) override;
    int GetActivationState() const override { return fActivationState; }
    void SetScaleFactor(float value) override { fScaleFactor = value; }
    float GetScaleFactor() const override { return fScaleFactor; }
    uint32_t GetCarType() const override { return fBudget.carType; }
    WWorldPos* GetWorldPos() override { return fWorldPos.get(); }
    bool HasVehicleFlag1() const override { return (fBudget.flags & VehicleCost::kFlag1) != 0; }
    bool HasVehicleFlag11() const override { return (fBudget.flags & VehicleCost::kFlag11) != 0; }
    bool IsBudgetExempt() const override { return (fBudget.flags & VehicleCost::kBudgetExempt) != 0; }
    uint32_t GetVehicleClass() const override { return fVehicleClass; }
    const Attrib::Instance& GetAttributes() const override { return PhysicsObject::GetAttributes(); }
    const char* GetModelName() const override;
    uint32_t GetVehicleKey() const override { return GetAttributes().GetCollectionKey(); }
    uint32_t GetCustomizationId() const override { return fCustomisationId; }
    uint32_t GetModelKey() const override;
    void SetDriverClass(int driverClass) override;
    int GetDriverClass() const override { return fDriverClass; }
    // The subclass a race script or an encounter gives the driver; the vehicle AI reads it.
    void SetDriverSubclass(uint32_t subclass) override { fDriverSubclass = subclass; }
    uint32_t GetDriverSubclass() const override { return fDriverSubclass; }
    void SetRacerSlot(int slot) override { fRacerSlot = slot; }
    int GetRacerSlot() const override { return fRacerSlot; }
    bool IsLoading() const override;
    float GetHiddenTime() const override { return fHiddenTime; }
    float GetVisibleTime() const override { return fVisibleTime; }
    bool SetVehicleOnGround(const bVector3& position, const bVector3& direction, bool reset) override;
    void SetInputFlags(uint32_t mask) override;
    void ClearInputFlags(uint32_t mask) override;
    uint32_t GetInputFlags() const override { return fInputFlags; }
    bool IsDamaged() const override;
    bool IsWrecked() const override;
    void Activate() override
    {
        if (fActivationState == 0)
            SetActivationState(1);
    }
    void Deactivate() override { SetActivationState(0); }
    bool IsActive() const override { return fActivationState != 0; }
    float GetSpeedometer() const override { return fSpeedometer; }
    float GetSpeed() const override { return fSpeed; }
    void SetSpeed(float speed) override;
    void SetVelocity(float speed, float pitch, float headingOffset) override;
    float GetAbsoluteSpeed() const override { return fAbsoluteSpeed; }
    bool TestLightFlags(uint32_t mask) const override { return (fLightFlags & mask) != 0; }
    void SetLightFlags(uint32_t mask) override { fLightFlags |= mask; }
    void ClearLightFlags(uint32_t mask) override { fLightFlags &= ~mask; }
    IVehicleAI* GetVehicleAI() override { return fAI; }
    float GetSlipAngle() const override { return fSlipAngle; }
    const bVector3* GetLocalVelocity() const override { return &fLocalVelocity; }
    void GetHeading(bVector3* out) const override;
    bool IsSimplePhysics() const override { return fSimplePhysics != 0; }
    void SetSimplePhysics(bool simple) override;
    // An in-game scene taking the car (or handing it back) swaps its behaviours for the scene's
    // driving: the simple-physics switch, which is also the car's animating flag.
    void SetNISControlled(bool controlled) override { SetSimplePhysics(controlled); }
    bool IsOffSurface() const override { return fOffSurface != 0; }
    // A warp advances the warp counter the online game keeps for the driving player (not for
    // remote cars).
    void NotifyWarped() override;
    const CarCustomisation* GetCustomization() const override;
    void SetCustomization(const CarCustomisation* customisation) override;
    bool GetPerformanceRating(float* out) const override;
    // Copies the rating record's tables (when the car was rated); answers the rating's valid flag.
    bool GetPerformance(Physics::Info::CorrectedPerformance* out) const override;
    uint32_t GetOwnerId() const override { return fOwnerId; }
    bool GetSequencerState(uint32_t unused, VehicleSequencerState* out) const override;
    bool IsControlSettingAvailable(int setting) const override;
    void SetControlSetting(int setting, int level) override;
    int GetControlSetting(int setting) const override;
    void HoldAllControlSettings() override;
    void HoldControlSetting(int setting) override;
    void ReleaseAllControlSettings() override;
    void ReleaseControlSetting(int setting) override;
    void SetHeadlightPattern(uint32_t key) override;
    // A part of the car's model as a prop of its own: the drawing model makes the piece (only for a
    // part it does not hide), which a "Smackable" carries from where the part sits on the car at
    // the car's velocities; null when no piece or prop is made (a piece without a prop goes).
    ISimable* SpawnPart(uint32_t part) override;
    bool CustomisationReplacesDamagePart(int slot) const override;
    // Hides the part on the drawing model when it is shown there; shows it again.
    void HidePart(uint32_t part) override;
    void ShowPart(uint32_t part) override;
    bool HasTrafficFlag() const override { return fTrafficFlag != 0; }

    // ---- the event sequencer ----
    // The sequence named by the vehicle's EventSequencer attribute, or null.
    EventSequencer::IEngine* GetSequencerEngine() override;
    // The sequencer's view of the vehicle: its state record (position, facing, velocities, handle,
    // world id).
    bool GetDynamicData(EventSys::DynamicData* out) const override;

    // ---- IExplodeable ----
    // Pushes the vehicle toward the blast speed (k = 800 / mass; a body of no mass is not pushed).
    bool OnExplosion(const bVector3& direction, const bVector3& point, float divisor, IExplosion* explosion) override;

    // ---- the cached interfaces ----
    IRigidBody* GetCachedRigidBody() const { return fRigidBody; }
    IChassis* GetChassis() const { return fChassis; }
    IEngine* GetEngine() const { return fEngine; }
    ICollisionBody* GetCollisionBody() const { return fCollisionBody; }

private:
    void RefreshInterfaces(uint32_t mechanic);
    // The drawing behaviour's model, found in the model table by its handle; null without one.
    IModel* FindDrawingModel() const;
    // The articulated vehicle (a tractor's) whose trailer this vehicle is, or null.
    IArticulatedVehicle* FindTowingTractor() const;
    // SetSpeed's work with the body's new velocity given.
    void ApplySpeed(float speed, const bVector3* velocity);
    void PauseDrivingMechanics(bool paused);
    // Fits the body to the ground under its four wheels: the orientation (given as the flat
    // facing) and position that rest the wheels on their contacts.
    enum class WheelFit { kFitted, kNoMounts, kNoGround };
    WheelFit FitToWheels(const bVector3& position, float load, bMatrix4* orientation, bVector3* placed) const;
    float ForwardSpeed() const;

    int fDriverClass = 0;
    uint32_t fDriverSubclass = 0;
    uint32_t fVehicleClass = 0;
    uint32_t fCustomisationId = 0;
    std::unique_ptr<uint8_t[]> fCustomisation;
    const VehicleTypeRecord* fTypeRecord = nullptr;
    VehicleCost fBudget;
    uint32_t fOwnerId = 0;

    // The interface cache.
    IVehicleInput* fInput = nullptr;
    IVehicleAI* fAI = nullptr;
    ICollisionBody* fCollisionBody = nullptr;
    IRigidBody* fRigidBody = nullptr;
    IArticulatedVehicle* fArticulated = nullptr;
    IChassis* fChassis = nullptr;
    IEngine* fEngine = nullptr;
    ITransmission* fTransmission = nullptr;
    IDamageable* fDamage = nullptr;
    IRenderable* fRenderable = nullptr;
    IAudible* fAudible = nullptr;

    // Motion state.
    float fSpeed = 0.0f;
    float fAbsoluteSpeed = 0.0f;
    float fSpeedometer = 0.0f;
    float fAirTime = 0.0f;
    float fSlipAngle = 0.0f;
    float fScaleFactor = 1.0f;
    int fWheelsOnGround = 0;
    bVector3 fLocalVelocity{0.0f, 0.0f, 0.0f};
    int32_t fLightsTask = 0;
    uint8_t fCollisionInWorld = 1;
    uint8_t fDynamometer = 0;
    std::unique_ptr<WWorldPos> fWorldPos;
    // The headlight pattern: its collection, the step playing and the time in it.
    Attrib::Instance fPattern;
    uint32_t fPatternStep = kPatternStopped;
    float fPatternTime = 0.0f;
    uint8_t fTrafficFlag = 0;
    EventSequencer::Engine* fSequencer = nullptr;

    int fRacerSlot = -1;
    int fPhysicsMode = 0;
    uint32_t fLightFlags = 0;
    float fSavedNitrous = 1.0f;
    float fBrakeLightTimer = 0.0f;
    uint8_t fInputFlags = 0;
    int fActivationState = 1;
    uint8_t fSimplePhysics = 0;
    uint8_t fHeld = 0;
    float fLaunchTimer = 0.0f;
    float fLaunchQuality = 0.0f;
    std::map<uint32_t, uint32_t> fOverrides;
    uint8_t fOverridesChanged = 0;
    float fHiddenTime = 0.0f;
    float fVisibleTime = 0.0f;
    uint8_t fOffSurface = 0;
    std::array<float, 3> fRating{0.0f, 0.0f, 0.0f};
    uint8_t fRatingValid = 0;
    // The rating record made at construction (through the registered rating), or null.
    Physics::Info::CorrectedPerformance* fPerformance = nullptr;
    void RatePerformance();
    std::array<uint8_t, kNumControlSettings> fHeldSettings{};
    std::array<int32_t, kNumControlSettings> fStoredSettings{};
    int fLoadCount = 0;
    bool fLoading = false;
    // Creation modified the vehicle attributes for this vehicle alone (the nitrous upgrade): they
    // and their modified car_tuning go back to their parents when the vehicle goes.
    bool fRevertAttributes = false;
    void RevertAttributes();
};
