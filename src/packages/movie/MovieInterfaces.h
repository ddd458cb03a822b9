#pragma once
// The movie player's plug-in interfaces: the video and audio decoders, the video and audio
// renderers and the renderable operations of the video renderer. The player never deletes a
// plugged-in object; its owner does.
#include <cstdint>

namespace Qv::Allocator {
class ICoreAllocator;
}
namespace zt::core::filesys {
class StreamReader;
}

namespace zt::movie {

struct VideoRenderable;
using Allocator = Qv::Allocator::ICoreAllocator;

class IVideoDecoder {
public:
    virtual ~IVideoDecoder() = default;
    virtual void Init(Allocator* allocator, int32_t width, int32_t height) = 0;
    // Releases the codec instance.
    virtual void Destroy() = 0;
    // 0 picture without border, 1 picture with its 48-pixel border.
    virtual int32_t GetOutputFormat() = 0;
    // The channel whose blocks are the compressed frames.
    virtual void SetStream(core::filesys::StreamReader* channel) = 0;
    // Decodes the next compressed frame into the slot; false when no frame is available yet or
    // the frame failed.
    virtual bool DecodeFrame(int32_t frameIndex, VideoRenderable* renderable) = 0;
    // Frames consumed so far.
    virtual int32_t GetFrameCounter() = 0;
};

class IAudioDecoder {
public:
    virtual ~IAudioDecoder() = default;
    virtual void Init(Allocator* allocator, uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual void Destroy() = 0;
    virtual void Open(core::filesys::StreamReader* channel, uint32_t fileId) = 0;
    // Called by the audio renderer through the player's source function.
    virtual void Pump(uint32_t value) = 0;
    // Whether the decoder takes the sound chunks of the channel it was opened with (false, say,
    // when the sound library gave it no channel); the player drains sound nobody takes.
    virtual bool CanPlay() const { return true; }
};

class IVideoRenderer {
public:
    // Called with (renderable, data) when the renderer stops showing a renderable.
    using ReleaseCallback = void (*)(VideoRenderable* renderable, void* data);

    virtual ~IVideoRenderer() = default;
    virtual void Init(Allocator* allocator, int32_t width, int32_t height) = 0;
    // Planes per renderable (1 or 3) for the decoder's output format.
    virtual int32_t ChoosePlaneCount(int32_t decoderFormat) = 0;
    // Milliseconds.
    virtual float GetLatency() = 0;
    virtual void SetReleaseCallback(ReleaseCallback callback, void* data) = 0;
    virtual void SetParameter1(float value) = 0;
    virtual void SetParameter2(float value) = 0;
    virtual void SetParameter3(float value) = 0;
    virtual float GetParameter1() = 0;
    virtual float GetParameter2() = 0;
    virtual float GetParameter3() = 0;
    virtual void SetParameter4(float value) = 0;
    virtual void SetParameter5(float value) = 0;
    virtual float GetParameter4() = 0;
    virtual float GetParameter5() = 0;
    virtual void Present(VideoRenderable* renderable) = 0;
};

class IAudioRenderer {
public:
    // The renderer pulls with function(value, data).
    using SourceFunction = void (*)(uint32_t value, void* data);
    using NotifyFunction = void (*)(void* data);

    virtual ~IAudioRenderer() = default;
    virtual void Init(Allocator* allocator, uint32_t a, uint32_t b) = 0;
    virtual float GetLatency() = 0;
    // Playback position in milliseconds; negative while the renderer has no position.
    virtual float GetTime() = 0;
    virtual void SetSource(SourceFunction function, void* data) = 0;
    virtual void SetNotify(NotifyFunction function, void* data) = 0;
    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
};

class IVideoRenderableOperations {
public:
    virtual ~IVideoRenderableOperations() = default;
    // Allocates the renderable's planes; false (nothing kept) when they cannot be made.
    virtual bool Create(VideoRenderable* renderable, int32_t width, int32_t height, int32_t format,
                        int32_t planeCount) = 0;
    virtual void Init(Allocator* allocator) = 0;
    virtual void Shutdown() = 0;
    // Frees the renderable's planes.
    virtual void Destroy(VideoRenderable* renderable) = 0;
    virtual void BeginWrite(VideoRenderable* renderable) = 0;
    virtual void EndWrite(VideoRenderable* renderable) = 0;
};

} // namespace zt::movie
