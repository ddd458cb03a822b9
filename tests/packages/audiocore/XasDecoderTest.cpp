// 'Xas1' and 'Xas0': blocks packed by the tools' packer decode to what the fields say, the vector
// and plain paths agree bit for bit, and the decoder runs through the driver with start offsets,
// short packets and a wrapping packet index.
#include "AudioTestSupport.h"
#include "formats/audio/XasPacker.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/audiocore/decoders/XasDecoder.h"

#include <random>
#include <vector>

using namespace zt::audio::core;
using nrtools::XasSubBlock;

namespace {

// The decoding rule written from the fields, not the bytes.
std::vector<float> Expected(const XasSubBlock& s)
{
    // Weights of the last two samples in 1/64 steps, so 60/64 is 0.9375. The four pairs are for
    // indices 0 to 3; a higher index uses zero for both, which is what pair 0 holds.
    static const float k0s[4] = {0.0f, 60.0f / 64, 115.0f / 64, 98.0f / 64};
    static const float k1s[4] = {0.0f, 0.0f, -52.0f / 64, -55.0f / 64};
    const float k0 = s.index < 4 ? k0s[s.index] : 0.0f;
    const float k1 = s.index < 4 ? k1s[s.index] : 0.0f;
    // One code step is 2^(-3 - shift): shift 0 gives 1/8, shift 12 gives 1/32768, a single 16-bit
    // step. Shifts 13 to 15 scale the codes to nothing and leave only the prediction.
    const float scale = s.shift <= 12 ? float(std::ldexp(1.0, -3 - s.shift)) : 0.0f;
    std::vector<float> x(32);
    // Random fills all 16 bits, but only the upper twelve count as sample value: 0x1237 becomes
    // 0x1230, or 4656 / 32768.
    x[0] = float(int16_t(s.sample0 & ~0xF)) / 32768.0f;
    x[1] = float(int16_t(s.sample1 & ~0xF)) / 32768.0f;
    // The two start samples are stored outright, so the 30 codes begin at sample 2. Keep the
    // grouping of the sum: the tests compare floats exactly, and another order may round
    // differently.
    for (int n = 2; n < 32; ++n)
        x[size_t(n)] = (k0 * x[size_t(n - 1)] + k1 * x[size_t(n - 2)]) + float(s.codes[size_t(n - 2)]) * scale;
    return x;
}

// maxIndex is inclusive. Shifts cover 0 to 15, so the silent-code range above 12 is drawn as well.
XasSubBlock Random(std::mt19937& rng, int maxIndex = 3)
{
    XasSubBlock s;
    s.index = uint8_t(rng() % unsigned(maxIndex + 1));
    s.shift = uint8_t(rng() % 16);
    s.sample0 = int16_t(rng());
    s.sample1 = int16_t(rng());
    // Codes are signed four-bit values, -8 to 7.
    for (auto& c : s.codes)
        c = int8_t(int(rng() % 16) - 8);
    return s;
}

std::array<XasSubBlock, 4> RandomBlock(std::mt19937& rng, int maxIndex = 3)
{
    // A braced list is evaluated left to right, so the draws fall in a fixed order and a seed
    // reproduces the same block.
    return {Random(rng, maxIndex), Random(rng, maxIndex), Random(rng, maxIndex), Random(rng, maxIndex)};
}

TEST(XasBlock, DecodesWhatTheFieldsSayOnBothPaths)
{
    std::mt19937 rng(1234);
    for (int trial = 0; trial < 300; ++trial) {
        auto subs = RandomBlock(rng, trial % 2 ? 15 : 3); // indices 4-15 read as pair 0
        auto block = nrtools::PackXasBlock(subs);
        float sse[128], scalar[128];
        XasDecoder::DecodeBlock(block.data(), sse);
        XasDecoder::DecodeBlockScalar(block.data(), scalar);
        // Comparing bytes is stricter than comparing floats, since it tells 0.0 from -0.0. Once it
        // holds, checking one path against the fields covers both.
        ASSERT_EQ(std::memcmp(sse, scalar, sizeof sse), 0) << trial;
        for (int k = 0; k < 4; ++k) {
            auto want = Expected(subs[size_t(k)]);
            for (int n = 0; n < 32; ++n)
                ASSERT_EQ(sse[32 * k + n], want[size_t(n)]) << trial << " " << k << " " << n;
        }
    }
}

TEST(XasBlock, ShiftTwelveIndexZeroGivesTheCodesAndHighShiftsPredictOnly)
{
    std::array<XasSubBlock, 4> subs;
    for (int k = 0; k < 4; ++k) {
        subs[size_t(k)].index = 0;
        // Sub-blocks 0 to 3 get shifts 12, 13, 14 and 15.
        subs[size_t(k)].shift = uint8_t(k == 0 ? 12 : 12 + k);
        subs[size_t(k)].sample0 = 0x1230;
        subs[size_t(k)].sample1 = -0x0450;
        for (int n = 0; n < 30; ++n)
            subs[size_t(k)].codes[size_t(n)] = int8_t(n % 16 - 8);
    }
    // With shift 15 the codes drop out, so this sub-block shows the prediction of pair 1 alone.
    subs[3].index = 1;
    auto block = nrtools::PackXasBlock(subs);
    float out[128];
    XasDecoder::DecodeBlock(block.data(), out);
    // Scaling by 32768 is exact and turns the output back into codes: sample 2 gives -8, sample 17
    // gives 7, sample 18 starts again at -8.
    for (int n = 2; n < 32; ++n)
        EXPECT_EQ(out[n] * 32768.0f, float((n - 2) % 16 - 8)) << n;
    for (int n = 2; n < 32; ++n) {
        EXPECT_EQ(out[32 + n], 0.0f);
        EXPECT_EQ(out[64 + n], 0.0f);
    }
    // Pair 1 with shift 15: 0.9375 times the previous sample.
    EXPECT_EQ(out[96 + 1], -0x0450 / 32768.0f);
    // -1104 / 32768 becomes -1035 / 32768. Sample 0 has no part in it, as the second weight of
    // pair 1 is zero.
    EXPECT_EQ(out[96 + 2], 0.9375f * out[96 + 1]);
}

class XasDriverTest : public audiotest::AudioCoreTest {
protected:
    // A packet of `periods` periods of `channels` blocks, block (p, c) with sub-block sample 0 = p * 64 + c * 16.
    std::vector<uint8_t> Packet(int periods, int channels)
    {
        std::vector<uint8_t> data;
        for (int p = 0; p < periods; ++p)
            for (int c = 0; c < channels; ++c) {
                std::array<XasSubBlock, 4> subs;
                for (int k = 0; k < 4; ++k) {
                    subs[size_t(k)].shift = 12;
                    // The shift by four keeps the value clear of the low bits that decoding drops.
                    // Period 2, channel 1, sub-block 1 gives 145 << 4 = 2320. Numbers stay
                    // distinct up to four channels and fit 16 bits up to 32 periods.
                    subs[size_t(k)].sample0 = int16_t((p * 64 + c * 16 + k) << 4);
                    subs[size_t(k)].codes.fill(int8_t(c + 1));
                }
                auto b = nrtools::PackXasBlock(subs);
                data.insert(data.end(), b.begin(), b.end());
            }
        return data;
    }
    // Must stay declared before block, whose initialiser takes this vector's data pointer. Channel
    // c starts at 128 * c.
    std::vector<float> storage = std::vector<float>(2 * 128);
    BufferDesc block{nullptr, storage.data(), 0, 128, 2};
};

TEST_F(XasDriverTest, StartOffsetSkipsWholePeriodsAndDiscardsTheRest)
{
    DecoderInstance* d = DecoderInstance::Create(XasDecoder::GetDescriptor(), 2, 20, system);
    ASSERT_NE(d, nullptr);
    auto data = Packet(4, 2);
    d->QueuePacket(data.data(), 512, 0, 300, nullptr, 0, uint32_t(data.size()));
    const DecoderDescriptor* desc = XasDecoder::GetDescriptor();
    // 300 is two periods of 128 plus 44, so the first call yields the 128 - 44 = 84 samples left
    // in period 2.
    EXPECT_EQ(desc->Decode(d, &block, 128), 84);
    // Sample 300 is sample 44 of period 2: sub-block 1, index 12; its sample 0 lies at 32 - 44 + 32.
    float full[128];
    XasDecoder::DecodeBlock(data.data() + 2 * 2 * 76 + 76, full);
    for (int i = 0; i < 84; ++i)
        ASSERT_EQ(storage[128 + size_t(i)], full[44 + i]) << i;
    EXPECT_EQ(desc->Decode(d, &block, 128), 128);
    auto* x = reinterpret_cast<XasInstance*>(d);
    // Comes to zero: the offset and the two calls use up the packet exactly.
    EXPECT_EQ(x->remaining, 512 - 300 - 84 - 128);
    DecoderInstance::Destroy(d);
}

TEST_F(XasDriverTest, WholeBlockOffsetsShortPacketsAndTheWrappingIndex)
{
    DecoderInstance* d = DecoderInstance::Create(XasDecoder::GetDescriptor(), 1, 2, system);
    ASSERT_NE(d, nullptr);
    auto* x = reinterpret_cast<XasInstance*>(d);
    const DecoderDescriptor* desc = XasDecoder::GetDescriptor();
    auto a = Packet(2, 1);
    auto b = Packet(2, 1);
    d->QueuePacket(a.data(), 200, 0, 0, nullptr, 0, uint32_t(a.size()));
    d->QueuePacket(b.data(), 256, 0, 128, nullptr, 0, uint32_t(b.size()));
    EXPECT_EQ(desc->Decode(d, &block, 128), 128);
    EXPECT_EQ(desc->Decode(d, &block, 128), 128);
    // Decode hands out whole blocks even when the packet claims less: 200 - 2 * 128 = -56.
    EXPECT_EQ(x->remaining, -56);
    EXPECT_EQ(d->packetIndex, 1);
    EXPECT_EQ(desc->Decode(d, &block, 128), 128) << "a multiple of 128 discards nothing";
    EXPECT_EQ(d->packetIndex, 0) << "wrapped past the last entry";
    float want[128];
    // The start offset of 128 skips the first 76-byte block of this mono packet.
    XasDecoder::DecodeBlock(b.data() + 76, want);
    EXPECT_EQ(std::memcmp(storage.data(), want, sizeof want), 0);
    DecoderInstance::Destroy(d);
}

TEST_F(XasDriverTest, BytesEndingBeforeTheSamplesGiveSilenceWithoutReadingOn)
{
    DecoderInstance* d = DecoderInstance::Create(XasDecoder::GetDescriptor(), 2, 4, system);
    ASSERT_NE(d, nullptr);
    auto whole = Packet(1, 2);
    // One and a half blocks' bytes in a buffer of exactly that size, claiming 4 periods.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 76 + 38);
    d->QueuePacket(cut.data(), 512, 0, 0, nullptr, 0, uint32_t(cut.size()));
    // Filled with ones so that silence has to be written, not merely left over.
    std::vector<float> outStore(2 * 512, 1.0f);
    BufferDesc out{system, outStore.data(), 0, 512, 2};
    ASSERT_EQ(d->Pull(&out, 512), 512);
    float first[128];
    XasDecoder::DecodeBlock(whole.data(), first);
    EXPECT_EQ(std::memcmp(outStore.data(), first, sizeof first), 0);
    // Channel 1 has only 38 of its 76 bytes, and its half block gives no sound at all.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(outStore[512 + size_t(i)], 0.0f) << i;
    for (int i = 128; i < 512; ++i)
        ASSERT_EQ(outStore[size_t(i)], 0.0f) << i;
    // A start offset past the bytes: silence too.
    d->QueuePacket(cut.data(), 512, 0, 384, nullptr, 0, uint32_t(cut.size()));
    // The count follows the claimed length, 512 - 384, not the 114 bytes present.
    EXPECT_EQ(d->Pull(&out, 512), 128);
    DecoderInstance::Destroy(d);
}

TEST_F(XasDriverTest, Xas0PeriodsInterleaveTheChannels)
{
    std::mt19937 rng(77);
    DecoderInstance* d = DecoderInstance::Create(XasDecoder::GetXas0Descriptor(), 3, 4, system);
    ASSERT_NE(d, nullptr);
    std::vector<XasSubBlock> subs{Random(rng), Random(rng), Random(rng)};
    // Folds shifts into 0 to 12, so 15 becomes 2 and the codes contribute in all three channels.
    for (auto& s : subs)
        s.shift %= 13;
    auto period = nrtools::PackXas0Period(subs);
    // Three channels of 19 bytes; 15 of the 19 hold the 30 four-bit codes.
    ASSERT_EQ(period.size(), 57u);
    std::vector<float> store(3 * 32);
    BufferDesc out{system, store.data(), 0, 32, 3};
    d->QueuePacket(period.data(), 32, 0, 0, nullptr, 0, uint32_t(period.size()));
    ASSERT_EQ(d->Pull(&out, 32), 32);
    for (int j = 0; j < 3; ++j) {
        auto want = Expected(subs[size_t(j)]);
        for (int n = 0; n < 32; ++n)
            ASSERT_EQ(store[size_t(32 * j + n)], want[size_t(n)]) << j << " " << n;
    }
    DecoderInstance::Destroy(d);
}

TEST_F(XasDriverTest, TheCoreRegistersXas1)
{
    system->RegisterBuiltInPlugIns();
    const DecoderDescriptor* found = system->GetDecoderRegistry()->Find(FourCc('X', 'a', 's', '1'));
    EXPECT_EQ(found, XasDecoder::GetDescriptor());
    // Xas0 is not among the built-in decoders, so its descriptor has to be passed directly, as the
    // test above does.
    EXPECT_EQ(system->GetDecoderRegistry()->Find(FourCc('X', 'a', 's', '0')), nullptr);
    EXPECT_EQ(found->blockLength, 128u);
}

} // namespace
