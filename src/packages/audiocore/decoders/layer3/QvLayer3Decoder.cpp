/*
 * Turns queued layer-3 packets into blocks of up to 576 float frames, for three packet layouts
 * told apart by the instance's variant number. Decode takes the next packet entry once the last
 * one is used up, lets Seek jump over whole granule groups for a start offset, and then runs
 * DecodePacket for each core in turn. DecodePacket only reads the delay and skip counts and
 * reports what it dropped; Decode lowers them after the whole group, so each core of a group
 * starts from the same counts.
 */
#include "packages/audiocore/decoders/layer3/QvLayer3Decoder.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace zt::audio::core {

namespace {

using layer3::Layer3Core;

constexpr int kGranule = QvLayer3Decoder::kBlockSamples;
constexpr uint8_t kPatchMarker = 0xEE;

int CoreCount(int channels) { return (channels + 1) / 2; }
// Channels of core i: the last core of an odd count decodes one.
int CoreChannels(int channels, int i) { return (channels & 1) && i == channels / 2 ? 1 : 2; }

uint32_t ReadBe32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t ReadBe16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// The instance ends in an array of core pointers, so the size is counted from that array's offset:
// 5 channels need 3 pointers. Counts below 1 are taken as 1, which keeps corePointers[0] inside
// the instance.
uint32_t InstanceSize(int channels, uint32_t* alignment)
{
    *alignment = 16;
    const int cores = CoreCount(channels < 1 ? 1 : channels);
    return uint32_t(offsetof(QvLayer3Instance, corePointers) + sizeof(Layer3Core*) * size_t(cores));
}

// The cores share one allocation that begins at the first core, so each is destroyed in place and
// a single block is freed. A null first pointer means the allocation failed or Release has already
// run.
void Release(void* instance)
{
    auto* q = static_cast<QvLayer3Instance*>(instance);
    if (!q->corePointers[0])
        return;
    for (int i = 0; i < q->cores; ++i)
        q->corePointers[i]->~Layer3Core();
    q->base.system->Free(q->corePointers[0]);
    for (int i = 0; i < q->cores; ++i)
        q->corePointers[i] = nullptr;
}

bool InitialiseVariant(void* instance, uint8_t variant)
{
    auto* q = static_cast<QvLayer3Instance*>(instance);
    q->variant = variant;
    q->channels = q->base.channels;
    q->cores = CoreCount(q->channels);
    q->remaining = 0;
    q->dataPosition = nullptr;
    q->packetEnd = nullptr;
    q->coreTable = q->corePointers;
    q->skip = 0;
    q->streamStart = 0;
    q->delay = QvLayer3Decoder::kDelay;
    q->currentCore = nullptr;
    // Cleared before the allocation, so that Release finds a null first pointer if it fails.
    for (int i = 0; i < q->cores; ++i)
        q->corePointers[i] = nullptr;
    // Rounded up to a multiple of 16, so that each core after the first keeps the block's
    // alignment.
    const size_t stride = (sizeof(Layer3Core) + 15) & ~size_t(15);
    auto* block = static_cast<uint8_t*>(
        q->base.system->Alloc(stride * size_t(q->cores), "QvLayer3Core Instances", 16));
    if (!block)
        return false; // the driver destroys the instance
    std::memset(block, 0, stride * size_t(q->cores));
    for (int i = 0; i < q->cores; ++i)
        q->corePointers[i] = new (block + stride * size_t(i)) Layer3Core(CoreChannels(q->channels, i));
    q->currentCore = q->corePointers[0];
    return true;
}

bool Initialise0(void* instance) { return InitialiseVariant(instance, 0); }
bool Initialise1(void* instance) { return InitialiseVariant(instance, 1); }
bool Initialise2(void* instance) { return InitialiseVariant(instance, 2); }

struct PacketReport {
    int produced = 0;
    int delayDropped = 0;
    int skipDropped = 0;
};

// Writes 16-bit big-endian samples as floats; `step` bytes between a channel's samples.
void WriteRaw(float* out, const uint8_t* p, int count, int step)
{
    for (int k = 0; k < count; ++k)
        out[k] = float(int16_t(ReadBe16(p + size_t(k) * size_t(step))));
}

// Decodes one layer-3 packet of core `core` (n channels) at `p` with `available` bytes of the
// current packet left. Bytes used, or -1 when the packet cannot be decoded within its bytes and
// the granule (a patch or raw chunk that would pass them or the 576 samples).
int DecodePacket(QvLayer3Instance* q, const uint8_t* p, size_t available, float* const* out, Layer3Core* core, int n,
                 PacketReport* report)
{
    *report = PacketReport{};
    const uint8_t* payload = nullptr;
    size_t payloadBytes = 0;
    int64_t used = 0;
    bool patch = false;
    int mode = 0, offset = 0, raw = 0;
    const uint8_t* rawAt = nullptr;

    // This layout stores no packet length: the size is known only once the granule is decoded, and
    // a patch begins right behind it.
    if (q->variant == 0) {
        if (available < 1)
            return -1;
        patch = p[0] == kPatchMarker;
        payload = p + 1;
        payloadBytes = available - 1;
        used = 1;
    } else {
        if (available < 2)
            return -1;
        // The 12-bit length counts the header too, so it must be at least 2 or 6; this keeps the
        // payload size from wrapping below zero.
        const uint16_t word = ReadBe16(p);
        const size_t length = word & 0x0FFF;
        const bool extended = word & 0x8000;
        const size_t head = extended ? 6 : 2;
        if (length < head || length > available)
            return -1;
        used = int64_t(length);
        if (extended) {
            // For example 0x0640C92C gives mode 0, offset 100, 50 raw frames and 300 payload
            // bytes; with two channels the packet must then have at least 6 + 300 + 200 = 506
            // bytes.
            const uint32_t x = ReadBe32(p + 2);
            mode = int(x >> 30);
            offset = int((x >> 20) & 0x3FF);
            raw = int((x >> 10) & 0x3FF);
            payloadBytes = x & 0x3FF;
            if (head + payloadBytes + size_t(2) * size_t(raw) * size_t(n) > length)
                return -1;
            payload = payloadBytes ? p + 6 : nullptr;
            rawAt = p + 6 + payloadBytes;
        } else {
            payload = p + 2;
            payloadBytes = length - 2;
        }
        if (raw > 0 && offset + raw > kGranule)
            return -1;
    }

    if (payload) {
        if (q->streamStart)
            core->firstGranule = true; // a new stream: the synthesis history is cleared
        const int consumed = core->DecodeGranule(payload, payloadBytes, out);
        if (q->variant == 0)
            used += consumed;
    } else {
        for (int c = 0; c < n; ++c)
            std::memset(out[c], 0, sizeof(float) * kGranule);
    }

    int discard = 0, clear = 0;
    int produced;
    if (q->variant == 0) {
        produced = kGranule;
        // When a stream plays from its beginning, the delay of 1105 takes the whole first granule,
        // leaving 529, and then 529 frames of the second, which yields 47.
        if (q->delay > 0) {
            if (q->delay < kGranule) {
                report->delayDropped = q->delay;
                produced = kGranule - q->delay;
                discard = q->delay;
            } else {
                report->delayDropped = kGranule;
                produced = 0;
            }
        }
    } else {
        // Mode 0 starts the output at the offset, mode 1 keeps the granule whole, and mode 2 keeps
        // its length but silences the frames before the offset. Without a payload the raw count
        // sets the length, doubled in mode 2.
        switch (mode) {
        case 0:
            produced = payload ? kGranule - offset : raw;
            discard = offset;
            break;
        case 1:
            produced = payload ? kGranule : raw;
            break;
        case 2:
            produced = payload ? kGranule : 2 * raw;
            clear = offset;
            break;
        default:
            produced = kGranule;
            break;
        }
        if (produced + discard > kGranule)
            return -1; // more than the granule holds
    }
    // The seek remainder comes off after the delay or offset; adding it to the discard count lets
    // one move below remove both.
    if (q->skip > 0) {
        if (q->skip < produced) {
            report->skipDropped = q->skip;
            produced -= q->skip;
            discard += q->skip;
        } else {
            report->skipDropped = produced;
            produced = 0;
        }
    }

    if (q->variant == 0) {
        if (patch) {
            if (size_t(used) + 8 > available)
                return -1;
            const int32_t count = int32_t(ReadBe32(p + used));
            const int32_t at = int32_t(ReadBe32(p + used + 4));
            const int64_t size = 8 + 2 * int64_t(count) * n;
            if (int32_t(uint32_t(size)) < 0 || size < 0)
                return -1; // a stated length that comes out negative
            if (size_t(used) + size_t(size) > available)
                return -1;
            if (count > 0) {
                // The patch offset counts from the first frame kept after the delay: with 529
                // dropped, offset 10 writes at 539, and the move below brings that back to 10 when
                // nothing is skipped.
                const int64_t index = int64_t(report->delayDropped) + at;
                if (index < 0 || index + count > kGranule)
                    return -1;
                for (int c = 0; c < n; ++c)
                    WriteRaw(out[c] + index, p + used + 8 + 2 * size_t(count) * size_t(c), count, 2);
            }
            used += size;
        }
    } else if (raw > 0) {
        // Raw frames are interleaved here, whereas the patch above holds one channel's samples
        // after the other's.
        for (int c = 0; c < n; ++c)
            WriteRaw(out[c] + offset, rawAt + 2 * c, raw, 2 * n);
    }

    // Must follow the raw writes, whose positions count from the untrimmed granule. Source and
    // target can overlap, hence memmove.
    if (produced > 0 && discard > 0)
        for (int c = 0; c < n; ++c)
            std::memmove(out[c], out[c] + discard, sizeof(float) * size_t(produced));
    // The move has already removed some of the frames to be silenced: with offset 200 and 50
    // skipped, the first 150 are left to clear.
    if (clear - discard > 0)
        for (int c = 0; c < n; ++c)
            std::memset(out[c], 0, sizeof(float) * size_t(clear - discard));
    report->produced = produced;
    return int(used);
}

// Skips whole granule groups of the packet being started to reach its start offset.
void Seek(QvLayer3Instance* q, const PacketEntry& entry)
{
    const int32_t s = q->skip;
    const int v = q->variant;
    // The record's 16-bit entries: one per granule group ('QL31') or per ten ('L32P'/'L32S').
    const uint8_t* record = entry.decoderState;
    const int64_t entries = record ? int64_t(entry.decoderStateBytes / 2) : 0;
    {
        // Decoded samples at a stream start include the delay, so it is added first: offset 1000
        // lies 2105 samples in, past 3 whole groups. Variant 1 counts no delay.
        const int32_t groups = q->streamStart && v != 1 ? (s + QvLayer3Decoder::kDelay) / kGranule : s / kGranule;
        const int64_t needed = v == 0 ? (record ? groups : 0) : (record && groups > 0 ? (groups - 1) / 10 : 0);
        if (needed > entries) {
            // A record too short for this seek: no group is skipped; the packet is decoded from
            // its start and the samples before the seek point are dropped. 'L32S' drops no delay
            // while decoding, but a seek on its stream start counts it: it is skipped here.
            if (!q->streamStart || v == 1)
                q->delay = 0;
            if (q->streamStart && v == 2)
                q->skip = s + QvLayer3Decoder::kDelay;
            return;
        }
    }
    // Below 47, offset plus delay stays under 1152, so one group can be jumped; for variant 0 that
    // covers 576 of the delay and leaves 529 to drop while decoding. From 47 on, the jump covers
    // all of it.
    if (q->streamStart && s < 47 && v != 1)
        q->delay -= kGranule;
    else
        q->delay = 0;
    int32_t n, t;
    if (q->streamStart && v != 1) {
        n = (s + QvLayer3Decoder::kDelay) / kGranule;
        // The stream position where decoding resumes: n = 3 gives 1728 - 1105 = 623, so offset
        // 1000 leaves 377 frames to skip. A single group is all delay, so t stays 0.
        t = n <= 1 ? 0 : kGranule * n - QvLayer3Decoder::kDelay;
    } else {
        n = s / kGranule;
        t = kGranule * n;
    }
    q->skip = s - t;

    const size_t available = size_t(q->packetEnd - q->dataPosition);
    int64_t bytes = 0;
    if (v == 0) {
        if (record)
            for (int k = 0; k < n; ++k)
                bytes += int16_t(ReadBe16(record + 2 * k));
    } else {
        // With a table, its entries cover full tens of groups and the packet headers are walked
        // for the 10 or fewer left: n = 25 takes 2 entries and 5 walked groups.
        int32_t g = record ? (n - 1) / 10 : 0;
        if (g < 0)
            g = 0;
        for (int k = 0; k < g; ++k)
            bytes += int16_t(ReadBe16(record + 2 * k));
        for (int group = 0; group < n - 10 * g; ++group)
            for (int c = 0; c < q->cores; ++c) {
                if (bytes < 0 || size_t(bytes) + 2 > available)
                    break;
                bytes += ReadBe16(q->dataPosition + bytes) & 0x0FFF;
            }
    }
    if (bytes < 0)
        bytes = 0;
    // A sum past the packet's bytes stops at their end, and Decode then delivers silence.
    if (size_t(bytes) > available)
        bytes = int64_t(available);
    q->dataPosition += bytes;
}

// Returns the frames delivered, 0 when the next entry is empty, or -1 when a packet cannot be
// decoded. The requested count is ignored; a call gives one block at most.
int Decode(void* instance, BufferDesc* out, int)
{
    auto* q = static_cast<QvLayer3Instance*>(instance);
    DecoderInstance& b = q->base;
    if (q->remaining <= 0) {
        const PacketEntry& e = b.Packets()[b.packetIndex];
        if (e.sampleCount == 0)
            return 0;
        b.packetIndex = uint8_t(b.packetIndex + 1 >= b.tableSize ? 0 : b.packetIndex + 1);
        // A continuation entry keeps the running delay and the synthesis history; any other entry
        // begins a new stream.
        if (e.continuation == 0) {
            q->streamStart = 1;
            q->delay = QvLayer3Decoder::kDelay;
            q->skip = 0;
        }
        q->dataPosition = e.data;
        q->packetEnd = e.data ? e.data + e.byteLength : nullptr;
        q->skip = e.startOffset;
        q->remaining = int32_t(e.sampleCount) - e.startOffset;
        if (q->skip > 0 && e.data)
            Seek(q, b.Packets()[b.readIndex]);
    }

    PacketReport report;
    for (;;) {
        if (!q->dataPosition || q->dataPosition >= q->packetEnd) {
            // The packet's bytes end before its sample count: the rest is silence.
            const int k = q->remaining < kGranule ? (q->remaining > 0 ? q->remaining : 0) : kGranule;
            for (int c = 0; c < q->channels; ++c)
                std::memset(out->Channel(c), 0, sizeof(float) * kGranule);
            q->remaining -= k;
            q->streamStart = 0;
            return k;
        }
        // If any core fails, the position returns to the group's first packet and the remaining
        // count stays as it was.
        const uint8_t* remembered = q->dataPosition;
        for (int i = 0; i < q->cores; ++i) {
            const int n = CoreChannels(q->channels, i);
            float* channels[2] = {out->Channel(2 * i), n == 2 ? out->Channel(2 * i + 1) : nullptr};
            q->currentCore = q->corePointers[i];
            const int used = DecodePacket(q, q->dataPosition, size_t(q->packetEnd - q->dataPosition), channels,
                                          q->corePointers[i], n, &report);
            if (used < 0) {
                for (int c = 0; c < q->channels; ++c)
                    std::memset(out->Channel(c), 0, sizeof(float) * kGranule);
                q->dataPosition = remembered;
                return -1;
            }
            q->dataPosition += used;
        }
        // Cleared only after the last core, because each core has to see the flag to restart its
        // own synthesis.
        q->streamStart = 0;
        if (q->delay > 0)
            q->delay -= report.delayDropped;
        if (q->skip > 0)
            q->skip -= report.skipDropped;
        // Decoded and raw samples share the 16-bit scale up to here, so one multiplication brings
        // both to 1.0 full scale.
        if (report.produced > 0)
            for (int c = 0; c < q->channels; ++c)
                MulFloatBuffer(out->Channel(c), 1.0f / 32768.0f, report.produced);
        // A group dropped whole yields no frames, so the next one is decoded within the same call.
        if (report.produced > 0)
            break;
    }
    const int k = report.produced < q->remaining ? report.produced : q->remaining;
    if (q->remaining >= 0)
        q->remaining -= k;
    return k;
}

// The three layouts share their size, release and decode functions; the initialiser alone differs
// and sets the variant.
const DecoderDescriptor kQL31{&InstanceSize, &Initialise0, &Release, &Decode, FourCc("QL31"), kGranule};
const DecoderDescriptor kL32P{&InstanceSize, &Initialise1, &Release, &Decode, FourCc("L32P"), kGranule};
const DecoderDescriptor kL32S{&InstanceSize, &Initialise2, &Release, &Decode, FourCc("L32S"), kGranule};

} // namespace

const DecoderDescriptor* QvLayer3Decoder::GetDescriptor() { return &kQL31; }
const DecoderDescriptor* QvLayer3Decoder::GetL32PDescriptor() { return &kL32P; }
const DecoderDescriptor* QvLayer3Decoder::GetL32SDescriptor() { return &kL32S; }

} // namespace zt::audio::core
