#pragma once
// What the engine loop asks of the renderer: per-frame rendering, deferred releases, the render
// world's per-frame update, and synchronisation with the render thread.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace Engine {

class IRenderer {
public:
    virtual ~IRenderer() = default;
    // D3DEngine::ServiceDeferredReleases: releases the resources whose release was deferred.
    virtual void ServiceDeferredReleases() {}
    // RenderFrame: counts the frame, builds it and hands it to the render thread.
    virtual void RenderFrame() {}
    // RenderWorld::Update.
    virtual void UpdateRenderWorld(float dt) { (void)dt; }
    // eWaitForRenderThread.
    virtual void WaitForRenderThread(int32_t mode) { (void)mode; }
    // True while the render thread still has commands to run.
    virtual bool HasPendingRenderCommands() { return false; }
    // Lets the renderer begin its next command buffer.
    virtual void BeginNextCommandBuffer() {}
    // The shader library: prepared before the effect libraries load; the display's shader capability
    // (3 or 2); one library file loaded from a path.
    virtual void PrepareShaderLibrary() {}
    virtual int32_t GetShaderCapability() { return 2; }
    virtual bool LoadEffectLibrary(const char* path) { (void)path; return false; }
    // The 24 render words that ResetRenderSlots clears.
    virtual uint32_t* GetRenderSlots() { return nullptr; }
    // Constructs the render-globals object in `storage` (224 bytes).
    virtual void ConstructRenderGlobals(void* storage) { (void)storage; }
};

using Renderer = ServiceSlot<IRenderer>;

} // namespace Engine
