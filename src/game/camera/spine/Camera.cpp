/*
 * Turns the matrix a mover writes into a full parameter block with per-second rates, and eases a
 * view from an old shot to a new one. SetCameraMatrix saves the current block as the previous one,
 * derives position, direction and target, has UpdateRates difference the two blocks, then lets
 * CameraBlend replace the result while blending is enabled. CameraBlend::Start has to run before
 * the new shot is written, because it takes the old position and velocity from the camera.
 * ApplyShake adds layered noise to a caller's matrix. The cameras live in one array made on first
 * use.
 */
#include "game/camera/spine/Camera.h"

#include "game/camera/spine/CameraSmoothing.h"

#include <cmath>
#include <cstdint>

bool CameraFrozen = false;

namespace {

uint32_t CameraNoTicks()
{
    return 0;
}
// Never null, since SetCameraTickSource swaps a null for the zero source, so callers need no
// check.
uint32_t (*gCameraTicks)() = CameraNoTicks;

// Position of the world point the matrix maps to the view origin: -(t R^T).
bVector3 CameraMatrixPosition(const bMatrix4& m)
{
    // The transpose stands in for the inverse, which holds only while the upper 3x3 part is a pure
    // rotation; a scaled matrix would give a wrong position.
    const bVector3 t{m.At(3, 0), m.At(3, 1), m.At(3, 2)};
    bVector3 p;
    p.x = -(t.x * m.At(0, 0) + t.y * m.At(0, 1) + t.z * m.At(0, 2));
    p.y = -(t.x * m.At(1, 0) + t.y * m.At(1, 1) + t.z * m.At(1, 2));
    p.z = -(t.x * m.At(2, 0) + t.y * m.At(2, 1) + t.z * m.At(2, 2));
    return p;
}

bVector3 CameraRate(const bVector3& a, const bVector3& b, float inv)
{
    return bVector3{(a.x - b.x) * inv, (a.y - b.y) * inv, (a.z - b.z) * inv};
}

// Hashes a lattice index to a repeatable value in -1..1: the masked result spans 0 to 2^31 - 1,
// and dividing by 2^30 brings it to 0..2. The arithmetic is unsigned because it relies on
// wrapping, which signed overflow does not allow.
float CameraNoiseHash(int32_t n)
{
    const uint32_t un = uint32_t(n);
    const uint32_t m = (un << 13) ^ un;
    const uint32_t r = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return 1.0f - float(r) * (1.0f / 1073741824.0f);
}

// The wobble path keeps state: each call moves `smoothed` 5% of the way to the new noise, so the
// smoothing depends on how often it is called and not on elapsed time. The other path depends on
// `time` alone.
bVector3 CameraLayerNoise(const CameraShakeLayer& layer, float time, bool wobble, bVector3* smoothed)
{
    const bVector3 a = bVector3{layer.frequency.x * time, layer.frequency.y * time, layer.frequency.z * time};
    if (wobble) {
        const bVector3 n{bWobbleNoise1D(a.x), bWobbleNoise1D(a.y), bWobbleNoise1D(a.z)};
        *smoothed = *smoothed * 0.95f + n * 0.050000012f;
        return *smoothed;
    }
    return bVector3{bFractalNoise1D(a.x), bFractalNoise1D(a.y), bFractalNoise1D(a.z)};
}

Camera* gCameras = nullptr;

} // namespace

float bNoise1D(float x)
{
    if (!std::isfinite(x))
        return 0.0f;
    // Keep the lattice index inside 32 bits.
    const double xd = std::fmod(double(x), 2147483648.0);
    int64_t n = int64_t(xd);
    // The cast truncates towards zero, so negative fractions need one step down. For x = -0.25 the
    // cast gives 0, n becomes -1 and f is 0.75, which keeps f within 0..1 and the noise continuous
    // across zero.
    if (double(n) > xd)
        n -= 1;
    const float f = float(xd - double(n));
    return CameraNoiseHash(int32_t(n)) * (1.0f - f) + CameraNoiseHash(int32_t(n + 1)) * f;
}

// Sums six octaves, each at twice the frequency and half the amplitude of the last. The amplitudes
// add up to 1.96875, which bounds the result.
float bFractalNoise1D(float x)
{
    float sum = 0.0f, frequency = 1.0f, amplitude = 1.0f;
    for (int i = 0; i < 6; ++i) {
        sum += amplitude * bNoise1D(frequency * x);
        frequency *= 2.0f;
        amplitude *= 0.5f;
    }
    return sum;
}

float bWobbleNoise1D(float x)
{
    return 1.0f * bNoise1D(1.0f * x) + 0.5f * bNoise1D(3.2f * x) + 0.25f * bNoise1D(11.17f * x);
}

void SetCameraTickSource(uint32_t (*ticks)())
{
    gCameraTicks = ticks != nullptr ? ticks : CameraNoTicks;
}

// Builds the view axes as matrix columns: x to the side, y down, z along the line of sight.
// Looking along +x with up at +z, y comes out as (0, 0, -1). The last row is chosen so that
// `position` maps to the view origin.
void CameraLookAt(bMatrix4* out, const bVector3& position, const bVector3& target, const bVector3& up)
{
    bVector3 f = target - position;
    // With position and target in the same place there is no direction to normalise, so the view
    // falls back to looking along +x.
    if (bLength(f) < 1e-6f)
        f = bVector3{1.0f, 0.0f, 0.0f};
    bNormalize(&f, &f);
    const bVector3 down = up * -1.0f;
    bVector3 x;
    bCross(&x, &down, &f);
    if (bLength(x) < 1e-6f) {
        // Up along the line of sight: any side axis will do.
        const bVector3 alt = std::fabs(f.x) < 0.9f ? bVector3{1.0f, 0.0f, 0.0f} : bVector3{0.0f, 1.0f, 0.0f};
        bCross(&x, &alt, &f);
    }
    bNormalize(&x, &x);
    bVector3 y;
    // f and x are already unit length and perpendicular, so y needs no normalising.
    bCross(&y, &f, &x);
    bMatrix4& m = *out;
    const bVector3 axes[3] = {x, y, f};
    for (int c = 0; c < 3; ++c) {
        m.At(0, c) = axes[c].x;
        m.At(1, c) = axes[c].y;
        m.At(2, c) = axes[c].z;
        m.At(3, c) = -bDot(position, axes[c]);
    }
    m.At(0, 3) = 0.0f;
    m.At(1, 3) = 0.0f;
    m.At(2, 3) = 0.0f;
    m.At(3, 3) = 1.0f;
}

// ---- CameraBlend ----

void CameraBlend::Start(const Camera& camera, float T, bool spring)
{
    CameraParams::Copy(&output, camera.current);
    // Written as a negated test so that a NaN time is refused too. A refused start leaves a blend
    // that is already running active.
    if (!(T > 0.0f))
        return;
    springMode = spring;
    const CameraParams& c = camera.current;
    const CameraParams& r = camera.rates;
    if (spring) {
        springTime = T;
        // The spring time itself eases from T to 0 over this longer time, so the springs start
        // loose, tighten steadily and end up on the new shot.
        timeSmoothing = 1.5f * T;
        springTimeVelocity = 0.0f;
        positionSpring = CameraSpring3{T, r.position, c.position};
        targetSpring = CameraSpring3{T, r.target, c.target};
        fieldOfViewSpring.time = T;
        fieldOfViewSpring.current = float(c.fieldOfView) * kCameraUnitsToRadians;
        // The rate is stored as 16 unsigned bits but holds a signed value: 65436 reads back as
        // -100 units per second.
        fieldOfViewSpring.velocity = float(int16_t(r.fieldOfView)) * kCameraUnitsToRadians;
    } else {
        smoothTime = T;
        weight = 1.0f;
        weightVelocity = 0.0f;
        oldPosition = c.position;
        oldTarget = c.target;
        oldPositionVelocity = r.position;
        oldTargetVelocity = r.target;
        oldFieldOfView = float(c.fieldOfView) * kCameraUnitsToRadians;
    }
    active = true;
}

void CameraBlend::Update(const Camera& camera, const bVector3& up, float dt)
{
    // Starting from the new block means that whatever is not blended below, such as clip planes,
    // shake layers and depth of field, passes straight through. It also makes the output equal to
    // the input when no blend is active.
    CameraParams::Copy(&output, camera.current);
    if (!active)
        return;
    const CameraParams& c = camera.current;
    const float fov = float(c.fieldOfView) * kCameraUnitsToRadians;
    if (springMode) {
        SmoothCD(&springTime, &springTimeVelocity, 0.0f, timeSmoothing);
        positionSpring.time = targetSpring.time = fieldOfViewSpring.time = springTime;
        SmoothCD(&positionSpring.current, &positionSpring.velocity, c.position, positionSpring.time);
        SmoothCD(&targetSpring.current, &targetSpring.velocity, c.target, targetSpring.time);
        SmoothCD(&fieldOfViewSpring.current, &fieldOfViewSpring.velocity, fov, fieldOfViewSpring.time);
        output.position = positionSpring.current;
        output.target = targetSpring.current;
        output.fieldOfView = uint16_t(int32_t(fieldOfViewSpring.current * kCameraRadiansToUnits));
    } else {
        SmoothCD(&weight, &weightVelocity, 0.0f, smoothTime);
        // The old shot keeps moving at the velocity it had when the blend began, so the picture
        // does not stop dead at the cut. At a weight of 0.25 the output is three quarters new shot
        // and one quarter this moving old one.
        oldPosition = oldPosition + oldPositionVelocity * dt;
        oldTarget = oldTarget + oldTargetVelocity * dt;
        output.position = c.position * (1.0f - weight) + oldPosition * weight;
        output.target = c.target * (1.0f - weight) + oldTarget * weight;
        output.fieldOfView =
            uint16_t(int32_t((fov * (1.0f - weight) + oldFieldOfView * weight) * kCameraRadiansToUnits));
    }
    // The view matrix copied from the new block no longer matches the mixed position and target,
    // so it is rebuilt from them.
    CameraLookAt(&output.viewMatrix, output.position, output.target, up);
    if ((springMode ? springTime : weight) < 0.001f)
        active = false;
}

// ---- Camera ----

Camera::Camera()
{
    resetStamp = gCameraTicks();
    ClearShake();
    bMatrix4 start{};
    start.v0 = bVector4{1.0f, 0.0f, 0.0f, 0.0f};
    start.v1 = bVector4{0.0f, -1.0f, 0.0f, 0.0f};
    start.v2 = bVector4{0.0f, 0.0f, -1.0f, 100.0f};
    start.v3 = bVector4{0.0f, 0.0f, 1200.0f, 1.0f};
    SetCameraMatrix(start, 1.0f);
    // The second identical write makes the previous block equal the current one, so a new camera
    // starts with zero rates. This start matrix puts it at (0, 0, 1200) looking along -z.
    SetCameraMatrix(start, 1.0f);
}

void Camera::ResetHistory()
{
    resetHistory = true;
    resetStamp = gCameraTicks();
}

void Camera::ClearShake()
{
    for (int i = 0; i < 4; ++i) {
        current.positionShake[i] = CameraShakeLayer{};
        current.rotationShake[i] = CameraShakeLayer{};
    }
    current.smoothedPositionNoise = bVector3{0.0f, 0.0f, 0.0f};
    current.smoothedRotationNoise = bVector3{0.0f, 0.0f, 0.0f};
}

void Camera::SetCameraMatrix(const bMatrix4& matrix, float dt)
{
    if (CameraFrozen)
        return;
    lastDt = dt;
    // The old block has to be saved before any field of the current one changes, or the rates
    // would compare the new block with itself.
    CameraParams::Copy(&previous, current);
    current.viewMatrix = matrix;
    current.position = CameraMatrixPosition(matrix);
    bVector3 forward{matrix.At(0, 2), matrix.At(1, 2), matrix.At(2, 2)};
    bNormalizeOrZero(&forward, &current.direction);
    current.target = current.position + current.direction * current.focalDistance;
    UpdateRates(dt);
    if (blendEnabled) {
        // Column 1 of the matrix is the view's downward axis in world space, so its negative is
        // up.
        const bVector3 up{-matrix.At(0, 1), -matrix.At(1, 1), -matrix.At(2, 1)};
        blend.Update(*this, up, dt);
        // The blended block becomes the current one, and so also the previous block of the next
        // write.
        CameraParams::Copy(&current, blend.output);
    }
}

void Camera::UpdateRates(float dt)
{
    if (resetHistory) {
        resetHistory = false;
        // With both blocks equal every rate below comes out as 0, so a cut does not show up as a
        // huge velocity.
        CameraParams::Copy(&previous, current);
        lastDt = 1.0f;
    }
    (void)dt;
    // A zero or negative step keeps the rates of the last usable frame instead of dividing by it.
    if (!(lastDt > 0.0f))
        return;
    const float inv = 1.0f / lastDt;
    const CameraParams& c = current;
    const CameraParams& p = previous;
    CameraParams& r = rates;
    r.position = CameraRate(c.position, p.position, inv);
    r.direction = CameraRate(c.direction, p.direction, inv);
    r.target = CameraRate(c.target, p.target, inv);
    for (int i = 0; i < 4; ++i) {
        r.positionShake[i].frequency = CameraRate(c.positionShake[i].frequency, p.positionShake[i].frequency, inv);
        r.positionShake[i].amplitude = CameraRate(c.positionShake[i].amplitude, p.positionShake[i].amplitude, inv);
        r.rotationShake[i].frequency = CameraRate(c.rotationShake[i].frequency, p.rotationShake[i].frequency, inv);
        r.rotationShake[i].amplitude = CameraRate(c.rotationShake[i].amplitude, p.rotationShake[i].amplitude, inv);
    }
    r.smoothedPositionNoise = CameraRate(c.smoothedPositionNoise, p.smoothedPositionNoise, inv);
    r.smoothedRotationNoise = CameraRate(c.smoothedRotationNoise, p.smoothedRotationNoise, inv);
    for (int i = 0; i < 4; ++i) {
        r.depthOfField[i] = (c.depthOfField[i] - p.depthOfField[i]) * inv;
        r.fadeColour[i] = (c.fadeColour[i] - p.fadeColour[i]) * inv;
    }
    r.nearClip = (c.nearClip - p.nearClip) * inv;
    r.farClip = (c.farClip - p.farClip) * inv;
    r.lensA = (c.lensA - p.lensA) * inv;
    r.lensB = (c.lensB - p.lensB) * inv;
    r.focalDistance = (c.focalDistance - p.focalDistance) * inv;
    // The subtraction wraps on purpose. Narrowing from 14017 to 14000 gives 65519; over 1/60 s
    // that is 3931140, whose low 16 bits are 64516, or -1020 when read as signed, which is -17
    // times 60.
    const uint16_t diff = uint16_t(c.fieldOfView - p.fieldOfView);
    // The unsigned difference per second, to the nearest integer (a frame of 1/60 s held in a
    // float is a hair longer than 1/60, which would otherwise lose a unit), kept in 16 bits and
    // read back as signed by the blend.
    const double rate = double(diff) / double(lastDt);
    // llround has no defined result outside the 64-bit range, so such rates and non-finite ones
    // become 0.
    const int64_t whole = std::isfinite(rate) && std::fabs(rate) < 9.0e18 ? int64_t(std::llround(rate)) : 0;
    r.fieldOfView = uint16_t(uint64_t(whole) & 0xFFFFu);
}

void Camera::ApplyShake(bMatrix4* matrix, float time, float scale)
{
    CameraParams& c = current;
    bVector3 pos{0.0f, 0.0f, 0.0f}, rot{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        // Only layer 2 takes the smoothed wobble noise, and it updates the camera's stored value,
        // so a second call in one frame advances the smoothing again.
        const bVector3 n = CameraLayerNoise(c.positionShake[i], time, i == 2, &c.smoothedPositionNoise);
        const bVector3& a = c.positionShake[i].amplitude;
        pos = pos + bVector3{a.x * n.x, a.y * n.y, a.z * n.z};
    }
    for (int i = 0; i < 4; ++i) {
        const bVector3 n = CameraLayerNoise(c.rotationShake[i], time, i == 2, &c.smoothedRotationNoise);
        const bVector3& a = c.rotationShake[i].amplitude;
        rot = rot + bVector3{a.x * n.x, a.y * n.y, a.z * n.z};
    }
    pos = pos * scale;
    rot = rot * scale;
    bMatrix4 shake;
    bIdentityMatrix(&shake);
    shake.v3 = bVector4{pos.x, pos.y, pos.z, 1.0f};
    const float kUnitsToRad = 6.2831853f / 65536.0f;
    const float fovHalf = std::sin(float(c.fieldOfView) * 0.5f * kUnitsToRad);
    // The reference is a field of view of 10922 units, about 60 degrees, at which the angles pass
    // unchanged. A narrower view scales them down, so a zoomed shot does not appear to shake
    // harder.
    const float ref = std::sin(10922.0f * 0.5f * kUnitsToRad);
    const float degrees[3] = {rot.x, rot.y, rot.z};
    for (int axis = 0; axis < 3; ++axis) {
        const int16_t a = int16_t(int32_t(degrees[axis] * 182.04444f));
        float s = std::sin(float(a) * kUnitsToRad) * fovHalf / ref;
        // Wide views can scale the sine past 1, where asin would return NaN.
        s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
        const float turns = std::asin(s) / 6.2831853f;
        bMatrix4 rotated;
        if (axis == 0)
            bRotateMatrixX(&shake, turns, &rotated);
        else if (axis == 1)
            bRotateMatrixY(&shake, turns, &rotated);
        else
            bRotateMatrixZ(&shake, turns, &rotated);
        shake = rotated;
    }
    shakeMagnitude = bLength(pos);
    bMatrix4 out;
    // With row vectors, multiplying on the right applies the shake after the world to view step,
    // so offsets and angles are in view space.
    bMulMatrix4(matrix, &shake, &out);
    *matrix = out;
}

// ---- the program's cameras ----

Camera* GetCameraByIndex(int index)
{
    // The array is made on the first call, even one with an index out of range.
    if (gCameras == nullptr)
        gCameras = new Camera[kCameraCount];
    return index >= 0 && index < kCameraCount ? &gCameras[index] : nullptr;
}

Camera* GetViewCamera(int viewId)
{
    return GetCameraByIndex(viewId);
}

void ResetAllCamerasForTests()
{
    // Has to be cleared first: the Camera constructor sets its start matrix through
    // SetCameraMatrix, which does nothing while frozen. Assigning in place keeps pointers to the
    // cameras valid.
    CameraFrozen = false;
    for (int i = 0; i < kCameraCount; ++i)
        *GetCameraByIndex(i) = Camera();
}
