#pragma once
// The video decoder adapter over the VP6 library: on the decode thread it takes one compressed
// frame (one block) from the movie's video channel, decodes it and copies the picture into a slot.
#include "packages/movie/MovieInterfaces.h"

#include <cstdint>

namespace Vp6 {
struct Vp6Instance;
}

namespace zt::movie {

class VideoDecoderVp6 final : public IVideoDecoder {
public:
    // Output mode 0 (borderless) or 1 (with border); any other value means 0.
    explicit VideoDecoderVp6(int32_t outputMode);
    ~VideoDecoderVp6() override = default;

    void Init(Allocator* allocator, int32_t width, int32_t height) override;
    void Destroy() override;
    int32_t GetOutputFormat() override { return mOutputMode; }
    void SetStream(core::filesys::StreamReader* channel) override { mChannel = channel; }
    // The index is not used: frames are numbered by the adapter's own counter, which also counts
    // frames that failed. Without a decoder instance the frame's block is dropped and the answer
    // is false.
    bool DecodeFrame(int32_t frameIndex, VideoRenderable* slot) override;
    int32_t GetFrameCounter() override { return mFrameCounter; }
    bool HasInstance() const { return mInstance != nullptr; }

private:
    void CopyFrame(VideoRenderable* slot);

    Allocator* mAllocator = nullptr;
    core::filesys::StreamReader* mChannel = nullptr;
    int32_t mFrameCounter = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    Vp6::Vp6Instance* mInstance = nullptr;
    int32_t mOutputMode = 0;
};

} // namespace zt::movie
