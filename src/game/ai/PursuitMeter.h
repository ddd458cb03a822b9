#pragma once
// PursuitMeter: the bust/evade bar of a pursuit. Positive values fill towards an arrest (busted at
// 1), negative ones towards an escape (-1: the suspect is hidden and the cooldown is full). Each
// tick the pursuit hands it what it knows (PursuitMeterInputs) and acts on the transitions it
// answers (PursuitMeterResult): into cooldown, back into pursuit, escaped and busted.
#include <cstdint>

// What the meter is told each tick. The pursuit resolves the world's answers (the race status,
// the suspect's speed and mode, an in-game cinematic) and the level values before the call.
struct PursuitMeterInputs {
    float dt = 0.0f;
    float unseenTime = 0.0f; // time since any cop saw the suspect
    float hiddenTime = 0.0f; // extra unseen time credited while the suspect hides
    bool over = false;       // the pursuit was called off or the suspect caught
    bool inCooldown = false;
    bool seen = true;
    float closestDistance = 0.0f; // of the nearest cop, m
    float suspectSpeed = 0.0f;    // m/s
    int32_t suspectTimedMode = 0; // the suspect's rigid-body timed mode
    bool cinematicPlaying = false;
    // The event: whether a race status exists, whether its parameters allow police, its race type
    // and whether it allows pursuit cooldown. A race status whose event does not allow police and
    // whose race type is 0, 1, 2, 4 or 5 holds the meter at rest (the update only clears it).
    bool raceStatus = false;
    bool eventAllowsPolice = true;
    int32_t raceType = -1;
    bool cooldownAllowed = true;
    // The level's values. A cooldown duration of 0 or less counts any cooldown as full at once.
    float cooldownDuration = 0.0f;
    float bustSpeedLimit = 0.0f;
    float nearEvade = 0.0f;
    float farEvade = 0.0f;
    float farEvadeCap = 0.0f;
};

// The transitions one update asks of the pursuit.
struct PursuitMeterResult {
    bool resetUnseen = false;
    bool enterCooldown = false;
    bool resume = false;
    bool escaped = false;
    bool busted = false;
};

class PursuitMeter {
public:
    static constexpr float kBustTime = 5.0f;        // pinned this long: busted
    static constexpr float kUnseenForCooldown = 7.0f; // unseen this long: the cooldown counts
    static constexpr float kConfirmTime = 2.5f;     // a cooldown or resume condition held this long

    bool IsHeld() const { return held; }
    // The live value; `cooldownDisallowed` when a race status exists that does not allow cooldown
    // (the bar then stops at -0.999).
    float GetValue(bool cooldownDisallowed) const;
    PursuitMeterResult Update(const PursuitMeterInputs& in);

    bool held = false;
    float bustTime = 0.0f;
    float cooldownProgress = 0.0f; // 0..1
    float evadeLevel = 0.0f;       // -1..0.5
    float confirmTime = 0.0f;
    float timeLeft = 0.0f;         // cooldown time still needed, for display
    float hiddenFullTime = 0.0f;   // time at full escape while cooldown is not allowed
};
