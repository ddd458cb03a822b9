#pragma once
// A render view: its id (one of the 47 views), the camera mover that places its camera, and the
// submission of models: for every mesh entry of a model's solid, the technique of the entry's
// material that draws it in the current pass (the view, the render sort's current layer and the
// draw flags decide), the winding overrides the model and entry ask for, and one draw record in
// the render sort. The camera is given in the render frame (x forward, y left, z up).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/draw/eDrawMesh.h"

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

// A model instance drawn by name: its key is the string hash of the model's name; once the world
// render has resolved it, the model instance it draws.
class eModel {
public:
    void Init(uint32_t nameHash) { mNameHash = nameHash; mDrawModel = nullptr; }
    void Release() { mNameHash = 0; mDrawModel = nullptr; }
    uint32_t GetNameHash() const { return mNameHash; }
    eDrawModel* GetDrawModel() const { return mDrawModel; }
    void SetDrawModel(eDrawModel* model) { mDrawModel = model; }

private:
    uint32_t mNameHash = 0;
    eDrawModel* mDrawModel = nullptr;
};

// The winding overrides (values 0 none, 1 reversed winding, 2 two-sided): a stack of up to 8 and
// the current value the draws take. Pushing 1 toggles between 1 and 0, pushing 2 makes it 2; a
// push onto a full stack is ignored; popping restores the value below (two reversals cancel).
class eWindingOverrides {
public:
    static constexpr int kDepth = 8;
    void Push(int32_t value);
    void Pop();
    int32_t Current() const { return mCurrent; }
    int Depth() const { return mTop + 1; }
    void Reset() { mTop = -1, mCurrent = 0; }

private:
    int mTop = -1;
    int32_t mValues[kDepth] = {};
    int32_t mCurrent = 0;
};
// The overrides of the frame being recorded (game thread).
eWindingOverrides& eGetWindingOverrides();

// The settings the technique choice reads.
struct eSubmitSettings {
    int32_t antiAlias = 0;          // video option 2
    bool r32fAntiAlias = false;     // the engine's R32F anti-aliasing flag
    int32_t worldShadows = 3;       // video option 14 (0..3)
    bool perModelColumn = false;    // the device lets the car layers choose a column per model
};
eSubmitSettings& eGetSubmitSettings();

// The pass kind and strictness for (view, layer, flags); the caller presets 1 and 0.
void ChoosePassKind(int* passKind, int* strict, int view, int layer, uint32_t flags);
// The quality variant ("_Off", "_Low", "_Medium") of the technique for level min(world shadows,
// cap); level 3 (and a missing variant) keeps it.
void ApplyShadowQuality(int* technique, const cEffect* effect, int cap);
// The quality cap of a pass kind (3 for kinds 0..4 and 17, else 0).
int PassKindQualityCap(int passKind);

class eView {
public:
    eView() = default;
    explicit eView(int id) : mId(id) { mDrawView.id = id; }
    virtual ~eView() = default;
    // 1 for the main player view.
    virtual int GetId() const { return mId; }
    // Null while the view has no camera mover.
    virtual CameraMover* GetCameraMover() const { return mCameraMover; }
    // Queues the model with its model-to-world matrix (the matrix must live until the frame ends):
    // its resolved model instance is submitted with no light, no bones and no flags.
    virtual void Render(eModel* model, const bMatrix4* matrix);
    // Submits every mesh entry of the model's solid (see above). The light, the bone palette and
    // the extra value go to every draw record unchanged; they and the matrix must live until the
    // frame has been drawn.
    void Render(const eDrawModel* model, const bMatrix4* world, const eLocalLight* light, uint32_t flags,
                const bMatrix4* bonePalette, uint32_t unused, uint32_t extra);

    void SetCameraMover(CameraMover* mover) { mCameraMover = mover; }
    // The values materials read for this view.
    eDrawView& DrawView() { return mDrawView; }
    const eDrawView& DrawView() const { return mDrawView; }

private:
    int mId = 0;
    CameraMover* mCameraMover = nullptr;
    eDrawView mDrawView;
};
