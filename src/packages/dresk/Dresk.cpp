#include "packages/dresk/Dresk.h"

#include "packages/zt/thread/Mutex.h"

#include <atomic>

namespace Dresk {
namespace {

// The mutex exists from the first use, so a Lock that reaches it before Init still waits on the
// one lock every caller shares.
zt::core::thread::Mutex& LibraryMutex()
{
    static zt::core::thread::Mutex mutex;
    return mutex;
}

std::atomic<bool> gInitialised{false};

} // namespace

int Init()
{
    LibraryMutex();
    gInitialised.store(true);
    return 0;
}

int Lock()
{
    LibraryMutex().Lock(zt::core::thread::kDeadlineForever);
    return 0;
}

int Unlock()
{
    LibraryMutex().Unlock();
    return 0;
}

bool IsInitialised()
{
    return gInitialised.load();
}

int32_t GetLockCount()
{
    return LibraryMutex().GetLockCount();
}

} // namespace Dresk
