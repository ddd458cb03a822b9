#pragma once
// What the engine loop asks of the cameras, the cinematic cameras, the animation and the in-game
// cinematic activity.
#include "game/engine/services/ServiceSlot.h"

namespace Engine {

class ICameras {
public:
    virtual ~ICameras() = default;
    // ICEManager::Update and ICEPlayer::Update.
    virtual void UpdateICEManager(float dt) { (void)dt; }
    virtual void UpdateICEPlayer(float dt) { (void)dt; }
    // WorldAnimTree::Update.
    virtual void UpdateWorldAnimTree(float dt) { (void)dt; }
    // CameraAI::UpdateDirectors and Camera::Update.
    virtual void UpdateDirectors(float dt) { (void)dt; }
    virtual void UpdateCamera(float dt) { (void)dt; }
    // The in-game cinematic activity: whether it exists, whether it is playing, its dropped-time
    // total and its per-frame update.
    virtual bool CinematicExists() { return false; }
    virtual bool CinematicIsPlaying() { return false; }
    virtual void CinematicAddDroppedTime(float seconds) { (void)seconds; }
    virtual void CinematicUpdate() {}
};

using Cameras = ServiceSlot<ICameras>;

} // namespace Engine
