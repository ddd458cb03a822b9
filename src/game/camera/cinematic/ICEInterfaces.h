#pragma once
// The six small interfaces through which the cinematic camera system reaches the game: scenes and
// their avatars, the world (ground, line of sight, avoidance, cuts), the named generic and
// front-end cameras, the render camera, the followed car and the frame step. The game's
// implementations carry the prefix User_; tests install their own. Matrices are 4x4 rows (for the
// camera: forward, side, up, position), z up.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class Camera;
class ICEScene;

class ICESceneManager {
public:
    virtual ~ICESceneManager() = default;
    virtual int GetAvatarCount() = 0;
    virtual const char* GetAvatarName(int n) = 0;
    // The identity (translation cleared) when unavailable.
    virtual bMatrix4 GetAvatarOrientation(int n, bool lock) = 0;
    virtual bVector3 GetAvatarPosition(int n, bool lock) = 0;
    virtual const char* GetSceneMarkerName(uint32_t key) = 0;
    virtual int GetSceneMarkerCount(uint32_t key) = 0;
    virtual int GetSceneCount() = 0;
    virtual uint32_t GetSceneKey(int i) = 0;
    virtual const char* GetSceneName(uint32_t key) = 0;
    virtual ICEScene* GetCurrentScene() = 0;
    virtual bool StartScene(uint32_t key, bool flag) = 0;
    virtual void ReleaseScene() = 0;
    virtual int GetContextNumber(uint32_t key) = 0;
    virtual void GetPlayerMatrix(bMatrix4* out) = 0;
    virtual void GetSceneMatrix(bMatrix4* out) = 0;
    // The velocity of a scene avatar (the motion-blur channel's reference), zero when unavailable.
    virtual bVector3 GetAvatarVelocity(int n) = 0;
};

class ICEWorldManager {
public:
    virtual ~ICEWorldManager() = default;
    virtual void Begin() = 0;
    virtual void NotifyCut() = 0;
    virtual bool IsBlocked(const bVector3& a, const bVector3& b) = 0;
    virtual bool AvoidStatic(bMatrix4* matrix, const bVector3& anchorPosition) = 0;
    virtual bool AvoidDynamic(bMatrix4* matrix, const bVector3& anchorPosition, const bVector3& anchorVelocity) = 0;
    virtual float GetGroundHeight(float defaultZ, const bVector3& point) = 0;
};

class ICEGenericManager {
public:
    virtual ~ICEGenericManager() = default;
    virtual void CreateGroups() = 0;
    virtual const char* GetCameraName(uint32_t key) = 0;
};

class ICECamera {
public:
    virtual ~ICECamera() = default;
    virtual void Begin() = 0;
    virtual void SetTimeScale(float scale) = 0;
    virtual void SetFov(uint16_t fov) = 0;
    virtual uint16_t GetFov() = 0;
    // Takes the camera matrix (rows forward, side, up, position) and the step.
    virtual void SetMatrix(const bMatrix4& matrix, float dt) = 0;
    virtual bVector3 GetPosition() = 0;
    virtual bVector3 GetDirection() = 0;
    virtual void SetFocalDistance(float distance) = 0;
    // The render camera the user channels write (lens, depth of field, fade, letterbox); null
    // when there is none.
    virtual Camera* GetRenderCamera() = 0;
};

class ICECameraAnchor {
public:
    virtual ~ICECameraAnchor() = default;
    // Null without an anchor.
    virtual const bMatrix4* GetMatrix() = 0;
    virtual const bVector3* GetPosition() = 0;
    virtual const bVector3* GetVelocity() = 0;
    virtual const bVector3* GetAcceleration() = 0;
};

class ICETimer {
public:
    virtual ~ICETimer() = default;
    virtual float GetStep() = 0;
    virtual float GetClamp() = 0;
    virtual void SetStep(float step) = 0;
};
