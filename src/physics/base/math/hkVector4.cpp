/*
 * Holds the out-of-line vector operations: validity and length checks, a perpendicular builder and
 * packing into four bytes.
 */
#include "physics/base/math/hkVector4.h"

#include <cmath>

#include "physics/base/math/hkMathSse.h"
#include "physics/base/math/hkMatrix3.h"
#include "physics/base/math/hkTransform.h"

void hkVector4::normalize4()
{
    const float len2 = lengthSquared4();
    if (len2 != 0.0f) {
        const float inv = 1.0f / hkMath::sqrt(len2);
        for (float& c : v) {
            c *= inv;
        }
    }
}

void hkVector4::rotateVector(const hkMatrix3& r, const hkVector4& d, float out[4])
{
    hkVector4 t;
    t.setRotatedDir(r, d);
    for (int i = 0; i < 4; ++i) {
        out[i] = t.v[i];
    }
}

bool hkVector4::isOk3() const
{
    return hkMath::isFinite(v[0]) && hkMath::isFinite(v[1]) && hkMath::isFinite(v[2]);
}

bool hkVector4::isOk4() const
{
    return isOk3() && hkMath::isFinite(v[3]);
}

bool hkVector4::isNormalized3(float eps) const
{
    // eps bounds the error of the squared length, so the length itself may be off by only about
    // half of it.
    return isOk3() && std::fabs(lengthSquared3() - 1.0f) < eps;
}

bool hkVector4::isNormalized4(float eps) const
{
    return isOk4() && std::fabs(lengthSquared4() - 1.0f) < eps;
}

// Swaps two components and negates one, dropping the smallest so that the result vanishes only for
// zero input. (1, 2, 3) gives (0, 3, -2) before normalising, whose dot product with the input is 6
// - 6 = 0.
void hkVector4::setPerpendicular(const hkVector4& in)
{
    // m: the index of the x or y component of larger magnitude (y on a tie), n the other
    const int m = std::fabs(in.v[0]) > std::fabs(in.v[1]) ? 0 : 1;
    const int n = 1 - m;
    hkVector4 r(0, 0, 0, 0);
    if (std::fabs(in.v[n]) > std::fabs(in.v[2])) {
        r.v[m] = in.v[n];
        r.v[n] = -in.v[m];
    } else {
        r.v[m] = in.v[2];
        r.v[2] = -in.v[m];
    }
    r.normalize3();
    r.v[3] = 0.0f;
    *this = r;
}

uint32_t hkVector4::packToBytes() const
{
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const float scaled = v[i] * 116.36363f;
        const float shifted = scaled + 196736.5f;
        // Floats from 131072 up to 262144 step by 1/64, so the six lowest bits are the fraction
        // and the next eight the integer part modulo 256. Inputs -1, 0 and 1 give 12, 128 and 244;
        // 1.1 wraps round to 0 instead of clamping.
        const uint32_t byte = (hkMath::floatBits(shifted) >> 6) & 0xFF;
        out |= byte << (8 * i);
    }
    return out;
}

bool hkVector4::equals4(const hkVector4& o, float eps) const
{
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(v[i] - o.v[i]) > eps) {
            return false;
        }
    }
    return true;
}
