#pragma once
// The frame queue: picture slots in an empty list (ready to be decoded into), a filled list
// (decoded, in ascending frame-number order) and a sent-to-renderer list (taken off the filled
// list while a presentation still holds them). One mutex guards all three; each operation holds
// it for that operation only.
#include "packages/movie/SList.h"
#include "packages/zt/thread/Mutex.h"

#include <cstdint>

namespace zt::movie {

struct VideoRenderable;

class VideoRenderableManager {
public:
    explicit VideoRenderableManager(Qv::Allocator::ICoreAllocator* allocator);
    VideoRenderableManager(const VideoRenderableManager&) = delete;
    VideoRenderableManager& operator=(const VideoRenderableManager&) = delete;

    // 0, or -1 when no list node can be allocated.
    int PushEmpty(VideoRenderable* slot);
    VideoRenderable* PopEmpty();
    uint32_t EmptyCount();

    int InsertFilled(VideoRenderable* slot);
    VideoRenderable* PeekFilled();
    VideoRenderable* PopFilled();
    VideoRenderable* FilledAt(uint32_t index);
    uint32_t FilledCount();
    // Walks the filled list from its last element to its first: an element that directly precedes
    // a repeat element takes that element's frame number.
    void RenumberFilled();

    int PushSent(VideoRenderable* slot);
    VideoRenderable* PopSent();
    uint32_t SentCount();

    // Frame-number order of two slot pointers.
    static int CompareFrameNumbers(const void* a, const void* b, void* context);

private:
    core::thread::Mutex mMutex;
    SList mEmpty;
    SList mFilled;
    SList mSent;
};

} // namespace zt::movie
