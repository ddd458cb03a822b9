#pragma once
// The calls the hand-off and the display make into render-side objects that other parts of the
// renderer own (sprites, instances, particles, advertising queries, sun glares, render targets,
// screen effects, mark meshes ...). Each owner installs its function for its hook; until one is
// installed the hook's stand-in records the call, in order, so the hand-off's and the reset's
// sequences can be seen and checked.
#include <cstdint>
#include <vector>

enum class eRenderHook : uint8_t {
    // the frame kick's rings
    SpriteBeginFrame,
    AdvanceImmediateRing,
    AdvanceInstancedMeshes,
    AdvanceSpriteLists,
    AdManagerUpdate,
    AdvanceAdQueryBlock,
    // a render pass
    ClearInstanceCount,
    FlushBufferUploads,
    DiscardSortBuckets,
    // device bring-up
    CreateFrameTargets,  // the render-target table's device-dependent creation
    CreateGamma,
    SetGammaBrightness,
    CreateDynamicVertexBuffers,
    CreateSpriteBuffers,
    CreateScreenEffectTargets,
    CreateRenderGlobalsVertexBuffer,
    CreateFog,
    // the reset's releases, in their order
    ReleaseGlareQueries,
    ReleaseBufferManagerBuffers,
    ReleaseScreenEffectTargets,
    ReleaseRenderGlobalsVertexBuffer,
    ReleaseInstanceBuffer,
    ReleaseMarkMeshes,
    ReleaseEventQuery,
    ReleaseSpriteBuffers,
    ReleaseDynamicVertexBuffers,
    ReleaseAdQueries,
    ReleaseAllRenderTargets,
    // the reset's rebuild
    RestoreStateManager,
    CreateInstanceBuffer,
    RestoreBufferManagerBuffers,
    RecreateMarkRenderer,
    RestoreMarkRenderer,
    RecreateGlareQueries,
    NotifyMovieLayer,
    ReregisterAdSurfaces,
    // shutdown
    ReleaseSpriteListDeviceData,
    Count
};

const char* eRenderHookName(eRenderHook hook);

// Installs the owner's function (null puts the stand-in back).
void eSetRenderHook(eRenderHook hook, void (*function)());
// Calls the installed function, or records the call.
void eCallRenderHook(eRenderHook hook);
bool eRenderHookInstalled(eRenderHook hook);
// The installed function (null: the stand-in), so a second owner of a step can chain to the first.
void (*eRenderHookFunction(eRenderHook hook))();

// The stand-ins' record: every call of a hook without an owner, in order (the last 4096), and the
// count per hook.
std::vector<eRenderHook> eStandInCalls();
uint32_t eStandInCount(eRenderHook hook);
void eClearStandInCalls();
// Every hook back to its stand-in, the record cleared (for tests).
void eResetRenderHooks();
