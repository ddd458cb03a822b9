#pragma once
// What the rest of the game asks of the garage screens: the deferred car actions, the showroom
// scene (FECarHeaven) and its car, the front-end car loader, the front-end attribute vault and the
// garage front end's pending state. Reached through Seam<IGarage>; the methods below are the
// do-nothing default used while the garage is absent: no showroom exists or is ready, and a vault
// load never completes.
#include "game/engine/Seam.h"

#include <cstdint>

struct CarCustomisation;
namespace Attrib {
class Collection;
}

// Completion of the front-end vault load: the vault and the caller's context.
using VaultLoadedCallback = void (*)(void* vault, void* context);

class IGarage {
public:
    static constexpr const char* kSubsystem = "garage";
    virtual ~IGarage() = default;

    // GarageFE::ServiceDeferredCarActions, once per frame.
    virtual void ServiceDeferredCarActions() {}
    // GarageFE::Close: closes the garage front end's pending state.
    virtual void CloseGarage() {}
    // The chyron's per-frame update (the notification banner over the current screen).
    virtual void UpdateChyron() {}

    // The paint screen's state manager (FE::FEPaintStateManager), null while there is none: a
    // vehicle is never built from it as its garage ride source.
    virtual const void* GetPaintStateManager() { return nullptr; }
    // FECarHeaven::Create / Get / Destroy, and whether the scene and its car are ready.
    virtual void CreateShowroom() {}
    virtual bool ShowroomExists() { return false; }
    virtual bool ShowroomReady() { return false; }
    virtual bool ShowroomCarReady() { return false; }
    virtual void DestroyShowroom() {}
    virtual void SetShowroomCarPosition(const float position[3]) { (void)position; }
    // The position the showroom streams around (two coordinates).
    virtual void GetShowroomPosition(float* x, float* y) { *x = 0.0f, *y = 0.0f; }
    virtual void LoadShowroomCar(int32_t carId) { (void)carId; }
    // FE::FECarLoader::Get (created on first use) and its pending flag.
    virtual void ClearCarLoaderPending() {}
    // LoadFrontEndVault with its completion callback, and UnloadFrontEndVault.
    virtual void LoadFrontEndVault(VaultLoadedCallback callback, void* context) { (void)callback, (void)context; }
    virtual void UnloadFrontEndVault() {}
    // A customisation record built from the garage's ride state `rideSource` (kept by the garage),
    // or null.
    virtual const CarCustomisation* CustomisationFromRide(const void* rideSource)
    {
        (void)rideSource;
        return nullptr;
    }
    // A customisation record built from a "presetride" collection (kept by the garage), or null.
    virtual const CarCustomisation* CustomisationFromPreset(const Attrib::Collection* preset)
    {
        (void)preset;
        return nullptr;
    }
};
