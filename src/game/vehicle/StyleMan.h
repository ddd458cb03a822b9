#pragma once
// StyleMan: the local player's driving-style behaviour (mechanic BEHAVIOR_MECHANIC_STYLEMAN). Every
// step it watches the car for stylish driving (spins and reverse spins, drifts, burnouts, jumps,
// near misses with oncoming and overtaken cars, high-speed runs, bumps, shunts and repeated
// contact) and awards each trick as style points to gameplay.
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/physics/Behavior.h"

#include <array>
#include <cstdint>
#include <vector>

// The messages the style watch sends.
struct MNotifyCloseCall : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifyCloseCall");
    MNotifyCloseCall(float d, float s, float v)
        : Pellian::Message{kType, 0, sizeof(MNotifyCloseCall), 0}, fDistance(d), fSpeedDifference(s), fVolume(v)
    {
    }
    float fDistance, fSpeedDifference, fVolume;
};
struct MNotifyNearMiss : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MNotifyNearMiss");
    MNotifyNearMiss(float d, float s, float v)
        : Pellian::Message{kType, 0, sizeof(MNotifyNearMiss), 0}, fDistance(d), fSpeedDifference(s), fVolume(v)
    {
    }
    float fDistance, fSpeedDifference, fVolume;
};
struct MVechicleJump : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MVechicleJump");
    MVechicleJump(uint32_t vehicle, float distance, float airtime)
        : Pellian::Message{kType, 0, sizeof(MVechicleJump), 0}, fVehicle(vehicle), fDistance(distance), fAirtime(airtime)
    {
    }
    uint32_t fVehicle;
    float fDistance, fAirtime;
};
struct MClearStylePointsFlasher : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MClearStylePointsFlasher");
    MClearStylePointsFlasher() : Pellian::Message{kType, 0, sizeof(MClearStylePointsFlasher), 0} {}
};
static_assert(sizeof(MNotifyCloseCall) == 28 && sizeof(MNotifyNearMiss) == 28 && sizeof(MVechicleJump) == 28 &&
              sizeof(MClearStylePointsFlasher) == 16);

// Where awards and messages go; the default posts EAwardStylePoints (queued ones into event queue
// 0, immediate ones fired at once) and queues the messages to their ports. Tests install a
// recording sink.
class IStyleAwards {
public:
    virtual ~IStyleAwards() = default;
    virtual void Award(HSIMABLE vehicle, float points, int32_t type, int32_t count, bool immediate);
    virtual void Send(Pellian::Message* message, uint32_t port);
    // The gameplay factor of an award type (1 without gameplay).
    virtual float Factor(int32_t type, int32_t count)
    {
        (void)type, (void)count;
        return 1.0f;
    }
    static IStyleAwards* Install(IStyleAwards* sink);
    static IStyleAwards& Get();
};

// A UCOM interface with two operations that answer 0; nothing asks them.
class IStyle : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IStyle)
    virtual int First() const { return 0; }
    virtual int Second() const { return 0; }
};

class StyleMan final : public VehicleBehavior, public IStyle, public Sim::Collision::IListener {
public:
    static constexpr uint32_t kRecordClassKey = 0xCBB3880B;
    static constexpr float kMph = 0.4470273f;     // m/s per mph
    static constexpr int kHeadingSamples = 300;
    static constexpr int kRotations = 4;

    // The style record's points, by byte offset.
    struct Points {
        float reverse360Burnout = 0, reverse360 = 0, reverse180 = 0, double360 = 0, combination = 0, burnout360 = 0,
              spin360 = 0, spin180 = 0, cleanBump = 0, shunt = 0, handbrakeDrift = 0, nitrousDrift = 0, overtake = 0,
              repeatedContact = 0, drift = 0, drafting = 0, cop = 0, oncoming = 0, topSpeedTime = 0,
              topSpeedThreshold = 0, topSpeed = 0, burnout = 0, jump = 0;
        static Points Read(const Attrib::Instance& record);
    };

    struct Rotation {
        float angle = 0.0f;
        float reverseAngle = 0.0f;
        float duration = 0.0f;
        bool used = false;
        float age = 0.0f;
    };

    explicit StyleMan(const BehaviorParams& params);
    ~StyleMan() override;

    // G(t, g, F) = F (1 + g/100)^int(t) + F (t - int(t)).
    static float Grow(float t, float growth, float factor);
    // The spin code of a rotation: 1/2 180, 3/4 360, 7/8 reverse 180, 9/10 reverse 360 (even:
    // chained), 0 for none.
    int ClassifySpin(const Rotation& r, bool chained) const;

    // ---- Behavior ----
    void Reset() override {}
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;
    // ---- the collision listener ----
    void OnCollision(const Sim::Collision::Info& collision) override;
    // Everything back as at construction.
    void ResetState();
    // A vehicle was destroyed: a cop taken out within 5 s of the last cop collision earns points.
    void OnVehicleDestroyed(HSIMABLE vehicle);

    const Points& GetPoints() const { return fPoints; }
    void SetPoints(const Points& points) { fPoints = points; }
    bool IsCrashed() const { return fCrash; }
    float GetNearMissMultiplier() const { return fNearMissMultiplier; }
    bool IsAirborne() const { return fAirborne; }

private:
    void AddHeading(float heading);
    void StepRotations(float dt, bool reverse);
    void StepJump(float dt);
    void StepDrift(float dt, bool reverse);
    bool StepBurnout(float dt);
    void StepSpinAward(bool burnout);
    void StepCleanBump(float dt);
    void StepNearMiss(float dt, bool oncoming);
    void StepTopSpeed(float dt);
    void StepDrafting(float dt);
    void StepShunt(float dt);
    float Chain(float* multiplier, float* since, float window, float growth, float cap);
    HSIMABLE Handle() const;
    void Award(float points, int32_t type, int32_t count, bool immediate);

    Points fPoints;
    IChassis* fChassis = nullptr;
    ITransmission* fTransmission = nullptr;

    // The rotation recogniser.
    std::array<float, kHeadingSamples> fHeadings{};
    int fHeadingCount = 0;
    int fHeadingNewest = -1;
    Rotation fCurrent;
    float fTurningClock = 0.0f;
    std::array<Rotation, kRotations> fStored{};
    int fStoredNewest = -1;
    int fStoredCount = 0;
    bool fNewRotation = false;

    float fPendingDrift = 0, fPendingHandbrake = 0, fPendingNitrous = 0;
    float fDriftTime = 0, fHandbrakeTime = 0, fNitrousTime = 0, fSinceDrift = 0;
    float fBurnoutTime = 0, fReverseBurnoutTime = 0, fSinceBurnout = 5.0f;
    float fAirtime = 0;
    bool fAirborne = false;
    bVector3 fAirbornePosition{0, 0, 0};
    bool fCrash = false;
    float fCrashHold = 0;
    bool fCollided = false;
    float fOncomingBase = 0, fOncomingTimer = 0, fOvertakeBase = 0, fOvertakeTimer = 0;
    float fNearMissMultiplier = 1.0f, fSinceNearMiss = 1e6f;
    float fSinceCop = 1e6f, fCopMultiplier = 1.0f, fSinceCopAward = 1e6f;
    float fShuntMultiplier = 1.0f, fSinceShunt = 1e6f;
    bool fBumpArmed = false;
    int fBumpDriverClass = 0;
    float fBumpDelay = 0;
    float fBumpSpeed = 0;
    float fTopSpeedTimer = 0;
    float fDraftingTime = 0;
    struct Contact {
        HSIMABLE vehicle = 0;
        float speedMph = 0;
        float age = 0;
    };
    std::array<Contact, 5> fContacts{};
    std::array<Contact, 5> fRepeated{};
    uint32_t fDestroyedHandler = 0;
    uint32_t fFlushHandler = 0;
};
