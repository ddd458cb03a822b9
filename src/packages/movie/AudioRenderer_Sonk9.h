#pragma once
// The audio renderer over the legacy sound library: it plays the channel that the movie's
// AudioDecoder_Sonk9 made and reports its playback position as the movie clock.
#include "packages/movie/MovieInterfaces.h"

#include <cstdint>

namespace zt::movie {

class AudioRenderer_Sonk9 final : public IAudioRenderer {
public:
    AudioRenderer_Sonk9() = default;
    ~AudioRenderer_Sonk9() override = default;

    void Init(Allocator* allocator, uint32_t, uint32_t) override { mAllocator = allocator; }
    float GetLatency() override { return 0.0f; }
    // The request's playback position while it plays, else -1.
    float GetTime() override;
    // The data is the movie's AudioDecoder_Sonk9.
    void SetSource(SourceFunction function, void* data) override;
    void SetNotify(NotifyFunction function, void* data) override;
    void SetVolume(float volume) override;
    float GetVolume() override { return mVolume; }
    // The first time: takes the decoder's handles; then starts the request at its beginning.
    void Play() override;
    void Pause() override;
    void Resume() override;
    void Stop() override {}

    int32_t GetChannel() const { return mChannel; }
    int32_t GetRequest() const { return mRequest; }

private:
    Allocator* mAllocator = nullptr;
    int32_t mChannel = -1;
    int32_t mRequest = -1;
    SourceFunction mSource = nullptr;
    void* mSourceData = nullptr;
    NotifyFunction mNotify = nullptr;
    void* mNotifyData = nullptr;
    float mVolume = 1.0f;
    bool mHandlesTaken = false;
};

} // namespace zt::movie
