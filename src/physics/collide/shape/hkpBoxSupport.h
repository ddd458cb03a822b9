#pragma once
// A box's supporting corner on packed lanes, for the box shape itself and for the convex solvers
// that call it inline on boxes (a call through the shape would store the corner and the solver
// read it back).
#include <cstdint>
#include <emmintrin.h>

#include "physics/base/math/hkMathSse.h"

namespace hkpBoxSupport {

// The corner of the box of these half extents farthest along direction: x, y, z the half extents
// with the direction's signs (a zero lane keeps its sign, so -0 picks the negative side), w the
// corner's id 8·[x negative] + 4·[y negative] + 2·[z negative] in the low bits of 0.5f's pattern.
inline __m128 corner(__m128 halfExtents, __m128 direction)
{
    using namespace hkMathSse;
    const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));
    const __m128 v = _mm_or_ps(_mm_andnot_ps(signBit, halfExtents), _mm_and_ps(signBit, direction));
    // lanes x, y, z below zero give the corner bits 8, 4, 2
    const int below = _mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps()));
    const uint32_t id = ((below & 1) << 3) | ((below & 2) << 1) | ((below & 4) >> 1);
    return select(xyzMask(), v, _mm_castsi128_ps(_mm_set_epi32(int(0x3f000000u | id), 0, 0, 0)));
}

} // namespace hkpBoxSupport
