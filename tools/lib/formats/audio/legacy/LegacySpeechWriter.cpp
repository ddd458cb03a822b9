/*
 * Codes 16-bit samples into the legacy speech bit stream. EncodeLegacySpeech drives the process:
 * it writes the header once, then per 432-sample frame the coefficient indices and four subframes
 * of 108 quantised pulses, all through SpeechBitWriter. While coding it runs the decoder's
 * synthesis filter on its own output, so each pulse corrects the error left by earlier ones.
 * Fields follow each other with no byte alignment, which makes the order of the writer calls part
 * of the format.
 */
#include "formats/audio/legacy/LegacySpeechWriter.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace nrtools {

// Fewer than 8 bits stay pending between calls, so even a 32-bit field needs at most 39 bits of
// the accumulator. Excess high bits of the value are masked off, and the 32-bit case is split out
// because shifting a 32-bit one by 32 is undefined.
void SpeechBitWriter::Put(uint32_t value, int bits)
{
    m_acc |= uint64_t(value & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1u))) << m_bits;
    m_bits += bits;
    while (m_bits >= 8) {
        m_bytes.push_back(uint8_t(m_acc));
        m_acc >>= 8;
        m_bits -= 8;
    }
}

// Works on a copy and leaves the pending bits in place, so calling it again returns the same
// bytes.
std::vector<uint8_t> SpeechBitWriter::Finish()
{
    std::vector<uint8_t> out = m_bytes;
    if (m_bits > 0)
        out.push_back(uint8_t(m_acc));
    return out;
}

// Takes 15 bits, so the first frame starts in the last bit of the second byte. The values 0, 0, 0,
// 63 give 00, then 7E with that top bit still open.
void SpeechBitWriter::Header(int halfRate, int v, int g, int m)
{
    Put(uint32_t(halfRate), 1);
    Put(uint32_t(v), 4);
    Put(uint32_t(g), 4);
    Put(uint32_t(m), 6);
}

void SpeechBitWriter::Coefficients(const int indices[12])
{
    for (int k = 0; k < 4; ++k)
        Put(uint32_t(indices[k]), 6);
    for (int k = 4; k < 12; ++k)
        Put(uint32_t(indices[k]), 5);
}

void SpeechBitWriter::Subframe(int lag, int pitchGain, int fixedGain)
{
    Put(uint32_t(lag), 8);
    Put(uint32_t(pitchGain), 4);
    Put(uint32_t(fixedGain), 6);
}

// The number of leading ones selects the magnitude. In table 0, two to six ones mean 2 to 6, seven
// ones announce a longer unary count, and eight are left for ModelZeroRun; table 1 needs one fewer
// in each case. For example, -3 is 11100 in table 0 and 1100 in table 1, the last bit being the
// sign. A magnitude of 2 or more selects table 1 for the next value, so the caller must pass the
// same variable along.
void SpeechBitWriter::ModelValue(int value, int* table)
{
    int magnitude = std::abs(value);
    if (*table == 0) {
        if (value == 0) {
            Put(0, 1), Put(0, 1);
        } else if (value == -1) {
            Put(0, 1), Put(1, 1);
        } else if (value == 1) {
            Put(1, 1), Put(0, 1);
        } else if (magnitude <= 6) {
            Put(1, 1), Put(1, 1);
            for (int i = 0; i < magnitude - 2; ++i)
                Put(1, 1);
            Put(0, 1);
            Put(value > 0 ? 1 : 0, 1);
        } else {
            for (int i = 0; i < 7; ++i)
                Put(1, 1);
            Put(0, 1);
            for (int i = 0; i < magnitude - 7; ++i)
                Put(1, 1);
            Put(0, 1);
            Put(value > 0 ? 1 : 0, 1);
        }
    } else {
        if (value == 0) {
            Put(0, 1), Put(0, 1);
        } else if (value == -1 || value == 1) {
            Put(0, 1), Put(1, 1), Put(value > 0 ? 1 : 0, 1);
        } else if (magnitude <= 6) {
            Put(1, 1);
            for (int i = 0; i < magnitude - 2; ++i)
                Put(1, 1);
            Put(0, 1);
            Put(value > 0 ? 1 : 0, 1);
        } else {
            for (int i = 0; i < 6; ++i)
                Put(1, 1);
            Put(0, 1);
            for (int i = 0; i < magnitude - 7; ++i)
                Put(1, 1);
            Put(0, 1);
            Put(value > 0 ? 1 : 0, 1);
        }
    }
    *table = magnitude >= 2 ? 1 : 0;
}

// The prefix is one bit longer than the escape for large values, which keeps the two apart. The
// count field has 6 bits, so n must lie in 0 to 63.
void SpeechBitWriter::ModelZeroRun(int n, int* table)
{
    for (int i = 0; i < (*table == 0 ? 8 : 7); ++i)
        Put(1, 1);
    Put(uint32_t(n), 6);
    *table = 0;
}

void SpeechBitWriter::SimpleValue(int value)
{
    if (value == -2)
        Put(1, 2); // low bits 01
    else if (value == 2)
        Put(3, 2);
    else
        Put(0, 1);
}

void FlatCoefficients(int indices[12])
{
    for (int k = 0; k < 4; ++k)
        indices[k] = 32;
    for (int k = 4; k < 12; ++k)
        indices[k] = 16; // 16 + 16 = 32
}

// The 63 in the ratio is the last header field that EncodeLegacySpeech writes; the two must change
// together. Index 0 gives 8, index 1 about 8.82 and index 33 about 203. Repeated multiplication
// can round differently from a power function.
float LegacySpeechGain(int index)
{
    float g = 8.0f;
    float ratio = 1.04f + static_cast<float>(63) * 0.001f;
    for (int i = 0; i < index; ++i)
        g = g * ratio;
    return g;
}

namespace {

// The decoder's reflection-to-direct conversion, for the encoder's own synthesis.
void ToDirect(const float r[12], float a[12])
{
    // Sends a unit impulse through the lattice filter: w is the lattice state just after the
    // impulse, and u collects the next twelve outputs.
    float w[12], u[12];
    w[0] = 1.0f;
    for (int j = 1; j < 12; ++j)
        w[j] = r[j - 1];
    for (int i = 0; i < 12; ++i) {
        float x = -r[11] * w[11];
        // Runs downwards so that w[j + 1] has been read before it is overwritten.
        for (int j = 10; j >= 0; --j) {
            x = x - r[j] * w[j];
            w[j + 1] = w[j] + r[j] * x;
        }
        w[0] = x;
        u[i] = x;
        float v = x;
        // Removes what the earlier coefficients already explain of this output; the rest is the
        // new coefficient. With only r[0] = R set, u starts -R, R * R, so a[0] = -R and a[1] = R *
        // R - R * R = 0.
        for (int j = 0; j < i; ++j)
            v = v - a[j] * u[i - 1 - j];
        a[i] = v;
    }
}

} // namespace

std::vector<uint8_t> EncodeLegacySpeech(const std::vector<int16_t>& samples)
{
    // The first coefficient's index must be below the threshold (32) for the model-mode code:
    // index 31 (-0.051587), the others 0. Pulses are chosen against the decoder's own synthesis
    // (closed loop), so the filter and its glide are accounted for.
    SpeechBitWriter w;
    w.Header(0, 0, 0, 63);
    // Rounds up, and samples past the end are read as zero: 433 samples make two frames. Empty
    // input gives the header alone, two bytes.
    size_t frames = (samples.size() + 431) / 432;
    int indices[12];
    FlatCoefficients(indices);
    indices[0] = 31;
    const float target[12] = {-0.051587f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Filter state and output history carry over from frame to frame, so they must stay outside
    // the loop.
    float reflection[12] = {};
    float memory[12] = {};
    for (size_t f = 0; f < frames; ++f) {
        w.Coefficients(indices);
        float delta[12];
        // A quarter of the remaining distance per stage. In the first frame the leading
        // coefficient moves from 0 through about -0.013, -0.026 and -0.039 to -0.0516; after that
        // the steps are practically zero.
        for (int k = 0; k < 12; ++k)
            delta[k] = (target[k] - reflection[k]) * 0.25f;
        // The direct-form coefficients of each sample of the frame.
        float a[4][12];
        for (int stage = 0; stage < 4; ++stage) {
            for (int k = 0; k < 12; ++k)
                reflection[k] += delta[k];
            ToDirect(reflection, a[stage]);
        }
        for (int s = 0; s < 4; ++s) {
            size_t base = f * 432 + size_t(s) * 108;
            float peak = 0.0f;
            for (int j = 0; j < 108; ++j) {
                size_t at = base + size_t(j);
                float v = at < samples.size() ? float(samples[at]) : 0.0f;
                peak = std::max(peak, std::fabs(v));
            }
            int gi = 0;
            // A subframe peak of 6000 needs a gain of at least 200, so the search stops at index
            // 33. Full-scale input stops at 51, before the limit of the 6-bit field.
            while (gi < 63 && peak / LegacySpeechGain(gi) > 30.0f)
                ++gi;
            float gain = LegacySpeechGain(gi);
            w.Subframe(0, 0, gi);
            int table = 0;
            for (int j = 0; j < 108; ++j) {
                size_t at = base + size_t(j);
                int n = s * 108 + j;
                // Samples 0-11, 12-23 and 24-35 of the frame use the first three stages and the
                // other 396 use the last. The index counts within the frame, not the subframe.
                const float* c = a[n < 12 ? 0 : n < 24 ? 1 : n < 36 ? 2 : 3];
                float predicted = 0.0f;
                for (int k = 0; k < 12; ++k)
                    predicted += c[k] * memory[k];
                float v = at < samples.size() ? float(samples[at]) : 0.0f;
                int q = int(std::lround((v - predicted) / gain));
                // The gain was picked from the samples, not from the prediction error, so a pulse
                // may exceed 30. The clamp also bounds the unary code: 60 takes at most 63 bits.
                q = std::max(-60, std::min(60, q));
                w.ModelValue(q, &table);
                // What the decoder will compute for this sample.
                float y = gain * float(q);
                // Adds the products to the pulse one by one instead of reusing the predicted sum,
                // since float rounding depends on the order of additions.
                for (int k = 0; k < 12; ++k)
                    y += c[k] * memory[k];
                for (int k = 11; k > 0; --k)
                    memory[k] = memory[k - 1];
                memory[0] = y;
            }
        }
    }
    return w.Finish();
}

} // namespace nrtools
