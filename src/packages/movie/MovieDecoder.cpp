#include "packages/movie/MovieDecoder.h"

#include "host/Clock.h"
#include "host/SoundClock.h"
#include "packages/movie/VideoRenderable.h"
#include "packages/qv/CoreAllocator.h"
#include "packages/zt/filesys/Stream.h"
#include "packages/zt/thread/Semaphore.h"
#include "packages/zt/thread/Thread.h"

#include <new>

namespace zt::movie {

MovieDecoder::MovieDecoder(Allocator* allocator)
    : mAllocator(allocator ? allocator : &Qv::Allocator::MallocCoreAllocator::Instance())
{
    mQueueMemory = mAllocator->Alloc(sizeof(VideoRenderableManager), "VideoRenderableManager object", 0, 8, 0);
    if (mQueueMemory != nullptr)
        mQueue = new (mQueueMemory) VideoRenderableManager(mAllocator);
    mThreadMemory = mAllocator->Alloc(sizeof(core::thread::Thread), "mVideoDecodeThreadMem", 0, 16, 0);
    if (mThreadMemory != nullptr)
        mThread = new (mThreadMemory) core::thread::Thread();
    mSemaphoreMemory =
        mAllocator->Alloc(sizeof(core::thread::Semaphore), "mEmptyVideoRenderablesSemaphoreMem", 0, 16, 0);
    if (mSemaphoreMemory != nullptr) {
        const core::thread::SemaphoreParameters parameters(0);
        mSemaphore = new (mSemaphoreMemory) core::thread::Semaphore(parameters);
    }
}

MovieDecoder::~MovieDecoder()
{
    if (mState.load() == kRunning)
        Stop();
    if (mThread != nullptr) {
        mThread->Join();
        mThread->~Thread();
        mAllocator->Free(mThreadMemory, sizeof(core::thread::Thread));
    }
    if (mSemaphore != nullptr) {
        mSemaphore->~Semaphore();
        mAllocator->Free(mSemaphoreMemory, sizeof(core::thread::Semaphore));
    }
    if (mQueue != nullptr) {
        while (VideoRenderable* s = mQueue->PopEmpty())
            DestroySlot(s);
        while (VideoRenderable* s = mQueue->PopFilled())
            DestroySlot(s);
        while (VideoRenderable* s = mQueue->PopSent())
            DestroySlot(s);
        mQueue->~VideoRenderableManager();
        mAllocator->Free(mQueueMemory, sizeof(VideoRenderableManager));
    }
}

void MovieDecoder::DestroySlot(VideoRenderable* slot)
{
    if (mOperations != nullptr)
        mOperations->Destroy(slot);
    slot->magic = 0;
    slot->~VideoRenderable();
    mAllocator->Free(slot, sizeof(VideoRenderable));
}

void MovieDecoder::SetVideoDecoder(IVideoDecoder* decoder)
{
    if (mState.load() == kIdle)
        mVideoDecoder = decoder;
}

void MovieDecoder::SetAudioDecoder(IAudioDecoder* decoder)
{
    if (mState.load() == kIdle)
        mAudioDecoder = decoder;
}

void MovieDecoder::SetVideoStream(core::filesys::StreamReader* channel)
{
    if (mState.load() == kIdle)
        mVideoStream = channel;
}

void MovieDecoder::SetAudioStream(core::filesys::StreamReader* channel, uint32_t fileId)
{
    if (mState.load() == kIdle) {
        mAudioStream = channel;
        mFileId = fileId;
    }
}

void MovieDecoder::SetRenderableOperations(IVideoRenderableOperations* operations)
{
    if (mState.load() == kIdle)
        mOperations = operations;
}

void MovieDecoder::Start(int32_t width, int32_t height, int32_t frameCount, uint32_t a, uint32_t b, uint32_t c,
                         int32_t idealProcessor, int32_t slotCount, int32_t planeCount)
{
    if (mState.load() != kIdle || mQueue == nullptr || mSemaphore == nullptr || mThread == nullptr)
        return;
    if (mOperations != nullptr)
        mOperations->Init(mAllocator);
    if (mVideoDecoder != nullptr) {
        mVideoDecoder->Init(mAllocator, width, height);
        mFrameCount = frameCount;
        mVideoDecoder->SetStream(mVideoStream);
        const int32_t format = mVideoDecoder->GetOutputFormat();
        const int32_t slotWidth = format == kFormatBordered ? width + 96 : width;
        const int32_t slotHeight = format == kFormatBordered ? height + 96 : height;
        for (int32_t i = 0; i < slotCount; ++i) {
            void* memory = mAllocator->Alloc(sizeof(VideoRenderable), "VideoRenderable object", 0, 8, 0);
            if (memory == nullptr)
                break;
            auto* slot = new (memory) VideoRenderable();
            // A slot whose planes cannot be made (or whose list node cannot be) is left out; the
            // queue runs with the slots that exist.
            if ((mOperations != nullptr && !mOperations->Create(slot, slotWidth, slotHeight, format, planeCount)) ||
                mQueue->PushEmpty(slot) != 0) {
                DestroySlot(slot);
                continue;
            }
            ++mSlotsCreated;
            mSemaphore->Release(1);
        }
    }
    if (mAudioDecoder != nullptr) {
        mAudioDecoder->Init(mAllocator, a, b, c);
        mAudioDecoder->Open(mAudioStream, mFileId);
    }
    mState.store(kRunning);
    if (mVideoDecoder == nullptr)
        return;
    core::thread::ThreadParameters parameters;
    parameters.name = "VideoDecodeThread";
    if (mThread->Begin(&DecodeThread, this, &parameters) == nullptr) {
        mThreadDone.store(1);
        return;
    }
    mThread->SetIdealProcessor(idealProcessor);
    // Primed: no empty slot left and a frame ready. The wait also ends when no more frames can
    // come: the thread has decoded the whole movie, or the stream has delivered the whole file and
    // the decoder has taken every block of it.
    while (!(mQueue->EmptyCount() == 0 && mQueue->FilledCount() >= 1)) {
        if (mThreadDone.load() != 0 || mSlotsCreated == 0)
            break;
        if (mVideoStream != nullptr && mVideoStream->IsIdle() && mVideoStream->GetBuffered() == 0 &&
            mQueue->FilledCount() + mQueue->EmptyCount() >= uint32_t(mSlotsCreated))
            break;
        core::thread::SleepMs(0);
    }
}

int MovieDecoder::DecodeThread(void* argument)
{
    auto* self = static_cast<MovieDecoder*>(argument);
    while (self->mFramesDecoded.load() < self->mFrameCount) {
        self->mSemaphore->Wait();
        if (self->mState.load() >= 3) {
            self->mSemaphore->Release(1);
            break;
        }
        self->mDecoding.store(1);
        VideoRenderable* slot = self->mQueue->PopEmpty();
        if (slot == nullptr) {
            self->mDecoding.store(0);
            self->mAttempts.fetch_add(1);
            continue;
        }
        slot->ready = 0;
        // Asked before the attempt: once the stream has delivered the whole file and this channel
        // holds nothing, a failing attempt means that no frame will ever come.
        const bool streamEnded = self->mVideoStream != nullptr && self->mVideoStream->IsIdle();
        const int32_t consumedBefore = self->mVideoDecoder->GetFrameCounter();
        if (self->mOperations != nullptr)
            self->mOperations->BeginWrite(slot);
        const bool decoded = self->mVideoDecoder->DecodeFrame(self->mFramesDecoded.load(), slot);
        if (self->mOperations != nullptr)
            self->mOperations->EndWrite(slot);
        if (decoded) {
            self->mQueue->InsertFilled(slot);
            self->mFramesDecoded.fetch_add(1);
            self->mDecoding.store(0);
            self->mAttempts.fetch_add(1);
        } else {
            self->mQueue->PushEmpty(slot);
            self->mSemaphore->Release(1);
            self->mDecoding.store(0);
            self->mAttempts.fetch_add(1);
            if (streamEnded)
                break;
            // A damaged frame was taken and dropped: try the next one at once. With no frame
            // there yet, wait for the file system's thread rather than spin.
            if (self->mVideoDecoder->GetFrameCounter() == consumedBefore)
                core::thread::SleepMs(1);
        }
    }
    self->mThreadDone.store(1);
    return 0;
}

void MovieDecoder::Recycle(VideoRenderable* slot)
{
    mQueue->PushEmpty(slot);
    mSemaphore->Release(1);
}

void MovieDecoder::DropFramesBefore(int32_t frameIndex)
{
    mQueue->RenumberFilled();
    const uint32_t n = mQueue->FilledCount();
    for (uint32_t i = 0; i + 1 < n; ++i) {
        VideoRenderable* front = mQueue->PeekFilled();
        if (front == nullptr || front->frameNumber >= frameIndex)
            break;
        mQueue->PopFilled();
        if (front->referenceCount == 0)
            Recycle(front);
        else
            mQueue->PushSent(front);
    }
}

void MovieDecoder::AwaitFrame(int32_t frameIndex)
{
    // Bounded: a decoder that never answers is waited for at most 10 s.
    const uint64_t deadline = host::NowNanoseconds() + 10000000000ull;
    for (;;) {
        // Frames older than the index give their slots back, so the thread can go on to it.
        DropFramesBefore(frameIndex);
        // The front frame reaches the index (older ones are gone but the last filed one).
        const VideoRenderable* front = mQueue->PeekFilled();
        if (front != nullptr && front->frameNumber >= frameIndex)
            return;
        if (mThreadDone.load() != 0 || mSlotsCreated == 0 || host::NowNanoseconds() >= deadline)
            return;
        // The thread can do no more for now when it is not decoding (and did not go through an
        // attempt between the looks) while no slot is free or its channel holds no data (a
        // stepped clock's stream has settled: no read is in flight).
        const uint32_t attempts = mAttempts.load();
        const int32_t before = mDecoding.load();
        const bool noSlot = mQueue->EmptyCount() == 0;
        const bool noData = mVideoStream != nullptr && mVideoStream->GetBuffered() == 0;
        if (before == 0 && mDecoding.load() == 0 && attempts == mAttempts.load() && (noSlot || noData))
            return;
        core::thread::SleepMs(0);
    }
}

VideoRenderable* MovieDecoder::GetFrameForTime(int32_t frameIndex)
{
    if (mState.load() != kRunning || mVideoDecoder == nullptr || mQueue == nullptr)
        return nullptr;
    if (host::IsSoundClockStepped())
        AwaitFrame(frameIndex);
    DropFramesBefore(frameIndex);
    if (mQueue->FilledCount() == 0)
        return nullptr;
    // One reference per run of frames that show the slot: the render engine's renderer gives a
    // slot back once, when it stops showing it.
    VideoRenderable* front = mQueue->PeekFilled();
    if (front != nullptr && front != mLastReturned)
        front->AddReference();
    mLastReturned = front;
    return front;
}

void MovieDecoder::ReleaseRenderable(VideoRenderable* slot, void* decoder)
{
    auto* self = static_cast<MovieDecoder*>(decoder);
    if (slot == nullptr || self == nullptr || self->mQueue == nullptr)
        return;
    if (slot->ReleaseReference() > 0)
        return;
    const uint32_t count = self->mQueue->SentCount();
    for (uint32_t i = 0; i < count; ++i) {
        VideoRenderable* s = self->mQueue->PopSent();
        if (s == nullptr)
            break;
        if (s->referenceCount <= 0) {
            self->Recycle(s);
            break;
        }
        self->mQueue->PushSent(s);
    }
}

void MovieDecoder::Stop()
{
    const int32_t was = mState.exchange(kStopping);
    if (was == kStopping)
        return;
    if (was != kIdle && mThread != nullptr && mQueue != nullptr) {
        // One slot (or, with none to move, one unit) wakes a thread waiting on the semaphore.
        bool moved = false;
        while (mThread->Poll() == 1) {
            if (!moved) {
                VideoRenderable* s = mQueue->PopFilled();
                if (s == nullptr)
                    s = mQueue->PopSent();
                if (s != nullptr)
                    Recycle(s);
                else
                    mSemaphore->Release(1);
                moved = true;
            }
            core::thread::SleepMs(0);
        }
    }
    if (mVideoDecoder != nullptr)
        mVideoDecoder->Destroy();
    if (mAudioDecoder != nullptr)
        mAudioDecoder->Destroy();
    if (mOperations != nullptr)
        mOperations->Shutdown();
}

} // namespace zt::movie
