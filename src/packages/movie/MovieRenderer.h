/*
 * Keeps one video and one audio renderer behind shared start and stop calls, with a separate state
 * for each, so the two parts can be at different stages. The setters hand over the renderers, the
 * audio source and the release callback while the part concerned is still idle, so they come
 * before Start.
 */
#pragma once
// Starts, pauses and feeds the movie's video and audio renderers.
#include "packages/movie/MovieInterfaces.h"

#include <cstdint>

namespace zt::movie {

class MovieRenderer {
public:
    // The audio values jump from 3 to 5, so they can't index a packed table.
    enum AudioState : int32_t { kAudioIdle = 0, kAudioStarted = 1, kAudioPlaying = 2, kAudioPaused = 3, kAudioStopped = 5 };
    enum VideoState : int32_t { kVideoIdle = 0, kVideoStarted = 1, kVideoPresenting = 2, kVideoStopped = 3 };

    explicit MovieRenderer(Allocator* allocator) : mAllocator(allocator) {}

    // Each only while the part concerned is idle.
    void SetVideoRenderer(IVideoRenderer* renderer);
    void SetAudioRenderer(IAudioRenderer* renderer);
    void SetAudioSource(IAudioRenderer::SourceFunction function, void* data);
    void SetVideoCallback(IVideoRenderer::ReleaseCallback callback, void* data);

    void Start(int32_t width, int32_t height, uint32_t a, uint32_t b);
    // Video latency minus audio latency while the video is started or presenting, else 0.
    float GetLatency() const;
    void SetVolume(float volume);
    void StartAudio();
    void PauseAudio();
    void ResumeAudio();
    void PresentVideo(VideoRenderable* renderable);
    void Stop();

    int32_t GetAudioState() const { return mAudioState; }
    int32_t GetVideoState() const { return mVideoState; }

private:
    // Plain pointers, and no destructor is declared: destroying this object destroys neither the
    // allocator nor the renderers, which stay with their owner.
    Allocator* mAllocator;
    IVideoRenderer* mVideoRenderer = nullptr;
    IAudioRenderer* mAudioRenderer = nullptr;
    IAudioRenderer::SourceFunction mSource = nullptr;
    void* mSourceData = nullptr;
    IVideoRenderer::ReleaseCallback mVideoCallback = nullptr;
    void* mVideoCallbackData = nullptr;
    float mVideoLatency = 0.0f;
    float mAudioLatency = 0.0f;
    float mLatency = 0.0f;
    float mVolume = 1.0f;
    float mVideoParameters[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int32_t mAudioState = kAudioIdle;
    int32_t mVideoState = kVideoIdle;
};

} // namespace zt::movie
