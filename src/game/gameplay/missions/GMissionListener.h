#pragma once
// The listeners of the mission constraints: one class per kind of condition. A listener exists
// while its constraint is armed; it watches the condition (polled by Update, or through message
// handlers on the gameplay port that live exactly as long as the listener) and, while active,
// tells its client (the constraint) when the condition is met.
//
// Vehicle names pick whose state a listener watches: empty is the local player, "cop_heli" (the
// distance listener only) the first police helicopter among the AI vehicles, any other name the
// encounter vehicle of that name. The vehicle is looked up afresh every time it is needed.
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

class GRuntimeInstance;
class GMissionListenerServices;
namespace Pellian {
struct Message;
}

// The side a listener reports to.
class IListenerClient {
public:
    virtual ~IListenerClient() = default;
    virtual void OnListenerFired() = 0;
};

class GListener {
public:
    enum Type : int {
        kTimer = 0,
        kDamage = 1,
        kTrigger = 2,
        kBounty = 3,
        kDistance = 4,
        kCollision = 5,
        kSpeed = 6,
    };
    static constexpr int kNameLength = 32;
    // Below this a limit or threshold counts as off.
    static constexpr float kEpsilon = 1e-6f;
    // Metres per second to miles per hour.
    static constexpr float kMphPerMetrePerSecond = 2.236989974975586f;

    explicit GListener(IListenerClient* client) : mClient(client) {}
    // Clears the client and the active flag.
    virtual ~GListener();
    GListener(const GListener&) = delete;
    GListener& operator=(const GListener&) = delete;

    virtual int GetType() const = 0;
    // Polled every frame while armed; only the timer, distance and speed listeners work here.
    virtual void Update(float seconds) { (void)seconds; }
    // The one-line debug text (the last byte of the buffer is forced to NUL); the printed count.
    virtual int Describe(char* buffer, int length) const = 0;

    bool IsActive() const { return mActive; }
    void SetActive(bool on) { mActive = on; }
    IListenerClient* GetClient() const { return mClient; }

    // The listeners' reach into the game (null: back to the default set that reaches the game).
    static void SetServices(GMissionListenerServices* services);
    static GMissionListenerServices& Services();

    // Copies a name into a 32-character field, NUL-terminated.
    static void CopyName(char (&field)[kNameLength], const char* name);
    // UCrc32::HashString of the name, 0 for an empty name.
    static uint32_t HashName(const char* name);
    // The handle of the vehicle a name selects (see above); `player` is the player's handle for an
    // empty name, `allowHeli` lets "cop_heli" name the police helicopter. 0 when none exists.
    static HSIMABLE ResolveVehicle(const char* name, uint32_t nameHash, HSIMABLE player, bool allowHeli);
    // The handle of the first local player's simulation object, and of the first player vehicle.
    static HSIMABLE PlayerObject();
    static HSIMABLE PlayerVehicle();

protected:
    // Reports to the client.
    void Fire();

    IListenerClient* mClient = nullptr;
    bool mActive = false;
};

// Fires once the elapsed time reaches the limit.
class GTimerListener : public GListener {
public:
    static constexpr const char* kAllocationTag = "GTimerListener";
    GTimerListener(IListenerClient* client, float limit) : GListener(client), mLimit(limit) {}
    int GetType() const override { return kTimer; }
    void Update(float seconds) override;
    int Describe(char* buffer, int length) const override;
    float GetLimit() const { return mLimit; }
    float GetElapsed() const { return mElapsed; }

private:
    float mLimit = 0.0f;
    float mElapsed = 0.0f;
};

// Fires when the vehicle's car damage or its hit damage reaches its limit (a limit of 0 is off).
class GDamageListener : public GListener {
public:
    static constexpr const char* kAllocationTag = "GDamageListener";
    GDamageListener(IListenerClient* client, const char* vehicle, float carDamageLimit, float hitDamageLimit);
    ~GDamageListener() override;
    int GetType() const override { return kDamage; }
    int Describe(char* buffer, int length) const override;
    void OnCarDamage(const Pellian::Message& message);
    void OnVehicleDamaged(const Pellian::Message& message);

    const char* GetVehicleName() const { return mVehicle; }
    uint32_t GetVehicleHash() const { return mVehicleHash; }
    float GetCarDamageLimit() const { return mCarDamageLimit; }
    float GetHitDamageLimit() const { return mHitDamageLimit; }
    float GetCarDamage() const { return mCarDamage; }
    float GetHitDamage() const { return mHitDamage; }

private:
    uint32_t mCarDamageHandler = 0;
    uint32_t mVehicleDamagedHandler = 0;
    char mVehicle[kNameLength] = {};
    uint32_t mVehicleHash = 0;
    float mCarDamageLimit = 0.0f;
    float mHitDamageLimit = 0.0f;
    float mCarDamage = 0.0f;
    float mHitDamage = 0.0f;
};

// Fires when the vehicle enters (mode 0) or leaves (mode 1) the target trigger.
class GTriggerListener : public GListener {
public:
    static constexpr const char* kAllocationTag = "GTriggerListener";
    enum Mode : int { kEnter = 0, kExit = 1 };
    GTriggerListener(IListenerClient* client, const char* vehicle, GRuntimeInstance* target, int mode);
    ~GTriggerListener() override;
    int GetType() const override { return kTrigger; }
    int Describe(char* buffer, int length) const override;
    void OnTriggerMessage(const Pellian::Message& message);

    GRuntimeInstance* GetTarget() const { return mTarget; }
    int GetMode() const { return mMode; }
    const char* GetVehicleName() const { return mVehicle; }
    uint32_t GetHandlerId() const { return mHandler; }

private:
    uint32_t mHandler = 0;
    char mVehicle[kNameLength] = {};
    uint32_t mVehicleHash = 0;
    GRuntimeInstance* mTarget = nullptr;
    int mMode = kEnter;
};

// Fires once the bounty collected reaches the target.
class GBountyListener : public GListener {
public:
    static constexpr const char* kAllocationTag = "GBountyListener";
    GBountyListener(IListenerClient* client, int target);
    ~GBountyListener() override;
    int GetType() const override { return kBounty; }
    int Describe(char* buffer, int length) const override;
    void OnBounty(const Pellian::Message& message);

    int GetTarget() const { return mTarget; }
    float GetCollected() const { return mCollected; }

private:
    uint32_t mHandler = 0;
    int mTarget = 0;
    float mCollected = 0.0f;
};

// Fires when the horizontal distance between two vehicles crosses the limit inwards (mode 0) or
// outwards (mode 1).
class GDistanceListener : public GListener {
public:
    static constexpr const char* kEnterAllocationTag = "GDistanceListener_Enter";
    static constexpr const char* kExitAllocationTag = "GDistanceListener_Exit";
    enum Mode : int { kEnter = 0, kExit = 1 };
    // Measures once: the measured flag says whether both ends exist.
    GDistanceListener(IListenerClient* client, const char* target, const char* origin, int mode, float limit);
    int GetType() const override { return kDistance; }
    void Update(float seconds) override;
    int Describe(char* buffer, int length) const override;

    // The horizontal distance between origin and target; false when either end is missing.
    bool Measure(float* distance) const;
    int GetMode() const { return mMode; }
    float GetLimit() const { return mLimit; }
    float GetLastDistance() const { return mLastDistance; }
    bool IsMeasured() const { return mMeasured; }

private:
    char mTarget[kNameLength] = {};
    char mOrigin[kNameLength] = {};
    uint32_t mTargetHash = 0;
    uint32_t mOriginHash = 0;
    int mMode = kEnter;
    float mLimit = 0.0f;
    float mLastDistance = 0.0f;
    bool mMeasured = false;
};

// Fires for a hit on the vehicle strong enough, by the target vehicle (any vehicle when none is
// named) or, when allowed, by the world. It reports while it exists, active or not.
class GCollisionListener : public GListener {
public:
    static constexpr const char* kAllocationTag = "GCollisionListener";
    GCollisionListener(IListenerClient* client, const char* vehicle, const char* target, float threshold,
                       bool worldCollision);
    ~GCollisionListener() override;
    int GetType() const override { return kCollision; }
    int Describe(char* buffer, int length) const override;
    void OnVehicleDamaged(const Pellian::Message& message);

    float GetThreshold() const { return mThreshold; }
    bool GetWorldCollision() const { return mWorldCollision; }

private:
    uint32_t mHandler = 0;
    char mVehicle[kNameLength] = {};
    char mTarget[kNameLength] = {};
    float mThreshold = 0.0f;
    bool mWorldCollision = false;
};

// Fires when the vehicle's speed crosses the limit upwards (mode 0) or downwards (mode 1).
class GSpeedListener : public GListener {
public:
    static constexpr const char* kOverAllocationTag = "GSpeedListener_Over";
    static constexpr const char* kUnderAllocationTag = "GSpeedListener_Under";
    enum Mode : int { kOver = 0, kUnder = 1 };
    GSpeedListener(IListenerClient* client, const char* vehicle, int mode, float limitMph);
    int GetType() const override { return kSpeed; }
    void Update(float seconds) override;
    int Describe(char* buffer, int length) const override;

    int GetMode() const { return mMode; }
    float GetLimit() const { return mLimit; }
    // Miles per hour; -1 before the first reading.
    float GetLastSpeed() const { return mLastSpeed; }

private:
    char mVehicle[kNameLength] = {};
    uint32_t mVehicleHash = 0;
    float mLimit = 0.0f;
    int mMode = kOver;
    float mLastSpeed = -1.0f;
};
