#pragma once
// The dynamometer: an automatic test drive of the player's car in place. It holds the car's
// centre of mass on the spot where it started, takes over throttle, brake and gears, launches the
// car, records acceleration milestones, finds the top speed, brakes to a stop and sends the
// figures to the front end in an MDynoResults message on the port "yo". Speeds are mph, distances
// metres, times seconds of simulation time.
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"

#include <cstdint>

class IInputPlayer;
class IInductable;

namespace Physics::Info {
// One step of the dynamometer's power reading around 5252 rpm (where power in hp equals torque in
// lb·ft): a value a above the previous result p at an engine speed b above 5252 gives
// a / 5252 × d × (1 − |b − d| / 9032), and for d ≥ 5252 at least (|b − d| / 13019 + 1) × a;
// otherwise p. `newReference` gets min(d, (x1 + x2) × 0.5 × 0.98 − 134).
float DynoReadingStep(float a, float b, float p, float d, float x1, float x2, float* newReference);
} // namespace Physics::Info

// The results message: nine figures after the header.
struct MDynoResults : Pellian::Message {
    static constexpr uint32_t kType = UCrc32::Constant("MDynoResults");
    MDynoResults() : Pellian::Message{kType, 0, 52, 0} {}
    float topSpeed = 0.0f, time0To60 = 0.0f, time0To100 = 0.0f, distance60To0 = 0.0f, time100To0 = 0.0f;
    float time70To150 = 0.0f, time60Ft = 0.0f, timeQuarterMile = 0.0f, speedQuarterMile = 0.0f;
};
static_assert(sizeof(MDynoResults) == 52);

class Dynometer : public VehicleBehavior {
public:
    static constexpr int kResultCount = 18;
    static constexpr int kMilestoneCount = 36;
    // Result slots.
    enum Slot { kTime0To60 = 1, kTime0To100 = 2, kQuarterMileTime = 9, kQuarterMileSpeed = 10, kTopSpeed = 13,
                kTimeToTopSpeed = 14, kBraking100 = 15, kBraking80 = 16 };
    enum Phase { kSetUp = 0, kSettle = 1, kAcceleration = 2, kTopSpeedRun = 3, kBraking = 4, kReport = 5 };

    // The simulation clock by default; tests install their own (null puts the default back).
    using Clock = float (*)();
    static void SetClock(Clock clock);
    // Where the results message goes: posted on queue 0 to the port "yo" by default; tests install
    // a recorder (null puts the default back).
    using ReportSink = void (*)(MDynoResults* message);
    static void SetReportSink(ReportSink sink);

    explicit Dynometer(const BehaviorParams& params);
    ~Dynometer() override;

    void Reset() override { phase = kSetUp; }
    void OnTaskSimulate(float dt) override;
    void OnBehaviorChange(uint32_t mechanic) override;

    // Clears entries first..last (never past the table's 18).
    void ClearResults(int first, int last);
    // Stores a figure in a result slot and marks it measured.
    void SetResult(int slot, float value);
    void EnterPhase(int oldPhase, int newPhase);
    // One step of the current phase; answers the next phase.
    int StepPhase(int current);
    // Sends the figures when any result is set and clears the result flags.
    void Report();

    int GetPhase() const { return phase; }
    float GetResult(int slot) const { return slot >= 0 && slot < kResultCount ? results[slot] : 0.0f; }
    uint32_t GetResultFlags() const { return resultFlags; }
    float GetDistance() const { return distance; }
    // The clock's time when the current run (settling, acceleration) started.
    float GetRunStart() const { return runStart; }
    bool IsLaunched() const { return launched; }
    float GetLaunchRpm() const { return launchRpm; }
    // The report's corrected figures.
    float GetReportedPeakPower() const { return peakPower; }
    float GetReportedPeakPowerRpm() const { return peakPowerRpm; }
    float GetReportedPeakTorqueRpm() const { return peakTorqueRpm; }
    float GetPeakBoostedTorque() const { return peakBoostedTorque; }

private:
    struct Milestone {
        float speed = 0.0f, time = 0.0f, distance = 0.0f, value = 0.0f;
        bool started = false, finished = false;
    };
    void LookUpInterfaces();
    void HoldInput(bool hold);
    void PlaceAtStart();
    void ReadTuning();
    void Sample(int key, float speed, float time);
    void Finish(int key, float value);
    float Now() const;
    float Mph() const;

    int phase = kSetUp;
    IVehicleInput* input = nullptr;
    IRigidBody* body = nullptr;
    ICollisionBody* collisionBody = nullptr;
    IEngine* engine = nullptr;
    ITransmission* transmission = nullptr;
    IChassis* chassis = nullptr;
    IInputPlayer* inputPlayer = nullptr;
    IInductable* induction = nullptr;
    bVector3 anchor{0, 0, 0};
    float results[kResultCount] = {};
    float runStart = 0.0f, phaseStart = 0.0f;
    bool brakingStarted = false, launched = false;
    uint32_t resultFlags = 0;
    bool inputHeld = false;
    float distance = 0.0f;
    float launchRpm = 0.0f, tuningPeakTorque = 0.0f, maxRpm = 0.0f, redLine = 0.0f;
    float peakPowerRpm = 0.0f, peakPower = 0.0f;
    float peakTorqueRpm = 0.0f, peakTorque = 0.0f;
    float peakBoostRpm = 0.0f, peakBoost = 0.0f;
    float peakBoostedTorqueRpm = 0.0f, peakBoostedTorque = 0.0f;
    float meanRpm = 0.0f, boostTorque = 0.0f, shapedRpm = 0.0f;
    float topSpeed = 0.0f;
    Milestone milestones[kMilestoneCount];
    float lastDistance = 0.0f, lastSpeed = 0.0f, lastTime = 0.0f;
    bVector3 startPosition{0, 0, 0}, startForward{0, 0, 1}, startRight{1, 0, 0};
    float brakingMarks[5] = {0, 0, 0, 0, 0}; // distance at 100, 80, 60, 40, 20 mph
    bool brakingMarked[5] = {false, false, false, false, false};
};
