#pragma once
// The audio decoder adapter over the legacy sound library: it opens a legacy streaming channel
// that reads the movie's sound chunks from the audio channel by itself; AudioRenderer_Sonk9 then
// plays it through the handles made here.
#include "packages/movie/MovieInterfaces.h"

#include <cstdint>

namespace zt::movie {

class AudioDecoder_Sonk9 final : public IAudioDecoder {
public:
    AudioDecoder_Sonk9() = default;
    ~AudioDecoder_Sonk9() override = default;

    void Init(Allocator* allocator, uint32_t a, uint32_t b, uint32_t c) override;
    // Destroys the legacy channel (when one was made) and frees its memory.
    void Destroy() override;
    void Open(core::filesys::StreamReader* channel, uint32_t fileId) override;
    // The legacy library pulls its data from the stream itself.
    void Pump(uint32_t) override {}
    // Only with a legacy channel and its play request: otherwise nothing reads the sound chunks.
    bool CanPlay() const override { return mStreamChannel >= 0 && mPlayback >= 0; }

    int32_t GetStreamChannel() const { return mStreamChannel; }
    int32_t GetPlaybackHandle() const { return mPlayback; }

private:
    Allocator* mAllocator = nullptr;
    core::filesys::StreamReader* mChannel = nullptr;
    uint32_t mFileId = 0;
    void* mChannelMemory = nullptr;
    uint32_t mChannelMemorySize = 0;
    int32_t mStreamChannel = -1;
    int32_t mPlayback = -1;
};

} // namespace zt::movie
