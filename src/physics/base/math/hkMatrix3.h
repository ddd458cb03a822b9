#pragma once
// 3x3 matrix of three hkVector4 columns; element (row r, column k) is float 4k + r. Results
// store 0 in each column's w. A rotation has the same layout and is orthonormal.
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkVector4.h"
#include "physics/base/system/hkBaseTypes.h"

class hkTransform;

class alignas(16) hkMatrix3 {
public:
    hkVector4 m_col0, m_col1, m_col2;

    hkVector4& getColumn(int k) { return (&m_col0)[k]; }
    const hkVector4& getColumn(int k) const { return (&m_col0)[k]; }
    float& operator()(int r, int k) { return (&m_col0)[k].v[r]; }
    float operator()(int r, int k) const { return (&m_col0)[k].v[r]; }

    void setIdentity();
    void setZero();
    void setCols(const hkVector4& c0, const hkVector4& c1, const hkVector4& c2);
    void setDiagonal(float a, float b, float c);
    void setTransposeOf(const hkMatrix3& m);
    void transpose();
    void setMul(const hkMatrix3& a, const hkMatrix3& b);          // a b
    void setMulTranspose(const hkMatrix3& a, const hkMatrix3& b); // a b^T
    void setTransposeMul(const hkMatrix3& a, const hkMatrix3& b); // a^T b
    void mul(const hkMatrix3& m);                                  // this = this m
    void changeBasis(const hkRotation& r);                         // this = R this R^T
    void add(const hkMatrix3& m);
    void sub(const hkMatrix3& m);
    void mul(float s);
    void setMul(float s, const hkMatrix3& m);
    void addMul(float s, const hkMatrix3& m);
    void setCrossSkewSymmetric(const hkVector4& v);
    // HK_SUCCESS and the inverse; HK_FAILURE and unchanged when |det| <= eps^3.
    hkResult invert(float eps);
    // Inverse of a symmetric matrix; a determinant below 2^-69 is raised to it (never fails).
    void invertSymmetric();
    float getDeterminant() const;
    bool isApproximatelyEqual(const hkMatrix3& m, float eps) const;
    bool isOk() const;
    bool isOrthonormal(float eps = 1e-5f) const;
    bool isSymmetric(float eps = 1e-3f) const;
    void copyFromTransform(const hkTransform& t);
};

class alignas(16) hkRotation : public hkMatrix3 {
public:
    void set(const hkQuaternion& q);
    void setFromQuaternion(const hkQuaternion& q) { set(q); }
    void setAxisAngle(const hkVector4& axis, float angle);
    void renormalize();
};

static_assert(sizeof(hkMatrix3) == 48 && sizeof(hkRotation) == 48, "matrices are three columns");

// Inline: every integrated body sets its rotation from its quaternion each step.
inline void hkRotation::set(const hkQuaternion& q)
{
    using namespace hkMathSse;
    __m128 c0, c1, c2;
    rotationOf(load(q.m_vec), c0, c1, c2);
    store(m_col0, c0);
    store(m_col1, c1);
    store(m_col2, c2);
}

inline void hkVector4::setRotatedDir(const hkMatrix3& r, const hkVector4& d)
{
    const char* self = reinterpret_cast<const char*>(this);
    const char* m = reinterpret_cast<const char*>(&r);
    if (self >= m && self < m + sizeof(hkMatrix3)) {
        // this is a column of r: each lane reads the columns as the earlier lanes left them
        const float x = d.v[0], y = d.v[1], z = d.v[2];
        for (int i = 0; i < 3; ++i) {
            v[i] = r.m_col0.v[i] * x + r.m_col1.v[i] * y + r.m_col2.v[i] * z;
        }
        v[3] = 0.0f;
        return;
    }
    using namespace hkMathSse;
    store(*this, rotate(load(r.m_col0), load(r.m_col1), load(r.m_col2), load(d)));
}

inline void hkVector4::setRotatedInverseDir(const hkMatrix3& r, const hkVector4& d)
{
    using namespace hkMathSse;
    __m128 r0, r1, r2;
    transpose(load(r.m_col0), load(r.m_col1), load(r.m_col2), r0, r1, r2);
    store(*this, rotate(r0, r1, r2, load(d)));
}

inline void hkVector4::rotateVector(const hkMatrix3& r, const hkVector4& d, hkVector4& out)
{
    out.setRotatedDir(r, d);
}

inline void hkVector4::inverseRotateVector(const hkMatrix3& r, const hkVector4& d)
{
    setRotatedInverseDir(r, d);
}
