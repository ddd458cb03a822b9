#pragma once
// A render view: its id (one of the 47 views), its name, whether it is drawn this frame, the
// camera movers attached to it (the first one places its camera), its matrix block (view,
// projection, view-projection and the six frustum planes), its render-target entry, fade record
// and pixel scale; and the submission of models: for every mesh entry of a model's solid, the
// technique of the entry's material that draws it in the current pass (the view, the render
// sort's current layer and the draw flags decide), the winding overrides the model and entry ask
// for, and one draw record in the render sort. The camera is given in the render frame (x forward,
// y left, z up). The 47 views themselves, the view modes and the shadow cascades are in
// game/render/device/views/eRenderViews.h.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/draw/eDrawMesh.h"

#include <cstdint>
#include <vector>

struct eRenderTarget;

// The camera a view renders from.
struct eCamera {
    bMatrix4 matrix{};      // world to camera, rigid (rotation rows and translation)
    bVector3 velocity{};    // world axes, metres per second
    uint16_t fieldOfView = 0; // the full angle, 65536 units per turn
    float nearClip = 0.5f;
    float farClip = 10000.0f;
};

// What places a view's camera (player camera, cinematic, debug); its type tells which.
class eCameraMover {
public:
    virtual ~eCameraMover() = default;
    // 1 for the camera that follows the player's car.
    virtual int GetType() const = 0;
    virtual const eCamera* GetCamera() const = 0;
    // The mover keeps the rear-view mirror hidden (a view from inside the car, say).
    virtual bool HidesRearViewMirror() const { return false; }
    // The mover frames a cinematic shot (the views narrow their field of view).
    virtual bool CinematicFraming() const { return false; }
};

// The matrices of a view (built each frame from its camera): view, projection, the projection for
// depth-offset drawing (near and far each + 0.005), view-projection, their inverses, and the six
// frustum planes (left, right, top, bottom, near, far; inside where n.p + w > 0).
struct eViewMatrices {
    bMatrix4 view{};
    bMatrix4 projection{};
    bMatrix4 projectionOffset{};
    bMatrix4 viewProjection{};
    bMatrix4 inverseView{};
    bMatrix4 inverseProjection{};
    bMatrix4 inverseViewProjection{};
    bVector4 planes[6] = {};
};

// How a box lies against a view's frustum.
enum eVisibleState : int { EVISIBLE_OUTSIDE = 0, EVISIBLE_INTERSECTS = 1, EVISIBLE_INSIDE = 2 };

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
    virtual eCameraMover* GetCameraMover() const { return mCameraMover; }
    // Queues the model with its model-to-world matrix (the matrix must live until the frame ends):
    // its resolved model instance is submitted with no light, no bones and no flags.
    virtual void Render(eModel* model, const bMatrix4* matrix);
    // The same for a skinned model: its skinned entries draw with `bonePalette` (null: as Render),
    // which holds at least as many matrices as the solid's bone count and lives as the matrix.
    virtual void RenderSkinned(eModel* model, const bMatrix4* matrix, const bMatrix4* bonePalette);
    // The same with a light for every draw of the model (null: none), which must live as the matrix.
    void Render(eModel* model, const bMatrix4* matrix, const eLocalLight* light);
    // The same with draw flags and the extra value for every draw record of the model.
    void Render(eModel* model, const bMatrix4* matrix, const eLocalLight* light, uint32_t flags, uint32_t extra);
    // Submits every mesh entry of the model's solid (see above). The light, the bone palette and
    // the extra value go to every draw record unchanged; they and the matrix must live until the
    // frame has been drawn.
    void Render(const eDrawModel* model, const bMatrix4* world, const eLocalLight* light, uint32_t flags,
                const bMatrix4* bonePalette, uint32_t unused, uint32_t extra);

    // Replaces the attached movers by `mover` (null: none).
    void SetCameraMover(eCameraMover* mover);
    // Attaches a mover at the end of the list (once); detaching removes it. The first attached one
    // places the camera.
    void AttachCameraMover(eCameraMover* mover);
    void DetachCameraMover(eCameraMover* mover);
    // Attaches a mover at the front of the list (once): it becomes the one that places the camera.
    void PushCameraMover(eCameraMover* mover);
    const std::vector<eCameraMover*>& CameraMovers() const { return mMovers; }
    bool HasCamera() const { return GetCameraMover() != nullptr; }

    // The values materials read for this view.
    eDrawView& DrawView() { return mDrawView; }
    const eDrawView& DrawView() const { return mDrawView; }

    void SetId(int id) { mId = id; mDrawView.id = id; }
    const char* Name() const;
    // Drawn this frame.
    bool Enabled() const { return mEnabled != 0; }
    void SetEnabled(bool on) { mEnabled = on ? 1 : 0; }
    eViewMatrices& Matrices() { return mMatrices; }
    const eViewMatrices& Matrices() const { return mMatrices; }
    eRenderTarget* RenderTarget() const { return mRenderTarget; }
    void SetRenderTarget(eRenderTarget* target) { mRenderTarget = target; }
    // The fade record's value (0 without a record).
    float Fade() const { return mFade != nullptr ? *mFade : 0.0f; }
    void SetFadeRecord(const float* fade) { mFade = fade; }
    float PixelScale() const { return mPixelScale; }
    // The scale the depth views draw with (the extra-view passes set it each frame).
    float PassScale() const { return mPassScale; }
    void SetPassScale(float scale) { mPassScale = scale; }
    // The two field-of-view angles the projection was built with (65536 per turn).
    uint16_t HorizontalFov() const { return mFovH; }
    uint16_t VerticalFov() const { return mFovV; }

    // Builds the matrices from a view matrix (world to camera), the full field of view, the near
    // and far distances, the field-of-view factor and the display aspect (width / height).
    void BuildMatrices(const bMatrix4& view, uint16_t fieldOfView, float nearClip, float farClip, float factor,
                       float displayAspect);
    // Every matrix the identity (a view without a camera); the planes are cleared.
    void SetIdentityMatrices();
    // The matrices of a view placed by something other than a camera (the sun's shadow cascades, a
    // depth view that sees through a player's camera): the view and projection given, the rest
    // and the frustum planes built from them, and the eye the materials measure distances from.
    void SetMatrices(const bMatrix4& view, const bMatrix4& projection, const bVector3& eye);
    // Sees what `other` sees this frame: its matrices, field of view, pixel scale, eye and camera
    // velocity (the depth views follow the first player's view so).
    void FollowView(const eView& other);

    // Outside when any plane distance is 0 or below.
    bool PointVisible(const bVector3& point) const;
    // The box (centre, half extents), optionally placed by a world matrix.
    eVisibleState BoxVisible(const bVector3& centre, const bVector3& extents, const bMatrix4* world = nullptr) const;
    // Projects a world point to pixels of a width x height target.
    bVector3 ProjectToPixels(const bVector3& point, float width, float height) const;

    // Size utilities (game/render/device/assets/eViewUtil.cpp): the camera is the inverse view's
    // translation and its forward vector the inverse view's z row; results are truncated pixels.
    bool IsDepthTextureView() const;
    bool IsShadowMapView() const;
    // Shadow-map views: scale x r / the view's constant; without camera 1000; behind the camera 0.
    int GetPixelSize(const bVector3& centre, float radius) const;
    int GetPixelSizeAtDistance(float radius, float distance) const;
    int GetSegmentPixelSize(const bVector3& a, const bVector3& b) const;
    // Scales a transform by k about the camera position.
    void ScaleAboutCamera(bMatrix4* transform, float factor) const;

private:
    // The view-projection, the inverses and the frustum planes from the view and projection.
    void FinishMatrices();

    int mId = 0;
    eCameraMover* mCameraMover = nullptr;
    eDrawView mDrawView;
    std::vector<eCameraMover*> mMovers;
    uint8_t mEnabled = 0;
    eViewMatrices mMatrices;
    eRenderTarget* mRenderTarget = nullptr;
    const float* mFade = nullptr;
    float mPixelScale = 10.0f;
    float mPassScale = 1.0f;
    uint16_t mFovH = 0, mFovV = 0;
};
