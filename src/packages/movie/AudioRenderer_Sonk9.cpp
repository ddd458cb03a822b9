/*
 * Drives the legacy channel and request that the decoder created, and reads the request's status
 * as a clock. SetSource only stores the decoder pointer; the first Play copies the handles, so the
 * decoder must have been opened by then. Until that Play both handles are -1, and the other
 * methods return without calling the library.
 */
#include "packages/movie/AudioRenderer_Sonk9.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/movie/AudioDecoder_Sonk9.h"

namespace zt::movie {

namespace {

// Holds the audio system's global lock for a scope, so an early return releases it too.
class Sonk9Lock {
public:
    Sonk9Lock() { zt::audio::core::System::LockGlobal(); }
    ~Sonk9Lock() { zt::audio::core::System::UnlockGlobal(); }
    Sonk9Lock(const Sonk9Lock&) = delete;
    Sonk9Lock& operator=(const Sonk9Lock&) = delete;
};

} // namespace

float AudioRenderer_Sonk9::GetTime()
{
    if (mRequest < 0)
        return -1.0f;
    Sonk9Lock lock;
    Sonk9::RequestStatus status;
    if (Sonk9::GetRequestStatus(mRequest, &status) != 0 || status.status != 2)
        return -1.0f;
    return float(status.playedMs);
}

void AudioRenderer_Sonk9::SetSource(SourceFunction function, void* data)
{
    mSource = function;
    mSourceData = data;
}

void AudioRenderer_Sonk9::SetNotify(NotifyFunction function, void* data)
{
    mNotify = function;
    mNotifyData = data;
}

void AudioRenderer_Sonk9::SetVolume(float volume)
{
    // Stored even without a channel: 0.5 set before the first Play is applied at the end of Play.
    mVolume = volume;
    if (mChannel < 0)
        return;
    Sonk9Lock lock;
    Sonk9::SetChannelVolume(mChannel, -1, volume);
}

void AudioRenderer_Sonk9::Play()
{
    if (!mHandlesTaken && mSourceData != nullptr) {
        const auto* decoder = static_cast<const AudioDecoder_Sonk9*>(mSourceData);
        mChannel = decoder->GetStreamChannel();
        mRequest = decoder->GetPlaybackHandle();
        mHandlesTaken = true;
    }
    if (mChannel < 0)
        return;
    Sonk9Lock lock;
    if (mRequest >= 0)
        Sonk9::SetRequestParam(mRequest, 0);
    Sonk9::SetChannelVolume(mChannel, -1, mVolume);
}

void AudioRenderer_Sonk9::Pause()
{
    if (mChannel < 0)
        return;
    Sonk9Lock lock;
    // Zero pitch holds the channel while both handles stay valid for Resume.
    Sonk9::SetChannelPitch(mChannel, 0);
}

void AudioRenderer_Sonk9::Resume()
{
    if (mChannel < 0)
        return;
    Sonk9Lock lock;
    Sonk9::SetChannelPitch(mChannel, 4096);
}

} // namespace zt::movie
