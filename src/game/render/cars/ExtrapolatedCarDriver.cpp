#include "game/render/cars/ExtrapolatedCar.h"
#include "game/render/cars/OnlineQuaternion.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kFreshSeconds = 1.5f;
constexpr float kSnapDistance = 400.0f;

float ClampD(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float Distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Below this speed of the shown state a car is corrected gently in position and the display delay
// shrinks with its speed: a near-stopped car is not pulled about by small errors.
constexpr float kSlowSpeed = 10.0f;

// The gains of one correction: position (x and z) and yaw errors turned into rates, and the
// fractions of the horizontal velocity's and the height rate's (the vertical velocity's) errors
// taken.
struct CorrectionGains {
    float position;
    float yaw;
    float velocity;
    float heightRate;
};

// A state is only ever stepped forward: one stamped after the display time keeps its own time, and
// the correction interpolates the received states around the display time instead.
void StepForwardTo(CarState& s, float t)
{
    if (s.time == 0.0f || s.time < t)
        s.ExtrapolateTo(t);
}

} // namespace

bool ExtrapolatedCar::InterpolateReceived(float t, CarState& out) const
{
    // From the newest entry backwards: the first pair of neighbours whose received times hold t.
    int later = int(newest - ring);
    if (later < 0 || later >= kRingSize)
        return false;
    for (int n = 1; n < kRingSize; ++n) {
        const int earlier = (later - 1 + kRingSize) % kRingSize;
        const CarState& a = ring[earlier];
        const CarState& b = ring[later];
        if (!(a.receivedTime > 0.0f) || !(b.receivedTime > a.receivedTime))
            return false;
        if (a.receivedTime <= t && t < b.receivedTime) {
            const float f = (t - a.receivedTime) / (b.receivedTime - a.receivedTime);
            out = b;
            for (int i = 0; i < 3; ++i) {
                out.position[i] = a.receivedPosition[i] + (b.receivedPosition[i] - a.receivedPosition[i]) * f;
                out.velocity[i] = a.velocity[i] + (b.velocity[i] - a.velocity[i]) * f;
            }
            onlinequat::Nlerp(a.receivedOrientation, b.receivedOrientation, f, out.orientation);
            out.time = t;
            return true;
        }
        later = earlier;
    }
    return false;
}

void ExtrapolatedCar::Reset(IOnlineCarVehicle& vehicle)
{
    Reset();
    if (vehicle.ControlMode() == 1)
        vehicle.SetControlMode(2);
}

void ExtrapolatedCar::CaptureLocal(const IOnlineCarVehicle& vehicle, float time)
{
    zt::core::thread::MutexLock held(lock);
    ring[writeIndex].Capture(vehicle, time, true);
}

void ExtrapolatedCar::RecordHistory(const IOnlineCarVehicle& vehicle, float time)
{
    const OnlineVehicleBody body = vehicle.Body();
    HistorySample sample;
    std::memcpy(sample.position, body.position, sizeof(sample.position));
    sample.time = time;
    std::memcpy(sample.orientation, body.orientation, sizeof(sample.orientation));
    std::memcpy(sample.velocity, body.velocity, sizeof(sample.velocity));
    std::memcpy(sample.angularVelocity, body.angularVelocity, sizeof(sample.angularVelocity));
    RecordHistory(sample);
}

void ExtrapolatedCar::Update(IOnlineCarVehicle& vehicle, float dt, float now, IOnlineCarWorld& world, int raceState)
{
    // 1. A car that is not remote-driven is followed only while its online racer is live.
    if (!vehicle.IsActive() || !std::isfinite(now) || !std::isfinite(dt))
        return;
    if (vehicle.ControlMode() != 1 && !vehicle.HasOnlineRacer())
        return;
    worldId = vehicle.WorldId();
    zt::core::thread::MutexLock held(lock);

    // 2. A finished racer brakes to a stop.
    if (vehicle.HasFinished()) {
        OnlineVehicleControls stop;
        stop.control2 = 1.0f;
        vehicle.SetControls(stop);
        vehicle.SetGear(1);
        return;
    }

    const CarState& latest = *newest;
    // 3. The first update places the body on the newest state.
    if (!initialised) {
        if (latest.time == 0.0f) {
            vehicle.Deactivate();
            return;
        }
        if (vehicle.ControlMode() != 1) {
            vehicle.SetPosition(latest.position);
            vehicle.SetOrientation(latest.orientation);
        }
        vehicle.Wake();
        working = latest;
        workingValid = true;
        shownTime = latest.time;
        initialised = true;
    }

    // 4. The message age falls at once and rises slowly.
    const bool running = world.SimRunning() && world.SimTimeScale() >= 0.001f;
    const float d = now - latest.time;
    if (running)
        age = age + 0.002f < d ? age + 0.002f : d;
    if (snapRequested)
        readIndex = int(newest - ring);

    // 5. The blend factor and the gains.
    float o = vehicle.HasRacerHandle() ? ClampD((d - 0.18f) * 4.0f, 0.0f, 1.0f) : ClampD((d - 0.18f) / 0.4f, 0.0f, 1.0f);
    const float progress = vehicle.RaceProgress();
    o = o * (100.0f - ClampD(progress, 90.0f, 100.0f)) / 10.0f;
    blendFactor = o;
    positionGain = 10.0f - 6.0f * o;
    secondaryGain = 10.0f - 5.0f * o;

    // 6. The display delay.
    const OnlineVehicleBody body = vehicle.Body();
    float e = 0.0f;
    if (age > 0.2f && age < kNoAge) {
        e = (age - 0.15f) * 0.75f * (100.0f - ClampD(progress, 95.0f, 100.0f)) / 5.0f;
        float local[3];
        if (world.LocalCarPosition(local))
            e *= ClampD(Distance(local, body.position) / 400.0f, 0.1f, 1.0f);
    }
    const float shownSpeed = workingValid ? Length(working.velocity) : kSlowSpeed;
    const bool slow = shownSpeed < kSlowSpeed;
    if (slow)
        e *= shownSpeed / kSlowSpeed;
    displayDelay = e;
    const float t = now - e;

    // 7. Shortly after a snap the followed state is shown as it is.
    CarState& followed = ring[readIndex];
    const bool recent = std::fabs(now - lastSnapTime) < kFreshSeconds;
    const bool fresh = std::fabs(now - followed.time) < kFreshSeconds;
    if (workingValid && working.time != 0.0f)
        StepForwardTo(working, t);
    if (recent && (fresh || fresh != freshAtSnapRequest) && followed.time != 0.0f) {
        StepForwardTo(followed, t);
        working = followed;
        workingValid = true;
    }

    // 8. Newer states: old or far ones are passed over, the others followed and blended in.
    if (!snapRequested) {
        for (int i = (readIndex + 1) % kRingSize, n = 0; i != writeIndex && n < kRingSize; i = (i + 1) % kRingSize, ++n) {
            CarState& s = ring[i];
            readIndex = i;
            if (s.time < shownTime || std::fabs(s.time - now) > kFreshSeconds)
                continue;
            shownTime = s.time;
            StepForwardTo(s, t);
            if (!workingValid) {
                working = s;
                workingValid = true;
            }
        }
        CarState& target = ring[readIndex];
        if (workingValid && target.time != 0.0f && target.blendProgress < 1.0f) {
            StepForwardTo(target, t);
            target.BlendToward(working, dt);
        }
    }
    if (!workingValid)
        return;

    // 10. Snap when asked, or when a remote-driven body is too far from its state.
    const bool tooFar = vehicle.ControlMode() == 1 && running && Distance(body.position, working.position) > kSnapDistance;
    if (snapRequested || tooFar) {
        working.BlendToward(*newest, 0.2f);
        vehicle.SetPosition(working.position);
        vehicle.SetOrientation(working.orientation);
        vehicle.Damp(2, 0.05f);
        working.PlaceVehicle(vehicle, false);
        const float offset[3] = {working.position[0] - body.position[0], working.position[1] - body.position[1],
                                 working.position[2] - body.position[2]};
        world.NotifyDisplacement(worldId, offset);
        world.PostCameraCut(worldId);
        for (HistorySample& h : history)
            h.time = -1.0f;
        snapRequested = false;
        freshAtSnapRequest = fresh;
        lastSnapTime = now;
        ++snapCount;
        for (float& v : overrides)
            v = kNoOverride;
        for (int i = 0; i < 3; ++i)
            positionCorrection[i] = rotationCorrection[i] = 0.0f;
    } else {
        // 9. The corrections: position and yaw errors by their gains, the horizontal velocity and
        // the height rate as overrides. A working state newer than the display time is not
        // stepped back: the received states around that time give the pose instead, followed
        // firmly in position and yaw and loosely in velocity.
        const float oc = o < 1.0f ? o : 1.0f;
        CorrectionGains gains{positionGain, secondaryGain, 0.8f - 0.4f * oc, 0.8f - 0.2f * oc};
        if (slow)
            gains = {15.0f, secondaryGain, 0.1f, 1.0f};
        CarState interpolated;
        const bool behind = t < working.time && InterpolateReceived(t, interpolated);
        if (behind)
            gains = {10.0f, 20.0f, 0.1f, gains.heightRate};
        const CarState& target = behind ? interpolated : working;
        interpolatedPose = behind;
        correctionGains[0] = gains.position;
        correctionGains[1] = gains.yaw;
        correctionGains[2] = gains.velocity;
        correctionGains[3] = gains.heightRate;
        positionCorrection[0] = (target.position[0] - body.position[0]) * gains.position;
        positionCorrection[1] = kNoOverride;
        positionCorrection[2] = (target.position[2] - body.position[2]) * gains.position;
        float relative[4], axisLength = 0.0f;
        onlinequat::RelativeAngle(body.orientation, target.orientation, relative, axisLength);
        rotationCorrection[0] = rotationCorrection[2] = 0.0f;
        rotationCorrection[1] = onlinequat::Yaw(relative) * gains.yaw;
        overrides[0] = body.velocity[0] + (target.velocity[0] - body.velocity[0]) * gains.velocity;
        overrides[1] = body.velocity[2] + (target.velocity[2] - body.velocity[2]) * gains.velocity;
        overrides[2] = body.velocity[1] + (target.velocity[1] - body.velocity[1]) * gains.heightRate;
        newData = true;
    }

    // 11. Drive the body and its controls from the working state.
    working.ApplyToVehicle(vehicle, dt, raceState, *this, &world);
    correctionTime = correctionTime > dt ? correctionTime - dt : 0.0f;

    // 12. The physics mode.
    const int mode = vehicle.ControlMode();
    const bool latestFresh = std::fabs(now - newest->time) < kFreshSeconds;
    if (latestFresh) {
        if (mode != 1) {
            wantsRemoteMode = true;
        } else if (vehicle.IsOutOfControl() || std::sqrt(body.velocity[0] * body.velocity[0] +
                                                         body.velocity[1] * body.velocity[1] +
                                                         body.velocity[2] * body.velocity[2]) > 300.0f ||
                   !recent) {
            wantsRemoteMode = false;
        }
    } else {
        vehicle.Deactivate();
        wantsRemoteMode = false;
    }
    if (wantsRemoteMode) {
        if (mode != 1 && recent) {
            vehicle.SetControlMode(1);
            snapRequested = true;
        }
    } else if (mode == 1) {
        vehicle.SetControlMode(2);
    }
    simMode = vehicle.ControlMode();
}
