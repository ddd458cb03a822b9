#pragma once
// What the stage lists need of the Direct3D renderer beyond what the engine loop asks of it
// (Engine::IRenderer: waiting for the render thread). The interface's own methods are the one
// default while no renderer is installed: they do nothing (option values answer 0).
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

class IRenderer {
public:
    virtual ~IRenderer() = default;
    // The renderer's set-up that needs the global bundles.
    virtual void PostGlobalChunkInit() {}
    // Looks a shader pass up and keeps it in the render globals.
    virtual void StoreLetterBoxPass(const char* shader, const char* pass) { (void)shader, (void)pass; }
    // Resets the first visual treatment and, for a mode of 0 or above, sets its mode.
    virtual void ResetVisualTreatment(int32_t mode) { (void)mode; }
    virtual void GameplayLoaded() {}
    virtual void EnterRace() {}
    virtual void RaceEnded() {}
    virtual void ReleaseRaceRenderObjects() {}
    virtual void ReleaseRegionData() {}
    virtual void FreeRenderStore() {}
    virtual void ClearRenderFlag() {}
    // The renderer option that decides whether prop group 0x80000 stays enabled.
    virtual int32_t PropDetailOption() { return 0; }
};

using Renderer = Engine::ServiceSlot<IRenderer>;

} // namespace FlowHooks
