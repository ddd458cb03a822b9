/*
 * Drives one movie from file to screen on the caller's thread, with mState deciding which calls
 * take effect. Open, AllocateStreamBuffers and Preload move it from idle through streaming to
 * ready: the stream splits the file into channels, the header fills mHeaderInfo, and the decoder
 * and renderer are wired up and started from it. After that, Update turns the clock into a frame
 * index and picks a slot, and Play presents that slot and checks whether the movie is over.
 * Finishing only changes the state; Close releases the stream and its buffer.
 */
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

// Formats into a fixed stack buffer, so a message longer than 511 characters is cut, not overrun.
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
    // The stopwatch gets raw memory here; it is the timer that receives it, in its constructor.
    mStopwatchMemory = allocator->Alloc(sizeof(core::timer::Stopwatch), "Stopwatch object", 0, 8, 0);
    if (void* m = allocator->Alloc(sizeof(MovieTimer), "MovieTimer object", 0, 8, 0))
        mTimer = new (m) MovieTimer(mStopwatchMemory);
    // The state is still kUnusable at this point, which makes the other calls return before they
    // touch a null part. The destructor frees whatever was allocated.
    if (mDecoder == nullptr || mRenderer == nullptr || mTimer == nullptr)
        return; // stays unusable
    // The stream's filters get the address of mParseState and reach mHeaderInfo through it, so the
    // player has to stay at one address while a stream exists.
    mParseState.header = &mHeaderInfo;
    mState = kIdle;
}

MoviePlayer::~MoviePlayer()
{
    if (mAllocator == nullptr)
        return;
    // Close ends the decode thread and destroys the stream while the decoder and renderer still
    // exist.
    if (mState != kClosed && mState != kUnusable)
        Close();
    if (mTimer != nullptr) {
        mTimer->~MovieTimer();
        mAllocator->Free(mTimer, sizeof(MovieTimer));
    }
    // Freed after the timer, which was built on this memory.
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
        // Only the pointer is kept, so the caller's string has to stay valid while the player uses
        // it.
        mLanguage = language;
        mHeaderInfo.language = language;
    }
}

void MoviePlayer::SetVideoDecoder(IVideoDecoder* decoder)
{
    // Still accepted while streaming, because the plug-ins are first used in Preload. This lets
    // the caller choose a decoder after reading has begun.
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
        // The same renderer supplies the sound and the clock. The state check also covers mTimer,
        // which may be null only while the player is unusable.
        mTimer->SetClockSource(renderer);
    }
}

void MoviePlayer::SetVideoRenderableOperations(IVideoRenderableOperations* operations)
{
    if (mState == kIdle || mState == kStreaming) {
        mOperations = operations;
        // Passed on at once, since Preload does not hand the operations to the decoder.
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
    // A failed open clears the name but stays idle, so Open can be called again with another file.
    if (fileName == nullptr || !core::filesys::FileExists(fileName)) {
        mFileName = nullptr;
        mOffset = mSize = 0;
        return -1;
    }
    // The name is not copied; it has to outlive Preload and later messages. Success also leaves
    // the state idle: AllocateStreamBuffers is what moves it on.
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
            // The upper bound for one chunk, derived from the buffer and read sizes. It is set
            // before the file is queued, so that parsing starts with the bound in place.
            mParseState.bufferSize = LargestChunkForStream(bufferSize, mStream->GetStream()->GetReadSize());
            const auto data = reinterpret_cast<uintptr_t>(&mParseState);
            mHeaderChannel = mStream->AddReader();
            if (mHeaderChannel != nullptr)
                mStream->AddParser(mHeaderChannel->GetIndex(), reinterpret_cast<uintptr_t>(&HeaderFilter), data);
            // Video has no reader of its own: its filter goes on the stream's built-in reader,
            // which is why mStream itself is later given to the decoder as the video channel.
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
            // Queued last, once the channels and their filters are in place, so that no chunk is
            // parsed before its channel exists.
            mFileId = mStream->QueueFileByName(mFileName, mOffset, reader, &mProgress);
        } else if (mStreamBuffer != nullptr) {
            mAllocator->Free(mStreamBuffer, bufferSize);
            mStreamBuffer = nullptr;
            MovieDebug("MoviePlayer: the movie stream could not be made\n");
        }
    }
    // Reached without a stream too, when no file is open or memory ran out; Preload then goes on
    // without video.
    mState = kStreaming;
}

// Takes and releases blocks unread until none is ready, which gives their room back to the stream.
void MoviePlayer::Drain(StreamReader* channel)
{
    if (channel == nullptr)
        return;
    while (StreamBlock* b = channel->AcquireBlock())
        channel->ReleaseBlock(b);
}

// Adapts the audio renderer's plain function callback to the decoder object that Preload registers
// as its data.
void MoviePlayer::PumpAudio(uint32_t value, void* audioDecoder)
{
    if (audioDecoder != nullptr)
        static_cast<IAudioDecoder*>(audioDecoder)->Pump(value);
}

// Waits for or polls the header, then starts decoder and renderer with what it says. A missing or
// damaged header still leads to kReady, only without video, so the caller has one path to follow.
bool MoviePlayer::Preload(bool wait)
{
    if (mState != kStreaming)
        return true;
    bool videoStream = mStream != nullptr && mHeaderChannel != nullptr;
    StreamBlock* block = videoStream ? mHeaderChannel->AcquireBlock() : nullptr;
    while (videoStream && block == nullptr) {
        // The state stays kStreaming, so a polling caller can simply call again.
        if (!wait)
            return false;
        core::thread::SleepMs(0);
        // A stream whose buffer is full without a header, or whose file has ended without one
        // (a broken chunk ends it early), has no video.
        const int state = mStream->GetStreamState();
        if (state == Stream::kStalled || state == Stream::kIdle) {
            // Asked once more because the header may have arrived between the failed acquire and
            // the state query.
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
        // The block can go back at once: the values below are read from mHeaderInfo, not from the
        // block.
        mHeaderChannel->ReleaseBlock(block);
        if (!mHeaderInfo.headerSeen) {
            videoStream = false; // the first header block was not the movie header
        } else if (!HeaderUsable()) {
            videoStream = false;
            mRefused = 1;
        } else {
            mWidth = mHeaderInfo.Width();
            mHeight = mHeaderInfo.Height();
            const uint32_t frames = mHeaderInfo.FrameCount();
            // Clamped because frame numbers are signed 32-bit elsewhere.
            mFrameCount = frames > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(frames);
            // Only the low 16 bits count, and HeaderUsable has ruled out zero there. A rate of
            // 30000 with a scale of 1001 gives about 29.97 frames per second.
            const uint32_t scale = mHeaderInfo.Scale() & 0xFFFFu;
            mFramesPerSecond = float(mHeaderInfo.Rate()) / float(scale);
        }
    }
    mHasVideo = videoStream ? 1 : 0;
    mHasAudio = mHeaderInfo.audioSeen;
    mVideoStreamUsed = videoStream && mVideoDecoder != nullptr ? 1 : 0;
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
    // Sound that no decoder can play is drained like sound without a decoder, so that it never
    // holds the end of the movie (or fills the stream).
    mAudioConsumed = mHasAudio && mAudioChannel != nullptr && mAudioDecoder != nullptr && mAudioDecoder->CanPlay() ? 1 : 0;
    if (mHasAudio && mAudioChannel != nullptr && mAudioDecoder != nullptr && !mAudioConsumed)
        MovieDebug("MoviePlayer: the sound of \"%s\" has no channel to play on; the movie plays without sound\n",
                   mFileName ? mFileName : "");
    // Has to precede Start, which passes the callback to the video renderer; once video has
    // started the setter is ignored.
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
    // Times are in milliseconds, hence the 0.001. At 30 frames per second, a time of 1000 and a
    // latency of 20 give 30.6, so frame 30.
    const double index = double((mLatency + t) * mFramesPerSecond * 0.001f);
    // Converting an out-of-range double to int is undefined, so both ends are clamped first.
    mCurrentFrameIndex = index >= 2147483647.0 ? 0x7FFFFFFF : index <= -2147483648.0 ? int32_t(-0x7FFFFFFF - 1) : int32_t(index);
    mCurrent = mDecoder->GetFrameForTime(mCurrentFrameIndex);
    // Drained only when no decoder reads it; otherwise its blocks belong to the decode thread.
    if (!mVideoStreamUsed)
        Drain(mStream);
    if (!mAudioConsumed)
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
    // With no slot for this frame, the last number stands and the end checks below still work.
    if (mCurrent != nullptr)
        mLastFramePresented = mCurrent->frameNumber;
    mRenderer->PresentVideo(mCurrent);
    core::thread::SleepMs(0);
    // Checked before the sound, so an error ends the movie even with sound still buffered.
    if (mHeaderInfo.failed) {
        MovieDebug("MoviePlayer: a chunk of \"%s\" has a size outside 8..%llu bytes; the movie ends\n",
                         mFileName ? mFileName : "", static_cast<unsigned long long>(mParseState.bufferSize));
        Finish(true);
        return;
    }
    if (mRefused) {
        Finish(true);
        return;
    }
    const bool soundDone = mAudioChannel == nullptr || mAudioChannel->GetBuffered() == 0;
    if (!soundDone)
        return;
    // With 300 frames this holds once frame 299 has been shown. Without video, the count of 0 and
    // the initial -1 also match, so the movie ends when its sound has run out.
    if (mLastFramePresented == mFrameCount - 1) {
        Finish(false);
        return;
    }
    // The stream has ended (or cannot be decoded) before the last frame: once the last frame the
    // decoder filed is on screen there is nothing more to show.
    if (mVideoStreamUsed && mDecoder->DecodeEnded() && mDecoder->Queue().FilledCount() <= 1) {
        MovieDebug("MoviePlayer: \"%s\" ended after %d of its %d frames (the file is cut or its frames cannot be "
                   "decoded)\n",
                   mFileName ? mFileName : "", mLastFramePresented + 1, mFrameCount);
        Finish(true);
    }
}

void MoviePlayer::Finish(bool failed)
{
    // Only ever set, so an earlier failure is not cleared by a normal end.
    if (failed)
        mFailed = 1;
    mState = kFinished;
}

// Rejects values that would break Preload's arithmetic: a zero scale would be a divisor, and a
// zero rate would hold the frame index at 0.
bool MoviePlayer::HeaderUsable()
{
    const char* name = mFileName ? mFileName : "";
    const char* fault = nullptr;
    if (mHeaderInfo.Width() == 0 || mHeaderInfo.Height() == 0)
        fault = "a picture size of 0";
    else if ((mHeaderInfo.Scale() & 0xFFFFu) == 0)
        fault = "a frame rate scale of 0";
    else if (mHeaderInfo.Rate() == 0)
        fault = "a frame rate of 0";
    if (fault == nullptr)
        return true;
    MovieDebug("MoviePlayer: the movie header of \"%s\" gives %s; the movie is refused\n", name, fault);
    return false;
}

// mState does not change, so Update and Play keep running and presenting during a pause.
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

// The order matters: the renderer stops first so it returns no more slots, then the decode thread
// that reads the stream ends, then the stream goes, and last the buffer it was built on.
void MoviePlayer::Close()
{
    if (mState == kUnusable)
        return;
    mRenderer->Stop();
    mDecoder->Stop();
    if (mStream != nullptr) {
        mStream->Destroy();
        mStream = nullptr;
        // The readers came from the stream, so their pointers are dropped with it.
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
