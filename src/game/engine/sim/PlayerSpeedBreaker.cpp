/*
 * Runs the speed-breaker meter, the rumble channels and the speed milestones as plain arithmetic
 * on numbers the caller passes in. Step drains the meter while engaged, then waits, then recharges
 * it, and ends the effect when the car stops qualifying or the meter runs out. Engage and
 * Disengage make the flag changes, so each change is notified with the current meter.
 */
#include "game/engine/sim/PlayerSpeedBreaker.h"

#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"

#include <algorithm>

namespace Sim {

namespace {

constexpr float kMetresPerSecondToMph = 2.23699f;
constexpr float kMinimumMph = 30.0f;
constexpr float kSecondsPerCapacity = 10.0f;
constexpr float kRechargeDelay = 5.0f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

} // namespace

float RealStep(float dt, float timeScale)
{
    return timeScale > 0.000001f ? dt / timeScale : 0.0f;
}

void PlayerSpeedBreaker::PostEvent(void*, bool engaged, float meter)
{
    EventSys::Post<ESpeedBreaker>(0, uint32_t(engaged ? 1 : 0), meter);
}

bool PlayerSpeedBreaker::IsUsable(const SpeedBreakerCar& car)
{
    return car.present && !car.sceneActive && car.speed * kMetresPerSecondToMph >= kMinimumMph && !car.held &&
           !car.simplified && !car.disabled;
}

void PlayerSpeedBreaker::Engage()
{
    mEngaged = true;
    mNotify(mUser, true, mMeter);
}

void PlayerSpeedBreaker::Disengage()
{
    if (!mEngaged)
        return;
    mEngaged = false;
    mNotify(mUser, false, mMeter);
}

void PlayerSpeedBreaker::Step(const SpeedBreakerCar& car, float dt, float realStep)
{
    // An unusable car also freezes the meter and the recharge delay where they stand.
    if (!IsUsable(car)) {
        Disengage();
        return;
    }
    if (car.hasInterfaces) {
        // A car without a reference top speed never charges (the ratio counts as 0).
        const float ratio = car.topSpeed > 0.0f ? car.speed / car.topSpeed : 0.0f;
        if (mEngaged) {
            // Draining follows the world's clock, not slowed time: at capacity 1 a full meter
            // lasts 10 such seconds, at capacity 2 it lasts 20.
            const float span = mCapacity * kSecondsPerCapacity;
            // A capacity of 0 or less holds no charge at all.
            mMeter = span > 0.0f ? std::max(0.0f, mMeter - realStep / span) : 0.0f;
            mRechargeDelay = 0.0f;
        } else if (ratio > 0.3f && mRechargeDelay > kRechargeDelay) {
            // At capacity 1 an empty meter fills in 30 simulated seconds at ratio 0.8, 50 at 0.6
            // and 70 at 0.4.
            const float chargeTime = ratio > 0.7f ? 30.0f : ratio > 0.5f ? 50.0f : 70.0f;
            mMeter = std::min(1.0f, mMeter + dt * std::max(mCapacity, 0.000001f) / chargeTime);
        } else {
            mRechargeDelay += dt;
        }
    }
    if (mMeter <= 0.0f || !car.hasInterfaces)
        Disengage();
}

bool PlayerSpeedBreaker::Toggle(const SpeedBreakerCar& car)
{
    if (mEngaged) {
        Disengage();
        return true;
    }
    if (IsUsable(car) && mMeter > 0.0f) {
        Engage();
        return true;
    }
    return false;
}

void PlayerSpeedBreaker::Fill(bool full)
{
    // Set before Disengage so the notification reports the new meter.
    mMeter = full ? 1.0f : 0.0f;
    Disengage();
}

void PlayerSpeedBreaker::Add(float amount)
{
    mMeter = Clamp01(mMeter + amount);
}

void PlayerRumble::OnCloseCall(float first, float second, float third)
{
    if (mA.remaining > 0.0f)
        return;
    mA.intensity1 = Clamp01(third / 70.0f);
    mA.intensity2 = Clamp01((first - 3.0f) / 12.0f);
    // The 0.15 floor makes even the weakest message occupy the channel; a second value of 100
    // gives 0.5 * 0.7 + 0.15 = 0.5.
    mA.remaining = Clamp01((second - 50.0f) / 100.0f) * 0.7f + 0.15f;
}

void PlayerRumble::OnNearMiss(float first, float second, float third)
{
    if (mB.remaining > 0.0f)
        return;
    mB.intensity1 = Clamp01(third / 70.0f);
    // Inverted: 3 or less gives full intensity, 10 or more gives none.
    mB.intensity2 = 1.0f - Clamp01((first - 3.0f) / 7.0f);
    mB.remaining = Clamp01((second - 10.0f) / 50.0f) * 0.6f + 0.15f;
}

void PlayerRumble::Tick(float dt)
{
    for (RumbleChannel* c : {&mA, &mB}) {
        c->remaining -= dt;
        // The intensities must go too, because the sums add both channels without checking the
        // time left.
        if (c->remaining <= 0.0f)
            *c = RumbleChannel{};
    }
}

uint32_t SpeedMilestoneFlags(float speed)
{
    uint32_t flags = 0;
    // Flags accumulate: 70 m/s passes the first two limits and gives 1 | 2 = 3.
    if (speed > 44.704f)
        flags |= SPEED_MILESTONE_100;
    if (speed > 67.056f)
        flags |= SPEED_MILESTONE_150;
    if (speed > 89.408f)
        flags |= SPEED_MILESTONE_200;
    return flags;
}

} // namespace Sim
