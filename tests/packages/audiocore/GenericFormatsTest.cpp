// The generic player's file formats: the registry, AIFF and MP3 identification, framing and
// packet reading, on files written by the tools' audio-file writers.
#include "AudioTestSupport.h"
#include "formats/audio/files/AudioFileWriter.h"
#include "formats/audio/layer3/Mp3FrameWriter.h"
#include "packages/audiocore/DecoderInstance.h"
#include "packages/audiocore/decoders/pcm/PcmDecoder.h"
#include "packages/audiocore/players/GenericFormats.h"

#include <cmath>
#include <vector>

using namespace zt::audio::core;
namespace af = nrtools::audiofiles;

namespace {

class GenericFormatsTest : public audiotest::AudioCoreTest {
protected:
    // Both formats are registered before each test, since NewState hands this registry to the
    // framer and the registry's figures depend on what it holds.
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        registry = GenericFormatRegistry::GetInstance(system);
        ASSERT_NE(registry, nullptr);
        ASSERT_TRUE(registry->RegisterFormat(AiffFormat::GetFormatDesc()));
        ASSERT_TRUE(registry->RegisterFormat(Mp3Format::GetFormatDesc()));
    }
    // Starts a stream from scratch. The state points at the fixture's two work areas, which are
    // cleared here, so only one state may be in use at a time; a second call wipes the first one's
    // progress.
    FormatState NewState(uint32_t largestBlock = 2048)
    {
        FormatState s;
        s.registry = registry;
        s.framerState = framerArea;
        s.readerState = readerArea;
        std::memset(framerArea, 0, sizeof framerArea);
        std::memset(readerArea, 0, sizeof readerArea);
        s.largestBlock = largestBlock;
        return s;
    }
    // Positions are kept as offsets into the file, so a test can compare them or add them to the
    // data pointer later.
    struct Packet {
        size_t offset, bytes;
        uint32_t frames;
        bool first;
    };
    // Feeds the file as a stream reader would: the framer cuts blocks from what is left, each
    // block goes to the packet reader.
    std::vector<Packet> Run(FormatState& s, const std::vector<uint8_t>& file, std::vector<uint32_t>* blocks = nullptr)
    {
        std::vector<Packet> packets;
        size_t at = 0;
        // The guard bounds the loop should the framer keep answering with tiny blocks that hardly
        // advance.
        for (int guard = 0; guard < 10000 && at < file.size(); ++guard) {
            uint32_t block = 0;
            const int answer = s.Frame(file.data() + at, uint32_t(file.size() - at), &block);
            // The framer was offered everything that is left, so a block of 0 bytes means it
            // cannot go on, and asking again would not change that.
            if (block == 0)
                break;
            if (blocks)
                blocks->push_back(block);
            const uint8_t* packet;
            uint32_t bytes, frames;
            bool first;
            s.ReadPacket(file.data() + at, block, &packet, &bytes, &frames, &first);
            // A block can carry no audio, as the AIFF header does; the reader then gives a null
            // packet and only the position moves on.
            if (packet)
                packets.push_back(Packet{size_t(packet - file.data()), bytes, frames, first});
            // The step is the block's size and not the packet's, because a block may hold bytes
            // outside its packet.
            at += block;
            // The last block ends the stream even if bytes of the file remain behind it.
            if (answer == kFramerLastBlock)
                break;
        }
        return packets;
    }
    GenericFormatRegistry* registry = nullptr;
    // Eight bytes each, which matches the largest state size the registry reports for the two
    // formats. A format with a larger state would need these areas to grow.
    uint8_t framerArea[8];
    uint8_t readerArea[8];
};

TEST_F(GenericFormatsTest, RegistryIsOnePerSystemAndKeepsTheLargestFigures)
{
    // Asking again for the same system must return the registry made in SetUp, otherwise its
    // registrations would be lost to other users.
    EXPECT_EQ(GenericFormatRegistry::GetInstance(system), registry);
    EXPECT_EQ(registry->LargestIdentifyWindow(), 4096u);
    EXPECT_EQ(registry->LargestStateSize(), 8u);
}

TEST_F(GenericFormatsTest, AiffIdentifiesFromTwelveBytes)
{
    std::vector<uint8_t> file = af::WriteAiff(std::vector<int16_t>(20), 2, 44100);
    // The answers are 0 for recognised, -1 for too few bytes to tell and -2 for certainly not this
    // format. Twelve bytes cover FORM, the size and the form type at offset 8, which the next
    // steps cut short and then spoil.
    EXPECT_EQ(AiffFormat::GetFormatDesc()->identify(file.data(), 12), 0);
    EXPECT_EQ(AiffFormat::GetFormatDesc()->identify(file.data(), 11), -1);
    file[8] = 'X';
    EXPECT_EQ(AiffFormat::GetFormatDesc()->identify(file.data(), 12), -2);
}

TEST_F(GenericFormatsTest, AiffHeaderOf54BytesAndStreamedBlocksOf512Frames)
{
    // 2000 values make 1000 stereo frames. The largest is 1999 x 13 = 25987, which still fits 16
    // bits.
    std::vector<int16_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 13);
    std::vector<uint8_t> file = af::WriteAiff(samples, 2, 44100);
    uint32_t frames = 0;
    int channels = 0, bits = 0;
    double rate = 0;
    // The sum is the FORM header of 12 bytes, the COMM chunk of 8 + 18 and the SSND chunk's header
    // of 8 + 8, 54 bytes in all, which is where the samples begin.
    EXPECT_EQ(AiffFormat::WalkHeader(file.data(), uint32_t(file.size()), &frames, &channels, &bits, &rate), 12 + 26 + 16);
    EXPECT_EQ(frames, 1000u);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_EQ(AiffFormat::WalkHeader(file.data(), 53), 0); // more bytes are needed
    FormatState s = NewState();
    std::vector<uint32_t> blocks;
    std::vector<Packet> packets = Run(s, file, &blocks);
    // The header is a block of its own. The 4000 bytes of samples are then cut at the largest
    // block of 2048 bytes: 512 frames of 4 bytes, and the 488 left over.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0], 54u);
    EXPECT_EQ(blocks[1], 512u * 4);
    EXPECT_EQ(blocks[2], 488u * 4);
    EXPECT_EQ(s.info.decoderId, FourCc("P6B0"));
    EXPECT_EQ(s.info.sampleRate, 44100.0f);
    EXPECT_EQ(s.info.channels, 2);
    EXPECT_EQ(s.info.sampleCount, 1000);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_TRUE(packets[0].first);
    EXPECT_FALSE(packets[1].first);
    EXPECT_EQ(packets[0].frames + packets[1].frames, 1000u);

    // The packets decode through 'P6B0' to the written samples.
    DecoderInstance* d = DecoderInstance::Create(PcmDecoder::GetP6B0(), 2, 4, system);
    // The packets are queued in file order before anything is pulled, so the single Pull of 1000
    // frames has to run across the boundary at frame 512.
    for (const Packet& p : packets)
        d->QueuePacket(file.data() + p.offset, p.frames, p.first ? 0 : 1, 0, nullptr, 0, uint32_t(p.bytes));
    // The output is planar, 1000 floats for each channel, while the file is interleaved.
    std::vector<float> storage(2 * 1000);
    BufferDesc out{nullptr, storage.data(), 0, 1000, 2};
    ASSERT_EQ(d->Pull(&out, 1000), 1000);
    for (int i = 0; i < 1000; ++i) {
        // Frame 1 comes from samples[2] and samples[3], 26 and 39. Dividing a 16-bit value by
        // 32768 is exact in a float, so the comparison can be exact too.
        ASSERT_EQ(out.Channel(0)[i], float(samples[size_t(2 * i)]) / 32768.0f);
        ASSERT_EQ(out.Channel(1)[i], float(samples[size_t(2 * i + 1)]) / 32768.0f);
    }
    DecoderInstance::Destroy(d);
}

TEST_F(GenericFormatsTest, AiffThatIsNotSixteenBitOrDoesNotHoldTogetherHasNoDecoder)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<int16_t> samples(200);
    std::vector<uint8_t> badRate = af::WriteAiff(samples, 1, 44100);
    // The sample rate is an 80-bit extended number 16 bytes into the COMM chunk, which follows the
    // 12-byte FORM header. Only that field changes; the rest of the file stays valid.
    af::PutExtended(badRate.data() + 12 + 16, 500000.0);
    const Case cases[] = {
        {"8-bit", af::WriteAiff(samples, 1, 22050, 8)},
        {"rate above 192000", badRate},
        {"chunk above 4096 bytes", af::WriteAiff(samples, 1, 22050, 16, 0, 5000)},
        {"sample offset past 4096", af::WriteAiff(samples, 1, 22050, 16, 5000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatState s = NewState();
        std::vector<Packet> packets = Run(s, c.file);
        // Such a file ends quietly: the stream is still framed, but no packet comes out and the
        // decoder id stays 0.
        EXPECT_TRUE(packets.empty());
        EXPECT_EQ(s.info.decoderId, 0u);
    }
}

TEST_F(GenericFormatsTest, Mp3IdentifiesById3WaveTag85AndFrameRuns)
{
    nrtools::layer3::Mp3WriterSettings ws;
    std::vector<std::vector<float>> pcm(2, std::vector<float>(576 * 8, 0.1f));
    nrtools::layer3::Mp3Stream stream = nrtools::layer3::WriteMp3Frames(pcm, ws);
    int samples = 0;
    // A frame of 1152 samples takes 144 x 128000 / 44100 = 417.96 bytes, cut to 417 when the frame
    // has no padding byte.
    EXPECT_EQ(Mp3Format::FrameLength(stream.bytes.data(), &samples), 417);
    EXPECT_EQ(samples, 1152);
    const FormatDesc* mp3 = Mp3Format::GetFormatDesc();
    std::vector<uint8_t> tagged = af::WriteMp3File(stream.bytes, 100);
    EXPECT_EQ(mp3->identify(tagged.data(), uint32_t(tagged.size())), 0);
    EXPECT_EQ(mp3->identify(stream.bytes.data(), uint32_t(stream.bytes.size())), 0);
    // Format tag 85 marks MP3 data inside a WAVE file, so the container is accepted; tag 1 is
    // plain PCM.
    std::vector<uint8_t> wave85 = af::WriteWave(85, 2, 44100, stream.bytes);
    EXPECT_EQ(mp3->identify(wave85.data(), uint32_t(wave85.size())), 0);
    // With 100 bytes of PCM the 4096-byte window is not yet full, so the answer is still -1. The
    // 8000-byte file fills it and turns the same content into a firm -2.
    std::vector<uint8_t> wavePcm = af::WriteWave(1, 2, 44100, std::vector<uint8_t>(100));
    EXPECT_EQ(mp3->identify(wavePcm.data(), uint32_t(wavePcm.size())), -1);
    std::vector<uint8_t> bigPcm = af::WriteWave(1, 2, 44100, std::vector<uint8_t>(8000));
    EXPECT_EQ(mp3->identify(bigPcm.data(), uint32_t(bigPcm.size())), -2);
    EXPECT_EQ(mp3->identify(stream.bytes.data(), 4), -1);
    EXPECT_EQ(registry->Identify(bigPcm.data(), uint32_t(bigPcm.size())), nullptr);
}

TEST_F(GenericFormatsTest, Mp3BlocksCarryWholeFramesAndGapsRestartTheDecoder)
{
    nrtools::layer3::Mp3WriterSettings ws;
    std::vector<std::vector<float>> pcm(2, std::vector<float>(576 * 20));
    for (size_t i = 0; i < pcm[0].size(); ++i)
        pcm[0][i] = pcm[1][i] = float(0.3 * std::sin(0.02 * double(i)));
    nrtools::layer3::Mp3Stream stream = nrtools::layer3::WriteMp3Frames(pcm, ws);
    // Junk in the middle of the stream, between two frames.
    std::vector<uint8_t> file(stream.bytes.begin(), stream.bytes.begin() + long(stream.frameOffsets[6]));
    // 0x55 can never start a frame header, which needs a first byte of 0xFF, so the framer must
    // search past all 37 bytes to find the next frame.
    file.insert(file.end(), 37, 0x55);
    file.insert(file.end(), stream.bytes.begin() + long(stream.frameOffsets[6]), stream.bytes.end());
    FormatState s = NewState();
    std::vector<Packet> packets = Run(s, file);
    EXPECT_EQ(s.info.decoderId, FourCc("MP30"));
    EXPECT_EQ(s.info.sampleRate, 44100.0f);
    EXPECT_EQ(s.info.channels, 2);
    // The length is unknown for this format, and -1 says so; 0 would read as an empty file.
    EXPECT_EQ(s.info.sampleCount, -1);
    uint32_t frames = 0;
    int firsts = 0;
    for (const Packet& p : packets) {
        frames += p.frames;
        firsts += p.first;
        // A block may hold several MP3 frames but never part of one, so its sample count is a
        // multiple of 1152.
        EXPECT_EQ(p.frames % 1152, 0u);
    }
    EXPECT_EQ(frames, uint32_t(1152 * stream.frameOffsets.size()));
    EXPECT_EQ(firsts, 2); // the stream's start and the restart after the gap
    EXPECT_TRUE(packets[0].first);
}

TEST_F(GenericFormatsTest, UnrecognisedDataIsPassedOnWholeOnceTheWindowIsFull)
{
    std::vector<uint8_t> junk(5000, 0x11);
    FormatState s = NewState();
    uint32_t block = 0;
    // 100 bytes are fewer than the 4096 of the largest window, so a format might still match and
    // nothing is consumed.
    EXPECT_EQ(s.Frame(junk.data(), 100, &block), kFramerNeedMore);
    EXPECT_EQ(block, 0u);
    // With the window full and no match, all 5000 bytes go out as one last block, even though that
    // exceeds the largest block of 2048.
    EXPECT_EQ(s.Frame(junk.data(), uint32_t(junk.size()), &block), kFramerLastBlock);
    EXPECT_EQ(block, 5000u);
    const uint8_t* packet;
    uint32_t bytes, frames;
    bool first;
    s.ReadPacket(junk.data(), block, &packet, &bytes, &frames, &first);
    EXPECT_EQ(packet, nullptr);
}

} // namespace
