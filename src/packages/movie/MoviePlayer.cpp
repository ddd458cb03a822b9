#include "packages/movie/MoviePlayer.h"

#include "host/DebugOutput.h"
#include "packages/movie/MovieDecoder.h"
#include "packages/movie/MovieRenderer.h"
#include "packages/movie/MovieTimer.h"
#include "packages/movie/VideoRenderable.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/File.h"
#include "packages/zt/filesys/Stream.h"
#include "packages/zt/thread/Thread.h"
#include "packages/zt/util/Stopwatch.h"

#include <cstdarg>
#include <cstdio>
#include <new>

namespace zt::movie {

using core::filesys::Stream;
using core::filesys::StreamBlock;
using core::filesys::StreamReader;

namespace {

void MovieDebug(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::DebugOutput(text);
}

} // namespace

MoviePlayer::MoviePlayer(Allocator* allocator) : mAllocator(allocator)
{
    if (allocator == nullptr)
        return;
    if (void* m = allocator->Alloc(sizeof(MovieDecoder), "MovieDecoder object", 0, 8, 0))
        mDecoder = new (m) MovieDecoder(allocator);
    if (void* m = allocator->Alloc(sizeof(MovieRenderer), "MovieRenderer object", 0, 8, 0))
        mRenderer = new (m) MovieRenderer(allocator);
    mStopwatchMemory = allocator->Alloc(sizeof(core::timer::Stopwatch), "Stopwatch object", 0, 8, 0);
    if (void* m = allocator->Alloc(sizeof(MovieTimer), "MovieTimer object", 0, 8, 0))
        mTimer = new (m) MovieTimer(mStopwatchMemory);
    if (mDecoder == nullptr || mRenderer == nullptr || mTimer == nullptr)
        return; // stays unusable
    mParseState.header = &mHeaderInfo;
    mState = kIdle;
}

MoviePlayer::~MoviePlayer()
{
    if (mAllocator == nullptr)
        return;
    if (mState != kClosed && mState != kUnusable)
        Close();
    if (mTimer != nullptr) {
        mTimer->~MovieTimer();
        mAllocator->Free(mTimer, sizeof(MovieTimer));
    }
    if (mStopwatchMemory != nullptr)
        mAllocator->Free(mStopwatchMemory, sizeof(core::timer::Stopwatch));
    if (mRenderer != nullptr) {
        mRenderer->~MovieRenderer();
        mAllocator->Free(mRenderer, sizeof(MovieRenderer));
    }
    if (mDecoder != nullptr) {
        mDecoder->~MovieDecoder();
        mAllocator->Free(mDecoder, sizeof(MovieDecoder));
    }
}

// ---- set-up ----

void MoviePlayer::SetReadCallback(ChunkReader reader)
{
    if (mState == kIdle)
        mChunkReader = reader;
}

void MoviePlayer::SetVideoFilter(ChunkFilter filter)
{
    if (mState == kIdle)
        mVideoFilter = filter;
}

void MoviePlayer::SetAudioFilter(ChunkFilter filter, const char* language)
{
    if (mState == kIdle) {
        mAudioFilter = filter;
        mLanguage = language;
        mHeaderInfo.language = language;
    }
}

void MoviePlayer::SetVideoDecoder(IVideoDecoder* decoder)
{
    if (mState == kIdle || mState == kStreaming)
        mVideoDecoder = decoder;
}

void MoviePlayer::SetAudioDecoder(IAudioDecoder* decoder)
{
    if (mState == kIdle || mState == kStreaming)
        mAudioDecoder = decoder;
}

void MoviePlayer::SetVideoRenderer(IVideoRenderer* renderer)
{
    if (mState == kIdle || mState == kStreaming)
        mVideoRenderer = renderer;
}

void MoviePlayer::SetClockAudioRenderer(IAudioRenderer* renderer)
{
    if (mState == kIdle || mState == kStreaming) {
        mAudioRenderer = renderer;
        mTimer->SetClockSource(renderer);
    }
}

void MoviePlayer::SetVideoRenderableOperations(IVideoRenderableOperations* operations)
{
    if (mState == kIdle || mState == kStreaming) {
        mOperations = operations;
        mDecoder->SetRenderableOperations(operations);
    }
}

void MoviePlayer::SetOption(int32_t renderableCount)
{
    if (mState == kIdle || mState == kStreaming)
        mRenderableCount = renderableCount;
}

void MoviePlayer::SetVolume(float volume)
{
    if (mState >= kIdle && mState <= 4) {
        mVolume = volume;
        mRenderer->SetVolume(volume);
    }
}

// ---- playback ----

int MoviePlayer::Open(const char* fileName, uint64_t offset, uint64_t size)
{
    if (mState != kIdle)
        return -1;
    if (fileName == nullptr || !core::filesys::FileExists(fileName)) {
        mFileName = nullptr;
        mOffset = mSize = 0;
        return -1;
    }
    mFileName = fileName;
    mOffset = offset;
    mSize = size != 0 ? size : core::filesys::GetFileSize(fileName);
    return 0;
}

void MoviePlayer::AllocateStreamBuffers(uint64_t bufferSize, uint64_t refillThreshold)
{
    if (mState != kIdle)
        return;
    if (mFileName != nullptr) {
        mStreamBuffer = mAllocator->Alloc(bufferSize, "Video Stream Buffer", 0, 16, 0);
        if (mStreamBuffer != nullptr) {
            mStreamBufferSize = bufferSize;
            mStream = Stream::Create(2, mStreamBuffer, bufferSize, 0, nullptr, nullptr);
        }
        if (mStream != nullptr) {
            mStream->SetLowWater(refillThreshold);
            mParseState.bufferSize = bufferSize;
            const auto data = reinterpret_cast<uintptr_t>(&mParseState);
            mHeaderChannel = mStream->AddReader();
            if (mHeaderChannel != nullptr)
                mStream->AddParser(mHeaderChannel->GetIndex(), reinterpret_cast<uintptr_t>(&HeaderFilter), data);
            mStream->AddParser(mStream->GetIndex(), reinterpret_cast<uintptr_t>(mVideoFilter), data);
            if (mAudioFilter != nullptr) {
                mAudioChannel = mStream->AddReader();
                if (mAudioChannel != nullptr)
                    mStream->AddParser(mAudioChannel->GetIndex(), reinterpret_cast<uintptr_t>(mAudioFilter), data);
            }
            mCatchAllChannel = mStream->AddReader();
            if (mCatchAllChannel != nullptr)
                mStream->AddParser(mCatchAllChannel->GetIndex(), reinterpret_cast<uintptr_t>(&AcceptAllFilter), data);
            mProgress = ChunkFileProgress{uint32_t(mSize), 0};
            core::filesys::StreamParser reader =
                mChunkReader != nullptr ? mChunkReader : &ParseMovieHeaderChunk;
            mFileId = mStream->QueueFileByName(mFileName, mOffset, reader, &mProgress);
        } else if (mStreamBuffer != nullptr) {
            mAllocator->Free(mStreamBuffer, bufferSize);
            mStreamBuffer = nullptr;
            MovieDebug("MoviePlayer: the movie stream could not be made\n");
        }
    }
    mState = kStreaming;
}

void MoviePlayer::Drain(StreamReader* channel)
{
    if (channel == nullptr)
        return;
    while (StreamBlock* b = channel->AcquireBlock())
        channel->ReleaseBlock(b);
}

void MoviePlayer::PumpAudio(uint32_t value, void* audioDecoder)
{
    if (audioDecoder != nullptr)
        static_cast<IAudioDecoder*>(audioDecoder)->Pump(value);
}

bool MoviePlayer::Preload(bool wait)
{
    if (mState != kStreaming)
        return true;
    bool videoStream = mStream != nullptr && mHeaderChannel != nullptr;
    StreamBlock* block = videoStream ? mHeaderChannel->AcquireBlock() : nullptr;
    while (videoStream && block == nullptr) {
        if (!wait)
            return false;
        core::thread::SleepMs(0);
        // A stream whose buffer is full without a header, or whose file has ended without one
        // (a broken chunk ends it early), has no video.
        const int state = mStream->GetStreamState();
        if (state == Stream::kStalled || state == Stream::kIdle) {
            block = mHeaderChannel->AcquireBlock();
            if (block == nullptr) {
                videoStream = false;
                MovieDebug("MoviePlayer: no movie header in \"%s\"; the movie plays without video\n",
                                 mFileName ? mFileName : "");
            }
        } else {
            block = mHeaderChannel->AcquireBlock();
        }
    }
    if (videoStream) {
        mHeaderChannel->ReleaseBlock(block);
        if (mHeaderInfo.headerSeen) {
            mWidth = mHeaderInfo.Width();
            mHeight = mHeaderInfo.Height();
            mFrameCount = int32_t(mHeaderInfo.FrameCount());
            const uint32_t scale = mHeaderInfo.Scale() & 0xFFFFu;
            mFramesPerSecond = float(mHeaderInfo.Rate()) / float(scale);
        } else {
            videoStream = false; // the first header block was not the movie header
        }
    }
    mHasVideo = mHeaderInfo.headerSeen;
    mHasAudio = mHeaderInfo.audioSeen;
    if (videoStream) {
        mDecoder->SetVideoDecoder(mVideoDecoder);
        mDecoder->SetVideoStream(mStream);
        mRenderer->SetVideoRenderer(mVideoRenderer);
    }
    if (mHasAudio && mAudioChannel != nullptr) {
        mDecoder->SetAudioDecoder(mAudioDecoder);
        mDecoder->SetAudioStream(mAudioChannel, mFileId);
        mRenderer->SetAudioRenderer(mAudioRenderer);
        mRenderer->SetAudioSource(&PumpAudio, mAudioDecoder);
    }
    const int32_t format = videoStream && mVideoDecoder != nullptr ? mVideoDecoder->GetOutputFormat() : 0;
    const int32_t planes = videoStream && mVideoRenderer != nullptr ? mVideoRenderer->ChoosePlaneCount(format) : 3;
    mDecoder->Start(mWidth, mHeight, mFrameCount, 0, 0, 0, mIdealProcessor, mRenderableCount, planes);
    mRenderer->SetVideoCallback(&MovieDecoder::ReleaseRenderable, mDecoder);
    mRenderer->Start(mWidth, mHeight, 0, 0);
    mLatency = mRenderer->GetLatency();
    mState = kReady;
    return true;
}

void MoviePlayer::Update()
{
    if (mState != kReady && mState != kPlaying)
        return;
    const float t = mTimer->GetTime();
    mCurrentFrameIndex = int32_t((mLatency + t) * mFramesPerSecond * 0.001f);
    mCurrent = mDecoder->GetFrameForTime(mCurrentFrameIndex);
    if (mVideoDecoder == nullptr)
        Drain(mStream);
    if (mAudioDecoder == nullptr)
        Drain(mAudioChannel);
    Drain(mHeaderChannel);
    Drain(mCatchAllChannel);
}

void MoviePlayer::Play()
{
    if (mState == kReady) {
        mState = kPlaying;
        mTimer->Start();
        mRenderer->StartAudio();
    }
    if (mState != kReady && mState != kPlaying)
        return;
    if (mCurrent != nullptr)
        mLastFramePresented = mCurrent->frameNumber;
    mRenderer->PresentVideo(mCurrent);
    core::thread::SleepMs(0);
    if (mHeaderInfo.failed) {
        MovieDebug("MoviePlayer: a chunk of \"%s\" has a size outside 8..%llu bytes; the movie ends\n",
                         mFileName ? mFileName : "", static_cast<unsigned long long>(mStreamBufferSize));
        mState = kFinished;
        return;
    }
    if (mLastFramePresented == mFrameCount - 1 && (mAudioChannel == nullptr || mAudioChannel->GetBuffered() == 0))
        mState = kFinished;
}

void MoviePlayer::Pause()
{
    if (mState != kReady && mState != kPlaying)
        return;
    mRenderer->PauseAudio();
    mTimer->Stop();
}

void MoviePlayer::Resume()
{
    if (mState != kReady && mState != kPlaying)
        return;
    mRenderer->ResumeAudio();
    mTimer->Start();
}

void MoviePlayer::Close()
{
    if (mState == kUnusable)
        return;
    mRenderer->Stop();
    mDecoder->Stop();
    if (mStream != nullptr) {
        mStream->Destroy();
        mStream = nullptr;
        mHeaderChannel = mAudioChannel = mCatchAllChannel = nullptr;
    }
    if (mStreamBuffer != nullptr) {
        mAllocator->Free(mStreamBuffer, mStreamBufferSize);
        mStreamBuffer = nullptr;
    }
    mCurrent = nullptr;
    mState = kClosed;
}

} // namespace zt::movie
