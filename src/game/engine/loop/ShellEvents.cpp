/*
 * Guards the shared event table: an out-of-range index or an empty slot makes signalling do
 * nothing and testing answer false.
 */
#include "game/engine/loop/ShellEvents.h"

std::shared_ptr<host::Event> gShellEvents[kShellEventCount];

void SignalShellEvent(int index)
{
    if (index >= 0 && index < kShellEventCount && gShellEvents[index])
        gShellEvents[index]->Set();
}

bool IsShellEventSignalled(int index)
{
    return index >= 0 && index < kShellEventCount && gShellEvents[index] && gShellEvents[index]->IsSignaled();
}
