/*
 * Checks the order in which a movie renderer drives its audio and video outputs, and how a movie
 * timer picks between an audio clock and its own stopwatch. Two fake renderers append a short text
 * per logged call to one shared list, so a single vector comparison covers both the calls and
 * their order across the two outputs. Their getters return fixed or settable numbers and leave no
 * entry. The log is declared before the fakes, which hold references to it.
 */
#include "packages/movie/MovieRenderer.h"
#include "packages/movie/MovieTimer.h"
#include "packages/zt/util/Stopwatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RendererCallLog {
    std::vector<std::string> calls;
};

class LoggingAudioRenderer final : public zt::movie::IAudioRenderer {
public:
    explicit LoggingAudioRenderer(RendererCallLog& log) : mLog(log) {}
    void Init(zt::movie::Allocator*, uint32_t, uint32_t) override { mLog.calls.push_back("audio init"); }
    float GetLatency() override { return 40.0f; }
    float GetTime() override { return time; }
    void SetSource(SourceFunction, void*) override { mLog.calls.push_back("source"); }
    void SetNotify(NotifyFunction f, void* d) override { mLog.calls.push_back(f == nullptr && d == nullptr ? "notify none" : "notify"); }
    // The int cast cuts off the fraction of a percent: 0.5 is logged as "volume 50".
    void SetVolume(float v) override { mLog.calls.push_back("volume " + std::to_string(int(v * 100))); }
    float GetVolume() override { return 1.0f; }
    void Play() override { mLog.calls.push_back("play"); }
    void Pause() override { mLog.calls.push_back("pause"); }
    void Resume() override { mLog.calls.push_back("resume"); }
    void Stop() override { mLog.calls.push_back("stop"); }
    // A negative value stands for no position, which makes the timer fall back on its stopwatch.
    float time = -1.0f;

private:
    RendererCallLog& mLog;
};

class LoggingVideoRenderer final : public zt::movie::IVideoRenderer {
public:
    explicit LoggingVideoRenderer(RendererCallLog& log) : mLog(log) {}
    void Init(zt::movie::Allocator*, int32_t w, int32_t h) override { mLog.calls.push_back("video init " + std::to_string(w) + "x" + std::to_string(h)); }
    int32_t ChoosePlaneCount(int32_t) override { return 3; }
    float GetLatency() override { return 100.0f; }
    void SetReleaseCallback(ReleaseCallback c, void*) override { mLog.calls.push_back(c ? "release set" : "release cleared"); }
    void SetParameter1(float v) override { Parameter(v); }
    void SetParameter2(float v) override { Parameter(v); }
    void SetParameter3(float v) override { Parameter(v); }
    float GetParameter1() override { return 0; }
    float GetParameter2() override { return 0; }
    float GetParameter3() override { return 0; }
    void SetParameter4(float v) override { Parameter(v); }
    void SetParameter5(float v) override { Parameter(v); }
    float GetParameter4() override { return 0; }
    float GetParameter5() override { return 0; }
    void Present(zt::movie::VideoRenderable*) override { mLog.calls.push_back("present"); }

private:
    // All five setters end here, so the log shows how many were set to 1 but not which ones.
    void Parameter(float v) { mLog.calls.push_back(v == 1.0f ? "parameter 1" : "parameter ?"); }
    RendererCallLog& mLog;
};

void NoRelease(zt::movie::VideoRenderable*, void*) {}

TEST(MovieRendererState, StartsPausesResumesAndStopsInItsStates)
{
    RendererCallLog log;
    LoggingAudioRenderer audio(log);
    LoggingVideoRenderer video(log);
    zt::movie::MovieRenderer r(nullptr);
    r.SetAudioRenderer(&audio);
    r.SetVideoRenderer(&video);
    r.SetVideoCallback(&NoRelease, nullptr);
    EXPECT_EQ(r.GetLatency(), 0.0f);
    r.PauseAudio(); // idle: nothing
    r.Start(64, 32, 0, 0);
    EXPECT_EQ(r.GetLatency(), 60.0f); // video latency less audio latency
    // The fake does not look at the renderable, so null is enough to see the call passed on.
    r.PresentVideo(nullptr);
    r.StartAudio();
    r.StartAudio(); // already playing: nothing
    r.PauseAudio();
    // A volume set while paused still reaches the renderer, between "pause" and "resume" in the
    // list.
    r.SetVolume(0.5f);
    r.ResumeAudio();
    r.Stop();
    r.ResumeAudio(); // stopped: nothing
    r.SetVolume(0.25f); // stopped: nothing
    EXPECT_EQ(r.GetLatency(), 0.0f);
    // Ignored calls show by their absence: two StartAudio calls leave one "play", and there is no
    // "volume 25". Stop ends the audio before it clears the release callback.
    const std::vector<std::string> expected = {
        "audio init", "source", "notify none", "video init 64x32", "release set", "parameter 1", "parameter 1",
        "parameter 1", "parameter 1", "parameter 1", "present", "play", "pause", "volume 50", "resume", "stop",
        "release cleared"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(r.GetAudioState(), zt::movie::MovieRenderer::kAudioStopped);
    EXPECT_EQ(r.GetVideoState(), zt::movie::MovieRenderer::kVideoStopped);
}

TEST(MovieRendererState, TheTimerFollowsItsClockWhileItHasAPosition)
{
    RendererCallLog log;
    LoggingAudioRenderer audio(log);
    // The timer gets its stopwatch's memory from the caller; declared first, the array outlives
    // the timer.
    alignas(16) unsigned char stopwatch[sizeof(zt::core::timer::Stopwatch)];
    zt::movie::MovieTimer timer(stopwatch);
    timer.SetClockSource(&audio);
    EXPECT_EQ(timer.GetTime(), 0.0f); // no position, the stopwatch not started
    audio.time = 1234.0f;
    EXPECT_EQ(timer.GetTime(), 1234.0f);
    // Losing the position must bring back the stopwatch, not the last 1234. The elapsed time is
    // unknown, so it is checked for its sign and then for staying put.
    audio.time = -1.0f;
    timer.Start();
    timer.Stop();
    const float held = timer.GetTime();
    EXPECT_GE(held, 0.0f);
    EXPECT_EQ(timer.GetTime(), held); // a stopped stopwatch holds its time
}

} // namespace
