/*
 * Turns an open, read, write or close into a queued request and carries it out on a device's
 * thread. The public calls fill the fields through Prepare, choose a queue and pass a routine to
 * Submit; RunOpen, RunRead, RunWrite or RunClose later works on the same fields. Those fields have
 * no lock of their own, so the caller leaves the request alone until a wait has returned. The
 * waits use the completion mutex of the queue that took the request, and the results are then read
 * from mFile and mTransferred.
 */
#include "packages/zt/filesys/AsyncRequest.h"

#include "packages/zt/filesys/DeviceDriver.h"
#include "packages/zt/filesys/DeviceQueue.h"
#include "packages/zt/filesys/File.h"
#include "packages/zt/filesys/Manager.h"

#include <cstring>
#include <new>

namespace zt::core::filesys {
namespace {

// Stands in for a null callback, so mCallback holds a callable function from construction on.
void NoCompletion(AsyncRequest*) {}

using filesystem::Manager;

} // namespace

AsyncRequest::AsyncRequest() : mCallback(&NoCompletion) {}

AsyncRequest::~AsyncRequest() { FreePathCopy(); }

// A non-zero mPathCapacity is the sign that mBuffer is the request's own path copy. For a read or
// write it is 0 and mBuffer belongs to the caller, so nothing is freed.
void AsyncRequest::FreePathCopy()
{
    if (mPathCapacity) {
        Manager::Free(mBuffer, mPathCapacity);
        mBuffer = nullptr;
        mPathCapacity = 0;
    }
}

void AsyncRequest::Clear()
{
    // Has to come before mBuffer is set to null below, or the path copy would leak.
    FreePathCopy();
    mFile = nullptr;
    mUserData = nullptr;
    mBuffer = nullptr;
    mDevice = nullptr;
    mQueue = nullptr;
    mNext = nullptr;
}

void AsyncRequest::Submit(DeviceQueue* queue, Operation operation)
{
    // Everything is stored before Enqueue, because the device thread may pick the request up as
    // soon as it is in the queue.
    mOperation = operation;
    mTransferred = 0;
    mQueue = queue;
    queue->Enqueue(this);
}

void AsyncRequest::Prepare(CompletionCallback callback, void* userData, int priority, uint8_t positioned, File* file,
                           void* buffer, uint64_t offset, uint64_t remaining)
{
    // Must run while mBuffer still holds the path copy of an earlier open; the assignment below
    // overwrites that pointer.
    FreePathCopy();
    mCallback = callback ? callback : &NoCompletion;
    mUserData = userData;
    mPriority = priority;
    mPositioned = positioned;
    mFile = file;
    mBuffer = buffer;
    mOffset = offset;
    mRemaining = remaining;
}

void AsyncRequest::SubmitOnFileDevice(Operation operation)
{
    mDevice = mFile ? mFile->GetDevice() : nullptr;
    Submit(mDevice ? mDevice : Manager::Get()->GetDefaultDevice(), operation);
}

void AsyncRequest::Open(const char* path, uint32_t flags, CompletionCallback callback, void* userData, int priority)
{
    Manager* manager = Manager::Get();
    // The open flags travel in mOffset, where RunOpen picks them up again; an open has no file
    // position.
    Prepare(callback, userData, priority, 0, nullptr, nullptr, flags, 0);
    // The length includes the terminator, so a null path becomes a one-byte empty string.
    const size_t length = path ? std::strlen(path) + 1 : 1;
    mBuffer = Manager::Allocate(length);
    if (mBuffer) {
        // Set only once the allocation has succeeded, since a non-zero capacity makes FreePathCopy
        // free mBuffer.
        mPathCapacity = length;
        std::memcpy(mBuffer, path ? path : "", length);
    }
    // An unknown prefix leaves no device: the open fails on the default device's thread.
    mDevice = mBuffer ? manager->FindDevice(path) : nullptr;
    // Only the queue changes for a shared device: mDevice still names the device addressed, and
    // RunOpen passes that one to File::Open.
    DeviceQueue* queue = (!mDevice || mDevice->IsShared()) ? manager->GetDefaultDevice() : mDevice;
    Submit(queue, &RunOpen);
}

void AsyncRequest::Read(File* file, void* buffer, uint64_t offset, uint64_t size, CompletionCallback callback,
                        void* userData, int priority)
{
    Prepare(callback, userData, priority, 1, file, buffer, offset, size);
    SubmitOnFileDevice(&RunRead);
}

void AsyncRequest::Write(File* file, const void* buffer, uint64_t offset, uint64_t size, CompletionCallback callback,
                         void* userData, int priority)
{
    Prepare(callback, userData, priority, 0, file, const_cast<void*>(buffer), offset, size);
    SubmitOnFileDevice(&RunWrite);
}

void AsyncRequest::Close(File* file, CompletionCallback callback, void* userData, int priority)
{
    Prepare(callback, userData, priority, 0, file, nullptr, 0, 0);
    SubmitOnFileDevice(&RunClose);
}

void AsyncRequest::SetPriority(int priority)
{
    if (DeviceQueue* queue = mQueue)
        queue->Reprioritize(this, priority);
    else
        mPriority = priority;
}

DeviceQueue* AsyncRequest::CompletionDevice() const
{
    // Requests of shared devices (and of none) complete on the default device's thread.
    if (mQueue)
        return mQueue;
    return Manager::Get()->GetDefaultDevice();
}

int AsyncRequest::Wait(uint32_t deadline)
{
    // Always under the completion mutex: a finished status is stored before the callback runs,
    // and the request must not be let go while its device thread still uses it.
    DeviceQueue* device = CompletionDevice();
    // The callback runs under this mutex, so once the lock is held and a finished status is seen,
    // the callback has returned. That is why even a call with no waiting time takes it.
    device->mCompletionMutex.Lock();
    // A request that was never submitted has status -3, not 0, and so returns at once. A timeout
    // ends the loop only when there is a real deadline; with no limit the wait is simply repeated.
    while (mStatus.load() == kPending && deadline != thread::kDeadlineNow) {
        if (device->mCompletion.Wait(device->mCompletionMutex, deadline) == thread::kWaitTimeout &&
            deadline != thread::kDeadlineForever)
            break;
    }
    const int status = mStatus.load();
    device->mCompletionMutex.Unlock();
    return status;
}

File* AsyncRequest::WaitForHandle()
{
    Wait(thread::kDeadlineForever);
    return mFile;
}

uint64_t AsyncRequest::WaitForTransfer()
{
    Wait(thread::kDeadlineForever);
    return mTransferred;
}

int AsyncRequest::WaitForStatus() { return Wait(thread::kDeadlineForever); }

// ---- operation routines, run on a device thread: 0 queued again, 1 finished, -2 failed ----

int AsyncRequest::RunOpen(AsyncRequest* r)
{
    void* block = Manager::Allocate(sizeof(File));
    File* file = block ? new (block) File() : nullptr;
    // File::Open reads the path out of mBuffer, so the copy is freed only after this. A failed
    // path allocation or an unknown prefix shows up here as a null mBuffer or mDevice.
    const bool opened = file && r->mBuffer && r->mDevice &&
                        file->Open(static_cast<const char*>(r->mBuffer), uint32_t(r->mOffset), r->mDevice);
    r->FreePathCopy();
    if (opened) {
        r->mFile = file;
        return kFinished;
    }
    if (file) {
        file->~File();
        Manager::Free(file, sizeof(File));
    }
    // WaitForHandle returns mFile, so null is how its caller learns of the failure.
    r->mFile = nullptr;
    return kFailed;
}

// Moves one chunk per run and queues the request again for the rest, which lets other requests of
// the queue in between. With 100000 bytes asked and a maximum transfer of 65536, the first run
// moves 65536 and the second 34464.
int AsyncRequest::RunRead(AsyncRequest* r)
{
    File* file = r->mFile;
    if (!file || !file->mHandle || !file->mDriver)
        return kFailed;
    // For a file that lies inside another, the position is kept on the outer file, whose driver
    // and handle do the real reading.
    File* outer = file->mOuter ? file->mOuter : file;
    DeviceDriver* driver = file->mDriver;
    // Repeated for every chunk, since another request may have moved the shared outer handle since
    // the last one.
    outer->mPosition = driver->Seek(file->mHandle, r->mOffset, 0, outer->mDriver, outer->mHandle);
    uint32_t chunk = driver->GetMaxTransfer();
    if (r->mRemaining <= 0xFFFFFFFFull && r->mRemaining < chunk)
        chunk = uint32_t(r->mRemaining);
    const uint32_t got = chunk ? driver->Read(file->mHandle, r->mBuffer, chunk, outer->mDriver, outer->mHandle) : 0;
    const uint32_t moved = got > chunk ? chunk : got;
    outer->mPosition += moved;
    r->mRemaining -= moved;
    r->mOffset += moved;
    r->mTransferred += moved;
    // Offset, buffer and remaining count advance together, so the next run goes on exactly where
    // this one stopped.
    r->mBuffer = static_cast<uint8_t*>(r->mBuffer) + moved;
    // Fewer bytes than asked means the data has ended; the request still finishes, and
    // mTransferred tells how much arrived.
    if (r->mRemaining == 0 || moved < chunk)
        return kFinished;
    // Must be the last use of the request here: once queued, it may be taken up again.
    r->mQueue->Enqueue(r);
    return 0;
}

// Writes the data with a single driver call, unlike RunRead, which splits it into chunks.
int AsyncRequest::RunWrite(AsyncRequest* r)
{
    File* file = r->mFile;
    if (!file || !file->mHandle || !file->mDriver)
        return kFailed;
    File* outer = file->mOuter ? file->mOuter : file;
    DeviceDriver* driver = file->mDriver;
    outer->mPosition = driver->Seek(file->mHandle, r->mOffset, 0, outer->mDriver, outer->mHandle);
    const uint32_t count = uint32_t(r->mRemaining);
    uint32_t written = driver->Write(file->mHandle, r->mBuffer, count, outer->mDriver, outer->mHandle);
    if (written > count)
        written = count;
    r->mRemaining = written;
    outer->mPosition += written;
    r->mTransferred += written;
    // A write can make the file longer, so the cached size is fetched again from the driver.
    file->mSize = driver->GetSize(file->mHandle);
    return kFinished;
}

int AsyncRequest::RunClose(AsyncRequest* r)
{
    File* file = r->mFile;
    if (file) {
        if (file->mHandle && file->mDriver)
            file->mDriver->Close(file->mHandle);
        file->Clear();
        // Undoes RunOpen's placement new and allocation by hand, with the same size; the caller's
        // File pointer is dead from here on.
        file->~File();
        Manager::Free(file, sizeof(File));
    }
    r->mFile = nullptr;
    return kFinished;
}

} // namespace zt::core::filesys
