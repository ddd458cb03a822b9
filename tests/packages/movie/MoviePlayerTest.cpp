#include "formats/movie/MovieWriter.h"
#include "host/DebugOutput.h"
#include "host/SoundClock.h"
#include "packages/movie/AudioDecoder_Sonk9.h"
#include "formats/movie/Vp6Encoder.h"
#include "packages/movie/MovieDecoder.h"
#include "packages/movie/MoviePlayer.h"
#include "packages/movie/VideoDecoderVp6.h"
#include "packages/movie/VideoRenderable.h"
#include "packages/movie/vp6/Vp6.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/DiskDriver.h"
#include "packages/zt/filesys/Manager.h"
#include "packages/zt/filesys/Stream.h"

#include "support/TestSupport.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

using namespace zt::movie;

namespace {

class PlayerRenderables final : public IVideoRenderableOperations {
public:
    bool Create(VideoRenderable* r, int32_t width, int32_t height, int32_t format, int32_t planeCount) override
    {
        GetPlaneLayout(width, height, format, planeCount, r->planeSizes);
        for (int i = 0; i < 3; ++i) {
            r->planes[i] = r->planeSizes[i] ? new uint8_t[r->planeSizes[i]]() : nullptr;
            r->pitches[i] = i == 0 ? width : width / 2;
        }
        r->format = format;
        r->planeCount = planeCount;
        return true;
    }
    void Init(Allocator*) override {}
    void Shutdown() override {}
    void Destroy(VideoRenderable* r) override
    {
        for (uint8_t*& p : r->planes) {
            delete[] p;
            p = nullptr;
        }
    }
    void BeginWrite(VideoRenderable*) override {}
    void EndWrite(VideoRenderable*) override {}
};

// Records each presented frame's number and luma picture; gives the previous one back.
class PlayerVideoRenderer final : public IVideoRenderer {
public:
    void Init(Allocator*, int32_t w, int32_t h) override
    {
        width = w;
        height = h;
    }
    int32_t ChoosePlaneCount(int32_t) override { return 3; }
    float GetLatency() override { return 0.0f; }
    void SetReleaseCallback(ReleaseCallback callback, void* data) override
    {
        mCallback = callback;
        mData = data;
    }
    void SetParameter1(float v) override { parameters[0] = v; }
    void SetParameter2(float v) override { parameters[1] = v; }
    void SetParameter3(float v) override { parameters[2] = v; }
    float GetParameter1() override { return parameters[0]; }
    float GetParameter2() override { return parameters[1]; }
    float GetParameter3() override { return parameters[2]; }
    void SetParameter4(float v) override { parameters[3] = v; }
    void SetParameter5(float v) override { parameters[4] = v; }
    float GetParameter4() override { return parameters[3]; }
    float GetParameter5() override { return parameters[4]; }
    void Present(VideoRenderable* r) override
    {
        if (r == nullptr)
            return;
        if (numbers.empty() || numbers.back() != r->frameNumber) {
            numbers.push_back(r->frameNumber);
            std::vector<uint8_t> y(size_t(width) * height);
            for (int row = 0; row < height; ++row)
                std::memcpy(y.data() + size_t(row) * width, r->planes[0] + size_t(row) * r->pitches[0], size_t(width));
            pictures.push_back(std::move(y));
        }
        if (mShown != nullptr && mShown != r && mCallback)
            mCallback(mShown, mData);
        mShown = r;
    }

    int width = 0, height = 0;
    float parameters[5] = {};
    std::vector<int> numbers;
    std::vector<std::vector<uint8_t>> pictures;

private:
    ReleaseCallback mCallback = nullptr;
    void* mData = nullptr;
    VideoRenderable* mShown = nullptr;
};

// A clock audio renderer whose position the test sets (negative: no position).
class PlayerClock final : public IAudioRenderer {
public:
    void Init(Allocator*, uint32_t, uint32_t) override {}
    float GetLatency() override { return 0.0f; }
    float GetTime() override { return now; }
    void SetSource(SourceFunction, void*) override {}
    void SetNotify(NotifyFunction, void*) override {}
    void SetVolume(float v) override { volume = v; }
    float GetVolume() override { return volume; }
    void Play() override { ++plays; }
    void Pause() override { ++pauses; }
    void Resume() override { ++resumes; }
    void Stop() override { ++stops; }
    float now = -1.0f;
    float volume = 1.0f;
    int plays = 0, pauses = 0, resumes = 0, stops = 0;
};

// An audio decoder that only notes what it was opened with (the test drains the channel).
class PlayerAudioDecoder final : public IAudioDecoder {
public:
    void Init(Allocator*, uint32_t, uint32_t, uint32_t) override {}
    void Destroy() override { ++destroys; }
    void Open(zt::core::filesys::StreamReader* c, uint32_t id) override
    {
        channel = c;
        fileId = id;
    }
    void Pump(uint32_t) override {}
    zt::core::filesys::StreamReader* channel = nullptr;
    uint32_t fileId = 0;
    int destroys = 0;
};

class MoviePlayerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = testsupport::MakeTestFolder("movie");
        ASSERT_FALSE(mRoot.empty());
        ASSERT_TRUE(zt::core::filesys::DiskDriver::Instance().SetRoot(mRoot.c_str()));
        ASSERT_TRUE(zt::core::filesystem::Manager::Get()->SetSearchPath("C:"));
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& data)
    {
        std::ofstream out(std::filesystem::path(mRoot) / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    // Plugs the VP6 adapter, the recording renderer and the clock in; sound only with `audio`.
    void Plug(MoviePlayer& p, const char* language, IAudioDecoder* audio)
    {
        p.SetOption(3);
        p.SetVideoDecoder(&mVideo);
        p.SetVideoRenderer(&mRenderer);
        p.SetClockAudioRenderer(&mClock);
        p.SetVideoRenderableOperations(&mRenderables);
        p.SetReadCallback(&ParseMovieHeaderChunk);
        p.SetVideoFilter(&VideoPayloadFilter);
        if (audio != nullptr) {
            p.SetAudioDecoder(audio);
            p.SetAudioFilter(&AudioChunkFilter, language);
        } else {
            p.SetAudioFilter(&AcceptNoneFilter, nullptr);
        }
    }
    // Runs host frames until the player finishes (at most `frames` frames of the movie). The clock
    // moves on by 1/30 s once the frame it points at has been presented, so a decode thread that
    // gets little processor time on a busy machine still sees every frame.
    int Run(MoviePlayer& p, int frames)
    {
        int n = 0;
        for (int spins = 0; n < frames && !p.IsFinished() && spins < 2000000; ++spins) {
            mClock.now = float(n) * 1000.0f / 30.0f;
            p.Update();
            p.Play();
            if (p.GetLastFramePresented() >= n || p.GetLastFramePresented() >= p.GetFrameCount() - 1)
                ++n;
            else
                std::this_thread::yield();
        }
        return n;
    }

    std::string mRoot;
    VideoDecoderVp6 mVideo{4};
    PlayerVideoRenderer mRenderer;
    PlayerClock mClock;
    PlayerRenderables mRenderables;
    Qv::Allocator::MallocCoreAllocator mAllocator;
};

// The luma pictures of a movie's frames decoded directly.
std::vector<std::vector<uint8_t>> DirectPictures(const std::vector<uint8_t>& movie, int width, int height)
{
    std::vector<std::vector<uint8_t>> out;
    Vp6::Vp6Instance* d = nullptr;
    Vp6::CreateDecoder(&d, width, height);
    for (const nrtools::MovieChunk& c : nrtools::ReadMovieChunks(movie)) {
        if (c.id.rfind("MV0F", 0) != 0)
            continue;
        EXPECT_EQ(Vp6::DecodeFrame(d, c.payload.data(), uint32_t(c.payload.size()), width, height), 0);
        Vp6::Vp6FrameInfo info;
        Vp6::GetFrameInfo(d, &info);
        std::vector<uint8_t> y(size_t(width) * height);
        for (int r = 0; r < height; ++r)
            std::memcpy(y.data() + size_t(r) * width, info.y + std::ptrdiff_t(r) * info.yStride, size_t(width));
        out.push_back(std::move(y));
    }
    Vp6::DestroyDecoder(&d);
    return out;
}

TEST_F(MoviePlayerFixture, PlaysEveryFrameInOrderWithTheDecodersPictures)
{
    const auto movie = nrtools::MakeTestMovie(64, 48, 12, 40, false, 5, false);
    Write("intro.vp6", movie);
    const auto expected = DirectPictures(movie, 64, 48);
    MoviePlayer p(&mAllocator);
    Plug(p, nullptr, nullptr);
    ASSERT_EQ(p.Open("intro.vp6", 0, 0), 0);
    EXPECT_EQ(p.GetSize(), movie.size());
    p.AllocateStreamBuffers(2097152, 0);
    EXPECT_EQ(p.GetState(), MoviePlayer::kStreaming);
    ASSERT_TRUE(p.Preload(true));
    EXPECT_EQ(p.GetState(), MoviePlayer::kReady);
    p.SetOption(7); // after Preload: no effect
    EXPECT_EQ(p.GetMovieDecoder()->SlotsCreated(), 3);
    EXPECT_EQ(p.GetWidth(), 64);
    EXPECT_EQ(p.GetHeight(), 48);
    EXPECT_EQ(p.GetFrameCount(), 12);
    EXPECT_FLOAT_EQ(p.GetFramesPerSecond(), 30.0f);
    EXPECT_TRUE(p.HasVideo());
    EXPECT_FALSE(p.HasAudio());
    EXPECT_EQ(mRenderer.width, 64);
    for (float v : mRenderer.parameters)
        EXPECT_EQ(v, 1.0f);
    Run(p, 600);
    EXPECT_TRUE(p.IsFinished());
    EXPECT_EQ(p.GetLastFramePresented(), 11);
    ASSERT_FALSE(mRenderer.numbers.empty());
    for (size_t i = 1; i < mRenderer.numbers.size(); ++i)
        EXPECT_LT(mRenderer.numbers[i - 1], mRenderer.numbers[i]);
    for (size_t i = 0; i < mRenderer.numbers.size(); ++i)
        EXPECT_EQ(mRenderer.pictures[i], expected[size_t(mRenderer.numbers[i])]) << "frame " << mRenderer.numbers[i];
    p.Close();
    EXPECT_EQ(p.GetState(), MoviePlayer::kClosed);
    EXPECT_EQ(mVideo.HasInstance(), false);
}

TEST_F(MoviePlayerFixture, TheClockFollowsTheAudioRendererAndFallsBackToTheStopwatch)
{
    Write("clock.vp6", nrtools::MakeTestMovie(32, 32, 40, 40, false, 0, false));
    MoviePlayer p(&mAllocator);
    Plug(p, nullptr, nullptr);
    ASSERT_EQ(p.Open("clock.vp6", 0, 0), 0);
    p.AllocateStreamBuffers(2097152, 0);
    ASSERT_TRUE(p.Preload(true));
    mClock.now = -1.0f; // no position, stopwatch not started: frame 0
    p.Update();
    EXPECT_EQ(p.GetCurrentFrameIndex(), 0);
    p.Play();
    EXPECT_EQ(mClock.plays, 0); // the movie has no sound: the audio part is never started
    mClock.now = 500.0f;
    p.Update();
    EXPECT_EQ(p.GetCurrentFrameIndex(), 15);
    mClock.now = 1000.0f;
    p.Update();
    EXPECT_EQ(p.GetCurrentFrameIndex(), 30);
    p.Close();
}

TEST_F(MoviePlayerFixture, FramesPerSecondUseTheLow16BitsOfTheScale)
{
    nrtools::Vp6Encoder encoder;
    std::vector<nrtools::MovieFileFrame> frames(2);
    for (int f = 0; f < 2; ++f)
        frames[size_t(f)].video = encoder.EncodeFrame(nrtools::MakeTestPicture(32, 32, f, 1), nrtools::Vp6FrameOptions{});
    nrtools::MovieHeaderFields h;
    h.width = 32;
    h.height = 32;
    h.rate = 30000;
    h.scale = 0x7FFF03E9;
    Write("ntsc.vp6", nrtools::WriteMovie(h, {}, frames));
    MoviePlayer p(&mAllocator);
    Plug(p, nullptr, nullptr);
    ASSERT_EQ(p.Open("ntsc.vp6", 0, 0), 0);
    p.AllocateStreamBuffers(2097152, 0);
    ASSERT_TRUE(p.Preload(true));
    EXPECT_FLOAT_EQ(p.GetFramesPerSecond(), 30000.0f / 1001.0f);
    p.Close();
}

TEST_F(MoviePlayerFixture, TaggedSoundReachesTheAudioChannelAndHoldsTheEnd)
{
    Write("talk.vp6", nrtools::MakeTestMovie(32, 32, 6, 40, false, 0, true, "en"));
    PlayerAudioDecoder audio;
    MoviePlayer p(&mAllocator);
    static const char kLanguage[2] = {'e', 'n'};
    Plug(p, kLanguage, &audio);
    ASSERT_EQ(p.Open("talk.vp6", 0, 0), 0);
    p.AllocateStreamBuffers(2097152, 0);
    ASSERT_TRUE(p.Preload(true));
    EXPECT_TRUE(p.HasAudio());
    ASSERT_EQ(audio.channel, p.GetAudioChannel());
    EXPECT_NE(audio.fileId, 0u);
    p.SetVolume(0.5f);
    EXPECT_EQ(mClock.volume, 0.5f);
    Run(p, 400);
    // Every frame is shown, but the queued sound holds the end.
    EXPECT_EQ(p.GetLastFramePresented(), 5);
    EXPECT_FALSE(p.IsFinished());
    EXPECT_EQ(mClock.plays, 1);
    std::vector<std::string> ids;
    while (zt::core::filesys::StreamBlock* b = audio.channel->AcquireBlock()) {
        ids.emplace_back(reinterpret_cast<const char*>(b->data), 4);
        audio.channel->ReleaseBlock(b);
    }
    ASSERT_EQ(ids.size(), 8u);
    EXPECT_EQ(ids.front(), "SCHl");
    EXPECT_EQ(ids[1], "SCDl");
    EXPECT_EQ(ids.back(), "SCEl");
    p.Update();
    p.Play();
    EXPECT_TRUE(p.IsFinished());
    p.Pause();
    EXPECT_EQ(mClock.pauses, 0); // finished: nothing happens
    p.Close();
    EXPECT_EQ(audio.destroys, 1);
}

TEST_F(MoviePlayerFixture, ABrokenChunkEndsTheMovieWithAnError)
{
    auto movie = nrtools::MakeTestMovie(32, 32, 8, 40, false, 0, false);
    // Shrink the fourth frame chunk's size field below 8.
    auto chunks = nrtools::ReadMovieChunks(movie);
    size_t at = 0;
    for (size_t i = 0; i < 4; ++i)
        at += 8 + chunks[i].payload.size();
    movie[at + 4] = 3;
    movie[at + 5] = movie[at + 6] = movie[at + 7] = 0;
    Write("broken.vp6", movie);
    MoviePlayer p(&mAllocator);
    Plug(p, nullptr, nullptr);
    ASSERT_EQ(p.Open("broken.vp6", 0, 0), 0);
    p.AllocateStreamBuffers(2097152, 0);
    ASSERT_TRUE(p.Preload(true));
    Run(p, 200);
    EXPECT_TRUE(p.IsFinished());
    EXPECT_TRUE(p.Failed());
    p.Close();
}

TEST_F(MoviePlayerFixture, AMovieWhoseHeaderNeverArrivesPlaysWithoutVideo)
{
    // A first chunk larger than the stream buffer.
    auto movie = nrtools::WriteMovieChunk("JUNK", std::vector<uint8_t>(200000, 7));
    const auto rest = nrtools::MakeTestMovie(32, 32, 3, 40, false, 0, false);
    movie.insert(movie.end(), rest.begin(), rest.end());
    Write("junk.vp6", movie);
    MoviePlayer p(&mAllocator);
    Plug(p, nullptr, nullptr);
    ASSERT_EQ(p.Open("junk.vp6", 0, 0), 0);
    p.AllocateStreamBuffers(65536, 0);
    ASSERT_TRUE(p.Preload(true));
    EXPECT_EQ(p.GetState(), MoviePlayer::kReady);
    EXPECT_FALSE(p.HasVideo());
    EXPECT_EQ(p.GetWidth(), 0);
    p.Update();
    p.Play();
    EXPECT_TRUE(p.IsFinished());
    p.Close();
}

void CollectMovieMessages(const char* text, void* user) { static_cast<std::string*>(user)->append(text); }

// Eight frames of 32 x 32 with a header the case may change.
std::vector<uint8_t> EightFrameMovie(nrtools::MovieHeaderFields h, bool damagedLast)
{
    nrtools::Vp6Encoder encoder;
    std::vector<nrtools::MovieFileFrame> frames(8);
    for (int f = 0; f < 8; ++f)
        frames[size_t(f)].video = encoder.EncodeFrame(nrtools::MakeTestPicture(32, 32, f, 1), nrtools::Vp6FrameOptions{});
    if (damagedLast)
        frames[7].video = {0xFF, 0xFF};
    return nrtools::WriteMovie(h, {}, frames);
}

TEST_F(MoviePlayerFixture, AMovieEndsOnAnyFileWithAMessageNamingIt)
{
    nrtools::MovieHeaderFields plain;
    plain.width = 32;
    plain.height = 32;
    const auto whole = EightFrameMovie(plain, false);
    // The file cut after the fourth frame, inside the head of the fifth frame's chunk.
    const auto chunks = nrtools::ReadMovieChunks(whole);
    size_t cutAt = 3;
    for (size_t i = 0; i < 5; ++i) // the header and four frames
        cutAt += 8 + chunks[i].payload.size();
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(cutAt));
    nrtools::MovieHeaderFields wide = plain;
    wide.width = 5000; // more than the decoder makes an instance for
    nrtools::MovieHeaderFields noScale = plain;
    noScale.scale = 0x00010000; // low 16 bits 0: no frame rate
    nrtools::MovieHeaderFields noWidth = plain;
    noWidth.width = 0;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool sonk9Sound;     // played with the sound library's decoder (not started: no channel)
        bool failed;         // ends on an error
        int lastShown;       // the last frame presented
        bool hasVideo;
        const char* message; // part of the message naming the movie
    } cases[] = {
        {"whole.vp6", whole, false, false, 7, true, nullptr},
        {"cut.vp6", cut, false, true, 3, true, "\"cut.vp6\" ended after 4 of its 8 frames"},
        {"lastdamaged.vp6", EightFrameMovie(plain, true), false, true, 6, true, "\"lastdamaged.vp6\" ended after 7 of its 8 frames"},
        {"wide.vp6", EightFrameMovie(wide, false), false, true, -1, true, "\"wide.vp6\" ended after 0 of its 8 frames"},
        {"noscale.vp6", EightFrameMovie(noScale, false), false, true, -1, false,
         "the movie header of \"noscale.vp6\" gives a frame rate scale of 0"},
        {"nowidth.vp6", EightFrameMovie(noWidth, false), false, true, -1, false,
         "the movie header of \"nowidth.vp6\" gives a picture size of 0"},
        {"mute.vp6", nrtools::MakeTestMovie(32, 32, 8, 40, false, 0, true), true, false, 7, true,
         "the sound of \"mute.vp6\" has no channel to play on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.file);
        std::string messages;
        host::SetDebugOutputSink(&CollectMovieMessages, &messages);
        PlayerVideoRenderer renderer;
        AudioDecoder_Sonk9 sound;
        MoviePlayer p(&mAllocator);
        VideoDecoderVp6 video{0};
        Plug(p, nullptr, c.sonk9Sound ? &sound : nullptr);
        p.SetVideoDecoder(&video);
        p.SetVideoRenderer(&renderer);
        ASSERT_EQ(p.Open(c.name, 0, 0), 0);
        p.AllocateStreamBuffers(2097152, 0);
        ASSERT_TRUE(p.Preload(true));
        EXPECT_EQ(p.HasVideo(), c.hasVideo);
        if (!c.hasVideo) {
            EXPECT_EQ(p.GetWidth(), 0);
        }
        // The host's loop: it waits for the end, with a bound far above any normal run.
        Run(p, 1000);
        host::SetDebugOutputSink(nullptr, nullptr);
        EXPECT_TRUE(p.IsFinished());
        EXPECT_EQ(p.Failed(), c.failed);
        EXPECT_EQ(p.GetLastFramePresented(), c.lastShown);
        if (c.message != nullptr)
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        else
            EXPECT_EQ(messages, "");
        // Whatever was shown came in order.
        for (size_t i = 1; i < renderer.numbers.size(); ++i)
            EXPECT_LT(renderer.numbers[i - 1], renderer.numbers[i]);
        p.Close();
    }
}

TEST_F(MoviePlayerFixture, ADecodeThreadWithNoFrameToTakeWaitsInsteadOfSpinning)
{
    // A decoder whose stream never delivers: the thread sleeps between attempts, so it makes
    // few of them while the host waits for a while.
    class CountingDecoder final : public IVideoDecoder {
    public:
        void Init(Allocator*, int32_t, int32_t) override {}
        void Destroy() override {}
        int32_t GetOutputFormat() override { return 0; }
        void SetStream(zt::core::filesys::StreamReader*) override {}
        bool DecodeFrame(int32_t, VideoRenderable*) override
        {
            attempts.fetch_add(1);
            return false;
        }
        int32_t GetFrameCounter() override { return 0; }
        std::atomic<int> attempts{0};
    } decoder;
    // A stream whose file never ends: a memory block larger than the buffer keeps it stalled.
    alignas(16) static uint8_t buffer[65536];
    zt::core::filesys::StreamReader* channel = zt::core::filesys::Stream::Create(2, buffer, sizeof buffer, 0, nullptr, nullptr);
    ASSERT_NE(channel, nullptr);
    static std::vector<uint8_t> endless(1 << 20, 0);
    ASSERT_NE(channel->QueueMemory(endless.data(), endless.size(), &ParseMovieHeaderChunk, nullptr), 0u);
    MovieDecoder d(&mAllocator);
    d.SetVideoDecoder(&decoder);
    d.SetVideoStream(channel);
    d.SetRenderableOperations(&mRenderables);
    std::thread starter([&] { d.Start(32, 32, 8, 0, 0, 0, -1, 2, 3); });
    // The thread's first attempt (however long a loaded machine takes to start it: 60 s at most),
    // then 200 ms of its attempts.
    const auto started = std::chrono::steady_clock::now();
    while (decoder.attempts.load() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int first = decoder.attempts.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int attempts = decoder.attempts.load() - first;
    d.Stop();
    starter.join();
    channel->Destroy();
    // Spinning makes hundreds of thousands of attempts in 200 ms; waiting a millisecond at a
    // time, a few hundred at most.
    EXPECT_GT(first, 0);
    EXPECT_LT(attempts, 1000);
}

TEST_F(MoviePlayerFixture, OnASteppedClockEveryFrameShowsAtItsFrameHoweverSlowTheDecodeThread)
{
    // A fixed-frame run: the movie's time is the stepped sound clock, moved on by 1/60 s after
    // each host frame, and a decode thread far slower than the movie (40 ms a frame against
    // 33 ms) is waited for. Every frame is shown, in order, and the movie ends on the same host
    // frame on any machine.
    class SlowDecoder final : public IVideoDecoder {
    public:
        explicit SlowDecoder(IVideoDecoder& inner) : mInner(inner) {}
        void Init(Allocator* a, int32_t w, int32_t h) override { mInner.Init(a, w, h); }
        void Destroy() override { mInner.Destroy(); }
        int32_t GetOutputFormat() override { return mInner.GetOutputFormat(); }
        void SetStream(zt::core::filesys::StreamReader* c) override { mInner.SetStream(c); }
        bool DecodeFrame(int32_t index, VideoRenderable* r) override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            return mInner.DecodeFrame(index, r);
        }
        int32_t GetFrameCounter() override { return mInner.GetFrameCounter(); }

    private:
        IVideoDecoder& mInner;
    };
    const auto movie = nrtools::MakeTestMovie(64, 48, 12, 40, false, 5, false);
    Write("stepped.vp6", movie);
    const auto expected = DirectPictures(movie, 64, 48);
    host::SetSoundClockStepped(true);
    struct Unstep {
        ~Unstep() { host::SetSoundClockStepped(false); }
    } unstep;
    SlowDecoder slow(mVideo);
    MoviePlayer p(&mAllocator);
    Plug(p, nullptr, nullptr);
    p.SetVideoDecoder(&slow);
    ASSERT_EQ(p.Open("stepped.vp6", 0, 0), 0);
    p.AllocateStreamBuffers(2097152, 0);
    ASSERT_TRUE(p.Preload(true));
    mClock.now = -1.0f; // no sound position: the movie's own clock
    int hostFrames = 0;
    for (uint64_t before = 0; hostFrames < 600 && !p.IsFinished(); ++hostFrames) {
        p.Update();
        p.Play();
        const uint64_t after = uint64_t(double(hostFrames + 1) * 1.0e9 / 60.0);
        host::AdvanceSoundClock(after - before);
        before = after;
    }
    EXPECT_TRUE(p.IsFinished());
    EXPECT_FALSE(p.Failed());
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(mRenderer.numbers, all);
    for (size_t i = 0; i < mRenderer.numbers.size() && i < expected.size(); ++i)
        EXPECT_EQ(mRenderer.pictures[i], expected[size_t(mRenderer.numbers[i])]) << "frame " << mRenderer.numbers[i];
    // Frame 11 is due at 11/30 s, the host frame that starts 22/60 s in; the movie ends on it.
    EXPECT_EQ(hostFrames, 23);
    p.Close();
}

TEST_F(MoviePlayerFixture, OpenRefusesMissingFilesAndKeepsAGivenSize)
{
    Write("sized.vp6", std::vector<uint8_t>(1000, 1));
    MoviePlayer p(&mAllocator);
    EXPECT_EQ(p.Open("missing.vp6", 0, 0), -1);
    EXPECT_EQ(p.GetState(), MoviePlayer::kIdle);
    EXPECT_EQ(p.Open("sized.vp6", 0, 600), 0);
    EXPECT_EQ(p.GetSize(), 600u);
    MoviePlayer q(&mAllocator);
    EXPECT_EQ(q.Open("sized.vp6", 0, 0), 0);
    EXPECT_EQ(q.GetSize(), 1000u);
    MoviePlayer none(nullptr);
    EXPECT_EQ(none.GetState(), MoviePlayer::kUnusable);
    EXPECT_EQ(none.Open("sized.vp6", 0, 0), -1);
    none.Update();
    none.Play();
    none.Close();
    EXPECT_EQ(none.GetState(), MoviePlayer::kUnusable);
}

TEST_F(MoviePlayerFixture, TheVp6AdapterTurnsAnEmptyPayloadIntoARepeatAndSkipsACorruptFrame)
{
    nrtools::Vp6Encoder encoder;
    std::vector<nrtools::MovieFileFrame> frames(4);
    frames[0].video = encoder.EncodeFrame(nrtools::MakeTestPicture(32, 32, 0, 1), nrtools::Vp6FrameOptions{});
    // frames[1]: empty payload, the picture stays
    frames[2].video = {0xFF, 0xFF}; // an inter frame too short for its header: refused
    frames[3].video = encoder.EncodeFrame(nrtools::MakeTestPicture(32, 32, 1, 1), nrtools::Vp6FrameOptions{});
    nrtools::MovieHeaderFields h;
    h.width = 32;
    h.height = 32;
    Write("gaps.vp6", nrtools::WriteMovie(h, {}, frames));
    MoviePlayer p(&mAllocator);
    Plug(p, nullptr, nullptr);
    p.SetOption(4);
    ASSERT_EQ(p.Open("gaps.vp6", 0, 0), 0);
    p.AllocateStreamBuffers(2097152, 0);
    ASSERT_TRUE(p.Preload(true));
    Run(p, 200);
    EXPECT_EQ(mVideo.GetFrameCounter(), 4);
    // Frame 2 failed and left a gap; the repeat (frame 1) kept picture 0 on screen, so the
    // pictures shown are those numbered 1 (renumbered from 0) and 3.
    ASSERT_GE(mRenderer.numbers.size(), 1u);
    EXPECT_EQ(mRenderer.numbers.back(), 3);
    p.Close();
}

} // namespace

namespace {

int WholeBlock(const uint8_t*, uint64_t available, uint32_t, void*, uintptr_t, uintptr_t, uint64_t* size)
{
    *size = available;
    return available ? zt::core::filesys::kParserLastBlock : 0;
}

TEST(VideoDecoderVp6, WithoutAnInstanceAFrameIsDroppedAndRefused)
{
    alignas(16) static uint8_t buffer[65536];
    zt::core::filesys::StreamReader* channel =
        zt::core::filesys::Stream::Create(2, buffer, sizeof buffer, 0, &WholeBlock, nullptr);
    ASSERT_NE(channel, nullptr);
    static const uint8_t frame[40] = {0x10};
    ASSERT_NE(channel->QueueMemory(frame, sizeof frame, &WholeBlock, nullptr), 0u);
    VideoDecoderVp6 video(7);
    EXPECT_EQ(video.GetOutputFormat(), 0); // any mode but 0 and 1 means 0
    video.Init(nullptr, 0, 0);             // no instance for a zero size
    EXPECT_FALSE(video.HasInstance());
    video.SetStream(channel);
    VideoRenderable slot;
    for (int i = 0; i < 100000 && channel->GetBuffered() == 0; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(video.DecodeFrame(0, &slot));
    EXPECT_EQ(video.GetFrameCounter(), 1);
    EXPECT_EQ(channel->GetBuffered(), 0u); // the block was consumed
    EXPECT_FALSE(slot.ready);
    video.Destroy();
    channel->Destroy();
}

} // namespace
