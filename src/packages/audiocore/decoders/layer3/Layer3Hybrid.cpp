/*
 * Turns a granule's requantised lines into subband samples in two stages. The stereo stage works
 * on both channels' lines while short blocks are still stored window after window; the filter
 * stage then takes one channel at a time, interleaves those windows, and transforms and overlaps
 * each subband. That order matters, because the filter changes the lines in place and the stereo
 * stage's band arithmetic would no longer fit them. Both stages read one set of constant tables,
 * and what passes from one granule to the next here is each channel's overlap history in the core.
 */
#include "packages/audiocore/decoders/layer3/Layer3Hybrid.h"

#include "packages/audiocore/decoders/layer3/Layer3Tables.h"
#include "packages/audiocore/MixPrimitives.h"

#include <cmath>
#include <cstring>
#include <immintrin.h>

namespace zt::audio::core::layer3 {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Marks a line without an intensity position. It is one above the highest MPEG-1 position, 6, and
// fits a byte, so memset can fill the position map with it.
constexpr int kNotIntensity = 7;

struct HybridTables {
    float cs[8], ca[8];
    // A row is 36 floats, 144 bytes, a multiple of 16 but not of 32. Every row therefore suits the
    // aligned four-lane loads, while the eight-lane loads have to be unaligned ones.
    alignas(16) float longCos[18][36]; // the 36-point inverse MDCT's kernel, [k][i]
    float shortCos[6][12];             // the 12-point kernel
    alignas(16) float windows[4][36];  // block types 0-3 (type 2: the 12-point window in 0-11)
    float ratio[16];        // MPEG-1 intensity ratios (7 and above never read)
    float intensityScale[2][32];

    HybridTables()
    {
        // Each pair satisfies cs^2 + ca^2 = 1, so the alias butterfly is a rotation. For c = -0.6,
        // d = sqrt(1.36) = 1.1662, which gives cs = 0.8575 and ca = -0.5145.
        static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (int i = 0; i < 8; ++i) {
            double d = std::sqrt(1.0 + c[i] * c[i]);
            cs[i] = static_cast<float>(1.0 / d);
            ca[i] = static_cast<float>(c[i] / d);
        }
        for (int k = 0; k < 18; ++k)
            for (int i = 0; i < 36; ++i)
                longCos[k][i] = static_cast<float>(std::cos(kPi / 72.0 * (2 * i + 1 + 18) * (2 * k + 1)));
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 12; ++i)
                shortCos[k][i] = static_cast<float>(std::cos(kPi / 24.0 * (2 * i + 1 + 6) * (2 * k + 1)));
        for (int i = 0; i < 36; ++i) {
            float s36 = static_cast<float>(std::sin(kPi / 36.0 * (i + 0.5)));
            windows[0][i] = s36;
            // The second half is shaped to meet a short block: flat for 18-23, a short sine fall
            // for 24-29, then zero. In the overlap, outputs 24-29 meet the rise of the next
            // block's first short window at 6-11, and the squares of the two windows add up to 1.
            windows[1][i] = i < 18 ? s36
                            : i < 24 ? 1.0f
                            : i < 30 ? static_cast<float>(std::sin(kPi / 12.0 * (i - 18 + 0.5)))
                                     : 0.0f;
            // The mirror image of type 1: its first half meets the tail a short block left in the
            // history, and its second half is the normal long fall.
            windows[3][i] = i < 6    ? 0.0f
                            : i < 12 ? static_cast<float>(std::sin(kPi / 12.0 * (i - 6 + 0.5)))
                            : i < 18 ? 1.0f
                                     : s36;
            windows[2][i] = i < 12 ? static_cast<float>(std::sin(kPi / 12.0 * (i + 0.5))) : 0.0f;
        }
        // tan(p * 15 degrees) is the left to right ratio. At p = 6 the tangent has no finite
        // value, so a large finite number is used, which sends practically everything to the left
        // and keeps the arithmetic finite.
        for (int p = 0; p < 16; ++p)
            ratio[p] = p == 6 ? 1e11f : static_cast<float>(std::tan(p * kPi / 12.0));
        for (int i = 0; i < 32; ++i) {
            intensityScale[0][i] = static_cast<float>(std::pow(2.0, -i / 4.0));
            intensityScale[1][i] = static_cast<float>(std::pow(2.0, -i / 2.0));
        }
    }
};

const HybridTables& Tables()
{
    // Constructed on the first call; the language makes concurrent first calls wait for that one
    // construction, and the tables are const afterwards.
    static const HybridTables tables;
    return tables;
}

// The float nearest 1/sqrt(2).
constexpr float kMidSide = 0.70710678f;

// Searches [from, to) downwards and returns an absolute index, or -1 if all lines are zero or the
// range is empty. Callers rely on -1 being below every line index.
int HighestNonZero(const float* lines, int from, int to)
{
    for (int i = to - 1; i >= from; --i)
        if (lines[i] != 0.0f)
            return i;
    return -1;
}

// The long block's 36 outputs of one subband on eight lanes (AVX): each lane sums its 18
// products in the order the four-lane loop does, so the same bits.
__attribute__((target("avx"))) void LongBlockAvx(const HybridTables& t, const float* x, const float* w, float* y)
{
    // Four registers of eight hold outputs 0-31, and the four-lane register below holds the
    // remaining 32-35.
    __m256 acc[4];
#pragma GCC unroll 4
    for (auto& a : acc)
        a = _mm256_setzero_ps();
    __m128 last = _mm_setzero_ps();
    for (int k = 0; k < 18; ++k) {
        // Multiply and add stay separate operations: a fused one would round once instead of twice
        // and could differ in the last bit from the four-lane path.
        const __m256 xk = _mm256_set1_ps(x[k]);
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q)
            acc[q] = _mm256_add_ps(acc[q], _mm256_mul_ps(xk, _mm256_loadu_ps(t.longCos[k] + 8 * q)));
        last = _mm_add_ps(last, _mm_mul_ps(_mm256_castps256_ps128(xk), _mm_load_ps(t.longCos[k] + 32)));
    }
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q)
        _mm256_storeu_ps(y + 8 * q, _mm256_mul_ps(acc[q], _mm256_loadu_ps(w + 8 * q)));
    _mm_storeu_ps(y + 32, _mm_mul_ps(last, _mm_load_ps(w + 32)));
}

} // namespace

// Without intensity coding this is a plain mid/side pass or nothing at all. With it, a first pass
// gives every line a position or the marker, and the final loop then converts line by line; marked
// lines fall back to mid/side if that is on and otherwise stay as they are.
void StereoProcess(Layer3Core& core, int granule, float* left, float* right)
{
    const StreamParams& st = core.stream;
    const bool joint = st.channelMode == 1;
    const bool midSide = joint && (st.modeExtension & 2);
    const bool intensity = joint && (st.modeExtension & 1);
    if (!intensity) {
        if (midSide)
            for (int i = 0; i < kGranuleLines; ++i) {
                float l = left[i], r = right[i];
                left[i] = (l + r) * kMidSide;
                right[i] = (l - r) * kMidSide;
            }
        return;
    }

    const HybridTables& t = Tables();
    // Positions travel as the right channel's scale factors, so those must still be this granule's
    // when this runs.
    const ChannelSideInfo& s = core.side[granule][1];
    const uint8_t* sf = core.scaleFactors[1];
    const uint16_t* longBounds = kLongBoundaries[st.rateIndex];
    const uint8_t* shortBounds = kShortBoundaries[st.rateIndex];
    uint8_t* pos = core.intensityPositions;
    std::memset(pos, kNotIntensity, kGranuleLines);

    auto setLongBand = [&](int band, int p) {
        for (int i = longBounds[band]; i < longBounds[band + 1]; ++i)
            pos[i] = static_cast<uint8_t>(p);
    };
    auto setShortBand = [&](int band, int window, int p) {
        int width = shortBounds[band + 1] - shortBounds[band];
        int start = 3 * shortBounds[band] + window * width;
        for (int i = 0; i < width; ++i)
            pos[start + i] = static_cast<uint8_t>(p);
    };
    auto shortBandHasNonZero = [&](int band, int window) {
        int width = shortBounds[band + 1] - shortBounds[band];
        int start = 3 * shortBounds[band] + window * width;
        return HighestNonZero(right, start, start + width) >= 0;
    };

    const bool shortBlock = s.windowSwitching && s.blockType == 2;
    if (!shortBlock) {
        // Only bands starting above the right channel's last nonzero line are intensity-coded. An
        // all-zero right channel gives -1, so coding starts at band 0.
        int last = HighestNonZero(right, 0, kGranuleLines);
        int band = 0;
        while (band < kLongBands && longBounds[band] <= last)
            ++band;
        for (int b = band; b <= 20; ++b)
            setLongBand(b, sf[b]);
        // The lines above band 20 reuse its position. If band 20 was not given one, it still holds
        // the marker, and so do they.
        int band20 = pos[longBounds[20]];
        for (int i = longBounds[21]; i < kGranuleLines; ++i)
            pos[i] = static_cast<uint8_t>(band20);
    } else {
        const int firstBand = s.mixedBlock ? 3 : 0;
        bool anyShortNonZero = false;
        // Each window finds its own limit, so the same band can be intensity-coded in one window
        // and not in another. An empty window leaves highest at firstBand - 1 and starts at
        // firstBand.
        for (int w = 0; w < 3; ++w) {
            int highest = firstBand - 1;
            for (int b = 12; b >= firstBand; --b)
                if (shortBandHasNonZero(b, w)) {
                    highest = b;
                    break;
                }
            if (highest >= firstBand)
                anyShortNonZero = true;
            for (int b = highest + 1; b <= 11; ++b)
                setShortBand(b, w, sf[ShortScaleFactor(w, b)]);
            // Band 12 copies band 11's position in the same window, which is the marker when band
            // 11 holds the window's last nonzero line.
            if (highest < 12) {
                int width11 = shortBounds[12] - shortBounds[11];
                setShortBand(12, w, pos[3 * shortBounds[11] + w * width11]);
            }
        }
        // The long bands of a mixed block come below all short ones, so they qualify only when
        // every short window of the right channel is zero.
        if (s.mixedBlock && !anyShortNonZero) {
            int last = HighestNonZero(right, 0, 36);
            int longCount = st.lowRate ? 6 : 8;
            for (int b = 0; b < longCount; ++b)
                if (longBounds[b] > last)
                    setLongBand(b, sf[b]);
        }
    }

    const int scaleRow = s.scalefacCompress & 1;
    for (int i = 0; i < kGranuleLines; ++i) {
        int p = pos[i];
        // MPEG-1 positions above 6 are not valid: such lines are not intensity-coded.
        if (!st.lowRate && p > 6)
            p = kNotIntensity;
        if (p == kNotIntensity) {
            if (midSide) {
                float l = left[i], r = right[i];
                left[i] = (l + r) * kMidSide;
                right[i] = (l - r) * kMidSide;
            }
            continue;
        }
        float l = left[i];
        if (!st.lowRate) {
            // The carrier is split so that left + right gives it back, up to rounding: p = 3 has
            // ratio 1 and halves it, p = 0 puts all of it in the right channel.
            float k = t.ratio[p];
            float r = l / (1.0f + k);
            right[i] = r;
            left[i] = r * k;
        } else if (p == 0) {
            right[i] = l;
        } else if (p & 1) {
            // Odd positions attenuate the left channel, even ones the right. In row 0, p = 3
            // scales the left by 2^(-2/4) = 0.7071, and p = 4 scales the right by the same factor.
            left[i] = l * t.intensityScale[scaleRow][(p + 1) / 2];
            right[i] = l;
        } else {
            right[i] = l * t.intensityScale[scaleRow][p / 2];
        }
    }
}

// Must run once per channel for each granule, in stream order, because every call consumes the
// previous call's history and replaces it.
void HybridFilter(Layer3Core& core, int channel, int granule, float* lines, float* out)
{
    const HybridTables& t = Tables();
    const ChannelSideInfo& s = core.side[granule][channel];
    const uint8_t* shortBounds = kShortBoundaries[core.stream.rateIndex];
    const bool shortBlock = s.windowSwitching && s.blockType == 2;
    const bool mixed = shortBlock && s.mixedBlock;

    if (shortBlock) {
        float tmp[kGranuleLines];
        int firstBand = mixed ? 3 : 0;
        for (int b = firstBand; b < kShortBands; ++b) {
            int width = shortBounds[b + 1] - shortBounds[b];
            int base = 3 * shortBounds[b];
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < width; ++i)
                    tmp[base + 3 * i + j] = lines[base + j * width + i];
        }
        int from = 3 * shortBounds[firstBand];
        std::memcpy(lines + from, tmp + from, sizeof(float) * (kGranuleLines - from));
    }

    // Butterflies run only between neighbouring long-transformed subbands: all 31 boundaries of a
    // long block, the one between subbands 0 and 1 of a mixed block, none in a pure short block.
    const int boundaries = shortBlock ? (mixed ? 1 : 0) : 31;
    for (int sb = 1; sb <= boundaries; ++sb)
        for (int i = 0; i < 8; ++i) {
            float bu = lines[18 * sb - 1 - i];
            float bd = lines[18 * sb + i];
            lines[18 * sb - 1 - i] = bu * t.cs[i] - bd * t.ca[i];
            lines[18 * sb + i] = bd * t.cs[i] + bu * t.ca[i];
        }

    float* history = core.hybridHistory[channel];
    const bool eightLanes = UseAvx();
    for (int sb = 0; sb < 32; ++sb) {
        const float* x = lines + 18 * sb;
        float y[36];
        // The two lowest subbands of a mixed block take the long transform with the normal window,
        // type 0, although the block type is 2.
        const bool longHere = !shortBlock || (mixed && sb < 2);
        if (longHere) {
            // Four outputs per vector; each lane sums its 18 products in the same order as a
            // plain loop over k would, so the results are the same to the bit.
            const float* w = t.windows[shortBlock ? 0 : s.blockType];
            // A subband without a nonzero line (the top of most spectra) transforms to +0 in
            // every output: each product is a zero, their sum from +0 is +0, and the windows are
            // not negative. Writing the zeros is the same to the bit as computing them.
            bool silent = true;
            for (int k = 0; k < 18 && silent; ++k)
                silent = x[k] == 0.0f;
            if (silent) {
                for (float& v : y)
                    v = 0.0f;
            } else if (eightLanes) {
                LongBlockAvx(t, x, w, y);
            } else {
                __m128 acc[9];
#pragma GCC unroll 9
                for (auto& a : acc)
                    a = _mm_setzero_ps();
                for (int k = 0; k < 18; ++k) {
                    const __m128 xk = _mm_set1_ps(x[k]);
#pragma GCC unroll 9
                    for (int q = 0; q < 9; ++q)
                        acc[q] = _mm_add_ps(acc[q], _mm_mul_ps(xk, _mm_load_ps(t.longCos[k] + 4 * q)));
                }
#pragma GCC unroll 9
                for (int q = 0; q < 9; ++q)
                    _mm_storeu_ps(y + 4 * q, _mm_mul_ps(acc[q], _mm_load_ps(w + 4 * q)));
            }
        } else {
            for (float& v : y)
                v = 0.0f;
            const float* w = t.windows[2];
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 12; ++i) {
                    float sum = 0.0f;
                    for (int k = 0; k < 6; ++k)
                        sum += x[3 * k + j] * t.shortCos[k][i];
                    // The three 12-point outputs start at 6, 12 and 18 and overlap by six, so they
                    // are added; 0-5 and 30-35 stay zero.
                    y[6 + 6 * j + i] += sum * w[i];
                }
        }
        // Silent subbands pass through here too, since the previous granule's tail still has to
        // come out. The old history value is read before the new tail replaces it, and the tail is
        // stored without the sign change, which applies only to the finished sample.
        float* h = history + 18 * sb;
        for (int i = 0; i < 18; ++i) {
            float v = y[i] + h[i];
            h[i] = y[18 + i];
            // Frequency inversion: odd time samples of odd subbands change sign.
            if ((sb & 1) && (i & 1))
                v = -v;
            out[32 * i + sb] = v;
        }
    }
}

} // namespace zt::audio::core::layer3
