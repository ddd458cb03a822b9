/*
 * Blends 16 texels of two to six colour cubes per call into four-byte texels with SSE2. The vector
 * path weighs and sums the 48 source bytes in three runs of 16, then recuts the 48 results into
 * four groups of twelve, since four three-byte texels widen to one 16-byte output register. The
 * fixed-count entry points and the run-time dispatcher share one template, which needs aligned
 * pointers. The scalar path must keep the same rounding, saturation and fourth-byte layout, so a
 * change to the arithmetic belongs in both.
 */
#include "game/render/device/grade/ColourCubeKernels.h"

#include <emmintrin.h>

namespace {

// One 16-byte run of every source through the weighted sum: 16 result bytes, in byte order.
template <int K>
inline __m128i CubeBlendRun16(const uint8_t* const* sources, const __m128* weights, int offset)
{
    // Interleaving with zero widens the bytes as unsigned, so 200 stays 200. f[0] holds bytes 0..3
    // and f[3] bytes 12..15, which puts weight lane n on the bytes whose index modulo 4 is n.
    const __m128i zero = _mm_setzero_si128();
    __m128 sum[4];
    for (int k = 0; k < K; ++k) {
        const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(sources[k] + offset));
        const __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        const __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        const __m128 f[4] = {
            _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)),
            _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)),
            _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)),
            _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)),
        };
        for (int q = 0; q < 4; ++q) {
            const __m128 p = _mm_mul_ps(weights[k], f[q]);
            // The first source assigns because sum starts uninitialised; the later ones add in
            // source order, which fixes the rounding.
            sum[q] = k == 0 ? p : _mm_add_ps(sum[q], p);
        }
    }
    // Halves round to even in the default rounding mode: weights of 0.5 on bytes 255 and 0 give
    // 127.5 and so 128, on 1 and 0 give 0.5 and so 0. The packs then saturate, 300 to 255 and -5
    // to 0.
    const __m128i a = _mm_packs_epi32(_mm_cvtps_epi32(sum[0]), _mm_cvtps_epi32(sum[1]));
    const __m128i b = _mm_packs_epi32(_mm_cvtps_epi32(sum[2]), _mm_cvtps_epi32(sum[3]));
    return _mm_packus_epi16(a, b);
}

// Twelve results (bytes 0..11 of w) into four destination texels.
inline __m128i CubeBlendGroup(__m128i w)
{
    // Dword k = bytes 3k .. 3k + 3.
    const __m128i ab = _mm_unpacklo_epi32(w, _mm_srli_si128(w, 3));
    const __m128i cd = _mm_unpacklo_epi32(_mm_srli_si128(w, 6), _mm_srli_si128(w, 9));
    // The window of texel 3 reaches byte 12, which belongs to the next group; the mask below
    // clears it.
    const __m128i t = _mm_unpacklo_epi64(ab, cd);
    // Fourth bytes: texel 0 repeats its byte 2, texel 1 keeps byte 3 of its window (result 6),
    // texel 2 repeats its byte 2 (result 8), texel 3 gets 0.
    const __m128i keep = _mm_set_epi32(0x00FFFFFF, 0x00FFFFFF, -1, 0x00FFFFFF);
    const __m128i raise = _mm_set_epi32(0, int(0xFF000000u), 0, int(0xFF000000u));
    // The shift moves a texel's byte 2 into its byte 3, and raise lets that through for texels 0
    // and 2 only.
    return _mm_or_si128(_mm_and_si128(t, keep), _mm_and_si128(_mm_slli_epi32(t, 8), raise));
}

template <int K>
inline void CubeBlendKernel(uint8_t* destination, const uint8_t* const* sources, const float* const* weights)
{
    __m128 w[K];
    for (int k = 0; k < K; ++k)
        w[k] = _mm_load_ps(weights[k]);
    const __m128i r0 = CubeBlendRun16<K>(sources, w, 0);
    const __m128i r1 = CubeBlendRun16<K>(sources, w, 16);
    const __m128i r2 = CubeBlendRun16<K>(sources, w, 32);
    __m128i* out = reinterpret_cast<__m128i*>(destination);
    _mm_store_si128(out + 0, CubeBlendGroup(r0));
    // Results 12..23 are the last four bytes of r0 and the first twelve of r1. The next group
    // takes 24..35 from r1 and r2, the last 36..47 from r2; surplus high bytes do not reach the
    // output.
    _mm_store_si128(out + 1, CubeBlendGroup(_mm_or_si128(_mm_srli_si128(r0, 12), _mm_slli_si128(r1, 4))));
    _mm_store_si128(out + 2, CubeBlendGroup(_mm_or_si128(_mm_srli_si128(r1, 8), _mm_slli_si128(r2, 8))));
    _mm_store_si128(out + 3, CubeBlendGroup(_mm_srli_si128(r2, 4)));
}

uint8_t CubeBlendScalarByte(const uint8_t* const* sources, const float* const* weights, int k, int i)
{
    float sum = 0.0f;
    for (int s = 0; s < k; ++s) {
        const float p = weights[s][i & 3] * float(sources[s][i]);
        sum = s == 0 ? p : sum + p;
    }
    // Rounds and overflows as the vector conversion does: a sum of 3e9 becomes the smallest
    // integer and ends as 0, whereas 40000 is clamped to 32767 and ends as 255.
    int r = _mm_cvtss_si32(_mm_set_ss(sum));
    r = r < -32768 ? -32768 : r > 32767 ? 32767 : r; // signed 16 bits
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

} // namespace

void ColourCubeBlend2(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const float* w0, const float* w1)
{
    const uint8_t* s[] = {s0, s1};
    const float* w[] = {w0, w1};
    CubeBlendKernel<2>(destination, s, w);
}

void ColourCubeBlend3(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const float* w0,
                      const float* w1, const float* w2)
{
    const uint8_t* s[] = {s0, s1, s2};
    const float* w[] = {w0, w1, w2};
    CubeBlendKernel<3>(destination, s, w);
}

void ColourCubeBlend4(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                      const uint8_t* s3, const float* w0, const float* w1, const float* w2, const float* w3)
{
    const uint8_t* s[] = {s0, s1, s2, s3};
    const float* w[] = {w0, w1, w2, w3};
    CubeBlendKernel<4>(destination, s, w);
}

void ColourCubeBlend5(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                      const uint8_t* s3, const uint8_t* s4, const float* w0, const float* w1, const float* w2,
                      const float* w3, const float* w4)
{
    const uint8_t* s[] = {s0, s1, s2, s3, s4};
    const float* w[] = {w0, w1, w2, w3, w4};
    CubeBlendKernel<5>(destination, s, w);
}

void ColourCubeBlend6(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                      const uint8_t* s3, const uint8_t* s4, const uint8_t* s5, const float* w0, const float* w1,
                      const float* w2, const float* w3, const float* w4, const float* w5)
{
    const uint8_t* s[] = {s0, s1, s2, s3, s4, s5};
    const float* w[] = {w0, w1, w2, w3, w4, w5};
    CubeBlendKernel<6>(destination, s, w);
}

void ColourCubeBlendVector(uint8_t* destination, const uint8_t* const* sources, const float* const* weights, int k)
{
    switch (k) {
    case 2: CubeBlendKernel<2>(destination, sources, weights); break;
    case 3: CubeBlendKernel<3>(destination, sources, weights); break;
    case 4: CubeBlendKernel<4>(destination, sources, weights); break;
    case 5: CubeBlendKernel<5>(destination, sources, weights); break;
    case 6: CubeBlendKernel<6>(destination, sources, weights); break;
    default: break;
    }
}

void ColourCubeBlendScalar(uint8_t* destination, const uint8_t* const* sources, const float* const* weights, int k)
{
    if (k < 2 || k > 6)
        return;
    for (int g = 0; g < 4; ++g) {
        uint8_t r[12];
        for (int j = 0; j < 12; ++j)
            r[j] = CubeBlendScalarByte(sources, weights, k, 12 * g + j);
        uint8_t* d = destination + 16 * g;
        // Result 6 appears twice, as texel 1's fourth byte and texel 2's first, as the overlapping
        // windows of CubeBlendGroup leave it.
        const uint8_t group[16] = {r[0], r[1], r[2],  r[2], r[3], r[4],  r[5],  r[6],
                                   r[6], r[7], r[8], r[8], r[9], r[10], r[11], 0};
        for (int j = 0; j < 16; ++j)
            d[j] = group[j];
    }
}
