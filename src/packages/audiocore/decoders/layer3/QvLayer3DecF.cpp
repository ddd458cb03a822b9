/*
 * Decodes packets whose channels are split into pairs, each with its own layer III frame decoder
 * and staging buffers. Decode takes a packet table entry, gives it to SetPacket and repeats
 * DecodeCall until samples come out; DecodeCall runs DecodeRecords for each pair in turn along one
 * shared byte position. A record is a flag byte, a granule and, if flagged, a chunk of raw 16-bit
 * samples laid over the decoded ones. The remaining count is held twice: the instance's decides
 * when a new packet is taken, the object's whether SetPacket accepts it.
 */
#include "packages/audiocore/decoders/layer3/QvLayer3DecF.h"

#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cstring>
#include <new>

namespace zt::audio::core {

namespace {

constexpr int kGranule = 576;

uint32_t ReadBe32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The last pair of an odd channel count is mono: with 5 channels, pairs 0 and 1 have two channels
// and pair 2 has one.
int PairChannels(int channels, int pair) { return (channels & 1) && pair == channels / 2 ? 1 : 2; }

} // namespace

// Allocates nothing. Five channels give evenChannels 6 and 3 pairs, so even a mono pair has two
// staging pointers.
CQvLayer3DecF::CQvLayer3DecF(System* system, int channelCount)
    : channels(channelCount), evenChannels((channelCount + 1) & ~1), pairs(channelCount <= 2 ? 1 : (channelCount + 1) / 2),
      m_system(system)
{
}

CQvLayer3DecF::~CQvLayer3DecF()
{
    if (!m_arrays)
        return;
    // The raw chunks are allocations of their own and must go before the block. The frame decoders
    // were built in place inside the block, so their destructors are called by hand.
    for (int i = 0; i < pairs; ++i) {
        DropRaw(frameDecoders[i]);
        frameDecoders[i].~QvLayer3FrameDecoder();
    }
    m_system->Free(m_arrays);
}

void CQvLayer3DecF::DropRaw(QvLayer3FrameDecoder& f)
{
    if (f.raw)
        m_system->Free(f.raw);
    f.raw = nullptr;
    f.rawCount = f.rawOffset = f.rawConsumed = 0;
}

bool CQvLayer3DecF::SetPacket(const uint8_t* data, const uint8_t* end, int32_t count)
{
    // A packet with samples left is not replaced: the new data is ignored and true is returned.
    if (remaining > 0)
        return true;
    dataPosition = data;
    packetEnd = end;
    remaining = count;
    // The block is made once and serves all later packets.
    if (m_arrays)
        return true;
    // One block: a staging-buffer pointer per channel of the even count, the staging buffers, the
    // frame decoders.
    const size_t tableBytes = (sizeof(float*) * size_t(evenChannels) + 15) & ~size_t(15);
    const size_t stagingBytes = sizeof(float) * kStagingFloats * size_t(evenChannels);
    const size_t decoderStride = (sizeof(QvLayer3FrameDecoder) + 15) & ~size_t(15);
    const size_t total = tableBytes + stagingBytes + decoderStride * size_t(pairs);
    auto* block = static_cast<uint8_t*>(m_system->Alloc(total, "CQvLayer3DecF-Arrays", 16));
    if (!block)
        return false;
    std::memset(block, 0, total);
    channelTable = reinterpret_cast<float**>(block);
    for (int c = 0; c < evenChannels; ++c)
        channelTable[c] = reinterpret_cast<float*>(block + tableBytes) + size_t(c) * kStagingFloats;
    frameDecoders = reinterpret_cast<QvLayer3FrameDecoder*>(block + tableBytes + stagingBytes);
    for (int i = 0; i < pairs; ++i) {
        new (&frameDecoders[i]) QvLayer3FrameDecoder(PairChannels(channels, i));
        // These frame decoders synthesise on 16 bits when the processor has MMX.
        frameDecoders[i].core.fixedPointSynthesis = layer3::ProcessorHasMmx();
    }
    // Set last, since the other methods take a non-null m_arrays to mean that every frame decoder
    // is built.
    m_arrays = block;
    return true;
}

void CQvLayer3DecF::Reset()
{
    remaining = 0;
    if (!m_arrays)
        return;
    for (int i = 0; i < pairs; ++i) {
        QvLayer3FrameDecoder& f = frameDecoders[i];
        // The first 1105 samples after a reset are dropped: the first granule's 576 leave 529 to
        // drop, so the second granule delivers its last 47.
        f.delay = 1105;
        f.available = 0;
        f.readOffset = 0;
        f.core.firstGranule = true;
        DropRaw(f);
    }
}

// Decodes count records of one pair into its staging buffers and moves p past them, so that the
// next pair reads on from there. Returns -1 as soon as a record does not fit, leaving p in the
// middle of the data.
int CQvLayer3DecF::DecodeRecords(int pair, int count, const uint8_t*& p, int* produced)
{
    QvLayer3FrameDecoder& f = frameDecoders[pair];
    const int n = f.core.channels;
    float* staging[2] = {channelTable[2 * pair], channelTable[2 * pair + 1]};
    float* decoded[2] = {f.decoded[0], f.decoded[1]};
    int sum = 0;
    for (int record = 0; record < count; ++record) {
        if (p >= packetEnd)
            return -1;
        const bool rawFlag = *p++ != 0;
        const int used = f.core.DecodeGranule(p, size_t(packetEnd - p), decoded);
        p += used;
        f.available = kGranule;
        f.readOffset = 0;
        if (rawFlag) {
            if (packetEnd - p < 8)
                return -1;
            const int32_t rawCount = int32_t(ReadBe32(p));
            const int32_t rawOffset = int32_t(ReadBe32(p + 4));
            // The chunk is two 32-bit numbers, then rawCount samples for each channel: 100 stereo
            // samples take 408 bytes. The sum is 64-bit because a large rawCount would overflow 32
            // bits, and it is checked against the packet before anything is allocated.
            const int64_t bytes = 8 + 2 * int64_t(rawCount) * n;
            if (rawCount < 0 || rawOffset < 0 || bytes > packetEnd - p)
                return -1;
            // A new chunk replaces one that is not yet used up.
            DropRaw(f);
            if (rawCount > 0) {
                f.raw = static_cast<float*>(m_system->Alloc(sizeof(float) * size_t(rawCount) * size_t(n),
                                                            "CQvLayer3DecF-rawSamples", 16));
                if (!f.raw)
                    return -1;
                // The samples are big-endian and stored one whole channel after the other. They
                // keep the 16-bit scale, which matches the decoded samples' full scale of 32768.
                for (int64_t k = 0; k < int64_t(rawCount) * n; ++k)
                    f.raw[k] = float(int16_t(uint16_t((p[8 + 2 * k] << 8) | p[9 + 2 * k])));
                f.rawCount = rawCount;
                f.rawOffset = rawOffset;
            }
            p += bytes;
        }
        if (f.delay > 0) {
            if (f.delay < f.available) {
                f.readOffset += f.delay;
                f.available -= f.delay;
                f.delay = 0;
            } else {
                // The whole granule is swallowed. A raw chunk read with it stays in f.raw until a
                // record delivers samples.
                f.delay -= f.available;
                f.available = 0;
            }
        }
        *produced += f.available;
        if (f.available > 0) {
            if (sum + f.available > kStagingFloats)
                return -1;
            for (int c = 0; c < n; ++c)
                std::memcpy(staging[c] + sum, decoded[c] + f.readOffset, sizeof(float) * size_t(f.available));
            if (f.raw) {
                // A chunk longer than the granule is used in pieces, across calls if need be: 1000
                // raw samples at offset 0 replace 576 in one full granule and 424 in the next,
                // after which the chunk is freed.
                const int t = f.available < f.rawCount - f.rawConsumed ? f.available : f.rawCount - f.rawConsumed;
                // The staging buffers hold 1728 samples: a chunk reaching past them is not decoded.
                if (int64_t(sum) + f.rawOffset + t > kStagingFloats)
                    return -1;
                for (int c = 0; c < n; ++c)
                    std::memcpy(staging[c] + sum + f.rawOffset, f.raw + size_t(c) * size_t(f.rawCount) + f.rawConsumed,
                                sizeof(float) * size_t(t));
                f.rawConsumed += t;
                if (f.rawConsumed >= f.rawCount)
                    DropRaw(f);
            }
            f.readOffset += f.available;
            sum += f.available;
            f.available = 0;
        }
    }
    return 0;
}

int CQvLayer3DecF::DecodeCall(BufferDesc* out)
{
    // Reached without arrays when SetPacket's allocation failed: the instance's count is already
    // set by then, so later calls come straight here.
    if (!m_arrays)
        return -1;
    const uint8_t* p = dataPosition;
    int count = 0;
    int produced = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        if (p >= packetEnd)
            return -1;
        if (pair == 0)
            count = *p;
        ++p; // later pairs' counts are not read: the first pair's serves all
        int pairProduced = 0;
        if (DecodeRecords(pair, count, p, &pairProduced) < 0)
            return -1;
        const int limit = out->stride < kCallSamples ? out->stride : kCallSamples;
        // Tested before the copy, so that no more than stride samples are written to a channel of
        // out.
        if (pairProduced > limit)
            return -1; // more than one call may deliver
        for (int c = 0; c < PairChannels(channels, pair); ++c)
            std::memcpy(out->Channel(2 * pair + c), channelTable[2 * pair + c], sizeof(float) * size_t(pairProduced));
        produced = pairProduced;
    }
    // Saved only after every pair has succeeded; a failed call leaves the position and the
    // remaining count as they were.
    dataPosition = p;
    // The packet's last call may decode more than is owed: with 300 remaining, 576 decoded samples
    // are reported as 300.
    if (produced > remaining && remaining >= 0)
        produced = remaining;
    if (remaining >= 0)
        remaining -= produced;
    return produced;
}

namespace {

uint32_t InstanceSize(int, uint32_t* alignment)
{
    *alignment = 16;
    return sizeof(QvLayer3DecFInstance);
}

bool Initialise(void* instance)
{
    auto* q = static_cast<QvLayer3DecFInstance*>(instance);
    q->remaining = 0;
    q->dataPosition = nullptr;
    // Built in the instance's own storage, so Release runs the destructor without freeing the
    // object.
    q->object = new (q->storage) CQvLayer3DecF(q->base.system, q->base.channels);
    return true;
}

void Release(void* instance)
{
    auto* q = static_cast<QvLayer3DecFInstance*>(instance);
    if (q->object)
        q->object->~CQvLayer3DecF();
    q->object = nullptr;
}

int Decode(void* instance, BufferDesc* out, int)
{
    auto* q = static_cast<QvLayer3DecFInstance*>(instance);
    DecoderInstance& b = q->base;
    CQvLayer3DecF* o = q->object;
    // Clears the full stride, so that no partly decoded samples are left in the output.
    auto fail = [&] {
        for (int c = 0; c < b.channels; ++c)
            std::memset(out->Channel(c), 0, sizeof(float) * size_t(out->stride));
        return -1;
    };
    if (q->remaining <= 0) {
        const PacketEntry& e = b.Packets()[b.packetIndex];
        if (e.sampleCount == 0)
            return 0;
        b.packetIndex = uint8_t(b.packetIndex + 1 >= b.tableSize ? 0 : b.packetIndex + 1);
        if (e.continuation == 0) {
            q->dataPosition = nullptr;
            q->remaining = 0;
            o->Reset();
        }
        q->dataPosition = e.data;
        q->remaining = int32_t(e.sampleCount);
        if (!o->SetPacket(e.data, e.data ? e.data + e.byteLength : nullptr, int32_t(e.sampleCount)))
            return fail();
    }
    int produced = 0;
    // DecodeCall returns 0 while the delay swallows whole granules. Each such call still consumes
    // at least one count byte per pair, so the loop ends at the packet's end at the latest.
    while (produced == 0) {
        if (!o->dataPosition || o->dataPosition >= o->packetEnd) {
            // The packet's bytes end before its sample count: silence for the rest.
            produced = q->remaining < CQvLayer3DecF::kCallSamples ? q->remaining : CQvLayer3DecF::kCallSamples;
            if (produced > out->stride)
                produced = out->stride;
            for (int c = 0; c < b.channels; ++c)
                std::memset(out->Channel(c), 0, sizeof(float) * size_t(out->stride));
            // Without this the object would still count samples as owed, and SetPacket would
            // ignore the next packet.
            o->remaining = 0;
            if (produced <= 0)
                return 0;
            break;
        }
        produced = o->DecodeCall(out);
        if (produced < 0)
            return fail();
        for (int c = 0; c < b.channels; ++c)
            MulFloatBuffer(out->Channel(c), 1.0f / 32768.0f, produced);
        q->dataPosition = o->dataPosition;
    }
    q->remaining -= produced;
    return produced;
}

const DecoderDescriptor kQL30{&InstanceSize, &Initialise, &Release, &Decode, FourCc("QL30"), CQvLayer3DecF::kCallSamples};

} // namespace

const DecoderDescriptor* QvLayer3DecFDecoder::GetDescriptor() { return &kQL30; }

} // namespace zt::audio::core
