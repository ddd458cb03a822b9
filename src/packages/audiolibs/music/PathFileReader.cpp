#include "packages/audiolibs/music/PathFileReader.h"

#include "host/Clock.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/zt/thread/Thread.h"

#include <atomic>
#include <new>

namespace {
std::atomic<bool> g_running{false};
} // namespace

namespace raru {

namespace {

int ServiceThreadEntry(void*) { return PATHI_servicetask(); }
} // namespace

bool PathFileReader::Running() const { return g_running.load(); }

PathFileReader::PathFileReader(const zt::core::thread::ThreadParameters* parameters)
    : m_startNs(host::NowNanoseconds())
{
    g_running.store(true);
    void* memory = PathAlloc(sizeof(zt::core::thread::Thread));
    if (memory) {
        m_thread = new (memory) zt::core::thread::Thread();
        m_thread->Begin(&ServiceThreadEntry, parameters ? this : nullptr, parameters,
                        zt::core::thread::GetStartHook());
    }
}

PathFileReader::~PathFileReader()
{
    g_running.store(false);
    if (m_thread) {
        m_thread->Join();
        m_thread->~Thread();
        PathFree(m_thread);
    }
}

uint32_t PathFileReader::GetTime() const
{
    // Rounded to the nearest millisecond.
    return static_cast<uint32_t>((host::NowNanoseconds() - m_startNs + 500000) / 1000000);
}

bool ServiceTaskTurn()
{
    if (State().paused || !PathLock("PATHI_servicetask", 0))
        return false;
    Service(false);
    PathUnlock();
    return true;
}

} // namespace raru

int PATHI_servicetask()
{
    using namespace raru;
    while (g_running.load()) {
        ServiceTaskTurn();
        zt::core::thread::SleepMs(50);
    }
    return 0;
}
