// The rotations and transform products of the math classes against their scalar formulas, to
// the bit: the simulation's state (and every saved or hashed result) is made of these numbers,
// so the packed forms must round every lane as the plain formula does. Random matrices and
// vectors of mixed scales, with signed zeros, tiny (subnormal-making) and huge values, and
// infinities mixed in; the outputs also written over their own inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/math/hkVector4.h"

namespace {

// ---- the scalar formulas ----

void refRotate(const hkMatrix3& r, const hkVector4& d, hkVector4& out)
{
    const float x = d.v[0], y = d.v[1], z = d.v[2];
    float o[3];
    for (int i = 0; i < 3; ++i) {
        o[i] = r.m_col0.v[i] * x + r.m_col1.v[i] * y + r.m_col2.v[i] * z;
    }
    out.set(o[0], o[1], o[2], 0.0f);
}

float refDot3(const hkVector4& a, const hkVector4& b)
{
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

void refRotateInverse(const hkMatrix3& r, const hkVector4& d, hkVector4& out)
{
    out.set(refDot3(r.m_col0, d), refDot3(r.m_col1, d), refDot3(r.m_col2, d), 0.0f);
}

void refTranspose(const hkMatrix3& m, hkMatrix3& out)
{
    hkMatrix3 t;
    for (int k = 0; k < 3; ++k) {
        t.getColumn(k).set(m(k, 0), m(k, 1), m(k, 2), 0.0f);
    }
    out = t;
}

void refMul(const hkMatrix3& a, const hkMatrix3& b, hkMatrix3& out)
{
    hkMatrix3 t;
    for (int k = 0; k < 3; ++k) {
        refRotate(a, b.getColumn(k), t.getColumn(k));
    }
    out = t;
}

void refTransformPos(const hkTransform& t, const hkVector4& p, hkVector4& out)
{
    hkVector4 r;
    refRotate(t.m_rotation, p, r);
    out.set(r.v[0] + t.m_translation.v[0], r.v[1] + t.m_translation.v[1], r.v[2] + t.m_translation.v[2], 0.0f);
}

void refTransformInversePos(const hkTransform& t, const hkVector4& p, hkVector4& out)
{
    const hkVector4 d(p.v[0] - t.m_translation.v[0], p.v[1] - t.m_translation.v[1], p.v[2] - t.m_translation.v[2]);
    refRotateInverse(t.m_rotation, d, out);
}

// ---- inputs ----

struct Rng {
    uint32_t s = 0x2545F491u;
    uint32_t bits()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float value()
    {
        const uint32_t kind = bits() % 64;
        if (kind == 0) {
            return (bits() & 1) ? -0.0f : 0.0f;
        }
        if (kind == 1) {
            return (bits() & 1) ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        }
        if (kind == 2) {
            return std::ldexp(float(bits() % 1000) - 500.0f, -140); // products fall below the normal range
        }
        if (kind == 3) {
            return std::ldexp(float(bits() % 1000) - 500.0f, 110); // sums overflow
        }
        return (float(bits() % 2000001) / 1000000.0f - 1.0f) * std::ldexp(1.0f, int(bits() % 21) - 10);
    }
    hkVector4 vec()
    {
        const float x = value(), y = value(), z = value();
        return hkVector4(x, y, z, value()); // w is never read by these operations
    }
    hkMatrix3 mat()
    {
        hkMatrix3 m;
        m.m_col0 = vec();
        m.m_col1 = vec();
        m.m_col2 = vec();
        return m;
    }
    hkTransform transform()
    {
        hkTransform t;
        static_cast<hkMatrix3&>(t.m_rotation) = mat();
        t.m_translation = vec();
        return t;
    }
};

::testing::AssertionResult sameBits(const void* a, const void* b, size_t n)
{
    if (std::memcmp(a, b, n) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "results differ in their bits";
}

// The same bits lane by lane, except that a lane that is not a number on both sides passes
// whatever its sign and payload: the compiler may take a scalar a - b as a + (-b), which flips
// the sign of a not-a-number b, so the scalar formula itself does not fix them.
::testing::AssertionResult sameLanes(const hkVector4& a, const hkVector4& b)
{
    for (int k = 0; k < 4; ++k) {
        if (std::isnan(a.v[k]) && std::isnan(b.v[k])) {
            continue;
        }
        if (std::memcmp(&a.v[k], &b.v[k], sizeof(float)) != 0) {
            return ::testing::AssertionFailure() << "lane " << k << " differs in its bits";
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr int kRounds = 20000;

TEST(MathBitsTest, VectorRotationsAndTransformsMatchTheScalarFormulas)
{
    Rng rng;
    for (int i = 0; i < kRounds; ++i) {
        const hkMatrix3 r = rng.mat();
        const hkTransform t = rng.transform();
        const hkVector4 d = rng.vec();
        hkVector4 want, got;

        refRotate(r, d, want);
        got.setRotatedDir(r, d);
        ASSERT_TRUE(sameBits(&want, &got, 16)) << "setRotatedDir, round " << i;
        got = d;
        got.setRotatedDir(r, got);
        ASSERT_TRUE(sameBits(&want, &got, 16)) << "setRotatedDir in place, round " << i;

        refRotateInverse(r, d, want);
        got.setRotatedInverseDir(r, d);
        ASSERT_TRUE(sameBits(&want, &got, 16)) << "setRotatedInverseDir, round " << i;
        got = d;
        got.setRotatedInverseDir(r, got);
        ASSERT_TRUE(sameBits(&want, &got, 16)) << "setRotatedInverseDir in place, round " << i;

        refTransformPos(t, d, want);
        got.setTransformedPos(t, d);
        ASSERT_TRUE(sameBits(&want, &got, 16)) << "setTransformedPos, round " << i;

        refTransformInversePos(t, d, want);
        got.setTransformedInversePos(t, d);
        ASSERT_TRUE(sameBits(&want, &got, 16)) << "setTransformedInversePos, round " << i;
    }
}

// The packed difference and cross product of the collision code against the member forms
// (lane by lane, w = 0).
TEST(MathBitsTest, PackedDifferenceAndCrossProductMatchTheScalarFormulas)
{
    Rng rng;
    for (int i = 0; i < kRounds; ++i) {
        const hkVector4 a = rng.vec(), b = rng.vec();
        hkVector4 want;
        want.set(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], 0.0f);
        hkVector4 got = hkMathSse::sub3(a, b);
        ASSERT_TRUE(sameLanes(want, got)) << "sub3, round " << i;
        want.setCross(a, b);
        got = hkMathSse::cross(a, b);
        ASSERT_TRUE(sameLanes(want, got)) << "cross, round " << i;
    }
}

// The packed normalisation and dot product of the polytope's face planes against the member
// forms (normalize3 with w cleared, dot3), lane by lane; the vectors also come at scales whose
// squared length is zero, subnormal or infinite.
TEST(MathBitsTest, PackedNormalisationAndDotProductMatchTheScalarFormulas)
{
    Rng rng;
    for (int i = 0; i < kRounds; ++i) {
        const hkVector4 a = rng.vec(), b = rng.vec();
        const float scales[] = {1.0f, std::ldexp(1.0f, -70), std::ldexp(1.0f, -64), std::ldexp(1.0f, 64), 0.0f};
        for (const float scale : scales) {
            hkVector4 v;
            v.setMul4(scale, a);
            hkVector4 want = v;
            want.normalize3();
            want.v[3] = 0.0f;
            hkVector4 got;
            hkMathSse::store(got, hkMathSse::normalized3(hkMathSse::load(v)));
            ASSERT_TRUE(sameLanes(want, got)) << "normalized3, round " << i << ", scale " << scale;
            const float wantDot = v.dot3(b);
            const float gotDot = hkMathSse::dot3(hkMathSse::load(v), hkMathSse::load(b));
            ASSERT_TRUE((std::isnan(wantDot) && std::isnan(gotDot)) || sameBits(&wantDot, &gotDot, sizeof(float)))
                << "dot3, round " << i << ", scale " << scale;
        }
    }
}

TEST(MathBitsTest, RotatingAColumnOfTheMatrixItselfReadsTheColumnsAsTheyChange)
{
    // The scalar formula writes x before it computes y: a vector that is a column of the matrix
    // sees its own new x in the y and z rows. That order is kept.
    Rng rng;
    for (int i = 0; i < 2000; ++i) {
        for (int k = 0; k < 3; ++k) {
            hkMatrix3 m = rng.mat();
            const hkVector4 d = rng.vec();
            hkMatrix3 want = m;
            {
                hkVector4& col = want.getColumn(k);
                const float x = d.v[0], y = d.v[1], z = d.v[2];
                for (int j = 0; j < 3; ++j) {
                    col.v[j] = want.m_col0.v[j] * x + want.m_col1.v[j] * y + want.m_col2.v[j] * z;
                }
                col.v[3] = 0.0f;
            }
            m.getColumn(k).setRotatedDir(m, d);
            ASSERT_TRUE(sameBits(&want, &m, sizeof(m))) << "column " << k << ", round " << i;
        }
    }
}

TEST(MathBitsTest, MatrixAndTransformProductsMatchTheScalarFormulas)
{
    Rng rng;
    for (int i = 0; i < kRounds; ++i) {
        const hkMatrix3 a = rng.mat(), b = rng.mat();
        hkMatrix3 want, got, at, bt;

        refTranspose(a, want);
        got.setTransposeOf(a);
        ASSERT_TRUE(sameBits(&want, &got, sizeof(got))) << "setTransposeOf, round " << i;
        got = a;
        got.setTransposeOf(got);
        ASSERT_TRUE(sameBits(&want, &got, sizeof(got))) << "setTransposeOf in place, round " << i;

        refMul(a, b, want);
        got.setMul(a, b);
        ASSERT_TRUE(sameBits(&want, &got, sizeof(got))) << "setMul, round " << i;
        got = a;
        got.setMul(got, b);
        ASSERT_TRUE(sameBits(&want, &got, sizeof(got))) << "setMul over a, round " << i;
        got = b;
        got.setMul(a, got);
        ASSERT_TRUE(sameBits(&want, &got, sizeof(got))) << "setMul over b, round " << i;

        refTranspose(b, bt);
        refMul(a, bt, want);
        got.setMulTranspose(a, b);
        ASSERT_TRUE(sameBits(&want, &got, sizeof(got))) << "setMulTranspose, round " << i;

        refTranspose(a, at);
        refMul(at, b, want);
        got.setTransposeMul(a, b);
        ASSERT_TRUE(sameBits(&want, &got, sizeof(got))) << "setTransposeMul, round " << i;

        const hkTransform ta = rng.transform(), tb = rng.transform();
        hkTransform wantT, gotT;
        refMul(ta.m_rotation, tb.m_rotation, wantT.m_rotation);
        refTransformPos(ta, tb.m_translation, wantT.m_translation);
        gotT.setMul(ta, tb);
        ASSERT_TRUE(sameBits(&wantT, &gotT, sizeof(gotT))) << "hkTransform::setMul, round " << i;
        gotT = ta;
        gotT.setMul(gotT, tb);
        ASSERT_TRUE(sameBits(&wantT, &gotT, sizeof(gotT))) << "hkTransform::setMul over a, round " << i;

        refTranspose(ta.m_rotation, at);
        refMul(at, tb.m_rotation, wantT.m_rotation);
        refTransformInversePos(ta, tb.m_translation, wantT.m_translation);
        gotT.setMulInverseMul(ta, tb);
        ASSERT_TRUE(sameBits(&wantT, &gotT, sizeof(gotT))) << "setMulInverseMul, round " << i;
        gotT = tb;
        gotT.setMulInverseMul(ta, gotT);
        ASSERT_TRUE(sameBits(&wantT, &gotT, sizeof(gotT))) << "setMulInverseMul over b, round " << i;
    }
}

} // namespace
