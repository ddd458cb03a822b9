/*
 * Recognises AIFF and MP3 streams and cuts them into blocks, then into packets for a decoder. A
 * registry, one per System, lists the format descriptors; FormatState::Frame takes the first whose
 * identify function answers 0 and from then on lets its framer say how many bytes form the next
 * block. ReadPacket passes a block to the same format's packet reader, which points out the
 * encoded bytes and fills in the stream's FormatInfo. Framer and reader keep separate states, and
 * the AIFF reader parses the header again for itself, so it must receive blocks exactly as the
 * framer cut them.
 */
#include "packages/audiocore/players/GenericFormats.h"

#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/decoders/layer3/Mp3FrameDecoder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace zt::audio::core {

namespace {

// Each byte is widened before the shift, because a byte of 0x80 or more moved left by 24 would
// overflow a signed int.
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t Le32(const uint8_t* p) { return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]; }
uint16_t Le16(const uint8_t* p) { return uint16_t((p[1] << 8) | p[0]); }
bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Bounds the AIFF header walk in three ways: the position of a chunk, the size of a skipped chunk
// and the offset inside SSND. This also keeps the 32-bit position sums from wrapping.
constexpr uint32_t kHeaderLimit = 4096;

} // namespace

// ---- registry ----

GenericFormatRegistry* GenericFormatRegistry::GetInstance(System* system)
{
    if (!system)
        return nullptr;
    if (void* found = system->FindObjectById(FourCc("GFR0")))
        return static_cast<GenericFormatRegistry*>(found);
    void* p = system->Alloc(sizeof(GenericFormatRegistry), nullptr, 16);
    if (!p)
        return nullptr;
    std::memset(p, 0, sizeof(GenericFormatRegistry));
    auto* r = new (p) GenericFormatRegistry();
    r->m_system = system;
    // Destroy is registered along with the object, so a registry that could not be registered has
    // no owner and is freed here. It has no nodes yet.
    if (system->RegisterObjectId(FourCc("GFR0"), r, &Destroy) != 0) {
        system->Free(p);
        return nullptr;
    }
    return r;
}

// Frees the nodes and the registry but not the descriptors, which the registry only points to.
void GenericFormatRegistry::Destroy(System* system, void* registry)
{
    auto* r = static_cast<GenericFormatRegistry*>(registry);
    for (Node* n = r->m_first; n;) {
        Node* next = n->next;
        system->Free(n);
        n = next;
    }
    system->Free(r);
}

// Keeps the pointer, so the descriptor must outlive the registry. Nodes go at the tail because
// Identify returns the first match: when two formats accept the same data, the one registered
// earlier wins.
bool GenericFormatRegistry::RegisterFormat(const FormatDesc* format)
{
    if (!format)
        return false;
    auto* node = static_cast<Node*>(m_system->Alloc(sizeof(Node), nullptr, 16));
    if (!node)
        return false;
    node->next = nullptr;
    node->format = format;
    Node** tail = &m_first;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    if (format->identifyWindow > m_largestWindow)
        m_largestWindow = format->identifyWindow;
    if (format->stateSize > m_largestState)
        m_largestState = format->stateSize;
    return true;
}

const FormatDesc* GenericFormatRegistry::Identify(const uint8_t* data, uint32_t n) const
{
    for (const Node* node = m_first; node; node = node->next)
        if (node->format->identify && node->format->identify(data, n) == 0)
            return node->format;
    return nullptr;
}

int FormatState::Frame(const uint8_t* data, uint32_t n, uint32_t* blockBytes)
{
    *blockBytes = 0;
    if (!format) {
        const FormatDesc* found = registry ? registry->Identify(data, n) : nullptr;
        if (!found) {
            // An unknown stream gets more data until even the widest identify window has been
            // filled. With AIFF (12) and MP3 (4096) registered, 100 unmatched bytes ask for more,
            // while 4096 are consumed whole as the last block.
            if (registry && n < registry->LargestIdentifyWindow())
                return kFramerNeedMore;
            *blockBytes = n;
            return kFramerLastBlock;
        }
        format = found;
    }
    if (!format->framer)
        return kFramerNeedMore;
    const int answer = format->framer(framerState, data, n, largestBlock, blockBytes);
    if (*blockBytes > n)
        *blockBytes = n;
    return answer;
}

void FormatState::ReadPacket(const uint8_t* data, uint32_t n, const uint8_t** packet, uint32_t* packetBytes,
                             uint32_t* frames, bool* first)
{
    *packet = nullptr;
    *packetBytes = 0;
    *frames = 0;
    *first = false;
    // Until Frame has settled on a format there is no packet, and info is cleared on each such
    // call.
    if (!format || !format->packetReader) {
        info = FormatInfo{0.0f, 0, 0, 0};
        return;
    }
    format->packetReader(readerState, data, n, packet, packetBytes, frames, first, &info);
}

// ---- AIFF ----

double AiffFormat::ReadExtended(const uint8_t* p)
{
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    const uint32_t high = Be32(p + 2), low = Be32(p + 6);
    if (exponent == 0 && high == 0 && low == 0)
        return 0.0;
    // Infinities and NaNs of either sign become plus infinity, which the rate check in WalkHeader
    // refuses.
    if (exponent == 0x7FFF)
        return std::numeric_limits<double>::infinity();
    const double mantissa = double(high) * 4294967296.0 + double(low);
    // The 64-bit mantissa has an explicit integer bit, hence the extra 63. For 44100 the exponent
    // is 0x400E (16398) and the mantissa 0xAC44 shifted left by 48; the scale is 16398 - 16383 -
    // 63 = -48, which gives 44100 back.
    const double v = std::ldexp(mantissa, exponent - 16383 - 63);
    return (p[0] & 0x80) ? -v : v;
}

// Returns the offset of the first sample byte, 0 when more data is needed, or -1 when the header
// is refused. The outputs are written as soon as COMM is read, so they count only when the result
// is positive.
int AiffFormat::WalkHeader(const uint8_t* data, uint32_t n, uint32_t* framesOut, int* channelsOut, int* bitsOut,
                           double* rateOut)
{
    uint32_t o = 0;
    uint32_t frames = 0;
    bool comm = false;
    while (o <= kHeaderLimit) {
        // Testing n < 8 first keeps n - 8 from wrapping below zero.
        if (n < 8 || o > n - 8)
            return 0;
        const uint8_t* c = data + o;
        const uint32_t size = Be32(c + 4);
        if (Is(c, "FORM")) {
            if (o + 12 > n)
                return 0;
            o += 12;
        } else if (Is(c, "COMM")) {
            if (o + 8 + 18 > n)
                return 0;
            const int channels = Be16(c + 8);
            frames = Be32(c + 10);
            const int bits = Be16(c + 14);
            const double rate = ReadExtended(c + 16);
            if (!(rate > 0.0 && rate <= 192000.0) || bits < 1 || bits > 32 || channels < 1 || channels > 64)
                return -1;
            comm = true;
            if (framesOut)
                *framesOut = frames;
            if (channelsOut)
                *channelsOut = channels;
            if (bitsOut)
                *bitsOut = bits;
            if (rateOut)
                *rateOut = rate;
            o += 26;
        } else if (Is(c, "SSND")) {
            if (o + 16 > n)
                return 0;
            const uint32_t offset = Be32(c + 8);
            // COMM has to come before SSND and announce at least one frame, so a framer that
            // enters the data phase always has frames left to count down.
            if (offset > kHeaderLimit || !comm || frames == 0)
                return -1;
            if (uint64_t(o) + 16 + offset > n)
                return 0;
            return int(o + 16 + offset);
        } else {
            if (size > kHeaderLimit)
                return -1;
            // Chunks are padded to an even length: a size of 5 moves on by 8 + 6 = 14 bytes.
            o += 8 + ((size + 1) & ~1u);
        }
    }
    return -1;
}

namespace {

// Used by both the framer and the packet reader, each on its own copy. It must start zeroed, as
// phase 0 means the header has not been read.
struct AiffState {
    uint32_t framesRemaining;
    uint8_t phase; // 0 header, 1 data, 2 done
    uint8_t channels;
    uint8_t bits;
    uint8_t firstGiven;
};
// The descriptor kAiff states the size of this state as a literal 8.
static_assert(sizeof(AiffState) == 8);

int AiffIdentify(const uint8_t* data, uint32_t n)
{
    if (n < 12)
        return -1;
    return Is(data, "FORM") && Is(data + 8, "AIFF") ? 0 : -2;
}

int AiffFramer(void* state, const uint8_t* data, uint32_t n, uint32_t largest, uint32_t* block)
{
    auto* s = static_cast<AiffState*>(state);
    *block = 0;
    if (s->phase == 0) {
        uint32_t frames = 0;
        int channels = 0, bits = 0;
        const int header = AiffFormat::WalkHeader(data, n, &frames, &channels, &bits);
        if (header == 0)
            return kFramerNeedMore;
        if (header < 0) {
            s->phase = 2;
            *block = n;
            return kFramerLastBlock;
        }
        s->framesRemaining = frames;
        s->channels = uint8_t(channels);
        s->bits = uint8_t(bits);
        // Other sample widths end the stream with the header block, from which the packet reader
        // then reports that there is no decoder.
        s->phase = bits == 16 ? 1 : 2;
        *block = uint32_t(header);
        return s->phase == 2 ? kFramerLastBlock : kFramerBlock;
    }
    if (s->phase == 1) {
        const uint32_t frameBytes = uint32_t(s->channels) * 2;
        // Rounds down to whole frames so no block splits one. Stereo has 4 bytes a frame, so 1003
        // bytes with a larger limit give 250 frames and a block of 1000. WalkHeader guarantees at
        // least one channel, so the divisor is not zero.
        uint32_t k = (n < largest ? n : largest) / frameBytes;
        if (k > s->framesRemaining)
            k = s->framesRemaining;
        if (k == 0)
            return kFramerNeedMore;
        *block = k * frameBytes;
        s->framesRemaining -= k;
        // The frame count from COMM ends the stream, so chunks that follow the samples are never
        // taken for audio.
        if (s->framesRemaining == 0) {
            s->phase = 2;
            return kFramerLastBlock;
        }
        return kFramerBlock;
    }
    *block = n;
    return kFramerLastBlock;
}

void AiffPacketReader(void* state, const uint8_t* data, uint32_t n, const uint8_t** packet, uint32_t* packetBytes,
                      uint32_t* frames, bool* first, FormatInfo* info)
{
    auto* s = static_cast<AiffState*>(state);
    *packet = nullptr;
    *packetBytes = 0;
    *frames = 0;
    *first = false;
    if (s->phase == 0) {
        uint32_t count = 0;
        int channels = 0, bits = 0;
        double rate = 0.0;
        const int header = AiffFormat::WalkHeader(data, n, &count, &channels, &bits, &rate);
        // The first call must get exactly the header block. If n differs from the header's length,
        // or the samples are not 16-bit, the state goes to phase 2 and later calls yield no
        // packet.
        if (header > 0 && uint32_t(header) == n && bits == 16) {
            s->phase = 1;
            s->framesRemaining = count;
            s->channels = uint8_t(channels);
            s->bits = uint8_t(bits);
            *info = FormatInfo{float(rate), FourCc("P6B0"), channels, int32_t(count)};
        } else {
            s->phase = 2;
            *info = FormatInfo{0.0f, 0, 0, -1};
        }
        return;
    }
    if (s->phase != 1)
        return;
    const uint32_t frameBytes = uint32_t(s->channels) * 2;
    // The packet points straight into the caller's data, with the samples left in their big-endian
    // order.
    uint32_t k = frameBytes ? n / frameBytes : 0;
    if (k > s->framesRemaining)
        k = s->framesRemaining;
    if (k == 0)
        return;
    *packet = data;
    *packetBytes = k * frameBytes;
    *frames = k;
    *first = !s->firstGiven;
    s->firstGiven = 1;
    s->framesRemaining -= k;
    if (s->framesRemaining == 0)
        s->phase = 2;
}

const FormatDesc kAiff{nullptr, &AiffIdentify, &AiffFramer, &AiffPacketReader, {'A', 'I', 'F', 'F'}, 12, 8};

// ---- MP3 ----

// Length of a valid layer III frame whose header lies at p with `left` bytes, else 0.
int HeaderAt(const uint8_t* p, uint32_t left, int* samples = nullptr, float* rate = nullptr, int* channels = nullptr)
{
    // Only the four header bytes have to be present. The length returned may reach past `left`, so
    // callers check the end of the frame themselves.
    if (left < 4)
        return 0;
    return Mp3Format::FrameLength(p, samples, rate, channels);
}

// Accepts an ID3 tag, a RIFF WAVE file whose format tag is 85, or three frame headers in a row. A
// failure is -2 once the full 4096 bytes were searched and -1 while more data could still change
// the answer; Identify treats both as no match.
int Mp3Identify(const uint8_t* data, uint32_t n)
{
    if (n <= 4)
        return -1;
    const uint32_t window = n < 4096 ? n : 4096;
    const int notFound = window == 4096 ? -2 : -1;
    for (uint32_t p = 0; p + 3 < window; ++p) {
        const uint8_t* q = data + p;
        if (q[0] == 'T' && q[1] == 'A' && q[2] == 'G')
            continue;
        if (q[0] == 0x49 && q[1] == 0x44 && q[2] == 0x33)
            return 0;
        // A RIFF header settles the matter here, so sample data in other WAVE files is not
        // searched for chance frame headers.
        if (p + 4 <= window && Is(q, "RIFF")) {
            if (window - p < 12 || !Is(q + 8, "WAVE"))
                return notFound;
            uint32_t c = p + 12;
            while (c + 8 <= window) {
                const uint32_t size = Le32(data + c + 4);
                if (Is(data + c, "fmt ")) {
                    if (size < 16 || c + 10 > window)
                        break;
                    if (Le16(data + c + 8) == 85)
                        return 0;
                } else if (Is(data + c, "data")) {
                    break;
                }
                // Stops before a huge size could wrap c and send the walk backwards.
                if (size > window)
                    break;
                c += 8 + size + (size & 1);
            }
            return notFound;
        }
        if (q[0] == 0xFF && (q[1] & 0xE0) == 0xE0) {
            const int l1 = HeaderAt(q, window - p);
            // A sync pattern alone turns up in arbitrary data, so each length must lead to another
            // valid header. With 417-byte frames at p = 0, headers are needed at 0, 417 and 834,
            // so at least 838 bytes.
            if (l1 > 0 && p + uint32_t(l1) < window) {
                const int l2 = HeaderAt(q + l1, window - p - uint32_t(l1));
                if (l2 > 0 && p + uint32_t(l1 + l2) < window && HeaderAt(q + l1 + l2, window - p - uint32_t(l1 + l2)) > 0)
                    return 0;
            }
        }
    }
    return notFound;
}

// Keeps no state: each call starts at the front of data, first following the chain of frames and
// then looking for a place to resume. Bytes before that place go out in the block too, and the
// packet reader drops them.
int Mp3Framer(void*, const uint8_t* data, uint32_t n, uint32_t largest, uint32_t* block)
{
    *block = 0;
    if (n <= 4)
        return kFramerNeedMore;
    uint32_t pos = 0;
    // A position below n - 3 has a whole header after it. With 1000 bytes of 417-byte frames and a
    // large limit, pos moves to 417 and 834; the next step, 1251, is past the end, so the block is
    // 834 bytes.
    const uint32_t limit = n - 3 < largest ? n - 3 : largest;
    while (pos + 4 <= n) {
        const int length = HeaderAt(data + pos, n - pos);
        if (length <= 0)
            break;
        const uint32_t next = pos + uint32_t(length);
        if (next == n) {
            pos = next;
            break;
        }
        if (next < limit && HeaderAt(data + next, n - next) > 0) {
            pos = next;
            continue;
        }
        break;
    }
    if (n >= 1443) {
        const uint32_t end = n - 1443 < 2 * largest ? n - 1443 : 2 * largest;
        // If two headers in a row already start at pos, the search stops at once and changes
        // nothing. Otherwise pos moves over the bytes in between to the first such pair.
        for (uint32_t q = pos; q <= end; ++q) {
            const int l1 = HeaderAt(data + q, n - q);
            if (l1 > 0 && q + uint32_t(l1) + 4 <= n && HeaderAt(data + q + l1, n - q - uint32_t(l1)) > 0) {
                pos = q;
                break;
            }
        }
    }
    if (pos == 0)
        return kFramerNeedMore;
    *block = pos;
    return kFramerBlock;
}

// The state is one word, nonzero while the previous block ended exactly on a frame boundary. The
// packet covers the unbroken run of complete frames at the front of the block; a block that starts
// with anything else yields none.
void Mp3PacketReader(void* state, const uint8_t* data, uint32_t n, const uint8_t** packet, uint32_t* packetBytes,
                     uint32_t* frames, bool* first, FormatInfo* info)
{
    auto* running = static_cast<uint32_t*>(state);
    *packet = nullptr;
    *packetBytes = 0;
    *frames = 0;
    *first = false;
    uint32_t pos = 0, samplesTotal = 0;
    int count = 0;
    float rate = 0.0f;
    int channels = 0;
    while (pos + 4 <= n) {
        int samples = 0;
        float r = 0.0f;
        int ch = 0;
        const int length = HeaderAt(data + pos, n - pos, &samples, &r, &ch);
        if (length <= 0 || pos + uint32_t(length) > n)
            break;
        if (count == 0) {
            rate = r;
            channels = ch;
        }
        pos += uint32_t(length);
        samplesTotal += uint32_t(samples);
        ++count;
    }
    if (count > 0) {
        *packet = data;
        *packetBytes = pos;
        *frames = samplesTotal;
        *first = *running == 0;
        *running = 1;
        // Only the first packet describes the stream, so info must arrive with a zero decoderId.
        // The length is given as -1 because frame headers do not tell it.
        if (info->decoderId == 0)
            *info = FormatInfo{rate, FourCc("MP30"), channels, -1};
    }
    if (pos < n)
        *running = 0; // a gap follows: the packet after it starts the decoder afresh
}

const FormatDesc kMp3{nullptr, &Mp3Identify, &Mp3Framer, &Mp3PacketReader, {'M', 'P', '3', '\0'}, 4096, 4};

} // namespace

const FormatDesc* AiffFormat::GetFormatDesc() { return &kAiff; }
const FormatDesc* Mp3Format::GetFormatDesc() { return &kMp3; }

int Mp3Format::FrameLength(const uint8_t* p, int* samples, float* rate, int* channels)
{
    Mp3FrameHeader h;
    // Other layers count as no frame. The outputs are then left untouched, so callers must look at
    // the result first.
    if (!ParseMp3FrameHeader(p, &h) || h.layer != 3)
        return 0;
    if (samples)
        *samples = h.samples;
    if (rate)
        *rate = float(h.sampleRate);
    if (channels)
        *channels = h.channels;
    return h.frameLength;
}

} // namespace zt::audio::core
