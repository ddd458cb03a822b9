#pragma once
// Nitrous and engine failure, the engine's two other extras. The tank (0..1) multiplies the
// engine's torque while the button is held and refills while the car drives fast enough; a
// failing engine sputters for a set time and then blows.

// What the nitrous tank reads each tick.
struct NitrousInput {
    bool hasNitrous = false;     // nos_capacity > 0 and nos_torque > 0
    bool button = false;
    bool canUse = false;         // CanUseNitrous
    float speedMph = 0.0f;       // absolute
    float referenceSpeedMph = 0.0f; // the car's top speed as its AI keeps it
    bool forwardGear = false;
    bool rechargeAllowed = true; // the driver's player allows recharging
    float rechargeScale = 1.0f, capacityScale = 1.0f, powerScale = 1.0f; // the player's scales
    bool remote = false;         // driver class 6 or 7: burns without using the tank
    bool ai = false;
    float aiBonus = 0.0f;        // 0..1
    float capacity = 0.0f;       // nos_capacity, seconds of burn for a full tank
    float torque = 0.0f;         // nos_torque, added torque fraction
};

// The tank: `level` 0..1; `burn` 1 while burning, then counting down to 0 (the refill waits for
// it). Returns the torque multiplier (1 when not burning).
float UpdateNitrous(const NitrousInput& in, float dt, float* level, float* burn);

// Whether nitrous may burn: a forward gear and an engine not blown; to start, 10 mph or more and
// no count-down running; once burning down to 5 mph; never before the race has started.
bool CanUseNitrous(bool forwardGear, bool blown, bool burning, float speedMph, float burn, bool raceStarted);

// The failure of an engine: not failing -> failing (Start) -> blown (the time runs out, or Blow)
// -> not failing (Repair). Times are the simulation's, in seconds.
class EngineFailure {
public:
    // Starts a failure `seconds` from now when not failing, not blown and seconds > 1e-6.
    void Start(float seconds, float now);
    // While failing: true when the time ran out (the caller blows the engine); otherwise the
    // sputter factor of the engine speed (±50 % at 12 Hz) in *sputter.
    bool Update(float now, float* sputter);
    // False when already blown; otherwise blown and no longer failing.
    bool Blow();
    void Repair()
    {
        failureTime = 0.0f;
        blown = false;
    }
    bool IsBlown() const { return blown; }
    bool IsFailing() const { return failureTime > 0.0f; }
    float GetFailureTime() const { return failureTime; }

private:
    bool blown = false;
    float failureTime = 0.0f; // simulation time the engine blows at; 0 not failing
};
