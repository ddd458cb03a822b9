/*
 * Codes a 16-bit recording into ADPCM blocks and lays them out behind the header and tables. For
 * each block Best runs Try over the coefficient pairs and shifts and keeps the closest result;
 * EncodeGranularBlock packs its codes, while DecodedGranularRecording returns its decoded samples,
 * so both agree on the choice.
 */
#include "formats/granular/GranularImageWriter.h"

#include <cmath>
#include <cstring>

namespace nrtools {
namespace {

// The decoder's coefficient pairs and code scales, in its float arithmetic, so that the encoder's
// reconstruction is what the decoder computes.
const float kK0[4] = {0.0f, 60.0f / 64, 115.0f / 64, 98.0f / 64};
const float kK1[4] = {0.0f, 0.0f, -52.0f / 64, -55.0f / 64};

// The low four bits of a header sample's place hold the pair or shift, so they are cleared here as
// well: 0x1234 counts as 0x1230.
float HeaderValue(int16_t s) { return float(int16_t(uint16_t(s) & 0xFFF0)) / 32768.0f; }

struct Trial {
    double error = 0.0;
    int8_t codes[30] = {};
    float decoded[32] = {};
};

// Codes a block with one pair and shift. Prediction runs on the reconstructed samples x1 and x2,
// not on the input, because the decoder has nothing else to predict from.
Trial Try(const int16_t* in, int pair, int shift)
{
    Trial t;
    // Shift 0 makes a code step 1/8, or 4096 in 16-bit units; shift 12 makes it 1/32768, a single
    // unit.
    const float scale = 1.0f / float(8 << shift);
    float x2 = HeaderValue(in[0]);
    float x1 = HeaderValue(in[1]);
    t.decoded[0] = x2;
    t.decoded[1] = x1;
    for (int i = 2; i < 32; ++i) {
        const float predicted = kK0[pair] * x1 + kK1[pair] * x2;
        const float target = float(in[i]) / 32768.0f;
        long v = std::lround((target - predicted) / scale);
        // A code is a signed four-bit number, so larger steps saturate and the remainder shows up
        // in the error.
        v = v < -8 ? -8 : (v > 7 ? 7 : v);
        const float x = predicted + float(v) * scale;
        t.codes[i - 2] = int8_t(v);
        t.decoded[i] = x;
        t.error += double(x - target) * double(x - target);
        x2 = x1;
        x1 = x;
    }
    for (int i = 0; i < 2; ++i)
        t.error += std::pow(double(t.decoded[i]) - in[i] / 32768.0, 2);
    return t;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Tries 4 pairs with 13 shifts. The strict comparison keeps the earlier candidate on a tie, so a
// silent block gets pair 0 and shift 0.
void Best(const int16_t* samples, int count, int* pair, int* shift, Trial* best)
{
    int16_t in[32] = {};
    for (int i = 0; i < 32 && i < count; ++i)
        in[i] = samples[i];
    bool first = true;
    for (int p = 0; p < 4; ++p)
        for (int h = 0; h <= 12; ++h) {
            const Trial t = Try(in, p, h);
            if (first || t.error < best->error) {
                *best = t;
                *pair = p;
                *shift = h;
                first = false;
            }
        }
}

} // namespace

std::vector<uint8_t> EncodeGranularBlock(const int16_t* samples, int count)
{
    int pair = 0;
    int shift = 0;
    Trial t;
    Best(samples, count, &pair, &shift, &t);
    int16_t s0 = count > 0 ? samples[0] : 0;
    int16_t s1 = count > 1 ? samples[1] : 0;
    std::vector<uint8_t> b(19, 0);
    b[0] = uint8_t((pair & 0xF) | (uint16_t(s0) & 0xF0));
    b[1] = uint8_t(uint16_t(s0) >> 8);
    b[2] = uint8_t((shift & 0xF) | (uint16_t(s1) & 0xF0));
    b[3] = uint8_t(uint16_t(s1) >> 8);
    // The mask keeps the two's complement nibble: code -3 is stored as 0xD.
    for (int r = 0; r < 15; ++r)
        b[size_t(4 + r)] = uint8_t((t.codes[2 * r] & 0xF) << 4 | (t.codes[2 * r + 1] & 0xF));
    return b;
}

std::vector<uint8_t> WriteGranularImage(const GranularImageSpec& spec)
{
    std::vector<uint8_t> out = {'M', 'r', 'v', 'n', '2', 0, 0, 0};
    uint32_t bits;
    std::memcpy(&bits, &spec.lowSpeed, 4);
    PutU32(out, bits);
    std::memcpy(&bits, &spec.highSpeed, 4);
    PutU32(out, bits);
    // Both counts are intervals, one less than the table's entries; an empty table is written as
    // 0.
    PutU32(out, uint32_t(spec.speedTable.empty() ? 0 : spec.speedTable.size() - 1));
    PutU32(out, uint32_t(spec.grainTable.empty() ? 0 : spec.grainTable.size() - 1));
    PutU32(out, uint32_t(spec.samples.size()));
    PutU32(out, spec.sampleRate);
    for (uint32_t v : spec.speedTable)
        PutU32(out, v);
    for (uint32_t v : spec.grainTable)
        PutU32(out, v);
    // The last block may be short and is padded with zeros, while the header keeps the true count:
    // 33 samples give two blocks.
    for (size_t at = 0; at < spec.samples.size(); at += 32) {
        const auto block = EncodeGranularBlock(spec.samples.data() + at, int(spec.samples.size() - at));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

std::vector<float> DecodedGranularRecording(const GranularImageSpec& spec)
{
    std::vector<float> out;
    for (size_t at = 0; at < spec.samples.size(); at += 32) {
        int pair = 0;
        int shift = 0;
        Trial t;
        Best(spec.samples.data() + at, int(spec.samples.size() - at), &pair, &shift, &t);
        // Drops the padding of a short last block, so the result is as long as the recording.
        for (int i = 0; i < 32 && at + size_t(i) < spec.samples.size(); ++i)
            out.push_back(t.decoded[i]);
    }
    return out;
}

} // namespace nrtools
