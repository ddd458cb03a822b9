#pragma once
// Values the advertising client keeps once per process: the session key that signs messages, the
// session and player ids, the client clock, whether a client exists, and the largest response the
// client accepts from the network (header, announced length, chunks, media).
#include "packages/adclient/VastaBase.h"

#include <cstdint>

namespace VastaAdClient3 {

struct VastaProcess {
    char sessionKey[33] = {};
    uint64_t sessionId = 0;
    uint64_t playerId = 0;
    bool clientExists = false;
    bool shuttingDown = false;
    uint32_t responseLimit = 16u << 20;
    // The locator of the advertising service and the folder of the media cache file.
    char locatorHost[260] = {};
    uint16_t locatorPort = 80;
    char cacheFolder[260] = {};
    // The media cache's report for the statistics timer: true when it changed since the last
    // report, with its three counters; null while no cache exists.
    bool (*cacheReport)(uint16_t* removed, uint16_t* loaded, uint16_t* failed) = nullptr;
    void (*cacheReportDone)() = nullptr;
    // The impression updates the service has answered in this process, and the impression
    // records they held.
    uint32_t impressionUpdatesAnswered = 0;
    uint32_t impressionRecordsAnswered = 0;
    // The client clock's base time and the millisecond tick it was set at.
    uint64_t clockBase = 0;
    uint64_t clockTick = 0;
};
VastaProcess& Process();

// The client clock (base time + ticks since the base was set).
inline uint64_t VastaClockNow() { return Process().clockBase + (VastaTickMs() - Process().clockTick); }
inline void VastaClockSetBase(uint64_t time)
{
    Process().clockBase = time;
    Process().clockTick = VastaTickMs();
}

} // namespace VastaAdClient3
