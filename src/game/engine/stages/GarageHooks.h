#pragma once
// What the showroom lists need of the garage screens: the showroom scene, the front-end car loader
// and the front-end attribute vault.
//
// The interface's own methods are the one default while the garage is not installed: they do
// nothing, no showroom scene exists and every wait for it ends at once; a vault load with nothing
// behind it reports itself done at once.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

// Completion of the front-end vault load: the vault (unused here) and the stage that asked.
using VaultLoadedCallback = void (*)(void* vault, void* context);

class IGarage {
public:
    virtual ~IGarage() = default;
    // FECarHeaven::Create / Get / Destroy, and whether the scene and its car are ready.
    virtual void CreateShowroom() {}
    virtual bool ShowroomExists() { return false; }
    virtual bool ShowroomReady() { return true; }
    virtual bool ShowroomCarReady() { return true; }
    virtual void DestroyShowroom() {}
    virtual void SetShowroomCarPosition(const float position[3]) { (void)position; }
    // The position the showroom streams around (two coordinates).
    virtual void GetShowroomPosition(float* x, float* y) { *x = 0.0f, *y = 0.0f; }
    virtual void LoadShowroomCar(int32_t carId) { (void)carId; }
    // FE::FECarLoader::Get (created on first use) and its pending flag.
    virtual void ClearCarLoaderPending() {}
    // LoadFrontEndVault with its completion callback, and UnloadFrontEndVault.
    virtual void LoadFrontEndVault(VaultLoadedCallback callback, void* context)
    {
        if (callback != nullptr)
            callback(nullptr, context);
    }
    virtual void UnloadFrontEndVault() {}
};

using Garage = Engine::ServiceSlot<IGarage>;

} // namespace FlowHooks
