#pragma once
// What the cinematic camera system sees of whatever plays while a cinematic take runs: a timeline
// in seconds from 0 with a length, a play state, a place and orientation in the world (row-major,
// rows x, y, z axes and translation; z is up) and the key and take index that choose the camera
// takes authored for it. The owner of a scene creates and destroys it; the camera system never
// does. Returned pointers stay owned by the scene and valid until it goes.
#include "game/core/math/bMatrix.h"

#include <cstdint>

class ICEScene {
public:
    virtual ~ICEScene() = default;
    virtual uint32_t GetSceneKey() const = 0;
    virtual int GetTakeIndex() const = 0;
    // Ends the timeline (the take player calls it at the end of the take).
    virtual void Finish() = 0;
    virtual bool IsActive() const = 0;
    // Camera heights measured from the scene's position; the scene's z axis as the cameras' up.
    virtual bool UsesSceneHeight() const = 0;
    virtual bool UsesSceneUpAxis() const = 0;
    virtual float GetLength() const = 0;
    virtual float GetTime() const = 0;
    // Moves the timeline; the play state stays.
    virtual void SetTime(float seconds) = 0;
    virtual bool Pause() = 0;
    virtual bool Play() = 0;
    virtual bool IsPlaying() const = 0;
    virtual bool IsPaused() const = 0;
    // While true the cinematic camera skips its per-frame update.
    virtual bool IsCameraFrozen() const = 0;
    virtual const bMatrix4* GetOrientation() const = 0;
    // Three floats: the scene's position in the world.
    virtual const float* GetPosition() const = 0;
};
