#include "game/render/device/eRenderHooks.h"

#include <atomic>
#include <mutex>

namespace {

constexpr size_t kHookCount = size_t(eRenderHook::Count);
constexpr size_t kRecordLimit = 4096;

// Indexed by the enum's value, so the entries must stay in eRenderHook's order. A hook added to
// the enum without a name here leaves a null pointer at the end of the table.
constexpr const char* kNames[kHookCount] = {
    "SpriteBeginFrame",
    "AdvanceImmediateRing",
    "AdvanceInstancedMeshes",
    "AdvanceSpriteLists",
    "AdManagerUpdate",
    "AdvanceAdQueryBlock",
    "ClearInstanceCount",
    "FlushBufferUploads",
    "DiscardSortBuckets",
    "CreateFrameTargets",
    "CreateGamma",
    "SetGammaBrightness",
    "CreateDynamicVertexBuffers",
    "CreateSpriteBuffers",
    "CreateScreenEffectTargets",
    "CreateRenderGlobalsVertexBuffer",
    "CreateFog",
    "ReleaseGlareQueries",
    "ReleaseBufferManagerBuffers",
    "ReleaseScreenEffectTargets",
    "ReleaseRenderGlobalsVertexBuffer",
    "ReleaseInstanceBuffer",
    "ReleaseMarkMeshes",
    "ReleaseEventQuery",
    "ReleaseSpriteBuffers",
    "ReleaseDynamicVertexBuffers",
    "ReleaseAdQueries",
    "ReleaseAllRenderTargets",
    "RestoreStateManager",
    "CreateInstanceBuffer",
    "RestoreBufferManagerBuffers",
    "RecreateMarkRenderer",
    "RestoreMarkRenderer",
    "RecreateGlareQueries",
    "NotifyMovieLayer",
    "ReregisterAdSurfaces",
    "ReleaseSpriteListDeviceData",
};

std::atomic<void (*)()> gHooks[kHookCount] = {};
std::atomic<uint32_t> gCounts[kHookCount] = {};
// Both threads call hooks (the rings on the main thread, the pass and the reset on the render thread).
std::mutex gRecordLock;
std::vector<eRenderHook> gRecord;

} // namespace

const char* eRenderHookName(eRenderHook hook)
{
    return size_t(hook) < kHookCount ? kNames[size_t(hook)] : "?";
}

void eSetRenderHook(eRenderHook hook, void (*function)())
{
    if (size_t(hook) < kHookCount)
        gHooks[size_t(hook)].store(function, std::memory_order_release);
}

bool eRenderHookInstalled(eRenderHook hook)
{
    return size_t(hook) < kHookCount && gHooks[size_t(hook)].load(std::memory_order_acquire) != nullptr;
}

void (*eRenderHookFunction(eRenderHook hook))()
{
    return size_t(hook) < kHookCount ? gHooks[size_t(hook)].load(std::memory_order_acquire) : nullptr;
}

void eCallRenderHook(eRenderHook hook)
{
    const size_t i = size_t(hook);
    if (i >= kHookCount)
        return;
    // The pointer is loaded once, so a concurrent uninstall cannot null it between test and call.
    // No lock is held here, so the function may call other hooks itself.
    if (void (*function)() = gHooks[i].load(std::memory_order_acquire)) {
        function();
        return;
    }
    gCounts[i].fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> guard(gRecordLock);
    // A full record takes no more entries, while the count above goes on rising.
    if (gRecord.size() < kRecordLimit)
        gRecord.push_back(hook);
}

std::vector<eRenderHook> eStandInCalls()
{
    std::lock_guard<std::mutex> guard(gRecordLock);
    // The copy is made under the lock, so the caller can walk it while hooks are still being
    // recorded.
    return gRecord;
}

uint32_t eStandInCount(eRenderHook hook)
{
    return size_t(hook) < kHookCount ? gCounts[size_t(hook)].load(std::memory_order_relaxed) : 0;
}

void eClearStandInCalls()
{
    std::lock_guard<std::mutex> guard(gRecordLock);
    gRecord.clear();
    for (auto& count : gCounts)
        count.store(0, std::memory_order_relaxed);
}

void eResetRenderHooks()
{
    for (auto& hook : gHooks)
        hook.store(nullptr, std::memory_order_release);
    eClearStandInCalls();
}
