#pragma once
// The local player's per-frame meters: the speed breaker (a meter that slows time while engaged),
// the two rumble channels that close calls and near misses start, and the speed milestones the
// gameplay code records. They hold plain numbers so the player entity feeds them from its car and
// the rules can be checked without a car.
#include <cstdint>

namespace Sim {

// What the speed breaker needs to know about the player's car this frame.
struct SpeedBreakerCar {
    bool present = false;     // the player has a car
    bool hasInterfaces = false; // the car's vehicle and vehicle-AI interfaces exist
    bool sceneActive = false; // a scripted scene is playing
    float speed = 0.0f;       // metres per second
    float topSpeed = 0.0f;    // the AI's reference top speed, metres per second
    bool held = false;
    bool simplified = false;
    bool disabled = false;
};

// The time the world's clock moved for `dt` of simulated time: dt / scale, 0 for a scale that is
// not above 0.000001.
float RealStep(float dt, float timeScale);

class PlayerSpeedBreaker {
public:
    // Told of every change of the engaged flag, with the meter at that moment.
    using Notify = void (*)(void* user, bool engaged, float meter);
    // Posts ESpeedBreaker(engaged, meter) into event queue 0.
    static void PostEvent(void* user, bool engaged, float meter);

    explicit PlayerSpeedBreaker(Notify notify = &PostEvent, void* user = nullptr)
        : mNotify(notify), mUser(user)
    {
    }

    // Whether the car can run the speed breaker: a car, no scene, at least 30 mph, neither held,
    // simplified nor disabled.
    static bool IsUsable(const SpeedBreakerCar& car);

    // One frame: `dt` simulated seconds, `realStep` seconds of the world's clock.
    void Step(const SpeedBreakerCar& car, float dt, float realStep);
    // Engages (meter above 0, car usable) or disengages; true when the flag changed.
    bool Toggle(const SpeedBreakerCar& car);
    // Meter to 1.0 or 0.0, then an engaged speed breaker turns off.
    void Fill(bool full);
    // Meter plus `amount`, kept within 0..1.
    void Add(float amount);
    // Turns an engaged speed breaker off (one notification); nothing when it is off.
    void Disengage();

    void SetCapacity(float capacity) { mCapacity = capacity; }
    float GetCapacity() const { return mCapacity; }
    bool IsEngaged() const { return mEngaged; }
    float GetMeter() const { return mMeter; }
    float GetRechargeDelay() const { return mRechargeDelay; }

private:
    void Engage();

    Notify mNotify;
    void* mUser;
    bool mEngaged = false;
    float mMeter = 0.0f;
    float mRechargeDelay = 0.0f;
    float mCapacity = 1.0f;
};

// One rumble channel: two intensities and the time left.
struct RumbleChannel {
    float intensity1 = 0.0f;
    float intensity2 = 0.0f;
    float remaining = 0.0f;
};

// Channel A for close calls, channel B for near misses. A message is taken only while its channel
// is idle; the timers run down once per frame.
class PlayerRumble {
public:
    // The three floats of "MNotifyCloseCall" / "MNotifyNearMiss", in order.
    void OnCloseCall(float first, float second, float third);
    void OnNearMiss(float first, float second, float third);
    void Tick(float dt);

    bool IsActive() const { return mA.remaining > 0.0f || mB.remaining > 0.0f; }
    float SumIntensity1() const { return mA.intensity1 + mB.intensity1; }
    float SumIntensity2() const { return mA.intensity2 + mB.intensity2; }
    const RumbleChannel& ChannelA() const { return mA; }
    const RumbleChannel& ChannelB() const { return mB; }

private:
    RumbleChannel mA;
    RumbleChannel mB;
};

// Speed milestones: 1 above 100 mph, 2 above 150 mph, 4 above 200 mph.
enum : uint32_t { SPEED_MILESTONE_100 = 1, SPEED_MILESTONE_150 = 2, SPEED_MILESTONE_200 = 4 };
uint32_t SpeedMilestoneFlags(float speed);

// Reports each milestone on its rising edge only.
class SpeedMilestoneTracker {
public:
    // The milestones that rose since the last report (flags set now, clear before).
    uint32_t Report(uint32_t flags)
    {
        uint32_t risen = flags & ~mLast;
        mLast = flags;
        return risen;
    }
    void Reset() { mLast = 0; }

private:
    uint32_t mLast = 0;
};

} // namespace Sim
