/*
 * Turns a packed bit stream into speech samples by building an excitation signal frame by frame
 * and filtering it in place. Setup points the bit reader at the data; Deliver then calls
 * DecodeFrame whenever the current frame is used up and copies out what the caller wants. The
 * excitation array holds past excitation for pitch prediction, the frame being built and the
 * output waiting for delivery. Gains, reflection coefficients and filter memory carry over between
 * frames, and across setups too unless headerFlag makes Setup read a header that resets them.
 */
#include "packages/audiocore/legacy/Sonk9SpeechDecoder.h"

#include <cstring>

namespace Sonk9 {

namespace {

constexpr float kUpper[31] = {0.051587f,  0.103175f,  0.154762f,  0.206349f,  0.2579370f, 0.309524f,  0.3611110f,
                              0.412698f,  0.464286f,  0.5158730f, 0.567460f,  0.619048f,  0.6706350f, 0.6986110f,
                              0.7244050f, 0.7501980f, 0.7759920f, 0.8017860f, 0.8275790f, 0.8533730f, 0.8791670f,
                              0.9049600f, 0.9307540f, 0.9516370f, 0.9580850f, 0.9645340f, 0.9709820f, 0.9774310f,
                              0.9838790f, 0.9903270f, 0.9967760f};

// Odd-symmetric about index 32: 33 gives 0.051587 and 31 gives -0.051587. Indices 0 and 32 stay 0.
struct ReflectionTable {
    float t[64] = {};
    ReflectionTable()
    {
        for (int k = 1; k <= 31; ++k) {
            t[32 + k] = kUpper[k - 1];
            t[32 - k] = -kUpper[k - 1];
        }
    }
};
const ReflectionTable g_table;

constexpr int kSubframe = SpeechDecoder::kSubframe;

} // namespace

float SpeechReflectionValue(int index)
{
    return index >= 0 && index < 64 ? g_table.t[index] : 0.0f;
}

// Runs the lattice filter on a unit impulse, then solves for the direct-form coefficients with the
// same response. With r[0] = 0.5 and the rest 0, u starts -0.5, 0.25 and a becomes -0.5, 0, 0 and
// so on.
void ReflectionToDirect(const float r[12], float a[12])
{
    float w[12];
    float u[12];
    w[0] = 1.0f;
    for (int j = 1; j < 12; ++j)
        w[j] = r[j - 1];
    for (int i = 0; i < 12; ++i) {
        float x = -r[11] * w[11];
        // Goes downwards so that w[j] still holds the previous step's value when it is read; w[j +
        // 1] has been used by then and can be overwritten.
        for (int j = 10; j >= 0; --j) {
            x = x - r[j] * w[j];
            w[j + 1] = w[j] + r[j] * x;
        }
        w[0] = x;
        u[i] = x;
        // Removes what the coefficients found so far already contribute to response sample i; the
        // rest is a[i].
        float v = x;
        for (int j = 0; j < i; ++j)
            v = v - a[j] * u[i - 1 - j];
        a[i] = v;
    }
}

void SpeechDecoder::StartBits(const uint8_t* at)
{
    bytes = at;
    bitBuffer = 0;
    bitCount = 0;
    if (bytes < end) {
        bitBuffer = *bytes++;
    }
    bitCount = 8;
}

// Takes the lowest bits first. At least 8 bits are buffered on entry and again on exit, so n must
// not exceed 8.
uint32_t SpeechDecoder::ReadBits(int n)
{
    uint32_t v = bitBuffer & ((1u << n) - 1u);
    bitBuffer >>= n;
    bitCount -= n;
    while (bitCount < 8) {
        uint32_t next = bytes < end ? *bytes : 0u; // past the data: zero bits
        if (bytes < end)
            ++bytes;
        bitBuffer |= next << bitCount;
        bitCount += 8;
    }
    return v;
}

void SpeechDecoder::ReadHeader()
{
    halfRate = static_cast<uint8_t>(ReadBits(1));
    threshold = 32 - static_cast<int>(ReadBits(4));
    // The first gain is 8 to 128 in steps of 8, and each later one grows by a fixed ratio of 1.04
    // to 1.103.
    gains[0] = static_cast<float>((ReadBits(4) + 1) * 8);
    float ratio = 1.04f + static_cast<float>(ReadBits(6)) * 0.001f;
    for (int i = 1; i < 64; ++i)
        gains[i] = gains[i - 1] * ratio;
    std::memset(reflection, 0, sizeof(reflection));
    std::memset(memory, 0, sizeof(memory));
    std::memset(excitation, 0, sizeof(float) * kHistory);
}

int SpeechDecoder::Setup(const uint8_t* data, uint32_t size, uint32_t value, int32_t samples)
{
    if (!data || remaining > 0)
        return -1;
    remaining = samples;
    setupValue = value;
    // Drops any tail of the last decoded frame that the earlier setup's sample count left
    // undelivered.
    frameLeft = 0;
    end = data + size;
    const uint8_t* at = data;
    if (patchFraming) {
        marker = at;
        pendingPatch = at < end && *at == 0xEE;
        if (at < end)
            ++at;
    }
    StartBits(at);
    if (headerFlag)
        ReadHeader();
    return 0;
}

void SpeechDecoder::DecodeFrame()
{
    float next[12];
    int firstIndex = 0;
    for (int k = 0; k < 4; ++k) {
        int index = static_cast<int>(ReadBits(6));
        if (k == 0)
            firstIndex = index;
        next[k] = g_table.t[index];
    }
    // Five bits reach only the middle of the table, indices 16 to 47, so these coefficients stay
    // within -0.750198 and 0.724405.
    for (int k = 4; k < 12; ++k)
        next[k] = g_table.t[16 + ReadBits(5)];
    float delta[12];
    for (int k = 0; k < 12; ++k)
        delta[k] = (next[k] - reflection[k]) * 0.25f;
    // One choice for all four subframes: a low first index selects the variable-length codes,
    // others the three-level code.
    const bool model = firstIndex < threshold;

    for (int s = 0; s < 4; ++s) {
        int lag = static_cast<int>(ReadBits(8));
        float pitchGain = static_cast<float>(ReadBits(4)) * (1.0f / 15.0f);
        float fixedGain = gains[ReadBits(6)];
        int step = 1, parity = 0;
        bool zeroFlag = false;
        // Only every second position is coded, starting at parity; the rest are interpolated or
        // left zero.
        if (halfRate) {
            parity = static_cast<int>(ReadBits(1));
            zeroFlag = ReadBits(1) != 0;
            step = 2;
        }
        float e[kSubframe + 10] = {}; // e[5 + i] is position i; five zeros each side
        float* ex = e + 5;
        int table = 0;
        int position = parity;
        while (position < kSubframe) {
            if (!model) {
                int v = 0;
                // Bit 0 means 0, bits 1 then 0 mean -2, and 1 then 1 mean 2. The peek relies on
                // ReadBits keeping 8 bits buffered.
                if ((bitBuffer & 3u) == 1u) {
                    v = -2;
                    ReadBits(2);
                } else if ((bitBuffer & 3u) == 3u) {
                    v = 2;
                    ReadBits(2);
                } else {
                    ReadBits(1);
                }
                ex[position] = static_cast<float>(v);
                position += step;
                continue;
            }
            int value = 0;
            int nextTable = 0;
            bool zeroRun = false;
            bool escape = false;
            if (table == 0) {
                uint32_t b1 = ReadBits(1);
                uint32_t b2 = ReadBits(1);
                if (!b1 && !b2) {
                    value = 0;
                } else if (!b1 && b2) {
                    value = -1;
                } else if (b1 && !b2) {
                    value = 1;
                } else {
                    // Counts ones up to a zero or six. Bits 1 1, then 1 0, then sign 1 give ones =
                    // 1 and value 3. A magnitude of 2 or more selects the other table for the next
                    // value, where large values cost one bit less.
                    int ones = 0;
                    while (ones < 6 && ReadBits(1))
                        ++ones;
                    if (ones <= 4) {
                        value = ReadBits(1) ? 2 + ones : -(2 + ones);
                        nextTable = 1;
                    } else if (ones == 5) {
                        escape = true;
                    } else {
                        zeroRun = true;
                    }
                }
            } else {
                if (!ReadBits(1)) {
                    if (!ReadBits(1))
                        value = 0;
                    else
                        value = ReadBits(1) ? 1 : -1;
                } else {
                    int ones = 0;
                    while (ones < 6 && ReadBits(1))
                        ++ones;
                    if (ones <= 4) {
                        value = ReadBits(1) ? 2 + ones : -(2 + ones);
                        nextTable = 1;
                    } else if (ones == 5) {
                        escape = true;
                    } else {
                        zeroRun = true;
                    }
                }
            }
            if (escape) {
                int ones = 0;
                while (ones < 64 && ReadBits(1))
                    ++ones;
                value = ReadBits(1) ? 7 + ones : -(7 + ones);
                nextTable = 1;
            }
            if (zeroRun) {
                int n = static_cast<int>(ReadBits(6)) + 7;
                int limit = (kSubframe - position) / step;
                if (n > limit)
                    n = limit;
                for (int i = 0; i < n; ++i)
                    ex[position + i * step] = 0.0f;
                // Advances even when the limit is 0, as at position 107 with step 2, so the loop
                // ends.
                position += (n > 0 ? n : 1) * step;
                table = 0;
                continue;
            }
            ex[position] = static_cast<float>(value);
            position += step;
            table = nextTable;
        }
        if (halfRate) {
            if (!zeroFlag) {
                // The taps lie at odd distances, so they read coded positions only, and the
                // padding covers the reach of 5 past either end.
                for (int q = 1 - parity; q < kSubframe; q += 2)
                    ex[q] = 0.5973859429f * (ex[q - 1] + ex[q + 1]) - 0.1145915613f * (ex[q - 3] + ex[q + 3]) +
                            0.0180326793f * (ex[q - 5] + ex[q + 5]);
                fixedGain *= 0.5f;
            }
        }
        // The first subframe has just 324 samples behind it: 108 + 216 lands exactly on
        // excitation[0]. Later subframes have at least 432, enough for a lag of 255.
        if (s == 0 && lag > kMaxLag)
            lag = kMaxLag;
        float* x = excitation + kHistory + kSubframe * s;
        for (int j = 0; j < kSubframe; ++j)
            x[j] = fixedGain * ex[j] + pitchGain * x[j - (kSubframe + lag)];
    }
    // The frame's last 324 excitation samples become the history; synthesis then runs over the
    // frame in place.
    std::memmove(excitation, excitation + kFrame, sizeof(float) * kHistory);
    // Pitch prediction needs unfiltered excitation, so the history has to be saved before the
    // filter overwrites the frame.
    float* y = excitation + kHistory;
    float a[12];
    const int ends[4] = {12, 24, 36, kFrame};
    int at = 0;
    // A coefficient going from 0 to 0.4 is 0.1, 0.2 and 0.3 for 12 samples each, then 0.4 from
    // sample 36 on.
    for (int stage = 0; stage < 4; ++stage) {
        for (int k = 0; k < 12; ++k)
            reflection[k] += delta[k];
        ReflectionToDirect(reflection, a);
        for (; at < ends[stage]; ++at) {
            float v = y[at];
            for (int k = 0; k < 12; ++k)
                v += a[k] * memory[k];
            for (int k = 11; k > 0; --k)
                memory[k] = memory[k - 1];
            memory[0] = v;
            y[at] = v;
        }
    }
}

int SpeechDecoder::Deliver(float** out, int wanted)
{
    if (remaining <= 0 || wanted <= 0)
        return 0;
    if (wanted > remaining)
        wanted = remaining;
    int delivered = 0;
    while (delivered < wanted) {
        // Leftovers survive between calls: asking for 500 samples on a fresh setup of 600 decodes
        // two frames and leaves frameLeft at 364.
        if (frameLeft > 0) {
            int n = wanted - delivered < frameLeft ? wanted - delivered : frameLeft;
            std::memcpy(*out, excitation + kHistory + (kFrame - frameLeft), sizeof(float) * static_cast<size_t>(n));
            *out += n;
            frameLeft -= n;
            delivered += n;
            continue;
        }
        DecodeFrame();
        frameLeft = kFrame;
        if (patchFraming) {
            // Steps back over the whole byte still buffered; leftover bits of a partly read byte
            // are dropped, so framing resumes on a byte boundary.
            const uint8_t* at = bytes - bitCount / 8;
            if (at > end)
                at = end;
            if (pendingPatch && end - at >= 4) {
                int offset = at[0] << 8 | at[1];
                int count = at[2] << 8 | at[3];
                at += 4;
                // Patches change only the output, since history and filter memory are already
                // updated. Samples past the frame are skipped but their bytes still consumed:
                // offset 430 with count 4 stores two and advances 8 bytes.
                for (int i = 0; i < count && end - at >= 2; ++i, at += 2) {
                    if (offset + i < kFrame)
                        excitation[kHistory + offset + i] =
                            static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(at[0] << 8 | at[1])));
                }
            }
            marker = at;
            pendingPatch = at < end && *at == 0xEE;
            StartBits(at < end ? at + 1 : end);
        }
    }
    remaining -= delivered;
    return delivered;
}

} // namespace Sonk9
