/*
 * Gives a movie its sound by creating a legacy streaming channel over the movie's audio stream, in
 * memory that the decoder allocates and owns. Init must run before Open, which does nothing
 * without an allocator. Destroy gives both back and resets the handles, so Open can then build a
 * new channel.
 */
#include "packages/movie/AudioDecoder_Sonk9.h"

#include "packages/audiocore/legacy/Sonk9.h"
#include "packages/qv/CoreAllocator.h"

namespace zt::movie {

void AudioDecoder_Sonk9::Init(Allocator* allocator, uint32_t, uint32_t, uint32_t)
{
    mAllocator = allocator ? allocator : &Qv::Allocator::MallocCoreAllocator::Instance();
}

void AudioDecoder_Sonk9::Destroy()
{
    // The channel was built inside mChannelMemory, so it goes before that block is freed.
    if (mStreamChannel >= 0)
        Sonk9::DestroyChannel(mStreamChannel);
    mStreamChannel = -1;
    mPlayback = -1;
    if (mChannelMemory != nullptr && mAllocator != nullptr)
        mAllocator->Free(mChannelMemory, mChannelMemorySize);
    mChannelMemory = nullptr;
}

void AudioDecoder_Sonk9::Open(core::filesys::StreamReader* channel, uint32_t fileId)
{
    mChannel = channel;
    mFileId = fileId;
    if (channel == nullptr || mAllocator == nullptr || mChannelMemory != nullptr)
        return;
    mChannelMemorySize = Sonk9::GetChannelMemSize(1, 30);
    mChannelMemory = mAllocator->Alloc(mChannelMemorySize, "tapOverhead", 0, 16, 0);
    if (mChannelMemory == nullptr)
        return;
    Sonk9::ChannelParams parameters;
    Sonk9::InitChannelParams(&parameters);
    mStreamChannel = Sonk9::CreateStreamChannel(channel, &parameters, 1, 30, mChannelMemory, mChannelMemorySize);
    if (mStreamChannel < 0) {
        // No legacy channel (library not started, or out of channels): the movie plays without
        // sound; the audio channel itself stays the player's.
        mAllocator->Free(mChannelMemory, mChannelMemorySize);
        mChannelMemory = nullptr;
        mStreamChannel = -1;
        return;
    }
    // With file id 0 nothing is queued: mPlayback stays -1 and CanPlay() is false although the
    // channel exists.
    if (fileId != 0)
        mPlayback = Sonk9::QueuePlayRequest(mStreamChannel, -1, fileId);
}

} // namespace zt::movie
