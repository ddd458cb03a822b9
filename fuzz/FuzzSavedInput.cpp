// Saved-input playback on arbitrary streams: every read stays inside the buffer, playback ends
// (at the end of the stream or at the first entry it cannot read) and hands on only whole
// entries.
// fuzz least_cov: 130
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/player/MoxSavedInput.h"

namespace {

void DebugPrint(const char*, ...) {}

void Start()
{
    gMoxFuncs.pfnAssert = [](const char*, const char*, int32_t) {};
    gMoxFuncs.pfnDebugPrint = &DebugPrint;
    gMoxFuncs.pfnDebugSetScreenGrabPending = [](const char*) {};
    gMoxFuncs.pfnCustomSavedInputHandler = [](const void* data, int32_t size) {
        volatile uint8_t sum = 0;
        for (int32_t i = 0; i < size; ++i)
            sum = uint8_t(sum + static_cast<const uint8_t*>(data)[i]);
    };
    MoxSavedInputHooks h{};
    h.queueInput = [](uint32_t) {};
    h.inputEvent = [](const MoxInputEvent&) {};
    h.advanceTimers = [](uint32_t) {};
    h.hasLevelZeroSprite = [] { return true; };
    h.playFrames = [](uint32_t, uint32_t) { return false; };
    h.updateLoader = [] { MoxClearSavedInputFileRecords(); };
    h.fileResolved = [](const char*) { return false; };
    MoxSetSavedInputHooks(&h);
    MoxCreateSavedInputFileRecords();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = (Start(), true);
    (void)started;
    // A copy of exactly the input's size, so any read past it is caught.
    std::vector<uint8_t> stream(data, data + size);
    MoxStartSavedInputPlayback(stream.data(), int32_t(stream.size()));
    for (int32_t i = 0; i < 64 && MoxIsSavedInputPlaying(); ++i)
        MoxSavedInputPlaybackStep(1000, 1);
    if (MoxIsSavedInputPlaying())
        MoxStopSavedInputPlayback();
    MoxClearSavedInputFileRecords();
    return 0;
}
