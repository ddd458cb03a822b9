#include "game/core/debug/bDebug.h"

#include "host/DebugOutput.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> g_debugPrinting{false};
std::atomic<bDebugPrintHook> g_hook{nullptr};
// Set while the hook runs, so text the hook prints itself goes straight out. Two threads
// printing at once may see it set and bypass the hook.
std::atomic<bool> g_inHook{false};
} // namespace

void bSetDebugPrinting(bool on) { g_debugPrinting.store(on, std::memory_order_release); }

bool bIsDebugPrinting() { return g_debugPrinting.load(std::memory_order_acquire); }

int bDebugOutput(int8_t level, const char* text)
{
    if (!bIsDebugPrinting() || !text)
        return 0;
    const bDebugPrintHook hook = g_hook.load(std::memory_order_acquire);
    if (hook && !g_inHook.exchange(true, std::memory_order_acq_rel)) {
        const bool taken = hook(level, text);
        g_inHook.store(false, std::memory_order_release);
        if (taken)
            return 1;
    }
    std::printf("%s", text);
    host::DebugOutput(text);
    return 0;
}

void bSetDebugPrintHook(bDebugPrintHook hook) { g_hook.store(hook, std::memory_order_release); }
