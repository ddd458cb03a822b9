/*
 * Encodes 16-bit samples as 4-bit ADPCM by trying every filter and shift pair on each 28-sample
 * unit and keeping the one with the least squared error. The trials reproduce the decoder's
 * arithmetic, and the winner's last two outputs go into the caller's LegacyXaState as the starting
 * point of the next unit. Raw chunks are built separately and leave that state alone.
 */
#include "formats/audio/legacy/LegacyXaEncoder.h"

#include <cmath>

namespace nrtools {

namespace {

// Weights of the previous sample and the one before it. Filter 0 predicts nothing; filter 2 after
// 90, 100 predicts 179.6875 - 73.125 = 106.5625.
constexpr float kK0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
constexpr float kK1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};

} // namespace

std::vector<uint8_t> LegacyXaBlock(int filter, int shift, const int8_t codes[28])
{
    std::vector<uint8_t> out(15);
    out[0] = static_cast<uint8_t>((filter & 15) << 4 | (shift & 15));
    // The earlier code of a pair takes the high nibble, in two's complement: 3 and -2 pack to 3E.
    for (int i = 0; i < 28; i += 2)
        out[1 + i / 2] = static_cast<uint8_t>((codes[i] & 15) << 4 | (codes[i + 1] & 15));
    return out;
}

std::vector<uint8_t> LegacyXaRawChunk(int16_t history1, int16_t history2, const int16_t samples[28])
{
    // The encoder's block headers have a high nibble of 0 to 3, so none of them can equal this
    // marker.
    std::vector<uint8_t> out{0xEE};
    auto put = [&](int16_t v) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    put(history1);
    put(history2);
    for (int i = 0; i < 28; ++i)
        put(samples[i]);
    return out;
}

// Because a partial last unit is padded, a signal may be split over several calls only at
// multiples of 28 samples.
std::vector<uint8_t> EncodeLegacyXa(const std::vector<int16_t>& samples, LegacyXaState* state)
{
    std::vector<uint8_t> out;
    size_t units = (samples.size() + 27) / 28;
    for (size_t u = 0; u < units; ++u) {
        float s[28];
        for (int i = 0; i < 28; ++i) {
            size_t at = u * 28 + size_t(i);
            s[i] = at < samples.size() ? float(samples[at]) : 0.0f;
        }
        double bestError = -1.0;
        int bestFilter = 0, bestShift = 0;
        int8_t bestCodes[28] = {};
        float bestH1 = 0.0f, bestH2 = 0.0f;
        for (int f = 0; f < 4; ++f) {
            for (int h = 0; h <= 12; ++h) {
                // Step size of one code: 4096 at shift 0 down to 1 at shift 12. Small shifts reach
                // far, large ones resolve finely.
                const float unit = float(1 << (12 - h));
                float x1 = state->history1, x2 = state->history2;
                double error = 0.0;
                int8_t codes[28];
                for (int i = 0; i < 28; ++i) {
                    float predicted = kK0[f] * x1 + kK1[f] * x2;
                    float c = std::nearbyint((s[i] - predicted) / unit);
                    if (c < -8.0f)
                        c = -8.0f;
                    if (c > 7.0f)
                        c = 7.0f;
                    codes[i] = int8_t(c);
                    float x = predicted + c * unit;
                    error += double(s[i] - x) * double(s[i] - x);
                    // The older value has to move first, or both histories would hold the new
                    // sample.
                    x2 = x1;
                    x1 = x;
                }
                // Strictly less, so a tie keeps the earlier pair: silence after zero history stays
                // at filter 0, shift 0.
                if (bestError < 0.0 || error < bestError) {
                    bestError = error;
                    bestFilter = f;
                    bestShift = h;
                    for (int i = 0; i < 28; ++i)
                        bestCodes[i] = codes[i];
                    bestH1 = x1;
                    bestH2 = x2;
                }
            }
        }
        auto block = LegacyXaBlock(bestFilter, bestShift, bestCodes);
        out.insert(out.end(), block.begin(), block.end());
        state->history1 = bestH1;
        state->history2 = bestH2;
    }
    return out;
}

} // namespace nrtools
