// The legacy granule-unit decoder: the stream delay across units, patches of raw samples and
// packets with sample limits, on payloads from the tools' layer-3 encoder.
#include "formats/audio/layer3/Layer3Encoder.h"
#include "packages/audiocore/legacy/Sonk9GranuleDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Mono units (lead byte, payload) of a 48 kHz sine.
std::vector<std::vector<uint8_t>> Units(size_t samples)
{
    // The rate index of 1 goes with the 48000 used in the sine below. Samples go to the encoder on
    // a scale of ±1, while the decoder answers on the 16-bit scale, which is why later checks
    // multiply by 32768.
    nrtools::layer3::EncoderSettings settings;
    settings.channels = 1;
    settings.sampleRateIndex = 1;
    nrtools::layer3::Layer3Encoder encoder(settings);
    std::vector<std::vector<float>> pcm(1, std::vector<float>(samples));
    for (size_t i = 0; i < samples; ++i)
        pcm[0][i] = float(0.3 * std::sin(2 * M_PI * 500.0 * double(i) / 48000.0));
    std::vector<std::vector<uint8_t>> units;
    for (auto& payload : encoder.EncodeSignal(pcm)) {
        // The lead byte tells the decoder what follows: 0x00 stands before a plain coded payload,
        // 0xEE marks a patch of raw samples.
        std::vector<uint8_t> unit{0x00};
        unit.insert(unit.end(), payload.begin(), payload.end());
        units.push_back(unit);
    }
    return units;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& units, size_t from, size_t to)
{
    // Takes the half-open range [from, to), so Join(units, 0, 4) holds units 0 to 3. The caller
    // keeps `to` within units.size(), as nothing is checked here.
    std::vector<uint8_t> out;
    for (size_t i = from; i < to; ++i)
        out.insert(out.end(), units[i].begin(), units[i].end());
    return out;
}

TEST(Sonk9Granule, AFreshStreamDropsTheDelayAcrossItsFirstUnits)
{
    auto units = Units(576 * 8);
    ASSERT_GE(units.size(), 4u);
    std::vector<uint8_t> first = Join(units, 0, 1), second = Join(units, 1, 2);
    Sonk9::GranuleDecoder d;
    ASSERT_TRUE(d.Arm(first.data(), int32_t(first.size()), -1));
    std::vector<float> out(2048, 7.0f);
    float* p[1] = {out.data()};
    // The delay is 1105 samples and a unit holds 576. The first unit is swallowed whole, which
    // leaves 1105 - 576 = 529 to drop from the second, and 576 - 529 = 47 remain. The count has to
    // survive the second Arm, or a stream fed one unit per packet would lose samples at every
    // packet.
    EXPECT_EQ(d.Deliver(p, 1000), 0); // the first unit delivers nothing
    ASSERT_TRUE(d.Arm(second.data(), int32_t(second.size()), -1));
    EXPECT_EQ(d.Deliver(p, 1000), 47); // the second its last 47 samples

    // The same through one packet with a limit: the limit counts delivered samples only.
    std::vector<uint8_t> all = Join(units, 0, 4);
    Sonk9::GranuleDecoder e;
    // Four units could give 4 × 576 - 1105 = 1199 samples, so it is the limit of 100 that ends
    // delivery here. Were dropped samples charged to the limit, it would run out inside the delay
    // and nothing would come out. A limit of -1, as used above, lets the packet run to its end.
    ASSERT_TRUE(e.Arm(all.data(), int32_t(all.size()), 100));
    EXPECT_FALSE(e.Arm(all.data(), int32_t(all.size()), 100)); // not used up
    std::vector<float> limited(2048);
    float* q[1] = {limited.data()};
    EXPECT_EQ(e.Deliver(q, 1000), 100);
    EXPECT_EQ(e.SampleLimit(), 0);
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(limited[i], out[i]) << i;
    // Sample 60 lies past the 47 of the second unit, so a nonzero value shows that delivery went
    // on into the third.
    EXPECT_NE(limited[60], 0.0f);
}

TEST(Sonk9Granule, APatchReplacesTheEndOfItsUnit)
{
    auto units = Units(576 * 8);
    std::vector<uint8_t> plain = Join(units, 0, 4);
    std::vector<uint8_t> patched = Join(units, 0, 3);
    // Offset 100, count 100: samples 476 to 575 of the third unit.
    patched.insert(patched.end(), {0xEE, 0x00, 100, 0x00, 100});
    // Patch samples are big-endian, as are the offset and count before them: 1000 is 0x03E8 and is
    // stored as 03, E8. The offset counts back from the end of the unit, so 100 starts at 576 -
    // 100 = 476.
    for (int i = 0; i < 100; ++i) {
        int16_t v = int16_t(1000 + i);
        patched.push_back(uint8_t(uint16_t(v) >> 8));
        patched.push_back(uint8_t(v));
    }
    patched.insert(patched.end(), units[3].begin(), units[3].end());
    // A new decoder per call means both streams drop the same delay, so their outputs can be
    // compared index by index.
    auto decode = [](const std::vector<uint8_t>& data) {
        Sonk9::GranuleDecoder d;
        d.Arm(data.data(), int32_t(data.size()), -1);
        std::vector<float> out(4096);
        float* p[1] = {out.data()};
        int n = d.Deliver(p, 4096);
        out.resize(size_t(n));
        return out;
    };
    std::vector<float> a = decode(plain), b = decode(patched);
    ASSERT_EQ(a.size(), b.size());
    const size_t unit2 = 47; // the second unit gives 47 samples, then the third begins
    for (size_t i = 0; i < a.size(); ++i) {
        // With 47 samples in front, the patch covers outputs 523 to 622. Raw values arrive
        // unscaled, 1000 as 1000.0f. Equality everywhere else also shows that the patch leaves the
        // state carried into the fourth unit alone.
        if (i >= unit2 + 476 && i < unit2 + 576)
            ASSERT_EQ(b[i], float(1000 + int(i - unit2 - 476))) << i;
        else
            ASSERT_EQ(b[i], a[i]) << i;
    }
    // A patch outside its unit is passed over.
    std::vector<uint8_t> outside = Join(units, 0, 3);
    // The offset 0x0300 is 768, more than the 576 samples of a unit. The patch's single sample,
    // 0x12 0x34, still has to be stepped over, or the next unit would be read from the wrong byte.
    outside.insert(outside.end(), {0xEE, 0x03, 0x00, 0x00, 0x01, 0x12, 0x34});
    outside.insert(outside.end(), units[3].begin(), units[3].end());
    EXPECT_EQ(decode(outside), a);
}

TEST(Sonk9Granule, DecodedUnitsFollowTheSine)
{
    auto units = Units(576 * 20);
    std::vector<uint8_t> all = Join(units, 0, units.size());
    Sonk9::GranuleDecoder d;
    d.Arm(all.data(), int32_t(all.size()), -1);
    std::vector<float> out(576 * 24);
    float* p[1] = {out.data()};
    int n = d.Deliver(p, int(out.size()));
    ASSERT_GT(n, 576 * 10);
    double err = 0, sig = 0;
    for (int i = 0; i < 576 * 10; ++i) {
        // No shift is applied between input and output: with the delay dropped, decoded sample i
        // belongs to input sample i. The 15 dB asked for below means an error energy under about
        // 1/32 of the signal's.
        double want = 0.3 * 32768.0 * std::sin(2 * M_PI * 500.0 * double(i) / 48000.0);
        err += (out[size_t(i)] - want) * (out[size_t(i)] - want);
        sig += want * want;
    }
    EXPECT_GT(10 * std::log10(sig / err), 15.0);
}

} // namespace

#include "Sonk9TestSupport.h"
#include "formats/audio/legacy/LegacyStreamWriter.h"
#include "packages/zt/filesys/Stream.h"

namespace {

using sonk9test::Sonk9Test;

TEST_F(Sonk9Test, AStereoGranuleStreamPlaysEachChannelOnItsSpeaker)
{
    Sonk9::InstallCodecCallbacks();
    nrtools::layer3::EncoderSettings settings;
    settings.channels = 2;
    settings.sampleRateIndex = 1;
    nrtools::layer3::Layer3Encoder encoder(settings);
    std::vector<std::vector<float>> pcm(2, std::vector<float>(576 * 16));
    for (size_t i = 0; i < pcm[0].size(); ++i) {
        pcm[0][i] = float(0.3 * std::sin(2 * M_PI * 500.0 * double(i) / 48000.0));
        // A different pitch, level and sign from the first channel make swapped or mixed channels
        // fail the comparison.
        pcm[1][i] = float(-0.2 * std::sin(2 * M_PI * 700.0 * double(i) / 48000.0));
    }
    std::vector<std::vector<uint8_t>> units;
    for (auto& payload : encoder.EncodeSignal(pcm)) {
        std::vector<uint8_t> unit{0x00};
        unit.insert(unit.end(), payload.begin(), payload.end());
        units.push_back(unit);
    }
    ASSERT_GE(units.size(), 16u);
    // The reference: every unit decoded straight.
    std::vector<uint8_t> all = Join(units, 0, 16);
    Sonk9::GranuleDecoder ref;
    ref.Arm(all.data(), int32_t(all.size()), -1);
    std::vector<float> r0(576 * 16), r1(576 * 16);
    float* rp[2] = {r0.data(), r1.data()};
    int n = ref.Deliver(rp, int(r0.size()));
    ASSERT_GT(n, 4000);

    alignas(16) static uint8_t buffer[131072];
    auto* reader = zt::core::filesys::Stream::Create(8, buffer, sizeof buffer, 8192, &Sonk9::SplitChunk, nullptr);
    ASSERT_NE(reader, nullptr);
    std::vector<uint64_t> memory(Sonk9::GetChannelMemSize(1, 30) / 8 + 1);
    int channel = Sonk9::CreateStreamChannel(reader, nullptr, 1, 30, memory.data(), uint32_t(memory.size() * 8));
    ASSERT_GE(channel, 0);
    nrtools::LegacyStreamHeader h;
    h.channels = 2;
    h.sampleRate = 48000;
    h.codec = 23;
    // Counts are of delivered samples: the first packet's excludes the stream delay.
    h.totalSamples = 16 * 576 - 1105;
    std::vector<uint8_t> stream = nrtools::WriteLegacyHeaderChunk(h);
    for (size_t u = 0; u < 16; u += 4) {
        std::vector<uint8_t> body;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i)
                body.push_back(uint8_t(v >> (8 * i)));
        };
        // The first packet counts 4 × 576 - 1105 = 1199 samples and the other three 2304 each,
        // which adds up to the header's total of 8111.
        put32(u == 0 ? 4 * 576 - 1105 : 4 * 576);
        put32(0);
        put32(0);
        std::vector<uint8_t> group = Join(units, u, u + 4);
        body.insert(body.end(), group.begin(), group.end());
        auto chunk = nrtools::WriteLegacyChunk("SCDl", body);
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    ASSERT_GE(Sonk9::QueuePlayRequest(channel, 0, reader->QueueMemory(stream.data(), stream.size(), &Sonk9::SplitChunk,
                                                                       reader)),
              0);
    std::vector<float> left, right;
    for (int frame = 0; frame < 40; ++frame) {
        Sonk9::RunFrameCallbacks();
        Sonk9::UpdateVoices();
        auto out = Mix(256);
        Sonk9::DispatchNotifications();
        left.insert(left.end(), out[4].begin(), out[4].end());
        right.insert(right.end(), out[1].begin(), out[1].end());
    }
    // Playback may start some samples into the mix, so both sides are lined up on their first
    // nonzero sample. The offset found on the left is used for the right as well, so the channels
    // must also start together.
    size_t start = 0;
    while (start < left.size() && left[start] == 0.0f)
        ++start;
    size_t first = 0;
    while (first < r0.size() && r0[first] == 0.0f)
        ++first;
    ASSERT_LT(start + 3000, left.size());
    for (size_t k = 0; k < 3000; ++k) {
        ASSERT_NEAR(left[start + k], Scaled(r0[first + k]), 1e-6f) << k;
        ASSERT_NEAR(right[start + k], Scaled(r1[first + k]), 1e-6f) << k;
    }
    // The channel was created on the reader, so it is destroyed first.
    EXPECT_EQ(Sonk9::DestroyChannel(channel), 0);
    reader->Destroy();
}

} // namespace
