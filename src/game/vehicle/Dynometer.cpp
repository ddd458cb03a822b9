/*
 * Runs an automatic test drive as a state machine and sends the measured figures on. Each
 * OnTaskSimulate call lets StepPhase work the controls and choose the next phase, has EnterPhase
 * prepare a new one, then adds to the distance and puts the car back on its anchor. The phases run
 * from kSetUp in order to kReport, which leads back to kSetUp, so the test repeats while the
 * behavior lives. Measurements go two ways: into result slots, whose flag bits decide whether
 * Report sends anything, and into milestones, which supply the message's numbers.
 */
#include "game/vehicle/Dynometer.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/EngineTuning.h"
#include "game/vehicle/ForcedInduction.h"

#include <algorithm>
#include <cmath>

namespace {

Behavior* MakeDynometer(const BehaviorParams& params) { return new Dynometer(params); }
Behavior::Factory::Prototype gDynometerPrototype{"Dynometer", &MakeDynometer};

constexpr float kMsToMph = 2.23699f;
constexpr float kQuarterMile = 402.335f;
constexpr float kSixtyFeet = 18.288f;
constexpr float kMetresToFeet = 3.2808f;
constexpr float kNewtonMetreToFootPound = 0.7376f;
constexpr float kBrakingMarkSpeeds[5] = {100.0f, 80.0f, 60.0f, 40.0f, 20.0f};

float SimulationClock() { return Sim::GetTime(); }
// The clock and the sink are shared by all Dynometer instances, so a replacement stays in force
// until it is set again.
Dynometer::Clock gClock = &SimulationClock;
void PostToFrontEnd(MDynoResults* message) { Pellian::PortMessage::Post(message, UCrc32::Constant("yo")); }
Dynometer::ReportSink gSink = &PostToFrontEnd;

bVector3 Row(const bVector4& r) { return {r.x, r.y, r.z}; }

} // namespace

namespace Physics::Info {
// With a = 300, b = 5500, p = 280 and d = 6500, g is 1000; the first formula gives about 330.2 and
// the second 323.0, so 330.2 is returned. The reference is written even when p passes through
// unchanged.
float DynoReadingStep(float a, float b, float p, float d, float x1, float x2, float* newReference)
{
    float result = p;
    if (a > p && b > 5252.0f) {
        const float g = std::fabs(b - d);
        result = a / 5252.0f * d * (1.0f - g / 9032.0f);
        if (d >= 5252.0f)
            result = std::max(result, (g / 13019.0f + 1.0f) * a);
    }
    if (newReference != nullptr)
        *newReference = std::min(d, (x1 + x2) * 0.5f * 0.98f - 134.0f);
    return result;
}
} // namespace Physics::Info

void Dynometer::SetClock(Clock clock) { gClock = clock != nullptr ? clock : &SimulationClock; }
void Dynometer::SetReportSink(ReportSink sink) { gSink = sink != nullptr ? sink : &PostToFrontEnd; }

float Dynometer::Now() const { return gClock(); }

Dynometer::Dynometer(const BehaviorParams& params) : VehicleBehavior(params, 0)
{
    runStart = phaseStart = Now();
    ClearResults(0, kResultCount - 1);
    LookUpInterfaces();
    if (body != nullptr) {
        bMatrix4 m;
        body->GetMatrix(&m);
        startPosition = Row(m.v3);
        startForward = Row(m.v2);
        startRight = Row(m.v0);
        anchor = startPosition;
        if (collisionBody != nullptr) {
            // Turns the centre of mass from body to world space, so that the anchor is the very
            // point OnTaskSimulate pins.
            if (const bVector3* c = body->GetCenterOfMass())
                for (int k = 0; k < 3; ++k)
                    (&anchor.x)[k] += c->x * m.At(0, k) + c->y * m.At(1, k) + c->z * m.At(2, k);
        }
    }
    if (inputPlayer != nullptr)
        HoldInput(true);
}

Dynometer::~Dynometer()
{
    // Report goes first so that a run cut short still sends what it measured. The input block is
    // lifted here because no other method of the class releases it.
    Report();
    if (inputHeld)
        HoldInput(false);
    PlaceAtStart();
}

void Dynometer::LookUpInterfaces()
{
    const UCOM::Object* owner = Behavior::GetOwner();
    UCOM::QueryInterface(owner, &input);
    UCOM::QueryInterface(owner, &body);
    UCOM::QueryInterface(owner, &collisionBody);
    UCOM::QueryInterface(owner, &engine);
    UCOM::QueryInterface(owner, &transmission);
    UCOM::QueryInterface(owner, &chassis);
    UCOM::QueryInterface(owner, &inputPlayer);
    UCOM::QueryInterface(owner, &induction);
}

// The pointers may belong to a behavior that was just swapped, so all are looked up again,
// whatever mechanic changed.
void Dynometer::OnBehaviorChange(uint32_t mechanic)
{
    (void)mechanic;
    LookUpInterfaces();
}

// inputHeld lets OnTaskSimulate take the block later if no player interface was there at
// construction, and tells the destructor whether to lift it.
void Dynometer::HoldInput(bool hold)
{
    if (inputPlayer != nullptr)
        inputPlayer->BlockInput(hold);
    inputHeld = hold;
}

void Dynometer::PlaceAtStart()
{
    if (IVehicle* vehicle = GetVehicle())
        vehicle->SetVehicleOnGround(startPosition, startForward, true);
}

void Dynometer::ClearResults(int first, int last)
{
    for (int i = std::max(first, 0); i <= last && i < kResultCount; ++i) {
        results[i] = 0.0f;
        resultFlags &= ~(1u << i);
    }
}

// The flag bit matters as much as the value: kAcceleration tests it to store only the first
// crossing of a threshold.
void Dynometer::SetResult(int slot, float value)
{
    if (slot < 0 || slot >= kResultCount)
        return;
    results[slot] = value;
    resultFlags |= 1u << slot;
}

// Each case clears just the slots its own phase fills, so results of earlier phases survive.
// phaseStart restarts with every phase but runStart only for kSettle and kAcceleration, which is
// why kTimeToTopSpeed also covers the acceleration run.
void Dynometer::EnterPhase(int oldPhase, int newPhase)
{
    (void)oldPhase;
    const float now = Now();
    switch (newPhase) {
    case kSettle:
        runStart = now;
        break;
    case kAcceleration:
        runStart = now;
        if (transmission != nullptr)
            transmission->Shift(1, false);
        distance = 0.0f;
        ClearResults(1, 12);
        break;
    case kTopSpeedRun:
        distance = 0.0f;
        ClearResults(13, 14);
        launched = false;
        break;
    case kBraking:
        ClearResults(15, 16);
        brakingStarted = false;
        if (transmission != nullptr && transmission->GetGear() < 2)
            transmission->Shift(2, false);
        break;
    default:
        break;
    }
    phase = newPhase;
    phaseStart = now;
}

float Dynometer::Mph() const
{
    const IVehicle* vehicle = GetVehicle();
    return vehicle != nullptr ? vehicle->GetSpeed() * kMsToMph : 0.0f;
}

void Dynometer::ReadTuning()
{
    // With an empty torque curve launchRpm stays 0, so the launch does not wait for the engine to
    // rev up.
    launchRpm = tuningPeakTorque = maxRpm = redLine = 0.0f;
    const PhysicsObject* owner = Behavior::GetOwner();
    const uint32_t key = PhysicsSpecs::FindCarTuningSpecKey(owner != nullptr ? &owner->GetAttributes() : nullptr, 0);
    const PhysicsSpecs::SpecAccessor record(PhysicsSpecs::GetKeys().car_tuning, PhysicsSpecs::kCarTuningLayoutSize, key);
    EngineTuning t;
    ReadEngineTuning(record, &t);
    maxRpm = t.maxRpm;
    redLine = t.redLine;
    // The peak of the torque curve and its rpm, sampled finely over the curve's range.
    if (!t.torque.IsEmpty()) {
        const float x0 = t.torque.FirstX(), x1 = t.torque.LastX();
        constexpr int kSamples = 256;
        for (int i = 0; i <= kSamples; ++i) {
            const float x = x0 + (x1 - x0) * float(i) / float(kSamples);
            const float y = t.torque.GetValue(x);
            if (i == 0 || y > tuningPeakTorque) {
                tuningPeakTorque = y;
                launchRpm = x;
            }
        }
    }
}

// Keeps the first call's state, so callers may repeat it on each step past a threshold. Milestones
// 0 and 1 are the times to 100 and 60 mph, 2 is 70 to 150 mph, 3 and 4 the stopping times from 100
// and 60 mph, 5 and 6 the stopping distances from 60 and 100 mph, 7 and 8 the quarter mile's time
// and speed, 9 the time to 60 feet and 10 the top speed.
void Dynometer::Sample(int key, float speed, float time)
{
    Milestone& m = milestones[key];
    if (m.started)
        return;
    m.started = true;
    m.speed = speed;
    m.time = time;
    m.distance = distance;
}

// Keeps the first value too, until kSetUp resets the milestones. It does not check that Sample
// ran, so a caller that subtracts a sampled time must make sure of that.
void Dynometer::Finish(int key, float value)
{
    Milestone& m = milestones[key];
    if (m.finished)
        return;
    m.finished = true;
    m.value = value;
}

int Dynometer::StepPhase(int current)
{
    const PhysicsObject* owner = Behavior::GetOwner();
    ISimable* simable = GetOwnerSimable();
    // While any of these is absent the phase and the controls stay as they are, and the test
    // waits.
    if (input == nullptr || body == nullptr || collisionBody == nullptr || engine == nullptr ||
        transmission == nullptr || chassis == nullptr || owner == nullptr || simable == nullptr ||
        simable->GetPlayer() == nullptr)
        return current;
    input->SetControlSteering(0.0f);
    input->SetControlNOS(false);
    const float now = Now();
    const float mph = Mph();

    switch (current) {
    case kSetUp: {
        PlaceAtStart();
        input->ClearInput();
        transmission->Shift(1, false);
        ClearResults(0, kResultCount - 1);
        for (int i = 0; i < 5; ++i) {
            brakingMarks[i] = 0.0f;
            brakingMarked[i] = false;
        }
        for (Milestone& m : milestones)
            m = Milestone{};
        distance = 0.0f;
        launched = brakingStarted = false;
        topSpeed = 0.0f;
        peakPower = peakPowerRpm = peakTorque = peakTorqueRpm = 0.0f;
        peakBoost = peakBoostRpm = peakBoostedTorque = peakBoostedTorqueRpm = 0.0f;
        ReadTuning();
        lastDistance = lastSpeed = lastTime = 0.0f;
        return kSettle;
    }
    case kSettle:
        return now - phaseStart > 3.0f ? kAcceleration : kSettle;
    case kAcceleration: {
        const float rpm = engine->GetRPM();
        const float torque = transmission->GetDriveTorque() * kNewtonMetreToFootPound;
        const float power = rpm * torque / 5252.0f;
        // The induction's torque gain (the engine's torque × (1 + gain)); none without a unit.
        const float boost = induction != nullptr ? induction->GetTorqueGain() : 0.0f;
        const float boosted = torque + boost * torque;
        // Peaks count only above gear index 3, so the launch and the lower gears leave them alone.
        if (transmission->GetGear() > 3) {
            if (torque > peakTorque)
                peakTorque = torque, peakTorqueRpm = rpm;
            if (power > peakPower)
                peakPower = power, peakPowerRpm = rpm;
            if (boost > peakBoost)
                peakBoost = boost, peakBoostRpm = rpm;
            if (boosted > peakBoostedTorque)
                peakBoostedTorque = boosted, peakBoostedTorqueRpm = rpm;
        }
        input->SetControlBrake(0.0f);
        // The player's input stays suspended for the whole run (held since construction).
        if (!launched) {
            // Revs in gear index 1 until the engine reaches the torque curve's peak rpm, then
            // shifts to index 2. phaseStart moves to that moment, so the times below exclude the
            // revving, while runStart still includes it.
            input->SetControlGas(0.75f);
            transmission->Shift(1, false);
            if (rpm >= launchRpm) {
                transmission->Shift(2, false);
                launched = true;
                phaseStart = now;
            }
            return kAcceleration;
        }
        input->SetControlGas(1.0f);
        const float t = now - phaseStart;
        if (mph >= 60.0f && (resultFlags & (1u << kTime0To60)) == 0)
            SetResult(kTime0To60, t);
        if (mph >= 100.0f && (resultFlags & (1u << kTime0To100)) == 0)
            SetResult(kTime0To100, t);
        if (distance >= kQuarterMile && (resultFlags & (1u << kQuarterMileTime)) == 0) {
            SetResult(kQuarterMileTime, t);
            SetResult(kQuarterMileSpeed, mph);
        }
        // The acceleration milestones.
        if (mph >= 100.0f) {
            Sample(0, mph, t);
            Finish(0, t);
        }
        if (mph >= 60.0f) {
            Sample(1, mph, t);
            Finish(1, t);
        }
        // The start is sampled only inside this band, and the finish needs it: 70 mph at 4.0 s and
        // 150 mph at 14.5 s give 10.5 s.
        if (mph >= 70.0f && mph < 150.0f)
            Sample(2, mph, t);
        if (mph >= 150.0f && milestones[2].started)
            Finish(2, t - milestones[2].time);
        if (distance >= kSixtyFeet) {
            Sample(9, mph, t);
            Finish(9, t);
        }
        if (distance >= kQuarterMile) {
            Sample(7, mph, t);
            Finish(7, t);
            Sample(8, mph, t);
            Finish(8, mph);
        }
        lastDistance = distance, lastSpeed = mph, lastTime = t;
        // Passing both limits means the 0 to 60, 0 to 100 and quarter-mile figures are already
        // stored.
        return mph > 100.0f && distance > kQuarterMile ? kTopSpeedRun : kAcceleration;
    }
    case kTopSpeedRun: {
        input->SetControlBrake(0.0f);
        input->SetControlGas(1.0f);
        // topSpeed is the speed at the last restart of the hold. With a reference of 150, a speed
        // of 150.4 keeps the hold going and 150.6 restarts it, so a car still gaining well over 1
        // mph per second cannot settle. The milestone is rewritten on each step inside the band
        // and ends with the last speed seen.
        if (mph - topSpeed <= 0.5f && topSpeed - mph <= 1.0f) {
            milestones[10].started = milestones[10].finished = true;
            milestones[10].value = mph;
            milestones[10].speed = mph;
            if (now - phaseStart >= 0.5f) {
                SetResult(kTopSpeed, mph);
                SetResult(kTimeToTopSpeed, now - runStart);
                return kBraking;
            }
        } else {
            phaseStart = now; // not settled: the 0.5 s hold starts again
            topSpeed = mph;
        }
        return kTopSpeedRun;
    }
    case kBraking: {
        const float t = now - phaseStart;
        // Below 80 mph the car is first driven faster; once the flag is set the throttle stays off
        // for the rest of the phase.
        if (!brakingStarted) {
            if (mph < 80.0f) {
                input->SetControlBrake(0.0f);
                input->SetControlGas(1.0f);
            } else {
                brakingStarted = true;
            }
        }
        int next = kBraking;
        if (brakingStarted) {
            input->SetControlGas(0.0f);
            if (mph > 100.0f) {
                input->SetControlBrake(0.1f);
                // The clock restarts on each step above 100 mph, so the timed stop begins when the
                // car is down to that speed.
                phaseStart = now;
            } else {
                input->SetControlBrake(0.99f);
                for (int i = 0; i < 5; ++i)
                    if (!brakingMarked[i] && mph <= kBrakingMarkSpeeds[i]) {
                        brakingMarked[i] = true;
                        brakingMarks[i] = distance;
                    }
                Sample(3, mph, t);
                Sample(6, mph, t);
                if (mph <= 60.0f) {
                    Sample(4, mph, t);
                    Sample(5, mph, t);
                }
                if (mph <= 1.0f && now > phaseStart) {
                    // Only differences are usable here, because distance still includes the
                    // top-speed run. The milestones stay in metres while the result slots below
                    // are in feet: 40 m becomes 131.2 ft.
                    Finish(3, t - milestones[3].time);
                    Finish(6, distance - milestones[6].distance);
                    if (milestones[4].started) {
                        Finish(4, t - milestones[4].time);
                        Finish(5, distance - milestones[5].distance);
                    }
                    SetResult(kBraking100, (distance - brakingMarks[0]) * kMetresToFeet);
                    SetResult(kBraking80, (distance - brakingMarks[1]) * kMetresToFeet);
                    next = kReport;
                }
            }
        }
        lastDistance = distance, lastSpeed = mph, lastTime = t;
        return next;
    }
    default:
        Report();
        body->SetLinearVelocity(bVector3{0, 0, 0});
        body->SetAngularVelocity(bVector3{0, 0, 0});
        transmission->Shift(2, false);
        return kSetUp;
    }
}

void Dynometer::OnTaskSimulate(float dt)
{
    if (!inputHeld && inputPlayer != nullptr)
        HoldInput(true);
    // StepPhase sees the distance up to the previous step, and EnterPhase may zero it before this
    // step's travel is added.
    const int next = StepPhase(phase);
    if (next != phase)
        EnterPhase(phase, next);
    // Travel is integrated from the speed because the position is put back below and cannot show
    // it.
    if (const IVehicle* vehicle = GetVehicle())
        distance += vehicle->GetSpeed() * dt;
    // The car stays on its spot: its centre of mass is moved back over the anchor.
    if (body != nullptr) {
        bMatrix4 m;
        body->GetMatrix(&m);
        bVector3 com = Row(m.v3);
        if (const bVector3* c = body->GetCenterOfMass())
            for (int k = 0; k < 3; ++k)
                (&com.x)[k] += c->x * m.At(0, k) + c->y * m.At(1, k) + c->z * m.At(2, k);
        const bVector3 position = Row(m.v3);
        // Shifts the body by the gap between the anchor and the current centre of mass: a centre
        // at x = 12.3 with the anchor at 12.0 moves it by -0.3. Height and linear velocity are
        // left alone, so the car can gain speed on the spot.
        body->SetPosition(bVector3{position.x + anchor.x - com.x, position.y, position.z + anchor.z - com.z});
        bVector3 w{0, 0, 0};
        body->GetAngularVelocity(&w);
        // Stops only the turn about the vertical axis, so the car does not swing off its heading;
        // pitch and roll go on.
        body->SetAngularVelocity(bVector3{w.x, 0.0f, w.z});
    }
}

void Dynometer::Report()
{
    if (resultFlags == 0)
        return;
    // The reported engine figures: the tuning's peak torque and a corrected power reading.
    peakTorque = tuningPeakTorque;
    // Needs the measured peakPowerRpm, so it comes before that is replaced. With maxRpm 8000,
    // power at 6500 and torque at 4000 the candidates are 5445 and 5666.7, and 5445 is kept.
    peakTorqueRpm = std::min(maxRpm * 0.74f - 475.0f, (2.0f * peakPowerRpm + peakTorqueRpm) / 3.0f);
    float reference = peakPowerRpm;
    peakPower = Physics::Info::DynoReadingStep(tuningPeakTorque, peakTorqueRpm, peakPower, peakPowerRpm, maxRpm,
                                               redLine, &reference);
    peakPowerRpm = reference;
    boostTorque = peakBoost * peakTorque;
    meanRpm = (peakBoostRpm + peakTorqueRpm) * 0.5f;
    // With a gain of 0.2 and a peak torque of 300, boostTorque is 60 and the floor is 342, which
    // replaces a lower measured value.
    peakBoostedTorque = std::max(peakBoostedTorque, (boostTorque + peakTorque) * 0.95f);
    shapedRpm = (meanRpm * 2.1f + peakTorqueRpm * 1.5f) / 3.6f;

    MDynoResults message;
    message.topSpeed = milestones[10].value;
    message.time0To60 = milestones[1].value;
    message.time0To100 = milestones[0].value;
    message.distance60To0 = milestones[5].value;
    message.time100To0 = milestones[3].value;
    // 50 stands in when the 70 to 150 mph run was not completed; the other figures stay 0 if their
    // milestone was not reached.
    message.time70To150 = milestones[2].finished ? milestones[2].value : 50.0f;
    message.time60Ft = milestones[9].value;
    message.timeQuarterMile = milestones[7].value;
    message.speedQuarterMile = milestones[8].value;
    gSink(&message);
    // A further Report call, such as the destructor's, sends nothing until a new result is set.
    resultFlags = 0;
}
