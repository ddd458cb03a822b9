#pragma once
// A device: a driver, its queue of requests and the worker thread that runs them one at a time.
// A shared device has no thread; its opens run on the default device's thread.
#include "packages/zt/thread/Condition.h"
#include "packages/zt/thread/Mutex.h"
#include "packages/zt/thread/Thread.h"

#include <atomic>
#include <cstdint>

namespace zt::core::filesystem {
class Manager;
}

namespace zt::core::filesys {

class AsyncRequest;
class DeviceDriver;

class DeviceQueue {
public:
    DeviceQueue(DeviceDriver* driver, bool shared);
    DeviceQueue(const DeviceQueue&) = delete;
    DeviceQueue& operator=(const DeviceQueue&) = delete;

    // Queues a request (status 0) before the first one of lower priority, starting the device
    // first when it is not running, and wakes the worker.
    void Enqueue(AsyncRequest* request);
    // Takes a waiting request out of the queue; false when it is not there.
    bool Remove(AsyncRequest* request);
    // Gives a request a new priority, moving it within the queue when it still waits there.
    void Reprioritize(AsyncRequest* request, int priority);
    // Starts the driver and, for a device with a thread, the thread (waiting until it runs).
    void Start();

    DeviceDriver* GetDriver() const { return mDriver; }
    DeviceQueue* GetNext() const { return mNext; }
    bool IsShared() const { return mShared != 0; }
    bool IsRunning() const { return mRunning.load() != 0; }
    int GetQueuedCount() const { return mCount; }

private:
    friend class AsyncRequest;
    friend class filesystem::Manager;

    static int ThreadMain(void* argument);
    void StartLocked();
    void Finish(AsyncRequest* request, int result);
    void InsertLocked(AsyncRequest* request);

    DeviceQueue* mNext = nullptr; // the manager's device list
    std::atomic<uint8_t> mRunning{0};
    std::atomic<uint8_t> mStop{0};
    uint8_t mShared = 0;
    AsyncRequest* mFirst = nullptr;
    AsyncRequest* mLast = nullptr;
    int mCount = 0;
    thread::Mutex mQueueMutex;
    thread::Condition mWork;
    thread::Thread mThread;
    thread::Mutex mCompletionMutex;
    thread::Condition mCompletion;
    DeviceDriver* mDriver = nullptr;
};

} // namespace zt::core::filesys
