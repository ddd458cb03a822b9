#pragma once
// The video decode pipeline: a decode thread ("VideoDecodeThread") takes empty picture slots,
// has the video decoder decode the next compressed frame into each and files the filled slots
// by frame number; the main thread asks each frame which slot to present, and the video renderer
// hands slots back through ReleaseRenderable. A semaphore counts the empty slots.
#include "packages/movie/MovieInterfaces.h"
#include "packages/movie/VideoRenderableManager.h"

#include <atomic>
#include <cstdint>

namespace zt::core::thread {
class Semaphore;
class Thread;
} // namespace zt::core::thread

namespace zt::movie {

class MovieDecoder {
public:
    enum State : int32_t { kIdle = 0, kRunning = 1, kStopping = 4 };

    explicit MovieDecoder(Allocator* allocator);
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Only while idle.
    void SetVideoDecoder(IVideoDecoder* decoder);
    void SetAudioDecoder(IAudioDecoder* decoder);
    void SetVideoStream(core::filesys::StreamReader* channel);
    void SetAudioStream(core::filesys::StreamReader* channel, uint32_t fileId);
    void SetRenderableOperations(IVideoRenderableOperations* operations);

    // Creates the slots, opens the audio decoder, starts the decode thread and returns once the
    // queue is primed: every slot has been through the decoder and one frame is ready, or the
    // movie has no more frames to give (all decoded, or the stream has delivered everything).
    void Start(int32_t width, int32_t height, int32_t frameCount, uint32_t a, uint32_t b, uint32_t c,
               int32_t idealProcessor, int32_t slotCount, int32_t planeCount);
    // The slot to present for the frame index (null when none); only while running. On a stepped
    // sound clock (fixed frames) it first waits for the decode thread to file the frame, unless the
    // thread cannot (no slot free, no data in the channel, or no more frames), so the picture shown
    // at each frame depends on the frames simulated, not on how fast the decode thread ran.
    VideoRenderable* GetFrameForTime(int32_t frameIndex);
    // The video renderer's release callback (data: the MovieDecoder).
    static void ReleaseRenderable(VideoRenderable* slot, void* decoder);
    // Ends the decode thread, destroys the decoders and shuts the renderable operations down.
    void Stop();

    // True once no more frames will be filed: the decode thread has ended (every frame decoded, or
    // the stream had delivered everything and the decoder found no frame in it), or no decode
    // thread runs.
    bool DecodeEnded() const { return mThreadDone.load() != 0 || mState.load() != kRunning || mVideoDecoder == nullptr; }
    int32_t GetState() const { return mState.load(); }
    int32_t SlotsCreated() const { return mSlotsCreated; }
    int32_t FramesDecoded() const { return mFramesDecoded.load(); }
    VideoRenderableManager& Queue() { return *mQueue; }

private:
    static int DecodeThread(void* self);
    // Stepped clock: waits (bounded) until a filed frame reaches the index or the decode thread
    // can do no more for now.
    void AwaitFrame(int32_t frameIndex);
    void DropFramesBefore(int32_t frameIndex);
    void Recycle(VideoRenderable* slot);
    void DestroySlot(VideoRenderable* slot);

    Allocator* mAllocator;
    IVideoDecoder* mVideoDecoder = nullptr;
    IAudioDecoder* mAudioDecoder = nullptr;
    IVideoRenderableOperations* mOperations = nullptr;
    core::filesys::StreamReader* mVideoStream = nullptr;
    core::filesys::StreamReader* mAudioStream = nullptr;
    uint32_t mFileId = 0;
    void* mThreadMemory = nullptr;
    core::thread::Thread* mThread = nullptr;
    void* mSemaphoreMemory = nullptr;
    core::thread::Semaphore* mSemaphore = nullptr;
    void* mQueueMemory = nullptr;
    VideoRenderableManager* mQueue = nullptr;
    VideoRenderable* mLastReturned = nullptr;
    int32_t mSlotsCreated = 0;
    std::atomic<int32_t> mFramesDecoded{0};
    int32_t mFrameCount = 0;
    std::atomic<int32_t> mState{kIdle};
    std::atomic<int32_t> mThreadDone{0};
    // The decode thread is between taking a slot and filing (or returning) it; the attempts count
    // the times it left that state.
    std::atomic<int32_t> mDecoding{0};
    std::atomic<uint32_t> mAttempts{0};
};

} // namespace zt::movie
