#pragma once
// One request of the core file system (open, read, write or close), owned by the caller and
// reusable for successive operations. The operation runs on the thread of a device; the status
// changes and the completion callback run under that device's completion mutex. A callback may
// queue further requests but must not wait for one on the same device.
//
// Status: -3 never submitted, 0 queued and not finished, 1 finished, -2 failed (an open that found
// no file; a read, write or close without a file).
#include <atomic>
#include <cstdint>

namespace zt::core::filesys {

class AsyncRequest;
class DeviceQueue;
class File;

using CompletionCallback = void (*)(AsyncRequest* request);

class AsyncRequest {
public:
    enum Status : int { kNotSubmitted = -3, kFailed = -2, kPending = 0, kFinished = 1 };

    AsyncRequest();
    ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    // Each returns once the request is queued. The priority orders a device's queue: larger first,
    // equal priorities in order of arrival.
    void Open(const char* path, uint32_t flags, CompletionCallback callback, void* userData, int priority);
    void Read(File* file, void* buffer, uint64_t offset, uint64_t size, CompletionCallback callback, void* userData,
              int priority);
    void Write(File* file, const void* buffer, uint64_t offset, uint64_t size, CompletionCallback callback,
               void* userData, int priority);
    void Close(File* file, CompletionCallback callback, void* userData, int priority);

    // Re-queues a waiting request under a new priority (nothing when it is no longer waiting).
    void SetPriority(int priority);

    // Waits until the status is non-zero or the absolute tick deadline passes (0: no wait,
    // 0xFFFFFFFF: no limit); returns the status.
    int Wait(uint32_t deadline);
    File* WaitForHandle();
    uint64_t WaitForTransfer();
    int WaitForStatus();
    // Forgets the file, user data, buffer, device and link.
    void Clear();

    // The status as it stands, without waiting: a finished status may be seen while the completion
    // callback still runs, so let go of a request only after one of the waits has returned.
    int GetStatus() const { return mStatus.load(); }
    int GetPriority() const { return mPriority; }
    File* GetFile() const { return mFile; }
    void* GetUserData() const { return mUserData; }
    uint64_t GetBytesTransferred() const { return mTransferred; }
    uint64_t GetOffset() const { return mOffset; }
    DeviceQueue* GetDevice() const { return mDevice; }

private:
    friend class DeviceQueue;
    using Operation = int (*)(AsyncRequest* request);

    static int RunOpen(AsyncRequest* request);
    static int RunRead(AsyncRequest* request);
    static int RunWrite(AsyncRequest* request);
    static int RunClose(AsyncRequest* request);
    void Submit(DeviceQueue* queue, Operation operation);
    // Fills the request for its next operation (dropping an open's path copy first).
    void Prepare(CompletionCallback callback, void* userData, int priority, uint8_t positioned, File* file,
                 void* buffer, uint64_t offset, uint64_t remaining);
    // Queues on the device recorded in the request's file (the default device without one).
    void SubmitOnFileDevice(Operation operation);
    DeviceQueue* CompletionDevice() const;
    void FreePathCopy();

    AsyncRequest* mNext = nullptr;
    std::atomic<int> mStatus{kNotSubmitted};
    uint8_t mPositioned = 0;
    int mPriority = 0;
    File* mFile = nullptr;
    void* mUserData = nullptr;
    CompletionCallback mCallback;
    uint64_t mOffset = 0;       // file position; an open's flags
    uint64_t mRemaining = 0;
    void* mBuffer = nullptr;    // an open's own copy of the path
    size_t mPathCapacity = 0;
    uint64_t mTransferred = 0;
    DeviceQueue* mDevice = nullptr; // the device the request addresses
    DeviceQueue* mQueue = nullptr;  // the device whose queue holds it (the default for shared devices)
    Operation mOperation = nullptr;
};

} // namespace zt::core::filesys
