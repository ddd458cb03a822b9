#pragma once
// The bone transform every pose array holds, and the quaternion and matrix arithmetic of the
// skeletal animation code. Quaternions are (x, y, z, w) with w the scalar part; products are
// Hamilton products; a unit quaternion q rotates v as q (v, 0) q*. Matrices are row-major and
// used with row vectors (rows 0..2 the images of the axes, row 3 the translation).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

// Scale (x, y, z, 1), rotation quaternion, translation (x, y, z, 1); each lane a 16-byte vector.
struct alignas(16) bBoneTransform {
    bVector4 scale;
    bVector4 rotation;
    bVector4 translation;
};
static_assert(sizeof(bBoneTransform) == 48);

bBoneTransform IdentityBoneTransform();

// a (x) b.
bVector4 QuatMul(const bVector4& a, const bVector4& b);
// q (v.xyz, 0) q*, fourth lane 0.
bVector4 QuatRotate(const bVector4& q, const bVector4& v);
// Normalised lerp written into b: m = (a - b) t + b when a.b > 0, else m = b - (a + b) t; then
// b = m / |m|, with the exact reciprocal square root (the same on every processor, which an
// estimate refined by Newton steps is not). Defined below, inline: the pose blend calls it for
// every bone of every track.
inline void QuatNlerp(const bVector4& a, bVector4& b, float t);
// Normalised lerp from a towards b (or -b, whichever lies nearer a).
void bQuaternionBlend(const bVector4* a, const bVector4* b, float t, bVector4* out);
// (axis sin(theta / 2), cos(theta / 2)), theta in radians.
void bQuaternionFromAxisAngle(bVector4* out, const bVector3* axis, float theta);

// The matrix of a bone transform: rows 0..2 the rotation's axis images scaled by s.x, s.y, s.z
// (fourth element 0), row 3 (t, 1).
void BoneTransformMatrix(const bBoneTransform& b, bMatrix4* out);
// General 4x4 inverse by cofactors; false (out = identity) for a singular matrix.
bool InverseMatrix4(const bMatrix4& m, bMatrix4* out);
// out = a x b (row-major product).
void MultiplyMatrix4(const bMatrix4& a, const bMatrix4& b, bMatrix4* out);

inline void QuatNlerp(const bVector4& a, bVector4& b, float t)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    bVector4 m;
    if (dot > 0.0f)
        m = {(a.x - b.x) * t + b.x, (a.y - b.y) * t + b.y, (a.z - b.z) * t + b.z, (a.w - b.w) * t + b.w};
    else
        m = {b.x - (a.x + b.x) * t, b.y - (a.y + b.y) * t, b.z - (a.z + b.z) * t, b.w - (a.w + b.w) * t};
    const float len2 = m.x * m.x + m.y * m.y + m.z * m.z + m.w * m.w;
    if (!(len2 > 0.0f)) {
        // Opposite quaternions blended half way: no direction to keep; leave the pose's rotation.
        return;
    }
    const float r = 1.0f / __builtin_sqrtf(len2);
    b = {m.x * r, m.y * r, m.z * r, m.w * r};
}
