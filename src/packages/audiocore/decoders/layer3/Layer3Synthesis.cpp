#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/Layer3Tables.h"

#include <cmath>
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

} // namespace

void Synthesize(Layer3Core& core, int channel, const float* subbands, float* out)
{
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
