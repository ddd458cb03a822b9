// The PCM decoders: published conversions, the start offset, the vector and plain paths of
// 'P6B0', and packets whose bytes end before their frames.
#include "AudioTestSupport.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/decoders/pcm/PcmDecoder.h"

#include <cstring>
#include <random>
#include <vector>

using namespace zt::audio::core;

namespace {

class PcmTest : public audiotest::AudioCoreTest {
protected:
    // Decodes one packet of `frames` frames in one call; the float of every channel.
    std::vector<std::vector<float>> Decode(const DecoderDescriptor* d, int channels, const std::vector<uint8_t>& bytes,
                                           int frames, int startOffset = 0, int ask = -1)
    {
        DecoderInstance* instance = DecoderInstance::Create(d, channels, 4, system);
        EXPECT_NE(instance, nullptr);
        instance->QueuePacket(bytes.data(), uint32_t(frames), 0, startOffset, nullptr, 0, uint32_t(bytes.size()));
        // A negative `ask` means every frame left after the start offset; a caller passes a count
        // when the packet claims more frames than the test wants to look at.
        const int n = ask < 0 ? frames - startOffset : ask;
        // The fill of 99 is a value no test expects, so a sample the decoder leaves unwritten
        // shows up. Each channel has room for 256 frames, which also bounds `n`.
        std::vector<float> storage(size_t(channels) * 256, 99.0f);
        BufferDesc out{nullptr, storage.data(), 0, 256, uint8_t(channels)};
        EXPECT_EQ(instance->decode(instance, &out, n), n);
        std::vector<std::vector<float>> result(static_cast<size_t>(channels));
        for (int c = 0; c < channels; ++c)
            result[size_t(c)].assign(out.Channel(c), out.Channel(c) + n);
        DecoderInstance::Destroy(instance);
        return result;
    }
};

TEST_F(PcmTest, PublishedConversions)
{
    // Two interleaved big-endian channels of one frame: 0x7FFF is 32767 / 32768 = 0.999969, and
    // 0x8000 is exactly -1.
    auto p6b0 = Decode(PcmDecoder::GetP6B0(), 2, {0x7F, 0xFF, 0x80, 0x00}, 1);
    EXPECT_NEAR(p6b0[0][0], 0.999969f, 1e-6f);
    EXPECT_EQ(p6b0[1][0], -1.0f);
    // The little-endian variant scales differently: 32767 lands on 1.0, so -32768 goes slightly
    // past -1.
    auto p6l0 = Decode(PcmDecoder::GetP6L0(), 1, {0xFF, 0x7F, 0x00, 0x80}, 2);
    EXPECT_NEAR(p6l0[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(p6l0[0][1], -1.0000305f, 1e-6f);
    auto p8u0 = Decode(PcmDecoder::GetP8U0(), 1, {0x80, 0xFF, 0x00}, 3);
    EXPECT_EQ(p8u0[0][0], 0.0f);
    EXPECT_EQ(p8u0[0][1], 127.0f / 128.0f);
    EXPECT_EQ(p8u0[0][2], -1.0f);
    auto p8s0 = Decode(PcmDecoder::GetP8S0(), 1, {0x80, 0x7F}, 2);
    EXPECT_EQ(p8s0[0][0], -1.0f);
    EXPECT_EQ(p8s0[0][1], 127.0f / 128.0f);
    // Three bytes per sample, high byte first: 0x400000 / 0x800000 = 0.5, and 0xFFFFFF is -1, the
    // smallest negative step.
    auto p2b0 = Decode(PcmDecoder::GetP2B0(), 1, {0x40, 0x00, 0x00, 0xFF, 0xFF, 0xFF}, 2);
    EXPECT_EQ(p2b0[0][0], 0.5f);
    EXPECT_EQ(p2b0[0][1], -1.0f / 8388608.0f);
    auto p2l0 = Decode(PcmDecoder::GetP2L0(), 1, {0x00, 0x00, 0x40, 0x00, 0x00, 0x80}, 2);
    EXPECT_EQ(p2l0[0][0], 0.5f);
    EXPECT_EQ(p2l0[0][1], -1.0f);
    // Floats pass through unscaled, and -3.5 shows that they are not clamped to full scale either.
    const float f[2] = {0.25f, -3.5f};
    std::vector<uint8_t> fb(8);
    std::memcpy(fb.data(), f, 8);
    auto pfn0 = Decode(PcmDecoder::GetPFN0(), 2, fb, 1);
    EXPECT_EQ(pfn0[0][0], 0.25f);
    EXPECT_EQ(pfn0[1][0], -3.5f);
}

TEST_F(PcmTest, StartOffsetSkipsFramesAndShortensThePacket)
{
    // Frame k holds the bytes 0 and k, which read as k in big-endian order and as 256 * k in
    // little-endian order. Frame 10 is therefore 10 or 2560.
    std::vector<uint8_t> bytes;
    for (int k = 0; k < 100; ++k) {
        bytes.push_back(0);
        bytes.push_back(uint8_t(k));
    }
    for (const DecoderDescriptor* d : {PcmDecoder::GetP6B0(), PcmDecoder::GetP6L0()}) {
        DecoderInstance* instance = DecoderInstance::Create(d, 1, 4, system);
        instance->QueuePacket(bytes.data(), 100, 0, 10, nullptr, 0, uint32_t(bytes.size()));
        std::vector<float> storage(256);
        BufferDesc out{nullptr, storage.data(), 0, 256, 1};
        // Through the driver: 90 frames from frame 10 on, then nothing more.
        EXPECT_EQ(instance->Pull(&out, 256), 90);
        const bool big = d == PcmDecoder::GetP6B0();
        // Multiplying by the inverse of each decoder's scale brings back the integer, so the
        // comparison names the frame that was delivered first.
        EXPECT_EQ(storage[0] * (big ? 32768.0f : 1073741824.0f / 32769.0f), big ? 10.0f : 2560.0f);
        DecoderInstance::Destroy(instance);
    }
}

TEST_F(PcmTest, P6B0VectorAndPlainPathsAgree)
{
    std::mt19937 rng(8);
    // 203 is odd, so a loop that converts several frames at a time has a remainder to finish. The
    // fixed seed keeps the bytes the same on each run.
    std::vector<uint8_t> bytes(2 * 203);
    for (auto& b : bytes)
        b = uint8_t(rng());
    std::vector<float> a(203), b(203);
    float* pa[1] = {a.data()};
    float* pb[1] = {b.data()};
    PcmDecoder::ConvertP6B0(bytes.data(), 1, 203, pa);
    PcmDecoder::ConvertP6B0Scalar(bytes.data(), 1, 203, pb);
    // Comparing the bytes demands bit-identical floats, stricter than ==, which would take 0.0 and
    // -0.0 as equal.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), sizeof(float) * 203), 0);
}

TEST_F(PcmTest, FramesPastThePacketsBytesAreSilent)
{
    // The packet claims 50 frames but holds 3 (and half of a fourth).
    auto out = Decode(PcmDecoder::GetP6B0(), 1, {0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40}, 50, 0, 20);
    // The seventh byte is half a sample and must not become a frame. The call still returns the 20
    // frames asked for, and zeros must replace the 99 that Decode put there.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(out[0][size_t(k)], k < 3 ? 0.5f : 0.0f) << k;
}

} // namespace
