/*
 * Keeps a device's requests in a linked list, highest priority first, and runs them on a worker
 * thread. Enqueue starts the device if needed, links the request and signals the worker, which
 * unlinks the front request and runs its operation with the queue mutex released. A nonzero result
 * goes to Finish, which works under a separate completion mutex.
 */
#include "packages/zt/filesys/DeviceQueue.h"

#include "packages/zt/filesys/AsyncRequest.h"
#include "packages/zt/filesys/DeviceDriver.h"
#include "packages/zt/filesys/Manager.h"

namespace zt::core::filesys {

DeviceQueue::DeviceQueue(DeviceDriver* driver, bool shared) : mShared(shared ? 1 : 0), mDriver(driver) {}

void DeviceQueue::Start()
{
    mQueueMutex.Lock();
    StartLocked();
    mQueueMutex.Unlock();
}

// The caller must hold mQueueMutex, which keeps two callers from starting the device at once.
void DeviceQueue::StartLocked()
{
    if (mRunning.load())
        return;
    if (mDriver)
        mDriver->Start();
    if (mShared) {
        mRunning.store(1);
        return;
    }
    if (!mThread.Begin(&DeviceQueue::ThreadMain, this, &filesystem::Manager::Get()->GetThreadParameters()))
        return;
    // The thread reports running before it takes the queue mutex, which the caller holds.
    while (!mRunning.load())
        thread::SleepMs(1);
}

void DeviceQueue::InsertLocked(AsyncRequest* request)
{
    request->mNext = nullptr;
    AsyncRequest* before = nullptr;
    AsyncRequest* at = mFirst;
    // Equal priorities stay in arrival order: a 3 added to 5, 3, 1 lands between the 3 and the 1.
    while (at && at->mPriority >= request->mPriority) {
        before = at;
        at = at->mNext;
    }
    request->mNext = at;
    if (before)
        before->mNext = request;
    else
        mFirst = request;
    if (!at)
        mLast = request;
    ++mCount;
}

void DeviceQueue::Enqueue(AsyncRequest* request)
{
    mQueueMutex.Lock();
    StartLocked();
    // Set before the mutex is released; later, the worker could already have finished the request
    // and this store would wipe out its result.
    request->mStatus.store(AsyncRequest::kPending);
    InsertLocked(request);
    mQueueMutex.Unlock();
    mWork.Signal(false);
}

void DeviceQueue::Reprioritize(AsyncRequest* request, int priority)
{
    thread::MutexLock lock(mQueueMutex);
    if (request->mPriority == priority)
        return;
    // Remove locks mQueueMutex again on this thread, so the mutex must allow nested locking. A
    // request the worker has already taken only gets the new number.
    const bool waiting = Remove(request);
    request->mPriority = priority;
    if (waiting)
        InsertLocked(request);
}

bool DeviceQueue::Remove(AsyncRequest* request)
{
    thread::MutexLock lock(mQueueMutex);
    AsyncRequest* before = nullptr;
    for (AsyncRequest* at = mFirst; at; before = at, at = at->mNext) {
        if (at != request)
            continue;
        if (before)
            before->mNext = at->mNext;
        else
            mFirst = at->mNext;
        // Removing the only request leaves both ends null.
        if (mLast == at)
            mLast = before;
        at->mNext = nullptr;
        --mCount;
        return true;
    }
    return false;
}

void DeviceQueue::Finish(AsyncRequest* request, int result)
{
    // Status and signal change under one mutex, so a waiter that checks the status while holding
    // it cannot miss the wake-up. The callback runs with the mutex held.
    mCompletionMutex.Lock();
    request->mStatus.store(result);
    request->mCallback(request);
    mCompletion.Signal(true);
    mCompletionMutex.Unlock();
}

int DeviceQueue::ThreadMain(void* argument)
{
    auto* self = static_cast<DeviceQueue*>(argument);
    // Must stay ahead of the lock: StartLocked holds the mutex while it waits for this flag, so
    // the reverse order would deadlock.
    self->mRunning.store(1);
    self->mQueueMutex.Lock();
    while (!self->mStop.load()) {
        if (AsyncRequest* request = self->mFirst) {
            self->mFirst = request->mNext;
            if (!self->mFirst)
                self->mLast = nullptr;
            request->mNext = nullptr;
            --self->mCount;
            self->mQueueMutex.Unlock();
            const int result = request->mOperation(request);
            // A result of 0 equals the pending status, so the request is not completed here and no
            // callback runs.
            if (result != 0)
                self->Finish(request, result);
            self->mQueueMutex.Lock();
        } else if (self->mWork.Wait(self->mQueueMutex) < 0) {
            break;
        }
    }
    self->mQueueMutex.Unlock();
    self->mRunning.store(0);
    return 0;
}

} // namespace zt::core::filesys
