#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <cmath>
#include <cpuid.h>
#include <cstdint>
#include <cstring>

namespace zt::audio::core::layer3 {

namespace {

struct SynthesisTables {
    float window[512]; // D x 32768
    float matrix[64][32];

    SynthesisTables()
    {
        for (int i = 0; i < 512; ++i)
            window[i] = static_cast<float>(SynthesisWindowUnits(i) * 0.5);
        for (int i = 0; i < 64; ++i)
            for (int k = 0; k < 32; ++k)
                matrix[i][k] = static_cast<float>(std::cos((16 + i) * (2 * k + 1) * 3.14159265358979323846 / 64.0));
    }
};

const SynthesisTables& Tables()
{
    static const SynthesisTables tables;
    return tables;
}

// The 16-bit path's tables: the window D x 16384 (the largest 18759) and the matrixing cosines
// x 16384, rounded to the nearest integer.
struct FixedSynthesisTables {
    int16_t window[512];
    int16_t matrix[64][32];

    FixedSynthesisTables()
    {
        for (int i = 0; i < 512; ++i)
            window[i] = static_cast<int16_t>(std::lround(SynthesisWindowUnits(i) / 4.0));
        for (int i = 0; i < 64; ++i)
            for (int k = 0; k < 32; ++k)
                matrix[i][k] = static_cast<int16_t>(
                    std::lround(16384.0 * std::cos((16 + i) * (2 * k + 1) * 3.14159265358979323846 / 64.0)));
    }
};

const FixedSynthesisTables& FixedTables()
{
    static const FixedSynthesisTables tables;
    return tables;
}

int16_t Saturate16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

// A 32-bit accumulator's bits read as a signed number.
int32_t Signed32(uint32_t v) { return static_cast<int32_t>(v); }

void SynthesizeFixed(Layer3Core& core, int channel, const float* subbands, float* out)
{
    const FixedSynthesisTables& t = FixedTables();
    int16_t* v = core.synthesisHistory16[channel];
    if (core.firstGranule) {
        std::memset(v, 0, sizeof(core.synthesisHistory16[channel]));
        core.synthesisOffset[channel] = 0;
    }
    int offset = core.synthesisOffset[channel];
    for (int slot = 0; slot < 18; ++slot) {
        int16_t s[32];
        for (int k = 0; k < 32; ++k) {
            const float scaled = subbands[32 * slot + k] * 16384.0f;
            // Nearest integer, saturated (a NaN counts as zero).
            s[k] = scaled >= 32767.0f ? int16_t(32767)
                   : scaled <= -32768.0f ? int16_t(-32768)
                   : scaled == scaled   ? static_cast<int16_t>(std::nearbyint(scaled))
                                        : int16_t(0);
        }
        offset = (offset - 64) & 1023;
        // Each product of two 16-bit values fits 32 bits; the sums wrap as a 32-bit accumulator.
        for (int i = 0; i < 64; ++i) {
            uint32_t sum = 0;
            for (int k = 0; k < 32; ++k)
                sum += uint32_t(int32_t(t.matrix[i][k]) * s[k]);
            v[offset + i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(Signed32(sum) >> 14)));
        }
        float* o = out + 32 * slot;
        for (int j = 0; j < 32; ++j) {
            uint32_t sum = 0;
            for (int i = 0; i < 8; ++i) {
                sum += uint32_t(int32_t(v[(offset + 128 * i + j) & 1023]) * t.window[64 * i + j]);
                sum += uint32_t(int32_t(v[(offset + 128 * i + 96 + j) & 1023]) * t.window[64 * i + 32 + j]);
            }
            o[j] = float(Saturate16(Signed32(sum) >> 13));
        }
    }
    core.synthesisOffset[channel] = offset;
}

} // namespace

bool ProcessorHasMmx()
{
    static const bool mmx = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __get_cpuid_max(0, nullptr) >= 1 && __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 23)) != 0;
    }();
    return mmx;
}

void Synthesize(Layer3Core& core, int channel, const float* subbands, float* out)
{
    if (core.fixedPointSynthesis) {
        SynthesizeFixed(core, channel, subbands, out);
        return;
    }
    const SynthesisTables& t = Tables();
    float* v = core.synthesisHistory[channel];
    if (core.firstGranule) {
        std::memset(v, 0, sizeof(core.synthesisHistory[channel]));
        core.synthesisOffset[channel] = 0;
    }
    int offset = core.synthesisOffset[channel];
    for (int slot = 0; slot < 18; ++slot) {
        const float* s = subbands + 32 * slot;
        offset = (offset - 64) & 1023;
        for (int i = 0; i < 64; ++i) {
            float sum = 0.0f;
            for (int k = 0; k < 32; ++k)
                sum += t.matrix[i][k] * s[k];
            v[offset + i] = sum;
        }
        float* o = out + 32 * slot;
        for (int j = 0; j < 32; ++j) {
            float sum = 0.0f;
            for (int i = 0; i < 8; ++i) {
                sum += v[(offset + 128 * i + j) & 1023] * t.window[64 * i + j];
                sum += v[(offset + 128 * i + 96 + j) & 1023] * t.window[64 * i + 32 + j];
            }
            o[j] = sum;
        }
    }
    core.synthesisOffset[channel] = offset;
}

} // namespace zt::audio::core::layer3
