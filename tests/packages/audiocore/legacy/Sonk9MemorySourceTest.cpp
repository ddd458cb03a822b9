// Memory-resident voice sources, one-shot and looped: 16-bit PCM frames, planar ADPCM, framed
// speech and granule units, each member playing its own channel, ending with zeros and then -1, looping over
// [loop start, loop end).
#include "Sonk9TestSupport.h"
#include "formats/audio/layer3/Layer3Encoder.h"
#include "formats/audio/legacy/LegacySpeechWriter.h"
#include "packages/audiocore/legacy/Sonk9GranuleDecoder.h"
#include "packages/audiocore/legacy/Sonk9SpeechDecoder.h"
#include "packages/audiocore/legacy/Sonk9XaDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using sonk9test::Sonk9Test;

class Sonk9MemorySource : public Sonk9Test {
protected:
    // Builds voice v's chain over memory data and returns its source.
    Sonk9::Stage* Source(int v, int codec, const std::vector<uint8_t>& data, int channels, int member,
                         int loopStart = -1, int loopEnd = -1)
    {
        // The loop flag comes from loopEnd alone. The default of -1 gives a one-shot source, while
        // a loopStart of -1 with a valid loopEnd still asks for a loop.
        EXPECT_TRUE(Sonk9::CreateSourceChain(v, codec, loopEnd >= 0, data.data(), uint32_t(data.size()), nullptr, 0,
                                             channels, 48000, loopStart, loopEnd, 0, member));
        return Sonk9::GetMixerVoice(v)->source;
    }

    static std::vector<float> Pull(Sonk9::Stage* s, int count, int* result)
    {
        // The 99.0f fill is a value the sources are not expected to leave behind: where a test
        // then finds zeros after the end of the data, the stage itself must have written them.
        std::vector<float> out(size_t(count), 99.0f), scratch(Sonk9::kMaxBlock);
        *result = s->process(s, count, scratch.data(), out.data(), s->member);
        return out;
    }
};

// Interleaved 16-bit frames: channel c of frame i holds (c + 1) × 100 + i.
std::vector<uint8_t> PcmFrames(int frames, int channels)
{
    std::vector<uint8_t> data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // Frame 3 of channel 1 holds 2 × 100 + 3 = 203, so a wrong channel or a wrong frame
            // shows in the value. Bytes go low first here, the reverse of the raw ADPCM units
            // below.
            auto v = uint16_t(int16_t((c + 1) * 100 + i));
            data.push_back(uint8_t(v & 0xFF));
            data.push_back(uint8_t(v >> 8));
        }
    return data;
}

// A raw ADPCM unit whose 28 samples are first, first + 1, …
std::vector<uint8_t> RawUnit(int first)
{
    // The 0xEE marker, four zero bytes and 28 big-endian samples make 5 + 56 = 61 bytes. The
    // samples are stored as they are, so the expected output needs no decoder.
    std::vector<uint8_t> unit{0xEE, 0, 0, 0, 0};
    for (int i = 0; i < 28; ++i) {
        auto v = uint16_t(int16_t(first + i));
        unit.push_back(uint8_t(v >> 8));
        unit.push_back(uint8_t(v & 0xFF));
    }
    return unit;
}

TEST_F(Sonk9MemorySource, OneShotPcmPlaysItsChannelThenZerosThenEnds)
{
    std::vector<uint8_t> data = PcmFrames(10, 2);
    // The member number serves both as the voice and as the channel to play. After 6 of the 10
    // frames, a request for 16 returns 4 and fills the other 12 with zeros; member 1 then gives
    // 206 to 209.
    for (int member = 0; member < 2; ++member) {
        Sonk9::Stage* s = Source(member, 8, data, 2, member);
        ASSERT_NE(s, nullptr);
        int r = 0;
        std::vector<float> out = Pull(s, 6, &r);
        ASSERT_EQ(r, 6);
        out = Pull(s, 16, &r);
        ASSERT_EQ(r, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[size_t(i)], float((member + 1) * 100 + 6 + i));
        for (int i = 4; i < 16; ++i)
            EXPECT_EQ(out[size_t(i)], 0.0f);
        // The position counts frames of data, so the 12 zeros written past the end are not in it.
        EXPECT_EQ(Sonk9::GetMixerVoice(member)->positionQuery(s), 10u);
        Pull(s, 16, &r);
        EXPECT_EQ(r, -1);
        // The end must hold: a further call answers -1 again rather than starting over.
        Pull(s, 16, &r);
        EXPECT_EQ(r, -1);
        Sonk9::StopMixerVoice(member);
    }
}

TEST_F(Sonk9MemorySource, LoopedPcmRepeatsItsLoopAndClampsOrDropsBadLoops)
{
    struct Case {
        int loopStart, loopEnd;
        std::vector<int> expected; // frame indices played, -1 for zeros
        int result;
    };
    const Case cases[] = {
        {2, 5, {0, 1, 2, 3, 4, 2, 3, 4, 2, 3}, 10},
        {-1, 3, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0}, 10},
        {4, 100, {0, 1, 2, 3, 4, 5, 4, 5, 4, 5}, 10}, // loop end past the data: clamped to 6
        {5, 5, {0, 1, 2, 3, 4, 5, -1, -1, -1, -1}, 6}, // empty loop: plays once
    };
    // A working loop fills the whole request, hence the result of 10. For {2, 5} the loop is 3
    // frames long: 0 to 4 play once, then 2, 3, 4 repeat. A start of -1 acts as 0. The empty loop
    // falls back to one-shot play and so reports just the 6 frames it has.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopStart * 1000 + c.loopEnd);
        std::vector<uint8_t> data = PcmFrames(6, 1);
        Sonk9::Stage* s = Source(0, 8, data, 1, 0, c.loopStart, c.loopEnd);
        int r = 0;
        std::vector<float> out = Pull(s, 10, &r);
        EXPECT_EQ(r, c.result);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_EQ(out[i], c.expected[i] < 0 ? 0.0f : float(100 + c.expected[i]));
        Sonk9::StopMixerVoice(0);
    }
}

TEST_F(Sonk9MemorySource, AdpcmPlanesDecodeLikeTheDecoderAndLoopFromADecodedStart)
{
    // Channel 0: a raw unit and a coded block; channel 1: two raw units.
    std::vector<uint8_t> block{0x12, 0x17, 0x7F, 0x80, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54};
    std::vector<uint8_t> plane0 = RawUnit(1000);
    plane0.insert(plane0.end(), block.begin(), block.end());
    // The raw unit and the 15-byte block take 76 bytes, while plane 1 takes 2 × 61 = 122. The
    // source finds a member's plane by dividing the data evenly, so plane 0 is filled up to 122.
    // The 46 bytes of filling begin with the raw marker but are too few for a raw unit, so they
    // add no samples to the 56.
    plane0.resize(RawUnit(0).size() * 2, 0xEE); // planes are equal parts; a short marked unit ends the data
    std::vector<uint8_t> plane1 = RawUnit(-500);
    // Starting at -500 + 28 = -472 makes plane 1 one unbroken ramp over both units, which the
    // check on member 1 relies on.
    std::vector<uint8_t> second = RawUnit(-472);
    plane1.insert(plane1.end(), second.begin(), second.end());
    std::vector<uint8_t> data = plane0;
    data.insert(data.end(), plane1.begin(), plane1.end());

    // What the decoder gives for channel 0 on its own.
    Sonk9::XaDecoder d;
    d.Arm(plane0.data(), uint32_t(plane0.size()), 56);
    std::vector<float> want(56);
    float* p = want.data();
    ASSERT_EQ(d.Decode(&p, 56), 56);

    Sonk9::Stage* s0 = Source(0, 10, data, 2, 0);
    int r = 0;
    std::vector<float> out = Pull(s0, 64, &r);
    ASSERT_EQ(r, 56);
    for (size_t i = 0; i < 56; ++i)
        EXPECT_EQ(out[i], want[i]) << i;
    EXPECT_EQ(out[60], 0.0f);
    Pull(s0, 64, &r);
    EXPECT_EQ(r, -1);

    Sonk9::Stage* s1 = Source(1, 10, data, 2, 1);
    out = Pull(s1, 56, &r);
    ASSERT_EQ(r, 56);
    for (size_t i = 0; i < 56; ++i)
        EXPECT_EQ(out[i], float(-500 + int(i)));

    // Looped over [30, 50): the block's prediction history at 30 comes from decoding again.
    Sonk9::Stage* l = Source(2, 10, data, 2, 0, 30, 50);
    // Sample 30 is the third sample of the coded block, which covers 28 to 55, and its value
    // depends on the samples decoded before it. Each return to 30 must therefore give the same
    // values as straight decoding. The 90 samples are the first 50 and then two passes of 20.
    out = Pull(l, 90, &r);
    ASSERT_EQ(r, 90);
    for (size_t i = 0; i < 90; ++i) {
        size_t k = i < 50 ? i : 30 + (i - 50) % 20;
        EXPECT_EQ(out[i], want[k]) << i;
    }
    // The request ended exactly on the loop end, and the position reads 50: the wrap to 30 has not
    // happened yet, and repeated passes are not added up.
    EXPECT_EQ(Sonk9::GetMixerVoice(2)->positionQuery(l), 50u);
    for (int v = 0; v < 3; ++v)
        Sonk9::StopMixerVoice(v);
}

TEST_F(Sonk9MemorySource, GranuleUnitsGiveEachMemberItsChannelOnceOrLooped)
{
    Sonk9::InstallCodecCallbacks();
    nrtools::layer3::EncoderSettings settings;
    settings.channels = 2;
    settings.sampleRateIndex = 1;
    nrtools::layer3::Layer3Encoder encoder(settings);
    const size_t n = 576 * 8;
    std::vector<std::vector<float>> pcm(2, std::vector<float>(n));
    for (size_t i = 0; i < n; ++i) {
        pcm[0][i] = float(0.3 * std::sin(2 * M_PI * 500.0 * double(i) / 48000.0));
        pcm[1][i] = float(0.2 * std::sin(2 * M_PI * 1300.0 * double(i) / 48000.0));
    }
    std::vector<uint8_t> data;
    for (auto& payload : encoder.EncodeSignal(pcm)) {
        data.push_back(0x00);
        data.insert(data.end(), payload.begin(), payload.end());
    }

    // The whole stream decoded at once.
    Sonk9::GranuleDecoder d;
    ASSERT_TRUE(d.Arm(data.data(), int32_t(data.size()), -1));
    std::vector<std::vector<float>> want(2, std::vector<float>(n + 2048));
    float* outs[2] = {want[0].data(), want[1].data()};
    int total = d.Deliver(outs, int(n + 2048));
    ASSERT_GT(total, 1000);

    for (int member = 0; member < 2; ++member) {
        SCOPED_TRACE(member);
        Sonk9::Stage* s = Source(member, 23, data, 2, member);
        ASSERT_NE(s, nullptr);
        std::vector<float> got;
        int r = 0;
        // A block may come up short before the end is reported, so the r valid samples are kept,
        // the rest checked for zeros, and the loop left on a negative result.
        while (true) {
            std::vector<float> out = Pull(s, 256, &r);
            if (r < 0)
                break;
            ASSERT_LE(r, 256);
            got.insert(got.end(), out.begin(), out.begin() + r);
            for (int i = r; i < 256; ++i)
                ASSERT_EQ(out[size_t(i)], 0.0f);
        }
        ASSERT_EQ(got.size(), size_t(total));
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[size_t(member)][i]) << i;
        Sonk9::StopMixerVoice(member);
    }

    // Looped over [100, 900): after the loop end the samples from 100 come again.
    Sonk9::Stage* l = Source(2, 23, data, 2, 1, 100, 900);
    std::vector<float> got;
    int r = 0;
    for (int k = 0; k < 8; ++k) {
        std::vector<float> out = Pull(l, 256, &r);
        ASSERT_EQ(r, 256);
        got.insert(got.end(), out.begin(), out.end());
    }
    for (size_t i = 0; i < got.size(); ++i) {
        size_t k = i < 900 ? i : 100 + (i - 900) % 800;
        ASSERT_EQ(got[i], want[1][k]) << i;
    }
    Sonk9::StopMixerVoice(2);
}

// A framed speech frame: marker, (header,) coefficients and four subframes of pulses.
std::vector<uint8_t> SpeechFrame(bool header, int seed)
{
    nrtools::SpeechBitWriter w;
    if (header)
        w.Header(0, 0, 0, 0);
    // Four subframes of 108 values give the 432 samples per frame that the tests below count with.
    // The seed changes the gain index and shifts the pulses, which sit where (j + seed) is a
    // multiple of 7, so the frames differ and a repeated or skipped frame is noticed.
    int indices[12];
    nrtools::FlatCoefficients(indices);
    indices[0] = 31; // model mode
    w.Coefficients(indices);
    for (int sub = 0; sub < 4; ++sub) {
        w.Subframe(60 + sub, 10, 12 + seed);
        // The writer updates the table through the pointer from one value to the next, so the
        // value has to be kept across the inner loop and starts from 0 in each subframe.
        int table = 0;
        for (int j = 0; j < 108; ++j)
            w.ModelValue((j + seed) % 7 == 0 ? 3 : 0, &table);
    }
    std::vector<uint8_t> frame{0x00};
    std::vector<uint8_t> bits = w.Finish();
    frame.insert(frame.end(), bits.begin(), bits.end());
    return frame;
}

TEST_F(Sonk9MemorySource, FramedSpeechEndsWithItsLastFrameAndLoops)
{
    std::vector<uint8_t> data;
    for (int f = 0; f < 3; ++f) {
        std::vector<uint8_t> frame = SpeechFrame(f == 0, f);
        data.insert(data.end(), frame.begin(), frame.end());
    }
    // The three frames decoded directly.
    Sonk9::SpeechDecoder d;
    // These settings match the data built above: every frame has a lead byte, and the first one
    // carries a header. They are set before Setup takes the data.
    d.patchFraming = 1;
    d.headerFlag = 1;
    ASSERT_EQ(d.Setup(data.data(), uint32_t(data.size()), 0, 3 * 432), 0);
    std::vector<float> want(3 * 432);
    float* p = want.data();
    ASSERT_EQ(d.Deliver(&p, 3 * 432), 3 * 432);
    float peak = 0.0f;
    for (float v : want)
        peak = std::max(peak, std::fabs(v));
    // Guards the comparisons that follow, which would prove nothing if the reference were silent.
    ASSERT_GT(peak, 1.0f);

    for (int codec : {4, 22}) {
        SCOPED_TRACE(codec);
        Sonk9::Stage* s = Source(0, codec, data, 1, 0);
        std::vector<float> got;
        int r = 0;
        while (true) {
            // 200 divides neither the 432 samples of a frame nor the total of 1296, so blocks
            // straddle frames and the last one holds 96 samples.
            std::vector<float> out = Pull(s, 200, &r);
            if (r < 0)
                break;
            got.insert(got.end(), out.begin(), out.begin() + r);
            ASSERT_LE(got.size(), want.size());
            for (int i = r; i < 200; ++i)
                ASSERT_EQ(out[size_t(i)], 0.0f);
        }
        ASSERT_EQ(got, want);
        Sonk9::StopMixerVoice(0);
    }

    // Looped over [500, 1000) and, with a loop end past the data, over [1000, 1296).
    struct Case {
        int loopStart, loopEnd;
    };
    // Sample 500 lies 68 samples into the second frame, so the loop returns to the middle of a
    // frame. In the second case the end is clamped to 3 × 432 = 1296, which leaves a loop of 296
    // samples: output 1296 is sample 1000 again.
    for (Case c : {Case{500, 1000}, Case{1000, 5000}}) {
        SCOPED_TRACE(c.loopStart);
        Sonk9::Stage* s = Source(1, 4, data, 1, 0, c.loopStart, c.loopEnd);
        size_t end = size_t(std::min(c.loopEnd, 3 * 432)), length = end - size_t(c.loopStart);
        std::vector<float> got;
        int r = 0;
        for (int k = 0; k < 12; ++k) {
            std::vector<float> out = Pull(s, 256, &r);
            ASSERT_EQ(r, 256);
            got.insert(got.end(), out.begin(), out.end());
        }
        for (size_t i = 0; i < got.size(); ++i) {
            size_t k = i < end ? i : size_t(c.loopStart) + (i - end) % length;
            ASSERT_EQ(got[i], want[k]) << i;
        }
        Sonk9::StopMixerVoice(1);
    }
}

} // namespace
