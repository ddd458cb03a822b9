/*
 * Turns packets of four-bit ADPCM into floats, one period per call, for two layouts that share the
 * sub-block arithmetic and the instance fields. When nothing remains of the current packet, a
 * decode call first takes the next entry of the base decoder's packet table; it then fills the
 * channels, moves the read position and lowers the remaining count. Reads are checked against the
 * end of the packet, and silence stands in where bytes are missing.
 */
#include "packages/audiocore/decoders/XasDecoder.h"

#include "packages/audiocore/decoders/SampleHeader.h"

#include <emmintrin.h>

#include <cstring>

namespace zt::audio::core {

namespace {

// Indices 4 to 15 do not occur in valid data and read as pair 0.
const float kK0[16] = {0.0f, 60.0f / 64, 115.0f / 64, 98.0f / 64};
const float kK1[16] = {0.0f, 0.0f, -52.0f / 64, -55.0f / 64};

// The code term in the float domain: v * 2^(-3 - h), nothing for shifts 13 to 15.
float CodeScale(int shift) { return shift <= 12 ? 1.0f / float(8 << shift) : 0.0f; }

// The low nibble of the first byte is masked off because it carries the pair index or the shift,
// so a header sample has 12 significant bits. Bytes 0x02 and 0x40 give 0x4000, which is 0.5.
float HeaderSample(uint8_t low, uint8_t high)
{
    return float(int16_t(uint16_t((high << 8) | (low & 0xF0)))) / 32768.0f;
}

int SignedNibble(int nibble) { return nibble >= 8 ? nibble - 16 : nibble; }

// One sub-block whose header bytes are h[0..3] and whose 15 code bytes lie `step` apart.
void DecodeSubBlock(const uint8_t* h, const uint8_t* codes, int step, float* out)
{
    const float k0 = kK0[h[0] & 0xF];
    const float k1 = kK1[h[0] & 0xF];
    // Shift 0 makes one code step 1/8 of full scale; shift 12 makes it 1/32768, one 16-bit step.
    const float scale = CodeScale(h[2] & 0xF);
    float x2 = HeaderSample(h[0], h[1]);
    float x1 = HeaderSample(h[2], h[3]);
    out[0] = x2;
    out[1] = x1;
    for (int r = 0; r < 15; ++r) {
        const uint8_t byte = codes[r * step];
        for (int half = 0; half < 2; ++half) {
            const int v = SignedNibble(half == 0 ? byte >> 4 : byte & 0xF);
            const float x = (k0 * x1 + k1 * x2) + float(v) * scale;
            out[2 + 2 * r + half] = x;
            // The older value moves first, since x2 needs x1 before it is overwritten. The
            // fed-back float is not clamped, so output may exceed 1.0.
            x2 = x1;
            x1 = x;
        }
    }
}

uint32_t InstanceSize(int, uint32_t* alignment)
{
    *alignment = 16;
    return sizeof(XasInstance);
}
uint32_t InstanceSize0(int, uint32_t* alignment)
{
    *alignment = 4;
    return sizeof(XasInstance);
}

bool Initialise(void* instance)
{
    auto* x = static_cast<XasInstance*>(instance);
    // A zero remaining count is what makes the first decode call start a packet.
    x->readPosition = nullptr;
    x->packetEnd = nullptr;
    x->remaining = 0;
    return true;
}

// Starts the packet at the decoder's own index; false when that entry is free.
bool StartPacket(XasInstance* x, const PacketEntry** started)
{
    DecoderInstance& b = x->base;
    const PacketEntry& e = b.Packets()[b.packetIndex];
    if (e.sampleCount == 0)
        return false;
    // Only a filled entry advances the index, so a call that met a free one tries the same entry
    // next time.
    b.packetIndex = uint8_t(b.packetIndex + 1);
    if (b.packetIndex >= b.tableSize)
        b.packetIndex = 0;
    // A packet without data gets a null end, which the decoders turn into silence for its sample
    // count.
    x->packetEnd = e.data ? e.data + e.byteLength : nullptr;
    *started = &e;
    return true;
}

int Decode(void* instance, BufferDesc* out, int)
{
    auto* x = static_cast<XasInstance*>(instance);
    const int channels = x->base.channels;
    int discard = 0;
    if (x->remaining <= 0) {
        const PacketEntry* e = nullptr;
        if (!StartPacket(x, &e))
            return 0;
        // Whole blocks before the start offset are skipped by address, the rest after decoding.
        // Offset 300 in stereo: q = 2, skip = 2 * 2 * 76 = 304 bytes, discard = 44, and this call
        // returns 84 frames.
        const int32_t s = e->startOffset;
        const int32_t q = s / XasDecoder::kBlockSamples;
        discard = s - XasDecoder::kBlockSamples * q;
        const uint64_t skip = uint64_t(channels) * uint64_t(q) * XasDecoder::kBlockBytes;
        x->readPosition = e->data && skip <= e->byteLength ? e->data + skip : x->packetEnd;
        x->remaining = int32_t(e->sampleCount) - s;
    }
    for (int c = 0; c < channels; ++c) {
        float* o = out->Channel(c);
        if (x->readPosition && x->packetEnd && x->packetEnd - x->readPosition >= XasDecoder::kBlockBytes) {
            XasDecoder::DecodeBlock(x->readPosition, o);
            x->readPosition += XasDecoder::kBlockBytes;
        } else {
            // The packet's bytes end before its sample count: silence, nothing read.
            std::memset(o, 0, sizeof(float) * XasDecoder::kBlockSamples);
            // Parking at the end keeps a partial block from being read by the next channel or
            // call.
            x->readPosition = x->packetEnd;
        }
        // The ranges overlap, hence memmove; past the returned count the channel holds leftovers.
        if (discard > 0)
            std::memmove(o, o + discard, sizeof(float) * size_t(XasDecoder::kBlockSamples - discard));
    }
    const int n = XasDecoder::kBlockSamples - discard;
    // This may go below zero when the packet ends inside a block: 300 samples count down to 172,
    // 44, -84. Zero or less starts the next packet.
    x->remaining -= n;
    return n;
}

int Decode0(void* instance, BufferDesc* out, int)
{
    auto* x = static_cast<XasInstance*>(instance);
    const int channels = x->base.channels;
    if (x->remaining <= 0) {
        const PacketEntry* e = nullptr;
        if (!StartPacket(x, &e))
            return 0;
        x->readPosition = e->data;
        x->remaining = int32_t(e->sampleCount);
    }
    const int period = XasDecoder::kSubBlockBytes * channels;
    // Channels are interleaved within the period, so a short period silences all of them.
    const bool whole = x->readPosition && x->packetEnd && x->packetEnd - x->readPosition >= period;
    for (int j = 0; j < channels; ++j) {
        float* o = out->Channel(j);
        if (!whole) {
            std::memset(o, 0, sizeof(float) * 32);
            continue;
        }
        const uint8_t* p = x->readPosition;
        // The first two header bytes of each channel come first, then the second two of each, then
        // the code bytes in turn. Channel 1 in stereo takes bytes 2, 3, 6 and 7, and every second
        // byte from 9 as codes.
        const uint8_t header[4] = {p[2 * j], p[2 * j + 1], p[2 * channels + 2 * j], p[2 * channels + 2 * j + 1]};
        DecodeSubBlock(header, p + 4 * channels + j, channels, o);
    }
    x->readPosition = whole ? x->readPosition + period : x->packetEnd;
    x->remaining -= 32;
    return 32;
}

const DecoderDescriptor kXas1{&InstanceSize, &Initialise, nullptr, &Decode, FourCc('X', 'a', 's', '1'),
                              XasDecoder::kBlockSamples};
const DecoderDescriptor kXas0{&InstanceSize0, &Initialise, nullptr, &Decode0, FourCc('X', 'a', 's', '0'), 32};

} // namespace

const DecoderDescriptor* XasDecoder::GetDescriptor() { return &kXas1; }
const DecoderDescriptor* XasDecoder::GetXas0Descriptor() { return &kXas0; }

void XasDecoder::DecodeSubBlock(const uint8_t* header, const uint8_t* codes, int step, float* out)
{
    // The qualified name picks the file-local function; unqualified, the call would find this one
    // and recurse.
    zt::audio::core::DecodeSubBlock(header, codes, step, out);
}

void XasDecoder::DecodeBlockScalar(const uint8_t* block, float* out)
{
    // Sixteen header bytes lead the block, four per sub-block, then 15 rows of four code bytes,
    // byte k of a row belonging to sub-block k.
    for (int k = 0; k < 4; ++k)
        DecodeSubBlock(block + 4 * k, block + 16 + k, 4, out + 32 * k);
}

void XasDecoder::DecodeBlock(const uint8_t* block, float* out)
{
    // Lane k is sub-block k. The same operations in the same order as the scalar loop.
    alignas(16) float k0[4], k1[4], scale[4], x2[4], x1[4];
    for (int k = 0; k < 4; ++k) {
        const uint8_t* h = block + 4 * k;
        k0[k] = kK0[h[0] & 0xF];
        k1[k] = kK1[h[0] & 0xF];
        scale[k] = CodeScale(h[2] & 0xF);
        x2[k] = HeaderSample(h[0], h[1]);
        x1[k] = HeaderSample(h[2], h[3]);
        out[32 * k] = x2[k];
        out[32 * k + 1] = x1[k];
    }
    const __m128 vk0 = _mm_load_ps(k0);
    const __m128 vk1 = _mm_load_ps(k1);
    const __m128 vscale = _mm_load_ps(scale);
    __m128 vx2 = _mm_load_ps(x2);
    __m128 vx1 = _mm_load_ps(x1);
    alignas(16) float lanes[4];
    for (int r = 0; r < 15; ++r) {
        uint32_t row;
        std::memcpy(&row, block + 16 + 4 * r, 4);
        // Widen the four bytes to 32-bit lanes, then take the signed high and low nibbles.
        const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(row)), _mm_setzero_si128()),
                                                 _mm_setzero_si128());
        // Shifting a nibble to the top of its lane and arithmetically back extends its sign: 0x9C
        // yields -7 and -4.
        const __m128i high = _mm_srai_epi32(_mm_slli_epi32(bytes, 24), 28);
        const __m128i low = _mm_srai_epi32(_mm_slli_epi32(bytes, 28), 28);
        for (int half = 0; half < 2; ++half) {
            const __m128 v = _mm_cvtepi32_ps(half == 0 ? high : low);
            const __m128 x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vk0, vx1), _mm_mul_ps(vk1, vx2)), _mm_mul_ps(v, vscale));
            _mm_store_ps(lanes, x);
            const int n = 2 + 2 * r + half;
            out[n] = lanes[0];
            out[32 + n] = lanes[1];
            out[64 + n] = lanes[2];
            out[96 + n] = lanes[3];
            vx2 = vx1;
            vx1 = x;
        }
    }
}

} // namespace zt::audio::core
