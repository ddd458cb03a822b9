/*
 * Turns packets of layer III frames into float samples, one frame per call. Decode takes the next
 * packet table entry once the current sample count is used up, then hands the bytes at
 * dataPosition to DecodeFrame. DecodeFrame parses the header, reads the side information, appends
 * the main data to the reservoir and only then decodes the granules, since their bits may start in
 * bytes left by earlier frames. The reservoir, the core's history and the last frame's size live
 * in the instance and carry over between calls, so frames must be decoded in stream order.
 */
#include "packages/audiocore/decoders/layer3/Mp3FrameDecoder.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cstring>
#include <new>

namespace zt::audio::core {

namespace {

using layer3::Layer3Core;

// kbit/s by [MPEG-1?][layer - 1][index].
const int kBitrates[2][3][16] = {
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
};
// Hz by [version][index]. Row 1 is the reserved version: its zeros would be divisors in the frame
// length, so the header parser rejects that version first.
const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

constexpr int kReservoirKeep = 2048; // main_data_begin reaches at most 511 bytes back

} // namespace

// Fills h as it goes, so after false some fields may already be written and none should be used.
bool ParseMp3FrameHeader(const uint8_t* p, Mp3FrameHeader* h)
{
    const uint32_t w = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    if ((w >> 21) != 0x7FF)
        return false;
    h->version = int((w >> 19) & 3);
    const int layerBits = int((w >> 17) & 3);
    const int bitrateIndex = int((w >> 12) & 15);
    h->sampleRateIndex = int((w >> 10) & 3);
    if (h->version == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || h->sampleRateIndex == 3)
        return false;
    // The field counts down: 3 is layer 1 and 1 is layer 3.
    h->layer = 4 - layerBits;
    h->protection = ((w >> 16) & 1) == 0;
    h->padding = int((w >> 9) & 1);
    h->channelMode = int((w >> 6) & 3);
    h->modeExtension = int((w >> 4) & 3);
    h->channels = h->channelMode == 3 ? 1 : 2;
    const bool mpeg1 = h->version == 3;
    h->bitrate = kBitrates[mpeg1 ? 1 : 0][h->layer - 1][bitrateIndex];
    h->sampleRate = kRates[h->version][h->sampleRateIndex];
    if (h->layer == 1) {
        // Layer 1 counts and pads in 4-byte slots, so the division rounds down before the
        // multiplication by 4.
        h->frameLength = (12000 * h->bitrate / h->sampleRate + h->padding) * 4;
        h->samples = 384;
    } else if (h->layer == 3 && !mpeg1) {
        h->frameLength = 72000 * h->bitrate / h->sampleRate + h->padding;
        h->samples = 576;
    } else {
        // Integer division drops the fraction, which the padding byte makes up for: 128 kbit/s at
        // 44100 Hz gives 417 bytes, or 418 with padding.
        h->frameLength = 144000 * h->bitrate / h->sampleRate + h->padding;
        h->samples = 1152;
    }
    h->bodyLength = h->frameLength - 4;
    h->sideInfoBytes = mpeg1 ? (h->channels == 1 ? 17 : 32) : (h->channels == 1 ? 9 : 17);
    return true;
}

int Mp3FrameDecoder::DecodeFrame(Mp3Instance* q, const uint8_t* p, size_t available, float* const* out,
                                 Mp3FrameHeader* header)
{
    Mp3FrameHeader& h = *header;
    if (available < 4 || !ParseMp3FrameHeader(p, &h))
        return -1;
    // Stored before the length check, so that Decode can step over a frame cut off by the packet's
    // end using that frame's own size.
    q->lastFrameLength = h.frameLength;
    q->lastFrameSamples = h.samples;
    if (size_t(h.frameLength) > available)
        return -1;
    Layer3Core& core = *q->core;
    // The CRC is skipped, not checked.
    const int crc = h.protection ? 2 : 0;
    const int mainBytes = h.bodyLength - crc - h.sideInfoBytes;
    // Clears core.channels buffers, not h.channels: out holds the instance's channel count, which
    // the header may contradict.
    auto silence = [&] {
        for (int c = 0; c < core.channels; ++c)
            std::memset(out[c], 0, sizeof(float) * size_t(h.samples));
        return h.samples;
    };
    if (h.layer != 3 || mainBytes < 0 || h.channels != core.channels)
        return silence();

    // Side information.
    core.stream = layer3::ParseStreamHeader(
        uint8_t((h.version << 6) | (h.sampleRateIndex << 4) | (h.channelMode << 2) | h.modeExtension));
    core.reader.Reset(p + 4 + crc, size_t(h.sideInfoBytes));
    const bool mpeg1 = h.version == 3;
    const int mainDataBegin = int(core.reader.Read(mpeg1 ? 9 : 8));
    core.reader.Read(mpeg1 ? (h.channels == 1 ? 5 : 3) : (h.channels == 1 ? 1 : 2));
    if (mpeg1)
        for (int ch = 0; ch < h.channels; ++ch)
            for (int g = 0; g < 4; ++g)
                core.selection[ch][g] = uint8_t(core.reader.Read(1));
    const int granules = mpeg1 ? 2 : 1;
    bool sideValid = true;
    for (int gr = 0; gr < granules && sideValid; ++gr)
        sideValid = core.ReadSideInfo(gr);

    // The frame's main data joins the reservoir; its own main data starts main_data_begin
    // bytes before that.
    const int held = q->reservoirBytes;
    // Trims so that the reservoir holds exactly 2048 bytes after the append: with 3000 held and
    // 1200 new, drop is 2152 and the newest 848 stay. A layer III frame has at most 1441 bytes
    // here, so more than 511 old bytes are left for main_data_begin.
    if (held + mainBytes > int(sizeof(q->reservoir))) {
        const int drop = held + mainBytes - kReservoirKeep;
        const int keep = held - drop;
        if (keep > 0)
            std::memmove(q->reservoir, q->reservoir + drop, size_t(keep));
        q->reservoirBytes = keep > 0 ? keep : 0;
    }
    const int before = q->reservoirBytes;
    std::memcpy(q->reservoir + before, p + 4 + crc + h.sideInfoBytes, size_t(mainBytes));
    q->reservoirBytes = before + mainBytes;
    // Tested only after the append: a frame silenced here still leaves its bytes for the frames
    // that follow.
    if (!sideValid || mainDataBegin > before)
        return silence(); // the main data began before what the reservoir holds

    // With 848 old bytes and mainDataBegin 200, reading starts at byte 648.
    const int start = before - mainDataBegin;
    const int mainLength = q->reservoirBytes - start;
    core.reader.Reset(q->reservoir + start, size_t(mainLength));
    for (int gr = 0; gr < granules; ++gr) {
        float* granuleOut[2] = {out[0] + 576 * gr, core.channels == 2 ? out[1] + 576 * gr : nullptr};
        core.DecodeMainData(gr, granuleOut);
    }
    // Position counts bits. The test comes after decoding, so samples already written are
    // overwritten with silence.
    if (core.reader.Position() > 8 * mainLength)
        return silence(); // the granules claim more main data than the reservoir holds
    return h.samples;
}

namespace {

uint32_t InstanceSize(int, uint32_t* alignment)
{
    *alignment = 16;
    return sizeof(Mp3Instance);
}

bool Initialise(void* instance)
{
    auto* q = static_cast<Mp3Instance*>(instance);
    q->dataPosition = nullptr;
    q->packetEnd = nullptr;
    q->remaining = 0;
    q->reservoirBytes = 0;
    q->lastFrameLength = 0;
    q->lastFrameSamples = 0;
    // Null until the core is built, so that Release has nothing to destroy if the channel count is
    // refused.
    q->core = nullptr;
    if (q->base.channels > 2)
        return false; // one or two channels only
    q->core = new (q->coreStorage) Layer3Core(q->base.channels);
    return true;
}

void Release(void* instance)
{
    auto* q = static_cast<Mp3Instance*>(instance);
    // The core sits in coreStorage, so only its destructor runs and no memory is freed.
    if (q->core)
        q->core->~Layer3Core();
    q->core = nullptr;
}

int Decode(void* instance, BufferDesc* out, int)
{
    auto* q = static_cast<Mp3Instance*>(instance);
    DecoderInstance& b = q->base;
    if (q->remaining <= 0) {
        const PacketEntry& e = b.Packets()[b.packetIndex];
        // The index is not moved on, so the next call looks at this same entry again.
        if (e.sampleCount == 0)
            return 0;
        b.packetIndex = uint8_t(b.packetIndex + 1 >= b.tableSize ? 0 : b.packetIndex + 1);
        if (e.continuation == 0) {
            Mp3FrameHeader h;
            // A packet that starts afresh drops the history and the reservoir, but only if it
            // opens with a readable header; otherwise both are kept.
            if (e.data && e.byteLength >= 4 && ParseMp3FrameHeader(e.data, &h)) {
                q->core->firstGranule = true;
                q->reservoirBytes = 0;
            }
        }
        q->dataPosition = e.data;
        q->packetEnd = e.data ? e.data + e.byteLength : nullptr;
        q->remaining = int32_t(e.sampleCount);
    }
    float* channels[2] = {out->Channel(0), b.channels == 2 ? out->Channel(1) : nullptr};
    Mp3FrameHeader h;
    // Zero once the bytes are used up. Samples still owed then come out as silence through the
    // branch below, one last-frame length per call.
    const size_t available = q->dataPosition && q->dataPosition < q->packetEnd ? size_t(q->packetEnd - q->dataPosition) : 0;
    const int n = available ? Mp3FrameDecoder::DecodeFrame(q, q->dataPosition, available, channels, &h) : -1;
    if (n < 0 && q->lastFrameLength > 0 && q->lastFrameSamples > 0 && q->lastFrameSamples <= out->stride &&
        q->dataPosition) {
        // A frame that cannot be read (a damaged header, or cut off by the packet's end) stands
        // for a frame like the last one: its samples of silence, and decoding goes on that many
        // bytes further, where the next header should start.
        const int silent = q->lastFrameSamples;
        for (int c = 0; c < b.channels; ++c)
            std::memset(out->Channel(c), 0, sizeof(float) * size_t(silent));
        q->dataPosition = available > size_t(q->lastFrameLength) ? q->dataPosition + q->lastFrameLength : q->packetEnd;
        q->remaining -= silent;
        return silent;
    }
    if (n < 0 || n > out->stride) {
        // No frame was ever read: the rest of the packet is not decoded.
        for (int c = 0; c < b.channels; ++c)
            std::memset(out->Channel(c), 0, sizeof(float) * size_t(out->stride));
        // Zero makes the next call take the next packet entry.
        q->remaining = 0;
        q->dataPosition = q->packetEnd;
        return -1;
    }
    for (int c = 0; c < b.channels; ++c)
        MulFloatBuffer(channels[c], 1.0f / 32768.0f, n);
    q->dataPosition += h.frameLength;
    // Goes below zero when the count is no multiple of the frame's samples; the test at the top
    // treats that as used up.
    q->remaining -= n;
    return n;
}

const DecoderDescriptor kMP30{&InstanceSize, &Initialise, &Release, &Decode, FourCc("MP30"), Mp3FrameDecoder::kBlockSamples};

} // namespace

const DecoderDescriptor* Mp3FrameDecoder::GetDescriptor() { return &kMP30; }

} // namespace zt::audio::core
