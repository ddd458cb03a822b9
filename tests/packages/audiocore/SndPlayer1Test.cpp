// SndPlayer1 rendered offline: samples made by the tools' writers and 'Xas1' packer play from
// memory and from files and come out equal to a direct decode of the same blocks, placed by the
// player's timing (start times, back-to-back requests, loops, seeks, stops).
#include "AudioTestSupport.h"
#include "formats/audio/SampleBankWriter.h"
#include "formats/audio/SampleFileWriter.h"
#include "formats/audio/SeekTableWriter.h"
#include "formats/audio/XasPacker.h"
#include "packages/audiocore/StreamPool.h"
#include "packages/audiocore/decoders/SampleBank.h"
#include "packages/audiocore/decoders/SampleHeader.h"
#include "packages/audiocore/decoders/XasDecoder.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/filesys/Stream.h"
#include "tests/support/WaitBound.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace zt::audio::core;

namespace {

// Builds random compressed samples together with their decoded floats, plays them through a voice
// one frame at a time, and compares what comes out with those floats at the position the timing
// calls for. The base fixture owns the voice and turns events and mixed frames into plain calls
// and vectors; a derived fixture adds a temporary directory and a stream pool. Commands are sent
// first and show in the frames rendered afterwards, so the order of sending, rendering and asking
// whether a request is done matters. Voices go before the pool, and the pool before the contexts
// and the system.
struct XasSample {
    // Compressed payloads and frame counts, in the form the file writers take.
    std::vector<nrtools::SampleBlock> blocks;
    // What the decoder itself gives for those payloads, so a comparison checks the player's
    // placing and framing of samples, not whether the decoder is right.
    std::vector<std::vector<float>> reference; // per channel, every frame
};

// Random 'Xas1' blocks of the given frame counts (a count need not fill its last period).
XasSample MakeXas(int channels, const std::vector<uint32_t>& frames, uint32_t seed)
{
    // The contents depend on the seed and the order of the draws below; an extra draw or a changed
    // order gives every sample in these tests other data.
    std::mt19937 rng(seed);
    XasSample s;
    s.reference.resize(size_t(channels));
    for (uint32_t n : frames) {
        nrtools::SampleBlock b;
        b.frames = n;
        // Rounds up to whole periods of 128: 300 frames need (300 + 127) / 128 = 3 periods, and
        // the payload carries all 384 samples.
        const uint32_t periods = (n + 127) / 128;
        for (uint32_t p = 0; p < periods; ++p)
            for (int c = 0; c < channels; ++c) {
                std::array<nrtools::XasSubBlock, 4> subs;
                for (auto& sb : subs) {
                    // The ranges stay within what a sub-block is given here: index 0 to 3, shift 4
                    // to 12, start samples -10000 to 9999 and codes -8 to 7.
                    sb.index = uint8_t(rng() % 4);
                    sb.shift = uint8_t(4 + rng() % 9);
                    sb.sample0 = int16_t(int(rng() % 20000) - 10000);
                    sb.sample1 = int16_t(int(rng() % 20000) - 10000);
                    for (auto& code : sb.codes)
                        code = int8_t(int(rng() % 16) - 8);
                }
                // Packed blocks are laid down period by period and, within a period, channel by
                // channel, so the payload is interleaved while the reference is kept apart per
                // channel.
                auto bytes = nrtools::PackXasBlock(subs);
                b.payload.insert(b.payload.end(), bytes.begin(), bytes.end());
                float out[128];
                XasDecoder::DecodeBlock(bytes.data(), out);
                // Cuts the padding off the last period. With 300 frames the third period adds 300
                // - 256 = 44 samples, and the next block's samples must follow straight after
                // them.
                const uint32_t take = std::min<uint32_t>(128, n - p * 128);
                s.reference[size_t(c)].insert(s.reference[size_t(c)].end(), out, out + take);
            }
        s.blocks.push_back(std::move(b));
    }
    return s;
}

// Base of the tests here. A test makes its voice itself, since channel count and request table
// size differ, and then talks to the player through the small helpers.
class SndPlayer1Test : public audiotest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        system->RegisterBuiltInPlugIns();
        context = NewContext();
    }
    void TearDown() override
    {
        // A test that has destroyed its own voice sets the pointer to null, which keeps it from
        // being destroyed a second time here.
        if (voice) {
            Voice::Destroy(voice);
            system->ProcessFrame();
        }
        if (pool) {
            pool->Release();
            // Release does not have to take effect at once, so frames keep running until the pool
            // can no longer be found under its id. The bound ends the wait if that never happens.
            for (testsupport::WaitBound bound; bound.Open() && StreamPool::Find(poolId) == pool;) {
                system->ProcessFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        FreeContexts();
        AudioCoreTest::TearDown();
        // Comes last, after the pool's readers are gone. The error code overload keeps a failed
        // removal from throwing out of the teardown.
        if (!root.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    }
    void MakeVoice(uint8_t channels, float maxRequests = 4)
    {
        // The spec carries the address of this value, so it sits in a member that lives as long as
        // the fixture rather than in a local.
        requests = maxRequests;
        PlugInSpec spec{&requests, &gSndPlayer1Descriptor, channels};
        PlugIn** instances = nullptr;
        voice = Voice::Create(10, 1, &spec, &instances, system);
        ASSERT_NE(voice, nullptr);
        // Instances come back in the order of the specs; this voice has a single plug-in, so the
        // player is the first.
        player = instances[0];
    }
    float Play(const nrtools::SampleFile& file, double startTime = 0.0, ExpelMode expel = EXPELMODE_LIVE)
    {
        SndPlayer1::PlayParams p;
        p.startTime = startTime;
        p.residentData = file.resident.data();
        p.residentBytes = double(file.resident.size());
        p.expelMode = float(expel);
        EXPECT_TRUE(player->SendEvent(SndPlayer1::EVENT_PLAY, &p));
        // The event writes the handle back into the parameter block, so it has to be read after
        // sending.
        return p.requestHandle;
    }
    float Play1(const SndPlayer1::Play1Params& in)
    {
        // Sends a copy, so the caller's block keeps its values and can be sent again with just one
        // field changed, as the seek test does.
        SndPlayer1::Play1Params p = in;
        EXPECT_TRUE(player->SendEvent(SndPlayer1::EVENT_PLAY1, &p));
        return p.requestHandle;
    }
    // Asks with an event that writes its answer into the block. It mixes no frame, so the answer
    // is as of the frames already run.
    bool Done(float handle)
    {
        SndPlayer1::IsRequestDoneParams p;
        p.requestHandle = handle;
        player->SendEvent(SndPlayer1::EVENT_ISREQUESTDONE, &p);
        return p.isRequestDone != 0;
    }
    // One frame; the voice's output appended per channel (silence when it produced nothing).
    void Frame(std::vector<std::vector<float>>& out, int channels)
    {
        // Clears the buffers first, so that samples left from an earlier frame cannot be mistaken
        // for new output.
        for (int k = 0; k < channels; ++k)
            std::fill(context->current->Channel(k), context->current->Channel(k) + kFrameSamples, 0.0f);
        // Read before mixing, because the voice may stop during this very frame and what it
        // produced in it still counts.
        const bool ran = voice->state != kVoiceStopped;
        const int r = MixOneFrame(context);
        out.resize(size_t(channels));
        for (int k = 0; k < channels; ++k) {
            const float* ch = context->current->Channel(k);
            // Appends exactly one frame per channel even when nothing was mixed, so an index into
            // the result is also a time in samples.
            for (int i = 0; i < kFrameSamples; ++i)
                out[size_t(k)].push_back(r && ran ? ch[i] : 0.0f);
        }
    }
    std::vector<std::vector<float>> Render(int frames, int channels)
    {
        // Starts empty on each call: index 0 is the first sample of these frames, not of the whole
        // playback. Callers add the samples rendered earlier themselves.
        std::vector<std::vector<float>> out;
        for (int f = 0; f < frames; ++f)
            Frame(out, channels);
        return out;
    }
    static void ExpectRun(const std::vector<float>& got, size_t at, const std::vector<float>& want, size_t from,
                          size_t count, const char* what)
    {
        // Checked first so that the loop cannot read past the output. A failure leaves this helper
        // but does not end the calling test.
        ASSERT_LE(at + count, got.size()) << what;
        // Compares for exact equality, with no tolerance: both sides come from the same decoder
        // and the voice has nothing after the player that scales them.
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(got[at + i], want[from + i]) << what << " at " << i;
    }

    MixContext* context = nullptr;
    Voice* voice = nullptr;
    PlugIn* player = nullptr;
    // Size of the player's request table, handed over by address when the voice is created;
    // changing it later is meant for the next voice.
    float requests = 4;
    // Stays null in the tests that play from memory, and the teardown then skips the pool.
    StreamPool* pool = nullptr;
    uint32_t poolId = FourCc('T', 'P', 'o', 'l');
    // Empty unless the streamed fixture made a directory, so the teardown has nothing to delete in
    // the other tests.
    std::string root;
};

TEST_F(SndPlayer1Test, HandlesCountUpAndWrapAfterTheLimit)
{
    MakeVoice(1);
    Value params[8];
    // Calls the handler directly with raw parameters and runs no frame, since just the handle
    // written to slot 6 matters. The limit is 2 to the 22nd, which a float still holds exactly, so
    // comparing handles as floats loses nothing.
    for (uint32_t i = 1; i <= 4194304u; ++i) {
        player->HandleEvent(SndPlayer1::EVENT_PLAY, params);
        if (i <= 3 || i == 4194304u) {
            ASSERT_EQ(params[6].LowFloat(), float(i));
        }
    }
    // The handle after the limit is 1 again, not 0 and not 4194305.
    player->HandleEvent(SndPlayer1::EVENT_PLAY, params);
    EXPECT_EQ(params[6].LowFloat(), 1.0f);
}

TEST_F(SndPlayer1Test, ResidentSamplePlaysAsItsDirectDecodeAndEnds)
{
    MakeVoice(2);
    XasSample x = MakeXas(2, {512, 512, 300}, 1);
    nrtools::SampleSpec spec;
    spec.channels = 2;
    spec.sampleRate = 48000;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    const float h = Play(file, 0.0, EXPELMODE_DIE);
    EXPECT_EQ(h, 1.0f);
    // No frame has run yet, so a request that is still waiting must already read as not done.
    EXPECT_FALSE(Done(h));
    // Six frames are 1536 samples and the sample has 512 + 512 + 300 = 1324. It ends 44 samples
    // into the sixth frame, and the rest of that frame has to be silent.
    auto out = Render(6, 2);
    for (int k = 0; k < 2; ++k) {
        ExpectRun(out[size_t(k)], 0, x.reference[size_t(k)], 0, 1324, "channel");
        for (size_t i = 1324; i < out[size_t(k)].size(); ++i)
            ASSERT_EQ(out[size_t(k)][i], 0.0f) << i;
    }
    // Retired in the frame after it ended: the voice is expelled then, and the request reads done.
    EXPECT_EQ(voice->state, kVoicePlaying);
    Render(1, 2);
    EXPECT_NE(voice->state, kVoicePlaying);
    EXPECT_TRUE(Done(h));
}

TEST_F(SndPlayer1Test, BackToBackRequestsFollowWithoutAGap)
{
    MakeVoice(1);
    // The lengths are neither whole frames nor whole periods. The first request ends at 500, which
    // is sample 244 of the second frame, so the change of request falls inside a frame.
    XasSample a = MakeXas(1, {300, 200}, 2);
    XasSample b = MakeXas(1, {256, 100}, 3);
    nrtools::SampleSpec spec;
    auto fa = nrtools::WriteSampleFile(spec, a.blocks);
    auto fb = nrtools::WriteSampleFile(spec, b.blocks);
    const float ha = Play(fa);
    const float hb = Play(fb);
    EXPECT_EQ(hb, 2.0f);
    // Four frames give 1024 samples, enough for 500 + 356 = 856. The end is published one frame
    // later, hence the extra render before asking.
    auto out = Render(4, 1);
    ExpectRun(out[0], 0, a.reference[0], 0, 500, "first");
    ExpectRun(out[0], 500, b.reference[0], 0, 356, "second");
    Render(1, 1); // the service publishes the end
    EXPECT_TRUE(Done(ha));
    EXPECT_TRUE(Done(hb));
}

TEST_F(SndPlayer1Test, LoopsWrapToTheLoopStart)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {128, 128, 128}, 4);
    for (uint32_t loopStart : {0u, 128u}) {
        SCOPED_TRACE(loopStart);
        nrtools::SampleSpec spec;
        spec.loop = true;
        spec.loopStart = loopStart;
        auto file = nrtools::WriteSampleFile(spec, x.blocks);
        Play(file);
        auto out = Render(5, 1);
        // The whole sample is heard once, then the part from the loop start repeats. With a start
        // of 128 the expected length grows 384, 640, 896, 1152, 1408 until it covers the 1280
        // rendered samples.
        std::vector<float> want(x.reference[0]);
        while (want.size() < out[0].size())
            want.insert(want.end(), x.reference[0].begin() + loopStart, x.reference[0].end());
        ExpectRun(out[0], 0, want, 0, out[0].size(), "looped");
        // A looped request does not end by itself. The stop and two frames let its ramp die away,
        // so that the next pass begins on silence.
        player->SendEvent(SndPlayer1::EVENT_STOP, nullptr);
        Render(2, 1);
    }
}

TEST_F(SndPlayer1Test, StopRampsTheHeldSamplesToZeroInSixteen)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {2048}, 5);
    nrtools::SampleSpec spec;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    Play(file);
    auto out = Render(1, 1);
    // The last sample heard before the stop, from which the ramp has to start. Were it zero, the
    // ramp would be all zeros and the test would show nothing.
    const float last = out[0][255];
    ASSERT_NE(last, 0.0f);
    player->SendEvent(SndPlayer1::EVENT_STOP, nullptr);
    out = Render(2, 1);
    // The ramp is worked out by repeated subtraction, as a product would round differently and
    // fail the exact comparison. From 0.32 the step is 0.02: the first sample after the stop is
    // 0.30 and the sixteenth is about zero.
    const float step = last / 16.0f;
    float held = last;
    for (int i = 0; i < 16; ++i) {
        held -= step;
        EXPECT_EQ(out[0][size_t(i)], held) << i;
    }
    // Sixteen rounded subtractions need not land exactly on zero, hence the tolerance here; the
    // samples after the ramp must be exact zeros.
    EXPECT_NEAR(out[0][15], 0.0f, 1e-6f);
    for (size_t i = 16; i < out[0].size(); ++i)
        ASSERT_EQ(out[0][i], 0.0f) << i;
}

TEST_F(SndPlayer1Test, AStartTimeInTheFutureGivesSilenceThenTheSample)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {1024}, 6);
    nrtools::SampleSpec spec;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    // Frame 0 runs the Play command; the sample starts 600 samples into the stream.
    system->streamTime = 0.0;
    // 600 is two frames and 88 samples, so two frames stay silent and the sound enters in the
    // middle of the third.
    const double start = 600.0 / 48000.0;
    Play(file, start);
    auto out = Render(5, 1);
    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ(out[0][i], 0.0f) << i;
    // Five frames are 1280 samples, which leaves 680 after the start; 1024 - 600 + 256 is the same
    // 680. The sample is longer than that, so its end plays no part.
    ExpectRun(out[0], 600, x.reference[0], 0, 1024 - 600 + 256, "after the start");
}

// ModifyStartTime moves a waiting request's start; once the stream time has reached the start
// (the request plays) a new time changes nothing. Unknown handles are ignored.
TEST_F(SndPlayer1Test, ModifyStartTimeMovesOnlyAStartStillAhead)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {1024}, 16);
    nrtools::SampleSpec spec;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    system->streamTime = 0.0;
    // Ten seconds ahead is far beyond the five frames rendered, so any sound in them proves that
    // the start was moved.
    const float h = Play(file, 10.0); // far ahead
    auto modify = [&](double start, float handle) {
        SndPlayer1::ModifyStartTimeParams m;
        m.startTime = start;
        m.requestHandle = handle;
        EXPECT_TRUE(player->SendEvent(SndPlayer1::EVENT_MODIFYSTARTTIME, &m));
    };
    // The event is still accepted for a handle that matches nothing. Had it touched the waiting
    // request, the start would have been at 24000 samples until the next call.
    modify(0.5, h + 7.0f); // no such request
    modify(600.0 / 48000.0, h);
    auto out = Render(5, 1);
    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ(out[0][i], 0.0f) << i;
    ExpectRun(out[0], 600, x.reference[0], 0, 1280 - 600, "after the moved start");
    // Playing now: a later start is no longer taken.
    modify(10.0, h);
    // Picks up at sample 680 of 1024, so the 256 samples compared lie wholly inside the sample and
    // a restart or a pause would show.
    auto more = Render(1, 1);
    ExpectRun(more[0], 0, x.reference[0], 1280 - 600, 256, "keeps playing");
}

// GetRequestBuffered answers at once: a resident request is fully buffered with 0 bytes, an
// unknown or finished handle gives 0 bytes and not fully buffered.
TEST_F(SndPlayer1Test, GetRequestBufferedForResidentAndUnknownRequests)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {512}, 17);
    nrtools::SampleSpec spec;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    const float h = Play(file);
    Render(1, 1);
    auto buffered = [&](float handle) {
        SndPlayer1::GetRequestBufferedParams b;
        b.requestHandle = handle;
        // Both outputs are preset to values the player should not give, so that the zeros expected
        // below show that the event wrote them.
        b.streamBytesBuffered = -1.0f;
        b.isFullyBuffered = 7;
        EXPECT_TRUE(player->SendEvent(SndPlayer1::EVENT_GETREQUESTBUFFERED, &b));
        return std::make_pair(b.streamBytesBuffered, b.isFullyBuffered);
    };
    EXPECT_EQ(buffered(h), std::make_pair(0.0f, 1u));
    EXPECT_EQ(buffered(h + 5.0f), std::make_pair(0.0f, 0u));
    // The sample is two frames long. With the first frame already rendered, these three cover its
    // second half and the frame in which it is retired.
    Render(3, 1);
    ASSERT_TRUE(Done(h));
    EXPECT_EQ(buffered(h), std::make_pair(0.0f, 0u)) << "finished";
}

TEST_F(SndPlayer1Test, ATableOfOneDropsASecondPlayWhichReadsDoneOnceTheFirstEnds)
{
    // The second argument makes the request table hold a single request.
    MakeVoice(1, 1);
    XasSample x = MakeXas(1, {512}, 7);
    nrtools::SampleSpec spec;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    const float a = Play(file);
    Render(1, 1);
    // The first request still has 256 samples to play and occupies the table. The second play gets
    // a handle all the same, though it will never be heard.
    const float b = Play(file);
    Render(1, 1);
    // All 512 samples are out by now, but a request is retired in the frame after its end, so it
    // does not read done yet.
    EXPECT_FALSE(Done(a));
    Render(2, 1);
    EXPECT_TRUE(Done(a));
    EXPECT_TRUE(Done(b));
}

TEST_F(SndPlayer1Test, SeekingWithATableAndRejectedSeeksPastTheEnd)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {1152, 1152, 1152, 1152}, 8);
    nrtools::SampleSpec spec;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    nrtools::SeekTableSpec table;
    // One entry for each block, holding its payload size plus 8 and its frame count, so the table
    // has to be built from the same blocks as the file.
    for (auto& b : x.blocks)
        table.entries.push_back({int32_t(8 + b.payload.size()), 0, int32_t(b.frames), 1});
    auto seekTable = nrtools::WriteSeekTable(table);
    SndPlayer1::Play1Params p;
    // Sample 2500 lies in the third block, which begins at 2304, so the player has to skip whole
    // blocks and then 196 samples inside one.
    p.seekTime = 2500.0 / 48000.0;
    p.residentData = file.resident.data();
    p.residentBytes = double(file.resident.size());
    p.seekTable = seekTable.data();
    p.seekTableBytes = double(seekTable.size());
    Play1(p);
    auto out = Render(2, 1);
    ExpectRun(out[0], 0, x.reference[0], 2500, 512, "from the seek point");

    // Ends the first play and lets its ramp pass; otherwise the ramp would break the check for
    // pure silence below.
    player->SendEvent(SndPlayer1::EVENT_STOP, nullptr);
    Render(2, 1);
    // The sample has 4 x 1152 = 4608 frames and the last valid position is 4607. A seek to 4608
    // still yields a handle, but the request finishes without a sound.
    p.seekTime = 4608.0 / 48000.0; // the very end
    const float h = Play1(p);
    out = Render(2, 1);
    EXPECT_TRUE(Done(h));
    for (float v : out[0])
        ASSERT_EQ(v, 0.0f);
}

TEST_F(SndPlayer1Test, AChannelOrRateChangeIsAnnouncedAndPlaysInTheSameFrame)
{
    MakeVoice(2);
    XasSample x = MakeXas(1, {256}, 9);
    nrtools::SampleSpec spec;
    spec.sampleRate = 32000;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    Play(file);
    auto out = Render(1, 1);
    // The voice was made with two channels and no resampling plug-in, so the context must take on
    // the file's own layout and rate in the very frame the sample starts. The 256 samples fill
    // that one frame.
    EXPECT_EQ(context->channelCount, 1);
    EXPECT_EQ(context->signalSampleRate, 32000.0f);
    ExpectRun(out[0], 0, x.reference[0], 0, 256, "mono at 32 kHz");
}

// ---- streamed ----

class SndPlayer1StreamTest : public SndPlayer1Test {
protected:
    void SetUp() override
    {
        SndPlayer1Test::SetUp();
        // Process id and random number keep test processes running side by side out of each
        // other's directories.
        root = (std::filesystem::temp_directory_path() /
                ("nightrun-sndplayer-" + std::to_string(::getpid()) + "-" + std::to_string(rand())))
                   .string();
        std::filesystem::create_directories(root);
        // The player gets bare file names. They are found through the driver's root and the search
        // path, so both must be set before the first streamed play.
        ASSERT_TRUE(zt::core::filesys::DiskDriver::Instance().SetRoot(root.c_str()));
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->SetSearchPath("C:"));
        pool = StreamPool::Create(poolId, 2, 65536, 4, system, nullptr);
        ASSERT_NE(pool, nullptr);
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(std::filesystem::path(root) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // True while at least one slot's reader has a read in flight. It tells nothing about data
    // already delivered or still waiting to be asked for.
    bool Reading()
    {
        for (int i = 0; i < pool->SlotCount(); ++i)
            if (pool->Slot(i)->reader->GetStreamState() == zt::core::filesys::Stream::kReading)
                return true;
        return false;
    }
    // Runs frames (waiting a little between them) until `count` non-silent samples of channel 0
    // have come out, or the frames run out; returns everything from the first non-silent one.
    std::vector<float> RenderUntil(size_t count, int maxFrames = 400)
    {
        std::vector<std::vector<float>> out;
        // Silence ahead of the first sound is dropped, but zeros after it are kept, so a gap
        // inside the sample shifts the rest and fails the comparison. Callers compare from the
        // reference's start, which relies on its first sample not being zero.
        std::vector<float> got;
        bool started = false;
        // Whole frames are appended, so the result may exceed the count by part of a frame. If the
        // frames run out first it is shorter, which callers check before comparing.
        for (int f = 0; f < maxFrames && got.size() < count; ++f) {
            // Let every read in flight land first, so the render does not depend on disc timing.
            for (testsupport::WaitBound bound; bound.Open() && Reading();)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            out.clear();
            Frame(out, 1);
            for (float v : out[0]) {
                started = started || v != 0.0f;
                if (started)
                    got.push_back(v);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }
};

TEST_F(SndPlayer1StreamTest, StreamedSamplesPlayInBothFramings)
{
    MakeVoice(1);
    for (uint8_t format : {0, 1}) {
        SCOPED_TRACE(int(format));
        // 3 x 1024 + 512 = 3584 samples, exactly 14 frames. Each format gets its own seed, so
        // leftovers of the first pass could not match in the second.
        XasSample x = MakeXas(1, {1024, 1024, 1024, 512}, 10 + format);
        nrtools::SampleSpec spec;
        spec.fileFormat = format;
        spec.storage = kStorageStream;
        auto file = nrtools::WriteSampleFile(spec, x.blocks);
        const std::string name = "stream" + std::to_string(format) + ".sbs";
        std::vector<uint8_t> streamFile(100 + file.stream.size(), 0xAA); // the stream part lies 100 bytes in
        std::copy(file.stream.begin(), file.stream.end(), streamFile.begin() + 100);
        WriteFile(name, streamFile);
        SndPlayer1::PlayParams p;
        p.residentData = file.resident.data();
        p.residentBytes = double(file.resident.size());
        p.streamFilePath = name.c_str();
        // Must equal the filler in front of the stream part; any other offset makes the player
        // start on bytes that are not a block.
        p.streamFileOffset = 100;
        p.streamPoolId = poolId;
        const float h = 0 + [&] {
            EXPECT_TRUE(player->SendEvent(SndPlayer1::EVENT_PLAY, &p));
            return p.requestHandle;
        }();
        auto got = RenderUntil(3584);
        ASSERT_GE(got.size(), 3584u);
        // A stream that delivers late gives silence, never a gap inside the played samples.
        ExpectRun(got, 0, x.reference[0], 0, 3584, "streamed");
        // Two more frames let the finished request be retired before it is asked about.
        Render(2, 1);
        EXPECT_TRUE(Done(h));
    }
}

TEST_F(SndPlayer1StreamTest, GigastreamAndStreamedSamplesLoop)
{
    // Where a sample's data lies and where its loop begins. The resident count is the number of
    // samples kept in memory: with 512 the first two blocks of 256 are resident and the other four
    // come from the file.
    struct Case {
        uint8_t format;
        uint8_t storage;
        uint32_t resident;
        uint32_t loopStart;
    } cases[] = {
        {0, kStorageGigastream, 512, 768}, // the loop lies in the stream part
        {0, kStorageGigastream, 512, 256}, // the loop starts in the resident part
        {0, kStorageGigastream, 512, 0},
        {0, kStorageStream, 0, 256},
        {1, kStorageStream, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.storage) << " " << c.resident << " " << c.loopStart);
        // Each case has a voice of its own, because a looped request runs on until its voice goes.
        MakeVoice(1);
        XasSample x = MakeXas(1, {256, 256, 256, 256, 256, 256}, 20 + uint32_t(n));
        nrtools::SampleSpec spec;
        spec.fileFormat = c.format;
        spec.storage = c.storage;
        spec.residentSampleCount = c.resident;
        spec.loop = true;
        spec.loopStart = c.loopStart;
        auto file = nrtools::WriteSampleFile(spec, x.blocks);
        // The counter gives each case its own file name, and has already given it its own seed
        // above.
        const std::string name = "loop" + std::to_string(n++) + ".sbs";
        WriteFile(name, file.stream);
        SndPlayer1::PlayParams p;
        p.residentData = file.resident.data();
        p.residentBytes = double(file.resident.size());
        p.streamFilePath = name.c_str();
        p.streamPoolId = poolId;
        player->SendEvent(SndPlayer1::EVENT_PLAY, &p);
        // One full pass and three repeats from the loop start. With a start of 768 that is 1536 +
        // 3 x 768 = 3840 samples, so the wrap is crossed three times.
        std::vector<float> want(x.reference[0]);
        for (int pass = 0; pass < 3; ++pass)
            want.insert(want.end(), x.reference[0].begin() + c.loopStart, x.reference[0].end());
        auto got = RenderUntil(want.size());
        ASSERT_GE(got.size(), want.size());
        ExpectRun(got, 0, want, 0, want.size(), "looped");
        Voice::Destroy(voice);
        system->ProcessFrame();
        // Tells the teardown, and the next case, that no voice is left.
        voice = nullptr;
    }
}

TEST_F(SndPlayer1StreamTest, AFramerRefusingABlockSizeEndsTheRequest)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {1024, 1024}, 12);
    nrtools::SampleSpec spec;
    spec.storage = kStorageStream;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    // Damages a copy of the stream part; the resident part stays intact, so the request starts
    // normally and fails when the first block arrives.
    auto bad = file.stream;
    bad[0] = 0x7F; // a first block larger than any buffer
    WriteFile("bad.sbs", bad);
    SndPlayer1::PlayParams p;
    p.residentData = file.resident.data();
    p.residentBytes = double(file.resident.size());
    p.streamFilePath = "bad.sbs";
    p.streamPoolId = poolId;
    player->SendEvent(SndPlayer1::EVENT_PLAY, &p);
    const float h = p.requestHandle;
    bool done = false;
    // The failure shows after the read has landed, at a time not known beforehand, so frames run
    // until the request reads done or the bound closes. Any sound on the way is an error.
    for (testsupport::WaitBound bound; bound.Open() && !done;) {
        auto out = Render(1, 1);
        for (float v : out[0])
            ASSERT_EQ(v, 0.0f);
        done = Done(h);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(done);
}

TEST_F(SndPlayer1StreamTest, AWholeFormatOneFileInMemoryPlays)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {700, 300}, 13);
    nrtools::SampleSpec spec;
    spec.fileFormat = 1;
    spec.storage = kStorageStream;
    // Puts the header in front of the blocks in the stream part, which makes that part a complete
    // file by itself.
    spec.headerInStream = true;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    SndPlayer1::PlayParams p;
    // The stream part is passed as resident data and no path is set, so the sample must play from
    // memory although it was written with stream storage.
    p.residentData = file.stream.data();
    p.residentBytes = double(file.stream.size());
    player->SendEvent(SndPlayer1::EVENT_PLAY, &p);
    // The 1000 samples end in the fourth frame and the fifth retires the request, which is why it
    // can be asked about at once.
    auto out = Render(5, 1);
    ExpectRun(out[0], 0, x.reference[0], 0, 1000, "in memory");
    EXPECT_TRUE(Done(p.requestHandle));
}

} // namespace

namespace {

// ---- the seeded random script ----

struct ScriptSample {
    // One sample of the script with all that the player and the model need: the player reads the
    // file and the seek table, the model the reference, the loop and the length.
    XasSample x;
    nrtools::SampleFile file;
    std::vector<uint8_t> seekTable;
    bool loop = false;
    uint32_t loopStart = 0;
    uint32_t length = 0;
};

// A play as the model sees it. The pointer leads into the sample vector, which therefore must not
// grow while plays are queued.
struct Queued {
    const ScriptSample* sample;
    // Next sample to be heard; it stays below the sample's length between steps of the model.
    uint32_t position;
};

class SndPlayer1ScriptTest : public SndPlayer1Test {};

// Each seed sends random commands to the player and, alongside, to a small model that predicts
// every output sample. The two must agree exactly over 60 frames.
TEST_F(SndPlayer1ScriptTest, RandomPlaysStopsLoopsAndSeeksEqualADirectDecodePlacedByTheTiming)
{
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Four samples: random block lengths, some looped at a block boundary, each with a seek
        // table whose every block is independent (a seek then starts exactly at its point).
        std::vector<ScriptSample> samples(4);
        for (size_t k = 0; k < samples.size(); ++k) {
            ScriptSample& s = samples[k];
            std::vector<uint32_t> frames;
            const int blocks = 1 + int(rng() % 5);
            for (int b = 0; b < blocks; ++b)
                frames.push_back(50 + rng() % 650);
            s.x = MakeXas(1, frames, seed * 100 + uint32_t(k));
            s.loop = rng() % 3 == 0;
            if (s.loop) {
                const int at = int(rng() % unsigned(blocks));
                // Adds up the blocks before the chosen one. For blocks of 100, 200 and 300 and a
                // choice of 2 the loop starts at 300; a choice of 0 loops the whole sample.
                for (int b = 0; b < at; ++b)
                    s.loopStart += frames[size_t(b)];
            }
            nrtools::SampleSpec spec;
            spec.loop = s.loop;
            spec.loopStart = s.loopStart;
            s.file = nrtools::WriteSampleFile(spec, s.x.blocks);
            s.length = s.file.sampleCount;
            nrtools::SeekTableSpec table;
            for (const auto& b : s.x.blocks)
                table.entries.push_back({int32_t(8 + b.payload.size()), 0, int32_t(b.frames), 1});
            s.seekTable = nrtools::WriteSeekTable(table);
        }
        // The model queues at most four plays against a table of eight, as a play dropped by a
        // full table is not part of the model.
        MakeVoice(1, 8);

        std::deque<Queued> queue;
        // The last sample heard and whether there is one to ramp from. They outlive the queue: a
        // stop sent after the last play has run out still ramps down from its final sample.
        float held = 0.0f;
        bool heldSet = false;
        std::vector<float> want, got;
        std::vector<std::vector<float>> out;
        for (int frame = 0; frame < 60; ++frame) {
            bool ramp = false;
            const unsigned roll = rng() % 100;
            // A roll of 0 or 5 passes both tests, so the stop is followed by a new play in the
            // same frame, which then begins right behind the 16 ramp samples.
            if (roll < 8 && heldSet) {
                player->SendEvent(SndPlayer1::EVENT_STOP, nullptr);
                queue.clear();
                ramp = true;
            }
            if (roll % 5 == 0 && queue.size() < 4) {
                const ScriptSample& s = samples[rng() % samples.size()];
                uint32_t seek = 0;
                // Looped samples are not given a seek. For the others the range runs 199 past the
                // length, so that rejected seeks turn up as well.
                if (!s.loop && rng() % 2)
                    seek = rng() % (s.length + 200); // some past the end: rejected
                SndPlayer1::Play1Params p;
                p.seekTime = double(seek) / 48000.0;
                // Dividing and multiplying by the rate can land just under a whole number and lose
                // one sample in the cast. The model repeats the same steps to arrive at the
                // player's position.
                seek = uint32_t(48000.0 * p.seekTime); // the player truncates rate x time
                p.residentData = s.file.resident.data();
                p.residentBytes = double(s.file.resident.size());
                p.seekTable = s.seekTable.data();
                p.seekTableBytes = double(s.seekTable.size());
                Play1(p);
                // A rejected seek never enters the model and so takes up no time between its
                // neighbours.
                if (seek < s.length)
                    queue.push_back({&s, seek});
            }
            // The model of the frame: a stop's ramp, then the queue back to back.
            size_t produced = 0;
            if (ramp) {
                // The ramp takes the first 16 places of the frame and the queue fills the rest.
                const float step = held / 16.0f;
                for (int i = 0; i < 16; ++i) {
                    held -= step;
                    want.push_back(held);
                }
                produced = 16;
                heldSet = false;
            }
            while (produced < size_t(kFrameSamples) && !queue.empty()) {
                Queued& q = queue.front();
                // Takes one sample at a time, so a play that ends in the middle of a frame hands
                // over to the next without a gap.
                const float v = q.sample->x.reference[0][q.position];
                want.push_back(v);
                held = v;
                heldSet = true;
                ++produced;
                if (++q.position == q.sample->length) {
                    // A looped play never leaves the front by itself; whatever is queued behind it
                    // waits until a stop clears them all.
                    if (q.sample->loop)
                        q.position = q.sample->loopStart;
                    else
                        queue.pop_front();
                }
            }
            // Pads with silence to a full frame, which keeps both lists at 256 samples per frame
            // and the positions comparable.
            want.resize(want.size() + (size_t(kFrameSamples) - produced), 0.0f);
            out.clear();
            // Mixed after the commands of this step, so that they take effect in the frame the
            // model has just described.
            Frame(out, 1);
            got.insert(got.end(), out[0].begin(), out[0].end());
        }
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_EQ(got[i], want[i]) << "sample " << i << " (frame " << i / 256 << ")";
        }
        // The next seed starts with a fresh voice: no request, held sample or handle count carries
        // over.
        Voice::Destroy(voice);
        system->ProcessFrame();
        voice = nullptr;
    }
}

} // namespace

namespace {

// The road of one sound: a bank sample found by id, SndPlayer1, Rechannel, Resample, two Iir2
// filters, Gain, Pan2D1 to stereo and Send into the master SubMix. With the plug-ins at their
// transparent settings the master carries the direct decode times the stereo pan law's
// 1/sqrt(2), from memory and from the bank's stream file alike.
TEST_F(SndPlayer1StreamTest, OneSoundTravelsTheWholeChainFromABank)
{
    XasSample ram = MakeXas(1, {700, 600}, 31);
    XasSample streamed = MakeXas(1, {1024, 1024, 300}, 32);
    nrtools::SampleSpec ramSpec;
    nrtools::SampleSpec streamSpec;
    streamSpec.storage = kStorageStream;
    std::vector<nrtools::BankSample> bankSamples = {{7, nrtools::WriteSampleFile(ramSpec, ram.blocks)},
                                                    {9, nrtools::WriteSampleFile(streamSpec, streamed.blocks)}};
    // Packs both samples into one bank: the image stays in memory, and the stream data goes to a
    // file whose name is given again when the bank is added.
    auto bank = nrtools::WriteSampleBank(42, bankSamples, 64);
    WriteFile("bank.sbs", bank.streamFile);
    SampleBankManager* banks = SampleBankManager::Create(&allocator);
    ASSERT_NE(banks, nullptr);
    const uint8_t* handle = nullptr;
    ASSERT_EQ(banks->AddBank(&handle, bank.image.data(), bank.image.size(), "bank.sbs"), 0);

    const char* masterName = "Master";
    // The master needs to exist before the sound's voice is connected to it. Its constructor
    // parameter is the address of the name pointer, not the name itself.
    PlugInSpec masterSpec[1] = {{&masterName, &gSubMixDescriptor, 2}};
    PlugIn** masterInstances = nullptr;
    Voice* master = Voice::Create(255, 1, masterSpec, &masterInstances, system);
    ASSERT_NE(master, nullptr);
    PlugInRegistry* registry = system->GetPlugInRegistry();
    requests = 2;
    // One spec for each plug-in, in the order the signal passes. The sound stays mono up to the
    // panner, which widens it to two channels, so the send after it has two as well.
    PlugInSpec specs[8] = {{&requests, &gSndPlayer1Descriptor, 1},
                           {nullptr, registry->Find(FourCc("Rch0")), 1},
                           {nullptr, &gResampleDescriptor, 1},
                           {nullptr, &gHighPassIir2Descriptor, 1},
                           {nullptr, &gLowPassIir2Descriptor, 1},
                           {nullptr, registry->Find(FourCc("Gai0")), 1},
                           {nullptr, &gPan2D1Descriptor, 2},
                           {nullptr, &gSendDescriptor, 2}};
    PlugIn** in = nullptr;
    voice = Voice::Create(10, 8, specs, &in, system);
    ASSERT_NE(voice, nullptr);
    player = in[0];
    struct {
        void* subMix;
    } connect{masterInstances[0]};
    // Instance 7 is the send, matching its place in the specs. It is tied to the submix before
    // anything plays, as the output is read from the master.
    ASSERT_TRUE(in[7]->SendEvent(EVENT_CONNECTBYPOINTER, &connect));

    for (uint32_t id : {7u, 9u}) {
        SCOPED_TRACE(id);
        StreamInfo info;
        // Turns the sample found in the bank into what a play needs: its header, and a file name
        // and offset if it is streamed.
        SampleBank::GetStreamInfo(&info, banks->FindSample(id, 42));
        ASSERT_NE(info.header, nullptr);
        SndPlayer1::PlayParams p;
        p.residentData = info.header;
        p.residentBytes = double(info.headerBytes);
        p.streamFilePath = info.streamFileName;
        p.streamFileOffset = double(info.streamOffset);
        p.streamPoolId = poolId;
        // A file name may appear for the streamed sample alone; the one in memory must come back
        // with none.
        EXPECT_EQ(info.streamFileName != nullptr, id == 9);
        player->SendEvent(SndPlayer1::EVENT_PLAY, &p);
        const XasSample& x = id == 7 ? ram : streamed;
        const size_t length = x.reference[0].size();
        auto got = RenderUntil(length);
        ASSERT_GE(got.size(), length);
        // Channel 0 is the left side, which at centre carries 1/sqrt(2), about 0.707, of the
        // signal. The multiplication may round differently in the chain, so a few units in the
        // last place are allowed.
        for (size_t i = 0; i < length; ++i)
            ASSERT_FLOAT_EQ(got[i], x.reference[0][i] * float(1.0 / std::sqrt(2.0))) << i;
        Render(3, 1);
        EXPECT_TRUE(Done(p.requestHandle));
    }
    Voice::Destroy(master);
    system->ProcessFrame();
    // The bank manager goes last, when both requests have finished with the bank's data.
    SampleBankManager::Destroy(banks);
}

} // namespace

namespace {

// A stream that delivers late gives silence while it is missing and then the samples in order,
// nothing skipped; a stream file that does not exist ends the request in silence.
TEST_F(SndPlayer1StreamTest, LateOrMissingStreamsAreSilenceNeverAnError)
{
    MakeVoice(1);
    XasSample x = MakeXas(1, {1024, 1024, 1024, 1024, 1024, 1024}, 40);
    nrtools::SampleSpec spec;
    spec.storage = kStorageStream;
    auto file = nrtools::WriteSampleFile(spec, x.blocks);
    WriteFile("late.sbs", file.stream);
    SndPlayer1::PlayParams p;
    p.residentData = file.resident.data();
    p.residentBytes = double(file.resident.size());
    p.streamFilePath = "late.sbs";
    p.streamPoolId = poolId;
    player->SendEvent(SndPlayer1::EVENT_PLAY, &p);
    std::vector<float> heard;
    // Frames run until the request reads done, however many that takes, with the bound as a stop
    // for a request that never ends.
    for (testsupport::WaitBound bound; bound.Open() && !Done(p.requestHandle);) {
        auto out = Render(1, 1); // no waiting for the reads: they land whenever they land
        for (float v : out[0])
            if (v != 0.0f)
                heard.push_back(v);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(Done(p.requestHandle));
    std::vector<float> want;
    // Genuine samples may be zero as well and could not be told from waiting silence, so zeros are
    // taken out on both sides. What is left must match in value, order and number.
    for (float v : x.reference[0])
        if (v != 0.0f)
            want.push_back(v);
    EXPECT_EQ(heard, want);

    // Keeps the valid header and changes just the path, so the failure comes from opening the
    // file; the handle in the copy is overwritten by the new play.
    SndPlayer1::PlayParams missing = p;
    missing.streamFilePath = "no-such-file.sbs";
    player->SendEvent(SndPlayer1::EVENT_PLAY, &missing);
    bool done = false;
    for (testsupport::WaitBound bound; bound.Open() && !done;) {
        auto out = Render(1, 1);
        for (float v : out[0])
            ASSERT_EQ(v, 0.0f);
        done = Done(missing.requestHandle);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(done);
}

} // namespace

namespace {

// The seeded script over streamed and resident plays while the stream reads land whenever they
// land: frames run at random either after every read in flight has landed or at once (the reader
// stalls behind the mix). A stall is silence and never a lost or repeated sample, so what is
// heard, silence taken out, is every accepted play's samples in the order they were queued.
TEST_F(SndPlayer1StreamTest, RandomStreamedAndResidentPlaysSurviveReaderStalls)
{
    MakeVoice(1, 8);
    std::vector<XasSample> sources;
    std::vector<nrtools::SampleFile> files;
    std::vector<std::string> names;
    // Even indices play from memory and odd ones from a file. The four sources are built once and
    // shared by all seeds.
    for (uint32_t k = 0; k < 4; ++k) {
        std::mt19937 shape(700 + k);
        std::vector<uint32_t> frames;
        const int blocks = 1 + int(shape() % 4);
        for (int b = 0; b < blocks; ++b)
            frames.push_back(200 + shape() % 900);
        sources.push_back(MakeXas(1, frames, 800 + k));
        nrtools::SampleSpec spec;
        spec.storage = k % 2 ? kStorageStream : kStorageRam;
        files.push_back(nrtools::WriteSampleFile(spec, sources.back().blocks));
        names.push_back("script" + std::to_string(k) + ".sbs");
        if (spec.storage == kStorageStream)
            WriteFile(names.back(), files.back().stream);
    }
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<float> want, heard;
        // Handles of the plays not yet known to be done, oldest first.
        std::deque<float> pending;
        // Sends commands for 160 steps, then keeps rendering until all requests are done, so that
        // the complete output has been heard before it is compared.
        for (int step = 0; step < 160 || !pending.empty(); ++step) {
            ASSERT_LT(step, 4000) << "the requests never finished";
            // Checking the front is enough, since requests play one after another and finish in
            // the order they were sent.
            while (!pending.empty() && Done(pending.front()))
                pending.pop_front();
            // No number is drawn while two requests are pending, so the script of a seed also
            // depends on how fast reads land. The expected samples are collected with each play
            // and fit whichever script results.
            if (step < 160 && pending.size() < 2 && rng() % 4 == 0) {
                const size_t k = rng() % files.size();
                SndPlayer1::PlayParams p;
                p.residentData = files[k].resident.data();
                p.residentBytes = double(files[k].resident.size());
                if (k % 2) {
                    p.streamFilePath = names[k].c_str();
                    p.streamPoolId = poolId;
                }
                ASSERT_TRUE(player->SendEvent(SndPlayer1::EVENT_PLAY, &p));
                pending.push_back(p.requestHandle);
                for (float v : sources[k].reference[0])
                    if (v != 0.0f)
                        want.push_back(v);
            }
            // About two frames in three wait for the reads; the others may find the stream empty
            // and have to bridge it with silence.
            if (rng() % 3 != 0) // otherwise the frame runs while reads are still in flight
                for (testsupport::WaitBound bound; bound.Open() && Reading();)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            auto out = Render(1, 1);
            for (float v : out[0])
                if (v != 0.0f)
                    heard.push_back(v);
            std::this_thread::sleep_for(std::chrono::microseconds(100 * (rng() % 4)));
        }
        // The size is compared first: a lost or repeated sample shows here, and the loop below
        // cannot run past either list.
        ASSERT_EQ(heard.size(), want.size());
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(heard[i], want[i]) << i;
    }
}

} // namespace
