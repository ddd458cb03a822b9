#pragma once
// Plays one movie file: a VP6 video track and, optionally, interleaved sound, in the chunked
// movie container. The host plugs in the decoders and renderers, opens the file and then drives
// the player once per frame from its thread (Update, then Play) until IsFinished.
#include "packages/movie/MovieContainer.h"
#include "packages/movie/MovieInterfaces.h"

#include <cstdint>

namespace zt::movie {

class MovieDecoder;
class MovieRenderer;
class MovieTimer;

class MoviePlayer {
public:
    enum State : int32_t {
        kIdle = 0,
        kStreaming = 1,
        kReady = 2,
        kPlaying = 3,
        kFinished = 5,
        kClosed = 6,
        kUnusable = 7,
    };
    using ChunkReader = int (*)(const uint8_t* data, uint64_t available, uint32_t fileId, void* progress,
                                uintptr_t filter, uintptr_t filterData, uint64_t* outLength);

    explicit MoviePlayer(Allocator* allocator);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // ---- set-up (each ignored outside its states) ----
    void SetReadCallback(ChunkReader reader);                       // 0
    void SetVideoFilter(ChunkFilter filter);                        // 0
    void SetAudioFilter(ChunkFilter filter, const char* language);  // 0
    void SetVideoDecoder(IVideoDecoder* decoder);                   // 0, 1
    void SetAudioDecoder(IAudioDecoder* decoder);                   // 0, 1
    void SetVideoRenderer(IVideoRenderer* renderer);                // 0, 1
    void SetClockAudioRenderer(IAudioRenderer* renderer);           // 0, 1
    void SetVideoRenderableOperations(IVideoRenderableOperations* operations); // 0, 1
    void SetOption(int32_t renderableCount);                        // 0, 1
    void SetVolume(float volume);                                   // 0 to 4

    // ---- playback ----
    // 0, or -1 outside state 0 or when the file does not exist. A size of 0 takes the file's.
    int Open(const char* fileName, uint64_t offset, uint64_t size);
    void AllocateStreamBuffers(uint64_t bufferSize, uint64_t refillThreshold);
    // False only when `wait` is false and the header has not arrived yet.
    bool Preload(bool wait);
    bool IsFinished() const { return mState == kFinished || mState == kClosed; }
    void Update();
    void Play();
    void Pause();
    void Resume();
    void Close();

    // ---- properties ----
    int32_t GetState() const { return mState; }
    uint64_t GetSize() const { return mSize; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    int32_t GetFrameCount() const { return mFrameCount; }
    float GetFramesPerSecond() const { return mFramesPerSecond; }
    bool HasVideo() const { return mHasVideo != 0; }
    bool HasAudio() const { return mHasAudio != 0; }
    int32_t GetCurrentFrameIndex() const { return mCurrentFrameIndex; }
    int32_t GetLastFramePresented() const { return mLastFramePresented; }
    // The movie ended on an error: a chunk size outside the container's bounds, a damaged movie
    // header, or a stream that ran out (or could not be decoded) before its last frame.
    bool Failed() const { return mHeaderInfo.failed != 0 || mFailed != 0; }
    core::filesys::StreamReader* GetAudioChannel() const { return mAudioChannel; }
    MovieDecoder* GetMovieDecoder() const { return mDecoder; }
    MovieRenderer* GetMovieRenderer() const { return mRenderer; }
    MovieTimer* GetMovieTimer() const { return mTimer; }

private:
    static void PumpAudio(uint32_t value, void* audioDecoder);
    static void Drain(core::filesys::StreamReader* channel);
    bool HeaderUsable();
    void Finish(bool failed);

    Allocator* mAllocator;
    ChunkReader mChunkReader = nullptr;
    ChunkFilter mVideoFilter = nullptr;
    ChunkFilter mAudioFilter = nullptr;
    const char* mLanguage = nullptr;
    IVideoDecoder* mVideoDecoder = nullptr;
    IAudioDecoder* mAudioDecoder = nullptr;
    IVideoRenderer* mVideoRenderer = nullptr;
    IAudioRenderer* mAudioRenderer = nullptr;
    IVideoRenderableOperations* mOperations = nullptr;
    const char* mFileName = nullptr;
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
    float mVolume = 1.0f;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mFrameCount = 0;
    float mFramesPerSecond = 0.0f;
    uint8_t mHasVideo = 0;
    uint8_t mHasAudio = 0;
    uint8_t mVideoStreamUsed = 0; // the decoder takes its frames from the stream
    uint8_t mAudioConsumed = 0;   // an audio decoder that can play takes the audio channel
    uint8_t mRefused = 0;         // the movie header was damaged: the movie ends at once
    uint8_t mFailed = 0;
    float mLatency = 0.0f;
    VideoRenderable* mCurrent = nullptr;
    int32_t mLastFramePresented = -1;
    int32_t mCurrentFrameIndex = 0;
    int32_t mIdealProcessor = 2;
    int32_t mRenderableCount = 8;
    MovieDecoder* mDecoder = nullptr;
    MovieRenderer* mRenderer = nullptr;
    MovieTimer* mTimer = nullptr;
    void* mStopwatchMemory = nullptr;
    void* mStreamBuffer = nullptr;
    uint64_t mStreamBufferSize = 0;
    core::filesys::StreamReader* mStream = nullptr;
    core::filesys::StreamReader* mHeaderChannel = nullptr;
    core::filesys::StreamReader* mAudioChannel = nullptr;
    core::filesys::StreamReader* mCatchAllChannel = nullptr;
    uint32_t mFileId = 0;
    int32_t mState = kUnusable;
    MovieHeaderInfo mHeaderInfo;
    ChunkParseState mParseState;
    ChunkFileProgress mProgress;
};

} // namespace zt::movie
