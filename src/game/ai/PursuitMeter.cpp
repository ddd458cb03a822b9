#include "game/ai/PursuitMeter.h"

#include <algorithm>

namespace {

// Below this bust time the bar shows the evade level rather than the bust ramp.
constexpr float kBustShowThreshold = 0.03f;
// Cooldown progress never shows below this while in cooldown.
constexpr float kMinCooldownProgress = 0.05f;
// An unseen suspect slides from -0.5 to -1 over the first seven seconds after this.
constexpr float kUnseenEvadeStart = 0.29f;
// A cop this close and a suspect this slow are what a bust needs.
constexpr float kBustDistance = 15.0f;
// In timed mode a cop within this range pins the suspect four times as fast.
constexpr float kTimedModeBustRange = 90.0f;
// Closing-in level: the suspect must be no faster than this (about 112.65 km/h) ...
constexpr float kCloseInMaxSpeed = 31.291908f;
// ... and its speed counts from this (100 km/h) down to the bust speed limit.
constexpr float kCloseInFullSpeed = 27.777779f;
// Per-tick decay of the cooldown progress while the suspect is seen again.
constexpr float kCooldownDecay = 0.93f;
// The shown value while cooldown is disallowed stops here.
constexpr float kDisallowedFloor = -0.999f;
constexpr float kDisallowedFullEscape = -0.998f;

// Race types that clear the meter in an event without police: P2P, Circuit, Checkpoint, OutRun
// and HighWayBattle.
bool ResetsMeter(int32_t raceType) {
    return raceType == 0 || raceType == 1 || raceType == 2 || raceType == 4 || raceType == 5;
}

// Clamp that turns a NaN (a division that lost all its range) into the lower bound.
float ClampSafe(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

} // namespace

float PursuitMeter::GetValue(bool cooldownDisallowed) const {
    const float b = std::min(bustTime / kBustTime, 1.0f);
    float v;
    if (bustTime > kBustShowThreshold)
        v = evadeLevel + (1.0f - evadeLevel) * b;
    else if (cooldownProgress >= kMinCooldownProgress)
        v = -1.0f;
    else
        v = evadeLevel;
    if (cooldownDisallowed && v <= -1.0f) v = kDisallowedFloor;
    return v;
}

PursuitMeterResult PursuitMeter::Update(const PursuitMeterInputs& in) {
    PursuitMeterResult r;
    const float dt = in.dt;
    const bool cooldownDisallowed = in.raceStatus && !in.cooldownAllowed;

    // Races without police keep the meter at rest and the suspect counted as just seen.
    if (in.raceStatus && !in.eventAllowsPolice && ResetsMeter(in.raceType)) {
        r.resetUnseen = true;
        cooldownProgress = 0.0f;
        bustTime = 0.001f;
        evadeLevel = 0.0f;
        return r;
    }

    // Bust time: rises while a cop is close to a slow suspect, falls twice as fast otherwise.
    float step = dt;
    if (!held) {
        if (!in.seen || in.over)
            step = -2.0f * dt;
        else if (in.cinematicPlaying)
            step = 0.0f;
        else if (in.suspectTimedMode == 1 && in.closestDistance <= kTimedModeBustRange)
            step = 4.0f * dt;
        else if (in.suspectSpeed > in.bustSpeedLimit || in.closestDistance > kBustDistance)
            step = -2.0f * dt;
    }
    bustTime = std::max(0.0f, bustTime + step);

    if (!held && !in.over && bustTime > kBustTime) {
        held = true;
        r.busted = true;
    }

    // Cooldown time, less the time the bar has sat at full escape without cooldown allowed.
    const float cooldownTime = in.unseenTime + in.hiddenTime - hiddenFullTime;

    confirmTime += dt;
    if (cooldownDisallowed) {
        confirmTime = 0.0f;
        if (GetValue(true) < kDisallowedFullEscape) hiddenFullTime += dt;
    }
    if (in.unseenTime <= 0.0f) hiddenFullTime = 0.0f;

    if (in.unseenTime > kUnseenForCooldown) {
        evadeLevel = -1.0f;
        // A level without a cooldown duration counts the cooldown as full at once.
        cooldownProgress = in.cooldownDuration > 0.0f ? cooldownTime / in.cooldownDuration : 1.0f;
        if (!in.inCooldown) {
            if (confirmTime > kConfirmTime) {
                r.enterCooldown = true;
                confirmTime = 0.0f;
            }
            cooldownProgress = 0.0f;
        } else {
            if (cooldownProgress < kMinCooldownProgress) cooldownProgress = kMinCooldownProgress;
            if (cooldownProgress >= 1.0f) {
                r.escaped = true;
                cooldownProgress = 1.0f;
            }
        }
    } else {
        if (in.unseenTime > kUnseenEvadeStart) {
            evadeLevel = ClampSafe(-0.5f - in.unseenTime * 0.5f / kUnseenForCooldown, -1.0f, -0.5f);
        } else {
            evadeLevel = 0.0f;
            const float d = in.closestDistance;
            const float nearEvade = in.nearEvade;
            const float farEvade = in.farEvade;
            if (d > farEvade) {
                const float span = std::max(farEvade + 0.1f, in.farEvadeCap) - farEvade;
                evadeLevel = ClampSafe(-0.1f - 0.4f * (d - farEvade) / span, -0.5f, -0.1f);
            }
            if (d < nearEvade && in.suspectSpeed <= kCloseInMaxSpeed) {
                const float u = std::max(nearEvade, 15.1f);
                const float a = ClampSafe((u - d) / (u - kBustDistance), 0.0f, 1.0f);
                // A bust speed limit at the full-speed mark leaves the speed share all or nothing.
                const float speedSpan = kCloseInFullSpeed - in.bustSpeedLimit;
                const float w = speedSpan != 0.0f
                                    ? ClampSafe((kCloseInFullSpeed - in.suspectSpeed) / speedSpan, 0.0f, 1.0f)
                                    : (in.suspectSpeed < kCloseInFullSpeed ? 1.0f : 0.0f);
                evadeLevel = (0.7f * w + 0.3f * a) * 0.4f + 0.1f;
            }
        }
        if (in.inCooldown) {
            cooldownProgress = std::max(kMinCooldownProgress, cooldownProgress * kCooldownDecay);
            if (confirmTime > kConfirmTime) {
                r.resume = true;
                confirmTime = 0.0f;
                hiddenFullTime = 0.0f;
            }
        } else {
            cooldownProgress = 0.0f;
        }
    }

    if (held || in.over) cooldownProgress = 0.0f;

    timeLeft = std::min(std::max(0.0f, in.cooldownDuration - cooldownTime),
                        in.cooldownDuration - kUnseenForCooldown);
    return r;
}
