#pragma once
// What the stage lists need of the cameras, cinematics and animation. The interface's own methods
// are the one default while they are not installed: they do nothing.
#include "game/engine/services/ServiceSlot.h"

namespace FlowHooks {

class ICameras {
public:
    virtual ~ICameras() = default;
    // Stops and frees the current in-game animation scene and its buffers.
    virtual void StopAnimationScene() {}
    virtual void StartAnimation() {}
    virtual void ResetCinematic() {}
    virtual void ResetAnimation() {}
    // The world animation pools; the cinematic managers; the animation system's singletons.
    virtual void CreateWorldAnimationPools() {}
    virtual void CreateCinematicManagers() {}
    virtual void CreateAnimationSingletons() {}
};

using Cameras = Engine::ServiceSlot<ICameras>;

} // namespace FlowHooks
