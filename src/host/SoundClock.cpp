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
// Guards the attached pass, its context and its hold; held only to read or change them, never
// while a pass runs (the pass takes the output's locks, under which outputs attach and detach).
std::mutex gAttachLock;
SoundClockPass gPass = nullptr;
void* gContext = nullptr;
SoundClockHold gHold = nullptr;
// Serialises the passes: one thread runs the output at a time. Taken only by a thread stepping
// the clock, before any lock of the output.
std::mutex gRunLock;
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

bool AttachSoundClockPass(SoundClockPass pass, void* context, SoundClockHold hold)
{
    if (pass == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(gAttachLock);
    if (gPass != nullptr)
        return false;
    gPass = pass;
    gContext = context;
    gHold = hold;
    gOwner.store(std::this_thread::get_id());
    gAttached.store(true);
    return true;
}

void DetachSoundClockPass(void* context)
{
    std::lock_guard<std::mutex> lock(gAttachLock);
    if (gPass == nullptr || gContext != context)
        return;
    gPass = nullptr;
    gContext = nullptr;
    gHold = nullptr;
    gAttached.store(false);
}

bool HasSoundClockPass() { return gAttached.load(); }

void AdvanceSoundClock(uint64_t nanoseconds)
{
    if (!gStepped.load())
        return;
    // A pass that steps the clock itself (a wait inside the output) only moves the clock.
    if (tInPass) {
        gNow.fetch_add(nanoseconds);
        return;
    }
    std::lock_guard<std::mutex> run(gRunLock);
    gNow.fetch_add(nanoseconds);
    SoundClockPass pass = nullptr;
    void* context = nullptr;
    SoundClockHold hold = nullptr;
    {
        std::lock_guard<std::mutex> lock(gAttachLock);
        pass = gPass;
        context = gContext;
        hold = gHold;
        if (pass != nullptr && hold != nullptr)
            hold(context, true);
    }
    if (pass == nullptr)
        return;
    tInPass = true;
    const uint64_t start = NowNanoseconds();
    pass(context);
    gPassNs.fetch_add(NowNanoseconds() - start);
    tInPass = false;
    if (hold != nullptr)
        hold(context, false);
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
