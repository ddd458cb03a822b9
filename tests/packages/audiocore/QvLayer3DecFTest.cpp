// 'QL30': calls of granule records per channel pair, the coding delay across records, raw chunks,
// and records that cannot be decoded within the packet or the staging buffers.
#include "AudioTestSupport.h"
#include "formats/audio/layer3/Layer3PacketWriter.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/decoders/layer3/Layer3Core.h"
#include "packages/audiocore/decoders/layer3/Layer3Synthesis.h"
#include "packages/audiocore/decoders/layer3/QvLayer3DecF.h"

#include <cmath>
#include <vector>

using namespace zt::audio::core;
using namespace nrtools::layer3;
namespace l3 = zt::audio::core::layer3;

namespace {

using Signal = std::vector<std::vector<float>>;

Signal DecFSine(int channels, size_t frames)
{
    Signal s(static_cast<size_t>(channels), std::vector<float>(frames));
    // Each channel has its own frequency, so swapped or duplicated channels would fail the
    // comparisons.
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            s[size_t(c)][i] = float(0.3 * std::sin(0.05 * double(i) * (c + 1)));
    return s;
}

// Payloads per channel pair and granule, and the pairs' decoded timelines (1.0 full scale).
struct Coded {
    std::vector<std::vector<std::vector<uint8_t>>> payloads; // [pair][granule]
    Signal decoded;
};

// Encodes the channels pair by pair and decodes the payloads again with plain cores, which gives
// the tests a reference free of record parsing and delay handling.
Coded Encode(const Signal& in)
{
    Coded c;
    const int channels = int(in.size());
    c.decoded.resize(size_t(channels));
    for (int pair = 0; pair < (channels + 1) / 2; ++pair) {
        EncoderSettings s;
        // An odd last channel gets a mono encoder: three channels make one stereo pair and one
        // mono "pair".
        s.channels = (channels & 1) && pair == channels / 2 ? 1 : 2;
        Signal part(in.begin() + 2 * pair, in.begin() + 2 * pair + s.channels);
        Layer3Encoder encoder(s);
        c.payloads.push_back(encoder.EncodeSignal(part));
        l3::Layer3Core core(s.channels);
        core.fixedPointSynthesis = l3::ProcessorHasMmx(); // as the 'QL30' frame decoders run
        std::vector<float> a(576), b(576);
        float* out[2] = {a.data(), b.data()};
        // One core takes the pair's granules in order, because each granule overlaps with state
        // left by the one before.
        for (const auto& p : c.payloads.back()) {
            core.DecodeGranule(p.data(), p.size(), out);
            for (int ch = 0; ch < s.channels; ++ch)
                for (int i = 0; i < 576; ++i)
                    c.decoded[size_t(2 * pair + ch)].push_back(out[ch][i] / 32768.0f);
        }
    }
    return c;
}

class QvLayer3DecFTest : public audiotest::AudioCoreTest {
protected:
    DecoderInstance* Make(int channels)
    {
        DecoderInstance* d = DecoderInstance::Create(QvLayer3DecFDecoder::GetDescriptor(), channels, 4, system);
        EXPECT_NE(d, nullptr);
        return d;
    }
    // Room for two granules is offered in each call; the return value says how many frames were
    // really delivered.
    static int DecodeOnce(DecoderInstance* d) { return d->decode(d, d->BlockBuffer(), 1152); }
    static const float* Out(DecoderInstance* d, int c) { return d->BlockBuffer()->Channel(c); }
};

TEST_F(QvLayer3DecFTest, OneGranulePerCallReturns47ThenWholeGranules)
{
    Signal in = DecFSine(2, 576 * 5);
    Coded coded = Encode(in);
    std::vector<uint8_t> data;
    for (const auto& p : coded.payloads[0]) {
        std::vector<uint8_t> call = WriteQl30Call({{Ql30Record{p}}});
        data.insert(data.end(), call.begin(), call.end());
    }
    DecoderInstance* d = Make(2);
    d->QueuePacket(data.data(), 576 * 5, 0, 0, nullptr, 0, uint32_t(data.size()));
    // The coding delay is 1105 samples. The first record's 576 are all dropped, so the same decode
    // call goes on to the second record and returns 1152 - 1105 = 47.
    ASSERT_EQ(DecodeOnce(d), 47);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 47; ++i)
            ASSERT_FLOAT_EQ(Out(d, c)[i], coded.decoded[size_t(c)][size_t(1105 + i)]);
    // Two granules are used up by now, so delivery goes on at decoded time 1152, one record and
    // 576 samples per call.
    for (int call = 0; call < 3; ++call) {
        ASSERT_EQ(DecodeOnce(d), 576);
        for (int i = 0; i < 576; i += 7)
            ASSERT_FLOAT_EQ(Out(d, 1)[i], coded.decoded[1][size_t(1152 + 576 * call + i)]);
    }
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3DecFTest, ThreeChannelsUseTheFirstPairsCount)
{
    Signal in = DecFSine(3, 576 * 6);
    Coded coded = Encode(in);
    std::vector<uint8_t> data;
    // Takes two granules per call; the bound leaves out a last granule that has no partner.
    for (size_t g = 0; g + 1 < coded.payloads[0].size(); g += 2) {
        std::vector<std::vector<Ql30Record>> pairs(2);
        for (int pair = 0; pair < 2; ++pair)
            for (size_t k = g; k < g + 2; ++k)
                pairs[size_t(pair)].push_back(Ql30Record{coded.payloads[size_t(pair)][k], nullptr, pair == 0 ? 2 : 1});
        std::vector<uint8_t> call = WriteQl30Call(pairs, {2, 77}); // the second count is not read
        data.insert(data.end(), call.begin(), call.end());
    }
    DecoderInstance* d = Make(3);
    const uint32_t samples = 576 * 4;
    d->QueuePacket(data.data(), samples, 0, 0, nullptr, 0, uint32_t(data.size()));
    // Two granules per call: 1152 - 1105 = 47 from the first call, then 1152 each.
    ASSERT_EQ(DecodeOnce(d), 47);
    ASSERT_EQ(DecodeOnce(d), 1152);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 1152; i += 5)
            ASSERT_FLOAT_EQ(Out(d, c)[i], coded.decoded[size_t(c)][size_t(1152 + i)]) << c << " " << i;
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3DecFTest, RawChunkOverwritesTheDeliveredSamplesAtItsOffset)
{
    Signal in = DecFSine(2, 576 * 5);
    Coded coded = Encode(in);
    Ql31Patch chunk;
    chunk.count = 100;
    chunk.offset = 10;
    // Ramps of opposite sign, so that raw samples can be told from the sine and the left channel
    // from the right.
    for (int k = 0; k < 100; ++k) {
        chunk.samples[0].push_back(int16_t(k * 3));
        chunk.samples[1].push_back(int16_t(-k * 3));
    }
    std::vector<uint8_t> data;
    for (size_t g = 0; g < coded.payloads[0].size(); ++g) {
        // The first decode call uses granules 0 and 1 and the second granule 2, so the chunk
        // attached to granule 3 shows in the third call.
        std::vector<uint8_t> call = WriteQl30Call({{Ql30Record{coded.payloads[0][g], g == 3 ? &chunk : nullptr}}});
        data.insert(data.end(), call.begin(), call.end());
    }
    DecoderInstance* d = Make(2);
    d->QueuePacket(data.data(), 576 * 5, 0, 0, nullptr, 0, uint32_t(data.size()));
    EXPECT_EQ(DecodeOnce(d), 47);
    EXPECT_EQ(DecodeOnce(d), 576);
    EXPECT_EQ(DecodeOnce(d), 576); // granule 3
    for (int i = 0; i < 576; ++i) {
        // The offset counts from the start of the delivered block: samples 10 to 109 are raw, and
        // those on both sides stay the decoded granule, which starts at 3 * 576 = 1728.
        const bool raw = i >= 10 && i < 110;
        ASSERT_FLOAT_EQ(Out(d, 0)[i], raw ? float((i - 10) * 3) / 32768.0f : coded.decoded[0][size_t(1728 + i)]) << i;
        ASSERT_FLOAT_EQ(Out(d, 1)[i], raw ? float(-(i - 10) * 3) / 32768.0f : coded.decoded[1][size_t(1728 + i)]) << i;
    }
    DecoderInstance::Destroy(d);
}

TEST_F(QvLayer3DecFTest, RecordsBeyondTheStagingBuffersOrThePacketFail)
{
    Signal in = DecFSine(2, 576 * 6);
    Coded coded = Encode(in);
    struct Case {
        const char* name;
        int32_t count, offset;
        int records;
        bool truncate;
    };
    // Both of the first two cases reach past 1728 samples, three granules' worth: the chunk ends
    // at 1725 + 10 = 1735, and four granules make 2304. The third case fits there, but the packet
    // ends before the chunk does.
    const Case cases[] = {
        {"chunk past the staging buffers", 10, 1725, 1, false},
        {"four granules in one call", 0, 0, 4, false},
        {"chunk past the packet", 50, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ql31Patch chunk;
        chunk.count = c.count;
        chunk.offset = c.offset;
        chunk.samples[0].assign(size_t(c.count), 1);
        chunk.samples[1].assign(size_t(c.count), 1);
        // A sound call of two granules comes first. It uses up the coding delay and returns 47, so
        // the failure that follows belongs to the second call alone.
        std::vector<uint8_t> first = WriteQl30Call({{Ql30Record{coded.payloads[0][0]}, Ql30Record{coded.payloads[0][1]}}});
        std::vector<Ql30Record> records;
        for (int r = 0; r < c.records; ++r)
            records.push_back(Ql30Record{coded.payloads[0][size_t(2 + r)], c.count ? &chunk : nullptr});
        std::vector<uint8_t> second = WriteQl30Call({records});
        // Takes the bytes off the end while the record still announces all 50 samples.
        if (c.truncate)
            second.resize(second.size() - 20);
        std::vector<uint8_t> data = first;
        data.insert(data.end(), second.begin(), second.end());
        DecoderInstance* d = Make(2);
        d->QueuePacket(data.data(), 576 * 6, 0, 0, nullptr, 0, uint32_t(data.size()));
        EXPECT_EQ(DecodeOnce(d), 47);
        EXPECT_EQ(DecodeOnce(d), -1);
        // After a failure the whole two-granule block must be zero, with nothing left of the 47
        // samples delivered before.
        for (int i = 0; i < 1152; ++i)
            ASSERT_EQ(Out(d, 0)[i], 0.0f);
        DecoderInstance::Destroy(d);
    }
}

TEST_F(QvLayer3DecFTest, FailedArraysAllocationFailsTheCall)
{
    // Make still succeeds with this label failing, so these arrays are not allocated at creation.
    // The failure appears in the first decode call, as -1.
    allocator.failLabel = "CQvLayer3DecF-Arrays";
    Signal in = DecFSine(1, 576 * 3);
    Coded coded = Encode(in);
    std::vector<uint8_t> data = WriteQl30Call({{Ql30Record{coded.payloads[0][0], nullptr, 1}}});
    DecoderInstance* d = Make(1);
    d->QueuePacket(data.data(), 576, 0, 0, nullptr, 0, uint32_t(data.size()));
    EXPECT_EQ(DecodeOnce(d), -1);
    DecoderInstance::Destroy(d);
}

} // namespace
