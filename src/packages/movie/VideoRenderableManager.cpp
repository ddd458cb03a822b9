/*
 * Moves slot pointers between three lists under one mutex. A slot usually goes from empty to
 * filled, where it is sorted by frame number, then to sent and back to empty; the callers make
 * each move as a separate pop and push, so between the two a slot is in no list. The lists hold
 * pointers only and never free a slot.
 */
#include "packages/movie/VideoRenderableManager.h"

#include "packages/movie/VideoRenderable.h"

#include <cstring>
#include <vector>

namespace zt::movie {

namespace {

VideoRenderable* SlotOf(const void* element)
{
    VideoRenderable* slot;
    // The element is the pointer's own bytes, so they are copied out to get the slot's address.
    std::memcpy(&slot, element, sizeof slot);
    return slot;
}

VideoRenderable* Pop(SList& list)
{
    VideoRenderable* slot = nullptr;
    return list.PopFront(&slot) ? slot : nullptr;
}

} // namespace

VideoRenderableManager::VideoRenderableManager(Qv::Allocator::ICoreAllocator* allocator)
    : mEmpty(allocator, sizeof(VideoRenderable*)), mFilled(allocator, sizeof(VideoRenderable*)),
      mSent(allocator, sizeof(VideoRenderable*))
{
}

int VideoRenderableManager::CompareFrameNumbers(const void* a, const void* b, void*)
{
    // InsertSorted tests for exactly -1, so a plain subtraction wouldn't do here.
    const int32_t fa = SlotOf(a)->frameNumber, fb = SlotOf(b)->frameNumber;
    return fa == fb ? 0 : (fa > fb ? 1 : -1);
}

int VideoRenderableManager::PushEmpty(VideoRenderable* slot)
{
    core::thread::MutexLock lock(mMutex);
    // The address of the parameter is passed because the list copies the pointer stored there. On
    // -1 the slot is in no list and the caller still holds it.
    return mEmpty.PushBack(&slot);
}

VideoRenderable* VideoRenderableManager::PopEmpty()
{
    core::thread::MutexLock lock(mMutex);
    return Pop(mEmpty);
}

uint32_t VideoRenderableManager::EmptyCount()
{
    core::thread::MutexLock lock(mMutex);
    return mEmpty.Count();
}

int VideoRenderableManager::InsertFilled(VideoRenderable* slot)
{
    core::thread::MutexLock lock(mMutex);
    return mFilled.InsertSorted(&slot, &CompareFrameNumbers);
}

VideoRenderable* VideoRenderableManager::PeekFilled()
{
    core::thread::MutexLock lock(mMutex);
    // The slot stays in the list and the lock ends on return, so another thread may pop it
    // afterwards.
    return mFilled.Head() ? SlotOf(mFilled.Head()->Data()) : nullptr;
}

VideoRenderable* VideoRenderableManager::PopFilled()
{
    core::thread::MutexLock lock(mMutex);
    return Pop(mFilled);
}

VideoRenderable* VideoRenderableManager::FilledAt(uint32_t index)
{
    core::thread::MutexLock lock(mMutex);
    SNode* n = mFilled.NodeAt(index);
    return n ? SlotOf(n->Data()) : nullptr;
}

uint32_t VideoRenderableManager::FilledCount()
{
    core::thread::MutexLock lock(mMutex);
    return mFilled.Count();
}

void VideoRenderableManager::RenumberFilled()
{
    core::thread::MutexLock lock(mMutex);
    // The list links only forwards, so the pointers are gathered first to allow a walk from the
    // back.
    std::vector<VideoRenderable*> slots;
    slots.reserve(mFilled.Count());
    for (SNode* n = mFilled.Head(); n != nullptr; n = n->next)
        slots.push_back(SlotOf(n->Data()));
    // Going backwards lets a number pass through a run of repeats: 4, 5 (repeat), 6 (repeat)
    // becomes 6, 6, 6. The order stays ascending, and lists of zero or one slot skip the loop.
    for (size_t i = slots.size(); i-- > 1;)
        if (slots[i]->repeat)
            slots[i - 1]->frameNumber = slots[i]->frameNumber;
}

int VideoRenderableManager::PushSent(VideoRenderable* slot)
{
    core::thread::MutexLock lock(mMutex);
    return mSent.PushBack(&slot);
}

VideoRenderable* VideoRenderableManager::PopSent()
{
    core::thread::MutexLock lock(mMutex);
    return Pop(mSent);
}

uint32_t VideoRenderableManager::SentCount()
{
    core::thread::MutexLock lock(mMutex);
    return mSent.Count();
}

} // namespace zt::movie
