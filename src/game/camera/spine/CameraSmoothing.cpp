/*
 * Turns jumpy camera inputs into smooth ones, keeping the state between calls in the object or in
 * variables the caller owns. The averager updates a running sum per sample, so its cost does not
 * grow with capacity. The cubic follower works in two stages: setting a target only marks a
 * restart, and the next update builds the segment from the value and velocity held then. The table
 * lookup and the spring step hold no state of their own.
 */
#include "game/camera/spine/CameraSmoothing.h"

#include <cmath>

tAverage<bVector3>::tAverage(uint8_t capacity)
{
    mKind = 16;
    mCapacity = capacity;
    mCount = 0;
    mPosition = 0;
    // The trailing () zeroes the slots, and Record depends on that: it subtracts the slot it
    // overwrites even before the ring is full.
    if (capacity > 0)
        mData = new Slot[capacity]();
}

tAverage<bVector3>::~tAverage()
{
    delete[] mData;
}

void tAverage<bVector3>::Record(const bVector3& v)
{
    if (mData == nullptr || mCapacity == 0)
        return;
    if (mCount < mCapacity)
        ++mCount;
    // With capacity 3 and x samples 1, 2, 3, 4, the fourth replaces the 1: sum 6 - 1 + 4 = 9,
    // average 3.
    const bVector3& old = mData[mPosition].v;
    mSum = bVector3{mSum.x - old.x + v.x, mSum.y - old.y + v.y, mSum.z - old.z + v.z};
    mData[mPosition].v = v;
    mAverage = mSum * (1.0f / float(mCount));
    if (++mPosition >= mCapacity)
        mPosition = 0;
}

// Rebuilds the sum from the slots, dropping rounding error the running sum has gathered. Slots
// fill from 0, so the first mCount are the held ones.
void tAverage<bVector3>::Recalculate()
{
    mSum = bVector3{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < mCount && mData != nullptr; ++i)
        mSum = mSum + mData[i].v;
    mAverage = mSum * (1.0f / float(mCount > 1 ? mCount : 1));
}

namespace DC {

void Cubic1D::SetTarget(float v)
{
    target = v;
    if (v != value)
        state = 2;
}

void Cubic1D::Update(float dt)
{
    if (state == 0)
        return;
    if (state == 2) {
        t = 0.0f;
        state = 1;
        const float d = target - value;
        // Cubic through value at t = 0 and target at t = 1, with slopes velocity and
        // targetVelocity. Slopes are per unit of t, not per second.
        c3 = velocity + targetVelocity - 2.0f * d;
        c2 = 3.0f * d - targetVelocity - 2.0f * velocity;
        c1 = velocity;
        c0 = value;
    }
    if (duration > 0.001f)
        t += dt / duration;
    else
        t = 1.0f;
    if (t >= 1.0f) {
        t = 1.0f;
        value = target;
        velocity = targetVelocity;
        state = 0;
    } else {
        value = ((c3 * t + c2) * t + c1) * t + c0;
        velocity = (3.0f * c3 * t + 2.0f * c2) * t + c1;
    }
}

void Cubic1D::Snap()
{
    value = target;
    velocity = targetVelocity;
    state = 0;
}

void Cubic3D::SetTarget(float tx, float ty, float tz)
{
    x.SetTarget(tx);
    y.SetTarget(ty);
    z.SetTarget(tz);
}

void Cubic3D::SetDuration(float seconds)
{
    x.SetDuration(seconds);
    y.SetDuration(seconds);
    z.SetDuration(seconds);
}

void Cubic3D::Update(float dt)
{
    x.Update(dt);
    y.Update(dt);
    z.Update(dt);
}

void Cubic3D::Snap()
{
    x.Snap();
    y.Snap();
    z.Snap();
}

} // namespace DC

LinearTable LinearTable::Make(const float* values, int32_t count, float minimumX, float maximumX)
{
    LinearTable t;
    t.count = count;
    t.minimumX = minimumX;
    t.maximumX = maximumX;
    t.values = values;
    t.inverseStep = maximumX != minimumX ? float(count - 1) / (maximumX - minimumX) : 0.0f;
    return t;
}

float LinearTable::Lookup(float x) const
{
    if (count <= 0 || values == nullptr)
        return 0.0f;
    const float u = (x - minimumX) * inverseStep;
    // Written negated so that NaN lands here too and never reaches the int conversion.
    if (!(u >= 0.0f)) // below the table (or NaN)
        return values[0];
    if (u >= float(count - 1))
        return values[count - 1];
    // Here u < count - 1, so i + 1 is a valid index. Five knots over 0..100 give x = 30 a u of
    // 1.2: 0.8 of values[1] plus 0.2 of values[2].
    const int i = int(u);
    const float f = u - std::floor(u);
    return values[i] * (1.0f - f) + values[i + 1] * f;
}

void SmoothCD(float* value, float* velocity, float goal, float smoothTime)
{
    if (!(smoothTime > 0.0f)) {
        *value = goal;
        *velocity = 0.0f;
        return;
    }
    const float w = 2.0f / smoothTime;
    const float x = w / 60.0f;
    // Approximates exp(-x), the decay over one step, by a rational polynomial.
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float d = *value - goal;
    const float s = (*velocity + w * d) / 60.0f;
    *velocity = (*velocity - w * s) * k;
    *value = goal + (d + s) * k;
}

void SmoothCD(bVector3* value, bVector3* velocity, const bVector3& goal, float smoothTime)
{
    SmoothCD(&value->x, &velocity->x, goal.x, smoothTime);
    SmoothCD(&value->y, &velocity->y, goal.y, smoothTime);
    SmoothCD(&value->z, &velocity->z, goal.z, smoothTime);
}
