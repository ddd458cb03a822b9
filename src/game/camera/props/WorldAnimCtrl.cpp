#include "game/camera/props/WorldAnimCtrl.h"

#include "game/core/math/bAngle.h"
#include "game/core/math/bRandom.h"
#include "host/DebugOutput.h"

#include <cmath>

namespace {

constexpr float kDegreesToAngle = 182.04444f;
constexpr float kPi = 3.14159265358979f;
// Steps of a swing table beyond this come only from broken data (a near-zero swing vector with a
// large amplitude); such a swing does not move.
constexpr int kMaxSwingSteps = 4096;

// v x 182.04444 truncated to a signed 16-bit angle.
float ToAngle16(float degrees)
{
    const float units = degrees * kDegreesToAngle;
    if (!(units > -2147483520.0f && units < 2147483520.0f))
        return 0.0f;
    return float(int16_t(uint16_t(uint32_t(int32_t(units)))));
}

// An angle kept as an integer within one turn (the rotation is the same, and a float never loses
// its unit steps however long the prop turns).
float WrapAngle(float angle)
{
    const int32_t whole = int32_t(angle);
    return float(whole % 65536);
}

} // namespace

// ---- controller ----

float WorldAnimCtrl::RateFromByte(uint8_t rate) { return float(rate & 0x0F) / 15.0f + float(rate >> 4); }

void WorldAnimCtrl::Reset() { *this = WorldAnimCtrl{}; }

void WorldAnimCtrl::Advance(float dt)
{
    if (state != kPlaying)
        return;
    const float step = dt * 15.0f * rate * speed;
    if (!pingPong) {
        position += step;
        if (position > length)
            position = loop ? position - length : 2.0f * length - position;
        return;
    }
    if (!backward) {
        position += step;
        if (position > length) {
            position = 2.0f * length - position;
            backward = true;
        }
    } else {
        position -= step;
        if (position < 0.0f) {
            position = -position;
            backward = false;
        }
    }
}

// ---- procedural animators ----

void BaseProperty::ApplyRotation(bMatrix4* matrix) const
{
    // R = Rx Ry Rz applied in front of the matrix: the z factor meets the matrix first.
    bMatrix4 m = *matrix;
    const int az = int(angles[2]);
    const int ay = int(angles[1]);
    const int ax = int(angles[0]);
    if (az != 0)
        bRotateMatrixZAngle(&m, &m, az);
    if (ay != 0)
        bRotateMatrixYAngle(&m, &m, ay);
    if (ax != 0)
        bRotateMatrixXAngle(&m, &m, ax);
    *matrix = m;
}

ProcRotate::ProcRotate(const bVector3& v)
{
    rates[0] = ToAngle16(v.x);
    rates[1] = ToAngle16(v.y);
    rates[2] = ToAngle16(v.z);
}

void ProcRotate::Update(bMatrix4* matrix, float dt)
{
    for (int i = 0; i < 3; ++i)
        angles[i] = WrapAngle(std::trunc(angles[i] + rates[i] * dt));
    ApplyRotation(matrix);
}

ProcBounce::ProcBounce(const bVector3& v, const bVector3& rest, float amount, int percent, float pauseSeconds,
                       uint32_t seed)
    : velocity(v), distance(amount), pauseTime(pauseSeconds)
{
    speed = bLength(&v);
    if (!std::isfinite(speed))
        speed = 0.0f;
    uint32_t s = seed;
    offset = bRandomFloatWithSeed(float(percent) * 0.01f, &s) * distance;
    direction = (bRandomWithSeed(100, &s) & 1) != 0 ? 1 : -1;
    current = rest;
    // A zero vector has no direction: the prop stays at its rest place.
    if (speed > 0.0f)
        current = rest + v * (offset / speed);
}

void ProcBounce::Update(bMatrix4* matrix, float dt)
{
    if (pauseTimer > 0.0f) {
        pauseTimer -= dt;
    } else if (speed > 0.0f) {
        if (direction > 0) {
            offset += speed * dt;
            current = current + velocity * dt;
        } else {
            offset -= speed * dt;
            current = current - velocity * dt;
        }
        if (offset >= distance) {
            direction = -1;
            pauseTimer = pauseTime;
        } else if (offset <= 0.0f) {
            direction = 1;
            pauseTimer = pauseTime;
        }
    }
    matrix->v3.x = current.x;
    matrix->v3.y = current.y;
    matrix->v3.z = current.z;
}

ProcSwing::ProcSwing(const bVector3& v, float amount, int /*parameter*/, float pauseSeconds, uint32_t seed)
    : pauseTime(pauseSeconds)
{
    swing[0] = ToAngle16(v.x);
    swing[1] = ToAngle16(v.y);
    swing[2] = ToAngle16(v.z);
    swingLength = std::sqrt(swing[0] * swing[0] + swing[1] * swing[1] + swing[2] * swing[2]);
    amplitude = ToAngle16(std::fabs(amount)) * 2.0f;
    // A zero swing vector or amplitude has no swing: N stays 0 and the node keeps its rest rotation.
    if (!(swingLength > 0.0f) || !(amplitude != 0.0f))
        return;
    const float scale = amplitude / swingLength;
    const float n = std::floor(scale * 15.0f + 0.5f);
    if (!(n > 0.0f))
        return;
    if (n > float(kMaxSwingSteps)) {
        host::DebugOutput("nightrun: world prop swing needs too many steps; it does not move\n");
        return;
    }
    steps = int(n);
    table.resize(size_t(steps));
    for (int i = 0; i < steps; ++i) {
        const float sine = bSinRadians(float(i) * kPi / float(steps));
        table[size_t(i)] = bVector3{swing[0] * scale * sine, swing[1] * scale * sine, swing[2] * scale * sine};
    }
    // The table's own identity joins the seed, as a second stream beside the bounce's.
    uint32_t s = seed ^ 0x9E3779B9u;
    time = bRandomFloatWithSeed(0.5f, &s) * scale;
    side = (bRandomWithSeed(100, &s) & 1) != 0 ? 1 : -1;
}

void ProcSwing::Update(bMatrix4* matrix, float dt)
{
    if (pauseTimer > 0.0f) {
        pauseTimer -= dt;
    } else if (steps > 0) {
        time += dt;
        int i = int(std::floor(time * 15.0f));
        if (i >= steps) {
            side = -side;
            time = 0.0f;
            i -= steps;
        }
        // A long step (more than a whole swing) lands on the last entry.
        if (i >= steps)
            i = steps - 1;
        if (i < 0)
            i = 0;
        if (i == steps / 2)
            pauseTimer = pauseTime;
        const bVector3& a = table[size_t(i)];
        const float sign = side > 0 ? 1.0f : -1.0f;
        angles[0] = a.x * sign;
        angles[1] = a.y * sign;
        angles[2] = a.z * sign;
    }
    ApplyRotation(matrix);
}

std::unique_ptr<BaseProperty> CreateProcAnimator(int motionType, const bVector3& vector, const bVector3& restTranslation,
                                                 float amount, int parameter, float pauseSeconds, uint32_t seed)
{
    switch (motionType) {
    case 2:
        return std::make_unique<ProcRotate>(vector);
    case 3:
        return std::make_unique<ProcSwing>(vector, amount, parameter, pauseSeconds, seed);
    case 4:
        return std::make_unique<ProcBounce>(vector, restTranslation, amount, parameter, pauseSeconds, seed);
    default:
        return nullptr;
    }
}

uint32_t WorldAnimSeed(uint32_t sectionId, uint32_t treeIndex, uint32_t nodeIndex)
{
    uint32_t seed = (sectionId << 16) ^ (treeIndex << 4) ^ nodeIndex ^ kRandomInitialSeed;
    // Two steps spread neighbouring identities over the generator's range.
    (void)bRandomWithSeed(0x7FFFFFFF, &seed);
    (void)bRandomWithSeed(0x7FFFFFFF, &seed);
    return seed;
}
