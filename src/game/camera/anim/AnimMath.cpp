/*
 * Builds, combines and applies the quaternions and matrices of bone poses, keeping no state
 * between calls. QuatMul composes rotations and QuatRotate applies one; BoneTransformMatrix turns
 * a whole bone transform into a row-vector matrix, which MultiplyMatrix4 can chain and
 * InverseMatrix4 undo. Rotations passed in are not normalised here, so they are expected to have
 * unit length.
 */
#include "game/camera/anim/AnimMath.h"

#include <cmath>

bBoneTransform IdentityBoneTransform()
{
    bBoneTransform b;
    b.scale = {1.0f, 1.0f, 1.0f, 1.0f};
    b.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    b.translation = {0.0f, 0.0f, 0.0f, 1.0f};
    return b;
}

// Order matters: under QuatRotate the product turns a vector by b first and then by a.
bVector4 QuatMul(const bVector4& a, const bVector4& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

bVector4 QuatRotate(const bVector4& q, const bVector4& v)
{
    const bVector4 p{v.x, v.y, v.z, 0.0f};
    const bVector4 conj{-q.x, -q.y, -q.z, q.w};
    bVector4 r = QuatMul(QuatMul(q, p), conj);
    // For a unit q the scalar part cancels except for rounding, which is cleared here. A q of
    // length 2 would scale v by 4.
    r.w = 0.0f;
    return r;
}

// Here t is the weight of b; in QuatNlerp it is the weight of a. The result is built in a local,
// so out may point at a or b.
void bQuaternionBlend(const bVector4* a, const bVector4* b, float t, bVector4* out)
{
    const float sx = a->x + b->x, sy = a->y + b->y, sz = a->z + b->z, sw = a->w + b->w;
    const float dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z, dw = b->w - a->w;
    const float sum = sx * sx + sy * sy + sz * sz + sw * sw;
    const float diff = dx * dx + dy * dy + dz * dz + dw * dw;
    // sum - diff is 4 (a.b), so this tests the sign of the dot product. Since q and -q are one
    // rotation, b is negated when it lies on the far side: a = (0, 0, 0, 1) and b = (0, 0, 0, -1)
    // give m = a at any t.
    const float sign = sum >= diff ? 1.0f : -1.0f;
    const float u = 1.0f - t;
    bVector4 m{a->x * u + sign * b->x * t, a->y * u + sign * b->y * t, a->z * u + sign * b->z * t,
               a->w * u + sign * b->w * t};
    const float len = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z + m.w * m.w);
    // Unit inputs with t in 0..1 cannot reach length 0, as the sign keeps the cross term from
    // going negative. Zero inputs can, and the zero result is then stored undivided.
    if (len > 0.0f)
        m = {m.x / len, m.y / len, m.z / len, m.w / len};
    *out = m;
}

// The axis must have unit length for a unit result. Half a turn about z gives (0, 0, 1, 0) up to
// rounding.
void bQuaternionFromAxisAngle(bVector4* out, const bVector3* axis, float theta)
{
    const float s = std::sin(theta * 0.5f);
    *out = {axis->x * s, axis->y * s, axis->z * s, std::cos(theta * 0.5f)};
}

// Scaling whole rows means a row vector is scaled along the bone's own axes, then rotated, then
// moved. A quarter turn about z has zz = wz = 0.5, so at scale 1 v0 is (0, 1, 0, 0): x maps to y.
void BoneTransformMatrix(const bBoneTransform& b, bMatrix4* out)
{
    const bVector4& q = b.rotation;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    // Rows are the images of the unit axes under q.
    out->v0 = {(1 - 2 * (yy + zz)) * b.scale.x, 2 * (xy + wz) * b.scale.x, 2 * (xz - wy) * b.scale.x, 0.0f};
    out->v1 = {2 * (xy - wz) * b.scale.y, (1 - 2 * (xx + zz)) * b.scale.y, 2 * (yz + wx) * b.scale.y, 0.0f};
    out->v2 = {2 * (xz + wy) * b.scale.z, 2 * (yz - wx) * b.scale.z, (1 - 2 * (xx + yy)) * b.scale.z, 0.0f};
    out->v3 = {b.translation.x, b.translation.y, b.translation.z, 1.0f};
}

void MultiplyMatrix4(const bMatrix4& a, const bMatrix4& b, bMatrix4* out)
{
    // Gathered in a local so that out may be a or b. With row vectors the product applies a first.
    bMatrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.At(i, j) = a.At(i, 0) * b.At(0, j) + a.At(i, 1) * b.At(1, j) + a.At(i, 2) * b.At(2, j) +
                         a.At(i, 3) * b.At(3, j);
    *out = r;
}

bool InverseMatrix4(const bMatrix4& mat, bMatrix4* out)
{
    const float* m = mat.Elements();
    float inv[16];
    // inv collects the transposed cofactors before out is written, so out may be the input matrix.
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expansion along the first row reuses four finished cofactors. For diag(2, 2, 2, 1), inv[0]
    // is 4 and det is 8, giving 0.5 as the first element.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f || !std::isfinite(det)) {
        bIdentityMatrix(out);
        return false;
    }
    const float r = 1.0f / det;
    float* o = out->Elements();
    for (int i = 0; i < 16; ++i)
        o[i] = inv[i] * r;
    return true;
}
