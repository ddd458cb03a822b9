#pragma once
// The smoothing primitives the camera movers share: a running average of 3-vectors over a ring of
// samples, cubic followers that ease a value (or a 3-vector) to a target over a set duration, a
// linear response table, and the critically damped spring step that always advances 1/60 s.
#include "game/core/math/Average.h"
#include "game/core/math/bVector.h"

#include <cstdint>

template <class T>
class tAverage;

// Average of the last `capacity` 3-vectors recorded (each kept in a 16-byte slot).
template <>
class tAverage<bVector3> : public AverageBase {
public:
    explicit tAverage(uint8_t capacity);
    ~tAverage() override;
    tAverage(const tAverage&) = delete;
    tAverage& operator=(const tAverage&) = delete;

    void Record(const bVector3& v);
    // Sum of the held samples; average = sum / max(count, 1).
    void Recalculate() override;

    const bVector3& GetAverage() const { return mAverage; }
    const bVector3& GetSum() const { return mSum; }
    // Slot i of the ring (0 .. capacity - 1).
    const bVector3& GetSample(int i) const { return mData[i].v; }

    bVector3 mSum{0.0f, 0.0f, 0.0f};
    bVector3 mAverage{0.0f, 0.0f, 0.0f};

private:
    struct Slot {
        bVector3 v;
        float pad;
    };
    static_assert(sizeof(Slot) == 16);
    Slot* mData = nullptr;
};

namespace DC {

// Eases `value` to `target` along a cubic segment that starts with the current derivative and
// arrives with `targetVelocity`, over `duration` seconds.
struct Cubic1D {
    float value = 0.0f;
    float velocity = 0.0f;
    float target = 0.0f;
    float targetVelocity = 0.0f;
    float c3 = 0.0f, c2 = 0.0f, c1 = 0.0f, c0 = 0.0f;
    float t = 0.0f;
    float duration = 0.0f;
    int16_t state = 0; // 0 at rest, 1 moving, 2 restart pending

    // A target different from the current value restarts the segment at the next update.
    void SetTarget(float v);
    void SetDuration(float seconds) { duration = seconds; }
    void Update(float dt);
    void Snap();
};

struct Cubic3D {
    Cubic1D x, y, z;

    void SetTarget(float tx, float ty, float tz);
    void SetDuration(float seconds);
    void Update(float dt);
    void Snap();
    bVector3 Value() const { return bVector3{x.value, y.value, z.value}; }
};

} // namespace DC

// A response curve sampled at `count` evenly spaced knots from minimum to maximum x.
struct LinearTable {
    int32_t count = 0;
    float minimumX = 0.0f;
    float maximumX = 0.0f;
    float inverseStep = 0.0f; // (count - 1) / (maximum - minimum)
    const float* values = nullptr;

    static LinearTable Make(const float* values, int32_t count, float minimumX, float maximumX);
    // Linear between the knots; the end values beyond them. 0 for an empty table.
    float Lookup(float x) const;
};

// One critically damped step of 1/60 s towards `goal` with smoothing time `smoothTime`; a time of
// 0 (or below) snaps to the goal and stops.
void SmoothCD(float* value, float* velocity, float goal, float smoothTime);
void SmoothCD(bVector3* value, bVector3* velocity, const bVector3& goal, float smoothTime);
