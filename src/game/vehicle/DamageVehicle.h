#pragma once
// The vehicle's damage behaviours (mechanic BEHAVIOR_MECHANIC_DAMAGE). A damage behaviour keeps the
// damage level that decides whether the vehicle is finished, ten visual zone levels, the broken and
// damaged lights and windows, a short-lived impact shock and, for racers, the tyres. It turns the
// vehicle's collisions into impacts (filtered by the tuning's "Control" record), announces hits and
// destruction to gameplay, feeds the vehicle's event sequences with the zone that was hit and owns
// the vehicle's deformable damage system when the damage model makes one.
//
//   DamageVehicle  the common behaviour
//   DamageRacer    tyre punctures and wheel damage; visual damage only with the game's damage option
//   DamageBoss     a racer whose destroyed body is spun or pushed once
//   DamageCopCar   destroyed after lying on its side or roof for more than 6 s
//   DamageHeli     the common behaviour with two words cleared on reset
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/Behavior.h"
#include "game/vehicle/EngineTuning.h"

#include <array>
#include <cstdint>

class IAttachmentSystem;

// The damagespecs tuning as the damage behaviour reads it.
struct DamageSpecs {
    static constexpr uint32_t kClassKey = 0xC1F0B434;    // "damagespecs"
    static constexpr uint32_t kAttachmentsKey = 0x7B90BEEC;
    static constexpr uint32_t kControlKey = 0x31866691;  // "Control"
    static constexpr uint32_t kMassRatioKey = 0x11993BDA;
    // Layout: ten {levelFactor, damageFactor} pairs stored TOP, RREAR, RIGHT, RFRONT, REAR, LREAR,
    // LFRONT, LEFT, FRONT, BOTTOM, then the scalars below from offset 80.
    static constexpr uint32_t kEffectsRangeOffset = 80, kShockDecayOffset = 84, kShockImpulseOffset = 88,
                              kMinDamageOffset = 92, kDamageRangeOffset = 96, kToughnessOffset = 100,
                              kImpulseUnitOffset = 104, kLayoutSize = 108;
    // The layout slot of each zone's pair.
    static constexpr int kPairSlot[10] = {8, 4, 7, 2, 6, 3, 5, 1, 0, 9};

    struct Control {
        uint32_t include = 0;
        uint32_t exclude = 0;
        float cooldown = 0.0f;
    };

    float levelFactor[10] = {};
    float damageFactor[10] = {};
    float effectsRange = 0.0f;     // metres; zone levels rise only this near the focus (0: anywhere)
    float shockDecayTime = 0.0f;   // seconds for the shock to fall by 1
    float shockImpulseScale = 0.0f;
    float minDamage = 0.0f;
    float damageRange = 0.0f;      // metres; damage accrues only this near the focus (0: anywhere)
    float toughness = 0.0f;
    float impulseUnit = 0.0f;      // thousands of impulse units
    bool attachmentsEnabled = false;
    Control control;
    TuningCurve massRatio;         // impulse scale over other mass / own mass
    TuningCurve resistance;        // over the damage level

    // A zone's pair; 0 for a zone outside 0..9.
    float LevelFactor(int zone) const { return zone >= 0 && zone < 10 ? levelFactor[zone] : 0.0f; }
    float DamageFactor(int zone) const { return zone >= 0 && zone < 10 ? damageFactor[zone] : 0.0f; }

    // Missing attributes read 0 (an empty curve, a Control record of zeros).
    static DamageSpecs Read(const Attrib::Instance& instance);
};

// Where the damage behaviours' announcements go: gameplay events and the "Gameplay" port. The
// default posts them; tests install a recording sink.
class IDamageNotices {
public:
    virtual ~IDamageNotices() = default;
    virtual void VehicleDestroyed(HSIMABLE vehicle);
    virtual void TirePunctured(HSIMABLE vehicle, int wheel);
    virtual void TireBlown(HSIMABLE vehicle, int wheel);
    virtual void VehicleDamaged(HSIMABLE vehicle, HSIMABLE other, float added, float damage, float toughness);
    // Installs a sink (null puts the posting one back); answers the previous one.
    static IDamageNotices* Install(IDamageNotices* sink);
    static IDamageNotices& Get();
};

class DamageVehicle : public VehicleBehavior,
                      public IDamageable,
                      public IDamageableVehicle,
                      public Sim::Collision::IListener,
                      public EventSequencer::IContext {
public:
    static constexpr int kNumZones = 10;
    static constexpr uint32_t kHitKey = 0x1EA131B8;
    static constexpr uint32_t kOtherVehicleKey = 0x1E3A3751;
    static constexpr uint32_t kOtherCopKey = 0xE8D20C6B;
    static constexpr uint32_t kOtherPlayerKey = 0xB13E6C7E;
    static constexpr uint32_t kStrengthKeys[6] = {0x4867478B, 0xC6C065C5, 0x5B5EEF00, 0xA0021482, 0x8F96F68B, 0x5BD74B1B};
    static constexpr uint32_t kLevelKeys[2] = {0x5E6906CD, 0xD26DA825};
    static constexpr uint32_t kRepairKey = 0x98C52567;
    static constexpr int kSequenceMode = 2;

    explicit DamageVehicle(const BehaviorParams& params, size_t extraInterfaces = 0);
    ~DamageVehicle() override;

    // The zone of a hit at `p` (body frame) with the normal `n` turned into the body frame, on a
    // body of half extents `h`.
    static int ClassifyZone(const bVector3& p, const bVector3& n, const bVector3& h);
    // The name key of a zone's event sequence ("DZ_FRONT" ...), 0 outside 0..9.
    static uint32_t ZoneSequenceKey(int zone);
    static const char* ZoneName(int zone);

    // ---- Behavior ----
    void Reset() override;
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    void OnPause() override;
    void OnUnPause() override;
    bool OnTask(int32_t task, float dt) override;

    // A hit: contact point in the body frame, normal in the world frame pointing at this vehicle,
    // the impulse, the closing speed, the contact's surface key and the other object (null: world).
    virtual void OnImpact(const bVector3& contactPoint, const bVector3& normal, float impulse, float speed,
                          uint32_t surface, ISimable* other);
    virtual bool IsVisualDamageEnabled() const { return true; }

    // ---- IDamageable ----
    void AddShock(float level) override;
    void AddShockImpulse(float impulse) override;
    float GetShock() const override { return fShock; }
    void Repair() override;
    float GetHealth() const override;
    bool IsDestroyed() const override { return fDamage >= 1.0f; }
    void Destroy() override;
    uint32_t GetZoneLevels() const override;
    IAttachmentSystem* GetDamageSystem() const override { return fAttachments; }

    // ---- IDamageableVehicle ----
    bool IsLightBroken(uint32_t mask) const override;
    void SetLightBroken(uint32_t mask, bool on) override;
    bool IsLightDamaged(uint32_t mask) const override;
    void SetLightDamaged(uint32_t mask, bool on) override;
    bool IsWindowBroken(uint32_t mask) const override { return (fBrokenWindows & mask) != 0; }
    void SetWindowBroken(uint32_t mask, bool on) override;
    bool IsWindowDamaged(uint32_t mask) const override { return (fDamagedWindows & mask) != 0; }
    void SetWindowDamaged(uint32_t mask, bool on) override;
    void SetToughnessOverride(float value) override { fToughnessOverride = value; }
    void EnableDamage(bool on) override { fDamageEnabled = on; }
    void LoadAttachments() override;
    void UnloadAttachments() override;

    // ---- the collision listener ----
    void OnCollision(const Sim::Collision::Info& collision) override;

    // ---- EventSequencer::IContext ----
    bool GetDynamicData(EventSys::DynamicData* out) const override;

    float GetDamage() const { return fDamage; }
    float GetElapsed() const { return fElapsed; }
    int GetZoneLevel(int zone) const { return zone >= 0 && zone < kNumZones ? int((fZoneLevels >> (3 * zone)) & 7u) : 0; }
    const bVector3& GetLastContact() const { return fLastContact; }
    const DamageSpecs& GetSpecs() const { return fSpecs; }
    IAttachmentSystem* GetAttachmentSystem() const { return fAttachments; }
    int32_t GetAttachmentTask() const { return fAttachmentTask; }
    bool IsDamageEnabled() const { return fDamageEnabled; }

    // The collision filter's condition test on a mask: 0 never holds, 0xFFFFFFFF always.
    struct Condition {
        uint32_t mask;
        ISimable* own;
        bool heavy;
        int otherKind;
        uint32_t impactKind;
    };
    static bool ConditionHolds(const Condition& c, ISimable* partner, ISimable* other);

protected:
    HSIMABLE OwnHandle() const;
    IRigidBody* GetBody() const { return fRigidBody; }
    float OwnMass() const;
    void FireInto(EventSequencer::ISystem* sequence, uint32_t key, float time) const;
    // Creates the damage system when the tuning asks for one and the vehicle may have it.
    void CreateAttachments();

private:
    void ReadOwnerInterfaces();

    float fShock = 0.0f;
    DamageSpecs fSpecs;
    float fElapsed = 0.0f;
    float fDamage = 0.0f;
    ICollisionBody* fCollisionBody = nullptr;
    IRigidBody* fRigidBody = nullptr;
    IRenderable* fRenderable = nullptr;
    uint32_t fZoneLevels = 0;
    bVector3 fLastContact{0.0f, 0.0f, 0.0f};
    uint32_t fBrokenLights = 0;
    uint32_t fDamagedLights = 0;
    uint32_t fBrokenWindows = 0;
    uint32_t fDamagedWindows = 0;
    float fToughnessOverride = 0.0f;
    IAttachmentSystem* fAttachments = nullptr;
    int32_t fAttachmentTask = 0;
    bool fDamageEnabled = true;
    uint8_t fAttachmentState = 0; // 0 idle, 1 loading, 2 unload pending
};

// The global lists of live racers' tyres and wheels (spike strips walk the first).
enum eDamageList : int { DAMAGE_LIST_ALL = 0 };
using SpikeableList = UTL::ListableSet<ISpikeable, 30, eDamageList, 1>;
using WheelDamageList = UTL::ListableSet<IWheelDamage, 30, eDamageList, 1>;

// Tyres and wheels of a racer. Visual damage (zone levels, light and window bits) only while the
// game's damage option (data value 5047) is on.
class DamageRacer : public DamageVehicle, public ISpikeable, public IWheelDamage {
public:
    static constexpr float kDeflationTime = 0.15f;
    static constexpr int32_t kDamageOptionValue = 5047;

    explicit DamageRacer(const BehaviorParams& params, size_t extraInterfaces = 0);
    ~DamageRacer() override;

    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    bool IsVisualDamageEnabled() const override;
    void Repair() override;
    bool IsLightBroken(uint32_t mask) const override;

    // ---- ISpikeable ----
    int GetTireState(int wheel) const override;
    int CountBlownTires() const override;
    void PunctureTire(int wheel) override;
    // ---- IWheelDamage ----
    int GetWheelDamage(int wheel) const override { return wheel >= 0 && wheel < 4 ? fWheelDamage[size_t(wheel)] : 0; }
    int CountDamagedWheels() const override;
    void DamageWheel(int wheel) override;

    // The tyre state without the speed-breaker rule.
    int RawTireState(int wheel) const { return wheel >= 0 && wheel < 4 ? fTireState[size_t(wheel)] : 0; }

private:
    IChassis* fChassis = nullptr;
    std::array<float, 4> fDeflation{};
    std::array<uint8_t, 4> fTireState{};
    std::array<uint8_t, 4> fWheelDamage{};
};

// A racer that, once destroyed, is spun (hit while faster than 8 m/s) or pushed along the hit.
class DamageBoss final : public DamageRacer {
public:
    enum Reaction : int32_t { kNone = 0, kSpinning = 1, kPushed = 2, kDone = 3 };
    explicit DamageBoss(const BehaviorParams& params);
    void OnImpact(const bVector3& contactPoint, const bVector3& normal, float impulse, float speed, uint32_t surface,
                  ISimable* other) override;
    void OnTaskSimulate(float dt) override;
    void Repair() override;
    int32_t GetReaction() const { return fState; }
    int32_t GetRequest() const { return fRequest; }

private:
    int32_t fState = kNone;
    int32_t fRequest = kNone;
    float fTimer = 0.0f;
    bVector3 fDirection{0.0f, 0.0f, 0.0f};
};

// A cop car that lies on its side or roof for more than 6 s (checked every tenth tick) is destroyed.
class DamageCopCar final : public DamageVehicle {
public:
    static constexpr float kRollOverTime = 6.0f;
    explicit DamageCopCar(const BehaviorParams& params);
    ~DamageCopCar() override;
    bool OnTask(int32_t task, float dt) override;
    void Repair() override;
    float GetRollOverTime() const { return fRollOverTime; }
    int32_t GetRollOverTask() const { return fRollOverTask; }

private:
    float fRollOverTime = 0.0f;
    int32_t fRollOverTask = 0;
};

class DamageHeli final : public DamageVehicle {
public:
    explicit DamageHeli(const BehaviorParams& params) : DamageVehicle(params) {}
    void Reset() override;

private:
    uint32_t fWords[2] = {0, 0};
};
