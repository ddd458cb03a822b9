// The 'QL31' family through its entry points and the decoder driver: the coding delay, start
// offsets and seeking, the three packagings of one set of granules, raw-sample patches and raw
// chunks, and the packets that must fail soundly.
#include "AudioTestSupport.h"
#include "formats/audio/layer3/Layer3PacketWriter.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"
#include "packages/audiocore/decoders/layer3/QvLayer3Decoder.h"

#include <cmath>
#include <vector>

using namespace zt::audio::core;
using namespace nrtools::layer3;
namespace l3 = zt::audio::core::layer3;

namespace {

using Signal = std::vector<std::vector<float>>;

Signal Sines(int channels, size_t frames)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(frames));
    // Channels differ in frequency and in starting phase, so that a mix-up of channels cannot pass
    // unnoticed.
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            s[size_t(c)][i] = float(0.4 * std::sin(2 * M_PI * (400.0 + 300.0 * c) * double(i) / 44100.0 + c));
    return s;
}

// The granules of a packet decoded by plain cores, 1.0 full scale: the decoded timeline.
Signal Reference(const LayerPacketData& data, int channels, int variant)
{
    Signal out(static_cast<size_t>(channels));
    // Two channels share a core and an odd last one gets a mono core: five channels give cores of
    // 2, 2 and 1.
    const int cores = (channels + 1) / 2;
    std::vector<l3::Layer3Core> core;
    for (int i = 0; i < cores; ++i)
        core.emplace_back((channels & 1) && i == channels / 2 ? 1 : 2);
    size_t at = 0;
    std::vector<float> buf[2] = {std::vector<float>(576), std::vector<float>(576)};
    // Each pass reads one group, that is one granule from every core in turn. The cores live
    // across passes because a granule needs the overlap of the one before it.
    while (at < data.bytes.size()) {
        for (int i = 0; i < cores; ++i) {
            float* p[2] = {buf[0].data(), buf[1].data()};
            size_t head = variant == 0 ? 1 : 2;
            // Variant 0 has one header byte and no length, so the core gets all remaining bytes
            // and reports how many it used. The other variants start with a big-endian word whose
            // low 12 bits are the packet length, header included: 0x0210 means 528 bytes, 526 of
            // them payload.
            size_t length = variant == 0 ? data.bytes.size() - at : (data.bytes[at] << 8 | data.bytes[at + 1]) & 0xFFF;
            int used = core[size_t(i)].DecodeGranule(data.bytes.data() + at + head, length - head, p);
            // Variant 0 moves on by its header byte and the bytes the core used; the others move
            // by the stated length, whatever the core used.
            at += variant == 0 ? 1 + size_t(used) : length;
            for (int c = 0; c < core[size_t(i)].channels; ++c)
                for (float v : buf[size_t(c)])
                    out[size_t(2 * i + c)].push_back(v / 32768.0f);
        }
    }
    return out;
}

class QvLayer3Test : public audiotest::AudioCoreTest {
protected:
    DecoderInstance* Make(const DecoderDescriptor* d, int channels)
    {
        DecoderInstance* instance = DecoderInstance::Create(d, channels, 8, system);
        EXPECT_NE(instance, nullptr);
        return instance;
    }
    // One call of the decode entry point into the instance's block buffer.
    static int DecodeOnce(DecoderInstance* d) { return d->decode(d, d->BlockBuffer(), 576); }
    static const float* Out(DecoderInstance* d, int channel) { return d->BlockBuffer()->Channel(channel); }
    // Pulls `frames` frames through the driver.
    static Signal PullAll(DecoderInstance* d, int channels, size_t frames)
    {
        Signal out(static_cast<size_t>(channels));
        std::vector<float> storage(size_t(channels) * 256);
        BufferDesc buffer{nullptr, storage.data(), 0, 256, uint8_t(channels)};
        // Stops early when the driver returns nothing or an error, so the result can be shorter
        // than `frames`; the callers check its size.
        while (out[0].size() < frames) {
            int n = d->Pull(&buffer, 256);
            if (n <= 0)
                break;
            for (int c = 0; c < channels; ++c)
                out[size_t(c)].insert(out[size_t(c)].end(), buffer.Channel(c), buffer.Channel(c) + n);
        }
        return out;
    }
};

TEST_F(QvLayer3Test, FirstDecodeOfAStreamReturnsTheSecondGranulesLast47Samples)
{
    Signal in = Sines(2, 576 * 6);
    LayerPacketData data = EncodeGroups(in, 0);
    Signal ref = Reference(data, 2, 0);
    DecoderInstance* d = Make(QvLayer3Decoder::GetDescriptor(), 2);
    const uint32_t samples = uint32_t(in[0].size());
    d->QueuePacket(data.bytes.data(), samples, 0, 0, nullptr, 0, uint32_t(data.bytes.size()));
    // The delay of 1105 is one whole granule and 529 samples of the next: 576 - 529 = 47 remain.
    ASSERT_EQ(DecodeOnce(d), 47);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 47; ++i)
            ASSERT_FLOAT_EQ(Out(d, c)[i], ref[size_t(c)][size_t(1105 + i)]);
    size_t delivered = 47;
    // After 47 and five full granules, 3456 - 2927 = 529 samples are left, so the last call must
    // stop at the packet's count and not at the granule's end.
    while (delivered < samples) {
        int n = DecodeOnce(d);
        ASSERT_EQ(n, int(std::min<size_t>(576, samples - delivered)));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; i += 17)
                ASSERT_FLOAT_EQ(Out(d, c)[i], ref[size_t(c)][1105 + delivered + size_t(i)]);
        delivered += size_t(n);
    }
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3Test, EveryPackagingDecodesTheSameGranulesAfterItsDelay)
{
    const int channels = 5; // three cores, the third alone
    Signal in = Sines(channels, 576 * 8);
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        LayerPacketData data = EncodeGroups(in, variant);
        Signal ref = Reference(data, channels, variant);
        const DecoderDescriptor* desc = variant == 0   ? QvLayer3Decoder::GetDescriptor()
                                        : variant == 1 ? QvLayer3Decoder::GetL32PDescriptor()
                                                       : QvLayer3Decoder::GetL32SDescriptor();
        DecoderInstance* d = Make(desc, channels);
        auto* q = reinterpret_cast<QvLayer3Instance*>(d);
        // Five channels make (5 + 1) / 2 = 3 cores, the last of them mono.
        EXPECT_EQ(q->cores, 3);
        EXPECT_EQ(q->corePointers[2]->channels, 1);
        const uint32_t samples = uint32_t(in[0].size());
        d->QueuePacket(data.bytes.data(), samples, 0, 0, nullptr, 0, uint32_t(data.bytes.size()));
        // Pulling 256 frames at a time does not line up with granules of 576, so the driver has to
        // carry the rest of a block over from one pull to the next.
        Signal out = PullAll(d, channels, samples);
        ASSERT_EQ(out[0].size(), samples);
        // 'QL31' drops the coding delay; the 'L32' packets leave it to their modes and offsets.
        const size_t delay = variant == 0 ? 1105 : 0;
        for (int c = 0; c < channels; ++c)
            for (size_t i = 0; i < samples; ++i)
                ASSERT_FLOAT_EQ(out[size_t(c)][i], ref[size_t(c)][i + delay]) << c << " " << i;
        if (variant == 0) {
            // And on the sample timeline the sines come back.
            for (int c = 0; c < channels; ++c) {
                // `s` sums the signal's energy and `n` the error's. More than 40 dB means an error
                // energy below a ten-thousandth of the signal's, which fails at once if the output
                // is shifted against the input.
                double s = 0, n = 0;
                for (size_t i = 0; i < samples; ++i) {
                    s += double(in[size_t(c)][i]) * in[size_t(c)][i];
                    n += std::pow(double(out[size_t(c)][i]) - in[size_t(c)][i], 2);
                }
                EXPECT_GT(10 * std::log10(s / n), 40.0) << c;
            }
        }
        DecoderInstance::Destroy(d);
    }
}

TEST_F(QvLayer3Test, PacketsMidStreamDeliverTheirCountThenTheNextStarts)
{
    Signal in = Sines(2, 576 * 8);
    LayerPacketData data = EncodeGroups(in, 0);
    DecoderInstance* d = Make(QvLayer3Decoder::GetDescriptor(), 2);
    // The first packet takes groups 0-2 (its 1728 - 1105 = 623 samples), the second 1000
    // samples from group 3 on, continuing the stream.
    size_t first = size_t(data.groupLengths[0] + data.groupLengths[1] + data.groupLengths[2]);
    // The start of a stream: 47 samples from groups 0 and 1 and 576 from group 2 make 623, the
    // packet's whole count.
    d->QueuePacket(data.bytes.data(), 623, 0, 0, nullptr, 0, uint32_t(first));
    // The 1 in the third argument continues the stream: the delay is not dropped again, and the
    // packet's first granule comes out whole.
    d->QueuePacket(data.bytes.data() + first, 1000, 1, 0, nullptr, 0, uint32_t(data.bytes.size() - first));
    d->QueuePacket(data.bytes.data(), 576, 0, 0, nullptr, 0, uint32_t(data.bytes.size()));
    EXPECT_EQ(DecodeOnce(d), 47);
    EXPECT_EQ(DecodeOnce(d), 576);
    EXPECT_EQ(DecodeOnce(d), 576);
    // 1000 - 576 = 424: the packet's sample count cuts the granule short, and the next call starts
    // the following packet.
    EXPECT_EQ(DecodeOnce(d), 424);
    // A fresh stream: the delay is dropped again.
    EXPECT_EQ(DecodeOnce(d), 47);
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3Test, StartOffsetTenOnAStreamStartSkipsOneGranule)
{
    Signal in = Sines(2, 576 * 6);
    LayerPacketData data = EncodeGroups(in, 0);
    Signal ref = Reference(data, 2, 0);
    // The record gives the length of each group, which lets a seek step over groups without
    // decoding them.
    std::vector<uint8_t> record = Ql31StateRecord(data.groupLengths);
    DecoderInstance* d = Make(QvLayer3Decoder::GetDescriptor(), 2);
    d->QueuePacket(data.bytes.data(), uint32_t(in[0].size()), 0, 10, record.data(), 1, uint32_t(data.bytes.size()),
                   uint32_t(record.size()));
    // Delay and offset together are 1115 samples. Group 0 covers 576 of them and is skipped
    // undecoded; the other 539 come off group 1, which leaves 37.
    ASSERT_EQ(DecodeOnce(d), 576 - 529 - 10);
    auto* q = reinterpret_cast<QvLayer3Instance*>(d);
    // Delay and skip must both be used up by the first call, or the next block would lose samples
    // again.
    EXPECT_EQ(q->delay, 0);
    EXPECT_EQ(q->skip, 0);
    // Group 1 was decoded without group 0's overlap; the synthesis window reaches 15 time slots
    // back, so from slot 15 of group 2 on the samples are the reference's (decoded time
    // 1105 + 10 + 37 on).
    EXPECT_EQ(DecodeOnce(d), 576);
    // A time slot is 32 samples, so slot 15 starts at 480. The tolerance allows for small
    // differences between a core that started here and one that ran from the beginning.
    for (int i = 480; i < 576; ++i)
        ASSERT_NEAR(Out(d, 0)[i], ref[0][size_t(1152 + i)], 1e-4f) << i;
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3Test, SeekOnAStreamStartSkipsGroupsByTheStateRecord)
{
    Signal in = Sines(2, 576 * 10);
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        LayerPacketData data = EncodeGroups(in, variant);
        // 'QL31' has its own record format, while the two 'L32' packagings share one.
        std::vector<uint8_t> record = variant == 0 ? Ql31StateRecord(data.groupLengths) : L32StateRecord(data.groupLengths);
        const DecoderDescriptor* desc = variant == 0   ? QvLayer3Decoder::GetDescriptor()
                                        : variant == 1 ? QvLayer3Decoder::GetL32PDescriptor()
                                                       : QvLayer3Decoder::GetL32SDescriptor();
        DecoderInstance* d = Make(desc, 2);
        d->QueuePacket(data.bytes.data(), uint32_t(in[0].size()), 0, 1000, record.data(), 1,
                       uint32_t(data.bytes.size()), uint32_t(record.size()));
        auto* q = reinterpret_cast<QvLayer3Instance*>(d);
        const int first = DecodeOnce(d);
        // 'QL31' and 'L32S': n = 3, t = 623, skip 377; 'L32P': n = 1, t = 576, skip 424.
        const int skip = variant == 1 ? 424 : 377;
        EXPECT_EQ(first, 576 - skip);
        EXPECT_EQ(q->delay, 0);
        // The samples are the decoded timeline's from the seek point on (decoded time 1000 + 1105
        // for 'QL31', 1000 for 'L32P', whose timeline has no delay, and 'L32S' counts the delay).
        // The first decoded granule lacks its predecessor's overlap; from slot 15 of the next
        // granule on the samples are the decoded timeline's (decoded time 1000 + 1105 for 'QL31'
        // and 'L32S', which count the delay; 1000 for 'L32P').
        Signal ref = Reference(data, 2, variant);
        // The second call starts on a granule boundary: 2105 + 199 = 2304 = 4 * 576, or 1000 + 152
        // = 1152 = 2 * 576 for 'L32P'.
        const size_t at = (variant == 1 ? 1000 : 2105) + size_t(first);
        ASSERT_EQ(DecodeOnce(d), 576);
        for (int i = 480; i < 576; ++i)
            ASSERT_NEAR(Out(d, 0)[i], ref[0][at + size_t(i)], 1e-4f) << i;
        DecoderInstance::Destroy(d);
    }
}

// Every sample a decoder delivers for a packet, decode call by decode call.
std::vector<float> DecodeAll(DecoderInstance* d, size_t frames)
{
    std::vector<float> out;
    // The call limit ends the loop even if a decoder kept returning tiny counts. Only channel 0 is
    // collected, and an error or an empty result ends the collection.
    for (int guard = 0; guard < 64 && out.size() < frames; ++guard) {
        const int n = d->decode(d, d->BlockBuffer(), 576);
        if (n <= 0)
            break;
        out.insert(out.end(), d->BlockBuffer()->Channel(0), d->BlockBuffer()->Channel(0) + n);
    }
    return out;
}

TEST_F(QvLayer3Test, ASeekReadsNoStateEntryPastTheRecordsSize)
{
    // The record holds fewer entries than the seek needs; what follows it in memory (here
    // large lengths) is not the record's. The seek then skips no group: the packet is decoded
    // from its start and the samples before the offset dropped, giving the same timeline as a
    // seek with the whole record.
    Signal in = Sines(2, 576 * 16);
    const int32_t offset = 576 * 12 + 100; // 'L32P'/'L32S' need their record's first entry
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        LayerPacketData data = EncodeGroups(in, variant);
        std::vector<uint8_t> record = variant == 0 ? Ql31StateRecord(data.groupLengths) : L32StateRecord(data.groupLengths);
        const DecoderDescriptor* desc = variant == 0   ? QvLayer3Decoder::GetDescriptor()
                                        : variant == 1 ? QvLayer3Decoder::GetL32PDescriptor()
                                                       : QvLayer3Decoder::GetL32SDescriptor();
        // The offset is 7012 of the packet's 9216 samples, so 2204 remain to be delivered.
        const size_t frames = in[0].size() - size_t(offset);
        DecoderInstance* whole = Make(desc, 2);
        whole->QueuePacket(data.bytes.data(), uint32_t(in[0].size()), 0, offset, record.data(), 1,
                           uint32_t(data.bytes.size()), uint32_t(record.size()));
        const std::vector<float> expected = DecodeAll(whole, frames);
        DecoderInstance::Destroy(whole);
        // The comparison below starts at sample 1152; without this check a short result would let
        // it pass with little or nothing compared.
        ASSERT_GT(expected.size(), size_t(1200));

        // Only the first entry ('QL31') or none ('L32P'/'L32S') is the record's; garbage lengths
        // follow.
        const uint32_t kept = variant == 0 ? 2 : 0;
        std::vector<uint8_t> shortRecord(record.begin(), record.begin() + kept);
        // The extra bytes are really there, so a decoder that ignored the record's size would not
        // crash; it would take 0x3F3F = 16191 as a length and go astray, which the comparison
        // detects.
        shortRecord.insert(shortRecord.end(), 64, 0x3F);
        DecoderInstance* cut = Make(desc, 2);
        // The size given is `kept`, not the size of the vector: 2 bytes, a single entry, for
        // 'QL31' and none for the others.
        cut->QueuePacket(data.bytes.data(), uint32_t(in[0].size()), 0, offset, shortRecord.data(), 1,
                         uint32_t(data.bytes.size()), kept);
        const std::vector<float> got = DecodeAll(cut, frames);
        DecoderInstance::Destroy(cut);
        // Whichever way the start was reached, the offset must leave the same number of samples.
        ASSERT_EQ(got.size(), expected.size());
        // The seek with the whole record lacks the overlap of the granule before its first one;
        // past that granule the two agree.
        for (size_t i = 1152; i < got.size(); ++i)
            ASSERT_NEAR(got[i], expected[i], 1e-4f) << i;
    }
}

TEST_F(QvLayer3Test, L32PacketModesOffsetsAndRawChunks)
{
    Signal in = Sines(2, 576 * 3);
    Layer3Encoder encoder(EncoderSettings{});
    std::vector<std::vector<uint8_t>> payloads = encoder.EncodeSignal(in);
    l3::Layer3Core core(2);
    std::vector<float> g0(576), g1(576);
    float* p[2] = {g0.data(), g1.data()};
    // The reference is the first granule from a fresh core. Each case below also decodes its first
    // packet in a new instance, so both start without overlap.
    core.DecodeGranule(payloads[0].data(), payloads[0].size(), p);

    // Interleaved left and right values, 200 frames in 400 entries. The largest, 100 * 199 =
    // 19900, still fits 16 bits.
    std::vector<int16_t> raw;
    for (int k = 0; k < 200; ++k) {
        raw.push_back(int16_t(100 * k));
        raw.push_back(int16_t(-50 * k));
    }
    struct Case {
        const char* name;
        L32Packet packet;
        int produced;
    };
    // The counts follow from mode and offset: a payload with offset 100 gives 576 - 100 = 476, 400
    // raw values give 200 frames, and mode 2 puts 64 zero frames before 64 raw ones, 128 in all.
    std::vector<Case> cases;
    {
        L32Packet a; // not extended: 2 + payload bytes
        a.payload = payloads[0];
        cases.push_back({"plain", a, 576});
        L32Packet b;
        b.extended = true;
        b.mode = 0;
        b.offset = 100;
        b.payload = payloads[0];
        cases.push_back({"mode 0 offset 100", b, 476});
        L32Packet c;
        c.extended = true;
        c.raw = raw;
        cases.push_back({"raw only", c, 200});
        L32Packet e;
        e.extended = true;
        e.mode = 2;
        e.offset = 64;
        e.raw.assign(raw.begin(), raw.begin() + 128);
        cases.push_back({"mode 2 offset 64 raw 64", e, 128});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = WriteL32Packet(c.packet);
        ASSERT_FALSE(bytes.empty());
        // With a second copy behind the first, a decoder that takes too many bytes does not just
        // hit the end of the packet, and the position check below sees it.
        std::vector<uint8_t> stream = bytes;
        stream.insert(stream.end(), bytes.begin(), bytes.end()); // a second packet after it
        DecoderInstance* d = Make(QvLayer3Decoder::GetL32PDescriptor(), 2);
        d->QueuePacket(stream.data(), uint32_t(c.produced), 0, 0, nullptr, 0, uint32_t(stream.size()));
        ASSERT_EQ(DecodeOnce(d), c.produced);
        auto* q = reinterpret_cast<QvLayer3Instance*>(d);
        EXPECT_EQ(q->dataPosition, stream.data() + bytes.size()); // exactly the packet length
        for (int i = 0; i < c.produced; ++i) {
            float want0, want1;
            // Three expectations: silence up to the offset and then raw samples, raw samples from
            // the start, or the decoded granule read from the offset on.
            if (c.packet.payload.empty() && c.packet.mode == 2) {
                want0 = i < 64 ? 0.0f : float(100 * (i - 64)) / 32768.0f;
                want1 = i < 64 ? 0.0f : float(-50 * (i - 64)) / 32768.0f;
            } else if (c.packet.payload.empty()) {
                want0 = float(100 * i) / 32768.0f;
                want1 = float(-50 * i) / 32768.0f;
            } else {
                want0 = g0[size_t(i + c.packet.offset)] / 32768.0f;
                want1 = g1[size_t(i + c.packet.offset)] / 32768.0f;
            }
            ASSERT_FLOAT_EQ(Out(d, 0)[i], want0) << i;
            ASSERT_FLOAT_EQ(Out(d, 1)[i], want1) << i;
        }
        DecoderInstance::Destroy(d);
    }
}

TEST_F(QvLayer3Test, Ql31PatchReplacesSamplesAndMarkerZeroHasNone)
{
    Signal in = Sines(2, 576 * 4);
    Layer3Encoder encoder(EncoderSettings{});
    std::vector<std::vector<uint8_t>> payloads = encoder.EncodeSignal(in);
    Ql31Patch patch;
    patch.count = 10;
    patch.offset = 100;
    for (int k = 0; k < 10; ++k) {
        patch.samples[0].push_back(int16_t(1000 + k));
        patch.samples[1].push_back(int16_t(-1000 - k));
    }
    std::vector<uint8_t> stream;
    for (size_t g = 0; g < payloads.size(); ++g) {
        // The patch goes with granule 3 alone. Granules 0 and 1 serve the first call and granule 2
        // the second, so the third call's block is the patched one.
        std::vector<uint8_t> packet = WriteQl31Packet(payloads[g], g == 3 ? &patch : nullptr);
        stream.insert(stream.end(), packet.begin(), packet.end());
    }
    DecoderInstance* d = Make(QvLayer3Decoder::GetDescriptor(), 2);
    d->QueuePacket(stream.data(), 576 * 3, 0, 0, nullptr, 0, uint32_t(stream.size()));
    EXPECT_EQ(DecodeOnce(d), 47);
    EXPECT_EQ(DecodeOnce(d), 576);
    EXPECT_EQ(DecodeOnce(d), 576);
    for (int k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(Out(d, 0)[100 + k], float(1000 + k) / 32768.0f);
        EXPECT_FLOAT_EQ(Out(d, 1)[100 + k], float(-1000 - k) / 32768.0f);
    }
    // Sample 99 lies just before the patch. It must not continue the ramp backwards, as it would
    // if the patch were written one sample early.
    EXPECT_NE(Out(d, 0)[99], float(999) / 32768.0f);
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3Test, BadPatchesAndRawChunksGiveASilentBlock)
{
    Signal in = Sines(2, 576 * 3);
    Layer3Encoder encoder(EncoderSettings{});
    std::vector<std::vector<uint8_t>> payloads = encoder.EncodeSignal(in);
    struct Case {
        const char* name;
        int32_t count, offset;
        bool truncate;
    };
    // 0x40000000 samples of two 16-bit channels take 2^32 bytes, which becomes 0 in 32-bit
    // arithmetic and would pass a plain size check. 570 + 10 ends at 580, past the granule, and
    // offset -20 starts before it.
    const Case cases[] = {
        {"negative length", -10, 0, false},
        {"wrapping length", 0x40000000, 0, false},
        {"past 576 samples", 10, 570, false},
        {"before the granule", 10, -20, false},
        {"past the packet's bytes", 10, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ql31Patch patch;
        patch.count = c.count;
        patch.offset = c.offset;
        // No sample data can stand for a count of -10 or 0x40000000, so for these only the patch
        // header is asked for; the other cases use a count of 10.
        patch.headerOnly = c.count < 0 || c.count > 1000;
        std::vector<uint8_t> stream = WriteQl31Packet(payloads[0]);
        std::vector<uint8_t> bad = WriteQl31Packet(payloads[1], &patch);
        if (c.truncate)
            bad.resize(bad.size() - 4);
        stream.insert(stream.end(), bad.begin(), bad.end());
        DecoderInstance* d = Make(QvLayer3Decoder::GetDescriptor(), 2);
        d->QueuePacket(stream.data(), 1000, 1, 0, nullptr, 0, uint32_t(stream.size()));
        auto* q = reinterpret_cast<QvLayer3Instance*>(d);
        // Must come after queueing and before the first decode. With a delay still pending, the
        // first call would run through the good packet and into the bad one, and the two results
        // could not be told apart.
        q->delay = 0; // continuing a stream
        EXPECT_EQ(DecodeOnce(d), 576);
        // Taken after the good packet: the failed call must leave the read position here and not
        // partway into the bad one.
        const uint8_t* before = q->dataPosition;
        // Overwrites the block with a value that is not silence, so the zeros found afterwards
        // must come from the failing call.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 576; ++i)
                d->BlockBuffer()->Channel(ch)[i] = 5.0f;
        EXPECT_EQ(DecodeOnce(d), -1);
        EXPECT_EQ(q->dataPosition, before);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 576; ++i)
                ASSERT_EQ(Out(d, ch)[i], 0.0f);
        DecoderInstance::Destroy(d);
    }
    // 'L32P' raw chunk reaching past sample 576.
    L32Packet p;
    p.extended = true;
    p.mode = 1;
    p.offset = 500;
    // 200 interleaved values are 100 frames, and 500 + 100 = 600 goes past the block of 576.
    p.raw.assign(200, 1);
    std::vector<uint8_t> bytes = WriteL32Packet(p);
    DecoderInstance* d = Make(QvLayer3Decoder::GetL32PDescriptor(), 2);
    d->QueuePacket(bytes.data(), 100, 0, 0, nullptr, 0, uint32_t(bytes.size()));
    EXPECT_EQ(DecodeOnce(d), -1);
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3Test, NoReadPassesThePacketsBytes)
{
    Signal in = Sines(2, 576 * 4);
    LayerPacketData data = EncodeGroups(in, 0);
    // The packet claims many more samples than its bytes hold, and is cut inside a granule.
    const size_t cut = size_t(data.groupLengths[0] + data.groupLengths[1] / 2);
    // A separate vector that ends exactly at the cut, halfway into the second group, so a read
    // beyond it leaves the allocation, where a memory checker can notice it.
    std::vector<uint8_t> bytes(data.bytes.begin(), data.bytes.begin() + long(cut));
    DecoderInstance* d = Make(QvLayer3Decoder::GetDescriptor(), 2);
    d->QueuePacket(bytes.data(), 576 * 4, 0, 0, nullptr, 0, uint32_t(bytes.size()));
    Signal out = PullAll(d, 2, 576 * 4);
    // Through the driver the packet still gives its full claimed count, although the bytes run out
    // in the second granule.
    EXPECT_EQ(out[0].size(), size_t(576 * 4));
    auto* q = reinterpret_cast<QvLayer3Instance*>(d);
    EXPECT_LE(q->dataPosition, bytes.data() + bytes.size());
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3Test, FailedCoreAllocationFailsInitialise)
{
    // Here the failing allocation belongs to creation itself, so Create must return null and not a
    // half-built instance.
    allocator.failLabel = "QvLayer3Core Instances";
    EXPECT_EQ(DecoderInstance::Create(QvLayer3Decoder::GetDescriptor(), 2, 4, system), nullptr);
    // The same system is used again: after the failure a normal creation must work. One channel
    // gives (1 + 1) / 2 = 1 core.
    allocator.failLabel.clear();
    DecoderInstance* d = DecoderInstance::Create(QvLayer3Decoder::GetDescriptor(), 1, 4, system);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(reinterpret_cast<QvLayer3Instance*>(d)->cores, 1);
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3Test, TheCoreRegistersQl31ForCodec5)
{
    system->RegisterBuiltInPlugIns();
    DecoderRegistry* r = system->GetDecoderRegistry();
    EXPECT_EQ(r->Find(FourCc("QL31")), QvLayer3Decoder::GetDescriptor());
    // The 'L32P' descriptor can be had from its getter, but registering the built-in decoders does
    // not enter it, so a lookup by id finds nothing.
    EXPECT_EQ(r->Find(FourCc("L32P")), nullptr);
    // One granule, which is also the count DecodeOnce asks for.
    EXPECT_EQ(QvLayer3Decoder::GetDescriptor()->blockLength, 576u);
}

} // namespace
