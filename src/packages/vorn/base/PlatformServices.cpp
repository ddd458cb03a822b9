// The platform-services object over the host clock and the network library's recursive lock.
#include "packages/vorn/base/PlatformServices.h"


#include "host/Clock.h"
#include "packages/net/NetLib.h"

namespace Vorn {
namespace {

struct GlobalLock {
    GlobalLock() { NetLockInit(&lock, "TessarGlobalCrit"); }
    ~GlobalLock() { NetLockDestroy(&lock); }
    NetLock lock;
};
GlobalLock gGlobalLock;
PlatformServices gServices;

} // namespace

PlatformServices::~PlatformServices() = default;

void PlatformServices::Sleep(uint32_t milliseconds)
{
    // The multiplication runs in 64 bits: 5000 ms becomes 5,000,000,000 ns, which 32 bits could
    // not hold. The wait is to an absolute time taken once, here.
    host::WaitUntilNanoseconds(host::NowNanoseconds() + uint64_t(milliseconds) * 1000000ull);
}

uint32_t PlatformServices::Now() { return host::TickCountMs(); }
void PlatformServices::Lock() { NetLockEnter(&gGlobalLock.lock); }
// NetLockTry gives a number; a positive one counts as taken, zero or below as not. Each true
// result needs its own Unlock.
bool PlatformServices::TryLock() { return NetLockTry(&gGlobalLock.lock) > 0; }
void PlatformServices::Unlock() { NetLockLeave(&gGlobalLock.lock); }

PlatformServices* GetTimer() { return &gServices; }

} // namespace Vorn
