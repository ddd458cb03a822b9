#pragma once
// The least of a render view that world drawing outside the renderer needs: the view's id, the
// camera mover that places its camera, and the call that queues a model with its matrix for the
// view's render pass. The camera is given in the render frame (x forward, y left, z up).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

// The camera a view renders from.
struct eCamera {
    bMatrix4 matrix{};      // world to camera, rigid (rotation rows and translation)
    bVector3 velocity{};    // world axes, metres per second
    uint16_t fieldOfView = 0; // the full angle, 65536 units per turn
};

// What places a view's camera (player camera, cinematic, debug); its type tells which.
class CameraMover {
public:
    virtual ~CameraMover() = default;
    // 1 for the camera that follows the player's car.
    virtual int GetType() const = 0;
    virtual const eCamera* GetCamera() const = 0;
};

// A model instance drawn by name: its key is the string hash of the model's name.
class eModel {
public:
    void Init(uint32_t nameHash) { mNameHash = nameHash; }
    void Release() { mNameHash = 0; }
    uint32_t GetNameHash() const { return mNameHash; }

private:
    uint32_t mNameHash = 0;
};

class eView {
public:
    virtual ~eView() = default;
    // 1 for the main player view.
    virtual int GetId() const = 0;
    // Null while the view has no camera mover.
    virtual CameraMover* GetCameraMover() const = 0;
    // Queues the model with its model-to-world matrix (the matrix must live until the frame ends).
    virtual void Render(eModel* model, const bMatrix4* matrix) = 0;
};
