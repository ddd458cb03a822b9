#include "packages/ostrel/OstrelExit.h"

#include <cstdlib>

namespace {
OstrelExitCallback g_exitCallbacks[kOstrelExitCallbackCount];
}

bool ostrel_atexit_add(OstrelExitCallback callback)
{
    if (!callback)
        return false;
    int firstFree = -1;
    for (int i = 0; i < kOstrelExitCallbackCount; ++i) {
        if (g_exitCallbacks[i] == callback)
            return true;
        if (!g_exitCallbacks[i] && firstFree < 0)
            firstFree = i;
    }
    if (firstFree < 0)
        return false;
    g_exitCallbacks[firstFree] = callback;
    return true;
}

void ostrel_atexit_remove(OstrelExitCallback callback)
{
    if (!callback)
        return;
    for (OstrelExitCallback& slot : g_exitCallbacks) {
        if (slot == callback) {
            slot = nullptr;
            return;
        }
    }
}

void ostrel_atexit_run()
{
    for (int i = kOstrelExitCallbackCount - 1; i >= 0; --i) {
        const OstrelExitCallback callback = g_exitCallbacks[i];
        g_exitCallbacks[i] = nullptr;
        if (callback)
            callback();
    }
}

void ostrel_exit()
{
    ostrel_atexit_run();
    std::exit(0);
}
