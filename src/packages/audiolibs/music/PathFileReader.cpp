#include "packages/audiolibs/music/PathFileReader.h"

#include "host/SoundClock.h"
#include "packages/audiolibs/music/PathInternal.h"
#include "packages/zt/filesys/File.h"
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
    : m_startNs(host::SoundClockNanoseconds())
{
    g_running.store(true);
    // On a stepped sound clock the service runs with the audio core's frames (the binding's frame
    // listener), not on a thread of its own on the wall clock.
    void* memory = host::IsSoundClockStepped() ? nullptr : PathAlloc(sizeof(zt::core::thread::Thread));
    if (memory) {
        m_thread = new (memory) zt::core::thread::Thread();
        m_thread->Begin(&ServiceThreadEntry, parameters ? this : nullptr, parameters,
                        zt::core::thread::GetStartHook());
    }
}

PathFileReader::~PathFileReader()
{
    g_running.store(false);
    // A request still with the device is waited for before its request object goes.
    if (m_openPending || m_readPending || m_closePending)
        m_request.WaitForStatus();
    if (m_file) {
        zt::core::filesys::AsyncRequest close;
        close.Close(m_file, nullptr, nullptr, 0);
        close.WaitForStatus();
    }
    if (m_thread) {
        m_thread->Join();
        m_thread->~Thread();
        PathFree(m_thread);
    }
    m_request.Clear();
}

bool PathFileReader::FileExists(const char* path) const { return zt::core::filesys::FileExists(path); }

int64_t PathFileReader::GetFileSize(const char* path) const
{
    return static_cast<int64_t>(zt::core::filesys::GetFileSize(path));
}

void* PathFileReader::ReadFile(const char* path, uint32_t* id, int32_t size)
{
    if (m_busy)
        return nullptr;
    m_busy = true;
    if (size <= 0) {
        const int64_t whole = GetFileSize(path);
        size = whole > 0x7FFFFFFF ? 0 : static_cast<int32_t>(whole);
    }
    void* buffer = size > 0 ? PathAlloc(static_cast<size_t>(size)) : nullptr;
    if (!buffer) {
        m_busy = false;
        return nullptr;
    }
    m_size = size;
    m_failed = false;
    m_request.Open(path, 0, nullptr, nullptr, 0);
    m_readId = Random();
    *id = m_readId;
    m_openPending = true;
    if (m_async)
        return buffer;
    while (!Poll(m_readId, buffer))
        zt::core::thread::SleepMs(0);
    *id = kDoneId;
    m_busy = false;
    if (m_failed) {
        // The buffer holds nothing that was read: a failed synchronous read gives nothing.
        PathFree(buffer);
        return nullptr;
    }
    return buffer;
}

void PathFileReader::Fail()
{
    m_failed = true;
    m_openPending = m_readPending = m_closePending = false;
    if (m_file) {
        zt::core::filesys::AsyncRequest close;
        close.Close(m_file, nullptr, nullptr, 0);
        close.WaitForStatus();
        m_file = nullptr;
    }
    m_busy = false;
}

int PathFileReader::Poll(uint32_t id, void* buffer)
{
    if (id == kDoneId)
        return 1;
    if (id != m_readId) {
        m_busy = false;
        return 1;
    }
    if (!m_openPending && !m_readPending && !m_closePending)
        return 1;
    // On a stepped sound clock each stage is awaited at its first look, so a read takes the same
    // passes whatever the reading thread's speed.
    const int status = m_request.Wait(host::IsSoundClockStepped() ? zt::core::thread::kDeadlineForever
                                                                  : zt::core::thread::kDeadlineNow);
    if (status == zt::core::filesys::AsyncRequest::kFailed) {
        Fail();
        return 1;
    }
    if (status != zt::core::filesys::AsyncRequest::kFinished)
        return 0;
    if (m_openPending) {
        m_openPending = false;
        m_file = m_request.WaitForHandle();
        m_request.Read(m_file, buffer, 0, static_cast<uint64_t>(m_size), nullptr, nullptr, 0);
        m_readPending = true;
        return 0;
    }
    if (m_readPending) {
        m_readPending = false;
        if (m_request.GetBytesTransferred() < static_cast<uint64_t>(m_size))
            m_failed = true; // a short file leaves the rest of the buffer unread
        m_request.Close(m_file, nullptr, nullptr, 0);
        m_closePending = true;
        return 0;
    }
    m_closePending = false;
    m_file = nullptr;
    m_busy = false;
    return 1;
}

void* PathFileReader::ReadFileSync(const char* path, int32_t size)
{
    const bool async = m_async;
    m_async = false;
    uint32_t id = 0;
    void* buffer = ReadFile(path, &id, size);
    m_async = async;
    return buffer;
}

uint32_t PathFileReader::GetTime() const
{
    // Rounded to the nearest millisecond.
    return static_cast<uint32_t>((host::SoundClockNanoseconds() - m_startNs + 500000) / 1000000);
}

bool ServiceTaskTurn()
{
    if (!PathLock("PATHI_servicetask", 0))
        return false;
    // The pause flag changes under the lock.
    const bool paused = State().paused;
    if (!paused)
        Service(false);
    PathUnlock();
    return !paused;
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
