// The legacy ADPCM decoder and PCM readers, by round trip through the encoder in tools/ and by
// the units' own arithmetic.
#include "Sonk9TestSupport.h"
#include "formats/audio/legacy/LegacyStreamWriter.h"
#include "formats/audio/legacy/LegacyXaEncoder.h"
#include "packages/audiocore/legacy/Sonk9PcmReader.h"
#include "packages/audiocore/legacy/Sonk9XaDecoder.h"
#include "packages/zt/filesys/Stream.h"

#include <cmath>

using namespace sonk9test;

namespace {

// The first sample is 0 whatever the frequency, since sin(0) is 0; the channel test below relies
// on that to line up its output. Amplitude has to stay within 32767 so that the rounded value fits
// 16 bits.
std::vector<int16_t> PcmSine(int n, double frequency, double rate, double amplitude)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
    return v;
}

// Energy of the reference over energy of the error, in decibels: an error a tenth the size of the
// signal gives 20. `got` must be in 16-bit scale like the reference. An exact match would divide
// by zero, so it returns 200, and so does n = 0.
double SnrDb(const std::vector<int16_t>& reference, const float* got, size_t n)
{
    double signal = 0.0, noise = 0.0;
    for (size_t i = 0; i < n; ++i) {
        signal += double(reference[i]) * reference[i];
        noise += (double(got[i]) - reference[i]) * (double(got[i]) - reference[i]);
    }
    return noise == 0.0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

TEST(Sonk9Xa, ThirtySamplesDecodeOneUnitAndLeaveTwentySixWaiting)
{
    nrtools::LegacyXaState state;
    // 56 samples are two units of 28, coded in 15 bytes each, hence the 30 bytes asserted below.
    std::vector<int16_t> pcm = PcmSine(56, 440.0, 22050.0, 8000.0);
    std::vector<uint8_t> data = nrtools::EncodeLegacyXa(pcm, &state);
    ASSERT_EQ(data.size(), 30u);
    Sonk9::XaDecoder d;
    d.Arm(data.data(), static_cast<uint32_t>(data.size()), 56);
    float out[56];
    float* p = out;
    // The first unit gives 28 samples and the second the last 2, so 28 - 2 = 26 decoded samples
    // wait for the next call.
    EXPECT_EQ(d.Decode(&p, 30), 30);
    EXPECT_EQ(p, out + 30);
    EXPECT_EQ(d.leftover, 26);
    // Samples waiting in the leftover still count as remaining: 56 - 30 = 26, although no source
    // bytes are left to decode.
    EXPECT_EQ(d.remaining, 26);
    EXPECT_EQ(d.source, data.data() + 30); // both units decoded
    const uint8_t* sourceBefore = d.source;
    EXPECT_EQ(d.Decode(&p, 26), 26);
    EXPECT_EQ(d.source, sourceBefore); // copied without decoding
    EXPECT_EQ(d.leftover, 0);
    EXPECT_EQ(d.Decode(&p, 10), 0);
    // Split delivery equals a single call.
    Sonk9::XaDecoder whole;
    // A second decoder starts from the same fresh state; the first one has used up its data and
    // carries the history of its last samples.
    whole.Arm(data.data(), static_cast<uint32_t>(data.size()), 56);
    float again[56];
    float* q = again;
    EXPECT_EQ(whole.Decode(&q, 56), 56);
    for (int i = 0; i < 56; ++i)
        ASSERT_EQ(out[i], again[i]) << i;
    EXPECT_GT(SnrDb(pcm, out, 56), 20.0);
}

// Each filter index after a raw chunk's history: 0 to 3 predict with their pair, and a block
// naming 4 to 15 is refused with the rest of the data (silence, the data over, nothing more read).
TEST(Sonk9Xa, FiltersZeroToThreePredictAndHigherIndicesRefuseTheRestOfTheData)
{
    // Weights of the last sample (k0) and the one before it (k1), by filter index. In 64ths they
    // are 0, 60, 115, 98 and 0, 0, -52, -55, which floats hold exactly.
    const float k0[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
    const float k1[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};
    int16_t raw[28] = {};
    int8_t codes[28];
    for (int i = 0; i < 28; ++i)
        codes[i] = int8_t(i % 2 == 0 ? 1 : -1);
    for (int f = 0; f < 16; ++f) {
        // The raw samples are zeros while the chunk's history is 1000 and 500, so a prediction
        // taken from the samples instead of the history would come out differently.
        std::vector<uint8_t> data = nrtools::LegacyXaRawChunk(1000, 500, raw);
        for (int b = 0; b < 2; ++b) {
            // Shift 8 makes a code step 4096 / 256 = 16. With filter 1 the first sample is 0.9375
            // × 1000 + 16 = 953.5. The second block always names a good filter, so that a refusal
            // is seen to stop the data and not just one block.
            const std::vector<uint8_t> block = nrtools::LegacyXaBlock(uint8_t(b == 0 ? f : 1), 8, codes);
            data.insert(data.end(), block.begin(), block.end());
        }
        Sonk9::XaDecoder d;
        d.Arm(data.data(), uint32_t(data.size()), 84);
        // Filled with -1 so that silence the decoder wrote can be told from samples it never
        // touched.
        std::vector<float> out(84, -1.0f);
        float* p = out.data();
        // Both outcomes deliver 56: a refused block's silence counts as samples given.
        EXPECT_EQ(d.Decode(&p, 56), 56) << f;
        if (f <= 3) {
            float x1 = 1000.0f, x2 = 500.0f;
            for (int i = 0; i < 28; ++i) {
                const float x = k0[f] * x1 + k1[f] * x2 + float(codes[i] * 16);
                ASSERT_FLOAT_EQ(out[size_t(28 + i)], x) << "filter " << f << " sample " << i;
                // The older value has to move before the newer one is overwritten.
                x2 = x1;
                x1 = x;
            }
            EXPECT_EQ(d.remaining, 28) << f;
            EXPECT_EQ(d.refusedFilter, -1);
        } else {
            for (int i = 28; i < 56; ++i)
                ASSERT_EQ(out[size_t(i)], 0.0f) << "filter " << f << " sample " << i;
            EXPECT_EQ(d.remaining, 0) << f; // the block after it is never decoded
            EXPECT_EQ(d.Decode(&p, 28), 0) << f;
            EXPECT_EQ(d.refusedFilter, f);
        }
    }
}

TEST(Sonk9Xa, ARawChunkPlaysAsItIsAndSetsTheHistory)
{
    int16_t raw[28];
    for (int i = 0; i < 28; ++i)
        raw[i] = static_cast<int16_t>(i * 1000 - 14000);
    // The history differs from the ramp's last samples (13000 and 12000), so the next block shows
    // which of the two the decoder goes on from.
    std::vector<uint8_t> data = nrtools::LegacyXaRawChunk(1200, 1000, raw);
    // A following block of filter 1 with zero codes: x = 0.9375 × x[n-1].
    int8_t zeros[28] = {};
    std::vector<uint8_t> block = nrtools::LegacyXaBlock(1, 0, zeros);
    data.insert(data.end(), block.begin(), block.end());
    // Filter 2 with shift 13 (codes count nothing): pure prediction from the block before.
    int8_t loud[28];
    for (int8_t& c : loud)
        c = 7;
    block = nrtools::LegacyXaBlock(2, 13, loud);
    data.insert(data.end(), block.begin(), block.end());
    Sonk9::XaDecoder d;
    d.Arm(data.data(), static_cast<uint32_t>(data.size()), 84);
    float out[84];
    float* p = out;
    ASSERT_EQ(d.Decode(&p, 84), 84);
    for (int i = 0; i < 28; ++i)
        ASSERT_EQ(out[i], raw[i]) << i;
    // Filter 1 starts at 0.9375 × 1200 = 1125 and decays from there, as zero codes add nothing.
    float x1 = 1200.0f;
    for (int i = 28; i < 56; ++i) {
        x1 = 0.9375f * x1;
        ASSERT_EQ(out[i], x1) << i;
    }
    // `a` is the newest sample and `b` the one before it. The history runs on across the block
    // border, from filter 1's output into filter 2.
    float a = out[55], b = out[54];
    for (int i = 56; i < 84; ++i) {
        float x = 1.796875f * a + -0.8125f * b + 0.0f;
        ASSERT_EQ(out[i], x) << i;
        b = a;
        a = x;
    }
}

// (A block naming filter 9 is refused: silence.)
TEST(Sonk9Xa, CodesStepByTheShiftAndBadFiltersAreSilent)
{
    // `first` is code × 4096 / 2^shift: 3 with shift 4 gives 3 × 256 = 768, and -8 with shift 12
    // gives -8. Shift 14 leaves nothing of the code. Filter 0 predicts nothing, so equal codes
    // make the first and last samples equal.
    struct Case {
        int filter, shift;
        int8_t code;
        float first;
    } cases[] = {{0, 0, 1, 4096.0f}, {0, 12, -8, -8.0f}, {0, 4, 3, 768.0f}, {0, 14, 7, 0.0f}, {9, 4, 3, 0.0f}};
    for (const Case& c : cases) {
        int8_t codes[28];
        for (int8_t& x : codes)
            x = c.code;
        std::vector<uint8_t> data = nrtools::LegacyXaBlock(c.filter, c.shift, codes);
        Sonk9::XaDecoder d;
        d.history1 = 5000.0f; // ignored by filter 0
        d.Arm(data.data(), 15, 28);
        float out[28];
        float* p = out;
        ASSERT_EQ(d.Decode(&p, 28), 28);
        EXPECT_EQ(out[0], c.first) << c.filter << " " << c.shift;
        EXPECT_EQ(out[27], c.first) << c.filter << " " << c.shift;
    }
}

// The data holds one whole unit and a single byte, but 1120 samples are announced. The decoder
// must fill the difference with silence and return the full count without reading past the end.
TEST(Sonk9Xa, DataShorterThanItsSampleCountDecodesSilenceAndStops)
{
    int8_t codes[28] = {};
    codes[0] = 1;
    std::vector<uint8_t> data = nrtools::LegacyXaBlock(0, 0, codes);
    data.push_back(0x11); // a second unit that is cut off
    Sonk9::XaDecoder d;
    d.Arm(data.data(), static_cast<uint32_t>(data.size()), 28 * 40);
    // The 7.0 fill makes sure the zeros checked below were written.
    std::vector<float> out(28 * 40, 7.0f);
    float* p = out.data();
    EXPECT_EQ(d.Decode(&p, 28 * 40), 28 * 40);
    EXPECT_EQ(out[0], 4096.0f);
    for (int i = 28; i < 56; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_EQ(d.remaining, 0);
    EXPECT_LE(d.source, data.data() + data.size());
    EXPECT_EQ(d.Decode(&p, 10), 0);
    // The same with a partial unit in the tail.
    Sonk9::XaDecoder e;
    // 40 samples end inside the second unit: 28 decoded, then 12 of silence, with nothing left
    // remaining.
    e.Arm(data.data(), static_cast<uint32_t>(data.size()), 40);
    float tail[40];
    float* t = tail;
    EXPECT_EQ(e.Decode(&t, 40), 40);
    EXPECT_EQ(tail[39], 0.0f);
    EXPECT_EQ(e.remaining, 0);
}

TEST(Sonk9Xa, EncodedSineRoundTrips)
{
    for (double frequency : {100.0, 1000.0, 5000.0}) {
        std::vector<int16_t> pcm = PcmSine(28 * 200, frequency, 44100.0, 20000.0);
        nrtools::LegacyXaState state;
        std::vector<uint8_t> data = nrtools::EncodeLegacyXa(pcm, &state);
        Sonk9::XaDecoder d;
        d.Arm(data.data(), static_cast<uint32_t>(data.size()), static_cast<int32_t>(pcm.size()));
        std::vector<float> out(pcm.size());
        float* p = out.data();
        // Odd call sizes exercise the leftover path.
        size_t done = 0;
        while (done < pcm.size()) {
            // 37 is no multiple of 28, so calls begin at shifting places within a unit. The last
            // one gets 13, as 151 × 37 = 5587 of the 5600.
            int got = d.Decode(&p, 37);
            // Also ends the loop: a decoder that gave nothing would otherwise keep it running
            // forever.
            ASSERT_GT(got, 0);
            done += static_cast<size_t>(got);
        }
        EXPECT_GT(SnrDb(pcm, out.data(), out.size()), 25.0) << frequency;
    }
    // Silence stays silent.
    std::vector<int16_t> silence(280, 0);
    // A fresh encoder state, so no history of the sines leaks into the silence.
    nrtools::LegacyXaState state;
    std::vector<uint8_t> data = nrtools::EncodeLegacyXa(silence, &state);
    Sonk9::XaDecoder d;
    d.Arm(data.data(), static_cast<uint32_t>(data.size()), 280);
    std::vector<float> out(280, 1.0f);
    float* p = out.data();
    ASSERT_EQ(d.Decode(&p, 280), 280);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST(Sonk9PcmReader, ConversionsOfEverySampleFormat)
{
    using K = Sonk9::PcmReader::Kind;
    // One mono frame in each format with the 16-bit value it must give. 24-bit samples lose their
    // lowest byte, 8-bit ones become the high byte, and unsigned 8-bit has its zero at 0x80.
    struct Case {
        K kind;
        std::vector<uint8_t> bytes;
        int16_t value;
    } cases[] = {
        {K::kSwapped16, {0x12, 0x34}, 0x1234},  {K::kNative16, {0x12, 0x34}, 0x3412},
        {K::kBig24, {0x12, 0x34, 0x56}, 0x1234}, {K::kLittle24, {0x12, 0x34, 0x56}, 0x5634},
        {K::kSigned8, {0x80}, -32768},           {K::kSigned8, {0x7F}, 0x7F00},
        {K::kUnsigned8, {0x80}, 0},              {K::kUnsigned8, {0x00}, -32768},
    };
    for (const Case& c : cases) {
        Sonk9::PcmReader r(c.kind);
        uint16_t one = 1;
        r.SetChannelCount(&one);
        ASSERT_EQ(r.SetData(c.bytes.data(), 0, 1, static_cast<uint32_t>(c.bytes.size())), 0);
        int16_t out = 0;
        int16_t* buffers[1] = {&out};
        // Four frames are asked for but `out` has room for one: the read must stop at the single
        // frame set.
        EXPECT_EQ(r.Read(buffers, 4), 1u);
        EXPECT_EQ(out, c.value) << int(c.kind);
    }
}

TEST(Sonk9PcmReader, ReadsDeinterleaveAndStopAtTheEnd)
{
    Sonk9::PcmReader r(Sonk9::PcmReader::kNative16);
    uint16_t two = 2;
    r.SetChannelCount(&two);
    std::vector<uint8_t> data = nrtools::LegacyPcmBytes({1, -1, 2, -2, 3, -3});
    // A refused null leaves the reader empty, so the next SetData still succeeds.
    EXPECT_EQ(r.SetData(nullptr, 0, 3, 12), -1);
    ASSERT_EQ(r.SetData(data.data(), 0, 3, 12), 0);
    EXPECT_EQ(r.SetData(data.data(), 0, 3, 12), -1); // frames remain
    int16_t left[4] = {}, right[4] = {};
    int16_t* buffers[2] = {left, right};
    // Each read writes from the start of the buffers, which is why the third frame later lands in
    // left[0] and right[0].
    EXPECT_EQ(r.Read(buffers, 2), 2u);
    EXPECT_EQ(left[1], 2);
    EXPECT_EQ(right[1], -2);
    EXPECT_EQ(r.Read(buffers, 5), 1u);
    EXPECT_EQ(left[0], 3);
    EXPECT_EQ(right[0], -3);
    EXPECT_EQ(r.Read(buffers, 5), 0u);
    // New data is taken again once the old frames are used up. 12 bytes are 3 stereo frames of 4
    // bytes, whatever the frame count says.
    ASSERT_EQ(r.SetData(data.data(), 0, 100, 12), 0); // more frames than bytes: only what is there
    EXPECT_EQ(r.Read(buffers, 4), 3u);
    EXPECT_EQ(r.Read(buffers, 4), 0u);
}

// An ADPCM stream with the history at the head of every packet, played through a channel.
TEST_F(Sonk9Test, AnAdpcmStreamPlaysThroughAChannelCloseToItsSource)
{
    alignas(16) static uint8_t buffer[65536];
    auto* reader = zt::core::filesys::Stream::Create(8, buffer, sizeof buffer, 4096, &Sonk9::SplitChunk, nullptr);
    ASSERT_NE(reader, nullptr);
    // Counted in 64-bit words to get 8-byte alignment; the + 1 covers a size that is no multiple
    // of 8.
    std::vector<uint64_t> memory(Sonk9::GetChannelMemSize(1, 30) / 8 + 1);
    int channel = Sonk9::CreateStreamChannel(reader, nullptr, 1, 30, memory.data(), uint32_t(memory.size() * 8));
    ASSERT_GE(channel, 0);
    std::vector<int16_t> pcm = PcmSine(28 * 20 * 8, 750.0, 48000.0, 12000.0);
    nrtools::LegacyStreamHeader h;
    h.channels = 1;
    h.sampleRate = 48000;
    h.codec = 10;
    h.subFormat = 0;
    h.totalSamples = static_cast<int64_t>(pcm.size());
    std::vector<uint8_t> stream = nrtools::WriteLegacyHeaderChunk(h);
    nrtools::LegacyXaState state;
    // Eight packets of 560 samples (20 units). One encoder state runs through them, so the history
    // at the head of each packet continues the packet before.
    for (size_t at = 0; at < pcm.size(); at += 28 * 20) {
        std::vector<int16_t> part(pcm.begin() + long(at), pcm.begin() + long(at + 28 * 20));
        std::vector<uint8_t> body;
        auto put16 = [&](float v) {
            int16_t s = static_cast<int16_t>(v);
            body.push_back(static_cast<uint8_t>(s));
            body.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
        };
        // Written before encoding, because the encoder moves the state on to the packet's end. The
        // decoder needs the values from its start.
        put16(state.history1);
        put16(state.history2);
        std::vector<uint8_t> coded = nrtools::EncodeLegacyXa(part, &state);
        body.insert(body.end(), coded.begin(), coded.end());
        auto chunk = nrtools::WriteLegacyDataChunk(28 * 20, {body}, false);
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    auto end = nrtools::WriteLegacyEndChunk();
    stream.insert(stream.end(), end.begin(), end.end());
    ASSERT_NE(Sonk9::QueuePlayRequest(channel, 0, reader->QueueMemory(stream.data(), stream.size(),
                                                                        &Sonk9::SplitChunk, reader)),
              -1);
    std::vector<float> heard;
    // 24 mixes of 256 give 6144 outputs, enough for the 4000 compared as long as the sound starts
    // within the first 2143.
    for (int frame = 0; frame < 24; ++frame) {
        Sonk9::RunFrameCallbacks();
        Sonk9::UpdateVoices();
        auto out = Mix(256);
        Sonk9::DispatchNotifications();
        heard.insert(heard.end(), out[0].begin(), out[0].end());
    }
    // The sound starts with the first data: line the output up with the source.
    size_t start = 0;
    while (start < heard.size() && heard[start] == 0.0f)
        ++start;
    ASSERT_LT(start + 4000, heard.size());
    std::vector<float> unscaled(4000);
    // Undoes the mixer's output scale, so that both sides of the comparison are in 16-bit units.
    for (size_t i = 0; i < 4000; ++i)
        unscaled[i] = heard[start + i] / 0.0000305f;
    // The sine's first sample is 0: the first non-zero output is source sample 1.
    std::vector<int16_t> reference(pcm.begin() + 1, pcm.begin() + 4001);
    EXPECT_GT(SnrDb(reference, unscaled.data(), 4000), 25.0);
    // The channel goes first, since it plays from the reader.
    EXPECT_EQ(Sonk9::DestroyChannel(channel), 0);
    reader->Destroy();
}

} // namespace
