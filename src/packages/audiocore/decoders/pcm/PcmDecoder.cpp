/*
 * Converts interleaved uncompressed frames into separate float channels, with one Decode
 * instantiated per sample format. Decode takes a packet entry when the last one's sample count is
 * used up, converts the frames its bytes hold and fills the rest of the call with silence. The
 * big-endian 16-bit format goes through ConvertP6B0, which has a vector path for one channel; the
 * others call Convert for each sample.
 */
#include "packages/audiocore/decoders/pcm/PcmDecoder.h"

#include "packages/audiocore/MixPrimitives.h"

#include <emmintrin.h>

#include <cstring>

namespace zt::audio::core {

namespace {

// The values index kBytes, the bytes per sample, so both lists must keep the same order.
enum Format { kP6B0, kP6L0, kP2B0, kP2L0, kP8S0, kP8U0, kPFN0 };
constexpr int kBytes[] = {2, 2, 3, 3, 1, 1, 4};

// The 24-bit forms place the sample in the top three bytes of a 32-bit integer, so its sign bit
// lands in bit 31 and dividing by 2^31 equals v / 2^23: the value 0x800000 becomes -1.0. The
// 'P6L0' factor makes 32767 round to 1.0, while -32768 gives about -1.00003.
template <Format F>
float Convert(const uint8_t* p)
{
    if constexpr (F == kP6B0)
        return float(int16_t(uint16_t((p[0] << 8) | p[1]))) * (1.0f / 32768.0f);
    else if constexpr (F == kP6L0)
        return float(int16_t(uint16_t((p[1] << 8) | p[0]))) * (32769.0f / 1073741824.0f);
    else if constexpr (F == kP2B0)
        return float(int32_t(uint32_t((p[0] << 24) | (p[1] << 16) | (p[2] << 8)))) * (1.0f / 2147483648.0f);
    else if constexpr (F == kP2L0)
        return float(int32_t(uint32_t((p[2] << 24) | (p[1] << 16) | (p[0] << 8)))) * (1.0f / 2147483648.0f);
    else if constexpr (F == kP8S0)
        return float(int8_t(p[0])) * (1.0f / 128.0f);
    else if constexpr (F == kP8U0)
        return float(int(p[0]) - 128) * (1.0f / 128.0f);
    else {
        // Copied bytewise because the data need not be aligned for a float.
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

uint32_t InstanceSize(int, uint32_t* alignment)
{
    *alignment = 16;
    return sizeof(PcmInstance);
}

// Nothing is allocated, so the descriptors carry no release function. A remaining count of 0 makes
// the first Decode call take a packet.
bool Initialise(void* instance)
{
    auto* q = static_cast<PcmInstance*>(instance);
    q->dataPosition = nullptr;
    q->packetEnd = nullptr;
    q->remaining = 0;
    return true;
}

// Moves the data position on, never past the packet's end.
void Advance(PcmInstance* q, size_t bytes)
{
    if (!q->dataPosition)
        return;
    const size_t left = q->dataPosition < q->packetEnd ? size_t(q->packetEnd - q->dataPosition) : 0;
    q->dataPosition += bytes < left ? bytes : left;
}

template <Format F>
int Decode(void* instance, BufferDesc* out, int count)
{
    auto* q = static_cast<PcmInstance*>(instance);
    DecoderInstance& b = q->base;
    const int channels = b.channels;
    const size_t frameBytes = size_t(kBytes[F]) * size_t(channels);
    if (q->remaining <= 0) {
        const PacketEntry& e = b.Packets()[b.packetIndex];
        if (e.sampleCount == 0)
            return 0;
        b.packetIndex = uint8_t(b.packetIndex + 1 >= b.tableSize ? 0 : b.packetIndex + 1);
        if (e.continuation == 0) {
            q->dataPosition = nullptr;
            q->remaining = 0;
        }
        q->dataPosition = e.data;
        q->packetEnd = e.data ? e.data + e.byteLength : nullptr;
        q->remaining = int32_t(e.sampleCount);
        // Every id honours the start offset the way 'P6B0' does.
        if (e.startOffset > 0) {
            // Offset 100 in stereo 'P6B0' takes 100 frames off the count and moves 400 bytes on.
            q->remaining -= e.startOffset;
            Advance(q, size_t(e.startOffset) * frameBytes);
        }
    }
    if (count < 0)
        count = 0;
    // Frames the packet's bytes hold; the rest of the call is silence.
    size_t whole = 0;
    // A partial frame at the end is not converted: 20 bytes of stereo 24-bit data hold 3 frames of
    // 6 bytes, so a call for 10 gives 3 frames and 7 silent ones.
    if (q->dataPosition && q->dataPosition < q->packetEnd)
        whole = size_t(q->packetEnd - q->dataPosition) / frameBytes;
    const int n = int(whole < size_t(count) ? whole : size_t(count));
    // Room for 64 channel pointers, the most this function can take.
    float* channelsOut[64] = {};
    for (int c = 0; c < channels; ++c)
        channelsOut[c] = out->Channel(c);
    // With no frames there may be no data at all (a null position): nothing is converted.
    if (n == 0) {
    } else if (F == kP6B0) {
        PcmDecoder::ConvertP6B0(q->dataPosition, channels, n, channelsOut);
    } else {
        for (int c = 0; c < channels; ++c) {
            const uint8_t* p = q->dataPosition + size_t(kBytes[F]) * size_t(c);
            float* o = channelsOut[c];
            for (int k = 0; k < n; ++k, p += frameBytes)
                o[k] = Convert<F>(p);
        }
    }
    for (int c = 0; c < channels; ++c)
        if (n < count)
            std::memset(channelsOut[c] + n, 0, sizeof(float) * size_t(count - n));
    // Silent frames count too, so a packet whose bytes end early still lasts for its stated sample
    // count.
    q->remaining -= count;
    Advance(q, size_t(count) * frameBytes);
    return count;
}

// The getters at the end of the file pick entries by fixed index, so the order here must not
// change alone.
const DecoderDescriptor kDescriptors[] = {
    {&InstanceSize, &Initialise, nullptr, &Decode<kP6B0>, FourCc("P6B0"), 0},
    {&InstanceSize, &Initialise, nullptr, &Decode<kP6L0>, FourCc("P6L0"), 0},
    {&InstanceSize, &Initialise, nullptr, &Decode<kP2B0>, FourCc("P2B0"), 0},
    {&InstanceSize, &Initialise, nullptr, &Decode<kP2L0>, FourCc("P2L0"), 0},
    {&InstanceSize, &Initialise, nullptr, &Decode<kP8S0>, FourCc("P8S0"), 0},
    {&InstanceSize, &Initialise, nullptr, &Decode<kP8U0>, FourCc("P8U0"), 0},
    {&InstanceSize, &Initialise, nullptr, &Decode<kPFN0>, FourCc("PFN0"), 0},
};

} // namespace

void PcmDecoder::ConvertP6B0Scalar(const uint8_t* in, int channels, int n, float* const* out)
{
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k)
            out[c][k] = Convert<kP6B0>(in + 2 * (size_t(k) * size_t(channels) + size_t(c)));
}

void PcmDecoder::ConvertP6B0(const uint8_t* in, int channels, int n, float* const* out)
{
    // The vector loop treats neighbouring samples as belonging to one channel, so interleaved
    // channels take the scalar path.
    if (!UseSse() || channels != 1) {
        ConvertP6B0Scalar(in, channels, n, out);
        return;
    }
    // One channel: eight samples per step (byte swap, sign extension, scaling).
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k));
        // Swaps the bytes of each sample: 12 34 in memory loads as 0x3412 and becomes 0x1234.
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        // Pairing each sample with itself puts it in the upper half of a 32-bit lane, and the
        // arithmetic shift then extends its sign: 0xFFFE becomes -2.
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
        _mm_storeu_ps(out[0] + k, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
        _mm_storeu_ps(out[0] + k + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
    }
    // Converts what is left after the steps of eight: for n = 21, the last 5 samples.
    for (; k < n; ++k)
        out[0][k] = Convert<kP6B0>(in + 2 * k);
}

const DecoderDescriptor* PcmDecoder::GetP6B0() { return &kDescriptors[0]; }
const DecoderDescriptor* PcmDecoder::GetP6L0() { return &kDescriptors[1]; }
const DecoderDescriptor* PcmDecoder::GetP2B0() { return &kDescriptors[2]; }
const DecoderDescriptor* PcmDecoder::GetP2L0() { return &kDescriptors[3]; }
const DecoderDescriptor* PcmDecoder::GetP8S0() { return &kDescriptors[4]; }
const DecoderDescriptor* PcmDecoder::GetP8U0() { return &kDescriptors[5]; }
const DecoderDescriptor* PcmDecoder::GetPFN0() { return &kDescriptors[6]; }

} // namespace zt::audio::core
