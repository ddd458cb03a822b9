// Stream channels: chunked streams from tools/ read through a real stream reader, played as the
// movie player's audio renderer plays them (one channel of one request and 30 packets, a request
// held at -1 and started with 0, status polled under the core lock).
#include "Sonk9TestSupport.h"
#include "formats/audio/legacy/LegacyStreamWriter.h"
#include "packages/zt/filesys/Stream.h"

#include <cstring>

using namespace sonk9test;
using zt::core::filesys::Stream;
using zt::core::filesys::StreamReader;

namespace {

// The resampler holds four samples of look-ahead at unit step; when the queue runs dry at the end
// of a stream they are not played.
constexpr int kLookAhead = 4;

std::vector<int16_t> Ramp(int n, int start, int step)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(start + i * step);
    return v;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// A mono or stereo 16-bit stream: header, `chunks` data chunks of `per` samples, end. Channel c
// sample k of the whole stream is (c ? -1 : 1) * (first + k).
std::vector<uint8_t> PcmStream(int rate, int channels, int chunks, int per, int first, bool gstr = false)
{
    nrtools::LegacyStreamHeader h;
    h.gstr = gstr;
    h.sampleRate = rate;
    h.channels = channels;
    h.codec = 8;
    h.totalSamples = chunks * per;
    std::vector<uint8_t> out = nrtools::WriteLegacyHeaderChunk(h);
    for (int i = 0; i < chunks; ++i) {
        std::vector<std::vector<uint8_t>> data;
        for (int c = 0; c < channels; ++c)
            data.push_back(nrtools::LegacyPcmBytes(Ramp(per, (c ? -1 : 1) * (first + i * per), c ? -1 : 1)));
        Append(out, nrtools::WriteLegacyDataChunk(static_cast<uint32_t>(per), data, gstr));
    }
    Append(out, nrtools::WriteLegacyEndChunk());
    return out;
}

class Sonk9ChannelTest : public Sonk9Test {
protected:
    void SetUp() override
    {
        Sonk9Test::SetUp();
        reader = Stream::Create(8, buffer, sizeof buffer, 4096, &Sonk9::SplitChunk, nullptr);
        ASSERT_NE(reader, nullptr);
        memory.assign(Sonk9::GetChannelMemSize(requests, 30) / 8 + 1, 0);
        Sonk9::ChannelParams params;
        Sonk9::InitChannelParams(&params);
        channel = Sonk9::CreateStreamChannel(reader, &params, requests, 30, memory.data(),
                                             static_cast<uint32_t>(memory.size() * 8));
        ASSERT_GE(channel, 0);
        for (auto& o : outs)
            o.assign(256, 0.0f);
    }
    void TearDown() override
    {
        if (channel >= 0) {
            EXPECT_EQ(Sonk9::DestroyChannel(channel), 0);
        }
        reader->Destroy();
        Sonk9Test::TearDown();
    }

    uint32_t Queue(const std::vector<uint8_t>& stream)
    {
        files.push_back(stream);
        return reader->QueueMemory(files.back().data(), files.back().size(), &Sonk9::SplitChunk, reader);
    }

    // One core frame as the service runs it at 48 kHz: frame callbacks, then the mix in two
    // segments of 128 with the voices updated before each, notifications after each.
    void Frame()
    {
        Sonk9::RunFrameCallbacks();
        float* p[6];
        for (int o = 0; o < 6; ++o)
            p[o] = outs[o].data();
        for (int segment = 0; segment < 2; ++segment) {
            Sonk9::UpdateVoices();
            Sonk9::MixChunks(p, 128);
            Sonk9::DispatchNotifications();
            for (float*& q : p)
                q += 128;
        }
        for (int o = 0; o < 6; ++o)
            heard[o].insert(heard[o].end(), outs[o].begin(), outs[o].end());
    }

    Sonk9::RequestStatus Status(int32_t request)
    {
        Sonk9::RequestStatus s{};
        zt::audio::core::System::LockGlobal();
        EXPECT_EQ(Sonk9::GetRequestStatus(request, &s), 0);
        zt::audio::core::System::UnlockGlobal();
        return s;
    }

    // Index in `heard[o]` of the first sample equal to the scaled value, or -1.
    int Find(int o, float value) const
    {
        for (size_t i = 0; i < heard[o].size(); ++i)
            if (heard[o][i] == Scaled(value))
                return static_cast<int>(i);
        return -1;
    }

    int requests = 1;
    alignas(16) uint8_t buffer[65536];
    StreamReader* reader = nullptr;
    std::vector<uint64_t> memory;
    int channel = -1;
    std::vector<std::vector<uint8_t>> files;
    std::vector<float> outs[6];
    std::vector<float> heard[6];
};

TEST_F(Sonk9ChannelTest, ARequestHeldAtMinusOnePlaysOnlyOnceItsParameterIsZero)
{
    uint32_t file = Queue(PcmStream(48000, 2, 6, 256, 100));
    ASSERT_NE(file, 0u);
    int32_t request = Sonk9::QueuePlayRequest(channel, -1, file);
    ASSERT_GE(request, 0);
    EXPECT_EQ(request & 0xFF, channel);
    EXPECT_EQ(Sonk9::QueuePlayRequest(channel, -1, file), Sonk9::kErrQueueFull);
    EXPECT_EQ(Status(request).status, 0);
    for (int i = 0; i < 4; ++i)
        Frame();
    for (int o = 0; o < 6; ++o)
        for (float v : heard[o])
            ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(Status(request).status, 0);
    Sonk9::ChannelStatus cs{};
    EXPECT_EQ(Sonk9::GetChannelStatus(channel, &cs), 0);
    EXPECT_EQ(cs.requests, 1);
    EXPECT_EQ(cs.firstRequest, request);
    EXPECT_GT(cs.bufferedMs, 0); // from the reader's bytes and the header's data rate

    EXPECT_EQ(Sonk9::SetRequestParam(request, 0), 0);
    for (int i = 0; i < 10; ++i)
        Frame();
    // The left channel (speaker at 315°) and the right one (45°) carry the stream in order.
    int start = Find(4, 100.0f);
    ASSERT_GE(start, 0);
    for (int k = 0; k < 6 * 256 - kLookAhead; ++k) {
        ASSERT_EQ(heard[4][start + k], Scaled(static_cast<float>(100 + k))) << k;
        ASSERT_EQ(heard[1][start + k], Scaled(static_cast<float>(-100 - k))) << k;
    }
    // Every sample played: the request is done and its node free again.
    EXPECT_EQ(Status(request).status, 3);
    EXPECT_EQ(Sonk9::GetChannelStatus(channel, &cs), 0);
    EXPECT_EQ(cs.requests, 0);
    EXPECT_TRUE(reader->IsIdle()); // every block went back
}

TEST_F(Sonk9ChannelTest, ThePlayingRequestReportsPlayedTimeFromItsRate)
{
    uint32_t file = Queue(PcmStream(8000, 1, 20, 400, 1));
    int32_t request = Sonk9::QueuePlayRequest(channel, 0, file);
    ASSERT_GE(request, 0);
    Frame();
    Frame();
    Sonk9::RequestStatus s = Status(request);
    EXPECT_EQ(s.status, 2);
    // At 8000 Hz against 48000 the voice consumes a sixth of a sample per output sample.
    Frame();
    s = Status(request);
    EXPECT_GT(s.playedMs, 0);
    EXPECT_NEAR(s.playedMs + s.remainingMs, 1000, 1);
    EXPECT_GT(s.queuedMs, 0);
}

class Sonk9TwoRequestTest : public Sonk9ChannelTest {
protected:
    void SetUp() override
    {
        requests = 3;
        Sonk9ChannelTest::SetUp();
    }
};

TEST_F(Sonk9TwoRequestTest, RequestsWithIdenticalHeadersPlayWithoutAGapAndANewRateRestarts)
{
    uint32_t a = Queue(PcmStream(48000, 1, 3, 256, 1000));
    uint32_t b = Queue(PcmStream(48000, 1, 3, 256, 1000 + 768));
    uint32_t c = Queue(PcmStream(24000, 1, 2, 256, 5000));
    int32_t ra = Sonk9::QueuePlayRequest(channel, 0, a);
    int32_t rb = Sonk9::QueuePlayRequest(channel, 0, b);
    int32_t rc = Sonk9::QueuePlayRequest(channel, 0, c);
    ASSERT_GE(ra, 0);
    ASSERT_GE(rb, 0);
    ASSERT_GE(rc, 0);
    EXPECT_NE(ra, rb);
    int32_t firstSound = -1;
    bool restarted = false;
    for (int i = 0; i < 16; ++i) {
        Frame();
        int32_t sound = Sonk9::StreamSound(0);
        if (firstSound < 0 && sound >= 0)
            firstSound = sound;
        if (sound >= 0 && sound != firstSound && !restarted) {
            restarted = true;
            // The switch waited until nothing of the earlier sound was left.
            EXPECT_EQ(Status(ra).status, 3);
            EXPECT_EQ(Status(rb).status, 3);
        }
    }
    EXPECT_TRUE(restarted);
    // Mono at 0° plays on the centre speaker: 1000 … 2535 without a gap.
    int start = Find(0, 1000.0f);
    ASSERT_GE(start, 0);
    for (int k = 0; k < 1536 - kLookAhead; ++k)
        ASSERT_EQ(heard[0][start + k], Scaled(static_cast<float>(1000 + k))) << k;
    // The third request, at half the rate, steps by half a sample with the linear kernel (past
    // the first sixteen samples, which carry the stopped sound's de-click tail).
    int third = Find(0, 5100.0f);
    ASSERT_GT(third, start + 1536);
    EXPECT_NEAR(heard[0][third + 1], Scaled(5100.5f), 1e-6f);
    EXPECT_EQ(heard[0][third + 2], Scaled(5101.0f));
    EXPECT_EQ(Status(rc).status, 3);
    EXPECT_TRUE(reader->IsIdle()); // every block of the three streams went back
}

TEST_F(Sonk9TwoRequestTest, AStartParameterOf500WaitsForHalfASecondOfBufferedData)
{
    // 8 kHz mono PCM: 16000 bytes a second, so 500 ms is 8000 bytes.
    uint32_t small = Queue(PcmStream(8000, 1, 4, 400, 1));  // 3200 bytes of data
    int32_t held = Sonk9::QueuePlayRequest(channel, 500, small);
    ASSERT_GE(held, 0);
    for (int i = 0; i < 6; ++i)
        Frame();
    // Too little is buffered and request nodes are still free: nothing plays.
    EXPECT_EQ(Status(held).status, 0);
    EXPECT_EQ(Find(0, 1.0f), -1);
    EXPECT_EQ(Sonk9::StopChannel(channel), 0);
    while (zt::core::filesys::StreamBlock* b = reader->AcquireBlock())
        reader->ReleaseBlock(b);

    uint32_t large = Queue(PcmStream(8000, 1, 12, 400, 100)); // 9600 bytes of data
    int32_t plays = Sonk9::QueuePlayRequest(channel, 500, large);
    ASSERT_GE(plays, 0);
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_GE(Status(plays).status, 2);
    float loudest = 0.0f;
    for (float v : heard[0])
        loudest = std::max(loudest, v);
    EXPECT_GT(loudest, Scaled(100.0f)); // the stream (100 and up, resampled) is heard
}

TEST_F(Sonk9ChannelTest, BigEndianGstrDataAndZeroCountChunks)
{
    nrtools::LegacyStreamHeader h;
    h.gstr = true;
    h.sampleRate = 48000;
    h.channels = 1;
    h.codec = 8;
    h.totalSamples = 300;
    std::vector<uint8_t> stream = nrtools::WriteLegacyHeaderChunk(h);
    Append(stream, nrtools::WriteLegacyDataChunk(0, {nrtools::LegacyPcmBytes(Ramp(8, 9, 0))}, true));
    Append(stream, nrtools::WriteLegacyChunk("XXXX", std::vector<uint8_t>(40, 1)));
    Append(stream, nrtools::WriteLegacyDataChunk(300, {nrtools::LegacyPcmBytes(Ramp(300, 7000, 1))}, true));
    Append(stream, nrtools::WriteLegacyEndChunk());
    int32_t request = Sonk9::QueuePlayRequest(channel, 0, Queue(stream));
    for (int i = 0; i < 6; ++i)
        Frame();
    int start = Find(0, 7000.0f);
    ASSERT_GE(start, 0);
    for (int k = 0; k < 300 - kLookAhead; ++k)
        ASSERT_EQ(heard[0][start + k], Scaled(static_cast<float>(7000 + k))) << k;
    EXPECT_EQ(Find(0, 9.0f), -1);
    EXPECT_EQ(Status(request).status, 3);
    EXPECT_TRUE(reader->IsIdle());
}

TEST_F(Sonk9ChannelTest, HeadersWithThreeOrFiveChannelsEndTheirRequest)
{
    for (int channels : {3, 5}) {
        nrtools::LegacyStreamHeader h;
        h.channels = channels;
        h.codec = 8;
        h.sampleRate = 48000;
        h.totalSamples = 64;
        std::vector<uint8_t> stream = nrtools::WriteLegacyHeaderChunk(h);
        std::vector<std::vector<uint8_t>> data(static_cast<size_t>(channels), nrtools::LegacyPcmBytes(Ramp(64, 50, 1)));
        Append(stream, nrtools::WriteLegacyDataChunk(64, data, false));
        Append(stream, nrtools::WriteLegacyEndChunk());
        int32_t request = Sonk9::QueuePlayRequest(channel, 0, Queue(stream));
        ASSERT_GE(request, 0);
        for (int i = 0; i < 4; ++i)
            Frame();
        EXPECT_EQ(Status(request).status, 3) << channels;
        EXPECT_EQ(Sonk9::StreamSound(0), -1);
        EXPECT_EQ(Find(0, 50.0f), -1);
    }
    // The refused requests' chunks are passed over and the next stream plays.
    int32_t request = Sonk9::QueuePlayRequest(channel, 0, Queue(PcmStream(48000, 1, 2, 256, 3000)));
    for (int i = 0; i < 6; ++i)
        Frame();
    int start = Find(0, 3000.0f);
    ASSERT_GE(start, 0);
    EXPECT_EQ(heard[0][start + 300], Scaled(3300.0f));
    EXPECT_EQ(Status(request).status, 3);
}

TEST_F(Sonk9ChannelTest, StoppingReturnsEveryRequestAndBlockAndFadersAreChecked)
{
    int32_t request = Sonk9::QueuePlayRequest(channel, 0, Queue(PcmStream(48000, 2, 20, 256, 1)));
    Frame();
    Frame();
    ASSERT_GE(Sonk9::StreamSound(0), 0);
    EXPECT_EQ(Sonk9::SetChannelVolume(channel, -2, 1.0f), Sonk9::kErrBadHandle);
    EXPECT_EQ(Sonk9::SetChannelVolume(channel, 6, 1.0f), Sonk9::kErrBadHandle);
    EXPECT_EQ(Sonk9::SetChannelVolume(channel + 1, 0, 1.0f), Sonk9::kErrBadHandle);
    // Fader 1 is the first member of a stereo sound, fader 2 the second.
    int master = Sonk9::StreamSound(0) & 0xFF;
    int second = Sonk9::GetVoice(master)->members[1];
    EXPECT_EQ(Sonk9::SetChannelVolume(channel, 2, 0.25f), 0);
    EXPECT_EQ(Sonk9::GetVoice(second)->volume, 0.25f);
    EXPECT_EQ(Sonk9::GetVoice(master)->volume, 1.0f);
    EXPECT_EQ(Sonk9::SetChannelPitch(channel, 30000), 0);
    EXPECT_EQ(Sonk9::GetVoice(master)->pitchScale, 16384);

    EXPECT_EQ(Sonk9::StopChannel(channel), 0);
    EXPECT_EQ(Status(request).status, 3);
    EXPECT_EQ(Sonk9::StreamSound(0), -1);
    // The reader gets every block back: draining it ends the read.
    while (zt::core::filesys::StreamBlock* b = reader->AcquireBlock())
        reader->ReleaseBlock(b);
    EXPECT_TRUE(reader->IsIdle());
    EXPECT_EQ(Sonk9::StopChannel(channel + 1), Sonk9::kErrBadHandle);
}

TEST_F(Sonk9ChannelTest, SixChannelHeadersMapFaderZeroToMemberOne)
{
    nrtools::LegacyStreamHeader h;
    h.channels = 6;
    h.codec = 8;
    h.sampleRate = 48000;
    h.totalSamples = 1024;
    std::vector<uint8_t> stream = nrtools::WriteLegacyHeaderChunk(h);
    Append(stream, nrtools::WriteLegacyDataChunk(
                       1024, std::vector<std::vector<uint8_t>>(6, nrtools::LegacyPcmBytes(Ramp(1024, 1, 1))), false));
    Sonk9::QueuePlayRequest(channel, -1, Queue(stream));
    Frame();
    int32_t sound = Sonk9::StreamSound(0);
    ASSERT_GE(sound, 0);
    const Sonk9::VoiceRecord* m = Sonk9::GetVoice(sound & 0xFF);
    EXPECT_EQ(Sonk9::SetChannelVolume(channel, 0, 0.5f), 0);
    EXPECT_EQ(Sonk9::GetVoice(m->members[1])->volume, 0.5f);
    EXPECT_EQ(Sonk9::SetChannelVolume(channel, 1, 0.125f), 0);
    EXPECT_EQ(Sonk9::GetVoice(m->members[0])->volume, 0.125f);
    EXPECT_EQ(Sonk9::SetChannelVolume(channel, 5, 0.75f), 0);
    EXPECT_EQ(Sonk9::GetVoice(m->members[5])->volume, 0.75f);
}

TEST(Sonk9Chunks, SplitChunkHandsOutWholeChunksAndEndsOnBadSizes)
{
    auto chunk = [](const char* id, uint32_t size) {
        std::vector<uint8_t> c(id, id + 4);
        for (int i = 0; i < 4; ++i)
            c.push_back(static_cast<uint8_t>(size >> (8 * i)));
        c.resize(std::max<size_t>(c.size(), 64), 0);
        return c;
    };
    struct Case {
        const char* id;
        uint32_t size;
        uint64_t available;
        int result;
        uint64_t blockSize;
    } cases[] = {
        {"SCDl", 32, 7, 0, 0},       {"SCDl", 32, 31, 0, 0},  {"SCDl", 32, 64, 1, 32},
        {"SCHl", 16, 16, 1, 16},     {"SCEl", 8, 64, 2, 8},   {"SCDl", 4, 64, 2, 64},
        {"SCDl", 0, 20, 2, 20},
    };
    for (const Case& c : cases) {
        auto data = chunk(c.id, c.size);
        uint64_t size = 0;
        EXPECT_EQ(Sonk9::SplitChunk(data.data(), c.available, 1, nullptr, 0, 0, &size), c.result) << c.id << c.size;
        EXPECT_EQ(size, c.blockSize) << c.id << c.size;
    }
}

TEST(Sonk9Chunks, DataRates)
{
    struct Case {
        uint16_t rate;
        uint8_t channels, codec;
        int32_t bytes;
    } cases[] = {{22050, 1, 10, (22050 * 136) >> 8}, {48000, 2, 8, 192000}, {16000, 1, 4, (16000 * 51) >> 8},
                 {16000, 2, 22, (32000 * 102) >> 8}, {44100, 2, 16, 16},   {44100, 6, 23, 48},
                 {44100, 2, 99, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Sonk9::GetDataRate({c.rate, c.channels, c.codec}), c.bytes) << int(c.codec);
}

} // namespace
