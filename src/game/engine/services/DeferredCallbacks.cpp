/*
 * Runs queued callbacks in insertion order from two fixed arrays, the current list and the next
 * one. The servicing flag ties adding and running together: it sends additions with the next flag
 * to the second array and turns a nested run into a no-op.
 */
#include "game/engine/services/DeferredCallbacks.h"

#include "game/engine/events/EventSys.h"

#include <algorithm>

namespace {

struct Pending {
    Engine::DeferredCallback function;
    void* argument;
};

Pending gCurrent[kDeferredCurrentCapacity];
uint32_t gCurrentCount = 0;
Pending gNext[kDeferredNextCapacity];
uint32_t gNextCount = 0;
bool gServicing = false;

} // namespace

bool AddDeferredCallback(Engine::DeferredCallback function, void* argument, bool next)
{
    if (function == nullptr)
        return false;
    if (next && gServicing) {
        if (gNextCount == kDeferredNextCapacity) {
            EventSys::Internal::Diagnostic("AddDeferredCallback: the next list is full (%u); callback refused\n",
                                           kDeferredNextCapacity);
            return false;
        }
        gNext[gNextCount++] = {function, argument};
        return true;
    }
    if (gCurrentCount == kDeferredCurrentCapacity) {
        EventSys::Internal::Diagnostic("AddDeferredCallback: the current list is full (%u); callback refused\n",
                                       kDeferredCurrentCapacity);
        return false;
    }
    gCurrent[gCurrentCount++] = {function, argument};
    return true;
}

void RunDeferredCallbacks()
{
    if (gServicing)
        return; // a callback that services the queue again must not run the list twice
    gServicing = true;
    while (gCurrentCount != 0) {
        Pending p = gCurrent[0];
        // The entry is copied out and its place closed before the call, so the callback can append
        // to the list, or clear it, while it runs.
        std::copy(gCurrent + 1, gCurrent + gCurrentCount, gCurrent);
        --gCurrentCount;
        p.function(p.argument);
    }
    gServicing = false;
    // The copy fits because the next list holds at most 75 entries and the current one 96.
    std::copy(gNext, gNext + gNextCount, gCurrent);
    gCurrentCount = gNextCount;
    gNextCount = 0;
}

bool NoQueuedWorkPending()
{
    return gCurrentCount == 0 && gNextCount == 0;
}

void ClearDeferredCallbacks()
{
    gCurrentCount = 0;
    gNextCount = 0;
}

uint32_t DeferredCurrentCount()
{
    return gCurrentCount;
}

uint32_t DeferredNextCount()
{
    return gNextCount;
}
