#include "host/SoundClock.h"

#include "host/Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace host {
namespace {

std::atomic<bool> gStepped{false};
std::atomic<uint64_t> gNow{0};
// Guards the attached pass and serialises the passes (one thread runs the output at a time).
std::recursive_mutex gPassLock;
SoundClockPass gPass = nullptr;
void* gContext = nullptr;
std::atomic<bool> gAttached{false};
std::atomic<std::thread::id> gOwner{};
thread_local bool tInPass = false;
std::atomic<uint64_t> gPassNs{0};

} // namespace

void SetSoundClockStepped(bool stepped)
{
    gStepped.store(stepped);
    gNow.store(0);
}

bool IsSoundClockStepped() { return gStepped.load(); }

uint64_t SoundClockNanoseconds() { return gStepped.load() ? gNow.load() : NowNanoseconds(); }

uint32_t SoundClockTickCountMs()
{
    return gStepped.load() ? uint32_t(gNow.load() / 1000000u) : TickCountMs();
}

bool AttachSoundClockPass(SoundClockPass pass, void* context)
{
    if (pass == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(gPassLock);
    if (gPass != nullptr)
        return false;
    gPass = pass;
    gContext = context;
    gOwner.store(std::this_thread::get_id());
    gAttached.store(true);
    return true;
}

void DetachSoundClockPass(void* context)
{
    std::lock_guard<std::recursive_mutex> lock(gPassLock);
    if (gPass == nullptr || gContext != context)
        return;
    gPass = nullptr;
    gContext = nullptr;
    gAttached.store(false);
}

bool HasSoundClockPass() { return gAttached.load(); }

void AdvanceSoundClock(uint64_t nanoseconds)
{
    if (!gStepped.load())
        return;
    std::lock_guard<std::recursive_mutex> lock(gPassLock);
    gNow.fetch_add(nanoseconds);
    if (gPass == nullptr || tInPass)
        return;
    tInPass = true;
    const uint64_t start = NowNanoseconds();
    gPass(gContext);
    gPassNs.fetch_add(NowNanoseconds() - start);
    tInPass = false;
}

uint64_t SoundClockPassNanoseconds() { return gPassNs.load(); }

void SleepOnSoundClock(uint32_t milliseconds)
{
    // Only the thread that runs the output steps it: another thread waiting for the sound (which
    // may hold the audio core's lock the pass needs) sleeps as it would in real time.
    if (gStepped.load() && gAttached.load() && gOwner.load() == std::this_thread::get_id()) {
        AdvanceSoundClock(uint64_t(milliseconds) * 1000000u);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace host
