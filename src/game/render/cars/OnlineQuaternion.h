#pragma once
// Quaternion helpers of the online car code: x, y, z, w with w the scalar; rotations act on column
// vectors (v' = q v q*).
#include <cmath>

namespace onlinequat {

constexpr float kPi = 3.14159265358979f;

inline void Normalise(float q[4])
{
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 0.0f && std::isfinite(length)) {
        for (int i = 0; i < 4; ++i)
            q[i] /= length;
    } else {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
    }
}

// out = a b (out may not alias a or b).
inline void Multiply(const float a[4], const float b[4], float out[4])
{
    out[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    out[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    out[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

inline void Conjugate(const float q[4], float out[4])
{
    out[0] = -q[0];
    out[1] = -q[1];
    out[2] = -q[2];
    out[3] = q[3];
}

inline void Rotate(const float q[4], const float v[3], float out[3])
{
    const float p[4] = {v[0], v[1], v[2], 0.0f};
    float c[4], t[4], r[4];
    Conjugate(q, c);
    Multiply(q, p, t);
    Multiply(t, c, r);
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// Shorter-way linear interpolation from a (s = 0) to b (s = 1), normalised.
inline void Nlerp(const float a[4], const float b[4], float s, float out[4])
{
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] + (sign * b[i] - a[i]) * s;
    Normalise(out);
}

// The rotation r with r a = b (shorter way), its angle in degrees and its axis; the axis length
// before normalising is returned through `axisLength`.
inline float RelativeAngle(const float a[4], const float b[4], float r[4], float& axisLength)
{
    float c[4];
    Conjugate(a, c);
    Multiply(b, c, r);
    if (r[3] < 0.0f)
        for (int i = 0; i < 4; ++i)
            r[i] = -r[i];
    axisLength = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // The angle from the trace of the rotation matrix (1 + 2 cos angle), through a 16-bit angle.
    const float trace = 4.0f * r[3] * r[3] - 1.0f;
    float cosine = (trace - 1.0f) * 0.5f;
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    const int angle16 = int(std::acos(cosine) * (32768.0f / kPi));
    return float(angle16) * (180.0f / 32768.0f);
}

// The yaw (rotation about y, radians) of a rotation.
inline float Yaw(const float r[4])
{
    return 2.0f * std::atan2(r[1], r[3]);
}

} // namespace onlinequat
