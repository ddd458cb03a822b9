#pragma once
// A transform with non-uniform scale: translation, rotation (quaternion) and scale; and the
// polar decomposition of a 4x4 matrix into translation, rotation, scale and skew.
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkTransform.h"

class alignas(16) hkQsTransform {
public:
    hkVector4 m_translation;
    hkQuaternion m_rotation;
    hkVector4 m_scale;

    void setIdentity();
    // Rotation by the trace method (not normalised), scale (1, 1, 1, 1).
    void setFromTransform(const hkTransform& t);
    void copyToTransformNoScale(hkTransform& out) const;
    // 3x3 part R diag(scale), fourth column the translation, last row (0, 0, 0, 1).
    void get4x4ColumnMajor(float out[16]) const;
    // Decomposes m; true when it found no skew (the transform is filled either way).
    bool set4x4ColumnMajor(const float m[16]);
    bool isOk() const;
    // Rotations equal up to sign.
    bool isApproximatelyEqual(const hkQsTransform& other, float eps) const;
    // Divides translation and scale of each transform by its weight and normalises rotations.
    static void fastRenormalizeBatch(hkQsTransform* transforms, const float* weights, int count);
};

static_assert(sizeof(hkQsTransform) == 48, "three vectors");

// this = (q as a 4x4 with scaled rotation columns) t.
void hkTransformSetMulQs(hkTransform& out, const hkQsTransform& q, const hkTransform& t);

struct hkMatrixDecomposition {
    struct Decomposition {
        hkVector4 m_translation;
        hkQuaternion m_rotation;
        hkVector4 m_scale;
        bool m_hasScale;
        bool m_hasSkew;
        bool m_hasFlips;
        hkMatrix3 m_scaleAndSkew; // R^T M
        hkMatrix3 m_skew;         // diag(1 / scale) scaleAndSkew
        hkMatrix3 m_basis;        // the orthogonal factor before normalisation and flip
    };
    // m: 16 floats, column major (a 3x3 with zero translation works the same).
    static void decomposeMatrix(const float m[16], Decomposition& out);
};
