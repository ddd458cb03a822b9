/*
 * Forwards the player's calls to the plugged-in audio and video renderers, each side guarded by
 * its own state. Setters count only while their side is idle; Start then initialises the renderers
 * with what was set, and the playback calls move the states on. After Stop neither side returns to
 * idle, so an object serves one playback.
 */
#include "packages/movie/MovieRenderer.h"

namespace zt::movie {

void MovieRenderer::SetVideoRenderer(IVideoRenderer* renderer)
{
    if (mVideoState == kVideoIdle)
        mVideoRenderer = renderer;
}

void MovieRenderer::SetAudioRenderer(IAudioRenderer* renderer)
{
    if (mAudioState == kAudioIdle)
        mAudioRenderer = renderer;
}

void MovieRenderer::SetAudioSource(IAudioRenderer::SourceFunction function, void* data)
{
    if (mAudioState == kAudioIdle) {
        mSource = function;
        mSourceData = data;
    }
}

// Only stored here; the video renderer receives it in Start.
void MovieRenderer::SetVideoCallback(IVideoRenderer::ReleaseCallback callback, void* data)
{
    if (mVideoState == kVideoIdle) {
        mVideoCallback = callback;
        mVideoCallbackData = data;
    }
}

void MovieRenderer::Start(int32_t width, int32_t height, uint32_t a, uint32_t b)
{
    if (mAudioState == kAudioIdle) {
        if (mAudioRenderer != nullptr) {
            mAudioRenderer->Init(mAllocator, a, b);
            mAudioLatency = mAudioRenderer->GetLatency();
            mAudioRenderer->SetSource(mSource, mSourceData);
            mAudioRenderer->SetNotify(nullptr, nullptr);
        }
        // Audio advances even without a renderer, so that play, pause and resume follow the same
        // states in a silent movie. Video below stays idle instead.
        mAudioState = kAudioStarted;
    }
    if (mVideoState == kVideoIdle && mVideoRenderer != nullptr) {
        mVideoRenderer->Init(mAllocator, width, height);
        mVideoLatency = mVideoRenderer->GetLatency();
        mVideoRenderer->SetReleaseCallback(mVideoCallback, mVideoCallbackData);
        mVideoRenderer->SetParameter1(mVideoParameters[0]);
        mVideoRenderer->SetParameter2(mVideoParameters[1]);
        mVideoRenderer->SetParameter3(mVideoParameters[2]);
        mVideoRenderer->SetParameter4(mVideoParameters[3]);
        mVideoRenderer->SetParameter5(mVideoParameters[4]);
        mVideoState = kVideoStarted;
    }
    // How much further ahead pictures must be chosen than sound: 50 ms for video and 30 ms for
    // audio give 20. The result is negative when audio is slower, and the player then picks
    // earlier frames.
    mLatency = mVideoLatency - mAudioLatency;
}

float MovieRenderer::GetLatency() const
{
    // Without a running video renderer there is nothing to compensate, so the clock is used
    // unshifted.
    return mVideoState == kVideoStarted || mVideoState == kVideoPresenting ? mLatency : 0.0f;
}

void MovieRenderer::SetVolume(float volume)
{
    if (mAudioState <= kAudioPaused) {
        mVolume = volume;
        if (mAudioRenderer != nullptr)
            mAudioRenderer->SetVolume(volume);
    }
}

void MovieRenderer::StartAudio()
{
    // Works once, from the started state; after a pause, ResumeAudio is the way back to playing.
    if (mAudioState == kAudioStarted) {
        if (mAudioRenderer != nullptr)
            mAudioRenderer->Play();
        mAudioState = kAudioPlaying;
    }
}

void MovieRenderer::PauseAudio()
{
    if (mAudioState == kAudioStarted || mAudioState == kAudioPlaying) {
        if (mAudioRenderer != nullptr)
            mAudioRenderer->Pause();
        mAudioState = kAudioPaused;
    }
}

void MovieRenderer::ResumeAudio()
{
    if (mAudioState == kAudioPaused) {
        if (mAudioRenderer != nullptr)
            mAudioRenderer->Resume();
        mAudioState = kAudioPlaying;
    }
}

void MovieRenderer::PresentVideo(VideoRenderable* renderable)
{
    // The first call marks the change to presenting, even when the renderable is null; null is
    // passed on to the renderer.
    if (mVideoState == kVideoStarted)
        mVideoState = kVideoPresenting;
    if (mVideoState == kVideoPresenting && mVideoRenderer != nullptr)
        mVideoRenderer->Present(renderable);
}

void MovieRenderer::Stop()
{
    // A renderer that was initialised but neither played nor paused gets no Stop call.
    if ((mAudioState == kAudioPlaying || mAudioState == kAudioPaused) && mAudioRenderer != nullptr)
        mAudioRenderer->Stop();
    if (mAudioState <= 4)
        mAudioState = kAudioStopped;
    if (mVideoState <= kVideoPresenting) {
        // The renderer may outlive the player: it must not give slots back to a pipeline that is
        // gone.
        if (mVideoState != kVideoIdle && mVideoRenderer != nullptr)
            mVideoRenderer->SetReleaseCallback(nullptr, nullptr);
        // From here on PresentVideo does nothing, so no further slot reaches the renderer.
        mVideoState = kVideoStopped;
    }
}

} // namespace zt::movie
