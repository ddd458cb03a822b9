#pragma once
// Four-float vector, 16-byte aligned. Results of three-component operations write 0 into w
// unless said otherwise.
#include <cstdint>

#include "physics/base/math/hkMath.h"

class hkMatrix3;
class hkRotation;
class hkTransform;
class hkQsTransform;

class alignas(16) hkVector4 {
public:
    float v[4];

    hkVector4() = default;
    hkVector4(float x, float y, float z, float w = 0.0f) : v{x, y, z, w} {}

    float& operator()(int i) { return v[i]; }
    float operator()(int i) const { return v[i]; }
    float getX() const { return v[0]; }
    float getY() const { return v[1]; }
    float getZ() const { return v[2]; }
    float getW() const { return v[3]; }

    void set(float x, float y, float z, float w = 0.0f)
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
        v[3] = w;
    }
    void setZero4() { set(0, 0, 0, 0); }
    void setAll(float a) { set(a, a, a, a); }
    void setAdd4(const hkVector4& a, const hkVector4& b)
    {
        for (int i = 0; i < 4; ++i) v[i] = a.v[i] + b.v[i];
    }
    void setSub4(const hkVector4& a, const hkVector4& b)
    {
        for (int i = 0; i < 4; ++i) v[i] = a.v[i] - b.v[i];
    }
    void setMul4(float s, const hkVector4& a)
    {
        for (int i = 0; i < 4; ++i) v[i] = s * a.v[i];
    }
    void setMul4(const hkVector4& a, const hkVector4& b)
    {
        for (int i = 0; i < 4; ++i) v[i] = a.v[i] * b.v[i];
    }
    void setAddMul4(const hkVector4& a, const hkVector4& b, float s)
    {
        for (int i = 0; i < 4; ++i) v[i] = a.v[i] + b.v[i] * s;
    }
    void setNeg4(const hkVector4& a)
    {
        for (int i = 0; i < 4; ++i) v[i] = -a.v[i];
    }
    void add4(const hkVector4& a) { setAdd4(*this, a); }
    void sub4(const hkVector4& a) { setSub4(*this, a); }
    void mul4(float s) { setMul4(s, *this); }
    void addMul4(float s, const hkVector4& a)
    {
        for (int i = 0; i < 4; ++i) v[i] += s * a.v[i];
    }
    // (1 - t) a + t b on all four lanes.
    void setInterpolate4(const hkVector4& a, const hkVector4& b, float t)
    {
        for (int i = 0; i < 4; ++i) v[i] = (1.0f - t) * a.v[i] + t * b.v[i];
    }
    void setCross(const hkVector4& a, const hkVector4& b)
    {
        const float x = a.v[1] * b.v[2] - a.v[2] * b.v[1];
        const float y = a.v[2] * b.v[0] - a.v[0] * b.v[2];
        const float z = a.v[0] * b.v[1] - a.v[1] * b.v[0];
        set(x, y, z, 0.0f);
    }
    float dot3(const hkVector4& a) const { return v[0] * a.v[0] + v[1] * a.v[1] + v[2] * a.v[2]; }
    float dot4(const hkVector4& a) const { return v[0] * a.v[0] + v[1] * a.v[1] + v[2] * a.v[2] + v[3] * a.v[3]; }
    float lengthSquared3() const { return dot3(*this); }
    float lengthSquared4() const { return dot4(*this); }
    float length3() const { return hkMath::sqrt(lengthSquared3()); }
    float length4() const { return hkMath::sqrt(lengthSquared4()); }
    // Normalise the first three (all four) lanes; a zero vector stays zero. The three-lane form
    // is inline: it sits in the inner loops of the collision code, whose callers read the
    // vector back whole at once, which a call's separate lane stores would hold up.
    void normalize3()
    {
        const float len2 = lengthSquared3();
        if (len2 != 0.0f) {
            const float inv = 1.0f / hkMath::sqrt(len2);
            v[0] *= inv;
            v[1] *= inv;
            v[2] *= inv;
        }
    }
    void normalize4();

    // The rotations and transforms of points and directions run in every inner loop of the
    // collision code: they are inline, defined with hkMatrix3 (the rotations) and hkTransform
    // (the transforms), which their callers include for the matrix they pass.
    inline void setTransformedPos(const hkTransform& t, const hkVector4& p);        // R p + t
    inline void setTransformedInversePos(const hkTransform& t, const hkVector4& p); // R^T (p - t)
    inline void setRotatedDir(const hkMatrix3& r, const hkVector4& d);              // R d
    inline void setRotatedInverseDir(const hkMatrix3& r, const hkVector4& d);       // R^T d
    void setTransformedPos(const hkQsTransform& t, const hkVector4& p);
    void setTransformedInversePos(const hkQsTransform& t, const hkVector4& p);

    bool isOk3() const;
    bool isOk4() const;
    bool isNormalized3(float eps = 1e-4f) const;
    bool isNormalized4(float eps = 1e-4f) const;
    // A unit vector perpendicular to v (zero for a zero vector).
    void setPerpendicular(const hkVector4& v);
    // Byte i = floor(v_i x 116.36363 + 128.5) mod 256, from bits 6..13 of v_i x 116.36363 + 196736.5.
    uint32_t packToBytes() const;
    bool equals4(const hkVector4& o, float eps = 1e-3f) const;

    // Static forms named as the SDK's call sites name them; the inline ones are defined beside
    // the forms they call.
    static inline void transformPoint(const hkTransform& t, const hkVector4& p, hkVector4& out);
    static inline void inverseTransformPoint(const hkTransform& t, const hkVector4& p, hkVector4& out);
    static inline void rotateVector(const hkMatrix3& r, const hkVector4& d, hkVector4& out);
    static void rotateVector(const hkMatrix3& r, const hkVector4& d, float out[4]);
    // this = transpose(r) v, w = 0.
    inline void inverseRotateVector(const hkMatrix3& r, const hkVector4& d);
};

static_assert(sizeof(hkVector4) == 16 && alignof(hkVector4) == 16, "hkVector4 is four aligned floats");
